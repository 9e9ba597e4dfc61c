// The boards through which the AI learns what happened last frame. Whoever
// makes a noise posts an AISoundEvent during the frame; the world turns the
// boards over once a playing frame (after the level runtime's tick, before
// the sectors update), so every listener reads the whole previous frame and
// never its own. CWorldEventBuffer is a simpler board of the same shape for
// valued world events.
//
// The level world's AI services are made and dropped together here (the
// boards, the context action latch, the attribute and role tables).
#pragma once

#include <cstdint>

#include "engine/kernel/zmaths.h"

class GameEntity;
struct ZPackage;

// Kinds of noise, the smaller the more urgent.
enum AISoundKind : int32_t {
  AISOUND_GUNSHOT = 0,
  AISOUND_DOOR = 1,
  AISOUND_DEATH = 2,
  AISOUND_SEARCH = 4,
  AISOUND_SPOTTED = 5,
  AISOUND_NEVER_HEARD = 7,  // this kind and above are never reacted to
};

struct AISoundEvent {
  ZVector position{0, 0, 0, 1};
  float loudness = 2.0f;  // 2.0 ordinary, 2.5 a death
  GameEntity* source = nullptr;
  int32_t kind = 0;
};

class CAISoundEventBoard {
 public:
  static constexpr int32_t kMaxEvents = 50;
  // Events of one kind at most this squared distance apart are one noise.
  static constexpr float kMergeDistanceSquared = 100000.0f;
  CAISoundEventBoard() = default;
  virtual ~CAISoundEventBoard() = default;
  // Appends a copy; a 51st event of the frame is dropped with a warning, and
  // unless forced, one of a kind already posted near it is dropped silently.
  void PostEvent(const AISoundEvent& event, int32_t forced);
  // The current list becomes the previous one; the current one empties.
  void EndFrame();

  AISoundEvent current[kMaxEvents];
  int32_t currentCount = 0;
  AISoundEvent previous[kMaxEvents];
  int32_t previousCount = 0;
};

struct AIWorldEvent {
  int32_t value = 0;  // smaller is more urgent
  ZVector position{0, 0, 0, 1};
};

class CWorldEventBuffer {
 public:
  static constexpr int32_t kCapacity = 20;
  static constexpr int32_t kMaxStored = 19;
  CWorldEventBuffer() = default;
  virtual ~CWorldEventBuffer() = default;
  // The new count, or 19 when the frame already holds 19 (the event is dropped).
  int32_t AddEvent(const AIWorldEvent& event);
  void EndFrame();

  AIWorldEvent current[kCapacity];
  int32_t currentCount = 0;
  AIWorldEvent previous[kCapacity];
  int32_t previousCount = 0;
};

// The level world's boards (null outside a level).
extern CAISoundEventBoard* TheAISoundEventBoard;
extern CWorldEventBuffer* TheWorldEventBuffer;

// Posts a noise to the level's board (nothing outside a level): what the
// entity base's PostSoundEvent reaches.
void PostToSoundBoard(const ZVector& position, float loudness, GameEntity* source, int32_t kind, int32_t forced);

// --- The level world's AI services ------------------------------------------------
// With the level world's construction: the two boards, the context action
// latch, the attribute loader (defaults set) and the role tables (cleared).
void CreateAIWorldServices();
// With its destruction: all of them gone.
void DestroyAIWorldServices();
// First thing of every playing update: the posted context action becomes current.
void BeginAIPlayingFrame();
// Every playing update after the level runtime's tick, before the sectors
// update: both boards turn over.
void EndAIEventFrame();
// Every playing update while the global sector's package is there and loaded
// (and on the first): reads "aiattributes" until it has been read.
void LoadAILevelAttributes(ZPackage* globalPackage);

// Dropped clips: the empty magazine a reload throws out of a weapon. A copy
// of the weapon's clip model starts at the weapon's ejection point, falls,
// lands with a sound (or splashes through water), lies with a random heading
// and vanishes 15.5 s after the drop. Ten clips at most; a new one takes the
// oldest place. One manager for the whole run; main thread only.
#pragma once

#include <cstdint>

#include "engine/kernel/zmaths.h"

class CharacterEntity;
struct ZActorInstance;

// Where a weapon drops its clip from.
struct ClipDropPose {
  int32_t weaponKind = -1;  // -1: no weapon
  int32_t clipModel = 0;
  ZVector position{0, 0, 0, 1};
  ZQuaternion rotation{0, 0, 0, 1};
};

// One hit of a falling clip's probe.
struct ClipDropHit {
  ZVector point{0, 0, 0, 1};
  int32_t material = 0;
};

// What the clips need of the characters and the stage above them. The stage
// hands its one over at start-up; without one (the default) nothing drops,
// nothing is drawn, a splash takes no turn and the probe is the world's own
// (ClipDropProbeWorld).
class ClipDropSurroundings {
 public:
  // Where a character's weapon drops its clip from; false: no clip drops.
  virtual bool Pose(CharacterEntity* character, ClipDropPose* out) = 0;
  // The probe (landscape and props, one hit) from a point along a vector.
  virtual bool CastRay(const ZVector& from, const ZVector& along, ClipDropHit* hit) = 0;
  // The engine instance of a clip model (null: not drawn).
  virtual ZActorInstance* ClipInstance(int32_t clipModel) = 0;
  // The controlled hero's model rotation, which a splash takes; false without one.
  virtual bool HeroRotation(ZQuaternion* out) = 0;

 protected:
  ~ClipDropSurroundings() = default;
};
void SetClipDropSurroundings(ClipDropSurroundings* surroundings);
ClipDropSurroundings* TheClipDropSurroundings();
// The world's ray query over the landscape and props, one hit.
bool ClipDropProbeWorld(const ZVector& from, const ZVector& along, ClipDropHit* hit);

struct DroppedClip {
  uint8_t active = 0, falling = 0;
  uint8_t clipModel = 0;
  float timer = 0;
  ZQuaternion rotation{0, 0, 0, 1};
  ZVector position{0, 0, 0, 1};
  ZVector velocity{0, 0, 0, 1};
  uint8_t colour[3] = {90, 90, 90};
};

class CClipDropManager {
 public:
  static constexpr int32_t kClips = 10;
  static constexpr float kLife = 15.5f;
  static constexpr float kGravity = 2500.0f;

  CClipDropManager() = default;
  virtual ~CClipDropManager() = default;

  void Init() {}
  void Shutdown() {}
  void SpawnClip(const ClipDropPose& pose);
  void SpawnClip(CharacterEntity* character);
  void Update(float dt);
  void Render();
  // Draws one clip instance lit by an ambient colour, which is put back after.
  static void DrawClip(ZActorInstance* instance, int32_t red, int32_t green, int32_t blue);
  // The slot with the smallest timer (the first of equal ones).
  int32_t FindOldestSlot() const;
  // A light sample turned into a clip tint: no channel above 127 (the
  // largest scales the others), dark channels lifted towards 60.
  static void TintFromLight(const int32_t rgb[3], uint8_t out[3]);

  DroppedClip clips[kClips];
};

extern CClipDropManager TheClipDropManager;

// The look-at point manager: per world sector, the points of interest that a
// character could turn its head to: cover and action points, people, props,
// and short-lived events (explosions, characters falling or giving up). Events
// are registered by whoever causes them (AddPoint) and held for the next frame
// in the global sector's record; a sector's static points are gathered from
// its object lists when a query first asks for them in a frame. A query
// (FindPoint) picks, for a character, a near point in front of it.
//
// The level world makes the one manager with itself and deletes it with
// itself; while it lives it is the current one. The main game state calls Init
// once the world is loaded, the world's playing update calls Update first.
#pragma once

#include <cstdint>

#include "engine/kernel/zmaths.h"

class GameEntity;
class WorldSectorBaseBase;

// Kinds of points; FindPoint answers LOOKAT_NONE when it finds none.
enum LookAtKind : int32_t {
  LOOKAT_COVER = 0,
  LOOKAT_PEOPLE = 1,
  LOOKAT_PROPS = 2,
  LOOKAT_EVENTS = 3,
  LOOKAT_NONE = 4,
};

// Where the static points of a sector come from: the floors above the world
// (the hiding and action points, the characters, the props) implement it and
// the stage hands its one over at start-up. Without one (the default, as in
// unit tests) sectors have no static points: only events are found.
class LookAtPointSources {
 public:
  // Writes up to `room` points of a kind (0 cover, 1 people, 2 props) of the
  // sector, in its lists' order, into out; the count written. `global` is set
  // for the world's global sector (whose people start with the two heroes).
  virtual int32_t Gather(WorldSectorBaseBase* sector, int32_t kind, int32_t global, ZVector* out, int32_t room) = 0;

 protected:
  ~LookAtPointSources() = default;
};
void SetLookAtPointSources(LookAtPointSources* sources);
LookAtPointSources* TheLookAtPointSources();

struct LookAtSectorRecord {
  static constexpr int32_t kKinds = 4, kSlots = 10;
  ZVector points[kKinds][kSlots];
  int32_t counts[kKinds];
  uint8_t gathered;
  WorldSectorBaseBase* sector;
  uint8_t global;
};

class LookAtPointManager {
 public:
  // Becomes the current manager, without records.
  LookAtPointManager();
  // Frees the records; no manager is current afterwards.
  virtual ~LookAtPointManager();
  LookAtPointManager(const LookAtPointManager&) = delete;
  LookAtPointManager& operator=(const LookAtPointManager&) = delete;
  // Frees old records and makes one zeroed record per sector of the current
  // world (its sector and global flag set); clears this frame's points.
  void Init();
  // Frees the sector records (none: nothing happens).
  void Free();
  // The start of a playing update: empties every record, moves the points of
  // the last frame into the global sector's record, clears the frame's.
  void Update();
  // Registers a point of a kind for this frame (an 11th and later of a kind
  // are dropped); the kind's count after it.
  int32_t AddPoint(const ZVector& point, int32_t kind);
  // A near point in front of the character (50 to 2000 units away, within 60
  // degrees of its facing): with eventsOnly only an event; otherwise a cover,
  // person or prop chosen at random among the kinds that have one. The kind,
  // with the point in out; LOOKAT_NONE (out unchanged) when there is none.
  int32_t FindPoint(ZVector* out, WorldSectorBaseBase* sector, GameEntity* character, int32_t eventsOnly);
  // Gathers a record's static points once per frame.
  void Gather(LookAtSectorRecord* record);
  LookAtSectorRecord* RecordOf(const WorldSectorBaseBase* sector);

  LookAtSectorRecord* records = nullptr;  // one per world sector while allocated
  int32_t recordCount = 0;
  ZVector framePoints[LookAtSectorRecord::kKinds][LookAtSectorRecord::kSlots] = {};
  int32_t frameCounts[LookAtSectorRecord::kKinds] = {};
};

// The current manager, or null while none exists.
extern LookAtPointManager* TheLookAtPointManager;

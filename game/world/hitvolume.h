// Three small collision facilities that several kinds of objects share:
// - HitVolumeSet: the body-part boxes of a character, riding on the bones of
//   its biped skeleton; a bullet's ray is tested against them and the answer
//   names the body part it hit. A character hangs its set on a collision
//   volume of the hit-volume shape, through which the world's ray query
//   reaches it.
// - SweptSegmentList: many small moving things (drops, debris, shards), each
//   moving along a short segment per frame, tested against a set of world
//   triangles gathered once for all of them.
// - PickupEntityList: the one list of the level's pickups, in which the
//   controlled hero looks each frame for the nearest one within reach.
#pragma once

#include <cstdint>

#include "engine/kernel/zmaths.h"
#include "game/shell/utilarray.h"
#include "game/world/worldquery.h"

struct ZActorInstance;
struct ZNodeInstance;
struct ZContact;
class GameEntity;

// Body parts of the hit volumes: 0-11 limbs, 12-13 trunk, 14 neck, 15 head.
enum HitBodyPart : uint8_t {
  BODY_LEFT_FOOT = 0, BODY_LEFT_CALF = 1, BODY_LEFT_THIGH = 2, BODY_LEFT_UPPERARM = 3, BODY_LEFT_FOREARM = 4,
  BODY_LEFT_HAND = 5, BODY_RIGHT_FOOT = 6, BODY_RIGHT_CALF = 7, BODY_RIGHT_THIGH = 8, BODY_RIGHT_UPPERARM = 9,
  BODY_RIGHT_FOREARM = 10, BODY_RIGHT_HAND = 11, BODY_PELVIS = 12, BODY_CHEST = 13, BODY_NECK = 14, BODY_HEAD = 15,
};

// The material a hit on a body part reports.
constexpr int32_t kHitVolumeMaterial = 4;

// The 23 bone names of the biped skeleton, by index.
extern const char* const BipedBoneNames[23];

// One row of the body-part table: a two-bone volume spans from its bone to
// its end bone (x half extent measured when built); a one-bone volume has a
// fixed x half extent and an offset along the bone's x axis.
struct HitVolumeRow {
  uint8_t bodyPart;
  int8_t bone, endBone;  // indices into BipedBoneNames; endBone -1: one bone
  float halfX, halfY, halfZ;
  float offsetX;
};
// The sixteen volumes in the order Build adds them.
extern const HitVolumeRow HitVolumeTable[16];

struct HitVolume {
  ZNodeInstance* bone;
  ZNodeInstance* endBone;  // null for a one-bone volume
  ZMatrix offset;          // one-bone volumes: the offset along the bone, in its space
  OrientedBox box;
  uint8_t bodyPart;
};

class HitVolumeSet {
 public:
  HitVolumeSet() = default;
  HitVolumeSet(const HitVolumeSet&) = delete;
  HitVolumeSet& operator=(const HitVolumeSet&) = delete;
  virtual ~HitVolumeSet() = default;

  // Builds the volumes from the instance's bones (missing bones add nothing); not owned.
  virtual void Build(ZActorInstance* instance);
  // Refreshes the boxes at most once a frame; the volume count.
  virtual int32_t Update();

  void AddBonePair(int32_t bodyPart, int32_t bone, int32_t endBone, float halfY, float halfZ);
  void AddBoneBox(int32_t bodyPart, int32_t bone, float halfX, float halfY, float halfZ, const ZVector& offset);

  // A ray from start along vector (the engine's pair-routine order; the two
  // motion arguments are not read): 1 with the earliest contact in out, its
  // triangle field the body part and its material 4; 0 with out untouched.
  static int32_t RayTest(const ZVector* start, HitVolumeSet* set, const ZVector* vector, const void* unused1,
                         const void* unused2, uint32_t request, ZContact* out);
  // Every box as a white wire box.
  static void DebugDraw(HitVolumeSet* set);

  ZActorInstance* instance = nullptr;
  UtilArray<HitVolume> volumes{1};
  int32_t frameStamp = -1;
  uint8_t singularLogged = 0;  // a box whose bone cannot be inverted is said once
};

struct SweptSegment {
  uint8_t active;
  uint8_t padding[3];
  ZVector start;
  ZVector end;
};
static_assert(sizeof(SweptSegment) == 36);

struct SegmentHit {
  int32_t segment;
  ZVector point;   // the foot of the segment's start on the triangle's plane (w = 1)
  ZVector normal;  // the triangle's normal as cached
};
static_assert(sizeof(SegmentHit) == 36);

class SweptSegmentList {
 public:
  // The owner keeps the array; the radius thickens every segment.
  void Set(SweptSegment* array, int32_t n, float r) { segments = array, count = n, radius = r; }
  // Minimum x, y, z then maximum x, y, z of the active segments grown by the
  // radius; inverted (+max float, -max float) when none is active.
  void GetBounds(float box[6]) const;
  // Each active segment against the cached triangles in order, the first
  // triangle it hits ending its test; the number of hits written (at most maxHits).
  static int32_t CollideWithTriangles(const SweptSegmentList* list, const CollisionTriangleCache* cache,
                                      int32_t maxHits, SegmentHit* hits);

  SweptSegment* segments = nullptr;
  int32_t count = 0;
  float radius = 0.0f;
};

class PickupEntityList {
 public:
  virtual ~PickupEntityList() { Free(); }
  // Empties the list (a new world starts with none).
  void Clear();
  // Releases the storage (the world's end).
  void Free();
  // Appends a pickup (null is ignored; each pickup adds itself once).
  void Add(GameEntity* entity);
  // The nearest pickup the hero can reach: enabled, within the two radii
  // plus 20 on the ground and from 20 below to 160 above the hero; null when none.
  GameEntity* FindNearest(GameEntity* hero);

  UtilArray<GameEntity*> entities{1};
};

extern PickupEntityList ThePickupEntityList;

// World queries: what a ray hits (RayCastWorld), what a moving sphere hits
// (SweepVolumeThroughWorld) and which collision triangles lie in a box
// (CollisionTriangleCache). All walk the active sectors of the running world,
// pick collision entities by box tests and test their volumes with the
// engine's collision routines. Main thread only; the queries share working
// buffers and must not be nested (a custom object's own test must not start
// another query).
#pragma once

#include <cstdint>

#include "engine/collision/zcollision.h"
#include "engine/kernel/zmaths.h"

class CollisionVolume;
class WorldCollidable;
class WorldSectorBaseBase;

struct WorldRay {
  ZVector start;
  ZVector vector;  // the end point is start + vector
};
static_assert(sizeof(WorldRay) == 32);

struct WorldHit {
  WorldCollidable* entity;
  CollisionVolume* volume;
  ZContact contact;
};

// Query flags.
// Collision-kind bits of entities (their categoryMask), by which queries pick what they test.
enum : uint32_t {
  COLLIDE_CHARACTERS = 1,
  COLLIDE_LANDSCAPE = 2,
  COLLIDE_PROPS = 4,
  COLLIDE_GLASS = 8,
  COLLIDE_SIMULATION = 0x10,
};

enum : uint32_t {
  WQ_SECONDMESH = 0x1,     // mesh volumes: test the second mesh when there is one
  WQ_COLLIDABLE = 0x2,     // the collidable lists and collisionVolumes instead of the ray-test ones
  WQ_KEEPALL = 0x4,        // do not cut the list after the first blocking hit
  WQ_MATERIAL19 = 0x8,     // accept mesh hits on surface material 19
  WQ_MATERIALS_12_17_28 = 0x10,
};

// Hits sorted by time (at most maxHits); with a null hit array, 1 at the
// first volume that reports a contact, else 0. Sets both w of the ray to 1.
int32_t RayCastWorld(WorldRay* ray, uint32_t kindMask, uint32_t flags, int32_t maxHits, WorldHit* hits,
                     WorldCollidable* ignore);
// The height of the first landscape or prop surface within 5000 units straight
// below a point (one hit, query flags as given), or -1 when there is none.
float FindGroundHeight(const ZVector& from, uint32_t flags = 0);
// Moves a shape of an engine kind (Sphere or Point: data is centre and
// radius) from start along movement. The radius sizes the query box only.
int32_t SweepVolumeThroughWorld(const ZVector& start, const ZVector& movement, float radius, const void* shape,
                                int32_t kind, uint32_t kindMask, uint32_t flags, int32_t maxHits, WorldHit* hits,
                                WorldCollidable* ignore, int32_t contactsPerTest);

// Where hits are inserted and the list cut (used by the queries; exposed for tests).
void AddWorldHit(WorldCollidable* entity, CollisionVolume* volume, WorldHit* hits, int32_t* count, int32_t maximum,
                 const ZContact& contact);
bool CutHitsAtFirstBlocker(const WorldHit* hits, int32_t* count);
// True when a hit on this volume with this material lets the ray go on.
bool IsPassThroughHit(const CollisionVolume* volume, int32_t material);

struct CachedTriangle {
  ZVector vertex[3];
  ZVector normal;
  float minimum[3], maximum[3];
};
static_assert(sizeof(CachedTriangle) == 88);

class CollisionTriangleCache {
 public:
  static constexpr int32_t kMaxTriangles = 150;
  ~CollisionTriangleCache() { Free(); }
  // Capacity = min(wanted, 150).
  void Init(int32_t wanted);
  void Free();
  void Clear() { count = 0; }
  // Fills the cache with the collision triangles near the box; the count.
  int32_t Gather(const float minimum[3], const float maximum[3], uint32_t kindMask);

  int32_t capacity = 0;
  int32_t count = 0;
  CachedTriangle* triangles = nullptr;
};

// A box of half extents around the origin of its own space, with the
// matrix that places it and the inverse that carries points into it.
struct OrientedBox {
  ZVector halfExtents;  // w = 1
  ZMatrix matrix;
  ZMatrix inverse;
  uint8_t placed = 1;  // whether the matrix could be inverted: a box that cannot holds nothing
};
// Copies the matrix and its inverse into the box (identity for a matrix
// that cannot be inverted, and the box marked as not placed); whether it
// could invert.
bool StoreMatrixWithInverse(OrientedBox* box, const ZMatrix& matrix);
// The twelve edges of a box in one colour under the matrix (null: identity), unlit.
void DrawDebugBox(const float minimum[3], const float maximum[3], int32_t red, int32_t green, int32_t blue,
                  int32_t alpha, const ZMatrix* matrix);
void DrawDebugOrientedBox(const OrientedBox& box, int32_t red, int32_t green, int32_t blue, int32_t alpha);

// Visits the collidables of the active sectors whose box overlaps the given
// one, that are drawn (their level node enabled and visible), that others
// collide with (CF_COLLIDABLE) and whose class receives one of the receive
// kinds asked for (0x02, 0x04, 0x08: bit n of the class's shadow value is
// kind bit n + 1). visit returns false to stop.
void ForEachReceiverNear(const float minimum[3], const float maximum[3], uint32_t receiveBits,
                         bool (*visit)(WorldCollidable* receiver, void* user), void* user);

// The sectors the queries walk: the running world's, unless a test installs
// its own (null restores the world's).
void SetQuerySectors(WorldSectorBaseBase* const* sectors, int32_t count);
// The sectors the queries walk, in order (at most capacity of them); the count.
int32_t GetQuerySectors(WorldSectorBaseBase** out, int32_t capacity);

/*
 * Finds what rays and moving shapes hit in the world and hands out nearby collision triangles to
 * decals, shadows and caches. Queries narrow down step by step: forEachSector supplies the
 * sectors, box tests drop sectors, entities and volumes, and testVolume runs the exact test in the
 * volume's own space where it has one. Contacts land in the static sContacts, are turned back to
 * world space by toWorld and sorted into the caller's array by AddWorldHit. CutHitsAtFirstBlocker
 * then drops whatever lies behind the first solid hit. The static buffers are overwritten by each
 * test, so results must be copied out before the next one runs.
 */
#include "game/world/worldquery.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/display/debugdraw.h"
#include "engine/kernel/zkernel.h"
#include "engine/kernel/zshapes.h"
#include "game/fx/markablesurfaces.h"
#include "game/fx/meshdecals.h"
#include "game/fx/shadows.h"
#include "game/shell/gameentity.h"
#include "game/shell/util.h"
#include "game/tovenar/texp_classes.h"
#include "game/world/collidable.h"
#include "game/world/collisionvolume.h"
#include "game/world/hitvolume.h"
#include "game/world/maingameworld.h"
#include "game/world/worldsector.h"

namespace {

// The shared working storage of the queries (not re-entrant).
constexpr int32_t kSweepContacts = 100;
constexpr int32_t kRayContacts = 10;
// A long ray keeps at most this many entities, those its segment enters first; farther ones are
// dropped untested.
constexpr int32_t kCandidates = 20;
ZContact sContacts[kSweepContacts];
struct Candidate {
  float t;
  WorldCollidable* entity;
};
Candidate sCandidates[kCandidates];
// Four vectors per triangle: three corners, then the normal.
ZVector sTriangles[CollisionTriangleCache::kMaxTriangles * 4];
int32_t sTriangleIndices[CollisionTriangleCache::kMaxTriangles];

// Null selects the running world's sectors. The array is borrowed, not copied, so it must stay
// alive until SetQuerySectors replaces it.
WorldSectorBaseBase* const* sTestSectors = nullptr;
int32_t sTestSectorCount = 0;

constexpr uint32_t kRequest = ZCOLLIDE_TIME | ZCOLLIDE_POINT | ZCOLLIDE_NORMAL | ZCOLLIDE_MATERIAL;

// Calls visit for each non-null sector until it returns false. Inactive sectors are passed on too,
// so a visitor that needs loaded content has to check active itself.
template <typename F>
void forEachSector(F&& visit) {
  // An installed list replaces the world completely, even when its count is 0.
  if (sTestSectors != nullptr) {
    for (int32_t i = 0; i < sTestSectorCount; ++i)
      if (sTestSectors[i] != nullptr && !visit(sTestSectors[i])) return;
    return;
  }
  MainGameWorld* w = CurrentWorld;
  if (w == nullptr) return;
  for (int32_t i = 0; i < w->m_sectorCount; ++i)
    if (WorldSectorBaseBase* s = w->Sector(i); s != nullptr && !visit(s)) return;
}

// Boxes that only touch count as overlapping. A box still in its empty state, with its minimum at
// the largest float and its maximum at the lowest, overlaps no ordinary box.
bool boxesOverlap(const float aMin[3], const float aMax[3], const float bMin[3], const float bMax[3]) {
  for (int a = 0; a < 3; ++a)
    if (aMin[a] > bMax[a] || aMax[a] < bMin[a]) return false;
  return true;
}

// Whether the segment from s to e passes through the box; the entry fraction
// along the first axis with a non-zero vector goes to *entry (0 from inside).
bool segmentEntersBox(const float s[3], const float e[3], const float mn[3], const float mx[3], float* entry) {
  // Preset for the start-inside case; it also stays 0 when the function returns false, so the
  // value means something only after true.
  if (entry != nullptr) *entry = 0.0f;
  if (mn[0] > mx[0]) return false;  // an empty box
  bool inside = true;
  for (int a = 0; a < 3; ++a) inside = inside && s[a] >= mn[a] && s[a] <= mx[a];
  if (inside) return true;
  // Both ends beyond the same face means the segment can't reach the box, which settles most
  // misses without a division.
  for (int a = 0; a < 3; ++a)
    if ((s[a] < mn[a] && e[a] < mn[a]) || (s[a] > mx[a] && e[a] > mx[a])) return false;
  const float d[3] = {e[0] - s[0], e[1] - s[1], e[2] - s[2]};
  // Only the faces that the start lies outside of can be entry faces. For a segment from (0,0,0)
  // to (10,0,0) and a box with x from 4 to 6 and y and z from -1 to 1, only x qualifies: plane is
  // 4, t is 0.4, and the point there has y and z of 0, inside the face, so the entry is 0.4.
  for (int a = 0; a < 3; ++a) {
    float plane;
    if (s[a] < mn[a])
      plane = mn[a];
    else if (s[a] > mx[a])
      plane = mx[a];
    else
      continue;
    // Keeps the division below defined.
    if (d[a] == 0.0f) continue;
    const float t = (plane - s[a]) / d[a];
    if (t < 0.0f || t > 1.0f) continue;
    bool within = true;
    for (int b = 0; b < 3 && within; ++b) {
      if (b == a) continue;
      const float p = s[b] + d[b] * t;
      within = p >= mn[b] && p <= mx[b];
    }
    if (!within) continue;
    if (entry != nullptr) {
      const int axis = d[0] != 0.0f ? 0 : (d[1] != 0.0f ? 1 : 2);
      const float at = s[axis] + d[axis] * t;
      *entry = d[axis] != 0.0f ? (at - s[axis]) / d[axis] : 0.0f;
    }
    return true;
  }
  return false;
}

// An inactive sector is out before anything else; one that needs no box test is in wherever the
// query lies. Rays pass their segment for the tighter test, while sweeps pass null and compare
// boxes.
bool sectorTakesPart(WorldSectorBaseBase* s, const float qMin[3], const float qMax[3], const float* segS,
                     const float* segE) {
  if (!s->active) return false;
  if (s->NeedsNoBoxTest()) return true;
  if (segS != nullptr) return segmentEntersBox(segS, segE, s->overlapMin, s->overlapMax, nullptr);
  return boxesOverlap(qMin, qMax, s->overlapMin, s->overlapMax);
}

// Entity selection common to rays and sweeps; switches off entities without volumes.
bool entityTakesPart(WorldCollidable* e, uint32_t needFlags, uint32_t mask, WorldCollidable* ignore,
                     bool switchOff) {
  if (e == nullptr || e == ignore || !e->CollisionEnabled()) return false;
  // The entity needs every bit of needFlags but only one shared bit with the mask, so an entity
  // with a zero categoryMask is never found.
  if ((e->collisionFlags & needFlags) != needFlags || (e->categoryMask & mask) == 0) return false;
  if (switchOff && e->allVolumes.empty()) {
    // Clearing both bits makes later queries reject the entity at the flag test above. An entity
    // that gets its volumes afterwards needs the bits set again to be found.
    e->collisionFlags &= ~uint32_t(CF_COLLIDABLE | CF_RAYTEST);
    return false;
  }
  return true;
}


// Must follow the same flag as the choice of sector list in the callers, or entities would be
// tested with volumes of the other set.
const std::vector<CollisionVolume*>& volumesOf(WorldCollidable* e, uint32_t flags) {
  return (flags & WQ_COLLIDABLE) ? e->collisionVolumes : e->rayTestVolumes;
}

// The engine shape of a volume: its shape data, or its mesh.
const void* engineShape(const CollisionVolume* v, uint32_t flags) {
  // WQ_SECONDMESH falls back to the first mesh when there is no second one. Mesh instances ignore
  // the flag.
  if (v->shapeKind == CVS_MESH) return (flags & WQ_SECONDMESH) && v->meshes[1] != nullptr ? v->meshes[1] : v->meshes[0];
  if (v->shapeKind == CVS_MESH_INSTANCE) return v->meshes[0];
  return v->shape.words;
}

// Refused contacts are dropped before they reach the hit list. That differs from IsPassThroughHit,
// whose hits are listed but don't end the ray. Only mesh kinds are filtered.
bool materialAccepted(const CollisionVolume* v, int32_t material, uint32_t flags) {
  if (v->shapeKind != CVS_MESH && v->shapeKind != CVS_MESH_INSTANCE) return true;
  if (material == 19) return (flags & WQ_MATERIAL19) != 0;
  if (material == 12 || material == 17 || material == 28) return (flags & WQ_MATERIALS_12_17_28) != 0;
  return true;
}

// The contact's time needs no conversion, because start and motion went through the same inverse
// and the fraction along the path stays the same. Call it once per contact; a second call would
// apply the matrix twice.
void toWorld(const CollisionVolume* v, ZContact* c) {
  if (!v->TestedInOwnSpace()) return;
  ZVector p = c->point;
  p.w = 1.0f;
  zMatrixTransformVector4(&c->point, &v->matrix, &p);
  ZVector n = c->normal;
  zMatrixRotateVector(&c->normal, &v->matrix, &n);
}

// Tests one volume against a moving point or shape; contacts into sContacts.
int32_t testVolume(WorldCollidable* e, CollisionVolume* v, const ZVector& start, const ZVector& motion,
                   int32_t movingKind, const void* movingShape, float radius, uint32_t flags, int32_t capacity) {
  ZVector s = start, m = motion;
  // The start is a position and takes the matrix's translation (w 1); the motion is a direction
  // and must not (w 0).
  s.w = 1.0f;
  m.w = 0.0f;
  if (!v->Placed()) return 0;
  // Carrying the mover into the volume's space lets the stored shape or mesh be used as it is.
  // Contacts then come back in that space, so callers have to run toWorld on those they keep.
  if (v->TestedInOwnSpace()) {
    ZVector t;
    zMatrixTransformVector4(&t, &v->inverse, &s);
    s = t;
    zMatrixRotateVector(&t, &v->inverse, &m);
    m = t;
  }
  // Custom volumes are tested by code of their owner, or of the entity itself when no owner is
  // set. It receives the already transformed start and motion.
  if (v->shapeKind == CVS_CUSTOM) {
    WorldCollidable* owner = v->customOwner != nullptr ? v->customOwner : e;
    return movingKind == ZBODYTYPE_POINT ? owner->CollideRay(s, m, sContacts, capacity)
                                         : owner->CollideSweep(s, m, radius, sContacts, capacity);
  }
  if (v->shapeKind == CVS_HITVOLUMES) {
    // A character's body parts answer rays only; their boxes live in world space.
    if (movingKind != ZBODYTYPE_POINT || v->hitVolumes == nullptr || v->hasMatrix) return 0;
    return HitVolumeSet::RayTest(&s, static_cast<HitVolumeSet*>(v->hitVolumes), &m, nullptr, nullptr, kRequest,
                                 sContacts);
  }
  const int32_t kind = v->EngineKind();
  if (kind < 0 || v->geometryKind < 0) return 0;
  const void* shape = engineShape(v, flags);
  if (shape == nullptr) return 0;
  if (movingKind == ZBODYTYPE_POINT) {
    ZShapePoint point{s};
    return zcCollide(ZBODYTYPE_POINT, &point, kind, shape, &m, nullptr, nullptr, kRequest, sContacts, capacity);
  }
  // Without a shape from the caller a sphere is built from radius, so in that case radius sizes
  // the mover as well as the query box.
  ZShapeSphere moving{s, radius};
  if (movingShape != nullptr) {
    // Reads the size of a whole ZShapeSphere from the caller's data, whatever the kind. Its centre
    // is then replaced, since only s has been carried into the volume's space.
    std::memcpy(&moving, movingShape, sizeof moving);
    moving.centre = s;
  }
  return zcCollide(movingKind, &moving, kind, shape, &m, nullptr, nullptr, kRequest, sContacts, capacity);
}

// The ray test of one entity's volumes. Returns 1 in any-hit mode when a volume reported a contact.
int32_t rayTestEntity(WorldCollidable* e, const WorldRay& ray, uint32_t flags, int32_t maxHits, WorldHit* hits,
                      int32_t* count) {
  const float s[3] = {ray.start.x, ray.start.y, ray.start.z};
  const float en[3] = {ray.start.x + ray.vector.x, ray.start.y + ray.vector.y, ray.start.z + ray.vector.z};
  // A volume adds at most its nearest accepted contact, except custom volumes, which add all of
  // theirs. The same s and en serve for every volume because worldMin and worldMax are in world
  // space.
  for (CollisionVolume* v : volumesOf(e, flags)) {
    // Custom volumes are tested even when the ray misses their box.
    if (!segmentEntersBox(s, en, v->worldMin, v->worldMax, nullptr) && v->shapeKind != CVS_CUSTOM) continue;
    // Any-hit mode needs to know only whether there is a contact, so one slot will do.
    const int32_t n = testVolume(e, v, ray.start, ray.vector, ZBODYTYPE_POINT, nullptr, 0.0f, flags,
                                 hits != nullptr ? kRayContacts : 1);
    if (n <= 0) continue;
    // Returns before materials are looked at, so in any-hit mode a contact on a material that the
    // flags would refuse still counts.
    if (hits == nullptr) return 1;
    if (v->shapeKind == CVS_CUSTOM) {
      for (int32_t i = 0; i < n; ++i) {
        toWorld(v, &sContacts[i]);
        AddWorldHit(e, v, hits, count, maxHits, sContacts[i]);
      }
      continue;
    }
    int32_t best = -1;
    for (int32_t i = 0; i < n; ++i) {
      if (!materialAccepted(v, sContacts[i].materialB, flags)) continue;
      // With equal times the later contact wins: times 0.5, 0.3, 0.3 select index 2.
      if (best < 0 || sContacts[i].time <= sContacts[best].time) best = i;
    }
    if (best < 0) continue;
    toWorld(v, &sContacts[best]);
    AddWorldHit(e, v, hits, count, maxHits, sContacts[best]);
  }
  return 0;
}

}  // namespace

// Stops as soon as the array is full, so a result equal to capacity may mean there are more.
// Inactive sectors are included.
int32_t GetQuerySectors(WorldSectorBaseBase** out, int32_t capacity) {
  int32_t n = 0;
  forEachSector([&](WorldSectorBaseBase* s) {
    if (n < capacity) out[n++] = s;
    return n < capacity;
  });
  return n;
}

void SetQuerySectors(WorldSectorBaseBase* const* sectors, int32_t count) {
  sTestSectors = sectors;
  sTestSectorCount = sectors != nullptr ? count : 0;
}

// A null volume and every shape that is neither custom nor mesh block the ray whatever the
// material.
bool IsPassThroughHit(const CollisionVolume* v, int32_t material) {
  if (v == nullptr) return false;
  if (v->shapeKind == CVS_CUSTOM) return true;
  if (v->shapeKind != CVS_MESH && v->shapeKind != CVS_MESH_INSTANCE) return false;
  switch (material) {
    case 8: case 10: case 12: case 17: case 19: case 20: case 21: case 22: case 25: case 28: case 45: return true;
    default: return false;
  }
}

// Keeps hits sorted by rising time and holds at most maximum of them, the nearest. With maximum 3,
// times 0.2, 0.5, 0.8 and a new 0.4, the 0.8 is dropped, the 0.5 moves up and the list becomes
// 0.2, 0.4, 0.5. A new hit goes in front of stored ones with the same time.
void AddWorldHit(WorldCollidable* entity, CollisionVolume* volume, WorldHit* hits, int32_t* count, int32_t maximum,
                 const ZContact& contact) {
  if (maximum <= 0) return;
  const WorldHit hit{entity, volume, contact};
  // The single slot needs no sorting. Here a tie keeps the hit already stored, unlike in the
  // longer list.
  if (maximum == 1) {
    if (*count == 0 || contact.time < hits[0].contact.time) hits[0] = hit;
    *count = 1;
    return;
  }
  if (*count >= maximum) {
    // Later than the last stored hit, so it has no place in a full list.
    if (contact.time > hits[*count - 1].contact.time) return;
    --*count;  // the last makes room
  }
  int32_t at = 0;
  while (at < *count && hits[at].contact.time < contact.time) ++at;
  // The count was lowered when the list was full, so the shifted entries end within the array.
  std::memmove(&hits[at + 1], &hits[at], sizeof(WorldHit) * size_t(*count - at));
  hits[at] = hit;
  ++*count;
}

// The blocker itself stays in the list. For pass-through, solid, solid the count becomes 2 and the
// result is true; with no blocker the count is left as it was. The hits must already be sorted by
// time.
bool CutHitsAtFirstBlocker(const WorldHit* hits, int32_t* count) {
  for (int32_t i = 0; i < *count; ++i) {
    if (IsPassThroughHit(hits[i].volume, hits[i].contact.materialB)) continue;
    *count = i + 1;
    return true;
  }
  return false;
}

int32_t RayCastWorld(WorldRay* ray, uint32_t mask, uint32_t flags, int32_t maxHits, WorldHit* hits,
                     WorldCollidable* ignore) {
  ray->start.w = 1.0f;
  ray->vector.w = 1.0f;
  const ZVector& v = ray->vector;
  // A ray that is this short on every axis hits nothing, not even a volume it starts in.
  if (std::fabs(v.x) < 0.0002f && std::fabs(v.y) < 0.0002f && std::fabs(v.z) < 0.0002f) return 0;
  const float s[3] = {ray->start.x, ray->start.y, ray->start.z};
  const float e[3] = {s[0] + v.x, s[1] + v.y, s[2] + v.z};
  const float qMin[3] = {std::min(s[0], e[0]), std::min(s[1], e[1]), std::min(s[2], e[2])};
  const float qMax[3] = {std::max(s[0], e[0]), std::max(s[1], e[1]), std::max(s[2], e[2])};
  // Compares the squared length, so rays of 100 units or more are long. These collect candidates
  // first and test them nearest first, which lets them stop at a blocker; shorter ones test
  // entities as they are found.
  const bool longRay = v.x * v.x + v.y * v.y + v.z * v.z >= 10000.0f;
  int32_t count = 0, candidates = 0, result = 0;
  forEachSector([&](WorldSectorBaseBase* sector) {
    if (!sectorTakesPart(sector, qMin, qMax, s, e)) return true;
    UtilArray<WorldCollidable*>& list =
        (flags & WQ_COLLIDABLE) ? sector->collision.collidable : sector->collision.rayTest;
    for (int32_t i = 0; i < list.Count(); ++i) {
      auto* ent = list[i];
      // Asks for CF_RAYTEST even when WQ_COLLIDABLE picks the other list.
      if (!entityTakesPart(ent, CF_RAYTEST, mask, ignore, true)) continue;
      if (!boxesOverlap(qMin, qMax, ent->boundsMin, ent->boundsMax)) continue;
      float t = 0.0f;
      if (!segmentEntersBox(s, e, ent->boundsMin, ent->boundsMax, &t)) continue;
      if (!longRay) {
        if (rayTestEntity(ent, *ray, flags, maxHits, hits, &count)) {
          result = 1;
          return false;
        }
        continue;
      }
      // Long rays test entities in the order the ray enters them.
      int32_t at = 0;
      while (at < candidates && sCandidates[at].t < t) ++at;
      // With the table full, an entity entered later than all the stored ones is skipped;
      // otherwise the farthest gives up its place, which also keeps the shift below within the
      // array.
      if (candidates == kCandidates) {
        if (at == kCandidates) continue;
        --candidates;
      }
      std::memmove(&sCandidates[at + 1], &sCandidates[at], sizeof(Candidate) * size_t(candidates - at));
      sCandidates[at] = Candidate{t, ent};
      ++candidates;
    }
    return true;
  });
  if (result) return 1;
  if (!longRay) {
    // One cut at the end is enough here, since every entity has been tested and the list is
    // sorted.
    if (hits != nullptr && !(flags & WQ_KEEPALL)) CutHitsAtFirstBlocker(hits, &count);
    return hits != nullptr ? count : 0;
  }
  // The fraction of the ray that still matters: 1 until a blocker is found, then the blocker's
  // time.
  float limit = 1.0f;
  for (int32_t c = 0; c < candidates; ++c) {
    // t is where the ray enters the entity's box. With a blocker at 0.3, a candidate entered at
    // 0.25 is still tested, as it may hold a nearer hit, while one entered at 0.35 is skipped.
    if (sCandidates[c].t > limit) continue;
    if (rayTestEntity(sCandidates[c].entity, *ray, flags, maxHits, hits, &count)) return 1;
    // Cutting after each entity clears away hits behind the blocker, and a nearer blocker found
    // later lowers the limit again. WQ_KEEPALL leaves the limit at 1, so all candidates are
    // tested.
    if (hits != nullptr && !(flags & WQ_KEEPALL) && CutHitsAtFirstBlocker(hits, &count))
      limit = hits[count - 1].contact.time;
  }
  return hits != nullptr ? count : 0;
}

int32_t SweepVolumeThroughWorld(const ZVector& start, const ZVector& movement, float radius, const void* shape,
                                int32_t kind, uint32_t mask, uint32_t flags, int32_t maxHits, WorldHit* hits,
                                WorldCollidable* ignore, int32_t contactsPerTest) {
  if (std::fabs(movement.x) < 0.0002f && std::fabs(movement.y) < 0.0002f && std::fabs(movement.z) < 0.0002f) return 0;
  const float a[3] = {start.x, start.y, start.z};
  const float b[3] = {start.x + movement.x, start.y + movement.y, start.z + movement.z};
  float qMin[3], qMax[3];
  // The box covers the whole path, widened by radius on every side. A radius smaller than the
  // shape would lose entities at the edge before the exact test.
  for (int i = 0; i < 3; ++i) qMin[i] = std::min(a[i], b[i]) - radius, qMax[i] = std::max(a[i], b[i]) + radius;
  // The upper bound is the size of sContacts; any-hit mode needs a single contact.
  const int32_t capacity = hits != nullptr ? std::clamp(contactsPerTest, 1, kSweepContacts) : 1;
  int32_t count = 0, result = 0;
  forEachSector([&](WorldSectorBaseBase* sector) {
    if (!sectorTakesPart(sector, qMin, qMax, nullptr, nullptr)) return true;
    UtilArray<WorldCollidable*>& list =
        (flags & WQ_COLLIDABLE) ? sector->collision.collidable : sector->collision.rayTest;
    for (int32_t i = 0; i < list.Count(); ++i) {
      auto* ent = list[i];
      // A sweep asks for both bits, a ray for CF_RAYTEST alone, so an entity can stop rays and
      // still let moving shapes through.
      if (!entityTakesPart(ent, CF_COLLIDABLE | CF_RAYTEST, mask, ignore, true)) continue;
      if (!boxesOverlap(qMin, qMax, ent->boundsMin, ent->boundsMax)) continue;
      for (CollisionVolume* v : volumesOf(ent, flags)) {
        if (!boxesOverlap(qMin, qMax, v->worldMin, v->worldMax)) continue;
        const int32_t n = testVolume(ent, v, start, movement, kind, shape, radius, flags, capacity);
        if (n <= 0) continue;
        if (hits == nullptr) {
          result = 1;
          return false;
        }
        // Unlike a ray, a sweep keeps every accepted contact of a volume, so several hits may name
        // the same one.
        for (int32_t c = 0; c < n; ++c) {
          if (!materialAccepted(v, sContacts[c].materialB, flags)) continue;
          toWorld(v, &sContacts[c]);
          AddWorldHit(ent, v, hits, &count, maxHits, sContacts[c]);
        }
      }
    }
    return true;
  });
  if (result) return 1;
  if (hits == nullptr) return 0;
  if (!(flags & WQ_KEEPALL)) CutHitsAtFirstBlocker(hits, &count);
  return count;
}

// May be called again: the old block is freed first and its contents are lost. A wanted of 500
// gives 150, a negative one gives 0 and no allocation.
void CollisionTriangleCache::Init(int32_t wanted) {
  Free();
  capacity = std::clamp(wanted, 0, kMaxTriangles);
  count = 0;
  if (capacity > 0)
    triangles = static_cast<CachedTriangle*>(zkHeapAlloc(uint32_t(sizeof(CachedTriangle)) * uint32_t(capacity), __FILE__,
                                                         __LINE__, 0));
  // A failed allocation leaves a cache of capacity 0, from which Gather returns 0.
  if (triangles == nullptr) capacity = 0;
}

// Leaves capacity as it was; the null pointer is what tells Gather that there is no storage.
void CollisionTriangleCache::Free() {
  if (triangles != nullptr) zkHeapFree(triangles);
  triangles = nullptr;
  count = 0;
}

namespace {

// Visits the world-space triangles of the collision-mesh volumes near a box
// in the active sectors' collidable entities of the mask, at most `perQuery`
// a volume, leaving out the surfaces that take no mark (the materials 10, 12,
// 17, 19, 28 and 45). visit (corners, rotated normal, sector) returns false to stop.
template <typename F, typename Takes>
void forEachMarkableTriangle(const float mn[3], const float mx[3], uint32_t mask, int32_t perQuery, F&& visit,
                             Takes&& entityTakes) {
  // sTriangles and sTriangleIndices have room for kMaxTriangles, so a larger request must not
  // reach the mesh routine.
  perQuery = std::min(perQuery, CollisionTriangleCache::kMaxTriangles);
  // Carries a stop from visit out through all the nested loops and on to forEachSector.
  bool going = true;
  forEachSector([&](WorldSectorBaseBase* sector) {
    if (!sector->active || (!sector->NeedsNoBoxTest() && !boxesOverlap(mn, mx, sector->overlapMin, sector->overlapMax)))
      return true;
    UtilArray<WorldCollidable*>& list = sector->collision.rayTest;
    for (int32_t i = 0; i < list.Count() && going; ++i) {
      auto* ent = list[i];
      // Passes false for switchOff, so this walk leaves the flags of entities without volumes
      // alone.
      if (!entityTakesPart(ent, CF_COLLIDABLE, mask, nullptr, false)) continue;
      if (!boxesOverlap(mn, mx, ent->boundsMin, ent->boundsMax) || !entityTakes(ent)) continue;
      for (CollisionVolume* v : ent->rayTestVolumes) {
        if (!going) break;
        // Only plain mesh volumes supply triangles, and only from their first mesh; instances and
        // simple shapes are passed over.
        if (v->shapeKind != CVS_MESH || v->meshes[0] == nullptr || !v->Placed() ||
            !boxesOverlap(mn, mx, v->worldMin, v->worldMax))
          continue;
        float lMin[3], lMax[3];
        // The mesh is stored in its own space, so the query box is carried there instead of moving
        // every triangle into the world.
        TransformBox(v->inverse, mn, mx, lMin, lMax);
        const ZVector box[2] = {{lMin[0], lMin[1], lMin[2], 1.0f}, {lMax[0], lMax[1], lMax[2], 1.0f}};
        // perQuery limits what the mesh returns, before the material filter, so the visitor may
        // get fewer than that from a volume.
        const int n = zcCollisionMeshTrianglesWithinAABox(v->meshes[0], box, sTriangles, perQuery, sTriangleIndices,
                                                          nullptr);
        for (int t = 0; t < n && going; ++t) {
          int32_t material = 0;
          zcCollisionMeshGetTriangle(v->meshes[0], uint32_t(sTriangleIndices[t]), nullptr, &material, nullptr, 0);
          if (material == 10 || material == 12 || material == 17 || material == 19 || material == 28 || material == 45)
            continue;
          ZVector corner[3], normal;
          // Each triangle takes four slots: for t = 2 the corners are 8, 9 and 10 and the normal
          // is 11.
          for (int k = 0; k < 3; ++k) {
            ZVector p = sTriangles[t * 4 + k];
            p.w = 1.0f;
            zMatrixTransformVector4(&corner[k], &v->matrix, &p);
          }
          // Rotated but not normalised; visitors that need unit length do that themselves.
          zMatrixRotateVector(&normal, &v->matrix, &sTriangles[t * 4 + 3]);
          going = visit(corner, normal, sector);
        }
      }
    }
    return going;
  });
}

template <typename F>
void forEachMarkableTriangle(const float mn[3], const float mx[3], uint32_t mask, int32_t perQuery, F&& visit) {
  forEachMarkableTriangle(mn, mx, mask, perQuery, visit, [](WorldCollidable*) { return true; });
}

// The shadows' receivers: the entities whose class takes shadows of the
// receive kind (bit n of the class's shadow value is receive bit n + 1, so
// the plain "receives" value 1 is the first kind).
uint32_t shadowReceiveBits(WorldCollidable* c) {
  CTWorldNode* node = c->Entity()->Node();
  if (node == nullptr || !ClassIs(node->m_class, texp_CollisionEntity::kInfo.typeId)) return 0;
  // A class value of 3 gives 0x06, the first two receive kinds. Going through uint8_t keeps a
  // negative value from spreading into the higher bits.
  return uint32_t(uint8_t(static_cast<texp_CollisionEntity*>(node->m_class)->m_recievesShadows)) << 1;
}

// Only what is drawn takes a shadow or a light.
bool drawn(WorldCollidable* c) {
  const CTWorldNode* node = c->Entity()->Node();
  // An entity without a level node has nothing that could hide it, so it counts as drawn.
  return node == nullptr || (node->IsEnabled() && node->IsVisible());
}

void shadowReceiversNear(const float mn[3], const float mx[3], uint32_t bit, ShadowTriangleVisit visit, void* user) {
  forEachMarkableTriangle(
      mn, mx, 0xFFFFFFFFu, CollisionTriangleCache::kMaxTriangles,
      [&](const ZVector* corner, const ZVector& normal, WorldSectorBaseBase*) {
        // The rotated normal is replaced by its unit-length form before the visitor sees it. The
        // triangle is a local, so a visitor that wants to keep it must copy it.
        ShadowTriangle t{{corner[0], corner[1], corner[2]}, normal};
        zVectorNormalise(&t.normal, &normal);
        t.normal.w = 0.0f;
        return visit(t, user);
      },
      [bit](WorldCollidable* c) { return drawn(c) && (shadowReceiveBits(c) & bit) != 0; });
}

// Whether splats and scorches may be laid on an entity: the classes that
// carry a decals switch (vehicles and glass) say so themselves, every other
// surface takes them.
bool classAllowsDecals(WorldCollidable* c) {
  const CTWorldNode* node = c->Entity()->Node();
  CTEntityClass* cls = node != nullptr ? node->m_class : nullptr;
  // The type test has to come before the cast, because m_allowDecals belongs to this class and not
  // to the base.
  if (ClassIs(cls, texp_VehicleEntity::kInfo.typeId)) return static_cast<texp_VehicleEntity*>(cls)->m_allowDecals != 0;
  if (ClassIs(cls, texp_GlassEntity::kInfo.typeId)) return static_cast<texp_GlassEntity*>(cls)->m_allowDecals != 0;
  return true;
}

// The mesh decals' view of the world.
void decalTrianglesNear(const float mn[3], const float mx[3], uint32_t mask, int32_t perQuery,
                        DecalTriangleVisit visit, void* user) {
  forEachMarkableTriangle(
      mn, mx, mask, perQuery,
      [&](const ZVector* corner, const ZVector& normal, WorldSectorBaseBase* sector) {
        // The sector goes along with the triangle, so its receiver can later ask DecalSectorLoaded
        // about it.
        DecalTriangle t{{corner[0], corner[1], corner[2]}, normal, sector};
        zVectorNormalise(&t.normal, &normal);
        t.normal.w = 0.0f;
        return visit(t, user);
      },
      &classAllowsDecals);
}
bool decalSectorLoaded(WorldSectorBaseBase* sector) { return sector->active != 0; }

// The surfaces as the decals and the shadows see them; handed over when the
// program starts.
class WorldMarkableSurfaces final : public MarkableSurfaces {
 public:
  // Runs while static objects are being constructed, in no fixed order relative to those of other
  // source files. The object itself is static, so the registered pointer stays valid while the
  // program runs.
  WorldMarkableSurfaces() { SetMarkableSurfaces(this); }
  void DecalTrianglesNear(const float mn[3], const float mx[3], uint32_t mask, int32_t perQuery,
                          DecalTriangleVisit visit, void* user) override {
    decalTrianglesNear(mn, mx, mask, perQuery, visit, user);
  }
  bool DecalSectorLoaded(WorldSectorBaseBase* sector) override { return decalSectorLoaded(sector); }
  void ShadowReceiversNear(const float mn[3], const float mx[3], uint32_t bit, ShadowTriangleVisit visit,
                           void* user) override {
    shadowReceiversNear(mn, mx, bit, visit, user);
  }
} sWorldMarkableSurfaces;

}  // namespace

// Walks each sector's full entity list instead of its collision lists, and doesn't test the
// sector's own box. visit must not add or remove entities of the sector, since that would
// invalidate the loop over the vector.
void ForEachReceiverNear(const float minimum[3], const float maximum[3], uint32_t receiveBits,
                         bool (*visit)(WorldCollidable* receiver, void* user), void* user) {
  forEachSector([&](WorldSectorBaseBase* sector) {
    if (!sector->active) return true;
    for (GameEntity* e : sector->entities) {
      WorldCollidable* c = CollidableOf(e);
      if (c == nullptr || !c->CollisionEnabled() || !(c->collisionFlags & CF_COLLIDABLE) || !drawn(c)) continue;
      if ((shadowReceiveBits(c) & receiveBits) == 0 || !boxesOverlap(minimum, maximum, c->boundsMin, c->boundsMax))
        continue;
      if (!visit(c, user)) return false;
    }
    return true;
  });
}

// Replaces the previous contents. Triangles beyond capacity are left out, in the order the
// sectors, entities and volumes are walked and not by distance.
int32_t CollisionTriangleCache::Gather(const float mn[3], const float mx[3], uint32_t mask) {
  Clear();
  if (triangles == nullptr) return 0;
  forEachMarkableTriangle(mn, mx, mask, capacity, [&](const ZVector* corner, const ZVector& normal,
                                                      WorldSectorBaseBase*) {
    // There is room on entry: storage exists only with a capacity above 0, and the visit ends the
    // walk as soon as the last slot is filled.
    CachedTriangle& out = triangles[count++];
    for (int k = 0; k < 3; ++k) out.vertex[k] = corner[k];
    out.normal = normal;
    out.normal.w = 1.0f;
    for (int a = 0; a < 3; ++a) {
      // Reads x, y and z by index from x, which relies on them being consecutive floats in
      // ZVector.
      const float c0 = (&out.vertex[0].x)[a], c1 = (&out.vertex[1].x)[a], c2 = (&out.vertex[2].x)[a];
      out.minimum[a] = std::min(c0, std::min(c1, c2));
      out.maximum[a] = std::max(c0, std::max(c1, c2));
    }
    return count < capacity;
  });
  return count;
}

bool StoreMatrixWithInverse(OrientedBox* box, const ZMatrix& matrix) {
  box->matrix = matrix;
  box->placed = InvertPlacement(&box->inverse, matrix) ? 1 : 0;
  // The identity gives later reads of inverse defined values; placed is what tells that they don't
  // belong to the matrix.
  if (!box->placed) zMatrixScale(&box->inverse, 1.0f, 1.0f, 1.0f);
  return box->placed != 0;
}

void DrawDebugBox(const float mn[3], const float mx[3], int32_t red, int32_t green, int32_t blue, int32_t alpha,
                  const ZMatrix* matrix) {
  ZVector corner[8];
  for (int i = 0; i < 8; ++i) {
    // Bits 0, 1 and 2 of the index choose maximum over minimum for x, y and z: corner 5 has the
    // maximum x and z and the minimum y.
    const ZVector p{(i & 1) ? mx[0] : mn[0], (i & 2) ? mx[1] : mn[1], (i & 4) ? mx[2] : mn[2], 1.0f};
    if (matrix != nullptr)
      zMatrixTransformVector4(&corner[i], matrix, &p);
    else
      corner[i] = p;
  }
  // Edges join corners that differ in one axis bit.
  for (int a = 0; a < 8; ++a)
    for (int bit = 1; bit < 8; bit <<= 1) {
      // Setting a bit that is already set gives the same corner and is skipped, so each edge is
      // drawn once, from its lower corner: 8 corners times 3 axes, halved, is 12 lines.
      const int b = a | bit;
      if (b == a) continue;
      zdDrawLine(corner[a].x, corner[a].y, corner[a].z, corner[b].x, corner[b].y, corner[b].z, red, green, blue, alpha,
                 0);
    }
}

// The half extents are mirrored about the origin and box.matrix places the result; placed isn't
// consulted, so a box that couldn't be inverted is drawn too.
void DrawDebugOrientedBox(const OrientedBox& box, int32_t red, int32_t green, int32_t blue, int32_t alpha) {
  const float mx[3] = {box.halfExtents.x, box.halfExtents.y, box.halfExtents.z};
  const float mn[3] = {-mx[0], -mx[1], -mx[2]};
  DrawDebugBox(mn, mx, red, green, blue, alpha, &box.matrix);
}

float FindGroundHeight(const ZVector& from, uint32_t flags) {
  // At 5000 units this takes the long-ray path, so only the first kCandidates entities below the
  // point are considered.
  WorldRay ray{{from.x, from.y, from.z, 1.0f}, {0.0f, -5000.0f, 0.0f, 1.0f}};
  WorldHit hit{};
  // With room for one hit, AddWorldHit keeps the nearest. A pass-through hit counts as ground too,
  // because the cut leaves the list unchanged when it finds no blocker.
  if (RayCastWorld(&ray, COLLIDE_LANDSCAPE | COLLIDE_PROPS, flags, 1, &hit, nullptr) <= 0) return -1.0f;
  return hit.contact.point.y;
}

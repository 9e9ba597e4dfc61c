// Hit volumes, swept segments and the pickup list.
#include "game/world/hitvolume.h"

#include <cmath>
#include <cstring>

#include "engine/actor/zactor.h"
#include "engine/collision/zcollision.h"
#include "engine/kernel/zkernel.h"
#include "engine/kernel/zshapes.h"
#include "game/shell/gameentity.h"
#include "game/shell/gamesettings.h"
#include "game/world/collidable.h"

PickupEntityList ThePickupEntityList;

// ---------------------------------------------------------------------------
// HitVolumeSet
// ---------------------------------------------------------------------------

namespace {

ZNodeInstance* findBone(ZActorInstance* instance, int32_t index) {
  // The bound is the length of BipedBoneNames. An index of -1, meaning no bone, also ends here as
  // null.
  if (instance == nullptr || index < 0 || index >= 23) return nullptr;
  return zaFindNode(instance->nodes, BipedBoneNames[index]);
}

ZVector boneOrigin(const ZActorInstance* instance, const ZNodeInstance* bone) {
  ZVector p{0, 0, 0, 1};
  zaNodePointToWorld(instance, bone, &p, nullptr);
  p.w = 1.0f;
  return p;
}

}  // namespace

// Can be called again for another instance, since the old volumes are dropped first. The instance
// is updated before the table is walked because AddBonePair measures distances between the bones
// as they stand at that moment.
void HitVolumeSet::Build(ZActorInstance* actorInstance) {
  instance = actorInstance;
  volumes.count = 0;
  // Clears the stamp so that the Update at the end places the new boxes even if this set was
  // already refreshed in the current frame.
  frameStamp = -1;
  if (instance == nullptr) return;
  zaUpdateActorInstance(instance, 1);
  for (const HitVolumeRow& row : HitVolumeTable) {
    if (row.endBone >= 0)
      AddBonePair(row.bodyPart, row.bone, row.endBone, row.halfY, row.halfZ);
    else
      AddBoneBox(row.bodyPart, row.bone, row.halfX, row.halfY, row.halfZ, ZVector{row.offsetX, 0.0f, 0.0f, 1.0f});
  }
  Update();
}

// The half length is half the distance between the bones at build time and is not measured again:
// bones 40 apart give 20. A missing bone adds no volume, so an index into volumes need not match a
// table row; bodyPart is what identifies a volume.
void HitVolumeSet::AddBonePair(int32_t bodyPart, int32_t boneIndex, int32_t endBoneIndex, float halfY, float halfZ) {
  ZNodeInstance* bone = findBone(instance, boneIndex);
  ZNodeInstance* endBone = findBone(instance, endBoneIndex);
  if (bone == nullptr || endBone == nullptr) return;
  const ZVector a = boneOrigin(instance, bone), b = boneOrigin(instance, endBone);
  HitVolume v{};
  v.bone = bone;
  v.endBone = endBone;
  // A scale of 1 makes this the identity. Update places two-bone volumes from their bones and does
  // not read it.
  zMatrixScale(&v.offset, 1.0f, 1.0f, 1.0f);
  v.box.halfExtents = ZVector{0.5f * zVectorDistance(&a, &b), halfY, halfZ, 1.0f};
  v.bodyPart = uint8_t(bodyPart);
  volumes.Add(v);
}

void HitVolumeSet::AddBoneBox(int32_t bodyPart, int32_t boneIndex, float halfX, float halfY, float halfZ,
                              const ZVector& offset) {
  ZNodeInstance* bone = findBone(instance, boneIndex);
  if (bone == nullptr) return;
  HitVolume v{};
  v.bone = bone;
  v.endBone = nullptr;
  // The offset is kept in the bone's space, so the box swings with the bone when Update combines
  // the two matrices.
  zMatrixTranslation(&v.offset, offset.x, offset.y, offset.z);
  v.box.halfExtents = ZVector{halfX, halfY, halfZ, 1.0f};
  v.bodyPart = uint8_t(bodyPart);
  volumes.Add(v);
}

int32_t HitVolumeSet::Update() {
  // Once a frame whatever the number of rays; without a frame timer every call refreshes.
  if (TheFrameTimer != nullptr) {
    const int32_t frame = int32_t(TheFrameTimer->frameCounter);
    if (frameStamp == frame) return volumes.Count();
    frameStamp = frame;
  }
  if (instance == nullptr) return volumes.Count();
  for (int32_t i = 0; i < volumes.Count(); ++i) {
    HitVolume& v = volumes[i];
    ZMatrix world;  // the bone's node matrix, then the instance's
    zMatrixMultiply(&world, &instance->world, &v.bone->matrix);
    ZMatrix box;
    if (v.endBone != nullptr) {
      // Midway between the two bones, in the first bone's orientation.
      const ZVector a = boneOrigin(instance, v.bone), b = boneOrigin(instance, v.endBone);
      box = world;
      // Row 3 of the matrix is its translation. It already holds the first bone's position, so
      // adding half the way to the end bone centres the box: bones at x 10 and 30 add 10 and give
      // 20.
      box.m[3][0] += 0.5f * (b.x - a.x);
      box.m[3][1] += 0.5f * (b.y - a.y);
      box.m[3][2] += 0.5f * (b.z - a.z);
    } else {
      // The offset is applied first, in bone space, and then the bone's world matrix.
      zMatrixMultiply(&box, &world, &v.offset);
    }
    // The flag belongs to the whole set and Build leaves it alone, so the message appears once per
    // set rather than once per volume or frame.
    if (!StoreMatrixWithInverse(&v.box, box) && !singularLogged) {
      singularLogged = 1;
      zkPrintf("HitVolumeSet: a body part's bone cannot be inverted (a scale of 0?); shots pass through it\n");
    }
  }
  return volumes.Count();
}

// Takes the ray into each box's own space, where the oriented box becomes an axis-aligned one
// centred on the origin and the ray a moving point. The earliest contact over all boxes wins, and
// only that one is taken back to world space at the end.
int32_t HitVolumeSet::RayTest(const ZVector* start, HitVolumeSet* set, const ZVector* vector, const void*, const void*,
                              uint32_t request, ZContact* out) {
  if (set == nullptr || start == nullptr || vector == nullptr || out == nullptr) return 0;
  set->Update();
  // Contact times are compared as fractions of the vector, so a contact at time 1 or later is not
  // taken.
  float best = 1.0f;
  const HitVolume* taken = nullptr;
  ZContact contacts[2];
  for (int32_t i = 0; i < set->volumes.Count(); ++i) {
    const HitVolume& v = set->volumes[i];
    if (!v.box.placed) continue;  // a bone scaled to nothing holds nothing
    ZVector s{start->x, start->y, start->z, 1.0f};
    ZShapePoint point{};
    // The start is a position and goes through the full inverse; the motion is a direction and
    // must not pick up the translation, so it is only rotated.
    zMatrixTransformVector4(&point.position, &v.box.inverse, &s);
    ZVector motion{0, 0, 0, 0};
    zMatrixRotateVector(&motion, &v.box.inverse, vector);
    const ZShapeAABox box{{-v.box.halfExtents.x, -v.box.halfExtents.y, -v.box.halfExtents.z, 1.0f},
                          {v.box.halfExtents.x, v.box.halfExtents.y, v.box.halfExtents.z, 1.0f}};
    const int32_t n =
        zcCollide(ZBODYTYPE_POINT, &point, ZBODYTYPE_AABOX, &box, &motion, nullptr, nullptr, request, contacts, 2);
    for (int32_t c = 0; c < n; ++c) {
      // The strict comparison leaves a tie with the volume that was added first.
      if (!(contacts[c].time < best)) continue;
      *out = contacts[c];
      best = contacts[c].time;
      taken = &v;
    }
  }
  if (taken == nullptr) return 0;
  // The contact is still in the winning box's space. Setting w to 1 lets the matrix's translation
  // move the point, while the normal below is only rotated.
  out->point.w = 1.0f;
  zMatrixTransformVector4InPlace(&taken->box.matrix, &out->point);
  out->normal.w = 1.0f;
  zMatrixRotateVectorInPlace(&taken->box.matrix, &out->normal);
  out->triangleB = taken->bodyPart;
  out->materialB = kHitVolumeMaterial;
  return 1;
}

// Shows the boxes as the last Update left them; it does not refresh them itself.
void HitVolumeSet::DebugDraw(HitVolumeSet* set) {
  if (set == nullptr) return;
  for (int32_t i = 0; i < set->volumes.Count(); ++i) DrawDebugOrientedBox(set->volumes[i].box, 255, 255, 255, 255);
}

// ---------------------------------------------------------------------------
// SweptSegmentList
// ---------------------------------------------------------------------------

void SweptSegmentList::GetBounds(float box[6]) const {
  // Starting inverted lets the first active segment replace all six values. A segment from x 2 to
  // x 5 with radius 1 gives 1 and 6.
  for (int a = 0; a < 3; ++a) box[a] = 3.4028235e38f, box[a + 3] = -3.4028235e38f;
  for (int32_t i = 0; segments != nullptr && i < count; ++i) {
    const SweptSegment& s = segments[i];
    if (!s.active) continue;
    const float a[3] = {s.start.x, s.start.y, s.start.z}, b[3] = {s.end.x, s.end.y, s.end.z};
    for (int k = 0; k < 3; ++k) {
      const float lo = (a[k] < b[k] ? a[k] : b[k]) - radius, hi = (a[k] > b[k] ? a[k] : b[k]) + radius;
      if (lo < box[k]) box[k] = lo;
      if (hi > box[k + 3]) box[k + 3] = hi;
    }
  }
}

namespace {

float component(const ZVector& v, int axis) { return axis == 0 ? v.x : (axis == 1 ? v.y : v.z); }

// Whether the foot P of a segment's start on the triangle's plane lies in the triangle.
bool footInsideTriangle(const CachedTriangle& t, const ZVector& p) {
  const ZVector& n = t.normal;
  const float ax = std::fabs(n.x), ay = std::fabs(n.y), az = std::fabs(n.z);
  int k;
  // Drops the axis on which the normal is largest and works in the other two, since the triangle
  // keeps the most area in that projection. A normal of (0.1, 0.9, 0.2) gives k = 1, so u is x and
  // v is z.
  if (ax > ay && ax > az)
    k = 0;
  else if (ay > az)
    k = 1;
  else
    k = 2;
  static const int kAxes[3][2] = {{2, 1}, {0, 2}, {1, 0}};
  int u = kAxes[k][0], v = kAxes[k][1];
  // A normal pointing the other way along the dropped axis would mirror the projection; swapping u
  // and v keeps the winding the same for both.
  if (!(component(n, k) > 0.0f)) {
    const int swap = u;
    u = v;
    v = swap;
  }
  const ZVector& K = t.vertex[0];
  // Solves P - K = s * e1 + tt * e2 in the two kept axes, with K the first vertex. For e1 = (4,
  // 0), e2 = (0, 4) and P - K = (1, 2), d is 16, tt is 0.5 and s is 0.25; their sum 0.75 is within
  // 1, so the foot is inside.
  const float pu = component(p, u) - component(K, u), pv = component(p, v) - component(K, v);
  const float e1u = component(t.vertex[1], u) - component(K, u), e1v = component(t.vertex[1], v) - component(K, v);
  const float e2u = component(t.vertex[2], u) - component(K, u), e2v = component(t.vertex[2], v) - component(K, v);
  float s, tt;
  // The general branch divides by e1u. When that is nearly 0, the u equation is left with tt
  // alone, and s then follows from the v equation.
  if (-0.0001f < e1u && e1u < 0.0001f) {
    if (e2u == 0.0f) return false;
    tt = pu / e2u;
    if (!(tt >= 0.0f && tt <= 1.0f)) return false;
    if (e1v == 0.0f) return false;
    s = (pv - tt * e2v) / e1v;
  } else {
    const float d = e2v * e1u - e2u * e1v;
    // A projected triangle without area has no solution and holds no point.
    if (d == 0.0f) return false;
    tt = (e1u * pv - e1v * pu) / d;
    if (!(tt >= 0.0f && tt <= 1.0f)) return false;
    s = (pu - tt * e2u) / e1u;
  }
  // Feet exactly on an edge or a corner count as inside.
  return s >= 0.0f && s + tt <= 1.0f;
}

}  // namespace

// Each segment passes three tests per triangle, cheapest first: box overlap, distance from the
// plane, then whether the start's foot lies in the triangle. Hits come out in segment order, at
// most one per segment, and cache order rather than distance decides which triangle that is.
int32_t SweptSegmentList::CollideWithTriangles(const SweptSegmentList* list, const CollisionTriangleCache* cache,
                                               int32_t maxHits, SegmentHit* hits) {
  if (list == nullptr || cache == nullptr || hits == nullptr || maxHits <= 0 || list->segments == nullptr) return 0;
  const float r = list->radius;
  int32_t found = 0;
  for (int32_t i = 0; i < list->count; ++i) {
    const SweptSegment& seg = list->segments[i];
    if (!seg.active) continue;
    const float a[3] = {seg.start.x, seg.start.y, seg.start.z}, b[3] = {seg.end.x, seg.end.y, seg.end.z};
    float lo[3], hi[3];
    for (int k = 0; k < 3; ++k) lo[k] = (a[k] < b[k] ? a[k] : b[k]) - r, hi[k] = (a[k] > b[k] ? a[k] : b[k]) + r;
    for (int32_t j = 0; j < cache->count; ++j) {
      const CachedTriangle& t = cache->triangles[j];
      bool overlap = true;
      for (int k = 0; k < 3 && overlap; ++k) overlap = lo[k] <= t.maximum[k] && hi[k] >= t.minimum[k];
      if (!overlap) continue;
      const ZVector& n = t.normal;
      const float nk = n.x * t.vertex[0].x + n.y * t.vertex[0].y + n.z * t.vertex[0].z;
      // With a unit normal, ds and de are the signed distances of the two ends from the triangle's
      // plane.
      const float ds = n.x * seg.start.x + n.y * seg.start.y + n.z * seg.start.z - nk;
      const float de = n.x * seg.end.x + n.y * seg.end.y + n.z * seg.end.z - nk;
      // Skips the triangle only if both ends are farther than the radius on the same side. With r
      // = 2, distances 5 and 3 are skipped, while 5 and 1, or 5 and -5, go on.
      if ((ds > r && de > r) || (ds < -r && de < -r)) continue;
      const ZVector foot{seg.start.x - ds * n.x, seg.start.y - ds * n.y, seg.start.z - ds * n.z, 1.0f};
      if (!footInsideTriangle(t, foot)) continue;
      hits[found].segment = i;
      hits[found].point = foot;
      hits[found].normal = n;
      // Leaves as soon as the caller's array is full, before another entry could be written past
      // its end.
      if (++found >= maxHits) return found;
      break;
    }
  }
  return found;
}

// ---------------------------------------------------------------------------
// PickupEntityList
// ---------------------------------------------------------------------------

void PickupEntityList::Clear() {
  // Storage a previous world left behind is released rather than lost.
  Free();
  entities.growth = 1;
}

void PickupEntityList::Free() {
  // The inline slot is part of the array object and must not go to the heap. Nulling the fields
  // afterwards makes a repeated Free harmless, as when the destructor follows an earlier call.
  if (entities.items != nullptr && !entities.UsesInlineSlot()) zkHeapFree(entities.items);
  entities.items = nullptr;
  entities.count = 0;
  entities.capacity = 0;
}

void PickupEntityList::Add(GameEntity* entity) {
  if (entity != nullptr) entities.Add(entity);
}

namespace {
float radiusOf(GameEntity* e) {
  // Entities without this flag, or without a collidable, count as points with no radius of their
  // own.
  if (!(e->kindFlags & EKF_DESTRUCTABLE)) return 0.0f;
  const WorldCollidable* c = CollidableOf(e);
  return c != nullptr ? c->ReachRadius() : 0.0f;
}
}  // namespace

// Distance is measured on the ground (x and z) and kept squared; height only admits or rejects.
// With radii 30 and 0 the reach is 50, so a pickup 40 away passes as 1600 against 2500. Of two
// equally near pickups the one listed first is kept.
GameEntity* PickupEntityList::FindNearest(GameEntity* hero) {
  if (hero == nullptr) return nullptr;
  const ZVector& h = hero->transform.position;
  float best = 3.4028235e38f;
  GameEntity* taken = nullptr;
  for (int32_t i = 0; i < entities.Count(); ++i) {
    GameEntity* e = entities[i];
    if (e == nullptr || !e->IsNodeEnabled()) continue;
    const ZVector& p = e->transform.position;
    const float dx = p.x - h.x, dz = p.z - h.z;
    const float d = dx * dx + dz * dz;
    const float reach = radiusOf(hero) + radiusOf(e) + 20.0f;
    if (d > reach * reach) continue;
    if (p.y < h.y - 20.0f || p.y > h.y + 160.0f) continue;
    if (d < best) {
      best = d;
      taken = e;
    }
  }
  return taken;
}

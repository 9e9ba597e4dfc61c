/*
 * Moves a collision entity through the world, keeps it out of other entities and holds it to the
 * floor. UpdateCollision drives one update: an optional snap to the floor, then Move with the
 * velocity, then FollowGround, which may call Move again to change the height. For swept entities
 * Move repeats passes in which GatherCollisionContacts lists contacts and ResolveCollisionContacts
 * corrects the position. The passes share the entity's CollisionMotion, which also carries pushes
 * received from other entities into its next move. Gathering relies on the swept boxes that Move
 * fills just before it.
 */
#include "game/entities/collisionmotion.h"

#include <algorithm>
#include <cmath>

#include "game/entities/props.h"
#include "game/shell/gamesettings.h"
#include "game/tovenar/texp_classes.h"
#include "game/world/collisionvolume.h"
#include "game/world/worldquery.h"
#include "game/world/worldsector.h"

namespace {

// A displacement counts as nothing left to do when its three components are all smaller than this.
constexpr float kTiny = 0.0002f;
// The gap left in front of a surface, so that the next pass does not begin in contact with it.
constexpr float kSkin = 0.05f;
// Time, point, normal, depth and surface of each contact.
constexpr uint32_t kContactFlags = 0x57;
constexpr int32_t kMaxSectors = 512;

float dot(const ZVector& a, const ZVector& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
// The result is a point with w set to 1, so a caller that needs a direction has to clear w itself,
// as Move does.
ZVector add(const ZVector& a, const ZVector& b, float s = 1.0f) {
  return ZVector{a.x + b.x * s, a.y + b.y * s, a.z + b.z * s, 1.0f};
}
ZVector scaled(const ZVector& a, float s) { return ZVector{a.x * s, a.y * s, a.z * s, 0.0f}; }
// A zero vector comes back unchanged, which avoids a division by zero.
ZVector normalised(const ZVector& a) {
  const float l = std::sqrt(dot(a, a));
  return l > 0.0f ? scaled(a, 1.0f / l) : a;
}
bool tiny(const ZVector& d) { return std::fabs(d.x) < kTiny && std::fabs(d.y) < kTiny && std::fabs(d.z) < kTiny; }
// Boxes that merely touch count as overlapping, since both comparisons are strict.
bool overlap(const float aMin[3], const float aMax[3], const float bMin[3], const float bMax[3]) {
  for (int a = 0; a < 3; ++a)
    if (aMin[a] > bMax[a] || aMax[a] < bMin[a]) return false;
  return true;
}
bool isMesh(const CollisionVolume* v) { return v->shapeKind == CVS_MESH || v->shapeKind == CVS_MESH_INSTANCE; }
bool validShape(const CollisionVolume* v) { return v->shapeKind >= CVS_SPHERE && v->shapeKind <= CVS_MESH_INSTANCE; }

const void* engineShape(const CollisionVolume* v) {
  if (isMesh(v)) return v->meshes[0];
  return v->shape.words;
}

// The contacts of one own volume placed at `at` (moving by `motion`, or not)
// against one volume of another entity, in world space.
int32_t collideVolumes(CollisionVolume* own, const ZVector& at, const ZVector* motion, CollisionVolume* theirs,
                       ZContact* out, int32_t capacity) {
  const int32_t ownKind = own->EngineKind(), kind = theirs->EngineKind();
  const void* shape = engineShape(theirs);
  // Only the round shapes move; they carry their centre in their first vector.
  if (ownKind < 0 || kind < 0 || shape == nullptr || isMesh(own) || own->shapeKind == CVS_AABOX) return 0;
  if (!own->Placed() || !theirs->Placed()) return 0;
  CollisionVolume::Shape moving = own->shape;
  // The centre comes from `at` and not from the volume's current place, because the test may be
  // for the end of a move that has not been made yet.
  ZVector centre{at.x + own->offset.x, at.y + own->offset.y, at.z + own->offset.z, 1.0f};
  ZVector m = motion != nullptr ? *motion : ZVector{0, 0, 0, 0};
  m.w = 0.0f;
  // Instead of transforming the other shape, the moving centre and the motion are brought into its
  // space. The motion is only rotated, as a translation would corrupt a direction.
  if (theirs->TestedInOwnSpace()) {
    ZVector t;
    zMatrixTransformVector4(&t, &theirs->inverse, &centre);
    centre = t;
    zMatrixRotateVector(&t, &theirs->inverse, &m);
    m = t;
  }
  *reinterpret_cast<ZVector*>(moving.words) = centre;
  const int32_t n = zcCollide(ownKind, moving.words, kind, shape, motion != nullptr ? &m : nullptr, nullptr, nullptr,
                              kContactFlags, out, capacity);
  if (!theirs->TestedInOwnSpace()) return n;
  const ZMatrix& x = theirs->matrix;
  // With ones on the diagonal the rotated normal is used as it is. Otherwise the matrix may scale,
  // and the normal is brought back to unit length, which the dot products in
  // ResolveCollisionContacts rely on.
  const bool unitDiagonal = x.m[0][0] == 1.0f && x.m[1][1] == 1.0f && x.m[2][2] == 1.0f;
  for (int32_t i = 0; i < n; ++i) {
    ZVector p = out[i].point, q;
    p.w = 1.0f;
    zMatrixTransformVector4(&q, &x, &p);
    out[i].point = q;
    zMatrixRotateVector(&q, &x, &out[i].normal);
    out[i].normal = unitDiagonal ? q : normalised(q);
  }
  return n;
}

bool sectorNear(WorldSectorBaseBase* s, const float mn[3], const float mx[3]) {
  if (!s->active) return false;
  if (s->NeedsNoBoxTest()) return true;
  return overlap(mn, mx, s->overlapMin, s->overlapMax);
}

}  // namespace

// Narrows down from sectors to entities to pairs of volumes, using boxes before the exact test.
// The sector array is static and is refilled by each call.
int32_t GatherCollisionContacts(CollisionEntity* e, CollisionMotion* m) {
  m->contacts.clear();
  static WorldSectorBaseBase* sectors[kMaxSectors];
  const int32_t sectorCount = GetQuerySectors(sectors, kMaxSectors);
  ZContact found[CollisionMotion::kContactsPerPair];
  const ZVector& d = m->displacement;
  const float length = std::sqrt(dot(d, d));
  for (int32_t si = 0; si < sectorCount; ++si) {
    WorldSectorBaseBase* sector = sectors[si];
    // A sector is kept if it meets either the entity's present bounds or the box swept by this
    // pass.
    if (!sectorNear(sector, e->boundsMin, e->boundsMax) && !sectorNear(sector, m->sweepMin, m->sweepMax)) continue;
    UtilArray<WorldCollidable*>& list = sector->collision.collidable;
    for (int32_t i = 0; i < list.Count(); ++i) {
      // Every collidable a level holds is a collision entity.
      auto* other = static_cast<CollisionEntity*>(list[i]);
      if (other == nullptr || other == e || !other->IsEnabled() || !(other->collisionFlags & CF_COLLIDABLE)) continue;
      // The test goes one way: the other entity's category must be in this entity's collideMask,
      // and the other's own mask is not asked.
      if (!(other->categoryMask & e->collideMask)) continue;
      if (!overlap(m->sweepMin, m->sweepMax, other->boundsMin, other->boundsMax)) continue;
      // Per other entity: the deepest penetration and the earliest swept hit so far.
      float deepest = -3.4028235e38f, earliest = 1.0f;
      for (CollisionVolume* own : e->collisionVolumes) {
        for (CollisionVolume* theirs : other->collisionVolumes) {
          if (!validShape(theirs) || !overlap(own->sweptMin, own->sweptMax, theirs->worldMin, theirs->worldMax)) continue;
          // Against solids, and for short moves, the volume is tested where the move
          // ends; a long move against a mesh is swept so that it cannot pass through.
          const bool sweep = isMesh(theirs) && length >= 1.95f * own->ShapeRadius();
          // With a ShapeRadius of 10 the limit is 19.5: a move of 15 against a mesh is tested at
          // its end, while one of 30 is swept from its start along the whole displacement.
          const int32_t n = collideVolumes(own, sweep ? m->start : m->end, sweep ? &d : nullptr, theirs, found,
                                           CollisionMotion::kContactsPerPair);
          for (int32_t c = 0; c < n; ++c) {
            ZContact k = found[c];
            if (isMesh(theirs)) {
              if (k.materialB == 19) continue;
              if (k.materialB == 28) continue;  // blocks only the controlled hero (none here)
            }
            k.time = std::clamp(k.time, 0.0f, 1.0f);
            CollisionContact cc;
            cc.other = other, cc.ownVolume = own, cc.otherVolume = theirs;
            // Touching at time 0 or overlapping in depth is a penetration; anything else was met
            // on the way.
            if (k.time == 0.0f || k.depth > 0.0f) {
              // Contacts shallower than the deepest so far are dropped, but those stored earlier
              // stay. Depths 2, 1 and 5 leave 2 and 5 in the list, and the resolver makes the
              // final choice.
              if (k.depth < deepest) continue;
              deepest = k.depth;
              cc.kind = CollisionContact::PENETRATION;
            } else {
              if (k.time > earliest) continue;
              earliest = k.time;
              cc.kind = CollisionContact::SWEPT;
            }
            // The entity's own filter is consulted just for categories in filterMask, and a
            // refusal keeps the contact out of the list.
            if ((e->filterMask & other->categoryMask) && !e->CollisionFilter(other, k, own, theirs)) continue;
            cc.contact = k;
            m->contacts.push_back(cc);
          }
        }
      }
    }
  }
  return int32_t(m->contacts.size());
}

// Picks the best contact of four groups, swept or penetrating against static or moving entities,
// and answers at most one of each kind. The chosen pointers refer into m->contacts, so that list
// must not change during the call.
void ResolveCollisionContacts(CollisionEntity* e, CollisionMotion* m) {
  // Ties go to the later contact.
  const CollisionContact *sweptStatic = nullptr, *sweptMoving = nullptr;
  const CollisionContact *deepStatic = nullptr, *deepMoving = nullptr;
  for (const CollisionContact& c : m->contacts) {
    const bool moving = (c.other->collisionFlags & CF_MOVING) != 0;
    if (c.kind == CollisionContact::SWEPT) {
      const CollisionContact*& best = moving ? sweptMoving : sweptStatic;
      if (best == nullptr || c.contact.time <= best->contact.time) best = &c;
    } else {
      const CollisionContact*& best = moving ? deepMoving : deepStatic;
      if (best == nullptr || c.contact.depth >= best->contact.depth) best = &c;
    }
  }
  ZVector& d = m->displacement;
  int32_t lastAnswer = 0;
  // A static hit is preferred even when a moving entity would be met earlier.
  if (const CollisionContact* c = sweptStatic != nullptr ? sweptStatic : sweptMoving) {
    const ZVector n = c->contact.normal;
    const float t = c->contact.time;
    // The distance the move covers against the normal; it is positive when the entity approaches
    // the surface.
    const float k = -dot(d, n);
    if (c == sweptStatic) {
      // The approach along n stops short of the surface; what is left slides
      // in the plane that faces the volume's centre.
      const float s = k * (1.0f - t) + kSkin;
      // With k = 10 and t = 0.4, s is 6.05. The full move goes 10 deep and is pushed back by 6.05,
      // so 3.95 remains: the 4 units to the surface less the skin.
      m->start = add(add(m->start, d), n, s);
      const ZVector q = c->ownVolume->centre;
      const ZVector v = normalised(ZVector{q.x - c->contact.point.x, q.y - c->contact.point.y,
                                           q.z - c->contact.point.z, 0.0f});
      const ZVector target = add(q, d);
      const ZVector rel{target.x - c->contact.point.x, target.y - c->contact.point.y, target.z - c->contact.point.z,
                        0.0f};
      const float along = dot(rel, v);
      d = ZVector{rel.x - v.x * along, rel.y - v.y * along, rel.z - v.z * along, 0.0f};
    } else {
      // Here s is the fraction of the move that can be made. With k = 10 and t = 0.4 it is (4 -
      // 0.05) / 10 = 0.395, leaving 0.605 of the displacement. A k of 0 would divide by zero and
      // gives no advance.
      const float s = k != 0.0f ? std::clamp((k * t - kSkin) / k, 0.0f, 1.0f) : 0.0f;
      m->start = add(m->start, d, s);
      d = scaled(d, 1.0f - s);
      const float mn = dot(n, d);
      // Removing 1.1 times the normal part turns the rest slightly away from the obstacle: a
      // remaining -6.05 along n becomes +0.605.
      d = ZVector{d.x - n.x * mn * 1.1f, d.y - n.y * mn * 1.1f, d.z - n.z * mn * 1.1f, 0.0f};
      if (c->other->collisionFlags & CF_PUSHABLE) {
        CollisionMotion* pushed = c->other->Motion();
        // The normal part mn is negative on approach, so the push points away from the mover. The
        // other entity adds it to its displacement in its next Move.
        pushed->pushAccum = add(pushed->pushAccum, n, 0.9f * mn);
      }
    }
    m->lastNormal = n;
    m->lastResponse = CollisionContact::SWEPT;
    lastAnswer = CollisionContact::SWEPT;
  }
  // On equal depth the static contact wins. The result is null when there is no penetration at
  // all.
  const CollisionContact* pen =
      deepMoving == nullptr || (deepStatic != nullptr && deepMoving->contact.depth <= deepStatic->contact.depth)
          ? deepStatic
          : deepMoving;
  if (pen != nullptr) {
    const ZVector n = pen->contact.normal;
    const float p = pen->contact.depth;
    if (pen == deepStatic) {
      // The first push, or one that follows a swept answer, goes straight out along the normal.
      // Repeated penetrations must respect the previous normal, or two surfaces could push the
      // entity back and forth.
      if (m->iteration == 0 || m->lastResponse != CollisionContact::PENETRATION) {
        m->end = add(m->end, n, p + kSkin);
      } else {
        const float c = dot(m->lastNormal, n);
        // A cosine below 0.5 means the normals are more than 60 degrees apart, and the limits on y
        // restrict this to steep walls. Two walls at a right angle give 0 and block the move.
        if (c < 0.5f && std::fabs(n.y) < 0.25f && std::fabs(m->lastNormal.y) < 0.25f) {
          // Pressed into an inner corner of two walls: wedged.
          m->blocked = 1;
          return;
        }
        bool done = false;
        if (c <= 0.99f) {
          // Out of the second surface within the plane of the first.
          const ZVector& l = m->lastNormal;
          const float ln = dot(n, l);
          const ZVector np = normalised(ZVector{n.x - l.x * ln, n.y - l.y * ln, n.z - l.z * ln, 0.0f});
          // A step along np gains just q of its length along n, so depth p needs p / q. At 45
          // degrees between the normals q is about 0.707, and a depth of 2 takes a step of about
          // 2.83.
          const float q = dot(np, n);
          // A q near 0 would ask for a huge step, and near 1 the plain push below does as well.
          if (q >= 0.01f && q <= 0.99f) {
            m->end = add(m->end, np, std::min(p / q, 20.0f));
            done = true;
          }
        }
        if (!done) m->end = add(m->end, n, p + kSkin);
      }
    } else {
      m->end = add(m->end, n, p);
      if (pen->other->collisionFlags & CF_PUSHABLE) {
        ZVector& wanted = pen->other->transform.velocity;
        // Half the depth goes into the other entity's velocity, directed against n, so it gives
        // way when it next moves by that velocity.
        wanted = ZVector{wanted.x - n.x * 0.5f * p, wanted.y - n.y * 0.5f * p, wanted.z - n.z * 0.5f * p, wanted.w};
      }
    }
    // Nothing of the move is left after a penetration; the next pass tests the corrected position
    // in place.
    d = ZVector{0, 0, 0, 0};
    m->lastNormal = n;
    m->lastResponse = CollisionContact::PENETRATION;
    lastAnswer = CollisionContact::PENETRATION;
  }
  // A penetration overrules a swept answer of the same pass, because it is handled last and its
  // position is built from m->end.
  if (lastAnswer == CollisionContact::SWEPT) e->transform.position = m->start;
  else if (lastAnswer == CollisionContact::PENETRATION) e->transform.position = m->end;
  e->transform.position.w = 1.0f;
}

// Created on first use, either by the entity's own Move or by another entity that pushes it, so
// callers get a non-null pointer.
CollisionMotion* CollisionEntity::Motion() {
  if (motion == nullptr) motion = new CollisionMotion;
  return motion;
}

void CollisionEntity::PlaceVolumes() {
  if (allVolumes.empty()) return;
  UpdateBounds();
}

void CollisionEntity::Move(const ZVector& wanted) {
  CollisionMotion* m = Motion();
  m->displacement = add(m->pushAccum, wanted);
  m->displacement.w = 0.0f;
  m->pushAccum = ZVector{0, 0, 0, 1};
  // A negligible move ends here with position and bounds untouched, unless CF_FORCEMOVE asks for
  // the contacts to be tested anyway.
  if (!(collisionFlags & CF_FORCEMOVE) && tiny(m->displacement)) return;
  const ZVector from = transform.position;
  m->start = from;
  m->end = add(from, m->displacement);
  m->blocked = 0;
  if (!(collisionFlags & CF_SWEPT)) {
    transform.position = add(transform.position, wanted);
  } else {
    bool anyContacts = false;
    for (m->iteration = 0; m->iteration < CollisionMotion::kMaxIterations; ++m->iteration) {
      // Only a swept answer can end the passes this way. After a penetration the displacement is
      // zero too, but the new place still has to be tested.
      const bool finished = !(collisionFlags & CF_FORCEMOVE) && m->lastResponse == CollisionContact::SWEPT &&
                            tiny(m->displacement);
      if (!finished) {
        m->start = transform.position;
        m->end = add(transform.position, m->displacement);
        // The box starts inside out, so the first volume's limits replace these values.
        for (int a = 0; a < 3; ++a) m->sweepMin[a] = 3.4028235e38f, m->sweepMax[a] = -3.4028235e38f;
        for (CollisionVolume* v : collisionVolumes) {
          // The previous pass may have changed the position, so the volumes are placed again
          // before their boxes are read.
          v->Update(transform.position);
          for (int a = 0; a < 3; ++a) v->sweptMin[a] = v->worldMin[a], v->sweptMax[a] = v->worldMax[a];
          const float d[3] = {m->displacement.x, m->displacement.y, m->displacement.z};
          for (int a = 0; a < 3; ++a) {
            // The swept box joins the boxes at both ends of the move: an x range of 0 to 2 with a
            // displacement of 5 becomes 0 to 7, and with -5 it becomes -5 to 2.
            v->sweptMin[a] = std::min(v->sweptMin[a], v->worldMin[a] + d[a]);
            v->sweptMax[a] = std::max(v->sweptMax[a], v->worldMax[a] + d[a]);
            m->sweepMin[a] = std::min(m->sweepMin[a], v->sweptMin[a]);
            m->sweepMax[a] = std::max(m->sweepMax[a], v->sweptMax[a]);
          }
        }
      }
      if (finished || GatherCollisionContacts(this, m) == 0) {
        // Once a pass had contacts, the resolver has already set the position, and adding the
        // wanted move would undo its correction.
        if (!anyContacts) transform.position = add(transform.position, wanted);
        break;
      }
      anyContacts = true;
      ResolveCollisionContacts(this, m);
      // A wedged entity gives up the whole move, including what earlier passes achieved, and loses
      // its velocity.
      if (m->blocked) {
        transform.velocity = ZVector{0, 0, 0, 1};
        transform.position = from;
        break;
      }
    }
  }
  transform.position.w = 1.0f;
  // The passes leave the volumes where they were last tested, so the bounds are refreshed for the
  // final position.
  PlaceVolumes();
  collisionFlags &= ~uint32_t(CF_FORCEMOVE);
}

namespace {

// Probes the world below from `top` down `depth` units: the first floor (slope
// above 0.5) and the highest floor within 20 units of it. False without one.
bool probeFloor(CollisionEntity* e, const ZVector& top, float depth, float* floor, float* step, ZVector* normal) {
  constexpr int32_t kHits = 10;
  WorldHit hits[kHits];
  WorldRay ray{top, {0.0f, -depth, 0.0f, 0.0f}};
  const int32_t n = RayCastWorld(&ray, 0xFFFFFFFF & ~uint32_t(COLLIDE_CHARACTERS), WQ_KEEPALL | WQ_COLLIDABLE, kHits,
                                 hits, e);
  bool found = false;
  for (int32_t i = 0; i < n; ++i) {
    const ZContact& c = hits[i].contact;
    // For a unit normal 0.5 means a slope of 60 degrees: a 45 degree ramp has about 0.71 and
    // counts, a wall has 0 and does not.
    if (c.normal.y <= 0.5f) continue;
    if (!found) {
      *floor = *step = c.point.y;
      *normal = c.normal;
      found = true;
    } else if (std::fabs(c.point.y - *floor) <= 20.0f) {
      *step = std::max(*step, c.point.y);
    }
  }
  // Without a floor the outputs stay untouched, so a caller that reads them regardless must fill
  // them first.
  return found;
}

}  // namespace

void CollisionEntity::SnapToGround() {
  const ZVector p = transform.position;
  // The probe reaches from 150 above the entity to 50 below it; with no floor in that range the
  // entity stays where it is.
  if (probeFloor(this, ZVector{p.x, p.y + 150.0f, p.z, 1.0f}, 200.0f, &floorHeight, &stepFloorHeight, &groundNormal))
    SetPosition(ZVector{p.x, floorHeight, p.z, 1.0f});
}

namespace {
CollisionSurroundings* gCollisionSurroundings = nullptr;
}  // namespace

// The pointer is kept without taking ownership, so the object must stay alive while it is set.
// Null is allowed and is checked before use.
void SetCollisionSurroundings(CollisionSurroundings* surroundings) { gCollisionSurroundings = surroundings; }

void CollisionEntity::FollowGround() {
  const ZVector p = transform.position, was = transform.previousPosition;
  const bool moved = std::fabs(p.x - was.x) > 0.05f || std::fabs(p.y - was.y) > 0.05f || std::fabs(p.z - was.z) > 0.05f;
  const bool heroTick = gCollisionSurroundings != nullptr && TheFrameTimer != nullptr &&
                        TheFrameTimer->frameCounter % 8 == 1 && gCollisionSurroundings->FollowsGroundWhileStill(this);
  // Off the ground the probe runs every frame: the fall itself is not a move
  // (the previous position is taken after it), and a faller that had
  // stopped moving along hung in the air.
  const bool airborne = (groundFlags & GF_ONGROUND) == 0;
  if (!moved && !heroTick && !airborne) return;
  if (kindFlags & EKF_DESTRUCTABLE) {
    auto* c = m_class;
    if (ClassIs(c, texp_DestructableEntity::kInfo.typeId) && static_cast<texp_DestructableEntity*>(c)->m_health <= 0)
      return;
  }
  // These defaults make a probe without a floor yield a gap of 0, which leaves the height as it
  // is.
  floorHeight = stepFloorHeight = p.y;
  probeFloor(this, ZVector{p.x, p.y + 40.0f, p.z, 1.0f}, 800.0f, &floorHeight, &stepFloorHeight, &groundNormal);
  float height = p.y;
  const float gap = p.y - floorHeight;
  if (!(groundFlags & GF_FALLING)) {
    fallVelocity = 0.0f;
    if (gap <= 150.0f) {
      groundFlags |= GF_ONGROUND;
      // A third of the gap is closed per call, so the entity eases down: a gap of 30 shrinks to
      // 20, then to about 13.3.
      height -= gap / 3.0f;
    } else if (!(groundFlags & GF_ONGROUND)) {
      groundFlags = uint8_t((groundFlags | GF_FALLING) & ~GF_ONGROUND);
    } else {
      // A gap above 150 first just clears the ground flag. If it is still that large on the next
      // call, the fall begins, with a velocity of 0.
      height -= gap / 3.0f;
      groundFlags &= uint8_t(~GF_ONGROUND);
    }
  } else {
    groundFlags &= uint8_t(~GF_ONGROUND);
    // The speed builds up call by call: with a FrameFactor of 1 the entity drops 0.5, then 1, then
    // 1.5.
    fallVelocity -= 0.5f * FrameFactor;
    if (height + fallVelocity > floorHeight) {
      height += fallVelocity;
    } else {
      height = floorHeight;
      groundFlags = uint8_t((groundFlags | GF_ONGROUND) & ~GF_FALLING);
      fallVelocity = 0.0f;
    }
  }
  // Easing applies to descents alone. For a floor 9 above, the third gives 3, but this lifts the
  // entity the full 9 at once.
  height = std::max(height, stepFloorHeight);
  if (std::fabs(height - p.y) > 0.05f) {
    Move(ZVector{0.0f, height - p.y, 0.0f, 0.0f});
    // Contacts met by the vertical Move may shift the entity sideways, so x and z are put back.
    transform.position.x = p.x, transform.position.z = p.z;
  }
}

void CollisionEntity::UpdateCollision() {
  const bool walker = (groundFlags & GF_FOLLOW) && (collisionFlags & CF_SWEPT);
  // The snap request is used up once, and stays set while the entity is not a walker.
  if ((collisionFlags & CF_SNAPGROUND) && walker) {
    SnapToGround();
    collisionFlags &= ~uint32_t(CF_SNAPGROUND);
  }
  // Taken after the snap and before the move, so that FollowGround compares positions across this
  // Move alone.
  transform.previousPosition = transform.position;
  Move(transform.velocity);
  if (walker) FollowGround();
}

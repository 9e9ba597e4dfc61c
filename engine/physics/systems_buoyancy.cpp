// Buoyancy and force-field systems: a volume body whose collision callback
// pushes every body that overlaps it (by the fluid it displaces, or by the
// caller's field function).
#include <cstring>

#include "engine/physics/physics_internal.h"
#include "engine/physics/systems_internal.h"

using namespace zphys;

namespace {

// The delete-geometry flag hands the collision geometry over to the body, so once zcBodyCreate
// succeeds nothing here may free that geometry separately.
constexpr std::uint32_t kVolumeFlags = ZBODYFLAG_NOSIMULATIONCOLLISIONRESPONSE | ZBODYFLAG_DELETECOLLISIONGEOMWITHBODY |
                                       ZBODYFLAG_DELETERENDERGEOMWITHBODY | ZBODYFLAG_HIDDEN;
constexpr std::int32_t kVolumeMaterial = 5;

// The bytes of a volume's shape record: a plane or any solid the collision
// module measures (sphere, boxes, cylinders, capsules, cones); 0 for the rest.
std::size_t VolumeShapeSize(std::int32_t kind) {
  // Zero doubles as the "not supported" answer that VolumeKindSupported tests, so a new kind
  // becomes usable simply by getting a size here.
  switch (kind) {
    case ZBODYTYPE_PLANE: return sizeof(ZShapePlane);
    case ZBODYTYPE_SPHERE: return sizeof(ZShapeSphere);
    case ZBODYTYPE_BOX: return sizeof(ZShapeBox);
    case ZBODYTYPE_AABOX: return sizeof(ZShapeAABox);
    case ZBODYTYPE_CYLINDER: case ZBODYTYPE_CAPSULE: case ZBODYTYPE_CONE: return sizeof(ZShapeCylinder);
    case ZBODYTYPE_AACYLINDER: case ZBODYTYPE_AACAPSULE: case ZBODYTYPE_AACONE: return sizeof(ZShapeAACylinder);
    default: return 0;
  }
}

// VolumeBody copies VolumeShapeSize(kind) bytes into a buffer of this size without a further
// check, so any kind added to that switch must fit as well.
constexpr std::size_t kShapeBytes = 64;
static_assert(sizeof(ZShapeBox) <= kShapeBytes && sizeof(ZShapeCylinder) <= kShapeBytes &&
              sizeof(ZShapeAACylinder) <= kShapeBytes && sizeof(ZShapeAABox) <= kShapeBytes);

// Builds the geometry and the root body, ties the body to the system and puts it in slot 0. The
// kind must already have passed VolumeKindSupported, because an unsupported one would copy nothing
// and leave an all-zero shape. On null, the caller still has to delete the system.
ZBody* VolumeBody(ZSimulationSystem* s, std::int32_t kind, const void* shapeData, void* user,
                  ZBodyCollisionCallback callback) {
  alignas(16) std::uint8_t shape[kShapeBytes] = {};
  // Reads only as many bytes as the kind needs, so the caller's record may be smaller than the
  // buffer.
  std::memcpy(shape, shapeData, VolumeShapeSize(kind));
  ZCollisionGeometry* g = zcCollisionGeometryCreate(nullptr, kind, shape, 0.0f, kVolumeMaterial, 7);
  if (!g) return nullptr;
  const ZVector origin = Vec(0.0f, 0.0f, 0.0f);
  ZBody* b = zcBodyCreate(nullptr, g, nullptr, &origin, nullptr, kVolumeFlags | ZBODYFLAG_SYSTEMROOT, kVolumeMaterial, user);
  if (!b) {
    // No body took ownership of the geometry, so it has to be released by hand.
    zcCollisionGeometryDelete(g);
    return nullptr;
  }
  zcBodySetSystem(b, s);
  zcBodySetCollisionCallback(b, callback);
  s->bodies[0] = b;
  return b;
}

bool VolumeKindSupported(std::int32_t kind) { return VolumeShapeSize(kind) != 0; }

// Turns the y axis by the system's orientation; this is the surface normal and the direction of
// lift.
ZVector Up(const ZSimulationSystem* s) {
  ZMatrix m;
  zMatrixFromQuaternion(&m, &s->orientation);
  return Rotate(m, Vec(0.0f, 1.0f, 0.0f));
}

// Derives the surface plane from the system's position, orientation and level. Whatever changes
// one of these must call this afterwards, or the callback keeps testing against the old surface.
// Without a plane body it does nothing.
void RebuildPlane(ZBuoyancySystem* w) {
  ZBody* plane = w->planeBody;
  if (!plane) return;
  const ZVector n = Up(&w->system);
  auto* shape = static_cast<ZShapePlane*>(zcGeometryData(Geometry(plane)));
  shape->normal[0] = n.x;
  shape->normal[1] = n.y;
  shape->normal[2] = n.z;
  // Points with Dot(n, p) <= distance count as submerged. An upright system at height 2 with level
  // 3 gives a distance of 5.
  shape->distance = Dot(n, w->system.position) + w->level;
  // The shape was edited in place, so the body's world geometry has to be refreshed to match.
  zBodyUpdateWorldCollisionGeometry(plane, nullptr, nullptr, 1);
}

std::int32_t BuoyancySetPosition(ZSimulationSystem* s, const ZVector* position, std::int32_t) {
  // Must be stored first, since RebuildPlane reads it back from the system.
  s->position = *position;
  RebuildPlane(reinterpret_cast<ZBuoyancySystem*>(s));
  return 1;
}

std::int32_t BuoyancySetOrientation(ZSimulationSystem* s, const ZQuaternion* q, std::int32_t) {
  auto* w = reinterpret_cast<ZBuoyancySystem*>(s);
  // A quaternion and its negative are the same rotation, hence both signs of w. The test is exact:
  // even a pure turn about y clears the flag, and BuoyancyCallback then measures generic bodies by
  // radius instead of by bounding box.
  const bool upright = q->x == 0.0f && q->y == 0.0f && q->z == 0.0f && (q->w == 1.0f || q->w == -1.0f);
  if (upright) {
    w->buoyancyFlags |= ZBUOYANCY_UPRIGHT;
  } else {
    w->buoyancyFlags &= ~ZBUOYANCY_UPRIGHT;
  }
  s->orientation = *q;
  RebuildPlane(w);
  return 1;
}

void BuoyancyDelete(ZSimulationSystem* s) {
  auto* w = reinterpret_cast<ZBuoyancySystem*>(s);
  // The plane body is not in the system's body list, so it is deleted here.
  if (w->planeBody) zcBodyDelete(w->planeBody);
  w->planeBody = nullptr;
}

void Accumulate(ZBody* b, const ZVector& force, const ZVector* offset) {
  Wake(b);
  zBodyAccumulateForce(b, 1.0f, &force, offset);
}

// Adds resistance against the motion, in a linear part and a part that grows with speed squared
// and fluid density. The body's own drag callback supplies the coefficients cl and ca; without one
// both stay zero and so does the drag. Particles pass torque as false and get only the force.
void Drag(ZBuoyancySystem* w, ZSimulation* sim, ZBody* b, bool torque) {
  if ((w->buoyancyFlags & ZBUOYANCY_NOLINEARDRAG) && (w->buoyancyFlags & ZBUOYANCY_NOQUADRATICDRAG)) return;
  float cl = 0.0f, ca = 0.0f;
  if (auto drag = zcFunction<ZBodyDragCallback>(b->dragCallback))
    drag(sim, b, &b->velocity, &b->angularVelocity, &cl, &ca);
  const ZVector origin = Vec(0.0f, 0.0f, 0.0f);
  if (!(w->buoyancyFlags & ZBUOYANCY_NOLINEARDRAG)) {
    // With velocity 2, linearDrag 0.5 and cl 3 the force is -3.
    const ZVector f = Scale(b->velocity, -(w->linearDrag * cl));
    Accumulate(b, f, nullptr);
    zBodyAddForceVector(b, &origin, &f, 127, 0, 127, 127);
    if (torque) AddTo(&b->torque, Scale(b->angularVelocity, -(ca * w->linearDrag)));
  }
  if (!(w->buoyancyFlags & ZBUOYANCY_NOQUADRATICDRAG)) {
    const float k = w->quadraticDrag * w->density;
    // The velocity vector times its length gives the square law: with speed 2, k 1 and cl 3 the
    // force is -12.
    const ZVector f = Scale(b->velocity, -(Len(b->velocity) * k * cl));
    Accumulate(b, f, nullptr);
    zBodyAddForceVector(b, &origin, &f, 255, 0, 255, 127);
    if (torque) AddTo(&b->torque, Scale(b->angularVelocity, -(ca * Len(b->angularVelocity) * k)));
  }
}

// Runs for a body that meets the volume. Cloth and soft bodies are handled particle by particle;
// other bodies are collided with the surface plane, get lift from their submerged volume, may
// raise the level, and are then dragged.
std::int32_t BuoyancyCallback(ZSimulation* sim, ZBody* volume, ZBody* other, ZSimulationCollision*, std::int32_t) {
  auto* w = zcPtr<ZBuoyancySystem>(volume->system);
  if (!w || !other || other == w->system.followBody || !w->planeBody) return 0;
  const ZVector n = Up(&w->system);
  const ZShapePlane* plane = static_cast<const ZShapePlane*>(zcGeometryData(Geometry(w->planeBody)));
  const float d = plane->distance;
  // Lift per unit of submerged volume: gravity of -9.8 along n and density 2 give 19.6.
  const float g = -Dot(n, sim->gravity) * w->density;
  ZCollisionGeometry* og = Geometry(other);
  if (!og) return 0;
  auto* otherSystem = zcPtr<ZSimulationSystem>(other->system);
  if (otherSystem && (other->systemType == ZSYSTEM_CLOTH || other->systemType == ZSYSTEM_SOFTBODY) &&
      og->kind == ZBODYTYPE_TRILIST) {
    // A sheet's surface body stands for its particles: each floats as a point.
    for (std::int32_t i = 0; i + 1 < otherSystem->bodyCount; ++i) {
      ZBody* p = otherSystem->bodies[i];
      if (!p) continue;
      const float depth = d - Dot(n, p->position);
      if (depth <= 0.0f) continue;
      // Volume and radius are read from the first body and applied to each particle, so the
      // particles are taken to be alike.
      const ZCollisionGeometry* pg = Geometry(otherSystem->bodies[0]);
      float v = pg ? pg->volume : 0.0f;
      // A soft-body particle gains lift gradually: at depth 0.25 with radius 0.5 it gets half its
      // volume. A cloth particle gets the full volume as soon as it is under.
      if (other->systemType == ZSYSTEM_SOFTBODY && pg && depth < pg->radius) v *= depth / pg->radius;
      const ZVector f = Scale(n, v * g);
      Wake(p);
      if (!Disabled(p)) AddTo(&p->force, f);
      const ZVector origin = Vec(0.0f, 0.0f, 0.0f);
      zBodyAddForceVector(p, &origin, &f, 0, 0, 255, 127);
      Drag(w, sim, p, false);
    }
    return 0;
  }
  ZContact contacts[8];
  // Overlapping the volume is not enough: a body without contact with the surface plane gets
  // neither lift nor drag.
  const std::int32_t count = zSimulationCollideBodies(other, w->planeBody, nullptr, nullptr, nullptr, 0x12, contacts, 8);
  if (count <= 0) return 0;
  other->state |= 0x20;
  std::int32_t deepest = 0;
  for (std::int32_t k = 1; k < count; ++k)
    if (contacts[k].depth >= contacts[deepest].depth) deepest = k;
  const float depth = contacts[deepest].depth;
  ZVector point = contacts[deepest].point;
  void* shape = nullptr;
  std::int32_t kind = 0;
  zcBodyGetCollisionGeometry(other, &shape, &kind, 1);
  float volumeBelow;
  // Boxes are sampled and spheres solved by formula, and both replace point with a centre for the
  // submerged part. Other shapes keep the deepest contact as the point where lift acts.
  if (kind == ZBODYTYPE_BOX && shape) {
    volumeBelow = zBoxFractionBelowPlane(static_cast<const ZShapeBox*>(shape), plane, depth, &point) * og->volume;
  } else if (kind == ZBODYTYPE_SPHERE && shape) {
    volumeBelow = zSphereVolumeBelowPlane(static_cast<const ZShapeSphere*>(shape), &n, depth, &point);
  } else {
    const bool boxHeight = (other->flags & ZBODYFLAG_AABOUNDINGBOX) && (w->buoyancyFlags & ZBUOYANCY_UPRIGHT);
    const float h = boxHeight ? other->boxMax.y - other->boxMin.y : 2.0f * og->radius;
    // Takes the submerged share as depth over height: depth 0.5 on height 2 gives a quarter of the
    // volume. The cap stops a deep body from displacing more than itself, and a zero height counts
    // as fully submerged.
    const float f = h > 0.0f ? std::fmin(depth / h, 1.0f) : 1.0f;
    volumeBelow = f * og->volume;
  }
  const ZVector force = Scale(n, volumeBelow * g);
  // Lift acts away from the body's position, which is what lets it turn the body.
  const ZVector offset = Sub(point, other->position);
  Accumulate(other, force, &offset);
  zBodyAddForceVector(other, &offset, &force, 0, 0, 255, 127);
  if (!(w->buoyancyFlags & ZBUOYANCY_FIXEDLEVEL) && w->area > 0.0f) {
    // This sum only grows here, so zBuoyancyResetLevel has to clear it before displacement is
    // counted afresh. With area 10, base level 2 and 5 units displaced the level becomes 2.5, and
    // bodies handled later meet the raised surface.
    w->displaced += volumeBelow;
    w->level = w->displaced / w->area + w->baseLevel;
    RebuildPlane(w);
  }
  Drag(w, sim, other, true);
  return 0;
}

// Asks the field function for a force and an offset, and applies nothing if it returns zero. Both
// start at zero, so the function may leave either one unset.
std::int32_t ForceFieldCallback(ZSimulation*, ZBody* field, ZBody* other, ZSimulationCollision*, std::int32_t) {
  auto* f = zcPtr<ZForceFieldSystem>(field->system);
  if (!f || !other || other == f->system.followBody || !f->fieldFunction) return 0;
  ZVector force = Vec(0.0f, 0.0f, 0.0f), offset = Vec(0.0f, 0.0f, 0.0f);
  if (!f->fieldFunction(&f->system, other, &other->position, &force, &offset)) return 0;
  Wake(other);
  if (!Disabled(other)) {
    AddTo(&other->force, force);
    if (!(other->flags & ZBODYFLAG_NOROTATION)) AddTo(&other->torque, Cross(force, offset));
  }
  zBodyAddForceVector(other, &offset, &force, 255, 255, 255, 127);
  ZBody* followed = f->system.followBody;
  // Unless bit 0x1 is set, the followed body receives the opposite force at the follow offset, so
  // the pair's forces balance.
  if (followed && !(f->fieldFlags & 0x1)) {
    const ZVector at = ToWorld(followed, f->system.followOffset);
    const ZVector back = Neg(force);
    Wake(followed);
    AddTo(&followed->force, back);
    if (!(followed->flags & ZBODYFLAG_NOROTATION)) AddTo(&followed->torque, Cross(back, at));
    zBodyAddForceVector(followed, &at, &back, 255, 255, 255, 127);
  }
  return 0;
}

}  // namespace

// Gives the volume of the sphere's submerged cap, with depth measured from its lowest point along
// the normal. The point returned is the middle of the submerged span, not the exact centroid: for
// radius 1 and depth 1 it lies 0.5 below the centre.
float zSphereVolumeBelowPlane(const ZShapeSphere* sphere, const ZVector* normal, float depth, ZVector* point) {
  const float r = sphere->radius;
  if (depth > 2.0f * r) {
    *point = sphere->centre;
    return 4.1887903f * r * r * r;
  }
  *point = Add(sphere->centre, Scale(*normal, depth / 2.0f - r));
  // Past the halfway mark h is the height of the dry cap, which is subtracted from the whole
  // sphere. For radius 1, depth 1 gives 2.094, half the sphere; depth 1.5 has a dry cap of height
  // 0.5 and gives 3.534.
  const float h = depth <= r ? depth : 2.0f * r - depth;
  const float cap = (3.0f * r - h) * h * h;
  return depth <= r ? cap * 1.0471976f : (4.0f * r * r * r - cap) * 1.0471976f;
}

// Estimates the submerged share by testing a 5 by 5 by 5 grid of points, and returns their mean
// position as the centre of lift. The depth argument is ignored.
float zBoxFractionBelowPlane(const ZShapeBox* box, const ZShapePlane* plane, float, ZVector* point) {
  ZMatrix m;
  zMatrixFromQuaternion(&m, &box->orientation);
  const ZVector n = Vec(plane->normal[0], plane->normal[1], plane->normal[2]);
  std::int32_t count = 0;
  ZVector sum = Vec(0.0f, 0.0f, 0.0f);
  const ZVector& e = box->halfExtents;
  for (int i = 0; i < 5; ++i) {
    for (int j = 0; j < 5; ++j) {
      for (int k = 0; k < 5; ++k) {
        // The factors run -1, -0.5, 0, 0.5, 1, so the outer samples lie on the faces. A level
        // plane just above the bottom face of an upright box catches 25 samples and gives 0.2.
        const ZVector local = Vec(e.x * (0.5f * i - 1.0f), e.y * (0.5f * j - 1.0f), e.z * (0.5f * k - 1.0f));
        const ZVector p = Add(box->centre, Rotate(m, local));
        if (Dot(n, p) <= plane->distance) {
          ++count;
          AddTo(&sum, p);
        }
      }
    }
  }
  // Also keeps the mean below from dividing by zero.
  if (count == 0) {
    *point = box->centre;
    return 0.0f;
  }
  *point = Scale(sum, 1.0f / static_cast<float>(count));
  return static_cast<float>(count) / 125.0f;
}

ZSimulationSystem* zcBuoyancyCreate(ZBuoyancySystem* record, std::int32_t kind, const void* shapeData, float baseLevel,
                                    float area, float density, float linearDrag, float quadraticDrag,
                                    std::uint32_t buoyancyFlags, void* user) {
  // Checked before anything is created, so this exit has nothing to release.
  if (!VolumeKindSupported(kind) || !shapeData) {
    zkPrintError("zcBuoyancyCreate: Unsupported volume type: %d\n", kind);
    return nullptr;
  }
  ZSimulationSystem* s = zSimulationSystemCreate(record ? &record->system : nullptr, ZSYSTEM_BUOYANCY,
                                                 sizeof(ZBuoyancySystem), 0, 1, 0, 0);
  if (!s) return nullptr;
  // The cast relies on the system being the first member of the record.
  auto* w = reinterpret_cast<ZBuoyancySystem*>(s);
  s->user = user;
  w->baseLevel = baseLevel;
  w->area = area;
  w->density = density;
  w->linearDrag = linearDrag;
  w->quadraticDrag = quadraticDrag;
  // Upright is set whatever the caller passes; BuoyancySetOrientation updates it later.
  w->buoyancyFlags = buoyancyFlags | ZBUOYANCY_UPRIGHT;
  w->volume = baseLevel * area;
  w->level = baseLevel;
  if (!VolumeBody(s, kind, shapeData, user, BuoyancyCallback)) {
    zcSystemDelete(s);
    return nullptr;
  }
  // Placeholder values: RebuildPlane overwrites them as soon as the body exists.
  ZShapePlane surface = {{0.0f, 1.0f, 0.0f}, 1.0f};
  ZCollisionGeometry* g = zcCollisionGeometryCreate(nullptr, ZBODYTYPE_PLANE, &surface, 0.0f, kVolumeMaterial, 7);
  const ZVector origin = Vec(0.0f, 0.0f, 0.0f);
  w->planeBody = g ? zcBodyCreate(nullptr, g, nullptr, &origin, nullptr, kVolumeFlags, kVolumeMaterial, user) : nullptr;
  RebuildPlane(w);
  s->setPositionCallback = BuoyancySetPosition;
  s->setOrientationCallback = BuoyancySetOrientation;
  s->deleteCallback = BuoyancyDelete;
  zSystemUpdateBounds(s);
  return s;
}

// Moves the base level but keeps the displacement counted so far: area 10, 5 units displaced and a
// new base of 3 give level 3.5. A fixed level takes the base as it is.
void zcBuoyancySetLevel(ZSimulationSystem* s, float baseLevel) {
  auto* w = reinterpret_cast<ZBuoyancySystem*>(s);
  w->baseLevel = baseLevel;
  w->volume = baseLevel * w->area;
  if (!(w->buoyancyFlags & ZBUOYANCY_FIXEDLEVEL) && w->area > 0.0f) {
    w->level = w->displaced / w->area + baseLevel;
  } else if (w->buoyancyFlags & ZBUOYANCY_FIXEDLEVEL) {
    w->level = baseLevel;
  }
  RebuildPlane(w);
}

// Forgets the displaced volume, so the surface drops back to the base level until callbacks add to
// it again.
void zBuoyancyResetLevel(ZSimulationSystem* s) {
  auto* w = reinterpret_cast<ZBuoyancySystem*>(s);
  w->displaced = 0.0f;
  w->level = w->baseLevel;
  RebuildPlane(w);
}

// Follows the same steps as zcBuoyancyCreate but needs no surface plane. A null field function is
// accepted; ForceFieldCallback then does nothing.
ZSimulationSystem* zcForceFieldCreate(ZForceFieldSystem* record, std::int32_t kind, const void* shapeData,
                                      ZForceFieldFunction fieldFunction, std::uint32_t fieldFlags, void* user) {
  if (!VolumeKindSupported(kind) || !shapeData) {
    zkPrintError("zcForceFieldCreate: Unsupported volume type: %d\n", kind);
    return nullptr;
  }
  ZSimulationSystem* s = zSimulationSystemCreate(record ? &record->system : nullptr, ZSYSTEM_FORCEFIELD,
                                                 sizeof(ZForceFieldSystem), 0, 1, 0, 0);
  if (!s) return nullptr;
  auto* f = reinterpret_cast<ZForceFieldSystem*>(s);
  s->user = user;
  f->fieldFunction = fieldFunction;
  f->fieldFlags = fieldFlags;
  if (!VolumeBody(s, kind, shapeData, user, ForceFieldCallback)) {
    zcSystemDelete(s);
    return nullptr;
  }
  zSystemUpdateBounds(s);
  return s;
}

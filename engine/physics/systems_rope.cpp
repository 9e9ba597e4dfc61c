// Rope systems: chains of sphere particles joined by springs (or
// ball-and-socket joints for a rope of turning particles), slowed by the air.
#include <cstring>

#include "engine/physics/debugdraw_internal.h"
#include "engine/physics/physics_internal.h"
#include "engine/physics/systems_internal.h"

using namespace zphys;

namespace {

// A null end counts as attached: the rope is then pinned to a point in the world. ZROPE_FREE alone
// leaves an end loose.
bool Attached(const ZBody* end) { return end != ZROPE_FREE; }

}  // namespace

namespace zphys {

// Looks up the drag of the particle's material paired with itself and scales it by the
// simulation's viscosity. Without a simulation or a particle the result is zero, which zRopeStep
// takes as no air at all.
float AirFactor(ZSimulationSystem* s, ZBody* particle) {
  if (!s->simulation || !particle) return 0.0f;
  float drag = 0.0f;
  zcSimulationGetMaterialPair(s->simulation, particle->material, particle->material, nullptr, nullptr, nullptr,
                              &drag, nullptr, nullptr);
  return drag * s->simulation->viscosity;
}

// The rest length travels in the third parameter and the others stay zero. A ball-and-socket joint
// made through here passes zero for it.
ZJoint* Spring(ZBody* a, ZBody* b, std::uint32_t flags, std::int32_t type, float rest, const ZVector& o1,
               const ZVector& o2, void* user) {
  const float params[20] = {0.0f, 0.0f, rest};
  return zcJointCreate(nullptr, a, b, &o1, &o2, flags, type, params, user);
}

}  // namespace zphys

// ---------------------------------------------------------------------------
// Rope

ZSimulationSystem* zcRopeCreate(ZRopeSystem* record, ZBody* startBody, ZBody* endBody, const ZVector* startPoint,
                                const ZVector* endPoint, std::int32_t segments, float radius, float totalMass,
                                std::int32_t material, std::uint32_t ropeFlags, void* user) {
  // The vertices of a longer rope would not fit a heap block (nor its sizes 32 bits).
  constexpr std::int32_t kMaxSegments = 0x7FFFFFFF / static_cast<std::int32_t>(sizeof(ZVector)) - 1;
  // Zero points marks a segment count out of range, so the single test below can refuse it.
  const std::int32_t points = segments >= 1 && segments <= kMaxSegments ? segments + 1 : 0;
  // An attached end takes the place of a particle. Ten segments make 11 points, so 9 particles
  // hang between two attached ends, while one segment between two attached ends leaves none and is
  // refused.
  const std::int32_t particles = points - (Attached(startBody) ? 1 : 0) - (Attached(endBody) ? 1 : 0);
  // Written as a negated comparison so that a NaN radius is refused along with zero and negative
  // ones.
  if (points == 0 || particles < 1 || !(radius > 0.0f)) {
    zkPrintError("zcRopeCreate: Unsupported rope of %d segments\n", segments);
    return nullptr;
  }
  ZSimulationSystem* s = zSimulationSystemCreate(record ? &record->system : nullptr, ZSYSTEM_ROPE, sizeof(ZRopeSystem),
                                                 static_cast<std::int32_t>(sizeof(ZVector)) * points, particles,
                                                 segments, 0);
  if (!s) return nullptr;
  auto* rope = reinterpret_cast<ZRopeSystem*>(s);
  s->user = user;
  // The attached bits are worked out from the end bodies here. zRopeGetBody and
  // zRopeUpdateVertices rely on them to tell rope points from particles.
  rope->ropeFlags = (ropeFlags & ~ZROPE_DRAWACTOR) | (Attached(startBody) ? std::uint32_t{ZROPE_STARTATTACHED} : 0u) |
                    (Attached(endBody) ? std::uint32_t{ZROPE_ENDATTACHED} : 0u);
  rope->points = points;
  rope->segments = segments;
  rope->startBody = startBody;
  rope->endBody = endBody;
  rope->vertices = static_cast<ZVector*>(s->userData);
  rope->airDrag = kAirDrag;
  rope->colour = zdbg::PackColour(255, 255, 255, 127);
  ZShapeSphere sphere = {Vec(0.0f, 0.0f, 0.0f), radius};
  // One geometry serves the whole chain and the total mass is split evenly over the particles,
  // with no share for an attached end. The sphere is a local variable, hence the request for a
  // copy of its data.
  rope->particleGeometry = zcCollisionGeometryCreate(nullptr, ZBODYTYPE_SPHERE, &sphere, totalMass / particles,
                                                     static_cast<std::int32_t>(reinterpret_cast<std::intptr_t>(user)),
                                                     ZCOLGEOMFLAG_MAKECOPYOFDATA | ZCOLGEOMFLAG_DELETEDATAWITHGEOM);
  if (!rope->particleGeometry) {
    zcSystemDelete(s);
    return nullptr;
  }
  rope->particleShape = static_cast<ZShapeSphere*>(zcGeometryData(rope->particleGeometry));
  // Returns the place of a rope end in the world and records the offset its joint will use. With
  // no body the given point is both.
  auto endPointOf = [&](ZBody* body, const ZVector& given, ZVector* offset) {
    if (!body || body == ZROPE_FREE) {
      *offset = given;
      return given;
    }
    *offset = (ropeFlags & ZROPE_WORLDOFFSETS) ? given : ToWorld(body, given);
    offset->w = 1.0f;
    return Add(body->position, *offset);
  };
  const ZVector start = endPointOf(startBody, *startPoint, &rope->startOffset);
  const ZVector end = endPointOf(endBody, *endPoint, &rope->endOffset);
  // The vector from one rope point to the next. Its length becomes the rest length of the springs,
  // so 10 segments over 5 units rest at 0.5 each.
  const ZVector step = Scale(Sub(end, start), 1.0f / static_cast<float>(segments));
  const float length = Len(step);
  const bool turning = (ropeFlags & ZROPE_TURNING) != 0;
  // With an attached start, point 0 belongs to the body or the pin, so the first particle sits one
  // step further in.
  ZVector at = Attached(startBody) ? Add(start, step) : start;
  for (std::int32_t i = 0; i < particles; ++i, at = Add(at, step)) {
    std::uint32_t flags = ZBODYFLAG_MOVING | (turning ? 0u : ZBODYFLAG_NOROTATION);
    // The particles share their geometry, so just the first one carries the flag that deletes it.
    if (i == 0) flags |= ZBODYFLAG_DELETECOLLISIONGEOMWITHBODY;
    ZBody* b = zcBodyCreate(nullptr, rope->particleGeometry, nullptr, &at, nullptr, flags, material, user);
    // A failed body ends the chain early without failing the call, which is why the joints below
    // test their slots first.
    if (!b) break;
    zcBodySetSystem(b, s);
    s->bodies[i] = b;
  }
  if (s->bodies[0]) s->bodies[0]->flags |= ZBODYFLAG_SYSTEMROOT;
  const std::uint32_t jflags = ZJOINTFLAG_ACTIVE | ((ropeFlags & ZROPE_WORLDOFFSETS) ? std::uint32_t{ZJOINTFLAG_WORLDSPACEPARAMS} : 0u);
  const ZVector origin = Vec(0.0f, 0.0f, 0.0f);
  // Two turning particles are joined midway: half a step ahead of the first and half a step behind
  // the second. Spring links ignore these offsets.
  const ZVector half = Scale(step, 0.5f);
  const ZVector minusHalf = Neg(half);
  std::int32_t joint = 0;
  // endSide: 1 or 2 for the side of the joint that is a rope end (a body or
  // the world), 0 for a joint between two particles.
  auto link = [&](ZBody* a, ZBody* b, const ZVector& o1, const ZVector& o2, int endSide) {
    if (joint >= segments || (!a && !b)) return;
    // A spring meets the particles at their centres; a rope end keeps its
    // anchor (a point on the body, or the world point it is pinned to).
    ZJoint* j = turning ? Spring(a, b, jflags, ZJOINT_BALLANDSOCKET, 0.0f, o1, o2, user)
                        : Spring(a, b, jflags, ZJOINT_SPRING, length, endSide == 1 ? o1 : origin,
                                 endSide == 2 ? o2 : origin, user);
    if (j) zcJointSetSystemType(j, ZSYSTEM_ROPE);
    // The slot is used up even when the joint failed, so loops over the joints must skip null
    // entries.
    s->joints[joint++] = j;
  };
  // Going back one step from the first particle lands on the start point, so both anchors of the
  // joint coincide there.
  if (Attached(startBody) && s->bodies[0]) link(startBody, s->bodies[0], rope->startOffset, Neg(step), 1);
  for (std::int32_t i = 0; i + 1 < particles; ++i)
    if (s->bodies[i] && s->bodies[i + 1]) link(s->bodies[i], s->bodies[i + 1], half, minusHalf, 0);
  if (Attached(endBody) && s->bodies[particles - 1])
    link(s->bodies[particles - 1], endBody, step, rope->endOffset, 2);
  zRopeUpdateVertices(s);
  zSystemUpdateBounds(s);
  return s;
}

// With an attached start, point 1 is particle 0. The result can be null, for a point out of range
// or an end pinned to the world.
ZBody* zRopeGetBody(ZSimulationSystem* s, std::int32_t point) {
  auto* rope = reinterpret_cast<ZRopeSystem*>(s);
  if (point < 0 || point >= rope->points) return nullptr;
  if ((rope->ropeFlags & ZROPE_STARTATTACHED) && point == 0) return rope->startBody;
  if ((rope->ropeFlags & ZROPE_ENDATTACHED) && point == rope->points - 1) return rope->endBody;
  const std::int32_t index = point - ((rope->ropeFlags & ZROPE_STARTATTACHED) ? 1 : 0);
  return index < s->bodyCount ? s->bodies[index] : nullptr;
}

// Writes the points from start to end. For an end without a body the stored offset is already a
// world point. Missing particles are skipped and the later ones move up.
void zRopeUpdateVertices(ZSimulationSystem* s) {
  auto* rope = reinterpret_cast<ZRopeSystem*>(s);
  if (!rope->vertices) return;
  std::int32_t v = 0;
  auto anchor = [&](ZBody* body, const ZVector& offset) {
    return body ? Add(body->position, ToWorld(body, offset)) : offset;
  };
  if (rope->ropeFlags & ZROPE_STARTATTACHED) rope->vertices[v++] = anchor(rope->startBody, rope->startOffset);
  for (std::int32_t i = 0; i < s->bodyCount && v < rope->points; ++i)
    if (s->bodies[i]) rope->vertices[v++] = s->bodies[i]->position;
  if ((rope->ropeFlags & ZROPE_ENDATTACHED) && v < rope->points)
    rope->vertices[v++] = anchor(rope->endBody, rope->endOffset);
}

void zRopeStep(ZSimulationSystem* s) {
  auto* rope = reinterpret_cast<ZRopeSystem*>(s);
  if ((rope->ropeFlags & ZROPE_NOAIR) || s->bodyCount == 0) return;
  // The particles are created with one material, so the first one's drag factor does for the whole
  // rope. The minus sign makes the force oppose the velocity.
  const float k = -(AirFactor(s, s->bodies[0]) * rope->airDrag);
  // Leaving here without drag also keeps resting particles asleep, since the loop wakes each one
  // it touches.
  if (k == 0.0f) return;
  for (std::int32_t i = 0; i < s->bodyCount; ++i) {
    ZBody* b = s->bodies[i];
    if (!b) continue;
    Wake(b);
    const ZVector f = Scale(b->velocity, k);
    AddTo(&b->force, f);
    const ZVector origin = Vec(0.0f, 0.0f, 0.0f);
    zBodyAddForceVector(b, &origin, &f, 255, 255, 255, 127);
  }
}

void zcRopeSetColour(ZSimulationSystem* s, std::int32_t r, std::int32_t g, std::int32_t b, std::int32_t a) {
  reinterpret_cast<ZRopeSystem*>(s)->colour = zdbg::PackColour(r, g, b, a);
}

// Applies at once to the joints that exist, and zRopeStep never resets it.
void zcRopeSetSpringFactor(ZSimulationSystem* s, float value) {
  for (std::int32_t i = 0; i < s->jointCount; ++i)
    if (s->joints[i]) s->joints[i]->forceFactor = value;
}

void zcRopeSetDampingFactor(ZSimulationSystem* s, float value) {
  for (std::int32_t i = 0; i < s->jointCount; ++i)
    if (s->joints[i]) s->joints[i]->dampFactor = value;
}

// Particle systems: a fixed pool of point particles emitted at a steady rate
// from an emitter body, falling under gravity, bounced off whatever the
// emitter body overlaps and dying after their lifetime.
#include <cmath>
#include <cstring>

#include "engine/physics/physics_internal.h"
#include "engine/physics/systems_internal.h"

using namespace zphys;

namespace {

// Keeps a fixed pool of particles in flight, where a slot is alive exactly while its entry in
// lives is non-zero and liveCount must agree with those entries. Creation carves the arrays out of
// one block and makes the emitter body. A step first starts new particles, then ages and moves the
// pool, leaving each survivor's old position and displacement behind. The emitter body's collision
// callback sweeps that path against the overlapped body, and a hit goes to the bounce, which
// rewrites the particle and may push the body back.
constexpr std::uint32_t kResting = 0x1;
// Compared with the displacement of one step on each axis, not with speed: at 0.01 s a step,
// 0.0002 means 0.02 units per second.
constexpr float kRestMotion = 0.0002f;
// Bounds the 32-bit byte count computed at creation: with 2^20 particles the sum fits as long as
// one particle and its life take well under 2048 bytes.
constexpr std::int32_t kMaxCapacity = 1 << 20;

// The particle systems' own generator: one seed shared by every particle system.
std::uint32_t gSeed = 1;
// Uses 15 bits of the state, so results run from 0 to about 1 in 32768 steps. Seed 1 becomes
// 2745024, whose upper bits give 41, hence about 0.00125. The unsigned arithmetic may wrap.
float Draw() {
  gSeed = gSeed * 214013u + 2531011u;
  return static_cast<float>((gSeed >> 16) & 0x7FFF) * 3.051851e-05f;
}

// Valid only for systems of type ZSYSTEM_PARTICLES, and relies on the system being the first
// member of the record.
ZSimParticleSystem* Particles(ZSimulationSystem* s) { return reinterpret_cast<ZSimParticleSystem*>(s); }

// With an emitter pointer the parameters may have been omitted at creation, so their mass is not
// read.
float ParticleMass(const ZSimParticleSystem* p) { return p->emitter ? 1.0f : p->emitterParams.mass; }

// The exact comparison works because expiry writes a plain 0.0f rather than leaving a remainder.
bool Live(const ZSimParticleSystem* p, std::int32_t i) { return p->lives[i] != 0.0f; }

constexpr std::int32_t kTriangles = 32;
constexpr std::uint32_t kSweep = ZCOLLIDE_TIME | ZCOLLIDE_POINT | ZCOLLIDE_NORMAL;

// Freshly emitted and just bounced particles carry kResting too, so they are not swept until an
// update has given them a new path.
bool Moving(const ZSimParticleSystem* p, std::int32_t i) {
  return Live(p, i) && !(p->particles[i].particleFlags & kResting);
}

// The particle's path from its old position along its displacement as a
// moving point against one world shape: true when it hits.
bool Sweep(const ZSimParticle& q, std::int32_t kind, const void* shape, ZContact* contact) {
  const ZShapePoint point = {q.oldPosition};
  return zcCollide(ZBODYTYPE_POINT, &point, kind, shape, &q.displacement, nullptr, nullptr, kSweep, contact, 1) > 0;
}

// The path's box overlaps the triangle's box on every axis.
bool PathNear(const ZSimParticle& q, const ZVector* box) {
  const float from[3] = {q.oldPosition.x, q.oldPosition.y, q.oldPosition.z};
  const float to[3] = {q.position.x, q.position.y, q.position.z};
  const float lo[3] = {box[0].x, box[0].y, box[0].z}, hi[3] = {box[1].x, box[1].y, box[1].z};
  // An axis separates the two when both path ends lie below the box or both above it. A path from
  // 0 to 5 passes a box from 2 to 3, though neither end is inside.
  for (int k = 0; k < 3; ++k)
    if (!((lo[k] <= from[k] || lo[k] <= to[k]) && (from[k] <= hi[k] || to[k] <= hi[k]))) return false;
  return true;
}

// Every live, moving particle swept against the other body: a mesh through
// the triangles near the emitter, a Combined geometry part by part in ring
// order, any other geometry as it stands. The first hit bounces the particle.
void CollideBody(ZSimParticleSystem* p, ZBody* other, ZBody* emitter) {
  const ZCollisionGeometry* g = zcBodyGeometry(other);
  void* world = zcBodyWorldGeometry(other);
  if (!g || !world) return;
  const float mass = ParticleMass(p);
  ZContact contact{};
  if (g->kind == ZBODYTYPE_MESH) {
    const ZVector box[2] = {emitter->boxMin, emitter->boxMax};
    // At most kTriangles results fit the buffers; triangle t has its box corners at entries 2t and
    // 2t + 1.
    const int n = zcCollisionMeshTrianglesWithinAABox(static_cast<const ZCollisionMesh*>(world), box,
                                                      reinterpret_cast<ZVector*>(p->triangleBuffer), kTriangles,
                                                      nullptr, p->triangleBoxes);
    for (std::int32_t i = 0; i < p->capacity && n > 0; ++i) {
      if (!Moving(p, i)) continue;
      ZSimParticle* q = &p->particles[i];
      for (int t = 0; t < n; ++t) {
        // The cheap box test comes first and spares most distant triangles the full sweep.
        if (!PathNear(*q, p->triangleBoxes + 2 * t) || !Sweep(*q, ZBODYTYPE_TRIANGLE, p->triangleBuffer + t, &contact))
          continue;
        zParticleBounce(p, q, mass, emitter->material, other, &contact);
        // The bounce has replaced the old position and displacement, so the remaining triangles
        // would be tested against a path that no longer exists.
        break;
      }
    }
    return;
  }
  if (g->kind == ZBODYTYPE_COMBINED) {
    for (std::int32_t i = 0; i < p->capacity; ++i) {
      if (!Moving(p, i)) continue;
      ZSimParticle* q = &p->particles[i];
      // Returning true moves on to the next part; false ends the walk after a bounce.
      ForEachPart(other, [&](std::int32_t kind, void* part) {
        if (!part || !Sweep(*q, kind, part, &contact)) return true;
        zParticleBounce(p, q, mass, emitter->material, other, &contact);
        return false;
      });
    }
    return;
  }
  for (std::int32_t i = 0; i < p->capacity; ++i) {
    if (!Moving(p, i)) continue;
    ZSimParticle* q = &p->particles[i];
    if (Sweep(*q, g->kind, world, &contact)) zParticleBounce(p, q, mass, emitter->material, other, &contact);
  }
}

// The system type is checked before the cast to a particle system. Other particle systems are
// ignored as partners, and the result is 0 on every path.
std::int32_t CollisionCallback(ZSimulation* sim, ZBody* emitter, ZBody* other, ZSimulationCollision*, std::int32_t) {
  auto* s = zcPtr<ZSimulationSystem>(emitter->system);
  if (!s || s->type != ZSYSTEM_PARTICLES || !other) return 0;
  ZSimParticleSystem* p = Particles(s);
  if (p->liveCount == 0 || (s->flags & ZSYSFLAG_NOCOLLISION)) return 0;
  if (other->systemType == ZSYSTEM_PARTICLES) return 0;
  (void)sim;
  CollideBody(p, other, emitter);
  return 0;
}

}  // namespace

ZSimulationSystem* zcParticleSystemCreate(ZSimParticleSystem* record, void* emitter,
                                          const ZParticleEmitterParams* emitterParams, std::int32_t capacity,
                                          float emitInterval, std::int32_t material, std::int32_t kind,
                                          const void* shapeData, std::int32_t value, void* user) {
  // The negated comparison also rejects a NaN interval. An interval of 0 is accepted and means the
  // step emits nothing.
  if (capacity < 1 || capacity > kMaxCapacity || !shapeData || !(emitInterval >= 0.0f) ||
      (!emitter && !emitterParams)) {
    zkPrintError("zcParticleSystemCreate: Unsupported pool of %d particles\n", capacity);
    return nullptr;
  }
  // One block: the pool, the triangle buffers, then the lives.
  const std::int32_t bytes = capacity * static_cast<std::int32_t>(sizeof(ZSimParticle) + sizeof(float)) +
                             kTriangles * static_cast<std::int32_t>(sizeof(ZShapeTriangle) + 2 * sizeof(ZVector));
  ZSimulationSystem* s = zSimulationSystemCreate(record ? &record->system : nullptr, ZSYSTEM_PARTICLES,
                                                 sizeof(ZSimParticleSystem), bytes, 1, 0, 0);
  if (!s || !s->userData) {
    zcSystemDelete(s);
    return nullptr;
  }
  ZSimParticleSystem* p = Particles(s);
  s->user = user;
  p->value = value;
  p->emitter = emitter;
  p->capacity = capacity;
  p->emitInterval = emitInterval;
  if (emitterParams) p->emitterParams = *emitterParams;
  // These offsets must follow the same sizes as the byte count above: capacity particles, 32
  // triangles, 64 box vectors, then capacity floats. The floats come last, as they need the least
  // alignment.
  p->particles = static_cast<ZSimParticle*>(s->userData);
  p->triangleBuffer = reinterpret_cast<ZShapeTriangle*>(p->particles + capacity);
  p->triangleBoxes = reinterpret_cast<ZVector*>(p->triangleBuffer + kTriangles);
  p->lives = reinterpret_cast<float*>(p->triangleBoxes + 2 * kTriangles);
  // Only sphere, box and axis-aligned box data are copied; for another kind the geometry receives
  // zeroes.
  alignas(16) std::uint8_t shape[64] = {};
  std::memcpy(shape, shapeData, kind == ZBODYTYPE_SPHERE ? sizeof(ZShapeSphere)
                                : kind == ZBODYTYPE_BOX  ? sizeof(ZShapeBox)
                                : kind == ZBODYTYPE_AABOX ? sizeof(ZShapeAABox)
                                                          : 0);
  ZCollisionGeometry* g = zcCollisionGeometryCreate(nullptr, kind, shape, 1.0f, material, 7);
  const ZVector origin = Vec(0.0f, 0.0f, 0.0f);
  ZBody* body = g ? zcBodyCreate(nullptr, g, nullptr, &origin, nullptr, 0x12198009u, material, user) : nullptr;
  if (!body) {
    // No body holds the geometry yet, so it has to be released separately from the system.
    if (g) zcCollisionGeometryDelete(g);
    zcSystemDelete(s);
    return nullptr;
  }
  // The collision callback finds its particle system through this link.
  zcBodySetSystem(body, s);
  zcBodySetCollisionCallback(body, CollisionCallback);
  s->bodies[0] = body;
  for (std::int32_t i = 0; i < capacity; ++i) {
    ZSimParticle& q = p->particles[i];
    q.force = q.acceleration = q.velocity = q.displacement = Vec(0.0f, 0.0f, 0.0f);
    q.oldPosition = q.position = body->position;
    q.particleFlags = 0;
    p->lives[i] = 0.0f;
  }
  zSystemUpdateBounds(s);
  return s;
}

void zParticleSystemStep(ZSimulationSystem* s, float stepTime) {
  ZSimParticleSystem* p = Particles(s);
  p->time += stepTime;
  if (p->emitInterval != 0.0f && p->liveCount < p->capacity && stepTime > 0.0f) {
    // The clock has been set back: emission restarts from time zero, with nothing emitted in this
    // step.
    if (p->time < p->lastEmitTime) {
      p->lastEmitTime = 0.0f;
    } else {
      ZBody* emitter = s->bodies[0];
      // Every emission time walked emits a particle while the pool has room.
      // Once it is full, the times left before now pass in one go: walked one
      // by one they may be countless, and once the clock is large a small
      // interval no longer moves a float on at all.
      for (float t = p->lastEmitTime + p->emitInterval; t < p->time; t += p->emitInterval) {
        if (p->liveCount >= p->capacity) {
          const double interval = p->emitInterval, now = p->time;
          double last = t + std::floor((now - t) / interval) * interval;
          // Keeps the loop's strict t < time rule. For t = 1, interval 0.5 and now = 3 the floor
          // gives exactly 3, which steps back to 2.5, leaving 3 for the next step.
          if (last >= now) last -= interval;
          p->lastEmitTime = static_cast<float>(last > t ? last : t);
          break;
        }
        p->lastEmitTime = t;
        // A free slot exists because liveCount is below capacity, provided the count matches
        // lives.
        std::int32_t i = 0;
        while (i < p->capacity && Live(p, i)) ++i;
        ZSimParticle& q = p->particles[i];
        q.position = q.oldPosition = emitter->position;
        q.velocity = q.force = q.acceleration = q.displacement = Vec(0.0f, 0.0f, 0.0f);
        q.particleFlags = kResting;
        if (!p->emitter) {
          p->lives[i] = p->emitterParams.life;
          ZVector v = p->emitterParams.velocity;
          // Each factor lies between -1 and 1, so a spread of 0.5 varies the component by up to
          // 0.5 either way, in the emitter's frame before rotation.
          v.x += (2.0f * Draw() - 1.0f) * p->emitterParams.spread[0];
          v.y += (2.0f * Draw() - 1.0f) * p->emitterParams.spread[1];
          v.z += (2.0f * Draw() - 1.0f) * p->emitterParams.spread[2];
          const ZQuaternion& o = emitter->orientation;
          if (!(o.x == 0.0f && o.y == 0.0f && o.z == 0.0f && o.w == 1.0f)) v = ToWorld(emitter, v);
          v.w = 1.0f;
          q.velocity = v;
        }
        // A particle without a life of its own would never count as alive.
        if (p->lives[i] == 0.0f) p->lives[i] = 3.4028235e38f;
        p->liveCount += 1;
      }
    }
  }
  zParticleSystemUpdate(s, stepTime);
}

void zParticleSystemUpdate(ZSimulationSystem* s, float stepTime) {
  ZSimParticleSystem* p = Particles(s);
  // Gravity comes from the simulation, so a detached system stands still; a negative or NaN step
  // is refused as well.
  if (!s->simulation || !(stepTime >= 0.0f) || p->liveCount == 0) return;
  const ZVector g = s->simulation->gravity;
  const float im = p->emitter ? 1.0f : (p->emitterParams.mass != 0.0f ? 1.0f / p->emitterParams.mass : 0.0f);
  for (std::int32_t i = 0; i < p->capacity; ++i) {
    if (!Live(p, i)) continue;
    // The largest float minus an ordinary step rounds back to itself, so particles given that life
    // do not age.
    p->lives[i] -= stepTime;
    if (p->lives[i] <= 0.0f) {
      p->lives[i] = 0.0f;
      p->liveCount -= 1;
      continue;
    }
    ZSimParticle& q = p->particles[i];
    // Must be saved before the position moves: it is the start of the path swept for collisions.
    q.oldPosition = q.position;
    q.force = Vec(g.x, g.y, g.z);
    q.acceleration = Scale(g, im);
    // Velocity is advanced before position. From rest, with acceleration -10 and a step of 0.1,
    // velocity becomes -1 and the displacement -0.1.
    AddTo(&q.velocity, Scale(q.acceleration, stepTime));
    q.displacement = Scale(q.velocity, stepTime);
    AddTo(&q.position, q.displacement);
    const ZVector& d = q.displacement;
    const bool still = std::fabs(d.x) <= kRestMotion && std::fabs(d.y) <= kRestMotion && std::fabs(d.z) <= kRestMotion;
    q.particleFlags = still ? (q.particleFlags | kResting) : (q.particleFlags & ~kResting);
  }
}

void zParticleBounce(ZSimParticleSystem* p, ZSimParticle* q, float mass, std::int32_t material, ZBody* other,
                     const ZContact* contact) {
  // A non-zero result means the callback has dealt with the hit, and nothing below runs.
  if (p->bounceCallback && p->bounceCallback(p, q, mass, material, other, contact)) return;
  float e = p->restitution;
  // A restitution of 0 stands for "not set" and is looked up from the material pair; any other
  // value overrides the pair.
  if (e == 0.0f && p->system.simulation)
    zcSimulationGetMaterialPair(p->system.simulation, material, other->material, &e, nullptr, nullptr, nullptr,
                                nullptr, nullptr);
  const ZVector n = Vec(contact->normal.x, contact->normal.y, contact->normal.z);
  const ZVector at = Vec(contact->point.x, contact->point.y, contact->point.z);
  ZVector d = Sub(q->position, at);
  const float dn = Dot(d, n);
  // Mirrors the overshoot beyond the surface, scaled by restitution: 0.2 deep with e = 0.5 adds
  // 0.3 along the normal and ends 0.1 outside.
  if (dn < 0.0f) d = Add(d, Scale(n, -(e + 1.0f) * dn));
  q->position = Add(Add(at, d), Scale(n, p->skin));
  q->oldPosition = q->position;
  q->displacement = Vec(0.0f, 0.0f, 0.0f);
  q->particleFlags = kResting;
  const ZVector before = q->velocity;
  const float vn = Dot(q->velocity, n);
  // Only motion into the surface is turned round; a particle already leaving keeps its velocity.
  // At -4 with e = 0.5, 6 is added, giving 2.
  if (vn < 0.0f) q->velocity = Add(q->velocity, Scale(n, -(e + 1.0f) * vn));
  if (other->flags & ZBODYFLAG_MOVING) {
    Wake(other);
    const ZVector change = Sub(q->velocity, before);
    const float l = Len(change);
    if (l > 0.0f) {
      // The body receives the opposite of the particle's momentum change: mass 2 and a change of 6
      // give an impulse of 12. The length check above avoids dividing by zero.
      const ZVector dir = Scale(change, -1.0f / l);
      const ZVector lever = Sub(at, other->position);
      zBodyApplyImpulse(other, l * mass, &dir, &lever, 0);
    }
  }
}

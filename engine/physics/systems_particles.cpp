// Particle systems: a fixed pool of point particles emitted at a steady rate
// from an emitter body, falling under gravity, bounced off whatever the
// emitter body overlaps and dying after their lifetime.
#include <cstring>

#include "engine/physics/physics_internal.h"
#include "engine/physics/systems_internal.h"

using namespace zphys;

namespace {

constexpr std::uint32_t kResting = 0x1;
constexpr float kRestMotion = 0.0002f;
constexpr std::int32_t kMaxCapacity = 1 << 20;

// The particle systems' own generator: one seed shared by every particle system.
std::uint32_t gSeed = 1;
float Draw() {
  gSeed = gSeed * 214013u + 2531011u;
  return static_cast<float>((gSeed >> 16) & 0x7FFF) * 3.051851e-05f;
}

ZSimParticleSystem* Particles(ZSimulationSystem* s) { return reinterpret_cast<ZSimParticleSystem*>(s); }

float ParticleMass(const ZSimParticleSystem* p) { return p->emitter ? 1.0f : p->emitterParams.mass; }

bool Live(const ZSimParticleSystem* p, std::int32_t i) { return p->lives[i] != 0.0f; }

// Sweeps every live, moving particle against the other body's world geometry.
void CollideBody(ZSimParticleSystem* p, ZSimulation* sim, ZBody* other, ZBody* emitter) {
  void* shape = nullptr;
  std::int32_t kind = 0;
  zcBodyGetCollisionGeometry(other, &shape, &kind, 1);
  if (!shape) return;
  for (std::int32_t i = 0; i < p->capacity; ++i) {
    ZSimParticle* q = &p->particles[i];
    if (!Live(p, i) || (q->particleFlags & kResting)) continue;
    const ZShapePoint point = {q->oldPosition};
    ZContact contact{};
    if (zcCollide(ZBODYTYPE_POINT, &point, kind, shape, &q->displacement, nullptr, nullptr,
                  ZCOLLIDE_TIME | ZCOLLIDE_POINT | ZCOLLIDE_NORMAL, &contact, 1) > 0)
      zParticleBounce(p, q, ParticleMass(p), emitter->material, other, &contact);
  }
  (void)sim;
}

std::int32_t CollisionCallback(ZSimulation* sim, ZBody* emitter, ZBody* other) {
  auto* s = zcPtr<ZSimulationSystem>(emitter->system);
  if (!s || s->type != ZSYSTEM_PARTICLES || !other) return 0;
  ZSimParticleSystem* p = Particles(s);
  if (p->liveCount == 0 || (s->flags & ZSYSFLAG_NOCOLLISION)) return 0;
  if (other->systemType == ZSYSTEM_PARTICLES) return 0;
  CollideBody(p, sim, other, emitter);
  return 0;
}

}  // namespace

ZSimulationSystem* zcParticleSystemCreate(ZSimParticleSystem* record, void* emitter,
                                          const ZParticleEmitterParams* emitterParams, std::int32_t capacity,
                                          float emitInterval, std::int32_t material, std::int32_t kind,
                                          const void* shapeData, std::int32_t value, void* user) {
  if (capacity < 1 || capacity > kMaxCapacity || !shapeData || !(emitInterval >= 0.0f) ||
      (!emitter && !emitterParams)) {
    zkPrintError("zcParticleSystemCreate: Unsupported pool of %d particles\n", capacity);
    return nullptr;
  }
  const std::int32_t bytes = capacity * static_cast<std::int32_t>(sizeof(ZSimParticle) + sizeof(float));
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
  p->particles = static_cast<ZSimParticle*>(s->userData);
  p->lives = reinterpret_cast<float*>(p->particles + capacity);
  alignas(16) std::uint8_t shape[64] = {};
  std::memcpy(shape, shapeData, kind == ZBODYTYPE_SPHERE ? sizeof(ZShapeSphere)
                                : kind == ZBODYTYPE_BOX  ? sizeof(ZShapeBox)
                                : kind == ZBODYTYPE_AABOX ? sizeof(ZShapeAABox)
                                                          : 0);
  ZCollisionGeometry* g = zcCollisionGeometryCreate(nullptr, kind, shape, 1.0f, material, 7);
  const ZVector origin = Vec(0.0f, 0.0f, 0.0f);
  ZBody* body = g ? zcBodyCreate(nullptr, g, nullptr, &origin, nullptr, 0x12198009u, material, user) : nullptr;
  if (!body) {
    if (g) zcCollisionGeometryDelete(g);
    zcSystemDelete(s);
    return nullptr;
  }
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
    if (p->time < p->lastEmitTime) {
      p->lastEmitTime = 0.0f;
    } else {
      ZBody* emitter = s->bodies[0];
      for (float t = p->lastEmitTime + p->emitInterval; t < p->time; t += p->emitInterval) {
        p->lastEmitTime = t;
        if (p->liveCount >= p->capacity) continue;
        std::int32_t i = 0;
        while (i < p->capacity && Live(p, i)) ++i;
        ZSimParticle& q = p->particles[i];
        q.position = q.oldPosition = emitter->position;
        q.velocity = q.force = q.acceleration = q.displacement = Vec(0.0f, 0.0f, 0.0f);
        q.particleFlags = kResting;
        if (!p->emitter) {
          p->lives[i] = p->emitterParams.life;
          ZVector v = p->emitterParams.velocity;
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
  if (!s->simulation || !(stepTime >= 0.0f) || p->liveCount == 0) return;
  const ZVector g = s->simulation->gravity;
  const float im = p->emitter ? 1.0f : (p->emitterParams.mass != 0.0f ? 1.0f / p->emitterParams.mass : 0.0f);
  for (std::int32_t i = 0; i < p->capacity; ++i) {
    if (!Live(p, i)) continue;
    p->lives[i] -= stepTime;
    if (p->lives[i] <= 0.0f) {
      p->lives[i] = 0.0f;
      p->liveCount -= 1;
      continue;
    }
    ZSimParticle& q = p->particles[i];
    q.oldPosition = q.position;
    q.force = Vec(g.x, g.y, g.z);
    q.acceleration = Scale(g, im);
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
  if (p->bounceCallback && p->bounceCallback(p, q, mass, material, other, contact)) return;
  float e = p->restitution;
  if (e == 0.0f && p->system.simulation)
    zcSimulationGetMaterialPair(p->system.simulation, material, other->material, &e, nullptr, nullptr, nullptr,
                                nullptr, nullptr);
  const ZVector n = Vec(contact->normal.x, contact->normal.y, contact->normal.z);
  const ZVector at = Vec(contact->point.x, contact->point.y, contact->point.z);
  ZVector d = Sub(q->position, at);
  const float dn = Dot(d, n);
  if (dn < 0.0f) d = Add(d, Scale(n, -(e + 1.0f) * dn));
  q->position = Add(Add(at, d), Scale(n, p->skin));
  q->oldPosition = q->position;
  q->displacement = Vec(0.0f, 0.0f, 0.0f);
  q->particleFlags = kResting;
  const ZVector before = q->velocity;
  const float vn = Dot(q->velocity, n);
  if (vn < 0.0f) q->velocity = Add(q->velocity, Scale(n, -(e + 1.0f) * vn));
  if (other->flags & ZBODYFLAG_MOVING) {
    Wake(other);
    const ZVector change = Sub(q->velocity, before);
    const float l = Len(change);
    if (l > 0.0f) {
      const ZVector dir = Scale(change, -1.0f / l);
      const ZVector lever = Sub(at, other->position);
      zBodyApplyImpulse(other, l * mass, &dir, &lever, 0);
    }
  }
}

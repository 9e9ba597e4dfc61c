/*
 * Releases sprite particles through the shared emitter and makes the slowed ones rock by
 * overwriting their angle with a sine. Update releases first, then runs the swing slots, then
 * hands the particles to CSpriteSystem::Update. Bit i of swingMask and swingPhase[i] belong to
 * particles[i], so the three must stay in step.
 */
#include "game/fx/fx_feathers.h"

#include <cmath>

#include "engine/kernel/zkernel.h"

namespace {
constexpr float kPi = 3.1415927f;
constexpr float kTwoPi = 6.2831855f;
// pi when bit 16 of the next generator state is clear, else 0.
float StartPhase() {
  zRandom();
  // Both phases have a sine of about 0, so a swing starts level; the choice decides which side
  // comes first.
  return (zRandomSeed & 0x10000u) == 0 ? kPi : 0.0f;
}
}  // namespace

CFxFeathers::CFxFeathers(EffectDefinition* definition, CEffectTransform* transform, float lifetime,
                         ZNodeInstance* node, ZActorInstance* model)
    : CSpriteSystem(definition, transform, lifetime, EFFECTFLAG_SHUTDOWN, SPRITEFLAG_SPRITES) {
  emitter.node = node;
  emitter.model = model;
  emitter.Init(*this, transform);
  texture = FindEffectTexture(values[1]);
  // The limit is kept squared so that Update needs no square root: a value of 0.5 gives 50, stored
  // as 2500.
  const float limit = ValueFloat(2) * 100.0f;
  swingSpeedLimit = limit * limit;
}

void CFxFeathers::ResetSwing() {
  for (float& phase : swingPhase) phase = StartPhase();
}

bool CFxFeathers::Update(float dt) {
  const EmitterTargets targets{&fadeInEnd, &fadeOutStart, &frameMode, &frameModeLife};
  ReleaseParticles(*this, emitter, kFeathersLayout, targets, particles, particleCount, dt, false, SpawnSmokeParticle,
                   false);
  const float amplitude = ValueFloat(3), rate = ValueFloat(4);
  // One mask bit per slot: shifting 1u by 32 or more would be undefined, so later particles are
  // left out.
  const int32_t slots = particleCount < kSwingSlots ? particleCount : kSwingSlots;
  for (int32_t i = 0; i < slots; ++i) {
    SpriteParticle& p = particles[i];
    const uint32_t bit = 1u << i;
    const bool alive = p.life > 0.0f;
    if (!(swingMask & bit)) {
      // Only x and z count, so a feather that falls fast but hardly drifts still begins to rock.
      if (alive && p.velocity.x * p.velocity.x + p.velocity.z * p.velocity.z < swingSpeedLimit) {
        swingMask |= bit;
        swingPhase[i] = StartPhase();
      }
    } else if (alive) {
      p.angle = std::sin(swingPhase[i]) * amplitude;
      // A negative swing is moved up one full turn: -0.5 becomes about 5.78, the same direction.
      if (p.angle < 0.0f) p.angle += kTwoPi;
      swingPhase[i] += dt * rate;
    } else {
      // Once the slot is seen empty, its next particle has to pass the speed test again.
      swingMask &= ~bit;
    }
  }
  return CSpriteSystem::Update(dt);
}

void CFxFeathers::Draw() {
  DrawEmitter(*this, 0, ValueInt(32), false);
}

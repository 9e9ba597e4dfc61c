/*
 * Holds two particle effects that share one layout, one emitter setup and one spawn function. Both
 * release through ReleaseParticles and then let CSpriteSystem::Update run the particles. The smoke
 * hides itself while its source has no pose; the trail cuts off particles that rise above its
 * starting height.
 */
#include "game/fx/fx_smoke.h"

#include <cstring>

void ApplyNamedLifeVariation(CEffect& fx, float base, float span) {
  if (fx.definition == nullptr || std::strcmp(fx.definition->name, "Cormsmoke") != 0) return;
  // With a base and span of 0.5, a draw of 0.5 gives a life of 0.75.
  const float life = base + span * FxRandom();
  // The value slots hold raw 32-bit words, so the float goes in bit for bit; an assignment could
  // convert it to an integer.
  std::memcpy(&fx.values[4], &life, sizeof life);
}

CFxSmoke::CFxSmoke(EffectDefinition* definition, CEffectTransform* transform, float lifetime, ZNodeInstance* node,
                   ZActorInstance* model, const float* startDelay)
    : CSpriteSystem(definition, transform, lifetime, EFFECTFLAG_SHUTDOWN, SPRITEFLAG_SPRITES) {
  InitSmokeLayout(*this, emitter, transform, node, model);
  sound = definition != nullptr && std::strcmp(definition->name, "Brelssparks1") == 0;
  emitter.releaseTimer = startDelay != nullptr ? *startDelay : 0.0f;
  ApplyNamedLifeVariation(*this, 0.5f, 0.5f);
  visible = 1.0f;
}

bool CFxSmoke::Update(float dt) {
  const EmitterTargets targets{&fadeInEnd, &fadeOutStart, &frameMode, &frameModeLife};
  const EmitterRelease r = ReleaseParticles(*this, emitter, kSmokeLayout, targets, particles, particleCount, dt,
                                            sound != 0, SpawnSmokeParticle, true);
  if (r == EMIT_NOPOSE) {
    // Hidden until the transform gives a pose again.
    visible = 0.0f;
    // Leaves before the base update, so the particles stand still while hidden, and true keeps the
    // effect alive.
    return true;
  }
  // Only an actual release shows the smoke again; a pose without a release leaves it as it was.
  if (r == EMIT_RELEASED) visible = 1.0f;
  return CSpriteSystem::Update(dt);
}

void CFxSmoke::Draw() {
  if (visible == 0.0f) return;
  DrawEmitter(*this, 0, ValueInt(33), true);
}

CFxBulletTrail::CFxBulletTrail(EffectDefinition* definition, CEffectTransform* transform, float lifetime,
                               ZNodeInstance* node, ZActorInstance* model)
    : CSpriteSystem(definition, transform, lifetime, EFFECTFLAG_SHUTDOWN, SPRITEFLAG_SPRITES) {
  InitSmokeLayout(*this, emitter, transform, node, model);
  ApplyNamedLifeVariation(*this, 0.3f, 0.7f);
  // Read after InitSmokeLayout, which is given the emitter to set up. The height stays fixed even
  // if the source moves later.
  startHeight = emitter.previous.y;
}

bool CFxBulletTrail::Update(float dt) {
  const EmitterTargets targets{&fadeInEnd, &fadeOutStart, &frameMode, &frameModeLife};
  ReleaseParticles(*this, emitter, kSmokeLayout, targets, particles, particleCount, dt, false, SpawnSmokeParticle,
                   false);
  // Runs after the release and before the base update, so a particle released too high is ended in
  // the same call.
  for (int32_t i = 0; i < particleCount; ++i)
    if (particles[i].life > 0.0f && particles[i].position.y > startHeight) particles[i].life = 0.0f;
  return CSpriteSystem::Update(dt);
}

void CFxBulletTrail::Draw() {
  DrawEmitter(*this, 0, ValueInt(33), false);
}

/*
 * Releases particles with the shared smoke layout and leaves their further handling to the
 * collision base class. Update releases first, so new particles are already in the array when the
 * base update runs. Draw wraps the base drawing in emitter render states.
 */
#include "game/fx/fx_collsmoke.h"

#include "engine/kernel/zkernel.h"
#include "game/fx/fx_smoke.h"
#include "game/shell/gameresource.h"
#include "game/shell/resources.h"

CFxCollisionSmoke::CFxCollisionSmoke(EffectDefinition* definition, CEffectTransform* transform, float lifetime,
                                     ZNodeInstance* node, ZActorInstance* model)
    : CSpriteCollision(definition, transform, lifetime, EFFECTFLAG_SHUTDOWN, SPRITEFLAG_SPRITES) {
  InitSmokeLayout(*this, emitter, transform, node, model);
  const float rest = ValueFloat(37);
  // Scaled by 100 and squared: 0.5 becomes 50 * 50 = 2500. A negative value becomes -1, which no
  // square can equal.
  restThreshold = rest >= 0.0f ? (rest * 100.0f) * (rest * 100.0f) : -1.0f;
  useDecals = ValueInt(33);
  // The texture is requested only when decals are on, a name is given and the manager exists;
  // otherwise the pointer stays null and the destructor releases nothing.
  if (useDecals != 0 && values[34] != 0 && TheGameResourceManager != nullptr) {
    decalTexture = new ResourceTexture(zkStringCRC("general\\effects"), values[34]);
    if (decalTexture != nullptr) TheGameResourceManager->Add(decalTexture);
  }
  decalSizeBase = ValueFloat(35);
  decalSizeVariation = ValueFloat(36);
  ApplyNamedLifeVariation(*this, 0.5f, 0.5f);
}

CFxCollisionSmoke::~CFxCollisionSmoke() {
  if (decalTexture != nullptr && TheGameResourceManager != nullptr) TheGameResourceManager->Release(decalTexture);
}

bool CFxCollisionSmoke::Update(float dt) {
  const EmitterTargets targets{&fadeInEnd, &fadeOutStart, &frameMode, &frameModeLife};
  ReleaseParticles(*this, emitter, kSmokeLayout, targets, particles, particleCount, dt, false, SpawnSmokeParticle,
                   false);
  return CSpriteCollision::Update(dt);
}

void CFxCollisionSmoke::Draw() {
  const int32_t alphaMode = ValueInt(38);
  PushEmitterStates(0, alphaMode, false);
  CSpriteCollision::Draw();
  PopEmitterStates(alphaMode, false);
}

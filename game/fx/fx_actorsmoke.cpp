/*
 * Releases particles that are drawn as copies of one model. The constructor requests the model,
 * and Update and Draw both look up its engine instance again first, because loading may finish
 * later. Update then fills free particle slots before the base class update runs.
 */
#include "game/fx/fx_actorsmoke.h"

#include "engine/kernel/zkernel.h"
#include "game/shell/gameresource.h"
#include "game/shell/resourceactor.h"

CFxActorSmoke::CFxActorSmoke(EffectDefinition* definition, CEffectTransform* transform, float lifetime)
    : CSpriteSystem(definition, transform, lifetime, EFFECTFLAG_SHUTDOWN, SPRITEFLAG_ACTORS) {
  emitter.Init(*this, transform);
  floorTest = ValueInt(26);
  bounce = ValueFloat(27);
  floorHeight = ValueFloat(28);
  if (values[1] != 0 && TheGameResourceManager != nullptr) {
    model = new ResourceActor(zkStringCRC("general\\effects"), values[1], &modelTransform, 0, nullptr);
    if (model != nullptr) TheGameResourceManager->Add(model);
  }
  // Particle life starts at 1 and falls to 0, so a fade-in share of 0.2 ends at life 0.8.
  fadeInEnd = 1.0f - ValueFloat(24);
  fadeOutStart = 1.0f - ValueFloat(25);
  BindModel();
}

CFxActorSmoke::~CFxActorSmoke() {
  // The base class's pointer is cleared first, so it does not outlast the model it came from.
  actor = nullptr;
  if (model != nullptr && TheGameResourceManager != nullptr) TheGameResourceManager->Release(model);
}

// The copies are drawn through the model's engine instance, which exists
// only while the model is loaded.
void CFxActorSmoke::BindModel() { actor = model != nullptr && model->IsLoaded() ? model->instance : nullptr; }

bool CFxActorSmoke::Update(float dt) {
  BindModel();
  const EmitterTargets targets{&fadeInEnd, &fadeOutStart, &frameMode, &frameModeLife};
  ReleaseParticles(*this, emitter, kActorSmokeLayout, targets, particles, particleCount, dt, false,
                   SpawnActorParticle, false);
  return CSpriteSystem::Update(dt);
}

void CFxActorSmoke::Draw() {
  BindModel();
  DrawEmitter(*this, 1, ValueInt(29), false);
}

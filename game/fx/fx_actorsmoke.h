// ACTORSMOKE: copies of one model thrown out of the emitter and spun.
#pragma once

#include "game/fx/fx_emitter.h"
#include "game/shell/util.h"

class ResourceActor;

class CFxActorSmoke : public CSpriteSystem {
 public:
  CFxActorSmoke(EffectDefinition* definition, CEffectTransform* transform, float lifetime);
  ~CFxActorSmoke() override;
  bool Update(float dt) override;
  void Draw() override;

  ParticleEmitter emitter;
  TransformState modelTransform;
  // The model of value 1 in "general\effects"; drawn once it has loaded.
  ResourceActor* model = nullptr;

 private:
  void BindModel();
};

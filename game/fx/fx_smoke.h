// SMOKE: timed releases of sprite particles from the transform source
// (smoke, sparks and the like), spread along the emitter's path.
#pragma once

#include "game/fx/fx_emitter.h"

class CFxSmoke : public CSpriteSystem {
 public:
  // node and model: a node of the model whose world position is the path's
  // previous point (both null from the manager); startDelay: the first
  // release waits that long (null: at once).
  CFxSmoke(EffectDefinition* definition, CEffectTransform* transform, float lifetime, ZNodeInstance* node = nullptr,
           ZActorInstance* model = nullptr, const float* startDelay = nullptr);
  bool Update(float dt) override;
  void Draw() override;

  ParticleEmitter emitter;
  float visible = 1.0f;
  uint8_t sound = 0;
};

// BULLETTRAIL: a rising trail whose particles vanish above the height it started at.
class CFxBulletTrail : public CSpriteSystem {
 public:
  CFxBulletTrail(EffectDefinition* definition, CEffectTransform* transform, float lifetime,
                 ZNodeInstance* node = nullptr, ZActorInstance* model = nullptr);
  bool Update(float dt) override;
  void Draw() override;

  ParticleEmitter emitter;
  float startHeight = 0.0f;
};

// The life of "Cormsmoke" varies by definition name: base + span r seconds.
void ApplyNamedLifeVariation(CEffect& fx, float base, float span);

// COLLSMOKE: smoke or debris released as SMOKE is, whose particles bounce
// off the level's triangles, come to rest, or leave decals where they land.
#pragma once

#include "game/fx/fx_emitter.h"
#include "game/fx/spritecollision.h"

class CFxCollisionSmoke : public CSpriteCollision {
 public:
  CFxCollisionSmoke(EffectDefinition* definition, CEffectTransform* transform, float lifetime,
                    ZNodeInstance* node = nullptr, ZActorInstance* model = nullptr);
  ~CFxCollisionSmoke() override;
  bool Update(float dt) override;
  void Draw() override;

  ParticleEmitter emitter;
};

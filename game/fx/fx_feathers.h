// FEATHERS: falling feathers that rock from side to side once they have
// slowed down.
#pragma once

#include "game/fx/fx_emitter.h"

class CFxFeathers : public CSpriteSystem {
 public:
  // The swing state covers the first 32 particles; the rest fall without rocking.
  static constexpr int32_t kSwingSlots = 32;
  CFxFeathers(EffectDefinition* definition, CEffectTransform* transform, float lifetime,
              ZNodeInstance* node = nullptr, ZActorInstance* model = nullptr);
  bool Update(float dt) override;
  void Draw() override;
  // Every phase to pi or 0 at random; the mask stays.
  void ResetSwing();

  ParticleEmitter emitter;
  float swingSpeedLimit = 0.0f;
  uint32_t swingMask = 0;
  float swingPhase[kSwingSlots] = {};
};

// GLINT: a twinkling star near the transform's point that waits, brightens,
// holds and fades at random intervals (a sniper's scope, a shiny edge).
#pragma once

#include <cstdint>

#include "game/fx/effectmanager.h"

class ResourceTexture;

enum GlintState : int32_t { GLINT_WAITING = 0, GLINT_RISING, GLINT_HOLDING, GLINT_FADING };

class CFxGlint : public CEffect {
 public:
  // Values: 0 texture, 1 wait rate, 2 hold rate, 3 rise and fade rate (phase
  // per frame step), 4 size, 5 spin per frame step, 7 offset radius variation.
  CFxGlint(EffectDefinition* definition, CEffectTransform* transform, float lifetime);
  ~CFxGlint() override;
  bool Update(float dt) override;
  void Draw() override;

  float intensity = 0.0f;
  float angle = 0.0f;
  float phase = 0.0f;
  float phaseRate;
  int32_t glintState = GLINT_WAITING;
  float size = 0.0f;
  ResourceTexture* texture = nullptr;
  float offset[3] = {0, 0, 0};
};

CEffect* MakeGlint(EffectDefinition* definition, CEffectTransform* transform, float lifetime,
                   const uint32_t extra[4]);

// BLOODSTAIN: a stain quad on the ground at the transform's point that grows
// by a shrinking step and fades a little with every update; it stays until
// its owner kills it.
#pragma once

#include "engine/kernel/zmaths.h"
#include "game/fx/effectmanager.h"

class ResourceTexture;

class CFxBloodStain : public CEffect {
 public:
  // Values: 0 texture, 1 half-size, 2 growth per update, 3-6 colour (0..1).
  // Needs a transform (the factory refuses to make one without).
  CFxBloodStain(EffectDefinition* definition, CEffectTransform* transform, float lifetime);
  ~CFxBloodStain() override;
  // Steps per update, not per second; the effect neither ages nor plays keys.
  bool Update(float dt) override;
  void Draw() override;

  ZVector position{0, 0, 0, 1};
  ResourceTexture* texture = nullptr;
};

CEffect* MakeBloodStain(EffectDefinition* definition, CEffectTransform* transform, float lifetime,
                        const uint32_t extra[4]);

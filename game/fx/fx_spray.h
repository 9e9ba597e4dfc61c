// SPRAY: one burst of droplets in the direction the transform's scale
// carries; BLOODSPRAY: the same, with every droplet's path of the frame kept
// as a swept segment.
#pragma once

#include "game/fx/fx_emitter.h"

class CFxSpray : public CSpriteSystem {
 public:
  CFxSpray(EffectDefinition* definition, CEffectTransform* transform, float lifetime);
  bool Update(float dt) override;
  void Draw() override;

  uint32_t value22;
  int32_t total;
  ZVector position{0.0f, 0.0f, 0.0f, 1.0f};
  ZVector direction{0.0f, 0.0f, 0.0f, 0.0f};
  float colour[4];
  int32_t deadCount = 0;
  uint8_t released = 0;
};

struct SpraySegment {
  uint8_t active;
  ZVector start;
  ZVector end;
};

class CFxBloodSpray : public CFxSpray {
 public:
  CFxBloodSpray(EffectDefinition* definition, CEffectTransform* transform, float lifetime);
  ~CFxBloodSpray() override;
  bool Update(float dt) override;

  float segmentRadius = 5.0f;
  SpraySegment* segments = nullptr;
  // The box around the active segments (grown by the radius); empty when none is active.
  ZVector boundsMin{0.0f, 0.0f, 0.0f, 1.0f};
  ZVector boundsMax{0.0f, 0.0f, 0.0f, 1.0f};
  bool anyActive = false;
};

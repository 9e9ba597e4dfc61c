// SPLASH: an animated splash billboard standing upright towards the camera
// for SPLASH TIME seconds and a ripple square spreading on the water surface,
// fading after RIPPLE FADE TIME; the effect ends with its lifetime.
#pragma once

#include <cstdint>

#include "engine/display/vertexformat.h"
#include "engine/kernel/zmaths.h"
#include "game/fx/effectmanager.h"

class ResourceTexture;

enum SplashValue : int {
  SPLASH_TIME = 0, SPLASH_RIPPLESTEXTURE, SPLASH_TEXTURE, SPLASH_FRAMES, SPLASH_WIDTH, SPLASH_HEIGHT,
  SPLASH_RIPPLESIZE, SPLASH_RIPPLEDELTA, SPLASH_RED, SPLASH_RIPPLEFADETIME = 12, SPLASH_RIPPLERED
};

class CFxSplash : public CEffect {
 public:
  // Needs a transform (the factory refuses to make one without).
  CFxSplash(EffectDefinition* definition, CEffectTransform* transform, float lifetime);
  ~CFxSplash() override;
  bool Update(float dt) override;
  void Draw() override;
  // The splash texture's frame at the current age.
  int32_t SplashFrame() const;

  ResourceTexture* rippleTexture = nullptr;
  ResourceTexture* splashTexture = nullptr;
  ZVector position{0, 0, 0, 1};
  ZVertex splash[4] = {};
  ZVertex ripple[4] = {};
  float rippleHalfSize;
  int32_t rippleAlpha = 0;
};

CEffect* MakeSplash(EffectDefinition* definition, CEffectTransform* transform, float lifetime,
                    const uint32_t extra[4]);

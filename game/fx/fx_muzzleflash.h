// MUZZLEFLASH: a scripted muzzle flash at the transform, a star quad in front
// of the muzzle and two crossed cones along it, animated through up to six
// texture pairs, one per FRAMETIME seconds; it ends after its last frame.
#pragma once

#include <cstdint>

#include "game/fx/effectmanager.h"

class ResourceTexture;

enum MuzzleFlashValue : int {
  MUZZLEFLASH_TEXTURERATIO = 0, MUZZLEFLASH_UMBRELLAPOS, MUZZLEFLASH_UMBRELLATEXTURE1,
  MUZZLEFLASH_FLASHTEXTURE1 = 8, MUZZLEFLASH_RED = 14, MUZZLEFLASH_NUMFRAMES = 18, MUZZLEFLASH_FRAMETIME
};

class CFxMuzzleFlash : public CEffect {
 public:
  static constexpr int32_t kMaxFrames = 6;

  // Needs a transform (its scale's x sizes the flash). NUM FRAMES beyond the
  // six texture slots is cut to six, below one raised to one.
  CFxMuzzleFlash(EffectDefinition* definition, CEffectTransform* transform, float lifetime);
  ~CFxMuzzleFlash() override;
  bool Update(float dt) override;
  void Draw() override;

  float flashSize = 1.0f;
  float coneLengthScale = 0.0f;
  uint32_t unused[2] = {0, 0};
  int32_t frameCount;
  uint32_t unused2 = 0;
  float frameTime;
  float frameTimer = 0.0f;
  int32_t currentFrame = 0;
  ResourceTexture* flashTextures[kMaxFrames] = {};
  ResourceTexture* coneTextures[kMaxFrames] = {};
};

CEffect* MakeMuzzleFlash(EffectDefinition* definition, CEffectTransform* transform, float lifetime,
                         const uint32_t extra[4]);

/*
 * Plays a short run of texture pairs and builds its quads afresh on every draw. The constructor
 * fixes the frame count, textures and size; Update advances currentFrame, and Draw uses it to
 * index both texture arrays. The transform's position and rotation are read on each draw, so the
 * flash follows a moving source, while the scale is read once.
 */
#include "game/fx/fx_muzzleflash.h"

#include <algorithm>

#include "engine/display/renderstate.h"
#include "engine/display/texture.h"
#include "engine/display/view.h"
#include "engine/kernel/zkernel.h"
#include "game/fx/fxdraw.h"

CFxMuzzleFlash::CFxMuzzleFlash(EffectDefinition* def, CEffectTransform* source, float life)
    : CEffect(def, source, life, 0, 0) {
  const int32_t wanted = ValueInt(MUZZLEFLASH_NUMFRAMES);
  // Keeps the index within the two texture arrays and the value slots: 9 becomes 6 and 0 becomes
  // 1.
  frameCount = std::clamp(wanted, 1, kMaxFrames);
  if (frameCount != wanted)
    zkPrintf("CFxMuzzleFlash: *** WARNING *** effect \"%s\" asks for %d frames; %d are played\n", def->name, wanted,
             frameCount);
  frameTime = ValueFloat(MUZZLEFLASH_FRAMETIME);
  for (int32_t i = 0; i < frameCount; ++i) {
    // Six flash slots run from value 8 to 13 and six umbrella slots from 2 to 7. A seventh flash
    // slot would read value 14, the red channel.
    flashTextures[i] = AcquireEffectTexture(values[MUZZLEFLASH_FLASHTEXTURE1 + i]);
    coneTextures[i] = AcquireEffectTexture(values[MUZZLEFLASH_UMBRELLATEXTURE1 + i]);
  }
  ZVector scale{1, 1, 1, 1};
  if (transform != nullptr) transform->GetScale(&scale);
  flashSize = scale.x;
  // The length grows with both scale and ratio: a scale of 2 and a ratio of 0.5 give 1, so the
  // cones reach 50 units.
  coneLengthScale = flashSize * ValueFloat(MUZZLEFLASH_TEXTURERATIO);
}

CFxMuzzleFlash::~CFxMuzzleFlash() {
  for (int32_t i = 0; i < kMaxFrames; ++i) {
    ReleaseEffectTexture(flashTextures[i]);
    ReleaseEffectTexture(coneTextures[i]);
  }
}

bool CFxMuzzleFlash::Update(float dt) {
  frameTimer += dt;
  if (frameTimer >= frameTime) {
    // Time past the limit is dropped and one call advances at most one frame. With a frame time of
    // 0.05 and a dt of 0.03 the frame changes on every second update, so 3 frames end on the
    // sixth.
    frameTimer = 0.0f;
    if (++currentFrame >= frameCount) {
      // Put back to 0 because frameCount itself may lie one past the end of the texture arrays.
      currentFrame = 0;
      return false;  // the flash is over
    }
  }
  // The base result is ignored; here only the end of the last frame ends the flash.
  CEffect::Update(dt);
  return true;
}

void CFxMuzzleFlash::Draw() {
  zdPushRenderState(ZRENDERSTATE_ALPHABLEND, 1, 0);
  zdPushRenderState(ZRENDERSTATE_BLENDMODE, 1, 0);
  zdPushRenderState(ZRENDERSTATE_DEPTHTEST, 3, 0);
  zdPushRenderState(ZRENDERSTATE_DEPTHWRITE, 0, 0);
  zdPushRenderState(ZRENDERSTATE_LIGHTING, 0, 0);
  zdPushRenderState(ZRENDERSTATE_STAGEENABLE, 0, 1);
  zdSetProjectionMode(1, 0);
  ZQuaternion q{0, 0, 0, 1};
  ZVector at{0, 0, 0, 1};
  if (transform != nullptr) {
    transform->GetRotation(&q);
    transform->GetPosition(&at);
  }
  ZMatrix world;
  zMatrixFromQuaternion(&world, &q);
  world.m[3][0] = at.x, world.m[3][1] = at.y, world.m[3][2] = at.z;
  zdSetWorldMatrix(&world);
  // The flash points along local -z. The star stands 5 units beyond the given position: 10 puts it
  // at z = -15.
  const float S = flashSize, L = coneLengthScale, z = -(ValueFloat(MUZZLEFLASH_UMBRELLAPOS) + 5.0f);
  ZVertex v[4] = {};
  const uint32_t colour =
      PackEffectColourUnit(ValueFloat(MUZZLEFLASH_RED), ValueFloat(MUZZLEFLASH_RED + 1),
                           ValueFloat(MUZZLEFLASH_RED + 2), ValueFloat(MUZZLEFLASH_RED + 3));
  // The star in front of the muzzle, twice with its texture turned about.
  zdSetTexture(0, EffectTexture(flashTextures[currentFrame]));
  // A diamond in strip order, bottom, right, left, top, reaching 25 units from its centre at a
  // scale of 1.
  const float star[4][3] = {{0, -25 * S, z}, {25 * S, 0, z}, {-25 * S, 0, z}, {0, 25 * S, z}};
  SetQuadPositions(v, star);
  static constexpr float kStarUV[4][2] = {{0, 0}, {0, 1}, {1, 0}, {1, 1}};
  // Each coordinate is 1 minus that of kStarUV, which turns the texture by half a turn on the same
  // corners.
  static constexpr float kStarTurnedUV[4][2] = {{1, 1}, {1, 0}, {0, 1}, {0, 0}};
  SetQuadSurface(v, colour, kStarUV);
  zdDrawPrimitive(ZPRIM_TRISTRIP, v, 4, ZFVF_VERTEX);
  SetQuadSurface(v, colour, kStarTurnedUV);
  zdDrawPrimitive(ZPRIM_TRISTRIP, v, 4, ZFVF_VERTEX);
  // The two cones along the barrel (the first corner of the upright one sits
  // at -5 S, as the flash was always drawn).
  zdSetTexture(0, EffectTexture(coneTextures[currentFrame]));
  static constexpr float kConeUV[4][2] = {{0, 1}, {1, 1}, {0, 0}, {1, 0}};
  // Colour and texture coordinates serve both cones; only the positions are replaced between the
  // two draws.
  SetQuadSurface(v, colour, kConeUV);
  const float upright[4][3] = {{0, -5 * S, 0}, {0, 15 * S, 0}, {0, -15 * S, -50 * L}, {0, 15 * S, -50 * L}};
  SetQuadPositions(v, upright);
  zdDrawPrimitive(ZPRIM_TRISTRIP, v, 4, ZFVF_VERTEX);
  // Lies across the upright quad, 30 units wide at a scale of 1; S sets the width and L the
  // length.
  const float flat[4][3] = {{-15 * S, 0, 0}, {15 * S, 0, 0}, {-15 * S, 0, -50 * L}, {15 * S, 0, -50 * L}};
  SetQuadPositions(v, flat);
  zdDrawPrimitive(ZPRIM_TRISTRIP, v, 4, ZFVF_VERTEX);
  // The world matrix and texture are not on the render state stack, so they are reset by hand.
  zdSetWorldMatrixIdentity();
  zdSetTexture(0, nullptr);
  zdPopRenderState(ZRENDERSTATE_STAGEENABLE);
  zdPopRenderState(ZRENDERSTATE_LIGHTING);
  zdPopRenderState(ZRENDERSTATE_DEPTHWRITE);
  zdPopRenderState(ZRENDERSTATE_DEPTHTEST);
  zdPopRenderState(ZRENDERSTATE_BLENDMODE);
  zdPopRenderState(ZRENDERSTATE_ALPHABLEND);
}

CEffect* MakeMuzzleFlash(EffectDefinition* definition, CEffectTransform* transform, float lifetime,
                         const uint32_t*) {
  // A caller must be ready for a null result: without a transform no effect is created.
  if (transform == nullptr) {
    zkPrintf("CFxMuzzleFlash: *** WARNING *** effect \"%s\" started without a place; not made\n", definition->name);
    return nullptr;
  }
  return new CFxMuzzleFlash(definition, transform, lifetime);
}

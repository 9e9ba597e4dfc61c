/*
 * Draws two textured quads at a point fixed on construction. The constructor sets their colours
 * and texture coordinates once; Draw then rewrites only the corner positions and, late in the
 * effect, the ripple's alpha. Update grows the ripple, while the billboard's frame and the fade
 * are worked out from the age at each draw. Both quads are turned by the same horizontal direction
 * to the camera.
 */
#include "game/fx/fx_splash.h"

#include <algorithm>
#include <cmath>

#include "engine/display/displaystate.h"
#include "engine/display/renderstate.h"
#include "engine/display/texture.h"
#include "engine/display/view.h"
#include "engine/kernel/zkernel.h"
#include "game/fx/fxdraw.h"

namespace {
// Strip order: lower and upper corner of one side, then of the other. The corner arrays in Draw
// must keep this order or the image is twisted.
constexpr float kQuadUV[4][2] = {{0, 1}, {0, 0}, {1, 1}, {1, 0}};
}

CFxSplash::CFxSplash(EffectDefinition* def, CEffectTransform* source, float life) : CEffect(def, source, life, 0, 0) {
  rippleTexture = AcquireEffectTexture(values[SPLASH_RIPPLESTEXTURE]);
  splashTexture = AcquireEffectTexture(values[SPLASH_TEXTURE]);
  if (transform != nullptr) transform->GetPosition(&position);
  position.w = 1.0f;
  rippleHalfSize = ValueFloat(SPLASH_RIPPLESIZE) * 100.0f;
  SetQuadSurface(splash,
                 PackEffectColourUnit(ValueFloat(SPLASH_RED), ValueFloat(SPLASH_RED + 1), ValueFloat(SPLASH_RED + 2),
                                      ValueFloat(SPLASH_RED + 3)),
                 kQuadUV);
  SetQuadSurface(ripple,
                 PackEffectColourUnit(ValueFloat(SPLASH_RIPPLERED), ValueFloat(SPLASH_RIPPLERED + 1),
                                      ValueFloat(SPLASH_RIPPLERED + 2), ValueFloat(SPLASH_RIPPLERED + 3)),
                 kQuadUV);
}

CFxSplash::~CFxSplash() {
  ReleaseEffectTexture(rippleTexture);
  ReleaseEffectTexture(splashTexture);
}

bool CFxSplash::Update(float dt) {
  rippleHalfSize += ValueFloat(SPLASH_RIPPLEDELTA) * 100.0f * dt;
  return CEffect::Update(dt);
}

int32_t CFxSplash::SplashFrame() const {
  // Rounded to the nearest frame and held on the last one: a frame index of
  // the count itself would wrap round to the first frame and flash it at
  // the end of the splash.
  const int32_t frames = ValueInt(SPLASH_FRAMES);
  const int32_t last = std::max(frames - 1, 0);
  const float time = ValueFloat(SPLASH_TIME);
  // Written as a negation so that a NaN time also takes this way out, before the division.
  if (!(time > 0.0f)) return last;
  // With 8 frames over 1 second, age 0.5 gives 4.5 and so frame 4; age 0.95 gives 8.1 and is held
  // at 7.
  const float f = std::min(float(frames) * age / time + 0.5f, float(last));
  return std::max(int32_t(f), 0);
}

void CFxSplash::Draw() {
  const float fadeTime = ValueFloat(SPLASH_RIPPLEFADETIME);
  if (age > fadeTime) {
    // Past the lifetime (or with no time left to fade in) the ripple is gone.
    const float left = lifetime - fadeTime;
    // Falls from 1 at the fade time to 0 at the lifetime: lifetime 3, fade time 1 and age 2 give
    // 0.5, an alpha of 63. The clamp below keeps the table index within 0 to 255.
    const float share = left > 0.0f ? (lifetime - age) / left : 0.0f;
    rippleAlpha = int32_t(std::clamp(share * 127.0f, 0.0f, 255.0f));
    for (ZVertex& v : ripple) v.diffuse = (v.diffuse & 0x00FFFFFFu) | zdColourTableAlpha[rippleAlpha];
  }
  zdPushRenderState(ZRENDERSTATE_ALPHABLEND, 1, 0);
  zdPushRenderState(ZRENDERSTATE_BLENDMODE, 1, 0);
  zdPushRenderState(ZRENDERSTATE_DEPTHTEST, 3, 0);
  zdPushRenderState(ZRENDERSTATE_DEPTHWRITE, 0, 0);
  zdSetWorldMatrixIdentity();
  const ZVector& eye = zdViewState.cameraPosition;
  // Height is left out, so the billboard turns about the vertical only and does not lean when the
  // camera looks down.
  float dx = eye.x - position.x, dz = eye.z - position.z;
  const float n = std::sqrt(dx * dx + dz * dz);
  if (n > 0.0f) {
    dx /= n, dz /= n;
  } else {
    dx = 0.0f, dz = 1.0f;  // the camera straight above: any upright facing will do
  }
  const float px = position.x, py = position.y, pz = position.z;
  if (age < ValueFloat(SPLASH_TIME)) {
    const float w = ValueFloat(SPLASH_WIDTH) * 100.0f / 2.0f;
    const float top = py + ValueFloat(SPLASH_HEIGHT) * 100.0f;
    // (dz, -dx) is the unit direction to the camera turned by a quarter, so the quad faces it.
    // With the camera along +z and a width of 2, the sides stand at px - 100 and px + 100.
    const float billboard[4][3] = {{px - w * dz, py, pz + w * dx},
                                   {px - w * dz, top, pz + w * dx},
                                   {px + w * dz, py, pz - w * dx},
                                   {px + w * dz, top, pz - w * dx}};
    SetQuadPositions(splash, billboard);
    ZTexture* t = EffectTexture(splashTexture);
    zdSetTextureFrame(t, SplashFrame());
    zdSetTexture(0, t);
    zdDrawPrimitive(ZPRIM_TRISTRIP, splash, 4, ZFVF_VERTEX);
  }
  // This is half a side: 50 gives a square 100 units wide, lying flat at the splash's height.
  const float h = rippleHalfSize;
  // Corners position +- h d +- h (d.z, 0, -d.x).
  const float square[4][3] = {{px - h * dx - h * dz, py, pz - h * dz + h * dx},
                              {px - h * dx + h * dz, py, pz - h * dz - h * dx},
                              {px + h * dx - h * dz, py, pz + h * dz + h * dx},
                              {px + h * dx + h * dz, py, pz + h * dz - h * dx}};
  SetQuadPositions(ripple, square);
  zdSetTexture(0, EffectTexture(rippleTexture));
  zdDrawPrimitive(ZPRIM_TRISTRIP, ripple, 4, ZFVF_VERTEX);
  zdSetTexture(0, nullptr);
  zdPopRenderState(ZRENDERSTATE_DEPTHWRITE);
  zdPopRenderState(ZRENDERSTATE_DEPTHTEST);
  zdPopRenderState(ZRENDERSTATE_BLENDMODE);
  zdPopRenderState(ZRENDERSTATE_ALPHABLEND);
}

// Can return null, so the caller has to test the result. The definition must be valid even then,
// since its name is printed.
CEffect* MakeSplash(EffectDefinition* definition, CEffectTransform* transform, float lifetime, const uint32_t*) {
  if (transform == nullptr) {
    zkPrintf("CFxSplash: *** WARNING *** effect \"%s\" started without a place; not made\n", definition->name);
    return nullptr;
  }
  return new CFxSplash(definition, transform, lifetime);
}

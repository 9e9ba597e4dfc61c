/*
 * Applies the screen effect level by capturing the frame in a render target and blending it back
 * over the back buffer. BeginCapture chooses where the frame goes, and EndCaptureAndDraw must
 * follow once the frame is drawn. The two share the target and the clear mask in the game
 * settings. A missing target is tolerated: the frame then goes to the back buffer and the end step
 * returns early.
 */
#include "game/fx/screenfx.h"

#include <new>

#include "engine/display/zdisplay.h"
#include "game/shell/gameconfig.h"
#include "game/shell/gamesettings.h"

CScreenFX* TheScreenFX = nullptr;

namespace {
constexpr float kNeutralLevel = 128.0f;

// Without settings the level counts as neutral, which turns the capture off.
float Level() { return TheGameSettings != nullptr ? TheGameSettings->saturation : kNeutralLevel; }

// The present's clear mask: 255 clears everything; 16 (depth only) keeps
// the colour the capture was drawn over.
void SetClearMask(uint32_t mask) {
  if (TheGameSettings != nullptr) TheGameSettings->gameClearMask = mask;
}
}  // namespace

int32_t CScreenFX::CreateTarget() {
  const int32_t w = TheGameSettings != nullptr ? TheGameSettings->screenWidth : zdDisplayState.screenWidth;
  const int32_t h = TheGameSettings != nullptr ? TheGameSettings->screenHeight : zdDisplayState.screenHeight;
  uint32_t flags = ZRENDERTARGET_NOALPHA;
  if (TheGameConfig.antialiasing) flags |= ZRENDERTARGET_OWNFORMAT;
  target = zdCreateRenderTarget(w, h, zdDisplayState.colourBits, zdDisplayState.zBits, flags);
  if (target == nullptr) return 0;
  // Reads back the size and depths of the target that was made, which need not be taken from the
  // request.
  zdGetRenderTargetInfo(target, &width, &height, &colourBits, &depthBits);
  return 1;
}

void CScreenFX::ReleaseTarget() {
  if (target != nullptr) zdDeleteRenderTarget(target);
  target = nullptr;
  // Returns drawing to the back buffer, so that the deleted target is no longer the selected one.
  zdSetRenderTarget(nullptr, 0, 0, 0, 0, 1.0f, 0);
}

void CScreenFX::BeginCapture() {
  // Undoes the 16 that EndCaptureAndDraw may have left in the previous frame.
  SetClearMask(255);
  if (Level() == kNeutralLevel) {
    zdSetRenderTarget(nullptr, 0, 0, 0, 0, 1.0f, 2);
    return;
  }
  // Without a target this selects and clears the back buffer.
  zdSetRenderTarget(target, 0, 0, 0, 255, 1.0f, 3);
}

void CScreenFX::EndCaptureAndDraw() {
  const float level = Level();
  if (target == nullptr || level == kNeutralLevel) return;
  zdSetRenderTarget(nullptr, 0, 0, 0, 0, 1.0f, 2);
  zdSetRenderTargetAsTexture(target, 0);
  // The quad's coordinates are centred on the screen, from minus half the size to plus half, and
  // need this mode; mode 1 is set again after the draw.
  zdSetProjectionMode(0, 0);
  const int32_t w = TheGameSettings != nullptr ? TheGameSettings->screenWidth : zdDisplayState.screenWidth;
  const int32_t h = TheGameSettings != nullptr ? TheGameSettings->screenHeight : zdDisplayState.screenHeight;
  // -w/2 rounds towards minus infinity.
  const float x0 = float(w >= 0 ? -((w + 1) / 2) : -(w / 2)), y0 = float(h >= 0 ? -((h + 1) / 2) : -(h / 2));
  // A width of 641 gives x0 = -321 and x1 = 320, so the quad spans the exact width for odd sizes
  // too.
  const float x1 = x0 + float(w), y1 = y0 + float(h);
  // The fraction is dropped and the index masked to 0-255: a level of 64.9 blends with alpha entry
  // 64.
  const int32_t alpha = int32_t(level);
  const uint32_t diffuse =
      zdColourTableRed[127] | zdColourTableGreen[127] | zdColourTableBlue[127] | zdColourTableAlpha[alpha & 255];
  // The v coordinate runs against y: y0 takes 1 and y1 takes 0.
  const ZVertex quad[4] = {{x0, y0, 0, 0, 0, 0, diffuse, 0, 1},
                           {x0, y1, 0, 0, 0, 0, diffuse, 0, 0},
                           {x1, y0, 0, 0, 0, 0, diffuse, 1, 1},
                           {x1, y1, 0, 0, 0, 0, diffuse, 1, 0}};
  zdPushRenderState(ZRENDERSTATE_ALPHABLEND, 1, 0);
  zdPushRenderState(ZRENDERSTATE_BLENDMODE, 0, 0);
  zdPushRenderState(ZRENDERSTATE_DEPTHWRITE, 0, 0);
  zdPushRenderState(ZRENDERSTATE_DEPTHTEST, 1, 0);
  zdPushRenderState(ZRENDERSTATE_TEXTUREWRAP, 0xC, 0);
  zdPushRenderState(ZRENDERSTATE_FOG, 0, 0);
  zdDrawPrimitiveLit(ZPRIM_TRISTRIP, quad, 4);
  zdPopRenderState(ZRENDERSTATE_FOG);
  zdPopRenderState(ZRENDERSTATE_TEXTUREWRAP);
  zdPopRenderState(ZRENDERSTATE_DEPTHTEST);
  zdPopRenderState(ZRENDERSTATE_DEPTHWRITE);
  zdPopRenderState(ZRENDERSTATE_BLENDMODE);
  zdPopRenderState(ZRENDERSTATE_ALPHABLEND);
  zdSetProjectionMode(1, 0);
  // Unbinds the capture, since the next frame may render into it again.
  zdSetTexture(0, nullptr);
  SetClearMask(16);
}

int32_t CreateScreenFX(CScreenFX** holder) {
  CScreenFX* fx = new (std::nothrow) CScreenFX;
  if (fx == nullptr) return 0;
  *holder = fx;
  // The result is not passed on: without a target the effect object still exists and the frame is
  // drawn directly.
  fx->CreateTarget();
  return 1;
}

void DestroyScreenFX(CScreenFX** holder) {
  if (*holder == nullptr) return;
  (*holder)->ReleaseTarget();
  // The target is released first, while the object that holds its pointer still exists.
  delete *holder;
  *holder = nullptr;
}

void BeginScreenFX(CScreenFX** holder) {
  if (*holder != nullptr) (*holder)->BeginCapture();
}

void EndScreenFX(CScreenFX** holder) {
  if (*holder != nullptr) (*holder)->EndCaptureAndDraw();
}

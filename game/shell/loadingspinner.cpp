// The loading spinner.
#include "game/shell/loadingspinner.h"

#include <cmath>

#include "engine/display/zdisplay.h"
#include "engine/kernel/zkernel.h"
#include "game/shell/bootgamestate.h"
#include "game/shell/gamesettings.h"
#include "game/shell/resources.h"

LoadingSpinner TheLoadingSpinner;

void LoadingSpinner::Initialise() {
  texture = new ResourceTexture(zkStringCRC("general\\spindisc"), "loading_cd.bmp");
  if (texture != nullptr && TheGameResourceManager != nullptr) TheGameResourceManager->Add(texture);
  angle = 0.0f;
  alpha = targetAlpha = 127.0f;
}

void LoadingSpinner::Show() {
  angle = 0.0f;
  alpha = targetAlpha = 127.0f;
}

// Without immediately only the target drops to 0, and the following Draw calls fade the disc out.
void LoadingSpinner::Hide(int immediately) {
  angle = 0.0f;
  targetAlpha = 0.0f;
  if (immediately) alpha = 0.0f;
}

// Also advances the turn and the fade, so both stand still while the texture is not loaded.
void LoadingSpinner::Draw() {
  if (texture == nullptr || !texture->IsLoaded() || TheGameSettings == nullptr) return;
  const float w = float(TheGameSettings->screenWidth), h = float(TheGameSettings->screenHeight);
  // Laid out for 640 by 480 and scaled: at 1280 by 960 the centre is (-440, -320) and the radius
  // 64. The radius follows the width alone, which keeps the disc round.
  const float cx = -220.0f * w / 640.0f, cy = -160.0f * h / 480.0f;
  const float radius = 40.0f * 0.8f * w / 640.0f;
  angle += 0.2f * FrameFactor;
  // Closes 5% of the gap at a FrameFactor of 1: from 127 towards 0 the first step gives 120.65.
  // The clamps below stop an overshoot from leaving the range used to index the colour tables.
  alpha += (targetAlpha - alpha) * 0.05f * FrameFactor;
  if (alpha < 0.0f) alpha = 0.0f;
  if (alpha > 127.0f) alpha = 127.0f;
  zdSetWorldMatrixIdentity();
  if (GameFont != nullptr && GameFont->font != nullptr) zdPrintText(GameFont->font, u" ", 1, 0.0f, 0.0f, 127, 127, 127, 127, nullptr, nullptr);
  zdPushProjectionMode(0);
  zdPushRenderState(ZRENDERSTATE_DEPTHWRITE, 0, 0);
  zdPushRenderState(ZRENDERSTATE_DEPTHTEST, 1, 0);
  zdPushRenderState(ZRENDERSTATE_ALPHABLEND, 1, 1);
  zdPushRenderState(ZRENDERSTATE_BLENDMODE, 0, 1);
  zdSetTexture(0, texture->texture);
  const int a = int(alpha);
  const uint32_t colour = zdColourTableRed[a] | zdColourTableGreen[a] | zdColourTableBlue[a] | zdColourTableAlpha[a];
  constexpr float kHalfPi = 1.5707964f, kPi = 3.1415927f;
  // The last two corners are swapped (270 degrees before 180) because a triangle strip needs
  // zigzag order to fill the square.
  const float angles[4] = {angle, angle + kHalfPi, angle + 3.0f * kHalfPi, angle + kPi};
  const float uv[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
  ZVertex v[4] = {};
  for (int i = 0; i < 4; ++i) {
    v[i].x = cx + radius * std::sin(angles[i]);
    v[i].y = cy + radius * std::cos(angles[i]);
    v[i].diffuse = colour;
    v[i].u = uv[i][0];
    v[i].v = uv[i][1];
  }
  zdDrawPrimitive(ZPRIM_TRISTRIP, v, 4, ZFVF_VERTEX);
  zdPopRenderState(ZRENDERSTATE_BLENDMODE);
  zdPopRenderState(ZRENDERSTATE_ALPHABLEND);
  zdPopRenderState(ZRENDERSTATE_DEPTHTEST);
  zdPopRenderState(ZRENDERSTATE_DEPTHWRITE);
  zdPopProjectionMode();
}

// Modifiers of animated splash pictures: colour fades and the scatter.
#include "engine/effects/teffects.h"
#include "engine/kernel/zmaths.h"

#include <cmath>

// Changes a splash's vertices in place from a progress value. The colour fade treats each channel
// by its mode: 0 writes a level, 1 scales the present one, other values leave it alone, and the
// two masks report that choice. Begin and End test the same alpha mode, so their push and pop
// balance. The scatter brings turned, displaced strips into place.
CZAnimSplashColourModifier::CZAnimSplashColourModifier(int redMode, int greenMode, int blueMode, int alphaMode)
    : modes_{redMode, greenMode, blueMode, alphaMode} {}

void CZAnimSplashColourModifier::Begin() {
  if (modes_[3] != 2) zdPushRenderState(ZRENDERSTATE_ALPHABLEND, 1, 0);
}

void CZAnimSplashColourModifier::End() {
  if (modes_[3] != 2) zdPopRenderState(ZRENDERSTATE_ALPHABLEND);
}

void CZAnimSplashColourModifier::Apply(float progress, CZAnimSplash* splash) {
  // For progress 0 to 1 both values suit a byte colour: 0.5 gives 63 and 128, so a scaled channel
  // of 200 becomes 100.
  const int set = static_cast<int>(progress * 127.0f);
  const int factor = static_cast<int>(progress * 256.0f);
  CZAnimSplashVertex* v = splash->Vertices();
  for (int i = 0, n = splash->VertexCount(); i < n; ++i) {
    for (int c = 0; c < 4; ++c) {
      if (modes_[c] == 0)
        v[i].colour[c] = static_cast<std::uint8_t>(set);
      else if (modes_[c] == 1)
        v[i].colour[c] = static_cast<std::uint8_t>(factor * v[i].colour[c] / 256);
    }
  }
}

std::uint32_t CZAnimSplashColourModifier::GetSetMask() {
  std::uint32_t m = 0;
  for (int c = 0; c < 4; ++c)
    if (modes_[c] == 0) m |= ZSPLASH_RED << c;
  return m;
}

std::uint32_t CZAnimSplashColourModifier::GetResetMask() {
  std::uint32_t m = 0;
  for (int c = 0; c < 4; ++c)
    if (modes_[c] == 1) m |= ZSPLASH_RED << c;
  return m;
}

void CZAnimSplashScatterModifier::Apply(float progress, CZAnimSplash* splash) {
  // Squaring slows the motion towards the end: progress 0 offsets strips by 1.5, progress 0.5 by
  // 0.375, progress 1 not at all.
  const float a = (1.0f - progress) * (1.0f - progress);
  ZMatrix turn;
  zMatrixRotationZ(&turn, a * 9.424778f);
  zdSetWorldMatrix(&turn);
  // The same seed every call gives the same scatter pattern every frame.
  zSetRandomSeed(0x251D53F3u);
  CZAnimSplashVertex* v = splash->Vertices();
  const CZAnimSplashStrip* s = splash->Strips();
  for (int i = 0, n = splash->StripCount(); i < n; ++i) {
    const int r = zRandom() % 360;
    const float angle = static_cast<float>(r) / 6.2831855f + a * 3.1415927f;
    const float dx = a * std::cos(angle) * 1.5f, dy = a * std::sin(angle) * 1.5f;
    for (int k = 0; k < s[i].count; ++k) {
      CZAnimSplashVertex& p = v[s[i].first + k];
      // Offsets add to the stored position, so repeated calls on the same vertices accumulate.
      p.x += dx;
      p.y += dy;
    }
  }
}

/*
 * Holds the HUD's arithmetic as free functions without stored state: callers pass the current
 * value, stage or alpha and apply the result themselves.
 */
#include "game/hud/hudrules.h"

#include <cmath>

#include "engine/kernel/zmaths.h"

HudColour HudBarColour(float f) {
  HudColour c{0.0f, 0.0f, 0.0f};
  if (f > 0.5f) {
    c.green = 1.0f;
    // At 0.75, d is 0.5 and the colour is half red, full green. Fractions above 1 stay green.
    const float d = 2.0f * (f - 0.5f);
    c.red = d > 1.0f ? 0.0f : 1.0f - d;
  } else if (f >= 0.25f) {
    c.red = 1.0f;
    const float g = 4.0f * (f - 0.25f);
    c.green = g > 1.0f ? 1.0f : g;
  } else {
    c.red = 1.0f;
  }
  return c;
}

float HudBarLength(float f) { return f * 0.63f + 0.02f; }
float HudArmourLength(float f) { return f * 0.69f + 0.02f; }

HudBlink HudBarBlink(float f, float alpha) {
  // Both tests need exact end values. The second ignores f, so a bar healed while faded out still
  // returns.
  if (f < 0.25f && alpha == 1.0f) return HUD_BLINK_OUT;
  if (alpha == 0.0f) return HUD_BLINK_IN;
  return HUD_BLINK_NONE;
}

int32_t HudCashStep(int32_t value, int32_t shown) {
  // The 64-bit difference cannot overflow. From 0 to 2350 the steps are 1000 twice, 100 three
  // times, 10 four times, then 1 ten times.
  const int64_t d = int64_t(value) - int64_t(shown);
  if (d > 1000) return shown + 1000;
  if (d > 100) return shown + 100;
  if (d > 10) return shown + 10;
  if (d > 0) return shown + 1;
  return shown;
}

int32_t HudGasStage(int32_t stage, float seconds) {
  if (stage == 0 && seconds <= 20.0f) return 1;
  if (stage == 1 && seconds <= 10.0f) return 2;
  if (stage == 2 && seconds <= 0.0f) return 3;
  return stage;
}

float SubtitleDuration(const char16_t* text) {
  int32_t n = 0;
  while (text != nullptr && text[n] != 0) ++n;
  return float(n) * 0.105f;
}

bool HudEdgeArrow(float x, float y, float depth, float* arrowX, float* arrowY, float* rotation) {
  // 40000 is 200 squared; the 1 is the vector's z.
  if (x * x + y * y + 1.0f < 40000.0f) return false;
  const ZVector v{x, y, 1.0f, 0.0f};
  ZVector d;
  zVectorNormalise(&d, &v);
  if (depth <= 0.0f) {
    d.x = -d.x;
    d.y = -d.y;
    d.z = -d.z;
  }
  *arrowX = 200.0f * d.x;
  *arrowY = 200.0f * d.y;
  float angle = std::acos(std::fmax(-1.0f, std::fmin(1.0f, d.y)));
  if (d.x > 0.0f) angle = -angle;
  *rotation = angle;
  return true;
}

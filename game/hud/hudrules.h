// The HUD's small rules, apart from the elements they drive: the bars'
// colour, length and blink, the damage counter's count step, the gas
// countdown's stages, a subtitle's time on screen and the edge arrow of the
// scope's partner and target markers.
#pragma once

#include <cstdint>

// Colour of a bar at fraction f: green when full, yellow at half, red below a
// quarter (blue is 0).
struct HudColour {
  float red, green, blue;
};
HudColour HudBarColour(float f);
// Scale x (and right-hand texture u) of a bar at fraction f; the armour bar
// has its own, longer range.
float HudBarLength(float f);
float HudArmourLength(float f);

// What the blink asks of a bar's alpha this frame.
enum HudBlink : int32_t {
  HUD_BLINK_NONE = 0,
  HUD_BLINK_OUT = 1,  // falls to 0 over kHudBlinkOutTime
  HUD_BLINK_IN = 2,   // rises to 1 over kHudBlinkInTime
};
constexpr float kHudBlinkOutTime = 0.5f;
constexpr float kHudBlinkInTime = 0.15f;
// Below a quarter a bar at full alpha starts to fade out; a bar faded out
// always comes back. A bar in the middle of a fade is left alone.
HudBlink HudBarBlink(float f, float alpha);

// The damage counter's next shown value: it closes on the value by 1000, 100,
// 10 or 1 a frame; a smaller value leaves it alone.
int32_t HudCashStep(int32_t value, int32_t shown);

// The gas countdown's stage after this frame's seconds: 0 running, 1 orange
// (20 s), 2 red (10 s), 3 run out (0 s). One stage a frame, never back.
int32_t HudGasStage(int32_t stage, float seconds);

// Seconds a subtitle line stays up: 0.105 s a character.
float SubtitleDuration(const char16_t* text);

// The edge arrow of a point projected to (x, y) pixels from the screen
// centre, y up, with its view depth: false (not shown) within about 200
// pixels of the centre; else the arrow's place on the 200-pixel circle and
// its rotation about z, pointing the other way when the point is behind the
// camera (depth 0 or less).
bool HudEdgeArrow(float x, float y, float depth, float* arrowX, float* arrowY, float* rotation);

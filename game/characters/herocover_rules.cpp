// The rules of the hero's cover play: the weapon zoom table, the stick's
// pop-out windows and lean weights, the end of a pop-out, the look input and
// the animations of a cover by weapon and cover type.
#include <cmath>

#include "game/characters/herocover.h"

ActionModeSettings TheActionModeSettings;
int32_t weaponModelRestored = 0;

namespace {

// Stick windows (radians of the stick's heading).
constexpr float kLeftFrom = 3.926991f;   // 225 degrees and on
constexpr float kUpFrom = 2.3561945f;    // 135 to 225 degrees
constexpr float kRightFrom = 0.7853981f; // 45 to 135 degrees
constexpr float kPopOutMagnitude = 0.9f;
constexpr float kPointBack = 0.5f;

// Zoomed field of view (degrees) and look divisor by ammunition class.
constexpr CoverZoom kCoverZoom[4] = {
    {23.0f, 6.0f},  // 0 pistol
    {40.0f, 9.0f},  // 1 shells
    {34.0f, 8.0f},  // 2 smg
    {28.0f, 7.0f},  // 3 rifle
};

// The lean segments by hands (one, two) and cover (low, high): rest, left, right, up.
constexpr int32_t kLeanAnims[2][2][4] = {
    {{21, 32, 33, 35},       // "p_1h_c_wb_breathe", "..leanleftbreathe", "..leanrightbreathe", "p_1h_c_wb_upbreathe"
     {67, 68, 69, 35}},      // "p_1h_s_wb_breathe", "..leanleftbreathe", "..leanrightbreathe", "p_1h_c_wb_upbreathe"
    {{137, 139, 140, 144},   // "p_2h_c_wb_breathe", "..leanleftbreathe", "..leanrightbreathe", "p_2h_c_wb_upbreathe"
     {180, 181, 182, 144}},  // "p_2h_s_wb_breathe", "..leanleftbreathe", "..leanrightbreathe", "p_2h_c_wb_upbreathe"
};

bool shotgunKind(int32_t kind) { return kind == 5 || kind == 6; }

}  // namespace

CoverZoom CoverZoomOf(int32_t ammoClass) { return kCoverZoom[ammoClass >= 0 && ammoClass < 4 ? ammoClass : 0]; }

int32_t PopOutSide(float magnitude, float heading, uint8_t leanBits) {
  if (!(magnitude > kPopOutMagnitude)) return POPSIDE_NONE;
  if (heading >= kLeftFrom) return (leanBits & 1) ? POPSIDE_LEFT : POPSIDE_NONE;
  if (heading >= kUpFrom) return (leanBits & 4) ? POPSIDE_UP : POPSIDE_NONE;
  if (heading >= kRightFrom) return (leanBits & 2) ? POPSIDE_RIGHT : POPSIDE_NONE;
  return POPSIDE_NONE;
}

void WantedLeanWeights(float x, float y, float magnitude, uint8_t leanBits, bool reframing, float out[4]) {
  if (reframing) {
    out[0] = 1.0f;
    out[1] = out[2] = out[3] = 0.0f;
    return;
  }
  out[0] = 1.0f - magnitude;
  out[1] = (leanBits & 1) ? std::fmax(0.0f, -x) : 0.0f;
  out[2] = (leanBits & 2) ? std::fmax(0.0f, x) : 0.0f;
  out[3] = (leanBits & 4) ? std::fmax(0.0f, -y) : 0.0f;
}

bool StickEndsPopOut(int32_t side, float x, float y, float magnitude, int32_t holdDirToPopOut) {
  if (holdDirToPopOut) return magnitude < kPopOutMagnitude;
  return (side == POPSIDE_LEFT && x > kPointBack) || (side == POPSIDE_RIGHT && x < -kPointBack) ||
         (side == POPSIDE_UP && y > kPointBack);
}

void CoverLookInput(float magnitude, float x, float y, bool zoomedOut, int32_t ammoClass, float out[2]) {
  const ActionModeSettings& s = TheActionModeSettings;
  float g = magnitude * s.mouseControlVal;
  if (s.usePcAnalogueStick) g = std::pow(magnitude, std::log(s.bias) / std::log(0.5f)) * 0.005f;
  if (zoomedOut) g /= CoverZoomOf(ammoClass).lookDivisor;
  out[0] = x == 0.0f ? 0.0f : -(g * x / s.xInputDamping);
  out[1] = -(2.0f * g * y / s.yInputDamping);
}

int32_t CoverAimAnim(int32_t weaponKind) {
  switch (weaponKind) {
    case 4: return 75;                                   // "p_1h_s_wb_popup_breathe_rev"
    case 5: case 6: return 187;                          // "p_2h_s_wb_popup_shotgun_breathe"
    case 7: case 10: case 11: case 12: return 198;       // "p_2h_s_wb_popup_breathe"
    case 8: return 76;                                   // "p_1h_s_wb_popup_breathe_uzi"
    default: return 74;                                  // "p_1h_s_wb_popup_breathe"
  }
}

int32_t CoverPopInAnim(int32_t side, int32_t weaponKind, int32_t coverType, float* speed) {
  const bool shotgun = shotgunKind(weaponKind);
  if (side == POPSIDE_UP) {
    *speed = -1.2f;
    return shotgun ? 148 : 36;  // "p_2h_c_wb_popup" / "p_1h_c_wb_popup", backwards
  }
  const bool left = side == POPSIDE_LEFT;
  if (coverType == 0) {
    *speed = 1.2f;
    return shotgun ? (left ? 149 : 150) : (left ? 37 : 38);  // "p_*_sc_popin_left" / "_right"
  }
  *speed = -1.2f;
  return shotgun ? (left ? 185 : 186) : (left ? 72 : 73);  // "p_*_s_wb_popoutleft" / "right", backwards
}

int32_t CoverRestAnim(int32_t hands, int32_t coverType) {
  return kLeanAnims[hands == 1 ? 0 : 1][coverType == 0 ? 0 : 1][0];
}

void CoverLeanAnims(int32_t hands, int32_t coverType, int32_t out[4]) {
  const int32_t* row = kLeanAnims[hands == 1 ? 0 : 1][coverType == 0 ? 0 : 1];
  for (int i = 0; i < 4; ++i) out[i] = row[i];
}

// The hero's aiming rules (see playeraim_rules.h).
#include "game/characters/playeraim_rules.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float kDegree = 0.017453292f;

bool inRange(int32_t v, int32_t lo, int32_t hi) { return v >= lo && v <= hi; }

}  // namespace

// The standard setting keeps the defaults of LookTuning; the alternative replaces the eight
// values. Its smaller curve factors and steps make the look slower, and moveDamping 0.5 lets
// walking slow it further.
LookTuning HeroLookTuning(int32_t alternative) {
  LookTuning t;
  if (alternative) {
    t.fineX = 0.045f;
    t.coarseX = 0.065f;
    t.fineY = 0.025f;
    t.coarseY = 0.045f;
    t.accelStepX = 0.65f;
    t.accelStepY = 0.2f;
    t.moveDamping = 0.5f;
    t.actionAimScale = 0.3f;
  }
  return t;
}

// Squaring drops the sign of u, so the answer is a magnitude: u = -0.5 with b = 0.4 gives 0.1. The
// caller keeps the direction separately.
float LookResponse(float u, float b, bool fadeBlocks) {
  u = std::clamp(u, -1.0f, 1.0f);
  if (fadeBlocks) return 0.0f;
  if (std::fabs(u) < kLookDeadZone) return 0.0f;
  return b * u * u;
}

void LookRateAxis::Step(float target, bool useFine, float step) {
  const int32_t f = useFine ? 1 : 0;
  if (f != fine) accumulator = 0.0f;
  fine = f;
  // The step itself grows: with step 1 a resting rate goes 0.01, 0.03, 0.06. It may pass the
  // target, and the next call then sets it back to the target and restarts the ramp.
  if (target > rate) {
    accumulator += 0.01f * step;
    rate += accumulator;
  } else if (target < rate) {
    rate = target;
    accumulator = 0.0f;
  }
}

float LookSensitivity(float optionSensitivity) {
  return std::clamp(optionSensitivity * kSensitivityScale, 0.1f, kSensitivityScale);
}

void BodyPitchLimits(int32_t a, float* lo, float* hi) {
  float l = -20.0f, h = 30.0f;
  if (inRange(a, 24, 31) || inRange(a, 129, 136)) {
    l = -20.0f, h = 25.0f;
  } else if (inRange(a, 48, 53) || a == 59 || inRange(a, 89, 94) || inRange(a, 159, 164) || a == 172) {
    l = -25.0f, h = 30.0f;
  } else if (a == 56 || a == 88 || a == 167) {
    l = -30.0f, h = 20.0f;
  }
  *lo = l * kDegree;
  *hi = h * kDegree;
}

float ClampAimPitch(float pitch) { return std::clamp(pitch, kAimPitchMin, kAimPitchMax); }

// At 1000 the radius is 30, or 60 when wide.
float LockOnScreenRadius(float d, bool wide) {
  const float r = (1.0f - std::min(1.0f, d / kLockOnRadiusRange)) * kLockOnScreenRadius;
  return wide ? 2.0f * r : r;
}

// This falls off half as fast as LockOnScreenRadius: 45 at 1000 and 30 at 2000.
float RangeTargetScreenRadius(float d, bool wide) {
  const float r = (1.0f - 0.00025f * d) * kLockOnScreenRadius;
  return wide ? 2.0f * r : r;
}

int32_t LockOnButton::Step(bool held, int32_t lockOnHeld, bool candidate, bool sniper, bool sniperGrip) {
  switch (state) {
    case 0: state = held ? 1 : 0; break;
    case 1:
    case 2: state = held ? 2 : 0; break;
    case 3: if (!held) state = 0; break;
    default: state = 0; break;
  }
  if (state == 0) lockOnHeld = 0;
  // A press that meets no candidate must be released before a lock.
  if (!lockOnHeld && (state == 1 || state == 2) && !candidate) state = 3;
  return (state == 1 || state == 2) && !sniper && !sniperGrip ? 1 : 0;
}

bool ShouldDropLockOn(const LockOnTargetState& t) {
  return t.distance > t.weaponRange || !t.active || t.enemyDying || t.rangeTargetDown;
}

bool RangeTargetLockable(int32_t state) { return !(state == 4 || state == 5 || (state >= 8 && state <= 11)); }

bool RangeTargetDown(int32_t state) { return state == 4 || state == 5; }

float WrapAimAngle(float a) {
  constexpr float kPi = 3.14159265f, kTwoPi = 6.2831853f;
  // NaN fails both comparisons and becomes 0, as do huge values.
  if (!(a > -1.0e6f && a < 1.0e6f)) return 0.0f;
  a = std::fmod(a + kPi, kTwoPi);
  // fmod keeps the sign of its input, so a negative remainder is moved up one turn first. An angle
  // of 3.5 comes out as about -2.78.
  if (a < 0.0f) a += kTwoPi;
  return a - kPi;
}

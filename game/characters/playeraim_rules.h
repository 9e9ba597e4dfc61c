// The hero's aiming rules: the look response curves and the look-rate ramp,
// the aim and body pitch limits, and the lock-on button, screen radius and
// drop rules. PlayerEntity's aiming calls these with its own fields.
#pragma once

#include <cstdint>

// Process-wide tuning of the look curves: the standard and the alternative
// control setting.
struct LookTuning {
  float fineX = 0.5f, coarseX = 0.5f, fineY = 0.4f, coarseY = 0.4f;
  float accelStepX = 1.0f, accelStepY = 1.0f;
  float moveDamping = 0.0f;
  float actionAimScale = 1.0f;
};
// The tuning of a control setting (0 standard, 1 alternative).
LookTuning HeroLookTuning(int32_t alternative);

constexpr float kLookDeadZone = 0.002f;
constexpr float kLookFineSplit = 1.0f;
constexpr float kSensitivityScale = 3.4f;
constexpr float kFreeAimDeadZone = 0.025f;
constexpr float kFreeAimFollowInside = 0.25f;
constexpr float kFreeAimFollowOutside = 0.4f;
constexpr float kAimPitchMin = -1.0471976f;  // -60 degrees
constexpr float kAimPitchMax = 0.7853982f;   // +45 degrees
constexpr float kAutoLevelSpeedSquared = 4.0f;
constexpr float kAutoLevelRate = 0.05f;
constexpr float kAutoLevelPitch = 0.06981317f;  // 4 degrees
constexpr float kLockOnScreenRadius = 60.0f;
constexpr float kLockOnRadiusRange = 2000.0f;
constexpr float kAimSlerpNewTarget = 0.2f;
constexpr float kSniperRateFactor = 0.3f;
constexpr float kFreeAimRayLength = 5000.0f;

// One response curve with its factor b: 0 while the screen fade blocks the
// view, 0 inside the dead zone, else b u^2 (u clamped to -1..1).
float LookResponse(float u, float b, bool fadeBlocks);

// The look rate of one axis as it ramps: the accumulator restarts when the
// fine/coarse choice changes; rates rise by growing steps and fall at once.
struct LookRateAxis {
  float rate = 0.0f;
  float accumulator = 0.0f;
  int32_t fine = 1;
  // target: the curve's answer (0 when the stick is at rest); step: the
  // acceleration step (0.1 in action mode).
  void Step(float target, bool useFine, float step);
};

// The options' sensitivity times 3.4, clamped to 0.1..3.4.
float LookSensitivity(float optionSensitivity);

// Body pitch limits (radians) by the animation on the whole-body channel.
void BodyPitchLimits(int32_t channel2Anim, float* minPitch, float* maxPitch);

float ClampAimPitch(float pitch);

// The screen radius within which a lock-on target is taken at a horizontal
// distance (0 from 2000 on), doubled while the wide-lock flag is set.
float LockOnScreenRadius(float horizontalDistance, bool wide);
// The same for the targets of the target range.
float RangeTargetScreenRadius(float horizontalDistance, bool wide);

// The lock-on button: 0 idle, 1 pressed, 2 held, 3 waiting for release.
struct LockOnButton {
  int32_t state = 0;
  // One step: answers the new lockOnHeld from the held button, the current
  // lockOnHeld, whether a candidate exists, sniper mode and whether the
  // weapon in hand is the sniper rifle (grip class 4).
  int32_t Step(bool held, int32_t lockOnHeld, bool candidate, bool sniper, bool sniperGrip);
};

// Why a held lock is dropped, by the first rule that holds (0: kept).
struct LockOnTargetState {
  float distance = 0.0f;   // from the hero's head to the target point
  float weaponRange = 0.0f;
  bool active = true;
  bool enemyDying = false;   // an enemy target in the Dying state
  bool rangeTargetDown = false;  // a target-range target in state 4 or 5
};
bool ShouldDropLockOn(const LockOnTargetState& t);
// A target of the range in one of these states may be locked on: not going
// down (4, 5), hidden (8) or leaving (9-11).
bool RangeTargetLockable(int32_t state);
// A lock on a range target in one of these states is dropped (4, 5).
bool RangeTargetDown(int32_t state);

// Wraps an angle into -pi..pi.
float WrapAimAngle(float a);

// The hero's movement rules: the move stick's direction sectors and classes,
// the locomotion state they choose, the speed of each state, the smoothed
// velocity, the fall and landing clocks and the eye height. PlayerEntity's
// control step calls these with its own fields.
#pragma once

#include <cmath>
#include <cstdint>

// Locomotion states the hero's control chooses (the character's moveState).
enum HeroMoveState : int32_t {
  HMS_IDLE = 0,
  HMS_WALK_N = 1,
  HMS_WALK_W = 2,
  HMS_WALK_E = 3,
  HMS_WALK_S = 4,
  HMS_WALK_NW = 5,
  HMS_WALK_NE = 6,
  HMS_WALK_SW = 7,
  HMS_WALK_SE = 8,
  HMS_JOG_N = 9,
  HMS_JOG_W = 10,
  HMS_JOG_E = 11,
  HMS_JOG_S = 12,
  HMS_JOG_NW = 13,
  HMS_JOG_NE = 14,
  HMS_CROUCH_IDLE = 17,
  HMS_DEAD = 26,
  HMS_RUN = 27,
  HMS_ROLL_LEFT = 28,
  HMS_ROLL_RIGHT = 29,
  HMS_ROLL_FORWARD = 30,
  HMS_FALLING = 31,
  HMS_NOT_STARTED = 32,
  HMS_NONE = 33,
};

constexpr int32_t kNoMoveDirection = 8;

// Tuning of the hero's movement (one set for both heroes).
constexpr float kMoveStickDeadZone = 0.4f;
constexpr float kStickHalfSquared = 0.5f;
constexpr float kStickFullSquared = 0.7f;
constexpr float kLookStickGain = 1.1f;
constexpr float kVelocitySmoothing = 0.3f;  // per sixtieth
constexpr float kSpeedScale = 1.0f;
constexpr float kFallDelay = 5.0f;     // sixtieths off the ground before the fall starts
constexpr float kLandingTime = 30.0f;  // sixtieths
constexpr float kCrouchCooldown = 0.3f;  // seconds
constexpr float kIdleFidgetTime = 500.0f;  // sixtieths
constexpr float kGunRaisedTime = 100.0f;   // sixtieths
constexpr float kEyeHeightStanding = 200.0f;
constexpr float kEyeHeightCrouched = 150.0f;
constexpr float kEyeHeightRate = 0.3f;  // per sixtieth

// The move stick's sectors: moveDir8 0-7 clockwise from forward, moveDir4
// 0, 2, 4, 6 (forward, right, back, left), 8 for none (a stick shorter than
// the dead zone). y negative is forward.
struct MoveDirections {
  int32_t dir8 = kNoMoveDirection;
  int32_t dir4 = kNoMoveDirection;
};
MoveDirections ClassifyMoveStick(float x, float y);

// The stick's class by its squared length: full (run), half (jog) or neither.
struct StickClass {
  bool full = false;
  bool half = false;
};
StickClass ClassifyStickLength(float x, float y);

// What the state choice reads.
struct MoveChoiceInput {
  MoveDirections dirs;
  StickClass stick;
  bool crouched = false;
  bool rollRequested = false;
  bool cutsceneRunning = false;
  int32_t moveState = HMS_IDLE;  // the current state (31 keeps falling)
};
// The locomotion state chosen this step; HMS_NONE where a table lists none.
int32_t ChooseHeroMoveState(const MoveChoiceInput& in);

// Speed of a state in units per sixtieth (before the speed scale); updates
// wasRunning as the run and the other states decide.
float HeroMoveStateSpeed(int32_t state, bool* wasRunning);

// Whether the state is one of the three rolls.
inline bool IsHeroRoll(int32_t state) { return state >= HMS_ROLL_LEFT && state <= HMS_ROLL_FORWARD; }

// One component of the smoothed velocity: moves 0.3 x dt60 of the way to the
// desired value.
inline float SmoothHeroVelocity(float velocity, float desired, float dt60) {
  return velocity + (desired - velocity) * kVelocitySmoothing * dt60;
}

// The eye height one step on: towards 150 while crouched or landing, else 200.
inline float StepEyeHeight(float eyeHeight, bool lowered, float dt60) {
  const float target = lowered ? kEyeHeightCrouched : kEyeHeightStanding;
  return eyeHeight + (target - eyeHeight) * kEyeHeightRate * dt60;
}

// The pace of the turn on the spot, relative to the animation's own: twice
// the routed look stick's |x| + |y|, at most 1 and at least 0.3; a look stick
// at rest gives 1.
inline float TurnOnSpotPace(float lookX, float lookY) {
  const float s = 2.0f * (std::fabs(lookX) + std::fabs(lookY));
  if (s == 0.0f || s > 1.0f) return 1.0f;
  return s < 0.3f ? 0.3f : s;
}

// The fall and landing clocks of the control step.
struct HeroFallClock {
  float fallTime = 0.0f;   // sixtieths off the ground
  float landTimer = 0.0f;  // sixtieths left in the landing
  bool falling = false;
  // What the step must do besides the clocks.
  enum Event : int32_t { NONE = 0, START_FALL = 1, LAND = 2, LANDING_OVER = 3, LANDED_QUIETLY = 4 };
  // One control step with the body airborne or on the ground.
  Event Step(bool airborne, float dt60);
  bool Landing() const { return landTimer > 0.0f; }
};

// The upper-body lean (yaw, pitch in degrees) by the first matching case, or
// false when no case holds (both offsets then relax towards 0).
struct LeanInput {
  int32_t channel2Anim = -1;  // hero animation id playing on the whole-body channel
  int32_t sequenceHead = -1;  // hero animation id heading the whole-body sequence
  int32_t moveDir8 = kNoMoveDirection;
  bool moving = false;  // jog or run class
  bool twoHanded = false;
};
bool ChooseUpperBodyLean(const LeanInput& in, float* yawDegrees, float* pitchDegrees);

// The hero's movement rules (see playermove.h).
#include "game/characters/playermove.h"

#include <cmath>
#include <initializer_list>

namespace {

constexpr float kPi = 3.14159265f;
constexpr float kTwoPi = 6.2831853f;

bool anyOf(int32_t v, std::initializer_list<int32_t> list) {
  for (int32_t x : list)
    if (v == x) return true;
  return false;
}

// Per moveDir8: walk, jog, crouch walk, roll (HMS_NONE: none; -1: the
// sideways rule decides the walk).
struct ChoiceRow {
  // HMS_NONE in the roll column is returned as the choice itself, not replaced by a walk or jog.
  int32_t walk, jog, crouch, roll;
};
constexpr ChoiceRow kChoice[8] = {
    {HMS_WALK_N, HMS_JOG_N, 18, HMS_ROLL_FORWARD},  {HMS_WALK_NE, HMS_JOG_NE, 22, HMS_ROLL_RIGHT},
    {-1, HMS_JOG_E, 19, HMS_ROLL_RIGHT},            {-1, HMS_JOG_E, 23, HMS_NONE},
    {HMS_WALK_S, HMS_JOG_S, 20, HMS_NONE},          {HMS_WALK_SW, HMS_JOG_W, 24, HMS_NONE},
    {-1, HMS_JOG_W, 21, HMS_ROLL_LEFT},             {-1, HMS_JOG_NW, 25, HMS_ROLL_LEFT},
};

}  // namespace

// Negating y puts forward at angle 0, and the added eighth of pi centres each sector on its
// direction. Full right gives 5/8 pi, so f is 5/16, dir8 is 2 and dir4 is 2. A diagonal shares the
// dir4 of the direction before it: forward-right is dir8 1, dir4 0.
MoveDirections ClassifyMoveStick(float x, float y) {
  MoveDirections d;
  if (std::sqrt(x * x + y * y) < kMoveStickDeadZone) return d;
  float a = std::atan2(x, -y) + kPi / 8.0f;
  // atan2 is bounded, so only a NaN fails this test; it then counts as forward.
  if (!(a > -100.0f && a < 100.0f)) a = 0.0f;
  a = std::fmod(a, kTwoPi);
  // Directions left of forward come out negative: full left is -3/8 pi, which wraps to 13/8 pi and
  // gives dir8 6.
  if (a < 0.0f) a += kTwoPi;
  const float f = a / kTwoPi;
  d.dir8 = int32_t(8.0f * f);
  // A tiny negative angle can round to a full turn when wrapped. Uncapped, that would give 8, the
  // value for no direction.
  if (d.dir8 > 7) d.dir8 = 7;
  d.dir4 = 2 * int32_t(4.0f * f);
  if (d.dir4 > 6) d.dir4 = 6;
  return d;
}

// The thresholds are squared, so no root is needed: full starts at a length of about 0.84, half at
// about 0.71. Full leaves half false.
StickClass ClassifyStickLength(float x, float y) {
  StickClass c;
  const float s = x * x + y * y;
  if (s >= kStickFullSquared)
    c.full = true;
  else if (s >= kStickHalfSquared)
    c.half = true;
  return c;
}

int32_t ChooseHeroMoveState(const MoveChoiceInput& in) {
  const int32_t dir8 = in.dirs.dir8, dir4 = in.dirs.dir4;
  // Falling persists only while the stick gives no direction; with one, the table below chooses
  // the state.
  if (dir8 < 0 || dir8 > 7) {
    if (in.moveState == HMS_FALLING) return HMS_FALLING;
    return in.crouched ? HMS_CROUCH_IDLE : HMS_IDLE;
  }
  const ChoiceRow& row = kChoice[dir8];
  const bool roll = in.rollRequested && !in.cutsceneRunning;
  const bool sideways = dir4 == 2 || dir4 == 6;
  // There is no backward roll: a roll request backwards walks or jogs.
  if (roll && (sideways || dir4 == 0)) return row.roll;
  if (in.crouched) return row.crouch;
  // Only straight forward can run. A full stick at dir8 1 still gives HMS_JOG_NE.
  if (in.stick.full || in.stick.half) return dir8 == 0 && in.stick.full ? HMS_RUN : row.jog;
  // The rows with -1 are 2, 3, 6 and 7, whose dir4 is 2 or 6, so the choice is just east or west.
  if (row.walk >= 0) return row.walk;
  return dir4 == 2 ? HMS_WALK_E : HMS_WALK_W;
}

// wasRunning carries over between calls: 27 sets it, and a following 30 returns 9 instead of 7.
// States that neither set nor clear it, such as the walks, keep it.
float HeroMoveStateSpeed(int32_t state, bool* wasRunning) {
  bool running = false;
  float speed = 0.0f;
  switch (state) {
    case 1: case 5: case 6: case 7: case 8: speed = 2.5f; break;
    case 2: case 3: speed = 3.0f; break;
    case 4: speed = 2.0f; break;
    case 9: speed = 5.5f; break;
    case 10: case 11: case 12: speed = 7.0f; break;
    case 13: case 14: case 15: case 16: case 28: case 29: speed = 6.0f; break;
    case 18: case 20: speed = 2.8f; break;
    case 19: case 21: speed = 1.8f; break;
    case 22: case 23: case 24: case 25: speed = 2.25f; break;
    case 27: speed = 9.5f; running = true; break;
    case 30:
      // A forward roll out of a run is faster; it leaves the flag as it was.
      return *wasRunning ? 9.0f : 7.0f;
    default: break;
  }
  // The run sets the flag; the forward jog and every state without speed clear it.
  if (running)
    *wasRunning = true;
  else if (state == 9 || speed == 0.0f)
    *wasRunning = false;
  return speed;
}

// With dt60 at 1 the fifth airborne step returns START_FALL, once per fall. Touching down after
// that starts the 30 sixtieths of landing, which count from the next grounded step. A shorter hop
// returns LANDED_QUIETLY and leaves landTimer alone.
HeroFallClock::Event HeroFallClock::Step(bool airborne, float dt60) {
  if (airborne) {
    fallTime += dt60;
    if (fallTime >= kFallDelay && !falling) {
      falling = true;
      return START_FALL;
    }
    return NONE;
  }
  if (fallTime != 0.0f) {
    const bool fell = falling;
    if (fell) landTimer = kLandingTime;
    fallTime = 0.0f;
    falling = false;
    return fell ? LAND : LANDED_QUIETLY;
  }
  if (landTimer > 0.0f) {
    landTimer -= dt60;
    if (landTimer <= 0.0f) {
      landTimer = 0.0f;
      return LANDING_OVER;
    }
  }
  return NONE;
}

// The order of the cases matters, as the first match wins. On false, yaw and pitch are left
// unwritten, so the caller must not read them as a new target.
bool ChooseUpperBodyLean(const LeanInput& in, float* yaw, float* pitch) {
  auto set = [&](float y, float p) {
    *yaw = y;
    *pitch = p;
    return true;
  };
  const int32_t ch = in.channel2Anim, head = in.sequenceHead, d = in.moveDir8;
  if (anyOf(ch, {103, 105})) return set(15.0f, 0.0f);
  if (anyOf(ch, {203, 205}) && anyOf(head, {168, 43})) return set(-15.0f, -10.0f);
  if (anyOf(ch, {204, 206}) && anyOf(head, {168, 43})) return set(-20.0f, -20.0f);
  if (in.moving && !in.twoHanded && anyOf(head, {57, 20, 43, 19, 107, 109})) {
    if (d == 5) return set(0.0f, 20.0f);
    if (d == 1) return set(-10.0f, -10.0f);
    if (d == 0 || d == 4) return set(-30.0f, -10.0f);
    if (d == 2 || d == 3) return set(20.0f, 20.0f);
    if (d == 6 || d == 7) return set(-10.0f, 20.0f);
  }
  if (in.moving && in.twoHanded && anyOf(head, {168, 125, 43, 19}) && !anyOf(d, {2, 3, 8})) {
    if (anyOf(d, {5, 6, 7})) return set(0.0f, -10.0f);
    if (d == 4) return set(0.0f, -20.0f);
    if (d == 0) return set(-20.0f, -30.0f);
    if (d == 1) return set(0.0f, 10.0f);
  }
  if (!in.moving && !in.twoHanded && anyOf(head, {57, 43, 107})) {
    if (d == 0 || d == 4) return set(0.0f, 10.0f);
    if (anyOf(d, {1, 2, 3})) return set(-10.0f, 20.0f);
    if (anyOf(d, {5, 6, 7})) return set(-40.0f, 20.0f);
  }
  if (!in.moving && in.twoHanded && anyOf(head, {168, 43}) && anyOf(d, {5, 6, 7})) return set(-30.0f, 0.0f);
  return false;
}

// Camera controllers: a free-flying camera and one that orbits a point, both
// steered by input channels.
#include "engine/effects/teffects.h"

namespace {

// Turns input channel values into camera motion. BindInput creates channels in a map the
// controller owns, while SetChannels takes the caller's; whichever ran last fills channels_. Setup
// stores the start values and scales, and each Update reads the channels, wraps the angles and
// passes the result to camera_. The fly camera moves its own position along the view, while the
// orbit camera derives its eye from a target, two angles and a distance.
constexpr float kFullTurn = 6.2831855f;

// Slots shared by both controllers. After them the fly camera has strafe, turbo and slow at 3 to
// 5, the orbit camera turbo and slow at 3 and 4.
enum { kLeftRight, kUpDown, kForwardBack };

// A missing channel reads as 0, so Update works with some controls left out.
int Value(const ZInputChannel* channel) { return channel ? channel->value : 0; }

// The pad codes of one channel: the same three inputs on pad p (bits 16-19).
void BindPad(ZInputChannel* channel, int pad, std::uint32_t a, std::uint32_t b, std::uint32_t c) {
  if (!channel || pad < 0) return;
  // Pad 2 turns code 0x14000A7 into 0x14200A7; a negative pad has already been turned away, which
  // leaves only the non-pad bindings.
  const std::uint32_t p = static_cast<std::uint32_t>(pad & 0xF) << 16;
  ziBindInput(channel, a | p, 0);
  ziBindInput(channel, b | p, 0);
  ziBindInput(channel, c | p, 0);
}

// A fresh map of `count` channels, or the existing one emptied.
ZInputMap* PrepareMap(ZInputMap* map, int count) {
  // An existing map is reused whatever the count, so rebinding for another pad does not create a
  // second map.
  if (map) {
    ziClearMap(map);
    return map;
  }
  return ziCreateMap(count);
}

}  // namespace

// Corrects by a single turn, which is enough for small steps from a wrapped angle: -0.1 becomes
// about 6.18, but 13 becomes about 6.72 and is still above a full turn.
float zeWrapAngle(float angle) {
  if (angle < 0.0f)
    angle += kFullTurn;
  else if (angle > kFullTurn)
    angle -= kFullTurn;
  return angle;
}

CZCameraController::~CZCameraController() {
  zaDeleteCamera(&camera_);
  // Only the controller's own map is destroyed; channels given through SetChannels stay the
  // caller's.
  if (ownMap_) ziDestroyMap(ownMap_);
}

ZCamera* CZCameraController::Activate() { return zaSetActiveCamera(&camera_); }

// ---- Fly ---------------------------------------------------------------------

CZFlyCameraController::CZFlyCameraController() {
  // The camera is given the address of position_, so Update changes that vector without passing it
  // on again. The controller must therefore stay at the same address while the camera exists.
  zaCreateCamera(&camera_, 0, ZCAMERASPEC_VECTOR, static_cast<const ZVector*>(&position_), 0.0,
                 ZCAMERASPEC_ANGLES, 0.0, 0.0, 0.0, 5);
}

void CZFlyCameraController::BindInput(int pad) {
  ownMap_ = PrepareMap(ownMap_, 6);
  if (!ownMap_) return;
  ZInputChannel** c = channels_;
  c[0] = ziCreateChannel(ownMap_, "LeftRight", 3, 2, 0, 0, 0);
  c[1] = ziCreateChannel(ownMap_, "UpDown", 3, 2, 0, 0, 0);
  c[2] = ziCreateChannel(ownMap_, "ForwardBack", 3, 2, 0, 0, 0);
  c[3] = ziCreateChannel(ownMap_, "Strafe", 3, 2, 0, 0, 0);
  c[4] = ziCreateChannel(ownMap_, "Turbo", 1, 2, 0, 0, 0);
  c[5] = ziCreateChannel(ownMap_, "Slow", 1, 2, 0, 0, 0);
  // A channel that could not be created stays null, gets no bindings and reads as 0.
  if (c[0]) ziBindInput(c[0], 5, 0);
  if (c[1]) ziBindInput(c[1], 6, 0);
  if (c[2]) ziBindInput(c[2], 154, 155);
  if (c[3]) ziBindInput(c[3], 157, 156);
  if (c[4]) ziBindInput(c[4], 105, 0);
  if (c[5]) ziBindInput(c[5], 103, 0);
  BindPad(c[0], pad, 0x14000A7, 0x14000B9, 0x14000D3);
  BindPad(c[1], pad, 0x14000A8, 0x14000BA, 0x14000D4);
  BindPad(c[2], pad, 0x1AA, 0x1BC, 0x1D6);
  BindPad(c[3], pad, 0xA9, 0xBB, 0xD5);
  BindPad(c[4], pad, 0xB2, 0xCC, 0xDC);
  BindPad(c[5], pad, 0xAF, 0xCB, 0xDB);
}

void CZFlyCameraController::Setup(float x, float y, float z, float angleX, float angleY, std::uint32_t word,
                                  float moveSpeed, std::uint32_t flags, float turnSpeed) {
  position_ = ZVector{x, y, z, 1.0f};
  angle_[0] = angleX, angle_[1] = angleY, angle_[2] = 0.0f;
  word_ = word;
  // With moveSpeed 10, a channel value of 32760 moves 10 units for a step of 1, 50 with turbo and
  // 2 with slow.
  moveScale_ = moveSpeed / 32760.0f;
  turnScale_ = turnSpeed / 32760.0f;
  flags_ = flags;
}

void CZFlyCameraController::SetChannels(ZInputChannel* leftRight, ZInputChannel* upDown,
                                        ZInputChannel* forwardBack, ZInputChannel* strafe, ZInputChannel* turbo,
                                        ZInputChannel* slow) {
  channels_[0] = leftRight, channels_[1] = upDown, channels_[2] = forwardBack;
  channels_[3] = strafe, channels_[4] = turbo, channels_[5] = slow;
}

void CZFlyCameraController::Update(float step) {
  // Turning depends on the channel value alone; step scales only the movement.
  const float upDown = static_cast<float>(Value(channels_[kUpDown])) * turnScale_;
  angle_[0] = zeWrapAngle(angle_[0] + ((flags_ & INVERTUPDOWN) ? -upDown : upDown));
  angle_[1] = zeWrapAngle(angle_[1] + static_cast<float>(Value(channels_[kLeftRight])) * turnScale_);
  float s = step;
  // Turbo wins when both are held.
  if (Value(channels_[4]))
    s = step * 5.0f;
  else if (Value(channels_[5]))
    s = step * 0.2f;
  const ZVector move{static_cast<float>(Value(channels_[3])) * moveScale_ * s, 0.0f,
                     static_cast<float>(Value(channels_[kForwardBack])) * moveScale_ * s, 0.0f};
  ZVector turned;
  // The angles are updated first, so movement follows the new view direction, climbing or sinking
  // with the pitch.
  zVectorRotateXY(&turned, &move, angle_[0], angle_[1]);
  position_.x += turned.x;
  position_.y += turned.y;
  position_.z += turned.z;
  zaSetCameraTargetSpec(&camera_, ZCAMERASPEC_ANGLES, static_cast<double>(angle_[0]),
                        static_cast<double>(angle_[1]), static_cast<double>(angle_[2]), 2);
}

// ---- Orbit -------------------------------------------------------------------

CZOrbitCameraController::CZOrbitCameraController() {
  // Both ends are given as plain points, so every later change of eye or target must be sent to
  // the camera again.
  zaCreateCamera(&camera_, 0, ZCAMERASPEC_POINT, 0.0, 0.0, -100.0, 0.0, ZCAMERASPEC_POINT, 0.0, 0.0, 0.0, 0.0);
}

void CZOrbitCameraController::BindInput(int pad) {
  ownMap_ = PrepareMap(ownMap_, 5);
  if (!ownMap_) return;
  ZInputChannel** c = channels_;
  c[0] = ziCreateChannel(ownMap_, "LeftRight", 3, 2, 0, 0, 0);
  c[1] = ziCreateChannel(ownMap_, "UpDown", 3, 2, 0, 0, 0);
  c[2] = ziCreateChannel(ownMap_, "ForwardBack", 3, 2, 0, 0, 0);
  c[3] = ziCreateChannel(ownMap_, "Turbo", 1, 2, 0, 0, 0);
  c[4] = ziCreateChannel(ownMap_, "Slow", 1, 2, 0, 0, 0);
  if (c[0]) ziBindInput(c[0], 5, 0);
  if (c[1]) ziBindInput(c[1], 6, 0);
  if (c[2]) ziBindInput(c[2], 154, 155);
  if (c[3]) ziBindInput(c[3], 105, 0);
  if (c[4]) ziBindInput(c[4], 103, 0);
  BindPad(c[0], pad, 0x14000A7, 0x14000B9, 0x14000D3);
  BindPad(c[1], pad, 0x14000A8, 0x14000BA, 0x14000D4);
  BindPad(c[2], pad, 0xAA, 0xBC, 0xD6);
  BindPad(c[3], pad, 0xB2, 0xCC, 0xDE);
  BindPad(c[4], pad, 0xAF, 0xCB, 0xDD);
}

void CZOrbitCameraController::Setup(float targetX, float targetY, float targetZ, float angleX, float angleY,
                                    void* followedObject, float speed, std::uint32_t flags) {
  angle_[0] = angleX, angle_[1] = angleY;
  followed_ = followedObject;
  speed_ = speed / 32760.0f;
  flags_ = flags;
  // Only the target reaches the camera here; the eye takes up the new angles at the next Update.
  SetTarget(targetX, targetY, targetZ);
}

void CZOrbitCameraController::SetTarget(float x, float y, float z) {
  target_ = ZVector{x, y, z, 1.0f};
  zaSetCameraTargetSpec(&camera_, ZCAMERASPEC_POINT, static_cast<double>(x), static_cast<double>(y),
                        static_cast<double>(z), 0.0);
}

void CZOrbitCameraController::SetChannels(ZInputChannel* leftRight, ZInputChannel* upDown,
                                          ZInputChannel* forwardBack, ZInputChannel* turbo, ZInputChannel* slow) {
  channels_[0] = leftRight, channels_[1] = upDown, channels_[2] = forwardBack;
  channels_[3] = turbo, channels_[4] = slow;
}

// Stores the values without clamping; Update applies the limits, and only when a forward/back
// channel is set.
void CZOrbitCameraController::SetDistanceLimits(float distance, float minimum, float maximum) {
  distance_ = distance;
  minDistance_ = minimum;
  maxDistance_ = maximum;
}

void CZOrbitCameraController::Update(float step) {
  // REVERSE flips both axes, unlike the fly camera's INVERTUPDOWN, which flips one.
  const float turn = (flags_ & REVERSE) ? -0.5f : 0.5f;
  angle_[0] = zeWrapAngle(angle_[0] + static_cast<float>(Value(channels_[kUpDown])) / 32760.0f * turn);
  angle_[1] = zeWrapAngle(angle_[1] + static_cast<float>(Value(channels_[kLeftRight])) / 32760.0f * turn);
  if (channels_[kForwardBack]) {
    float a = step * speed_;
    if (Value(channels_[3]))
      a *= 5.0f;
    else if (Value(channels_[4]))
      a *= 0.2f;
    // Positive input moves closer: with speed 20, step 1 and value 32760, distance 100 becomes 80
    // before the limits apply.
    distance_ -= static_cast<float>(channels_[kForwardBack]->value) * a;
    if (distance_ < minDistance_) distance_ = minDistance_;
    if (distance_ > maxDistance_) distance_ = maxDistance_;
  }
  // At zero angles the eye sits at the target's z minus the distance, as in the constructor's
  // starting pose.
  const ZVector back{0.0f, 0.0f, -distance_, 0.0f};
  ZVector offset;
  zVectorRotateXY(&offset, &back, angle_[0], angle_[1]);
  zaSetCameraPositionSpec(&camera_, ZCAMERASPEC_POINT, static_cast<double>(target_.x + offset.x),
                          static_cast<double>(target_.y + offset.y), static_cast<double>(target_.z + offset.z),
                          static_cast<double>(roll_));
}

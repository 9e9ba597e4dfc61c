// The boss helicopter's flight: a point mass pulled towards a target point
// that runs ahead of it along a spline (or a fixed point), a small random
// drift, pauses that hold a point, the arrival flag its users consume, and
// the rotation: towards the aim point, or along the flight with bank and
// pitch.
#include <algorithm>
#include <cmath>

#include "engine/kernel/zkernel.h"
#include "game/characters/bossheli.h"
#include "game/entities/splines.h"
#include "game/shell/gamesettings.h"
#include "game/shell/util.h"
#include "game/world/collisionvolume.h"
#include "game/world/worldsector.h"

namespace {

constexpr float kPi = 3.1415927f;
constexpr float kTwoPi = 6.2831855f;

float length3(const ZVector& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

float distance3(const ZVector& a, const ZVector& b) {
  const ZVector d{a.x - b.x, a.y - b.y, a.z - b.z, 0.0f};
  return length3(d);
}

// The spline parameter nearest to a point, searched from a start (0 for a spline without segments).
float nearestParameter(const SplineEntity* s, const ZVector& point, float start) {
  ZVector out;
  const float u = s->NearestParameter(&out, point, start, 8, 6);
  return u < 0.0f ? 0.0f : u;
}

}  // namespace

// --- Routes and targets -----------------------------------------------------------------------

void BossHelicopterEntity::PauseFor(float seconds) {
  pauseTime = seconds;
  paused = true;
  timeSinceHalt = 0.0f;
  // A pause counts as a trip of its own: with movingTo set, Steer can raise arrived when the pause
  // runs out, and the attack code then chooses what comes next.
  movingTo = true;
  arrived = false;
  holdPoint = transform.position;
  holdPoint.w = 1.0f;
}

// Sets only the goals. UpdateFlight closes 5 percent of the gap on each call, so a change is eased
// in: from 3 to 60, maxSpeed becomes 5.85 on the first call.
void BossHelicopterEntity::SetFlightTargets(float accel, float speedLimit) {
  accelFactorTarget = accel;
  maxSpeedTarget = speedLimit;
}

// The starting parameter is taken from the helicopter's current place, so a jump in position must
// come before this call. Callers can tell from moveMode whether the route was usable.
void BossHelicopterEntity::FollowSpline(SplineEntity* route, bool forward, float routeSpeed) {
  movingTo = true;
  arrived = false;
  if (route == nullptr || route->m_pointCount <= 0) {
    // A route the level does not have: the helicopter stays where it is and
    // counts as arrived, so that the fight goes on around it.
    if ((missingRoutesLogged & 1u) == 0) {
      missingRoutesLogged |= 1u;
      zkPrintf("BossHelicopterEntity: *** WARNING *** \"%s\" is missing a route spline; it stays put\n", m_name);
    }
    moveMode = 0;
    spline = nullptr;
    splineEnd = transform.position;
    splineEnd.w = 1.0f;
    arrived = true;
    return;
  }
  moveMode = 1;
  spline = route;
  splineForward = forward;
  splineSpeed = routeSpeed;
  splineEndIndex = forward ? route->m_pointCount - 1 : 0;
  route->GetControlPoint(splineEndIndex, &splineEnd);
  splineParam = nearestParameter(route, transform.position, 0.0f);
}

// Ends the trip at a chosen control point and works out the direction from the parameters: from
// 2.3, a point at 5.0 is flown to forward and one at 1.0 backward. The return for a missing route
// has to come before route is read.
void BossHelicopterEntity::FollowSplineTo(SplineEntity* route, int32_t index, float routeSpeed) {
  FollowSpline(route, true, routeSpeed);
  if (moveMode != 1) return;
  splineEndIndex = std::clamp(index, 0, route->m_pointCount - 1);
  route->GetControlPoint(splineEndIndex, &splineEnd);
  splineForward = nearestParameter(route, splineEnd, 0.0f) > splineParam;
}

void BossHelicopterEntity::FlyToPoint(const ZVector& point) {
  moveMode = 2;
  movingTo = true;
  arrived = false;
  flyToPoint = point;
  flyToPoint.w = 1.0f;
}

// Picks among the points within maximumDistance of the given point, where 0 means no limit. Only
// the first 20 that qualify are listed, so later ones are not drawn. If none qualifies, the choice
// falls on the whole route; a route without points gives 0.
int32_t BossHelicopterEntity::PickRandomControlPoint(SplineEntity* route, const ZVector& point, float maximumDistance) {
  const int32_t first = zRandom();
  const int32_t count = route != nullptr ? route->m_pointCount : 0;
  int32_t list[20];
  int32_t listed = 0;
  for (int32_t i = 0; i < count && listed < 20; ++i) {
    ZVector p;
    route->GetControlPoint(i, &p);
    if (maximumDistance == 0.0f || distance3(p, point) <= maximumDistance) list[listed++] = i;
  }
  if (listed > 0) return list[zRandom() % listed];
  return count > 0 ? first % count : 0;
}

// Turns the shorter way round by at most step, which must not be negative. From 3.0 to -3.0 the
// difference of -6 wraps to 0.283, so a step of 0.1 gives 3.1. The result is not wrapped back and
// can pass pi.
float BossHelicopterEntity::TurnAngleTowards(float current, float target, float step) {
  if (current == target) return target;
  float d = target - current;
  while (d > kPi) d -= kTwoPi;
  while (d < -kPi) d += kTwoPi;
  return current + std::clamp(d, -step, step);
}

// Level and vertical movement are limited separately. With dx 3, dz 4 and a horizontal step of 2,
// the level distance is 5 and the move is 1.2 and 1.6; within one step it lands exactly on the
// target.
void BossHelicopterEntity::MoveTowardsClamped(const ZVector& target, ZVector* current, float horizontalStep,
                                              float verticalStep) {
  const float dx = target.x - current->x, dz = target.z - current->z;
  const float flat = std::sqrt(dx * dx + dz * dz);
  if (flat <= horizontalStep) {
    current->x = target.x;
    current->z = target.z;
  } else if (flat > 0.0f) {
    current->x += dx / flat * horizontalStep;
    current->z += dz / flat * horizontalStep;
  }
  current->y += std::clamp(target.y - current->y, -verticalStep, verticalStep);
}

// --- The frame --------------------------------------------------------------------------------

void BossHelicopterEntity::UpdateDrift() {
  driftOffset.x = 0.9f * driftTarget.x + 0.1f * driftOffset.x;
  driftOffset.y = 0.9f * driftTarget.y + 0.1f * driftOffset.y;
  driftOffset.z = 0.9f * driftTarget.z + 0.1f * driftOffset.z;
  driftTimer -= FrameTime;
  if (driftTimer < 0.0f) {
    // A unit vector turned by two random angles and scaled to 40 to 80 units. Steer counts 80 as
    // full strength, so a settled drift pulls with half to full driftStrength. It is redrawn every
    // 1 to 2 seconds.
    ZVector d{0.0f, 0.0f, -1.0f, 1.0f};
    const float aboutX = kTwoPi * HeliUnitRandom();
    const float aboutY = kTwoPi * HeliUnitRandom();
    zVectorRotateXYInPlace(&d, aboutX, aboutY);
    const float scale = 40.0f + 40.0f * HeliUnitRandom();
    driftTarget = ZVector{d.x * scale, d.y * scale, d.z * scale, 1.0f};
    driftTimer = 1.0f + HeliUnitRandom();
  }
}

void BossHelicopterEntity::UpdateFlight() {
  accelFactor = 0.95f * accelFactor + 0.05f * accelFactorTarget;
  maxSpeed = 0.95f * maxSpeed + 0.05f * maxSpeedTarget;
  ZVector target;
  if (moveMode == 1 && spline != nullptr) {
    StepAlongSpline(&target);
  } else if (moveMode == 2) {
    target = flyToPoint;
  } else {
    // In mode 0 nothing is steered or moved, and velocity keeps its last value.
    return;
  }
  Steer(target);
  // The move is applied a second time: the helicopter covers twice its
  // displacement each frame.
  ApplyMove();
}

void BossHelicopterEntity::StepAlongSpline(ZVector* target) {
  splineParam = nearestParameter(spline, transform.position, splineParam);
  const float step = spline->paramPer100 * splineSpeed;
  const float end = float(splineEndIndex);
  // The end's control point index serves as its parameter. With a step of 0.4, parameter 3.8 and
  // end 4, the target stops at 4, so it never runs past the end in either direction.
  const float u = splineForward ? std::min(splineParam + step, end) : std::max(splineParam - step, end);
  spline->Evaluate(u, target);
  target->w = 1.0f;
}

void BossHelicopterEntity::Steer(const ZVector& target) {
  const float f = FrameFactor;
  steerTarget = target;
  steerTarget.w = 1.0f;
  // On a spline the running target gives the direction, but pull and arrival are measured to the
  // route's end. Measured to the target, which stays just ahead, the pull would be weak all the
  // way.
  const ZVector& destination = moveMode == 1 ? splineEnd : target;
  float d = distance3(transform.position, destination);
  ZVector toward = target;
  if (paused) {
    toward = holdPoint;
    d = distance3(transform.position, holdPoint);
    timeSinceHalt = 0.0f;
    pauseTime -= FrameTime;
    // In the frame the pause ends, d is still the distance to the hold point while paused is
    // already false. The arrival test at the end of this method therefore passes if the helicopter
    // has stayed within 120 units.
    if (pauseTime < 0.0f) {
      pauseTime = 0.0f;
      paused = false;
    }
  } else {
    timeSinceHalt += FrameTime;
  }
  // The pull grows with the distance to the destination (not to the
  // running target), full from 600 units.
  acceleration = ZVector{0, 0, 0, 1};
  const float k = d / 600.0f;
  if (k > 0.0f) {
    ZVector dir{toward.x - transform.position.x, toward.y - transform.position.y, toward.z - transform.position.z, 0};
    const float len = length3(dir);
    if (len > 0.0f) {
      // Dividing by len makes dir a unit vector. At 300 units from the destination with
      // accelFactor 0.03, the acceleration is 0.5 * 0.03 = 0.015.
      const float a = std::min(k, 1.0f) * accelFactor / len;
      acceleration = ZVector{dir.x * a, dir.y * a, dir.z * a, 1.0f};
    }
  }
  const float driftLength = length3(driftOffset);
  const float m = std::min(driftLength / 80.0f, 1.0f);
  // Without drift the length is 0, and this test keeps it out of the division.
  if (m > 0.0f) {
    const float a = m * driftStrength / driftLength;
    acceleration.x += driftOffset.x * a;
    acceleration.y += driftOffset.y * a;
    acceleration.z += driftOffset.z * a;
  }
  velocity.x += f * acceleration.x;
  velocity.y += f * acceleration.y;
  velocity.z += f * acceleration.z;
  // The three lines below scale velocity by 2 - (1 + drag)^f. A drag of 0.02 leaves 0.98 of it at
  // a frame factor of 1 and about 0.96 at 2.
  const float damping = 1.0f - std::pow(1.0f + drag, f);
  velocity.x += velocity.x * damping;
  velocity.y += velocity.y * damping;
  velocity.z += velocity.z * damping;
  velocity.w = 1.0f;
  speed = length3(velocity);
  // The limit comes after pull, drift and damping, so none of them can exceed it; headingSpeed and
  // the displacement then use the limited velocity.
  if (speed > maxSpeed && speed > 0.0f) {
    const float s = maxSpeed / speed;
    velocity.x *= s, velocity.y *= s, velocity.z *= s;
    speed = maxSpeed;
  }
  headingSpeed = std::sqrt(velocity.x * velocity.x + velocity.z * velocity.z);
  const float half = f * f * 0.5f;
  displacement = ZVector{half * acceleration.x + f * velocity.x, half * acceleration.y + f * velocity.y,
                         half * acceleration.z + f * velocity.z, 1.0f};
  ApplyMove();
  if (!paused && d < 120.0f && movingTo) arrived = true;
}

void BossHelicopterEntity::ApplyMove() {
  transform.previousPosition = transform.position;
  transform.position.x += displacement.x;
  transform.position.y += displacement.y;
  transform.position.z += displacement.z;
  // The first mesh volume turns with the helicopter; every volume and the
  // entity's box follow it to the new place.
  for (CollisionVolume* v : allVolumes) {
    // The matrix takes the rotation as it stands at the move; a later turn by UpdateOrientation
    // reaches the volume with the next move.
    if (v == nullptr || !v->hasMatrix || (v->shapeKind != CVS_MESH && v->shapeKind != CVS_MESH_INSTANCE)) continue;
    zMatrixFromQuaternion(&v->matrix, &transform.rotation);
    break;
  }
  // The box has to be brought up to date before the sector grows by it.
  if (!allVolumes.empty()) UpdateBounds();
  // The sector takes in the entity's box whether or not a volume moved.
  if (sector != nullptr) sector->GrowBoxes(boundsMin, boundsMax);
}

void BossHelicopterEntity::UpdateOrientation() {
  if (!orientEnabled) return;
  const float f = FrameFactor;
  // The roll step grows with the angle left: 0.1 degrees per frame unit when almost there, 1.1 at
  // 45 degrees and 2.1 from 90 degrees on. rollTarget is still the one from the last call, since
  // the orient methods below set it anew.
  const float t = std::clamp(std::fabs(AngleDifference(roll, rollTarget)) * 0.63661975f, 0.0f, 1.0f);
  roll = TurnAngleTowards(roll, rollTarget, (t * 0.034906585f + 0.0017453292f) * f);
  if (orientMode == 1) OrientToAim();
  else if (orientMode == 2) OrientToFlight();
  ZQuaternion turned;
  // The orient methods only set targetRotation; the visible rotation covers the share slerpRate of
  // the way on each call.
  zQuaternionSlerp(&turned, &transform.rotation, &targetRotation, slerpRate);
  transform.rotation = turned;
}

void BossHelicopterEntity::OrientToAim() {
  const float f = FrameFactor;
  rollTarget = 0.0f;
  // The aim point follows quickly on the level but only 0.5 units per frame unit in height, so a
  // new aim height shows as a slow tilt.
  MoveTowardsClamped(aimPointDesired, &aimPointSmoothed, 50.0f * f, 0.5f * f);
  MoveTowardsClamped(aimOffsetDesired, &aimOffsetSmoothed, 3.0f * f, f);
  aimOffsetDesired.z = 0.0f;
  aimOffsetSmoothed.z = 0.0f;
  // The offset moves the aimed line so that the chosen node, not the helicopter's centre, lines up
  // with the aim point. That is why y changes sign: a node 50 units below the centre raises the
  // line by 50.
  const ZVector v{aimOffsetSmoothed.x, -aimOffsetSmoothed.y, 0.0f, 1.0f};
  const float h = std::atan2(aimPointSmoothed.x - transform.position.x, aimPointSmoothed.z - transform.position.z);
  ZVector turned;
  zVectorRotateY(&turned, &v, h);
  ZVector dir{aimPointSmoothed.x + turned.x - transform.position.x, aimPointSmoothed.y + turned.y - transform.position.y,
              aimPointSmoothed.z + turned.z - transform.position.z, 1.0f};
  // A zero vector has no direction; the last target rotation stays.
  if (dir.x == 0.0f && dir.y == 0.0f && dir.z == 0.0f) return;
  zQuaternionFromDirection(&targetRotation, &dir, roll);
}

void BossHelicopterEntity::OrientToFlight() {
  // At a low level speed the last target rotation is kept, as there is too little flight to turn
  // along.
  if (headingSpeed <= 10.0f) return;
  const float f = FrameFactor;
  const ZVector away{transform.position.x - steerTarget.x, transform.position.y - steerTarget.y,
                     transform.position.z - steerTarget.z, 0.0f};
  const float hw = -HeadingOfVector(&away);
  const float hc = -HeadingOfRotation(&transform.rotation);
  const float a = AngleDifference(hc, hw);
  const float e = std::clamp(std::fabs(a) / kPi, 0.0f, 1.0f);
  // The heading step runs from 2 degrees per frame unit when aligned to 12 when facing the
  // opposite way.
  const float hn = TurnAngleTowards(hc, hw, (e * 0.17453292f + 0.034906585f) * f);
  ZVector lv;
  zVectorRotateY(&lv, &velocity, -hc);
  // In the helicopter's own frame negative z is forward. Forward flight pitches by up to 20
  // degrees one way and backward flight by 10 the other; climbing gives up to 35 and sinking 5,
  // both in full at half of maxSpeed. The larger of the two wins, they are not added.
  const float p1 = std::min(std::fabs(lv.z) / maxSpeed, 1.0f) * (lv.z < 0.0f ? -0.34906584f : 0.17453292f);
  const float p2 = std::min(std::fabs(lv.y) / (0.5f * maxSpeed), 1.0f) * (lv.y > 0.0f ? -0.61086524f : 0.08726646f);
  const float pitch = std::fabs(p1) > std::fabs(p2) ? p1 : p2;
  rollTarget = 0.0f;
  if (lv.z < 0.0f) {
    // Banks by up to 30 degrees, scaled by forward speed and by the heading error, which counts in
    // full from 2 degrees. Half of maxSpeed and 1 degree off give 0.5 * 0.5 * 30 = 7.5 degrees.
    rollTarget = std::min(std::fabs(lv.z) / maxSpeed, 1.0f) * std::min(std::fabs(a) * 28.64789f, 1.0f) * 0.5235988f;
    if (a > 0.0f) rollTarget = -rollTarget;
  }
  ZVector heading{0.0f, 0.0f, -1.0f, 1.0f};
  zVectorRotateYInPlace(&heading, hn);
  ZQuaternion q1, q2;
  zQuaternionFromDirection(&q1, &heading, 0.0f);
  ZVector pitched{0.0f, 0.0f, -1.0f, 1.0f};
  zVectorRotateXInPlace(&pitched, pitch);
  zQuaternionFromDirection(&q2, &pitched, roll);
  // The order of the factors matters, as quaternion products do not commute: pitch and roll are
  // combined with the heading in this order only.
  zQuaternionMultiply(&targetRotation, &q2, &q1);
}

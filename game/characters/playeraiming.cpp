// PlayerEntity's aiming: look rates from the response curves, the free aim
// point and the aim ray, body pitch and yaw, the lock-on search and its
// upkeep, and the ray of the next shot.
#include <cmath>

#include "engine/display/zdisplay.h"
#include "engine/kernel/zkernel.h"
#include "game/characters/herocover.h"
#include "game/characters/player.h"
#include "game/characters/sniper.h"
#include "game/characters/weaponsystem.h"
#include "game/characters/weapontables.h"
#include "game/entities/targetentity.h"
#include "game/entities/targetrange.h"
#include "game/shell/control.h"
#include "game/shell/gameoptions.h"
#include "game/shell/gamesettings.h"
#include "game/shell/gamestate.h"
#include "game/shell/resourceactor.h"
#include "game/shell/util.h"
#include "game/world/maingameworld.h"
#include "game/world/worldquery.h"
#include "game/world/worldsector.h"

namespace {

constexpr float kPi = 3.14159265f;

const ControllerStick& lookStickRaw() {
  const Controller& c = Controllers[CurrentController];
  return LookStick == 0 ? c.left : c.right;
}

// No fade, or one in its held or done phase, leaves the look free. So does a fade of pure red,
// whatever its phase; any other colour stops the look rates through LookResponse.
bool fadeBlocksLook() {
  ScreenFade* fade = HeroScreenFade();
  if (fade == nullptr) return false;
  if (fade->phase == ScreenFade::PHASE_HELD || fade->phase == ScreenFade::PHASE_DONE) return false;
  return !(fade->red == 1.0f && fade->green == 0.0f && fade->blue == 0.0f);
}

// Angles of zero look along -z. Positive yaw turns towards +x and positive pitch looks down, so
// yaw pi/2 gives (1, 0, 0). The inverse used below is pitch = -asin(y), yaw = atan2(x, -z); the
// signs must change together.
ZVector directionOf(float pitch, float yaw) {
  const float cp = std::cos(pitch);
  return ZVector{std::sin(yaw) * cp, -std::sin(pitch), -std::cos(yaw) * cp, 0.0f};
}

// The near-plane point under `target` on the screen (the centre with
// `centre`) and the unit direction from it towards `target`. A target behind
// the camera, or on the near plane itself, has no such ray: the eye and
// `fallback` stand in.
ZVector aimRayFrom(const ZVector& target, bool centre, const ZVector& fallback, const ZVector& eye, ZVector* near) {
  // Screen coordinates count from the centre, so these starting values are the centre itself, and
  // w = 1 lets it pass the test for points behind the camera without a projection.
  ZVector screen{0.0f, 0.0f, 0.0f, 1.0f};
  zdSetWorldMatrixIdentity();
  if (!centre) zdProjectPoints(&screen, &target, 1);
  if (screen.w > 0.0f) {
    zdUnprojectPoint(screen.x, screen.y, near);
    near->w = 1.0f;
    const ZVector d{target.x - near->x, target.y - near->y, target.z - near->z, 0.0f};
    const float l = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    if (l > 1e-3f) return ZVector{d.x / l, d.y / l, d.z / l, 0.0f};
  }
  *near = eye;
  return fallback;
}

// No weapon, no stats or a range of zero all give 5000, so callers can scale a ray by the result
// without a check of their own.
float weaponRange(const CWeapon* w) {
  if (w == nullptr) return kFreeAimRayLength;
  const WeaponStats* s = StatsOf(w->kind);
  return s != nullptr && s->WeaponRange > 0.0f ? s->WeaponRange : kFreeAimRayLength;
}

float horizontalAngleBetween(const ZVector& a, const ZVector& b) {
  const float la = std::sqrt(a.x * a.x + a.z * a.z), lb = std::sqrt(b.x * b.x + b.z * b.z);
  // Something straight above or below has no horizontal direction. It counts as angle 0 and so
  // passes the front-half tests.
  if (la <= 0.0f || lb <= 0.0f) return 0.0f;
  float c = (a.x * b.x + a.z * b.z) / (la * lb);
  // Rounding can carry the cosine just past 1, where acos would return NaN.
  c = c < -1.0f ? -1.0f : (c > 1.0f ? 1.0f : c);
  return std::acos(c);
}

bool characterUsable(const CharacterEntity* c) {
  return c != nullptr && c->sector != nullptr && c->sector->active && !c->destroyed && c->moveState != MOVE_DEATH;
}

// Whether a ray from a to b is clear up to (or onto) the entity.
bool clearTo(const ZVector& a, const ZVector& b, GameEntity* target, CollisionEntity* ignore, uint32_t mask) {
  WorldRay ray{a, {b.x - a.x, b.y - a.y, b.z - a.z, 1.0f}};
  WorldHit hit;
  if (RayCastWorld(&ray, mask, 0, 1, &hit, ignore) < 1) return true;
  return hit.entity != nullptr && hit.entity->Entity() == target;
}

}  // namespace

void PlayerEntity::HeadPoint(ZVector* out) const {
  if (model != nullptr && headNode != nullptr) {
    const ZVector zero{0, 0, 0, 1};
    if (model->GetNodeTransform(headNode, &zero, out)) return;
  }
  *out = eyePoint;
}

// A character without a head node is taken to have his head 180 above his position. The fire axe
// ignores the drop and is aimed at in its own position. Callers choose the drops: 40 and 160 to
// aim and search, 80 and 200 for the upkeep of a held lock, 0 to score the head itself.
bool PlayerEntity::LockOnPoint(GameEntity* entity, float characterDrop, float otherDrop, ZVector* out) const {
  if (entity == nullptr) return false;
  if (auto* c = dynamic_cast<CharacterEntity*>(entity)) {
    ZVector head = c->transform.position;
    head.y += 180.0f;
    if (c->model != nullptr && c->headNode != nullptr) {
      const ZVector zero{0, 0, 0, 1};
      c->model->GetNodeTransform(c->headNode, &zero, &head);
    }
    *out = ZVector{head.x, head.y - characterDrop, head.z, 1.0f};
    return true;
  }
  *out = entity->transform.position;
  if (entity != fireAxe) out->y -= otherDrop;
  out->w = 1.0f;
  return true;
}

// Turns the look stick into one rate per axis in three stages: the average of the last three raw
// samples, the response curve, then the ramp of LookRateAxis. The rates are magnitudes;
// UpdateAiming multiplies them by lookSign to get the direction back.
void PlayerEntity::UpdateLookRates() {
  const float s = LookSensitivity(TheGameOptions != nullptr ? TheGameOptions->sensitivity : 0.5f);
  const ControllerStick& raw = lookStickRaw();
  lookSamples[0][lookSampleIndex] = raw.x;
  lookSamples[1][lookSampleIndex] = raw.y;
  lookSampleIndex = (lookSampleIndex + 1) % 3;
  const float ax = (lookSamples[0][0] + lookSamples[0][1] + lookSamples[0][2]) / 3.0f;
  const float ay = (lookSamples[1][0] + lookSamples[1][1] + lookSamples[1][2]) / 3.0f;
  // Taken from the raw stick, not the average, so the choice of curve does not lag. The two axes
  // add up: 0.5 on both already counts as coarse.
  const bool fine = std::fabs(raw.x) + std::fabs(raw.y) < kLookFineSplit;
  const bool blocked = fadeBlocksLook();
  const bool action = controlMode == HCM_ACTION;
  // With the option at 0.5, s is 1.7 and the input is 3.4 times the average, so the curve reaches
  // its top at about 0.29 of the stick's travel.
  float rx = LookResponse(2.0f * s * ax, fine ? lookTuning.fineX : lookTuning.coarseX, blocked);
  // The average still holds older samples for two steps after the stick is let go. Without this
  // the view would coast on.
  if (lookStick[0] == 0.0f) rx = 0.0f;
  lookAxisX.Step(rx, fine, action ? 0.1f : lookTuning.accelStepX);
  float ry = LookResponse(2.0f * s * ay, fine ? lookTuning.fineY : lookTuning.coarseY, blocked);
  if (lookStick[1] == 0.0f) ry = 0.0f;
  lookAxisY.Step(ry, fine, action ? 0.1f : lookTuning.accelStepY);
  lookRate[0] = lookAxisX.rate;
  lookRate[1] = lookAxisY.rate;
  lookFineX = lookAxisX.fine;
  lookFineY = lookAxisY.fine;
  lookSign[0] = lookStick[0] <= 0.0f ? 1 : -1;
  lookSign[1] = lookStick[1] <= 0.0f ? -1 : 1;
}

// Runs in a fixed order: look for a lock-on target, turn the aim angles by stick or towards the
// lock, cast the aim ray to find the point aimed at, derive the body angles from that point, and
// finally turn the hero and his aim direction. The search at the top uses the aimDir and crosshair
// position left by earlier steps, since aimDir is renewed near the end. ComputeFireRay later
// starts from the aimPoint set here.
void PlayerEntity::UpdateAiming(float /*dt60*/) {
  if (CutsceneActive) return;
  const bool action = controlMode == HCM_ACTION;
  const bool sniper = InSniperMode();
  // A successful search leaves its find in lockOnTarget. A failed one also releases the held lock,
  // so a target that steps behind a wall is let go here. Action mode skips the search;
  // ComputeFireRay makes it there.
  if (action || !FindLockOnTarget(1)) {
    lockOnCandidate = 0;
    lockOnHeld = 0;
  } else {
    lockOnCandidate = 1;
  }
  const bool locked = lockOnHeld && lockOnTarget != nullptr;
  const float lookLength = std::sqrt(lookStick[0] * lookStick[0] + lookStick[1] * lookStick[1]);
  const bool atRest = lookLength < kFreeAimDeadZone && moveDir4 == kNoMoveDirection;
  const bool freeAim = !(locked && !sniper && !aimLocked && (atRest || lockOnCandidate));
  float& pitch = aimAngles[0];
  float& yaw = aimAngles[1];
  if (freeAim) {
    // The free aim point closes a fixed share of its gap to the camera's look point per call: a
    // gap of 100 shrinks to 75 with the stick at rest and to 60 while it is moved.
    const float k = lookLength < kFreeAimDeadZone ? kFreeAimFollowInside : kFreeAimFollowOutside;
    freeAimPoint.x += (cameraLookPoint.x - freeAimPoint.x) * k;
    freeAimPoint.y += (cameraLookPoint.y - freeAimPoint.y) * k;
    freeAimPoint.z += (cameraLookPoint.z - freeAimPoint.z) * k;
    float moveLength = std::sqrt(moveStick[0] * moveStick[0] + moveStick[1] * moveStick[1]);
    moveLength = moveLength > 1.0f ? 1.0f : moveLength;
    // With the alternative tuning a fully pushed move stick halves the turn; the standard tuning
    // has a damping of 0 and is unaffected.
    const float m = 1.0f - lookTuning.moveDamping * moveLength;
    if (sniper) {
      const float f = TheGameSettings != nullptr ? TheGameSettings->fovX : 0.8726646f;
      // The turn slows with the zoom. A field of view of 50 degrees gives (1.0 + 0.07) * 0.3 =
      // 0.321, one of 5 degrees gives 0.07 * 0.3 = 0.021, about fifteen times slower.
      const float k2 = ((f - 0.08726646f) * 1.2732395f + 0.07f) * kSniperRateFactor;
      pitch += float(lookSign[1]) * lookRate[1] * k2 * m;
      yaw += float(lookSign[0]) * lookRate[0] * k2 * m;
    } else {
      const float scale = action ? actionAimScale : 1.0f;
      pitch += float(lookSign[1]) * lookRate[1] * m * scale;
      yaw += float(lookSign[0]) * lookRate[0] * m * scale;
    }
  } else {
    ZVector target;
    LockOnPoint(lockOnTarget, 40.0f, 160.0f, &target);
    // Both points jump to the target without smoothing, so when the lock ends the free aim point
    // starts its way back from the target.
    aimPoint = freeAimPoint = target;
    const ZVector d{target.x - cameraEyePoint.x, target.y - cameraEyePoint.y, target.z - cameraEyePoint.z, 0.0f};
    const float l = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    if (l > 0.0f) {
      // Inverse of directionOf, measured from the camera's eye rather than the hero, because these
      // angles steer the view. The length test keeps the division defined when both points
      // coincide.
      pitch = -std::asin(d.y / l);
      yaw = std::atan2(d.x, -d.z);
    }
  }
  pitch = WrapAimAngle(pitch);
  yaw = WrapAimAngle(yaw);
  StepSniperSway(&TheSniperSway, FrameTime, TheGameSettings != nullptr ? TheGameSettings->fovX : kSniperFovMax, &pitch,
                 &yaw);
  aimAngles[2] = 0.0f;
  aimAngles[3] = 1.0f;
  // The aim ray: from the near-plane point under the free aim point (the
  // screen centre through the scope) on through that point, so that a shot
  // goes where the crosshair shows rather than along the angles, which the
  // free aim point only follows.
  ZVector near;
  const ZVector dir = aimRayFrom(freeAimPoint, sniper, directionOf(pitch, yaw), cameraEyePoint, &near);
  // Through the scope the ray ends at the weapon's range; otherwise it runs 5000 whatever the
  // weapon.
  const float rayLength = sniper ? weaponRange(currentWeapon) : kFreeAimRayLength;
  const ZVector ray{dir.x * rayLength, dir.y * rayLength, dir.z * rayLength, 0.0f};
  float bodyYaw = yaw;
  const ZVector& p = transform.position;
  auto yawTo = [&](const ZVector& t) { return std::atan2(t.x - p.x, -(t.z - p.z)); };
  if (freeAim) {
    WorldRay q{near, {ray.x, ray.y, ray.z, 1.0f}};
    WorldHit hit;
    // Action mode makes no cast and aims at the far end of the ray, as does a ray that meets
    // nothing.
    if (action || RayCastWorld(&q, 0x17, 0, 1, &hit, this) < 1) {
      aimTargetPoint = ZVector{near.x + ray.x, near.y + ray.y, near.z + ray.z, 1.0f};
    } else {
      const ZVector& h = hit.contact.point;
      // The ray starts at the camera, so it can strike something on the camera's side of the hero.
      // A hit that does not lie towards the free aim point, seen from the hero on the ground
      // plane, would turn him round; the free aim point is used instead.
      const float dot = (h.x - p.x) * (freeAimPoint.x - p.x) + (h.z - p.z) * (freeAimPoint.z - p.z);
      aimTargetPoint = dot <= 0.0f ? freeAimPoint : ZVector{h.x, h.y, h.z, 1.0f};
    }
    bodyYaw = yawTo(aimTargetPoint);
    aimPoint = aimTargetPoint;
  } else {
    aimTargetPoint = freeAimPoint;
    bodyYaw = yawTo(aimTargetPoint);
    if (action) {
      aimTargetPoint = aimPoint = ZVector{near.x + dir.x * 10000.0f, near.y + dir.y * 10000.0f,
                                          near.z + dir.z * 10000.0f, 1.0f};
    } else {
      // Whatever stands in front of him on the way to the target takes the aim.
      WorldRay q{near, {ray.x, ray.y, ray.z, 1.0f}};
      WorldHit hit;
      if (RayCastWorld(&q, 0x17, 0, 1, &hit, this) >= 1) {
        const ZVector& h = hit.contact.point;
        // Same test as for the free aim: an obstacle on the camera's side of the hero must not
        // take the aim away from the target.
        if ((h.x - p.x) * (freeAimPoint.x - p.x) + (h.z - p.z) * (freeAimPoint.z - p.z) > 0.0f) {
          aimTargetPoint = aimPoint = ZVector{h.x, h.y, h.z, 1.0f};
          bodyYaw = yawTo(aimTargetPoint);
        }
      }
    }
  }
  // While a lock is held, ComputeFireRay sets these two angles from the hero's head to the target,
  // and writing the camera's angles here would undo that.
  if (!locked && !sniper) {
    bodyAngles[2] = bodyYaw;
    bodyAngles[1] = pitch;
  }
  // The body's pitch stays within what the walking animation can show.
  float lo, hi;
  int32_t channel2 = -1;
  const uint32_t playingNow = GetPlayingAnim(ANIM_BODY);
  // The channel reports a hash, so the table is searched for the index that BodyPitchLimits
  // expects. If nothing matches, channel2 stays -1 and the default limits of -20 to 30 degrees
  // apply.
  for (int32_t id = 0; id < 207 && playingNow != 0; ++id)
    if (GetPlayerAnimHash(id) == playingNow) {
      channel2 = id;
      break;
    }
  BodyPitchLimits(channel2, &lo, &hi);
  bodyAngles[1] = bodyAngles[1] < lo ? lo : (bodyAngles[1] > hi ? hi : bodyAngles[1]);
  // The view may tilt further than the body: at a pitch of 40 degrees the body stops at 30 under
  // the default limits, while the aim pitch is free from -60 to 45.
  pitch = ClampAimPitch(pitch);
  bodyAngles[2] = WrapAimAngle(bodyAngles[2]);
  // Auto-level while walking straight on.
  const bool autoLevel = TheGameOptions != nullptr && TheGameOptions->autoLevel;
  // Levelling needs a stick that is not tilting the view and a ground speed above 2. It removes a
  // twentieth of the gap to 4 degrees per call, so 24 degrees becomes 23.
  if (!locked && autoLevel && !sniper && !action && (moveDir4 == 0 || moveDir4 == 4) &&
      std::fabs(lookRate[1]) < 0.01f && velocity.x * velocity.x + velocity.z * velocity.z > kAutoLevelSpeedSquared)
    pitch += (kAutoLevelPitch - pitch) * kAutoLevelRate;
  bodyAngles[4] = bodyAngles[2];
  // Unlocked, the hero turns with the view; locked, he faces the target. The direction has no
  // height, which keeps his root upright however far he looks up or down.
  const float rootYaw = action || !locked ? yaw : bodyAngles[2];
  const ZVector facing{std::sin(rootYaw), 0.0f, -std::cos(rootYaw), 0.0f};
  zQuaternionFromDirection(&transform.rotation, &facing, 0.0f);
  // The lean follows the body pitch by a quarter of the gap per call to hide jumps, and goes to 0
  // while animation 40 plays. The 4 degrees taken off below equal the auto-level pitch, so a
  // levelled view bends the upper body by nothing.
  bodyAngles[3] += ((channel2 == 40 ? 0.0f : bodyAngles[1]) - bodyAngles[3]) * 0.25f;
  if (!action) AimUpperBody(bodyAngles[3] - 0.06981317f, 0.0f, 0.8f);
  // The aim rotation follows the body.
  const ZVector aim = directionOf(bodyAngles[1], bodyAngles[2]);
  ZQuaternion wanted;
  zQuaternionFromDirection(&wanted, &aim, 0.0f);
  zQuaternionNormalise(&wanted, &wanted);
  // The aim normally snaps to the body's direction. Towards a lock-on target that the last fire
  // ray did not hit it covers a fifth of the way per call, 20 degrees shrinking to 16, until
  // ComputeFireRay sets lockOnSettled.
  float t = 1.0f;
  if (lockOnTarget == nullptr)
    lockOnSettled = 0;
  else if (lockOnTarget != lastFireRayHit && !lockOnSettled)
    t = kAimSlerpNewTarget;
  ZQuaternion out;
  zQuaternionSlerp(&out, &aimRotation, &wanted, t);
  zQuaternionNormalise(&aimRotation, &out);
  zQuaternionToDirection(&aimDir, &aimRotation, nullptr);
  aimDir.w = 0.0f;
  if (sniper) {
    // The scope's crosshair is the screen position of a point 100 ahead of the eye. Sideways it is
    // held within 0.4 of the screen width from the centre, 256 either way at 640; the height has
    // no limit.
    const ZVector at{eyePoint.x + 100.0f * aimDir.x, eyePoint.y + 100.0f * aimDir.y, eyePoint.z + 100.0f * aimDir.z,
                     1.0f};
    ZVector screen;
    zdProjectPoints(&screen, &at, 1);
    const float limit = 0.4f * (TheGameSettings != nullptr ? float(TheGameSettings->screenWidth) : 640.0f);
    crosshairScreen[0] = screen.x < -limit ? -limit : (screen.x > limit ? limit : screen.x);
    crosshairScreen[1] = screen.y;
  }
}

// The hero's own copy of the state is loaded before the step and stored after it. ComputeFireRay
// writes 3 into that copy when it drops a lock, and without the load the button, still down, would
// lock again at once.
void PlayerEntity::UpdateLockOnButton() {
  const bool held = Controllers[CurrentController].Held(TheHeroChannels.lockOn);
  lockOnButton.state = lockOnButtonState;
  const bool grip = currentWeapon != nullptr && weaponGripClass == 4;
  lockOnHeld = lockOnButton.Step(held, lockOnHeld, lockOnCandidate != 0, InSniperMode(), grip);
  lockOnButtonState = lockOnButton.state;
}

// Answers 1 for an entity in the hero's front half that the last fire ray hit or that shows near
// enough to the crosshair. Range and walls are left to the caller.
int32_t PlayerEntity::ScoreLockOnTarget(GameEntity* entity) {
  if (entity == nullptr) return 0;
  const ZVector& p = transform.position;
  const ZVector to{entity->transform.position.x - p.x, 0.0f, entity->transform.position.z - p.z, 0.0f};
  if (horizontalAngleBetween(aimDir, to) > kPi / 2.0f) return 0;
  if (entity == lastFireRayHit) return 1;
  const float d = std::sqrt(to.x * to.x + to.z * to.z);
  // The allowed distance shrinks with the way to the target: 30 at 1000 and 0 from 2000 on. Out
  // there a target has to be hit by the last fire ray or lie exactly under the crosshair.
  const float r = LockOnScreenRadius(d, false);
  ZVector points[3];
  points[0] = entity->transform.position;
  int32_t n = 1;
  ZVector head;
  if (entity != fireAxe && LockOnPoint(entity, 0.0f, 0.0f, &head)) {
    // Origin, head and the point halfway between are tried, so a tall target is caught by feet,
    // middle or head. The fire axe has its origin alone.
    points[1] = head;
    points[2] = ZVector{(points[0].x + head.x) * 0.5f, (points[0].y + head.y) * 0.5f, (points[0].z + head.z) * 0.5f,
                        1.0f};
    n = 3;
  }
  for (int32_t i = 0; i < n; ++i) {
    ZVector s;
    zdProjectPoints(&s, &points[i], 1);
    const float dx = s.x - crosshairScreen[0], dy = s.y - crosshairScreen[1];
    if (dx * dx + dy * dy <= r * r) return 1;
  }
  return 0;
}

bool PlayerEntity::LockOnConsistent(const GameEntity* e) const {
  // A held lock with a candidate, or any current target, admits only itself.
  if (lockOnHeld && lockOnCandidate) return e == lockOnTarget;
  if (lockOnTarget != nullptr) return e == lockOnTarget;
  return true;
}

// Searches the fire axe, then the enemies and bosses of active sectors, then the targets of a
// running range challenge. The find goes into lockOnTarget, which a failed search leaves as it
// was. The answer is 1 only with stopAtFirst set; a full scan returns 0 even if it stored a
// target. With a current target the search merely tests whether that one still qualifies.
int32_t PlayerEntity::FindLockOnTarget(int32_t stopAtFirst) {
  auto consistent = [&](GameEntity* e) { return LockOnConsistent(e); };
  const float range = weaponRange(currentWeapon);
  float best = -1.0f;
  ZVector head;
  HeadPoint(&head);
  head.y += 40.0f;
  // The fire axe of the stage first.
  if (fireAxe != nullptr && (lockOnTarget == nullptr || lockOnTarget == fireAxe)) {
    auto* axe = dynamic_cast<DestructableEntity*>(fireAxe);
    // An axe that is not a DestructableEntity has no destroyed flag to ask and counts as intact.
    const bool intact = axe == nullptr || !axe->destroyed;
    const ZVector& a = fireAxe->transform.position;
    const float d = std::sqrt((a.x - head.x) * (a.x - head.x) + (a.y - head.y) * (a.y - head.y) +
                              (a.z - head.z) * (a.z - head.z));
    const float front = (a.x - head.x) * aimDir.x + (a.z - head.z) * aimDir.z;
    if (intact && d <= range && front >= 0.0f && ScoreLockOnTarget(fireAxe) && clearTo(head, a, fireAxe, this, 7)) {
      lockOnTarget = fireAxe;
      best = d;
      if (stopAtFirst) return 1;
    }
  }
  MainGameWorld* world = CurrentWorld;
  for (int32_t s = 0; world != nullptr && s < world->m_sectorCount; ++s) {
    auto* sector = static_cast<WorldSectorBaseBase*>(world->m_sectors[s]);
    if (sector == nullptr || !sector->active) continue;
    for (CharacterEntity* c : SectorCharacters(sector)) {
      if (c == this || !characterUsable(c) || (c->kindFlags & (EKF_ENEMY | EKF_BOSS)) == 0 || !consistent(c)) continue;
      ZVector origin;
      // Range and clear sight are measured from the near plane under the crosshair. For a hero
      // crouched outside action mode they start 70 in front of him and 135 above his position, so
      // that what hides him from the target counts, not what the camera sees over it.
      if (controlMode == HCM_ACTION || !IsCrouched()) {
        zdUnprojectPoint(crosshairScreen[0], crosshairScreen[1], &origin);
      } else {
        const float y = bodyAngles[4];
        origin = ZVector{transform.position.x + 70.0f * std::sin(y), transform.position.y + 135.0f,
                         transform.position.z - 70.0f * std::cos(y), 1.0f};
      }
      ZVector target;
      LockOnPoint(c, 40.0f, 160.0f, &target);
      const ZVector d{target.x - origin.x, target.y - origin.y, target.z - origin.z, 0.0f};
      const float dist = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
      if (dist > range || horizontalAngleBetween(aimDir, d) > kPi / 2.0f) continue;
      if (!ScoreLockOnTarget(c) || (best >= 0.0f && dist >= best)) continue;
      if (!clearTo(origin, target, c, this, 7)) continue;
      lockOnTarget = c;
      best = dist;
      if (stopAtFirst) return 1;
    }
  }
  // The targets of a running challenge of the target range.
  if (TheTargetRange != nullptr && TheTargetRange->mode == TRS_CHALLENGE_RUNNING)
    return FindRangeTarget(best, stopAtFirst);
  return 0;
}

int32_t PlayerEntity::ScoreLockOnTargetAlt(GameEntity* entity) {
  if (entity == nullptr) return 0;
  const ZVector& p = transform.position;
  const ZVector& o = entity->transform.position;
  const ZVector to{o.x - p.x, 0.0f, o.z - p.z, 0.0f};
  // The sign of the dot product is enough for the front half; exactly sideways still passes.
  if (to.x * aimDir.x + to.z * aimDir.z < 0.0f) return 0;
  if (entity == lastFireRayHit) return 1;
  const float r = RangeTargetScreenRadius(std::sqrt(to.x * to.x + to.z * to.z), false);
  for (const float drop : {0.0f, 120.0f, 240.0f}) {
    const ZVector at{o.x, o.y - drop, o.z, 1.0f};
    ZVector s;
    zdProjectPoints(&s, &at, 1);
    const float dx = s.x - crosshairScreen[0], dy = s.y - crosshairScreen[1];
    if (dx * dx + dy * dy <= r * r) return 1;
  }
  return 0;
}

// Follows the pattern of FindLockOnTarget, but measures from the head to a point 120 below the
// target's origin, the middle one of the three that ScoreLockOnTargetAlt tries. A distance passed
// in best must be beaten.
int32_t PlayerEntity::FindRangeTarget(float best, int32_t stopAtFirst) {
  TargetRange* range = TheTargetRange;
  if (range == nullptr || !range->lockOnAllowed) return 0;
  TargetEntity* targets[32];
  const int32_t n = range->LockOnTargets(targets, 32);
  const float reach = weaponRange(currentWeapon);
  ZVector head;
  HeadPoint(&head);
  for (int32_t i = 0; i < n; ++i) {
    TargetEntity* t = targets[i];
    if (t == nullptr || !RangeTargetLockable(t->state) || !LockOnConsistent(t)) continue;
    const ZVector& o = t->transform.position;
    const ZVector point{o.x, o.y - 120.0f, o.z, 1.0f};
    const float dx = point.x - head.x, dy = point.y - head.y, dz = point.z - head.z;
    const float d = std::sqrt(dx * dx + dy * dy + dz * dz);
    if (d > reach || !ScoreLockOnTargetAlt(t) || (best >= 0.0f && d >= best)) continue;
    if (!clearTo(head, point, t, this, 0x17)) continue;
    lockOnTarget = t;
    best = d;
    if (stopAtFirst) return 1;
  }
  return 0;
}

// Builds the hero's ray from the aimPoint that UpdateAiming left, casts it to learn what it meets,
// then renews or drops the lock. The hit is kept in lastFireRayHit, which the lock-on scoring
// accepts without a screen test. A hero run by the AI takes the character's ray instead and leaves
// before any of this.
WorldRay* PlayerEntity::ComputeFireRay(WorldRay* out) {
  lockOnCandidate = 0;
  if (controlMode == HCM_ACTION && FindLockOnTarget(1)) lockOnCandidate = 1;
  if (aiDriven) return CharacterEntity::ComputeFireRay(out);
  lastFireRayHitPrev = lastFireRayHit;
  // The last character struck is remembered across hits on walls and objects, until he dies, is
  // destroyed or his sector is no longer active.
  if (auto* c = dynamic_cast<CharacterEntity*>(lastFireRayHit)) lastCharacterHit = c;
  if (lastCharacterHit != nullptr && !characterUsable(lastCharacterHit)) lastCharacterHit = nullptr;
  const float range = weaponRange(currentWeapon);
  ZVector origin;
  // Crouched outside action mode and the scope, the ray leaves from the muzzle, so low cover in
  // front of the weapon is met by it.
  if (IsCrouched() && controlMode != HCM_ACTION && !InSniperMode() && currentWeapon != nullptr) {
    TheWeaponSystem.GetMuzzlePosition(currentWeapon, &origin);
  } else {
    zdUnprojectPoint(crosshairScreen[0], crosshairScreen[1], &origin);
    // Moved along the line to the aim point to where it passes the hero's head.
    ZVector head;
    HeadPoint(&head);
    const ZVector seg{aimPoint.x - origin.x, aimPoint.y - origin.y, aimPoint.z - origin.z, 0.0f};
    const float ll = seg.x * seg.x + seg.y * seg.y + seg.z * seg.z;
    if (ll > 0.0f) {
      // Projects the head onto the line from the near plane to the aim point and starts the ray
      // there, so that nothing between camera and hero is hit. With the aim point 1000 away and
      // the head 300 along the line, t is 0.3. The clamp keeps the start between the two points.
      float t = ((head.x - origin.x) * seg.x + (head.y - origin.y) * seg.y + (head.z - origin.z) * seg.z) / ll;
      t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
      origin = ZVector{origin.x + seg.x * t, origin.y + seg.y * t, origin.z + seg.z * t, 1.0f};
    }
  }
  ZVector v{aimPoint.x - origin.x, aimPoint.y - origin.y, aimPoint.z - origin.z, 0.0f};
  const float l = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  // Stretched or shortened to the weapon's range, so the ray may run past the aim point or end
  // before it. If start and aim point coincide it stays without length.
  if (l > 0.0f) v = ZVector{v.x / l * range, v.y / l * range, v.z / l * range, 1.0f};
  fireRay = WorldRay{ZVector{origin.x, origin.y, origin.z, 1.0f}, v};
  const bool protect = heroesInvincible != 0;
  const bool wasCollidable = RayCollidable();
  // An invincible hero is made solid for this one cast, so that hitSelf can notice his own body,
  // and is put back afterwards if he was not solid before.
  if (protect) SetRayCollidable(true);
  PlayerEntity* partner = Partner();
  if (partner != nullptr) partner->SetRayCollidable(true);
  WorldRay q = fireRay;
  WorldHit hits[2];
  // Two hits are asked for and nobody is ignored: when the first is the hero himself, the second
  // tells what stands behind him.
  const int32_t n = RayCastWorld(&q, 0x17, 0, 2, hits, nullptr);
  if (n < 1) {
    // Nothing on the ray: not the hero's body either.
    lastFireRayHit = nullptr;
    hitSelf = 0;
  } else if (hits[0].entity == this) {
    hitSelf = 1;
    lastFireRayHit = n > 1 && hits[1].entity != nullptr ? hits[1].entity->Entity() : nullptr;
  } else {
    hitSelf = 0;
    lastFireRayHit = hits[0].entity != nullptr ? hits[0].entity->Entity() : nullptr;
  }
  if (n >= 1) lockOnSettled = 1;
  if (protect && !wasCollidable) SetRayCollidable(false);
  // Lock upkeep.
  if (!lockOnHeld) {
    if (FindLockOnTarget(1)) lockOnCandidate = 1;
    // The search was for the candidate flag alone. A target left here would shut out all others at
    // the next search through LockOnConsistent.
    lockOnTarget = nullptr;
  } else if (lockOnTarget != nullptr) {
    ZVector head, target;
    HeadPoint(&head);
    // The body aims 40 lower on the target than the view does in UpdateAiming, and from the head
    // instead of the camera. UpdateAiming leaves these two angles alone while the lock holds.
    LockOnPoint(lockOnTarget, 80.0f, 200.0f, &target);
    const ZVector d{target.x - head.x, target.y - head.y, target.z - head.z, 0.0f};
    const float dist = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    if (dist > 0.0f) {
      bodyAngles[1] = WrapAimAngle(-std::asin(d.y / dist));
      bodyAngles[2] = WrapAimAngle(std::atan2(d.x, -d.z));
    }
    LockOnTargetState t;
    t.distance = dist;
    t.weaponRange = range;
    auto* c = dynamic_cast<CharacterEntity*>(lockOnTarget);
    // A target that belongs to no sector counts as active.
    t.active = lockOnTarget->sector == nullptr || lockOnTarget->sector->active;
    t.enemyDying = c != nullptr && (c->kindFlags & EKF_ENEMY) && (c->destroyed || c->moveState == MOVE_DEATH);
    if (lockOnTarget->kindFlags & TargetEntity::kTargetKind)
      if (auto* target = dynamic_cast<TargetEntity*>(lockOnTarget)) t.rangeTargetDown = RangeTargetDown(target->state);
    if (ShouldDropLockOn(t)) {
      lockOnTarget = nullptr;
      lockOnHeld = 0;
      // State 3 makes the player release the button before the next lock; otherwise the press
      // still held would lock again on the next step.
      lockOnButtonState = 3;
    }
  } else {
    FindLockOnTarget(0);
    lockOnTarget = nullptr;
  }
  // Comes last so that it overrides whatever the upkeep above decided. The ray itself is not
  // changed.
  if (LowCoverBlocksLockOn(this)) {
    lockOnCandidate = 0;
    lockOnTarget = nullptr;
    lockOnHeld = 0;
  }
  *out = fireRay;
  return out;
}

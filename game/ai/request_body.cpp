// The request base's body work: spine and neck aiming after every update, the
// straightening of the spine, move blocking, the crowding speed, the
// alignment of the body over an animation and the dying body's wall push.
#include <cmath>

#include "engine/actor/zactor.h"
#include "engine/collision/zcollision.h"
#include "game/ai/request.h"
#include "game/characters/animcontroller.h"
#include "game/characters/characterentity.h"
#include "game/characters/player.h"
#include "game/shell/gamesettings.h"
#include "game/shell/resourceactor.h"
#include "game/shell/util.h"
#include "game/world/collidable.h"
#include "game/world/maingameworld.h"
#include "game/world/worldquery.h"
#include "game/world/worldsector.h"

namespace {

// Steers a character's body on top of its animation. PostUpdate turns the body and bends spine and
// neck towards a point, easing through yawCurrent and pitchCurrent, while PitchNeckToTarget and
// ResetBodyAim write bones directly. IsPathBlocked and UpdateCrowdSpeed walk nearby characters,
// one for a yes or no, the other to adjust speedScale. BeginAnimAlign must run before
// UpdateAnimAlign, which adds a share of the remaining position error to the velocity until it
// reports that it is done. PushBodyOutOfWall corrects the velocity in the same way, from a sweep
// towards the head.
constexpr float kPi = 3.1415927f, kTwoPi = 6.2831855f;
constexpr float kTurnStart = 0.5410520f;  // 31 degrees
constexpr float kTurnStop = 0.0872665f;   // 5 degrees
constexpr float kSpineYawLimit = 0.5235988f;
constexpr float kHeroNeckLimit = 0.5235988f;
constexpr float kNeckLimit = 0.8726646f;
constexpr uint16_t kAimLockFlag = 2;

float clampf(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }

// Null also covers a model that has not finished loading, so callers need one test before they
// touch nodes.
ZActorInstance* instanceOf(CharacterEntity* c) {
  if (c == nullptr || c->model == nullptr || !c->model->loaded) return nullptr;
  return c->model->instance;
}

// Only the destroyed flag counts here: a dying character that does not carry it yet is still
// visited.
bool live(CharacterEntity* c) { return c != nullptr && c->destroyed == 0; }

// Every live enemy of the active sectors, then (when asked) the two heroes
// that are present and alive; never `self`.
template <typename F>
void forEachNearbyCharacter(CharacterEntity* self, bool heroes, F f) {
  // Without a world the enemies are skipped but the heroes are still visited. Distance is not
  // measured here, and f cannot end the walk early, so a visitor filters for itself and keeps its
  // result in captured variables.
  if (MainGameWorld* world = CurrentWorld) {
    for (int32_t s = 0; s < world->m_sectorCount; ++s) {
      auto* sector = static_cast<WorldSectorBaseBase*>(world->m_sectors[s]);
      if (sector == nullptr || !sector->active) continue;
      for (CharacterEntity* c : SectorCharacters(sector))
        if (c != self && live(c) && (c->kindFlags & EKF_ENEMY)) f(c);
    }
  }
  if (!heroes) return;
  for (PlayerEntity* h : PlayerEntity::heroes)
    if (h != nullptr && h != self && live(h)) f(h);
}

}  // namespace

// ---------------------------------------------------------------------------
// Body aiming
// ---------------------------------------------------------------------------

int32_t CCharacterRequest::PostUpdate() {
  // Returning here leaves the bone offsets and the eased angles as they were; nothing moves back
  // to straight while this flag is set.
  if (bodyFlags & BODY_AIM_OFF) return 0;
  if (character == nullptr) return 0;
  const ZVector* aim = currentRequest == Request_TurnToPoint ? &turnTarget : &aimPoint;
  float a = 0.0f;
  // With BODY_HOLD the angle stays 0. That ends a turn in progress, since 0 lies inside the stop
  // band, and lets the spine ease back to straight.
  if (!(bodyFlags & BODY_HOLD)) IsPointWithinAngle(aim, &a, 90.0f);

  int32_t result = 0;
  if (!(bodyFlags & (BODY_TURN | BODY_TURN_REPORT))) {
    // Dropping the latch means that a turn requested later has to pass 31 degrees again before it
    // starts.
    turningInPlace = 0;
  } else {
    // Exclusive bounds both ways: exactly 31 degrees does not start a turn.
    if (!turningInPlace) {
      if (a < -kTurnStart || a > kTurnStart) turningInPlace = 1;
    } else {
      // A turn starts beyond 31 degrees but stops only within 5, so an angle near one limit cannot
      // switch it on and off. The angle was measured before this frame's turn, so the frame that
      // clears the latch still turns once more, but reports 0.
      if (-kTurnStop < a && a < kTurnStop) turningInPlace = 0;
      if (!(bodyFlags & BODY_HOLD)) TurnTowardsPoint(aim, FrameTime * kTwoPi);
      if (turningInPlace && (bodyFlags & BODY_TURN_REPORT)) result = a > 0.0f ? 1 : -1;
    }
  }

  // Without the flag the target is zero rather than the bone being left alone, so the neck eases
  // back over the next updates.
  if (!(bodyFlags & BODY_PITCH_NECK)) {
    pitchTarget = 0.0f;
  } else {
    float p = 0.0f;
    ZActorInstance* inst = instanceOf(character);
    if (!(bodyFlags & BODY_HOLD) && inst != nullptr && neckNode != nullptr) {
      ZVector neck;
      zaNodePointToWorld(inst, neckNode, &neck, nullptr);
      // The vector runs from the aim point to the neck, as in PitchNeckToTarget. Swapping the ends
      // would reverse its height difference and so the pitch.
      const ZVector d{neck.x - aim->x, neck.y - aim->y, neck.z - aim->z, 1.0f};
      p = PitchOfVector(&d);
    }
    const bool hero = character->kind == CK_FENWALD || character->kind == CK_DRESKO;
    const float limit = hero ? kHeroNeckLimit : kNeckLimit;
    pitchTarget = clampf(p, -limit, limit);
  }

  // The spine covers up to 30 degrees and the turn in place starts just above that. An angle of
  // 0.9 gives a yaw target of 0.5236; the rest is left to the turn.
  yawTarget = (bodyFlags & BODY_YAW_SPINE) ? clampf(a, -kSpineYawLimit, kSpineYawLimit) : 0.0f;
  // Once a frame, independent of the frame time.
  yawCurrent += (yawTarget - yawCurrent) * 0.25f;
  // Each update closes a quarter of the gap: with a target of 0.4, a pitch of 0 becomes 0.1, then
  // 0.175, then 0.231.
  pitchCurrent += (pitchTarget - pitchCurrent) * 0.25f;

  ZQuaternion spine, neck, q;
  // At the yaw limit of 30 degrees each spine bone gets 10. The offsets are written even when both
  // pose flags are off, because the current angles may still be on their way to zero.
  zQuaternionFromAnglesXYZ(&q, 0.0f, yawCurrent / 3.0f, 0.0f);
  zQuaternionNormalise(&spine, &q);
  zQuaternionFromAnglesXYZ(&q, pitchCurrent, 0.0f, 0.0f);
  zQuaternionNormalise(&neck, &q);
  // The yaw is spread in equal thirds over the three spine bones; a model
  // without one of them simply keeps that bone straight.
  for (int32_t b : {BONE_SPINE, BONE_SPINE1, BONE_SPINE2})
    if (character->bones[b] != nullptr) zaSetNodeOffsetRotation(character->bones[b], &spine);
  if (character->bones[BONE_NECK] != nullptr) zaSetNodeOffsetRotation(character->bones[BONE_NECK], &neck);
  return result;
}

// Sets the neck at once, with neither the limit nor the easing of PostUpdate. pitchCurrent is not
// touched, so the next eased update continues from its own older value.
void CCharacterRequest::PitchNeckToTarget() {
  ZActorInstance* inst = instanceOf(character);
  if (inst == nullptr || neckNode == nullptr) return;
  ZVector neck;
  zaNodePointToWorld(inst, neckNode, &neck, nullptr);
  const ZVector d{neck.x - aimPoint.x, neck.y - aimPoint.y, neck.z - aimPoint.z, 1.0f};
  ZQuaternion q;
  zQuaternionFromAnglesXYZ(&q, PitchOfVector(&d), 0.0f, 0.0f);
  zaSetNodeOffsetRotation(neckNode, &q);
}

void CCharacterRequest::ResetBodyAim() {
  if (character == nullptr) return;
  ZActorInstance* inst = instanceOf(character);
  // Without a spine the straightening has nothing to work on.
  if (inst == nullptr || spineNode == nullptr) return;
  // This call and the last one pass the flag in opposite arguments, so the second undoes the
  // first. Keep the aiming between them, and add no return in between that would skip the second.
  zaSetNodeFlags(inst, spineNode, 0, kAimLockFlag, 0);
  ZVector forward;
  character->GetForward(&forward);
  const ZVector& p = character->transform.position;
  // The point lies 20 ahead at the height of the character's own position, not that of the spine.
  const ZVector ahead{p.x + forward.x * 20.0f, p.y, p.z + forward.z * 20.0f, 1.0f};
  zaAimNodeAt(inst, spineNode, &ahead, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 3);
  if (neckNode != nullptr) {
    const ZQuaternion identity{0, 0, 0, 1};
    zaSetNodeOffsetRotation(neckNode, &identity);
  }
  zaSetNodeFlags(inst, spineNode, kAimLockFlag, 0, 0);
}

// ---------------------------------------------------------------------------
// Moving among others
// ---------------------------------------------------------------------------

int32_t CCharacterRequest::IsPathBlocked(const ZVector* localOffset, float heightOffset, bool testCharacters) {
  if (character == nullptr || localOffset == nullptr) return 0;
  const ZVector& p = character->transform.position;
  WorldRay ray;
  ray.start = ZVector{p.x, p.y + heightOffset, p.z, 1.0f};
  zVectorRotateY(&ray.vector, localOffset, -HeadingOfRotation(&character->transform.rotation));
  ray.vector.w = 1.0f;
  const ZVector vector = ray.vector;
  WorldHit hit;
  const int32_t hits = RayCastWorld(&ray, 7, 0, 1, &hit, character);
  // A world hit wins, and its count is returned as it is. Callers should test for non-zero rather
  // than for 1.
  if (hits != 0) return hits;
  if (!testCharacters) return 0;
  const ZVector start = ray.start;
  const ZVector end{start.x + vector.x, start.y + vector.y, start.z + vector.z, 1.0f};
  int32_t blocked = 0;
  // Distance is taken to the character's position, so heightOffset uses up part of the 50. With a
  // level path 30 above that position, the character blocks it only within 40 sideways, as 30 and
  // 40 make 50.
  forEachNearbyCharacter(character, true, [&](CharacterEntity* c) {
    if (zSegmentPointDistance(&start, &end, &c->transform.position, nullptr) < 50.0f) blocked = 1;
  });
  return blocked;
}

void CCharacterRequest::UpdateCrowdSpeed(bool includeHeroes) {
  if (character == nullptr) return;
  const ZVector& p = character->transform.position;
  ZVector forward;
  character->GetForward(&forward);
  const ZVector end{p.x + forward.x * 150.0f, p.y + forward.y * 150.0f, p.z + forward.z * 150.0f, 1.0f};
  // Holds the squared distance of the nearest character in the way; negative means none was found.
  float best = -1.0f;
  forEachNearbyCharacter(character, includeHeroes, [&](CharacterEntity* c) {
    const ZVector& q = c->transform.position;
    const ZVector off{q.x - p.x, q.y - p.y, q.z - p.z, 1.0f};
    if (zSegmentPointDistance(&p, &end, &q, nullptr) >= 35.0f) return;
    // The distance test alone would also accept characters beside or just behind the start of the
    // segment. This keeps those more than 20 ahead.
    if (off.x * forward.x + off.y * forward.y + off.z * forward.z <= 20.0f) return;
    const float d2 = off.x * off.x + off.y * off.y + off.z * off.z;
    if (best < 0.0f || d2 < best) best = d2;
  });
  if (best < 0.0f) {
    speedScale = std::fmin(speedScale + 2.0f * FrameTime, 1.0f);
    return;
  }
  // The gap between the two limits keeps the scale from oscillating.
  const float nearLimit = 80.0f + 60.0f * speedScale, farLimit = 90.0f + 60.0f * speedScale;
  // The limits move with the scale: 140 and 150 at full speed, 80 and 90 at a standstill. For
  // someone 120 ahead, the scale falls from 1 to about 0.67, where the near limit reaches 120, and
  // from there it holds. From below it would rise to 0.5. Both limits are squared because best is.
  if (best > farLimit * farLimit)
    speedScale = std::fmin(speedScale + 2.0f * FrameTime, 1.0f);
  else if (best < nearLimit * nearLimit)
    speedScale = std::fmax(speedScale - 1.5f * FrameTime, 0.0f);
}

// ---------------------------------------------------------------------------
// Alignment over an animation
// ---------------------------------------------------------------------------

namespace {

// The engine channel that plays the model's root motion, or null.
const ZAnimChannel* motionChannel(ZActorInstance* inst, ZNodeInstance** node) {
  // Node is written only on success, so the caller's value stays as it was whenever null is
  // returned.
  if (inst == nullptr) return nullptr;
  ZNodeInstance* n = inst->motionNode != nullptr ? inst->motionNode : inst->nodes;
  if (n == nullptr || n->channels == nullptr || n->channelCount == 0) return nullptr;
  const ZAnimChannel* ch = &n->channels[n->currentChannel];
  if (!ch->active || ch->segment == nullptr) return nullptr;
  *node = n;
  return ch;
}

}  // namespace

void CCharacterRequest::BeginAnimAlign(const ZVector* position, const ZVector* direction) {
  if (character == nullptr) return;
  if (position != nullptr) alignPosition = *position;
  if (direction != nullptr)
    alignDirection = *direction;
  else
    character->GetForward(&alignDirection);
  // Call this after the animation has started. UpdateAnimAlign treats any other animation on the
  // body channel as the end, so recording the previous one would finish the alignment at once.
  alignAnim = character->GetPlayingAnim(ANIM_BODY);
  alignStartOrientation = character->transform.rotation;
}

// Returns true when the alignment is over: the animation changed, the last step was reached, or no
// root motion channel plays. In that last case only one heading correction is made.
bool CCharacterRequest::UpdateAnimAlign() {
  if (character == nullptr) return true;
  if (character->GetPlayingAnim(ANIM_BODY) != alignAnim) return true;
  ZActorInstance* inst = instanceOf(character);
  ZNodeInstance* node = nullptr;
  const ZAnimChannel* ch = motionChannel(inst, &node);
  float share = 1.0f;
  if (ch != nullptr) {
    // The root motion the animation still brings, in world space.
    ZVector atEnd = node->pose.position, atNow = node->pose.position;
    // Both samples start from the node's current position, so if neither is written they cancel
    // out and no motion is left.
    zaSamplePositionKeys(&atEnd, inst->model, node->positionTrack, ch->segment->end);
    zaSamplePositionKeys(&atNow, inst->model, node->positionTrack, ch->time);
    const ZVector rest{atEnd.x - atNow.x, atEnd.y - atNow.y, atEnd.z - atNow.z, 1.0f};
    ZMatrix world;
    character->model->GetWorldMatrix(&world);
    ZVector predicted;
    // With w at 1 the matrix also adds the character's position, so the result is where the body
    // would end up, not just an offset.
    zMatrixTransformVector4(&predicted, &world, &rest);
    const ZVector error{alignPosition.x - predicted.x, 0.0f, alignPosition.z - predicted.z, 1.0f};
    const int32_t remaining = ch->segment->end - ch->time;
    if (remaining > 0) {
      // The channel's step this frame (its speed in 1/1024 frames per
      // sixtieth, scaled as the model's update scales it).
      const int32_t speed = ch->speed != 0 ? ch->speed : 1024;
      const float step = float(int32_t(float(speed) * FrameFactor));
      // Dividing by the time left spreads the error evenly. With 10240 left and a step of 1024 the
      // share is 0.1, so an error of 50 adds 5. Once that is covered, 45 remains with 9216 left,
      // which is 5 again.
      share = step / float(remaining);
      if (share > 1.0f) share = 1.0f;
    }
    character->transform.velocity.x += error.x * share;
    character->transform.velocity.z += error.z * share;
  }
  float wanted = kPi - HeadingOfVector(&alignDirection);
  // A direction heading of -0.5 gives 3.64, which wraps to -2.64.
  if (wanted > kPi) wanted -= kTwoPi;
  const float heading = HeadingOfRotation(&character->transform.rotation);
  // At most 0.1 radians per call, whatever the frame time, so a large difference needs several
  // calls. The wanted angle runs opposite to the heading, hence the negations: with a heading of
  // 1.0 and a difference of 0.3, the new heading is 0.9.
  const float d = clampf(AngleDifference(wanted, -heading), -0.1f, 0.1f);
  zQuaternionRotationY(&character->transform.rotation, -(d - heading));
  return share >= 1.0f;
}

// ---------------------------------------------------------------------------
// A falling body and the walls
// ---------------------------------------------------------------------------

int32_t CCharacterRequest::PushBodyOutOfWall() {
  if (character == nullptr) return 0;
  ZActorInstance* inst = instanceOf(character);
  ZNodeInstance* head = character->bones[BONE_HEAD];
  if (inst == nullptr || head == nullptr) return 0;
  ZVector headAt;
  zaNodePointToWorld(inst, head, &headAt, nullptr);
  const ZVector& p = character->transform.position;
  const ZVector start{p.x, p.y + 15.0f, p.z, 1.0f};
  // The sweep stays level at 15 above the character's position and uses only the head's horizontal
  // place, so a head lying on the ground does not tilt it into the floor.
  const ZVector movement{headAt.x - start.x, 0.0f, headAt.z - start.z, 1.0f};
  const ZShapeSphere sphere{start, 5.0f};
  WorldHit hits[30];
  const int32_t n = SweepVolumeThroughWorld(start, movement, 5.0f, &sphere, ZBODYTYPE_SPHERE,
                                            COLLIDE_LANDSCAPE | COLLIDE_PROPS, 0, 30, hits, character, 30);
  if (n <= 0) return 0;
  const ZVector push{hits[0].contact.point.x - headAt.x, 0.0f, hits[0].contact.point.z - headAt.z, 1.0f};
  // Compares squares: a push of 50 or more is dropped. A contact 20 short of the head adds that 20
  // to the velocity, one 60 short adds nothing, and both return 1.
  if (push.x * push.x + push.z * push.z < 2500.0f) {
    character->transform.velocity.x += push.x;
    character->transform.velocity.z += push.z;
  }
  return 1;
}

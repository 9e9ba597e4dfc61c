// Through a character's eyes and with its body: sight and walk lines, the
// body's turning towards a point, the locomotion state with its whole-body
// animation, the neck and spine overrides of aiming, and the head that turns
// towards something of interest.
#include <algorithm>
#include <cmath>

#include "engine/actor/zactor.h"
#include "game/characters/player.h"
#include "game/characters/animnames.h"
#include "game/characters/characterentity.h"
#include "game/shell/gamesettings.h"
#include "game/shell/resourceactor.h"
#include "game/shell/util.h"

namespace {

constexpr float kPi = 3.14159265f;
constexpr float kHeadLimit = 0.6981317f;  // 40 degrees either way

// The hero-set animation of each locomotion state 0-31 on the whole body; -1
// for the states with their own rules (death, run, rolls).
constexpr int32_t kMoveAnims[32] = {
    HeroAnim::p_1h_s_breathe,  HeroAnim::p_1h_s_walk_n,  HeroAnim::p_1h_s_walk_w,  HeroAnim::p_1h_s_walk_e,
    HeroAnim::p_1h_s_walk_s,   HeroAnim::p_1h_s_walk_nw, HeroAnim::p_1h_s_walk_ne, HeroAnim::p_1h_s_walk_sw,
    HeroAnim::p_1h_s_walk_se,  HeroAnim::p_1h_s_jog_n,   HeroAnim::p_1h_s_jog_w,   HeroAnim::p_1h_s_jog_e,
    HeroAnim::p_1h_s_jog_s,    HeroAnim::p_1h_s_jog_nw,  HeroAnim::p_1h_s_jog_ne,  HeroAnim::p_1h_s_walk_sw,
    HeroAnim::p_1h_s_walk_se,  HeroAnim::p_1h_c_breathe, HeroAnim::p_1h_c_walk_n,  HeroAnim::p_1h_c_walk_e,
    HeroAnim::p_1h_c_walk_s,   HeroAnim::p_1h_c_walk_w,  HeroAnim::p_1h_c_walk_ne, HeroAnim::p_1h_c_walk_se,
    HeroAnim::p_1h_c_walk_sw,  HeroAnim::p_1h_c_walk_nw, -1,                       -1,
    -1,                        -1,                       -1,                       HeroAnim::p_1h_s_breathe,
};

// The lowered-weapon animation of a raised one (the same when there is none).
int32_t loweredVariant(int32_t id) {
  // Only standing animations have cases here. A crouched id falls to the default and comes back
  // unchanged, so a crouched character moves the same with the weapon up or down.
  switch (id) {
    case HeroAnim::p_1h_s_breathe: return HeroAnim::p_1h_s_breathe_np;
    case HeroAnim::p_1h_s_walk_e: return HeroAnim::p_1h_s_walk_e_np;
    case HeroAnim::p_1h_s_walk_n: return HeroAnim::p_1h_s_walk_n_np;
    case HeroAnim::p_1h_s_walk_ne: return HeroAnim::p_1h_s_walk_ne_np;
    case HeroAnim::p_1h_s_walk_nw: return HeroAnim::p_1h_s_walk_nw_np;
    case HeroAnim::p_1h_s_walk_s: return HeroAnim::p_1h_s_walk_s_np;
    case HeroAnim::p_1h_s_walk_se: return HeroAnim::p_1h_s_walk_se_np;
    case HeroAnim::p_1h_s_walk_sw: return HeroAnim::p_1h_s_walk_sw_np;
    case HeroAnim::p_1h_s_walk_w: return HeroAnim::p_1h_s_walk_w_np;
    case HeroAnim::p_1h_s_jog_e: return HeroAnim::p_1h_s_jog_e_np;
    case HeroAnim::p_1h_s_jog_w: return HeroAnim::p_1h_s_jog_w_np;
    case HeroAnim::p_1h_s_jog_ne: return HeroAnim::p_1h_s_jog_ne_np;
    case HeroAnim::p_1h_s_jog_nw: return HeroAnim::p_1h_s_jog_nw_np;
    case HeroAnim::p_1h_s_jog_s: return HeroAnim::p_1h_s_jog_s_np;
    default: return id;  // the north jog keeps its raised animation
  }
}

// This reads the controlled hero's timer, not that of the character being animated, so
// SetMoveState gives every character the raised or lowered set by the hero's gun. With no
// controlled hero the gun counts as lowered.
bool gunRaised() {
  const PlayerEntity* hero = ControlledHero();
  return hero != nullptr && hero->gunRaisedTimer > 0.0f;
}

// The poses in which the body faces away from where the head looks.
bool facingAway(uint32_t playing, const CharacterEntity* c) {
  // These are player animation ids. They are turned into hashes through the character itself,
  // because GetPlayingAnim reports a hash. A zero hash never matches, even if one of the ids also
  // hashes to zero.
  static constexpr int32_t kAway[] = {34, 21, 77, 67, 142, 137, 188, 190, 180};
  for (int32_t id : kAway)
    if (playing != 0 && playing == c->GetPlayerAnimHash(id)) return true;
  return false;
}

}  // namespace

// The result is -1 both for a state outside 0-31 and for states 26 to 30, which SetMoveState
// handles itself. Examples: state 1 with the gun down gives p_1h_s_walk_n_np, while state 9, the
// north jog, gives p_1h_s_jog_n either way.
int32_t CharacterEntity::MoveStateAnim(int32_t state, bool raised) {
  if (state < 0 || state >= 32) return -1;
  const int32_t id = kMoveAnims[state];
  if (id < 0 || raised) return id;
  return loweredVariant(id);
}

// ---------------------------------------------------------------------------
// Facing
// ---------------------------------------------------------------------------

void CharacterEntity::SetTargetFacing() {
  // The height difference is left out, so a point above or below turns the body about the vertical
  // without tipping it.
  ZVector d{lookAtPoint.x - transform.position.x, 0.0f, lookAtPoint.z - transform.position.z, 0.0f};
  ZVector unit;
  zVectorNormalise(&unit, &d);
  unit.y = 0.0f;
  // When the character stands exactly on the look-at point there is no direction to face. The
  // previous target rotation is then kept, and the turn towards it carries on below.
  if (unit.x != 0.0f || unit.z != 0.0f) zQuaternionFromDirection(&targetRotation, &unit, 0.0f);
  UpdateTurning();
}

void CharacterEntity::UpdateTurning() {
  ZQuaternion turned;
  // The step is a fraction of the angle still left, not a fixed speed, so the turn is quick at
  // first and eases out. With FrameFactor * turnRate at 0.1, a gap of 1 radian shrinks to 0.9,
  // then to 0.81.
  zQuaternionSlerp(&turned, &transform.rotation, &targetRotation, FrameFactor * turnRate);
  transform.rotation = turned;
}

void CharacterEntity::GetForward(ZVector* out) const {
  ZVector d;
  zQuaternionToDirection(&d, &transform.rotation, nullptr);
  zVectorNormalise(out, &d);
  out->w = 1.0f;
}

void CharacterEntity::GetHeadForward(ZVector* out) {
  ZQuaternion q{0, 0, 0, 1};
  // Without a head node, a model or a readable rotation, the body's forward stands in, so callers
  // get a direction in every case.
  if (headNode == nullptr || model == nullptr || !model->GetNodeWorldRotation(headNode, &q)) {
    GetForward(out);
    return;
  }
  ZQuaternion unit;
  zQuaternionNormalise(&unit, &q);
  ZVector d;
  zQuaternionToDirection(&d, &unit, nullptr);
  // The direction taken from the head node points opposite to the look, so all three axes are
  // flipped. GetForward needs no such flip for the body's rotation.
  d.x = -d.x, d.y = -d.y, d.z = -d.z;
  zVectorNormalise(out, &d);
  out->w = 1.0f;
}

// ---------------------------------------------------------------------------
// Sight
// ---------------------------------------------------------------------------

namespace {

// The world position of a character's head (its position when the head is unknown).
ZVector headPosition(const CharacterEntity* c) {
  ZVector at = c->transform.position;
  at.w = 1.0f;
  if (c->headNode != nullptr && c->model != nullptr && c->model->loaded)
    zaNodePointToWorld(c->model->instance, c->headNode, &at, nullptr);
  // Set again because the node call above writes into the same vector, and callers use the result
  // as a point.
  at.w = 1.0f;
  return at;
}

}  // namespace

// The ray's second vector is the whole offset from eye to point, not a unit direction. Only
// landscape and props are asked for, and a single hit settles the question, so there is room for
// just one.
bool CharacterEntity::CanSeePoint(const ZVector& point) {
  const ZVector eye = headPosition(this);
  WorldRay ray{eye, ZVector{point.x - eye.x, point.y - eye.y, point.z - eye.z, 1.0f}};
  WorldHit hit;
  return RayCastWorld(&ray, COLLIDE_LANDSCAPE | COLLIDE_PROPS, 0, 1, &hit, this) == 0;
}

// The line runs from head to head, so a character whose legs alone show past a wall counts as
// unseen. A null character is never seen.
bool CharacterEntity::CanSeeCharacter(CharacterEntity* other) {
  if (other == nullptr) return false;
  return CanSeePoint(headPosition(other));
}

bool CharacterEntity::IsWalkLineClear(const ZVector& point) {
  // Both ends are lifted by 20, which cancels out in the ray's y: on level ground it is 0, and the
  // ray runs parallel to the walk line instead of along the floor.
  const ZVector from{transform.position.x, transform.position.y + 20.0f, transform.position.z, 1.0f};
  WorldRay ray{from, ZVector{point.x - from.x, point.y + 20.0f - from.y, point.z - from.z, 1.0f}};
  WorldHit hits[10];
  // Every collide bit is set in the mask, so here WQ_COLLIDABLE does the narrowing. The hits
  // themselves are not looked at; any count other than zero blocks the walk.
  return RayCastWorld(&ray, 0xFFFFFFFFu, WQ_COLLIDABLE, 10, hits, this) == 0;
}

// ---------------------------------------------------------------------------
// Locomotion
// ---------------------------------------------------------------------------

void CharacterEntity::SetFollowPath(CTWorldNode* path) {
  // The path is kept even when the character has no AI; with one, the AI is also told to take up
  // its path again.
  assignedPath = path;
  if (ai != nullptr) ai.view()->FollowPathAgain();
}

// Zero stands the character up, -1 toggles, and any other value crouches. Only bit 0 of miscFlags
// is touched, so its other bits survive. No animation starts here: SetMoveState asks IsCrouched
// when it next plays a state.
void CharacterEntity::SetCrouched(int32_t value) {
  if (value == 0)
    miscFlags &= uint8_t(~1u);
  else if (value == -1)
    miscFlags ^= 1u;
  else
    miscFlags |= 1u;
}

void CharacterEntity::SetMoveState(int32_t state, int32_t fadeIn, int32_t play) {
  // With play at zero the state is only recorded: there is no range check, no animation and none
  // of the side effects of death or rolls.
  if (!play) {
    moveState = state;
    return;
  }
  // A state out of range is dropped before moveState changes, so the current state and animation
  // go on.
  if (state < 0 || state > MOVE_NOT_STARTED) return;
  const bool raised = gunRaised();
  // Out of a run or a roll the body first settles into the breathe.
  if (moveState >= MOVE_RUN && moveState <= MOVE_ROLL_NORTH)
    PlayPlayerAnim(ANIM_BODY, raised ? HeroAnim::p_1h_s_breathe : HeroAnim::p_1h_s_breathe_np, 1, 1, 1.0f,
                   kDefaultAnimBlend, 0);
  // Stored only now, because the settling test above needs the state being left.
  moveState = state;
  if (state <= 8) {
    // A crouched body keeps the raised standing walk, barely moving.
    const bool crouched = IsCrouched();
    // Being crouched counts as raised here, which skips the lowered variant. State 1 with the gun
    // down plays p_1h_s_walk_n_np at rate 1.0 when standing, but p_1h_s_walk_n at 0.01 when
    // crouched.
    const int32_t id = MoveStateAnim(state, raised || crouched);
    PlayPlayerAnim(ANIM_BODY, id, 1, fadeIn, crouched ? 0.01f : 1.0f, kDefaultAnimBlend, 0);
    return;
  }
  switch (state) {
    case MOVE_DEATH: {
      // Whoever is dying, the neck flag is changed on the controlled hero's model; this
      // character's own neck is used only when there is no controlled hero.
      CharacterEntity* hero = ControlledHero();
      if (hero == nullptr) hero = this;
      if (hero->bones[BONE_NECK] != nullptr && hero->model != nullptr && hero->model->loaded)
        zaSetNodeFlags(hero->model->instance, hero->bones[BONE_NECK], 0, ZNODEFLAG_EXCLUDED, 0);
      // One draw serves both stances: 0.3 gives the first death of the pair and 0.7 the second,
      // and the stance then decides which pair.
      const bool first = CharacterUnitRandom() < 0.5f;
      const int32_t id = IsCrouched() ? (first ? HeroAnim::p_g_c_death01 : HeroAnim::p_g_c_death02)
                                      : (first ? HeroAnim::p_g_s_death01 : HeroAnim::p_g_s_death02);
      // Death ignores the caller's fadeIn and passes 1.
      PlayPlayerAnim(ANIM_BODY, id, 0, 1, 1.0f, kDefaultAnimBlend, 0);
      SetHeroIdleAnim(HeroAnim::p_g_s_death01);
      StartCameraFocusOnCharacter(this);
      if (HeroDeathWatcher* stage = TheHeroDeathWatcher()) stage->HeroDied(this, IsControlledHero());
      return;
    }
    case MOVE_RUN:
      PlayPlayerAnim(ANIM_BODY, raised ? HeroAnim::p_1h_s_run_fp : HeroAnim::p_1h_s_run_np, 1, fadeIn, 1.0f,
                     kDefaultAnimBlend, 0);
      if (model != nullptr && (model->flags & 0x8000)) model->flags |= 0x4000;
      return;
    case MOVE_ROLL_WEST:
    case MOVE_ROLL_EAST:
    case MOVE_ROLL_NORTH: {
      // Both tables are in the order west, east, north and are indexed by the distance from
      // MOVE_ROLL_WEST, so the three roll states must stay consecutive and in that order.
      static constexpr int32_t kStanding[3] = {HeroAnim::p_g_s_roll_w, HeroAnim::p_g_s_roll_e, HeroAnim::p_g_s_roll_n};
      static constexpr int32_t kCrouched[3] = {HeroAnim::p_g_c_roll_w, HeroAnim::p_g_c_roll_e, HeroAnim::p_g_c_roll_n};
      const int32_t i = state - MOVE_ROLL_WEST;
      PlayPlayerAnim(ANIM_BODY, IsCrouched() ? kCrouched[i] : kStanding[i], 0, fadeIn, 1.0f, kDefaultAnimBlend, 1);
      // Only a PlayerEntity makes the roll sound; for other characters the cast gives null and the
      // roll is silent.
      if (auto* hero = dynamic_cast<PlayerEntity*>(this)) hero->PlayRollSound();
      return;
    }
    // The state has been recorded above, but the body keeps whatever it was playing.
    case MOVE_NOT_STARTED: return;
    default:
      // Jogs and the states with crouched animations of their own end up here. The gun matters
      // only to the standing ones, since loweredVariant leaves crouched ids alone.
      PlayPlayerAnim(ANIM_BODY, MoveStateAnim(state, raised), 1, fadeIn, 1.0f, kDefaultAnimBlend, 0);
      return;
  }
}

// ---------------------------------------------------------------------------
// Aiming overrides
// ---------------------------------------------------------------------------

namespace {

// Rotation about x by the pitch followed by y by the yaw.
ZQuaternion pitchThenYaw(float pitch, float yaw) {
  ZQuaternion x, y, out;
  zQuaternionRotationX(&x, pitch);
  zQuaternionRotationY(&y, yaw);
  zQuaternionMultiply(&out, &x, &y);
  return out;
}

}  // namespace

// The angles are split between two bones: the spine takes share of them and the neck the rest.
// With share 0.25 and pitch 0.4, the neck turns 0.3 and the spine 0.1. At share 0 or 1 the bone
// without a part is not written and keeps its earlier offset until ResetAimOverrides. A missing
// bone's part is not passed to the other.
void CharacterEntity::AimUpperBody(float pitch, float yaw, float share) {
  if (model == nullptr || !model->loaded) return;
  if (share < 1.0f && bones[BONE_NECK] != nullptr)
    model->SetNodeOffsetRotation(bones[BONE_NECK], pitchThenYaw((1.0f - share) * pitch, (1.0f - share) * yaw));
  if (share > 0.0f && bones[BONE_SPINE] != nullptr)
    model->SetNodeOffsetRotation(bones[BONE_SPINE], pitchThenYaw(share * pitch, share * yaw));
}

// This writes the same neck offset as AimUpperBody, so whichever is called last wins, and any yaw
// set there is lost.
void CharacterEntity::PitchNeck(float angle) {
  if (model == nullptr || !model->loaded || bones[BONE_NECK] == nullptr) return;
  ZQuaternion x;
  zQuaternionRotationX(&x, angle);
  model->SetNodeOffsetRotation(bones[BONE_NECK], x);
}

void CharacterEntity::ResetAimOverrides() {
  if (model == nullptr || !model->loaded) return;
  // Both bones are put back whatever share was last used, because AimUpperBody may have left
  // either one turned.
  const ZQuaternion identity{0, 0, 0, 1};
  for (ZNodeInstance* b : {bones[BONE_NECK], bones[BONE_SPINE]})
    if (b != nullptr) model->SetNodeOffsetRotation(b, identity);
}

void CharacterEntity::FlagActionModeStart() {
  if (ai != nullptr) ai.view()->NoteActionModeStart();
}

// ---------------------------------------------------------------------------
// The head-look controller
// ---------------------------------------------------------------------------

CHeadLookController::CHeadLookController(CharacterEntity* c) : owner(c) { head = c != nullptr ? c->headNode : nullptr; }

// Without a target or an owner the result is the identity, which Update then uses as the rest pose
// to turn back to.
void CHeadLookController::WantedRotation(ZQuaternion* out) const {
  *out = ZQuaternion{0, 0, 0, 1};
  if (target == nullptr || owner == nullptr) return;
  float body = HeadingOfRotation(&owner->transform.rotation);
  // In these poses the body's heading is the reverse of the head's, so it is turned by half a
  // circle before the target is measured against it.
  if (facingAway(owner->GetPlayingAnim(ANIM_BODY), owner)) body = WrapAngle(body + kPi);
  // The vector runs from the target to the owner, not the other way, to match the -z base
  // direction that the angle is applied to below.
  const ZVector away{owner->transform.position.x - target->transform.position.x,
                     owner->transform.position.y - target->transform.position.y,
                     owner->transform.position.z - target->transform.position.z, 0.0f};
  // A target 1.2 radians to one side is held at 0.698, so the head stays at its limit towards it
  // rather than giving up.
  const float angle = std::clamp(AngleDifference(body, HeadingOfVector(&away)), -kHeadLimit, kHeadLimit);
  // The look is level and only rotated about y, so the head never tilts up or down to a target at
  // another height.
  ZVector look{0.0f, 0.0f, -1.0f, 0.0f};
  zVectorRotateYInPlace(&look, angle);
  zQuaternionFromDirection(out, &look, 0.0f);
}

void CHeadLookController::Update() {
  // Read afresh on each update, so a change of the owner's head node is picked up and a stale node
  // is not written to.
  head = owner != nullptr ? owner->headNode : nullptr;
  ZQuaternion wanted;
  WantedRotation(&wanted);
  ZQuaternion turned;
  // The turn is limited to FrameTime * pi radians a call: a FrameTime of 0.02 allows about 0.063.
  // A new or lost target therefore moves the head gradually instead of snapping it.
  zQuaternionTurnToward(&turned, &current, &wanted, FrameTime * kPi);
  current = turned;
  if (head != nullptr) zaSetNodeOffsetRotation(head, &current);
}

// PlayerEntity's control step: sticks, the locomotion choice, rolls,
// crouching, falls and landings, the smoothed velocity, turning on the spot,
// idle fidgets, the upper-body lean, hit flinches and the eye point.
#include <cmath>
#include <initializer_list>

#include "engine/actor/zactor.h"
#include "engine/kernel/zkernel.h"
#include "game/entities/doors.h"
#include "game/audio/soundfxmanager.h"
#include "game/audio/speechmanager.h"
#include "game/characters/animcontroller.h"
#include "game/characters/player.h"
#include "game/characters/playerweapon_rules.h"
#include "game/characters/weaponsystem.h"
#include "game/shell/control.h"
#include "game/shell/gamesettings.h"
#include "game/shell/gamestate.h"
#include "game/shell/resourceactor.h"
#include "game/shell/util.h"

namespace {

// Radians in one degree: ChooseUpperBodyLean hands back degrees, and a yaw of 90 becomes 90 *
// kDegree, about 1.571, in leanYaw.
constexpr float kDegree = 0.017453292f;

Controller& pad() { return Controllers[CurrentController]; }
// Zero picks the left stick and any other value the right; callers pass MoveStick or LookStick, so
// swapping those two swaps the sticks everywhere here.
const ControllerStick& routedStick(int32_t which) { return which == 0 ? pad().left : pad().right; }


// The context action the world offers this frame (a door to kick, ...).
int32_t CurrentContextCode() {
  // Without door surroundings the answer is CONTEXT_NONE, which leaves the action button free for
  // crouching and rolling.
  DoorSurroundings* world = TheDoorSurroundings();
  return world != nullptr ? world->ContextAction() : CONTEXT_NONE;
}

const std::initializer_list<int32_t> kReloadAnims = {34, 55, 58, 108, 126, 127, 128, 166, 169, 170, 171};

}  // namespace

// Runs one step in a fixed order: input and fall state first, then the move state and target
// velocity, then smoothing, and last the pose work around CharacterEntity::Update. When CanMove
// refuses, the middle part is skipped but the velocity is still smoothed and handed to the model.
void PlayerEntity::ControlStep(float dt60) {
  if (GetPlayingAnim(ANIM_BODY) == 0) zkPrintf("how?\n");
  // A reload takes the hero off the rays for a moment; repair a flag left off.
  if (controlMode != HCM_ACTION && !heroesInvincible && !RayCollidable() && !PlayingHeroAnim(ANIM_BODY, kReloadAnims) &&
      !SequenceHeadIs(kReloadAnims)) {
    SetRayCollidable(true);
    zkPrintf("**corrected the players isRayCollidable flag**\n");
  }
  desiredMoveState = HMS_NONE;
  // A working copy: UpdateFall and UpdateCrouchButton edit it, and only SetCrouched in the latter
  // writes it back.
  crouched = IsCrouched() ? 1 : 0;
  UpdatePickups();
  ReadSticks(dt60);
  UpdateSniperZoom();
  UpdateAiming(dt60);
  // Must come before CanMove, which reads the fall clock that this call advances.
  UpdateFall(dt60);
  if (CanMove(dt60)) {
    ReadActionInput();
    ChooseMoveState();
    if (model != nullptr) {
      // Exactly one of the two root motion flags is left set. With the fixed one, the model gets
      // its movement from fixedRootMotion, filled in further down.
      if (!rootMotion)
        model->flags = (model->flags & ~uint32_t(RAF_ROOTMOTION)) | RAF_FIXEDROOTMOTION;
      else
        model->flags = (model->flags | RAF_ROOTMOTION) & ~uint32_t(RAF_FIXEDROOTMOTION);
    }
    // Has to precede the comparison below, because it resets moveState so that a second roll in a
    // row still counts as a change.
    if (!Airborne()) StartRoll();
    if (moveState != desiredMoveState || refreshMoveState) {
      // "None chosen" has no animation: the hero simply stands where he is.
      if (desiredMoveState == HMS_NONE)
        moveState = HMS_NONE;
      else
        SetMoveState(desiredMoveState, 1, 1);
      refreshMoveState = 0;
    }
    if (!Airborne()) {
      HandleUseButton();
      // The animation raises these flags as events; clearing each before its handler runs means
      // one event is handled once.
      if (model != nullptr && (model->flags & RAF_HOLSTER)) {
        model->flags &= ~uint32_t(RAF_HOLSTER);
        OnHolsterEvent();
      }
      if (model != nullptr && (model->flags & RAF_DRAWWEAPON)) {
        model->flags &= ~uint32_t(RAF_DRAWWEAPON);
        OnDrawEvent();
      }
      UpdateGrenade();
      PlayFireAnimation(dt60);
      UpdateDoorKick();
      UpdateReload();
    }
    UpdateTurnOnSpot();
    if (IsMoving())
      ComputeDesiredVelocity();
    else
      desiredVelocity = ZVector{0, 0, 0, 1};
    // Uphill the hero slows by 5 % per unit of height gained.
    const float gained = transform.position.y - moveStartHeight;
    // Height is compared with the previous step's, so a rise of 0.2 gives k = 0.99. Flat ground
    // (normal y of 1), descents and falls leave the speed alone.
    if (!fall.falling && groundNormal.y != 1.0f && gained > 0.0f) {
      const float k = 1.0f - 0.05f * gained;
      desiredVelocity.x *= k, desiredVelocity.y *= k, desiredVelocity.z *= k;
    }
  }
  // Recorded even in steps where he may not move; otherwise the first free step would be charged
  // for all the height gained in between.
  moveStartHeight = transform.position.y;
  if (rollRequested && !rolling) desiredVelocity = ZVector{0, 0, 0, 1};
  // desiredVelocity is only a target, approached axis by axis, so setting it to zero elsewhere
  // asks for a stop rather than forcing velocity itself to zero.
  velocity.x = SmoothHeroVelocity(velocity.x, desiredVelocity.x, dt60);
  velocity.y = SmoothHeroVelocity(velocity.y, desiredVelocity.y, dt60);
  velocity.z = SmoothHeroVelocity(velocity.z, desiredVelocity.z, dt60);
  if (model != nullptr) model->fixedRootMotion = ZVector{velocity.x * dt60, velocity.y * dt60, velocity.z * dt60, 1.0f};
  // Comparing with exact zero works because the stopping paths assign literal zeros, and the slope
  // factor keeps a zero at zero.
  const bool still = desiredVelocity.x == 0.0f && desiredVelocity.y == 0.0f && desiredVelocity.z == 0.0f;
  if (still && !firedThisStep && !fall.falling && !rollRequested && crouched == (IsCrouched() ? 1 : 0)) {
    idleTime += dt60;
    fidgetTime += dt60;
  } else {
    idleTime = fidgetTime = 0.0f;
    fidgetPlayed = 0;
    fidgetCount = 0;
  }
  // The timer restarts even when a crouched hero plays nothing. In sniper mode it is left running,
  // so a fidget that came due there can start once the mode ends.
  if (fidgetTime >= kIdleFidgetTime && !InSniperMode()) {
    if (!crouchLatched) PlayIdleFidget();
    fidgetTime = 0.0f;
    fidgetPlayed = 1;
  }
  if (!Airborne()) UpdateUpperBodyLean();
  CharacterEntity::Update();
  // Done after the base update, so the eye point is built from the position that update left
  // behind.
  if (!Airborne()) {
    UpdateHitFlinch(dt60);
    UpdateEyePoint(dt60);
  }
}

void PlayerEntity::ReadSticks(float dt60) {
  // While input is locked both sticks read as centred and no direction is set. The timer is
  // clamped at zero, so an overshoot is not carried into the next lock.
  if (inputLockTimer > 0.0f) {
    inputLockTimer -= dt60;
    if (inputLockTimer < 0.0f) inputLockTimer = 0.0f;
    moveStick[0] = moveStick[1] = lookStick[0] = lookStick[1] = 0.0f;
    moveDir8 = moveDir4 = kNoMoveDirection;
    return;
  }
  const ControllerStick& move = routedStick(MoveStick);
  const ControllerStick& look = routedStick(LookStick);
  // Only the move stick is silenced in sniper mode; the look stick is still read.
  if (InSniperMode()) {
    moveStick[0] = moveStick[1] = 0.0f;
  } else {
    moveStick[0] = move.x;
    moveStick[1] = move.y;
  }
  for (int i = 0; i < 2; ++i) {
    // The gain is applied before the cut to -1..1, so a gain above 1 reaches full deflection
    // before the stick does.
    float v = (i == 0 ? look.x : look.y) * kLookStickGain;
    lookStick[i] = v < -1.0f ? -1.0f : (v > 1.0f ? 1.0f : v);
  }
  // Save the old direction before the new one overwrites it.
  prevMoveDir4 = moveDir4;
  const MoveDirections d = ClassifyMoveStick(moveStick[0], moveStick[1]);
  moveDir8 = d.dir8;
  moveDir4 = d.dir4;
}

// Not a pure query: it also runs down moveLockTimer and zeroes the target velocity, so call it
// once per step.
bool PlayerEntity::CanMove(float dt60) {
  ScreenFade* fade = HeroScreenFade();
  // A pure red fade does not hold the hero; any other unfinished fade does, and moveLockTimer
  // stands still meanwhile.
  const bool fadeRunning = fade != nullptr && fade->phase != ScreenFade::PHASE_DONE &&
                           !(fade->red == 1.0f && fade->green == 0.0f && fade->blue == 0.0f);
  if (fadeRunning || moveLockTimer > 0.0f) {
    if (!fadeRunning) moveLockTimer -= dt60;
    desiredVelocity = ZVector{0, 0, 0, 1};
    return false;
  }
  if (GetPlayingAnim(ANIM_BODY) == 0) return true;
  if (fall.falling || fall.Landing()) return false;
  // 41 and 152 are the door kick that UpdateDoorKick starts and checks for; he may not move until
  // it is over.
  if (PlayingHeroAnim(ANIM_BODY, {41, 152, 115, 114, 116, 118, 117, 119})) return false;
  return true;
}

void PlayerEntity::ReadActionInput() {
  // These flags describe a single step, so they are cleared before the input is read;
  // UpdateCrouchButton relies on stickFull and stickHalf being set first.
  stickFull = stickHalf = rollRequested = firedThisStep = grenadeAnimPlaying = grenadeRequested = 0;
  const StickClass c = ClassifyStickLength(moveStick[0], moveStick[1]);
  stickFull = c.full;
  stickHalf = c.half;
  grenadeAnimPlaying = PlayingHeroAnim(ANIM_BODY, {122, 113, 121}) ? 1 : 0;
  if (!InSniperMode() && pad().Pressed(TheHeroChannels.grenade) && grenades != 0 && !grenadeAnimPlaying &&
      !IsSwappingWeapon()) {
    grenadeCharge = 0.0f;
    grenadeRequested = 1;
  }
  UpdateFireButton(FrameFactor);
  UpdateCrouchButton();
}

// One button serves several ends, tried in order: the end of a standing roll, then a roll if the
// stick is pushed, then a crouch toggle once the cooldown has run out.
void PlayerEntity::UpdateCrouchButton() {
  if (controlMode == HCM_ACTION) return;
  // At a door (or any other context action) the button is that action's, not
  // a crouch or a roll; a crouched hero still stands up with it.
  const bool press = pad().Pressed(TheHeroChannels.action);
  const bool actionPressed = press && CurrentContextCode() == CONTEXT_NONE;
  const bool standPressed = press && IsCrouched();
  // StartRoll sets this for a hero who was standing; he is put back on his feet here, and a press
  // in the same step is not used.
  if (rollEndsCrouch) {
    rollEndsCrouch = 0;
    crouched = 0;
  } else if ((stickFull || stickHalf) && actionPressed && !IsSwappingWeapon()) {
    rollRequested = 1;
    rolling = 1;
  } else if (crouchCooldown <= 0.0f) {
    // A press made during the cooldown waits in crouchQueued and toggles when the cooldown ends;
    // several such presses still make one toggle. A cutscene holds the queued press back.
    if ((actionPressed || standPressed || crouchQueued) && !CutsceneActive) {
      crouchQueued = 0;
      crouched = crouched ? 0 : 1;
    }
  } else {
    crouchCooldown -= FrameTime;
    if (actionPressed || standPressed) crouchQueued = 1;
  }
  // Compare before SetCrouched, since afterwards the two would agree and the cooldown would never
  // start.
  if ((crouched != 0) != IsCrouched()) crouchCooldown = kCrouchCooldown;
  // This weapon kind forces the hero upright, and the cooldown just started is dropped with it.
  if (CurrentWeaponKind() == 13) {
    crouched = 0;
    crouchCooldown = 0.0f;
  }
  SetCrouched(crouched);
  crouchLatched = crouched;
  if (TheSpeechManager != nullptr) TheSpeechManager->SetCrouchState(crouched != 0);
}

void PlayerEntity::ChooseMoveState() {
  // Leaves desiredMoveState at HMS_NONE, which ControlStep then takes over without starting an
  // animation.
  if (inputLockTimer > 0.0f) return;
  MoveChoiceInput in;
  in.dirs.dir8 = moveDir8;
  in.dirs.dir4 = moveDir4;
  in.stick.full = stickFull != 0;
  in.stick.half = stickHalf != 0;
  in.crouched = crouched != 0;
  in.rollRequested = rollRequested != 0;
  in.cutsceneRunning = CutsceneActive != 0;
  in.moveState = moveState;
  desiredMoveState = ChooseHeroMoveState(in);
}

void PlayerEntity::StartRoll() {
  if (!IsHeroRoll(desiredMoveState)) return;
  // The partner remarks on a hero who keeps rolling.
  if (TheSpeechManager != nullptr) TheSpeechManager->CountRoll();
  if (!IsCrouched()) rollEndsCrouch = 1;
  moveState = HMS_NONE;  // so that the roll's animation starts
}

// The fall clock reports changes, and only those act here; while a fall or landing merely
// continues, nothing is restarted.
void PlayerEntity::UpdateFall(float dt60) {
  switch (fall.Step(Airborne(), dt60)) {
    case HeroFallClock::START_FALL:
      ResetAimOverrides();
      // CanMove refuses while he falls, so the target would otherwise keep its last walking value
      // for the whole fall.
      desiredVelocity = ZVector{0, 0, 0, 1};
      SetMoveState(HMS_FALLING, 1, 1);
      PlayPlayerAnim(ANIM_BODY, 120, 1, 1, 0.9f, 0.01f, 0);
      zkPrintf("starting fall anim\n");
      break;
    case HeroFallClock::LAND:
      desiredVelocity = ZVector{0, 0, 0, 1};
      // UpdateEyePoint looks for animation 54 and lowers the eye while it plays.
      PlayPlayerAnim(ANIM_BODY, 54, 0, 1, 1.0f, kDefaultAnimBlend, 0);
      zkPrintf("%s landed\n", m_name);
      break;
    case HeroFallClock::LANDING_OVER:
      crouched = 0;
      break;
    default:
      break;
  }
}

// HMS_NONE counts as moving too; with a centred stick ComputeDesiredVelocity then yields zero
// anyway.
bool PlayerEntity::IsMoving() const {
  if (CutsceneActive) return false;
  return moveState != HMS_IDLE && moveState != HMS_CROUCH_IDLE;
}

// Turns the stick into a direction relative to the hero's facing, then gives it the speed of the
// move state. With f = (0, 0, 1), stick (0, -1) gives (0, 0, 1) and stick (1, 0) gives (1, 0, 0).
void PlayerEntity::ComputeDesiredVelocity() {
  if (rootMotion || noMove) {
    desiredVelocity = ZVector{0, 0, 0, 1};
    return;
  }
  ZVector back;
  zQuaternionAxisZ(&back, &transform.rotation);
  const ZVector f{-back.x, -back.y, -back.z, 0.0f};
  const float mx = moveStick[0], my = moveStick[1];
  ZVector v{-my * f.x + -mx * -f.z, -my * f.y + -mx * f.y, -my * f.z + -mx * f.x, 0.0f};
  const float l = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  // The running flag goes in and comes back through HeroMoveStateSpeed, so the speed can depend on
  // the previous step.
  bool running = wasRunning != 0;
  const float speed = HeroMoveStateSpeed(moveState, &running) * kSpeedScale;
  wasRunning = running;
  // Guards the division below. The length is divided out, so within one move state a half-pushed
  // stick moves him as fast as a full one.
  if (l <= 0.0f) {
    desiredVelocity = ZVector{0, 0, 0, 1};
    return;
  }
  desiredVelocity = ZVector{v.x / l * speed, v.y / l * speed, v.z / l * speed, 1.0f};
}

void PlayerEntity::UpdateTurnOnSpot() {
  if (InSniperMode() || lookStick[0] == 0.0f || moveDir4 != kNoMoveDirection) return;
  const bool twoHanded = GetWeaponHands() == 2;
  if (!IsCrouched()) {
    // Both directions are tested, so a turn already playing is neither restarted each step nor
    // swapped when the stick reverses.
    if (!PlayingHeroAnim(ANIM_BODY, {103, 203, 104, 204})) {
      PlayPlayerAnim(ANIM_BODY, lookStick[0] > 0.0f ? 103 : 104, 1, 1, 1.0f, kDefaultAnimBlend, 0);
      SetHeroIdleAnim(twoHanded ? 151 : 39);
    }
  } else if (!PlayingHeroAnim(ANIM_BODY, {105, 205, 106, 206})) {
    PlayPlayerAnim(ANIM_BODY, lookStick[0] > 0.0f ? 105 : 106, 1, 1, 1.0f, kDefaultAnimBlend, 0);
    SetHeroIdleAnim(twoHanded ? 123 : 18);
  }
  // The feet shuffle as fast as the view turns (a sequence of the upper body
  // keeps its own pace).
  if (!sequenceActive && model != nullptr && model->loaded && model->rootNode != nullptr) {
    // The raw stick is used here, not lookStick, which has already been scaled and cut.
    const ControllerStick& look = routedStick(LookStick);
    const float pace = TurnOnSpotPace(look.x, look.y);
    zaSetNodeAnimationParams(model->rootNode, 1, int32_t(float(CAnimController::kUnitRate) * pace), 0, 0.1f, 0.5f, 0x1);
  }
  // Turning leaves the target velocity at zero, so without this reset he would start to fidget in
  // the middle of a turn.
  idleTime = fidgetTime = 0.0f;
  fidgetPlayed = 0;
  fidgetCount = 0;
}

// The first fidget of an idle spell is fixed (158 or 47); later ones are drawn from three, for
// instance 44 + 2 = 46 one-handed. The looping idle is queued behind it so the channel returns to
// rest.
void PlayerEntity::PlayIdleFidget() {
  const bool twoHanded = GetWeaponHands() == 2;
  int32_t id;
  if (fidgetCount == 0) {
    id = twoHanded ? 158 : 47;
  } else {
    const int32_t r = zRandom() % 3;
    id = (twoHanded ? 155 : 44) + r;
  }
  ++fidgetCount;
  StopAnimChannel(ANIM_BODY_CALLBACK);
  QueuePlayerAnim(ANIM_BODY_CALLBACK, id, 0, 1, 1.0f, kDefaultAnimBlend, 1);
  QueuePlayerAnim(ANIM_BODY_CALLBACK, twoHanded ? 151 : 39, 1, 1, 1.0f, 0.01f, 1);
}

void PlayerEntity::UpdateUpperBodyLean() {
  LeanInput in;
  const int32_t ids[] = {103, 105, 203, 205, 204, 206};
  for (int32_t id : ids)
    if (PlayingHeroAnim(ANIM_BODY, {id})) in.channel2Anim = id;
  in.sequenceHead = GetSequenceHead();
  in.moveDir8 = moveDir8;
  in.moving = stickFull || stickHalf;
  in.twoHanded = GetWeaponHands() == 2;
  float yaw, pitch;
  if (ChooseUpperBodyLean(in, &yaw, &pitch)) {
    leanYaw = yaw * kDegree;
    leanPitch = pitch * kDegree;
  } else {
    // With no lean wanted, a quarter of the remaining angle goes each call: 0.4, 0.3, 0.225 and so
    // on.
    leanYaw -= leanYaw * 0.25f;
    leanPitch -= leanPitch * 0.25f;
  }
  ZNodeInstance* neck = bones[BONE_NECK];
  if (model == nullptr || neck == nullptr) return;
  ZQuaternion qx, qy, q;
  zQuaternionRotationX(&qx, leanPitch);
  zQuaternionRotationY(&qy, leanYaw);
  zQuaternionMultiply(&q, &qx, &qy);
  model->SetNodeOffsetRotation(neck, q);
}

void PlayerEntity::UpdateEyePoint(float dt60) {
  const bool lowered = crouchLatched || PlayingHeroAnim(ANIM_BODY, {54});
  eyeHeightTarget = lowered ? kEyeHeightCrouched : kEyeHeightStanding;
  eyeHeight = StepEyeHeight(eyeHeight, lowered, dt60);
  // The offset is turned with the body, so the eye follows the hero's own up axis when he is
  // tilted.
  ZVector up{0.0f, eyeHeight, 0.0f, 1.0f};
  zQuaternionRotateVector(&transform.rotation, &up);
  eyePoint = ZVector{transform.position.x + up.x, transform.position.y + up.y, transform.position.z + up.z, 1.0f};
}

// First advances a running flinch, then may start a new one. A flinch is never interrupted: its
// end clears hitZone, so a hit that arrived meanwhile is consumed below without an animation.
void PlayerEntity::UpdateHitFlinch(float dt60) {
  if (IsSwappingWeapon() || rollRequested) return;
  ZActorInstance* instance = model != nullptr && model->loaded ? model->instance : nullptr;
  if (flinchFrame != -1 && instance != nullptr && instance->nodes != nullptr && flinchAnim != nullptr) {
    // The flinch leans the whole body a tenth of the way towards the hit
    // animation's pose, over whatever it plays: walking, aiming and firing
    // go on while he flinches.
    zaBlendNodeToFrame(instance, instance->nodes, flinchFrame, 0.1f, 1);
    zaUpdateActorInstance(instance, 1);
    // Frames count in 1/1024 of a dt60 unit, so a step of 0.5 advances 512. Minus one marks that
    // no flinch is running.
    flinchFrame += int32_t(dt60 * 1024.0f);
    if (flinchFrame > flinchAnim->end) flinchFrame = hitZone = -1;
  }
  if (flinchFrame != -1 || hitSource == nullptr) return;
  const bool front = [&] {
    const ZVector& s = hitSource->transform.position;
    // Projects the line from source to hero on the aim direction. Hero at the origin, source at
    // (0, 0, 5) and aim (0, 0, 1) give -5, a hit from the front; zero counts as front too.
    const float d = (transform.position.x - s.x) * aimDir.x + (transform.position.y - s.y) * aimDir.y +
                    (transform.position.z - s.z) * aimDir.z;
    return d <= 0.0f;
  }();
  int32_t id = -1;
  if (!IsCrouched()) {
    if (hitZone >= 0 && hitZone <= 5) id = front ? 3 : 2;
    else if (hitZone >= 6 && hitZone <= 11) id = front ? 7 : 6;
    else if (hitZone >= 12 && hitZone <= 15) {
      // From the front, 11 comes up about half the time and 12 and 13 about a quarter each.
      if (!front) id = 10;
      else id = (zRandom() & 1) ? 11 : ((zRandom() & 1) ? 12 : 13);
    }
  } else {
    if (hitZone >= 0 && hitZone <= 5) id = 16;
    else if (hitZone >= 6 && hitZone <= 11) id = 17;
    else if (hitZone >= 12 && hitZone <= 15) id = (zRandom() & 1) ? 17 : 16;
  }
  // Who hit him is only needed for this choice: no pointer is kept to it.
  hitSource = nullptr;
  // An unmatched zone or missing animation ends here with hitSource already cleared, so the hit is
  // not tried again.
  const ZAnimSegment* segment = id >= 0 ? GetPlayerAnim(id) : nullptr;
  if (segment == nullptr) return;
  flinchAnimId = id;
  flinchAnim = segment;
  flinchFrame = segment->start;
  idleTime = fidgetTime = 0.0f;
  fidgetPlayed = 0;
  fidgetCount = 0;
}

void PlayerEntity::UpdateDoorKick() {
  // A door in front offers itself through the context code; the kick's event
  // in the animation is what opens it.
  const int32_t code = CurrentContextCode();
  // He must stand still to kick: with the stick pushed, the press does nothing here, and
  // UpdateCrouchButton ignores it for rolling because a context action is on offer.
  if (code != CONTEXT_DOOR || aiDriven || moveDir8 != kNoMoveDirection || IsSwappingWeapon() || grenadeThrowing ||
      firedThisStep)
    return;
  if (!Controllers[CurrentController].Pressed(TheHeroChannels.action)) return;
  if (PlayingHeroAnim(ANIM_BODY, {41, 152})) return;
  PlayPlayerAnim(ANIM_BODY, 41, 0, 1, 1.0f, 0.08f, 1);
  zkPrintf("Hero kicks the door\n");
}

void PlayerEntity::PlayRollSound() {
  if (TheSoundFXManager == nullptr) return;
  // Every kind other than CK_FENWALD shares the second sample.
  const char* name = kind == CK_FENWALD ? "s_ge_fenwaldroll_00.wav" : "s_ge_dreskoroll_00.wav";
  TheSoundFXManager->PlaySampleByCrc(zkStringCRC(name), 1.0f);
}

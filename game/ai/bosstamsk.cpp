// The minigun boss's request object: construction, the per-frame update, the
// fire cycle and the standing fire at a hero who runs between covers. See
// bosstamsk.h.
#include "game/ai/bosstamsk.h"

#include <cmath>
#include <cstdio>

#include "engine/actor/zactor.h"
#include "engine/kernel/zkernel.h"
#include "engine/sound/zsound.h"
#include "game/ai/actionpointmode.h"
#include "game/ai/tamskgrenade.h"
#include "game/ai/bosstamsk_internal.h"
#include "game/audio/soundfxmanager.h"
#include "game/audio/speechmanager.h"
#include "game/characters/characterentity.h"
#include "game/characters/player.h"
#include "game/characters/weaponsystem.h"
#include "game/entities/hidingpoints.h"
#include "game/shell/gamesettings.h"
#include "game/shell/resourceactor.h"
#include "game/tovenar/texp_classes.h"
#include "game/world/collidable.h"

namespace tamsk {

// The scale fits a zRandom result of 0 to 32767: 16384 gives 0.5, and 32767 stays just below 1.
float Draw() { return float(zRandom()) * (1.0f / 32768.0f); }

PlayerEntity* Hero() { return ControlledHero(); }

ZVector HeroPosition() {
  PlayerEntity* h = Hero();
  return h != nullptr ? h->transform.position : ZVector{0, 0, 0, 1};
}

bool VoiceEnded(int32_t voice) { return voice < 0 || zsGetVoiceState(voice) == ZVOICE_FREE; }

uint32_t Hash(const char* name) { return zkStringCRC(name); }

}  // namespace tamsk

using namespace tamsk;

namespace {

constexpr float kTenDegrees = 0.1745329f;
constexpr float kQuarterTurn = 1.5707964f;
constexpr float kTwoPi = 6.2831855f;
constexpr int32_t kSpeechTaunt = 15;

}  // namespace

CCharacterRequestTamsk::CCharacterRequestTamsk(CharacterEntity* owner) : CCharacterRequest(owner) {
  grenade = new CThrownGrenade();
  yawNode = owner != nullptr ? owner->FindBone("bip01 spine") : nullptr;
  // One or two shots for a start; RequestGoToPoint draws the number anew, from one to four, for
  // each walk it accepts.
  shotsLeft = uint8_t(1 + zRandom() % 2);
  if (owner != nullptr) owner->collisionFlags |= CF_DERIVED;
}

CCharacterRequestTamsk::~CCharacterRequestTamsk() {
  // The request owns the thrown grenade and the broken gun's instance. The instance can still
  // exist here when he goes before Update has faded it out.
  delete grenade;
  grenade = nullptr;
  if (brokenGunInstance != nullptr) zaDeleteActorInstance(brokenGunInstance);
  brokenGunInstance = nullptr;
}

// ---------------------------------------------------------------------------
// What the cycle reads of the world
// ---------------------------------------------------------------------------

int32_t CCharacterRequestTamsk::Phase() const {
  // Only two phases have tables: a boss given more bars stays in the last.
  const CAIBase* ai = character != nullptr ? character->ai : nullptr;
  const int32_t v = ai != nullptr ? ai->roleVariant : 0;
  // Any variant above 0 gives phase 1, so a variant of 3 still indexes the two-entry tables within
  // bounds.
  return v <= 0 ? 0 : kTamskPhases - 1;
}

int32_t CCharacterRequestTamsk::HeroCoverGroup() const {
  const HidingPointEntity* cover = TheActionPointMode != nullptr ? TheActionPointMode->currentCover : nullptr;
  const texp_HidingPointEntity* c = cover != nullptr ? cover->Properties() : nullptr;
  // The group exists only in the action point class, so the class is checked before the cast. No
  // cover, or cover of another class, reads as group 0.
  if (c == nullptr || !ClassIs(const_cast<texp_HidingPointEntity*>(c), texp_ActionPointEntity::kInfo.typeId))
    return 0;
  const int32_t g = static_cast<const texp_ActionPointEntity*>(c)->m_group;
  // The tables know four groups; a hero's point of another number counts as the nearest.
  return g < 0 ? 0 : (g >= kTamskCoverGroups ? kTamskCoverGroups - 1 : g);
}

CAITamsk* CCharacterRequestTamsk::TamskAI() const {
  // The kind is tested before the cast; any other character gives null, and SetAIMode then does
  // nothing.
  return character != nullptr && character->kind == CK_KASEMBO ? dynamic_cast<CAITamsk*>(character->ai.get()) : nullptr;
}

void CCharacterRequestTamsk::SetAIMode(uint8_t mode) {
  if (CAITamsk* ai = TamskAI()) ai->mode = mode;
}

bool CCharacterRequestTamsk::Busy() const {
  // The states that own the body. The fire cycle, the standing fire and new walks return early
  // while one of them runs, so a cycle step can't replace their animations.
  return currentRequest == Request_Struck || currentRequest == Request_Death || currentRequest == Request_Enraged;
}

// ---------------------------------------------------------------------------
// Animation, weapon and sound steps
// ---------------------------------------------------------------------------

void CCharacterRequestTamsk::PlayBody(const char* name, bool loop, float speed) {
  if (character != nullptr) character->PlayAnimByHash(ANIM_BODY_CALLBACK, Hash(name), loop ? 1 : 0, 1, speed, kDefaultAnimBlend);
}

void CCharacterRequestTamsk::PlayPhaseBody(const char* suffix, bool loop) {
  char name[64];
  // In phase 0 the suffix "breathe" gives "mini_breathe", in phase 1 "shotgun_breathe". A suffix
  // therefore needs an animation under both prefixes if both phases use it.
  std::snprintf(name, sizeof name, "%s_%s", TamskAnimPrefix[Phase()], suffix);
  PlayBody(name, loop, 1.0f);
}

bool CCharacterRequestTamsk::BodyPlays(uint32_t hash) const {
  // Hash 0 stands for no animation, so a cleared cycleAnim counts as ended at once instead of
  // holding a step for good.
  return character != nullptr && hash != 0 && character->GetPlayingAnim(ANIM_BODY_CALLBACK) == hash;
}

bool CCharacterRequestTamsk::BodyPlaysPhase(const char* suffix) const {
  char name[64];
  std::snprintf(name, sizeof name, "%s_%s", TamskAnimPrefix[Phase()], suffix);
  return BodyPlays(Hash(name));
}

void CCharacterRequestTamsk::TakeCycleAnim() {
  // Call this after PlayBody or PlayPhaseBody. Taken earlier, it would record the animation being
  // replaced, and CycleAnimEnded would report the end as soon as the new one runs.
  cycleAnim = character != nullptr ? character->GetPlayingAnim(ANIM_BODY_CALLBACK) : 0;
}

bool CCharacterRequestTamsk::CycleAnimEnded() const {
  // An animation that could not start has nothing to wait for.
  return !BodyPlays(cycleAnim);
}

void CCharacterRequestTamsk::PlayWeapon(const char* name, bool loop) {
  if (character != nullptr && character->currentWeapon != nullptr)
    character->currentWeapon->PlayAnim(Hash(name), loop ? 1 : 0);
}

int32_t CCharacterRequestTamsk::PlayChainSound(const char* name, bool loop) {
  if (TheSoundFXManager == nullptr || character == nullptr) return -1;
  // His own position is the fallback when he holds no weapon; otherwise the muzzle's position
  // replaces it.
  ZVector at = character->transform.position;
  if (character->currentWeapon != nullptr) TheWeaponSystem.GetMuzzlePosition(character->currentWeapon, &at);
  return TheSoundFXManager->PlaySample3DByCrc(Hash(name), &at, 1.0f, 0.0f, loop ? 1 : 0, 0, 4000.0f);
}

void CCharacterRequestTamsk::StopChainVoice() {
  // A voice in startVoice marks a spin-up sound that must play out, so nothing is stopped while it
  // is set. A caller that wants silence regardless has to set startVoice to -1 first, as
  // UpdateStandingFire does.
  if (startVoice != -1 || gunVoice == -1) return;
  if (TheSoundFXManager != nullptr) TheSoundFXManager->StopVoice(gunVoice);
  gunVoice = startVoice = -1;
}

void CCharacterRequestTamsk::Taunt() {
  if (TheSpeechManager != nullptr) TheSpeechManager->InterruptConversation();
  if (character != nullptr && character->ai != nullptr) character->ai->QueueSpeechEvent(kSpeechTaunt);
}

void CCharacterRequestTamsk::TurnToHero(float step) {
  const ZVector h = HeroPosition();
  TurnTowardsPoint(&h, step);
}

// ---------------------------------------------------------------------------
// Per frame
// ---------------------------------------------------------------------------

void CCharacterRequestTamsk::Update() {
  if (character == nullptr) return;
  const int32_t phase = Phase();
  // Read before the base update, which may run a step and change cycleStep or the request; the
  // spine follows by the state the frame began with.
  const bool spineFollows =
      phase == 0 && ((cycleStep >= 1 && cycleStep <= 6) || currentRequest == Request_GoToPoint);
  // The first frame only records the phase, so a boss who starts in phase 1 doesn't play the
  // change scene.
  if (lastPhase == -1) lastPhase = phase;
  if (phase != lastPhase) {
    // Stored before the scene is requested, so that one change of phase asks for it once. The rest
    // of this frame's update is skipped.
    lastPhase = phase;
    RequestEnraged();
    return;
  }
  UpdateSpineYaw();
  CCharacterRequest::Update();
  struckCooldown -= FrameTime;
  if (grenade != nullptr) grenade->Update();
  // The angle set here is a target only; UpdateSpineYaw has already run this frame and starts
  // easing towards it in the next.
  if (spineFollows) AimSpineAtHero();
  if (brokenGunShown) {
    // The fade is counted in frames, not time. The test keeps the byte from wrapping, as 1 - 2
    // would become 255. Starting from 255 it would take 126 frames to reach 3, the first value
    // below 5, where the instance is deleted.
    brokenGunAlpha = uint8_t(brokenGunAlpha >= 2 ? brokenGunAlpha - 2 : 0);
    if (brokenGunInstance != nullptr) brokenGunInstance->alpha = brokenGunAlpha;
    if (brokenGunAlpha < 5) {
      if (brokenGunInstance != nullptr) zaDeleteActorInstance(brokenGunInstance);
      brokenGunInstance = nullptr;
      brokenGunShown = 0;
    }
  }
}

void CCharacterRequestTamsk::SetSpineYawTarget(float angle) { spineYawTarget = angle == 0.0f ? 0.001f : angle; }

void CCharacterRequestTamsk::UpdateSpineYaw() {
  // The same bone as the base's spine, which is looked up again whenever the
  // model is bound anew: a node of a released model is never turned.
  yawNode = spineNode;
  // Each call closes a quarter of the gap: from 0 towards 0.4 the yaw goes 0.1, 0.175, 0.231. It
  // keeps easing without a bone, so a newly bound model picks up the current angle.
  spineYaw += (spineYawTarget - spineYaw) * 0.25f;
  if (yawNode == nullptr) return;
  ZQuaternion q, n;
  zQuaternionFromAnglesXYZ(&q, 0.0f, spineYaw, 0.0f);
  zQuaternionNormalise(&n, &q);
  zaSetNodeOffsetRotation(yawNode, &n);
}

void CCharacterRequestTamsk::ResetBodyAim() {
  // The spine eases back over the next frames through UpdateSpineYaw, while the neck is
  // straightened at once. The plain 0 is written past SetSpineYawTarget, which would store 0.001.
  spineYawTarget = 0.0f;
  if (neckNode != nullptr) {
    const ZQuaternion identity{0, 0, 0, 1};
    zaSetNodeOffsetRotation(neckNode, &identity);
  }
}

void CCharacterRequestTamsk::AimSpineAtHero() {
  PlayerEntity* hero = Hero();
  if (hero == nullptr || character == nullptr) return;
  // The hero's root position serves when the spine bone or the model is lacking. Height is dropped
  // below, so only the bone's horizontal offset matters.
  ZVector at = hero->transform.position;
  ZNodeInstance* spine = hero->FindBone("bip01 spine");
  if (spine != nullptr && hero->model != nullptr) zaNodePointToWorld(hero->model->instance, spine, &at, nullptr);
  ZVector v{at.x - character->transform.position.x, 0.0f, at.z - character->transform.position.z, 0.0f};
  ZVector f;
  zQuaternionToDirection(&f, &character->transform.rotation, nullptr);
  f.y = 0.0f;
  const float lv = std::sqrt(v.x * v.x + v.z * v.z), lf = std::sqrt(f.x * f.x + f.z * f.z);
  // A hero straight above or below leaves no horizontal direction; the old target stays and the
  // division by zero is avoided.
  if (lv <= 0.0f || lf <= 0.0f) return;
  v.x /= lv, v.z /= lv, f.x /= lf, f.z /= lf;
  float dot = f.x * v.x + f.z * v.z;
  // The clamp also limits the result: angles run from about 0.14 to 3.0 radians, so a hero dead
  // ahead gives 0.14 and not 0.
  dot = dot < -0.99f ? -0.99f : (dot > 0.99f ? 0.99f : dot);
  // acos gives no side, so the cross product below supplies the sign. Facing +z with the hero
  // towards +x, the dot is 0 and the cross 1, giving 1.57; towards -x the cross is -1, giving
  // -1.57.
  float angle = std::acos(dot);
  // (up x f) . v with up = (0, 1, 0): up x f = (f.z, 0, -f.x).
  if (f.z * v.x - f.x * v.z < 0.0f) angle = -angle;
  SetSpineYawTarget(angle);
}

// ---------------------------------------------------------------------------
// Simple slots
// ---------------------------------------------------------------------------

bool CCharacterRequestTamsk::RequestIdle() {
  // The result is false on both paths, so it doesn't tell a caller whether the idle was taken up.
  if (currentRequest == Request_Enraged || currentRequest == Request_Death) return false;
  cycleStep = 6;
  PlayPhaseBody("breathe", true);
  currentRequest = Request_None;
  lastRequest = Request_Idle;
  return false;
}

int32_t CCharacterRequestTamsk::RequestFire(CAIBase*, bool, int32_t, bool) {
  // Only raises the firing flag; the arguments are ignored and the step is left to UpdateFire. The
  // result is 0 whether or not the request was taken.
  if (firing || currentRequest == Request_Death || currentRequest == Request_Enraged) return 0;
  firing = 1;
  currentRequest = Request_None;
  lastRequest = Request_Fire;
  return 0;
}

bool CCharacterRequestTamsk::RequestPop(int32_t) {
  if (Busy()) return false;
  firing = 1;
  return true;
}

void CCharacterRequestTamsk::RestartFireCycle() {
  cycleStep = 6;
  // Clears the -101 that the standing fire leaves in aimTime, so step 6 draws its normal pause.
  aimTime = 0.0f;
  StartFireCycle();
}

void CCharacterRequestTamsk::ComputeWalkDestination() {
  CAITamsk* ai = TamskAI();
  if (ai != nullptr) {
    ComputeWalkDestination(&ai->walkDestination);
  } else {
    ZVector unused;
    // The call is still needed without a controller, because it also moves position on and clears
    // needDestination; only the point is dropped.
    ComputeWalkDestination(&unused);
  }
}

// ---------------------------------------------------------------------------
// The fire cycle
// ---------------------------------------------------------------------------

void CCharacterRequestTamsk::ChooseNextStep() {
  const int32_t g = HeroCoverGroup(), p = position, phase = Phase();
  // The first entry of the cell doubles as the answer to whether he can hit the hero's cover group
  // from here: 9 means yes.
  const int8_t first = TamskPositionTable[phase][g][p][0];
  if (phase == 0) {
    // The counter keeps grenades apart. It starts at 10, so the first choice at the centre goes to
    // the other branch, which sets it to 0. The next choice there may throw, which makes it 1 and
    // blocks the one after. A taunt leaves it at 0.
    if (p == kTamskCentre && grenadeCounter == 0) {
      if (Draw() < 0.3f) {
        cycleStep = 7;
      } else {
        cycleStep = 11;
        ++grenadeCounter;
      }
    } else {
      grenadeCounter = 0;
      if (first == kTamskCanShoot) {
        cycleBusy = 1;
        cycleStep = 3;
      } else {
        const float r = Draw();
        // Out of range he either rests or walks, but a rest is never followed by another: coming
        // from step 6 he walks whatever the draw.
        cycleStep = (r >= 0.5f || cycleStep == 6) ? 8 : 6;
      }
    }
  } else {
    if (p == kTamskCentre && grenadeCounter == 0) {
      cycleStep = 11;
      grenadeCounter = 1;
    } else {
      grenadeCounter = 0;
      if (first != kTamskCanShoot) {
        // In phase 1 away from the centre, a stay with shotsLeft at 2 runs 13, 14, 14, 8: pop out,
        // two shots, walk on. This holds while the hero stays in a group he can shoot at that
        // isn't his own position.
        cycleStep = 8;
      } else if (poppedOut) {
        cycleStep = shotsLeft != 0 ? 14 : 8;
      } else if (g == p) {
        // The hero shares his position. If the hero is already on the way to a cover, he throws a
        // grenade there and leaves; otherwise he dodges back and fires down in step 16.
        if (TheActionPointMode != nullptr && TheActionPointMode->movingToCover) {
          ThrowGrenade(true);
          cycleStep = 8;
        } else {
          cycleStep = 16;
        }
      } else {
        cycleStep = 13;
        poppedOut = 1;
      }
    }
  }
  StartFireCycle();
}

void CCharacterRequestTamsk::GoToStep(int32_t step) {
  cycleStep = step;
  StartFireCycle();
}

void CCharacterRequestTamsk::NextStrafingRun() {
  // Alternates the side of the runs. strafeSide starts at 1, so the first run is step 2 and the
  // next step 1.
  const int32_t step = strafeSide != 1 ? 1 : 2;
  strafeSide = uint8_t(step);
  GoToStep(step);
}

// Runs the current step for one frame. StartFireCycle has done the step's entry work; here each
// step waits for a sound, an animation or aimTime, then either names its successor through
// GoToStep or clears cycleBusy, which makes the next call choose freely.
void CCharacterRequestTamsk::UpdateFire() {
  if (Busy()) return;
  if (!cycleBusy) ChooseNextStep();
  // The step may have handed over to walking (firing cleared) or been refused.
  const int32_t g = HeroCoverGroup(), phase = Phase();
  switch (cycleStep) {
    case 1:
    case 2:
      if (!strafeStarted) {
        // The run has two stages. Until the spin-up sound ends he stands breathing; then the loop
        // sound, the run and the weapon's loop start together, and strafeStarted sends later
        // frames to the wait for the run's end.
        if (!VoiceEnded(gunVoice)) break;
        gunVoice = startVoice = -1;
        StopChainVoice();
        gunVoice = PlayChainSound("s_chaingunloop.wav", true);
        PlayPhaseBody(cycleStep == 1 ? "strafe_l_to_r" : "strafe_r_to_l", false);
        strafeStarted = 1;
        PlayWeapon("gun_loop", true);
        TakeCycleAnim();
      } else if (CycleAnimEnded()) {
        strafeStarted = 0;
        cycleBusy = 0;
        GoToStep(8);
      }
      break;
    case 3:
      if (!VoiceEnded(startVoice)) break;
      // Step 4 starts the loop sound only when gunVoice is -1, so the finished spin-up has to be
      // forgotten before going there.
      gunVoice = startVoice = -1;
      // Must be set here, as step 4 has no length of its own. The burst lasts from 2 to just under
      // 4: a draw of 0.25 gives 2.5.
      aimTime = 2.0f + 2.0f * Draw();
      GoToStep(4);
      break;
    case 4: {
      const ZVector h = HeroPosition();
      // Followed anew each frame, so the burst tracks a moving hero at 20 units above his
      // position.
      aimPoint = ZVector{h.x, h.y + 20.0f, h.z, 1.0f};
      PitchNeckToTarget();
      aimTime -= FrameTime;
      if (aimTime <= 0.0f) GoToStep(5);
      break;
    }
    case 5:
      if (!VoiceEnded(startVoice)) break;
      // Forgetting the voice lets the spin-down sound play out, and step 6 finds gunVoice at -1
      // and doesn't start a second one.
      gunVoice = startVoice = -1;
      cycleBusy = 0;
      GoToStep(6);
      break;
    case 6:
      aimTime -= FrameTime;
      PitchNeckToTarget();
      TurnToHero(kTenDegrees);
      // With the shotgun, a hero who reaches his position cuts the pause short, so he answers on
      // the next call.
      if (phase == 1 && g == position) cycleBusy = 0;
      if (aimTime <= 0.0f) cycleBusy = 0;
      break;
    case 7:
      TurnToHero(kTenDegrees);
      if (CycleAnimEnded()) NextStrafingRun();
      break;
    case 11:
      TurnToHero(TamskTurnStep[phase]);
      // The throw waits for the model's flag rather than the start of the step. Clearing the flag
      // makes one flag give one grenade; left set, it would throw again every frame.
      if (character->model != nullptr && (character->model->flags & RAF_GRENADE)) {
        ThrowGrenade(false);
        character->model->flags &= ~uint32_t(RAF_GRENADE);
      }
      if (!CycleAnimEnded()) break;
      if (phase == 1) {
        cycleBusy = 0;
        // With the shotgun, a shot follows the grenade directly, without a new choice.
        GoToStep(14);
      } else if (Draw() >= 0.5f) {
        GoToStep(8);
      } else {
        NextStrafingRun();
      }
      break;
    case 13:
      if (CycleAnimEnded()) cycleBusy = 0;
      break;
    case 14:
      TurnToHero(kTwoPi);
      if (CycleAnimEnded()) cycleBusy = 0;
      break;
    case 16:
      TurnToHero(kQuarterTurn);
      if (!CycleAnimEnded()) break;
      // Step 16 plays two animations in turn, the dodge and then the shot downwards.
      // fireDownPlayed tells them apart and stays set afterwards, so a repeat at the same position
      // skips the dodge until the next walk clears it.
      if (!fireDownPlayed) {
        PlayBody("shotgun_fire_down", false, 1.0f);
        fireDownPlayed = 1;
        TakeCycleAnim();
      } else {
        cycleBusy = 0;
      }
      break;
    default: break;  // 8 hands over to walking; 12 belongs to the standing fire
  }
}

// Does the entry work of cycleStep: animations, sounds and timers. While he is busy nothing is
// started, though a caller may already have changed cycleStep.
void CCharacterRequestTamsk::StartFireCycle() {
  if (Busy() || character == nullptr) return;
  // Set before the switch, because step 6 may clear it again to end itself at once.
  cycleBusy = 1;
  const int32_t g = HeroCoverGroup(), phase = Phase();
  const ZVector& at = character->transform.position;
  zkPrintf("CCharacterRequestTamsk: step %d at position %d (hero's group %d, phase %d) at (%.1f, %.1f, %.1f)\n",
           int(cycleStep), int(position), int(g), int(phase), double(at.x), double(at.y), double(at.z));
  switch (cycleStep) {
    case 1:
    case 2:
      PlayPhaseBody("breathe", true);
      StopChainVoice();
      // The same voice goes into both fields: UpdateFire waits on it, and startVoice shields it
      // from StopChainVoice.
      gunVoice = startVoice = PlayChainSound("s_chaingunstart.wav", false);
      PlayWeapon("gun_start", false);
      strafeStarted = 0;
      break;
    case 3:
      // A loop that already plays is left alone; starting it again would jump back to its first
      // frame.
      if (!BodyPlaysPhase("breathe")) PlayPhaseBody("breathe", true);
      PlayWeapon("gun_start", false);
      if (gunVoice == -1) {
        StopChainVoice();
        gunVoice = startVoice = PlayChainSound("s_chaingunstart.wav", false);
      }
      break;
    case 4:
      if (!BodyPlaysPhase("fire")) PlayPhaseBody("fire", true);
      PlayWeapon("gun_loop", true);
      aimPoint = HeroPosition();
      if (gunVoice == -1) {
        StopChainVoice();
        gunVoice = PlayChainSound("s_chaingunloop.wav", true);
      }
      break;
    case 5:
      if (!BodyPlaysPhase("breathe")) PlayPhaseBody("breathe", true);
      PlayWeapon("gun_end", false);
      StopChainVoice();
      gunVoice = PlayChainSound("s_chaingunstop.wav", false);
      break;
    case 6:
      if (phase == 0) {
        PlayBody("mini_breathe", true, 1.0f);
        PlayWeapon("gun_end", false);
        // The mark AimStandingFire leaves behind. After a standing fire there is no pause: aimTime
        // 0 ends the step on the next UpdateFire.
        if (aimTime == -101.0f) {
          aimTime = 0.0f;
        } else if (g == position) {
          aimTime = 0.2f;
          // A hero in his own position gets no pause in phase 0: the next UpdateFire chooses again
          // straight away.
          cycleBusy = 0;
        } else {
          aimTime = Draw() + 0.5f;
          if (gunVoice != -1) {
            StopChainVoice();
            gunVoice = PlayChainSound("s_chaingunstop.wav", false);
          }
        }
      } else {
        if (position == kTamskCentre) {
          aimTime = Draw();
          PlayBody("shotgun_breathe", true, 1.0f);
        } else {
          // Away from the centre the pause is 1 to 3, against 0 to 1 at the centre, and four times
          // in ten he taunts.
          aimTime = 1.0f + 2.0f * Draw();
          PlayBody("shotgun_w_b_breathe", true, 1.0f);
          if (Draw() < 0.4f) Taunt();
        }
        // Turns him at once to the direction stored in his action point. There is none until
        // FindPositionPoint has found one, and a hero at his own position takes precedence.
        if (targetPoint != nullptr && g != position) {
          ZQuaternion q;
          const ZVector facing{targetPoint->facing.x, targetPoint->facing.y, targetPoint->facing.z, 0.0f};
          zQuaternionFromDirection(&q, &facing, 0.0f);
          character->transform.rotation = q;
        }
      }
      break;
    case 7:
      PlayBody("taunt", false, 1.0f);
      Taunt();
      ResetBodyAim();
      TakeCycleAnim();
      break;
    case 8:
      // Ends firing so the controller can take over the walk. Clearing poppedOut makes him pop out
      // anew at the next position.
      firing = 0;
      poppedOut = 0;
      SetAIMode(CAITamsk::MODE_WALK_WANTED);
      break;
    case 11:
      if (TheActionPointMode != nullptr) TheActionPointMode->timeAtCover = tamskGrenadeWaitTime - 8.0f;
      PlayPhaseBody("grenade", false);
      ResetBodyAim();
      StopChainVoice();
      startVoice = -1;
      TakeCycleAnim();
      break;
    case 13: {
      const texp_HidingPointEntity* c = targetPoint != nullptr ? targetPoint->Properties() : nullptr;
      // The point says which side to lean out on; without one he takes the right.
      PlayBody(c != nullptr && c->m_leanLeft ? "shotgun_popout_l" : "shotgun_popout_r", false, 1.0f);
      TakeCycleAnim();
      break;
    }
    case 14:
      // A step of a full turn covers any angle, so he faces the hero before the shot's animation
      // begins.
      TurnToHero(kTwoPi);
      PlayBody("shotgun_fire", false, 1.0f);
      // A grenade's shot follows even when no shot was left: never below none.
      if (shotsLeft > 0) --shotsLeft;
      TakeCycleAnim();
      break;
    case 16:
      PlayBody(fireDownPlayed ? "shotgun_fire_down" : "dodgeback", false, 1.0f);
      TakeCycleAnim();
      break;
    default: break;
  }
}

// ---------------------------------------------------------------------------
// Standing fire at a hero who runs between covers
// ---------------------------------------------------------------------------

void CCharacterRequestTamsk::UpdateStandingFire() {
  if (Busy()) return;
  // Only the first call sets the stance up. While the step stays 12, later calls just aim, so the
  // sound and the sway aren't restarted every frame.
  if (cycleStep == 12) {
    AimStandingFire();
    return;
  }
  zkPrintf("CCharacterRequestTamsk: standing fire at the running hero from position %d\n", int(position));
  // Any value but 0 keeps the next choice at the centre from being a grenade or taunt; that choice
  // then sets it back to 0.
  grenadeCounter = 5;
  if (position != kTamskCentre) needDestination = 1;
  ResetBodyAim();
  cycleStep = 12;
  firing = 1;
  currentRequest = Request_None;
  if (!BodyPlays(Hash("mini_fire"))) PlayBody("mini_fire", true, 1.0f);
  PlayWeapon("gun_loop", true);
  // Cleared first, or StopChainVoice would spare a spin-up voice and the next line would lose
  // track of it.
  startVoice = -1;
  StopChainVoice();
  gunVoice = PlayChainSound("s_chaingunloop.wav", true);
  const ZVector h = HeroPosition();
  aimPoint = ZVector{h.x, h.y + 100.0f, h.z, 1.0f};
  swayCurrent = ZQuaternion{0, 0, 0, 1};
  swayCounter = 0.0f;
}

void CCharacterRequestTamsk::AimStandingFire() {
  if (Busy() || character == nullptr) return;
  PitchNeckToTarget();
  const ZVector h = HeroPosition();
  ZVector v{h.x - character->transform.position.x, h.y - character->transform.position.y,
            h.z - character->transform.position.z, 0.0f};
  // Lead the running hero.
  const int32_t hop = TheActionPointMode != nullptr ? TheActionPointMode->hopSide : 2;
  // A hop side of 1 leads by 10 degrees one way, anything else by 6 degrees the other way. At a
  // distance of 1000 that moves the aim about 174 or 105 units sideways.
  zVectorRotateYInPlace(&v, hop == 1 ? -0.1745329f : 0.10471976f);
  // The counter grows by 0.1 a call, so a new roll is drawn about when it passes a whole number
  // and kept for the calls between. The roll lies within half a degree: a draw of 0.75 gives a
  // quarter.
  if (swayCounter - std::floor(swayCounter) <= 0.1f)
    zQuaternionFromAnglesXYZ(&swayTarget, 0.0f, 0.0f, (2.0f * Draw() - 1.0f) * 0.5f * 0.017453292f);
  ZQuaternion s;
  // Moving 2 percent of the way per call turns the jumps between targets into a slow sway.
  zQuaternionSlerp(&s, &swayCurrent, &swayTarget, 0.02f);
  swayCurrent = s;
  if (neckNode != nullptr) zaSetNodeOffsetRotation(neckNode, &swayCurrent);
  const ZVector ahead{character->transform.position.x + v.x, character->transform.position.y + v.y,
                      character->transform.position.z + v.z, 1.0f};
  TurnTowardsPoint(&ahead, kTwoPi);
  // No time but a mark for step 6, which skips its pause when it finds it.
  aimTime = -101.0f;
  swayCounter += 0.1f;
}

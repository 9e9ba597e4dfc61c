// The hero at his cover: the frame, the rest and lean in cover with the
// pop-out trigger and the boss-section hop, the fight out of cover with the
// weapon zoom and the poke, and the pop out and back in.
#include "game/characters/herocover.h"

#include <cmath>
#include <initializer_list>

#include "engine/actor/zactor.h"
#include "engine/kernel/zkernel.h"
#include "engine/sound/zsound.h"
#include "game/characters/characterface.h"
#include "game/characters/player.h"
#include "game/characters/weaponfiring.h"
#include "game/characters/weaponsystem.h"
#include "game/entities/props.h"
#include "game/shell/control.h"
#include "game/shell/gamesettings.h"
#include "game/shell/resourceactor.h"
#include "game/world/camera.h"
#include "game/world/collidable.h"
#include "game/world/collisionvolume.h"
#include "game/world/worldquery.h"

namespace {

// CoverZoomOf answers in degrees while SetTargetFov takes radians, so zoomedFov multiplies by
// this.
constexpr float kDegree = 0.017453292f;
constexpr float kWideFov = 0.87266463f;  // 50 degrees
constexpr float kPopOutReach = 100.0f;
constexpr float kPopInStickLock = 0.3f;
constexpr int32_t kPokeDamageType = 3;
// The line across the crouched hero that finds a cover over his head.
constexpr float kLowCoverLineHeight = 135.0f;
constexpr float kLowCoverHalfLine = 70.0f;

// Null when CurrentController lies outside 0 to 3. Each caller tests for that, and the frame code
// then goes on with a centred stick and no buttons.
Controller* pad() { return CurrentController >= 0 && CurrentController < 4 ? &Controllers[CurrentController] : nullptr; }

const ControllerStick& moveStickOf(const Controller& c) { return MoveStick == 0 ? c.left : c.right; }
const ControllerStick& lookStickOf(const Controller& c) { return LookStick == 0 ? c.left : c.right; }

bool pressed(int32_t channel) {
  const Controller* c = pad();
  return c != nullptr && c->Pressed(channel);
}

// The HUD's action arrows of a boss-section hop (0 left, 1 right).
void showActionArrow(int32_t side) {
  if (HeroDisplay* display = TheHeroDisplay()) display->ShowActionArrow(side);
}
void hideActionArrows() {
  if (HeroDisplay* display = TheHeroDisplay()) display->HideActionArrows();
}

// Whether the follow camera is re-framing the hero (its entry into the cover view).
bool cameraReframing() {
  // With no camera manager, no current camera or a camera of another kind, the cast gives null and
  // the hero leans and pops out without waiting.
  auto* follow = TheCameraManager != nullptr ? dynamic_cast<FollowCamera*>(TheCameraManager->current) : nullptr;
  return follow != nullptr && follow->transition != 0;
}

void setTargetFov(float radians, float blendRate) {
  if (TheGameSettings == nullptr) return;
  TheGameSettings->fovBlendRate = blendRate;
  TheGameSettings->SetTargetFov(radians);
}

float zoomedFov(const PlayerEntity* hero) {
  // An unarmed hero gets the zoom of ammunition class 0.
  const CWeapon* w = hero->currentWeapon;
  return CoverZoomOf(w != nullptr ? w->ammoClass : 0).degrees * kDegree;
}

// The hero moves a part of the way to the cover (at his own height) and faces the cover's way.
void settleAtCover(PlayerEntity* hero, const ZVector& cover, const ZVector& direction, float part) {
  ResourceActor* m = hero->model;
  if (m == nullptr) return;
  const ZVector& at = hero->transform.position;
  const ZVector to{cover.x, at.y, cover.z, 1.0f};
  ZVector p;
  // The step is a fraction of the gap per call and isn't scaled by frame time: with a gap of 100
  // and a part of 0.1, one call leaves 90. He nears the cover ever more slowly instead of
  // overshooting it.
  zVectorLerp(&p, &at, &to, part);
  p.w = 1.0f;
  m->SetPosition(p);
  ZVector d{direction.x, 0.0f, direction.z, 0.0f};
  const float l = std::sqrt(d.x * d.x + d.z * d.z);
  // A cover direction with no horizontal part can't be normalised. He has already been moved by
  // then and simply keeps his facing.
  if (l <= 0.0f) return;
  // The point faced is 100 ahead of the new position at the same height, so he turns without
  // tilting.
  m->FacePoint(ZVector{p.x + d.x / l * 100.0f, p.y, p.z + d.z / l * 100.0f, 1.0f}, 0.0f);
}

// The holster and draw events of the weapon swap, the reload.
void swapEventsAndReload(PlayerEntity* hero) {
  if (ResourceActor* m = hero->model) {
    // These flags work as one-shot events. Each is cleared before its handler runs, so one
    // animation event swaps the weapon once.
    if (m->flags & RAF_HOLSTER) {
      m->flags &= ~uint32_t(RAF_HOLSTER);
      hero->OnHolsterEvent();
    }
    if (m->flags & RAF_DRAWWEAPON) {
      m->flags &= ~uint32_t(RAF_DRAWWEAPON);
      hero->OnDrawEvent();
    }
  }
  hero->UpdateReload();
}

// The animation on the hero's whole body. A whole-body animation started
// without its end callback stays at the head of the channel's queue after it
// has ended; what the engine no longer plays is not playing, or the hero
// would count as throwing or firing for good after his first throw or shot.
uint32_t bodyAnimPlaying(const PlayerEntity* hero) {
  const uint32_t head = hero->GetPlayingAnim(ANIM_BODY);
  const ResourceActor* m = hero->model;
  if (head == 0 || m == nullptr || m->rootNode == nullptr) return head;
  const ZAnimSegment* segment = nullptr;
  uint16_t flags = 0;
  uint8_t active = 0;
  // The queue head alone isn't enough. The engine must also report an active animation on the root
  // node, otherwise the answer is 0 and ClassifyHeroActivity falls through to resting unless a
  // shotgun reload is under way.
  if (!GetCurrentAnimationInfo(m->rootNode, &segment, &flags, &active) || !active) return 0;
  return head;
}

// All the weight goes to the rest segment. Both pop-out and pop-in call this, so the next lean
// eases away from rest and not from the lean that led to the pop-out.
void resetLean(HeroCoverMode* m) {
  m->leanWeights[0] = 1.0f;
  m->leanWeights[1] = m->leanWeights[2] = m->leanWeights[3] = 0.0f;
  m->stickMagnitude = 0.0f;
}

}  // namespace

// ---------------------------------------------------------------------------
// The frame
// ---------------------------------------------------------------------------

void HeroCoverMode::UpdateHeroInCover() {
  PlayerEntity* hero = ControlledHero();
  if (hero == nullptr) return;
  hero->ClearAnimSequence();
  if (ResourceActor* m = hero->model) m->flags = (m->flags | RAF_ROOTMOTION) & ~uint32_t(RAF_FIXEDROOTMOTION | 0x8000u);
  // During a hop between boss-section covers the frame ends here: no timers, no activity, no look
  // input. In other modes a run to cover goes on, but UpdateHidden returns at once.
  if (movingToCover && bossFight) return;
  // This has to come before the two updates below, because both decide what is allowed from
  // heroActivity. They see the state as it was at the start of the frame, even if they start an
  // animation themselves.
  ClassifyHeroActivity();
  hero->UpdatePickups();
  const float dt = FrameTime;
  // The branch is chosen once per frame. A pop-out begun inside UpdateHidden gets its first
  // UpdatePoppedOut on the next frame, and since StartPopOut moves coverCycle on, this frame's
  // time is added to the new cycle's slot.
  if (!heroPoppedOut) {
    timeOut = 0.0f;
    timeHidden += dt;
    UpdateHidden();
    hero->coverTime[hero->coverCycle] += dt;
  } else {
    // timeHidden and timeOut each measure the present stretch only, as each side zeroes the
    // other's timer. timeAtCover runs on through both.
    timeHidden = 0.0f;
    timeOut += dt;
    UpdatePoppedOut();
    hero->exposedTime[hero->coverCycle] += dt;
  }
  timeAtCover += dt;
  if (modeKind == ACTIONMODE_SINGLE && pressed(TheHeroChannels.actionMode) && !hero->IsSwappingWeapon()) Deactivate();
  // The look stick turns the camera.
  const Controller* c = pad();
  if (c == nullptr || TheCameraManager == nullptr || TheCameraManager->current == nullptr) return;
  const ControllerStick& look = lookStickOf(*c);
  float input[2];
  const CWeapon* w = hero->currentWeapon;
  // The zoom setting outlives a pop-in, so it is combined with heroPoppedOut. Behind the cover the
  // look stick keeps its unzoomed response.
  CoverLookInput(look.magnitude, look.x, look.y, zoomed && heroPoppedOut, w != nullptr ? w->ammoClass : 0, input);
  TheCameraManager->current->OnLookInput(input);
}

void HeroCoverMode::ClassifyHeroActivity() {
  // The checks below run in order and the first match wins. The shotgunReloading flag makes a
  // reload even with no listed animation playing, but a holster, pop or fire animation still comes
  // before it. Anything unlisted counts as resting.
  PlayerEntity* hero = ControlledHero();
  if (hero == nullptr) return;
  const uint32_t now = bodyAnimPlaying(hero);
  auto is = [&](std::initializer_list<int32_t> ids) {
    // Zero means that nothing plays. It is ruled out first so that it can't match an id whose hash
    // is 0.
    if (now == 0) return false;
    for (int32_t id : ids)
      if (now == hero->GetPlayerAnimHash(id)) return true;
    return false;
  };
  if (is({147, 201, 23, 86, 199, 84, 22, 87, 146, 202, 85, 200}))
    heroActivity = COVER_HOLSTERING;
  else if (is({72, 73, 36, 148, 37, 149, 150, 38, 185, 186}))
    heroActivity = COVER_POPPING;
  else if (is({82, 79, 154, 194, 125, 168, 78, 124, 19, 43}))
    heroActivity = COVER_FIRING;
  else if (hero->shotgunReloading || is({188, 145, 77, 34, 141, 142, 143, 189, 190, 191}))
    heroActivity = COVER_RELOADING;
  else if (is({121}))
    heroActivity = COVER_THROWING;
  else if (is({76, 75, 74, 198, 187}))
    heroActivity = COVER_AIMING;
  else
    heroActivity = COVER_RESTING;
}

// ---------------------------------------------------------------------------
// In cover
// ---------------------------------------------------------------------------

void HeroCoverMode::UpdateHidden() {
  PlayerEntity* hero = ControlledHero();
  if (hero == nullptr || movingToCover) return;
  // Cleared on each hidden frame, which gives the next pop-out its one poke.
  pokeDone = 0;
  ResourceActor* m = hero->model;
  if (m != nullptr) m->flags |= RAF_ANIMATED;
  if (!weaponModelRestored) {
    // The first frame back: the weapon in hand takes its world model again.
    if (CWeapon* w = hero->currentWeapon) {
      w->hiRes = 0;
      const int32_t k = int32_t(w->kind);
      // A weapon kind outside the table gives null, and the muzzle bone then stays as it was.
      ResourceActor* world = k >= 0 && k < kWeaponKindCount ? TheWeaponSystem.model[k] : nullptr;
      if (world != nullptr && world->instance != nullptr) w->muzzleBone = zaFindNode(world->instance->nodes, "muzzle");
    }
    weaponModelRestored = 1;
  } else {
    // The body model comes back one frame after the weapon model. The call repeats each hidden
    // frame and returns early once the stunt arm is off.
    hero->SetStuntArmModel(0);
  }
  const Controller* c = pad();
  const ControllerStick stick = c != nullptr ? moveStickOf(*c) : ControllerStick{};
  // A hop to the next cover of a boss section.
  if (bossFight && c != nullptr && c->Held(TheHeroChannels.actionMode)) {
    if (modeKind != ACTIONMODE_WAVES || heroActivity != COVER_RESTING) return;
    HidingPointEntity* left = FindCover(ACTIONMODE_WAVES, COVERSEARCH_LEFT);
    HidingPointEntity* right = FindCover(ACTIONMODE_WAVES, COVERSEARCH_RIGHT);
    if (left != nullptr) showActionArrow(0);
    if (right != nullptr) showActionArrow(1);
    if (right != nullptr && stick.x > 0.5f) {
      targetCover = right;
      hopSide = 2;
    } else if (left != nullptr && stick.x < -0.5f) {
      targetCover = left;
      hopSide = 1;
    } else {
      return;
    }
    // StartMoveToCover takes no arguments, so targetCover and hopSide must be set before it.
    StartMoveToCover();
    hideActionArrows();
    hero->crosshairEnabled = 0;
    return;
  }
  // The pull is left out during a pop animation, which would otherwise be dragged towards the
  // cover while it moves him.
  if (heroActivity != COVER_POPPING) settleAtCover(hero, coverPosition, coverDirection, 0.1f);
  if (heroActivity == COVER_RESTING) {
    // StartPopOut clears this and only a resting frame sets it again. It therefore stays 0 through
    // the pop-in, when heroPoppedOut is already 0.
    inCover = 1;
    // The looping fire sound is silenced once he rests. The -1 marks that no voice is left, so the
    // stops run once and not on each resting frame.
    if (int32_t* voice = HeroFireVoice(); voice != nullptr) {
      if (*voice >= 0) zsStopVoice(*voice);
      // A cue of 0 would stop every cue.
      if (*voice > 0) zsStopCue(uint32_t(*voice));
      *voice = -1;
    }
    // Breathing calms by one percent of the remaining gap per frame, from 1.0 to 0.995 after the
    // first. Any activity other than resting sets the rate back to 1.0, so he breathes fast again
    // after a fight.
    hero->breatheRate += (0.5f - hero->breatheRate) * 0.01f;
    breathePhase += FrameTime * hero->breatheRate;
    if (breathePhase > 1.0f) breathePhase -= 1.0f;
    settleAtCover(hero, coverPosition, coverDirection, 0.5f);
    // The segments are fetched anew each frame because the lean set depends on the hands the
    // current weapon needs.
    int32_t ids[4];
    CoverLeanAnims(hero->GetWeaponHands(), coverType, ids);
    for (int i = 0; i < 4; ++i) leanSegments[i] = hero->GetPlayerAnim(ids[i]);
    const bool reframing = cameraReframing();
    stickMagnitude = stick.magnitude;
    float wanted[4];
    WantedLeanWeights(stick.x, stick.y, stick.magnitude, leanBits, reframing, wanted);
    // Each weight covers a fifth of its remaining gap per frame: towards 1 it goes 0, 0.2, 0.36. A
    // flicked stick thus blends instead of snapping the pose.
    for (int i = 0; i < 4; ++i) leanWeights[i] += (wanted[i] - leanWeights[i]) * 0.2f;
    // The pose must come before the pop-out check. PoseLean stops the running animation, and after
    // StartPopOut it would cut off the aim animation just begun.
    PoseLean(hero);
    if (!reframing && hero->moveState != MOVE_RUN) {
      const int32_t side = PopOutSide(stick.magnitude, stick.heading, leanBits);
      if (side != POPSIDE_NONE) {
        popSide = side;
        StartPopOut();
      }
    }
  } else {
    hero->breatheRate = 1.0f;
  }
  if (hero->CanMove(FrameFactor)) {
    hero->ReadActionInput();
    hero->ChooseMoveState();
    if (pressed(TheHeroChannels.use) && heroActivity != COVER_RELOADING && heroActivity != COVER_THROWING &&
        heroActivity != COVER_POPPING)
      hero->SwapWeapon(0);
    swapEventsAndReload(hero);
  }
  // Reached only while the action button is up. This undoes what a hop attempt left behind: the
  // arrows go and the crosshair returns.
  if (bossFight && modeKind == ACTIONMODE_WAVES) {
    hideActionArrows();
    hero->crosshairEnabled = 1;
  }
}

// The skeleton posed from the four lean segments at the one breathing phase.
void HeroCoverMode::PoseLean(PlayerEntity* hero) {
  ResourceActor* m = hero->model;
  if (m == nullptr) return;
  m->stateBits |= RAS_POSECHANGED;
  // A running animation would compete with the pose mixed below, so it is stopped without a blend.
  m->StopAnimation(0.0f);
  if (!hero->shotgunReloading && m->instance != nullptr) {
    int32_t frame[4];
    for (int i = 0; i < 4; ++i) {
      const ZAnimSegment* s = leanSegments[i];
      // The shared phase is mapped onto each segment's own length, which keeps the breathing in
      // step across the blend. A segment from 100 to 160 at phase 0.25 gives frame 115.
      frame[i] = s != nullptr ? s->start + int32_t(float(s->end - s->start) * breathePhase) : 0;
    }
    float w[4];
    // A missing segment gets no weight, so its placeholder frame 0 never enters the mix. With no
    // weight left at all, the mix is skipped.
    for (int i = 0; i < 4; ++i) w[i] = leanSegments[i] != nullptr ? leanWeights[i] : 0.0f;
    if (w[0] + w[1] + w[2] + w[3] > 0.0f)
      zaMixNodeFrames4(m->instance, nullptr, frame[0], w[0], frame[1], w[1], frame[2], w[2], frame[3], w[3], 1);
  }
  m->flags |= RAF_ANIMATED;
}

// ---------------------------------------------------------------------------
// Out of cover
// ---------------------------------------------------------------------------

void HeroCoverMode::StartPopOut() {
  PlayerEntity* hero = ControlledHero();
  if (hero == nullptr) return;
  if (hero->modeFlags & HMF_GAS_STOPPED) hero->SetGasMaskViewVisible(1);
  // The zoom chosen during an earlier pop-out is taken up again here, after EndPopOut had widened
  // the view.
  if (zoomed) setTargetFov(zoomedFov(hero), 0.9f);
  if (CWeapon* w = hero->currentWeapon) {
    w->hiRes = 1;
    const int32_t k = int32_t(w->kind);
    ResourceActor* hiRes = k >= 0 && k < kWeaponKindCount ? TheWeaponSystem.hiResModel[k] : nullptr;
    if (hiRes != nullptr && hiRes->instance != nullptr)
      w->hiResMuzzleBone = zaFindNode(hiRes->instance->nodes, "muzzle");
  }
  hero->crosshairScreen[0] = hero->crosshairScreen[1] = 0.0f;
  // Tells the first hidden frame after this pop-out to put the world model back.
  weaponModelRestored = 0;
  hero->StopAnimChannel(ANIM_BODY);
  hero->PlayPlayerAnim(ANIM_BODY, CoverAimAnim(hero->CurrentWeaponKind()), 1, 0, 1.0f, kDefaultAnimBlend, 1);
  if ((popSide == POPSIDE_LEFT || popSide == POPSIDE_RIGHT) && hero->model != nullptr) {
    // The step is at right angles to the cover direction. For direction (0, 0, 1), left moves him
    // to x minus 100 and right to x plus 100. The reach is exactly 100 only for a direction of
    // unit length. A pop-out over the top leaves him where he is.
    const float k = popSide == POPSIDE_LEFT ? kPopOutReach : -kPopOutReach;
    const ZVector& d = coverDirection;
    hero->model->SetPosition(
        ZVector{coverPosition.x - k * d.z, hero->transform.position.y, coverPosition.z + k * d.x, 1.0f});
  }
  // Out of cover he can be hit by rays again. EndPopOut takes this back only under the
  // invincibleWhenHiding setting.
  if (!PlayerEntity::heroesInvincible) hero->SetRayCollidable(true);
  // The cover and exposed times are kept in a ring of four slots. Each pop-out moves to the next
  // one, and 3 wraps to 0.
  hero->coverCycle = (hero->coverCycle + 1) % 4;
  heroPoppedOut = 1;
  resetLean(this);
  inCover = 0;
}

void HeroCoverMode::UpdatePoppedOut() {
  PlayerEntity* hero = ControlledHero();
  if (hero == nullptr || modeKind == ACTIONMODE_NONE) return;
  hero->SetStuntArmModel(1);
  if (ResourceActor* m = hero->model; m != nullptr && m->instance != nullptr && m->rootNode != nullptr)
    zaSetNodeFlags(m->instance, m->rootNode, 0, 0x20, 1);
  if (zoomed) setTargetFov(zoomedFov(hero), TheActionModeSettings.fovLerpSpeed);
  const Controller* c = pad();
  const ControllerStick stick = c != nullptr ? moveStickOf(*c) : ControllerStick{};
  // EndPopOut may refuse because of the current activity. The stick is read afresh each frame, so
  // the pop-in follows as soon as the activity allows it and the stick still asks for it.
  if (StickEndsPopOut(popSide, stick.x, stick.y, stick.magnitude, TheActionModeSettings.holdDirToPopOut)) EndPopOut();
  if (hero->CanMove(FrameFactor)) {
    hero->ReadActionInput();
    hero->ChooseMoveState();
    if (pressed(TheHeroChannels.use) && heroActivity != COVER_RELOADING && heroActivity != COVER_THROWING)
      hero->SwapWeapon(0);
    swapEventsAndReload(hero);
    hero->PlayFireAnimation(FrameFactor);
    hero->UpdateGrenade();
    hero->UpdateLockOnButton();
    if (pressed(TheHeroChannels.action)) {
      // Only the button changes this flag. Popping in widens the view but leaves it set.
      zoomed = zoomed ? 0 : 1;
      if (zoomed)
        setTargetFov(zoomedFov(hero), TheActionModeSettings.fovLerpSpeed);
      else
        setTargetFov(kWideFov, 0.2f);
    }
  }
  // The poke is tried on each frame out of cover until one lands.
  if (!pokeDone && popSide >= POPSIDE_LEFT && popSide <= POPSIDE_UP) PokeWeapon(hero);
}

// The weapon pokes what stands right in front of it (a window pane) once per pop-out.
void HeroCoverMode::PokeWeapon(PlayerEntity* hero) {
  if (hero->currentWeapon == nullptr) return;
  ZVector muzzle;
  TheWeaponSystem.GetMuzzlePosition(hero->currentWeapon, &muzzle);
  const ZVector& at = hero->transform.position;
  // The ray runs level at muzzle height from the hero's own axis to the muzzle, not onward from
  // the muzzle. It therefore also finds a pane that the barrel already reaches through.
  WorldRay ray{{at.x, muzzle.y, at.z, 1.0f}, {muzzle.x - at.x, 0.0f, muzzle.z - at.z, 0.0f}};
  WorldHit hit{};
  // A miss returns without setting pokeDone, so the attempt is repeated next frame as the weapon
  // moves.
  if (RayCastWorld(&ray, COLLIDE_GLASS, 0, 1, &hit, hero) == 0 || hit.entity == nullptr) return;
  GameEntity* e = hit.entity->Entity();
  if (e == nullptr || !(e->kindFlags & EKF_DESTRUCTABLE) || hit.volume == nullptr ||
      hit.volume->shapeKind != CVS_CUSTOM)
    return;
  if (auto* d = dynamic_cast<DestructableEntity*>(e)) d->TakeDamage(1.0f, kPokeDamageType, hero);
  pokeDone = 1;
}

bool LowCoverBlocksLockOn(PlayerEntity* hero) {
  if (hero == nullptr || !hero->InActionMode() || PlayerEntity::PoppedOutOfCover() || !hero->IsCrouched())
    return false;
  const ZVector& p = hero->transform.position;
  const float yaw = hero->bodyAngles[4];
  // This is the half line along his facing, (sin yaw, -cos yaw). At yaw 0 the ray starts at z
  // minus 70 and its direction of 140 carries it to z plus 70.
  const float ax = kLowCoverHalfLine * std::sin(yaw), az = -kLowCoverHalfLine * std::cos(yaw);
  WorldRay line{{p.x + ax, p.y + kLowCoverLineHeight, p.z + az, 1.0f}, {-2.0f * ax, 0.0f, -2.0f * az, 0.0f}};
  return RayCastWorld(&line, COLLIDE_LANDSCAPE | COLLIDE_PROPS, 0, 1, nullptr, hero) > 0;
}

// A refusal changes nothing and heroPoppedOut stays 1. Once accepted, he isn't moved here:
// UpdateHidden draws him back to the cover after the pop-in animation is over.
void HeroCoverMode::EndPopOut() {
  // The pop-in waits for holstering, drawing, throwing and firing to finish.
  if (heroActivity == COVER_HOLSTERING || heroActivity == COVER_THROWING || heroActivity == COVER_FIRING) return;
  PlayerEntity* hero = ControlledHero();
  if (hero == nullptr) return;
  if (hero->modeFlags & HMF_GAS_STOPPED) hero->SetGasMaskViewVisible(0);
  setTargetFov(kWideFov, 1.0f);
  if (Controller* c = pad()) c->LockOutSticks(kPopInStickLock);
  heroPoppedOut = 0;
  if (TheActionModeSettings.invincibleWhenHiding) hero->SetRayCollidable(false);
  // Clears any turn added to the neck while he was out, which would otherwise carry over into the
  // cover poses.
  if (ZNodeInstance* neck = hero->bones[BONE_NECK]) {
    const ZQuaternion identity{0, 0, 0, 1};
    zaSetNodeOffsetRotation(neck, &identity);
  }
  resetLean(this);
  if (hero->model != nullptr) {
    const ZVector& p = hero->transform.position;
    const ZVector& d = coverDirection;
    const float l = std::sqrt(d.x * d.x + d.z * d.z);
    if (l > 0.0f) hero->model->FacePoint(ZVector{p.x + d.x / l * 100.0f, p.y, p.z + d.z / l * 100.0f, 1.0f}, 0.0f);
  }
  // The speed used if CoverPopInAnim leaves the value untouched.
  float speed = 1.2f;
  const int32_t popIn = CoverPopInAnim(popSide, hero->CurrentWeaponKind(), coverType, &speed);
  hero->PlayPlayerAnim(ANIM_BODY, popIn, 0, 1, speed, kDefaultAnimBlend, 1);
  // Sets the rest pose of this cover as his idle, so that he has it to return to when the pop-in
  // ends.
  hero->SetHeroIdleAnim(CoverRestAnim(hero->GetWeaponHands(), coverType));
}

// ---------------------------------------------------------------------------
// The stunt-arm model
// ---------------------------------------------------------------------------

namespace {

// The body a hero's instance showed before the stunt arm replaced it (two heroes at most).
struct SwappedBody {
  // Null marks a free slot.
  const PlayerEntity* hero = nullptr;
  ZActor* body = nullptr;
};
SwappedBody SwappedBodies[2];

SwappedBody* swappedBodyOf(const PlayerEntity* hero, bool make) {
  // The whole table is searched for the hero before a free slot is considered. Taking the first
  // free one straight away could give him a second entry while his body is stored in the other.
  for (SwappedBody& s : SwappedBodies)
    if (s.hero == hero) return &s;
  if (!make) return nullptr;
  // The slot returned here is still unclaimed. The caller must write the hero into it, and gets
  // null when both are taken.
  for (SwappedBody& s : SwappedBodies)
    if (s.hero == nullptr) return &s;
  return nullptr;
}

}  // namespace

void PlayerEntity::SetStuntArmModel(int32_t on) {
  if (stuntArmModel == nullptr || model == nullptr || model->instance == nullptr) return;
  if (on) {
    ZActor* arm = stuntArmModel->IsLoaded() ? stuntArmModel->instance->model : nullptr;
    SwappedBody* slot = swappedBodyOf(this, true);
    // The stuntArmShown test also protects the stored body: a second call would otherwise save the
    // arm itself as the body to restore. The other tests leave the hero unchanged when there is
    // nothing to swap or nowhere to keep the body.
    if (stuntArmShown || arm == nullptr || model->instance->model == nullptr || slot == nullptr) return;
    slot->hero = this;
    slot->body = model->instance->model;
    // The stunt arm keeps the body's bounds, so that it is culled as the body is.
    float low[3], high[3];
    // The bounds are copied before the model change and written back after it, since the change
    // may replace them with the arm's own.
    for (int i = 0; i < 3; ++i) low[i] = model->instance->boundsMin[i], high[i] = model->instance->boundsMax[i];
    zaChangeActorInstanceModel(arm, model->instance);
    for (int i = 0; i < 3; ++i) model->instance->boundsMin[i] = low[i], model->instance->boundsMax[i] = high[i];
    // Face morphs are off while the arm model is shown, and come back on only after the body has
    // been restored.
    if (face != nullptr) face->EnableMorphs(false);
    stuntArmShown = 1;
    return;
  }
  // Makes switching off harmless when repeated, as UpdateHidden does each frame.
  if (!stuntArmShown) return;
  // Once the body is back, the slot is emptied so that another hero can use it.
  if (SwappedBody* slot = swappedBodyOf(this, false)) {
    if (slot->body != nullptr) zaChangeActorInstanceModel(slot->body, model->instance);
    *slot = SwappedBody{};
  }
  if (face != nullptr) face->EnableMorphs(true);
  stuntArmShown = 0;
}

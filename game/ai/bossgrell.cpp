// Grell's request object: the frame, idle, aiming, reloading, firing, hits
// and death. See bossgrell.h.
#include "game/ai/bossgrell.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/kernel/zkernel.h"
#include "game/ai/aibase.h"
#include "game/ai/aibase_util.h"
#include "game/ai/bossai.h"
#include "game/audio/musicmanager.h"
#include "game/audio/soundfxmanager.h"
#include "game/characters/animcontroller.h"
#include "game/characters/animnames.h"
#include "game/characters/characterentity.h"
#include "game/characters/player.h"
#include "game/characters/weaponfiring.h"
#include "game/characters/weaponsystem.h"
#include "game/fx/effectmanager.h"
#include "game/fx/effecttransform.h"
#include "game/shell/control.h"
#include "game/shell/controllerrumble.h"
#include "game/shell/resourceactor.h"
#include "game/world/camera.h"

using namespace aiutil;

// Drives Grell as a state machine: the Request methods start animations and set currentRequest,
// lastRequest and firing, while the Update methods watch the playing animation or a timer to see
// when a state is over. Update counts his shots, sends him into cover and settles him on his point
// after a run before handing over to the base class. Shooting goes round between RequestFire,
// SetFireTarget, which ends a spent burst with a pause, and UpdateAim, which resumes fire after
// it. A hit holds this up until its reaction has played, and death leads through a screen fade to
// a video.
float grellRunSpeed = 0.9f;

namespace {

// A loop in the whole-body queue (the breathe of his rest, or the one queued
// behind a fidget) never lets the entries after it start: what is queued
// behind it now follows once its cycle is over.
void endQueuedLoops(CharacterEntity* c) {
  if (CAnimController* a = c->animController)
    for (CAnimQueueEntry& e : a->bodyQueue) e.flags &= ~uint32_t(ANIMENTRY_LOOP);
}

constexpr float kBlend = 0.08f;
// Boss-table indices of the animations played by name here.
enum : int32_t {
  kIdle = 2,
  kAim = 3,
  kFire = 4,
  kReload = 5,
  kBreathe = 6,
  kPopOutLeftBreathe = 8,
  kCsPopInLeft = 16,
  kCsPopInRight = 18,
  kPopDown = 34,
  kHitLeft = 36,
};

// The fixed spots of the boss room the dust falls from.
constexpr float kDustX = 1380.0f, kDustZ = 2170.0f, kPlasterHeight = 800.0f;

}  // namespace

// --- Tables --------------------------------------------------------------------

void GrellFireAnims(bool crouched, bool afterPop, int32_t side, int32_t* leadIn, int32_t* fire) {
  // Both results are indices into kBossAnimCRCs. Without a pop only the stance counts: standing
  // gives lead-in 3 and fire 4, crouched 8 and 9.
  if (!afterPop) {
    *leadIn = crouched ? 8 : 3;
    *fire = crouched ? 9 : 4;
    return;
  }
  // After a pop the side picks the shot, and a side that is neither left nor up is treated as
  // right. Crouched after a pop to the right gives lead-in 0 and fire 13.
  if (side == POP_LEFT) {
    *leadIn = crouched ? 0 : 8;
    *fire = 9;
  } else if (side == POP_UP) {
    *leadIn = 0;
    *fire = 33;
  } else {
    *leadIn = crouched ? 0 : 3;
    *fire = 13;
  }
}

// --- Construction and helpers ---------------------------------------------------

CCharacterRequestGrell::CCharacterRequestGrell(CharacterEntity* c) : CCharacterRequest(c) {
  // -1 means that no burst has been started yet; RequestFire then records the clip it finds.
  clipAtBurstStart = -1;
  aimTime = 0.0f;
  idleInterval = 0.2f;
  grellStartHealth = c != nullptr ? int32_t(c->health) : 0;
  if (c != nullptr) c->SetIdleAnimByHash(ANIM_BODY_CALLBACK, kBossAnimCRCs[kBreathe], 1);
}

// Passes holdValue as the flag, which Update sets to 1 once a run has put him on his point;
// callers that need a fixed flag use PlayFlagged.
int32_t CCharacterRequestGrell::Play(int32_t index, int32_t loop, float speed) {
  return PlayFlagged(index, loop, holdValue, speed);
}

int32_t CCharacterRequestGrell::Queue(int32_t index, int32_t loop, float speed) {
  return QueueFlagged(index, loop, holdValue, speed);
}

// A negative speed stands for grellRunSpeed, so a caller that wants the normal pace has to pass
// 1.0f itself.
int32_t CCharacterRequestGrell::PlayFlagged(int32_t index, int32_t loop, int32_t flag, float speed) {
  return character->PlayAnimByHash(ANIM_BODY_CALLBACK, kBossAnimCRCs[index], loop, flag,
                                   speed < 0.0f ? grellRunSpeed : speed, kBlend);
}

int32_t CCharacterRequestGrell::QueueFlagged(int32_t index, int32_t loop, int32_t flag, float speed) {
  return character->QueueAnimByHash(ANIM_BODY_CALLBACK, kBossAnimCRCs[index], loop, flag,
                                    speed < 0.0f ? grellRunSpeed : speed, kBlend);
}

bool CCharacterRequestGrell::Plays(int32_t index) const {
  return character->GetPlayingAnim(ANIM_BODY_CALLBACK) == kBossAnimCRCs[index];
}

CAIBase* CCharacterRequestGrell::AI() const { return character != nullptr ? character->ai : nullptr; }

// Looks at weaponA first and falls back to the current weapon, the reverse of PlayWeaponReload.
// Without a weapon the clip counts as 0.
int32_t CCharacterRequestGrell::PrimaryClip() const {
  const CWeapon* w = character->weaponA != nullptr ? character->weaponA : character->currentWeapon;
  return w != nullptr ? w->clip : 0;
}

// --- The frame -------------------------------------------------------------------

void CCharacterRequestGrell::Update() {
  CAIBase* ai = AI();
  // Each shot shakes the room; after two or three he goes back into cover.
  if (character->model != nullptr && (character->model->flags & (kFireEventFlag | kLeftFireEventFlag)) != 0) {
    SpawnCeilingDust();
    ++shotCount;
    // With hideAfterThree set, the limit is drawn afresh at each shot: the first is below both
    // limits, the second sends him into cover about half the time, and the third does so for
    // certain.
    const int32_t limit = hideAfterThree == 0 ? 2 : (Unit() <= 0.5f ? 2 : 3);
    if (shotCount >= limit) {
      RequestHide(ai != nullptr ? ai->actionPoint : nullptr, nullptr);
      shotCount = 0;
    }
  }
  if (Plays(kReload)) {
    // reloadSeen starts the weapon's own reload once per reload of the body; it is cleared when
    // the body animation is over, ready for the next one.
    if (!reloadSeen) {
      reloadSeen = 1;
      PlayWeaponReload();
    }
  } else {
    reloadSeen = 0;
  }
  // Once he is dying, an unfinished run must not move him or make him hide.
  if (lastRequest != Request_Death) {
    HidingPointEntity* point = ai != nullptr ? ai->actionPoint : nullptr;
    if (runState == 2) {
      // Arrival is told by the run animation no longer playing, not by the distance covered.
      if (runAnim >= 0 && !Plays(runAnim) && point != nullptr) {
        // The run has carried him to the point: he stands on it.
        const ZVector at = CAIBase::PointPosition(point);
        // The previous position is set as well, so that the jump onto the point does not show up
        // as movement between two frames.
        character->transform.position = character->transform.previousPosition = at;
        // ai needs no test here: point is non-null only when it came from ai.
        ai->actionEntryPosition = at;
        runState = 3;
        ai->state = AI_ACTION;
        currentRequest = Request_None;
        RequestHide(point, nullptr);
        // The rest of the frame is skipped, the base update included; runState 3 finishes the move
        // on the next call.
        return;
      }
    } else if (runState >= 3) {
      if (point != nullptr) {
        const ZVector at = CAIBase::PointPosition(point);
        character->transform.position = character->transform.previousPosition = at;
      }
      // Posed on the point a frame into the hide, so the end of the run does
      // not show for a frame where the run left him.
      ResourceActor* m = character->model;
      if (m != nullptr && m->loaded && m->instance != nullptr && m->rootNode != nullptr)
        AdvanceModelBetweenPoses(m, 1.0f);
      runState = 0;
      holdValue = 1;
    }
  }
  ReleaseBossCamera();
  CCharacterRequest::Update();
}

void CCharacterRequestGrell::SpawnCeilingDust() {
  CEffectManager* fx = ActiveEffectManager;
  const float y = character->transform.position.y;
  // The random draws in this method do not depend on the effect manager, so as many values are
  // used with it as without it. Roughly one call in five adds rising dust, placed 100 units below
  // his position.
  if (Unit() < 0.2f && fx != nullptr)
    fx->StartEffectOnce("grellrisingdust", new CFixedEffectTransform(ZVector{kDustX, y - 100.0f, kDustZ, 1.0f}));
  const ZVector high{kDustX, kPlasterHeight, kDustZ, 1.0f};
  const float plaster = Unit() * 0.25f;
  if (fx != nullptr) fx->StartEffect("grellfallingplaster", new CFixedEffectTransform(high), plaster);
  const float dust = Unit() * 0.2f;
  if (fx != nullptr) fx->StartEffect("grellfallingdust", new CFixedEffectTransform(high), dust);
  if (TheCameraManager != nullptr && TheCameraManager->current != nullptr)
    TheCameraManager->current->Shake(700.0f, 0.75f);
}

void CCharacterRequestGrell::PlayWeaponReload() {
  CWeapon* w = character->currentWeapon != nullptr ? character->currentWeapon : character->weaponA;
  if (w != nullptr) w->PlayAnim(zkStringCRC("reload"), 0);
}

void CCharacterRequestGrell::ReleaseBossCamera() {
  PlayerEntity* hero = ::ControlledHero();
  // An enabled crosshair means there is nothing to release, so calling this on every frame acts
  // only after something has switched the crosshair off.
  if (hero == nullptr || hero->crosshairEnabled) return;
  hero->crosshairEnabled = 1;
  // The boss camera's hold lets go.
  if (TheCameraManager != nullptr && TheCameraManager->current != nullptr) TheCameraManager->current->frozen = 0;
}

// --- Idle, aim, reload -------------------------------------------------------------

bool CCharacterRequestGrell::RequestIdle() {
  // Only standing idle sets Request_Idle, so only there is a repeat request turned away. Crouched,
  // currentRequest becomes Request_None and a further request plays the breathe again.
  if (currentRequest == Request_Idle) return false;
  character->SetChannelLoop(ANIM_BODY_CALLBACK, 0);
  firing = 0;
  if (crouched) {
    PlayFlagged(kPopOutLeftBreathe, 0, 0, 1.0f);
    currentRequest = Request_None;
  } else {
    Play(kBreathe, 1);
    currentRequest = Request_Idle;
    aimTime = 0.0f;
    // With Unit() between 0 and 1 the interval is 10 to 40. UpdateIdle adds 0.1 per call, so a
    // fidget comes after roughly 100 to 400 calls.
    idleInterval = 10.0f + 30.0f * Unit();
  }
  turnRotation = ZQuaternion{0, 0, 0, 1};
  return true;
}

void CCharacterRequestGrell::UpdateIdle() {
  aimTime += 0.1f;
  if (aimTime <= idleInterval) return;
  // If something other than the breathe is playing, this fidget is left out, but a new interval is
  // still drawn. The breathe is queued behind the fidget so that he returns to rest.
  if (Plays(kBreathe)) {
    Play(kIdle, 0);
    Queue(kBreathe, 1);
  }
  aimTime = 0.0f;
  idleInterval = 10.0f + 30.0f * Unit();
}

// aimTime also serves as the idle timer, so it has to start from zero here for UpdateAim to count
// the full pause.
bool GrellRequestAim(CCharacterRequest* r) {
  r->character->SetUpperBodyLoop(0);
  r->aimTime = 0.0f;
  r->currentRequest = Request_Aim;
  return true;
}

bool CCharacterRequestGrell::RequestAim() { return GrellRequestAim(this); }

void CCharacterRequestGrell::UpdateAim() {
  // The pause counts only while firing is clear, which is how GrellSetFireTarget leaves it after a
  // spent burst.
  if (firing) return;
  aimTime += 0.1f;
  if (aimTime <= 6.0f) return;
  aimTime = 0.0f;
  firing = 1;
  // Past 6.0, about 60 calls at 0.1 each, he resumes with the fire animation that the last
  // RequestFire chose.
  Play(fireAnim, 1);
  SpawnCeilingDust();
  currentRequest = Request_None;
}

bool CCharacterRequestGrell::RequestReload() {
  if (Plays(kReload)) return true;
  Play(kReload, 0);
  zkPrintf("CCharacterRequestGrell: Grell reloads his shotgun\n");
  // The way back into cover is queued behind the reload and has to match the side he popped out
  // on; with no pop direction nothing follows the reload.
  switch (popDirection) {
    case POP_LEFT: Queue(kCsPopInLeft, 0); break;
    case POP_RIGHT: Queue(kCsPopInRight, 0); break;
    case POP_UP: Queue(kPopDown, 0); break;
    default: break;
  }
  return true;
}

// --- Fire ----------------------------------------------------------------------------

int32_t CCharacterRequestGrell::RequestFire(CAIBase* record, bool startWithAim, int32_t length, bool playNow) {
  CAIBase* ai = AI();
  // Comes before the firing check because it keeps a running burst on its target and can end it. A
  // spent burst clears firing, so this same call may go on to start the next one.
  if (ai != nullptr) SetFireTarget(&ai->aimPoint, length);
  if (firing) return 0;
  if (record == nullptr || record->target == nullptr) return 0;
  // While a hit reaction is still playing he does not start to fire; UpdateStruck lifts this by
  // setting currentRequest to Request_None.
  if (lastRequest == Request_Struck && currentRequest != Request_None) return 0;
  if (lastRequest == Request_Death) return 0;
  aimPoint = record->aimPoint;
  fireTarget = record->target;
  character->SetUpperBodyLoop(0);
  burstLength = length;
  if (clipAtBurstStart == -1) clipAtBurstStart = PrimaryClip();
  firing = 1;
  fireCycleFlag = 0;
  const bool afterPop = lastRequest == Request_Pop;
  GrellFireAnims(crouched != 0, afterPop, popDirection, &leadInAnim, &fireAnim);
  fireNow = playNow ? 1 : 0;
  // Standing after a pop, the shots wait behind the pop animation and currentRequest is kept.
  // Standing without one, the resting loop must be ended first or the lead-in would not get its
  // turn. Crouched without playNow, nothing is started and just the chosen indices are kept.
  if (!crouched) {
    if (afterPop) {
      if (startWithAim) Queue(leadInAnim, 0, 1.0f);
      Queue(fireAnim, 1);
    } else {
      endQueuedLoops(character);
      Queue(leadInAnim, 0);
      Queue(fireAnim, 1);
      currentRequest = Request_None;
    }
  } else if (playNow) {
    if (afterPop) {
      Queue(fireAnim, 1);
    } else if (!startWithAim) {
      Play(fireAnim, 1);
    } else {
      Queue(leadInAnim, 0, 1.0f);
      Queue(fireAnim, 1);
    }
    currentRequest = Request_None;
  }
  // Request_Pop is left in place so that the next RequestFire still picks the after-pop
  // animations.
  if (lastRequest != Request_Pop) lastRequest = Request_Fire;
  fireQueued = 0;
  return 0;
}

int32_t GrellSetFireTarget(CCharacterRequest* r, const ZVector* point, int32_t length, int32_t clip) {
  if (!r->firing) return 0;
  if (point != nullptr) r->aimPoint = *point;
  // The burst is over once more than burstLength rounds are gone: with 8 at the start and a length
  // of 2, a clip of 6 carries on and 5 ends it.
  if (clip < r->clipAtBurstStart - r->burstLength) {
    // During a run to a point he is not stopped for the aiming pause, but the burst is still
    // counted anew from the present clip.
    if (r->currentRequest != Request_GoToPoint) {
      r->RequestAim();
      r->firing = 0;
    }
    r->burstLength = length;
    r->clipAtBurstStart = clip;
  }
  return 0;
}

int32_t CCharacterRequestGrell::SetFireTarget(const ZVector* point, int32_t length) {
  return GrellSetFireTarget(this, point, length, PrimaryClip());
}

void CCharacterRequestGrell::UpdateFire() {
  if (fireTarget == nullptr) return;
  const float y = character->transform.position.y;
  // Keeps the aim height between 300 units below and 400 above his own position.
  if (aimPoint.y < y - 300.0f) aimPoint.y = y - 300.0f;
  if (aimPoint.y > y + 400.0f) aimPoint.y = y + 400.0f;
  const bool strafing = Plays(20) || Plays(19);
  if (Plays(fireAnim) || Plays(leadInAnim) || Plays(kReload) || strafing) {
    float angle = 0.0f;
    const bool within = IsPointWithinAngle(&aimPoint, &angle, 30.0f);
    // Within the 30-degree limit only the spine twists and his feet stay put. The quaternion takes
    // half the angle: for 0.4 radians y is 0.199 and w is 0.980. fireCycleFlag holds this off
    // while the whole body is turning.
    if (within && !fireCycleFlag) {
      if (spineNode != nullptr) {
        const ZQuaternion yaw{0.0f, std::sin(angle * 0.5f), 0.0f, std::cos(angle * 0.5f)};
        zaSetNodeOffsetRotation(spineNode, &yaw);
      }
      if (strafing && currentRequest != Request_Aim) Play(fireAnim, 1);
    } else if (!within && (currentRequest == Request_None || currentRequest == Request_Aim)) {
      fireCycleFlag = 1;
    }
  }
  if (fireCycleFlag) {
    float angle = 0.0f;
    IsPointWithinAngle(&aimPoint, &angle, 30.0f);
    // Turning starts beyond 30 degrees but ends below 0.05236 radians, which is 3 degrees, so he
    // does not flicker between the two near one limit. At 40 degrees off he side-steps round until
    // under 3, and the next call changes the side-step back to the fire animation unless he is in
    // Request_Aim.
    if (std::fabs(angle) >= 0.05236f) {
      TurnTowardsPoint(&aimPoint, 5.0f * FrameSeconds());
      const int32_t strafe = angle > 0.0f ? 20 : 19;
      if (!Plays(strafe)) Play(strafe, 1);
    } else {
      fireCycleFlag = 0;
    }
  }
  if (Plays(kReload)) {
    // fireQueued limits this to one entry per reload; without it each frame of the reload would
    // add another.
    if (!fireQueued) {
      QueueFlagged(fireAnim, 1, 1, 1.0f);
      fireQueued = 1;
    }
  } else {
    fireQueued = 0;
  }
}

// --- Hits and death --------------------------------------------------------------------

int32_t CCharacterRequestGrell::RequestStruck(const ZVector* hitPoint, const WorldHit* hit) {
  if (hit == nullptr) return 0;
  const int32_t zone = HitZoneOf(hit);
  // The first hit outside a run gets the full reaction; a null hit is ignored altogether.
  if (struckOnce || runState == 1 || runState == 2) {
    // Later hits play no reaction, nor do hits while a run carries him to
    // his point: a flinch would cut the run's animation short, and the end of
    // that animation puts him on the point however little of the way he had
    // come.
    const ZVector held = hit->contact.point;
    RequestEvade(1, &held, 15);
    return 0;
  }
  struckOnce = 1;
  firing = 0;
  const char* part = "";
  if (zone >= 0 && zone <= 2)
    part = "legs_l";
  else if (zone >= 3 && zone <= 5)
    part = "arm_l";
  else if (zone >= 6 && zone <= 8)
    part = "legs_r";
  else if (zone >= 9 && zone <= 11)
    part = "arm_r";
  else if (zone >= 12 && zone <= 15)
    part = "torso";
  float angle = 0.0f;
  // A missing hit point counts as a hit from behind.
  const bool front = hitPoint != nullptr && IsPointWithinAngle(hitPoint, &angle, 45.0f);
  char name[48];
  // Zone 4 from the front while crouched gives "arm_l_f_hit_crouched". The full name is played,
  // while hitAnimName holds "arm_l_f_hit_cro".
  std::snprintf(name, sizeof name, front ? "%s_f_hit%s" : "%s_b_hit%s", part, crouched ? "_crouched" : "");
  // The record keeps the first 15 characters ("torso_b_hit_crouched" is cut).
  const size_t kept = std::min(std::strlen(name), sizeof hitAnimName - 1);
  std::memcpy(hitAnimName, name, kept);
  hitAnimName[kept] = 0;
  // When the named reaction does not start, the standard one is played instead. struckAnim must
  // hold whichever was used, since UpdateStruck compares it with the playing animation.
  if (character->PlayAnimByName(ANIM_BODY_CALLBACK, name, 0, 1, 1.0f, kBlend) != 0) {
    struckAnim = zkStringCRC(name);
  } else {
    Play(kHitLeft, 0);
    struckAnim = kBossAnimCRCs[kHitLeft];
  }
  currentRequest = lastRequest = Request_Struck;
  return zone;
}

void CCharacterRequestGrell::UpdateStruck() {
  // The reaction lasts as long as its animation is the one playing.
  if (character->GetPlayingAnim(ANIM_BODY_CALLBACK) == struckAnim) return;
  currentRequest = Request_None;
  firing = 0;
  turnRotation = ZQuaternion{0, 0, 0, 1};
  if (pendingValid) {
    // Cleared before the stored request is carried out, so that it runs once. A run or a surrender
    // is taken up; other ids are dropped.
    pendingValid = 0;
    if (pendingId == Request_GoToPoint) {
      const ZVector at = pendingPoint;
      RequestGoToPoint(&at);
    } else if (pendingId == Request_Surrender) {
      RequestSurrender(nullptr);
    }
    return;
  }
  // With nothing waiting, the AI is marked to decide again.
  if (CAIBase* ai = AI()) ai->decisionsDirty = 1;
}

namespace {
void startDeathFade() {
  if (ScreenFade* fade = HeroScreenFade()) {
    fade->red = fade->green = fade->blue = 0.0f;
    fade->fourth = 1.0f;
    // Running at once: a held fade would be started by the stage with its HUD.
    fade->FadeTo(1.0f, 1.0f, 0, 0.0f);
  }
  if (TheControllerRumble != nullptr) TheControllerRumble->StopAll();
}
}  // namespace

bool CCharacterRequestGrell::RequestDeath(WorldSectorBaseBase* sector, const ZVector* /*origin*/,
                                          const WorldHit* /*hit*/) {
  // A second call is refused, so the fade, the last words and the music lock are set off once.
  if (lastRequest == Request_Death) return false;
  startDeathFade();
  const int32_t lastWords =
      TheSoundFXManager != nullptr ? TheSoundFXManager->PlaySampleByCrc(zkStringCRC("s_tt_die_grell_00"), 1.0f) : -1;
  zkPrintf("CCharacterRequestGrell: his last words on voice %d\n", int(lastWords));
  firing = 0;
  slideBlocked = 0;
  if (TheMusicManager != nullptr) TheMusicManager->levelEndLock = 1;
  currentRequest = lastRequest = Request_Death;
  Play(kHitLeft, 0);
  // Takes away the breathe set as idle in the constructor, so that he does not go back to it after
  // the falling animation.
  character->SetIdleAnim(ANIM_BODY_CALLBACK, nullptr, 0);
  deathSector = sector;
  zkPrintf("CCharacterRequestGrell: %s is down; the screen fades out\n", character->m_name);
  return true;
}

void CCharacterRequestGrell::UpdateDeath() {
  ScreenFade* fade = HeroScreenFade();
  if (fade == nullptr) return;
  // If something has given the fade another target since, it is started again; otherwise the
  // darkness needed below might not be reached.
  if (fade->targetAlpha != 1.0f) startDeathFade();
  // The video is asked for at 0.8, shortly before full black. Without a screen fade this point is
  // not reached.
  if (fade->alpha > 0.8f && !videoRequested) {
    // Asked for once: the video state takes over from here.
    videoRequested = 1;
    if (CurrentController >= 0 && CurrentController < 4) Controllers[CurrentController].LockOutChannel(8, 1.0f);
    zkPrintf("CCharacterRequestGrell: the fade is over; playing video 1\n");
    BossPlayVideo(1, 1);
  }
}

// --- Making it -------------------------------------------------------------------------

void RegisterGrellRequest() {
  // The lambda captures nothing and makes a new request object for each character it is given.
  RegisterBossRequestMaker(CK_GRELL, [](CharacterEntity* c) -> CCharacterRequest* { return new CCharacterRequestGrell(c); });
}

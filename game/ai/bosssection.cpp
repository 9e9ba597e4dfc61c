// The boss sections; see bosssection.h.
#include "game/ai/bosssection.h"

#include <cmath>

#include "engine/kernel/zkernel.h"
#include "game/audio/soundfxmanager.h"
#include "game/audio/speechmanager.h"
#include "game/characters/characterentity.h"
#include "game/characters/player.h"
#include "game/entities/cutsceneentity.h"
#include "game/shell/gamemain.h"
#include "game/shell/gamesettings.h"
#include "game/shell/gamestate.h"
#include "game/shell/gamestatestack.h"
#include "game/shell/gamestats.h"
#include "game/shell/resourceactor.h"
#include "game/shell/util.h"
#include "game/shell/videoplayback.h"
#include "game/world/camera.h"
#include "game/world/maingameworld.h"
#include "game/world/worldsector.h"
#include "runtime/ctruntime.h"

// Drives a boss section through one shared set of values: the begin handler resets them, the
// update handler advances them each frame, and the end handler records the outcome. In act four
// the update either counts down or, once bossCinematic is set, flies the camera to the outcome
// point. The arrival then leads to a cut-scene whose callback opens the death menu, or to a video
// whose over flag ends the stage. Begin has to run before the others, because only it resets the
// flight blend and the arrival flag.
BossSectionValues TheBossSectionValues;
int32_t BossSectionFlag = 0;
namespace {
BossSectionStage* sectionStage = nullptr;
}  // namespace
void SetBossSectionStage(BossSectionStage* stage) { sectionStage = stage; }
BossSectionStage* TheBossSectionStage() { return sectionStage; }

// The outcome scenes of the act-four stand-off (the timeout, the success
// without a scene, the second character hit, the partner hit).
const BossOutcomeRecord BossOutcomeTable[4] = {
    {"w4s3_outcome_to", 39},
    {"", 47},
    {"w4s3_outcome_mh", 40},
    {"w4s3_outcome_ph", 41},
};

namespace {

constexpr int32_t kSampleCountdownTick = 2;  // "s_fe_menuselect"
constexpr float kYawMin = 2.0f, kYawMax = 2.5f;
constexpr float kPitchMin = -0.15f, kPitchMax = 0.25f;
// Blend lost per second of FrameTime: from 0.999 the whole way would take about 0.67 seconds,
// though arrival cuts it short at kArrivalDistance.
constexpr float kFlightSpeed = 1.5f;
constexpr float kFadeDistance = 3000.0f;
constexpr float kArrivalDistance = 350.0f;

BossSectionValues& V() { return TheBossSectionValues; }

bool InActFour() { return CurrentAct == 4; }

PlayerEntity* heroSlot(int32_t i) { return PlayerEntity::heroes[i]; }

GameCamera* currentCamera() { return TheCameraManager != nullptr ? TheCameraManager->current : nullptr; }

FollowCamera* followCamera() { return CurrentWorld != nullptr ? CurrentWorld->followCamera : nullptr; }

// The cast is unchecked; callers that need a more specific class use dynamic_cast on the result.
GameEntity* entityOf(CTWorldNode* node) {
  return node != nullptr ? static_cast<GameEntity*>(node->m_gameObject) : nullptr;
}

// Gives null without a world, without such a node, or for a node that has no game object, so
// callers must test the result.
GameEntity* entityByName(const char* name) {
  if (CurrentWorld == nullptr) return nullptr;
  return entityOf(CurrentWorld->FindNodeByCrc(zkStringCRCNoCase(name)));
}

void interruptSpeech() {
  if (TheSpeechManager != nullptr) TheSpeechManager->InterruptConversation();
}

// With setStart false, startAlpha is ignored and the fade goes on from whatever alpha the screen
// has now.
void fade(float startAlpha, bool setStart, float target, float duration) {
  ScreenFade* f = HeroScreenFade();
  if (f == nullptr) return;
  f->blendMode = 0;
  f->red = f->green = f->blue = 0.0f;
  f->fourth = 1.0f;
  if (setStart) f->alpha = f->startAlpha = startAlpha;
  f->FadeTo(target, duration, 0, 0.0f);
}

void hideOverlays(float seconds, int32_t scopeAndGoggles) {
  if (sectionStage != nullptr) sectionStage->HideOverlays(seconds, scopeAndGoggles);
}

// Sets the target and the current scale together with no ramp, so the new speed holds at once
// instead of being approached over several frames.
void setTimeScale(float scale) {
  if (TheFrameTimer == nullptr) return;
  TheFrameTimer->targetScale = TheFrameTimer->currentScale = scale;
  TheFrameTimer->rampRate = 0.0f;
}

// The outcome's cut-scene: its node with its sector brought in, then the
// scene started with the section's callback. A level without the node or
// whose node is no cut-scene is logged; the section then waits on its own.
void startOutcomeScene(int32_t outcome) {
  const BossOutcomeRecord& record = BossOutcomeTable[outcome];
  CTWorldSector* sector = nullptr;
  CTWorldNode* node = CurrentWorld != nullptr ? CurrentWorld->FindNode(record.node, &sector) : nullptr;
  if (node == nullptr) {
    zkPrintf("HandleBossSectionEnd: *** WARNING *** no outcome scene \"%s\" in the level\n", record.node);
    return;
  }
  // Done before the scene starts, so that its sector has been asked for by then. CurrentWorld
  // needs no test, as the node was found through it.
  if (auto* s = dynamic_cast<WorldSectorBaseBase*>(sector)) {
    s->wanted = 1;
    s->active = 1;
    CurrentWorld->UpdateSectorStreaming();
  }
  GameEntity* entity = entityOf(node);
  if (entity == nullptr) return;
  zkPrintf("HandleBossSectionEnd: outcome %d plays cut-scene %d (%s)\n", int(outcome), int(record.cutscene),
           record.node);
  auto* scene = dynamic_cast<CCutsceneEntity*>(entity);
  if (scene != nullptr) {
    // The callback is set before the start, so the scene's start notice (reason 1), which lifts
    // the black screen, is not missed.
    scene->SetEndCallback(OnBossOutcomeSceneEnd, 0);
    scene->StartScene(0, record.cutscene, -1);
  } else {
    zkPrintf("HandleBossSectionEnd: *** WARNING *** \"%s\" cannot start cut-scene %d\n", record.node,
             int(record.cutscene));
  }
}

// Holds the sniper's view inside a small window. Reaching a limit also cuts the matching look rate
// to a tenth, so the view does not keep pushing against it: a yaw of 2.7 becomes 2.5. The two
// arrays are ordered differently: yaw is aimAngles[1] but lookRate[0].
void clampAim(PlayerEntity* hero) {
  float& yaw = hero->aimAngles[1];
  float& pitch = hero->aimAngles[0];
  if (yaw < kYawMin || yaw > kYawMax) {
    yaw = yaw < kYawMin ? kYawMin : kYawMax;
    hero->lookRate[0] *= 0.1f;
  }
  if (pitch < kPitchMin || pitch > kPitchMax) {
    pitch = pitch < kPitchMin ? kPitchMin : kPitchMax;
    hero->lookRate[1] *= 0.1f;
  }
}

void requestSuccessVideo() {
  zkPrintf("HandleBossSectionUpdate: the success video \"cs_l4s4\" is requested\n");
  if (TheGameStateStack == nullptr) return;
  GameStateRequest r;
  r.stateId = GAMESTATE_VIDEOPLAYBACK;
  r.parameter = 5;
  // The request carries a bare pointer; a string literal stays valid after this function returns,
  // which a local buffer would not.
  r.words[0] = reinterpret_cast<uintptr_t>("cs_l4s4");
  // The same flag number that HandleBossSectionUpdate polls to learn that the video is over.
  r.words[1] = uintptr_t(kBossSuccessVideoFlag);
  r.words[2] = 0;
  TheGameStateStack->RequestState(&r);
}

float distance(const ZVector& a, const ZVector& b) {
  const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

void updateFlight(GameEntity* boss) {
  BossSectionValues& v = V();
  // A step per call, not per second: going from 1.0 to the floor of 0.1 takes 450 frames.
  v.bossSlowMotion -= 0.002f;
  if (v.bossSlowMotion < 0.1f) v.bossSlowMotion = 0.1f;
  GameCamera* camera = currentCamera();
  // Stays 0 once the camera has arrived, so later frames pass the distance test below and reach
  // the arrival steps again.
  float d = 0.0f;
  if (!v.bossArrived) {
    setTimeScale(v.bossSlowMotion);
    for (int32_t i = 0; i < 2; ++i)
      if (PlayerEntity* h = heroSlot(i)) h->crosshairEnabled = 0;
    if (FollowCamera* f = followCamera()) f->frozen = 1;
    v.bossFlightBlend -= FrameTime * kFlightSpeed;
    const float b = v.bossFlightBlend;
    const ZVector& o = v.bossOutcomePoint;
    const ZVector& s = v.bossSavedEye;
    // A straight blend from the saved eye (b = 1) to the outcome point (b = 0); at b = 0.25 the
    // camera has covered three quarters of the way.
    v.bossCameraEye = ZVector{o.x * (1 - b) + s.x * b, o.y * (1 - b) + s.y * b, o.z * (1 - b) + s.z * b, 1.0f};
    if (camera != nullptr) {
      // The previous position is set as well, so the camera carries no movement over from the
      // frame before.
      camera->position = camera->previousPosition = v.bossCameraEye;
      camera->target = v.bossOutcomePoint;
    }
    d = distance(v.bossCameraEye, v.bossOutcomePoint);
  } else if (boss != nullptr) {
    const ZVector& p = boss->transform.position;
    if (camera != nullptr) {
      camera->target = ZVector{p.x, p.y + 120.0f, p.z, 1.0f};
      // After arrival the camera follows the boss from 400 units along -z, level with its target
      // 120 units above his origin.
      camera->position = camera->previousPosition = ZVector{p.x, p.y + 120.0f, p.z - 400.0f, 1.0f};
    }
  }
  // Failures start going black on the way in, and on the first frame if the flight begins closer
  // than this. A success stays visible until arrival.
  if (d < kFadeDistance && !v.bossFadeStarted && v.bossOutcome != BOSS_OUTCOME_SUCCESS) {
    v.bossFadeStarted = 1;
    fade(0.0f, true, 1.0f, 1.5f);
    interruptSpeech();
  }
  if (d >= kArrivalDistance) return;
  v.bossArrived = 1;
  setTimeScale(1.0f);
  if (v.bossOutcome == BOSS_OUTCOME_SUCCESS) {
    GameEntity* second = entityByName("boss_miravel");
    // The first arrived frame of a success starts the slow fade and the death animations; later
    // frames only wait for the fade, with bossFadeStarted telling the two apart.
    if (!v.bossFadeStarted) {
      v.bossFadeStarted = 1;
      fade(0.0f, true, 1.0f, 5.0f);
      for (GameEntity* e : {second, boss}) {
        auto* c = dynamic_cast<CharacterEntity*>(e);
        if (c != nullptr && c->model != nullptr) c->model->PlayAnimationByName("borsk_death", 0, 0, 1.0f, 0);
      }
      interruptSpeech();
      if (TheSoundFXManager != nullptr) TheSoundFXManager->PlaySampleByCrc(zkStringCRC("temp.wav"), 1.0f);
    } else {
      ScreenFade* f = HeroScreenFade();
      // The exact comparison relies on the fade ending precisely on its target of 1. Clearing
      // bossCinematic stops these calls, so the video is requested once.
      if (f != nullptr && f->alpha == 1.0f) {
        v.bossCinematic = 0;
        requestSuccessVideo();
      }
    }
  } else {
    // Cleared first, so the failure scene starts once and the next update no longer enters the
    // flight.
    v.bossCinematic = 0;
    interruptSpeech();
    // Holds the screen fully black whatever the earlier fade had reached; the scene's start
    // callback clears it.
    fade(1.0f, true, 1.0f, 0.0f);
    if (v.bossOutcome >= 0 && v.bossOutcome < 4) startOutcomeScene(v.bossOutcome);
  }
  hideOverlays(0.1f, 0);
}

}  // namespace

void HandleBossSectionBegin() {
  BossSectionValues& v = V();
  v.bossFlightBlend = 0.999f;
  v.bossSlowMotion = 1.0f;
  v.bossCinematic = v.bossArrived = 0;
  v.sniperPointNode = nullptr;
  zkPrintf("HandleBossSectionBegin: act %d stage %d\n", int(CurrentAct), int(CurrentStage));
  BossSectionFlag = 1;
  v.bossEnded = 0;
  v.bossTimer = 0.0f;
  v.bossTickTime = 0.0f;
  // In other acts the section is only the flag and the reset values; the timer stays at 0 and no
  // hero is touched.
  if (!InActFour()) return;
  fade(1.0f, true, 0.0f, 0.5f);
  PlayerEntity* sniper = heroSlot(1);
  PlayerEntity* first = heroSlot(0);
  if (sniper != nullptr && first != nullptr) {
    ZVector d{first->transform.position.x - sniper->transform.position.x,
              first->transform.position.y - sniper->transform.position.y,
              first->transform.position.z - sniper->transform.position.z, 0.0f};
    const float l = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    // Two heroes at the same spot give length 0; the sniper then keeps his rotation instead of
    // being turned by a division by zero.
    if (l > 0.0f) {
      d.x /= l, d.y /= l, d.z /= l;
      zQuaternionFromDirection(&sniper->transform.rotation, &d, 0.0f);
    }
    sniper->aimPoint = sniper->freeAimPoint = first->transform.position;
  }
  if (FollowCamera* f = followCamera())
    if (f->followed != nullptr) f->ResetBehind(f->followed->transform.rotation);
  // HandleBossSectionEnd takes these four settings back, so a change here needs its counterpart
  // there.
  if (sniper != nullptr) {
    sniper->SetSniperMode(1);
    sniper->SetSniperBlocked(1);
    sniper->SetControlMode(2);
    sniper->noMove = 1;
  }
  if (sectionStage != nullptr) sectionStage->RefreshWeapon();
  v.bossTimer = kBossSectionTime;
  if (sectionStage != nullptr) sectionStage->SetBossCounter(kBossSectionTime);
  if (sectionStage != nullptr) sectionStage->SetBossBarVisible(1);
  if (CurrentStage == 2 && CurrentWorld != nullptr) {
    // Stops at the first sector that has the node. The result is kept, so the update need not
    // search every frame.
    for (int32_t i = 0; i < CurrentWorld->m_sectorCount && v.sniperPointNode == nullptr; ++i)
      if (CTWorldSector* s = CurrentWorld->m_sectors[i]) v.sniperPointNode = s->FindNode("FenwaldSniperPt");
    if (v.sniperPointNode == nullptr)
      zkPrintf("HandleBossSectionBegin: *** WARNING *** no \"FenwaldSniperPt\"; the sniper stays where he is\n");
  }
}

void HandleBossSectionUpdate() {
  BossSectionValues& v = V();
  GameEntity* boss = entityByName("boss_borsk");
  v.bossTimer -= FrameTime;
  if (InActFour()) {
    PlayerEntity* sniper = heroSlot(1);
    // Repeated every frame, which pins the sniper to the point whatever else moves him.
    if (CurrentStage == 2 && v.sniperPointNode != nullptr && sniper != nullptr)
      sniper->SetPosition(v.sniperPointNode->m_position);
    // A timeout never sets bossCinematic, so this branch keeps running afterwards; the bossEnded
    // tests stop further ticks and a second timeout.
    if (!v.bossCinematic) {
      if (sectionStage != nullptr) sectionStage->SetBossCounter(v.bossTimer);
      v.bossTickTime += FrameTime;
      // At most one tick a frame: a long frame loses ticks.
      if (v.bossTickTime > 1.0f && v.bossTimer > 0.0f && !v.bossEnded) {
        if (TheSoundFXManager != nullptr) TheSoundFXManager->PlaySample(kSampleCountdownTick, 1.0f);
        // Subtracting instead of zeroing keeps the rest: a tick at 1.02 leaves 0.02 towards the
        // next, so the rhythm does not drift.
        v.bossTickTime -= 1.0f;
      }
      if (v.bossTimer <= 0.0f && !v.bossEnded) {
        const ZVector origin{0, 0, 0, 1};
        HandleBossSectionEnd(&origin, BOSS_OUTCOME_TIMEOUT);
      }
      if (sniper != nullptr) clampAim(sniper);
    } else {
      updateFlight(boss);
    }
  }
  // Tested after the scripting above, so a section that times out this frame is already seen as
  // ended here.
  if (!v.bossEnded) return;
  if (!InActFour()) {
    BossSectionFlag = 0;
    return;
  }
  if (VideoOverFlags[kBossSuccessVideoFlag] != 0) {
    BossSectionFlag = 0;
    zkPrintf("HandleBossSectionUpdate: the section is over; the stage ends\n");
    if (sectionStage != nullptr) sectionStage->EndStage();
  }
}

void HandleBossSectionEnd(const ZVector* position, int32_t result) {
  BossSectionValues& v = V();
  // Set before the act test, because in other acts this alone makes the next update clear the
  // section flag.
  v.bossEnded = 1;
  zkPrintf("HandleBossSectionEnd: outcome %d\n", int(result));
  if (!InActFour()) return;
  if (PlayerEntity* sniper = heroSlot(1)) {
    sniper->SetSniperMode(0);
    sniper->SetSniperBlocked(0);
    sniper->SetControlMode(0);
    sniper->noMove = 0;
    sniper->crosshairEnabled = 0;
  }
  if (sectionStage != nullptr) sectionStage->SetBossBarVisible(0);
  GameCamera* camera = currentCamera();
  // Taken before the flight moves the camera; it is the point the flight blends away from.
  v.bossSavedEye = camera != nullptr ? camera->position : ZVector{0, 0, 0, 1};
  v.bossSlowMotion = 1.0f;
  v.bossFadeStarted = 0;
  // A timeout has no place to fly to: the scene starts at once, the screen goes black with no fade
  // time, and the flight values below stay unset.
  if (result == BOSS_OUTCOME_TIMEOUT) {
    startOutcomeScene(BOSS_OUTCOME_TIMEOUT);
    hideOverlays(0.1f, 0);
    fade(0.0f, false, 1.0f, 0.0f);
    return;
  }
  v.bossOutcomePoint = position != nullptr ? *position : ZVector{0, 0, 0, 1};
  // From the next update on, this replaces the countdown with the camera flight, which reads the
  // point, eye and outcome stored here.
  v.bossCinematic = 1;
  v.bossCameraEye = v.bossSavedEye;
  v.bossOutcome = result;
}

void OnBossOutcomeSceneEnd(int32_t reason, int32_t) {
  // The scene is starting, so the black left by the timeout or the flight clears in 0.2 seconds.
  // Reasons other than 0 and 1 are ignored.
  if (reason == 1) {
    fade(0.0f, false, 0.0f, 0.2f);
    return;
  }
  if (reason != 0) return;
  // The fog hold goes; the stage takes its fog distances from the sectors
  // again (they are not overwritten here).
  if (sectionStage != nullptr) sectionStage->ReleaseFogHold();
  zkPrintf("OnBossOutcomeSceneEnd: the outcome scene has ended; the death menu opens\n");
  if (sectionStage != nullptr) sectionStage->RequestDeathMenu(4);
  if (PlayerEntity* hero = ControlledHero()) hero->HideCrosshair(0);
  if (CurrentWorld != nullptr) hideOverlays(0.5f, 1);
  SkipRenderFrames = 2;
}

// False in other acts even while the flag is set, so callers see only the act-four section.
bool BossSectionRunning() { return BossSectionFlag != 0 && InActFour(); }

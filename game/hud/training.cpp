// The basic training of the target range: a fixed script of steps, run once
// a frame while the range is in training. The instructor talks the player
// through shooting pop-up targets, scoring, taking cover, shooting from
// cover, targets that carry a gun and picking up a machine gun.
#include "engine/kernel/zkernel.h"
#include "game/ai/actionpointmode.h"
#include "game/audio/speechstream.h"
#include "game/characters/player.h"
#include "game/characters/weaponsystem.h"
#include "game/entities/targetentity.h"
#include "game/hud/targetrange.h"
#include "game/overlay/overlayelements.h"
#include "game/overlay/overlayset.h"
#include "game/shell/control.h"
#include "game/shell/gamesettings.h"
#include "game/world/maingameworld.h"


// Indexed by clip number. Entry 0 is null because a pendingSpeech of 0 means that no clip is
// waiting, so numbers 1 to 20 can be played. The file numbers do not all follow the index: entry
// 13 is s_bt021.wav.
const char* const TrainingClips[21] = {
    nullptr,       "s_bt001.wav", "s_bt002.wav", "s_bt003.wav", "s_bt004.wav", "s_bt005.wav", "s_bt006.wav",
    "s_bt007.wav", "s_bt008.wav", "s_bt009.wav", "s_bt010.wav", "s_bt011.wav", "s_bt012.wav", "s_bt021.wav",
    "s_bt014.wav", "s_bt015.wav", "s_bt016.wav", "s_bt017.wav", "s_bt018.wav", "s_bt019.wav", "s_bt020.wav",
};

namespace {
constexpr int32_t kFire = 15;
constexpr int32_t kMachineGun = 8;
Controller& controller() { return Controllers[CurrentController & 3]; }
int32_t drawRandom() { return zRandom(); }
}  // namespace

// The lockout is short and has to be renewed. Steps that must keep the channel locked call this
// every frame, and it runs out by itself soon after they stop. It is the same channel 11 that a
// challenge locks for its whole length.
void CTargetManager::CoverLock() { controller().LockOutChannel(11, 0.5f); }

void CTargetManager::HideNormalTargets() {
  for (int32_t i = 0; i < normalCount; ++i) DeployTarget(i, 0, 0, 0, 0);
}

void CTargetManager::HideGunTargets() {
  for (int32_t i = 0; i < gunCount; ++i) DeployGunTarget(i, 0, 0, 0, 0);
}

// Slot k takes route firstRoute + k, so a first route of 12 uses routes 12 to 16.
void CTargetManager::DeployNormalFive(int32_t firstRoute, int32_t turned) {
  for (int32_t k = 0; k < 5; ++k) DeployTarget(k, firstRoute + k, turned, 0, 0);
}

// pointsHintTimer doubles as a state: -1 means the hint has not been shown, a positive value is
// the time left, and -2 means it is finished. The countdown runs only in step 6, so a hint raised
// by a shot in step 2 still has its full 5 seconds when step 6 begins.
void CTargetManager::TrainingPointsHint() {
  if (trainingStep < 1 || trainingStep > 6) return;
  if (controller().Held(kFire) && (pointsHintTimer == -1.0f || trainingStep == 1)) {
    pointsHintTimer = 5.0f;
    if (hintText1 != nullptr) hintText1->SetText(RangeText("STR_BT_10_POINTS"), nullptr);
  }
  if (trainingStep == 6 && pointsHintTimer != -1.0f && pointsHintTimer != -2.0f) {
    pointsHintTimer -= FrameTime;
    if (pointsHintTimer <= 0.0f) {
      // With -2 neither the fire test nor the countdown matches in step 6, so the hint is hidden
      // once and does not come back.
      pointsHintTimer = -2.0f;
      if (hintSet != nullptr) hintSet->Hide(0.5f, 0.0f);
    }
  }
}

void CTargetManager::RunTraining() {
  PlayerEntity* hero = ControlledHero();
  const float dt = FrameTime;
  // A clip a target asked for plays as soon as the instructor is silent.
  if (pendingSpeech != 0 && InstructorSilent() && trainingStep != 26 && instructor != nullptr &&
      speechPackage != nullptr && pendingSpeech > 0 && pendingSpeech <= 20 &&
      instructor->Open(speechPackage, TrainingClips[pendingSpeech], nullptr)) {
    zkPrintf("CTargetManager: the instructor answers with %s\n", TrainingClips[pendingSpeech]);
    pendingSpeech = 0;
    resumeStep = trainingStep;
    trainingStep = 26;
  }
  TrainingPointsHint();
  // The reminder to take cover (the one of step 11).
  auto coverReminder = [this](int32_t resume, bool stopFirst) {
    hintGiven = 1;
    trainingTimer = 20.0f;
    if (stopFirst) StopInstructor();
    Speak(14, "STR_BT014", resume);
  };
  switch (trainingStep) {
    case 0: {
      if (counterText != nullptr) counterText->SetText(u"", nullptr);
      RangeResetToSidearm(hero);
      // The hero is taken out of cover before the cover point is disabled; it stays disabled until
      // step 10 enables it.
      if (HeroInCover() && TheActionPointMode != nullptr) TheActionPointMode->Deactivate();
      FindCoverPoint();
      if (coverPoint != nullptr) coverPoint->m_flags &= ~uint32_t(CTNODE_ENABLED);
      tutorialWeapon = nullptr;
      RangeResetGrenades(hero);
      HideNormalTargets();
      // This step does not set trainingStep itself: the step to follow is the last argument of
      // Speak.
      Speak(1, "STR_BT001", 1);
      HideGunTargets();
      lockOnAllowed = 0;
      if (hintText1 != nullptr) hintText1->SetText(u"", nullptr);
      if (hintText2 != nullptr) hintText2->SetText(u"", nullptr);
      if (hintSet != nullptr) hintSet->Show(0.5f, 0.0f);
      pointsHintTimer = -1.0f;
      zkPrintf("CTargetManager: the training starts\n");
      break;
    }
    // The first five targets come out in three groups on routes 2 to 6: one now, two after a
    // second and two more after another second. Steps 2 and 4 are the waits between them.
    case 1:
      DeployTarget(0, 2, 0, 0, 0);
      trainingTimer = 1.0f;
      trainingStep = 2;
      break;
    case 2:
    case 4:
      trainingTimer -= dt;
      if (trainingTimer <= 0.0f) trainingStep += 1;
      break;
    case 3:
      DeployTarget(1, 3, 0, 0, 0);
      DeployTarget(2, 4, 0, 0, 0);
      trainingTimer = 1.0f;
      trainingStep = 4;
      break;
    case 5:
      DeployTarget(3, 5, 0, 0, 0);
      DeployTarget(4, 6, 0, 0, 0);
      trainingTimer = 60.0f;
      hintGiven = 0;
      trainingStep = 6;
      break;
    case 6:
      trainingTimer -= dt;
      // Once the 60 seconds set in step 5 have passed, the subtitle is shown even if the
      // instructor is talking, but the line is spoken only when he is silent. hintGiven is set in
      // both cases, so there is no second try.
      if (trainingTimer <= 0.0f && !hintGiven) {
        hintGiven = 1;
        trainingTimer = 20.0f;
        ShowSubtitleLine("STR_BT002", 0);
        if (InstructorSilent()) {
          StopInstructor();
          Speak(2, "STR_BT002", 6);
          break;
        }
      }
      if (AllDown(normalTargets, normalCount)) trainingStep = 10;
      break;
    // While the instructor is still talking the step stays at 10, so this whole body runs again
    // each frame until he is silent and Speak can lead on to step 11. The 40 seconds before the
    // reminder are refilled each time.
    case 10:
      HideNormalTargets();
      FindCoverPoint();
      if (coverPoint != nullptr) coverPoint->m_flags |= CTNODE_ENABLED;
      ShowSubtitleLine("STR_BT005", 0);
      if (hintText1 != nullptr) hintText1->SetText(u"", nullptr);
      if (hintText2 != nullptr) hintText2->SetText(RangeText("STR_BT_COVER_SYMBOL"), nullptr);
      if (hintSet != nullptr) hintSet->Show(0.5f, 0.0f);
      if (InstructorSilent()) {
        StopInstructor();
        Speak(5, "STR_BT005", 11);
      }
      trainingTimer = 40.0f;
      hintGiven = 0;
      break;
    case 11:
      trainingTimer -= dt;
      if (trainingTimer <= 0.0f && InstructorSilent() && !hintGiven) {
        coverReminder(11, true);
        break;
      }
      if (HeroInCover() && InstructorSilent()) {
        DeployNormalFive(12, 0);
        // With the timer at 0, the reminder in step 12 is due as soon as the hero is out of cover
        // and the instructor silent, unless step 11 has already given it.
        trainingTimer = 0.0f;
        if (hintSet != nullptr) hintSet->Hide(0.5f, 0.0f);
        StopInstructor();
        Speak(6, "STR_BT006", 12);
        CoverLock();
      }
      break;
    case 12:
      // Out of cover the reminder comes once the timer has run out; in
      // cover the timer waits at 0.
      if (HeroInCover()) {
        trainingTimer = 0.0f;
      } else {
        trainingTimer -= dt;
        if (trainingTimer <= 0.0f && InstructorSilent() && !hintGiven) {
          coverReminder(12, true);
          break;
        }
      }
      CoverLock();
      if (AllDown(normalTargets, normalCount)) {
        trainingTimer = 0.0f;
        trainingStep = 13;
      }
      break;
    // Lasts one frame. Clearing hintGiven allows a new reminder in step 14, where the timer left
    // at 0 by step 12 makes it due at once if the hero is out of cover and the instructor silent.
    case 13:
      HideNormalTargets();
      hintGiven = 0;
      CoverLock();
      trainingStep = 14;
      break;
    case 14:
      CoverLock();
      if (HeroInCover() && InstructorSilent()) {
        // These five use routes 7 to 11. They come out only with the hero in cover, as the lesson
        // of this step is shooting from there.
        DeployNormalFive(7, 0);
        if (hintText1 != nullptr) hintText1->SetText(u"", nullptr);
        if (hintText2 != nullptr) hintText2->SetText(u"", nullptr);
        if (hintSet != nullptr) hintSet->Show(0.5f, 0.0f);
        Speak(7, "STR_BT007", 15);
        break;
      }
      trainingTimer -= dt;
      if (trainingTimer <= 0.0f && InstructorSilent() && !hintGiven) coverReminder(14, false);
      break;
    case 15:
      // The hint goes as soon as the hero has popped out of cover once; the call below hides it
      // when the targets fall without that.
      if (TheActionPointMode != nullptr && TheActionPointMode->heroPoppedOut && hintSet != nullptr)
        hintSet->Hide(0.5f, 0.0f);
      if (AllDown(normalTargets, normalCount)) {
        if (hintSet != nullptr) hintSet->Hide(0.5f, 0.0f);
        trainingStep = 16;
      } else {
        CoverLock();
      }
      break;
    case 16:
      HideNormalTargets();
      // Five gun targets take routes 17 to 21 with the turned argument at 1. Step 17 then watches
      // the gun pool alone, as the normal targets have just been put away.
      for (int32_t k = 0; k < 5; ++k) DeployGunTarget(k, 17 + k, 1, 0, 0);
      Speak(8, "STR_BT008", 17);
      hintGiven = 0;
      CoverLock();
      break;
    case 17:
      CoverLock();
      if (AllDown(gunTargets, gunCount)) trainingStep = 19;
      break;
    // From here on CoverLock is no longer called, so the lockout runs out. Step 20 waits for the
    // hero to be out of cover.
    case 19:
      HideNormalTargets();
      Speak(10, "STR_BT010", 20);
      if (hintText1 != nullptr) hintText1->SetText(u"", nullptr);
      if (hintSet != nullptr) hintSet->Show(0.5f, 0.0f);
      break;
    case 20:
      if (!HeroInCover() && InstructorSilent()) {
        // The cover point is disabled only after the hero has left it. The machine gun is then
        // created without an owner and laid at the node named "uzi"; if the gun or the node is
        // missing, the placing is skipped.
        if (coverPoint != nullptr) coverPoint->m_flags &= ~uint32_t(CTNODE_ENABLED);
        TheWeaponSystem.LoadWeaponAssets(WeaponKind(kMachineGun));
        tutorialWeapon = TheWeaponSystem.CreateWeapon(WeaponKind(kMachineGun), nullptr, nullptr, 500);
        weaponSpot = CurrentWorld != nullptr ? CurrentWorld->FindNode("uzi") : nullptr;
        if (tutorialWeapon != nullptr && weaponSpot != nullptr) {
          tutorialWeapon->position = weaponSpot->m_position;
          tutorialWeapon->position.w = 1.0f;
        }
        if (hintText1 != nullptr) hintText1->SetText(u"", nullptr);
        Speak(12, "STR_BT012", 21);
      }
      break;
    // Two rounds share this code. Step 21 waits until the hero holds the machine gun, step 22
    // until the first five are down, and each then sends out five more and moves on by one. The
    // routes start at 7, 12 or 17, so a draw with remainder 1 uses 12 to 16.
    case 21:
    case 22:
      if ((trainingStep == 21 && hero != nullptr && hero->currentWeapon != nullptr &&
           hero->currentWeapon->kind == kMachineGun) ||
          (trainingStep == 22 && AllDown(normalTargets, normalCount))) {
        static const int32_t kFirstRoutes[3] = {7, 12, 17};
        DeployNormalFive(kFirstRoutes[drawRandom() % 3], 0);
        if (trainingStep == 21 && hintSet != nullptr) hintSet->Hide(0.5f, 0.0f);
        trainingStep += 1;
      }
      break;
    case 23:
      if (AllDown(normalTargets, normalCount) && InstructorSilent()) {
        // The 12 seconds are for step 24, which leaves the closing line on screen that long before
        // clearing it.
        trainingTimer = 12.0f;
        Speak(13, "STR_BT021", 24);
      }
      break;
    case 24:
      trainingTimer -= dt;
      if (trainingTimer <= 0.0f) {
        ClearSubtitle();
        trainingStep = 25;
      }
      break;
    case 25:
      if (challengeListAvailable) {
        mode = TRS_CHALLENGE_LIST;
        if (TargetRangeSurroundings* s = TheTargetRangeSurroundings()) s->PauseWithPage(0);
      } else if (TargetRangeSurroundings* s = TheTargetRangeSurroundings()) {
        s->EndTraining();
      }
      // No case handles 27, so the switch does nothing more until the step is set anew.
      trainingStep = 27;  // the script has ended
      break;
    case 26:
      // The script goes on as soon as the clip plays (or when it could not be
      // opened): the steps that must not talk over it wait for a silent
      // instructor themselves, while the targets come out as he speaks.
      if (InstructorWaitsForFirstSegment()) instructor->PlayNextSegment();
      if (InstructorSilent() || InstructorSpeaks()) trainingStep = resumeStep;
      break;
    default: break;
  }
  // A line that stopped at a marker goes on with its next segment and subtitle line.
  if (InstructorAtMarker()) {
    instructor->PlayNextSegment();
    ++subtitleLine;
    ShowSubtitleLine(subtitleKey, subtitleLine);
  }
  speechPlaying = InstructorSilent() ? 0 : 1;
  // Logs a step only when it differs from the last one logged, not once a frame.
  if (trainingStep != loggedTrainingStep) {
    zkPrintf("CTargetManager: training step %d\n", trainingStep);
    loggedTrainingStep = trainingStep;
  }
}

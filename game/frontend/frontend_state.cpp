// The front end's state: construction, activation, the mode sequence, the
// title screen, the new-game start and the refresh on every way into the
// menus.
#include <initializer_list>
#include <cstdio>
#include <cstring>

#include "engine/actor/zactor.h"
#include "engine/kernel/zfiles.h"
#include "engine/kernel/zkernel.h"
#include "game/audio/musicmanager.h"
#include "game/audio/soundfxmanager.h"
#include "game/frontend/credits.h"
#include "game/frontend/frontend.h"
#include "game/frontend/saveload.h"
#include "game/overlay/menusound.h"
#include "game/shell/bootgamestate.h"
#include "game/shell/control.h"
#include "game/shell/gameoptions.h"
#include "game/shell/gamesettings.h"
#include "game/shell/gamestatestack.h"
#include "game/shell/gamestats.h"
#include "game/shell/loadingspinner.h"
#include "game/shell/package.h"
#include "game/shell/resources.h"
#include "game/shell/resourcestringtable.h"
#include "game/shell/util.h"
#include "game/shell/videoplayback.h"

// Runs the front end as a sequence of modes. UpdateManagers takes one step per call, from the
// start-up videos through the notice, the string table and the save data to the title screen and
// the menus. Each video or stage is requested as another game state, so a step sets the mode to
// resume in, and Deactivate and Activate take the screens down and put them up again. The flags at
// the top steer the next activation straight to a new game or to the credits.
FrontEndGameState* TheFrontEnd = nullptr;
int32_t TargetRangeMode = 0;
int32_t NewGameOnReturnFlag = 0;
int32_t CreditsOnReturnFlag = 0;
int32_t NewMugshotIndex = 0;

GameStats& StageStatsRecord() { return GameStatsRecords[0]; }
GameStats& ActRunStatsRecord() { return GameStatsRecords[1]; }
GameStats& GameTotalsRecord() { return GameStatsRecords[2]; }
GameStats& StoryActStatsRecord() { return GameStatsRecords[3]; }

extern int32_t SkipRenderFrames;

namespace {

void requestVideo(int32_t parameter) {
  GameStateRequest r{};
  r.stateId = GAMESTATE_VIDEOPLAYBACK;
  r.parameter = parameter;
  zkPrintf("FrontEndGameState: requesting video %d\n", parameter);
  if (TheGameStateStack != nullptr) TheGameStateStack->RequestState(&r);
}

bool neededPackagesLoaded() { return ThePackageManager == nullptr || ThePackageManager->AreNeededPackagesLoaded(); }

bool trackPlaying() {
  return TheMusicManager != nullptr && TheMusicManager->Current().stream != nullptr;
}

void requestFrontEndPackage() {
  if (ThePackageManager != nullptr) ThePackageManager->RequestStandardPackage(4, 4, 0);
}

// The six channels of the title screen's unlock code.
constexpr int32_t kUnlockSequence[6] = {2, 2, 3, 3, 0, 1};

}  // namespace

FrontEndGameState::FrontEndGameState(const GameStateRequest* request, const char* displayName)
    : GameState(request, displayName) {
  TheFrontEnd = this;
  zkHeapPushOwner("FrontEnd");
  StageStatsRecord().Clear();
  GameTotalsRecord().Clear();
  StoryActStatsRecord().Clear();
}

FrontEndGameState::~FrontEndGameState() {
  // A stack taken down at the end of the run deactivates the front end first;
  // this only catches a front end deleted while still active.
  ReleaseSpeechPreview();
  if (TheSaveLoad != nullptr) TheSaveLoad->Close();
  zkHeapPopOwner();
  // Cleared only if it still points here, so that a front end created since keeps its
  // registration.
  if (TheFrontEnd == this) TheFrontEnd = nullptr;
}

void FrontEndGameState::BuildScreens() {
  BuildCommonItems();
  BuildPages();
  BuildExtraPages();
}

// Shows the backdrop and the borders at once behind a black screen that
// fades away once the packages are in.
void FrontEndGameState::ShowScreensFromBlack() {
  if (background != nullptr) background->Show(0.0f, 0.0f);
  if (background2 != nullptr) background2->Show(0.0f, 0.0f);
  if (borders != nullptr) borders->Show(0.0f, 0.0f);
  if (screenFade != nullptr) {
    // Current and start alpha are both set to full black before the fade to 0 is set up;
    // TitleScreen releases it once the packages are loaded.
    screenFade->alpha = screenFade->startAlpha = 1.0f;
    screenFade->FadeTo(0.0f, 1.0f, 1, 0.0f);
  }
}

void FrontEndGameState::Activate() {
  GameState::Activate();
  stageStart = 0;
  unlockStep = 0;
  unlockTimer = 0.0f;
  newGameDelay = 0.0f;
  // Until the intro step has run once, the pages are not built here: the pointers are nulled so
  // that Deactivate can delete them and the null tests hold, and the start-up steps in
  // UpdateManagers do the building. Later activations go on below.
  if (!firstSetUpDone) {
    mainMenu = firstMainMenu = quickPlay = options = policeHQ = evidence = controls = cheats = loadSave = returnPage =
        audio = nullptr;
    for (MenuPage*& a : acts) a = nullptr;
    statsDummy = nullptr;
    credits = nullptr;
    return;
  }
  clearColour[0] = clearColour[1] = clearColour[2] = 0.0f;
  clearColour[3] = 128.0f;
  if (TheSoundFXManager != nullptr) TheSoundFXManager->LoadSoundBankPackage("general\\genericsound");
  LoadSpeechPreview();
  if (TheFrameTimer != nullptr) TheFrameTimer->SetFrameRateCap(1.0f);
  requestFrontEndPackage();
  // The flag is used up here. The new-game mode builds no screens, and as newGameDelay was just
  // zeroed, NewGameStep requests its video on its first call unless that was done already.
  if (NewGameOnReturnFlag) {
    NewGameOnReturnFlag = 0;
    mode = FEMODE_NEW_GAME;
  }
  if ((mode == FEMODE_INTRO_VIDEO && introReplay) || mode == FEMODE_TITLE) {
    const bool fromVideo = mode == FEMODE_INTRO_VIDEO;
    stepCounter = 30.0f;
    BuildScreens();
    if (background != nullptr) background->Show(0.0f, 0.0f);
    if (background2 != nullptr) background2->Show(0.0f, 0.0f);
    if (borders != nullptr) borders->Show(0.0f, 0.0f);
    if (screenFade != nullptr) screenFade->alpha = screenFade->startAlpha = 1.0f;
    // On the way to the credits the screen stays black: no fade is set up, and TitleScreen goes to
    // the credits when the packages are in.
    if (!fromVideo && CreditsOnReturnFlag) {
      if (!trackPlaying() && TheMusicManager != nullptr) TheMusicManager->RequestTrack(42);
    } else if (screenFade != nullptr) {
      screenFade->FadeTo(0.0f, 1.0f, 1, 0.0f);
    }
    if (mainMenu != nullptr) {
      const int32_t cont = GameTotalsRecord().words[GSW_CONTINUE] != 0;
      if (cont) mainMenu->items[1]->SetSelectable(1, 0.0f);
      // Alpha goes back to 0 after the row is made selectable, so that it stays unseen until
      // ChangePage fades it in.
      mainMenu->items[1]->SetPropertyComponent(OVP_COLOUR, 3, 0.0f);
    }
    mode = FEMODE_TITLE;
  }
}

void FrontEndGameState::Deactivate() {
  if (TheGameResourceManager != nullptr) TheGameResourceManager->ReleaseStateResources(this);
  if (TheMusicManager != nullptr) TheMusicManager->Stop(1);
  for (Viewer& v : viewers) {
    if (v.light != nullptr) {
      zaEnableLight(v.light, 0);
      zaDeleteLight(v.light);
      v.light = nullptr;
    }
    v.lightOn = 0;
  }
  // The sets go before the pages, whose destructor frees just its pointer arrays and touches no
  // overlay.
  if (overlayManager != nullptr) overlayManager->DeleteAllSets();
  ReleaseViewerModels();
  MenuPage** pages[] = {&firstMainMenu, &mainMenu, &quickPlay, &acts[0], &acts[1], &acts[2], &acts[3],
                        &acts[4],       &options,  &policeHQ,  &evidence, &audio,  &controls, &cheats,
                        &returnPage,    &loadSave};
  for (MenuPage** p : pages) {
    delete *p;
    *p = nullptr;
  }
  delete statsDummy;
  statsDummy = nullptr;
  delete credits;
  credits = nullptr;
  ReleaseSpeechPreview();
  borders = background = background2 = nullptr;
  statsMenu = mugshotsMenu = nullptr;
  for (Viewer& v : viewers) v.menu = nullptr;
  characterTable = nullptr;
  notice = nullptr;
  pagesBuilt = 0;
  GameState::Deactivate();
}

void FrontEndGameState::RenderScene() {
  GameState::RenderScene();
  // Drawn after the base class, so the save and load screens lie on top, in the three modes that
  // run them.
  if ((mode == FEMODE_LOAD_PROFILE || mode == FEMODE_AFTER_LOAD || mode == FEMODE_AFTER_SAVE) && TheSaveLoad != nullptr)
    TheSaveLoad->Render();
  if (mode == FEMODE_SHOW_NOTICE && notice != nullptr) notice->Draw();
}

// The save/load driver's confirmation: its page answers accept with the
// highlighted item; back answers no.
static void answerPrompt() {
  if (TheSaveLoad == nullptr) return;
  if (TheSaveLoad->state != CSaveLoad::LOAD_CONFIRM && TheSaveLoad->state != CSaveLoad::SAVE_CONFIRM) return;
  // The accept that chose "Load" or "Save" on the page opens the prompt in
  // this very frame; it must not answer the question too.
  if (!TheSaveLoad->PromptOnScreen()) return;
  Controller& c = Controllers[CurrentController & 3];
  if (c.Pressed(10)) {
    zkPrintf("FrontEndGameState: prompt answered no\n");
    TheSaveLoad->Answer(2);
  }
}

// Does at most one mode step per call after the base class's update. A step that is finished sets
// mode and breaks, so the next one starts with the following call.
void FrontEndGameState::UpdateManagers() {
  GameState::UpdateManagers();
  // A stage has been requested; the mode must not move on, nor the title screen take input, until
  // Activate clears stageStart.
  if (stageStart) return;
  switch (mode) {
    case FEMODE_PUBLISHER_VIDEO:
      TheLoadingSpinner.Hide(1);
      requestVideo(1);
      TheLoadingSpinner.Show();
      // Counts calls, not time: the next step goes through 4, 3, 2, 1, 0 in whole numbers, so its
      // exact test against 0 holds.
      stepCounter = 5.0f;
      mode = FEMODE_DEVELOPER_VIDEO;
      break;
    case FEMODE_DEVELOPER_VIDEO:
      stepCounter -= 1.0f;
      if (stepCounter == 0.0f) {
        TheLoadingSpinner.Hide(1);
        requestVideo(0);
        mode = FEMODE_REQUEST_NOTICE;
        TheLoadingSpinner.Show();
        stepCounter = 5.0f;
      }
      break;
    case FEMODE_REQUEST_NOTICE:
      stepCounter -= 1.0f;
      if (stepCounter == 0.0f) {
        requestFrontEndPackage();
        notice = new ResourceSplash(zkStringCRC("general\\frontend"), "license.bmp");
        if (notice != nullptr && TheGameResourceManager != nullptr) TheGameResourceManager->Add(notice);
        mode = FEMODE_WAIT_NOTICE;
        TheLoadingSpinner.Show();
      }
      break;
    case FEMODE_WAIT_NOTICE:
      if (notice == nullptr || notice->IsLoaded()) {
        zkPrintf("FrontEndGameState: showing the notice\n");
        // The count of 3.0 starts only now, so the time the picture took to load is not taken from
        // it.
        noticeTimer = 3.0f;
        mode = FEMODE_SHOW_NOTICE;
        TheLoadingSpinner.Hide(1);
      }
      break;
    case FEMODE_SHOW_NOTICE:
      noticeTimer -= FrameTime;
      if (noticeTimer <= 0.0f) mode = FEMODE_LOAD_LANGUAGE;
      break;
    case FEMODE_LOAD_LANGUAGE:
      stepCounter = 0.0f;
      mode = FEMODE_OPEN_SAVELOAD;
      LoadStringTable(LanguageIndex);
      break;
    case FEMODE_OPEN_SAVELOAD:
      stepCounter -= FrameTime;
      if (neededPackagesLoaded() && stepCounter <= 0.0f) {
        TheLoadingSpinner.Hide(0);
        if (TheSaveLoad != nullptr) TheSaveLoad->Open();
        mode = FEMODE_INTRO_VIDEO;
      }
      break;
    case FEMODE_INTRO_VIDEO:
      TheLoadingSpinner.Hide(1);
      if (TheMusicManager != nullptr) TheMusicManager->Stop(1);
      requestVideo(firstIntroPlayed ? 3 : 2);
      firstIntroPlayed = 1;
      TheLoadingSpinner.Show();
      // A replay comes from the title screen, whose screens were built before, so they are not
      // built a second time.
      if (!introReplay) {
        BuildScreens();
        ShowScreensFromBlack();
      }
      // The first Activate returned before it got to the preview, so it is loaded here once.
      if (!firstSetUpDone) LoadSpeechPreview();
      if (TheFrameTimer != nullptr) TheFrameTimer->SetFrameRateCap(1.0f);
      if (screenFade != nullptr) {
        screenFade->alpha = screenFade->startAlpha = 1.0f;
        screenFade->FadeTo(0.0f, 1.0f, 1, 0.0f);
      }
      mode = FEMODE_TITLE;
      stepCounter = 30.0f;
      firstSetUpDone = 1;
      break;
    case FEMODE_TITLE:
      // The credits wait for their packages without even the preview's update.
      if (CreditsOnReturnFlag && !neededPackagesLoaded()) return;
      TitleScreen();
      break;
    case FEMODE_LOAD_PROFILE:
      answerPrompt();
      if (TheSaveLoad != nullptr) TheSaveLoad->Update();
      // Idle means the driver has finished; without a driver the step ends at once, so the menus
      // are reached either way.
      if (TheSaveLoad == nullptr || TheSaveLoad->state == CSaveLoad::IDLE) {
        EnterMenusAfterLoad();
        mode = FEMODE_MENUS;
      }
      break;
    case FEMODE_MENUS:
      if (credits != nullptr) credits->Update();
      if (statsDummy != nullptr) statsDummy->Update();
      break;
    case FEMODE_NEW_GAME:
      NewGameStep();
      break;
    case FEMODE_AFTER_LOAD:
    case FEMODE_AFTER_SAVE:
      answerPrompt();
      if (TheSaveLoad != nullptr) TheSaveLoad->Update();
      if (TheSaveLoad == nullptr || TheSaveLoad->state == CSaveLoad::IDLE) {
        if (background != nullptr) background->Show(1.0f, 0.0f);
        if (background2 != nullptr) background2->Show(1.0f, 0.0f);
        if (loadSave != nullptr) {
          loadSave->menu->Show(1.0f, 0.0f);
          loadSave->menu->EnableInput();
          if (loadSave->companion != nullptr) loadSave->companion->Show(0.3f, 0.0f);
        }
        if (borders != nullptr) borders->Show(1.0f, 0.0f);
        // A load brings in new records, so the page contents and the Continue row are brought up
        // to date; after a save they are left as they are.
        if (mode == FEMODE_AFTER_LOAD) {
          Refresh();
          if (mainMenu != nullptr) {
            mainMenu->items[1]->SetSelectable(GameTotalsRecord().words[GSW_CONTINUE] != 0, 0.0f);
            mainMenu->items[1]->SetPropertyComponent(OVP_COLOUR, 3, 0.0f);
          }
        }
        mode = FEMODE_MENUS;
      }
      break;
    default:
      break;
  }
  UpdateSpeechPreview();
}

// The common items in their menu places, at once.
void FrontEndGameState::MenuLayoutNow() {
  // These are the end positions of the strip and bar slides in TitleScreen, and the two must
  // agree. The logo is parked past the right edge; EnterMenusAfterLoad then puts it in its place.
  const float w = TheGameSettings != nullptr ? float(TheGameSettings->screenWidth) : 640.0f;
  const float h = TheGameSettings != nullptr ? float(TheGameSettings->screenHeight) : 480.0f;
  if (fireHint != nullptr) fireHint->SetProperty(OVP_COLOUR, 0.0f, 0.0f, 0.0f, 0.0f);
  if (descriptions[0] != nullptr) descriptions[0]->SetPropertyComponent(OVP_COLOUR, 3, 1.0f);
  if (logo != nullptr) logo->SetPropertyComponent(OVP_POSITION, 0, w);
  if (borderStrips[0] != nullptr) borderStrips[0]->SetPropertyComponent(OVP_POSITION, 1, h / 2.0f);
  if (borderStrips[1] != nullptr) borderStrips[1]->SetPropertyComponent(OVP_POSITION, 1, -h / 2.0f);
  // Moves the bar just off the screen: at 480 lines with bandTop 150 it is 90 high and its top
  // goes to 330, so its lower edge sits at 240, the top of the screen.
  if (borderBars[0] != nullptr) borderBars[0]->SetPropertyComponent(OVP_POSITION, 1, h - bandTop);
  if (borderBars[1] != nullptr) borderBars[1]->SetPropertyComponent(OVP_POSITION, 1, -(h + bandBottom));
}

// The order of the tests matters, as each can end the call: a pending return to the credits comes
// first, then a black screen that waits for its packages, then the button, and without a press the
// idle countdown.
void FrontEndGameState::TitleScreen() {
  const float sx = FeScaleX(), sy = FeScaleY();
  const float w = TheGameSettings != nullptr ? float(TheGameSettings->screenWidth) : 640.0f;
  const float h = TheGameSettings != nullptr ? float(TheGameSettings->screenHeight) : 480.0f;
  if (CreditsOnReturnFlag) {
    if (!neededPackagesLoaded()) return;
    Refresh();
    MenuLayoutNow();
    mode = FEMODE_MENUS;
    StartCredits();
    return;
  }
  CheckUnlockSequence();
  if (!trackPlaying() && TheMusicManager != nullptr) TheMusicManager->RequestTrack(42);
  // The fade is held at black until the packages are in. The call that releases it returns, so no
  // press is read before the picture starts to appear.
  if (screenFade != nullptr && screenFade->phase == ScreenFade::PHASE_HELD) {
    if (!neededPackagesLoaded()) return;
    screenFade->Start();
    TheLoadingSpinner.Hide(0);
    zkPrintf("FrontEndGameState: title screen\n");
    return;
  }
  const Controller& c = Controllers[CurrentController & 3];
  if (!c.Pressed(15) && !c.Pressed(18)) {
    // Without a press the 30 set by the intro step or Activate runs down, and at 0 the intro plays
    // again.
    stepCounter -= FrameTime;
    if (stepCounter <= 0.0f) {
      introReplay = 1;
      mode = FEMODE_INTRO_VIDEO;
    }
    return;
  }
  PlayMenuSound(0);
  // While the flag is set, a press loads the profile instead of opening the menu. The screens are
  // hidden while the driver runs, and EnterMenusAfterLoad, not the code below, then brings up the
  // main menu.
  if (profileNotLoaded) {
    zkPrintf("FrontEndGameState: loading the profile\n");
    if (TheSaveLoad != nullptr) TheSaveLoad->BeginLoad();
    mode = FEMODE_LOAD_PROFILE;
    if (background != nullptr) background->Hide(1.0f, 0.0f);
    if (background2 != nullptr) background2->Hide(1.0f, 0.0f);
    if (mainMenu != nullptr) {
      mainMenu->menu->Hide(1.0f, 0.0f);
      mainMenu->menu->DisableInput();
      if (mainMenu->companion != nullptr) mainMenu->companion->Hide(0.3f, 0.0f);
    }
    if (borders != nullptr) borders->Hide(1.0f, 0.0f);
    profileNotLoaded = 0;
    return;
  }
  Refresh();
  if (fireHint != nullptr) fireHint->AnimateProperty(OVP_COLOUR, 0.0f, 0.0f, 0.0f, 0.0f, 0.5f, 0.0f, 0, 0);
  if (descriptions[0] != nullptr) descriptions[0]->AnimateComponent(OVP_COLOUR, 3, 1.0f, 0.5f, 0.0f, 0);
  if (logo != nullptr) logo->AnimateProperty(OVP_POSITION, w, 0.0f, 0.0f, 0.0f, 0.3f, 0.3f, 1, OKF_EASE_OUT);
  if (borderStrips[0] != nullptr)
    borderStrips[0]->AnimateComponent(OVP_POSITION, 1, h / 2.0f, 0.5f, 0.6f, OKF_EASE_OUT);
  if (borderStrips[1] != nullptr)
    borderStrips[1]->AnimateComponent(OVP_POSITION, 1, -h / 2.0f, 0.5f, 0.6f, OKF_EASE_OUT);
  if (borderBars[0] != nullptr) borderBars[0]->AnimateComponent(OVP_POSITION, 1, h - bandTop, 0.5f, 0.6f, OKF_EASE_OUT);
  if (borderBars[1] != nullptr)
    borderBars[1]->AnimateComponent(OVP_POSITION, 1, -(h + bandBottom), 0.5f, 0.6f, OKF_EASE_OUT);
  // The delay of 1.0 lets the first row in while the strips and bars, which move from 0.6 to 1.1,
  // finish opening the screen.
  ChangePage(nullptr, mainMenu, 1.0f);
  if (logo != nullptr) {
    // The logo is put far left, at x -375 for 640 by 480, beyond the screen's edge at -320, and
    // then swings in: to -115, back to -145, and to rest at -135.
    logo->AnimateProperty(OVP_POSITION, -135.0f * sx - h / 2.0f, 130.0f * sy, 0.0f, 0.0f, 0.000001f, 0.5f, 0,
                          OKF_EASE_OUT);
    logo->AnimateProperty(OVP_POSITION, -135.0f * sx + 20.0f, 130.0f * sy, 0.0f, 0.0f, 0.3f, 0.0f, 0, OKF_EASE_OUT);
    logo->AnimateProperty(OVP_POSITION, -135.0f * sx - 10.0f, 130.0f * sy, 0.0f, 0.0f, 0.1f, 0.0f, 0, OKF_EASE_OUT);
    logo->AnimateProperty(OVP_POSITION, -135.0f * sx, 130.0f * sy, 0.0f, 0.0f, 0.05f, 0.0f, 0, OKF_EASE_OUT);
  }
  zkPrintf("FrontEndGameState: main menu\n");
  mode = FEMODE_MENUS;
}

void FrontEndGameState::EnterMenusAfterLoad() {
  const float sx = FeScaleX(), sy = FeScaleY();
  Refresh();
  if (mainMenu != nullptr) {
    if (GameTotalsRecord().words[GSW_CONTINUE] != 0) {
      mainMenu->items[1]->SetSelectable(1, 0.0f);
      // SelectItem has to come before ChangePage, which highlights the menu's current item. Row
      // 0's selected look is undone by hand in the lines below, because ChangePage passes no old
      // row to MoveHighlight and so nothing else would dim it.
      mainMenu->menu->SelectItem(mainMenu->items[1]);
      mainMenu->items[1]->SetPropertyComponent(OVP_COLOUR, 3, 0.0f);
      mainMenu->highlights[0]->SetProperty(OVP_COLOUR, 1.0f, 1.0f, 1.0f, 0.0f);
      mainMenu->labels[0]->SetProperty(OVP_SCALE, 1.2f * sx, 1.2f * sy, 0.0f, 0.0f);
      mainMenu->labels[0]->SetProperty(OVP_COLOUR, 175 / 255.0f, 175 / 255.0f, 175 / 255.0f, 0.0f);
      mainMenu->items[0]->SetPropertyComponent(OVP_COLOUR, 3, 0.0f);
    } else {
      mainMenu->items[1]->SetSelectable(0, 0.0f);
      mainMenu->items[0]->SetPropertyComponent(OVP_COLOUR, 3, 0.0f);
      mainMenu->items[1]->SetPropertyComponent(OVP_COLOUR, 3, 0.0f);
    }
  }
  if (background != nullptr) background->Show(1.0f, 0.0f);
  if (background2 != nullptr) background2->Show(1.0f, 0.0f);
  if (mainMenu != nullptr) {
    mainMenu->menu->Show(1.0f, 0.0f);
    mainMenu->menu->EnableInput();
    if (mainMenu->companion != nullptr) mainMenu->companion->Show(0.3f, 0.0f);
  }
  if (borders != nullptr) borders->Show(1.0f, 0.0f);
  MenuLayoutNow();
  ChangePage(nullptr, mainMenu, 1.0f);
  if (logo != nullptr) logo->SetProperty(OVP_POSITION, -135.0f * sx, 130.0f * sy, 0.0f, 0.0f);
  zkPrintf("FrontEndGameState: main menu\n");
}

// Brings the pages in line with the stats records and the options, on the title press, on a return
// to the credits and after a load. Item 0 is left at alpha 0 for ChangePage to fade in.
void FrontEndGameState::Refresh() {
  UpdateStageAvailability();
  UpdateOptionTexts();
  FillGameStatsValues();
  CopyOptions();
  for (int32_t row = 0; row < 3; ++row) RefreshVolumeBar(row);
  if (mainMenu != nullptr) mainMenu->items[0]->SetPropertyComponent(OVP_COLOUR, 3, 0.0f);
}

// Works in two passes: the first waits out newGameDelay and requests the video, and the next call,
// with newGameVideoRequested set, starts the first stage.
void FrontEndGameState::NewGameStep() {
  if (!newGameVideoRequested) {
    newGameDelay -= FrameTime;
    if (newGameDelay > 0.0f) {
      Controller& c = Controllers[CurrentController & 3];
      c.LockOutAllChannels(newGameDelay);
      c.LockOutSticks(newGameDelay);
      return;
    }
    requestVideo(4);
    newGameVideoRequested = 1;
    if (screenFade != nullptr) screenFade->alpha = screenFade->startAlpha = 1.0f;
    SkipRenderFrames = 5;
    return;
  }
  if (screenFade != nullptr) screenFade->alpha = 1.0f;
  SkipRenderFrames = 10;
  StoryMode = 1;
  GameTotalsRecord().words[GSW_CAMPAIGN_STAGE] = 1;
  StoryActStatsRecord().Clear();
  StoryStep = 0;
  GameStateRequest r{};
  r.stateId = GAMESTATE_MAINGAME;
  r.parameter = StageList[0];
  zkPrintf("FrontEndGameState: starting stage %d\n", r.parameter);
  if (TheGameStateStack != nullptr) TheGameStateStack->RequestState(&r);
  newGameVideoRequested = 0;
  mode = FEMODE_TITLE;
  stageStart = 1;
}

// First locks the stage, act and whole-act rows, then opens the ones progress has reached, so it
// can also take rows away when a profile with less progress is loaded. Does nothing before the
// pages exist.
void FrontEndGameState::UpdateStageAvailability() {
  if (!pagesBuilt) return;
  // Progress 0 gives -1: quick play is locked and the rows behind it are left as they are.
  // Progress 4 gives 3, so entries 3 down to 0 are visited and stages 5, 3 and 1 open.
  const int32_t n = GameTotalsRecord().words[GSW_PROGRESS] - 1;
  COverlayMenuItem* quick = mainMenu != nullptr ? mainMenu->items[2] : nullptr;
  if (n < 0) {
    if (quick != nullptr) {
      quick->SetSelectable(0, 0.0f);
      quick->SetPropertyComponent(OVP_COLOUR, 3, 0.0f);
    }
    return;
  }
  if (quick != nullptr) quick->SetSelectable(1, 0.0f);
  // Matches the number of stages each act has in StageList, two for the first and fourth and three
  // for the others, so the whole-act row comes after them.
  static const int32_t kWholeAct[5] = {2, 3, 3, 2, 3};
  for (int32_t e = 0; e < 18; ++e) {
    if (stageItems[e] == nullptr) continue;
    stageLabels[e]->SetText(u"?????", nullptr);
    stageItems[e]->SetSelectable(0, 0.0f);
  }
  for (int32_t a = 0; a < 5; ++a) {
    if (actItems[a] != nullptr) {
      actLabels[a]->SetText(u"?????", nullptr);
      actItems[a]->SetSelectable(0, 0.0f);
    }
    if (acts[a] != nullptr) {
      COverlayMenuItem* whole = acts[a]->items[kWholeAct[a]];
      whole->SetSelectable(0, 0.0f);
      whole->SetPropertyComponent(OVP_COLOUR, 3, 0.0f);
    }
  }
  static const char* const kActKeys[5] = {"STR_FRONTEND_DESC_ACTI", "STR_FRONTEND_DESC_ACTII",
                                          "STR_FRONTEND_DESC_ACTIII", "STR_FRONTEND_DESC_ACTIV",
                                          "STR_FRONTEND_DESC_ACTV"};
  for (int32_t k = n < 17 ? n : 17; k >= 0; --k) {
    if (StageList[k] == 48) continue;
    if (stageItems[k] != nullptr) {
      stageLabels[k]->SetText(FeText(StageDescriptionKeys[k]), nullptr);
      stageItems[k]->SetSelectable(1, 0.0f);
    }
    // Positions in StageList of each act's first stage, while lastStages below holds stage
    // numbers. Entry 5, for example, is stage 7, so reaching it opens the whole of act 2.
    const int32_t firstOf[5] = {0, 3, 7, 11, 14};
    for (int32_t a = 0; a < 5; ++a) {
      if (k == firstOf[a] && actItems[a] != nullptr) {
        actItems[a]->SetSelectable(1, 0.0f);
        actLabels[a]->SetText(FeText(kActKeys[a]), nullptr);
      }
    }
    const int32_t stage = StageList[k];
    const int32_t lastStages[5] = {3, 7, 11, 14, 20};
    for (int32_t a = 0; a < 5; ++a)
      if (stage == lastStages[a] && acts[a] != nullptr) acts[a]->items[kWholeAct[a]]->SetSelectable(1, 0.0f);
  }
  if (quick != nullptr) quick->SetPropertyComponent(OVP_COLOUR, 3, 0.0f);
  for (int32_t e = 0; e < 18; ++e)
    if (stageItems[e] != nullptr) stageItems[e]->SetPropertyComponent(OVP_COLOUR, 3, 0.0f);
  for (COverlayMenuItem* a : actItems)
    if (a != nullptr) a->SetPropertyComponent(OVP_COLOUR, 3, 0.0f);
}

void FrontEndGameState::CopyOptions() {
  const GameOptions* o = TheGameOptions;
  if (o == nullptr) return;
  workMusic = o->musicVolume;
  workSfx = o->sfxVolume;
  workSpeech = o->speechVolume;
  workSubtitles = o->subtitles;
  workControl[0] = o->optionWord;
  workControl[1] = o->invertY;
  workControl[2] = o->autoLevel;
  workControl[3] = o->stickSwap;
  workSensitivity = o->sensitivity;
}

void FrontEndGameState::CheckUnlockSequence() {
  unlockTimer -= FrameTime;
  // Running out of time starts the sequence over. Each right press grants another 3.0; a wrong one
  // does not reset the step and costs only time.
  if (unlockTimer <= 0.0f) {
    unlockStep = 0;
    unlockTimer = 3.0f;
  }
  // Any controller can give the next step, and the break limits a call to one step, even where two
  // steps in a row use the same channel.
  for (const Controller& c : Controllers) {
    if (c.Pressed(kUnlockSequence[unlockStep])) {
      ++unlockStep;
      unlockTimer = 3.0f;
      break;
    }
  }
  if (unlockStep < 6) return;
  GameStats& totals = GameTotalsRecord();
  // 17 makes n 16 in UpdateStageAvailability, the last entry of StageList that is not 48, so every
  // stage opens. The record is set before the call that reads it.
  totals.words[GSW_PROGRESS] = 17;
  UpdateStageAvailability();
  UnlockCheat(10);
  for (int32_t i = 0; i < 15; ++i) totals.words[GSW_CHALLENGES - 1 + i] = 1;
  PlayMenuSound(0);
  unlockStep = 0;
  unlockTimer = 3.0f;
}

// Names the package after the language, so 10 gives the suffix "_us", requests it and makes a new
// table current. LanguageIndex keeps an unlisted index as given, even though the UK table is read
// for it.
void FrontEndGameState::LoadStringTable(int32_t language) {
  static const struct {
    int32_t index;
    const char* suffix;
  } kSuffixes[] = {{0, "_uk"}, {1, "_f"}, {2, "_d"}, {3, "_e"}, {4, "_it"}, {10, "_us"}};
  static char name[32] = {};
  zkSetLanguage(language);
  LanguageIndex = language;
  const char* suffix = nullptr;
  for (const auto& s : kSuffixes)
    if (s.index == language) suffix = s.suffix;
  // Other indices (the launcher's default among them) read the UK table.
  if (suffix == nullptr) suffix = "_uk";
  std::snprintf(name, sizeof name, "%s%s", "general\\stringtable", suffix);
  std::snprintf(CurrentStringTablePackage, sizeof CurrentStringTablePackage, "%s", name);
  zkPrintf("FrontEndGameState::LoadStringTable: %s\n", name);
  if (ThePackageManager != nullptr) {
    CPackage* p = ThePackageManager->RequestPackage(name, 4, 0, 0);
    if (p != nullptr) {
      p->kept = 1;
      p->flags |= CPackage::FLAG_STRINGTABLE;
    }
  }
  auto* table = new ResourceStringTable(language, zkStringCRC(name), "stringtable.txt", "stringtable.h", 1);
  if (table == nullptr) return;
  CurrentStringTable = table;
  if (TheGameResourceManager != nullptr) TheGameResourceManager->Add(table);
  // The table outlives the front end's resources: it belongs to the Boot state.
  if (BootState != nullptr) {
    // The table is taken out of its present list by joining its two neighbours, and only then
    // linked to the Boot state; left in this state's list, it would be within reach of the
    // resource release in Deactivate.
    table->statePrev->stateNext = table->stateNext;
    table->stateNext->statePrev = table->statePrev;
    table->LinkToStateList(BootState);
  }
}

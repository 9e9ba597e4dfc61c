/*
 * Joins the target range and the pause menu to the main game state. Making the range's manager
 * also installs two static objects, through which the range shows subtitles, pauses the game and
 * ends training, and the pause menu ends the stage. The frame and pause calls are passed to the
 * manager while one exists. When the stage ends after a challenge list has been available, the
 * save screen comes first.
 */
#include "game/stage/stagerange.h"

#include "engine/kernel/zkernel.h"
#include "game/frontend/frontend.h"
#include "game/frontend/pausemenu.h"
#include "game/characters/player.h"
#include "game/hud/hudmanager.h"
#include "game/hud/scopeoverlays.h"
#include "game/hud/targetrange.h"
#include "game/shell/loadingspinner.h"
#include "game/stage/maingamestate.h"

namespace {

// The state id is tested before the static_cast, so any state other than the main game gives null.
MainGameGameState* mainState() {
  return CurrentMainGameState != nullptr && CurrentMainGameState->stateId == GAMESTATE_MAINGAME
             ? static_cast<MainGameGameState*>(CurrentMainGameState)
             : nullptr;
}

// The pause menu ends the main game's stage by its EndStage.
class StagePauseMenuStage final : public PauseMenuStage {
 public:
  void EndStage(GameState* owner) override {
    // A main game goes through its own EndStage; any other owner has just its state ended.
    if (owner != nullptr && owner->stateId == GAMESTATE_MAINGAME) static_cast<MainGameGameState*>(owner)->EndStage();
    else if (owner != nullptr) owner->EndState();
  }
  void ShowAmmo() override {
    if (TheHUD != nullptr) TheHUD->UpdateAmmo(ControlledHero());
  }
};
StagePauseMenuStage stagePauseMenuStage;

// The range's subtitle line and its pauses of the main game.
class StageTargetRangeSurroundings final : public TargetRangeSurroundings {
 public:
  void ShowSubtitle(const char16_t* text) override {
    if (TheSubtitles != nullptr && text != nullptr) TheSubtitles->ShowSubtitle(text, 0);
  }
  void ShowSubtitleById(const char* key) override {
    if (TheSubtitles != nullptr && key != nullptr) TheSubtitles->ShowSubtitleById(key, 0);
  }
  void ClearSubtitle() override {
    if (TheSubtitles != nullptr) TheSubtitles->ClearSubtitle();
  }
  bool PauseWithPage(int32_t outro) override {
    MainGameGameState* s = mainState();
    if (s == nullptr) return false;
    s->PauseWithTargetRangePage(outro);
    // The pause request returns nothing, so its success is read from the state: it must be paused
    // and have a menu to carry the page.
    return s->paused != 0 && s->pauseMenu != nullptr;
  }
  bool PauseAllowed() override {
    const MainGameGameState* s = mainState();
    return s != nullptr && s->pauseAllowed != 0;
  }
  // The front end, back again, starts a new game.
  void EndTraining() override {
    // Ending the stage needs a main game, but the flags below are set and the spinner shown
    // without one too.
    if (MainGameGameState* s = mainState()) s->EndStage();
    NewGameOnReturnFlag = 1;
    StoryMode = 1;
    TheLoadingSpinner.Show();
  }
};
StageTargetRangeSurroundings stageTargetRangeSurroundings;

void installHooks() {
  SetTargetRangeSurroundings(&stageTargetRangeSurroundings);
  SetPauseMenuStage(&stagePauseMenuStage);
}

}  // namespace

CTWorldNode* CreateTargetManager() {
  // The hooks go in first, so they are in place while the manager is being constructed.
  installHooks();
  MainGameGameState* s = mainState();
  auto* manager = new CTargetManager(s != nullptr ? s->overlayManager : nullptr, TargetRangeMode);
  return manager;
}

void UpdateTargetRange() {
  if (TheTargetManager != nullptr) TheTargetManager->Update();
}

void TargetRangeOnPause(int32_t paused) {
  if (TheTargetManager != nullptr) TheTargetManager->OnPause(paused);
}

// Works through saveStep over repeated calls: 0 opens the save screen, -1 ends the state, and any
// other value does nothing but still returns true, which holds back the ordinary ending.
bool EndTargetRangeStage(MainGameGameState* s) {
  if (s == nullptr || TheTargetRange == nullptr || !TheTargetRange->challengeListAvailable) return false;
  if (s->saveStep == 0) {
    s->Unpause(1);
    s->OpenSaveScreen();
  } else if (s->saveStep == -1) {
    s->EndState();
    TheLoadingSpinner.Show();
  }
  return true;
}

void MainGameGameState::PauseWithTargetRangePage(int32_t outro) {
  Pause();
  // The page is opened only if the state now holds a PauseMenu; with no menu, or one of another
  // type, the request stops here.
  auto* menu = dynamic_cast<PauseMenu*>(pauseMenu);
  if (menu == nullptr) return;
  if (outro) menu->BuildTargetRangeOutro();
  else menu->OpenTargetRangeMenu();
}

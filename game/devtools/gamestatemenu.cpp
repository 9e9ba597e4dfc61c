// The "gamestate" developer menu every game state registers: end, restart or
// leave the state, open a developer state, take a screenshot, quit.
#include "engine/gui/zgui.h"
#include "engine/kernel/zkernel.h"
#include "game/devtools/debugmenugui.h"
#include "game/shell/gamesettings.h"
#include "game/shell/gamestate.h"
#include "game/shell/gamestatestack.h"

// The developer's game-wide screenshot-mode switch.
int32_t ScreenshotMode = 0;

namespace {

enum : int32_t {
  kEndState = 1,
  kRestartState,
  kScreenshot,
  kScreenshotMode,
  kQuitGame,
  kExitAndLock,
  kExitMenu,
};
// The developer states' items: this + the state id.
constexpr int32_t kNewStateBase = 100;

constexpr const char* kMenu = "gamestate";
constexpr const char* kFile = "File";
constexpr const char* kNewState = "New State";

struct DeveloperState {
  const char* label;
  int32_t id;
};
constexpr DeveloperState kDeveloperStates[] = {{"ObjectViewer", GAMESTATE_OBJECTVIEWER},
                                               {"Texture Browser", GAMESTATE_TEXTUREBROWSER},
                                               {"Soundfx Browser", GAMESTATE_SOUNDFXBROWSER},
                                               {"Effects Editor", GAMESTATE_EFFECTSEDITOR}};

// The "gamestate" menu's handler (the chosen item, the state).
int32_t OnGameStateMenuItem(ZGuiItem* item, void* owner);

}  // namespace

void BuildGameStateMenu(GameState* state) {
  CDebugMenuGui* gui = TheDebugMenuGui;
  if (gui == nullptr) return;
  gui->CreateMenu(kMenu, &OnGameStateMenuItem, state);
  gui->AddSubMenu(kFile, nullptr);
  gui->AddSubMenu(kNewState, kFile);
  for (const DeveloperState& s : kDeveloperStates)
    gui->AddItem(s.label, kNewStateBase + s.id, kMenu, kNewState, false, true, -1);
  gui->AddItem("End State", kEndState, kMenu, kFile, false, true, -1);
  gui->AddItem("Restart State", kRestartState, kMenu, kFile, false, true, -1);
  gui->AddItem("Screenshot", kScreenshot, kMenu, kFile, false, true, -1);
  gui->AddTextItem("Screenshot mode", kScreenshotMode, kMenu, kFile, &ScreenshotMode);
  gui->AddItem("Quit Game", kQuitGame, kMenu, kFile, false, true, -1);
  gui->AddItem("Exit & Lock GUI", kExitAndLock, kMenu, kFile, false, true, -1);
  gui->AddItem("Exit Menu", kExitMenu, kMenu, kFile, false, true, -1);
}

namespace {

int32_t OnGameStateMenuItem(ZGuiItem* item, void* owner) {
  auto* state = static_cast<GameState*>(owner);
  if (item == nullptr || state == nullptr) return 0;
  const int32_t id = item->data;
  switch (id) {
    case kEndState:
      zkPrintf("GameState::OnDebugMenuItem: ending %s\n", state->name);
      state->EndState();
      break;
    case kRestartState:
      state->ReloadWorld();
      break;
    case kScreenshot:
      if (TheGameSettings != nullptr) TheGameSettings->RequestScreenshot();
      break;
    case kQuitGame:
      if (TheGameStateStack != nullptr) TheGameStateStack->EndAllStates();
      break;
    case kExitAndLock:
      // Closed now, and the menus let go of after this frame: they are not built again in this run.
      zGuiClose();
      DebugMenuSwitch = 0;
      if (TheDebugMenuGui != nullptr) TheDebugMenuGui->RequestRebuild();
      break;
    case kExitMenu:
      zGuiClose();
      break;
    default:
      if (id > kNewStateBase && id <= kNewStateBase + GAMESTATE_EFFECTSEDITOR && TheGameStateStack != nullptr) {
        GameStateRequest r;
        r.stateId = id - kNewStateBase;
        TheGameStateStack->RequestState(&r);
      }
      break;
  }
  return 0;
}

}  // namespace

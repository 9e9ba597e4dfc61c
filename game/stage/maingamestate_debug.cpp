// The main game's developer page ("combat"): switches and actions for a stage
// being played, built over the game-state page when the developer menus are on.
#include "engine/gui/zgui.h"
#include "engine/kernel/zkernel.h"
#include "game/devtools/debugmenugui.h"
#include "game/shell/control.h"
#include "game/stage/maingamestate.h"

namespace {

// The page's callback codes.
enum : int32_t {
  kEndLevel = 1,
  kKillOneEnemy = 13,
  kKillWave = 14,
  kSwitchSticks = 17,
  kInvincible = 18,
  kSectorMemoryMap = 19,
};

constexpr const char* kPage = "combat";
constexpr const char* kMainGameDebug = "Main Game Debug";

}  // namespace

void MainGameGameState::BuildDebugMenu() {
  GameState::BuildDebugMenu();
  CDebugMenuGui* gui = TheDebugMenuGui;
  if (gui == nullptr) return;
  gui->CreateMenu(kPage, &MainGameGameState::OnDebugMenu, this);
  gui->AddSubMenu(kMainGameDebug, nullptr);
  gui->AddItem("End Level", kEndLevel, kPage, kMainGameDebug, false, true, -1);
  gui->AddSubMenu("Action Mode Debug", kMainGameDebug);
  gui->AddItem("Kill One Enemy", kKillOneEnemy, kPage, "Action Mode Debug", false, true, -1);
  gui->AddItem("Kill Current Wave", kKillWave, kPage, "Action Mode Debug", false, true, -1);
  gui->AddTextItem("Invincible Mode!", kInvincible, kPage, kMainGameDebug, &InvincibleHeroes);
  gui->AddItem("Switch Stick Function", kSwitchSticks, kPage, kMainGameDebug, false, true, -1);
  gui->AddItem("Workout sector memory map", kSectorMemoryMap, kPage, kMainGameDebug, false, true, -1);
}

int32_t MainGameGameState::OnDebugMenu(ZGuiItem* item, void* owner) {
  if (item == nullptr || owner == nullptr) return 0;
  switch (item->data) {
    case kEndLevel:
      EndLevelRequest = 1;
      break;
    case kKillOneEnemy:
    case kKillWave:
      // The waves belong to the enemies' code; without enemies there is nobody to kill.
      zkPrintf("MainGameGameState::OnDebugMenu: no enemy wave in this stage\n");
      break;
    case kSwitchSticks:
      MoveStick = MoveStick == 0 ? 1 : 0;
      LookStick = LookStick == 0 ? 1 : 0;
      break;
    case kInvincible:
      // The heroes' damageable bit is cleared every frame while the switch is on.
      break;
    case kSectorMemoryMap:
      zkPrintf("*** Error: Heap Management is not if-deffed ***\n");
      break;
    default:
      break;
  }
  return 0;
}

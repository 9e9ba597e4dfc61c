// The main game's developer page ("combat"): switches and actions for a stage
// being played, built over the game-state page when the developer menus are on.
#include "engine/gui/zgui.h"
#include "engine/kernel/zkernel.h"
#include "game/ai/aibase.h"
#include "game/ai/aiperception.h"
#include "game/ai/npcentity.h"
#include "game/characters/player.h"
#include "game/devtools/debug.h"
#include "game/devtools/debugmenugui.h"
#include "game/shell/control.h"
#include "game/world/collisionvolume.h"
#include "game/shell/gamesettings.h"
#include "game/stage/maingamestate.h"
#include "game/stage/stageai.h"
#include "game/stage/stageheli.h"
#include "game/stage/stagehud.h"
#include "game/stage/stagebosssection.h"
#include "game/world/maingameworld.h"

namespace {

// The page's callback codes.
enum : int32_t {
  // Items with this code need no reaction: OnDebugMenu has no case for -1, so the default branch
  // is taken and the change of the bound variable is the whole effect.
  kNone = -1,
  kEndLevel = 1,
  // Shared by the six collision drawing items. OnDebugMenu has no case for it, so each item works
  // only through the switch whose address it was given.
  kCollisionDrawing = 7,
  kDrawInfo = 8,
  kDrawPlayerPosition = 10,
  kFogColour = 24,
  kFogRange = 25,
  kKillOneEnemy = 13,
  kKillWave = 14,
  kSwitchSticks = 17,
  kInvincible = 18,
  kSectorMemoryMap = 19,
  kHideOverlays = 26,
  kHitBossHelicopter = 27,
};

// Ties every item added here to the page made by CreateMenu, so the same text has to be passed to
// both.
constexpr const char* kPage = "combat";
constexpr const char* kMainGameDebug = "Main Game Debug";

}  // namespace

// Builds the base page first, then the combat page if the menu gui exists. The page is registered
// with OnDebugMenu as its handler and this state as the owner, which the handler gets back as a
// plain pointer. Items that take an address work directly on that variable, while AddItem entries
// carry only a code.
void MainGameGameState::BuildDebugMenu() {
  GameState::BuildDebugMenu();
  CDebugMenuGui* gui = TheDebugMenuGui;
  if (gui == nullptr) return;
  gui->CreateMenu(kPage, &MainGameGameState::OnDebugMenu, this);
  gui->AddSubMenu(kMainGameDebug, nullptr);
  gui->AddItem("End Level", kEndLevel, kPage, kMainGameDebug, false, true, -1);
  gui->AddItem("Hit Boss Helicopter", kHitBossHelicopter, kPage, kMainGameDebug, false, true, -1);
  // The two kill items name this submenu as their parent by repeating its text, so a renaming has
  // to touch all three lines.
  gui->AddSubMenu("Action Mode Debug", kMainGameDebug);
  gui->AddItem("Kill One Enemy", kKillOneEnemy, kPage, "Action Mode Debug", false, true, -1);
  gui->AddItem("Kill Current Wave", kKillWave, kPage, "Action Mode Debug", false, true, -1);
  gui->AddTextItem("Invincible Mode!", kInvincible, kPage, kMainGameDebug, &PlayerEntity::heroesInvincible);
  gui->AddItem("Switch Stick Function", kSwitchSticks, kPage, kMainGameDebug, false, true, -1);
  gui->AddTextItem("Hide Overlays!", kHideOverlays, kPage, kMainGameDebug, &HideOverlaysSwitch);
  gui->AddItem("Workout sector memory map", kSectorMemoryMap, kPage, kMainGameDebug, false, true, -1);
  gui->AddTextItem("Draw Coll. Ray tests", kCollisionDrawing, kPage, kMainGameDebug, &CollisionDrawing.rayTests);
  gui->AddTextItem("Draw Coll. Sector box", kCollisionDrawing, kPage, kMainGameDebug, &CollisionDrawing.sectorBoxes);
  gui->AddTextItem("Draw Coll. Landscape", kCollisionDrawing, kPage, kMainGameDebug, &CollisionDrawing.landscape);
  gui->AddTextItem("Draw Coll. Character", kCollisionDrawing, kPage, kMainGameDebug, &CollisionDrawing.characters);
  gui->AddTextItem("Draw Coll. Destruct", kCollisionDrawing, kPage, kMainGameDebug, &CollisionDrawing.destructables);
  gui->AddTextItem("Draw Coll. Meshes", kCollisionDrawing, kPage, kMainGameDebug, &CollisionMeshDrawing);
  gui->AddTextItem("Display Char Idents", kNone, kPage, kMainGameDebug, &DisplayCharIdents);
  gui->AddTextItem("Draw Conditions", kDrawInfo, kPage, kMainGameDebug, &ConditionOverlaySwitch);
  gui->AddTextItem("Draw Player Position", kDrawPlayerPosition, kPage, kMainGameDebug, &DrawPlayerPosition);
  AddGrellDebugItems(gui, kPage);
  gui->AddTextItem("Display Decisions", kNone, kPage, "AI Debug", &AIPrintDecisions);
  gui->AddTextItem("Draw Preception", kNone, kPage, "AI Debug", &DrawPerception);
  AddBossDebugItems(gui, kPage);
  // The fog and light tuning values live in the settings; a fog change is
  // handed to the world when its item is chosen.
  if (GameSettings* settings = TheGameSettings) {
    gui->AddSeparator(kMainGameDebug);
    // Both distance sliders write into the settings and share one code, so moving either makes
    // ApplyDebugFog copy near and far together.
    gui->AddFloatSlider("fog near dist", kFogRange, kPage, kMainGameDebug, &settings->fogNear, 100.0f);
    gui->AddFloatSlider("fog far dist", kFogRange, kPage, kMainGameDebug, &settings->fogFar, 100.0f);
    gui->AddSeparator(kMainGameDebug);
    // The three colour sliders share a code as well: a change of red alone hands all three
    // components to the world.
    gui->AddIntSlider("fog:R", kFogColour, kPage, kMainGameDebug, &settings->fogColour[0], 1);
    gui->AddIntSlider("fog:G", kFogColour, kPage, kMainGameDebug, &settings->fogColour[1], 1);
    gui->AddIntSlider("fog:B", kFogColour, kPage, kMainGameDebug, &settings->fogColour[2], 1);
    gui->AddSeparator(kMainGameDebug);
    // Carries kNone, so a change stays in the settings and nothing is handed to the world from
    // here.
    gui->AddFloatSlider("light/ambient ratio", kNone, kPage, kMainGameDebug, &settings->lightMatrixBlend, 0.05f);
  }
}

// Copies one group of fog settings, colour or distances, into the world's targets and leaves the
// other group alone. Without a world or settings nothing happens, and an unknown code returns
// before fogWriteBack is set or anything is logged.
void MainGameGameState::ApplyDebugFog(int32_t code) {
  if (world == nullptr || TheGameSettings == nullptr) return;
  const GameSettings& s = *TheGameSettings;
  if (code == kFogColour) {
    // The integer components are converted without rescaling: a setting of 128 becomes 128.0.
    for (int c = 0; c < 3; ++c) world->targetFogColour[c] = float(s.fogColour[c]);
  } else if (code == kFogRange) {
    world->targetFogNear = s.fogNear;
    world->targetFogFar = s.fogFar;
  } else {
    return;
  }
  fogWriteBack = 1;
  zkPrintf("MainGameGameState: the developer's fog %s: near %.0f, far %.0f, colour %d %d %d\n",
           code == kFogColour ? "colour" : "range", double(s.fogNear), double(s.fogFar), int(s.fogColour[0]),
           int(s.fogColour[1]), int(s.fogColour[2]));
}

// Handles a chosen item by the code in its data and returns 0 on every path. Only the fog cases
// use the owner, yet a null owner turns away all codes.
int32_t MainGameGameState::OnDebugMenu(ZGuiItem* item, void* owner) {
  if (item == nullptr || owner == nullptr) return 0;
  switch (item->data) {
    case kEndLevel:
      // Only raises a request; the level is not ended inside the menu's callback.
      EndLevelRequest = 1;
      break;
    case kKillOneEnemy:
      zkPrintf("MainGameGameState::OnDebugMenu: kill one enemy\n");
      KillOneWaveCharacter();
      break;
    case kKillWave:
      zkPrintf("MainGameGameState::OnDebugMenu: kill the current wave\n");
      KillWaveCharacters();
      break;
    case kHitBossHelicopter:
      HitBossHelicopters();
      break;
    case kSwitchSticks:
      // Swaps the two roles when the values are 0 and 1: move 0 and look 1 become move 1 and look
      // 0. Equal values would stay equal.
      MoveStick = MoveStick == 0 ? 1 : 0;
      LookStick = LookStick == 0 ? 1 : 0;
      break;
    case kInvincible:
      // The item shows and flips the heroes' protection switch: while it is on
      // neither hero takes damage nor stops shots.
      for (PlayerEntity* h : PlayerEntity::heroes)
        if (h != nullptr) h->SetRayCollidable(PlayerEntity::heroesInvincible == 0);
      break;
    case kHideOverlays:
      // The switch is read after the item has changed it, so a set switch means the overlays are
      // to go.
      if (HideOverlaysSwitch)
        HideStageHud(0.5f);
      else
        ShowStageHud(0.5f);
      break;
    case kSectorMemoryMap:
      zkPrintf("*** Error: Heap Management is not if-deffed ***\n");
      break;
    case kFogColour:
    case kFogRange:
      // The cast back is exact because BuildDebugMenu registered this very type as the owner.
      // Registering the page with a pointer to another type would break it.
      static_cast<MainGameGameState*>(owner)->ApplyDebugFog(item->data);
      break;
    default:
      break;
  }
  return 0;
}

// The Boot state.
#include "game/shell/bootgamestate.h"

#include "game/shell/gamemain.h"

#include "engine/kernel/zkernel.h"
#include "game/shell/gamestatestack.h"
#include "game/shell/gamestats.h"
#include "game/shell/gamesystems.h"
#include "game/shell/package.h"
#include "game/shell/resources.h"
#include "game/shell/resourcestringtable.h"
#include "game/shell/videoplayback.h"

// Indexed like PadIconNames; a slot without a name stays null, so a reader has to test it.
ResourceTexture* PadIcons[24] = {};
ResourceFont* GameFont = nullptr;
ResourceFont* GameFont2 = nullptr;
BootGameState* BootState = nullptr;

const char* const PadIconNames[24] = {
    "ps2_button_triangle.bmp", "ps2_button_square.bmp", "ps2_button_circle.bmp", "ps2_button_cross.bmp",
    "ps2_button_l1.bmp",       "ps2_button_r1.bmp",     nullptr,                 nullptr,
    "ps2_button_select.bmp",   nullptr,                 nullptr,                 nullptr,
    nullptr,                   nullptr,                 nullptr,                 nullptr,
    nullptr,                   nullptr,                 nullptr,                 "infinity.bmp",
    "pellimorebullet.bmp",     "coverpoint.bmp",        "ps2_button_l2.bmp",     "ps2_button_r2.bmp"};

// Icons are made here, as soon as the state exists, while the fonts wait for UpdateManagers to
// find the needed packages loaded.
BootGameState::BootGameState(const GameStateRequest* request, const char* displayName)
    : GameState(request, displayName) {
  for (ResourceTexture*& icon : PadIcons) icon = nullptr;
  BootState = this;
  const uint32_t boot = zkStringCRC("general\\boot");
  for (int slot = 0; slot < 24; ++slot) {
    if (PadIconNames[slot] == nullptr) continue;
    PadIcons[slot] = new ResourceTexture(boot, PadIconNames[slot]);
    if (PadIcons[slot] != nullptr && TheGameResourceManager != nullptr) TheGameResourceManager->Add(PadIcons[slot]);
  }
  firstPass = 1;
  ClearCheatFlags();
}

BootGameState::~BootGameState() {
  // Cleared before the base destructor runs, so these globals do not outlive the objects they
  // point to.
  BootState = nullptr;
  // The base destructor releases the icons and fonts with this state's lists.
  for (ResourceTexture*& icon : PadIcons) icon = nullptr;
  GameFont = GameFont2 = nullptr;
}

void BootGameState::Activate() {
  GameState::Activate();
  // The request is rebuilt from a blank one on each activation; UpdateManagers hands it to the
  // stack later, which is why it is a member and not a local.
  frontEndRequest = GameStateRequest{};
  frontEndRequest.stateId = GAMESTATE_FRONTEND;
  // World 0 is a valid stage, so only a negative number leads to the front end.
  if (TheRunOptions.world >= 0) {
    // A developer run straight into a stage (the front end is skipped).
    frontEndRequest.stateId = GAMESTATE_MAINGAME;
    frontEndRequest.parameter = TheRunOptions.world;
    // The front end is what loads the language's texts; without it they are
    // asked for here, so that they are in before the stage's loading screen.
    if (CurrentStringTable == nullptr) TheGameSystems->LoadStringTable(LanguageIndex);
  }
  TheGameSystems->HideDebugDisplay();
  pauseAllowed = 0;
}

// Works in two phases. The first call that finds the packages loaded makes the fonts and requests
// the next state; a later call that passes the same test ends this state. Until the packages are
// in, even the base class's managers are not updated.
void BootGameState::UpdateManagers() {
  if (ThePackageManager == nullptr || !ThePackageManager->AreNeededPackagesLoaded()) return;
  GameState::UpdateManagers();
  if (firstPass) {
    const uint32_t kBootPackage = zkStringCRC("general\\boot");
    GameFont = new ResourceFont(kBootPackage, "impact.ttf");
    if (GameFont != nullptr && TheGameResourceManager != nullptr) TheGameResourceManager->Add(GameFont);
    GameFont2 = new ResourceFont(kBootPackage, "impact.ttf");
    if (GameFont2 != nullptr && TheGameResourceManager != nullptr) TheGameResourceManager->Add(GameFont2);
    zkPrintf("BootGameState: fonts %s, requesting state %d \"%s\"\n",
             GameFont != nullptr && GameFont->IsLoaded() ? "made" : "*** WARNING *** not loaded",
             frontEndRequest.stateId, GameStateNames[frontEndRequest.stateId]);
    if (TheGameStateStack != nullptr) TheGameStateStack->RequestState(&frontEndRequest);
    // Cleared only after the request is made, because IsFinished answers false while it is set and
    // so keeps the state alive until then.
    firstPass = 0;
  } else {
    EndState();
  }
}

// Even after EndState the state is not finished while the package manager is busy.
bool BootGameState::IsFinished() {
  if (firstPass) return false;
  if (ThePackageManager != nullptr && ThePackageManager->IsBusy()) return false;
  return GameState::IsFinished();
}

/*
 * Gives the boss-section code its way into the HUD, the scope overlays and the main game state,
 * and runs its update. Installation registers the request classes and hands over one static
 * adapter object, whose methods do nothing when their target does not exist. The per-frame update
 * then runs the boss section while its flag is set.
 */
#include "game/stage/stagebosssection.h"

#include "game/ai/bosssection.h"
#include "game/ai/bosstamsk.h"
#include "game/characters/player.h"
#include "game/devtools/debugmenugui.h"
#include "game/entities/cutsceneentity.h"
#include "game/hud/hudmanager.h"
#include "game/hud/scopeoverlays.h"
#include "game/shell/gamestate.h"
#include "game/stage/maingamestate.h"
#include "game/world/maingameworld.h"

namespace {

// The stateId test is what makes the static_cast valid; callers get null in any other state and
// must check for it.
MainGameGameState* mainState() {
  return CurrentMainGameState != nullptr && CurrentMainGameState->stateId == GAMESTATE_MAINGAME
             ? static_cast<MainGameGameState*>(CurrentMainGameState)
             : nullptr;
}

// What the boss section asks of the HUD and the main game state.
class StageForBossSection final : public BossSectionStage {
 public:
  void RefreshWeapon() override {
    if (TheHUD != nullptr) TheHUD->RefreshWeapon();
  }
  void SetBossCounter(float seconds) override {
    if (TheHUD != nullptr) TheHUD->SetBossCounter(seconds);
  }
  // Comparing with 0 before narrowing matters: 256 cast straight to uint8_t would become 0 and
  // hide the bar.
  void SetBossBarVisible(int32_t visible) override {
    if (TheHUD != nullptr) TheHUD->SetBossBarVisible(uint8_t(visible != 0));
  }
  void HideOverlays(float seconds, int32_t scopeAndGoggles) override {
    if (TheHUD != nullptr) TheHUD->Hide(seconds);
    if (scopeAndGoggles && TheSniperScope != nullptr) TheSniperScope->Hide(seconds);
    if (scopeAndGoggles && TheGoggles != nullptr) TheGoggles->Hide(seconds);
    if (TheSubtitles != nullptr) TheSubtitles->Hide(seconds);
  }
  void ReleaseFogHold() override {
    if (MainGameGameState* s = mainState()) s->holdBossFog = 0;
  }
  // Outside the main game the request is dropped and DeathReason keeps its old value.
  void RequestDeathMenu(int32_t reason) override {
    MainGameGameState* s = mainState();
    if (s == nullptr) return;
    // Reason 4 is the failed mission, which the main game's own step sets.
    if (reason == 4) {
      s->FailMission();
      return;
    }
    // The reason is stored before the block is lifted, so it is in place once the menu may open.
    DeathReason = reason;
    s->deathMenuBlocked = 0;
  }
  void EndStage() override {
    if (MainGameGameState* s = mainState()) s->EndStage();
  }
};
StageForBossSection stageForBossSection;

}  // namespace

void InstallStageBossSection() {
  InstallTamskBossRequests();
  SetBossSectionStage(&stageForBossSection);
}

void UpdateStageBossSection(MainGameGameState* state) {
  // The null tests must come first, since the later ones read through state and world.
  if (state == nullptr || state->world == nullptr || state->world->state != WORLD_RUNNING || state->paused) return;
  if (BossSectionFlag) HandleBossSectionUpdate();
}

void AddBossDebugItems(CDebugMenuGui* gui, const char* page) {
  if (gui == nullptr) return;
  // Under the "AI Debug" menu the page makes before these (with Grell's items).
  gui->AddFloatSlider("Tamsk Grenade Wait Time", -1, page, "AI Debug", &tamskGrenadeWaitTime, 0.5f);
}

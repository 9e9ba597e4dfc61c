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

MainGameGameState* mainState() {
  return CurrentMainGameState != nullptr && CurrentMainGameState->stateId == GAMESTATE_MAINGAME
             ? static_cast<MainGameGameState*>(CurrentMainGameState)
             : nullptr;
}

}  // namespace

void InstallStageBossSection() {
  InstallTamskBossRequests();
  BossSectionLinks& l = TheBossSectionLinks;
  l.endStage = [] {
    if (MainGameGameState* s = mainState()) s->EndStage();
  };
  l.requestDeathMenu = [](int32_t reason) {
    if (MainGameGameState* s = mainState()) {
      DeathReason = reason;
      s->deathMenuBlocked = 0;
    }
  };
  l.refreshWeapon = [] {
    if (TheHUD != nullptr) TheHUD->RefreshWeapon();
  };
  l.setBossCounter = [](float seconds) {
    if (TheHUD != nullptr) TheHUD->SetBossCounter(seconds);
  };
  l.setBossBarVisible = [](int32_t visible) {
    if (TheHUD != nullptr) TheHUD->SetBossBarVisible(uint8_t(visible != 0));
  };
  l.hideOverlays = [](float seconds, int32_t scopeAndGoggles) {
    if (TheHUD != nullptr) TheHUD->Hide(seconds);
    if (scopeAndGoggles && TheSniperScope != nullptr) TheSniperScope->Hide(seconds);
    if (scopeAndGoggles && TheGoggles != nullptr) TheGoggles->Hide(seconds);
    if (TheSubtitles != nullptr) TheSubtitles->Hide(seconds);
  };
  l.setSniperMode = [](PlayerEntity* hero, int32_t on) { hero->SetSniperMode(on); };
  l.setSniperBlocked = [](PlayerEntity* hero, int32_t on) { hero->SetSniperBlocked(on); };
  l.startOutcomeScene = [](GameEntity* entity, int32_t cutscene, void (*onEnd)(int32_t, int32_t)) {
    auto* scene = dynamic_cast<CCutsceneEntity*>(entity);
    if (scene == nullptr) return false;
    scene->SetEndCallback(onEnd, 0);
    scene->StartScene(0, cutscene, -1);
    return true;
  };
  l.releaseFogHold = [] {
    if (MainGameGameState* s = mainState()) s->holdBossFog = 0;
  };
}

void UpdateStageBossSection(MainGameGameState* state) {
  if (state == nullptr || state->world == nullptr || state->world->state != WORLD_RUNNING || state->paused) return;
  if (BossSectionFlag) HandleBossSectionUpdate();
}

void AddBossDebugItems(CDebugMenuGui* gui, const char* page) {
  if (gui == nullptr) return;
  // Under the "AI Debug" menu the page makes before these (with Grell's items).
  gui->AddFloatSlider("Tamsk Grenade Wait Time", -1, page, "AI Debug", &tamskGrenadeWaitTime, 0.5f);
}

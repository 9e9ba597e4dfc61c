/*
 * Fills the hook tables of the sniper and the hero's cover code with small functions that pass
 * requests on to the stage's HUD.
 */
#include "game/stage/stagelinks.h"

#include "game/characters/herocover.h"
#include "game/characters/player.h"
#include "game/characters/sniper.h"
#include "game/entities/targetrange.h"
#include "game/hud/captainscene.h"
#include "game/hud/hudmanager.h"
#include "game/hud/scopeoverlays.h"
#include "game/hud/targetrange.h"
#include "game/stage/stagehud.h"

void InstallStageHudLinks() {
  TheSniperHooks.setScopeAlpha = [](float alpha) {
    SetStageScopeAlpha(alpha);
  };
  TheSniperHooks.setGasMaskView = [](int32_t shown) {
    SetStageGoggleAlpha(shown ? 1.0f : 0.0f);
  };
  TheHeroCoverHooks.showActionArrow = [](int32_t side) {
    // TheHUD is read at each call because the HUD comes and goes with the stage while the hook
    // stays.
    if (TheHUD != nullptr) TheHUD->ShowActionArrow(side);
  };
  TheHeroCoverHooks.hideActionArrows = [] {
    if (TheHUD != nullptr) TheHUD->HideActionArrows();
  };
}

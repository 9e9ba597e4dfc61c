#include "game/stage/stagelinks.h"

#include "game/characters/herocover.h"
#include "game/characters/player.h"
#include "game/characters/sniper.h"
#include "game/entities/targetrange.h"
#include "game/hud/captainscene.h"
#include "game/hud/hudmanager.h"
#include "game/hud/scopeoverlays.h"
#include "game/hud/targetrange.h"
#include "game/overlay/hudlink.h"

void InstallStageHudLinks() {
  TheSniperHooks.setScopeAlpha = [](float alpha) {
    if (TheHudLink.setScopeAlpha != nullptr) TheHudLink.setScopeAlpha(alpha);
  };
  TheSniperHooks.setGasMaskView = [](int32_t shown) {
    if (TheHudLink.setGoggleAlpha != nullptr) TheHudLink.setGoggleAlpha(shown ? 1.0f : 0.0f);
  };
  TheHeroCoverHooks.showActionArrow = [](int32_t side) {
    if (TheHudLink.showActionArrow != nullptr) TheHudLink.showActionArrow(side);
  };
  TheHeroCoverHooks.hideActionArrows = [] {
    if (TheHudLink.hideActionArrows != nullptr) TheHudLink.hideActionArrows();
  };
}

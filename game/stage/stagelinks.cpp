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

namespace {

void showSubtitle(const char16_t* text, int32_t hold) {
  if (TheSubtitles != nullptr && text != nullptr) TheSubtitles->ShowSubtitle(text, hold);
}

void clearSubtitle() {
  if (TheSubtitles != nullptr) TheSubtitles->ClearSubtitle();
}

}  // namespace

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
  TheCaptainLinks.showSubtitle = showSubtitle;
  TheCaptainLinks.clearSubtitle = clearSubtitle;
  TheTargetRangeHooks.showSubtitle = [](const char16_t* text) { showSubtitle(text, 0); };
  TheTargetRangeHooks.clearSubtitle = clearSubtitle;
  TheTargetRangeHooks.leaveSniperMode = [] {
    if (PlayerEntity* hero = ControlledHero()) hero->SetSniperMode(0);
  };
  HudCaptainSceneRunning = [] { return CaptainScene != nullptr && !CaptainSceneDone; };
  // The range counts as running for the whole visit, not only during a
  // challenge: its manager exists from the range's load to its end.
  HudTargetRangeRunning = [] { return TheTargetRange != nullptr; };
}

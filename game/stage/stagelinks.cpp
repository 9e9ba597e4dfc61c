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

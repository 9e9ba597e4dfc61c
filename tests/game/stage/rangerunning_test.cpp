// Whether the HUD counts the target range as running.
#include <gtest/gtest.h>

#include "game/entities/targetrange.h"
#include "game/hud/hudmanager.h"

namespace {

// The sniper rifle hides the health bar everywhere but on the range, and the
// range lasts from its load to its end, between challenges too.
TEST(HudRangeRunning, TheRangeCountsAsRunningWhileItsManagerExists) {
  TargetRange* kept = TheTargetRange;
  TheTargetRange = nullptr;
  EXPECT_FALSE(HudTargetRangeRunning()) << "no range";
  TargetRange range;
  TheTargetRange = &range;
  for (int32_t mode : {int32_t(TRS_TRAINING), int32_t(TRS_CHALLENGE_RUNNING), int32_t(TRS_CHALLENGE_LIST)}) {
    range.mode = mode;
    EXPECT_TRUE(HudTargetRangeRunning()) << "mode " << mode;
  }
  TheTargetRange = kept;
}

}  // namespace

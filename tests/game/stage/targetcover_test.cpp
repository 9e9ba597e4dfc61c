// What a range target learns from the stage about the controlled hero when it
// is struck: whether he is at his cover point in action mode, and whether he
// is out of it, aiming. A board struck while he hides behind his cover in the
// training's cover steps asks for the instructor's hint to pop out.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "game/ai/actionpointmode.h"
#include "game/entities/hidingpoints.h"
#include "game/entities/targetentity.h"
#include "game/entities/targetrange.h"
#include "game/stage/objecthooks_glass.h"
#include "game/tovenar/tovenar.h"
#include "hero_pair.h"
#include "shell_fixture.h"

namespace {

// The training's manager as the target reaches it: the clips and the lines
// it asks for.
class TrainingRange final : public TargetRange {
 public:
  void RequestTrainingStep(int32_t clip) override { clips.push_back(clip); }
  void ShowSubtitle(const char* id) override { lines.push_back(id); }
  std::vector<int32_t> clips;
  std::vector<std::string> lines;
};

class TargetCover : public shelltest::ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    TexpInstallGameExports();
    stagetest::MakeHeroPair(heroes);
    savedMode = TheActionPointMode;
    mode = std::make_unique<ActionPointMode>();
    BeginGlassWorld();
  }
  void TearDown() override {
    EndGlassWorld();
    mode.reset();
    TheActionPointMode = savedMode;
    for (PlayerEntity* h : heroes) delete h;
    ShellTest::TearDown();
  }
  PlayerEntity* heroes[2] = {};
  ActionPointMode* savedMode = nullptr;
  std::unique_ptr<ActionPointMode> mode;
  HidingPointEntity cover{0};
};

TEST_F(TargetCover, ACoverHitIsOneAtTheCoverPointAndOnlyOneFromHidingEarnsTheHint) {
  struct Case {
    const char* what;
    int32_t controlMode, modeKind;
    bool hasCover, running, out;
    int32_t coverHit, popOutHit;
    bool hint;
  } cases[] = {
      {"free to move", HCM_EXPLORE, ACTIONMODE_NONE, false, false, false, 0, 0, false},
      {"running to his cover", HCM_ACTION, ACTIONMODE_SINGLE, true, true, false, 0, 0, false},
      {"hiding behind a single cover", HCM_ACTION, ACTIONMODE_SINGLE, true, false, false, 1, 0, true},
      {"out of a single cover", HCM_ACTION, ACTIONMODE_SINGLE, true, false, true, 1, 1, false},
      {"hiding in a wave fight", HCM_ACTION, ACTIONMODE_WAVES, true, false, false, 1, 0, true},
      {"out in a wave fight", HCM_ACTION, ACTIONMODE_WAVES, true, false, true, 1, 1, false},
      {"the mode ended under him", HCM_ACTION, ACTIONMODE_NONE, true, false, false, 0, 0, false},
      {"in control mode 1 with no cover", HCM_ACTION, ACTIONMODE_SINGLE, false, false, false, 0, 0, false},
      // The flag left over from a cover the hero has left says nothing.
      {"free to move, the flag still set", HCM_EXPLORE, ACTIONMODE_SINGLE, true, false, true, 0, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    heroes[0]->SetControlMode(c.controlMode);
    mode->modeKind = c.modeKind;
    mode->currentCover = c.hasCover ? &cover : nullptr;
    mode->movingToCover = c.running ? 1 : 0;
    mode->heroPoppedOut = c.out ? 1 : 0;
    for (int32_t step : {12, 13, 15}) {
      TrainingRange range;
      range.mode = TRS_TRAINING;
      range.trainingStep = step;
      TargetEntity target("target");
      target.manager = &range;
      target.Reset(0, 0);
      // A strike on the rim, then one more: the hint is asked for once.
      target.TakeZoneDamage(ZVector{0, 0, 0, 1}, 31);
      target.TakeZoneDamage(ZVector{0, 0, 0, 1}, 31);
      EXPECT_EQ(target.coverHit, c.coverHit) << "step " << step;
      EXPECT_EQ(target.popOutHit, c.popOutHit) << "step " << step;
      const bool hinted = c.hint && step != 12;
      EXPECT_EQ(range.clips, hinted ? std::vector<int32_t>{15} : std::vector<int32_t>{}) << "step " << step;
      EXPECT_EQ(range.lines, hinted ? std::vector<std::string>{"STR_BT015"} : std::vector<std::string>{})
          << "step " << step;
      EXPECT_EQ(target.health, 8.0f) << "the strikes do their damage all the same";
    }
  }
  // Another hero under the player's control: the cover is not his.
  heroes[0]->SetControlMode(HCM_ACTION);
  mode->modeKind = ACTIONMODE_SINGLE;
  mode->currentCover = &cover;
  mode->movingToCover = mode->heroPoppedOut = 0;
  PlayerEntity::controlledHero = 1;
  TrainingRange range;
  range.mode = TRS_TRAINING;
  range.trainingStep = 15;
  TargetEntity target("target");
  target.manager = &range;
  target.Reset(0, 0);
  target.TakeZoneDamage(ZVector{0, 0, 0, 1}, 31);
  EXPECT_EQ(target.coverHit, 0);
  EXPECT_TRUE(range.clips.empty());
  PlayerEntity::controlledHero = 0;
}

}  // namespace

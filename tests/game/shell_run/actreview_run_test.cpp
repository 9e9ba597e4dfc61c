// The review of an act as a player meets it: a profile whose story stands at
// the second act's last stage (the helicopter's rooftop) is continued from
// the main menu; the stage is ended from the developer menu, and, as the
// story's next entry is the captain's office, the debrief goes on from the
// stage page to the act's review page: its lines come up with the captain's
// comments on the damage (the demo has no clip of it for this act: it is
// passed over) and the evidence, the ratings and the overall grade, then the
// rewards; a press leaves it for the save prompt.
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "tests/game/shell_run/game_run.h"
#include "tests/game/shell_run/profile_run.h"
#include "tools/assetkit/assetkit.h"
#include "tools/demodata/demo_heli.h"

namespace {

using gamerun::GameRun;
using gamerun::Picture;
using gamerun::RunResult;

// The title, the profile loaded, Continue (the main menu's highlight rests on
// it), the stage played and ended from the developer menu (combat, Main Game
// Debug, End Level), the stage page's reveal skipped and the page left.
const std::string kActReviewScript = gamerun::kProfileToMainMenu + R"(key RETURN
wait press fire to start
key RETURN
wait play starts
frames 60
key F10
frames 2
key RIGHT
frames 2
key DOWN
frames 2
key RETURN
frames 2
key RETURN
wait PostLevelDeBriefGameState: line 0 revealed
key RETURN
wait PostLevelDeBriefGameState: the reveal was skipped
draw on
frames 30
shot stage.bmp
draw off
key RETURN
wait PostLevelDeBriefGameState: the review page of act 2 opens
wait PostLevelDeBriefGameState: review line 5 revealed
wait PostLevelDeBriefGameState: the review has ended
draw on
frames 30
shot review.bmp
draw off
key RETURN
wait PostLevelDeBriefGameState: the save prompt is open
frames 10
quit
)";

class ActReviewRun : public GameRun {};

TEST_F(ActReviewRun, TheLastStageOfAnActLeadsFromTheStagePageToTheActsReview) {
  writeData(demodata::Options{false, {}});
  // The story standing at the helicopter's stage, with a game to continue.
  gamerun::WriteProfile(folder_ + "data/quellwick2/", {{gamerun::kCampaignStageWord, demodata::DemoHeliLayout::kWorld},
                                                       {gamerun::kFurthestStepWord, 6},
                                                       {gamerun::kContinueWord, 1}});
  const RunResult r = runScript(kActReviewScript, {"--frames", kFrameCap, "--debug-menu"});
  expectClean(r);
  expectInOrder(r.log, {"FrontEndGameState: starting stage 7",
                        "MainGameGameState::EndStage: world 7 ends",
                        "PostLevelDeBriefGameState: debrief of act 2 stage 3",
                        "PostLevelDeBriefGameState: the stage page is left for the review page",
                        "PostLevelDeBriefGameState: review ratings",
                        "PostLevelDeBriefGameState: the review page of act 2 opens",
                        "PostLevelDeBriefGameState: review line 0 revealed",
                        "PostLevelDeBriefGameState: damage comment",
                        "PostLevelDeBriefGameState: review line 3 revealed",
                        "PostLevelDeBriefGameState: evidence comment",
                        "PostLevelDeBriefGameState: review rewards",
                        "PostLevelDeBriefGameState: the review has ended",
                        "PostLevelDeBriefGameState: the review page is left",
                        "PostLevelDeBriefGameState: the save prompt is open"});
  // The demo's speech package holds the evidence comments but no damage
  // comment of act 2: that one is skipped without holding the reveal.
  EXPECT_NE(r.log.find("damage comment cappel_dam_l2_"), std::string::npos) << r.log;
  const size_t evidence = r.log.find("evidence comment cappel_evid_");
  ASSERT_NE(evidence, std::string::npos) << r.log;
  const std::string evidenceLine = r.log.substr(evidence, r.log.find('\n', evidence) - evidence);
  EXPECT_EQ(evidenceLine.find("is missing"), std::string::npos) << evidenceLine;
  // The review page comes up on orange-brown strips and panel (the strips'
  // pictures are drawn at random, their shade varies); the stage page shows
  // none of that colour.
  Picture stage, review;
  ASSERT_TRUE(stage.Read(folder_ + "stage.bmp"));
  ASSERT_TRUE(review.Read(folder_ + "review.bmp"));
  auto orange = [](const Picture& p) {
    return p.Count(0, 0, p.width, p.height, [](int r, int g, int b) { return r >= 80 && r > g && g > b && r > b + 50; });
  };
  const int onStage = orange(stage), onReview = orange(review);
  EXPECT_GT(onReview, stage.width * stage.height / 16) << onStage << " " << onReview;
  EXPECT_LT(onStage * 4, onReview) << onStage << " " << onReview;
  // The six labels end a little left of the centre, beside their values, and
  // read as words a player knows ("Damage", "Rating"): they stay on the
  // panel, clear of its left quarter; a label that spells its key out in
  // full runs off to the screen's left edge.
  auto light = [](int r, int g, int b) { return r > 190 && g > 190 && b > 190; };
  const int top = review.height * 95 / 480, bottom = review.height * 245 / 480;
  EXPECT_EQ(review.Count(0, top, review.width * 150 / 640, bottom, light), 0);
  EXPECT_GT(review.Count(review.width * 150 / 640, top, review.width * 285 / 640, bottom, light), 500);
}

// A profile whose act record so far is a model one (the evidence found, a
// good share of the enemies disarmed and none executed, no damage) and whose
// other acts were all closed with the worst rating: the review rates the act
// as the perfect cop's and grants its mugshot and, as the five acts' worst
// ratings are now all in, the cheat of the worst acts is looked up and
// granted; the notices say so.
TEST_F(ActReviewRun, AModelActEarnsItsMugshotAndACheatIsUnlocked) {
  writeData(demodata::Options{false, {}});
  // Words of the act's record follow the totals' 92 words in the profile.
  constexpr int kAct = 92;
  constexpr int kWorstActWord = 89;
  gamerun::WriteProfile(folder_ + "data/quellwick2/", {{gamerun::kCampaignStageWord, demodata::DemoHeliLayout::kWorld},
                                                       {gamerun::kFurthestStepWord, 6},
                                                       {gamerun::kContinueWord, 1},
                                                       {kWorstActWord, 0x3E},
                                                       {kAct + 1, 9},
                                                       {kAct + 3, 4},
                                                       {kAct + 54, 10}});
  const RunResult r = runScript(kActReviewScript, {"--frames", kFrameCap, "--debug-menu"});
  expectClean(r);
  expectInOrder(r.log, {"PostLevelDeBriefGameState: review ratings 1 1 1 1 1, overall 0",
                        "PostLevelDeBriefGameState: the review page of act 2 opens",
                        "PostLevelDeBriefGameState: review rewards: reward 1, range 1, cheat 1, mugshot 6",
                        "PostLevelDeBriefGameState: the review has ended"});
  // Below the ratings the notices: "New cheat unlocked", then the new
  // challenge of the range the act's best time earned.
  Picture review;
  ASSERT_TRUE(review.Read(folder_ + "review.bmp"));
  auto light = [](int r0, int g, int b) { return r0 > 190 && g > 190 && b > 190; };
  const int sx = review.width, sy = review.height;
  EXPECT_GT(review.Count(sx * 150 / 640, sy * 262 / 480, sx * 490 / 640, sy * 290 / 480, light), 400) << "the cheat";
  EXPECT_GT(review.Count(sx * 150 / 640, sy * 290 / 480, sx * 490 / 640, sy * 318 / 480, light), 400) << "the range";
}

}  // namespace

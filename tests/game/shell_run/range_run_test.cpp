// The target range run as a player would: from the front end's police HQ
// into the shooting gallery with a profile that has the first challenge
// unlocked; the challenge list opens, the first challenge is chosen, its
// intro shown and confirmed, its six waves of targets come up and go down,
// the outro gives its grade, and the list's quit leaves the range by way of
// the save screen.
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <sstream>

#include "tests/game/shell_run/game_run.h"
#include "tests/game/shell_run/profile_run.h"
#include "tools/assetkit/assetkit.h"

namespace {

using gamerun::GameRun;
using gamerun::Picture;
using gamerun::RunResult;
namespace script = gamerun::script;

const std::string kScript = gamerun::kProfileToChallengeList + R"(shot list.bmp
key DOWN
frames 20
key RETURN
wait PauseMenu: challenge 0 chosen
frames 170
shot intro.bmp
key RETURN
wait CTargetManager: challenge 0 starts
frames 400
shot wave.bmp
wait CTargetManager: challenge 0 ends
wait PauseMenu: the outro
frames 80
shot outro.bmp
# Back to the list, and out of the range by its quit: the save is offered
# (and declined), then the front end is back.
key RETURN
frames 150
key UP
frames 20
key RETURN
wait the save screen is open
frames 100
key ESCAPE
wait FrontEndGameState: title screen
frames 10
quit
)";

bool white(int r, int g, int b) { return r > 200 && g > 200 && b > 200; }

class RangeRun : public GameRun {};

TEST_F(RangeRun, TheShootingGalleryRunsTheFirstChallengeThroughItsWavesToItsGrade) {
  writeData(demodata::Options{false, {}});
  gamerun::WriteRangeProfile(folder_ + "data/quellwick2/", {0});
  const RunResult r = runScript(kScript, {"--frames", gamerun::GameRun::kFrameCap});
  expectClean(r);
  // The police HQ's entry starts the range with its challenge list; the
  // challenge chosen there runs its six waves of five targets each (nothing
  // is hit) and fails.
  GameRun::expectInOrder(r.log, {"CTargetManager: the range starts in state 2",
                                 "MainGameGameState::UpdateManagers: play starts",
                                 "PauseMenu: the challenge list is open",
                                 "PauseMenu: challenge 0 chosen",
                                 "PauseMenu: the challenge begins",
                                 "CTargetManager: challenge 0 starts",
                                 "CTargetManager: wave 0 of challenge 0",
                                 "CTargetManager: wave 1 of challenge 0",
                                 "CTargetManager: wave 2 of challenge 0",
                                 "CTargetManager: wave 3 of challenge 0",
                                 "CTargetManager: wave 4 of challenge 0",
                                 "CTargetManager: wave 5 of challenge 0",
                                 "CTargetManager: challenge 0 ends: 0 of 30, 0%, grade 0",
                                 "PauseMenu: the outro of challenge 0: grade 0, 0%",
                                 "PauseMenu: the challenge list is open",
                                 "PauseMenu: leaving the target range",
                                 "MainGameGameState::OpenSaveScreen: the save screen is open",
                                 "MainGameGameState::UpdateSaveScreen: the save screen has closed",
                                 "FrontEndGameState: title screen",
                                 "GameShutdown: shutting down",
                                 "Resource list is clean"});
  EXPECT_EQ(r.log.find("CTargetManager: wave 6"), std::string::npos) << "six waves only";
  // The civilians that stood on the near lane's first points leave by the
  // empty routes the table holds for them, which is no fault to report.
  EXPECT_EQ(r.log.find("no route"), std::string::npos);

  // The list: its title in the pause menu's orange, its labels in white and grey.
  Picture list;
  ASSERT_TRUE(list.Read(folder_ + "list.bmp")) << r.log;
  const int orange = list.Count(200, 135, 440, 165, [](int r0, int g, int b) { return r0 > 200 && g > 120 && g < 210 && b < 80; });
  EXPECT_GT(orange, 100) << "the title \"Target Range\"";
  EXPECT_GT(list.Count(210, 170, 440, 340, white), 200) << "the labels";
  // The intro's lines, the counter over the running wave and the outro's lines.
  Picture intro, wave, outro;
  ASSERT_TRUE(intro.Read(folder_ + "intro.bmp"));
  ASSERT_TRUE(wave.Read(folder_ + "wave.bmp"));
  ASSERT_TRUE(outro.Read(folder_ + "outro.bmp"));
  EXPECT_GT(intro.Count(40, 185, 600, 335, white), 500) << "four lines of the intro";
  EXPECT_GT(wave.Count(240, 45, 400, 75, white), 60) << "the counter \"Targets 0/5\"";
  EXPECT_GT(wave.Count(0, 145, 640, 290, [](int r0, int g, int b) { return r0 > 100 && g > 90 && b < 40; }), 500)
      << "targets up on the range";
  EXPECT_GT(outro.Count(100, 225, 540, 335, white), 400) << "the failed challenge, its percentage and the prompt";
}

// The first machine-gun challenge played from the cover: the hero pops out
// and, wave by wave, sweeps the range from left to right and back with short
// bursts; the run scores well enough for a medal, which the list shows
// beside the challenge when it comes back.
std::string sweepingChallengeScript() {
  std::ostringstream s;
  s << gamerun::kProfileToChallengeList << R"(key RIGHT
frames 20
key RETURN
wait PauseMenu: challenge 6 chosen
frames 170
key RETURN
wait CTargetManager: challenge 6 starts
frames 100
hold W
)";
  // Each wave: the targets settle, then two sweeps of seventeen bursts, each
  // burst a little further along (the first wave starts from the far left).
  for (int wave = 0; wave < 6; ++wave) {
    s << "wait CTargetManager: wave " << wave << " of challenge 6\nframes 80\n";
    if (wave == 0)
      for (int i = 0; i < 8; ++i) s << "mouse -12 0\nframes 4\n";
    for (int direction : {1, -1})
      for (int i = 0; i < 17; ++i) s << "hold MOUSE1\nframes 12\nrelease MOUSE1\nmouse " << 12 * direction << " 0\n";
  }
  s << R"(release W
wait CTargetManager: challenge 6 ends
wait PauseMenu: the outro
frames 80
key RETURN
wait PauseMenu: the challenge list is open
frames 150
shot list.bmp
key RIGHT
frames 20
key RETURN
wait PauseMenu: challenge 6 chosen
frames 170
shot intro.bmp
quit
)";
  return s.str();
}

TEST_F(RangeRun, AChallengeShotFromCoverEarnsAMedalThatTheListShows) {
  writeData(demodata::Options{false, {}});
  gamerun::WriteRangeProfile(folder_ + "data/quellwick2/", {0, 6});
  const RunResult r = runScript(sweepingChallengeScript(), {"--frames", gamerun::GameRun::kFrameCap});
  expectClean(r);
  EXPECT_EQ(r.log.find("more than"), std::string::npos) << r.log;
  GameRun::expectInOrder(r.log, {"PauseMenu: challenge 6 chosen", "CTargetManager: challenge 6 starts",
                                 "HUD: weapon kind 8", "Combat: hero takes cover", "Combat: hero pops out",
                                 "CTargetManager: a target of kind 0 was hit; score 1 of 5",
                                 "CTargetManager: wave 5 of challenge 6", "CTargetManager: challenge 6 ends: ",
                                 "PauseMenu: the outro of challenge 6: grade ",
                                 "PauseMenu: the challenge list is open", "PauseMenu: challenge 6 chosen"});
  const size_t end = r.log.find("CTargetManager: challenge 6 ends: ");
  ASSERT_NE(end, std::string::npos) << r.log;
  int score = 0, deployed = 0, percent = 0, grade = 0;
  ASSERT_EQ(std::sscanf(r.log.c_str() + end, "CTargetManager: challenge 6 ends: %d of %d, %d%%, grade %d", &score,
                        &deployed, &percent, &grade),
            4);
  EXPECT_EQ(deployed, 30);
  // From cover a held trigger fires the uzi's whole burst: the counter drops
  // three rounds between the first press and its release.
  const size_t out = r.log.find("Combat: hero pops out");
  const size_t press = r.log.find("hold MOUSE1", out);
  const size_t release = r.log.find("release MOUSE1", press);
  ASSERT_NE(release, std::string::npos) << r.log;
  int rounds = 0;
  for (size_t at = r.log.find("HUD: ammunition", press); at < release; at = r.log.find("HUD: ammunition", at + 1))
    ++rounds;
  EXPECT_EQ(rounds, 3) << r.log.substr(press, release - press);
  EXPECT_GE(score * 10, deployed * 6) << "at least six in ten targets down";
  EXPECT_EQ(percent, score * 100 / deployed);
  EXPECT_GE(grade, 2) << "a medal";
  // The list back after the outro: the medal beside "Machine Gun 1" (right
  // column, first row: 25 units square centred at (57.5, 55); the demo's
  // medal textures are olive), none beside "Pistol 1", which has no medal.
  Picture list, intro;
  ASSERT_TRUE(list.Read(folder_ + "list.bmp")) << r.log;
  auto medal = [](int r0, int g, int b) { return g >= r0 && g > b + 15; };
  EXPECT_GT(list.Count(366, 174, 390, 197, medal), 100) << "the medal";
  EXPECT_LT(list.Count(196, 174, 220, 197, medal), 10) << "no medal";
  ASSERT_TRUE(intro.Read(folder_ + "intro.bmp"));
  EXPECT_GT(intro.Count(40, 265, 600, 295, white), 150) << "the line of the best so far";
}

// The main menu's first entry: the training, spoken by the instructor; its
// first steps send out the targets, shots take them down and leave their
// marks on them, and a minute without all of them down brings the reminder. Leaving through the pause menu from the free area starts a new
// game.
const std::string kTrainingScript = script::kToTheMainMenu + R"(key RETURN
frames 60
key RETURN
wait press fire to start
frames 10
key RETURN
wait CTargetManager: training step 6
frames 100
key MOUSE1
frames 30
key MOUSE1
frames 30
key MOUSE1
frames 30
shot training.bmp
wait CTargetManager: subtitle STR_BT002
frames 100
key ESCAPE
wait PauseMenu: open
frames 60
key DOWN
frames 15
key DOWN
frames 15
key DOWN
frames 15
key DOWN
frames 15
key RETURN
wait PauseMenu: quit?
frames 60
key DOWN
frames 15
key RETURN
wait FrontEndGameState: starting stage 1
frames 10
quit
)";

TEST_F(RangeRun, TheTrainingEntryStartsTheSpokenTrainingAndLeavingItStartsANewGame) {
  writeData(demodata::Options{false, {}});
  const RunResult r = runScript(kTrainingScript, {"--frames", gamerun::GameRun::kFrameCap});
  expectClean(r);
  EXPECT_EQ(r.log.find("btspeech\" did not open"), std::string::npos) << "the instructor speaks";
  GameRun::expectInOrder(r.log, {"CTargetManager: the range starts in state 0",
                                 "CTargetManager: subtitle STR_BT001 line 0",
                                 "CTargetManager: the training starts",
                                 "CTargetManager: training step 26",
                                 "CTargetManager: training step 1",
                                 "CTargetManager: training step 5",
                                 "CTargetManager: training step 6",
                                 "CTargetManager: subtitle STR_BT002 line 0",
                                 "PauseMenu: quit?",
                                 "PauseMenu: leaving the target range",
                                 "FrontEndGameState: starting stage 1",
                                 "GameShutdown: shutting down",
                                 "Resource list is clean"});
  // The targets are out on the range; each shot struck the board in front of
  // the hero in its bull and took it down, and the boards carry their marks
  // away with them (the demo's mark texture is a dark hole: a mark is a dark
  // pixel with the board's yellow on both sides).
  Picture shot;
  ASSERT_TRUE(shot.Read(folder_ + "training.bmp")) << r.log;
  auto board = [&shot](int x, int y) {
    int c[3];
    shot.At(x, y, c);
    return c[0] > 100 && c[1] > 90 && c[2] < 40;
  };
  int boardPixels = 0, marks = 0;
  for (int y = 100; y < 300; ++y)
    for (int x = 8; x < 632; ++x) {
      int c[3];
      shot.At(x, y, c);
      if (board(x, y)) ++boardPixels;
      if (c[0] + c[1] + c[2] < 120 && board(x - 8, y) && board(x + 8, y)) ++marks;
    }
  EXPECT_GT(boardPixels, 800) << "the targets";
  EXPECT_GT(marks, 10) << "bullet marks on the boards";
  size_t downed = 0;
  for (size_t at = r.log.find("target health is now 0"); at != std::string::npos;
       at = r.log.find("target health is now 0", at + 1))
    ++downed;
  EXPECT_EQ(downed, 3u) << "one shot in the bull takes a board down";
}

}  // namespace

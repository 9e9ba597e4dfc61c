// The target range's training played through to its end as a player plays
// it, from a profile (so the subtitles show): the first boards are shot from
// where the hero stands; the reminder to take cover comes when he waits too
// long; from the cover, popping out, he shoots the boards sent out to him and
// then the boards that carry a gun, whose bodies earn him the instructor's
// hint to shoot the gun instead; out of cover he takes the machine gun from
// the floor and, strafing along the range, clears two more rounds of boards;
// the instructor closes the training and the front end starts a new game.
// A second, shorter run throws grenades at the boards from the cover: the one
// that goes off while the hero is still out earns nothing, the one that goes
// off after he ducked back in earns the instructor's hint to pop out.
#include <string>

#include "tests/game/shell_run/game_run.h"
#include "tests/game/shell_run/profile_run.h"

namespace {

using gamerun::GameRun;
using gamerun::Picture;
using gamerun::RunResult;

// Rounds of shots from the cover (coverRound).
constexpr int kCoverRounds = 6;
// Passes along the range with the machine gun: a strafe to the right and one
// back, eight bursts each, twelve frames apart.
constexpr int kStrafePasses = 7, kStrafeBursts = 8, kBurstGap = 12;

// From the profile's main menu into the training, and the first five boards
// shot from where the hero stands, up to the instructor's call to take cover.
std::string firstBoardsScript() {
  std::string s = gamerun::kProfileToMainMenu + R"(key RETURN
frames 60
key RETURN
wait press fire to start
frames 10
key RETURN
wait CTargetManager: training step 6
frames 100
)";
  // The first five boards come to stand one behind the other in front of
  // him; a board shot down stands a few seconds before it leaves.
  for (int gap : {40, 40, 220, 100, 100, 100, 100, 100}) s += "key MOUSE1\nframes " + std::to_string(gap) + "\n";
  return s + "wait CTargetManager: training step 10\n";
}

// A round of shots from the cover: the look swept right and back across the
// range, a pistol shot at each of seventeen places.
std::string coverRound() {
  std::string s;
  for (int d : {12, -12})
    for (int i = 0; i < 17; ++i) s += "key MOUSE1\nframes 12\nmouse " + std::to_string(d) + " 0\n";
  return s;
}

std::string trainingScript() {
  std::string s = firstBoardsScript() + R"(wait CTargetManager: subtitle STR_BT014
frames 50
key SPACE
wait Combat: hero takes cover
hold W
frames 80
draw on
frames 2
shot cover.bmp
draw off
)";
  for (int i = 0; i < 8; ++i) s += "mouse -12 0\nframes 4\n";
  for (int round = 0; round < kCoverRounds; ++round) s += coverRound();
  // Out of the cover once the cover steps are over, to the machine gun on
  // the floor to his right.
  s += R"(release W
wait CTargetManager: training step 19
wait CTargetManager: training step 20
frames 30
key SPACE
wait Combat: hero leaves cover
wait CTargetManager: subtitle STR_BT012
frames 20
hold D
frames 24
release D
frames 40
hold W
frames 8
release W
frames 60
key Q
wait HUD: weapon kind 8
frames 30
hold S
frames 12
release S
hold A
frames 70
release A
frames 20
)";
  for (int pass = 0; pass < kStrafePasses; ++pass)
    for (const char* key : {"D", "A"}) {
      s += std::string("hold ") + key + "\n";
      for (int i = 0; i < kStrafeBursts; ++i) s += "key MOUSE1\nframes " + std::to_string(kBurstGap) + "\n";
      s += std::string("release ") + key + "\nframes 10\n";
    }
  s += R"(wait CTargetManager: subtitle STR_BT021
wait FrontEndGameState: starting stage 1
frames 10
quit
)";
  return s;
}

// The log from the first `from` up to the first `to` after it (empty when either is missing).
std::string between(const std::string& log, const std::string& from, const std::string& to) {
  const size_t a = log.find(from);
  const size_t b = a == std::string::npos ? a : log.find(to, a);
  return b == std::string::npos ? std::string() : log.substr(a, b - a);
}

size_t occurrences(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

class RangeTrainingRun : public GameRun {};

TEST_F(RangeTrainingRun, TheTrainingRunsFromTheFirstBoardsThroughCoverAndTheMachineGunToANewGame) {
  writeData(demodata::Options{false, {}});
  gamerun::WriteProfile(folder_ + "data/quellwick2/", {});
  const RunResult r = runScript(trainingScript(), {"--frames", kFrameCap});
  expectClean(r);
  expectInOrder(r.log, {"CTargetManager: the range starts in state 0",
                        "CTargetManager: the training starts",
                        "CTargetManager: training step 6",
                        "CTargetManager: training step 10",
                        "CTargetManager: subtitle STR_BT005 line 0",
                        // He waited: the reminder to take cover.
                        "CTargetManager: subtitle STR_BT014 line 0",
                        "CTargetManager: subtitle STR_BT006 line 0",
                        "Combat: hero takes cover at (0.0, 0.0, 130.0)",
                        "Combat: hero pops out",
                        "CTargetManager: training step 13",
                        "CTargetManager: subtitle STR_BT007 line 0",
                        "CTargetManager: training step 16",
                        "CTargetManager: subtitle STR_BT008 line 0",
                        // A board with a gun struck on its body: the hint, spoken.
                        "CTargetManager: subtitle STR_BT009 line 0",
                        "CTargetManager: the instructor answers with s_bt009.wav",
                        "CTargetManager: training step 19",
                        "CTargetManager: subtitle STR_BT010 line 0",
                        "Combat: hero leaves cover",
                        "CTargetManager: subtitle STR_BT012 line 0",
                        "Combat: hero holds weapon kind 8",
                        "CTargetManager: training step 22",
                        "CTargetManager: training step 23",
                        "CTargetManager: subtitle STR_BT021 line 0",
                        "CTargetManager: training step 25",
                        "FrontEndGameState: starting stage 1",
                        "GameShutdown: shutting down",
                        "Resource list is clean"});
  // The boards with a gun take no damage: a shot at the body earns the hint,
  // one at the gun sends the board away. Each of the five was struck.
  const std::string guns = between(r.log, "CTargetManager: training step 16", "CTargetManager: training step 19");
  EXPECT_GE(occurrences(guns, "target health is now 10"), 5u) << guns;
  EXPECT_EQ(occurrences(guns, "target health is now 0"), 0u) << guns;
  EXPECT_EQ(occurrences(r.log, "the instructor answers with"), 1u) << "the hint is given once";
  // Every board of the cover steps was struck with the hero out of his cover,
  // as the instructor asks: no hint to pop out.
  EXPECT_EQ(r.log.find("STR_BT015"), std::string::npos);
  // The two rounds with the machine gun: ten boards down (a board shot down
  // may be struck again on its way out).
  const std::string last = between(r.log, "CTargetManager: training step 22", "CTargetManager: subtitle STR_BT021");
  EXPECT_GE(occurrences(last, "target health is now 0"), 10u) << last;

  // From the cover the five boards stand spread along the range, and the
  // instructor's line shows as a subtitle below them.
  Picture cover;
  ASSERT_TRUE(cover.Read(folder_ + "cover.bmp")) << r.log;
  EXPECT_GT(cover.Count(0, 120, 640, 300, [](int r0, int g, int b) { return r0 > 100 && g > 90 && b < 40; }), 1500)
      << "the boards";
  EXPECT_GT(cover.Count(100, 370, 540, 400, [](int r0, int g, int b) { return r0 > 180 && g > 180 && b > 180; }), 300)
      << "the subtitle";
}

// The grenades are thrown from the cover at the boards of the second cover
// step: the stick held forward keeps the hero out of his cover while the
// first goes off; he lets go of the stick after the second throw, ducks back
// in (the throw ends first), and that grenade goes off among the boards with
// him in cover.
std::string grenadesFromCoverScript() {
  std::string s = firstBoardsScript() + R"(frames 50
key SPACE
wait Combat: hero takes cover
hold W
frames 80
)";
  for (int i = 0; i < 8; ++i) s += "mouse -12 0\nframes 4\n";
  // One round clears the first cover step's boards; back in cover, the next
  // boards come out.
  s += coverRound() + R"(release W
wait Combat: hero pops in
wait CTargetManager: training step 15
frames 60
hold W
wait Combat: hero pops out
frames 30
hold MOUSE2
frames 20
release MOUSE2
wait Combat: hero throws a grenade
wait Combat: look-at event
frames 30
hold MOUSE2
frames 20
release MOUSE2
wait Combat: hero throws a grenade
release W
wait Combat: hero pops in
wait CTargetManager: subtitle STR_BT015
frames 60
draw on
frames 2
shot hint.bmp
draw off
frames 10
quit
)";
  return s;
}

TEST_F(RangeTrainingRun, ABoardStruckWhileTheHeroIsBackInCoverEarnsTheHintToPopOutOnce) {
  writeData(demodata::Options{false, {}});
  gamerun::WriteProfile(folder_ + "data/quellwick2/", {});
  const RunResult r = runScript(grenadesFromCoverScript(), {"--frames", kFrameCap});
  expectClean(r);
  expectInOrder(r.log, {"CTargetManager: training step 12",
                        "Combat: hero takes cover at (0.0, 0.0, 130.0)",
                        "CTargetManager: training step 15",
                        "Combat: hero pops out",
                        "Combat: hero throws a grenade, 1 left",
                        "Combat: look-at event",
                        "target health is now 10",
                        "Combat: hero throws a grenade, 0 left",
                        "Combat: hero pops in",
                        "Combat: look-at event",
                        "CTargetManager: subtitle STR_BT015 line 0",
                        "CTargetManager: the instructor answers with s_bt015.wav",
                        "GameShutdown: shutting down",
                        "Resource list is clean"});
  // The first blast struck boards while the hero was out of his cover: no hint.
  const std::string out =
      between(r.log, "Combat: hero throws a grenade, 1 left", "Combat: hero throws a grenade, 0 left");
  EXPECT_NE(out.find("target health is now"), std::string::npos) << out;
  EXPECT_EQ(out.find("STR_BT015"), std::string::npos) << out;
  // The second struck two boards with him in cover; the hint came with the
  // first of them, and once.
  const std::string in = between(r.log, "CTargetManager: subtitle STR_BT015", "GameShutdown: shutting down");
  EXPECT_GE(occurrences(in, "target health is now"), 2u) << in;
  EXPECT_EQ(occurrences(r.log, "subtitle STR_BT015 line"), 1u);
  EXPECT_EQ(occurrences(r.log, "the instructor answers with"), 1u);

  // The player reads the hint below the range.
  Picture hint;
  ASSERT_TRUE(hint.Read(folder_ + "hint.bmp")) << r.log;
  EXPECT_GT(hint.Count(100, 370, 540, 400, [](int r0, int g, int b) { return r0 > 180 && g > 180 && b > 180; }), 300)
      << "the subtitle";
}

}  // namespace

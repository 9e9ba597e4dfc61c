// The minigun boss's arena played by the game program, run headless with a
// script in place of the player: Tamsk appears with the arena's wave, walks
// from the centre to the position from which he can fire at the hero, fires
// bursts there, and after the hero's hits walks back to the centre and throws
// a grenade that lands 380 units short of the hero, towards Tamsk, and 60 to
// the side; the hero's fire brings him down, his death asks for the closing
// video and the stage ends after it. The run ends with no error line and
// nothing left on the heap.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "game_run.h"
#include "tools/demodata/demo_tamsk.h"
#include "tools/demodata/demodata.h"

namespace {

using demodata::DemoTamskLayout;
using gamerun::GameRun;
using gamerun::Picture;
using gamerun::RunResult;
namespace script = gamerun::script;

struct Step {
  int step = 0, position = 0, group = 0;
  float x = 0, y = 0, z = 0;
};
// Tamsk's "step N at position P (hero's group G, ...) at (x, y, z)" lines.
std::vector<Step> steps(const std::string& log) {
  std::vector<Step> found;
  const std::string key = "CCharacterRequestTamsk: step ";
  for (size_t at = log.find(key); at != std::string::npos; at = log.find(key, at + 1)) {
    Step s;
    int phase = 0;
    if (std::sscanf(log.c_str() + at + key.size(), "%d at position %d (hero's group %d, phase %d) at (%f, %f, %f)",
                    &s.step, &s.position, &s.group, &phase, &s.x, &s.y, &s.z) == 7)
      found.push_back(s);
  }
  return found;
}

// Into the arena; a picture as Tamsk begins his first burst from position
// 1. A run on a fixed frame time starts from a fixed seed, so his choices
// are the same in every run, but the script does not count on which they
// are (other data would draw them otherwise): four times, a few shots at
// him while he fires from position 1 (the hit sends him back to the
// centre), then a pause while he decides there (a grenade, or a taunt and a
// strafing run) until he fires from 1 again. At most a one in a hundred
// chance of no grenade in four visits.
// Then shots until he falls and the stage ends. Before the first round the
// hero stands until his radio comment has played both its parts: the second
// follows once the click's sound has played.
std::string tamskScript() {
  std::string s = script::Stage("wait step 3 at position 1\n" + script::Shot("burst.bmp"));
  s += "wait STR_DRESKO_HURRYUP_1 line 1\n";
  for (int round = 0; round < 4; ++round) {
    s += "wait step 3 at position 1\n";
    s += "frames 20\n";
    s += script::Fire(5, 12) + "wait step 6 at position 4\nframes 150\n";
  }
  s += "wait step 3 at position 1\n" + script::Fire(90, 12) + "wait EndStage: world 40 ends\nframes 50\nquit\n";
  return s;
}

class TamskRun : public GameRun {};

TEST_F(TamskRun, HeRunsHisPatternThrowsAGrenadeBesideTheHeroAndHisDeathEndsTheStageWithItsVideo) {
  writeData(demodata::Options{false, {}});
  const RunResult r =
      runScript(tamskScript(), {"--world", std::to_string(DemoTamskLayout::kWorldIndex), "--frames", gamerun::GameRun::kFrameCap});
  expectCleanAndLoaded(r);
  EXPECT_EQ(r.log.find("Could not find 'grenade.obe'"), std::string::npos) << "the grenade has its model";
  EXPECT_EQ(r.log.find("no action point of group"), std::string::npos) << "the arena has all his positions";

  // The section of act 5 only sets its flag; the wave brings Tamsk out.
  GameRun::expectInOrder(r.log, {"HandleBossSectionBegin: act 5 stage 2", "ActionPoint wave 0 has 1 enemies",
                                 "Fight: boss_tamsk appears at (0.0, 60.0, 1000.0)"});

  // His pattern: from the centre (4) he walks (8) to position 1, from which
  // he can fire at the hero's group 0: spin-up (3) and burst (4); hit there,
  // he walks back to the centre, where the next decision is the grenade (11)
  // or a taunt (7).
  const std::vector<Step> s = steps(r.log);
  ASSERT_GE(s.size(), 8u) << r.log;
  EXPECT_EQ(s[0].step, 8);
  EXPECT_EQ(s[0].position, 4);
  EXPECT_EQ(s[1].step, 6);
  EXPECT_EQ(s[1].position, 1);
  EXPECT_NEAR(s[1].z, DemoTamskLayout::kPositions[1][2], 10.0f) << "he walked to position 1";
  EXPECT_NEAR(s[1].y, DemoTamskLayout::kPlatformHeight, 1.0f);
  EXPECT_EQ(s[2].step, 3);
  EXPECT_EQ(s[3].step, 4);
  bool grenadeAtCentre = false;
  for (const Step& st : s) grenadeAtCentre |= st.step == 11 && st.position == 4;
  EXPECT_TRUE(grenadeAtCentre) << r.log;
  GameRun::expectInOrder(r.log, {"CCharacterRequestTamsk: step 3 at position 1", "CCharacterRequestTamsk: hit at position 1",
                                 "CCharacterRequestTamsk: step 8 at position 1",
                                 "CCharacterRequestTamsk: step 11 at position 4",
                                 "CCharacterRequestTamsk: a grenade at the hero"});

  // Where the grenade goes: 380 units from the hero towards Tamsk (at the
  // centre, straight ahead) and 60 to the side.
  const std::string key = "CCharacterRequestTamsk: a grenade at the hero (";
  const size_t at = r.log.find(key);
  ASSERT_NE(at, std::string::npos) << r.log;
  int bounces = 0;
  float x = 0, y = 0, z = 0;
  ASSERT_EQ(std::sscanf(r.log.c_str() + at + key.size(), "%d bounces) towards (%f, %f, %f)", &bounces, &x, &y, &z), 4);
  EXPECT_GE(bounces, 3);
  EXPECT_LE(bounces, 5);
  const float* h = DemoTamskLayout::kHeroAt;
  EXPECT_NEAR(std::fabs(x - h[0]), 60.0f, 3.0f);
  EXPECT_NEAR(std::sqrt((y - h[1]) * (y - h[1]) + (z - h[2]) * (z - h[2])), 380.0f, 3.0f);

  // The hero standing still so long, his comment comes over the radio (no
  // partner in the arena): the radio clicks between its two parts, each
  // with its subtitle.
  GameRun::expectInOrder(r.log, {"Speech: line \"r1_s_dreskohurryup1.wav\"", "Subtitle: STR_DRESKO_HURRYUP_1 line 0",
                                 "Speech: the radio clicks (voice", "Subtitle: STR_DRESKO_HURRYUP_1 line 1"});
  // That click is heard, and so is every later comment's: the run's sound
  // plays by its frames, so the fight's sounds end in game time as they
  // would in play and leave voices free.
  const size_t firstLine = r.log.find("Speech: line \"r1_s_dreskohurryup1.wav\"");
  const size_t click = r.log.find("the radio clicks (voice", firstLine == std::string::npos ? 0 : firstLine);
  ASSERT_NE(click, std::string::npos) << r.log;
  EXPECT_NE(r.log.compare(click, 26, "the radio clicks (voice -1"), 0) << "the click is heard";
  EXPECT_EQ(r.log.find("the radio clicks (voice -1"), std::string::npos) << "every click is heard";
  EXPECT_EQ(r.log.find("Tamsk dies; his last words on voice -1"), std::string::npos) << "his death line is heard";

  // His death asks for the closing video and the stage ends after it.
  GameRun::expectInOrder(r.log, {"CCharacterRequestTamsk: Tamsk dies", "the closing video 20 is requested",
                                 "VideoPlaybackGameState:", "cs_l5s6", "MainGameGameState::EndStage: world 40 ends",
                                 "GameShutdown: shutting down", "Resource list is clean"});

  // Tamsk on his raised floor at position 1, in the hero's sight as his burst begins.
  Picture shot;
  ASSERT_TRUE(shot.Read(folder_ + "burst.bmp")) << r.log;
  const int purple = shot.Count(240, 150, 400, 300, [](int r0, int g, int b) { return r0 > 110 && b > 100 && g < 70; });
  EXPECT_GT(purple, 300) << "Tamsk's jacket ahead of the hero";
}

}  // namespace

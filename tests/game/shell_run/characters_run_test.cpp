// How the people of a stage look, in the character yard: the actor ahead
// plays his animation when play starts (its explosion goes off, its events
// give him an expression and name him the scene's speaker) and shows his
// see-through visor in the late pass; Dresko's badge is drawn in the second
// pass; the gas mask he walks over goes on his head; left waiting, he tells
// the player to hurry up; the developer's
// character labels name the actor where he stands; and the fire bombs he
// throws burn him when he walks into them, and he rolls out of them.
#include <gtest/gtest.h>

#include <string>

#include "game_run.h"
#include "tools/demodata/demo_characters.h"
#include "tools/demodata/demodata.h"

namespace {

using demodata::DemoCharactersLayout;
using gamerun::GameRun;
using gamerun::Picture;
using gamerun::RunResult;
namespace script = gamerun::script;

// Main Game Debug > Display Char Idents (its fourteenth item), then the
// menus closed again.
std::string charIdentsItem() {
  std::string s = "key F10\nframes 2\nkey RIGHT\nframes 2\nkey DOWN\nframes 2\nkey RETURN\nframes 2\n";
  for (int i = 0; i < 13; ++i) s += "key DOWN\nframes 2\n";
  return s + "key RETURN\nframes 2\nkey F10\nwait menus closed\nframes 10\n";
}

// The mask's unlit grey; the badge's yellow; the visor's cyan over the
// actor's face; the labels' light grey.
bool maskGrey(int r, int g, int b) { return r == g && g == b && r >= 40 && r <= 56; }
bool badge(int r, int g, int b) { return r > 200 && g > 170 && b < 80; }
bool visor(int r, int g, int b) { return b > r + 40 && g > r + 40; }
bool label(int r, int g, int b) { return r > 120 && r - g < 12 && g - r < 12 && g - b < 12 && b - g < 12; }

class CharactersRun : public GameRun {};

TEST_F(CharactersRun, TheActorPlaysHisSceneTheHeroWearsTheMaskHeFoundTheLabelsNameThePeopleAndFireBurns) {
  writeData(demodata::Options{false, {}});
  std::string play = script::kFadedIn + script::Shot("start.bmp") + "hold W\nwait Pickup [" +
                     DemoCharactersLayout::kMaskNode + "] taken\nrelease W\nframes 20\n" + script::Shot("masked.bmp") +
                     charIdentsItem() + script::Shot("labels.bmp");
  // Left waiting, he says so over the radio, his mouth moving with the line.
  play += "wait Speech: line \"r1_s_dresko\nframes 60\n";
  // Crouched, he throws every fire bomb he has, a short step back after
  // each (a throw is not taken up again while its pose still stands); the
  // last one puts out the oldest fire. Then he walks into the fires.
  play += "key LSHIFT\nframes 20\n";
  for (int left = DemoCharactersLayout::kFireBombs - 1; left >= 0; --left)
    play += "key MOUSE2\nwait a fire bomb, " + std::to_string(left) + " left\nframes 30\nhold S\nframes 4\nrelease S\nframes 6\n";
  play += "frames 30\nkey LSHIFT\nframes 30\nhold W\nwait Hero: hit, health\nrelease W\nframes 10\n";
  // Out of the fire with a roll to his left.
  play += "hold A\nframes 40\nkey LSHIFT\nframes 50\nrelease A\nframes 30\nquit\n";
  const RunResult r = runScript(script::Stage(play), {"--world", std::to_string(DemoCharactersLayout::kWorld),
                                                      "--frames", kFrameCap, "--debug-menu"});
  expectCleanAndLoaded(r);
  // Nothing of the yard's data is at fault (the engine's note that it rounds
  // the screen effect's capture target is no fault of the data).
  for (size_t at = r.log.find("ERROR"); at != std::string::npos; at = r.log.find("ERROR", at + 1)) {
    const size_t end = r.log.find('\n', at);
    const std::string line = r.log.substr(at, end == std::string::npos ? std::string::npos : end - at);
    EXPECT_NE(line.find("powers of two"), std::string::npos) << line;
  }
  // The actor's animation sets off its explosion as play starts; the
  // hero's look goes to it.
  expectInOrder(r.log, {"play starts", "** BOOM! **", "Combat: look-at event at", "RunScript: screenshot start.bmp",
                        std::string("Pickup [") + DemoCharactersLayout::kMaskNode + "] taken",
                        "RunScript: screenshot masked.bmp", "RunScript: screenshot labels.bmp"});
  // The actor's animation would hand itself on to an attached model: an
  // in-level scene has none, and says so.
  EXPECT_NE(r.log.find("\"attachanim\" needs attached models"), std::string::npos) << r.log;
  // Every line he says is among the stage's streams.
  EXPECT_EQ(r.log.find("is not among the loaded streams"), std::string::npos) << r.log;
  // Nine fire bombs thrown and burst; the fires burn the hero who walks
  // into them.
  expectInOrder(r.log, {"RunScript: screenshot labels.bmp", "Speech: line \"r1_s_dreskohurryup", "Subtitle: STR_DRESKO_HURRYUP_",
                        "Combat: hero throws a fire bomb, 0 left",
                        "Combat: fire bomb bursts at (", "Hero: hit, health", "HUD: health 49"});

  // The roll carries him well aside, further than a sidestep of that time.
  const size_t stop = r.log.rfind("Hero: stops at (");
  ASSERT_NE(stop, std::string::npos) << r.log;
  EXPECT_LT(std::stof(r.log.substr(stop + 16)), -200.0f) << r.log.substr(stop, 60);

  Picture start, masked, labels;
  ASSERT_TRUE(start.Read(folder_ + "start.bmp"));
  ASSERT_TRUE(masked.Read(folder_ + "masked.bmp"));
  ASSERT_TRUE(labels.Read(folder_ + "labels.bmp"));
  // The badge on his back (the second pass) and the visor on the actor's
  // face ahead of him (the late pass).
  EXPECT_GT(start.Count(280, 340, 360, 400, badge), 300);
  EXPECT_GT(start.Count(300, 240, 340, 280, visor), 4);
  // No mask on his head until he has found it; then it shows beside it.
  EXPECT_LT(start.Count(260, 260, 380, 340, maskGrey), 10);
  EXPECT_GT(masked.Count(260, 260, 380, 340, maskGrey), 150);
  // The labels: the actor's name, his animation and his weapon's state
  // under where he stands; none before they were switched on.
  EXPECT_LT(masked.Count(300, 310, 420, 360, label), 10);
  EXPECT_GT(labels.Count(300, 310, 420, 360, label), 100);
}

}  // namespace

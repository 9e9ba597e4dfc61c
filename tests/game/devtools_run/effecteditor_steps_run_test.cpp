// The effect editor's own keys in a real run: a new sparks effect is given a
// second key (Right on the header's first row), its texture is stepped to the
// next texture of the effects package and back (Right and Left on the texture
// row), and each state is saved as a script that says so.
#include <string>
#include <vector>

#include "tests/game/shell_run/game_run.h"

namespace {

using gamerun::GameRun;
using gamerun::RunResult;

std::string StepsPress(const std::string& key) { return "key " + key + "\nframes 4\n"; }

// The editor's section key (B): header, keys, parameters in turn.
const std::string kStepsSectionKey = "48";

// fxeditor > Effects > Save Current, then the menus close.
const std::string kStepsSave = "key F10\nframes 2\nkey RIGHT\nframes 2\nkey DOWN\nframes 2\nkey RETURN\nframes 2\n"
                               "key DOWN\nframes 2\nkey DOWN\nframes 2\nkey DOWN\nframes 2\nkey DOWN\nframes 2\n"
                               "key RETURN\nwait CEffectEditor::SaveEffect:\nwait menus closed\nframes 30\n";

std::string StepsScript() {
  // gamestate > File > New State > the effect editor (the fourth).
  std::string s = "draw off\nwait FrontEndGameState: title screen\nframes 30\n";
  s += "key F10\nframes 2\nkey DOWN\nframes 2\nkey RETURN\nframes 2\nkey RETURN\nframes 2\n";
  for (int i = 0; i < 3; ++i) s += "key DOWN\nframes 2\n";
  s += "key RETURN\nwait EffectEditorGameState:\nframes 10\n";
  // fxeditor > Effects: Edit Mode on, Sparks > New Effect; the menus closed.
  s += "key F10\nframes 2\nkey RIGHT\nframes 2\nkey DOWN\nframes 2\nkey RETURN\nframes 2\n";
  s += "key DOWN\nframes 2\nkey RETURN\nframes 2\n";
  for (int i = 0; i < 12; ++i) s += "key DOWN\nframes 2\n";
  s += "key RETURN\nframes 2\nkey RETURN\nwait CEffectEditor: new effect\nframes 2\nkey F10\nwait menus closed\nframes 30\n";
  // Header, first row (the number of keys): one more. Then the parameters'
  // second row (the texture): the next one, saved; back, saved.
  s += StepsPress("RIGHT") + StepsPress(kStepsSectionKey) + StepsPress(kStepsSectionKey) + StepsPress("DOWN");
  s += StepsPress("RIGHT") + kStepsSave + StepsPress("LEFT") + kStepsSave + "quit\n";
  return s;
}

// The quoted texture names of a saved script's keys, in order (the texture is
// each key's third value, after its time and its number of sparks).
std::vector<std::string> KeyTextures(const std::string& text) {
  std::vector<std::string> names;
  for (size_t at = text.find("\n {"); at != std::string::npos; at = text.find("\n {", at + 1)) {
    const size_t open = text.find('"', at), close = open == std::string::npos ? open : text.find('"', open + 1);
    if (close == std::string::npos) break;
    names.push_back(text.substr(open + 1, close - open - 1));
  }
  return names;
}

class EffectEditorStepsRun : public GameRun {};

TEST_F(EffectEditorStepsRun, ANewSparksEffectGetsASecondKeyAndStepsItsTextureThroughThePackage) {
  writeData(demodata::Options{false, {}});
  const RunResult r = runScript(StepsScript(), {"--frames", kFrameCap, "--debug-menu"});
  EXPECT_EQ(r.status, 0) << r.log;
  EXPECT_EQ(r.log.find("*** ERROR ***"), std::string::npos) << r.log;
  EXPECT_EQ(r.err.find("Memory leaks detected"), std::string::npos) << r.err;
  expectInOrder(r.log, {"CEffectEditor: new effect \"NewSparks", "CEffectEditor::SaveEffect: \"NewSparks",
                        "CEffectEditor::SaveEffect: \"NewSparks", "GameShutdown: shutting down"});

  // The two saved scripts, in the order the log names them.
  std::vector<std::string> saved;
  for (size_t at = r.log.find("\" saved as \""); at != std::string::npos; at = r.log.find("\" saved as \"", at + 1)) {
    const size_t from = at + std::string("\" saved as \"").size();
    saved.push_back(readFile(folder_ + r.log.substr(from, r.log.find('"', from) - from)));
  }
  ASSERT_EQ(saved.size(), 2u) << r.log;
  for (const std::string& text : saved) EXPECT_NE(text.find(" SPARKS 2 END "), std::string::npos) << text;
  // The first key's texture stepped on from the sparks' own to another of
  // the package; the second key kept it. Back again after one step left.
  const std::vector<std::string> stepped = KeyTextures(saved[0]), back = KeyTextures(saved[1]);
  ASSERT_EQ(stepped.size(), 2u) << saved[0];
  ASSERT_EQ(back.size(), 2u) << saved[1];
  EXPECT_NE(stepped[0], "electric01.bmp") << saved[0];
  EXPECT_FALSE(stepped[0].empty()) << saved[0];
  EXPECT_EQ(stepped[1], "electric01.bmp") << saved[0];
  EXPECT_EQ(back[0], "electric01.bmp") << saved[1];
  EXPECT_EQ(back[1], "electric01.bmp") << saved[1];
}

}  // namespace

// The developer menu during a run opens the object viewer, the texture and
// sound-effect browsers and the effect editor; the effect editor makes a new
// effect and saves it as a script that reads back the same.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/kernel/zkernel.h"
#include "game/devtools/effecteditor.h"
#include "game/fx/effectdata.h"
#include "game/fx/effectmanager.h"
#include "tests/game/devtools_run/saved_script.h"
#include "tests/game/shell_run/game_run.h"

namespace {

using gamerun::GameRun;
using gamerun::RunResult;

// gamestate > File > New State > the nth developer state (0: the object viewer).
std::string OpenDeveloperState(int n) {
  std::string s = "key F10\nframes 2\nkey DOWN\nframes 2\nkey RETURN\nframes 2\nkey RETURN\nframes 2\n";
  for (int i = 0; i < n; ++i) s += "key DOWN\nframes 2\n";
  return s + "key RETURN\n";
}
// gamestate > File > End State.
const char* const kEndState = "key F10\nframes 2\nkey DOWN\nframes 2\nkey RETURN\nframes 2\nkey DOWN\nframes 2\nkey RETURN\n";
std::string Shot(const char* file) { return std::string("draw on\nframes 2\nshot ") + file + "\nframes 1\ndraw off\n"; }

// A 24-bit screenshot's pixel bytes (after the 54-byte header).
std::string Pixels(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return bytes.size() > 54 ? bytes.substr(54) : std::string();
}
size_t Differing(const std::string& a, const std::string& b) {
  size_t n = 0;
  for (size_t i = 0; i < a.size() && i < b.size(); ++i) n += a[i] != b[i];
  return n;
}

class DevtoolsRun : public GameRun {};

TEST_F(DevtoolsRun, TheDeveloperMenuOpensEveryToolAndTheEffectEditorSavesAScriptThatReadsBack) {
  writeData(demodata::Options{false, {}});
  std::string script = "draw off\nwait FrontEndGameState: title screen\nframes 30\n" + Shot("front.bmp");
  script += OpenDeveloperState(0) + "wait ObjectViewerGameState:\nframes 10\n" + Shot("viewer.bmp") + kEndState +
            "wait ending ObjectViewer\nframes 10\n";
  script += OpenDeveloperState(1) + "wait TextureBrowserGameState:\nframes 10\n" + Shot("textures.bmp") + kEndState +
            "wait ending Texture Browser\nframes 10\n";
  script += OpenDeveloperState(2) + "wait SoundfxBrowserGameState:\nframes 10\n" + kEndState +
            "wait ending Soundfx Browser\nframes 10\n";
  script += OpenDeveloperState(3) + "wait EffectEditorGameState:\nframes 10\n";
  // fxeditor > Effects: Edit Mode on, Sparks > New Effect, back, Save Current.
  script += "key F10\nframes 2\nkey RIGHT\nframes 2\nkey DOWN\nframes 2\nkey RETURN\nframes 2\n";
  script += "key DOWN\nframes 2\nkey RETURN\nframes 2\n";
  for (int i = 0; i < 12; ++i) script += "key DOWN\nframes 2\n";
  script += "key RETURN\nframes 2\nkey RETURN\nwait CEffectEditor: new effect\nframes 2\nkey LEFT\nframes 2\n";
  for (int i = 0; i < 9; ++i) script += "key UP\nframes 2\n";
  // An item whose handler returns 1 closes the menus.
  script += "key RETURN\nwait CEffectEditor::SaveEffect:\nwait menus closed\nframes 10\n";
  script += Shot("editor.bmp");
  // debug (the last menu) > Debug: Show debug, then Debug Mode > GameStates (the ninth).
  script += "key F10\nframes 2\nkey LEFT\nframes 2\nkey DOWN\nframes 2\nkey RETURN\nframes 2\n";
  for (int i = 0; i < 4; ++i) script += "key DOWN\nframes 2\n";
  script += "key RETURN\nwait CDebug: debug pages on\nframes 2\nkey DOWN\nframes 2\nkey DOWN\nframes 2\n";
  script += "key RETURN\nframes 2\n";
  for (int i = 0; i < 8; ++i) script += "key DOWN\nframes 2\n";
  script += "key RETURN\nwait CDebug: debug mode\nframes 2\nkey F10\nwait menus closed\nframes 10\n";
  script += Shot("pages.bmp") + "quit\n";
  {
    std::ofstream out(folder_ + "script.txt");
    out << script;
  }
  const RunResult r = run({"--frames", gamerun::GameRun::kFrameCap, "--debug-menu", "--script", folder_ + "script.txt"});
  EXPECT_EQ(r.status, 0) << r.log;
  expectInOrder(r.log, {"FrontEndGameState: title screen",
                        "RunScript: screenshot front.bmp",
                        "ObjectViewerGameState: viewing",
                        "(loaded)",
                        "RunScript: screenshot viewer.bmp",
                        "GameState::OnDebugMenuItem: ending ObjectViewer",
                        "TextureBrowserGameState: ",
                        "RunScript: screenshot textures.bmp",
                        "GameState::OnDebugMenuItem: ending Texture Browser",
                        "SoundfxBrowserGameState: opened with",
                        "GameState::OnDebugMenuItem: ending Soundfx Browser",
                        "EffectEditorGameState: ",
                        "CEffectEditor: new effect \"NewSparks",
                        "CEffectEditor::SaveEffect: \"NewSparks",
                        "RunScript: screenshot editor.bmp",
                        "CDebug: debug pages on",
                        "CDebug: debug mode \"GameStates\"",
                        "RunScript: screenshot pages.bmp",
                        "GameShutdown: shutting down"});
  EXPECT_EQ(r.log.find("GameMain: stopping after"), std::string::npos) << r.log;
  EXPECT_EQ(r.err.find("Memory leaks detected"), std::string::npos) << r.err;

  // Every tool's screen differs from the front end's.
  const std::string front = Pixels(folder_ + "front.bmp");
  ASSERT_FALSE(front.empty());
  for (const char* shot : {"viewer.bmp", "textures.bmp", "editor.bmp"}) {
    const std::string pixels = Pixels(folder_ + shot);
    ASSERT_EQ(pixels.size(), front.size()) << shot;
    EXPECT_GT(Differing(front, pixels), front.size() / 10) << shot;
  }
  // The game-state page over the editor: the stack's names in the top left.
  const std::string editor = Pixels(folder_ + "editor.bmp"), pages = Pixels(folder_ + "pages.bmp");
  ASSERT_EQ(pages.size(), editor.size());
  EXPECT_GT(Differing(editor, pages), 300u);

  // The saved script: one file in the program's folder that the script
  // reader takes as one definition and that writes back to the same text.
  std::string saved;
  for (const auto& e : std::filesystem::directory_iterator(folder_))
    if (e.path().extension() == ".fxs") saved = e.path().string();
  ASSERT_FALSE(saved.empty()) << r.log;
  const std::string text = GameRun::readFile(saved);
  EXPECT_EQ(text.rfind("\"NewSparks", 0), 0u) << text;
  EXPECT_NE(text.find(" SPARKS 1 END 0.0000 TIME\n { 0.000 128 "), std::string::npos)
      << text;
  zMakeCRCTable();
  CEffectData data;
  ASSERT_EQ(data.ParseScript(text.c_str(), 1), 1) << text;
  EXPECT_EQ(WriteEffectScript(data.definitions[0]), devtoolsrun::NamesAsNumbers(text));
  delete[] data.definitions[0].keys;
  data.definitions[0].keys = nullptr;
}

// The effect editor's Play Every Effect starts each effect of the demo's
// script once in front of its camera: they play, draw over the editor's
// background and end, and the run leaves nothing on the heap.
TEST_F(DevtoolsRun, TheEffectEditorPlaysEveryEffectOfTheScriptOnce) {
  writeData(demodata::Options{false, {}});
  std::string script = "draw off\nwait FrontEndGameState: title screen\nframes 30\n";
  script += OpenDeveloperState(3) + "wait EffectEditorGameState:\nframes 10\n" + Shot("empty.bmp");
  // fxeditor > Effects > Play Every Effect: the last item, after the five
  // items, the background and one menu per kind of effect.
  script += "key F10\nframes 2\nkey RIGHT\nframes 2\nkey DOWN\nframes 2\nkey RETURN\nframes 2\n";
  for (int i = 0; i < 6 + EFFECT_TYPECOUNT; ++i) script += "key DOWN\nframes 2\n";
  script += "key RETURN\nwait CEffectEditor: started\nwait menus closed\nframes 6\n" + Shot("playing.bmp");
  // Long enough for every one of them to end.
  script += std::string("frames 900\n") + kEndState + "wait ending Effects Editor\nframes 10\nquit\n";
  {
    std::ofstream out(folder_ + "script.txt");
    out << script;
  }
  const RunResult r = run({"--frames", gamerun::GameRun::kFrameCap, "--debug-menu", "--script", folder_ + "script.txt"});
  EXPECT_EQ(r.status, 0) << r.log;
  expectInOrder(r.log, {"EffectEditorGameState: ", "RunScript: screenshot empty.bmp", "CEffectEditor: started ",
                        "RunScript: screenshot playing.bmp",
                        "GameShutdown: shutting down"});
  int started = 0;
  const size_t at = r.log.find("CEffectEditor: started ");
  ASSERT_NE(at, std::string::npos) << r.log;
  started = std::atoi(r.log.c_str() + at + std::string("CEffectEditor: started ").size());
  EXPECT_GE(started, 18) << "one of every kind the demo script defines";
  EXPECT_EQ(r.log.find("GameMain: stopping after"), std::string::npos) << r.log;
  EXPECT_EQ(r.err.find("Memory leaks detected"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("ERROR: AddressSanitizer"), std::string::npos) << r.err;

  const std::string empty = Pixels(folder_ + "empty.bmp"), playing = Pixels(folder_ + "playing.bmp");
  ASSERT_FALSE(empty.empty());
  ASSERT_EQ(playing.size(), empty.size());
  EXPECT_GT(Differing(empty, playing), 1000u) << "the effects draw in front of the camera";
}

}  // namespace

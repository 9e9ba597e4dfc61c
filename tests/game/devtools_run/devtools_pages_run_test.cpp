// The developer's debug pages and the tools' own menus in a real run: every
// debug mode chosen from the "debug" menu draws its page (or, for the modes
// with no content, nothing) over the effect editor's still background, and the
// browsers' and the object viewer's menus change what they show.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "engine/kernel/zkernel.h"
#include "game/devtools/effecteditor.h"
#include "game/fx/effectdata.h"
#include "tests/game/devtools_run/saved_script.h"
#include "tests/game/shell_run/game_run.h"

namespace {

using gamerun::GameRun;
using gamerun::Picture;
using gamerun::RunResult;

// gamestate > File > New State > the nth developer state (0: the object viewer).
std::string OpenTool(int n) {
  std::string s = "key F10\nframes 2\nkey DOWN\nframes 2\nkey RETURN\nframes 2\nkey RETURN\nframes 2\n";
  for (int i = 0; i < n; ++i) s += "key DOWN\nframes 2\n";
  return s + "key RETURN\n";
}
// gamestate > File > End State.
const char* const kEndTool = "key F10\nframes 2\nkey DOWN\nframes 2\nkey RETURN\nframes 2\nkey DOWN\nframes 2\nkey RETURN\n";
std::string Picture_(const std::string& file) { return "draw on\nframes 2\nshot " + file + "\nframes 1\ndraw off\n"; }
std::string Keys(const char* key, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += std::string("key ") + key + "\nframes 2\n";
  return s;
}
// The tool's own menu (the second of the bar), its first submenu opened.
const std::string kToolMenu = "key F10\nframes 2\nkey RIGHT\nframes 2\nkey DOWN\nframes 2\nkey RETURN\nframes 2\n";
// "debug" (the last menu of the bar) > Debug, at its first item.
const std::string kDebugMenu = "key F10\nframes 2\nkey LEFT\nframes 2\nkey DOWN\nframes 2\nkey RETURN\nframes 2\n";

// The debug modes in the menu's order; those marked false draw no page (the
// console's stays empty: nothing in the game writes to it).
struct Mode {
  const char* name;
  bool draws;
};
const Mode kModes[] = {{"Input", true},          {"Memory", true},        {"Heap", false},
                       {"Timers", false},        {"Timers History", false}, {"Frame Time", true},
                       {"Packages", true},       {"Pak Fragging", true},  {"GameStates", true},
                       {"Resources", true},      {"Resource Stats", true}, {"Console", false},
                       {"Effects", true},        {"Actors", true},        {"Lights", false},
                       {"Music Streams", false}, {"Sound", true},         {"GifSpace", false}};

// Bytes of two screenshots' pixels that differ.
size_t Differing(const Picture& a, const Picture& b) {
  size_t n = 0;
  for (size_t i = 54; i < a.bytes.size() && i < b.bytes.size(); ++i) n += a.bytes[i] != b.bytes[i];
  return n;
}

class DevtoolsPagesRun : public GameRun {
 protected:
  RunResult Play(const std::string& script) {
    writeData(demodata::Options{false, {}});
    {
      std::ofstream out(folder_ + "script.txt");
      out << "draw off\nwait FrontEndGameState: title screen\nframes 30\n" << script << "quit\n";
    }
    const RunResult r =
        run({"--frames", gamerun::GameRun::kFrameCap, "--debug-menu", "--script", folder_ + "script.txt"});
    EXPECT_EQ(r.status, 0) << r.log << r.err;
    EXPECT_EQ(r.log.find("GameMain: stopping after"), std::string::npos) << r.log;
    // The intro videos are left out of this data set; nothing else may fail.
    std::istringstream lines(r.log);
    for (std::string line; std::getline(lines, line);)
      if (line.find("ERROR") != std::string::npos) {
        EXPECT_NE(line.find("VideoPlaybackGameState: Video:"), std::string::npos) << line;
      }
    return r;
  }
};

TEST_F(DevtoolsPagesRun, TheToolsMenusChangeWhatTheToolsShow) {
  // The sound-effect browser: its list once its package has arrived, the
  // next sample (Right) played (Backspace), then one sample's details
  // (browser mode > Single).
  std::string script = OpenTool(2) + "wait samples to browse\nframes 10\n" + Picture_("sfx_list.bmp");
  script += "key RIGHT\nframes 4\nkey 14\nwait SoundfxBrowserGameState: playing\nframes 4\n";
  // Left twice: back to the first sample, then round to the last, played too.
  script += "key LEFT\nframes 4\nkey LEFT\nframes 4\nkey 14\nwait SoundfxBrowserGameState: playing\nframes 4\n";
  // Right once more: round to the first again, whose details are shown below.
  script += "key RIGHT\nframes 4\n";
  script += kToolMenu + "key RETURN\nframes 2\nkey DOWN\nframes 2\nkey RETURN\nframes 2\nkey F10\nwait menus closed\nframes 4\n";
  script += "frames 4\n" + Picture_("sfx_single.bmp") + kEndTool + "wait ending Soundfx Browser\nframes 10\n";

  // The texture browser at full size, then at a quarter (Texture Scale > 25%).
  script += OpenTool(1) + "wait TextureBrowserGameState:\nframes 10\n" + Picture_("tex_full.bmp");
  script += kToolMenu + "key RETURN\nframes 2\n" + Keys("DOWN", 2) + "key RETURN\nframes 2\nkey F10\nwait menus closed\nframes 4\n";
  script += "frames 4\n" + Picture_("tex_quarter.bmp") + kEndTool + "wait ending Texture Browser\nframes 10\n";

  // The object viewer: Reset Actor List lists the actors again; Num Lights >
  // 0 lights darkens the model.
  script += OpenTool(0) + "wait ObjectViewerGameState: viewing\nframes 10\n" + Picture_("viewer_lit.bmp");
  script += kToolMenu + "key RETURN\nwait menus closed\nframes 4\n";
  script += kToolMenu + "key DOWN\nframes 2\nkey RETURN\nframes 2\nkey RETURN\nframes 2\nkey F10\nwait menus closed\nframes 4\n";
  script += "frames 4\n" + Picture_("viewer_dark.bmp") + kEndTool + "wait ending ObjectViewer\nframes 10\n";
  const RunResult r = Play(script);
  expectInOrder(r.log, {"SoundfxBrowserGameState: 3 samples to browse", "SoundfxBrowserGameState: playing \"s_mg_tone_01.wav\"",
                        "SoundfxBrowserGameState: playing \"",
                        "RunScript: screenshot sfx_single.bmp",
                        "TextureBrowserGameState: ", "RunScript: screenshot tex_quarter.bmp",
                        "ObjectViewerGameState: viewing", "ObjectViewerGameState: ",
                        "RunScript: screenshot viewer_dark.bmp", "GameShutdown: shutting down"});
  for (const auto& [before, after] : std::vector<std::pair<const char*, const char*>>{
           {"sfx_list.bmp", "sfx_single.bmp"}, {"tex_full.bmp", "tex_quarter.bmp"}, {"viewer_lit.bmp", "viewer_dark.bmp"}}) {
    Picture a, b;
    ASSERT_TRUE(a.Read(folder_ + before)) << before;
    ASSERT_TRUE(b.Read(folder_ + after)) << after;
    EXPECT_GT(Differing(a, b), 1000u) << before << " against " << after;
  }
}

TEST_F(DevtoolsPagesRun, EveryDebugModeDrawsItsPage) {
  // The effect editor's still background under every debug page: Show debug,
  // then Debug Mode > each mode in turn.
  // gamestate > File > Restart State first: a tool has no world to load again and goes on.
  std::string script = OpenTool(3) + "wait EffectEditorGameState:\nframes 10\n";
  script += "key F10\nframes 2\nkey DOWN\nframes 2\nkey RETURN\nframes 2\n" + Keys("DOWN", 2) +
            "key RETURN\nframes 2\nkey F10\nwait menus closed\nframes 4\n";
  script += kDebugMenu + Keys("DOWN", 4) + "key RETURN\nwait CDebug: debug pages on\nframes 2\nkey F10\nwait menus closed\nframes 4\n";
  for (size_t i = 0; i < std::size(kModes); ++i) {
    script += kDebugMenu + Keys("DOWN", 6) + "key RETURN\nframes 2\n" + Keys("DOWN", int(i));
    script += std::string("key RETURN\nwait CDebug: debug mode \"") + kModes[i].name + "\"\nkey F10\nwait menus closed\nframes 4\n";
    script += "frames 4\n" + Picture_("mode" + std::to_string(i) + ".bmp");
  }
  // Debug > PAL Mode closes the display and opens it again: the editor goes on drawing.
  script += kDebugMenu + "key RETURN\nframes 2\nkey F10\nwait menus closed\nframes 4\n" + Picture_("reopened.bmp");
  const RunResult r = Play(script);
  std::vector<std::string> order = {"CDebug: debug pages on"};
  for (const Mode& m : kModes) order.push_back(std::string("CDebug: debug mode \"") + m.name + "\"");
  order.insert(order.end(), {"Display established at (640 x 480)", "RunScript: screenshot reopened.bmp",
                             "GameShutdown: shutting down"});
  expectInOrder(r.log, order);
  // Above the background's horizon the still background is plain black: a
  // page's text stands out there, and the modes with no page leave it black.
  for (size_t i = 0; i < std::size(kModes); ++i) {
    Picture page;
    ASSERT_TRUE(page.Read(folder_ + "mode" + std::to_string(i) + ".bmp")) << kModes[i].name;
    const int lit = page.Count(0, 0, page.width, page.height * 28 / 100, [](int r, int g, int b) { return r + g + b > 60; });
    if (kModes[i].draws)
      EXPECT_GT(lit, 500) << kModes[i].name;
    else
      EXPECT_EQ(lit, 0) << kModes[i].name;
  }
  Picture reopened;
  ASSERT_TRUE(reopened.Read(folder_ + "reopened.bmp"));
  EXPECT_GT(reopened.Count(0, reopened.height / 2, reopened.width, reopened.height,
                           [](int r, int g, int b) { return b > 40 && b > r + 20 && b > g + 20; }),
            1000)
      << "the editor's blue floor grid";
}

// The effect editor on an effect of the demo's script: chosen from its type's
// menu, saved, edited with the keys (B steps through the sections, the
// arrows change the row's value, one key more in the header) and saved again:
// the two saved scripts both read back, and they differ.
TEST_F(DevtoolsPagesRun, TheEffectEditorEditsAnEffectOfTheScript) {
  const std::string save = kToolMenu + Keys("DOWN", 4) + "key RETURN\nwait CEffectEditor::SaveEffect:\nwait menus closed\nframes 4\n";
  // fxeditor > Effects: Edit Mode and Help Mode on, then Sparks (the eighth
  // kind's menu, after the five items and Background) > its first effect.
  std::string script = OpenTool(3) + "wait EffectEditorGameState:\nframes 10\n";
  script += kToolMenu + Keys("DOWN", 1) + "key RETURN\nframes 2\n" + Keys("DOWN", 2) + "key RETURN\nframes 2\n";
  script += Keys("DOWN", 10) + "key RETURN\nframes 2\nkey DOWN\nframes 2\nkey RETURN\nwait CEffectEditor: editing\n";
  script += "frames 2\nkey F10\nwait menus closed\nframes 4\n" + save + Picture_("before.bmp");
  // B: the parameters; Right held raises the first one. B again: the header;
  // Right adds a key.
  script += "key 48\nframes 4\nhold RIGHT\nframes 20\nrelease RIGHT\nframes 4\n";
  script += "key 48\nframes 4\nkey RIGHT\nframes 4\n" + Picture_("after.bmp") + save;
  const RunResult r = Play(script);
  expectInOrder(r.log, {"CEffectEditor: editing \"", "CEffectEditor::SaveEffect: ", "CEffectEditor::SaveEffect: ",
                        "GameShutdown: shutting down"});
  std::vector<std::string> saved;
  for (const auto& e : std::filesystem::directory_iterator(folder_))
    if (e.path().extension() == ".fxs") saved.push_back(GameRun::readFile(e.path().string()));
  ASSERT_EQ(saved.size(), 2u) << r.log;
  EXPECT_NE(saved[0], saved[1]);
  zMakeCRCTable();
  for (const std::string& text : saved) {
    CEffectData data;
    ASSERT_EQ(data.ParseScript(text.c_str(), 1), 1) << text;
    EXPECT_EQ(WriteEffectScript(data.definitions[0]), devtoolsrun::NamesAsNumbers(text));
    delete[] data.definitions[0].keys;
    data.definitions[0].keys = nullptr;
  }
  // The help text and the edited effect differ on screen.
  Picture before, after;
  ASSERT_TRUE(before.Read(folder_ + "before.bmp"));
  ASSERT_TRUE(after.Read(folder_ + "after.bmp"));
  EXPECT_GT(Differing(before, after), 300u);
}

// The developer menu during play on the demo stage: a screenshot from
// gamestate > File; from "debug" the free camera (the hero walks on out of
// its view), the hero teleported to it, the inside camera, the package-size
// warnings, the game camera again and the slow game speed.
TEST_F(DevtoolsPagesRun, TheDeveloperMenuInPlayTakesAScreenshotAndFliesTheFreeCamera) {
  writeData(demodata::Options{false, {}});
  const auto debugItem = [](int n) {
    return kDebugMenu + Keys("DOWN", n) + "key RETURN\nframes 2\nkey F10\nwait menus closed\nframes 4\n";
  };
  std::string script = gamerun::script::Stage(gamerun::script::kFadedIn) + Picture_("play.bmp");
  // gamestate > File > Screenshot (its fourth item).
  script += "key F10\nframes 2\nkey DOWN\nframes 2\nkey RETURN\nframes 2\n" + Keys("DOWN", 3) +
            "key RETURN\nframes 2\nkey F10\nwait menus closed\nframes 10\n";
  // Use debug camera, Teleport Player, Toggle InsideCam + Run, Show paksize warnings.
  script += debugItem(11) + "hold W\nframes 40\nrelease W\nframes 10\n" + Picture_("free.bmp") + debugItem(13) +
            debugItem(15) + debugItem(17) + debugItem(11) + "frames 30\n" + Picture_("back.bmp");
  // Game Speed > Slow, then Normal again.
  script += kDebugMenu + Keys("DOWN", 9) + "key RETURN\nframes 2\n" + Keys("DOWN", 2) +
            "key RETURN\nframes 2\nkey F10\nwait menus closed\nframes 20\n";
  script += kDebugMenu + Keys("DOWN", 9) + "key RETURN\nframes 2\nkey RETURN\nframes 2\nkey F10\nwait menus closed\n";
  script += "frames 10\nquit\n";
  const RunResult r = runScript(script, {"--world", "1", "--debug-menu", "--frames", kFrameCap});
  expectClean(r);
  EXPECT_EQ(r.log.find("GameMain: stopping after"), std::string::npos) << r.log;
  expectInOrder(r.log, {"play starts", "RunScript: screenshot play.bmp", "RunScript: screenshot free.bmp",
                        "RunScript: screenshot back.bmp",
                        "GameShutdown: shutting down"});
  // The developer's screenshot: a picture of the screen in the program's folder.
  std::string shot;
  for (const auto& e : std::filesystem::directory_iterator(folder_)) {
    const std::string name = e.path().filename().string();
    if (name.rfind("scr", 0) == 0 && e.path().extension() == ".bmp") shot = e.path().string();
  }
  ASSERT_FALSE(shot.empty()) << r.log;
  Picture developers;
  ASSERT_TRUE(developers.Read(shot));
  EXPECT_EQ(developers.width, 640);
  EXPECT_EQ(developers.height, 480);
  // The free camera stays where the game's camera stood while the hero walks
  // on out of its view; back on the game's camera he is in the picture again.
  const auto shirt = [](int r, int g, int b) { return g > 90 && g < 140 && r > 60 && r < 110 && b < 70; };
  Picture play, free, back;
  ASSERT_TRUE(play.Read(folder_ + "play.bmp"));
  ASSERT_TRUE(free.Read(folder_ + "free.bmp"));
  ASSERT_TRUE(back.Read(folder_ + "back.bmp"));
  EXPECT_GT(play.Count(200, 200, 440, 480, shirt), 2000);
  EXPECT_LT(free.Count(200, 200, 440, 480, shirt), 100);
  EXPECT_GT(back.Count(200, 200, 440, 480, shirt), 2000);
}

}  // namespace

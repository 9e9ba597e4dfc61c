// The front end's pages a new player browses before playing: the quit page
// and back, Police HQ's evidence (the weapons turned in the viewer, the next
// one locked), the credits cut short, the game statistics scrolled, and the
// controls page, whose changes are kept when the player leaves it with Return
// and are the pause menu's in play.
#include <algorithm>
#include <set>
#include <string>
#include <utility>

#include "tests/game/shell_run/game_run.h"

namespace {

using gamerun::GameRun;
using gamerun::Picture;
using gamerun::RunResult;

std::string Press(const char* key, int frames) { return std::string("key ") + key + "\nframes " + std::to_string(frames) + "\n"; }
std::string Snap(const std::string& name) { return "draw on\nframes 2\nshot " + name + "\ndraw off\n"; }

// The main menu's highlight starts on New Game: three presses down reach
// Quit, whose page offers Return To Menu first; back on the main menu the
// highlight stays on Quit, one press up is Police HQ and two are Options.
const std::string kScript = gamerun::script::kToTheMainMenu + Press("DOWN", 30) + Press("DOWN", 30) +
                            Press("DOWN", 30) + Press("RETURN", 120) + Snap("return.bmp") + Press("RETURN", 120) +
                            Press("UP", 30) + Press("RETURN", 120) +
                            // Police HQ > Evidence > Weapons, turned with Up held.
                            Press("RETURN", 120) + Press("RETURN", 120) + Snap("weapons.bmp") +
                            "hold UP\nframes 40\nrelease UP\nframes 30\n" + Snap("turned.bmp") +
                            // The next weapon, which a new player has not found yet; back
                            // to Evidence (its Mugshots and Clues Found stay greyed for
                            // him), back to Police HQ.
                            Press("RIGHT", 90) + Snap("locked.bmp") + Press("ESCAPE", 120) + Press("ESCAPE", 120) +
                            // Up from Evidence wraps round to Credits; any press ends them.
                            Press("UP", 30) + "key RETURN\nwait FrontEndGameState: credits\nframes 180\n" +
                            Snap("credits.bmp") + Press("RETURN", 120) + Snap("hq.bmp") +
                            // Up past the greyed Cheats: Game Statistics, scrolled with Down
                            // held, closed.
                            Press("UP", 30) + "key RETURN\nwait FrontEndGameState: game statistics\nframes 60\n" +
                            Snap("stats.bmp") + "hold DOWN\nframes 60\nrelease DOWN\nframes 30\n" +
                            Snap("scrolled.bmp") + Press("ESCAPE", 120) +
                            // Back to the main menu, Options > Controls: invert Y switched
                            // (Right), the sensitivity raised (Right held), kept (Return),
                            // and the page opened again.
                            Press("ESCAPE", 120) + Press("UP", 30) + Press("RETURN", 120) + Press("RETURN", 120) +
                            Snap("controls.bmp") + Press("RIGHT", 60) + Press("DOWN", 30) +
                            "hold RIGHT\nframes 60\nrelease RIGHT\nframes 30\n" + Snap("changed.bmp") +
                            Press("RETURN", 120) + Press("RETURN", 120) + Snap("kept.bmp") +
                            // Return again, back to the main menu, up to New Game, into the
                            // demo stage; in play the pause menu's Controls page shows the
                            // kept values; Right switches invert Y back there, Left held
                            // lowers the sensitivity.
                            Press("RETURN", 120) + Press("ESCAPE", 120) + Press("UP", 30) + gamerun::script::kNewGame +
                            gamerun::script::kFadedIn + "key ESCAPE\nwait PauseMenu: open\nframes 50\n" +
                            Press("DOWN", 20) + "key RETURN\nwait PauseMenu: controls\nframes 80\n" +
                            Snap("paused.bmp") + Press("RIGHT", 40) + Press("DOWN", 30) +
                            "hold LEFT\nframes 40\nrelease LEFT\nframes 30\n" + Snap("repaused.bmp") + "quit\n";

bool lightText(int r, int g, int b) { return r > 150 && g > 150 && b > 150; }
bool lockedGreen(int r, int g, int b) { return g > 120 && r < 100 && b < 100; }

// The left and right ends of the light text on one row band.
std::pair<int, int> TextSpan(const Picture& p, int y0, int y1) {
  int first = p.width, last = -1;
  for (int y = y0; y < y1; ++y)
    for (int x = 0; x < p.width; ++x) {
      int c[3];
      p.At(x, y, c);
      if (!lightText(c[0], c[1], c[2])) continue;
      first = std::min(first, x);
      last = std::max(last, x);
    }
  return {first, last};
}
// The right end of the light text on one row band of the controls page.
int TextEnd(const Picture& p, int y0, int y1) {
  int end = -1;
  for (int y = y0; y < y1; ++y)
    for (int x = 265; x < 600; ++x) {
      int c[3];
      p.At(x, y, c);
      if (lightText(c[0], c[1], c[2]) && x > end) end = x;
    }
  return end;
}
// The light pixels of a box, as a set of positions.
std::set<std::pair<int, int>> LightIn(const Picture& p, int x0, int y0, int x1, int y1) {
  std::set<std::pair<int, int>> lit;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) {
      int c[3];
      p.At(x, y, c);
      if (lightText(c[0], c[1], c[2])) lit.insert({x, y});
    }
  return lit;
}
size_t Changed(const Picture& a, const Picture& b, int x0, int y0, int x1, int y1) {
  size_t n = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) {
      int p[3], q[3];
      a.At(x, y, p);
      b.At(x, y, q);
      n += p[0] != q[0] || p[1] != q[1] || p[2] != q[2];
    }
  return n;
}

class FrontEndPagesRun : public GameRun {};

TEST_F(FrontEndPagesRun, ANewPlayerBrowsesPoliceHQTheCreditsAndTheControls) {
  writeData(demodata::Options{false, {}});
  const RunResult r = runScript(kScript, {"--frames", kFrameCap});
  expectClean(r);
  EXPECT_EQ(r.log.find("GameMain: stopping after"), std::string::npos) << r.log;
  expectInOrder(r.log, {"FrontEndGameState: main menu", "RunScript: screenshot return.bmp",
                        "RunScript: screenshot locked.bmp", "FrontEndGameState: credits",
                        "FrontEndGameState: game statistics",
                        "RunScript: screenshot kept.bmp", "FrontEndGameState: starting stage 1", "PauseMenu: controls",
                        "RunScript: screenshot repaused.bmp", "GameShutdown: shutting down"});
  EXPECT_EQ(r.log.find("FrontEndGameState: quit"), std::string::npos) << "Return To Menu does not quit";

  Picture ret, weapons, turned, locked, credits, hq, controls, changed, kept;
  for (auto [picture, name] : {std::pair{&ret, "return.bmp"}, {&weapons, "weapons.bmp"}, {&turned, "turned.bmp"},
                               {&locked, "locked.bmp"}, {&credits, "credits.bmp"},
                               {&hq, "hq.bmp"}, {&controls, "controls.bmp"}, {&changed, "changed.bmp"},
                               {&kept, "kept.bmp"}})
    ASSERT_TRUE(picture->Read(folder_ + name)) << name;

  // The quit page's two items' labels beside their icons.
  EXPECT_GT(ret.Count(270, 180, 480, 250, lightText), 300);
  // The weapon model turns while Up is held.
  EXPECT_GT(Changed(weapons, turned, 80, 130, 300, 370), 3000u);
  // The next weapon is locked: the locked picture fills the frame where the model was.
  EXPECT_LT(weapons.Count(100, 180, 240, 310, lockedGreen), 1000);
  EXPECT_GT(locked.Count(100, 180, 240, 310, lockedGreen), 15000);
  // The credits roll on black; a press brings Police HQ back with its five labels.
  EXPECT_GT(credits.Count(200, 200, 440, 400, lightText), 100);
  EXPECT_EQ(credits.Count(0, 0, 640, 60, lightText), 0) << "no page's borders";
  EXPECT_GT(hq.Count(270, 180, 520, 390, [](int r, int g, int b) { return r > 120 && g > 120 && b > 120; }), 2000);
  // Down held scrolls the statistics' table.
  Picture stats, scrolled;
  ASSERT_TRUE(stats.Read(folder_ + "stats.bmp"));
  ASSERT_TRUE(scrolled.Read(folder_ + "scrolled.bmp"));
  EXPECT_GT(Changed(stats, scrolled, 60, 120, 580, 400), 3000u);
  // Invert Y reads "OFF" at first and the shorter "ON" once switched; the
  // sensitivity's figure changes; both are still so when the page opens again.
  const int offEnd = TextEnd(controls, 180, 205), onEnd = TextEnd(changed, 180, 205);
  EXPECT_GT(offEnd, onEnd + 6) << offEnd << " " << onEnd;
  EXPECT_NEAR(TextEnd(kept, 180, 205), onEnd, 2);
  const auto figureBefore = LightIn(controls, 470, 225, 520, 250), figureAfter = LightIn(changed, 470, 225, 520, 250);
  EXPECT_NE(figureBefore, figureAfter);

  // In play the pause menu's Controls page starts from the kept values: its
  // centred "INVERT Y: ON" is narrower than the "OFF" it switches to, and the
  // sensitivity's figure changes as it is lowered.
  Picture paused, repaused;
  ASSERT_TRUE(paused.Read(folder_ + "paused.bmp"));
  ASSERT_TRUE(repaused.Read(folder_ + "repaused.bmp"));
  const auto on = TextSpan(paused, 185, 212), off = TextSpan(repaused, 185, 212);
  EXPECT_GT((off.second - off.first) - (on.second - on.first), 8) << on.first << ".." << on.second << " against "
                                                                  << off.first << ".." << off.second;
  EXPECT_NE(LightIn(paused, 395, 218, 445, 242), LightIn(repaused, 395, 218, 445, 242));
}

}  // namespace

// The boss ward played by the game program, run headless with a script in
// place of the player: Grell fires from his act point, Vadrik poses and a
// guard lies dead beyond the hall. The hero walks back until the ward streams
// out (nothing of it is drawn, and nobody in it moves or speaks while it is
// away), then forward again until it streams back: its people are bound to
// their models again and carry on. Grell, told to rest while the ward was
// away, stands idle at his point, is sent to his first (open) point by the
// level and his shots from there reach the hero; Vadrik poses again; Tamsk,
// kept out of play at the back, is brought in and fires; the dead guard
// stays dead and his body is no longer drawn. A sound of the ward's package,
// played by name before and after, plays both times.
#include <gtest/gtest.h>

#include <string>

#include "game_run.h"
#include "tools/demodata/demo_bossward.h"
#include "tools/demodata/demodata.h"

namespace {

using demodata::DemoBossWardLayout;
using gamerun::GameRun;
using gamerun::Picture;
using gamerun::RunResult;
namespace script = gamerun::script;

// The part of the picture between the HUD's top panels and the hero's back.
int countInView(const Picture& p, bool (*test)(int, int, int)) {
  return p.Count(0, 130, p.width, 330, [test](int r, int g, int b) { return test(r, g, b); });
}
bool grellsJacket(int r, int g, int b) { return r > 110 && g < 60 && b < 60; }
bool vadriksJacket(int r, int g, int b) { return b > 110 && r < 60 && g < 90; }
bool tamsksJacket(int r, int g, int b) { return r > 120 && b > 100 && g < 80 && (r > b ? r - b : b - r) < 50; }
bool guardsJacket(int r, int g, int b) { return r < 50 && g > 70 && b > 70 && (g > b ? g - b : b - g) < 40; }

std::string wardScript() {
  const std::string room = "loading tovenarw_brannock_test5_ward_room";
  std::string s = script::Stage("wait Fight: grell fires at\nframes 20\n" + script::Shot("before.bmp"));
  // Back through the trigger behind him: the ward goes.
  s += "hold S\nframes 150\nrelease S\nframes 50\n" + script::Shot("away.bmp");
  // Forward into the trigger ahead of his start: the ward comes back.
  s += "hold W\nwait " + room + "\nframes 2\nrelease W\n";
  s += "wait grell thinks at\nframes 30\n" + script::Shot("idle.bmp");
  s += "wait grell thinks at (-200.0, 110.0, 1000.0): AI Action!\nwait Fight: dresko is hit\n";
  s += "wait Fight: boss_tamsk fires at\nframes 20\n" + script::Shot("back.bmp") + "quit\n";
  return s;
}

class BossWardRun : public GameRun {};

TEST_F(BossWardRun, TheWardStreamsOutAndBackAndItsPeopleCarryOnAsTheyWere) {
  writeData(demodata::Options{false, {}});
  const RunResult r =
      runScript(wardScript(), {"--world", std::to_string(DemoBossWardLayout::kWorld), "--frames", "9000"});
  expectCleanAndLoaded(r);

  // The ward is loaded once for the start and once more on the way back.
  const std::string room = "------loading tovenarw_brannock_test5_ward_room";
  const size_t start = r.log.find("play starts");
  const size_t back = r.log.find(room, start);
  ASSERT_NE(back, std::string::npos) << r.log;
  // (He is past the trigger behind him well before he stops.)
  const size_t away = r.log.find("release S", start);
  ASSERT_NE(away, std::string::npos) << r.log;
  // Away, nobody of the ward acts.
  const std::string meanwhile = r.log.substr(away, back - away);
  EXPECT_EQ(meanwhile.find("Fight: grell"), std::string::npos) << meanwhile;
  EXPECT_EQ(meanwhile.find("takes pose"), std::string::npos) << meanwhile;

  // Back: Grell takes up the rest he was told, standing at the point where he
  // was; the level sends him to his first point and he fights from there.
  // Vadrik poses again.
  // His first point is open: he stands behind its crate and his shots reach
  // the hero (the breathe of his rest does not hold his aim back).
  GameRun::expectInOrder(r.log.substr(back), {"Fight: grell thinks at (200.0, 110.0, 1200.0): AI Idle",
                                              "Fight: grell moves at (200.0, 110.0, 1200.0): request 1",
                                              "Fight: grell thinks at (-200.0, 110.0, 1000.0): AI Action!",
                                              "Fight: grell fires at (-200.0, 110.0, 1000.0)",
                                              "Fight: dresko is hit", "Resource list is clean"});
  EXPECT_NE(r.log.find("CCharacterRequestVadrik: boss_borsk takes pose", back), std::string::npos) << r.log;
  // Tamsk, out of play at the back while the ward went and came, is brought
  // in: he walks to the position from which he fires at the hero, and fires.
  GameRun::expectInOrder(r.log.substr(back), {"Fight: boss_tamsk appears at",
                                              "CCharacterRequestTamsk: step 6 at position 1",
                                              "Fight: boss_tamsk fires at (0."});
  EXPECT_EQ(r.log.find("ward_guard thinks", back), std::string::npos) << "the dead guard stays dead";
  // The level plays the ward's own sound by its name as play starts, and
  // again once the ward is back: the second play is of the sound the ward's
  // package holds now, not of the one that went with it.
  const std::string played = std::string("PlaySampleAction: \"") + DemoBossWardLayout::kWardSound + "\" (voice ";
  const size_t first = r.log.find(played, start);
  ASSERT_NE(first, std::string::npos) << r.log;
  EXPECT_LT(first, away) << "as play starts";
  const size_t second = r.log.find(played, back);
  ASSERT_NE(second, std::string::npos) << r.log;
  for (const size_t at : {first, second})
    EXPECT_NE(r.log[at + played.size()], '-') << "it plays: " << r.log.substr(at, 80);

  Picture before, gone, idle, again;
  ASSERT_TRUE(before.Read(folder_ + "before.bmp")) << r.log;
  ASSERT_TRUE(gone.Read(folder_ + "away.bmp")) << r.log;
  ASSERT_TRUE(idle.Read(folder_ + "idle.bmp")) << r.log;
  ASSERT_TRUE(again.Read(folder_ + "back.bmp")) << r.log;
  // Before: Grell, Vadrik and the guard's body in view.
  EXPECT_GT(countInView(before, grellsJacket), 30);
  EXPECT_GT(countInView(before, vadriksJacket), 30);
  EXPECT_GT(countInView(before, guardsJacket), 10);
  // Away: nothing of the ward is drawn.
  EXPECT_EQ(countInView(gone, grellsJacket), 0);
  EXPECT_EQ(countInView(gone, vadriksJacket), 0);
  EXPECT_EQ(countInView(gone, guardsJacket), 0);
  // Back: Grell standing at his rest, then fighting; Vadrik there; the guard's
  // body not drawn again.
  EXPECT_GT(countInView(idle, grellsJacket), 30);
  EXPECT_GT(countInView(again, grellsJacket), 30);
  EXPECT_GT(countInView(again, vadriksJacket), 30);
  EXPECT_EQ(countInView(idle, tamsksJacket), 0) << "out of play, not drawn";
  EXPECT_GT(countInView(again, tamsksJacket), 30);
  EXPECT_EQ(countInView(idle, guardsJacket), 0);
  EXPECT_EQ(countInView(again, guardsJacket), 0);
}

}  // namespace

// The gunpoint yard played by the game program, run headless with a script
// in place of the player: the hero's first pistol shot knocks the gun out of
// the guard's hand, the guard gives up and the icon of his arrest rises over
// his head; a second shot kills him where he stands (the next hit kills one
// who gave up), and the icon of his execution follows. Once his body is gone
// the next shot lands on the hand of the guard who stood behind him: the
// wounded hand makes him give up too, once his flinch is over, and a few
// seconds later he has faded away. The run ends with no error line and
// nothing left on the heap (the icon's pictures are the effects package's,
// which the teardown frees once).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "game_run.h"
#include "tools/demodata/demo_surrender.h"
#include "tools/demodata/demodata.h"

namespace {

using demodata::DemoSurrenderLayout;
using gamerun::GameRun;
using gamerun::Picture;
using gamerun::RunResult;
namespace script = gamerun::script;

// The text of the log's line that holds `at`.
std::string surrenderLogLine(const std::string& log, size_t at) {
  const size_t start = log.rfind('\n', at);
  const size_t from = start == std::string::npos ? 0 : start + 1;
  const size_t end = log.find('\n', at);
  return log.substr(from, end == std::string::npos ? std::string::npos : end - from);
}

// Pixels of the rectangle whose colour differs between the two pictures by
// more than a little in some channel.
int iconPixels(const Picture& a, const Picture& b, int x0, int y0, int x1, int y1) {
  return gamerun::CountPairs(a, b, x0, y0, x1, y1, [](const int* ca, const int* cb) {
    return std::abs(ca[0] - cb[0]) > 24 || std::abs(ca[1] - cb[1]) > 24 || std::abs(ca[2] - cb[2]) > 24;
  });
}

// The guards' blue-green in the middle of the view (not the bluer edge of
// the weapon's box).
int guardPixels(const Picture& p) {
  int n = 0;
  for (int y = p.height / 6; y < p.height * 2 / 3; ++y)
    for (int x = p.width / 4; x < p.width * 3 / 4; ++x) {
      int c[3];
      p.At(x, y, c);
      if (c[1] > 80 && c[0] < 60 && std::abs(c[1] - c[2]) < 20) ++n;
    }
  return n;
}

// Drawn all through the shooting: the guard's bones (and the gun in his
// hand) follow his animation only while he is drawn.
std::string gunpointScript() {
  return "draw off\n" + script::kPressFireToPlay +
         "wait Hero: controlled at\nframes 120\ndraw on\nframes 2\nshot before.bmp\n"
         // The gun shot out of his hand; the icon of his arrest over his head.
         "key MOUSE1\nwait AI Surrend\nframes 15\nshot arrested.bmp\n"
         // Shot again as he puts up his hands: killed, and the icon of his
         // execution.
         "frames 23\nkey MOUSE1\nframes 15\nshot executed.bmp\n"
         // His body gone, the guard behind him shot in the hand; he gives up,
         // and a few seconds later he has faded away.
         "frames 400\nkey MOUSE1\nframes 60\nshot gaveup.bmp\nframes 300\nshot faded.bmp\n"
         "quit\n";
}

class SurrenderRun : public GameRun {};

TEST_F(SurrenderRun, AGunShotOutOfHisHandMakesTheGuardGiveUpAndTheIconsOfHisArrestAndExecutionShow) {
  writeData(demodata::Options{false, {}});
  const RunResult r = runScript(gunpointScript(), {"--world", std::to_string(DemoSurrenderLayout::kWorld), "--frames",
                                                   gamerun::GameRun::kFrameCap});
  expectCleanAndLoaded(r);
  for (size_t at = r.log.find("ERROR"); at != std::string::npos; at = r.log.find("ERROR", at + 1)) {
    const std::string line = surrenderLogLine(r.log, at);
    if (line.find("powers of two") == std::string::npos) ADD_FAILURE() << line;
  }

  // He gives up to the first shot without a wound (the shot met his gun,
  // not him): only the surrender's own rule that the next hit kills takes
  // his health to 1; the second shot kills him.
  const std::string guard = std::string("Fight: ") + DemoSurrenderLayout::kGuardNames[0];
  const std::string health = std::to_string(DemoSurrenderLayout::kGuardHealth);
  expectInOrder(r.log, {"RunScript: step 10: key MOUSE1", guard + " thinks at", ": AI Surrend",
                        guard + " is hit at", ": health " + health + " -> 1\n", "RunScript: screenshot arrested.bmp",
                        "key MOUSE1", guard + " thinks at", ": AI Dying", ": health 1 -> 0\n",
                        "RunScript: screenshot executed.bmp", "GameShutdown: shutting down", "Resource list is clean"});

  // The guard behind is shot in his hand (a limb's three quarters of the
  // pistol's 10) and gives up: when his flinch ends, the surrender's rule
  // that the next hit kills takes his health to 1.
  {
    const size_t from = r.log.find("RunScript: screenshot executed.bmp");
    ASSERT_NE(from, std::string::npos) << r.log;
    const std::string behind = std::string("Fight: ") + DemoSurrenderLayout::kGuardNames[1];
    expectInOrder(r.log.substr(from), {"key MOUSE1", behind + " thinks at", ": AI Surrend", behind + " is hit at",
                                       ": health " + health + " -> 193\n", behind + " is hit at",
                                       ": health 193 -> 1\n", "GameShutdown: shutting down"});
  }

  // The icons show over his head, where the sky was before.
  Picture before, arrested, executed;
  ASSERT_TRUE(before.Read(folder_ + "before.bmp"));
  ASSERT_TRUE(arrested.Read(folder_ + "arrested.bmp"));
  ASSERT_TRUE(executed.Read(folder_ + "executed.bmp"));
  const int x0 = before.width / 2 - 10, x1 = before.width / 2 + 50;
  const int y0 = before.height / 5, y1 = before.height / 3;
  EXPECT_GT(iconPixels(before, arrested, x0, y0, x1, y1), 1000);
  EXPECT_GT(iconPixels(before, executed, x0, y0, x1, y1), 1000);
  // Elsewhere the sky stays as it was.
  EXPECT_EQ(iconPixels(before, arrested, 20, y0, 150, y1), 0);

  // The guard behind, who gave up, stands in view; a few seconds later he
  // has faded away and is gone.
  Picture gaveUp, faded;
  ASSERT_TRUE(gaveUp.Read(folder_ + "gaveup.bmp"));
  ASSERT_TRUE(faded.Read(folder_ + "faded.bmp"));
  EXPECT_GT(guardPixels(gaveUp), 100);
  EXPECT_EQ(guardPixels(faded), 0);
}

}  // namespace

// The slide yard played by the game program, run headless with a script in
// place of the player. The hero's shotgun kills the gunman on the stand a few
// strides ahead: the blast throws his body back, it knocks over the barrel
// behind him (which bursts) and slides on into the wall, where the body
// slumps and starts to fade at once. Miravel, off to the side, is told by the
// level to search, to play an animation, to follow a path, to hide at her
// point, to shoot the hero dead and to give up, and the partner to give up:
// both stay where they stand, and nobody fires at the hero. Once the body has
// gone the level puts Solenka at her point, and the enraged shot frames her.
// A second gunman, felled by the level on a ramp, settles to its slope; a
// third, sent to hide and then hit by the level in his cover, dodges out and
// hides at the next place.
#include <gtest/gtest.h>

#include <string>

#include "game_run.h"
#include "tools/demodata/demo_slideyard.h"
#include "tools/demodata/demodata.h"

namespace {

using demodata::DemoSlideYardLayout;
using gamerun::GameRun;
using gamerun::Picture;
using gamerun::RunResult;
namespace script = gamerun::script;

// The text of the log's line that holds `at`.
std::string slideyardLogLine(const std::string& log, size_t at) {
  const size_t start = log.rfind('\n', at);
  const size_t from = start == std::string::npos ? 0 : start + 1;
  const size_t end = log.find('\n', at);
  return log.substr(from, end == std::string::npos ? std::string::npos : end - from);
}

class SlideYardRun : public GameRun {};

// One shot; the hero steps aside to look past his own shoulder at the wall
// (the body lies beyond him from where he stood); then the level's line once
// the body has faded out, Solenka's shot, and Miravel's last order.
TEST_F(SlideYardRun, TheShotgunThrowsTheBodyThroughTheBarrelIntoTheWallAndTheOthersStayPut) {
  writeData(demodata::Options{false, {}});
  const RunResult r = runScript(
      script::Stage("wait Hero: controlled at\nframes 120\nkey MOUSE1\nframes 20\nhold A\nframes 25\nrelease A\n"
                    "frames 50\n" + script::Shot("atwall.bmp") + "wait DisplayOnScreenText: line\n" +
                    script::Shot("gone.bmp") + "frames 80\n" + script::Shot("enraged.bmp") +
                    "wait miravel thinks at (-600.0, 0.0, -500.0): AI Surrend\nframes 20\nquit\n"),
      {"--world", std::to_string(DemoSlideYardLayout::kWorld), "--frames", GameRun::kFrameCap});
  expectCleanAndLoaded(r);
  for (size_t at = r.log.find("ERROR"); at != std::string::npos; at = r.log.find("ERROR", at + 1)) {
    const std::string line = slideyardLogLine(r.log, at);
    if (line.find("powers of two") == std::string::npos) ADD_FAILURE() << line;
  }
  const std::string gunman = std::string("Fight: ") + DemoSlideYardLayout::kGunmanNode;
  // The barrel goes only once the dead body reaches it; the body fades out
  // once it has met the wall, and the level says an enemy died.
  expectInOrder(r.log, {"RunScript: step 7: key MOUSE1", gunman + " is hit at", ": health 10 -> 0",
                        "ExplodableEntity: [slide_barrel] explodes", "RunScript: screenshot atwall.bmp",
                        "DisplayOnScreenText: line", "An enemy died", "RunScript: screenshot gone.bmp",
                        "GameShutdown: shutting down"});
  // The level fells the gunman on the ramp (his body settles to its slope).
  expectInOrder(r.log, {"Fight: gunman_ramp appears at (600.0, 10.0, -900.0)", "HitDestructable: [gunman_ramp] takes 100",
                        "Fight: gunman_ramp is hit at (600.0, 10.0, -900.0): health 10 -> 0"});
  // The gunman sent to hide and hit in his cover dodges out and takes the
  // next hiding place, a stride nearer the hero.
  expectInOrder(r.log, {"Fight: hider thinks at (400.0, 0.0, -200.0): AI Hide", "HitDestructable: [hider] takes 1",
                        "Fight: hider thinks at (400.0, 0.0, -200.0): AI FreeRm", "Fight: hider moves at",
                        ": request 13", "Fight: hider thinks at (400.0, 0.0, -30", "): AI Hide"});
  // Every order found Miravel where she stood, and the partner too: neither
  // walked, and nobody fired at the hero.
  const std::string miravel =
      std::string("Fight: ") + DemoSlideYardLayout::kMiravelNode + " thinks at (-600.0, 0.0, -500.0): AI ";
  expectInOrder(r.log, {miravel + "Search", miravel + "FolPath", miravel + "Hide", miravel + "ShootDead",
                        miravel + "Surrend", "GameShutdown: shutting down"});
  EXPECT_NE(r.log.find("Fight: fenwald thinks at (300.0, 0.0, -1060.0): AI Surrend"), std::string::npos) << r.log;
  EXPECT_EQ(r.log.find("Fight: fenwald fires"), std::string::npos) << r.log;
  EXPECT_EQ(r.log.find("Fight: miravel fires"), std::string::npos) << r.log;
  EXPECT_EQ(r.log.find("HUD: health 4"), std::string::npos) << "the hero was not hurt";
  // Solenka, put at her point, is framed by the enraged shot.
  expectInOrder(r.log, {"RunScript: screenshot gone.bmp", "Fight: solenka thinks at (700.0, 0.0, 0.0)",
                        "Fight: solenka moves at (700.0, 0.0, 0.0): request 18", "RunScript: screenshot enraged.bmp"});
  // From beside the stand the body lies at the foot of the wall, on the
  // stand (his teal jacket), not beyond the wall; once faded it is gone.
  // Miravel still stands at the left edge of the view (her yellow jacket).
  Picture atWall, gone, enraged;
  ASSERT_TRUE(atWall.Read(folder_ + "atwall.bmp")) << r.log;
  ASSERT_TRUE(gone.Read(folder_ + "gone.bmp")) << r.log;
  ASSERT_TRUE(enraged.Read(folder_ + "enraged.bmp")) << r.log;
  const auto teal = [](int r0, int g, int b) { return g > 115 && b > 115 && r0 < 100 && g - r0 > 30; };
  const auto yellow = [](int r0, int g, int b) { return r0 > 150 && g > 150 && b < 80; };
  EXPECT_GT(atWall.Count(400, 260, 580, 360, teal), 150) << "the body at the wall";
  EXPECT_EQ(gone.Count(400, 260, 580, 360, teal), 0) << "the body faded out";
  EXPECT_GT(gone.Count(0, 200, 120, 440, yellow), 500) << "Miravel where she stood";
  // The enraged shot: Solenka's magenta jacket fills the middle of the view.
  const auto magenta = [](int r0, int g, int b) { return r0 > 180 && b > 150 && g < 80; };
  EXPECT_GT(enraged.Count(260, 130, 380, 230, magenta), 2000);
  EXPECT_EQ(gone.Count(260, 130, 380, 230, magenta), 0);
}

}  // namespace

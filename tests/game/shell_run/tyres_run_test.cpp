// The tyre yard played by the game program: a van stands side-on across the
// hero's way. He looks down onto its front left wheel and shoots: the tyre
// bursts, the van takes no damage, and its body rocks on its springs and
// settles leaning towards the flat tyre. A second shot on the flat tyre
// changes nothing; one on the body dents it. Turned to the pool on his
// right, he throws his grenade into it: it splashes in and never goes off.
// Turned round to his left, he takes cover with the action key: not behind
// the low glass screen ahead of him, whose way the glass blocks, but at the
// point in the open.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "game_run.h"
#include "tools/demodata/demo_tyres.h"
#include "tools/demodata/demodata.h"

namespace {

using demodata::DemoTyresLayout;
using gamerun::GameRun;
using gamerun::Picture;
using gamerun::RunResult;
namespace script = gamerun::script;

// The first row from the top of the column (in a 640 x 480 picture) that
// shows the van's blue body; -1 when none does.
bool bodyBlue(const int c[3]) { return c[2] > 140 && c[0] < 90 && c[2] > c[0] + 60; }
bool dentedRed(const int c[3]) { return c[0] > 180 && c[1] < 110 && c[2] < 90; }

int bodyTop(const Picture& p, int x640, bool (*body)(const int c[3]) = bodyBlue) {
  const int x = p.width * x640 / 640;
  for (int y = p.height * 100 / 480; y < p.height * 300 / 480; ++y) {
    int c[3];
    p.At(x, y, c);
    if (body(c)) return y * 480 / p.height;
  }
  return -1;
}

class TyreYardRun : public GameRun {};

TEST_F(TyreYardRun, AShotTyreBurstsAndTheVanSettlesLeaningOnItsSprings) {
  writeData(demodata::Options{false, {}});
  // The aim lowered (a step at a time, in drawn frames) onto the wheel ahead.
  std::string lower;
  for (int i = 0; i < 5; ++i) lower += "mouse 0 30\nframes 5\n";
  lower += "mouse 0 100\nframes 5\nmouse 0 100\nframes 30\n";
  // Raised onto the van's body for one shot, and lowered again.
  const std::string raise = "mouse 0 -30\nframes 5\nmouse 0 -30\nframes 20\n";
  const std::string lowerAgain = "mouse 0 30\nframes 5\nmouse 0 30\nframes 20\n";
  // Then turned right, towards the pool (a step at a time).
  std::string turnRight;
  for (int i = 0; i < 30; ++i) turnRight += "mouse 150 0\nframes 2\n";
  turnRight += "frames 20\n";
  // And round to his left, where the low glass screen stands.
  std::string turnLeft;
  for (int i = 0; i < 67; ++i) turnLeft += "mouse -150 0\nframes 2\n";
  turnLeft += "frames 20\n";
  const std::string s = "draw off\n" + script::kPressFireToPlay + "wait Hero: controlled at\nframes 120\ndraw on\n" +
                        lower + script::Shot("before.bmp") + "draw on\nkey MOUSE1\nwait tyre 0 bursts\n" +
                        "wait settles on its springs\nframes 10\n" + script::Shot("after.bmp") +
                        "draw on\nkey MOUSE1\nframes 40\n" + raise + "key MOUSE1\n" +
                        "wait wheeled_van damaged\nframes 30\n" + script::Shot("dented.bmp") + "draw on\n" +
                        lowerAgain + turnRight + "key MOUSE2\n" +
                        "wait hero throws a grenade\nwait falls into water\nframes 300\n" + turnLeft +
                        "key SPACE\nwait Combat: hero takes cover\nframes 20\nquit\n";
  const RunResult r =
      runScript(s, {"--world", std::to_string(DemoTyresLayout::kWorld), "--frames", GameRun::kFrameCap});
  expectCleanAndLoaded(r);
  // The impact table of the hero's shots has no entry for a tyre's surface:
  // the game says so on every shot that lands on one.
  for (size_t at = r.log.find("ERROR"); at != std::string::npos; at = r.log.find("ERROR", at + 1)) {
    const size_t from = r.log.rfind('\n', at) + 1;
    const std::string line = r.log.substr(from, r.log.find('\n', at) - from);
    if (line.find("powers of two") == std::string::npos && line != "ERROR: Unknown Surface Type")
      ADD_FAILURE() << line;
  }
  const std::string van = std::string("VehicleEntity: [") + DemoTyresLayout::kVan + "] ";
  expectInOrder(r.log, {"RunScript: screenshot before.bmp", van + "tyre 0 bursts", van + "settles on its springs",
                        "RunScript: screenshot after.bmp", "HUD: ammunition 10/", "GameShutdown: shutting down"});
  EXPECT_EQ(r.log.find(van + "tyre 0 bursts", r.log.find(van + "tyre 0 bursts") + 1), std::string::npos)
      << "a flat tyre does not burst again";
  for (const char* other : {"tyre 1 bursts", "tyre 2 bursts", "tyre 3 bursts"})
    EXPECT_EQ(r.log.find(van + other), std::string::npos) << other;
  // The shots on the tyres did the van no harm: the one on its body took 10
  // and brought its dented model.
  const std::string damaged = std::string("Hero: ") + DemoTyresLayout::kVan + " damaged";
  const size_t dent = r.log.find(damaged);
  ASSERT_NE(dent, std::string::npos) << r.log;
  EXPECT_EQ(r.log.find(damaged + ", health 90\n"), dent) << r.log.substr(dent, 60);
  EXPECT_EQ(r.log.find(damaged, dent + 1), std::string::npos);
  // The grenade thrown into the pool splashes in and never goes off: the
  // charge beside the pool stands.
  expectInOrder(r.log, {"Combat: hero throws a grenade, 0 left", "Combat: a grenade falls into water at (",
                        "GameShutdown: shutting down"});
  float wx = 0, wy = 0, wz = 0;
  const size_t water = r.log.find("Combat: a grenade falls into water at (");
  ASSERT_NE(water, std::string::npos);
  ASSERT_EQ(std::sscanf(r.log.c_str() + water, "Combat: a grenade falls into water at (%f, %f, %f)", &wx, &wy, &wz), 3);
  EXPECT_GT(wx, DemoTyresLayout::kPoolLo[0]);
  EXPECT_LT(wx, DemoTyresLayout::kPoolHi[0]);
  EXPECT_NEAR(wy, DemoTyresLayout::kPoolHi[1], 0.5f) << "on the water";
  const float cx = wx - DemoTyresLayout::kChargeAt[0], cz = wz - DemoTyresLayout::kChargeAt[2];
  EXPECT_LT(cx * cx + cz * cz, 400.0f * 400.0f) << "the charge stands well within a blast there";
  EXPECT_EQ(r.log.find(std::string("ExplodableEntity: [") + DemoTyresLayout::kCharge + "] explodes"), std::string::npos)
      << "the drowned grenade set off the charge";
  // The action key looks for cover ahead: the point behind the glass screen
  // lies straight ahead and nearer, but the glass stands in the way, so he
  // runs to the one in the open.
  const size_t cover = r.log.find("Combat: hero takes cover at (");
  ASSERT_NE(cover, std::string::npos);
  float px = 0, py = 0, pz = 0;
  ASSERT_EQ(std::sscanf(r.log.c_str() + cover, "Combat: hero takes cover at (%f, %f, %f)", &px, &py, &pz), 3);
  EXPECT_NEAR(px, DemoTyresLayout::kOpenCoverAt[0], 30.0f);
  EXPECT_NEAR(pz, DemoTyresLayout::kOpenCoverAt[2], 30.0f);
  EXPECT_EQ(r.log.find("Combat: hero takes cover at (", cover + 1), std::string::npos);

  Picture before, after;
  ASSERT_TRUE(before.Read(folder_ + "before.bmp")) << r.log;
  ASSERT_TRUE(after.Read(folder_ + "after.bmp")) << r.log;
  // The body's top edge, above the shot wheel (right of the crosshair) and
  // towards the rear: level before, leaning down over the flat tyre after.
  const int nearBefore = bodyTop(before, 340), farBefore = bodyTop(before, 200);
  const int nearAfter = bodyTop(after, 340), farAfter = bodyTop(after, 200);
  ASSERT_GT(nearBefore, 0);
  ASSERT_GT(farBefore, 0);
  EXPECT_NEAR(nearBefore, farBefore, 1) << "the van stands level";
  EXPECT_GE(nearAfter - nearBefore, 4) << "the body sags over the flat tyre";
  EXPECT_GE((nearAfter - nearBefore) - (farAfter - farBefore), 3) << "and leans towards it";
  // Dented: the body shows its damaged model's red, and still leans.
  Picture dented;
  ASSERT_TRUE(dented.Read(folder_ + "dented.bmp")) << r.log;
  auto red = [](int cr, int cg, int cb) {
    const int c[3] = {cr, cg, cb};
    return dentedRed(c);
  };
  EXPECT_EQ(after.Count(150 * after.width / 640, 120 * after.height / 480, 360 * after.width / 640,
                        280 * after.height / 480, red),
            0);
  EXPECT_GT(dented.Count(150 * dented.width / 640, 120 * dented.height / 480, 360 * dented.width / 640,
                         280 * dented.height / 480, red),
            2000);
  const int nearDented = bodyTop(dented, 340, dentedRed), farDented = bodyTop(dented, 200, dentedRed);
  ASSERT_GT(farDented, 0);
  EXPECT_GE(nearDented - farDented, 3) << "the dented body still leans over the flat tyre";
}

}  // namespace

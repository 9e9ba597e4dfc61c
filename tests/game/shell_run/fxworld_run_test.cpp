// Effects and developer overlays as a player (or a level designer) meets
// them in the demo, played by the game program run headless with a script:
// the condition overlay over the demo stage, and the lighting yard's baked
// light, shafts of sunlight, blood on its ground, placed effects and the
// view through the gas mask.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "game_run.h"
#include "tools/demodata/demo_fxworld.h"
#include "tools/demodata/demodata.h"

namespace {

using gamerun::GameRun;
using gamerun::Picture;
using gamerun::RunResult;
namespace script = gamerun::script;

// Main Game Debug > Draw Conditions (its fifteenth item), then the menus
// closed again.
std::string drawConditionsItem() {
  std::string s = "key F10\nframes 2\nkey RIGHT\nframes 2\nkey DOWN\nframes 2\nkey RETURN\nframes 2\n";
  for (int i = 0; i < 14; ++i) s += "key DOWN\nframes 2\n";
  return s + "key RETURN\nframes 2\nkey F10\nwait menus closed\nframes 10\n";
}

// Off the ledge towards the arena, where a condition not yet true stands in
// view; the same view without and with the overlay.
std::string conditionScript() {
  std::string s = script::kFadedIn + "hold D\nframes 100\nrelease D\nwait Hero: stops\nframes 20\n";
  s += script::Shot("plain.bmp") + drawConditionsItem() + script::Shot("labels.bmp") + "quit\n";
  return script::Stage(s);
}

// The label of a live condition that is false: full red.
bool falseLabel(int r, int g, int b) { return r >= 200 && g <= 60 && b <= 60; }

class FxWorldRun : public GameRun {};

TEST_F(FxWorldRun, TheConditionOverlayLabelsTheLiveConditionsInView) {
  writeData(demodata::Options{false, {}});
  const RunResult r = runScript(conditionScript(), {"--world", "1", "--frames", kFrameCap, "--debug-menu"});
  expectCleanAndLoaded(r);
  expectInOrder(r.log, {"RunScript: screenshot plain.bmp", "menus closed", "RunScript: screenshot labels.bmp", "quit",
                        "Resource list is clean"});
  Picture plain, labels;
  ASSERT_TRUE(plain.Read(folder_ + "plain.bmp")) << r.log;
  ASSERT_TRUE(labels.Read(folder_ + "labels.bmp"));
  // Nothing of that red in the plain view; the label's line of text, low on
  // the right, with the overlay.
  EXPECT_EQ(plain.Count(0, 0, 640, 480, falseLabel), 0);
  EXPECT_GT(labels.Count(470, 380, 640, 425, falseLabel), 500);
}

// The lighting yard, drawn from the start of play: the picture once play has
// faded in; five rounds at the enemy on the ledge before the wall, the first
// of which finds him (the rest go into the wall behind him); then the hero
// steps back and aside (left), where the glint goes out and gas comes in,
// against which he masks up; that view shows the ground where blood fell. He
// fires at the crate the flock sits on, takes the cover there and pops out
// over it, looking through his mask.
std::string yardScript() {
  std::string s = "draw on\n" + script::kFadedIn + "frames 30\nshot start.bmp\n";
  for (int i = 0; i < 4; ++i) s += "key MOUSE1\nframes 12\n";
  s += "key MOUSE1\nwait Combat: bullet holes 3\nframes 3\nshot holes.bmp\n";
  s += "hold S\nframes 25\nrelease S\nhold A\nframes 30\nrelease A\nwait Hero: stops\nframes 30\nshot aside.bmp\n";
  s += "key MOUSE1\nwait the flock of fx_flock scatters\nframes 20\n";
  s += "key SPACE\nwait Combat: hero takes cover\nframes 60\nshot cover.bmp\n";
  s += "hold W\nwait Combat: hero pops out\nframes 40\nshot out.bmp\nrelease W\nwait Combat: hero pops in\nframes 30\nquit\n";
  return script::Stage(s);
}

// The yard's red light on the hero's (olive) jacket.
bool redLit(int r, int g, int b) { return r >= 150 && g <= 90 && b <= 90; }
// The yellow shafts of sunlight over the grey wall, faint or bright (each
// as bright as chance makes it).
bool shaft(int r, int g, int b) { return r >= b + 6 && g >= b + 6 && std::abs(r - g) <= 24; }
// Dark red splats on the grey ground.
bool splat(int r, int g, int b) { return r >= g + 20 && r >= b + 10 && r < 150; }
// The gas mask's dark rim.
bool maskRim(int r, int g, int b) {
  return std::max({r, g, b}) <= 56 && std::abs(r - g) <= 6 && std::abs(g - b) <= 6;
}

TEST_F(FxWorldRun, TheYardsBakedLightTintsTheHeroItsSunShinesThroughHolesBloodMarksItsGroundAndHisMaskShows) {
  writeData(demodata::Options{false, {}});
  const RunResult r = runScript(
      yardScript(), {"--world", std::to_string(demodata::DemoFxWorldLayout::kWorld), "--frames", kFrameCap});
  expectCleanAndLoaded(r);
  EXPECT_EQ(r.log.find("ERROR:", r.log.find("CTWorld::ParseTETFile")), std::string::npos) << r.log;
  expectInOrder(r.log, {"light matrix address = ", "RunScript: screenshot start.bmp", "Fight: fx_enemy is hit at",
                        "Combat: bullet holes 3", "RunScript: screenshot holes.bmp",
                        "StopEffectAction: [fx_glint] stopped", "PlayerEntity::StartGasCountdown: 30.0 seconds",
                        "PlayerEntity::StopGasCountdown:", "RunScript: screenshot aside.bmp",
                        "the flock of fx_flock scatters", "Combat: hero takes cover", "RunScript: screenshot cover.bmp",
                        "Combat: hero pops out", "RunScript: screenshot out.bmp", "quit", "Resource list is clean"});
  // Blood fell on the ground before the hero stepped aside (the count the
  // first line says depends on how many splats land in its frame).
  EXPECT_LT(r.log.find("Combat: mesh decal splats "), r.log.find("RunScript: screenshot aside.bmp")) << r.log;
  // The placed effects start with play; the flock is there from the start.
  for (const char* node : {"fx_muzzle", "fx_stain", "fx_sparks", "fx_glint", "fx_spray"})
    EXPECT_NE(r.log.find(std::string("StartEffectAction: [") + node + "] started"), std::string::npos) << node;
  Picture start, holes, aside, cover, out;
  ASSERT_TRUE(start.Read(folder_ + "start.bmp")) << r.log;
  ASSERT_TRUE(holes.Read(folder_ + "holes.bmp"));
  ASSERT_TRUE(aside.Read(folder_ + "aside.bmp"));
  ASSERT_TRUE(cover.Read(folder_ + "cover.bmp"));
  ASSERT_TRUE(out.Read(folder_ + "out.bmp"));
  // The hero's back in the yard's red light.
  EXPECT_GT(start.Count(285, 330, 355, 400, redLit), 3000);
  // Above the sight, where the rounds went into the wall: no shaft before,
  // the holes' shafts after.
  EXPECT_EQ(start.Count(290, 170, 350, 224, shaft), 0);
  EXPECT_GT(holes.Count(290, 170, 350, 224, shaft), 60);
  // Stepped back and aside: the splats on the ground right of him (plain
  // ground in the first picture).
  EXPECT_EQ(start.Count(480, 390, 640, 475, splat), 0);
  EXPECT_GT(aside.Count(480, 390, 640, 475, splat), 150);
  // Out of cover he looks through the mask: its rim across the bottom of
  // the view, which in cover is not there.
  EXPECT_LT(cover.Count(0, 455, 640, 480, maskRim), 5000);
  EXPECT_GT(out.Count(0, 455, 640, 480, maskRim), 15000);
}

}  // namespace

// The hero's combat modes played in the demo stage by the game program, run
// headless with a script: on the ledge he takes a sniper rifle, looks through
// its scope and zooms in, swaps back to his pistol, goes to the cover wall,
// takes cover, pops out over the top, zooms his weapon, fires, throws a grenade whose
// blast becomes a point he could look at the next frame, pops back in, and
// out again past the wall's end;
// the run ends with no error line and nothing left on the heap.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "game_run.h"
#include "tools/demodata/demo_combat.h"
#include "tools/demodata/demodata.h"

namespace {

using gamerun::GameRun;
using gamerun::Picture;
using gamerun::RunResult;
namespace script = gamerun::script;

const std::string kCombatScript = script::Stage(script::kFadedIn + R"(# left along the ledge into the trigger that gives the sniper rifle
hold A
wait Combat: hero holds weapon kind 13
frames 3
release A
wait Hero: stops
frames 20
# no cover near: the button only raises the scope; forward zooms in
key SPACE
wait Combat: sniper mode on
frames 20
hold W
frames 12
release W
wait Combat: scope field of view
frames 10
draw on
frames 2
shot scope.bmp
draw off
key SPACE
wait Combat: sniper mode off
frames 20
# the pistol again, then back into the corner that takes him to the wall
key Q
wait Combat: hero holds weapon kind 0
frames 20
hold S
wait Hero: stops at (2700.0
release S
frames 60
key SPACE
wait Combat: hero takes cover
frames 60
draw on
frames 2
shot cover.bmp
draw off
# the stick pushed forward pops him out over the wall
hold W
wait Combat: hero pops out
frames 40
draw on
frames 2
shot out.bmp
draw off
key LSHIFT
wait Combat: weapon zoom on
frames 40
draw on
frames 2
shot zoomed.bmp
draw off
# out of cover he fires once
key MOUSE1
wait HUD: ammunition 11/
frames 20
key MOUSE2
wait Combat: hero throws a grenade
wait Combat: look-at event
frames 60
release W
wait Combat: hero pops in
frames 60
# the stick to the side takes him out past the wall's end
hold A
wait Combat: hero pops out, side 1
frames 20
draw on
frames 2
shot side.bmp
draw off
release A
wait Combat: hero pops in
frames 30
quit
)");

// The hero's jacket as lit in the arena, the cover wall, the arena's raised
// floor and the sky.
bool jacket(int r, int g, int b) { return r > 160 && r < 185 && g > 68 && g < 90 && b > 10 && b < 32; }
// His armour vest (olive drab) over the jacket's trunk.
bool vest(int r, int g, int b) { return g > r && g - r < 40 && r > 60 && r < 120 && b < r - 25; }
bool coverWall(int r, int g, int b) { return r == 128 && g == 88 && b == 0; }
bool platform(int r, int g, int b) { return r == 88 && g == 96 && b == 88; }
bool sky(int r, int g, int b) { return r == 64 && g == 96 && b == 128; }

float numberAfter(const std::string& log, const std::string& key) {
  const size_t at = log.find(key);
  float v = -1.0f;
  if (at != std::string::npos) std::sscanf(log.c_str() + at + key.size(), "%f", &v);
  return v;
}

class CombatRun : public GameRun {};

TEST_F(CombatRun, TheHeroSnipesTakesCoverLeansOutZoomsAndThrowsAGrenade) {
  writeData(demodata::Options{false, {}});
  const RunResult r = runStageScript(kCombatScript);
  expectCleanAndLoaded(r);
  expectInOrder(r.log, {"play starts", "Combat: hero holds weapon kind 13", "Combat: sniper mode on",
                        "Combat: scope field of view 50.0 degrees", "Combat: scope field of view",
                        "RunScript: screenshot scope.bmp", "Combat: sniper mode off", "Combat: hero holds weapon kind 0",
                        "Combat: hero takes cover at (2700.0, 0.0, -460.0), cover type 0, lean bits 7",
                        "RunScript: screenshot cover.bmp", "Combat: hero pops out, side 3",
                        "RunScript: screenshot out.bmp", "Combat: weapon zoom on, field of view to 23.0 degrees",
                        "RunScript: screenshot zoomed.bmp", "HUD: ammunition 11/", "Combat: hero throws a grenade, 2 left",
                        "Combat: look-at event at", "Combat: hero could look at the event at", "Combat: hero pops in",
                        "Combat: hero pops out, side 1, at (2600.0, 0.0, -460.0)", "RunScript: screenshot side.bmp",
                        "Combat: hero pops in", "quit", "GameShutdown: shutting down", "Resource list is clean"});

  // The scope zoomed in from 50 degrees and rested part of the way to 5.
  const size_t wide = r.log.find("Combat: scope field of view 50.0 degrees");
  ASSERT_NE(wide, std::string::npos);
  const float zoomed = numberAfter(r.log.substr(wide + 10), "Combat: scope field of view ");
  EXPECT_GT(zoomed, 5.0f);
  EXPECT_LT(zoomed, 45.0f);
  // The grenade went off in front of him; the query of the next frame found
  // the blast where it was registered.
  // (Other blasts, such as the barrel's, register events of their own.)
  const size_t seen = r.log.find("Combat: hero could look at the event at (");
  ASSERT_NE(seen, std::string::npos);
  const std::string seenAt = r.log.substr(seen + 41, r.log.find(')', seen) - seen - 41);
  bool registered = false;
  for (size_t event = r.log.find("Combat: look-at event at ("); event != std::string::npos && event < seen;
       event = r.log.find("Combat: look-at event at (", event + 1))
    registered = registered || r.log.substr(event + 26, r.log.find(')', event) - event - 26) == seenAt;
  EXPECT_TRUE(registered) << seenAt;

  Picture scope, cover, out, zoom, side;
  ASSERT_TRUE(scope.Read(folder_ + "scope.bmp")) << r.log;
  ASSERT_TRUE(side.Read(folder_ + "side.bmp"));
  ASSERT_TRUE(cover.Read(folder_ + "cover.bmp"));
  ASSERT_TRUE(out.Read(folder_ + "out.bmp"));
  ASSERT_TRUE(zoom.Read(folder_ + "zoomed.bmp"));
  // In cover the camera shows him crouched before the wall.
  EXPECT_GT(cover.Count(0, 0, 640, 480, coverWall), 10000) << "the cover wall";
  EXPECT_GT(cover.Count(0, 0, 640, 480, [](int r, int g, int b) { return jacket(r, g, b) || vest(r, g, b); }), 3000)
      << "the hero before it";
  // Through the scope and out of cover the view is his own: his body is not
  // in it (the scope hides his model, the stunt arm stands in for it).
  EXPECT_LT(scope.Count(0, 0, 640, 480, jacket), 50);
  EXPECT_LT(out.Count(0, 0, 640, 480, jacket), 50);
  EXPECT_GT(out.Count(0, 0, 640, 480, sky), 100000) << "over the wall, the arena and its sky";
  EXPECT_LT(side.Count(0, 0, 640, 480, jacket), 50);
  // Beside the wall: none of it in view, the arena's sky behind the smoke the
  // grenade left (which tints it).
  EXPECT_LT(side.Count(0, 0, 640, 480, coverWall), 500) << "beside the wall";
  EXPECT_GT(side.Count(0, 0, 640, 480, [](int r, int, int b) { return b > r + 15; }), 100000) << "the arena's sky";
  // The weapon's zoom (23 degrees for the pistol) brings the raised floor ahead closer.
  const int platformOut = out.Count(0, 0, 640, 480, platform);
  EXPECT_GT(platformOut, 5000);
  EXPECT_GT(zoom.Count(0, 0, 640, 480, platform), platformOut * 3 / 2);
}

// The hero fires once and reloads (the empty clip drops to the floor), then
// crouches on the ledge and throws: his crouched throw lets go of a fire
// bomb, which flies out into the arena and bursts into fire there. The fires
// lie straight ahead, where his own body hides them from the camera behind
// him (where they scatter follows the run's random numbers), so he steps to
// the right along the ledge before the picture: they burn left of him.
const std::string kFireBombScript = script::Stage(R"(wait Hero: controlled at
frames 60
key MOUSE1
frames 20
key MOUSE1
frames 20
key MOUSE1
wait HUD: ammunition 24/
frames 20
key R
wait Combat: clips on the floor 1
frames 40
key LSHIFT
frames 40
draw on
frames 2
shot before.bmp
draw off
key MOUSE2
wait Combat: fire bomb bursts
frames 30
hold D
frames 70
release D
frames 20
draw on
frames 2
shot burning.bmp
draw off
quit
)");

bool flame(int r, int g, int b) { return r > 200 && g > 120 && b < 120; }

TEST_F(CombatRun, AReloadDropsTheClipAndTheCrouchedHeroThrowsAFireBombThatBurstsIntoFire) {
  writeData(demodata::Options{false, {}});
  const RunResult r = runStageScript(kFireBombScript);
  expectCleanAndLoaded(r);
  expectInOrder(r.log, {"play starts", "Hero: reloaded weapon kind 7: clip", "Combat: clips on the floor 1",
                        "RunScript: screenshot before.bmp", "Combat: hero throws a fire bomb, 2 left",
                        "Combat: fire bomb bursts at (", "RunScript: screenshot burning.bmp", "quit",
                        "GameShutdown: shutting down", "Resource list is clean"});
  EXPECT_EQ(r.log.find("Combat: hero throws a grenade"), std::string::npos) << "no grenade";
  // It burst on the arena's floor ahead of the ledge.
  float x = 0, y = -1, z = -1;
  const size_t at = r.log.find("Combat: fire bomb bursts at (");
  ASSERT_NE(at, std::string::npos);
  ASSERT_EQ(std::sscanf(r.log.c_str() + at + 29, "%f, %f, %f", &x, &y, &z), 3);
  EXPECT_NEAR(y, 0.0f, 5.0f) << "on the floor, below the ledge";
  EXPECT_GT(z, 0.0f) << "ahead of the hero";
  Picture before, burning;
  ASSERT_TRUE(before.Read(folder_ + "before.bmp")) << r.log;
  ASSERT_TRUE(burning.Read(folder_ + "burning.bmp"));
  EXPECT_LT(before.Count(0, 0, 640, 480, flame), 10);
  EXPECT_GT(burning.Count(0, 0, 640, 480, flame), 60) << "the fires it left";
}

// From the ledge the hero throws a grenade at his feet's line: it bounces
// down into the arena and its blast breaks both wooden crates there.
const std::string kGrenadeScript = script::Stage(R"(wait Hero: controlled at
frames 160
draw on
frames 2
shot crates.bmp
draw off
key MOUSE2
wait Combat: hero throws a grenade
wait Combat: crate_wood_2 breaks in the blast
frames 100
draw on
frames 2
shot blasted.bmp
draw off
quit
)");

// The wooden crates, whole or damaged, as lit in the arena.
bool wood(int r, int g, int b) { return r > 50 && r < 140 && g > 30 && g < 90 && b < 40 && r > g + 15; }

TEST_F(CombatRun, TheGrenadeFromTheLedgeBreaksTheCratesBelow) {
  writeData(demodata::Options{false, {}});
  const RunResult r = runStageScript(kGrenadeScript);
  expectCleanAndLoaded(r);
  expectInOrder(r.log, {"play starts", "RunScript: screenshot crates.bmp", "Combat: hero throws a grenade, 2 left",
                        "Combat: look-at event at (", "Combat: crate_wood_", "Combat: crate_wood_",
                        "RunScript: screenshot blasted.bmp", "quit", "GameShutdown: shutting down",
                        "Resource list is clean"});
  EXPECT_NE(r.log.find("Combat: crate_wood_1 breaks in the blast"), std::string::npos);
  Picture crates, blasted;
  ASSERT_TRUE(crates.Read(folder_ + "crates.bmp")) << r.log;
  ASSERT_TRUE(blasted.Read(folder_ + "blasted.bmp"));
  // Counted where the crates stood: the blast's smoke drifts as the random
  // draws of the far sector's AI (which streams in while play runs) leave it,
  // and smoke over the red box beside them looks like wood.
  const int before = crates.Count(270, 400, 470, 480, wood);
  EXPECT_GT(before, 500) << "the crates below the ledge";
  EXPECT_LT(blasted.Count(270, 400, 470, 480, wood), before / 10) << "gone";
}

}  // namespace


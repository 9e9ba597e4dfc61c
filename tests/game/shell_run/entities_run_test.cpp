// The bird yard played by the game program, run headless with a script in
// place of the player: a pigeon walks about ahead of the hero, a seagull sits
// on each of two posts and a crate stands ahead on the right. The level's shots
// kill the walking pigeon where it stands and knock the left seagull off its
// post; both lie on the ground a while and fade away. The crate breaks and
// fades out rather than vanishing at once. The right seagull takes off once
// its time on the post is over and flies off into the sky beyond the yard.
// A traffic light beside the hero casts its lamp's glow on him until the
// shots break it; a laser beam propped by the crate goes out with it. Two
// paths end at a cover point ahead; with the developer labels on, its label
// says it is free. His first shot shatters a glass
// screen far ahead; the next ones break the windows of a van behind it.
// A shooting target the level's script hits takes nothing from it: no
// range runs here. Reloading his pistol over and over, he drops his clips
// into the puddle at his feet, ten of them at most lying about. Turned
// round, he looks into the sun's glare, and walking on he runs into a shut
// door, which stops him. There two scenes start: one whose rig has no
// camera is given up at once; the other plays, its puppet carrying the
// hero's pistol, and as a next scene is queued after it, the stage ends.
// Far off, an automatic door opens for the guard who stands facing it.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "game_run.h"
#include "tools/demodata/demo_entities.h"
#include "tools/demodata/demodata.h"

namespace {

using demodata::DemoEntitiesLayout;
using gamerun::GameRun;
using gamerun::Picture;
using gamerun::RunResult;
namespace script = gamerun::script;

struct Region {
  int x0, y0, x1, y1;  // in a 640 x 480 picture
};

// Pixels of a region that pass `keep`, on a picture of any size.
template <typename Keep>
int yardCount(const Picture& p, const Region& r, Keep keep) {
  int n = 0;
  for (int y = p.height * r.y0 / 480; y < p.height * r.y1 / 480; ++y)
    for (int x = p.width * r.x0 / 640; x < p.width * r.x1 / 640; ++x) {
      int c[3];
      p.At(x, y, c);
      if (keep(c)) ++n;
    }
  return n;
}

bool yardWhite(const int c[3]) { return c[0] > 200 && c[1] > 200 && c[2] > 200; }
// The crate's own orange, and the crate half faded into the grey floor.
bool crateSolid(const int c[3]) { return std::abs(c[0] - 128) < 12 && std::abs(c[1] - 48) < 12 && c[2] < 15; }
bool crateFaded(const int c[3]) { return c[0] > c[1] + 15 && c[2] > 20 && c[0] < 118; }

// Where things stand in the hero's view.
constexpr Region kWalker{25, 335, 75, 368};
constexpr Region kLeftPostTop{135, 148, 180, 172};
constexpr Region kRightPostTop{462, 148, 505, 172};
constexpr Region kCrate{360, 290, 420, 355};
constexpr Region kHeroJacket{290, 340, 350, 400};
// The van's two middle windows, and a side one, seen through where the
// glass screen stood.
constexpr Region kVanMiddle{260, 205, 380, 230};
constexpr Region kVanSide{195, 205, 240, 260};
bool glassTint(const int c[3]) { return std::abs(c[0] - 48) <= 6 && std::abs(c[1] - 72) <= 6 && std::abs(c[2] - 96) <= 6; }
// The lower part of the annex's window, far right, where the floor shows through it.
constexpr Region kAnnexWindow{545, 282, 578, 298};
bool annexTint(const int c[3]) { return c[2] > c[0] + 20 && c[1] > c[0] + 5; }
// The laser beam between the posts, left of the crosshair.
constexpr Region kBeam{190, 236, 290, 247};
bool beamRed(const int c[3]) { return c[0] > 230 && c[1] > 110 && c[1] < 160 && c[2] > 70 && c[2] < 120; }
// The band of sky above the yard.
constexpr Region kSkyBand{0, 110, 640, 250};
// The second line of the cover point's label, below its name.
constexpr Region kCoverLabelLine{212, 417, 268, 432};
// The label's second line is grey (its name above it has a touch of violet).
bool labelGrey(const int c[3]) { return c[0] > 150 && std::abs(c[0] - c[1]) <= 2 && c[2] > c[0]; }

// The mean red of a region.
int meanRed(const Picture& p, const Region& r) {
  long sum = 0, n = 0;
  yardCount(p, r, [&](const int c[3]) {
    sum += c[0], ++n;
    return true;
  });
  return n > 0 ? int(sum / n) : 0;
}

class BirdYardRun : public GameRun {};

TEST_F(BirdYardRun, ShotBirdsDieAndFadeACrateFadesOutAndASeagullFliesOff) {
  writeData(demodata::Options{false, {}});
  // Pictures: before the level's shots; while the annex's sector is out;
  // just after the shots; most of a second later, while the crate fades;
  // once the dead have gone; and long after, when the right seagull's time
  // on its post is over.
  std::string s = "draw off\n" + script::kPressFireToPlay + "wait Hero: controlled at\nframes 20\n" +
                        script::Shot("before.bmp") + "frames 70\n" + script::Shot("annex_out.bmp") + "wait HitDestructable: [" + DemoEntitiesLayout::kCrate + "]\n" +
                        script::Shot("hit.bmp") + "frames 45\n" + script::Shot("fading.bmp") + "frames 450\n" +
                        script::Shot("after.bmp") + "frames 2500\n" + script::Shot("late.bmp");
  // Eleven reloads of the pistol, a shot fired before each: every reload
  // drops the spent clip into the puddle at the hero's feet.
  for (int i = 0; i < 11; ++i) s += "key MOUSE1\nframes 15\nkey R\nframes 80\n";
  // combat > Main Game Debug > "Display Char Idents" (its fourteenth item)
  // turned on, the menus closed: the developer labels.
  s += "key F10\nframes 2\nkey RIGHT\nframes 2\nkey DOWN\nframes 2\nkey RETURN\nframes 2\n";
  for (int i = 0; i < 13; ++i) s += "key DOWN\nframes 2\n";
  s += "key RETURN\nframes 2\nkey F10\nwait menus closed\nframes 5\n" + script::Shot("labels.bmp");
  // The hero turned round towards the sun behind him.
  s += "draw on\n";
  for (int i = 0; i < 60; ++i) s += "mouse 150 0\nframes 2\n";
  s += "frames 20\n" + script::Shot("sun.bmp");
  // He walks on into the door behind him.
  s += "draw on\nhold W\nframes 100\nrelease W\nframes 5\ndraw off\nframes 400\nquit\n";
  const RunResult r =
      runScript(s, {"--world", std::to_string(DemoEntitiesLayout::kWorld), "--frames", GameRun::kFrameCap, "--debug-menu"});
  expectCleanAndLoaded(r);
  for (size_t at = r.log.find("ERROR"); at != std::string::npos; at = r.log.find("ERROR", at + 1)) {
    const size_t from = r.log.rfind('\n', at) + 1;
    const std::string line = r.log.substr(from, r.log.find('\n', at) - from);
    if (line.find("powers of two") == std::string::npos) ADD_FAILURE() << line;
  }
  const std::string hit = "HitDestructable: [";
  expectInOrder(r.log, {"spot light found", std::string("Door [") + DemoEntitiesLayout::kAutoDoor + "] opens",
                        "RunScript: screenshot before.bmp", hit + DemoEntitiesLayout::kWalker + "] takes 100",
                        hit + DemoEntitiesLayout::kFaller + "] takes 100", hit + DemoEntitiesLayout::kCrate + "] takes 100",
                        hit + DemoEntitiesLayout::kTarget + "] takes 100", "target health is now 10",
                        "RunScript: screenshot hit.bmp", "RunScript: screenshot late.bmp",
                        std::string("Hero: ") + DemoEntitiesLayout::kScreen + " breaks",
                        std::string("Hero: ") + DemoEntitiesLayout::kVan + " damaged, health 90",
                        // At the door: the scene whose rig has no camera is given up, the other
                        // plays, its puppet carrying the pistol, and with a next scene queued
                        // after it the stage ends.
                        std::string("scene 3 of [") + DemoEntitiesLayout::kBrokenRig +
                            "] has a rig without its camera or target: the scene is ended",
                        std::string("CCutsceneEntity: scene 3 of [") + DemoEntitiesLayout::kRig + "] ended",
                        "MainGameGameState::EndStage: world 27 ends", "GameShutdown: shutting down",
                        "Resource list is clean"});

  // Walking on from where he turned, the shut door stops him: in the open
  // he would have gone a good 700 units along x.
  const size_t walk = r.log.find("Hero: stops at (", r.log.find("RunScript: screenshot sun.bmp"));
  ASSERT_NE(walk, std::string::npos);
  float stopX = 0.0f, stopY = 0.0f, stopZ = 0.0f;
  ASSERT_EQ(std::sscanf(r.log.c_str() + walk, "Hero: stops at (%f, %f, %f)", &stopX, &stopY, &stopZ), 3);
  EXPECT_LT(stopX, DemoEntitiesLayout::kDoorAt[0]);

  // Eleven clips dropped, ten at most lie about: the eleventh takes the
  // place of the oldest.
  int reloads = 0;
  for (size_t at = r.log.find("Hero: reloaded weapon kind 0"); at != std::string::npos;
       at = r.log.find("Hero: reloaded weapon kind 0", at + 1))
    ++reloads;
  EXPECT_EQ(reloads, 11);
  EXPECT_NE(r.log.find("Combat: clips on the floor 10\n"), std::string::npos);
  EXPECT_EQ(r.log.find("Combat: clips on the floor 11"), std::string::npos);
  // The puppet found the bone its pistol hangs from.
  EXPECT_EQ(r.log.find("has no bone"), std::string::npos);

  // The annex's sector streams out and back in once: its package loads twice.
  const std::string annexReady =
      std::string("tovenarw_brannock_test1_") + DemoEntitiesLayout::kAnnexSector + " ready";
  const size_t firstAnnex = r.log.find(annexReady);
  ASSERT_NE(firstAnnex, std::string::npos);
  const size_t secondAnnex = r.log.find(annexReady, firstAnnex + 1);
  ASSERT_NE(secondAnnex, std::string::npos);
  EXPECT_EQ(r.log.find(annexReady, secondAnnex + 1), std::string::npos);

  Picture before, annexOut, struck, fading, after, late, labels, sun;
  ASSERT_TRUE(before.Read(folder_ + "before.bmp"));
  ASSERT_TRUE(annexOut.Read(folder_ + "annex_out.bmp"));
  ASSERT_TRUE(struck.Read(folder_ + "hit.bmp"));
  ASSERT_TRUE(fading.Read(folder_ + "fading.bmp"));
  ASSERT_TRUE(after.Read(folder_ + "after.bmp"));
  ASSERT_TRUE(late.Read(folder_ + "late.bmp"));
  ASSERT_TRUE(labels.Read(folder_ + "labels.bmp"));
  ASSERT_TRUE(sun.Read(folder_ + "sun.bmp"));
  // The annex's window stands before its sector goes, is gone while it is
  // out, and stands again, rebuilt whole, once it is back.
  EXPECT_GT(yardCount(before, kAnnexWindow, annexTint), 400);
  EXPECT_EQ(yardCount(annexOut, kAnnexWindow, annexTint), 0);
  EXPECT_GT(yardCount(struck, kAnnexWindow, annexTint), 400);
  // Everything in place before the shots.
  EXPECT_GT(yardCount(before, kWalker, yardWhite), 100);
  EXPECT_GT(yardCount(before, kLeftPostTop, yardWhite), 100);
  EXPECT_GT(yardCount(before, kRightPostTop, yardWhite), 100);
  EXPECT_GT(yardCount(before, kCrate, crateSolid), 2000);
  // The traffic light's red lamp glowed on the hero beside it; broken, it
  // glows no more.
  EXPECT_GT(meanRed(before, kHeroJacket), meanRed(struck, kHeroJacket) + 15);
  // The laser beam shone between the posts while the crate propping it
  // stood, and goes out with it.
  EXPECT_GT(yardCount(before, kBeam, beamRed), 300);
  EXPECT_EQ(yardCount(struck, kBeam, beamRed), 0);
  // Just after: the pigeon lies dying where it stood; the crate is still
  // there, and does not vanish at once.
  EXPECT_GT(yardCount(struck, kWalker, yardWhite), 100);
  EXPECT_GT(yardCount(struck, kCrate, crateSolid), 2000);
  // Most of a second on, the crate is half faded into the floor.
  EXPECT_EQ(yardCount(fading, kCrate, crateSolid), 0);
  EXPECT_GT(yardCount(fading, kCrate, crateFaded), 2000);
  // Once the dead have faded: no pigeon, no seagull on the left post, no
  // crate; the right seagull still sits on its post.
  EXPECT_EQ(yardCount(after, kWalker, yardWhite), 0);
  EXPECT_EQ(yardCount(after, kLeftPostTop, yardWhite), 0);
  EXPECT_EQ(yardCount(after, kCrate, crateSolid) + yardCount(after, kCrate, crateFaded), 0);
  EXPECT_GT(yardCount(after, kRightPostTop, yardWhite), 100);
  // Long after, it has flown off.
  EXPECT_EQ(yardCount(late, kRightPostTop, yardWhite), 0);
  // The screen and the van's windows behind it before the hero's shots; after
  // them the screen is gone and so are the van's middle windows, which his
  // shots broke, while its side window is whole.
  EXPECT_GT(yardCount(late, kVanMiddle, glassTint), 1000);
  EXPECT_EQ(yardCount(labels, kVanMiddle, glassTint), 0);
  EXPECT_GT(yardCount(labels, kVanSide, glassTint), 1000);
  // With the developer labels on, the cover point where the paths end says
  // under its name that nobody has taken it.
  EXPECT_EQ(yardCount(late, kCoverLabelLine, labelGrey), 0);
  EXPECT_GT(yardCount(labels, kCoverLabelLine, labelGrey), 30);
  // Turned towards the sun, the hero looks into its glare and lens rings:
  // the sky warms.
  EXPECT_GT(meanRed(sun, kSkyBand), meanRed(labels, kSkyBand) + 6);
}

}  // namespace

// The checkpoint as a player meets it in the game program: the hero walks over
// a clue with money and through the checkpoint's trigger box behind it, walks
// on into the fight and is shot down; the death menu's restart reloads the
// stage, which puts him back at the checkpoint (not at the level's start)
// facing the checkpoint's way with the camera behind him, his long gun full
// and the clue and money notices shown again.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "game_run.h"
#include "tools/demodata/demo_checkpoint.h"
#include "tools/demodata/demodata.h"
#include "tools/demodata/demostage.h"

namespace {

using gamerun::GameRun;
using gamerun::RunResult;

struct Place {
  bool found = false;
  float x = 0, y = 0, z = 0;
};

// The place of the first line that starts with `key` from `from` on.
Place placeAfter(const std::string& log, const std::string& key, size_t from = 0) {
  Place p;
  const size_t at = log.find(key, from);
  if (at == std::string::npos) return p;
  p.found = std::sscanf(log.c_str() + at + key.size(), "%f, %f, %f", &p.x, &p.y, &p.z) == 3;
  return p;
}

class CheckpointRun : public GameRun {};

TEST_F(CheckpointRun, TheDeathMenusRestartPutsTheHeroBackAtTheCheckpointWithHisWeaponsAndPickups) {
  demodata::Options options{false, {}};
  options.heroHealth = 2;
  options.checkpoint = true;
  writeData(options);
  const RunResult r = runStageScript(R"(draw off
wait press fire to start
key RETURN
wait play starts
wait Hero: controlled at
frames 120
hold W
wait CheckpointReached: hero
frames 30
release W
wait Hero: lands at
frames 30
hold D
frames 250
release D
wait ActionPoint wave 0 has 2 enemies
frames 100
hold W
frames 60
release W
wait MainGameGameState::ShowDeathMenu
frames 150
key RETURN
wait MainGameGameState::OnDeathMenu: restart
wait MainGameGameState::BuildLoadingScreen: act 1 stage 1
wait RestartFromCheckpoint: hero
wait press fire to start
key RETURN
wait play starts
wait Hero: controlled at
frames 120
draw on
frames 2
shot restarted.bmp
draw off
quit
)");
  EXPECT_EQ(r.status, 0) << r.log;
  EXPECT_EQ(r.log.find("*** ERROR ***"), std::string::npos) << r.log;
  EXPECT_EQ(r.err.find("Memory leaks detected"), std::string::npos) << r.err;
  gamerun::GameRun::expectInOrder(
      r.log, {"play starts", "Pickup [checkpoint_clue] taken", "CheckpointReached: hero 0 at",
              "MainGameGameState::ShowDeathMenu: reason", "MainGameGameState::OnDeathMenu: restart",
              "MainGameGameState::BuildLoadingScreen: act 1 stage 1", "RestartFromCheckpoint: hero 0 at",
              "play starts", "Hero: controlled at", "GameShutdown: shutting down", "Resource list is clean"});
  using L = demodata::DemoCheckpointLayout;
  const std::string longGun = std::to_string(demodata::DemoStageLayout::kHeroLongGun);
  // Stored: the checkpoint node's place, the long gun, the clue (kind 1) and
  // the money in the first item slot (kind 2).
  const Place stored = placeAfter(r.log, "CheckpointReached: hero 0 at (");
  ASSERT_TRUE(stored.found) << r.log;
  EXPECT_FLOAT_EQ(stored.x, L::kNodeAt[0]);
  EXPECT_FLOAT_EQ(stored.z, L::kNodeAt[2]);
  EXPECT_NE(r.log.find("), long gun kind " + longGun + ", pickups 1 2 0 0"), std::string::npos) << r.log;
  // Put back after the reload: there, his long gun in hand, the HUD showing
  // the clue and the money again.
  const size_t reload = r.log.find("MainGameGameState::OnDeathMenu: restart");
  ASSERT_NE(reload, std::string::npos);
  const Place restored = placeAfter(r.log, "RestartFromCheckpoint: hero 0 at (", reload);
  ASSERT_TRUE(restored.found) << r.log;
  EXPECT_FLOAT_EQ(restored.x, L::kNodeAt[0]);
  EXPECT_FLOAT_EQ(restored.y, L::kNodeAt[1]);
  EXPECT_FLOAT_EQ(restored.z, L::kNodeAt[2]);
  EXPECT_NE(r.log.find("long gun kind " + longGun + ", in hand kind " + longGun + ", pickups 1 2 0 0", reload),
            std::string::npos)
      << r.log;
  // Play starts with him there, not at the level's start, and the HUD shows
  // the long gun with the full reserve of the restart.
  const Place played = placeAfter(r.log, "Hero: controlled at (", r.log.find("RestartFromCheckpoint: hero 0 at"));
  ASSERT_TRUE(played.found) << r.log;
  EXPECT_NEAR(played.x, L::kNodeAt[0], 1.0f);
  EXPECT_NEAR(played.y, L::kNodeAt[1], 1.0f);
  EXPECT_NEAR(played.z, L::kNodeAt[2], 1.0f);
  // Facing the checkpoint's way (a quarter turn), not the level start's half turn.
  float heading = 0.0f;
  const size_t line = r.log.find("Hero: controlled at (", r.log.find("RestartFromCheckpoint: hero 0 at"));
  ASSERT_EQ(std::sscanf(r.log.c_str() + line, "Hero: controlled at (%*f, %*f, %*f) aiming at %f degrees", &heading), 1);
  EXPECT_NEAR(heading, 90.0f, 1.0f);
  const size_t hudAfter = r.log.find("HUD: weapon kind", r.log.find("RestartFromCheckpoint: hero 0 at"));
  ASSERT_NE(hudAfter, std::string::npos) << r.log;
  EXPECT_EQ(r.log.compare(hudAfter, 17 + longGun.size(), "HUD: weapon kind " + longGun), 0) << r.log.substr(hudAfter, 80);
  // Clip and rounds outside it make the 500 of the restart.
  const size_t ammo = r.log.find("HUD: ammunition ", hudAfter);
  ASSERT_NE(ammo, std::string::npos) << r.log;
  int clip = 0, outside = 0;
  ASSERT_EQ(std::sscanf(r.log.c_str() + ammo, "HUD: ammunition %d/%d", &clip, &outside), 2) << r.log.substr(ammo, 60);
  EXPECT_EQ(clip + outside, 500) << r.log.substr(ammo, 60);
  // The picture once play runs again: the clue's notice (dimmed beside the
  // item) and the money's slot at the HUD's top left, over the sky.
  gamerun::Picture shot;
  ASSERT_TRUE(shot.Read(folder_ + "restarted.bmp")) << r.log;
  const auto grey = [](int r0, int g, int b) { return r0 > 120 && std::abs(r0 - g) < 12 && std::abs(g - b) < 16; };
  const auto light = [](int r0, int g, int b) { return r0 > 150 && g > 150 && b > 150; };
  EXPECT_GT(shot.Count(50, 100, 88, 136, grey), 100) << "the clue's notice";
  EXPECT_GT(shot.Count(88, 100, 125, 136, light), 100) << "the money's slot";
  EXPECT_EQ(shot.Count(200, 90, 400, 145, grey), 0) << "sky beside them";
}

}  // namespace

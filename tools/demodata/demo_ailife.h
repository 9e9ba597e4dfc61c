// The AI's yard: a stage of its own (world "tovenar\w_w2s1_test6", the
// developer start "--world 26") where the people of the AI show what they do
// outside the one-wave fight of the demo stage: two guards walk and run their
// patrol rounds, a runner follows his path to a cover point and hides there,
// a gunman is told to shoot the hero dead, and an action area holds three
// waves, the third of which starts out of turn with the second (taking the
// other waves' enemy points away); with take-cover on, the hero runs to his
// own point of the first wave, and a guard who comes out with it plays a set
// piece first. The hero starts with a shotgun.
#pragma once

#include <string>
#include <vector>

#include "tools/assetkit/package_writer.h"
#include "tools/demodata/demodata.h"

namespace demodata {

struct DemoAILifeLayout {
  static constexpr int kWorld = 26;
  static constexpr const char* kLevelFile = "tovenar\\w_w2s1_test6.teb";
  static constexpr const char* kWorldName = "w_w2s1_test6";
  static constexpr const char* kSector = "yard";
  static constexpr float kFloorLo[3] = {-2500.0f, -20.0f, -1500.0f};
  static constexpr float kFloorHi[3] = {2500.0f, 0.0f, 3500.0f};
  // The hero at the yard's near end facing +z; tough enough to stand the
  // whole run under fire. His shotgun (kind 5) is in hand.
  static constexpr const char* kHeroNode = "dresko";
  static constexpr float kHeroAt[3] = {0.0f, 0.0f, -1000.0f};
  static constexpr int kHeroHealth = 5000;
  static constexpr int kHeroShotgun = 5;
  static constexpr int kHeroShells = 40;
  // The patrols: loops of four points far to the hero's left and right;
  // the first walks (urgency 1), the second runs (urgency 2).
  static constexpr const char* kPatrols[2] = {"guard_walking", "guard_running"};
  static constexpr const char* kPatrolPaths[2] = {"patrol_walk", "patrol_run"};
  static constexpr float kPatrolCentres[2][3] = {{-1700.0f, 0.0f, 2300.0f}, {1700.0f, 0.0f, 2300.0f}};
  static constexpr float kPatrolHalf = 400.0f;
  // The runner: along his path (running) from the far end to a cover point
  // behind a crate, where he hides.
  static constexpr const char* kRunner = "runner";
  static constexpr const char* kRunnerPath = "runner_path";
  static constexpr float kRunnerPoints[3][3] = {{-900.0f, 0.0f, 3200.0f}, {-900.0f, 0.0f, 2200.0f}, {-700.0f, 0.0f, 1500.0f}};
  static constexpr const char* kRunnerCover = "runner_cover";
  static constexpr float kRunnerCoverAt[3] = {-700.0f, 0.0f, 1500.0f};
  // A guard who comes out with the first wave (not one it counts) and
  // plays a set piece (the set-piece vessel lends him its animation), then
  // fights on his own.
  static constexpr const char* kAnimator = "set_piece_guard";
  static constexpr float kAnimatorAt[3] = {800.0f, 0.0f, 1200.0f};
  static constexpr const char* kSetPieceVessel = "set_piece_vessel";
  static constexpr const char* kSetPieceAnim = "e_1h_s_lookaround";
  // The gunman, told to shoot the hero dead when the third wave comes.
  static constexpr const char* kGunman = "gunman";
  static constexpr float kGunmanAt[3] = {-1100.0f, 0.0f, 1400.0f};
  // The action area (the whole middle of the yard) entered when the hero
  // steps forward; the first wave's end also brings out the third, out of
  // turn, while the second still fights.
  static constexpr const char* kAreaNode = "ailife_area";
  static constexpr float kAreaLo[3] = {-1200.0f, -50.0f, -600.0f};
  static constexpr float kAreaHi[3] = {1200.0f, 300.0f, 1800.0f};
  // The hero's own point of the first wave, a standing one in the open
  // (type 2), a few strides of his run ahead of where he steps into the
  // area: with take-cover on he runs to it when the waves start.
  static constexpr float kHeroPointAt[3] = {0.0f, 0.0f, -200.0f};
  static constexpr int kWaves = 3;
  // One enemy a wave, each with its action point behind its own crate.
  static constexpr const char* kWaveEnemies[3] = {"wave0_enemy", "wave1_enemy", "wave2_enemy"};
  static constexpr float kWaveCoverAt[3][3] = {{-400.0f, 0.0f, 900.0f}, {0.0f, 0.0f, 1000.0f}, {400.0f, 0.0f, 900.0f}};
  static constexpr int kEnemyHealth = 40;
};

// The yard's level file and its sector packages into allpaks.
bool AddDemoAILife(assetkit::PackageWriter& allpaks, std::string* error);
// The yard's sound package (act 0, stage 0).
void AppendAILifeFiles(std::vector<NeededFile>& files);

}  // namespace demodata

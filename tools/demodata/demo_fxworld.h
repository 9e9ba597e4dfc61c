// A yard of its own for lighting and effects (world "tovenar\w_test04pardo_0",
// reached by the developer start "--world 45"): the hero stands on a ground
// mesh facing a wall whose surface lets the sun through a bullet hole, an
// enemy on a ledge before it; both breathe visibly. A light matrix over the
// whole yard bakes a red light, which colours the characters and the holes
// shot into the wall; the level's sun ("thesun", high behind the hero) and
// the yard's light-decal model ("o_lightdecal001") give each hole a shaft of
// light. A flock sits over a crate (a shot at the crate scatters it), placed
// effects of the other kinds start with play, and where the hero steps aside
// the glint goes out, gas comes in and he masks up, by a low wall to take
// cover behind.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/assetkit/package_writer.h"
#include "tools/demodata/demodata.h"

namespace demodata {

struct DemoFxWorldLayout {
  static constexpr int kWorld = 45;
  static constexpr const char* kLevelFile = "tovenar\\w_test04pardo_0.teb";
  static constexpr const char* kWorldName = "w_test04pardo_0";
  static constexpr const char* kSector = "fxyard";
  static constexpr const char* kHeroNode = "dresko";
  static constexpr const char* kLightMatrixNode = "lm_fxyard";
  static constexpr const char* kEnemyNode = "fx_enemy";
  // He stands on a ledge before the wall, high enough that the hero's level
  // aim meets him; both are ground meshes, which his blood marks.
  static constexpr float kEnemyAt[3] = {0.0f, 60.0f, 440.0f};
  static constexpr float kLedgeLo[3] = {-500.0f, 0.0f, 380.0f};
  static constexpr float kLedgeHi[3] = {500.0f, 60.0f, 500.0f};
  // The ground and the light matrix's box (node space: the node stands at
  // the origin).
  static constexpr float kYardLo[3] = {-800.0f, -20.0f, -600.0f};
  static constexpr float kYardHi[3] = {800.0f, 0.0f, 1400.0f};
  // The wall before the hero; its surface type lets the sun through holes.
  static constexpr float kWallLo[3] = {-500.0f, 0.0f, 500.0f};
  static constexpr float kWallHi[3] = {500.0f, 500.0f, 540.0f};
  static constexpr std::uint8_t kSunSurface = 29;
  static constexpr std::uint32_t kWallColour = 0xFF606060;
  // The baked light: full red (24-bit cells).
  static constexpr std::uint32_t kMatrixLight = 0x00FF0000;
  // The shaft model: a bright yellow column along its z.
  static constexpr std::uint32_t kShaftColour = 0xFF808000;
  // The crate the flock sits on: where the hero's shots go once he has
  // stepped aside.
  static constexpr float kCrateAt[3] = {-242.0f, 0.0f, 300.0f};
  // Where the hero steps aside to: a trigger box there puts the glint out
  // and brings gas; a cover point there behind a low wall.
  static constexpr const char* kAsideTrigger = "fx_aside";
  static constexpr float kAsideAt[3] = {-250.0f, 0.0f, -200.0f};
  static constexpr float kAsideLo[3] = {-100.0f, -10.0f, -100.0f};
  static constexpr float kAsideHi[3] = {100.0f, 250.0f, 100.0f};
  static constexpr float kCoverWallAt[3] = {-250.0f, 0.0f, -100.0f};
  static constexpr float kSunAt[3] = {0.0f, 4000.0f, -3000.0f};
};

bool AddDemoFxWorld(assetkit::PackageWriter& allpaks, std::string* error);
// The sound package of the yard's stage (act 0, stage 0: a test world's).
void AppendFxWorldFiles(std::vector<NeededFile>& files);

}  // namespace demodata

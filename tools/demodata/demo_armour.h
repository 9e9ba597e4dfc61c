// The heroes' armour overlays: a vest for each hero, made for the hero's
// skeleton, in the package of the hero's model (the hero draws it over his
// body while he has armour). For the tests of the armour the hero can start
// without any, with an armour pack on the ledge a step ahead of him.
#pragma once

#include <string>
#include <vector>

#include "tools/assetkit/level_writer.h"
#include "tools/assetkit/package_writer.h"

namespace demodata {

struct DemoArmourLayout {
  static constexpr const char* kDreskoArmour = "m_dreskoarmour";
  static constexpr const char* kFenwaldArmour = "m_fenwaldarmour";
  static constexpr const char* kPack = "armour_pack";
  static constexpr const char* kPackModel = "demo_armour_pack";
  // On the ledge, a few steps ahead of the hero (he faces +z there).
  static constexpr float kPackAt[3] = {-700.0f, 250.0f, -360.0f};
  static constexpr int kPackGain = 50;
};

// The two armour models (and the pack's) into the package of the hero's model.
void AddDemoArmourModels(assetkit::PackageWriter& package);
// The armour pack, a power-up taken by touch.
void AddDemoArmourPack(std::vector<assetkit::LevelNode>& nodes);
// The worn accessories' package, general/accessories.pc, which every stage
// opens: the three gas masks (the game hands out no glasses or hats).
bool WriteDemoAccessories(const std::string& folder, std::string* error);

}  // namespace demodata

// The weapons' demo data: the package "general\weapons" with the compiled
// weapon tables and every weapon kind's model, first-person model, collision
// model and textures under the names those tables give, the ammunition
// pickups and the casings; in "general\effects" the crosshair textures and
// the hero's stunt arm; a few of the hero's sounds.
#pragma once

#include <string>
#include <vector>

#include "tools/assetkit/package_writer.h"
#include "tools/demodata/demodata.h"

namespace demodata {

struct DemoWeaponLayout {
  static constexpr const char* kPackage = "general\\weapons";
  // The compiled tables the weapon system reads from the package: bare
  // arrays of the game's records (names, stats, ammunition pickups).
  static constexpr const char* kTableFiles[3] = {"weaponnames", "weaponstats", "ammopickups"};
  // The nodes every weapon model carries: where shots leave and casings fly.
  static constexpr const char* kMuzzleNode = "muzzle";
  static constexpr const char* kEjectNode = "shell";
  // The crosshair textures in "general\effects", in the hero's order.
  static constexpr const char* kCrosshairTextures[9] = {
      "cross-tri.bmp",           "guncrosshair.bmp",    "guncrosshairloc.bmp",
      "lockon.bmp",              "shotguncrosshair.bmp", "shotguncrosshairloc.bmp",
      "guncrosshair_sub.bmp",    "lockon_sub.bmp",      "shotguncrosshair_sub.bmp"};
};

// Appends the weapons' files, the crosshair textures and the stunt arm.
void AppendWeaponFiles(std::vector<NeededFile>& files);
// Writes one of those files; false when the kind is not the weapons' or the
// file cannot be added.
bool AddWeaponFile(assetkit::PackageWriter& package, const NeededFile& f, bool* handled);

}  // namespace demodata

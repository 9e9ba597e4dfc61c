// What the demo's small worlds (the yards) have in common: a level of their
// own packages that starts play in the yard's sector, the yard's floor with
// walls along its edges and a sky, the hidden vessel and the sun every yard
// ends with, and the files those need.
#pragma once

#include <cstdint>
#include <string>

#include "tools/assetkit/level_writer.h"
#include "tools/assetkit/package_writer.h"

namespace demodata {

// A level of its own packages whose global sector (its first sector, where a
// yard adds its conditions) starts play in `sector`.
assetkit::Level YardLevel(const std::string& sector);
// The yard's sector, lit grey, with its floor, the walls along its edges
// (named after `wallPrefix`) and its sky.
assetkit::LevelSector YardSector(const std::string& name, const std::string& wallPrefix, const char* floorModel,
                                 const char* skyModel);
// The hidden vessel and the sun, the yard's last nodes.
void EndYard(assetkit::LevelSector& yard);

// The edge walls' meshes and the floor over lo..hi, in `floorColour`.
void AddYardFloorFiles(assetkit::PackageWriter& package, const std::string& wallPrefix, const float lo[3],
                       const float hi[3], const char* floorModel, uint32_t floorColour = 0xFF484850);
// The sky box around the yard.
void AddYardSkyFile(assetkit::PackageWriter& package, const char* skyModel);
// The hero's model and the hidden vessel's.
void AddYardCharacterFiles(assetkit::PackageWriter& package);

}  // namespace demodata

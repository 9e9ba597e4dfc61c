// Loose paper on the demo stage's floor: one litter area in front of the
// back wall, dense enough to fill the system around the hero; and the
// textures the litter and the bullet holes are drawn with, found by name.
#pragma once

#include <vector>

#include "tools/assetkit/level_writer.h"
#include "tools/assetkit/package_writer.h"
#include "tools/demodata/demodata.h"

namespace demodata {

void AddDemoLitter(assetkit::LevelSector* sector);
// The paper sheet and the hole textures of the surfaces, in "general\effects".
void AppendLitterFiles(std::vector<NeededFile>& files);
bool AddLitterFile(assetkit::PackageWriter& package, const NeededFile& f, bool* handled);

}  // namespace demodata

// The textures the blood of a hit is drawn with, found by name among the
// loaded ones: the mist puffs, three splats and the streaks.
#pragma once

#include <vector>

#include "tools/assetkit/package_writer.h"
#include "tools/demodata/demodata.h"

namespace demodata {

// In "general\effects", beside the other effects textures.
void AppendBloodFiles(std::vector<NeededFile>& files);
bool AddBloodFile(assetkit::PackageWriter& package, const NeededFile& f, bool* handled);

}  // namespace demodata

// Loose paper on the demo stage's floor: one litter area in front of the
// back wall, dense enough to fill the system around the hero.
#pragma once

#include "tools/assetkit/level_writer.h"

namespace demodata {

void AddDemoLitter(assetkit::LevelSector* sector);

}  // namespace demodata

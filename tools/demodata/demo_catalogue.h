// The catalogue room: a small stage (world "tovenar\w_test_level01", the
// developer start "--world 47") that names every class of the level schema
// once and every condition function and action once, as a level tool's test
// level does. The classes' objects stand as marked points the game leaves
// alone; the calls sit in one condition that is switched off, so the level
// loads every parameter block and runs none of them. A hero on a floor
// walled round makes it a stage one can start and stand in.
#pragma once

#include <string>
#include <vector>

#include "tools/assetkit/package_writer.h"
#include "tools/demodata/demodata.h"

namespace demodata {

struct DemoCatalogueLayout {
  static constexpr const char* kLevelFile = "tovenar\\w_test_level01.teb";
  static constexpr const char* kWorldName = "w_test_level01";
  static constexpr int kWorldIndex = 47;
  static constexpr const char* kSector = "catalogue";
  static constexpr const char* kConditionNode = "catalogue_calls";
  // The class nodes are named by this prefix and the class's name.
  static constexpr const char* kNodePrefix = "cat_";
  static constexpr const char* kHeroNode = "dresko";
};

// The level file and the sector packages of the room.
bool AddDemoCatalogue(assetkit::PackageWriter& allpaks, std::string* error);
// The room's sound package (act 0, stage 0).
void AppendCatalogueFiles(std::vector<NeededFile>& files);

}  // namespace demodata

#include "tools/demodata/demo_litter.h"

namespace demodata {

void AddDemoLitter(assetkit::LevelSector* sector) {
  assetkit::LevelNode box;
  box.kind = "trigger_box";
  box.name = "demo_litter";
  box.hasClass = true;
  box.cls = assetkit::LevelClass{"LitterTriggerBoxEntity", 1, {{"m_density", "1.0"}}};
  // Over the floor between the crates and the wall, a little above it.
  const float lo[3] = {-800, -20, -600}, hi[3] = {800, 60, 700};
  box.record = assetkit::TriggerBoxRecord(lo, hi);
  box.position[1] = 2;
  sector->nodes.push_back(box);
}

}  // namespace demodata

// The marks the demo stage's surfaces take: the scorch an explosion leaves
// on the floor and the filter the projected character shadows are shaded by.
#pragma once

#include <string>
#include <vector>

#include "tools/assetkit/package_writer.h"
#include "tools/demodata/demodata.h"

namespace demodata {

// "bbblastdecal.bmp", in "general\effects".
void AppendDecalFiles(std::vector<NeededFile>& files);
bool AddDecalFile(assetkit::PackageWriter& package, const NeededFile& f, bool* handled);

// Shades of the demo's marks, for the tests that look for them.
struct DemoDecalLook {
  // The scorch texture's centre brightness (it darkens by its colour).
  static constexpr unsigned kScorchCentre = 0xE0;
  // The shadow filter's alpha: how much of the light a shadow takes.
  static constexpr unsigned kShadowFilterAlpha = 145;
};

}  // namespace demodata

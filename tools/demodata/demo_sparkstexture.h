// The sparks' own texture, "electric01.bmp", in the effects package: the
// texture a new sparks effect starts from in the effect editor, which steps
// through the package's textures from it.
#pragma once

#include <vector>

#include "tools/assetkit/package_writer.h"
#include "tools/demodata/demodata.h"

namespace demodata {

void AppendSparksTextureFiles(std::vector<NeededFile>& files);
bool AddSparksTextureFile(assetkit::PackageWriter& package, const NeededFile& f, bool* handled);

}  // namespace demodata

/*
 * Lists one texture under the kind SPARKSTEX and, when handed an entry of that kind, writes it as
 * a single 16 by 16 frame.
 */
#include "tools/demodata/demo_sparkstexture.h"

#include <cstdint>
#include <string>

#include "tools/assetkit/texr_writer.h"

namespace demodata {

void AppendSparksTextureFiles(std::vector<NeededFile>& files) {
  files.push_back({"general\\effects", "electric01.bmp", "SPARKSTEX"});
}

bool AddSparksTextureFile(assetkit::PackageWriter& package, const NeededFile& f, bool* handled) {
  *handled = std::string(f.kind) == "SPARKSTEX";
  // False with *handled false means the entry is of another kind; once *handled is true, the
  // result is AddTexture's.
  if (!*handled) return false;
  // Opaque white: the sparks keep the colours their keys give them.
  constexpr int kSize = 16;
  assetkit::TexrWriter t(kSize, kSize, assetkit::kTexr8888ARGB);
  t.AddFrame(0, std::vector<std::uint32_t>(kSize * kSize, 0xFFFFFFFFu));
  return assetkit::AddTexture(package, f.file, t);
}

}  // namespace demodata

/*
 * Lists the blood textures the effects package needs and paints each one on request as a 32 by 32
 * blot; the two functions meet only in the kind "BLOODTEX" and the file names, which have to stay
 * in step.
 */
#include "tools/demodata/demo_blood.h"

#include <cmath>
#include <cstdint>
#include <string>

#include "tools/assetkit/texr_writer.h"

namespace demodata {

namespace {

const char* const kSplats[] = {"qwbloodsplat1.bmp", "qwbloodsplat2.bmp", "qwbloodsplat3.bmp"};

// A round blot of blood red, opaque at its heart and fading out to its rim;
// `lobes` gives a splat its ragged edge (0 for a soft round puff).
assetkit::TexrWriter blot(int lobes, float phase) {
  constexpr int kSize = 32;
  assetkit::TexrWriter t(kSize, kSize, assetkit::kTexr8888ARGB);
  std::vector<std::uint32_t> texels(kSize * kSize, 0u);
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x) {
      const float dx = float(x) - 15.5f, dy = float(y) - 15.5f;
      // A whole number of lobes closes the ring where atan2 jumps from pi to -pi. The rim then
      // runs between 0.6 and 1.0 of the radius.
      const float edge = lobes > 0 ? 0.8f + 0.2f * std::cos(float(lobes) * std::atan2(dy, dx) + phase) : 1.0f;
      const float r = std::sqrt(dx * dx + dy * dy) / (15.5f * edge);
      if (r >= 1.0f) continue;
      // Both halves meet at 255 for r = 0.5; r = 0.75 gives 127.
      const auto a = std::uint32_t(r < 0.5f ? 255.0f : (1.0f - r) * 2.0f * 255.0f);
      texels[size_t(y) * kSize + size_t(x)] = a << 24 | 0xC00000u;
    }
  t.AddFrame(0, texels);
  return t;
}

}  // namespace

void AppendBloodFiles(std::vector<NeededFile>& files) {
  files.push_back({"general\\effects", "qwbloodmist.tga", "BLOODTEX"});
  for (const char* s : kSplats) files.push_back({"general\\effects", s, "BLOODTEX"});
  files.push_back({"general\\effects", "qwbloodtrail.bmp", "BLOODTEX"});
}

bool AddBloodFile(assetkit::PackageWriter& package, const NeededFile& f, bool* handled) {
  *handled = std::string(f.kind) == "BLOODTEX";
  // False with *handled false means a file of another kind, not a failed write, so the caller has
  // to look at *handled first.
  if (!*handled) return false;
  const std::string file = f.file;
  int lobes = 0;
  for (int i = 0; i < 3; ++i)
    if (file == kSplats[i]) lobes = 5 + i;
  return assetkit::AddTexture(package, f.file, blot(lobes, float(lobes)));
}

}  // namespace demodata

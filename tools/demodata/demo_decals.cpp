#include "tools/demodata/demo_decals.h"

#include <cmath>
#include <cstdint>

#include "tools/assetkit/texr_writer.h"

namespace demodata {

namespace {

// The scorch: it darkens what lies under it by its colour, so it is light in
// the middle and falls off to black (no change) at its rim. The disc ends a
// texel inside the square: the texture is read clamped over whole floors,
// and an edge texel that is not black would darken stripes across them.
assetkit::TexrWriter scorch() {
  constexpr int kSize = 64;
  assetkit::TexrWriter t(kSize, kSize, assetkit::kTexr8888ARGB);
  std::vector<std::uint32_t> texels(size_t(kSize) * kSize, 0xFF000000u);
  const float half = float(kSize) * 0.5f;
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x) {
      const float dx = float(x) + 0.5f - half, dy = float(y) + 0.5f - half;
      const float r = std::sqrt(dx * dx + dy * dy) / (half - 1.0f);
      if (r >= 1.0f) continue;
      const float k = r < 0.4f ? 1.0f : (1.0f - r) / 0.6f;
      const auto c = std::uint32_t(float(DemoDecalLook::kScorchCentre) * k);
      texels[size_t(y) * kSize + size_t(x)] = 0xFF000000u | c << 16 | c << 8 | c;
    }
  t.AddFrame(0, texels);
  return t;
}

}  // namespace

void AppendDecalFiles(std::vector<NeededFile>& files) {
  files.push_back({"general\\effects", "bbblastdecal.bmp", "DECALTEX"});
}

bool AddDecalFile(assetkit::PackageWriter& package, const NeededFile& f, bool* handled) {
  *handled = std::string(f.kind) == "DECALTEX";
  if (!*handled) return false;
  return assetkit::AddTexture(package, f.file, scorch());
}

}  // namespace demodata

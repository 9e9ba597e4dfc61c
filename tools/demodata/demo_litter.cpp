#include "tools/demodata/demo_litter.h"

#include <cmath>
#include <cstdint>
#include <string>

#include "tools/assetkit/texr_writer.h"

namespace demodata {

namespace {

// The holes of the other surfaces (the plain one comes with the front end's
// effects textures).
const char* const kHoleTextures[] = {"bullet_9mm_con.tga", "bullet_9mm_met.tga", "bullet_9mm_woo.tga",
                                     "decal_foam.bmp",     "bullet_9mm_can.tga", "bullet_9mm_trp.tga"};

// Four paper pieces on a 2 x 2 sheet, off-white, a little different each,
// with a clear border between them.
assetkit::TexrWriter paperSheet() {
  constexpr int kSize = 64;
  assetkit::TexrWriter t(kSize, kSize, assetkit::kTexr8888ARGB);
  const std::uint32_t shades[4] = {0xFFF0ECE0u, 0xFFE4E0D0u, 0xFFF8F4F0u, 0xFFDCD8C8u};
  std::vector<std::uint32_t> texels(kSize * kSize, 0u);
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x) {
      const int qx = x % (kSize / 2), qy = y % (kSize / 2);
      if (qx < 2 || qy < 2 || qx > kSize / 2 - 3 || qy > kSize / 2 - 3) continue;
      texels[size_t(y) * kSize + size_t(x)] = shades[(y / (kSize / 2)) * 2 + x / (kSize / 2)];
    }
  t.AddFrame(0, texels);
  return t;
}

// A dark round hole that fades out at its rim.
assetkit::TexrWriter hole(std::uint32_t rgb) {
  constexpr int kSize = 32;
  assetkit::TexrWriter t(kSize, kSize, assetkit::kTexr8888ARGB);
  std::vector<std::uint32_t> texels(kSize * kSize, 0u);
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x) {
      const float dx = float(x) - 15.5f, dy = float(y) - 15.5f;
      const float r = std::sqrt(dx * dx + dy * dy) / 15.5f;
      if (r >= 1.0f) continue;
      const auto a = std::uint32_t(r < 0.5f ? 255.0f : (1.0f - r) * 2.0f * 255.0f);
      texels[size_t(y) * kSize + size_t(x)] = a << 24 | rgb;
    }
  t.AddFrame(0, texels);
  return t;
}

}  // namespace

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

void AppendLitterFiles(std::vector<NeededFile>& files) {
  files.push_back({"general\\effects", "t_pap_litter.bmp", "LITTERTEX"});
  for (const char* t : kHoleTextures) files.push_back({"general\\effects", t, "HOLETEX"});
}

bool AddLitterFile(assetkit::PackageWriter& package, const NeededFile& f, bool* handled) {
  const std::string kind = f.kind, file = f.file;
  *handled = true;
  if (kind == "LITTERTEX") return assetkit::AddTexture(package, f.file, paperSheet());
  // Foam is light, the other holes dark.
  if (kind == "HOLETEX") return assetkit::AddTexture(package, f.file, hole(file == "decal_foam.bmp" ? 0xE0E0D0u : 0x181410u));
  *handled = false;
  return false;
}

}  // namespace demodata

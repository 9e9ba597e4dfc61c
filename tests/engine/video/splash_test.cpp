// Splash screens: loading the tiles, drawing centred, stretched and placed,
// and damaged or incomplete files.
#include <cstring>
#include <vector>

#include "engine/kernel/zfiles.h"
#include "engine/kernel/zkernel.h"
#include "tools/assetkit/package_writer.h"
#include "tools/assetkit/splash_writer.h"
#include "tools/assetkit/texr_writer.h"
#include "video_support.h"

namespace {

using vtest::near;

// Indexed by tile number, row by row from the top left. The alpha is full, and the comparisons
// mask it off because pixel() returns only 0xRRGGBB.
constexpr uint32_t kTileColours[4] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFF00u};

class SplashTest : public vtest::VideoFixture {
 protected:
  // A 64 x 64 splash of four 32 x 32 tiles: red, green / blue, yellow.
  ZPackage* package(const assetkit::SplashDesc& desc, int tilesInPackage = 4) {
    assetkit::PackageWriter pw(21);
    // tilesInPackage also indexes kTileColours, so it can be at most 4; a smaller number leaves
    // out tiles that the description may still name.
    for (int i = 0; i < tilesInPackage; ++i) {
      assetkit::TexrWriter w(32, 32, assetkit::kTexr8888ARGB, 1);
      EXPECT_TRUE(w.AddFrame(1, std::vector<uint32_t>(32 * 32, kTileColours[i])));
      EXPECT_TRUE(assetkit::AddTexture(pw, "splash\\tile" + std::to_string(i) + ".tex", w));
    }
    EXPECT_TRUE(assetkit::AddSplash(pw, "splash\\title.spl", desc));
    return residentPackage(pw.Build());
  }
  static assetkit::SplashDesc title() {
    assetkit::SplashDesc d;
    d.imageWidth = d.imageHeight = 64;
    d.tileWidth = d.tileHeight = 32;
    for (int i = 0; i < 4; ++i) d.tiles.push_back("splash\\tile" + std::to_string(i) + ".tex");
    return d;
  }
  static ZSplash* load(ZPackage* p) {
    return reinterpret_cast<ZSplash*>(
        zLoadResource(p, "splash\\title.spl", ZRESOURCETYPE_SPLA, 0xDEFA));
  }
  static void clear() {
    // Without this, a colour left by the last case could pass for a new one, and the checks for 0
    // need a black back buffer.
    zdPresentFrame(0, 0, 0, 128, 0);
    zdSetRenderState(ZRENDERSTATE_TEXTUREFILTER, 1, 0);
  }
};

TEST_F(SplashTest, DrawsCentredStretchedAndPlaced) {
  ZPackage* p = package(title());
  ASSERT_NE(p, nullptr);
  ZSplash* s = load(p);
  ASSERT_NE(s, nullptr) << log();
  for (int i = 0; i < 4; ++i) ASSERT_NE(zSplashTile(s, i), nullptr);
  // The tiles are not resources of their own.
  EXPECT_EQ(zGetNextResource(ZRESOURCETYPE_TEXR, nullptr), nullptr);

  // On the 640 x 480 screen the centred 64 x 64 splash starts at (288, 208) and its tiles meet at
  // (320, 240), so (300, 220) is red and (340, 260) yellow. Placed at (10, 20), the tiles meet at
  // (42, 52), and (60, 70) falls in the last one.
  struct Case {
    int32_t x, y;
    uint32_t flags;
    int32_t probe[4][2];  // a point inside each tile's place
    int32_t outsideX, outsideY;
  } cases[] = {
      {-1, 0, 1, {{160, 120}, {480, 120}, {160, 360}, {480, 360}}, -1, -1},  // fills the screen
      {-1, 0, 0, {{300, 220}, {340, 220}, {300, 260}, {340, 260}}, 200, 200},  // centred, own size
      {10, 20, 0, {{20, 30}, {60, 30}, {20, 70}, {60, 70}}, 5, 5},          // at (10, 20)
  };
  for (const Case& c : cases) {
    clear();
    EXPECT_EQ(zdDrawSplash(s, c.x, c.y, c.flags), 0);  // opens and ends a scene itself
    for (int i = 0; i < 4; ++i)
      EXPECT_TRUE(near(pixel(c.probe[i][0], c.probe[i][1]), kTileColours[i] & 0xFFFFFF))
          << "x " << c.x << " tile " << i << std::hex << " "
          << pixel(c.probe[i][0], c.probe[i][1]);
    // A splash that fills the screen leaves no point outside it, so that case carries -1.
    if (c.outsideX >= 0) { EXPECT_EQ(pixel(c.outsideX, c.outsideY), 0u); }
  }
  // Inside a scene of the caller's the splash draws into it.
  clear();
  // The scene belongs to the test here, so zdDrawSplash must leave it open for zdEndScene below.
  ASSERT_EQ(zdBeginScene(), 1);
  EXPECT_EQ(zdDrawSplash(s, -1, 0, 1), 0);
  zdEndScene();
  EXPECT_TRUE(near(pixel(480, 360), kTileColours[3] & 0xFFFFFF));

  // A tile gone: nothing drawn, its index returned.
  const uint32_t kept = s->tileTexture[2];
  s->tileTexture[2] = 0;
  clear();
  EXPECT_EQ(zdDrawSplash(s, -1, 0, 1), 2);
  // This point lies in tile 0, which still has its texture: black here shows that the tiles are
  // checked before the first is drawn.
  EXPECT_EQ(pixel(160, 120), 0u);
  // Restored before zFreeResource, so that the splash is freed with all the textures it loaded.
  s->tileTexture[2] = kept;
  EXPECT_EQ(zSplashResourceCRC(0x1234ABCDu), 0x1234ABCDu);
  zFreeResource(&s->resource);
}

TEST_F(SplashTest, MalformedOrIncompleteSplashesAreRefused) {
  struct Case {
    const char* what;
    assetkit::SplashDesc desc;
    int tilesInPackage;
    size_t cut;  // bytes kept of the file, 0 = all
  } cases[] = {
      {"tile missing from the package", title(), 3, 0},
      {"short file", title(), 4, 100},
      {"negative count", [] { auto d = title(); d.countOverride = true; d.count = -1; return d; }(), 4, 0},
      {"seventeen tiles", [] { auto d = title(); d.countOverride = true; d.count = 17; return d; }(), 4, 0},
      {"zero tile width", [] { auto d = title(); d.tileWidth = 0; return d; }(), 4, 0},
      {"zero image height", [] { auto d = title(); d.imageHeight = 0; return d; }(), 4, 0},
  };
  for (const Case& c : cases) {
    // package() can't serve here, as it adds the splash whole; the file's bytes must be cut
    // between BuildSplash and AddFile.
    assetkit::PackageWriter pw(22);
    for (int i = 0; i < c.tilesInPackage; ++i) {
      assetkit::TexrWriter w(32, 32, assetkit::kTexr8888ARGB, 1);
      ASSERT_TRUE(w.AddFrame(1, std::vector<uint32_t>(32 * 32, kTileColours[i])));
      ASSERT_TRUE(assetkit::AddTexture(pw, "splash\\tile" + std::to_string(i) + ".tex", w));
    }
    assetkit::Bytes file = assetkit::BuildSplash(c.desc);
    if (c.cut) file.resize(c.cut);
    ASSERT_TRUE(pw.AddFile("splash\\title.spl", file, {assetkit::Tag("SPLA")}));
    ZPackage* p = residentPackage(pw.Build());
    ASSERT_NE(p, nullptr);
    // Emptied for each case, or the message of an earlier refusal would satisfy logged() below.
    log().clear();
    EXPECT_EQ(load(p), nullptr) << c.what;
    EXPECT_TRUE(logged("zLoadSplashResource:")) << c.what << ": " << log();
  }
}

}  // namespace

/*
 * Brings up the engine core, the display and the actor module before a test, takes them down after
 * it, and moves models in and pixels out in between. Asset bytes are packed in memory, copied to
 * an engine heap block and fixed up as a package, which is remembered so that teardown can close
 * it. A frame is cleared, drawn inside a scene and then copied out of the locked back buffer of
 * the display opened in setup. Engine log lines gather in one static string for failure messages
 * and log checks.
 */
#include "draw_test_support.h"

#include <cmath>
#include <cstring>

#include "engine/display/display_device.h"
#include "engine/kernel/zfiles.h"
#include "engine/kernel/zkernel.h"
#include "engine/kernel/zresource.h"
#include "platform/os/os.h"
#include "tools/assetkit/package_writer.h"
#include "tests/support/engine_start.h"

namespace dtest {

namespace {
void CaptureLine(const char* line) { DrawTest::Log() += line; }
}  // namespace

std::string& DrawTest::Log() {
  static std::string text;
  return text;
}

void DrawTest::SetUp() {
  ASSERT_NO_FATAL_FAILURE(testsupport::StartEngineCore("actor draw test", 96u << 20, kWidth, kHeight));
  ASSERT_EQ(zInitDisplayModule(), 1);
  ASSERT_EQ(zaInitActorModule(), 1);
  // The string is static and outlives each fixture, so it is emptied here. The hook goes in
  // afterwards, so the log begins with the opening of the display.
  Log().clear();
  zkSetLogFlags(nullptr, 0x10, 0x10);
  zkSetLogEchoHook(CaptureLine);
  // Each test starts from a new device's states, not those an earlier
  // test's display left to be restored.
  zdRestoreDeviceStates = 0;
  ASSERT_EQ(zdOpenDisplay(kWidth, kHeight, 32, 24, 0x01), 1) << Log();
  zaSetAmbientLight(0, 0, 0);
}

void DrawTest::TearDown() {
  for (ZPackage* p : packages_) {
    for (ZResource* r = zGetNextAnyResource(nullptr); r;) {
      // The successor is fetched before the free, since r is gone afterwards. The walk is not
      // limited to p: the first pass frees the resources of every package.
      ZResource* next = zGetNextAnyResource(r);
      zFreeResource(r);
      r = next;
    }
    zkClosePackage(p, 0);
  }
  while (ZLight* l = zaFirstLight(1)) zaDeleteLight(l);
  while (ZLight* l = zaFirstLight(0)) zaDeleteLight(l);
  // A test may have closed the display itself.
  if (zdDisplayState.openFlags & ZDISPLAYFLAG_OPEN) zdCloseDisplay();
  zaShutdownActorModule();
  zShutdownDisplayModule();
  zkSetLogEchoHook(nullptr);
  zkSetLogFlags(nullptr, 0x10, 0);
  zShutdownEvents();
}

ZPackage* DrawTest::Package(const std::vector<std::pair<std::string, assetkit::Bytes>>& textures,
                            const std::vector<std::pair<std::string, assetkit::Bytes>>& models, const char* tag) {
  // Numbers follow the packages already made in this test: 0x300, then 0x301.
  assetkit::PackageWriter pw(0x300 + uint32_t(packages_.size()));
  for (const auto& [name, bytes] : textures) pw.AddFile(name, bytes, {assetkit::Tag("TEXR")});
  for (const auto& [name, bytes] : models) pw.AddFile(name, bytes, {assetkit::Tag(tag)});
  const assetkit::Bytes file = pw.Build();
  void* block = zkHeapAlloc(unsigned(file.size()), "test", __LINE__, 0x2001);
  EXPECT_NE(block, nullptr);
  std::memcpy(block, file.data(), file.size());
  ZPackage* p = zFixupPackage("drawtest", 0, block, uint32_t(file.size()));
  EXPECT_NE(p, nullptr);
  packages_.push_back(p);
  return p;
}

ZActor* DrawTest::LoadModel(const assetkit::ActrWriter& writer,
                            const std::vector<std::pair<std::string, assetkit::Bytes>>& textures) {
  ZPackage* p = Package(textures, {{"model.act", writer.Build()}});
  // Textures go first, because a material whose texture is not loaded ends up untextured.
  for (const auto& t : textures)
    EXPECT_NE(zLoadResource(p, t.first.c_str(), ZRESOURCETYPE_TEXR, ZRESOURCE_GROUP_NONE), nullptr) << Log();
  return reinterpret_cast<ZActor*>(zLoadResource(p, "model.act", ZRESOURCETYPE_ACTR, ZRESOURCE_GROUP_NONE));
}

void DrawTest::LookAt(float ex, float ey, float ez, float tx, float ty, float tz) {
  const ZVector eye = {ex, ey, ez, 1}, target = {tx, ty, tz, 1};
  zdSetFieldOfView(1.0471976f, 0);
  zdSetCameraLookAt(&eye, &target, 0);
  zdApplyCamera();
}

std::vector<uint32_t> DrawTest::Frame(const std::function<void()>& draw, uint32_t clear) {
  zdClear(int32_t(clear >> 16 & 255), int32_t(clear >> 8 & 255), int32_t(clear & 255), 0, 1.0f, 0, 0x3F);
  EXPECT_EQ(zdBeginScene(), 1);
  draw();
  zdEndScene();
  // Copied pixels have their top byte masked off, so a pixel still holding this filler was never
  // read back and cannot pass for black.
  std::vector<uint32_t> pixels(size_t(kWidth) * kHeight, 0xDEADDEAD);
  int32_t w = 0, h = 0, bits = 0, format = 0, pitch = 0;
  auto* p = static_cast<uint8_t*>(zLockSurface(zdDisplayState.backBuffer, &w, &h, &bits, &format, &pitch));
  EXPECT_NE(p, nullptr);
  if (p) {
    for (int y = 0; y < h && y < kHeight; ++y)
      for (int x = 0; x < w && x < kWidth; ++x) {
        uint32_t v;
        std::memcpy(&v, p + ptrdiff_t(y) * pitch + x * 4, 4);
        pixels[size_t(y) * kWidth + size_t(x)] = v & 0xFFFFFF;
      }
    zUnlockSurface(zdDisplayState.backBuffer);
  }
  return pixels;
}

assetkit::Bytes Checker(uint32_t a, uint32_t b) {
  assetkit::TexrWriter t(8, 8, assetkit::kTexr8888ARGB);
  std::vector<uint32_t> texels(64);
  // Blocks of 4x4 texels: texel 0 sums to 0 and takes b, texel 4 sums to 1 and takes a, texel 36
  // (row 4, column 4) sums to 2 and takes b again.
  for (int i = 0; i < 64; ++i) texels[size_t(i)] = ((i % 8) / 4 + (i / 8) / 4) % 2 ? a : b;
  t.AddFrame(0, texels);
  return t.Build();
}

int Distance(uint32_t a, uint32_t b) {
  int d = 0;
  // 0x102030 against 0x112533 differs by 3, 5 and 1, giving 5. The top byte is ignored.
  for (int s = 0; s < 24; s += 8) d = std::max(d, std::abs(int((a >> s) & 255) - int((b >> s) & 255)));
  return d;
}

}  // namespace dtest

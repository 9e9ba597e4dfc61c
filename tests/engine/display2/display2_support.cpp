/*
 * Brings up the engine core, the display module and a 640x480 display before a test, and takes the
 * display down again afterwards. Log lines reach the tests through an echo hook that appends them
 * to one static string. That string outlives a single test, so set-up ends by clearing what an
 * earlier one left. Packages built from bytes in memory are recorded as they are made, so that
 * tear-down can close them.
 */
#include "display2_support.h"

#include <cstdlib>
#include <cstring>

#include "engine/display/display_device.h"
#include "engine/kernel/zfiles.h"
#include "engine/kernel/zkernel.h"
#include "engine/kernel/zresource.h"
#include "platform/os/os.h"
#include "tests/support/backbuffer.h"
#include "tests/support/engine_start.h"

namespace d2test {

namespace {
void captureLine(const char* line) { DisplayFixture::log() += line; }
}  // namespace

std::string& DisplayFixture::log() {
  static std::string text;
  return text;
}

void DisplayFixture::SetUp() {
  ASSERT_NO_FATAL_FAILURE(testsupport::StartEngineCore("display2 test"));
  ASSERT_EQ(zInitDisplayModule(), 1);
  ASSERT_EQ(zdOpenDisplay(640, 480, 32, 24, 0x01), 1);
  zkSetLogEchoHook(captureLine);
  zkSetLogFlags(nullptr, 0x10, 0x10);
  log().clear();
}

void DisplayFixture::TearDown() {
  // Newest first, and while the display is still open.
  for (int i = packageCount_ - 1; i >= 0; --i) zkClosePackage(packages_[i], 0);
  packageCount_ = 0;
  zkSetLogEchoHook(nullptr);
  zkSetLogFlags(nullptr, 0x10, 0);
  // A test may have closed the display itself, so the flag is checked first.
  if (zdDisplayState.openFlags & ZDISPLAYFLAG_OPEN) zdCloseDisplay();
  zShutdownDisplayModule();
  zShutdownEvents();
}

ZPackage* DisplayFixture::residentPackage(const assetkit::Bytes& image) {
  void* block = zkHeapAlloc(unsigned(image.size()), "test", __LINE__, 0x2001);
  if (!block) return nullptr;
  std::memcpy(block, image.data(), image.size());
  ZPackage* p = zFixupPackage("test", 0, block, uint32_t(image.size()));
  if (p && packageCount_ < 8) packages_[packageCount_++] = p;
  return p;
}

uint32_t DisplayFixture::pixel(int32_t x, int32_t y) { return testsupport::BackBufferRGB(x, y); }

void DisplayFixture::begin2D() {
  zdPresentFrame(0, 0, 0, 128, 0);
  zdSetProjectionMode(0, 0);
  zdSetWorldMatrixIdentity();
  zdSetRenderState(ZRENDERSTATE_TEXTUREFILTER, 1, 0);
  zdSetRenderState(ZRENDERSTATE_DEPTHTEST, 1, 0);
  zdBeginScene();
}

void DisplayFixture::end2D() { zdEndScene(); }

bool near(uint32_t a, uint32_t b) {
  // Shifts 0, 8 and 16 cover blue, green and red; the top byte is ignored.
  for (int s = 0; s < 24; s += 8)
    if (std::abs(int((a >> s) & 255) - int((b >> s) & 255)) > 2) return false;
  return true;
}

}  // namespace d2test

/*
 * Starts the engine for each video test and takes it down again, builds resident packages from
 * bytes in memory and reads back what was drawn. SetUp() saves the program folder and the clock
 * mode before it replaces them, and TearDown() closes the packages before the modules shut down
 * and then puts the saved values back. The log hook has no user pointer, so its lines go to one
 * static string shared by the tests.
 */
#include "video_support.h"

#include <cstdlib>
#include <cstring>

#include "engine/display/display_device.h"
#include "engine/kernel/zfiles.h"
#include "engine/kernel/zkernel.h"
#include "engine/kernel/zresource.h"
#include "engine/sound/zsound.h"
#include "platform/audio/audio.h"
#include "platform/os/os.h"
#include "video_fixture.h"
#include "tests/support/backbuffer.h"
#include "tests/support/engine_start.h"

namespace vtest {

namespace {
void captureLine(const char* line) { VideoFixture::log() += line; }
}  // namespace

std::string& VideoFixture::log() {
  static std::string text;
  return text;
}

void VideoFixture::SetUp() {
  ASSERT_NO_FATAL_FAILURE(testsupport::StartEngineCore("video test"));
  folder_ = videotest::MakeTempFolder();
  std::memcpy(oldFolder_, zProgramFolder, sizeof oldFolder_);
  std::snprintf(zProgramFolder, sizeof zProgramFolder, "%s", folder_.c_str());
  oldManual_ = audio::SetManualClock(true);
  ASSERT_EQ(zInitSoundModule(), 1);
  ASSERT_NE(zsGetSoundDevice(), nullptr);
  ASSERT_EQ(zInitDisplayModule(), 1);
  ASSERT_EQ(zdOpenDisplay(640, 480, 32, 24, 0x01), 1);
  zkSetLogEchoHook(captureLine);
  zkSetLogFlags(nullptr, 0x10, 0x10);
  log().clear();
}

void VideoFixture::TearDown() {
  for (int i = packageCount_ - 1; i >= 0; --i) zkClosePackage(packages_[i], 0);
  packageCount_ = 0;
  zkSetLogEchoHook(nullptr);
  zkSetLogFlags(nullptr, 0x10, 0);
  if (zdDisplayState.openFlags & ZDISPLAYFLAG_OPEN) zdCloseDisplay();
  zShutdownDisplayModule();
  zShutdownSoundModule();
  audio::SetManualClock(oldManual_);
  zShutdownEvents();
  std::memcpy(zProgramFolder, oldFolder_, sizeof oldFolder_);
  videotest::RemoveFolder(folder_);
}

ZPackage* VideoFixture::residentPackage(const assetkit::Bytes& image) {
  // The package is fixed up in this block, so it needs a copy of its own; the caller's image is
  // often a temporary.
  void* block = zkHeapAlloc(unsigned(image.size()), "test", __LINE__, 0x2001);
  if (!block) return nullptr;
  std::memcpy(block, image.data(), image.size());
  ZPackage* p = zFixupPackage("test", 0, block, uint32_t(image.size()));
  // A test can make at most eight packages, since only those kept here are closed at tear-down.
  if (p && packageCount_ < 8) packages_[packageCount_++] = p;
  return p;
}

uint32_t VideoFixture::pixel(int32_t x, int32_t y) { return testsupport::BackBufferRGB(x, y); }

bool near(uint32_t a, uint32_t b, int tolerance) {
  for (int s = 0; s < 24; s += 8)
    if (std::abs(int((a >> s) & 255) - int((b >> s) & 255)) > tolerance) return false;
  return true;
}

}  // namespace vtest

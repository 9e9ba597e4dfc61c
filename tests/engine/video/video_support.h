// Shared fixture of these tests: the engine started far enough for the
// display and the sound device (on the audio mixer's manual clock), a
// headless 640x480 display, a program folder of its own, packages made in
// memory, back-buffer pixels and a capture of the engine log.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "engine/display/video.h"
#include "engine/display/zdisplay.h"
#include "tools/assetkit/assetkit.h"

struct ZPackage;

namespace vtest {

class VideoFixture : public ::testing::Test {
 public:
  static std::string& log();
  static bool logged(const std::string& text) { return log().find(text) != std::string::npos; }
  // Pixel (x, y) of the back buffer as 0xRRGGBB (rows from the top).
  static uint32_t pixel(int32_t x, int32_t y);

 protected:
  void SetUp() override;
  void TearDown() override;

  // A resident package of these bytes (closed at tear-down).
  ZPackage* residentPackage(const assetkit::Bytes& image);
  // The program folder of this test (with a trailing '/').
  const std::string& folder() const { return folder_; }

 private:
  ZPackage* packages_[8] = {};
  int packageCount_ = 0;
  std::string folder_;
  char oldFolder_[257] = {};
  bool oldManual_ = false;
};

// Colours compared within `tolerance` a channel.
bool near(uint32_t a, uint32_t b, int tolerance = 6);

}  // namespace vtest

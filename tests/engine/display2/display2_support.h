// Shared fixture of these tests: the engine started far enough for the
// display, a headless 640x480 display, packages made in memory, back-buffer
// pixels and a capture of the engine log.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "engine/display/zdisplay.h"
#include "tools/assetkit/assetkit.h"

struct ZPackage;

namespace d2test {

class DisplayFixture : public ::testing::Test {
 public:
  static std::string& log();
  static bool logged(const std::string& text) { return log().find(text) != std::string::npos; }

 protected:
  void SetUp() override;
  void TearDown() override;

  // A resident package of these bytes (closed at tear-down).
  ZPackage* residentPackage(const assetkit::Bytes& image);
  // Pixel (x, y) of the back buffer as 0xRRGGBB (rows from the top).
  static uint32_t pixel(int32_t x, int32_t y);
  // 2D drawing with point sampling and no depth test, in a scene.
  static void begin2D();
  static void end2D();

 private:
  ZPackage* packages_[8] = {};
  int packageCount_ = 0;
};

// Colours compared within 2 a channel.
bool near(uint32_t a, uint32_t b);

}  // namespace d2test

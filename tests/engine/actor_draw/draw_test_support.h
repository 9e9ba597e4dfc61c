// Fixture of the actor drawing tests: the engine pieces drawing needs, a
// headless 640x480 display with a stencil buffer, models and textures loaded
// from an in-memory package made with the asset kit, a camera, and the back
// buffer read back after a frame.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/actor/zactor.h"
#include "engine/display/zdisplay.h"
#include "tools/assetkit/actr_writer.h"
#include "tools/assetkit/texr_writer.h"

namespace dtest {

constexpr int kWidth = 640, kHeight = 480;

class DrawTest : public ::testing::Test {
 public:
  static std::string& Log();

 protected:
  void SetUp() override;
  void TearDown() override;
  bool Logged(const std::string& text) const { return Log().find(text) != std::string::npos; }

  // Packs the files (name, bytes, tag) and makes the package resident.
  ZPackage* Package(const std::vector<std::pair<std::string, assetkit::Bytes>>& textures,
                    const std::vector<std::pair<std::string, assetkit::Bytes>>& models, const char* tag = "ACTR");
  // Loads "model.act" of a package with the model and the textures.
  ZActor* LoadModel(const assetkit::ActrWriter& writer,
                    const std::vector<std::pair<std::string, assetkit::Bytes>>& textures = {});
  // Camera at `eye` looking at `target`, 60 degrees wide.
  void LookAt(float ex, float ey, float ez, float tx, float ty, float tz);
  // Clears (colour, depth, stencil), runs `draw` inside a scene and returns
  // the back buffer as 0xRRGGBB words, row by row from the top.
  std::vector<uint32_t> Frame(const std::function<void()>& draw, uint32_t clear = 0);

  std::vector<ZPackage*> packages_;
};

// An 8x8 two-colour checker texture.
assetkit::Bytes Checker(uint32_t a, uint32_t b);
// Channel-wise distance of two 0xRRGGBB colours (the largest).
int Distance(uint32_t a, uint32_t b);

}  // namespace dtest

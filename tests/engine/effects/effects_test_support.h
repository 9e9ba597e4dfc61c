// Helpers of the effects tests: a device link that records draws and state
// calls (no display needed), and a headless display whose pixels are read back.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <vector>

#include "engine/display/devseam.h"
#include "engine/display/zdisplay.h"

namespace etest {

struct Draw {
  uint32_t type, primitives;
  std::vector<ZVertex> vertices;  // copied for the lit format
};

class RecordingLink : public zdev::Link {
 public:
  gfx::Result SetRenderState(uint32_t state, uint32_t value) override {
    rs[state] = value;
    return gfx::OK;
  }
  gfx::Result SetTextureStageState(uint32_t stage, uint32_t type, uint32_t value) override {
    tss[{stage, type}] = value;
    return gfx::OK;
  }
  gfx::Result SetTransform(uint32_t kind, const float* m) override {
    transforms[kind].assign(m, m + 16);
    return gfx::OK;
  }
  gfx::Result DrawPrimitiveUP(gfx::PrimitiveType type, uint32_t count, const void* vertices,
                              uint32_t stride) override;
  gfx::Result SetViewport(const gfx::Viewport&) override { return gfx::OK; }
  gfx::Result SetTexture(uint32_t stage, gfx::Texture* texture) override {
    textures[stage] = texture;
    return gfx::OK;
  }
  gfx::Result CreateTexture(uint32_t, uint32_t, uint32_t, uint32_t, gfx::Format, gfx::Pool,
                            gfx::Texture**) override {
    return gfx::ERR_NOTAVAILABLE;
  }
  gfx::Result SetVertexShader(uint32_t) override { return gfx::OK; }
  gfx::Result SetStreamSource(uint32_t, gfx::VertexBuffer*, uint32_t) override { return gfx::OK; }
  gfx::Result DrawPrimitive(gfx::PrimitiveType, uint32_t, uint32_t) override { return gfx::OK; }
  gfx::Result CreateVertexBuffer(uint32_t, uint32_t, uint32_t, gfx::Pool, gfx::VertexBuffer**) override {
    return gfx::ERR_NOTAVAILABLE;
  }
  gfx::Result CreateIndexBuffer(uint32_t, uint32_t, gfx::Format, gfx::Pool, gfx::IndexBuffer**) override {
    return gfx::ERR_NOTAVAILABLE;
  }
  gfx::Result SetIndices(gfx::IndexBuffer*, uint32_t) override { return gfx::OK; }
  std::map<uint32_t, gfx::Texture*> textures;
  // The last value of a stage state, 0 when never set.
  uint32_t Stage(uint32_t stage, uint32_t type) { return tss[{stage, type}]; }
  std::map<uint32_t, uint32_t> rs;
  std::map<std::pair<uint32_t, uint32_t>, uint32_t> tss;
  std::map<uint32_t, std::vector<float>> transforms;
  std::vector<Draw> draws;
};

// A recording link and an engine heap for the test's lifetime; the display
// is not opened, so its setters only record.
class LinkTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  RecordingLink link;
  int fakeDevice_ = 0;
};

// A headless 640 x 480 display on the software device.
class DisplayTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  static uint32_t Pixel(int x, int y);  // back buffer, 0xAARRGGBB
};

}  // namespace etest

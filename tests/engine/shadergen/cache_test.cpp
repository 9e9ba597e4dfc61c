// The shader cache: reuse per lighting state and pass mode, the replacement
// of the least recently used state, the entry limit, and the flushes of a
// lost device and a closed display.
#include <gtest/gtest.h>

#include "engine/display/devseam.h"
#include "shadergen_test_support.h"

namespace {

class CacheTest : public stest::ShaderTest {
 protected:
  void SetUp() override {
    ShaderTest::SetUp();
    zdSetRenderState(ZRENDERSTATE_LIGHTING, 1, 0);
  }
  uint32_t Select(int pass = 0) {
    EXPECT_EQ(zaShaderSelect(&instance_, pass, nullptr), 1) << Log();
    const ZVertexShaderEntry* e = zaGetCurrentShaderEntry();
    zaShaderRestoreStates(&instance_, pass);
    return e ? e->handle : 0;
  }
};

TEST_F(CacheTest, ShadersAreReusedPerLightingStateAndMode) {
  AddLight(ZLIGHT_DIRECTIONAL);
  const uint32_t first = Select();
  ZShaderDescription* lit = zShaderSelector.currentDescription;
  ASSERT_NE(lit, nullptr);
  EXPECT_EQ(Select(), first);
  EXPECT_EQ(zShaderSelector.descriptionCount, 1);
  EXPECT_EQ(lit->entryCount, 1);
  EXPECT_EQ(lit->useCount, 1);

  // Another pass is another mode key in the same state.
  instance_.renderMode[1] = 1;
  const uint32_t second = Select(1);
  EXPECT_NE(second, first);
  EXPECT_EQ(lit->entryCount, 2);

  // One more light is another state; taking it away finds the first again.
  ZLight* extra = AddLight(ZLIGHT_POINT);
  EXPECT_NE(Select(), first);
  EXPECT_EQ(zShaderSelector.descriptionCount, 2);
  zaEnableLight(extra, 0);
  EXPECT_EQ(Select(), first);
  EXPECT_EQ(zShaderSelector.currentDescription, lit);
  EXPECT_EQ(lit->useCount, 2);
  EXPECT_EQ(zShaderSelector.descriptionCount, 2);
}

// Only the order within one light type counts: a directional and a point
// light swapping places keep the shader, and each fragment still loads the
// light of its own type.
TEST_F(CacheTest, LightsOfDifferentTypesMayChangeOrder) {
  ZLight* sun = AddLight(ZLIGHT_DIRECTIONAL, 100, 0, 0);
  AddLight(ZLIGHT_POINT, 0, 0, 50);
  const uint32_t handle = Select();
  zaEnableLight(sun, 0);
  zaEnableLight(sun, 1);  // now after the point light in the ring
  EXPECT_EQ(Select(), handle);
  EXPECT_EQ(zShaderSelector.currentDescription->entryCount, 1);
  // Ambient c2, directional c3-c4, point c5-c7 as generated.
  EXPECT_FLOAT_EQ(Constant(4)[0], 200.0f / 255.0f);
  EXPECT_FLOAT_EQ(Constant(6)[2], 100.0f / 255.0f);
}

TEST_F(CacheTest, FlushDeletesTheShadersAndEmptiesTheCache) {
  const uint32_t handle = Select();
  zFlushShaderSelector();
  EXPECT_EQ(zShaderSelector.descriptionCount, 0);
  EXPECT_EQ(zShaderSelector.currentDescription, nullptr);
  for (int i = 0; i < ZSHADER_DESCRIPTIONS; ++i) EXPECT_EQ(zShaderSelector.descriptions[i].entryCount, 0);
  // The device no longer knows the shader.
  EXPECT_NE(zdev::device()->deleteVertexShader(handle), gfx::OK);
  // Drawing goes on with a new one.
  EXPECT_NE(Select(), 0u);
  EXPECT_EQ(zShaderSelector.descriptionCount, 1);
}

TEST_F(CacheTest, LostDeviceAndClosedDisplayEmptyTheCache) {
  Select();
  zdDisplayState.device->loseDevice(2);
  zdPresentFrame(0, 0, 0, 128, 0);
  EXPECT_TRUE(Logged("D3D device reset, resuming resources\n")) << Log();
  EXPECT_EQ(zShaderSelector.descriptionCount, 0);
  EXPECT_NE(Select(), 0u);

  zdCloseDisplay();
  EXPECT_EQ(zShaderSelector.descriptions, nullptr);
  EXPECT_EQ(zShaderSelector.fragments.instruction3, nullptr);
  EXPECT_FALSE(Logged("Could not shut down shader")) << Log();
  ASSERT_EQ(zdOpenDisplay(640, 480, 32, 24, 0x01), 1);
  ASSERT_NE(zShaderSelector.descriptions, nullptr);
  EXPECT_NE(Select(), 0u);
}

// The 65th lighting state takes the slot used longest ago; equal frames
// give it to the smaller use count, full ties to the smallest index.
TEST_F(CacheTest, SixtyFifthStateReplacesTheLeastRecentlyUsed) {
  struct Case {
    const char* name;
    int victim;
    int frameOf[3];  // frames of slots 10, 20, 30 (all others 100)
    int usesOf[3];
  } const cases[] = {
      {"oldest frame", 20, {50, 40, 60}, {1, 9, 1}},
      {"fewer uses at equal frames", 30, {40, 40, 40}, {3, 2, 1}},
      {"smallest index at full ties", 10, {40, 40, 40}, {2, 2, 2}},
  };
  for (const Case& c : cases) {
    zFlushShaderSelector();
    for (uint32_t i = 0; i < ZSHADER_DESCRIPTIONS; ++i) {
      const ZShaderLightingKey key = {0, 1, i, 0, 0};
      ZShaderDescription* d = zAllocShaderDescription(&key);
      ASSERT_EQ(d, &zShaderSelector.descriptions[i]);
      d->lastUseFrame = 100;
      d->useCount = 1;
    }
    for (int k = 0; k < 3; ++k) {
      zShaderSelector.descriptions[10 * (k + 1)].lastUseFrame = uint32_t(c.frameOf[k]);
      zShaderSelector.descriptions[10 * (k + 1)].useCount = c.usesOf[k];
    }
    const ZShaderLightingKey key = {1, 1, 0, 0, 0};
    EXPECT_EQ(zAllocShaderDescription(&key), &zShaderSelector.descriptions[c.victim]) << c.name;
    EXPECT_EQ(zShaderSelector.descriptions[c.victim].key.fog, 1u) << c.name;
    EXPECT_EQ(zShaderSelector.descriptions[c.victim].useCount, 0) << c.name;
    EXPECT_EQ(zShaderSelector.descriptionCount, ZSHADER_DESCRIPTIONS);
  }
}

TEST_F(CacheTest, SeventeenthModeOfOneStateIsNotDrawn) {
  class Plain : public CZShaderFragment {
   public:
    Plain() : CZShaderFragment(0, 0, "mov oD0, v4\nmov oT0.xy, v5\n") {}
  } plain;
  CZShaderFragment* records[ZSHADER_ENTRIES + 1];
  for (auto& r : records) r = &plain;
  instance_.renderMode[0] = 8;
  // Each record is another mode parameter, so another mode key.
  for (int i = 0; i < ZSHADER_ENTRIES; ++i) {
    instance_.renderParameter[0] = &records[i];
    EXPECT_NE(Select(), 0u) << i;
  }
  instance_.renderParameter[0] = &records[ZSHADER_ENTRIES];
  EXPECT_EQ(zaShaderSelect(&instance_, 0, nullptr), 0);
  EXPECT_TRUE(Logged("zaGenerateShader: Couldn't add new actor description because all slots are used!\n"
                     "zaShaderSelect: zaGenerateShader FAILED!\n"))
      << Log();
  // The ones cached are still drawn.
  instance_.renderParameter[0] = &records[3];
  EXPECT_NE(Select(), 0u);
}

}  // namespace

// States around a pass: what each mode's fragments set for the draw, and
// that restoring after the draw leaves the render-state block and the view
// as they were.
#include <gtest/gtest.h>

#include <cstring>

#include "shadergen_test_support.h"

namespace {

class StatesTest : public stest::ShaderTest {};

TEST_F(StatesTest, EveryModeRestoresWhatItSet) {
  ZLight* ramp = AddLight(ZLIGHT_DIRECTIONAL);
  ZShaderRampParameter rampParameter = {nullptr, 0, ramp};
  ZShaderShellParameter shell = {1.0f, 10, 20, 30, 40};
  ZShaderShellVertexParameter shellVertex = {1.0f, 40};
  ZShaderEnvironmentParameter env = {nullptr, 3, 100, 0, 0};
  ZShaderEnvironmentParameter envFlagged = {nullptr, 3, 100, 0, 2};
  ZShaderOverlayParameter overlay = {1, 2, 3, 4};
  struct Case {
    int mode, pass;
    void* parameter;
  } const cases[] = {{2, 0, &rampParameter}, {4, 1, &shell},      {5, 2, &shellVertex}, {6, 0, &shell},
                     {7, 0, &env},           {7, 1, &envFlagged}, {9, 0, &overlay},     {9, 1, &overlay},
                     {9, 2, &overlay},       {13, 0, nullptr},    {14, 0, nullptr}};
  instance_.orientation = {0, 0.6f, 0, 0.8f};
  zdSetCameraPosition(0, 0, -50);
  zdApplyCamera();
  for (const Case& c : cases) {
    for (int p = 0; p < 3; ++p) instance_.renderMode[p] = 0;
    instance_.renderMode[c.pass] = c.mode;
    instance_.renderParameter[c.pass] = c.parameter;
    ZRenderState before;
    std::memcpy(&before, &zdRenderState, sizeof before);
    const ZMatrix view = zdViewState.deviceView;

    ASSERT_EQ(zaShaderSelect(&instance_, c.pass, nullptr), 1) << c.mode << "\n" << Log();
    zaShaderRestoreStates(&instance_, c.pass);

    EXPECT_EQ(std::memcmp(&before.states, &zdRenderState.states, sizeof before.states), 0) << "mode " << c.mode;
    EXPECT_EQ(std::memcmp(before.depths, zdRenderState.depths, sizeof before.depths), 0) << "mode " << c.mode;
    EXPECT_EQ(std::memcmp(before.lockCounts, zdRenderState.lockCounts, sizeof before.lockCounts), 0)
        << "mode " << c.mode;
    EXPECT_EQ(before.stageEnables[0], zdRenderState.stageEnables[0]) << "mode " << c.mode;
    EXPECT_EQ(before.stageEnables[1], zdRenderState.stageEnables[1]) << "mode " << c.mode;
    EXPECT_EQ(before.doubledAlpha, zdRenderState.doubledAlpha) << "mode " << c.mode;
    EXPECT_EQ(std::memcmp(&view, &zdViewState.deviceView, sizeof view), 0) << "mode " << c.mode;
  }
  // The reflection takes stage 1 and says so in its record.
  EXPECT_EQ(env.stage, 1);
}

// While the pass draws: the reflection locks blending and addressing and
// turns the view into the instance's inverse rotation; the ramp takes
// stage 1 from the stage flags.
TEST_F(StatesTest, StatesWhileThePassDraws) {
  ZShaderEnvironmentParameter env = {nullptr, 3, 100, 0, 0};
  instance_.renderMode[0] = 7;
  instance_.renderParameter[0] = &env;
  instance_.orientation = {0, 0.6f, 0, 0.8f};
  ASSERT_EQ(zaShaderSelect(&instance_, 0, nullptr), 1) << Log();
  EXPECT_EQ(zdGetRenderState(ZRENDERSTATE_ALPHABLEND, nullptr), 1u);
  EXPECT_EQ(zdGetRenderState(ZRENDERSTATE_BLENDMODE, nullptr), 3u);
  EXPECT_GT(zdRenderState.lockCounts[ZRENDERSTATE_ALPHABLEND], 0);
  EXPECT_GT(zdRenderState.lockCounts[ZRENDERSTATE_TEXTUREWRAP], 0);
  EXPECT_EQ(zdRenderState.stageEnables[1], 0);
  ZMatrix rotation, product;
  zMatrixFromQuaternion(&rotation, &instance_.orientation);
  zMatrixMultiply(&product, &rotation, &zdViewState.deviceView);
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(product.m[r][c], r == c ? 1.0f : 0.0f, 1e-5f);
  zaShaderRestoreStates(&instance_, 0);
}

}  // namespace

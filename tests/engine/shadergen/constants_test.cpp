// Constants loaded by the fragments: each in the registers its text reads,
// lights and camera taken into the instance's own space.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/kernel/zmaths.h"
#include "engine/display/displaystate.h"
#include "shadergen_test_support.h"

namespace {

class ConstantsTest : public stest::ShaderTest {
 protected:
  void SetUp() override {
    ShaderTest::SetUp();
    // Turned a quarter about z and moved, so a constant left in world space
    // shows.
    zMatrixRotationZ(&instance_.world, 1.5707964f);
    instance_.world.m[3][0] = 5;
    instance_.world.m[3][1] = -3;
    instance_.world.m[3][2] = 2;
    zdSetRenderState(ZRENDERSTATE_LIGHTING, 1, 0);
  }
  // A register read as a point (w = 1) or direction (w = 0) in world space.
  ZVector ToWorld(int reg, float w) {
    const std::vector<float> c = Constant(reg);
    const ZVector v = {c[0], c[1], c[2], w};
    ZVector out;
    zMatrixTransformVector4(&out, &instance_.world, &v);
    return out;
  }
  static void ExpectNear(const ZVector& v, float x, float y, float z) {
    EXPECT_NEAR(v.x, x, 1e-4f);
    EXPECT_NEAR(v.y, y, 1e-4f);
    EXPECT_NEAR(v.z, z, 1e-4f);
  }
};

TEST_F(ConstantsTest, FullIntensityLightColoursReachTheDeviceClamped) {
  // Colours are stored doubled: 128 is full intensity, 200 more than full.
  ZLight* l = AddLight(ZLIGHT_DIRECTIONAL, 128, 200, 64);
  gfx::Light d{};
  ASSERT_EQ(zdDisplayState.device->getLight(uint32_t(l->deviceIndex), &d), gfx::OK);
  EXPECT_FLOAT_EQ(d.diffuse.r, 1.0f);
  EXPECT_FLOAT_EQ(d.diffuse.g, 1.0f);
  EXPECT_FLOAT_EQ(d.diffuse.b, 128.0f / 255.0f);
}

TEST_F(ConstantsTest, LightsAmbientAndFogInTheirRegisters) {
  zaSetAmbientLight(127, 0, 63);
  ZLight* sun = AddLight(ZLIGHT_DIRECTIONAL, 64, 32, 0);
  const ZVector direction = {3, 0, 4, 0};
  zaSetDirectionalLight(sun, &direction);
  AddLight(ZLIGHT_POINT, 10, 20, 30);  // at (10, 20, 30), attenuation 0.01
  AddLight(ZLIGHT_SPOT, 1, 2, 3);      // at (10, 20, 30) toward (10, 20, 0), cone 1 radian
  zdSetRenderState(ZRENDERSTATE_FOG, 1, 0);
  zdSetFogRange(100.0f, 300.0f);
  zdSetCameraPosition(1, 2, 3);
  zdApplyCamera();

  ASSERT_EQ(zaShaderSelect(&instance_, 0, nullptr), 1) << Log();
  EXPECT_TRUE(instance_.flags & ZINSTANCEFLAG_INVERSEVALID);

  // c2 ambient over 127.
  EXPECT_EQ(Constant(2), (std::vector<float>{1.0f, 0.0f, 63.0f / 127.0f, 1.0f}));
  // c3-c4 directional: the normalised direction, the doubled colour.
  ExpectNear(ToWorld(3, 0), 0.6f, 0, 0.8f);
  EXPECT_EQ(Constant(4), (std::vector<float>{128.0f / 255.0f, 64.0f / 255.0f, 0.0f, 0.0f}));
  // c5-c7 point: position, colour, 1 / attenuation.
  ExpectNear(ToWorld(5, 1), 10, 20, 30);
  EXPECT_FLOAT_EQ(Constant(6)[2], 60.0f / 255.0f);
  EXPECT_NEAR(Constant(7)[0], 100.0f, 1e-3f);
  // c8-c11 spot: position, direction, colour, cone terms.
  ExpectNear(ToWorld(8, 1), 10, 20, 30);
  ExpectNear(ToWorld(9, 0), 0, 0, -1);
  EXPECT_FLOAT_EQ(Constant(10)[1], 4.0f / 255.0f);
  const float cosine = std::cos(0.5f);
  const std::vector<float> cone = Constant(11);
  EXPECT_NEAR(cone[0], cosine, 1e-5f);
  EXPECT_NEAR(cone[1], 100.0f, 1e-3f);
  EXPECT_NEAR(cone[2], 1.0f / (1.0f - cosine), 1e-3f);
  // c12-c13 fog: the camera, then end and scale.
  ExpectNear(ToWorld(12, 1), 1, 2, 3);
  EXPECT_EQ(Constant(13), (std::vector<float>{300.0f, 1.0f / 200.0f, 0.0f, 1.0f}));
  // c14 colour output: alpha of the instance.
  EXPECT_EQ(Constant(14)[0], 1.0f);
  zaShaderRestoreStates(&instance_, 0);
}

// An instance squashed flat has no inverse to take the lights into its
// space: it is not drawn through the shaders (rather than lit through an
// inverse left from an earlier placement), its inverse is not marked valid,
// and the log says so once.
TEST_F(ConstantsTest, AnInstanceWithoutAnInverseIsNotSelected) {
  AddLight(ZLIGHT_DIRECTIONAL, 64, 64, 64);
  ASSERT_EQ(zaShaderSelect(&instance_, 0, nullptr), 1) << Log();
  zaShaderRestoreStates(&instance_, 0);
  ASSERT_TRUE(instance_.flags & ZINSTANCEFLAG_INVERSEVALID);

  instance_.world.m[1][0] = instance_.world.m[1][1] = instance_.world.m[1][2] = 0.0f;
  for (int frame = 0; frame < 3; ++frame) {
    instance_.flags &= uint16_t(~ZINSTANCEFLAG_INVERSEVALID);
    EXPECT_EQ(zaShaderSelect(&instance_, 0, nullptr), 0);
    EXPECT_FALSE(instance_.flags & ZINSTANCEFLAG_INVERSEVALID);
    EXPECT_EQ(zaGetCurrentShaderEntry(), nullptr);
  }
  const std::string line = "zaShaderSelect instance: a placement that cannot be inverted";
  EXPECT_EQ(Log().find(line), Log().rfind(line)) << Log();
  EXPECT_TRUE(Logged(line)) << Log();

  // Once it can be inverted again it is drawn as before.
  zMatrixRotationZ(&instance_.world, 1.5707964f);
  instance_.flags &= uint16_t(~ZINSTANCEFLAG_INVERSEVALID);
  EXPECT_EQ(zaShaderSelect(&instance_, 0, nullptr), 1) << Log();
  zaShaderRestoreStates(&instance_, 0);
}

TEST_F(ConstantsTest, SkinnedShadersStartAtFortyEight) {
  SetModel(true, 2);
  zaSetAmbientLight(0, 127, 0);
  AddLight(ZLIGHT_DIRECTIONAL, 64, 64, 64);
  ASSERT_EQ(zaShaderSelect(&instance_, 0, nullptr), 1) << Log();
  EXPECT_EQ(Constant(48), (std::vector<float>{0.0f, 1.0f, 0.0f, 1.0f}));
  ExpectNear(ToWorld(49, 0), 0, 0, -1);
  EXPECT_EQ(zaGetCurrentShaderEntry()->firstRegister[0], 48);
  zaShaderRestoreStates(&instance_, 0);
}

// Shell and overlay colours: components over 255, alphas halved where the
// stage doubles them.
TEST_F(ConstantsTest, ShellAndOverlayColours) {
  zdSetRenderState(ZRENDERSTATE_LIGHTING, 0, 0);
  ZShaderShellParameter shell = {2.5f, 255, 51, 0, 255};
  instance_.renderMode[1] = 4;
  instance_.renderParameter[1] = &shell;
  const uint32_t cull = zdGetRenderState(ZRENDERSTATE_CULLMODE, nullptr);
  ASSERT_EQ(zaShaderSelect(&instance_, 1, nullptr), 1) << Log();
  const std::vector<float> c = Constant(2);
  EXPECT_FLOAT_EQ(c[0], 1.0f);
  EXPECT_FLOAT_EQ(c[1], 0.2f);
  EXPECT_FLOAT_EQ(Constant(3)[3], 2.5f);
  EXPECT_EQ(zdGetRenderState(ZRENDERSTATE_CULLMODE, nullptr), 2u);
  zaShaderRestoreStates(&instance_, 1);
  EXPECT_EQ(zdGetRenderState(ZRENDERSTATE_CULLMODE, nullptr), cull);

  ZShaderOverlayParameter overlay = {0, 255, 0, 201};
  instance_.renderMode[1] = 9;
  instance_.renderParameter[1] = &overlay;
  ASSERT_EQ(zaShaderSelect(&instance_, 1, nullptr), 1) << Log();
  EXPECT_EQ(Constant(2), (std::vector<float>{0.0f, 1.0f, 0.0f, 100.0f / 255.0f}));
  EXPECT_EQ(zdRenderState.stageEnables[1], 0);
  zaShaderRestoreStates(&instance_, 1);
  EXPECT_EQ(zdRenderState.stageEnables[1], 1);

  // The third pass has no stage of its own: the stages stay as they are.
  instance_.renderMode[2] = 9;
  instance_.renderParameter[2] = &overlay;
  ASSERT_EQ(zaShaderSelect(&instance_, 2, nullptr), 1) << Log();
  EXPECT_EQ(zdRenderState.stageEnables[0], 1);
  EXPECT_EQ(zdRenderState.stageEnables[1], 1);
  zaShaderRestoreStates(&instance_, 2);
}

}  // namespace

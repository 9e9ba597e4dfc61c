/*
 * Starts the engine core, then the display, actor and shader generator modules for each test, and
 * shuts those three down in reverse. An echo hook appends log lines to one static string, which
 * outlives a fixture and is therefore cleared in SetUp; the hook is set before the display opens
 * so that a failure there can be printed. Lights are tracked in a list and deleted while the actor
 * module is still up.
 */
#include "shadergen_test_support.h"

#include "engine/display/devseam.h"
#include "engine/kernel/zkernel.h"
#include "engine/kernel/zresource.h"
#include "platform/os/os.h"
#include "tests/support/engine_start.h"

namespace stest {

namespace {
void CaptureLine(const char* line) { ShaderTest::Log() += line; }
}  // namespace

std::string& ShaderTest::Log() {
  static std::string text;
  return text;
}

void ShaderTest::SetUp() {
  ASSERT_NO_FATAL_FAILURE(testsupport::StartEngineCore("shader test"));
  ASSERT_EQ(zInitDisplayModule(), 1);
  ASSERT_EQ(zaInitActorModule(), 1);
  zaInitShaderGenerator();
  Log().clear();
  zkSetLogFlags(nullptr, 0x10, 0x10);
  zkSetLogEchoHook(CaptureLine);
  ASSERT_EQ(zdOpenDisplay(640, 480, 32, 24, 0x01), 1) << Log();
  ASSERT_NE(zShaderSelector.descriptions, nullptr);

  ZMatrix identity = {};
  for (int i = 0; i < 4; ++i) identity.m[i][i] = 1.0f;
  instance_.world = identity;
  instance_.orientation = {0, 0, 0, 1};
  instance_.model = &model_;
  instance_.renderMode[0] = 1;
  zaSetAmbientLight(30, 30, 30);
}

void ShaderTest::TearDown() {
  DeleteLights();
  // TearDown also runs after a failed SetUp, when the display may not be open.
  if (zdDisplayState.openFlags & ZDISPLAYFLAG_OPEN) zdCloseDisplay();
  zaShutdownShaderGenerator();
  zaShutdownActorModule();
  zShutdownDisplayModule();
  zkSetLogEchoHook(nullptr);
  zkSetLogFlags(nullptr, 0x10, 0);
  zShutdownEvents();
}

void ShaderTest::SetModel(bool softSkin, int weights) {
  model_.flags = softSkin ? uint32_t(ZACTORFLAG_SOFTSKIN) : 0u;
  // The array starts at offset 0x24, so index 0x50 - 0x24 = 44 is the model's byte at 0x50.
  model_.softSkin24[0x50 - 0x24] = uint8_t(weights);
}

ZLight* ShaderTest::AddLight(int type, int red, int green, int blue) {
  ZLight* l = zaCreateLight(nullptr, 0);
  EXPECT_NE(l, nullptr);
  const ZVector position = {10, 20, 30, 1};
  const ZVector target = {10, 20, 0, 1};
  const ZVector direction = {0, 0, -1, 0};
  if (type == ZLIGHT_DIRECTIONAL) zaSetDirectionalLight(l, &direction);
  if (type == ZLIGHT_POINT) zaSetPointLight(l, &position, 0.01f);
  if (type == ZLIGHT_SPOT) zaSetSpotLight(l, &position, &target, 0.01f, 1.0f);
  zaSetLightColour(l, red, green, blue);
  zaEnableLight(l, 1);
  lights_.push_back(l);
  return l;
}

void ShaderTest::DeleteLights() {
  for (ZLight* l : lights_) zaDeleteLight(l);
  lights_.clear();
}

std::vector<float> ShaderTest::Constant(int reg) const {
  // Prefilled with -999 so that a read that writes nothing is not mistaken for zeros.
  std::vector<float> v(4, -999.0f);
  zdev::device()->getVertexShaderConstant(uint32_t(reg), v.data(), 1);
  return v;
}

}  // namespace stest

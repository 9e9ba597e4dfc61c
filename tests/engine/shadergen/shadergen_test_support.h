// The shader generator's test fixture: the engine pieces the generator
// needs, a headless display (which creates the selector through its hook),
// a hand-made instance of a model with the chosen weight count, and lights.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/actor/shader_internal.h"
#include "engine/actor/zactor.h"
#include "engine/display/zdisplay.h"

namespace stest {

class ShaderTest : public ::testing::Test {
 public:
  static std::string& Log();

 protected:
  void SetUp() override;
  void TearDown() override;
  bool Logged(const std::string& text) const { return Log().find(text) != std::string::npos; }

  // The instance's model: soft skin with `weights` bone weights, or a mesh model.
  void SetModel(bool softSkin, int weights);
  // Adds and enables a light of a type with a colour (engine scale, 0-127).
  ZLight* AddLight(int type, int red = 64, int green = 64, int blue = 64);
  void DeleteLights();
  // Constant register `reg` of the device.
  std::vector<float> Constant(int reg) const;

  ZActor model_{};
  ZActorInstance instance_{};
  std::vector<ZLight*> lights_;
};

}  // namespace stest

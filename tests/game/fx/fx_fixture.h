// The engine as far as the effect tests need it: the heap, resources, a log
// in memory and, for drawing, a headless 640x480 software display.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "engine/kernel/zkernel.h"
#include "game/fx/effectdata.h"

class FxTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  void openDisplay();
  // The log written so far.
  std::string log() const;
  // Red, green, blue of a back-buffer pixel.
  uint32_t pixel(int x, int y) const;

  CEffectData* data = nullptr;

 private:
  bool display_ = false;
  ZLogStream stream_{};
  std::string logPath_;
};

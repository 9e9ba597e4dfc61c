// Helpers of the sound module's tests: an engine heap, the resource lists, a log
// file to read back, the mixer on its manual clock and a clock the test sets.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/kernel/zfiles.h"
#include "engine/kernel/zkernel.h"
#include "engine/sound/zsound.h"
#include "tools/assetkit/assetkit.h"

class SoundTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Mixes `frames` frames of output (stereo, 22050 Hz) on the manual clock.
  std::vector<int16_t> Mix(uint32_t frames);
  // Advances the test clock (the voices' 100 ms grace uses it).
  void AdvanceMs(int64_t ms) { clock_ += ms; }
  // The log written so far.
  std::string Log();
  // A resident package made from the bytes (heap image, fixed up in place).
  ZPackage* ResidentPackage(const assetkit::Bytes& bytes, const char* name = "soundtest");
  // A package file written to disk and opened (files read on demand).
  ZPackage* OpenedPackage(const assetkit::Bytes& bytes, const char* name = "soundtest_open");
  // A SAMP record of 16-bit samples (not linked as a resource).
  ZSample* MakeSample(const std::vector<int16_t>& samples, uint16_t channels = 1, uint32_t rate = 22050,
                      uint32_t flags = 0);

  int64_t clock_ = 1000000;
  std::string logPath_;
  ZLogStream stream_{};
  std::vector<ZPackage*> packages_;
  std::vector<ZSample*> samples_;
  bool manualOld_ = false;
};

// Places the display camera the sound module hears from.
void SetCamera(const ZVector& position, const ZMatrix& view);
// A constant 16-bit signal.
std::vector<int16_t> Constant(size_t frames, int16_t value);
// The test folder of this process.
const std::string& SoundTestFolder();

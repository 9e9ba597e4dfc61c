// The engine as far as the audio managers need it: the heap, resources, the
// sound module with its mixer on the manual clock (or, for the real-time
// cases, the output device's own clock), a log file to read back, the
// player's options, and a resident package of generated streams and samples.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/kernel/zfiles.h"
#include "engine/kernel/zkernel.h"
#include "engine/sound/zsound.h"

class AudioTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  virtual bool RealTime() const { return false; }

  // One frame of the sound module: refill the streams and mix 1/60 s.
  void Pump(int frames = 1);
  std::string Log() const;
  // A resident package holding, for each name, an audio stream (".wav"
  // names ending in "_stream" or the music tracks) or a sample.
  ZPackage* Package(const std::vector<std::string>& streams, const std::vector<std::string>& samples,
                    const std::vector<std::vector<uint32_t>>& markers = {}, uint32_t streamSamples = 4000);
  ZAudioStream* Stream(const char* name);
  // A resident package of the bytes with its streams, samples and banks loaded.
  ZPackage* Resident(const std::vector<uint8_t>& bytes);

  int64_t clock_ = 1000000;
  std::vector<ZPackage*> packages_;

 private:
  ZLogStream stream_{};
  std::string logPath_;
  bool manualOld_ = false;
};

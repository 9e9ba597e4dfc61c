/*
 * Brings up the engine's heap, resources and sound module for each test and takes them down again,
 * with a log file the test can read back. Package builds streams and samples in memory and hands
 * the bytes to Resident, which loads them and records the package for TearDown to close; Stream
 * then finds a loaded stream by name. Pump drives the sound module frame by frame, and unless
 * RealTime is true it also advances the clock and mixes by hand.
 */
#include "audio_fixture.h"

#include <unistd.h>

#include <cstring>
#include <fstream>
#include <sstream>

#include "engine/kernel/zresource.h"
#include "engine/sound/zsound_internal.h"
#include "game/shell/gameconfig.h"
#include "game/shell/gameoptions.h"
#include "game/shell/gamesettings.h"
#include "game/shell/gamestate.h"
#include "platform/audio/audio.h"
#include "tools/assetkit/package_writer.h"
#include "tools/assetkit/sound_stream_writer.h"
#include "tools/assetkit/sound_writer.h"

void AudioTest::SetUp() {
  zMakeCRCTable();
  // The process id keeps test processes running side by side out of each other's logs.
  logPath_ = "/tmp/h_audio_test_" + std::to_string(getpid()) + ".log";
  zkSetLog(zkOpenLog(&stream_, logPath_.c_str(), ZLOG_CREATE));
  ASSERT_EQ(zInitHeap(nullptr, 64u << 20), 1);
  zInitTimer();
  zInitResourceTypes();
  zInitResources();
  if (!RealTime()) {
    manualOld_ = audio::SetManualClock(true);
    // The sound module gets the address of clock_, so TearDown must detach it before the fixture
    // goes.
    zsSetTestClock(&clock_, 1000);
  }
  zSetRandomSeed(1);
  ASSERT_EQ(zInitSoundModule(), 1);
  zsSetMasterVolume(255);
  zsSetAudioStreamMasterVolume(255);
  TheGameOptions = new GameOptions;
  TheGameConfig.soundDisabled = 0;
  CutsceneActive = 0;
  FrameTime = 1.0f / 60.0f;
}

void AudioTest::TearDown() {
  delete TheGameOptions;
  TheGameOptions = nullptr;
  // Resources go before the packages whose memory they were loaded from.
  zFreeAllResources();
  for (ZPackage* p : packages_) zkClosePackage(p, 1);
  packages_.clear();
  zShutdownSoundModule();
  if (!RealTime()) {
    zsSetTestClock(nullptr, 0);
    audio::SetManualClock(manualOld_);
  }
  zShutdownHeap();
  zkSetLog(nullptr);
  zkCloseLog(&stream_);
  unlink(logPath_.c_str());
}

void AudioTest::Pump(int frames) {
  for (int i = 0; i < frames; ++i) {
    clock_ += 17;
    zsPollAudioStreams();
    if (!RealTime()) {
      std::vector<int16_t> out(368 * 2);
      if (audio::Device* d = zsGetSoundDevice()) d->Mix(out.data(), 368);
    }
  }
}

std::string AudioTest::Log() const {
  std::ifstream f(logPath_);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

ZPackage* AudioTest::Package(const std::vector<std::string>& streams, const std::vector<std::string>& samples,
                             const std::vector<std::vector<uint32_t>>& markers, uint32_t streamSamples) {
  assetkit::PackageWriter w(0x4000 + uint32_t(packages_.size()));
  std::vector<size_t> descriptors;
  for (size_t i = 0; i < streams.size(); ++i) {
    assetkit::ByteWriter pcm;
    // A sawtooth from 1000 to 1980 that repeats every 50 samples and is never silent.
    for (uint32_t k = 0; k < streamSamples; ++k) pcm.U16(uint16_t(1000 + (k % 50) * 20));
    uint32_t blocks = 0;
    assetkit::AudioStreamDesc desc;
    desc.nameCRC = assetkit::StringCRC(streams[i]);
    w.AddFile(streams[i] + ".raw", assetkit::BuildPcmStreamData({pcm.Take()}, &blocks));
    desc.blockCount = blocks;
    desc.length = streamSamples;
    if (i < markers.size()) desc.markers = markers[i];
    w.AddFile(streams[i], assetkit::BuildAudioStream(desc), {assetkit::Tag("ASTR")});
    // Each stream adds two files, data at 2 * i and descriptor right after it. Samples follow all
    // streams, so these indices hold.
    descriptors.push_back(2 * i);
  }
  for (const std::string& s : samples)
    w.AddFile(s, assetkit::BuildSample16(std::vector<int16_t>(2000, 3000), 1, 22050, 0), {assetkit::Tag("SAMP")});
  assetkit::PackageLayout layout;
  assetkit::Bytes bytes = w.Build(&layout);
  // Data offsets are known only after Build, so each start is patched in afterwards, counted in
  // alignment units.
  for (size_t d : descriptors)
    assetkit::PatchAudioStreamStart(bytes, layout.dataOffsets[d + 1], layout.dataOffsets[d] / w.Alignment());
  return Resident(bytes);
}

ZPackage* AudioTest::Resident(const std::vector<uint8_t>& bytes) {
  // The package outlives the caller's bytes, so it needs its own copy.
  void* image = zkHeapAlloc(uint32_t(bytes.size()), __FILE__, __LINE__, ZHEAPFLAG_MALLOC);
  std::memcpy(image, bytes.data(), bytes.size());
  ZPackage* p = zFixupPackage("audiotest", 0, image, uint32_t(bytes.size()));
  // ASSERT_NE would not compile in a function that returns a value, hence the check and early
  // return.
  EXPECT_NE(p, nullptr);
  if (p == nullptr) return nullptr;
  packages_.push_back(p);
  zLoadPackageResources(p, (1u << ZRESOURCETYPE_ASTR) | (1u << ZRESOURCETYPE_SAMP) | (1u << ZRESOURCETYPE_SBNK),
                        ZRESOURCE_GROUP_NONE, 0);
  return p;
}

ZAudioStream* AudioTest::Stream(const char* name) {
  return reinterpret_cast<ZAudioStream*>(zFindResource(ZRESOURCETYPE_ASTR, zkStringCRC(name), 0, 0xFFFF, 0));
}

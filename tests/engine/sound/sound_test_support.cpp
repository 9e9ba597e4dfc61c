/*
 * Brings the engine up for one sound test and takes it down again, so that a test starts with its
 * own heap, log, clock and sound device. SetUp builds the parts in the order they lean on each
 * other, and TearDown undoes them from the samples down to the log. In between, the helpers turn
 * bytes into samples and packages and note them in lists that TearDown empties, while Mix pulls
 * output from the device by hand.
 */
#include "sound_test_support.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <cstring>
#include <fstream>
#include <sstream>

#include "engine/kernel/zresource.h"
#include "engine/sound/zsound_internal.h"
#include "platform/audio/audio.h"
#include "tools/assetkit/sound_writer.h"

const std::string& SoundTestFolder() {
  // Never destroyed: the clean-up at exit still reads it.
  static const std::string& folder = *new std::string([] {
    char tmpl[] = "/tmp/zsound_test_XXXXXX";
    const char* made = mkdtemp(tmpl);
    // The clean-up is registered only for a folder mkdtemp made; the fallback /tmp must never be
    // removed.
    if (made) std::atexit([] { std::filesystem::remove_all(SoundTestFolder()); });
    return std::string(made ? made : "/tmp");
  }());
  return folder;
}

namespace {
// The listener source is a plain function without a context, so the camera it copies lives here
// and SetCamera can move it later.
ZSoundListener gCamera;
void cameraListener(ZSoundListener* out) { *out = gCamera; }
}  // namespace

void SetCamera(const ZVector& position, const ZMatrix& view) {
  gCamera.position = position;
  gCamera.view = view;
  zsSetListenerSource(cameraListener);
}

std::vector<int16_t> Constant(size_t frames, int16_t value) { return std::vector<int16_t>(frames, value); }

void SoundTest::SetUp() {
  zMakeCRCTable();
  logPath_ = SoundTestFolder() + "/" + ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".log";
  zkSetLog(zkOpenLog(&stream_, logPath_.c_str(), ZLOG_CREATE));
  ASSERT_EQ(zInitHeap(nullptr, 64u << 20), 1);
  zInitResourceTypes();
  zInitResources();
  manualOld_ = audio::SetManualClock(true);
  // The module gets the address of clock_, so AdvanceMs moves its time without a further call;
  // TearDown has to take the pointer back before the fixture goes.
  zsSetTestClock(&clock_, 1000);
  SetCamera(ZVector{0, 0, 0, 1}, ZMatrix{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}});
  zSetRandomSeed(1);
  ASSERT_EQ(zInitSoundModule(), 1);
  ASSERT_EQ(zsIsSoundEnabled(), 1);
  zsSetMasterVolume(255);
  zsSetAudioStreamMasterVolume(255);
}

void SoundTest::TearDown() {
  // These samples are not linked as resources, so zFreeAllResources would miss them.
  for (ZSample* s : samples_) zFreeSample(&s->header);
  samples_.clear();
  zFreeAllResources();
  for (ZPackage* p : packages_) zkClosePackage(p, 1);
  packages_.clear();
  zShutdownSoundModule();
  zsSetTestClock(nullptr, 0);
  audio::SetManualClock(manualOld_);
  zShutdownHeap();
  zkSetLog(nullptr);
  zkCloseLog(&stream_);
}

std::vector<int16_t> SoundTest::Mix(uint32_t frames) {
  std::vector<int16_t> out(frames * 2);
  audio::Device* d = zsGetSoundDevice();
  EXPECT_NE(d, nullptr);
  if (d) { EXPECT_EQ(d->Mix(out.data(), frames), audio::Ok); }
  return out;
}

std::string SoundTest::Log() {
  std::ifstream f(logPath_);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

ZPackage* SoundTest::ResidentPackage(const assetkit::Bytes& bytes, const char* name) {
  // The fix-up works in place, so it gets a heap copy and the caller's bytes stay as they were.
  void* image = zkHeapAlloc(static_cast<unsigned int>(bytes.size()), __FILE__, __LINE__, ZHEAPFLAG_MALLOC);
  EXPECT_NE(image, nullptr);
  std::memcpy(image, bytes.data(), bytes.size());
  ZPackage* p = zFixupPackage(name, 0, image, static_cast<uint32_t>(bytes.size()));
  EXPECT_NE(p, nullptr);
  if (p) packages_.push_back(p);
  return p;
}

ZPackage* SoundTest::OpenedPackage(const assetkit::Bytes& bytes, const char* name) {
  std::string base = SoundTestFolder() + "/" + name;
  EXPECT_TRUE(assetkit::WriteWholeFile(base + ".pc", bytes));
  ZPackage* p = zkOpenPackage(base.c_str());
  EXPECT_NE(p, nullptr);
  if (p) packages_.push_back(p);
  return p;
}

ZSample* SoundTest::MakeSample(const std::vector<int16_t>& samples, uint16_t channels, uint32_t rate, uint32_t flags) {
  assetkit::Bytes b = assetkit::BuildSample16(samples, channels, rate, flags);
  ZSample* s = zsCreateSampleFromImage(b.data(), static_cast<int>(b.size()));
  EXPECT_NE(s, nullptr);
  if (s) samples_.push_back(s);
  return s;
}

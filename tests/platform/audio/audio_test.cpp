// Tests of the sound mixer substitute, mostly on the manual clock so that mixed
// samples can be checked exactly.
#include "platform/audio/audio.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

using namespace audio;

namespace {

// Derives the two dependent fields, the frame size in bytes and the bytes per second. Stereo
// 16-bit at 22050 Hz gives 2 * 16 / 8 = 4 bytes a frame and 88200 bytes a second. The division
// truncates, so mono 12-bit gives a frame of 1 byte.
WaveFormat Pcm(uint16_t channels, uint32_t rate, uint16_t bits) {
  uint16_t align = static_cast<uint16_t>(channels * bits / 8);
  return WaveFormat{kFormatPcm, channels, rate, rate * align, align, bits, 0};
}

constexpr uint32_t kAllControls = kBufferCtrlVolume | kBufferCtrlPan | kBufferCtrlFrequency;

// A manual-clock device with a 22050 Hz stereo primary format.
class ManualDevice : public ::testing::Test {
 protected:
  void SetUp() override {
    // The clock mode is set before the device is created, and the device is then asked whether it
    // took it up. The call returns the previous mode, which TearDown puts back so that later tests
    // start from the mode they expect.
    old_ = SetManualClock(true);
    ASSERT_EQ(CreateDevice(nullptr, &dev_), Ok);
    ASSERT_TRUE(dev_->IsManualClock());
  }
  void TearDown() override {
    ReleaseAll(dev_);
    SetManualClock(old_);
  }

  // A 16-bit buffer filled with the given frames (mono or stereo interleaved).
  Buffer* MakeBuffer(const std::vector<int16_t>& samples, uint16_t channels, uint32_t rate,
                     uint32_t flags = kAllControls) {
    // The descriptor counts bytes, hence two per sample. Stereo data needs an even number of
    // samples, because a size that is not whole frames is refused. The caller releases the
    // returned buffer.
    WaveFormat f = Pcm(channels, rate, 16);
    BufferDesc d{36, flags, static_cast<uint32_t>(samples.size() * 2), 0, &f};
    Buffer* b = nullptr;
    EXPECT_EQ(dev_->CreateSoundBuffer(&d, &b), Ok);
    void* p1 = nullptr;
    uint32_t n1 = 0;
    EXPECT_EQ(b->Lock(0, 0, &p1, &n1, nullptr, nullptr, kLockEntireBuffer), Ok);
    // Locking the entire buffer yields one unsplit region, so n1 is the full size and equals the
    // byte size of the vector.
    std::memcpy(p1, samples.data(), n1);
    EXPECT_EQ(b->Unlock(p1, n1, nullptr, 0), Ok);
    return b;
  }

  // Returns interleaved stereo: frame i has its left sample at 2 * i and its right one at 2 * i +
  // 1. The call also moves the cursors of playing buffers on by that much time, so successive
  // calls continue where the last one stopped.
  std::vector<int16_t> Mix(uint32_t frames) {
    std::vector<int16_t> out(frames * 2);
    EXPECT_EQ(dev_->Mix(out.data(), frames), Ok);
    return out;
  }

  Device* dev_ = nullptr;
  bool old_ = false;
};

TEST(AudioDevices, EnumerationListsDefaultFirstAndNullLastWithStableIds) {
  auto a = EnumerateDevices();
  auto b = EnumerateDevices();
  ASSERT_GE(a.size(), 2u);
  EXPECT_TRUE(a.front().isDefault);
  EXPECT_EQ(a.back().id, NullDeviceId());
  ASSERT_EQ(a.size(), b.size());
  for (size_t i = 0; i < a.size(); ++i) EXPECT_EQ(a[i].id, b[i].id);
  // Every listed id is distinct.
  for (size_t i = 0; i < a.size(); ++i)
    for (size_t j = i + 1; j < a.size(); ++j) EXPECT_FALSE(a[i].id == a[j].id);

  int calls = 0;
  // The first call raises the count to 1, and 1 < 1 is false, so the walk ends there. With at
  // least two devices listed, a walk that ignored the result would count higher.
  EnumerateDevices([](const DeviceInfo&, void* user) { return ++*static_cast<int*>(user) < 1; }, &calls);
  EXPECT_EQ(calls, 1);  // the callback stops the walk

  DeviceId unknown{};
  unknown.bytes[3] = 0x77;
  Device* dev = nullptr;
  bool old = SetManualClock(false);
  EXPECT_EQ(CreateDevice(&unknown, &dev), ErrNoDriver);
  EXPECT_EQ(dev, nullptr);
  SetManualClock(old);
}

TEST_F(ManualDevice, CapsSpeakersAndPrimaryFormatNeedPriority) {
  DeviceCaps caps{};
  EXPECT_EQ(dev_->GetCaps(&caps), ErrInvalidParam);  // size not filled in
  caps.size = sizeof(caps);
  ASSERT_EQ(dev_->GetCaps(&caps), Ok);
  EXPECT_EQ(caps.minSecondarySampleRate, 100u);
  EXPECT_EQ(caps.maxSecondarySampleRate, 100000u);
  EXPECT_TRUE(caps.flags & kCapsContinuousRate);
  uint32_t speakers = 0;
  ASSERT_EQ(dev_->GetSpeakerConfig(&speakers), Ok);
  // The low byte alone holds the value compared here; the higher bits are masked off.
  EXPECT_EQ(speakers & 0xFF, uint32_t{kSpeakerStereo});

  BufferDesc pd{36, kBufferPrimary, 0, 0, nullptr};
  Buffer* primary = nullptr;
  ASSERT_EQ(dev_->CreateSoundBuffer(&pd, &primary), Ok);
  WaveFormat f = Pcm(1, 11025, 16);
  // The same format is refused here and accepted once the priority level is set, which shows that
  // the level was the cause and not the format.
  EXPECT_EQ(primary->SetFormat(&f), ErrPriorityLevelNeeded);
  ASSERT_EQ(dev_->SetCooperativeLevel(nullptr, kCoopPriority), Ok);
  ASSERT_EQ(primary->SetFormat(&f), Ok);
  WaveFormat got{};
  ASSERT_EQ(primary->GetFormat(&got), Ok);
  EXPECT_EQ(got.samplesPerSec, 11025u);
  EXPECT_EQ(got.channels, 1);
  // The priority level is held by now, so three channels are refused for the format itself.
  WaveFormat bad = Pcm(3, 22050, 16);
  EXPECT_EQ(primary->SetFormat(&bad), ErrBadFormat);
  ReleaseAll(primary);

  // A mono primary format mixes into one channel.
  Buffer* b = MakeBuffer(std::vector<int16_t>(64, 1000), 1, 11025);
  ASSERT_EQ(b->Play(0, 0, kPlayLooping), Ok);
  // Eight mono frames need eight samples, so the device is called directly instead of through the
  // fixture's stereo helper. The format outlives the primary buffer released above, and source and
  // output rates match, so no interpolation alters the value.
  std::vector<int16_t> out(8);
  ASSERT_EQ(dev_->Mix(out.data(), 8), Ok);
  for (int16_t s : out) EXPECT_EQ(s, 1000);
  ReleaseAll(b);
}

TEST_F(ManualDevice, VolumeAndPanFollowTheAttenuationLaw) {
  struct Case {
    int32_t volume, pan;
  };
  const Case cases[] = {{0, 0},        {-600, 0},  {0, -2173},      {0, 870},
                        {-1000, 500},  {0, -10000}, {0, 10000},     {-10000, 0}};
  for (const Case& c : cases) {
    // A constant signal makes the result independent of the cursor, so whichever frame is read
    // shows the gain alone.
    Buffer* b = MakeBuffer(std::vector<int16_t>(256, 16000), 1, 22050);
    ASSERT_EQ(b->SetVolume(c.volume), Ok);
    ASSERT_EQ(b->SetPan(c.pan), Ok);
    ASSERT_EQ(b->Play(0, 0, kPlayLooping), Ok);
    auto out = Mix(16);
    // A positive pan attenuates the left side and a negative one the right, added to the volume in
    // hundredths of a decibel. For volume -1000 and pan 500, left gets -1500, a gain of 0.178 or
    // about 2845, and right gets -1000, a gain of 0.316 or about 5060.
    double left = 16000.0 * (c.volume + std::min(0, -c.pan) <= -10000 ? 0.0 : std::pow(10.0, (c.volume + std::min(0, -c.pan)) / 2000.0));
    double right = 16000.0 * (c.volume + std::min(0, c.pan) <= -10000 ? 0.0 : std::pow(10.0, (c.volume + std::min(0, c.pan)) / 2000.0));
    // Samples 10 and 11 are the left and right of frame 5. The tolerance of 1 absorbs rounding to
    // whole samples.
    EXPECT_NEAR(out[10], left, 1.0) << c.volume << " " << c.pan;
    EXPECT_NEAR(out[11], right, 1.0) << c.volume << " " << c.pan;
    ReleaseAll(b);
  }
  // Spot values: -600 is half amplitude (about -6 dB); 100 dB is silence.
  EXPECT_NEAR(GainFromHundredthsDb(-602), 0.5, 0.001);
  // Compared exactly, since the power formula would give 0.00001 here. On the 16000 signal above
  // that is 0.16, which the tolerance would hide.
  EXPECT_EQ(GainFromHundredthsDb(-10000), 0.0f);
  EXPECT_EQ(GainFromHundredthsDb(0), 1.0f);
}

TEST_F(ManualDevice, ControlsAreRangeCheckedAndNeedTheirFlag) {
  Buffer* b = MakeBuffer(std::vector<int16_t>(32, 0), 1, 22050);
  // The refused values lie one step outside the ranges: volume -10000 to 0, pan up to 10000,
  // frequency 100 to 100000. Volume can only attenuate.
  EXPECT_EQ(b->SetVolume(1), ErrInvalidParam);
  EXPECT_EQ(b->SetVolume(-10001), ErrInvalidParam);
  EXPECT_EQ(b->SetPan(10001), ErrInvalidParam);
  EXPECT_EQ(b->SetFrequency(99), ErrInvalidParam);
  EXPECT_EQ(b->SetFrequency(100001), ErrInvalidParam);
  // Moves the rate away from the format's own first, so that reading 22050 back proves that 0
  // reset it.
  EXPECT_EQ(b->SetFrequency(100), Ok);
  EXPECT_EQ(b->SetFrequency(0), Ok);
  uint32_t hz = 0;
  EXPECT_EQ(b->GetFrequency(&hz), Ok);
  EXPECT_EQ(hz, 22050u);  // 0 restores the format's rate
  ReleaseAll(b);

  // Created without the control flags. The values passed below are all within range, so the
  // missing flag is what gets them refused.
  Buffer* plain = MakeBuffer(std::vector<int16_t>(32, 0), 1, 22050, kBufferStatic);
  EXPECT_EQ(plain->SetVolume(0), ErrControlUnavailable);
  EXPECT_EQ(plain->SetPan(0), ErrControlUnavailable);
  EXPECT_EQ(plain->SetFrequency(8000), ErrControlUnavailable);
  ReleaseAll(plain);

  WaveFormat f = Pcm(2, 22050, 16);
  // Six bytes are one and a half frames of 4 bytes.
  BufferDesc odd{36, 0, 6, 0, &f};  // not whole frames
  Buffer* none = nullptr;
  EXPECT_EQ(dev_->CreateSoundBuffer(&odd, &none), ErrInvalidParam);
  WaveFormat bits = Pcm(1, 22050, 12);
  // 64 bytes are whole frames at the computed size of 1 byte, so the 12-bit depth is what fails
  // here.
  BufferDesc badFormat{36, 0, 64, 0, &bits};
  EXPECT_EQ(dev_->CreateSoundBuffer(&badFormat, &none), ErrBadFormat);
  EXPECT_EQ(none, nullptr);
}

TEST_F(ManualDevice, ResamplesWithLinearInterpolation) {
  // 11025 Hz ramp played at 22050 Hz output: every second output frame lies
  // half-way between two input frames.
  std::vector<int16_t> ramp;
  for (int i = 0; i < 64; ++i) ramp.push_back(static_cast<int16_t>(i * 100));
  Buffer* b = MakeBuffer(ramp, 1, 11025);
  ASSERT_EQ(b->Play(0, 0, 0), Ok);
  auto out = Mix(8);
  // The cursor advances 11025 / 22050 = 0.5 input frames per output frame. Output frame 3 reads
  // input position 1.5, between 100 and 200, and gives 150 = 3 * 50.
  for (int i = 0; i < 8; ++i) EXPECT_EQ(out[2 * i], i * 50) << i;

  // Doubling the frequency makes the cursor run twice as fast.
  uint32_t before = 0, after = 0;
  ASSERT_EQ(b->GetCurrentPosition(&before, nullptr), Ok);
  EXPECT_EQ(before, 4u * 2);  // 4 input frames of 2 bytes
  // The frequency now equals the output rate, so ten output frames consume ten input frames. The
  // cursor carries on from its place.
  ASSERT_EQ(b->SetFrequency(22050), Ok);
  Mix(10);
  ASSERT_EQ(b->GetCurrentPosition(&after, nullptr), Ok);
  EXPECT_EQ(after - before, 10u * 2);
  ReleaseAll(b);

  // 8-bit unsigned stereo input comes out centred on zero.
  WaveFormat f8 = Pcm(2, 22050, 8);
  BufferDesc d{36, kAllControls, 16, 0, &f8};
  Buffer* b8 = nullptr;
  ASSERT_EQ(dev_->CreateSoundBuffer(&d, &b8), Ok);
  void* p = nullptr;
  uint32_t n = 0;
  ASSERT_EQ(b8->Lock(0, 16, &p, &n, nullptr, nullptr, 0), Ok);
  // Steps by one stereo frame of two bytes. The opposite signs also show up swapped channels.
  for (uint32_t i = 0; i < n; i += 2) {
    // Unsigned 8-bit samples have their zero at 128: 0xC0 is 192, and (192 - 128) * 256 = 16384.
    static_cast<uint8_t*>(p)[i] = 0xC0;      // +64 -> +16384
    static_cast<uint8_t*>(p)[i + 1] = 0x40;  // -64 -> -16384
  }
  b8->Unlock(p, n, nullptr, 0);
  ASSERT_EQ(b8->Play(0, 0, kPlayLooping), Ok);
  auto o8 = Mix(4);
  EXPECT_EQ(o8[2], 16384);
  EXPECT_EQ(o8[3], -16384);
  ReleaseAll(b8);
}

TEST_F(ManualDevice, PlayStopLoopAndEnd) {
  Buffer* b = MakeBuffer(std::vector<int16_t>(100, 500), 1, 22050);
  // Starts at a value the call should not return, so that reading 0 shows it was written.
  uint32_t status = 99;
  ASSERT_EQ(b->GetStatus(&status), Ok);
  EXPECT_EQ(status, 0u);
  ASSERT_EQ(b->Play(0, 0, 0), Ok);
  Mix(40);
  ASSERT_EQ(b->Stop(), Ok);
  uint32_t pos = 0;
  b->GetCurrentPosition(&pos, nullptr);
  EXPECT_EQ(pos, 80u);  // stop keeps the position
  auto silent = Mix(10);
  EXPECT_EQ(silent[0], 0);
  // Play resumes at the kept cursor, frame 40 of 100, and does not rewind.
  ASSERT_EQ(b->Play(0, 0, 0), Ok);
  auto out = Mix(70);  // 60 frames remain, then the buffer ends
  EXPECT_EQ(out[2 * 59], 500);
  EXPECT_EQ(out[2 * 60], 0);
  b->GetStatus(&status);
  EXPECT_EQ(status, 0u);
  b->GetCurrentPosition(&pos, nullptr);
  EXPECT_EQ(pos, 0u);  // an ended buffer is back at its start

  ASSERT_EQ(b->Play(0, 0, kPlayLooping), Ok);
  b->GetStatus(&status);
  EXPECT_EQ(status, uint32_t{kStatusPlaying | kStatusLooping});
  // The loop starts at 0 and wraps twice: 250 frames modulo 100 leave the cursor at frame 50, byte
  // 100.
  auto loop = Mix(250);
  EXPECT_EQ(loop[2 * 249], 500);
  b->GetCurrentPosition(&pos, nullptr);
  EXPECT_EQ(pos, 50u * 2);
  ReleaseAll(b);
}

TEST_F(ManualDevice, RingLocksSplitAtTheEndAndCursorsLead) {
  Buffer* b = MakeBuffer(std::vector<int16_t>(1000, 0), 1, 22050);
  void *p1 = nullptr, *p2 = nullptr;
  uint32_t n1 = 0, n2 = 0;
  // The buffer holds 2000 bytes. From 1800 there are 200 left to the end, and the other 200 wrap
  // to the start, which is why the second pointer lies 1800 bytes below the first.
  ASSERT_EQ(b->Lock(1800, 400, &p1, &n1, &p2, &n2, 0), Ok);
  EXPECT_EQ(n1, 200u);
  EXPECT_EQ(n2, 200u);
  EXPECT_EQ(static_cast<uint8_t*>(p1) - static_cast<uint8_t*>(p2), 1800);
  ASSERT_EQ(b->Unlock(p1, n1, p2, n2), Ok);
  // An offset equal to the size is already out of range, and so is a length one byte beyond the
  // buffer.
  EXPECT_EQ(b->Lock(2000, 4, &p1, &n1, &p2, &n2, 0), ErrInvalidParam);
  EXPECT_EQ(b->Lock(0, 2001, &p1, &n1, &p2, &n2, 0), ErrInvalidParam);
  ASSERT_EQ(b->Lock(0, 0, &p1, &n1, &p2, &n2, kLockEntireBuffer), Ok);
  EXPECT_EQ(n1, 2000u);
  EXPECT_EQ(n2, 0u);
  EXPECT_EQ(b->Unlock(p1, n1, p2, n2), Ok);
  // Unlock checks that the pointer belongs to the buffer's own memory.
  int16_t outside = 0;
  EXPECT_EQ(b->Unlock(&outside, 2, nullptr, 0), ErrInvalidParam);

  uint32_t play = 1, write = 1;
  b->GetCurrentPosition(&play, &write);
  EXPECT_EQ(play, write);  // stopped: both at the position
  ASSERT_EQ(b->Play(0, 0, kPlayLooping), Ok);
  Mix(10);
  b->GetCurrentPosition(&play, &write);
  EXPECT_EQ(play, 20u);
  // 15 ms are 330.75 frames, cut down to 330.
  EXPECT_EQ(write, play + 330u * 2);  // 15 ms at 22050 Hz
  // The write cursor stands at byte 680, far from the end, so the four bytes come back in one
  // piece.
  ASSERT_EQ(b->Lock(0, 4, &p1, &n1, &p2, &n2, kLockFromWriteCursor), Ok);
  EXPECT_EQ(n1, 4u);
  b->Unlock(p1, n1, p2, n2);
  ReleaseAll(b);
}

TEST_F(ManualDevice, DuplicatesShareDataButNotState) {
  Buffer* b = MakeBuffer(std::vector<int16_t>(100, 0), 1, 22050);
  ASSERT_EQ(b->SetVolume(-1200), Ok);
  Buffer* d = nullptr;
  ASSERT_EQ(dev_->DuplicateSoundBuffer(b, &d), Ok);
  int32_t vol = 0;
  d->GetVolume(&vol);
  EXPECT_EQ(vol, -1200);  // settings are copied at the call
  ASSERT_EQ(d->SetVolume(0), Ok);
  b->GetVolume(&vol);
  EXPECT_EQ(vol, -1200);

  // Data written through the original is heard through the duplicate.
  void* p = nullptr;
  uint32_t n = 0;
  b->Lock(0, 0, &p, &n, nullptr, nullptr, kLockEntireBuffer);
  for (uint32_t i = 0; i < n / 2; ++i) static_cast<int16_t*>(p)[i] = 3000;
  b->Unlock(p, n, nullptr, 0);
  ASSERT_EQ(d->Play(0, 0, 0), Ok);
  auto out = Mix(4);
  // The full 3000 shows the duplicate's own volume of 0 at work; the original's -1200 would give
  // about 754.
  EXPECT_EQ(out[0], 3000);
  uint32_t status = 0;
  b->GetStatus(&status);
  EXPECT_EQ(status, 0u);  // the original itself does not play

  // Both playing: they sum. Releasing the original keeps the duplicate's data.
  ASSERT_EQ(b->Play(0, 0, 0), Ok);
  // The original is released while playing and before the next mix, so it adds nothing to the
  // result. The duplicate keeps the shared samples alive.
  ReleaseAll(b);
  auto after = Mix(4);
  EXPECT_EQ(after[0], 3000);
  ReleaseAll(d);

  Buffer* primary = nullptr;
  BufferDesc pd{36, kBufferPrimary, 0, 0, nullptr};
  ASSERT_EQ(dev_->CreateSoundBuffer(&pd, &primary), Ok);
  Buffer* bad = nullptr;
  EXPECT_EQ(dev_->DuplicateSoundBuffer(primary, &bad), ErrInvalidCall);
  ReleaseAll(primary);
}

TEST_F(ManualDevice, SumsManyBuffersAndClips) {
  std::vector<Buffer*> buffers;
  for (int i = 0; i < 4; ++i) {
    buffers.push_back(MakeBuffer(std::vector<int16_t>(64, 10000), 1, 22050));
    buffers.back()->Play(0, 0, kPlayLooping);
  }
  auto out = Mix(4);
  // The sum of 40000 is held at the 16-bit maximum; wrapping round would make it negative.
  EXPECT_EQ(out[0], 32767);
  buffers[1]->Stop();
  buffers[2]->Stop();
  buffers[3]->Stop();
  auto longer = Mix(10000);  // more than one chunk of the mixer's scratch
  // The right sample of the last frame, with one buffer still playing.
  EXPECT_EQ(longer[2 * 9999 + 1], 10000);
  for (Buffer*& b : buffers) ReleaseAll(b);
  // The 4 and 10000 frames of the two calls.
  EXPECT_EQ(dev_->FramesMixed(), 10004u);
}

TEST(AudioOutput, BufferReleasedAfterItsDeviceStaysSafe) {
  bool old = SetManualClock(true);
  Device* dev = nullptr;
  ASSERT_EQ(CreateDevice(nullptr, &dev), Ok);
  WaveFormat f = Pcm(1, 22050, 16);
  BufferDesc d{36, kAllControls, 64, 0, &f};
  Buffer* b = nullptr;
  ASSERT_EQ(dev->CreateSoundBuffer(&d, &b), Ok);
  ASSERT_EQ(b->Play(0, 0, kPlayLooping), Ok);
  // The device goes first while the buffer is still playing. The buffer then reports itself
  // stopped and refuses to play, but its owner must still release it.
  ReleaseAll(dev);
  uint32_t status = 1;
  EXPECT_EQ(b->GetStatus(&status), Ok);
  EXPECT_EQ(status, 0u);
  EXPECT_EQ(b->Play(0, 0, 0), ErrInvalidCall);
  ReleaseAll(b);
  SetManualClock(old);
}

// Opens a real output through SDL (the tests run with the dummy audio driver) and
// waits until its callback has pulled mixed audio and moved a buffer's cursor.
TEST(AudioOutput, RealDeviceCallbackPullsTheMix) {
  bool old = SetManualClock(false);
  Device* dev = nullptr;
  ASSERT_EQ(CreateDevice(nullptr, &dev), Ok);
  EXPECT_FALSE(dev->IsManualClock());
  std::vector<int16_t> out(8);
  // Mixing by hand is refused when the device runs on its own clock.
  EXPECT_EQ(dev->Mix(out.data(), 4), ErrInvalidCall);
  WaveFormat f = Pcm(1, 22050, 16);
  BufferDesc d{36, kAllControls, 22050 * 2, 0, &f};
  Buffer* b = nullptr;
  ASSERT_EQ(dev->CreateSoundBuffer(&d, &b), Ok);
  ASSERT_EQ(b->Play(0, 0, kPlayLooping), Ok);
  uint32_t pos = 0;
  // The deadline bounds the wait if no audio arrives; a working output leaves the loop as soon as
  // both values are nonzero. A cursor read exactly at the loop's start just costs another poll.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while ((dev->FramesMixed() == 0 || pos == 0) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    b->GetCurrentPosition(&pos, nullptr);
  }
  EXPECT_GT(dev->FramesMixed(), 0u);
  EXPECT_GT(pos, 0u);
  ReleaseAll(b);
  ReleaseAll(dev);
  SetManualClock(old);
}

// The null device plays in real time too: a short sound ends by itself.
TEST(AudioOutput, NullDeviceEndsSoundsInTime) {
  bool old = SetManualClock(false);
  Device* dev = nullptr;
  ASSERT_EQ(CreateDevice(&NullDeviceId(), &dev), Ok);
  WaveFormat f = Pcm(1, 22050, 16);
  BufferDesc d{36, kAllControls, 2205 * 2, 0, &f};  // 100 ms
  Buffer* b = nullptr;
  ASSERT_EQ(dev->CreateSoundBuffer(&d, &b), Ok);
  ASSERT_EQ(b->Play(0, 0, 0), Ok);
  // Starts as playing so that the loop polls at least once. Nothing here calls Mix or Stop, so the
  // status can clear only if the device advances by itself.
  uint32_t status = kStatusPlaying;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while ((status & kStatusPlaying) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    b->GetStatus(&status);
  }
  EXPECT_EQ(status, 0u);
  ReleaseAll(b);
  ReleaseAll(dev);
  SetManualClock(old);
}

}  // namespace

namespace {
// The system's sound libraries print their own complaints when no card is
// there (ALSA's several lines); they are kept for the caller, off stderr.
TEST(AudioOutput, TheSoundLibrariesMessagesStayOffStderr) {
  const char* driver = std::getenv("SDL_AUDIODRIVER");
  // Copied into a string because setenv may invalidate the pointer that getenv returned.
  const std::string oldDriver = driver ? driver : "";
  for (const char* tried : {"alsa", "no-such-driver"}) {
    SCOPED_TRACE(tried);
    setenv("SDL_AUDIODRIVER", tried, 1);
    // The capture spans both listing and creation. Creation may fail with these drivers, which is
    // accepted; what counts is that nothing reaches stderr.
    testing::internal::CaptureStderr();
    const size_t listed = audio::EnumerateDevices().size();
    audio::Device* device = nullptr;
    if (audio::CreateDevice(nullptr, &device) == audio::Ok) device->Release();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "");
    EXPECT_GE(listed, 2u);
    // The first call empties the store, and its text is not checked as it depends on the machine.
    // The second must then find nothing.
    audio::TakeBackendMessages();
    EXPECT_EQ(audio::TakeBackendMessages(), "") << "handed over once";
  }
  // A variable that was not set before is removed again instead of being left behind empty.
  oldDriver.empty() ? unsetenv("SDL_AUDIODRIVER") : setenv("SDL_AUDIODRIVER", oldDriver.c_str(), 1);
}
}  // namespace

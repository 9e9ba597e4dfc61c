// Voices on the manual clock: levels, reclaiming, the 40-voice limit, play rules,
// positioned and tracked voices, pause and master volume.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "engine/sound/zsound_internal.h"
#include "platform/audio/audio.h"
#include "sound_test_support.h"
#include "tools/assetkit/sound_writer.h"

namespace {

using Voices = SoundTest;

// The level the mixer gives a constant mono signal at a device volume and pan.
double Expected(double signal, int deviceVolume, int devicePan, bool left) {
  int att = deviceVolume + (left ? std::min(0, -devicePan) : std::min(0, devicePan));
  return signal * audio::GainFromHundredthsDb(att);
}

TEST(VolumeTable, EveryEntryFollowsTheLogLaw) {
  EXPECT_EQ(zVolumeTable[0], -10000);
  for (int i = 1; i <= 253; ++i)
    EXPECT_EQ(zVolumeTable[i], static_cast<int>(2000.0 * std::log10(i / 255.0))) << i;
  EXPECT_EQ(zVolumeTable[1], -4813);
  EXPECT_EQ(zVolumeTable[128], -598);
  EXPECT_EQ(zVolumeTable[253], -6);
  EXPECT_EQ(zVolumeTable[254], 0);
  EXPECT_EQ(zVolumeTable[255], 0);

  // Full volume at full master maps to entry 254 (0 dB); pans map through the table.
  EXPECT_EQ(zsDeviceVolume(255, 255, 256), 0);
  EXPECT_EQ(zsDeviceVolume(0, 255, 256), -10000);
  const int pans[][2] = {{0, 0}, {-1, 0}, {1, 0}, {-255, -10000}, {255, 10000}, {-128, -605}, {128, 605}};
  for (const auto& p : pans) EXPECT_EQ(zsDevicePan(p[0]), p[1]) << p[0];
}

TEST_F(Voices, MixedOutputHasTheLevelOfVolumeAndPan) {
  ZSample* s = MakeSample(Constant(4000, 16000), 1, 22050, ZSOUND_LOOP);
  const int cases[][2] = {{255, 0}, {128, 0}, {255, -128}, {200, 255}, {64, -255}, {0, 0}};
  for (const auto& c : cases) {
    int v = zsPlaySample(s, c[0], c[1], 0, 0);
    ASSERT_GE(v, 0);
    auto out = Mix(32);
    int dv = zVolumeTable[(c[0] * 255) >> 8], dp = zsDevicePan(c[1]);
    EXPECT_NEAR(out[20], Expected(16000, dv, dp, true), 1.0) << c[0] << "," << c[1];
    EXPECT_NEAR(out[21], Expected(16000, dv, dp, false), 1.0) << c[0] << "," << c[1];
    zsStopVoice(v);
  }
  // The master volume scales every voice and is re-applied to playing ones.
  int v = zsPlaySample(s, 255, 0, 0, 0);
  zsSetMasterVolume(128);
  auto out = Mix(8);
  EXPECT_NEAR(out[4], Expected(16000, zVolumeTable[(255 * 128) >> 8], 0, true), 1.0);
  zsStopVoice(v);
}

TEST_F(Voices, FrequencyResamplesAndZeroKeepsTheOwnRate) {
  std::vector<int16_t> ramp;
  for (int i = 0; i < 400; ++i) ramp.push_back(static_cast<int16_t>(i * 10));
  ZSample* s = MakeSample(ramp, 1, 22050);
  int v = zsPlaySample(s, 255, 0, 11025, 0);
  ASSERT_GE(v, 0);
  auto out = Mix(4);
  EXPECT_EQ(out[2], 5);  // half a step per output frame
  zsSetVoiceFrequency(v, 44100);
  EXPECT_EQ(zsGetVoiceFrequency(v), 44100);
  zsStopVoice(v);
  // A rate the device cannot play (a pitch factor truncated to 1 Hz, or one
  // above its range) is refused: the voice plays at the sample's own rate.
  for (int frequency : {1, 99, 100001}) {
    v = zsPlaySample(s, 255, 0, frequency, 0);
    ASSERT_GE(v, 0);
    out = Mix(4);
    EXPECT_EQ(out[2], 10) << frequency << " Hz: one step per output frame";
    // Set later, the refused rate is stored but the voice keeps what it plays at.
    zsSetVoiceFrequency(v, 11025);
    zsSetVoiceFrequency(v, frequency);
    EXPECT_EQ(zsGetVoiceFrequency(v), frequency);
    out = Mix(4);
    EXPECT_EQ(out[2] - out[0], 5) << frequency << " Hz: still half a step per output frame";
    zsStopVoice(v);
  }
}

TEST_F(Voices, EndedVoicesAreReclaimedAfterTheGrace) {
  ZSample* s = MakeSample(Constant(100, 1000));
  int v = zsPlaySample(s, 255, 0, 0, 0);
  ASSERT_EQ(v, 0);
  EXPECT_EQ(zsGetVoiceState(v), ZVOICE_PLAYING);
  Mix(200);
  // Stopped, but within 100 ms of its start the voice is still held.
  AdvanceMs(100);
  EXPECT_EQ(zsGetVoiceState(v), ZVOICE_PLAYING);
  AdvanceMs(1);
  EXPECT_EQ(zsGetVoiceState(v), ZVOICE_FREE);
  EXPECT_EQ(zVoices[v].sample, nullptr);
  EXPECT_EQ(zVoices[v].buffer, nullptr);
  EXPECT_EQ(zsCountActiveVoices(), 0);
  // A looping voice plays on; a paused one is never reclaimed.
  int loop = zsPlaySample(s, 255, 0, 0, ZSOUND_FORCELOOP);
  int paused = zsPlaySample(s, 255, 0, 0, 0);
  zsPauseVoice(paused, 1);
  Mix(1000);
  AdvanceMs(500);
  EXPECT_EQ(zsGetVoiceState(loop), ZVOICE_PLAYING);
  EXPECT_EQ(zsGetVoiceState(paused), ZVOICE_PAUSED);
  zsPauseVoice(paused, 0);
  Mix(200);
  AdvanceMs(200);
  EXPECT_EQ(zsGetVoiceState(paused), ZVOICE_FREE);
}

TEST_F(Voices, PauseKeepsThePositionAndResumes) {
  std::vector<int16_t> ramp;
  for (int i = 0; i < 1000; ++i) ramp.push_back(static_cast<int16_t>(i));
  ZSample* s = MakeSample(ramp);
  int v = zsPlaySample(s, 255, 0, 0, 0);
  Mix(100);
  zsPauseAllVoices(1);
  EXPECT_EQ(zsGetVoiceState(v), ZVOICE_PAUSED);
  auto quiet = Mix(10);
  EXPECT_EQ(quiet[0], 0);
  zsPauseAllVoices(0);
  auto out = Mix(2);
  EXPECT_EQ(out[0], 100);  // where it stopped
  zsStopAllSamples();
}

TEST_F(Voices, TheFortyFirstPlayFailsAndReservedVoicesAreSkipped) {
  ZSample* s = MakeSample(Constant(100, 0), 1, 22050, ZSOUND_LOOP);
  zsReserveVoice(3, 1);
  std::vector<int> got;
  for (int i = 0; i < 39; ++i) got.push_back(zsPlaySample(s, 255, 0, 0, 0));
  EXPECT_EQ(std::count(got.begin(), got.end(), 3), 0);
  EXPECT_EQ(got.back(), 39);
  EXPECT_EQ(zsPlaySample(s, 255, 0, 0, 0), -1);  // 40 voices, one reserved
  EXPECT_EQ(zsPlaySampleOnVoice(3, s, 255, 0, 0, 0), 3);
  EXPECT_EQ(zVoices[3].flags, uint32_t{ZVOICE_RESERVED});
  EXPECT_EQ(zsPlaySample(s, 255, 0, 0, 0), -1);  // the 41st
  EXPECT_EQ(zsCountActiveVoices(), 40);
  EXPECT_EQ(zsGetVoiceCount(), 40);
  EXPECT_EQ(zsPlaySampleOnVoice(40, s, 255, 0, 0, 0), -1);
  EXPECT_EQ(zsGetVoiceState(40), 0);
  zsReserveVoice(3, 0);
  zsStopAllSamples();
  EXPECT_EQ(zsCountActiveVoices(), 0);
}

TEST_F(Voices, PlayRulesAreAppliedInOrder) {
  ZSample* a = MakeSample(Constant(100, 0), 1, 22050, ZSOUND_LOOP);
  ZSample* b = MakeSample(Constant(100, 0), 1, 22050, ZSOUND_LOOP);
  a->header.group = 7;
  b->header.group = 7;

  int first = zsPlaySample(a, 255, 0, 0, 0);
  EXPECT_EQ(zsPlaySample(a, 255, 0, 0, ZSOUND_REFUSESAME), -1);
  int again = zsPlaySample(a, 255, 0, 0, ZSOUND_STOPSAME | ZSOUND_REFUSESAME);  // 0x01 is tested first
  EXPECT_EQ(again, first);  // the old voice was stopped and taken again
  EXPECT_EQ(zsCountActiveVoices(), 1);
  EXPECT_EQ(zsPlaySample(b, 255, 0, 0, ZSOUND_REFUSEGROUP), -1);
  int other = zsPlaySample(b, 255, 0, 0, ZSOUND_STOPGROUP);
  ASSERT_GE(other, 0);
  EXPECT_EQ(zVoices[other].sample, b);  // a's voice was stopped and reused
  EXPECT_EQ(zsCountActiveVoices(), 1);
  // Group 0 never refuses; a sample's own flags combine with the caller's by XOR.
  a->header.group = 0;
  b->header.group = 0;
  EXPECT_GE(zsPlaySample(a, 255, 0, 0, ZSOUND_REFUSEGROUP), 0);
  zsSetSampleFlags(a, ZSOUND_REFUSESAME, ZSOUND_REFUSESAME);
  EXPECT_EQ(zsPlaySample(a, 255, 0, 0, 0), -1);
  EXPECT_GE(zsPlaySample(a, 255, 0, 0, ZSOUND_REFUSESAME), 0);  // toggled off by the call

  // Looping: the sample's bit, toggled by the caller, forced on or off.
  EXPECT_EQ(zResolveSoundFlags(a, 0) & ZSOUND_LOOP, uint32_t{ZSOUND_LOOP});
  EXPECT_EQ(zResolveSoundFlags(a, ZSOUND_LOOP) & ZSOUND_LOOP, 0u);
  EXPECT_EQ(zResolveSoundFlags(a, ZSOUND_FORCENOLOOP) & ZSOUND_LOOP, 0u);
  EXPECT_EQ(zResolveSoundFlags(a, ZSOUND_LOOP | ZSOUND_FORCELOOP) & ZSOUND_LOOP, uint32_t{ZSOUND_LOOP});
  zsStopSampleGroup(-1);
  EXPECT_EQ(zsCountActiveVoices(), 0);
}

TEST_F(Voices, PositionedVoicesTakeVolumeAndPanFromTheCamera) {
  ZSample* s = MakeSample(Constant(1000, 16000), 1, 22050, ZSOUND_LOOP);
  ZVector far{101, 0, 0, 1};
  EXPECT_EQ(zsPlaySample3D(s, &far, 255, 0, 0, 0.0f, 100.0f), -2);
  ZVector edge{100, 0, 0, 1};
  EXPECT_EQ(zsPlaySample3D(s, &edge, 255, 0, 0, 0.0f, 100.0f), -2);  // volume 0 at the maximum
  EXPECT_EQ(zsCountActiveVoices(), 0);

  struct Case {
    ZVector where;
    int volume, pan;
  };
  // 10 to the right: inside a quarter of the range, the pan is scaled by 10 / 25.
  // 50 to the left: full pan; 30 units beyond the minimum of 20 over a range of 80.
  const Case cases[] = {{{10, 0, 0, 1}, 255 - 25, static_cast<int>(1.0f * (10.0f / 25.0f) * 255.0f)},
                        {{-50, 0, 0, 1}, 255 - 95, -255},
                        {{0, 0, 40, 1}, 255 - 102, 0},
                        {{0, 0, 0, 1}, 255, 0}};
  const float minimum[] = {0, 20, 0, 0};
  for (int i = 0; i < 4; ++i) {
    const Case& c = cases[i];
    int v = zsPlaySample3D(s, &c.where, 200, 0, 0, minimum[i], 100.0f);
    ASSERT_GE(v, 0) << i;
    EXPECT_EQ(zVoices[v].pan, c.pan) << i;
    EXPECT_EQ(zVoices[v].volume, (200 * c.volume) / 256) << i;
    EXPECT_EQ(zVoices[v].baseVolume, 200);
    zsStopVoice(v);
  }

  // The camera's view matrix decides left and right: turned half around, the
  // source on +x is heard on the left.
  SetCamera(ZVector{0, 0, 0, 1}, ZMatrix{{{-1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, -1, 0}, {0, 0, 0, 1}}});
  ZVector right{50, 0, 0, 1};
  int v = zsPlaySample3D(s, &right, 255, 0, 0, 0, 100.0f);
  EXPECT_EQ(zVoices[v].pan, -255);
  auto out = Mix(8);
  EXPECT_GT(out[4], out[5]);
  zsStopVoice(v);

  // Distances are measured from the camera's position.
  SetCamera(ZVector{100, 0, 0, 1}, ZMatrix{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {-100, 0, 0, 1}}});
  ZVector beside{110, 0, 0, 1};
  v = zsPlaySample3D(s, &beside, 255, 0, 0, 0, 100.0f);
  EXPECT_EQ(zVoices[v].volume, (255 * 230) / 256);
  EXPECT_EQ(zVoices[v].pan, 102);
  zsStopVoice(v);
}

void Orbit(ZVector* position, int argument, void* user) {
  int* calls = static_cast<int*>(user);
  ++*calls;
  position->x = 10.0f * static_cast<float>(*calls);
  position->y = static_cast<float>(argument);
  position->z = 0.0f;
}

TEST_F(Voices, TrackedVoicesFollowTheirPosition) {
  ZSample* s = MakeSample(Constant(1000, 16000), 1, 22050, ZSOUND_LOOP);
  ZVector moving{0, 0, 0, 1};
  int v = zsPlaySample3DTracked(s, &moving, 255, 0, 0, nullptr, nullptr, 0.0f, 100.0f);
  ASSERT_GE(v, 0);
  EXPECT_EQ(zVoices[v].flags, uint32_t{ZVOICE_TRACKED});
  moving.x = -50;
  zsUpdate3DVoices(0);
  EXPECT_EQ(zVoices[v].pan, -255);
  EXPECT_EQ(zVoices[v].volume, (255 * (255 - 127)) / 256);
  moving.x = 200;  // beyond the range: silent, but it keeps playing
  zsUpdate3DVoices(0);
  EXPECT_EQ(zVoices[v].volume, 0);
  EXPECT_EQ(zsGetVoiceState(v), ZVOICE_PLAYING);
  auto out = Mix(8);
  EXPECT_EQ(out[4], 0);

  int calls = 0;
  ZVector start{5, 0, 0, 1};
  int w = zsPlaySample3DTracked(s, &start, 255, 0, 0, Orbit, &calls, 0.0f, 100.0f);
  ASSERT_GE(w, 0);
  EXPECT_EQ(zVoices[w].startPosition.x, 5.0f);
  zsUpdate3DVoices(0);
  zsUpdate3DVoices(0);
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(zVoices[w].position.x, 20.0f);
  EXPECT_EQ(zVoices[w].pan, static_cast<int>((20.0f / 25.0f) * 255.0f));

  // Distances of a voice that is not tracked are applied at once.
  ZVector fixed{50, 0, 0, 1};
  int f = zsPlaySample3D(s, &fixed, 255, 0, 0, 0.0f, 100.0f);
  zsSetVoice3DDistances(f, 0.0f, 200.0f);
  EXPECT_EQ(zVoices[f].volume, (255 * (255 - 63)) / 256);
  zsStopAllSamples();
}

TEST_F(Voices, SoundOffRefusesEverythingQuietly) {
  zShutdownSoundModule();
  EXPECT_EQ(zsIsSoundEnabled(), 0);
  assetkit::Bytes b = assetkit::BuildSample16(Constant(10, 0), 1, 22050);
  EXPECT_EQ(zsCreateSampleFromImage(b.data(), static_cast<int>(b.size())), nullptr);
  ZSample fake{};
  EXPECT_EQ(zsPlaySample(&fake, 255, 0, 0, 0), -1);
  EXPECT_EQ(zsGetSoundMode(), 1);
  ASSERT_EQ(zInitSoundModule(), 1);
  EXPECT_EQ(zsGetSoundMode(), 1);  // stereo
  EXPECT_NE(Log().find("DirectSound initialised OK"), std::string::npos);
  EXPECT_NE(Log().find("Min sample rate for secondary buffers = 100 Hz"), std::string::npos);
}

}  // namespace

namespace {

// With a real output (SDL's dummy driver in the tests) the voices play in time:
// a short sound ends and its voice is reclaimed without anyone mixing by hand.
class VoicesRealTime : public ::testing::Test {
 protected:
  void SetUp() override {
    zMakeCRCTable();
    zInitTimer();
    ASSERT_EQ(zInitHeap(nullptr, 16u << 20), 1);
    zInitResourceTypes();
    zInitResources();
    oldManual = audio::SetManualClock(false);
    zsSetTestClock(nullptr, 0);
  }
  void TearDown() override {
    audio::SetManualClock(oldManual);
    zShutdownHeap();
  }
  // Plays a 50 ms sound on the module's output and waits for its voice to end.
  void playAShortSoundToItsEnd() {
    assetkit::Bytes b = assetkit::BuildSample16(Constant(1102, 3000), 1, 22050);  // 50 ms
    ZSample* s = zsCreateSampleFromImage(b.data(), static_cast<int>(b.size()));
    ASSERT_NE(s, nullptr);
    int v = zsPlaySample(s, 255, 0, 0, 0);
    ASSERT_GE(v, 0);
    int64_t start = zkGetTicks();
    while (zsGetVoiceState(v) != ZVOICE_FREE && zkGetTicks() - start < 60 * zkTicksPerSecond) zkSleep(5);
    EXPECT_EQ(zsGetVoiceState(v), ZVOICE_FREE);
    EXPECT_GT(zsGetSoundDevice()->FramesMixed(), 1102u);
    zFreeSample(&s->header);
  }
  bool oldManual = false;
};

TEST_F(VoicesRealTime, ASoundEndsOnTheOutputsClock) {
  ASSERT_EQ(zInitSoundModule(), 1);
  ASSERT_EQ(zsIsSoundEnabled(), 1);
  EXPECT_FALSE(zsGetSoundDevice()->IsManualClock());
  playAShortSoundToItsEnd();
  zShutdownSoundModule();
}

// Without a sound device (an audio driver that does not exist stands in for a
// machine without a sound card), and with "No sound output" chosen, the module
// runs on the silent output: voices still play in time and end, and one line
// on stderr says the game is silent.
TEST_F(VoicesRealTime, WithoutASoundDeviceTheVoicesPlaySilentInTime) {
  const char* driver = std::getenv("SDL_AUDIODRIVER");
  const std::string oldDriver = driver ? driver : "";
  struct Case {
    const char* name;
    const char* driver;
    bool chooseNull;
    const char* line;
  } cases[] = {
      {"no device", "no-such-driver", false, "No sound device could be opened"},
      {"\"No sound output\" chosen", "dummy", true, "Sound output is off"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    setenv("SDL_AUDIODRIVER", c.driver, 1);
    zsSetSoundDevice(c.chooseNull ? audio::NullDeviceId().bytes : nullptr);
    testing::internal::CaptureStderr();
    ASSERT_EQ(zInitSoundModule(), 1);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find(c.line), std::string::npos) << err;
    EXPECT_EQ(err.find('\n'), err.size() - 1) << "one line: " << err;
    ASSERT_EQ(zsIsSoundEnabled(), 1);
    playAShortSoundToItsEnd();
    zShutdownSoundModule();
  }
  zsSetSoundDevice(nullptr);
  oldDriver.empty() ? unsetenv("SDL_AUDIODRIVER") : setenv("SDL_AUDIODRIVER", oldDriver.c_str(), 1);
}

// A run on a fixed frame time: the module plays by the frames it is given and
// never asks for an output, so its sounds end, and their voices come free,
// after as many frames however fast or slowly the frames go by.
class VoicesOnTheFrameClock : public VoicesRealTime {
 protected:
  void SetUp() override {
    VoicesRealTime::SetUp();
    zsSetFrameClock(1);
  }
  void TearDown() override {
    zsSetFrameClock(0);
    VoicesRealTime::TearDown();
  }
};

TEST_F(VoicesOnTheFrameClock, TheOutputPlaysExactlyTheFramesTimeWithNoDeviceAskedFor) {
  const char* driver = std::getenv("SDL_AUDIODRIVER");
  const std::string oldDriver = driver ? driver : "";
  // A driver that does not exist: a module that asked for an output would say so.
  setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
  const int64_t second = zkTicksPerSecond;
  struct Case {
    const char* name;
    int64_t frameTicks;
    int frames;
  } cases[] = {
      {"50 frames a second", second / 50, 200},
      {"60 frames a second", second / 60, 600},
      {"frames of 7 ms", second * 7 / 1000, 333},
      {"frames shorter than a sample", second / 100000, 1000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::internal::CaptureStderr();
    ASSERT_EQ(zInitSoundModule(), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    ASSERT_EQ(zsIsSoundEnabled(), 1);
    audio::Device* d = zsGetSoundDevice();
    EXPECT_TRUE(d->IsManualClock());
    zkSleep(30);
    EXPECT_EQ(d->FramesMixed(), 0u) << "nothing plays between frames";
    for (int i = 0; i < c.frames; ++i) zsMixFrame(c.frameTicks);
    // The fractions of a sample frame add up: no drift however many frames.
    EXPECT_EQ(d->FramesMixed(), uint64_t(c.frames * c.frameTicks * 22050 / second));
    zShutdownSoundModule();
  }
  oldDriver.empty() ? unsetenv("SDL_AUDIODRIVER") : setenv("SDL_AUDIODRIVER", oldDriver.c_str(), 1);
}

TEST_F(VoicesOnTheFrameClock, ASoundEndsAndItsVoiceComesFreeAfterTheSameFrames) {
  ASSERT_EQ(zInitSoundModule(), 1);
  assetkit::Bytes b = assetkit::BuildSample16(Constant(1102, 3000), 1, 22050);  // 50 ms
  ZSample* s = zsCreateSampleFromImage(b.data(), static_cast<int>(b.size()));
  ASSERT_NE(s, nullptr);
  const int64_t frame = zkTicksPerSecond / 50;
  const int v = zsPlaySample(s, 255, 0, 0, 0);
  ASSERT_GE(v, 0);
  // Wall-clock time plays nothing and counts for nothing.
  zkSleep(150);
  EXPECT_EQ(zsGetVoiceState(v), ZVOICE_PLAYING);
  zsMixFrame(frame);
  zsMixFrame(frame);
  uint32_t status = 0;
  zVoices[v].buffer->GetStatus(&status);
  EXPECT_TRUE(status & audio::kStatusPlaying) << "40 ms of a 50 ms sound";
  zsMixFrame(frame);
  zVoices[v].buffer->GetStatus(&status);
  EXPECT_FALSE(status & audio::kStatusPlaying) << "60 ms: the sound is over";
  // Its voice stays held for the grace of 100 ms, counted in frames too.
  zkSleep(150);
  zsMixFrame(frame);
  EXPECT_EQ(zsGetVoiceState(v), ZVOICE_PLAYING) << "80 ms";
  zsMixFrame(frame);
  zsMixFrame(frame);
  EXPECT_EQ(zsGetVoiceState(v), ZVOICE_FREE) << "120 ms";
  zFreeSample(&s->header);
  zShutdownSoundModule();
}

}  // namespace

// Cues of bank sounds on the manual clock: layers, envelopes, random variation,
// sequences, exclusivity, priority stealing, stop and pause.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/kernel/zresource.h"
#include "engine/sound/zsound_cues.h"
#include "engine/sound/zsound_internal.h"
#include "sound_test_support.h"
#include "tools/assetkit/package_writer.h"
#include "tools/assetkit/sound_writer.h"

using assetkit::StringCRC;
using assetkit::Tag;

namespace {

assetkit::LayerDesc LayerOf(const char* sample, int16_t volume = 255, int16_t pan = 0) {
  assetkit::LayerDesc l;
  l.sampleCRC = StringCRC(sample);
  l.volume = volume;
  l.pan = pan;
  l.baseFrequency = 22050;
  return l;
}

assetkit::BankSoundDesc Sound(const char* name, std::vector<assetkit::LayerDesc> layers, uint16_t priority = 0,
                              uint16_t exclusivity = 0) {
  assetkit::BankSoundDesc s;
  s.nameCRC = StringCRC(name);
  s.layers = std::move(layers);
  s.priority = priority;
  s.exclusivity = exclusivity;
  return s;
}

class Cues : public SoundTest {
 protected:
  void Load(const std::vector<assetkit::BankSoundDesc>& sounds) {
    assetkit::PackageWriter w(0x51);
    w.AddFile("short.smp", assetkit::BuildSample16(Constant(1000, 8000), 1, 22050), {Tag("SAMP")});
    w.AddFile("loop.smp", assetkit::BuildSample16(Constant(1000, 8000), 1, 22050, ZSOUND_LOOP), {Tag("SAMP")});
    w.AddFile("cues.sbk", assetkit::BuildBank(sounds), {Tag("SBNK")});
    ZPackage* p = ResidentPackage(w.Build());
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(zLoadPackageResources(p, (1u << ZRESOURCETYPE_SAMP) | (1u << ZRESOURCETYPE_SBNK), 0xDEFA, 0), 3);
  }
  ZSoundBankSound* Find(const char* name) {
    return reinterpret_cast<ZSoundBankSound*>(
        zFindResource(ZRESOURCETYPE_SPAT, StringCRC(name), 0, ZRESOURCE_GROUP_ANY, 0));
  }
  // Advances the cue players by `ms` and mixes the same span of output.
  int Step(uint32_t ms) {
    now_ += ms;
    Mix(ms * 22050 / 1000);
    AdvanceMs(ms);
    return zUpdateCuePlayers(now_);
  }
  ZCueLayerPlayer* PlayerOf(uint32_t id, int nth = 0) {
    for (ZCueLayerPlayer& p : zCueLayerPlayers)
      if (p.state != ZCUE_FREE && p.id == id && nth-- == 0) return &p;
    return nullptr;
  }
  uint32_t now_ = 5000;
};

TEST_F(Cues, LayeredCuePlaysEachLayerOnAVoice) {
  Load({Sound("two", {LayerOf("loop.smp"), LayerOf("loop.smp", 128, -255)})});
  ZSoundBankSound* two = Find("two");
  ASSERT_NE(two, nullptr);
  uint32_t id = zsPlayCue(two, 255, 0, 0, 0, nullptr, nullptr);
  EXPECT_NE(id, 0u);
  EXPECT_EQ(zsCountLayerPlayers(), 2);
  EXPECT_EQ(zsGetCuePlayCount(two), 2);
  EXPECT_EQ(zsGetCueState(id), 2);
  EXPECT_EQ(zsCountActiveVoices(), 0);  // voices start at the next update
  EXPECT_EQ(zUpdateCuePlayers(now_), 2);
  ZCueLayerPlayer* a = PlayerOf(id, 0);
  ZCueLayerPlayer* b = PlayerOf(id, 1);
  ASSERT_TRUE(a && b);
  ASSERT_GE(a->voice, 0);
  ASSERT_GE(b->voice, 0);
  EXPECT_TRUE(zVoices[a->voice].flags & ZVOICE_CUELAYER);
  EXPECT_EQ(zsGetVoiceVolume(a->voice), 254);  // 255 x (255 x 255 / 256) / 255
  EXPECT_EQ(zsGetVoiceVolume(b->voice), (255 * ((128 * 255) / 256)) / 255);
  EXPECT_EQ(zsGetVoicePan(b->voice), -255);
  // Layer voices are never handed out to plain samples.
  ZSample* plain = MakeSample(Constant(100, 0));
  int v = zsPlaySample(plain, 255, 0, 0, 0);
  EXPECT_NE(v, a->voice);
  EXPECT_NE(v, b->voice);
  // The mixed output: 8000 from the first layer in both channels, the second on the left.
  auto out = Mix(8);
  double first = 8000.0 * audio::GainFromHundredthsDb(zVolumeTable[(254 * 255) >> 8]);
  double second = 8000.0 * audio::GainFromHundredthsDb(zVolumeTable[(127 * 255) >> 8]);
  EXPECT_NEAR(out[8], first + second, 2.0);
  EXPECT_NEAR(out[9], first, 2.0);

  // Successive ids differ by one.
  uint32_t next = zsPlayCue(two, 255, 0, 0, 0, nullptr, nullptr);
  EXPECT_EQ(next, id + 1);
  EXPECT_EQ(zsStopCue(id), 2);
  EXPECT_EQ(zsGetCueState(id), 0);
  EXPECT_EQ(zsStopAllCues(), 2);
  EXPECT_EQ(zsGetCuePlayCount(two), 0);
  EXPECT_EQ(zsCountLayerPlayers(), 0);
  EXPECT_EQ(zsPlayCue(nullptr, 255, 0, 0, 0, nullptr, nullptr), 0u);
}

TEST_F(Cues, NonLoopingLayerEndsWhenTheCursorWrapsAndFreesItsPlayer) {
  Load({Sound("once", {LayerOf("short.smp")})});
  uint32_t id = zsPlayCue(Find("once"), 255, 0, 0, 0, nullptr, nullptr);
  zUpdateCuePlayers(now_);
  ZCueLayerPlayer* p = PlayerOf(id);
  ASSERT_NE(p, nullptr);
  Step(20);  // 441 of 1000 frames
  EXPECT_NEAR(p->playPosition, 441.0 / 1000.0, 0.002);
  EXPECT_EQ(p->state, ZCUE_PLAYING);
  Step(30);  // the sample has ended: the cursor reads 0 after having moved
  EXPECT_EQ(p->playPosition, 1.0f);
  EXPECT_EQ(p->state, ZCUE_STOPPING);
  Step(10);
  EXPECT_EQ(zsGetCueState(id), 0);
  EXPECT_EQ(zsCountLayerPlayers(), 0);
  EXPECT_EQ(zsGetCuePlayCount(Find("once")), 0);
  for (int i = 0; i < ZSOUND_VOICES; ++i) EXPECT_FALSE(zVoices[i].flags & ZVOICE_CUELAYER) << i;
}

TEST_F(Cues, MoreLayersThanPlayersStartWhatFitsUnderOneId) {
  std::vector<assetkit::LayerDesc> many(40, LayerOf("loop.smp"));
  Load({Sound("many", many)});
  uint32_t id = zsPlayCue(Find("many"), 255, 0, 0, 0, nullptr, nullptr);
  EXPECT_EQ(zsCountLayerPlayers(), ZCUE_PLAYERS);
  for (const ZCueLayerPlayer& p : zCueLayerPlayers) EXPECT_EQ(p.id, id);
  EXPECT_EQ(zsPlayCue(Find("many"), 255, 0, 0, 0, nullptr, nullptr), 0u);  // no player free
  EXPECT_EQ(zsStopCue(0), ZCUE_PLAYERS);
}

TEST_F(Cues, EnvelopesShapeVolumePitchAndPan) {
  assetkit::LayerDesc l = LayerOf("loop.smp", 200);
  l.hasVolumeEnvelope = true;
  l.volumeEnvelope.flags = assetkit::kEnvBreakpoints;
  l.volumeEnvelope.breakpoints = {{0.0f, 255.0f}, {0.5f, 0.0f}, {1.0f, 255.0f}};
  l.hasPitchEnvelope = true;
  l.envelopePitchRange = 12;
  l.pitchEnvelope.flags = assetkit::kEnvOscillator | assetkit::kEnvSquare;
  l.pitchEnvelope.rate = 1.0f;   // one cycle a second
  l.pitchEnvelope.depth = 1.0f;
  l.hasPanEnvelope = true;
  l.panEnvelope.flags = assetkit::kEnvOscillator | assetkit::kEnvSaw | assetkit::kEnvNegate;
  l.panEnvelope.rate = 2.0f;
  l.panEnvelope.depth = 0.5f;
  l.panEnvelope.delayMs = 100.0f;
  Load({Sound("env", {l})});
  uint32_t id = zsPlayCue(Find("env"), 255, 0, 0, 0, nullptr, nullptr);
  zUpdateCuePlayers(now_);
  ZCueLayerPlayer* p = PlayerOf(id);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->baseVolume, 199);  // 200 x 255 / 256
  EXPECT_EQ(p->currentVolume, 199);
  EXPECT_EQ(p->currentFrequency, 44100);  // square wave starts at +1: one octave up
  EXPECT_EQ(p->currentPan, 0);  // before its delay
  Step(10);  // 10 ms at 44100 Hz: 441 frames of the 1000-frame buffer
  EXPECT_NEAR(p->playPosition, 0.441f, 0.002f);
  EXPECT_NEAR(p->currentVolume, static_cast<int>((255.0f - 0.441f / 0.5f * 255.0f) / 255.0f * 199.0f), 2);
  EXPECT_EQ(zsGetVoiceFrequency(p->voice), 44100);
  Step(590);  // 600 ms: the square wave is in its low half, the saw is running
  EXPECT_EQ(p->currentFrequency, 11025);
  float f = (600.0f - 100.0f) * 2.0f / 1000.0f;
  f -= std::trunc(f);
  EXPECT_EQ(p->currentPan, static_cast<int>(-((f - 0.5f) * 2.0f * 0.5f) * 255.0f));
  zsStopCue(id);
}

TEST_F(Cues, RandomVariationStaysInItsRangeAndUsesTheEngineGenerator) {
  assetkit::LayerDesc l = LayerOf("loop.smp", 100, 0);
  l.randomVolume = 20;
  l.volumeSign = 2;  // downward only
  l.randomPan = 30;
  l.panSign = 0;  // either way
  l.randomPitch = 2;
  l.pitchSign = 1;
  l.flags = 1;  // whole semitones: 0 or 1 of rand % (2 / 10 + 1)
  Load({Sound("rnd", {l})});
  for (int i = 0; i < 50; ++i) {
    uint32_t seed = 1234 + i;
    zSetRandomSeed(seed);
    uint32_t id = zsPlayCue(Find("rnd"), 256, 0, 0, 0, nullptr, nullptr);
    zUpdateCuePlayers(now_);
    ZCueLayerPlayer* p = PlayerOf(id);
    ASSERT_NE(p, nullptr);
    // The same draws in the same order: volume offset, pitch, pan offset, pan sign.
    zSetRandomSeed(seed);
    int dv = zRandom() % 21;
    zRandom();
    int dp = zRandom() % 31;
    if (!(zRandom() & 1)) dp = -dp;
    EXPECT_EQ(p->baseVolume, 100 - dv);
    EXPECT_EQ(p->baseFrequency, 22050);  // rand % 1 is always 0
    EXPECT_EQ(p->basePan, dp);
    zsStopCue(id);
  }
}

TEST_F(Cues, SequencesTriggerTheirSoundsOverTime) {
  assetkit::BankSoundDesc seq;
  seq.nameCRC = StringCRC("seq");
  seq.sequence = true;
  assetkit::TrackDesc track;
  track.startMs = 0.0f;
  track.volume = 128;
  assetkit::EventDesc first;
  first.entries.push_back({0.0f, 100, {StringCRC("once")}});  // one choice: always plays
  assetkit::EventDesc second;
  second.minDelayMs = 50.0f;
  second.maxDelayMs = 50.5f;  // a span below 1 ms: exactly the minimum
  second.entries.push_back({20.0f, 0, {StringCRC("once")}});
  track.events = {first, second};
  seq.tracks.push_back(track);
  Load({Sound("once", {LayerOf("short.smp")}), seq});

  uint32_t id = zsPlayCue(Find("seq"), 255, 0, 0, 0, nullptr, nullptr);
  EXPECT_EQ(zsCountLongCuePlayers(), 1);
  zUpdateCuePlayers(now_);  // starting: a track at 0 does not start yet
  EXPECT_EQ(zsCountLayerPlayers(), 0);
  Step(10);  // the track starts
  EXPECT_EQ(zsCountLayerPlayers(), 0);
  Step(10);  // its entry at 0 fires: a layer under the sequence's id
  ASSERT_EQ(zsCountLayerPlayers(), 1);
  ZCueLayerPlayer* layer = PlayerOf(id);
  ASSERT_NE(layer, nullptr);
  EXPECT_EQ(layer->cueVolume, (128 * 255) / 256);
  EXPECT_EQ(zLongCuePlayers[0].tracks[0].live, 1);  // the layer started in the same update
  // The first event waits for its layer to end (1000 frames, about 45 ms).
  int steps = 0;
  while (zLongCuePlayers[0].tracks[0].eventIndex == 0 && steps < 20) {
    Step(10);
    ++steps;
  }
  EXPECT_EQ(steps, 7);  // 220 frames a step: ended in the 5th, freed in the 6th, moved on in the 7th
  EXPECT_EQ(zsCountLayerPlayers(), 0);
  // The second event's delay of 50 ms, then its entry at 20 ms.
  steps = 0;
  while (zsCountLayerPlayers() == 0 && steps < 20) {
    Step(10);
    ++steps;
  }
  EXPECT_EQ(steps, 8);  // the delay runs out over five steps, then 20 ms of the event
  EXPECT_EQ(zsGetCueState(id), 2);
  EXPECT_EQ(zsPauseCue(id, 1), 2);
  EXPECT_EQ(zsGetCueState(id), 3);
  Step(100);  // paused: the layer's sound stands still
  EXPECT_EQ(zsCountLayerPlayers(), 1);
  EXPECT_EQ(zsPauseAllCues(0), 2);
  // When the last layer has ended the track is done and the sequence ends.
  for (int i = 0; i < 12; ++i) Step(10);
  EXPECT_EQ(zsCountLongCuePlayers(), 0);
  EXPECT_EQ(zsCountLayerPlayers(), 0);
  EXPECT_EQ(zsGetCuePlayCount(Find("seq")), 0);
  EXPECT_EQ(zsGetCueState(id), 0);
}

// A damaged bank may time a track or every entry of an event where the
// sequence's clocks never come (before their start, or at no number at all),
// or give an event no entries: such a track or event has nothing to wait for
// and is passed over, so that the sequence still ends and frees its player
// (before, each play held a long-cue player and the play count for good).
TEST_F(Cues, SequencesTimedWhereTheirClocksNeverComeStillEnd) {
  const float nan = std::nanf("");
  struct Case {
    const char* name;
    float trackStart;
    std::vector<std::vector<float>> events;  // entry times of each event
    int plays;                               // layers the sequence starts
  };
  const Case cases[] = {
      {"an event without entries, then one that plays", 0.0f, {{}, {0.0f}}, 1},
      {"an event with entries before its clock starts", 0.0f, {{-1.0f, -0.5f}, {5.0f}}, 1},
      {"an entry at no number", 0.0f, {{nan}}, 0},
      {"a track starting before the sequence's clock", -5.0f, {{0.0f}}, 0},
      {"a track starting at no number", nan, {{0.0f}}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    assetkit::BankSoundDesc seq;
    seq.nameCRC = StringCRC("odd");
    seq.sequence = true;
    assetkit::TrackDesc track;
    track.startMs = c.trackStart;
    for (const std::vector<float>& times : c.events) {
      assetkit::EventDesc event;
      for (float t : times) event.entries.push_back({t, 0, {StringCRC("once")}});
      track.events.push_back(event);
    }
    seq.tracks.push_back(track);
    // A second track that ends at once keeps the sequence from being all empty.
    seq.tracks.push_back(assetkit::TrackDesc{});
    Load({Sound("once", {LayerOf("short.smp")}), seq});
    ZSoundBankSound* odd = Find("odd");
    ASSERT_NE(odd, nullptr);
    for (int play = 0; play < 40; ++play) {
      ASSERT_NE(zsPlayCue(odd, 255, 0, 0, 0, nullptr, nullptr), 0u) << "play " << play << ": no long-cue player free";
      int started = 0;
      for (int step = 0; step < 30 && zsCountLongCuePlayers() > 0; ++step) {
        Step(10);
        started = std::max(started, zsCountLayerPlayers());
      }
      EXPECT_EQ(zsCountLongCuePlayers(), 0);
      EXPECT_EQ(started, c.plays);
      for (int step = 0; step < 10; ++step) Step(10);
    }
    EXPECT_EQ(zsGetCuePlayCount(odd), 0);
    zsStopAllCues();
    zFreeAllResources();
  }
}

TEST_F(Cues, SilenceWeightGivesAChoiceItsChance) {
  assetkit::BankSoundDesc seq;
  seq.nameCRC = StringCRC("maybe");
  seq.sequence = true;
  assetkit::TrackDesc track;
  assetkit::EventDesc event;
  event.entries.push_back({0.0f, 3, {StringCRC("once")}});
  event.entries.back().choices.push_back(StringCRC("once"));  // two choices, weight 3
  track.events = {event};
  seq.tracks.push_back(track);
  Load({Sound("once", {LayerOf("short.smp")}), seq});
  int played = 0;
  const int runs = 400;
  for (int i = 0; i < runs; ++i) {
    uint32_t id = zsPlayCue(Find("maybe"), 255, 0, 0, 0, nullptr, nullptr);
    Step(1);
    Step(1);
    Step(1);
    played += zsCountLayerPlayers();
    zsStopCue(id);
  }
  EXPECT_NEAR(played / static_cast<double>(runs), 2.0 / 5.0, 0.08);
}

TEST_F(Cues, APriorityLayerStealsTheLongestPlayingWeakerVoice) {
  Load({Sound("five", {LayerOf("loop.smp")}, 5), Sound("four", {LayerOf("loop.smp")}, 4)});
  ZSample* filler = MakeSample(Constant(100, 0), 1, 22050, ZSOUND_LOOP);
  for (int i = 0; i < 10; ++i) ASSERT_GE(zsPlaySample(filler, 255, 0, 0, 0), 0);
  std::vector<uint32_t> ids;
  for (int i = 0; i < 30; ++i) {
    ids.push_back(zsPlayCue(Find("five"), 255, 0, 0, 0, nullptr, nullptr));
    Step(1);
  }
  EXPECT_EQ(zsCountActiveVoices(), 40);
  ZCueLayerPlayer* oldest = PlayerOf(ids[0]);
  ASSERT_NE(oldest, nullptr);
  int oldestVoice = oldest->voice;

  uint32_t weak = zsPlayCue(Find("four"), 255, 0, 0, 0, nullptr, nullptr);
  Step(1);
  EXPECT_EQ(zsGetCueState(weak), 0);  // nothing of priority 4 or less to take
  EXPECT_EQ(zsGetCueState(ids[0]), 2);

  uint32_t strong = zsPlayCue(Find("five"), 255, 0, 0, 0, nullptr, nullptr);
  Step(1);
  EXPECT_EQ(zsGetCueState(strong), 2);
  EXPECT_EQ(zsGetCueState(ids[0]), 0);  // the longest playing was the victim
  ZCueLayerPlayer* taker = PlayerOf(strong);
  ASSERT_NE(taker, nullptr);
  EXPECT_EQ(taker->voice, oldestVoice);
  EXPECT_EQ(zsGetCuePlayCount(Find("five")), 30);
  zsStopAllCues();
  zsStopAllSamples();
}

TEST_F(Cues, ExclusivityModesRefuseOrReplace) {
  Load({Sound("refuse", {LayerOf("loop.smp")}, 0, 1), Sound("replace", {LayerOf("loop.smp")}, 0, 2)});
  uint32_t a = zsPlayCue(Find("refuse"), 255, 0, 0, 0, nullptr, nullptr);
  Step(1);
  uint32_t b = zsPlayCue(Find("refuse"), 255, 0, 0, 0, nullptr, nullptr);
  Step(1);
  EXPECT_EQ(zsGetCueState(a), 2);
  EXPECT_EQ(zsGetCueState(b), 0);

  uint32_t c = zsPlayCue(Find("replace"), 255, 0, 0, 0, nullptr, nullptr);
  Step(1);
  uint32_t d = zsPlayCue(Find("replace"), 255, 0, 0, 0, nullptr, nullptr);
  Step(1);
  EXPECT_EQ(zsGetCueState(c), 0);
  EXPECT_EQ(zsGetCueState(d), 2);
  zsStopAllCues();
}

TEST_F(Cues, GroupExclusivityLooksAtEverySoundOfTheGroup) {
  // All sounds of one bank share its resource group.
  Load({Sound("plain", {LayerOf("loop.smp")}), Sound("refuse", {LayerOf("loop.smp")}, 0, 3),
        Sound("replace", {LayerOf("loop.smp")}, 0, 4)});
  uint32_t a = zsPlayCue(Find("plain"), 255, 0, 0, 0, nullptr, nullptr);
  Step(1);
  uint32_t b = zsPlayCue(Find("refuse"), 255, 0, 0, 0, nullptr, nullptr);
  Step(1);
  EXPECT_EQ(zsGetCueState(a), 2);
  EXPECT_EQ(zsGetCueState(b), 0);
  uint32_t c = zsPlayCue(Find("replace"), 255, 0, 0, 0, nullptr, nullptr);
  Step(1);
  EXPECT_EQ(zsGetCueState(a), 0);
  EXPECT_EQ(zsGetCueState(c), 2);
  zsStopAllCues();
}

TEST_F(Cues, PositionedCuesTestTheirRangeAndKeepTheirDistance) {
  Load({Sound("near", {LayerOf("loop.smp")})});
  ZVector far{0, 0, 200, 1};
  EXPECT_EQ(zsPlayCue3D(Find("near"), &far, 255, 0, 0, 0.0f, 100.0f), 0u);
  ZVector at{-50, 0, 0, 1};
  uint32_t id = zsPlayCue3D(Find("near"), &at, 255, 0, 0, 0.0f, 100.0f);
  ASSERT_NE(id, 0u);
  zUpdateCuePlayers(now_);
  ZCueLayerPlayer* p = PlayerOf(id);
  ASSERT_NE(p, nullptr);
  ASSERT_GE(p->voice, 0);
  int distance = (255 * 128) / 256;  // 255 - trunc(50 x 2.55)
  EXPECT_EQ(zVoices[p->voice].volume, (distance * 255) / 256);
  EXPECT_EQ(zVoices[p->voice].pan, -255);
  Step(10);
  EXPECT_EQ(zVoices[p->voice].volume, (distance * 255) / 256);  // still at its distance

  ZVector moving{10, 0, 0, 1};
  uint32_t tracked = zsPlayCue3DTracked(Find("near"), &moving, 255, 0, 0, nullptr, nullptr, 0.0f, 100.0f);
  Step(1);
  ZCueLayerPlayer* t = PlayerOf(tracked);
  ASSERT_NE(t, nullptr);
  ASSERT_GE(t->voice, 0);
  EXPECT_TRUE(zVoices[t->voice].flags & ZVOICE_TRACKED);
  moving.x = -60;
  zsUpdate3DVoices(0);
  Step(1);
  EXPECT_EQ(zVoices[t->voice].pan, -255);
  zsStopAllCues();
}

TEST(PitchRatio, InterpolatesAwayFromZeroWithinTwoOctaves) {
  EXPECT_FLOAT_EQ(zPitchRatio(1000.0f, 0.0f), 1000.0f);
  EXPECT_NEAR(zPitchRatio(1000.0f, 12.0f), 2000.0f, 0.01f);
  EXPECT_NEAR(zPitchRatio(1000.0f, -12.0f), 500.0f, 0.01f);
  EXPECT_NEAR(zPitchRatio(1000.0f, 24.0f), 4000.0f, 0.01f);
  EXPECT_NEAR(zPitchRatio(1000.0f, -24.0f), 250.0f, 0.01f);
  float r1 = std::pow(2.0f, 1.0f / 12.0f);
  EXPECT_NEAR(zPitchRatio(1.0f, 0.5f), 1.0f + (r1 - 1.0f) * 0.5f, 1e-5f);
  float rm1 = std::pow(2.0f, -1.0f / 12.0f);
  EXPECT_NEAR(zPitchRatio(1.0f, -0.5f), 1.0f + (rm1 - 1.0f) * 0.5f, 1e-5f);
  EXPECT_NEAR(zPitchRatio(1.0f, 30.0f), 4.0f, 1e-5f);  // beyond the table: its end
}

}  // namespace

// Audio streams on the manual clock: refills across blocks, looping and end
// callbacks, several buffers, ADPCM, the stream array, the slot limit and
// malformed descriptors.
#include <cmath>
#include <cstring>

#include "engine/kernel/zresource.h"
#include "engine/sound/zsound_internal.h"
#include "sound_test_support.h"
#include "tools/assetkit/package_writer.h"
#include "tools/assetkit/sound_stream_writer.h"

using assetkit::StringCRC;
using assetkit::Tag;

namespace {

constexpr uint32_t kMaskAstr = 1u << ZRESOURCETYPE_ASTR;
constexpr uint32_t kPart1 = 0x20000 / 2;  // frames of a single-buffer part, 16-bit mono
constexpr uint32_t kPart2 = 0x10000 / 2;

assetkit::Bytes Pcm16(const std::vector<int16_t>& s) {
  assetkit::ByteWriter w;
  for (int16_t v : s) w.U16(static_cast<uint16_t>(v));
  return w.Take();
}

// A recognisable signal: never 0, different at every sample of a block.
std::vector<int16_t> Signal(size_t n, int seed) {
  // Steps of 7 modulo 30000 keep the values in 1 to 30000 and neighbours apart, so a shift by one
  // frame shows. Going on by 65536 frames moves the value by 458752 % 30000 = 8752, so a part
  // taken from the wrong block shows too.
  std::vector<int16_t> s(n);
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<int16_t>(1 + (i * 7 + static_cast<size_t>(seed) * 1000) % 30000);
  return s;
}

// Collects the reasons in the order they come, through the callback's user pointer. The tests
// below see 1 when a looping stream reaches its last block and 0 when a stream stops.
struct Calls {
  std::vector<int> reasons;
};
void OnStream(ZAudioStream*, int reason, void* user) { static_cast<Calls*>(user)->reasons.push_back(reason); }

// Adds a one-stream package and a poll-and-mix loop to the fixture. On the manual clock no stream
// moves on by itself: blocks are queued by the polls and played by the mixes, so a test has to
// alternate the two, as Run does.
class Streams : public SoundTest {
 protected:
  // A package with one descriptor "s.str" and its data; returns the stream.
  ZAudioStream* Load(assetkit::AudioStreamDesc desc, const assetkit::Bytes& data, bool opened = false) {
    assetkit::PackageWriter w(0x99);
    desc.nameCRC = StringCRC("s.str");
    w.AddFile("s.raw", data);
    w.AddFile("s.str", assetkit::BuildAudioStream(desc), {Tag("ASTR")});
    assetkit::PackageLayout layout;
    assetkit::Bytes bytes = w.Build(&layout);
    // The descriptor's data start counts in units of the package alignment and is known only once
    // the layout is built, so it is patched into the finished bytes. Index 0 is the data and 1 the
    // descriptor, after the order of the AddFile calls.
    assetkit::PatchAudioStreamStart(bytes, layout.dataOffsets[1], layout.dataOffsets[0] / w.Alignment());
    ZPackage* p = opened ? OpenedPackage(bytes) : ResidentPackage(bytes);
    if (!p) return nullptr;
    EXPECT_EQ(zLoadPackageResources(p, kMaskAstr, 0xDEFA, 0), 1);
    return reinterpret_cast<ZAudioStream*>(zFindResource(ZRESOURCETYPE_ASTR, StringCRC("s.str"), 0, 0xFFFF, 0));
  }
  // Polls and mixes in steps of 1024 frames; returns the output (stereo).
  std::vector<int16_t> Run(uint32_t frames) {
    std::vector<int16_t> all;
    // Rounds up to whole steps: a request for 1000 frames mixes 1024. The poll comes first so that
    // a new block can be queued before the mixer goes on.
    for (uint32_t done = 0; done < frames; done += 1024) {
      zsPollAudioStreams();
      auto out = Mix(1024);
      all.insert(all.end(), out.begin(), out.end());
    }
    return all;
  }
};

// Three blocks of one part each, played once. The first Run takes 1024 frames of the silent part,
// the second the remaining 64512 and then the 196608 frames of data, with room left to see the
// stream stop.
TEST_F(Streams, PcmStreamPlaysItsBlocksAfterOneSilentPartAndStops) {
  std::vector<int16_t> signal = Signal(3 * kPart1, 1);
  uint32_t blocks = 0;
  assetkit::Bytes data = assetkit::BuildPcmStreamData({Pcm16(signal)}, &blocks);
  ASSERT_EQ(blocks, 3u);
  assetkit::AudioStreamDesc desc;
  desc.blockCount = blocks;
  desc.length = static_cast<uint32_t>(signal.size());
  ZAudioStream* s = Load(desc, data);
  ASSERT_NE(s, nullptr);
  Calls calls;
  ASSERT_EQ(zsPlayAudioStream(s, 0, 255, 0, 0, OnStream, &calls), 1);
  EXPECT_EQ(s->state, uint32_t{ZSTREAM_STARTING});
  auto out = Run(1024);
  EXPECT_EQ(s->state, uint32_t{ZSTREAM_PLAYING});  // the first block is queued
  EXPECT_EQ(zsGetAudioStreamPosition(s), 1024 + 1 * static_cast<int>(kPart1));
  out = Run(5 * kPart1);
  // One zero-filled part, then every block in order, the last one to its end.
  for (uint32_t i = 0; i < kPart1 - 1024; i += 997) ASSERT_EQ(out[2 * i], 0) << i;
  uint32_t lead = kPart1 - 1024;
  for (uint32_t i = 0; i < 3 * kPart1; i += 13) ASSERT_EQ(out[2 * (lead + i)], signal[i]) << i;
  EXPECT_EQ(out[2 * (lead + 3 * kPart1 + 1024)], 0);
  // The poll that finds the next block above the count stops the stream.
  EXPECT_EQ(s->state, uint32_t{ZSTREAM_STOPPED});
  ASSERT_EQ(calls.reasons.size(), 1u);
  EXPECT_EQ(calls.reasons[0], 0);
  EXPECT_EQ(zsGetAudioStreamPosition(s), 0);  // no buffers any more
}

TEST_F(Streams, LoopingStreamCallsBackAtItsLastBlockAndWraps) {
  std::vector<int16_t> signal = Signal(2 * kPart1, 2);
  uint32_t blocks = 0;
  assetkit::Bytes data = assetkit::BuildPcmStreamData({Pcm16(signal)}, &blocks);
  assetkit::AudioStreamDesc desc;
  desc.blockCount = blocks;
  desc.flags = assetkit::kAstrLoop;
  ZAudioStream* s = Load(desc, data, true);  // read from the opened package's file
  ASSERT_NE(s, nullptr);
  Calls calls;
  ASSERT_EQ(zsPlayAudioStream(s, 0, 255, 0, 0, OnStream, &calls), 1);
  // Six parts are mixed and four compared, the silent one being skipped: k = 2 expects block 2 % 2
  // = 0 again, at output part 3.
  auto out = Run(6 * kPart1);
  // zeros, block 0, block 1, block 0, block 1, ...
  for (uint32_t k = 0; k < 4; ++k)
    for (uint32_t i = 0; i < kPart1; i += 101)
      ASSERT_EQ(out[2 * (kPart1 * (k + 1) + i)], signal[(k % 2) * kPart1 + i]) << k << " " << i;
  // At least two, not exactly two: the five data parts hold block 1 twice, and blocks are queued
  // before they are heard, which can add a call.
  EXPECT_GE(std::count(calls.reasons.begin(), calls.reasons.end(), 1), 2);
  EXPECT_EQ(std::count(calls.reasons.begin(), calls.reasons.end(), 0), 0);
  EXPECT_EQ(zsStopAudioStream(s), 1);
  EXPECT_EQ(calls.reasons.back(), 0);
  // Looping off by the call flag: the stream ends.
  calls.reasons.clear();
  // The descriptor already loops, and the same flag given to the call turns that off for this
  // play.
  ASSERT_EQ(zsPlayAudioStream(s, ZSTREAM_LOOP, 255, 0, 0, OnStream, &calls), 1);
  Run(5 * kPart1);
  EXPECT_EQ(s->state, uint32_t{ZSTREAM_STOPPED});
  // A single 0 and no 1: a play that does not loop is not told of its last block.
  EXPECT_EQ(calls.reasons, std::vector<int>{0});
}

// With two buffers a block holds 0x10000 bytes for each of them, and two silent parts come before
// the data instead of one.
TEST_F(Streams, SeveralBuffersPlayInStepWithTheirOwnPan) {
  std::vector<int16_t> left = Signal(2 * kPart2, 3), right = Signal(2 * kPart2, 4);
  uint32_t blocks = 0;
  assetkit::Bytes data = assetkit::BuildPcmStreamData({Pcm16(left), Pcm16(right)}, &blocks);
  ASSERT_EQ(blocks, 2u);
  assetkit::AudioStreamDesc desc;
  desc.blockCount = blocks;
  desc.bufferCount = 2;
  ZAudioStream* s = Load(desc, data);
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(zsPlayAudioStream(s, 0, 255, 0, 0, nullptr, nullptr), 1);
  // Hard left and hard right keep the buffers in separate output channels, so each can be compared
  // sample by sample; the last argument is the buffer index.
  EXPECT_EQ(zsSetAudioStreamVolume(s, 255, -255, 0), 1);
  EXPECT_EQ(zsSetAudioStreamVolume(s, 255, 255, 1), 1);
  EXPECT_EQ(zsSetAudioStreamVolume(s, 255, 0, 2), 0);  // no such buffer
  auto out = Run(3 * kPart2);
  // Two zero-filled parts, then block 0 of each buffer on its own side.
  for (uint32_t i = 0; i < kPart2; i += 89) {
    ASSERT_EQ(out[2 * (2 * kPart2 + i)], left[i]) << i;
    ASSERT_EQ(out[2 * (2 * kPart2 + i) + 1], right[i]) << i;
  }
  int volume = 0, pan = 0, frequency = 0;
  EXPECT_EQ(zsGetAudioStreamChannelInfo(s, &volume, &pan, &frequency, 1), ZSTREAM_PLAYING);
  EXPECT_EQ(pan, 255);
  EXPECT_EQ(frequency, 22050);
  int blockBytes = 0, part = 0, done = 0;
  zsGetAudioStreamBufferInfo(s, &blockBytes, nullptr, &part, nullptr, &done, nullptr, nullptr, nullptr);
  EXPECT_EQ(blockBytes, 2 * 0x10000);
  EXPECT_EQ(part, 0x10000);
  EXPECT_EQ(done, 2 * 0x10000);  // one block before the current one
  // Block 1, the last, plays to its end; then the stream stops.
  out = Run(2 * kPart2);
  for (uint32_t i = 0; i < kPart2; i += 7) ASSERT_EQ(out[2 * i], left[kPart2 + i]) << i;
  EXPECT_EQ(out[2 * (kPart2 + 1024)], 0);
  EXPECT_EQ(s->state, uint32_t{ZSTREAM_STOPPED});
  zsStopAudioStream(s);
}

TEST_F(Streams, StartPausedStreamsWaitSilentlyForResume) {
  std::vector<int16_t> signal = Signal(kPart1, 5);
  uint32_t blocks = 0;
  assetkit::AudioStreamDesc desc;
  assetkit::Bytes data = assetkit::BuildPcmStreamData({Pcm16(signal)}, &blocks);
  desc.blockCount = blocks;
  desc.flags = assetkit::kAstrLoop;
  ZAudioStream* s = Load(desc, data);
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(zsPlayAudioStream(s, ZSTREAM_STARTPAUSED, 255, 0, 0, nullptr, nullptr), 1);
  Run(2048);
  EXPECT_EQ(s->state, uint32_t{ZSTREAM_PAUSEDSTATE});
  // Paused is kept twice, as a state and as a flag; the resume has to clear the flag and set the
  // state back to playing.
  EXPECT_EQ(zsTestAudioStreamFlags(s, ZSTREAM_PAUSED), 1);
  auto quiet = Run(kPart1 * 2);
  for (size_t i = 0; i < quiet.size(); i += 1001) ASSERT_EQ(quiet[i], 0);
  zsResumeAudioStream(s, ZSTREAM_PAUSED);
  EXPECT_EQ(s->state, uint32_t{ZSTREAM_PLAYING});
  EXPECT_EQ(zsTestAudioStreamFlags(s, ZSTREAM_PAUSED), 0);
  auto out = Run(2 * kPart1);
  EXPECT_EQ(out[2 * 10], signal[10]);  // the data at once, no silent part first
  zsPauseAudioStream(s, ZSTREAM_PAUSED);
  EXPECT_EQ(s->state, uint32_t{ZSTREAM_PAUSEDSTATE});

  // Frequency: 0 is the stream's rate, others are clamped to 8000..48000.
  const int cases[][2] = {{5000, 8000}, {50000, 48000}, {0, 22050}, {11025, 11025}};
  for (const auto& c : cases) {
    // A clamped value still counts as success: 5000 returns 1 and sets 8000. The paused stream
    // takes the changes because it still has its buffers.
    EXPECT_EQ(zsSetAudioStreamFrequency(s, c[0]), 1);
    EXPECT_EQ(static_cast<int>(s->frequency), c[1]);
  }
  zsStopAudioStream(s);
  EXPECT_EQ(zsSetAudioStreamFrequency(s, 8000), 0);  // no buffers
  EXPECT_EQ(zsSetAudioStreamVolume(s, 255, 0, -1), 0);
}

// Speech opens its lines paused and times their segments by the frame clock
// from the resume: a paused stream must be ready after one poll, whatever its
// coding and buffer count, and the resume must start at its first sample.
TEST_F(Streams, StartPausedStreamsAreReadyAtOnceAndResumeAtTheirFirstSample) {
  struct Case {
    const char* name;
    bool adpcm;
    uint32_t buffers;
  };
  const Case cases[] = {{"pcm, one buffer", false, 1},
                        {"pcm, two buffers", false, 2},
                        {"adpcm, one buffer", true, 1},
                        {"adpcm, two buffers", true, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const uint32_t part = c.buffers == 1 ? kPart1 : kPart2;
    std::vector<std::vector<int16_t>> signals;
    for (uint32_t b = 0; b < c.buffers; ++b)
      signals.push_back(b == 0 ? Signal(3 * part, 6) : std::vector<int16_t>(3 * part, 0));
    uint32_t blocks = 0;
    assetkit::Bytes data;
    std::vector<int16_t> expected = signals[0];
    // ADPCM loses detail, so the output is compared with the kit's decoding of the same codes and
    // not with the signal. Two codes share a byte, the low half first: sample 5 is the high half
    // of byte 2. The 4096 samples decoded are as many as the last loop compares.
    if (c.adpcm) {
      data = assetkit::BuildAdpcmStreamData(signals, false, &blocks);
      assetkit::AdpcmState kit;
      for (uint32_t i = 0; i < 4096; ++i)
        expected[i] = assetkit::AdpcmDecodeSample(kit, (i & 1) ? data[i / 2] >> 4 : data[i / 2] & 0xF);
    } else {
      std::vector<assetkit::Bytes> pcm;
      for (const auto& sig : signals) pcm.push_back(Pcm16(sig));
      data = assetkit::BuildPcmStreamData(pcm, &blocks);
    }
    assetkit::AudioStreamDesc desc;
    desc.blockCount = blocks;
    desc.bufferCount = c.buffers;
    if (c.adpcm) desc.flags = assetkit::kAstrAdpcm;
    ZAudioStream* s = Load(desc, data);
    ASSERT_NE(s, nullptr);
    // Panned hard left: the left channel carries buffer 0.
    ASSERT_EQ(zsPlayAudioStream(s, ZSTREAM_STARTPAUSED, 255, -255, 0, nullptr, nullptr), 1);
    // 1024 frames are one step of Run, so the stream gets a single poll to become ready.
    auto quiet = Run(1024);
    EXPECT_EQ(s->state, uint32_t{ZSTREAM_PAUSEDSTATE}) << "ready after the first poll";
    // Buffer 1 to the right (its coded silence is not exactly zero).
    if (c.buffers > 1) {
      EXPECT_EQ(zsSetAudioStreamVolume(s, 255, 255, 1), 1);
    }
    quiet = Run(4096);
    for (size_t i = 0; i < quiet.size(); ++i) ASSERT_EQ(quiet[i], 0) << i;
    zsResumeAudioStream(s, ZSTREAM_PAUSED);
    auto out = Run(4096);
    // Exact from output frame 0: the wait may neither lose nor delay any of the signal. Buffer 1
    // is panned to the right, so its coded silence does not add to this channel.
    for (uint32_t i = 0; i < 4096; ++i) ASSERT_EQ(out[2 * i], expected[i]) << i;
    zsStopAudioStream(s);
    // The next case uses the same stream name, so this one has to go first, or zFindResource could
    // return the old stream. Resources go before the packages they come from, and the list is
    // cleared so that TearDown does not close them twice.
    zFreeAllResources();
    for (ZPackage* p : packages_) zkClosePackage(p, 1);
    packages_.clear();
  }
}

TEST_F(Streams, MarkersAreFoundByPosition) {
  assetkit::AudioStreamDesc desc;
  desc.blockCount = 1;
  desc.markers = {10, 20, 30};
  ZAudioStream* s = Load(desc, assetkit::Bytes(0x20000, 0));
  ASSERT_NE(s, nullptr);
  // The answer is the index of the last marker at or before the position: 15 lies between 10 and
  // 20, giving 0, and 5 comes before the first, giving -1.
  const int cases[][2] = {{5, -1}, {10, 0}, {15, 0}, {25, 1}, {30, 2}, {99, 2}};
  for (const auto& c : cases) EXPECT_EQ(zsFindAudioStreamMarker(s, c[0]), c[1]) << c[0];
  int rate = 0, count = 0, ratio = 0;
  const uint32_t* markers = nullptr;
  zsGetAudioStreamInfo(s, &rate, nullptr, nullptr, &ratio, &count, &markers);
  EXPECT_EQ(rate, 22050);
  EXPECT_EQ(ratio, 1000);
  ASSERT_EQ(count, 3);
  EXPECT_EQ(markers[2], 30u);
}

TEST(Adpcm, DecodesTheReferenceVector) {
  ZAudioStream s{};
  // A zeroed stream has a step of 0, so the starting step of 16 is set by hand, while the index
  // stays at 0.
  s.stepSize[0][0] = 16;
  // Codes 7, 1, 8 (negative zero still adds half a step), 0, 9, 15.
  const uint8_t input[] = {0x17, 0x08, 0xF9};
  int16_t out[12] = {};
  // Writes six samples to every second slot of out, with the decoder state at [0][0]. The odd
  // slots must stay 0, as the other channel of a stereo stream belongs there.
  zDecodeAdpcmBlock(&s, out, input, 6, 2, 0, 0);
  // The change is the signed code times the step, plus half the step rounded down. With steps 16,
  // 16, 14, 13, 12 and 11 that gives 112 + 8 = 120, 16 + 8 = 24, 0 + 7, 0 + 6, -12 + 6 = -6 and
  // -77 + 5 = -72, ending at 79.
  const int16_t expected[] = {120, 144, 151, 157, 151, 79};
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(out[2 * i], expected[i]) << i;
    EXPECT_EQ(out[2 * i + 1], 0) << i;
  }
  // Codes 7 and 15 raise the index by 8 and the four small ones lower it by 1: 0, 8, 7, 6, 5, 4,
  // 12.
  EXPECT_EQ(s.stepIndex[0][0], 12);
  EXPECT_EQ(s.stepSize[0][0], 23);
  EXPECT_EQ(s.predictor[0][0], 79);

  // The kit's coder decodes every code the same way, and it tracks a signal.
  ZAudioStream e{};
  e.stepSize[1][1] = 16;
  assetkit::AdpcmState kit;
  std::vector<int16_t> wave;
  for (int i = 0; i < 4000; ++i) wave.push_back(static_cast<int16_t>(12000.0 * std::sin(i * 0.01)));
  // The coder gets its own state: coding moves it along, and kit has to start fresh with the first
  // code.
  assetkit::AdpcmState enc;
  assetkit::Bytes codes = assetkit::AdpcmEncode(enc, wave);
  std::vector<int16_t> decoded(wave.size());
  zDecodeAdpcmBlock(&e, decoded.data(), codes.data(), static_cast<int>(wave.size()), 1, 1, 1);
  for (size_t i = 0; i < wave.size(); ++i) {
    uint8_t code = (i & 1) ? codes[i / 2] >> 4 : codes[i / 2] & 0xF;
    ASSERT_EQ(decoded[i], assetkit::AdpcmDecodeSample(kit, code)) << i;
    // The step starts small and needs a while to grow to the wave, so the first 201 samples are
    // left out. After that the error stays within 1200, a tenth of the amplitude.
    if (i > 200) { ASSERT_NEAR(decoded[i], wave[i], 1200) << i; }
  }
}

TEST_F(Streams, AdpcmStreamDecodesQuartersAndRestartsAtBlockZero) {
  // One block of stereo ADPCM: 0x20000 codes bytes, 0x20000 samples per channel.
  const uint32_t perChannel = 0x20000;
  std::vector<int16_t> inter(2 * perChannel);
  for (uint32_t i = 0; i < perChannel; ++i) {
    inter[2 * i] = static_cast<int16_t>(8000.0 * std::sin(i * 0.02));
    inter[2 * i + 1] = static_cast<int16_t>(-6000.0 * std::sin(i * 0.005));
  }
  uint32_t blocks = 0;
  assetkit::Bytes data = assetkit::BuildAdpcmStreamData({inter}, true, &blocks);
  ASSERT_EQ(blocks, 1u);
  // What the decoder must give: the kit's decoding of the same codes.
  std::vector<int16_t> left(perChannel), right(perChannel);
  // A channel's 131072 codes fill 65536 bytes, the left in the first half of the block and the
  // right from 0x10000.
  assetkit::AdpcmState l, r;
  for (uint32_t i = 0; i < perChannel; ++i) {
    uint8_t lc = (i & 1) ? data[i / 2] >> 4 : data[i / 2] & 0xF;
    uint8_t rc = (i & 1) ? data[0x10000 + i / 2] >> 4 : data[0x10000 + i / 2] & 0xF;
    left[i] = assetkit::AdpcmDecodeSample(l, lc);
    right[i] = assetkit::AdpcmDecodeSample(r, rc);
  }
  assetkit::AudioStreamDesc desc;
  desc.flags = assetkit::kAstrAdpcm | assetkit::kAstrStereo | assetkit::kAstrLoop;
  desc.blockCount = blocks;
  ZAudioStream* s = Load(desc, data);
  ASSERT_NE(s, nullptr);
  // Allocated before the play, the read buffer outlasts it: the stop below keeps it until
  // zFreeStreamBuffer.
  EXPECT_EQ(zAllocStreamBuffer(s), 1);
  EXPECT_EQ(zsTestAudioStreamFlags(s, ZSTREAM_READAHEAD), 1);
  Calls calls;
  ASSERT_EQ(zsPlayAudioStream(s, 0, 255, 0, 0, OnStream, &calls), 1);
  const uint32_t partFrames = 0x20000 / 4;  // stereo 16-bit frames of one part
  // Output part k + 1 holds quarter k % 4 of the block, 4 x 32768 = 131072 samples in all. At k =
  // 4 sample 0 comes round again, and it matches only if predictor and step have been reset, since
  // the kit decoded the block once from a fresh state.
  auto out = Run(partFrames * 7);
  // One silent part, the four quarters of the block, then the block again from
  // a fresh decoder state.
  for (uint32_t k = 0; k < 6; ++k) {
    for (uint32_t i = 0; i < partFrames; i += 61) {
      uint32_t sample = (k % 4) * partFrames + i;
      size_t at = 2 * (static_cast<size_t>(partFrames) * (k + 1) + i);
      ASSERT_EQ(out[at], left[sample]) << k << " " << i;
      ASSERT_EQ(out[at + 1], right[sample]) << k << " " << i;
    }
  }
  EXPECT_GE(std::count(calls.reasons.begin(), calls.reasons.end(), 1), 1);
  int ratio = 0;
  zsGetAudioStreamInfo(s, nullptr, nullptr, nullptr, &ratio, nullptr, nullptr);
  // In thousandths: 4-bit codes become 16-bit samples, four to one. The PCM stream of the marker
  // test gives 1000.
  EXPECT_EQ(ratio, 4000);
  zsStopAudioStream(s);
  EXPECT_NE(s->readBuffers[0], 0u);  // kept for the next play
  EXPECT_EQ(zFreeStreamBuffer(s), 1);
  EXPECT_EQ(s->readBuffers[0], 0u);
}

TEST_F(Streams, TheArrayLinksItsStreamsAndTheThirtyThirdFailsCleanly) {
  std::vector<assetkit::AudioStreamDesc> descs(33);
  for (size_t i = 0; i < descs.size(); ++i) {
    descs[i].nameCRC = StringCRC(("line" + std::to_string(i)).c_str());
    descs[i].blockCount = 1;
    if (i == 3) descs[i].markers = {5, 6};
  }
  std::vector<uint32_t> offsets;
  assetkit::Bytes array = assetkit::BuildAudioStreamArray(descs, &offsets);
  assetkit::PackageWriter w(0x42);
  w.AddFile("speech.raw", assetkit::Bytes(0x20000, 0));
  w.AddFile(assetkit::kAudioStreamArrayName, array, {Tag("ASTR")});
  assetkit::PackageLayout layout;
  assetkit::Bytes bytes = w.Build(&layout);
  // The member offsets count from the start of the array's file, so the file's own place in the
  // package is added. The members share one data file.
  for (uint32_t o : offsets)
    assetkit::PatchAudioStreamStart(bytes, layout.dataOffsets[1] + o, layout.dataOffsets[0] / w.Alignment());
  ZPackage* p = ResidentPackage(bytes);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(zLoadPackageResources(p, kMaskAstr, 0xDEFA, 0), 33);
  EXPECT_EQ(zkCountResources(kMaskAstr), 34);  // and the terminating record

  std::vector<ZAudioStream*> streams;
  for (size_t i = 0; i < descs.size(); ++i) {
    auto* s = reinterpret_cast<ZAudioStream*>(
        zFindResource(ZRESOURCETYPE_ASTR, descs[i].nameCRC, 0, 0xFFFF, 0));
    ASSERT_NE(s, nullptr) << i;
    EXPECT_TRUE(s->flags & ZSTREAM_ARRAYMEMBER);
    streams.push_back(s);
  }
  // Member 3 alone has markers, 5 and 6, so index 1 shows that its table was resolved at its own
  // place in the array.
  EXPECT_EQ(zsFindAudioStreamMarker(streams[3], 6), 1);
  // The terminating record is a resource too, but not a stream to play.
  auto* terminator = reinterpret_cast<ZAudioStream*>(
      zFindResource(ZRESOURCETYPE_ASTR, StringCRC(assetkit::kAudioStreamArrayName), 0, 0xFFFF, 0));
  ASSERT_NE(terminator, nullptr);
  EXPECT_EQ(zsPlayAudioStream(terminator, 0, 255, 0, 0, nullptr, nullptr), 0);
  // The count before the plays is the baseline: a playing stream adds one handle, and the refused
  // one must add none.
  int handles = zsCountHandles();
  for (int i = 0; i < 32; ++i) ASSERT_EQ(zsPlayAudioStream(streams[i], 0, 255, 0, 0, nullptr, nullptr), 1) << i;
  int playing = zsCountHandles();
  EXPECT_EQ(playing, handles + 32);
  EXPECT_EQ(zsPlayAudioStream(streams[32], 0, 255, 0, 0, nullptr, nullptr), 0);
  EXPECT_EQ(streams[32]->state, uint32_t{ZSTREAM_STOPPED});
  EXPECT_EQ(streams[32]->buffers[0], 0u);
  EXPECT_EQ(zsCountHandles(), playing);  // nothing was kept
  EXPECT_NE(Log().find("zsPlayAudioStream: All 32 stream slots are in use"), std::string::npos);
  // Stopping one stream frees a slot, and the stream refused before can now play, so the failure
  // left it usable.
  zsStopAudioStream(streams[0]);
  EXPECT_EQ(zsPlayAudioStream(streams[32], 0, 255, 0, 0, nullptr, nullptr), 1);
  // Freeing the package's streams stops them and lets go of everything.
  zFreePackageResources(zkGetPackageID(p), kMaskAstr);
  EXPECT_EQ(zkCountResources(kMaskAstr), 0);
  EXPECT_EQ(zsCountHandles(), 0);
}

using StreamsMalformed = Streams;

TEST_F(StreamsMalformed, DamagedDescriptorsAreRefused) {
  struct Damage {
    const char* what;
    uint32_t offset, value;
  };
  const Damage cases[] = {
      {"no buffers", 248, 0},
      {"five buffers", 248, 5},
      {"12-bit samples", 40, 12},
      {"8-bit ADPCM", 44, 4 | 0x100},  // with bits patched below
      {"marker table outside", 300, 0x7FFFFFF0},
      {"marker count beyond the descriptor", 296, 1000},
      {"unaligned marker table", 300, 306},
  };
  assetkit::AudioStreamDesc desc;
  desc.blockCount = 1;
  desc.markers = {1, 2};
  const assetkit::Bytes good = assetkit::BuildAudioStream(desc);
  for (const Damage& d : cases) {
    assetkit::Bytes bad = good;
    // Writes the low byte, as the 0x100 bit is a mark for the next line: 0x104 puts 4 at offset 44
    // and 8 at offset 40.
    assetkit::WriteU32(bad.data() + d.offset, d.value & 0xFF);
    if (d.value & 0x100) assetkit::WriteU32(bad.data() + 40, 8);
    void* block = zkHeapAlloc(static_cast<unsigned int>(bad.size()), __FILE__, __LINE__, ZHEAPFLAG_MALLOC);
    std::memcpy(block, bad.data(), bad.size());
    // The marker fields need the whole value: cut to its low byte, 0x7FFFFFF0 would be only 0xF0.
    if (d.offset == 300 || d.offset == 296) assetkit::WriteU32(static_cast<uint8_t*>(block) + d.offset, d.value);
    EXPECT_EQ(zsPrepareAudioStream(block, static_cast<int>(bad.size()), nullptr), nullptr) << d.what;
    // A refused block stays with the caller, so the test frees it.
    zkHeapFree(block);
  }
  EXPECT_EQ(zsPrepareAudioStream(nullptr, 0, nullptr), nullptr);
  std::string log = Log();
  EXPECT_NE(log.find("zLoadAudioStream: Audio stream is malformed (buffer count outside 1-4)"), std::string::npos);
  EXPECT_NE(log.find("zLoadAudioStream: Audio stream is malformed (marker table outside the descriptor)"),
            std::string::npos);
  EXPECT_NE(log.find("zLoadAudioStream: Audio stream is too short"), std::string::npos);

  // A descriptor whose data lies beyond its package plays silence and ends.
  assetkit::AudioStreamDesc far;
  far.blockCount = 2;
  ZAudioStream* s = Load(far, assetkit::Bytes(64, 0));
  ASSERT_NE(s, nullptr);
  // Load has already patched in the real start, so the wrong one is set on the loaded stream,
  // after the descriptor checks have passed.
  s->dataStart = 0x7FFFFFF;
  Calls calls;
  ASSERT_EQ(zsPlayAudioStream(s, 0, 255, 0, 0, OnStream, &calls), 1);
  // One silent part and two blocks are three parts, so six leave time for the end. Blocks that
  // cannot be read come out as zeros, and the callback hears just the 0 of the stop.
  auto out = Run(6 * kPart1);
  for (size_t i = 0; i < out.size(); i += 4099) ASSERT_EQ(out[i], 0);
  EXPECT_EQ(calls.reasons, std::vector<int>{0});
}

TEST_F(StreamsMalformed, DamagedArraysAreRefusedWhole) {
  std::vector<assetkit::AudioStreamDesc> descs(3);
  for (size_t i = 0; i < descs.size(); ++i) descs[i].nameCRC = StringCRC(("a" + std::to_string(i)).c_str());
  std::vector<uint32_t> offsets;
  const assetkit::Bytes good = assetkit::BuildAudioStreamArray(descs, &offsets);
  // A case either shortens the array or overwrites one value in it; an offset of 0 means nothing
  // is written.
  struct Damage {
    const char* what;
    int64_t cut;       // bytes to keep, -1 all
    uint32_t offset, value;
  };
  const Damage cases[] = {
      {"no terminator", static_cast<int64_t>(good.size() - 304), 0, 0},
      {"member cut short", offsets[2] + 100, 0, 0},
      {"marker count running off the end", -1, offsets[1] + 296, 0x10000},
      {"bad buffer count", -1, offsets[0] + 248, 9},
  };
  for (const Damage& d : cases) {
    assetkit::Bytes bad = good;
    if (d.cut >= 0) bad.resize(static_cast<size_t>(d.cut));
    if (d.offset) assetkit::WriteU32(bad.data() + d.offset, d.value);
    assetkit::PackageWriter w(0x43);
    w.AddFile(assetkit::kAudioStreamArrayName, bad, {Tag("ASTR")});
    ZPackage* p = ResidentPackage(w.Build(), "badarray");
    ASSERT_NE(p, nullptr);
    // Damage in one member has to keep out the others too: with the third cut short, the two good
    // ones before it must not be linked either, so the resource count stays at 0.
    EXPECT_EQ(zLoadAudioStreamArray(p), 0) << d.what;
    EXPECT_EQ(zkCountResources(kMaskAstr), 0) << d.what;
  }
  EXPECT_NE(Log().find("zLoadAudioStreamArray: Stream array is malformed"), std::string::npos);
}

}  // namespace

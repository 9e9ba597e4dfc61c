// Samples and banks as package resources, and malformed SAMP and SBNK data.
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

// Resource masks carry one bit per type, so the two can be combined with | in a single load.
constexpr uint32_t kMaskSamp = 1u << ZRESOURCETYPE_SAMP;
constexpr uint32_t kMaskBank = 1u << ZRESOURCETYPE_SBNK;

// Makes a sound with one layer per sample name. Names are stored as CRCs alone, so a layer may
// name a sample that is in no package.
assetkit::BankSoundDesc Layered(const char* name, std::vector<const char*> samples, uint16_t priority = 0) {
  assetkit::BankSoundDesc s;
  s.nameCRC = StringCRC(name);
  s.priority = priority;
  for (const char* sample : samples) {
    assetkit::LayerDesc l;
    l.sampleCRC = StringCRC(sample);
    s.layers.push_back(l);
  }
  return s;
}

class Banks : public SoundTest {
 protected:
  // A package holding the samples "a" (1000 frames of 8000) and "b" (looping),
  // and the bank "test.sbk".
  ZPackage* Load(const std::vector<assetkit::BankSoundDesc>& sounds, uint32_t packageFlags = 0,
                 bool opened = false) {
    assetkit::PackageWriter w(0x1234);
    w.SetFlags(packageFlags);
    w.AddFile("a.smp", assetkit::BuildSample16(Constant(1000, 8000), 1, 22050), {Tag("SAMP")});
    w.AddFile("b.smp", assetkit::BuildSample16(Constant(1000, 4000), 1, 22050, ZSOUND_LOOP), {Tag("SAMP")});
    w.AddFile("test.sbk", assetkit::BuildBank(sounds, 5), {Tag("SBNK")});
    assetkit::Bytes bytes = w.Build();
    ZPackage* p = opened ? OpenedPackage(bytes) : ResidentPackage(bytes);
    if (!p) return nullptr;
    // Three resources are counted: two samples and the bank. The sounds inside the bank do not add
    // to the number, however many there are.
    EXPECT_EQ(zLoadPackageResources(p, kMaskSamp | kMaskBank, 0xDEFA, 0), 3);
    return p;
  }
  // A bank's sounds are registered as resources of their own, under the SPAT type, so they are
  // found by name without going through the bank.
  ZSoundBankSound* Sound(const char* name) {
    return reinterpret_cast<ZSoundBankSound*>(
        zFindResource(ZRESOURCETYPE_SPAT, StringCRC(name), 0, ZRESOURCE_GROUP_ANY, 0));
  }
  ZSample* Sample(const char* name) {
    return reinterpret_cast<ZSample*>(zFindResource(ZRESOURCETYPE_SAMP, StringCRC(name), 0, ZRESOURCE_GROUP_ANY, 0));
  }
};

TEST_F(Banks, SamplesLoadIntoBuffersAndBanksLinkTheirSounds) {
  assetkit::BankSoundDesc seq;
  seq.nameCRC = StringCRC("seq");
  seq.sequence = true;
  assetkit::TrackDesc track;
  assetkit::EventDesc event;
  // One choice names a sound placed before the sequence in the bank and the other a sound placed
  // after it, to show that links are made in bank order.
  event.entries.push_back({0.0f, 0, {StringCRC("boom"), StringCRC("later")}});
  track.events.push_back(event);
  seq.tracks.push_back(track);
  ZPackage* p = Load({Layered("boom", {"a.smp", "missing.smp"}), seq, Layered("later", {"b.smp"})});
  ASSERT_NE(p, nullptr);

  ZSample* a = Sample("a.smp");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->rate, 22050u);
  EXPECT_EQ(a->channels, 1);
  audio::BufferCaps caps{};
  caps.size = sizeof(caps);
  a->buffer->GetCaps(&caps);
  // 1000 frames of one 16-bit channel are 1000 * 2 = 2000 bytes.
  EXPECT_EQ(caps.bufferBytes, 2000u);
  EXPECT_NE(Log().find("22050 Hz, 16bit, 1000 samples, mono"), std::string::npos);

  ZSoundBankSound* boom = Sound("boom");
  ASSERT_NE(boom, nullptr);
  EXPECT_EQ(boom->header.type, ZRESOURCETYPE_SPAT);
  EXPECT_EQ(boom->header.group, 5);  // the bank's group
  EXPECT_EQ(zsGetLayerSample(zsGetSoundLayer(boom, 0)), a);
  // A layer whose sample cannot be found keeps a null link; the bank still loads.
  EXPECT_EQ(zsGetLayerSample(zsGetSoundLayer(boom, 1)), nullptr);
  // The entry finds the earlier sound of the bank but not the later one.
  ZSoundBankSound* s = Sound("seq");
  ZSoundTrack* t = zsGetSoundTrack(s, 0);
  auto* entry = zsRef<ZSoundEntry>(zsRef<ZSoundEvent>(t->events)->entries);
  // The choices follow the entry record directly, one word each. The image holds name CRCs there;
  // after loading, each word is a heap reference, or 0 where no sound was found.
  auto* choices = reinterpret_cast<uint32_t*>(entry + 1);
  EXPECT_EQ(zsRef<ZSoundBankSound>(choices[0]), boom);
  EXPECT_EQ(choices[1], 0u);
  EXPECT_NE(Sound("later"), nullptr);

  // Freeing a sample takes it out of the banks that name it.
  zFreeResource(&a->header);
  // The pointer a is dangling from here on; the layer must have been cleared, or playing the sound
  // would reach freed memory.
  EXPECT_EQ(zsGetLayerSample(zsGetSoundLayer(boom, 0)), nullptr);
  // The mask has all type bits set, so the bank goes too and takes its sounds out of the lookup.
  zFreePackageResources(zkGetPackageID(p), ~0u);
  EXPECT_EQ(Sound("boom"), nullptr);
}

// Runs the same bank with and without the package's copy flag. Without it the bank is used in
// place inside the package block; with it the bank gets a heap block of its own, marked by a spare
// value of 1 in its header.
TEST_F(Banks, CopiedBanksLiveInTheirOwnBlock) {
  for (uint32_t flags : {0u, assetkit::kPackageFlagCopySoundBanks}) {
    ZPackage* p = Load({Layered("boom", {"a.smp"})}, flags);
    ASSERT_NE(p, nullptr);
    auto* bank = reinterpret_cast<ZSoundBank*>(
        zFindResource(ZRESOURCETYPE_SBNK, StringCRC("test.sbk"), 0, ZRESOURCE_GROUP_ANY, 0));
    ASSERT_NE(bank, nullptr);
    const bool copied = flags != 0;
    EXPECT_EQ(bank->header.spare, copied ? 1 : 0);
    auto* base = reinterpret_cast<uint8_t*>(p);
    // In place means an address past the start of the package and before the end of its heap
    // block.
    bool inside = reinterpret_cast<uint8_t*>(bank) > base &&
                  reinterpret_cast<uint8_t*>(bank) < base + zkHeapGetBlockSize(p);
    EXPECT_EQ(inside, !copied);
    // Taken just before the free, so that the comparison shows whether memory came back. A bank
    // used in place has no block to give back, since its bytes belong to the package.
    unsigned int before = zkHeapGetUsed();
    // The mask names banks alone, yet the sounds must go as well, because their records lie inside
    // the bank.
    zFreePackageResources(zkGetPackageID(p), kMaskBank);
    EXPECT_EQ(zkHeapGetUsed() < before, copied);  // only a copy is freed
    EXPECT_EQ(Sound("boom"), nullptr);
  }
  // A bank read from an opened package is a block of its own, freed with it.
  ZPackage* opened = Load({Layered("boom", {"a.smp"})}, 0, true);
  ASSERT_NE(opened, nullptr);
  auto* bank = zFindResource(ZRESOURCETYPE_SBNK, StringCRC("test.sbk"), 0, ZRESOURCE_GROUP_ANY, 0);
  ASSERT_NE(bank, nullptr);
  EXPECT_EQ(bank->spare, 1);
  EXPECT_NE(zsGetLayerSample(zsGetSoundLayer(Sound("boom"), 0)), nullptr);
}

// Copies a bank image into a heap block and prepares it.
ZSoundBank* Prepare(const assetkit::Bytes& bytes) {
  void* block = zkHeapAlloc(static_cast<unsigned int>(bytes.size() + 1), __FILE__, __LINE__, ZHEAPFLAG_MALLOC);
  std::memcpy(block, bytes.data(), bytes.size());
  ZSoundBank* b = zsPrepareSoundBank(block, static_cast<int>(bytes.size()), nullptr, 1);
  // A refused image leaves the block with the caller. An accepted one becomes the bank itself, so
  // the block must then stay allocated until the resource is freed.
  if (!b) zkHeapFree(block);
  return b;
}

using BanksMalformed = Banks;

TEST_F(BanksMalformed, DamagedBanksAreRefusedWithAMessage) {
  assetkit::BankSoundDesc seq;
  seq.nameCRC = StringCRC("seq");
  seq.sequence = true;
  assetkit::TrackDesc track;
  assetkit::EventDesc event;
  event.entries.push_back({0.0f, 0, {StringCRC("boom")}});
  track.events.push_back(event);
  seq.tracks.push_back(track);
  assetkit::BankSoundDesc env = Layered("env", {"a.smp"});
  // An envelope with breakpoints is added so that the image has those records to damage.
  env.layers[0].hasVolumeEnvelope = true;
  env.layers[0].volumeEnvelope.flags = assetkit::kEnvBreakpoints;
  env.layers[0].volumeEnvelope.breakpoints = {{0.0f, 0.0f}, {1.0f, 255.0f}};
  assetkit::BankLayout layout;
  const assetkit::Bytes good = assetkit::BuildBank({Layered("boom", {"a.smp"}), seq, env}, 0, &layout);
  // The undamaged image has to be accepted first; otherwise the refusals below would prove nothing
  // about the damage.
  ASSERT_NE(Prepare(good), nullptr);
  // Removes the sounds of the good bank, so that the count of 0 checked after each damaged one
  // holds.
  zFreeAllResources();

  const uint32_t boom = layout.soundOffsets[0], seqAt = layout.soundOffsets[1], envAt = layout.soundOffsets[2];
  const uint32_t envLayer = layout.tableOffsets[2];
  const uint32_t track0 = layout.tableOffsets[1];
  // Links in the image are byte offsets from its start, so each is read and then used as the base
  // of the next: track to events, events to entries, and layer to envelope.
  const uint32_t events = assetkit::ReadU32(good.data() + track0);
  const uint32_t entries = assetkit::ReadU32(good.data() + events + 8);
  const uint32_t envelope = assetkit::ReadU32(good.data() + envLayer + 4);
  struct Damage {
    const char* what;
    uint32_t offset;  // a word to overwrite; 0xFFFFFFFF: cut the image instead
    uint32_t value;
  };
  // Each case changes one word. Offset 66 is not a multiple of 4. A layer count of 0x40000000
  // times a record size divisible by 4 wraps to 0 in 32 bits, so a naive size check would pass it.
  // The choice count is the upper half of its word: 0xFFFF is -1 as a signed 16-bit number and
  // 0x7FFF is 32767. The shared layer table lies within the bank and is refused because two
  // records overlap.
  const Damage cases[] = {
      {"size beyond the file", 32, 0x7FFFFFF0},
      {"size below the header", 32, 16},
      {"sound count beyond the table", 36, 1000000},
      {"sound table outside", 48, 0xFFFFFF00},
      {"unaligned sound table", 48, 66},
      {"layer table outside", boom + 36, 0x7FFFFFFC},
      {"huge layer count", boom + 40, 0x40000000},
      {"sequence of 65 tracks", seqAt + 40, 65},
      {"event list outside", track0, 0x7FFFFFFC},
      {"entry list outside", events + 8, 0x7FFFFFFC},
      {"negative choice count", entries + 4, 0xFFFF0000},
      {"choices running off the end", entries + 4, 0x7FFF0000},
      {"envelope outside", envLayer + 4, 0x7FFFFFFC},
      {"breakpoints outside", envelope + 8, 0x7FFFFFF8},
      {"breakpoint count beyond the end", envelope + 16, 0x00FF1000},
      {"two sounds sharing one layer table", envAt + 36, layout.tableOffsets[0]},
      {"cut short", 0xFFFFFFFF, 40},
  };
  for (const Damage& d : cases) {
    // A fresh copy each time, so that one case's damage does not carry into the next.
    assetkit::Bytes bad = good;
    // Cutting to 40 bytes ends the image inside the header, whose sound table offset is at byte
    // 48.
    if (d.offset == 0xFFFFFFFF)
      bad.resize(d.value);
    else
      assetkit::WriteU32(bad.data() + d.offset, d.value);
    EXPECT_EQ(Prepare(bad), nullptr) << d.what;
    // Refusal must leave no sound registered, since a leftover would point into the block that
    // Prepare has just freed.
    EXPECT_EQ(zkCountResources(1u << ZRESOURCETYPE_SPAT), 0) << d.what;
  }
  // The log is not cleared between the cases, so it holds the messages of the whole loop.
  std::string log = Log();
  EXPECT_NE(log.find("zLoadSoundBank: Bank is malformed (sound table outside the bank)"), std::string::npos);
  EXPECT_NE(log.find("zLoadSoundBank: Bank size"), std::string::npos);
  EXPECT_NE(log.find("zLoadSoundBank: Bank is too short"), std::string::npos);
  EXPECT_NE(log.find("zLoadSoundBank: Bank is malformed (records overlap)"), std::string::npos);

  // Through a package, the damaged bank is skipped and nothing else breaks.
  assetkit::PackageWriter w(0x77);
  assetkit::Bytes bad = good;
  assetkit::WriteU32(bad.data() + boom + 36, 0x7FFFFFFC);
  w.AddFile("bad.sbk", bad, {Tag("SBNK")});
  ZPackage* p = ResidentPackage(w.Build());
  ASSERT_NE(p, nullptr);
  // Nothing was loaded, so the count is 0; the call returns normally.
  EXPECT_EQ(zLoadPackageResources(p, kMaskBank, 0xDEFA, 0), 0);
}

TEST_F(BanksMalformed, DamagedSamplesAreRefusedWithTheMessages) {
  struct Case {
    const char* what;
    assetkit::SampleDesc desc;
    int cut;  // bytes to keep, -1 all
    const char* message;
  };
  // The data size is given apart from the frame count, so a header can promise more than the file
  // holds.
  auto desc = [](int32_t frames, uint16_t bits, uint16_t channels, size_t dataBytes, uint32_t rate = 22050) {
    assetkit::SampleDesc s;
    s.frames = frames;
    s.bits = bits;
    s.channels = channels;
    s.rate = rate;
    s.pcm.assign(dataBytes, 0);
    return s;
  };
  const char* create = "zLoadSampleByCRC: Could not create secondary sound buffer '";
  // Cases about the format keep data and header in step: 10 frames of 12 bits are 15 bytes, and of
  // three 16-bit channels 60. The wrapping count is 0x40000001 frames of 4 bytes, which is
  // 0x100000004 and becomes 4 in 32 bits; that is less than the 16 bytes present, so a check on
  // the wrapped product would accept it.
  const Case cases[] = {
      {"header cut short", desc(10, 16, 1, 20), 20, "zLoadSampleByCRC: Sample file is too short (20 bytes)"},
      {"data shorter than the header says", desc(1000, 16, 1, 100), -1, create},
      {"12-bit samples", desc(10, 12, 1, 15), -1, create},
      {"three channels", desc(10, 16, 3, 60), -1, create},
      {"negative frame count", desc(-5, 16, 1, 10), -1, create},
      {"frame count that wraps", desc(0x40000001, 16, 2, 16), -1, create},
      {"no frames", desc(0, 16, 1, 0), -1, create},
      {"rate out of range", desc(10, 16, 1, 20, 50), -1, create},
  };
  for (const Case& c : cases) {
    assetkit::Bytes b = assetkit::BuildSample(c.desc);
    if (c.cut >= 0) b.resize(static_cast<size_t>(c.cut));
    EXPECT_EQ(zsCreateSampleFromImage(b.data(), static_cast<int>(b.size())), nullptr) << c.what;
    EXPECT_NE(Log().find(c.message), std::string::npos) << c.what;
  }
  // A channel count of 0 is read as mono.
  assetkit::Bytes mono = assetkit::BuildSample(desc(22050, 16, 0, 44100));
  ZSample* s = zsCreateSampleFromImage(mono.data(), static_cast<int>(mono.size()));
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->channels, 1);
  audio::BufferCaps caps{};
  caps.size = sizeof(caps);
  s->buffer->GetCaps(&caps);
  // 22050 frames * 2 bytes * 1 channel = 44100, which confirms that the channel count of 0 did not
  // reduce the size to nothing.
  EXPECT_EQ(caps.bufferBytes, 44100u);
  EXPECT_NE(Log().find("22050 Hz, 16bit, 22050 samples, mono"), std::string::npos);
  // Made straight from an image and not through a package, so the test frees it itself.
  zFreeSample(&s->header);
}

}  // namespace

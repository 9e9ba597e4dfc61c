/*
 * Tests lip-sync playback from clock to node, and the loading of its data from packages. The
 * fixture swaps in gNow as the clock and kLink as the access to nodes, so a test moves time by
 * hand and reads the resulting pose from a FakeNode. Data is built by assetkit, put on the engine
 * heap and attached to a player, which installs a callback on the node; the test then calls that
 * callback itself, as no actor is drawn. Clock, link and tick rate are globals, so SetUp sets them
 * and TearDown puts them back or clears them.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/kernel/zfiles.h"
#include "engine/kernel/zkernel.h"
#include "engine/kernel/zresource.h"
#include "engine/sound/lipsync_internal.h"
#include "engine/sound/zsound.h"
#include "engine/sound/zsound_internal.h"
#include "platform/audio/audio.h"
#include "tools/assetkit/lips_writer.h"

namespace {

constexpr int64_t kTicksPerSecond = 1000000;
int64_t gNow = 0;
int64_t TestClock() { return gNow; }

// A stand-in for an actor node: what lip sync reads and writes of it.
struct FakeNode {
  // The odd starting values, 9 and 99, are ones no test expects, so a zero, an identity rotation
  // or a flag of 1 found later must have been written through the link.
  ZLipSyncNodeCallback callback = nullptr;
  void* user = nullptr;
  ZQuaternion rotation{9, 9, 9, 9};
  ZVector offset{9, 9, 9, 9};
  std::vector<std::pair<int, float>> morph;  // last morph update: (target, weight)
  unsigned morphFlags = 99;
  int morphCalls = 0;
};
// ZNodeInstance serves only as a handle here: the pointer really addresses a FakeNode, so it must
// be cast back before it is read.
FakeNode* Fake(ZNodeInstance* n) { return reinterpret_cast<FakeNode*>(n); }
ZNodeInstance* Node(FakeNode& f) { return reinterpret_cast<ZNodeInstance*>(&f); }

const ZLipSyncNodeLink kLink = {
    [](ZNodeInstance* n, void** user) {
      *user = Fake(n)->user;
      return Fake(n)->callback;
    },
    [](ZNodeInstance* n, ZLipSyncNodeCallback cb, void* user) {
      Fake(n)->callback = cb;
      Fake(n)->user = user;
    },
    [](ZNodeInstance* n, const ZQuaternion* q) { Fake(n)->rotation = *q; },
    [](ZNodeInstance* n, const ZVector* v) { Fake(n)->offset = *v; },
    [](ZActorInstance*, ZNodeInstance* n, int count, const uint8_t* targets, const float* weights, unsigned flags) {
      FakeNode* f = Fake(n);
      // Cleared first, so morph holds the latest update alone, while morphCalls goes on counting
      // updates.
      f->morph.clear();
      for (int i = 0; i < count; ++i) f->morph.emplace_back(targets[i], weights[i]);
      f->morphFlags = flags;
      ++f->morphCalls;
    },
};

const std::string& Folder() {
  // Never destroyed: the clean-up at exit still reads it.
  static const std::string& folder = *new std::string([] {
    char tmpl[] = "/tmp/zlipsync_test_XXXXXX";
    const char* made = mkdtemp(tmpl);
    // Registered only when mkdtemp succeeded: after the fallback to /tmp, this clean-up would
    // delete the whole of /tmp.
    if (made) std::atexit([] { std::filesystem::remove_all(Folder()); });
    return std::string(made ? made : "/tmp");
  }());
  return folder;
}

class LipSync : public ::testing::Test {
 protected:
  void SetUp() override {
    zMakeCRCTable();
    // Named after the running test, so Log() finds the messages of that test alone.
    logPath_ = Folder() + "/" + ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".log";
    zkSetLog(zkOpenLog(&stream_, logPath_.c_str(), ZLOG_CREATE));
    ASSERT_EQ(zInitHeap(nullptr, 16u << 20), 1);
    zInitResourceTypes();
    zInitResources();
    oldTicks_ = zkTicksPerSecond;
    zkTicksPerSecond = kTicksPerSecond;
    // Reset for every test, and not to zero, so a start time taken from the clock differs from an
    // unset field.
    gNow = 5 * kTicksPerSecond;
    zsSetLipSyncClock(TestClock);
    zsSetLipSyncNodeLink(&kLink);
  }
  void TearDown() override {
    // Teardown runs against the order of use: resources go before the packages they came from, and
    // both before the heap. Blocks made by Data() are not freed one by one but go with the heap.
    // The log is closed last, so the steps before it can still write to it.
    zFreeAllResources();
    for (ZPackage* p : packages_) zkClosePackage(p, 1);
    zsSetLipSyncNodeLink(nullptr);
    zsSetLipSyncClock(nullptr);
    zkTicksPerSecond = oldTicks_;
    zShutdownHeap();
    zkSetLog(nullptr);
    zkCloseLog(&stream_);
  }
  std::string Log() {
    std::ifstream f(logPath_);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
  }
  // Lip-sync data in an engine-heap block, as a loaded resource would be.
  ZLipSync* Data(const assetkit::Bytes& bytes) {
    void* image = zkHeapAlloc(static_cast<unsigned>(bytes.size()), __FILE__, __LINE__, ZHEAPFLAG_MALLOC);
    std::memcpy(image, bytes.data(), bytes.size());
    EXPECT_EQ(zsCheckLipSyncImage(image, static_cast<int>(bytes.size())), 1);
    return static_cast<ZLipSync*>(image);
  }
  ZPackage* OpenedPackage(const assetkit::PackageWriter& w, const char* name) {
    std::string base = Folder() + "/" + name;
    // Written with the .pc ending but opened by the bare base name, which is what zkOpenPackage is
    // given.
    EXPECT_TRUE(w.Write(base + ".pc"));
    ZPackage* p = zkOpenPackage(base.c_str());
    EXPECT_NE(p, nullptr);
    if (p) packages_.push_back(p);
    return p;
  }
  static void AdvanceMs(int64_t ms) { gNow += ms * kTicksPerSecond / 1000; }

  std::string logPath_;
  ZLogStream stream_{};
  int64_t oldTicks_ = 0;
  std::vector<ZPackage*> packages_;
};

// 3 s of frames: shape f % 256, second value 255 - f, extras f + 1 .. f + 8.
assetkit::LipSyncDesc ThreeSeconds(bool values, bool extras) {
  // 180 frames at 60 a second make 3 s, and the count stays under 256, so no byte wraps. Frame 5,
  // for example, has shape 5, second value 250 and extras 6 to 13.
  assetkit::LipSyncDesc d;
  for (int f = 0; f < 180; ++f) {
    d.shapes.push_back(uint8_t(f));
    if (values) d.values.push_back(uint8_t(255 - f));
    if (extras) {
      std::array<uint8_t, 8> e;
      for (int i = 0; i < 8; ++i) e[i] = uint8_t(f + 1 + i);
      d.extras.push_back(e);
    }
  }
  return d;
}

TEST_F(LipSync, PositionFollowsTheClockAndShiftsByPauses) {
  ZLipSync* data = Data(assetkit::BuildLipSync(ThreeSeconds(false, false)));
  ZLipSyncPlayer player;
  zInitLipSyncPlayerSimple(&player, 0, 10, 1.0f, 0.0f, 0, 1.0f, 0.0f);
  EXPECT_EQ(zGetLipSyncPosition(&player), -1);  // not started

  zAttachLipSync(data, nullptr, &player);
  EXPECT_EQ(player.attachCount, 1);
  // Positions are in 1/1024 s and step by whole frames: 16 ms would be 16 units if counted
  // smoothly, but it still reads 0 because frame 1 starts at 16.7 ms.
  EXPECT_EQ(zGetLipSyncPosition(&player), 0);
  AdvanceMs(16);  // still inside the first 1/60 s
  EXPECT_EQ(zGetLipSyncPosition(&player), 0);
  AdvanceMs(1500 - 16);
  EXPECT_EQ(zGetLipSyncPosition(&player), 90 * 1024 / 60);  // 1536

  EXPECT_EQ(zPauseLipSync(&player, 1), 1);
  AdvanceMs(2000);
  EXPECT_EQ(zGetLipSyncPosition(&player), 1536);  // frozen while paused
  zPauseLipSync(&player, 1);                      // a second pause keeps the first start
  AdvanceMs(0);
  EXPECT_EQ(zPauseLipSync(&player, 0), 1);
  // The clock stood still between the second pause and the resume, so a pause that restarted the
  // count would leave 0 here instead of 2 s.
  EXPECT_EQ(player.pausedTime, 2 * kTicksPerSecond);
  EXPECT_EQ(player.pauseStart, 0);
  EXPECT_EQ(zGetLipSyncPosition(&player), 1536);  // 3.5 s of clock, 1.5 s of speech
  AdvanceMs(1500);
  EXPECT_EQ(zGetLipSyncPosition(&player), -1);    // 3 s: past the last frame
}

// With no clock of its own the timeline keeps the sound module's, the one the
// speech plays by (in a scripted run on a fixed frame time, the frames').
TEST_F(LipSync, WithoutAClockOfItsOwnItKeepsTheSoundModules) {
  ZLipSync* data = Data(assetkit::BuildLipSync(ThreeSeconds(false, false)));
  // Takes away the fixture's clock, so the player has to fall back on the one given to
  // zsSetTestClock.
  zsSetLipSyncClock(nullptr);
  zsSetTestClock(&gNow, kTicksPerSecond);
  ZLipSyncPlayer player;
  zInitLipSyncPlayerSimple(&player, 0, 10, 1.0f, 0.0f, 0, 1.0f, 0.0f);
  zAttachLipSync(data, nullptr, &player);
  EXPECT_EQ(zGetLipSyncPosition(&player), 0);
  AdvanceMs(1500);
  EXPECT_EQ(zGetLipSyncPosition(&player), 90 * 1024 / 60);
  // Counted at that clock's own rate, whatever the engine's.
  int64_t ms = 0;
  zsSetTestClock(&ms, 1000);
  // The clock now starts from 0 at another rate, so the player is set up and attached afresh. 1500
  // ticks at 1000 a second are 1.5 s, or position 1536; at the engine's 1000000 a second they
  // would be 1.5 ms and give position 0.
  zInitLipSyncPlayerSimple(&player, 0, 10, 1.0f, 0.0f, 0, 1.0f, 0.0f);
  zAttachLipSync(data, nullptr, &player);
  ms += 1500;
  EXPECT_EQ(zGetLipSyncPosition(&player), 90 * 1024 / 60);
  // The test clock is a pointer to a local variable, so it must be dropped before the function
  // returns.
  zsSetTestClock(nullptr, 0);
}

TEST_F(LipSync, FrameLookupReadsBothTables) {
  ZLipSync* plain = Data(assetkit::BuildLipSync(ThreeSeconds(false, false)));
  ZLipSync* full = Data(assetkit::BuildLipSync(ThreeSeconds(true, true)));
  ZLipSync* single = Data(assetkit::BuildLipSync(ThreeSeconds(true, false)));
  int shape = -5, value = -5, extra[8];
  // Times are in 1/1024 s. The second value comes back multiplied by 43, so frame 1 gives 254 *
  // 43. Without a match it is 0 if the data has a second table and -1 if it has none.
  struct Case {
    ZLipSync* data;
    float time;
    int result, shape, value, extra0;
  } cases[] = {
      {plain, 17.07f, 1, 1, -1, 0},         // 17.07 x 60 / 1024 = 1.0002: frame 1
      {plain, 17.0f, 1, 0, -1, 0},          // 0.996: frame 0
      {plain, -3.0f, 0, 0, -1, 0},          // negative time: no frame
      {plain, 180 * 1024 / 60.0f, 0, 0, -1, 0},  // just past the data
      {full, 17.07f, 1, 1, 254 * 43, 2},
      {full, 179 * 1024 / 60.0f + 1, 1, 179, 76 * 43, 180},
      {full, 200 * 1024 / 60.0f, 0, 0, 0, 0},
      {single, 34.2f, 1, 2, 253 * 43, 0},   // no extra bytes without flag 0x08
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.time);
    // Filled with a pattern before the call, so an expected 0 shows that the lookup clears the
    // extras even when it finds no frame.
    std::memset(extra, 0x55, sizeof(extra));
    EXPECT_EQ(zGetLipSyncFrame(c.data, c.time, &shape, &value, extra), c.result);
    EXPECT_EQ(shape, c.shape);
    EXPECT_EQ(value, c.value);
    EXPECT_EQ(extra[0], c.extra0);
  }
  // The extra bytes of frame f lie at 48 + frameCount + 9f + 1 .. + 8.
  ASSERT_EQ(zGetLipSyncFrame(full, 5 * 1024 / 60.0f + 1, nullptr, nullptr, extra), 1);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(extra[i], 6 + i);
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(full);
  // In the second table the value comes first and its eight extras follow: frame 5 starts at 48 +
  // 180 + 45 = 273 and holds 255 - 5.
  EXPECT_EQ(bytes[48 + 180 + 9 * 5], 250);
  EXPECT_EQ(zGetLipSyncFrame(nullptr, 0.0f, &shape, &value, extra), 0);
}

TEST_F(LipSync, MorphModeWeighsValuesAboveTheThresholds) {
  // Shapes drive target 10 with scale 2 above threshold 40, second values drive target 7 with
  // scale 0.5 above 100. Frame 0 gives (100 - 40) * 2 / 255, about 0.47, and (200 - 100) * 0.5 /
  // 255, about 0.20. The empty extras are there to make the second table nine bytes a frame.
  assetkit::LipSyncDesc d;
  d.shapes = {100, 40, 41};
  d.values = {200, 10, 0};
  d.extras = {{}, {}, {}};
  ZLipSync* data = Data(assetkit::BuildLipSync(d));
  FakeNode node;
  ZLipSyncPlayer player;
  zInitLipSyncPlayerSimple(&player, ZLIPSYNCPLAYER_MORPHNORMALS, 10, 2.0f, 40.0f, 7, 0.5f, 100.0f);
  EXPECT_EQ(player.flags, ZLIPSYNCPLAYER_MORPH | ZLIPSYNCPLAYER_MORPHNORMALS);
  zAttachLipSync(data, Node(node), &player);
  ASSERT_EQ(node.callback, zLipSyncNodeCallback);

  node.callback(nullptr, Node(node), node.user);
  ASSERT_EQ(node.morph.size(), 2u);
  EXPECT_EQ(node.morph[0].first, 10);
  EXPECT_FLOAT_EQ(node.morph[0].second, 60.0f * 2.0f / 255.0f);
  EXPECT_EQ(node.morph[1].first, 7);
  EXPECT_FLOAT_EQ(node.morph[1].second, 100.0f * 0.5f / 255.0f);  // stride 9 with extra bytes
  EXPECT_EQ(node.morphFlags, 1u);

  AdvanceMs(17);  // frame 1: both at or below their thresholds
  node.callback(nullptr, Node(node), node.user);
  // Weights of 0 are still sent to the node; had the update been skipped, the mouth would keep the
  // shape of frame 0.
  EXPECT_EQ(node.morph[0].second, 0.0f);
  EXPECT_EQ(node.morph[1].second, 0.0f);

  // Paused: the node keeps its pose, no update.
  zPauseLipSync(&player, 1);
  const int calls = node.morphCalls;
  node.callback(nullptr, Node(node), node.user);
  EXPECT_EQ(node.morphCalls, calls);
}

TEST_F(LipSync, RotationModeTurnsAndMovesTheJaw) {
  assetkit::LipSyncDesc d;
  d.shapes = {130, 10};
  d.values = {2, 200};
  ZLipSync* data = Data(assetkit::BuildLipSync(d));
  FakeNode node;
  ZLipSyncPlayer player;
  float angleScale = 1.0f, zero = 0.0f;
  uint32_t a, z;
  // The angle scales are passed as the bit patterns of floats in integer parameters, so they are
  // copied bytewise; a plain conversion would turn 1.0f into the integer 1.
  std::memcpy(&a, &angleScale, 4);
  std::memcpy(&z, &zero, 4);
  // Angle only about x, offset only along y; z below its threshold.
  zInitLipSyncPlayer(&player, 0, 0, a, z, z, 0.0f, 0.01f, 1.0f, 25.0f, 30.0f, 200.0f);
  zAttachLipSync(data, Node(node), &player);
  node.callback(nullptr, Node(node), node.user);
  ZQuaternion expected;
  // Shape 130 less the x threshold of 25 leaves 105, and 255 stands for a quarter turn, so the jaw
  // turns about 37 degrees. Along y, 130 - 30 = 100 times 0.01 moves it by 1; along z, 130 is
  // under 200, so the scale of 1 has no effect.
  zQuaternionFromAnglesXYZ(&expected, 105.0f * 1.5707964f / 255.0f, 0, 0);
  EXPECT_NEAR(node.rotation.x, expected.x, 1e-6);
  EXPECT_NEAR(node.rotation.w, expected.w, 1e-6);
  EXPECT_FLOAT_EQ(node.offset.y, 100.0f * 0.01f);
  EXPECT_EQ(node.offset.z, 0.0f);
  EXPECT_EQ(node.offset.w, 1.0f);

  // Flag 0x10 reads the second table: value 2 is below every threshold.
  player.flags |= ZLIPSYNCPLAYER_SECONDVALUE;
  // Below the thresholds the node is set back to its rest pose rather than left in the last one.
  node.callback(nullptr, Node(node), node.user);
  EXPECT_EQ(node.rotation.x, 0.0f);
  EXPECT_EQ(node.rotation.w, 1.0f);
  EXPECT_EQ(node.offset.y, 0.0f);
}

// Adds 100 where a morph update adds 1, so a single total of 101 proves that both ran once.
void Counting(ZActorInstance*, ZNodeInstance* n, void*) { Fake(n)->morphCalls += 100; }

TEST_F(LipSync, PlayerLetsGoOfTheNodeAfterItsData) {
  assetkit::LipSyncDesc d;
  d.shapes = {255, 255};
  ZLipSync* data = Data(assetkit::BuildLipSync(d));
  FakeNode node;
  node.callback = Counting;
  int mine = 0;
  node.user = &mine;
  ZLipSyncPlayer player;
  zInitLipSyncPlayerSimple(&player, 0, 3, 1.0f, 0.0f, 0, 1.0f, 0.0f);
  zAttachLipSync(data, Node(node), &player);
  // A second attach to the same node restarts it and keeps the node's own callback.
  zAttachLipSync(data, Node(node), &player);
  EXPECT_EQ(player.attachCount, 1);
  // At the second attach the node already carries zLipSyncNodeCallback. Saving that in place of
  // Counting would make the callback call itself.
  EXPECT_EQ(player.savedCallback, Counting);

  node.callback(nullptr, Node(node), node.user);
  EXPECT_EQ(node.morphCalls, 101);  // the saved callback ran first, then the morph
  // Two frames last 33.3 ms, so at 40 ms the next callback ends playback: it restores the node's
  // callback and user pointer and sets the rest pose.
  AdvanceMs(40);                    // frame 2: past the data
  node.callback(nullptr, Node(node), node.user);
  EXPECT_EQ(node.callback, Counting);
  EXPECT_EQ(node.user, &mine);
  EXPECT_EQ(player.attachCount, 0);
  EXPECT_EQ(node.rotation.w, 1.0f);
  EXPECT_EQ(node.offset.x, 0.0f);
  EXPECT_EQ(zDetachLipSync(Node(node), &player), 0);  // no longer driven

  zAttachLipSync(data, Node(node), &player);
  EXPECT_EQ(zDetachLipSync(Node(node), &player), 1);
  EXPECT_EQ(node.callback, Counting);
  EXPECT_EQ(player.attachCount, 0);
}

TEST_F(LipSync, SoundModuleRegistersTheLoader) {
  // The previous clock mode is kept and restored at the end, since the setting outlives this test.
  const bool manual = audio::SetManualClock(true);
  ASSERT_EQ(zInitSoundModule(), 1);
  assetkit::PackageWriter w(0x1234);
  ASSERT_TRUE(assetkit::AddLipSync(w, "hello.lip", assetkit::BuildLipSync(ThreeSeconds(true, false))));
  ZPackage* p = OpenedPackage(w, "lips");
  ASSERT_NE(p, nullptr);
  // No handler is registered by hand here, so the load works only if zInitSoundModule registered
  // one for this type.
  ZLipSync* data = reinterpret_cast<ZLipSync*>(zLoadResource(p, "hello.lip", ZRESOURCETYPE_LIPS, ZRESOURCE_GROUP_NONE));
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(data->frameCount, 180u);
  EXPECT_EQ(data->flags, ZLIPSYNC_SECONDTABLE);
  zFreeResource(&data->header);
  zShutdownSoundModule();
  audio::SetManualClock(manual);
}

using LipSyncMalformed = LipSync;

TEST_F(LipSyncMalformed, DamagedFilesAreRefused) {
  zkRegisterResourceHandlers(ZRESOURCETYPE_LIPS, zLoadLipSync, zFreeLipSync);
  // Past the 48-byte header a file needs one byte per frame, another with flag 0x04, and eight
  // more with 0x08. The first four cases are too short, three of them by a single byte: 10 frames
  // with 0x0C need 100 bytes and get 99. The last two aim at 32-bit sums: 0xFFFFFFF0 is -16 when
  // signed, and 9 * 0x1C71C71C is 4 short of 2^32, so adding 48 wraps to 44.
  struct Case {
    const char* name;
    assetkit::Bytes bytes;
  } cases[] = {
      {"short.lip", assetkit::Bytes(20, 0)},
      {"frames.lip", assetkit::BuildRawLipSync(100, 0, assetkit::Bytes(99, 1))},
      {"second.lip", assetkit::BuildRawLipSync(10, 0x04, assetkit::Bytes(19, 1))},
      {"extra.lip", assetkit::BuildRawLipSync(10, 0x0C, assetkit::Bytes(10 + 89, 1))},
      {"huge.lip", assetkit::BuildRawLipSync(0xFFFFFFF0u, 0x0C, assetkit::Bytes(16, 1))},
      {"wrap.lip", assetkit::BuildRawLipSync(0x1C71C71Cu, 0x0C, assetkit::Bytes(16, 1))},
  };
  assetkit::PackageWriter w(0x99);
  for (const Case& c : cases) w.AddFile(c.name, c.bytes, {assetkit::Tag("LIPS")});
  ZPackage* p = OpenedPackage(w, "bad");
  ASSERT_NE(p, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(zLoadResource(p, c.name, ZRESOURCETYPE_LIPS, ZRESOURCE_GROUP_NONE), nullptr);
  }
  const std::string log = Log();
  EXPECT_NE(log.find("zLoadLipSync: Lip-sync file is too short (20 bytes)"), std::string::npos);
  EXPECT_NE(log.find("zLoadLipSync: 100 frames do not fit in 147 bytes"), std::string::npos);
  // A refused file must not stay behind as a registered resource.
  EXPECT_EQ(zkCountResources(1u << ZRESOURCETYPE_LIPS), 0);
  // An exactly fitting file loads.
  EXPECT_EQ(zsCheckLipSyncImage(assetkit::BuildRawLipSync(10, 0x0C, assetkit::Bytes(100, 1)).data(), 148), 1);
}

}  // namespace

// Input recording and playback, and the random-input generator.
#include "input_fixture.h"

#include "engine/kernel/zmaths.h"

namespace inputtest {
namespace {

// Two recorded channels and one that is not. The third shares Space with the first, so its values
// would show up in the recording's size if it were recorded by mistake.
class Recording : public InputTest {
 protected:
  // The base set-up comes first because maps can be created only once the module and its heap are
  // running.
  void SetUp() override {
    InputTest::SetUp();
    map = ziCreateMap(4);
    fire = ziCreateChannel(map, "Fire", ZINPUTCHANNEL_DIGITAL, ZINPUTMODE_RECORDED, 0, 0, 0);
    turn = ziCreateChannel(map, "Turn", ZINPUTCHANNEL_AXIS, ZINPUTMODE_RECORDED, 0, 0, 0);
    other = ziCreateChannel(map, "Other", ZINPUTCHANNEL_DIGITAL, 0, 0, 0, 0);
    ziBindInput(fire, ziMakeCode(ZIK_SPACE), 0);
    // The first code drives the axis up and the second down: Right alone gives 32760, Left alone
    // -32760.
    ziBindInput(turn, ziMakeCode(ZIK_RIGHT), ziMakeCode(ZIK_LEFT));
    ziBindInput(other, ziMakeCode(ZIK_SPACE), 0);
  }
  ZInputMap* map = nullptr;
  ZInputChannel* fire = nullptr;
  ZInputChannel* turn = nullptr;
  ZInputChannel* other = nullptr;
};

TEST_F(Recording, NoRecordedChannelGivesNoRecording) {
  // The modes change after the channels exist, so the recording must look at them when it is
  // created.
  fire->mode = turn->mode = 0;
  EXPECT_EQ(ziCreateRecording(0), nullptr);
}

TEST_F(Recording, UserDataTooLargeForTheHeapGivesNoRecording) {
  // Just under 2 GiB of user data for each frame cannot come from the fixture's 8 MiB heap; the
  // answer is null.
  EXPECT_EQ(ziCreateRecording(0x7FFFFFFF), nullptr);
}

TEST_F(Recording, RecordAndPlayBackIntoChannelsFoundByName) {
  // Four bytes of user data per frame, the size of the int32_t frame number passed to
  // ziRecordFrame().
  ZInputRecording* r = ziCreateRecording(4);
  ASSERT_NE(r, nullptr);
  const struct {
    bool space, left, right;
  } script[] = {{true, false, false}, {false, true, false}, {true, false, true}};
  int32_t frameNumber = 0;
  for (const auto& s : script) {
    piScriptKey(PIK_SPACE, s.space);
    piScriptKey(PIK_LEFT, s.left);
    piScriptKey(PIK_RIGHT, s.right);
    frame();
    r = ziRecordFrame(r, &frameNumber);
    ++frameNumber;
  }
  // Each frame takes 2 bytes for each of the two recorded channels plus 4 of user data, so three
  // frames take 24. With 8 bytes per recorded channel and 32 fixed, the total is 72.
  EXPECT_EQ(ziGetRecordingSize(r), (2u * 2 + 4) * 3 + 8 * 2 + 32);

  // A new map with the same channel names, in another order, takes the playback.
  ziDestroyMap(map);
  ZInputMap* again = ziCreateMap(3);
  // The new channels have mode 0: playback does not need the recorded mode. They must exist before
  // ziBindRecording(), which finds them by name.
  ZInputChannel* turn2 = ziCreateChannel(again, "Turn", ZINPUTCHANNEL_AXIS, 0, 0, 0, 0);
  ZInputChannel* fire2 = ziCreateChannel(again, "Fire", ZINPUTCHANNEL_DIGITAL, 0, 0, 0, 0);
  ziBindRecording(r);
  const struct {
    int32_t fire, turn;
  } expected[] = {{32760, 0}, {0, -32760}, {32760, 32760}};
  for (int i = 0; i < 3; ++i) {
    int32_t user = -1;
    ASSERT_EQ(ziPlayFrame(r, &user), 0);
    EXPECT_EQ(user, i);
    EXPECT_EQ(fire2->value, expected[i].fire) << i;
    EXPECT_EQ(turn2->value, expected[i].turn) << i;
  }
  // Playing past the end returns 1, and a null user pointer is accepted.
  EXPECT_EQ(ziPlayFrame(r, nullptr), 1) << "past the last frame";
  zkHeapFree(r);
}

TEST_F(Recording, GrowsPastItsFirstBlock) {
  ZInputRecording* r = ziCreateRecording(0);
  for (int i = 0; i < 1801; ++i) {
    piScriptKey(PIK_SPACE, i % 2 == 0);
    frame();
    // The block can move when it grows, so the returned pointer has to replace the old one.
    r = ziRecordFrame(r, nullptr);
    ASSERT_NE(r, nullptr);
  }
  EXPECT_EQ(ziGetRecordingSize(r), 4u * 1801 + 16 + 32);
  ziBindRecording(r);
  for (int i = 0; i < 1801; ++i) {
    ASSERT_EQ(ziPlayFrame(r, nullptr), 0);
    // Space alternates from frame to frame, so a frame lost, doubled or shifted where the block
    // grew would break the pattern. Even frames read 32760 and odd ones 0.
    ASSERT_EQ(fire->value, i % 2 == 0 ? 32760 : 0) << i;
  }
  EXPECT_EQ(ziPlayFrame(r, nullptr), 1);
  // The recording is a heap block owned by the caller.
  zkHeapFree(r);
}

class RandomInput : public InputTest {
 protected:
  // The key numbers the generator forces now, read through a channel.
  std::vector<uint32_t> forcedKeys(const ZInputChannel* ch, uint32_t device = 0) {
    // Finds forced keys by difference: the plain reading ignores the generator, while the reading
    // through a channel includes it. With nothing pressed the plain value is 0, so any other value
    // was forced.
    std::vector<uint32_t> keys;
    for (uint32_t key = 0; key < 228; ++key) {
      int32_t real = 0, seen = 0;
      zReadInputCode(ziMakeCode(key, device), ZINPUT_READSIGNED, &real);
      zGetBindingValue(ch, ziMakeCode(key, device), ZINPUT_READSIGNED, &seen);
      if (seen != real) keys.push_back(key);
    }
    return keys;
  }
};

TEST_F(RandomInput, DrivesOneKeyPerSlotAndRepeatsFromTheSameSeed) {
  ZInputMap* map = ziCreateMap(2);
  ZInputChannel* driven = ziCreateChannel(map, "a", ZINPUTCHANNEL_AXIS, 0, 0, 0, 0);
  ZInputChannel* shielded = ziCreateChannel(map, "b", ZINPUTCHANNEL_AXIS, ZINPUTMODE_NORANDOM, 0, 0, 0);
  ZInputChannel* optional = ziCreateChannel(map, "c", ZINPUTCHANNEL_AXIS, ZINPUTMODE_RANDOMOPT, 0, 0, 0);
  auto run = [&] {
    std::vector<std::vector<uint32_t>> seen;
    // Seeding and enabling both happen inside the run, so that the second run starts from the same
    // state as the first.
    zSetRandomSeed(1234);
    ziEnableRandomInput(1, 0, 1, 0xFFFF, 0.05f, 0.1f, 0.0f, 0.0f);
    for (int i = 0; i < 30; ++i) {
      frame();
      seen.push_back(forcedKeys(driven));
      EXPECT_TRUE(forcedKeys(shielded).empty());
      EXPECT_TRUE(forcedKeys(optional).empty()) << "optional channels only when the flag asks";
    }
    return seen;
  };
  auto first = run();
  size_t active = 0;
  for (const auto& keys : first) {
    // One slot is enabled, so a frame forces at most one key.
    EXPECT_LE(keys.size(), 1u);
    for (uint32_t key : keys) {
      EXPECT_TRUE(ziIsInputKey(ziResolveAlias(key)) || (key >= 207 && key <= 226)) << key;
      EXPECT_FALSE(key >= 163 && key <= 226) << "alias ranges are off without their flags";
    }
    active += keys.size();
  }
  // Without this, a generator that never forced anything would pass every check in the loop.
  EXPECT_GT(active, 0u);
  EXPECT_EQ(run(), first) << "the same seed drives the same keys";

  // The mask holds one bit per device, and 0x2 leaves out device 0.
  ziEnableRandomInput(1, 0, 1, 0x2, 0.05f, 0.1f, 0.0f, 0.0f);  // device 1 only
  for (int i = 0; i < 10; ++i) {
    frame();
    EXPECT_TRUE(forcedKeys(driven, 0).empty());
  }
  ziEnableRandomInput(0, 0, 0, 0, 0, 0, 0, 0);
  frame();
  // Looks at device 1, the one driven until now, to show that switching off releases it.
  EXPECT_TRUE(forcedKeys(driven, 1).empty());
}

TEST_F(RandomInput, ForcedValuesFollowTheReadingTypeAndScale) {
  ZInputMap* map = ziCreateMap(1);
  ZInputChannel* ch = ziCreateChannel(map, "a", ZINPUTCHANNEL_AXIS, 0, 0, 0, 0);
  zSetRandomSeed(99);
  ziEnableRandomInput(1, 0, 1, 0xFFFF, 10.0f, 0.0f, 0.0f, 0.0f);
  std::vector<uint32_t> keys;
  // A key need not be forced in the very first frame, so up to five are tried. No frame runs after
  // one is found, so the readings below all see the same forced value.
  for (int i = 0; i < 5 && keys.empty(); ++i) {
    frame();
    keys = forcedKeys(ch);
  }
  ASSERT_EQ(keys.size(), 1u);
  int32_t digital = 0, absolute = 0, signedValue = 0, half = 0;
  zGetBindingValue(ch, keys[0], ZINPUT_READDIGITAL, &digital);
  zGetBindingValue(ch, keys[0], ZINPUT_READABSOLUTE, &absolute);
  zGetBindingValue(ch, keys[0], ZINPUT_READSIGNED, &signedValue);
  zGetBindingValue(ch, ziMakeCode(keys[0], 0, 50), ZINPUT_READSIGNED, &half);
  EXPECT_EQ(digital, 32760);
  EXPECT_EQ(absolute, signedValue < 0 ? -signedValue : signedValue);
  // The third part of the code is a percentage, applied with integer division: at 50, a value of
  // 32760 would read as 16380.
  EXPECT_EQ(half, signedValue * 50 / 100);
}

}  // namespace
}  // namespace inputtest

// Statistics, rewards and cheats; the save payload; a loaded record's counts
// brought into range together.
#include <gtest/gtest.h>

#include <cstring>

#include "game/characters/player.h"
#include "game/frontend/saveload.h"
#include "game/shell/gameoptions.h"
#include "game/shell/gamestats.h"

namespace {

// Game statistics are kept as numbered words in the global GameStatsRecords, and these tests write
// words directly, call the progress code and read words back. The fixture clears every record and
// resets the act, stage, story flag, play time and last reward before each test, because the code
// under test reads them as globals. Record 0 serves as the stage just played and record 2 holds
// the cheat flags and collected items. Records 2 and 3 are what the save payload carries.
class Progress : public ::testing::Test {
 protected:
  void SetUp() override {
    for (GameStats& r : GameStatsRecords) r.Clear();
    StoryMode = 0;
    CurrentAct = CurrentStage = 1;
    PlayTime = 0.0f;
    LastReward = 0;
  }
};

TEST_F(Progress, ClearSetsItsMarkers) {
  GameStats& r = GameStatsRecords[1];
  r.words[10] = 5;
  r.Clear();
  EXPECT_EQ(r.words[10], 0);
  // A cleared record is not all zeros: word 74 starts at 1.
  EXPECT_EQ(r.words[74], 1);
}

// A record read from a save never shows more hits than shots: the accuracy
// the statistics page and the dummy show stays within 100%. The hit counters
// keep their shares (head, chest, ...) as far as whole numbers allow.
TEST_F(Progress, ClampingKeepsTheHitsWithinTheShots) {
  struct Case {
    const char* what;
    int32_t shots;             // on one weapon's counter
    int32_t hits[2];           // on two body parts' counters
    int32_t after[2];
    bool changed;
  };
  const Case cases[] = {
      {"fewer hits than shots: kept", 10, {3, 4}, {3, 4}, false},
      {"as many hits as shots: kept", 7, {3, 4}, {3, 4}, false},
      {"twice as many hits: halved", 5, {4, 6}, {2, 3}, true},
      {"hits without a shot: none", 0, {9, 1}, {0, 0}, true},
      {"the largest counts: scaled without overflow", 1000, {0x3FFFFFF, 0x3FFFFFF}, {500, 500}, true},
  };
  for (const Case& c : cases) {
    GameStats r;
    r.Clear();
    // Words 20 to 35 count hits and words 36 to 49 count shots. With 5 shots and 4 + 6 hits each
    // hit counter is scaled by 5/10, giving 2 and 3. In the largest case 0x3FFFFFF times 1000 is
    // about 67 billion, so the product needs more than 32 bits.
    r.words[36 + 3] = c.shots;
    r.words[20 + 1] = c.hits[0];
    r.words[20 + 13] = c.hits[1];
    EXPECT_EQ(r.ClampToRanges() > 0, c.changed) << c.what;
    EXPECT_EQ(r.words[20 + 1], c.after[0]) << c.what;
    EXPECT_EQ(r.words[20 + 13], c.after[1]) << c.what;
    int64_t hits = 0, shots = 0;
    // The whole range is summed, so hits moved into another counter would be noticed too.
    for (int i = 20; i <= 35; ++i) hits += r.words[i];
    for (int i = 36; i <= 49; ++i) shots += r.words[i];
    EXPECT_LE(hits, shots) << c.what;
  }
}

// What is added depends on which record is the target and on StoryMode. The source keeps its
// values, so the same stage can be added to one record after another.
TEST_F(Progress, AccumulateByTarget) {
  GameStats& stage = GameStatsRecords[0];
  stage.words[0] = 100;
  stage.words[1] = 7;
  stage.words[5] = 2;
  stage.words[40] = 9;
  stage.words[44] = 9;  // ties: the first index wins
  stage.words[54] = 3;
  stage.words[90] = 0x10;
  PlayTime = 12.5f;
  GameStats& r1 = GameStatsRecords[1];
  GameStats& r2 = GameStatsRecords[2];
  GameStats& r3 = GameStatsRecords[3];
  stage.Accumulate(&r3);
  EXPECT_EQ(r3.words[0], 0) << "outside story play record 3 gets nothing";
  stage.Accumulate(&r2);
  EXPECT_EQ(r2.words[0], 100);
  EXPECT_EQ(r2.words[1], 0) << "word 1 only in story play or into record 1";
  EXPECT_EQ(r2.words[54], 0) << "never into record 2";
  EXPECT_EQ(r2.PlayTime(), 0.0f);
  // The favourite is stored relative to the first shot counter: words 40 and 44 tie at 9, and 40 -
  // 36 = 4.
  EXPECT_EQ(r2.words[52], 4);
  EXPECT_EQ(r2.words[90], 0x10);
  stage.Accumulate(&r1);
  EXPECT_EQ(r1.words[1], 7);
  EXPECT_EQ(r1.words[54], 3);
  EXPECT_EQ(r1.PlayTime(), 12.5f);
  StoryMode = 1;
  stage.Accumulate(&r3);
  EXPECT_EQ(r3.words[0], 100);
  EXPECT_EQ(r3.words[1], 7);
}

TEST_F(Progress, StageRewardsAreGivenOnce) {
  GameStats& r = GameStatsRecords[2];
  CurrentAct = 2;
  EXPECT_EQ(r.AwardStageUnlocks(), 1);
  EXPECT_EQ(LastReward, 10);
  // The record remembers what it has given, so the same act and stage earn nothing a second time.
  EXPECT_EQ(r.AwardStageUnlocks(), 0);
  CurrentAct = 1;
  CurrentStage = 3;
  EXPECT_EQ(r.AwardStageUnlocks(), 2) << "the stage flag of act 1 stage 3";
  EXPECT_EQ(r.words[59], 1);
  EXPECT_EQ(r.AwardStageUnlocks(), 0);
  // The stage's own rewards are used up by now, so the single new one comes from word 3 alone.
  r.words[3] = 25;
  EXPECT_EQ(r.AwardStageUnlocks(), 1);
  EXPECT_EQ(LastReward, 13);
}

TEST_F(Progress, CheatsUnlockByTheirConditions) {
  GameStats& r2 = GameStatsRecords[2];
  // A copy of the cleared record 0: conditions are read from this copy as well as from record 2,
  // while the flags are set in record 2.
  GameStats played = GameStatsRecords[0];
  EXPECT_EQ(played.CheckCheatUnlocks(), 0);
  r2.words[0] = 10000001;
  r2.words[50] = 30;
  // Fourteen counters of 100 each, whose total of 1400 the check stores in word 19.
  for (int i = 5; i <= 18; ++i) r2.words[i] = 100;
  played.words[4] = 25;
  EXPECT_EQ(played.CheckCheatUnlocks(), 1);
  // Cheat n has its flags in word 76 + n: bit 2 means unlocked, bit 1 switched on.
  for (int cheat : {3, 6, 8, 9}) EXPECT_EQ(r2.words[76 + cheat] & 2, 2) << cheat;
  EXPECT_EQ(r2.words[19], 1400);
  EXPECT_EQ(r2.words[76 + 0], 0);
  CurrentAct = 5;
  CurrentStage = 3;
  EXPECT_EQ(played.CheckCheatUnlocks(), 1);
  EXPECT_EQ(r2.words[76 + 0] & 2, 2);
  EXPECT_EQ(r2.words[76 + 7] & 2, 2);
  SetCheatEnabled(4, 1);
  EXPECT_EQ(r2.words[76 + 4], 0) << "a locked cheat cannot be switched on";
  SetCheatEnabled(3, 1);
  // Unlocked and switched on: 2 + 1.
  EXPECT_EQ(r2.words[76 + 3], 3);
  // The cheats are numbered 0 to 9; 10 stands for all of them.
  UnlockCheat(10);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(r2.words[76 + i] & 2, 2);
  ClearCheatFlags();
  for (int i = 0; i < 10; ++i) EXPECT_EQ(r2.words[76 + i], 0);
}

TEST_F(Progress, TheCollectibleCheatNeedsEveryCountedItem) {
  GameStats& r2 = GameStatsRecords[2];
  uint64_t mask = 0;
  for (int act = 1; act <= 5; ++act)
    for (int stage = 1; stage <= 3; ++stage)
      for (int item = 0; item < 4; ++item) {
        // These nine places do not count towards the cheat, which leaves 51 of the 60 bits.
        if ((act == 1 && stage == 2) || (act == 4 && stage == 3) || (act == 4 && stage == 1 && item == 0)) continue;
        // Twelve bits per act and four per stage: act 3, stage 3, item 0 is bit 24 + 8 = 32, the
        // lowest bit of word 91.
        mask |= uint64_t(1) << ((act - 1) * 12 + (stage - 1) * 4 + item);
      }
  const uint64_t almost = mask & ~uint64_t(1);  // act 1 stage 1 item 0 missing
  r2.words[90] = int32_t(uint32_t(almost));
  r2.words[91] = int32_t(uint32_t(almost >> 32));
  GameStatsRecords[0].CheckCheatUnlocks();
  EXPECT_EQ(r2.words[77], 0);
  // The missing bit 0 lies in the low half, so word 91 is already right.
  r2.words[90] = int32_t(uint32_t(mask));
  GameStatsRecords[0].CheckCheatUnlocks();
  EXPECT_EQ(r2.words[77] & 2, 2);
}

TEST_F(Progress, TheSavePayloadIsEightHundredBytesOfVersionTwelve) {
  GameOptions options;
  options.musicVolume = 0.9f;
  options.invertY = 1;
  options.sensitivity = 0.25f;
  options.controllerLayout = 2;
  TheGameOptions = &options;
  GameStatsRecords[2].words[0] = 1234;
  GameStatsRecords[3].words[0] = 5678;
  CSaveLoad save;
  save.BuildPayload();
  uint8_t bytes[800];
  static_assert(sizeof save.payload == 800);
  // Reading raw bytes at fixed offsets pins the layout itself; a reordered field would fail here
  // even if saving and loading still agreed with each other.
  std::memcpy(bytes, &save.payload, 800);
  int32_t word;
  float f;
  std::memcpy(&word, bytes, 4);
  EXPECT_EQ(word, 12);
  std::memcpy(&f, bytes + 12, 4);
  EXPECT_EQ(f, 0.9f);
  std::memcpy(&word, bytes + 44, 4);
  EXPECT_EQ(word, 1);
  std::memcpy(&f, bytes + 56, 4);
  EXPECT_EQ(f, 0.25f);
  std::memcpy(&word, bytes + 60, 4);
  EXPECT_EQ(word, 2);
  std::memcpy(&word, bytes + 64, 4);
  EXPECT_EQ(word, 1234);
  // Each record takes 92 words, 368 bytes: the first starts at 64, the second at 64 + 368 = 432
  // and ends at 800.
  std::memcpy(&word, bytes + 432, 4);
  EXPECT_EQ(word, 5678);

  // Loaded back into fresh options and records.
  options = GameOptions{};
  // Emptied so that the 1234 found afterwards can only have come from the payload.
  GameStatsRecords[2].Clear();
  EXPECT_TRUE(save.ApplyPayload());
  EXPECT_EQ(options.musicVolume, 0.9f);
  EXPECT_EQ(options.invertY, 1);
  EXPECT_EQ(options.controllerLayout, 2);
  EXPECT_EQ(TheHeroChannels.spare[2], 11) << "the hero's buttons follow the loaded layout";
  EXPECT_EQ(GameStatsRecords[2].words[0], 1234);
  // Applying the payload changed the global button layout, which the fixture does not reset.
  SetControllerLayout(0);

  // A payload of another version changes nothing.
  options = GameOptions{};
  GameStatsRecords[2].Clear();
  save.payload.version = 11;
  EXPECT_FALSE(save.ApplyPayload());
  // 0.35 is the default of fresh options, not the 0.9 still held in the payload.
  EXPECT_EQ(options.musicVolume, 0.35f);
  EXPECT_EQ(GameStatsRecords[2].words[0], 0);
  EXPECT_EQ(save.oldVersionNotice, 1);
  // The options are local to this test, so the global pointer must not outlive them.
  TheGameOptions = nullptr;
}

TEST_F(Progress, AnsweringNoReturnsToIdleWithoutSaving) {
  CSaveLoad save;
  save.BeginSave();
  EXPECT_EQ(save.state, CSaveLoad::SAVE_CONFIRM);
  // 2 answers no and 1 answers yes; the state is looked at after the Update that follows.
  save.Answer(2);
  save.Update();
  EXPECT_EQ(save.state, CSaveLoad::IDLE);
  save.BeginLoad();
  save.Answer(1);
  save.Update();
  EXPECT_EQ(save.state, CSaveLoad::FADE_BEFORE_LOAD);
}

}  // namespace

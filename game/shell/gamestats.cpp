// Statistics records, stage rewards and cheat unlocks.
#include "game/shell/gamestats.h"

#include <cstring>

GameStats GameStatsRecords[4] = {};
int32_t LastReward = 0;
int32_t CurrentAct = 1;
int32_t CurrentStage = 1;
int32_t StoryMode = -1;  // -1 until the front end or a stage decides
float PlayTime = 0.0f;

namespace {
// Ten words from here, 76 to 85, hold one cheat each: bit 1 is set once it is unlocked, bit 0
// while it is switched on.
constexpr int kCheatWord = 76;
constexpr int kRewardMask = 73;
// This word holds the bits of a float, so integer sums over the record must step around it.
constexpr int kPlayTimeWord = 53;

// value is a bit number of the reward mask in kStageRewards, but an offset from word 58 in
// kStageFlags: {2, 2, 7} marks word 65. A stage stands in only one of the two tables.
struct StageRow {
  int32_t act, stage, value;
};
constexpr StageRow kStageRewards[] = {{1, 1, 9}, {2, 1, 10}, {2, 3, 12}, {3, 2, 13}, {4, 1, 14}, {5, 1, 15}, {5, 3, 16}};
constexpr StageRow kStageFlags[] = {{1, 3, 1}, {2, 2, 7}, {3, 1, 5}, {3, 3, 9}, {4, 2, 13}, {5, 2, 3}};

GameStats& totals2() { return GameStatsRecords[2]; }
bool unlocked(int n) { return (totals2().words[kCheatWord + n] & 2) != 0; }
void unlock(int n) { totals2().words[kCheatWord + n] |= 2; }
// The casts to unsigned stop a set top bit in word 90 from spreading into the upper half.
uint64_t collectibles(const GameStats& s) { return uint64_t(uint32_t(s.words[90])) | uint64_t(uint32_t(s.words[91])) << 32; }
}  // namespace

float GameStats::PlayTime() const {
  float f;
  std::memcpy(&f, &words[kPlayTimeWord], 4);
  return f;
}

void GameStats::AddPlayTime(float seconds) {
  const float f = PlayTime() + seconds;
  std::memcpy(&words[kPlayTimeWord], &f, 4);
}

void GameStats::Clear() {
  std::memset(words, 0, sizeof words);
  words[52] = 0;
  // Word 74 is the only one that starts at 1.
  words[74] = 1;
  reinterpret_cast<uint8_t*>(&words[86])[0] = 0;
}

// The source is record 0, whichever record the call is made on.
void GameStats::Accumulate(GameStats* target) {
  const GameStats& source = GameStatsRecords[0];
  // A StoryMode of -1 (undecided) counts as story play here.
  if (target == &GameStatsRecords[3] && !StoryMode) return;
  const bool full = StoryMode || target == &GameStatsRecords[1];
  target->words[0] += source.words[0];
  if (full) {
    target->words[1] += source.words[1];
    target->words[2] += source.words[2];
  }
  // These two words are bit sets, so they are merged; adding would carry into other bits.
  target->words[90] |= source.words[90];
  target->words[91] |= source.words[91];
  // Word 19 is skipped: CheckCheatUnlocks works it out again from words 5 to 18.
  for (int i = 3; i <= 18; ++i) target->words[i] += source.words[i];
  for (int i = 20; i <= 51; ++i) target->words[i] += source.words[i];
  // Finds the largest of words 36 to 49 and stores its distance from 36: word 38 leading gives 2.
  // On a tie the lower index wins.
  int32_t best = 36;
  for (int i = 37; i <= 49; ++i)
    if (target->words[i] > target->words[best]) best = i;
  target->words[52] = best - 36;
  if (full) target->AddPlayTime(::PlayTime);
  if (target != &GameStatsRecords[2]) {
    target->words[54] += source.words[54];
    target->words[55] += source.words[55];
  }
}

// Returns 1 for a new reward, with LastReward set, 2 for a new stage mark, 0 for nothing. The mask
// bit or the mark blocks a second grant: row {2, 1, 10} sets bit 10 once.
int32_t GameStats::AwardStageUnlocks() {
  bool earned = false;
  if (words[3] >= 25 && !(words[kRewardMask] & 0x08)) {
    words[kRewardMask] |= 0x08;
    LastReward = 13;
    earned = true;
  }
  for (const StageRow& row : kStageRewards) {
    if (row.act != CurrentAct || row.stage != CurrentStage) continue;
    if (words[kRewardMask] & (1 << row.value)) continue;
    words[kRewardMask] |= 1 << row.value;
    LastReward = row.value;
    return 1;
  }
  for (const StageRow& row : kStageFlags) {
    if (row.act != CurrentAct || row.stage != CurrentStage) continue;
    if (words[58 + row.value] != 0) continue;
    words[58 + row.value] = 1;
    return 2;
  }
  return earned ? 1 : 0;
}

// Most conditions read the totals in record 2, but cheats 2 and 8 read the record the call is made
// on. Returns 1 only if a cheat was newly unlocked.
int32_t GameStats::CheckCheatUnlocks() {
  GameStats& r2 = totals2();
  int32_t result = 0;
  const auto grant = [&](int n, bool condition) {
    if (!unlocked(n) && condition) {
      unlock(n);
      result = 1;
    }
  };
  const bool finalStage = CurrentAct == 5 && CurrentStage == 3;
  grant(0, finalStage);
  uint64_t wanted = 0;
  for (int act = 1; act <= 5; ++act)
    for (int stage = 1; stage <= 3; ++stage) {
      if ((act == 1 && stage == 2) || (act == 4 && stage == 3)) continue;
      for (int item = 0; item < 4; ++item) {
        if (act == 4 && stage == 1 && item == 0) continue;
        // Each act takes 12 bits and each stage 4: act 2, stage 3, item 1 is bit 12 + 8 + 1 = 21.
        wanted |= uint64_t(1) << ((act - 1) * 12 + (stage - 1) * 4 + item);
      }
    }
  grant(1, (collectibles(r2) & wanted) == wanted);
  bool allTop = true;
  for (int i = 59; i <= 71; ++i) allTop = allTop && words[i] == 4;
  grant(2, allTop);
  grant(3, r2.words[0] > 10000000);
  grant(6, r2.words[50] > 29);
  grant(7, finalStage && reinterpret_cast<const uint8_t*>(&r2.words[86])[0] == 0);
  grant(8, words[4] > 24);
  int32_t sum = 0;
  for (int i = 5; i <= 18; ++i) sum += r2.words[i];
  r2.words[19] = sum;
  grant(9, sum >= 1000);
  return result;
}

namespace {
// A count beyond this is no count that play makes; the statistics pages add
// up to 32 of them, which stays within 31 bits.
constexpr int32_t kMaxCount = 0x3FFFFFF;
// A hundred thousand hours.
constexpr float kMaxPlayTime = 360000000.0f;

int32_t clampWord(int32_t* word, int32_t low, int32_t high) {
  const int32_t before = *word;
  *word = before < low ? low : before > high ? high : before;
  return *word != before ? 1 : 0;
}
}  // namespace

int32_t GameStats::ClampToRanges() {
  int32_t changed = 0;
  // Damage, evidence, arrests, executions, kills, their sum, hits, shots and birds.
  for (int i = 0; i <= 51; ++i) changed += clampWord(&words[i], 0, kMaxCount);
  // Enemies met and the damage that could have been done.
  for (int i = 54; i <= 55; ++i) changed += clampWord(&words[i], 0, kMaxCount);
  // Every hit came from a shot: more hits than shots (the accuracy above 100%)
  // scales the sixteen hit counters down to the shots, keeping their shares.
  int64_t hits = 0, shots = 0;
  for (int i = 20; i <= 35; ++i) hits += words[i];
  for (int i = 36; i <= 49; ++i) shots += words[i];
  if (hits > shots)
    for (int i = 20; i <= 35; ++i) {
      // The counts were clamped above, so the 64-bit product cannot overflow. With 40 hits and 20
      // shots a counter of 30 becomes 15; rounding down keeps the sum within the shots.
      const int32_t scaled = int32_t(int64_t(words[i]) * shots / hits);
      changed += scaled != words[i] ? 1 : 0;
      words[i] = scaled;
    }
  // The favourite weapon: one of the fourteen whose shots are counted.
  changed += clampWord(&words[52], 0, 13);
  // The furthest story step reached.
  changed += clampWord(&words[57], 0, kMaxCount);
  // The stage marks and the challenge grades (0 to 5).
  for (int i = 58; i <= 72; ++i) changed += clampWord(&words[i], 0, 5);
  const float time = PlayTime();
  // Written as a negated range so that a NaN, which fails both comparisons, is caught too; it
  // becomes 0.
  if (!(time >= 0.0f && time <= kMaxPlayTime)) {
    const float fixed = time > kMaxPlayTime ? kMaxPlayTime : 0.0f;
    std::memcpy(&words[kPlayTimeWord], &fixed, 4);
    ++changed;
  }
  return changed;
}

void ClearCheatFlags() {
  for (int n = 0; n < 10; ++n) totals2().words[kCheatWord + n] = 0;
}

void UnlockCheat(int32_t n) {
  // 10 stands for all the cheats; other values outside 0 to 9 are ignored.
  if (n == 10) {
    for (int i = 0; i < 10; ++i) unlock(i);
  } else if (n >= 0 && n < 10) {
    unlock(n);
  }
}

void SetCheatEnabled(int32_t n, int32_t on) {
  for (int i = 0; i < 10; ++i) {
    if (n != 10 && n != i) continue;
    int32_t& w = totals2().words[kCheatWord + i];
    // A cheat that is still locked cannot be switched on.
    if (!(w & 2)) continue;
    if (on)
      w |= 1;
    else
      w &= ~1;
  }
}

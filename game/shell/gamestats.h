// Progress statistics and unlockable rewards: four records of 92 words
// (record 0 the stage being played, 1-3 the totals) and the ten cheats.
#pragma once

#include <cstdint>

struct GameStats {
  int32_t words[92];

  float PlayTime() const;
  void AddPlayTime(float seconds);
  void Clear();
  void Accumulate(GameStats* target);
  int32_t AwardStageUnlocks();
  int32_t CheckCheatUnlocks();
  // Brings a record read from outside (a save) into the ranges play can
  // give it: counts from 0 to a bound that their sums cannot overflow, the
  // favourite weapon and the challenge grades within their tables, a play
  // time that is a number of seconds. Flag and bit words are kept as they
  // are. The number of words that had to change.
  int32_t ClampToRanges();
};
static_assert(sizeof(GameStats) == 368, "a statistics record is 92 words");

extern GameStats GameStatsRecords[4];
extern int32_t LastReward;
// Act and stage just played, story play and the main game's play time (the
// main game state keeps them).
extern int32_t CurrentAct;
extern int32_t CurrentStage;
extern int32_t StoryMode;
extern float PlayTime;

void ClearCheatFlags();
void UnlockCheat(int32_t n);
void SetCheatEnabled(int32_t n, int32_t on);

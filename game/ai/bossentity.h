// The stage bosses: enemies whose health is split into a few equal bars. The
// boss follows its health from update to update, moves on to the next bar when
// one is emptied (carrying any overdraft into it), raises its AI's phase for
// every bar lost but the last, and flags the update in which a bar went so
// that the level's conditions can react.
#pragma once

#include <cstdint>

#include "game/ai/npcentity.h"

class BossEntity : public EnemyEntity {
 public:
  static constexpr int32_t kMaxBars = 5;

  BossEntity(const char* name, int32_t kind);
  void OnLoad(CTWorld* world, int pass) override;
  void Update() override;
  // A hit on a boss: the AI's phase limit caps it (nothing once the phase's
  // count has reached it), Castrel cannot be killed while his fight of the
  // action mode runs (he is left on 10 health), no hit reaches past the
  // current bar, and the phase's count grows by what was dealt.
  HealthLoss LimitHealthLoss(int32_t loss, int32_t health) override;
  // The bar bookkeeping of one update, after the enemy's own update.
  void UpdateBars();

  int32_t healthBarCount = 0;
  // The bar taking damage now; bars go from the highest index down to 0, -1
  // once the last one is empty.
  int32_t currentBar = 0;
  int32_t healthPerBar = 0;
  int32_t healthBars[kMaxBars] = {0, 0, 0, 0, 0};
  int32_t lastHealth = 0;
  // 1 only in the update in which a bar was emptied.
  int32_t barLost = 0;
};

// The level's bar count made usable: below 1 there is nothing to divide the
// health by and above 5 the bars do not fit, so such values are clamped into
// 1..5 and logged with the boss's name CRC.
int32_t ClampedHealthBarCount(int32_t count, uint32_t nameCrc);

// The node factory's maker of the boss classes 54-59 (null for others).
CharacterEntity* CreateBossCharacter(const char* name, int32_t kind, int32_t classId);


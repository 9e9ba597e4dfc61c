// Burst lengths, aim errors, the aim blend and the speech queue's rule.
#include "game/ai/aisenses.h"

#include <cmath>

namespace {

// Computes burst lengths, aim errors and the aim blend, and guards the one-slot speech queue. The
// random fractions and the queue's slot come in as arguments, so nothing here keeps state between
// calls and equal inputs give equal results. In the burst tables the index is the weapon kind, and
// the empty pairs at the end yield bursts of 0.
constexpr AIBurstPair kGeneral[AIBurstTable::kWeaponKinds] = {
    {3, 3}, {3, 3}, {6, 5}, {10, 6}, {5, 6}, {1, 1}, {8, 0}, {6, 6}, {20, 20}, {20, 20}, {4, 2}, {4, 1},
    {4, 1}, {1, 1}, {1, 1}, {}, {}, {}, {}, {}, {}, {}, {}};
constexpr AIBurstPair kGang[AIBurstTable::kWeaponKinds] = {
    {2, 1}, {2, 1}, {2, 1}, {2, 1}, {1, 1}, {2, 1}, {2, 1}, {6, 6}, {7, 4}, {5, 9}, {4, 8}, {3, 3},
    {4, 4}, {1, 1}, {1, 1}, {}, {}, {}, {}, {}, {}, {}, {}};
constexpr AIBurstPair kRussian[AIBurstTable::kWeaponKinds] = {
    {4, 1}, {4, 1}, {4, 1}, {6, 2}, {3, 1}, {1, 1}, {4, 2}, {4, 2}, {3, 3}, {3, 3}, {4, 1}, {4, 1},
    {4, 1}, {1, 1}, {1, 1}, {}, {}, {}, {}, {}, {}, {}, {}};

// The sign of a draw, 0 counting as positive.
float SignOf(float r) { return r < 0.0f ? -1.0f : 1.0f; }

}  // namespace

AIBurstTable::AIBurstTable(int32_t characterKind)
    : pairs(characterKind >= 4 && characterKind <= 6   ? kGang
            : characterKind >= 7 && characterKind <= 9 ? kRussian
                                                       : kGeneral) {}

int32_t AIBurstTable::Burst(int32_t weaponKind, float r) const {
  if (weaponKind < 0 || weaponKind >= kWeaponKinds) return 0;
  const AIBurstPair& p = pairs[weaponKind];
  // The general table's {10, 6} gives 13 at r = 0.5 and 15 at r = 0.99; the full 16 needs r = 1.
  return int32_t(float(p.base) + r * float(p.spread));
}

bool QueueSpeechInto(int32_t* pending, int32_t* event, int32_t newEvent) {
  // A refusal leaves both the flag and the waiting event untouched.
  if (*pending && newEvent != SPEECH_DIE) return false;
  *pending = 1;
  *event = newEvent;
  return true;
}

ZVector BuddyAimError(float spread, const float r[3], float distance) {
  float e = spread, m = 60.0f;
  // Both parts shrink with distance and meet the fixed values at 2000, so there is no jump. At
  // 1000 with spread 1, e is 0.5 and m is 30: r = 0.2 gives 10 + 30 = 40, r = -0.2 gives -40.
  if (distance < 2000.0f) {
    e = distance * spread * 0.0005f;
    m = distance * 0.03f;
  }
  return ZVector{r[0] * e * 100.0f + SignOf(r[0]) * m, r[1] * e * 100.0f + SignOf(r[1]) * m * 0.5f,
                 r[2] * e * 100.0f + SignOf(r[2]) * m, 1.0f};
}

ZVector CoverAimError(float spread, const float r[3]) {
  // The 25 is added after scaling, so the vertical error centres above the target whatever the
  // spread.
  return ZVector{r[0] * spread * 100.0f, r[1] * spread * 100.0f + 25.0f, r[2] * spread * 100.0f, 1.0f};
}

float AimBlendRate(float a, float distance, float dt) {
  float rate = (2.0f * a + 1.5f) * dt;
  // The extra share grows from nothing at 300 to everything at 80, so the rate has no step at
  // either end. A rate of 0.05 at distance 190 becomes 0.05 + 0.95 x 110 / 220 = 0.525.
  if (distance < 80.0f)
    rate = 1.0f;
  else if (distance < 300.0f)
    rate = rate + (1.0f - rate) * (300.0f - distance) / 220.0f;
  // A long dt can push the rate past 1, which would carry the aim point beyond its target.
  return rate > 1.0f ? 1.0f : rate;
}

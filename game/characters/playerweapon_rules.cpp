// The hero's weapon-handling rules (see playerweapon_rules.h).
#include "game/characters/playerweapon_rules.h"

#include <algorithm>
#include <initializer_list>

namespace {
bool anyOf(int32_t v, std::initializer_list<int32_t> list) {
  return std::find(list.begin(), list.end(), v) != list.end();
}
}  // namespace

int32_t AddToAmmoReserve(int32_t reserve, int32_t rounds) {
  // Summed in 64 bits so that large counts cannot overflow before the clamp: 480 plus 60 gives
  // 500.
  const int64_t sum = int64_t(reserve) + int64_t(rounds);
  return int32_t(std::clamp<int64_t>(sum, 0, kAmmoReserveCap));
}

float StepRefireTimer(float t, float seconds) {
  t -= seconds;
  // Ends on exactly 0, which PlayerEntity's tests of refireTimer != 0.0f rely on.
  return t > 0.0f ? t : 0.0f;
}

TriggerResult StepTrigger(const TriggerInput& in, int32_t* burst) {
  TriggerResult r;
  r.pulled = in.automatic ? in.held : in.pressed;
  if (r.pulled && in.allowed) {
    if (in.automatic) {
      // CountBurstShot takes the burst from 3 to 0 over three shots; the next held step turns 0
      // into -1, which blocks firing until release restores 3.
      if (*burst == 0) *burst = -1;  // the burst is over until the button is up
      r.fires = *burst >= 0;
    } else {
      r.fires = true;
    }
  }
  if (in.automatic ? !in.held : !in.pressed) {
    r.release = true;
    if (in.automatic) *burst = kBurstLength;
  }
  return r;
}

void CountBurstShot(bool automatic, int32_t* burst) {
  if (automatic && *burst > 0) --*burst;
}

int32_t ShotgunShellsToLoad(int32_t clipSize, int32_t clip, int32_t rounds) {
  // rounds includes those already in the clip: size 8, clip 2 and rounds 5 load 3.
  const int32_t n = std::min(clipSize - clip, rounds - clip);
  return n > 0 ? n : 0;
}

bool IsTwoHandedKind(int32_t k) { return anyOf(k, {5, 6, 7, 10, 11, 12}); }

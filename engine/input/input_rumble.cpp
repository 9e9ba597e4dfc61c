// Rumble effects: per pad a list of up to eight effects timed against the
// module's own rumble clock, which can be paused (nesting) while the game
// is. The effects are kept for the caller; no motor is driven from them.
#include "engine/input/input_internal.h"
#include "engine/kernel/zkernel.h"

#include <cstring>

namespace {

struct RumbleClock {
  int64_t ticks;
  int64_t lastAdvance;
  int32_t pauseCount;
  int32_t firstAdvance;
};

ZPadRumble gRumble[ZINPUT_PADS];
RumbleClock gClock;

int64_t ticksPerMs() {
  int64_t perMs = zkTicksPerSecond / 1000;
  return perMs > 0 ? perMs : 1;
}

}  // namespace

void zClearRumbleState() {
  std::memset(gRumble, 0, sizeof gRumble);
  gClock = RumbleClock{};
  gClock.firstAdvance = 1;
}

int ziAddRumble(int pad, int motor, int strength, int durationMs, int attackPercent, int fadePercent, int delayMs,
                int value) {
  if (pad < 0 || pad >= ZINPUT_PADS || strength == 0) return 0;
  ZPadRumble& record = gRumble[pad];
  ZRumbleEffect* effect = nullptr;
  for (ZRumbleEffect& e : record.effects) {
    if (e.strength == 0) {
      effect = &e;
      break;
    }
  }
  if (!effect) return 0;
  *effect = ZRumbleEffect{};
  effect->strength = strength;
  effect->motor = motor;
  effect->duration = static_cast<int64_t>(durationMs) * ticksPerMs();
  effect->delay = static_cast<int64_t>(delayMs) * ticksPerMs();
  if (attackPercent == -1) {
    effect->attackEnd = effect->fadeStart = 500 - 5 * fadePercent;
  } else {
    effect->attackEnd = attackPercent * 10;
    effect->fadeStart = (100 - attackPercent - fadePercent) * 10;
  }
  effect->value = value;
  effect->start = gClock.ticks;
  ++record.count;
  return 1;
}

int ziAddRumbleList(int pad, int count, const int32_t* records) {
  if (!records || count <= 0) return 0;
  int added = 0;
  for (int i = 0; i < count; ++i) {
    const int32_t* r = records + 7 * i;
    added += ziAddRumble(pad, r[0], r[1], r[2], r[3], r[4], r[5], r[6]);
  }
  return added;
}

void ziPauseRumble() { ++gClock.pauseCount; }

void ziResumeRumble() {
  // A resume without a pause would otherwise leave the clock needing two
  // pauses to stop.
  if (gClock.pauseCount > 0) --gClock.pauseCount;
}

void ziClearRumble(int pad) {
  if (pad == -1) {
    std::memset(gRumble, 0, sizeof gRumble);
    return;
  }
  if (pad >= 0 && pad < ZINPUT_PADS) std::memset(&gRumble[pad], 0, sizeof gRumble[pad]);
}

void zUpdateRumbleClock() {
  int64_t now = ziClock();
  if (gClock.firstAdvance) {
    gClock.firstAdvance = 0;
    gClock.lastAdvance = now;
    return;
  }
  int64_t elapsed = now - gClock.lastAdvance;
  if (elapsed < zkTicksPerSecond / 15) return;
  gClock.lastAdvance = now;
  if (gClock.pauseCount == 0) gClock.ticks += elapsed;
}

const ZPadRumble* ziGetPadRumble(int pad) {
  if (pad < 0 || pad >= ZINPUT_PADS) return nullptr;
  return &gRumble[pad];
}

int64_t ziGetRumbleClock() { return gClock.ticks; }

int ziGetRumblePauseCount() { return gClock.pauseCount; }

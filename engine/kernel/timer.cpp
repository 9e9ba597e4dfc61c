// The engine clock and profile counters.
#include "engine/kernel/zkernel_internal.h"
#include "platform/os/os.h"

// Reads the engine clock, turns tick counts into rates, milliseconds and pixel distances, and
// averages timed intervals in batches. zInitTimer has to run before the conversions, since they
// scale by zkTicksPerSecond, which is 0 until then. zkGetTicks and zkGetElapsedTicks both go by
// zkClockKind, so two readings compare only when taken under the same kind.
int zkClockKind = 0;
int64_t zkTicksPerSecond = 0;

static ZDISPLAYHEIGHTFUNC gDisplayHeight = nullptr;
static ZFRAMECOUNTERFUNC gFrameCounter = nullptr;
static ZDISPLAYWINDOWEDFUNC gDisplayWindowed = nullptr;

void zkSetDisplayQueries(ZDISPLAYHEIGHTFUNC height, ZFRAMECOUNTERFUNC frameCounter, ZDISPLAYWINDOWEDFUNC windowed) {
  gDisplayHeight = height;
  gFrameCounter = frameCounter;
  gDisplayWindowed = windowed;
}

int zkDisplayIsWindowed() { return gDisplayWindowed ? gDisplayWindowed() : 0; }

uint32_t zkGetDisplayFrameCounter() { return gFrameCounter ? gFrameCounter() : 0; }

void zInitTimer() {
  // The system's monotonic clock stands in for the calibrated processor
  // counter: it runs at one constant, known rate on every core, so no
  // calibration wait is needed.
  zkTicksPerSecond = static_cast<int64_t>(osGetClockFrequency());
  zkClockKind = ZCLOCK_PERFORMANCE;
  zkPrintf("zInitTimer: Using *performance* timer (%.2f Khz)\n",
           static_cast<double>(static_cast<float>(zkTicksPerSecond) * 0.001f));
}

int64_t zkGetTicks() {
  if (zkClockKind == ZCLOCK_TICKER) return static_cast<int64_t>(osGetTickCountMs());
  return static_cast<int64_t>(osGetClockTicks());
}

int64_t zkGetElapsedTicks(int64_t start, int64_t end) {
  if (end >= start) return end - start;
  uint64_t largest = zkClockKind == ZCLOCK_PERFORMANCE ? 0xFFFFFFFFFFFFFFFFull : 0xFFFFFFFFull;
  return static_cast<int64_t>((largest - static_cast<uint64_t>(start)) + static_cast<uint64_t>(end));
}

float zkTicksToRate(int64_t interval) {
  if (interval == 0) return 0.0f;
  // The integer division cuts to whole hundredths: at 1,000,000 ticks per second an interval of
  // 16,667 gives 5999, so 59.99.
  int64_t hundredths = (zkTicksPerSecond * 100) / interval;
  return static_cast<float>(hundredths) * 0.01f;
}

float zkTicksToMs(int64_t ticks) {
  float t = static_cast<float>(ticks);
  float rate = static_cast<float>(zkTicksPerSecond);
  return t * 1000.0f / rate;
}

int64_t zkMsToTicks(float ms) {
  float r = static_cast<float>(zkTicksPerSecond) * ms * 0.001f;
  return static_cast<int64_t>(r);
}

float zkTicksToPixels(int64_t ticks, float unitsPerSecond, float scale) {
  // With no height query installed the scale stays 0, and so does the result.
  if (scale == 0.0f) scale = static_cast<float>(gDisplayHeight ? gDisplayHeight() : 0);
  return static_cast<float>(ticks) / (static_cast<float>(zkTicksPerSecond) / unitsPerSecond) * scale;
}

void zkSleep(unsigned int ms) { osSleep(ms); }

ZProfileCounter* zkInitProfileCounter(ZProfileCounter* c, int batchSize) {
  // start is left unset, so zkStartProfileCounter has to run before the first stop.
  c->average = 0;
  c->total = 0;
  c->count = 0;
  c->batchSize = batchSize;
  return c;
}

void zkStartProfileCounter(ZProfileCounter* c) { c->start = zkGetTicks(); }

int zkStopProfileCounter(ZProfileCounter* c, int sample) {
  // Added even when sample is 0, so several start and stop pairs can build up one sample.
  c->total += zkGetElapsedTicks(c->start, zkGetTicks());
  if (!sample) return 0;
  if (++c->count >= c->batchSize) {
    // A batch size of 0 completes on every sample with average 0 instead of dividing by zero.
    c->average = c->batchSize ? c->total / c->batchSize : 0;
    c->total = 0;
    c->count = 0;
    return 1;
  }
  return 0;
}

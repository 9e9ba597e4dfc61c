// Lip sync internals shared by its files and its tests.
#pragma once

#include <cstdint>

// The clock lip-sync players read: the engine clock unless a test installs
// its own (null restores the engine clock). Ticks per second stay the
// engine's.
using ZLipSyncClock = std::int64_t (*)();
void zsSetLipSyncClock(ZLipSyncClock clock);

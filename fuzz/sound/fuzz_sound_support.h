// What every sound fuzz target needs: an engine heap, the resource lists and the
// sound module on the mixer's manual clock, made once per process.
#pragma once

#include <cstddef>
#include <cstdint>

// Starts everything on the first call.
void FuzzSoundStart();
// A heap block holding a copy of the bytes (null when empty or out of memory).
void* FuzzHeapCopy(const uint8_t* data, size_t size);
// Mixes some output on the manual clock and advances the per-frame services.
void FuzzSoundRun(int steps);

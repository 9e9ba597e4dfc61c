// The pieces of the debug pages that are worked out before drawing: the
// controller channel names, the memory graph's points and the lines of the
// package fragmentation page.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int kNamedChannels = 21;
extern const char* const ControllerChannelNames[kNamedChannels];

// Point i (0..89) of a memory graph: the oldest sample comes first, the
// graph spans 530 units from x = -265 and reaches from y = 70 (nothing) down
// to y = -190 (the whole heap), scrolling by one point over a sample period.
void MemoryGraphPoint(int32_t i, int32_t historyIndex, float sampleTimer, const int32_t* history, int32_t heapSize,
                      float* x, float* y);

struct PakFragEntry {
  const char* name;
  uintptr_t address;
  uint32_t size;
  bool soundBanks;
};
struct PakFragLine {
  bool gap;
  const char* name;  // null for a gap
  uintptr_t address;
  uint32_t size;
  bool soundBanks;
};
// Sorts the packages by address (equal ones keep their order) and returns the
// lines: a gap line before a package when more than 128 bytes lie between the
// previous one's end and its start, then the package. At most `room` lines.
int32_t BuildPakFragLines(PakFragEntry* entries, int32_t count, PakFragLine* out, int32_t room);

// Context words, log flags and printable copies.
#include "engine/kernel/zkernel.h"

int zkContextValues[3] = {4, -1, 1};
int zkContextDepth = 0;
static int gContextStack[5][3];

void zkSetContextValues(int first, int second, int third) {
  zkContextValues[0] = first;
  zkContextValues[1] = second;
  zkContextValues[2] = third;
}

int zkPushContextValues(int first, int second, int third) {
  // Five saved triples; callers keep within them, but a deeper push only
  // replaces the values instead of writing past the stack.
  if (zkContextDepth < 5) {
    for (int i = 0; i < 3; ++i) gContextStack[zkContextDepth][i] = zkContextValues[i];
    ++zkContextDepth;
  }
  zkSetContextValues(first, second, third);
  return zkContextDepth;
}

void zkPopContextValues() {
  if (zkContextDepth <= 0) return;
  --zkContextDepth;
  for (int i = 0; i < 3; ++i) zkContextValues[i] = gContextStack[zkContextDepth][i];
}

void zkSetLogFlags(ZLogStream* stream, unsigned int mask, unsigned int bits) {
  if (!stream) stream = zkGetLog();
  stream->flags = (stream->flags & ~mask) | (bits & mask);
}

char* zkCopyPrintable(const void* source, unsigned int length, char* destination, unsigned int size) {
  if (!destination || size == 0) return destination;
  if (!source) {
    destination[0] = 0;
    return destination;
  }
  const unsigned char* s = static_cast<const unsigned char*>(source);
  unsigned int n = length < size - 1 ? length : size - 1;
  for (unsigned int i = 0; i < n; ++i) destination[i] = s[i] < 32 ? '.' : static_cast<char>(s[i]);
  destination[n] = 0;
  return destination;
}

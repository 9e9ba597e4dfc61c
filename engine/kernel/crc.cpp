// The name hash: one CRC-32 (polynomial 0x04C11DB7, most significant bit
// first, initial value 0, no final XOR) for every name the engine looks up.
#include "engine/kernel/zkernel.h"

// Holds the remainder for each possible top byte. It is all zero until zMakeCRCTable runs, and
// every string hash would then come out as 0, so that call must precede any lookup by name.
static uint32_t zCRCTable[256];

void zMakeCRCTable() {
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t c = i << 24;
    for (int k = 0; k < 8; ++k) c = (c & 0x80000000u) ? (c << 1) ^ 0x04C11DB7u : (c << 1);
    zCRCTable[i] = c;
  }
}

static inline uint32_t crcStep(uint32_t c, uint8_t b) { return zCRCTable[(b ^ (c >> 24)) & 0xFF] ^ (c << 8); }

// Feeding the previous result back in as crc continues a hash across split data; starting from 0
// gives the same value as zkStringCRC on the same bytes.
uint32_t zkUpdateCRC(const void* bytes, unsigned int count, uint32_t crc) {
  const uint8_t* p = static_cast<const uint8_t*>(bytes);
  for (unsigned int i = 0; i < count; ++i) crc = crcStep(crc, p[i]);
  return crc;
}

uint32_t zkStringCRC(const char* text) {
  uint32_t c = 0;
  for (const uint8_t* p = reinterpret_cast<const uint8_t*>(text); *p; ++p) c = crcStep(c, *p);
  return c;
}

uint32_t zkStringCRCNoCase(const char* text) {
  uint32_t c = 0;
  for (const uint8_t* p = reinterpret_cast<const uint8_t*>(text); *p; ++p) {
    uint8_t b = *p;
    // Only ASCII letters are folded, so "Door" and "DOOR" both hash as "door" while bytes above
    // 127 keep their value.
    if (b >= 'A' && b <= 'Z') b = static_cast<uint8_t>(b + ('a' - 'A'));
    c = crcStep(c, b);
  }
  return c;
}

// Folds the other way, so its results do not match those of zkStringCRCNoCase for names containing
// letters.
uint32_t zkStringCRCUpper(const char* text) {
  uint32_t c = 0;
  for (const uint8_t* p = reinterpret_cast<const uint8_t*>(text); *p; ++p) {
    uint8_t b = *p;
    if (b >= 'a' && b <= 'z') b = static_cast<uint8_t>(b - ('a' - 'A'));
    c = crcStep(c, b);
  }
  return c;
}

uint32_t zkParseHex32(const char* text) {
  uint32_t v = 0;
  // Eight characters are consumed without looking for a terminator, so the caller must supply that
  // many. A character that is not a hex digit counts as 0: "0000001G" gives 0x10.
  for (int i = 0; i < 8; ++i) {
    char ch = text[i];
    uint32_t d = 0;
    if (ch >= '0' && ch <= '9')
      d = static_cast<uint32_t>(ch - '0');
    else if (ch >= 'A' && ch <= 'F')
      d = static_cast<uint32_t>(ch - 'A' + 10);
    else if (ch >= 'a' && ch <= 'f')
      d = static_cast<uint32_t>(ch - 'a' + 10);
    v = (v << 4) | d;
  }
  return v;
}

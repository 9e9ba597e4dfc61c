/*
 * Checks the 32-bit CRC used for names against fixed values, then checks that the case-folding
 * forms and the piecewise update agree with it, and that the hex reader takes eight characters.
 * The table is built before each test.
 */
#include <gtest/gtest.h>

#include "engine/kernel/zkernel.h"

namespace {
struct CrcCase {
  const char* text;
  uint32_t crc;
};

class NameHash : public ::testing::Test {
 protected:
  void SetUp() override { zMakeCRCTable(); }
};

TEST_F(NameHash, KnownVectors) {
  const CrcCase cases[] = {
      {"123456789", 0x89A1897Fu}, {"abc", 0x2C17398Cu}, {"ABC", 0xAF8229AAu}, {"", 0u},
  };
  for (const CrcCase& c : cases) EXPECT_EQ(zkStringCRC(c.text), c.crc) << c.text;
}

TEST_F(NameHash, CaseFoldingTouchesOnlyAsciiLetters) {
  EXPECT_EQ(zkStringCRCNoCase("ABC"), 0x2C17398Cu);
  EXPECT_EQ(zkStringCRCUpper("abc"), 0xAF8229AAu);
  EXPECT_EQ(zkStringCRCNoCase("AnimEvent"), zkStringCRC("animevent"));
  // Bytes from 0x80 up and punctuation pass unchanged.
  EXPECT_EQ(zkStringCRCNoCase("\xC4_[@]"), zkStringCRC("\xC4_[@]"));
  // These characters border the letter ranges, so a range one too wide would change them.
  EXPECT_EQ(zkStringCRCUpper("\xE4{`}"), zkStringCRC("\xE4{`}"));
}

TEST_F(NameHash, UpdateContinuesAcrossCalls) {
  const char* digits = "123456789";
  EXPECT_EQ(zkUpdateCRC(digits, 9, 0), 0x89A1897Fu);
  // Splits 0 and 9 leave one part empty, which must pass the running value through unchanged.
  for (unsigned split = 0; split <= 9; ++split) {
    uint32_t first = zkUpdateCRC(digits, split, 0);
    EXPECT_EQ(zkUpdateCRC(digits + split, 9 - split, first), 0x89A1897Fu) << split;
  }
}

TEST_F(NameHash, ParseHex32ReadsExactlyEightCharacters) {
  // A character that is no hex digit counts as 0 but keeps its place, so "12 45678" gives
  // 0x12045678. Characters after the eighth are ignored.
  const CrcCase cases[] = {
      {"0000001f", 31u}, {"DEADbeef", 0xDEADBEEFu}, {"12 45678", 0x12045678u},
      {"ffffffff99", 0xFFFFFFFFu}, {"zzzzzzzz", 0u},
  };
  for (const CrcCase& c : cases) EXPECT_EQ(zkParseHex32(c.text), c.crc) << c.text;
}
}  // namespace

// String tables and text lookup: the index, the halving search, the missing-key
// fallback, lines.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/kernel/zfiles.h"
#include "engine/kernel/zkernel.h"
#include "engine/kernel/zresource.h"
#include "game/shell/resourcestringtable.h"
#include "shell_fixture.h"
#include "tools/assetkit/package_writer.h"
#include "tools/assetkit/stringtable_writer.h"

namespace {

// Null becomes an empty string, so a missing result fails a comparison instead of crashing the
// test.
std::u16string wide(const char16_t* t) { return t ? std::u16string(t) : std::u16string(); }

class StringTableTest : public shelltest::ShellTest {
 protected:
  // The table is deleted before the package it was loaded from is closed. Either may be null, when
  // a test never called load or has already released them itself.
  void TearDown() override {
    delete table;
    if (package != nullptr) zkClosePackage(package, 0);
    ShellTest::TearDown();
  }
  // A resident package with the table in English and its index.
  void load(const std::string& index, int32_t sorted = 1) {
    // The index refers to strings by the order in which they are added here, counted from 0:
    // "after lines" is the third, so STR_NEXT must be 2.
    assetkit::StringTableWriter w;
    w.AddUtf8("STR_HELLO", "Hello");
    w.AddUtf8("STR_LINES", "one*two*three");
    w.AddUtf8("STR_NEXT", "after lines");
    w.AddUtf8("STR_PLAIN", "no separators");
    assetkit::PackageWriter p(7);
    assetkit::AddStringTables(p, "stringtable.txt", {{0, w}});
    p.AddFile("stringtable.h", assetkit::Bytes(index.begin(), index.end()));
    const assetkit::Bytes image = p.Build();
    // The package is built over this block and used until it is closed, while the image vector
    // dies when load returns, hence the copy.
    void* block = zkHeapAlloc(unsigned(image.size()), "test", __LINE__, 0x2001);
    std::memcpy(block, image.data(), image.size());
    package = zFixupPackage("strings", 0, block, uint32_t(image.size()));
    ASSERT_NE(package, nullptr);
    // The package manager loads the engine's tables of a package before the game's resources.
    ASSERT_EQ(zLoadPackageResources(package, 1u << ZRESOURCETYPE_STAB, ZRESOURCE_GROUP_NONE, 0), 1);
    table = new ResourceStringTable(0, 0, "stringtable.txt", "stringtable.h", sorted);
    ASSERT_TRUE(table->Load(package));
  }
  ZPackage* package = nullptr;
  ResourceStringTable* table = nullptr;
};

// The separators vary on purpose: a line feed, a carriage return with line feed and tab, a plain
// space, and a closing brace straight after the last comma. Every entry needs its comma, the last
// one included.
const char* kIndex = "{ STR_HELLO = 0,\n STR_LINES = 1,\r\n\tSTR_NEXT = 2, STR_PLAIN = 3,}";

// The offset is added to the number found for the key. STR_LINES is 1, so offset 1 gives string 2;
// STR_PLAIN is 3, so offset 1 gives 4, one past the four strings.
TEST_F(StringTableTest, LookupFindsKeysInBothIndexForms) {
  for (int32_t sorted : {0, 1}) {
    load(kIndex, sorted);
    EXPECT_EQ(table->entryCount, 4);
    EXPECT_EQ(wide(table->Lookup("STR_HELLO", 0)), u"Hello");
    EXPECT_EQ(wide(table->Lookup("STR_PLAIN", 0)), u"no separators");
    EXPECT_EQ(wide(table->Lookup("STR_LINES", 1)), u"after lines") << "the offset addresses the following strings";
    EXPECT_EQ(wide(table->Lookup("STR_PLAIN", 1)), u"NO STRING") << "past the end";
    EXPECT_EQ(table->FindIndex("str_hello"), -1) << "keys are case-sensitive";
    // Everything is released inside the loop because load overwrites both pointers on the next
    // pass. They are set to null so that TearDown does not release them a second time.
    delete table;
    table = nullptr;
    zkClosePackage(package, 0);
    package = nullptr;
  }
}

// The keys are not written in alphabetical order: STR_K10 comes after STR_K9 in the text but sorts
// before STR_K2. The search therefore cannot rely on the order of the text. Keys 37 to 79 are
// absent and must give -1.
TEST_F(StringTableTest, TheSortedSearchFindsEveryKeyAndNoOther) {
  ResourceStringTable t(0, 0, "x", nullptr, 1);
  std::string index = "{";
  for (int i = 0; i < 37; ++i) index += " STR_K" + std::to_string(i) + " = " + std::to_string(i) + ",";
  index += "}";
  t.ParseIndex(index.c_str(), int32_t(index.size()));
  ASSERT_EQ(t.entryCount, 37);
  for (int i = 0; i < 37; ++i) EXPECT_EQ(t.FindIndex(("STR_K" + std::to_string(i)).c_str()), i) << i;
  for (int i = 37; i < 80; ++i) EXPECT_EQ(t.FindIndex(("STR_K" + std::to_string(i)).c_str()), -1) << i;
  // A single entry is the smallest range the halving search can be given. The answer is the stored
  // number 5, not the entry's position 0.
  ResourceStringTable one(0, 0, "y", nullptr, 1);
  const char* single = "{ STR_ONLY = 5, }";
  one.ParseIndex(single, int32_t(std::strlen(single)));
  EXPECT_EQ(one.FindIndex("STR_ONLY"), 5);
  EXPECT_EQ(one.FindIndex("STR_OTHER"), -1);
}

TEST_F(StringTableTest, MalformedIndexTextsReadWhatTheyHold) {
  struct Case {
    const char* text;
    int count;
  };
  const Case cases[] = {
      {"{ STR_A = 1, STR_B = 2 }", 1},    // a last entry without its comma is not read
      {"{ STR_A = 12,STR_B = 3,}", 2},   // the number directly followed by its comma
      {"STR_A = 1, STR_B = 2,", 0},      // no opening brace
      {"{ STR_A = 1, } STR_B = 2,", 1},  // reading stops at the closing brace
      {"", 0},
  };
  for (const Case& c : cases) {
    ResourceStringTable t(0, 0, "x", nullptr, 0);
    // The length leaves out the terminating zero, so the empty text is parsed with length 0.
    t.ParseIndex(c.text, int32_t(std::strlen(c.text)));
    EXPECT_EQ(t.entryCount, c.count) << c.text;
  }
  // The counts alone would not show a misread number, so the tightly packed text is parsed again
  // for its values: the comma after 12 must end the number without swallowing the start of STR_B.
  ResourceStringTable t(0, 0, "x", nullptr, 0);
  const char* text = "{ STR_A = 12,STR_B = 3,}";
  t.ParseIndex(text, int32_t(std::strlen(text)));
  EXPECT_EQ(t.FindIndex("STR_A"), 12);
  EXPECT_EQ(t.FindIndex("STR_B"), 3);
}

// A number too large for an index leaves its key missing (shown as itself);
// the keys around it keep theirs, in both index forms.
TEST_F(StringTableTest, AnOverlongNumberLeavesItsKeyOut) {
  // The first number is one more than a signed 32-bit value can hold. The second is 2^32 + 1,
  // which would wrap round to a plausible 1. The third does not fit in 64 bits either. The last is
  // the largest that fits and must be kept.
  const char* const numbers[] = {"2147483648", "4294967297", "99999999999999999999", "2147483647"};
  for (int32_t sorted : {0, 1})
    for (const char* number : numbers) {
      ResourceStringTable t(0, 0, "x", nullptr, sorted);
      const std::string text = std::string("{ STR_A = 3, STR_BIG = ") + number + ", STR_C = 7, }";
      t.ParseIndex(text.c_str(), int32_t(text.size()));
      // The overlong entry still counts, so the total is 3 for every number; only looking up its
      // key fails.
      EXPECT_EQ(t.entryCount, 3) << number;
      const int32_t expected = std::strcmp(number, "2147483647") == 0 ? 2147483647 : -1;
      EXPECT_EQ(t.FindIndex("STR_BIG"), expected) << number << " sorted " << sorted;
      EXPECT_EQ(t.FindIndex("STR_A"), 3) << number;
      EXPECT_EQ(t.FindIndex("STR_C"), 7) << number;
      // A key without a usable number is returned as its own text. With 2147483647 the key is
      // found, but no string has that number, so the other fallback appears.
      EXPECT_EQ(wide(t.Lookup("STR_BIG", 0)), expected < 0 ? u"STR_BIG" : u"NO STRING") << number;
      // An offset that steps past the largest number, or before the first,
      // names no string (the sanitizer build sees any wrap on the way).
      if (expected > 0) {
        EXPECT_EQ(wide(t.Lookup("STR_BIG", 1)), u"NO STRING") << number;
      }
      // 3 plus -4 gives -1, which must not be used as a position.
      EXPECT_EQ(wide(t.Lookup("STR_A", -4)), u"NO STRING") << number;
    }
}

TEST_F(StringTableTest, MissingKeysShowAsThemselvesInFourRotatingBuffers) {
  load("{ STR_HELLO = 0, STR_LINES = 1, }");
  EXPECT_EQ(wide(table->Lookup("STR_S_HELLO", 0)), u"Hello") << "the STR_S_ form falls back to STR_";
  EXPECT_EQ(wide(table->Lookup("STR_S_GONE", 0)), u"STR_S_GONE");
  // STR_S_GONE has already taken a buffer, so this is not the first one in the rotation. That does
  // not matter: with four buffers, the fourth miss after this one lands on the same buffer again.
  // A returned key is thus valid only until four more misses.
  const char16_t* first = table->Lookup("STR_MISSING_1", 0);
  table->Lookup("STR_MISSING_2", 0);
  table->Lookup("STR_MISSING_3", 0);
  table->Lookup("STR_MISSING_4", 0);
  EXPECT_EQ(wide(first), u"STR_MISSING_1") << "four missing keys can be shown at once";
  const char16_t* fifth = table->Lookup("STR_MISSING_5", 0);
  EXPECT_EQ(fifth, first) << "the fifth reuses the first buffer";
  const std::string longKey(150, 'K');
  // 150 characters are cut to 99, which with the terminator makes 100.
  EXPECT_EQ(wide(table->Lookup(longKey.c_str(), 0)).size(), 99u) << "cut to the buffer";
}

// Load is never called here. Callers still get readable text and no null pointer, so they can draw
// the result without a check.
TEST_F(StringTableTest, AnUnloadedTableAnswersNoStringAndKeys) {
  ResourceStringTable t(0, 0, "stringtable.txt", "stringtable.h", 1);
  EXPECT_EQ(wide(t.GetString(0)), u"NO STRING");
  EXPECT_EQ(wide(t.Lookup("STR_HELLO", 0)), u"STR_HELLO");
}

TEST_F(StringTableTest, GetLinePicksOneStarSeparatedLine) {
  load(kIndex);
  char16_t out[64];
  table->GetLine(out, "STR_LINES", 1);
  EXPECT_EQ(wide(out), u"two");
  table->GetLine(out, "STR_LINES", 2);
  EXPECT_EQ(wide(out), u"three");
  table->GetLine(out, "STR_PLAIN", 0);
  EXPECT_EQ(wide(out), u"no separators");
  table->GetLine(out, "STR_PLAIN", 1);
  EXPECT_EQ(wide(out), u"");
  EXPECT_TRUE(logged("Warning: there is no line 1 in string: STR_PLAIN\n"));
  // A line longer than the place given is cut to it.
  char16_t shortOut[4];
  // The size counts the terminator, so 4 leaves room for three characters: "no separators" becomes
  // "no " with its space, while "two" just fits uncut.
  table->GetLine(shortOut, 4, "STR_PLAIN", 0);
  EXPECT_EQ(wide(shortOut), u"no ");
  table->GetLine(shortOut, 4, "STR_LINES", 1);
  EXPECT_EQ(wide(shortOut), u"two");
}

}  // namespace

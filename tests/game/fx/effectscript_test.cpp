// The effect script reader: slots, names cut to 31 characters, "|" joining,
// change masks, the store's slot limit, release by script id, and text that
// is broken in every way the reader can meet.
#include <cstring>
#include <string>

#include "fx_fixture.h"

namespace {

// Feeds script text, sound and broken, to ParseScript and inspects the definitions it leaves in
// the store. A key keeps its values as raw 32-bit words, whether they were written as integers,
// floats, strings or keywords, so floats are compared through Bits and strings through their hash.
// ParseScript returns the number of definitions made and tags them with the script id it is given,
// and ReleaseScript frees them by that id. Tests that parse repeatedly release in between so the
// next text starts at slot 0 again.
uint32_t Bits(float f) {
  uint32_t v;
  std::memcpy(&v, &f, 4);
  return v;
}

// A fixture script in the writer's own format.
const char* const kFixture =
    "\"spark_burst\" SPARKS 3 END 2.0000 TIME\n"
    " { 0.000 128 \"electric01.bmp\" 0.550 1 | 4 | 16 TRUE SPARKS -2 -2.5 } \n"
    " { 1.000 128 \"electric01.bmp\" 0.250 21 1 7 -2 -2.5 } \n"
    " { 1.500 64 \"electric01.bmp\" 0.250 21 1 7 -2 -2.5 } \n"
    "\"steady\" SMOKE 2 LOOP 1.0000 PERCENTAGE\n"
    " { 0.000 5 0.500 } \n"
    " { 0.500 5 0.500 } \n";

TEST_F(FxTest, FixtureScriptParsesToTheExpectedSlots) {
  ASSERT_EQ(data->ParseScript(kFixture, 0x1234), 2);
  const EffectDefinition& a = data->definitions[0];
  EXPECT_STREQ(a.name, "spark_burst");
  EXPECT_EQ(a.nameHash, zkStringCRC("spark_burst"));
  EXPECT_EQ(a.scriptId, 0x1234u);
  // The type is the index behind the keyword SPARKS, which also reads as 7 when it is written as a
  // value inside a key.
  EXPECT_EQ(a.type, 7);
  EXPECT_EQ(a.endTask, EFFECTEND_END);
  EXPECT_EQ(a.timeType, EFFECTTIME_TIME);
  EXPECT_FLOAT_EQ(a.duration, 2.0f);
  ASSERT_EQ(a.keyCount, 3);
  const EffectKey& k0 = a.keys[0];
  // The first number of a key is its time and is not part of values, so values[0] is the 128 that
  // follows it.
  EXPECT_FLOAT_EQ(k0.time, 0.0f);
  EXPECT_EQ(k0.values[0], 128u);
  EXPECT_EQ(k0.values[1], zkStringCRC("electric01.bmp"));
  EXPECT_EQ(k0.values[2], Bits(0.55f));
  // The joined flags fill one position, which keeps the later values lined up with keys that write
  // a plain 21.
  EXPECT_EQ(k0.values[3], 21u) << "1 | 4 | 16";
  EXPECT_EQ(k0.values[4], 1u) << "TRUE";
  EXPECT_EQ(k0.values[5], 7u) << "SPARKS";
  EXPECT_EQ(k0.values[6], uint32_t(-2)) << "an integer";
  EXPECT_EQ(k0.values[7], Bits(-2.5f)) << "a float";
  EXPECT_EQ(k0.values[8], 0u) << "positions not written stay 0";
  // Key 0 differs from key 1 at position 2 only; key 1 from key 2 at 0; the
  // last key from the first at 0 and 2.
  EXPECT_EQ(a.keys[0].changeMask, uint64_t(1) << 2);
  EXPECT_EQ(a.keys[1].changeMask, uint64_t(1) << 0);
  // The last key is compared with the first: 64 against 128 sets bit 0 and 0.25 against 0.55 sets
  // bit 2, so the mask is 5.
  EXPECT_EQ(a.keys[2].changeMask, (uint64_t(1) << 0) | (uint64_t(1) << 2));
  const EffectDefinition& b = data->definitions[1];
  EXPECT_STREQ(b.name, "steady");
  EXPECT_EQ(b.timeType, EFFECTTIME_PERCENTAGE);
  EXPECT_EQ(b.keys[0].changeMask, 0u) << "values that never change leave every mask 0";
  EXPECT_EQ(b.keys[1].changeMask, 0u);
  EXPECT_EQ(data->FindDefinitionByName("steady"), &b);
}

TEST_F(FxTest, NamesAreCutTo31CharactersAndTheLowerSlotWins) {
  const std::string longName(40, 'n');
  const std::string text = "\"" + longName + "\" SMOKE 1 END 1.0 TIME { 0.0 1 } \"twin\" SMOKE 1 END 1.0 TIME { 0.0 1 } " +
                           "\"twin\" SPRAY 1 END 1.0 TIME { 0.0 2 } ";
  ASSERT_EQ(data->ParseScript(text.c_str(), 1), 3);
  EXPECT_EQ(std::strlen(data->definitions[0].name), 31u);
  // The stored hash is that of the cut name, so a lookup with all 40 characters finds nothing.
  EXPECT_EQ(data->FindDefinitionByName(longName.c_str()), nullptr);
  EXPECT_EQ(data->FindDefinitionByName(longName.substr(0, 31).c_str()), &data->definitions[0]);
  // Both twins are stored and counted, in slots 1 and 2, and the search stops at the first.
  EXPECT_EQ(data->FindDefinitionByName("twin"), &data->definitions[1]);
  // Free slots carry the hash 0, so a lookup of 0 must not hand one of them out as a match.
  EXPECT_EQ(data->FindDefinition(0), nullptr);
}

TEST_F(FxTest, TheStoreHands579SlotsOutAndReleasesByScript) {
  std::string text;
  for (int i = 0; i < 600; ++i) text += "\"e" + std::to_string(i) + "\" SMOKE 1 END 1.0 TIME { 0.0 1 } ";
  // Of the 600 definitions offered, only those that got a slot are counted.
  EXPECT_EQ(data->ParseScript(text.c_str(), 7), 579);
  EXPECT_EQ(data->FindFreeDefinition(), nullptr);
  EXPECT_EQ(data->definitions[579].nameHash, 0u) << "the last slot is never handed out";
  // With the store full this opens a single gap, so the search has to return exactly slot 3.
  data->FreeDefinition(3);
  int32_t index = -1;
  EXPECT_EQ(data->FindFreeDefinition(&index), &data->definitions[3]);
  EXPECT_EQ(index, 3);
  data->ReleaseScript(7);
  // All slots are free again, and the search starts from the lowest.
  EXPECT_NE(data->FindFreeDefinition(&index), nullptr);
  EXPECT_EQ(index, 0);
  ASSERT_EQ(data->ParseScript("\"mine\" SMOKE 1 END 1.0 TIME { 0.0 1 } ", 8), 1);
  ASSERT_EQ(data->ParseScript("\"theirs\" SMOKE 1 END 1.0 TIME { 0.0 1 } ", 9), 1);
  // Only the definition tagged 8 goes; the one loaded under 9 must survive.
  data->ReleaseScript(8);
  EXPECT_EQ(data->FindDefinitionByName("mine"), nullptr);
  EXPECT_NE(data->FindDefinitionByName("theirs"), nullptr);
}

TEST_F(FxTest, ParameterTablesOfTheFourTypes) {
  for (int type : {7, 10, 18, 19}) {
    const EffectParamInfo* t = GetEffectParamTable(type);
    ASSERT_NE(t, nullptr) << type;
    // A row with a null keyword ends each table, so the count leaves that row out.
    int rows = 0;
    while (t[rows].keyword != nullptr) ++rows;
    EXPECT_EQ(rows, type == 7 ? 33 : type == 10 ? 20 : type == 18 ? 17 : 14) << type;
  }
  // A type without a table yields null, which a caller has to check before walking the rows.
  EXPECT_EQ(GetEffectParamTable(0), nullptr);
  EXPECT_STREQ(GetEffectParamTable(7)[30].keyword, "ALPHAMODE");
}

// Broken text: each case names what the reader keeps.
struct MalformedCase {
  const char* text;
  int definitions;  // made
  int keysOfFirst;  // key count of slot 0 (-1: slot 0 stays free)
};

class MalformedEffectScript : public FxTest, public ::testing::WithParamInterface<MalformedCase> {};

TEST_P(MalformedEffectScript, TheReaderStaysInsideItsTextAndKeepsWhatItRead) {
  const MalformedCase& c = GetParam();
  EXPECT_EQ(data->ParseScript(c.text, 1), c.definitions) << c.text;
  // A slot whose name hash is 0 is free, which is how the cases with -1 show that nothing was
  // stored.
  if (c.keysOfFirst < 0)
    EXPECT_EQ(data->definitions[0].nameHash, 0u) << c.text;
  else
    EXPECT_EQ(data->definitions[0].keyCount, c.keysOfFirst) << c.text;
}

// A definition keeps its declared key count even when fewer keys are written: the count of 2
// stands with one key in the text. A count of 0 ends the reading, so the sound "b" after it is not
// made either. An unknown type such as 99 still makes a definition. The last case writes 65 values
// after the time, one more than the 64-bit change mask has bits.
INSTANTIATE_TEST_SUITE_P(
    Cases, MalformedEffectScript,
    ::testing::Values(MalformedCase{"", 0, -1}, MalformedCase{"SMOKE", 0, -1},
                      MalformedCase{"\"unterminated", 0, -1},
                      MalformedCase{"\"a\" SMOKE 2 END 1.0 TIME { 0.0 1 ", 1, 2},
                      MalformedCase{"\"a\" SMOKE 2 END 1.0 TIME { 0.0 1 } ", 1, 2},
                      MalformedCase{"\"a\" SMOKE 0 END 1.0 TIME { 0.0 1 } \"b\" SMOKE 1 END 1.0 TIME { 0.0 1 }", 0, -1},
                      MalformedCase{"\"a\" SMOKE -5 END 1.0 TIME", 0, -1},
                      MalformedCase{"\"a\" SMOKE 2000000000 END 1.0 TIME { 0.0 }", 0, -1},
                      MalformedCase{"\"a\" SMOKE 1 END 1.0 TIME 0.0 1 }", 0, -1},
                      MalformedCase{"\"a\" SMOKE 1 END 1.0 TIME { 0.0 1 smoke }", 1, 1},
                      MalformedCase{"\"a\" 99 1 7 x y { 0.0 | | }", 1, 1},
                      MalformedCase{"\"a\" SMOKE 1 END 1.0 TIME { 0.0 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 "
                                    "19 20 21 22 23 24 25 26 27 28 29 30 31 32 33 34 35 36 37 38 39 40 41 42 43 44 "
                                    "45 46 47 48 49 50 51 52 53 54 55 56 57 58 59 60 61 62 63 64 65 }",
                                    1, 1}));

TEST_F(FxTest, MalformedHeadersAreNamedInTheLog) {
  EXPECT_EQ(data->ParseScript("\"zero\" SMOKE 0 END 1.0 TIME", 1), 0);
  EXPECT_NE(log().find("CEffectScript::Load: *** WARNING *** effect \"zero\" has a key count of 0"), std::string::npos);
  // A 5 stands where the opening brace of the first key belongs, so no definition is made.
  EXPECT_EQ(data->ParseScript("\"open\" SMOKE 1 END 1.0 TIME 5", 1), 0);
  EXPECT_NE(log().find("effect \"open\" has no key"), std::string::npos);
}

TEST_F(FxTest, MalformedLongStringsAreCutTo63CharactersBeforeHashing) {
  const std::string tex(100, 't');
  const std::string text = "\"a\" SMOKE 1 END 1.0 TIME { 0.0 \"" + tex + "\" } ";
  ASSERT_EQ(data->ParseScript(text.c_str(), 1), 1);
  // The hash covers the first 63 characters only, so two strings that differ later than that would
  // give the same value.
  EXPECT_EQ(data->definitions[0].keys[0].values[0], zkStringCRC(tex.substr(0, 63).c_str()));
}

TEST_F(FxTest, CompactScriptsWithoutBlanksKeepEveryKey) {
  struct Case {
    // The texts run braces together without blanks, and the third puts commas between the header
    // fields.
    const char* text;
    int keys;
    // The time of the last key shows that no key was skipped or read twice. In the third case the
    // times run 0 to 9 and then 1, 2, so the twelfth key has time 2 and the times need not rise.
    float lastTime;
  } cases[] = {
      {"\"c\" SMOKE 5 LOOP 1.0 TIME{0}{1}{2}{3}{4}", 5, 4.0f},
      {"\"c\" SMOKE 8 END 2 TIME{0}{1}{2}{3}{4}{5}{6}{7}", 8, 7.0f},
      {"\"c\",SMOKE,12,END,2,TIME{0}{1}{2}{3}{4}{5}{6}{7}{8}{9}{1}{2}", 12, 2.0f},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(data->ParseScript(c.text, 1), 1) << c.text;
    EXPECT_EQ(data->definitions[0].keyCount, c.keys) << c.text;
    EXPECT_FLOAT_EQ(data->definitions[0].keys[c.keys - 1].time, c.lastTime) << c.text;
    // Frees slot 0, where the next case expects its definition.
    data->ReleaseScript(1);
  }
}

TEST_F(FxTest, ANameWhoseHashIsZeroIsDroppedWithItsKeys) {
  // "smoke338IM0V" hashes to 0, the mark of a free slot, as "" does.
  ASSERT_EQ(zkStringCRC("smoke338IM0V"), 0u);
  for (const char* name : {"", "smoke338IM0V"}) {
    // A good definition comes first, so the dropped one would have landed in slot 1, which is
    // inspected below.
    const std::string text = std::string("\"kept\" SMOKE 1 END 1.0 TIME { 0.0 1 } \"") + name +
                             "\" SMOKE 2 END 1.0 TIME { 0.0 1 } { 0.5 2 } ";
    EXPECT_EQ(data->ParseScript(text.c_str(), 1), 1) << "\"" << name << "\" is not counted";
    EXPECT_NE(data->FindDefinitionByName("kept"), nullptr);
    const EffectDefinition& dropped = data->definitions[1];
    EXPECT_EQ(dropped.nameHash, 0u);
    // The slot counts as free, so keys left in it would have no definition to be released with.
    EXPECT_EQ(dropped.keys, nullptr) << "\"" << name << "\": its keys are freed at once";
    EXPECT_EQ(dropped.keyCount, 0);
    EXPECT_NE(log().find(std::string("effect \"") + name + "\" has a name whose hash is 0; dropped"), std::string::npos)
        << name;
    data->ReleaseScript(1);
  }
}

}  // namespace

// The animation-event keywords: the vocabulary's order and the parse of an
// event's first word.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "game/shell/animevents.h"

namespace {

// Checks the keyword table against its index constants, and the parser that turns the first word
// of an event's text into one of those indices. ParseAnimEventKeyword takes the address of a
// cursor and works in the text itself, so each case runs on a writable copy. NextAnimEventWord
// cuts argument words from such a cursor, one a call, until the cursor is null.
TEST(AnimEventKeywords, TheTableIsLowerCaseUniqueAndInTheOrderOfItsIndices) {
  EXPECT_STREQ(AnimEventKeyword[ANIMEVENT_NONE], "");
  std::set<std::string> seen;
  for (int32_t i = 1; i < ANIMEVENT_COUNT; ++i) {
    const std::string k = AnimEventKeyword[i];
    EXPECT_FALSE(k.empty()) << i;
    // The parse leaves the event's word in lower case, so the table is held to lower case too.
    for (char c : k) EXPECT_FALSE(c >= 'A' && c <= 'Z') << k;
    EXPECT_TRUE(seen.insert(k).second) << "twice: " << k;
  }
  const struct {
    int32_t index;
    const char* keyword;
  } anchors[] = {{ANIMEVENT_VALIDACTION, "validaction"}, {ANIMEVENT_PLAYSFX, "playsfx"},
                 {ANIMEVENT_FIRE, "fire"},                {ANIMEVENT_GRENADE, "grenade"},
                 {ANIMEVENT_EXPLOSION01, "explosion01"},  {ANIMEVENT_CUTSCENE_SPEAKER_FIRST, "cutscene_speaker_dresko"},
                 {ANIMEVENT_CUTSCENE_SPEAKER_LAST, "cutscene_speaker_borsk"},
                 {ANIMEVENT_FACE_FIRST, "none"},          {ANIMEVENT_FACE_LAST, "u"},
                 {ANIMEVENT_FIRESTART, "firestart"},      {ANIMEVENT_DETACHCLIP, "detachclip"}};
  // Fixed pairs catch what the uniqueness check cannot: a keyword added or dropped in the middle
  // shifts the entries behind it against their constants.
  for (const auto& a : anchors) EXPECT_STREQ(AnimEventKeyword[a.index], a.keyword);
}

TEST(AnimEventKeywords, TheFirstWordIsParsedInAnyCaseAfterLeadingSpaces) {
  const struct {
    const char* text;
    int32_t kind;
    const char* rest;  // null: the cursor becomes null; "=" the cursor stays
    const char* word;  // the text as left where parsing started
  } cases[] = {
      {"validaction", ANIMEVENT_VALIDACTION, nullptr, "validaction"},
      {"VALIDACTION", ANIMEVENT_VALIDACTION, nullptr, "validaction"},
      {"   FootStep left  2", ANIMEVENT_FOOTSTEP, "left  2", "   footstep"},
      {"playsfx s_door.wav 0.5", ANIMEVENT_PLAYSFX, "s_door.wav 0.5", "playsfx"},
      {"footsteps x", ANIMEVENT_NONE, "=", "footsteps"},
      {"Dance now", ANIMEVENT_NONE, "=", "dance"},
      {"", ANIMEVENT_NONE, "=", ""},
      {"   ", ANIMEVENT_NONE, "=", "   "},
      {"u", ANIMEVENT_FACE_LAST, nullptr, "u"},
  };
  for (const auto& c : cases) {
    char text[64];
    std::snprintf(text, sizeof text, "%s", c.text);
    char* cursor = text;
    // For "   FootStep left  2" the three leading spaces stay, the word is lower-cased and cut at
    // the space after it, and the cursor lands on "left  2" with its double space untouched. An
    // unknown word such as "Dance" is cut and lower-cased as well, but the cursor stays at the
    // start.
    EXPECT_EQ(ParseAnimEventKeyword(&cursor), c.kind) << c.text;
    if (c.rest == nullptr)
      EXPECT_EQ(cursor, nullptr) << c.text;
    else if (std::strcmp(c.rest, "=") == 0)
      EXPECT_EQ(cursor, text) << c.text;
    else
      EXPECT_STREQ(cursor, c.rest) << c.text;
    EXPECT_STREQ(text, c.word) << "cut at the first space and lower-cased: " << c.text;
  }
  char* none = nullptr;
  EXPECT_EQ(ParseAnimEventKeyword(&none), ANIMEVENT_NONE);
  EXPECT_EQ(ParseAnimEventKeyword(nullptr), ANIMEVENT_NONE);
}

TEST(AnimEventKeywords, ArgumentWordsAreCutAtSingleSpaces) {
  char text[] = "a  b c";
  char* cursor = text;
  EXPECT_STREQ(NextAnimEventWord(&cursor), "a");
  EXPECT_STREQ(NextAnimEventWord(&cursor), "") << "two spaces give an empty word";
  EXPECT_STREQ(NextAnimEventWord(&cursor), "b");
  EXPECT_STREQ(NextAnimEventWord(&cursor), "c");
  // The last word has no space after it, so the cursor becomes null and a further call answers
  // null, unlike the empty word between two spaces.
  EXPECT_EQ(cursor, nullptr);
  EXPECT_EQ(NextAnimEventWord(&cursor), nullptr);
}

}  // namespace

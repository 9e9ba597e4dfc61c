// The text tokenizer.
#include <gtest/gtest.h>

#include <string>

#include "engine/kernel/zkernel.h"
#include "game/shell/parse.h"

namespace {

// Feeds short literal texts to CTokenizer and checks the token text, kind and values it reports.
// The fixture builds the CRC table before each test and lends two keywords and three named
// constants; the tests that need no names pass null tables with zero counts.
class Tokenizer : public ::testing::Test {
 protected:
  void SetUp() override { zMakeCRCTable(); }
  const char* keywords_[2] = {"effect", "end"};
  CTokenConstant constants_[3] = {{"LOOP", 1}, {"FADE", 4}, {"HIDE", 16}};
};

TEST_F(Tokenizer, ClassifiesEveryKind) {
  struct Case {
    const char* text;
    int wanted;
    int kind;
    int value;
    float number;
    const char* string;
  };
  // With no kind wanted "12" is an integer, but wanted as a float it gives 12.0 and leaves the
  // integer at 0. "end" yields its index in keywords_, 1, while "End" shows that case counts.
  const Case cases[] = {
      {"12", 0, TOKEN_INTEGER, 12, 0.0f, ""},
      {"12", TOKEN_FLOAT, TOKEN_FLOAT, 0, 12.0f, ""},
      {"-3", 0, TOKEN_INTEGER, -3, 0.0f, ""},
      {"1.5", 0, TOKEN_FLOAT, 0, 1.5f, ""},
      {"\"hello world\"", 0, TOKEN_STRING, 0, 0.0f, "hello world"},
      {"\"open", 0, TOKEN_STRING, 0, 0.0f, "open"},
      {"name", 0, TOKEN_IDENTIFIER, 0, 0.0f, "name"},
      {"_name", 0, TOKEN_UNKNOWN, 0, 0.0f, "_name"},
      {"a.b_2", 0, TOKEN_IDENTIFIER, 0, 0.0f, "a.b_2"},
      {"end", 0, TOKEN_KEYWORD, 1, 0.0f, ""},
      {"End", 0, TOKEN_IDENTIFIER, 0, 0.0f, "End"},
      {"FADE", 0, TOKEN_INTEGER, 4, 0.0f, ""},
      {"{", 0, TOKEN_UNKNOWN, 0, 0.0f, "{"},
      {"", 0, TOKEN_EOF, 0, 0.0f, ""},
  };
  for (const Case& c : cases) {
    CTokenizer t(keywords_, 2, constants_, 3, c.text);
    char out[256] = {};
    const int kind = t.ReadString(0, out);
    // ReadString was given no wanted kind, so the same token is classified again with the case's
    // own.
    t.ClassifyToken(c.wanted, t.Token());
    EXPECT_EQ(t.Kind(), c.kind) << c.text;
    EXPECT_EQ(t.IntValue(), c.value) << c.text;
    EXPECT_EQ(t.FloatValue(), c.number) << c.text;
    EXPECT_STREQ(t.StringValue(), c.string) << c.text;
    (void)kind;
  }
}

TEST_F(Tokenizer, ScansSeparatorsNumbersAndSingleCharacters) {
  CTokenizer t(nullptr, 0, nullptr, 0, "  effect,\t{ -  1.5.2 x}\r\n");
  // Blanks, commas and line ends vanish, and "1.5.2" stays whole. The two empty strings check that
  // reading past the end keeps giving an empty token.
  const char* expected[] = {"effect", "{", "-", "1.5.2", "x", "}", "", ""};
  for (const char* e : expected) {
    t.NextToken();
    EXPECT_STREQ(t.Token(), e);
  }
}

TEST_F(Tokenizer, ReadFlagsOrsConstantsJoinedByBars) {
  CTokenizer t(keywords_, 2, constants_, 3, "LOOP|HIDE | FADE end");
  int32_t flags = 0;
  EXPECT_EQ(t.ReadFlags(0, &flags), TOKEN_INTEGER);
  EXPECT_EQ(flags, 1 | 16 | 4);
  // ReadFlags stops at "end" because no bar precedes it; peeking leaves it for the read below.
  EXPECT_EQ(t.PeekTokenKind(), TOKEN_KEYWORD);
  EXPECT_STREQ(t.PeekedToken(), "end");
  char out[256];
  EXPECT_EQ(t.ReadString(TOKEN_KEYWORD, out), TOKEN_KEYWORD);
  EXPECT_EQ(t.ReadString(0, out), TOKEN_EOF);
  EXPECT_EQ(t.ReadString(0, out), TOKEN_EOF);
}

TEST_F(Tokenizer, AWrongKindReadsZeroAndMovesOn) {
  CTokenizer t(nullptr, 0, nullptr, 0, "abc 2.5");
  float f = -1.0f;
  EXPECT_EQ(t.ReadFloat(TOKEN_FLOAT, &f), 0);
  // The refused "abc" was used up, so this read meets 2.5.
  EXPECT_EQ(t.ReadFloat(TOKEN_FLOAT, &f), TOKEN_FLOAT);
  EXPECT_EQ(f, 2.5f);
}

TEST_F(Tokenizer, MalformedLongTokensAreCutToTheBuffer) {
  // Of the 400 letters 255 are kept; the other 145 are dropped, not handed out as a second token.
  const std::string text = std::string(400, 'a') + " b";
  CTokenizer t(nullptr, 0, nullptr, 0, text.c_str());
  t.NextToken();
  EXPECT_EQ(std::string(t.Token()), std::string(255, 'a'));
  t.NextToken();
  EXPECT_STREQ(t.Token(), "b");
}

}  // namespace

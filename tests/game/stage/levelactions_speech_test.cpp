// The level's conversation action: the chance, the kind, and the line it
// hands to the speech manager.
#include <gtest/gtest.h>

#include <cstring>

#include "game/audio/speechmanager.h"
#include "game/stage/levelactions.h"
#include "game/tovenar/texp_parms.h"

namespace {

TEST(ConversationAction, TheChanceTheKindAndTheLineItAsksFor) {
  texp_StartConversation b;
  b.kind = 5;
  b.speechValue = 3;
  b.speechFlag = 1;
  b.speechFlag2 = 0xFF;  // sign-extended
  b.first.node = nullptr;
  b.second.node = nullptr;
  std::memset(b.speechName, 0, sizeof b.speechName);
  std::memset(b.stringKey, 0, sizeof b.stringKey);
  std::strcpy(b.speechName, "s_l1_talk_01.wav");
  std::strcpy(b.stringKey, "l1_talk_1");
  // The draw is reduced modulo 101 to 0..100 and the line plays when that is at most the chance:
  // 32767 leaves 43, within 100, while 51 exceeds 50. A chance of 0 still plays when the remainder
  // is 0, as with a draw of 101.
  struct Case {
    int32_t kind, chance, draw;
    bool plays;
  } cases[] = {
      {5, 100, 32767, true}, {5, 50, 50, true}, {5, 50, 51, false},  // draw % 101 against the chance
      {5, 0, 101, true},     {5, 0, 1, false},  {4, 100, 0, false},  // only kind 5 speaks
  };
  for (const Case& c : cases) {
    b.kind = c.kind;
    b.chance = c.chance;
    SpeechEvent e;
    EXPECT_EQ(ConversationEvent(b, c.draw, &e), c.plays) << c.kind << " " << c.chance << " " << c.draw;
  }
  // The last case left kind 4 in the block, which never speaks, so kind 5 must be set again.
  b.kind = 5;
  b.chance = 100;
  SpeechEvent e;
  ASSERT_TRUE(ConversationEvent(b, 0, &e));
  EXPECT_EQ(e.type, 5);
  EXPECT_EQ(e.priority, 3);
  EXPECT_EQ(e.takePart, 1);
  EXPECT_STREQ(e.streamName, "s_l1_talk_01.wav");
  // The key l1_talk_1 comes out in upper case behind an STR_ prefix.
  EXPECT_STREQ(e.subtitleKey, "STR_L1_TALK_1");
  // The 0xFF byte in speechFlag2, sign-extended, is -1.
  EXPECT_EQ(e.radioRouting, -1);
  EXPECT_EQ(e.first, nullptr);
  EXPECT_EQ(e.second, nullptr);
}

}  // namespace

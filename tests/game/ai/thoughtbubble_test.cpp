// The thought bubble: which icon shows which AI state and sub-state, the
// icons loaded once for all bubbles, and a character without a head.
#include <gtest/gtest.h>

#include "aibase_fixture.h"
#include "game/ai/thoughtbubble.h"

namespace {

// Both mappings are called without a bubble, so this test needs no fixture, owner or loaded icons.
TEST(ThoughtBubbleIcons, StatesAndSubStatesPickTheirIcons) {
  struct Case {
    int32_t state, icon;
  };
  // States are raw numbers, so renumbering them shows up here. State 0 has its own ICON_NONE,
  // while 8, 9, 14, 15 and the out-of-range -1 fall back to ICON_DEFAULT.
  const Case states[] = {{0, CThoughtBubble::ICON_NONE},          {1, CThoughtBubble::ICON_IDLE},
                         {2, CThoughtBubble::ICON_FOLLOWPATH},    {3, CThoughtBubble::ICON_ACTIONMODE},
                         {4, CThoughtBubble::ICON_FREEROAMING},   {5, CThoughtBubble::ICON_COLLECTWEAPON},
                         {6, CThoughtBubble::ICON_DEAD},          {7, CThoughtBubble::ICON_PATROL},
                         {8, CThoughtBubble::ICON_DEFAULT},       {9, CThoughtBubble::ICON_DEFAULT},
                         {10, CThoughtBubble::ICON_SEARCHING},    {11, CThoughtBubble::ICON_SURRENDER},
                         {12, CThoughtBubble::ICON_HIDING},       {13, CThoughtBubble::ICON_FOLLOWPLAYER},
                         {14, CThoughtBubble::ICON_DEFAULT},      {15, CThoughtBubble::ICON_DEFAULT},
                         {-1, CThoughtBubble::ICON_DEFAULT}};
  for (const Case& c : states) EXPECT_EQ(CThoughtBubble::StateIcon(c.state), c.icon) << "state " << c.state;
  // Sub-state 6 is the first number past those with an icon of their own and takes the same
  // ICON_DEFAULT as an unmapped state.
  const Case subStates[] = {{0, CThoughtBubble::ICON_NONE_INTERNAL},      {1, CThoughtBubble::ICON_UNDERCOVER_INTERNAL},
                            {2, CThoughtBubble::ICON_SHOOTING_INTERNAL},  {3, CThoughtBubble::ICON_WAITING_INTERNAL},
                            {4, CThoughtBubble::ICON_MOVING_INTERNAL},    {5, CThoughtBubble::ICON_LOOKING_INTERNAL},
                            {6, CThoughtBubble::ICON_DEFAULT}};
  for (const Case& c : subStates) EXPECT_EQ(CThoughtBubble::SubStateIcon(c.state), c.icon) << "sub-state " << c.state;
  // The plain moving and the peeking icons are loaded but shown for nothing.
  for (int32_t s = -1; s < 20; ++s) {
    // The range runs past both ends of the two tables above, so the fallback is covered too.
    // Sub-state 4 shows ICON_MOVING_INTERNAL, a different constant from ICON_MOVING.
    EXPECT_NE(CThoughtBubble::StateIcon(s), CThoughtBubble::ICON_MOVING);
    EXPECT_NE(CThoughtBubble::SubStateIcon(s), CThoughtBubble::ICON_PEEKING_INTERNAL);
  }
  // IconFiles is indexed by the icon constants, so its order must follow theirs.
  EXPECT_STREQ(CThoughtBubble::IconFiles[CThoughtBubble::ICON_MOVING_INTERNAL], "thoughts\\moving_internal.bmp");
  EXPECT_STREQ(CThoughtBubble::IconFiles[CThoughtBubble::ICON_DEFAULT], "thoughts\\default.bmp");
}

class ThoughtBubbleTest : public aitest::AIFixture {};

TEST_F(ThoughtBubbleTest, TheIconsLoadOnceAndAHeadlessOwnerIsLoggedAndNeverDrawn) {
  // The flag is static and outlives each bubble and test; clearing it makes the next bubble load,
  // whatever ran before.
  CThoughtBubble::iconsLoaded = false;
  CharacterEntity* c = person(EKF_NONPLAYABLE | EKF_ENEMY, {0, 0, 0, 1});
  const size_t before = log().size();
  {
    // The inner scope destroys this bubble before the second is built, so the loaded flag has to
    // survive its owner.
    CThoughtBubble first(c);
    EXPECT_EQ(first.HeadNode(), nullptr);
    EXPECT_TRUE(CThoughtBubble::iconsLoaded);
    first.Render(3, 1);  // nothing to draw at: no head
  }
  const std::string said = log().substr(before);
  EXPECT_NE(said.find("*** ERROR *** Unable to find head node for thoughts"), std::string::npos);
  EXPECT_NE(said.find("thoughts\\none.bmp"), std::string::npos) << "the first bubble asks for the icons";
  // A fresh mark leaves the first bubble's file names out of the next search.
  const size_t second = log().size();
  { CThoughtBubble again(c); }
  // The backslash matters: the head node error also contains the word "thoughts", but no path.
  EXPECT_EQ(log().substr(second).find("thoughts\\"), std::string::npos) << "a second bubble loads nothing";
}

}  // namespace

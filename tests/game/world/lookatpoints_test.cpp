// The look-at point manager's lifetime: the current manager while it lives,
// none after, whichever of two goes; the level world keeps one.
#include <gtest/gtest.h>

#include "game/world/lookatpoints.h"
#include "game/world/maingameworld.h"
#include "shell_fixture.h"

namespace {

class LookAtPoints : public shelltest::ShellTest {};

TEST_F(LookAtPoints, AManagerIsCurrentWhileItLivesAndNoneAfter) {
  {
    LookAtPointManager manager;
    EXPECT_EQ(TheLookAtPointManager, &manager);
    EXPECT_EQ(manager.records, nullptr);
  }
  EXPECT_EQ(TheLookAtPointManager, nullptr);
}

TEST_F(LookAtPoints, TheNewerOfTwoIsCurrentAndDestroyingEitherLeavesNone) {
  for (bool olderFirst : {true, false}) {
    auto* older = new LookAtPointManager;
    auto* newer = new LookAtPointManager;
    EXPECT_EQ(TheLookAtPointManager, newer);
    delete (olderFirst ? older : newer);
    EXPECT_EQ(TheLookAtPointManager, nullptr) << olderFirst;
    delete (olderFirst ? newer : older);
    EXPECT_EQ(TheLookAtPointManager, nullptr);
  }
}

TEST_F(LookAtPoints, FreeingTwiceAndDestroyingAfterAFreeAreHarmless) {
  auto* manager = new LookAtPointManager;
  manager->records = new LookAtSectorRecord[3]();
  manager->recordCount = 3;
  manager->Free();
  EXPECT_EQ(manager->records, nullptr);
  EXPECT_EQ(manager->recordCount, 0);
  manager->Free();
  delete manager;
  EXPECT_EQ(TheLookAtPointManager, nullptr);
}

TEST_F(LookAtPoints, TheLevelWorldKeepsOneManagerWhileItExists) {
  {
    MainGameWorld world(nullptr, "world");
    ASSERT_NE(world.lookAtPoints, nullptr);
    EXPECT_EQ(TheLookAtPointManager, world.lookAtPoints);
  }
  EXPECT_EQ(TheLookAtPointManager, nullptr);
}

}  // namespace

// Hiding points as the level registers and the developer labels them, the
// heroes the in-front check finds in the world, and the sector's action-mode
// trigger box.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "game/entities/hidingpoints.h"
#include "game/entities/nodeentities.h"
#include "game/entities/props.h"
#include "game/tovenar/texp_classes.h"
#include "game/tovenar/tovenar.h"
#include "game/world/maingameworld.h"
#include "game/world/worldsector.h"
#include "shell_fixture.h"

namespace {

class HidingPoints : public shelltest::ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    TexpInstallGameExports();
    sector = std::make_unique<WorldSectorBaseBase>("main", nullptr, nullptr);
    sector->active = 1;
  }
  void TearDown() override {
    sector.reset();
    ShellTest::TearDown();
  }
  template <typename T>
  void give(T* point, int32_t classId, int32_t type) {
    auto* cls = static_cast<texp_HidingPointEntity*>(CTCreateEntityClass(classId));
    cls->m_type = type;
    point->m_class = cls;
    point->m_sector = sector.get();
    point->m_flags |= CTNODE_ENABLED;
  }
  std::unique_ptr<WorldSectorBaseBase> sector;
};

// Action points join the action-point list with their index, start switched
// off and are offensive when their kind is neither 0 nor 1; cover points join
// the ring of hiding points.
TEST_F(HidingPoints, RegistrationFilesEachKindWithItsSector) {
  struct Case {
    int32_t type;
    uint8_t offensive;
  };
  const Case cases[] = {{0, 0}, {1, 0}, {2, 1}, {3, 1}};
  std::vector<std::unique_ptr<ActionPointEntity>> made;
  for (const Case& c : cases) {
    made.push_back(std::make_unique<ActionPointEntity>());
    ActionPointEntity* p = made.back().get();
    give(p, texp_ActionPointEntity::kInfo.typeId, c.type);
    p->occupied = 1;
    p->Register();
    EXPECT_EQ(p->offensive, c.offensive) << c.type;
    EXPECT_EQ(p->listId, int32_t(made.size()) - 1);
    EXPECT_FALSE(p->IsEnabled()) << "the level's script switches it on";
    EXPECT_EQ(p->available, 1);
    EXPECT_EQ(p->occupied, 0);
    EXPECT_TRUE(p->part.kindFlags & EKF_ACTIONPOINT);
  }
  EXPECT_EQ(sector->actionPoints.size(), made.size());
  CoverPointEntity cover;
  give(&cover, texp_CoverPointEntity::kInfo.typeId, 0);
  cover.Register();
  EXPECT_TRUE(cover.IsEnabled());
  EXPECT_EQ(cover.listId, -1);
  ASSERT_EQ(sector->hidingPoints.size(), 1u);
  EXPECT_EQ(sector->hidingPoints[0], &cover);
  EXPECT_TRUE(cover.part.kindFlags & EKF_COVERPOINT);
  sector->actionPoints.clear();
  sector->hidingPoints.clear();
}

TEST_F(HidingPoints, TheLabelTellsWhoHoldsThePoint) {
  CoverPointEntity point;
  PropEntity holder("holder");
  holder.SetName("enemy_07");
  struct Case {
    uint8_t occupied;
    GameEntity* occupant;
    const char* text;
  };
  const Case cases[] = {
      {0, nullptr, "(Free)"}, {0, &holder, "(Free)"}, {1, nullptr, "Occupied by <null>"}, {1, &holder, "Occup: enemy_07"}};
  for (const Case& c : cases) {
    point.occupied = c.occupied;
    point.occupant = c.occupant;
    char text[64];
    HidingPointEntity::OccupancyText(&point, text, sizeof text);
    EXPECT_STREQ(text, c.text);
  }
  EXPECT_FLOAT_EQ(point.DebugLinesAfterName(100.0f, 255), 81.5f);
}

// Without a list the check takes the world's heroes that exist, stand in an
// active sector and are switched on; with none of them the point counts as
// in front.
TEST_F(HidingPoints, TheCheckFindsTheHeroesThatStandInActiveSectors) {
  auto world = std::make_unique<MainGameWorld>(nullptr, "w_test");
  WorldSectorBaseBase asleep("asleep", nullptr, nullptr);
  PropEntity front("front"), behind("behind");
  front.m_flags |= CTNODE_ENABLED;
  behind.m_flags |= CTNODE_ENABLED;
  front.transform.position = ZVector{0, 0, 300, 1};
  behind.transform.position = ZVector{0, 0, -300, 1};
  CoverPointEntity point;
  point.m_flags |= CTNODE_ENABLED;
  point.facing = ZVector{0, 0, 1, 1};
  struct Case {
    const char* what;
    WorldSectorBaseBase* frontSector;
    WorldSectorBaseBase* behindSector;
    bool behindEnabled;
    uint8_t inFront;
  };
  const Case cases[] = {
      {"one in front, one behind", sector.get(), sector.get(), true, 0},
      {"the one behind stands in an inactive sector", sector.get(), &asleep, true, 1},
      {"the one behind is switched off", sector.get(), sector.get(), false, 1},
      {"no sector at all", nullptr, nullptr, true, 1},
  };
  for (const Case& c : cases) {
    front.sector = c.frontSector;
    behind.sector = c.behindSector;
    if (c.behindEnabled)
      behind.m_flags |= CTNODE_ENABLED;
    else
      behind.m_flags &= ~uint32_t(CTNODE_ENABLED);
    world->heroes[0] = &front;
    world->heroes[1] = &behind;
    point.UpdateHeroInView(nullptr, 0);
    EXPECT_EQ(point.heroesInFront, c.inFront) << c.what;
  }
  world->heroes[0] = world->heroes[1] = nullptr;
}

// The first action-mode box resolved in a sector marks its area; the box is
// used once the action mode there has ended.
TEST_F(HidingPoints, TheFirstActionModeBoxMarksTheSectorsArea) {
  std::unique_ptr<TriggerBox> first(CreateTriggerBoxOfClass(texp_ActionModeTriggerBox::kInfo.typeId));
  std::unique_ptr<TriggerBox> second(CreateTriggerBoxOfClass(texp_ActionModeTriggerBox::kInfo.typeId));
  std::unique_ptr<TriggerBox> plain(CreateTriggerBoxOfClass(texp_TriggerEntity::kInfo.typeId));
  ASSERT_NE(dynamic_cast<ActionModeTriggerBox*>(first.get()), nullptr);
  EXPECT_EQ(dynamic_cast<ActionModeTriggerBox*>(plain.get()), nullptr);
  for (TriggerBox* b : {plain.get(), first.get(), second.get()}) {
    b->m_sector = sector.get();
    b->Resolve(nullptr, 0);
  }
  EXPECT_EQ(sector->actionModeTriggerBox, first.get());
  auto* box = static_cast<ActionModeTriggerBox*>(first.get());
  EXPECT_EQ(box->actionModeUsed, 0);
  box->OnActionModeStarted();
  EXPECT_EQ(box->actionModeUsed, 1);
}

}  // namespace

// A glass entity on a generated window model: its panes come from the
// model's child nodes, shots crack and break them, the score and the health
// follow the broken panes, and a sector that leaves and comes back brings
// the cracks back (silently) and leaves broken panes out.
#include <gtest/gtest.h>

#include <cstring>

#include "engine/actor/zactor.h"
#include "engine/kernel/zkernel.h"
#include "game/entities/glassentity.h"
#include "game/entities/glasssystem.h"
#include "game/shell/gamesettings.h"
#include "game/tovenar/texp_classes.h"
#include "shell_fixture.h"
#include "tools/demodata/demo_glass.h"

namespace {

int32_t sScore = 0;

class GlassEntityTest : public shelltest::ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    FrameFactor = 1.0f;
    zSetRandomSeed(1);
    sScore = 0;
    TheBreakageHooks.addScore = [](int32_t points) { sScore += points; };
  }
  void TearDown() override {
    TheBreakageHooks = BreakageHooks{};
    if (window != nullptr) {
      window->m_instance = nullptr;
      window->m_class = nullptr;
      delete window;
    }
    if (instance != nullptr) zaDeleteActorInstance(instance);
    if (block != nullptr) zkHeapFree(block);
    ShellTest::TearDown();
  }
  // A window of `panes` panes worth 30 points, bound as its sector would bind it.
  void Make(int panes) {
    const assetkit::Bytes image = demodata::DemoWindowModel(panes).Build();
    block = zkHeapAlloc(uint32_t(image.size() + 1), "glass test", __LINE__, 0);
    ASSERT_NE(block, nullptr);
    std::memcpy(block, image.data(), image.size());
    ASSERT_EQ(zaCheckActorImage(block, uint32_t(image.size())), nullptr);
    instance = zaCreateActorInstance(nullptr, static_cast<ZActor*>(block), 1, __FILE__, __LINE__);
    ASSERT_NE(instance, nullptr);
    cls.m_cost = 30;
    cls.m_health = 1;
    cls.m_allowDecals = 1;
    cls.m_visibleWhenDead = 1;
    window = new GlassEntity("window");
    window->m_class = &cls;
    window->m_instance = instance;
    window->maxHealth = 1.0f;
    window->BuildPanes();
  }
  // A shot at pane i from in front, each a little higher than the last (a
  // crack within 2.5 of another is not a new one).
  int32_t Shoot(int i) {
    const float w = demodata::DemoGlassLayout::kPaneHi[0] - demodata::DemoGlassLayout::kPaneLo[0];
    const ZVector at{demodata::DemoGlassLayout::kPaneLo[0] + w * (float(i) + 0.5f), 120.0f + 10.0f * float(shots++), 0, 1};
    return window->ShotPane(nullptr, ZVector{at.x, at.y, -300, 1}, at, i, 0);
  }
  // The sector goes and comes back.
  void Stream() {
    window->DeletePanes();
    window->BuildPanes();
  }

  texp_GlassEntity cls;
  void* block = nullptr;
  ZActorInstance* instance = nullptr;
  GlassEntity* window = nullptr;
  GlassTextureSet set;
  int shots = 0;
};

TEST_F(GlassEntityTest, EachChildNodeIsAPaneThatAShotFinds) {
  Make(3);
  ASSERT_EQ(window->panes.size(), 3u);
  ASSERT_EQ(window->paneRecords.size(), 3u);
  ASSERT_NE(window->glassVolume, nullptr);
  ZContact contacts[4];
  // A ray through the middle pane (x 100 to 300) meets it, named by its index.
  const int32_t n = window->CollideRay(ZVector{200, 150, -100, 1}, ZVector{0, 0, 200, 0}, contacts, 4);
  ASSERT_EQ(n, 1);
  EXPECT_EQ(contacts[0].triangleB, 1);
  EXPECT_NEAR(contacts[0].point.z, 0.0f, 1e-3f);
  EXPECT_NEAR(contacts[0].time, 0.5f, 1e-3f);
}

TEST_F(GlassEntityTest, ScoreAndHealthFollowTheBrokenPanes) {
  Make(3);
  struct Shot {
    int pane;
    int32_t score, health, destroyed;
  } shots[] = {
      {0, 0, 1, 0}, {0, 0, 1, 0}, {0, 10, 1, 0},   // two cracks, then it breaks
      {1, 10, 1, 0}, {1, 10, 1, 0}, {1, 20, 1, 0},
      {2, 20, 1, 0}, {2, 20, 1, 0}, {2, 30, 0, 1},  // the last pane: health 0, destroyed
  };
  for (const Shot& s : shots) {
    Shoot(s.pane);
    EXPECT_EQ(sScore, s.score) << "pane " << s.pane;
    EXPECT_EQ(cls.m_health, s.health) << "pane " << s.pane;
    EXPECT_EQ(window->destroyed, s.destroyed) << "pane " << s.pane;
  }
  EXPECT_EQ(Shoot(0), 0) << "a dead window takes no more shots";
}

TEST_F(GlassEntityTest, AReturningSectorBringsCracksBackAndLeavesBrokenPanesOut) {
  Make(2);
  Shoot(0);
  Shoot(0);
  EXPECT_EQ(window->panes[0]->crackCount, 2);
  Shoot(1), Shoot(1), Shoot(1);
  ASSERT_TRUE(window->panes[1]->broken);
  Stream();
  ASSERT_EQ(window->panes.size(), 1u) << "the broken pane does not come back";
  EXPECT_EQ(window->panes[0]->paneIndex, 0);
  EXPECT_EQ(window->panes[0]->crackCount, 2) << "its cracks are replayed";
  EXPECT_FALSE(window->panes[0]->broken);
  EXPECT_EQ(window->paneRecords.size(), 2u);
  // The next shot breaks it: its record still knows its two cracks.
  Shoot(0);
  EXPECT_TRUE(window->panes[0]->broken);
  EXPECT_EQ(cls.m_health, 0);
}

TEST_F(GlassEntityTest, ABlastBreaksEveryIntactPaneAndLeavesTheHealth) {
  Make(3);
  Shoot(0);
  window->TakeDamage(50.0f, 1, nullptr);
  for (GlassSystem* p : window->panes) EXPECT_TRUE(p->broken);
  for (const GlassPaneRecord& r : window->paneRecords) EXPECT_EQ(r.intact, 0);
  EXPECT_EQ(cls.m_health, 1) << "the blast does not recount the health";
  EXPECT_EQ(sScore, 0);
}

}  // namespace

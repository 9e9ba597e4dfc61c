// The blended draw list: back to front by view depth under the current view
// matrix, once per entity a frame, emptied by each render.
#include <gtest/gtest.h>

#include <vector>

#include "engine/display/view.h"
#include "game/world/depthsorted.h"
#include "game/shell/gameentity.h"

namespace {

class RecordingList : public DepthSortedDrawList {
 public:
  std::vector<GameEntity*> drawn;

 protected:
  void DrawEntry(const DepthSortedEntry& entry) override { drawn.push_back(entry.entity); }
};

class DepthSortedDrawListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved = zdViewState.view;
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 4; ++c) zdViewState.view.m[r][c] = r == c ? 1.0f : 0.0f;
  }
  void TearDown() override { zdViewState.view = saved; }
  ZMatrix saved{};
};

TEST_F(DepthSortedDrawListTest, DrawsFarthestFirstAndEmpties) {
  struct Case {
    std::vector<float> depths;
    std::vector<int> expected;  // indices into depths, in draw order
  };
  const Case cases[] = {
      {{10, 30, 20}, {1, 2, 0}},
      {{5, 5, 1}, {0, 1, 2}},  // equal depths keep their order
      {{-3, 7}, {1, 0}},
      {{4}, {0}},
      {{}, {}},
  };
  for (const Case& c : cases) {
    std::vector<GameEntity> entities;
    entities.reserve(c.depths.size());
    for (float d : c.depths) {
      entities.emplace_back("e");
      entities.back().transform.position = {0, 0, d, 1};
    }
    RecordingList list;
    for (GameEntity& e : entities) list.Add(&e, nullptr);
    list.Render();
    std::vector<GameEntity*> expected;
    for (int i : c.expected) expected.push_back(&entities[size_t(i)]);
    EXPECT_EQ(list.drawn, expected);
    EXPECT_EQ(list.Count(), 0);
    list.drawn.clear();
    list.Render();
    EXPECT_TRUE(list.drawn.empty()) << "an emptied list draws nothing";
  }
}

TEST_F(DepthSortedDrawListTest, SameEntityTwiceInAFrameDrawsOnce) {
  GameEntity a("a"), b("b");
  a.transform.position = {0, 0, 1, 1};
  b.transform.position = {0, 0, 2, 1};
  RecordingList list;
  EXPECT_EQ(list.Add(&a, nullptr), 1);
  EXPECT_EQ(list.Add(&b, nullptr), 2);
  EXPECT_EQ(list.Add(&a, nullptr), 2);
  list.Render();
  EXPECT_EQ(list.drawn, (std::vector<GameEntity*>{&b, &a}));
  // Next frame the entity may add itself again.
  list.drawn.clear();
  EXPECT_EQ(list.Add(&a, nullptr), 1);
}

TEST_F(DepthSortedDrawListTest, DepthIsTakenThroughTheViewMatrix) {
  // A camera turned round: world +z lies behind it, so the order flips.
  zdViewState.view.m[2][2] = -1.0f;
  GameEntity nearInWorld("a"), farInWorld("b");
  nearInWorld.transform.position = {0, 0, -10, 1};
  farInWorld.transform.position = {0, 0, 10, 1};
  RecordingList list;
  list.Add(&farInWorld, nullptr);
  list.Add(&nearInWorld, nullptr);
  list.Render();
  EXPECT_EQ(list.drawn, (std::vector<GameEntity*>{&nearInWorld, &farInWorld}));
}

}  // namespace

// Screen fade, the intrusive list, the arena and the small helpers.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "game/shell/gamesettings.h"
#include "game/shell/util.h"

namespace {

// Small shell utilities are called directly with fixed inputs and their exact results checked,
// without a package or display. The fade test takes one ScreenFade through four fades in a row,
// each starting from the alpha the last one left. Fades advance by the global FrameTime, which is
// set before the updates and not restored. The other tests keep their data local and do not depend
// on each other.
TEST(ScreenFadeTest, ImmediateHeldDelayedAndTimeScaledFades) {
  FrameTime = 0.02f;
  ScreenFade f;
  f.FadeTo(1.0f, 0.0f, 0, 0.0f);
  f.Update();
  EXPECT_EQ(f.alpha, 1.0f) << "no duration: there in the next update";
  EXPECT_EQ(f.phase, ScreenFade::PHASE_DONE);
  f.FadeTo(0.0f, 1.0f, 1, 0.0f);
  for (int i = 0; i < 10; ++i) f.Update();
  EXPECT_EQ(f.alpha, 1.0f) << "a held fade waits for Start";
  f.Start();
  FrameTime = 0.01f;  // half time scale: 1 s of fade takes 100 frames of 0.02 s
  for (int i = 0; i < 50; ++i) f.Update();
  EXPECT_NEAR(f.alpha, 0.5f, 1e-4f);
  for (int i = 0; i < 52; ++i) f.Update();
  EXPECT_EQ(f.alpha, 0.0f);
  EXPECT_EQ(f.phase, ScreenFade::PHASE_DONE);
  FrameTime = 0.1f;
  f.FadeTo(1.0f, 0.2f, 0, 0.25f);
  f.Update();
  EXPECT_EQ(f.phase, ScreenFade::PHASE_DELAY);
  for (int i = 0; i < 3; ++i) f.Update();
  EXPECT_EQ(f.phase, ScreenFade::PHASE_RUNNING);
  EXPECT_EQ(f.alpha, 0.0f);
}

TEST(Helpers, Angles) {
  // 150 is too far out to be wrapped: it gives 0, not the 5.487 left after taking off 23 full
  // turns.
  EXPECT_EQ(WrapAngle(150.0f), 0.0f);
  EXPECT_NEAR(WrapAngle(-0.5f), 5.7831855f, 1e-6f);
  EXPECT_NEAR(WrapAngle(7.0f), 7.0f - 6.2831855f, 1e-6f);
  // The short way round across zero: 0.1 - 6.2 = -6.1, plus a full turn is 0.183.
  EXPECT_NEAR(AngleDifference(0.1f, 6.2f), 0.1831853f, 1e-5f);
  EXPECT_NEAR(AngleDifference(3.1415927f, 0.0f), 3.1415927f, 1e-6f);
  const ZVector east{1.0f, 0.0f, 0.0f, 1.0f};
  EXPECT_NEAR(HeadingOfVector(&east), 3.0f * 1.5707964f, 1e-5f);
}

TEST(Helpers, TextHelpers) {
  char out[32];
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {{"100", "100"}, {"1000", "1,000"}, {"1234567", "1,234,567"}, {"", ""}};
  for (const Case& c : cases) {
    // Groups count from the right: seven digits leave one in front, giving 1,234,567.
    FormatNumberWithCommas(c.in, out);
    EXPECT_STREQ(out, c.out);
  }
  EXPECT_STREQ(FileNameOfPath("general\\boot/x.bmp"), "x.bmp");
  EXPECT_STREQ(FileNameOfPath("plain"), "plain");
  // An array, not a literal, because the split ends the first word inside the text itself. Only
  // the first space counts, so the rest keeps its own.
  char event[] = "sound volume 2";
  char* rest = SplitAtSpace(event);
  EXPECT_STREQ(event, "sound");
  EXPECT_STREQ(rest, "volume 2");
  char none[] = "single";
  EXPECT_EQ(SplitAtSpace(none), nullptr);
  char16_t wide[] = u"abc\u00e9XYZ";
  WideStringToUpper(wide);
  EXPECT_EQ(std::u16string(wide), u"ABC\u00c9XYZ");
  WideStringToLower(wide);
  EXPECT_EQ(std::u16string(wide), u"abc\u00e9xyz");
}

// The axis of the largest component is dropped, and on a tie the later one: (1,1,0) drops y,
// (1,1,1) drops z. The order of the two kept axes carries the normal's sign: in each case first
// cross second points against the normal, so +x gives z, y and -x gives y, z.
TEST(Helpers, ProjectionAxes) {
  struct Case {
    ZVector n;
    int first, second;
  } cases[] = {
      {{1, 0, 0, 0}, 2, 1}, {{-1, 0, 0, 0}, 1, 2}, {{0, 1, 0, 0}, 0, 2},
      {{1, 1, 0, 0}, 0, 2}, {{0, 0, 1, 0}, 1, 0}, {{1, 1, 1, 0}, 1, 0},
  };
  for (const Case& c : cases) {
    int32_t a = -1, b = -1;
    ProjectionAxesForNormal(&c.n, &a, &b);
    EXPECT_EQ(a, c.first) << c.n.x << c.n.y << c.n.z;
    EXPECT_EQ(b, c.second) << c.n.x << c.n.y << c.n.z;
  }
}

TEST(Helpers, QuickSortWithCallbacks) {
  // Holds a duplicate, a zero and a negative number; the sort reaches them only by index through
  // the two callbacks.
  std::vector<int> v{5, 3, 9, 1, 1, 7, 0, 12, -4};
  QuickSortWithCallbacks(
      &v, [](void* o, int32_t a, int32_t b) { std::swap((*static_cast<std::vector<int>*>(o))[a], (*static_cast<std::vector<int>*>(o))[b]); },
      [](void* o, int32_t a, int32_t b) -> int32_t {
        return (*static_cast<std::vector<int>*>(o))[a] < (*static_cast<std::vector<int>*>(o))[b];
      },
      0, int32_t(v.size()) - 1);
  // The last index passed is inclusive: 0 to 8 for nine values.
  EXPECT_EQ(v, (std::vector<int>{-4, 0, 1, 1, 3, 5, 7, 9, 12}));
}

TEST(Helpers, IntrusiveListAndArena) {
  IntrusiveList list;
  auto* a = new IntrusiveListNode;
  auto* b = new IntrusiveListNode;
  list.Insert(a, 1);
  list.Insert(b, 0);
  EXPECT_EQ(list.count, 2);
  EXPECT_EQ(list.First(), b);
  IntrusiveListNode loose;
  EXPECT_EQ(list.Remove(&loose), nullptr) << "a node in no list changes nothing";
  EXPECT_EQ(list.count, 2);
  // Returns the node that followed; b is freed by this call and must not be used again.
  EXPECT_EQ(b->RemoveAndDelete(), a);
  EXPECT_EQ(list.count, 1);
  delete a;  // leaves its list on the way out
  EXPECT_EQ(list.count, 0);
  EXPECT_EQ(list.First(), nullptr);

  CMemAllocate arena;
  arena.Allocate(64);
  void* first = arena.Take(40);
  EXPECT_NE(first, nullptr);
  EXPECT_EQ(arena.Take(40), nullptr) << "no more than remains";
  // The refused request took nothing: 64 - 40 leaves 24, which fits exactly, directly behind the
  // first block.
  EXPECT_EQ(static_cast<uint8_t*>(arena.Take(24)), static_cast<uint8_t*>(first) + 40);
}

}  // namespace

// The level script's counters: a value the level steps and draws at random
// holds whatever the level's numbers are, never wrapping round past the ends
// of its range.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>

#include "engine/kernel/zmaths.h"
#include "game/entities/nodeentities.h"
#include "game/stage/levelactions.h"
#include "game/tovenar/texp_parms.h"
#include "game/tovenar/tovenar.h"
#include "runtime/ctcondition.h"
#include "shell_fixture.h"

namespace {

class CounterActions : public shelltest::ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    ASSERT_EQ(TovenarRuntimeInitialise(), 1);
    InstallStageHandlers();
  }
  void TearDown() override {
    CTRuntimeShutdown();
    ShellTest::TearDown();
  }
  static void run(const char* action, CTFunctionActionParms* block) {
    const CTSimpleFunctionRecord* r = shelltest::LevelRecord(true, action);
    ASSERT_NE(r, nullptr) << action;
    ASSERT_NE(r->execute, nullptr) << action;
    r->execute(block);
  }
};

// Steps past either end stop at that end.
TEST_F(CounterActions, AnIncrementStopsAtTheEndsOfTheRange) {
  struct Case {
    int32_t value, amount, expected;
  } cases[] = {
      {5, 7, 12},
      {-5, -7, -12},
      {INT32_MAX - 1, 10, INT32_MAX},
      {1, INT32_MAX, INT32_MAX},
      {INT32_MIN + 1, -10, INT32_MIN},
      {-2, INT32_MIN, INT32_MIN},
      {INT32_MAX, INT32_MIN, -1},
  };
  for (const Case& c : cases) {
    CounterEntity counter;
    counter.value = c.value;
    texp_IncrementCounter block;
    block.counter = {0, &counter};
    block.amount = c.amount;
    run("IncrementCounter", &block);
    EXPECT_EQ(counter.value, c.expected) << c.value << " + " << c.amount;
  }
}

// The draw lies in low .. low + |high - low| - 1 however far apart the bounds
// are; where that range leaves the counter's, the value stops at its end.
TEST_F(CounterActions, ARandomValueSpansBoundsOfAnyDistance) {
  struct Case {
    int32_t low, high;
    int64_t expected(int64_t draw) const {
      const int64_t span = high > low ? int64_t(high) - low : int64_t(low) - high;
      const int64_t v = span == 0 ? low : low + draw % span;
      return v > INT32_MAX ? INT32_MAX : v;
    }
  } cases[] = {
      {1, 6}, {6, 1}, {3, 3}, {INT32_MIN, INT32_MAX}, {INT32_MAX, INT32_MIN}, {-1, INT32_MAX}, {INT32_MAX, 0},
      {INT32_MAX - 2, INT32_MAX - 3},
  };
  for (const Case& c : cases) {
    zSetRandomSeed(77);
    const int draw = zRandom();
    zSetRandomSeed(77);
    CounterEntity counter;
    texp_RandomiseCounter block;
    block.counter = {0, &counter};
    block.lower = c.low;
    block.upper = c.high;
    run("RandomiseCounter", &block);
    EXPECT_EQ(counter.value, c.expected(draw)) << c.low << " .. " << c.high << " draw " << draw;
  }
}

}  // namespace

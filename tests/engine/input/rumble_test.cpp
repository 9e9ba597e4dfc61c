// Rumble effects on the pads and the rumble clock.
#include "input_fixture.h"

namespace inputtest {
namespace {

using Rumble = InputTest;

TEST_F(Rumble, AddingFillsTheEffectRecord) {
  // Duration and delay are passed in milliseconds but stored in clock ticks.
  const int64_t perMs = zkTicksPerSecond / 1000;
  ASSERT_EQ(ziAddRumble(0, 1, 32767, 500, 20, 30, 100, 7), 1);
  const ZPadRumble* pad = ziGetPadRumble(0);
  ASSERT_NE(pad, nullptr);
  EXPECT_EQ(pad->count, 1);
  const ZRumbleEffect& e = pad->effects[0];
  EXPECT_EQ(e.strength, 32767);
  EXPECT_EQ(e.motor, 1);
  EXPECT_EQ(e.duration, 500 * perMs);
  EXPECT_EQ(e.delay, 100 * perMs);
  EXPECT_EQ(e.attackEnd, 200);
  EXPECT_EQ(e.fadeStart, 500);
  EXPECT_EQ(e.value, 7);
  // Effects are stamped with the rumble clock, which is still 0 here, although gNow already stands
  // at 1000 seconds.
  EXPECT_EQ(e.start, 0);

  // An attack of -1 shapes the effect from the fade alone.
  ASSERT_EQ(ziAddRumble(0, 0, 100, 10, -1, 40, 0, 0), 1);
  EXPECT_EQ(pad->effects[1].attackEnd, 300);
  EXPECT_EQ(pad->effects[1].fadeStart, 300);
}

TEST_F(Rumble, RefusedEffects) {
  const struct {
    const char* what;
    int pad, strength;
  } refused[] = {{"zero strength", 0, 0}, {"pad 4", 4, 100}, {"pad -1", -1, 100}};
  for (const auto& r : refused) EXPECT_EQ(ziAddRumble(r.pad, 0, r.strength, 100, 0, 0, 0, 0), 0) << r.what;
  // Fills all eight slots of pad 2, so that the next effect is refused for lack of room and not
  // for its arguments.
  for (int i = 0; i < 8; ++i) ASSERT_EQ(ziAddRumble(2, 0, 100, 100, 0, 0, 0, i), 1);
  EXPECT_EQ(ziAddRumble(2, 0, 100, 100, 0, 0, 0, 8), 0) << "a ninth effect";
  EXPECT_EQ(ziGetPadRumble(2)->count, 8);
  EXPECT_EQ(ziAddRumble(3, 0, 100, 100, 0, 0, 0, 0), 1) << "another pad has room";
  EXPECT_EQ(ziGetPadRumble(4), nullptr);
}

TEST_F(Rumble, ListsAddEachRecord) {
  // Seven words a record, in the order motor, strength, duration, attack, fade, delay, value.
  const int32_t list[] = {0, 100, 200, 10, 10, 0, 1,  //
                          1, 0, 200, 10, 10, 0, 2,    // zero strength: refused
                          1, 50, 300, -1, 20, 5, 3};
  // The result counts accepted records. The refused one neither ends the list nor leaves a gap, so
  // the third record lands in slot 1.
  EXPECT_EQ(ziAddRumbleList(1, 3, list), 2);
  const ZPadRumble* pad = ziGetPadRumble(1);
  EXPECT_EQ(pad->count, 2);
  EXPECT_EQ(pad->effects[0].value, 1);
  EXPECT_EQ(pad->effects[1].value, 3);
  EXPECT_EQ(pad->effects[1].motor, 1);
}

TEST_F(Rumble, ClockAdvancesInFifteenthsAndPausesNest) {
  const int64_t second = zkTicksPerSecond;
  zUpdateRumbleClock();  // the first call only notes the time
  EXPECT_EQ(ziGetRumbleClock(), 0);
  // A thirtieth is below the step, so the clock stays put, but the time is not lost: after another
  // fifteenth the next update adds both, a tenth of a second in all.
  gNow += second / 30;
  zUpdateRumbleClock();
  EXPECT_EQ(ziGetRumbleClock(), 0) << "less than a fifteenth of a second";
  gNow += second / 15;
  zUpdateRumbleClock();
  EXPECT_EQ(ziGetRumbleClock(), second / 30 + second / 15);

  // Pauses are counted, so two pauses and one resume leave the clock stopped.
  ziPauseRumble();
  ziPauseRumble();
  ziResumeRumble();
  EXPECT_EQ(ziGetRumblePauseCount(), 1);
  gNow += second;
  // This second passes while paused and is dropped for good; only the one after the final resume
  // is added.
  zUpdateRumbleClock();
  EXPECT_EQ(ziGetRumbleClock(), second / 30 + second / 15) << "still paused once";
  ziResumeRumble();
  gNow += second;
  zUpdateRumbleClock();
  EXPECT_EQ(ziGetRumbleClock(), second / 30 + second / 15 + second) << "paused time is not counted";
  ziResumeRumble();  // one resume too many must not leave the clock needing two pauses
  ziPauseRumble();
  EXPECT_EQ(ziGetRumblePauseCount(), 1);
  ziResumeRumble();

  ASSERT_EQ(ziAddRumble(0, 0, 10, 10, 0, 0, 0, 0), 1);
  EXPECT_EQ(ziGetPadRumble(0)->effects[0].start, ziGetRumbleClock()) << "effects start on the rumble clock";
}

TEST_F(Rumble, ClearingOnePadOrAll) {
  for (int pad = 0; pad < 4; ++pad) ASSERT_EQ(ziAddRumble(pad, 0, 10, 10, 0, 0, 0, 0), 1);
  ziClearRumble(1);
  EXPECT_EQ(ziGetPadRumble(1)->count, 0);
  // Clearing wipes the effect records as well as the count.
  EXPECT_EQ(ziGetPadRumble(1)->effects[0].strength, 0);
  EXPECT_EQ(ziGetPadRumble(0)->count, 1);
  ziClearRumble(7);  // no such pad: nothing
  EXPECT_EQ(ziGetPadRumble(0)->count, 1);
  // -1 means every pad here, while ziAddRumble() refuses it.
  ziClearRumble(-1);
  for (int pad = 0; pad < 4; ++pad) EXPECT_EQ(ziGetPadRumble(pad)->count, 0);
  EXPECT_EQ(ziAddRumble(1, 0, 10, 10, 0, 0, 0, 0), 1) << "cleared slots are free again";
}

}  // namespace
}  // namespace inputtest

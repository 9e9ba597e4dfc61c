// The flock started from an effect script: member and slice counts, the
// slices stepped in turn, wandering, perching and scattering, the alpha of
// sprite members, and a flock that only ends when killed.
#include "game/fx/fx_flocking.h"

#include <cmath>
#include <map>
#include <string>

#include "fx_fixture.h"
#include "game/shell/gamesettings.h"

namespace {

// Builds one-line FLOCK scripts from a sparse set of values, starts each as an effect at the
// origin and then checks the flock's own fields after a known number of updates. Start is the way
// in for each test: it replaces the script under id 13 and returns the new flock, which the
// manager owns. FrameTime is fixed at 0.1 s, so timers and distances can be worked out by hand.
// Speeds and heights are given in metres in the script and appear as 100 units a metre in the
// members. TearDown deletes the manager before the script is released and the heap is shut down.
class FlockTest : public FxTest {
 protected:
  void SetUp() override {
    FxTest::SetUp();
    manager = new CEffectManager;
    FrameTime = 0.1f;
    FrameTimeUnscaled = 0.1f;
  }
  void TearDown() override {
    delete manager;
    data->ReleaseScript(13);
    FxTest::TearDown();
  }
  // Values 0-26; the integer positions are written as integers.
  CFxFlock* Start(std::map<int, std::string> set) {
    std::string values;
    // A position the test does not name becomes zero, written as "0" or "0.0" to match its type. A
    // new integer position must be added to this list.
    for (int i = 0; i < 27; ++i) {
      const bool integer = i == 0 || i == 1 || i == 13 || i == 18 || i == 19 || i == 20;
      values += set.count(i) ? set[i] : integer ? "0" : "0.0";
      values += ' ';
    }
    // Tests call Start more than once, so the definition from the previous call is dropped before
    // the same id and name are parsed again.
    data->ReleaseScript(13);
    const std::string script = "\"flock\" FLOCK 1 END 1.0 TIME { 0.0 " + values + "} ";
    EXPECT_EQ(data->ParseScript(script.c_str(), 13), 1);
    return static_cast<CFxFlock*>(manager->StartEffect("flock", new CFixedEffectTransform(ZVector{0, 0, 0, 1}), 1.0f));
  }
  CEffectManager* manager = nullptr;
};

TEST_F(FlockTest, MemberAndSliceCounts) {
  struct Case {
    const char *count, *slices;
    // The count is held to 1..128 and the slices to 1..count. Members per slice is a whole-number
    // division: 10 in 3 slices gives 3, and 4 in 9 becomes 4 slices of 1.
    int32_t members, sliceCount, perSlice;
  } cases[] = {{"200", "1", 128, 1, 128}, {"0", "1", 1, 1, 1}, {"10", "3", 10, 3, 3}, {"4", "9", 4, 4, 1},
               {"4", "0", 4, 1, 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.count << " members in " << c.slices << " slices");
    CFxFlock* f = Start({{0, c.count}, {1, c.slices}, {4, "5.0"}});
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->memberCount, c.members);
    EXPECT_EQ(f->sliceCount, c.sliceCount);
    EXPECT_EQ(f->membersPerSlice, c.perSlice);
    manager->KillAll();
  }
}

TEST_F(FlockTest, SlicesStepTheirMembersInTurn) {
  CFxFlock* f = Start({{0, "10"}, {1, "3"}, {4, "5.0"}, {7, "1.0"}, {8, "1.0"}});
  ASSERT_NE(f, nullptr);
  // First and one-past-last member of each slice. The last slice also takes the remainder, so 10
  // members split 3, 3 and 4, and no member is left out.
  const int32_t expected[3][2] = {{0, 3}, {3, 6}, {6, 10}};
  for (int slice = 0; slice < 3; ++slice) {
    float before[10];
    for (int i = 0; i < 10; ++i) before[i] = f->members[i].timer;
    manager->Update();
    for (int i = 0; i < 10; ++i) {
      const bool stepped = i >= expected[slice][0] && i < expected[slice][1];
      EXPECT_EQ(f->members[i].timer > before[i], stepped) << "slice " << slice << " member " << i;
    }
  }
  // The fourth update steps the first slice again, and currentSlice then names the next one due.
  // Member 0 has been stepped twice in four updates, and each step adds a single FrameTime: 2 x
  // 0.1 = 0.2.
  manager->Update();
  EXPECT_EQ(f->currentSlice, 1) << "back to the first slice";
  EXPECT_FLOAT_EQ(f->members[0].timer, 0.2f);
}

TEST_F(FlockTest, ALoneMemberWandersAtFourUnits) {
  // Cruise speed 2/3 of 5 m/s; the member is slower, so the wander is positive.
  CFxFlock* f = Start({{0, "1"}, {4, "5.0"}, {7, "100.0"}, {8, "1.0"}, {9, "3.0"}});
  ASSERT_NE(f, nullptr);
  SpriteParticle& p = f->particles[0];
  // Velocity and speed are set together, at 100 units a second against a cruise speed of about
  // 333. The 100 does not survive the step: only the heading stays close to x, with a length of 4.
  p.velocity = ZVector{100, 0, 0, 0};
  f->members[0].speed = 100.0f;
  manager->Update();
  const float length = std::sqrt(p.velocity.x * p.velocity.x + p.velocity.y * p.velocity.y + p.velocity.z * p.velocity.z);
  EXPECT_NEAR(length, 4.0f, 1e-3f) << "the first step sets the velocity to the steering";
  EXPECT_GT(p.velocity.x, 3.5f);
  EXPECT_NEAR(f->members[0].speed, 4.0f, 0.01f);
}

TEST_F(FlockTest, SpriteMembersShowFiveEighthsOfTheirAlpha) {
  CFxFlock* f = Start({{0, "3"}, {4, "5.0"}, {26, "1.0"}, {21, "4.0"}, {22, "6.0"}});
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->drawMode, SPRITEDRAW_SPRITES);
  const SpriteParticle& p = f->particles[0];
  EXPECT_FLOAT_EQ(p.life, 0.5f);
  EXPECT_FLOAT_EQ(p.width, 4.0f);
  EXPECT_FLOAT_EQ(p.size, 6.0f);
  // With the colour's alpha at 127, for example, the drawn alpha would be 79.375.
  EXPECT_FLOAT_EQ(f->ParticleAlpha(p), p.colour[3] * 0.625f);
  CFxFlock* a = Start({{0, "3"}, {4, "5.0"}, {18, "1"}});
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->drawMode, SPRITEDRAW_ACTORS);
  EXPECT_EQ(a->ParticleAlpha(a->particles[0]), 1.0f) << "model copies are drawn opaque";
}

TEST_F(FlockTest, PerchingScatteringAndNoEnd) {
  CFxFlock* still = Start({{0, "4"}, {4, "5.0"}});
  ASSERT_NE(still, nullptr);
  // A copy, taken so that the velocity can be compared after Scatter.
  const ZVector v = still->particles[0].velocity;
  still->Scatter();
  EXPECT_EQ(still->particles[0].velocity.x, v.x) << "no perching, no scatter";
  manager->KillAll();

  // Perch 1 m above home; fly up to 2 s, sit up to 1 s.
  CFxFlock* f = Start({{0, "8"}, {4, "5.0"}, {5, "1.0"}, {6, "3.0"}, {7, "100.0"}, {13, "1"}, {14, "1.0"},
                       {15, "2.0"}, {16, "1.0"}});
  ASSERT_NE(f, nullptr);
  bool perchedAtHome = false;
  // Up to 20 s of flight, stopping at the first update that shows a member landed. Speed and timer
  // are both still 0 right after landing, and home is at the origin, so the perch lies near y =
  // 100.
  for (int i = 0; i < 200 && !perchedAtHome; ++i) {
    manager->Update();
    for (int32_t m = 0; m < f->memberCount; ++m)
      if (f->members[m].state == FLOCK_PERCHED && f->members[m].speed == 0.0f && f->members[m].timer == 0.0f &&
          std::fabs(f->particles[m].position.y - 100.0f) < 10.0f)
        perchedAtHome = true;
  }
  EXPECT_TRUE(perchedAtHome) << "a member came home and perched";
  f->Scatter();
  // Scatter takes flying and perched members alike: each flies at the full 5 m/s, 500 units, for a
  // new time of 2 to 4 s.
  for (int32_t m = 0; m < f->memberCount; ++m) {
    EXPECT_EQ(f->members[m].state, FLOCK_FLYING);
    EXPECT_FLOAT_EQ(f->members[m].speed, 500.0f);
    EXPECT_GE(f->members[m].duration, 2.0f);
    EXPECT_LE(f->members[m].duration, 4.0f);
  }
  manager->ShutdownEffect(f);
  // Ten more seconds after the shutdown leave the flock alive, and TearDown's delete of the
  // manager disposes of it.
  for (int i = 0; i < 100; ++i) manager->Update();
  EXPECT_EQ(manager->LiveCount(), 1) << "a flock ends only when killed";
}

}  // namespace

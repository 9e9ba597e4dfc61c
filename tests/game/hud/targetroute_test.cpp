// The range's fixed data: the route table against the range's spline, the
// route groups a wave draws, the stand times of the targets.
#include "game/hud/targetroute.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/game/hud/targetrange_fixture.h"

namespace {

using namespace targetroute;

// Reads a row up to its -1 end mark. A row that begins with -1 gives an empty list, which is how
// the unused rows compare equal to {}; a row without the mark ends with its array.
std::vector<int16_t> codes(int32_t route) {
  std::vector<int16_t> out;
  for (int16_t c : kRouteTable[route]) {
    if (c == -1) break;
    out.push_back(c);
  }
  return out;
}

TEST(TargetRoutes, TheRowsTheRangeIsKnownByStandInTheTable) {
  struct Case {
    int32_t route;
    std::vector<int16_t> codes;
  } cases[] = {
      {0, {}},
      {1, {12, 13, 14, 202, 110, 201, 15, 16, 17}},
      {2, {18, 19, 20}},
      {7, {12, 13, 14, 37, 32}},
      {27, {18, 19, 20}},
      {37, {11, 10, 9}},
      {107, {6, 7, 8}},
      {111, {18, 19, 20, 21, 22}},
      {187, {18, 19, 20, 21, 22, 23}},
      {190, {0, 1, 2, 3, 4, 5}},
      {195, {0, 30, 35, 40, 45}},
      {200, {}}, {209, {}}, {210, {}}, {230, {}}, {234, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(codes(c.route), c.codes) << "route " << c.route;
}

// Every route a challenge or the training deploys follows the spline: its
// segments exist and each one starts where the one before it ended.
TEST(TargetRoutes, EveryDeployedRouteIsAConnectedPathOfTheSpline) {
  // Built in the same order as the fixture's segments, because a route code is an index into this
  // list: 0 to 29 run along the lanes, 30 to 49 cross between them. Row 195, for example, takes
  // segment 0 from point 0 to 1, then 30, 35, 40 and 45 through points 8, 15, 22 and 29.
  std::vector<std::array<int16_t, 2>> segments;
  for (int r = 0; r < 5; ++r)
    for (int k = 0; k < 6; ++k) segments.push_back({int16_t(r * 7 + k), int16_t(r * 7 + k + 1)});
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 5; ++c) segments.push_back({int16_t(r * 7 + c + 1), int16_t((r + 1) * 7 + c + 1)});
  // Either end may match, since a route can run a segment backwards, as 11, 10, 9 does.
  auto shared = [&](int16_t a, int16_t b) {
    const auto &s = segments[size_t(a)], &t = segments[size_t(b)];
    return s[0] == t[0] || s[0] == t[1] || s[1] == t[0] || s[1] == t[1];
  };
  std::vector<int32_t> deployed;
  for (int32_t r = 2; r <= 21; ++r) deployed.push_back(r);
  // A group stores just its first route; its slots take the numbers that follow, so each of them
  // is checked too.
  for (const auto& g : kRouteGroups)
    for (int32_t k = 0; k < kSlots; ++k) deployed.push_back(g[0] + k);
  for (int32_t r : deployed) {
    const std::vector<int16_t> c = codes(r);
    ASSERT_FALSE(c.empty()) << "route " << r;
    int16_t previous = -1;
    for (int16_t code : c) {
      // Codes from 100 up are not segment indices. Skipping them leaves previous alone, so in a
      // row like 14, 202, 110, 201, 15 segment 15 is compared with 14.
      if (code >= 100) continue;
      ASSERT_LT(size_t(code), segments.size()) << "route " << r;
      if (previous >= 0) {
        EXPECT_TRUE(shared(previous, code)) << "route " << r << " breaks at " << code;
      }
      previous = code;
    }
  }
}

TEST(TargetRoutes, GroupsHoldFiveConsecutiveChallengeRoutes) {
  for (int32_t g = 0; g < kGroupCount; ++g) {
    EXPECT_GE(kRouteGroups[g][0], 27) << g;
    // The group's fifth route is its first plus 4, and that one too must stay within 186.
    EXPECT_LE(kRouteGroups[g][0] + 4, 186) << g;
    EXPECT_EQ(kRouteGroups[g][1], g + 1);
  }
  EXPECT_EQ(kRouteGroups[0][0], 27);
  EXPECT_EQ(kRouteGroups[12][0], 52);
  EXPECT_EQ(kRouteGroups[30][0], 117);
}

// Draws handed out in order.
std::vector<int32_t> gDraws;
size_t gNext = 0;
// Once the list is used up it returns 0 and gNext stays put.
int32_t scripted() { return gNext < gDraws.size() ? gDraws[gNext++] : 0; }
// Rewinds the draws for each call and leaves gNext at the number taken, which the caller reads
// afterwards.
int32_t choose(int32_t challenge, int32_t wave, std::vector<int32_t> draws) {
  gDraws = std::move(draws);
  gNext = 0;
  return ChooseRouteGroup(challenge, wave, scripted);
}

TEST(ChallengeGroups, EachChallengeDrawsFromItsOwnGroups) {
  struct Case {
    int32_t challenge, wave;
    std::vector<int32_t> draws;
    int32_t group;
    size_t used;
  } cases[] = {
      {0, 0, {1}, 0, 1},        // an odd draw: group 0
      {0, 1, {2, 9}, 6, 2},     // even: 4 + 9 mod 7
      {3, 2, {3}, 2, 1},        {3, 3, {4, 13}, 18, 2},
      {9, 4, {5}, 2, 1},        {11, 5, {0, 6}, 26, 2},
      {4, 0, {7}, 4, 1},        // 4 + 7 mod 7
      {5, 5, {13}, 10, 1},
      {7, 0, {3}, 7, 1},        {8, 2, {}, 0, 0},      {7, 3, {}, 0, 0},   {8, 5, {20}, 18, 1},
      {12, 0, {5, 4}, 29, 2},   // 5 mod 3 = 2: 28 + 4 mod 3
      {12, 1, {4, 2}, 14, 2},   {12, 3, {3, 1}, 2, 2}, {12, 4, {3, 2, 6}, 26, 3},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(choose(c.challenge, c.wave, c.draws), c.group) << "challenge " << c.challenge << " wave " << c.wave;
    EXPECT_EQ(gNext, c.used) << "draws taken, challenge " << c.challenge << " wave " << c.wave;
  }
}

TEST(ChallengeGroups, TheShotgunChallengesNeverUseTheFirstGroups) {
  // The fixed seed makes the 2000 draws the same on every run, while i % 6 takes them through all
  // six waves.
  zSetRandomSeed(1);
  for (int i = 0; i < 2000; ++i) {
    const int32_t g = ChooseRouteGroup(4, i % 6, [] { return int32_t(zRandom()); });
    EXPECT_GE(g, 4);
    EXPECT_LE(g, 10);
  }
}

TEST(StandTimes, ByChallengeAndByTheNormalSlotsOfTheWave) {
  for (int32_t c = 0; c < kChallengeCount; ++c) {
    // Challenge 12 is tested first, so its 12 seconds hold whatever CivilianChallenge says of it.
    const float expected = c == 12 ? 12.0f : CivilianChallenge(c) ? 6.0f : 11.0f;
    EXPECT_EQ(StandTime(c), expected) << c;
  }
  struct Case {
    int32_t challenge, wave;
    float stand;
  } cases[] = {
      {1, 0, 6.0f},  // 1 0 0 0 1: three normal
      {1, 1, 6.0f},  {1, 2, 5.0f},  // 0 1 0 1 1: two normal
      {5, 2, 5.0f},  {7, 5, 6.0f},  // 1 0 1 1 1: one normal keeps the challenge's own time
      {0, 0, 11.0f}, {2, 3, 11.0f}, {12, 1, 12.0f},
  };
  for (const Case& c : cases) {
    // The challenge's own time goes in as the value to keep when the row's normal slots call for
    // no other.
    const float stand = WaveStandTime(kWaveRows[c.challenge][c.wave], StandTime(c.challenge));
    EXPECT_EQ(stand, c.stand) << "challenge " << c.challenge << " wave " << c.wave;
  }
}

class WaveStands : public rangetest::RangeTest {};

TEST_F(WaveStands, ACivilianWaveWithTwoNormalSlotsGivesEveryTargetFiveSeconds) {
  CTargetManager& m = Make(2);
  // Targets are counted as deployed only in this mode, which the count of 2 below relies on.
  m.mode = TRS_CHALLENGE_RUNNING;
  m.challenge = 1;
  m.wave = 2;  // 0 1 0 1 1
  m.StartWave();
  EXPECT_EQ(m.normalTargets[0]->standTime, 5.0f);
  // A target is taken from its kind's list by its slot in the row, so the 1s in slots 1 and 3
  // raise civilians 1 and 3.
  EXPECT_EQ(m.civilianTargets[1]->standTime, 5.0f);
  EXPECT_EQ(m.civilianTargets[3]->standTime, 5.0f);
  EXPECT_EQ(m.deployed, 2) << "civilians are not counted";
  // An even challenge's plain row keeps 11 s.
  m.challenge = 0;
  m.wave = 0;
  // Target 0 still holds 5 seconds from the wave before, so this also shows that a new wave sets
  // the time afresh.
  m.StartWave();
  for (int i = 0; i < 5; ++i) EXPECT_EQ(m.normalTargets[i]->standTime, 11.0f) << i;
  EXPECT_EQ(m.normalTargets[0]->state, TargetEntity::MOVING) << "sent out on its route";
}

}  // namespace

// The enemy's choices that hang on numbers alone: hit reactions and deaths
// by body part and side, cover transitions, the step to a near point by
// angle and distance, the evade type's odds under the shared generator's
// fixed seed, and the evade moves with their free-path offsets.
#include <gtest/gtest.h>

#include "engine/kernel/zmaths.h"
#include "game/ai/enemyrequest_tables.h"

namespace {

TEST(EnemyRequestTables, HitAndDeathByZoneSideAndPosture) {
  struct Row {
    int32_t zone;
    int32_t hit[4];    // standing front, back, crouched front, back
    int32_t death[4];
  };
  const Row rows[] = {
      {0, {140, 141, 140, 141}, {155, 155, 155, 155}},  {2, {140, 141, 140, 141}, {155, 155, 155, 155}},
      {3, {136, 137, 136, 137}, {151, 152, 151, 152}},  {5, {136, 137, 136, 137}, {151, 152, 151, 152}},
      {6, {142, 143, 142, 143}, {156, 156, 156, 156}},  {8, {142, 143, 142, 143}, {156, 156, 156, 156}},
      {9, {138, 139, 138, 139}, {153, 154, 153, 154}},  {11, {138, 139, 138, 139}, {153, 154, 153, 154}},
      {12, {144, 145, 146, 147}, {157, 159, 157, 159}}, {13, {144, 145, 146, 147}, {157, 159, 157, 159}},
      {14, {144, 145, 146, 147}, {150, 159, 161, 159}}, {15, {144, 145, 146, 147}, {148, 149, 160, 159}},
      // Outside the table: the torso's front reaction and the plain death.
      {-1, {144, 144, 144, 144}, {157, 157, 157, 157}}, {16, {144, 144, 144, 144}, {157, 157, 157, 157}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.zone);
    for (int c = 0; c < 4; ++c) {
      const bool crouched = c >= 2, front = (c & 1) == 0;
      EXPECT_EQ(EnemyHitAnim(r.zone, front, crouched), r.hit[c]) << "column " << c;
      EXPECT_EQ(EnemyDeathAnim(r.zone, front, crouched), r.death[c]) << "column " << c;
    }
  }
}

TEST(EnemyRequestTables, CoverTransitions) {
  // Into cover: kind, crouched before, direction -> transition.
  const int32_t hide[][4] = {{0, 0, 1, 22}, {0, 0, 2, 24}, {0, 1, 1, 18}, {0, 1, 2, 20}, {1, 0, 1, 15},
                             {1, 0, 2, 16}, {1, 1, 1, 26}, {1, 1, 2, 28}, {0, 0, 0, -1}, {1, 1, 3, -1}};
  for (const auto& h : hide) {
    SCOPED_TRACE(testing::Message() << h[0] << " " << h[1] << " " << h[2]);
    EXPECT_EQ(EnemyHideTransition(h[0], h[1] != 0, h[2]), h[3]);
  }
  EXPECT_EQ(EnemyCoverRest(0), 11);
  EXPECT_EQ(EnemyCoverRest(1), 10);
  // Out of cover: kind, crouched pop, direction -> transition, bad direction.
  const int32_t pop[][5] = {{0, 1, 1, 17, 0}, {0, 1, 2, 19, 0}, {0, 0, 1, 25, 0}, {0, 0, 2, 27, 0},
                            {0, 1, 3, 12, 0}, {0, 0, 3, 12, 0}, {0, 0, 7, 21, 0}, {1, 1, 1, 21, 0},
                            {1, 1, 2, 23, 0}, {1, 0, 1, 13, 0}, {1, 0, 2, 14, 0}, {1, 0, 3, 21, 1},
                            {1, 1, 0, 21, 1}};
  for (const auto& p : pop) {
    SCOPED_TRACE(testing::Message() << p[0] << " " << p[1] << " " << p[2]);
    bool bad = false;
    EXPECT_EQ(EnemyPopTransition(p[0], p[1] != 0, p[2], &bad), p[3]);
    EXPECT_EQ(bad, p[4] != 0);
  }
}

TEST(EnemyRequestTables, StepByAngleAndDistance) {
  constexpr float kDeg = 0.017453292f;
  struct Row {
    float degrees, distance;
    bool crouched;
    bool normal, far;
    int32_t anim, side;
  };
  const Row rows[] = {
      {60, 200, false, false, true, 131, 1},   {60, 200, true, false, true, 134, 1},
      {60, 100, false, false, false, 39, 1},   {60, 100, true, false, false, 39, 1},
      {-60, 200, false, false, true, 132, -1}, {-60, 200, true, false, true, 135, -1},
      {-60, 100, false, false, false, 40, -1}, {0, 200, false, false, true, 130, 0},
      {10, 200, true, false, true, 133, 0},    {-10, 149, false, false, false, 3, 0},
      {0, 150, false, false, true, 130, 0},    {0, 350, false, false, true, 130, 0},
      {0, 400, false, true, false, 0, 0},      {100, 100, false, true, false, 0, 0},
      {-100, 100, false, true, false, 0, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.degrees << " deg, " << r.distance << " units");
    const EnemyStepChoice c = ChooseEnemyStep(r.degrees * kDeg, r.distance * r.distance, r.crouched);
    EXPECT_EQ(c.normal, r.normal);
    if (r.normal) continue;
    EXPECT_EQ(c.far, r.far);
    EXPECT_EQ(c.anim, r.anim);
    EXPECT_EQ(c.side, r.side);
  }
}

TEST(EnemyRequestTables, EvadeTypeByDraw) {
  const float row[4] = {0.1f, 0.2f, 0.3f, 0.4f};  // step, roll, duck, dodge
  struct Row {
    uint32_t flags;
    float r;
    int32_t type;
    bool fire;
  };
  const Row rows[] = {
      // Forced: the range is the sum of the weights (1.0), in proportion.
      {0x8F, 0.0f, EVADETYPE_DODGE, true},  {0x8F, 0.39f, EVADETYPE_DODGE, true},
      {0x8F, 0.41f, EVADETYPE_ROLL, false}, {0x8F, 0.61f, EVADETYPE_DUCK, true},
      {0x8F, 0.91f, EVADETYPE_STEP, true},
      // Voluntary with all four: the range is 4, so only h = 4r below 1 evades.
      {0x0F, 0.05f, EVADETYPE_DODGE, true}, {0x0F, 0.2f, EVADETYPE_DUCK, true},
      {0x0F, 0.24f, EVADETYPE_STEP, true},  {0x0F, 0.26f, EVADETYPE_NONE, false},
      // No rolls: the roll's weight is out of the sum and the range is 3.
      {0x0D, 0.14f, EVADETYPE_DUCK, true},  {0x0D, 0.27f, EVADETYPE_NONE, false},
      // Nothing allowed: no evade at all.
      {0x00, 0.0f, EVADETYPE_NONE, false},  {0x80, 0.0f, EVADETYPE_NONE, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << std::hex << r.flags << std::dec << " r=" << r.r);
    bool fire = !r.fire;
    EXPECT_EQ(ChooseEvadeTypeFromRow(row, r.flags, r.r, &fire), r.type);
    EXPECT_EQ(fire, r.fire);
  }
}

TEST(EnemyRequestTables, EvadeOddsUnderTheSharedGeneratorsSeed) {
  // Weights of 0.25 each: a voluntary evade happens one time in four, a
  // forced one always, its types in proportion to the weights.
  const float row[4] = {0.25f, 0.25f, 0.25f, 0.25f};
  const uint32_t saved = zRandomSeed;
  zSetRandomSeed(12345);
  constexpr int kDraws = 20000;
  int voluntary = 0, forced = 0, types[5] = {};
  for (int i = 0; i < kDraws; ++i) {
    bool fire = false;
    voluntary += ChooseEvadeTypeFromRow(row, 0x0F, float(zRandom()) * 3.0518509e-05f, &fire) != 0;
    const int32_t t = ChooseEvadeTypeFromRow(row, 0x8F, float(zRandom()) * 3.0518509e-05f, &fire);
    forced += t != 0;
    ++types[t];
  }
  zRandomSeed = saved;
  EXPECT_NEAR(double(voluntary) / kDraws, 0.25, 0.015);
  EXPECT_GE(forced, kDraws - 2) << "only a draw of exactly 1.0 misses";
  for (int t = 1; t <= 4; ++t) EXPECT_NEAR(double(types[t]) / kDraws, 0.25, 0.015) << "type " << t;
}

TEST(EnemyRequestTables, EvadeMovesAndTheirFreePaths) {
  struct Row {
    int32_t type, direction;
    bool crouched;
    int32_t anim;
    float x, z;
    int32_t fallback;
    float fx, fz;
  };
  const Row rows[] = {
      {EVADETYPE_DODGE, 1, false, 43, 0, -200, -1, 0, 0},  {EVADETYPE_DODGE, 2, false, 44, 0, 250, -1, 0, 0},
      {EVADETYPE_DODGE, 3, false, 41, 125, 0, -1, 0, 0},   {EVADETYPE_DODGE, 4, false, 42, -125, 0, -1, 0, 0},
      {EVADETYPE_ROLL, 1, false, 130, 0, -300, 3, 0, -200}, {EVADETYPE_ROLL, 1, true, 133, 0, -300, 3, 0, -200},
      {EVADETYPE_ROLL, 2, false, 44, 0, 250, -1, 0, 0},    {EVADETYPE_ROLL, 3, false, 131, 300, 0, 39, 125, 0},
      {EVADETYPE_ROLL, 3, true, 134, 300, 0, 39, 125, 0},  {EVADETYPE_ROLL, 4, false, 132, -300, 0, 40, -125, 0},
      {EVADETYPE_ROLL, 4, true, 135, -300, 0, 40, -125, 0}, {EVADETYPE_STEP, 1, false, 3, 0, -150, -1, 0, 0},
      {EVADETYPE_STEP, 2, false, 44, 0, 250, -1, 0, 0},    {EVADETYPE_STEP, 3, false, 39, 150, 0, -1, 0, 0},
      {EVADETYPE_STEP, 4, false, 40, -150, 0, -1, 0, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << "type " << r.type << " direction " << r.direction << " crouched "
                                    << r.crouched);
    EnemyEvadeMove m;
    ASSERT_TRUE(EnemyEvadeMoveOf(r.type, r.direction, r.crouched, &m));
    EXPECT_EQ(m.anim, r.anim);
    EXPECT_EQ(m.offset.x, r.x);
    EXPECT_EQ(m.offset.z, r.z);
    EXPECT_EQ(m.fallbackAnim, r.fallback);
    if (r.fallback >= 0) {
      EXPECT_EQ(m.fallbackOffset.x, r.fx);
      EXPECT_EQ(m.fallbackOffset.z, r.fz);
    }
  }
  EnemyEvadeMove m;
  EXPECT_FALSE(EnemyEvadeMoveOf(EVADETYPE_DUCK, 1, false, &m)) << "a duck has no path";
  EXPECT_FALSE(EnemyEvadeMoveOf(EVADETYPE_DODGE, 0, false, &m));
  EXPECT_FALSE(EnemyEvadeMoveOf(EVADETYPE_DODGE, 5, false, &m));
  const int32_t mirror[][2] = {{1, 2}, {2, 1}, {3, 4}, {4, 3}};
  for (const auto& p : mirror) EXPECT_EQ(MirrorEvadeDirection(p[0]), p[1]);
}

}  // namespace

// The numbers of an AI's aim and speech: burst lengths by character and
// weapon kind, the buddy's aim error that always misses, the enemy's error
// while the hero hides, the aim blend by distance, and the one-slot speech
// queue in which only "die" replaces what is pending.
#include <gtest/gtest.h>

#include <cmath>

#include "game/ai/aisenses.h"

namespace {

TEST(AISenses, BurstLengthsByCharacterAndWeaponKind) {
  struct Case {
    int32_t characterKind, weaponKind;
    float r;
    int32_t rounds;
  } cases[] = {
      {0, 3, 0.0f, 10},   {0, 3, 1.0f, 16},   {0, 3, 0.5f, 13},  {0, 6, 1.0f, 8},  {0, 8, 0.99f, 39},
      {4, 3, 1.0f, 3},    {6, 9, 0.5f, 9},    {5, 0, 0.0f, 2},    // gang
      {7, 3, 1.0f, 8},    {9, 8, 0.5f, 4},                       // Russian
      {10, 3, 1.0f, 16},  {12, 2, 0.0f, 6},  {13, 14, 1.0f, 2},  // the general table
      {0, 15, 1.0f, 0},   {0, 22, 1.0f, 0},  {0, 23, 1.0f, 0},   {0, -1, 1.0f, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(AIBurstTable(c.characterKind).Burst(c.weaponKind, c.r), c.rounds)
        << "character " << c.characterKind << " weapon " << c.weaponKind << " r " << c.r;
}

TEST(AISenses, TheBuddyAlwaysMissesByTheMargin) {
  // Spread 0.5 and 1000 units: e = 0.25, m = 30 (15 upwards).
  struct Case {
    float r[3];
    float distance;
    float x, y, z;
  } cases[] = {
      {{0.0f, 0.0f, 0.0f}, 1000, 30, 15, 30},
      {{-0.0001f, -0.0001f, -0.0001f}, 1000, -30.0025f, -15.0025f, -30.0025f},
      {{1.0f, -1.0f, 0.5f}, 1000, 55, -40, 42.5f},
      // From 2000 on: e = s, m = 60.
      {{1.0f, 1.0f, -1.0f}, 2000, 110, 80, -110},
  };
  for (const Case& c : cases) {
    const ZVector e = BuddyAimError(0.5f, c.r, c.distance);
    EXPECT_NEAR(e.x, c.x, 1e-3) << c.distance;
    EXPECT_NEAR(e.y, c.y, 1e-3) << c.distance;
    EXPECT_NEAR(e.z, c.z, 1e-3) << c.distance;
  }
  for (float r = -1.0f; r <= 1.0f; r += 0.125f) {
    const float rs[3] = {r, r, r};
    const ZVector e = BuddyAimError(0.5f, rs, 1000);
    EXPECT_GE(std::fabs(e.x), 30.0f);
    EXPECT_GE(std::fabs(e.y), 15.0f);
  }
}

TEST(AISenses, TheEnemyAimsHigherAtAHiddenHero) {
  const float r[3] = {0.5f, -1.0f, 0.0f};
  const ZVector e = CoverAimError(0.2f, r);
  EXPECT_NEAR(e.x, 10.0f, 1e-4);
  EXPECT_NEAR(e.y, 5.0f, 1e-4);
  EXPECT_NEAR(e.z, 0.0f, 1e-4);
}

TEST(AISenses, TheAimBlendsFasterCloseBy) {
  struct Case {
    float a, distance, dt, rate;
  } cases[] = {
      {0.0f, 79.9f, 0.01f, 1.0f},
      {-0.7f, 190.0f, 1.0f, 0.55f},  // base 0.1: 0.1 + 0.9 x 110 / 220
      {1.0f, 300.0f, 0.02f, 0.07f},
      {1.0f, 1000.0f, 0.1f, 0.35f},
      {1.0f, 1000.0f, 1.0f, 1.0f},   // capped
      {1.0f, 80.0f, 0.02f, 0.07f + 0.93f * 220.0f / 220.0f},
  };
  for (const Case& c : cases) EXPECT_NEAR(AimBlendRate(c.a, c.distance, c.dt), c.rate, 1e-5) << c.distance;
}

TEST(AISenses, OnlyDieReplacesAPendingSpeechEvent) {
  struct Case {
    int32_t first, second, kept;
  } cases[] = {
      {SPEECH_SPOT, SPEECH_DIE, SPEECH_DIE},
      {SPEECH_DIE, SPEECH_SPOT, SPEECH_DIE},
      {SPEECH_SPOT, SPEECH_HIT, SPEECH_SPOT},
      {SPEECH_HIT, SPEECH_SILENCE, SPEECH_HIT},
  };
  for (const Case& c : cases) {
    int32_t pending = 0, event = -1;
    EXPECT_TRUE(QueueSpeechInto(&pending, &event, c.first));
    QueueSpeechInto(&pending, &event, c.second);
    EXPECT_EQ(pending, 1);
    EXPECT_EQ(event, c.kept) << c.first << " then " << c.second;
  }
}

}  // namespace

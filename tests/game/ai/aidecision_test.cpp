// Decision scoring: when a decision is due, the scores of the free-roam and
// wave decisions, how ties are broken and what the winner does.
#include <cmath>

#include "aibase_fixture.h"
#include "game/entities/splines.h"
#include "game/tovenar/texp_classes.h"

namespace aitest {
namespace {

// Checks decision making mostly one stage at a time: a test clears the score array, fills in what
// the stage reads, calls it and looks at the scores or at chosenIndex. The array holds the scores
// of the collected points first, then Duck, Shoot and Run To Point, so the meaning of an index
// depends on pointCount. MakeDecision and MakeWaveDecision run several stages in one call, while
// ApplyActionDecision acts on a chosenIndex that the test sets by hand. The mode and the sector's
// path list are shared by all rows of a table, so rows that change them also reset them.
class AIDecisions : public AIFixture {
 public:
  // The controller runs one update in Idle before it changes state, so the wanted state is entered
  // by a controller that is already running.
  CAIBase* enemyIn(int32_t state, ZVector at = {0, 0, 0, 1}) {
    CharacterEntity* c = person(EKF_NONPLAYABLE | EKF_ENEMY, at);
    CAIBase* ai = brain(c, AI_IDLE);
    step(ai);
    ai->ChangeState(state);
    return ai;
  }
  // Puts the character into the first wave of a running wave fight.
  void joinWave(CAIBase* ai) {
    // Wave 0 is both the one activated and the one given to the controller, so the two must be
    // changed together. modeKind stays at 1 afterwards; a caller that goes on to another row has
    // to reset it.
    mode->modeKind = 1;
    activateWaves({0});
    auto* np = static_cast<texp_NonPlayableEntity*>(ai->character->m_class);
    np->m_partOfActionMode = 1;
    np->m_availableOutsideActionMode = 1;
    ai->wave = 0;
  }
};

TEST_F(AIDecisions, FreeRoamWithoutTargetOrPointsDucksWhileItsTimeRunsThenRuns) {
  struct Row {
    float freeRoamTime;
    float run;
    int32_t winner;  // 0 Duck, 2 Run To Point
  } rows[] = {{5.0f, -1999.9f, 0}, {0.0f, 0.1f, 2}, {-1.0f, 0.1f, 2}};
  // With 5 seconds left the scores are Duck 0, Shoot -1000 and Run -1999.9, so Duck wins. At 0 or
  // below Run is 2000 higher, and its 0.1 just beats Duck. A time of exactly 0 already counts as
  // run out.
  for (const Row& row : rows) {
    CAIBase* ai = enemyIn(AI_FREEROAM, {float(people.size()) * 10000.0f, 0, 0, 1});
    ai->freeRoamTime = row.freeRoamTime;
    req(ai->character)->calls.clear();
    ai->MakeDecision();
    EXPECT_EQ(ai->pointCount, 0);
    EXPECT_FLOAT_EQ(ai->ShootScore(), -1000.0f);
    EXPECT_FLOAT_EQ(ai->DuckScore(), 0.0f);
    EXPECT_NEAR(ai->RunScore(), row.run, 1e-3f) << row.freeRoamTime;
    EXPECT_EQ(ai->chosenIndex, row.winner) << row.freeRoamTime;
    if (row.winner == 0) {
      ASSERT_NE(req(ai->character)->last("Evade"), nullptr);
      EXPECT_EQ(req(ai->character)->last("Evade")->value, 15);
    }
  }
}

TEST_F(AIDecisions, WaveDistanceScore) {
  struct Row {
    float distance, attractiveness, score;
  } rows[] = {{300, 1, 4.9800554f}, {0, 0, 2.0f}, {0, 2, 8.0f}, {3000, 0, 0.0055401f}, {1000, 0, 1.7783933f}};
  // The expected scores follow 2 * (1 - d * d * 1.1080333e-07) plus 3 per unit of attractiveness.
  // At 300 units with attractiveness 1 that is 1.98 + 3 = 4.98; at 3000 units with none, only
  // 0.0055 is left.
  CAIBase* ai = enemyIn(AI_FREEROAM);
  for (const Row& row : rows) {
    HidingPointEntity* p = point({0, 0, row.distance, 1}, {0, 0, -1, 1}, AIROLE_ENEMY, true, 2);
    static_cast<texp_ActionPointEntity*>(p->m_class)->m_attractivness = row.attractiveness;
    ai->ClearDecisionArray();
    ai->pointCount = 1;
    ai->points[0].point = p;
    ai->ScorePointsByDistance(false);
    EXPECT_NEAR(ai->scores[0], row.score, 1e-4f) << row.distance;
  }
}

TEST_F(AIDecisions, AForcedPointIsTheOnlyCandidateAndGetsAThousandMore) {
  CAIBase* ai = enemyIn(AI_ACTION);
  joinWave(ai);
  point({0, 0, 100, 1}, {0, 0, -1, 1}, AIROLE_ENEMY, true, 2);
  HidingPointEntity* forced = point({0, 0, 300, 1}, {0, 0, -1, 1}, AIROLE_ENEMY, true, 2);
  ai->ForceDestinationActionPoint(forced);
  // The point is taken as soon as it is forced, before any decision runs. The next test shows that
  // a point held by another character is refused.
  EXPECT_EQ(forced->occupant, ai->character);
  // A decision that collects no points (the character is on its way) keeps
  // the forced point for the next one.
  ai->internalState = AIS_MOVING;
  ai->MakeWaveDecision();
  EXPECT_EQ(ai->pointCount, 0);
  EXPECT_EQ(ai->forcedActionPoint, forced);
  ai->internalState = AIS_NONE;
  ai->pointsChanged = 1;
  ai->MakeWaveDecision();
  // The other point is free and nearer, at 100 units against 300, so a count of 1 proves that the
  // forced point shuts it out.
  ASSERT_EQ(ai->pointCount, 1);
  EXPECT_EQ(ai->points[0].point, forced);
  EXPECT_EQ(ai->forcedActionPoint, nullptr);
  // 1000 for the forced point, 1000 for having no point in Action, 3000 for
  // the changed points; the random share of the wave pick adds up to 2.
  const float distance = 2.0f * (1.0f - 90000.0f * 1.1080333e-07f);
  // The distance share is 2 * (1 - 0.00997) = 1.98, so the score must lie between 5001.98 and
  // 5003.98. The extra 1e-3 covers float rounding, whose steps near 5000 are about 0.0005.
  EXPECT_GE(ai->scores[0], 5000.0f + distance - 1e-3f);
  EXPECT_LE(ai->scores[0], 5002.0f + distance + 1e-3f);
  EXPECT_EQ(ai->chosenIndex, 0);
}

TEST_F(AIDecisions, AForcedPointHeldByAnotherOrMissingOnlyLogs) {
  CAIBase* ai = enemyIn(AI_ACTION);
  CharacterEntity* other = person(EKF_NONPLAYABLE | EKF_ENEMY, {500, 0, 0, 1});
  HidingPointEntity* p = point({0, 0, 300, 1}, {0, 0, -1, 1}, AIROLE_ENEMY, true, 2);
  p->occupied = 1;
  p->occupant = other;
  ai->ForceDestinationActionPoint(p);
  EXPECT_EQ(ai->forcedActionPoint, nullptr);
  EXPECT_EQ(p->occupant, other);
  EXPECT_TRUE(logged("already occupied by"));
  ai->ForceDestinationActionPoint(nullptr);
  EXPECT_TRUE(logged("*** WARNING *** No action point past to CAIBase::ForceDestinationActionPoint"));
}

TEST_F(AIDecisions, TiesKeepTheEarlierEntry) {
  struct Row {
    int32_t points;
    std::vector<float> scores;
    int32_t chosen;
  } rows[] = {
      {0, {5, 5, 5}, 0},         {0, {1, 5, 5}, 1},           {0, {1, 2, 5}, 2},
      {2, {3, 3, 3, 3, 3}, 0},   {2, {1, 4, 4, 2, 2}, 1},     {2, {1, 1, 0, 7, 7}, 3},
      {1, {-1000, 0, -1000, 0}, 1},
  };
  CAIBase* ai = enemyIn(AI_FREEROAM);
  for (const Row& row : rows) {
    ai->ClearDecisionArray();
    // Clearing comes first, then the count, because pointCount + 3 entries take part in the
    // choice.
    ai->pointCount = row.points;
    for (size_t i = 0; i < row.scores.size(); ++i) ai->scores[i] = row.scores[i];
    // A later entry wins only if it is strictly greater. With two points and the scores 1, 1, 0,
    // 7, 7, Shoot at index 3 and Run at index 4 tie, and index 3 stays.
    ai->PickBestOption();
    EXPECT_EQ(ai->chosenIndex, row.chosen);
  }
}

TEST_F(AIDecisions, OwnHealthAddsTheRowOfItsBand) {
  // Row 13 (a quarter or less) adds 1 to "Shoot", row 14 (half or more) 10.
  setRoleCell(13, 4, 1);
  setRoleCell(14, 4, 10);
  // Both bands include their edge: 50 still gets the 10 and 25 already gets the 1. Between them
  // lies a gap, so 40 and 26 add nothing.
  struct Row {
    float health, shoot;
  } rows[] = {{100, 10}, {50, 10}, {40, 0}, {26, 0}, {25, 1}, {10, 1}};
  CAIBase* ai = enemyIn(AI_ACTION);
  ai->shootTime = ai->hideTime = 5.0f;
  for (const Row& row : rows) {
    ai->character->health = row.health;
    ai->ClearDecisionArray();
    ai->ScoreOwnCondition();
    EXPECT_FLOAT_EQ(ai->ShootScore(), row.shoot) << row.health;
  }
}

TEST_F(AIDecisions, AnEnemyAtItsPointInWaveKindOneNeverDucks) {
  CharacterEntity* hero = controlledHero({0, 0, 1000, 1}, CK_FENWALD);
  struct Row {
    int32_t request;
    float shoot, point;
  } rows[] = {{Request_Hide, 1000, 1000}, {Request_None, 1000, 1000}, {Request_Fire, 0, 0}};
  for (const Row& row : rows) {
    CAIBase* ai = enemyIn(AI_ACTION, {float(people.size()) * 10000.0f, 0, 0, 1});
    mode->modeKind = 1;
    ai->atActionPoint = 1;
    ai->hasTarget = 1;
    ai->target = hero;
    req(ai->character)->currentRequest = row.request;
    ai->ClearDecisionArray();
    ai->pointCount = 1;
    ai->points[0].point = point({0, 0, 50, 1}, {0, 0, -1, 1}, AIROLE_ENEMY, true, 2);
    // pointCount must be set before this write, since Duck lies behind the points: with one point
    // it is scores[1], with none it would be scores[0]. It starts at 500 to show that even a good
    // score ends at -1000, below the other choices in each row.
    ai->DuckScore() = 500.0f;
    ai->AdjustDecisionScores();
    EXPECT_FLOAT_EQ(ai->DuckScore(), -1000.0f);
    EXPECT_FLOAT_EQ(ai->ShootScore(), row.shoot) << row.request;
    EXPECT_FLOAT_EQ(ai->scores[0], row.point) << row.request;
    // The mode is shared, and enemyIn runs an update for the next row, which should not start
    // under wave rules.
    mode->modeKind = 0;
  }
}

TEST_F(AIDecisions, WhenADecisionIsDue) {
  struct Row {
    const char* name;
    int32_t state;
    bool waves;
    int32_t sub;
    float timer;
    uint8_t dirty, decided, noAnimation;
    int32_t bonus;
    bool target;
    bool due;
  } rows[] = {
      {"hide, dirty", AI_HIDE, false, AIS_WAITING, -1, 1, 1, 0, 0, false, false},
      {"idle, dirty", AI_IDLE, false, AIS_WAITING, 3, 1, 1, 0, 0, false, true},
      {"idle, never decided", AI_IDLE, false, AIS_WAITING, 3, 0, 0, 0, 0, false, true},
      {"idle, bonus", AI_IDLE, false, AIS_WAITING, 3, 0, 1, 0, 1, false, true},
      {"idle, timer out", AI_IDLE, false, AIS_WAITING, -0.1f, 0, 1, 0, 0, false, true},
      {"idle, timer at zero", AI_IDLE, false, AIS_WAITING, 0, 0, 1, 0, 0, false, false},
      {"search, timer out", AI_SEARCH, false, AIS_LOOKING, -1, 0, 1, 0, 0, false, false},
      {"not animated", AI_IDLE, false, AIS_WAITING, -1, 0, 1, 2, 0, false, false},
      {"waves, moving", AI_ACTION, true, AIS_MOVING, -1, 0, 1, 0, 0, true, false},
      {"waves, undercover", AI_ACTION, true, AIS_UNDERCOVER, -1, 0, 1, 0, 0, true, true},
      {"waves, shooting", AI_ACTION, true, AIS_SHOOTING, -1, 0, 1, 0, 0, true, true},
      {"waves, free roam without target", AI_FREEROAM, true, AIS_WAITING, -1, 0, 1, 0, 0, false, true},
      {"waves, free roam with target", AI_FREEROAM, true, AIS_WAITING, -1, 0, 1, 0, 0, true, false},
  };
  CharacterEntity* hero = person(EKF_PLAYER, {0, 0, 1000, 1}, CK_FENWALD);
  // In Idle one reason is enough: dirty, never decided, a bonus, or a timer below zero; exactly 0
  // is not yet due. Hide ignores the dirty flag and Search the timer. In waves a timer of -1 does
  // not interrupt a moving character, and in free roam it counts only without a target.
  for (const Row& row : rows) {
    CAIBase* ai = enemyIn(AI_IDLE);
    if (row.waves) joinWave(ai);
    // The fields are written after enemyIn and joinWave, because both change some of them and
    // would undo the row's values.
    ai->state = row.state;
    ai->internalState = row.sub;
    ai->decisionTimer = row.timer;
    ai->decisionsDirty = row.dirty;
    ai->decidedOnce = row.decided;
    ai->decisionBonus = row.bonus;
    ai->character->renderFlags = row.noAnimation;
    ai->target = row.target ? hero : nullptr;
    EXPECT_EQ(ai->IsDecisionDue(), row.due) << row.name;
    mode->modeKind = 0;
  }
}

TEST_F(AIDecisions, WhatTheWinnerDoesInAction) {
  // This cell is the w of the hide time below: 4 gives a time between 4 and 8.
  setRoleCell(0, 12, 4);
  HidingPointEntity* p = point({0, 0, 0, 1}, {0, 0, -1, 1}, AIROLE_ENEMY, true, 0);
  // Duck, accepted: hidden, with a new hide time in [w, 2w].
  CAIBase* ai = enemyIn(AI_ACTION);
  ai->actionPoint = p;
  ai->decisionsDirty = 0;
  ai->ClearDecisionArray();
  ai->chosenIndex = 0;
  ai->ApplyActionDecision(false);
  EXPECT_EQ(ai->internalState, AIS_UNDERCOVER);
  EXPECT_GE(ai->hideTime, 4.0f);
  EXPECT_LE(ai->hideTime, 8.0f);
  EXPECT_FALSE(ai->decisionsDirty);
  // Duck, refused by the request object: the next update decides again.
  req(ai->character)->acceptHide = false;
  ai->decisionsDirty = 0;
  ai->ApplyActionDecision(false);
  EXPECT_TRUE(ai->decisionsDirty);
  // Shoot: the AI pops out at its next update.
  ai->chosenIndex = 1;
  ai->ApplyActionDecision(false);
  EXPECT_TRUE(ai->shootRequested);
  // Reloading while shooting: back into cover for three seconds, whatever won.
  ai->internalState = AIS_SHOOTING;
  // chosenIndex is still 1 for Shoot and acceptHide is still false from the steps above, so going
  // back into cover here depends on neither of them.
  req(ai->character)->reloading = 1;
  ai->ApplyActionDecision(false);
  EXPECT_EQ(ai->internalState, AIS_UNDERCOVER);
  EXPECT_FLOAT_EQ(ai->internalValue, 3.0f);
}

TEST_F(AIDecisions, ANearbyPathReplacesTheFirstOnlyWithAnEndAsClose) {
  struct Row {
    float secondStart;
    bool secondChosen;
  } rows[] = {{150, false}, {100, true}, {50, true}};
  // The first path starts 100 units from the character. A second one starting at 150 loses and one
  // at 50 wins; at 100 it wins too, so a tie goes to the later path, the reverse of the rule for
  // scores.
  for (const Row& row : rows) {
    const float x = float(people.size()) * 10000.0f;
    CAIBase* ai = enemyIn(AI_FREEROAM, {x, 0, 0, 1});
    // The paths of the row before must go, so that the choice is between exactly two.
    sector->splines.clear();
    SplineEntity* first = path({{x, 0, 100, 1}, {x, 0, 400, 1}}, PATH_FREEROAMING);
    SplineEntity* second = path({{x, 0, -row.secondStart, 1}, {x, 0, -600, 1}}, PATH_FREEROAMING);
    sector->splines.push_back(&first->part);
    sector->splines.push_back(&second->part);
    ASSERT_TRUE(ai->FindNearbyPath());
    EXPECT_EQ(ai->character->assignedPath, row.secondChosen ? second : first) << row.secondStart;
    // Both paths have their nearer end at the start, so the walk begins at parameter 0 and runs
    // forward.
    EXPECT_EQ(ai->pathDirection, 1);
    EXPECT_EQ(ai->pathParameter, 0.0f);
    // A path being walked is not offered again.
    CAIBase* next = enemyIn(AI_FREEROAM, {x + 100.0f, 0, 0, 1});
    // One of the two listed paths is assigned to the first character, so the search has to succeed
    // with the other.
    ASSERT_TRUE(next->FindNearbyPath());
    EXPECT_NE(next->character->assignedPath, ai->character->assignedPath);
  }
  // The list holds pointers into the spline entities, so it is emptied before the test ends.
  sector->splines.clear();
}

}  // namespace
}  // namespace aitest

// The controller's state machine: when a start state takes effect, the
// warnings of the states without handlers, re-entering a state, the timers
// and the transitions the states make by themselves; start delays out of
// range.
#include <functional>
#include <limits>

#include "aibase_fixture.h"
#include "game/entities/splines.h"
#include "game/tovenar/texp_classes.h"
#include "tests/game/characters/controlled_hero.h"

namespace aitest {
namespace {

class AIStates : public AIFixture {};

int count(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST_F(AIStates, AStartStateWaitsForTheRequestObject) {
  CharacterEntity* c = person(EKF_NONPLAYABLE | EKF_ENEMY, {0, 0, 0, 1});
  CCharacterRequest* r = c->request;
  c->request = nullptr;
  CAIBase* ai = brain(c, AI_PATROL);
  ASSERT_NE(ai, nullptr);
  step(ai);
  step(ai);
  EXPECT_EQ(ai->state, AI_NONE);
  EXPECT_EQ(ai->pendingState, AI_PATROL);
  c->request = r;
  step(ai);
  EXPECT_EQ(ai->state, AI_PATROL);
  EXPECT_EQ(ai->pendingState, AI_NONE);
  // A later change before the request object exists overwrites an earlier one.
  c->request = nullptr;
  ai->ChangeState(AI_IDLE);
  ai->ChangeState(AI_SEARCH);
  c->request = r;
  step(ai);
  EXPECT_EQ(ai->state, AI_SEARCH);
}

TEST_F(AIStates, StatesWithoutHandlersWarnOnEntryAndOnLeavingAndRunNoHandler) {
  const char* warning = "*** WARNING *** Unhandles state in CAIBase::ChangeState";
  for (int32_t unhandled : {int32_t(AI_COLLECTWEAPON), int32_t(AI_UNNAMED8), int32_t(AI_UNNAMED9), 16}) {
    CharacterEntity* c = person(EKF_NONPLAYABLE | EKF_ENEMY, {0, 0, 0, 1});
    CAIBase* ai = brain(c, AI_IDLE);
    step(ai);
    ASSERT_EQ(ai->state, AI_IDLE);
    const int before = count(log(), warning);
    ai->ChangeState(unhandled);
    EXPECT_EQ(count(log(), warning), before + 1) << unhandled;
    EXPECT_EQ(ai->state, unhandled);
    // Timers and senses run; no state handler does.
    req(c)->calls.clear();
    ai->decisionTimer = 3.0f;
    step(ai);
    EXPECT_LT(ai->decisionTimer, 3.0f);
    EXPECT_TRUE(req(c)->calls.empty());
    ai->ChangeState(AI_IDLE);
    EXPECT_EQ(count(log(), warning), before + 2) << unhandled;
  }
}

TEST_F(AIStates, ReenteringFollowPathRestartsTheWalkAndKeepsThePreviousState) {
  CharacterEntity* c = person(EKF_NONPLAYABLE | EKF_ENEMY, {0, 0, 0, 1});
  CAIBase* ai = brain(c, AI_IDLE);
  step(ai);
  ai->ChangeState(AI_FOLLOWPATH);
  ai->pathDirection = 0;
  ai->pathParameter = 2.5f;
  ai->ChangeState(AI_FOLLOWPATH);
  EXPECT_EQ(ai->state, AI_FOLLOWPATH);
  EXPECT_EQ(ai->previousState, AI_IDLE);
  EXPECT_EQ(ai->pathDirection, 1);
  EXPECT_EQ(ai->pathParameter, 0.0f);
  EXPECT_EQ(ai->internalState, AIS_MOVING);
}

TEST_F(AIStates, TheAlertLevelFollowsTheAlertClock) {
  struct Row {
    float alertTime;  // after this update
    int32_t level;
  } rows[] = {{5.0f, 3}, {4.0f, 3}, {3.0f, 2}, {2.0f, 1}, {1.5f, 1}, {0.0f, 0}, {-1.0f, 0}};
  for (const Row& row : rows) {
    CharacterEntity* c = person(EKF_NONPLAYABLE | EKF_ENEMY, {0, 0, 0, 1});
    CAIBase* ai = brain(c, AI_IDLE);
    step(ai);
    ai->alertLevel = 3;
    ai->alertTime = row.alertTime + 0.1f;
    step(ai, 0, 0.1f);
    EXPECT_EQ(ai->alertLevel, row.level) << row.alertTime;
  }
}

TEST_F(AIStates, TheSightFlagsAndThePreviousPointLapse) {
  struct Row {
    const char* name;
    float recheck;
    int32_t perceive;
    bool flagsKept;
  } rows[] = {
      {"recheck due on a perceive frame", 0.01f, 1, false},
      {"recheck due, no perceive frame", 0.01f, 0, true},
      {"recheck not due", 2.0f, 1, true},
  };
  // The hero stands close enough to be seen without a sight test: once the
  // flags lapse, the perceive frame's sight test finds him newly seen and the
  // idle enemy turns to him.
  for (const Row& row : rows) {
    const float x = float(people.size()) * 10000.0f;
    controlledHero({x, 0, 50, 1}, CK_DRESKO);
    CharacterEntity* c = person(EKF_NONPLAYABLE | EKF_ENEMY, {x, 0, 0, 1});
    CAIBase* ai = brain(c, AI_IDLE);
    step(ai);
    ai->seesControlledHero = ai->seesOtherHero = 1;
    ai->sightRecheckTimer = row.recheck;
    step(ai, row.perceive);
    EXPECT_EQ(ai->seesControlledHero, 1) << row.name;
    EXPECT_EQ(ai->state == AI_IDLE, row.flagsKept) << row.name;
  }
  SeatControlledHero(nullptr);
  // The previous point is remembered while its timer runs.
  CharacterEntity* c = person(EKF_NONPLAYABLE | EKF_ENEMY, {0, 0, 0, 1});
  CAIBase* ai = brain(c, AI_IDLE);
  step(ai);
  HidingPointEntity* p = point({0, 0, 100, 1}, {0, 0, 1, 1}, AIROLE_ENEMY);
  ai->previousActionPoint = p;
  ai->previousPointTimer = 2.0f;
  for (int i = 0; i < 19; ++i) step(ai, 0, 0.1f);
  EXPECT_EQ(ai->previousActionPoint, p);
  step(ai, 0, 0.1f);
  step(ai, 0, 0.1f);
  EXPECT_EQ(ai->previousActionPoint, nullptr);
}

TEST_F(AIStates, NothingRunsBeyondTheFarClipOrWhileInactive) {
  controlledHero({0, 0, 0, 1}, CK_FENWALD);
  CharacterEntity* c = person(EKF_NONPLAYABLE | EKF_ENEMY, {0, 0, 39000, 1});
  CAIBase* ai = brain(c, AI_IDLE);
  step(ai);
  ASSERT_EQ(ai->state, AI_IDLE);
  c->transform.position.z = 41000;
  ai->decisionTimer = ai->alertTime = ai->speechGapTimer = 3.0f;
  step(ai);
  EXPECT_EQ(ai->decisionTimer, 3.0f);
  EXPECT_EQ(ai->alertTime, 3.0f);
  EXPECT_EQ(ai->speechGapTimer, 3.0f);
  c->transform.position.z = 100;
  ai->active = 0;
  step(ai);
  EXPECT_EQ(ai->decisionTimer, 3.0f);
  ai->active = 1;
  step(ai);
  EXPECT_LT(ai->decisionTimer, 3.0f);
}

TEST_F(AIStates, AStartDelayHidesAndHoldsANonHeroButNotAHero) {
  CharacterEntity* c = person(EKF_NONPLAYABLE | EKF_ENEMY, {0, 0, 0, 1});
  static_cast<texp_NonPlayableEntity*>(c->m_class)->m_timeTillStart = 2.0f;
  CAIBase* ai = brain(c, AI_IDLE);
  EXPECT_EQ(c->renderFlags, 3);
  int updates = 0;
  while (ai->state != AI_IDLE && updates < 400) {
    step(ai, 0, 0.1f);
    ++updates;
  }
  // 20 updates count the two seconds down; the next one acts.
  EXPECT_EQ(updates, 21);
  EXPECT_EQ(c->renderFlags, 0);

  CharacterEntity* hero = person(EKF_PLAYER, {0, 0, 0, 1}, CK_DRESKO);
  CAIBase* partner = brain(hero, AI_IDLE);
  partner->startDelay = 2.0f;
  EXPECT_EQ(partner->state, AI_IDLE);  // the partner enters its start state at once
  partner->ChangeState(AI_SEARCH);
  step(partner);
  EXPECT_EQ(partner->state, AI_SEARCH);
}

// A start delay from the level is counted down by the frames: one that is
// no number starts the character at once, and one too large for a frame's
// time to lower is held to a day, which the frames do count down.
TEST_F(AIStates, AStartDelayOutOfRangeIsBoundedSoThatItRunsOut) {
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  const struct {
    float level, used;
  } cases[] = {{2.0f, 2.0f}, {0.0f, 0.0f}, {nan, 0.0f}, {1.0e30f, 86400.0f}, {inf, 86400.0f}};
  for (const auto& c : cases) {
    CharacterEntity* e = person(EKF_NONPLAYABLE | EKF_ENEMY, {0, 0, 0, 1});
    static_cast<texp_NonPlayableEntity*>(e->m_class)->m_timeTillStart = c.level;
    CAIBase* ai = brain(e, AI_IDLE);
    EXPECT_EQ(ai->startDelay, c.used) << c.level;
    const float before = ai->startDelay;
    step(ai, 0, 0.02f);
    if (before > 0.0f) {
      EXPECT_LT(ai->startDelay, before) << c.level << ": a frame counts it down";
    }
  }
  EXPECT_TRUE(logged("start delay nan out of range, 0 used"));
}

// The transitions the states make by themselves.
TEST_F(AIStates, TransitionTable) {
  struct Row {
    const char* name;
    uint32_t role;
    int32_t from;
    std::function<void(AIStates*, CAIBase*)> setup;
    int32_t updates;
    int32_t expected;
  };
  const uint32_t enemy = EKF_NONPLAYABLE | EKF_ENEMY, npc = EKF_NONPLAYABLE | EKF_NPC;
  auto nearMiss = [](AIStates*, CAIBase* ai) { ai->nearMissCount = 1; };
  auto hit = [](AIStates*, CAIBase* ai) { ai->wasHit = 1; };
  auto patrolPath = [](AIStates* t, CAIBase* ai) {
    const float at = ai->character->transform.position.x;
    ai->character->assignedPath = t->path({{at, 0, 0, 1}, {at, 0, 500, 1}});
  };
  Row rows[] = {
      {"idle enemy, near miss", enemy, AI_IDLE, nearMiss, 1, AI_SEARCH},
      {"idle enemy, hit", enemy, AI_IDLE, hit, 1, AI_SEARCH},
      {"idle bystander, near miss", npc, AI_IDLE, nearMiss, 1, AI_SEARCH},
      {"idle partner, near miss", EKF_PLAYER, AI_IDLE, nearMiss, 1, AI_IDLE},
      {"patrolling enemy, hit", enemy, AI_PATROL,
       [&](AIStates* t, CAIBase* ai) { patrolPath(t, ai), hit(t, ai); }, 1, AI_SEARCH},
      {"patrolling bystander, near miss", npc, AI_PATROL,
       [&](AIStates* t, CAIBase* ai) { patrolPath(t, ai), nearMiss(t, ai); }, 1, AI_FREEROAM},
      {"patrolling partner, hit", EKF_PLAYER, AI_PATROL,
       [&](AIStates* t, CAIBase* ai) { patrolPath(t, ai), hit(t, ai); }, 1, AI_PATROL},
      {"free roam, no hero seen for the lost-sight time", enemy, AI_FREEROAM,
       [](AIStates*, CAIBase* ai) {
         ai->lostSightArmed = 1;
         ai->lostSightTime = 0.01f;
       },
       1, AI_SEARCH},
      {"search from free roam ends", enemy, AI_SEARCH,
       [](AIStates*, CAIBase* ai) {
         ai->previousState = AI_FREEROAM;
         ai->alertTime = 0.01f;
       },
       1, AI_FREEROAM},
      {"search from free roam ends, drops to idle", enemy, AI_SEARCH,
       [](AIStates*, CAIBase* ai) {
         ai->previousState = AI_FREEROAM;
         ai->alertTime = 0.01f;
         static_cast<texp_EnemyEntity*>(ai->character->m_class)->m_dropsToIdle = 1;
       },
       1, AI_IDLE},
      {"search of a bystander from free roam ends", npc, AI_SEARCH,
       [](AIStates*, CAIBase* ai) {
         ai->previousState = AI_FREEROAM;
         ai->alertTime = 0.01f;
       },
       1, AI_IDLE},
      {"search after search ends", enemy, AI_SEARCH,
       [](AIStates*, CAIBase* ai) {
         ai->previousState = AI_SEARCH;
         ai->alertTime = 0.01f;
       },
       1, AI_IDLE},
      {"search from patrol ends", enemy, AI_SEARCH,
       [](AIStates*, CAIBase* ai) {
         ai->previousState = AI_PATROL;
         ai->alertTime = 0.01f;
       },
       1, AI_PATROL},
      {"animate without the animation", enemy, AI_ANIMATE, nullptr, 1, AI_FREEROAM},
      {"shoot dead, target gone", enemy, AI_SHOOTDEAD,
       [](AIStates*, CAIBase* ai) { ai->shootDeadReturnState = AI_PATROL; }, 1, AI_PATROL},
  };
  float x = 0.0f;
  for (Row& row : rows) {
    // Each row's character stands beyond the others' view range.
    x += 10000.0f;
    CharacterEntity* c = person(row.role, {x, 0, 0, 1}, row.role & EKF_PLAYER ? CK_DRESKO : CK_RUSSIAN_LIGHT);
    CAIBase* ai = brain(c, row.from);
    step(ai);
    ai->ChangeState(row.from);
    ASSERT_EQ(ai->state, row.from) << row.name;
    if (row.setup) row.setup(this, ai);
    for (int i = 0; i < row.updates; ++i) step(ai);
    EXPECT_EQ(ai->state, row.expected) << row.name;
  }
}

TEST_F(AIStates, AnIdleEnemyThatIsShotAtEvadesAndCallsTheAlert) {
  CharacterEntity* c = person(EKF_NONPLAYABLE | EKF_ENEMY, {0, 0, 0, 1});
  CAIBase* ai = brain(c, AI_IDLE);
  step(ai);
  ai->nearMissCount = 1;
  step(ai);
  ASSERT_NE(req(c)->last("Evade"), nullptr);
  EXPECT_EQ(req(c)->last("Evade")->value, 143);
  EXPECT_EQ(ai->speechEvent, AISPEECH_ALERT);
  EXPECT_EQ(ai->alertLevel, 3);
  EXPECT_FLOAT_EQ(ai->alertTime, 8.0f);
}

TEST_F(AIStates, ASearchLastsEightSeconds) {
  CharacterEntity* c = person(EKF_NONPLAYABLE | EKF_ENEMY, {0, 0, 0, 1});
  CAIBase* ai = brain(c, AI_FREEROAM);
  step(ai);
  // Keep the hero in view so that free roam does not search by itself.
  ai->ChangeState(AI_SEARCH);
  float t = 0.0f;
  while (ai->state == AI_SEARCH && t < 20.0f) {
    step(ai, 0, 0.1f);
    t += 0.1f;
  }
  EXPECT_NEAR(t, 8.0f, 0.15f);
  EXPECT_EQ(ai->state, AI_FREEROAM);
}

TEST_F(AIStates, AKillIsReportedOnceWhetherSurrenderOrDeathComesFirst) {
  for (bool surrenderFirst : {true, false}) {
    mode->modeKind = 1;
    activateWaves({2});
    // Enough left that the report does not end the mode.
    mode->waveEnemies[2] = mode->totalEnemies = 5;
    CharacterEntity* c = person(EKF_NONPLAYABLE | EKF_ENEMY, {0, 0, 0, 1});
    auto* np = static_cast<texp_NonPlayableEntity*>(c->m_class);
    np->m_partOfActionMode = 1;
    np->m_availableOutsideActionMode = 1;
    c->Properties()->m_wave = 2;
    CAIBase* ai = brain(c, AI_IDLE);
    step(ai);
    ai->ChangeState(surrenderFirst ? AI_SURRENDER : AI_DYING);
    ai->ChangeState(surrenderFirst ? AI_DYING : AI_SURRENDER);
    EXPECT_EQ(mode->waveEnemies[2], 4) << surrenderFirst;
    EXPECT_EQ(mode->totalEnemies, 4) << surrenderFirst;
  }
}

// Where someone dies or gives up, the stage gets a look-at point there (kind
// 3); without a stage (the editor, unit tests) nothing is asked, and no
// sniper mode runs.
TEST_F(AIStates, DeathsAndSurrendersGiveTheStageALookAtPoint) {
  TheWorld().sniperMode = true;
  for (bool withStage : {true, false}) {
    SetAIStage(withStage ? &stage : nullptr);
    TheWorld().lookAts.clear();
    for (int32_t s : {AI_DYING, AI_SURRENDER}) {
      CharacterEntity* c = person(EKF_NONPLAYABLE | EKF_ENEMY, {10, 0, 20, 1});
      CAIBase* ai = brain(c, AI_IDLE);
      step(ai);
      ai->ChangeState(s);
    }
    EXPECT_EQ(AISniperMode(), withStage);
    ASSERT_EQ(TheWorld().lookAts.size(), withStage ? 2u : 0u);
    for (const auto& [at, kind] : TheWorld().lookAts) {
      EXPECT_EQ(kind, 3);
      EXPECT_EQ(at.x, 10.0f);
      EXPECT_EQ(at.z, 20.0f);
    }
  }
}

// A patroller moves at the urgency its own path's level properties give (a
// patrol path walks by default; an urgency of 0 would leave him standing on
// his round); every kind of path carries the same block.
TEST_F(AIStates, APatrolAndAFollowPathMoveAtTheirPathsUrgency) {
  struct Row {
    int32_t pathClass;
    int32_t urgency;
    const char* what;
  };
  const Row rows[] = {
      {texp_PatrolPathEntity::kInfo.typeId, 1, "a patrol path walks"},
      {texp_ActionModePathEntity::kInfo.typeId, 2, "an action-mode path runs"},
      {texp_EnemyPathEntity::kInfo.typeId, 2, "an enemy path runs"},
      {texp_FreeRoamingPathEntity::kInfo.typeId, 2, "a free-roaming path runs"},
      {texp_ExitActionModePathEntity::kInfo.typeId, 2, "a path out of action mode runs"},
  };
  for (const Row& row : rows) {
    for (int32_t state : {AI_PATROL, AI_FOLLOWPATH}) {
      CharacterEntity* c = person(EKF_NONPLAYABLE | EKF_ENEMY, {0, 0, 0, 1});
      SplineEntity* round = path({{0, 0, 0, 1}, {0, 0, 500, 1}});
      round->m_class = CTCreateEntityClass(row.pathClass);
      ASSERT_NE(round->m_class, nullptr) << row.what;
      c->assignedPath = round;
      CAIBase* ai = brain(c, AI_IDLE);
      step(ai);
      ai->ChangeState(state);
      EXPECT_EQ(ai->urgency, row.urgency) << row.what << ", state " << state;
      // Off the path again, which frees it for others.
      ai->ChangeState(AI_IDLE);
    }
  }
}

TEST_F(AIStates, APatrolLoopsAndAFollowPathEndsAtAFreeEndPoint) {
  CharacterEntity* c = person(EKF_NONPLAYABLE | EKF_ENEMY, {0, 0, 480, 1});
  SplineEntity* loop = path({{0, 0, 0, 1}, {0, 0, 500, 1}});
  c->assignedPath = loop;
  CAIBase* ai = brain(c, AI_PATROL);
  step(ai);
  ai->patrolLookTimer = 100.0f;
  step(ai);
  ASSERT_TRUE(req(c)->called("GoToPoint"));
  // At the last segment the goal wraps to the start.
  EXPECT_NEAR(req(c)->lastPoint.z, 0.0f, 1.0f);

  // Walked backwards from the end, the walk ends near parameter 0 at a free point.
  CharacterEntity* d = person(EKF_NONPLAYABLE | EKF_ENEMY, {0, 0, 20, 1});
  SplineEntity* walk = path({{0, 0, 0, 1}, {0, 0, 500, 1}}, PATH_ENEMY);
  HidingPointEntity* near = point({0, 0, -50, 1}, {0, 0, 1, 1}, AIROLE_ENEMY);
  walk->startPoint1 = near;
  d->assignedPath = walk;
  CAIBase* walker = brain(d, AI_IDLE);
  step(walker);
  walker->ChangeState(AI_FOLLOWPATH);
  walker->pathDirection = 0;
  walker->pathParameter = 1.0f;
  walker->endOfPathState = AI_ACTION;
  step(walker);
  EXPECT_EQ(walker->state, AI_ACTION);
  EXPECT_EQ(walker->actionPoint, near);
  EXPECT_EQ(near->occupant, d);

  // An occupied end point: the end state is entered instead.
  CharacterEntity* e = person(EKF_NONPLAYABLE | EKF_ENEMY, {0, 0, 20, 1});
  near->occupied = 1;
  near->occupant = d;
  e->assignedPath = walk;
  CAIBase* late = brain(e, AI_IDLE);
  step(late);
  late->ChangeState(AI_FOLLOWPATH);
  late->pathDirection = 0;
  late->pathParameter = 1.0f;
  late->endOfPathState = AI_PATROL;
  step(late);
  EXPECT_EQ(late->state, AI_PATROL);
  EXPECT_EQ(late->actionPoint, nullptr);

  // The point a character walks to between points is its own: the walk ends there.
  CharacterEntity* f = person(EKF_NONPLAYABLE | EKF_ENEMY, {0, 0, 20, 1});
  f->assignedPath = walk;
  CAIBase* mover = brain(f, AI_IDLE);
  step(mover);
  near->occupied = 0;
  near->occupant = nullptr;
  mover->OccupyActionPoint(near);
  mover->ChangeState(AI_FOLLOWPATH);
  mover->pathDirection = 0;
  mover->pathParameter = 1.0f;
  mover->endOfPathState = AI_ACTION;
  step(mover);
  EXPECT_EQ(mover->state, AI_ACTION);
  EXPECT_EQ(mover->actionPoint, near);
  EXPECT_EQ(near->occupant, f);
}

}  // namespace
}  // namespace aitest

// The bosses' controllers on the controller fixture: which kind gets which
// controller, Grell's and Castrel's start at their nearest act point, the
// pop sides of Grell's room, his choice of the next act point, his cycle of
// hiding, popping out and moving on, Castrel's stages, Tamsk's modes and
// Vadrik's partner; and a boss left without a point stays put.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "aibase_fixture.h"
#include "engine/kernel/zmaths.h"
#include "game/ai/bossai.h"
#include "game/tovenar/texp_classes.h"
#include "runtime/ctruntime.h"

namespace {

using aitest::AIFixture;
using aitest::TheWorld;

// Builds bosses on the controller fixture and checks how each controller starts, picks its act
// point, times its pops and reacts to the fight. A test places its points first, then makes the
// character and its controller, because the start already searches for the nearest point and the
// hero. Steps then advance the controller, while fields are set by hand to reach a given moment
// and the recording request object shows what was asked of the character. Choices made by chance
// are repeated thousands of times and compared as shares.
constexpr uint32_t kBossRole = EKF_NONPLAYABLE | EKF_ENEMY | EKF_BOSS;
// Points and bosses stand at positive z and the hero at the origin, so a facing of -z looks
// towards him.
const ZVector kFacingHero{0, 0, -1, 1};

class BossAITest : public AIFixture {
 protected:
  // The hero and the active wave exist before any boss is made: a starting boss takes the hero as
  // target, and points belonging to a wave that is not active are passed over.
  void SetUp() override {
    AIFixture::SetUp();
    hero = controlledHero({0, 0, 0, 1}, CK_DRESKO);
    activateWaves({0});
  }
  // Health is set before a controller is made, since Grell works out his damage limit from it when
  // he starts.
  CharacterEntity* boss(int32_t kind, ZVector at, int32_t health = 100) {
    CharacterEntity* c = person(kBossRole, at, kind);
    c->health = float(health);
    return c;
  }
  // The name matters, as Grell reads his pop side from it. The default type 0 is a point with
  // cover, where a boss hides on arrival.
  HidingPointEntity* act(const char* name, ZVector at, int32_t type = 0) {
    HidingPointEntity* p = point(at, kFacingHero, AIROLE_ENEMY, true, type);
    p->SetName(name);
    return p;
  }
  CharacterEntity* hero = nullptr;
};

TEST_F(BossAITest, EachBossKindGetsItsControllerAndTheOthersTheEnemys) {
  struct Case {
    int32_t kind;
    const char* expected;
  };
  const Case cases[] = {{CK_GRELL, "grell"},   {CK_SOLENKA, "enemy"}, {CK_VADRIK, "vadrik"},
                        {CK_KASEMBO, "tamsk"}, {CK_RUVANO, "castrel"}, {CK_MIRAVEL, "enemy"}};
  for (const Case& c : cases) {
    CAIBase* ai = brain(boss(c.kind, {0, 0, 500, 1}));
    ASSERT_NE(ai, nullptr) << c.kind;
    // A dynamic_cast also succeeds for a base class, so the general enemy controller is asked
    // last; asked earlier, it could hide a boss controller derived from it.
    std::string got = dynamic_cast<CAIGrell*>(ai) != nullptr     ? "grell"
                      : dynamic_cast<CAIVadrik*>(ai) != nullptr  ? "vadrik"
                      : dynamic_cast<CAITamsk*>(ai) != nullptr   ? "tamsk"
                      : dynamic_cast<CAICastrel*>(ai) != nullptr ? "castrel"
                      : dynamic_cast<CAIEnemy*>(ai) != nullptr   ? "enemy"
                                                                 : "?";
    EXPECT_EQ(got, c.expected) << "kind " << c.kind;
  }
}

TEST_F(BossAITest, TheFourBossControllersStartFromNothingTheEnemyControllerFromTheLevelsStartState) {
  // The level block of every boss below asks for Patrol. A wave starting a
  // boss sends him into his controller's start state, so one taken from the
  // level would leave Grell or Castrel patrolling instead of fighting.
  struct Case {
    int32_t kind;
    int32_t startState;
  };
  const Case cases[] = {{CK_GRELL, AI_NONE},   {CK_SOLENKA, AI_PATROL}, {CK_VADRIK, AI_NONE},
                        {CK_KASEMBO, AI_NONE}, {CK_RUVANO, AI_NONE},    {CK_MIRAVEL, AI_PATROL}};
  for (const Case& c : cases) {
    // Patrol is passed as the level's start state for all six kinds, so a controller that ignores
    // it can be told from one that takes it over.
    CAIBase* ai = brain(boss(c.kind, {0, 0, 500, 1}), AI_PATROL);
    ASSERT_NE(ai, nullptr) << c.kind;
    EXPECT_EQ(ai->startState, c.startState) << "kind " << c.kind;
    if (c.startState == AI_NONE) {
      EXPECT_NE(ai->state, AI_PATROL) << "kind " << c.kind;
      // The previous state is checked too, because a boss who entered Patrol briefly and left it
      // again would show a harmless current state.
      EXPECT_NE(ai->previousState, AI_PATROL) << "kind " << c.kind;
    }
  }
}

TEST_F(BossAITest, GrellsPopSideComesFromTheActPointsName) {
  struct Case {
    const char* name;
    float r;
    int32_t side;
  };
  // The draws sit on both sides of the limits: at the TV 0.509 still goes up and 0.51 goes right,
  // and at the sofa 0.35 begins left and 0.7 begins right. The stereo gives left for any draw
  // tested.
  const Case cases[] = {
      {"Enemy_TV_Act", 0.0f, POP_UP},      {"Enemy_TV_Act", 0.509f, POP_UP},   {"Enemy_TV_Act", 0.51f, POP_RIGHT},
      {"Enemy_Sofa_Act", 0.34f, POP_UP},   {"Enemy_Sofa_Act", 0.35f, POP_LEFT}, {"Enemy_Sofa_Act", 0.69f, POP_LEFT},
      {"Enemy_Sofa_Act", 0.7f, POP_RIGHT}, {"EnemyAct 4", 0.1f, POP_UP},        {"EnemyAct 4", 0.5f, POP_LEFT},
      {"EnemyAct 4", 0.9f, POP_RIGHT},     {"Enemy_Stereo_Act", 0.0f, POP_LEFT}, {"Enemy_Stereo_Act", 0.99f, POP_LEFT},
      // Compared case-sensitively; any other name has no side.
      {"enemy_tv_act", 0.0f, POP_NONE},    {"Crate", 0.5f, POP_NONE},          {nullptr, 0.5f, POP_NONE},
  };
  for (const Case& c : cases)
    EXPECT_EQ(GrellPopSideForName(c.name, c.r), c.side) << (c.name != nullptr ? c.name : "(null)") << " r " << c.r;
}

TEST_F(BossAITest, GrellStartsInActionAtTheNearestEnemyPointWithAFifthOfHisHealthAsDamageLimit) {
  act("far", {0, 0, 900, 1});
  HidingPointEntity* nearA = act("near a", {100, 0, 500, 1});
  act("near b", {-100, 0, 500, 1});  // as near: the first found stays
  point({0, 0, 510, 1}, kFacingHero, AIROLE_HERO, true);  // nearer, but the hero's
  // A fifth of 333 is 66.6, and the limit is the whole number 66, so the odd health shows that the
  // fraction is dropped. Standing at z 500, he has both near points 100 units away, the far one
  // 400 and the hero's 10.
  CharacterEntity* g = boss(CK_GRELL, {0, 0, 500, 1}, 333);
  auto* ai = static_cast<CAIGrell*>(brain(g));
  EXPECT_EQ(ai->state, AI_ACTION);
  EXPECT_EQ(ai->endOfPathState, AI_ACTION);
  EXPECT_EQ(ai->actionPoint, nearA);
  EXPECT_EQ(ai->previousActionPoint, nullptr);
  EXPECT_EQ(ai->bossDamageCount, 0);
  EXPECT_EQ(ai->bossDamageLimit, 66);
  EXPECT_EQ(ai->target, hero);
  EXPECT_TRUE(ai->hasTarget);
  EXPECT_TRUE(req(g)->called("Idle"));
  EXPECT_EQ(g->renderFlags, 0);
}

TEST_F(BossAITest, GrellHidesAtACoverPointThenPopsOutAndFiresWhenHisTimerRunsOut) {
  HidingPointEntity* tv = act("Enemy_TV_Act", {0, 0, 500, 1});
  CharacterEntity* g = boss(CK_GRELL, {0, 0, 500, 1});
  auto* ai = static_cast<CAIGrell*>(brain(g));
  step(ai);  // on the point: it is reached at once and, with cover, hidden behind
  EXPECT_EQ(ai->atActionPoint, 1);
  EXPECT_EQ(ai->internalState, AIS_UNDERCOVER);
  EXPECT_TRUE(req(g)->called("Hide"));
  EXPECT_GE(ai->subStateTimer, 2.0f);
  EXPECT_LE(ai->subStateTimer, 3.0f);
  EXPECT_FALSE(req(g)->called("Pop"));
  // Any count other than zero would do here; without it, the zero expected after the pop would
  // prove nothing.
  ai->bossDamageCount = 7;
  // He waits out the timer in cover, then pops out in the same update.
  int32_t updates = 0;
  // The cap ends the loop if he never pops. The longest wait is three seconds, about 180 updates
  // at 60 a second, so 400 leaves ample room.
  while (!req(g)->called("Pop") && updates < 400) {
    EXPECT_EQ(ai->internalState, AIS_UNDERCOVER);
    step(ai);
    ++updates;
  }
  // The shortest timer is two seconds, or 120 updates; one less is accepted for the update in
  // which the timer runs out.
  EXPECT_GE(updates, 2 * 60 - 1);
  const aitest::Call* pop = req(g)->last("Pop");
  ASSERT_NE(pop, nullptr);
  EXPECT_TRUE(pop->value == POP_UP || pop->value == POP_RIGHT) << "the TV point pops up or right";
  const aitest::Call* fire = req(g)->last("Fire");
  ASSERT_NE(fire, nullptr);
  EXPECT_EQ(fire->value, 1);
  EXPECT_TRUE(fire->aimFirst);
  EXPECT_EQ(ai->internalState, AIS_SHOOTING);
  EXPECT_EQ(ai->bossDamageCount, 0) << "the count starts again with every pop";
  (void)tv;
}

TEST_F(BossAITest, AfterARunEndsOnItsPointGrellStartsThatPointAfresh) {
  HidingPointEntity* a = act("Enemy_TV_Act", {0, 0, 500, 1});
  HidingPointEntity* b = act("Enemy_Stereo_Act", {0, 0, 700, 1});
  CharacterEntity* g = boss(CK_GRELL, {0, 0, 700, 1});
  auto* ai = static_cast<CAIGrell*>(brain(g));
  // He started at the second point, the one he stands on. Swapping the two by hand and setting the
  // move-on count recreates a run from there to the first point.
  ai->actionPoint = a;
  ai->previousActionPoint = b;
  ai->moveOnCount = 1;
  ai->ChangeState(AI_FOLLOWPATH);
  step(ai);
  // The run's end writes Action straight into the state, as the request object does.
  g->transform.position = CAIBase::PointPosition(a);
  // This bypasses ChangeState and whatever it does on entry, so the next step has to notice the
  // new state by itself and begin the point afresh.
  ai->state = AI_ACTION;
  step(ai);
  EXPECT_EQ(ai->moveOnCount, 0) << "else he would run on at once and never fire";
  EXPECT_EQ(ai->atActionPoint, 1);
  EXPECT_EQ(ai->internalState, AIS_UNDERCOVER);
}

// With the current point ruled out, the previous one is normally avoided but serves as the
// fallback, and the two swap places.
TEST_F(BossAITest, GrellWithOnlyHisPreviousPointEligibleGoesBackToIt) {
  HidingPointEntity* a = act("a", {0, 0, 500, 1});
  HidingPointEntity* b = act("b", {300, 0, 500, 1});
  CharacterEntity* g = boss(CK_GRELL, {0, 0, 500, 1});
  auto* ai = static_cast<CAIGrell*>(brain(g));
  ai->actionPoint = a;
  ai->previousActionPoint = b;
  ai->ChooseNextActionPoint();
  EXPECT_EQ(ai->actionPoint, b);
  EXPECT_EQ(ai->previousActionPoint, a);
}

TEST_F(BossAITest, GrellChoosesAmongThreeFurtherPointsLastHalfTheTimeTheOthersAQuarterEach) {
  HidingPointEntity* current = act("current", {0, 0, 500, 1});
  HidingPointEntity* previous = act("previous", {50, 0, 500, 1});
  HidingPointEntity* first = act("first", {100, 0, 500, 1});
  HidingPointEntity* second = act("second", {200, 0, 500, 1});
  HidingPointEntity* last = act("last", {300, 0, 500, 1});
  // A point of another wave, a disabled one and the hero's never count.
  HidingPointEntity* otherWave = act("other wave", {400, 0, 500, 1});
  // Wave 0 is the active one, so a point assigned to wave 3 is not eligible although it is enabled
  // and belongs to the enemy.
  static_cast<texp_ActionPointEntity*>(otherWave->m_class)->m_actionPointWave = 3;
  act("disabled", {450, 0, 500, 1})->m_flags &= ~uint32_t(CTNODE_ENABLED);
  point({500, 0, 500, 1}, kFacingHero, AIROLE_HERO, true);
  CharacterEntity* g = boss(CK_GRELL, {0, 0, 500, 1});
  auto* ai = static_cast<CAIGrell*>(brain(g));
  std::map<HidingPointEntity*, int> chosen;
  // With 4000 trials a share of one half varies by about 0.008, so the tolerance of 0.04 is some
  // five times the expected spread and a chance failure is very unlikely.
  constexpr int kTrials = 4000;
  for (int i = 0; i < kTrials; ++i) {
    // Each choice overwrites the current and previous points, so both are put back before the next
    // draw; otherwise the trials would wander between points with different candidates.
    ai->actionPoint = current;
    ai->previousActionPoint = previous;
    ai->atActionPoint = 0;
    ai->ChooseNextActionPoint();
    ++chosen[ai->actionPoint];
  }
  // Looking up a point that was never chosen adds it to the map with a count of zero, so these
  // checks work without a prior entry.
  EXPECT_EQ(chosen[previous], 0);
  EXPECT_EQ(chosen[current], 0);
  EXPECT_EQ(chosen[otherWave], 0);
  EXPECT_NEAR(chosen[last] / double(kTrials), 0.5, 0.04);
  EXPECT_NEAR(chosen[second] / double(kTrials), 0.25, 0.04);
  EXPECT_NEAR(chosen[first] / double(kTrials), 0.25, 0.04);
}

TEST_F(BossAITest, ABossWithoutAPointStaysPutAndSaysSoOnce) {
  for (int32_t kind : {CK_GRELL, CK_RUVANO}) {
    CharacterEntity* b = boss(kind, {0, 0, 500, 1});
    CAIBase* ai = brain(b);
    EXPECT_EQ(ai->actionPoint, nullptr);
    req(b)->calls.clear();
    // The log is measured after the controller has been made, so the message must come from the
    // steps that follow, and the second search starts just past the first hit to catch a repeat.
    const size_t before = log().size();
    for (int i = 0; i < 30; ++i) step(ai);
    EXPECT_TRUE(req(b)->calls.empty()) << "kind " << kind;
    const std::string said = log().substr(before);
    const size_t first = said.find("has no action point to hold; staying put");
    EXPECT_NE(first, std::string::npos) << "kind " << kind;
    EXPECT_EQ(said.find("has no action point to hold", first + 1), std::string::npos) << "once only";
    EXPECT_EQ(b->transform.position.z, 500.0f);
  }
}

TEST_F(BossAITest, AnInactiveGrellDoesNothing) {
  act("a", {0, 0, 500, 1});
  CharacterEntity* g = boss(CK_GRELL, {0, 0, 500, 1});
  CAIBase* ai = brain(g);
  // Disabled after he has started and holds a point, so his silence comes from the flag and not
  // from having nowhere to go.
  g->m_flags &= ~uint32_t(CTNODE_ENABLED);
  req(g)->calls.clear();
  for (int i = 0; i < 10; ++i) step(ai);
  EXPECT_TRUE(req(g)->calls.empty());
}

// Castrel's controller reads the fight's stage from his request object.
TEST_F(BossAITest, CastrelFromStageThreeOnOnlyRestartsHisTimer) {
  act("seat", {0, 0, 500, 1});
  CharacterEntity* c = boss(CK_RUVANO, {0, 0, 500, 1});
  auto* ai = static_cast<CAICastrel*>(brain(c));
  EXPECT_NE(ai->thoughtBubble, nullptr) << "Castrel makes his bubble";
  // The seat is where he already stands, so one step brings him into cover, the state from which
  // the stages below are tried.
  step(ai);
  ASSERT_EQ(ai->internalState, AIS_UNDERCOVER);
  for (int32_t stage : {3, 7, 12}) {
    // The stage is written on the request object alone; the check at the end of the pass shows
    // that the controller has copied it into its own field.
    req(c)->fightStage = stage;
    // An expired timer makes the next step act at once. In these stages all that follows is a new
    // wait between 3.0 and 4.5 seconds, with no request to the character.
    ai->subStateTimer = 0.0f;
    req(c)->calls.clear();
    step(ai);
    EXPECT_TRUE(req(c)->calls.empty()) << "stage " << stage;
    EXPECT_GE(ai->subStateTimer, 3.0f) << "stage " << stage;
    EXPECT_LE(ai->subStateTimer, 4.5f) << "stage " << stage;
    EXPECT_EQ(ai->fightStage, stage);
  }
  // Stage 1 pops up and stays in cover without firing.
  req(c)->fightStage = 1;
  ai->subStateTimer = 0.0f;
  req(c)->calls.clear();
  step(ai);
  ASSERT_NE(req(c)->last("Pop"), nullptr);
  EXPECT_EQ(req(c)->last("Pop")->value, POP_UP);
  EXPECT_EQ(req(c)->last("Fire"), nullptr);
  EXPECT_EQ(ai->internalState, AIS_UNDERCOVER);
}

TEST_F(BossAITest, CastrelsStageZeroPopSidesFollowTheFirstDraw) {
  act("seat", {0, 0, 500, 1});
  CharacterEntity* c = boss(CK_RUVANO, {0, 0, 500, 1});
  auto* ai = static_cast<CAICastrel*>(brain(c));
  step(ai);
  std::map<int32_t, int> sides;
  for (int i = 0; i < 2000; ++i) {
    // Cover, an expired timer and no last request put him back at the same moment on each pass, so
    // the 2000 steps are separate draws.
    ai->internalState = AIS_UNDERCOVER;
    ai->subStateTimer = 0.0f;
    req(c)->lastRequest = Request_None;
    step(ai);
    if (const aitest::Call* pop = req(c)->last("Pop")) ++sides[pop->value];
    // Cleared after counting, or a pass without a pop would count the side of an earlier one
    // again. The shares divide by all 2000 passes, so passes without a pop would also lower them.
    req(c)->calls.clear();
  }
  EXPECT_NEAR(sides[POP_UP] / 2000.0, 0.4, 0.04);
  EXPECT_NEAR(sides[POP_RIGHT] / 2000.0, 0.3, 0.04);
  EXPECT_NEAR(sides[POP_LEFT] / 2000.0, 0.3, 0.04);
}

TEST_F(BossAITest, TamskFiresInHisCycleButNeverChangesModeWhileDyingEnragedOrStruck) {
  CharacterEntity* t = boss(CK_KASEMBO, {0, 0, 500, 1});
  auto* ai = static_cast<CAITamsk*>(brain(t));
  EXPECT_EQ(ai->mode, CAITamsk::MODE_FIRE_CYCLE);
  req(t)->calls.clear();
  step(ai);
  ASSERT_NE(req(t)->last("Fire"), nullptr) << "mode 2 fires every frame";
  EXPECT_EQ(req(t)->last("Fire")->value, 0);
  for (int32_t blocked : {Request_Death, Request_Enraged, Request_Struck}) {
    // A wanted walk turns into walking on the next free step, which makes it a mode where a
    // missing block would show at once.
    ai->mode = CAITamsk::MODE_WALK_WANTED;
    req(t)->currentRequest = blocked;
    req(t)->calls.clear();
    step(ai);
    EXPECT_EQ(ai->mode, CAITamsk::MODE_WALK_WANTED) << "request " << blocked;
    EXPECT_TRUE(req(t)->calls.empty()) << "request " << blocked;
  }
  // Free again: a wanted walk becomes the walk to the destination.
  req(t)->currentRequest = Request_None;
  ai->walkDestination = ZVector{10, 0, 20, 1};
  step(ai);
  EXPECT_EQ(ai->mode, CAITamsk::MODE_WALKING);
  ASSERT_NE(req(t)->last("GoToPoint"), nullptr);
  EXPECT_EQ(req(t)->lastPoint.z, 20.0f);
}

TEST_F(BossAITest, VadriksPartnerIsTheEntityOfHisLinkedNode) {
  CharacterEntity* partner = person(kBossRole, {100, 0, 500, 1}, CK_MIRAVEL);
  CharacterEntity* v = boss(CK_VADRIK, {0, 0, 500, 1});
  // The partner is reached through the node's game object, so the link needs this pointer as well
  // as the place as first child, and both are set before the controller is made.
  partner->m_gameObject = static_cast<GameEntity*>(partner);
  v->m_firstChild = partner;
  auto* ai = static_cast<CAIVadrik*>(brain(v));
  EXPECT_EQ(ai->partner, partner);
  v->m_firstChild = nullptr;
  // Written directly so that a reset which also restarted the controller's states would be
  // noticed. With the child unlinked, the reset looks the partner up again and finds none.
  ai->state = AI_IDLE;
  ai->ResetDecisions();
  EXPECT_EQ(ai->partner, nullptr);
  EXPECT_EQ(ai->state, AI_IDLE) << "the states stay as they are";
}

}  // namespace

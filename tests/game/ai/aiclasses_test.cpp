// The three controllers: which one a character gets, the partner's provoked
// spell and its walk beside the hero, and whom each one targets.
#include <typeinfo>

#include "aibase_fixture.h"
#include "game/ai/npcentity.h"
#include "game/entities/splines.h"
#include "game/tovenar/texp_classes.h"

namespace aitest {
namespace {

// Places characters in a test world, gives each a controller through brain() and checks what that
// controller decides. The role flags passed to person() choose the controller class, and the later
// tests rely on that choice when they cast. Results are read from the controller's fields, such as
// target and urgency, or from the recording request object, which keeps the calls it was sent.
// That record is cleared just before the update under test, so earlier calls do not count. Some
// tables add characters row after row and shift each row along x, away from the people already
// placed.
class AIClasses : public AIFixture {};

TEST_F(AIClasses, EachRoleGetsItsController) {
  struct Row {
    uint32_t role;
    int32_t kind;
    // A type_info cannot be copied, so the row keeps a reference; the object behind it lives until
    // the program ends.
    const std::type_info& type;
    int32_t provoked;
  } rows[] = {
      {EKF_PLAYER, CK_DRESKO, typeid(CAIBuddy), 0},
      {EKF_NONPLAYABLE | EKF_NPC, CK_POLICE, typeid(CAINPC), 0},
      {EKF_NONPLAYABLE | EKF_ENEMY, CK_DEMON_HEAVY, typeid(CAIEnemy), 1},
      {EKF_NONPLAYABLE | EKF_ENEMY | EKF_BOSS, CK_SOLENKA, typeid(CAIEnemy), 1},
  };
  for (const Row& row : rows) {
    CharacterEntity* c = person(row.role, {0, 0, 0, 1}, row.kind);
    CAIBase* ai = brain(c, AI_IDLE);
    ASSERT_NE(ai, nullptr);
    // typeid of the dereferenced pointer gives the dynamic class and must match exactly, so a
    // subclass of the expected controller would fail too. The null assertion has to come first,
    // because typeid throws on a dereferenced null pointer.
    EXPECT_EQ(typeid(*ai), row.type) << row.kind;
    EXPECT_EQ(ai->provoked, row.provoked) << row.kind;
    EXPECT_EQ(ai->mayLeavePoint, 1);
    // No damage is counted or limited until a boss controller starts the count.
    EXPECT_EQ(ai->bossDamageCount, -1);
    EXPECT_EQ(ai->bossDamageLimit, -1);
    EXPECT_EQ(c->ai, ai);
    EXPECT_EQ(c->ai.view()->CurrentState(), ai->state) << "the character reads the state it is in";
  }
  // A character of no AI role gets none.
  CharacterEntity* prop = person(0, {0, 0, 0, 1}, CK_CUTSCENE);
  EXPECT_EQ(prop->CreateAI(), nullptr);
}

TEST_F(AIClasses, AProvokedPartnerTurnsOnTheHeroForThreeSeconds) {
  CharacterEntity* hero = controlledHero({0, 0, 500, 1}, CK_FENWALD);
  CharacterEntity* enemy = person(EKF_NONPLAYABLE | EKF_ENEMY, {0, 0, -300, 1});
  CharacterEntity* partner = partnerHero({0, 0, 0, 1}, CK_DRESKO);
  CAIBase* ai = brain(partner, AI_ACTION);
  ai->SetProvoked(1);
  EXPECT_TRUE(ai->provokedActive);
  // The enemy is 300 units away and the hero 500, so picking the hero shows that being provoked
  // outweighs distance. Once the spell is over, the same call picks the enemy.
  EXPECT_EQ(ai->SelectTarget(), 1);
  EXPECT_EQ(ai->target, hero);
  float t = 0.0f;
  // The controller itself must clear provoked to end the loop: about 30 steps of 0.1 give 3.0. The
  // tolerance of 0.15 leaves room for one step more or less and for float rounding, and the limit
  // of 10 stops a spell that would not end.
  while (ai->provoked && t < 10.0f) {
    step(ai, 0, 0.1f);
    t += 0.1f;
  }
  EXPECT_NEAR(t, 3.0f, 0.15f);
  EXPECT_FALSE(ai->provokedActive);
  // In Action the partner takes the nearest enemy without a sight test.
  EXPECT_EQ(ai->SelectTarget(), 1);
  EXPECT_EQ(ai->target, enemy);
}

TEST_F(AIClasses, APartnerNearTheHeroStandsAndTurnsToFaceIt) {
  CharacterEntity* hero = controlledHero({0, 0, 0, 1}, CK_FENWALD);
  CharacterEntity* partner = person(EKF_PLAYER, {0, 0, 0, 1}, CK_DRESKO);
  // Turning forward (x, z) by a quarter gives (z, -x), whose dot product with forward is zero. The
  // hero therefore stands square to the partner's view whichever way the partner faces.
  ZVector forward;
  partner->GetForward(&forward);
  // 250 units to the side of where the partner faces.
  hero->transform.position = ZVector{forward.z * 250.0f, 0, -forward.x * 250.0f, 1};
  partner->assignedPath = path({{0, 0, -500, 1}, {0, 0, 500, 1}}, 4);
  CAIBase* ai = brain(partner, AI_RELATIVEFOLLOWPATH);
  RecordingRequest* r = req(partner);
  ai->relPathTimer = -1.0f;
  r->calls.clear();
  // The cast is unchecked. It holds because a character with EKF_PLAYER gets a CAIBuddy, as the
  // first test proves; with another role this call would be undefined behaviour.
  static_cast<CAIBuddy*>(ai)->UpdateRelativeFollowPath();
  EXPECT_EQ(ai->urgency, 0);
  EXPECT_TRUE(r->called("TurnToPoint"));
  EXPECT_FALSE(r->called("GoToPoint"));
  // Facing the hero: it idles.
  hero->transform.position = ZVector{forward.x * 250.0f, 0, forward.z * 250.0f, 1};
  // Without this the TurnToPoint recorded by the first update would still be there and the last
  // check would fail.
  r->calls.clear();
  static_cast<CAIBuddy*>(ai)->UpdateRelativeFollowPath();
  EXPECT_TRUE(r->called("Idle"));
  EXPECT_FALSE(r->called("TurnToPoint"));
}

TEST_F(AIClasses, APartnerFarBehindWalksTheRelativePath) {
  // Urgency grows with the gap to the hero: 450 units give 1 and 800 give 2, while the 250 of the
  // test before gave 0.
  struct Row {
    float heroZ;
    int32_t urgency;
  } rows[] = {{450, 1}, {800, 2}};
  for (const Row& row : rows) {
    const float x = float(people.size()) * 10000.0f;
    controlledHero({x, 0, row.heroZ, 1}, CK_FENWALD);
    CharacterEntity* partner = person(EKF_PLAYER, {x, 0, 0, 1}, CK_DRESKO);
    partner->assignedPath = path({{x, 0, -1000, 1}, {x, 0, 1000, 1}}, 4);
    CAIBase* ai = brain(partner, AI_RELATIVEFOLLOWPATH);
    ai->relPathTimer = -1.0f;
    req(partner)->calls.clear();
    static_cast<CAIBuddy*>(ai)->UpdateRelativeFollowPath();
    EXPECT_EQ(ai->urgency, row.urgency) << row.heroZ;
    ASSERT_TRUE(req(partner)->called("GoToPoint")) << row.heroZ;
    EXPECT_GT(req(partner)->lastPoint.z, 0.0f);  // towards the hero
    EXPECT_FLOAT_EQ(ai->relPathTimer, 0.7f);
  }
}

TEST_F(AIClasses, APartnerWithATargetWithinRangeStopsAndFires) {
  controlledHero({0, 0, 800, 1}, CK_FENWALD);
  CharacterEntity* enemy = person(EKF_NONPLAYABLE | EKF_ENEMY, {0, 0, -400, 1});
  CharacterEntity* partner = person(EKF_PLAYER, {0, 0, 0, 1}, CK_DRESKO);
  partner->assignedPath = path({{0, 0, -1000, 1}, {0, 0, 1000, 1}}, 4);
  CAIBase* ai = brain(partner, AI_RELATIVEFOLLOWPATH);
  ai->target = enemy;
  ai->relPathTimer = -1.0f;
  req(partner)->calls.clear();
  // The hero is 800 units off, a gap that gave urgency 2 in the test before. With a target 400
  // units away the same update sets relHeroNear to 1 and urgency to 0, and sends no GoToPoint.
  static_cast<CAIBuddy*>(ai)->UpdateRelativeFollowPath();
  EXPECT_EQ(ai->relHeroNear, 1);
  EXPECT_EQ(ai->urgency, 0);
  EXPECT_FALSE(req(partner)->called("GoToPoint"));
  ASSERT_NE(req(partner)->last("Fire"), nullptr);
  EXPECT_FALSE(req(partner)->last("Fire")->aimFirst);
}

TEST_F(AIClasses, WhomAnEnemyTargets) {
  struct Row {
    const char* name;
    ZVector controlled, other;
    bool seesControlled, seesOther, waves, sniperMode;
    int expected;  // 0 none, 1 controlled, 2 other
  } rows[] = {
      {"sees only the other hero, the controlled one nearer", {0, 0, 100, 1}, {0, 0, 900, 1}, false, true, false,
       false, 2},
      {"sees only the controlled hero", {0, 0, 900, 1}, {0, 0, 100, 1}, true, false, false, false, 1},
      {"sees neither, nearer within range", {0, 0, 900, 1}, {0, 0, 1500, 1}, false, false, false, false, 1},
      {"sees neither, both beyond range", {0, 0, 2500, 1}, {0, 0, 3000, 1}, false, false, false, false, 0},
      {"wave mode, nearer beyond range", {0, 0, 5000, 1}, {0, 0, 4000, 1}, false, false, true, false, 2},
      {"sniper mode", {0, 0, 100, 1}, {0, 0, 900, 1}, true, false, false, true, 2},
  };
  // Sight beats distance: in the first row the hero seen at 900 wins over the unseen one at 100.
  // With neither seen, 900 is within range and 2500 is not. Wave mode drops that limit, so 4000
  // wins over 5000. Sniper mode picks the other hero although it is farther away and unseen.
  for (const Row& row : rows) {
    const float x = float(people.size()) * 100000.0f;
    CharacterEntity* hero = controlledHero({x + row.controlled.x, 0, row.controlled.z, 1}, CK_FENWALD);
    CharacterEntity* other = partnerHero({x + row.other.x, 0, row.other.z, 1}, CK_DRESKO);
    TheWorld().sniperMode = row.sniperMode;
    CharacterEntity* c = person(EKF_NONPLAYABLE | EKF_ENEMY, {x, 0, 0, 1});
    CAIBase* ai = brain(c, AI_IDLE);
    // Wave mode is set in three places: the mode kind, the active waves and the character's own
    // flag. The first two are shared, so they are reset after the row; otherwise the sniper row
    // would run under wave rules.
    if (row.waves) {
      mode->modeKind = 1;
      activateWaves({0});
      static_cast<texp_NonPlayableEntity*>(c->m_class)->m_partOfActionMode = 1;
    }
    ai->seesControlledHero = row.seesControlled;
    ai->seesOtherHero = row.seesOther;
    const int32_t result = ai->SelectTarget();
    CharacterEntity* want = row.expected == 1 ? hero : row.expected == 2 ? other : nullptr;
    EXPECT_EQ(ai->target, want) << row.name;
    EXPECT_EQ(result, want != nullptr ? 1 : 0) << row.name;
    mode->modeKind = 0;
    activateWaves({});
  }
}

TEST_F(AIClasses, ABystanderInActionTargetsTheNearestEnemyOfItsSectorWithoutASightTest) {
  // The farther enemy is created first, so taking the first one found would fail. At 5000 and 4500
  // both are beyond the 4242 limit, which lets the same pair give a target in Action and none in
  // Idle.
  CharacterEntity* far = person(EKF_NONPLAYABLE | EKF_ENEMY, {0, 0, 5000, 1});
  CharacterEntity* near = person(EKF_NONPLAYABLE | EKF_ENEMY, {0, 0, 4500, 1});
  CharacterEntity* npc = person(EKF_NONPLAYABLE | EKF_NPC, {0, 0, 0, 1}, CK_SWAT);
  CAIBase* ai = brain(npc, AI_IDLE);
  step(ai);
  ai->state = AI_ACTION;
  EXPECT_EQ(ai->SelectTarget(), 1);
  EXPECT_EQ(ai->target, near);
  // Outside Action only enemies within 4242 units count.
  ai->state = AI_IDLE;
  // A failed selection must also clear the target left by the call before, or the controller would
  // keep pointing at near.
  EXPECT_EQ(ai->SelectTarget(), 0);
  EXPECT_EQ(ai->target, nullptr);
  (void)far;
}

TEST_F(AIClasses, AProvokedBystanderTargetsTheControlledHeroInsteadOfEnemies) {
  CharacterEntity* hero = controlledHero({0, 0, 3000, 1}, CK_FENWALD);
  CharacterEntity* enemy = person(EKF_NONPLAYABLE | EKF_ENEMY, {0, 0, 300, 1});
  CharacterEntity* npc = person(EKF_NONPLAYABLE | EKF_NPC, {0, 0, 0, 1}, CK_POLICE);
  CAIBase* ai = brain(npc, AI_IDLE);
  step(ai);
  ai->state = AI_ACTION;
  EXPECT_EQ(ai->SelectTarget(), 1);
  EXPECT_EQ(ai->target, enemy);
  ai->SetProvoked(1);
  EXPECT_TRUE(ai->provokedActive);
  for (int32_t state : {AI_ACTION, AI_IDLE}) {
    ai->state = state;
    // The enemy at 300 is ten times nearer than the hero at 3000 and still loses, in both states.
    // The aim point has to move to the hero together with the target.
    EXPECT_EQ(ai->SelectTarget(), 1) << state;
    EXPECT_EQ(ai->target, hero) << state;
    EXPECT_EQ(ai->aimTarget.z, 3000.0f) << state;
  }
  // A bystander stays provoked: no timer calms it down.
  for (int i = 0; i < 100; ++i) step(ai, 0, 0.1f);
  // The hundred steps of 0.1 add up to 10 seconds, more than three times the spell after which a
  // partner calms down.
  EXPECT_EQ(ai->provoked, 1);
}

TEST_F(AIClasses, AnEnemyThatGivesUpGetsItsArrestIconOverItsHead) {
  const struct {
    uint32_t role;
    int32_t state;
    bool icon;
  } rows[] = {
      {EKF_NONPLAYABLE | EKF_ENEMY, AI_SURRENDER, true},
      {EKF_NONPLAYABLE | EKF_ENEMY, AI_IDLE, false},
      {EKF_NONPLAYABLE | EKF_NPC, AI_SURRENDER, false},
  };
  // Each row without an icon differs from the first in one condition, the state or the role, so
  // both are shown to be needed.
  for (const auto& row : rows) {
    CharacterEntity* c = person(row.role, {0, 0, 0, 1}, row.role & EKF_NPC ? CK_POLICE : CK_RUSSIAN_LIGHT);
    CAIBase* ai = brain(c, AI_IDLE);
    step(ai);
    ai->state = row.state;
    step(ai);
    ASSERT_EQ(ai->statusIcon != nullptr, row.icon) << row.role << " " << row.state;
    if (!row.icon) continue;
    EXPECT_EQ(ai->statusIcon->owner, c);
    EXPECT_EQ(ai->statusIcon->mode, CStatusIcon::MODE_ARRESTED);
    CStatusIcon* first = ai->statusIcon;
    step(ai);
    EXPECT_EQ(ai->statusIcon, first) << "one icon for good";
  }
}

TEST_F(AIClasses, AnEnemyClosingInOnTheHeroSaysSo) {
  controlledHero({0, 0, 0, 1}, CK_FENWALD);
  struct Row {
    float before, now;
    bool close;
  } rows[] = {{160, 140, true}, {140, 160, false}, {300, 200, false}};
  for (const Row& row : rows) {
    CharacterEntity* c = person(EKF_NONPLAYABLE | EKF_ENEMY, {0, 0, row.now, 1});
    CAIBase* ai = brain(c, AI_IDLE);
    step(ai);
    // The first step may leave a line waiting. Clearing it makes the check below speak for the
    // second step alone.
    ai->speechPending = 0;
    c->transform.previousPosition = ZVector{0, 0, row.before, 1};
    c->transform.position = ZVector{0, 0, row.now, 1};
    step(ai);
    // Coming closer is not enough: 160 to 140 crosses the limit inwards and speaks, 300 to 200
    // stays outside it and 140 to 160 crosses it outwards. The event is compared as well, so
    // another pending line does not count.
    EXPECT_EQ(ai->speechPending && ai->speechEvent == AISPEECH_CLOSE, row.close) << row.now;
  }
}

}  // namespace
}  // namespace aitest

// Cover combat: the pop side, arriving at a point, popping out and firing in
// Action, peeking from Hide, giving a point up, and the moves between points.
#include <cmath>

#include "aibase_fixture.h"
#include "game/tovenar/texp_classes.h"
#include "engine/kernel/zmaths.h"
#include "game/characters/weaponsystem.h"

namespace aitest {
namespace {

// Puts an enemy's controller beside a cover point and checks how it pops out, walks, hides and
// gives the point up. The fixture supplies the characters, points and recording request objects; a
// test enters a state, sets the fields or position that the next decision depends on, runs that
// state's update directly and reads the internal state and the recorded calls. The point and the
// character both record who holds cover, so the tests compare both sides. Calls are cleared before
// a check that something was not asked for, since entering a state records requests too.
class AICover : public AIFixture {
 public:
  // The controller runs one step in Idle first, and the point is occupied before the state
  // changes. Action and Hide look at the held point on entry, so taking it afterwards would enter
  // them as if there were no cover.
  CAIBase* enemyIn(int32_t state, ZVector at, HidingPointEntity* holding = nullptr) {
    CharacterEntity* c = person(EKF_NONPLAYABLE | EKF_ENEMY, at);
    CAIBase* ai = brain(c, AI_IDLE);
    step(ai);
    if (holding != nullptr) ai->OccupyActionPoint(holding);
    ai->ChangeState(state);
    return ai;
  }
  // All three bits are overwritten, so one point can be reused from row to row without a lean left
  // over from the row before.
  static void lean(HidingPointEntity* p, bool left, bool right, bool up) {
    texp_HidingPointEntity* props = p->Properties();
    props->m_leanLeft = left;
    props->m_leanRight = right;
    props->m_leanUp = up;
  }
};

// A single lean bit decides the side whatever the target does, and right wins over up when both
// are set. The target matters once left and right are both open: at x 300 it lies to the right of
// the facing, at -300 to the left, and straight ahead or with no target the answer is POP_ANY.
TEST_F(AICover, PopSideByLeanBitsAndTarget) {
  CharacterEntity* hero = person(EKF_PLAYER, {0, 0, 0, 1}, CK_FENWALD);
  struct Row {
    bool left, right, up;
    bool target;
    ZVector targetAt;
    int32_t side;
  } rows[] = {
      {true, false, false, true, {0, 0, 500, 1}, POP_LEFT},
      {false, true, true, true, {0, 0, 500, 1}, POP_RIGHT},
      {false, false, true, true, {0, 0, 500, 1}, POP_UP},
      {false, false, false, true, {0, 0, 500, 1}, POP_NONE},
      {true, true, false, false, {0, 0, 500, 1}, POP_ANY},
      // Straight ahead along the point's facing: no preference.
      {true, true, false, true, {0, 0, 500, 1}, POP_ANY},
      {true, true, false, true, {300, 0, 500, 1}, POP_RIGHT},
      {true, true, false, true, {-300, 0, 500, 1}, POP_LEFT},
  };
  // The point sits at the origin and faces +z, so a positive x in the table is its right-hand
  // side.
  HidingPointEntity* p = point({0, 0, 0, 1}, {0, 0, 1, 1}, AIROLE_ENEMY);
  CAIBase* ai = enemyIn(AI_IDLE, {0, 0, 0, 1});
  for (const Row& row : rows) {
    lean(p, row.left, row.right, row.up);
    hero->transform.position = row.targetAt;
    ai->target = row.target ? hero : nullptr;
    EXPECT_EQ(ai->ChoosePopSide(p), row.side) << row.left << row.right << row.up << " x " << row.targetAt.x;
  }
}

// The tolerance is wider beyond the point than before it. Coming from z -200, 30 units short is
// close enough and 50 short is not, yet 50 units past still counts as arrived; 80 past is too far.
TEST_F(AICover, ArrivingAtAPoint) {
  struct Row {
    const char* name;
    ZVector entry, at;
    bool arrived;
  } rows[] = {
      {"30 units short", {0, 0, -200, 1}, {0, 0, -30, 1}, true},
      {"50 units short, not passed", {0, 0, -200, 1}, {0, 0, -50, 1}, false},
      {"50 units past", {0, 0, -200, 1}, {0, 0, 50, 1}, true},
      {"80 units past", {0, 0, -200, 1}, {0, 0, 80, 1}, false},
      {"on the point", {0, 0, -200, 1}, {0, 0, 0, 1}, true},
  };
  for (const Row& row : rows) {
    HidingPointEntity* p = point({0, 0, 0, 1}, {0, 0, 1, 1}, AIROLE_ENEMY, true, 2);
    CAIBase* ai = enemyIn(AI_IDLE, row.at);
    // Assigned directly instead of through OccupyActionPoint, so that the snap is tested on
    // position and entry alone.
    ai->actionPoint = p;
    ai->actionEntryPosition = row.entry;
    EXPECT_EQ(ai->SnapToActionPoint(), row.arrived) << row.name;
  }
  CAIBase* none = enemyIn(AI_IDLE, {0, 0, 0, 1});
  EXPECT_FALSE(none->SnapToActionPoint());
  // Entering Action 50 units short of the point: not there yet, whatever an
  // earlier Action left as the entry position.
  HidingPointEntity* p = point({5000, 0, 0, 1}, {0, 0, 1, 1}, AIROLE_ENEMY, true, 2);
  // The stale entry position is put on the point itself. HasPassedPoint answers true for a start
  // equal to the point, so Action has to record a new entry position when it begins, or 50 units
  // short could pass for arrival.
  CAIBase* ai = enemyIn(AI_IDLE, {5000, 0, -50, 1}, p);
  ai->actionEntryPosition = ZVector{5000, 0, 0, 1};
  ai->ChangeState(AI_ACTION);
  EXPECT_FALSE(ai->atActionPoint);
  EXPECT_EQ(ai->internalState, AIS_MOVING);
}

TEST_F(AICover, ACoverPointWaitsForTheDecisionAnOpenPointShootsAtOnce) {
  CharacterEntity* hero = controlledHero({0, 0, 800, 1}, CK_FENWALD);
  activateWaves({0});
  for (int32_t type : {0, 2}) {
    // The offset grows with the number of people, giving each pass ground of its own, away from
    // the point and enemy of the pass before.
    const float x = float(people.size()) * 10000.0f;
    HidingPointEntity* p = point({x, 0, 0, 1}, {0, 0, 1, 1}, AIROLE_ENEMY, true, type);
    lean(p, true, false, false);
    CAIBase* ai = enemyIn(AI_ACTION, {x, 0, 0, 1}, p);
    ai->character->weaponA = nullptr;
    // Static, so the pointer left in currentWeapon after the pass still refers to a living object
    // when the fixture is torn down.
    static CWeapon weapon;
    // In hand: the line of fire is traced from its muzzle.
    ai->character->weaponA = ai->character->currentWeapon = &weapon;
    ai->target = hero;
    ai->hasTarget = 1;
    ASSERT_TRUE(ai->atActionPoint);
    RecordingRequest* r = req(ai->character);
    if (type == 0) {
      EXPECT_EQ(ai->internalState, AIS_UNDERCOVER);
      r->calls.clear();
      // Two updates without a request show that waiting in cover does not lead to a shot by
      // itself.
      ai->UpdateAction();
      ai->UpdateAction();
      EXPECT_FALSE(r->called("Fire"));
      EXPECT_EQ(ai->internalState, AIS_UNDERCOVER);
      // Stands in for the decision to shoot. The next update then leaves cover, pops to the left
      // because that is the one open lean, and fires, all in one go.
      ai->shootRequested = 1;
      ai->UpdateAction();
      // The first shot of a pop-out starts with the aim.
      EXPECT_EQ(ai->internalState, AIS_SHOOTING);
      ASSERT_NE(r->last("Pop"), nullptr);
      EXPECT_EQ(r->last("Pop")->value, POP_LEFT);
      ASSERT_NE(r->last("Fire"), nullptr);
      EXPECT_TRUE(r->last("Fire")->aimFirst);
      r->calls.clear();
      ai->UpdateAction();
      ASSERT_NE(r->last("Fire"), nullptr);
      EXPECT_FALSE(r->last("Fire")->aimFirst);
    } else {
      EXPECT_EQ(ai->internalState, AIS_SHOOTING);
      // The point leans left as well, so a missing Pop comes from its type and not from a lack of
      // sides.
      r->calls.clear();
      ai->UpdateAction();
      ASSERT_NE(r->last("Fire"), nullptr);
      EXPECT_FALSE(r->called("Pop"));
    }
    // A reload in Shooting sends it back into cover for three seconds.
    r->reloading = 1;
    ai->UpdateAction();
    EXPECT_EQ(ai->internalState, AIS_UNDERCOVER);
    // Read straight after the update that set it, before any of the three seconds has been counted
    // down.
    EXPECT_FLOAT_EQ(ai->internalValue, 3.0f);
    ai->character->weaponA = nullptr;
  }
}

TEST_F(AICover, ActionWalksToItsPointAndSettlesThere) {
  activateWaves({0});
  HidingPointEntity* p = point({0, 0, 300, 1}, {0, 0, 1, 1}, AIROLE_ENEMY, true, 0);
  CAIBase* ai = enemyIn(AI_ACTION, {0, 0, 0, 1}, p);
  EXPECT_EQ(ai->internalState, AIS_MOVING);
  EXPECT_FALSE(ai->atActionPoint);
  EXPECT_FLOAT_EQ(ai->settleTime, 5.0f);
  EXPECT_TRUE(req(ai->character)->called("GoToPoint"));
  // Ten units short lies within the arrival tolerance, so the next update both reaches the point
  // and, at type 0, goes into cover.
  ai->character->transform.position = ZVector{0, 0, 290, 1};
  ai->UpdateAction();
  EXPECT_TRUE(ai->atActionPoint);
  EXPECT_EQ(ai->internalState, AIS_UNDERCOVER);
  // Leaving Action for a state without cover gives the point up.
  ai->ChangeState(AI_IDLE);
  EXPECT_EQ(ai->actionPoint, nullptr);
  EXPECT_FALSE(p->occupied);
  EXPECT_EQ(p->occupant, nullptr);
}

// The pause spans three seconds and starts at 4.5 minus three times the exposed share: a share of
// 0.5 gives 3.0 to 6.0, and full exposure gives 1.5 to 4.5, so exposed heroes are peeked at more
// often.
TEST_F(AICover, APauseBetweenPeeksOfAnEnemyLiesBetweenOneAndAHalfAndSevenAndAHalfSeconds) {
  controlledHero({0, 0, 800, 1}, CK_FENWALD);
  struct Row {
    float exposed, low, high;
  } rows[] = {{1.0f, 1.5f, 4.5f}, {0.0f, 4.5f, 7.5f}, {0.5f, 3.0f, 6.0f}};
  for (const Row& row : rows) {
    setExposedShare(row.exposed);
    for (uint32_t seed = 1; seed <= 20; ++seed) {
      // A fixed seed for each pass makes the draws repeatable, and twenty of them test the bounds
      // with different values.
      zSetRandomSeed(seed * 7919u);
      const float x = float(people.size()) * 10000.0f;
      HidingPointEntity* p = point({x, 0, 0, 1}, {0, 0, 1, 1}, AIROLE_ENEMY);
      lean(p, true, false, false);
      CAIBase* ai = enemyIn(AI_IDLE, {x, 0, 0, 1}, p);
      ai->ChangeState(AI_HIDE);
      // Waiting with a timer at zero skips the walk and the first wait, so this one update peeks
      // and draws the next pause.
      ai->internalState = AIS_WAITING;
      ai->hidePeekTimer = 0.0f;
      ai->UpdateHide();
      EXPECT_GE(ai->hidePeekTimer, row.low) << row.exposed;
      EXPECT_LE(ai->hidePeekTimer, row.high) << row.exposed;
      EXPECT_EQ(ai->internalState, AIS_SHOOTING);
      EXPECT_TRUE(ai->shotFromHide);
    }
  }
}

TEST_F(AICover, HideWithoutAPointStaysPut) {
  CAIBase* ai = enemyIn(AI_IDLE, {0, 0, 0, 1});
  RecordingRequest* r = req(ai->character);
  r->calls.clear();
  ai->ChangeState(AI_HIDE);
  // Thirty steps give a delayed move time to show up, which a single update could miss.
  for (int i = 0; i < 30; ++i) step(ai);
  EXPECT_EQ(ai->state, AI_HIDE);
  EXPECT_FALSE(r->called("GoToPoint"));
  EXPECT_FALSE(r->called("StepToPoint"));
  EXPECT_FALSE(r->called("Hide"));
  // The level can move it on.
  ai->ChangeState(AI_IDLE);
  EXPECT_EQ(ai->state, AI_IDLE);
}

TEST_F(AICover, HideWalksToThePointAndGivesItUpWhenNoHeroIsInFront) {
  controlledHero({0, 0, 800, 1}, CK_FENWALD);
  HidingPointEntity* p = point({0, 0, 100, 1}, {0, 0, 1, 1}, AIROLE_ENEMY);
  CAIBase* ai = enemyIn(AI_IDLE, {0, 0, 0, 1}, p);
  RecordingRequest* r = req(ai->character);
  ai->ChangeState(AI_HIDE);
  EXPECT_TRUE(r->called("StepToPoint"));
  EXPECT_EQ(ai->internalState, AIS_MOVING);
  ai->UpdateHide();
  EXPECT_EQ(ai->internalState, AIS_MOVING);
  // From 100 units away to 10: near enough to end the walk, after which the first wait is a fixed
  // three seconds and not a random pause.
  ai->character->transform.position = ZVector{0, 0, 90, 1};
  ai->UpdateHide();
  EXPECT_EQ(ai->internalState, AIS_WAITING);
  EXPECT_FLOAT_EQ(ai->hidePeekTimer, 3.0f);
  EXPECT_TRUE(r->called("Hide"));
  EXPECT_EQ(ai->urgency, 0);
  // Written by hand in place of the count of heroes ahead of the point. With none left, the next
  // update frees the point, remembers it as the previous one and switches to Freeroam.
  p->heroesInFront = 0;
  ai->UpdateHide();
  EXPECT_EQ(ai->state, AI_FREEROAM);
  EXPECT_EQ(ai->actionPoint, nullptr);
  EXPECT_EQ(ai->previousActionPoint, p);
  EXPECT_FALSE(p->occupied);
  EXPECT_EQ(ai->decisionBonus, 1);
  EXPECT_TRUE(ai->decisionsDirty);
}

TEST_F(AICover, CoverToCoverWithoutAPathWalksStraightAndLogs) {
  activateWaves({0});
  HidingPointEntity* from = point({0, 0, 0, 1}, {0, 0, 1, 1}, AIROLE_ENEMY, true, 0);
  HidingPointEntity* to = point({0, 0, 300, 1}, {0, 0, 1, 1}, AIROLE_ENEMY, true, 0);
  CAIBase* ai = enemyIn(AI_ACTION, {0, 0, 0, 1}, from);
  ASSERT_TRUE(ai->atActionPoint);
  // With no path given, the occupancy still changes hands within the call: the new point is taken
  // and the old one freed before the walk has begun.
  ai->CoverToCover(to, nullptr);
  EXPECT_TRUE(logged("Cover-to-cover"));
  EXPECT_EQ(ai->actionPoint, to);
  EXPECT_EQ(to->occupant, ai->character);
  EXPECT_FALSE(from->occupied);
  EXPECT_EQ(ai->internalState, AIS_MOVING);
  EXPECT_NEAR(req(ai->character)->lastPoint.z, 300.0f, 1e-3f);
  // The walk ends at the new point, where the character settles again.
  EXPECT_FALSE(ai->atActionPoint);
  ai->character->transform.position = ZVector{0, 0, 295, 1};
  ai->UpdateAction();
  EXPECT_TRUE(ai->atActionPoint);
  EXPECT_EQ(ai->internalState, AIS_UNDERCOVER);
  // A point that another character holds is not taken.
  CharacterEntity* other = person(EKF_NONPLAYABLE | EKF_ENEMY, {500, 0, 0, 1});
  // Both the flag and the occupant are set, as for a point really held by someone else. The
  // refused move must leave the character with the point he already has.
  from->occupied = 1;
  from->occupant = other;
  ai->CoverToCover(from, nullptr);
  EXPECT_EQ(ai->actionPoint, to);
}

// Passing is judged along the line from start to point. Being level with the point counts even 30
// units to the side, and a start equal to the point, which gives no direction, counts as passed
// although the body is 50 units away.
TEST_F(AICover, PassedAndBehindPoints) {
  CAIBase* ai = enemyIn(AI_IDLE, {0, 0, 0, 1});
  struct Row {
    ZVector body, start, point;
    bool passed;
  } passed[] = {
      {{0, 0, 0, 1}, {0, 0, -100, 1}, {0, 0, 50, 1}, false},
      {{0, 0, 60, 1}, {0, 0, -100, 1}, {0, 0, 50, 1}, true},
      {{30, 0, 50, 1}, {0, 0, -100, 1}, {0, 0, 50, 1}, true},
      {{0, 0, 0, 1}, {0, 0, 50, 1}, {0, 0, 50, 1}, true},
  };
  for (const Row& row : passed) {
    ai->character->transform.position = row.body;
    EXPECT_EQ(ai->HasPassedPoint(row.start, row.point), row.passed) << row.body.x << "," << row.body.z;
  }
  ai->character->transform.position = ZVector{0, 0, 0, 1};
  // From the body the point lies ahead (+z); seen from a reference behind it as well.
  EXPECT_FALSE(ai->IsPointBehind({0, 0, 100, 1}, {0, 0, -100, 1}, true));
  // The same positions with the flag turned off give the opposite answer. In the next check the
  // reference stands beside the point, so its line to the point is at right angles to the body's,
  // and that is enough for behind.
  EXPECT_TRUE(ai->IsPointBehind({0, 0, 100, 1}, {0, 0, -100, 1}, false));
  EXPECT_TRUE(ai->IsPointBehind({0, 0, 100, 1}, {200, 0, 100, 1}, true));
}

}  // namespace
}  // namespace aitest

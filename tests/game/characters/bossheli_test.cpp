// The boss helicopter: its health stages and the one-hit rules, the state
// timings, the flight (steering, pauses, arrival, drift, the doubled move),
// the guns' spin-up and alternation, the rockets' timing, the attack
// patterns on fixture splines, its sparks, dust and smoke trails, and its
// model and canopy following it on frames that are not drawn.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <set>
#include <vector>

#include "bossheli_fixture.h"
#include "engine/actor/zactor.h"
#include "engine/display/renderstate.h"
#include "engine/display/rendertarget.h"
#include "engine/display/zdisplay.h"
#include "game/characters/projectile.h"
#include "game/entities/glasssystem.h"
#include "game/fx/muzzleflashes.h"
#include "game/shell/resourceactor.h"
#include "game/world/worldsector.h"
#include "model_fixture.h"
#include "tools/assetkit/actr_writer.h"
#include "tests/game/shell/fake_actorlighting.h"

namespace {

using helitest::FreeCount;
using helitest::HeliTest;

// --- Health stages ----------------------------------------------------------------------------

TEST_F(HeliTest, HitsTakeTheHelicopterThroughItsHealthStages) {
  // The rows straddle two thresholds, half at 2250 and a quarter at 1125, and both comparisons are
  // strict: 2300 - 50 lands exactly on 2250 and changes nothing, while 2250 - 50 = 2200 starts the
  // transition. Smoke belongs to the hit that crosses the quarter, so the hit from 40 to 0 adds
  // none, but the one from 2250 to 0 does. Health stops at 0 however large the damage.
  struct Case {
    const char* what;
    int16_t before;
    float damage;
    int32_t stateBefore;
    int32_t stateAfter;
    int16_t healthAfter;
    bool smoke;  // "enginesmoke" on the left muzzle
  } cases[] = {
      {"above half, stays above", 3000, 50, HELI_ATTACK_ROUND1, HELI_ATTACK_ROUND1, 2950, false},
      {"down to exactly half: no transition", 2300, 50, HELI_ATTACK_ROUND1, HELI_ATTACK_ROUND1, 2250, false},
      {"from half to below it", 2250, 50, HELI_ATTACK_ROUND1, HELI_MID_FIGHT_TRANSITION, 2200, false},
      {"below a quarter", 1150, 50, HELI_ATTACK_ROUND2, HELI_ATTACK_ROUND2, 1100, true},
      {"staying at a quarter", 1175, 50, HELI_ATTACK_ROUND2, HELI_ATTACK_ROUND2, 1125, false},
      {"the last hit", 40, 50, HELI_ATTACK_ROUND2, HELI_DYING, 0, false},
      {"half to nothing in one hit", 2250, 5000, HELI_ATTACK_ROUND1, HELI_DYING, 0, true},
  };
  // Each row calls heli() again. The "below a quarter" row leaves a smoke anchor and the next row
  // expects none, so the table relies on starting with a helicopter that has no anchors.
  for (const Case& c : cases) {
    // The transition's cinematic of the case before is over.
    CutsceneActive = 0;
    BossHelicopterEntity* h = heli();
    setHealth(h, c.before);
    h->state = c.stateBefore;
    shoot(h, c.damage);
    EXPECT_EQ(h->state, c.stateAfter) << c.what;
    // The health is cut to a whole number before comparing, so a fraction left by the float damage
    // would not show here.
    EXPECT_EQ(int32_t(h->health), c.healthAfter) << c.what;
    bool smoke = false;
    // One anchor on the left muzzle is enough. Anchors on other nodes are passed over, so this
    // does not test how many there are.
    for (const auto& a : h->smokeAnchors) smoke = smoke || a.node == HELINODE_LEFT_MUZZLE;
    EXPECT_EQ(smoke, c.smoke) << c.what;
  }
}

// Four conditions are tried in turn, each alone: no contact record, a running cinematic, the
// invulnerable flag and an unbound model. Each is undone before the next is set, or an earlier one
// could hide a later one that does not work.
TEST_F(HeliTest, HitsWithoutAContactOrWhileProtectedDoNoDamage) {
  BossHelicopterEntity* h = heli();
  // 3000 - 500 = 2500 is still above half, so a hit that wrongly got through would show plainly in
  // the health, with no stage change mixed in.
  setHealth(h, 3000);
  // A blast carries no contact record.
  EXPECT_EQ(h->TakeDamage(500.0f, 1, nullptr), 0);
  EXPECT_EQ(int32_t(h->health), 3000);
  // A cinematic: sparks and sound, but no damage.
  CutsceneActive = 1;
  // Free slots are counted before and after, because sparks are told only by the slots they
  // occupy: a full burst lowers the count by seven.
  const int32_t freeBefore = FreeCount(*h->sparkEmitter);
  shoot(h, 500.0f);
  EXPECT_EQ(int32_t(h->health), 3000);
  EXPECT_EQ(FreeCount(*h->sparkEmitter), freeBefore - 7) << "the hit still throws its sparks";
  CutsceneActive = 0;
  h->invulnerable = true;
  shoot(h, 500.0f);
  EXPECT_EQ(int32_t(h->health), 3000);
  // The count is still compared with the one from before the first burst. A second burst would
  // have brought it to 14 below.
  EXPECT_EQ(FreeCount(*h->sparkEmitter), freeBefore - 7) << "an invulnerable helicopter ignores hits altogether";
  h->invulnerable = false;
  h->bound = false;
  shoot(h, 500.0f);
  EXPECT_EQ(int32_t(h->health), 3000) << "nor does one without its model";
}

// The level asks for a health of 100 here, and the load must still end with 4500. Both thresholds
// derive from the replaced value: 4500 / 2 = 2250 and 4500 / 4 = 1125. If they came from the
// level's 100, the stages would begin at 50 and 25.
TEST_F(HeliTest, ALevelHealthIsReplacedByTheStartHealth) {
  BossHelicopterEntity* h = heli(100);
  // The model's name, so that the load keeps the health.
  h->m_stateCount = 1;
  // The copy is bounded by the array's own size, so a longer name would be cut short instead of
  // running into the next one.
  std::snprintf(h->m_stateActorNames[0], sizeof h->m_stateActorNames[0], "%s", "boss_heli_model");
  h->OnLoad(nullptr, 0);
  EXPECT_EQ(static_cast<texp_DestructableEntity*>(h->m_class)->m_health, 4500);
  EXPECT_EQ(h->halfHealth, 2250);
  EXPECT_EQ(h->quarterHealth, 1125);
}

// --- State timing -----------------------------------------------------------------------------

TEST_F(HeliTest, TheArrivalTheTransitionAndTheDeathRunTheirCourse) {
  BossHelicopterEntity* h = heli();
  arena(h);
  // The start is well away from the arena's middle, so the arrival is a real flight along the
  // start route and not over on the first step.
  h->transform.position = ZVector{0, 1500, 12000, 1};
  h->Step();
  EXPECT_EQ(h->state, HELI_MOVING_INTO_POSITION);
  EXPECT_EQ(CutsceneActive, 1);
  // The limit of 60 * 120 frames is two minutes at 60 frames a second. A helicopter that does not
  // arrive then fails the assertion below instead of hanging the run.
  int32_t frames = 0;
  while (h->state == HELI_MOVING_INTO_POSITION && frames < 60 * 120) h->Step(), ++frames;
  ASSERT_EQ(h->state, HELI_ATTACK_ROUND1) << "arrives within 200 units of the start route's end";
  EXPECT_EQ(CutsceneActive, 0);
  EXPECT_EQ(h->subState, HELISUB_CIRCLING);
  EXPECT_FALSE(h->invulnerable);

  // 2260 - 20 = 2240, so one small hit crosses the half mark at 2250.
  setHealth(h, 2260);
  shoot(h, 20);
  ASSERT_EQ(h->state, HELI_MID_FIGHT_TRANSITION);
  EXPECT_TRUE(h->invulnerable);
  EXPECT_FALSE(h->armed);
  EXPECT_FALSE(h->orientEnabled);
  // This is a copy, not a reference, as the rotation is compared with it after later steps.
  const ZQuaternion held = h->transform.rotation;
  frames = 0;
  bool turned = false;
  while (h->state == HELI_MID_FIGHT_TRANSITION) {
    h->Step(), ++frames;
    // The state is checked again after the step, because the step that ends the transition
    // switches the aiming back on and may already turn the helicopter. Only frames that end inside
    // the cinematic count.
    if (h->state == HELI_MID_FIGHT_TRANSITION) turned = turned || held.x != h->transform.rotation.x;
  }
  // Three seconds of frames, the last one lost to the float count-down.
  EXPECT_EQ(frames, 181);
  EXPECT_FALSE(turned) << "the helicopter holds its rotation in the cinematic";
  EXPECT_EQ(h->state, HELI_ATTACK_ROUND2);
  EXPECT_EQ(h->subState, HELISUB_CIRCLING) << "the interrupted pattern carries on";
  EXPECT_TRUE(h->armed);
  EXPECT_EQ(CutsceneActive, 0);

  // 10 - 50 stops at 0, which leads to the dying state from round 2 just as it does from round 1.
  setHealth(h, 10);
  shoot(h, 50);
  ASSERT_EQ(h->state, HELI_DYING);
  EXPECT_EQ(h->subState, HELISUB_DEATH_MOVING);
  frames = 0;
  while (h->state == HELI_DYING && frames < 60 * 120) h->Step(), ++frames;
  EXPECT_EQ(h->state, HELI_FINISHED);
  EXPECT_EQ(h->rotorVolume, 0.0f) << "the rotor fades out on the way";
  // The video is recognised by its request in the log; nothing is played in the test.
  EXPECT_TRUE(logged("requests the video \"cs_l2s8\""));
}

TEST_F(HeliTest, AHelicopterThatGoesInItsCinematicLeavesNoCutSceneBehind) {
  BossHelicopterEntity* h = heli();
  arena(h);
  h->Step();
  ASSERT_EQ(h->state, HELI_MOVING_INTO_POSITION);
  // Without this the last check would prove nothing, since a flag that had not been raised would
  // be 0 as well.
  ASSERT_EQ(CutsceneActive, 1);
  // The test deletes this helicopter itself, so the list must let go of it first or it would keep
  // a pointer to freed memory. It is the last entry because heli() was called just once.
  helis.pop_back();
  h->m_class = nullptr;
  delete h;
  EXPECT_EQ(CutsceneActive, 0);
}

// --- Flight -----------------------------------------------------------------------------------

TEST_F(HeliTest, TheMoveIsAppliedTwiceAFrame) {
  BossHelicopterEntity* h = heli();
  h->moveMode = 2;
  // Mode 2 steers for flyToPoint. Setting that to the present position takes the pull out, so only
  // the given velocity moves the helicopter.
  h->flyToPoint = h->transform.position;
  // 12 after this frame's damping, no pull (the target is where it is), no drift.
  h->velocity = ZVector{12.0f / 0.99f, 0.0f, 0.0f, 1.0f};
  const float x = h->transform.position.x;
  h->UpdateFlight();
  EXPECT_NEAR(h->speed, 12.0f, 1e-3f);
  // A speed of 12 moves it 24 units in one frame. Applying the move once would give 12, and a
  // change here alters how fast every mode 2 flight covers ground.
  EXPECT_NEAR(h->transform.position.x - x, 24.0f, 1e-3f);
  // Mode 0: no steering and no movement.
  h->moveMode = 0;
  // The helicopter comes into this frame still at a speed of about 12, so the unchanged x shows
  // that the mode holds it, not a lack of speed.
  h->UpdateFlight();
  EXPECT_NEAR(h->transform.position.x - x, 24.0f, 1e-3f);
}

// The sector grows to take in the helicopter's box after each move, also
// when it has no collision volume to place.
TEST_F(HeliTest, ItsSectorTakesInItsBoxEvenWithoutAVolume) {
  BossHelicopterEntity* h = heli();
  // This is the precondition of the whole test: with a volume present, the box could have grown
  // through that instead.
  ASSERT_TRUE(h->allVolumes.empty());
  WorldSectorBaseBase sector("main", nullptr, nullptr);
  const float small[3] = {-10.0f, -10.0f, -10.0f}, smallTop[3] = {10.0f, 10.0f, 10.0f};
  // The sector starts as a cube from -10 to 10, far smaller than the helicopter's box, so growth
  // on the checked sides cannot be missed.
  for (int a = 0; a < 3; ++a) sector.overlapMin[a] = small[a], sector.overlapMax[a] = smallTop[a];
  h->sector = &sector;
  const float mn[3] = {-300.0f, 900.0f, 2700.0f}, mx[3] = {300.0f, 1100.0f, 3300.0f};
  for (int a = 0; a < 3; ++a) h->boundsMin[a] = mn[a], h->boundsMax[a] = mx[a];
  // With no displacement the box stays where it was set, so the sector must grow to exactly these
  // numbers.
  h->displacement = ZVector{0.0f, 0.0f, 0.0f, 1.0f};
  h->ApplyMove();
  // The sector is a local of this test and goes at its end, while the helicopter lives on until
  // the teardown; the pointer must not outlast it.
  h->sector = nullptr;
  EXPECT_FLOAT_EQ(sector.overlapMin[0], -300.0f);
  EXPECT_FLOAT_EQ(sector.overlapMax[1], 1100.0f);
  EXPECT_FLOAT_EQ(sector.overlapMax[2], 3300.0f);
}

TEST_F(HeliTest, SteeringPullsTowardsTheDestinationAndArrivalNeedsItsEnd) {
  BossHelicopterEntity* h = heli();
  // The points lie 3000 apart along z, so the parameter and the distance are easy to convert: one
  // unit of parameter is one leg of 3000.
  SplineEntity* s = route(h, "Line", {{0, 1000, 3000, 1}, {0, 1000, 6000, 1}, {0, 1000, 9000, 1}});
  h->FollowSpline(s, true, 5.0f);
  EXPECT_EQ(h->splineEndIndex, 2);
  EXPECT_EQ(h->splineEnd.z, 9000.0f);
  // The running target is only 400 units from the start, the route's end 6000. Pull and arrival
  // must both be measured to the end, or the helicopter would arrive as soon as it caught up with
  // its target.
  h->Steer(ZVector{0, 1000, 3400, 1});
  // Full pull (the destination is 6000 away) of the eased factor 0.15.
  EXPECT_NEAR(h->acceleration.z, 0.15f, 1e-4f);
  EXPECT_FALSE(h->arrived) << "the running target was close, the destination was not";
  h->transform.position = ZVector{0, 1000, 8950, 1};
  h->Steer(ZVector{0, 1000, 9000, 1});
  // At z 8950 the end is 50 units away, so the pull is 0.15 * 50 / 600 = 0.0125, a twelfth of the
  // full one. This easing slows the approach.
  EXPECT_NEAR(h->acceleration.z, 0.15f * 50.0f / 600.0f, 1e-3f) << "the pull falls within 600 units";
  EXPECT_TRUE(h->arrived);
  // Backwards: the target runs towards lower parameters and stops at the end index.
  h->transform.position = ZVector{0, 1000, 6000, 1};
  // Following the same route backwards makes index 0 its end, where forwards it was 2.
  h->FollowSpline(s, false, 5.0f);
  EXPECT_EQ(h->splineEndIndex, 0);
  ZVector target;
  h->StepAlongSpline(&target);
  // From z 6000 the target runs 500 units ahead, towards the lower end of the route.
  EXPECT_NEAR(target.z, 5500.0f, 1.0f);
  // A parameter of 0.05 is 150 units into the first leg, z 3150, matching the position set next. A
  // lead of 500 from there would give 2650, off the route, so the target must stop at the end
  // point, 3000.
  h->splineParam = 0.05f;
  h->transform.position = ZVector{0, 1000, 3150, 1};
  h->StepAlongSpline(&target);
  EXPECT_NEAR(target.z, 3000.0f, 1.0f);
}

TEST_F(HeliTest, APauseHoldsThePointThenTheRouteResumes) {
  BossHelicopterEntity* h = heli();
  // The route is 10,000 units long, which leaves room for the 1000 units and more that it must
  // still cover after the pause.
  SplineEntity* s = route(h, "Line", {{0, 1000, 3000, 1}, {0, 1000, 13000, 1}});
  h->FollowSpline(s, true, 5.0f);
  // It is already moving along the route, so holding the point takes real braking and not just
  // standing still.
  h->velocity = ZVector{0, 0, 8, 1};
  h->PauseFor(3.0f);
  const ZVector held = h->holdPoint;
  float farthest = 0.0f;
  // 175 frames are about 2.9 seconds, just inside the pause of 3. The ten frames after the check
  // bring it to 185, just past the 180 the pause lasts.
  for (int i = 0; i < 175; ++i) {
    h->UpdateFlight();
    // The largest distance on either side is kept, so swinging back past the point counts as much
    // as overshooting it.
    farthest = std::max(farthest, std::fabs(h->transform.position.z - held.z));
  }
  EXPECT_TRUE(h->paused);
  EXPECT_LT(farthest, 600.0f) << "held near the point";
  for (int i = 0; i < 10; ++i) h->UpdateFlight();
  EXPECT_FALSE(h->paused);
  EXPECT_GT(h->timeSinceHalt, 0.0f);
  const float z = h->transform.position.z;
  for (int i = 0; i < 300; ++i) h->UpdateFlight();
  // 300 frames are five seconds, so this asks for an average of 200 units a second: a slow drift
  // along the route would not pass.
  EXPECT_GT(h->transform.position.z, z + 1000.0f) << "the route goes on";
}

TEST_F(HeliTest, DriftTargetsAndTheTurnHelpers) {
  BossHelicopterEntity* h = heli();
  h->driftOffset = ZVector{10, 0, 0, 1};
  h->driftTarget = ZVector{0, 0, 0, 1};
  // A timer already at 0 makes this one call both ease the offset and pick a new target with a new
  // time.
  h->driftTimer = 0.0f;
  h->UpdateDrift();
  // The old target is 0 and the old offset 10, so the result is 0.9 * 0 + 0.1 * 10 = 1. Picking
  // the new target first would mix a random value of 40 to 80 units into it.
  EXPECT_FLOAT_EQ(h->driftOffset.x, 1.0f) << "offset = 0.9 target + 0.1 offset, before the new target";
  const float length = std::sqrt(h->driftTarget.x * h->driftTarget.x + h->driftTarget.y * h->driftTarget.y +
                                 h->driftTarget.z * h->driftTarget.z);
  // The small margin at both ends allows for rounding in the square root.
  EXPECT_GE(length, 40.0f - 1e-3f);
  EXPECT_LE(length, 80.0f + 1e-3f);
  EXPECT_GE(h->driftTimer, 1.0f);
  EXPECT_LE(h->driftTimer, 2.0f);

  // The fourth row crosses the half turn: -3.0 is the same angle as about 3.283, so the short way
  // from 3.0 is up to 3.1, not down to 2.9. The third row has less than a step to go and must stop
  // at 0.05 without overshooting.
  struct Turn {
    float current, target, step, expected;
  } turns[] = {{0.0f, 1.0f, 0.1f, 0.1f}, {0.0f, -1.0f, 0.1f, -0.1f}, {0.0f, 0.05f, 0.1f, 0.05f},
               {3.0f, -3.0f, 0.1f, 3.1f}, {1.0f, 1.0f, 0.0f, 1.0f}};
  for (const Turn& t : turns)
    EXPECT_NEAR(BossHelicopterEntity::TurnAngleTowards(t.current, t.target, t.step), t.expected, 1e-5f)
        << t.current << " -> " << t.target;
  ZVector p{0, 0, 0, 1};
  // In the ground plane the target is 500 away (300 and 400), so a step of 50 is a tenth of it: 30
  // and 40. Height has its own limit, so of the 10 units upwards only 0.5 are taken.
  BossHelicopterEntity::MoveTowardsClamped(ZVector{300, 10, 400, 1}, &p, 50.0f, 0.5f);
  EXPECT_NEAR(p.x, 30.0f, 1e-4f);
  EXPECT_NEAR(p.z, 40.0f, 1e-4f);
  EXPECT_NEAR(p.y, 0.5f, 1e-4f);
  // From (30, 40) only about 7 units are left in the plane, less than the step of 50. The point
  // must land on the target itself, hence the exact comparison.
  BossHelicopterEntity::MoveTowardsClamped(ZVector{35, 0.7f, 45, 1}, &p, 50.0f, 0.5f);
  EXPECT_EQ(p.x, 35.0f);
  EXPECT_EQ(p.z, 45.0f);
}

TEST_F(HeliTest, RandomControlPointsComeFromTheFirstTwentyOrTheNearOnes) {
  BossHelicopterEntity* h = heli();
  std::vector<ZVector> points;
  // Thirty points, more than the twenty the plain pick may use, so a pick from the whole route
  // would show as an index above 19.
  for (int i = 0; i < 30; ++i) points.push_back(ZVector{float(i) * 100.0f, 0, 0, 1});
  SplineEntity* s = route(h, "Long", points);
  std::set<int32_t> seen;
  // A radius of 0 means no distance limit. With 500 draws for twenty points, an even pick leaves
  // practically no chance of missing one, so the test can ask for all of them.
  for (int i = 0; i < 500; ++i) seen.insert(h->PickRandomControlPoint(s, ZVector{0, 0, 0, 1}, 0.0f));
  EXPECT_EQ(*seen.rbegin(), 19);
  EXPECT_EQ(seen.size(), 20u);
  seen.clear();
  for (int i = 0; i < 200; ++i) seen.insert(h->PickRandomControlPoint(s, ZVector{1000, 0, 0, 1}, 250.0f));
  // Within 250 of x 1000 lie the points from 800 to 1200, indexes 8 to 12. Those at 700 and 1300
  // are 300 away and must stay out.
  EXPECT_EQ(seen, (std::set<int32_t>{8, 9, 10, 11, 12}));
  // Without a route the answer is index 0 rather than a failure.
  EXPECT_EQ(h->PickRandomControlPoint(nullptr, ZVector{0, 0, 0, 1}, 0.0f), 0);
}

TEST_F(HeliTest, TheOrientationStandsStillWhileSwitchedOff) {
  BossHelicopterEntity* h = heli();
  h->orientEnabled = false;
  h->rollTarget = 0.5f;
  // This quaternion is a turn of 90 degrees about Y, well away from the present rotation, so any
  // turning would show in y.
  h->targetRotation = ZQuaternion{0, 0.7071068f, 0, 0.7071068f};
  const ZQuaternion before = h->transform.rotation;
  h->UpdateOrientation();
  EXPECT_EQ(h->roll, 0.0f);
  EXPECT_EQ(h->transform.rotation.y, before.y);
  h->orientEnabled = true;
  h->orientMode = 0;
  h->UpdateOrientation();
  EXPECT_GT(h->roll, 0.0f);
  EXPECT_GT(h->transform.rotation.y, before.y) << "turns a quarter of the way to the target";
}

// --- Weapons ----------------------------------------------------------------------------------

TEST_F(HeliTest, AMiniGunBurstSpinsUpThenTheGunsTakeTurns) {
  BossHelicopterEntity* h = heli();
  h->StartMiniGuns();
  // The guns are only asked to fire at first. Counting update calls until the first round measures
  // the whole wait, and the limit of 200 stops a gun that stays silent from looping on.
  int32_t frames = 0;
  while (h->roundsFired == 0 && frames < 200) h->UpdateWeapons(), ++frames;
  // The request frame, 75 frames that take the spin timer from 1.0 past 0
  // (74.4 sixtieths), and the first round on the frame after.
  EXPECT_EQ(frames, 77);
  EXPECT_EQ(h->nextGun, 1) << "the left gun fired first";
  // One round every second frame at 60 frames a second, the guns in turn.
  std::vector<int32_t> turns;
  for (int i = 0; i < 8; ++i) {
    const int32_t before = h->roundsFired;
    // The gun is read before the update because firing a round passes the turn on; read
    // afterwards, each round would be credited to the other gun.
    const int32_t gun = h->nextGun;
    h->UpdateWeapons();
    if (h->roundsFired != before) turns.push_back(gun);
  }
  EXPECT_EQ(turns, (std::vector<int32_t>{1, 0, 1, 0}));
  h->StopMiniGuns();
  frames = 0;
  while (h->miniGuns[0].state != HeliMiniGun::IDLE && frames < 200) h->UpdateWeapons(), ++frames;
  // 69.6 sixtieths round up to 70 frames, and the frame that takes in the stop request makes 71.
  EXPECT_EQ(frames, 71) << "69.6 sixtieths of spin-down after the request went";
  EXPECT_EQ(h->miniGuns[0].barrelSpeed, 0.0f);
}

TEST_F(HeliTest, TheTurnWaitsForAGunStillSpinningUp) {
  BossHelicopterEntity* h = heli();
  // Gun 1 is ready to fire while gun 0, whose turn it is, still spins up. The states are set by
  // hand because a normal start spins both guns up together.
  h->miniGuns[1].state = HeliMiniGun::FIRING;
  h->miniGuns[1].fireRequest = true;
  h->miniGuns[0].state = HeliMiniGun::SPINNING_UP;
  h->miniGuns[0].spinRate = 0.01344086f;
  // At 0.01344086 a frame, a timer of 0.5 needs about 37 frames. After 30 it still has roughly 0.1
  // to go, so no round may have left, although gun 1 is ready. The ten frames after that take it
  // past 0.
  h->miniGuns[0].spinTimer = 0.5f;
  h->miniGuns[0].fireRequest = true;
  h->nextGun = 0;
  for (int i = 0; i < 30; ++i) h->UpdateWeapons();
  EXPECT_EQ(h->roundsFired, 0);
  for (int i = 0; i < 10; ++i) h->UpdateWeapons();
  EXPECT_GT(h->roundsFired, 0);
}

TEST_F(HeliTest, RocketsLeaveThePodsInTurnEveryTwoToFiveSeconds) {
  BossHelicopterEntity* h = heli();
  h->StartRockets();
  std::vector<int32_t> launchFrames, pods;
  // Forty seconds guarantee the eight launches asked for below: the first at frame 63 and seven
  // gaps of at most 301 frames put the eighth at frame 2170 or sooner, inside the 2400.
  for (int frame = 1; frame <= 60 * 40; ++frame) {
    const int32_t before = h->rocketsFired;
    const int32_t pod = h->nextPod;
    h->UpdateWeapons();
    if (h->rocketsFired != before) launchFrames.push_back(frame), pods.push_back(pod);
  }
  ASSERT_GE(launchFrames.size(), 8u);
  // The request frame, a second of arming (61 frames as the float counts
  // down), then the first rocket.
  EXPECT_EQ(launchFrames[0], 63);
  for (size_t i = 1; i < launchFrames.size(); ++i) {
    const int32_t gap = launchFrames[i] - launchFrames[i - 1];
    EXPECT_GE(gap, 120) << i;
    // Five seconds are 300 frames; the extra one is for the float timer, which can end just short
    // of 0 and need another frame.
    EXPECT_LE(gap, 301) << i;
    EXPECT_NE(pods[i], pods[i - 1]) << "the pods alternate";
  }
  EXPECT_TRUE(logged("rocket 1 from pod 0"));
  // Disarmed, nothing moves on.
  h->armed = false;
  const float timer = h->rocketTimer;
  h->UpdateWeapons();
  // The timer must stop while disarmed, not merely hold back the launch; otherwise a rocket could
  // be due the moment the helicopter is armed again.
  EXPECT_EQ(h->rocketTimer, timer);
}

// --- Attack patterns --------------------------------------------------------------------------

TEST_F(HeliTest, RoundOneCirclesFliesOverRisesAndCirclesAgain) {
  BossHelicopterEntity* h = heli();
  arena(h);
  h->transform.position = ZVector{0, 1500, 12000, 1};
  int32_t frames = 0;
  while (h->state != HELI_ATTACK_ROUND1 && frames < 60 * 120) h->Step(), ++frames;
  ASSERT_EQ(h->state, HELI_ATTACK_ROUND1);
  std::vector<int32_t> sequence{h->subState};
  bool gunsInCircling = false, gunsInFlyOver = false;
  // The loop ends once four patterns are recorded, or after four minutes of frames. Stopping at
  // four matters, as round 1 goes on repeating and a fifth entry would break the comparison.
  for (int frame = 0; frame < 60 * 240 && sequence.size() < 4; ++frame) {
    h->Step();
    // Only changes are recorded, so the list holds the order of the patterns and not how long each
    // lasted.
    if (h->subState != sequence.back()) sequence.push_back(h->subState);
    if (h->miniGunsFiring && h->subState == HELISUB_CIRCLING) gunsInCircling = true;
    if (h->miniGunsFiring && h->subState == HELISUB_FLY_OVER) gunsInFlyOver = true;
    EXPECT_EQ(h->weaponMode, 1) << "round 1 keeps the mini-guns";
  }
  EXPECT_EQ(sequence, (std::vector<int32_t>{HELISUB_CIRCLING, HELISUB_FLY_OVER, HELISUB_RANDOM_SPAWN, HELISUB_CIRCLING}));
  EXPECT_TRUE(gunsInCircling);
  EXPECT_TRUE(gunsInFlyOver);
  EXPECT_EQ(h->rocketsFired, 0);
}

TEST_F(HeliTest, FlyOverRoutesFollowTheirOppositesAndFinishes) {
  BossHelicopterEntity* h = heli();
  arena(h);
  // The next pass is the opposite route, 1 with 3 and 2 with 4, while the finish depends on the
  // pair: from 1 and 2 it is the second, from 3 and 4 the first.
  struct Case {
    const char* flying;
    const char* nextPass;
    const char* finish;
  } cases[] = {{"FlyOverExit1", "FlyOverExit3", "FlyOverFinish2"},
               {"FlyOverExit2", "FlyOverExit4", "FlyOverFinish2"},
               {"FlyOverExit3", "FlyOverExit1", "FlyOverFinish1"},
               {"FlyOverExit4", "FlyOverExit2", "FlyOverFinish1"}};
  for (const Case& c : cases) {
    h->FollowSpline(h->FindNearestSplineNamed(c.flying, h->transform.position), true, 20.0f);
    h->StartFlyOverPass(false);
    ASSERT_NE(h->spline, nullptr);
    EXPECT_STREQ(h->spline->m_name, c.nextPass) << c.flying;
    // The pass started above has replaced the current route, and the finish is chosen from that
    // route's name. The starting route must be put back first, or the row would test the opposite
    // one.
    h->FollowSpline(h->FindNearestSplineNamed(c.flying, h->transform.position), true, 20.0f);
    h->StartFlyOverExit();
    EXPECT_STREQ(h->spline->m_name, c.finish) << c.flying;
    EXPECT_EQ(h->flyOverPhase, 3);
  }
}

TEST_F(HeliTest, TheAttackRunFiresWithin8000UnitsAndEndsOnceTheHeroIsBehind) {
  BossHelicopterEntity* h = heli();
  arena(h);
  // State, pattern and phase are set by hand so the attack run can be called directly, without
  // flying the approach.
  h->state = HELI_ATTACK_ROUND1;
  h->subState = HELISUB_FLY_OVER;
  h->transform.position = ZVector{0, 1000, 9000, 1};
  h->FollowSpline(h->FindNearestSplineNamed("FlyOverExit1", h->transform.position), true, 20.0f);
  h->flyOverPhase = 2;
  // With no passes left, the end of this run must lead to the finishing route instead of another
  // pass.
  h->passesLeft = 0;
  // Its nose (local -z) at the hero, 9000 units away.
  h->transform.rotation = ZQuaternion{0, 0, 0, 1};
  h->UpdateFlyOverAttack();
  EXPECT_TRUE(h->runStarted);
  EXPECT_EQ(h->moveMode, 2);
  // The hero is at the origin and the helicopter at z 9000, so the point lies 10,000 units past
  // him. It flies through over his head and does not brake at him.
  EXPECT_NEAR(h->flyToPoint.z, -10000.0f, 1.0f) << "beyond the hero, away from the helicopter";
  EXPECT_NEAR(h->flyToPoint.y, 750.0f, 1.0f);
  EXPECT_FALSE(h->miniGunsFiring) << "too far yet";
  // 7900 is just inside the 8000 limit, where the first call at 9000 was outside it.
  h->transform.position = ZVector{0, 1000, 7900, 1};
  h->UpdateFlyOverAttack();
  EXPECT_TRUE(h->miniGunsFiring);
  // Past him: he is behind, the guns stop and it leaves on its finishing route.
  h->transform.position = ZVector{0, 1000, -2000, 1};
  h->UpdateFlyOverAttack();
  EXPECT_FALSE(h->miniGunsFiring);
  EXPECT_EQ(h->flyOverPhase, 3);
  ASSERT_NE(h->spline, nullptr);
  // The run was entered from FlyOverExit1, whose finish is the second, as in the route table of
  // the test before.
  EXPECT_STREQ(h->spline->m_name, "FlyOverFinish2");
}

TEST_F(HeliTest, ItHoversBetweenLegsOnlyAfterTenSecondsOfFlight) {
  BossHelicopterEntity* h = heli();
  arena(h);
  h->state = HELI_ATTACK_ROUND2;
  h->StartCirclingAttack();
  // One time on each side of the ten-second limit; everything else in the loop is the same for
  // both.
  for (float flown : {5.0f, 20.0f}) {
    int32_t pauses = 0;
    // A hover is a matter of chance, so one try would tell little. Forty tries must give none at 5
    // seconds and more than five at 20.
    for (int i = 0; i < 40; ++i) {
      // Each try is made to look like the end of a leg: the pause is cleared, the destination
      // reached and the flight time restored, since the call before may have changed any of them.
      h->paused = false;
      h->movingTo = h->arrived = true;
      h->timeSinceHalt = flown;
      h->UpdateCirclingAttack();
      pauses += h->paused;
    }
    if (flown < 10.0f)
      EXPECT_EQ(pauses, 0) << "after " << flown << " s of flight";
    else
      EXPECT_GT(pauses, 5) << "after " << flown << " s of flight";
  }
}

TEST_F(HeliTest, RoundTwoAlternatesGunsAndRocketsAndAimsLowWithRockets) {
  BossHelicopterEntity* h = heli();
  arena(h);
  h->transform.position = ZVector{0, 1000, 3000, 1};
  h->FollowSpline(h->FindSpline(1), true, 5.0f);
  h->state = HELI_ATTACK_ROUND2;
  h->StartCirclingAttack();
  // The mode after the start is the first entry, and after that only changes are added, so the
  // list reads as the order of weapons: guns (1), rockets (2), guns.
  std::vector<int32_t> modes{h->weaponMode};
  // A minute of frames, long enough for two changes of weapon. Both the aim height and the pattern
  // are checked on every one of them, not just at the end.
  for (int frame = 0; frame < 60 * 60; ++frame) {
    h->Step();
    if (h->weaponMode != modes.back()) modes.push_back(h->weaponMode);
    if (h->weaponMode == 2) {
      EXPECT_EQ(h->aimHeight, 40.0f);
    }
    EXPECT_EQ(h->subState, HELISUB_CIRCLING) << "round 2 only circles";
  }
  ASSERT_GE(modes.size(), 3u);
  EXPECT_EQ(modes[0], 1);
  EXPECT_EQ(modes[1], 2);
  EXPECT_EQ(modes[2], 1);
  EXPECT_GT(h->rocketsFired, 0);
}

TEST_F(HeliTest, ARandomSpawnStartsBelowAnArcPointFacingTheHero) {
  BossHelicopterEntity* h = heli();
  arena(h);
  h->StartRandomSpawnAttack();
  EXPECT_EQ(h->subState, HELISUB_RANDOM_SPAWN);
  // The arc's points are at height 1000 and the helicopter starts 2000 below the one picked, at
  // -1000.
  EXPECT_NEAR(h->transform.position.y, 1000.0f - 2000.0f, 1e-3f);
  EXPECT_NEAR(std::sqrt(h->transform.position.x * h->transform.position.x +
                        h->transform.position.z * h->transform.position.z),
              3000.0f, 1.0f);
  // Its nose (local -z) points at the hero in the ground plane.
  ZVector nose;
  zQuaternionToDirection(&nose, &h->transform.rotation, nullptr);
  // The hero is at the origin, so the way to him is minus the position, and dividing by the arc's
  // radius of 3000 makes it a unit vector. A product above 0.99 means the nose is within about 8
  // degrees of him.
  const float dot = (nose.x * -h->transform.position.x + nose.z * -h->transform.position.z) / 3000.0f;
  EXPECT_GT(dot, 0.99f);
  int32_t frames = 0;
  while (h->subState == HELISUB_RANDOM_SPAWN && frames < 60 * 60) h->Step(), ++frames;
  EXPECT_EQ(h->subState, HELISUB_CIRCLING) << "it rises to the point, then circles";
}

// arena() is deliberately not called, so no route can be found. The fight must still get past the
// arrival: a missing route holds the position, not the state.
TEST_F(HeliTest, MissingRoutesLeaveItWhereItIsAndLogOnce) {
  BossHelicopterEntity* h = heli();
  const ZVector at = h->transform.position;
  for (int i = 0; i < 600; ++i) h->Step();
  // The comparison relies on the order of the state values: a state after the arrival counts as
  // well as round 1 itself.
  EXPECT_GE(h->state, HELI_ATTACK_ROUND1);
  EXPECT_NEAR(h->transform.position.z, at.z, 1.0f);
  EXPECT_TRUE(logged("is missing a route spline; it stays put"));
}

// --- Effects ----------------------------------------------------------------------------------

TEST_F(HeliTest, AHitThrowsUpToSevenSparks) {
  BossHelicopterEntity* h = heli();
  HeliSparkEmitter* e = h->sparkEmitter;
  ASSERT_NE(e, nullptr);
  // Leave six free.
  for (int32_t i = 6; i < e->count; ++i) e->particles[i].life = 1.0f;
  e->Spawn(ZVector{0, 0, 0, 1}, ZVector{0, 1, 0, 1}, 5);
  EXPECT_EQ(FreeCount(*e), 0);
  for (int32_t i = 0; i < e->count; ++i) e->particles[i].life = 0.0f;
  e->Spawn(ZVector{0, 0, 0, 1}, ZVector{0, 1, 0, 1}, 5);
  EXPECT_EQ(FreeCount(*e), e->count - 7);
  // The bound is 0.9 * 350 = 315. At 15 degrees off the normal a spark of speed 350 still has
  // about 338 upwards, so the check leaves some room.
  EXPECT_TRUE(e->active);
  // They fly off the surface within 15 degrees of its normal.
  for (int32_t i = 0; i < 7; ++i) EXPECT_GT(e->particles[i].velocity.y, 0.9f * 350.0f);
}

TEST_F(HeliTest, DustRisesOnlyInsideTheRoof) {
  BossHelicopterEntity* h = heli();
  arena(h);
  // The region must be built before any dust is spawned, as the points of the circle are tested
  // against it.
  h->roofRegion.BuildFromSpline(h->FindNearestSplineNamed("RoofTopRegion", h->transform.position));
  HeliDustEmitter* dust = h->dustEmitter;
  // Over the roof's middle the circle of radius 1600 lies inside it.
  h->transform.position = ZVector{0, 1000, 0, 1};
  dust->Spawn();
  EXPECT_EQ(FreeCount(*dust), dust->count - 7);
  // All slots are freed again, so the second count starts from a full emitter and any dust at all
  // would lower it.
  for (int32_t i = 0; i < dust->count; ++i) dust->particles[i].life = 0.0f;
  h->transform.position = ZVector{20000, 1000, 0, 1};
  dust->Spawn();
  EXPECT_EQ(FreeCount(*dust), dust->count) << "far from the arena no dust";
}

TEST_F(HeliTest, TheEleventhTrailTakesTheOldestSlotAndADetonatedTrailFades) {
  BossHelicopterEntity* h = heli();
  // One missile more than there are trail slots, so the last has to take a slot from another.
  CProjectile missiles[11];
  for (int i = 0; i < 11; ++i) {
    missiles[i].active = 1;
    missiles[i].position = ZVector{float(i) * 10.0f, 0, 0, 1};
    missiles[i].velocity = ZVector{0, 0, -10, 0};
    h->AttachSmokeTrail(&missiles[i]);
    // The loop stops before the updates for the last missile, so its trail still has age 0, which
    // is checked below. By then slot 0 has been updated ten times and slot 9 once, which makes
    // slot 0 the oldest.
    if (i == 10) break;
    for (HeliSmokeTrail& t : h->smokeTrails)
      if (t.active) h->UpdateSmokeTrail(t);
  }
  EXPECT_EQ(h->smokeTrails[0].projectile, &missiles[10]) << "the first slot was the oldest";
  EXPECT_EQ(h->smokeTrails[0].age, 0.0f);
  EXPECT_EQ(h->smokeTrails[1].projectile, &missiles[1]);
  // Point laid every 6 sixtieths: a trail of several points, then the missile goes off.
  HeliSmokeTrail& t = h->smokeTrails[1];
  for (int i = 0; i < 30; ++i) {
    // The missile has to keep moving, or the points laid would all fall on the same spot. Thirty
    // frames at one point every six give about five.
    missiles[1].position.z -= 10.0f;
    h->UpdateSmokeTrail(t);
  }
  missiles[1].active = 0;
  const int32_t head = t.trail.head;
  // The trail's points are a ring with the newest at head, so the next older one is at head + 1,
  // wrapped round at kRing. Its life is read before the update to have something to compare the
  // fading with.
  const float older = t.trail.points[(head + 1) % CSmokeTrail::kRing].life;
  h->UpdateSmokeTrail(t);
  EXPECT_EQ(t.projectile, nullptr);
  EXPECT_TRUE(t.active) << "it fades first";
  EXPECT_EQ(t.trail.points[head].life, 0.0f) << "the point at the missile goes out with it";
  EXPECT_GT(t.trail.points[(head + 1) % CSmokeTrail::kRing].life, 0.0f) << "the rest fades";
  EXPECT_LT(t.trail.points[(head + 1) % CSmokeTrail::kRing].life, older);
  int32_t frames = 0;
  while (t.active && frames < 2000) h->UpdateSmokeTrail(t), ++frames;
  EXPECT_FALSE(t.active);
}

}  // namespace

namespace {

// The light callbacks capture nothing, so what they see is kept at namespace level. It outlives a
// test, which is why the counts are zeroed at the start.
ActorLightParameters lastActorLight{};
int actorLightsSet = 0, actorLightsDisabled = 0;

TEST_F(HeliTest, ItDrawsInItsOwnLightAndEachRoundFlashesAtItsMuzzle) {
  // Its light: colour 127, 70, 30 from (0, 0, -1) turned a quarter about X
  // and then a right angle about Y, set for the draw and taken away after it.
  actorLightsSet = actorLightsDisabled = 0;
  BossHelicopterEntity* h = heli();
  {
    FakeActorLighting lighting;
    lighting.set = [](const ActorLightParameters& p) { lastActorLight = p, ++actorLightsSet; };
    lighting.disable = [] { ++actorLightsDisabled; };
    h->Render();
  }
  EXPECT_EQ(actorLightsSet, 1);
  EXPECT_EQ(actorLightsDisabled, 1);
  EXPECT_EQ(lastActorLight.directional, 1);
  EXPECT_EQ(lastActorLight.red, 127);
  EXPECT_EQ(lastActorLight.green, 70);
  EXPECT_EQ(lastActorLight.blue, 30);
  ZVector d{0.0f, 0.0f, -1.0f, 0.0f};
  // The angles are -45 degrees about X and 90 about Y. The first tilts (0, 0, -1) so that y and z
  // are each 0.7071 in size, and the second turns it about Y and leaves y as it is.
  zVectorRotateXYInPlace(&d, -0.7853982f, 1.5707964f);
  EXPECT_NEAR(lastActorLight.position[0], d.x, 1e-5f);
  EXPECT_NEAR(lastActorLight.position[1], d.y, 1e-5f);
  EXPECT_NEAR(lastActorLight.position[2], d.z, 1e-5f);
  EXPECT_NEAR(std::fabs(d.y), 0.70710677f, 1e-5f) << "from above or below at 45 degrees";

  // Each round flashes at the firing gun's muzzle node of the placed model's
  // instance, in the round's size and colour.
  CMuzzleFlashManager flashes;
  // The instance and nodes are empty; only their addresses matter here, to tell which gun each
  // flash belongs to.
  ZActorInstance instance{};
  ZNodeInstance muzzles[2]{};
  h->m_instance = &instance;
  h->nodes[HELINODE_LEFT_MUZZLE] = &muzzles[0];
  h->nodes[HELINODE_RIGHT_MUZZLE] = &muzzles[1];
  h->FireMiniGun(h->miniGuns[0]);
  h->FireMiniGun(h->miniGuns[1]);
  // Clearing the instance also sets up the last check: the same gun fires again, and slot 2, the
  // next after the two used, must stay empty.
  h->m_instance = nullptr;
  for (int i = 0; i < 2; ++i) {
    const CMuzzleFlash& f = flashes.flashes[i];
    EXPECT_EQ(f.active, 1) << i;
    EXPECT_EQ(f.instance, &instance) << i;
    EXPECT_EQ(f.gunNode, &muzzles[i]) << i;
    EXPECT_FLOAT_EQ(f.length, 150.0f);
    EXPECT_FLOAT_EQ(f.width, 50.0f);
    EXPECT_FLOAT_EQ(f.backScale, 0.9f);
    EXPECT_EQ(f.red, 127);
    EXPECT_EQ(f.green, 96);
    EXPECT_EQ(f.blue, 64);
    EXPECT_EQ(f.alpha, 95);
  }
  // Without its model it takes no flash slot of another shooter.
  h->FireMiniGun(h->miniGuns[0]);
  EXPECT_EQ(flashes.flashes[2].active, 0);
}

}  // namespace

namespace {

// Makes a node that stands still: one constant position and a single key at time 0 with no
// rotation, so whatever moves it in the world comes from its parents.
assetkit::ActrNode plainNode(const char* name, float x, float y, float z) {
  assetkit::ActrNode n;
  n.name = name;
  n.type = 0;
  n.position = assetkit::ActrKeyTrack::Constant(x, y, z);
  n.orientation = assetkit::ActrOrientationTrack::Keys({{0, {0, 0, 0, 1}}});
  return n;
}

// Frames are not always drawn (a script may switch drawing off, a player's
// machine may skip them): the helicopter places its own model, so its rotor
// sound and its canopy follow the flight, not the place it was last drawn;
// the canopy is drawn with it.
TEST_F(HeliTest, ItsModelAndCanopyFollowTheFlightOnFramesNotDrawn) {
  assetkit::ActrWriter w;
  const int root = w.AddNode(plainNode("body", 0, 0, 0));
  // The rotor is 110 above the body and the canopy 40 above and 300 towards the nose, which points
  // along -z. The world positions expected below are built from these offsets.
  w.AddNode(plainNode("top_rotor", 0, 110, 0), root);
  w.AddNode(plainNode("canopy", 0, 40, -300), root);
  shelltest::ModelInstance model(w, 0);
  ASSERT_NE(model.instance, nullptr);
  ZActorInstance* inst = model.instance;
  // Last drawn where it was placed, at the origin.
  zaUpdateActorInstance(inst, 1);
  BossHelicopterEntity* h = heli();
  h->m_instance = inst;
  h->nodes[HELINODE_TOP_ROTOR] = zaFindNode(inst->nodes, "top_rotor");
  ZNodeInstance* canopy = zaFindNode(inst->nodes, "canopy");
  ASSERT_NE(canopy, nullptr);
  auto* pane = new GlassSystem;
  pane->AttachToNode(canopy, inst, 0);
  h->glassPanes.push_back(pane);

  h->transform.position = ZVector{8000.0f, 1000.0f, 3000.0f, 1.0f};
  h->transform.rotation = ZQuaternion{0, 0, 0, 1};
  h->Update();
  EXPECT_NEAR(h->rotorPosition.x, 8000.0f, 0.01f);
  // The flight height of 1000 and the rotor's 110 give 1110. Nothing has been drawn since the
  // helicopter was moved, so only Update can have put the rotor there.
  EXPECT_NEAR(h->rotorPosition.y, 1110.0f, 0.01f);
  EXPECT_NEAR(h->rotorPosition.z, 3000.0f, 0.01f);
  // The canopy pane stands on its node where this frame's flight left the body.
  ZVector at;
  const ZVector origin{0, 0, 0, 1};
  zaNodePointToWorld(inst, canopy, &at, &origin);
  const ZVector& place = h->transform.position;
  // Distance is compared instead of coordinates because Update also turns the body. A turn leaves
  // the canopy's distance from the body's origin at sqrt(40 * 40 + 300 * 300), about 302.7.
  EXPECT_NEAR(std::sqrt((at.x - place.x) * (at.x - place.x) + (at.y - place.y) * (at.y - place.y) +
                        (at.z - place.z) * (at.z - place.z)),
              std::sqrt(40.0f * 40.0f + 300.0f * 300.0f), 0.1f)
      << "on the body as it turns to aim";
  // The fourth row of the matrix holds the translation, so this compares where the pane stands
  // with where its node is.
  EXPECT_NEAR(pane->worldMatrix.m[3][0], at.x, 0.01f);
  EXPECT_NEAR(pane->worldMatrix.m[3][1], at.y, 0.01f);
  EXPECT_NEAR(pane->worldMatrix.m[3][2], at.z, 0.01f);
  // The canopy stops no shot: hits land on the body.
  ZContact contacts[4];
  EXPECT_EQ(h->CollideRay(at, ZVector{0, 0, -1000, 0}, contacts, 4), 0);
  // And it is drawn in the third pass where it stands: a red pane seen from
  // in front of the canopy fills the middle of the picture.
  GlassTriangle t{};
  // The triangle surrounds the pane's own origin, the point the camera looks at, so it must cover
  // the middle of the picture.
  const float corners[3][2] = {{-200, -200}, {200, -200}, {0, 200}};
  for (int c = 0; c < 3; ++c) {
    t.corner[c] = ZVector{corners[c][0], corners[c][1], 0, 1};
    t.cornerNormal[c] = ZVector{0, 0, -1, 1};
  }
  t.faceNormal = ZVector{0, 0, -1, 1};
  pane->AddTriangle(t);
  pane->SetUp(0);
  pane->SetColours(255, 0, 0, 255, 0, 0, 0, 0);
  openDisplay();
  zdSetProjectionMode(1, 1);
  zdSetFieldOfView(1.0471976f, 0);
  // The eye is 600 units away on the -z side, the side the triangle's normal faces.
  const ZVector eye{at.x, at.y, at.z - 600.0f, 1};
  zdSetCameraLookAt(&eye, &at, 0);
  zdApplyCamera();
  zdSetRenderState(ZRENDERSTATE_LIGHTING, 0, 0);
  // The pane has been given its triangle and colours since the last Update, so the panes are
  // brought up to date once more before drawing.
  UpdatePanes(h->glassPanes);
  h->m_flags |= CTNODE_VISIBLE;  // as its level node is
  zdClear(0, 0, 0, 0, 1.0f, 0, 0x3F);
  ASSERT_EQ(zdBeginScene(), 1);
  h->RenderPass3();
  zdEndScene();
  uint8_t* grab = zGrabScreen();
  ASSERT_NE(grab, nullptr);
  // The middle of a 640 by 480 picture: row 240, column 320, three bytes a pixel. As blue comes
  // first, index 2 is red, which must be strong, and index 1 is green, which must be weak.
  const uint8_t* centre = grab + (size_t(240) * 640 + 320) * 3;  // blue, green, red
  EXPECT_GT(centre[2], 100) << "the pane drawn";
  EXPECT_LT(centre[1], 40);
  std::free(grab);
  // The instance belongs to the local model, which goes at the end of this test, before the
  // helicopter does. Both pointers into it are cleared so that the teardown does not follow them.
  h->m_instance = nullptr;
  h->nodes[HELINODE_TOP_ROTOR] = nullptr;
}

}  // namespace

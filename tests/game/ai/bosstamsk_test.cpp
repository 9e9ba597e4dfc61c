// The minigun boss: his position tables and walk directions, the decisions
// of his fire cycle at the centre and where he can shoot the hero's group,
// his moves between positions (the count that sends him back to the centre,
// a missing point), his hit reactions, the phase change that his first lost
// health bar brings, his death, and the grenade's flight.
#include <gtest/gtest.h>

#include <cmath>

#include "bosstamsk_fixture.h"
#include "game/ai/tamskgrenade.h"
#include "game/characters/weaponfiring.h"
#include "game/characters/weaponsystem.h"
#include "game/shell/gamesettings.h"
#include "game/world/worldquery.h"

namespace {

using tamsktest::TamskArena;

// --- Tables ---------------------------------------------------------------------

TEST(TamskTables, EveryCellOffersAMoveAndTheShootingCellsAreWhereExpected) {
  for (int phase = 0; phase < kTamskPhases; ++phase)
    for (int g = 0; g < kTamskCoverGroups; ++g)
      for (int p = 0; p < kTamskPositions; ++p) {
        bool move = false;
        for (int8_t v : TamskPositionTable[phase][g][p]) move |= v != -1 && v != kTamskCanShoot && v != p;
        EXPECT_TRUE(move) << "phase " << phase << " group " << g << " position " << p;
      }
  // Phase 0: each cover group can be shot at from the positions the table says.
  const int shootFrom0[4][2] = {{1, -1}, {0, 2}, {1, 3}, {2, -1}};
  for (int g = 0; g < 4; ++g)
    for (int p = 0; p < 5; ++p) {
      const bool expected = p == shootFrom0[g][0] || p == shootFrom0[g][1];
      EXPECT_EQ(TamskPositionTable[0][g][p][0] == kTamskCanShoot, expected) << "group " << g << " position " << p;
    }
  EXPECT_STREQ(TamskAnimPrefix[0], "mini");
  EXPECT_STREQ(TamskAnimPrefix[1], "shotgun");
  EXPECT_FLOAT_EQ(tamskGrenadeWaitTime - 8.0f, 4.0f);
}

TEST(TamskTables, WalkDirections) {
  using R = CCharacterRequestTamsk;
  struct Case {
    int p, q, g, current, expected;
    const char* what;
  };
  const Case cases[] = {
      {4, 1, 1, 0, R::WALK_BACK, "to the centre from the hero's own group: backwards"},
      {4, 0, 1, 0, R::WALK_LEFT, "to the centre from below the group: strafe left"},
      {4, 3, 1, 0, R::WALK_RIGHT, "to the centre from above the group: strafe right"},
      {3, 4, 1, 0, R::WALK_LEFT, "from the centre above the group"},
      {0, 4, 1, 0, R::WALK_RIGHT, "from the centre below the group"},
      {1, 4, 1, R::WALK_BACK, R::WALK_BACK, "from the centre to the group's number keeps the direction"},
      {2, 0, 2, 0, R::WALK_FORWARD, "towards the group's number: forward"},
      {3, 1, 2, 0, R::WALK_LEFT, "next below the group"},
      {0, 3, 2, 0, R::WALK_RIGHT, "next above the group"},
      {1, 3, 0, 0, R::WALK_FORWARD, "far from the group"},
      {3, 2, 2, 0, R::WALK_LEFT, "from the group's number upwards"},
      {1, 2, 2, 0, R::WALK_RIGHT, "from the group's number downwards"},
  };
  for (const Case& c : cases) EXPECT_EQ(TamskWalkDirection(c.p, c.q, c.g, c.current), c.expected) << c.what;
}

// --- The fire cycle ---------------------------------------------------------------

TEST_F(TamskArena, AtTheCentreADrawBelowAThirdTauntsAndOtherwiseThrows) {
  heroInGroup(1);
  struct Case {
    bool low;
    int32_t step;
    const char* anim;
    int32_t counter;
  };
  for (const Case c : {Case{true, 7, "taunt", 0}, Case{false, 11, "mini_grenade", 1}}) {
    request->position = kTamskCentre;
    request->grenadeCounter = 0;
    request->cycleBusy = 0;
    request->cycleStep = 6;
    request->firing = 1;
    zSetRandomSeed(seedWhere([&](int v) { return (v / 32768.0f < 0.3f) == c.low; }));
    request->UpdateFire();
    EXPECT_EQ(request->cycleStep, c.step);
    EXPECT_EQ(body(tamsk), c.anim);
    EXPECT_EQ(request->grenadeCounter, c.counter);
  }
  // Right after the grenade decision the next one there is an ordinary one,
  // and it resets the counter.
  request->cycleBusy = 0;
  request->cycleStep = 6;
  request->UpdateFire();
  EXPECT_EQ(request->grenadeCounter, 0);
  EXPECT_NE(request->cycleStep, 11);
  EXPECT_NE(request->cycleStep, 7);
}

TEST_F(TamskArena, FromAPositionThatCoversTheHerosGroupHeFiresABurstOfTwoToFourSeconds) {
  heroInGroup(1);
  for (uint32_t seed : {1u, 77u, 4242u}) {
    zSetRandomSeed(seed);
    request->position = 0;
    request->cycleBusy = 0;
    request->cycleStep = 6;
    request->firing = 1;
    // No start sound here: the spin-up ends at once and the burst begins.
    request->UpdateFire();
    EXPECT_EQ(request->cycleStep, 4);
    EXPECT_GE(request->aimTime, 2.0f);
    EXPECT_LE(request->aimTime, 4.0f);
    EXPECT_EQ(body(tamsk), "mini_fire");
    int frames = 0;
    while (request->cycleStep == 4 && frames < 1000) {
      request->UpdateFire();
      ++frames;
    }
    EXPECT_GE(frames, 119);
    EXPECT_LE(frames, 241);
    // The spin-down hands over to breathing.
    request->UpdateFire();
    EXPECT_EQ(request->cycleStep, 6);
  }
}

TEST_F(TamskArena, WhereHeCannotShootHeBreathesOrWalksAndAWalkHandsOverToTheController) {
  heroInGroup(3);
  request->position = 0;  // group 3 is covered only from position 2
  request->cycleBusy = 0;
  request->cycleStep = 6;  // the last step was a breath: he walks whatever the draw
  request->firing = 1;
  ai->mode = CAITamsk::MODE_FIRE_CYCLE;
  request->UpdateFire();
  EXPECT_EQ(request->cycleStep, 8);
  EXPECT_EQ(request->firing, 0);
  EXPECT_EQ(ai->mode, CAITamsk::MODE_WALK_WANTED);
}

TEST_F(TamskArena, RequestFireWhileFiringChangesNothingAndASpineTargetOfZeroIsKeptOffZero) {
  request->firing = 1;
  request->currentRequest = Request_GoToPoint;
  request->lastRequest = Request_GoToPoint;
  EXPECT_EQ(request->RequestFire(ai, true, 0, true), 0);
  EXPECT_EQ(request->currentRequest, Request_GoToPoint);
  EXPECT_EQ(request->lastRequest, Request_GoToPoint);
  request->SetSpineYawTarget(0.0f);
  EXPECT_FLOAT_EQ(request->spineYawTarget, 0.001f);
  request->SetSpineYawTarget(0.5f);
  EXPECT_FLOAT_EQ(request->spineYawTarget, 0.5f);
}

// --- Moves -----------------------------------------------------------------------------

TEST_F(TamskArena, TheFourthCountedMoveGoesToTheCentreUnlessItStartsThere) {
  heroInGroup(0);
  // From 3 with the hero in group 0 the table offers 1 (slot 0) or the centre.
  const uint32_t slot0 = seedWhere([](int v) { return v % 3 == 0; });
  request->position = 3;
  request->moveCount = 3;
  request->needDestination = 1;
  zSetRandomSeed(slot0);
  ZVector to;
  request->ComputeWalkDestination(&to);
  EXPECT_EQ(request->position, kTamskCentre) << "a fourth move to 1 from 3 goes to the centre";
  EXPECT_EQ(request->moveCount, 0);
  EXPECT_EQ(request->previousPosition, 3);
  EXPECT_EQ(request->targetPoint, pointOfGroup(4));
  EXPECT_FLOAT_EQ(to.x, pointOfGroup(4)->m_position.x);
  // From the centre the count passes 3 but the move stands.
  request->moveCount = 3;
  request->needDestination = 1;
  zSetRandomSeed(slot0);
  request->ComputeWalkDestination(&to);
  EXPECT_EQ(request->position, 1);
  EXPECT_EQ(request->moveCount, 4);
  // A move the draw itself sends to the centre keeps the count.
  request->position = 1;  // group 0 from 1: only the centre
  request->moveCount = 3;
  request->needDestination = 1;
  request->ComputeWalkDestination(&to);
  EXPECT_EQ(request->position, kTamskCentre);
  EXPECT_EQ(request->moveCount, 3);
  // Without needDestination nothing is drawn.
  request->ComputeWalkDestination(&to);
  EXPECT_EQ(request->previousPosition, 1);
}

TEST_F(TamskArena, AfterAHitHeWalksToTheCentreAndPhaseOneUsesItsOwnPoints) {
  heroInGroup(2);
  request->position = 1;
  request->hitFlag = 1;
  request->needDestination = 1;
  ZVector to;
  request->ComputeWalkDestination(&to);
  EXPECT_EQ(request->position, kTamskCentre);
  EXPECT_EQ(request->targetPoint, pointOfGroup(4));
  ai->roleVariant = 1;
  request->FindPositionPoint(2, &to);
  EXPECT_EQ(request->targetPoint, pointOfGroup(7));
  EXPECT_FLOAT_EQ(to.x, 700.0f);
}

TEST_F(TamskArena, WithoutThePointOfAPositionHeStaysWhereHeIsAndThePointIsKept) {
  sectors[1]->actionPoints.erase(sectors[1]->actionPoints.begin() + 3);  // group 3
  request->targetPoint = pointOfGroup(1);
  ZVector to{5, 5, 5, 1};
  request->FindPositionPoint(3, &to);
  EXPECT_EQ(to.x, 0.0f);
  EXPECT_EQ(to.y, 0.0f);
  EXPECT_EQ(to.z, 0.0f);
  EXPECT_EQ(to.w, 1.0f);
  EXPECT_EQ(request->targetPoint, pointOfGroup(1));
  EXPECT_TRUE(logged("no action point of group 3 for Tamsk's position 3"));
  // A walk to that position keeps him where he stands.
  heroInGroup(2);
  tamsk->transform.position = ZVector{123, 0, 45, 1};
  request->position = 2;  // group 2 from 2 (phase 0): 1, 3 or the centre
  request->moveCount = 0;
  request->needDestination = 1;
  zSetRandomSeed(seedWhere([](int v) { return v % 3 == 1; }));
  request->ComputeWalkDestination(&to);
  ASSERT_EQ(request->position, 3);
  EXPECT_FLOAT_EQ(to.x, 123.0f);
  EXPECT_FLOAT_EQ(to.z, 45.0f);
  // Without the action mode's area there is no point either, and no fault.
  mode->areaSector = nullptr;
  request->FindPositionPoint(2, &to);
  EXPECT_EQ(request->targetPoint, pointOfGroup(1));
}

TEST_F(TamskArena, AWalkPlaysItsDirectionsAnimationAndArrivalRestartsTheCycle) {
  heroInGroup(1);
  request->position = kTamskCentre;
  request->previousPosition = 1;
  const ZVector goal = pointOfGroup(4)->m_position;
  ASSERT_TRUE(request->RequestGoToPoint(&goal));
  EXPECT_EQ(request->walkDirection, CCharacterRequestTamsk::WALK_BACK);
  EXPECT_FALSE(request->RequestGoToPoint(&goal)) << "the same goal again is refused";
  tamsk->transform.position = ZVector{goal.x + 50.0f, goal.y, goal.z, 1};
  request->UpdateGoToPoint();
  EXPECT_EQ(body(tamsk), "mini_walkback_fire");
  ai->mode = CAITamsk::MODE_WALKING;
  tamsk->transform.position = ZVector{goal.x + 9.0f, goal.y, goal.z, 1};
  request->UpdateGoToPoint();
  EXPECT_EQ(ai->mode, CAITamsk::MODE_FIRE_CYCLE);
  EXPECT_EQ(request->cycleStep, 6);
  EXPECT_EQ(request->needDestination, 1);
  // While Struck a walk is refused.
  request->currentRequest = Request_Struck;
  const ZVector other = pointOfGroup(0)->m_position;
  EXPECT_FALSE(request->RequestGoToPoint(&other));
}

// --- Hits, phase change, death ------------------------------------------------------------

TEST_F(TamskArena, HitReactionsByStepAndZoneAndThreeSecondsOfCalm) {
  struct Case {
    int32_t step;
    int32_t zone;  // -1: no hit record
    const char* anim;
  };
  const Case cases[] = {{3, 6, "hit_fire"}, {5, -1, "hit_fire"}, {6, 6, "hit_r"},
                        {6, 4, "hit_l"},   {8, 13, "hit_l"},   {6, -1, "hit_l"}};
  for (const Case& c : cases) {
    request->currentRequest = Request_None;
    request->struckCooldown = 0.0f;
    request->cycleStep = c.step;
    WorldHit hit{};
    hit.contact.triangleB = c.zone;
    const ZVector from{0, 0, 0, 1};
    EXPECT_EQ(request->RequestStruck(&from, c.zone >= 0 ? &hit : nullptr), 0);
    EXPECT_EQ(body(tamsk), c.anim) << "step " << c.step << " zone " << c.zone;
    EXPECT_EQ(request->currentRequest, Request_Struck);
    EXPECT_EQ(request->hitFlag, 1);
  }
  // A second hit within 3 s is ignored even once the reaction is over.
  request->currentRequest = Request_None;
  request->struckCooldown = 3.0f;
  for (int i = 0; i < 170; ++i) request->struckCooldown -= FrameTime;
  const ZVector from{0, 0, 0, 1};
  request->RequestStruck(&from, nullptr);
  EXPECT_EQ(request->currentRequest, Request_None);
  // The reaction's end sends him walking.
  request->currentRequest = Request_Struck;
  endBody(tamsk);
  request->firing = 1;
  request->UpdateStruck();
  EXPECT_EQ(request->currentRequest, Request_None);
  EXPECT_EQ(request->cycleStep, 8);
  EXPECT_EQ(request->hitFlag, 0);
  EXPECT_EQ(ai->mode, CAITamsk::MODE_WALK_WANTED);
}

TEST_F(TamskArena, TheFirstLostBarDestroysTheMinigunAtThePhaseOneCentre) {
  request->Update();
  EXPECT_EQ(request->lastPhase, 0);
  request->position = 2;
  ai->roleVariant = 1;
  request->Update();
  EXPECT_EQ(request->currentRequest, Request_Enraged);
  EXPECT_EQ(body(tamsk), "minigun_destroyed");
  EXPECT_EQ(PlayerEntity::heroesInvincible, 1);
  EXPECT_EQ(request->position, kTamskCentre);
  EXPECT_EQ(request->targetPoint, pointOfGroup(9));
  EXPECT_FLOAT_EQ(tamsk->transform.position.x, pointOfGroup(9)->m_position.x);
  EXPECT_EQ(tamsk->collisionFlags & CF_RAYTEST, 0u);
  // Idle and walks are refused meanwhile.
  request->cycleStep = 3;
  EXPECT_FALSE(request->RequestIdle());
  EXPECT_EQ(request->cycleStep, 3);
  const ZVector goal{0, 0, 0, 1};
  EXPECT_FALSE(request->RequestGoToPoint(&goal));
  // A boss of more bars raises the phase again: there is no third table, and
  // no second minigun scene.
  request->currentRequest = Request_None;
  ai->roleVariant = 2;
  request->Update();
  EXPECT_NE(request->currentRequest, Request_Enraged);
}

TEST_F(TamskArena, WithoutThePhaseOneCentreThePhaseChangeLeavesHimWhereHeStands) {
  request->Update();
  sectors[1]->actionPoints.erase(sectors[1]->actionPoints.begin() + 9);  // group 9
  request->targetPoint = pointOfGroup(2);
  tamsk->transform.position = ZVector{250, 0, 40, 1};
  ai->roleVariant = 1;
  request->Update();
  EXPECT_EQ(request->currentRequest, Request_Enraged);
  EXPECT_FLOAT_EQ(tamsk->transform.position.x, 250.0f);
  EXPECT_FLOAT_EQ(tamsk->transform.position.z, 40.0f);
  EXPECT_EQ(request->position, kTamskCentre);
}

// His fire ray follows the step of his fire cycle: the fire (14), the
// strafing burst (4) and the downward shot (16) aim at the hero (his spine,
// here his feet: the hero has no model), a walk fires 80 units above him, and
// any other step fires along the gun; the reach is always 4000.
TEST_F(TamskArena, HisFireRayAimsAtTheHeroInTheStepsThatShootHim) {
  InstallTamskBossRequests();
  tamsk->currentWeapon = TheWeaponSystem.CreateWeapon(WK_CHAINGUN, tamsk, "rweapon", 100);
  ASSERT_NE(tamsk->currentWeapon, nullptr);
  tamsk->currentWeapon->position = ZVector{0, 100, 0, 1};
  tamsk->currentWeapon->orientation = ZQuaternion{0, 0, 0, 1};  // the gun points along +z
  hero->transform.position = ZVector{-3000, 100, 0, 1};
  ZVector muzzle;
  TheWeaponSystem.GetMuzzlePosition(tamsk->currentWeapon, &muzzle);
  const ZVector atHero = hero->transform.position;
  const ZVector aboveHero{atHero.x, atHero.y + 80.0f, atHero.z, 1};
  struct Case {
    int32_t step, current;
    const ZVector* target;  // null: along the gun
  };
  const Case cases[] = {
      {4, Request_Fire, &atHero}, {14, Request_Fire, &atHero}, {16, Request_Fire, &atHero},
      {6, Request_Fire, nullptr}, {13, Request_Fire, nullptr}, {6, Request_GoToPoint, &aboveHero},
  };
  for (const Case& c : cases) {
    request->cycleStep = c.step;
    request->currentRequest = c.current;
    ZVector unit{0, 0, 1, 0};
    if (c.target != nullptr) {
      unit = ZVector{c.target->x - muzzle.x, c.target->y - muzzle.y, c.target->z - muzzle.z, 0};
      const float l = std::sqrt(unit.x * unit.x + unit.y * unit.y + unit.z * unit.z);
      unit = ZVector{unit.x / l, unit.y / l, unit.z / l, 0};
    }
    WorldRay ray{};
    tamsk->ComputeFireRay(&ray);
    EXPECT_NEAR(ray.vector.x, unit.x * 4000.0f, 0.5f) << "step " << c.step << ", request " << c.current;
    EXPECT_NEAR(ray.vector.y, unit.y * 4000.0f, 0.5f) << "step " << c.step << ", request " << c.current;
    EXPECT_NEAR(ray.vector.z, unit.z * 4000.0f, 0.5f) << "step " << c.step << ", request " << c.current;
  }
  TheWeaponSystem.Shutdown();
  tamsk->currentWeapon = nullptr;
}

TEST_F(TamskArena, DeathIsRequestedOnce) {
  const ZVector from{0, 0, 0, 1};
  EXPECT_TRUE(request->RequestDeath(nullptr, &from, nullptr));
  EXPECT_EQ(request->currentRequest, Request_Death);
  EXPECT_EQ(body(tamsk), "death");
  EXPECT_FALSE(request->RequestDeath(nullptr, &from, nullptr));
  EXPECT_EQ(request->RequestStruck(&from, nullptr), 0);
  EXPECT_EQ(request->currentRequest, Request_Death);
}

TEST_F(TamskArena, AGrenadeAtTheHeroLandsBetweenThemToTheSideOfHisHopAndOneAtHisOwnFeetSlowsFaster) {
  heroInGroup(1);
  // The hero faces Tamsk: the grenade falls 380 units short of him towards
  // Tamsk and 60 units to one side, the side turning with his hop side.
  const ZVector& h = hero->transform.position;
  const ZVector& t = tamsk->transform.position;
  ZVector d{t.x - h.x, 0, t.z - h.z, 0};
  const float l = std::sqrt(d.x * d.x + d.z * d.z);
  d.x /= l, d.z /= l;
  zQuaternionFromDirection(&hero->transform.rotation, &d, 0.0f);
  ZVector f;
  zQuaternionToDirection(&f, &hero->transform.rotation, nullptr);
  ZVector targets[2];
  for (int32_t hop : {1, 2}) {
    mode->hopSide = hop;
    request->ThrowGrenade(false);
    CThrownGrenade* g = request->grenade;
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->active, 1.0f);
    EXPECT_EQ(g->thrower, tamsk);
    EXPECT_GE(g->maxBounces, 3);
    EXPECT_LE(g->maxBounces, 5);
    EXPECT_EQ(g->ownPosition, 0);
    const float along = (g->target.x - h.x) * d.x + (g->target.z - h.z) * d.z;
    const float across = (g->target.x - h.x) * -d.z + (g->target.z - h.z) * d.x;
    EXPECT_NEAR(along, 380.0f, 1.0f);
    EXPECT_NEAR(std::fabs(across), 60.0f, 1.0f);
    targets[hop - 1] = g->target;
  }
  EXPECT_NEAR(targets[0].x + targets[1].x, 2.0f * (h.x + 380.0f * d.x), 1.0f) << "the two hop sides mirror";
  request->ThrowGrenade(true);
  EXPECT_EQ(request->grenade->ownPosition, 1);
  EXPECT_FLOAT_EQ(request->grenade->target.x, t.x);
}

// --- The grenade ------------------------------------------------------------------------------

class Grenade : public shelltest::ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    FrameTime = 1.0f / 60.0f;
    FrameFactor = 1.0f;
  }
  // Flies until it has landed (or 2,000 frames), noting the speed after each
  // bounce and how far ahead each bounce aims.
  std::vector<float> fly(CThrownGrenade& g, std::vector<float>* aheads = nullptr) {
    std::vector<float> speeds{g.speed};
    int32_t bounces = g.bounceCount;
    for (int i = 0; i < 2000 && !g.landed; ++i) {
      g.Update();
      if (g.bounceCount != bounces) {
        bounces = g.bounceCount;
        speeds.push_back(g.speed);
        if (aheads != nullptr) aheads->push_back(g.target.x - g.position.x);
      }
    }
    return speeds;
  }
};

TEST_F(Grenade, SpeedsFallByThreeABounceOrFourAtTheThrowersFeetThenTheFuseRuns) {
  struct Case {
    bool own;
    std::vector<float> speeds;
  };
  for (const Case& c : {Case{false, {20, 17, 14, 11}}, Case{true, {20, 16, 12, 8}}}) {
    CThrownGrenade g;
    GameEntity thrower("tamsk");
    const ZVector from{0, 150, 0, 1}, to{600, 0, 0, 1};
    g.Throw(&thrower, &from, &to, true, 3, c.own);
    EXPECT_EQ(g.thrower, &thrower);
    std::vector<float> aheads;
    const std::vector<float> speeds = fly(g, &aheads);
    EXPECT_EQ(speeds, c.speeds);
    for (float a : aheads) {
      EXPECT_GE(a, 150.0f) << "each bounce aims 150 units and a little further on";
      EXPECT_LT(a, 151.0f);
    }
    ASSERT_EQ(g.landed, 1) << "it lands at its fourth ground contact";
    EXPECT_EQ(g.thrower, nullptr) << "every bounce throws it on without a thrower";
    int frames = 0;
    while (g.active != 0.0f && frames < 1000) {
      g.Update();
      ++frames;
    }
    EXPECT_NEAR(frames, 72, 1) << "1.2 s of fuse";
  }
}

TEST_F(Grenade, ANewThrowRestartsTheSameGrenade) {
  CThrownGrenade g;
  const ZVector from{0, 150, 0, 1}, to{600, 0, 0, 1};
  g.Throw(nullptr, &from, &to, true, 5, false);
  for (int i = 0; i < 200 && g.bounceCount < 2; ++i) g.Update();
  ASSERT_EQ(g.bounceCount, 2);
  const ZVector again{10, 150, 10, 1};
  g.Throw(nullptr, &again, &to, true, 3, false);
  EXPECT_EQ(g.bounceCount, 0);
  EXPECT_EQ(g.maxBounces, 3);
  EXPECT_FLOAT_EQ(g.speed, 20.0f);
  EXPECT_FLOAT_EQ(g.position.x, 10.0f);
  EXPECT_FLOAT_EQ(g.fuse, 1.2f);
  EXPECT_EQ(g.landed, 0);
  // The lob: the upward speed grows by 1/80 of the throw's length.
  const float length = std::sqrt(590.0f * 590.0f + 150.0f * 150.0f + 10.0f * 10.0f);
  EXPECT_NEAR(g.velocity.y, -150.0f / length * 20.0f + length * 0.0125f, 1e-3f);
}

}  // namespace

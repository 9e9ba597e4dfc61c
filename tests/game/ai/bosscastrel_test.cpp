// Castrel's request object: the health thresholds of his stages, the gun
// growing faster with each stage of the duel, the three shots at the player
// that end a stage, the hits he shrugs off once a stage's threshold has
// passed, and the requests he never takes.
#include <gtest/gtest.h>

#include <cmath>

#include "aibase_fixture.h"
#include "game/ai/bosscastrel.h"
#include "game/entities/props.h"
#include "game/world/collisionvolume.h"
#include "game/world/worldquery.h"

namespace {

using aitest::AIFixture;
using aitest::TheWorld;

TEST(CastrelStages, EachStageEndsBelowItsHealthThreshold) {
  struct Case {
    int32_t stage, health, next;
    bool hit;
  };
  const Case cases[] = {
      {0, 483, 0, false}, {0, 482, 0, true},  {1, 414, 1, false}, {1, 413, 1, true}, {2, 345, 2, true},
      {3, 278, 3, false}, {4, 209, 4, true},  {5, 142, 5, false}, {6, 73, 6, true},  {6, 74, 6, false},
      // The last threshold hands over to the finale.
      {7, 16, 7, false},  {7, 15, 9, true},   {9, 0, 9, false},   {14, 0, 14, false},
  };
  for (const Case& c : cases) {
    bool hit = !c.hit;
    EXPECT_EQ(CastrelStageAfterHealth(c.stage, c.health, &hit), c.next) << "stage " << c.stage << " h " << c.health;
    EXPECT_EQ(hit, c.hit) << "stage " << c.stage << " h " << c.health;
  }
}

class CastrelRequestTest : public AIFixture {
 protected:
  void SetUp() override {
    AIFixture::SetUp();
    hero = person(EKF_PLAYER, {0, 0, 0, 1}, CK_DRESKO);
    partner = person(EKF_PLAYER, {300, 0, 0, 1}, CK_FENWALD);
    TheWorld().hero = hero;
    TheWorld().other = partner;
    castrel = person(EKF_NONPLAYABLE | EKF_ENEMY | EKF_BOSS, {0, 0, 800, 1}, CK_RUVANO);
    delete castrel->request;
    r = new CCharacterRequestCastrel(castrel);
    castrel->request = r;
    gun = new DestructableEntity("castrel gun");
    r->gun = gun;
  }
  void TearDown() override {
    r->gun = nullptr;
    delete gun;
    AIFixture::TearDown();
  }
  CharacterEntity* hero = nullptr;
  CharacterEntity* partner = nullptr;
  CharacterEntity* castrel = nullptr;
  CCharacterRequestCastrel* r = nullptr;
  DestructableEntity* gun = nullptr;
};

TEST_F(CastrelRequestTest, TheThirdShotAtThePlayerEndsTheStageAndTheGunGrowsFaster) {
  EXPECT_FLOAT_EQ(gunTurnStep, 0.008f);
  EXPECT_FLOAT_EQ(gunFireInterval, 2.0f);
  EXPECT_FLOAT_EQ(gunAimWait, 2.0f);
  EXPECT_EQ(BossGunFlag, 1);
  const ZVector ahead{0, 0, -1, 0};
  for (int32_t stage = 0; stage < 7; ++stage) {
    ASSERT_EQ(r->stage, stage);
    // Shots at the partner never count.
    r->targetPartner = 1;
    r->FireGun(ahead);
    EXPECT_EQ(r->stage, stage);
    r->targetPartner = 0;
    r->stageHit = 1;
    r->FireGun(ahead);
    r->FireGun(ahead);
    EXPECT_EQ(r->stage, stage);
    EXPECT_EQ(r->targetPartner, 0);
    r->FireGun(ahead);
    EXPECT_EQ(r->stage, stage + 1) << "the third shot moves the stage on in the same call";
    EXPECT_EQ(r->targetPartner, 1);
    EXPECT_EQ(r->stageHit, 0);
    EXPECT_FLOAT_EQ(r->fireTimer, gunFireInterval);
  }
  EXPECT_NEAR(gunTurnStep, 0.015f, 1e-6f);
  EXPECT_NEAR(gunFireInterval, 0.6f, 1e-5f);
  EXPECT_NEAR(gunAimWait, 0.95f, 1e-5f);
  // The finale's gun fires no more.
  r->stage = 8;
  r->targetPartner = 0;
  r->fireTimer = -1.0f;
  r->FireGun(ahead);
  EXPECT_EQ(r->fireTimer, -1.0f);
}

TEST_F(CastrelRequestTest, AHitAfterTheThresholdPassedLeavesTheRequestAsItIs) {
  WorldHit hit{};
  CollisionVolume volume;
  volume.shapeKind = CVS_HITVOLUMES;
  hit.volume = &volume;
  hit.contact.triangleB = 12;
  const ZVector from{0, 0, 0, 1};
  r->currentRequest = r->lastRequest = Request_Idle;
  r->stageHit = 1;
  EXPECT_EQ(r->RequestStruck(&from, &hit), 0);
  EXPECT_EQ(r->currentRequest, Request_Idle);
  r->stageHit = 0;
  EXPECT_EQ(r->RequestStruck(&from, &hit), 12);
  EXPECT_EQ(r->currentRequest, Request_Struck);
  r->UpdateStruck();
  EXPECT_EQ(r->currentRequest, Request_None) << "outside the last stage a hit ends at once";
}

TEST_F(CastrelRequestTest, HeTakesNoHideNoPopNoWalkNoReloadAndNoFire) {
  r->currentRequest = r->lastRequest = Request_Idle;
  const ZVector there{0, 0, 100, 1};
  EXPECT_FALSE(r->RequestHide(nullptr, nullptr));
  EXPECT_FALSE(r->RequestPop(POP_UP));
  EXPECT_FALSE(r->RequestGoToPoint(&there));
  EXPECT_FALSE(r->RequestReload());
  EXPECT_EQ(r->RequestFire(nullptr, true, 1, true), 0);
  EXPECT_EQ(r->currentRequest, Request_Idle);
  EXPECT_EQ(r->lastRequest, Request_Idle);
}

TEST_F(CastrelRequestTest, HisHealthPassingAThresholdTurnsTheGunOnThePlayer) {
  r->gun = nullptr;  // not near the hero: the stages still follow his health
  castrel->health = 500.0f;
  r->RunStage();
  EXPECT_EQ(r->stageHit, 0);
  EXPECT_EQ(r->targetPartner, 1);
  castrel->health = 482.0f;
  r->RunStage();
  EXPECT_EQ(r->stageHit, 1);
  EXPECT_EQ(r->targetPartner, 0);
  r->stage = 7;
  castrel->health = 15.0f;
  r->RunStage();
  EXPECT_EQ(r->stage, 9);
  r->gun = gun;
}

}  // namespace

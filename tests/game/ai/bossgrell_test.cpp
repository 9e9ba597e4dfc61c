// Grell's request object: the tables his room is made of (fire animations,
// runs between the act points), his runs as the AI asks for them and how
// fast they turn, his one hit reaction and the pops he refuses; on a figure,
// his idle breathing and how he stands on his point after a run.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "aibase_fixture.h"
#include "engine/actor/zactor.h"
#include "game/ai/bossai.h"
#include "game/ai/bossgrell.h"
#include "game/characters/animcontroller.h"
#include "game/characters/animnames.h"
#include "game/characters/player.h"
#include "game/entities/hidingpoints.h"
#include "game/entities/splines.h"
#include "game/shell/gamestate.h"
#include "game/shell/gamestatestack.h"
#include "game/shell/resourceactor.h"
#include "game/tovenar/texp_classes.h"
#include "game/tovenar/tovenar.h"
#include "game/world/camera.h"
#include "request_fixture.h"
#include "game/world/collisionvolume.h"
#include "game/world/worldquery.h"

namespace {

using aitest::AIFixture;

TEST(GrellTables, FireAnimationsByPostureLastRequestAndPopSide) {
  struct Case {
    bool crouched, afterPop;
    int32_t side, leadIn, fire;
  };
  const Case cases[] = {
      {false, true, POP_LEFT, 8, 9},  {false, true, POP_UP, 0, 33},  {false, true, POP_RIGHT, 3, 13},
      {false, true, 0, 3, 13},        {false, false, POP_LEFT, 3, 4}, {true, true, POP_LEFT, 0, 9},
      {true, true, POP_UP, 0, 33},    {true, true, POP_RIGHT, 0, 13}, {true, false, POP_UP, 8, 9},
  };
  for (const Case& c : cases) {
    int32_t leadIn = -9, fire = -9;
    GrellFireAnims(c.crouched, c.afterPop, c.side, &leadIn, &fire);
    EXPECT_EQ(leadIn, c.leadIn) << c.crouched << c.afterPop << " side " << c.side;
    EXPECT_EQ(fire, c.fire) << c.crouched << c.afterPop << " side " << c.side;
  }
}

TEST(GrellTables, RunsBetweenTheActPoints) {
  // Rows from, columns to: TV, Sofa, EnemyAct 4, Stereo.
  const char* const names[4] = {"Enemy_TV_Act", "Enemy_Sofa_Act", "EnemyAct 4", "Enemy_Stereo_Act"};
  for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(GrellActOfName(names[i]), i);
  EXPECT_EQ(GrellActOfName("enemyact 4"), -1);
  EXPECT_EQ(GrellActOfName(nullptr), -1);
  const int32_t R = kGrellRedirect, N = kGrellNoRun;
  const int32_t expected[4][4] = {{N, R, 44, 40}, {N, N, N, 42}, {43, R, N, R}, {39, 41, N, N}};
  const char* const redirects[4][4] = {{nullptr, "enemyact 4", nullptr, nullptr},
                                       {nullptr, nullptr, nullptr, nullptr},
                                       {nullptr, "enemy_tv_act", nullptr, "enemy_tv_act"},
                                       {nullptr, nullptr, nullptr, nullptr}};
  for (int32_t from = 0; from < 4; ++from)
    for (int32_t to = 0; to < 4; ++to) {
      const char* redirect = "unset";
      EXPECT_EQ(GrellRunBetween(from, to, &redirect), expected[from][to]) << from << " -> " << to;
      if (redirects[from][to] == nullptr)
        EXPECT_EQ(redirect, nullptr) << from << " -> " << to;
      else
        EXPECT_STREQ(redirect, redirects[from][to]) << from << " -> " << to;
    }
  EXPECT_EQ(GrellRunBetween(-1, 2, nullptr), kGrellNoRun);
}

class GrellRequestTest : public AIFixture {
 protected:
  void SetUp() override {
    AIFixture::SetUp();
    grell = person(EKF_NONPLAYABLE | EKF_ENEMY | EKF_BOSS, {0, 0, 0, 1}, CK_GRELL);
    delete grell->request;
    r = new CCharacterRequestGrell(grell);
    grell->request = r;
    ai = new CAIBase(grell);
    grell->ai = ai;
  }
  HidingPointEntity* act(const char* name, ZVector at) {
    HidingPointEntity* p = point(at, {0, 0, -1, 1}, AIROLE_ENEMY, true);
    p->SetName(name);
    return p;
  }
  CharacterEntity* grell = nullptr;
  CCharacterRequestGrell* r = nullptr;
  CAIBase* ai = nullptr;
};

TEST_F(GrellRequestTest, TheFirstRunUsesNoRunAnimationTheNextOnesTheTables) {
  HidingPointEntity* tv = act("Enemy_TV_Act", {0, 0, 500, 1});
  HidingPointEntity* stereo = act("Enemy_Stereo_Act", {0, 0, 900, 1});
  HidingPointEntity* sofa = act("Enemy_Sofa_Act", {300, 0, 900, 1});
  ai->actionPoint = tv;
  const ZVector atTv = CAIBase::PointPosition(tv);
  ASSERT_TRUE(r->RequestGoToPoint(&atTv));
  EXPECT_EQ(r->runState, 0);
  EXPECT_EQ(r->runAnim, -1);
  EXPECT_EQ(r->currentRequest, Request_GoToPoint);
  EXPECT_FALSE(r->firstMove);

  // TV to Stereo: "run_book2game".
  r->currentRequest = r->lastRequest = Request_None;
  ai->previousActionPoint = tv;
  ai->actionPoint = stereo;
  const ZVector atStereo = CAIBase::PointPosition(stereo);
  ASSERT_TRUE(r->RequestGoToPoint(&atStereo));
  EXPECT_EQ(r->runAnim, 40);
  EXPECT_EQ(r->runState, 1);
  EXPECT_EQ(r->previousAct, 0);
  EXPECT_EQ(r->currentAct, 3);
  // While a run is under way no other is taken.
  EXPECT_FALSE(r->RequestGoToPoint(&atTv));

  // From the sofa a run without an animation leaves what was chosen as it is.
  r->runState = 0;
  r->runAnim = 40;
  r->currentRequest = r->lastRequest = Request_None;
  ai->previousActionPoint = sofa;
  ai->actionPoint = tv;
  ASSERT_TRUE(r->RequestGoToPoint(&atTv));
  EXPECT_EQ(r->runAnim, 40);
  EXPECT_EQ(r->runState, 0);
}

TEST_F(GrellRequestTest, AGoToPointIsRefusedOnThePointWithoutAPreviousPointAndHeldDuringAHit) {
  HidingPointEntity* tv = act("Enemy_TV_Act", {0, 0, 10, 1});
  ai->actionPoint = tv;
  const ZVector at = CAIBase::PointPosition(tv);
  EXPECT_FALSE(r->RequestGoToPoint(&at)) << "he stands within 250 (squared) of it";
  grell->transform.position = ZVector{0, 0, -500, 1};
  r->firstMove = 0;
  EXPECT_FALSE(r->RequestGoToPoint(&at)) << "no previous point";
  ai->previousActionPoint = tv;
  EXPECT_TRUE(r->RequestGoToPoint(&at)) << "the same point answers at once";
  EXPECT_NE(r->currentRequest, Request_GoToPoint);
  r->currentRequest = Request_Struck;
  EXPECT_FALSE(r->RequestGoToPoint(&at));
  EXPECT_TRUE(r->pendingValid);
  EXPECT_EQ(r->pendingId, Request_GoToPoint);
  EXPECT_EQ(r->pendingPoint.z, at.z);
}

TEST_F(GrellRequestTest, HisRunTurnsByTheTurningSpeedOfWhateverPathHeHas) {
  // One update of a run towards a point 90 degrees aside: (10 b + 3)
  // degrees, b the path's turning speed (0.1 without a path).
  constexpr float kDeg = 0.017453292f;
  TexpInstallGameExports();
  ai->actionPoint = act("Enemy_TV_Act", {0, 0, 5000, 1});
  for (const requesttest::PathTurnRow& row : requesttest::PathTurnRows()) {
    SplineEntity path;
    if (row.pathClass != 0) {
      ASSERT_TRUE(requesttest::GivePathTurningSpeed(&path, row)) << row.what;
      grell->assignedPath = &path;
    }
    grell->transform.rotation = ZQuaternion{0, 0, 0, 1};
    r->currentRequest = r->lastRequest = Request_None;
    r->firstMove = 1;
    r->runState = 0;
    ai->urgency = 1;
    ZVector before, after;
    grell->GetForward(&before);
    const ZVector aside{before.z * 800.0f, 0, -before.x * 800.0f, 1};
    ASSERT_TRUE(r->RequestGoToPoint(&aside)) << row.what;
    r->UpdateGoToPoint();
    grell->GetForward(&after);
    const float turned = std::acos(std::fmin(1.0f, before.x * after.x + before.z * after.z)) / kDeg;
    const float b = row.pathClass != 0 ? row.turningSpeed : 0.1f;
    EXPECT_NEAR(turned, 10.0f * b + 3.0f, 0.05f) << row.what;
    grell->assignedPath = nullptr;  // the path takes its class with it
  }
}

TEST_F(GrellRequestTest, OnlyTheFirstHitPlaysAReaction) {
  WorldHit hit{};
  CollisionVolume volume;
  volume.shapeKind = CVS_HITVOLUMES;
  hit.volume = &volume;
  hit.contact.triangleB = 13;  // the torso
  const ZVector from{0, 0, -500, 1};  // in front of him: he faces -z
  EXPECT_EQ(r->RequestStruck(&from, nullptr), 0) << "no record, no hit";
  r->firing = 1;
  EXPECT_EQ(r->RequestStruck(&from, &hit), 13);
  EXPECT_EQ(r->currentRequest, Request_Struck);
  EXPECT_EQ(r->lastRequest, Request_Struck);
  EXPECT_EQ(r->firing, 0);
  EXPECT_STREQ(r->hitAnimName, "torso_f_hit");
  r->currentRequest = r->lastRequest = Request_Aim;
  EXPECT_EQ(r->RequestStruck(&from, &hit), 0);
  EXPECT_EQ(r->currentRequest, Request_Aim) << "later hits change nothing";
}

// A run between two points is carried by its animation, and its end puts him
// on the point: a hit on the way must not cut it short (he would jump the rest
// of the way), so he flinches only once he stands again.
TEST_F(GrellRequestTest, AHitOnHisRunPlaysNoReactionAndKeepsHisOneFlinchForLater) {
  WorldHit hit{};
  CollisionVolume volume;
  volume.shapeKind = CVS_HITVOLUMES;
  hit.volume = &volume;
  hit.contact.triangleB = 13;
  const ZVector from{0, 0, -500, 1};
  for (int32_t state : {1, 2}) {
    r->runState = state;
    r->runAnim = 40;
    r->currentRequest = r->lastRequest = Request_GoToPoint;
    EXPECT_EQ(r->RequestStruck(&from, &hit), 0) << "run state " << state;
    EXPECT_EQ(r->currentRequest, Request_GoToPoint) << "run state " << state;
    EXPECT_EQ(r->struckOnce, 0) << "run state " << state;
  }
  r->runState = 0;
  r->currentRequest = r->lastRequest = Request_Hide;
  EXPECT_EQ(r->RequestStruck(&from, &hit), 13);
  EXPECT_EQ(r->currentRequest, Request_Struck);
}

TEST_F(GrellRequestTest, ASecondPopInARowIsRefusedAndLogged) {
  EXPECT_TRUE(r->RequestPop(POP_LEFT));
  EXPECT_EQ(r->lastRequest, Request_Pop);
  EXPECT_EQ(r->popDirection, POP_LEFT);
  EXPECT_FALSE(r->RequestPop(POP_RIGHT));
  EXPECT_EQ(r->popDirection, POP_LEFT);
  EXPECT_TRUE(logged(std::string("We have just popped (") + grell->m_name + ") - why do it again??"));
  // Up from a stand-and-hide point is an error that pops out left instead.
  r->lastRequest = Request_None;
  r->coverKind = 1;
  EXPECT_TRUE(r->RequestPop(POP_UP));
  EXPECT_TRUE(logged("ERROR:  Pop Dir Up Requested with a STAND_AND_HIDE point"));
}

// The boss camera lets go of the view's hold when it gives the hero his
// crosshair back, and leaves it alone while the crosshair is on.
TEST_F(GrellRequestTest, TheBossCameraLetsGoOfTheHoldWithTheCrosshair) {
  aitest::CurrentCamera current;
  GameCamera& camera = current.camera;
  auto* player = new PlayerEntity("dresko", CK_DRESKO);
  PlayerEntity* const savedHero = PlayerEntity::heroes[0];
  const int32_t savedControlled = PlayerEntity::controlledHero;
  PlayerEntity::heroes[0] = player;
  PlayerEntity::controlledHero = 0;
  struct Case {
    int32_t crosshairBefore, frozenBefore, frozenAfter;
  };
  for (const Case& c : {Case{0, 1, 0}, Case{1, 1, 1}, Case{0, 0, 0}}) {
    player->crosshairEnabled = uint8_t(c.crosshairBefore);
    camera.frozen = c.frozenBefore;
    r->ReleaseBossCamera();
    EXPECT_EQ(player->crosshairEnabled, 1) << c.crosshairBefore << c.frozenBefore;
    EXPECT_EQ(camera.frozen, c.frozenAfter) << c.crosshairBefore << c.frozenBefore;
  }
  delete player;
  PlayerEntity::heroes[0] = savedHero;
  PlayerEntity::controlledHero = savedControlled;
}

// His death fades the picture out at once; a held fade would wait for the
// stage, which starts it with the HUD shown again.
TEST_F(GrellRequestTest, HisDeathFadesThePictureOutAtOnce) {
  aitest::MainGameFade mainGame;
  ScreenFade& fade = mainGame.fade;
  ASSERT_TRUE(r->RequestDeath(nullptr, nullptr, nullptr));
  EXPECT_EQ(fade.phase, ScreenFade::PHASE_RUNNING);
  EXPECT_FLOAT_EQ(fade.targetAlpha, 1.0f);
  EXPECT_FLOAT_EQ(fade.duration, 1.0f);
}

// Grell on a figure that carries his whole animation table, so that his
// requests play real channels.
class GrellFigureTest : public requesttest::RequestTest {
 protected:
  void SetUp() override {
    RequestTest::SetUp();
    grell = new CharacterEntity("boss_grell", CK_GRELL);
    grell->kindFlags |= EKF_NONPLAYABLE | EKF_ENEMY | EKF_BOSS;
    grell->m_flags |= CTNODE_ENABLED;
    characters.push_back(grell);
    requesttest::BindFigure(
        grell, requesttest::FigureImage(std::vector<std::string>(kBossAnimNames, kBossAnimNames + kBossAnimCount)),
        &blocks);
    delete grell->request;
    r = new CCharacterRequestGrell(grell);
    grell->request = r;
    requests.push_back(r);
    ai = giveAI(grell);
  }
  void TearDown() override {
    if (ai != nullptr) ai->actionPoint = nullptr;
    delete actPoint;  // with its class block
    RequestTest::TearDown();
  }
  HidingPointEntity* onePoint(ZVector at) {
    actPoint = new ActionPointEntity();
    actPoint->m_class = new texp_ActionPointEntity();
    actPoint->m_position = at;
    return actPoint;
  }
  int32_t bodyFrame() const { return zaGetNodeAnimationFrame(grell->model->instance, grell->model->rootNode); }

  CharacterEntity* grell = nullptr;
  CCharacterRequestGrell* r = nullptr;
  CAIBase* ai = nullptr;
  ActionPointEntity* actPoint = nullptr;
};

TEST_F(GrellFigureTest, CrouchedHeBreathesOnceWithoutFadingInStandingHeBreathesOnAndIdles) {
  ASSERT_NE(grell->animController, nullptr);
  struct Case {
    bool crouched;
    const char* plays;
    int32_t request;
  };
  const Case cases[] = {{true, "shotgun_w_b_popout_l_breathe", Request_None},
                        {false, "shotgun_breathe", Request_Idle}};
  for (const Case& c : cases) {
    r->currentRequest = Request_None;
    r->crouched = c.crouched;
    r->holdValue = 1;
    ASSERT_TRUE(r->RequestIdle()) << c.plays;
    EXPECT_EQ(playing(grell, ANIM_BODY_CALLBACK), c.plays);
    EXPECT_EQ(r->currentRequest, c.request) << c.plays;
    const CAnimQueueEntry& head = grell->animController->bodyQueue[0];
    EXPECT_EQ(head.flags & ANIMENTRY_LOOP, c.crouched ? 0u : uint32_t(ANIMENTRY_LOOP)) << c.plays;
    EXPECT_EQ(head.flags & ANIMENTRY_FADEIN, c.crouched ? 0u : uint32_t(ANIMENTRY_FADEIN)) << c.plays;
    EXPECT_EQ(r->holdValue, 1) << c.plays;
  }
}

// Standing at his rest (the breathe loops), or in a fidget with the breathe
// queued behind it, asked to fire not after a pop: what plays ends with its
// cycle and the aim and the fire follow. A loop left in the queue would hold
// them back for good, and he would stand "firing" without a shot.
TEST_F(GrellFigureTest, StandingAtRestHeFiresWhenAskedNotAfterAPop) {
  ASSERT_NE(grell->animController, nullptr);
  CharacterEntity* hero = new CharacterEntity("hero", CK_RUSSIAN_LIGHT);
  characters.push_back(hero);
  struct Case {
    bool fidget;
    std::vector<std::string> then;
  };
  const Case cases[] = {{false, {"shotgun_aim", "shotgun_fire"}},
                        {true, {"shotgun_breathe", "shotgun_aim", "shotgun_fire"}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fidget ? "in a fidget" : "at rest");
    endBodyAnim(grell);
    r->firing = 0;
    r->crouched = 0;
    r->currentRequest = r->lastRequest = Request_None;
    ai->target = hero;
    ASSERT_TRUE(r->RequestIdle());
    ASSERT_EQ(playing(grell, ANIM_BODY_CALLBACK), "shotgun_breathe");
    if (c.fidget) {
      r->aimTime = r->idleInterval + 1.0f;
      r->UpdateIdle();
      ASSERT_EQ(playing(grell, ANIM_BODY_CALLBACK), "shotgun_idle");
    }
    r->RequestFire(ai, true, 1, true);
    ASSERT_EQ(r->firing, 1);
    for (const std::string& next : c.then) {
      ASSERT_TRUE(finishBodyAnim(grell)) << "held at " << playing(grell, ANIM_BODY_CALLBACK) << " before " << next;
      EXPECT_EQ(playing(grell, ANIM_BODY_CALLBACK), next);
    }
  }
}

TEST_F(GrellFigureTest, AfterARunHeIsPosedOnThePointAFrameOn) {
  ai->actionPoint = onePoint({300, 0, 700, 1});
  ASSERT_EQ(grell->PlayAnimByName(ANIM_BODY_CALLBACK, "shotgun_w_b_c_idle", 1, 0, 1.0f, 0.1f), 1);
  const int32_t before = bodyFrame();
  grell->transform.position = ZVector{0, 0, 0, 1};
  r->runState = 3;
  r->holdValue = 0;
  r->Update();
  EXPECT_EQ(r->runState, 0);
  EXPECT_EQ(r->holdValue, 1);
  EXPECT_EQ(grell->transform.position.x, 300.0f);
  EXPECT_EQ(grell->transform.position.z, 700.0f);
  // One step at speed 1.0 moves the channel on by the unit rate.
  EXPECT_EQ(bodyFrame(), before + CAnimController::kUnitRate) << "the animation moved on one step";
  EXPECT_EQ(playing(grell, ANIM_BODY_CALLBACK), "shotgun_w_b_c_idle");
}

}  // namespace

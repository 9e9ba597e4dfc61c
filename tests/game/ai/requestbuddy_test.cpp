// The partner hero's requests on a bound figure with the hero animation set:
// the aim clock that starts the burst on its 31st update, the fire request's
// refusals and animations by posture and weapon, the burst that stops when
// the target leaves the arc, hit reactions by zone and side with their coin
// flips, the GoToPoint held during a hit, walk and run choices under
// crowding, holding behind the controlled hero, pops at each kind of cover,
// the duck toggle, the posture change instead of an evade, the reload owed in
// cover, death, hiding by cover kind, turns on the spot, looking around.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "engine/kernel/zkernel.h"
#include "game/ai/actionpointmode.h"
#include "game/ai/aibase.h"
#include "game/ai/requestbuddy.h"
#include "game/characters/animcontroller.h"
#include "game/characters/animnames.h"
#include "game/characters/weaponsystem.h"
#include "game/characters/weapontables.h"
#include "game/entities/hidingpoints.h"
#include "game/tovenar/texp_classes.h"
#include "game/tovenar/tovenar.h"
#include "game/shell/gamesettings.h"
#include "game/shell/resourceactor.h"
#include "game/world/collisionvolume.h"
#include "game/world/worldquery.h"
#include "request_fixture.h"
#include "tests/game/characters/controlled_hero.h"

namespace {

using namespace BuddyAnim;
using requesttest::RequestTest;

class Partner : public RequestTest {
 protected:
  void SetUp() override {
    RequestTest::SetUp();
    ResetWeaponTables();
    SeatControlledHero(nullptr);
  }
  void TearDown() override {
    mode.reset();
    heroHolder.reset();
    SeatControlledHero(nullptr);
    RequestTest::TearDown();
  }
  // A boss fight starts: the level's action mode runs one.
  void startBossFight() {
    mode = std::make_unique<ActionPointMode>();
    mode->bossFight = 1;
  }
  // The hero the player controls.
  CharacterEntity* seatHero() {
    heroHolder = std::make_unique<TestHero>("hero", CK_FENWALD);
    SeatControlledHero(heroHolder.get());
    return heroHolder.get();
  }
  // The partner with an AI that has a target straight ahead, and a weapon.
  CCharacterRequestBuddy* partner(int32_t weaponKind = WK_ENFORCER) {
    c = make(CK_DRESKO, EKF_PLAYER);
    r = new CCharacterRequestBuddy(c);
    requests.push_back(r);
    c->request = r;
    ai = giveAI(c);
    target = make(CK_RUSSIAN_LIGHT, EKF_NONPLAYABLE | EKF_ENEMY);
    target->transform.position = pointAt(c, 0.0f, 600.0f);
    ai->target = target;
    ai->hasTarget = 1;
    ai->aimPoint = target->transform.position;
    giveWeapon(c, weaponKind, 60, 5);
    return r;
  }
  std::string anim(int32_t id) const { return kHeroAnimNames[id]; }
  int updatesUntilFiring() {
    for (int i = 1; i <= 100; ++i) {
      r->Update();
      if (r->firing) return i;
    }
    return -1;
  }

  std::unique_ptr<TestHero> heroHolder;
  CharacterEntity* hero = nullptr;
  std::unique_ptr<ActionPointMode> mode;
  CharacterEntity* c = nullptr;
  CharacterEntity* target = nullptr;
  CCharacterRequestBuddy* r = nullptr;
  CAIBase* ai = nullptr;
};

// ---------------------------------------------------------------------------
// Aim and the burst
// ---------------------------------------------------------------------------

TEST_F(Partner, AimStartsTheBurstOnTheThirtyFirstUpdate) {
  partner();
  r->fireAnimId = StandFire;
  r->aimAnimId = StandBreathe;
  ASSERT_TRUE(r->RequestAim());
  EXPECT_EQ(r->currentRequest, Request_Aim);
  EXPECT_EQ(r->bodyFlags, 0x0Fu);
  EXPECT_EQ(updatesUntilFiring(), 31);
  EXPECT_EQ(r->currentRequest, Request_None);
  EXPECT_EQ(r->clipAtBurstStart, 60);
  EXPECT_EQ(playing(c, ANIM_BODY), anim(StandFire));
  // Aim is refused while hiding, popping or evading.
  for (int32_t current : {int32_t(Request_Hide), int32_t(Request_Pop), int32_t(Request_Evade)}) {
    r->currentRequest = current;
    EXPECT_FALSE(r->RequestAim()) << current;
    EXPECT_EQ(r->currentRequest, current);
  }
}

TEST_F(Partner, FireIsRefusedWhileBusyAndPlaysByPostureAndWeapon) {
  partner();
  struct Refusal {
    uint8_t firing;
    int32_t last, current;
  };
  for (const Refusal& f : {Refusal{1, Request_None, Request_None}, Refusal{0, Request_Fire, Request_None},
                           Refusal{0, Request_None, Request_Aim}, Refusal{0, Request_None, Request_Struck},
                           Refusal{0, Request_None, Request_Reload}, Refusal{0, Request_None, Request_Pop},
                           Refusal{0, Request_None, Request_Hide}}) {
    r->firing = f.firing, r->lastRequest = f.last, r->currentRequest = f.current;
    r->burstLength = 99;
    EXPECT_EQ(r->RequestFire(ai, false, 5, true), 0);
    EXPECT_EQ(r->burstLength, 99) << "refused: nothing changes";
    EXPECT_EQ(r->currentRequest, f.current);
  }
  struct Row {
    int32_t weapon;
    int32_t crouched, last;
    int32_t aim, fire;
    const char* body;  // what channel 2 plays afterwards
  };
  const Row rows[] = {
      {WK_ENFORCER, 0, Request_None, StandBreathe, StandFire, "p_1h_s_breathe"},
      {WK_ENFORCER, 1, Request_None, StandBreathe, StandFire, "p_1h_s_breathe"},
      {WK_ENFORCER, 1, Request_Pop, CrouchBreathe, CrouchFire, "p_1h_c_breathe"},
      {WK_SHOTGUN_12GAUGE, 0, Request_None, StandBreathe, ShotgunStandFire, "p_2h_s_breathe"},
      {WK_SHOTGUN_SPAZ, 1, Request_Pop, CrouchBreathe, ShotgunCrouchFire, "p_2h_c_breathe"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.fire);
    partner(row.weapon);
    r->crouched = row.crouched;
    r->lastRequest = row.last;
    EXPECT_EQ(r->RequestFire(ai, false, 4, true), 0) << "answers 0 when it accepts too";
    EXPECT_EQ(r->firing, 1);
    EXPECT_EQ(r->burstLength, 4);
    EXPECT_EQ(r->aimAnimId, row.aim);
    EXPECT_EQ(r->fireAnimId, row.fire);
    EXPECT_EQ(r->lastRequest, row.last == Request_Pop ? Request_Pop : Request_Fire);
    EXPECT_EQ(r->bodyFlags, 0x0Fu);
    EXPECT_EQ(playing(c, ANIM_BODY), row.body);
  }
  // Without a target the burst does not start and the AI decides anew.
  partner();
  ai->hasTarget = 0;
  r->RequestFire(ai, false, 5, true);
  EXPECT_EQ(r->firing, 0);
  EXPECT_EQ(ai->decisionsDirty, 1);
}

TEST_F(Partner, AfterABurstFireWaitsForAnotherRequest) {
  partner();
  r->RequestFire(ai, false, 3, true);
  ASSERT_EQ(r->firing, 1);
  // The rounds run out: back to Aim, the burst is over.
  c->weaponA->rounds = 60 - 4;
  r->Update();
  EXPECT_EQ(r->firing, 0);
  EXPECT_EQ(r->currentRequest, Request_Aim);
  r->currentRequest = Request_None;
  r->RequestFire(ai, false, 3, true);
  EXPECT_EQ(r->firing, 0) << "the last request is still Fire";
  const ZVector p = pointAt(c, 0.0f, 300.0f);
  ASSERT_TRUE(r->RequestGoToPoint(&p));
  r->currentRequest = Request_None;
  r->RequestFire(ai, false, 3, true);
  EXPECT_EQ(r->firing, 1);
}

TEST_F(Partner, ATargetLeavingTheArcEndsTheShotsOfTheBurst) {
  partner();
  ai->urgency = 0;
  r->RequestFire(ai, false, 10, true);
  ASSERT_EQ(playing(c, ANIM_BODY), anim(StandBreathe));
  // Within the arc: a shot (the fire animation, then the aim again).
  r->Update();
  EXPECT_EQ(playing(c, ANIM_BODY), anim(StandFire));
  EXPECT_EQ(r->fireCycleFlag, 0);
  endBodyAnim(c);
  c->PlayPlayerAnim(ANIM_BODY, StandBreathe, 1, 1, 1.0f, kDefaultAnimBlend, 1);
  // Out of the arc while standing: no further shot of this burst, even back in it.
  ai->aimPoint = pointAt(c, 60.0f, 600.0f);
  r->Update();
  EXPECT_EQ(r->fireCycleFlag, 1);
  EXPECT_EQ(playing(c, ANIM_BODY), anim(StandBreathe));
  ai->aimPoint = pointAt(c, 0.0f, 600.0f);
  r->Update();
  EXPECT_EQ(playing(c, ANIM_BODY), anim(StandBreathe));
  EXPECT_EQ(r->firing, 1);
}

TEST_F(Partner, SetFireTargetAnswersWhatTheClipLacks) {
  partner(WK_ENFORCER);
  const ZVector p = pointAt(c, 0.0f, 100.0f);
  EXPECT_EQ(r->SetFireTarget(&p, 5), 0) << "nothing while not firing";
  r->RequestFire(ai, false, 5, true);
  const int32_t clipSize = WeaponStatsTable[WK_ENFORCER].ClipSize;
  ASSERT_GT(clipSize, 5);
  EXPECT_EQ(r->SetFireTarget(&p, 5), clipSize - 5);
  EXPECT_EQ(r->aimPoint.z, p.z);
}

// ---------------------------------------------------------------------------
// Hits and death
// ---------------------------------------------------------------------------

int gDraws[4];
int gDrawIndex;
int scriptedDraw() { return gDraws[gDrawIndex++]; }

TEST_F(Partner, HitReactionsByZoneSideAndPosture) {
  struct Row {
    int32_t zone;
    bool crouched, front;
    int draws[2];
    int32_t anim;
  };
  const Row rows[] = {
      {0, false, true, {}, LeftArmHitFront},     {5, false, false, {}, LeftArmHitBack},
      {6, false, true, {}, RightArmHitFront},    {11, false, false, {}, RightArmHitBack},
      {12, false, false, {}, TorsoHitBack},      {14, false, true, {1}, TorsoHitFront},
      {14, false, true, {0, 1}, TorsoHitFrontRight}, {15, false, true, {0, 0}, TorsoHitFrontLeft},
      {16, false, true, {}, TorsoHitFront},      {3, true, true, {}, CrouchLeftArmHit},
      {9, true, false, {}, CrouchRightArmHit},   {13, true, true, {1}, CrouchLeftArmHit},
      {13, true, true, {0}, CrouchRightArmHit},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.zone);
    gDraws[0] = row.draws[0], gDraws[1] = row.draws[1], gDrawIndex = 0;
    EXPECT_EQ(BuddyStruckAnim(row.zone, row.crouched, row.front, scriptedDraw), row.anim);
  }
  // From the front, a torso hit is the plain one half the time, each turned one a quarter.
  int counts[3] = {};
  for (int i = 0; i < 4000; ++i) {
    const int32_t a = BuddyStruckAnim(14, false, true, zRandom);
    ++counts[a == TorsoHitFront ? 0 : a == TorsoHitFrontLeft ? 1 : 2];
  }
  EXPECT_NEAR(counts[0] / 4000.0, 0.5, 0.03);
  EXPECT_NEAR(counts[1] / 4000.0, 0.25, 0.03);
  EXPECT_NEAR(counts[2] / 4000.0, 0.25, 0.03);
}

TEST_F(Partner, AHitIsTakenOnceAndAGoToPointWaitsForItsEnd) {
  partner();
  const ZVector shooter = pointAt(c, 10.0f, 500.0f);
  EXPECT_EQ(r->RequestStruck(&shooter, nullptr), 0) << "no hit record";
  EXPECT_EQ(r->currentRequest, Request_None);
  WorldHit hit{};
  hit.contact.triangleB = 7;
  EXPECT_EQ(r->RequestStruck(&shooter, &hit), 7);
  EXPECT_EQ(r->currentRequest, Request_Struck);
  EXPECT_EQ(r->lastRequest, Request_Struck);
  EXPECT_EQ(playing(c, ANIM_BODY), anim(RightArmHitFront));
  EXPECT_EQ(r->bodyFlags, 0x09u);
  hit.contact.triangleB = 3;
  EXPECT_EQ(r->RequestStruck(&shooter, &hit), 0) << "a hit during the reaction is refused";
  // A GoToPoint now is held, not refused for good.
  const ZVector p = pointAt(c, 45.0f, 400.0f);
  EXPECT_FALSE(r->RequestGoToPoint(&p));
  r->Update();
  EXPECT_EQ(r->currentRequest, Request_Struck) << "still reacting";
  endBodyAnim(c);
  r->Update();
  EXPECT_EQ(r->currentRequest, Request_GoToPoint);
  EXPECT_EQ(r->turnTarget.x, p.x);
  EXPECT_EQ(r->turnTarget.z, p.z);
  EXPECT_EQ(r->pendingRequest.set, 0);
}

TEST_F(Partner, AHitOnAnythingButTheBodysHitVolumesIsTakenAsOneBeyondItsZones) {
  const struct {
    bool crouched;
    int32_t anims[2];  // either of these
  } rows[] = {{false, {TorsoHitFront, TorsoHitFront}}, {true, {CrouchLeftArmHit, CrouchRightArmHit}}};
  for (const auto& row : rows) {
    partner();
    r->crouched = row.crouched ? 1 : 0;
    const ZVector shooter = pointAt(c, 10.0f, 500.0f);
    CollisionVolume mesh;
    mesh.shapeKind = CVS_MESH;
    WorldHit hit{};
    hit.volume = &mesh;
    hit.contact.triangleB = 3;  // a triangle of the mesh, not a body part
    EXPECT_EQ(r->RequestStruck(&shooter, &hit), 16) << row.crouched;
    EXPECT_EQ(r->currentRequest, Request_Struck) << row.crouched;
    const std::string now = playing(c, ANIM_BODY);
    EXPECT_TRUE(now == anim(row.anims[0]) || now == anim(row.anims[1])) << row.crouched;
  }
}

TEST_F(Partner, DeathIsTakenOnce) {
  partner();
  c->collisionFlags |= CF_COLLIDABLE;
  ASSERT_TRUE(r->RequestDeath(c->sector, nullptr, nullptr));
  EXPECT_EQ(r->currentRequest, Request_Death);
  EXPECT_EQ(r->lastRequest, Request_Death);
  EXPECT_EQ(c->collisionFlags & CF_COLLIDABLE, 0u);
  const std::string body = playing(c, ANIM_BODY);
  EXPECT_TRUE(body == anim(Death01) || body == anim(Death02)) << body;
  EXPECT_EQ(c->model->opacity, 1.0f);
  EXPECT_FALSE(r->RequestDeath(c->sector, nullptr, nullptr));
  // The dispatcher keeps a dead partner's body: no fade-out death of its own.
  for (int i = 0; i < 10; ++i) r->Update();
  EXPECT_EQ(c->model->opacity, 1.0f);
}

// ---------------------------------------------------------------------------
// Moving
// ---------------------------------------------------------------------------

TEST_F(Partner, WalkAndRunByUrgencyAndCrowding) {
  struct Row {
    int32_t urgency;
    float scale;
    int32_t one, two;
    bool crouches;
  };
  const Row rows[] = {
      {0, 1.0f, CrouchCoverBreathe, TwoHandStandBreathe, true},
      {1, 1.0f, Walk, TwoHandWalk, false},
      {3, 1.0f, Walk, TwoHandWalk, false},
      {4, 1.0f, StandBreathe, TwoHandStandBreathe, false},
      {2, 1.0f, BuddyAnim::Run, TwoHandRun, false},
      {5, 1.0f, BuddyAnim::Run, TwoHandRun, false},
      {2, 0.5f, BuddyAnim::Run, TwoHandRun, false},
      {2, 0.3f, Walk, TwoHandWalk, false},
      {1, 0.3f, Walk, TwoHandWalk, false},
      {2, 0.001f, StandBreathe, TwoHandStandBreathe, false},
      {2, 0.0f, StandBreathe, TwoHandStandBreathe, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << row.urgency << " at " << row.scale);
    const BuddyMovePair p = BuddyMoveAnims(row.urgency, row.scale);
    EXPECT_EQ(p.oneHanded, row.one);
    EXPECT_EQ(p.twoHanded, row.two);
    EXPECT_EQ(p.crouches, row.crouches);
  }
}

TEST_F(Partner, GoToPointTheSamePointTwiceKeepsTheFirst) {
  partner();
  ai->urgency = 2;
  const ZVector p = pointAt(c, 90.0f, 500.0f);
  ASSERT_TRUE(r->RequestGoToPoint(&p));
  EXPECT_EQ(r->moveUrgency, 4);
  r->Update();
  EXPECT_EQ(playing(c, ANIM_BODY), anim(BuddyAnim::Run));
  EXPECT_EQ(r->moveUrgency, 2);
  EXPECT_FALSE(r->RequestGoToPoint(&p));
  EXPECT_EQ(r->currentRequest, Request_GoToPoint);
  // Running turns fast towards the point; urgency 0 ends the walk.
  for (int i = 0; i < 30; ++i) r->Update();
  float a = 1.0f;
  r->IsPointWithinAngle(&p, &a, 90.0f);
  EXPECT_NEAR(a, 0.0f, 0.05f);
  ai->urgency = 0;
  r->Update();
  EXPECT_EQ(r->currentRequest, Request_None);
  EXPECT_EQ(r->crouched, 1);
}

TEST_F(Partner, HoldsBackBehindTheControlledHero) {
  partner();
  hero = seatHero();
  FrameTime = 0.05f;
  hero->transform.position = pointAt(c, 0.0f, 200.0f);
  r->UpdateCrowdSpeed(true);
  EXPECT_NEAR(r->speedScale, 0.75f, 1e-5f) << "near limit 340: falls by 5 a second";
  hero->transform.position = pointAt(c, 0.0f, 400.0f);
  r->UpdateCrowdSpeed(true);
  EXPECT_NEAR(r->speedScale, 0.85f, 1e-5f) << "far limit 345 at 0.75: climbs by 2 a second";
  // Not in front: the scale recovers as with nobody in the way.
  hero->transform.position = pointAt(c, 180.0f, 200.0f);
  r->UpdateCrowdSpeed(true);
  EXPECT_NEAR(r->speedScale, 0.95f, 1e-5f);
}

// ---------------------------------------------------------------------------
// Cover and posture
// ---------------------------------------------------------------------------

TEST_F(Partner, PopsByCoverKindAndDirection) {
  struct Row {
    int32_t kind, direction;
    int32_t anim;
    bool message;
    int32_t crouched;
  };
  const Row rows[] = {
      {0, 1, PopOutLeft, false, 0},  {0, 2, PopOutRight, false, 0}, {0, 3, CoverPopUp, false, 0},
      {0, 0, PopOutLeft, false, 0},  {1, 1, PopOutLeft, false, 0},  {1, 2, PopOutRight, false, 0},
      {1, 3, PopOutLeft, true, 0},   {2, 1, StandCoverBreathe, false, 0}, {3, 2, CrouchCoverBreathe, false, 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << row.kind << "/" << row.direction);
    partner();
    log().clear();
    r->coverKind = row.kind;
    r->crouched = 1 - row.crouched;
    ASSERT_TRUE(r->RequestPop(row.direction));
    EXPECT_EQ(playing(c, ANIM_BODY), anim(row.anim));
    EXPECT_EQ(logged("ERROR:  Pop Dir Up Requested with a STAND_AND_HIDE point"), row.message);
    EXPECT_EQ(r->crouched, row.crouched);
    EXPECT_EQ(r->currentRequest, Request_Pop);
    EXPECT_EQ(r->lastRequest, row.kind <= 1 ? Request_Pop : Request_None);
    EXPECT_EQ(r->popDirection, row.direction);
  }
  // During a boss fight the partner stays down.
  partner();
  startBossFight();
  r->crouched = 0;
  EXPECT_FALSE(r->RequestPop(1));
  EXPECT_EQ(r->crouched, 1);
  EXPECT_EQ(r->currentRequest, Request_None);
}

TEST_F(Partner, DuckingTwiceGoesBackToWhatPlayedBefore) {
  partner();
  c->PlayPlayerAnim(ANIM_BODY, Walk, 1, 1, 1.0f, kDefaultAnimBlend, 1);
  ASSERT_TRUE(r->RequestDuck());
  EXPECT_EQ(playing(c, ANIM_BODY), anim(CrouchBreathe));
  EXPECT_EQ(r->crouched, 1);
  EXPECT_EQ(r->lastRequest, Request_Duck);
  EXPECT_EQ(r->currentRequest, Request_None);
  r->RequestLastRequestRestart();  // the standing request toggles again
  EXPECT_EQ(playing(c, ANIM_BODY), anim(Walk));
  EXPECT_EQ(r->crouched, 0);
}

TEST_F(Partner, AnEvadeIsAChangeOfPostureOneTimeInFour) {
  partner();
  hero = seatHero();
  ai->target = hero;
  EXPECT_FALSE(r->RequestEvade(0, nullptr, 15)) << "never while aiming at the controlled hero";
  ai->target = target;
  ai->state = AI_HIDE;
  EXPECT_FALSE(r->RequestEvade(0, nullptr, 15)) << "never while hiding";
  ai->state = AI_ACTION;
  int accepted = 0;
  for (int i = 0; i < 2000; ++i) {
    r->currentRequest = Request_None;
    if (r->RequestEvade(0, nullptr, 15)) ++accepted;
  }
  EXPECT_NEAR(accepted / 2000.0, 0.25, 0.03);
  // Standing: crouches; the update ends the change in the new rest.
  r->crouched = 0;
  r->currentRequest = Request_None;
  while (!r->RequestEvade(0, nullptr, 15)) {
  }
  EXPECT_EQ(r->crouched, 1);
  EXPECT_EQ(r->evadeEndAnim, CrouchBreathe);
  EXPECT_EQ(r->currentRequest, Request_Evade);
  r->Update();
  EXPECT_EQ(r->currentRequest, Request_None);
  EXPECT_EQ(playing(c, ANIM_BODY), anim(CrouchBreathe));
}

TEST_F(Partner, AReloadInCoverIsOwedUntilTheAIWaits) {
  partner(WK_ENFORCER);
  CWeapon* w = c->currentWeapon;
  w->clip = 0;
  ai->state = AI_HIDE;
  ai->internalState = AIS_MOVING;
  EXPECT_FALSE(r->RequestReload());
  EXPECT_EQ(r->reloading, 1);
  EXPECT_EQ(w->clip, 0);
  // A fire request turns into the owed reload, which now waits on the sub-state too.
  EXPECT_EQ(r->RequestFire(ai, false, 5, true), 0);
  EXPECT_EQ(r->firing, 0);
  ai->internalState = AIS_WAITING;
  r->crouched = 1;
  ASSERT_TRUE(r->RequestReload());
  EXPECT_EQ(r->reloading, 0);
  EXPECT_EQ(w->clip, WeaponStatsTable[WK_ENFORCER].ClipSize) << "refilled at once";
  EXPECT_EQ(playing(c, ANIM_BODY), anim(CrouchCoverReload));
  EXPECT_EQ(r->currentRequest, Request_Reload);
  EXPECT_EQ(r->bodyFlags, 0x1Fu);
  endBodyAnim(c);
  r->Update();
  EXPECT_EQ(r->currentRequest, Request_None);
  EXPECT_EQ(playing(c, ANIM_BODY_CALLBACK), anim(CrouchCoverBreathe));
}

// The partner as the game has him (one of the heroes' class, AI-driven) fires
// his clip dry: the weapon system asks him to reload, and he does so through
// his reload request, with its animation, not by a silent refill alone.
TEST_F(Partner, HisEmptyClipIsReloadedThroughHisReloadRequest) {
  seatHero();
  auto* hero = new TestHero("partner", CK_DRESKO);
  characters.push_back(hero);
  hero->m_flags |= CTNODE_ENABLED;
  requesttest::BindFigure(hero, requesttest::FigureImage(std::vector<std::string>(std::begin(kHeroAnimNames), std::end(kHeroAnimNames))),
             &blocks);
  c = hero;
  r = new CCharacterRequestBuddy(hero);
  requests.push_back(r);
  hero->request = r;
  ai = giveAI(hero);
  CWeapon* w = giveWeapon(hero, WK_PISTOL_9MM, 40, 1);
  w->owner = hero;
  r->Update();
  ASSERT_EQ(r->currentRequest, Request_None);
  r->reloading = 1;
  TheWeaponSystem.SpendRound(w);
  EXPECT_EQ(r->currentRequest, Request_Reload);
  EXPECT_EQ(playing(hero, ANIM_BODY), anim(Reload));
  EXPECT_EQ(r->reloading, 0) << "the reload owed is the one taken";
  EXPECT_EQ(w->clip, WeaponStatsTable[WK_PISTOL_9MM].ClipSize);
}

TEST_F(Partner, IdleRestsAndVariesWhenNoTarget) {
  partner();
  EXPECT_FALSE(r->RequestIdle()) << "not while the AI has a target";
  ai->hasTarget = 0;
  ASSERT_TRUE(r->RequestIdle());
  EXPECT_EQ(playing(c, ANIM_BODY), anim(StandBreathe));
  EXPECT_EQ(r->currentRequest, Request_Idle);
  EXPECT_EQ(r->lastRequest, Request_None) << "Idle leaves the last request";
  EXPECT_GE(r->idleInterval, 2.0f);
  EXPECT_LE(r->idleInterval, 4.0f);
  EXPECT_FALSE(r->RequestIdle()) << "already idle";
  // Breathing long enough plays one of the idle variations.
  FrameTime = 0.5f;
  for (int i = 0; i < 10 && playing(c, ANIM_BODY) == anim(StandBreathe); ++i) r->Update();
  const std::string now = playing(c, ANIM_BODY);
  EXPECT_TRUE(now == anim(Idle01) || now == anim(Idle02) || now == anim(Idle03)) << now;
}

}  // namespace

namespace {

class PartnerCover : public Partner {
 protected:
  void SetUp() override {
    Partner::SetUp();
    TexpInstallGameExports();  // the level classes' chain of bases
  }
  void TearDown() override {
    // The node would own its class block: it is the test's to delete.
    for (auto& p : points) p->m_class = nullptr;
    points.clear();  // made on the engine heap: gone before it is
    props.clear();
    Partner::TearDown();
  }
  // An action point of a cover kind, 100 units ahead, facing back at the partner.
  HidingPointEntity* point(int32_t kind) {
    points.push_back(std::make_unique<ActionPointEntity>());
    props.push_back(std::make_unique<texp_ActionPointEntity>());
    props.back()->m_type = kind;
    HidingPointEntity* p = points.back().get();
    p->m_class = props.back().get();
    p->part.transform.position = pointAt(c, 0.0f, 100.0f);
    return p;
  }
  std::vector<std::unique_ptr<ActionPointEntity>> points;
  std::vector<std::unique_ptr<texp_ActionPointEntity>> props;
};

TEST_F(PartnerCover, HidingPlaysTheTransitionAndRestByCoverKind) {
  struct Row {
    int32_t kind, popDirection, crouchedBefore;
    const char* body;   // what channel 2 plays at once
    int32_t crouched;   // after
    int32_t current;    // Hide, or None for kind 3
  };
  const Row rows[] = {
      {0, 1, 0, "p_1h_s_wb_popinleft", 1, Request_Hide},
      {0, 2, 0, "p_1h_s_wb_popinright", 1, Request_Hide},
      {0, 0, 0, "p_1h_c_wb_breathe", 1, Request_Hide},
      {1, 1, 1, "p_1h_s_wb_popinleft", 0, Request_Hide},
      {1, 0, 0, "p_1h_s_wb_breathe", 0, Request_Hide},
      {1, 0, 1, "p_1h_c_wb_breathe", 0, Request_Hide},
      {2, 1, 1, "p_1h_s_wb_breathe", 0, Request_Hide},
      {3, 2, 0, "p_1h_c_wb_breathe", 1, Request_None},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << row.kind << "/" << row.popDirection << "/" << row.crouchedBefore);
    partner();
    r->popDirection = row.popDirection;
    r->crouched = row.crouchedBefore;
    ASSERT_TRUE(r->RequestHide(point(row.kind), nullptr));
    EXPECT_EQ(r->coverKind, row.kind);
    EXPECT_EQ(playing(c, ANIM_BODY), row.body);
    EXPECT_EQ(r->crouched, row.crouched);
    EXPECT_EQ(r->currentRequest, row.current);
    EXPECT_EQ(r->lastRequest, Request_Hide);
    EXPECT_FALSE(r->RequestHide(point(row.kind), nullptr)) << "hiding again waits for another request";
  }
  // Hide ends once the body is aligned: at the latest when the transition is over.
  partner();
  r->popDirection = 1;
  ASSERT_TRUE(r->RequestHide(point(0), nullptr));
  EXPECT_EQ(r->bodyFlags, 0x08u);
  r->Update();
  EXPECT_EQ(r->currentRequest, Request_Hide);
  ASSERT_TRUE(finishBodyAnim(c));
  r->Update();
  EXPECT_EQ(r->currentRequest, Request_None);
  EXPECT_EQ(playing(c, ANIM_BODY), anim(CrouchCoverBreathe)) << "the queued rest follows the transition";
}

TEST_F(Partner, TurnsOnTheSpotWithTheTurnAnimationsAndLetsThemRunOut) {
  partner();
  ai->hasTarget = 0;
  ASSERT_TRUE(r->RequestIdle());
  r->SetFlags(0x0F);
  struct Row {
    int32_t crouched;
    float degrees;
  };
  for (const Row& row : {Row{0, 60.0f}, Row{0, -60.0f}, Row{1, 60.0f}}) {
    SCOPED_TRACE(testing::Message() << row.crouched << " " << row.degrees);
    r->crouched = row.crouched;
    r->turningInPlace = 0;
    r->aimPoint = pointAt(c, row.degrees, 1000.0f);
    float a = 0.0f;
    r->IsPointWithinAngle(&r->aimPoint, &a, 90.0f);
    r->PostUpdate();  // latches
    const int32_t t = r->PostUpdate();
    ASSERT_EQ(t, a > 0.0f ? 1 : -1);
    const int32_t expected = t < 0 ? (row.crouched ? CrouchTurnRight : TurnRight)
                                   : (row.crouched ? CrouchTurnLeft : TurnLeft);
    EXPECT_EQ(playing(c, ANIM_BODY), anim(expected));
    EXPECT_EQ(r->turnAnim, c->GetPlayingAnim(ANIM_BODY));
    // Facing the point again: back to the rest.
    for (int i = 0; i < 120 && r->turningInPlace; ++i) r->PostUpdate();
    r->PostUpdate();
    EXPECT_EQ(playing(c, ANIM_BODY), anim(StandBreathe));
  }
  // Dropping the report while a turn loops: the turn animation runs out.
  r->crouched = 0;
  r->turningInPlace = 0;
  r->aimPoint = pointAt(c, 80.0f, 1000.0f);
  r->PostUpdate();
  r->PostUpdate();
  ASSERT_TRUE(c->animController->IsLooping(ANIM_BODY));
  r->SetFlags(0x09);
  EXPECT_FALSE(c->animController->IsLooping(ANIM_BODY));
  EXPECT_EQ(r->bodyFlags, 0x09u);
}

TEST_F(Partner, LooksAroundAgainAtRandomIntervals) {
  partner();
  ASSERT_TRUE(r->RequestLookAround());
  EXPECT_EQ(playing(c, ANIM_BODY), anim(LookAround));
  EXPECT_EQ(r->currentRequest, Request_LookAround);
  EXPECT_GE(r->idleInterval, 10.0f);
  EXPECT_LE(r->idleInterval, 40.0f);
  endBodyAnim(c);
  c->PlayPlayerAnim(ANIM_BODY, StandBreathe, 1, 1, 1.0f, kDefaultAnimBlend, 1);
  const int steps = int(std::ceil(r->idleInterval / 0.1f)) + 1;
  for (int i = 0; i < steps; ++i) r->Update();
  EXPECT_EQ(playing(c, ANIM_BODY), anim(LookAround)) << "the clock runs in steps of 0.1 an update";
  EXPECT_EQ(r->currentRequest, Request_LookAround) << "it lasts until replaced";
  startBossFight();
  r->currentRequest = Request_None;
  EXPECT_FALSE(r->RequestLookAround());
}

}  // namespace

// The request base on a bound figure: which class each kind of character
// gets, construction with and without a spine, the aim clock, the slerped
// turn and what the body aims at while it runs, the angle test's open
// bounds, the body-turn latch with its report, the neck's limits, the
// restart of the last request, the base's refusals, crowding behind someone
// in the way, the dispatcher's fade-out death, the characters' hooks that
// make the request object by kind and read it, the alignment over an
// animation and the path test against a hero near the way; the weapons'
// bones, the status icon's and the thought bubble's head taken from a model
// bound anew.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/actor/zactor.h"
#include "game/ai/bossai.h"
#include "game/ai/bossgrell.h"
#include "game/ai/enemyrequest.h"
#include "game/ai/npcentity.h"
#include "game/ai/thoughtbubble.h"
#include "game/ai/request.h"
#include "game/ai/requestbuddy.h"
#include "game/characters/animnames.h"
#include "game/characters/player.h"
#include "game/shell/gamesettings.h"
#include "game/shell/resourceactor.h"
#include "game/shell/util.h"
#include "request_fixture.h"

namespace {

using requesttest::RequestTest;

class RequestBase : public RequestTest {
 protected:
  CCharacterRequest* request(CharacterEntity* c) {
    auto* r = new CCharacterRequest(c);
    requests.push_back(r);
    c->request = r;
    return r;
  }
  CharacterEntity* figure(int32_t kind = CK_RUSSIAN_LIGHT) { return make(kind, EKF_NONPLAYABLE | EKF_ENEMY); }
  static float heading(const CharacterEntity* c) { return HeadingOfRotation(&c->transform.rotation); }
};

TEST_F(RequestBase, EachKindGetsItsRequestClass) {
  const RequestClass expected[] = {
      REQUESTCLASS_ENEMY,   REQUESTCLASS_ENEMY,   REQUESTCLASS_PARTNER, REQUESTCLASS_PARTNER, REQUESTCLASS_ENEMY,
      REQUESTCLASS_ENEMY,   REQUESTCLASS_ENEMY,   REQUESTCLASS_ENEMY,   REQUESTCLASS_ENEMY,   REQUESTCLASS_ENEMY,
      REQUESTCLASS_ENEMY,   REQUESTCLASS_ENEMY,   REQUESTCLASS_ENEMY,   REQUESTCLASS_BOSS,    REQUESTCLASS_ENEMY,
      REQUESTCLASS_BOSS,    REQUESTCLASS_BOSS,    REQUESTCLASS_BOSS,    REQUESTCLASS_BOSS,    REQUESTCLASS_ENEMY,
      REQUESTCLASS_NONE,
  };
  for (int32_t kind = 0; kind <= CK_CUTSCENE; ++kind) EXPECT_EQ(RequestClassOfKind(kind), expected[kind]) << kind;
}

TEST_F(RequestBase, ConstructionStartsWithBodyAimingOffAndTouchesNoBone) {
  CharacterEntity* c = figure();
  CCharacterRequest* r = request(c);
  EXPECT_EQ(r->bodyFlags, 0x80u);
  EXPECT_EQ(r->fireAnimId, 6);
  EXPECT_EQ(r->aimAnimId, 6);
  EXPECT_EQ(r->burstLength, 5);
  EXPECT_EQ(r->speedScale, 1.0f);
  EXPECT_EQ(r->currentRequest, Request_None);
  EXPECT_NE(r->spineNode, nullptr);
  EXPECT_NE(r->neckNode, nullptr);
  // Aiming off: a point far to the side changes nothing.
  r->aimPoint = pointAt(c, 80.0f, 300.0f);
  const ZMatrix before = c->bones[BONE_SPINE]->offset;
  EXPECT_EQ(r->PostUpdate(), 0);
  EXPECT_EQ(std::memcmp(&before, &c->bones[BONE_SPINE]->offset, sizeof before), 0);
  EXPECT_EQ(r->yawCurrent, 0.0f);
}

TEST_F(RequestBase, AMissingSpineIsLoggedAndTheBodyWorkIsSkipped) {
  CharacterEntity* c = make(CK_RUSSIAN_LIGHT, EKF_NONPLAYABLE | EKF_ENEMY, "bip01 spine");
  CCharacterRequest* r = request(c);
  EXPECT_TRUE(logged("*** ERROR *** Unable to find body node on 'figure'")) << log();
  EXPECT_EQ(r->spineNode, nullptr);
  // Every spine operation goes on without it.
  r->SetFlags(0x0F);
  r->aimPoint = pointAt(c, 20.0f, 300.0f);
  for (int i = 0; i < 5; ++i) r->Update();
  r->ResetBodyAim();
  r->PitchNeckToTarget();
  SUCCEED();
}

TEST_F(RequestBase, AimEndsOnTheFiftyFirstUpdateAndThenPlaysTheFireAnimation) {
  CharacterEntity* c = figure();
  CCharacterRequest* r = request(c);
  ASSERT_TRUE(r->RequestAim());
  EXPECT_EQ(playing(c, ANIM_UPPER), kEnemyAnimNames[EnemyAnim::e_1h_s_breathe]);
  r->firing = 1;
  r->fireAnimId = EnemyAnim::e_1h_s_aim;
  int ended = 0;
  for (int i = 1; i <= 60 && ended == 0; ++i) {
    // UpdateAim alone: the dispatcher would also run the (empty) fire update.
    r->UpdateAim();
    if (r->currentRequest == Request_None) ended = i;
  }
  EXPECT_EQ(ended, 51);
  EXPECT_EQ(playing(c, ANIM_UPPER), kEnemyAnimNames[EnemyAnim::e_1h_s_aim]);
}

TEST_F(RequestBase, TurnToPointEasesInFourUpdatesAndAimsAtThePointMeanwhile) {
  CharacterEntity* c = figure();
  CCharacterRequest* r = request(c);
  const ZVector target = pointAt(c, 90.0f, 400.0f);
  // Ignored while firing.
  r->firing = 1;
  r->RequestTurnToPoint(&target, 0.25f);
  EXPECT_EQ(r->currentRequest, Request_None);
  r->firing = 0;
  r->RequestTurnToPoint(&target, 0.25f);
  ASSERT_EQ(r->currentRequest, Request_TurnToPoint);
  EXPECT_EQ(r->lastRequest, Request_TurnToPoint);
  // The body aims at the point being turned to, not at an orientation.
  EXPECT_EQ(r->turnTarget.x, target.x);
  EXPECT_EQ(r->turnTarget.z, target.z);
  r->SetFlags(0x01);
  // A second turn while one runs is ignored.
  const ZVector other = pointAt(c, -90.0f, 400.0f);
  r->RequestTurnToPoint(&other, 0.5f);
  EXPECT_EQ(r->turnTarget.x, target.x);
  int updates = 0;
  while (r->currentRequest == Request_TurnToPoint && updates < 10) {
    r->Update();
    ++updates;
  }
  EXPECT_EQ(updates, 4);
  float a = 1.0f;
  r->IsPointWithinAngle(&target, &a, 90.0f);
  EXPECT_NEAR(a, 0.0f, 0.02f) << "the body faces the point";
  EXPECT_GT(std::fabs(r->yawTarget), 0.0f) << "the spine followed the point during the turn";
}

TEST_F(RequestBase, PointsWithinAnAngleAreStrictlyInside) {
  CharacterEntity* c = figure();
  CCharacterRequest* r = request(c);
  struct Row {
    float degrees, half;
    bool inside;
  };
  const Row rows[] = {{0, 30, true},   {29.5f, 30, true}, {30.5f, 30, false}, {-29.5f, 30, true},
                      {-30.5f, 30, false}, {44, 45, true}, {46, 45, false},  {179, 90, false}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.degrees);
    const ZVector p = pointAt(c, row.degrees, 500.0f);
    float a = 99.0f;
    EXPECT_EQ(r->IsPointWithinAngle(&p, &a, row.half), row.inside);
    EXPECT_NEAR(std::fabs(a), std::fabs(row.degrees) * 0.017453292f, 1e-3f);
  }
  // On the bound itself: the angle equals the half-angle and is not inside.
  const ZVector p = pointAt(c, 30.0f, 500.0f);
  float a = 0.0f;
  r->IsPointWithinAngle(&p, &a, 30.0f);
  EXPECT_FALSE(r->IsPointWithinAngle(&p, nullptr, std::fabs(a) / 0.017453292f));
}

TEST_F(RequestBase, TheBodyTurnStartsBeyondThirtyOneDegreesAndRunsDownToFive) {
  CharacterEntity* c = figure();
  CCharacterRequest* r = request(c);
  r->SetFlags(0x04);
  // 30.5 degrees off: no turn, nothing reported.
  r->aimPoint = pointAt(c, 30.5f, 1000.0f);
  EXPECT_EQ(r->PostUpdate(), 0);
  EXPECT_EQ(r->turningInPlace, 0);
  // 32 degrees: latched; the first update latches, the next turn and report.
  r->aimPoint = pointAt(c, 32.0f, 1000.0f);
  float a = 0.0f;
  r->IsPointWithinAngle(&r->aimPoint, &a, 90.0f);
  EXPECT_EQ(r->PostUpdate(), 0);
  EXPECT_EQ(r->turningInPlace, 1);
  const float before = heading(c);
  const int32_t t = r->PostUpdate();
  EXPECT_EQ(t, a > 0.0f ? 1 : -1);
  EXPECT_NEAR(std::fabs(AngleDifference(heading(c), before)), FrameTime * 6.2831855f, 1e-4f)
      << "at most one full turn a second";
  // Keeps turning below 31 degrees until inside 5.
  int frames = 0;
  while (r->turningInPlace && frames < 120) {
    r->PostUpdate();
    ++frames;
  }
  r->IsPointWithinAngle(&r->aimPoint, &a, 90.0f);
  EXPECT_LT(std::fabs(a), 0.0872665f);
  EXPECT_GT(frames, 2);
  // Without the turn bits the latch is dropped.
  r->turningInPlace = 1;
  r->SetFlags(0x01);
  r->PostUpdate();
  EXPECT_EQ(r->turningInPlace, 0);
}

TEST_F(RequestBase, NeckPitchIsLimitedByKindAndSmoothedByAQuarter) {
  struct Row {
    int32_t kind;
    float limit;
  };
  for (const Row& row : {Row{CK_FENWALD, 0.5235988f}, Row{CK_DRESKO, 0.5235988f}, Row{CK_RUSSIAN_LIGHT, 0.8726646f}}) {
    SCOPED_TRACE(row.kind);
    CharacterEntity* c = figure(row.kind);
    CCharacterRequest* r = request(c);
    r->SetFlags(0x08);
    // Far below the neck: the pitch is steep and clamped.
    r->aimPoint = pointAt(c, 0.0f, 50.0f);
    r->aimPoint.y -= 2000.0f;
    r->PostUpdate();
    EXPECT_NEAR(std::fabs(r->pitchTarget), row.limit, 1e-5f);
    EXPECT_NEAR(r->pitchCurrent, r->pitchTarget * 0.25f, 1e-6f);
    // Hold: straight ahead.
    r->SetFlags(0x18);
    r->PostUpdate();
    EXPECT_EQ(r->pitchTarget, 0.0f);
  }
}

TEST_F(RequestBase, RestartingTheLastRequest) {
  CharacterEntity* c = figure();
  CCharacterRequest* r = request(c);
  r->lastRequest = Request_Peak;
  r->RequestLastRequestRestart();
  EXPECT_TRUE(logged("*** ERROR *** Unknown last request state in CCharacterRequest::RequestLastRequestRestart"));
  log().clear();
  for (int32_t last : {int32_t(Request_Death), int32_t(Request_Hide), int32_t(Request_GoToPoint)}) {
    r->lastRequest = last;
    r->currentRequest = Request_None;
    r->RequestLastRequestRestart();
    EXPECT_EQ(r->currentRequest, Request_None) << last;
  }
  EXPECT_FALSE(logged("Unknown last request"));
  r->lastRequest = Request_Enraged;  // above 15
  r->RequestLastRequestRestart();
  EXPECT_TRUE(logged("Unknown last request"));
  r->lastRequest = Request_Aim;
  r->RequestLastRequestRestart();
  EXPECT_EQ(r->currentRequest, Request_Aim);
}

TEST_F(RequestBase, TheBaseRefusesWhatItCannotDoAndChangesNothing) {
  CharacterEntity* c = figure();
  CCharacterRequest* r = request(c);
  const ZVector p = pointAt(c, 0.0f, 100.0f);
  EXPECT_FALSE(r->RequestPickup(nullptr));
  EXPECT_EQ(r->RequestFire(nullptr, true, 5, true), 0);
  EXPECT_EQ(r->RequestStruck(&p, nullptr), 0);
  EXPECT_FALSE(r->RequestDeath(nullptr, &p, nullptr));
  EXPECT_FALSE(r->RequestHide(nullptr, nullptr));
  EXPECT_FALSE(r->RequestPop(1));
  EXPECT_FALSE(r->RequestGoToPoint(&p));
  EXPECT_FALSE(r->RequestStepToPoint(&p));
  EXPECT_FALSE(r->RequestLookAround());
  EXPECT_FALSE(r->RequestEvade(0, &p, 15));
  EXPECT_FALSE(r->RequestDuck());
  EXPECT_FALSE(r->RequestSurrender(nullptr));
  EXPECT_FALSE(r->RequestPlayAnim(0, nullptr));
  EXPECT_EQ(r->currentRequest, Request_None);
  EXPECT_EQ(r->lastRequest, Request_None);
  EXPECT_EQ(r->firing, 0);
  // The standing requests it does take.
  EXPECT_TRUE(r->RequestIdle());
  EXPECT_EQ(r->lastRequest, Request_Idle);
  EXPECT_EQ(r->currentRequest, Request_None);
}

TEST_F(RequestBase, AFadingBodyIsDeclaredDeadUnlessItIsDyingAlready) {
  struct Row {
    int32_t current;
    bool markedDead;
  };
  for (const Row& row : {Row{Request_Idle, true}, Row{Request_Death, false}, Row{Request_Surrender, false}}) {
    SCOPED_TRACE(row.current);
    CharacterEntity* c = figure();
    CCharacterRequest* r = request(c);
    c->collisionFlags |= CF_COLLIDABLE;
    r->currentRequest = row.current;
    c->model->SetOpacity(0.5f);
    r->Update();
    // Marking dead takes the body out of the collisions and hides it.
    EXPECT_EQ((c->collisionFlags & CF_COLLIDABLE) == 0, row.markedDead);
    EXPECT_EQ(c->model->opacity == 0.0f, row.markedDead);
  }
}

TEST_F(RequestBase, CrowdingSlowsBehindSomeoneInTheWayAndHoldsInTheGap) {
  CharacterEntity* c = figure();
  CCharacterRequest* r = request(c);
  // A hero stands 85 units straight ahead.
  auto* hero = new PlayerEntity("dresko", CK_DRESKO);
  PlayerEntity* savedHeroes[2] = {PlayerEntity::heroes[0], PlayerEntity::heroes[1]};
  PlayerEntity::heroes[0] = hero;
  PlayerEntity::heroes[1] = nullptr;
  hero->transform.position = pointAt(c, 0.0f, 85.0f);
  FrameTime = 0.02f;
  r->UpdateCrowdSpeed(true);
  EXPECT_NEAR(r->speedScale, 0.97f, 1e-5f) << "limits 140 and 150: slows by 1.5 a second";
  for (int i = 0; i < 100; ++i) r->UpdateCrowdSpeed(true);
  // It stops falling once 80 + 60 x scale is no longer above 85.
  EXPECT_LE(80.0f + 60.0f * r->speedScale, 85.0f + 1e-4f);
  EXPECT_GT(r->speedScale, 0.083f - 0.03f);
  const float held = r->speedScale;
  r->UpdateCrowdSpeed(true);
  EXPECT_EQ(r->speedScale, held);
  // Heroes left out, or nobody ahead: back up by 2 a second to 1.0.
  r->UpdateCrowdSpeed(false);
  EXPECT_NEAR(r->speedScale, held + 0.04f, 1e-5f);
  hero->transform.position = pointAt(c, 180.0f, 85.0f);
  for (int i = 0; i < 50; ++i) r->UpdateCrowdSpeed(true);
  EXPECT_EQ(r->speedScale, 1.0f);
  PlayerEntity::heroes[0] = savedHeroes[0];
  PlayerEntity::heroes[1] = savedHeroes[1];
  delete hero;
}

}  // namespace

namespace {

using requesttest::RequestTest;

class RequestHooks : public RequestTest {};

// The request objects as the game makes them, and no controllers.
struct RequestsByKind : CharacterControllers {
  void GiveAI(CharacterEntity*) override {}
  void GiveRequestHandler(CharacterEntity* c) override { c->request = CreateCharacterRequest(c); }
  CharacterEntity* CreateNonPlayable(const char*, int32_t, int32_t) override { return nullptr; }
  void LoadSpeakerBank(int32_t) override {}
  bool BossFightRuns() const override { return false; }
  void ReportWaveKill(CharacterEntity*) override {}
};

TEST_F(RequestHooks, TheCharacterMakesItsRequestObjectByKindAndReportsThroughIt) {
  RequestsByKind makers;
  SetCharacterControllers(&makers);
  CharacterEntity* partner = make(CK_DRESKO, EKF_PLAYER);
  CharacterEntity* enemy = make(CK_RUSSIAN_LIGHT, EKF_NONPLAYABLE | EKF_ENEMY);
  CharacterEntity* officer = make(CK_POLICE, EKF_NONPLAYABLE | EKF_NPC);
  // A boss gets the request class registered for its kind, none without one.
  RegisterBossRequestMaker(CK_GRELL, nullptr);
  CharacterEntity* boss = make(CK_GRELL, EKF_NONPLAYABLE | EKF_ENEMY | EKF_BOSS);
  RegisterGrellRequest();
  CharacterEntity* grell = make(CK_GRELL, EKF_NONPLAYABLE | EKF_ENEMY | EKF_BOSS);
  CharacterEntity* actor = make(CK_CUTSCENE, EKF_NOAI);
  EXPECT_NE(dynamic_cast<CCharacterRequestBuddy*>(partner->request.get()), nullptr);
  EXPECT_NE(dynamic_cast<CCharacterRequestEnemy*>(enemy->request.get()), nullptr);
  EXPECT_NE(dynamic_cast<CCharacterRequestEnemy*>(officer->request.get()), nullptr);
  EXPECT_EQ(boss->request, nullptr) << "a boss without its class registered has none";
  EXPECT_NE(dynamic_cast<CCharacterRequestGrell*>(grell->request.get()), nullptr);
  EXPECT_EQ(actor->request, nullptr);
  // The character reads the request numbers through its handler; marking it
  // dead puts its request into Death, current and last.
  CharacterRequestHandler* handler = enemy->request.view();
  EXPECT_EQ(handler->CurrentRequestId(), Request_None);
  enemy->MarkDead();
  EXPECT_EQ(handler->CurrentRequestId(), Request_Death);
  EXPECT_EQ(handler->LastRequestId(), Request_Death);
  // A rebound model gives the request its bones again.
  CCharacterRequest* r = partner->request;
  r->spineNode = nullptr;
  partner->ResolveBones();
  EXPECT_EQ(r->spineNode, partner->bones[BONE_SPINE]);
  SetCharacterControllers(nullptr);
}

}  // namespace

namespace {

class RequestBody : public requesttest::RequestTest {
 protected:
  CCharacterRequest* request(CharacterEntity* c) {
    auto* r = new CCharacterRequest(c);
    requests.push_back(r);
    c->request = r;
    return r;
  }
};

TEST_F(RequestBody, AlignmentEndsWhenItsAnimationIsReplacedAndTurnsAtMostATenthARadian) {
  CharacterEntity* c = make(CK_RUSSIAN_LIGHT, EKF_NONPLAYABLE | EKF_ENEMY);
  CCharacterRequest* r = request(c);
  c->PlayEnemyAnim(ANIM_BODY, EnemyAnim::e_1h_s_aim, 0, 0, 1.0f, kDefaultAnimBlend);
  const ZVector at = pointAt(c, 0.0f, 50.0f);
  const ZVector facing{1, 0, 0, 1};
  r->BeginAnimAlign(&at, &facing);
  EXPECT_EQ(r->alignAnim, c->GetPlayingAnim(ANIM_BODY));
  const float before = HeadingOfRotation(&c->transform.rotation);
  c->transform.velocity = ZVector{0, 0, 0, 1};
  EXPECT_FALSE(r->UpdateAnimAlign());
  EXPECT_NEAR(std::fabs(AngleDifference(HeadingOfRotation(&c->transform.rotation), before)), 0.1f, 1e-4f);
  // The frame's displacement takes a share of the way to the target.
  const float moved = c->transform.velocity.x * (at.x - c->transform.position.x) +
                      c->transform.velocity.z * (at.z - c->transform.position.z);
  EXPECT_GT(moved, 0.0f);
  c->PlayEnemyAnim(ANIM_BODY, EnemyAnim::e_1h_s_breathe, 1, 0, 1.0f, kDefaultAnimBlend);
  EXPECT_TRUE(r->UpdateAnimAlign()) << "another animation replaced the aligned one";
}

TEST_F(RequestBody, APathIsBlockedByAHeroNearTheSegmentWhenCharactersCount) {
  CharacterEntity* c = make(CK_RUSSIAN_LIGHT, EKF_NONPLAYABLE | EKF_ENEMY);
  CCharacterRequest* r = request(c);
  auto* hero = new PlayerEntity("dresko", CK_DRESKO);
  PlayerEntity* savedHeroes[2] = {PlayerEntity::heroes[0], PlayerEntity::heroes[1]};
  PlayerEntity::heroes[0] = hero;
  PlayerEntity::heroes[1] = nullptr;
  // A step 200 straight ahead (the local offset is turned by the body's
  // heading), 20 above the feet: the hero's place counts within 50 in space.
  const ZVector step{0, 0, -200, 1};
  struct Row {
    float sideways;
    bool characters;
    int32_t blocked;
  };
  for (const Row& row : {Row{30.0f, true, 1}, Row{45.0f, true, 1}, Row{47.0f, true, 0}, Row{60.0f, true, 0}, Row{30.0f, false, 0}}) {
    SCOPED_TRACE(row.sideways);
    ZVector p = pointAt(c, 0.0f, 100.0f);
    const ZVector side = pointAt(c, 90.0f, row.sideways);
    p.x += side.x - c->transform.position.x;
    p.z += side.z - c->transform.position.z;
    hero->transform.position = p;
    EXPECT_EQ(r->IsPathBlocked(&step, 20.0f, row.characters), row.blocked);
  }
  PlayerEntity::heroes[0] = savedHeroes[0];
  PlayerEntity::heroes[1] = savedHeroes[1];
  delete hero;
}

// The character's sector streams out and in: his model instance goes with
// its bones, and the one bound next is another. The weapons he carries take
// the new model's bones, the hand's and the holster's (read whenever the
// controlled hero holsters a gun), never the old ones.
TEST_F(RequestBase, AModelBoundAnewGivesTheWeaponsItsBones) {
  CharacterEntity* c = figure();
  CWeapon* w = giveWeapon(c, WK_RIFLE_AK, 30, 30);
  w->longGun = 1;
  w->holsterBone = c->FindBone("bip01 spine1");
  ASSERT_NE(w->holsterBone, nullptr);
  ResourceActor* first = c->model;
  c->OnModelInstanceReleased(first);
  requesttest::BindFigure(c, requesttest::FigureImage({"e_1h_s_aim"}), &blocks);
  ASSERT_NE(c->model, first);
  EXPECT_EQ(w->attachBone, c->FindBone("rweapon"));
  EXPECT_EQ(w->holsterBone, c->FindBone("bip01 spine1")) << "the holster bone of the model bound now";
  first->Unload();
  delete first;
}

// The status icon over a surrendered enemy, and the developer's thought
// bubble, stand over his head on the model bound now: after his sector has
// streamed out and in, never at a node of the model that went.
TEST_F(RequestBase, TheStatusIconAndTheThoughtBubbleFollowTheHeadOfTheModelBoundAnew) {
  CharacterEntity* c = figure();
  CStatusIcon icon(c);
  CThoughtBubble bubble(c);
  const auto placed = [](ResourceActor* m, float x) {
    m->instance->position = ZVector{x, 0.0f, 0.0f, 1.0f};
    zaUpdateActorInstance(m->instance, 1);
  };
  placed(c->model, 0.0f);
  icon.Update(AI_SURRENDER, 0.1f);
  ResourceActor* first = c->model;
  c->OnModelInstanceReleased(first);
  requesttest::BindFigure(c, requesttest::FigureImage({"e_1h_s_aim"}), &blocks);
  placed(c->model, 3000.0f);
  ZVector head;
  zaNodePointToWorld(c->model->instance, c->FindBone("bip01 head"), &head, nullptr);
  icon.Update(AI_SURRENDER, 0.1f);
  EXPECT_NEAR(icon.position.x, head.x, 1.0f) << "over the head of the model bound now";
  EXPECT_EQ(bubble.HeadNode(), c->FindBone("bip01 head"));
  first->Unload();
  delete first;
}

}  // namespace

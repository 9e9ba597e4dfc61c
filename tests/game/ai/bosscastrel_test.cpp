// Castrel's request object: the health thresholds of his stages, the gun
// growing faster with each stage of the duel, the three shots at the player
// that end a stage, the hits he shrugs off once a stage's threshold has
// passed, the requests he never takes, the crosshair given back with the
// view, and the gun's muzzle on an instance bound anew.
#include <gtest/gtest.h>

#include "game/ai/bossai.h"
#include "game/shell/gamestate.h"
#include "game/shell/gamestatestack.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <memory>
#include <vector>

#include "aibase_fixture.h"
#include "figure_resource.h"
#include "request_fixture.h"
#include "engine/actor/zactor.h"
#include "game/characters/player.h"
#include "game/world/camera.h"
#include "game/ai/bosscastrel.h"
#include "game/characters/characterdamage.h"
#include "game/tovenar/texp_classes.h"
#include "game/entities/props.h"
#include "game/world/collisionvolume.h"
#include "game/world/maingameworld.h"
#include "game/world/worldsector.h"
#include "game/world/worldquery.h"
#include "game/fx/muzzleflashes.h"
#include "tools/assetkit/actr_writer.h"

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
    hero = controlledHero({0, 0, 0, 1}, CK_DRESKO);
    partner = partnerHero({300, 0, 0, 1}, CK_FENWALD);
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

// As the gun is manned the partner runs to his place in the fight: his AI
// rests first, so that its idle request does not stop the run at once.
TEST_F(CastrelRequestTest, ThePartnerRunsToHisPlaceAsTheGunIsManned) {
  CAIBase* ai = brain(partner, AI_RELATIVEFOLLOWPATH);
  ASSERT_NE(ai, nullptr);
  aitest::RecordingRequest* pr = req(partner);
  DestructableEntity place("partner place");
  place.transform.position = ZVector{500, 0, 900, 1};
  pr->calls.clear();
  r->SendPartnerTo(&place);
  EXPECT_EQ(ai->state, AI_IDLE);
  ASSERT_FALSE(pr->calls.empty());
  EXPECT_EQ(pr->calls.back().name, "GoToPoint") << "the run is the last thing asked of him";
  EXPECT_FLOAT_EQ(pr->lastPoint.x, 500.0f);
  EXPECT_FLOAT_EQ(pr->lastPoint.z, 900.0f);
  // With no place linked he only stops.
  pr->calls.clear();
  r->SendPartnerTo(nullptr);
  EXPECT_FALSE(pr->called("GoToPoint"));
}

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
  // He draws standing on the floor, with his health for the last shot.
  r->stage = 13;
  castrel->groundFlags = 0;
  r->RunStage();
  EXPECT_EQ(r->stage, 14);
  EXPECT_NE(castrel->groundFlags & GF_ONGROUND, 0);
  EXPECT_EQ(castrel->health, 100.0f);
  r->gun = gun;
}

}  // namespace

namespace {

TEST(CastrelGun, ItsHeadingReadsBackAsItWasSet) {
  for (float a : {0.0f, 0.008f, 1.0f, 3.0f, 3.5f, 6.275f}) {
    ZQuaternion q;
    zQuaternionRotationY(&q, a);
    EXPECT_NEAR(YawOfRotation(q), a, 1e-4f) << a;
  }
}

TEST_F(CastrelRequestTest, TheGunIsFoundHoweverManySectorsOverlapTheHero) {
  // Seventy small sectors stacked round the hero, the gun in the last of
  // them: more than any fixed list of found sectors would hold.
  MainGameWorld world(nullptr, "w_castrel");
  std::vector<std::unique_ptr<WorldSectorBaseBase>> sectors;
  std::vector<WorldSectorBaseBase*> table;
  for (int i = 0; i < 70; ++i) {
    sectors.push_back(std::make_unique<WorldSectorBaseBase>("part", nullptr, nullptr));
    const float lo[3] = {-50, -50, -50}, hi[3] = {50, 50, 50};
    sectors.back()->GrowBoxes(lo, hi);
    table.push_back(sectors.back().get());
  }
  world.m_sectors = reinterpret_cast<CTWorldSector**>(table.data());
  world.m_sectorCount = int32_t(table.size());
  MainGameWorld* saved = CurrentWorld;
  CurrentWorld = &world;
  r->gun = nullptr;
  gun->SetName("castrel gun");
  gun->m_flags |= CTNODE_ENABLED;
  sectors.back()->entities.push_back(gun);

  r->FindGun();
  EXPECT_EQ(r->gun, gun) << log();

  // The query itself writes no more than it is given room for.
  int32_t found[8];
  std::fill(std::begin(found), std::end(found), -1);
  const float lo[3] = {0, 0, 0}, hi[3] = {1, 1, 1};
  EXPECT_EQ(world.FindSectorsOverlapping(lo, hi, found, 5), 5);
  EXPECT_EQ(found[4], 4);
  EXPECT_EQ(found[5], -1);

  sectors.back()->entities.clear();
  CurrentWorld = saved;
  world.m_sectors = nullptr;
  world.m_sectorCount = 0;
}

TEST_F(CastrelRequestTest, TheGunTurnsStepByStepOntoThePartnerAndFiresAfterItsWait) {
  // Castrel's seat ahead of the hero; the partner off to the side, well
  // round from where the gun faces at first.
  auto* seat = new DestructableEntity("seat");
  seat->transform.position = ZVector{0, 0, 800, 1};
  r->seatPoint = seat;
  partner->transform.position = ZVector{-700, 0, 200, 1};
  r->targetPartner = 1;
  r->fireTimer = 0.0f;
  gun->transform.rotation = ZQuaternion{0, 0, 0, 1};
  int32_t frames = 0;
  while (!r->aimed && frames < 2000) r->UpdateGun(), ++frames;
  ASSERT_TRUE(r->aimed) << "the gun never came round: heading " << r->gunYaw;
  // It came round one step a frame: as many frames as the turn takes.
  const ZVector pivot{0, 170, 800, 1};
  const ZVector to{partner->transform.position.x - pivot.x, 0, partner->transform.position.z - pivot.z, 0};
  float wanted = std::atan2(to.x, to.z);
  if (wanted < 0.0f) wanted += 6.2831855f;
  float turn = std::fabs(wanted);
  if (turn > 3.1415927f) turn = 6.2831855f - turn;
  EXPECT_NEAR(float(frames), turn / gunTurnStep, 3.0f);
  EXPECT_NEAR(YawOfRotation(gun->transform.rotation), wanted, gunTurnStep * 1.5f);
  EXPECT_FLOAT_EQ(r->fireTimer, gunAimWait);
  r->seatPoint = nullptr;
  delete seat;
}

}  // namespace

namespace {

TEST_F(CastrelRequestTest, WhenHeDrawsFirstTheHeroFallsWhateverArmourHeWears) {
  // An armoured hero: a hit of 1000 would take his armour and an eighth of
  // it from his health, and leave him standing.
  texp_DestructableEntity props;
  props.m_health = 300;
  props.m_armour = 100;
  props.m_deathPickup = CTNodeRef{0, nullptr};
  hero->m_class = &props;
  hero->health = 300.0f;
  const auto falls = [] {
    size_t n = 0;
    for (size_t at = log().find("Castrel was quicker"); at != std::string::npos;
         at = log().find("Castrel was quicker", at + 1))
      ++n;
    return n;
  };
  log().clear();
  CastrelKillsHero(castrel, hero);
  EXPECT_EQ(props.m_health, 0);
  EXPECT_EQ(hero->health, 0.0f);
  EXPECT_EQ(hero->destroyed, 1) << "he dies";
  EXPECT_EQ(falls(), 1u);
  EXPECT_EQ(CurrentCharacterHit.attacker, nullptr) << "the hit's context is given back";
  CastrelKillsHero(castrel, hero);
  EXPECT_EQ(falls(), 1u) << "a dead hero is not killed again";
  hero->m_class = nullptr;
}

TEST_F(CastrelRequestTest, AFinalShotThatAlsoKillsHimStillEndsTheStageWithTheLastCutScene) {
  // The stage's videos, as the boss asks for them.
  struct Videos final : BossStage {
    int lastScenes = 0;
    void PlayVideo(int32_t index, int32_t) override { lastScenes += index == 22 ? 1 : 0; }
    void ShowBuddyHealth() override {}
  } videos;
  int& lastScenes = videos.lastScenes;
  SetBossStage(&videos);
  aitest::MainGameFade mainGame;
  ScreenFade& fade = mainGame.fade;

  r->stage = 14;
  WorldHit hit{};
  r->RequestStruck(nullptr, &hit);
  ASSERT_EQ(r->fadeStarted, 1);
  // The same shot killed him: his death takes the request over.
  r->RequestDeath(nullptr, nullptr, nullptr);
  fade.alpha = 0.5f;
  r->UpdateDeath();
  EXPECT_EQ(lastScenes, 0) << "not before the picture is dark enough";
  fade.alpha = 0.7f;
  r->UpdateDeath();
  r->UpdateDeath();
  EXPECT_EQ(lastScenes, 1) << "the last cut-scene, once";

  SetBossStage(nullptr);
}

}  // namespace

namespace {

// The fight holds the current camera while it frames the partner's run and
// the finale, and lets go of its own hold only: a hold it did not set (the
// cover mode's framing) stays.
TEST_F(CastrelRequestTest, TheFightHoldsTheCameraAndLetsGoOnlyOfItsOwnHold) {
  aitest::CurrentCamera current;
  GameCamera& camera = current.camera;
  struct Case {
    const char* what;
    int32_t stage;
    bool partnerRunning;
    int32_t frozenBefore, frozenAfter;
    uint8_t crosshairAfter;  // from none before: the view's hold takes it, its end gives it back
  };
  const Case cases[] = {
      {"a hold the fight did not set stays", 3, false, 1, 1, 0},
      {"the partner's run is framed", 3, true, 0, 1, 0},
      {"the duel again: the fight's own hold lets go", 3, false, 1, 0, 1},
      {"the grenade is framed", 10, false, 0, 1, 0},
      {"the fight's hold lets go once only", 3, false, 1, 0, 1},
      {"and later holds of others stay", 3, false, 1, 1, 0},
      {"framed as the gun goes", 10, false, 0, 1, 0},
      {"Castrel draws: the crosshair is back for the last shot", 13, false, 1, 0, 1},
  };
  auto* player = static_cast<PlayerEntity*>(hero);
  for (const Case& c : cases) {
    r->stage = c.stage;
    r->stageCounter = 1;
    partner->request->currentRequest = c.partnerRunning ? Request_GoToPoint : Request_None;
    camera.frozen = c.frozenBefore;
    player->crosshairEnabled = 0;
    r->Update();
    EXPECT_EQ(camera.frozen, c.frozenAfter) << c.what;
    EXPECT_EQ(player->crosshairEnabled, c.crosshairAfter) << c.what;
    if (c.partnerRunning) {
      EXPECT_FLOAT_EQ(r->fireTimer, gunFireInterval) << c.what;
    }
  }
  partner->request->currentRequest = Request_None;
}

// While the fight frames the view the controlled hero's stunt arm goes, and
// his own body comes back with it: the arm left standing in for the body
// would be taken for the body the next time the arm is shown.
TEST_F(CastrelRequestTest, TheFramedViewGivesTheHeroHisBodyBack) {
  ASSERT_EQ(zaInitActorModule(), 1);
  std::vector<void*> blocks;
  auto* player = new PlayerEntity("dresko", CK_DRESKO);
  PlayerEntity* const savedHeroes[2] = {PlayerEntity::heroes[0], PlayerEntity::heroes[1]};
  const int32_t savedControlled = PlayerEntity::controlledHero;
  PlayerEntity::heroes[0] = player;
  PlayerEntity::controlledHero = 0;
  player->model = shelltest::LoadFigureResource(player, requesttest::FigureImage({"breathe"}), "dresko", &blocks);
  player->stuntArmModel = shelltest::LoadFigureResource(player, requesttest::FigureImage({"arm"}), "arm", &blocks);
  ZActor* const body = player->model->instance->model;
  ZActor* const arm = player->stuntArmModel->instance->model;
  ASSERT_NE(body, arm);
  player->SetStuntArmModel(1);
  ASSERT_EQ(player->model->instance->model, arm);

  r->stage = 10;
  r->stageCounter = 1;
  r->Update();
  EXPECT_EQ(player->crosshairEnabled, 0);
  EXPECT_EQ(player->stuntArmShown, 0);
  EXPECT_EQ(player->model->instance->model, body) << "the body is back";
  // Shown again (the cover mode pops him out): it is the arm, and off again the body.
  player->SetStuntArmModel(1);
  EXPECT_EQ(player->model->instance->model, arm);
  player->SetStuntArmModel(0);
  EXPECT_EQ(player->model->instance->model, body);

  ResourceActor* armModel = player->stuntArmModel;
  player->stuntArmModel = nullptr;
  ResourceActor* bodyModel = player->model;
  player->model = nullptr;
  delete player;
  delete armModel;
  delete bodyModel;
  PlayerEntity::heroes[0] = savedHeroes[0];
  PlayerEntity::heroes[1] = savedHeroes[1];
  PlayerEntity::controlledHero = savedControlled;
  for (void* b : blocks) zkHeapFree(b);
  zaShutdownActorModule();
}

// The last stage: his health is the level's, so the player's last shot
// wounds him; the picture fades out at once, not held back for the stage.
TEST_F(CastrelRequestTest, HeDrawsWithTheLevelsHealthAndTheLastShotFadesAtOnce) {
  texp_CharacterEntity* props = castrel->Properties();
  ASSERT_NE(props, nullptr);
  props->m_health = 12;
  castrel->health = 12.0f;
  r->gun = nullptr;
  r->stage = 13;
  r->RunStage();
  r->gun = gun;
  EXPECT_EQ(props->m_health, 100);
  EXPECT_EQ(castrel->health, 100.0f);

  aitest::MainGameFade mainGame;
  ScreenFade& fade = mainGame.fade;
  WorldHit hit{};
  r->RequestStruck(nullptr, &hit);
  EXPECT_EQ(fade.phase, ScreenFade::PHASE_RUNNING);
  EXPECT_FLOAT_EQ(fade.targetAlpha, 1.0f);
  EXPECT_FLOAT_EQ(fade.duration, 1.5f);
}

// The gun's sector streams out and in while the fight runs: the gun model's
// instance that the manning found goes, and another is bound. A shot flashes
// at the muzzle of the instance the gun has now, never at a node of the one
// that went.
TEST_F(CastrelRequestTest, TheGunFiresFromTheMuzzleOfTheInstanceItHasNow) {
  ASSERT_EQ(zaInitActorModule(), 1);
  assetkit::ActrWriter w;
  assetkit::ActrNode post;
  post.name = "gun_post";
  post.position = assetkit::ActrKeyTrack::Constant(0, 0, 0);
  post.orientation = assetkit::ActrOrientationTrack::Keys({{0, {0, 0, 0, 1}}});
  const int root = w.AddNode(post);
  assetkit::ActrNode muzzle;
  muzzle.name = "muzzle";
  muzzle.position = assetkit::ActrKeyTrack::Constant(0, 170, -140);
  muzzle.orientation = assetkit::ActrOrientationTrack::Keys({{0, {0, 0, 0, 1}}});
  w.AddNode(muzzle, root);
  w.SetBounds({-30, 0, -140}, {30, 170, 30});
  const assetkit::Bytes image = w.Build();
  std::vector<void*> blocks;
  ResourceActor* manned = shelltest::LoadFigureResource(castrel, image, "castrel gun", &blocks);
  ResourceActor* again = shelltest::LoadFigureResource(castrel, image, "castrel gun", &blocks);

  // Manned with the first instance (the gun found in the hero's sector).
  MainGameWorld world(nullptr, "w_castrel");
  WorldSectorBaseBase sector("hall", nullptr, nullptr);
  const float lo[3] = {-50, -50, -50}, hi[3] = {50, 50, 50};
  sector.GrowBoxes(lo, hi);
  WorldSectorBaseBase* table[1] = {&sector};
  world.m_sectors = reinterpret_cast<CTWorldSector**>(table);
  world.m_sectorCount = 1;
  MainGameWorld* saved = CurrentWorld;
  CurrentWorld = &world;
  r->gun = nullptr;
  gun->SetName("castrel gun");
  gun->m_flags |= CTNODE_ENABLED;
  gun->m_instance = manned->instance;
  sector.entities.push_back(gun);
  r->FindGun();
  ASSERT_EQ(r->gun, gun) << log();

  // Streamed out and in: the other instance.
  gun->m_instance = again->instance;
  CMuzzleFlashManager flashes;
  r->targetPartner = 1;
  r->FireGun(ZVector{0, 0, -1, 0});
  const CMuzzleFlash* flash = nullptr;
  for (const CMuzzleFlash& f : flashes.flashes)
    if (f.active) flash = &f;
  ASSERT_NE(flash, nullptr) << "the shot flashes";
  EXPECT_EQ(flash->instance, again->instance);
  EXPECT_EQ(flash->gunNode, zaFindNode(again->instance->nodes, "muzzle")) << "the muzzle of the instance bound now";

  gun->m_instance = nullptr;
  sector.entities.clear();
  CurrentWorld = saved;
  world.m_sectors = nullptr;
  world.m_sectorCount = 0;
  for (ResourceActor* m : {manned, again}) {
    m->Unload();
    delete m;
  }
  for (void* b : blocks) zkHeapFree(b);
  zaShutdownActorModule();
}

}  // namespace

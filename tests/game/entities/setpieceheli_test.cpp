// The set-piece helicopter: its triggers ("firestart" twice does nothing
// more, "firestop" without firing nothing), the guns' spin-up and spin-down
// times, the rounds alternating between the guns at 0.025 s, what a round
// does to what it hits (1 to the controlled hero, 50 to others, nothing to a
// strong one; an unknown surface logged), impact effects that end by
// themselves, and a whole flight over the demo
// helicopter: its events open and stop fire and its end switches it off.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/actor/zactor.h"
#include "game/entities/setpieceheli.h"
#include "game/fx/effectdata.h"
#include "game/fx/effectmanager.h"
#include "game/fx/muzzleflashes.h"
#include "game/shell/resourceactor.h"
#include "game/shell/animevents.h"
#include "game/shell/gamesettings.h"
#include "game/tovenar/texp_classes.h"
#include "game/world/collisionvolume.h"
#include "model_fixture.h"
#include "shell_fixture.h"
#include "tools/assetkit/assetkit.h"
#include "tools/demodata/demo_setpiece.h"
#include "tests/game/shell/fake_actorlighting.h"

namespace {

using demodata::DemoSetPieceLayout;
using Heli = SetPieceHelicopterEntity;

// Stands in for the hero the game would be controlling. A test points it at its own target, and
// TearDown clears it so that the next test starts with no hero.
GameEntity* sHero = nullptr;
// Reads sHero afresh on each call, so a test can change the hero between two rounds without
// installing the surroundings again.
class FakeHeliSurroundings final : public SetPieceHeliSurroundings {
 public:
  GameEntity* ControlledHero() override { return sHero; }
};
FakeHeliSurroundings sHeliSurroundings;

class SetPieceHeliTest : public shelltest::ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    TexpInstallGameClasses();
    // A fixed seed makes whatever draws on the random numbers repeat from run to run.
    zSetRandomSeed(1);
    // FrameTime and FrameFactor describe the same frame, 1/60 s long with a factor of 1. Change
    // them together.
    FrameTime = 1.0f / 60.0f;
    FrameFactor = 1.0f;
    SetSetPieceHeliSurroundings(&sHeliSurroundings);
  }
  // The order matters. The helicopters go first, cut off from the instance and class they only
  // borrow: the class is a member of this fixture, and the instance belongs to an entry of models.
  // Only then are the models freed, and the base fixture is torn down last.
  void TearDown() override {
    SetSetPieceHeliSurroundings(nullptr);
    sHero = nullptr;
    for (Heli* h : helis) {
      h->m_instance = nullptr;
      h->m_class = nullptr;
      delete h;
    }
    models.clear();
    ShellTest::TearDown();
  }
  // Makes an enabled helicopter that the fixture deletes in TearDown. With a model it goes through
  // OnSectorActivated, so its nodes can be looked up. Without one only InitGuns runs, which is
  // enough for tests of triggers, timing and damage.
  Heli* heli(bool withModel) {
    auto* h = new Heli("setpiece_heli");
    helis.push_back(h);
    h->m_class = &cls;
    h->m_flags |= CTNODE_ENABLED;
    if (withModel) {
      models.push_back(std::make_unique<shelltest::ModelInstance>(demodata::DemoSetPieceHelicopter(), 2));
      h->m_instance = models.back()->instance;
      h->OnSectorActivated();
    } else {
      h->InitGuns();
    }
    return h;
  }
  texp_SetPieceHelicopterEntity cls;
  std::vector<Heli*> helis;
  std::vector<std::unique_ptr<shelltest::ModelInstance>> models;
};

TEST_F(SetPieceHeliTest, TheEventsPullAndReleaseBothTriggersOnce) {
  Heli* h = heli(false);
  h->OnAnimEvent(nullptr, nullptr, ANIMEVENT_FIRESTOP, nullptr);
  EXPECT_EQ(h->firing, 0) << "firestop without firing";
  EXPECT_FALSE(logged("stops firing"));
  h->OnAnimEvent(nullptr, nullptr, ANIMEVENT_FIRESTART, nullptr);
  EXPECT_EQ(h->firing, 1);
  EXPECT_EQ(h->guns[0].trigger, 1);
  EXPECT_EQ(h->guns[1].trigger, 1);
  // The first firestart has already logged its line, so the log is emptied to let the next check
  // see only what the second one writes.
  log().clear();
  h->OnAnimEvent(nullptr, nullptr, ANIMEVENT_FIRESTART, nullptr);
  EXPECT_FALSE(logged("opens fire")) << "the second firestart does nothing more";
  h->OnAnimEvent(nullptr, nullptr, ANIMEVENT_FIRE, nullptr);
  EXPECT_EQ(h->firing, 1) << "other events do nothing";
  h->OnAnimEvent(nullptr, nullptr, ANIMEVENT_FIRESTOP, nullptr);
  EXPECT_EQ(h->firing, 0);
  EXPECT_EQ(h->guns[0].trigger + h->guns[1].trigger, 0);
}

TEST_F(SetPieceHeliTest, TheGunsSpinUpFireInTurnAndSpinDown) {
  // The expected frames are the whole timer, 1, divided by the step per frame, rounded up. A rate
  // of 0.03, for instance, would give 34 frames at factor 1 and 17 at factor 2.
  struct Case {
    float factor;
    int spinUp, spinDown;  // frames
  } cases[] = {
      {1.0f, int(std::ceil(1.0f / Heli::kSpinUpRate)), int(std::ceil(1.0f / Heli::kSpinDownRate))},
      {2.0f, int(std::ceil(1.0f / (2.0f * Heli::kSpinUpRate))), int(std::ceil(1.0f / (2.0f * Heli::kSpinDownRate)))},
  };
  for (const Case& c : cases) {
    Heli* h = heli(false);
    h->StartFiring();
    // The loops below pass 0 seconds, so only the frame factor moves the guns on. The limit of
    // 1000 frames turns a gun that gets stuck into a failed check instead of an endless loop.
    int frames = 0;
    while (h->guns[0].state != Heli::GUN_FIRING && frames < 1000) h->UpdateGuns(c.factor, 0.0f), ++frames;
    // The frame that takes the timer to 0 turns the gun to Firing.
    EXPECT_EQ(frames, c.spinUp + 1) << c.factor;
    EXPECT_EQ(h->guns[1].state, Heli::GUN_FIRING);
    // Barrel speed is one minus what is left of the timer, times kBarrelSpin, so a timer that has
    // run out means full speed.
    EXPECT_FLOAT_EQ(h->guns[0].spinSpeed, (1.0f - 0.0f) * Heli::kBarrelSpin);
    EXPECT_EQ(h->roundsFired, 0) << "no round while spinning up";
    h->StopFiring();
    frames = 0;
    while (h->guns[0].state != Heli::GUN_IDLE && frames < 1000) h->UpdateGuns(c.factor, 0.0f), ++frames;
    EXPECT_EQ(frames, c.spinDown + 1) << c.factor;
    EXPECT_EQ(h->guns[0].spinSpeed, 0.0f);
  }
}

// The time left over after a round is not carried into the next. At 0.01 s a frame a round comes
// on the third frame, at 0.03 s, so 36 frames give 12 rounds; carrying the spare 0.005 s over
// would give 14. At 0.03 s a frame there is still just one round a frame.
TEST_F(SetPieceHeliTest, BothGunsFiringAlternateARoundEveryQuarterOfATenthOfASecond) {
  struct Case {
    float seconds;  // per frame
    int framesPerRound;
  } cases[] = {{0.025f, 1}, {0.03f, 1}, {0.01f, 3}, {0.005f, 5}};
  for (const Case& c : cases) {
    Heli* h = heli(false);
    h->StartFiring();
    while (h->guns[1].state != Heli::GUN_FIRING) h->UpdateGuns(4.0f, 0.0f);
    // Round by round: left, right, left...
    std::vector<int32_t> order;
    int32_t rounds = h->roundsFired;
    for (int frame = 0; frame < 12 * c.framesPerRound; ++frame) {
      // Read before the update, because firing moves nextGun on to the other gun.
      const int32_t gun = h->nextGun;
      h->UpdateGuns(1.0f, c.seconds);
      if (h->roundsFired != rounds) {
        order.push_back(gun);
        rounds = h->roundsFired;
      }
    }
    ASSERT_EQ(order.size(), 12u) << c.seconds;
    for (size_t i = 0; i < order.size(); ++i) EXPECT_EQ(order[i], int32_t(i % 2)) << c.seconds << " round " << i;
  }
}

TEST_F(SetPieceHeliTest, EachRoundFlashesAtItsGunsMuzzleAndTheDrawTakesTheWarmSideLight) {
  // Static, so that the lambdas below can use them without a capture. Being static they also
  // outlive one run of the test, hence the reset before use.
  static int lightsSet = 0, lightsTaken = 0;
  static ActorLightParameters light{};
  lightsSet = lightsTaken = 0;
  Heli* h = heli(true);
  {
    FakeActorLighting lighting;
    lighting.set = [](const ActorLightParameters& p) { light = p, ++lightsSet; };
    lighting.disable = [] { ++lightsTaken; };
    h->Render();
  }
  EXPECT_EQ(lightsSet, 1);
  EXPECT_EQ(lightsTaken, 1) << "the level's lights come back after the draw";
  EXPECT_EQ(light.red, 127);
  EXPECT_EQ(light.green, 70);
  EXPECT_EQ(light.blue, 30);
  EXPECT_EQ(h->tint[0], 64);

  // Nothing hands this manager to FireShot, so it has to exist before the shots for them to find
  // it. The two shots take its first two slots in order, which is why slot i is compared with gun
  // i.
  CMuzzleFlashManager flashes;
  h->FireShot(0);
  h->FireShot(1);
  for (int i = 0; i < 2; ++i) {
    const CMuzzleFlash& f = flashes.flashes[i];
    EXPECT_EQ(f.active, 1) << i;
    EXPECT_EQ(f.instance, h->m_instance) << i;
    EXPECT_EQ(f.gunNode, h->guns[i].muzzle) << i;
    EXPECT_FLOAT_EQ(f.length, 150.0f);
    EXPECT_EQ(f.red, 127);
    EXPECT_EQ(f.alpha, 95);
  }
}

TEST_F(SetPieceHeliTest, ARoundHurtsTheHeroByOneOthersByFiftyAndSparesTheStrong) {
  // A healthAfter of -1 also sets the starting health to -1, and the row then expects it
  // unchanged. The other rows start at 100. Strengths 5 and 6 sit on either side of the limit, and
  // the unknown surface still does its damage besides being logged.
  struct Case {
    const char* what;
    bool isHero;
    int8_t strength;
    int32_t surface;
    int16_t healthAfter;
    bool unknownSurface;
  } cases[] = {
      {"the controlled hero", true, 0, 0, 99, false},
      {"a crate", false, 1, 0, 50, false},
      {"strength 5", false, 5, 0, 50, false},
      {"strength 6", false, 6, 0, 100, false},
      {"indestructible", false, 1, 0, -1, false},
      {"an unknown surface", false, 1, 99, 50, true},
  };
  Heli* h = heli(false);
  for (const Case& c : cases) {
    log().clear();
    texp_DestructableEntity props;
    props.m_health = c.healthAfter == -1 ? -1 : 100;
    props.m_armour = 0;
    props.m_strength = c.strength;
    props.m_cost = 0;
    props.m_hitSample = 0;
    DestructableEntity target("target");
    target.m_class = &props;
    target.health = 100.0f;
    // Set anew for each row, which also drops the pointer to the previous row's target, by then
    // out of scope.
    sHero = c.isHero ? &target : nullptr;
    CollisionVolume box;
    box.shapeKind = CVS_AABOX;
    WorldHit hit{};
    hit.entity = &target;
    hit.volume = &box;
    hit.contact.point = ZVector{0, 0, 0, 1};
    hit.contact.normal = ZVector{0, 1, 0, 0};
    hit.contact.materialB = c.surface;
    WorldRay ray{};
    // The ray starts 400 units above the contact point and runs 40000 straight down, so it strikes
    // a hundredth of the way along, against a normal that faces it.
    ray.start = ZVector{0, 400, 0, 1};
    ray.vector = ZVector{0, -40000, 0, 1};
    h->ProcessHits(&hit, 1, ray);
    EXPECT_EQ(props.m_health, c.healthAfter) << c.what;
    EXPECT_EQ(logged("ERROR: Unknown Surface Type"), c.unknownSurface)
        << c.what << "\n" << log();
    // The class is a local of this loop, so the target lets go of it before its destructor runs.
    target.m_class = nullptr;
  }
}

TEST_F(SetPieceHeliTest, AFlightOpensAndStopsFireByItsEventsAndSwitchesTheHelicopterOff) {
  Heli* h = heli(true);
  ASSERT_NE(h->nodes[Heli::TOP_ROTOR], nullptr);
  ASSERT_NE(h->guns[0].muzzle, nullptr);
  ASSERT_NE(h->guns[1].barrel, nullptr);
  // Before its flight it waits, rotors turning.
  const float angle = h->rotors[0].angle;
  h->Update();
  EXPECT_TRUE(h->IsEnabled());
  EXPECT_NE(h->rotors[0].angle, angle);
  // An unknown name is refused, and the refusal must not stop the real flight from starting next.
  EXPECT_FALSE(h->PlayFlight(assetkit::StringCRC("nosuchflight"), false));
  ASSERT_TRUE(h->PlayFlight(assetkit::StringCRC(DemoSetPieceLayout::kFlight), false));
  int frames = 0, firstFiring = -1, lastFiring = -1;
  // The bounds start the wrong way round so that the first position sampled replaces both.
  float lowestX = 1e9f, highestX = -1e9f;
  while (h->IsEnabled() && frames < 1000) {
    h->Update();
    if (h->firing && firstFiring < 0) firstFiring = frames;
    if (h->firing) lastFiring = frames;
    ZVector body;
    zaNodePointToWorld(h->m_instance, h->m_instance->nodes, &body, nullptr);
    lowestX = std::fmin(lowestX, body.x), highestX = std::fmax(highestX, body.x);
    ++frames;
  }
  EXPECT_FALSE(h->IsEnabled()) << "switched off when the flight is over";
  EXPECT_NEAR(frames, DemoSetPieceLayout::kFlightFrames, 2);
  EXPECT_NEAR(firstFiring, DemoSetPieceLayout::kFireStartFrame, 2);
  EXPECT_NEAR(lastFiring, DemoSetPieceLayout::kFireStopFrame, 2);
  EXPECT_EQ(h->firing, 0);
  EXPECT_GT(h->roundsFired, 20);
  EXPECT_LT(lowestX, DemoSetPieceLayout::kFlightFromX + 100.0f) << "the body crossed the yard";
  EXPECT_GT(highestX, DemoSetPieceLayout::kFlightToX - 100.0f);
  EXPECT_TRUE(logged("has flown its set piece"));
}

// Each round that strikes metal in view starts its spark and smoke. They
// last as a shot's impact does: after a burst of more rounds than the
// manager has slots, the stage can still start its own effects once the
// impacts have died down.
TEST_F(SetPieceHeliTest, ImpactEffectsEndSoTheStageCanStillStartItsOwn) {
  CEffectData data;
  // The effect globals are swapped for local ones and put back at the end, since data is gone once
  // the test returns.
  CEffectData* const savedData = TheEffectData;
  CEffectManager* const savedManager = ActiveEffectManager;
  TheEffectData = &data;
  ASSERT_EQ(data.ParseScript("\"spark\" SMOKE 1 END 1.0 TIME { 0.0 1 } "
                             "\"bulletsmoke\" SMOKE 1 END 1.0 TIME { 0.0 1 } "
                             "\"levelsmoke\" SMOKE 1 END 1.0 TIME { 0.0 1 } ",
                             1),
            3);
  auto* manager = new CEffectManager;
  ActiveEffectManager = manager;
  Heli* h = heli(false);
  CollisionVolume mesh;
  // The hit has a volume but no entity, so the round strikes plain scenery and only its impact is
  // at stake.
  mesh.shapeKind = CVS_MESH;
  WorldHit hit{};
  hit.volume = &mesh;
  hit.contact.point = ZVector{0, 0, 0, 1};
  hit.contact.normal = ZVector{0, 1, 0, 0};
  hit.contact.materialB = 2;  // metal: "spark" and "bulletsmoke"
  WorldRay ray{};
  ray.start = ZVector{0, 400, 0, 1};
  ray.vector = ZVector{0, -40000, 0, 1};
  for (int round = 0; round < CEffectManager::kDefaultCapacity; ++round) h->ProcessHits(&hit, 1, ray);
  ASSERT_GT(manager->LiveCount(), 0) << "the impacts are shown";
  // Sixty updates at the FrameTime from SetUp make one second.
  for (int frame = 0; frame < 60; ++frame) manager->Update();
  EXPECT_EQ(manager->LiveCount(), 0) << "a second later every impact is over";
  EXPECT_NE(manager->StartEffect("levelsmoke", nullptr, 2.0f), nullptr);
  // Deleted while TheEffectData still points at the data its effects were started from.
  delete manager;
  ActiveEffectManager = savedManager;
  TheEffectData = savedData;
}

}  // namespace

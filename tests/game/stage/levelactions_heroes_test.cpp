// The level script's actions for the heroes and the cameras on two heroes
// made in the test: the field of view (a vertical 0 keeps 4:3), the change of
// the controlled hero (the AI flags swap, the switch request waits for the
// hero's update, the message names the hero asked for; none without a partner),
// the teleport (at once in the second stages of acts 4 and 5, else by the
// hero's update, with or without the fade) facing away from the node, the
// sniper weapon given to the controlled hero, the gas mask found, and the
// developer's teleport, which moves the hero being played.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "game/characters/accessories.h"
#include "game/characters/player.h"
#include "game/characters/shotimpact.h"
#include "game/characters/weaponfiring.h"
#include "game/characters/weaponsystem.h"
#include "game/characters/weapontables.h"
#include "game/entities/pickups.h"
#include "game/entities/smallprops.h"
#include "game/fx/shellmanager.h"
#include "game/shell/gamestate.h"
#include "game/shell/gamesettings.h"
#include "game/shell/gamestats.h"
#include "game/stage/effecthooks.h"
#include "game/stage/levelactions.h"
#include "game/stage/objecthooks_doors.h"
#include "game/stage/maingamestate.h"
#include "game/tovenar/tovenar.h"
#include "game/world/maingameworld.h"
#include "runtime/ctruntime.h"
#include "hero_pair.h"
#include "shell_fixture.h"

namespace {

class HeroActions : public shelltest::ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    TheGameSettings = new GameSettings;
    LinkHeroes();
    ResetWeaponTables();
    TexpInstallGameExports();
    act = CurrentAct, stage = CurrentStage;
    stagetest::MakeHeroPair(heroes);
  }
  void TearDown() override {
    for (PlayerEntity* h : heroes) delete h;
    TheWeaponSystem.Shutdown();
    CurrentAct = act, CurrentStage = stage;
    delete TheGameSettings;
    TheGameSettings = nullptr;
    ShellTest::TearDown();
  }
  PlayerEntity* heroes[2] = {};
  int32_t act = 0, stage = 0;
};

TEST_F(HeroActions, FieldOfViewInDegreesWithAFourByThreeDefault) {
  struct Case {
    float horizontal, vertical, wantX, wantY;
  } cases[] = {
      {60.0f, 45.0f, 1.0471975f, 0.7853981f},
      {60.0f, 0.0f, 1.0471975f, 0.7853981f},  // 0.75 x the horizontal
      {90.0f, 30.0f, 1.5707963f, 0.5235988f},
      {40.0f, 0.0f, 0.6981317f, 0.5235988f},
  };
  for (const Case& c : cases) {
    SetFieldOfView(c.horizontal, c.vertical);
    EXPECT_NEAR(TheGameSettings->targetFovX, c.wantX, 1e-5f) << c.horizontal << " " << c.vertical;
    EXPECT_NEAR(TheGameSettings->targetFovY, c.wantY, 1e-5f) << c.horizontal << " " << c.vertical;
  }
}

TEST_F(HeroActions, ChangingTheCharacterSwapsTheAIAndWaitsForTheHeroesUpdate) {
  for (const int32_t asked : {1, 0}) {
    heroes[0]->aiDriven = 0, heroes[1]->aiDriven = 1;
    heroes[0]->switchRequest = heroes[1]->switchRequest = 0;
    PlayerEntity::controlledHero = 0;
    log().clear();
    ChangeCharacterTo(asked, 0);
    EXPECT_EQ(heroes[0]->aiDriven, 1) << asked;
    EXPECT_EQ(heroes[1]->aiDriven, 0) << asked;
    EXPECT_EQ(heroes[0]->switchRequest, 1) << "control passes on the controlled hero's next update";
    EXPECT_EQ(PlayerEntity::controlledHero, 0) << "not yet";
    EXPECT_TRUE(logged(asked == 0 ? "character switched to DRESKO" : "character switched to FENWALD")) << log();
  }
  // Without a controlled hero nothing changes.
  PlayerEntity::controlledHero = 5;
  heroes[0]->aiDriven = 0;
  ChangeCharacterTo(1, 1);
  EXPECT_EQ(heroes[0]->aiDriven, 0);
  PlayerEntity::controlledHero = 0;

  // A stage with one hero: he stays the player's, and the log says why.
  PlayerEntity::heroes[1] = nullptr;
  heroes[0]->switchRequest = 0;
  log().clear();
  ChangeCharacterTo(1, 0);
  EXPECT_EQ(heroes[0]->aiDriven, 0) << "the only hero is not handed to the AI";
  EXPECT_EQ(heroes[0]->switchRequest, 0);
  EXPECT_TRUE(logged("no other hero")) << log();
  PlayerEntity::heroes[1] = heroes[1];
}

// The gas mask found ends the gas for the hero who wears it: his countdown is
// stopped (it runs out without harming him and no longer shows), and the
// picture's colour comes back; the other hero's countdown is his own.
TEST_F(HeroActions, TheGasMaskFoundStopsTheGasForItsWearer) {
  PickupSurroundings* saved = ThePickupSurroundings();
  InstallPickupSurroundings();
  heroes[0]->StartGasCountdown(5.0f);
  ASSERT_TRUE(heroes[0]->modeFlags & HMF_GAS_RUNNING);
  EXPECT_FLOAT_EQ(TheGameSettings->targetSaturation, 32.0f);
  ThePickupSurroundings()->WearGasMask(heroes[0]);
  // The mask he found is on his face, and one found again is the same mask.
  auto* mask = static_cast<AccessoryRecord*>(heroes[0]->accessories);
  ASSERT_NE(mask, nullptr);
  EXPECT_EQ(mask->kind, ACC_GASMASK);
  EXPECT_EQ(mask->active, 1) << "worn, not kept hidden";
  const int32_t records = TheAccessoriesManager.records.Count();
  ThePickupSurroundings()->WearGasMask(heroes[0]);
  EXPECT_EQ(heroes[0]->accessories, mask);
  EXPECT_EQ(TheAccessoriesManager.records.Count(), records);
  EXPECT_TRUE(heroes[0]->modeFlags & HMF_GAS_STOPPED);
  EXPECT_FLOAT_EQ(TheGameSettings->targetSaturation, 128.0f);
  EXPECT_FLOAT_EQ(TheGameSettings->saturationRate, 0.5f);
  EXPECT_FALSE(heroes[1]->modeFlags & HMF_GAS_STOPPED);
  // A later stop of the countdown finds it stopped already.
  heroes[0]->StopGasCountdown();
  EXPECT_FALSE(heroes[0]->modeFlags & HMF_GAS_RUNNING);
  heroes[0]->accessories = nullptr;
  TheAccessoriesManager.Shutdown();
  SetPickupSurroundings(saved);
}

// What the stage hands the pickups and the foliage: the controlled hero with
// his index (none for a bad index), a hero's speed (0 for anything else), and
// the weapon system's model of an ammunition kind (none outside the kinds).
TEST_F(HeroActions, FoliageAndAmmunitionSeeTheControlledHeroAndTheWeaponsModels) {
  PickupSurroundings* savedPickups = ThePickupSurroundings();
  FoliageSurroundings* savedFoliage = TheFoliageSurroundings();
  const int32_t savedControlled = PlayerEntity::controlledHero;
  InstallPickupSurroundings();
  FoliageSurroundings* foliage = TheFoliageSurroundings();
  ASSERT_NE(foliage, nullptr);
  for (int32_t i : {0, 1, 2}) {
    PlayerEntity::controlledHero = i;
    int32_t index = -1;
    EXPECT_EQ(foliage->ControlledHero(&index), i < 2 ? heroes[i] : nullptr) << i;
    EXPECT_EQ(index, i);
  }
  EXPECT_FLOAT_EQ(foliage->HeroSpeed(heroes[0]), heroes[0]->GetSpeed());
  GameEntity rock("rock");
  EXPECT_EQ(foliage->HeroSpeed(&rock), 0.0f);
  EXPECT_EQ(foliage->HeroSpeed(nullptr), 0.0f);
  ResourceActor* const savedModel = TheWeaponSystem.pickupModel[1];
  TheWeaponSystem.pickupModel[1] = reinterpret_cast<ResourceActor*>(&rock);  // only compared
  PickupSurroundings* pickups = ThePickupSurroundings();
  EXPECT_EQ(pickups->AmmoModel(1), reinterpret_cast<ResourceActor*>(&rock));
  EXPECT_EQ(pickups->AmmoModel(-1), nullptr);
  EXPECT_EQ(pickups->AmmoModel(kAmmoClassCount), nullptr);
  TheWeaponSystem.pickupModel[1] = savedModel;
  PlayerEntity::controlledHero = savedControlled;
  SetFoliageSurroundings(savedFoliage);
  SetPickupSurroundings(savedPickups);
}

TEST_F(HeroActions, TeleportFacesAwayFromTheNodeAtOnceOnlyInTheSecondStagesOfActsFourAndFive) {
  CTWorldNode node;
  node.m_position = ZVector{100.0f, 20.0f, -300.0f, 1.0f};
  zQuaternionRotationY(&node.m_rotation, 0.5f);
  ZQuaternion halfTurn, want;
  zQuaternionRotationY(&halfTurn, 3.14159265f);
  zQuaternionMultiply(&want, &node.m_rotation, &halfTurn);
  struct Case {
    int32_t act, stage, fade;
    bool atOnce;
    int32_t state;  // teleportState left for the hero's update
    uint8_t fadeFlag;
  } cases[] = {
      {4, 2, 0, true, 3, 0}, {5, 2, 1, true, 3, 0},  // the fade flag is ignored
      {1, 1, 0, false, 2, 0}, {4, 1, 0, false, 2, 0}, {3, 2, 0, false, 2, 0},
      {1, 1, 1, false, 0, 1},
  };
  for (const Case& c : cases) {
    PlayerEntity* h = heroes[1];
    h->transform.position = ZVector{0.0f, 0.0f, 0.0f, 1.0f};
    h->teleportState = 3;
    h->teleportFade = 0;
    h->inputLockTimer = 0.0f;
    CurrentAct = c.act, CurrentStage = c.stage;
    TeleportPlayer(1, &node, c.fade);
    const ZVector& p = h->transform.position;
    if (c.atOnce) {
      EXPECT_FLOAT_EQ(p.x, 100.0f) << c.act << "/" << c.stage;
      EXPECT_FLOAT_EQ(p.z, -300.0f) << c.act << "/" << c.stage;
      EXPECT_FLOAT_EQ(h->inputLockTimer, 60.0f);
      EXPECT_NEAR(h->transform.rotation.y, want.y, 1e-5f);
      EXPECT_NEAR(h->transform.rotation.w, want.w, 1e-5f);
    } else {
      EXPECT_FLOAT_EQ(p.x, 0.0f) << "the hero's update moves him";
      EXPECT_FLOAT_EQ(h->teleportPosition.x, 100.0f);
      EXPECT_FLOAT_EQ(h->teleportPosition.z, -300.0f);
      EXPECT_NEAR(h->teleportRotation.y, want.y, 1e-5f);
      EXPECT_NEAR(h->teleportRotation.w, want.w, 1e-5f);
    }
    EXPECT_EQ(h->teleportState, c.state) << c.act << "/" << c.stage << " fade " << c.fade;
    EXPECT_EQ(h->teleportFade, c.fadeFlag) << c.act << "/" << c.stage << " fade " << c.fade;
  }
  // No such hero, no node: nothing.
  TeleportPlayer(2, &node, 0);
  TeleportPlayer(0, nullptr, 0);
  EXPECT_EQ(heroes[0]->teleportState, 3);
}

TEST_F(HeroActions, TheSniperWeaponGoesToTheControlledHeroWithTenRounds) {
  TheWeaponSystem.Init();
  GiveSniperToPlayer(WK_SNIPER_PSG);
  ASSERT_NE(heroes[0]->currentWeapon, nullptr);
  EXPECT_EQ(heroes[0]->currentWeapon->kind, WK_SNIPER_PSG);
  EXPECT_EQ(heroes[0]->currentWeapon->rounds, 10);
  EXPECT_EQ(heroes[1]->currentWeapon, nullptr) << "the partner gets nothing";
  const int32_t count = TheWeaponSystem.weapons.Count();
  GiveSniperToPlayer(-1);
  GiveSniperToPlayer(kWeaponKindCount);
  EXPECT_EQ(TheWeaponSystem.weapons.Count(), count) << "no weapon of an unknown kind";
}

}  // namespace

namespace {

// Either hero's death names who died for the death menu and hides the
// controlled hero's crosshair.
TEST_F(HeroActions, AHerosDeathNamesWhoDiedAndHidesTheControlledHerosCrosshair) {
  InstallHeroLinks();
  const struct {
    int32_t dies;  // 0 the controlled hero, 1 his partner
    int32_t reason;
  } cases[] = {{1, 1}, {0, 0}};
  for (const auto& c : cases) {
    DeathReason = -1;
    heroes[0]->crosshairShown = 1;
    heroes[c.dies]->SetMoveState(MOVE_DEATH, 0, 1);
    EXPECT_EQ(DeathReason, c.reason) << c.dies;
    EXPECT_EQ(heroes[0]->crosshairShown, 0) << c.dies;
    EXPECT_EQ(heroes[1]->crosshairShown, 0) << "the partner's is never shown";
  }
  DeathReason = -1;
}

}  // namespace

namespace {

// The casings clink and splash audibly only for the hero the player controls
// (either of the two) while he holds a standard pistol, and are hidden while
// an in-level cut-scene plays.
TEST_F(HeroActions, CasingSoundsFollowTheControlledHerosPistolAndCutScenesHideCasings) {
  CasingWorld* const kept = TheCasingWorld();
  InstallEffectHooks();
  CasingWorld* const casings = TheCasingWorld();
  ASSERT_NE(casings, nullptr);
  CWeapon pistol[2], rifle;
  pistol[0].kind = WK_PISTOL_45C;
  pistol[1].kind = WK_PISTOL_9MM_SILENCED;
  rifle.kind = WK_RIFLE_AK;
  const struct {
    int32_t controlled, owner;
    CWeapon* weapon;
    bool sounds;
  } cases[] = {
      {0, 0, &pistol[0], true},  {0, 1, &pistol[1], false}, {1, 1, &pistol[1], true},
      {1, 0, &pistol[0], false}, {1, 1, &rifle, false},     {1, 1, nullptr, false},
  };
  for (const auto& c : cases) {
    PlayerEntity::controlledHero = c.controlled;
    heroes[0]->currentWeapon = &pistol[0];
    heroes[1]->currentWeapon = &pistol[1];
    heroes[c.owner]->currentWeapon = c.weapon;
    EXPECT_EQ(casings->PlayerWithStandardPistol(heroes[c.owner]), c.sounds)
        << "controlled " << c.controlled << ", owner " << c.owner;
  }
  EXPECT_FALSE(casings->PlayerWithStandardPistol(nullptr));
  for (PlayerEntity* h : heroes) h->currentWeapon = nullptr;
  PlayerEntity::controlledHero = 0;
  const int32_t cutscene = CutsceneActive;
  CutsceneActive = 0;
  EXPECT_FALSE(casings->CutsceneRunning());
  CutsceneActive = 1;
  EXPECT_TRUE(casings->CutsceneRunning());
  CutsceneActive = cutscene;
  SetCasingWorld(kept);
}

}  // namespace

// The developer's teleport moves the hero being played: the partner once
// control was handed to him, not the first hero of the level.
TEST_F(HeroActions, TheDevelopersTeleportMovesTheHeroBeingPlayed) {
  ASSERT_EQ(TovenarRuntimeInitialise(), 1);
  InstallStageHandlers();
  auto world = std::make_unique<MainGameWorld>(nullptr, "w_test_globalsector");
  world->heroes[0] = heroes[0];
  world->heroes[1] = heroes[1];
  for (const int32_t played : {1, 0}) {
    PlayerEntity::controlledHero = played;
    for (PlayerEntity* h : heroes) h->transform.position = ZVector{0, 0, 0, 1};
    MainGameWorld::TeleportHero(ZVector{300, 40, -20, 1});
    EXPECT_FLOAT_EQ(heroes[played]->transform.position.x, 300.0f) << "hero " << played << " is played";
    EXPECT_FLOAT_EQ(heroes[1 - played]->transform.position.x, 0.0f) << "hero " << played << " is played";
  }
  world->heroes[0] = world->heroes[1] = nullptr;
  world.reset();
  CTRuntimeShutdown();
}

// Grenades picked up add to the hero's count; however many pickups a level
// holds, the count stops at its top instead of wrapping round below zero.
TEST_F(HeroActions, GrenadesPickedUpStopAtTheTopOfTheCount) {
  PickupSurroundings* saved = ThePickupSurroundings();
  InstallPickupSurroundings();
  struct Case {
    int32_t carried, picked, expected;
  } cases[] = {{2, 3, 5}, {INT32_MAX - 10, 32767, INT32_MAX}, {INT32_MIN + 10, -32768, INT32_MIN}};
  for (const Case& c : cases) {
    heroes[0]->grenades = c.carried;
    ThePickupSurroundings()->AddGrenades(heroes[0], c.picked);
    EXPECT_EQ(heroes[0]->grenades, c.expected) << c.carried << " + " << c.picked;
  }
  SetPickupSurroundings(saved);
}

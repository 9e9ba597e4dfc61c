// The checkpoint on two heroes made in the test, the HUD and the weapon
// system: what CheckpointReached stores (the controlled hero, the node's
// place, the long gun's kind or 22, the HUD's pickup notices, the stage's
// statistics), and what the restart puts back: the stored hero in control at
// the node, the long gun of the stored kind (kept, replaced or made; none for
// 22, never a deleted gun in hand), carried and stowed weapons with 500
// rounds, the pickup notices shown again, the statistics and the HUD's
// damage total; and the combat log's watch on a blast, which goes with its
// world.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "game/characters/explosionsystem.h"
#include "game/characters/player.h"
#include "game/entities/props.h"
#include "game/entities/lightnodes.h"
#include "game/entities/nodeentities.h"
#include "game/shell/package.h"
#include "game/world/worldsector.h"
#include "runtime/ctcondition.h"
#include "tools/assetkit/level_writer.h"
#include "game/characters/weaponsystem.h"
#include "game/characters/weapontables.h"
#include "game/hud/hudmanager.h"
#include "game/overlay/overlayset.h"
#include "game/shell/gameresource.h"
#include "game/shell/gamesettings.h"
#include "game/shell/gamestats.h"
#include "game/stage/levelactions.h"
#include "game/stage/stagecombat.h"
#include "game/stage/stagecheckpoint.h"
#include "game/tovenar/tovenar.h"
#include "game/world/maingameworld.h"
#include "runtime/ctruntime.h"
#include "hero_pair.h"
#include "shell_fixture.h"

namespace {

constexpr WeaponKind kPistol = WK_PISTOL_9MM;
constexpr WeaponKind kSmg = WK_SMG_MP5;
constexpr WeaponKind kShotgun = WK_SHOTGUN_12GAUGE;

class Checkpoint : public shelltest::ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    FrameTime = FrameTimeUnscaled = 0.02f;
    TheGameSettings = new GameSettings;
    LinkHeroes();
    ResetWeaponTables();
    TexpInstallGameExports();
    resources = new GameResourceManager;
    TheHUD = new CHUDManager(&overlays);
    stagetest::MakeHeroPair(heroes);
    stats = GameStatsRecords[0];
    TheCheckpoint = CheckpointRecord{};
    CheckpointActive = 0;
  }
  void TearDown() override {
    for (PlayerEntity* h : heroes) delete h;
    PlayerEntity::heroes[0] = PlayerEntity::heroes[1] = nullptr;
    PlayerEntity::controlledHero = 0;
    TheWeaponSystem.Shutdown();
    delete TheHUD;
    TheHUD = nullptr;
    overlays.DeleteAllSets();
    delete resources;
    GameStatsRecords[0] = stats;
    TheCheckpoint = CheckpointRecord{};
    CheckpointActive = 0;
    delete TheGameSettings;
    TheGameSettings = nullptr;
    ShellTest::TearDown();
  }
  // The hero's pistol and, unless kNoWeapon, his long gun; one of them in hand.
  void arm(PlayerEntity* hero, WeaponKind longGun, bool longGunInHand) {
    hero->weaponA = TheWeaponSystem.CreateWeapon(kPistol, hero, "rweapon", 12);
    hero->weaponB = longGun == kNoWeapon ? nullptr : TheWeaponSystem.CreateWeapon(longGun, hero, "rweapon", 40);
    hero->currentWeapon = longGunInHand && hero->weaponB != nullptr ? hero->weaponB : hero->weaponA;
    // The other one sits in its holster.
    for (CWeapon* w : {hero->weaponA, hero->weaponB})
      if (w != nullptr && w != hero->currentWeapon) w->holstered = 1;
  }
  static int32_t weaponsOfKind(WeaponKind kind) {
    int32_t n = 0;
    for (int32_t i = 0; i < TheWeaponSystem.weapons.Count(); ++i) n += TheWeaponSystem.weapons[i]->kind == kind ? 1 : 0;
    return n;
  }
  static bool inWeaponList(const CWeapon* w) {
    for (int32_t i = 0; i < TheWeaponSystem.weapons.Count(); ++i)
      if (TheWeaponSystem.weapons[i] == w) return true;
    return false;
  }

  GameResourceManager* resources = nullptr;
  COverlayManager overlays;
  PlayerEntity* heroes[2] = {};
  GameStats stats{};
};

TEST_F(Checkpoint, ReachingItStoresTheHeroTheNodeTheLongGunThePickupsAndTheStatistics) {
  CTWorldNode node;
  node.m_position = ZVector{120.0f, 30.0f, -450.0f, 1.0f};
  zQuaternionRotationY(&node.m_rotation, 0.75f);
  const struct Case {
    int32_t controlled;
    WeaponKind longGun;  // kNoWeapon: he carries none
    int32_t wantKind;
  } cases[] = {{0, kSmg, kSmg}, {1, kShotgun, kShotgun}, {0, kNoWeapon, 22}};
  for (const Case& c : cases) {
    TheCheckpoint = CheckpointRecord{};
    PlayerEntity::controlledHero = c.controlled;
    arm(heroes[c.controlled], c.longGun, false);
    TheHUD->ShowPickup(1, 0);
    TheHUD->ShowPickup(3, 2);
    GameStatsRecords[0].words[0] = 4500 + c.controlled;
    GameStatsRecords[0].words[91] = 7;
    SaveCheckpoint(&node);
    EXPECT_EQ(CheckpointActive, 1);
    EXPECT_EQ(TheCheckpoint.heroIndex, c.controlled);
    EXPECT_EQ(TheCheckpoint.longGunKind, c.wantKind) << c.longGun;
    EXPECT_FLOAT_EQ(TheCheckpoint.position[0], 120.0f);
    EXPECT_FLOAT_EQ(TheCheckpoint.position[2], -450.0f);
    EXPECT_FLOAT_EQ(TheCheckpoint.orientation[1], node.m_rotation.y);
    EXPECT_FLOAT_EQ(TheCheckpoint.orientation[3], node.m_rotation.w);
    const int32_t wantPickups[4] = {1, 0, 3, 0};
    EXPECT_TRUE(std::equal(wantPickups, wantPickups + 4, TheCheckpoint.pickups));
    EXPECT_EQ(TheCheckpoint.stats.words[0], 4500 + c.controlled);
    EXPECT_EQ(TheCheckpoint.stats.words[91], 7);
  }
  // The statistics are a copy: play after the checkpoint does not change them.
  GameStatsRecords[0].words[0] = 9999;
  EXPECT_EQ(TheCheckpoint.stats.words[0], 4500);
}

TEST_F(Checkpoint, TheRestartPutsTheStoredHeroInControlAtTheNodeWithTheStatisticsAsStored) {
  TheCheckpoint.heroIndex = 1;
  TheCheckpoint.position[0] = 300.0f, TheCheckpoint.position[1] = 20.0f, TheCheckpoint.position[2] = -80.0f;
  ZQuaternion q;
  zQuaternionRotationY(&q, 1.25f);
  TheCheckpoint.orientation[0] = q.x, TheCheckpoint.orientation[1] = q.y;
  TheCheckpoint.orientation[2] = q.z, TheCheckpoint.orientation[3] = q.w;
  TheCheckpoint.longGunKind = 22;
  TheCheckpoint.stats.words[0] = 2500;
  TheCheckpoint.stats.words[40] = 12;
  arm(heroes[1], kNoWeapon, false);
  GameStatsRecords[0].words[0] = 8000;  // the damage done since, and the death
  GameStatsRecords[0].words[40] = 30;
  TheHUD->cashShown = 8000;
  RestoreCheckpointHero(nullptr);
  EXPECT_EQ(PlayerEntity::controlledHero, 1);
  EXPECT_EQ(heroes[1]->aiDriven, 0) << "the player drives him";
  EXPECT_EQ(heroes[0]->aiDriven, 1) << "the partner goes back to the AI";
  EXPECT_FLOAT_EQ(heroes[1]->transform.position.x, 300.0f);
  EXPECT_FLOAT_EQ(heroes[1]->transform.position.y, 20.0f);
  EXPECT_FLOAT_EQ(heroes[1]->transform.position.z, -80.0f);
  EXPECT_FLOAT_EQ(heroes[1]->transform.rotation.y, q.y);
  EXPECT_FLOAT_EQ(heroes[1]->transform.rotation.w, q.w);
  EXPECT_FLOAT_EQ(heroes[1]->targetRotation.y, q.y) << "he does not turn back";
  EXPECT_NEAR(heroes[1]->aimAngles[1], 1.25f, 1e-5f) << "he looks along his new facing";
  EXPECT_NEAR(heroes[1]->bodyAngles[2], 1.25f, 1e-5f);
  EXPECT_FLOAT_EQ(heroes[1]->aimAngles[0], 0.0f);
  EXPECT_FLOAT_EQ(heroes[0]->transform.position.x, 0.0f) << "the partner stays where he is";
  EXPECT_EQ(GameStatsRecords[0].words[0], 2500);
  EXPECT_EQ(GameStatsRecords[0].words[40], 12);
  EXPECT_EQ(TheHUD->cashShown, 2500);
  EXPECT_TRUE(logged("RestartFromCheckpoint: hero 1 at (300.0, 20.0, -80.0)")) << log();
}

TEST_F(Checkpoint, TheRestartKeepsReplacesOrMakesTheLongGunAndFillsItsRounds) {
  const struct Case {
    const char* name;
    WeaponKind carried;  // kNoWeapon: none
    bool longGunInHand;
    int32_t stored;
    int32_t wantKind;          // -1: the slot stays empty
    bool keepsTheSameGun;
    bool wantLongGunInHand;
  } cases[] = {
      {"same kind, pistol in hand", kSmg, false, kSmg, kSmg, true, false},
      {"same kind, long gun in hand", kSmg, true, kSmg, kSmg, true, true},
      {"other kind, pistol in hand", kSmg, false, kShotgun, kShotgun, false, false},
      {"other kind, long gun in hand", kSmg, true, kShotgun, kShotgun, false, true},
      {"none stored, pistol in hand", kSmg, false, 22, -1, false, false},
      {"none stored, long gun in hand", kSmg, true, 22, -1, false, false},
      {"stored but none carried", kNoWeapon, false, kShotgun, kShotgun, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PlayerEntity* hero = heroes[0];
    arm(hero, c.carried, c.longGunInHand);
    CWeapon* pistol = hero->weaponA;
    CWeapon* before = hero->weaponB;
    // Marks the gun carried (a new one may take its freed address).
    if (before != nullptr) before->shots = 777;
    std::fill(std::begin(hero->ammoReserve), std::end(hero->ammoReserve), 0);
    TheCheckpoint.heroIndex = 0;
    TheCheckpoint.longGunKind = c.stored;
    RestoreCheckpointHero(nullptr);
    CWeapon* longGun = hero->weaponB;
    if (c.wantKind < 0) {
      EXPECT_EQ(longGun, nullptr);
    } else {
      ASSERT_NE(longGun, nullptr);
      EXPECT_EQ(int32_t(longGun->kind), c.wantKind);
      EXPECT_EQ(longGun->shots == 777, c.keepsTheSameGun);
      EXPECT_EQ(longGun->owner, hero);
      EXPECT_TRUE(inWeaponList(longGun));
      EXPECT_EQ(longGun->rounds, 500);
      EXPECT_EQ(hero->ammoReserve[longGun->ammoClass], 500);
      EXPECT_EQ(longGun->present, 1);
      EXPECT_EQ(longGun->holstered, c.wantLongGunInHand ? 0 : 1);
    }
    if (before != nullptr && !c.keepsTheSameGun) {
      EXPECT_EQ(weaponsOfKind(c.carried), 0) << "the old gun is gone";
    }
    // Never a deleted gun in his hands: the new long gun, or the pistol.
    EXPECT_EQ(hero->currentWeapon, c.wantLongGunInHand ? longGun : pistol);
    EXPECT_EQ(pistol->present, 1);
    EXPECT_EQ(pistol->holstered, c.wantLongGunInHand ? 1 : 0);
    EXPECT_EQ(int32_t(hero->weaponGripClass), WeaponGripClassOf(hero->currentWeapon->kind, false));
    // The display shows what he holds now.
    EXPECT_EQ(TheHUD->currentWeapon, hero->currentWeapon);
    TheWeaponSystem.Shutdown();
    hero->weaponA = hero->weaponB = hero->currentWeapon = nullptr;
  }
}

TEST_F(Checkpoint, TheRestartShowsTheStoredPickupNoticesAgain) {
  const struct Case {
    int32_t stored[4];
    int32_t wantClue;
    int32_t wantSlots[3];
    int32_t wantKindShown;  // the notice shown last (0: none)
  } cases[] = {
      {{0, 0, 0, 0}, 0, {0, 0, 0}, 0},
      {{1, 0, 0, 0}, 1, {0, 0, 0}, 1},
      {{0, 2, 0, 4}, 0, {2, 0, 4}, 4},
      {{1, 2, 3, 4}, 1, {2, 3, 4}, 4},
  };
  for (const Case& c : cases) {
    delete TheHUD;
    overlays.DeleteAllSets();
    TheHUD = new CHUDManager(&overlays);
    std::copy(c.stored, c.stored + 4, TheCheckpoint.pickups);
    TheCheckpoint.longGunKind = 22;
    RestoreCheckpointHero(nullptr);
    EXPECT_EQ(TheHUD->clueFlag, c.wantClue) << c.stored[0] << c.stored[1] << c.stored[2] << c.stored[3];
    EXPECT_TRUE(std::equal(c.wantSlots, c.wantSlots + 3, TheHUD->slotKinds))
        << c.stored[0] << c.stored[1] << c.stored[2] << c.stored[3];
    EXPECT_EQ(TheHUD->pickupKind, c.wantKindShown);
    EXPECT_FLOAT_EQ(TheHUD->pickupTimer, c.wantKindShown != 0 ? 5.0f : 0.0f);
  }
}

// The restart in a world of a global sector and the hero's sector "a".
class CheckpointWorld : public Checkpoint {
 protected:
  void SetUp() override {
    Checkpoint::SetUp();
    ASSERT_EQ(TovenarRuntimeInitialise(), 1);
    InstallStageHandlers();
    new CPackageManager;
    assetkit::Level level;
    level.ownPackages = 1;
    for (const char* n : {"globalsector", "a"}) {
      assetkit::LevelSector sector;
      sector.name = n;
      level.sectors.push_back(sector);
    }
    image_ = assetkit::WriteLevelText(level);
    world = std::make_unique<MainGameWorld>(nullptr, "w_test_globalsector");
    std::strcpy(world->m_name, "w_test");
    ASSERT_EQ(world->ParseTETData(image_.data(), uint32_t(image_.size()), 0), 1) << log();
    world->BindSectors();
    world->globalSectorIndex = 0;
    lights.Init();
    CurrentLightNodes = &lights;
    TheCheckpoint.heroIndex = 0;
    TheCheckpoint.longGunKind = 22;
    TheCheckpoint.sectors[0] = zkStringCRC("a");
    TheCheckpoint.position[0] = 50.0f, TheCheckpoint.position[2] = 20.0f;
    TheCheckpoint.stats.words[0] = 1234;
    CheckpointActive = 1;
  }
  void TearDown() override {
    WorldSectorBaseBase* global = world != nullptr ? world->Sector(0) : nullptr;
    if (global != nullptr) global->m_kindFirst[CTNODE_CONDITION] = nullptr;
    world.reset();
    CurrentLightNodes = nullptr;
    lights.Shutdown();
    delete lights.mainLight;
    delete ThePackageManager;
    CTRuntimeShutdown();
    CheckpointRestoring = 0;
    CheckpointRestart = 0;
    Checkpoint::TearDown();
  }
  WorldSectorBaseBase* sector(const char* name) { return static_cast<WorldSectorBaseBase*>(world->FindSector(name)); }

  std::unique_ptr<MainGameWorld> world;
  assetkit::Bytes image_;
  CLightNodes lights;
};

// A reloaded stage has only just asked for the checkpoint's sectors when the
// restart runs: the hero is put back by the world's next pass, once they are
// in; the level's own StartFromCheckpoint during play puts him back at once.
TEST_F(CheckpointWorld, TheHeroIsPutBackOnceTheCheckpointsSectorsAreAskedForAndArrived) {
  ASSERT_NE(TheWorldStage(), nullptr) << "the stage's handlers hand it over";
  GameStatsRecords[0].words[0] = 50;
  world->SetState(WORLD_WAITING);
  CheckpointRestoring = 1;
  RestartFromCheckpoint(world.get());
  EXPECT_EQ(sector("a")->wanted, 1) << "the checkpoint's sectors are asked for";
  EXPECT_FLOAT_EQ(heroes[0]->transform.position.x, 0.0f) << "not yet";
  EXPECT_EQ(GameStatsRecords[0].words[0], 50) << "not yet";
  TheWorldStage()->RestoreCheckpointHero(world.get());
  EXPECT_FLOAT_EQ(heroes[0]->transform.position.x, 50.0f);
  EXPECT_EQ(GameStatsRecords[0].words[0], 1234);

  heroes[0]->transform.position = ZVector{0, 0, 0, 1};
  CheckpointRestoring = 0;
  world->SetState(WORLD_RUNNING);
  const CTSimpleFunctionRecord* start = shelltest::LevelRecord(true, "StartFromCheckpoint");
  ASSERT_NE(start, nullptr);
  texp_StartFromCheckpoint block;
  start->execute(&block);
  EXPECT_FLOAT_EQ(heroes[0]->transform.position.x, 50.0f) << "during play: at once";
}

// A light region of the global sector whose box holds the checkpoint lights
// the hero at once; one that does not leaves his light alone. The statistics
// come back whether or not the global sector has any condition.
TEST_F(CheckpointWorld, ALightRegionAroundTheCheckpointLightsTheHeroAtOnce) {
  WorldSectorBaseBase* global = world->Sector(0);
  ASSERT_NE(global, nullptr);
  RestoreCheckpointHero(world.get());
  EXPECT_EQ(GameStatsRecords[0].words[0], 1234) << "a global sector without conditions";
  EXPECT_EQ(heroes[0]->light.override, 0);

  CPointLightNode lamp;
  const uint8_t values[5] = {0, 0, 40, 80, 120};
  std::memcpy(lamp.m_values, values, sizeof values);
  zQuaternionRotationY(&lamp.m_rotation, 0.5f);
  TriggerBox box;
  texp_FuncIsInsideTriggerBox inside;
  inside.triggerBox.node = &box;
  texp_SetLightDirection set;
  set.light.node = &lamp;
  CTConditionOperand operand{0, 0, shelltest::LevelRecord(false, "FuncIsInsideTriggerBox"), nullptr, &inside, nullptr};
  CTActionListEntry action{0, shelltest::LevelRecord(true, "SetLightDirection"), nullptr, &set};
  ASSERT_TRUE(operand.record != nullptr && action.record != nullptr);
  CTWorldNodeCondition condition;
  condition.m_flags |= CTNODE_ENABLED;
  condition.m_expression = CTConditionExpression{0, 0, 1, 0, &operand};
  condition.m_actionCount = 1;
  condition.m_actions = &action;
  global->m_kindFirst[CTNODE_CONDITION] = &condition;
  condition.m_kindNext = &condition;
  ZVector forward;
  float angle = 0.0f;
  zQuaternionToDirection(&forward, &lamp.m_rotation, &angle);
  const struct Case {
    float lo, hi;  // the box's x extent about the origin
    bool lit;
  } cases[] = {{-100.0f, 10.0f, false}, {0.0f, 100.0f, true}};
  for (const Case& c : cases) {
    heroes[0]->light = EntityLightState{};
    for (int a = 0; a < 3; ++a) box.m_minimum[a] = -100.0f, box.m_maximum[a] = 100.0f;
    box.m_minimum[0] = c.lo, box.m_maximum[0] = c.hi;
    RestoreCheckpointHero(world.get());
    EXPECT_EQ(heroes[0]->light.override, c.lit ? 100 : 0) << c.hi;
    EXPECT_FLOAT_EQ(heroes[0]->light.targetDirection[0], c.lit ? forward.x : 0.0f) << c.hi;
    EXPECT_FLOAT_EQ(heroes[0]->light.targetColour[1], c.lit ? 80.0f : 127.0f) << c.hi;
  }
  condition.m_actions = nullptr;
  condition.m_actionCount = 0;
  condition.m_expression = CTConditionExpression{};
  condition.m_kindNext = nullptr;
}

}  // namespace

namespace {

// The level's fade and its wait keep the controlled hero at rest, ignoring
// the sticks: 90 frames from the fade, 60 from every evaluation of the wait,
// also while the fade is still running.
TEST_F(CheckpointWorld, TheScreenFadeAndItsWaitHoldTheHeroAtRest) {
  const CTSimpleFunctionRecord* fade = shelltest::LevelRecord(true, "SetFade");
  const CTSimpleFunctionRecord* done = shelltest::LevelRecord(false, "FuncFadingDone");
  ASSERT_TRUE(fade != nullptr && done != nullptr);
  PlayerEntity* hero = heroes[0];
  hero->SetMoveStateValue(MOVE_RUN);
  hero->inputLockTimer = 0.0f;
  texp_SetFade block;
  block.toBlack = 1;
  fade->execute(&block);
  EXPECT_EQ(hero->moveState, MOVE_STAND);
  EXPECT_FLOAT_EQ(hero->inputLockTimer, 90.0f);
  EXPECT_EQ(heroes[1]->inputLockTimer, 0.0f) << "only the controlled hero";
  hero->SetMoveStateValue(MOVE_RUN);
  texp_FuncFadingDone wait;
  EXPECT_EQ(done->evaluate(&wait), 0) << "no fade has finished";
  EXPECT_EQ(hero->moveState, MOVE_STAND);
  EXPECT_FLOAT_EQ(hero->inputLockTimer, 60.0f);
}

// The combat log watches the objects near a blast until they break; the
// watch goes with their world. A stage played again whose hero is the same
// object (as a restart from the checkpoint may give) starts with nothing
// watched: an object of the world gone is never reported.
TEST_F(CheckpointWorld, TheCombatLogsWatchOnABlastGoesWithItsWorld) {
  auto* crate = new DestructableEntity("watched_crate");
  crate->SetName("watched_crate");
  crate->transform.position = ZVector{50, 0, 0, 1};
  sector("a")->active = 1;
  sector("a")->entities.push_back(crate);
  LogCombatPlay();
  ASSERT_NE(TheExplosionSystem, nullptr);
  TheExplosionSystem->Explode(nullptr, 0, ZVector{0, 0, 0, 1}, 300.0f, 0, 1.0f, 1, 0);
  LogCombatPlay();
  // Watched while its world stands: its break is told.
  crate->destroyed = 1;
  LogCombatPlay();
  ASSERT_TRUE(logged("Combat: watched_crate breaks in the blast")) << log();
  crate->destroyed = 0;
  TheExplosionSystem->Explode(nullptr, 0, ZVector{0, 0, 0, 1}, 300.0f, 0, 1.0f, 1, 0);
  LogCombatPlay();
  sector("a")->entities.clear();
  world.reset();
  // Standing for what the world's end left of it.
  crate->destroyed = 1;
  log().clear();
  LogCombatPlay();
  EXPECT_FALSE(logged("watched_crate breaks in the blast")) << log();
  delete crate;
}

}  // namespace

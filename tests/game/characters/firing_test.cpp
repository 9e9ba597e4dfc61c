// Character firing: scatter under a fixed seed, pellet bursts (who starts
// them, their draws, quiet impacts), tracer and noise rules by weapon kind,
// the kinds that cast nothing, fire sounds by shooter, the segment-box test
// and the bullet-whiz notices.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/collision/zcollision.h"
#include "engine/display/view.h"
#include "engine/kernel/zfiles.h"
#include "engine/kernel/zkernel.h"
#include "engine/kernel/zresource.h"
#include "engine/kernel/zmaths.h"
#include "game/characters/characterdamage.h"
#include "game/characters/characterentity.h"
#include "game/characters/herocover.h"
#include "game/characters/player.h"
#include "game/characters/shotimpact.h"
#include "game/characters/weaponfiring.h"
#include "game/characters/weaponsystem.h"
#include "game/characters/weapontables.h"
#include "game/shell/gamestate.h"
#include "game/shell/gamestats.h"
#include "game/shell/resources.h"
#include "game/tovenar/texp_classes.h"
#include "game/world/camera.h"
#include "shell_fixture.h"
#include "tools/assetkit/cmes_writer.h"
#include "tools/assetkit/package_writer.h"
#include "controlled_hero.h"
#include "tests/game/characters/standin_brain.h"
#include "weaponworld_fixture.h"

namespace {

struct Tracer {
  ZVector start, end;
};
struct Played {
  int32_t id;
  uint32_t crc;
  bool positional;
  float range;
};
std::vector<Tracer> sTracers;
std::vector<Played> sPlayed;
std::vector<float> sNoises;
int32_t sImpactSounds = 0;

// The impacts' world: every point in view, sounds counted, effects and
// marks dropped.
struct CountingImpacts : ShotImpactWorld {
  bool SphereInView(const ZVector&, float) override { return true; }
  int32_t PlaySound(int32_t, uint32_t, const ZVector&, float) override { return ++sImpactSounds; }
  void StartEffect(const char*, const ZVector&, const ZVector&, float) override {}
  void AddTargetMark(const WorldHit&) override {}
};
CountingImpacts sCountingImpacts;

// The shot's effects and world: tracers and sounds recorded (every sound
// plays, as voice 7), the camera's kicks counted.
struct RecordingFiring : FiringEffects, FiringWorld {
  void MuzzleFlash(const ZVector&, const ZQuaternion&, CWeapon*, CharacterEntity*) override {}
  void AddTracer(const ZVector& a, const ZVector& b) override { sTracers.push_back({a, b}); }
  int32_t PlaySound(int32_t id, uint32_t crc, const ZVector* at, float range) override {
    sPlayed.push_back({id, crc, at != nullptr, range});
    viewDuringShot.push_back(zdViewState.cameraPosition);
    return 7;
  }
  void CameraKick(float amount) override { kicks.push_back(amount); }
  std::vector<float> kicks;
  // Where the engine's view stood when the shot played its sound.
  std::vector<ZVector> viewDuringShot;
};
RecordingFiring sRecordingFiring;

float Length(const ZVector& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

class CharacterFiring : public shelltest::ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    sTracers.clear();
    sPlayed.clear();
    sNoises.clear();
    sImpactSounds = 0;
    SeatControlledHero(nullptr);
    sRecordingFiring.kicks.clear();
    SetFiringEffects(&sRecordingFiring);
    SetFiringWorld(&sRecordingFiring);
    savedNoise = TheSoundEventBoard();
    SetSoundEventBoard(&noiseBoard);
    SetShotImpactWorld(&sCountingImpacts);
    sector = std::make_unique<WorldSectorBaseBase>("main", nullptr, nullptr);
    sector->active = 1;
    sectors[0] = sector.get();
    SetQuerySectors(sectors, 1);
    BeginShotImpactFrame();
  }
  void TearDown() override {
    TheWeaponSystem.Shutdown();
    SetQuerySectors(nullptr, 0);
    ClearSectorCharacterLists();
    for (GameEntity* e : entities) delete e;
    entities.clear();
    sector.reset();
    SetFiringEffects(nullptr);
    SetFiringWorld(nullptr);
    SetSoundEventBoard(savedNoise);
    SetShotImpactWorld(nullptr);
    ShellTest::TearDown();
  }
  CharacterEntity* shooter(int32_t weaponKind, int32_t kind = CK_RUSSIAN_LIGHT, uint32_t flags = EKF_ENEMY) {
    // Heroes are the heroes' own class, as the level makes them.
    CharacterEntity* c =
        (flags & EKF_PLAYER) ? new TestHero("shooter", kind) : new CharacterEntity("shooter", kind);
    c->kindFlags |= flags;
    entities.push_back(c);
    c->currentWeapon = TheWeaponSystem.CreateWeapon(weaponKind, c, "rweapon", 50);
    return c;
  }
  // A wall across x = 500 that a shot along +x meets.
  void wall(int32_t material = 3) { AddPlane(sector.get(), &entities, true, 500.0f, material); }
  static WorldRay alongX() { return WorldRay{{0, 100, 0, 1}, {4000, 0, 0, 0}}; }

  // The shots' noise as the AI's sound board would hear it.
  struct NoiseBoard final : SoundEventBoard {
    void Post(const ZVector&, float loudness, GameEntity*, int32_t, int32_t) override { sNoises.push_back(loudness); }
  } noiseBoard;
  SoundEventBoard* savedNoise = nullptr;
  std::unique_ptr<WorldSectorBaseBase> sector;
  WorldSectorBaseBase* sectors[1] = {};
  std::vector<GameEntity*> entities;
};

TEST_F(CharacterFiring, ScatterUnderAFixedSeed) {
  CharacterEntity* c = shooter(WK_SMG_9MM);
  c->currentWeapon->inaccuracy = 2.0f;  // the shot adds 0.45 before it scatters
  zSetRandomSeed(4242);
  WorldRay ray = alongX();
  c->FireWeapon(&ray, 8);
  zSetRandomSeed(4242);
  const float d1 = float(zRandom()) / 32767.0f * 2.0f - 1.0f;
  const float d2 = float(zRandom()) / 32767.0f * 2.0f - 1.0f;
  const float d3 = float(zRandom()) / 32767.0f * 2.0f - 1.0f;
  ZVector expected{4000, 0, 0, 0};
  ScatterVector(&expected, d1 * 2.45f, d2 * 2.45f, d3 * 2.45f);
  EXPECT_FLOAT_EQ(ray.vector.x, expected.x);
  EXPECT_FLOAT_EQ(ray.vector.y, expected.y);
  EXPECT_FLOAT_EQ(ray.vector.z, expected.z);
  EXPECT_NEAR(Length(ray.vector), 4000.0f, 0.05f) << "scatter keeps the reach";
  EXPECT_GT(std::fabs(ray.vector.y) + std::fabs(ray.vector.z), 1.0f);
  // A missed shot's tracer ends at 15 times the reach.
  ASSERT_EQ(sTracers.size(), 1u);
  const Tracer& t = sTracers[0];
  EXPECT_NEAR(t.end.x - t.start.x, 15.0f * ray.vector.x, 0.5f);
  EXPECT_NEAR(t.end.y - t.start.y, 15.0f * ray.vector.y, 0.5f);
  // A zero vector stays zero.
  ZVector zero{0, 0, 0, 0};
  ScatterVector(&zero, 30, 40, 50);
  EXPECT_EQ(Length(zero), 0.0f);
}

TEST_F(CharacterFiring, PelletBursts) {
  const struct {
    int32_t weapon;
    bool wallThere;
    int32_t pellets;
    uint8_t precise;
  } cases[] = {
      {WK_SHOTGUN_12GAUGE, true, 4, 0}, {WK_SHOTGUN_12GAUGE, false, 0, 0}, {WK_SHOTGUN_SPAZ, true, 4, 0},
      {WK_FLINTLOCK, true, 4, 0},       {WK_SUPER_SHOTGUN, false, 7, 1},   {WK_TAMSK_SHOTGUN, true, 7, 1},
      {WK_RIFLE_AK, true, 0, 0},
  };
  for (const auto& k : cases) {
    TearDown();
    SetUp();
    if (k.wallThere) wall();
    CharacterEntity* c = shooter(k.weapon);
    WorldRay ray = alongX();
    c->FireWeapon(&ray, 8);
    EXPECT_EQ(c->scriptedShotsLeft, k.pellets) << k.weapon;
    if (k.pellets == 0) continue;
    EXPECT_EQ(c->preciseScriptedFire, k.precise) << k.weapon;
    EXPECT_FLOAT_EQ(c->scriptedRay.vector.x, 4000.0f) << k.weapon;
    // One pellet a frame, each cast with its own draws; their impacts are quiet.
    const int32_t soundsBefore = sImpactSounds;
    sTracers.clear();
    for (int32_t i = 0; i < k.pellets; ++i) {
      const uint32_t seed = 77u + uint32_t(i);
      zSetRandomSeed(seed);
      c->FireScriptedPellet();
      zSetRandomSeed(seed);
      ZVector v{4000, 0, 0, 0};
      if (k.precise) {
        v.x += float(zRandom() % 300 - 150);
        v.y += float(zRandom() % 300 - 150);
        v.z += float(zRandom() % 300 - 150);
      } else {
        const float ax = float(zRandom()) / 32767.0f * 4.0f - 2.0f;
        const float ay = float(zRandom()) / 32767.0f * 4.0f - 2.0f;
        const float az = float(zRandom()) / 32767.0f * 4.0f - 2.0f;
        ScatterVector(&v, ax, ay, az);
      }
      ASSERT_EQ(sTracers.size(), size_t(i + 1));
      const Tracer& t = sTracers.back();
      if (!k.wallThere) {
        EXPECT_NEAR(t.end.y - t.start.y, 15.0f * v.y, 0.5f) << k.weapon << " pellet " << i;
        EXPECT_NEAR(t.end.z - t.start.z, 15.0f * v.z, 0.5f) << k.weapon << " pellet " << i;
      } else {
        EXPECT_NEAR(t.end.x, 500.0f, 0.01f);
      }
    }
    EXPECT_EQ(c->scriptedShotsLeft, 0);
    c->FireScriptedPellet();
    EXPECT_EQ(sTracers.size(), size_t(k.pellets)) << "no pellet once the burst is spent";
    EXPECT_EQ(sImpactSounds, soundsBefore) << k.weapon;
  }
}

TEST_F(CharacterFiring, TracerNoiseAndShotRulesByKind) {
  const struct {
    int32_t weapon;
    bool controlled;
    bool tracer, noise;
  } cases[] = {
      {WK_PISTOL_45C, false, true, true},       {WK_PISTOL_9MM_SILENCED, false, true, false},
      {WK_SNIPER_PSG, true, false, true},       {WK_SNIPER_PSG, false, true, true},
      {WK_CHAINGUN, false, true, true},         {WK_KNIFE, false, false, false},
      {WK_GOLD_ENFORCER, false, false, false},  {WK_KIND_18, false, false, false},
      {WK_KIND_19, false, false, false},
  };
  for (const auto& k : cases) {
    sTracers.clear();
    sNoises.clear();
    CharacterEntity* c = k.controlled ? shooter(k.weapon, CK_DRESKO, EKF_PLAYER) : shooter(k.weapon);
    SeatControlledHero(k.controlled ? c : nullptr);
    const int32_t rounds = c->currentWeapon->rounds;
    WorldRay ray = alongX();
    c->FireWeapon(&ray, 8);
    EXPECT_EQ(sTracers.size(), k.tracer ? 1u : 0u) << k.weapon << " controlled " << k.controlled;
    EXPECT_EQ(sNoises.size(), k.noise ? 1u : 0u) << k.weapon;
    if (k.noise) {
      EXPECT_FLOAT_EQ(sNoises[0], 2.0f);
    }
    if (!k.controlled) {
      EXPECT_EQ(c->currentWeapon->rounds, rounds - 1) << "every kind spends its round " << k.weapon;
    }
    EXPECT_EQ(c->currentWeapon->clipInHand, 0);
  }
  // The round of the boss with the chaingun is never spent.
  CharacterEntity* boss = shooter(WK_CHAINGUN, CK_KASEMBO, EKF_ENEMY | EKF_BOSS);
  const int32_t rounds = boss->currentWeapon->rounds;
  WorldRay ray = alongX();
  boss->FireWeapon(&ray, 8);
  EXPECT_EQ(boss->currentWeapon->rounds, rounds);
}

// Without the stage's effects or a world of its own (unit tests, the
// editor) a shot shows no flash or tracer, and still spends its round and
// lands.
TEST_F(CharacterFiring, WithoutEffectsOrWorldAShotStillLands) {
  SetFiringEffects(nullptr);
  SetFiringWorld(nullptr);
  wall();
  CharacterEntity* c = shooter(WK_SHOTGUN_12GAUGE);
  const int32_t rounds = c->currentWeapon->rounds;
  WorldRay ray = alongX();
  c->FireWeapon(&ray, 8);
  EXPECT_TRUE(sTracers.empty());
  EXPECT_TRUE(sPlayed.empty());
  EXPECT_EQ(c->currentWeapon->rounds, rounds - 1);
  EXPECT_EQ(c->scriptedShotsLeft, 4) << "the shot met the wall: its pellets follow";
}

// Only the controlled hero's shot kicks the camera: by the weapon's kick, or
// its action-mode kick while the mode runs waves (either kind of them).
TEST_F(CharacterFiring, TheControlledHerosShotKicksTheCameraByTheMode) {
  struct Mode final : HeroActionMode {
    int32_t kind = ACTIONMODE_NONE;
    bool Active() override { return kind != ACTIONMODE_NONE; }
    int32_t Kind() override { return kind; }
    bool HeroPoppedOut() override { return false; }
    int32_t PopState() override { return 0; }
    bool StandingCover() override { return false; }
    void Activate(int32_t) override {}
    void HeroUpdate(PlayerEntity*) override {}
    bool LeaderPathGroup(WorldSectorBaseBase**) override { return false; }
  } mode;
  HeroActionMode* savedMode = TheHeroActionMode();
  const WeaponStats* stats = StatsOf(WK_RIFLE_AK);
  ASSERT_NE(stats, nullptr);
  ASSERT_NE(stats->KickBack, stats->KickBackActionMode) << "the table tells the two apart";
  CharacterEntity* hero = shooter(WK_RIFLE_AK, CK_DRESKO, EKF_PLAYER);
  CharacterEntity* enemy = shooter(WK_RIFLE_AK);
  SeatControlledHero(hero);
  const struct {
    HeroActionMode* mode;
    int32_t kind;
    CharacterEntity* who;
    std::vector<float> kicks;
  } cases[] = {
      {nullptr, ACTIONMODE_NONE, hero, {stats->KickBack}},
      {&mode, ACTIONMODE_SINGLE, hero, {stats->KickBack}},
      {&mode, ACTIONMODE_WAVES, hero, {stats->KickBackActionMode}},
      {&mode, ACTIONMODE_WAVES_ALT, hero, {stats->KickBackActionMode}},
      {&mode, ACTIONMODE_WAVES, enemy, {}},
  };
  for (const auto& c : cases) {
    SetHeroActionMode(c.mode);
    mode.kind = c.kind;
    sRecordingFiring.kicks.clear();
    WorldRay ray = alongX();
    c.who->FireWeapon(&ray, 8);
    EXPECT_EQ(sRecordingFiring.kicks, c.kicks) << "mode " << c.kind << (c.who == hero ? " hero" : " enemy");
  }
  SetHeroActionMode(savedMode);
}

TEST_F(CharacterFiring, FireSoundsByShooter) {
  CharacterEntity* hero = shooter(WK_ENFORCER, CK_DRESKO, EKF_PLAYER);
  CharacterEntity* partner = shooter(WK_ENFORCER, CK_FENWALD, EKF_PLAYER);
  CharacterEntity* enemy = shooter(WK_ENFORCER);
  SeatControlledHero(hero);
  const uint32_t awm = zkStringCRC("s_ge_awmfire_00.wav"), awmEnemy = zkStringCRC("s_ge_awmfire_enemy_00.wav");
  const uint32_t musket = zkStringCRC("s_musketfire.wav");
  const struct {
    CharacterEntity* who;
    int32_t weapon;
    int32_t id;
    uint32_t crc;
    bool positional;
    float range;
  } cases[] = {
      {hero, WK_ENFORCER, 27, 0, false, 0},       {partner, WK_ENFORCER, 27, 0, true, 3000},
      {enemy, WK_ENFORCER, 43, 0, true, 6000},    {enemy, WK_TAMSK_SHOTGUN, 43, 0, true, 6000},
      {hero, WK_RIFLE_M4, 33, 0, false, 0},       {enemy, WK_RIFLE_AK, 48, 0, true, 6000},
      {hero, WK_SNIPER_PSG, -1, awm, false, 0},   {enemy, WK_SNIPER_PSG, -1, awmEnemy, true, 6000},
      {enemy, WK_FLINTLOCK, -1, musket, false, 0},
  };
  for (const auto& k : cases) {
    sPlayed.clear();
    k.who->PlayFireSound(k.weapon);
    ASSERT_EQ(sPlayed.size(), 1u) << k.weapon;
    EXPECT_EQ(sPlayed[0].id, k.id) << k.weapon;
    EXPECT_EQ(sPlayed[0].crc, k.crc) << k.weapon;
    EXPECT_EQ(sPlayed[0].positional, k.positional) << k.weapon;
    if (k.positional) {
      EXPECT_FLOAT_EQ(sPlayed[0].range, k.range) << k.weapon;
    }
  }
  // The stages that lower the world's sound range (act 4 and 5, stage 1)
  // bring the enemies' shots closer; the partner's range stays.
  const float savedRange = WorldSoundRange;
  WorldSoundRange = 25.0f;
  sPlayed.clear();
  enemy->PlayFireSound(WK_ENFORCER);
  partner->PlayFireSound(WK_ENFORCER);
  ASSERT_EQ(sPlayed.size(), 2u);
  EXPECT_FLOAT_EQ(sPlayed[0].range, 2500.0f);
  EXPECT_FLOAT_EQ(sPlayed[1].range, 3000.0f);
  WorldSoundRange = savedRange;
  sPlayed.clear();
  for (int32_t none : {WK_KNIFE, WK_GOLD_ENFORCER, WK_CHAINGUN, WK_KIND_18, WK_KIND_19}) enemy->PlayFireSound(none);
  EXPECT_TRUE(sPlayed.empty());
  // The automatic weapons keep their voice so that the burst's end can stop it.
  enemy->PlayFireSound(WK_SMG_MP5);
  EXPECT_EQ(enemy->fireVoice, 7);
}

TEST_F(CharacterFiring, WeaponsAtBind) {
  texp_CharacterEntity props;
  const struct {
    uint32_t flags;
    int32_t weap1, weap2, start;
    bool dual;
    int32_t currentKind;  // -1 none
    bool secondMade, firstHolstered, twin;
  } cases[] = {
      {EKF_ENEMY, WK_RIFLE_AK, kNoWeapon, 1, false, WK_RIFLE_AK, false, false, false},
      // An enemy has no second weapon: it holds its first whatever its start weapon says.
      {EKF_ENEMY, WK_RIFLE_AK, WK_SMG_MP5, 0, false, WK_RIFLE_AK, false, false, false},
      {EKF_PLAYER, WK_PISTOL_45C, WK_SMG_MP5, 0, false, WK_SMG_MP5, true, true, false},
      {EKF_PLAYER, WK_PISTOL_45C, WK_SMG_MP5, 1, false, WK_PISTOL_45C, true, false, false},
      {EKF_ENEMY, WK_PISTOL_9MM, kNoWeapon, 1, true, WK_PISTOL_9MM, false, false, true},
      {EKF_ENEMY, kNoWeapon, WK_SMG_MP5, 1, false, -1, false, false, false},
  };
  for (const auto& k : cases) {
    auto* c = new CharacterEntity("armed", k.flags & EKF_PLAYER ? CK_DRESKO : CK_RUSSIAN_LIGHT);
    c->kindFlags |= k.flags;
    entities.push_back(c);
    props.m_sWeap1 = k.weap1;
    props.m_sWeap2 = k.weap2;
    props.m_ammo1 = 30;
    props.m_ammo2 = 60;
    props.m_startWeapon = int8_t(k.start);
    props.m_dualWeapons = k.dual ? 1 : 0;
    c->m_class = &props;
    c->CreateWeapons();
    EXPECT_EQ(c->CurrentWeaponKind(), k.currentKind) << k.weap1 << " " << k.start;
    EXPECT_EQ(c->weaponB != nullptr, k.secondMade) << k.weap1 << " " << k.start;
    if (c->weaponA != nullptr) {
      EXPECT_EQ(c->weaponA->holstered != 0, k.firstHolstered) << k.weap1 << " " << k.start;
      EXPECT_EQ(c->weaponA->hidden != 0, k.firstHolstered) << k.weap1 << " " << k.start;
      EXPECT_EQ(c->weaponA->twin != nullptr, k.twin) << k.weap1;
    }
    if (k.dual) {
      EXPECT_EQ(c->weaponGripClass, 5);
    }
    c->m_class = nullptr;
  }
}

TEST_F(CharacterFiring, TheControlledHerosWeaponsAreSeen) {
  GameStatsRecords[2].words[74] = 1;
  CharacterEntity* hero = shooter(WK_RIFLE_M4, CK_FENWALD, EKF_PLAYER);
  EXPECT_EQ(GameStatsRecords[2].words[74], 1) << "not while he is not controlled";
  SeatControlledHero(hero);
  TheWeaponSystem.CreateWeapon(WK_SHOTGUN_SPAZ, hero, "rweapon", 8);
  EXPECT_EQ(GameStatsRecords[2].words[74], 1 | (1 << WK_SHOTGUN_SPAZ));
  GameStatsRecords[2].words[74] = 1;
}

TEST_F(CharacterFiring, SegmentAgainstBox) {
  const float mn[3] = {0, 0, 0}, mx[3] = {10, 10, 10};
  const struct {
    ZVector start, end;
    bool meets;
    ZVector entry;
  } cases[] = {
      {{5, 5, 5, 1}, {50, 50, 50, 1}, true, {5, 5, 5, 1}},       // starts inside: the start
      {{-10, 5, 5, 1}, {20, 5, 5, 1}, true, {0, 5, 5, 1}},       // through the x face
      {{5, 20, 5, 1}, {5, -20, 5, 1}, true, {5, 10, 5, 1}},      // through the top
      {{5, 5, -4, 1}, {5, 5, 4, 1}, true, {5, 5, 0, 1}},         // through the near z face
      {{-10, 5, 5, 1}, {-1, 5, 5, 1}, false, {}},                // both below x
      {{-10, 20, 5, 1}, {20, 20, 5, 1}, false, {}},              // both above y
      {{-10, -5, 5, 1}, {5, 30, 5, 1}, false, {}},               // passes the corner
  };
  for (const auto& c : cases) {
    ZVector entry{-99, -99, -99, 1};
    EXPECT_EQ(CharacterEntity::IntersectSegmentBox(c.start, c.end, mn, mx, &entry), c.meets) << c.start.x;
    if (!c.meets) continue;
    EXPECT_NEAR(entry.x, c.entry.x, 1e-4f);
    EXPECT_NEAR(entry.y, c.entry.y, 1e-4f);
    EXPECT_NEAR(entry.z, c.entry.z, 1e-4f);
  }
}

TEST_F(CharacterFiring, BulletWhizTellsThoseTheShotPasses) {
  const float mn[3] = {-5000, -5000, -5000}, mx[3] = {5000, 5000, 5000};
  sector->GrowBoxes(mn, mx);
  auto place = [&](CharacterEntity* c, float x) {
    c->collisionFlags |= CF_COLLIDABLE | CF_RAYTEST;
    const float a[3] = {x - 20, 0, -20}, b[3] = {x + 20, 200, 20};
    for (int i = 0; i < 3; ++i) c->boundsMin[i] = a[i], c->boundsMax[i] = b[i];
    SectorCharacters(sector.get()).push_back(c);
  };
  CharacterEntity* enemy = shooter(WK_RIFLE_AK);
  CharacterEntity* otherEnemy = shooter(WK_RIFLE_AK);
  CharacterEntity* bystander = shooter(WK_PISTOL_45C, CK_POLICE, EKF_NPC);
  CharacterEntity* hero = shooter(WK_PISTOL_45C, CK_DRESKO, EKF_PLAYER);
  SeatControlledHero(hero);
  place(otherEnemy, 300);
  place(bystander, 600);
  place(hero, 900);
  // Their controllers record the near misses.
  CharacterEntity* listeners[3] = {otherEnemy, bystander, hero};
  StandInBrain* brains[3];
  for (int i = 0; i < 3; ++i) {
    brains[i] = new StandInBrain(listeners[i]);
    listeners[i]->ai = brains[i];
  }
  const WorldRay ray = alongX();
  sPlayed.clear();
  enemy->NotifyShotPassing(ray);
  EXPECT_EQ(brains[0]->nearMissCount, 0) << "the other enemy records no near miss";
  EXPECT_EQ(brains[1]->nearMissCount, 1);
  EXPECT_NEAR(brains[1]->nearMissPosition.x, 580.0f, 1e-3f);
  EXPECT_EQ(brains[2]->nearMissCount, 1);
  EXPECT_NEAR(brains[2]->nearMissPosition.x, 880.0f, 1e-3f);
  ASSERT_EQ(sPlayed.size(), 1u);
  EXPECT_EQ(sPlayed[0].id, 86);
  EXPECT_FLOAT_EQ(sPlayed[0].range, 4000.0f);
  // A character not in the ray's path hears nothing.
  const WorldRay up{{300, 0, 500, 1}, {0, 1000, 0, 0}};
  enemy->NotifyShotPassing(up);
  for (StandInBrain* b : brains) EXPECT_LE(b->nearMissCount, 1);
}

// A gun whose kind has a collision model is in the shots' way in its
// owner's hand, goes where its owner goes, and once the player shoots it out
// of the hand, it is in the way no more.
TEST_F(CharacterFiring, AShotMeetsTheWeaponInAnEnemysHand) {
  // The gun's collision model: two squares of metal, 20 units a side, across
  // x = 0 (facing -x) and x = 10 (facing +x).
  assetkit::CmesGeometry square;
  square.vertices = {{0, -10, -10}, {0, -10, 10}, {0, 10, -10}, {0, 10, 10},
                     {10, -10, -10}, {10, -10, 10}, {10, 10, -10}, {10, 10, 10}};
  square.triangles.push_back({{0, 1, 2}, 2, 0});
  square.triangles.push_back({{1, 3, 2}, 2, 0});
  square.triangles.push_back({{4, 6, 5}, 2, 0});
  square.triangles.push_back({{5, 6, 7}, 2, 0});
  assetkit::PackageWriter w(0x5303);
  // A tree of triangles, as the weapons' collision models are.
  w.AddFile("gun.cmes", assetkit::WriteCmesTree(square), {assetkit::Tag("CMES")});
  const assetkit::Bytes bytes = w.Build();
  void* image = zkHeapAlloc(uint32_t(bytes.size()), __FILE__, __LINE__, ZHEAPFLAG_MALLOC);
  std::memcpy(image, bytes.data(), bytes.size());
  zcRegisterResourceHandlers();
  ZPackage* package = zFixupPackage("gunmodels", 0, image, uint32_t(bytes.size()));
  ASSERT_NE(package, nullptr);
  zLoadPackageResources(package, 1u << ZRESOURCETYPE_CMES, ZRESOURCE_GROUP_NONE, 0);
  ResourceCollisionMesh model(0, zkStringCRC("gun.cmes"));
  model.mesh = reinterpret_cast<ZCollisionMesh*>(zLoadResource(package, "gun.cmes", ZRESOURCETYPE_CMES, ZRESOURCE_GROUP_NONE));
  ASSERT_NE(model.mesh, nullptr);
  TheWeaponSystem.collisionModel[WK_SMG_MP5] = &model;

  texp_CharacterEntity props;
  props.m_sWeap1 = WK_SMG_MP5;
  props.m_sWeap2 = kNoWeapon;
  props.m_ammo1 = 30;
  props.m_startWeapon = 1;
  auto* enemy = new CharacterEntity("armed", CK_RUSSIAN_LIGHT);
  entities.push_back(enemy);
  enemy->kindFlags |= EKF_ENEMY;
  enemy->m_flags |= CTNODE_ENABLED;
  enemy->m_class = &props;
  enemy->transform.position = ZVector{300, 0, 0, 1};
  enemy->sector = sector.get();
  enemy->CreateCollisionVolumes();
  enemy->CreateWeapons();
  ASSERT_NE(enemy->weaponVolume, nullptr);
  EXPECT_EQ(enemy->weaponVolume->shapeKind, CVS_MESH);
  sector->collision.rayTest.AddUnique(enemy);
  // The weapon system puts it on the weapon's bone: 100 units up, at x = 300.
  ZMatrix hand;
  zMatrixTranslation(&hand, 300, 100, 0);
  enemy->PlaceWeaponVolume(hand);
  auto firstHit = [&](float z, WorldHit* hit) {
    WorldRay ray{{0, 100, z, 1}, {4000, 0, 0, 0}};
    return RayCastWorld(&ray, 0xFFFFFFFFu, 0, 1, hit, nullptr) > 0;
  };
  WorldHit hit{};
  ASSERT_TRUE(firstHit(0, &hit)) << "the shot meets the gun";
  EXPECT_EQ(hit.volume, enemy->weaponVolume);
  EXPECT_EQ(hit.entity->Entity(), enemy);
  EXPECT_GE(hit.contact.point.x, 299.5f);  // on the gun, 300 to 310
  EXPECT_LE(hit.contact.point.x, 310.5f);
  EXPECT_EQ(hit.contact.materialB, 2);
  // He steps aside: his volumes are placed anew and the gun goes with him.
  enemy->transform.position.z += 50.0f;
  enemy->UpdateBounds();
  EXPECT_FALSE(firstHit(0, &hit) && hit.volume == enemy->weaponVolume);
  ASSERT_TRUE(firstHit(50, &hit));
  EXPECT_EQ(hit.volume, enemy->weaponVolume);

  // The player shoots it out of his hand: he gives up and the gun is gone.
  CharacterEntity* hero = shooter(WK_RIFLE_M4, CK_DRESKO, EKF_PLAYER);
  SeatControlledHero(hero);
  auto* brain = new StandInBrain(enemy);  // not thinking: the state waits for it
  enemy->ai = brain;
  WorldRay ray{{0, 100, 50, 1}, {4000, 0, 0, 0}};
  hero->ProcessShotHits(&hit, 1, &ray, 1);
  EXPECT_EQ(brain->pendingState, kDamageAIStateSurrend);
  EXPECT_EQ(enemy->weaponVolume, nullptr);
  EXPECT_EQ(enemy->currentWeapon, nullptr);
  EXPECT_FALSE(firstHit(50, &hit)) << "nothing left in his hand to hit";
  enemy->m_class = nullptr;
  TheWeaponSystem.collisionModel[WK_SMG_MP5] = nullptr;
  model.mesh = nullptr;
}

// While the controlled hero looks through the scope, a shot (anyone's)
// sees its impacts from his eye; out of the scope, from the camera. The
// camera's own view comes back after the shot.
TEST_F(CharacterFiring, ShotsWhileTheHeroLooksThroughTheScopeAreSeenFromHisEye) {
  openDisplay();
  auto manager = std::make_unique<CameraManager>();
  TheCameraManager = manager.get();
  GameCamera camera(nullptr);
  const ZVector behind{0, 300, -500, 1};
  camera.SetView(behind, ZVector{0, 300, 500, 1});
  TheCameraManager->SetCamera(&camera);
  TheCameraManager->Apply();
  auto* hero = static_cast<PlayerEntity*>(shooter(WK_RIFLE_AK, CK_DRESKO, EKF_PLAYER));
  hero->eyePoint = ZVector{40, 150, 20, 1};
  SeatControlledHero(hero);
  CharacterEntity* enemy = shooter(WK_RIFLE_AK);
  enemy->transform.position = ZVector{300, 0, 600, 1};
  for (const bool scoped : {false, true}) {
    hero->modeFlags = scoped ? uint32_t(HMF_SNIPER) : 0u;
    sRecordingFiring.viewDuringShot.clear();
    enemy->Shoot(8);
    ASSERT_FALSE(sRecordingFiring.viewDuringShot.empty()) << scoped;
    const ZVector seen = sRecordingFiring.viewDuringShot[0];
    const ZVector& expected = scoped ? hero->eyePoint : behind;
    EXPECT_NEAR(seen.x, expected.x, 0.01f) << scoped;
    EXPECT_NEAR(seen.y, expected.y, 0.01f) << scoped;
    EXPECT_NEAR(seen.z, expected.z, 0.01f) << scoped;
    EXPECT_NEAR(zdViewState.cameraPosition.z, behind.z, 0.01f) << "the camera's view is back";
  }
  hero->modeFlags = 0;
  SeatControlledHero(nullptr);
  TheCameraManager->SetCamera(nullptr);
  TheCameraManager = nullptr;
}

}  // namespace

// Shot impacts: the surface table (holes, effects, sounds; in view or not,
// quiet or not), the generic sound in place of one that does not play, the
// unknown surface, the per-frame impact-sound limit, damage by the weapon's
// strength, the heroes' quarter, the weapon shot out of an enemy's hand, and
// the stage's hit counters by body part.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/kernel/zkernel.h"
#include "game/characters/characterdamage.h"
#include "game/characters/characterentity.h"
#include "game/characters/shotimpact.h"
#include "game/characters/weaponsystem.h"
#include "game/entities/props.h"
#include "game/shell/gamestate.h"
#include "game/shell/gamestats.h"
#include "game/tovenar/texp_classes.h"
#include "game/world/collisionvolume.h"
#include "game/world/worldquery.h"
#include "impact_recorder.h"
#include "tests/game/characters/standin_brain.h"
#include "shell_fixture.h"

namespace {

using namespace impacttest;

class Impacts : public shelltest::ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    InstallRecorders();
    meshVolume.shapeKind = CVS_MESH;
  }
  void TearDown() override {
    TheWeaponSystem.Shutdown();
    for (GameEntity* e : entities) delete e;
    entities.clear();
    RemoveRecorders();
    ShellTest::TearDown();
  }
  WorldHit hitOn(CollisionEntity* e, int32_t surface, CollisionVolume* volume = nullptr) {
    return HitOn(e, surface, volume != nullptr ? volume : &meshVolume);
  }
  template <typename T>
  T* add(T* e) {
    entities.push_back(e);
    return e;
  }

  std::vector<GameEntity*> entities;
  CollisionVolume meshVolume;
  WorldRay ray{{0, 0, 0, 1}, {1000, 0, 0, 0}};
};

TEST_F(Impacts, SurfaceTable) {
  Crate* crate = add(new Crate);
  const uint32_t water = zkStringCRC("s_ge_impactwater_00.wav"), fruit = zkStringCRC("s_ge_fruithit_00.wav");
  struct Case {
    int32_t surface;
    bool visible, quiet;
    std::vector<int32_t> holes;
    std::vector<std::string> effects;
    std::vector<int32_t> sounds;  // generic ids; -1 a named sound
    uint32_t namedCrc;
  };
  const std::vector<Case> cases = {
      {1, true, false, {3}, {"wood"}, {17}, 0},
      {2, true, false, {2}, {"spark", "bulletsmoke"}, {19}, 0},
      {2, false, false, {2}, {}, {19}, 0},
      {2, true, true, {2}, {"spark", "bulletsmoke"}, {}, 0},
      {3, true, false, {0}, {"concrete"}, {18}, 0},
      {5, true, false, {0}, {}, {20}, 0},
      {6, true, false, {1}, {"concrete", "plasterdust"}, {12}, 0},
      {7, true, false, {}, {"flourpuff"}, {21}, 0},
      {8, true, false, {}, {}, {}, 0},
      {12, true, false, {}, {}, {}, 0},
      {9, true, false, {}, {"grass"}, {}, 0},
      {11, true, false, {}, {"spark"}, {14}, 0},
      {13, false, false, {}, {}, {}, 0},
      {13, true, false, {4}, {"stuffing"}, {}, 0},
      {15, false, false, {}, {}, {}, 0},
      {15, true, false, {}, {"cake"}, {-1}, fruit},
      {22, true, false, {}, {"pizza"}, {}, 0},
      {23, true, false, {}, {"mustardsplat"}, {16}, 0},
      {23, false, false, {}, {}, {}, 0},
      {35, true, false, {3}, {}, {17}, 0},
      {36, true, false, {1}, {"brick"}, {12}, 0},
      {40, true, true, {}, {"plasterdust"}, {14}, 0},
      {40, false, false, {}, {}, {}, 0},
      {41, false, true, {5}, {}, {14}, 0},
      {44, true, true, {6}, {}, {14}, 0},
      {45, true, false, {}, {"bulletsplash", "watersplash"}, {-1}, water},
      {45, false, false, {}, {}, {}, 0},
      {10, true, false, {}, {"bulletsplash", "watersplash"}, {-1}, water},
      {46, true, false, {}, {"straw"}, {}, 0},
      {30, true, false, {}, {}, {}, 0},  // not a target entity: nothing
  };
  for (const Case& c : cases) {
    sSounds.clear();
    sEffects.clear();
    sHoles.clear();
    sVisible = c.visible;
    ApplySurfaceImpact(nullptr, hitOn(crate, c.surface), ray, true, c.quiet);
    EXPECT_EQ(sHoles, c.holes) << c.surface << " visible " << c.visible << " quiet " << c.quiet;
    EXPECT_EQ(sEffects, c.effects) << c.surface << " visible " << c.visible << " quiet " << c.quiet;
    ASSERT_EQ(sSounds.size(), c.sounds.size()) << c.surface << " visible " << c.visible << " quiet " << c.quiet;
    for (size_t i = 0; i < c.sounds.size(); ++i) {
      EXPECT_EQ(sSounds[i].id, c.sounds[i]) << c.surface;
      if (c.sounds[i] < 0) {
        EXPECT_EQ(sSounds[i].crc, c.namedCrc) << c.surface;
      }
      EXPECT_FLOAT_EQ(sSounds[i].range, 4000.0f) << c.surface;
    }
  }
  // Without decals there is no hole, the rest stays.
  sHoles.clear();
  sEffects.clear();
  ApplySurfaceImpact(nullptr, hitOn(crate, 1), ray, false, false);
  EXPECT_TRUE(sHoles.empty());
  EXPECT_EQ(sEffects, std::vector<std::string>{"wood"});
}

// A shot into surface 29 lays a hole of kind 3 with light falling through it
// from the level's sun, along the shot, on the hit's own normal; without a
// sun node it lays nothing.
TEST_F(Impacts, ASunlitSurfaceGetsAHoleWithLightThroughIt) {
  Crate* crate = add(new Crate);
  struct Lit {
    ZVector normal, shot, sun;
    int32_t kind = -1;
    GameEntity* entity = nullptr;
    int32_t count = 0;
  };
  struct SunlitHoles : Recorders {
    bool SunPosition(ZVector* out) override {
      *out = ZVector{10, 2000, 30, 1};
      return hasSun;
    }
    void AddLitBulletHole(const ZVector&, const ZVector& normal, int32_t kind, float, GameEntity* e,
                          const ZVector& shot, const ZVector& sun) override {
      lit.normal = normal, lit.shot = shot, lit.sun = sun, lit.kind = kind, lit.entity = e, ++lit.count;
    }
    Lit lit;
    bool hasSun = false;
  };
  SunlitHoles holes;
  SetShotHoles(&holes);
  Lit& lit = holes.lit;
  bool& hasSun = holes.hasSun;
  sHoles.clear();
  WorldHit hit = hitOn(crate, 29);
  hit.contact.normal = ZVector{-1, 0, 0, 0};
  ApplySurfaceImpact(nullptr, hit, ray, true, false);
  EXPECT_EQ(lit.count, 0) << "no sun in the level";
  hasSun = true;
  ApplySurfaceImpact(nullptr, hit, ray, true, false);
  ASSERT_EQ(lit.count, 1);
  EXPECT_EQ(lit.kind, 3);
  EXPECT_EQ(lit.entity, crate);
  EXPECT_FLOAT_EQ(lit.normal.x, -1.0f) << "the surface's normal";
  EXPECT_FLOAT_EQ(lit.shot.x, 1000.0f) << "the shot's direction";
  EXPECT_FLOAT_EQ(lit.sun.y, 2000.0f);
  EXPECT_TRUE(sHoles.empty()) << "no plain hole besides";
  ApplySurfaceImpact(nullptr, hit, ray, false, false);
  EXPECT_EQ(lit.count, 1) << "not where decals are not allowed";
  SetShotHoles(&sRecorders);
}

// Without holes or blood handed over (unit tests, the editor) a hit leaves
// no hole and sheds no blood, and its effects and sound go on.
TEST_F(Impacts, WithoutHolesOrBloodTheRestOfTheImpactStays) {
  Crate* crate = add(new Crate);
  Person* person = add(new Person(CK_RUSSIAN_LIGHT, EKF_ENEMY));
  SetShotHoles(nullptr);
  SetShotBlood(nullptr);
  for (const int32_t surface : {3, 4, 29}) {
    sEffects.clear();
    sSounds.clear();
    ApplySurfaceImpact(nullptr, hitOn(surface == 4 ? static_cast<CollisionEntity*>(person) : crate, surface), ray,
                       true, false);
    if (surface == 3) {
      EXPECT_EQ(sEffects, std::vector<std::string>{"concrete"});
      EXPECT_EQ(sSounds.size(), 1u);
    }
  }
  EXPECT_TRUE(sHoles.empty());
  EXPECT_EQ(sBlood, 0);
}

TEST_F(Impacts, TargetsUnknownSurfacesAndSoundsThatDoNotPlay) {
  Crate* target = add(new Crate);
  target->kindFlags |= 0x4000000;
  ApplySurfaceImpact(nullptr, hitOn(target, 33), ray, true, false);
  EXPECT_EQ(sMarks, 1);
  ASSERT_EQ(sSounds.size(), 1u);
  EXPECT_EQ(sSounds[0].id, 20);
  EXPECT_FLOAT_EQ(sSounds[0].range, 4000.0f);

  sSounds.clear();
  log().clear();
  ApplySurfaceImpact(nullptr, hitOn(target, 77), ray, true, false);
  EXPECT_TRUE(logged("ERROR: Unknown Surface Type\n"));
  ASSERT_EQ(sSounds.size(), 1u);
  EXPECT_EQ(sSounds[0].id, SFX_IMPACT_GENERIC);

  // A sound that reports 0 gives way to the generic impact.
  sSounds.clear();
  sSilentId = SFX_IMPACT_WOOD;
  ApplySurfaceImpact(nullptr, hitOn(target, 1), ray, true, false);
  ASSERT_EQ(sSounds.size(), 2u);
  EXPECT_EQ(sSounds[0].id, SFX_IMPACT_WOOD);
  EXPECT_EQ(sSounds[1].id, SFX_IMPACT_GENERIC);

  // No surface type: nothing at all.
  sSounds.clear();
  sEffects.clear();
  ApplySurfaceImpact(nullptr, hitOn(target, 0), ray, true, false);
  EXPECT_TRUE(sSounds.empty());
  EXPECT_TRUE(sEffects.empty());
}

TEST_F(Impacts, TheEleventhImpactOfAFrameIsSilent) {
  Crate* crate = add(new Crate);
  Person* shooter = add(new Person(CK_RUSSIAN_LIGHT, EKF_ENEMY));
  shooter->currentWeapon = TheWeaponSystem.CreateWeapon(WK_RIFLE_AK, shooter, "rweapon", 30);
  std::vector<WorldHit> hits(12, hitOn(crate, 3));
  shooter->ProcessShotHits(hits.data(), 6, &ray, 1);
  shooter->ProcessShotHits(hits.data(), 6, &ray, 1);
  EXPECT_EQ(sSounds.size(), 10u);
  EXPECT_EQ(sEffects.size(), 12u) << "effects are not limited";
  EXPECT_EQ(crate->taken.size(), 12u);
  // The next frame sounds again; quiet pellets never do.
  BeginShotImpactFrame();
  sSounds.clear();
  shooter->ProcessShotHits(hits.data(), 2, &ray, 0);
  EXPECT_TRUE(sSounds.empty());
  shooter->ProcessShotHits(hits.data(), 1, &ray, 1);
  EXPECT_EQ(sSounds.size(), 1u);
  // Hits on entities that are not destructable are ignored entirely.
  sSounds.clear();
  CollisionEntity* wall = add(new CollisionEntity("wall"));
  WorldHit w = hitOn(wall, 3);
  shooter->ProcessShotHits(&w, 1, &ray, 1);
  EXPECT_TRUE(sSounds.empty());
  EXPECT_EQ(ShotImpactsThisFrame, 3);
}

TEST_F(Impacts, DamageByStrengthAndTheHeroesQuarter) {
  Person* shooter = add(new Person(CK_RUSSIAN_LIGHT, EKF_ENEMY));
  shooter->currentWeapon = TheWeaponSystem.CreateWeapon(WK_RIFLE_AK, shooter, "rweapon", 30);  // 25, strength 2
  Crate* crate = add(new Crate);
  texp_DestructableEntity strong;
  strong.m_strength = 3;
  WorldHit h = hitOn(crate, 3);
  shooter->ProcessShotHits(&h, 1, &ray, 1);
  ASSERT_EQ(crate->taken.size(), 1u);
  EXPECT_FLOAT_EQ(crate->taken[0], 25.0f);
  // Too strong for the rifle: no damage, the impact still shows.
  crate->m_class = &strong;
  sEffects.clear();
  shooter->ProcessShotHits(&h, 1, &ray, 1);
  EXPECT_EQ(crate->taken.size(), 1u);
  EXPECT_EQ(sEffects, std::vector<std::string>{"concrete"});
  strong.m_strength = 2;
  shooter->ProcessShotHits(&h, 1, &ray, 1);
  EXPECT_EQ(crate->taken.size(), 2u);
  crate->m_class = nullptr;

  // A hero takes a quarter at most; the heartbeat meter hears the whole.
  HeroPerson* hero = add(new HeroPerson(CK_FENWALD));
  WorldHit onHero = hitOn(hero, 4, nullptr);
  shooter->ProcessShotHits(&onHero, 1, &ray, 1);
  ASSERT_EQ(hero->taken.size(), 1u);
  EXPECT_FLOAT_EQ(hero->taken[0], 6.0f);
  EXPECT_FLOAT_EQ(hero->painDamage, 25.0f);
  // A shooter without a weapon damages nothing.
  shooter->currentWeapon = nullptr;
  shooter->ProcessShotHits(&onHero, 1, &ray, 1);
  EXPECT_EQ(hero->taken.size(), 1u);
}

TEST_F(Impacts, TheWeaponShotOutOfAnEnemysHand) {
  HeroPerson* hero = add(new HeroPerson(CK_DRESKO));
  SeatControlledHero(hero);
  hero->currentWeapon = TheWeaponSystem.CreateWeapon(WK_RIFLE_M4, hero, "rweapon", 100);
  Person* enemy = add(new Person(CK_RUSSIAN_LIGHT, EKF_ENEMY));
  CWeapon* gun = TheWeaponSystem.CreateWeapon(WK_SMG_MP5, enemy, "rweapon", 100);
  enemy->weaponA = enemy->currentWeapon = gun;
  auto* volume = new CollisionVolume;
  volume->shapeKind = CVS_MESH;
  enemy->weaponVolume = volume;
  enemy->AddVolume(volume, true, false);
  // His controller is not thinking: a state he is sent to waits for it.
  auto* brain = new StandInBrain(enemy);
  auto* request = new StandInRequest(enemy);
  enemy->ai = brain;
  enemy->request = request;
  WorldHit h = hitOn(enemy, 5, volume);
  hero->lockOnHeld = 1;
  hero->ProcessShotHits(&h, 1, &ray, 1);
  EXPECT_EQ(brain->pendingState, AI_NONE) << "locked on, the weapon stays in the hand";
  EXPECT_EQ(gun->state, WEAPON_HELD);
  EXPECT_TRUE(enemy->taken.empty());
  // A request object in Death keeps the weapon too.
  request->currentRequest = Request_Death;
  hero->lockOnHeld = 0;
  hero->ProcessShotHits(&h, 1, &ray, 1);
  EXPECT_EQ(brain->pendingState, AI_NONE) << "a dying enemy does not surrender";
  EXPECT_EQ(gun->state, WEAPON_HELD);
  request->currentRequest = Request_None;
  hero->ProcessShotHits(&h, 1, &ray, 1);
  EXPECT_EQ(brain->pendingState, kDamageAIStateSurrend) << "he gives up";
  EXPECT_EQ(gun->state, WEAPON_RELEASED);
  EXPECT_EQ(gun->launched, 1);
  EXPECT_TRUE(enemy->taken.empty()) << "a hit on the weapon never damages";
  // He holds it no more: neither in hand nor as a volume shots can meet.
  EXPECT_EQ(enemy->currentWeapon, nullptr);
  EXPECT_EQ(enemy->weaponA, nullptr);
  EXPECT_EQ(enemy->weaponVolume, nullptr);
  EXPECT_TRUE(enemy->rayTestVolumes.empty());
  EXPECT_EQ(enemy->droppedWeapon, 1);
  // A boss keeps its weapon.
  Person* boss = add(new Person(CK_GRELL, EKF_ENEMY | EKF_BOSS));
  boss->weaponA = TheWeaponSystem.CreateWeapon(WK_SUPER_SHOTGUN, boss, "rweapon", 10);
  CollisionVolume bossGun;
  bossGun.shapeKind = CVS_MESH;
  boss->weaponVolume = &bossGun;
  WorldHit b = hitOn(boss, 5, &bossGun);
  hero->ProcessShotHits(&b, 1, &ray, 1);
  EXPECT_EQ(boss->weaponA->state, WEAPON_HELD);
  boss->weaponVolume = nullptr;
}

// The player's hits on a body part count in the stage's statistics under that
// part (words 20-35); a boss or a vehicle hit where it has no body part counts
// on the chest (word 33), Castrel like any other body; hits by anyone else,
// hits on no body part of anything else and parts out of range count nothing.
TEST_F(Impacts, TheControlledHerosHitsCountByBodyPart) {
  HeroPerson* hero = add(new HeroPerson(CK_DRESKO));
  SeatControlledHero(hero);
  hero->currentWeapon = TheWeaponSystem.CreateWeapon(WK_RIFLE_M4, hero, "rweapon", 100);
  Person* enemy = add(new Person(CK_RUSSIAN_LIGHT, EKF_ENEMY));
  enemy->currentWeapon = TheWeaponSystem.CreateWeapon(WK_SMG_MP5, enemy, "rweapon", 100);
  Person* castrel = add(new Person(CK_RUVANO, EKF_ENEMY | EKF_BOSS));
  Crate* crate = add(new Crate);
  Crate* vehicle = add(new Crate);
  vehicle->kindFlags |= EKF_VEHICLE;
  CollisionVolume parts;
  parts.shapeKind = CVS_HITVOLUMES;
  GameStatsRecords[0].Clear();
  struct Case {
    CharacterEntity* shooter;
    CollisionEntity* victim;
    CollisionVolume* volume;
    int32_t part;
    int32_t countedWord;  // -1: nothing counted
  };
  const Case cases[] = {
      {hero, enemy, &parts, 15, 35},       {hero, enemy, &parts, 0, 20},        {hero, enemy, &parts, 12, 32},
      {hero, enemy, &parts, 16, -1},       {hero, enemy, &meshVolume, 3, -1},   {enemy, hero, &parts, 14, -1},
      {hero, castrel, &parts, 15, 35},     {hero, castrel, &meshVolume, 3, 33}, {hero, vehicle, &meshVolume, 3, 33},
      {hero, crate, &meshVolume, 3, -1},   {enemy, vehicle, &meshVolume, 3, -1},
  };
  for (const Case& c : cases) {
    const GameStats before = GameStatsRecords[0];
    WorldHit h = HitOn(c.victim, 4, c.volume);
    h.contact.triangleB = c.part;
    c.shooter->ProcessShotHits(&h, 1, &ray, 1);
    for (int32_t w = 20; w < 36; ++w)
      EXPECT_EQ(GameStatsRecords[0].words[w] - before.words[w], w == c.countedWord ? 1 : 0)
          << "part " << c.part << ", word " << w;
  }
  GameStatsRecords[0].Clear();
}

// One bullet's damage by who shoots what: the table value, the body-part
// multipliers and what overrides them (an indestructible entity, a body in
// the Animate state, Castrel, a boss section, the damage cheat).
TEST_F(Impacts, ShotDamageByVictimAndState) {
  HeroPerson* hero = add(new HeroPerson(CK_DRESKO));
  SeatControlledHero(hero);
  hero->currentWeapon = TheWeaponSystem.CreateWeapon(WK_RIFLE_M4, hero, "rweapon", 100);
  Person* enemy = add(new Person(CK_RUSSIAN_LIGHT, EKF_ENEMY));
  enemy->currentWeapon = TheWeaponSystem.CreateWeapon(WK_RIFLE_M4, enemy, "rweapon", 100);
  Person* victim = add(new Person(CK_RUSSIAN_LIGHT, EKF_ENEMY));
  Person* castrel = add(new Person(CK_RUVANO, EKF_ENEMY | EKF_BOSS));
  Crate* crate = add(new Crate);
  texp_DestructableEntity indestructible, breakable;
  indestructible.m_health = -1;
  breakable.m_health = 50;
  const int32_t table = StatsOf(WK_RIFLE_M4)->DamageAmount;
  ASSERT_GT(table, 0);
  CollisionVolume parts;
  parts.shapeKind = CVS_HITVOLUMES;
  StandInControllers ai;
  SetCharacterControllers(&ai);
  StandInBrain fakeAI;
  victim->ai = castrel->ai = &fakeAI;
  constexpr int32_t kCheatWord8 = 76 + 8;
  const int32_t savedCheat = GameStatsRecords[2].words[kCheatWord8];
  struct Case {
    const char* what;
    CharacterEntity* shooter;
    CollisionEntity* target;
    texp_DestructableEntity* props;
    CollisionVolume* volume;
    int32_t part, state;
    bool section, cheat;
    int32_t expect;
  };
  const Case cases[] = {
      {"a breakable prop", hero, crate, &breakable, &meshVolume, 0, -1, false, false, table},
      {"an indestructible prop", hero, crate, &indestructible, &meshVolume, 0, -1, false, false, 0},
      {"the head", hero, victim, nullptr, &parts, 15, -1, false, false, table * 80},
      {"a limb", hero, victim, nullptr, &parts, 3, -1, false, false, int32_t(float(table) * 0.75f)},
      {"the head of a body the script plays", hero, victim, nullptr, &parts, 15, 14, false, false, 1},
      {"Castrel's head", hero, castrel, nullptr, &parts, 15, -1, false, false, table},
      {"the head in a boss section", hero, victim, nullptr, &parts, 15, -1, true, false, table},
      {"a limb in a boss section", hero, victim, nullptr, &parts, 3, -1, true, false, table},
      {"the hero's shot with the cheat", hero, crate, &breakable, &meshVolume, 0, -1, false, true, table * 10},
      {"the hero's head shot with the cheat", hero, victim, nullptr, &parts, 15, -1, false, true, table * 800},
      {"an enemy's shot with the cheat", enemy, crate, &breakable, &meshVolume, 0, -1, false, true, table},
  };
  for (const Case& c : cases) {
    c.target->m_class = c.props;
    fakeAI.state = c.state;
    ai.bossFight = c.section;
    GameStatsRecords[2].words[kCheatWord8] = c.cheat ? 3 : 0;
    WorldHit h = HitOn(c.target, 4, c.volume);
    h.contact.point = c.shooter->transform.position;
    h.contact.point.x += 1000.0f;
    h.contact.triangleB = c.part;
    EXPECT_EQ(ComputeShotDamage(c.shooter, h), c.expect) << c.what;
    c.target->m_class = nullptr;
  }
  GameStatsRecords[2].words[kCheatWord8] = savedCheat;
  GameStatsRecords[0].Clear();
  victim->ai = castrel->ai = nullptr;
  SetCharacterControllers(nullptr);
}

// Impact sounds reach 100 times the weapon sound range: 4000 units, 2000
// once a stage has lowered the range.
TEST_F(Impacts, ImpactSoundsFollowTheStagesWeaponSoundRange) {
  Crate* crate = add(new Crate);
  const float saved = WeaponSoundRange;
  for (const float range : {40.0f, 20.0f}) {
    WeaponSoundRange = range;
    sSounds.clear();
    BeginShotImpactFrame();
    ApplySurfaceImpact(nullptr, hitOn(crate, 3), ray, true, false);
    ASSERT_EQ(sSounds.size(), 1u);
    EXPECT_FLOAT_EQ(sSounds[0].range, range * 100.0f);
  }
  WeaponSoundRange = saved;
}

}  // namespace

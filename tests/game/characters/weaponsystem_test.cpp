// The weapon system: creation (the heroes' second pistol, the enemies' 500
// rounds, the knife's empty clip), reloads from what the weapon carries,
// rounds spent by the controlled hero, the partner, enemies and others, the
// reserve cap, drops (fade, reserve, initial rounds) and the fall of a dropped
// weapon through a small synthetic collision world: landing on a floor,
// bouncing off a wall, sinking in water, and the nearest weapon on the floor.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "engine/kernel/zkernel.h"
#include "engine/kernel/zmaths.h"
#include "game/characters/characterentity.h"
#include "game/characters/weaponsystem.h"
#include "game/entities/props.h"
#include "game/shell/gamestats.h"
#include "game/world/collisionvolume.h"
#include "game/world/worldquery.h"
#include "game/world/worldsector.h"
#include "shell_fixture.h"
#include "controlled_hero.h"
#include "weaponworld_fixture.h"

namespace {

class WeaponWorld : public shelltest::ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    sector = std::make_unique<WorldSectorBaseBase>("main", nullptr, nullptr);
    sector->active = 1;
    sectors[0] = sector.get();
    SetQuerySectors(sectors, 1);
    control(nullptr);
    zSetRandomSeed(1);
  }
  void TearDown() override {
    TheWeaponSystem.Shutdown();
    SetQuerySectors(nullptr, 0);
    for (GameEntity* e : entities) delete e;
    entities.clear();
    sector.reset();
    SetCheatEnabled(10, 0);
    ShellTest::TearDown();
  }
  Plane* plane(bool wall, float at, int32_t material) { return AddPlane(sector.get(), &entities, wall, at, material); }
  CharacterEntity* character(int32_t kind, uint32_t flags, const ZVector& at = ZVector{0, 0, 0, 1}) {
    // Heroes are the heroes' own class, as the level makes them.
    CharacterEntity* c =
        (flags & EKF_PLAYER) ? new TestHero("person", kind) : new CharacterEntity("person", kind);
    c->kindFlags |= flags;
    c->transform.position = at;
    entities.push_back(c);
    return c;
  }
  void control(CharacterEntity* hero) {
    controlled = dynamic_cast<PlayerEntity*>(hero);
    SeatControlledHero(hero);
  }
  // Runs frames of 1/60 s until the weapon rests or the frames run out.
  int32_t fall(CWeapon* w, int32_t frames = 600) {
    int32_t n = 0;
    for (; n < frames && w->present && w->state != WEAPON_SETTLING; ++n) TheWeaponSystem.Update(1.0f / 60.0f);
    return n;
  }

  std::unique_ptr<WorldSectorBaseBase> sector;
  WorldSectorBaseBase* sectors[1] = {};
  std::vector<GameEntity*> entities;
  PlayerEntity* controlled = nullptr;
};

TEST_F(WeaponWorld, CreationRulesOfRoundsAndClips) {
  CWeapon* knife = TheWeaponSystem.CreateWeapon(WK_KNIFE, nullptr, nullptr, 50);
  ASSERT_NE(knife, nullptr);
  EXPECT_EQ(knife->clip, 0);
  EXPECT_EQ(knife->rounds, 50);
  CWeapon* none = TheWeaponSystem.CreateWeapon(kNoWeapon, nullptr, nullptr, 5);
  ASSERT_NE(none, nullptr);
  EXPECT_EQ(none->clip, 0);
  EXPECT_EQ(none->ammoClass, AMMO_PISTOL);

  CharacterEntity* enemy = character(CK_RUSSIAN_LIGHT, EKF_ENEMY);
  CWeapon* rifle = TheWeaponSystem.CreateWeapon(WK_RIFLE_STEY, enemy, "rweapon", 100);
  ASSERT_NE(rifle, nullptr);
  EXPECT_EQ(rifle->rounds, 500);
  EXPECT_EQ(rifle->initialRounds, 100);
  EXPECT_EQ(rifle->clip, 30);
  EXPECT_EQ(rifle->owner, enemy);
  EXPECT_FLOAT_EQ(rifle->position.y, 100.0f) << "raised by 100 over its owner";
  EXPECT_EQ(rifle->longGun, 1);
  EXPECT_EQ(rifle->automatic, 1);
  // The enemy never runs dry: below 2 rounds it has its initial rounds again.
  rifle->rounds = 2;
  rifle->clip = 5;
  TheWeaponSystem.SpendRound(rifle);
  EXPECT_EQ(rifle->rounds, 100);
  EXPECT_EQ(rifle->clip, 4);
  EXPECT_EQ(rifle->shots, 1);

  // A hero holding a standard pistol is given no second one.
  CharacterEntity* hero = character(CK_DRESKO, EKF_PLAYER);
  control(hero);
  hero->weaponA = TheWeaponSystem.CreateWeapon(WK_PISTOL_45C, hero, "rweapon", 3);
  ASSERT_NE(hero->weaponA, nullptr);
  EXPECT_EQ(hero->weaponA->rounds, 12) << "the controlled hero's standard pistol is full";
  EXPECT_EQ(hero->weaponA->clip, 12);
  EXPECT_EQ(TheWeaponSystem.CreateWeapon(WK_PISTOL_9MM, hero, "rweapon", 12), nullptr);
  EXPECT_NE(TheWeaponSystem.CreateWeapon(WK_SMG_MP5, hero, "rweapon", 40), nullptr);
}

TEST_F(WeaponWorld, ReserveOfTheControlledHeroIsCappedAt500) {
  CharacterEntity* hero = character(CK_FENWALD, EKF_PLAYER);
  control(hero);
  const struct {
    int32_t kind, rounds, reserve;
  } cases[] = {{WK_SMG_MP5, 120, 120}, {WK_RIFLE_AK, 900, 500}, {WK_SHOTGUN_SPAZ, 500, 500}, {WK_PISTOL_45S, 3, 12}};
  for (const auto& c : cases) {
    CWeapon* w = TheWeaponSystem.CreateWeapon(c.kind, hero, "rweapon", c.rounds);
    ASSERT_NE(w, nullptr) << c.kind;
    EXPECT_EQ(controlled->ammoReserve[w->ammoClass], c.reserve) << c.kind;
  }
}

TEST_F(WeaponWorld, NegativeRoundsFromTheLevelGiveAnEmptyWeaponAndReserve) {
  CharacterEntity* hero = character(CK_FENWALD, EKF_PLAYER);
  control(hero);
  CharacterEntity* enemy = character(CK_RUSSIAN_LIGHT, EKF_ENEMY);
  const struct {
    int32_t kind;
    CharacterEntity* owner;
    int32_t rounds, wantRounds, wantClip;
  } cases[] = {
      {WK_SMG_MP5, hero, -40, 0, 0},
      {WK_RIFLE_AK, nullptr, -1, 0, 0},
      {WK_RIFLE_STEY, enemy, -300, 500, 30},  // the enemy never runs dry
  };
  for (const auto& c : cases) {
    log().clear();
    CWeapon* w = TheWeaponSystem.CreateWeapon(c.kind, c.owner, c.owner != nullptr ? "rweapon" : nullptr, c.rounds);
    ASSERT_NE(w, nullptr) << c.kind;
    EXPECT_EQ(w->rounds, c.wantRounds) << c.kind;
    EXPECT_EQ(w->initialRounds, 0) << c.kind;
    EXPECT_EQ(w->clip, c.wantClip) << c.kind;
    EXPECT_TRUE(logged("taken as 0")) << log();
    if (c.owner == hero) {
      EXPECT_EQ(controlled->ammoReserve[w->ammoClass], 0);
    }
  }
}

TEST_F(WeaponWorld, ReloadFillsTheClipFromWhatTheWeaponCarries) {
  const struct {
    int32_t kind, rounds, clip, expected;
  } cases[] = {
      {WK_GOLD_ENFORCER, 3, 0, 3},    // clip of 15, only 3 rounds
      {WK_RIFLE_M4, 100, 10, 28},     // a full clip
      {WK_RIFLE_M4, 20, 20, 20},      // nothing left outside the clip
      {WK_RIFLE_M4, 25, 10, 25},      // the rest
      {WK_PISTOL_45C, 0, 0, 12},      // standard pistols are always full
      {WK_SNIPER_PSG, 1, 0, 6},       // so is the sniper rifle
  };
  for (const auto& c : cases) {
    CWeapon* w = TheWeaponSystem.CreateWeapon(c.kind, nullptr, nullptr, 0);
    w->rounds = c.rounds;
    w->clip = c.clip;
    TheWeaponSystem.ReloadWeapon(w);
    EXPECT_EQ(w->clip, c.expected) << c.kind << " " << c.rounds << " " << c.clip;
  }
  UnlockCheat(4);
  SetCheatEnabled(4, 1);
  CWeapon* w = TheWeaponSystem.CreateWeapon(WK_RIFLE_M4, nullptr, nullptr, 0);
  w->rounds = 3;
  TheWeaponSystem.ReloadWeapon(w);
  EXPECT_EQ(w->clip, 28) << "unlimited ammunition reloads in full";
}

TEST_F(WeaponWorld, SpendingRoundsByOwner) {
  CharacterEntity* hero = character(CK_DRESKO, EKF_PLAYER);
  control(hero);
  CWeapon* smg = TheWeaponSystem.CreateWeapon(WK_SMG_9MM, hero, "rweapon", 41);
  ASSERT_NE(smg, nullptr);
  EXPECT_EQ(controlled->ammoReserve[AMMO_SMG], 41);
  EXPECT_EQ(smg->clip, 40);
  TheWeaponSystem.SpendRound(smg);
  EXPECT_EQ(smg->rounds, 40);
  EXPECT_EQ(smg->clip, 39);
  EXPECT_EQ(controlled->ammoReserve[AMMO_SMG], 40);
  // The last round of the clip: the next fire input reloads.
  smg->clip = 1;
  TheWeaponSystem.SpendRound(smg);
  EXPECT_EQ(smg->clip, 0);
  EXPECT_EQ(controlled->reloadPending, 1) << "the next fire input reloads";
  controlled->reloadPending = 0;
  TheWeaponSystem.autoReload = 0;
  smg->clip = 1;
  TheWeaponSystem.SpendRound(smg);
  EXPECT_EQ(controlled->reloadPending, 0) << "no reload is asked for while auto reload is off";
  TheWeaponSystem.autoReload = 1;

  // A standard pistol counts nothing.
  CharacterEntity* other = character(CK_FENWALD, EKF_PLAYER);
  CWeapon* pistol = TheWeaponSystem.CreateWeapon(WK_PISTOL_45C, hero, "rweapon", 12);
  if (pistol == nullptr) pistol = hero->weaponA;
  // A weapon without an owner is ignored.
  CWeapon* lying = TheWeaponSystem.CreateWeapon(WK_RIFLE_AK, nullptr, nullptr, 30);
  TheWeaponSystem.SpendRound(lying);
  EXPECT_EQ(lying->rounds, 30);
  EXPECT_EQ(lying->shots, 0);

  // The partner hero writes its count to the log.
  CWeapon* buddy = TheWeaponSystem.CreateWeapon(WK_RIFLE_AK, other, "rweapon", 64);
  log().clear();
  TheWeaponSystem.SpendRound(buddy);
  EXPECT_TRUE(logged("Buddy's Total Ammo = 63. Clip Ammo = 31")) << log();
}

TEST_F(WeaponWorld, DroppingTakesTheClipFromTheReserveAndStandardPistolsFade) {
  CharacterEntity* hero = character(CK_DRESKO, EKF_PLAYER);
  control(hero);
  CWeapon* rifle = TheWeaponSystem.CreateWeapon(WK_RIFLE_AK, hero, "rweapon", 100);
  rifle->clip = 20;
  TheWeaponSystem.DropWeapon(rifle, hero, nullptr, nullptr, 0);
  EXPECT_EQ(controlled->ammoReserve[AMMO_RIFLE], 80);
  EXPECT_EQ(rifle->rounds, 20);
  EXPECT_EQ(rifle->clip, 20);
  EXPECT_EQ(rifle->state, WEAPON_RELEASED);
  EXPECT_EQ(rifle->owner, nullptr);
  EXPECT_EQ(rifle->fading, 0);
  // A second drop of the same weapon changes nothing.
  TheWeaponSystem.DropWeapon(rifle, hero, nullptr, nullptr, 0);
  EXPECT_EQ(controlled->ammoReserve[AMMO_RIFLE], 80);

  CharacterEntity* enemy = character(CK_RUSSIAN_LIGHT, EKF_ENEMY);
  CWeapon* pistol = TheWeaponSystem.CreateWeapon(WK_PISTOL_9MM, enemy, "rweapon", 7);
  pistol->rounds = 300;
  TheWeaponSystem.DropWeapon(pistol, enemy, nullptr, nullptr, 0);
  EXPECT_EQ(pistol->rounds, 7) << "back to its initial rounds";
  EXPECT_EQ(pistol->clip, 7);
  EXPECT_EQ(pistol->fading, 1);
  EXPECT_EQ(pistol->ignoredEntity, enemy);
}

TEST_F(WeaponWorld, ADroppedWeaponFallsAndLandsOnTheFloor) {
  plane(false, 0.0f, 3);
  CWeapon* w = TheWeaponSystem.CreateWeapon(WK_RIFLE_M4, nullptr, nullptr, 28);
  w->position = ZVector{10, 300, 20, 1};
  TheWeaponSystem.DropWeapon(w, nullptr, nullptr, nullptr, 0);
  // The release draws the spin: three draws of the shared generator.
  zSetRandomSeed(1234);
  TheWeaponSystem.Update(1.0f / 60.0f);
  EXPECT_EQ(w->state, WEAPON_FALLING);
  zSetRandomSeed(1234);
  float angles[3];
  for (float& a : angles) a = (float(zRandom()) / 32767.0f * 2.0f - 1.0f) * 0.13962634f;
  ZQuaternion spin;
  zQuaternionFromAnglesXYZ(&spin, angles[0], angles[1], angles[2]);
  EXPECT_FLOAT_EQ(w->spin.x, spin.x);
  EXPECT_FLOAT_EQ(w->spin.w, spin.w);
  EXPECT_FLOAT_EQ(w->velocity.y, -6.0f);
  const int32_t frames = fall(w);
  ASSERT_EQ(w->state, WEAPON_SETTLING) << frames;
  EXPECT_TRUE(w->present);
  EXPECT_FLOAT_EQ(w->position.y, 8.0f) << "rests 8 units above the floor";
  EXPECT_NEAR(w->position.x, 10.0f, 1e-3f);
  // Settling turns it level.
  for (int i = 0; i < 120; ++i) TheWeaponSystem.Update(1.0f / 60.0f);
  ZVector up;
  zQuaternionAxisY(&up, &w->orientation);
  EXPECT_NEAR(up.y, 1.0f, 1e-3f);
  EXPECT_EQ(w->state, WEAPON_SETTLING);
}

TEST_F(WeaponWorld, AThrownWeaponBouncesOffAWallAndAWeaponInWaterSinks) {
  plane(true, 30.0f, 1);
  plane(false, 0.0f, 1);
  CWeapon* w = TheWeaponSystem.CreateWeapon(WK_SMG_MP5, nullptr, nullptr, 25);
  w->position = ZVector{0, 50, 0, 1};
  const ZVector from{0, 50, 0, 1}, to{1000, 50, 0, 1};
  TheWeaponSystem.DropWeapon(w, nullptr, &from, &to, 1);
  TheWeaponSystem.Update(1.0f / 60.0f);
  EXPECT_GT(w->velocity.x, 150.0f);
  EXPECT_GT(w->velocity.y, 0.0f) << "thrown upwards";
  bool bounced = false;
  for (int i = 0; i < 600 && w->state == WEAPON_FALLING; ++i) {
    TheWeaponSystem.Update(1.0f / 60.0f);
    bounced = bounced || w->velocity.x < 0.0f;
  }
  EXPECT_TRUE(bounced);
  EXPECT_EQ(w->state, WEAPON_SETTLING);
  EXPECT_LT(w->position.x, 30.0f);

  // Water: the weapon is gone and cannot be picked up.
  TheWeaponSystem.Shutdown();
  for (GameEntity* e : entities) delete e;
  entities.clear();
  sector = std::make_unique<WorldSectorBaseBase>("main", nullptr, nullptr);
  sector->active = 1;
  sectors[0] = sector.get();
  SetQuerySectors(sectors, 1);
  plane(false, 0.0f, 10);
  CWeapon* sunk = TheWeaponSystem.CreateWeapon(WK_RIFLE_AK, nullptr, nullptr, 30);
  sunk->position = ZVector{0, 100, 0, 1};
  TheWeaponSystem.DropWeapon(sunk, nullptr, nullptr, nullptr, 0);
  fall(sunk);
  EXPECT_FALSE(sunk->present);
  CharacterEntity* finder = character(CK_DRESKO, EKF_PLAYER, ZVector{0, 0, 0, 1});
  EXPECT_EQ(TheWeaponSystem.FindNearestDroppedWeapon(finder), nullptr);
}

TEST_F(WeaponWorld, TheNearestWeaponOnTheFloorEarlierOnATie) {
  CharacterEntity* finder = character(CK_DRESKO, EKF_PLAYER, ZVector{0, 0, 0, 1});
  finder->standingRadius = 40.0f;
  finder->standingHeight = 180.0f;
  auto lying = [&](float x, float y, float z) {
    CWeapon* w = TheWeaponSystem.CreateWeapon(WK_RIFLE_AK, nullptr, nullptr, 30);
    w->position = ZVector{x, y, z, 1};
    return w;
  };
  lying(200, 8, 0);                     // too far: reach is 40 + 75
  CWeapon* a = lying(60, 8, 0);         // resting on the floor beside him
  CWeapon* b = lying(0, 8, 60);         // as near as a, created later
  lying(10, -30, 0);                    // too low: under the floor he stands on
  lying(10, 260, 0);                    // too high: on a shelf above his head
  EXPECT_EQ(TheWeaponSystem.FindNearestDroppedWeapon(finder), a);
  a->present = 0;
  EXPECT_EQ(TheWeaponSystem.FindNearestDroppedWeapon(finder), b);
  CharacterEntity* owner = character(CK_RUSSIAN_LIGHT, EKF_ENEMY);
  b->owner = owner;
  EXPECT_EQ(TheWeaponSystem.FindNearestDroppedWeapon(finder), nullptr) << "a weapon in a hand is not lying";
}

TEST_F(WeaponWorld, AWeaponIsFoundFromJustBelowTheFeetToHeadHeight) {
  struct Case { float feet, weapon; bool found; };
  const Case cases[] = {
      {0, 8, true},       // dropped beside him: floor + 8
      {0, -20, true},     {0, 200, true},
      {0, -21, false},    {0, 201, false},
      {0, 170, true},     {0, 390, false},
      {500, 508, true},   // on an upper floor the height counts from his feet
      {500, 8, false},    // the floor below
  };
  for (const Case& c : cases) {
    CharacterEntity* finder = character(CK_DRESKO, EKF_PLAYER, ZVector{0, c.feet, 0, 1});
    finder->standingRadius = 40.0f;
    finder->standingHeight = 180.0f;
    CWeapon* w = TheWeaponSystem.CreateWeapon(WK_RIFLE_AK, nullptr, nullptr, 30);
    w->position = ZVector{30, c.weapon, 0, 1};
    EXPECT_EQ(TheWeaponSystem.FindNearestDroppedWeapon(finder), c.found ? w : nullptr)
        << "feet at " << c.feet << ", weapon at " << c.weapon;
    w->present = 0;
  }

  // A weapon a character let fall comes to rest on the floor, where the
  // hero standing on that floor beside it finds it.
  plane(false, 0.0f, 3);
  CWeapon* dropped = TheWeaponSystem.CreateWeapon(WK_RIFLE_AK, nullptr, nullptr, 30);
  dropped->position = ZVector{30, 100, 0, 1};
  TheWeaponSystem.DropWeapon(dropped, nullptr, nullptr, nullptr, 0);
  fall(dropped);
  ASSERT_EQ(dropped->state, WEAPON_SETTLING);
  CharacterEntity* hero = character(CK_DRESKO, EKF_PLAYER, ZVector{0, 0, 0, 1});
  hero->standingRadius = 40.0f;
  hero->standingHeight = 180.0f;
  EXPECT_EQ(TheWeaponSystem.FindNearestDroppedWeapon(hero), dropped);
}

TEST_F(WeaponWorld, InaccuracyGrowsToItsCap) {
  CWeapon* w = TheWeaponSystem.CreateWeapon(WK_SMG_9MM, nullptr, nullptr, 40);
  for (int i = 0; i < 3; ++i) TheWeaponSystem.IncreaseInaccuracy(w);
  EXPECT_NEAR(w->inaccuracy, 1.35f, 1e-5f);
  for (int i = 0; i < 10; ++i) TheWeaponSystem.IncreaseInaccuracy(w);
  EXPECT_FLOAT_EQ(w->inaccuracy, 2.9f);
  ZVector m{5, 5, 5, 5};
  TheWeaponSystem.GetMuzzlePosition(nullptr, &m);
  EXPECT_FLOAT_EQ(m.x, 0.0f);
  EXPECT_FLOAT_EQ(m.w, 1.0f);
}

}  // namespace

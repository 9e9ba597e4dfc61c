// Damage and death of characters: the hit reaction and who hears of it, the
// surrender to the hero within the weapon's range, an enemy hit by another
// enemy, the death (request, AI, the kill count under the player's weapon),
// the removal from the world, the death slide (what the body breaks, the
// wall reaction once per death, the lower probe once blocked), and hits and
// heals of any size.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "game/characters/characterdamage.h"
#include "game/characters/characterentity.h"
#include "game/characters/player.h"
#include "game/characters/weaponfiring.h"
#include "game/characters/weaponsystem.h"
#include "game/characters/weapontables.h"
#include "game/entities/pickups.h"
#include "game/entities/props.h"
#include "game/overlay/overlayset.h"
#include "game/shell/gamestate.h"
#include "game/shell/gamestats.h"
#include "game/tovenar/texp_classes.h"
#include "game/tovenar/tovenar.h"
#include "game/world/collisionvolume.h"
#include "game/world/worldquery.h"
#include "game/world/worldsector.h"
#include "shell_fixture.h"
#include "tests/game/characters/controlled_hero.h"
#include "tests/game/characters/standin_brain.h"

namespace {

// What the AI and the request objects were asked.
struct Calls {
  int32_t aiDamaged = 0, struck = 0, deaths = 0, slideBlocked = 0;
  std::vector<int32_t> states, speech, evades;
  int32_t struckCode = 0;
  bool blocked = false;
  int32_t attackerState = -1;
  ZVector struckAt{};
};
Calls sCalls;

// A controller and a request object that note what the damage path asks.
struct DamageBrain : StandInBrain {
  using StandInBrain::StandInBrain;
  void NoteDamage(GameEntity*, const ZVector&, int32_t, float) override { ++sCalls.aiDamaged; }
  void ForceState(int32_t s) override { sCalls.states.push_back(s); }
  void PostSpeechEvent(int32_t e) override { sCalls.speech.push_back(e); }
};
struct DamageRequest : StandInRequest {
  using StandInRequest::StandInRequest;
  int32_t ReactToHit(const ZVector& at, int32_t) override {
    ++sCalls.struck;
    sCalls.struckAt = at;
    return sCalls.struckCode;
  }
  void ReactToDeath(WorldSectorBaseBase*, const ZVector&, int32_t) override { ++sCalls.deaths; }
  void ReactToThreat(int32_t, int32_t record, int32_t chance) override {
    sCalls.evades.push_back(chance);
    EXPECT_EQ(record, 7);
  }
  bool DeathSlideBlocked() const override { return sCalls.blocked; }
  void BlockDeathSlide() override {
    ++sCalls.slideBlocked;
    sCalls.blocked = true;
  }
};

// A prop that counts the damage it takes.
class Crate : public DestructableEntity {
 public:
  Crate() : DestructableEntity("crate") {}
  int32_t TakeDamage(float amount, int32_t, GameEntity* source) override {
    taken.push_back(amount);
    from = source;
    return 0;
  }
  std::vector<float> taken;
  GameEntity* from = nullptr;
};

class Damage : public shelltest::ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    TexpInstallGameExports();
    ResetWeaponTables();
    sCalls = Calls{};
    SeatControlledHero(nullptr);
    sector = std::make_unique<WorldSectorBaseBase>("main", nullptr, nullptr);
    sector->active = 1;
    sectors[0] = sector.get();
    SetQuerySectors(sectors, 1);
  }
  void TearDown() override {
    SetQuerySectors(nullptr, 0);
    for (CharacterEntity* c : characters) {
      c->currentWeapon = c->weaponA = nullptr;
      delete c;
    }
    characters.clear();
    for (GameEntity* e : props) delete e;
    props.clear();
    sector.reset();
    ShellTest::TearDown();
  }
  // A character with its level class, an AI and a request object (stand-ins,
  // in the state sCalls.attackerState), health and strength.
  // Heroes (and a stand-in the player controls) are the heroes' own class.
  CharacterEntity* person(uint32_t role, int32_t health = 100, int32_t strength = 0, bool heroClass = false) {
    CharacterEntity* c = heroClass || (role & EKF_PLAYER) ? new TestHero("person", CK_RUSSIAN_LIGHT)
                                                      : new CharacterEntity("person", CK_RUSSIAN_LIGHT);
    c->kindFlags |= role;
    auto* cls = static_cast<texp_EnemyEntity*>(CTCreateEntityClass(texp_EnemyEntity::kInfo.typeId));
    cls->m_health = int16_t(health);
    cls->m_strength = int8_t(strength);
    c->m_class = cls;
    c->ai = new DamageBrain(c);
    c->ai->state = sCalls.attackerState;
    c->request = new DamageRequest(c);
    c->aiDriven = 1;
    c->m_flags |= CTNODE_ENABLED | CTNODE_VISIBLE;
    characters.push_back(c);
    return c;
  }
  CWeapon* weapon(WeaponKind kind) {
    weapons.push_back(std::make_unique<CWeapon>());
    weapons.back()->kind = kind;
    return weapons.back().get();
  }
  // The first weapon kind whose surrender range is positive (and its range).
  static WeaponKind surrenderKind(float* range) {
    for (int32_t k = 0; k < 22; ++k)
      if (const WeaponStats* s = StatsOf(WeaponKind(k)); s != nullptr && s->SurrenderRange > 0.0f) {
        *range = s->SurrenderRange;
        return WeaponKind(k);
      }
    return kNoWeapon;
  }
  // A box of the collision world from (x0, y0) to (x1, y1), across z.
  template <typename T>
  T* box(T* e, float x0, float x1, float y0, float y1) {
    e->m_flags |= CTNODE_ENABLED;
    e->categoryMask = COLLIDE_PROPS;
    e->collisionFlags |= CF_COLLIDABLE | CF_RAYTEST;
    auto* v = new CollisionVolume;
    v->shapeKind = CVS_AABOX;
    v->geometryKind = ZBODYTYPE_AABOX;
    const float mn[3] = {x0, y0, -500}, mx[3] = {x1, y1, 500};
    v->BoxMin() = ZVector{mn[0], mn[1], mn[2], 1};
    v->BoxMax() = ZVector{mx[0], mx[1], mx[2], 1};
    for (int a = 0; a < 3; ++a) v->worldMin[a] = e->boundsMin[a] = mn[a], v->worldMax[a] = e->boundsMax[a] = mx[a];
    e->AddVolume(v, true, true);
    sector->GrowBoxes(mn, mx);
    sector->collision.rayTest.AddUnique(e);
    sector->collision.collidable.AddUnique(e);
    props.push_back(e);
    return e;
  }
  Crate* crate(float x0, float x1, float y0, float y1, int32_t health) {
    Crate* c = box(new Crate, x0, x1, y0, y1);
    auto* cls = static_cast<texp_DestructableEntity*>(CTCreateEntityClass(texp_DestructableEntity::kInfo.typeId));
    cls->m_health = int16_t(health);
    c->m_class = cls;
    return c;
  }

  std::vector<CharacterEntity*> characters;
  std::vector<GameEntity*> props;
  std::vector<std::unique_ptr<CWeapon>> weapons;
  std::unique_ptr<WorldSectorBaseBase> sector;
  WorldSectorBaseBase* sectors[1] = {};
};

// Damage the level or a blast gives in any amount: a hit larger than the
// health kills however large it is (the 16-bit health never wraps round to
// a healthy value), armour or not, and a heal never takes the health below
// 0 or wraps it.
TEST_F(Damage, AHugeHitKillsAndAHugeHealNeverWrapsTheHealth) {
  struct Case {
    const char* what;
    int32_t health, armour;
    float amount;
    int32_t after;  // -1: at least 1 (alive)
  };
  const Case cases[] = {
      {"a hit twice the health", 100, 0, 200.0f, 0},
      {"a hit of 100,000", 100, 0, 100000.0f, 0},
      {"a hit of two thousand million", 100, 0, 2.0e9f, 0},
      {"a hit beyond any 32-bit count", 100, 0, 1.0e12f, 0},
      {"through armour, a hit of a million", 100, 50, 1.0e6f, 0},
      {"a heal of 100,000", 100, 0, -100000.0f, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CharacterEntity* v = person(EKF_NONPLAYABLE | EKF_ENEMY, c.health);
    static_cast<texp_DestructableEntity*>(v->m_class)->m_armour = int16_t(c.armour);
    v->health = float(c.health);
    v->TakeDamage(c.amount, 3, nullptr);
    const int32_t h = static_cast<texp_DestructableEntity*>(v->m_class)->m_health;
    if (c.after < 0) {
      EXPECT_GE(h, 1);
    } else {
      EXPECT_EQ(h, c.after);
      EXPECT_EQ(v->health, 0.0f);
    }
  }
}

// An enemy gives up to the player's hero when the reaction allows it, the
// hero does not hold lock-on, and he stands within his weapon's surrender range.
TEST_F(Damage, EnemiesSurrenderOnlyToTheHeroWithinTheWeaponsRange) {
  float range = 0.0f;
  const WeaponKind kind = surrenderKind(&range);
  ASSERT_NE(kind, kNoWeapon) << "some weapon makes enemies surrender";
  struct Case {
    const char* what;
    uint32_t role;
    int32_t code;
    float distanceShare;  // of the range
    bool byHero, lockOn;
    bool surrenders;
  };
  const Case cases[] = {
      {"reaction 5 within range", EKF_ENEMY, 5, 0.5f, true, false, true},
      {"reaction 11 at the range itself", EKF_ENEMY, 11, 1.0f, true, false, true},
      {"beyond the range", EKF_ENEMY, 5, 1.01f, true, false, false},
      {"another reaction", EKF_ENEMY, 4, 0.5f, true, false, false},
      {"a boss never", EKF_ENEMY | EKF_BOSS, 5, 0.5f, true, false, false},
      {"not shot by the player's hero", EKF_ENEMY, 5, 0.5f, false, false, false},
      {"the hero holds lock-on", EKF_ENEMY, 5, 0.5f, true, true, false},
      {"not an enemy", EKF_NPC, 5, 0.5f, true, false, false},
  };
  auto* hero = new PlayerEntity("fenwald", CK_FENWALD);
  characters.push_back(hero);
  hero->currentWeapon = weapon(kind);
  CharacterEntity* partner = person(EKF_PLAYER);
  partner->currentWeapon = weapon(kind);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    sCalls = Calls{};
    sCalls.struckCode = c.code;
    SeatControlledHero(hero);
    hero->lockOnHeld = c.lockOn ? 1 : 0;
    CharacterEntity* victim = person(c.role);
    victim->transform.position = ZVector{range * c.distanceShare, 0, 0, 1};
    CharacterOnDamaged(victim, c.byHero ? static_cast<GameEntity*>(hero) : partner, victim->transform.position, 3,
                       10.0f, 0);
    EXPECT_EQ(sCalls.struck, 1);
    const bool surrendered = !sCalls.states.empty() && sCalls.states.back() == kDamageAIStateSurrend;
    EXPECT_EQ(surrendered, c.surrenders);
  }
  delete hero->crosshair.crosshairSet;
  hero->crosshair.crosshairSet = nullptr;
  EXPECT_TRUE(WithinSurrenderRange(100.0f, 10.0f));
  EXPECT_FALSE(WithinSurrenderRange(0.0f, 0.0f)) << "a range of 0 never";
  EXPECT_FALSE(WithinSurrenderRange(0.0f, -5.0f));
}

TEST_F(Damage, ThePlayersHeroRecordsTheHitButPlaysNoReaction) {
  CharacterEntity* hero = person(EKF_PLAYER);
  SeatControlledHero(hero);
  hero->TakeDamage(10.0f, 0, nullptr);
  EXPECT_EQ(sCalls.aiDamaged, 1);
  EXPECT_EQ(sCalls.struck, 0);
  hero->aiDriven = 0;
  hero->TakeDamage(10.0f, 0, nullptr);
  EXPECT_EQ(sCalls.aiDamaged, 1) << "only an AI-driven character's AI hears of it";
  CharacterEntity* other = person(EKF_ENEMY);
  other->TakeDamage(10.0f, 0, nullptr);
  EXPECT_EQ(sCalls.struck, 1);
}

// Only the partner's hits bring up his health bar on the HUD: not the
// controlled hero's, not an enemy's, and not while a cut-scene runs.
TEST_F(Damage, AHitOnThePartnerShowsHisHealthBar) {
  // Counts the partner's health bars; the rest of the HUD is not there.
  struct BuddyBarCounter final : HeroDisplay {
    int shown = 0;
    void UpdateHud(PlayerEntity*) override {}
    bool WeaponDisplayUp() override { return true; }
    bool SwapPromptShown() override { return true; }
    void RefreshWeapon() override {}
    void AnimateWeaponIcons() override {}
    void UpdateWeaponDisplay() override {}
    bool CameraHeld() override { return false; }
    void ShowBuddyHealth() override { ++shown; }
    void SetScopeAlpha(float) override {}
    void SetGoggleAlpha(float) override {}
    void ShowActionArrow(int32_t) override {}
    void HideActionArrows() override {}
  } display;
  HeroDisplay* saved = TheHeroDisplay();
  SetHeroDisplay(&display);
  int& shown = display.shown;
  CharacterEntity* hero = person(EKF_PLAYER);
  CharacterEntity* partner = person(EKF_PLAYER);
  CharacterEntity* enemy = person(EKF_ENEMY);
  SeatControlledHero(hero);
  hero->TakeDamage(1.0f, 0, nullptr);
  enemy->TakeDamage(1.0f, 0, nullptr);
  EXPECT_EQ(shown, 0);
  partner->TakeDamage(1.0f, 0, nullptr);
  EXPECT_EQ(shown, 1);
  CutsceneActive = 1;
  partner->TakeDamage(1.0f, 0, nullptr);
  CutsceneActive = 0;
  EXPECT_EQ(shown, 1) << "not in a cut-scene";
  SetHeroDisplay(saved);
}

// An enemy shot by an enemy complains and makes the shooter dodge, unless the
// shooter is dying or has given up.
TEST_F(Damage, AnEnemyHitByAnEnemySpeaksAndTheShooterEvades) {
  struct Case {
    int32_t shooterState;
    bool evades;
  };
  const Case cases[] = {{3, true}, {-1, true}, {kDamageAIStateDying, false}, {kDamageAIStateSurrend, false}};
  for (const Case& c : cases) {
    sCalls = Calls{};
    sCalls.attackerState = c.shooterState;
    CharacterEntity* victim = person(EKF_ENEMY);
    CharacterEntity* shooter = person(EKF_ENEMY);
    CharacterOnDamaged(victim, shooter, victim->transform.position, 7, 10.0f, 0);
    EXPECT_EQ(sCalls.speech, std::vector<int32_t>{kSpeechShootEnemy}) << c.shooterState;
    EXPECT_EQ(sCalls.evades, c.evades ? std::vector<int32_t>{15} : std::vector<int32_t>{}) << c.shooterState;
  }
  sCalls = Calls{};
  CharacterOnDamaged(person(EKF_NPC), person(EKF_ENEMY), ZVector{0, 0, 0, 1}, 7, 10.0f, 0);
  EXPECT_TRUE(sCalls.speech.empty()) << "a bystander hit by an enemy";
}

// The death: the request plays it, the AI dies and the kill counts under the
// player's current weapon whoever made it; the body then leaves the world.
TEST_F(Damage, DeathCountsTheKillUnderThePlayersWeaponAndRemovalHidesTheBody) {
  CharacterEntity* player = person(EKF_PLAYER);
  player->currentWeapon = weapon(WeaponKind(7));
  SeatControlledHero(player);
  CharacterEntity* partner = person(EKF_PLAYER);
  partner->currentWeapon = weapon(WeaponKind(2));
  struct Case {
    const char* what;
    GameEntity* killer;
  };
  Crate* barrel = crate(1000, 1010, 0, 10, 50);
  const Case cases[] = {{"the player", player}, {"the partner", partner}, {"an explosion", barrel}, {"nobody", nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    sCalls = Calls{};
    const int32_t before = GameStatsRecords[0].words[5 + 7];
    CharacterEntity* victim = person(EKF_ENEMY, 10);
    EXPECT_EQ(victim->TakeDamage(20.0f, 0, c.killer), 1);
    EXPECT_EQ(victim->destroyed, 1);
    EXPECT_EQ(sCalls.deaths, 1);
    EXPECT_EQ(sCalls.states, std::vector<int32_t>{kDamageAIStateDying});
    EXPECT_EQ(GameStatsRecords[0].words[5 + 7], before + 1);
    EXPECT_EQ(victim->TakeDamage(20.0f, 0, c.killer), 0) << "the dead take no more damage";
    EXPECT_EQ(sCalls.deaths, 1);
  }
  CharacterEntity* body = characters.back();
  body->RemoveFromWorld();
  EXPECT_EQ(body->destroyed, 2);
  EXPECT_EQ(body->m_flags & uint32_t(CTNODE_ENABLED | CTNODE_VISIBLE), 0u);
}

// A killed enemy leaves twice a clip of its weapon's rounds where the weapon
// is, once, when its level lets it; weapons with unlimited rounds and the
// player's own leave nothing.
TEST_F(Damage, AKilledEnemyLeavesAmmunitionOnceWhereItsLevelLetsIt) {
  struct Row {
    const char* what;
    WeaponKind kind;
    bool mayDrop;
    bool controlled;
    bool drops;
  } rows[] = {
      {"a rifle, may drop", WeaponKind(7), true, false, true},
      {"a shotgun, may drop", WeaponKind(5), true, false, true},
      {"a rifle, may not drop", WeaponKind(7), false, false, false},
      {"a pistol of unlimited rounds", WeaponKind(3), true, false, false},
      {"the player's own hero", WeaponKind(7), true, true, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    TheAmmoPickupManager.Shutdown();
    CharacterEntity* victim = person(EKF_ENEMY, 10, 0, row.controlled);
    static_cast<texp_CharacterEntity*>(victim->m_class)->m_dropWeapon = row.mayDrop ? 1 : 0;
    CWeapon* w = weapon(row.kind);
    w->ammoClass = AMMO_RIFLE;
    w->position = ZVector{40, 110, -20, 1};
    victim->weaponA = victim->currentWeapon = w;
    victim->sector = sector.get();
    SeatControlledHero(row.controlled ? victim : nullptr);
    EXPECT_EQ(victim->TakeDamage(20.0f, 0, nullptr), 1);
    ASSERT_EQ(TheAmmoPickupManager.pickups.size(), row.drops ? 1u : 0u);
    if (row.drops) {
      const CAmmoPickup* p = TheAmmoPickupManager.pickups[0];
      EXPECT_EQ(p->amount, 2 * StatsOf(row.kind)->ClipSize);
      EXPECT_EQ(p->weaponKind, uint8_t(row.kind));
      EXPECT_EQ(p->ammoType, int32_t(AMMO_RIFLE));
      EXPECT_EQ(p->sector, sector.get());
      EXPECT_FLOAT_EQ(p->position.x, 40.0f);
      EXPECT_EQ(static_cast<texp_CharacterEntity*>(victim->m_class)->m_dropWeapon, 0u) << "once per enemy";
    }
  }
  SeatControlledHero(nullptr);
  TheAmmoPickupManager.Shutdown();
}

// The collectible a character's level hides in it pops out where it dies.
TEST_F(Damage, TheCollectibleHiddenInACharacterPopsOutWhereItDies) {
  auto* pickup = new PowerUpEntity("pills");
  props.push_back(pickup);
  CharacterEntity* victim = person(EKF_ENEMY, 10);
  victim->transform.position = ZVector{300, 0, -50, 1};
  static_cast<texp_DestructableEntity*>(victim->m_class)->m_deathPickup.node = pickup;
  EXPECT_EQ(pickup->m_flags & uint32_t(CTNODE_VISIBLE | CTNODE_ENABLED), 0u);
  EXPECT_EQ(victim->TakeDamage(20.0f, 0, nullptr), 1);
  EXPECT_EQ(pickup->m_flags & uint32_t(CTNODE_VISIBLE | CTNODE_ENABLED), uint32_t(CTNODE_VISIBLE | CTNODE_ENABLED));
  EXPECT_FLOAT_EQ(pickup->transform.position.x, 300.0f);
  EXPECT_FLOAT_EQ(pickup->transform.position.z, -50.0f);
  EXPECT_EQ(pickup->popState, 1);
}

// The shot impact's note of where a hit landed reaches the reaction once.
TEST_F(Damage, TheNotedHitTravelsWithTheNextDamageOnly) {
  CharacterEntity* victim = person(EKF_ENEMY);
  victim->transform.position = ZVector{5, 6, 7, 1};
  NoteCharacterHit(ZVector{1, 2, 3, 1}, 14);
  victim->TakeDamage(1.0f, 0, nullptr);
  EXPECT_FLOAT_EQ(sCalls.struckAt.y, 2.0f);
  victim->TakeDamage(1.0f, 0, nullptr);
  EXPECT_FLOAT_EQ(sCalls.struckAt.y, 6.0f) << "without a note: the character's own position";
  EXPECT_EQ(CurrentCharacterHit.attacker, nullptr) << "the hit ends with the damage";
}

// A sliding body breaks a weak object when it is light enough; otherwise it
// plays the wall reaction, once per death. An object that never breaks
// (health -1, as the level's solid walls are) is a wall to the body, not a
// weak object it passes through.
TEST_F(Damage, TheSlidingBodyBreaksWeakObjectsOrHitsTheWallOnce) {
  struct Case {
    int32_t objectHealth, strength;
    bool breaks;
  };
  const Case cases[] = {{4, 2, true}, {4, 3, false}, {5, 1, false}, {0, 0, true}, {-1, 0, false}, {-1, 2, false}};
  for (const Case& c : cases) {
    for (GameEntity* e : props) {
      sector->collision.rayTest.Remove(static_cast<CollisionEntity*>(e));
      sector->collision.collidable.Remove(static_cast<CollisionEntity*>(e));
    }
    sCalls = Calls{};
    Crate* object = crate(100, 150, -100, 300, c.objectHealth);
    CharacterEntity* body = person(EKF_ENEMY, 0, c.strength);
    body->transform.velocity = ZVector{200, 0, 0, 1};
    CharacterDeathSlide(body);
    EXPECT_EQ(object->taken.size(), c.breaks ? 1u : 0u) << c.objectHealth << " " << c.strength;
    if (c.breaks) {
      EXPECT_FLOAT_EQ(object->taken[0], 5.0f);
      EXPECT_EQ(object->from, body);
    }
    EXPECT_EQ(sCalls.slideBlocked, c.breaks ? 0 : 1);
    if (!c.breaks) {
      CharacterDeathSlide(body);
      EXPECT_EQ(sCalls.slideBlocked, 1) << "the wall reaction plays once per death";
    }
  }
}

// The character's frame slides a dying body while the world's collision
// response has let go of it, though it slides along the floor; once the
// response holds it again (or never let go) there is no slide.
TEST_F(Damage, TheFrameSlidesTheDyingBodyTheWorldHasLetGo) {
  for (const bool held : {false, true}) {
    crate(100, 150, -100, 300, 100);
    CharacterEntity* body = person(EKF_ENEMY, 0, 3);
    body->request->lastRequest = Request_Death;
    body->groundFlags |= GF_ONGROUND;
    body->collisionFlags = held ? (body->collisionFlags | CF_SWEPT) : (body->collisionFlags & ~uint32_t(CF_SWEPT));
    body->transform.velocity = ZVector{200, 0, 0, 1};
    sCalls = Calls{};
    body->Update();
    EXPECT_EQ(sCalls.slideBlocked, held ? 0 : 1) << (held ? "held" : "let go");
  }
}

// Once blocked, the probe runs low: a kerb below 40 units is met only then.
TEST_F(Damage, TheBlockedSlideProbesLow) {
  struct Case {
    bool blocked;
    float raise, radius;
  };
  for (const Case& c : {Case{false, 90.0f, 50.0f}, Case{true, 11.0f, 10.0f}}) {
    const DeathSlideProbe p = DeathSlideProbeFor(c.blocked);
    EXPECT_EQ(p.raise, c.raise);
    EXPECT_EQ(p.radius, c.radius);
  }
  Crate* kerb = crate(100, 150, -100, 30, 1);
  CharacterEntity* body = person(EKF_ENEMY, 0, 1);
  body->transform.velocity = ZVector{200, 0, 0, 1};
  CharacterDeathSlide(body);
  EXPECT_TRUE(kerb->taken.empty()) << "the high probe passes over the kerb";
  sCalls.blocked = true;
  CharacterDeathSlide(body);
  EXPECT_EQ(kerb->taken.size(), 1u);
  for (const auto& [normal, floor] : {std::pair{ZVector{0, 0.76f, 0.65f, 0}, true},
                                      std::pair{ZVector{0, 0.75f, 0.66f, 0}, false}})
    EXPECT_EQ(SlideContactIsFloor(normal), floor);
}

}  // namespace

namespace {

// A shot's noise reaches the AI's board as the shooter's sound event, never forced.
TEST_F(Damage, AShotsNoiseIsPostedAsTheShootersSoundEvent) {
  struct Posted {
    ZVector at;
    float loudness;
    GameEntity* source;
    int32_t kind, forced;
  };
  static std::vector<Posted> sPosted;
  sPosted.clear();
  struct Recorder final : SoundEventBoard {
    void Post(const ZVector& at, float loudness, GameEntity* source, int32_t kind, int32_t forced) override {
      sPosted.push_back({at, loudness, source, kind, forced});
    }
  } recorder;
  SoundEventBoard* const saved = TheSoundEventBoard();
  SetSoundEventBoard(&recorder);
  CharacterEntity* shooter = person(EKF_ENEMY);
  shooter->PostSoundEvent(ZVector{1, 2, 3, 1}, 2.0f, 0);
  ASSERT_EQ(sPosted.size(), 1u);
  EXPECT_EQ(sPosted[0].source, shooter);
  EXPECT_FLOAT_EQ(sPosted[0].at.z, 3.0f);
  EXPECT_FLOAT_EQ(sPosted[0].loudness, 2.0f);
  EXPECT_EQ(sPosted[0].forced, 0);
  SetSoundEventBoard(nullptr);
  shooter->PostSoundEvent(ZVector{0, 0, 0, 1}, 1.0f, 5);  // nobody listens: nothing happens
  EXPECT_EQ(sPosted.size(), 1u);
  SetSoundEventBoard(saved);
}

}  // namespace

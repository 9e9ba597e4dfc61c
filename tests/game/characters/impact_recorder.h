// What the shot impacts asked of their world, holes and blood, recorded for
// the tests of bullets that land (the characters' shots and the boss
// helicopter's rounds): sounds, effects, bullet holes, blood and target
// marks, with a switch for the point being in view and a sound id that does
// not play; nobody is controlled until a test seats its hero. Three stand-ins take damage and count it: a prop, a person and a hero.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/characters/characterentity.h"
#include "game/characters/shotimpact.h"
#include "game/entities/props.h"
#include "game/world/worldquery.h"
#include "controlled_hero.h"

namespace impacttest {

struct Sound {
  int32_t id;
  uint32_t crc;
  float range;
};

inline std::vector<Sound> sSounds;
inline std::vector<std::string> sEffects;
inline std::vector<int32_t> sHoles;
inline int32_t sBlood = 0, sMarks = 0;
inline bool sVisible = true;
inline int32_t sSilentId = -1;

// The impacts' world, holes and blood, recording into the lists above; a
// test's sun and lit holes come from a test of its own.
struct Recorders : ShotImpactWorld, ShotHoles, ShotBlood {
  bool SphereInView(const ZVector&, float) override { return sVisible; }
  int32_t PlaySound(int32_t id, uint32_t crc, const ZVector&, float range) override {
    sSounds.push_back({id, crc, range});
    return sSilentId >= 0 && id == sSilentId ? 0 : 1;
  }
  void StartEffect(const char* name, const ZVector&, const ZVector&, float) override { sEffects.push_back(name); }
  void AddTargetMark(const WorldHit&) override { ++sMarks; }
  void AddBulletHole(const ZVector&, const ZVector&, int32_t kind, float size, GameEntity*, const ZVector*) override {
    EXPECT_GE(size, 6.5f);
    EXPECT_LE(size, 18.0f);
    sHoles.push_back(kind);
  }
  bool SunPosition(ZVector*) override { return false; }
  void AddLitBulletHole(const ZVector&, const ZVector&, int32_t, float, GameEntity*, const ZVector&,
                        const ZVector&) override {}
  void AddHitBlood(CharacterEntity*, const WorldRay&, const WorldHit&) override { ++sBlood; }
};
inline Recorders sRecorders;

// Clears the records and hands the recorders over (RemoveRecorders takes
// them back).
inline void InstallRecorders() {
  sSounds.clear();
  sEffects.clear();
  sHoles.clear();
  sBlood = sMarks = 0;
  sVisible = true;
  sSilentId = -1;
  SeatControlledHero(nullptr);
  SetShotImpactWorld(&sRecorders);
  SetShotHoles(&sRecorders);
  SetShotBlood(&sRecorders);
  BeginShotImpactFrame();
}
inline void RemoveRecorders() {
  SetShotImpactWorld(nullptr);
  SetShotHoles(nullptr);
  SetShotBlood(nullptr);
}

// A hit on an entity's volume with a surface type, at (100, 0, 0) facing -x.
inline WorldHit HitOn(CollisionEntity* e, int32_t surface, CollisionVolume* volume) {
  WorldHit h{};
  h.entity = e;
  h.volume = volume;
  h.contact.point = ZVector{100, 0, 0, 1};
  h.contact.normal = ZVector{-1, 0, 0, 0};
  h.contact.materialB = surface;
  return h;
}

// A prop that counts the damage it takes.
class Crate : public DestructableEntity {
 public:
  Crate() : DestructableEntity("crate") {}
  int32_t TakeDamage(float amount, int32_t, GameEntity* source) override {
    taken.push_back(amount);
    sources.push_back(source);
    return 0;
  }
  std::vector<float> taken;
  std::vector<GameEntity*> sources;
};

class Person : public CharacterEntity {
 public:
  Person(int32_t kind, uint32_t flags) : CharacterEntity("person", kind) { kindFlags |= flags; }
  int32_t TakeDamage(float amount, int32_t, GameEntity* source) override {
    taken.push_back(amount);
    sources.push_back(source);
    return 0;
  }
  std::vector<float> taken;
  std::vector<GameEntity*> sources;
};

// A hero who records what he takes, as a Person does.
class HeroPerson : public TestHero {
 public:
  explicit HeroPerson(int32_t kind) : TestHero("person", kind) {}
  int32_t TakeDamage(float amount, int32_t, GameEntity* source) override {
    taken.push_back(amount);
    sources.push_back(source);
    return 0;
  }
  std::vector<float> taken;
  std::vector<GameEntity*> sources;
};

}  // namespace impacttest

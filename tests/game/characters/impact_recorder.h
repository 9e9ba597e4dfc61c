// What the shot-impact hooks were asked for, recorded for the tests of
// bullets that land (the characters' shots and the boss helicopter's
// rounds): sounds, effects, bullet holes, blood, target marks and
// surrenders, with a switch for the point being in view, one for lock-on, a
// sound id that does not play; nobody is controlled until a test seats its
// hero. Three stand-ins take damage and count it: a prop, a person and a hero.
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
inline int32_t sBlood = 0, sMarks = 0, sSurrenders = 0;
inline bool sVisible = true, sLockOn = false;
inline int32_t sSilentId = -1;

// Clears the records and installs the recording hooks (the caller keeps and
// puts back the hooks it found).
inline void InstallRecorders() {
  sSounds.clear();
  sEffects.clear();
  sHoles.clear();
  sBlood = sMarks = sSurrenders = 0;
  sVisible = true;
  sLockOn = false;
  sSilentId = -1;
  SeatControlledHero(nullptr);
  ShotImpacts.sphereInView = [](const ZVector&, float) { return sVisible; };
  ShotImpacts.playSound = [](int32_t id, uint32_t crc, const ZVector&, float range) {
    sSounds.push_back({id, crc, range});
    return sSilentId >= 0 && id == sSilentId ? 0 : 1;
  };
  ShotImpacts.startEffect = [](const char* name, const ZVector&, const ZVector&, float) { sEffects.push_back(name); };
  ShotImpacts.addBulletHole = [](const ZVector&, const ZVector&, int32_t kind, float size, GameEntity*,
                                 const ZVector*) {
    EXPECT_GE(size, 6.5f);
    EXPECT_LE(size, 18.0f);
    sHoles.push_back(kind);
  };
  ShotImpacts.addHitBlood = [](CharacterEntity*, const WorldRay&, const WorldHit&) { ++sBlood; };
  ShotImpacts.addTargetMark = [](const WorldHit&) { ++sMarks; };
  ShotImpacts.lockOnHeld = []() { return sLockOn; };
  ShotImpacts.surrender = [](CharacterEntity*) { ++sSurrenders; };
  BeginShotImpactFrame();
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

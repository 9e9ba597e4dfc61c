// The boss helicopter's own effects: the dust its rotor downwash raises from
// the rooftop arena, the sparks where bullets strike it (or its rounds strike
// metal), and the smoke trails of its rockets. The particles are kept in the
// effects' particle-list format and aged by CParticleList::Update; the trails
// are CSmokeTrail ribbons.
#pragma once

#include <cstdint>

#include "engine/kernel/zmaths.h"
#include "game/fx/smoketrail.h"
#include "game/fx/sprite.h"

class BossHelicopterEntity;
class CProjectile;
class Region;
struct ZTexture;

// An emitter of the helicopter: a particle list with its own array, active
// from its first spawn, finished when no particle lives.
class HeliEmitter : public CParticleList {
 public:
  ~HeliEmitter() override;
  // Allocates the particles (cleared); false when that failed (count 0).
  bool Allocate(int32_t particleCount);
  // Ages the particles while active and not finished; whether it is not finished.
  virtual bool Step(float dt);
  bool active = false;
  bool finished = false;
};

class HeliDustEmitter : public HeliEmitter {
 public:
  static constexpr int32_t kCount = 120;
  static constexpr int32_t kPerSpawn = 7;
  void Init(BossHelicopterEntity* owner, int32_t count, const Region* region);
  // Spawns while the owner is above the arena's lowest point, then ages.
  bool Step(float dt) override;
  // Up to 7 dust puffs on a circle of radius 1600 just below the hero's
  // height, only where the arena's outline holds them.
  void Spawn();
  void Draw();
  ZTexture* texture = nullptr;
  BossHelicopterEntity* owner = nullptr;
  const Region* region = nullptr;
};

class HeliSparkEmitter : public HeliEmitter {
 public:
  static constexpr int32_t kCount = 80;
  void Init(int32_t count);
  // Sparks at a point along a normal: the count is counted down per spark
  // and the walk stops after the spark made when it was already below 0, so
  // a count of 5 gives up to 7 sparks.
  void Spawn(const ZVector& point, const ZVector& normal, int32_t count);
  void Draw();
  ZTexture* sparkTexture = nullptr;
  ZTexture* glowTexture = nullptr;
};

// One rocket's smoke trail.
struct HeliSmokeTrail {
  static constexpr int32_t kSlots = 10;
  bool active = false;
  float pointTimer = 1.0f;
  float age = 0.0f;  // sixtieths of a second since it started
  CSmokeTrail trail;
  CProjectile* projectile = nullptr;
};

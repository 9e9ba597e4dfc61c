// Blood of gunshot hits and deaths: a short spurt of mist puffs and a few
// fast streaks out of the wound that fall under gravity; a streak that
// strikes the world leaves a splat there (a mesh decal). One blood system,
// owned by the level world and published while it exists (TheBloodSystem),
// with a fixed pool of 20 emitters: every hit takes an idle emitter or, when
// all are busy, the oldest. Main thread only.
#pragma once

#include <cstdint>

#include "engine/display/vertexformat.h"
#include "engine/kernel/zmaths.h"
#include "game/fx/sprite.h"

class GameEntity;
struct ZTexture;

// One streak's collision segment: from its tail point to its head.
struct BloodSegment {
  uint8_t active;
  ZVector start;
  ZVector end;
};
struct BloodSegmentHit {
  int32_t segment;
  ZVector point;
};

// Where a bullet struck: the entity hit, the contact point, the surface normal.
struct BloodHit {
  GameEntity* entity;
  ZVector point;
  ZVector normal;
};

enum : uint8_t { BLOODLIST_ACTIVE = 0x01, BLOODLIST_FINISHED = 0x02 };

// The particle lists of an emitter: allocated once, spawned anew per hit.
class CBloodList : public CParticleList {
 public:
  ~CBloodList() override { delete[] particles; }

  uint8_t flags = 0;
  ZTexture* texture = nullptr;
  int32_t capacity = 0;

 protected:
  // Clears the particles and activates the list; how many of `wanted` fit.
  int32_t Begin(int32_t wanted);
  static void StartLife(ListParticle& p, int32_t kind, float base, float spread, float fallback);
  // Velocity along the direction jittered by +-3 degrees, from the position.
  static void Launch(ListParticle& p, const ZVector& position, const ZVector& direction, float speed);
};

class CBloodMistList : public CBloodList {
 public:
  static constexpr int32_t kCapacity = 4;
  CBloodMistList() { capacity = kCapacity; }
  bool Update(float dt) override;
  void Spawn(const ZVector& position, const ZVector& direction, float countScale, float speedScale);
  void Render();
};

class CBloodStreakList : public CBloodList {
 public:
  static constexpr int32_t kCapacity = 5;
  static constexpr float kRadius = 5.0f;
  static constexpr int32_t kMaxHits = 5;
  CBloodStreakList() { capacity = kCapacity; }
  bool Update(float dt) override;
  void Spawn(const ZVector& position, const ZVector& direction, float countScale, float speedScale);
  void Render();

  BloodSegment segments[kCapacity] = {};
  int32_t segmentCount = 0;
  float boundsMin[3] = {}, boundsMax[3] = {};

 private:
  void SplatTest();
};

enum : uint8_t { BLOODEMITTER_SPAWNED = 0x01, BLOODEMITTER_FINISHED = 0x02, BLOODEMITTER_INUSE = 0x04 };

class CBloodEmitter {
 public:
  void Init();
  void Free();
  void Spawn(const ZVector& position, const ZVector& direction, float countScale, float speedScale);
  void Update(float dt);

  uint8_t flags = 0;
  CBloodMistList mist;
  CBloodStreakList streaks;
  float age = 0.0f;
};

class CBloodSystem {
 public:
  static constexpr int32_t kEmitters = 20;

  // Publishes the system.
  CBloodSystem();
  CBloodSystem(const CBloodSystem&) = delete;
  CBloodSystem& operator=(const CBloodSystem&) = delete;
  virtual ~CBloodSystem();

  // Finds the five blood textures among the loaded ones and gives every
  // emitter its particle arrays.
  void Init();
  // Frees the arrays and withdraws the system.
  void Shutdown();
  void Update();
  void Render();
  // Blood for one bullet or burn hit. weaponKind: the firing weapon's kind,
  // -1 without a weapon; rayDirection: the shot's direction; null hit: nothing.
  void AddHitBlood(GameEntity* shooter, int32_t weaponKind, const ZVector& rayDirection, const BloodHit* hit);
  // Ten spurts bursting out of a killed character, away from the source point.
  void AddDamageBurst(GameEntity* entity, const ZVector& source);
  // The first idle emitter, else the oldest (the later one on equal ages).
  CBloodEmitter* GetFreeEmitter();
  int32_t InUseCount() const;

  ZTexture* textures[5] = {};
  CBloodEmitter emitters[kEmitters];

 private:
  void AddCharacterHitBlood(int32_t weaponKind, const ZVector& rayDirection, const BloodHit& hit);
  void AddEntityHitBlood(const BloodHit& hit, bool needsView);
};

extern CBloodSystem* TheBloodSystem;

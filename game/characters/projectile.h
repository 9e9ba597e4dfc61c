// Projectiles: the thrown and fired objects that are not instant rays (the
// heroes' hand grenades, missiles, bullets carrying on under water). A fixed
// pool of 50 slots with simple ballistics in sixtieths of a second, one world
// ray per move, and three reactions to a hit: stick, bounce or detonate. A
// detonation goes to the explosion system.
//
// The level world makes one CProjectileSystem when it is built (it registers
// itself as TheProjectileSystem), updates it once a frame with the frame-time
// factor after the fire bombs and before the weapons, draws it in its opaque
// pass and shuts it down before deleting it (see the entry points at the end).
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/kernel/zmaths.h"
#include "game/shell/util.h"

class GameEntity;
class ResourceActor;
struct WorldHit;

enum ProjectileKind : int32_t {
  PROJECTILE_NONE = 0,
  PROJECTILE_KNIFE = 1,
  PROJECTILE_ROCKET_GRENADE = 2,
  PROJECTILE_GRENADE = 3,
  PROJECTILE_MISSILE = 4,
  PROJECTILE_UNDERWATER_BULLET = 5,
  PROJECTILE_KIND_COUNT = 6,
};

enum ProjectileFlags : uint32_t {
  PROJ_STICK = 0x01,
  PROJ_BOUNCE = 0x02,
  PROJ_DETONATE_ON_HIT = 0x04,
  PROJ_FROZEN = 0x08,  // orientation stays (set when it sticks)
  PROJ_SPIN = 0x10,
  PROJ_FACE_FLIGHT = 0x20,
  PROJ_NO_EXPLOSION = 0x40,
};

// What a kind starts with; copied into the slot at launch. Times in
// sixtieths, velocities per sixtieth, accelerations per sixtieth squared.
struct ProjectileKindRecord {
  const char* model;  // in "general\effects"; null: none
  uint32_t flags;
  uint8_t active;
  float life;         // counts down once touched
  float fuse;         // < 0: none; counts down once touched
  float restitution;
  float drag;
  float friction;
  ZVector acceleration;
};
extern const ProjectileKindRecord ProjectileKinds[PROJECTILE_KIND_COUNT];

class CProjectile {
 public:
  // Launch: the kind's record, the given motion; a new model for the kind.
  void Init(int32_t kind, const ZVector& position, const ZVector& velocity, const ZQuaternion& orientation,
            const ZQuaternion& spin, GameEntity* thrower, GameEntity* ignored, int32_t guidance);
  // One step of dt sixtieths.
  void Update(float dt);
  // Ends the projectile with its explosion (none with PROJ_NO_EXPLOSION).
  void Detonate();
  // Lets go of the model (the game resource manager frees it).
  void ReleaseModel();
  // Stops the loop it carries (a rocket's), which follows its position.
  void StopLoop();

  int32_t kind = PROJECTILE_NONE;
  uint32_t flags = 0;
  uint8_t active = 0;
  float life = 0.0f;
  float fuse = -1.0f;
  float restitution = 0.0f, drag = 0.0f, friction = 0.0f;
  ZVector acceleration{0, 0, 0, 0};
  ResourceActor* model = nullptr;
  TransformState pose;
  GameEntity* ignored = nullptr;  // the ray passes through it
  GameEntity* thrower = nullptr;  // credited with the damage
  ZVector position{0, 0, 0, 1};
  ZVector scale{1, 1, 1, 1};
  ZVector previousPosition{0, 0, 0, 1};
  ZVector velocity{0, 0, 0, 0};
  ZQuaternion orientation{0, 0, 0, 1};
  ZQuaternion spin{0, 0, 0, 1};
  uint8_t touched = 0;
  int32_t guidance = 0;  // missiles: 1 dropping, 2 thrusting
  float age = 0.0f;      // seconds since launch
  int32_t voice = -1;    // a loop, stopped whenever the projectile ends
  uint32_t explosionSound = 0;  // sample name CRC; 0: the common grenade explosion
  int32_t explosionDamage = 50;

 private:
  void OnHit(const WorldHit& hit);
  void Guide();
};

class CProjectileSystem {
 public:
  static constexpr int32_t kSlots = 50;

  CProjectileSystem();
  CProjectileSystem(const CProjectileSystem&) = delete;
  CProjectileSystem& operator=(const CProjectileSystem&) = delete;
  virtual ~CProjectileSystem();

  void Clear();
  void Shutdown();
  CProjectile* Spawn(int32_t kind, const ZVector& position, const ZVector& velocity, const ZQuaternion& orientation,
                     GameEntity* thrower, GameEntity* ignored, int32_t guidance);
  CProjectile* SpawnOriented(int32_t kind, const ZVector& position, const ZVector& velocity,
                             const ZQuaternion& orientation, const ZQuaternion& spin, GameEntity* thrower,
                             GameEntity* ignored, int32_t guidance);
  // The first free slot; with all busy, the busy one with the least life.
  CProjectile* GetFreeSlot();
  void Update(float dt);
  void Render();

  CProjectile slots[kSlots];
};

extern CProjectileSystem* TheProjectileSystem;

// The world a projectile meets, for a caller that brings its own (the
// tests). The game hands none over, and without one (the default) the ray
// goes to the world query, sounds to the sound manager, effects to the active
// effect manager and the grenade comment to the speech manager.
class ProjectileWorld {
 public:
  // The first hit on the way from `from` to `to`, ignoring `ignored`; 0 without one.
  virtual int32_t RayCast(const ZVector& from, const ZVector& to, GameEntity* ignored, WorldHit* hit) = 0;
  // A generic sound (crc 0) or a sound by name CRC; its voice, 0 when none.
  virtual int32_t PlaySound(int32_t genericId, uint32_t nameCrc, const ZVector& at, float range) = 0;
  virtual void StartEffect(const char* name, const ZVector& at, float lifetime) = 0;
  // The controlled hero: a grenade of his lies close and is about to go off.
  virtual void SayGrenadeBad(GameEntity* hero) = 0;

 protected:
  ~ProjectileWorld() = default;
};
void SetProjectileWorld(ProjectileWorld* world);

// The level world's entry points: made with the world, shut down and deleted
// with it; updated with the frame-time factor, drawn in the opaque pass.
void InitProjectileSystem();
void ShutdownProjectileSystem();
void UpdateProjectileSystem(float frameFactor);
void RenderProjectileSystem();
// A bullet that enters water carries on under it for a while: the water
// trail projectile (kind 5) from `start`; whether it was made (never without
// a projectile system).
bool SpawnWaterTrail(const ZVector& start, const ZVector& velocity);

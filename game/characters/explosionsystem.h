// Explosions: a request becomes an expanding blast that damages every
// destructable entity it reaches (at most once every 2 seconds each), the
// explosion's effect, a scorch decal and a camera shake. The system also
// holds what the explosion effects draw and collide with (textures, debris
// lumps, a collision triangle cache).
//
// The level world owns one ExplosionSystem (it registers itself as
// TheExplosionSystem while it exists): Init when the world is built, Update
// once a frame before the action-point mode, Shutdown when the world goes.
// Main thread only.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "engine/kernel/zmaths.h"
#include "game/fx/meshdecals.h"
#include "game/shell/utilarray.h"

class GameEntity;
class DestructableEntity;
class ResourceActor;
class CollisionTriangleCache;
struct ZTexture;
struct ZActorInstance;

class ExplosionBlast {
 public:
  void Init(GameEntity* source, const ZVector& centre, float maxRadius, int32_t damage, uint32_t flagWord);
  // Grows by 20 units a sixtieth (frame-time factor), then damages what it reaches.
  void Update(class ExplosionSystem* system, float frameFactor);

  ZVector centre{0, 0, 0, 1};
  float radius = 0.0f;
  float maxRadius = 0.0f;
  int32_t damage = 0;
  GameEntity* source = nullptr;
  uint32_t flagWord = 0;
  uint8_t active = 0;
};

class ExplosionSystem {
 public:
  static constexpr float kRehitSeconds = 2.0f;
  static constexpr int32_t kTextures = 9;
  static constexpr int32_t kDebris = 3;

  ExplosionSystem();
  ExplosionSystem(const ExplosionSystem&) = delete;
  ExplosionSystem& operator=(const ExplosionSystem&) = delete;
  virtual ~ExplosionSystem();

  void Init();
  void Shutdown();
  void Explode(GameEntity* source, uint32_t effectHash, const ZVector& centre, float maxRadius, int32_t damage,
               float scale, uint32_t flagWord, uint32_t effectOption);
  // Grows the blasts; one that reached its size last frame is removed.
  void Update(float frameFactor);
  // A blast reaching an entity: the sphere against its box, the time stamp,
  // then the damage unless the level blocks the line from the centre.
  void BlastHit(const ExplosionBlast& blast, DestructableEntity* entity, float now);
  // When the entity last took a blast; a large negative value for never.
  float LastBlastTime(const GameEntity* entity) const;
  // The scorch's size for an explosion's scale (never past 1.5 x 200).
  static float ScorchSize(float scale);

  ZTexture* textures[kTextures] = {};
  ResourceActor* debrisModels[kDebris] = {};
  ZActorInstance* debrisInstances[kDebris] = {};
  UtilArray<ExplosionBlast*> blasts{1};
  CMeshDecalList scorches;
  CollisionTriangleCache* triangles = nullptr;
  // Entities' last blast hits (game time in seconds).
  std::unordered_map<const GameEntity*, float> blastTimes;

 private:
  void RegisterScorches();
  bool scorchesMade = false;
  bool decalsRegistered = false;
};

extern ExplosionSystem* TheExplosionSystem;

// The world a blast meets, for a caller that brings its own (the tests). The
// game hands none over, and without one (the default) the world's sectors
// are searched, the frame timer's total time is the game's time, the level's
// geometry is ray-tested, the current camera shakes, effects start by hash on
// the active effect manager and the scorch goes to the system's decal list.
class ExplosionWorld {
 public:
  // Destructable candidates in the sectors near the box (always-kept sectors
  // and those overlapping it).
  virtual void GatherEntities(const float minimum[3], const float maximum[3], std::vector<GameEntity*>* out) = 0;
  // The game's total time in seconds.
  virtual float GameTime() = 0;
  // Whether the level blocks the line from the blast's centre to the entity.
  virtual bool LineBlocked(const ZVector& from, const ZVector& to, GameEntity* target) = 0;
  virtual void Shake(float amplitude, float duration) = 0;
  virtual void StartEffect(uint32_t hash, const ZVector& centre, float scale, uint32_t option) = 0;
  virtual void AddScorch(const ZVector& centre, float size) = 0;

 protected:
  ~ExplosionWorld() = default;
};
void SetExplosionWorld(ExplosionWorld* world);

// Who hears of each explosion as a point of interest for the characters'
// eyes (the stage, which hands itself over at start-up); without one (the
// default) nobody is told.
class BlastWatcher {
 public:
  virtual void BlastSeen(const ZVector& centre) = 0;

 protected:
  ~BlastWatcher() = default;
};
void SetBlastWatcher(BlastWatcher* watcher);

// The level world's entry points: made and initialised with the world, shut
// down and deleted with it; updated with the frame-time factor. Explode goes
// to the current system and does nothing without one.
void InitExplosionSystem();
void ShutdownExplosionSystem();
void UpdateExplosionSystem(float frameFactor);
void Explode(GameEntity* source, uint32_t effectHash, const ZVector& centre, float maxRadius, int32_t damage,
             float scale);

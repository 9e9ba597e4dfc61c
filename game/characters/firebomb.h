// Fire bombs: bottles that fly a fixed-speed path bending down, burst where
// they meet anything, set five fires with smoke around the point and hurt
// every character standing in the fire for 20 seconds. At most eight live at
// once; a ninth thrown ends the burning one with the least time left.
//
// One global system (TheMolatovSystem) lives for the whole run; the level
// world calls Init when it is built, Clear when it goes (bombs still alive
// end as a removed one does), Update once a frame with the frame time in
// seconds (first of the combat systems) and Render in its opaque pass.
// Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/kernel/zmaths.h"
#include "game/fx/effecthandle.h"
#include "game/shell/util.h"
#include "game/shell/utilarray.h"

class CEffect;
class CEffectTransform;
class GameEntity;
class ResourceActor;
struct WorldHit;

class CMolatovBomb {
 public:
  static constexpr int32_t kFires = 5;
  enum : int32_t { BURNING = 0, FLYING = 1 };

  int32_t state = FLYING;
  float timer = 0.0f;  // flying: flight time left; burning: burn time left
  ZVector direction{0, 0, 0, 0};
  TransformState pose;
  int32_t voice = -1;  // the burning loop
  CEffectTransform* source = nullptr;  // owned
  ResourceActor* bottle = nullptr;     // the game resource manager frees it
  float tumbleRate = 0.0f;
  uint8_t flag = 0;
  // By handle: the fires end by themselves, possibly before the bomb does.
  EffectHandle flame;
  EffectHandle fires[kFires];
  EffectHandle smokes[kFires];
  GameEntity* thrower = nullptr;  // the flight ray passes through it
};

class CMolatovSystem {
 public:
  static constexpr int32_t kMaxBombs = 8;
  static constexpr float kSpeed = 1312.5f;        // units a second
  static constexpr float kBurnTime = 20.0f;       // seconds
  static constexpr float kBurnRadius = 225.0f;
  static constexpr float kBurnChance = 0.45f;     // per character and frame
  static constexpr float kBurnDamage = 2.0f;

  CMolatovSystem() = default;
  CMolatovSystem(const CMolatovSystem&) = delete;
  CMolatovSystem& operator=(const CMolatovSystem&) = delete;
  virtual ~CMolatovSystem();

  int32_t Init();
  // Ends every live bomb (sound stopped, effects shut down) and empties the list.
  void Clear();
  // A flying bomb from the transform source's position (owned from here on,
  // also on failure); `start` is not read. Upward component -1 means 0.9.
  // 1, or 0 when the bomb could not be made.
  int32_t Throw(float flightTime, CEffectTransform* source, const ZVector& start, const ZVector& direction,
                GameEntity* thrower, uint8_t flag, float upward);
  // Ends the burning bomb with the least time left; flying ones never.
  void RemoveOldest();
  void Update(float dt);
  void Render();

  UtilArray<CMolatovBomb*> bombs{1};
  int32_t liveBombs = 0;

 private:
  void Fly(CMolatovBomb* bomb, float dt);
  void Burst(CMolatovBomb* bomb, const WorldHit& hit);
  void Burn(CMolatovBomb* bomb);
  // Out of the list: the loop stops; with `shutEffects` its fires and smoke too.
  void End(int32_t index, bool shutEffects);
};

extern CMolatovSystem TheMolatovSystem;

// The world the bombs meet, for a caller that brings its own (the tests).
// The game hands none over, and without one (the default) rays go to the
// world query, sounds to the sound manager, effects to the active effect
// manager, the ground is the world's and the burn searches the world's
// sectors.
class FireBombWorld {
 public:
  virtual int32_t RayCast(const ZVector& from, const ZVector& to, GameEntity* ignored, WorldHit* hit) = 0;
  // Sound by name CRC or generic id; its voice (-1 or 0 when none).
  virtual int32_t PlaySound(int32_t genericId, uint32_t nameCrc, const ZVector& at, int32_t loop) = 0;
  virtual void StopVoice(int32_t voice) = 0;
  // An effect at a point; its handle or null.
  virtual EffectHandle StartEffect(const char* name, const ZVector& at, float lifetime) = 0;
  virtual void ShutdownEffect(EffectHandle effect) = 0;
  // The ground below a point (true with its height).
  virtual bool GroundHeight(const ZVector& at, float* height) = 0;
  // The characters near the box that the fire can reach.
  virtual void GatherCharacters(const float minimum[3], const float maximum[3], std::vector<GameEntity*>* out) = 0;

 protected:
  ~FireBombWorld() = default;
};
void SetFireBombWorld(FireBombWorld* world);

// The level world's entry points.
void InitMolatovSystem();
void ShutdownMolatovSystem();
void UpdateMolatovSystem(float frameTime);
void RenderMolatovSystem();

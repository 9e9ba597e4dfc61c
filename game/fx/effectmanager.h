// Effects: a live effect runs one definition at a place given by its
// transform source, plays the definition's keyframes into its 64 current
// values, ages towards its lifetime and is drawn each frame. Every game state
// owns one CEffectManager (64 slots); the active state's manager is the one
// the whole game starts and stops effects through.
#pragma once

#include <cstdint>

#include "game/fx/effectdata.h"
#include "game/fx/effecthandle.h"
#include "game/fx/effecttransform.h"
#include "game/shell/CLinkList.h"

class ResourceActor;
class GameEntity;

enum EffectType : int32_t {
  EFFECT_SMOKE = 0, EFFECT_MODEL, EFFECT_RUMBLE, EFFECT_LIPSYNC, EFFECT_SPRAY, EFFECT_LIGHTSOURCE, EFFECT_SKY,
  EFFECT_SPARKS, EFFECT_FLOCK, EFFECT_ACTORSMOKE, EFFECT_MUZZLEFLASH, EFFECT_BLOODSTAIN, EFFECT_EXPLOSION,
  EFFECT_ELECEXPLOSION, EFFECT_WEAPONPISTOL, EFFECT_WEAPONSHOTGUN, EFFECT_WEAPONMACHINEGUN, EFFECT_BLOODSPRAY,
  EFFECT_SPLASH, EFFECT_SPLASHES, EFFECT_BULLETTRAIL, EFFECT_COLLSMOKE, EFFECT_GLINT, EFFECT_FEATHERS,
  EFFECT_TYPECOUNT
};
// Display names by type ("COLLISIONSMOKE" for type 21).
extern const char* const EffectTypeNames[EFFECT_TYPECOUNT];
// 1 for the types drawn before the scene (MODEL, RUMBLE, LIPSYNC, SKY).
extern const uint8_t EffectPreScenePass[EFFECT_TYPECOUNT];
// 1 for the types that hide scene nodes (none in this game).
extern const uint8_t EffectHidingTypes[EFFECT_TYPECOUNT];

enum EffectState : int32_t { EFFECTSTATE_INITIALISING = 0, EFFECTSTATE_ALIVE, EFFECTSTATE_SHUTDOWN, EFFECTSTATE_DEATH };

enum : uint32_t {
  EFFECTFLAG_DRAW = 0x01,
  EFFECTFLAG_UPDATE = 0x02,
  EFFECTFLAG_INITIALISING = 0x04,
  EFFECTFLAG_SHUTDOWN = 0x08,
  EFFECTFLAG_KILL = 0x10,
  EFFECTFLAG_NOTIMEOUT = 0x20,
  EFFECTFLAG_LATEDRAW = 0x80,
  EFFECTFLAG_ALWAYS = 0x100,
};

class CEffect {
 public:
  CEffect(EffectDefinition* definition, CEffectTransform* transform, float lifetime, uint32_t flags,
          uint32_t userWord);
  CEffect(const CEffect&) = delete;
  CEffect& operator=(const CEffect&) = delete;
  virtual ~CEffect();
  // True while the effect lives.
  virtual bool Update(float dt);
  virtual void Draw() {}

  float ValueFloat(int i) const;
  int32_t ValueInt(int i) const { return int32_t(values[i]); }

  float age = 0.0f;
  float lifetime;
  uint32_t drawWord = 0;
  int32_t currentKey = 0;
  EffectDefinition* definition;
  uint32_t userWord;
  int32_t state;
  uint32_t flags;
  CEffectTransform* transform;
  uint32_t values[kEffectValues] = {};
  // Its handle in the manager that started it (null until started there).
  EffectHandle handle;

 protected:
  void StepKeys();
  int32_t FindKey(float t) const;
  void InterpolateKeys(int32_t k, float t);
  void LoadKey(int32_t k);
};

// Makes the effect object of one type; null when it cannot.
typedef CEffect* (*EffectFactory)(EffectDefinition* definition, CEffectTransform* transform, float lifetime,
                                  const uint32_t extra[4]);
// The type switch: one factory per type, null for a type that makes no object
// or whose class is not part of the game yet. The effect types register here.
extern EffectFactory EffectFactories[EFFECT_TYPECOUNT];

struct LevelEffectRecord {
  GameEntity* reference;
  CEffect* effect;
  int32_t active;
  int32_t spare;
};
// The level's start-effect and stop-effect actions keep their effects here.
extern CLinkList<LevelEffectRecord> LevelEffectList;

// The handle of an effect just started (null for none).
inline EffectHandle HandleOf(const CEffect* effect) { return effect != nullptr ? effect->handle : EffectHandle{}; }

class CEffectManager {
 public:
  static constexpr int32_t kDefaultCapacity = 64;

  CEffectManager();
  CEffectManager(const CEffectManager&) = delete;
  CEffectManager& operator=(const CEffectManager&) = delete;
  virtual ~CEffectManager();

  // The caller hands the transform over in every case. Lifetime -1: lives
  // until killed (9 s of keys, no time-out).
  CEffect* StartEffect(const char* name, CEffectTransform* transform, float lifetime, uint32_t extra0 = 0,
                       uint32_t extra1 = 0, uint32_t extra2 = 0, uint32_t extra3 = 0);
  CEffect* StartEffectByHash(uint32_t hash, CEffectTransform* transform, float lifetime, uint32_t extra0 = 0,
                             uint32_t extra1 = 0, uint32_t extra2 = 0, uint32_t extra3 = 0);
  // A one-off effect that nothing will end: it lives one pass of its
  // definition's keys (a definition timed by percentage, or of no length,
  // the 9 s of keys a lifetime of -1 plays), at most those 9 s, then ends as
  // its type ends.
  CEffect* StartEffectOnce(const char* name, CEffectTransform* transform);
  static constexpr float kOnePassMaximum = 9.0f;
  // By address: only for an effect known to be alive (started this frame).
  // An effect kept across frames is killed or shut down by its handle.
  void KillEffect(CEffect* effect);
  void KillEffect(EffectHandle handle);
  // The effect a handle names while it lives; null once it has died.
  CEffect* Find(EffectHandle handle) const;
  void KillEffectByHash(uint32_t hash);
  void KillEffectByName(const char* name);
  void KillAll();
  void KillFlagged();
  void KillHidingEffects();
  void KillEffectsOfType(int32_t type);
  void KillEffectsOnActor(ResourceActor* actor);
  void ShutdownEffect(CEffect* effect);
  void ShutdownEffect(EffectHandle handle);
  void Update();
  void UpdateAlways();
  void DrawPreScene();
  void Draw();
  void DrawLate();
  int32_t GetHidingCount() const { return hidingCount; }
  bool HasHidingEffects() const { return hidingCount > 0; }
  int32_t Grow(int32_t newCapacity);
  int32_t LiveCount() const;

  int32_t hidingCount = 0;
  CEffect** slots = nullptr;
  int32_t capacity = 0;
  // A start was refused for want of a free slot (and logged) since the last one that was not.
  uint8_t fullReported = 0;

 private:
  void DeleteSlot(int32_t i);
  int32_t SlotOf(EffectHandle handle) const;
  void UpdatePass(bool always);
};

extern CEffectManager* ActiveEffectManager;

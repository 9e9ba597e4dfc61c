// Shell casings: spent cartridge cases thrown out of the weapons' ejection
// ports, which fly, spin, bounce off the world with a clink, come to rest
// lying flat and vanish five seconds after they were ejected. One manager
// for the whole run of the program (TheShellManager, 100 casings); the level
// world initialises, updates, draws and shuts it down, the characters eject
// casings into it and the weapon system loads the casing model of every
// weapon kind it loads. Main thread only.
#pragma once

#include <cstdint>

#include "engine/kernel/zmaths.h"

class CharacterEntity;
struct ZActor;
struct ZActorInstance;
struct ZPackage;

// What a casing is thrown from: the character's current weapon.
struct ShellEjectPose {
  int32_t weaponKind = -1;   // -1: no current weapon
  int32_t casingKind = 0;    // 0 brass, 1 shotgun, 2 chaingun
  bool hasModel = false;     // the weapon has a model transform
  ZVector position{0, 0, 0, 1};      // CWeapon::GetShellEjectPosition
  ZQuaternion rotation{0, 0, 0, 1};  // the weapon model's current rotation
  ZMatrix muzzle{};                  // CWeapon::GetMuzzleMatrix
};

// One hit of a casing's ray.
struct ShellHit {
  ZVector point{0, 0, 0, 1};
  ZVector normal{0, 1, 0, 0};
  int32_t material = 0;
};

// What the casings need of the world, the characters and the weapons, which
// live above the effects. The stage hands its one over when it installs the
// effects' links; without one (unit tests, the editor) nothing is ejected and
// no casing model is found.
class CasingWorld {
 public:
  virtual bool EjectPose(CharacterEntity* character, ShellEjectPose* out) = 0;
  // The world's ray query from `from` to `to` (all kinds, one hit) ignoring a
  // character; false: the casing falls on.
  virtual bool CastRay(const ZVector& from, const ZVector& to, CharacterEntity* ignore, ShellHit* hit) = 0;
  // The light matrices' colour at a point; false where no light matrix covers
  // it (the casing takes the default light).
  virtual bool SampleLight(const ZVector& at, int32_t rgb[3]) = 0;
  virtual bool CutsceneRunning() = 0;
  // The character is the current player and holds one of the standard pistols.
  virtual bool PlayerWithStandardPistol(CharacterEntity* character) = 0;
  // The shared impact-sound distance value (hundreds of units).
  virtual float ImpactSoundDistance() = 0;
  // The weapons' package "general\weapons", or null.
  virtual ZPackage* WeaponsPackage() = 0;

 protected:
  ~CasingWorld() = default;
};
void SetCasingWorld(CasingWorld* world);
CasingWorld* TheCasingWorld();

class CShell {
 public:
  virtual ~CShell() = default;
  void Clear();
  void Draw(ZActorInstance* instance) const;

  int32_t casingKind = 0;
  float life = 0.0f;
  uint8_t active = 0, flying = 0, visible = 0, moving = 0;
  ZMatrix world = {};
  ZVector position{0, 0, 0, 1}, previous{0, 0, 0, 1};
  ZVector velocity{0, 0, 0, 0};
  ZVector acceleration{0, 0, 0, 0};
  ZQuaternion spin{0, 0, 0, 1};
  ZQuaternion rotation{0, 0, 0, 1};
  float earlyEndTimer = 0.0f;
  uint8_t earlyEndArmed = 0;
  CharacterEntity* owner = nullptr;
  uint8_t soundPlayed = 0;
  uint8_t light[3] = {90, 90, 90};
};

class CShellManager {
 public:
  static constexpr int32_t kShells = 100;
  static constexpr int32_t kKinds = 3;
  static constexpr float kLife = 5.0f;

  CShellManager();
  CShellManager(const CShellManager&) = delete;
  CShellManager& operator=(const CShellManager&) = delete;
  virtual ~CShellManager() = default;

  // Forgets the kinds' models and instances (the world's construction).
  void Init();
  // Deletes the kinds' instances; the models belong to their package.
  void Shutdown();
  // The model of a casing kind, loaded (with its texture and instance) on
  // first use from the weapons' package; null for a kind above 2 or a model
  // that cannot be loaded.
  ZActor* LoadCasingModel(int32_t kind);
  // One casing from the character's current weapon (none for the sniper
  // rifle, about half of the chaingun's shots).
  void EjectShell(CharacterEntity* character);
  void Update(float dt);
  void Render();
  // The casing to reuse when all are active: the least life left below 5.
  CShell* FindOldestShell();
  int32_t ActiveCount() const;

  ZActor* models[kKinds] = {};
  ZActorInstance* instances[kKinds] = {};
  CShell shells[kShells];

 private:
  void StepShell(CShell& shell, float dt);
};

extern CShellManager TheShellManager;

// The characters' eject hook.
void EjectShellFrom(CharacterEntity* character);

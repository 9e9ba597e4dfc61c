// Small models worn on a character's head (sunglasses, hats, gas masks),
// attached to its head bone, drawn with it and fading with its body. Glasses
// and hats can be knocked off and tumble to the ground; a gas mask only
// fades. One manager exists for the whole run; each level opens and closes
// its package and keeps one record per equipped character.
#pragma once

#include <cstdint>

#include "engine/kernel/zmaths.h"
#include "game/shell/utilarray.h"

class CharacterEntity;
class ResourceCollisionMesh;
class WorldSectorBaseBase;
struct ZActor;
struct ZActorInstance;
struct ZNodeInstance;
struct ZPackage;
struct WorldRay;
struct WorldHit;
class WorldCollidable;

enum AccessoryKind : int32_t { ACC_NONE = -1, ACC_SUNGLASSES = 0, ACC_HAT = 1, ACC_GASMASK = 2 };
enum AccessoryState : int32_t { ACC_WORN = 0, ACC_KNOCK_REQUESTED = 1, ACC_FLYING = 2 };

struct AccessoryRecord {
  CharacterEntity* character = nullptr;  // null once thrown off
  int32_t kind = ACC_NONE;
  int32_t glassesType = -1;
  int32_t hatType = -1;
  int32_t gasMaskVariant = 0;
  WorldSectorBaseBase* sector = nullptr;
  uint8_t active = 0;
  ZVector position{0, 0, 0, 1};
  ZVector velocity{0, 0, 0, 0};
  ZVector acceleration{0, 0, 0, 0};
  ZVector previousPosition{0, 0, 0, 1};
  ZQuaternion spin{0, 0, 0, 1};
  CharacterEntity* owner = nullptr;
  ZQuaternion orientation{0, 0, 0, 1};
  float alpha = 1.0f;
  uint8_t fading = 0;
  int32_t state = ACC_WORN;
  ZVector knockFrom{0, 0, 0, 0};
  ZVector knockTo{0, 0, 0, 0};
};

class CAccessoriesManager {
 public:
  static constexpr int32_t kSunglassesTypes = 3;
  static constexpr int32_t kHatTypes = 8;
  static constexpr int32_t kGasMaskVariants = 3;
  static const char* const kSunglassesNames[kSunglassesTypes];
  static const char* const kHatNames[kHatTypes];
  static const char* const kGasMaskNames[kGasMaskVariants];
  // What the flight's ray test asks of the world (the world's ray cast unless a test installs its own).
  using RayCaster = int32_t (*)(WorldRay* ray, uint32_t kindMask, uint32_t flags, int32_t maxHits, WorldHit* hits,
                                WorldCollidable* ignore);

  CAccessoriesManager() = default;
  virtual ~CAccessoriesManager() = default;

  int32_t Init();
  void Shutdown();
  AccessoryRecord* CreateRecord(CharacterEntity* character);
  // Enemies only: kind 0 picks a sunglasses type, kind 1 a hat type; -1 none.
  int32_t ChooseAccessory(AccessoryRecord* record, int32_t kind);
  void GiveGasMask(AccessoryRecord* record, int32_t characterKind);
  void LoadModels(AccessoryRecord* record);
  void ShowGasMasks();
  void HideGasMasks();
  void KnockOff(AccessoryRecord* record, const ZVector& from, const ZVector& to, int32_t thrown, int32_t fading);
  AccessoryRecord* FindLooseAccessory(CharacterEntity* character);
  void Update(float frameTime);
  void Render();

  // One frame of a knocked accessory (requested or flying) of kind 0 or 1.
  void UpdateKnocked(AccessoryRecord* record, float frameTime);

  UtilArray<AccessoryRecord*> records;
  ZPackage* package = nullptr;
  uint32_t packageCrc = 0;
  ZActor* glassesModel[kSunglassesTypes] = {};
  ZActorInstance* glassesInstance[kSunglassesTypes] = {};
  ResourceCollisionMesh* glassesCollision[kSunglassesTypes] = {};
  ZActor* hatModel[kHatTypes] = {};
  ZActorInstance* hatInstance[kHatTypes] = {};
  ResourceCollisionMesh* hatCollision[kHatTypes] = {};
  ZActor* gasMaskModel[kGasMaskVariants] = {};
  ZActorInstance* gasMaskInstance[kGasMaskVariants] = {};
  RayCaster rayCast = nullptr;

  // Whether a worn gas mask is drawn on its wearer: not on a lost head, nor
  // on the controlled hero while he looks over his sights out of cover.
  static bool GasMaskDrawnOn(const CharacterEntity* wearer);

 private:
  void UpdateWorn(AccessoryRecord* record);
  void UpdateGasMask(AccessoryRecord* record, float frameTime);
  void DrawAt(AccessoryRecord* record, ZActorInstance* instance);
};

// The run's one manager.
extern CAccessoriesManager TheAccessoriesManager;

// The characters' side: a record and a gas mask for the character; the
// character's accessory knocked off (it fades away).
void GiveCharacterGasMask(CharacterEntity* character);
// A gas mask the character picked up goes on: his gas-mask record (made now
// when he has none) is shown.
void WearCharacterGasMask(CharacterEntity* character);
void KnockOffCharacterAccessories(CharacterEntity* character);

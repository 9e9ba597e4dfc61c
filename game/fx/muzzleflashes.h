// Muzzle flashes of the level world: a ring of 8 short flashes, each drawn
// for a few frames as three crossed additive quads at a weapon's muzzle or at
// a gun node of a model (helicopter and boss guns). Firing a weapon also
// starts the weapon kind's muzzle effect through the active effect manager.
//
// The level world creates the manager when it is built (Init after the blood
// system), updates it after the weapons and draws it in its second pass after
// the tracers; the manager publishes itself as TheMuzzleFlashManager while it
// exists. Main thread only.
#pragma once

#include <cstdint>

#include "engine/kernel/zmaths.h"

class CEffectTransform;
class ResourceActor;
class CWeapon;
class CharacterEntity;
struct ZActorInstance;
struct ZNodeInstance;
struct ZTexture;

struct CMuzzleFlash {
  uint8_t active = 0;
  float life = 0.0f;
  float lifeRate = 0.0f;  // per 60 Hz frame unit
  CWeapon* weapon = nullptr;
  ResourceActor* model = nullptr;
  // A model placed in the level has no actor resource: its instance directly.
  ZActorInstance* instance = nullptr;
  ZNodeInstance* gunNode = nullptr;
  ZTexture* sideTexture = nullptr;
  ZTexture* backTexture = nullptr;
  float length = 0.0f;
  float width = 0.0f;
  float backScale = 0.0f;
  float roll = 0.0f;
  int32_t red = 0, green = 0, blue = 0, alpha = 0;
};

class CMuzzleFlashManager {
 public:
  static constexpr int32_t kFlashes = 8;

  // Publishes the manager; the destructor withdraws it.
  CMuzzleFlashManager();
  CMuzzleFlashManager(const CMuzzleFlashManager&) = delete;
  CMuzzleFlashManager& operator=(const CMuzzleFlashManager&) = delete;
  virtual ~CMuzzleFlashManager();

  // Finds the five flash textures among the loaded ones (a missing one stays
  // null and its quads are drawn untextured) and clears the ring; 1.
  int32_t Init();
  void Shutdown() {}
  // A flash at a weapon's muzzle, sized by the weapon's kind; 1.
  int32_t AddWeaponFlash(CWeapon* weapon);
  // A flash at a model's node; null textures take the small side and back ones; 1.
  int32_t AddCustomFlash(ResourceActor* model, ZNodeInstance* gunNode, ZTexture* side, ZTexture* back, float length,
                         float width, float backScale, int32_t red, int32_t green, int32_t blue, int32_t alpha);
  // The same at a node of a model placed in the level (a mounted gun, the
  // boss helicopter), which has its instance but no actor resource.
  int32_t AddInstanceFlash(ZActorInstance* instance, ZNodeInstance* gunNode, ZTexture* side, ZTexture* back,
                         float length, float width, float backScale, int32_t red, int32_t green, int32_t blue,
                         int32_t alpha);
  // Starts the weapon kind's muzzle effect at the transform and adds the
  // kind's flash. The transform (a heap source) is handed over in every case;
  // the shooter goes to the effect as its firing character.
  void FireWeaponEffect(CEffectTransform* transform, CWeapon* weapon, CharacterEntity* shooter);
  // Every flash inactive with life 0.
  void Clear();
  // Ages the active flashes by the published 60 Hz frame step.
  void Update();
  // Draws the active flashes; a flash whose life has run out is drawn this
  // once more and then made inactive.
  void Render();

  CMuzzleFlash flashes[kFlashes];
  int32_t ringIndex = 0;
  ZTexture* backLarge = nullptr;
  ZTexture* backSmall = nullptr;
  ZTexture* sideLarge = nullptr;
  ZTexture* sideMedium = nullptr;
  ZTexture* sideSmall = nullptr;

 private:
  CMuzzleFlash& TakeSlot();
  // False when the flash has no frame to be drawn in (it may be made inactive).
  bool FlashFrame(CMuzzleFlash& flash, ZMatrix* world);
  void DrawFlash(CMuzzleFlash& flash);
};

extern CMuzzleFlashManager* TheMuzzleFlashManager;

// The characters' muzzle-flash hook: the weapon's effect and flash at the
// muzzle with the weapon's rotation, when the world's manager exists.
void FireMuzzleFlash(const ZVector& at, const ZQuaternion& rotation, CWeapon* weapon, CharacterEntity* shooter);

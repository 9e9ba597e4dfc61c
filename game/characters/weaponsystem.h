// Weapon objects and the weapon system. CWeaponSystem owns every weapon of a
// level: the guns in the characters' hands and holsters, the guns lying on the
// floor and the ones flying after a character dropped them. It keeps each
// kind's models and textures from "general\weapons", the ammunition of every
// weapon, moves dropped weapons under gravity until they rest, and draws them.
//
// One global object (TheWeaponSystem) lives for the whole run of the program;
// the level world calls Init when it is built, Shutdown when it is destroyed,
// Update once a frame and Render in its opaque pass (see the entry points at
// the end). Main thread only.
#pragma once

#include <cstdint>

#include "engine/actor/zactor.h"
#include "engine/kernel/zmaths.h"
#include "game/characters/weapontables.h"
#include "game/shell/utilarray.h"

struct ZPackage;
struct ZNodeInstance;
struct ZActorInstance;
class CharacterEntity;
class GameEntity;
class ResourceActor;
class ResourceTexture;
class ResourceCollisionMesh;
class WorldSectorBaseBase;

// Weapon states.
enum WeaponState : uint8_t {
  WEAPON_HELD = 0,      // by an owner, or never dropped
  WEAPON_RELEASED = 1,  // a drop was asked for; the launch is worked out on the next update
  WEAPON_FALLING = 2,
  WEAPON_SETTLING = 3,  // on the ground, turning to its rest orientation
};

class CWeapon {
 public:
  CWeapon() = default;
  CWeapon(const CWeapon&) = delete;
  CWeapon& operator=(const CWeapon&) = delete;
  virtual ~CWeapon() = default;

  // World position of the muzzle / of the casing-ejection point: the kind's
  // model (hi-res when shown) posed at the weapon; without a model or bone,
  // the attach bone in the owner's model; without one, the weapon's position.
  void GetMuzzleWorldPosition(ZVector* out);
  void GetShellEjectPosition(ZVector* out);
  // The muzzle's world matrix (bone times instance; scale, rotation and
  // translation of the weapon when there is no instance).
  void GetMuzzleMatrix(ZMatrix* out);
  // Writes position, scale and (normalised) orientation into an instance and
  // updates its node matrices.
  void CopyTransformToModel(ZActorInstance* instance);
  // Plays a segment of the kind's world model, else of its hi-res model
  // (which then becomes the animated one); an unknown name does nothing.
  void PlayAnim(uint32_t nameHash, int32_t loop);
  // The name hash of the segment on the animated instance's root, or 0.
  uint32_t GetCurrentAnim();

  uint8_t state = WEAPON_HELD;
  uint8_t hidden = 0;
  int32_t rounds = 0;         // all rounds carried, the clip included
  int32_t initialRounds = 0;  // given at creation; other characters fall back to it
  int32_t clip = 0;           // never above the kind's ClipSize
  int32_t shots = 0;
  float inaccuracy = 0.0f;    // degrees
  WeaponKind kind = kNoWeapon;
  uint8_t longGun = 0;
  uint8_t holstered = 0;
  uint8_t present = 1;        // exists in the world (cleared when sunk or faded out)
  uint8_t hiRes = 0;          // the owner shows the first-person model
  uint8_t casingKind = SHELL_BRASS;
  uint8_t ammoClass = AMMO_PISTOL;
  uint8_t automatic = 0;
  float alpha = 1.0f;
  uint8_t fading = 0;
  uint8_t clipInHand = 0;
  uint8_t skipDraw = 0;       // frames not drawn, counted down by each draw
  int32_t burst = 0;          // rounds left in the current burst (kind 12)
  ZVector position{0, 0, 0, 1};
  ZVector scale{1, 1, 1, 1};
  ZQuaternion orientation{0, 0, 0, 1};
  ZQuaternion restOrientation{0, 0, 0, 1};
  ZVector velocity{0, 0, 0, 0};
  uint8_t loopAnim = 0;
  uint8_t animOnHiRes = 0;
  ZVector launchStart{0, 0, 0, 1};
  ZVector launchTarget{0, 0, 0, 1};
  ZQuaternion spin{0, 0, 0, 1};
  CharacterEntity* ignoredEntity = nullptr;  // the former owner, which the fall ray does not hit
  ZVector gravity{0, 0, 0, 0};
  CWeapon* twin = nullptr;                   // the left-hand weapon of a pair
  CharacterEntity* owner = nullptr;          // null while lying or flying
  ZNodeInstance* attachBone = nullptr;
  ZNodeInstance* holsterBone = nullptr;
  ZNodeInstance* muzzleBone = nullptr;
  ZNodeInstance* hiResMuzzleBone = nullptr;
  ZNodeInstance* ejectBone = nullptr;
  ZNodeInstance* hiResEjectBone = nullptr;
  WorldSectorBaseBase* sector = nullptr;     // updated and drawn only while active
  uint8_t launched = 0;
  int32_t lightColour[3] = {90, 90, 90};

  // The end callback of PlayAnim's segments (queues them again while looping).
  static int OnAnimEnd(int reason, ZActorInstance* instance, ZNodeInstance* node, const struct ZAnimSegment* segment,
                       void* weapon);
};

class CWeaponSystem {
 public:
  static constexpr int32_t kKindSlots = kWeaponKindCount + 1;  // index 22 always empty
  static constexpr int32_t kReserveCap = 500;

  CWeaponSystem();
  CWeaponSystem(const CWeaponSystem&) = delete;
  CWeaponSystem& operator=(const CWeaponSystem&) = delete;
  virtual ~CWeaponSystem();

  // Opens "general\weapons", reads its compiled tables, clears every per-kind
  // entry and the holster bones and loads the four pickup textures; 1.
  int32_t Init();
  // Deletes every weapon, frees every per-kind and pickup asset, frees the
  // package's resources and closes it.
  void Shutdown();
  // Loads what a kind needs once per level (a slot already filled is kept).
  void LoadWeaponAssets(WeaponKind kind);
  // A new weapon owned by the list, or null (a hero never carries two
  // standard pistols; null also when it cannot be allocated).
  CWeapon* CreateWeapon(WeaponKind kind, CharacterEntity* owner, const char* boneName, int32_t rounds);
  void ReloadWeapon(CWeapon* weapon);
  // One round spent by one shot (a weapon without owner is ignored).
  void SpendRound(CWeapon* weapon);
  // Lets go of a held weapon: it falls (launched: thrown from start towards target).
  void DropWeapon(CWeapon* weapon, CharacterEntity* dropper, const ZVector* start, const ZVector* target,
                  int32_t launched);
  void IncreaseInaccuracy(CWeapon* weapon);
  bool HasUnlimitedAmmo(const CWeapon* weapon) const;
  // Called before an automatic reload; does nothing.
  void PrepareReload(CWeapon* /*weapon*/) {}
  // The nearest weapon lying within the character's reach, or null.
  CWeapon* FindNearestDroppedWeapon(CharacterEntity* character);
  // The muzzle of a weapon, or (0, 0, 0, 1) for null.
  void GetMuzzlePosition(CWeapon* weapon, ZVector* out);
  void Update(float dt);
  void Render();
  // Draws the clip in the owner's left hand while the weapon asks for it.
  void DrawClipInHand(CWeapon* weapon);
  // The holstered hi-res weapon of a character other than the controlled hero.
  void DrawSpecialPass(CWeapon* weapon, ResourceActor* model);

  // Casing kind, ammunition class, long-gun and automatic flags of a kind;
  // a null output is skipped. Kind 22 is a short pistol-class weapon.
  static void ClassifyWeapon(WeaponKind kind, uint8_t* casingKind, uint8_t* ammoClass, uint8_t* longGun,
                             uint8_t* automatic);

  // Per kind.
  ResourceActor* model[kKindSlots] = {};
  ResourceActor* hiResModel[kKindSlots] = {};
  ResourceTexture* texture[kKindSlots] = {};
  ResourceTexture* hiResTexture[kKindSlots] = {};
  ResourceCollisionMesh* collisionModel[kKindSlots] = {};
  // The controlled hero's holster bones, found on its first weapon.
  ZNodeInstance* longGunHolsterBone = nullptr;  // "bip01 spine1"
  ZNodeInstance* thighHolsterBone = nullptr;    // "bip01 r thigh"
  // Per ammunition class.
  ResourceActor* pickupModel[kAmmoClassCount] = {};
  ResourceTexture* pickupTexture[kAmmoClassCount] = {};
  // The parameter block of the special pass: the state's environment texture,
  // the blend word (the setting's start value gives 0), 100, 0 and the
  // second mode word (0 at start). A real block, not bare words: it holds a pointer.
  ZShaderEnvironmentParameter specialPass{nullptr, 0, 100, 0, 0};
  ZPackage* package = nullptr;
  uint32_t packageCrc = 0;
  UtilArray<CWeapon*> weapons{1};
  // The developer setting "Auto Reload" (the heroes reload by themselves while 1).
  int32_t autoReload = 1;
  // The transform the shared model instances are posed from.
  struct Pose* pose = nullptr;

 private:
  void UpdateWeapon(CWeapon* weapon, float dt);
  void UpdateFall(CWeapon* weapon, float dt);
  void FollowOwner(CWeapon* weapon);
  void DrawWeapon(CWeapon* weapon, bool inHand);
  ResourceActor* ModelFor(const CWeapon* weapon) const;
  void FreeAssets();
};

extern CWeaponSystem TheWeaponSystem;

// The front end's weapons viewer shows every kind the controlled hero has
// held: sets the kind's bit in the statistics' weapons-seen mask.
void MarkWeaponSeen(int32_t kind);

// The level world's entry points (the world's constructor and destructor,
// its update after the projectiles, its opaque pass).
void InitWeaponSystem();
void ShutdownWeaponSystem();
void UpdateWeaponSystem(float frameTime);
void RenderWeaponSystem();

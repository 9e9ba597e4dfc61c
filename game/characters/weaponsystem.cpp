// The weapon system: start and end of a level, the kinds' assets, creating
// weapons, and their ammunition (reload, spend, drop, inaccuracy).
#include "game/characters/weaponsystem.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "engine/actor/zactor.h"
#include "engine/kernel/zfiles.h"
#include "engine/kernel/zkernel.h"
#include "engine/kernel/zresource.h"
#include "game/characters/characterentity.h"
#include "game/characters/weaponowner.h"
#include "game/fx/shellmanager.h"
#include "game/shell/gameentity.h"
#include "game/shell/gamestats.h"
#include "game/shell/package.h"
#include "game/shell/resourceactor.h"
#include "game/shell/resources.h"
#include "game/world/worldsector.h"

// Keeps the level's weapons and the per-kind models, textures and collision meshes they share.
// Init opens the package and reads its tables, which the asset loading then takes its file names
// from. LoadWeaponAssets has to run for a kind before CreateWeapon, because a new weapon looks up
// its muzzle and ejection nodes in the loaded models. After that the round counts pass through
// SpendRound, ReloadWeapon and DropWeapon, which also adjust the controlled hero's separate
// reserve. Shutdown releases everything and leaves the pointers null, so Init can run again for
// the next level.
CWeaponSystem TheWeaponSystem;

namespace {

constexpr const char* kWeaponsPackage = "general\\weapons";
// The weapons-seen mask of the statistics' totals record.
constexpr int32_t kWeaponsSeenWord = 74;


// A resource of the weapons package by name: the one in memory, else loaded.
ZResource* FindOrLoad(ZPackage* package, const char* name, int type) {
  if (package == nullptr) return nullptr;
  ZResource* r = zFindResource(type, zkStringCRC(name), zkGetPackageID(package), ZRESOURCE_GROUP_NONE, 0);
  // The file's presence is checked before loading, so a name the package lacks ends as null
  // without a load attempt.
  if (r == nullptr && WeaponPackageHasFile(package, name)) r = zLoadResource(package, name, type, ZRESOURCE_GROUP_NONE);
  return r;
}

ResourceTexture* LoadTexture(ZPackage* package, uint32_t packageCrc, const char* name) {
  // Brings the raw resource into memory before the wrapper object is made. A missing file or a
  // failed Load gives null, so a slot holds either a loaded texture or nothing, and an empty slot
  // is tried again on the next request.
  if (FindOrLoad(package, name, ZRESOURCETYPE_TEXR) == nullptr) return nullptr;
  auto* t = new ResourceTexture(packageCrc, name);
  if (t == nullptr) return nullptr;
  if (!t->Load(package)) {
    delete t;
    return nullptr;
  }
  t->loaded = 1;
  return t;
}

ResourceActor* LoadModel(ZPackage* package, uint32_t packageCrc, const char* name, TransformState* pose,
                         bool animated) {
  if (FindOrLoad(package, name, ZRESOURCETYPE_ACTR) == nullptr) return nullptr;
  auto* a = new ResourceActor(packageCrc, name, pose, RAF_DRAWABLE | (animated ? RAF_ANIMATED : 0u), nullptr);
  if (a == nullptr) return nullptr;
  // The constructor may already have left the actor loaded; Load runs only when it has not.
  if (!a->loaded) {
    if (!a->Load(package)) {
      delete a;
      return nullptr;
    }
    a->loaded = 1;
  }
  // Waits until loading is done, because the node array belongs to the instance.
  a->rootNode = a->instance->nodes;
  return a;
}

// Takes the slot by reference and nulls it, so freeing the same slot again does nothing and the
// loaders see it as empty.
void FreeActor(ResourceActor*& a) {
  if (a == nullptr) return;
  if (a->loaded) a->Unload();
  delete a;
  a = nullptr;
}

template <typename R>
void FreeResource(R*& r) {
  if (r == nullptr) return;
  if (r->loaded) r->Unload();
  delete r;
  r = nullptr;
}

}  // namespace

// The transform the shared instances are posed from.
struct Pose : TransformState {};

CWeaponSystem::CWeaponSystem() = default;

CWeaponSystem::~CWeaponSystem() {
  // The program's end: the level world shut the system down already; what is
  // left belongs to the engine, which is gone by now.
  delete pose;
}

int32_t CWeaponSystem::Init() {
  packageCrc = zkStringCRC(kWeaponsPackage);
  // A package still open from an earlier Init is kept rather than opened twice.
  if (package == nullptr) {
    ZPackage* parent = ThePackageManager != nullptr ? ThePackageManager->allpaks : nullptr;
    // The copy inside the combined package is preferred when it has a size above 0; otherwise the
    // package is opened on its own.
    if (parent != nullptr && zkGetPackageSize(parent, kWeaponsPackage, 0) > 0)
      package = zkPcLoadPackage(parent, kWeaponsPackage, nullptr);
    else
      package = zkPcLoadPackage(nullptr, kWeaponsPackage, nullptr);
  }
  // Must come before the texture loop below, which reads AmmoPickups.
  LoadWeaponTables(package);
  if (pose == nullptr) pose = new Pose;
  FreeAssets();
  longGunHolsterBone = thighHolsterBone = nullptr;
  char name[96];
  for (int32_t c = 0; c < kAmmoClassCount; ++c) {
    // A class without a texture name keeps a null slot and is not reported as an error.
    if (AmmoPickups[c].texture[0] == 0) continue;
    std::snprintf(name, sizeof name, "ammo pickups\\textures\\%s.bmp", AmmoPickups[c].texture);
    pickupTexture[c] = LoadTexture(package, packageCrc, name);
    // A missing texture is only reported: the slot stays null, the loop goes on and Init still
    // returns 1.
    if (pickupTexture[c] == nullptr) zkPrintf("ERROR NO AMMO PICKUP TEXTURE \n");
  }
  return 1;
}

void CWeaponSystem::FreeAssets() {
  for (int32_t k = 0; k < kKindSlots; ++k) {
    FreeActor(model[k]);
    FreeActor(hiResModel[k]);
    FreeResource(texture[k]);
    FreeResource(hiResTexture[k]);
    FreeResource(collisionModel[k]);
  }
  for (int32_t c = 0; c < kAmmoClassCount; ++c) {
    FreeActor(pickupModel[c]);
    FreeResource(pickupTexture[c]);
  }
}

void CWeaponSystem::Shutdown() {
  // Weapons go before the assets because they hold pointers to nodes inside the shared models.
  for (int32_t i = 0; i < weapons.Count(); ++i) delete weapons[i];
  if (weapons.Count() > 0) weapons.SetCapacity(0);
  FreeAssets();
  // The pose goes with the level too (Init makes it again): the heap is
  // checked before the program's static objects end.
  delete pose;
  // Has to be nulled: Init makes a new pose only when this is null, and the destructor deletes
  // whatever is still here.
  pose = nullptr;
  longGunHolsterBone = thighHolsterBone = nullptr;
  if (package != nullptr) {
    // The wrappers were unloaded by FreeAssets above; only then are the package's resources freed,
    // and the package is closed last.
    zFreePackageResources(zkGetPackageID(package), 0xFFFFFFFFu);
    zkPcClosePackage(package);
    package = nullptr;
  }
  ResetWeaponTables();
}

void CWeaponSystem::LoadWeaponAssets(WeaponKind kind) {
  // Also turns away kNoWeapon, which CreateWeapon accepts but which has no entry in the name
  // table.
  if (kind < 0 || kind >= kWeaponKindCount) return;
  const WeaponNameRecord& n = WeaponNames[kind];
  // In this stage no hi-res textures or models are loaded. Their slots stay null, and weapons made
  // here get no hi-res bones from CreateWeapon.
  const bool act4Stage1 = CurrentAct == 4 && CurrentStage == 1;
  char name[96];
  if (texture[kind] == nullptr && n.texture[0] != 0) {
    std::snprintf(name, sizeof name, "textures\\%s.bmp", n.texture);
    texture[kind] = LoadTexture(package, packageCrc, name);
  }
  if (!act4Stage1 && hiResTexture[kind] == nullptr && n.hiresTexture[0] != 0) {
    std::snprintf(name, sizeof name, "hiresweapons\\textures\\%s.bmp", n.hiresTexture);
    hiResTexture[kind] = LoadTexture(package, packageCrc, name);
  }
  if (model[kind] == nullptr && n.model[0] != 0) {
    std::snprintf(name, sizeof name, "models\\%s.obe", n.model);
    // Of the world models only these two kinds are loaded as animated, whereas every hi-res model
    // is.
    model[kind] = LoadModel(package, packageCrc, name, pose, kind == WK_CHAINGUN || kind == WK_SUPER_SHOTGUN);
    // The mesh shares the model's file name in another folder and is tried only right after the
    // model has loaded; a later call that finds the model in place does not look for it again.
    if (model[kind] != nullptr && collisionModel[kind] == nullptr) {
      std::snprintf(name, sizeof name, "collision\\%s.obe", n.model);
      if (FindOrLoad(package, name, ZRESOURCETYPE_CMES) != nullptr) {
        auto* mesh = new ResourceCollisionMesh(packageCrc, name);
        if (mesh != nullptr && mesh->Load(package)) {
          mesh->loaded = 1;
          collisionModel[kind] = mesh;
        } else {
          delete mesh;
        }
      }
    }
  }
  if (!act4Stage1 && hiResModel[kind] == nullptr && n.hiresModel[0] != 0) {
    std::snprintf(name, sizeof name, "hiresweapons\\%s.obe", n.hiresModel);
    hiResModel[kind] = LoadModel(package, packageCrc, name, pose, true);
  }
  uint8_t ammo = AMMO_PISTOL;
  // Pickup models are kept per ammunition class, so kinds share them: the first of kinds 7, 8, 9
  // or 17 loads the AMMO_SMG model and the others find the slot filled.
  ClassifyWeapon(kind, nullptr, &ammo, nullptr, nullptr);
  if (pickupModel[ammo] == nullptr && AmmoPickups[ammo].model[0] != 0) {
    std::snprintf(name, sizeof name, "ammo pickups\\models\\%s.obe", AmmoPickups[ammo].model);
    pickupModel[ammo] = LoadModel(package, packageCrc, name, pose, false);
  }
  // The casings this kind throws out must be drawable when it first fires.
  uint8_t casing = SHELL_BRASS;
  ClassifyWeapon(kind, &casing, nullptr, nullptr, nullptr);
  TheShellManager.LoadCasingModel(casing);
}

void CWeaponSystem::ClassifyWeapon(WeaponKind kind, uint8_t* casingKind, uint8_t* ammoClass, uint8_t* longGun,
                                   uint8_t* automatic) {
  // These defaults describe a short, non-automatic weapon with brass casings and pistol
  // ammunition, and a kind missing from the switch keeps them all. A case sets only what differs:
  // kind 13 becomes a long gun with rifle ammunition but stays non-automatic with brass casings.
  uint8_t shell = SHELL_BRASS, ammo = AMMO_PISTOL, isLong = 0, isAuto = 0;
  switch (kind) {
    case 5: case 6: case 16: case 20: case 21: shell = SHELL_SHOTGUN, ammo = AMMO_SHELLS, isLong = 1; break;
    case 7: case 8: case 9: ammo = AMMO_SMG, isLong = 1, isAuto = 1; break;
    case 10: case 11: case 12: ammo = AMMO_RIFLE, isLong = 1, isAuto = 1; break;
    case 13: ammo = AMMO_RIFLE, isLong = 1; break;
    case 17: shell = SHELL_CHAINGUN, ammo = AMMO_SMG, isLong = 1, isAuto = 1; break;
    default: break;
  }
  if (casingKind != nullptr) *casingKind = shell;
  if (ammoClass != nullptr) *ammoClass = ammo;
  if (longGun != nullptr) *longGun = isLong;
  if (automatic != nullptr) *automatic = isAuto;
}

bool CWeaponSystem::HasUnlimitedAmmo(const CWeapon* weapon) const {
  // Covers the standard pistols only. WK_SNIPER_PSG answers false here, although ReloadWeapon and
  // SpendRound do not count its rounds down for the controlled hero.
  return weapon != nullptr && IsStandardPistol(weapon->kind);
}

CWeapon* CWeaponSystem::CreateWeapon(WeaponKind kind, CharacterEntity* owner, const char* boneName, int32_t rounds) {
  using namespace weaponowner;
  // Turning a kind outside the range into kNoWeapon keeps every later index into the per-kind
  // arrays within bounds.
  if (kind < 0 || kind > kNoWeapon) kind = kNoWeapon;
  if (owner != nullptr && IsHero(owner) && IsStandardPistol(kind)) {
    CWeapon* pistol = PistolSlot(owner);
    if (pistol != nullptr && IsStandardPistol(pistol->kind)) return nullptr;
  }
  auto* w = new CWeapon;
  if (w == nullptr) return nullptr;
  // From here the list owns the weapon and Shutdown deletes it; a weapon that could not be added
  // is deleted at once, since nothing else would free it.
  if (!weapons.Add(w)) {
    delete w;
    return nullptr;
  }
  w->kind = kind;
  const bool controlled = owner != nullptr && IsControlledHero(owner);
  if (owner != nullptr) {
    w->owner = owner;
    w->attachBone = boneName != nullptr ? Bone(owner, boneName) : nullptr;
    // Looked up on the model the hero has now: a model bound before (his
    // sector streamed out and in) took its bones with it.
    if (controlled) {
      longGunHolsterBone = Bone(owner, "bip01 spine1");
      thighHolsterBone = Bone(owner, "bip01 r thigh");
    }
    w->sector = Sector(owner);
    w->position = Position(owner);
    w->position.y += 100.0f;
    w->position.w = 1.0f;
  }
  const WeaponStats* stats = StatsOf(kind);
  const int32_t clipSize = stats != nullptr ? stats->ClipSize : 0;
  if (rounds < 0) {
    // Level data can ask for fewer than none: the weapon starts empty, and so
    // does the hero's reserve it would set.
    zkPrintf("CWeaponSystem::CreateWeapon: %d rounds for weapon kind %d taken as 0\n", rounds, int(kind));
    rounds = 0;
  }
  w->initialRounds = rounds;
  // An enemy carries 500 whatever was asked for, while initialRounds keeps the requested number,
  // which is what the weapon holds once it is dropped.
  w->rounds = owner != nullptr && (Flags(owner) & EKF_ENEMY) ? 500 : rounds;
  // The clip is part of the rounds, not extra: with a clip size of 15, 40 rounds give a clip of 15
  // and 8 rounds give a clip of 8.
  w->clip = w->rounds < clipSize ? w->rounds : clipSize;
  if (w->clip < 0) w->clip = 0;
  if (kind < kWeaponKindCount) {
    if (model[kind] != nullptr) {
      // These nodes belong to the shared model, not to the weapon, so they are valid only while
      // the kind's assets stay loaded.
      w->muzzleBone = zaFindNode(model[kind]->instance->nodes, "muzzle");
      w->ejectBone = zaFindNode(model[kind]->instance->nodes, "shell");
      if (w->ejectBone == nullptr) zkPrintf("ERROR!!!!  Could not find eject node\n");
    }
    if (hiResModel[kind] != nullptr) {
      w->hiResMuzzleBone = zaFindNode(hiResModel[kind]->instance->nodes, "muzzle");
      w->hiResEjectBone = zaFindNode(hiResModel[kind]->instance->nodes, "shell");
    }
  }
  ClassifyWeapon(kind, &w->casingKind, &w->ammoClass, &w->longGun, &w->automatic);
  // Relies on the long-gun flag that ClassifyWeapon has just written.
  w->holsterBone = w->longGun ? longGunHolsterBone : thighHolsterBone;
  if (controlled) {
    // The requested count is ignored for the controlled hero's standard pistol: total, initial
    // count and clip all become one full clip.
    if (IsStandardPistol(kind)) w->rounds = w->initialRounds = w->clip = clipSize;
    // The reserve is overwritten, not added to, and capped at kReserveCap: a weapon given 620
    // rounds sets it to 500.
    if (int32_t* reserve = Reserve(owner, w->ammoClass))
      *reserve = w->initialRounds < kReserveCap ? w->initialRounds : kReserveCap;
    if (w->ammoClass == AMMO_SHELLS) ShellsWeaponCreated(owner);
    MarkWeaponSeen(kind);
  }
  return w;
}

void MarkWeaponSeen(int32_t kind) {
  if (kind < 0 || kind >= kWeaponKindCount) return;
  int32_t& seen = GameStatsRecords[2].words[kWeaponsSeenWord];
  // Returning early for a bit already set means the message is printed once per newly seen kind.
  if (seen & int32_t(1u << kind)) return;
  seen |= int32_t(1u << kind);
  zkPrintf("Statistics: weapon kind %d seen\n", int(kind));
}

void CWeaponSystem::ReloadWeapon(CWeapon* weapon) {
  if (weapon == nullptr) return;
  const WeaponStats* stats = StatsOf(weapon->kind);
  const int32_t clipSize = stats != nullptr ? stats->ClipSize : 0;
  // These cases get a full clip without a look at the rounds carried.
  if (IsStandardPistol(weapon->kind) || weapon->kind == WK_SNIPER_PSG || CharacterCheatOn(4)) {
    weapon->clip = clipSize;
    return;
  }
  // Since rounds includes the clip, a reload moves nothing out of rounds. With a clip size of 30,
  // 5 in the clip and 20 rounds, room is 25 and left is 15, so 15 are taken and the clip becomes
  // 20.
  const int32_t room = clipSize - weapon->clip;
  const int32_t left = weapon->rounds - weapon->clip;
  const int32_t take = room < left ? room : left;
  if (take > 0) weapon->clip += take;
}

void CWeaponSystem::SpendRound(CWeapon* weapon) {
  using namespace weaponowner;
  if (weapon == nullptr || weapon->owner == nullptr) return;
  CharacterEntity* owner = weapon->owner;
  const WeaponStats* stats = StatsOf(weapon->kind);
  const int32_t clipSize = stats != nullptr ? stats->ClipSize : 0;
  if (IsControlledHero(owner)) {
    // The weapon's rounds and the hero's reserve drop together, and not at all for kinds that are
    // not counted or while cheat 4 is on. The clip below still goes down, so these weapons need
    // reloading too.
    if (!IsStandardPistol(weapon->kind) && weapon->kind != WK_SNIPER_PSG && weapon->rounds > 0 && !CharacterCheatOn(4)) {
      --weapon->rounds;
      if (int32_t* reserve = Reserve(owner, weapon->ammoClass)) --*reserve;
    }
  } else {
    --weapon->rounds;
    // Everyone but the controlled hero starts over from the initial count: an enemy's 500 run down
    // to 2, and the shot that would leave 1 restores the number given at creation.
    if (weapon->rounds < 2) weapon->rounds = weapon->initialRounds;
  }
  if (weapon->clip > 0) {
    --weapon->clip;
    if (weapon->clip > clipSize) weapon->clip = clipSize;
  }
  ++weapon->shots;
  if (IsPartnerHero(owner))
    zkPrintf("Buddy's Total Ammo = %d. Clip Ammo = %d\n", int(weapon->rounds), int(weapon->clip));
  // Only an empty clip with rounds still carried goes on to a reload.
  if (weapon->rounds <= 0 || weapon->clip != 0) return;
  if (IsControlledHero(owner)) {
    // The controlled hero's clip is not filled here; only the request is recorded.
    if (autoReload == 1) SetPendingReload(owner);
  } else if ((Flags(owner) & EKF_ENEMY) || (IsPartnerHero(owner) && autoReload == 1)) {
    // The clip is filled in the same call in which the character agrees. If it refuses, the clip
    // stays empty and the next shot spent asks again. Enemies ask whatever the autoReload setting,
    // the partner only while it is 1.
    if (AskReload(owner)) {
      PrepareReload(weapon);
      ReloadWeapon(weapon);
    }
  }
}

void CWeaponSystem::DropWeapon(CWeapon* weapon, CharacterEntity* /*dropper*/, const ZVector* start,
                               const ZVector* target, int32_t launched) {
  using namespace weaponowner;
  // A weapon already let go is ignored, so a second drop cannot take its clip out of the reserve
  // again.
  if (weapon == nullptr || weapon->state != WEAPON_HELD) return;
  if (IsStandardPistol(weapon->kind)) weapon->fading = 1;
  CharacterEntity* owner = weapon->owner;
  if (owner != nullptr && IsControlledHero(owner)) {
    if (!CharacterCheatOn(2)) {
      // Only the clip leaves with the weapon: of a reserve of 90 with 30 in the clip, the hero
      // keeps 60 and the dropped weapon holds 30.
      if (int32_t* reserve = Reserve(owner, weapon->ammoClass)) *reserve -= weapon->clip;
    }
    weapon->rounds = weapon->clip;
  } else {
    // Brings an enemy's weapon back from its count of 500 to the number given at creation, so that
    // is what lies on the floor.
    weapon->rounds = weapon->initialRounds;
  }
  weapon->launched = launched != 0 ? 1 : 0;
  if (weapon->launched) {
    if (start != nullptr) weapon->launchStart = *start;
    if (target != nullptr) weapon->launchTarget = *target;
  }
  // The former owner is remembered before the owner is cleared. The null owner is also what lets
  // FindNearestDroppedWeapon consider this weapon.
  weapon->ignoredEntity = owner;
  weapon->owner = nullptr;
  const WeaponStats* stats = StatsOf(weapon->kind);
  const int32_t clipSize = stats != nullptr ? stats->ClipSize : 0;
  // Worked out again because rounds may have just changed; the clip must exceed neither the rounds
  // left nor the clip size.
  weapon->clip = weapon->rounds < clipSize ? weapon->rounds : clipSize;
  weapon->present = 1;
  weapon->state = WEAPON_RELEASED;
}

void CWeaponSystem::IncreaseInaccuracy(CWeapon* weapon) {
  const WeaponStats* stats = weapon != nullptr ? StatsOf(weapon->kind) : nullptr;
  if (stats == nullptr) return;
  weapon->inaccuracy += stats->InaccuracyInc;
  // Repeated shots level off at the kind's limit: with a step of 0.5 and a maximum of 2, the
  // fourth call from zero reaches 2 and later ones stay there.
  if (weapon->inaccuracy > stats->MaximumInaccuracy) weapon->inaccuracy = stats->MaximumInaccuracy;
}

CWeapon* CWeaponSystem::FindNearestDroppedWeapon(CharacterEntity* character) {
  using namespace weaponowner;
  if (character == nullptr) return nullptr;
  const ZVector& at = Position(character);
  // Reach is measured from the character's centre, so a standing radius of 40 gives 115.
  const float reach = Radius(character) + 75.0f;
  CWeapon* best = nullptr;
  float bestDistance = 0.0f;
  for (int32_t i = 0; i < weapons.Count(); ++i) {
    CWeapon* w = weapons[i];
    // The state is not tested, so a weapon still falling can be found as well as one at rest.
    if (w == nullptr || !w->present || w->owner != nullptr) continue;
    // A weapon without a sector is still considered; only one in an inactive sector is passed
    // over.
    if (w->sector != nullptr && !w->sector->active) continue;
    // Distance is taken on the ground plane alone; height has its own limits below and does not
    // affect which weapon is nearest.
    const float dx = w->position.x - at.x, dz = w->position.z - at.z;
    const float distance = std::sqrt(dx * dx + dz * dz);
    if (distance > reach) continue;
    // The character stands on its position, and a weapon at rest lies a
    // little above the floor: from just below the feet to head height.
    const float dy = w->position.y - at.y;
    if (dy < -20.0f || dy > 200.0f) continue;
    // The null test lets the first candidate in whatever its distance, as bestDistance starts at
    // 0. On equal distances the weapon earlier in the list wins.
    if (best == nullptr || distance < bestDistance) best = w, bestDistance = distance;
  }
  return best;
}

void CWeaponSystem::GetMuzzlePosition(CWeapon* weapon, ZVector* out) {
  if (out == nullptr) return;
  if (weapon == nullptr) {
    *out = ZVector{0, 0, 0, 1};
    return;
  }
  weapon->GetMuzzleWorldPosition(out);
}

// The level world's entry points.
void InitWeaponSystem() { TheWeaponSystem.Init(); }
void ShutdownWeaponSystem() { TheWeaponSystem.Shutdown(); }
void UpdateWeaponSystem(float frameTime) { TheWeaponSystem.Update(frameTime); }
void RenderWeaponSystem() { TheWeaponSystem.Render(); }

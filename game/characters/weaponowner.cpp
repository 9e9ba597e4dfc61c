// The weapon code's view of a weapon's owner.
#include "game/characters/weaponowner.h"

#include "engine/actor/zactor.h"
#include "game/characters/characterentity.h"
#include "game/characters/player.h"
#include "game/characters/weaponsystem.h"
#include "game/shell/resourceactor.h"

namespace weaponowner {

// Answers questions about a weapon's owner, either from the character's own fields or, for state
// that a hero alone keeps, through a dynamic_cast to PlayerEntity. Nothing is cached here, so each
// answer reflects the character at the moment of the call. Position and Radius need a non-null
// character; the other lookups answer null with a neutral value such as 0, -1, false or null.
CollisionEntity* Collision(CharacterEntity* c) { return c; }
uint32_t Flags(const CharacterEntity* c) { return c != nullptr ? c->kindFlags : 0; }
int32_t Kind(const CharacterEntity* c) { return c != nullptr ? c->kind : -1; }
const ZVector& Position(const CharacterEntity* c) { return c->transform.position; }
WorldSectorBaseBase* Sector(const CharacterEntity* c) { return c != nullptr ? c->sector : nullptr; }

ResourceActor* Model(CharacterEntity* c) {
  return c != nullptr && c->model != nullptr && c->model->loaded ? c->model : nullptr;
}

ZNodeInstance* Bone(CharacterEntity* c, const char* name) { return c != nullptr ? c->FindBone(name) : nullptr; }

bool Drawn(CharacterEntity* c) {
  // Model also returns null for a null character, so testing m first is what allows the next line
  // to dereference c.
  ResourceActor* m = Model(c);
  return m != nullptr && !(c->renderFlags & 1) && c->destroyed < 2 && (m->stateBits & RAS_INVIEW) != 0;
}

float Radius(const CharacterEntity* c) { return c->standingRadius; }
bool AskReload(CharacterEntity* c) { return c != nullptr && c->Reload() != 0; }

CWeapon* PistolSlot(CharacterEntity* c) {
  if (c == nullptr) return nullptr;
  // A hero's slot is returned whatever it holds, null or another kind included, so the caller
  // still has to test the kind.
  if (auto* hero = dynamic_cast<PlayerEntity*>(c)) return hero->weaponA;
  for (CWeapon* w : {c->weaponA, c->weaponB, c->currentWeapon})
    if (w != nullptr && IsStandardPistol(w->kind)) return w;
  return nullptr;
}

bool IsControlledHero(const CharacterEntity* c) { return c != nullptr && c->IsControlledHero(); }
bool IsPartnerHero(const CharacterEntity* c) { return c != nullptr && c->IsHero() && !c->IsControlledHero(); }

int32_t* Reserve(CharacterEntity* c, int32_t ammoClass) {
  auto* hero = dynamic_cast<PlayerEntity*>(c);
  if (hero == nullptr || ammoClass < 0 || ammoClass >= kAmmoClassCount) return nullptr;
  // Points into the hero's own array: callers change the reserve in place, and the pointer must
  // not outlive the hero.
  return &hero->ammoReserve[ammoClass];
}

void SetPendingReload(CharacterEntity* c) {
  if (auto* hero = dynamic_cast<PlayerEntity*>(c)) hero->reloadPending = 1;
}

void ShellsWeaponCreated(CharacterEntity* c) {
  if (auto* hero = dynamic_cast<PlayerEntity*>(c)) hero->shotgunReloading = 0;
}

}  // namespace weaponowner

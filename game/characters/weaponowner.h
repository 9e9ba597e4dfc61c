// What the weapon code reads of a weapon's owner, in one place: the owner is
// a character (its role flags, place, sector, model and reach) and possibly
// one of the heroes (whose own state keeps the reserve, the pending reload
// and the shells reload). Internal to the weapon code.
#pragma once

#include <cstdint>

#include "engine/kernel/zmaths.h"

class CharacterEntity;
class CollisionEntity;
class CWeapon;
class ResourceActor;
class WorldSectorBaseBase;
struct ZNodeInstance;

namespace weaponowner {

CollisionEntity* Collision(CharacterEntity* c);
uint32_t Flags(const CharacterEntity* c);
int32_t Kind(const CharacterEntity* c);  // CharacterKind
const ZVector& Position(const CharacterEntity* c);
WorldSectorBaseBase* Sector(const CharacterEntity* c);
// The character's model, null when it has none (or it is not loaded).
ResourceActor* Model(CharacterEntity* c);
// A node of the character's model by name, null when missing.
ZNodeInstance* Bone(CharacterEntity* c, const char* name);
// Whether the character is displayed and its model was drawn.
bool Drawn(CharacterEntity* c);
// The character's radius and height (pickup reach).
float Radius(const CharacterEntity* c);
// Asks the character to reload; whether it agreed.
bool AskReload(CharacterEntity* c);
// The weapon the character holds in its pistol slot, null when none.
CWeapon* PistolSlot(CharacterEntity* c);

bool IsControlledHero(const CharacterEntity* c);
bool IsPartnerHero(const CharacterEntity* c);
inline bool IsHero(const CharacterEntity* c) { return c != nullptr && (IsControlledHero(c) || IsPartnerHero(c)); }
// The hero's reserve of an ammunition class, null when the character keeps none.
int32_t* Reserve(CharacterEntity* c, int32_t ammoClass);
// The hero's next fire input reloads (nothing for anyone else).
void SetPendingReload(CharacterEntity* c);
// A shells weapon was made for the hero: no shell-by-shell reload runs.
void ShellsWeaponCreated(CharacterEntity* c);

}  // namespace weaponowner

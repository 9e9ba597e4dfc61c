// Damage and death of characters (the heroes included). The entity damage
// rule works out armour and health and then calls the character's OnDamaged
// for every hit that lands and Destroy when the health runs out; here those
// two go on to the AI and the request object, make enemies give up, drop the
// weapon, count the kill, and end the death slide of a body that is still
// moving. RemoveFromWorld takes a dead character out of the sectors' walks.
//
// CharacterEntity's OnDamaged, Destroy, RemoveFromWorld and Update call
// these directly.
// The shot impact notes where a hit landed (NoteCharacterHit) before the
// damage rule runs, so that the reaction knows the point and the zone.
#pragma once

#include <cstdint>

#include "engine/kernel/zmaths.h"

class CharacterEntity;
class GameEntity;
class WorldSectorBaseBase;
struct ZContact;

// AI states the damage path changes to.
enum : int32_t { kDamageAIStateDying = 6, kDamageAIStateSurrend = 11 };
// The request object's reaction codes that may lead to surrender.
enum : int32_t { kStruckSurrenderCodeA = 5, kStruckSurrenderCodeB = 11 };
// Speech event of an enemy hit by another enemy ("shootenemy").
enum : int32_t { kSpeechShootEnemy = 8 };
// The death-slide animations (enemy ids).
enum : int32_t {
  kAnimDeathSlideHitWall = 167,
  kAnimDeathSlideDownWall = 168,
  kAnimDeathSlideSlumpWall = 169,
};

// The hit the damage rule is working on: who hit, where, which hit record
// (the body zone; -1 unknown) and the hit kind. Valid from TakeDamage until
// it returns.
struct CharacterHitContext {
  GameEntity* attacker = nullptr;
  ZVector position{0, 0, 0, 1};
  int32_t record = -1;
  int32_t kind = 0;
  float damage = 0.0f;
};
extern CharacterHitContext CurrentCharacterHit;
// The shot impact's note of the point and record of the next hit on a character.
void NoteCharacterHit(const ZVector& position, int32_t record);

// The character's damage operations, with the hit's values.
void CharacterOnDamaged(CharacterEntity* character, GameEntity* attacker, const ZVector& position, int32_t record,
                        float damage, int32_t kind);
void CharacterDestroy(CharacterEntity* character, GameEntity* killer, const ZVector& position, int32_t kind);
void CharacterRemoveFromWorld(CharacterEntity* character);
// One frame of the death slide (the character's update calls it while the
// body has not landed and the last request is Death).
void CharacterDeathSlide(CharacterEntity* character);

// Whether an enemy shot by the hero from this distance gives up: within the
// weapon's surrender range, which must be positive.
bool WithinSurrenderRange(float distanceSquared, float surrenderRange);

// The death slide's probe: raised by 90 with radius 50 until the slide is
// blocked, then raised by 11 with radius 10.
struct DeathSlideProbe {
  float raise;
  float radius;
};
DeathSlideProbe DeathSlideProbeFor(bool slideBlocked);
// Whether a sliding body of this strength breaks a destructable of this health
// (never one that cannot break, health below 0).
bool BodyBreaksDestructable(int32_t bodyStrength, int32_t objectHealth);
// Whether a contact's surface normal means the body reached the floor.
bool SlideContactIsFloor(const ZVector& normal);

// The ammunition a killed enemy leaves: twice a clip of its weapon at the
// weapon, once per enemy whose level lets it drop (its drop bit is cleared);
// weapons with unlimited rounds leave none.
class CWeapon;
void DropAmmoFromEnemy(CWeapon* weapon, CharacterEntity* enemy);

// A weapon shot out of an enemy's hand: he gives up (AI state Surrend) and
// his sniper glint ends, unless his request object already plays his death.
void SurrenderToShot(CharacterEntity* character);
bool RequestPlaysDeath(CharacterEntity* character);


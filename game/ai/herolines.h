// The heroes' comment lines: remarks on the player's behaviour (aiming at the
// partner, leaving him behind, shooting wildly, rolling, crouching, breaking
// things, standing still), on a bad grenade throw, on being near death and on
// what they pick up.
#pragma once

#include <cstdint>

class CharacterEntity;
class GameEntity;
class SpeechManager;

// The character an entity is, or null.
CharacterEntity* AsSpeechCharacter(GameEntity* entity);
// The controlled hero and the partner, and how far apart they are
// (horizontally): the partner exists and is within 2000 units, or the two are
// 2000 units or more apart.
struct HeroPlaces {
  CharacterEntity* player = nullptr;
  CharacterEntity* partner = nullptr;
  bool partnerNear = false;
  bool apart = false;
  float distanceSquared = 0.0f;
};
HeroPlaces LookAtHeroes();

// The word a picked-up weapon kind is named by; null for no remark.
const char* PickupWeaponWord(int32_t weaponKind);
// The word of an item's contents (the last content present names it) and the
// said-once bit of that word; null when the remark is dropped because a word
// of the contents was said already (the bits of the words tested are set).
const char* PickupItemWord(uint32_t contents, uint32_t* saidOnce);

// A behaviour comment of kind 0, 1, 17, 18, 23-27 or 30; true when taken.
bool SayHeroComment(SpeechManager* m, int32_t kind);
bool SayPickup(SpeechManager* m, CharacterEntity* who, const char* word);
void SayPickupItemLine(SpeechManager* m, GameEntity* who, uint32_t contents);
void SayPickupWeaponLine(SpeechManager* m, int32_t weaponKind);
void SayGrenadeBadLine(SpeechManager* m);

// What the behaviour watch sees of the heroes in one frame.
struct HeroWatchView {
  bool aimingAtPartner = false;   // the player's lock-on target is the partner
  GameEntity* lockTarget = nullptr;
  bool partner = false;           // a partner exists
  float heroesDistanceSquared = 0.0f;  // horizontal
  bool crouching = false;
  bool movementMode1 = false;
  bool moving = true;
  bool world14 = false;
};
// One frame of the watch over the heroes: the comments it starts (kinds).
void WatchHeroes(SpeechManager* m, const HeroWatchView& view, float frameTime);

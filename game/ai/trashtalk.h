// Trash talk: the heroes' remarks when they shoot or are shot, kill, are hurt
// by the partner's grenade or are near death, the bosses' taunts, and the
// lines a level asks for. Each builder picks the line's kind, its speakers,
// its variant, the stream name (with a radio prefix when the heroes are far
// apart) and the subtitle key, and offers the line to the speech manager.
#pragma once

#include <cstdint>

#include "engine/kernel/zmaths.h"

class CharacterEntity;
class GameEntity;
class SpeechManager;
struct LineEntry;
struct SpeechEvent;

// The name of a character kind inside file names (and, upper-cased, keys).
const char* TrashTalkSpeakerName(int32_t characterKind);

// Where a shot struck, as its remark names it. `code` is the body-part code
// (-1 none); for the body, `nearBody` says the point lies within 20 units of
// the body's reference node, `belowBody` that it lies below it, and `facing`
// that the character faced the shooter.
const char* HitLocationWord(int32_t code, bool nearBody, bool belowBody, bool facing);
// The index of a hit location word (0 head .. 10 other).
int32_t HitLocationIndex(const char* word);

// The stream form of a remark: "r1_" or "r2_" around the plain name when the
// heroes are apart, else the plain name. `speakerIsPlayer` says whether the
// remark's hero is the controlled one; `partnerNear` whether the partner
// exists and is within 2000 units.
enum class RemarkRadio { kPlain, kRadioOnly, kHeroRole };
const char* RemarkPrefix(RemarkRadio rule, bool speakerIsPlayer, bool partnerNear, bool heroesApart);

// Variant of a line: the line counter modulo the kind's variants, plus one;
// the counter advances.
int32_t NextVariant(SpeechManager* manager, int32_t variants);

// Upper-cases a key in place.
void UpperCaseKey(char* key);

// The number a hero's remark on killing a gang member carries and its word:
// counts 1-6 name the gang ("named" true), 7-10 are the generic ones
// numbered 1-4; 0 for counts past 10.
int32_t KillRemarkNumber(int32_t count, bool* named);

// How often a boss taunts at most (by character kind, the helicopter as -1,
// and whether the hero addressed is of kind 3); 0: never.
int32_t BossTauntLimit(int32_t bossKind, bool addressesKind3);
const char* BossTauntName(int32_t bossKind);

// The builders; each returns whether a line was offered and taken.
bool SayShot(SpeechManager* m, GameEntity* shooter, GameEntity* hit, int32_t location, const ZVector& hitPoint);
bool SayKill(SpeechManager* m, GameEntity* killer, GameEntity* killed);
bool SayGrenadeHurt(SpeechManager* m, GameEntity* attacker, GameEntity* hurt);
bool SayNearDeath(SpeechManager* m, GameEntity* character);
bool SayLevelLine(SpeechManager* m, const SpeechEvent& e);
bool SayBossTaunt(SpeechManager* m, GameEntity* shooter, GameEntity* hit);
// The speech event of the speech manager, sent to the builders above.
void OnTrashTalkEvent(SpeechManager* m, const SpeechEvent& e);

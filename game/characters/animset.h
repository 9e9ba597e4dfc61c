// Animation sets: the characters name their animations by small ids into the
// name tables of animnames.h; a set turns ids into the animation segments of
// a model instance and keeps the answers, so that every animation is looked
// up by name once for all the characters of a side.
//
// Two sets are shared: the non-hero set (every character but the heroes,
// whose segments are borrowed from the enemy animation vessel's model) and
// the hero set (the two heroes). A character takes its set with
// CAnimSet::AcquireShared and gives it back with CAnimSet::ReleaseShared; the
// set lives while any character holds it, so a character's destructor never
// frees a set that others still point at.
#pragma once

#include <cstdint>

#include "engine/actor/zactor.h"
#include "game/characters/animnames.h"

// The two shared sets.
enum AnimSetSide : int32_t { ANIMSET_NONHERO = 0, ANIMSET_HERO = 1 };

// What the hash queries answer for an id whose slot is not resolved yet
// (never a name's hash, so it matches no playing animation).
constexpr uint32_t kAnimHashUnresolved = 0xFFFFFFFFu;

class CAnimSet {
 public:
  // As many slots as the larger table (the hero set) needs.
  static constexpr int32_t kSlotCount = kHeroAnimCount;

  // All slots null.
  CAnimSet();
  virtual ~CAnimSet();

  // Empties every slot (the model the segments came from goes away, or a stage starts).
  void Clear();

  // The hero-set segment of a hero id on the instance, looked up by name on
  // first use; null for ids outside the hero table or when the model lacks it.
  const ZAnimSegment* GetPlayerAnim(const ZActorInstance* instance, int32_t id);
  // The enemy-set segment of an enemy id for the weapon kind in hand: ids
  // 0-52 are shifted into the block of the weapon kind (GetWeaponOffset); a
  // name the model lacks falls back to the block's breathe animation, then to
  // the one-handed breathe. Null for ids outside the enemy table or when no
  // fallback exists. offset (optional) receives the offset applied.
  const ZAnimSegment* GetEnemyAnim(const ZActorInstance* instance, int32_t id, int32_t weaponKind,
                                   int32_t* offset = nullptr);
  // The offset added to an enemy id while the weapon kind is in hand (0 for ids 53 and above).
  static int32_t GetWeaponOffset(int32_t id, int32_t weaponKind);
  // Name hash of the resolved slot of an enemy id (with the weapon offset);
  // kAnimHashUnresolved while unresolved; 0 for ids outside the table.
  uint32_t GetEnemyAnimHash(int32_t id, int32_t weaponKind) const;
  // Name hash of the resolved slot of a hero id; kAnimHashUnresolved while
  // unresolved; 0 for ids outside the table.
  uint32_t GetPlayerAnimHash(int32_t id) const;
  // The animation name of a name hash, searched in the enemy, boss and hero
  // tables in that order; "(Not Found)" when in none. For debug text.
  static const char* AnimNameFromHash(uint32_t hash);

  // The shared set of a side, made on the first acquire; every acquire
  // counts one user. Null when the set cannot be made.
  static CAnimSet* AcquireShared(AnimSetSide side);
  // Gives back one use of a shared set (null does nothing); the last user's
  // release deletes it, and the next acquire makes a new one.
  static void ReleaseShared(CAnimSet* set);
  // The shared set of a side as it stands (null when none), without counting a user.
  static CAnimSet* PeekShared(AnimSetSide side);
  // Number of users of a side's shared set (0 when none).
  static int32_t SharedUsers(AnimSetSide side);
  // Empties the slots of both shared sets (the main game state does it when a stage starts).
  static void ClearShared();

  // Resolved segments by slot, null until resolved; not owned (they lie in a model's segment table).
  const ZAnimSegment* slots[kSlotCount];

 private:
  const ZAnimSegment* Resolve(const ZActorInstance* instance, int32_t slot, const uint32_t* nameCRCs);
};

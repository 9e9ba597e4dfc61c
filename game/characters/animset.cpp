// Animation sets: ids to segments, once per side, and the two shared sets.
#include "game/characters/animset.h"

#include <cstring>

namespace {

// First enemy id of the fire and reload part of a hand block, and the first
// id past the weapon-dependent blocks.
constexpr int32_t kEnemyFirePart = 47;
constexpr int32_t kEnemyWeaponIds = 53;
// The one-handed breathe, the fallback of every enemy id.
constexpr int32_t kEnemyBreathe = EnemyAnim::e_1h_s_breathe;

struct WeaponOffsets {
  int32_t body;  // ids 0-46
  int32_t fire;  // ids 47-52
};

WeaponOffsets offsetsOf(int32_t weaponKind) {
  switch (weaponKind) {
    case 4: case 15: case 16: return {0, 77};          // one-handed body, revolver fire and reload
    case 5: case 6: case 20: case 21: return {53, 59};  // two-handed body, shotgun
    case 7: case 10: case 11: case 12: return {53, 53}; // two-handed body, two-handed fire
    case 8: return {0, 71};                             // one-handed body, machine pistol
    case 13: return {53, 65};                           // two-handed body, rifle
    default: return {0, 0};
  }
}

CAnimSet* gShared[2] = {nullptr, nullptr};
int32_t gUsers[2] = {0, 0};

}  // namespace

CAnimSet::CAnimSet() { Clear(); }

CAnimSet::~CAnimSet() {
  // A set deleted by its owner must not stay reachable as a shared one.
  for (int side = 0; side < 2; ++side)
    if (gShared[side] == this) {
      gShared[side] = nullptr;
      gUsers[side] = 0;
    }
}

void CAnimSet::Clear() { std::memset(slots, 0, sizeof slots); }

const ZAnimSegment* CAnimSet::Resolve(const ZActorInstance* instance, int32_t slot, const uint32_t* nameCRCs) {
  if (slots[slot] == nullptr && instance != nullptr) slots[slot] = zaFindAnimSegment(instance, nameCRCs[slot]);
  return slots[slot];
}

const ZAnimSegment* CAnimSet::GetPlayerAnim(const ZActorInstance* instance, int32_t id) {
  if (id < 0 || id >= kHeroAnimCount) return nullptr;
  return Resolve(instance, id, kHeroAnimCRCs);
}

int32_t CAnimSet::GetWeaponOffset(int32_t id, int32_t weaponKind) {
  if (id < 0 || id >= kEnemyWeaponIds) return 0;
  const WeaponOffsets o = offsetsOf(weaponKind);
  return id < kEnemyFirePart ? o.body : o.fire;
}

const ZAnimSegment* CAnimSet::GetEnemyAnim(const ZActorInstance* instance, int32_t id, int32_t weaponKind,
                                           int32_t* offset) {
  if (offset != nullptr) *offset = 0;
  if (id < 0 || id >= kEnemyAnimCount) return nullptr;
  const int32_t shift = GetWeaponOffset(id, weaponKind);
  if (offset != nullptr) *offset = shift;
  const int32_t slot = id + shift;
  if (Resolve(instance, slot, kEnemyAnimCRCs) != nullptr) return slots[slot];
  // An instance with no segments yet (not bound to its animation source)
  // must not fill the shared slots with fallbacks.
  if (instance == nullptr || instance->segmentCount == 0) return nullptr;
  // A model that lacks the animation stands breathing instead of freezing:
  // the breathe of the hand block the weapon selects (the body block's, also
  // for the fire and reload ids: their own offsets lead to no breathe), else
  // the one-handed breathe.
  const ZAnimSegment* fallback = nullptr;
  if (id <= kEnemyWeaponIds) {
    const int32_t block = id < kEnemyWeaponIds ? offsetsOf(weaponKind).body : 0;
    fallback = Resolve(instance, block + kEnemyBreathe, kEnemyAnimCRCs);
  }
  if (fallback == nullptr) fallback = slots[kEnemyBreathe];
  slots[slot] = fallback;
  return fallback;
}

uint32_t CAnimSet::GetEnemyAnimHash(int32_t id, int32_t weaponKind) const {
  if (id < 0 || id >= kEnemyAnimCount) return 0;
  const ZAnimSegment* s = slots[id + GetWeaponOffset(id, weaponKind)];
  return s != nullptr ? s->nameCRC : kAnimHashUnresolved;
}

uint32_t CAnimSet::GetPlayerAnimHash(int32_t id) const {
  if (id < 0 || id >= kHeroAnimCount) return 0;
  const ZAnimSegment* s = slots[id];
  return s != nullptr ? s->nameCRC : kAnimHashUnresolved;
}

const char* CAnimSet::AnimNameFromHash(uint32_t hash) {
  for (int32_t i = 0; i < kEnemyAnimCount; ++i)
    if (kEnemyAnimCRCs[i] == hash) return kEnemyAnimNames[i];
  for (int32_t i = 0; i < kBossAnimCount; ++i)
    if (kBossAnimCRCs[i] == hash) return kBossAnimNames[i];
  for (int32_t i = 0; i < kHeroAnimCount; ++i)
    if (kHeroAnimCRCs[i] == hash) return kHeroAnimNames[i];
  return "(Not Found)";
}

CAnimSet* CAnimSet::AcquireShared(AnimSetSide side) {
  const int s = side == ANIMSET_HERO ? 1 : 0;
  if (gShared[s] == nullptr) {
    gShared[s] = new CAnimSet;  // null when the heap is exhausted
    gUsers[s] = 0;
    if (gShared[s] == nullptr) return nullptr;
  }
  ++gUsers[s];
  return gShared[s];
}

void CAnimSet::ReleaseShared(CAnimSet* set) {
  if (set == nullptr) return;
  for (int s = 0; s < 2; ++s) {
    if (gShared[s] != set) continue;
    if (--gUsers[s] <= 0) delete set;  // the destructor forgets it
    return;
  }
}

CAnimSet* CAnimSet::PeekShared(AnimSetSide side) { return gShared[side == ANIMSET_HERO ? 1 : 0]; }

int32_t CAnimSet::SharedUsers(AnimSetSide side) {
  const int s = side == ANIMSET_HERO ? 1 : 0;
  return gShared[s] != nullptr ? gUsers[s] : 0;
}

void CAnimSet::ClearShared() {
  for (CAnimSet* set : gShared)
    if (set != nullptr) set->Clear();
}

// The character damage path's calls on a request object: the hit reaction,
// the death, the evade of an enemy shot by another, and the death slide's
// questions. The damage rule knows the hit by its point and its body zone;
// the request operations take a hit record, so one is made from the two.
#include "game/ai/enemyrequest.h"

#include "game/characters/characterdamage.h"
#include "game/characters/characterentity.h"
#include "game/world/collisionvolume.h"
#include "game/world/worldquery.h"

namespace {

// The hit volumes' volume kind: a record made here names its zone as a hit
// through them does.
CollisionVolume& HitVolumeKind() {
  static CollisionVolume volume;
  volume.shapeKind = CVS_HITVOLUMES;
  return volume;
}

// The hit record of the current hit; false when the hit has no body zone.
bool CurrentHitRecord(WorldHit* out) {
  const CharacterHitContext& h = CurrentCharacterHit;
  if (h.record < 0) return false;
  *out = WorldHit{};
  out->volume = &HitVolumeKind();
  out->contact.point = h.position;
  out->contact.triangleB = h.record;
  return true;
}

// Where the shot came from: the attacker, else the point it landed on.
ZVector ShotOrigin(const ZVector& hitPosition) {
  const GameEntity* attacker = CurrentCharacterHit.attacker;
  return attacker != nullptr ? attacker->transform.position : hitPosition;
}

}  // namespace

// The damage path's questions to a request object; the hit record is made
// from the hit's point and body zone.
int32_t CCharacterRequest::ReactToHit(const ZVector& position, int32_t) {
  WorldHit hit;
  const bool record = CurrentHitRecord(&hit);
  const ZVector origin = ShotOrigin(position);
  return RequestStruck(&origin, record ? &hit : nullptr);
}

void CCharacterRequest::ReactToDeath(WorldSectorBaseBase* sector, const ZVector& position, int32_t) {
  WorldHit hit;
  const bool record = CurrentHitRecord(&hit);
  const ZVector origin = ShotOrigin(position);
  RequestDeath(sector, &origin, record ? &hit : nullptr);
}

void CCharacterRequest::ReactToThreat(int32_t mode, int32_t, int32_t flags) {
  const ZVector threat = CurrentCharacterHit.position;
  RequestEvade(mode, &threat, flags);
}

bool CCharacterRequest::DeathSlideBlocked() const { return slideBlocked != 0; }

void CCharacterRequest::BlockDeathSlide() {
  slideBlocked = 1;
  OnSlideBlocked();
}

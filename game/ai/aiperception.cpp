// An AI's senses: the view cone and range with a line-of-sight ray, the
// hearing range, and the choice of the sound to react to.
#include "game/ai/aiperception.h"

#include <cmath>

#include "engine/actor/zactor.h"
#include "game/ai/aieventboard.h"
#include "game/characters/characterentity.h"
#include "game/shell/resourceactor.h"
#include "game/world/collidable.h"
#include "game/world/worldquery.h"
#include "game/world/worldsector.h"

// Decides what one character sees and hears. UpdateEye has to find a head node once before CanSee
// or CanHear can answer yes, because it sets the valid flag they test. CanSee runs its tests in
// the order cone, range, ray and optional random draw, so the ray is cast only for targets the
// arithmetic lets through. FindHeardEvent passes the sound board's previous list through CanHear,
// while FindWorldEvent picks from the world event buffer by view range alone.
float AIRandomFraction() { return float(zRandom()) * (1.0f / 32767.0f); }

namespace {

float DistanceSquared(const ZVector& a, const ZVector& b) {
  const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
  return dx * dx + dy * dy + dz * dz;
}

bool IsBoss(const CharacterEntity* c) { return (c->kindFlags & EKF_BOSS) != 0; }

// The world position of a character's head node (its position without one).
ZVector HeadOrigin(const CharacterEntity* c) {
  // Preset to the character's position, which is the answer when the head node or a loaded model
  // instance is missing.
  ZVector at = c->transform.position;
  if (c->headNode != nullptr && c->model != nullptr && c->model->loaded && c->model->instance != nullptr)
    zaNodePointToWorld(c->model->instance, c->headNode, &at, nullptr);
  at.w = 1.0f;
  return at;
}

}  // namespace

CAIPerception::CAIPerception(CharacterEntity* character) : owner(character) {}

void CAIPerception::UpdateEye() {
  // Leaving early keeps the last eye, direction and valid flag, so a head node that goes missing
  // later does not blind the character.
  if (owner == nullptr || owner->headNode == nullptr) return;
  eye = HeadOrigin(owner);
  eye.w = 1.0f;
  owner->GetHeadForward(&viewDirection);
  viewDirection.w = 0.0f;
  valid = 1;
}

int32_t CAIPerception::CanSee(CharacterEntity* target, int32_t chance) {
  if (!valid || target == nullptr || target->sector == nullptr || !target->sector->active) return 0;
  // Cone and range are measured between the two characters' positions; only the ray further down
  // runs from eye to head.
  const ZVector& from = owner->transform.position;
  const ZVector& to = target->transform.position;
  ZVector d{to.x - from.x, to.y - from.y, to.z - from.z, 0.0f};
  const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
  // A target at the owner's own place has no direction: acos 0 = pi/2.
  float cosine = 0.0f;
  if (length > 0.0f)
    cosine = (d.x * viewDirection.x + d.y * viewDirection.y + d.z * viewDirection.z) / length;
  // Rounding can push the cosine just past 1, where acos gives NaN; the comparison below would
  // then be false and let the target through.
  cosine = std::fmax(-1.0f, std::fmin(1.0f, cosine));
  // The default half angle of 1.4137 needs a cosine of at least about 0.156, so a target at the
  // owner's own place (1.5708) goes unseen.
  if (std::acos(cosine) > viewHalfAngle) return 0;
  const float s = DistanceSquared(from, to);
  if (s >= viewRange * viewRange) return 0;
  const ZVector head = HeadOrigin(target);
  WorldRay ray{eye, ZVector{head.x - eye.x, head.y - eye.y, head.z - eye.z, 1.0f}};
  WorldHit hit{};
  // An unobstructed ray counts as seen, and so does one whose hit is the target itself. A hit
  // without an entity blocks the view.
  if (RayCastWorld(&ray, COLLIDE_CHARACTERS | COLLIDE_LANDSCAPE | COLLIDE_PROPS, 0, 1, &hit, owner) > 0 &&
      (hit.entity == nullptr || hit.entity->Entity() != target))
    return 0;
  // At 1000 units with a range of 2000 the ratio is 0.25, so about one draw in four misses. The
  // range test above has already ruled out a zero divisor.
  if (chance && s / (viewRange * viewRange) > AIRandomFraction()) return 0;
  return 1;
}

int32_t CAIPerception::CanHear(const ZVector& point, float loudness, int32_t chance) {
  if (!valid || IsBoss(owner)) return 0;
  const float s = DistanceSquared(owner->transform.position, point);
  const float range = hearingRange * hearingRange;
  // Also catches a hearing range of zero, which would otherwise be divided by below.
  if (s >= range) return 0;
  if (!chance) return 1;
  // With range 2000 and loudness 2, a sound 1000 away scores 0.75 x 2 = 1.5 and is heard whatever
  // the draw; at 1800 it scores 0.38, about 38 times in 100.
  return (1.0f - s / range) * loudness >= AIRandomFraction() ? 1 : 0;
}

const AISoundEvent* CAIPerception::FindHeardEvent(ZVector* outPoint) {
  if (owner == nullptr || IsBoss(owner) || TheAISoundEventBoard == nullptr) return nullptr;
  const CAISoundEventBoard& board = *TheAISoundEventBoard;
  int32_t best = AISOUND_NEVER_HEARD;
  const AISoundEvent* result = nullptr;
  for (int32_t i = 0; i < board.previousCount; ++i) {
    const AISoundEvent& e = board.previous[i];
    // Chance is off, so loudness plays no part here. The strict comparison keeps the earliest of
    // equal kinds.
    if (e.kind < best && CanHear(e.position, e.loudness, 0)) {
      if (outPoint != nullptr) *outPoint = e.position;
      best = e.kind;
      result = &e;
    }
  }
  return result;
}

bool CAIPerception::IsWithinViewRange(const AIWorldEvent& event) const {
  // Looks in all directions, ignoring the view cone, and includes the exact edge of the range,
  // which CanSee leaves out.
  return DistanceSquared(event.position, owner->transform.position) <= viewRange * viewRange;
}

bool CAIPerception::FindWorldEvent(ZVector* outPoint) {
  if (owner == nullptr || TheWorldEventBuffer == nullptr) return false;
  const CWorldEventBuffer& buffer = *TheWorldEventBuffer;
  int32_t best = 3;
  bool found = false;
  for (int32_t i = 0; i < buffer.previousCount; ++i) {
    const AIWorldEvent& e = buffer.previous[i];
    // For values 2, 0, 0 in range, the 2 is taken, then the first 0 replaces it and the second
    // does not. outPoint may thus be written more than once and ends on the winner.
    if (IsWithinViewRange(e) && e.value < best) {
      if (outPoint != nullptr) *outPoint = e.position;
      best = e.value;
      found = true;
    }
  }
  return found;
}

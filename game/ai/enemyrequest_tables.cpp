/*
 * Picks animation numbers, evade types and movement offsets from fixed tables and threshold tests.
 * Every function works from its arguments and constants alone, so calls need no order and the same
 * input gives the same answer. Hit and death lookups share one zone table and one column rule. An
 * evade takes two steps: ChooseEvadeTypeFromRow turns weights and a draw into a type, and
 * EnemyEvadeMoveOf turns that type and a direction into an animation and the space it needs.
 */
#include "game/ai/enemyrequest_tables.h"

#include <initializer_list>

namespace {

// Per body part: hit standing front/back, crouched front/back; death the same.
struct ZoneRow {
  int16_t hit[4];
  int16_t death[4];
};
constexpr ZoneRow kLeftLeg{{140, 141, 140, 141}, {155, 155, 155, 155}};
constexpr ZoneRow kLeftArm{{136, 137, 136, 137}, {151, 152, 151, 152}};
constexpr ZoneRow kRightLeg{{142, 143, 142, 143}, {156, 156, 156, 156}};
constexpr ZoneRow kRightArm{{138, 139, 138, 139}, {153, 154, 153, 154}};
constexpr ZoneRow kTorso{{144, 145, 146, 147}, {157, 159, 157, 159}};
constexpr ZoneRow kThroat{{144, 145, 146, 147}, {150, 159, 161, 159}};
constexpr ZoneRow kHead{{144, 145, 146, 147}, {148, 149, 160, 159}};
// Indexed by zone: 0-2 left leg, 3-5 left arm, 6-8 right leg, 9-11 right arm, 12-13 torso, 14
// throat, 15 head. The size must agree with the bound in EnemyZoneHasRow, which guards both
// lookups.
constexpr const ZoneRow* kZones[16] = {&kLeftLeg,  &kLeftLeg,  &kLeftLeg,  &kLeftArm,  &kLeftArm,  &kLeftArm,
                                       &kRightLeg, &kRightLeg, &kRightLeg, &kRightArm, &kRightArm, &kRightArm,
                                       &kTorso,    &kTorso,    &kThroat,   &kHead};

constexpr int32_t kLeft = 1, kRight = 2, kUp = 3;

// A crouched character shot from behind gets 2 + 1 = 3, so a head death (zone 15) reads 159.
int column(bool front, bool crouched) { return (crouched ? 2 : 0) + (front ? 0 : 1); }

}  // namespace

bool EnemyZoneHasRow(int32_t zone) { return zone >= 0 && zone < 16; }

int32_t EnemyHitAnim(int32_t zone, bool front, bool crouched) {
  if (!EnemyZoneHasRow(zone)) return 144;
  return kZones[zone]->hit[column(front, crouched)];
}

int32_t EnemyDeathAnim(int32_t zone, bool front, bool crouched) {
  if (!EnemyZoneHasRow(zone)) return 157;
  return kZones[zone]->death[column(front, crouched)];
}

int32_t EnemyHideTransition(int32_t coverKind, bool crouchedBefore, int32_t popDirection) {
  // Up has no hide transition, so it gives -1 like no direction at all; the two open cover kinds
  // reach the last return and give -1 too.
  if (popDirection != kLeft && popDirection != kRight) return -1;
  const bool left = popDirection == kLeft;
  if (coverKind == COVERKIND_LOW) {
    if (crouchedBefore) return left ? 18 : 20;
    return left ? 22 : 24;
  }
  if (coverKind == COVERKIND_STAND_AND_HIDE) {
    if (crouchedBefore) return left ? 26 : 28;
    return left ? 15 : 16;
  }
  return -1;
}

int32_t EnemyCoverRest(int32_t coverKind) { return coverKind == COVERKIND_LOW ? 11 : 10; }

int32_t EnemyPopTransition(int32_t coverKind, bool popCrouched, int32_t popDirection, bool* badDirection) {
  *badDirection = false;
  if (coverKind == COVERKIND_LOW) {
    if (popDirection == kLeft) return popCrouched ? 17 : 25;
    if (popDirection == kRight) return popCrouched ? 19 : 27;
    if (popDirection == kUp) return 12;
    // Low cover answers an unknown direction with 21 but leaves *badDirection false. Since 21 is
    // also the regular crouched left pop below, the number alone does not reveal a bad direction.
    return 21;
  }
  if (popDirection == kLeft) return popCrouched ? 21 : 13;
  if (popDirection == kRight) return popCrouched ? 23 : 14;
  *badDirection = true;
  return 21;
}

EnemyStepChoice ChooseEnemyStep(float angle, float distanceSquared, bool crouched) {
  EnemyStepChoice c{};
  // The limits are a quarter turn to either side and 350 squared. The zeroed struct leaves far,
  // anim and side at 0 here, so check normal before reading them.
  if (angle < -1.5707964f || angle > 1.5707964f || distanceSquared > 122500.0f) {
    c.normal = true;
    return c;
  }
  // 150 squared. A standing character with a point at angle 1.0 and 200 units (40000) gets far,
  // side 1 and animation 131; at 100 units it gets 39.
  c.far = distanceSquared >= 22500.0f;
  constexpr float k45 = 0.7853982f;
  if (angle < -k45) {
    c.side = -1;
    c.anim = c.far ? (crouched ? 135 : 132) : 40;
  } else if (angle > k45) {
    c.side = 1;
    c.anim = c.far ? (crouched ? 134 : 131) : 39;
  } else {
    c.side = 0;
    c.anim = c.far ? (crouched ? 133 : 130) : 3;
  }
  return c;
}

int32_t ChooseEvadeTypeFromRow(const float row[4], uint32_t flags, float r, bool* fire) {
  *fire = false;
  const float w1 = (flags & EVADE_DODGE) ? row[3] : 0.0f;
  const float w2 = (flags & EVADE_ROLL) ? row[1] : 0.0f;
  const float w3 = (flags & EVADE_DUCK) ? row[2] : 0.0f;
  const float w4 = (flags & EVADE_STEP) ? row[0] : 0.0f;
  const float total = w1 + w2 + w3 + w4;
  float range = total;
  if (!(flags & EVADE_FORCED)) {
    int allowed = 0;
    for (uint32_t bit : {EVADE_ROLL, EVADE_DODGE, EVADE_DUCK, EVADE_STEP}) allowed += (flags & bit) ? 1 : 0;
    // Unforced, the range is the number of allowed types, so each weight acts as a chance and the
    // rest means no evade. With roll 0.3 and dodge 0.2 allowed and r 0.5, h is 1.0, beyond the
    // total 0.5: none. Forced, the range is 0.5 and h 0.25, which lands in the roll band.
    range = float(allowed);
  }
  // Written as a negated comparison so that a NaN range also ends here.
  if (!(range > 0.00001f)) return EVADETYPE_NONE;
  const float h = range * r;
  if (h < w1) {
    *fire = true;
    return EVADETYPE_DODGE;
  }
  if (h < w1 + w2) return EVADETYPE_ROLL;
  if (h < w1 + w2 + w3) {
    *fire = true;
    return EVADETYPE_DUCK;
  }
  if (h < total) {
    *fire = true;
    return EVADETYPE_STEP;
  }
  return EVADETYPE_NONE;
}

bool EnemyEvadeMoveOf(int32_t type, int32_t direction, bool crouched, EnemyEvadeMove* out) {
  if (direction < EVADEDIR_FORWARD || direction > EVADEDIR_LEFT) return false;
  // The tables below are in the order forward, back, right, left, so they depend on the EVADEDIR
  // values running from 1 to 4.
  const int d = direction - 1;
  *out = EnemyEvadeMove{-1, {0, 0, 0, 0}, -1, {0, 0, 0, 0}};
  if (type == EVADETYPE_DODGE) {
    static const int32_t anims[4] = {43, 44, 41, 42};
    static const float offsets[4][3] = {{0, 0, -200}, {0, 0, 250}, {125, 0, 0}, {-125, 0, 0}};
    out->anim = anims[d];
    out->offset = {offsets[d][0], offsets[d][1], offsets[d][2], 0};
    return true;
  }
  if (type == EVADETYPE_STEP) {
    static const int32_t anims[4] = {3, 44, 39, 40};
    static const float offsets[4][3] = {{0, 0, -150}, {0, 0, 250}, {150, 0, 0}, {-150, 0, 0}};
    out->anim = anims[d];
    out->offset = {offsets[d][0], offsets[d][1], offsets[d][2], 0};
    return true;
  }
  if (type == EVADETYPE_ROLL) {
    // The crouched flag matters to rolls alone. The back roll keeps fallbackAnim -1 from the reset
    // above, and default can only be left because the range was checked at the top.
    switch (direction) {
      case EVADEDIR_FORWARD:
        *out = {crouched ? 133 : 130, {0, 0, -300, 0}, 3, {0, 0, -200, 0}};
        return true;
      case EVADEDIR_BACK:
        // Nobody rolls backwards: the back dodge is the roll's only move.
        out->anim = 44;
        out->offset = {0, 0, 250, 0};
        return true;
      case EVADEDIR_RIGHT:
        *out = {crouched ? 134 : 131, {300, 0, 0, 0}, 39, {125, 0, 0, 0}};
        return true;
      default:
        *out = {crouched ? 135 : 132, {-300, 0, 0, 0}, 40, {-125, 0, 0, 0}};
        return true;
    }
  }
  return false;
}

int32_t MirrorEvadeDirection(int32_t direction) {
  switch (direction) {
    case EVADEDIR_FORWARD: return EVADEDIR_BACK;
    case EVADEDIR_BACK: return EVADEDIR_FORWARD;
    case EVADEDIR_RIGHT: return EVADEDIR_LEFT;
    case EVADEDIR_LEFT: return EVADEDIR_RIGHT;
    default: return direction;
  }
}

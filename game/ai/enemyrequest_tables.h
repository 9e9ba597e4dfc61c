// The enemy request object's choices that depend on nothing but their
// inputs: which hit reaction and which death a body part plays, which cover
// transition a hide or a pop plays, which step a near point takes, and which
// evade type, animation and free path an evade uses. CCharacterRequestEnemy
// asks these; keeping them apart lets the numbers be checked on their own.
#pragma once

#include <cstdint>

#include "engine/kernel/zmaths.h"

// The no-animation answer of the evade choice.
constexpr int32_t kNoEvadeAnim = 174;

// Hit reaction of a body part (0-15; any other value falls back to the
// torso's front reaction) for a shot from the front or behind.
int32_t EnemyHitAnim(int32_t zone, bool front, bool crouched);
// Death of a body part; 157 means "157 or 158 by a draw", and a zone without
// a row gives 157.
int32_t EnemyDeathAnim(int32_t zone, bool front, bool crouched);
// Whether the table has a row for the zone.
bool EnemyZoneHasRow(int32_t zone);

// Cover kinds of an action point. Pop directions are 1 left, 2 right, 3 up.
enum : int32_t { COVERKIND_LOW = 0, COVERKIND_STAND_AND_HIDE = 1, COVERKIND_OPEN_STAND = 2, COVERKIND_OPEN_CROUCH = 3 };

// The transition into cover kind 0 or 1 from the posture before, for the
// direction the character popped out to (-1: none, only the rest plays).
int32_t EnemyHideTransition(int32_t coverKind, bool crouchedBefore, int32_t popDirection);
// The rest behind cover kind 0 (11) or 1 (10).
int32_t EnemyCoverRest(int32_t coverKind);
// The transition out of cover kind 0 or 1. A stand-and-hide point cannot pop
// up: *badDirection is set and 21 is answered, as for any unknown direction.
int32_t EnemyPopTransition(int32_t coverKind, bool popCrouched, int32_t popDirection, bool* badDirection);

// A short move to a near point: a sidestep, a walk or (far) a roll, chosen
// by the angle to the point (radians, positive to the right) and the squared
// distance. normal: the point is behind or beyond 350 units and the move is
// an ordinary walk.
struct EnemyStepChoice {
  bool normal;
  bool far;           // 150 units or more: a roll that ends crouched
  int32_t anim;
  int32_t side;       // -1 left, +1 right, 0 straight on (the facing kept while moving)
};
EnemyStepChoice ChooseEnemyStep(float angle, float distanceSquared, bool crouched);

// Evade flags and types.
enum : uint32_t { EVADE_ROLL = 0x01, EVADE_DODGE = 0x02, EVADE_DUCK = 0x04, EVADE_STEP = 0x08, EVADE_FORCED = 0x80 };
enum : int32_t { EVADETYPE_NONE = 0, EVADETYPE_DODGE = 1, EVADETYPE_ROLL = 2, EVADETYPE_DUCK = 3, EVADETYPE_STEP = 4 };
enum : int32_t { EVADEDIR_FORWARD = 1, EVADEDIR_BACK = 2, EVADEDIR_RIGHT = 3, EVADEDIR_LEFT = 4 };

// The evade type from the attribute row's first four columns (step, roll,
// duck, dodge weights), the flags and a unit draw r; *fire tells whether the
// type lets the character shoot while it evades.
int32_t ChooseEvadeTypeFromRow(const float row[4], uint32_t flags, float r, bool* fire);

// The animation of an evade type and direction, and the local offset
// (x right, z backwards) that must be free. A roll has its own offset and a
// fallback (used when the roll's offset is blocked); the other types have
// no fallback (fallbackAnim -1).
struct EnemyEvadeMove {
  int32_t anim;
  ZVector offset;
  int32_t fallbackAnim;
  ZVector fallbackOffset;
};
// false for a type or direction outside the table (duck has no move).
bool EnemyEvadeMoveOf(int32_t type, int32_t direction, bool crouched, EnemyEvadeMove* out);
// The opposite direction (forward and back, right and left swap).
int32_t MirrorEvadeDirection(int32_t direction);

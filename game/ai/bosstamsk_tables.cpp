// The minigun boss's tables: where he may go next from each of his five
// positions, by the cover group the hero hides in, for each phase.
#include "game/ai/bosstamsk.h"

// Entries: candidate next positions; -1 and 9 name none, and a first entry
// of 9 means that the hero's group can be shot at from that position.
const int8_t TamskPositionTable[kTamskPhases][kTamskCoverGroups][kTamskPositions][3] = {
    // Phase 0: the minigun.
    {
        {{1, 4, 4}, {9, 4, 4}, {1, 4, 4}, {1, 4, 4}, {1, 4, 4}},
        {{9, 4, 4}, {0, 2, 4}, {9, 4, 4}, {0, 2, 4}, {0, 2, 4}},
        {{1, 4, 4}, {9, 4, 4}, {1, 3, 4}, {9, 4, 4}, {1, 3, 4}},
        {{2, 4, 4}, {2, 4, 4}, {9, 4, 4}, {2, 4, 4}, {2, 4, 4}},
    },
    // Phase 1: the shotgun.
    {
        {{9, 1, 4}, {3, 4, -1}, {0, 4, -1}, {2, 4, -1}, {0, -1, -1}},
        {{9, 4, -1}, {9, 3, 4}, {9, 0, 4}, {2, 4, -1}, {0, 3, -1}},
        {{1, 4, -1}, {9, 3, 4}, {9, 0, 4}, {9, 4, -1}, {0, 3, -1}},
        {{1, 4, -1}, {3, 4, -1}, {0, 4, -1}, {9, 3, 4}, {3, -1, -1}},
    },
};

const char* const TamskAnimPrefix[kTamskPhases] = {"mini", "shotgun"};
const float TamskTurnStep[kTamskPhases] = {0.02f, 0.6f};
float tamskGrenadeWaitTime = 12.0f;

int32_t TamskWalkDirection(int32_t p, int32_t q, int32_t g, int32_t current) {
  using R = CCharacterRequestTamsk;
  if (p == kTamskCentre) {
    if (q == g) return R::WALK_BACK;
    return q > g ? R::WALK_RIGHT : R::WALK_LEFT;
  }
  if (q == kTamskCentre) {
    if (p > g) return R::WALK_LEFT;
    if (p < g) return R::WALK_RIGHT;
    return current;
  }
  if (p == g) return R::WALK_FORWARD;
  if (q - g == 1 || g - q == 1) return q < g ? R::WALK_LEFT : R::WALK_RIGHT;
  if (q != g) return R::WALK_FORWARD;
  return p > g ? R::WALK_LEFT : R::WALK_RIGHT;
}

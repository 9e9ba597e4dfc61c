// The developer's text lines of an AI-driven character: the names of its
// state, its request, its path, its cover point and its target.
#include <cmath>
#include <cstdio>

#include "game/ai/aibase.h"
#include "game/ai/request.h"
#include "game/characters/characterentity.h"
#include "game/entities/hidingpoints.h"
#include "game/entities/splines.h"

int32_t CAIBase::DebugLines(char (*lines)[160], int32_t capacity) const {
  if (lines == nullptr) return 0;
  const CAIBase* ai = this;
  int32_t n = 0;
  auto add = [&](auto... args) {
    if (n < capacity) std::snprintf(lines[n++], 160, args...);
  };
  add("AIState: %s", AIStateName(ai->state));
  if (const SplineEntity* path = ai->character != nullptr ? ai->AssignedPath() : nullptr) add("Path: %s", path->m_name);
  if (ai->actionPoint != nullptr) add("CurrCover: %s", ai->actionPoint->m_name);
  if (const CharacterEntity* t = ai->target; t != nullptr && ai->character != nullptr) {
    const ZVector& a = t->transform.position;
    const ZVector& b = ai->character->transform.position;
    const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    add("Tgt: %s. %d %4.2f", t->m_name, int32_t(ai->hasTarget), std::sqrt(dx * dx + dy * dy + dz * dz) * 0.01f);
  }
  return n;
}

/*
 * Hiding points file themselves with their sector the first time they are resolved, and from then
 * on answer two questions: where a surface to hide behind lies, and whether the heroes are in
 * front. The facing computed at registration drives both the cover ray and the view check, so
 * registration has to come first. A walk kept by the caller steps through the sectors' cover
 * points, and a label line shows who occupies a point.
 */
#include "game/entities/hidingpoints.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/kernel/zkernel.h"
#include "game/tovenar/texp_classes.h"
#include "game/world/maingameworld.h"
#include "game/world/worldquery.h"
#include "game/world/worldsector.h"
#include "game/shell/gamesettings.h"

HidingPointEntity::HidingPointEntity(int32_t actionPoint)
    : NodeFirstEntity(actionPoint ? "ActionPoint" : "CoverPoint"), isActionPoint(actionPoint) {}

texp_HidingPointEntity* HidingPointEntity::Properties() const {
  CTEntityClass* c = m_class;
  return ClassIs(c, texp_HidingPointEntity::kInfo.typeId) ? static_cast<texp_HidingPointEntity*>(c) : nullptr;
}

void HidingPointEntity::Resolve(CTWorld* world, int pass) {
  NodeFirstEntity::Resolve(world, pass);
  // A second registration would put the same pointer into the sector's list twice, hence the
  // guard.
  if (!registered) Register();
}

void HidingPointEntity::Register() {
  registered = 1;
  available = 1;
  occupied = 0;
  hasCoverSurface = 0;
  // The forward axis is the node's positive z axis.
  ZVector back;
  float angle = 0.0f;
  zQuaternionToDirection(&back, &m_rotation, &angle);
  facing = ZVector{-back.x, -back.y, -back.z, 1.0f};
  // Until a search succeeds, the cover position is the point's own place.
  coverPosition = ZVector{m_position.x, m_position.y, m_position.z, 1.0f};
  auto* sector = static_cast<WorldSectorBaseBase*>(m_sector);
  if (!isActionPoint) {
    if (sector != nullptr) sector->hidingPoints.push_back(this);
    return;
  }
  if (sector != nullptr) {
    // The id is the index this push will take; it stays -1 for a point without a sector.
    listId = int32_t(sector->actionPoints.size());
    sector->actionPoints.push_back(this);
  }
  const texp_HidingPointEntity* p = Properties();
  offensive = p != nullptr && p->m_type != 0 && p->m_type != 1;
  // Action points wait for the level's script to switch them on.
  m_flags &= ~uint32_t(CTNODE_ENABLED);
}

bool HidingPointEntity::FindCoverSurface() {
  const texp_HidingPointEntity* p = Properties();
  if (p != nullptr && (p->m_type == 2 || p->m_type == 3)) return false;
  // The sixth search sets the flag, but the search itself still runs. Kinds 2 and 3 return earlier
  // and are not counted.
  if (++coverSearches > kMaxCoverSearches) coverSearchAbandoned = 1;
  const float ground = FindGroundHeight(ZVector{m_position.x, m_position.y + 100.0f, m_position.z, 1.0f});
  // A height of -1 leaves the point where it is. Otherwise the node itself moves: ground at 200
  // puts it at 210, and the ray starts at 220.
  if (ground != -1.0f) m_position.y = ground + 10.0f;
  WorldRay ray{{m_position.x, m_position.y + 10.0f, m_position.z, 1.0f},
               {facing.x * kCoverRayLength, facing.y * kCoverRayLength, facing.z * kCoverRayLength, 0.0f}};
  WorldHit hit;
  if (RayCastWorld(&ray, 0xFFFFFFFF, WQ_COLLIDABLE | WQ_MATERIALS_12_17_28, 1, &hit, nullptr) == 0) return false;
  const ZVector& at = hit.contact.point;
  // The spot lies 20 units back from the surface along the facing: facing +z, a hit at z = 140
  // gives z = 120. A miss leaves the earlier position and flag untouched.
  coverPosition = ZVector{at.x - 20.0f * facing.x, at.y - 20.0f * facing.y, at.z - 20.0f * facing.z, 1.0f};
  hasCoverSurface = 1;
  return true;
}

namespace {

// The heroes the check looks at: those that exist, stand in an active sector
// and whose nodes are enabled.
int32_t collectHeroes(ZVector* out) {
  // No capacity is passed, so out needs room for every hero slot of the world.
  int32_t n = 0;
  if (CurrentWorld == nullptr) return 0;
  for (GameEntity* hero : CurrentWorld->heroes)
    if (hero != nullptr && hero->sector != nullptr && hero->sector->active && hero->IsNodeEnabled())
      out[n++] = hero->transform.position;
  return n;
}

}  // namespace

void HidingPointEntity::UpdateHeroInView(const ZVector* heroes, int32_t heroCount) {
  ZVector found[2];
  if (heroes == nullptr) {
    heroCount = collectHeroes(found);
    heroes = found;
  }
  // Zero means no rejection is running; once the wait is over the time is cleared and the check
  // resumes in the same call.
  if (rejectTime != 0) {
    if (zkTicksToMs(GameTicks() - rejectTime) < kRejectMs) {
      heroesInFront = 0;
      return;
    }
    rejectTime = 0;
  }
  if (!IsEnabled() || !available) {
    heroesInFront = 0;
    return;
  }
  // Starts true and one failing hero clears it, so an empty list leaves it true.
  heroesInFront = 1;
  const float limit = std::cos(3.14159265f / 3.0f);
  for (int32_t i = 0; i < heroCount; ++i) {
    ZVector d{heroes[i].x - m_position.x, heroes[i].y - m_position.y, heroes[i].z - m_position.z, 0.0f};
    const float l = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    // A hero exactly on the point keeps a zero vector; its dot product of 0 then fails the limit.
    if (l > 0.0f) d.x /= l, d.y /= l, d.z /= l;
    facing.w = d.x * facing.x + d.y * facing.y + d.z * facing.z;
    // The limit is 0.5, with height included in the angle. Facing +z, a hero offset by (100, 0,
    // 100) gives 0.71 and passes; (200, 0, 100) gives 0.45 and fails.
    if (facing.w < limit) {
      heroesInFront = 0;
      return;
    }
  }
}

void HidingPointEntity::ResetHeroInView() {
  heroesInFront = 0;
  rejectTime = GameTicks();
}

void AdvanceHidingPointWalk(HidingPointWalk* walk, WorldSectorBaseBase* const* sectors, int32_t count) {
  if (count <= 0) return;
  // Keeps a stored index valid when fewer sectors are passed than before; the early return above
  // ensures the range is not empty.
  walk->sectorIndex = std::clamp(walk->sectorIndex, 0, count - 1);
  WorldSectorBaseBase* s = sectors[walk->sectorIndex];
  if (s != nullptr && s->active && !s->hidingPoints.empty()) {
    if (walk->current == nullptr) {
      walk->current = s->hidingPoints.front();
      return;
    }
    auto at = std::find(s->hidingPoints.begin(), s->hidingPoints.end(), walk->current);
    // The old point is only compared by address. If it is last or no longer in this list, the walk
    // leaves the sector.
    walk->current = at != s->hidingPoints.end() && at + 1 != s->hidingPoints.end() ? *(at + 1) : nullptr;
  } else {
    walk->current = nullptr;
  }
  if (walk->current != nullptr) return;
  // Only one sector is tried per call, so current may end up null. With sectors {A, B}, {} and
  // {C}, successive calls give A, B, null, C, A.
  walk->sectorIndex = (walk->sectorIndex + 1) % count;
  WorldSectorBaseBase* next = sectors[walk->sectorIndex];
  if (next != nullptr && next->active && !next->hidingPoints.empty()) walk->current = next->hidingPoints.front();
}

void HidingPointEntity::OccupancyText(const HidingPointEntity* p, char* out, size_t capacity) {
  if (capacity == 0) return;
  // The occupied flag decides; an occupant pointer is ignored while it is clear.
  if (!p->occupied) {
    std::snprintf(out, capacity, "(Free)");
    return;
  }
  CTWorldNode* node = p->occupant != nullptr ? p->occupant->Node() : nullptr;
  if (p->occupant == nullptr)
    std::snprintf(out, capacity, "Occupied by <null>");
  else
    std::snprintf(out, capacity, "Occup: %s", node != nullptr ? node->m_name : "");
}

float HidingPointEntity::DebugLinesAfterName(float top, int32_t alpha) {
  char line[64];
  OccupancyText(this, line, sizeof line);
  LabelNodeName(line, top, 180, 180, 180, alpha);
  return top - 18.5f;
}

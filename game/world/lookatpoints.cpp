/*
 * Keeps a small table of points for each world sector and picks from it a point for a character to
 * look at. AddPoint collects points in a frame buffer, and the next Update empties all records and
 * moves that buffer into the global sector's record. FindPoint then fills the records it needs
 * through Gather, at most once per record between Updates, and searches them. Init must have run
 * with a world present, otherwise there are no records and queries find nothing.
 */
#include "game/world/lookatpoints.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "engine/kernel/zkernel.h"
#include "game/shell/gameentity.h"
#include "game/world/collidable.h"
#include "game/world/maingameworld.h"
#include "game/world/worldsector.h"

LookAtPointManager* TheLookAtPointManager = nullptr;

namespace {

LookAtPointSources* theSources = nullptr;

constexpr int32_t kKinds = LookAtSectorRecord::kKinds;
constexpr int32_t kSlots = LookAtSectorRecord::kSlots;
// Limits are squared so that candidates can be rejected before any square root is taken.
constexpr float kNearestSq = 2500.0f;      // 50 units
constexpr float kFarthestSq = 4000000.0f;  // 2000 units
constexpr float kHalfCone = 1.0471976f;    // 60 degrees

void clearRecord(LookAtSectorRecord* r, WorldSectorBaseBase* sector, uint8_t global) {
  for (int32_t k = 0; k < kKinds; ++k) {
    r->counts[k] = 0;
    for (int32_t i = 0; i < kSlots; ++i) r->points[k][i] = ZVector{0, 0, 0, 0};
  }
  r->gathered = 0;
  r->sector = sector;
  r->global = global;
}

// A negative index means the world has no global sector; the null result passes through RecordOf
// and Gather without effect.
WorldSectorBaseBase* globalSectorOf(const MainGameWorld* w) {
  return w != nullptr && w->globalSectorIndex >= 0 ? w->Sector(w->globalSectorIndex) : nullptr;
}

}  // namespace

void SetLookAtPointSources(LookAtPointSources* sources) { theSources = sources; }
LookAtPointSources* TheLookAtPointSources() { return theSources; }

LookAtPointManager::LookAtPointManager() { TheLookAtPointManager = this; }

LookAtPointManager::~LookAtPointManager() {
  Free();
  // Whichever manager goes, none is current afterwards (the world keeps one at a time).
  TheLookAtPointManager = nullptr;
}

void LookAtPointManager::Free() {
  delete[] records;
  records = nullptr;
  recordCount = 0;
}

// Can be called again, as the old records go first. If the allocation fails, recordCount stays 0
// and the other methods find no records to visit.
void LookAtPointManager::Init() {
  Free();
  for (int32_t& c : frameCounts) c = 0;
  MainGameWorld* w = CurrentWorld;
  if (w == nullptr || w->m_sectorCount <= 0) return;
  records = new (std::nothrow) LookAtSectorRecord[size_t(w->m_sectorCount)];
  if (records == nullptr) {
    zkPrintf("LookAtPointManager::Init: *** ERROR *** no memory for %d sector records\n", w->m_sectorCount);
    return;
  }
  recordCount = w->m_sectorCount;
  for (int32_t i = 0; i < recordCount; ++i) clearRecord(&records[i], w->Sector(i), i == w->globalSectorIndex);
}

void LookAtPointManager::Update() {
  LookAtSectorRecord* global = nullptr;
  for (int32_t i = 0; i < recordCount; ++i) {
    LookAtSectorRecord* r = &records[i];
    clearRecord(r, r->sector, r->global);
    if (r->global && global == nullptr) global = r;
  }
  // Without a global record the points are dropped, since the frame counts are cleared below
  // either way.
  if (global != nullptr)
    for (int32_t k = 0; k < kKinds; ++k) {
      for (int32_t i = 0; i < frameCounts[k] && global->counts[k] < kSlots; ++i)
        global->points[k][global->counts[k]++] = framePoints[k][i];
    }
  for (int32_t& c : frameCounts) c = 0;
}

int32_t LookAtPointManager::AddPoint(const ZVector& point, int32_t kind) {
  if (kind < 0 || kind >= kKinds) return 0;
  if (frameCounts[kind] < kSlots) framePoints[kind][frameCounts[kind]++] = point;
  return frameCounts[kind];
}

LookAtSectorRecord* LookAtPointManager::RecordOf(const WorldSectorBaseBase* sector) {
  if (sector == nullptr) return nullptr;
  for (int32_t i = 0; i < recordCount; ++i)
    if (records[i].sector == sector) return &records[i];
  return nullptr;
}

void LookAtPointManager::Gather(LookAtSectorRecord* r) {
  if (r == nullptr || r->gathered) return;
  if (theSources != nullptr && r->sector != nullptr)
    for (int32_t k = LOOKAT_COVER; k <= LOOKAT_PROPS; ++k) {
      // Points moved in by Update may already take up slots of a kind. With 3 present, the source
      // may write 7 more behind them.
      const int32_t room = kSlots - r->counts[k];
      if (room <= 0) continue;
      int32_t n = theSources->Gather(r->sector, k, r->global, &r->points[k][r->counts[k]], room);
      // Limits the reported count at both ends so that counts stays between 0 and kSlots, whatever
      // the source returns.
      if (n < 0) n = 0;
      r->counts[k] += n > room ? room : n;
    }
  r->gathered = 1;
}

int32_t LookAtPointManager::FindPoint(ZVector* out, WorldSectorBaseBase* sector, GameEntity* character,
                                      int32_t eventsOnly) {
  LookAtSectorRecord* own = RecordOf(sector);
  if (own == nullptr || character == nullptr || out == nullptr) return LOOKAT_NONE;
  LookAtSectorRecord* global = RecordOf(globalSectorOf(CurrentWorld));
  Gather(own);
  Gather(global);
  LookAtSectorRecord* overlapped = nullptr;
  if ((character->kindFlags & EKF_PLAYER) && CurrentWorld != nullptr) {
    if (const auto* body = dynamic_cast<const WorldCollidable*>(character)) {
      std::vector<int32_t> found(size_t(std::max(CurrentWorld->m_sectorCount, 0)));
      const int32_t n = CurrentWorld->FindSectorsOverlapping(body->boundsMin, body->boundsMax, found.data(),
                                                             int32_t(found.size()));
      // Only the first active sector with a record is used. If it is one already searched, its
      // points cannot win twice, because a later point must be strictly nearer.
      for (int32_t i = 0; i < n && overlapped == nullptr; ++i)
        if (WorldSectorBaseBase* s = CurrentWorld->Sector(found[i]); s != nullptr && s->active)
          overlapped = RecordOf(s);
      Gather(overlapped);
    }
  }
  const ZVector& at = character->transform.position;
  ZVector facing;
  zQuaternionToDirection(&facing, &character->transform.rotation, nullptr);
  // A unit facing makes the dot product below a cosine. A zero facing stays zero, which gives an
  // angle of 90 degrees and so finds nothing.
  const float fl = std::sqrt(facing.x * facing.x + facing.y * facing.y + facing.z * facing.z);
  if (fl > 0.0f) facing.x /= fl, facing.y /= fl, facing.z /= fl;
  // When the character's own sector is the global one, it is left out here so that its record is
  // not searched twice.
  LookAtSectorRecord* searched[3] = {own->global ? nullptr : own, global, overlapped};
  ZVector best[kKinds];
  bool found[kKinds] = {};
  for (int32_t k = eventsOnly ? LOOKAT_EVENTS : LOOKAT_COVER; k <= LOOKAT_EVENTS; ++k) {
    float bestSq = 0.0f;
    for (LookAtSectorRecord* r : searched) {
      if (r == nullptr) continue;
      for (int32_t i = 0; i < r->counts[k]; ++i) {
        const ZVector& p = r->points[k][i];
        const float dx = p.x - at.x, dy = p.y - at.y, dz = p.z - at.z;
        const float s = dx * dx + dy * dy + dz * dz;
        // bestSq means something only once found is set. The near limit also keeps the division by
        // d away from 0.
        if (s < kNearestSq || s > kFarthestSq || (found[k] && !(s < bestSq))) continue;
        const float d = std::sqrt(s);
        float dot = (facing.x * dx + facing.y * dy + facing.z * dz) / d;
        // Pulls the cosine slightly towards 0, which narrows the cone a little: 0.5005 becomes
        // 0.4995 and falls just outside 60 degrees. The clamps after it keep acos within its
        // domain.
        if (dot > 0.0f)
          dot -= 0.001f;
        else if (dot < 0.0f)
          dot += 0.001f;
        if (dot > 1.0f) dot = 1.0f;
        if (dot < -1.0f) dot = -1.0f;
        if (!(std::acos(dot) < kHalfCone)) continue;
        bestSq = s;
        best[k] = p;
        found[k] = true;
      }
    }
  }
  if (eventsOnly) {
    if (!found[LOOKAT_EVENTS]) return LOOKAT_NONE;
    *out = best[LOOKAT_EVENTS];
    return LOOKAT_EVENTS;
  }
  if (!found[LOOKAT_COVER] && !found[LOOKAT_PEOPLE] && !found[LOOKAT_PROPS]) return LOOKAT_NONE;
  int32_t kind;
  // Draws again until the kind has a point. The check above ensures that one of the three has;
  // without it the loop would not end.
  do {
    kind = zRandom() % 3;
  } while (!found[kind]);
  *out = best[kind];
  return kind;
}

/*
 * Answers the controller's small questions by reading shared state elsewhere: the hero table, the
 * current action-point mode, and the class block behind a character, hiding point or path. Most
 * lookups return a neutral value when that state is absent, so callers can ask without testing
 * first. Class blocks are cast only after a type check has passed. The one thing kept here is the
 * set of paths being walked, which walkers mark and unmark through SetPathInUse and which must be
 * emptied between levels.
 */
#include "game/ai/aibase_util.h"

#include <cmath>
#include <unordered_set>

#include "game/ai/actionpointmode.h"
#include "game/ai/aibase.h"
#include "game/characters/characterentity.h"
#include "game/characters/player.h"
#include "game/entities/hidingpoints.h"
#include "game/entities/splines.h"
#include "game/shell/gamesettings.h"
#include "game/tovenar/texp_classes.h"
#include "game/world/worldsector.h"

namespace aiutil {

float Unit() { return CharacterUnitRandom(); }

float FrameSeconds() { return FrameTime; }

ZVector Unit3(const ZVector& v) {
  const float l = std::sqrt(Dot3(v, v));
  // The negated test also catches a NaN length, so the divisions below get a positive length. For
  // example (3, 0, 4) has length 5 and gives (0.6, 0, 0.8).
  if (!(l > 0.0f)) return {0, 0, 0, 1};
  return {v.x / l, v.y / l, v.z / l, 1.0f};
}

ZVector FlatUnit(const ZVector& v) { return Unit3(ZVector{v.x, 0.0f, v.z, 1.0f}); }

// The leading :: is required: without it the name would resolve to this function, which would call
// itself without end.
CharacterEntity* ControlledHero() { return ::ControlledHero(); }

CharacterEntity* OtherHero() {
  const int32_t controlled = PlayerEntity::controlledHero;
  // Any index other than 0 and 1 must stop here, because it is used to index the hero table. With
  // 1 controlled, 1 - 1 picks hero 0.
  if (controlled != 0 && controlled != 1) return nullptr;
  return PlayerEntity::heroes[1 - controlled];
}

float ExposedShare() {
  const int32_t controlled = PlayerEntity::controlledHero;
  if (controlled != 0 && controlled != 1) return 0.0f;
  const PlayerEntity* hero = PlayerEntity::heroes[controlled];
  return hero != nullptr ? hero->GetExposedShare() : 0.0f;
}

// Writes both stores so that they agree; a character without properties gets only its own copy.
// The character must not be null.
void SetHealthProperty(CharacterEntity* c, int16_t value) {
  if (texp_CharacterEntity* p = c->Properties()) p->m_health = value;
  c->health = float(value);
}

int32_t ActionModeKind() { return TheActionPointMode != nullptr ? TheActionPointMode->modeKind : 0; }

bool WaveActive(int32_t wave) {
  // The range test has to come before the array read, since a wave number may be negative or too
  // large.
  return TheActionPointMode != nullptr && wave >= 0 && wave < kMaxActionWaves &&
         TheActionPointMode->waveActive[wave] != 0;
}

WorldSectorBaseBase* ActionAreaSector() {
  return TheActionPointMode != nullptr ? TheActionPointMode->areaSector : nullptr;
}

bool PointInActionArea(const HidingPointEntity* point) {
  WorldSectorBaseBase* s = ActionAreaSector();
  if (s == nullptr) return false;
  for (HidingPointEntity* p : s->actionPoints)
    if (p == point) return true;
  return false;
}

void ReportEnemyKilled(int32_t wave) {
  if (TheActionPointMode != nullptr) TheActionPointMode->OnEnemyKilled(wave);
}

bool WavesRun() {
  const int32_t k = ActionModeKind();
  return k == 1 || k == 2;
}

int32_t WhoFor(const HidingPointEntity* point) {
  const texp_HidingPointEntity* p = point != nullptr ? point->Properties() : nullptr;
  // The -1 equals AIROLE_NONE, so a point without properties matches none of the real roles.
  return p != nullptr ? p->m_whoFor : -1;
}

const texp_NonPlayableEntity* NonPlayableProps(const CharacterEntity* character) {
  // The role flag is tested as well as the class, so a character without the flag gets null
  // whatever its class is.
  if (character == nullptr || !(character->kindFlags & EKF_NONPLAYABLE)) return nullptr;
  CTEntityClass* c = character->m_class;
  return ClassIs(c, texp_NonPlayableEntity::kInfo.typeId) ? static_cast<const texp_NonPlayableEntity*>(c) : nullptr;
}

const texp_EnemyEntity* EnemyProps(const CharacterEntity* character) {
  if (character == nullptr) return nullptr;
  CTEntityClass* c = character->m_class;
  return ClassIs(c, texp_EnemyEntity::kInfo.typeId) ? static_cast<const texp_EnemyEntity*>(c) : nullptr;
}

const texp_PlayerEntity* PlayerProps(const CharacterEntity* character) {
  if (character == nullptr) return nullptr;
  CTEntityClass* c = character->m_class;
  return ClassIs(c, texp_PlayerEntity::kInfo.typeId) ? static_cast<const texp_PlayerEntity*>(c) : nullptr;
}

namespace {
// Enemy, free-roaming, patrol (and action-mode) and exit paths carry the same
// fields; f gets whichever block the path has. A patrol's own path must count:
// its urgency (1, a walk, by default) is what makes the patroller move at all.
template <typename F>
auto withPathBlock(const SplineEntity* path, F f, decltype(f(static_cast<const texp_EnemyPathEntity*>(nullptr))) none) {
  // The first matching class wins. As the return type is deduced, f must yield the same type for
  // all four blocks, and none has that type too.
  if (path == nullptr) return none;
  CTEntityClass* c = path->m_class;
  if (ClassIs(c, texp_EnemyPathEntity::kInfo.typeId)) return f(static_cast<const texp_EnemyPathEntity*>(c));
  if (ClassIs(c, texp_FreeRoamingPathEntity::kInfo.typeId))
    return f(static_cast<const texp_FreeRoamingPathEntity*>(c));
  if (ClassIs(c, texp_PatrolPathEntity::kInfo.typeId)) return f(static_cast<const texp_PatrolPathEntity*>(c));
  if (ClassIs(c, texp_ExitActionModePathEntity::kInfo.typeId))
    return f(static_cast<const texp_ExitActionModePathEntity*>(c));
  return none;
}
}  // namespace

int32_t PathUrgency(const SplineEntity* path) {
  // The cast gives each block's result one type, as withPathBlock needs.
  return withPathBlock(path, [](const auto* p) { return int32_t(p->m_pathUrgency); }, 0);
}

// Takes any world node and tests the classes itself, because it also accepts relative paths, which
// withPathBlock does not know.
float PathTurningSpeed(const CTWorldNode* path) {
  if (path == nullptr) return 0.1f;
  CTEntityClass* c = path->m_class;
  if (ClassIs(c, texp_EnemyPathEntity::kInfo.typeId)) return static_cast<texp_EnemyPathEntity*>(c)->m_turningSpeed;
  if (ClassIs(c, texp_FreeRoamingPathEntity::kInfo.typeId))
    return static_cast<texp_FreeRoamingPathEntity*>(c)->m_turningSpeed;
  if (ClassIs(c, texp_PatrolPathEntity::kInfo.typeId)) return static_cast<texp_PatrolPathEntity*>(c)->m_turningSpeed;
  if (ClassIs(c, texp_ExitActionModePathEntity::kInfo.typeId))
    return static_cast<texp_ExitActionModePathEntity*>(c)->m_turningSpeed;
  if (ClassIs(c, texp_RelativePath::kInfo.typeId)) return static_cast<texp_RelativePath*>(c)->m_turningSpeed;
  return 0.1f;
}

bool PathDontStop(const SplineEntity* path) {
  return withPathBlock(path, [](const auto* p) { return p->m_dontStop != 0; }, false);
}

float PathSegments(const SplineEntity* path) { return path != nullptr ? float(path->m_segmentCount) : 0.0f; }

// The parameter that covers 100 units of the path: the step the walkers
// look ahead by.
float PathStep(const SplineEntity* path) { return path != nullptr ? path->paramPer100 : 0.0f; }

namespace {
// Created on first use and keyed by address, without owning the paths. An entry left after its
// path is destroyed could match a new path at the same address.
std::unordered_set<const SplineEntity*>& pathsInUse() {
  static std::unordered_set<const SplineEntity*> paths;
  return paths;
}
}  // namespace

bool PathInUse(const SplineEntity* path) { return path != nullptr && pathsInUse().count(path) != 0; }

// This is a flag and not a count: if two walkers mark the same path and one unmarks it, the path
// reads as free.
void SetPathInUse(SplineEntity* path, bool inUse) {
  if (path == nullptr) return;
  if (inUse)
    pathsInUse().insert(path);
  else
    pathsInUse().erase(path);
}

// Its buckets go too: the level's end is checked for leaks.
void ForgetPathsInUse() { std::unordered_set<const SplineEntity*>().swap(pathsInUse()); }

}  // namespace aiutil

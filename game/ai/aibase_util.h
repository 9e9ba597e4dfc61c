// Small helpers the controller's files share: the shared unit draw, the frame
// time, ground-plane vector sums and the texts the level gives a character.
#pragma once

#include <cstdint>

#include "engine/kernel/zmaths.h"

class CharacterEntity;
class texp_NonPlayableEntity;
class texp_PlayerEntity;
class texp_EnemyEntity;
class texp_EnemyPathEntity;
class CTWorldNode;
class SplineEntity;
class HidingPointEntity;
class WorldSectorBaseBase;

namespace aiutil {

// A fresh draw of the shared generator in [0, 1].
float Unit();
// The scaled frame time in seconds.
float FrameSeconds();

inline ZVector Sub(const ZVector& a, const ZVector& b) { return {a.x - b.x, a.y - b.y, a.z - b.z, 1.0f}; }
inline ZVector Add(const ZVector& a, const ZVector& b) { return {a.x + b.x, a.y + b.y, a.z + b.z, 1.0f}; }
inline float Dot3(const ZVector& a, const ZVector& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline float DistSq(const ZVector& a, const ZVector& b) {
  const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
  return dx * dx + dy * dy + dz * dz;
}
inline float DistSqXZ(const ZVector& a, const ZVector& b) {
  const float dx = a.x - b.x, dz = a.z - b.z;
  return dx * dx + dz * dz;
}
// The unit vector of v (zero stays zero).
ZVector Unit3(const ZVector& v);
// v with y = 0, normalised.
ZVector FlatUnit(const ZVector& v);

// The controlled hero and the other one (null: none), and the share of the
// controlled hero's recent time spent out of cover (0 without one).
CharacterEntity* ControlledHero();
CharacterEntity* OtherHero();
float ExposedShare();
// The action-point mode's kind (0 none) and whether it runs waves (kinds 1 and 2).
int32_t ActionModeKind();
bool WavesRun();
// Whether the mode has that wave active (false without a mode or for a wave outside 0-9).
bool WaveActive(int32_t wave);
// The action area's sector (null without a mode or an area), and whether a
// point is one of its action points.
WorldSectorBaseBase* ActionAreaSector();
bool PointInActionArea(const HidingPointEntity* point);
// A wave's enemy is gone (killed or given up): the mode counts it down.
void ReportEnemyKilled(int32_t wave);
// Whom a hiding point is meant for (its m_whoFor; -1 without properties).
int32_t WhoFor(const HidingPointEntity* point);

// The level's properties of a character by its role (null when it has none of that class).
const texp_NonPlayableEntity* NonPlayableProps(const CharacterEntity* character);
const texp_EnemyEntity* EnemyProps(const CharacterEntity* character);
const texp_PlayerEntity* PlayerProps(const CharacterEntity* character);
// Sets the level's health property, which the damage rule counts down, and its copy.
void SetHealthProperty(CharacterEntity* c, int16_t value);
// The path's m_pathUrgency and m_dontStop (0 for a path of neither walking class).
int32_t PathUrgency(const SplineEntity* path);
// The turning speed of any kind of path a character walks (0.1 without one).
float PathTurningSpeed(const CTWorldNode* path);
bool PathDontStop(const SplineEntity* path);
// The path's segment count (the parameter runs from 0 to it) and its sample step.
float PathSegments(const SplineEntity* path);
float PathStep(const SplineEntity* path);
// The in-use flag of a path.
bool PathInUse(const SplineEntity* path);
void SetPathInUse(SplineEntity* path, bool inUse);
// A level's end: no path is in use.
void ForgetPathsInUse();

}  // namespace aiutil

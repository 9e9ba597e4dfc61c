// Decisions: every few seconds, and at once after certain events, the
// controller scores the points it could move to and three fixed options
// ("Duck", "Shoot", "Run To Point") and applies the best for its state. Most
// weights come from the role table of the character's kind, so designers tune
// behaviour per kind without code.
#include <cmath>
#include <cstring>

#include "engine/kernel/zkernel.h"
#include "game/ai/actionpointmode.h"
#include "game/ai/aibase.h"
#include "game/ai/aibase_util.h"
#include "game/ai/request.h"
#include "game/characters/characterentity.h"
#include "game/characters/weaponsystem.h"
#include "game/characters/weapontables.h"
#include "game/entities/hidingpoints.h"
#include "game/entities/splines.h"
#include "game/tovenar/texp_classes.h"
#include "game/world/collidable.h"
#include "game/world/worldquery.h"
#include "game/world/worldsector.h"

using namespace aiutil;

namespace {

// The order is fixed: the three options sit behind the points, at scores[pointCount + 0] to
// scores[pointCount + 2], and the apply methods count them the same way. The points must therefore
// be collected before an option is scored.
const char* const kOptionNames[3] = {"Duck", "Shoot", "Run To Point"};

// Whether nothing of the kinds lies on the segment from a to b (the character ignored).
bool segmentClear(CharacterEntity* self, const ZVector& a, const ZVector& b, uint32_t kindMask) {
  WorldRay ray{a, Sub(b, a)};
  return RayCastWorld(&ray, kindMask, 0, 0, nullptr, static_cast<WorldCollidable*>(self)) == 0;
}

// A point without this property yields 0, so its score rests on distance and the role table.
float attractiveness(const HidingPointEntity* point) {
  if (!CAIBase::IsActionPointEntity(point)) return 0.0f;
  CTEntityClass* c = point->m_class;
  return ClassIs(c, texp_ActionPointEntity::kInfo.typeId) ? static_cast<const texp_ActionPointEntity*>(c)->m_attractivness
                                                           : 0.0f;
}

}  // namespace

void CAIBase::ClearDecisionArray() {
  pointCount = 0;
  for (float& s : scores) s = 0.0f;
  for (AIPointEntry& e : points) e = AIPointEntry{};
  // With no points collected, index 0 is the Duck option.
  chosenIndex = 0;
}

bool CAIBase::IsDecisionDue() {
  // Hiding blocks a decision even when an event asks for one, so this test must stay ahead of the
  // next.
  if (state == AI_HIDE) return false;
  // These events skip the timer and the tests below, including the one for AI_SEARCH.
  if (decisionsDirty || !decidedOnce || decisionBonus != 0) return true;
  if (state == AI_SEARCH) return false;
  if (character->renderFlags & 2) return false;
  if (decisionTimer >= 0.0f) return false;
  // During a wave the timer alone is not enough: a character between cover and shooting, for
  // example one on the move, is left to finish.
  if (InActionWaveMode())
    return internalState == AIS_UNDERCOVER || internalState == AIS_SHOOTING || (state == AI_FREEROAM && target == nullptr);
  return true;
}

int32_t CAIBase::PointRole() const {
  // The two heroes use different points, so the role changes when the player switches between
  // them.
  if (IsHero()) return character->IsControlledHero() ? AIROLE_HERO : AIROLE_AIHERO;
  if (IsEnemy()) return AIROLE_ENEMY;
  if (IsNPC()) return AIROLE_NPC;
  return AIROLE_NONE;
}

// Scores add up from step to step and the choice comes after them. The frame events are cleared
// last, because the scoring and the evade request still read the hit and near-miss fields.
void CAIBase::MakeDecision() {
  ClearDecisionArray();
  const int32_t role = PointRole();
  if (role != AIROLE_NONE) CollectCoverPoints(role);
  ScorePointsBase();
  ScoreThreats();
  ChooseDecision();
  PrintDecisionArray();
  ClearFrameEvents();
}

void CAIBase::CollectCoverPoints(int32_t role) {
  WorldSectorBaseBase* s = character->sector;
  if (s == nullptr) return;
  const ZVector me = Position();
  ZVector forward;
  character->GetForward(&forward);
  for (HidingPointEntity* point : s->hidingPoints) {
    if (pointCount >= kAIMaxPoints) break;
    if (point == nullptr) continue;
    // The cover surface is looked for on first need, and not again once found or given up.
    if (!point->hasCoverSurface && !point->coverSearchAbandoned) point->FindCoverSurface();
    if (WhoFor(point) != role || !point->available || point->occupied) continue;
    if (role == AIROLE_ENEMY && !point->heroesInFront) continue;
    const ZVector at = PointPosition(point);
    const float d2 = DistSq(at, me);
    // Points beyond 400 units are left out, and so is the previous point while it is within 60
    // units, which stops the character from going straight back.
    if (d2 > 160000.0f) continue;
    if (point == previousActionPoint && d2 < 3600.0f) continue;
    const ZVector away = Sub(me, at);
    // The character may stand at most 80 units out on the side the point faces.
    if (Dot3(away, PointFacing(point)) > 80.0f) continue;
    // The vector runs from the point to the character, so a positive product means that the point
    // lies behind him.
    if (Dot3(forward, away) > 0.0f) continue;
    points[pointCount++].point = point;
  }
}

void CAIBase::ScorePointsBase() {
  // The head start lifts a cover point far above the bonuses of 1000 that the options get.
  // AdjustDecisionScores can still overrule it by setting the score outright.
  for (int32_t i = 0; i < pointCount; ++i) scores[i] += 10000.0f;
}

void CAIBase::ScoreThreats() {
  if (wasHit || nearMissCount != 0) {
    ShootScore() += RoleCell(1, 4);
    DuckScore() += 2.0f * RoleCell(1, 5);
  }
  if (target == nullptr)
    RunScore() += 1000.0f;
  else
    ShootScore() += RoleCell(1, 4);
}

// Points join the contest only when they may be taken now; otherwise the list stays empty and the
// three options compete alone.
void CAIBase::MakeWaveDecision() {
  ClearDecisionArray();
  bool collect = pointsChanged != 0;
  if (!collect) {
    const bool subStateAllows =
        internalState == AIS_NONE || internalState == AIS_UNDERCOVER ||
        (internalState == AIS_SHOOTING && (firstDecision || IsOpenPoint(actionPoint)));
    // A bonus of 1 overrides both the sub-state and the settling time, but not a move already
    // under way.
    const bool wants = decisionBonus == 1 || (mayLeavePoint && subStateAllows);
    const bool settling = decisionBonus != 1 && settleTime > 0.0f && atActionPoint;
    collect = wants && !settling && internalState != AIS_MOVING;
  }
  // Must be read before the scoring, which clears forcedActionPoint once the point has been
  // offered.
  const bool forced = forcedActionPoint != nullptr;
  if (collect) CollectWavePoints(PointRole());
  ScorePointsByDistance(forced && collect);
  ScoreTargetRequest();
  ScoreOwnCondition();
  ChooseDecision();
  PrintDecisionArray();
  ClearFrameEvents();
  // Cleared after the choice, because AdjustDecisionScores still reads it to favour the points by
  // 3000.
  pointsChanged = 0;
  decisionBonus = 0;
}

void CAIBase::CollectWavePoints(int32_t /*role*/) {
  // A forced point is the sole entry and skips the tests for use and for a path. Its pathCount
  // stays 0, so CoverToCover gets no path for it.
  if (forcedActionPoint != nullptr) {
    points[0].point = forcedActionPoint;
    pointCount = 1;
    return;
  }
  WorldSectorBaseBase* area = ActionAreaSector();
  if (area == nullptr) return;
  for (HidingPointEntity* point : area->actionPoints) {
    if (pointCount >= kAIMaxPoints) break;
    if (point == nullptr) continue;
    if (!IsOpenPoint(point) && !point->hasCoverSurface && !point->coverSearchAbandoned) point->FindCoverSurface();
    if (!CanUseActionPoint(point)) continue;
    // The slot is filled before it counts. If no way leads to the point, it is wiped and reused
    // for the next one.
    AIPointEntry& e = points[pointCount];
    e.pathCount = FindConnectingPaths(point, e.paths);
    if (e.pathCount < 1) {
      e = AIPointEntry{};
      continue;
    }
    e.point = point;
    ++pointCount;
  }
}

void CAIBase::ScorePointsByDistance(bool forced) {
  const ZVector me = Position();
  for (int32_t i = 0; i < pointCount; ++i) {
    const float d2 = DistSq(PointPosition(points[i].point), me);
    // The distance part falls from 2 at the point itself to 0 at about 3004 units and is negative
    // beyond. An attractiveness of 1 adds 3 and so outweighs that whole span.
    scores[i] += 2.0f * (1.0f - d2 * 1.1080333e-07f) + 3.0f * attractiveness(points[i].point);
    // A character in AI_ACTION that holds no point yet is pushed strongly towards taking one.
    if (actionPoint == nullptr && state == AI_ACTION) scores[i] += 1000.0f;
  }
  if (forced && pointCount > 0) {
    scores[0] += 1000.0f;
    // Only a point that was offered is let go: one that waits for the next
    // decision stays held by this character.
    forcedActionPoint = nullptr;
  }
}

// A row of the role table describes one situation. Column 4 feeds Shoot, 5 Duck, 1 the cover
// points and 3 the open points.
void CAIBase::ApplyRoleRow(int32_t row) {
  ShootScore() += RoleCell(row, 4);
  DuckScore() += RoleCell(row, 5);
  const float cover = RoleCell(row, 1), open = RoleCell(row, 3);
  for (int32_t i = 0; i < pointCount; ++i) scores[i] += IsOpenPoint(points[i].point) ? open : cover;
}

void CAIBase::ScoreTargetRequest() {
  if (wasHit) {
    ShootScore() += RoleCell(1, 4);
    DuckScore() += 2.0f * RoleCell(1, 5) * AttributeCell(0);
    const float cover = RoleCell(1, 1), open = RoleCell(1, 3);
    for (int32_t i = 0; i < pointCount; ++i) scores[i] += IsOpenPoint(points[i].point) ? open : cover;
  }
  // Near misses add up: with a table cell of 2 and an attribute of 1, three of them add 6 to Duck.
  if (nearMissCount != 0) DuckScore() += float(nearMissCount) * RoleCell(1, 5) * AttributeCell(0);
  // What the target is doing picks the table row; a request not listed below adds nothing.
  const CCharacterRequest* r = target != nullptr ? target->request : nullptr;
  if (r == nullptr) return;
  switch (r->currentRequest) {
    case Request_Hide: ApplyRoleRow(2); break;
    case Request_Idle: ApplyRoleRow(3); break;
    case Request_GoToPoint: ApplyRoleRow(4); break;
    case Request_Reload: ApplyRoleRow(5); break;
    default: break;
  }
}

void CAIBase::ScoreOwnCondition() {
  const float health = character->health;
  // Without a start health the maximum serves as the measure.
  const float start = character->startHealth > 0 ? float(character->startHealth) : character->maxHealth;
  const float quarter = start * 0.25f, half = start * 0.5f;
  // With a start health of 100, 50 or more applies row 14 and 25 or less row 13. In between,
  // health has no influence.
  if (health > quarter && health >= half)
    ApplyRoleRow(14);
  else if (health <= quarter)
    ApplyRoleRow(13);
  if (shootTime <= 0.0f) ApplyRoleRow(15);
  if (hideTime <= 0.0f) ApplyRoleRow(16);
  if (target == nullptr) ApplyRoleRow(18);
  if (const CWeapon* w = character->weaponA) {
    const WeaponStats* stats = StatsOf(w->kind);
    if (stats != nullptr && stats->ClipSize - w->clip < 5) ApplyRoleRow(19);
  }
  // When the time for shooting has run out, Duck gets enough to end the burst in most contests.
  if (internalState == AIS_SHOOTING && internalValue <= 0.0f) DuckScore() += 1000.0f;
}

void CAIBase::ChooseDecision() {
  AdjustDecisionScores();
  PickBestOption();
  // Reset before the choice is applied, so that it stays set only if Shoot wins in AI_ACTION.
  shootRequested = 0;
  const bool pointWon = chosenIndex < pointCount;
  if (state == AI_ACTION)
    ApplyActionDecision(pointWon);
  else if (state == AI_FREEROAM)
    ApplyFreeRoamDecision(pointWon);
}

// The order of these rules matters: an assignment discards what was added before it, and later
// additions build on it. Moving a rule can change which option wins.
void CAIBase::AdjustDecisionScores() {
  const bool waves = InActionWaveMode();
  if (!hasTarget) ShootScore() = -1000.0f;
  if (IsEnemy() && IsStartSniping()) {
    if (!hasTarget) {
      ChangeInternalState(AIS_WAITING, 0.0f);
      zkPrintf("*** WARNING *** Sniper character [%s] has no target to shoot!", character->m_name);
    } else {
      // A sniper with a target stays and shoots, so points and running are pushed below Shoot.
      for (int32_t i = 0; i < pointCount; ++i) scores[i] = -1000.0f;
      ShootScore() = 1000.0f;
      RunScore() = -1000.0f;
    }
  }
  // Holds a wave shooter in place until its shooting time has run out.
  if (internalState == AIS_SHOOTING && waves && waveShootTime > 0.0f) ShootScore() = 1000.0f;
  if (IsAIHero() && provoked) ShootScore() += 3000.0f;
  if (waves && pointsChanged)
    for (int32_t i = 0; i < pointCount; ++i) scores[i] += 3000.0f;
  if (state == AI_FREEROAM) {
    if (freeRoamTime > 0.0f && decisionBonus != 1) RunScore() = -1000.0f;
    // This small share decides quiet moments. With no target, no hit and freeRoamTime used up, Run
    // gets 1000 from ScoreThreats, 0.1 here and loses 1000 at the end, so about 0.1 beats Duck at
    // 0.
    RunScore() += 0.1f;
    if (CharacterEntity* hero = ControlledHero()) {
      const ZVector toMe = Unit3(Sub(Position(), hero->transform.position));
      for (int32_t i = 0; i < pointCount; ++i) {
        const ZVector f = PointFacing(points[i].point);
        const ZVector reversed{-f.x, -f.y, -f.z, 1.0f};
        // Its cover does not stand between the hero and the character.
        if (Dot3(reversed, toMe) < 0.3f) scores[i] = -10000.0f;
      }
    }
  }
  // The point just left is set back only if there is another to choose; a single point stays
  // eligible.
  if (pointCount > 1)
    for (int32_t i = 0; i < pointCount; ++i)
      if (points[i].point == previousActionPoint) scores[i] = -1000.0f;
  // A partner who is speaking during a wave is kept down: Duck rises while points and Shoot drop
  // to -1000.
  if (IsAIHero() && waves && character->speaking) {
    DuckScore() += 3000.0f;
    for (int32_t i = 0; i < pointCount; ++i) scores[i] = -1000.0f;
    ShootScore() = -1000.0f;
  }
  if (IsEnemy() && atActionPoint && aiutil::ActionModeKind() == 1) {
    CharacterEntity* hero = ControlledHero();
    if (hero == nullptr || !hero->startSniping) {
      DuckScore() = -1000.0f;
      const CCharacterRequest* r = Request();
      const int32_t current = r != nullptr ? r->currentRequest : Request_None;
      if (current == Request_Hide || current == Request_None) {
        if (hasTarget) ShootScore() += 1000.0f;
        for (int32_t i = 0; i < pointCount; ++i) scores[i] += 1000.0f;
      }
    }
  }
  // The bonus calls for a change of place, which means a point in AI_ACTION and running elsewhere.
  // It is used up here so that it does not force another decision.
  if (decisionBonus == 1) {
    if (state != AI_ACTION)
      RunScore() += 1000.0f;
    else
      for (int32_t i = 0; i < pointCount; ++i) scores[i] += 2000.0f;
    decisionBonus = 0;
  }
  if (state == AI_FREEROAM) RunScore() -= 1000.0f;
}

void CAIBase::PickBestOption() {
  chosenIndex = 0;
  const float first = scores[0];
  if (InActionWaveMode())
    for (int32_t i = 0; i < pointCount; ++i) scores[i] += 2.0f * Unit();
  // Entry 0 competes with its score from before the random share.
  float best = first;
  // A strict comparison leaves a tie with the lower index, so a point beats an equal option. With
  // no points the loop compares Shoot and Run with Duck.
  for (int32_t i = 1; i < pointCount + 3; ++i) {
    if (scores[i] > best) {
      best = scores[i];
      chosenIndex = i;
    }
  }
}

void CAIBase::ApplyActionDecision(bool pointWon) {
  CCharacterRequest* r = Request();
  // A reload under way overrules the result: the shooter goes under cover for 3 seconds and the
  // chosen entry is dropped.
  if (r != nullptr && r->reloading && internalState == AIS_SHOOTING) {
    ChangeInternalState(AIS_UNDERCOVER, 3.0f);
    return;
  }
  if (pointWon) {
    AIPointEntry& e = points[chosenIndex];
    if (e.point == nullptr) return;
    CoverToCover(e.point, e.pathCount > 0 ? e.paths[0] : nullptr);
    const float v = RoleCell(0, 11);
    // The time is the table value plus a random share of it; a value of 4 and a share of 0.5 give
    // 6.
    shootTime = v + Unit() * v;
    QueueSpeechEvent(IsOpenPoint(actionPoint) ? AISPEECH_OFFENSIVE : AISPEECH_COVER);
    return;
  }
  const int32_t option = chosenIndex - pointCount;
  if (option == 0) {
    if (!ChangeInternalState(AIS_UNDERCOVER, 0.0f)) {
      // The change to cover was refused, so the flag makes IsDecisionDue ask again without waiting
      // for the timer.
      decisionsDirty = 1;
      return;
    }
    const float w = RoleCell(0, 12);
    hideTime = w + Unit() * w;
  } else if (option == 1) {
    // Shoot leaves just a request here and renews the hiding time. Run has no effect in AI_ACTION.
    shootRequested = 1;
    const float w = RoleCell(0, 12);
    hideTime = w + Unit() * w;
  }
}

void CAIBase::ApplyFreeRoamDecision(bool pointWon) {
  CCharacterRequest* r = Request();
  if (pointWon) {
    HidingPointEntity* point = points[chosenIndex].point;
    const bool evading = r != nullptr && r->currentRequest == Request_Evade && r->GetEvadeType() == 2;
    if (point != nullptr && !point->occupied && !evading) {
      ZVector from = Position(), to = PointPosition(point);
      // Both ends are raised by 50 units, so the line is tested above the ground positions.
      from.y += 50.0f;
      to.y += 50.0f;
      if (segmentClear(character, from, to, 7)) {
        // The point is taken before the state changes, so AI_HIDE starts with the point already
        // held.
        OccupyActionPoint(point);
        ChangeState(AI_HIDE);
        return;
      }
    }
  }
  // A point that could not be taken leaves the character as it is.
  if (pointWon) return;
  const int32_t option = chosenIndex - pointCount;
  // In free roam Duck becomes an evasive move away from the near miss, and a winning Shoot changes
  // nothing here.
  if (option == 0) {
    if (r != nullptr) r->RequestEvade(wasHit, &nearMissPosition, 15);
  } else if (option == 2) {
    if (!FindNearbyPath()) {
      ChangeState(AI_FREEROAM);
      return;
    }
    // FindNearbyPath chose the direction; it is kept across ChangeState so that entering the new
    // state cannot alter it.
    const uint8_t direction = pathDirection;
    ChangeState(AI_FOLLOWPATH);
    pathDirection = direction;
    endOfPathState = AI_FREEROAM;
    // Walking forwards starts at parameter 0, backwards at the last segment's end.
    pathParameter = direction ? 0.0f : PathSegments(AssignedPath());
  }
}

void CAIBase::PrintDecisionArray() {
  if (!AIPrintDecisions) return;
  zkPrintf("Decision array for %s\n", character->m_name);
  for (int32_t i = 0; i < pointCount; ++i) zkPrintf("Point %d - %f\n", i, double(scores[i]));
  for (int32_t i = 0; i < 3; ++i) zkPrintf("%s - %f\n", kOptionNames[i], double(scores[pointCount + i]));
}

int32_t CAIBase::FindConnectingPaths(HidingPointEntity* point, SplineEntity** out) {
  // From a held point, just the paths that join it to the new one count, whichever end they start
  // from.
  if (actionPoint != nullptr && atActionPoint) {
    SplineEntity* paths[64];
    const int32_t n = ActionAreaPaths(paths, 64);
    int32_t count = 0;
    for (int32_t i = 0; i < n && count < kAIMaxPointPaths; ++i) {
      const CTWorldNode* a = paths[i]->startPoint1;
      const CTWorldNode* b = paths[i]->startPoint2;
      const CTWorldNode* here = actionPoint;
      const CTWorldNode* there = point;
      if ((a == here && b == there) || (a == there && b == here)) out[count++] = paths[i];
    }
    return count;
  }
  ZVector from = Position(), to = PointPosition(point);
  from.y += 20.0f;
  to.y += 20.0f;
  // From open ground a clear straight line counts as one connection, but out is not written, so
  // the caller must not expect a path behind the count.
  return segmentClear(character, from, to, ~0u) ? 1 : 0;
}

bool CAIBase::FindNearbyPath() {
  WorldSectorBaseBase* s = character->sector;
  SplineEntity* choice = nullptr;
  bool forward = true;
  float best = 0.0f;
  bool first = true;
  const ZVector me = Position();
  if (s != nullptr) {
    for (GameEntity* e : s->splines) {
      auto* path = e != nullptr ? dynamic_cast<SplineEntity*>(e->Node()) : nullptr;
      // Paths already walked by someone are skipped; the mark is set at the end of this method.
      if (path == nullptr || path->m_pointCount <= 0 || PathInUse(path)) continue;
      ZVector start, end;
      path->GetControlPoint(0, &start);
      path->GetControlPoint(path->m_pointCount - 1, &end);
      const float dS = DistSq(start, me), dE = DistSq(end, me);
      // At least one end must lie within 250 units.
      if (dS > 62500.0f && dE > 62500.0f) continue;
      if (first) {
        first = false;
        // The nearer end decides the direction: near the start the path is walked forwards, near
        // the end backwards.
        if (dS >= dE && character->IsWalkLineClear(end)) {
          forward = false;
          best = dE;
        } else if (dS < dE && character->IsWalkLineClear(start)) {
          forward = true;
          best = dS;
        }
      }
      if (dS <= best || dE <= best) {
        choice = path;
        if (dS >= dE && std::fabs(end.y - me.y) <= 25.0f) {
          forward = false;
          best = dE;
        } else if (std::fabs(start.y - me.y) <= 25.0f) {
          forward = true;
          best = dS;
        }
      }
    }
  }
  // This also runs with null, so a failed search replaces the path assigned before.
  character->SetFollowPath(choice);
  if (choice == nullptr) return false;
  pathDirection = forward ? 1 : 0;
  pathParameter = forward ? 0.0f : PathSegments(choice);
  SetPathInUse(choice, true);
  return true;
}

bool CAIBase::ShouldAttackHero() {
  if (!IsEnemy() || IsBoss()) return false;
  if (aiutil::ActionModeKind() == 2) return false;
  SplineEntity* path = AssignedPath();
  if (path != nullptr && PathDontStop(path)) return false;
  if (!IsLineOfFireClear()) return false;
  CharacterEntity* hero = ControlledHero();
  // The limit is 1300 units squared.
  if (hero == nullptr || DistSq(hero->transform.position, Position()) >= 1.69e6f) return false;
  return seesControlledHero != 0;
}

// The two kinds of point exclude each other: in wave mode only action points of the area with an
// active wave pass, outside it only the other points. The derived controllers add their role, and
// enemies and bystanders also their group.
bool CAIBase::CanUseActionPoint(HidingPointEntity* point) {
  if (point == nullptr || !point->IsEnabled() || !point->available || point->occupied) return false;
  if (InActionWaveMode()) {
    // The point already held is refused, so a wave decision is about moving to another one.
    if (!IsActionPointEntity(point) || point == actionPoint) return false;
    if (!PointInActionArea(point)) return false;
    CTEntityClass* c = point->m_class;
    if (!ClassIs(c, texp_ActionPointEntity::kInfo.typeId)) return false;
    const int32_t pointWave = static_cast<const texp_ActionPointEntity*>(c)->m_actionPointWave;
    return WaveActive(pointWave);
  }
  return !IsActionPointEntity(point);
}

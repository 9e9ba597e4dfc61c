// Cover combat at the points the level designer placed: Action (hold an
// action point, pop out and shoot, move from point to point) and Hide (walk to
// a hiding point, crouch, peek out to shoot), with the pop-side choice, the
// moves between points and the route step.
#include <cmath>

#include "engine/kernel/zkernel.h"
#include "game/ai/aibase.h"
#include "game/ai/aibase_util.h"
#include "game/ai/request.h"
#include "game/characters/characterentity.h"
#include "game/entities/hidingpoints.h"
#include "game/entities/splines.h"
#include "game/tovenar/texp_classes.h"
#include "game/world/worldquery.h"
#include "game/world/worldsector.h"

using namespace aiutil;

namespace {

constexpr float kPi = 3.14159265f;

float exposedShare() { return ExposedShare(); }

// A point whose occupant is this same character still counts as free, so a hero in EnterHide can
// choose the point he already holds.
bool isFreeFor(const HidingPointEntity* point, const CharacterEntity* character) {
  return !point->occupied || point->occupant == character;
}

// Pushes the body by the ground-plane difference to a place in the next collision step.
void moveBodyTowards(CharacterEntity* character, const ZVector& place) {
  // The difference is added to the velocity, so motion already there is kept, and the height is
  // left alone.
  character->transform.velocity.x += place.x - character->transform.position.x;
  character->transform.velocity.z += place.z - character->transform.position.z;
}

}  // namespace

int32_t CAIBase::ChoosePopSide(HidingPointEntity* point) {
  if (point == nullptr) return POP_NONE;
  const texp_HidingPointEntity* p = point->Properties();
  const bool left = p != nullptr && p->m_leanLeft, right = p != nullptr && p->m_leanRight;
  const bool up = p != nullptr && p->m_leanUp;
  if (left && !right) return POP_LEFT;
  if (right && !left) return POP_RIGHT;
  if (!left && !right) return up ? POP_UP : POP_NONE;
  if (target == nullptr) return POP_ANY;
  const ZVector d = Unit3(Sub(target->transform.position, Position()));
  const ZVector f = PointFacing(point);
  if (Dot3(d, f) == 1.0f) return POP_ANY;
  return d.x * f.z - d.z * f.x <= 0.0f ? POP_LEFT : POP_RIGHT;
}

// Returns true once the body counts as arrived. Under 40 units that holds at once. In the band
// beyond, the vectors to the point from the body and from the entry position must no longer agree:
// entering at x = 0 with the point at 100, a body at 50 gives 50 * 100 > 0 and is still on its
// way, while one at 150 gives -50 * 100 and has arrived. Both callers set atActionPoint on true,
// so the push to the cover surface is not repeated every update.
bool CAIBase::SnapToActionPoint() {
  HidingPointEntity* point = actionPoint;
  if (point == nullptr) return false;
  const ZVector at = PointPosition(point), me = Position();
  const float d2 = DistSq(at, me);
  if (d2 > 5600.0f) return false;
  if (!(d2 < 1600.0f || d2 == 0.0f)) {
    // Between 40 and 75 units: arrived once the body has passed the point.
    if (Dot3(Sub(at, me), Sub(at, actionEntryPosition)) > 0.0f) return false;
  }
  // The surface search runs only while hasCoverSurface is unset. Open points and CK_SOLENKA skip
  // the push but still count as arrived.
  if (!IsOpenPoint(point) && kind != CK_SOLENKA) {
    if (!point->hasCoverSurface) point->FindCoverSurface();
    moveBodyTowards(character, point->coverPosition);
  }
  return true;
}

void CAIBase::EnterAction() {
  const float v = RoleCell(0, 11), w = RoleCell(0, 12);
  // Both times are a role value plus a random part of the same value: v = 2 with a draw of 0.5
  // gives 3.
  shootTime = v + Unit() * v;
  hideTime = w + Unit() * w;
  urgency = 2;
  if (const texp_CharacterEntity* props = character->Properties()) wave = props->m_wave;
  atActionPoint = 0;
  // Where the character entered from decides whether it has passed its point.
  actionEntryPosition = Position();
  int32_t sub = AIS_NONE;
  if (actionPoint == nullptr) {
    // Only a character coming off a path searches here, in its action area alone and among
    // unoccupied points of its role. The sub-state stays AIS_NONE either way, and decisionsDirty
    // is set whether or not a point turned up.
    if (previousState == AI_FOLLOWPATH) {
      WorldSectorBaseBase* area = ActionAreaSector();
      HidingPointEntity* nearest = nullptr;
      float best = INFINITY;
      const int32_t role = PointRole();
      if (area != nullptr) {
        for (HidingPointEntity* point : area->actionPoints) {
          if (point == nullptr || point->occupied || WhoFor(point) != role) continue;
          const float d2 = DistSq(PointPosition(point), Position());
          if (d2 < best) {
            best = d2;
            nearest = point;
          }
        }
      }
      if (nearest != nullptr) ForceDestinationActionPoint(nearest);
    }
    decisionsDirty = 1;
  } else if (!SnapToActionPoint()) {
    const ZVector at = PointPosition(actionPoint);
    if (CCharacterRequest* r = Request()) r->RequestGoToPoint(&at);
    sub = AIS_MOVING;
  } else {
    atActionPoint = 1;
    sub = IsOpenPoint(actionPoint) ? AIS_SHOOTING : AIS_UNDERCOVER;
  }
  ChangeInternalState(sub, 0.0f);
  settleTime = 5.0f;
}

// Nothing runs, not even the engaged flag, until the wave is active. The character then needs a
// point, walks to it until SnapToActionPoint reports arrival, and from there alternates between
// AIS_UNDERCOVER and AIS_SHOOTING. The arrival update returns early, so shooting or reloading
// starts on a later one.
void CAIBase::UpdateAction() {
  if (!WaveActive(wave)) return;
  engaged = 1;
  if (actionPoint == nullptr) {
    decisionsDirty = 1;
    return;
  }
  CCharacterRequest* r = Request();
  if (!atActionPoint) {
    if (SnapToActionPoint()) {
      atActionPoint = 1;
      ChangeInternalState(IsOpenPoint(actionPoint) || ActionModeKind() == 1 ? AIS_SHOOTING : AIS_UNDERCOVER, 0.0f);
    } else {
      ChangeInternalState(AIS_MOVING, 0.0f);
      const ZVector at = PointPosition(actionPoint);
      if (r != nullptr) r->RequestGoToPoint(&at);
    }
    return;
  }
  if (r == nullptr) return;
  if (internalState == AIS_UNDERCOVER) {
    if (r->reloading) {
      // A hide request still running is not replaced by the reload; the reload is asked for on a
      // later update.
      if (r->currentRequest != Request_Hide) r->RequestReload();
      return;
    }
    // At a closed point the character stays down until shootRequested is set; an open point needs
    // no such request.
    if (!IsOpenPoint(actionPoint) && !shootRequested) return;
    const bool canShoot = target != nullptr && character->weaponA != nullptr && IsLineOfFireClear();
    if (canShoot && r->currentRequest != Request_Reload && !r->reloading) {
      const float u = RoleCell(0, 13);
      ChangeInternalState(AIS_SHOOTING, u + Unit() * u);
      r->RequestPop(ChoosePopSide(actionPoint));
      r->RequestFire(this, true, NextRandom(), true);
      if (Unit() < 0.6f) QueueSpeechEvent(AISPEECH_TAUNT);
    }
  } else if (internalState == AIS_SHOOTING) {
    if (!r->reloading)
      r->RequestFire(this, false, NextRandom(), true);
    else
      ChangeInternalState(AIS_UNDERCOVER, 3.0f);
  }
}

// Gives up the current point and claims another, then either follows the spline between them or
// walks straight there. The spline is used only when the character stood at its old point;
// otherwise the direct walk at the end applies, even if a path was passed in.
void CAIBase::CoverToCover(HidingPointEntity* point, SplineEntity* path) {
  if (point == nullptr || point == actionPoint) return;
  // Refused before anything is released, so a character turned away here keeps its present point.
  if (point->occupied && point->occupant != nullptr && point->occupant != character) return;
  HidingPointEntity* old = actionPoint;
  // Copied before the release and the state change, so the choice below rests on where the
  // character stood when the move was asked for.
  const bool wasAtPoint = atActionPoint != 0;
  ReleaseActionPoint(false);
  previousActionPoint = old;
  actionPoint = nullptr;
  OccupyActionPoint(point);
  if (state == AI_ACTION) startState = AI_ACTION;
  if (wasAtPoint && path != nullptr && old != nullptr) {
    character->SetFollowPath(path);
    ChangeState(AI_FOLLOWPATH);
    // Leaving Action dropped the point; the walk is towards it.
    OccupyActionPoint(point);
    // Set after ChangeState, so nothing done on entering AI_FOLLOWPATH can overwrite it.
    endOfPathState = AI_ACTION;
    ZVector first;
    path->GetControlPoint(0, &first);
    // The path may have been laid in either direction. If its first control point lies nearer the
    // new point, the walk starts at the far end with direction 0: with the first control point at
    // x = 0, the new point at 10 and the old one at 300, 100 < 90000 holds and the parameter
    // starts at PathSegments. A tie starts at 0 and runs forwards.
    if (DistSq(first, PointPosition(point)) < DistSq(first, PointPosition(old))) {
      pathDirection = 0;
      pathParameter = PathSegments(path);
    } else {
      pathDirection = 1;
      pathParameter = 0.0f;
    }
    return;
  }
  zkPrintf("AI %s Cover-to-cover %s to %s with no path\n", character->m_name, old != nullptr ? old->m_name : "none",
           point->m_name);
  OccupyActionPoint(point);
  // Not at the new point yet: Action snaps to it on arrival.
  atActionPoint = 0;
  // SnapToActionPoint measures passing from this position. Keeping the entry position of the old
  // point could make the character count as arrived too early or too late.
  actionEntryPosition = Position();
  const ZVector at = PointPosition(point);
  if (CCharacterRequest* r = Request()) r->RequestGoToPoint(&at);
  ChangeInternalState(AIS_MOVING, 0.0f);
}

void CAIBase::ReleaseWavePoint() {
  if (ActionModeKind() != 1 && ActionModeKind() != 2) return;
  if (actionPoint != nullptr) ReleaseActionPoint(true);
}

// Heroes look for the nearest free point of their role here; other characters use the action point
// they already have. A hero who finds none also falls back on his current point, and only without
// that does he idle.
void CAIBase::EnterHide() {
  if (IsHero()) {
    const int32_t role = character->IsControlledHero() ? AIROLE_HERO : AIROLE_AIHERO;
    // At most 64 sectors are searched.
    WorldSectorBaseBase* sectors[64];
    const int32_t n = GetQuerySectors(sectors, 64);
    HidingPointEntity* nearest = nullptr;
    float best = INFINITY;
    for (int32_t i = 0; i < n; ++i) {
      if (sectors[i] == nullptr) continue;
      for (HidingPointEntity* point : sectors[i]->actionPoints) {
        if (point == nullptr || WhoFor(point) != role || !isFreeFor(point, character)) continue;
        const float d2 = DistSq(PointPosition(point), Position());
        if (d2 < best) {
          best = d2;
          nearest = point;
        }
      }
    }
    if (nearest != nullptr) {
      previousActionPoint = actionPoint;
      actionPoint = nearest;
      previousPointTimer = 2.0f;
    }
  }
  shotFromHide = 0;
  // UpdateHide passes this to HasPassedPoint, so it has to be taken before the walk begins.
  hideStartPosition = Position();
  CCharacterRequest* r = Request();
  if (actionPoint == nullptr) {
    // Nowhere to hide: the character stays where it is until the level or a
    // state change moves it on.
    if (r != nullptr) r->RequestIdle();
    ChangeInternalState(AIS_WAITING, 0.0f);
    return;
  }
  const ZVector at = PointPosition(actionPoint);
  if (r != nullptr) r->RequestStepToPoint(&at);
  ChangeInternalState(AIS_MOVING, 0.0f);
}

// Runs three sub-states: AIS_MOVING until the point is reached, AIS_WAITING while crouched, and
// AIS_SHOOTING while popped out. hidePeekTimer serves both of the last two, first as the time to
// stay down and then as the time to stay out, so each change of sub-state must set it afresh.
void CAIBase::UpdateHide() {
  HidingPointEntity* point = actionPoint;
  if (point == nullptr) return;
  CCharacterRequest* r = Request();
  // Anyone but a hero abandons the point once no heroes are in front of it. The fields are written
  // after ChangeState so that leaving Hide or entering AI_FREEROAM cannot overwrite them.
  if (!IsHero() && !point->heroesInFront) {
    previousActionPoint = point;
    ChangeState(AI_FREEROAM);
    actionPoint = nullptr;
    decisionBonus = 1;
    decisionsDirty = 1;
    previousPointTimer = 2.0f;
    if (r != nullptr) r->RequestEvade(0, nullptr, 143);
    return;
  }
  if (r == nullptr) return;
  const ZVector at = PointPosition(point);
  ZVector facing = PointFacing(point);
  if (internalState == AIS_MOVING) {
    if (target != nullptr) engaged = 1;
    // Passing the point counts as well as coming within 20 units on the ground, so a body that
    // overshoots does not turn back.
    if (!HasPassedPoint(hideStartPosition, at) && DistSqXZ(at, Position()) >= 400.0f) {
      if (r->currentRequest != Request_GoToPoint) r->RequestGoToPoint(&at);
      return;
    }
    r->RequestHide(point, &facing);
    hidePeekTimer = 3.0f;
    ChangeInternalState(AIS_WAITING, 0.0f);
    moveBodyTowards(character, at);
    urgency = 0;
    return;
  }
  if (internalState == AIS_WAITING) {
    if (target != nullptr) {
      engaged = 1;
      if (Unit() < 0.2f) QueueSpeechEvent(AISPEECH_COVER);
    }
    if (r->reloading) {
      // Holding the timer just above zero makes the return below keep the character down until the
      // reload is over.
      if (hidePeekTimer <= 0.0f) hidePeekTimer = 0.1f;
      if (r->currentRequest != Request_Hide) r->RequestReload();
    }
    // Covers a reload that has been requested while the reloading flag is not yet set.
    if (r->currentRequest == Request_Reload && hidePeekTimer <= 0.0f) hidePeekTimer = 0.1f;
    if (hidePeekTimer > 0.0f) return;
    const float k = IsEnemy() ? 1.0f - exposedShare() : 0.5f;
    // This is the time to stay out. For an enemy it shrinks as the exposed share grows, while the
    // time back under cover grows with it: a share of 0.2 and draws of 0.5 give (0.5 + 0.8 + 0.5)
    // * 3 = 5.4 out and (0.75 + 0.2) * 3 = 2.85 down.
    hidePeekTimer = (Unit() + k + 0.5f) * 3.0f;
    RefreshTarget();
    const int32_t side = ChoosePopSide(point);
    // The timer has already been set again, so a point without a pop side is tried anew only after
    // it runs out.
    if (side == POP_NONE) return;
    shotFromHide = 1;
    ChangeInternalState(AIS_SHOOTING, 0.0f);
    r->RequestPop(side);
    if (Unit() < 0.6f) QueueSpeechEvent(AISPEECH_TAUNT);
    return;
  }
  if (internalState != AIS_SHOOTING) return;
  engaged = 1;
  // An empty timer lets the checks below send the character back without waiting out the rest of
  // his time.
  if (r->reloading) hidePeekTimer = 0.0f;
  CharacterEntity* hero = ControlledHero();
  bool back = false;
  if (IsEnemy() && hidePeekTimer <= 0.0f && hero != nullptr) {
    // Reversing both vectors leaves the dot product as it would be for facing against the
    // direction to the hero. The enemy ducks back only when the hero is within about 72 degrees of
    // the point's facing, as behind that the cover would not shield him.
    const ZVector reversed{-facing.x, -facing.y, -facing.z, 1.0f};
    back = Dot3(reversed, Unit3(Sub(Position(), hero->transform.position))) >= 0.3f;
  } else if (IsAIHero() && hidePeekTimer <= 0.0f && hero != nullptr) {
    // The partner drops back when the controlled hero is more than 120 units from the point;
    // nearer than that he reloads where he stands.
    if (DistSq(hero->transform.position, at) > 14400.001f) {
      back = true;
    } else if (r->reloading) {
      // The partner's request object reloads at once when it finds this sub-state in Hide.
      internalState = AIS_HIDE_RELOAD;
      r->RequestReload();
      internalState = AIS_SHOOTING;
    }
  }
  const bool bossFight = BossFightRuns();
  // This overrides the distance check above: a partner who popped out and has no target stays up
  // outside boss fights, looking for a new target on about one update in sixteen.
  if (IsAIHero() && target == nullptr && !bossFight && shotFromHide) {
    back = false;
    if ((zRandom() & 15) == 0) RefreshTarget();
  }
  if (back) {
    // A pop still running is left to finish before the hide request. The return applies in both
    // cases, so no fire is requested on the way down.
    if (r->currentRequest != Request_Pop) {
      const float k = IsEnemy() ? exposedShare() : 0.5f;
      hidePeekTimer = ((Unit() + 1.0f) * 0.5f + k) * 3.0f;
      r->RequestHide(point, &facing);
      ChangeInternalState(AIS_WAITING, 0.0f);
    }
    return;
  }
  // Enemies go by separate sight flags for the controlled and the other hero, so the flag has to
  // match the hero who is the target.
  bool seen;
  if (IsEnemy())
    seen = target != nullptr && ((target == hero && seesControlledHero) ||
                                 (target != hero && target->IsHero() && seesOtherHero));
  else
    seen = targetVisible != 0;
  if (seen)
    r->RequestFire(this, true, NextRandom(), true);
  else if (r->currentRequest == Request_None) {
    if (IsEnemy())
      r->RequestIdle();
    else
      r->RequestLookAround();
  }
}

// Projects the body onto the ground line from start to point and compares the length covered with
// the whole. From (0,0) to (30,40) the length is 50; a body at (30,45) has covered (900 + 1800) /
// 50 = 54 and has passed. Distance to the side of the line does not matter.
bool CAIBase::HasPassedPoint(const ZVector& start, const ZVector& point) {
  const float dx = point.x - start.x, dz = point.z - start.z;
  const float l = std::sqrt(dx * dx + dz * dz);
  // A start on top of the point has no direction and would divide by zero; it counts as passed.
  if (l < 1e-5f) return true;
  const ZVector body = Position();
  const float along = ((body.x - start.x) * dx + (body.z - start.z) * dz) / l;
  return along >= l;
}

bool CAIBase::IsPointBehind(const ZVector& point, const ZVector& reference, bool forward) {
  const ZVector body = Position();
  const ZVector a{point.x - body.x, 0.0f, point.z - body.z, 1.0f};
  ZVector b{point.x - reference.x, 0.0f, point.z - reference.z, 1.0f};
  if (!forward) b = ZVector{-b.x, 0.0f, -b.z, 1.0f};
  // Two atan2 headings can lie on either side of the half turn. Headings of 3.0 and -3.0 differ by
  // 6.0 as numbers, which the loops bring to about -0.28.
  float diff = std::atan2(a.x, a.z) - std::atan2(b.x, b.z);
  while (diff > kPi) diff -= 2.0f * kPi;
  while (diff < -kPi) diff += 2.0f * kPi;
  return std::fabs(diff) >= 1.0f;
}

// True when a and c lie on opposite sides as seen from b, at a right angle or wider. With a = 0, b
// = 5 and c = 10 on a line, -5 * 5 = -25 holds; b need not be exactly on the line, and b equal to
// either end also counts.
bool CAIBase::IsBetween(const ZVector& a, const ZVector& b, const ZVector& c) {
  return Dot3(Sub(b, c), Sub(b, a)) <= 0.0f;
}

// Within 70 units the answer is true and beyond 150 it is false, whatever the direction; only
// between them does the head's ground-plane direction decide.
bool CAIBase::IsPointNearOrBehind(const ZVector& point) {
  const float d2 = DistSq(point, Position());
  if (d2 <= 4900.0f) return true;
  if (d2 > 22500.0f) return false;
  ZVector head;
  character->GetHeadForward(&head);
  const float dot = Dot3(FlatUnit(Sub(point, Position())), FlatUnit(head));
  return dot > -1.0f && dot < 0.0f;
}

// Returns 1 with the place to walk to in *out, or 0 once the last stop is reached and the state
// has been changed. While a next stop exists the answer is always 1, and steps goes up when the
// walk turns to that stop.
int32_t CAIBase::FindRoutePoint(ZVector* out, const ZVector* from, const ZVector* to, const ZVector* next,
                                int32_t /*ignored*/, int32_t* steps, int32_t endState) {
  const ZVector me = Position();
  if (next != nullptr) {
    bool reached;
    if (from != nullptr)
      reached = HasPassedPoint(*from, *to);
    else
      reached = IsPointBehind(*to, *next, true) || DistSq(me, *to) < 2500.0f;
    if (reached) {
      *out = *next;
      if (steps != nullptr) ++*steps;
    } else {
      *out = *to;
    }
    return 1;
  }
  bool reached = DistSqXZ(me, *to) <= 3600.0f;
  if (!reached && from != nullptr) reached = HasPassedPoint(*from, *to) || IsPointBehind(*to, *from, false);
  *out = *to;
  if (!reached) return 1;
  SplineEntity* path = AssignedPath();
  bool taken = false;
  if (path != nullptr) {
    for (CTWorldNode* node : {path->startPoint1, path->startPoint2}) {
      // A cast of a null node gives null, so the one test below covers both an empty path end and
      // a node of another type.
      auto* point = dynamic_cast<HidingPointEntity*>(node);
      if (point == nullptr || DistSq(PointPosition(point), me) > 90000.0f || point->occupied) continue;
      // The point is claimed before ChangeState, so the entry code of Hide or Action runs with it
      // already taken. The first suitable end within 300 units wins, not the nearer one.
      OccupyActionPoint(point);
      ChangeState(endState == AI_HIDE || endState == AI_ACTION ? endState : AI_HIDE);
      taken = true;
      break;
    }
  }
  if (!taken) ChangeState(endState);
  // The path was read before any state change, so this marks the one just walked even if the new
  // state assigns another.
  SetPathInUse(path, false);
  return 0;
}

/*
 * Supplies what differs between the three kinds of controller: start values, the test for usable
 * points, the choice of a target and, for the partner, the walk along a path that keeps him near
 * the controlled hero. The partner and the bystanders search through one shared nearest-enemy loop
 * and pass it their own test, while an enemy weighs the two heroes first and then the bystanders
 * of its sector. A partner or bystander that has been provoked skips the search and turns on the
 * controlled hero. The factory at the end picks the class from the role bits and initialises the
 * controller before handing it out.
 */
#include "game/ai/aiclasses.h"

#include <cmath>

#include "game/ai/aibase_util.h"
#include "game/ai/aiperception.h"
#include "game/ai/bossai.h"
#include "game/ai/request.h"
#include "game/characters/characterentity.h"
#include "game/entities/hidingpoints.h"
#include "game/entities/splines.h"
#include "game/tovenar/texp_classes.h"
#include "game/world/worldquery.h"

using namespace aiutil;

namespace {

// A character without a controller counts as AI_NONE, so the tests for dying or surrendering do
// not exclude it.
int32_t aiStateOf(const CharacterEntity* c) { return c->ai != nullptr ? c->ai->state : AI_NONE; }

bool isActiveCharacter(const CharacterEntity* c) { return c != nullptr && c->IsEnabled(); }

// While waves run an action point must belong to the character's group.
bool inGroup(const CharacterEntity* character, const HidingPointEntity* point) {
  if (!WavesRun() || !CAIBase::IsActionPointEntity(point)) return true;
  CTEntityClass* c = point->m_class;
  // A point whose class carries no group cannot be compared and is open to everyone.
  if (!ClassIs(c, texp_ActionPointEntity::kInfo.typeId)) return true;
  const texp_NonPlayableEntity* np = NonPlayableProps(character);
  // A character without non-playable properties counts as group 0 and matches just the points of
  // group 0.
  const int32_t group = np != nullptr ? np->m_actionPointGroup : 0;
  return static_cast<const texp_ActionPointEntity*>(c)->m_group == group;
}

// The nearest enemy of the sectors that the test accepts; on equal distances the later one.
template <typename Accept>
CharacterEntity* nearestEnemy(CharacterEntity* self, WorldSectorBaseBase* const* sectors, int32_t count,
                              Accept accept) {
  CharacterEntity* best = nullptr;
  float bestD = INFINITY;
  for (int32_t i = 0; i < count; ++i) {
    if (sectors[i] == nullptr) continue;
    for (CharacterEntity* c : SectorCharacters(sectors[i])) {
      if (c == nullptr || c == self || !(c->kindFlags & EKF_ENEMY) || !isActiveCharacter(c)) continue;
      // Distances stay squared throughout, so the limits in the accept tests are squares too.
      const float d2 = DistSq(c->transform.position, self->transform.position);
      if (!accept(c, d2)) continue;
      if (d2 <= bestD) {
        bestD = d2;
        best = c;
      }
    }
  }
  return best;
}

// A provoked partner or bystander takes the controlled hero.
int32_t TargetControlledHero(CAIBase* ai) {
  // Without a controlled hero the target is cleared, while aimTarget keeps its last position.
  CharacterEntity* hero = ControlledHero();
  ai->target = hero;
  if (hero != nullptr) ai->aimTarget = hero->transform.position;
  return 1;
}

}  // namespace

// --- CAIBuddy ----------------------------------------------------------------

CAIBuddy::CAIBuddy(CharacterEntity* character, int32_t playerType) : CAIBase(character), owner(character) {
  partnerKind = playerType;
}

// The fields set after the base Init win over whatever it wrote. ChangeState comes last so that
// the start state is entered with them in place.
void CAIBuddy::Init(int32_t start) {
  provoked = 0;
  CAIBase::Init(start);
  mayLeavePoint = 1;
  startDelay = 0.0f;
  endOfPathState = AI_NONE;
  wave = 0;
  ChangeState(start);
}

// The three seconds of anger start when the base call leaves provoked at 1. UpdateTimers runs them
// off and calls this method again to end the mood.
void CAIBuddy::ToggleProvoked() {
  CAIBase::ToggleProvoked();
  if (provoked == 1) provokedTimer = 3.0f;
}

void CAIBuddy::UpdateTimers() {
  CAIBase::UpdateTimers();
  // The timer goes on falling below zero while the partner is calm, so the check below also needs
  // provoked to be 1; without that it would toggle him on each call.
  provokedTimer -= FrameSeconds();
  // A partner provoked by repeated hits calms down by itself.
  if (provokedTimer <= 0.0f && provoked == 1) ToggleProvoked();
}

// Urgency 0 keeps the partner standing at first. The distance to the hero is judged once
// relPathTimer has run below zero.
void CAIBuddy::EnterRelativeFollowPath() {
  if (CCharacterRequest* r = Request()) r->RequestIdle();
  pathDirection = 1;
  pathCheckTimer = 0.0f;
  attackWhileWalking = 0;
  urgency = 0;
  relPathTimer = 0.7f;
  relHold = 0;
  relPathEnd = 0;
}

// Projects the hero onto the path and compares his parameter with the partner's, allowing one
// PathStep of tolerance. With the partner at 4 and a step of 0.5, a hero at 4.5 or more gives 1,
// one between 3.5 and 4.5 gives 2, and one at 3.5 or less gives 0. Without a path or a hero the
// answer is 2, which makes the caller wait.
int32_t CAIBuddy::GetHeroSideOfPath() {
  SplineEntity* path = AssignedPath();
  CharacterEntity* hero = ControlledHero();
  if (path == nullptr || hero == nullptr) return 2;
  ZVector nearest;
  const float p = path->NearestParameterXZ(&nearest, hero->transform.position, heroPathParameter, 8, 6);
  heroPathParameter = p;
  const float s = PathStep(path);
  if (p >= pathParameter + s) return 1;
  if (p > pathParameter - s) return 2;
  return 0;
}

// The distance is judged at intervals, but walking, firing and turning are handled on each call
// from the last judgement. The flag relIdleRequested keeps a stop from being requested again and
// again.
void CAIBuddy::UpdateRelativeFollowPath() {
  CharacterEntity* hero = ControlledHero();
  CCharacterRequest* r = Request();
  if (hero == nullptr || r == nullptr) return;
  const float d2 = DistSq(hero->transform.position, Position());
  bool evaluated = false, idled = false;
  int32_t oldUrgency = urgency;
  if (relPathTimer < 0.0f) {
    evaluated = true;
    // The limits are 300 and 600 units squared. At 500 units d2 is 250000, which gives urgency 1.
    urgency = d2 <= 90000.0f ? 0 : d2 <= 360000.0f ? 1 : 2;
    if (target == nullptr) {
      relHeroNear = 0;
    } else {
      const int32_t near = d2 <= 6.25e6f ? 1 : 0;
      // relHeroNear still holds the previous judgement here, so the stop is requested on the
      // change from far to near (2500 units), not for as long as the hero stays near.
      if (near && !relHeroNear && !relIdleRequested) {
        urgency = 0;
        r->RequestIdle();
        relIdleRequested = 1;
        idled = true;
      }
      relHeroNear = near;
    }
  }
  SplineEntity* path = AssignedPath();
  if (urgency != 0 && !relHeroNear && !relHold && path != nullptr) {
    ZVector nearest;
    // The partner's own parameter must be refreshed before GetHeroSideOfPath, which compares the
    // hero with it.
    pathParameter = path->NearestParameterXZ(&nearest, Position(), pathParameter, 8, 6);
    const uint8_t oldDirection = pathDirection;
    pathDirection = uint8_t(GetHeroSideOfPath());
    const float step = PathStep(path);
    float goal = pathParameter;
    // A reversal needs a goal further off than a walk that continues. From 4 with a step of 0.5,
    // walking on backwards aims at 3.75 and turning to walk backwards at 3.25; forwards the goals
    // are 4.25 and 4.5.
    if (pathDirection != oldDirection) {
      if (pathDirection == 1) goal += step * 0.5f;
      if (pathDirection == 0) goal -= step;
    }
    bool atEnd;
    if (pathDirection == 0) {
      goal -= step * 0.5f;
      atEnd = goal <= 0.0f;
    } else {
      goal += step * 0.5f;
      atEnd = goal >= PathSegments(path);
    }
    ZVector point;
    path->Evaluate(goal, &point);
    // Level with the hero, or at the path's end: the partner waits there.
    if (atEnd || pathDirection == 2) {
      urgency = 0;
      if (!relIdleRequested) {
        r->RequestIdle();
        relIdleRequested = 1;
        idled = true;
      }
      relPathEnd = 1;
    } else {
      r->RequestGoToPoint(&point);
      relPathEnd = 0;
      // Walking again clears the flag, so the next stop can request idle once more.
      relIdleRequested = 0;
    }
  } else if (evaluated && oldUrgency != 0 && !relIdleRequested) {
    // The walk has ended because the hero is close, the partner is held or there is no path; one
    // idle request halts the movement still under way.
    r->RequestIdle();
    relIdleRequested = 1;
    idled = true;
  }
  if (evaluated) relPathTimer = 0.7f;
  if (relHeroNear) r->RequestFire(this, false, NextRandom(), false);
  // An idle request made in this call or a running shot must not be replaced by a turn. The 0.94
  // below is a cosine, so a partner facing within about 20 degrees of the hero stays as he is.
  if (urgency == 0 && !idled && !r->firing) {
    ZVector forward;
    character->GetForward(&forward);
    const ZVector toHero = FlatUnit(Sub(hero->transform.position, Position()));
    if (Dot3(FlatUnit(forward), toHero) > 0.94f)
      r->RequestIdle();
    else
      r->RequestTurnToPoint(&hero->transform.position, 0.03f);
  }
}

bool CAIBuddy::CanUseActionPoint(HidingPointEntity* point) {
  return CAIBase::CanUseActionPoint(point) && WhoFor(point) == AIROLE_AIHERO;
}

int32_t CAIBuddy::SelectTarget() {
  if (provokedActive) return TargetControlledHero(this);
  WorldSectorBaseBase* sectors[64];
  const int32_t n = GetQuerySectors(sectors, 64);
  const bool inAction = state == AI_ACTION, inHide = state == AI_HIDE;
  CharacterEntity* best = nearestEnemy(character, sectors, n, [&](CharacterEntity* c, float d2) {
    const int32_t s = aiStateOf(c);
    if (s == AI_DYING || s == AI_SURRENDER) return false;
    // In AI_ACTION neither distance nor sight matters. In AI_HIDE the enemy must be seen but may
    // be at any distance; otherwise he must be seen within 3000 units.
    if (!(inAction || d2 <= 9e6f || inHide)) return false;
    return inAction || character->CanSeeCharacter(c);
  });
  target = best;
  if (best == nullptr) return 0;
  aimTarget = best->transform.position;
  targetVisible = 1;
  return 1;
}

// --- CAIEnemy ----------------------------------------------------------------

CAIEnemy::CAIEnemy(CharacterEntity* character) : CAIBase(character) { partnerKind = character->kind; }

void CAIEnemy::Init(int32_t start) {
  // Enemies start provoked, while partners and bystanders start calm.
  provoked = 1;
  CAIBase::Init(start);
  mayLeavePoint = 1;
}

void CAIEnemy::Update(int32_t perceive) {
  CAIBase::Update(perceive);
  const texp_NonPlayableEntity* np = NonPlayableProps(character);
  const bool present = np == nullptr || !np->m_partOfActionMode || np->m_availableOutsideActionMode ||
                       (WaveActive(wave));
  if (!present || startDelay > 0.0f) return;
  CharacterEntity* hero = ControlledHero();
  if (hero == nullptr) return;
  const float now = DistSq(hero->transform.position, character->transform.position);
  // Both distances use the hero's present position, so the line below reacts to the enemy's own
  // step towards him within 150 units. A hero who walks up to a standing enemy does not set it
  // off.
  const float before = DistSq(hero->transform.position, character->transform.previousPosition);
  if (now < 22500.0f && now < before && !speechPending) QueueSpeechEvent(AISPEECH_CLOSE);
}

bool CAIEnemy::CanUseActionPoint(HidingPointEntity* point) {
  return CAIBase::CanUseActionPoint(point) && WhoFor(point) == AIROLE_ENEMY && inGroup(character, point);
}

bool CAIEnemy::InActionWaveMode() {
  const texp_NonPlayableEntity* np = NonPlayableProps(character);
  return WavesRun() && np != nullptr && np->m_partOfActionMode && WaveActive(wave);
}

int32_t CAIEnemy::SelectTarget() {
  CharacterEntity* hero = ControlledHero();
  CharacterEntity* other = OtherHero();
  if (other != nullptr && !isActiveCharacter(other)) other = nullptr;
  if (AISniperMode()) {
    target = other;
    return 1;
  }
  const float range = perception != nullptr ? perception->viewRange : 0.0f;
  const float r2 = range * range;
  const ZVector me = Position();
  // A missing hero lies at infinity and loses the comparison. If both are missing, nearer becomes
  // the null hero pointer and no hero is chosen.
  const float dC = hero != nullptr ? DistSq(hero->transform.position, me) : INFINITY;
  const float dO = other != nullptr ? DistSq(other->transform.position, me) : INFINITY;
  CharacterEntity* nearer = dC <= dO ? hero : other;
  const float nearerD = dC <= dO ? dC : dO;
  const bool waveMode = InActionWaveMode();
  CharacterEntity* choice = nullptr;
  float bestD = INFINITY;
  if (!IsStartSniping() && !waveMode) {
    const bool seeC = hero != nullptr && seesControlledHero, seeO = other != nullptr && seesOtherHero;
    // With both heroes seen and in range, the other one is picked in about one case of five. A
    // hero who is the only one seen is taken without a range test, and otherwise the nearer one
    // within range is taken even unseen.
    if (seeC && seeO && dC <= r2 && dO <= r2) {
      choice = Unit() < 0.2f ? other : hero;
    } else if (seeC && !seeO) {
      choice = hero;
    } else if (seeO && !seeC) {
      choice = other;
    } else if (nearer != nullptr && nearerD <= r2) {
      choice = nearer;
    }
  } else {
    // Snipers and enemies in a wave take the nearer hero at any distance, seen or not.
    choice = nearer;
  }
  // The chosen hero's distance is the mark a bystander has to meet. With the hero at 500 units, a
  // bystander at 400 takes his place, and one at equal distance does too.
  if (choice != nullptr) bestD = choice == hero ? dC : dO;
  const bool anyNpc = IsStartSniping() && waveMode;
  if (character->sector != nullptr) {
    for (CharacterEntity* c : SectorCharacters(character->sector)) {
      if (c == nullptr || !(c->kindFlags & EKF_NPC) || !isActiveCharacter(c) || aiStateOf(c) == AI_DYING) continue;
      const float d2 = DistSq(c->transform.position, me);
      if (!anyNpc && (d2 > r2 || !character->CanSeeCharacter(c))) continue;
      if (d2 <= bestD) {
        choice = c;
        bestD = d2;
      }
    }
  }
  target = choice;
  return choice != nullptr ? 1 : 0;
}

// --- CAINPC ------------------------------------------------------------------

CAINPC::CAINPC(CharacterEntity* character) : CAIBase(character) { partnerKind = character->kind; }

void CAINPC::Init(int32_t start) {
  provoked = 0;
  CAIBase::Init(start);
  mayLeavePoint = 1;
}

bool CAINPC::CanUseActionPoint(HidingPointEntity* point) {
  return CAIBase::CanUseActionPoint(point) && WhoFor(point) == AIROLE_NPC && inGroup(character, point);
}

bool CAINPC::InActionWaveMode() {
  const texp_NonPlayableEntity* np = NonPlayableProps(character);
  // Unlike an enemy, a bystander does not need its own wave to be active.
  return WavesRun() && np != nullptr && np->m_partOfActionMode;
}

int32_t CAINPC::SelectTarget() {
  // Shot more than once by the player, the bystander turns on him.
  if (provokedActive) return TargetControlledHero(this);
  // The single sector is passed as an array of one, and nearestEnemy skips it when it is null.
  WorldSectorBaseBase* own = character->sector;
  const bool inAction = state == AI_ACTION;
  CharacterEntity* best = nearestEnemy(character, &own, 1, [&](CharacterEntity* c, float d2) {
    if (aiStateOf(c) == AI_DYING) return false;
    if (inAction) return true;
    // The limit is a square, about 4243 units.
    return d2 <= 1.8e7f && character->CanSeeCharacter(c);
  });
  target = best;
  if (best == nullptr) return 0;
  aimTarget = best->transform.position;
  return 1;
}

// --- Creation ------------------------------------------------------------------

CAIBase* CreateAIController(CharacterEntity* character) {
  if (character == nullptr) return nullptr;
  const uint32_t flags = character->kindFlags;
  CAIBase* ai = nullptr;
  int32_t start = AI_NONE;
  if (flags & EKF_PLAYER) {
    const texp_PlayerEntity* p = PlayerProps(character);
    ai = new CAIBuddy(character, p != nullptr ? p->m_playerType : 0);
    start = p != nullptr ? p->m_startState : AI_NONE;
  } else {
    const texp_NonPlayableEntity* np = NonPlayableProps(character);
    start = np != nullptr ? np->m_startState : AI_NONE;
    // The boss controller is tried first; a boss that gets none falls through to CAIEnemy, or to
    // CAINPC if it also has the NPC bit.
    if (flags & EKF_BOSS) ai = CreateBossController(character);
    // A boss with a controller of its own runs its fight from its own start;
    // the level's start state is for the enemy controller.
    if (ai != nullptr) start = AI_NONE;
    if (ai == nullptr) {
      if (flags & EKF_NPC)
        ai = new CAINPC(character);
      else if (flags & (EKF_ENEMY | EKF_BOSS))
        ai = new CAIEnemy(character);
    }
  }
  // Init is virtual and needs the finished object, so it cannot move into the base constructor.
  // GiveAI stores the pointer after this returns, so code run from Init must not expect to find
  // this controller in character->ai.
  if (ai != nullptr) ai->Init(start);
  return ai;
}

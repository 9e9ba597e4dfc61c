// The boss helicopter's attack patterns in its two fight rounds: circling on
// the arena's arc, fly-over passes at the hero, and the random spawn that
// brings it up from below the arc. Round 1 cycles through all three with the
// mini-guns; round 2 only circles and alternates mini-guns and rockets.
#include <cmath>
#include <cstring>
#include <strings.h>

#include "engine/kernel/zkernel.h"
#include "game/characters/bossheli.h"
#include "game/entities/splines.h"
#include "game/shell/gamesettings.h"
#include "game/shell/util.h"

namespace {

void logSubState(const BossHelicopterEntity* h) {
  zkPrintf("BossHelicopterEntity: \"%s\" sub-state %d \"%s\"\n", h->m_name, h->subState,
           h->subState >= 0 && h->subState <= 5 ? BossHelicopterSubStateNames[h->subState] : "?");
}

bool nameIs(const SplineEntity* s, const char* name) { return s != nullptr && strcasecmp(s->m_name, name) == 0; }

}  // namespace

// Draws a new aim height every 1 to 4 seconds, up to three quarters of the hero's height.
// Crouching is read only at the draw and halves the result: height 160 and a draw of 0.5 give 60,
// or 30 when crouched.
void BossHelicopterEntity::UpdateAimHeight() {
  heightTimer -= FrameTime;
  if (heightTimer < 0.0f) {
    heightTimer = 1.0f + 3.0f * HeliUnitRandom();
    ZVector hero;
    float height = 0.0f;
    bool crouched = false;
    Hero(&hero, &height, &crouched);
    aimHeight = HeliUnitRandom() * height * 0.75f;
    if (crouched) aimHeight *= 0.5f;
  }
}

// --- Circling ---------------------------------------------------------------------------------

void BossHelicopterEntity::StartCirclingAttack() {
  subState = HELISUB_CIRCLING;
  logSubState(this);
  // Only the first circling sets up weapons and aim; later ones go on with the values they find.
  // The jitter and height timers start at 0 so that the first update draws both at once.
  if (circlingCount == 0) {
    ZVector hero;
    float height = 0.0f;
    Hero(&hero, &height);
    jitterTimer = 0.0f;
    heightTimer = 0.0f;
    aimHeight = 0.75f * height;
    weaponMode = 1;
    weaponSwitchTimer = 8.0f + 8.0f * HeliUnitRandom();
    aimNodeOffset = MuzzleMidpoint();
    aimPointDesired = aimPointSmoothed = hero;
  }
  // Mini-guns that are already firing carry on for 5 to 15 seconds. Otherwise the first circling
  // waits 3 seconds and later ones 1 to 3, which is why circlingCount is raised only after this.
  burstOn = miniGunsFiring;
  if (burstOn)
    burstTimer = 5.0f + 10.0f * HeliUnitRandom();
  else
    burstTimer = circlingCount == 0 ? 3.0f : 1.0f + 2.0f * HeliUnitRandom();
  // This pause also supplies the first arrival: when it runs out, Steer raises arrived and
  // UpdateCirclingAttack picks a control point.
  PauseFor(2.5f);
  SetFlightTargets(0.03f, 3.0f);
  ++circlingCount;
  stateTimer = 15.0f + 15.0f * HeliUnitRandom();
}

void BossHelicopterEntity::UpdateCirclingAttack() {
  ZVector hero;
  Hero(&hero);
  if (!paused && movingTo && arrived) {
    movingTo = false;
    // The fly-overs wait for an arrival after stateTimer has run out, so a leg under way is
    // finished first. Round 2 has no such exit and keeps circling.
    if (state == HELI_ATTACK_ROUND1 && stateTimer <= 0.0f) {
      StartFlyOverAttack();
      return;
    }
    // Steer holds timeSinceHalt at 0 during a pause, so the arrival that ends this pause fails the
    // test and leads to a new control point, not to a second pause.
    if (HeliUnitRandom() > 0.5f && timeSinceHalt > 10.0f) {
      PauseFor(2.0f + 2.0f * HeliUnitRandom());
      return;
    }
    SplineEntity* arc = FindSpline(1);
    const int32_t i = PickRandomControlPoint(arc, hero, 0.0f);
    FollowSplineTo(arc, i, 5.0f);
  }
  weaponSwitchTimer -= FrameTime;
  // The timer is redrawn in both rounds, but only round 2 swaps weapons. The outgoing weapon is
  // stopped here because the switch below handles just the chosen mode.
  if (weaponSwitchTimer < 0.0f) {
    weaponSwitchTimer = 8.0f + 8.0f * HeliUnitRandom();
    if (state == HELI_ATTACK_ROUND2) {
      if (weaponMode == 1) {
        StopMiniGuns();
        weaponMode = 2;
      } else if (weaponMode == 2) {
        StopRockets();
        weaponMode = 1;
      }
      zkPrintf("BossHelicopterEntity: \"%s\" weapon mode %d\n", m_name, weaponMode);
    }
  }
  // Bursts last 5 to 15 seconds with gaps of 3 to 6. The timer stands still in rocket mode, so a
  // burst resumes where it was left.
  if (weaponMode == 1) {
    burstTimer -= FrameTime;
    if (burstTimer < 0.0f) {
      if (!burstOn) {
        burstOn = true;
        burstTimer = 5.0f + 10.0f * HeliUnitRandom();
      } else {
        burstOn = false;
        burstTimer = 3.0f + 3.0f * HeliUnitRandom();
      }
    }
  }
  switch (weaponMode) {
    case 0:
      StopMiniGuns();
      StopRockets();
      break;
    case 1:
      if (burstOn) StartMiniGuns();
      else StopMiniGuns();
      break;
    case 2: StartRockets(); break;
    default: break;
  }
  jitterTimer -= FrameTime;
  if (jitterTimer < 0.0f) {
    jitterTimer = 1.0f + 3.0f * HeliUnitRandom();
    if (weaponMode == 2) {
      aimNodeOffset = NodeLocal(HELINODE_LEFT_MISSILE);
      aimNodeOffset.y -= 50.0f;
    } else {
      aimNodeOffset = NodeLocal(HELINODE_LEFT_MUZZLE);
    }
    // Shifts the aimed node sideways by up to 60 units. The coin toss then mirrors x, so the left
    // node's offset serves the other side as well: -100 shifted by 20 gives -80 or 80.
    aimNodeOffset.x += 120.0f * HeliUnitRandom() - 60.0f;
    if (HeliUnitRandom() >= 0.5f) aimNodeOffset.x = -aimNodeOffset.x;
  }
  UpdateAimHeight();
  // Has to follow UpdateAimHeight to override its draw. Back in mini-gun mode, 40 stays in force
  // until heightTimer next runs out.
  if (weaponMode == 2) aimHeight = 40.0f;
  SetAimTarget(ZVector{hero.x, hero.y + aimHeight, hero.z, 1.0f}, aimNodeOffset);
}

// --- Fly-overs --------------------------------------------------------------------------------

void BossHelicopterEntity::StartFlyOverAttack() {
  subState = HELISUB_FLY_OVER;
  logSubState(this);
  StartFlyOverPass(true);
}

void BossHelicopterEntity::StartFlyOverPass(bool first) {
  flyOverPhase = 1;
  if (first) {
    flyOverSpline = FindNearestSplineNamed("FlyOverExit", transform.position);
    passesLeft = 1 + (zRandom() & 1);
  } else {
    static const char* const kOpposite[4][2] = {{"FlyOverExit1", "FlyOverExit3"},
                                                {"FlyOverExit3", "FlyOverExit1"},
                                                {"FlyOverExit2", "FlyOverExit4"},
                                                {"FlyOverExit4", "FlyOverExit2"}};
    // FlyToPoint leaves spline untouched, so it still holds the route of the last pass. Without a
    // match flyOverSpline keeps its value.
    for (const auto& pair : kOpposite)
      if (nameIs(spline, pair[0])) {
        flyOverSpline = FindNearestSplineNamed(pair[1], transform.position);
        break;
      }
  }
  zkPrintf("BossHelicopterEntity: \"%s\" fly-over pass on \"%s\"\n", m_name,
           flyOverSpline != nullptr ? flyOverSpline->m_name : "(none)");
  FollowSpline(flyOverSpline, true, 20.0f);
  StopMiniGuns();
  StopRockets();
  orientMode = 2;
  // Lowered as a pass starts: a draw of 2 leaves 1, so the first pass is followed by a second,
  // which leaves 0 and ends in StartFlyOverExit.
  if (passesLeft > 0) --passesLeft;
  runStarted = false;
}

// Phase 1 flies out along the route, phase 2 turns back and runs over the hero, phase 3 leaves.
// The phases change on route progress, angle and distance; the arrival flag is not used here.
void BossHelicopterEntity::UpdateFlyOverAttack() {
  ZVector hero;
  Hero(&hero);
  switch (flyOverPhase) {
    case 1:
      slerpRate = 0.1f;
      SetFlightTargets(0.3f, 60.0f);
      // Half-way is counted in control points: with 9 points splineEndIndex is 8 and the phase
      // ends at parameter 4. A missing route has no progress to wait for.
      if (splineParam >= 0.5f * float(splineEndIndex) || spline == nullptr) flyOverPhase = 2;
      break;
    case 2: {
      SetFlightTargets(0.3f, 12.0f);
      const ZVector away{transform.position.x - hero.x, transform.position.y - hero.y, transform.position.z - hero.z, 0};
      const float a1 = -HeadingOfVector(&away);
      const float a2 = -HeadingOfRotation(&transform.rotation);
      const float d = AngleDifference(a2, a1);
      // Within 30 degrees of the hero's direction the run is aimed 10000 units beyond the hero and
      // 750 above. It is re-aimed on each call while that holds; afterwards the last point stands.
      if (std::fabs(d) < 0.5235988f) {
        ZVector beyond{0.0f, 750.0f, -10000.0f, 1.0f};
        zVectorRotateYInPlace(&beyond, a1);
        FlyToPoint(ZVector{hero.x + beyond.x, hero.y + beyond.y, hero.z + beyond.z, 1.0f});
        runStarted = true;
      }
      if (runStarted) {
        const float dx = transform.position.x - hero.x, dz = transform.position.z - hero.z;
        if (dx * dx + dz * dz < 64000000.0f) StartMiniGuns();
        // More than 90 degrees off means the hero has been passed. runStarted keeps the turn
        // before the run, which can begin at such an angle, from counting as the end of it.
        if (std::fabs(d) > 1.5707964f) {
          StopMiniGuns();
          StopRockets();
          if (passesLeft != 0)
            StartFlyOverPass(false);
          else
            StartFlyOverExit();
        }
      }
      break;
    }
    case 3: {
      const float dx = transform.position.x - splineEnd.x, dy = transform.position.y - splineEnd.y,
                  dz = transform.position.z - splineEnd.z;
      if (dx * dx + dy * dy + dz * dz < 40000.0f) StartRandomSpawnAttack();
      break;
    }
    default: break;
  }
}

// The finish is chosen from spline, so this has to happen before FollowSpline replaces it.
void BossHelicopterEntity::StartFlyOverExit() {
  flyOverPhase = 3;
  const char* finish = nullptr;
  if (nameIs(spline, "FlyOverExit1") || nameIs(spline, "FlyOverExit2")) finish = "FlyOverFinish2";
  if (nameIs(spline, "FlyOverExit3") || nameIs(spline, "FlyOverExit4")) finish = "FlyOverFinish1";
  if (finish != nullptr) flyOverSpline = FindNearestSplineNamed(finish, transform.position);
  zkPrintf("BossHelicopterEntity: \"%s\" leaves on \"%s\"\n", m_name,
           flyOverSpline != nullptr ? flyOverSpline->m_name : "(none)");
  FollowSpline(flyOverSpline, true, 20.0f);
  orientMode = 2;
  SetFlightTargets(0.9f, 18.0f);
  StopMiniGuns();
  StopRockets();
}

// --- Random spawn -----------------------------------------------------------------------------

void BossHelicopterEntity::StartRandomSpawnAttack() {
  subState = HELISUB_RANDOM_SPAWN;
  logSubState(this);
  SetFlightTargets(0.03f, 3.0f);
  // Speed left from the exit flight would otherwise carry on at the new place.
  velocity = ZVector{0, 0, 0, 1};
  acceleration = ZVector{0, 0, 0, 1};
  ZVector hero;
  Hero(&hero);
  SplineEntity* arc = FindSpline(1);
  const int32_t i = PickRandomControlPoint(arc, hero, 0.0f);
  if (arc != nullptr) {
    ZVector p;
    arc->GetControlPoint(i, &p);
    // The position is set before the heading and before FollowSplineTo, as both are worked out
    // from it. The helicopter then climbs 2000 units to the chosen point.
    transform.position = ZVector{p.x, p.y - 2000.0f, p.z, 1.0f};
  }
  const ZVector away{transform.position.x - hero.x, transform.position.y - hero.y, transform.position.z - hero.z, 0};
  const float h = -HeadingOfVector(&away);
  ZVector facing{0.0f, 0.0f, -1.0f, 1.0f};
  zVectorRotateYInPlace(&facing, h);
  zQuaternionFromDirection(&targetRotation, &facing, 0.0f);
  // Set outright, so that no slerp from the exit's rotation is seen.
  transform.rotation = targetRotation;
  FollowSplineTo(arc, i, 5.0f);
  aimPointDesired = aimPointSmoothed = hero;
  SetAimTarget(aimPointSmoothed, MuzzleMidpoint());
}

void BossHelicopterEntity::UpdateRandomSpawnAttack() {
  if (!paused && movingTo && arrived) {
    movingTo = false;
    StartCirclingAttack();
    return;
  }
  jitterTimer -= FrameTime;
  if (jitterTimer < 0.0f) {
    jitterTimer = 1.0f + 3.0f * HeliUnitRandom();
    aimNodeOffset = NodeLocal(HELINODE_LEFT_MUZZLE);
    aimNodeOffset.x += 40.0f * HeliUnitRandom() - 20.0f;
    if (HeliUnitRandom() >= 0.5f) aimNodeOffset.x = -aimNodeOffset.x;
  }
  UpdateAimHeight();
  ZVector hero;
  Hero(&hero);
  SetAimTarget(ZVector{hero.x, hero.y + aimHeight, hero.z, 1.0f}, aimNodeOffset);
}

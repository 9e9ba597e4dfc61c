/*
 * Runs the hero's fighting from cover: it picks a cover point, sends him running there, settles
 * him and later lets him go. Activate starts a wave area or a single cover, FindCover scores the
 * points, StartMoveToCover claims one, and Update drives the run frame by frame until
 * ArriveAtCover ends it. targetCover and currentCover carry the choice between these steps, and
 * the points' occupied flags must follow them. Render draws the markers. Two small adapter objects
 * at the end answer the hero and the follow camera through TheActionPointMode.
 */
#include "game/ai/actionpointmode.h"

#include <algorithm>

#include <cfloat>
#include <cmath>

#include "engine/actor/zactor.h"
#include "engine/display/renderstate.h"
#include "engine/display/view.h"
#include "engine/kernel/zkernel.h"
#include "game/ai/actionwave.h"
#include "game/ai/aibase.h"
#include "engine/kernel/zresource.h"
#include "game/audio/soundfxmanager.h"
#include "game/characters/animnames.h"
#include "game/characters/characterentity.h"
#include "game/characters/player.h"
#include "game/characters/weaponfiring.h"
#include "game/characters/weaponsystem.h"
#include "game/characters/weapontables.h"
#include "game/entities/hidingpoints.h"
#include "game/entities/nodeentities.h"
#include "game/entities/splines.h"
#include "game/shell/control.h"
#include "game/shell/resourceactor.h"
#include "game/shell/gamesettings.h"
#include "game/shell/gamestate.h"
#include "game/shell/gamestats.h"
#include "game/tovenar/texp_classes.h"
#include "game/world/camera.h"
#include "game/world/maingameworld.h"
#include "game/world/worldquery.h"
#include "game/world/worldsector.h"

// Set by the constructor and cleared by the destructor, so code outside the class has to test it
// for null.
ActionPointMode* TheActionPointMode = nullptr;

bool BossFightRuns() { return TheActionPointMode != nullptr && TheActionPointMode->bossFight != 0; }

namespace {

// Generic samples of entering and leaving action mode.
constexpr int32_t kSampleEnterActionMode = 93;
constexpr int32_t kSampleExitActionMode = 94;
constexpr float kCoverSearchRange = 800.0f;
constexpr float kRollDistanceSq = 160000.0f;  // 400 units
constexpr float kArrivalDistanceSq = 1600.0f;  // 40 units
constexpr float kIdleSearchInterval = 0.25f;
// 45 and 135 degrees in radians, the limits between which a point counts as lying to the side.
constexpr float kQuarterTurn = 0.7853981f;
constexpr float kThreeQuarterTurn = 2.3561945f;
// Tamsk frames the hero's run to a cover this far from him (squared: 500 units).
constexpr float kFarCoverSq = 250000.0f;

const texp_HidingPointEntity* pointProps(const HidingPointEntity* p) { return p != nullptr ? p->Properties() : nullptr; }

// Gives -1 for a point without properties. FindCover and Render accept 0, so such a point is
// passed over.
int32_t whoFor(const HidingPointEntity* p) {
  const texp_HidingPointEntity* c = pointProps(p);
  return c != nullptr ? c->m_whoFor : -1;
}

// The wave a point belongs to, or -1 for a plain hiding point. The type test has to come before
// the cast, because only action points carry the wave property.
int32_t pointWave(const HidingPointEntity* p) {
  const texp_HidingPointEntity* c = pointProps(p);
  if (c == nullptr || !ClassIs(const_cast<texp_HidingPointEntity*>(c), texp_ActionPointEntity::kInfo.typeId)) return -1;
  return static_cast<const texp_ActionPointEntity*>(c)->m_actionPointWave;
}

// The direction a point faces, flat and normalised (zero when it faces straight up or down).
ZVector flatUnit(const ZVector& v) {
  ZVector r{v.x, 0.0f, v.z, 0.0f};
  const float l = std::sqrt(r.x * r.x + r.z * r.z);
  if (l > 0.0f) r.x /= l, r.z /= l;
  return r;
}

// The level's follow camera, or null.
FollowCamera* followCamera() { return CurrentWorld != nullptr ? CurrentWorld->followCamera : nullptr; }

void loadMarker(ZActor** out, const char* name) {
  *out = reinterpret_cast<ZActor*>(zLoadResource(nullptr, name, ZRESOURCETYPE_ACTR, ZRESOURCE_GROUP_NONE));
}

// The run to a cover: the long guns' run with the gun raised, else the pistol run.
void playRunToCover(PlayerEntity* hero) {
  const int32_t k = hero->CurrentWeaponKind();
  const bool longGun = k == 5 || k == 6 || k == 7 || k == 10 || k == 11 || k == 12;
  // The run loops until he arrives: on the whole-body channel only its end
  // callback replays a looping animation, so it is installed. Without it the
  // run ended after one stride while still counting as played, and the hero
  // stood short of any cover farther away than that.
  hero->PlayPlayerAnim(ANIM_BODY, longGun ? HeroAnim::p_2h_s_run_fp : HeroAnim::p_1h_s_run_np, 1, 1, 1.0f,
                       kDefaultAnimBlend, 1);
}

bool gamePaused() { return CurrentMainGameState != nullptr && CurrentMainGameState->paused != 0; }

}  // namespace

// Only the marker models are loaded here; Render makes the instances when a marker is first drawn.
ActionPointMode::ActionPointMode() {
  BuildWaveNames();
  loadMarker(&coverMarkerModel, "qw_coverpoint.obe");
  loadMarker(&targetMarkerModel, "qw_coverpointa.obe");
  TheActionPointMode = this;
}

// The global is cleared only if it still names this object, so deleting an old mode after a new
// one was made leaves the new one in place.
ActionPointMode::~ActionPointMode() {
  if (targetMarker != nullptr) zaDeleteActorInstance(targetMarker);
  for (auto& m : pointMarkers)
    if (m.second != nullptr) zaDeleteActorInstance(m.second);
  if (TheActionPointMode == this) TheActionPointMode = nullptr;
}

// ---------------------------------------------------------------------------
// Activation
// ---------------------------------------------------------------------------

void ActionPointMode::Activate(int32_t kind, int32_t count, CTWorldNode* area, uint8_t cover, int8_t leaderGroup,
                               CharacterEntity* boss) {
  // modeKind is written near the end, so the early returns below do not switch the mode to the new
  // kind.
  PlayerEntity* hero = ControlledHero();
  if (kind == ACTIONMODE_WAVES) {
    if (area == nullptr) return;
    areaNode = area;
    leaderPathGroup = leaderGroup;
    areaSector = nullptr;
    // Finds the sector whose trigger box is this area and stops at the first match. areaSector
    // stays null when there is none, and later users test for that.
    if (CurrentWorld != nullptr)
      for (int32_t i = 0; i < CurrentWorld->m_sectorCount && areaSector == nullptr; ++i)
        if (WorldSectorBaseBase* s = CurrentWorld->Sector(i); s != nullptr && s->actionModeTriggerBox == area)
          areaSector = s;
    EnableWavePoints(0);
    ShowWaveCharacters(0);
    currentWave = 0;
    // A count of -3 becomes 0, and one above kMaxActionWaves becomes that limit.
    waveCount = count < 0 ? 0 : (count > kMaxActionWaves ? kMaxActionWaves : count);
    CountWaveEnemies();
    // Wave 0 must be active before the FindCover call below, which turns down points of inactive
    // waves. bossFight must be set before it as well, since it switches off the reachability test.
    waveActive[0] = 1;
    bossFight = boss != nullptr;
    bossCharacter = boss;
    targetCover = FindCover(ACTIONMODE_WAVES, COVERSEARCH_NEAREST);
  } else if (kind == ACTIONMODE_SINGLE) {
    if (hero != nullptr && hero->IsSwappingWeapon()) return;
    targetCover = FindCover(ACTIONMODE_SINGLE, COVERSEARCH_AHEAD);
  }
  takeCover = cover != 0;
  if (takeCover) {
    if (targetCover == nullptr || !StartMoveToCover()) return;
    rolled = 0;
    // Cleared first because SetRollDistanceFlag leaves the flag alone for a near point; a value
    // from an earlier run would otherwise remain.
    farStart = 0;
    // StartMoveToCover has already made the target the current cover, so this measures the run
    // that has just begun.
    SetRollDistanceFlag(currentCover);
    if (hero != nullptr) {
      if (TheActionModeSettings.invincibleWhenHiding) hero->collisionFlags &= ~uint32_t(CF_RAYTEST);
      hero->SetControlMode(HCM_ACTION);
    }
    if (TheSoundFXManager != nullptr) TheSoundFXManager->PlaySample(kSampleEnterActionMode, 1.0f);
  }
  modeKind = kind;
  inCover = 1;
  heroActivity = COVER_RESTING;
  if (kind == ACTIONMODE_WAVES) PassFoughtOutFirstWave();
}

// Works in three parts: what a wave area needs undone, what a single cover needs undone, and then
// the clean-up after taking cover, which is skipped if the mode was started without it.
void ActionPointMode::Deactivate() {
  // Two boss fights go on to their own ends.
  if (bossFight && ((CurrentAct == 1 && CurrentStage == 3) || (CurrentAct == 5 && CurrentStage == 2))) return;
  PlayerEntity* hero = ControlledHero();
  // Gives back the flag that ArriveAtCover took away.
  if (hero != nullptr) hero->collisionFlags |= CF_SWEPT;
  if (modeKind == ACTIONMODE_WAVES) {
    zkPrintf("ActionPointMode: the area's waves are over\n");
    for (PlayerEntity* h : PlayerEntity::heroes) {
      if (h == nullptr) continue;
      h->SetControlMode(HCM_EXPLORE);
      h->StopCombat();
    }
    if (takeCover && hero != nullptr) {
      hero->PlayPlayerAnim(ANIM_BODY, HeroAnim::p_1h_s_breathe, 0, 1, 1.0f, kDefaultAnimBlend, 0);
      hero->SetIdleAnim(ANIM_BODY, nullptr, 0);
    }
    if (areaSector != nullptr)
      for (CharacterEntity* c : SectorCharacters(areaSector))
        if (c != nullptr && c->IsNodeEnabled() && (c->kindFlags & EKF_NPC)) c->StopCombat();
    if (auto* box = dynamic_cast<ActionModeTriggerBox*>(areaNode)) box->OnActionModeStarted();
    // Has to happen before areaSector is cleared below, as the ring is reached through it. With
    // available at 0, FindCover and Render pass these points over.
    if (std::vector<HidingPointEntity*>* ring = areaSector != nullptr ? &areaSector->actionPoints : nullptr)
      for (HidingPointEntity* p : *ring) {
        p->available = 0;
        p->m_flags &= ~uint32_t(CTNODE_ENABLED);
      }
    areaSector = nullptr;
    bossCharacter = nullptr;
    bossFight = 0;
  }
  if (modeKind == ACTIONMODE_SINGLE && hero != nullptr) {
    hero->SetControlMode(HCM_EXPLORE);
    hero->PlayPlayerAnim(ANIM_BODY, hero->IsCrouched() ? HeroAnim::p_1h_c_breathe : HeroAnim::p_1h_s_breathe, 1, 1,
                         1.0f, 0.015f, 0);
    // Only a hero who has arrived is put on the point; in the middle of a run this would make him
    // jump there.
    if (!movingToCover && currentCover != nullptr && hero->model != nullptr)
      hero->model->SetPosition(currentCover->m_position);
  }
  if (!takeCover) {
    modeKind = ACTIONMODE_NONE;
    return;
  }
  if (TheSoundFXManager != nullptr) TheSoundFXManager->PlaySample(kSampleExitActionMode, 1.0f);
  if (hero != nullptr) {
    // The weapon in hand goes back to its world model and that model's muzzle.
    if (CWeapon* w = hero->currentWeapon; w != nullptr) {
      w->hiRes = 0;
      // The kind is checked against the table's range before it is used as an index, and without a
      // world model instance the muzzle bone is left as it was.
      const int32_t k = int32_t(w->kind);
      ResourceActor* world = k >= 0 && k < kWeaponKindCount ? TheWeaponSystem.model[k] : nullptr;
      if (world != nullptr && world->instance != nullptr) w->muzzleBone = zaFindNode(world->instance->nodes, "muzzle");
    }
    hero->SetStuntArmModel(0);
    hero->cameraReframe = 1;
  }
  // The mode can end during a run framed from the boss, which holds the camera frozen.
  if (FollowCamera* camera = followCamera()) camera->frozen = 0;
  if (hero != nullptr) {
    if (hero->model != nullptr) hero->model->SetAnimationSpeed(1.0f);
    if (hero->modeFlags & HMF_GAS_STOPPED) hero->SetGasMaskViewVisible(0);
  }
  if (TheGameSettings != nullptr) {
    TheGameSettings->fovBlendRate = 0.2f;
    // 0.87266463 radians is 50 degrees.
    TheGameSettings->SetTargetFov(0.87266463f);
  }
  targetCover = nullptr;
  movingToCover = 0;
  zoomed = 0;
  // Must come before ResetCover, which drops the pointer; the point would otherwise stay occupied
  // and FindCover would refuse it.
  if (currentCover != nullptr) currentCover->occupied = 0;
  ResetCover();
  if (hero != nullptr) hero->ClearAnimSequence();
  modeKind = ACTIONMODE_NONE;
  heroActivity = COVER_RESTING;
  stickMagnitude = 0.0f;
}

// ---------------------------------------------------------------------------
// Cover search and the run to a cover
// ---------------------------------------------------------------------------

HidingPointEntity* ActionPointMode::FindCover(int32_t kind, int32_t mode) {
  // Scores each candidate point and keeps the lowest score. The comparison is strict, so of two
  // equal points the earlier one wins. The result is null without a hero or when no point
  // qualifies.
  PlayerEntity* hero = ControlledHero();
  if (hero == nullptr) return nullptr;
  const ZVector& at = hero->transform.position;
  ZVector r;
  // Left and right are taken from the way the current cover faces, the other searches from the way
  // the hero himself faces.
  if (mode == COVERSEARCH_LEFT || mode == COVERSEARCH_RIGHT) {
    r = flatUnit(coverDirection);
  } else {
    ZVector forward;
    hero->GetForward(&forward);
    r = flatUnit(forward);
  }
  // Points straight ahead count a fifth of their distance, points behind 1.2 times it.
  const float k = std::log(0.05f) / std::log(0.5f);
  HidingPointEntity* best = nullptr;
  float bestScore = FLT_MAX;
  auto consider = [&](HidingPointEntity* p) {
    if (p == nullptr) return;
    if (kind == ACTIONMODE_WAVES) {
      const int32_t w = pointWave(p);
      // The range test stands before the lookup, since pointWave can give -1.
      if (w < 0 || w >= kMaxActionWaves || !waveActive[w]) return;
    }
    if (!p->available || !p->IsEnabled() || p->occupied || p == currentCover || whoFor(p) != 0) return;
    // The distance is flat. A point on another floor can therefore score as near, and only the
    // sweep in IsCoverReachable takes height into account.
    const float dx = p->m_position.x - at.x, dz = p->m_position.z - at.z;
    const float d = std::sqrt(dx * dx + dz * dz);
    if (d > kCoverSearchRange) return;
    // A point exactly at the hero's place would divide by zero. It gets a zero vector instead,
    // hence a dot product of 0 and an angle of 90 degrees, which counts as the right side.
    const ZVector v = d > 0.0f ? ZVector{dx / d, 0.0f, dz / d, 0.0f} : ZVector{0, 0, 0, 0};
    // Rounding can push the product of two unit vectors slightly past 1, where acos gives no
    // number, so it is clamped.
    const float dot = std::fmax(-1.0f, std::fmin(1.0f, r.x * v.x + r.z * v.z));
    float a = std::acos(dot);
    // (r x up) . v with up = (0, 1, 0): r x up = (-r.z, 0, r.x).
    if (-r.z * v.x + r.x * v.z > 0.0f) a = -a;
    float score = 0.0f;
    switch (mode) {
      case COVERSEARCH_LEFT:
        // Negative angles lie to the left. When the reference direction is +z, a point towards -x
        // has the angle -1.57 and passes here, while one towards +x has +1.57 and passes the test
        // for the right.
        if (!(a > -kThreeQuarterTurn && a < -kQuarterTurn)) return;
        score = d;
        break;
      case COVERSEARCH_RIGHT:
        if (!(a > kQuarterTurn && a < kThreeQuarterTurn)) return;
        score = d;
        break;
      case COVERSEARCH_AHEAD: {
        // t runs from 0 behind the hero to 1 ahead, and k, about 4.32, turns the halfway value 0.5
        // into 0.05. At 500 units a point scores 500 * 0.2 = 100 straight ahead, 500 * 1.15 = 575
        // at the side and 500 * 1.2 = 600 behind.
        const float t = (dot + 1.0f) * 0.5f;
        score = d * (1.0f - std::pow(t, k) + 0.2f);
        break;
      }
      case COVERSEARCH_NEAREST: score = d; break;
      default: return;
    }
    // The sweep comes last and runs only for a point that beats the best so far. A blocked point
    // leaves bestScore unchanged, so it cannot shut out a reachable one with a worse score. Boss
    // fights skip the sweep.
    if (score < bestScore && (bossFight || IsCoverReachable(p->m_position))) {
      bestScore = score;
      best = p;
    }
  };
  // Waves search the ring of the fighting area; other kinds search the hiding points of the active
  // sectors.
  if (kind == ACTIONMODE_WAVES) {
    if (std::vector<HidingPointEntity*>* ring = GetActionAreaSector())
      for (HidingPointEntity* p : *ring) consider(p);
  } else if (CurrentWorld != nullptr) {
    for (int32_t i = 0; i < CurrentWorld->m_sectorCount; ++i)
      if (WorldSectorBaseBase* s = CurrentWorld->Sector(i); s != nullptr && s->active)
        for (HidingPointEntity* p : s->hidingPoints) consider(p);
  }
  return best;
}

// Sweeps a sphere of radius 20 in a straight line from the hero to the point and takes a result of
// 0 as a clear way. Both ends are raised by 40 units, which keeps the bottom of the sphere 20
// units above them. Without a hero nothing is reachable.
bool ActionPointMode::IsCoverReachable(const ZVector& point) {
  PlayerEntity* hero = ControlledHero();
  if (hero == nullptr) return false;
  const ZVector start{hero->transform.position.x, hero->transform.position.y + 40.0f, hero->transform.position.z, 1};
  // start.y already contains the 40 units, so they cancel out: with the hero at height 100 and the
  // point at 130, the move is 170 - 140 = 30.
  const ZVector move{point.x - start.x, point.y + 40.0f - start.y, point.z - start.z, 0.0f};
  const ZShapeSphere sphere{start, 20.0f};
  WorldHit hits[30];
  return SweepVolumeThroughWorld(start, move, 20.0f, &sphere, ZBODYTYPE_SPHERE, 0xFFFFFFFF, 0, 30, hits, hero, 30) ==
         0;
}

// Returns 0 and changes nothing if there is no target or the hero already has it; returns 1 once
// the run has begun.
int32_t ActionPointMode::StartMoveToCover() {
  if (targetCover == nullptr || targetCover == currentCover) return 0;
  PlayerEntity* hero = ControlledHero();
  if (hero != nullptr && TheActionModeSettings.invincibleWhenHiding) hero->collisionFlags &= ~uint32_t(CF_RAYTEST);
  targetCover->occupied = 1;
  // The old point is released while currentCover still names it, because SetCurrentCover
  // overwrites that pointer.
  if (currentCover != nullptr) currentCover->occupied = 0;
  movingToCover = 1;
  SetCurrentCover();
  if (hero != nullptr) {
    hero->cameraReframe = 1;
    // Relies on the coverPosition that SetCurrentCover has just filled in.
    if (hero->model != nullptr) hero->model->FacePoint(coverPosition, 0.0f);
    playRunToCover(hero);
    // In this boss's fight the hero loses both flags for the length of the run. ArriveAtCover sets
    // them again unless the heroes are invincible.
    if (modeKind == ACTIONMODE_WAVES && bossFight && bossCharacter != nullptr && bossCharacter->kind == CK_KASEMBO)
      hero->collisionFlags &= ~uint32_t(CF_RAYTEST | CF_DERIVED);
  }
  if (modeKind == ACTIONMODE_WAVES)
    if (FollowCamera* camera = followCamera()) camera->blend = 0.0f;
  return 1;
}

// Copies what the mode needs from the target point, so that later steps do not have to read its
// properties. With a null target the type and lean bits become 0, but position and direction keep
// their old values.
void ActionPointMode::SetCurrentCover() {
  currentCover = targetCover;
  const texp_HidingPointEntity* c = pointProps(currentCover);
  // Only the low three bits are kept: 13 gives 5.
  leanBits = c != nullptr ? uint8_t(c->m_bitsHidingPointEntity1 & 7u) : 0;
  coverType = c != nullptr ? c->m_type : 0;
  popSide = 0;
  heroPoppedOut = 0;
  if (currentCover != nullptr) {
    coverPosition = currentCover->m_position;
    coverDirection = currentCover->facing;
    coverDirection.w = 1.0f;
  }
}

// Does not touch the point's occupied flag, so a caller that gives up a cover must clear that
// first, as Deactivate does.
void ActionPointMode::ResetCover() {
  coverPosition = ZVector{0, 0, 0, 1};
  coverDirection = ZVector{0, 0, 0, 1};
  currentCover = nullptr;
  popSide = coverType = heroPoppedOut = 0;
  leanBits = 0;
}

// Notes whether the run starts at least 400 units away, height included. An offset of 300 in x and
// 300 in z gives 180000, which is over 160000 and sets the flag. A nearer point leaves the flag
// unchanged, so it has to be cleared beforehand.
void ActionPointMode::SetRollDistanceFlag(HidingPointEntity* point) {
  if (point == nullptr) {
    farStart = 0;
    return;
  }
  PlayerEntity* hero = ControlledHero();
  if (hero == nullptr) return;
  const ZVector& h = hero->transform.position;
  const ZVector& p = point->m_position;
  const float d = (p.x - h.x) * (p.x - h.x) + (p.y - h.y) * (p.y - h.y) + (p.z - h.z) * (p.z - h.z);
  if (d >= kRollDistanceSq) farStart = 1;
}

// The hero rolls when a run that began far away has come within 400 units. rolled then prevents a
// second roll, and ArriveAtCover reads it to choose how he settles.
void ActionPointMode::CheckRollToCover() {
  PlayerEntity* hero = ControlledHero();
  if (hero == nullptr || !farStart || targetCover == nullptr || rolled) return;
  const ZVector& h = hero->transform.position;
  const ZVector& p = targetCover->m_position;
  const float d = (p.x - h.x) * (p.x - h.x) + (p.y - h.y) * (p.y - h.y) + (p.z - h.z) * (p.z - h.z);
  if (d > kRollDistanceSq) return;
  rolled = 1;
  hero->PlayPlayerAnim(ANIM_BODY, HeroAnim::p_g_c_roll_n, 1, 1, 1.0f, kDefaultAnimBlend, 0);
  if (CurrentController >= 0) Controllers[CurrentController].LockOutChannel(TheHeroChannels.action, 0.5f);
  hero->PlayRollSound();
}

void ActionPointMode::UpdateMoveToCover() {
  PlayerEntity* hero = ControlledHero();
  if (hero == nullptr) return;
  const ZVector& h = hero->transform.position;
  // Height is left out, so a step between the hero and the point cannot keep him from arriving. At
  // 24 units in x and 30 in z the sum is 576 + 900 = 1476, under 1600, and he has arrived.
  const float s = (coverPosition.x - h.x) * (coverPosition.x - h.x) + (coverPosition.z - h.z) * (coverPosition.z - h.z);
  if (hero->model != nullptr) hero->model->FacePoint(coverPosition, 0.0f);
  CheckRollToCover();
  // Starts the run again if none of these is playing. The roll is in the list so that the run does
  // not cut it off, and CheckRollToCover comes first so that a roll begun this frame is already
  // seen.
  if (!hero->PlayingHeroAnim(ANIM_BODY, {HeroAnim::p_2h_s_run_fp, HeroAnim::p_1h_s_run_fp, HeroAnim::p_g_c_roll_n,
                                         HeroAnim::p_1h_s_run_np}))
    playRunToCover(hero);
  if (s < kArrivalDistanceSq) ArriveAtCover();
}

void ActionPointMode::ArriveAtCover() {
  PlayerEntity* hero = ControlledHero();
  if (hero == nullptr) return;
  hero->collisionFlags &= ~uint32_t(CF_SWEPT);
  hero->crosshairScreen[0] = hero->crosshairScreen[1] = 0.0f;
  hero->AimUpperBody(0.0f, 0.0f, 1.0f);
  timeAtCover = 0.0f;
  // The boss let go of the run's framing: the camera follows the hero again.
  if (BossFramesTheRun()) {
    if (FollowCamera* camera = followCamera()) camera->frozen = 0;
    hero->cameraReframe = 1;
  }
  // The hero keeps the height he arrived at; the cover supplies only x and z.
  const float heroHeight = hero->transform.position.y;
  ZVector place = currentCover != nullptr ? currentCover->m_position : coverPosition;
  // Outside boss fights he is placed against the cover's surface. The point keeps a surface once
  // found, so the search is not repeated; if none is found, its own position is used.
  if (currentCover != nullptr && !(modeKind == ACTIONMODE_WAVES && bossFight)) {
    if (!currentCover->hasCoverSurface) currentCover->FindCoverSurface();
    if (currentCover->hasCoverSurface) place = currentCover->coverPosition;
  }
  coverPosition = ZVector{place.x, heroHeight, place.z, 1.0f};
  if (currentCover != nullptr) {
    // Flattened so that a point facing up or down at a slant does not tilt the hero.
    const ZVector f = flatUnit(currentCover->facing);
    ZQuaternion q;
    zQuaternionFromDirection(&q, &f, 0.0f);
    float x = 0.0f, y = 0.0f, z = 0.0f;
    zQuaternionToAnglesZYX(&q, &x, &y, &z);
    hero->bodyAngles[1] = x;
    hero->bodyAngles[2] = y;
  }
  movingToCover = 0;
  heroPoppedOut = 0;
  leanWeights[0] = 1.0f;
  leanWeights[1] = leanWeights[2] = leanWeights[3] = 0.0f;
  stickMagnitude = 0.0f;
  if (!PlayerEntity::heroesInvincible && bossFight && bossCharacter != nullptr && bossCharacter->kind == CK_KASEMBO)
    hero->collisionFlags |= CF_RAYTEST | CF_DERIVED;
  const bool oneHand = hero->GetWeaponHands() == 1;
  int32_t settle, rest;
  float speed = 1.3f;
  // Standing cover goes straight to its resting pose. At low cover a hero who ran in settles with
  // the pop-up animation at speed -1.3, that is backwards, and then rests. After a roll that step
  // is left out and he goes directly to the low rest.
  if (coverType != 0) {
    settle = rest = oneHand ? HeroAnim::p_1h_s_wb_breathe : HeroAnim::p_2h_s_wb_breathe;
  } else if (!rolled) {
    settle = oneHand ? HeroAnim::p_1h_c_wb_popup : HeroAnim::p_2h_c_wb_popup;
    speed = -1.3f;
    rest = oneHand ? HeroAnim::p_1h_c_wb_breathe : HeroAnim::p_2h_c_wb_breathe;
  } else {
    settle = rest = oneHand ? HeroAnim::p_1h_c_wb_breathe : HeroAnim::p_2h_c_wb_breathe;
  }
  // Its end makes way for the rest (an animation on the whole body without
  // its end callback would stay the channel's for good).
  hero->PlayPlayerAnim(ANIM_BODY, settle, 0, 1, speed, kDefaultAnimBlend, 1);
  hero->SetHeroIdleAnim(rest);
}

// ---------------------------------------------------------------------------
// The frame
// ---------------------------------------------------------------------------

void ActionPointMode::Update() {
  // With no mode running, a cover ahead is looked for each time the timer reaches 0.25, not every
  // frame. The result goes into targetCover, so Render can mark the point the hero might take.
  if (modeKind == ACTIONMODE_NONE) {
    if (searchTimer < kIdleSearchInterval) {
      searchTimer += FrameTime;
    } else {
      searchTimer = 0.0f;
      targetCover = FindCover(ACTIONMODE_NONE, COVERSEARCH_AHEAD);
    }
    return;
  }
  if (!takeCover) return;
  if (movingToCover) {
    if (FollowCamera* camera = followCamera()) camera->blend = 0.0f;
    // Must come before UpdateMoveToCover. That call may end the run and release the camera, and
    // framing after it would freeze the camera again with the hero already at his cover.
    if (BossFramesTheRun()) FrameTheRunFromTheBoss();
    UpdateMoveToCover();
  }
  if (PlayerEntity* hero = ControlledHero()) hero->UpdateEyePoint(FrameFactor);
}

bool ActionPointMode::BossFramesTheRun() const {
  CharacterEntity* boss = bossCharacter;
  if (!bossFight || boss == nullptr || boss->kind != CK_KASEMBO || boss->ai == nullptr || boss->ai->roleVariant != 0)
    return false;
  // The cover the hero runs to lies far from the boss.
  const HidingPointEntity* cover = targetCover != nullptr ? targetCover : currentCover;
  if (cover == nullptr) return false;
  const ZVector& b = boss->transform.position;
  const ZVector& p = cover->m_position;
  // Measured from the boss to the cover, not from the hero. A cover 400 units away in both x and z
  // gives 320000, over the limit of 250000, so the run is framed.
  const float d = (p.x - b.x) * (p.x - b.x) + (p.y - b.y) * (p.y - b.y) + (p.z - b.z) * (p.z - b.z);
  return d > kFarCoverSq;
}

// The camera looks past the boss's shoulder at the hero running between covers.
void ActionPointMode::FrameTheRunFromTheBoss() {
  if (heroPoppedOut) EndPopOut();
  FollowCamera* camera = followCamera();
  PlayerEntity* hero = ControlledHero();
  CharacterEntity* boss = bossCharacter;
  if (camera == nullptr || hero == nullptr) return;
  camera->frozen = 1;
  // The boss's own position serves as the shoulder when his model is not loaded or the bone is
  // missing.
  ZVector shoulder = boss->transform.position;
  if (boss->model != nullptr && boss->model->loaded && boss->bones[BONE_R_CLAVICLE] != nullptr) {
    // The origin of the bone's own space, which zaNodePointToWorld replaces with its place in the
    // world.
    shoulder = ZVector{0, 0, 0, 1};
    zaNodePointToWorld(boss->model->instance, boss->bones[BONE_R_CLAVICLE], &shoulder, nullptr);
  }
  ZVector facing;
  boss->GetForward(&facing);
  const ZVector f = flatUnit(facing);
  // The eye sits 130 units behind the shoulder, 100 to one side and 10 below it. For a boss facing
  // +z that is x + 100 and z - 130.
  const ZVector eye{shoulder.x - 130.0f * f.x + 100.0f * f.z, shoulder.y - 10.0f,
                    shoulder.z - 130.0f * f.z - 100.0f * f.x, 1.0f};
  camera->position = camera->previousPosition = eye;
  const ZVector& b = boss->transform.position;
  const ZVector& h = hero->transform.position;
  // The camera aims at a spot 200 units above the hero, swung by 20 degrees (0.34906584 radians)
  // about the boss's vertical axis. The offset is therefore taken relative to the boss, turned,
  // and added back to his position.
  ZVector w{h.x - b.x, h.y + 200.0f - b.y, h.z - b.z, 0.0f};
  zVectorRotateYInPlace(&w, -0.34906584f);
  camera->target = ZVector{b.x + w.x, b.y + w.y, b.z + w.z, 1.0f};
}

// ---------------------------------------------------------------------------
// Markers
// ---------------------------------------------------------------------------

namespace {

// Makes a marker instance and starts its looping "play" segment.
ZActorInstance* makeMarker(ZActor* model) {
  ZActorInstance* m = zaCreateActorInstance(nullptr, model, 2, __FILE__, __LINE__);
  if (m == nullptr) return nullptr;
  // A model without this segment still gives a marker, with no animation queued on it.
  if (const ZAnimSegment* play = zaFindAnimSegment(m, zkStringCRC("play")))
    zaQueueNodeAnimation(m, m->nodes, 3, play, nullptr, 1024, 1024, -1, -1, 0.2f, 17, nullptr, nullptr, -1);
  return m;
}

void drawMarker(ZActorInstance* m, const ZVector& at) {
  if (m == nullptr) return;
  // During a pause the marker keeps its place and its animation stands still, but it is still
  // drawn.
  if (!gamePaused()) {
    m->position = ZVector{at.x, at.y, at.z, 1.0f};
    zaUpdateActorAnimation(m, nullptr, FrameFactor, nullptr);
  }
  zaUpdateActorInstance(m, 7);
  zaDrawActorInstance(m, 7, 6);
}

}  // namespace

bool ActionMarkersHidden() {
  if (CutsceneActive != 0) return true;
  const AIStage* stage = TheAIStage();
  return stage != nullptr && stage->OverlaysHidden();
}

void ActionPointMode::Render() {
  if (ActionMarkersHidden()) return;
  PlayerEntity* hero = ControlledHero();
  zdSetWorldMatrixIdentity();
  zdPushRenderState(ZRENDERSTATE_ALPHABLEND, 1, 0);
  zdPushRenderState(ZRENDERSTATE_CULLMODE, 1, 0);
  zdPushRenderState(ZRENDERSTATE_LIGHTING, 0, 0);
  zdPushRenderState(ZRENDERSTATE_BLENDMODE, 1, 0);
  zdPushRenderState(ZRENDERSTATE_DEPTHWRITE, 0, 0);
  zdPushRenderState(ZRENDERSTATE_DEPTHTEST, 2, 0);
  // About half of 256, the value put back at the end; every marker drawn in between is
  // see-through.
  zaSetGlobalAlpha(127);
  if (targetCover != nullptr && targetMarkerModel != nullptr) {
    // Made the first time a target is shown and then reused, so a change of target only moves it.
    if (targetMarker == nullptr) targetMarker = makeMarker(targetMarkerModel);
    ZVector at = targetCover->m_position;
    if (hero != nullptr && TargetMarkerAtHeroHeight(modeKind, movingToCover)) at.y = hero->transform.position.y;
    drawMarker(targetMarker, at);
  }
  auto drawPoint = [this](HidingPointEntity* p) {
    if (coverMarkerModel == nullptr) return;
    ZActorInstance** slot = nullptr;
    // Each point has its own instance, found by its pointer and kept until the destructor. A
    // marker that could not be made is stored as null, which drawMarker accepts, and is not tried
    // again.
    for (auto& m : pointMarkers)
      if (m.first == p) slot = &m.second;
    if (slot == nullptr) {
      pointMarkers.emplace_back(p, makeMarker(coverMarkerModel));
      slot = &pointMarkers.back().second;
    }
    drawMarker(*slot, p->m_position);
  };
  // Mirrors the choice in FindCover: the area's ring while waves run, otherwise the hiding points
  // of active sectors. The target is left out in both because it has a marker of its own.
  if (modeKind == ACTIONMODE_WAVES && takeCover) {
    if (std::vector<HidingPointEntity*>* ring = areaSector != nullptr ? &areaSector->actionPoints : nullptr)
      for (HidingPointEntity* p : *ring) {
        const int32_t w = pointWave(p);
        if (p->available && !p->occupied && p != targetCover && w >= 0 && w < kMaxActionWaves && waveActive[w] &&
            whoFor(p) == 0)
          drawPoint(p);
      }
  } else if (CurrentWorld != nullptr) {
    for (int32_t i = 0; i < CurrentWorld->m_sectorCount; ++i)
      if (WorldSectorBaseBase* s = CurrentWorld->Sector(i); s != nullptr && s->active)
        for (HidingPointEntity* p : s->hidingPoints)
          if (p->available && p->IsEnabled() && whoFor(p) == 0 && p != targetCover) drawPoint(p);
  }
  // Pops in the reverse order of the pushes above. A state added there needs its pop here, or it
  // would leak into whatever is drawn next.
  for (int32_t state : {ZRENDERSTATE_DEPTHTEST, ZRENDERSTATE_DEPTHWRITE, ZRENDERSTATE_BLENDMODE,
                        ZRENDERSTATE_LIGHTING, ZRENDERSTATE_CULLMODE, ZRENDERSTATE_ALPHABLEND})
    zdPopRenderState(state);
  zaSetGlobalAlpha(256);
}

// Once a mode runs and the hero is not running, the marker takes his height. While idle or during
// the run it stays at the height of the point.
bool TargetMarkerAtHeroHeight(int32_t modeKind, int32_t heroRunning) { return modeKind >= 1 && !heroRunning; }

// ---------------------------------------------------------------------------
// Hooks
// ---------------------------------------------------------------------------

void FillCameraActionView(const ActionPointMode& m, PlayerEntity* hero, FollowCamera* camera,
                          FollowCameraActionView* view) {
  view->moving = m.movingToCover;
  view->freeAim = m.heroPoppedOut;
  view->blend = camera->blend;
  view->sideBits = m.leanBits;
  view->side = m.popSide;
  view->pointKind = m.coverType;
  if (m.currentCover != nullptr) view->pointPosition = m.currentCover->m_position;
  // coverDirection is stored with w = 1, while the view receives a pure direction with w = 0.
  view->pointDirection = ZVector{m.coverDirection.x, m.coverDirection.y, m.coverDirection.z, 0.0f};
  view->bossSection = m.bossFight;
  view->bossSectionFixedCamera = m.bossFight && CurrentAct == 5 && CurrentStage == 2;
  // The controller index is tested against 0 to 3 before it is used; outside that range the
  // channel counts as not held.
  view->actionChannelHeld = CurrentController >= 0 && CurrentController < 4 &&
                            Controllers[CurrentController].Held(TheHeroChannels.actionMode);
  view->heroPosition = hero->transform.position;
  view->heroCameraYaw = camera->heroYaw;
  view->heroPivot = camera->pivot;
  view->hero = hero;
  view->lockedTarget = hero->lockOnTarget;
  view->lockOn = hero->lockOnHeld;
  view->lockTracking = hero->lockOnSettled;
  // Without a locked target, lockTestsPass and lockPoint keep what the caller's view already held.
  if (hero->lockOnTarget != nullptr) {
    view->lockTestsPass = hero->ScoreLockOnTarget(hero->lockOnTarget) != 0 || hero->ScoreLockOnTargetAlt(hero->lockOnTarget) != 0;
    hero->LockOnPoint(hero->lockOnTarget, 0.0f, 120.00001f, &view->lockPoint);
  }
}

namespace {

// The level's action-point mode as the hero asks it (none while no world runs).
class ActionPointModeOfHero final : public HeroActionMode {
 public:
  // The pointer is tested on each call, so this one static object stays usable when a level's mode
  // is deleted and another is made. Without a mode the answers are those of an idle one.
  bool Active() override { return TheActionPointMode != nullptr && TheActionPointMode->modeKind != 0; }
  int32_t Kind() override { return TheActionPointMode != nullptr ? TheActionPointMode->modeKind : 0; }
  bool HeroPoppedOut() override { return TheActionPointMode != nullptr && TheActionPointMode->heroPoppedOut != 0; }
  int32_t PopState() override {
    return TheActionPointMode != nullptr ? TheActionPointMode->heroActivity : int32_t(COVER_RESTING);
  }
  bool StandingCover() override { return TheActionPointMode != nullptr && TheActionPointMode->coverType != 0; }
  // The action button anywhere: single cover.
  void Activate(int32_t kind) override {
    // The fixed arguments ask for no waves, no area and no boss, but do have the hero take cover.
    if (TheActionPointMode != nullptr) TheActionPointMode->Activate(kind, 0, nullptr, 1, 0, nullptr);
  }
  // The hero at his cover, each frame in control mode 1 (single cover ends
  // there with the next press of the action button).
  void HeroUpdate(PlayerEntity* hero) override {
    if (TheActionPointMode != nullptr && hero != nullptr) TheActionPointMode->UpdateHeroInCover();
  }
  // Group 0 means that no path group was given. The sector is written only when the answer is
  // true, and it may still be null, because Deactivate clears areaSector and leaves the group set.
  bool LeaderPathGroup(WorldSectorBaseBase** area) override {
    if (TheActionPointMode == nullptr || TheActionPointMode->leaderPathGroup == 0) return false;
    *area = TheActionPointMode->areaSector;
    return true;
  }
};

ActionPointModeOfHero actionPointModeOfHero;

// The mode as the follow camera sees it.
class ActionPointModeOfCamera final : public FollowCameraActionMode {
 public:
  bool Query(FollowCamera* camera, FollowCameraActionView* view) override {
    ActionPointMode* m = TheActionPointMode;
    auto* hero = camera != nullptr ? dynamic_cast<PlayerEntity*>(camera->followed) : nullptr;
    // Answers only for a camera that follows a hero in action mode; on false the view is left
    // untouched.
    if (m == nullptr || hero == nullptr || !hero->InActionMode()) return false;
    FillCameraActionView(*m, hero, camera, view);
    return true;
  }
  void Result(FollowCamera* camera, const FollowCameraActionView& view) override {
    auto* hero = camera != nullptr ? dynamic_cast<PlayerEntity*>(camera->followed) : nullptr;
    if (hero == nullptr) return;
    // clearLock drops both the target and the held state, while clearTracking alone keeps the
    // target and makes the lock settle anew. The aim point is taken over from the view on every
    // call.
    if (view.clearLock) {
      hero->lockOnTarget = nullptr;
      hero->lockOnHeld = 0;
    }
    if (view.clearTracking) hero->lockOnSettled = 0;
    hero->aimPoint = view.heroAimPoint;
  }
};
ActionPointModeOfCamera actionPointModeOfCamera;

}  // namespace

HeroActionMode& ActionPointModeForHero() { return actionPointModeOfHero; }

// Writes the area's splines to out and returns how many were written, skipping entries that are
// null or of another type. With a capacity of 2 and three splines, the first two are written and
// the result is 2. Without an area or an output array it is 0.
int32_t ActionAreaPaths(SplineEntity** out, int32_t capacity) {
  WorldSectorBaseBase* s = TheActionPointMode != nullptr ? TheActionPointMode->areaSector : nullptr;
  if (s == nullptr || out == nullptr) return 0;
  int32_t n = 0;
  for (GameEntity* e : s->splines) {
    auto* path = e != nullptr ? dynamic_cast<SplineEntity*>(e->Node()) : nullptr;
    if (path != nullptr && n < capacity) out[n++] = path;
  }
  return n;
}

void InstallActionModeForCamera() {
  SetFollowCameraActionMode(&actionPointModeOfCamera);
}

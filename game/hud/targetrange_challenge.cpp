// A challenge of the target range: its set-up, its six waves of five
// targets, and its grade.
#include "engine/kernel/zkernel.h"
#include "game/ai/actionpointmode.h"
#include "game/characters/player.h"
#include "game/characters/weaponsystem.h"
#include "game/characters/weapontables.h"
#include "game/entities/targetentity.h"
#include "game/hud/hudmanager.h"
#include "game/hud/targetrange.h"
#include "game/hud/targetroute.h"
#include "game/overlay/overlayelements.h"
#include "game/shell/control.h"
#include "game/tovenar/texp_classes.h"
#include "game/world/camera.h"
#include "game/world/maingameworld.h"

namespace {

constexpr int32_t kActionModeChannel = 11;
constexpr float kRayLengthOfShotgunChallenges = 3000.0f;

// Wraps the generator in a plain function, because ChooseRouteGroup takes its draws through a
// function pointer.
int32_t drawRandom() { return zRandom(); }

Controller& controller() { return Controllers[CurrentController & 3]; }

bool shotgunChallenge(int32_t c) { return c == 4 || c == 5; }

// A challenge number outside 0 to 12 falls back to the weapon of challenge 0. The result is null
// when the weapon kind lies outside the stats table, so callers test it before touching the range.
WeaponStats* challengeWeaponStats(int32_t c) {
  const int32_t kind = targetroute::kChallengeWeapons[c < 0 || c > 12 ? 0 : c];
  return kind >= 0 && kind < kWeaponKindCount ? &WeaponStatsTable[kind] : nullptr;
}

}  // namespace

// The hero goes back to his pistol: the long gun goes, the pistol's clip is
// full and his reserves are empty.
void RangeResetToSidearm(PlayerEntity* hero) {
  if (hero == nullptr) return;
  // The long gun goes at once, so the pistol comes straight into the hand.
  hero->DropSecondWeapon();
  if (CWeapon* pistol = hero->weaponA) {
    // The clip size is looked up by weapon kind, so a kind outside the table leaves the clip as it
    // is.
    if (pistol->kind >= 0 && pistol->kind < kWeaponKindCount) pistol->clip = WeaponStatsTable[pistol->kind].ClipSize;
  }
  for (int32_t& reserve : hero->ammoReserve) reserve = 0;
  if (TheHUD != nullptr) TheHUD->RefreshWeapon();
  // Back at the place the level gave him, facing down the range, the camera
  // behind him, breathing with the pistol.
  ZVector home = hero->m_position;
  // The w of a position is set to 1 before it is handed on; the direction below has 0 there.
  home.w = 1.0f;
  hero->SetPosition(home);
  const ZVector ahead{0.0f, 0.0f, 1.0f, 0.0f};
  ZQuaternion facing;
  zQuaternionFromDirection(&facing, &ahead, 0.0f);
  hero->transform.rotation = facing;
  if (CurrentWorld != nullptr && CurrentWorld->followCamera != nullptr) CurrentWorld->followCamera->ResetBehind(facing);
  hero->breatheAnim = 39;
  hero->SetHeroIdleAnim(39);
  hero->PlayPlayerAnim(ANIM_BODY, 39, 0, 1, 1.0f, kDefaultAnimBlend, 1);
}

// The hero's grenades back to the count his class starts with.
void RangeResetGrenades(PlayerEntity* hero) {
  if (hero == nullptr) return;
  const texp_PlayerEntity* p = hero->PlayerProperties();
  hero->grenades = p != nullptr ? int32_t(p->m_numGrenades) : 0;
}

// The node is looked up again on each call and kept in coverPoint, which becomes null when there
// is no world. Callers test it before changing its flags.
CTWorldNode* CTargetManager::FindCoverPoint() {
  coverPoint = CurrentWorld != nullptr ? CurrentWorld->FindNode("coverpoint") : nullptr;
  return coverPoint;
}

bool CTargetManager::HeroInCover() {
  const PlayerEntity* hero = ControlledHero();
  return hero != nullptr && hero->InActionMode();
}

// Handles one phase per call. Phase 0 sets up, 1 lets one call pass, 2 and 4 start a wave, 3 waits
// for its end, 5 grades, 6 clears the subtitle and 7 hands over to the challenge list. Phases 3
// and 4 alternate until all waves are done.
void CTargetManager::RunChallenge() {
  PlayerEntity* hero = ControlledHero();
  switch (challengePhase) {
    case 0: {
      if (hintText1 != nullptr) hintText1->SetText(u"", nullptr);
      ClearSubtitle();
      score = deployed = 0;
      WriteCounter();
      // A hero who is already in action mode keeps his place and weapons here; otherwise he is put
      // back to the pistol before the challenge weapon is handed out below.
      if (hero != nullptr && !hero->InActionMode()) RangeResetToSidearm(hero);
      tutorialWeapon = nullptr;
      RangeResetGrenades(hero);
      for (int32_t i = 0; i < normalCount; ++i) DeployTarget(i, 0, 0, 0, 0);
      for (int32_t i = 0; i < gunCount; ++i) DeployGunTarget(i, 0, 0, 0, 0);
      lockOnAllowed = 0;
      wave = 0;
      FindCoverPoint();
      // Challenge 12 is played without the cover point: action mode is switched off, the node is
      // disabled and the channel's lockout gets a time of 0. The other challenges enable the node,
      // start action mode and lock the channel, which phase 7 sets back to 0.
      if (challenge == 12) {
        if (TheActionPointMode != nullptr) TheActionPointMode->Deactivate();
        if (coverPoint != nullptr) coverPoint->m_flags &= ~uint32_t(CTNODE_ENABLED);
        controller().LockOutChannel(kActionModeChannel, 0.0f);
      } else {
        if (coverPoint != nullptr) coverPoint->m_flags |= CTNODE_ENABLED;
        if (TheActionPointMode != nullptr) TheActionPointMode->Activate(ACTIONMODE_SINGLE, 0, nullptr, 1, 0, nullptr);
        controller().LockOutChannel(kActionModeChannel, 360.0f);
      }
      const int32_t kind = targetroute::kChallengeWeapons[challenge];
      if (hero != nullptr) {
        // Kinds 0 and 1 are played with the weapon already in hand, which only needs a full clip.
        // For other kinds the assets are loaded first, then the weapon is created for the hero and
        // equipped.
        if (kind == 0 || kind == 1) {
          if (CWeapon* w = hero->currentWeapon; w != nullptr && w->kind >= 0 && w->kind < kWeaponKindCount)
            w->clip = WeaponStatsTable[w->kind].ClipSize;
        } else {
          TheWeaponSystem.LoadWeaponAssets(WeaponKind(kind));
          if (CWeapon* w = TheWeaponSystem.CreateWeapon(WeaponKind(kind), hero, nullptr, 1000)) hero->EquipWeapon(w);
        }
      }
      if (TheHUD != nullptr) TheHUD->RefreshWeapon();
      if (shotgunChallenge(challenge))
        if (WeaponStats* stats = challengeWeaponStats(challenge)) {
          // The stats entry is shared by every weapon of this kind, so the old range is kept in
          // savedRayLength before it is overwritten. Phase 7 writes it back.
          savedRayLength = stats->WeaponRange;
          stats->WeaponRange = kRayLengthOfShotgunChallenges;
        }
      zkPrintf("CTargetManager: challenge %d starts\n", challenge);
      challengePhase = 1;
      break;
    }
    case 1: challengePhase = 2; break;
    case 2:
    case 4:
      StartWave();
      challengePhase = 3;
      break;
    case 3:
      // The wave index goes up only once the wave is over. After the sixth wave it goes from 5 to
      // 6, which equals kWaveCount, and grading follows instead of another wave.
      if (!IsWaveRunning()) {
        ++wave;
        challengePhase = wave >= targetroute::kWaveCount ? 5 : 4;
      }
      break;
    case 5:
      if (challenge == 12 && hero != nullptr && hero->InSniperMode()) {
        hero->SetSniperMode(0);
      }
      if (counterText != nullptr) counterText->SetText(u"", nullptr);
      GradeChallenge();
      challengePhase = 6;
      break;
    case 6:
      ClearSubtitle();
      challengePhase = 7;
      break;
    case 7:
      // The phase stays at 7; what moves the range on is the change of mode, together with the
      // page opened below.
      mode = TRS_CHALLENGE_LIST;
      if (shotgunChallenge(challenge))
        if (WeaponStats* stats = challengeWeaponStats(challenge)) stats->WeaponRange = savedRayLength;
      controller().LockOutChannel(kActionModeChannel, 0.0f);
      if (TargetRangeSurroundings* s = TheTargetRangeSurroundings()) s->PauseWithPage(1);
      break;
    default: break;
  }
}

// The stored grade is only ever raised, so a worse repeat leaves the best result in place. A score
// of 20 with 30 deployed gives 66 percent and grade 2, which replaces a stored 0 but not a stored
// 3.
void CTargetManager::GradeChallenge() {
  resultGrade = targetroute::GradeFor(score, deployed, &resultPercentage);
  int32_t& stored = ChallengeGradeWord(challenge);
  if (resultGrade > stored) stored = resultGrade;
  zkPrintf("CTargetManager: challenge %d ends: %d of %d, %d%%, grade %d\n", challenge, score, deployed,
           resultPercentage, resultGrade);
}

// Draws one route group for the whole wave and gives slot k the route base + k, so the five
// targets use neighbouring routes. Challenge, wave and group each fall back to 0 when out of
// range, which keeps the table reads inside their bounds.
void CTargetManager::StartWave() {
  using namespace targetroute;
  const int32_t c = challenge < 0 || challenge >= kChallengeCount ? 0 : challenge;
  const int32_t group = ChooseRouteGroup(c, wave, drawRandom);
  const int32_t base = kRouteGroups[group < 0 || group >= kGroupCount ? 0 : group][0];
  const int32_t* row = kWaveRows[c][wave < 0 || wave >= kWaveCount ? 0 : wave];
  const float stand = WaveStandTime(row, StandTime(c));
  zkPrintf("CTargetManager: wave %d of challenge %d on route group %d\n", wave, c, group);
  for (int32_t k = 0; k < kSlots; ++k) {
    TargetEntity* t = nullptr;
    // In an accuracy challenge the row words do not choose the kind of target, though
    // WaveStandTime has still counted them. In the other challenges 0 picks the normal pool and
    // anything else the civilian pool, with the slot number as the index in that pool.
    if (AccuracyChallenge(c)) {
      DeployAccuracyTarget(k, base + k, 0, 0, 1);
      t = k < accuracyCount ? accuracyTargets[k] : nullptr;
    } else if (row[k] == 0) {
      DeployTarget(k, base + k, 0, 0, 1);
      t = k < normalCount ? normalTargets[k] : nullptr;
    } else {
      DeployCivilianTarget(k, base + k, 0, 0, 1);
      t = k < civilianCount ? civilianTargets[k] : nullptr;
    }
    // The time is set per target after it is deployed; a slot beyond the end of its pool has left
    // t null and is skipped.
    if (t != nullptr) t->standTime = stand;
  }
}

// Looks only at the pools the challenge draws from. A challenge number that belongs to none of the
// three groups reports a wave that is still running.
bool CTargetManager::IsWaveRunning() const {
  if (challenge == 0 || challenge == 2 || challenge == 4 || challenge == 6 || challenge == 8)
    return !AllDown(normalTargets, normalCount);
  if (targetroute::CivilianChallenge(challenge)) {
    if (!AllDown(normalTargets, normalCount)) return true;
    // A civilian counts as gone when hidden or idle, so a mixed wave also waits for the civilians
    // to leave. The limit of 5 matches the slots StartWave fills.
    for (int32_t i = 0; i < 5 && i < civilianCount; ++i) {
      const TargetEntity* t = civilianTargets[i];
      if (t != nullptr && t->state != TargetEntity::HIDDEN && t->state != TargetEntity::IDLE) return true;
    }
    return false;
  }
  if (targetroute::AccuracyChallenge(challenge)) return !AllDown(accuracyTargets, accuracyCount);
  return true;
}

// CCharacterRequestTamsk: the request object of the minigun boss (kind 16).
// Tamsk moves between five fixed positions of the action area (4 is the
// centre), chooses each move and each attack from the cover group the
// controlled hero hides in, sprays the hero with minigun bursts and strafing
// runs, taunts and throws bouncing grenades. Losing his first health bar
// raises his AI's phase: a short scene destroys the minigun, he draws a
// shotgun and fights on with pop-out shots. His death fades the screen out
// and plays the closing video.
//
// His controller (CAITamsk, bossai.h) drives this object through the
// CTamskRequestLink side and its four modes; the object sets the
// controller's mode itself at the end of a walk and of a cycle.
//
// Files: bosstamsk.cpp (update, fire cycle, standing fire), bosstamsk_move.cpp
// (positions, walking), bosstamsk_phase.cpp (hits, phase change, death,
// grenades), bosstamsk_tables.cpp (the position tables).
#pragma once

#include <cstdint>

#include "engine/kernel/zmaths.h"
#include "game/ai/bossai.h"
#include "game/ai/request.h"

class CThrownGrenade;
class HidingPointEntity;
struct ZActor;
struct ZActorInstance;

// --- Tables -------------------------------------------------------------------

constexpr int32_t kTamskPhases = 2;
constexpr int32_t kTamskPositions = 5;
constexpr int32_t kTamskCentre = 4;
constexpr int32_t kTamskCoverGroups = 4;
// A position-table entry that names no position; as a first entry it also
// means that Tamsk can shoot at the cover group from there.
constexpr int32_t kTamskCanShoot = 9;
// [phase][hero's cover group][Tamsk's position][candidate].
extern const int8_t TamskPositionTable[kTamskPhases][kTamskCoverGroups][kTamskPositions][3];
// "mini" and "shotgun": the prefix of a phase's animation names.
extern const char* const TamskAnimPrefix[kTamskPhases];
// The turn step of a phase (radians, or a fraction of pi where the walk uses it).
extern const float TamskTurnStep[kTamskPhases];
// The developer menu's "Tamsk Grenade Wait Time" (AI Debug, combat); the
// grenade step uses it minus 8 as the hero's time at cover.
extern float tamskGrenadeWaitTime;

// The walk direction of a move (phase 0): p the new position, q the
// previous one, g the hero's cover group, current the direction so far
// (kept when leaving the centre towards the hero's own group).
int32_t TamskWalkDirection(int32_t p, int32_t q, int32_t g, int32_t current);

// The request classes of kinds 15, 16 and 18 join the boss request table
// (called once at start-up, after RegisterBossRequestClasses).
void InstallTamskBossRequests();

class CCharacterRequestTamsk : public CCharacterRequest, public CTamskRequestLink {
 public:
  enum : int32_t { WALK_FORWARD = 0, WALK_LEFT = 1, WALK_RIGHT = 2, WALK_BACK = 4 };

  explicit CCharacterRequestTamsk(CharacterEntity* character);
  ~CCharacterRequestTamsk() override;
  // His fire ray follows the step of his fire cycle.
  int32_t FiringMode() const override { return cycleStep; }

  // --- Slots of the request base ------------------------------------------------
  void UpdateFire() override;
  void UpdateGoToPoint() override;
  void UpdateDeath() override;
  void UpdateStruck() override;
  void UpdateAim() override {}
  void UpdateEnraged() override;
  void Update() override;
  void Render() override;
  bool RequestIdle() override;
  bool RequestAim() override { return true; }
  int32_t RequestFire(CAIBase* targetRecord, bool startWithAim, int32_t burstLength, bool playNow) override;
  int32_t RequestStruck(const ZVector* shotOrigin, const WorldHit* hit) override;
  bool RequestDeath(WorldSectorBaseBase* sector, const ZVector* shotOrigin, const WorldHit* hit) override;
  bool RequestPop(int32_t direction) override;
  bool RequestGoToPoint(const ZVector* point) override;
  void RequestEnraged() override;
  void ResetBodyAim() override;
  // Added slots: the spine turn (0 is stored as 0.001) and its per-frame step.
  virtual void SetSpineYawTarget(float angle);
  virtual void UpdateSpineYaw();

  // --- The controller's side (CTamskRequestLink) ----------------------------------
  void RestartFireCycle() override;
  void ComputeWalkDestination() override;
  void UpdateStandingFire() override;

  // --- Operations -----------------------------------------------------------------
  void StartFireCycle();
  void ComputeWalkDestination(ZVector* destination);
  // The first action point of the area's sector for the position in the
  // current phase; (0, 0, 0, 1) and targetPoint kept when there is none
  // (false then).
  bool FindPositionPoint(int32_t position, ZVector* out);
  void AimStandingFire();
  void AimSpineAtHero();
  void ThrowGrenade(bool atOwnPosition);
  void StopChainVoice();

  // What the cycle reads of the world (each safe without it).
  int32_t Phase() const;
  int32_t HeroCoverGroup() const;
  CAITamsk* TamskAI() const;
  void SetAIMode(uint8_t mode);
  // Whether the request is Struck, Death or Enraged.
  bool Busy() const;

  // --- Steps of the cycle ---------------------------------------------------------
  void ChooseNextStep();
  void GoToStep(int32_t step);
  void NextStrafingRun();
  // Whole-body animations on channel 3 (blend 0.08 s): by name, or "<phase
  // prefix>_<suffix>"; whether channel 3 plays one.
  void PlayBody(const char* name, bool loop, float speed);
  void PlayPhaseBody(const char* suffix, bool loop);
  bool BodyPlays(uint32_t hash) const;
  bool BodyPlaysPhase(const char* suffix) const;
  // cycleAnim = what channel 3 plays now; whether that has ended (at once
  // when nothing could start).
  void TakeCycleAnim();
  bool CycleAnimEnded() const;
  void PlayWeapon(const char* name, bool loop);
  // A chaingun sound at the weapon's muzzle (volume 1, range 4,000); its voice or -1.
  int32_t PlayChainSound(const char* name, bool loop);
  // The conversation interrupted and the AI's taunt queued.
  void Taunt();
  void TurnToHero(float step);
  // The shotgun in hand and the broken minigun on the floor (the minigun
  // stays when the shotgun cannot be made).
  void DrawShotgun();

  // --- Fields, in order -------------------------------------------------------------
  int32_t cycleStep = 6;
  int32_t gunVoice = -1;
  int32_t startVoice = -1;
  uint32_t cycleAnim = 0;
  int32_t walkDirection = WALK_FORWARD;
  uint8_t hitFlag = 0;
  uint8_t strafeSide = 1;
  int32_t lastPhase = -1;
  ZQuaternion swayCurrent{0, 0, 0, 1};
  ZQuaternion swayTarget{0, 0, 0, 1};
  CThrownGrenade* grenade = nullptr;
  float spineYawTarget = 0.0f;
  float spineYaw = 0.0f;
  float struckCooldown = 0.0f;
  uint8_t cycleBusy = 0;
  int32_t grenadeCounter = 10;
  int32_t previousPosition = kTamskCentre;
  int32_t position = kTamskCentre;
  uint8_t needDestination = 1;
  ZNodeInstance* yawNode = nullptr;
  uint8_t poppedOut = 0;
  uint8_t shotsLeft = 1;
  HidingPointEntity* targetPoint = nullptr;
  uint8_t moveCount = 0;
  float swayCounter = 0.0f;
  uint8_t strafeStarted = 0;
  uint8_t fireDownPlayed = 0;
  uint8_t drawStarted = 0;
  uint8_t startSoundPending = 0;
  ZActor* brokenGunModel = nullptr;
  ZActorInstance* brokenGunInstance = nullptr;
  uint8_t brokenGunShown = 0;
  uint8_t brokenGunAlpha = 0;
  // The closing video has been asked for (once: the fade stays black).
  uint8_t deathVideoPlayed = 0;
  // Logged once each when the arena lacks a position's point.
  uint8_t reportedNoPoint[kTamskPhases * kTamskPositions] = {};
};

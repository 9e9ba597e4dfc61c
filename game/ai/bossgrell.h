// CCharacterRequestGrell: the request object of Grell (kind 13), the shotgun
// boss of a furnished room with four act points. It plays his own shotgun
// set from the boss name table on the whole-body channel, runs between the
// act points with dedicated run animations, shakes dust from the ceiling
// whenever he fires, and ends the stage with a fade and a cut-scene when he
// dies.
//
// The files: bossgrell.cpp (the frame, idle, aim, reload, fire, hits and
// death), bossgrell_move.cpp (hiding, popping out and the runs).
#pragma once

#include <cstdint>

#include "game/ai/request.h"

class CAIBase;

// Grell's animation speed (the developer menu's "Grell Run Speed"), 0.9.
extern float grellRunSpeed;

// The act points of Grell's room by name: 0 "Enemy_TV_Act", 1
// "Enemy_Sofa_Act", 2 "EnemyAct 4", 3 "Enemy_Stereo_Act"; -1 for others.
int32_t GrellActOfName(const char* name);

// A run between two act points (GrellActOfName numbers): the boss table
// index of the run animation (>= 0), kGrellNoRun, or a redirect to the act
// point of that level node name through *redirect.
constexpr int32_t kGrellNoRun = -1;
constexpr int32_t kGrellRedirect = -2;
int32_t GrellRunBetween(int32_t fromAct, int32_t toAct, const char** redirect);

// The lead-in and fire animations (boss table indices) of RequestFire by
// posture, whether the last request was a Pop, and the pop side.
void GrellFireAnims(bool crouched, bool afterPop, int32_t popSide, int32_t* leadIn, int32_t* fire);

// Grell's aim request and fire-target update, which Castrel's request object
// shares: RequestAim clears the upper-body loop and the aim clock; the update
// follows the point while firing and, once the clip has dropped by the burst,
// ends the burst (with an aim, unless a walk runs) and starts the next count
// from clip.
bool GrellRequestAim(CCharacterRequest* r);
int32_t GrellSetFireTarget(CCharacterRequest* r, const ZVector* point, int32_t length, int32_t clip);

class CCharacterRequestGrell : public CCharacterRequest {
 public:
  explicit CCharacterRequestGrell(CharacterEntity* character);
  ~CCharacterRequestGrell() override = default;

  void UpdateIdle() override;
  void UpdateFire() override;
  void UpdateGoToPoint() override;
  void UpdateDeath() override;
  void UpdateStruck() override;
  void UpdateAim() override;
  void Update() override;
  bool RequestIdle() override;
  bool RequestReload() override;
  bool RequestAim() override;
  int32_t RequestFire(CAIBase* targetRecord, bool startWithAim, int32_t burstLength, bool playNow) override;
  int32_t SetFireTarget(const ZVector* point, int32_t value) override;
  int32_t RequestStruck(const ZVector* hitPoint, const WorldHit* hit) override;
  bool RequestDeath(WorldSectorBaseBase* sector, const ZVector* shotOrigin, const WorldHit* hit) override;
  bool RequestHide(HidingPointEntity* point, const ZVector* direction) override;
  bool UpdateHide() override;
  bool RequestPop(int32_t side) override;
  bool RequestGoToPoint(const ZVector* point) override;

  void SpawnCeilingDust();
  void PlayWeaponReload();
  void ReleaseBossCamera();

  // Plays / queues a boss-table animation on the whole-body channel with
  // the hold value as the second flag (speed < 0: Grell's speed).
  int32_t Play(int32_t index, int32_t loop, float speed = -1.0f);
  int32_t Queue(int32_t index, int32_t loop, float speed = -1.0f);
  // The same with a second flag of the caller's instead of the hold value.
  int32_t PlayFlagged(int32_t index, int32_t loop, int32_t flag, float speed = -1.0f);
  int32_t QueueFlagged(int32_t index, int32_t loop, int32_t flag, float speed = -1.0f);
  bool Plays(int32_t index) const;
  CAIBase* AI() const;
  // The clip of the weapon Grell fires (his first weapon, else the one in hand); 0 without one.
  int32_t PrimaryClip() const;

  // --- Fields, in order (after the base's) -------------------------------------
  int32_t runState = 0;  // 0 none, 1 chosen, 2 playing, 3 arrived, 11 settling
  uint8_t struckOnce = 0;
  uint8_t pendingValid = 0;
  int32_t pendingId = Request_None;
  ZVector pendingPoint{0, 0, 0, 1};
  int32_t pendingValue = 0;
  uint8_t reloadSeen = 0;
  int32_t leadInAnim = 0;
  int32_t fireAnim = 0;
  uint8_t hideAfterThree = 1;
  int32_t previousAct = -1;
  int32_t currentAct = -1;
  int32_t runAnim = -1;
  int32_t grellStartHealth = 0;
  int32_t holdValue = 1;
  int32_t shotCount = 0;
  uint8_t firstMove = 1;
  // The hit animation being played (its name hash), and the video asked for once.
  uint32_t struckAnim = 0;
  uint8_t videoRequested = 0;
};

// Registers the class as the request object of kind 13.
void RegisterGrellRequest();

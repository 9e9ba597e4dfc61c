// CCharacterRequestBuddy: the request object of a hero while the AI drives
// him as the partner of the controlled hero. It plays the hero animation set:
// rests and idles, a simple burst with spine aim, reloads in and out of
// cover, hit reactions by zone and side, two deaths, cover transitions and
// pops, walking and running behind the controlled hero, a quick change of
// posture instead of an evade, and turns on the spot.
#pragma once

#include <cstdint>

#include "game/ai/request.h"
#include "game/characters/characterentity.h"

// Hero-set animations the partner plays.
namespace BuddyAnim {
enum : int32_t {
  Death01 = 0, Death02 = 1,
  LeftArmHitBack = 2, LeftArmHitFront = 3,
  RightArmHitBack = 6, RightArmHitFront = 7,
  TorsoHitBack = 10, TorsoHitFront = 11, TorsoHitFrontLeft = 12, TorsoHitFrontRight = 13,
  CrouchLeftArmHit = 16, CrouchRightArmHit = 17,
  CrouchBreathe = 18, CrouchFire = 19, CrouchCoverBreathe = 21,
  CrouchCoverReload = 34, CoverPopUp = 36, StandBreathe = 39, StandFire = 43,
  Idle03 = 44, Idle02 = 45, Idle01 = 46, LookAround = 47, Reload = 55,
  StrafeEast = 59, StrafeWest = 66, StandCoverBreathe = 67,
  PopInLeft = 70, PopInRight = 71, PopOutLeft = 72, PopOutRight = 73,
  StandCoverReload = 77, Run = 88, Walk = 96,
  TurnRight = 103, TurnLeft = 104, CrouchTurnRight = 105, CrouchTurnLeft = 106,
  TwoHandCrouchBreathe = 123, ShotgunCrouchFire = 125, ShotgunCrouchReload = 126,
  TwoHandCrouchCoverBreathe = 137, ShotgunCrouchCoverReload = 141,
  TwoHandStandBreathe = 151, TwoHandRun = 167, ShotgunStandFire = 168, ShotgunStandReload = 169,
  TwoHandWalk = 173, TwoHandStandCoverBreathe = 180, ShotgunStandCoverReload = 189,
};
}  // namespace BuddyAnim

// The partner's hit reaction for a zone: crouched or standing, and for a
// standing hit whether the shot came from the front. draw() gives raw 15-bit
// draws of the shared generator (only the torso from the front draws).
int32_t BuddyStruckAnim(int32_t zone, bool crouchedPose, bool front, int (*draw)());

// The walk/run pair (one-handed, two-handed) for an AI urgency and the
// crowding speed scale; crouches is set for urgency 0.
struct BuddyMovePair {
  int32_t oneHanded, twoHanded;
  bool crouches;
};
BuddyMovePair BuddyMoveAnims(int32_t urgency, float speedScale);

class CCharacterRequestBuddy : public CCharacterRequest {
 public:
  explicit CCharacterRequestBuddy(CharacterEntity* character);
  ~CCharacterRequestBuddy() override = default;

  void UpdateIdle() override;
  void UpdateFire() override;
  void UpdateGoToPoint() override;
  void UpdateDeath() override;
  void UpdateStruck() override;
  void UpdateLookAround() override;
  void UpdateEvade() override;
  void UpdateAim() override;
  void UpdateSurrender() override {}
  void UpdateReload() override;
  bool RequestIdle() override;
  bool RequestReload() override;
  bool RequestAim() override;
  // Starts a burst; answers 0 whether it was accepted or not.
  int32_t RequestFire(CAIBase* targetRecord, bool startWithAim, int32_t burstLength, bool playNow) override;
  // A new aim point; ends a spent burst with a reload. Answers the rounds the clip lacks.
  int32_t SetFireTarget(const ZVector* point, int32_t burstLength) override;
  int32_t RequestStruck(const ZVector* shotOrigin, const WorldHit* hit) override;
  bool RequestDeath(WorldSectorBaseBase* sector, const ZVector* shotOrigin, const WorldHit* hit) override;
  bool RequestHide(HidingPointEntity* point, const ZVector* facing) override;
  bool UpdateHide() override;
  bool RequestPop(int32_t direction) override;
  void UpdatePop() override;
  bool RequestGoToPoint(const ZVector* point) override;
  void SetMoveTarget(const ZVector* point) override;
  bool RequestLookAround() override;
  bool RequestEvade(int32_t ignored, const ZVector* threat, int32_t flags) override;
  bool RequestDuck() override;
  bool RequestSurrender(WorldSectorBaseBase* /*sector*/) override { return false; }
  void SetFlags(uint32_t flags) override;
  int32_t PostUpdate() override;
  void UpdateCrowdSpeed(bool includeHeroes) override;

  // --- Fields the partner adds, in order --------------------------------------
  struct Pending {
    uint8_t set = 0;
    int32_t id = Request_None;
    ZVector point{0, 0, 0, 1};
  } pendingRequest;
  uint8_t firstIdle = 1;
  float evadeCheckTime = 0.0f;
  float evadeCheckInterval = 0.0f;
  int32_t struckAnim = 0;
  uint32_t phaseAnim = 0;
  // A hero-set id (>= 0), or after standing up from a duck the name hash of
  // what played before it (restAnimIsHash); -1 none.
  int32_t restAnim = -1;
  uint8_t restAnimIsHash = 0;
  uint32_t restAnimHash = 0;
  uint32_t turnAnim = 0xFFFFFFFFu;
  float headLookTimer = 0.0f;
  float headLookPause = 0.0f;

  // What channel 2 played before RequestDuck crouched a partner (shared by
  // every partner request object).
  static uint32_t partnerPreDuckAnim;

 private:
  bool Plays(int32_t channel, int32_t id) const;
  void Play(int32_t id, bool loop, float speed = 1.0f, float blend = kDefaultAnimBlend, int32_t channel = ANIM_BODY);
  void Queue(int32_t id, bool loop, float speed = 1.0f, float blend = kDefaultAnimBlend, int32_t channel = ANIM_BODY);
  bool QueueEmpty(int32_t channel) const;
  bool HoldsShotgun() const;
  int32_t PrimaryRounds() const;
  int32_t DrawBurstLength() const;
  bool InCover() const;
  void SetRestId(int32_t id) { restAnim = id, restAnimIsHash = 0; }
  void ReplayRest();
  void YawSpineTowards(float angle);
};

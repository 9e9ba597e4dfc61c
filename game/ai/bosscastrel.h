// CCharacterRequestCastrel: the request object of Castrel (kind 17). He does
// not walk, hide or pop out: he mans a turret gun, the level entity named
// "castrel gun", and the whole fight runs here as a stage machine. The gun
// turns towards a hero and fires on its own timers; wounding Castrel moves
// the fight through seven ever faster stages; at the end the partner hero
// throws a grenade, the gun blows up, a cut-scene plays, and Castrel gets a
// last chance to draw, which the player must answer with a shot.
//
// The files: bosscastrel.cpp (the frame, the stages, hits and death),
// bosscastrel_gun.cpp (finding, turning and firing the gun, the camera).
#pragma once

#include <cstdint>

#include "game/ai/request.h"

class DestructableEntity;
class GameEntity;
class PlayerEntity;
struct ZNodeInstance;

// The process-wide tuning of the gun: turn per update (radians), seconds
// between shots and seconds between stopping on a target and firing.
extern float gunTurnStep;
extern float gunFireInterval;
extern float gunAimWait;
// The world's boss-gun flag: set while a mounted gun fight exists.
extern int32_t BossGunFlag;

// Castrel's health thresholds of stages 0 to 6; stage 7 ends below 16.
constexpr int32_t kCastrelStageThresholds[7] = {483, 414, 346, 278, 210, 142, 74};
constexpr int32_t kCastrelLastThreshold = 16;

// Castrel's last shot: the hero is killed outright (his health to 0 and his
// death run with Castrel as the killer).
void CastrelKillsHero(CharacterEntity* castrel, CharacterEntity* hero);

// The heading (0 to 2 pi) of a turn about the vertical axis, as
// zQuaternionRotationY makes it: the gun's heading is read back this way.
float YawOfRotation(const ZQuaternion& q);

// The stage the fight moves to when Castrel's health is h in stage s (s itself
// when nothing changes); stageHit tells whether the threshold was passed.
int32_t CastrelStageAfterHealth(int32_t stage, int32_t health, bool* stageHit);

class CCharacterRequestCastrel : public CCharacterRequest {
 public:
  explicit CCharacterRequestCastrel(CharacterEntity* character);
  ~CCharacterRequestCastrel() override;

  void UpdateIdle() override {}
  void UpdateFire() override;
  void UpdateGoToPoint() override {}
  void UpdateDeath() override;
  int32_t FightStage() const override { return stage; }
  void UpdateStruck() override;
  void UpdateAim() override;
  void Update() override;
  bool RequestIdle() override;
  bool RequestReload() override { return false; }
  bool RequestAim() override;
  int32_t RequestFire(CAIBase*, bool, int32_t, bool) override { return 0; }
  int32_t SetFireTarget(const ZVector* point, int32_t value) override;
  int32_t RequestStruck(const ZVector* hitPoint, const WorldHit* hit) override;
  bool RequestDeath(WorldSectorBaseBase* sector, const ZVector* shotOrigin, const WorldHit* hit) override;
  bool RequestHide(HidingPointEntity*, const ZVector*) override { return false; }
  bool UpdateHide() override { return false; }
  bool RequestPop(int32_t) override { return false; }
  bool RequestGoToPoint(const ZVector*) override { return false; }

  void FindGun();
  // The partner's run to his place in the fight (the entity linked after the
  // end point), or only his stop where there is none.
  void SendPartnerTo(GameEntity* place);
  void UpdateGun();
  void FireGun(const ZVector& aimDirection);
  void RunStage();
  void PlaceFightCamera();
  void CeilingDust();

  // Plays an entry of Castrel's name table once (or looping) on the whole-body channel.
  int32_t PlayName(int32_t index, int32_t loop, float speed = 1.0f);
  bool PlaysName(int32_t index) const;
  // The partner hero (the one the player does not control) and his request object.
  CharacterEntity* Partner() const;
  CCharacterRequest* PartnerRequest() const;

  // --- Fields, in order (after the base's) -------------------------------------
  uint8_t stageHit = 0;
  int32_t stage = 0;
  DestructableEntity* gun = nullptr;
  GameEntity* seatPoint = nullptr;
  GameEntity* heroPoint = nullptr;
  GameEntity* endPoint = nullptr;
  float gunYaw = 0.0f;
  int32_t targetPartner = 1;
  float fireTimer = 0.0f;
  uint8_t aimed = 0;
  ZVector aimDirection{0, 0, 0, 0};
  int32_t moveVoice = -1;
  // The gun's start-up loop, which runs beside the move loop and stops with it.
  int32_t startVoice = -1;
  // The gun model's "muzzle" node, looked up on the instance the gun has now
  // (never kept: the gun's instance goes when its sector streams out); null
  // when the gun has no instance or no such node.
  ZNodeInstance* GunMuzzleNode() const;
  uint8_t fadeStarted = 0;
  int32_t shotCount = 0;
  int32_t stageCounter = 0;
  // Shots at the controlled hero in the current stage (three move the stage on).
  int32_t heroShots = 0;
  uint8_t videoRequested = 0;
  // Stage 14: once the shot's fade is dark enough, the last cut-scene (once); true when asked now.
  bool PlayFinalVideoWhenFaded();
  uint8_t reportedNoGun = 0;
  // This fight holds the current camera (so that only its own hold is let go).
  uint8_t cameraHeld = 0;
  // Both turning loops of the gun stop.
  void StopGunSounds();
};

// Castrel's name table: 0 "breathe" .. 10 "notused".
extern const char* const kCastrelAnimNames[11];

// Registers the class as the request object of kind 17.
void RegisterCastrelRequest();

// CCharacterRequest: the layer between a character's AI controller and its
// body. The AI says what the character should do (go to a point, fire at a
// target, hide, evade); the request object turns each wish into animation
// channel commands, turns and spine and neck aim, and answers through
// currentRequest, which drops back to Request_None once a request has run out.
//
// Protocol: a start operation either refuses (false or 0, nothing changed, the
// caller may simply try again) or replaces the current request at once. There
// is no queue; the only held request is the one pending GoToPoint (or the
// like) that a subclass keeps while a hit reaction or an evade runs.
//
// Every AI-driven character owns one request object, made by kind when its
// model is bound (CreateCharacterRequest in request_handler.cpp) and deleted
// through the virtual destructor. The character reaches it as its
// CharacterRequestHandler: UpdateRequests once a frame after its AI, and
// RenderRequests after the AI draws.
#pragma once

#include <cstdint>

#include "engine/kernel/zmaths.h"
#include "game/characters/characterbrain.h"

class CharacterEntity;
class CAIBase;
class CCharacterRequest;
class GameEntity;
class HidingPointEntity;
class ResourceActor;
class WorldSectorBaseBase;
struct WorldHit;
struct ZNodeInstance;

// The request numbers; RequestIdName gives the text the debug view prints.
enum CharacterRequestId : int32_t {
  Request_None = 0,
  Request_Idle = 1,
  Request_Reload = 2,
  Request_Aim = 3,
  Request_Pickup = 4,
  Request_Fire = 5,
  Request_Struck = 6,
  Request_Death = 7,
  Request_Hide = 8,
  Request_Pop = 9,
  Request_GoToPoint = 10,
  Request_Peak = 11,
  Request_LookAround = 12,
  Request_Evade = 13,
  Request_Duck = 14,
  Request_Surrender = 15,
  Request_TurnToPoint = 16,
  Request_PlayAnim = 17,
  Request_Enraged = 18,
  Request_Order = 19,
  Request_Sidestep = 20,
  Request_Count = 21,
};
// "Request_None" .. "Request_Sidestep"; "Request_?" outside 0..20.
const char* RequestIdName(int32_t id);

// The body-aiming switches of bodyFlags, read by PostUpdate.
enum : uint32_t {
  BODY_YAW_SPINE = 0x01,     // yaw the spine towards the aim point (limit +-30 degrees)
  BODY_TURN = 0x02,          // turn the whole body once the aim point leaves +-31 degrees
  BODY_TURN_REPORT = 0x04,   // as BODY_TURN, and report the turn direction
  BODY_PITCH_NECK = 0x08,    // pitch the neck towards the aim point
  BODY_HOLD = 0x10,          // the aim point counts as straight ahead; no body turn
  BODY_AIM_OFF = 0x80,       // PostUpdate does nothing
};

// The zone (struck body part) of a hit record; -1 without one or when the hit
// came through a volume other than the character's hit volumes. A record
// without a volume carries the zone in its contact's triangleB.
int32_t HitZoneOf(const WorldHit* hit);

// Moves the model instance's animation on by a step (frames) between two pose
// updates, so that a body put somewhere by hand is posed there at once.
void AdvanceModelBetweenPoses(ResourceActor* model, float step);

// Which request class a character kind gets.
enum RequestClass : int32_t {
  REQUESTCLASS_ENEMY = 0,    // police, SWAT, the gangs, kind 14, the animation vessel
  REQUESTCLASS_PARTNER = 1,  // the two heroes when the AI drives them
  REQUESTCLASS_BOSS = 2,     // kinds 13, 15-18: a class of their own each
  REQUESTCLASS_NONE = 3,     // the cut-scene actor
};
RequestClass RequestClassOfKind(int32_t kind);

// The request object of a character by its kind (null for the cut-scene
// actor, and for a boss while its class is not installed). The character's
// model bind asks for it through AIControllers().
CCharacterRequest* CreateCharacterRequest(CharacterEntity* character);


class CCharacterRequest : public CharacterRequestHandler {
 public:
  explicit CCharacterRequest(CharacterEntity* character);
  CCharacterRequest(const CCharacterRequest&) = delete;
  CCharacterRequest& operator=(const CCharacterRequest&) = delete;

  // --- What the character asks of it (request_handler.cpp) --------------------
  void UpdateRequests() override { Update(); }
  void RenderRequests() override { Render(); }
  void EnterDeathRequest() override;
  int32_t ReactToHit(const ZVector& position, int32_t kind) override;
  void ReactToDeath(WorldSectorBaseBase* sector, const ZVector& position, int32_t kind) override;
  void ReactToThreat(int32_t mode, int32_t record, int32_t chance) override;
  bool DeathSlideBlocked() const override;
  void BlockDeathSlide() override;
  int32_t CurrentRequestId() const override { return currentRequest; }
  int32_t LastRequestId() const override { return lastRequest; }
  int32_t FiringMode() const override { return -1; }
  // The stage of a boss fight the request runs (Castrel's duel); 0 for the rest.
  virtual int32_t FightStage() const { return 0; }
  const char* CurrentRequestName() const override;
  void ResolveRequestBones() override { ResolveNodes(); }
  void RestartLastRequest() override { RequestLastRequestRestart(); }
  int32_t ReloadNow() override;

  // --- Updates of the requests (run by the dispatcher) ---------------------
  virtual void UpdateIdle() {}
  virtual void UpdateFire() {}
  virtual void UpdateGoToPoint() {}
  virtual void UpdateDeath() {}
  virtual void UpdateStruck() {}
  virtual void UpdateLookAround() {}
  virtual void UpdateEvade() {}
  // The aim clock: +0.1 per update; past 5.0 the request ends (and a burst
  // in progress plays its fire animation).
  virtual void UpdateAim();
  virtual void UpdateSurrender() {}
  virtual void UpdateReload() {}
  // The slerped turn towards turnTarget.
  virtual void UpdateTurnToPoint();
  virtual void UpdateEnraged() {}
  virtual void UpdatePlayAnim() {}
  virtual void UpdateSidestep() {}
  ~CCharacterRequest() override = default;

  // Once a frame: moving flag, fade-out death, UpdateFire while firing, the
  // current request's update, PostUpdate.
  virtual void Update();
  virtual void Render() {}

  // --- Start operations: refuse (false / 0, nothing changed) or replace ----
  // Re-issues the standing request recorded in lastRequest.
  virtual void RequestLastRequestRestart();
  virtual bool RequestIdle();
  // Reloads the weapon in hand at once.
  virtual bool RequestReload();
  virtual bool RequestAim();
  virtual bool RequestPickup(GameEntity* pickup);
  // targetRecord: the AI whose target block (hasTarget .. target) is fired at.
  virtual int32_t RequestFire(CAIBase* targetRecord, bool startWithAim, int32_t burstLength, bool playNow);
  virtual int32_t SetFireTarget(const ZVector* point, int32_t value);
  // The hit zone (0 when refused).
  virtual int32_t RequestStruck(const ZVector* shotOrigin, const WorldHit* hit);
  virtual bool RequestDeath(WorldSectorBaseBase* sector, const ZVector* shotOrigin, const WorldHit* hit);
  virtual bool RequestHide(HidingPointEntity* point, const ZVector* facing);
  virtual bool UpdateHide() { return false; }
  virtual bool RequestPop(int32_t direction);
  virtual void UpdatePop() {}
  virtual bool RequestGoToPoint(const ZVector* point);
  virtual void SetMoveTarget(const ZVector* /*point*/) {}
  virtual bool RequestStepToPoint(const ZVector* point);
  virtual bool RequestLookAround();
  virtual bool RequestEvade(int32_t ignored, const ZVector* threat, int32_t flags);
  virtual bool RequestDuck();
  virtual bool RequestSurrender(WorldSectorBaseBase* sector);
  virtual void RequestSidestep(int32_t /*direction*/) {}
  virtual void RequestTurnToPoint(const ZVector* point, float rate);
  // The enraged camera framing (boss kind 14).
  virtual void RequestEnraged();
  // animation: a name hash; source: the entity whose model supplies it.
  virtual bool RequestPlayAnim(uint32_t animation, GameEntity* source);
  virtual void StartWalkingFire(CAIBase* /*targetRecord*/, bool /*startWithAim*/, int32_t /*burstLength*/) {}
  virtual void StopWalkingFire() {}

  // --- Body ------------------------------------------------------------------
  // Straightens spine and neck.
  virtual void ResetBodyAim();
  virtual int32_t SpareQuery() { return 0; }
  virtual void OnSlideBlocked() {}
  // Non-zero when the move along a local offset (turned by the body heading)
  // is blocked by the world or, when asked, by a character near the segment.
  virtual int32_t IsPathBlocked(const ZVector* localOffset, float heightOffset, bool testCharacters);
  // Steers the body over the rest of the whole-body animation so that it ends
  // at position, facing direction (null: the current facing).
  virtual void BeginAnimAlign(const ZVector* position, const ZVector* direction);
  // 1 once the animation ended or the alignment is complete.
  virtual bool UpdateAnimAlign();
  virtual void SetFlags(uint32_t flags) { bodyFlags = flags; }
  // The body aiming of bodyFlags; the turn direction (-1, 0, +1) for
  // turn-on-the-spot animations.
  virtual int32_t PostUpdate();
  virtual int32_t GetEvadeType() { return 0; }
  // Slows walking and running behind whoever is in the way.
  virtual void UpdateCrowdSpeed(bool includeHeroes);

  // --- Helpers of the subclasses --------------------------------------------
  // Whether point lies strictly within halfAngleDegrees of the facing; the
  // signed angle through angle when given.
  bool IsPointWithinAngle(const ZVector* point, float* angle, float halfAngleDegrees) const;
  // Turns the body about the vertical axis towards point by at most step radians.
  void TurnTowardsPoint(const ZVector* point, float step);
  void PitchNeckToTarget();
  // Keeps a falling body clear of walls; 1 when something was hit.
  int32_t PushBodyOutOfWall();
  // The Order request (boss kind 17): the order camera and its animation.
  void StartOrderCamera();
  void OrderUpdate();
  // Bone lookups again (the character's model changed).
  void ResolveNodes();

  // --- Fields, in order -----------------------------------------------------
  CharacterEntity* character;
  int32_t crouched = 0;
  uint8_t popCrouched = 0;
  float skill = 0.0f;
  int32_t evadeEndAnim = 0;
  ZVector aimPoint{0, 0, 0, 1};
  GameEntity* fireTarget = nullptr;
  int32_t fireAnimId = 6;
  int32_t aimAnimId = 6;
  uint8_t fireCycleFlag = 0;
  int32_t burstLength = 5;
  int32_t clipAtBurstStart = 0;
  int32_t fireNow = 0;
  ZNodeInstance* spineNode = nullptr;
  ZNodeInstance* neckNode = nullptr;
  int32_t moveUrgency = 0;
  uint8_t fireQueued = 0;
  uint8_t coverFacing = 0;
  char hitAnimName[16] = {};
  int32_t coverKind = 0;
  float aimTime = 0.0f;
  float idleInterval = 0.0f;
  WorldSectorBaseBase* deathSector = nullptr;
  float turnProgress = 0.0f;
  float turnRate = 0.0f;
  float yawTarget = 0.0f;
  float yawCurrent = 0.0f;
  uint32_t bodyFlags = BODY_AIM_OFF;
  uint8_t turningInPlace = 0;
  float pitchTarget = 0.0f;
  float pitchCurrent = 0.0f;
  ZVector alignPosition{0, 0, 0, 1};
  ZVector alignDirection{0, 0, 1, 0};
  uint32_t alignAnim = 0;
  ZQuaternion alignStartOrientation{0, 0, 0, 1};
  float speedScale = 1.0f;
  uint8_t firing = 0;
  int32_t currentRequest = Request_None;
  int32_t lastRequest = Request_None;
  uint8_t slideBlocked = 0;
  // The point of TurnToPoint (what PostUpdate aims at during the turn); the
  // partner keeps its move target here.
  ZVector turnTarget{0, 0, 0, 1};
  uint8_t reloading = 0;
  int32_t popDirection = 0;  // 0 none, 1 left, 2 right, 3 up
  int32_t startHealth = 0;
  // The orientation the base turn slerps towards (kept apart from the point).
  ZQuaternion turnRotation{0, 0, 0, 1};
};

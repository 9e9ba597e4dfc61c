// CCharacterRequestEnemy: the request object of every AI-driven character
// that is neither a partner hero nor a boss with its own class (police,
// SWAT, the gangs, boss kind 14, the animation vessels). It turns the AI's
// wishes into the enemy animation set on the whole-body channel 3, with
// crouched and standing variants, bursts of fire (upper-body walking fire
// while the legs move), cover transitions, hit reactions, deaths and
// evasion.
//
// The files: enemyrequest.cpp (construction, the per-frame overrides, idle,
// aim, reload, fire and walking fire, turning, looking around, duck,
// sidestep, scripted animations), enemyrequest_move.cpp (going to a point,
// steps, hiding and popping out of cover), enemyrequest_hit.cpp (hits,
// deaths, the body's fade and surrender), enemyrequest_evade.cpp (evasion),
// enemyrequest_tables.cpp (the numbers the choices are made from).
//
// CreateEnemyRequest makes one for a character; the request hooks create it
// by kind when the character's model is bound.
#pragma once

#include <cstdint>

#include "game/ai/request.h"
#include "game/fx/effecthandle.h"

class CAIBase;

// A GoToPoint or Surrender that arrived while a hit reaction or an evade ran;
// issued when that request ends.
struct EnemyPendingRequest {
  uint8_t set = 0;
  int32_t id = Request_None;
  ZVector point{0, 0, 0, 1};
  WorldSectorBaseBase* sector = nullptr;
};

class CCharacterRequestEnemy : public CCharacterRequest {
 public:
  explicit CCharacterRequestEnemy(CharacterEntity* character);
  ~CCharacterRequestEnemy() override = default;

  // --- Updates -----------------------------------------------------------------
  void UpdateIdle() override;
  void UpdateFire() override;
  void UpdateGoToPoint() override;
  void UpdateDeath() override;
  void UpdateStruck() override;
  void UpdateLookAround() override;
  void UpdateEvade() override;
  void UpdateAim() override;
  void UpdateSurrender() override;
  void UpdateReload() override;
  void UpdateTurnToPoint() override;
  void UpdatePlayAnim() override;
  void UpdateSidestep() override;
  void Update() override;

  // --- Start operations ------------------------------------------------------
  bool RequestIdle() override;
  bool RequestReload() override;
  bool RequestAim() override;
  int32_t RequestFire(CAIBase* targetRecord, bool startWithAim, int32_t burstLength, bool playNow) override;
  int32_t SetFireTarget(const ZVector* point, int32_t value) override;
  int32_t RequestStruck(const ZVector* shotOrigin, const WorldHit* hit) override;
  bool RequestDeath(WorldSectorBaseBase* sector, const ZVector* shotOrigin, const WorldHit* hit) override;
  bool RequestHide(HidingPointEntity* point, const ZVector* facing) override;
  bool UpdateHide() override;
  bool RequestPop(int32_t direction) override;
  void UpdatePop() override;
  bool RequestGoToPoint(const ZVector* point) override;
  bool RequestStepToPoint(const ZVector* point) override;
  bool RequestLookAround() override;
  bool RequestEvade(int32_t ignored, const ZVector* threat, int32_t flags) override;
  bool RequestDuck() override;
  bool RequestSurrender(WorldSectorBaseBase* sector) override;
  // direction: 0 random, 1 right, 2 left.
  void RequestSidestep(int32_t direction) override;
  // The enemy keeps the point itself and lets the body aiming turn the body.
  void RequestTurnToPoint(const ZVector* point, float ignored) override;
  bool RequestPlayAnim(uint32_t animation, GameEntity* source) override;
  void StartWalkingFire(CAIBase* targetRecord, bool startWithAim, int32_t burstLength) override;
  void StopWalkingFire() override;

  // --- Body --------------------------------------------------------------------
  void OnSlideBlocked() override;
  void SetFlags(uint32_t flags) override;
  int32_t PostUpdate() override;
  int32_t GetEvadeType() override { return evadeType; }
  // The base crowd step without heroes, plus the stuck check of a walker that
  // does not get anywhere.
  void UpdateCrowdSpeed(bool ignored) override;
  // The upper-body burst while the legs move (only UpdateFire calls it).
  virtual int32_t UpdateWalkingFire();

  // --- Evasion -------------------------------------------------------------------
  // The animation of the chosen evade, or kNoEvadeAnim; the blend through blend.
  int32_t GetEvadeAnimation(float* blend);
  int32_t ChooseEvadeType();
  int32_t ChooseEvadeDirection();
  bool IsEvadeDirectionClear(int32_t direction, float distance);

  // A whole-body animation that keeps the character's heading although the
  // animation's root turns (deaths; with hold, the rest after a scripted animation).
  void PlayBodyAnim(int32_t id, bool hold);

  // --- Conditions every request checks -----------------------------------------
  CAIBase* AI() const;
  // Dying or surrendered (by the AI's state or by the current request).
  bool OutOfAction() const;
  // A step to a near point is aligning the body.
  bool Stepping() const { return currentRequest == Request_GoToPoint && stepMove != 0; }
  bool Rolling() const { return currentRequest == Request_Evade && evadeType == 2; }
  // Whether channel 3 plays the enemy animation id (the character's variant of it).
  bool Plays(int32_t id) const;
  // Whether channel 3 plays the animation of that name hash.
  bool PlaysHash(uint32_t hash) const;
  // Whether the AI sees either hero.
  bool SeesHero() const;
  // Attribute cell of the AI's row (0 without an AI or a table).
  float Attribute(int32_t column) const;

  // --- Fields, in order (after the base's) -------------------------------------
  EnemyPendingRequest pendingRequest;
  uint8_t firstIdle = 1;
  uint8_t walkingFire = 0;
  uint8_t evadeFire = 0;
  uint8_t stepMove = 0;
  float evadeCooldown = 0.0f;
  int32_t evadeDirection = 0;
  int32_t previousEvadeDirection = 0;
  int32_t evadeType = 0;
  ZVector threatPoint{0, 0, 0, 1};
  uint8_t mirrorNextEvade = 0;
  uint8_t evadeFlags = 0;
  uint32_t phaseAnim = 0;
  ZVector hitPosition{0, 0, 0, 1};
  uint32_t oneShotAnim = 0;
  uint32_t preDuckAnim = 0;
  float surrenderFadeDelay = 0.0f;
  float deathFadeDelay = 0.0f;
  // The head-shot spray: the body owns it, and it ends when the body goes.
  EffectHandle headSpray;
  float evadeDelay = 0.0f;
  int32_t evadeDelayRunning = 0;
  uint8_t deathSlide = 0;
  uint8_t altStance = 0;
  int32_t breatheId = 6;
  // The animation to return to after a turn on the spot: an enemy id, or a
  // name hash when restAnimIsHash (the animation before a duck); -1 none.
  int32_t restAnim = -1;
  uint8_t restAnimIsHash = 0;
  float struckCooldown = 0.0f;
  float moveSamples[10] = {};
  int32_t moveSampleCount = 0;
  ZVector lastSamplePosition{0, 0, 0, 1};
  float fallTimer = 0.0f;
  ZVector groundNormal{0, 1, 0, 1};
  // The hit reaction being played (its name hash).
  uint32_t struckAnim = 0;
  // The first flinch of a character's life ends in an evade.
  uint8_t flinchedOnce = 0;
};

// Makes the enemy request object of a character (null when it cannot be allocated).
CCharacterRequest* CreateEnemyRequest(CharacterEntity* character);


// Set when an enemy's body has faded out; the level's "any enemy dead"
// condition reads and clears it.
extern int32_t AnyEnemyDiedFlag;


// The boss helicopter: a combat helicopter that arrives over a rooftop arena
// along its start spline, circles the heroes firing two mini-guns, makes
// strafing fly-overs, rises from below the arena's edge, breaks off at half
// health for a short cinematic, fights on with mini-guns and rockets, and at
// zero health flies its death route exploding, after which the stage ends
// with a video.
//
// Everything it does comes from its own state machine (bossheli.cpp). Its
// routes are the spline nodes among its level node's children, found by
// name. The flight model is in bossheli_flight.cpp, the attack patterns in
// bossheli_attack.cpp, the guns and rockets in bossheli_weapons.cpp and its
// own particle effects (rotor dust, sparks, rocket smoke) in bossheli_fx.*.
// Main thread only, inside the world's update and draw.
#pragma once

#include <cstdint>

#include "game/characters/bossheli_fx.h"
#include "game/entities/vehicle.h"
#include "game/fx/effecthandle.h"
#include "game/shell/utilarray.h"
#include "game/world/regions.h"

class CProjectile;
class SplineEntity;
struct WorldHit;
struct WorldRay;
struct ZNodeInstance;

// The role bit of the boss helicopter (the bullet rules of the other
// shooters tell it apart by it).
constexpr uint32_t EKF_BOSSHELICOPTER = 0x8000000;

enum BossHelicopterState : int32_t {
  HELI_NONE = 0,
  HELI_MOVING_INTO_POSITION = 1,
  HELI_ATTACK_ROUND1 = 2,
  HELI_MID_FIGHT_TRANSITION = 3,
  HELI_ATTACK_ROUND2 = 4,
  HELI_DYING = 5,
  HELI_FINISHED = 6,
};
enum BossHelicopterSubState : int32_t {
  HELISUB_NONE = 0,
  HELISUB_CIRCLING = 1,
  HELISUB_FLY_OVER = 2,
  HELISUB_RANDOM_SPAWN = 3,
  HELISUB_DEATH_MOVING = 4,
  HELISUB_DEATH_EXPLODING = 5,
};
extern const char* const BossHelicopterStateNames[7];
extern const char* const BossHelicopterSubStateNames[6];

// The model's nodes, in table order.
enum : int32_t {
  HELINODE_TOP_ROTOR, HELINODE_BOTTOM_ROTOR, HELINODE_LEFT_MINI_GUN, HELINODE_RIGHT_MINI_GUN,
  HELINODE_LEFT_MUZZLE, HELINODE_RIGHT_MUZZLE, HELINODE_LEFT_MISSILE, HELINODE_RIGHT_MISSILE, HELINODE_COUNT,
};
extern const char* const BossHelicopterNodeNames[HELINODE_COUNT];
// The helicopter's sounds, in table order (only the two loops keep a slot).
enum : int32_t {
  HELISOUND_ROTOR_LOOP, HELISOUND_GUN_LOOP, HELISOUND_GUN_START, HELISOUND_GUN_STOP, HELISOUND_ROCKET_FIRE_1,
  HELISOUND_ROCKET_FIRE_2, HELISOUND_ROCKET_FIRE_3, HELISOUND_ROCKET_EXPLODE_1, HELISOUND_ROCKET_EXPLODE_2,
  HELISOUND_COUNT,
};
extern const char* const BossHelicopterSoundNames[HELISOUND_COUNT];
// The name hashes of both tables, made on the first construction.
extern uint32_t BossHelicopterNodeCrcs[HELINODE_COUNT];
extern uint32_t BossHelicopterSoundCrcs[HELISOUND_COUNT];

struct HeliMiniGun {
  enum : int32_t { IDLE = 0, SPINNING_UP = 1, FIRING = 2, SPINNING_DOWN = 3 };
  int32_t state = IDLE;
  int32_t index = 0;
  float spinTimer = 0.0f;  // 1 down to 0 during spin-up and spin-down
  float spinRate = 0.0f;   // lost per sixtieth of a second
  ZNodeInstance* muzzleNode = nullptr;
  ZNodeInstance* gunNode = nullptr;  // turned by hand to spin the barrels
  float barrelAngle = 0.0f;
  float barrelSpeed = 0.0f;  // radians per sixtieth of a second
  bool fireRequest = false;
};

struct HeliRocketPod {
  enum : int32_t { IDLE = 0, ARMING = 1, FIRING = 2, DISARMING = 3 };
  int32_t state = IDLE;
  int32_t index = 0;
  float timer = 0.0f;
  float rate = 0.0f;
  ZNodeInstance* missileNode = nullptr;
  bool fireRequest = false;
};

// What the helicopter's cinematics ask of the stage: the HUD and the
// subtitles fade out (on) or in (off) over 0.5 s and the stage's cut-scene
// overlay set fades in (on) or out (off). The stage hands it over when it
// makes a helicopter (SetBossHelicopterStage); without one (the default) a
// cinematic changes nothing on screen.
class BossHelicopterStage {
 public:
  virtual void CinematicPresentation(bool on) = 0;
  // The HUD's boss bar: the helicopter's health under its name.
  virtual void ShowBossBar(GameEntity* boss, const char* name) = 0;

 protected:
  ~BossHelicopterStage() = default;
};
void SetBossHelicopterStage(BossHelicopterStage* stage);

class BossHelicopterEntity : public VehicleEntity {
 public:
  static constexpr int16_t kStartHealth = 4500;
  static constexpr float kArrivalRange = 200.0f;  // squared: 40000
  // The death flight's camera: one stage's geometry.
  static constexpr float kDeathCameraEye[3] = {11057.0f, 2112.0f, 417.0f};

  explicit BossHelicopterEntity(const char* name);
  ~BossHelicopterEntity() override;
  void OnLoad(CTWorld* world, int pass) override;
  // The model bound / released: the nodes, the routes, the arena outline,
  // the weapons and the effects.
  void OnSectorActivated() override;
  void OnSectorDeactivated() override;
  void Update() override;
  void Render() override;
  void RenderPass3() override;
  // Its canopy stops no shot: hits on the glass land on the body.
  int32_t CollideRay(const ZVector&, const ZVector&, ZContact*, int32_t) override { return 0; }
  // Only direct hits count: a shot's contact record. Blasts and scripted
  // damage (no contact) are ignored.
  int32_t TakeDamage(float amount, int32_t damageKind, GameEntity* source) override;
  int32_t TakeShot(float amount, GameEntity* source, const ZVector& origin, const WorldHit& hit) override;
  // Health run out: the helicopter's own death flight takes over (it stays
  // in the world, flying and drawn, until the stage ends).
  void Destroy() override {}
  // The damage rule with the hit's contact (null: nothing happens).
  int32_t TakeHit(float amount, int32_t damageKind, GameEntity* source, const WorldHit* hit);

  // One frame after the model part (rotors, nodes): the state machine, the
  // flight, the weapons, the loop sounds and the effects. Tests run it
  // without a model.
  void Step();

  // --- State machine (bossheli.cpp) ---
  void ChangeState(int32_t s);
  void UpdateState();
  void EnterMovingIntoPosition();
  void UpdateMovingIntoPosition();
  void EnterAttackRound1();
  void UpdateAttackRound();
  void EnterMidFightTransition();
  void UpdateMidFightTransition();
  void EnterAttackRound2();
  void EnterDying();
  void UpdateDying();
  void EnterFinished();
  void CollectChildSplines();
  // "StartSpline" (0) or "ArcSpline" (1) among the child splines, or null.
  SplineEntity* FindSpline(int32_t index);
  // The child spline whose name holds the text (case-sensitive) with control
  // point 0 nearest the point, the first of equals; null when none.
  SplineEntity* FindNearestSplineNamed(const char* text, const ZVector& point);
  void UpdateSounds();
  void SpawnExplosion(float scaleBase, float scaleSpread);
  void SetCinematic(bool on);
  void HoldCamera(const ZVector& eye, const ZVector& lookAt);
  void ReleaseCamera();
  // The hero's position and height (false without a hero: the helicopter's own place).
  bool Hero(ZVector* position, float* height = nullptr, bool* crouched = nullptr) const;
  // A model node's world position (the entity's place without the node).
  ZVector NodeWorld(int32_t node) const;
  // A model node's position in the model (the origin without the node).
  ZVector NodeLocal(int32_t node) const;
  ZVector MuzzleMidpoint() const;
  // The model's world matrix (the entity's placement without a model).
  void ModelMatrix(ZMatrix* out) const;
  // The model instance placed where the entity is and its node matrices made
  // (nothing without a model).
  void RefreshModel();
  // "enginesmoke" on a node, following it until the model goes.
  void StartEngineSmoke(int32_t node);

  // --- Attack patterns (bossheli_attack.cpp) ---
  void StartCirclingAttack();
  void UpdateCirclingAttack();
  void StartFlyOverAttack();
  void StartFlyOverPass(bool first);
  void UpdateFlyOverAttack();
  void StartFlyOverExit();
  void StartRandomSpawnAttack();
  void UpdateRandomSpawnAttack();
  // The next aim height above the hero: a draw times 0.75 of his height, halved while he crouches.
  void UpdateAimHeight();

  // --- Flight model (bossheli_flight.cpp) ---
  void PauseFor(float seconds);
  void SetFlightTargets(float accel, float speed);
  void FollowSpline(SplineEntity* route, bool forward, float speed);
  void FollowSplineTo(SplineEntity* route, int32_t index, float speed);
  void FlyToPoint(const ZVector& point);
  int32_t PickRandomControlPoint(SplineEntity* route, const ZVector& point, float maximumDistance);
  static float TurnAngleTowards(float current, float target, float step);
  static void MoveTowardsClamped(const ZVector& target, ZVector* current, float horizontalStep, float verticalStep);
  void UpdateDrift();
  void UpdateFlight();
  void StepAlongSpline(ZVector* target);
  void Steer(const ZVector& target);
  void ApplyMove();
  void UpdateOrientation();
  void OrientToAim();
  void OrientToFlight();

  // --- Weapons (bossheli_weapons.cpp) ---
  void InitWeapons();
  void InitMiniGuns();
  void InitRocketPods();
  void InitAim();
  void UpdateWeapons();
  void UpdateMiniGuns();
  void UpdateRocketPods();
  void StartMiniGuns();
  void StopMiniGuns();
  void StartRockets();
  void StopRockets();
  void SetAimTarget(const ZVector& point, const ZVector& offset);
  void FireMiniGun(HeliMiniGun& gun);
  void ProcessMiniGunHits(int32_t count, WorldHit* hits, const WorldRay& ray);
  void FireRocket(HeliRocketPod& pod);

  // --- Effects (bossheli_fx.cpp) ---
  void CreateEffects();
  void DestroyEffects();
  void UpdateEffects();
  void RenderEffects();
  void AttachSmokeTrail(CProjectile* missile);
  void UpdateSmokeTrail(HeliSmokeTrail& slot);

  // --- Fields ---
  ZNodeInstance* nodes[HELINODE_COUNT] = {};
  bool bound = false;  // the model instance is bound
  bool invulnerable = false;
  struct Rotor {
    float angle = 0.0f;
    float speed = 0.0f;
  } rotors[2];
  float rotorVolume = 1.0f;
  struct SoundSlot {
    bool playing = false;
    bool enabled = true;
    int32_t voice = -1;
  } soundSlots[HELISOUND_COUNT];
  ZVector rotorPosition{0, 0, 0, 1};

  // Flight block.
  SplineEntity* spline = nullptr;
  float splineParam = 0.0f;
  bool splineForward = true;
  ZVector splineEnd{0, 0, 0, 1};
  int32_t splineEndIndex = 0;
  float splineSpeed = 0.0f;
  ZVector flyToPoint{0, 0, 0, 1};
  int32_t moveMode = 0;  // 0 none, 1 spline, 2 point
  ZVector displacement{0, 0, 0, 1};
  ZVector velocity{0, 0, 0, 1};
  ZVector acceleration{0, 0, 0, 1};
  float speed = 0.0f;
  float headingSpeed = 0.0f;  // horizontal speed: gates the flight orientation
  float drag = 0.01f;
  float accelFactor = 0.15f, accelFactorTarget = 0.15f;
  float maxSpeed = 15.0f, maxSpeedTarget = 15.0f;
  float pauseTime = 0.0f;
  float timeSinceHalt = 0.0f;
  ZVector holdPoint{0, 0, 0, 1};
  ZVector steerTarget{0, 0, 0, 1};
  bool movingTo = false, arrived = false, paused = false;
  // Orientation block.
  int32_t orientMode = 0;  // 0 none, 1 face the aim point, 2 face the flight
  ZQuaternion targetRotation{0, 0, 0, 1};
  float slerpRate = 0.25f;
  float roll = 0.0f, rollTarget = 0.0f;
  bool orientEnabled = true;

  UtilArray<SplineEntity*> childSplines;
  int32_t state = HELI_NONE;
  int32_t subState = HELISUB_NONE;
  float stateTimer = 0.0f;

  // Drift block.
  ZVector driftOffset{0, 0, 0, 1};
  ZVector driftTarget{0, 0, 0, 1};
  float driftStrength = 0.015f;
  float driftTimer = 0.0f;

  // Weapon block.
  bool armed = false;
  bool miniGunsFiring = false, rocketsFiring = false;
  HeliMiniGun miniGuns[2];
  float shotTimer = 0.0f;
  int32_t nextGun = 0;
  HeliRocketPod rocketPods[2];
  float rocketTimer = 0.0f;
  int32_t nextPod = 0;
  ZVector aimOffsetDesired{0, 0, 0, 1}, aimOffsetSmoothed{0, 0, 0, 1};
  ZVector aimPointDesired{0, 0, 0, 1}, aimPointSmoothed{0, 0, 0, 1};

  // Attack block.
  int32_t circlingCount = 0;
  float jitterTimer = 0.0f, heightTimer = 0.0f;
  float aimHeight = 0.0f;
  ZVector aimNodeOffset{0, 0, 0, 1};
  float weaponSwitchTimer = 0.0f;
  int32_t weaponMode = 0;  // 0 none, 1 mini-guns, 2 rockets
  float burstTimer = 0.0f;
  bool burstOn = false;
  int32_t flyOverPhase = 0;  // 1 approach, 2 attack run, 3 exit
  SplineEntity* flyOverSpline = nullptr;
  bool runStarted = false;
  int32_t passesLeft = 0;

  float transitionBlastTimer = 0.0f;
  ZVector transitionCamera{0, 0, 0, 1};
  ZVector transitionLookAt{0, 0, 0, 1};
  SplineEntity* deathSpline = nullptr;
  float deathBlastTimer = 0.0f;
  HeliDustEmitter* dustEmitter = nullptr;
  HeliSparkEmitter* sparkEmitter = nullptr;
  HeliSmokeTrail smokeTrails[HeliSmokeTrail::kSlots];
  Region roofRegion;

  // The health thresholds of the fight (half and quarter of the start health).
  int32_t halfHealth = kStartHealth / 2, quarterHealth = kStartHealth / 4;
  // The "enginesmoke" effects started on nodes, with the points they follow.
  struct SmokeAnchor {
    EffectHandle effect;
    int32_t node = -1;
    ZVector position{0, 0, 0, 1};
    ZQuaternion rotation{0, 0, 0, 1};
    ZVector scale{1, 1, 1, 1};
  } smokeAnchors[3];
  // Rounds and rockets fired so far (the log's and the tests' count).
  int32_t roundsFired = 0, rocketsFired = 0;
  // A missing route is logged once per name.
  uint32_t missingRoutesLogged = 0;
  bool holdingCamera = false;
  // The cinematic switch is on (the helicopter set the world's cut-scene flag).
  bool cinematic = false;
};

// A unit draw of the shared generator (0..1).
float HeliUnitRandom();

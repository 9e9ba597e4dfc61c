// The ambient birds of the levels: seagulls and pigeons that perch or walk
// about their home, take fright at the player or a loud noise, fly off into
// their airspace, circle there and come back to land; a shot kills them with
// a puff of feathers and blood, and they fall, bounce and fade out.
#pragma once

#include <cstdint>

#include "engine/kernel/zmaths.h"
#include "game/entities/props.h"

class CTWorldNode;
struct ZAnimSegment;

enum BirdState : int32_t {
  BIRD_UNSTARTED = 0,
  BIRD_PERCHED = 1,
  BIRD_WALKING = 2,
  BIRD_TAKEOFF = 3,
  BIRD_LANDING = 4,
  BIRD_FLYING = 5,
  BIRD_DEAD = 6,
  BIRD_GONE = 7,
  BIRD_DEATHFALL = 8,
  BIRD_DEATHGROUND = 9,
  BIRD_FLYAWAY = 10,
};

// Per bird type: turn rates, climb, and the time ranges (seconds).
struct BirdTypeParams {
  float turnRate;           // in flight, radians per second
  float flyAwayTurnRate;    // radians per second
  float climbAcceleration;  // hundreds of units per second squared
  float maxClimbSpeed;      // hundreds of units per second
  float walkTime[2];
  float pauseTime[2];
  float groundTime[2];  // before taking off
  float flightTime[2];  // before landing
};
// Row 0 seagulls, row 1 pigeons.
extern const BirdTypeParams kBirdTypeParams[2];

// A noise the AI heard last frame, as the birds see it.
struct BirdHeardEvent {
  ZVector position;
  int32_t kind;
};

// What the birds need of the systems above them (the AI's sound board, the
// heroes). The stage hands its one over at start-up; without one (the
// default) the birds hear nothing and see no hero.
class BirdSurroundings {
 public:
  // The events of the AI's sound board from the last frame; the number written.
  virtual int32_t HeardEvents(BirdHeardEvent* out, int32_t capacity) = 0;
  // The hero the player controls (either of the two), or null: he scares the
  // birds on the ground and a bird shot there turns to face him.
  virtual GameEntity* ControlledHero() = 0;

 protected:
  ~BirdSurroundings() = default;
};
void SetBirdSurroundings(BirdSurroundings* surroundings);

class BirdEntity : public DestructableEntity {
 public:
  // The entity kind flag of birds.
  static constexpr uint32_t kKindFlag = 0x2000000;
  // The largest wander distance taken from a level, in hundreds of units: a
  // million units, far beyond any stage, whose square is still a modest float.
  static constexpr float kMaxWanderDistance = 10000.0f;

  explicit BirdEntity(const char* name);
  void OnLoad(CTWorld* world, int pass) override;
  void Update() override;
  void Render() override;
  // Shot or blown up: feathers, blood, the fall and the kill count.
  void Destroy() override;
  int32_t TakeDamage(float amount, int32_t damageKind, GameEntity* source) override;

  void ChangeState(int32_t next);
  // Back to its first state: perched or walking, facing as placed.
  void Start();
  // One frame of the state machine (the update without the base's).
  void Step(float dt);

  ZVector home{0, 0, 0, 1};
  ZVector target{0, 0, 0, 1};
  float wanderRadius = 0.0f, wanderRadiusSq = 0.0f;
  float stateTimer = 0.0f, stateDuration = 0.0f;
  float pauseTimer = 0.0f, walkTimer = 0.0f;
  float flightSpeed = 0.0f;  // hundreds of units per second
  float retargetTimer = 0.0f, glideTimer = 0.0f;
  float fadeTimer = 0.0f;
  ZVector velocity{0, 0, 0, 0};
  float landingDeceleration = 0.0f;
  float restSpeedSq = 22500.0f;
  int32_t state = BIRD_UNSTARTED;
  int32_t walkPhase = 0;     // 0 walking, 2 pausing
  int32_t takeOffPhase = 0;  // 0 turning, 1 taking off
  int32_t landingPhase = 0;  // 0 approaching, 1 turning home, 2 descending
  int32_t flapping = 0;
  ZVector threat{0, 0, 0, 1};
  int32_t birdType = 0;
  const BirdTypeParams* params = &kBirdTypeParams[0];
  int32_t voice = -1;
  ZQuaternion flyAwayTurn{0, 0, 0, 1};
  float climbSpeed = 0.0f;
  float opacity = 1.0f;
  float animationSpeed = 1.0f;  // a seagull's wings beat faster on a steep climb
  // Set from the level's class at load.
  int32_t startPerched = 0;
  CTWorldNode* safeFlyingZone = nullptr;
  CTWorldNode* takeOffAndLandZone = nullptr;
  // Where the shot that killed it came from.
  ZVector shotFrom{0, 0, 0, 1};
  bool shotFromKnown = false;
  // The one-shot animation playing (null: none or finished).
  const ZAnimSegment* oneShot = nullptr;
  // The model's flags (ResourceActorFlags): RAF_ROOTMOTION once it lies dying
  // on the ground, so that the death animation's own movement carries it.
  uint32_t modelFlags = 0;

  // Shared steps (public for the tests of the rules).
  ZVector PickWanderPoint();
  ZVector PickZonePoint(bool takeOffZone);
  void StartFlightLeg(bool takeOffZone);
  void TurnTowardTarget(float dt);
  float MoveToward(float dt, float gain);
  bool FindScaryEvent();
  void FallStep(float dt);
  ZVector Facing() const;
  // One update of the model's animation by the frame factor (60ths of a
  // second); with RAF_ROOTMOTION the root's movement moves the bird.
  void AdvanceModel(float frames);

 private:
  float Range(const float r[2]) const;
  bool PlayAnim(const char* name, bool loop, bool stopFirst);
  bool OneShotDone() const;
  void PlaySound(const char* name, float distance);
  void PlaceVolume();
};

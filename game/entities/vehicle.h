// Parked vehicles and the flying helicopter prop. A vehicle's tyres burst
// when shot (once each) and let the body sag and rock on a simple spring
// suspension; damage brings smoke at a half and at a quarter of its health,
// and the blow that would kill a car or van sets it on fire instead: it
// explodes 8 s later. A helicopter flies round its path with a rotor sound.
#pragma once

#include <cstdint>
#include <vector>

#include "game/entities/glasspanes.h"
#include "game/entities/props.h"
#include "game/fx/effecthandle.h"
#include "game/tovenar/texp_classes.h"

class CEffect;
class SplineEntity;
struct ZNodeInstance;

enum VehicleFireState : int32_t { VEHICLE_NOT_BURNING = 0, VEHICLE_BURNING = 1, VEHICLE_BURNT_OUT = 2 };

// One wheel's spring: end A (the body) and end B (the wheel), stepped once an
// update. At rest every value is 0 but B's position and the rest length (15).
struct VehicleSpring {
  float positionA = 0.0f, velocityA = 0.0f, accelerationA = 0.0f;
  float positionB = 15.0f, velocityB = 0.0f, accelerationB = 0.0f;
  float impulseB = 0.0f;
  float restLength = 15.0f;
  float separation = 0.0f;
  // One step; true while either end still moves.
  bool Step();
};

class VehicleEntity : public ExplodableEntity {
 public:
  enum Part { PART_HEART, PART_CHASSIS, PART_WHEEL_FL, PART_WHEEL_FR, PART_WHEEL_RL, PART_WHEEL_RR, PART_COUNT };
  static constexpr int32_t kWheels = 4;
  static constexpr float kBurnSeconds = 8.0f;
  static constexpr float kFullTyre = 12.0f;
  static constexpr int32_t kTyreSurface = 18;

  explicit VehicleEntity(const char* name);
  ~VehicleEntity() override;
  void OnLoad(CTWorld* world, int pass) override;
  void Update() override;
  void OnSectorActivated() override;
  void OnSectorDeactivated() override;
  int32_t TakeDamage(float amount, int32_t damageKind, GameEntity* source) override;
  void RenderPass3() override;
  // The glass answers rays (each contact with its pane's index); sweeps pass.
  int32_t CollideRay(const ZVector& start, const ZVector& vector, ZContact* contacts, int32_t capacity) override;

  // The glass of the model's nodes named as windscreens, windows, lights,
  // siren and canopy, each node a pane in its own space that follows the
  // node. A pane broken earlier is not made again; cracks come back silently.
  void CreateGlass();
  void DeleteGlass();
  static const char* const kGlassNodeNames[14];
  std::vector<GlassSystem*> glassPanes;
  std::vector<GlassPaneRecord> paneRecords;
  uint8_t glassRecordsPending = 1;
  CollisionVolume* glassVolume = nullptr;

  // The shot landed on wheel i (0-3) on a surface of this type: a tyre
  // bursts once. True when it burst now.
  bool BurstTyre(int32_t wheel, int32_t surface, const ZVector& point);
  void SetFireState(int32_t state);
  void UpdateFire(float frameTime);
  // The springs of an active suspension, once an update.
  void UpdateSuspension();
  // Flat tyres sink, and the chassis and heart turn with the springs and tyres.
  void UpdateBodyPose(float frameFactor);
  // Whether this vehicle's type takes the smoke and fire sequence (0, 1; not 2).
  bool Burns() const;
  const texp_VehicleEntity* Properties() const;
  // The wheel (0-3) a hit's node is, or -1.
  int32_t WheelOfNode(const ZNodeInstance* node) const;

  ZNodeInstance* partNodes[PART_COUNT] = {};
  uint8_t tyresChanged = 0, springsMoved = 0, suspensionActive = 0;
  VehicleSpring springs[kWheels];
  struct Tyre {
    float height = kFullTyre;
    uint8_t burst = 0;
  } tyres[kWheels];
  float bodySize[4] = {300.0f, 150.0f, 200.0f, 1.0f};
  std::vector<EffectHandle> smokeEffects;
  std::vector<EffectHandle> fireEffects;
  int32_t smokeColumns = 0;  // smoke columns started since the model was bound
  int32_t fireState = VEHICLE_NOT_BURNING;
  float burnTimer = 0.0f;
  GameEntity* fireAttacker = nullptr;
  int32_t burningVoice = -1;

 private:
  void StartBurning();
  void StopBurning();
  void StartSmoke();
  void StopSmoke();
  // A point of the body (vehicle space) in the world.
  ZVector WorldPoint(float x, float y, float z) const;
  void FindPartNodes();
  // After a damage stage swapped the model: parts, panes and the mesh that
  // follows the model are bound to the new one.
  void RebindToModel();
  // A shot on a pane: cracked or broken, the glass stops it.
  void ShootPane(int32_t pane, const ZVector& origin, const ZVector& point);
};

class HelicopterEntity : public DestructableEntity {
 public:
  static constexpr float kSpeed = 20.0f;
  explicit HelicopterEntity(const char* name);
  ~HelicopterEntity() override;
  void OnLoad(CTWorld* world, int pass) override;
  void Update() override;
  // One update's flight along the path (null: stays).
  void Fly();
  SplineEntity* path = nullptr;
  int32_t rotorVoice = -1;
};

// The attack helicopters' draw: a warm light from one side (127, 70, 30) and
// a dark tint (64) in place of the level's lights, without fog.
struct ActorLightParameters;
ActorLightParameters HelicopterLight();
void DrawInHelicopterLight(DestructableEntity* helicopter);

// The body's tilt about one axis from a pair of lever terms: the
// mean of atan2(lever, -a / 2) and atan2(lever, b / 2), turned a quarter back.
float VehiclePoseAngle(float lever, float a, float b);

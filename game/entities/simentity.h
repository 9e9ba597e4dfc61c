// Physics-driven objects a level places: a SimulationEntity marker owns one
// rigid-body simulation; its children are SimulationBodyEntity props (a
// destructable model driven by one body) and SimulationJointEntity markers
// joining two bodies or a body and the world. Bodies sleep until a shot, a
// death or a joint partner wakes them; a simulation whose bodies all sleep is
// not stepped at all.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/physics/zphysics.h"
#include "game/entities/nodeentities.h"
#include "game/entities/props.h"
#include "game/tovenar/texp_classes.h"

class SimulationBodyEntity;
class SimulationJointEntity;

class SimulationEntity : public NodeFirstEntity<CTWorldNodeRefPoint> {
 public:
  SimulationEntity();
  ~SimulationEntity() override;
  void Resolve(CTWorld* world, int pass) override;
  // One frame: steps the simulation by the clamped frame factor's 1/60 s
  // when the node is enabled and any body is awake. True when it stepped.
  bool Step(float frameFactor);
  void AddBody(SimulationBodyEntity* body);
  void RemoveBody(SimulationBodyEntity* body);
  void AddJoint(SimulationJointEntity* joint);
  // Whether every body of the list is asleep (true for none).
  bool AllAsleep() const;

  ZSimulation* simulation = nullptr;
  int32_t stepFlags = 0;
  uint32_t stepWord = 0;
  uint8_t created = 0;
  std::vector<SimulationBodyEntity*> bodies;
  std::vector<SimulationJointEntity*> joints;
  ZBody* ground = nullptr;

 private:
  void CreateGroundPlane();
};

class SimulationBodyEntity : public DestructableEntity {
 public:
  explicit SimulationBodyEntity(const char* name);
  ~SimulationBodyEntity() override;
  void Update() override;
  // The body is made when the model is bound and goes with it.
  void OnSectorActivated() override;
  void OnSectorDeactivated() override;
  int32_t TakeDamage(float amount, int32_t damageKind, GameEntity* source) override;

  // Makes the geometry and the body from the model's bounds (false when the
  // shape kind makes none) and joins the parent marker's simulation.
  bool CreateBody(const float extents[3]);
  void DestroyBody();
  // Wakes the body and, through its joints, their bodies.
  void WakeUp();
  bool Asleep() const;
  // The properties (null for a node without the class).
  const texp_SimulationBodyEntity* Properties() const;

  ZBody* body = nullptr;
  ZController controller{};
  uint8_t controllerMade = 0;
  uint8_t attached = 0;
  uint8_t inSimulation = 0;
  ZVector shotForce{0, 0, 0, 0};
  ZVector shotOffset{0, 0, 0, 0};
  std::vector<SimulationJointEntity*> joints;
  SimulationEntity* owner = nullptr;

  // Gives the pushed body its shot once, from inside the step.
  static void ShotForceCallback(ZBody* body, uint32_t);

 private:
  void SyncCollisionVolume();
};

class SimulationJointEntity : public NodeFirstEntity<CTWorldNodeRefPoint> {
 public:
  SimulationJointEntity();
  ~SimulationJointEntity() override;
  void Resolve(CTWorld* world, int pass) override;
  // Creates the engine joint (false for a joint type outside 0-7).
  bool CreateJoint();
  void WakeBodies();
  bool Uses(const SimulationBodyEntity* b) const { return b != nullptr && (b == body1 || b == body2); }

  ZJoint* joint = nullptr;
  SimulationBodyEntity* body1 = nullptr;
  SimulationBodyEntity* body2 = nullptr;
  uint8_t added = 0;
  SimulationEntity* owner = nullptr;
};

// The engine joint type of a level joint type, with its parameters (null
// when it takes none); -1 outside 0-7.
int32_t SimulationJointEngineType(int32_t levelType, const float** params);
// The engine material of a level material number.
int32_t SimulationBodyMaterial(int32_t levelMaterial);

// The simulations of the level: every marker's step once a world update,
// for markers whose sector is active.
void StepLevelSimulations(float frameFactor);

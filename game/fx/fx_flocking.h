// FLOCK: a flock of birds or the like around the effect's home point, as
// sprites or copies of one model. A boids rule (separation, cohesion,
// alignment, homing) steers every member within speed and turn limits;
// members can perch at home, sit and take off again. One slice of the
// members is stepped per update. The flock lives until it is killed.
#pragma once

#include <cstdint>

#include "game/fx/sprite.h"
#include "game/shell/util.h"

class ResourceActor;

struct FlockMember {
  float speed;
  float timer;
  float duration;
  int32_t state;  // 0 flying, 1 returning home, 2 perched
};

enum : int32_t { FLOCK_FLYING = 0, FLOCK_RETURNING = 1, FLOCK_PERCHED = 2 };

class CFxFlock : public CSpriteSystem {
 public:
  static constexpr int32_t kMaxMembers = 128;
  CFxFlock(EffectDefinition* definition, CEffectTransform* transform, float lifetime, uint32_t unused = 0);
  ~CFxFlock() override;
  bool Update(float dt) override;
  // Sends every member off; nothing without perching.
  void Scatter();

  TransformState modelTransform;
  int32_t memberCount = 0;
  FlockMember* members = nullptr;
  float spawnRadius, separationWeight, cohesionWeight, alignmentWeight;
  float maxSpeed, minSpeed, maxTurn, cruiseSpeed, maxSteering, halfViewAngle, neighbourRadius;
  float* distances = nullptr;
  ZVector* directions = nullptr;
  int32_t sliceCount = 1, currentSlice = 0, membersPerSlice = 1, firstMember = 0;
  ResourceActor* model = nullptr;

 private:
  bool Home(ZVector* out) const;
  void TakeOff(int32_t i, float speed);
  void Step(int32_t i, float dt);
  void Boids(int32_t i, float dt);
};

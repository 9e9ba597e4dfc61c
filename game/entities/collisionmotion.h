// The kinematic collision response of moving collision entities: a move is
// tested against the volumes of the other collision entities near it, the
// contacts are sorted into swept hits and penetrations, and the move is
// clipped and slid along surfaces for up to ten passes.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/collision/zcollision.h"

class CollisionEntity;
class CollisionVolume;

struct CollisionContact {
  enum : int32_t { PENETRATION = 1, SWEPT = 2 };
  int32_t kind = PENETRATION;
  CollisionEntity* other = nullptr;
  CollisionVolume* ownVolume = nullptr;
  CollisionVolume* otherVolume = nullptr;
  ZContact contact{};
};

// The state of one entity's moves.
struct CollisionMotion {
  static constexpr int32_t kMaxIterations = 10;
  static constexpr int32_t kContactsPerPair = 30;
  ZVector start{0, 0, 0, 1};
  ZVector end{0, 0, 0, 1};
  ZVector displacement{0, 0, 0, 1};  // what is still to do
  ZVector pushAccum{0, 0, 0, 1};     // pushed onto the entity by others since its last move
  ZVector lastNormal{0, 1, 0, 1};
  float sweepMin[3] = {0, 0, 0}, sweepMax[3] = {0, 0, 0};
  int32_t iteration = 0;
  uint8_t blocked = 0;
  int32_t lastResponse = CollisionContact::PENETRATION;
  std::vector<CollisionContact> contacts;
};

// Answers the gathered contacts of one pass: the earliest swept hit (static
// obstacles first), then one penetration. Sets the entity's position.
void ResolveCollisionContacts(CollisionEntity* entity, CollisionMotion* motion);
// Fills motion->contacts with the contacts of the entity's collision volumes at
// the end of the move (long moves against meshes are swept); the count.
int32_t GatherCollisionContacts(CollisionEntity* entity, CollisionMotion* motion);

// What the collision motion asks of the characters above it. The stage hands
// its one over at start-up; without one (the default) nobody follows the
// ground while still.
class CollisionSurroundings {
 public:
  // Whether the entity is the controlled hero, who follows the ground every
  // eighth frame even while he stands still (so that a fall he stopped in
  // goes on).
  virtual bool FollowsGroundWhileStill(const CollisionEntity* entity) = 0;

 protected:
  ~CollisionSurroundings() = default;
};
void SetCollisionSurroundings(CollisionSurroundings* surroundings);

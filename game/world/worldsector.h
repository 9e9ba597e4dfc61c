// WorldSectorBaseBase: the game's sector. It takes part in the frame only
// while active: the package manager activates it when its package has arrived
// and the world deactivates it before the package is released. Entities
// register themselves in its lists while the level is resolved.
#pragma once

#include <cstdint>
#include <vector>

#include "game/shell/util.h"
#include "runtime/ctruntime.h"

class CPackage;
class CollisionEntity;
class GameEntity;
class GameCamera;
class HidingPointEntity;


class WorldSectorBaseBase : public CTWorldSector {
 public:
  WorldSectorBaseBase(const char* name, CTEntityClass* classObject, CTWorld* world);
  ~WorldSectorBaseBase() override;

  void SetIndex(int32_t index);
  void Activate();
  void Deactivate();
  void Update();
  void Render();
  void RenderPass2();
  void RenderPass5();
  void AddObject(GameEntity* entity, int32_t drawOrder);
  // Entities of the sector (the trigger conditions walk it).
  void AddEntity(GameEntity* entity);
  void RemoveEntity(GameEntity* entity);
  // The World sector and the global sector are never view-culled nor box-tested.
  bool NeedsNoBoxTest() const;
  // Grows both boxes by an entity's bounds.
  void GrowBoxes(const float minimum[3], const float maximum[3]);

  int32_t wanted = 0;
  int32_t loadOrder = 0;
  int32_t global = 0;
  int32_t index = 0;
  int32_t active = 0;
  uint8_t inView = 1;
  float overlapMin[3], overlapMax[3];
  float viewMin[3], viewMax[3];
  CPackage* package = nullptr;
  uint32_t packageCrc = 0;
  // Collision entities (as CollisionEntity*): the collidable list and the ray-test list.
  SectorCollisionLists collision;
  std::vector<GameEntity*> entities;
  std::vector<GameCamera*> cameras;
  std::vector<GameEntity*> drawOrder1, drawOrder2;
  std::vector<GameEntity*> splines;
  // Cover points in the order they registered, and the action points (their ids are the indices).
  std::vector<HidingPointEntity*> hidingPoints;
  std::vector<HidingPointEntity*> actionPoints;
};

// Walks the node ring of a kind (head back to head); the visitor gets each node.
template <typename F>
void ForEachInKindRing(CTWorldSector* sector, int kind, F&& visit) {
  CTWorldNode* head = sector->m_kindFirst[kind];
  if (head == nullptr) return;
  CTWorldNode* node = head;
  do {
    CTWorldNode* next = node->m_kindNext;
    visit(node);
    node = next;
  } while (node != nullptr && node != head);
}

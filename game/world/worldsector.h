// WorldSectorBaseBase: the game's sector. It takes part in the frame only
// while active: the package manager activates it when its package has arrived
// and the world deactivates it before the package is released. Entities
// register themselves in its lists while the level is resolved.
#pragma once

#include <cstdint>
#include <vector>

#include "game/fx/effecthandle.h"
#include "game/shell/util.h"
#include "runtime/ctruntime.h"

class CEffect;
class CEffectManager;
class CPackage;
class GameEntity;
class WorldCollidable;
class GameCamera;
class HidingPointEntity;


// One placed effect, kept in its sector's effect list for the sector's life:
// the sector starts it when it is activated (unless the level triggers it)
// and kills it when it is deactivated. The placing entity starts it.
struct EffectRefRecord {
  GameEntity* entity = nullptr;
  EffectHandle effect;
  int32_t started = 0;
  int32_t autoStart = 0;
  void (*start)(EffectRefRecord* record, CEffectManager* manager) = nullptr;
};

// The sector's collidables: those that movers meet and those that rays meet.
struct SectorCollisionLists {
  UtilArray<WorldCollidable*> collidable{1};
  UtilArray<WorldCollidable*> rayTest{1};
};

// A laser beam of the sector, updated and drawn with the sector as a list.
class SectorBeam {
 public:
  virtual ~SectorBeam() = default;
  virtual bool BeamEnabled() const = 0;
  virtual void UpdateBeam() = 0;
  virtual void DrawBeam() = 0;
};

class WorldSectorBaseBase : public CTWorldSector {
 public:
  WorldSectorBaseBase(const char* name, CTEntityClass* classObject, CTWorld* world);
  ~WorldSectorBaseBase() override;

  void SetIndex(int32_t index);
  void Activate();
  void Deactivate();
  void Update();
  // The opaque pass: the prop walk's first and second passes (fogged when this
  // or the first sector asks for fog), then the two draw-order lists, each
  // drawn whole only when it holds entities.
  void Render();
  void RenderPass2();
  void RenderDrawOrder1();
  void RenderDrawOrder2();
  // The second pass: textured quads and the translucent third-pass meshes.
  void RenderPass5();
  // The developer labels of a node kind's objects near the camera: each
  // object's DebugText at its place on the screen, smaller and fainter with
  // distance.
  void DrawEntityLabels(int32_t kind);
  bool Fogged() const;
  void AddObject(GameEntity* entity, int32_t drawOrder);
  // Entities of the sector (the trigger conditions walk it).
  void AddEntity(GameEntity* entity);
  void RemoveEntity(GameEntity* entity);
  // The World sector and the global sector are never view-culled nor box-tested.
  bool NeedsNoBoxTest() const;
  // Grows both boxes by an entity's bounds.
  void GrowBoxes(const float minimum[3], const float maximum[3]);
  // Grows the view box alone (a model that is seen but does not collide).
  void GrowViewBox(const float minimum[3], const float maximum[3]);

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
  SectorCollisionLists collision;
  std::vector<GameEntity*> entities;
  std::vector<GameCamera*> cameras;
  std::vector<GameEntity*> drawOrder1, drawOrder2;
  std::vector<GameEntity*> splines;
  // Cover points in the order they registered, and the action points (their ids are the indices).
  std::vector<HidingPointEntity*> hidingPoints;
  std::vector<HidingPointEntity*> actionPoints;
  // The sector's action-mode trigger box (the first resolved in it): the node
  // of the action area the sector holds.
  CTWorldNode* actionModeTriggerBox = nullptr;
  // The sector's placed effects (owned).
  std::vector<EffectRefRecord*> effects;
  std::vector<SectorBeam*> laserBeams;

 private:
  void RenderDrawList(const std::vector<GameEntity*>& list);
};

// Places a developer label at a point of the world: the world matrix that
// puts text on the screen where the point projects, smaller with distance.
// Answers the label's fade (0 to 127), or less than 0 with nothing set when
// the point is out of range or off the screen.
float PlaceDebugLabel(const ZVector& point);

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

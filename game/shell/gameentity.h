// The entity base of every object a level places: NamedObject and GameEntity,
// with the role-flag word by which callers test an object's class.
//
// An entity joins its level-runtime node in one of two ways: entity first with
// the node as second base (props, collision and destructable entities), or
// node first with a GameEntity part inside (triggers, reference points, the
// sky box, cameras). Either way the node's m_gameObject leads to the
// GameEntity and the node's resolve reaches OnLoad.
#pragma once

#include <cstdint>
#include <vector>

#include "game/shell/util.h"

class CTWorld;
class CTWorldNode;
class GameResource;
class WorldSectorBaseBase;

// One bit per class, ORed in by each constructor after its base's.
enum EntityKindFlags : uint32_t {
  EKF_ENTITY = 0x1,
  EKF_PROP = 0x2,
  EKF_COLLISION = 0x4,
  EKF_SCENIC = 0x8,
  EKF_DESTRUCTABLE = 0x10,
  EKF_LANDSCAPE = 0x20,
  EKF_CHARACTER = 0x40,
  EKF_PLAYER = 0x80,
  EKF_NONPLAYABLE = 0x100,
  EKF_NPC = 0x200,
  EKF_ENEMY = 0x400,
  EKF_PICKUP = 0x800,
  EKF_ACTIONPOINT = 0x2000,
  EKF_GLASS = 0x4000,
  EKF_BOSS = 0x10000,
  EKF_EXPLODABLE = 0x20000,
  EKF_COVERPOINT = 0x40000,
  EKF_VEHICLE = 0x80000,
  EKF_LIGHTMATRIX = 0x100000,
  EKF_CAMERA = 0x200000,
};

class NamedObject {
 public:
  explicit NamedObject(const char* name);
  virtual ~NamedObject() = default;
  // The loading-screen pump: presents a frame when 1/60 s has passed since the last.
  virtual void OnLoad(CTWorld* world, int pass);

  int32_t id = 0;
  uint32_t nameCrc = 0;
  // The next id a constructor takes (process-wide, never reused).
  static int32_t nextId;
};

class GameEntity : public NamedObject {
 public:
  explicit GameEntity(const char* name);
  ~GameEntity() override = default;
  virtual void Update() {}
  virtual void Render() {}
  virtual void RenderPass2() {}
  virtual void RenderPass3() {}
  virtual void OnModelInstanceBound(GameResource* /*resource*/) {}
  virtual void OnModelInstanceReleased(GameResource* /*resource*/) {}
  virtual void OnDamageNotify(int32_t /*destroyed*/, GameEntity* /*entity*/) {}
  virtual float DebugText(float top, float /*fade*/, float /*fadeScale*/) { return top; }
  // Called by the sector when its package has arrived / before it is released;
  // entities that draw straight from their level node bind their models here.
  virtual void OnSectorActivated() {}
  virtual void OnSectorDeactivated() {}
  // The level node this entity belongs to (null for free objects).
  virtual CTWorldNode* Node() { return nullptr; }

  int32_t AddResource(GameResource* resource);
  void RemoveResource(GameResource* resource);
  bool IsNodeEnabled();
  // A noise the AI may hear: the event {position, loudness, this entity, kind}
  // goes to the world's sound-event board, not forced (the board drops it when
  // one of the same kind lies within its merge distance).
  void PostSoundEvent(const ZVector& position, float loudness, int32_t kind);

  uint32_t kindFlags = EKF_ENTITY;
  TransformState transform;
  WorldSectorBaseBase* sector = nullptr;
  uint8_t passBits = 0;
  std::vector<GameResource*> resources;
};

// The world's sound-event board as the entities post to it. The AI hands its
// one over with its boards; without one nobody listens and a post does
// nothing. `forced` is always 0 from here.
class SoundEventBoard {
 public:
  virtual void Post(const ZVector& position, float loudness, GameEntity* source, int32_t kind, int32_t forced) = 0;

 protected:
  ~SoundEventBoard() = default;
};
void SetSoundEventBoard(SoundEventBoard* board);
SoundEventBoard* TheSoundEventBoard();

// Whether a class object is of the exported class or derived from it.
class CTEntityClass;
bool ClassIs(CTEntityClass* cls, int32_t typeId);

// Sets the entity's place from its node (position, scale, rotation; w = 1) and
// makes the previous position the same, as a freshly placed object has it.
void PlaceEntityFromNode(GameEntity* entity, const CTWorldNode* node);

// The first character of the array whose level node has that name CRC; CRC 0
// asks for the array's first character. Null when none matches (an empty
// array has no first character either).
template <typename T>
class UtilArray;
GameEntity* FindCharacterByNodeCrc(UtilArray<GameEntity*>& characters, uint32_t nameCrc);

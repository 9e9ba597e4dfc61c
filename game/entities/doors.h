// Doors and switches: doors that swing open and shut by animation (kicked by
// the controlled hero, opened by themselves for enemies, or held by a padlock
// that must be shot off first), the markers of doors that never open, the door
// switches, and the one door manager of the world that picks which of the
// doors kicked this frame opens and keeps the locked sound to once a second.
//
// The doors know the heroes and enemies only through DoorSurroundings, which
// the stage hands over (the entities sit beside the characters, not above them).
#pragma once

#include <cstdint>
#include <vector>

#include "game/entities/contextaction.h"
#include "game/entities/nodeentities.h"
#include "game/entities/props.h"

enum DoorState : int32_t { DOOR_CLOSED = 0, DOOR_OPEN = 1, DOOR_OPEN_REVERSE = 2 };
enum DoorType : int32_t { DOOR_KICK = 0, DOOR_AUTOMATIC = 1, DOOR_PADLOCK = 2 };
// The door bit of the kind word (a character's contact test asks a door's filter).
enum : uint32_t { EKF_DOOR_ENTITY = 0x20000000 };

// An enemy near a door: whether its AI is dying, and its model's opacity.
struct DoorEnemy {
  GameEntity* entity;
  bool dying;
  float opacity;
};

// What the doors ask of the floors above them: the heroes, the action-point
// mode, the world's context-action latch (the HUD shows its prompt and the
// hero acts on it) and the level's enemies. The stage hands its one over at
// start-up; without one (the default) a door sees no hero, no enemy, no kick
// and posts nothing.
class DoorSurroundings {
 public:
  virtual GameEntity* ControlledHero() = 0;
  // Either hero (0, 1), for keeping an automatic door open.
  virtual GameEntity* Hero(int32_t index) = 0;
  // A character's facing (any length; the doors use x and z).
  virtual ZVector Forward(GameEntity* character) = 0;
  // The hero's kick has landed this frame (its model's kick event).
  virtual bool KickLanded(GameEntity* hero) = 0;
  // The action-point mode: whether it runs, and its door word.
  virtual bool ActionPointMode() = 0;
  virtual bool ActionPointDoor() = 0;
  // The context-action latch: post a code for the next frame, read this
  // frame's, and the code posted so far this frame (0 none).
  virtual void PostContextAction(int32_t code) = 0;
  virtual int32_t ContextAction() = 0;
  virtual int32_t PostedContextAction() = 0;
  // The press edge of the current controller's action button.
  virtual bool ActionPressed() = 0;
  // Every enabled enemy in the active sectors (in onlySector alone when it is
  // not null).
  virtual void Enemies(WorldSectorBaseBase* onlySector, std::vector<DoorEnemy>* out) = 0;
  // Sound events of an opener (heard by the AI).
  virtual void PostSoundEvent(GameEntity* source, const ZVector& at, float loudness) = 0;

 protected:
  ~DoorSurroundings() = default;
};
void SetDoorSurroundings(DoorSurroundings* surroundings);
DoorSurroundings* TheDoorSurroundings();

class DoorEntity;
class LockedDoorEntity;

// One per world: created at level start, deleted at its end.
class DoorManager {
 public:
  DoorManager();
  ~DoorManager();
  DoorManager(const DoorManager&) = delete;
  DoorManager& operator=(const DoorManager&) = delete;
  // Before the sectors update: no door is put forward yet.
  void BeginFrame();
  // After the sectors: the nearest door kicked this frame opens; the locked
  // sound's timer runs down; the locked-door markers offer their action.
  void Update(float frameTime);
  void RegisterLockedDoor(LockedDoorEntity* marker);
  void RegisterDoor(DoorEntity* door);
  void UnregisterDoor(DoorEntity* door);
  // A door put forward for opening; the nearer of two wins.
  void Propose(DoorEntity* door, float distanceSq);
  // The locked sound (padlock doors and markers share it): at most once a second.
  void PlayLockedSound();

  std::vector<LockedDoorEntity*> lockedDoors;
  std::vector<DoorEntity*> doors;
  float doorLockedSoundTimer = 0.0f;
  DoorEntity* candidate = nullptr;
  float candidateDistanceSq = 3.4028235e38f;
};
extern DoorManager* TheDoorManager;

class DoorEntity : public DestructableEntity {
 public:
  explicit DoorEntity(const char* name);
  ~DoorEntity() override;
  void OnLoad(CTWorld* world, int pass) override;
  void Update() override;
  // The model is there again: it shows the pose of the door's state at once.
  void OnSectorActivated() override;
  void OnSectorDeactivated() override;
  bool CollisionFilter(CollisionEntity* other, const ZContact& contact, CollisionVolume* own,
                       CollisionVolume* theirs) override;

  // Opens a closed door; opener: the character that opened it, or null.
  void Open(GameEntity* opener);
  // Closes an open automatic or one-way door; others stay open.
  void Close();
  // Whether a point lies in the door's reach for the hero (100 units either
  // side) or for an enemy (75); with oneWay only the side behind it counts.
  bool IsInPlayerReach(const ZVector& point, bool oneWay) const { return InReach(point, oneWay, 100.0f); }
  bool IsInEnemyReach(const ZVector& point, bool oneWay) const { return InReach(point, oneWay, 75.0f); }
  // The door's type and flags from its class (a door without one is a kick door).
  int32_t Type() const;
  bool PlayerDoor() const;
  bool CheckAllEnemies() const;
  bool TwoWayAnimations() const;
  bool KickSmashes() const;

  // One frame of each kind of door (Update picks by the type).
  void UpdateKickDoor();
  void UpdateAutomaticDoor();
  void UpdatePadlockDoor();
  // 1 when the hero is at the door and the door was put forward for opening.
  int32_t CheckPlayerAtDoor(bool oneWayFlag);
  bool OpenForEnemies();
  void UpdateAutoClose();
  void CloseBehindPlayer();

  int32_t state = DOOR_CLOSED;
  DestructableEntity* padlock = nullptr;
  uint8_t padlockBindPending = 1;
  uint8_t posed = 0;
  float closeTimer = 0.0f;
  uint8_t oneWay = 0;
  mutable uint8_t flatLogged = 0;  // a flat rotation, which reaches nothing, is said once
  ZVector normal{0.0f, 0.0f, 1.0f, 1.0f};
  ZVector backNormal{0.0f, 0.0f, -1.0f, 1.0f};
  // Animations played with the model (tests read the last).
  uint32_t lastAnim = 0;

 private:
  bool InReach(const ZVector& point, bool oneWay, float sideReach) const;
  void BindPadlock();
  void PlayAnim(const char* name, bool hold);
  void PoseForState();
  std::vector<DoorEnemy> EnemiesNear() const;
  void PushEnemiesAside();
};

// A door that never opens: a marker next to it offers the locked icon.
class LockedDoorEntity : public NodeFirstEntity<CTWorldNodeRefPoint> {
 public:
  LockedDoorEntity();
  void Resolve(CTWorld* world, int pass) override;
  void Update();
  float iconRadius = 0.0f;
};

// A model with a trigger box: the hero standing in the box is offered the switch.
class DoorSwitchEntity : public DestructableEntity {
 public:
  explicit DoorSwitchEntity(const char* name);
  void OnLoad(CTWorld* world, int pass) override;
  void Update() override;
  DoorEntity* door = nullptr;
  TriggerBox* triggerBox = nullptr;
};

// The level's door actions and condition (a null door does nothing, is closed).
void OpenDoorByAction(DoorEntity* door);
void CloseDoorByAction(DoorEntity* door);
void SetDoorOneWay(DoorEntity* door, bool oneWay);
bool DoorIsOpen(const DoorEntity* door);

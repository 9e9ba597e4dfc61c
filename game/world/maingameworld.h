// MainGameWorld: the level runtime's world extended with what a stage needs
// while it is played. It is the runtime's factory (every GameSector record
// becomes a WorldSectorBaseBase; every node record becomes the game object its
// WorldObjects makes), runs one frame of play in a fixed order, draws the
// level, and keeps the sectors' packages requested or released.
#pragma once

#include <cstdint>

#include "engine/kernel/zmaths.h"
#include "game/shell/gamestats.h"
#include "runtime/ctruntime.h"

class CPackage;
class GameState;
class GameCamera;
class FixedViewCamera;
class FollowCamera;
class GameEntity;
class WorldObjects;
class SetPieceManager;
class SpeechManager;
class AnimatedObjectRegistry;
class WorldSectorBaseBase;

enum MainGameWorldState : int32_t {
  WORLD_WAITING = 0,   // waiting for packages
  WORLD_LOADED = 1,    // waiting for the player
  WORLD_RUNNING = 2,
  WORLD_DEATHMENU = 4,
};

class LookAtPointManager;

class MainGameWorld : public CTWorld {
 public:
  MainGameWorld(GameState* owner, const char* worldObjectName);
  ~MainGameWorld() override;

  // The node the world's objects make of a record, else the runtime's plain node.
  CTWorldNode* CreateNode(int kind, const char* name, CTEntityClass* classObject) override;
  CTWorldSector* CreateSector(const char* name, CTEntityClass* classObject) override;
  void ResolvePass(int /*pass*/) override {}

  void SetState(int32_t s) { state = s; }
  // Numbers the sectors, finds the world and global sectors by their resource
  // names and binds each sector to its package record (nothing is requested).
  void BindSectors();
  void CreateLevelCameras();
  void Update();
  void Render();
  void RenderSecondPass();
  // The developer labels of the props and reference points while the
  // "Display Char Idents" switch is on (the shadow maps come with the heroes).
  void RenderShadowMaps();
  // The volumes the developer's collision switches ask for, over the scene.
  void DrawCollisionVolumes();
  // The developer's teleport: the controlled hero to a point (without a stage
  // that names him, the level's first hero).
  static void TeleportHero(const ZVector& to);
  void OnPause() {}
  void OnUnpause() {}
  // Sectors other than the World and global sectors whose box overlaps the
  // box: their indices in sector order, at most capacity of them written to
  // out; returns how many were written.
  int32_t FindSectorsOverlapping(const float minimum[3], const float maximum[3], int32_t* out, int32_t capacity);
  // Visits the active sectors a box may reach: those kept wherever the box
  // is, and the others whose overlap box meets it (touching counts).
  template <typename Visit>
  void ForEachActiveSectorMeetingBox(const float minimum[3], const float maximum[3], Visit&& visit) const {
    for (int32_t i = 0; i < m_sectorCount; ++i)
      if (ActiveSectorMeetsBox(i, minimum, maximum)) visit(Sector(i));
  }
  bool ActiveSectorMeetsBox(int32_t i, const float minimum[3], const float maximum[3]) const;
  void UpdateSectorStreaming();
  void UnloadAllSectors();
  // Package arrival: activates the sectors bound to the package.
  void OnPackageArrived(CPackage* package);
  WorldSectorBaseBase* Sector(int32_t i) const;

  int32_t state = WORLD_WAITING;
  GameState* ownerState = nullptr;
  uint32_t worldObjectCrc = 0;
  int32_t worldSectorIndex = -1;
  int32_t globalSectorIndex = -1;
  CPackage* globalPackage = nullptr;
  uint32_t skyBoxCrc = 0;
  // The sky box prop: updated and drawn by the world before everything else.
  GameEntity* skyBox = nullptr;
  GameCamera* currentLevelCamera = nullptr;
  GameCamera* genericCamera = nullptr;
  FixedViewCamera* fixedCamera = nullptr;
  // The camera that follows the hero (a level with a hero), owned.
  FollowCamera* followCamera = nullptr;
  GameEntity* heroes[2] = {nullptr, nullptr};
  float fogColour[3] = {127, 127, 127}, targetFogColour[3] = {127, 127, 127};
  float fogNear = 0.0f, fogFar = 10000.0f, targetFogNear = 0.0f, targetFogFar = 10000.0f;
  float colourBlend = 128.0f, rangeBlend = 32.0f;
  float secondClock = 0.0f;
  int32_t secondCounter = 0;
  SetPieceManager* setPieces = nullptr;
  // Who speaks when: the heroes' remarks, the level's lines and the NPCs' voices.
  SpeechManager* speech = nullptr;
  AnimatedObjectRegistry* animatedObjects = nullptr;
  // The level's objects: made when the world is created (null when the stage
  // installed no maker), owned, deleted first when the world goes.
  WorldObjects* objects = nullptr;
  // The characters' look-at points: made with the world, deleted with it.
  LookAtPointManager* lookAtPoints = nullptr;
};

extern MainGameWorld* CurrentWorld;
// 1 when the world was created while a checkpoint was active; set while a
// checkpoint restart is applied during the package wait.
extern int32_t CheckpointRestart;
// The developer switch "Display Char Idents".
extern int32_t DisplayCharIdents;
// The developer page's collision drawing: which entities draw their volumes
// (ray-tested ones, landscape, characters, destructables) and whether the
// sectors' collision boxes are outlined.
struct CollisionDrawSwitches {
  int32_t rayTests = 0, sectorBoxes = 0, landscape = 0, characters = 0, destructables = 0;
};
extern CollisionDrawSwitches CollisionDrawing;
// Set once a checkpoint is reached; the stage's next run starts from it.
extern int32_t CheckpointActive;
// The checkpoint record: survives the reload of a stage. Whether one is
// stored is CheckpointActive alone, so that every quit that clears it also
// stops the next stage from waiting for a restart.
struct CheckpointRecord {
  // The kind of the controlled hero's long gun (22: he had none).
  int32_t longGunKind = 22;
  int32_t musicTrack = -1;
  int32_t reverb[4] = {0, 0, 0, 0};
  uint32_t sectors[10] = {};
  int32_t heroIndex = 0;
  float position[4] = {0, 0, 0, 1};
  float orientation[4] = {0, 0, 0, 1};
  // The HUD's pickup notices: the clue flag, then the kinds of its three item slots.
  int32_t pickups[4] = {0, 0, 0, 0};
  // The statistics of the stage being played, as they stood.
  GameStats stats{};
};
extern CheckpointRecord TheCheckpoint;

// What the level world asks of the stage above it. The stage's handlers hand
// their one over with the level script's handlers; without one (unit tests,
// the editor) every record stays a plain runtime node, there is no restart
// from a checkpoint and no on-screen text.
class WorldStage {
 public:
  // Makes the objects of a world being created (the node factory and the
  // objects' state per world); the world owns what it returns.
  virtual WorldObjects* CreateObjects(MainGameWorld* world) = 0;
  // Sends a reloaded stage back to its checkpoint before play: once every
  // package is present the checkpoint's sectors are asked for, and once they
  // have arrived too the hero is put back (he may live in one of them).
  virtual void RestartFromCheckpoint(MainGameWorld* world) = 0;
  virtual void RestoreCheckpointHero(MainGameWorld* world) = 0;
  // Lets the level script's on-screen text lines fade out (once a frame).
  virtual void UpdateOnScreenText(float frameTime) = 0;
  // The hero the player controls (null: none).
  virtual GameEntity* PlayedHero() = 0;

 protected:
  ~WorldStage() = default;
};
void SetWorldStage(WorldStage* stage);
WorldStage* TheWorldStage();
extern int32_t CheckpointRestoring;
// The level name of a sector package: "tovenar%s" with the sector's
// lower-case resource name.
void BuildSectorPackageName(CTWorldSector* sector, char* out, int capacity);

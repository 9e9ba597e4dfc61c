/*
 * Turns the nodes of an exported level into game objects and runs the shared stage systems around
 * them: weapons, blasts, litter, doors, glass and lights. CreateNode sorts by node kind and passes
 * props, characters, splines and reference points to helpers that choose by exported class id;
 * null means that no special object was made. The constructor starts the shared systems before
 * nodes are created, and the destructor shuts them down. In between, the update and render
 * overrides pass each step on to those systems, and their order within a step matters.
 */
#include "game/stage/nodefactory.h"

#include <cstdint>
#include <vector>

#include "engine/kernel/zkernel.h"
#include "game/characters/accessories.h"
#include "game/characters/characterentity.h"
#include "game/characters/charactertexture.h"
#include "game/world/depthsorted.h"
#include "game/characters/explosionsystem.h"
#include "game/characters/firebomb.h"
#include "game/characters/projectile.h"
#include "game/characters/weaponsystem.h"
#include "game/characters/player.h"
#include "game/entities/birds.h"
#include "game/entities/hidingpoints.h"
#include "game/stage/effecthooks.h"
#include "game/stage/fightlog.h"
#include "game/stage/herolog.h"
#include "game/stage/stagecombat.h"
#include "game/stage/litterhooks.h"
#include "game/stage/stageai.h"
#include "game/stage/stageheli.h"
#include "game/stage/stagerange.h"
#include "game/stage/objecthooks_vehicles.h"
#include "game/stage/objecthooks_doors.h"
#include "game/stage/objecthooks_setpieces.h"
#include "game/entities/lightnodes.h"
#include "game/entities/nodeentities.h"
#include "game/entities/props.h"
#include "game/entities/refpoints.h"
#include "game/entities/splines.h"
#include "game/shell/gamesettings.h"
#include "game/tovenar/texp_classes.h"
#include "game/fx/lightmatrixbase.h"
#include "game/world/camera.h"
#include "game/world/maingameworld.h"
#include "game/world/worldobjects.h"
#include "game/world/worldsector.h"
#include "game/stage/objecthooks_glass.h"

namespace {

// Exported class ids the factory tells apart.
enum : int32_t {
  kScenic = 34,
  kDestructable = 36,
  kExplodable = 74,
  kBird = 85,
  kSkyBox = 90,
  kFixedCamera = 93,
  // The character range is inclusive at both ends and is tested before CreateProp is called, so
  // ids 39 to 67 do not reach that method.
  kFirstCharacter = 39,
  kLastCharacter = 67,
};

// An object without a class gets -1, which matches no case and so ends in the default branches.
int32_t classId(const CTEntityClass* c) { return c != nullptr ? c->m_typeId : -1; }

// Gives a question mark for an unknown id, so the log never formats a null string.
const char* className(int32_t id) {
  const CTClassInfo* info = CTGetClassInfo(id);
  return info != nullptr ? info->className : "?";
}

// Holds one world's AI services, light nodes and cover point walk. Other systems it starts are
// reached through globals, so one instance has to be destroyed before the next is made; a second
// constructor would overwrite the first one's draw list and texture manager.
class StageWorldObjects : public WorldObjects {
 public:
  // The level's people and the weapon system live as long as the world.
  explicit StageWorldObjects(MainGameWorld* w) : world(w), ai(w) {
    InitCharacterWorld();
    InitWeaponSystem();
    InitExplosionSystem();
    InitProjectileSystem();
    InitMolatovSystem();
    TheDepthSortedDrawList = new DepthSortedDrawList;
    TheCharacterTextureManager = new CCharacterTextureManager;
    TheAccessoriesManager.Init();
    // Before the level's nodes: the litter boxes register with it.
    CreateLitterSystems();
    ResetHeroLog();
    ResetFightLog();
    ResetCombatLog();
    lightNodes.Init();
    BeginGlassWorld();
    StartDoorsAndPickups();
  }
  // The characters' shared state goes with the world's nodes, after them
  // (MainGameGameState's destructor).
  ~StageWorldObjects() override {
    // The weapon system was started before the blasts, projectiles and fire bombs and is shut down
    // after them.
    EndSetPieceObjects();
    EndGlassWorld();
    ResetHeroLog();
    ResetFightLog();
    // The watched objects near a blast go with this world: a stage played
    // again, its hero perhaps at the same address, starts with none.
    ResetCombatLog();
    ShutdownMolatovSystem();
    ShutdownProjectileSystem();
    ShutdownExplosionSystem();
    DestroyLitterSystems();
    FreeWorldEffectCaches();
    TheAccessoriesManager.Shutdown();
    if (TheCharacterTextureManager != nullptr) TheCharacterTextureManager->Clear();
    delete TheCharacterTextureManager;
    TheCharacterTextureManager = nullptr;
    delete TheDepthSortedDrawList;
    // Set to null because RenderLast tests this pointer before drawing; UpdateCrosshair does the
    // same with the texture manager.
    TheDepthSortedDrawList = nullptr;
    EndDoorsAndPickups();
    ShutdownWeaponSystem();
    lightNodes.Shutdown();
  }

  CTWorldNode* CreateNode(int kind, const char* name, CTEntityClass* cls) override;
  void UpdateTimers(float frameTime) override;
  void UpdateCoverPoints() override;
  void RenderSunGlow() override { lightNodes.RenderSunGlow(); }
  void BeforeScriptTick() override { ai.BeforeScriptTick(); }
  void AfterScriptTick() override { ai.AfterScriptTick(); }
  // After the sectors: the engaged enemies, the blasts, the action mode, the
  // fire bombs, what flies, then the weapons.
  void UpdateSystems(float frameTime) override {
    ai.CountEnemies();
    UpdateLitter(frameTime, FrameFactor);
    UpdateBulletHoles(frameTime);
    UpdateExplosionSystem(FrameFactor);
    ai.UpdateActionMode();
    UpdateMolatovSystem(frameTime);
    UpdateProjectileSystem(FrameFactor);
    UpdateWeaponSystem(frameTime);
    UpdateDroppedClips(frameTime);
    UpdateDoorsAndPickups(frameTime);
    TheAccessoriesManager.Update(frameTime);
  }
  // The crosshair's upkeep, then the people's texture variants once the
  // stage's packages are all in.
  void UpdateCrosshair() override {
    UpdateHeroCrosshair();
    // The variants are loaded only after the world has left WORLD_WAITING, and the ready flag
    // keeps the load from being repeated each frame.
    if (TheCharacterTextureManager != nullptr && !TheCharacterTextureManager->ready && world != nullptr &&
        world->state != WORLD_WAITING)
      TheCharacterTextureManager->LoadVariants();
    LogHeroPlay();
    LogFightPlay();
    LogCombatPlay();
  }
  void RenderWithWorld() override {
    RenderMolatovSystem();
    RenderWeaponSystem();
    TheAccessoriesManager.Render();
    RenderPickups();
    RenderLitterSystems();
  }
  void RenderOverDecals() override { RenderBulletHoles(); }
  void RenderSecondPass() override { RenderBulletHolesSecondPass(); }
  void RenderLast() override {
    ai.Render();
    if (TheDepthSortedDrawList != nullptr) TheDepthSortedDrawList->Render();
    RenderProjectileSystem();
    // Drawn at the very end, so that the crosshair lies over the projectiles and the depth-sorted
    // objects.
    DrawHeroCrosshair();
  }

 private:
  CTWorldNode* CreateProp(int32_t id, const char* name);
  CTWorldNode* CreateCharacter(int32_t id, const char* name, CTEntityClass* cls);
  CTWorldNode* CreateSpline(int32_t id, const char* name, const CTEntityClass* cls);
  static CTWorldNode* CreateRefPoint(int32_t id);

  MainGameWorld* world;
  StageAIServices ai;
  CLightNodes lightNodes;
  // Keeps the walk's place between frames, because UpdateCoverPoints advances it by one step per
  // call.
  HidingPointWalk hidingWalk;
  // A member rather than a local, so its storage is reused from frame to frame.
  std::vector<WorldSectorBaseBase*> hidingWalkSectors;
  // Kinds of objects of later parts of the game that were met and skipped (one log line each).
  uint8_t skippedClass[128] = {};
  int32_t directionalLights = 0;
};

// Chooses first by the node's kind and then, where needed, by the class id. A kind without a case
// gives null, as does a camera that is not the fixed one.
CTWorldNode* StageWorldObjects::CreateNode(int kind, const char* name, CTEntityClass* cls) {
  const int32_t id = classId(cls);
  switch (kind) {
    case CTNODE_PROP:
      if (id >= kFirstCharacter && id <= kLastCharacter) return CreateCharacter(id, name, cls);
      return CreateProp(id, name);
    case CTNODE_DYNAMIC_DIRECTIONAL:
      zkPrintf("directional light found - this should be the only one (the sun) use points everywhere else\n");
      // Only counted: a second directional light is still created like the first.
      ++directionalLights;
      return lightNodes.CreateMarkedLight(name);
    case CTNODE_DYNAMIC_POINT:
      zkPrintf("point light found\n");
      return new CPointLightNode;
    case CTNODE_DYNAMIC_SPOT:
      zkPrintf("spot light found\n");
      return new CSpotLightNode;
    case CTNODE_SKYBOX: return new SkyBoxBase;
    case CTNODE_LIGHT_MATRIX: return new LightMatrixBase;
    case CTNODE_SPLINE: return CreateSpline(id, name, cls);
    case CTNODE_TRIGGER_BOX: return CreateTriggerBoxOfClass(id);
    case CTNODE_TRIGGER_SPHERE: return new TriggerSphere;
    case CTNODE_TRIGGER_PLANE: return new TriggerPlane;
    case CTNODE_REFPOINT: return CreateRefPoint(id);
    case CTNODE_CAMERA:
      if (id == kFixedCamera) {
        auto* camera = new FixedViewCamera(nullptr);
        // The new camera is made the manager's current one right away, and is also returned as the
        // world's node.
        if (camera != nullptr && TheCameraManager != nullptr) TheCameraManager->SetCamera(camera);
        return camera;
      }
      return nullptr;
    default: return nullptr;
  }
}

CTWorldNode* StageWorldObjects::CreateProp(int32_t id, const char* name) {
  switch (id) {
    case kScenic: return new ScenicEntity(name);
    case kDestructable: return new DestructableEntity(name);
    case kExplodable: return new ExplodableEntity(name);
    case kBird: return new BirdEntity(name);
    case kSkyBox: {
      auto* sky = new SkyBoxEntity(name);
      if (sky != nullptr) {
        // The world keeps the sky box and its name's checksum; a second sky box would replace
        // both.
        world->skyBox = sky;
        world->skyBoxCrc = zkStringCRC(name);
      }
      return sky;
    }
    default:
      // Each creator is asked in turn and the first to return a node wins, so an id known to two
      // of them goes to the earlier one. Glass comes last, after the switch.
      if (CTWorldNode* node = CreateVehicleProp(id, name)) return node;
      if (CTWorldNode* node = CreateBossHelicopterProp(id, name)) return node;
      if (CTWorldNode* node = CreateDoorsAndPickupsProp(id, name)) return node;
      if (CTWorldNode* node = CreateSetPieceProp(id, name)) return node;
      break;
  }
  if (CTWorldNode* glass = CreateGlassObject(id, name)) return glass;
  // Characters, pickups, doors, glass, vehicles and the other kinds come with
  // later parts of the game, each folder taking its range of class ids here
  // with one call: a plain node until then.
  if (id >= 0 && id < int32_t(sizeof skippedClass) && !skippedClass[id] && id != 35 && id != 38 && id != 42 &&
      id != 53 && id != 60 && id != 68 && id != 69 && id != 79 && id != 80) {
    // Marks the class so that its next object is not logged again. Ids below 0 or above 127 have
    // no slot and are not logged, nor are the ids listed in the test.
    skippedClass[id] = 1;
    zkPrintf("MainGameWorld::CreateNode: *** WARNING *** objects of class %s are not part of the game yet; "
             "\"%s\" stays a plain node\n",
             className(id), name);
  }
  return nullptr;
}

// Creates the character and, for a hero, also enters it in the world's slots.
CTWorldNode* StageWorldObjects::CreateCharacter(int32_t id, const char* name, CTEntityClass* cls) {
  CTWorldNode* node = CreateCharacterNode(id, name);
  // The heroes take the world's slot their class names.
  if (id <= 41 && cls != nullptr) {
    // CreateNode lets nothing below 39 through, so this is reached for ids 39 to 41 only. The cast
    // is unchecked and relies on those ids having the player class; a new id in that range must
    // keep to this.
    const int32_t slot = static_cast<texp_PlayerEntity*>(cls)->m_playerType;
    // Other slot numbers are ignored, which keeps the index inside the two slots. If no node was
    // made, the slot becomes null.
    if (slot == 0 || slot == 1) world->heroes[slot] = dynamic_cast<GameEntity*>(node);
  }
  return node;
}

// Ids 108 to 114 share one entity and differ only in the path kind; 115 and 116 have their own
// objects. The log tells a spline without a class from one whose class is unknown.
CTWorldNode* StageWorldObjects::CreateSpline(int32_t id, const char* name, const CTEntityClass* cls) {
  switch (id) {
    case 108: return new SplineEntity(PATH_NONE);
    case 109: return new SplineEntity(PATH_ENEMY);
    case 110: return new SplineEntity(PATH_FREEROAMING);
    case 111: return new SplineEntity(PATH_PATROL);
    case 112: return new SplineEntity(PATH_ACTIONMODE);
    case 113: return new SplineEntity(PATH_EXITACTIONMODE);
    case 114: return new SplineEntity(PATH_RELATIVE);
    case 115: return new LaserBeamEntity;
    case 116: return CreateTargetManager();
    default:
      if (cls == nullptr)
        zkPrintf("Given spline [%s] does not have an entity class associated with it\n", name);
      else
        zkPrintf("Given spline [%s] does not have a know entity class associated with it\n", name);
      return nullptr;
  }
}

// Unlike CreateSpline, an unknown id returns null without a log line.
CTWorldNode* StageWorldObjects::CreateRefPoint(int32_t id) {
  switch (id) {
    case 99: return new TheSun;
    case 100: return new TimerEntity;
    case 101: return new CounterEntity;
    case 103: return new ActionPointEntity;
    case 104: return new CoverPointEntity;
    case 94: return new SfxEntity;
    case 95: return new EffectEntity;
    case 96: return new WeapEntity;
    // The simulation points and the others keep their place until their own
    // parts of the game come.
    case 97:
    case 98: return CreateSimulationRefPoint(id);
    case 106: return new RefPointEntity;
    case 107: return CreateDoorsRefPoint(id);
    default: return nullptr;
  }
}

// Does more than the timers: the target range, the vehicles and the start of the doors' frame come
// first. Then each sector's ring of reference points is walked; it holds other kinds too, so the
// cast picks out the timers.
void StageWorldObjects::UpdateTimers(float frameTime) {
  UpdateTargetRange();
  UpdateVehicleObjects();
  BeginDoorsFrame();
  for (int32_t i = 0; i < world->m_sectorCount; ++i)
    if (WorldSectorBaseBase* s = world->Sector(i))
      ForEachInKindRing(s, CTNODE_REFPOINT, [frameTime](CTWorldNode* node) {
        if (auto* timer = dynamic_cast<TimerEntity*>(node)) timer->Tick(frameTime);
      });
}

void StageWorldObjects::UpdateCoverPoints() {
  // One cover point a frame is checked against the heroes (none stand in the stage yet).
  if (hidingWalk.current != nullptr) hidingWalk.current->UpdateHeroInView(nullptr, 0);
  const int32_t count = world->m_sectorCount;
  if (count <= 0) return;
  // The list is filled anew each frame, so the walk sees the world's present sectors; with an
  // unchanged count the resize allocates nothing.
  hidingWalkSectors.resize(size_t(count));
  for (int32_t i = 0; i < count; ++i) hidingWalkSectors[size_t(i)] = world->Sector(i);
  AdvanceHidingPointWalk(&hidingWalk, hidingWalkSectors.data(), count);
}

}  // namespace

// The only way to make the object, whose class is private to these lines. The world must not be
// null, as several methods use it untested, and the caller takes over the new object.
WorldObjects* CreateStageWorldObjects(MainGameWorld* world) { return new StageWorldObjects(world); }

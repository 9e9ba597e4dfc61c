#include "game/world/maingameworld.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "engine/display/renderstate.h"
#include "engine/display/view.h"
#include "engine/kernel/zkernel.h"
#include "engine/sound/zsound.h"
#include "game/audio/soundfxmanager.h"
#include "game/entities/hidingpoints.h"
#include "game/entities/lightnodes.h"
#include "game/entities/nodeentities.h"
#include "game/entities/props.h"
#include "game/entities/refpoints.h"
#include "game/entities/splines.h"
#include "game/shell/bootgamestate.h"
#include "game/world/camera.h"
#include "game/shell/gamesettings.h"
#include "game/shell/gamestate.h"
#include "game/shell/package.h"
#include "game/world/regions.h"
#include "game/shell/resources.h"
#include "game/world/sectorpackage.h"
#include "game/world/worldquery.h"
#include "game/world/worldsector.h"
#include "game/world/animatedobjects.h"
#include "game/world/hitvolume.h"
#include "game/world/setpieces.h"

MainGameWorld* CurrentWorld = nullptr;
int32_t CheckpointRestart = 0;
int32_t CheckpointRestoring = 0;
int32_t DisplayCharIdents = 0;
CollisionDrawSwitches CollisionDrawing;
int32_t CheckpointActive = 0;
CheckpointRecord TheCheckpoint;
WorldStageLink WorldStage;

namespace {

// Exported class ids the factory tells apart.
enum : int32_t {
  kScenic = 34,
  kDestructable = 36,
  kExplodable = 74,
  kSkyBox = 90,
  kFixedCamera = 93,
  kGameSector = 120,
};

int32_t classId(const CTEntityClass* c) { return c != nullptr ? c->m_typeId : -1; }

const char* className(int32_t id) {
  const CTClassInfo* info = CTGetClassInfo(id);
  return info != nullptr ? info->className : "?";
}

}  // namespace

void BuildSectorPackageName(CTWorldSector* sector, char* out, int capacity) {
  char resource[256];
  sector->BuildResourceName(resource, sizeof resource);
  FormatSectorPackageName(resource, out, capacity);
}

MainGameWorld::MainGameWorld(GameState* owner, const char* worldObjectName) : ownerState(owner) {
  if (TheGameSettings != nullptr) {
    TheGameSettings->fovX = 0.8726646f;
    TheGameSettings->fovY = 0.6544985f;
  }
  state = WORLD_WAITING;
  CurrentWorld = this;
  ThePickupEntityList.Clear();
  worldObjectCrc = zkStringCRC(worldObjectName);
  setPieces = new SetPieceManager;
  animatedObjects = new AnimatedObjectRegistry;
  lightNodes.Init();
  CheckpointRestart = CheckpointActive ? 1 : 0;
}

void MainGameWorld::TeleportHero(const ZVector& to) {
  GameEntity* hero = CurrentWorld != nullptr ? CurrentWorld->heroes[0] : nullptr;
  if (hero == nullptr || !(hero->kindFlags & EKF_COLLISION)) return;
  static_cast<CollisionEntity*>(hero)->SetPosition(to);
}

MainGameWorld::~MainGameWorld() {
  lightNodes.Shutdown();
  delete fixedCamera;
  fixedCamera = nullptr;
  delete genericCamera;
  genericCamera = nullptr;
  CurrentWorld = nullptr;
  UnloadAllSectors();
  delete setPieces;
  setPieces = nullptr;
  delete animatedObjects;
  animatedObjects = nullptr;
  ThePickupEntityList.Free();
  // The level's ambient emitters go with it, silenced first.
  while (AmbientSfxList.head != nullptr) {
    AmbientSfxEmitter* e = AmbientSfxList.head->item;
    if (e != nullptr && e->voice >= 0) zsStopVoice(e->voice);
    AmbientSfxList.Remove(AmbientSfxList.head->id);
  }
  // The base deletes the sectors and their nodes (cameras placed in the level among them).
  if (TheCameraManager != nullptr && TheCameraManager->current != nullptr) {
    for (int32_t i = 0; i < m_sectorCount; ++i)
      if (WorldSectorBaseBase* s = Sector(i))
        for (GameCamera* c : s->cameras)
          if (TheCameraManager->current == c) TheCameraManager->SetCamera(nullptr);
  }
}

WorldSectorBaseBase* MainGameWorld::Sector(int32_t i) const {
  if (i < 0 || i >= m_sectorCount || m_sectors == nullptr) return nullptr;
  return static_cast<WorldSectorBaseBase*>(m_sectors[i]);
}

CTWorldSector* MainGameWorld::CreateSector(const char* name, CTEntityClass* classObject) {
  if (classObject == nullptr || classObject->m_typeId != kGameSector) return nullptr;
  return new WorldSectorBaseBase(name, classObject, this);
}

CTWorldNode* MainGameWorld::CreateNode(int kind, const char* name, CTEntityClass* cls) {
  const int32_t id = classId(cls);
  CTWorldNode* node = nullptr;
  switch (kind) {
    case CTNODE_PROP:
      switch (id) {
        case kScenic: node = new ScenicEntity(name); break;
        case kDestructable: node = new DestructableEntity(name); break;
        case kExplodable: node = new ExplodableEntity(name); break;
        case kSkyBox: {
          auto* sky = new SkyBoxEntity(name);
          if (sky != nullptr) {
            skyBox = sky;
            skyBoxCrc = zkStringCRC(name);
          }
          node = sky;
          break;
        }
        default:
          // Characters, pickups, doors, glass, vehicles and the other kinds
          // come with later parts of the game: a plain node until then.
          if (id >= 0 && id < int32_t(sizeof skippedClass) && !skippedClass[id] && id != 35 && id != 38 &&
              id != 42 && id != 53 && id != 60 && id != 68 && id != 69 && id != 79 && id != 80) {
            skippedClass[id] = 1;
            zkPrintf("MainGameWorld::CreateNode: *** WARNING *** objects of class %s are not part of the game yet; "
                     "\"%s\" stays a plain node\n",
                     className(id), name);
          }
          break;
      }
      break;
    case CTNODE_DYNAMIC_DIRECTIONAL:
      zkPrintf("directional light found - this should be the only one (the sun) use points everywhere else\n");
      ++directionalLights;
      node = lightNodes.CreateMarkedLight(name);
      break;
    case CTNODE_DYNAMIC_POINT:
      zkPrintf("point light found\n");
      node = new CPointLightNode;
      break;
    case CTNODE_DYNAMIC_SPOT:
      zkPrintf("spot light found\n");
      node = new CSpotLightNode;
      break;
    case CTNODE_SKYBOX: node = new SkyBoxBase; break;
    case CTNODE_SPLINE:
      switch (id) {
        case 108: node = new SplineEntity(PATH_NONE); break;
        case 109: node = new SplineEntity(PATH_ENEMY); break;
        case 110: node = new SplineEntity(PATH_FREEROAMING); break;
        case 111: node = new SplineEntity(PATH_PATROL); break;
        case 112: node = new SplineEntity(PATH_ACTIONMODE); break;
        case 113: node = new SplineEntity(PATH_EXITACTIONMODE); break;
        case 114: node = new SplineEntity(PATH_RELATIVE); break;
        case 115: node = new LaserBeamEntity; break;
        case 116:
          if (!skippedClass[id]) {
            skippedClass[id] = 1;
            zkPrintf("MainGameWorld::CreateNode: *** WARNING *** the target manager is not part of the game yet\n");
          }
          break;
        default:
          if (cls == nullptr)
            zkPrintf("Given spline [%s] does not have an entity class associated with it\n", name);
          else
            zkPrintf("Given spline [%s] does not have a know entity class associated with it\n", name);
          break;
      }
      break;
    case CTNODE_TRIGGER_BOX: node = new TriggerBox; break;
    case CTNODE_TRIGGER_SPHERE: node = new TriggerSphere; break;
    case CTNODE_TRIGGER_PLANE: node = new TriggerPlane; break;
    case CTNODE_REFPOINT:
      if (id == 99)
        node = new TheSun;
      else if (id == 100)
        node = new TimerEntity;
      else if (id == 101)
        node = new CounterEntity;
      else if (id == 103)
        node = new ActionPointEntity;
      else if (id == 104)
        node = new CoverPointEntity;
      else if (id == 94)
        node = new SfxEntity;
      else if (id == 95)
        node = new EffectEntity;
      else if (id == 96)
        node = new WeapEntity;
      else if ((id >= 97 && id <= 98) || id == 106 || id == 107)
        // The simulation points and the others keep their place until their
        // own parts of the game come.
        node = new RefPointEntity;
      break;
    case CTNODE_CAMERA:
      if (id == kFixedCamera) {
        auto* camera = new FixedViewCamera(nullptr);
        if (camera != nullptr && TheCameraManager != nullptr) TheCameraManager->SetCamera(camera);
        node = camera;
      }
      break;
    default:
      break;
  }
  if (node != nullptr) return node;
  node = CTWorld::CreateNode(kind, name, cls);
  if (node != nullptr) node->m_gameObject = nullptr;
  return node;
}

void MainGameWorld::CreateLevelCameras() {
  // No hero yet: a fixed view at the origin unless the level placed a camera.
  if (heroes[0] == nullptr && heroes[1] == nullptr) {
    fixedCamera = new FixedViewCamera(nullptr);
    GameCamera* placed = TheCameraManager != nullptr ? TheCameraManager->current : nullptr;
    currentLevelCamera = placed != nullptr ? placed : fixedCamera;
  }
  if (ownerState != nullptr) ownerState->camera = currentLevelCamera;
}

int32_t MainGameWorld::FindSectorsOverlapping(const float mn[3], const float mx[3], int32_t* out) {
  int32_t n = 0;
  for (int32_t i = 0; i < m_sectorCount; ++i) {
    WorldSectorBaseBase* s = Sector(i);
    if (s == nullptr || (s->m_flags & CTSECTOR_WORLD) || i == globalSectorIndex) continue;
    bool overlap = true;
    for (int a = 0; a < 3; ++a) overlap = overlap && mn[a] <= s->overlapMax[a] && mx[a] >= s->overlapMin[a];
    if (overlap) out[n++] = i;
  }
  return n;
}

void MainGameWorld::BindSectors() {
  char resource[256];
  char packageName[300];
  for (int32_t i = 0; i < m_sectorCount; ++i) {
    WorldSectorBaseBase* s = Sector(i);
    if (s == nullptr) continue;
    s->SetIndex(i);
    s->BuildResourceName(resource, sizeof resource);
    if (std::strstr(resource, "world") != nullptr && std::strstr(resource, "global") == nullptr) {
      worldSectorIndex = i;
    } else if (std::strstr(resource, "globalsector") != nullptr) {
      globalSectorIndex = i;
      s->global = 1;
    }
    FormatSectorPackageName(resource, packageName, sizeof packageName);
    zkPrintf("getting package handle: %s\n", packageName);
    if (ThePackageManager != nullptr) s->package = ThePackageManager->FindOrCreatePackage(packageName);
    s->packageCrc = zkStringCRCNoCase(packageName);
  }
}

void MainGameWorld::UpdateSectorStreaming() {
  if (ThePackageManager == nullptr) return;
  if (!(m_flags & CTWORLD_OWNPACKAGES)) {
    ThePackageManager->RequestPackageByCrc(worldObjectCrc, 4, 0, 0);
    return;
  }
  if (m_sectorCount == 0 || m_sectors == nullptr) return;
  if (WorldSectorBaseBase* s = Sector(worldSectorIndex)) s->wanted = 1;
  if (WorldSectorBaseBase* s = Sector(globalSectorIndex)) s->wanted = 1;
  for (int32_t i = 0; i < m_sectorCount; ++i)
    if (WorldSectorBaseBase* s = Sector(i); s != nullptr && (s->m_flags & CTSECTOR_WORLD)) {
      s->wanted = 1;
      break;
    }
  char name[300];
  // Releases first, so that their memory is free before the wanted ones load.
  for (int32_t i = 0; i < m_sectorCount; ++i) {
    WorldSectorBaseBase* s = Sector(i);
    if (s == nullptr || s->wanted) continue;
    BuildSectorPackageName(s, name, sizeof name);
    if (s->active) s->Deactivate();
    ThePackageManager->RequestPackage(name, 0, 0, 1);
  }
  for (int32_t i = 0; i < m_sectorCount; ++i) {
    WorldSectorBaseBase* s = Sector(i);
    if (s == nullptr || !s->wanted) continue;
    BuildSectorPackageName(s, name, sizeof name);
    ThePackageManager->RequestPackage(name, 4, s->loadOrder, 0);
  }
}

void MainGameWorld::UnloadAllSectors() {
  char name[300];
  for (int32_t i = 0; i < m_sectorCount; ++i) {
    WorldSectorBaseBase* s = Sector(i);
    if (s == nullptr) continue;
    if (s->active) s->Deactivate();
    if (ThePackageManager != nullptr && (m_flags & CTWORLD_OWNPACKAGES)) {
      BuildSectorPackageName(s, name, sizeof name);
      ThePackageManager->RequestPackage(name, 0, 0, 1);
    }
    s->wanted = 0;
  }
}

void MainGameWorld::OnPackageArrived(CPackage* package) {
  for (int32_t i = 0; i < m_sectorCount; ++i) {
    WorldSectorBaseBase* s = Sector(i);
    if (s == nullptr || s->package != package) continue;
    // The runtime's own "world" sector is never activated by an arrival.
    if (strcasecmp(s->m_name, "world") == 0) continue;
    if (strcasecmp(s->m_name, "globalsector") == 0) globalPackage = package;
    s->Activate();
  }
}

void MainGameWorld::Update() {
  if (TheSoundFXManager != nullptr) TheSoundFXManager->Update();
  if (state == WORLD_WAITING) {
    if (ThePackageManager != nullptr && !ThePackageManager->AreNeededPackagesLoaded()) {
      UpdateConditions();
      return;
    }
    if (CheckpointActive && !CheckpointRestoring) {
      // A reloaded stage goes back to its checkpoint before play; the world
      // goes on at the next complete load.
      CheckpointRestoring = 1;
      if (WorldStage.restartFromCheckpoint != nullptr) WorldStage.restartFromCheckpoint(this);
      return;
    }
    CheckpointRestoring = 0;
    state = WORLD_LOADED;
    zkPrintf("MainGameWorld::Update: every package is present; waiting for the player\n");
    return;
  }
  if (state != WORLD_RUNNING) return;
  UpdateConditions();
  if (setPieces != nullptr) setPieces->Update();
  if (skyBox != nullptr) skyBox->Update();
  secondClock += FrameTime;
  if (secondClock >= 1.0f) secondClock = 0.0f, secondCounter = 0;
  for (int32_t i = 0; i < m_sectorCount; ++i)
    if (WorldSectorBaseBase* s = Sector(i))
      ForEachInKindRing(s, CTNODE_REFPOINT, [](CTWorldNode* node) {
        if (auto* timer = dynamic_cast<TimerEntity*>(node)) timer->Tick(FrameTime);
      });
  for (int32_t i = 0; i < m_sectorCount; ++i)
    if (WorldSectorBaseBase* s = Sector(i); s != nullptr && s->active) s->Update();
  if (animatedObjects != nullptr) animatedObjects->Update();
  // Collision response of the movers.
  for (int32_t i = 0; i < m_sectorCount; ++i)
    if (WorldSectorBaseBase* s = Sector(i); s != nullptr && s->active) {
      UtilArray<void*>& list = s->collision.collidable;
      for (int32_t k = 0; k < list.Count(); ++k)
        if (auto* e = static_cast<CollisionEntity*>(list[k]); e != nullptr && e->IsEnabled() && (e->collisionFlags & CF_MOVING))
          e->UpdateCollision();
    }
  // One cover point a frame is checked against the heroes (none stand in the stage yet).
  if (hidingWalk.current != nullptr) hidingWalk.current->UpdateHeroInView(nullptr, 0);
  if (m_sectorCount > 0) {
    std::vector<WorldSectorBaseBase*>& list = hidingWalkSectors;
    list.resize(size_t(m_sectorCount));
    for (int32_t i = 0; i < m_sectorCount; ++i) list[size_t(i)] = Sector(i);
    AdvanceHidingPointWalk(&hidingWalk, list.data(), m_sectorCount);
  }
  if (WorldStage.updateOnScreenText != nullptr) WorldStage.updateOnScreenText(FrameTime);
}

void MainGameWorld::Render() {
  zdSetRenderState(ZRENDERSTATE_ALPHABLEND, 0, 0);
  zdSetRenderState(ZRENDERSTATE_TEXTUREFILTER, 2, 0);
  if (state == WORLD_WAITING) return;
  // Models show their own colours; a lit model turns lighting on for its own draw.
  zdPushRenderState(ZRENDERSTATE_LIGHTING, 0, 0);
  if (skyBox != nullptr && skyBox->IsEnabled()) {
    zdPushRenderState(ZRENDERSTATE_CULLMODE, 0, 0);
    skyBox->Render();
    zdPopRenderState(ZRENDERSTATE_CULLMODE);
  }
  zdPushRenderState(ZRENDERSTATE_CULLMODE, 1, 0);
  for (int32_t i = 0; i < m_sectorCount; ++i)
    if (WorldSectorBaseBase* s = Sector(i); s != nullptr && s->active) {
      s->Render();
      s->RenderPass2();
      if (!s->drawOrder1.empty()) s->RenderDrawOrder1();
      if (!s->drawOrder2.empty()) s->RenderDrawOrder2();
    }
  zdApplyCamera();
  DrawCollisionVolumes();
  zdPopRenderState(ZRENDERSTATE_CULLMODE);
  zdPopRenderState(ZRENDERSTATE_LIGHTING);
}

void MainGameWorld::DrawCollisionVolumes() {
  const CollisionDrawSwitches& on = CollisionDrawing;
  if (!(on.rayTests || on.sectorBoxes || on.landscape || on.characters || on.destructables)) return;
  const auto wanted = [&on](const CollisionEntity* e, bool rayList) {
    return (rayList && on.rayTests) || (on.landscape && (e->categoryMask & COLLIDE_LANDSCAPE)) ||
           (on.characters && (e->kindFlags & EKF_CHARACTER)) || (on.destructables && (e->kindFlags & EKF_DESTRUCTABLE));
  };
  for (int32_t i = 0; i < m_sectorCount; ++i) {
    WorldSectorBaseBase* s = Sector(i);
    if (s == nullptr || !s->active) continue;
    if (on.sectorBoxes && s->overlapMin[0] <= s->overlapMax[0]) DrawDebugBox(s->overlapMin, s->overlapMax, 255, 255, 0, 127, nullptr);
    std::vector<CollisionEntity*> drawn;
    for (const bool rayList : {false, true}) {
      UtilArray<void*>& list = rayList ? s->collision.rayTest : s->collision.collidable;
      for (int32_t k = 0; k < list.Count(); ++k) {
        auto* e = static_cast<CollisionEntity*>(list[k]);
        if (e == nullptr || !e->IsEnabled() || !wanted(e, rayList)) continue;
        if (std::find(drawn.begin(), drawn.end(), e) != drawn.end()) continue;
        drawn.push_back(e);
        e->DrawCollision();
      }
    }
  }
}

void MainGameWorld::RenderShadowMaps() {
  if (!DisplayCharIdents || GameFont == nullptr || GameFont->font == nullptr) return;
  zdPushRenderState(ZRENDERSTATE_ALPHABLEND, 1, 0);
  zdPushRenderState(ZRENDERSTATE_BLENDMODE, 1, 0);
  for (int32_t i = 0; i < m_sectorCount; ++i)
    if (WorldSectorBaseBase* s = Sector(i); s != nullptr && s->active) {
      s->DrawEntityLabels(CTNODE_PROP);
      s->DrawEntityLabels(CTNODE_REFPOINT);
    }
  zdPopRenderState(ZRENDERSTATE_BLENDMODE);
  zdPopRenderState(ZRENDERSTATE_ALPHABLEND);
  zdSetWorldMatrixIdentity();
}

void MainGameWorld::RenderSecondPass() {
  zdPushRenderState(ZRENDERSTATE_ALPHABLEND, 1, 0);
  zdPushRenderState(ZRENDERSTATE_DEPTHWRITE, 0, 0);
  zdPushRenderState(ZRENDERSTATE_CULLMODE, 1, 0);
  zdPushRenderState(ZRENDERSTATE_FOG, 0, 0);
  for (int32_t i = 0; i < m_sectorCount; ++i)
    if (WorldSectorBaseBase* s = Sector(i); s != nullptr && s->active) s->RenderPass5();
  zdPopRenderState(ZRENDERSTATE_FOG);
  zdPopRenderState(ZRENDERSTATE_CULLMODE);
  zdPopRenderState(ZRENDERSTATE_DEPTHWRITE);
  zdPopRenderState(ZRENDERSTATE_ALPHABLEND);
  lightNodes.RenderSunGlow();
}

/*
 * Carries one level from its package wait to its teardown. BindSectors ties each sector to a
 * package, UpdateSectorStreaming turns the sectors' wanted flags into load and release requests,
 * and OnPackageArrived activates the sectors whose package came in, so binding has to come first.
 * Update holds the world in WORLD_WAITING until the needed packages are present, then moves it to
 * WORLD_LOADED; play advances only once SetState has made it WORLD_RUNNING. The drawing methods
 * walk the active sectors. A world can exist without a stage or objects, so calls to them test for
 * null.
 */
#include "game/world/maingameworld.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "engine/display/renderstate.h"
#include "engine/display/view.h"
#include "engine/kernel/zkernel.h"
#include "engine/sound/zsound.h"
#include "game/audio/musicmanager.h"
#include "game/audio/soundfxmanager.h"
#include "game/audio/speechmanager.h"
#include "game/fx/worldeffects.h"
#include "game/shell/bootgamestate.h"
#include "game/shell/gameentity.h"
#include "game/shell/gamesettings.h"
#include "game/shell/gamestate.h"
#include "game/shell/gamestats.h"
#include "game/shell/package.h"
#include "game/shell/resources.h"
#include "game/world/animatedobjects.h"
#include "game/world/camera.h"
#include "game/world/lookatpoints.h"
#include "game/world/collidable.h"
#include "game/world/hitvolume.h"
#include "game/world/regions.h"
#include "game/world/sectorpackage.h"
#include "game/world/setpieces.h"
#include "game/world/worldobjects.h"
#include "game/world/worldquery.h"
#include "game/world/worldsector.h"

MainGameWorld* CurrentWorld = nullptr;
int32_t CheckpointRestart = 0;
// Spans two complete package loads: Update sets it when it sends the stage back to its checkpoint,
// and clears it once the packages asked for by that restart are present too.
int32_t CheckpointRestoring = 0;
int32_t DisplayCharIdents = 0;
CollisionDrawSwitches CollisionDrawing;
int32_t CheckpointActive = 0;
CheckpointRecord TheCheckpoint;
namespace {
// Borrowed, never deleted here: the stage has to stay alive as long as a world may call it.
WorldStage* theStage = nullptr;
}  // namespace
void SetWorldStage(WorldStage* stage) { theStage = stage; }
WorldStage* TheWorldStage() { return theStage; }

namespace {

// The exported class id of the game's sectors.
constexpr int32_t kGameSector = 120;

}  // namespace

void BuildSectorPackageName(CTWorldSector* sector, char* out, int capacity) {
  char resource[256];
  sector->BuildResourceName(resource, sizeof resource);
  FormatSectorPackageName(resource, out, capacity);
}

// Makes the managers but neither cameras nor package bindings: CreateLevelCameras needs the heroes
// and BindSectors needs the sectors, and neither exists yet.
MainGameWorld::MainGameWorld(GameState* owner, const char* worldObjectName) : ownerState(owner) {
  if (TheGameSettings != nullptr) {
    TheGameSettings->fovX = 0.8726646f;
    TheGameSettings->fovY = 0.6544985f;
  }
  state = WORLD_WAITING;
  // Published before the managers and objects below are made, so that code reached from their
  // construction already finds this world through the global.
  CurrentWorld = this;
  ThePickupEntityList.Clear();
  worldObjectCrc = zkStringCRC(worldObjectName);
  setPieces = new SetPieceManager;
  animatedObjects = new AnimatedObjectRegistry;
  lookAtPoints = new LookAtPointManager;
  if (theStage != nullptr) objects = theStage->CreateObjects(this);
  speech = new SpeechManager;
  // A failed Init is reported and otherwise ignored; the speech manager stays in place and is
  // updated and shut down as usual.
  if (!speech->Init(CurrentWorldIndex, CurrentAct, CurrentStage))
    zkPrintf("MainGameWorld: the trash talk of the level is missing; the heroes' remarks stay silent\n");
  CreateWorldEffects();
  CheckpointRestart = CheckpointActive ? 1 : 0;
}

// Works on CurrentWorld rather than on an instance. The move goes through the hero's collidable,
// so a hero without one stays where he is.
void MainGameWorld::TeleportHero(const ZVector& to) {
  if (CurrentWorld == nullptr) return;
  // The hero being played, who is the partner once control was handed over;
  // without a stage that knows him, the level's first hero.
  GameEntity* hero = theStage != nullptr ? theStage->PlayedHero() : nullptr;
  if (hero == nullptr) hero = CurrentWorld->heroes[0];
  if (WorldCollidable* body = CollidableOf(hero)) body->SetPosition(to);
}

// Tears down in dependency order. The sectors still exist throughout this body, because the base
// class deletes them afterwards; UnloadAllSectors and the camera search at the end both rely on
// that.
MainGameWorld::~MainGameWorld() {
  // The lines go before the characters they name.
  if (speech != nullptr) speech->Shutdown();
  delete speech;
  speech = nullptr;
  delete objects;
  objects = nullptr;
  delete fixedCamera;
  fixedCamera = nullptr;
  // The camera manager lets go of the follow camera before it is deleted, or its current pointer
  // would dangle.
  if (TheCameraManager != nullptr && followCamera != nullptr && TheCameraManager->current == followCamera)
    TheCameraManager->SetCamera(nullptr);
  delete followCamera;
  followCamera = nullptr;
  delete genericCamera;
  genericCamera = nullptr;
  // Cleared before the sectors are deactivated, so code that runs from there on sees no current
  // world.
  CurrentWorld = nullptr;
  UnloadAllSectors();
  delete setPieces;
  setPieces = nullptr;
  // A boss's final sequence froze the music near the level's end; the next
  // stage, a restart and the front end choose their music again.
  if (TheMusicManager != nullptr) TheMusicManager->levelEndLock = 0;
  delete animatedObjects;
  animatedObjects = nullptr;
  delete lookAtPoints;
  lookAtPoints = nullptr;
  DestroyWorldEffects();
  ThePickupEntityList.Free();
  // The level's ambient emitters go with it, silenced first.
  while (AmbientSfxList.head != nullptr) {
    AmbientSfxEmitter* e = AmbientSfxList.head->item;
    if (e != nullptr && e->voice >= 0) zsStopVoice(e->voice);
    AmbientSfxList.Remove(AmbientSfxList.head->id);
  }
  // The base deletes the sectors and their nodes (cameras placed in the level among them).
  if (TheCameraManager != nullptr && TheCameraManager->current != nullptr) {
    // A current camera that belongs to one of the sectors is about to be deleted by the base, so
    // the manager must drop it while the sectors can still be searched.
    for (int32_t i = 0; i < m_sectorCount; ++i)
      if (WorldSectorBaseBase* s = Sector(i))
        for (GameCamera* c : s->cameras)
          if (TheCameraManager->current == c) TheCameraManager->SetCamera(nullptr);
  }
}

// Returns null for any index out of range, so callers may pass worldSectorIndex or
// globalSectorIndex while they are still -1. The cast holds because CreateSector makes no other
// sector type.
WorldSectorBaseBase* MainGameWorld::Sector(int32_t i) const {
  if (i < 0 || i >= m_sectorCount || m_sectors == nullptr) return nullptr;
  return static_cast<WorldSectorBaseBase*>(m_sectors[i]);
}

CTWorldSector* MainGameWorld::CreateSector(const char* name, CTEntityClass* classObject) {
  if (classObject == nullptr || classObject->m_typeId != kGameSector) return nullptr;
  return new WorldSectorBaseBase(name, classObject, this);
}

// The objects get the first say; a null from them falls back to the runtime's node, which is
// marked as having no game object.
CTWorldNode* MainGameWorld::CreateNode(int kind, const char* name, CTEntityClass* cls) {
  if (objects != nullptr)
    if (CTWorldNode* node = objects->CreateNode(kind, name, cls)) return node;
  CTWorldNode* node = CTWorld::CreateNode(kind, name, cls);
  if (node != nullptr) node->m_gameObject = nullptr;
  return node;
}

// Call it once the heroes are known, since their presence decides the kind of camera. The first
// hero is preferred and the second is used only when the first is missing. The chosen camera is
// also handed to the owning game state.
void MainGameWorld::CreateLevelCameras() {
  if (GameEntity* hero = heroes[0] != nullptr ? heroes[0] : heroes[1]) {
    // The follow camera behind the hero (the hero's link turns it to the
    // controlled one), and a plain camera beside it.
    followCamera = new FollowCamera(hero, ownerState);
    currentLevelCamera = followCamera;
    if (genericCamera == nullptr) genericCamera = new GameCamera(ownerState);
  } else {
    // No hero: a fixed view at the origin unless the level placed a camera.
    fixedCamera = new FixedViewCamera(nullptr);
    GameCamera* placed = TheCameraManager != nullptr ? TheCameraManager->current : nullptr;
    currentLevelCamera = placed != nullptr ? placed : fixedCamera;
  }
  if (ownerState != nullptr) ownerState->camera = currentLevelCamera;
}

// Inactive sectors are reported too, unlike in ActiveSectorMeetsBox. Touching counts: a box ending
// at x = 10 overlaps a sector starting at x = 10 if the other axes meet. The scan stops when out
// is full, so a result equal to capacity does not tell whether more sectors overlap.
int32_t MainGameWorld::FindSectorsOverlapping(const float mn[3], const float mx[3], int32_t* out,
                                              int32_t capacity) {
  int32_t n = 0;
  for (int32_t i = 0; i < m_sectorCount && n < capacity; ++i) {
    WorldSectorBaseBase* s = Sector(i);
    if (s == nullptr || (s->m_flags & CTSECTOR_WORLD) || i == globalSectorIndex) continue;
    bool overlap = true;
    for (int a = 0; a < 3; ++a) overlap = overlap && mn[a] <= s->overlapMax[a] && mx[a] >= s->overlapMin[a];
    if (overlap) out[n++] = i;
  }
  return n;
}

// An inactive sector fails even when it needs no box test. The comparison is negated as a whole,
// so a NaN coordinate counts as a miss.
bool MainGameWorld::ActiveSectorMeetsBox(int32_t i, const float mn[3], const float mx[3]) const {
  const WorldSectorBaseBase* s = Sector(i);
  if (s == nullptr || !s->active) return false;
  if (s->NeedsNoBoxTest()) return true;
  for (int a = 0; a < 3; ++a)
    if (!(mn[a] <= s->overlapMax[a] && mx[a] >= s->overlapMin[a])) return false;
  return true;
}

void MainGameWorld::BindSectors() {
  char resource[256];
  char packageName[300];
  for (int32_t i = 0; i < m_sectorCount; ++i) {
    WorldSectorBaseBase* s = Sector(i);
    if (s == nullptr) continue;
    s->SetIndex(i);
    s->BuildResourceName(resource, sizeof resource);
    // The search is case-sensitive and covers the whole resource name, not just the sector's part.
    // The "global" exclusion sends a name holding both "world" and "globalsector" to the second
    // branch. If several sectors match, the last one keeps the index.
    if (std::strstr(resource, "world") != nullptr && std::strstr(resource, "global") == nullptr) {
      worldSectorIndex = i;
    } else if (std::strstr(resource, "globalsector") != nullptr) {
      globalSectorIndex = i;
      s->global = 1;
    }
    FormatSectorPackageName(resource, packageName, sizeof packageName);
    zkPrintf("getting package handle: %s\n", packageName);
    // OnPackageArrived compares this pointer to find the sectors of a package, so a sector left
    // unbound is not activated by its arrival.
    if (ThePackageManager != nullptr) s->package = ThePackageManager->FindOrCreatePackage(packageName);
    s->packageCrc = zkStringCRCNoCase(packageName);
  }
}

// Takes the wanted flags as they stand and asks for every sector's package on each call. A world
// without CTWORLD_OWNPACKAGES has a single package, requested by the world object's CRC, and its
// sectors are not looked at.
void MainGameWorld::UpdateSectorStreaming() {
  if (ThePackageManager == nullptr) return;
  if (!(m_flags & CTWORLD_OWNPACKAGES)) {
    ThePackageManager->RequestPackageByCrc(worldObjectCrc, 4, 0, 0);
    return;
  }
  if (m_sectorCount == 0 || m_sectors == nullptr) return;
  // These sectors are forced on at every call, so clearing their wanted flag elsewhere does not
  // get them released here. Of the sectors flagged CTSECTOR_WORLD only the first is forced.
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
    // Deactivated before its package is given up, so the sector is no longer running on data that
    // may go away.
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

// Deactivates every sector, but releases packages only when the sectors have their own. Clearing
// wanted keeps a later UpdateSectorStreaming from asking for them again, apart from the sectors it
// forces on.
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

// Goes through all sectors without stopping at the first match, since several may be bound to one
// package. Here the sector's own name is compared, ignoring case, not the resource name
// BindSectors searches.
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

// Sound is updated in every state, the rest of the frame only in WORLD_RUNNING. With an active
// checkpoint the wait takes two rounds: the first complete load calls RestartFromCheckpoint and
// stays in WORLD_WAITING, the next one calls RestoreCheckpointHero and moves on to WORLD_LOADED.
void MainGameWorld::Update() {
  if (TheSoundFXManager != nullptr) TheSoundFXManager->Update();
  if (state == WORLD_WAITING) {
    if (ThePackageManager != nullptr && !ThePackageManager->AreNeededPackagesLoaded()) {
      // The level's conditions run even during the wait, without the object hooks that surround
      // them in play.
      UpdateConditions();
      return;
    }
    if (CheckpointActive && !CheckpointRestoring) {
      // A reloaded stage goes back to its checkpoint before play; the world
      // goes on at the next complete load.
      CheckpointRestoring = 1;
      if (theStage != nullptr) theStage->RestartFromCheckpoint(this);
      return;
    }
    if (CheckpointRestoring && theStage != nullptr) theStage->RestoreCheckpointHero(this);
    CheckpointRestoring = 0;
    state = WORLD_LOADED;
    zkPrintf("MainGameWorld::Update: every package is present; waiting for the player\n");
    return;
  }
  if (state != WORLD_RUNNING) return;
  if (lookAtPoints != nullptr) lookAtPoints->Update();
  if (objects != nullptr) objects->BeforeScriptTick();
  UpdateConditions();
  if (objects != nullptr) objects->AfterScriptTick();
  // Comes after the conditions and before the sectors, so a set piece started by a condition
  // switches its nodes in the same frame, before they update.
  if (setPieces != nullptr) setPieces->Update();
  if (skyBox != nullptr) skyBox->Update();
  secondClock += FrameTime;
  // The clock restarts at zero and drops the overshoot: 0.98 plus a frame of 0.05 gives 0, not
  // 0.03.
  if (secondClock >= 1.0f) secondClock = 0.0f, secondCounter = 0;
  if (objects != nullptr) objects->UpdateTimers(FrameTime);
  for (int32_t i = 0; i < m_sectorCount; ++i)
    if (WorldSectorBaseBase* s = Sector(i); s != nullptr && s->active) s->Update();
  if (animatedObjects != nullptr) animatedObjects->Update();
  if (speech != nullptr) speech->Update();
  // Collision response of the movers.
  for (int32_t i = 0; i < m_sectorCount; ++i)
    if (WorldSectorBaseBase* s = Sector(i); s != nullptr && s->active) {
      UtilArray<WorldCollidable*>& list = s->collision.collidable;
      for (int32_t k = 0; k < list.Count(); ++k)
        if (WorldCollidable* e = list[k]; e != nullptr && e->CollisionEnabled() && (e->collisionFlags & CF_MOVING))
          e->UpdateCollision();
    }
  // The shots of this frame's entities have fed the tracers and flashes; the
  // tracers move on before the fire bombs, projectiles and weapons update.
  UpdateTracerFire(FrameTime);
  if (objects != nullptr) objects->UpdateSystems(FrameTime);
  UpdateWorldEffects(FrameTime);
  if (objects != nullptr) objects->UpdateCoverPoints();
  if (objects != nullptr) objects->UpdateCrosshair();
  if (theStage != nullptr) theStage->UpdateOnScreenText(FrameTime);
}

void MainGameWorld::Render() {
  zdSetRenderState(ZRENDERSTATE_ALPHABLEND, 0, 0);
  zdSetRenderState(ZRENDERSTATE_TEXTUREFILTER, 2, 0);
  // Only the wait hides the level: WORLD_LOADED and WORLD_DEATHMENU still draw it, although Update
  // no longer advances it.
  if (state == WORLD_WAITING) return;
  // Models show their own colours; a lit model turns lighting on for its own draw.
  zdPushRenderState(ZRENDERSTATE_LIGHTING, 0, 0);
  // Drawn first, so that the level covers it, and with its own cull mode, popped before the
  // sectors set theirs.
  if (skyBox != nullptr && skyBox->IsNodeEnabled()) {
    zdPushRenderState(ZRENDERSTATE_CULLMODE, 0, 0);
    skyBox->Render();
    zdPopRenderState(ZRENDERSTATE_CULLMODE);
  }
  zdPushRenderState(ZRENDERSTATE_CULLMODE, 1, 0);
  for (int32_t i = 0; i < m_sectorCount; ++i)
    if (WorldSectorBaseBase* s = Sector(i); s != nullptr && s->active) {
      // Each sector runs through all its passes before the next one starts, so the draw orders
      // sort within a sector, not across the level.
      s->Render();
      s->RenderPass2();
      if (!s->drawOrder1.empty()) s->RenderDrawOrder1();
      if (!s->drawOrder2.empty()) s->RenderDrawOrder2();
    }
  if (objects != nullptr) objects->RenderWithWorld();
  RenderWorldEffectsOpaque();
  if (objects != nullptr) objects->RenderOverDecals();
  zdApplyCamera();
  DrawCollisionVolumes();
  zdPopRenderState(ZRENDERSTATE_CULLMODE);
  zdPopRenderState(ZRENDERSTATE_LIGHTING);
  // Runs after both pops, so it draws with the caller's lighting and cull mode, not the world's.
  if (objects != nullptr) objects->RenderLast();
}

void MainGameWorld::DrawCollisionVolumes() {
  const CollisionDrawSwitches& on = CollisionDrawing;
  if (!(on.rayTests || on.sectorBoxes || on.landscape || on.characters || on.destructables)) return;
  // The ray-test switch applies only to entries met through the ray-test list; the other switches
  // select by what the entity is, in either list.
  const auto wanted = [&on](WorldCollidable* e, bool rayList) {
    const uint32_t kinds = e->Entity()->kindFlags;
    return (rayList && on.rayTests) || (on.landscape && (e->categoryMask & COLLIDE_LANDSCAPE)) ||
           (on.characters && (kinds & EKF_CHARACTER)) || (on.destructables && (kinds & EKF_DESTRUCTABLE));
  };
  for (int32_t i = 0; i < m_sectorCount; ++i) {
    WorldSectorBaseBase* s = Sector(i);
    if (s == nullptr || !s->active) continue;
    // An inverted box, with its minimum above its maximum, is empty and has no outline to draw.
    if (on.sectorBoxes && s->overlapMin[0] <= s->overlapMax[0]) DrawDebugBox(s->overlapMin, s->overlapMax, 255, 255, 0, 127, nullptr);
    std::vector<WorldCollidable*> drawn;
    for (const bool rayList : {false, true}) {
      UtilArray<WorldCollidable*>& list = rayList ? s->collision.rayTest : s->collision.collidable;
      for (int32_t k = 0; k < list.Count(); ++k) {
        WorldCollidable* e = list[k];
        if (e == nullptr || !e->CollisionEnabled() || !wanted(e, rayList)) continue;
        // An entity can be in both lists of a sector. With the landscape and ray-test switches on,
        // such a landscape piece is drawn from the first list and skipped in the second.
        if (std::find(drawn.begin(), drawn.end(), e) != drawn.end()) continue;
        drawn.push_back(e);
        e->DrawCollision();
      }
    }
  }
}

void MainGameWorld::RenderShadowMaps() {
  RenderWorldEffectsShadowMaps();
  // The effects' shadow maps are drawn regardless; the labels also need a loaded font.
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
  // Label drawing must not leave its world matrix behind for the draws that follow.
  zdSetWorldMatrixIdentity();
}

// Blended surfaces test against the scene's depth but do not write it, so one does not cut out
// another behind it. The states are popped in reverse order of their pushes, and the sun glow
// comes after, outside them.
void MainGameWorld::RenderSecondPass() {
  zdPushRenderState(ZRENDERSTATE_ALPHABLEND, 1, 0);
  zdPushRenderState(ZRENDERSTATE_DEPTHWRITE, 0, 0);
  zdPushRenderState(ZRENDERSTATE_CULLMODE, 1, 0);
  zdPushRenderState(ZRENDERSTATE_FOG, 0, 0);
  RenderWorldEffectsSecondPass();
  if (objects != nullptr) objects->RenderSecondPass();
  for (int32_t i = 0; i < m_sectorCount; ++i)
    if (WorldSectorBaseBase* s = Sector(i); s != nullptr && s->active) s->RenderPass5();
  zdPopRenderState(ZRENDERSTATE_FOG);
  zdPopRenderState(ZRENDERSTATE_CULLMODE);
  zdPopRenderState(ZRENDERSTATE_DEPTHWRITE);
  zdPopRenderState(ZRENDERSTATE_ALPHABLEND);
  if (objects != nullptr) objects->RenderSunGlow();
}

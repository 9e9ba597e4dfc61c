// Game resources and the resource manager.
#include "game/shell/gameresource.h"

#include <cstdio>
#include <cstring>

#include "engine/kernel/zfiles.h"
#include "engine/kernel/zkernel.h"
#include "engine/kernel/zresource.h"
#include "game/shell/gameentity.h"
#include "game/shell/gamestate.h"
#include "game/shell/gamestatestack.h"
#include "game/shell/package.h"

// Every resource sits in the manager's circular list, whose head is a dummy entry, and may also
// sit in the list of its owning state. Add tries to load at once; if the package is not there yet,
// OnPackageLoaded does it later. Unload drops the data but keeps the entry, so a returning package
// can fill it again. Release ends the resource, and its destructor takes it out of both lists.
GameResourceManager* TheGameResourceManager = nullptr;

const char* const GameResourceTypeNames[15] = {"NULL", "Actor",  "Set",       "Texture",   "Splash",
                                               "Font", "Script", "Data",      "Text",      "Sample",
                                               "SkyBox", "Animation", "Collision Mesh", "SPARE", "SPARE"};

// The links start out pointing at the object itself, so the destructor can unlink a resource that
// was never added. The CRC covers the whole name, while the stored copy is cut to 31 characters.
GameResource::GameResource(uint32_t package, const char* resourceName, int32_t resourceType)
    : managerNext(this), managerPrev(this), stateNext(this), statePrev(this) {
  packageCrc = package;
  nameCrc = zkStringCRC(resourceName);
  std::snprintf(name, sizeof name, "%s", resourceName);
  type = resourceType;
}

GameResource::GameResource(uint32_t package, uint32_t crc, int32_t resourceType)
    : managerNext(this), managerPrev(this), stateNext(this), statePrev(this) {
  packageCrc = package;
  nameCrc = crc;
  std::snprintf(name, sizeof name, "%s", "Unnamed.Resource");
  type = resourceType;
}

GameResource::GameResource(ListHeadTag)
    : managerNext(this), managerPrev(this), stateNext(this), statePrev(this) {
  std::snprintf(name, sizeof name, "%s", "dummy");
}

// Unlinks only. Unload has to run before this, because a virtual call from here would no longer
// reach a derived class's override.
GameResource::~GameResource() {
  managerPrev->managerNext = managerNext;
  managerNext->managerPrev = managerPrev;
  if (statePrev != nullptr && stateNext != nullptr) {
    statePrev->stateNext = stateNext;
    stateNext->statePrev = statePrev;
  }
  managerNext = managerPrev = stateNext = statePrev = this;
}

bool GameResource::Load(ZPackage*) { return true; }

void GameResource::Unload() {
  // The loaded flag makes a repeated call harmless: the count drops once per load.
  if (!loaded) return;
  if (TheGameResourceManager != nullptr && type >= 0 && type < GRT_COUNT) --TheGameResourceManager->loadedCount[type];
  loaded = 0;
}

void GameResource::OnLoaded() {
  // Expects loaded to be set already, and is the counterpart of the decrement in Unload.
  if (loaded && TheGameResourceManager != nullptr && type >= 0 && type < GRT_COUNT)
    ++TheGameResourceManager->loadedCount[type];
}

// The entity keeps its own array of the resources it uses; the user field
// keeps its value after a removal.
void GameResource::AddUser(GameEntity* entity) {
  user = entity;
  if (entity != nullptr) entity->AddResource(this);
}
void GameResource::RemoveUser(GameEntity* entity) {
  if (entity != nullptr) entity->RemoveResource(this);
}

void GameResource::TryLoad(uint32_t package) {
  if (loaded || ThePackageManager == nullptr) return;
  CPackage* p = ThePackageManager->FindPackageByCrc(package);
  // Not an error: the resource stays unloaded until OnPackageLoaded finds it.
  if (p == nullptr || !p->loaded || p->handle == nullptr) return;
  loaded = Load(p->handle) ? 1 : 0;
  if (loaded) OnLoaded();
}

void GameResource::LinkToStateList(GameState* state) {
  ownerState = state;
  if (state != nullptr) {
    state->LinkResource(this);
  } else {
    // Self-links keep the destructor's unlinking valid when there is no state.
    stateNext = statePrev = this;
  }
}

CPackage* GameResource::GetPackage() const {
  return ThePackageManager != nullptr ? ThePackageManager->FindPackageByCrc(packageCrc) : nullptr;
}

bool GameResource::BelongsToPackage(const ZResource* resource, const ZPackage* package) {
  if (resource == nullptr || package == nullptr) return false;
  // The top bit is ignored on both sides, and a resource with id 0 matches any package. For
  // example, 0x80000005 matches package id 5.
  const uint32_t id = resource->packageId & 0x7FFFFFFFu;
  return id == 0 || id == (zkGetPackageID(package) & 0x7FFFFFFFu);
}

// ---- GameResourceManager ----------------------------------------------------------

GameResourceManager::GameResourceManager() { TheGameResourceManager = this; }

GameResourceManager::~GameResourceManager() {
  // Release deletes the first entry and its destructor moves head.managerNext on, so the loop ends
  // with an empty list. The global pointer is cleared only afterwards, because Unload still counts
  // through it.
  while (head.managerNext != &head) {
    GameResource* r = head.managerNext;
    if (r->loaded) r->Unload();
    Release(r);
  }
  if (TheGameResourceManager == this) TheGameResourceManager = nullptr;
}

// Inserts right after the head, so walks meet the newest resource first.
void GameResourceManager::LinkResource(GameResource* r) {
  r->managerNext = head.managerNext;
  r->managerPrev = &head;
  head.managerNext->managerPrev = r;
  head.managerNext = r;
}

void GameResourceManager::Add(GameResource* r) {
  if (r == nullptr) return;
  // A type out of range is counted under 0. Release maps it the same way, which keeps the counts
  // balanced.
  const int32_t t = r->type >= 0 && r->type < GRT_COUNT ? r->type : 0;
  if (++existing[t] > peak[t]) peak[t] = existing[t];
  r->LinkToStateList(TheGameStateStack != nullptr ? TheGameStateStack->current : nullptr);
  LinkResource(r);
  // Loading comes last, when the resource is already counted and linked.
  r->TryLoad(r->packageCrc);
}

void GameResourceManager::Release(GameResource* r) {
  if (r == nullptr) return;
  const int32_t t = r->type >= 0 && r->type < GRT_COUNT ? r->type : 0;
  --existing[t];
  // Must precede the delete, while the derived class's Unload can still be reached.
  if (r->loaded) r->Unload();
  delete r;
}

void GameResourceManager::ReleaseStateResources(GameState* state) {
  for (GameResource* r = head.managerNext; r != &head;) {
    if (r->ownerState == state) {
      if (r->loaded) r->Unload();
      Release(r);
      // Release has freed r, so its next link is gone and the walk restarts at the head. Resources
      // of other states are simply passed over again.
      r = head.managerNext;
    } else {
      r = r->managerNext;
    }
  }
}

void GameResourceManager::OnPackageLoaded(CPackage* p) {
  if (p == nullptr || p->handle == nullptr) return;
  for (GameResource* r = head.managerNext; r != &head; r = r->managerNext) {
    if (r->packageCrc != p->nameCrc || r->loaded) continue;
    // A failed Load leaves the flag at 0, and IsPackageComplete then keeps answering false.
    r->loaded = r->Load(p->handle) ? 1 : 0;
    if (r->loaded) r->OnLoaded();
  }
}

// The package must not be null. One without any resources counts as complete, and a positive
// answer is remembered in the package, so later calls skip the walk.
bool GameResourceManager::IsPackageComplete(CPackage* p) {
  if (p->resourcesComplete) return true;
  for (GameResource* r = head.managerNext; r != &head; r = r->managerNext)
    if (r->packageCrc == p->nameCrc && !r->loaded) return false;
  p->resourcesComplete = 1;
  return true;
}

void GameResourceManager::OnPackageUnloaded(CPackage* p) {
  for (GameResource* r = head.managerNext; r != &head; r = r->managerNext)
    if (r->packageCrc == p->nameCrc && r->loaded) r->Unload();
}

// The walk reads r's next link after visit returns, so visit must not release the resource it is
// given.
void GameResourceManager::ForEachUnloaded(CPackage* p, void (*visit)(GameResource*, void*), void* user) {
  for (GameResource* r = head.managerNext; r != &head; r = r->managerNext)
    if (r->packageCrc == p->nameCrc && !r->loaded) visit(r, user);
}

/*
 * Gives game objects their identity, their resource list and their link to the world node they
 * were placed by. Loading passes through NamedObject::OnLoad, which also keeps the loading screen
 * moving. Sounds go to one shared board that has to be set beforehand, and free helpers place
 * entities, test classes and find characters.
 */
#include "game/shell/gameentity.h"

#include <algorithm>

#include "engine/display/zdisplay.h"
#include "engine/kernel/zkernel.h"
#include "game/shell/gamesettings.h"
#include "game/shell/gamestate.h"
#include "game/shell/utilarray.h"
#include "game/shell/gamesystems.h"
#include "runtime/ctruntime.h"

int32_t NamedObject::nextId = 0;

// A null name is hashed as the empty text.
NamedObject::NamedObject(const char* name) : id(nextId++), nameCrc(zkStringCRC(name != nullptr ? name : "")) {}

void NamedObject::OnLoad(CTWorld* /*world*/, int /*pass*/) {
  // Resolving a level can take long: keep the loading screen moving, at most
  // one frame each 1/60 s.
  // Scripted runs keep their fixed clock: no pump there.
  if (!LoadingScreenShown()) return;
  // The rate is the inverse of the time since the last frame: 10 ms gives 100 and returns, 20 ms
  // gives 50 and draws a frame.
  const float rate = zkTicksToRate(zkGetTicks() - TheFrameTimer->latest);
  if (rate >= 60.0f) return;
  TheFrameTimer->Update();
  TheGameSystems->UpdateOverlays(CurrentMainGameState);
  PresentLoadingScreen();
}

GameEntity::GameEntity(const char* name) : NamedObject(name) {}

// A resource already listed is not added again. The result is the length of the list, not the
// index of the resource.
int32_t GameEntity::AddResource(GameResource* resource) {
  if (std::find(resources.begin(), resources.end(), resource) == resources.end()) resources.push_back(resource);
  return int32_t(resources.size());
}

void GameEntity::RemoveResource(GameResource* resource) {
  auto it = std::find(resources.begin(), resources.end(), resource);
  if (it != resources.end()) resources.erase(it);
}

namespace {
SoundEventBoard* theSoundBoard = nullptr;
}  // namespace

void SetSoundEventBoard(SoundEventBoard* board) { theSoundBoard = board; }
SoundEventBoard* TheSoundEventBoard() { return theSoundBoard; }

void GameEntity::PostSoundEvent(const ZVector& position, float loudness, int32_t kind) {
  // Without a board the event is dropped.
  if (theSoundBoard != nullptr) theSoundBoard->Post(position, loudness, this, kind, 0);
}

bool GameEntity::IsNodeEnabled() {
  CTWorldNode* node = Node();
  // An entity without a node counts as enabled.
  return node == nullptr || node->IsEnabled();
}

void PlaceEntityFromNode(GameEntity* entity, const CTWorldNode* node) {
  entity->transform.position = node->m_position;
  entity->transform.position.w = 1.0f;
  // Set to the same point, so that placing the entity does not read as movement.
  entity->transform.previousPosition = entity->transform.position;
  entity->transform.scale = node->m_scale;
  entity->transform.scale.w = 1.0f;
  entity->transform.rotation = node->m_rotation;
}

bool ClassIs(CTEntityClass* cls, int32_t typeId) {
  return cls != nullptr && (cls->m_typeId == typeId || cls->IsSubclassOf(typeId) != 0);
}

GameEntity* FindCharacterByNodeCrc(UtilArray<GameEntity*>& characters, uint32_t nameCrc) {
  if (characters.Count() == 0) return nullptr;
  // A zero hash asks for no particular character and gets the first one.
  if (nameCrc == 0) return characters[0];
  for (int32_t i = 0; i < characters.Count(); ++i) {
    GameEntity* c = characters[i];
    CTWorldNode* node = c != nullptr ? c->Node() : nullptr;
    if (node != nullptr && node->m_nameCrc == nameCrc) return c;
  }
  return nullptr;
}

// Game resources: the game's wrappers of engine resources. A resource names
// its data and the package it lives in, loads when that package is in memory,
// unloads when it goes, and belongs to the game state that was current when
// it was added. GameResourceManager keeps every resource in one list, counts
// them per type and ties them to package arrival and departure.
#pragma once

#include <cstdint>

struct ZPackage;
struct ZResource;
class CPackage;
class GameState;
class GameEntity;

enum GameResourceType : int32_t {
  GRT_NULL = 0,
  GRT_ACTOR = 1,
  GRT_SET = 2,
  GRT_TEXTURE = 3,
  GRT_SPLASH = 4,
  GRT_FONT = 5,
  GRT_SCRIPT = 6,
  GRT_DATA = 7,
  GRT_TEXT = 8,
  GRT_SAMPLE = 9,
  GRT_SKYBOX = 10,
  GRT_ANIMATION = 11,
  GRT_COLLISIONMESH = 12,
  GRT_LIGHTMATRIX = 13,
  GRT_COUNT = 14,
};

// Display names by type (fifteen entries; the last is not counted).
extern const char* const GameResourceTypeNames[15];

class GameResource {
 public:
  struct ListHeadTag {};
  GameResource(uint32_t packageCrc, const char* name, int32_t type);
  GameResource(uint32_t packageCrc, uint32_t nameCrc, int32_t type);
  explicit GameResource(ListHeadTag);
  GameResource(const GameResource&) = delete;
  GameResource& operator=(const GameResource&) = delete;
  virtual ~GameResource();

  virtual bool Load(ZPackage* package);
  virtual void Unload();
  virtual void OnLoaded();
  virtual void AddUser(GameEntity* entity);
  virtual void RemoveUser(GameEntity* entity);

  void TryLoad(uint32_t package);
  void LinkToStateList(GameState* state);
  CPackage* GetPackage() const;
  static bool BelongsToPackage(const ZResource* resource, const ZPackage* package);
  bool IsLoaded() const { return loaded != 0; }

  GameResource* managerNext;
  GameResource* managerPrev;
  GameResource* stateNext;
  GameResource* statePrev;
  GameState* ownerState = nullptr;
  GameEntity* user = nullptr;
  uint32_t nameCrc = 0;
  uint32_t packageCrc = 0;
  char name[32] = {};
  int32_t type = GRT_NULL;
  uint8_t loaded = 0;
};

class GameResourceManager {
 public:
  GameResourceManager();
  GameResourceManager(const GameResourceManager&) = delete;
  GameResourceManager& operator=(const GameResourceManager&) = delete;
  virtual ~GameResourceManager();

  // Takes ownership: counts, files under the current state, tries to load.
  void Add(GameResource* resource);
  void Release(GameResource* resource);
  void ReleaseStateResources(GameState* state);
  void OnPackageLoaded(CPackage* package);
  bool IsPackageComplete(CPackage* package);
  void OnPackageUnloaded(CPackage* package);
  void LinkResource(GameResource* resource);
  // Calls visit on every resource of a package that is not loaded (the
  // completeness test and the missing-file report use it).
  void ForEachUnloaded(CPackage* package, void (*visit)(GameResource*, void*), void* user);

  int32_t existing[GRT_COUNT] = {};
  int32_t loadedCount[GRT_COUNT] = {};
  int32_t peak[GRT_COUNT] = {};
  GameResource head{GameResource::ListHeadTag{}};
};

extern GameResourceManager* TheGameResourceManager;

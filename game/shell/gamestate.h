// GameState: the base of every screen of the game. States are created by the
// stack's factory from a request; a state ends itself with EndState and the
// stack pops it between frames. A state owns its resources (one list per
// resource type), its overlays, effects and screen fade.
#pragma once

#include <cstdint>

#include "game/shell/gameresource.h"
#include "game/shell/util.h"

class COverlayManager;
class CEffectManager;
class GameCamera;
class ResourceTexture;
struct ZEventClient;
struct ZGuiItem;

enum GameStateId : int32_t {
  GAMESTATE_BOOT = 1,
  GAMESTATE_FRONTEND = 2,
  GAMESTATE_OBJECTVIEWER = 3,
  GAMESTATE_TEXTUREBROWSER = 4,
  GAMESTATE_SOUNDFXBROWSER = 5,
  GAMESTATE_EFFECTSEDITOR = 6,
  GAMESTATE_MAINGAME = 7,
  GAMESTATE_POSTLEVELDEBRIEF = 8,
  GAMESTATE_VIDEOPLAYBACK = 9,
  GAMESTATE_NOCONTROLLER = 10,
};

// The menu a state opens while paused: the state creates its own (the main
// game's lives with the front end's pages) and updates it every paused frame.
class PauseMenuBase {
 public:
  virtual ~PauseMenuBase() = default;
  virtual void Show() {}
  virtual void Hide() {}
  virtual void Update() {}
};

struct GameStateRequest {
  int32_t stateId = 0;
  int32_t parameter = 0;
  uintptr_t words[3] = {};  // state-specific (the in-level video passes its name in the first)
};

class GameState {
 public:
  GameState(const GameStateRequest* request, const char* displayName);
  GameState(const GameState&) = delete;
  GameState& operator=(const GameState&) = delete;

  virtual PauseMenuBase* CreatePauseMenu() { return nullptr; }
  virtual ~GameState();
  virtual void Activate();
  virtual void Deactivate();
  virtual void Render();
  virtual void RenderBackground() {}
  virtual void RenderScene();
  virtual void RenderForeground() {}
  virtual void Update();
  virtual void UpdateManagers();
  virtual void Spare() {}
  virtual bool IsFinished() { return finished != 0; }
  virtual void Pause();
  virtual void Unpause(int32_t clear);
  virtual void LoadWorld(int32_t /*world*/) {}
  virtual void ReloadWorld() {}
  virtual int32_t HandleAnimationEvent(void* actor, void* node, int32_t kind, char* text);
  // Registers the "gamestate" developer menu (states add their own pages after
  // it); the developer tools build it.
  virtual void BuildDebugMenu();

  void EndState() { finished = 1; }
  void LinkResource(GameResource* resource);
  void ReleaseResources(int32_t type);
  void LoadEnvironmentTexture(const char* package, const char* texture);
  GameResource* FindResource(int32_t type, uint32_t nameCrc);
  // The state's actor resources: all of them, those whose flags word has bit
  // 0x2 (drawable), those with bit 0x4; the fourth count is always 0. Any
  // output may be null.
  void CountSceneNodes(int32_t* all, int32_t* flagged2, int32_t* flagged4, int32_t* zero) const;

  ZEventClient* animEventClient = nullptr;
  ZEventClient* animEffectClient = nullptr;
  int32_t finished = 0;
  int32_t overlay = 0;
  PauseMenuBase* pauseMenu = nullptr;
  GameResource lists[GRT_COUNT] = {
      GameResource{GameResource::ListHeadTag{}}, GameResource{GameResource::ListHeadTag{}},
      GameResource{GameResource::ListHeadTag{}}, GameResource{GameResource::ListHeadTag{}},
      GameResource{GameResource::ListHeadTag{}}, GameResource{GameResource::ListHeadTag{}},
      GameResource{GameResource::ListHeadTag{}}, GameResource{GameResource::ListHeadTag{}},
      GameResource{GameResource::ListHeadTag{}}, GameResource{GameResource::ListHeadTag{}},
      GameResource{GameResource::ListHeadTag{}}, GameResource{GameResource::ListHeadTag{}},
      GameResource{GameResource::ListHeadTag{}}, GameResource{GameResource::ListHeadTag{}}};
  GameResource* actorCursor = nullptr;
  GameCamera* camera = nullptr;
  COverlayManager* overlayManager = nullptr;
  CEffectManager* effectManager = nullptr;
  ScreenFade* screenFade = nullptr;
  ResourceTexture* environmentTexture = nullptr;
  char name[64] = {};
  int32_t stateId = 0;
  float elapsed = 0.0f;
  int32_t paused = 0;
  int32_t pauseAllowed = 1;
  int32_t timeOutFlag = 0;
  float timeOut = 3.0f;
  float clearColour[4] = {0.0f, 0.0f, 0.0f, 128.0f};

 private:
  static void OnAnimEvent(const char* name, const char* text, const uint32_t* param, void* user);
  static void OnAnimEffect(const char* name, const char* text, const uint32_t* param, void* user);
};

// Set while the main game's world is in play (the main game state owns it).
extern int32_t PlayActive;
// Set while an in-level cut-scene or a video plays.
extern int32_t CutsceneActive;
// The main game state while one exists, and the world index it plays (the
// main game sets both).
extern GameState* CurrentMainGameState;
extern int32_t CurrentWorldIndex;
// Whether a long load keeps the main game state's loading screen moving:
// while that state exists, except in scripted runs (their frames keep a
// fixed clock).
bool LoadingScreenShown();
// Draws the loading screen once and presents the frame in the state's clear
// colour, when it is shown.
void PresentLoadingScreen();
// StoryStep is the campaign position the front end sets (New game, Continue)
// and the main game's EndStage advances; AllStagesRun is set by an act's
// all-stages entry.
extern int32_t StoryStep, AllStagesRun;
// How far weapon and world sounds carry (the main game sets them per stage).
extern float WeaponSoundRange, WorldSoundRange;
// The package of the current language's string table (the front end names it;
// empty while none is chosen).
extern char CurrentStringTablePackage[128];

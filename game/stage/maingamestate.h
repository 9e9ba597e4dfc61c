// MainGameGameState: the game state that plays one stage. It shows the
// loading screen, waits 1.5 s, builds the level world from the stage's level
// file, waits until every package the world needs has arrived, starts play
// when the player presses fire, and at the end of the stage decides what
// comes next.
#pragma once

#include <cstdint>
#include <vector>

#include "game/shell/gamestate.h"
#include "game/shell/gamestats.h"

class MainGameWorld;
class SpeechStream;
struct ZGuiItem;
class MenuPage;
class COverlay;
class COverlayImage;
class COverlayMenu;
class COverlayMenuItem;
class COverlayScroller;
class COverlaySet;
class COverlayText;

struct WorldTableRow {
  const char* name;  // level-file name without extension
  int32_t act, stage, farClipClass;
};
constexpr int32_t kWorldCount = 52;
extern const WorldTableRow WorldTable[kWorldCount];
constexpr int32_t kStorySteps = 18;
extern const int32_t StorySequence[kStorySteps];
// Far-clip distance of a far-clip class.
float FarClipDistance(int32_t farClipClass);
// Whether the game's data holds the level file of a world (a data set may
// carry only some of the story's stages: the debrief then ends the story
// after the last one it holds).
bool StageInData(int32_t worldIndex);

class MainGameGameState : public GameState {
 public:
  MainGameGameState(const GameStateRequest* request, const char* displayName);
  ~MainGameGameState() override;

  void Activate() override;
  void RenderBackground() override;
  void RenderScene() override;
  void RenderForeground() override;
  void UpdateManagers() override;
  PauseMenuBase* CreatePauseMenu() override;
  void Pause() override;
  void Unpause(int32_t clear) override;
  void LoadWorld(int32_t world) override;
  void ReloadWorld() override;

  void BuildDebugMenu() override;

  void EndStage();
  // Pauses with the target range's challenge list (0) or its outro page (1).
  void PauseWithTargetRangePage(int32_t outro);
  // The save screen of the story's break points: opened by EndStage, run by
  // the frame update until the player has saved or declined.
  void OpenSaveScreen();
  void UpdateSaveScreen();
  int32_t LoadWorldFile(const char* worldName);
  // Picks the loading screen's texts (keys) for the act and stage and builds
  // the screen.
  void BuildLoadingScreen();
  // The mission has failed: death reason 4, and the death menu may open.
  void FailMission();
  void ShowDeathMenu(int32_t reason);
  void HighlightDeathMenuItem(COverlayMenuItem* item, COverlayMenuItem* old);
  static int32_t OnDeathMenu(GameState* owner, void* user, int32_t event, COverlayMenuItem* a, COverlayMenuItem* b,
                             int32_t channel);
  // The developer page's callback (the chosen item, the state); 0.
  static int32_t OnDebugMenu(ZGuiItem* item, void* owner);
  // The developer page's fog items (24 colour, 25 range): the settings' fog
  // values become the world's targets and are written back.
  void ApplyDebugFog(int32_t code);
  // Blends the stage's fog towards the fog of the sectors the hero stands in.
  void UpdateFog();
  // The picture's colour saturation: muted while cheat 7 is on during play.
  void UpdateSaturation();
  void BuildScreens();
  void UpdateLoadingPrompt();
  // A line of the level script's on-screen text (a text of the game's string
  // table) in "HelpText": older lines move up and dim, each fades out after 5 s.
  void DisplayOnScreenText(const char16_t* text);
  // Lets go of the on-screen text lines that have faded out.
  void PruneOnScreenText();
  // The captain's spoken briefing of an act's first stage: opened paused with
  // the loading screen, started once its stream has filled while the stage
  // loads or waits for the player, and gone when play starts.
  void OpenBriefing(int32_t act);
  void UpdateBriefing();
  void CloseBriefing(const char* when);

  int32_t worldIndex = 0;
  uintptr_t secondWord = 0;
  MainGameWorld* world = nullptr;
  float worldLoadDelay = 1.5f;
  int32_t worldLoaded = 0;
  int32_t deathMenuBlocked = -1;
  int32_t deathAction = 0;
  float deathActionDelay = 0.0f;
  int32_t saveStep = 0;
  // The save screen's pages were built for this stage (none were up when it
  // opened) and go with it.
  int32_t saveScreenBuilt = 0;
  int32_t stageEnded = 0;
  // The loading screen's text keys: act title, stage description, mission lines.
  char titleKey[48] = {}, descriptionKey[48] = {}, missionKeys[3][48] = {};

  // Overlay sets (the overlay manager owns them) and the elements animated later.
  COverlaySet* loadingSet = nullptr;
  COverlaySet* cinematicSet = nullptr;
  COverlaySet* helpTextSet = nullptr;
  // The level's on-screen text was showing when the game paused: it is put
  // away under the pause menu and comes back with play.
  int32_t helpTextPaused = 0;
  COverlayText* actTitle = nullptr;
  COverlayText* stageDescription = nullptr;
  COverlayText* missionLines[3] = {};
  COverlayImage* logo = nullptr;
  COverlayText* loadingTitle = nullptr;
  COverlayText* prompt = nullptr;
  COverlayImage* disc = nullptr;
  COverlayScroller* strips[2] = {};
  int32_t promptPhase = 0;
  SpeechStream* briefing = nullptr;  // owned; null when the stage has none
  int32_t briefingStarted = 0;
  // The death menu: its page (owned), the texts and the faint copies.
  MenuPage* deathPage = nullptr;
  COverlayText* deathTexts[3] = {};
  COverlayText* deathEchoes[2] = {};
  int32_t fogWriteBack = 0;
  uint8_t holdBossFog = 0;
  // The sectors the hero stands in, found once a frame for the fog.
  std::vector<int32_t> fogSectors;
};

// The controlled hero's bounding box in the world; false while there is no
// hero (or his box is empty).
bool CurrentHeroBox(float minimum[3], float maximum[3]);
// Whether the controlled hero breathes gas (his countdown runs).
bool CurrentHeroInGas();
// Whether the controlled hero's sniper scope is zooming or bouncing, when the
// scope eases the picture's colour itself.
bool CurrentHeroScopeMoving();

extern int32_t DeathReason, EndLevelRequest;
extern int32_t LoadingFinished;
// The developer page's switch: the heroes' positions are printed over the scene.
extern int32_t DrawPlayerPosition;
// The developer page's switch that takes the HUD, the scope, the goggles, the
// subtitles and the action mode's cover markers off the screen (for clean
// pictures of the scene).
extern int32_t HideOverlaysSwitch;
extern int32_t LevelAmbientColour[3];
extern float FarClipScale;
// The death texts by DeathReason.
extern const char* const DeathReasonKeys[5];

// FrontEndGameState: the state every game is entered through. It requests
// the logo and intro videos, shows the notice and the title screen, loads the
// language string table and the player's profile, and runs the menu pages;
// starting a stage pushes the main game above it.
#pragma once

#include <cstdint>

#include "game/overlay/accuracydummy.h"
#include "game/overlay/overlaymenu.h"
#include "game/shell/gamestate.h"

class AudioStreamHandle;
class ResourceSplash;
class ResourceStringTable;
class SpeechStream;
struct ZPackage;
class ResourceTexture;
class CCredits;
class COverlayScroller;
struct ZLight;

enum FrontEndMode : int32_t {
  FEMODE_PUBLISHER_VIDEO = 0,
  FEMODE_DEVELOPER_VIDEO = 1,
  FEMODE_INTRO_VIDEO = 2,
  FEMODE_LOAD_LANGUAGE = 3,
  FEMODE_OPEN_SAVELOAD = 5,
  FEMODE_TITLE = 8,
  FEMODE_LOAD_PROFILE = 9,
  FEMODE_MENUS = 10,
  FEMODE_NEW_GAME = 12,
  FEMODE_AFTER_LOAD = 13,
  FEMODE_AFTER_SAVE = 14,
  FEMODE_REQUEST_NOTICE = 15,
  FEMODE_WAIT_NOTICE = 16,
  FEMODE_SHOW_NOTICE = 17,
};

// One front-end page: a menu with its items, their highlight overlays and
// labels, the echo texts and selectors of its frame, an optional extra
// overlay and its companion set. The overlays belong to their sets.
class MenuPage {
 public:
  explicit MenuPage(int32_t n);
  virtual ~MenuPage();
  MenuPage(const MenuPage&) = delete;
  MenuPage& operator=(const MenuPage&) = delete;

  COverlayMenuItem** items;
  COverlay** highlights;
  COverlayText** labels;
  COverlayText* echo1 = nullptr;
  COverlayText* echo2 = nullptr;
  COverlay* extra = nullptr;
  COverlayMenu* menu = nullptr;
  COverlaySet* companion = nullptr;
  COverlay* selector1 = nullptr;
  COverlay* selector2 = nullptr;
  int32_t count;
};

// The campaign's stages in play order; 48 ends an act.
extern const int32_t StageList[18];
extern const char* const StageDescriptionKeys[18];

// Play-mode words of the game shell that the front end writes (the campaign
// position StoryStep and the act-run flag AllStagesRun are the main game's).
extern int32_t TargetRangeMode;
extern int32_t NewGameOnReturnFlag;
extern int32_t CreditsOnReturnFlag;
extern int32_t NewMugshotIndex;

// The statistics records by role.
GameStats& StageStatsRecord();
GameStats& ActRunStatsRecord();
GameStats& GameTotalsRecord();
GameStats& StoryActStatsRecord();

// Words of a statistics record.
enum GameStatsWord : int32_t {
  GSW_DAMAGE = 0,
  GSW_ARRESTS = 3,
  GSW_EXECUTIONS = 4,
  GSW_KILLS = 5,
  GSW_ZONE_HITS = 20,
  GSW_SHOTS = 36,
  GSW_SEAGULLS = 50,
  GSW_PIGEONS = 51,
  GSW_FAVOURITE = 52,
  GSW_CAMPAIGN_STAGE = 56,
  GSW_PROGRESS = 57,
  GSW_CHALLENGES = 59,
  GSW_MUGSHOTS = 73,
  GSW_WEAPONS = 74,
  GSW_EVIDENCE = 75,
  GSW_CHEATS = 76,
  GSW_CONTINUE = 87,
};

class FrontEndGameState : public GameState {
 public:
  FrontEndGameState(const GameStateRequest* request, const char* displayName);
  ~FrontEndGameState() override;

  void Activate() override;
  void Deactivate() override;
  void RenderScene() override;
  void UpdateManagers() override;

  // Mode sequence and refresh.
  void TitleScreen();
  void NewGameStep();
  void EnterMenusAfterLoad();
  void Refresh();
  void MenuLayoutNow();
  void UpdateStageAvailability();
  void CopyOptions();
  void CheckUnlockSequence();
  static void LoadStringTable(int32_t language);
  void BuildScreens();
  void ShowScreensFromBlack();

  // Page framework.
  void BuildCommonItems();
  void BuildPages();
  void BuildExtraPages();
  void ChangePage(MenuPage* from, MenuPage* to, float delay);
  void MoveHighlight(int32_t from, int32_t to, MenuPage* page, float delay);
  void StartStage(int32_t parameter, int32_t stateId, MenuPage* page);
  void FinishPage(MenuPage* page, MenuPage* parent, float x, float y, int32_t initial);
  void DescriptionLine3(int32_t in);

  // Backgrounds and sub-screens.
  void BuildBackground();
  void SlideBackground(float time, float delay);
  void OpenSubScreen(MenuPage* from, COverlayMenu* menu, float delay);
  void CloseSubScreen(MenuPage* to, COverlayMenu* menu);
  void LogoToCorner(float time, float delay);
  void LogoHome(float time);
  void UpdateOptionTexts();
  void SetInvertYDisplay(int32_t on);

  // Page builders.
  MenuPage* BuildIconPage(int32_t n, const char* const keys[], const char* const labels[], float y0,
                          OverlayMenuCallback callback, const char* setName);
  void BuildMainMenu();
  void BuildFirstMainMenu();
  void BuildReturnPage();
  void BuildQuickPlayPage();
  void BuildActPage(int32_t act);
  void BuildOptionsPage();
  void BuildControlsPage();
  void BuildLoadSavePage();
  void BuildPoliceHQPage();
  void BuildEvidencePage();
  void BuildCheatsPage();
  int32_t UpdateCheatTexts(int32_t textsOnly);
  void AddPageItems(MenuPage* page);
  void WriteSensitivityText();

  // Credits.
  void BuildCreditsPage();
  void StartCredits();
  void EndCredits();

  // Audio page.
  void BuildAudioPage();
  void OpenAudioPage();
  void CloseAudioPage();
  void RefreshVolumeBar(int32_t row);
  void SetSubtitlesChoice(int32_t flag);

  // Speech preview: a trash-talk line the speech row plays at the new volume.
  void LoadSpeechPreview();
  void ReleaseSpeechPreview();
  void UpdateSpeechPreview();
  void StepSpeechPreview();

  // Statistics, mugshots and the viewers.
  void BuildGameStatsPage();
  void FillGameStatsValues();
  void LayoutGameStatsRows();
  void OpenGameStats();
  void CloseGameStats();
  void BuildMugshotsPage();
  void ComposeMugshotText();
  void PrepareMugshots();
  void OpenMugshots();
  void CloseMugshots();
  void BuildViewerPage(int32_t weapons);
  void ComposeViewerText(int32_t weapons);
  void PrepareViewer(int32_t weapons);
  void OpenViewer(int32_t weapons);
  void CloseViewer(int32_t weapons);
  void ReleaseViewerModels();

  // Input callbacks.
  static int32_t OnMainMenuInput(GameState*, void*, int32_t, COverlayMenuItem*, COverlayMenuItem*, int32_t);
  static int32_t OnFirstMainMenuInput(GameState*, void*, int32_t, COverlayMenuItem*, COverlayMenuItem*, int32_t);
  static int32_t OnReturnPageInput(GameState*, void*, int32_t, COverlayMenuItem*, COverlayMenuItem*, int32_t);
  static int32_t OnQuickPlayInput(GameState*, void*, int32_t, COverlayMenuItem*, COverlayMenuItem*, int32_t);
  static int32_t OnActPageInput(GameState*, void*, int32_t, COverlayMenuItem*, COverlayMenuItem*, int32_t);
  static int32_t OnOptionsInput(GameState*, void*, int32_t, COverlayMenuItem*, COverlayMenuItem*, int32_t);
  static int32_t OnControlsInput(GameState*, void*, int32_t, COverlayMenuItem*, COverlayMenuItem*, int32_t);
  static int32_t OnLoadSaveInput(GameState*, void*, int32_t, COverlayMenuItem*, COverlayMenuItem*, int32_t);
  static int32_t OnPoliceHQInput(GameState*, void*, int32_t, COverlayMenuItem*, COverlayMenuItem*, int32_t);
  static int32_t OnEvidenceInput(GameState*, void*, int32_t, COverlayMenuItem*, COverlayMenuItem*, int32_t);
  static int32_t OnCheatsInput(GameState*, void*, int32_t, COverlayMenuItem*, COverlayMenuItem*, int32_t);
  static int32_t OnAudioInput(GameState*, void*, int32_t, COverlayMenuItem*, COverlayMenuItem*, int32_t);
  static int32_t OnGameStatsInput(GameState*, void*, int32_t, COverlayMenuItem*, COverlayMenuItem*, int32_t);
  static int32_t OnMugshotsInput(GameState*, void*, int32_t, COverlayMenuItem*, COverlayMenuItem*, int32_t);
  static int32_t OnViewerInput(GameState*, void*, int32_t, COverlayMenuItem*, COverlayMenuItem*, int32_t);

  // Mode sequence members.
  int32_t newGameVideoRequested = 0;
  float stepCounter = 30.0f;
  int32_t introReplay = 0;
  int32_t stageStart = 0;

  // Pages.
  MenuPage* mainMenu = nullptr;
  MenuPage* firstMainMenu = nullptr;
  MenuPage* quickPlay = nullptr;
  MenuPage* acts[5] = {};
  MenuPage* options = nullptr;
  MenuPage* policeHQ = nullptr;
  MenuPage* evidence = nullptr;
  MenuPage* controls = nullptr;
  MenuPage* cheats = nullptr;
  MenuPage* loadSave = nullptr;
  MenuPage* returnPage = nullptr;
  MenuPage* audio = nullptr;

  // Common items.
  float bandTop = 0.0f, bandBottom = 0.0f;
  COverlaySet* borders = nullptr;
  COverlayImage* borderStrips[2] = {};
  COverlayImage* borderBars[2] = {};
  COverlaySet* background = nullptr;
  COverlaySet* background2 = nullptr;
  COverlayImage* logo = nullptr;
  COverlayText* fireHint = nullptr;
  COverlayText* descriptions[4] = {};

  // Availability tables (borrowed).
  COverlayMenuItem* stageItems[18] = {};
  COverlayText* stageLabels[18] = {};
  COverlayMenuItem* actItems[5] = {};
  COverlayText* actLabels[5] = {};

  // Controls page.
  ResourceTexture* invertTextures[4] = {};  // on unselected, off unselected, on selected, off selected

  // Cheats page.
  int32_t workingCheats[10] = {};
  char16_t cheatTexts[10][64] = {};
  COverlayImage* crosses[10] = {};
  COverlaySet* caveat = nullptr;

  // Audio page.
  COverlayImage* subtitlesCross = nullptr;
  COverlayImage* fills[3][3] = {};
  COverlayImage* tracks[3][3] = {};
  COverlayText* percentages[3] = {};

  // Statistics page.
  COverlayMenu* statsMenu = nullptr;
  COverlayText* statLabels[19] = {};
  COverlayText* statValues[19] = {};
  char16_t statBuffers[19][64] = {};
  int32_t statRows = 19;
  float statOffset = 0.0f;
  COverlayImage* arrows[4] = {};  // up, up lit, down, down lit
  COverlaySet* upArrows = nullptr;
  COverlaySet* downArrows = nullptr;
  int32_t upLit = 0, downLit = 0;
  CAccuracyDummy* statsDummy = nullptr;

  // Mugshots.
  ResourceStringTable* characterTable = nullptr;
  COverlayMenu* mugshotsMenu = nullptr;
  ResourceTexture* portraits[18] = {};
  ResourceTexture* lockedTexture = nullptr;
  COverlayImage* portrait = nullptr;
  COverlayImage* mugArrows[4] = {};  // left, left lit, right, right lit
  int32_t currentCharacter = 2;
  COverlayText* fileText = nullptr;
  char16_t fileBuffer[1024] = {};

  // Viewers: 0 evidence, 1 weapons.
  struct Viewer {
    COverlayMenu* menu = nullptr;
    COverlayModel* models[15] = {};
    OverlayModelSource sources[15] = {};
    int32_t index = 0;
    float angle = 0.0f;
    COverlayText* text = nullptr;
    char16_t buffer[1024] = {};
    COverlayImage* locked = nullptr;
    COverlayImage* arrows[4] = {};
    int32_t lightOn = 0;
    ZLight* light = nullptr;
  } viewers[2];

  CCredits* credits = nullptr;

  // Speech preview: the trash-talk package, the line's own hold on its stream
  // (keeps it loaded; borrowed when it was already in memory) and the stream
  // the speech row plays.
  ZPackage* speechPackage = nullptr;
  AudioStreamHandle* speechHandle = nullptr;
  SpeechStream* speechPreview = nullptr;

  // State.
  int32_t mode = FEMODE_PUBLISHER_VIDEO;
  int32_t profileNotLoaded = 1;
  int32_t firstSetUpDone = 0;
  int32_t firstIntroPlayed = 0;
  int32_t pagesBuilt = 0;
  int32_t unlockStep = 0;
  float unlockTimer = 0.0f;
  ResourceSplash* notice = nullptr;
  float noticeTimer = 0.0f;
  float newGameDelay = 0.0f;
  float workMusic = 50.0f, workSfx = 75.0f, workSpeech = 75.0f;
  int32_t workSubtitles = 0;
  int32_t workControl[4] = {};
  float workSensitivity = 0.0f;
};

extern FrontEndGameState* TheFrontEnd;

// Screen scale of the 640 x 480 layout.
float FeScaleX();
float FeScaleY();
// The current string table's text of a key (the key itself without a table).
const char16_t* FeText(const char* key, int32_t offset = 0);
// A texture of a package (default "general\frontend"), registered with the
// resource manager so that it goes with the current state.
ResourceTexture* FeTexture(const char* name, const char* package = nullptr);

// The backdrop building blocks the pause menu and the debrief share.
void AddAnimatedBackdrop(ResourceTexture* texture, COverlaySet* set, COverlayImage** out, float width, float height);
void AddHighlightSweeps(COverlaySet* set, float height);
void AddScrollerStripsRight(COverlaySet* set, ResourceTexture* t1, ResourceTexture* t2, float y, float height,
                            float speed, float x = 243.0f);
void AddScrollerStripsLeft(COverlaySet* set, ResourceTexture* t1, ResourceTexture* t2, float y, float height);
void ShakeOverlays(COverlay* a, COverlay* b);
// A volume bar (fill and track pieces, and its percentage) fading in over
// 0.2 s after `delay` (an empty fill stays hidden), or out.
// The colours of a volume bar's fill pieces (left cap, centre, right cap) for
// a value: orange when empty, blue when full, the gradient running from a
// piece's colour on its left to its gradient colour on its right.
void ColourVolumeBar(COverlayImage* const fills[3], float value);
void FadeVolumeBar(COverlayImage* const fills[3], COverlayImage* const tracks[3], COverlayText* percent, bool in,
                   float value, float delay);
// The flash of a browsing arrow: the arrow dips and its lit variant shows, both popping.
void FlashArrow(COverlayImage* arrow, COverlayImage* lit);

// An overlay with a scrolling texture window.
class COverlayScroller : public COverlay {
 public:
  COverlayScroller(float x, float y, float width, float height, ResourceTexture* texture, float speed);
  void Update() override;
  void Draw(float alpha, float second) override;
  void SetScrollRange(float start, float end);

  ResourceTexture* texture = nullptr;
  float u[4] = {0.0f, 0.0f, 0.5f, 0.5f};
  float v[4] = {0.0f, 1.0f, 0.0f, 1.0f};
  float speed = 0.0f;
  float rangeStart = 0.0f, rangeEnd = 0.5f;
};

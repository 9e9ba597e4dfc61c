// PauseMenu: the in-game pause screen. The paused state creates it when it
// pauses and deletes it on its first update after the pause has ended. Its
// pages (main, Controls, audio, Confirm) are overlay menus in the owner's
// overlay manager; one page at a time has input, and ChangePage is the only
// way they take turns. Restart ends the owning stage and requests it afresh;
// quit ends it, so that the front end comes back.
#pragma once

#include <cstdint>

#include "game/frontend/frontend.h"
#include "game/shell/gamestate.h"

class SpeechStream;

// What the pause menu asks of the stage that owns it: its end, as the main
// game's EndStage does, and the HUD's ammunition count of the weapon in hand
// shown again. The stage hands its one over with the target range; without
// one (the default) the owner's state simply ends and the HUD is left as it is.
class PauseMenuStage {
 public:
  virtual void EndStage(GameState* owner) = 0;
  virtual void ShowAmmo() = 0;

 protected:
  ~PauseMenuStage() = default;
};
void SetPauseMenuStage(PauseMenuStage* stage);
PauseMenuStage* ThePauseMenuStage();
// Ends the owner through the stage's one, or its state without one.
void PauseMenuEndStage(GameState* owner);

// The rules of the pages, apart from the overlays that show them.
namespace pauserules {
// What an accept on the main page's item does.
enum MainAction : int32_t { kContinue = 0, kControls = 1, kAudio = 2, kRestart = 3, kQuit = 4, kNone = -1 };
MainAction MainPageAction(int32_t item);
// One 0.01 step of a value in 0..1 (direction 0 down, 1 up); *clamped is set
// when the step met a limit, which then holds the value.
float StepValue(float value, int32_t direction, bool* clamped);
// The sensitivity as the Controls page shows it: the value x 100, truncated.
int32_t SensitivityPercent(float value);
// Timings of a page change with `fromCount` labels leaving (0: no page) and
// `toCount` arriving, after `delay`: when the old menu starts to hide, and
// how long the new one reads no input.
struct PageTimes {
  float hideAfter;
  float inputDelay;
};
PageTimes ChangePageTimes(int32_t fromCount, int32_t toCount, float delay);
}  // namespace pauserules

class PauseMenu : public PauseMenuBase {
 public:
  // `restartStage` is the stage number the owning main game was started with.
  PauseMenu(GameState* owner, int32_t restartStage);
  ~PauseMenu() override;
  PauseMenu(const PauseMenu&) = delete;
  PauseMenu& operator=(const PauseMenu&) = delete;

  void Show() override;
  void Hide() override;
  void Update() override;

  void ChangePage(MenuPage* from, MenuPage* to, float delay);
  void MoveHighlight(int32_t previous, int32_t index, MenuPage* page, float delay);

  void BuildCommonItems();
  void BuildMainPage();
  void BuildConfirmPage();
  void BuildControlsPage();
  void BuildVolumePage();
  void OpenAudioPage();
  void CloseAudioPage();
  void UpdateVolumeBar(int32_t bar);

  static int32_t OnMainPageInput(GameState* owner, void* user, int32_t event, COverlayMenuItem* a,
                                 COverlayMenuItem* b, int32_t code);
  static int32_t OnConfirmPageInput(GameState* owner, void* user, int32_t event, COverlayMenuItem* a,
                                    COverlayMenuItem* b, int32_t code);
  static int32_t OnControlsPageInput(GameState* owner, void* user, int32_t event, COverlayMenuItem* a,
                                     COverlayMenuItem* b, int32_t code);
  static int32_t OnAudioPageInput(GameState* owner, void* user, int32_t event, COverlayMenuItem* a,
                                  COverlayMenuItem* b, int32_t code);

  // The target range's pages (pausemenu_range.cpp): the challenge list with
  // its medals, the intro of the chosen challenge and the outro of a
  // finished one.
  void LoadMedalTextures();
  void BuildChallengePage();
  void OpenTargetRangeMenu();
  void BuildTargetRangeIntro();
  void BuildTargetRangeOutro();
  void FreeTargetRangePages();
  static int32_t OnChallengePageInput(GameState* owner, void* user, int32_t event, COverlayMenuItem* a,
                                      COverlayMenuItem* b, int32_t code);
  static int32_t OnIntroPageInput(GameState* owner, void* user, int32_t event, COverlayMenuItem* a,
                                  COverlayMenuItem* b, int32_t code);
  static int32_t OnOutroPageInput(GameState* owner, void* user, int32_t event, COverlayMenuItem* a,
                                  COverlayMenuItem* b, int32_t code);

  // The page whose menu takes input (null while none does).
  MenuPage* FrontPage() const;
  int32_t IndexOf(const MenuPage* page, const COverlayMenuItem* item) const;

  GameState* owner = nullptr;
  int32_t restartStage = 0;
  MenuPage* mainPage = nullptr;
  MenuPage* controlsPage = nullptr;
  MenuPage* confirmPage = nullptr;
  MenuPage* audioPage = nullptr;
  COverlaySet* backgroundSet = nullptr;
  COverlayText* title = nullptr;
  COverlayImage* topBorder = nullptr;
  COverlayImage* bottomBorder = nullptr;
  ResourceTexture* borderTexture = nullptr;
  ResourceTexture* backdropTexture = nullptr;
  ResourceTexture* barCapTexture = nullptr;
  ResourceTexture* barCentreTexture = nullptr;
  // Per volume bar (music, effects, speech): fill and track (left cap,
  // centre, right cap) and the percentage.
  COverlayImage* barFill[3][3] = {};
  COverlayImage* barTrack[3][3] = {};
  COverlayText* barPercent[3] = {};
  SpeechStream* speechTest = nullptr;
  int32_t confirmAction = -1;  // -1 none, 0 restart, 1 quit
  float savedMusicVolume = 0.0f, pendingSfxVolume = 1.0f, savedSpeechVolume = 0.0f;
  int32_t pendingInvertY = 0;
  float pendingSensitivity = 0.5f;

  MenuPage* challengePage = nullptr;
  COverlaySet* medalSet = nullptr;
  COverlayImage* medalImages[13] = {};
  // By grade: entries 0 and 1 are none.
  ResourceTexture* medalTextures[6] = {};
  int32_t chosenChallenge = 0;
  COverlayMenu* introMenu = nullptr;
  COverlayMenu* outroMenu = nullptr;

  // The live pause menu (null while none).
  static PauseMenu* Current;

 private:
  MenuPage* BuildPage(int32_t n, const char* name, OverlayMenuCallback callback);
  void FinishLabels(MenuPage* page);
  void SetControlsLabels();
  void SetLabelText(MenuPage* page, int32_t index, const char16_t* text);
};

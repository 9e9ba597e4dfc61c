// The game's side of saving and loading progress: the 800-byte payload (the
// options and two statistics records), the confirmation flow and the engine's
// save-game interface.
#pragma once

#include <cstdint>

#include "engine/display/font.h"
#include "engine/kernel/zsave.h"

class COverlayManager;
class COverlayMenu;
class COverlayMenuItem;
class GameState;
class COverlaySet;
class COverlayText;
class ResourceTexture;
struct ZTextCallbackInfo;

struct SavePayload {
  int32_t version;
  uint8_t options[60];
  uint8_t totals2[368];
  uint8_t totals3[368];
};
static_assert(sizeof(SavePayload) == 800, "the save body is 800 bytes");

constexpr int32_t kSaveVersion = 12;

class CSaveLoad {
 public:
  enum State : int32_t {
    IDLE = 0,
    SAVE_CONFIRM = 1,
    SAVING = 2,
    LOAD_CONFIRM = 3,
    LOADING = 4,
    FADE_BEFORE_LOAD = 5,
    FADE_BEFORE_SAVE = 6,
    MEDIA_CHECK = 7,
    RESULT = 8,
  };

  virtual ~CSaveLoad() = default;
  void Open();
  void Close();
  void Update();
  // Draws the confirmation pages (nothing before Open).
  void Render();
  void BeginSave();
  void BeginLoad();
  void BeginMediaCheck();
  // The confirmation pages' answer: 1 yes, 2 no.
  void Answer(int32_t answer) { confirmAnswer = answer; }
  bool IsBusy() const { return state == SAVING || state == LOADING || state == MEDIA_CHECK; }
  // A confirmation page is up and has begun to show: a press from before it
  // appeared (the one that opened it) must not answer it.
  bool PromptOnScreen() const;

  // Fills the payload from the options and the second and third totals.
  void BuildPayload();
  // Copies a loaded payload back; false (nothing changed) for another version.
  bool ApplyPayload();
  void MapSaveStateMessages();
  // The "Save Game" and "Load Game" pages: the question, a "No" and a "Yes"
  // item each, "Yes" highlighted, both hidden. While a page asks, up and down
  // move between the two, accept answers with the highlighted one and back
  // answers no.
  void BuildOverlay();
  void SetUpLayout();
  // The pages' menu callback: a move plays the select sound, accept (or
  // fire) answers with the highlighted item.
  static int32_t OnConfirmMenu(GameState* owner, void* user, int32_t event, COverlayMenuItem* from,
                               COverlayMenuItem* to, int32_t channel);
  // The descriptor's text callback: messages in the game's font, white but
  // for button labels (kinds 4 and 5), grey unless highlighted; fading in
  // over their first 30 frames.
  static int DrawMessageText(int kind, const char16_t* text, const ZTextFormat* layout, int highlight,
                             int frameCounter, void* user);
  // The printer's callback for the button pictures of the messages: the
  // glyphs "@(C)", "@(O)" and "@(R)" become pad icons 0, 3 and 2.
  static int DrawButtonGlyph(int reason, ZTextCallbackInfo* info);
  static ResourceTexture* ButtonPicture(char glyph);
  // The descriptor's slot-list callback: the engine's list, then the option
  // texts that pick a slot and go back.
  static int DrawSlots(int phase, ZGameSaveSlot* slots, int slot, void* user);
  // The current table's text of a message row (PC column); null when none.
  const char16_t* MessageText(int32_t row) const;

  int32_t state = IDLE;
  int32_t mode = 0;
  SavePayload payload{};
  ZGameSaveDescriptor descriptor{};
  uint16_t messages[35][5] = {};
  ZTextFormat layouts[6] = {};
  ZTextFormat hintLayouts[2] = {};
  float messageTimer = 0.0f;
  float fadeTimer = 0.0f;
  int32_t confirmAnswer = 0;
  int32_t mediaCheckResult = 0;
  int32_t oldVersionNotice = 0;
  COverlayManager* overlays = nullptr;
  COverlayMenu* savePage = nullptr;
  COverlayMenu* loadPage = nullptr;
  // The pages' questions, above their answers.
  COverlayText* saveTitle = nullptr;
  COverlayText* loadTitle = nullptr;
  // "PC Prompt": how the run ended, shown for the message time.
  COverlaySet* resultPage = nullptr;
  COverlayText* resultText = nullptr;

 private:
  // The result page with `text` (the old-version notice replaces the load
  // message there).
  void ShowResult(const char16_t* text);
  void ShowQuestion(COverlayMenu* page);
};

extern CSaveLoad* TheSaveLoad;
// Set when a load restored the player's progress (the front end reads it).
extern int32_t LoadedProgress;

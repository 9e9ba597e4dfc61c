// The pause menu: its background, the page mechanics every page shares, the
// main page and the Confirm page with the restart and quit paths.
#include "game/frontend/pausemenu.h"

#include "engine/kernel/zkernel.h"
#include "game/audio/musicmanager.h"
#include "game/audio/soundfxmanager.h"
#include "game/audio/speechmanager.h"
#include "game/audio/speechstream.h"
#include "game/entities/targetrange.h"
#include "game/shell/bootgamestate.h"
#include "game/shell/control.h"
#include "game/shell/controllerrumble.h"
#include "game/shell/gameoptions.h"
#include "game/shell/gamestats.h"
#include "game/shell/gamestatestack.h"
#include "game/shell/loadingspinner.h"
#include "game/shell/resources.h"
#include "game/world/maingameworld.h"

// Set by the constructor and cleared by the destructor only while it still points at the menu
// being destroyed, so a newer menu that has taken the place stays registered.
PauseMenu* PauseMenu::Current = nullptr;
namespace {
// Held but not owned: nothing here deletes it. While it is null, PauseMenuEndStage ends the owner
// state directly.
PauseMenuStage* gPauseMenuStage = nullptr;
}  // namespace

void SetPauseMenuStage(PauseMenuStage* stage) { gPauseMenuStage = stage; }
PauseMenuStage* ThePauseMenuStage() { return gPauseMenuStage; }

// A registered stage takes precedence and is handed the owner even when that is null. Without a
// stage the owner ends itself, and with neither the call does nothing.
void PauseMenuEndStage(GameState* owner) {
  if (gPauseMenuStage != nullptr)
    gPauseMenuStage->EndStage(owner);
  else if (owner != nullptr)
    owner->EndState();
}

namespace {
// Grey levels as fractions of 255: about 0.69 for a selectable label at rest, 0.88 for the
// highlighted one, and 0.49 for labels that cannot be selected and for a page's extra line.
constexpr float kGrey = 175.0f / 255.0f;
constexpr float kLight = 225.0f / 255.0f;
constexpr float kDark = 125.0f / 255.0f;
// Button codes as the menu callbacks receive them in their code argument. The same values name the
// channels that are locked out after a press.
constexpr int32_t kAccept = 18, kBack = 10, kResume = 19;

void playSound(int32_t generic) {
  if (TheSoundFXManager != nullptr) TheSoundFXManager->PlaySample(generic, 1.0f);
}
// The mask keeps the index within 0 to 3 whatever CurrentController holds.
Controller& controller() { return Controllers[CurrentController & 3]; }
}  // namespace

// ---- Rules ------------------------------------------------------------------

namespace pauserules {
// The range is checked before the cast, so an index that matches no row becomes kNone and falls
// into the default case of the input switch. The enumerators have to follow the order of the rows
// in BuildMainPage.
MainAction MainPageAction(int32_t item) {
  return item >= kContinue && item <= kQuit ? MainAction(item) : kNone;
}

// Moves a value by one step of 0.01 and keeps it within 0 to 1. Direction 0 steps down, any other
// value steps up. The flag reports only a step that would have passed a limit: 0.995 stepped up
// becomes 1.005, is cut to 1 and reports true, while 0.5 stepped down gives 0.49 and false. The
// flag pointer may be null.
float StepValue(float value, int32_t direction, bool* clamped) {
  float v = value + (direction == 0 ? -0.01f : 0.01f);
  bool held = false;
  if (v < 0.0f) {
    v = 0.0f;
    held = true;
  } else if (v > 1.0f) {
    v = 1.0f;
    held = true;
  }
  if (clamped != nullptr) *clamped = held;
  return v;
}

// The cast drops the fraction instead of rounding, so 0.559 shows as 55.
int32_t SensitivityPercent(float value) { return int32_t(value * 100.0f); }

// Works out when the old page may hide and when the new one may take input. The old page needs
// 0.12 for each label plus one more step; the new page's last label starts toCount - 1 steps after
// that. From five labels to two with no delay: 0.72 and 0.84. An empty or absent old page costs
// nothing. The first time leaves the delay out, the second includes it.
PageTimes ChangePageTimes(int32_t fromCount, int32_t toCount, float delay) {
  const float b = fromCount > 0 ? float(fromCount) * 0.12f + 0.12f : 0.0f;
  const float last = toCount > 0 ? delay + b + float(toCount - 1) * 0.12f : delay + b;
  return PageTimes{b, last};
}
}  // namespace pauserules

// ---- Life cycle -------------------------------------------------------------

PauseMenu::PauseMenu(GameState* ownerState, int32_t stage) : owner(ownerState), restartStage(stage) {
  Current = this;
  // The menu works on its own copies of the options, taken as it opens.
  if (TheGameOptions != nullptr) {
    pendingInvertY = TheGameOptions->invertY;
    pendingSensitivity = TheGameOptions->sensitivity;
    savedMusicVolume = TheGameOptions->musicVolume;
    pendingSfxVolume = TheGameOptions->sfxVolume;
    savedSpeechVolume = TheGameOptions->speechVolume;
  }
  // Without an overlay manager there is nothing to put pages into, so none are built. Show, Hide,
  // FrontPage and the destructor therefore check each page pointer before using it.
  if (owner == nullptr || owner->overlayManager == nullptr) return;
  LoadMedalTextures();
  // The background set joins the overlay manager before the pages do, and each page is then
  // brought to the front, so the labels lie over the backdrop.
  BuildCommonItems();
  BuildMainPage();
  BuildControlsPage();
  BuildVolumePage();
  BuildConfirmPage();
  BuildChallengePage();
  speechTest = new SpeechStream;
  zkPrintf("PauseMenu: open\n");
}

PauseMenu::~PauseMenu() {
  if (Current == this) Current = nullptr;
  FreeTargetRangePages();
  // A page's overlays belong to its menu, and the menu to nobody once it
  // leaves the manager: deleting the menu deletes them all.
  for (MenuPage** page : {&mainPage, &controlsPage, &confirmPage, &audioPage}) {
    if (*page == nullptr) continue;
    delete (*page)->menu;
    delete *page;
    *page = nullptr;
  }
  // The background's images were built with the textures released below, so the set is deleted
  // before they are given back.
  delete backgroundSet;
  backgroundSet = nullptr;
  delete speechTest;
  speechTest = nullptr;
  // The textures belong to the resource manager and are released, not deleted. If the manager has
  // already gone, the pointers are merely cleared.
  for (ResourceTexture** t : {&borderTexture, &backdropTexture, &barCapTexture, &barCentreTexture}) {
    if (*t != nullptr && TheGameResourceManager != nullptr) TheGameResourceManager->Release(*t);
    *t = nullptr;
  }
}

void PauseMenu::Show() {
  if (mainPage != nullptr) mainPage->menu->FadeTo(1.0f, 0.2f, 0.0f);
}

void PauseMenu::Hide() {
  for (MenuPage* page : {mainPage, controlsPage, confirmPage})
    if (page != nullptr) page->menu->FadeTo(0.0f, 0.2f, 0.0f);
}

void PauseMenu::Update() {
  if (speechTest != nullptr) speechTest->Update();
}

// ChangePage disables input on the page it leaves and enables it on the one it opens, so the page
// with input on is the one in front. Null means that no page is taking input.
MenuPage* PauseMenu::FrontPage() const {
  for (MenuPage* page : {mainPage, controlsPage, confirmPage, audioPage, challengePage})
    if (page != nullptr && page->menu->inputEnabled) return page;
  return nullptr;
}

// Compares pointers, not item ids. The -1 for a null page or an unknown item can be passed
// straight on: MoveHighlight skips indices outside the page.
int32_t PauseMenu::IndexOf(const MenuPage* page, const COverlayMenuItem* item) const {
  if (page == nullptr) return -1;
  for (int32_t i = 0; i < page->count; ++i)
    if (page->items[i] == item) return i;
  return -1;
}

// ---- Background and page construction ----------------------------------------

void PauseMenu::BuildCommonItems() {
  const float sx = FeScaleX(), sy = FeScaleY();
  backgroundSet = new COverlaySet(0, nullptr, OSF_VISIBLE | OSF_UPDATED | OSF_PAUSED_UPDATE);
  owner->overlayManager->AddSet(backgroundSet);
  borderTexture = FeTexture("loading\\topborder.bmp", "general\\effects");
  backdropTexture = FeTexture("loading\\darknoise2.bmp", "general\\effects");
  // The borders start at 340 above and below the centre and are animated to 240 further down.
  // Positions and sizes are written for a 640 unit wide layout and multiplied by the front end
  // scale.
  topBorder = new COverlayImage(0.0f, 340.0f * sy, 640.0f * sx, 60.0f * sy, borderTexture, 1, 1, 1, 1,
                                OVF_ANCHOR_TOP, 0);
  bottomBorder = new COverlayImage(0.0f, -340.0f * sy, 640.0f * sx, 60.0f * sy, borderTexture, 1, 1, 1, 1,
                                   OVF_ANCHOR_BOTTOM, 6);
  for (COverlayImage* border : {topBorder, bottomBorder}) {
    backgroundSet->AddOverlay(border);
    border->SetTextureScale(1.0f, 1.0f);
  }
  // The borders slide in from off screen.
  topBorder->AnimateComponent(OVP_POSITION, 1, 240.0f * sy, 0.3f, 0.0f, 0x80);
  bottomBorder->AnimateComponent(OVP_POSITION, 1, -240.0f * sy, 0.3f, 0.0f, 0x80);
  title = new COverlayText(0.0f, 90.0f * sy, FeText("STR_MENU_PAUSED"), GameFont, 0.96f, 0.71f, 0.0f, 1.0f,
                           OVF_BLEND0, 0xA0, 1, 1, 1);
  backgroundSet->AddOverlay(title);
  title->SetProperty(OVP_SCALE, 1.4f * sx, 1.4f * sy, 0, 0);
  // Starts as null so that the check after the call holds even if no image is handed back.
  COverlayImage* backdrop = nullptr;
  AddAnimatedBackdrop(backdropTexture, backgroundSet, &backdrop, 850.0f * sx, 850.0f * sy);
  if (backdrop != nullptr) backdrop->SetTextureScale(4.0f, 4.0f);
}

// Makes a page with n empty slots and a menu without items. The menu passes this object back to
// the callback as its user pointer, which is why the input handlers can cast it to PauseMenu. The
// caller must fill every item and label slot before calling FinishLabels.
MenuPage* PauseMenu::BuildPage(int32_t n, const char* name, OverlayMenuCallback callback) {
  auto* page = new MenuPage(n);
  page->menu = new COverlayMenu(owner, this, callback, 0, name, OSF_VISIBLE | OSF_UPDATED | OSF_PAUSED_UPDATE);
  owner->overlayManager->AddSet(page->menu);
  owner->overlayManager->BringSetToFront(page->menu);
  // The items only carry the selection: the labels are what the player sees.
  page->menu->SetHighlightProperty(0, OVP_SCALE, 1, 1, 0, 0, 0.0f, 0.0f, 0);
  page->menu->SetHighlightProperty(0, OVP_COLOUR, 0.9f, 0.9f, 0.9f, 0, 0.0f, 0.0f, 0);
  page->menu->SetHighlightProperty(1, OVP_COLOUR, 0.9f, 0.9f, 0.9f, 0, 0.0f, 0.0f, 0);
  return page;
}

// Needs all labels of the page to exist, and at least one, because the echoes copy the text of
// label 0 and are attached to it.
void PauseMenu::FinishLabels(MenuPage* page) {
  const float sx = FeScaleX(), sy = FeScaleY();
  for (int32_t i = 0; i < page->count; ++i) {
    COverlayText* label = page->labels[i];
    page->menu->AddOverlay(label);
    label->SetProperty(OVP_SCALE, 1.2f * sx, 1.2f * sy, 0, 0);
    // Component 3 of the colour is the alpha. Labels start invisible and ChangePage fades them in
    // one after another.
    label->SetPropertyComponent(OVP_COLOUR, 3, 0.0f);
  }
  // The echoes are two faint copies of the highlighted label. Their position is 0, 0 because they
  // are placed relative to their parent, and MoveHighlight moves them simply by changing parent
  // and text.
  for (COverlayText** echo : {&page->echo1, &page->echo2}) {
    *echo = new COverlayText(0.0f, 0.0f, page->labels[0]->text, GameFont, 0.9f, 0.9f, 0.9f, 0.2f, OVF_BLEND0, 0xA0,
                             1, 1, 1);
    page->menu->AddOverlay(*echo);
    (*echo)->SetModeColour(0.9f, 0.9f, 0.9f, 2.0f);
    (*echo)->SetParent(page->labels[0]);
  }
  ShakeOverlays(page->echo1, page->echo2);
}

void PauseMenu::BuildMainPage() {
  if (TheControllerRumble != nullptr) TheControllerRumble->StopAll();
  const float sx = FeScaleX(), sy = FeScaleY();
  mainPage = BuildPage(5, "main", &PauseMenu::OnMainPageInput);
  // The item and label heights differ in the last two rows, but the items have no texture and zero
  // alpha, so only labelY affects what is seen. The row order is what MainPageAction turns into an
  // action.
  struct Row {
    float itemY;
    const char* key;
    float labelY;
  };
  // Without a target range the quit label is the stage's own.
  static const Row kRows[5] = {{40, "STR_MENU_CONTINUE", 40},
                               {10, "STR_FRONTEND_DESC_CONTROLLERCONFIG", 10},
                               {-20, "STR_FRONTEND_DESC_AUDIO", -20},
                               {-80, "STR_WHODEAD_RESTART", -50},
                               {-110, "STR_WHODEAD_QUIT", -80}};
  for (int32_t i = 0; i < 5; ++i) {
    mainPage->items[i] =
        new COverlayImageItem(i, -100.0f * sx, kRows[i].itemY * sy, 40.0f * sx, 40.0f * sy, nullptr, 1, 1, 1, 0,
                              OVF_BLEND0, 0);
    const char* key = i == 4 && TheTargetRange != nullptr ? "STR_PAUSEMENU_QUIT_TARGETRANGE" : kRows[i].key;
    mainPage->labels[i] = new COverlayText(0.0f, kRows[i].labelY * sy, FeText(key), GameFont, 0.9f, 0.9f,
                                           0.9f, 1.0f, OVF_BLEND0, 0xA0, 1, 1, 1);
  }
  // Linking is a second pass because every item must exist before it can be named as a neighbour.
  // The modulo wraps the list: row 0 has row 4 before it and row 1 after it, and row 4 leads on to
  // row 0.
  for (int32_t i = 0; i < 5; ++i)
    mainPage->menu->AddItem(mainPage->items[i], mainPage->items[(i + 4) % 5], mainPage->items[(i + 1) % 5], nullptr,
                            nullptr);
  // The selection has to be made before ChangePage, which reads the menu's current item to decide
  // which label to highlight.
  mainPage->menu->SelectItem(mainPage->items[0]);
  FinishLabels(mainPage);
  mainPage->menu->EnableInput();
  // With no page to leave, the labels start at once, 0.12 apart, and input opens at 0.48 when the
  // fifth begins.
  ChangePage(nullptr, mainPage, 0.0f);
  // This is the size MoveHighlight animates the selected label to, given to the first row
  // directly.
  mainPage->labels[0]->SetProperty(OVP_SCALE, 1.2f * sx, 1.5f * sy, 0, 0);
}

// Item 0 is No and item 1 is Yes; OnConfirmPageInput relies on that order.
void PauseMenu::BuildConfirmPage() {
  const float sx = FeScaleX(), sy = FeScaleY();
  confirmPage = BuildPage(2, "Confirm", &PauseMenu::OnConfirmPageInput);
  static const char* const kKeys[2] = {"STR_SAVELOAD_NO", "STR_SAVELOAD_YES"};
  for (int32_t i = 0; i < 2; ++i) {
    confirmPage->items[i] = new COverlayImageItem(i, -30.0f * sx, (40.0f - 30.0f * float(i)) * sy, 40.0f * sx,
                                                  40.0f * sy, nullptr, 1, 1, 1, 0, OVF_BLEND0, 0);
    confirmPage->labels[i] = new COverlayText(-30.0f * sx, (10.0f - 30.0f * float(i)) * sy, FeText(kKeys[i]),
                                              GameFont, 0.9f, 0.9f, 0.9f, 1.0f, OVF_BLEND0 | OVF_ANCHOR_LEFT, 0xA0,
                                              1, 1, 1);
  }
  // With two items, each is both the previous and the next neighbour of the other, so moving
  // either way switches the answer.
  confirmPage->menu->AddItem(confirmPage->items[0], confirmPage->items[1], confirmPage->items[1], nullptr, nullptr);
  confirmPage->menu->AddItem(confirmPage->items[1], confirmPage->items[0], confirmPage->items[0], nullptr, nullptr);
  confirmPage->menu->SelectItem(confirmPage->items[0]);
  FinishLabels(confirmPage);
  // The question is kept in the page's extra slot and not among the labels, so it cannot be
  // selected and does not count in the page timing. It starts with zero alpha and its text is
  // replaced each time the page is opened.
  auto* question = new COverlayText(-30.0f * sx, 40.0f * sy, FeText("STR_PAUSEMENU_REALLY_QUIT"), GameFont, 0.9f,
                                    0.9f, 0.9f, 0.0f, OVF_BLEND0 | OVF_ANCHOR_LEFT, 0xA0, 1, 1, 1);
  confirmPage->menu->AddOverlay(question);
  question->SetProperty(OVP_SCALE, 1.2f * sx, 1.2f * sy, 0, 0);
  confirmPage->extra = question;
  // -1 means nothing has been asked yet; the main page sets 0 for restart and 1 for quit.
  confirmAction = -1;
  confirmPage->menu->Hide(0.0f, 0.0f);
  confirmPage->menu->DisableInput();
}

// ---- Page mechanics -----------------------------------------------------------

void PauseMenu::MoveHighlight(int32_t previous, int32_t index, MenuPage* page, float delay) {
  if (previous == index || page == nullptr) return;
  const float sx = FeScaleX(), sy = FeScaleY();
  if (previous >= 0 && previous < page->count) {
    COverlayText* label = page->labels[previous];
    // Ends what is still running on the label, so that a highlight begun by a quick earlier move
    // does not compete with the return to normal size.
    label->StopAnimation(-1);
    label->AnimateProperty(OVP_SCALE, 1.2f * sx, 1.2f * sy, 0, 0, 0.3f, delay, 0, 0);
    label->AnimateProperty(OVP_COLOUR, kGrey, kGrey, kGrey, 1, 0.3f, delay, 0, 0);
    // The echoes vanish at once instead of fading, since the page has only one pair and it is
    // about to jump to the new label, where it fades in from nothing.
    for (COverlayText* echo : {page->echo1, page->echo2})
      if (echo != nullptr) echo->SetProperty(OVP_COLOUR, 1, 1, 1, 0);
  }
  if (index >= 0 && index < page->count) {
    COverlayText* label = page->labels[index];
    for (COverlayText* echo : {page->echo1, page->echo2}) {
      if (echo == nullptr) continue;
      echo->SetText(label->text, nullptr);
      echo->AnimateProperty(OVP_COLOUR, 1, 1, 1, 0.2f, 0.3f, delay, 0, 0);
      echo->SetParent(label);
    }
    label->AnimateProperty(OVP_COLOUR, kLight, kLight, kLight, 1, 0.3f, delay, 0, 0);
    label->AnimateProperty(OVP_SCALE, 1.2f * sx, 1.5f * sy, 0, 0, 0.3f, delay, 0, 0);
  }
}

// Fades one page out and the next in; either may be null. Going from the main page to Confirm with
// no delay, the old labels start fading from 0.12 for the last to 0.60 for the first, the old menu
// hides after 0.72, and the new labels start at 0.72 and 0.84, when input opens too.
void PauseMenu::ChangePage(MenuPage* from, MenuPage* to, float delay) {
  const pauserules::PageTimes times =
      pauserules::ChangePageTimes(from != nullptr ? from->count : 0, to != nullptr ? to->count : 0, delay);
  if (from != nullptr) {
    const int32_t n = from->count;
    // The last label goes first.
    for (int32_t i = 0; i < n; ++i) {
      from->labels[i]->StopAnimation(OVP_COLOUR);
      from->labels[i]->AnimateComponent(OVP_COLOUR, 3, 0.0f, 0.2f, delay + float(n - i) * 0.12f, 0);
    }
    // The extra line goes together with the first label, the last of the labels to leave.
    if (from->extra != nullptr) from->extra->AnimateComponent(OVP_COLOUR, 3, 0.0f, 0.2f, delay + float(n) * 0.12f, 0);
    for (COverlayText* echo : {from->echo1, from->echo2})
      if (echo != nullptr) echo->AnimateProperty(OVP_COLOUR, 0, 0, 0, 0, 0.2f, 0.0f, 0, 0);
    from->menu->Hide(0.3f, times.hideAfter);
    // Input stops immediately although the page is still fading, so a press during the change
    // cannot act on the old page.
    from->menu->DisableInput();
  }
  if (to == nullptr) return;
  const int32_t n = to->count;
  const int32_t current = IndexOf(to, to->menu->current);
  for (int32_t i = 0; i < n; ++i) {
    // The current label is left to MoveHighlight below, which gives it the lighter colour and
    // larger size in the same turn of the sequence.
    if (i == current) continue;
    const float g = to->items[i]->selectable ? kGrey : kDark;
    to->labels[i]->AnimateProperty(OVP_COLOUR, g, g, g, 1, 0.2f, delay + times.hideAfter + float(i) * 0.12f, 0, 0);
  }
  if (to->extra != nullptr)
    to->extra->AnimateProperty(OVP_COLOUR, kDark, kDark, kDark, 1, 0.2f, delay + times.hideAfter, 0, 0);
  // If nothing is selected, current is -1; the delay then counts it as 0, and MoveHighlight
  // returns at once because both indices are equal.
  MoveHighlight(-1, current, to, delay + times.hideAfter + float(current > 0 ? current : 0) * 0.12f);
  to->menu->Show(0.0f, 0.0f);
  to->menu->EnableInput();
  // Input is already enabled, but is held back until the last label starts to appear.
  to->menu->SetInputDelay(times.inputDelay);
}

// ---- Main page ------------------------------------------------------------------

int32_t PauseMenu::OnMainPageInput(GameState* owner, void* user, int32_t event, COverlayMenuItem* a,
                                   COverlayMenuItem* b, int32_t code) {
  // For a move, a is the item being left and b the one being entered; for a button press b is the
  // item acted on.
  auto* self = static_cast<PauseMenu*>(user);
  if (self == nullptr || owner == nullptr) return 1;
  if (event == OME_MOVE) {
    playSound(2);
    self->MoveHighlight(self->IndexOf(self->mainPage, a), self->IndexOf(self->mainPage, b), self->mainPage, 0.0f);
    return 1;
  }
  if (event != OME_BUTTON_DOWN) return 1;
  if (code == kResume) {
    playSound(1);
    // The lockout keeps the press that closes the menu from acting again during the next 0.35
    // seconds.
    controller().LockOutChannel(kResume, 0.35f);
    zkPrintf("PauseMenu: resume\n");
    owner->Unpause(1);
    return 1;
  }
  if (code != kAccept) return 1;
  controller().LockOutChannel(kAccept, 0.35f);
  switch (pauserules::MainPageAction(self->IndexOf(self->mainPage, b))) {
    case pauserules::kContinue:
      playSound(1);
      zkPrintf("PauseMenu: continue\n");
      owner->Unpause(1);
      break;
    case pauserules::kControls:
      playSound(1);
      // The pending values are read again on every visit, so nothing left over from an earlier one
      // is shown. They must be set before the labels are refreshed and the page is opened.
      self->pendingInvertY = TheGameOptions != nullptr ? TheGameOptions->invertY : 0;
      self->pendingSensitivity = TheGameOptions != nullptr ? TheGameOptions->sensitivity : 0.5f;
      self->SetControlsLabels();
      self->ChangePage(self->mainPage, self->controlsPage, 0.0f);
      zkPrintf("PauseMenu: controls\n");
      break;
    case pauserules::kAudio:
      playSound(1);
      self->OpenAudioPage();
      // The music, faded out while paused, plays at the options' volume while the page is open.
      if (TheMusicManager != nullptr) TheMusicManager->RestoreVolume();
      zkPrintf("PauseMenu: audio\n");
      break;
    case pauserules::kRestart:
    case pauserules::kQuit: {
      const bool restart = pauserules::MainPageAction(self->IndexOf(self->mainPage, b)) == pauserules::kRestart;
      playSound(1);
      MenuPage* confirm = self->confirmPage;
      const float sx = FeScaleX(), sy = FeScaleY();
      // No is preselected on every visit, and before ChangePage, which highlights whatever is
      // current.
      confirm->menu->SelectItem(confirm->items[0]);
      // An earlier visit may have ended with Yes enlarged, and leaving a page does not reset label
      // sizes, so both are set here.
      confirm->labels[0]->SetProperty(OVP_SCALE, 1.2f * sx, 1.5f * sy, 0, 0);
      confirm->labels[1]->SetProperty(OVP_SCALE, 1.2f * sx, 1.2f * sy, 0, 0);
      if (auto* question = dynamic_cast<COverlayText*>(confirm->extra))
        question->SetText(FeText(restart ? "STR_PAUSEMENU_REALLY_RESTART" : "STR_PAUSEMENU_REALLY_QUIT"), nullptr);
      // Remembers which question was asked; the Confirm page reads it only after the player
      // answers Yes.
      self->confirmAction = restart ? 0 : 1;
      self->ChangePage(self->mainPage, confirm, 0.0f);
      // Asking is enough: the checkpoint goes even when the answer is No.
      CheckpointActive = 0;
      zkPrintf("PauseMenu: %s?\n", restart ? "restart" : "quit");
      break;
    }
    default:
      break;
  }
  return 1;
}

// ---- Confirm page -----------------------------------------------------------------

int32_t PauseMenu::OnConfirmPageInput(GameState* owner, void* user, int32_t event, COverlayMenuItem* a,
                                      COverlayMenuItem* b, int32_t code) {
  auto* self = static_cast<PauseMenu*>(user);
  if (self == nullptr || owner == nullptr) return 1;
  MenuPage* confirm = self->confirmPage;
  if (event == OME_MOVE) {
    playSound(2);
    self->MoveHighlight(self->IndexOf(confirm, a), self->IndexOf(confirm, b), confirm, 0.0f);
    return 1;
  }
  if (event != OME_BUTTON_DOWN) return 1;
  // Backing out leaves confirmAction as it is, since the main page sets it again before the next
  // question.
  if (code == kBack) {
    playSound(3);
    self->ChangePage(confirm, self->mainPage, 0.0f);
    return 1;
  }
  if (code == kResume) {
    controller().LockOutChannel(kResume, 0.35f);
    zkPrintf("PauseMenu: resume\n");
    owner->Unpause(1);
    return 1;
  }
  if (code != kAccept) return 1;
  playSound(1);
  controller().LockOutChannel(kAccept, 0.35f);
  if (self->IndexOf(confirm, b) == 0) {
    playSound(1);
    playSound(3);
    self->ChangePage(confirm, self->mainPage, 0.0f);
    return 1;
  }
  // Restart and quit both silence music and speech first. The speech manager is updated straight
  // after the interruption instead of waiting for its next regular update.
  if (TheMusicManager != nullptr) TheMusicManager->Stop(1);
  if (TheSpeechManager != nullptr) {
    TheSpeechManager->InterruptConversation();
    TheSpeechManager->Update();
  }
  if (self->confirmAction == 0) {
    // The same stage afresh: the stack pops this one between frames.
    zkPrintf("PauseMenu: restarting stage %d\n", self->restartStage);
    owner->EndState();
    // The braces zero every field that is not set below. The stage number is the one given to the
    // constructor.
    GameStateRequest request{};
    request.stateId = GAMESTATE_MAINGAME;
    request.parameter = self->restartStage;
    if (TheGameStateStack != nullptr) TheGameStateStack->RequestState(&request);
  } else if (self->confirmAction == 1 && TheTargetRange != nullptr) {
    TargetRange* range = TheTargetRange;
    // In the range's free area the player leaves for a new game; during a
    // chosen or running challenge the challenge is given up.
    const bool freeArea = range->mode == TRS_TRAINING && !range->challengeListAvailable;
    zkPrintf("PauseMenu: leaving the target range\n");
    // The free area test above is made before the stage is ended, so it reflects the range as the
    // player left it.
    PauseMenuEndStage(owner);
    if (freeArea) {
      NewGameOnReturnFlag = 1;
      StoryMode = 1;
    } else {
      range->AbortChallenge();
    }
  } else if (self->confirmAction == 1) {
    zkPrintf("PauseMenu: quitting the stage\n");
    TheLoadingSpinner.Show();
    owner->EndState();
    // Voices and cues go on, the state stays paused until it is popped.
    owner->Unpause(0);
    TheLoadingSpinner.Show();
  }
  // Every Yes also ends up here and turns back to the main page. The menu is still used after
  // EndState, so ending the state must not destroy it immediately.
  playSound(3);
  self->ChangePage(confirm, self->mainPage, 0.0f);
  return 1;
}

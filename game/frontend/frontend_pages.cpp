// The page framework: the page record, the common items, page changes and
// the highlight move, the stage start and the frame every page ends with.
#include <initializer_list>
#include <cstring>

#include "engine/kernel/zkernel.h"
#include "game/frontend/credits.h"
#include "game/frontend/frontend.h"
#include "game/shell/bootgamestate.h"
#include "game/shell/gamesettings.h"
#include "game/shell/gamestatestack.h"
#include "game/shell/resources.h"
#include "game/shell/resourcestringtable.h"

// Gives the menu pages their shared parts and their movement. A page is built with its rows,
// closed by FinishPage in a hidden, transparent state, and brought in or out by ChangePage, which
// staggers the rows and leaves the selected one to MoveHighlight. Positions are in pixels around
// the screen's centre with y upward, scaled from a 640 by 480 layout. StartStage hands control to
// another game state and parks the front end until it is activated again.
const int32_t StageList[18] = {1, 3, 48, 5, 6, 7, 48, 9, 10, 11, 48, 13, 14, 48, 18, 19, 20, 48};
// Runs parallel to StageList: the null keys stand exactly where the list holds 48, and
// UpdateStageAvailability skips those entries before it looks a key up. Change both tables
// together.
const char* const StageDescriptionKeys[18] = {
    "STR_FRONTEND_DESC_ACT1_STAGEI",  "STR_FRONTEND_DESC_ACT1_STAGEIII", nullptr,
    "STR_FRONTEND_DESC_ACT2_STAGEI",  "STR_FRONTEND_DESC_ACT2_STAGEII",  "STR_FRONTEND_DESC_ACT2_STAGEIII",
    nullptr,                          "STR_FRONTEND_DESC_ACT3_STAGEI",   "STR_FRONTEND_DESC_ACT3_STAGEII",
    "STR_FRONTEND_DESC_ACT3_STAGEIII", nullptr,                          "STR_FRONTEND_DESC_ACT4_STAGEI",
    "STR_FRONTEND_DESC_ACT4_STAGEII", nullptr,                           "STR_FRONTEND_DESC_ACT5_STAGEI",
    "STR_FRONTEND_DESC_ACT5_STAGEII", "STR_FRONTEND_DESC_ACT5_STAGEIII", nullptr};

namespace {
constexpr float kLabelGrey = 175.0f / 255.0f;
constexpr float kLabelLight = 225.0f / 255.0f;
constexpr float kLabelDark = 125.0f / 255.0f;
}  // namespace

float FeScaleX() { return TheGameSettings != nullptr ? float(TheGameSettings->screenWidth) / 640.0f : 1.0f; }
float FeScaleY() { return TheGameSettings != nullptr ? float(TheGameSettings->screenHeight) / 480.0f : 1.0f; }

// Returns the table's text, or the key itself widened to 16 bits, in which case offset has no
// effect and a null key gives an empty string.
const char16_t* FeText(const char* key, int32_t offset) {
  if (CurrentStringTable != nullptr) return CurrentStringTable->Lookup(key, offset);
  // Without a table a key shows as itself.
  static char16_t ring[8][128];
  static int next = 0;
  // Eight buffers are used in turn, so a returned pointer holds its text through the next seven
  // calls and is overwritten by the eighth. Longer keys are cut at 127 characters to leave room
  // for the terminator.
  char16_t* out = ring[next++ & 7];
  int i = 0;
  for (; key != nullptr && key[i] != 0 && i < 127; ++i) out[i] = char16_t(uint8_t(key[i]));
  out[i] = 0;
  return out;
}

ResourceTexture* FeTexture(const char* name, const char* package) {
  auto* t = new ResourceTexture(zkStringCRC(package != nullptr ? package : "general\\frontend"), name);
  if (t != nullptr && TheGameResourceManager != nullptr) TheGameResourceManager->Add(t);
  return t;
}

// The trailing parentheses set every slot to null. Highlights may stay null, but the page builder
// has to fill each item and label, because ChangePage, MoveHighlight and FinishPage use those
// without a test.
MenuPage::MenuPage(int32_t n) : count(n) {
  items = new COverlayMenuItem*[size_t(n)]();
  highlights = new COverlay*[size_t(n)]();
  labels = new COverlayText*[size_t(n)]();
}

// Frees only the arrays, not the overlays they point to; Deactivate has the overlay manager drop
// its sets before it deletes the pages.
MenuPage::~MenuPage() {
  delete[] items;
  delete[] highlights;
  delete[] labels;
}

// ---- Common items -----------------------------------------------------------

void FrontEndGameState::BuildCommonItems() {
  const float sx = FeScaleX(), sy = FeScaleY();
  const float w = TheGameSettings != nullptr ? float(TheGameSettings->screenWidth) : 640.0f;
  const float h = TheGameSettings != nullptr ? float(TheGameSettings->screenHeight) : 480.0f;
  // Tests the lowest bit of the random number, so each build picks one of two layouts.
  const bool layoutA = ((zRandom() << 16) & 0x10000) != 0;
  // The open band is 180 units high in both layouts, from 150 to -30 or from 30 to -150. The
  // second is the first moved down by 120, and so are the logo and the hint.
  bandTop = (layoutA ? 150.0f : 30.0f) * sy;
  bandBottom = (layoutA ? -30.0f : -150.0f) * sy;
  const float logoY = layoutA ? 25.0f : -95.0f;
  const float hintY = layoutA ? -20.0f : -140.0f;
  const float hint[3] = {layoutA ? 1.0f : 0.0f, layoutA ? 0.4f : 0.6f, layoutA ? 0.0f : 1.0f};
  ResourceTexture* logoTexture = FeTexture("logo.tga");
  borders = new COverlaySet(0, "borders", 3);
  overlayManager->AddSet(borders);
  logo = new COverlayImage(150.0f * sx, logoY * sy, 256.0f * sx, 64.0f * sy, logoTexture, 1, 1, 1, 1, OVF_BLEND0, 0);
  borders->AddOverlay(logo);
  fireHint = new COverlayText(263.0f * sx, hintY * sy, FeText("STR_MENU_FIRE_PC"), GameFont, hint[0], hint[1],
                              hint[2], 1.0f, 0x22, 0, 1, 1, 1);
  fireHint->SetProperty(OVP_SCALE, sx, sy, 0.0f, 0.0f);
  borders->AddOverlay(fireHint);
  ResourceTexture* strip = FeTexture("topborder.bmp");
  // The black bars fill what the band leaves free: at 480 lines and a band from 150 to -30 they
  // are 90 and 210 high, which with the band's 180 makes the full screen.
  borderBars[0] = new COverlayImage(0.0f, h / 2.0f, w, h / 2.0f - bandTop, nullptr, 0, 0, 0, 1, OVF_ANCHOR_TOP, 0);
  borderBars[1] =
      new COverlayImage(0.0f, -h / 2.0f, w, h / 2.0f + bandBottom, nullptr, 0, 0, 0, 1, OVF_ANCHOR_BOTTOM, 0);
  borderStrips[0] = new COverlayImage(0.0f, bandTop, w, 60.0f * sx, strip, 1, 1, 1, 1, OVF_ANCHOR_TOP, 0);
  borderStrips[1] = new COverlayImage(0.0f, bandBottom, w, 60.0f * sx, strip, 1, 1, 1, 1, OVF_ANCHOR_BOTTOM, 6);
  for (COverlayImage* o : {borderBars[0], borderBars[1], borderStrips[0], borderStrips[1]}) borders->AddOverlay(o);
  borderStrips[0]->SetTextureScale(1.0f, 1.0f);
  borderStrips[1]->SetTextureScale(1.0f, 1.0f);
  for (int i = 0; i < 4; ++i) {
    const bool left = i == 2;
    descriptions[i] = new COverlayText((left ? -250.0f : 250.0f) * sx, -165.0f * sy, u"", GameFont, kLabelLight,
                                       kLabelLight, kLabelLight, 0.0f, left ? 0x21u : 0x22u, 0xA4, 1, 1, 1);
    borders->AddOverlay(descriptions[i]);
  }
  borders->Hide(0.0f, 0.0f);
}

// pagesBuilt is set last, because UpdateStageAvailability reaches into the main menu, the act
// pages and the stage items as soon as it is nonzero.
void FrontEndGameState::BuildPages() {
  BuildMainMenu();
  BuildFirstMainMenu();
  BuildQuickPlayPage();
  for (int32_t a = 1; a <= 5; ++a) BuildActPage(a);
  BuildOptionsPage();
  BuildPoliceHQPage();
  BuildEvidencePage();
  BuildControlsPage();
  BuildCheatsPage();
  BuildLoadSavePage();
  BuildReturnPage();
  pagesBuilt = 1;
}

void FrontEndGameState::BuildExtraPages() {
  BuildAudioPage();
  BuildCreditsPage();
  BuildMugshotsPage();
  BuildViewerPage(0);
  BuildViewerPage(1);
  BuildGameStatsPage();
  BuildBackground();
}

void FrontEndGameState::BuildCreditsPage() { credits = new CCredits(this, overlayManager); }

// ---- Page changes -----------------------------------------------------------

void FrontEndGameState::ChangePage(MenuPage* from, MenuPage* to, float delay) {
  float d = 0.0f;
  if (from != nullptr) {
    const int32_t n = from->count;
    for (int32_t i = 0; i < n; ++i) {
      // Rows leave from the bottom up: with five rows and no delay the last starts at 0.12 and the
      // first at 0.60.
      const float t = float(n - i) * 0.12f + delay;
      from->items[i]->AnimateProperty(OVP_COLOUR, 1, 1, 1, 0, 0.2f, t, 0, 0);
      from->labels[i]->StopAnimation(OVP_COLOUR);
      from->labels[i]->AnimateComponent(OVP_COLOUR, 3, 0.0f, 0.2f, t, 0);
    }
    if (from->extra != nullptr) from->extra->AnimateComponent(OVP_COLOUR, 3, 0.0f, 0.2f, float(n) * 0.12f + delay, 0);
    if (from->echo1 != nullptr) from->echo1->AnimateProperty(OVP_COLOUR, 0, 0, 0, 0, 0.2f, 0.0f, 0, 0);
    if (from->echo2 != nullptr) from->echo2->AnimateProperty(OVP_COLOUR, 0, 0, 0, 0, 0.2f, 0.0f, 0, 0);
    // One step more than the first row's start, 0.72 for five rows. The delay is left out because
    // the incoming times add it themselves.
    d = float(n) * 0.12f + 0.12f;
    if (from->companion != nullptr) from->companion->Hide(0.3f, 0.0f);
    from->menu->Hide(0.3f, d);
    from->menu->DisableInput();
  }
  if (to == nullptr) return;
  const int32_t n = to->count;
  int32_t s = 0;
  // If the menu's current item is not among the rows, s stays 0 and the first row gets the
  // highlight.
  for (int32_t i = 0; i < n; ++i)
    if (to->items[i] == to->menu->current) s = i;
  float highlightDelay = 0.0f, last = 0.0f;
  for (int32_t i = 0; i < n; ++i) {
    const float t = float(i) * 0.12f + d + delay;
    last = t;
    // The selected row's label is left out here; MoveHighlight below brings it in at the same time
    // t, in its light colour and larger size.
    if (i == s) {
      to->items[i]->AnimateProperty(OVP_COLOUR, 1, 1, 1, 1, 0.2f, t, 0, 0);
      highlightDelay = t;
    } else if (to->items[i]->selectable) {
      to->items[i]->AnimateProperty(OVP_COLOUR, 1, 1, 1, 1, 0.2f, t, 0, 0);
      to->labels[i]->AnimateProperty(OVP_COLOUR, kLabelGrey, kLabelGrey, kLabelGrey, 1, 0.2f, t, 0, 0);
    } else {
      to->items[i]->AnimateProperty(OVP_COLOUR, 0.5f, 0.5f, 0.5f, 1, 0.2f, t, 0, 0);
      to->labels[i]->AnimateProperty(OVP_COLOUR, kLabelDark, kLabelDark, kLabelDark, 1, 0.2f, t, 0, 0);
    }
  }
  if (to->extra != nullptr)
    to->extra->AnimateProperty(OVP_COLOUR, kLabelDark, kLabelDark, kLabelDark, 1, 0.2f, d + delay, 0, 0);
  // With -1 there is no old row to dim. On an empty page s is 0, which MoveHighlight's range test
  // rejects.
  MoveHighlight(-1, s, to, highlightDelay);
  if (to->companion != nullptr) to->companion->Show(0.3f, last);
  to->menu->Show(0.0f, 0.0f);
  to->menu->EnableInput();
  // Input is held back until the last row starts to appear: four rows with no page to leave and a
  // delay of 1.0 give 1.36.
  to->menu->SetInputDelay(last);
}

// Dims row from and lights row to; an index outside the page skips that half, and equal indices
// change nothing.
void FrontEndGameState::MoveHighlight(int32_t from, int32_t to, MenuPage* page, float delay) {
  if (from == to || page == nullptr) return;
  const float sx = FeScaleX(), sy = FeScaleY();
  if (from >= 0 && from < page->count) {
    COverlay* h = page->highlights[from];
    if (h != nullptr) {
      h->StopAnimation(-1);
      h->AnimateProperty(OVP_COLOUR, 1, 1, 1, 0, 0.3f, delay, 0, 0);
    }
    COverlayText* l = page->labels[from];
    l->StopAnimation(-1);
    l->AnimateProperty(OVP_SCALE, 1.2f * sx, 1.2f * sy, 0, 0, 0.3f, delay, 0, 0);
    l->AnimateProperty(OVP_COLOUR, kLabelGrey, kLabelGrey, kLabelGrey, 1, 0.3f, delay, 0, 0);
    if (page->echo1 != nullptr) page->echo1->SetProperty(OVP_COLOUR, 1, 1, 1, 0);
    if (page->echo2 != nullptr) page->echo2->SetProperty(OVP_COLOUR, 1, 1, 1, 0);
  }
  if (to >= 0 && to < page->count) {
    if (page->highlights[to] != nullptr)
      page->highlights[to]->AnimateProperty(OVP_COLOUR, 1, 1, 1, 1, 0.3f, delay, 0, 0);
    COverlayText* l = page->labels[to];
    for (COverlayText* e : {page->echo1, page->echo2}) {
      if (e == nullptr) continue;
      e->SetText(l->text, nullptr);
      e->AnimateProperty(OVP_COLOUR, 1, 1, 1, 0.2f, 0.3f, delay, 0, 0);
    }
    l->AnimateProperty(OVP_COLOUR, kLabelLight, kLabelLight, kLabelLight, 1, 0.3f, delay, 0, 0);
    l->AnimateProperty(OVP_SCALE, 1.2f * sx, 1.5f * sy, 0, 0, 0.3f, delay, 0, 0);
    if (page->echo1 != nullptr && page->echo2 != nullptr) {
      const float* p = l->props[OVP_POSITION];
      page->echo1->SetProperty(OVP_POSITION, p[0], p[1], p[2], p[3]);
      page->echo2->SetProperty(OVP_POSITION, p[0], p[1], p[2], p[3]);
      ShakeOverlays(page->echo1, page->echo2);
    }
    const float* ip = page->items[to]->props[OVP_POSITION];
    // The two selector rings jump straight to the new item without the delay, each one pixel off
    // its position on opposite sides.
    if (page->selector1 != nullptr) page->selector1->SetProperty(OVP_POSITION, ip[0] - 1.0f, ip[1] + 1.0f, 0, 0);
    if (page->selector2 != nullptr) page->selector2->SetProperty(OVP_POSITION, ip[0] + 1.0f, ip[1] - 1.0f, 0, 0);
  }
}

// Asks for the state with a delay of 1.0. The mode is set to the title because the next Activate
// builds the screens only in that mode or for an intro replay, and stageStart keeps UpdateManagers
// from stepping until that Activate clears it.
void FrontEndGameState::StartStage(int32_t parameter, int32_t stateId, MenuPage* page) {
  GameStateRequest r{};
  r.stateId = stateId;
  r.parameter = parameter;
  zkPrintf("FrontEndGameState: starting stage %d\n", parameter);
  if (TheGameStateStack != nullptr) TheGameStateStack->RequestStateDelayed(&r, 1.0f);
  if (page != nullptr) page->menu->SetInputDelay(0.5f);
  mode = FEMODE_TITLE;
  stageStart = 1;
}

void FrontEndGameState::DescriptionLine3(int32_t in) {
  if (descriptions[2] != nullptr) descriptions[2]->AnimateComponent(OVP_COLOUR, 3, in ? 1.0f : 0.0f, 0.5f, 1.0f, 0);
}

// Call it once a page's menu, items and labels are in place. k is the row selected at first;
// outside the range, no row is preselected.
void FrontEndGameState::FinishPage(MenuPage* page, MenuPage* parent, float x, float y, int32_t k) {
  const float sx = FeScaleX(), sy = FeScaleY();
  COverlayMenu* menu = page->menu;
  for (int e = 0; e < 2; ++e) {
    // The text is a placeholder: the echoes have alpha 0 until MoveHighlight gives them the
    // label's text.
    auto* echo = new COverlayText(x + (e == 0 ? 35.0f : 45.0f) * sx, y + 10.0f * sy, u"tempString", GameFont, 1, 1,
                                  1, 0.2f, 0x21, 0x80, 1, 1, 1);
    menu->AddOverlay(echo);
    const float scale = e == 0 ? 1.5f : 1.3f;
    echo->AnimateProperty(OVP_SCALE, scale * sx, scale * sy, 0, 0, 0.0f, 0.0f, 0, 0);
    echo->AnimateProperty(OVP_COLOUR, 0, 0, 0, 0, 0.0f, 0.0f, 0, 0);
    echo->SetModeColour(1, 1, 1, 2.0f);
    (e == 0 ? page->echo1 : page->echo2) = echo;
  }
  ShakeOverlays(page->echo1, page->echo2);
  if (k >= 0 && k < page->count) menu->SelectItem(page->items[k]);
  if (parent != nullptr) menu->SetAttachedSet(parent->menu);
  // Every row starts with alpha 0 so that ChangePage can fade it in; row k gets its selected look
  // after this loop, which would otherwise overwrite it.
  for (int32_t i = 0; i < page->count; ++i) {
    page->labels[i]->SetProperty(OVP_COLOUR, kLabelGrey, kLabelGrey, kLabelGrey, 0);
    page->labels[i]->SetProperty(OVP_SCALE, 1.2f * sx, 1.2f * sy, 0, 0);
    page->labels[i]->shadowOffset = 2.0f;
    page->items[i]->SetProperty(OVP_COLOUR, 0, 0, 0, 0);
    if (page->highlights[i] != nullptr) page->highlights[i]->SetProperty(OVP_COLOUR, 0, 0, 0, 0);
  }
  if (page->extra != nullptr) {
    page->extra->SetProperty(OVP_COLOUR, kLabelGrey, kLabelGrey, kLabelGrey, 0);
    page->extra->SetProperty(OVP_SCALE, 1.2f * sx, 1.2f * sy, 0, 0);
    if (auto* t = dynamic_cast<COverlayText*>(page->extra)) t->shadowOffset = 2.0f;
    menu->AddOverlay(page->extra);
  }
  if (k >= 0 && k < page->count) {
    page->labels[k]->SetProperty(OVP_SCALE, 1.2f * sx, 1.5f * sy, 0, 0);
    page->labels[k]->SetProperty(OVP_COLOUR, kLabelLight, kLabelLight, kLabelLight, 0);
    if (page->highlights[k] != nullptr) page->highlights[k]->SetProperty(OVP_COLOUR, 1, 1, 1, 1);
  }
  ResourceTexture* ring = FeTexture("menuselecta.bmp");
  auto* rings = new COverlaySet(0, "rings", 3);
  overlayManager->AddSet(rings);
  page->companion = rings;
  auto* s1 = new COverlayImage(-77.0f * sx - 1.0f, -1.0f, 38.0f * sx, 38.0f * sy, ring, 1, 1, 1, 1, OVF_BLEND1, 0);
  auto* s2 = new COverlayImage(-77.0f * sx + 1.0f, 1.0f, 38.0f * sx, 38.0f * sy, ring, 1, 1, 1, 0.4f, OVF_BLEND3, 0);
  rings->AddOverlay(s1);
  rings->AddOverlay(s2);
  page->selector1 = s1;
  page->selector2 = s2;
  for (COverlay* s : {static_cast<COverlay*>(s1), static_cast<COverlay*>(s2)}) {
    s->AnimateProperty(OVP_SCALE, 2.2f, 2.2f, 0, 0, 0.7f, 0.0f, 0, OKF_LOOP);
    s->AnimateProperty(OVP_COLOUR, 0, 0, 0, 0, 0.7f, 0.0f, 0, OKF_LOOP);
  }
  rings->Hide(0.0f, 0.0f);
  menu->Hide(0.0f, 0.0f);
}

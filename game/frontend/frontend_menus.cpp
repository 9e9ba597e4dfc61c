// The icon-menu pages: main menu, first-run menu, return page, quick play
// and the act pages, options, controls, load and save, police HQ, evidence
// and cheats.
#include <initializer_list>
#include <iterator>
#include <cstdio>
#include <cstring>

#include "engine/kernel/zkernel.h"
#include "game/frontend/frontend.h"
#include "game/frontend/saveload.h"
#include "game/overlay/menusound.h"
#include "game/shell/bootgamestate.h"
#include "game/shell/control.h"
#include "game/shell/gameoptions.h"
#include "game/shell/gamestatestack.h"
#include "game/shell/gamestats.h"
#include "game/shell/resources.h"

namespace {

// Builds the icon pages of the front end and turns presses on them into page changes, stage starts
// and edits of the controls and cheats. A page is created with its menu, icons and labels, then
// its overlays and neighbour links are added, and FinishPage closes the build. From then on the
// menu sends input to the page's static handler, which gets the state back from the owner pointer
// and treats code 18 as confirm and, where the page has a way back, code 10 as back. Edits of
// controls and cheats stay in working copies until confirmed. Choices that start a stage also
// write play-mode words shared with the main game, such as StoryMode and AllStagesRun.
constexpr float kLabelLight = 225.0f / 255.0f;

// The cast is unchecked. It holds because the menus built here are given this state as their
// owner.
FrontEndGameState* fe(GameState* s) { return static_cast<FrontEndGameState*>(s); }

void backSound() { PlayMenuSampleByName("s_chamber_pistol.wav", 0); }

// Called when the campaign is continued, when a new one is begun and when the tutorial starts. The
// quick-play and shooting-gallery choices do not call it, so cheats are left as they are for
// those.
void cheatsOff() {
  for (int32_t i = 0; i < 10; ++i) SetCheatEnabled(i, 0);
}

// Linear search by pointer. A null page, a null item or an item of another page gives -1, so
// callers must be ready for -1 before they index with the result.
int32_t indexOf(MenuPage* page, COverlayMenuItem* item) {
  if (page == nullptr || item == nullptr) return -1;
  for (int32_t i = 0; i < page->count; ++i)
    if (page->items[i] == item) return i;
  return -1;
}

// The common move reaction.
void moved(FrontEndGameState* s, MenuPage* page, COverlayMenuItem* a, COverlayMenuItem* b) {
  // Either index can be -1 here, for example when there was no earlier item, and is handed on
  // unchecked.
  s->MoveHighlight(indexOf(page, a), indexOf(page, b), page, 0.0f);
  PlayMenuSound(2);
}

// Component 3 of OVP_COLOUR is the alpha, so this fades a description line without touching its
// colour. A line that has not been created is skipped.
void fadeDescription(FrontEndGameState* s, int line, float alpha, float time, float delay) {
  if (s->descriptions[line] != nullptr) s->descriptions[line]->AnimateComponent(OVP_COLOUR, 3, alpha, time, delay, 0);
}

}  // namespace

// Steps 1 to 4 of an icon page: record, menu, textures, highlights, items, labels.
MenuPage* FrontEndGameState::BuildIconPage(int32_t n, const char* const keys[], const char* const labelKeys[],
                                           float y0, OverlayMenuCallback callback, const char* setName) {
  // Positions and sizes are written in units of the 640 x 480 layout and scaled here once, so
  // every coordinate below has to be multiplied by sx or sy.
  const float sx = FeScaleX(), sy = FeScaleY();
  // The page is returned half built: highlights, items and labels exist but are not in the menu
  // yet. The caller can still change items or keep pointers to them, and must then add them,
  // normally through AddPageItems, before FinishPage.
  auto* page = new MenuPage(n);
  page->menu = new COverlayMenu(this, nullptr, callback, 0, setName, 3);
  overlayManager->AddSet(page->menu);
  const float zero[4] = {0, 0, 0, 1}, scale[4] = {1.2f, 1.2f, 1, 1}, one[4] = {1, 1, 1, 1};
  page->menu->SetHighlightStyle(0, zero, scale, zero, one, one, one, 0.3f, 0.0f, 0);
  // Room for 16 icons and no check against n, so n must not exceed 16. The largest page built this
  // way has 6.
  ResourceTexture* unselected[16] = {};
  ResourceTexture* selected[16] = {};
  char name[64];
  for (int32_t i = 0; i < n; ++i) {
    // The key is the stem of the texture name: "quick" loads "quick_unselected.bmp" here and
    // "quick_selected.bmp" in the next loop.
    std::snprintf(name, sizeof name, "%s_unselected.bmp", keys[i]);
    unselected[i] = FeTexture(name);
  }
  for (int32_t i = 0; i < n; ++i) {
    std::snprintf(name, sizeof name, "%s_selected.bmp", keys[i]);
    selected[i] = FeTexture(name);
  }
  // Highlights sit at 0, 0 because they are later parented to their item, which makes the position
  // an offset from the icon.
  for (int32_t i = 0; i < n; ++i)
    page->highlights[i] = new COverlayImage(0, 0, 38.0f * sx, 38.0f * sy, selected[i], 1, 1, 1, 1, OVF_BLEND0, 0);
  // Rows are 44 units apart going down, with y falling. With y0 = 70 and six items the icons lie
  // at 70, 26, -18, -62, -106 and -150. The index i becomes the identifier the handlers switch on,
  // so the order of the keys decides what a press does.
  for (int32_t i = 0; i < n; ++i)
    page->items[i] = new COverlayImageItem(i, -77.0f * sx, (y0 - 44.0f * float(i)) * sy, 38.0f * sx, 38.0f * sy,
                                           unselected[i], 1, 1, 1, 1, OVF_BLEND0, 0);
  for (int32_t i = 0; i < n; ++i) {
    // The label sits 4 units below its icon's y and 29 to the right of its x. The text is looked
    // up now, so the string table has to be loaded before pages are built.
    page->labels[i] = new COverlayText(-48.0f * sx, (y0 - 44.0f * float(i) - 4.0f) * sy, FeText(labelKeys[i]),
                                       GameFont, kLabelLight, kLabelLight, kLabelLight, 1, 0x21, 0xA0, 1, 1, 1);
  }
  return page;
}

// Puts the overlays of a BuildIconPage page into its menu and links the items in a vertical ring.
// Pages whose items react to left and right do not use it, because it leaves both side neighbours
// null.
void FrontEndGameState::AddPageItems(MenuPage* page) {
  const int32_t n = page->count;
  for (int32_t i = 0; i < n; ++i) {
    page->menu->AddOverlay(page->highlights[i]);
    page->highlights[i]->SetParent(page->items[i]);
    // Adding n before the modulo keeps the index from going negative: with n = 6, item 0 has item
    // 5 before it and item 5 has item 0 after it.
    page->menu->AddItem(page->items[i], page->items[(i - 1 + n) % n], page->items[(i + 1) % n], nullptr, nullptr);
    page->menu->AddOverlay(page->labels[i]);
  }
}

// ---- Main menu, first-run menu, return page ---------------------------------

void FrontEndGameState::BuildMainMenu() {
  static const char* const keys[6] = {"new", "continue", "quick", "options", "policehq", "quit"};
  static const char* const labels[6] = {"STR_FRONTEND_DESC_NEWGAME",  "STR_FRONTEND_DESC_CONTINUEGAME",
                                        "STR_FRONTEND_DESC_QUICKPLAY", "STR_FRONTEND_DESC_OPTIONS",
                                        "STR_FRONTEND_DESC_POLICEHQ",  "STR_TR_MENU_QUIT"};
  mainMenu = BuildIconPage(6, keys, labels, 70.0f, &OnMainMenuInput, "MainMenu");
  // Continue starts out unselectable. It has to be enabled elsewhere once there is a campaign to
  // continue.
  mainMenu->items[1]->SetSelectable(0, 0.0f);
  AddPageItems(mainMenu);
  FinishPage(mainMenu, nullptr, -48.0f * FeScaleX(), 48.0f * FeScaleY(), 0);
}

void FrontEndGameState::BuildFirstMainMenu() {
  static const char* const keys[2] = {"shooting", "new"};
  static const char* const labels[2] = {"STR_FRONTEND_DESC_TUTORIAL", "STR_FRONTEND_DESC_NEWGAME"};
  firstMainMenu = BuildIconPage(2, keys, labels, 52.0f, &OnFirstMainMenuInput, "MainMenu");
  AddPageItems(firstMainMenu);
  FinishPage(firstMainMenu, nullptr, -48.0f * FeScaleX(), 48.0f * FeScaleY(), 0);
}

// The "new" icon is reused for returning to the menu, so the identifiers here mean something else
// than on the main menu: 0 goes back and 1 quits.
void FrontEndGameState::BuildReturnPage() {
  static const char* const keys[2] = {"new", "quit"};
  static const char* const labels[2] = {"STR_FRONTEND_DESC_RETURNTOMENU", "STR_TR_MENU_QUIT"};
  returnPage = BuildIconPage(2, keys, labels, 52.0f, &OnReturnPageInput, nullptr);
  AddPageItems(returnPage);
  // The parent pointer is read at this moment, so mainMenu has to be built first; until then the
  // member is null, which is also what a page without a parent passes. The same order rule holds
  // for the other pages that name a parent.
  FinishPage(returnPage, mainMenu, -48.0f * FeScaleX(), 48.0f * FeScaleY(), 0);
}

// Only a confirm with an item under it gets past the move branch. There is no reaction to code 10,
// as this page has nothing to go back to.
int32_t FrontEndGameState::OnMainMenuInput(GameState* owner, void*, int32_t event, COverlayMenuItem* a,
                                           COverlayMenuItem* b, int32_t code) {
  FrontEndGameState* s = fe(owner);
  if (event == OME_MOVE) {
    moved(s, s->mainMenu, a, b);
    return 1;
  }
  if (event != OME_BUTTON_DOWN || code != 18 || b == nullptr) return 1;
  switch (b->identifier) {
    case 0:
      // "New" does not start anything yet: it opens the page that offers the tutorial or a new
      // campaign, and that page's handler does the start.
      s->DescriptionLine3(1);
      PlayMenuSound(0);
      s->ChangePage(s->mainMenu, s->firstMainMenu, 0.0f);
      break;
    case 1: {
      PlayMenuSound(0);
      cheatsOff();
      GameStats& totals = GameTotalsRecord();
      int32_t entry = -1;
      // Turns the stored stage number into its position in StageList, since StoryStep counts
      // positions and not stage numbers. A stored 0 means no stage: the loop does not run and
      // entry stays -1.
      for (int32_t i = 0; i < 18 && totals.words[GSW_CAMPAIGN_STAGE] != 0; ++i) {
        if (StageList[i] == totals.words[GSW_CAMPAIGN_STAGE]) {
          entry = i;
          break;
        }
      }
      // A stored stage that is not in the list starts a new campaign too.
      if (entry < 0) {
        // Writes stage 1 into the record before handing over to the new-game mode, so the next
        // continue finds a stored stage. The break leaves the switch, which skips the StoryStep
        // and StartStage lines below.
        totals.words[GSW_CAMPAIGN_STAGE] = 1;
        s->mode = FEMODE_NEW_GAME;
        break;
      }
      StoryStep = entry;
      s->StartStage(StageList[entry], GAMESTATE_MAINGAME, s->mainMenu);
      StoryMode = 1;
      AllStagesRun = 0;
      break;
    }
    case 2:
      s->DescriptionLine3(1);
      PlayMenuSound(0);
      s->ChangePage(s->mainMenu, s->quickPlay, 0.0f);
      // Entering quick play clears the act-run flag and its statistics. Choosing a single stage on
      // an act page does not touch the flag, so that path relies on this reset.
      AllStagesRun = 0;
      ActRunStatsRecord().Clear();
      break;
    case 3:
      s->DescriptionLine3(1);
      PlayMenuSound(0);
      s->ChangePage(s->mainMenu, s->options, 0.0f);
      break;
    case 4:
      PlayMenuSound(0);
      // Has to run before the page change: it decides whether the cheats icon of the police HQ
      // page can be selected and sets that icon's alpha to 0.
      s->UpdateCheatTexts(0);
      s->ChangePage(s->mainMenu, s->policeHQ, 0.0f);
      s->DescriptionLine3(1);
      break;
    case 5:
      PlayMenuSound(0);
      s->ChangePage(s->mainMenu, s->returnPage, 0.0f);
      break;
    default:
      break;
  }
  return 1;
}

// Offers the tutorial as item 0 and a new campaign as item 1. The tutorial starts its stage at
// once, while the new campaign only sets the mode and a delay and leaves the start to the mode
// sequence.
int32_t FrontEndGameState::OnFirstMainMenuInput(GameState* owner, void*, int32_t event, COverlayMenuItem* a,
                                                COverlayMenuItem* b, int32_t code) {
  FrontEndGameState* s = fe(owner);
  if (event == OME_MOVE) {
    moved(s, s->firstMainMenu, a, b);
    return 1;
  }
  if (event != OME_BUTTON_DOWN) return 1;
  if (code == 18 && b != nullptr && b->identifier == 0) {
    PlayMenuSound(0);
    // The mask keeps the index within 0 to 3 whatever CurrentController holds. The lock-out is
    // meant to cover the first second of the start, so that the confirming press is not taken
    // again.
    Controllers[CurrentController & 3].LockOutAllChannels(1.0f);
    // Stage 51 is shared with the shooting gallery of the police HQ page. TargetRangeMode tells
    // them apart: 0 here, 2 there.
    TargetRangeMode = 0;
    s->StartStage(51, GAMESTATE_MAINGAME, s->firstMainMenu);
    StoryMode = 0;
    AllStagesRun = 0;
    cheatsOff();
  } else if (code == 18 && b != nullptr && b->identifier == 1) {
    PlayMenuSound(0);
    s->newGameDelay = 1.0f;
    s->mode = FEMODE_NEW_GAME;
    AllStagesRun = 0;
    cheatsOff();
  } else if (code == 10) {
    backSound();
    s->ChangePage(s->firstMainMenu, s->mainMenu, 0.0f);
    s->DescriptionLine3(0);
  }
  return 1;
}

// Code 10 is ignored, so this page is left only by choosing one of its two items.
int32_t FrontEndGameState::OnReturnPageInput(GameState* owner, void*, int32_t event, COverlayMenuItem* a,
                                             COverlayMenuItem* b, int32_t code) {
  FrontEndGameState* s = fe(owner);
  if (event == OME_MOVE) {
    moved(s, s->returnPage, a, b);
    return 1;
  }
  if (event != OME_BUTTON_DOWN || code != 18 || b == nullptr) return 1;
  if (b->identifier == 0) {
    PlayMenuSound(0);
    s->ChangePage(s->returnPage, s->mainMenu, 0.0f);
  } else {
    zkPrintf("FrontEndGameState: quit\n");
    // Ends the whole stack of states and not just this one. Without a stack the press has no
    // effect beyond the log line.
    if (TheGameStateStack != nullptr) TheGameStateStack->EndAllStates();
  }
  return 1;
}

// ---- Quick play and the acts ------------------------------------------------

void FrontEndGameState::BuildQuickPlayPage() {
  static const char* const keys[5] = {"act1", "act2", "act3", "act4", "act5"};
  static const char* const labels[5] = {"STR_FRONTEND_DESC_ACTI", "STR_FRONTEND_DESC_ACTII",
                                        "STR_FRONTEND_DESC_ACTIII", "STR_FRONTEND_DESC_ACTIV",
                                        "STR_FRONTEND_DESC_ACTV"};
  quickPlay = BuildIconPage(5, keys, labels, 52.0f, &OnQuickPlayInput, "QuickPlay");
  // Keeps borrowed pointers to the act icons and labels, so that availability can be changed later
  // without going through the page. The page's menu still holds the overlays, and the pointers are
  // good only as long as it exists.
  for (int32_t i = 0; i < 5; ++i) {
    actItems[i] = quickPlay->items[i];
    actLabels[i] = quickPlay->labels[i];
  }
  AddPageItems(quickPlay);
  FinishPage(quickPlay, mainMenu, -48.0f * FeScaleX(), 48.0f * FeScaleY(), 0);
}

namespace {
// One act's page. The first `stages` elements of stageNumbers and entries belong together: the
// number is passed to StartStage, the entry is the slot in stageItems and stageLabels. There is
// one more label than stages, for the item that plays the whole act. In two-stage acts the third
// number and entry are padding and are not read.
struct ActRow {
  int32_t stages;
  const char* labels[4];
  int32_t stageNumbers[3];
  int32_t entries[3];
};
// Entries skip one slot after each act: 0 and 1, then 3 to 5, 7 to 9, 11 and 12, 14 to 16. Slots
// 2, 6, 10, 13 and 17 therefore get no item from these pages and stay null, which code walking the
// tables has to allow for.
const ActRow kActs[5] = {
    {2, {"STR_FRONTEND_DESC_ACT1_STAGEI", "STR_FRONTEND_DESC_ACT1_STAGEIII", "STR_FRONTEND_DESC_ACT1_ALLSTAGES"},
     {1, 3, 0}, {0, 1, 0}},
    {3, {"STR_FRONTEND_DESC_ACT2_STAGEI", "STR_FRONTEND_DESC_ACT2_STAGEII", "STR_FRONTEND_DESC_ACT2_STAGEIII",
         "STR_FRONTEND_DESC_ACT2_ALLSTAGES"}, {5, 6, 7}, {3, 4, 5}},
    {3, {"STR_FRONTEND_DESC_ACT3_STAGEI", "STR_FRONTEND_DESC_ACT3_STAGEII", "STR_FRONTEND_DESC_ACT3_STAGEIII",
         "STR_FRONTEND_DESC_ACT3_ALLSTAGES"}, {9, 10, 11}, {7, 8, 9}},
    {2, {"STR_FRONTEND_DESC_ACT4_STAGEI", "STR_FRONTEND_DESC_ACT4_STAGEII", "STR_FRONTEND_DESC_ACT4_ALLSTAGES"},
     {13, 14, 0}, {11, 12, 0}},
    {3, {"STR_FRONTEND_DESC_ACT5_STAGEI", "STR_FRONTEND_DESC_ACT5_STAGEII", "STR_FRONTEND_DESC_ACT5_STAGEIII",
         "STR_FRONTEND_DESC_ACT5_ALLSTAGES"}, {18, 19, 20}, {14, 15, 16}},
};
const char* const kActTitles[5] = {"STR_FRONTEND_DESC_ACTI", "STR_FRONTEND_DESC_ACTII", "STR_FRONTEND_DESC_ACTIII",
                                   "STR_FRONTEND_DESC_ACTIV", "STR_FRONTEND_DESC_ACTV"};
}  // namespace

// `act` counts from 1 and must lie within 1 to 5, as it indexes kActs and acts without a check.
// Quick play has to be built first because it is passed as the parent.
void FrontEndGameState::BuildActPage(int32_t act) {
  const ActRow& row = kActs[act - 1];
  // One item more than there are stages, for playing the act through. Act 1 has two stages and so
  // three items; act 2 has three stages and four items.
  const int32_t n = row.stages + 1;
  static const char* const keys3[4] = {"stage1", "stage2", "stage3", "continue"};
  static const char* const keys2[3] = {"stage1", "stage2", "continue"};
  // The shorter key list is needed for three items, so that the last one gets the "continue" icon
  // and not "stage3". Rows start at 8 because the act's title takes the line at 48.
  MenuPage* page = BuildIconPage(n, n == 4 ? keys3 : keys2, row.labels, 8.0f, &OnActPageInput,
                                 act == 1 ? "ActI" : nullptr);
  // The act number itself travels in the user pointer, which lets one handler serve all five
  // pages. It is not an address and must not be dereferenced.
  page->menu->user = reinterpret_cast<void*>(intptr_t(act));
  const float sx = FeScaleX(), sy = FeScaleY();
  page->extra = new COverlayText(-48.0f * sx, 48.0f * sy, FeText(kActTitles[act - 1]), GameFont, kLabelLight,
                                 kLabelLight, kLabelLight, 1, 0x21, 0xA0, 1, 1, 1);
  for (int32_t i = 0; i < row.stages; ++i) {
    stageItems[row.entries[i]] = page->items[i];
    stageLabels[row.entries[i]] = page->labels[i];
  }
  acts[act - 1] = page;
  AddPageItems(page);
  FinishPage(page, quickPlay, -48.0f * sx, 48.0f * sy, 0);
}

int32_t FrontEndGameState::OnQuickPlayInput(GameState* owner, void*, int32_t event, COverlayMenuItem* a,
                                            COverlayMenuItem* b, int32_t code) {
  FrontEndGameState* s = fe(owner);
  if (event == OME_MOVE) {
    moved(s, s->quickPlay, a, b);
  } else if (event == OME_BUTTON_DOWN && code == 18 && b != nullptr) {
    PlayMenuSound(0);
    // The identifier runs from 0 to 4 and matches the layout of acts, where act 1 is at index 0.
    // All five act pages have to exist by the time this page takes input.
    s->ChangePage(s->quickPlay, s->acts[b->identifier], 0.0f);
  } else if (event == OME_BUTTON_DOWN && code == 10) {
    backSound();
    s->ChangePage(s->quickPlay, s->mainMenu, 0.0f);
    s->DescriptionLine3(0);
  }
  return 1;
}

int32_t FrontEndGameState::OnActPageInput(GameState* owner, void* user, int32_t event, COverlayMenuItem* a,
                                          COverlayMenuItem* b, int32_t code) {
  FrontEndGameState* s = fe(owner);
  const int32_t act = int32_t(reinterpret_cast<intptr_t>(user));
  // Rejects a user value that is no act number before it is used as an index.
  if (act < 1 || act > 5) return 1;
  MenuPage* page = s->acts[act - 1];
  const ActRow& row = kActs[act - 1];
  if (event == OME_MOVE) {
    moved(s, page, a, b);
  } else if (event == OME_BUTTON_DOWN && code == 18 && b != nullptr) {
    Controllers[CurrentController & 3].LockOutAllChannels(1.0f);
    PlayMenuSound(0);
    StoryMode = 0;
    const int32_t i = b->identifier;
    // Items before the last start their own stage. The last one marks an act run and starts the
    // act's first stage: on act 2, identifiers 0 to 2 give stages 5, 6 and 7, and identifier 3
    // gives stage 5 with AllStagesRun set.
    if (i < row.stages) {
      s->StartStage(row.stageNumbers[i], GAMESTATE_MAINGAME, page);
    } else {
      AllStagesRun = 1;
      s->StartStage(row.stageNumbers[0], GAMESTATE_MAINGAME, page);
    }
  } else if (event == OME_BUTTON_DOWN && code == 10) {
    backSound();
    s->ChangePage(page, s->quickPlay, 0.0f);
  }
  return 1;
}

// ---- Options, controls, load and save ---------------------------------------

void FrontEndGameState::BuildOptionsPage() {
  static const char* const keys[3] = {"layout", "audio", "memorycard"};
  static const char* const labels[3] = {"STR_FRONTEND_DESC_CONTROLLERCONFIG", "STR_FRONTEND_DESC_AUDIO",
                                        "STR_FRONTEND_DESC_MEMORYCARD"};
  options = BuildIconPage(3, keys, labels, 52.0f, &OnOptionsInput, nullptr);
  AddPageItems(options);
  FinishPage(options, quickPlay, -48.0f * FeScaleX(), 48.0f * FeScaleY(), 0);
}

// Wires its two items by hand because they also change a value on left and right.
void FrontEndGameState::BuildControlsPage() {
  static const char* const keys[2] = {"invertyon", "sensitivity"};
  static const char* const labels[2] = {"STR_FRONTEND_DESC_INVERTY_ON", "STR_FRONTEND_DESC_SENSITIVITY"};
  invertTextures[0] = FeTexture("invertyon_unselected.bmp");
  invertTextures[1] = FeTexture("invertyoff_unselected.bmp");
  invertTextures[2] = FeTexture("invertyon_selected.bmp");
  invertTextures[3] = FeTexture("invertyoff_selected.bmp");
  controls = BuildIconPage(2, keys, labels, 52.0f, &OnControlsInput, nullptr);
  for (int32_t i = 0; i < 2; ++i) {
    controls->menu->AddOverlay(controls->highlights[i]);
    controls->highlights[i]->SetParent(controls->items[i]);
    // With two items the previous and the next one are the same. Naming the item as its own side
    // neighbour makes a left or right press arrive as a move onto itself, which OnControlsInput
    // reads as a change of value.
    controls->menu->AddItem(controls->items[i], controls->items[(i + 1) % 2], controls->items[(i + 1) % 2],
                            controls->items[i], controls->items[i]);
    controls->menu->AddOverlay(controls->labels[i]);
  }
  FinishPage(controls, options, -48.0f * FeScaleX(), 48.0f * FeScaleY(), 0);
  controls->menu->SetRepeatDelays(0.5f, 0.3f);
}

void FrontEndGameState::BuildLoadSavePage() {
  static const char* const keys[2] = {"load", "save"};
  static const char* const labels[2] = {"STR_FRONTEND_DESC_LOAD", "STR_FRONTEND_DESC_SAVE"};
  loadSave = BuildIconPage(2, keys, labels, 52.0f, &OnLoadSaveInput, nullptr);
  AddPageItems(loadSave);
  FinishPage(loadSave, options, -48.0f * FeScaleX(), 48.0f * FeScaleY(), 0);
}

void FrontEndGameState::WriteSensitivityText() {
  if (controls == nullptr) return;
  char16_t text[128];
  // The fraction is shown as a whole percentage, cut off and not rounded: 0.5 shows 50% and 0.755
  // shows 75%.
  zkWideSnprintf(text, int(std::size(text)), "%S : %d%%", FeText("STR_FRONTEND_DESC_SENSITIVITY"), int32_t(workSensitivity * 100.0f));
  controls->labels[1]->SetText(text, nullptr);
}

// Changes the working copy and the display only; TheGameOptions is written when the controls page
// is confirmed. `on` should be 0 or 1, because the caller toggles with 1 - workControl[1] and any
// other value would not flip cleanly.
void FrontEndGameState::SetInvertYDisplay(int32_t on) {
  workControl[1] = on;
  if (controls == nullptr) return;
  // Items and highlights are stored under base types that differ, so a cast is needed to reach
  // SetTexture. The unselected pair is at 0 and 1, the selected pair at 2 and 3, with "on" first
  // in each.
  auto* item = dynamic_cast<COverlayImage*>(controls->items[0]);
  auto* highlight = dynamic_cast<COverlayImage*>(controls->highlights[0]);
  if (item != nullptr) item->SetTexture(invertTextures[on ? 0 : 1], 0);
  if (highlight != nullptr) highlight->SetTexture(invertTextures[on ? 2 : 3], 0);
  // The vertical scale jumps to -1.2 and runs back to 1.2 over 0.3 s, so the icon turns over from
  // upside down. A scale animation still running is stopped first, or it would work against the
  // new start value.
  controls->items[0]->StopAnimation(OVP_SCALE);
  controls->items[0]->SetPropertyComponent(OVP_SCALE, 1, -1.2f);
  controls->items[0]->AnimateProperty(OVP_SCALE, 1.2f, 1.2f, 0, 0, 0.3f, 0.0f, 0, 0);
  const char16_t* text = FeText(on ? "STR_FRONTEND_DESC_INVERTY_ON" : "STR_FRONTEND_DESC_INVERTY_OFF");
  controls->labels[0]->SetText(text, nullptr);
  // The new text starts at alpha 0 and fades in, so the old wording does not change in full view.
  // The label goes to full alpha, the echo texts only to 0.2.
  controls->labels[0]->SetProperty(OVP_COLOUR, kLabelLight, kLabelLight, kLabelLight, 0);
  controls->labels[0]->AnimateComponent(OVP_COLOUR, 3, 1.0f, 0.3f, 0.0f, 0);
  for (COverlayText* e : {controls->echo1, controls->echo2}) {
    if (e == nullptr) continue;
    e->SetText(text, nullptr);
    e->SetProperty(OVP_COLOUR, 1, 1, 1, 0);
    e->AnimateComponent(OVP_COLOUR, 3, 0.2f, 0.3f, 0.0f, 0);
  }
}

// Shows the stored options, not the working copies, and skips a page that has not been built. The
// cross over the subtitles icon is visible when subtitles are off.
void FrontEndGameState::UpdateOptionTexts() {
  const GameOptions* o = TheGameOptions;
  if (o == nullptr) return;
  if (audio != nullptr) {
    if (subtitlesCross != nullptr) subtitlesCross->SetPropertyComponent(OVP_COLOUR, 3, o->subtitles ? 0.0f : 1.0f);
    audio->labels[3]->SetText(
        FeText(o->subtitles ? "STR_FRONTEND_DESC_SUBTITLES_ON" : "STR_FRONTEND_DESC_SUBTITLES_OFF"), nullptr);
  }
  if (controls != nullptr) {
    const int32_t on = o->invertY != 0;
    if (auto* item = dynamic_cast<COverlayImage*>(controls->items[0])) item->SetTexture(invertTextures[on ? 0 : 1], 0);
    if (auto* h = dynamic_cast<COverlayImage*>(controls->highlights[0])) h->SetTexture(invertTextures[on ? 2 : 3], 0);
    controls->labels[0]->SetText(FeText(on ? "STR_FRONTEND_DESC_INVERTY_ON" : "STR_FRONTEND_DESC_INVERTY_OFF"),
                                 nullptr);
  }
}

int32_t FrontEndGameState::OnOptionsInput(GameState* owner, void*, int32_t event, COverlayMenuItem* a,
                                          COverlayMenuItem* b, int32_t code) {
  FrontEndGameState* s = fe(owner);
  if (event == OME_MOVE) {
    moved(s, s->options, a, b);
  } else if (event == OME_BUTTON_DOWN && code == 18 && b != nullptr) {
    PlayMenuSound(0);
    if (b->identifier == 0) {
      // CopyOptions has to come before workControl[1] is read below. A visit to the controls page
      // that was left with code 10 can have changed that word without storing it, and the icon
      // must agree with the value the next toggle starts from.
      s->CopyOptions();
      s->UpdateOptionTexts();
      const int32_t on = s->workControl[1] != 0;
      if (auto* item = dynamic_cast<COverlayImage*>(s->controls->items[0]))
        item->SetTexture(s->invertTextures[on ? 0 : 1], 0);
      if (auto* h = dynamic_cast<COverlayImage*>(s->controls->highlights[0]))
        h->SetTexture(s->invertTextures[on ? 2 : 3], 0);
      s->controls->labels[0]->SetText(
          FeText(on ? "STR_FRONTEND_DESC_INVERTY_ON" : "STR_FRONTEND_DESC_INVERTY_OFF"), nullptr);
      s->ChangePage(s->options, s->controls, 0.0f);
      fadeDescription(s, 0, 0.0f, 0.5f, 0.5f);
      fadeDescription(s, 3, 1.0f, 0.5f, 0.5f);
      if (TheGameOptions != nullptr) s->workSensitivity = TheGameOptions->sensitivity;
      s->WriteSensitivityText();
    } else if (b->identifier == 1) {
      // The audio page has its own opening routine, so there is no ChangePage call here.
      s->OpenAudioPage();
    } else {
      s->ChangePage(s->options, s->loadSave, 0.0f);
    }
  } else if (event == OME_BUTTON_DOWN && code == 10) {
    backSound();
    s->ChangePage(s->options, s->mainMenu, 0.0f);
    s->DescriptionLine3(0);
  }
  return 1;
}

// Codes 2 and 3 move between the two rows; codes 0 and 1 change the current row's value, down and
// up. Confirm and back both leave the page, but only confirm stores the working values.
int32_t FrontEndGameState::OnControlsInput(GameState* owner, void*, int32_t event, COverlayMenuItem* a,
                                           COverlayMenuItem* b, int32_t code) {
  FrontEndGameState* s = fe(owner);
  MenuPage* page = s->controls;
  if (event == OME_MOVE && (code == 2 || code == 3)) {
    const int32_t to = indexOf(page, b);
    s->MoveHighlight(indexOf(page, a), to, page, 0.0f);
    if (to == 1) {
      // The sensitivity row gets a much shorter first delay, since each repeat moves it by just
      // 0.01. The invert row goes back to 0.5, where every repeat flips the setting.
      page->menu->SetRepeatDelays(0.05f, 0.3f);
    } else {
      page->menu->SetRepeatDelays(0.5f, 0.3f);
      // Finishes fades still under way on both lines before new ones begin, so that quick moves
      // between the rows do not leave a line half faded.
      for (int line : {3, 0})
        if (s->descriptions[line] != nullptr) s->descriptions[line]->FinishAnimation(OVP_COLOUR);
      fadeDescription(s, 3, 1.0f, 0.5f, 0.0f);
      fadeDescription(s, 0, 0.0f, 0.5f, 0.0f);
    }
    PlayMenuSound(2);
  } else if (event == OME_MOVE && (code == 0 || code == 1)) {
    if (indexOf(page, b) == 0) {
      PlayMenuSound(0);
      s->SetInvertYDisplay(1 - s->workControl[1]);
    } else if (indexOf(page, b) == 1) {
      // The result is held within 0 to 1, and the tick is heard only when no clamping was needed.
      // From 0.5 a press on code 0 gives 0.49 with a sound; from 1.0 a press on code 1 gives 1.01,
      // which is set back to 1.0 in silence.
      float v = s->workSensitivity + (code == 0 ? -0.01f : 0.01f);
      if (v < 0.0f) {
        v = 0.0f;
      } else if (v > 1.0f) {
        v = 1.0f;
      } else {
        PlayMenuSound(2);
      }
      s->workSensitivity = v;
      s->WriteSensitivityText();
    }
  } else if (event == OME_BUTTON_DOWN && (code == 18 || code == 10)) {
    // On code 10 this block is skipped and the working values are simply dropped; the next entry
    // from the options page loads them afresh.
    if (code == 18 && TheGameOptions != nullptr) {
      GameOptions* o = TheGameOptions;
      o->optionWord = s->workControl[0];
      o->invertY = s->workControl[1];
      o->autoLevel = s->workControl[2];
      o->stickSwap = s->workControl[3];
      o->sensitivity = s->workSensitivity;
    }
    fadeDescription(s, 3, 0.0f, 0.5f, 0.8f);
    fadeDescription(s, 0, 1.0f, 0.5f, 0.8f);
    backSound();
    s->ChangePage(page, s->options, 0.0f);
  }
  return 1;
}

int32_t FrontEndGameState::OnLoadSaveInput(GameState* owner, void*, int32_t event, COverlayMenuItem* a,
                                           COverlayMenuItem* b, int32_t code) {
  FrontEndGameState* s = fe(owner);
  if (event == OME_MOVE) {
    moved(s, s->loadSave, a, b);
  } else if (event == OME_BUTTON_DOWN && code == 18 && b != nullptr) {
    if (TheSaveLoad != nullptr) {
      if (b->identifier == 0) TheSaveLoad->BeginLoad();
      else TheSaveLoad->BeginSave();
    }
    // The mode changes even when there is no TheSaveLoad. The follow-up mode differs for load and
    // save, and the page is hidden here without ChangePage, so bringing the menus back is up to
    // the mode sequence.
    s->mode = b->identifier == 0 ? FEMODE_AFTER_LOAD : FEMODE_AFTER_SAVE;
    if (s->background != nullptr) s->background->Hide(1.0f, 0.0f);
    if (s->background2 != nullptr) s->background2->Hide(1.0f, 0.0f);
    s->loadSave->menu->Hide(1.0f, 0.0f);
    // Hiding takes a second, so input is switched off as well to keep this page from taking
    // further presses meanwhile.
    s->loadSave->menu->DisableInput();
    if (s->loadSave->companion != nullptr) s->loadSave->companion->Hide(0.3f, 0.0f);
    if (s->borders != nullptr) s->borders->Hide(1.0f, 0.0f);
  } else if (event == OME_BUTTON_DOWN && code == 10) {
    backSound();
    s->ChangePage(s->loadSave, s->options, 0.0f);
  }
  return 1;
}

// ---- Police HQ, evidence, cheats --------------------------------------------

void FrontEndGameState::BuildPoliceHQPage() {
  static const char* const keys[5] = {"evidence", "shooting", "gamestats", "cheats", "credits"};
  static const char* const labels[5] = {"STR_FRONTEND_DESC_EVIDENCECOLLECTED", "STR_FRONTEND_DESC_SHOOTINGGALLERY",
                                        "STR_FRONTEND_DESC_GAMESTATS", "STR_FRONTEND_DESC_CHEATS",
                                        "STR_FRONTEND_DESC_CREDITS"};
  policeHQ = BuildIconPage(5, keys, labels, 52.0f, &OnPoliceHQInput, nullptr);
  AddPageItems(policeHQ);
  FinishPage(policeHQ, quickPlay, -48.0f * FeScaleX(), 48.0f * FeScaleY(), 0);
}

void FrontEndGameState::BuildEvidencePage() {
  static const char* const keys[3] = {"weapons", "mugshots", "cluesfound"};
  static const char* const labels[3] = {"STR_FRONTEND_DESC_WEAPONS", "STR_FRONTEND_DESC_MUGSHOTS",
                                        "STR_FRONTEND_DESC_CLUESFOUND"};
  evidence = BuildIconPage(3, keys, labels, 52.0f, &OnEvidenceInput, nullptr);
  AddPageItems(evidence);
  FinishPage(evidence, policeHQ, -48.0f * FeScaleX(), 48.0f * FeScaleY(), 0);
}

// Reloads the working cheats from the totals record, which drops toggles that were not confirmed,
// and returns the lowest unlocked index or -1. In a cheat word, bit value 2 means unlocked and 1
// means on: 2 is unlocked with a cross, 3 is unlocked without one, and 0 or 1 is locked. With
// textsOnly set the cheats page is left alone, but the police HQ icon is still updated.
int32_t FrontEndGameState::UpdateCheatTexts(int32_t textsOnly) {
  GameStats& totals = GameTotalsRecord();
  int32_t first = -1;
  for (int32_t i = 0; i < 10; ++i) {
    workingCheats[i] = totals.words[GSW_CHEATS + i];
    const bool unlocked = (workingCheats[i] & 2) != 0;
    if (unlocked) {
      // Names are found by offset from the first cheat's key, so the ten strings must follow one
      // another in the table in cheat order.
      const char16_t* name = FeText("STR_CHEAT_DECAPITATE", i);
      int k = 0;
      // Stops at 63 characters so that the terminator always fits in the 64-element buffer.
      for (; name[k] != 0 && k < 63; ++k) cheatTexts[i][k] = name[k];
      cheatTexts[i][k] = 0;
      if (first < 0) first = i;
    } else {
      // The size includes the terminator, so the shorter text ends properly even over a longer
      // name.
      std::memcpy(cheatTexts[i], u"?????", sizeof(u"?????"));
    }
    if (!textsOnly && cheats != nullptr) {
      cheats->items[i]->SetSelectable(unlocked, 0.0f);
      if (crosses[i] != nullptr) {
        if (unlocked && !(workingCheats[i] & 1)) crosses[i]->SetProperty(OVP_COLOUR, 1, 1, 1, 1);
        else crosses[i]->SetPropertyComponent(OVP_COLOUR, 3, 0.0f);
      }
    }
  }
  if (!textsOnly && cheats != nullptr && first >= 0) {
    // If the selection rests on a locked cheat it moves to the first unlocked one. With none
    // unlocked it stays put, and the cheats icon on the police HQ page cannot be selected anyway.
    COverlayMenuItem* cur = cheats->menu->current != nullptr ? cheats->menu->current : cheats->items[0];
    if (!cur->selectable) {
      cheats->menu->SelectItem(cheats->items[first]);
      cheats->items[first]->SetPropertyComponent(OVP_COLOUR, 3, 0.0f);
    }
  }
  if (policeHQ != nullptr) {
    policeHQ->items[3]->SetSelectable(first >= 0, 0.0f);
    // The alpha goes to 0 after the selectable state is set, ready for the page to fade in. A
    // caller that runs this while the police HQ page is on screen has to restore it.
    policeHQ->items[3]->SetPropertyComponent(OVP_COLOUR, 3, 0.0f);
  }
  if (!textsOnly && cheats != nullptr) {
    for (int32_t i = 0; i < 10; ++i) {
      cheats->labels[i]->SetText(cheatTexts[i], nullptr);
      cheats->items[i]->SetPropertyComponent(OVP_COLOUR, 3, 0.0f);
    }
  }
  return first;
}

void FrontEndGameState::BuildCheatsPage() {
  const float sx = FeScaleX(), sy = FeScaleY();
  // Runs before the page exists, hence texts only: the labels below need cheatTexts filled, and
  // the result picks the item selected at first, or item 0 when no cheat is unlocked.
  const int32_t first = UpdateCheatTexts(1);
  const int32_t initial = first < 0 ? 0 : first;
  cheats = new MenuPage(10);
  cheats->menu = new COverlayMenu(this, nullptr, &OnCheatsInput, 0, nullptr, 3);
  overlayManager->AddSet(cheats->menu);
  const float zero[4] = {0, 0, 0, 1}, scale[4] = {1.2f, 1.2f, 1, 1}, one[4] = {1, 1, 1, 1};
  cheats->menu->SetHighlightStyle(0, zero, scale, zero, one, one, one, 0.3f, 0.0f, 0);
  ResourceTexture* unselected[10];
  ResourceTexture* selected[10];
  for (ResourceTexture*& t : unselected) t = FeTexture("cheats_unselected.bmp");
  for (ResourceTexture*& t : selected) t = FeTexture("cheats_selected.bmp");
  for (int32_t i = 0; i < 10; ++i)
    cheats->highlights[i] = new COverlayImage(0, 0, 38.0f * sx, 38.0f * sy, selected[i], 1, 1, 1, 1, OVF_BLEND0, 0);
  for (int32_t i = 0; i < 10; ++i) {
    // Two columns of five. Cheat 7 falls in the right column, third row: the icon is at x = 0, y =
    // 52 - 88 = -36, and its label at x = 29, y = -40.
    const float x = i < 5 ? -245.0f : 0.0f;
    const float y = 52.0f - 44.0f * float(i % 5);
    cheats->items[i] =
        new COverlayImageItem(i, x * sx, y * sy, 38.0f * sx, 38.0f * sy, unselected[i], 1, 1, 1, 1, OVF_BLEND0, 0);
  }
  for (int32_t i = 0; i < 10; ++i) {
    const float x = i < 5 ? -215.0f : 29.0f;
    const float y = 48.0f - 44.0f * float(i % 5);
    cheats->labels[i] = new COverlayText(x * sx, y * sy, cheatTexts[i], GameFont, kLabelLight, kLabelLight,
                                         kLabelLight, 1, 0x21, 0xA0, 1, 1, 1);
  }
  ResourceTexture* cross = FeTexture("cross.bmp");
  const GameStats& totals = GameTotalsRecord();
  for (int32_t i = 0; i < 10; ++i) {
    crosses[i] = new COverlayImage(0, 0, 44.0f * sx, 44.0f * sy, cross, 1, 1, 1, 1, OVF_BLEND0, 0);
    cheats->menu->AddOverlay(crosses[i]);
    crosses[i]->SetParent(cheats->items[i]);
    const int32_t w = totals.words[GSW_CHEATS + i];
    // The cross marks a cheat that is unlocked but off. Locked cheats show no cross, only their
    // question marks.
    crosses[i]->SetProperty(OVP_COLOUR, 1, 1, 1, ((w & 2) && !(w & 1)) ? 1.0f : 0.0f);
    cheats->items[i]->SetSelectable((w & 2) != 0, 0.0f);
  }
  for (int32_t i = 0; i < 10; ++i) {
    cheats->menu->AddOverlay(cheats->highlights[i]);
    cheats->highlights[i]->SetParent(cheats->items[i]);
    cheats->menu->AddOverlay(cheats->labels[i]);
  }
  for (int32_t i = 0; i < 10; ++i)
    cheats->menu->AddItem(cheats->items[i], cheats->items[(i + 9) % 10], cheats->items[(i + 1) % 10],
                          cheats->items[i], cheats->items[i]);
  // A separate set, so the note can be shown and hidden apart from the page. It sits under the
  // label of cheat 5 and starts hidden; opening the page shows it only if that cheat is unlocked.
  caveat = new COverlaySet(1, "fudge", 3);
  auto* caveatText = new COverlayText(29.0f * sx, 26.0f * sy, FeText("STR_CHEAT_WALKING_CAVEAT"), GameFont,
                                      kLabelLight, kLabelLight, kLabelLight, 1, 0x21, 0xA0, 1, 1, 1);
  caveatText->SetProperty(OVP_SCALE, 0.6f * sx, 0.6f * sy, 1, 1);
  caveat->AddOverlay(caveatText);
  overlayManager->AddSet(caveat);
  caveat->Hide(0.0f, 0.0f);
  FinishPage(cheats, options, -48.0f * sx, 48.0f * sy, initial);
}

int32_t FrontEndGameState::OnPoliceHQInput(GameState* owner, void*, int32_t event, COverlayMenuItem* a,
                                           COverlayMenuItem* b, int32_t code) {
  FrontEndGameState* s = fe(owner);
  if (event == OME_MOVE) {
    moved(s, s->policeHQ, a, b);
    return 1;
  }
  if (event == OME_BUTTON_DOWN && code == 10) {
    backSound();
    s->ChangePage(s->policeHQ, s->mainMenu, 0.0f);
    s->DescriptionLine3(0);
    return 1;
  }
  if (event != OME_BUTTON_DOWN || code != 18 || b == nullptr) return 1;
  switch (b->identifier) {
    case 0:
      PlayMenuSound(0);
      // Both viewers and the mugshots are prepared before the evidence page comes up, since its
      // items open them directly.
      s->PrepareViewer(1);
      s->PrepareMugshots();
      s->PrepareViewer(0);
      s->ChangePage(s->policeHQ, s->evidence, 0.0f);
      break;
    case 1:
      TargetRangeMode = 2;
      StoryMode = 0;
      AllStagesRun = 0;
      s->StartStage(51, GAMESTATE_MAINGAME, s->policeHQ);
      PlayMenuSound(0);
      Controllers[CurrentController & 3].LockOutAllChannels(1.5f);
      break;
    case 2:
      PlayMenuSound(0);
      s->OpenGameStats();
      break;
    case 3:
      fadeDescription(s, 0, 0.0f, 0.3f, 0.0f);
      fadeDescription(s, 3, 1.0f, 0.3f, 0.0f);
      PlayMenuSound(0);
      s->UpdateCheatTexts(0);
      // UpdateCheatTexts has just set this icon's alpha to 0, but the page is still on screen at
      // this point. Without the reset the icon would vanish at once instead of leaving with the
      // others.
      s->policeHQ->items[3]->SetPropertyComponent(OVP_COLOUR, 3, 1.0f);
      s->ChangePage(s->policeHQ, s->cheats, 0.0f);
      if ((GameTotalsRecord().words[GSW_CHEATS + 5] & 2) && s->caveat != nullptr) s->caveat->Show(1.0f, 0.0f);
      break;
    case 4:
      PlayMenuSound(0);
      s->StartCredits();
      break;
    default:
      break;
  }
  return 1;
}

int32_t FrontEndGameState::OnEvidenceInput(GameState* owner, void*, int32_t event, COverlayMenuItem* a,
                                           COverlayMenuItem* b, int32_t code) {
  FrontEndGameState* s = fe(owner);
  if (event == OME_MOVE) {
    moved(s, s->evidence, a, b);
  } else if (event == OME_BUTTON_DOWN && code == 18 && b != nullptr) {
    PlayMenuSound(0);
    if (b->identifier == 0) s->OpenViewer(1);
    else if (b->identifier == 1) s->OpenMugshots();
    else s->OpenViewer(0);
  } else if (event == OME_BUTTON_DOWN && code == 10) {
    backSound();
    s->ChangePage(s->evidence, s->policeHQ, 0.0f);
  }
  return 1;
}

// Left and right toggle the current cheat in workingCheats, up and down move the highlight. Code
// 18 stores the toggles and code 10 drops them; both return to the police HQ page.
int32_t FrontEndGameState::OnCheatsInput(GameState* owner, void*, int32_t event, COverlayMenuItem* a,
                                         COverlayMenuItem* b, int32_t code) {
  FrontEndGameState* s = fe(owner);
  MenuPage* page = s->cheats;
  if (event == OME_MOVE && (code == 0 || code == 1)) {
    const int32_t i = indexOf(page, b);
    // The unlock bit is checked in the stored record, so a locked cheat cannot be toggled. The
    // test for a negative index must stay first, as it guards the array access.
    if (i < 0 || !(GameTotalsRecord().words[GSW_CHEATS + i] & 2)) return 1;
    PlayMenuSound(0);
    // Flips only the on bit and keeps the unlock bit: 2 becomes 3 and the cross disappears, 3
    // becomes 2 and it returns.
    s->workingCheats[i] ^= 1;
    if (s->crosses[i] != nullptr) s->crosses[i]->SetProperty(OVP_COLOUR, 1, 1, 1, (s->workingCheats[i] & 1) ? 0.0f : 1.0f);
  } else if (event == OME_MOVE) {
    s->MoveHighlight(indexOf(page, a), indexOf(page, b), page, 0.0f);
    PlayMenuSound(2);
  } else if (event == OME_BUTTON_DOWN && (code == 18 || code == 10)) {
    // Whole words are written back, unlock bit included. That works because the working copies
    // were taken from the same record when the page was opened.
    if (code == 18)
      for (int32_t i = 0; i < 10; ++i) GameTotalsRecord().words[GSW_CHEATS + i] = s->workingCheats[i];
    fadeDescription(s, 0, 1.0f, 0.5f, 0.8f);
    backSound();
    s->ChangePage(page, s->policeHQ, 0.0f);
    fadeDescription(s, 3, 0.0f, 0.3f, 0.0f);
    if (s->caveat != nullptr) s->caveat->Hide(1.0f, 0.0f);
  }
  return 1;
}

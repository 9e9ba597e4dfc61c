// Saving and loading progress.
#include "game/frontend/saveload.h"

#include <cstdio>
#include <cstring>

#include "engine/display/zdisplay.h"
#include "engine/kernel/zkernel.h"
#include "engine/kernel/zresource.h"
#include "game/characters/player.h"
#include "game/overlay/overlaymenu.h"
#include "game/shell/bootgamestate.h"
#include "game/shell/control.h"
#include "game/shell/gameoptions.h"
#include "game/shell/gamesettings.h"
#include "game/shell/gamestats.h"
#include "game/audio/musicmanager.h"
#include "game/audio/soundfxmanager.h"
#include "game/shell/resources.h"
#include "game/shell/resourcestringtable.h"

CSaveLoad* TheSaveLoad = nullptr;
int32_t LoadedProgress = 0;

namespace {
const char* const kRows[35] = {
    "STATUSCHECK",       "STATUSNOCARD",   "STATUSINVALIDCARD", "FORMATYN",       "FORMATCONFIRMYN",
    "FORMATPROGRESS",    "FORMATFAIL",     "SAVENOSPACENOSAVE", "SAVENEWYN",      "SAVEOVERWRITEYN",
    "SAVEPROGRESS",      "SAVECOMPLETE",   "SAVEFAIL",          "SAVECORRUPT",    "STATUSCORRUPT",
    "LOADPROGRESS",      "LOADCOMPLETE",   "LOADFAIL",          "LOADNOSAVE",     "BOOTUPNOCARD",
    "BOOTUPNOSPACE",     "BTN_FORMAT",     "BTN_SAVE",          "BTN_CONTINUE",   "BTN_CANCELSAVE",
    "BTN_LOAD",          "BTN_CANCELLOAD", "BTN_CANCEL",        "BTN_CANCEL",     "BTN_RETRY",
    "BTN_YES",           "BTN_NO",         "BTN_MANAGE",        "NOSPACEFORNEWSAVES", "MAXSAVESPRESENT"};
const char* const kPlatforms[4] = {"PC", "PS2", "XBOX", "GC"};

// The fifteen option words in save order.
void optionsToBytes(const GameOptions& o, uint8_t out[60]) {
  const int32_t words[15] = {o.word0,
                             o.word1,
                             0,
                             0,
                             0,
                             0,
                             0,
                             0,
                             o.optionWord,
                             o.subtitles,
                             o.invertY,
                             o.autoLevel,
                             o.stickSwap,
                             0,
                             o.controllerLayout};
  std::memcpy(out, words, 60);
  const float floats[6] = {o.musicVolume, o.sfxVolume, o.speechVolume,
                           o.savedMusicVolume, o.savedSfxVolume, o.savedSpeechVolume};
  std::memcpy(out + 8, floats, 24);
  std::memcpy(out + 52, &o.sensitivity, 4);
}

void bytesToOptions(const uint8_t in[60], GameOptions* o) {
  int32_t words[15];
  std::memcpy(words, in, 60);
  o->word0 = words[0];
  o->word1 = words[1];
  std::memcpy(&o->musicVolume, in + 8, 4);
  std::memcpy(&o->sfxVolume, in + 12, 4);
  std::memcpy(&o->speechVolume, in + 16, 4);
  std::memcpy(&o->savedMusicVolume, in + 20, 4);
  std::memcpy(&o->savedSfxVolume, in + 24, 4);
  std::memcpy(&o->savedSpeechVolume, in + 28, 4);
  o->optionWord = words[8];
  o->subtitles = words[9];
  o->invertY = words[10];
  o->autoLevel = words[11];
  o->stickSwap = words[12];
  std::memcpy(&o->sensitivity, in + 52, 4);
  o->controllerLayout = words[14];
}
}  // namespace

void CSaveLoad::MapSaveStateMessages() {
  for (int row = 0; row < 35; ++row) {
    for (int column = 0; column < 5; ++column) {
      char key[96] = {};
      if (column < 4) {
        const char* platform = row >= 33 ? "XBOX" : kPlatforms[column];
        const char* suffix = (row == 27 && column == 1) ? "BTN_CANCELFORMAT" : kRows[row];
        std::snprintf(key, sizeof key, "STR_MCARD%s_%s", platform, suffix);
        if (row == 34 && column == 1) std::snprintf(key, sizeof key, "STR_MCARDXBOX_MAXSAVESPRESENT,0");
      }
      const int32_t n = (key[0] != 0 && CurrentStringTable != nullptr) ? CurrentStringTable->FindIndex(key) : -1;
      messages[row][column] = uint16_t(n);
    }
  }
}

void CSaveLoad::SetUpLayout() {
  // Slots 1-4, 6 and 7 of the descriptor (slot 5 stays empty).
  static constexpr float kBoxes[6][4] = {{-200, 100, 400, 100}, {-200, -50, 400, 100}, {-200, -75, 400, 100},
                                         {-200, -100, 200, 100}, {-200, -50, 400, 100}, {-200, -75, 400, 100}};
  static constexpr int kSlots[6] = {0, 1, 2, 3, 5, 6};
  for (int i = 0; i < 6; ++i) {
    layouts[i] = ZTextFormat{kBoxes[i][0], kBoxes[i][1], kBoxes[i][2], kBoxes[i][3], 2, 2, 1, -4.0f};
    descriptor.layouts[kSlots[i]] = &layouts[i];
  }
  descriptor.layouts[4] = nullptr;
}

int CSaveLoad::DrawMessageText(int kind, const char16_t* text, const ZTextFormat* layout, int highlight,
                               int frameCounter, void*) {
  if (kind < 0 || kind > 5 || text == nullptr || layout == nullptr) return 0;
  if (GameFont == nullptr || GameFont->font == nullptr) return 0;
  // Only button labels are dimmed; the messages and the options the
  // interface offers (kinds 1 and 2) are white.
  const bool button = kind == 4 || kind == 5;
  const int shade = (button && !highlight) ? 64 : 127;
  const float age = float(frameCounter) / 30.0f;
  const int alpha = int((age < 1.0f ? age : 1.0f) * 127.0f);
  zdPrintTextFormatted(GameFont->font, text, zkWideLength(text), layout, shade, shade, shade, alpha,
                       &CSaveLoad::DrawButtonGlyph, nullptr);
  return 1;
}

ResourceTexture* CSaveLoad::ButtonPicture(char glyph) {
  switch (glyph) {
    case 'C': return PadIcons[0];
    case 'O': return PadIcons[3];
    case 'R': return PadIcons[2];
    default: return nullptr;
  }
}

int CSaveLoad::DrawButtonGlyph(int reason, ZTextCallbackInfo* info) {
  if (reason != 1) return 1;
  // "@(C)", "@(O)" and "@(R)" in a message stand for the pictures of the
  // buttons that answer it, as tall as the font.
  const char* name = info->escapeName;
  ResourceTexture* t = name != nullptr && name[0] != 0 && name[1] == 0 ? ButtonPicture(name[0]) : nullptr;
  ZFont* f = GameFont != nullptr ? GameFont->font : nullptr;
  if (t == nullptr || !t->loaded || t->texture == nullptr || f == nullptr) return 0;
  ZTextGlyph* g = info->current;
  g->texture = t->texture;
  g->height = f->lineHeight;
  g->width = t->height > 0 ? f->lineHeight * float(t->width) / float(t->height) : f->lineHeight;
  const float u[4] = {0, 0, 1, 1};
  const float v[4] = {0, 1, 1, 0};
  std::memcpy(g->u, u, sizeof u);
  std::memcpy(g->v, v, sizeof v);
  return 1;
}

const char16_t* CSaveLoad::MessageText(int32_t row) const {
  const uint16_t n = row >= 0 && row < 35 ? messages[row][0] : uint16_t(0xFFFF);
  if (n == 0xFFFF || CurrentStringTable == nullptr) return nullptr;
  return CurrentStringTable->GetString(int32_t(n));
}

int CSaveLoad::DrawSlots(int phase, ZGameSaveSlot* slots, int slot, void* user) {
  zGameSaveDrawSlots(phase, slots, slot, nullptr);
  auto* self = static_cast<CSaveLoad*>(user);
  if (self == nullptr || phase == 2) return 1;
  // Under the list, the buttons that pick a slot and that go back, so that
  // the player is told which keys answer here.
  const bool saving = self->mode == 1;
  const char16_t* texts[2] = {self->MessageText(saving ? 22 : 25), self->MessageText(saving ? 24 : 26)};
  for (int i = 0; i < 2; ++i) {
    if (texts[i] == nullptr) continue;
    const ZTextFormat* layout = &self->hintLayouts[i];
    DrawMessageText(1 + i, texts[i], layout, 0, 30, self);
  }
  return 1;
}

namespace {
const char16_t* promptText(const char* key) {
  return CurrentStringTable != nullptr ? CurrentStringTable->Lookup(key, 0) : u"";
}

// The pages are laid out for 640x480 and scaled to the screen.
void screenScale(float* sx, float* sy) {
  *sx = TheGameSettings != nullptr ? float(TheGameSettings->screenWidth) / 640.0f : 1.0f;
  *sy = TheGameSettings != nullptr ? float(TheGameSettings->screenHeight) / 480.0f : 1.0f;
}

// The page's question: its own text where the language's table has one, else
// the name of what is asked for.
const char16_t* questionText(const char* key, const char* fallback) {
  if (CurrentStringTable == nullptr) return u"";
  return CurrentStringTable->Lookup(CurrentStringTable->FindIndex(key) >= 0 ? key : fallback, 0);
}

COverlayMenu* buildConfirmPage(COverlayManager* manager, const char* name, const char16_t* question,
                               COverlayText** title, CSaveLoad* owner) {
  float sx, sy;
  screenScale(&sx, &sy);
  auto* page = new COverlayMenu(nullptr, owner, &CSaveLoad::OnConfirmMenu, 0, name, 3);
  manager->AddSet(page);
  constexpr float kLight = 225.0f / 255.0f;
  // The question above its answers, left-aligned with them and a little larger.
  *title = new COverlayText(-30.0f * sx, 40.0f * sy, question, GameFont, kLight, kLight, kLight, 1, 0x21, 0xA0, 1, 1,
                            1);
  (*title)->SetProperty(OVP_SCALE, 1.2f * sx, 1.2f * sy, 0, 0);
  page->AddOverlay(*title);
  auto* no = new COverlayTextItem(0, -30.0f * sx, 10.0f * sy, promptText("STR_SAVELOAD_NO"), GameFont, kLight, kLight,
                                  kLight, 1, 0x21, 0xA0, 1, 1, 1);
  auto* yes = new COverlayTextItem(1, -30.0f * sx, -20.0f * sy, promptText("STR_SAVELOAD_YES"), GameFont, kLight,
                                   kLight, kLight, 1, 0x21, 0xA0, 1, 1, 1);
  page->AddItem(no, yes, yes, nullptr, nullptr);
  page->AddItem(yes, no, no, nullptr, nullptr);
  page->HighlightItem(yes);
  page->DisableInput();
  page->Hide(0.0f, 0.0f);
  return page;
}
// The result page: one message, centred where the interface's own messages
// stand, hidden.
COverlaySet* buildResultPage(COverlayManager* manager, COverlayText** message) {
  float sx, sy;
  screenScale(&sx, &sy);
  auto* page = new COverlaySet(0, "PC Prompt", 3);
  manager->AddSet(page);
  constexpr float kLight = 225.0f / 255.0f;
  const float colour[4] = {kLight, kLight, kLight, 1.0f};
  *message = new COverlayText(-200.0f * sx, 50.0f * sy, 400.0f * sx, 100.0f * sy, 0.0f, u"", GameFont, colour, 0x21, 0,
                              OTF_BOX, 1, 1, 1);
  page->AddOverlay(*message);
  page->Hide(0.0f, 0.0f);
  return page;
}
}  // namespace

void CSaveLoad::BuildOverlay() {
  delete overlays;
  overlays = new COverlayManager();
  savePage = buildConfirmPage(overlays, "Save Game",
                              questionText("STR_SAVELOAD_SAVE_QUESTION", "STR_FRONTEND_DESC_SAVE"), &saveTitle, this);
  loadPage = buildConfirmPage(overlays, "Load Game",
                              questionText("STR_SAVELOAD_LOAD_QUESTION", "STR_FRONTEND_DESC_LOAD"), &loadTitle, this);
  resultPage = buildResultPage(overlays, &resultText);
}

bool CSaveLoad::PromptOnScreen() const {
  const COverlayMenu* page = state == SAVE_CONFIRM ? savePage : state == LOAD_CONFIRM ? loadPage : nullptr;
  return page != nullptr && page->alpha > 0.0f;
}

void CSaveLoad::ShowResult(const char16_t* text) {
  if (resultPage == nullptr || resultText == nullptr) return;
  resultText->SetText(text, nullptr);
  resultPage->Show(0.5f, 0.0f);
}

void CSaveLoad::Render() {
  if (overlays != nullptr) overlays->Render();
}

void CSaveLoad::Open() {
  MapSaveStateMessages();
  state = IDLE;
  descriptor = ZGameSaveDescriptor{};
  descriptor.unused1 = (CurrentStringTable != nullptr && CurrentStringTable->language == 10) ? 1 : 0;
  descriptor.saveName = "Quellwick2";
  descriptor.payload = &payload;
  descriptor.payloadSize = sizeof payload;
  descriptor.strings = CurrentStringTable != nullptr ? CurrentStringTable->table : nullptr;
  descriptor.messageMap = &messages[0][0];
  descriptor.font = (GameFont != nullptr) ? GameFont->font : nullptr;
  SetUpLayout();
  descriptor.textCallback = &CSaveLoad::DrawMessageText;
  descriptor.textUser = this;
  descriptor.slotCallback = &CSaveLoad::DrawSlots;
  descriptor.slotUser = this;
  // The hint lines under the slot list (the third slot's row ends at -100).
  hintLayouts[0] = ZTextFormat{-200, -110, 400, 40, 2, 2, 1, -4.0f};
  hintLayouts[1] = ZTextFormat{-200, -140, 400, 40, 2, 2, 1, -4.0f};
  BuildOverlay();
}

void CSaveLoad::Close() {
  state = IDLE;
  delete overlays;
  overlays = nullptr;
  savePage = loadPage = nullptr;
  saveTitle = loadTitle = nullptr;
  resultPage = nullptr;
  resultText = nullptr;
}

int32_t CSaveLoad::OnConfirmMenu(GameState*, void* user, int32_t event, COverlayMenuItem* from, COverlayMenuItem* to,
                                 int32_t channel) {
  auto* self = static_cast<CSaveLoad*>(user);
  if (self == nullptr || (self->state != SAVE_CONFIRM && self->state != LOAD_CONFIRM)) return 1;
  if (event == OME_MOVE && from != to) {
    if (TheSoundFXManager != nullptr) TheSoundFXManager->PlaySample(2, 1.0f);
  } else if (event == OME_BUTTON_DOWN && (channel == 18 || channel == 15) && to != nullptr &&
             self->PromptOnScreen()) {
    // The highlighted item answers: "Yes" (item 1) or "No" (item 0).
    self->Answer(to->identifier == 1 ? 1 : 2);
    zkPrintf("CSaveLoad::OnConfirmMenu: prompt answered %s\n", to->identifier == 1 ? "yes" : "no");
    if (TheSoundFXManager != nullptr) TheSoundFXManager->PlaySample(0, 1.0f);
  }
  return 1;
}

// Both pages gone at once, then the asked one fades in from nothing. A page
// left half faded by an earlier answer (the pages are not updated while no
// question is up) would otherwise count as on screen in the very frame of the
// press that asks, and that press would answer the question too.
void CSaveLoad::ShowQuestion(COverlayMenu* page) {
  if (loadPage != nullptr) loadPage->Hide(0.0f, 0.0f);
  if (savePage != nullptr) savePage->Hide(0.0f, 0.0f);
  if (page != nullptr) {
    page->Show(0.5f, 0.0f);
    page->EnableInput();
  }
}

void CSaveLoad::BeginSave() {
  ShowQuestion(savePage);
  confirmAnswer = 0;
  state = SAVE_CONFIRM;
  mode = 1;
  Controllers[CurrentController & 3].ResetActionEdges();
}

void CSaveLoad::BeginLoad() {
  ShowQuestion(loadPage);
  confirmAnswer = 0;
  state = LOAD_CONFIRM;
  mode = 0;
  Controllers[CurrentController & 3].ResetActionEdges();
}

void CSaveLoad::BeginMediaCheck() {
  zkGameSaveOpen(2, &descriptor, 1);
  state = MEDIA_CHECK;
  Controller& c = Controllers[CurrentController & 3];
  c.ClearInput();
  c.LockOutAllChannels(0.5f);
}

void CSaveLoad::BuildPayload() {
  if (TheGameOptions != nullptr) optionsToBytes(*TheGameOptions, payload.options);
  std::memcpy(payload.totals2, &GameStatsRecords[2], 368);
  std::memcpy(payload.totals3, &GameStatsRecords[3], 368);
  payload.version = kSaveVersion;
}

bool CSaveLoad::ApplyPayload() {
  if (payload.version != kSaveVersion) {
    oldVersionNotice = 1;
    zkPrintf("CSaveLoad: Your save game is from an old version, please delete it.\n");
    ShowResult(u"Your save game is from an old version, please delete it.");
    return false;
  }
  // A save whose check holds may still carry values that play never makes
  // (written by hand or by another program): they are brought into range
  // before anything uses them.
  if (TheGameOptions != nullptr) {
    bytesToOptions(payload.options, TheGameOptions);
    if (const int32_t n = TheGameOptions->ClampToRanges())
      zkPrintf("CSaveLoad: *** WARNING *** %d options of the save were out of range and were corrected\n", int(n));
    // The hero's buttons follow the loaded layout.
    SetControllerLayout(TheGameOptions->controllerLayout);
  }
  std::memcpy(&GameStatsRecords[2], payload.totals2, 368);
  std::memcpy(&GameStatsRecords[3], payload.totals3, 368);
  for (int record = 2; record <= 3; ++record)
    if (const int32_t n = GameStatsRecords[record].ClampToRanges())
      zkPrintf("CSaveLoad: *** WARNING *** %d statistics of the save's record %d were out of range and were corrected\n",
               int(n), record);
  LoadedProgress = 1;
  return true;
}

namespace {
// The engine's save interface draws its messages while it updates, and the
// game updates between presenting one frame and opening the next scene. Drawing
// outside a scene is refused by the device, so the messages get a scene of
// their own, drawn after the frame's clear and under whatever the frame's
// scene draws later. True when a scene was opened here.
bool BeginMessageDrawing() {
  const bool ownScene = !zdDisplayState.inScene && zdBeginScene();
  zdSetWorldMatrixIdentity();
  zdPushProjectionMode(0);
  zdPushRenderState(ZRENDERSTATE_ALPHABLEND, 1, 1);
  zdPushRenderState(ZRENDERSTATE_BLENDMODE, 0, 1);
  return ownScene;
}

void EndMessageDrawing(bool ownScene) {
  zdPopRenderState(ZRENDERSTATE_BLENDMODE);
  zdPopRenderState(ZRENDERSTATE_ALPHABLEND);
  zdPopProjectionMode();
  if (ownScene) zdEndScene();
}
}  // namespace

void CSaveLoad::Update() {
  Controller& c = Controllers[CurrentController & 3];
  switch (state) {
    case SAVE_CONFIRM:
    case LOAD_CONFIRM:
      if (confirmAnswer != 0) {
        COverlayMenu* page = state == SAVE_CONFIRM ? savePage : loadPage;
        if (page != nullptr) {
          page->Hide(0.5f, 0.0f);
          page->DisableInput();
        }
      }
      if (confirmAnswer == 1) {
        fadeTimer = 0.0f;
        state = state == SAVE_CONFIRM ? FADE_BEFORE_SAVE : FADE_BEFORE_LOAD;
      } else if (confirmAnswer == 2) {
        state = IDLE;
      }
      confirmAnswer = 0;
      break;
    case FADE_BEFORE_SAVE:
      fadeTimer += FrameTime;
      if (fadeTimer > 0.5f) {
        BuildPayload();
        zkGameSaveOpen(1, &descriptor, 1);
        state = SAVING;
      }
      break;
    case FADE_BEFORE_LOAD:
      fadeTimer += FrameTime;
      if (fadeTimer > 0.5f) {
        zkGameSaveOpen(0, &descriptor, 1);
        state = LOADING;
      }
      break;
    case SAVING:
    case LOADING: {
      const bool ownScene = BeginMessageDrawing();
      // Back as well as select: a load that finds nothing, or any failed
      // save or load, waits for back alone, so without it the player could
      // never leave the message. Down and up move the highlight through the
      // slot list (it runs top to bottom), so that any of the three slots can
      // be chosen.
      const int32_t result = zkGameSaveUpdate(c.Pressed(8), c.Pressed(10), 0, c.Pressed(3), c.Pressed(2));
      if (result == 1) {
        messageTimer = 2.0f;
        ShowResult(promptText(state == SAVING ? "STR_MCARDPC_SAVECOMPLETE" : "STR_MCARDPC_LOADCOMPLETE"));
        if (state == LOADING) ApplyPayload();
        state = RESULT;
      } else if (result == 2) {
        if (state == LOADING) {
          state = IDLE;
        } else {
          c.LockOutAllChannels(0.5f);
          BeginSave();
        }
      }
      EndMessageDrawing(ownScene);
      break;
    }
    case MEDIA_CHECK: {
      const bool ownScene = BeginMessageDrawing();
      const int32_t result = zkGameSaveUpdate(c.Pressed(8), 0, 0, 0, 0);
      EndMessageDrawing(ownScene);
      if (result == 1) {
        mediaCheckResult = 1;
        state = IDLE;
      } else if (result == 2) {
        mediaCheckResult = 0;
        state = IDLE;
      }
      break;
    }
    case RESULT:
      messageTimer -= FrameTime;
      if (messageTimer <= 0.0f) {
        if (resultPage != nullptr) resultPage->Hide(0.0f, 0.0f);
        state = IDLE;
      }
      break;
    default:
      break;
  }
  if (overlays != nullptr) overlays->Update();
}

// The credits screen.
#include <initializer_list>
#include "game/frontend/credits.h"

#include "engine/kernel/zkernel.h"
#include "game/frontend/frontend.h"
#include "game/overlay/menusound.h"
#include "game/shell/bootgamestate.h"
#include "game/shell/gamesettings.h"
#include "game/shell/loadingspinner.h"
#include "game/shell/util.h"

namespace {
// Rolls a list of text lines up the screen and returns to the menus when it ends or a button is
// pressed. The constructor builds the lines once under a menu set, and Start then animates only
// that menu's root, while Update holds the masks and backdrop still and shows just the lines in
// view. Both endings go through FrontEndGameState::EndCredits, which calls Start(0) and so stops
// Update from ending the credits again.
constexpr float kLight = 225.0f / 255.0f;
// In unscaled units, and must suit the list's length: at 480 high, line n has left the view at 30
// * n + 240, so 6600 lets lines up to index 212 pass.
constexpr float kScrollEnd = 6600.0f;
}  // namespace

CCredits::CCredits(FrontEndGameState* s, COverlayManager* m) : state(s), manager(m) {
  const float sx = FeScaleX(), sy = FeScaleY();
  const float w = TheGameSettings != nullptr ? float(TheGameSettings->screenWidth) : 640.0f;
  const float h = TheGameSettings != nullptr ? float(TheGameSettings->screenHeight) : 480.0f;
  menu = new COverlayMenu(s, this, &CCredits::OnInput, 0, nullptr, 3);
  if (manager != nullptr) manager->AddSet(menu);
  const float solid[4] = {2, 2, 2, 1}, black[4] = {0, 0, 0, 1};
  masks[0] = new COverlayImage(0, 250.0f * sy, 640.0f * sx, 50.0f * sy, nullptr, solid, solid, 0x1088, 0);
  masks[1] = new COverlayImage(0, 220.0f * sy, 640.0f * sx, 50.0f * sy, nullptr, solid, black, 0x1088, 0);
  masks[3] = new COverlayImage(0, -240.0f * sy, 640.0f * sx, 50.0f * sy, nullptr, solid, solid, 0x1084, 0);
  masks[2] = new COverlayImage(0, -190.0f * sy, 640.0f * sx, 50.0f * sy, nullptr, black, solid, 0x1084, 0);
  menu->AddOverlay(masks[1]);
  menu->AddOverlay(masks[2]);
  menu->AddOverlay(masks[0]);
  menu->AddOverlay(masks[3]);
  for (int32_t i = 0; i < CreditsListLength; ++i) {
    const char* e = CreditsList[i];
    // The first character picks the kind of line and the text key begins at the third, so an H or
    // N entry needs one character between them. Anything else, an empty entry included, becomes a
    // blank line.
    if (e[0] == 'H') AddHeading(e + 2);
    else if (e[0] == 'N') AddName(e + 2);
    else AddBlankLine();
  }
  // The menu's one item is a blank a full screen width off to the side, so no selectable text
  // shows.
  auto* receiver = new COverlayTextItem(0, -w, 0, u" ", GameFont, 0, 0, 0, 0, 0, 0, 1, 1, 1);
  menu->AddItem(receiver, nullptr, nullptr, nullptr, nullptr);
  backdrop = new COverlayImage(0, 0, w, h, nullptr, 0, 0, 0, 1, OVF_BLEND0, 0);
  menu->AddOverlay(backdrop);
  menu->DisableInput();
  menu->Hide(0.0f, 0.0f);
  running = 0;
}

void CCredits::AddLine(const char16_t* text) {
  if (lineCount >= kMaxLines) return;
  const float sx = FeScaleX(), sy = FeScaleY();
  auto* line = new COverlayText(0, -30.0f * sy * float(lineCount), text, GameFont, kLight, kLight, kLight, 1,
                                OVF_BLEND0, 0xA0, 1, 1, 1);
  line->SetProperty(OVP_SCALE, sx, sy, 0, 0);
  menu->AddOverlay(line);
  lines[lineCount++] = line;
}

void CCredits::AddHeading(const char* key) { AddLine(FeText(key)); }
void CCredits::AddName(const char* key) { AddLine(FeText(key)); }
void CCredits::AddBlankLine() { AddLine(u" "); }

void CCredits::Start(int32_t on) {
  const float sy = FeScaleY();
  if (on) {
    if (manager != nullptr) manager->BringSetToFront(menu);
    menu->Show(0.5f, 0.0f);
    menu->EnableInput();
    if (menu->root != nullptr) {
      // Leaving early does not stop the scroll, so an old one may still be moving the root; it has
      // to end before the position is reset.
      menu->root->StopAnimation(-1);
      menu->root->SetPropertyComponent(OVP_POSITION, 1, -240.0f * sy);
      // Covers 6840 units in 115 s, about 59 a second or two lines.
      menu->root->AnimateComponent(OVP_POSITION, 1, kScrollEnd * sy, 115.0f, 0.0f, 0);
    }
    running = 1;
    // Button presses are ignored for the first 2 s.
    inputGuard = 2.0f;
  } else {
    menu->Hide(0.5f, 0.0f);
    menu->DisableInput();
    running = 0;
  }
}

void CCredits::Update() {
  if (!running || menu->root == nullptr) return;
  const float sy = FeScaleY();
  const float h = TheGameSettings != nullptr ? float(TheGameSettings->screenHeight) : 480.0f;
  const float scroll = menu->root->props[OVP_POSITION][1];
  // An exact comparison: it needs the animation to finish on its target and the same product here
  // as in Start.
  if (scroll == kScrollEnd * sy) {
    state->EndCredits();
    return;
  }
  // The backdrop and masks are carried by the scrolling root, so the scroll is taken off again. At
  // a scroll of 100 and sy of 1, masks[1] is put at 120 and shows at 220.
  backdrop->SetPropertyComponent(OVP_POSITION, 1, -scroll);
  masks[1]->SetPropertyComponent(OVP_POSITION, 1, 220.0f * sy - scroll);
  masks[0]->SetPropertyComponent(OVP_POSITION, 1, 250.0f * sy - scroll);
  masks[2]->SetPropertyComponent(OVP_POSITION, 1, -190.0f * sy - scroll);
  masks[3]->SetPropertyComponent(OVP_POSITION, 1, -240.0f * sy - scroll);
  for (int32_t i = 0; i < lineCount; ++i) {
    const float v = lines[i]->props[OVP_POSITION][1] + scroll + h / 2.0f;
    lines[i]->SetPropertyComponent(OVP_COLOUR, 3, (v >= 0.0f && v <= h) ? 1.0f : 0.0f);
  }
  if (inputGuard > 0.0f) inputGuard -= FrameTime;
}

int32_t CCredits::OnInput(GameState*, void* user, int32_t event, COverlayMenuItem*, COverlayMenuItem*, int32_t) {
  // The user pointer is the object the constructor handed to the menu.
  auto* self = static_cast<CCredits*>(user);
  if (event == OME_BUTTON_DOWN && self->inputGuard <= 0.0f) {
    PlayMenuSound(3);
    self->state->EndCredits();
  }
  return 1;
}

// ---- The front end's side ---------------------------------------------------

void FrontEndGameState::StartCredits() {
  if (credits == nullptr) return;
  const float sx = FeScaleX(), sy = FeScaleY();
  zkPrintf("FrontEndGameState: credits\n");
  // The flag means there is no page to leave, so everything is put in place at once instead of
  // animated. It stays set until EndCredits, which uses it to choose the page to go back to.
  if (!CreditsOnReturnFlag) {
    ChangePage(policeHQ, nullptr, 0.0f);
    SlideBackground(0.5f, 0.0f);
    LogoToCorner(0.5f, 0.0f);
  } else {
    SlideBackground(0.0f, 0.0f);
    if (screenFade != nullptr) screenFade->FadeTo(0.0f, 1.0f, 0, 1.0f);
    TheLoadingSpinner.Hide(0);
    if (logo != nullptr) {
      logo->SetProperty(OVP_POSITION, -140.0f * sx, 140.0f * sy, 0, 0);
      logo->SetProperty(OVP_SCALE, 0.9f, 0.9f, 0, 0);
    }
  }
  if (descriptions[0] != nullptr) descriptions[0]->AnimateComponent(OVP_COLOUR, 3, 0.0f, 0.3f, 0.0f, 0);
  credits->Start(1);
  // EndCredits leaves the root's alpha at 0, so without this a second showing would stay
  // invisible.
  credits->menu->SetRootPropertyComponent(OVP_COLOUR, 3, 1.0f);
}

void FrontEndGameState::EndCredits() {
  if (credits == nullptr) return;
  if (background != nullptr) background->AnimateRoot(OVP_POSITION, 0, 0, 0, 0, 0.5f, 0.0f, 0, OKF_EASE_OUT);
  LogoHome(0.5f);
  credits->Start(0);
  credits->menu->SetRootPropertyComponent(OVP_COLOUR, 3, 0.0f);
  if (descriptions[0] != nullptr) descriptions[0]->AnimateComponent(OVP_COLOUR, 3, 1.0f, 0.5f, 0.0f, 0);
  if (CreditsOnReturnFlag) {
    ChangePage(nullptr, mainMenu, 0.0f);
    CreditsOnReturnFlag = 0;
  } else {
    ChangePage(nullptr, policeHQ, 0.0f);
  }
}

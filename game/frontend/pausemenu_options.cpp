// The pause menu's option pages: Controls (invert-Y and look sensitivity) and
// audio (music, effects and speech volume, each with a bar). Music and speech
// are edited live so that the player hears them; everything else is edited on
// pending copies that only an accept stores.
#include <cstdio>

#include "engine/sound/zsound.h"
#include "game/audio/musicmanager.h"
#include "game/audio/soundfxmanager.h"
#include "game/audio/speechmanager.h"
#include "game/audio/speechstream.h"
#include "game/frontend/pausemenu.h"
#include "game/shell/bootgamestate.h"
#include "game/shell/control.h"
#include "game/shell/gameoptions.h"
#include "game/shell/gamesettings.h"

namespace {
// Builds the Controls and audio pages and handles their input. The two build methods create items,
// labels and bars, and leave the page hidden with its input off until ChangePage brings it in.
// While a page is in front, its handler gets the PauseMenu through the user pointer, steps a live
// or pending value and redraws the label or bar that shows it. Accept and back settle the values
// first and only then change back to the main page, so the page change itself never decides what
// is stored.
constexpr int32_t kAccept = 18, kBack = 10, kResume = 19;

void playSound(int32_t generic) {
  if (TheSoundFXManager != nullptr) TheSoundFXManager->PlaySample(generic, 1.0f);
}
// The mask keeps the index in 0..3 whatever CurrentController holds; -1 gives 3.
Controller& controller() { return Controllers[CurrentController & 3]; }

// "%S : %d%%" with the sensitivity label's text.
void sensitivityText(float value, char16_t* out, size_t size) {
  const char16_t* label = FeText("STR_FRONTEND_DESC_SENSITIVITY");
  size_t n = 0;
  // The test n + 1 < size keeps one place free for the terminator, so a long label is cut and
  // never overruns. With a null label the text is just the tail.
  for (; label != nullptr && label[n] != 0 && n + 1 < size; ++n) out[n] = label[n];
  char tail[32];
  // A value of 0.5 gives " : 50%" here.
  std::snprintf(tail, sizeof tail, " : %d%%", int(pauserules::SensitivityPercent(value)));
  // The tail is plain ASCII, so each byte widens straight to one char16_t; the uint8_t cast stops
  // sign extension.
  for (const char* p = tail; *p != 0 && n + 1 < size; ++p) out[n++] = char16_t(uint8_t(*p));
  out[n] = 0;
}

}  // namespace

// ---- Controls page --------------------------------------------------------------

void PauseMenu::SetLabelText(MenuPage* page, int32_t index, const char16_t* text) {
  page->labels[index]->SetText(text, nullptr);
  // The echoes carry the text of the selected item. They are changed only if this label belongs to
  // that item, or they would show the text of another row.
  if (page->menu->current == page->items[index])
    for (COverlayText* echo : {page->echo1, page->echo2})
      if (echo != nullptr) echo->SetText(text, nullptr);
}

// Writes both labels from the pending copies, not from the stored options, so the page shows what
// an accept would store. The handler calls it after each edit.
void PauseMenu::SetControlsLabels() {
  SetLabelText(controlsPage, 0,
               FeText(pendingInvertY ? "STR_FRONTEND_DESC_INVERTY_ON" : "STR_FRONTEND_DESC_INVERTY_OFF"));
  char16_t text[160];
  sensitivityText(pendingSensitivity, text, sizeof text / sizeof text[0]);
  SetLabelText(controlsPage, 1, text);
}

void PauseMenu::BuildControlsPage() {
  const float sx = FeScaleX(), sy = FeScaleY();
  controlsPage = BuildPage(2, "Controls", &PauseMenu::OnControlsPageInput);
  // The first text comes from the stored option, with "off" when there are no options. The pending
  // copies are not set here.
  const bool inverted = TheGameOptions != nullptr && TheGameOptions->invertY != 0;
  // The sensitivity label starts as the bare caption; SetControlsLabels puts the percentage behind
  // it.
  const char* const keys[2] = {inverted ? "STR_FRONTEND_DESC_INVERTY_ON" : "STR_FRONTEND_DESC_INVERTY_OFF",
                               "STR_FRONTEND_DESC_SENSITIVITY"};
  for (int32_t i = 0; i < 2; ++i) {
    // Rows are 30 units apart: item 0 at 40, item 1 at 10.
    const float y = 40.0f - 30.0f * float(i);
    controlsPage->items[i] = new COverlayImageItem(i, -100.0f * sx, y * sy, 40.0f * sx, 40.0f * sy, nullptr, 1, 1, 1,
                                                   0, OVF_BLEND0, 0);
    controlsPage->labels[i] = new COverlayText(0.0f, y * sy, FeText(keys[i]), GameFont, 0.9f, 0.9f, 0.9f, 1.0f,
                                               OVF_BLEND0, 0xA0, 1, 1, 1);
  }
  // Left and right lead to the item itself: they reach the page as a move
  // whose two items are the same.
  COverlayMenuItem* a = controlsPage->items[0];
  COverlayMenuItem* b = controlsPage->items[1];
  // The neighbours are given as up, down, left, right. With two items, up and down both lead to
  // the other one, so the list wraps.
  controlsPage->menu->AddItem(a, b, b, a, a);
  controlsPage->menu->AddItem(b, a, a, b, b);
  controlsPage->menu->SelectItem(a);
  FinishLabels(controlsPage);
  // Item 0 is selected from the start, so its label starts enlarged.
  controlsPage->labels[0]->SetProperty(OVP_SCALE, 1.2f * sx, 1.5f * sy, 0, 0);
  controlsPage->menu->Hide(0.0f, 0.0f);
  controlsPage->menu->DisableInput();
}

int32_t PauseMenu::OnControlsPageInput(GameState* owner, void* user, int32_t event, COverlayMenuItem* a,
                                       COverlayMenuItem* b, int32_t code) {
  auto* self = static_cast<PauseMenu*>(user);
  if (self == nullptr || owner == nullptr) return 1;
  MenuPage* page = self->controlsPage;
  if (event == OME_MOVE) {
    // The item a move arrives at. For left and right it is also the item it came from, so it names
    // the value to change.
    const int32_t item = self->IndexOf(page, b);
    // Codes 2 and 3 move between the rows; 0 and 1 change the value of the row.
    if (code == 2 || code == 3) {
      playSound(2);
      self->MoveHighlight(self->IndexOf(page, a), item, page, 0.0f);
      // The sensitivity row gets the short delay, so that a held direction runs through its 0.01
      // steps quickly. The invert-Y row gets 0.5, as a switch should not flicker.
      page->menu->SetRepeatDelays(item == 1 ? 0.05f : 0.5f, 0.3f);
    } else if ((code == 0 || code == 1) && item == 0) {
      playSound(1);
      // Flips between 0 and 1, and works only while the value is one of the two.
      self->pendingInvertY = 1 - self->pendingInvertY;
      self->SetControlsLabels();
      // Locks the direction for 0.35 s, so that one press held a little long does not flip the
      // switch straight back.
      controller().LockOutChannel(code, 0.35f);
    } else if ((code == 0 || code == 1) && item == 1) {
      bool clamped = false;
      // The code serves as the direction: 0 steps down, 1 steps up, so 0.50 becomes 0.51 on code
      // 1. At a limit the value stays and no sound is played.
      self->pendingSensitivity = pauserules::StepValue(self->pendingSensitivity, code, &clamped);
      if (!clamped) playSound(2);
      self->SetControlsLabels();
    }
    return 1;
  }
  if (event != OME_BUTTON_DOWN) return 1;
  if (code == kAccept) {
    // The lock keeps this same press from counting as an accept on the main page, which comes in
    // next.
    controller().LockOutChannel(kAccept, 0.35f);
    if (TheGameOptions != nullptr) {
      TheGameOptions->invertY = self->pendingInvertY;
      TheGameOptions->sensitivity = self->pendingSensitivity;
    }
    playSound(3);
    self->ChangePage(page, self->mainPage, 0.0f);
  } else if (code == kBack) {
    // The stored options were not touched while editing, so there is nothing to put back.
    playSound(3);
    self->ChangePage(page, self->mainPage, 0.0f);
  } else if (code == kResume) {
    // Resuming from here ends the pause without storing the pending values, just as back does.
    playSound(1);
    controller().LockOutChannel(kResume, 0.35f);
    owner->Unpause(1);
  }
  return 1;
}

// ---- Audio page -------------------------------------------------------------------

void PauseMenu::BuildVolumePage() {
  const float sx = FeScaleX(), sy = FeScaleY();
  barCapTexture = FeTexture("loading\\volumebarleft_top.bmp", "general\\effects");
  barCentreTexture = FeTexture("loading\\volumebarcentre_top.bmp", "general\\effects");
  audioPage = BuildPage(3, "Confirm", &PauseMenu::OnAudioPageInput);
  static const char* const kKeys[3] = {"STR_FRONTEND_DESC_MUSIC_VOLUME", "STR_FRONTEND_DESC_SFX_VOLUME",
                                       "STR_FRONTEND_DESC_SPEECH_VOLUME"};
  for (int32_t i = 0; i < 3; ++i) {
    // Rows are 65 units apart (40, -25, -90), which leaves room for a bar 28 units below each
    // label.
    const float y = 40.0f - 65.0f * float(i);
    audioPage->items[i] = new COverlayImageItem(i, -100.0f * sx, y * sy, 40.0f * sx, 40.0f * sy, nullptr, 1, 1, 1, 0,
                                                OVF_BLEND0, 0);
    audioPage->labels[i] = new COverlayText(-100.0f * sx, y * sy, FeText(kKeys[i]), GameFont, 0.9f, 0.9f, 0.9f,
                                            1.0f, OVF_BLEND0 | OVF_ANCHOR_LEFT, 0xA0, 1, 1, 1);
  }
  for (int32_t i = 0; i < 3; ++i) {
    COverlayMenuItem* item = audioPage->items[i];
    // (i + 2) % 3 is the row above and (i + 1) % 3 the row below, both wrapping: item 0 has 2
    // above and 1 below. Left and right lead to the item itself, so they arrive as a move with a
    // == b.
    audioPage->menu->AddItem(item, audioPage->items[(i + 2) % 3], audioPage->items[(i + 1) % 3], item, item);
  }
  audioPage->menu->SelectItem(audioPage->items[0]);
  FinishLabels(audioPage);
  for (int32_t bar = 0; bar < 3; ++bar) {
    const float y = (12.0f - 65.0f * float(bar)) * sy;
    for (int32_t track = 0; track < 2; ++track) {
      const uint32_t flags = OVF_BLEND0 | OVF_ANCHOR_LEFT | (track == 0 ? uint32_t(OVF_HGRADIENT) : 0u);
      COverlayImage** pieces = track == 0 ? barFill[bar] : barTrack[bar];
      // The three pieces meet without a gap: left cap -100 to -84, centre -84 to 44, right cap 44
      // to 60. UpdateVolumeBar relies on these same numbers.
      pieces[0] = new COverlayImage(-100.0f * sx, y, 16.0f * sx, 16.0f * sy, barCapTexture, 1, 1, 1, 1, flags, 0);
      pieces[1] = new COverlayImage(-84.0f * sx, y, 128.0f * sx, 16.0f * sy, barCentreTexture, 1, 1, 1, 1, flags, 0);
      pieces[2] = new COverlayImage(44.0f * sx, y, 16.0f * sx, 16.0f * sy, barCapTexture, 1, 1, 1, 1, flags, 2);
    }
    barPercent[bar] = new COverlayText(74.0f * sx, y, u"", GameFont, 225.0f / 255.0f, 225.0f / 255.0f,
                                       225.0f / 255.0f, 1.0f, OVF_BLEND0 | OVF_ANCHOR_LEFT, 0x80, 1, 1, 1);
    // The fill is drawn over the track.
    for (COverlayImage* piece : barFill[bar]) {
      audioPage->menu->AddOverlay(piece);
      piece->SetProperty(OVP_COLOUR, 1, 1, 1, 0);
    }
    for (COverlayImage* piece : barTrack[bar]) audioPage->menu->AddOverlay(piece);
    audioPage->menu->AddOverlay(barPercent[bar]);
    barPercent[bar]->SetPropertyComponent(OVP_COLOUR, 3, 0.0f);
    UpdateVolumeBar(bar);
  }
  audioPage->menu->SetRepeatDelays(0.05f, 0.3f);
  audioPage->menu->Hide(0.0f, 0.0f);
  audioPage->menu->DisableInput();
}

// Redraws one bar from its current value. It also runs while the page is hidden, and then sets the
// opacities directly instead of animating them.
void PauseMenu::UpdateVolumeBar(int32_t bar) {
  // The pieces exist only after BuildVolumePage; before that, a call does nothing.
  if (bar < 0 || bar > 2 || barFill[bar][0] == nullptr) return;
  const float music = TheGameOptions != nullptr ? TheGameOptions->musicVolume : 0.35f;
  const float speech = TheGameOptions != nullptr ? TheGameOptions->speechVolume : 0.75f;
  // Music and speech are read from the live options, effects from the pending copy, in line with
  // how the handler edits them.
  const float v = bar == 0 ? music : (bar == 1 ? pendingSfxVolume : speech);
  // The effects are heard through the master volume at once.
  if (bar == 1) zsSetMasterVolume(int32_t(v * 255.0f));
  const float sx = FeScaleX(), sy = FeScaleY();
  const float y = (12.0f - 65.0f * float(bar)) * sy;
  const bool shown = audioPage != nullptr && audioPage->menu->IsShown();
  for (COverlayImage* piece : barFill[bar]) {
    if (shown) {
      // Below 0.01 the fill fades out whole; otherwise its two caps would still show at zero
      // volume.
      const float target = v >= 0.01f ? 1.0f : 0.0f;
      piece->AnimateComponent(OVP_COLOUR, 3, target, 0.15f, 0.0f, 0);
      piece->AnimateComponent(OVP_GRADIENT, 3, target, 0.15f, 0.0f, 0);
    } else {
      piece->SetPropertyComponent(OVP_COLOUR, 3, 1.0f);
      piece->SetPropertyComponent(OVP_GRADIENT, 3, 1.0f);
    }
  }
  for (COverlayImage* piece : barTrack[bar]) piece->SetPropertyComponent(OVP_COLOUR, 3, shown ? 1.0f : 0.0f);
  ColourVolumeBar(barFill[bar], v);
  // The centre piece shrinks to v of its width, and the right cap moves to its new end. At v = 0.5
  // the cap sits at -84 + 64 = -20; at v = 1 it is at 44, where it was built.
  barFill[bar][1]->AnimateComponent(OVP_SCALE, 0, v, 0.05f, 0.0f, 0);
  barFill[bar][2]->AnimateProperty(OVP_POSITION, (-84.0f + 128.0f * v) * sx, y, 0, 0, 0.05f, 0.0f, 0, 0);
  char text[16];
  // This rounds to the nearest percent, whereas the sensitivity text truncates.
  std::snprintf(text, sizeof text, "%.0f%%", double(v * 100.0f));
  char16_t wide[16];
  size_t n = 0;
  for (; text[n] != 0 && n + 1 < 16; ++n) wide[n] = char16_t(uint8_t(text[n]));
  wide[n] = 0;
  barPercent[bar]->SetText(wide, nullptr);
  barPercent[bar]->AnimateProperty(OVP_POSITION, 74.0f * sx, y, 0, 0, 0.05f, 0.0f, 0, 0);
}

void PauseMenu::OpenAudioPage() {
  // Has to come before the bars are drawn, because bar 1 reads pendingSfxVolume. The two saved
  // values are what back restores.
  if (TheGameOptions != nullptr) {
    savedMusicVolume = TheGameOptions->musicVolume;
    pendingSfxVolume = TheGameOptions->sfxVolume;
    savedSpeechVolume = TheGameOptions->speechVolume;
  }
  for (int32_t bar = 0; bar < 3; ++bar) UpdateVolumeBar(bar);
  const float volumes[3] = {savedMusicVolume, pendingSfxVolume, savedSpeechVolume};
  // The bars come in from top to bottom, at 0.84, 0.96 and 1.08.
  for (int32_t bar = 0; bar < 3; ++bar)
    FadeVolumeBar(barFill[bar], barTrack[bar], barPercent[bar], true, volumes[bar], 0.84f + 0.12f * float(bar));
  ChangePage(mainPage, audioPage, 0.0f);
}

// Only the look of leaving: the handler has already stored or restored the volumes when it calls
// this.
void PauseMenu::CloseAudioPage() {
  // The speech bar goes first.
  for (int32_t bar = 0; bar < 3; ++bar)
    FadeVolumeBar(barFill[bar], barTrack[bar], barPercent[bar], false, 0.0f, float(3 - bar) * 0.12f);
  ChangePage(audioPage, mainPage, 0.0f);
}

int32_t PauseMenu::OnAudioPageInput(GameState* owner, void* user, int32_t event, COverlayMenuItem* a,
                                    COverlayMenuItem* b, int32_t code) {
  auto* self = static_cast<PauseMenu*>(user);
  if (self == nullptr || owner == nullptr) return 1;
  MenuPage* page = self->audioPage;
  if (event == OME_MOVE) {
    const int32_t item = self->IndexOf(page, b);
    // Left and right arrive with a == b and leave the highlight alone.
    if (a != b) {
      self->MoveHighlight(self->IndexOf(page, a), item, page, 0.0f);
      playSound(2);
    }
    if (code != 0 && code != 1) return 1;
    bool clamped = false;
    if (item == 0 && TheGameOptions != nullptr) {
      // Edits the option itself, so the change is live and back needs savedMusicVolume to undo it.
      TheGameOptions->musicVolume = pauserules::StepValue(TheGameOptions->musicVolume, code, &clamped);
      self->UpdateVolumeBar(0);
    } else if (item == 1) {
      self->pendingSfxVolume = pauserules::StepValue(self->pendingSfxVolume, code, &clamped);
      if (!clamped) playSound(2);
      self->UpdateVolumeBar(1);
    } else if (item == 2 && TheGameOptions != nullptr) {
      TheGameOptions->speechVolume = pauserules::StepValue(TheGameOptions->speechVolume, code, &clamped);
      self->UpdateVolumeBar(2);
      // Each step is heard at the new level: a test line, one segment a step.
      SpeechStream* test = self->speechTest;
      // The first step opens the test line. Later steps play its next segment, but only once the
      // current one has ended, so quick steps do not cut it short.
      if (test != nullptr && !test->open) {
        ZPackage* package = nullptr;
        if (TheSpeechManager != nullptr)
          for (ZPackage* p : TheSpeechManager->trashPackages)
            if (package == nullptr) package = p;
        // The loop has kept the first package that is not null; without one there is no test line.
        if (package != nullptr) test->Open(package, "s_fenwaldkillgeneric1.wav", nullptr);
      } else if (test != nullptr && test->ready && test->HasReachedSegmentEnd()) {
        test->PlayNextSegment();
      }
    }
    return 1;
  }
  if (event != OME_BUTTON_DOWN) return 1;
  if (code == kAccept) {
    // Only the effects need storing, as music and speech were edited in place.
    if (TheGameOptions != nullptr) TheGameOptions->sfxVolume = self->pendingSfxVolume;
  } else if (code == kBack) {
    if (TheGameOptions != nullptr) {
      TheGameOptions->musicVolume = self->savedMusicVolume;
      TheGameOptions->speechVolume = self->savedSpeechVolume;
      // The steps on the effects bar changed the master volume at once, so it must return to the
      // level of the stored option.
      zsSetMasterVolume(int32_t(TheGameOptions->sfxVolume * 255.0f));
    }
  } else {
    // Other buttons do not close the page.
    return 1;
  }
  playSound(3);
  self->CloseAudioPage();
  // Reached by accept and back alike, so the music is faded to 0 whichever way the page is left.
  if (TheMusicManager != nullptr) TheMusicManager->FadeToVolume(0.0f);
  return 1;
}

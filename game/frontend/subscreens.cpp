// The sub-screens opened over the menu pages: the audio page, the game
// statistics and the mugshots (the viewers have a file of their own).
#include <initializer_list>
#include <iterator>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/actor/zactor.h"
#include "engine/display/font.h"
#include "engine/kernel/zkernel.h"
#include "engine/sound/zsound.h"
#include "game/frontend/frontend.h"
#include "game/overlay/menusound.h"
#include "game/shell/bootgamestate.h"
#include "game/shell/gameoptions.h"
#include "game/shell/gamesettings.h"
#include "game/shell/gamestats.h"
#include "game/shell/resources.h"
#include "game/shell/resourcestringtable.h"
#include "game/shell/util.h"
#include "game/shell/videoplayback.h"

namespace {

// Builds, opens, closes and handles input for three front-end screens: the volume and subtitle
// settings, a scrolling list of totals, and a file of unlockable characters. The build methods
// create the overlays, the open and close methods run the transitions, and one static callback per
// screen turns menu events into changes on the FrontEndGameState given as owner. The audio screen
// edits some values directly in the global options and others in work fields, so its two exits do
// different work. The other two screens read the shared totals record and the character name table
// that BuildMugshotsPage creates.
constexpr float kLight = 225.0f / 255.0f;
FrontEndGameState* fe(GameState* s) { return static_cast<FrontEndGameState*>(s); }
void backSound() { PlayMenuSampleByName("s_chamber_pistol.wav", 0); }

// Shared by the statistics and mugshot screens, which add no menu items of their own. The menu is
// already registered with the overlay manager on return, so callers just put overlays on it and
// then disable and hide it.
COverlayMenu* plainMenu(FrontEndGameState* s, OverlayMenuCallback cb) {
  auto* m = new COverlayMenu(s, nullptr, cb, 0, nullptr, 3);
  s->overlayManager->AddSet(m);
  const float zero[4] = {0, 0, 0, 1}, one[4] = {1, 1, 1, 1};
  m->SetHighlightStyle(0, zero, one, zero, one, one, one, 0.3f, 0.0f, 0);
  return m;
}

}  // namespace

// One press gives a flash of about 0.6 seconds: the plain arrow fades out and back while its lit
// twin fades in and out, and both swell to 1.2 and return to 1. This relies on two animations of
// the same property running in the order they were added, 0.3 seconds each.
void FlashArrow(COverlayImage* arrow, COverlayImage* lit) {
  for (COverlayImage* o : {arrow, lit}) {
    // Earlier animations are dropped first, otherwise quick presses would queue flash after flash
    // and the arrow would lag behind the input.
    o->StopAnimation(OVP_COLOUR);
    o->StopAnimation(OVP_SCALE);
  }
  arrow->AnimateComponent(OVP_COLOUR, 3, 0.0f, 0.3f, 0.0f, 0);
  arrow->AnimateProperty(OVP_COLOUR, 1, 1, 1, 1, 0.3f, 0.0f, 0, 0);
  arrow->AnimateProperty(OVP_SCALE, 1.2f, 1.2f, 0, 0, 0.3f, 0.0f, 0, 0);
  arrow->AnimateProperty(OVP_SCALE, 1.0f, 1.0f, 0, 0, 0.3f, 0.0f, 0, 0);
  lit->AnimateComponent(OVP_COLOUR, 3, 1.0f, 0.3f, 0.0f, 0);
  lit->AnimateProperty(OVP_COLOUR, 1, 1, 1, 0, 0.3f, 0.0f, 0, 0);
  lit->AnimateProperty(OVP_SCALE, 1.2f, 1.2f, 0, 0, 0.3f, 0.0f, 0, 0);
  lit->AnimateProperty(OVP_SCALE, 1.0f, 1.0f, 0, 0, 0.3f, 0.0f, 0, 0);
}


// ---- Audio page -------------------------------------------------------------

void FrontEndGameState::BuildAudioPage() {
  const float sx = FeScaleX(), sy = FeScaleY();
  // This order is the row number throughout the page: 0 music, 1 effects, 2 speech, 3 subtitles.
  // Textures, labels, item identifiers and the switch in OnAudioInput all depend on it.
  static const char* const names[4] = {"music", "sfx", "speech", "subtitles"};
  ResourceTexture* unselected[4];
  ResourceTexture* selected[4];
  char name[64];
  for (int k = 0; k < 4; ++k) {
    std::snprintf(name, sizeof name, "%s_unselected.bmp", names[k]);
    unselected[k] = FeTexture(name);
  }
  for (int k = 0; k < 4; ++k) {
    std::snprintf(name, sizeof name, "%s_selected.bmp", names[k]);
    selected[k] = FeTexture(name);
  }
  ResourceTexture* cross = FeTexture("cross.bmp");
  audio = new MenuPage(4);
  audio->menu = new COverlayMenu(this, nullptr, &OnAudioInput, 0, nullptr, 3);
  overlayManager->AddSet(audio->menu);
  const float zero[4] = {0, 0, 0, 1}, scale[4] = {1.2f, 1.2f, 1, 1}, one[4] = {1, 1, 1, 1};
  audio->menu->SetHighlightStyle(0, zero, scale, zero, one, one, one, 0.3f, 0.0f, 0);
  ResourceTexture* barLeft = FeTexture("loading\\volumebarleft_top.bmp", "general\\effects");
  ResourceTexture* barCentre = FeTexture("loading\\volumebarcentre_top.bmp", "general\\effects");
  for (int k = 0; k < 4; ++k)
    audio->highlights[k] = new COverlayImage(0, 0, 38.0f * sx, 38.0f * sy, selected[k], 1, 1, 1, 1, OVF_BLEND0, 0);
  for (int k = 0; k < 4; ++k)
    audio->items[k] = new COverlayImageItem(k, -77.0f * sx, (48.0f - 65.0f * float(k)) * sy, 38.0f * sx, 38.0f * sy,
                                            unselected[k], 1, 1, 1, 1, OVF_BLEND0, 0);
  static const char* const labels[4] = {"STR_FRONTEND_DESC_MUSIC_VOLUME", "STR_FRONTEND_DESC_SFX_VOLUME",
                                        "STR_FRONTEND_DESC_SPEECH_VOLUME", "STR_FRONTEND_DESC_SUBTITLES_ON"};
  for (int k = 0; k < 4; ++k)
    audio->labels[k] = new COverlayText(-48.0f * sx, (48.0f - 65.0f * float(k)) * sy, FeText(labels[k]), GameFont,
                                        kLight, kLight, kLight, 1, 0x21, 0xA0, 1, 1, 1);
  subtitlesCross = new COverlayImage(0, 0, 44.0f * sx, 44.0f * sy, cross, 1, 1, 1, 1, OVF_BLEND0, 0);
  audio->menu->AddOverlay(subtitlesCross);
  subtitlesCross->SetParent(audio->items[3]);
  subtitlesCross->SetProperty(OVP_COLOUR, 1, 1, 1, 0);
  const float white[4] = {1, 1, 1, 1}, blue[4] = {0, 0, 1, 1};
  for (int k = 0; k < 3; ++k) {
    const float y = (20.0f - 65.0f * float(k)) * sy;
    // A bar is three pieces end to end: a cap 16 wide at -48, a centre 128 wide at -32 and the
    // same cap mirrored at 96. RefreshVolumeBar stretches and moves the fill pieces, while the
    // track pieces keep their full length.
    fills[k][0] = new COverlayImage(-48.0f * sx, y, 16.0f * sx, 16.0f * sy, barLeft, white, blue, 0x821, 0);
    fills[k][1] = new COverlayImage(std::floor(-32.0f * sx), y, 128.0f * sx, 16.0f * sy, barCentre, white, blue, 0x821, 0);
    fills[k][2] = new COverlayImage(96.0f * sx, y, 16.0f * sx, 16.0f * sy, barLeft, white, blue, 0x821, OIF_MIRROR_U);
    percentages[k] = new COverlayText(0, 0, u"100%", GameFont, kLight, kLight, kLight, 1, 0x21, 0x80, 1, 1, 1);
    tracks[k][0] = new COverlayImage(-48.0f * sx, y, 16.0f * sx, 16.0f * sy, barLeft, 1, 1, 1, 1, 0x21, 0);
    tracks[k][1] = new COverlayImage(-32.0f * sx, y, 128.0f * sx, 16.0f * sy, barCentre, 1, 1, 1, 1, 0x21, 0);
    tracks[k][2] = new COverlayImage(96.0f * sx, y, 16.0f * sx, 16.0f * sy, barLeft, 1, 1, 1, 1, 0x21, OIF_MIRROR_U);
  }
  for (int k = 0; k < 4; ++k) {
    audio->menu->AddOverlay(audio->highlights[k]);
    audio->highlights[k]->SetParent(audio->items[k]);
    // The first two neighbours wrap round the four rows, so row 0 leads to rows 3 and 1. The last
    // two are the item itself: a left or right press then reports a move from a row to the same
    // row, which OnAudioInput takes as a change of value.
    audio->menu->AddItem(audio->items[k], audio->items[(k + 3) % 4], audio->items[(k + 1) % 4], audio->items[k],
                         audio->items[k]);
    audio->menu->AddOverlay(audio->labels[k]);
    // The subtitles row has no bar and no percentage, so the rest of the loop is for rows 0 to 2.
    if (k >= 3) continue;
    for (COverlayImage* f : fills[k]) {
      audio->menu->AddOverlay(f);
      f->SetProperty(OVP_COLOUR, 1, 1, 1, 0);
    }
    audio->menu->AddOverlay(percentages[k]);
    percentages[k]->SetProperty(OVP_SCALE, sx, sy, 0, 0);
    percentages[k]->SetProperty(OVP_COLOUR, kLight, kLight, kLight, 0);
    for (COverlayImage* t : tracks[k]) audio->menu->AddOverlay(t);
    RefreshVolumeBar(k);
  }
  FinishPage(audio, options, -48.0f * sx, 48.0f * sy, 0);
  audio->menu->SetRepeatDelays(0.05f, 0.3f);
}

// Redraws one bar from its current value. Rows 0 and 2 read the options, because those volumes are
// edited in place; row 1 reads workSfx, which reaches the options only on accept. Other row
// numbers are ignored.
void FrontEndGameState::RefreshVolumeBar(int32_t row) {
  if (audio == nullptr || row < 0 || row > 2 || TheGameOptions == nullptr) return;
  const float sx = FeScaleX(), sy = FeScaleY();
  const GameOptions* o = TheGameOptions;
  const float v = row == 0 ? o->musicVolume : row == 1 ? workSfx : o->speechVolume;
  char narrow[32];
  std::snprintf(narrow, sizeof narrow, "%.0f%%", double(v * 100.0f));
  char16_t text[32];
  zkNarrowToWide(text, narrow);
  // Makes the effects volume audible while it is being adjusted; 0.5 becomes 127, as the cast
  // drops the fraction. The option itself is untouched, which is why cancelling has to set the
  // master volume again.
  if (row == 1) zsSetMasterVolume(int(v * 255.0f));
  float trackAlpha;
  // On a visible page the fill fades to its new state. On a hidden one the alphas are set at once
  // and the track starts transparent, ready for FadeVolumeBar in OpenAudioPage.
  if (audio->menu->IsShown()) {
    // Below one per cent the whole fill fades out, since its two caps would otherwise still show a
    // bar 32 units wide at zero.
    const float a = v < 0.01f ? 0.0f : 1.0f;
    for (COverlayImage* f : fills[row]) {
      f->AnimateComponent(OVP_COLOUR, 3, a, 0.15f, 0.0f, 0);
      f->AnimateComponent(OVP_GRADIENT, 3, a, 0.15f, 0.0f, 0);
    }
    trackAlpha = 1.0f;
  } else {
    for (COverlayImage* f : fills[row]) {
      f->SetPropertyComponent(OVP_COLOUR, 3, 1.0f);
      f->SetPropertyComponent(OVP_GRADIENT, 3, 1.0f);
    }
    trackAlpha = 0.0f;
  }
  ColourVolumeBar(fills[row], v);
  // The centre is scaled by the value and the right cap moved to where it ends. With a screen
  // scale of 1, a value of 0.5 leaves 64 of the 128 units, so the cap goes to -32 + 64 = 32; at 1
  // it is back at 96, where it was built.
  fills[row][1]->SetPropertyComponent(OVP_SCALE, 0, v);
  fills[row][2]->SetPropertyComponent(OVP_POSITION, 0, std::floor(-32.0f * sx + 128.0f * sx * v));
  fills[row][2]->SetPropertyComponent(OVP_POSITION, 1, (20.0f - 65.0f * float(row)) * sy);
  for (COverlayImage* t : tracks[row]) t->SetPropertyComponent(OVP_COLOUR, 3, trackAlpha);
  percentages[row]->SetText(text, nullptr);
  // The percentages are built at 0,0, so this call is also what first puts them beside their bars.
  percentages[row]->AnimateProperty(OVP_POSITION, 126.0f * sx, (20.0f - 65.0f * float(row)) * sy, 0, 0, 0.05f, 0.0f,
                                    0, 0);
}

// Changes workSubtitles and the display; the option is written only when the page is accepted. A
// non-zero flag means on and hides the cross, zero shows it.
void FrontEndGameState::SetSubtitlesChoice(int32_t flag) {
  workSubtitles = flag;
  if (audio == nullptr) return;
  subtitlesCross->StopAnimation(-1);
  subtitlesCross->AnimateProperty(OVP_COLOUR, 1, 1, 1, flag ? 0.0f : 1.0f, 0.3f, 0.0f, 0, 0);
  const char16_t* text = FeText(flag ? "STR_FRONTEND_DESC_SUBTITLES_ON" : "STR_FRONTEND_DESC_SUBTITLES_OFF");
  audio->labels[3]->SetText(text, nullptr);
  audio->labels[3]->SetProperty(OVP_COLOUR, kLight, kLight, kLight, 0);
  audio->labels[3]->AnimateComponent(OVP_COLOUR, 3, 1.0f, 0.3f, 0.0f, 0);
  // These two copies of the label may be absent. When present they need the new wording as well,
  // or they would go on showing the previous choice; they settle at an alpha of 0.2 against the
  // label's 1.
  for (COverlayText* e : {audio->echo1, audio->echo2}) {
    if (e == nullptr) continue;
    e->SetText(text, nullptr);
    e->SetProperty(OVP_COLOUR, 1, 1, 1, 0);
    e->AnimateProperty(OVP_COLOUR, 1, 1, 1, 0.2f, 0.3f, 0.0f, 0, 0);
  }
}

void FrontEndGameState::OpenAudioPage() {
  if (audio == nullptr || TheGameOptions == nullptr) return;
  const GameOptions* o = TheGameOptions;
  // The copies come before the bars are refreshed, because row 1 is drawn from workSfx. For music
  // and speech they are the values to restore on cancel; for effects and subtitles they are the
  // values being edited.
  workMusic = o->musicVolume;
  workSfx = o->sfxVolume;
  workSpeech = o->speechVolume;
  workSubtitles = o->subtitles;
  subtitlesCross->SetPropertyComponent(OVP_COLOUR, 3, o->subtitles ? 0.0f : 1.0f);
  audio->labels[3]->SetText(
      FeText(o->subtitles ? "STR_FRONTEND_DESC_SUBTITLES_ON" : "STR_FRONTEND_DESC_SUBTITLES_OFF"), nullptr);
  for (int32_t k = 0; k < 3; ++k) RefreshVolumeBar(k);
  ChangePage(options, audio, 0.0f);
  SlideBackground(0.5f, 0.0f);
  LogoToCorner(0.5f, 0.0f);
  if (descriptions[0] != nullptr) descriptions[0]->AnimateComponent(OVP_COLOUR, 3, 0.0f, 0.3f, 0.0f, 0);
  if (descriptions[3] != nullptr) descriptions[3]->AnimateComponent(OVP_COLOUR, 3, 1.0f, 0.3f, 0.0f, 0);
  const float values[3] = {o->musicVolume, o->sfxVolume, o->speechVolume};
  // The last argument is 0.36, 0.48 and 0.60 from the top row down, which staggers the bars.
  // CloseAudioPage reverses the order with 0.48, 0.36 and 0.24.
  for (int32_t k = 0; k < 3; ++k)
    FadeVolumeBar(fills[k], tracks[k], percentages[k], true, values[k], 0.36f + 0.12f * float(k));
}

// Only moves the display back to the options page. The volumes and the subtitles choice must be
// stored or restored before the call, as OnAudioInput does on both exits.
void FrontEndGameState::CloseAudioPage() {
  if (background != nullptr) background->AnimateRoot(OVP_POSITION, 0, 0, 0, 0, 0.5f, 0.0f, 0, OKF_EASE_OUT);
  LogoHome(0.5f);
  for (int32_t k = 0; k < 3; ++k)
    FadeVolumeBar(fills[k], tracks[k], percentages[k], false, 0.0f, 0.12f * float(4 - k));
  ChangePage(audio, options, 0.0f);
  if (descriptions[0] != nullptr) descriptions[0]->AnimateComponent(OVP_COLOUR, 3, 1.0f, 0.3f, 0.0f, 0);
  if (descriptions[3] != nullptr) descriptions[3]->AnimateComponent(OVP_COLOUR, 3, 0.0f, 0.3f, 0.0f, 0);
}

int32_t FrontEndGameState::OnAudioInput(GameState* owner, void*, int32_t event, COverlayMenuItem* a,
                                        COverlayMenuItem* b, int32_t code) {
  FrontEndGameState* s = fe(owner);
  GameOptions* o = TheGameOptions;
  if (o == nullptr) return 1;
  // Code 18 accepts. Music and speech were changed in the options as the player moved the bars, so
  // only the effects volume and the subtitles choice are left to store.
  if (event == OME_BUTTON_DOWN && code == 18) {
    o->sfxVolume = s->workSfx;
    o->subtitles = s->workSubtitles;
    backSound();
    s->CloseAudioPage();
    return 1;
  }
  // Code 10 cancels. Music and speech go back to the copies made on opening, and the master volume
  // is reset from the option, which the slider left alone. The edited subtitles flag needs no
  // undoing, since the next opening overwrites it.
  if (event == OME_BUTTON_DOWN && code == 10) {
    o->musicVolume = s->workMusic;
    o->speechVolume = s->workSpeech;
    zsSetMasterVolume(int(o->sfxVolume * 255.0f));
    if (s->descriptions[0] != nullptr) s->descriptions[0]->AnimateComponent(OVP_COLOUR, 3, 1.0f, 0.3f, 0.0f, 0);
    backSound();
    s->CloseAudioPage();
    return 1;
  }
  if (event != OME_MOVE || b == nullptr) return 1;
  // A left or right press stays on its row, so a equals b and the highlight is not moved. Without
  // a previous item, -1 is passed in its place.
  if (a != b) {
    s->MoveHighlight(a != nullptr ? a->identifier : -1, b->identifier, s->audio, 0.0f);
    PlayMenuSound(2);
  }
  // The subtitles row gets 0.5 where the volume rows get 0.05, because a repeated press there
  // flips the choice instead of nudging a value by one hundredth.
  s->audio->menu->SetRepeatDelays(b->identifier == 3 ? 0.5f : 0.05f, 0.3f);
  if (code != 0 && code != 1) return 1;
  const float step = code == 1 ? 0.01f : -0.01f;
  const auto clamp = [](float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); };
  switch (b->identifier) {
    case 0:
      o->musicVolume = clamp(o->musicVolume + step);
      s->RefreshVolumeBar(0);
      break;
    case 1: {
      const float v = s->workSfx + step;
      // The click is played only when the step stays within range. At 1.0 a further step gives
      // 1.01, which is clamped back to 1 without a sound.
      if (v >= 0.0f && v <= 1.0f) {
        s->workSfx = v;
        PlayMenuSound(2);
      } else {
        s->workSfx = clamp(v);
      }
      s->RefreshVolumeBar(1);
      break;
    }
    case 2:
      o->speechVolume = clamp(o->speechVolume + step);
      s->RefreshVolumeBar(2);
      s->StepSpeechPreview();
      break;
    case 3:
      PlayMenuSound(0);
      // Both directions flip the choice. This needs a flag of exactly 0 or 1: a 2 would become -1,
      // which still counts as on.
      s->SetSubtitlesChoice(1 - s->workSubtitles);
      break;
    default:
      break;
  }
  return 1;
}

// ---- Game statistics --------------------------------------------------------

namespace {
// The position is the row number shared by statLabels, statValues and statBuffers.
// FillGameStatsValues writes its rows by fixed number, so moving a key here means moving its value
// there.
const char* const kStatKeys[19] = {
    "STR_GAMESTATS_GANG_MEMBERS_KILLED", "STR_STAGE_COMPLETE_ARRESTS",       "STR_STAGE_COMPLETE_EXECUTES",
    "STR_STAGE_COMPLETE_SHOTS",          "STR_STAGE_COMPLETE_HITS",          "STR_STAGE_COMPLETE_DAMAGE",
    "STR_STAGE_COMPLETE_ACCURACY",       "STR_GAMESTATS_FAVOURITE_WEAPON",   "STR_GAMESTATS_PISTOL_RATING",
    "STR_GAMESTATS_SHOTGUN_RATING",      "STR_GAMESTATS_SMG_RATING",         "STR_GAMESTATS_SNIPER_RATING",
    "STR_GAMESTATS_ASSAULTRIFLE_RATING", "STR_GAMESTATS_HEAD_SHOTS",         "STR_GAMESTATS_THROAT_SHOTS",
    "STR_GAMESTATS_BODY_SHOTS",          "STR_GAMESTATS_LIMB_SHOTS",         "STR_GAMESTATS_PIGEONS_KILLED",
    "STR_GAMESTATS_SEAGULLS_KILLED"};

// The lower bounds are inclusive: 99 kills is untitled, 100 novice, 250 expert and 500 elite.
const char* ratingKey(int32_t kills) {
  if (kills < 100) return "STR_GAMESTATS_RATING_UNTITLED";
  if (kills < 250) return "STR_GAMESTATS_RATING_NOVICE";
  if (kills < 500) return "STR_GAMESTATS_RATING_EXPERT";
  return "STR_GAMESTATS_RATING_ELITE";
}

// Width of a text in the menu font (layout units, before the overlay's scale).
float textWidth(const char16_t* text) {
  // With no font both the label and the value measure zero, and fitStatLabel then keeps the label
  // at its normal scale.
  if (GameFont == nullptr || GameFont->font == nullptr || text == nullptr || text[0] == 0) return 0.0f;
  float w = 0.0f;
  zdGetTextSize(GameFont->font, text, zkWideLength(text), &w, nullptr, nullptr, nullptr);
  return w;
}

// A label runs from x = 10 rightwards and its value ends at x = 230: a label
// too wide for the room its value leaves is narrowed to fit, so that the two
// never print over each other.
void fitStatLabel(COverlayText* label, COverlayText* value, float sx, float sy) {
  if (label == nullptr || value == nullptr) return;
  constexpr float kGap = 8.0f;
  const float labelWidth = textWidth(label->GetText());
  // The 220 is the distance between the two edges at 10 and 230. At a scale of 1, a value 62 wide
  // leaves 220 - 8 - 62 = 150, so a label 200 wide is drawn at 0.75.
  const float room = (220.0f - kGap) * sx - textWidth(value->GetText()) * sx;
  float scaleX = sx;
  // A value that fills the line leaves no room, and the label shrinks to nothing instead of
  // getting a negative scale. The division cannot meet a zero width, because it is reached only
  // when the label is wider than a positive room.
  if (labelWidth * sx > room) scaleX = room > 0.0f ? room / labelWidth : 0.0f;
  label->SetProperty(OVP_SCALE, scaleX, sy, 0, 0);
}

int32_t sum(const GameStats& s, int32_t first, int32_t count) {
  int32_t n = 0;
  for (int32_t i = 0; i < count; ++i) n += s.words[first + i];
  return n;
}
}  // namespace

void FrontEndGameState::BuildGameStatsPage() {
  const float sx = FeScaleX(), sy = FeScaleY();
  statOffset = 0.0f;
  statsMenu = plainMenu(this, &OnGameStatsInput);
  const char* const arrowNames[4] = {"arrowup.bmp", "arrowup2.bmp", "arrowdown.bmp", "arrowdown2.bmp"};
  // The arrows live in sets of their own, apart from statsMenu, so that one direction can be
  // hidden when there is nothing more to scroll to on that side.
  upArrows = new COverlaySet(0, "Up arrows", 3);
  downArrows = new COverlaySet(0, "Down arrows", 3);
  overlayManager->AddSet(upArrows);
  overlayManager->AddSet(downArrows);
  for (int i = 0; i < 4; ++i) {
    const float y = i < 2 ? 160.0f : -160.0f;
    // Even entries are the plain arrows. Odd ones are the lit versions in the same place with an
    // alpha of 0, ready for the input handler to cross-fade.
    arrows[i] = new COverlayImage(125.0f * sx, y * sy, 32.0f * sx, 32.0f * sy, FeTexture(arrowNames[i]), 1, 1, 1,
                                  (i & 1) ? 0.0f : 1.0f, OVF_BLEND0, 0);
    (i < 2 ? upArrows : downArrows)->AddOverlay(arrows[i]);
  }
  upArrows->Hide(0.0f, 0.0f);
  downArrows->Hide(0.0f, 0.0f);
  const float c[4] = {kLight, kLight, kLight, 1};
  for (int i = 0; i < 19; ++i) {
    // Rows step down by 25 units from 120 for row 0 to -330 for row 18, well below the visible
    // window; LayoutGameStatsRows later shifts and fades them.
    statLabels[i] =
        new COverlayText(10.0f * sx, (120.0f - 25.0f * float(i)) * sy, FeText(kStatKeys[i]), GameFont, c, c, 1, 1, 1, 0x1021, 0xA0);
    statsMenu->AddOverlay(statLabels[i]);
  }
  for (int i = 0; i < 19; ++i) {
    statValues[i] =
        new COverlayText(230.0f * sx, (120.0f - 25.0f * float(i)) * sy, u"some rubbish", GameFont, c, c, 1, 1, 1, 0x1022, 0xA0);
    statsMenu->AddOverlay(statValues[i]);
    statValues[i]->SetProperty(OVP_SCALE, sx, sy, 0, 0);
    statLabels[i]->SetProperty(OVP_SCALE, sx, sy, 0, 0);
  }
  // Has to follow both loops: it replaces the starting text of the values and narrows wide labels,
  // and the plain scale set in the loop above would undo that narrowing.
  FillGameStatsValues();
  statsMenu->SetRepeatDelays(0.3f, 0.0f);
  statsDummy = new CAccuracyDummy(statsMenu, this, 1);
  const float black[4] = {0, 0, 0, 1}, grey[4] = {0.7f, 0.7f, 0.7f, 1};
  statsMenu->AddOverlay(new COverlayImage(125.0f * sx, 0, 260.0f * sx, 200.0f * sy, nullptr, black, grey, 0x1084, 0));
  statsMenu->AddOverlay(new COverlayImage(125.0f * sx, 0, 260.0f * sx, 200.0f * sy, nullptr, grey, black, 0x1088, 0));
  statsMenu->DisableInput();
  statsMenu->Hide(0.0f, 0.0f);
  LayoutGameStatsRows();
}

void FrontEndGameState::FillGameStatsValues() {
  if (statsMenu == nullptr) return;
  const GameStats& t = GameTotalsRecord();
  char narrow[19][64];
  // Kills and shots are each spread over 14 words and hits over 16 zones, so the totals are sums
  // over the whole block.
  const int32_t kills = sum(t, GSW_KILLS, 14), shots = sum(t, GSW_SHOTS, 14), hits = sum(t, GSW_ZONE_HITS, 16);
  std::snprintf(narrow[0], 64, "%d", kills);
  std::snprintf(narrow[1], 64, "%d", t.words[GSW_ARRESTS]);
  std::snprintf(narrow[2], 64, "%d", t.words[GSW_EXECUTIONS]);
  std::snprintf(narrow[3], 64, "%d", shots);
  std::snprintf(narrow[4], 64, "%d", hits);
  char digits[24], commas[40];
  std::snprintf(digits, sizeof digits, "%d", t.words[GSW_DAMAGE]);
  FormatNumberWithCommas(digits, commas);
  std::snprintf(narrow[5], 64, "$%s", commas);
  // Multiplying in 64 bits keeps large totals from overflowing: 30 million hits times 100 no
  // longer fits in 32. The division truncates, so 2 hits from 3 shots read 66%, and no shots at
  // all read 0%.
  std::snprintf(narrow[6], 64, "%d%%", shots != 0 ? int32_t(int64_t(hits) * 100 / shots) : 0);
  // Zone 15 is the head, 14 the throat, 12 and 13 the body and 0 to 11 the limbs. Together they
  // cover the 16 zones once, so these four rows add up to the hits row.
  std::snprintf(narrow[13], 64, "%d", t.words[GSW_ZONE_HITS + 15]);
  std::snprintf(narrow[14], 64, "%d", t.words[GSW_ZONE_HITS + 14]);
  std::snprintf(narrow[15], 64, "%d", t.words[GSW_ZONE_HITS + 12] + t.words[GSW_ZONE_HITS + 13]);
  std::snprintf(narrow[16], 64, "%d", sum(t, GSW_ZONE_HITS, 12));
  std::snprintf(narrow[17], 64, "%d", t.words[GSW_PIGEONS]);
  std::snprintf(narrow[18], 64, "%d", t.words[GSW_SEAGULLS]);
  for (int i = 0; i < 19; ++i) {
    // Nothing was written to narrow for these rows, so copying them would read uninitialised
    // memory. They are the weapon name and the five ratings, filled in below.
    if (i >= 7 && i <= 12) continue;
    zkNarrowToWide(statBuffers[i], narrow[i]);
  }
  // The favourite weapon's name from the character table's weapon block.
  const char16_t* weapon = u"NO STRING";
  if (characterTable != nullptr) {
    const int32_t base = characterTable->FindIndex("STR_COLT45_NAME");
    // Each weapon has a block of seven strings that starts with its name, so favourite 3 is found
    // at base + 21.
    weapon = characterTable->GetString(base + 7 * t.words[GSW_FAVOURITE]);
  }
  zkWideSnprintf(statBuffers[7], int(std::size(statBuffers[7])), "%S", weapon);
  // The groups follow the label order, with sniper before assault rifle, and that is why word 13
  // comes before words 10 to 12. The five groups use each of the 14 kill words once.
  const int32_t ratings[5] = {sum(t, GSW_KILLS, 5), sum(t, GSW_KILLS + 5, 2), sum(t, GSW_KILLS + 7, 3),
                              t.words[GSW_KILLS + 13], sum(t, GSW_KILLS + 10, 3)};
  for (int r = 0; r < 5; ++r)
    zkWideSnprintf(statBuffers[8 + r], int(std::size(statBuffers[8 + r])), "%S", FeText(ratingKey(ratings[r])));
  for (int i = 0; i < 19; ++i) {
    statValues[i]->SetText(statBuffers[i], nullptr);
    // The fit comes after the value's text is set, because the room for the label depends on how
    // wide that value is.
    fitStatLabel(statLabels[i], statValues[i], FeScaleX(), FeScaleY());
  }
  statRows = 19;
}

// Places each row for the current scroll offset and fades it at the window's edges. The colour
// alpha serves the row's upper edge and the gradient alpha its lower edge, so a row can be partly
// faded.
void FrontEndGameState::LayoutGameStatsRows() {
  const float sy = FeScaleY();
  for (int i = 0; i < 19; ++i) {
    if (statLabels[i] == nullptr) continue;
    const float y = (120.0f - 25.0f * float(i)) * sy + statOffset;
    const float t = y + 10.0f * sy, b = y - 10.0f * sy;
    float top = 1.0f, bottom = 1.0f;
    // The fade runs over 30 units beyond 120. With a scale of 1 and no scrolling, row 0 has its
    // upper edge at 130 and gets 1 - 10/30 = 0.67 there, while its lower edge at 110 comes out
    // above 1 and is clamped.
    if (t > 120.0f * sy) {
      top = 1.0f - (t - 120.0f * sy) / (30.0f * sy);
      bottom = 1.0f - (b - 120.0f * sy) / (30.0f * sy);
    } else if (b < -120.0f * sy) {
      top = 1.0f + (t + 120.0f * sy) / (30.0f * sy);
      bottom = 1.0f + (b + 120.0f * sy) / (30.0f * sy);
    }
    top = top < 0.0f ? 0.0f : (top > 1.0f ? 1.0f : top);
    bottom = bottom < 0.0f ? 0.0f : (bottom > 1.0f ? 1.0f : bottom);
    for (COverlayText* o : {statLabels[i], statValues[i]}) {
      o->SetPropertyComponent(OVP_POSITION, 1, y);
      o->SetPropertyComponent(OVP_COLOUR, 3, top);
      o->SetPropertyComponent(OVP_GRADIENT, 3, bottom);
    }
  }
}

void FrontEndGameState::OpenGameStats() {
  const GameStats& t = GameTotalsRecord();
  zkPrintf("FrontEndGameState: game statistics: shots %d, hits %d, kills %d, damage %d\n", int(sum(t, GSW_SHOTS, 14)),
           int(sum(t, GSW_ZONE_HITS, 16)), int(sum(t, GSW_KILLS, 14)), int(t.words[GSW_DAMAGE]));
  OpenSubScreen(policeHQ, statsMenu, 0.8f);
  if (statsDummy != nullptr) statsDummy->Show(0.8f, &GameTotalsRecord());
  // With 19 rows the limit is 25 * 18 - 240 = 210 units, which lifts the last row from -330 to
  // -120, the bottom of the window.
  const float max = (25.0f * float(statRows - 1) - 240.0f) * FeScaleY();
  if (statOffset != 0.0f && upArrows != nullptr) upArrows->Show(0.5f, 1.0f);
  // The exact comparison works because the input handler stores this same expression when it
  // clamps. The offset survives closing, so either arrow may be needed on reopening.
  if (statOffset != max && downArrows != nullptr) downArrows->Show(0.5f, 1.0f);
}

void FrontEndGameState::CloseGameStats() {
  CloseSubScreen(policeHQ, statsMenu);
  if (descriptions[0] != nullptr) descriptions[0]->AnimateComponent(OVP_COLOUR, 3, 1.0f, 0.5f, 0.0f, 0);
  if (upArrows != nullptr) upArrows->Hide(0.5f, 0.0f);
  if (downArrows != nullptr) downArrows->Hide(0.5f, 0.0f);
}

int32_t FrontEndGameState::OnGameStatsInput(GameState* owner, void*, int32_t event, COverlayMenuItem*,
                                            COverlayMenuItem*, int32_t code) {
  FrontEndGameState* s = fe(owner);
  const float sy = FeScaleY();
  const auto light = [](COverlayImage* arrow, COverlayImage* lit) {
    for (COverlayImage* o : {arrow, lit}) o->StopAnimation(-1);
    arrow->AnimateProperty(OVP_COLOUR, 1, 1, 1, 0, 0.3f, 0.0f, 0, 0);
    arrow->AnimateProperty(OVP_SCALE, 1.2f, 1.2f, 0, 0, 0.3f, 0.0f, 0, 0);
    lit->AnimateProperty(OVP_COLOUR, 1, 1, 1, 1, 0.3f, 0.0f, 0, 0);
    lit->AnimateProperty(OVP_SCALE, 1.2f, 1.2f, 0, 0, 0.3f, 0.0f, 0, 0);
  };
  const auto unlight = [](COverlayImage* arrow, COverlayImage* lit) {
    arrow->AnimateProperty(OVP_COLOUR, 1, 1, 1, 1, 0.3f, 0.0f, 0, 0);
    arrow->AnimateProperty(OVP_SCALE, 1, 1, 0, 0, 0.3f, 0.0f, 0, 0);
    lit->AnimateProperty(OVP_COLOUR, 1, 1, 1, 0, 0.3f, 0.0f, 0, 0);
    lit->AnimateProperty(OVP_SCALE, 1, 1, 0, 0, 0.3f, 0.0f, 0, 0);
  };
  // Code 3 scrolls towards the last row, which moves the rows up. Reaching past the limit hides
  // the down arrows, and the up arrows are shown because there is now something above.
  if (event == OME_MOVE && code == 3) {
    const float max = (25.0f * float(s->statRows - 1) - 240.0f) * sy;
    s->statOffset += 2.5f;
    if (s->statOffset > max) {
      s->statOffset = max;
      s->downArrows->Hide(0.5f, 0.0f);
    }
    s->upArrows->Show(0.5f, 0.0f);
    // Repeated moves arrive while the key is held; the flag lets the arrow light up once per hold
    // instead of restarting its animation. The release event clears it.
    if (!s->downLit) {
      light(s->arrows[2], s->arrows[3]);
      s->downLit = 1;
    }
    s->LayoutGameStatsRows();
  } else if (event == OME_MOVE && code == 2) {
    s->statOffset -= 2.5f;
    if (s->statOffset < 0.0f) {
      s->statOffset = 0.0f;
      s->upArrows->Hide(0.5f, 0.0f);
    }
    s->downArrows->Show(0.5f, 0.0f);
    if (!s->upLit) {
      light(s->arrows[0], s->arrows[1]);
      s->upLit = 1;
    }
    s->LayoutGameStatsRows();
  } else if (event == OME_RELEASED) {
    if (s->upLit) unlight(s->arrows[0], s->arrows[1]);
    if (s->downLit) unlight(s->arrows[2], s->arrows[3]);
    s->upLit = s->downLit = 0;
  } else if (event == OME_BUTTON_DOWN && code == 10) {
    backSound();
    s->CloseGameStats();
    if (s->statsDummy != nullptr) s->statsDummy->ShowAllMarks();
  }
  return 1;
}

// ---- Mugshots ---------------------------------------------------------------

namespace {
// Characters are numbered from 2, so the first two entries stay null and loops start after them.
// The same number picks the unlock bit and the block of strings in the name table.
const char* const kPortraits[18] = {nullptr,
                                    nullptr,
                                    "quessel.tga",
                                    "miravel.tga",
                                    "castrel.tga",
                                    "kasembo.tga",
                                    "solenka.tga",
                                    "borsk.tga",
                                    "grell.tga",
                                    "babydemonlight.tga",
                                    "babydemonmedium.tga",
                                    "babydemonheavy.tga",
                                    "russianlight.tga",
                                    "russianmedium.tga",
                                    "russianheavy.tga",
                                    "columbianlight.tga",
                                    "columbianmedium.tga",
                                    "columbianheavy.tga"};

// One bit per character: a word of 20, binary 10100, unlocks characters 2 and 4.
bool characterUnlocked(int32_t c) { return (GameTotalsRecord().words[GSW_MUGSHOTS] >> c) & 1; }
}  // namespace

void FrontEndGameState::BuildMugshotsPage() {
  const float sx = FeScaleX(), sy = FeScaleY();
  characterTable = new ResourceStringTable(LanguageIndex, zkStringCRC("general\\frontend"),
                                           "characternametable.txt", "characternametable.h", 1);
  if (characterTable != nullptr && TheGameResourceManager != nullptr) TheGameResourceManager->Add(characterTable);
  mugshotsMenu = plainMenu(this, &OnMugshotsInput);
  const char* const arrowNames[4] = {"arrowleft.bmp", "arrowleft2.bmp", "arrowright.bmp", "arrowright2.bmp"};
  for (int i = 0; i < 4; ++i) {
    mugArrows[i] = new COverlayImage((i < 2 ? -250.0f : -50.0f) * sx, 0, 32.0f * sx, 32.0f * sy,
                                     FeTexture(arrowNames[i]), 1, 1, 1, (i & 1) ? 0.0f : 1.0f, OVF_BLEND0, 0);
    mugshotsMenu->AddOverlay(mugArrows[i]);
  }
  // The character and its text are set before the text overlay is built, because that overlay is
  // given fileBuffer as its starting text.
  currentCharacter = 2;
  ComposeMugshotText();
  const float c[4] = {kLight, kLight, kLight, 1};
  fileText = new COverlayText(-20.0f * sx, 150.0f * sy, 275.0f, sy, -3.0f * sy, fileBuffer, GameFont, c, 0x21, 5,
                              0xB0, 1, 1, 1);
  mugshotsMenu->AddOverlay(fileText);
  fileText->SetProperty(OVP_SCALE, 0.9f * sx, 0.85f * sy, 0, 0);
  for (int i = 2; i < 18; ++i) portraits[i] = FeTexture(kPortraits[i]);
  lockedTexture = FeTexture("locked.bmp");
  portrait = new COverlayImage(-150.0f * sx, 0, 160.0f * sx, 160.0f * sy,
                               characterUnlocked(2) ? portraits[2] : lockedTexture, 1, 1, 1, 1, OVF_BLEND0, 0);
  mugshotsMenu->AddOverlay(portrait);
  const float grey[4] = {0.7f, 0.7f, 0.7f, 1}, black[4] = {0, 0, 0, 1};
  mugshotsMenu->AddOverlay(new COverlayImage(115.0f * sx, 0, 280.0f * sx, 400.0f * sy, nullptr, grey, black, 0x1080, 0));
  mugshotsMenu->DisableInput();
  mugshotsMenu->Hide(0.0f, 0.0f);
}

// Fills fileBuffer for the current character but does not touch the overlay; callers pass the
// buffer to fileText afterwards. A locked character, or a missing table, gives an empty text.
void FrontEndGameState::ComposeMugshotText() {
  const int32_t c = currentCharacter;
  if (!characterUnlocked(c) || characterTable == nullptr) {
    fileBuffer[0] = 0;
    return;
  }
  // Each character owns 17 strings, so the name of character 3 is string 51 and its faction string
  // 67.
  const auto S = [&](int32_t k) { return characterTable->GetString(17 * c + k); };
  // Characters 2 to 8 have a full file. From 9 on, birth date, birthplace and features are left
  // out and extra line breaks take up part of their space.
  if (c <= 8) {
    zkWideSnprintf(fileBuffer, int(std::size(fileBuffer)), "%S %S\\n%S %S\\n%S %S\\n%S %S\\n%S %S\\n\\n%S %S\\n\\n%S %S\\n\\n%S %S",
                  FeText("STR_MUGSHOTS_NAME"), S(0), FeText("STR_MUGSHOTS_ALIAS"), S(1),
                  FeText("STR_MUGSHOTS_BIRTHDATE"), S(2), FeText("STR_MUGSHOTS_BIRTHPLACE"), S(3),
                  FeText("STR_MUGSHOTS_FACTION"), S(16), FeText("STR_MUGSHOTS_FEATURES"), S(8),
                  FeText("STR_MUGSHOTS_CONVICTION"), S(12), FeText("STR_MUGSHOTS_CAUTION"), S(13));
  } else {
    zkWideSnprintf(fileBuffer, int(std::size(fileBuffer)), "%S %S\\n%S %S\\n\\n\\n%S %S\\n\\n\\n\\n%S %S\\n\\n%S %S", FeText("STR_MUGSHOTS_NAME"),
                  S(0), FeText("STR_MUGSHOTS_ALIAS"), S(1), FeText("STR_MUGSHOTS_FACTION"), S(16),
                  FeText("STR_MUGSHOTS_CONVICTION"), S(12), FeText("STR_MUGSHOTS_CAUTION"), S(13));
  }
}

// Refreshes the screen from the current totals, which may have changed since it was built. With no
// character unlocked, the evidence page's entry cannot be selected and the rest is skipped.
void FrontEndGameState::PrepareMugshots() {
  if (evidence == nullptr) return;
  const bool any = GameTotalsRecord().words[GSW_MUGSHOTS] != 0;
  evidence->items[1]->SetSelectable(any, 0.0f);
  evidence->items[1]->SetPropertyComponent(OVP_COLOUR, 3, 0.0f);
  if (!any) return;
  ComposeMugshotText();
  if (fileText != nullptr) fileText->SetText(fileBuffer, nullptr);
  if (portrait != nullptr)
    portrait->SetTexture(characterUnlocked(currentCharacter) ? portraits[currentCharacter] : lockedTexture, 0);
}

void FrontEndGameState::OpenMugshots() {
  OpenSubScreen(evidence, mugshotsMenu, 0.6f);
  // A newly earned mugshot is shown first, provided its number is a real character from 2 to 17.
  // Otherwise the screen keeps the character viewed last.
  if (NewMugshotIndex != 0 && NewMugshotIndex >= 2 && NewMugshotIndex < 18) {
    currentCharacter = NewMugshotIndex;
    if (portrait != nullptr)
      portrait->SetTexture(characterUnlocked(currentCharacter) ? portraits[currentCharacter] : lockedTexture, 0);
    ComposeMugshotText();
    if (fileText != nullptr) fileText->SetText(fileBuffer, nullptr);
  }
}

void FrontEndGameState::CloseMugshots() { CloseSubScreen(evidence, mugshotsMenu); }

int32_t FrontEndGameState::OnMugshotsInput(GameState* owner, void*, int32_t event, COverlayMenuItem*,
                                           COverlayMenuItem*, int32_t code) {
  FrontEndGameState* s = fe(owner);
  if (event == OME_BUTTON_DOWN && code == 10) {
    if (s->descriptions[0] != nullptr) s->descriptions[0]->AnimateComponent(OVP_COLOUR, 3, 1.0f, 0.5f, 0.0f, 0);
    backSound();
    s->CloseMugshots();
  } else if (event == OME_MOVE && (code == 0 || code == 1)) {
    int32_t c = s->currentCharacter + (code == 1 ? 1 : -1);
    // The range wraps at both ends, from 17 to 2 and from 2 to 17. Locked characters are not
    // skipped; they show the locked picture and an empty text.
    if (c > 17) c = 2;
    if (c < 2) c = 17;
    s->currentCharacter = c;
    s->ComposeMugshotText();
    s->fileText->SetText(s->fileBuffer, nullptr);
    s->portrait->SetProperty(OVP_SCALE, 1.05f, 1.05f, 0, 0);
    s->portrait->FinishAnimation(OVP_SCALE);
    s->portrait->AnimateProperty(OVP_SCALE, 1, 1, 0, 0, 0.5f, 0.0f, 0, 0);
    s->portrait->SetTexture(characterUnlocked(c) ? s->portraits[c] : s->lockedTexture, 0);
    if (code == 0) FlashArrow(s->mugArrows[0], s->mugArrows[1]);
    else FlashArrow(s->mugArrows[2], s->mugArrows[3]);
    PlayMenuSound(2);
  }
  return 1;
}

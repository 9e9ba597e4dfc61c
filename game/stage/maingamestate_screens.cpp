// What the main game state puts on the screen with the overlay toolkit: the
// loading screen with its press-fire prompt, the cinematic bars, the level
// script's on-screen text and the death menu.
#include <cstdio>
#include <cstring>

#include "engine/kernel/zkernel.h"
#include "engine/kernel/zmaths.h"
#include "engine/sound/zsound.h"
#include "game/audio/musicmanager.h"
#include "game/audio/soundfxmanager.h"
#include "game/audio/speechmanager.h"
#include "game/frontend/frontend.h"
#include "game/overlay/overlaymenu.h"
#include "game/shell/bootgamestate.h"
#include "game/shell/control.h"
#include "game/shell/gamesettings.h"
#include "game/shell/resources.h"
#include "game/shell/resourcestringtable.h"
#include "game/stage/maingamestate.h"
#include "game/world/maingameworld.h"

namespace {

// Without settings the layout falls back to 640 by 480, so positions can still be worked out.
float screenWidth() { return TheGameSettings != nullptr ? float(TheGameSettings->screenWidth) : 640.0f; }
float screenHeight() { return TheGameSettings != nullptr ? float(TheGameSettings->screenHeight) : 480.0f; }

// A text of the current string table; an empty key shows nothing.
const char16_t* textOf(const char* key) {
  // Gives an empty string rather than null, so keys that BuildLoadingScreen leaves blank can go
  // straight into a text overlay.
  if (key == nullptr || key[0] == 0) return u"";
  return FeText(key);
}

// Turns a level of 0 to 255 into the 0 to 1 range of the overlay colours: 225 gives about 0.88 and
// 175 about 0.69.
constexpr float grey(int n) { return float(n) / 255.0f; }

// Takes an overlay out of its set and deletes it; the pointer is cleared.
template <typename T>
void deleteOverlay(T*& o) {
  // A null pointer is passed over, so a second call for the same member does nothing. Unlinking
  // comes before the delete so that the set's ring is not left pointing at freed memory.
  if (o == nullptr) return;
  COverlay* base = o;
  base->Unlink();
  delete base;
  o = nullptr;
}

}  // namespace

// Works in two halves: it first picks the string keys for the current act and stage, then builds
// the overlays from them. The keys are chosen and logged, and the briefing is opened, even when
// there is no overlay manager and the second half is skipped.
void MainGameGameState::BuildLoadingScreen() {
  const int32_t act = CurrentAct, stage = CurrentStage;
  static const char* const kRoman[4] = {"", "I", "II", "III"};
  auto set = [](char* out, const char* text) { std::snprintf(out, 48, "%s", text); };
  // The keys are members and not every branch below fills them all, so they are blanked first. Act
  // 6, for example, sets none, and texts of an earlier stage would otherwise show.
  for (auto& m : missionKeys) m[0] = 0;
  titleKey[0] = descriptionKey[0] = 0;
  if (act >= 1 && act <= 5) {
    std::snprintf(titleKey, sizeof titleKey, "STR_LEVEL_ACT_%d", act);
    if (stage >= 1 && stage <= 3) {
      // Act 2, stage 3 gives STR_LEVEL2_MISSIONS_3A, 3B and 3C here, and
      // STR_FRONTEND_DESC_ACT2_STAGEIII for the description.
      for (int i = 0; i < 3; ++i)
        std::snprintf(missionKeys[i], 48, "STR_LEVEL%d_MISSIONS_%d%c", act, stage, 'A' + i);
      std::snprintf(descriptionKey, sizeof descriptionKey, "STR_FRONTEND_DESC_ACT%d_STAGE%s", act, kRoman[stage]);
      // With an active checkpoint the mission lines name the boss instead. Four stages get a
      // single line and have the other two blanked, while act 5 stage 2 replaces all three. Other
      // stages keep their ordinary missions.
      if (CheckpointActive) {
        const char* boss = nullptr;
        if (act == 1 && stage == 3) boss = "STR_MISSION_BOSS_GRELL";
        if (act == 2 && stage == 3) boss = "STR_MISSION_BOSS_SOLENKA";
        if (act == 4 && stage == 2) boss = "STR_MISSION_BOSS_BORSK";
        if (act == 5 && stage == 3) boss = "STR_MISSION_BOSS_CASTREL";
        if (boss != nullptr) {
          set(missionKeys[0], boss);
          missionKeys[1][0] = missionKeys[2][0] = 0;
        } else if (act == 5 && stage == 2) {
          set(missionKeys[0], "STR_MISSION_BOSS_TAMSK1");
          set(missionKeys[1], "STR_MISSION_BOSS_TAMSK2");
          set(missionKeys[2], "STR_MISSION_BOSS_TAMSK3");
        }
      }
    } else {
      // The act's title is already set at this point, so an unknown stage shows the title with
      // empty description and mission lines.
      zkPrintf("ERROR: Unknown stage [%d] for level [%d]\n", stage, act);
    }
    // An act's first stage opens with the captain's spoken briefing.
    if (stage == 1) OpenBriefing(act);
  } else if (act == 6) {
    // The debriefing office shows no texts.
  } else if (act == 7) {
    set(missionKeys[0], "STR_TARGET_RANGE_MISSION1");
    set(missionKeys[1], "STR_TARGET_RANGE_MISSION2");
    set(missionKeys[2], "STR_TARGET_RANGE_MISSION3");
    set(descriptionKey, "STR_LEVEL_NAME_TARGET_RANGE");
  } else {
    set(missionKeys[0], "STR_LEVEL5_MISSIONS_1");
    set(titleKey, "STR_LEVEL_ACT_5");
    set(descriptionKey, "STR_LEVEL_NAME_5");
  }
  zkPrintf("MainGameGameState::BuildLoadingScreen: act %d stage %d: \"%s\" \"%s\" \"%s\"\n", act, stage, titleKey,
           descriptionKey, missionKeys[0]);
  if (overlayManager == nullptr) return;

  // The numbers below are in an unscaled layout whose origin is the middle of the screen; sx and
  // sy bring them to the real resolution.
  const float sx = FeScaleX(), sy = FeScaleY();
  const float w = screenWidth(), h = screenHeight();
  loadingSet = new COverlaySet(0, "LoadingSet", 3);
  if (loadingSet == nullptr) return;
  overlayManager->AddSet(loadingSet);
  // Each creation is tested: an element the heap cannot hold is left out.
  auto add = [this](COverlay* o) {
    if (o != nullptr) loadingSet->AddOverlay(o);
  };
  const float g225 = grey(225), g175 = grey(175);
  actTitle = new COverlayText(-238.0f * sx, 65.0f * sy, textOf(titleKey), GameFont, g225, g225, g225, 1.0f, 32, 160,
                              1, 1, 1);
  add(actTitle);
  if (actTitle != nullptr) actTitle->SetProperty(OVP_SCALE, sx, sy, 0, 0);
  stageDescription = new COverlayText(-203.0f * sx, 65.0f * sy, textOf(descriptionKey), GameFont, g175, g175, g175,
                                      1.0f, 33, 160, 1, 1, 1);
  add(stageDescription);
  if (stageDescription != nullptr) stageDescription->SetProperty(OVP_SCALE, 0.85f * sx, 0.85f * sy, 0, 0);
  for (int i = 0; i < 3; ++i) {
    // The lines go down the screen in steps of 32: -65, -97 and -129 before scaling.
    missionLines[i] = new COverlayText(-180.0f * sx, (-65.0f - 32.0f * float(i)) * sy, textOf(missionKeys[i]),
                                       GameFont, g225, g225, g225, 1.0f, 33, 32, 1, 1, 1);
    add(missionLines[i]);
    if (missionLines[i] != nullptr) missionLines[i]->SetProperty(OVP_SCALE, 0.85f * sx, 0.85f * sy, 0, 0);
  }
  logo = new COverlayImage(-150.0f * sx, 25.0f * sy, 256.0f * sx, 64.0f * sy,
                           FeTexture("loading\\logo.bmp", "general\\effects"), g225, g225, g225, 1.0f, 32, 0);
  add(logo);
  loadingTitle = new COverlayText(-150.0f * sx, -20.0f * sy, textOf("STR_TITLE_LOADING_3"), GameFont, 1.0f, 0.4f,
                                  0.0f, 1.0f, 32, 32, 1, 1, 1);
  add(loadingTitle);
  // Lies exactly on the loading title but starts with alpha 0. UpdateLoadingPrompt later fades one
  // out and the other in, so the two positions have to stay equal.
  prompt = new COverlayText(-150.0f * sx, -20.0f * sy, textOf("STR_MENU_FIRE_PC"), GameFont, 1.0f, 0.4f, 0.0f, 0.0f,
                            32, 32, 1, 1, 1);
  add(prompt);
  // Width and height both use sx, which keeps the disc round when the two scales differ.
  disc = new COverlayImage(-220.0f * sx, -160.0f * sy, 40.0f * sx, 40.0f * sx,
                           FeTexture("loading_cd.bmp", "general\\spindisc"), 1, 1, 1, 1, 32, 0);
  add(disc);
  // One full turn, to minus two pi, ends at the angle it began with, so the cycle repeats without
  // a visible jump.
  if (disc != nullptr) disc->AnimateProperty(OVP_ROTATION, 0, 0, -6.2831855f, 0, 0.4f, 0.0f, 1, OKF_CYCLE);
  // Black bars above and below the middle band. With a height of 480 and sy 1 the upper one is 115
  // tall and reaches from 240 down to 125; the lower one fills the half below 0.
  add(new COverlayImage(0.0f, h / 2.0f, w, h / 2.0f - 125.0f * sy, nullptr, 0, 0, 0, 1, OVF_ANCHOR_TOP, 0));
  add(new COverlayImage(0.0f, -h / 2.0f, w, h / 2.0f, nullptr, 0, 0, 0, 1, OVF_ANCHOR_BOTTOM, 0));
  ResourceTexture* border = FeTexture("loading\\topborder.bmp", "general\\effects");
  // The borders hide the bars' edges: with both scales 1 this one spans 150 to 90 across the edge
  // at 125, and the next spans -30 to 30 across the edge at 0.
  add(new COverlayImage(0.0f, 150.0f * sy, w, 60.0f * sx, border, 1, 1, 1, 1, OVF_ANCHOR_TOP, 0));
  add(new COverlayImage(0.0f, -30.0f * sy, w, 60.0f * sx, border, 1, 1, 1, 1, OVF_ANCHOR_BOTTOM, 6));
  COverlayImage* noise = nullptr;
  AddAnimatedBackdrop(FeTexture("loading\\darknoise2.bmp", "general\\effects"), loadingSet, &noise, 700.0f * sx,
                      700.0f * sy);
  if (noise != nullptr) {
    noise->SetPropertyComponent(OVP_POSITION, 1, 50.0f * sy);
    noise->SetTextureScale(4.0f, 4.0f);
  }
  // Two different strips out of three, drawn with the engine's generator.
  static const char* const kStrips[3] = {"loading\\loaderorange01.bmp", "loading\\loaderorange02.bmp",
                                         "loading\\loaderorange03.bmp"};
  // The second draw is repeated until it differs: with first 1, a second 1 is drawn again, while 0
  // or 2 is kept.
  const int first = zRandom() % 3;
  int second = zRandom() % 3;
  while (second == first) second = zRandom() % 3;
  // Remembers the front of the ring. If it is unchanged after the call no strip was added, and the
  // front overlay would be some other element.
  COverlay* before = loadingSet->ring.next;
  AddScrollerStripsRight(loadingSet, FeTexture(kStrips[first], "general\\effects"),
                         FeTexture(kStrips[second], "general\\effects"), 64.0f * sy, 128.0f * sy, 0.0f, 0.0f);
  // The strips are the two overlays just added, newest first.
  if (loadingSet->ring.next != before) {
    // The cast gives null for an overlay that is no scroller, as when only one strip could be
    // added. UpdateLoadingPrompt tests each pointer for that reason.
    strips[1] = dynamic_cast<COverlayScroller*>(loadingSet->ring.next);
    strips[0] = dynamic_cast<COverlayScroller*>(loadingSet->ring.next->next);
  }
}

// Creates the two sets used during play. The text set starts empty: DisplayOnScreenText fills it
// and PruneOnScreenText clears it out.
void MainGameGameState::BuildScreens() {
  if (overlayManager == nullptr) return;
  const float w = screenWidth(), h = screenHeight();
  cinematicSet = new COverlaySet(0, "CinematicSet", 3);
  if (cinematicSet != nullptr) {
    overlayManager->AddSet(cinematicSet);
    cinematicSet->AddOverlay(new COverlayImage(0.0f, h / 2.0f, w, 40.0f, nullptr, 0, 0, 0, 1, 40, 0));
    cinematicSet->AddOverlay(new COverlayImage(0.0f, -h / 2.0f, w, 40.0f, nullptr, 0, 0, 0, 1, 36, 0));
    // The bars are created opaque, so the whole set is faded to nothing at once and stays unseen
    // until it is faded in.
    cinematicSet->FadeTo(0.0f, 0.0f, 0.0f);
  }
  helpTextSet = new COverlaySet(0, "HelpText", 3);
  if (helpTextSet != nullptr) overlayManager->AddSet(helpTextSet);
}

// Step 17 of the update: the loading title gives way to the pulsing prompt.
void MainGameGameState::UpdateLoadingPrompt() {
  // The handover starts only while the title is fully opaque. Once its fade has lowered the alpha
  // below 1.0, later updates pass over this block and do not restart the animations.
  if (loadingTitle != nullptr && loadingTitle->props[OVP_COLOUR][3] == 1.0f) {
    loadingTitle->AnimateComponent(OVP_COLOUR, 3, 0.0f, 0.5f, 0.0f, 0);
    if (prompt != nullptr) prompt->AnimateComponent(OVP_COLOUR, 3, 1.0f, 0.5f, 0.0f, 0);
    if (disc != nullptr) disc->AnimateComponent(OVP_COLOUR, 3, 0.0f, 1.0f, 0.0f, 0);
    for (COverlayScroller* s : strips)
      if (s != nullptr) s->speed = 0.0001f;
    if (!LoadingFinished) zkPrintf("MainGameGameState::UpdateManagers: loaded; press fire to start\n");
    // Besides reporting the end of loading, the flag keeps the log line from being repeated.
    LoadingFinished = 1;
  } else if (loadingTitle == nullptr && !LoadingFinished) {
    // Without a title overlay there is no alpha to test, so the flag is set directly; otherwise
    // loading would never count as finished.
    zkPrintf("MainGameGameState::UpdateManagers: loaded; press fire to start\n");
    LoadingFinished = 1;
  }
  if (world == nullptr || world->state != WORLD_LOADED || prompt == nullptr) return;
  // The pulse waits until the prompt has fully faded in. Both colour animations below end with
  // alpha 1.0, because a lower value would stop the pulse at this test.
  if (prompt->props[OVP_COLOUR][3] != 1.0f) return;
  const float scale = prompt->props[OVP_SCALE][0];
  // The pulse alternates between two phases: at scale 1.0 it grows towards 1.1, and at 1.1 it
  // shrinks back. The exact comparisons work because an animation ends on its target value, so
  // each half starts only when the one before has finished.
  if (promptPhase == 0 && scale == 1.0f) {
    prompt->StopAnimation(OVP_SCALE);
    prompt->StopAnimation(OVP_COLOUR);
    prompt->AnimateProperty(OVP_SCALE, 1.1f, 1.1f, 1.1f, 1.0f, 0.1f, 0.75f, 0, 0);
    prompt->AnimateProperty(OVP_COLOUR, 1.0f, 0.64f, 0.0f, 1.0f, 0.1f, 0.75f, 0, 0);
    promptPhase = 1;
  } else if (promptPhase == 1 && scale == 1.1f) {
    prompt->AnimateProperty(OVP_SCALE, 1.0f, 1.0f, 1.0f, 1.0f, 0.75f, 0.0f, 0, 0);
    prompt->AnimateProperty(OVP_COLOUR, 1.0f, 0.4f, 0.0f, 1.0f, 0.75f, 0.0f, 0, 0);
    promptPhase = 0;
  }
}

// Shows a new line at -100 and pushes the older ones up by 30, each losing 0.2 of its alpha. After
// two further calls the first line stands at -40 and has lost 0.4, on top of its own fade.
void MainGameGameState::DisplayOnScreenText(const char16_t* text) {
  if (helpTextSet == nullptr) return;
  // The ring is circular and the set's own link marks its end. The root and overlays that are not
  // text are left where they are.
  for (COverlay* o = helpTextSet->ring.next; o != &helpTextSet->ring; o = o->next) {
    if (o == helpTextSet->root || dynamic_cast<COverlayText*>(o) == nullptr) continue;
    o->SetPropertyComponent(OVP_POSITION, 1, o->props[OVP_POSITION][1] + 30.0f);
    o->SetPropertyComponent(OVP_COLOUR, 3, o->props[OVP_COLOUR][3] - 0.2f);
  }
  auto* line = new COverlayText(0.0f, -100.0f, text != nullptr ? text : u"", GameFont, 1.0f, 1.0f, 1.0f, 1.0f, 32, 32,
                                1.0f, 1.0f, 1.0f);
  if (line == nullptr) return;
  helpTextSet->AddOverlay(line);
  // Every line is sent towards alpha 0 as soon as it is added; reaching it is what lets
  // PruneOnScreenText delete the line.
  line->AnimateComponent(OVP_COLOUR, 3, 0.0f, 1.0f, 5.0f, 0);
}

// Deletes the lines that have faded out. The next link is read before the delete, since the
// current overlay is gone afterwards.
void MainGameGameState::PruneOnScreenText() {
  if (helpTextSet == nullptr) return;
  for (COverlay* o = helpTextSet->ring.next; o != &helpTextSet->ring;) {
    COverlay* following = o->next;
    // Alpha alone is not enough: five newer lines can dim a line to about 0 while its own fade is
    // still pending, so it is kept until the animation ends.
    if (o != helpTextSet->root && o->props[OVP_COLOUR][3] <= 0.0f && !o->IsAnimating(OVP_COLOUR)) {
      o->Unlink();
      delete o;
    }
    o = following;
  }
}

// Sets the reason and lifts the block that ShowDeathMenu sets, but does not open the menu itself.
// Reason 4 is the last index ShowDeathMenu accepts.
void MainGameGameState::FailMission() {
  DeathReason = 4;
  deathMenuBlocked = 0;
}

// Opens the death menu once. While a page exists, the block is set, a screen fade is running or
// there is no overlay manager, it returns without changing anything, so it can be called again
// later. After that it switches the world's state, builds the menu, reduces the loading screen to
// a backdrop and silences the sound.
void MainGameGameState::ShowDeathMenu(int32_t reason) {
  if (deathPage != nullptr || deathMenuBlocked != 0) return;
  if (screenFade != nullptr && screenFade->phase != ScreenFade::PHASE_DONE) return;
  if (overlayManager == nullptr) return;
  if (screenFade != nullptr) screenFade->FadeTo(0.0f, 1.0f, 0, 0.0f);
  if (world != nullptr) world->SetState(WORLD_DEATHMENU);
  if (TheGameSettings != nullptr) {
    TheGameSettings->targetSaturation = 128.0f;
    TheGameSettings->saturationRate = 1.0f;
  }
  const float sx = FeScaleX(), sy = FeScaleY();
  deathPage = new MenuPage(2);
  if (deathPage == nullptr) return;
  auto* menu = new COverlayMenu(this, nullptr, &MainGameGameState::OnDeathMenu, 0, "DeathMenu", 11);
  if (menu == nullptr) return;
  deathPage->menu = menu;
  overlayManager->AddSet(menu);
  overlayManager->BringSetToFront(menu);
  // The items are invisible squares: the highlight greys them without showing them.
  const float zero[4] = {0, 0, 0, 1}, one[4] = {1, 1, 1, 1}, light[4] = {0.9f, 0.9f, 0.9f, 0.0f};
  menu->SetHighlightStyle(0, zero, one, zero, light, one, one, 0.3f, 0.0f, 0);
  for (int i = 0; i < 2; ++i) {
    deathPage->items[i] = new COverlayImageItem(i, -100.0f * sx, (-20.0f - 30.0f * float(i)) * sy, 40.0f * sx,
                                                40.0f * sy, nullptr, 1, 1, 1, 0, 0, 0);
  }
  // A reason outside 0 to 4 uses the first text: 7 gives entry 0, and so does -1.
  const char* keys[3] = {DeathReasonKeys[reason >= 0 && reason < 5 ? reason : 0], "STR_WHODEAD_RESTART",
                         "STR_WHODEAD_QUIT"};
  static const float kTextY[3] = {-10.0f, -50.0f, -80.0f};
  for (int i = 0; i < 3; ++i)
    deathTexts[i] = new COverlayText(-100.0f * sx, kTextY[i] * sy, textOf(keys[i]), GameFont, 0.9f, 0.9f, 0.9f, 1.0f,
                                     33, 160, 1, 1, 1);
  // The first text is the heading, so the labels are shifted by one: item 0 goes with text 1 and
  // item 1 with text 2.
  for (int i = 0; i < 2; ++i) deathPage->labels[i] = deathTexts[i + 1];
  COverlayMenuItem* a = deathPage->items[0];
  COverlayMenuItem* b = deathPage->items[1];
  if (a != nullptr && b != nullptr) {
    // Each item has the other as both of its neighbours, so moving either way from one reaches the
    // other.
    menu->AddItem(a, b, b, nullptr, nullptr);
    menu->AddItem(b, a, a, nullptr, nullptr);
    menu->SelectItem(a);
  }
  for (COverlayText* t : deathTexts)
    if (t != nullptr) menu->AddOverlay(t);
  // Restart is selected first, so it gets the tall scale at once and quit the smaller, darker
  // look. These match the end values in HighlightDeathMenuItem and have to be changed together
  // with them.
  if (deathTexts[1] != nullptr) deathTexts[1]->SetProperty(OVP_SCALE, 1.2f * sx, 1.5f * sy, 0, 0);
  if (deathTexts[2] != nullptr) {
    deathTexts[2]->SetProperty(OVP_SCALE, 1.2f * sx, 1.2f * sy, 0, 0);
    deathTexts[2]->SetProperty(OVP_COLOUR, grey(175), grey(175), grey(175), 1.0f);
  }
  if (deathTexts[0] != nullptr) deathTexts[0]->SetProperty(OVP_SCALE, 1.5f * sx, 1.5f * sy, 0, 0);
  // Two faint copies of the selected item's text shake around it.
  for (COverlayText*& echo : deathEchoes) {
    echo = new COverlayText(-100.0f * sx, -50.0f * sy, textOf("STR_WHODEAD_RESTART"), GameFont, 0.9f, 0.9f, 0.9f,
                            0.2f, 33, 160, 1, 1, 1);
    if (echo == nullptr) continue;
    menu->AddOverlay(echo);
    echo->SetProperty(OVP_SCALE, 1.2f * sx, 1.5f * sy, 0, 0);
  }
  ShakeOverlays(deathEchoes[0], deathEchoes[1]);
  // The death screen reuses the loading screen's backdrop, without its texts.
  if (loadingSet != nullptr) {
    const float w = screenWidth(), h = screenHeight();
    auto* black = new COverlayImage(0.0f, -40.0f, w + 50.0f * sx, h + 50.0f * sy, nullptr, 0, 0, 0, 1, 0, 0);
    if (black != nullptr) loadingSet->AddOverlay(black);
    // Brings the loading set back at once, with no fade time; the black image added before it is a
    // little larger than the screen.
    loadingSet->FadeTo(1.0f, 0.0f, 0.0f);
  }
  // The menu takes input once it has faded in.
  menu->EnableInput();
  // The same 2 seconds as the fade to full below, so a press made while the menu is still faint
  // does not choose anything.
  menu->SetInputDelay(2.0f);
  menu->FadeTo(0.0f, 0.0f, 0.0f);
  menu->FadeTo(1.0f, 2.0f, 0.0f);
  // The pointers are cleared as well as the overlays deleted. UpdateLoadingPrompt would otherwise
  // go on animating a deleted prompt; with null it stops.
  deleteOverlay(prompt);
  for (COverlayText*& m : missionLines) deleteOverlay(m);
  deleteOverlay(stageDescription);
  deleteOverlay(actTitle);
  deathMenuBlocked = 1;
  // The line being spoken goes with the death; its end must not bring the
  // music back up, so the fade comes after it.
  if (TheSpeechManager != nullptr) TheSpeechManager->InterruptConversation();
  if (TheMusicManager != nullptr) TheMusicManager->FadeToVolume(0.0f);
  zsStopAllSamples();
  zkPrintf("MainGameGameState::ShowDeathMenu: reason %d\n", reason);
}

// Moves the highlight: the old text shrinks and darkens, the new one grows and brightens, and the
// two echoes jump to the new text.
void MainGameGameState::HighlightDeathMenuItem(COverlayMenuItem* item, COverlayMenuItem* old) {
  const float sx = FeScaleX(), sy = FeScaleY();
  // Finds the visible text of an invisible item. An unknown or null item gives null, and the
  // callers then skip that part.
  auto textOfItem = [this](COverlayMenuItem* i) -> COverlayText* {
    if (deathPage == nullptr || i == nullptr) return nullptr;
    return i == deathPage->items[0] ? deathTexts[1] : (i == deathPage->items[1] ? deathTexts[2] : nullptr);
  };
  if (COverlayText* t = textOfItem(old)) {
    t->AnimateProperty(OVP_SCALE, 1.2f * sx, 1.2f * sy, 0, 0, 0.3f, 0.0f, 0, 0);
    t->AnimateProperty(OVP_COLOUR, grey(175), grey(175), grey(175), 1.0f, 0.3f, 0.0f, 0, 0);
  }
  COverlayText* now = textOfItem(item);
  for (COverlayText* echo : deathEchoes) {
    if (echo == nullptr) continue;
    // The echo is made invisible before its text and place change, so the jump is not seen; it
    // then fades back in to 0.2.
    echo->SetPropertyComponent(OVP_COLOUR, 3, 0.0f);
    if (now != nullptr) {
      echo->SetText(now->text, nullptr);
      const float* p = now->props[OVP_POSITION];
      echo->SetProperty(OVP_POSITION, p[0], p[1], p[2], p[3]);
    }
    echo->AnimateComponent(OVP_COLOUR, 3, 0.2f, 0.3f, 0.0f, 0);
  }
  ShakeOverlays(deathEchoes[0], deathEchoes[1]);
  if (now != nullptr) {
    now->AnimateProperty(OVP_COLOUR, grey(225), grey(225), grey(225), 1.0f, 0.3f, 0.0f, 0, 0);
    now->AnimateProperty(OVP_SCALE, 1.2f * sx, 1.5f * sy, 0, 0, 0.3f, 0.0f, 0, 0);
  }
}

// Menu callback that returns 1 on every path. A choice is only recorded in deathAction together
// with a delay of 1.5.
int32_t MainGameGameState::OnDeathMenu(GameState* owner, void*, int32_t event, COverlayMenuItem* a,
                                       COverlayMenuItem* b, int32_t channel) {
  auto* s = static_cast<MainGameGameState*>(owner);
  if (s == nullptr || s->deathPage == nullptr) return 1;
  // The mask keeps the index within 0 to 3: a value of 5 would use controller 1.
  Controller& c = Controllers[CurrentController & 3];
  if (event == OME_MOVE) {
    // In a move, a is the item being left and b the one reached, so they are passed on in reverse
    // order.
    if (a != b) s->HighlightDeathMenuItem(b, a);
    return 1;
  }
  if (event != OME_BUTTON_DOWN) return 1;
  if (channel == 18) {
    // The first choice stands: further presses are ignored while an action is recorded. The
    // lockouts last as long as the delay, 1.5.
    if (s->deathAction != 0) return 1;
    c.LockOutAllChannels(1.5f);
    c.LockOutSticks(1.5f);
    s->deathActionDelay = 1.5f;
    if (TheSoundFXManager != nullptr) TheSoundFXManager->PlaySample(0, 1.0f);
    if (b == s->deathPage->items[0]) {
      s->deathAction = 1;
      zkPrintf("MainGameGameState::OnDeathMenu: restart\n");
    } else if (b == s->deathPage->items[1]) {
      s->deathAction = 2;
      // Quitting gives up the checkpoint. Restart leaves it set, so BuildLoadingScreen can show
      // the boss lines again.
      CheckpointActive = 0;
      zkPrintf("MainGameGameState::OnDeathMenu: quit\n");
    }
  } else if (channel == 19) {
    // This channel chooses nothing here; it is only locked for a moment.
    c.LockOutChannel(19, 0.35f);
  }
  return 1;
}

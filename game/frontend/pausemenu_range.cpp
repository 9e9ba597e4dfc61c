// The target range's pages of the pause menu: the challenge list with the
// medal beside each challenge, the intro page of the chosen challenge and the
// outro page with the medal a finished challenge won. The range's manager
// opens them through the main game's pause.
#include "engine/kernel/zkernel.h"
#include "engine/kernel/zresource.h"
#include "game/audio/soundfxmanager.h"
#include "game/characters/player.h"
#include "game/characters/weaponsystem.h"
#include "game/entities/targetrange.h"
#include "game/frontend/pausemenu.h"
#include "game/overlay/overlayelements.h"
#include "game/overlay/overlaymenu.h"
#include "game/overlay/overlayset.h"
#include "game/shell/bootgamestate.h"
#include "game/shell/control.h"
#include "game/shell/gameresource.h"
#include "game/shell/gamestats.h"
#include "game/shell/resourceactor.h"
#include "game/shell/resources.h"

namespace {

// Runs the target range's menu cycle: challenge list, intro, play, outro and back to the list. A
// choice in the list writes the mode and challenge into TheTargetRange and either ends the pause
// or puts up the intro, whose button ends it. After a challenge the outro reads the result from
// the same object, and its button opens the list again. Only the list is a MenuPage; intro and
// outro are plain overlay menus, so ChangePage is given null in their place. LoadMedalTextures has
// to run before BuildChallengePage, which hands the textures to the medals.
constexpr int32_t kAccept = 18, kFire = 15;
constexpr int32_t kChallenges = 13;
// Item 0 is the training, items 1 to 13 are challenges 0 to 12, and item 14 leaves the range.
constexpr int32_t kChallengeItems = 15;
constexpr int32_t kRangeCheat = 2;

// Indexed by challenge number, in the same order as the grades in the totals record. The order is
// not by weapon: PISTOL3 is challenge 10. Moving an entry would put names beside the wrong grades.
const char* const kChallengeNames[kChallenges] = {
    "PISTOL1",       "PISTOL2",       "MAGNUM1",   "MAGNUM2", "SHOTGUN1", "SHOTGUN2",   "MACHINEGUN1",
    "MACHINEGUN2",   "ASSAULTRIFLE1", "ASSAULTRIFLE2", "PISTOL3", "MAGNUM3", "SNIPERRIFLE"};

void playSound(int32_t generic) {
  if (TheSoundFXManager != nullptr) TheSoundFXManager->PlaySample(generic, 1.0f);
}
Controller& controller() { return Controllers[CurrentController & 3]; }

// Reads the record afresh on each call. The challenge must be 0 to 12, since nothing is checked
// here.
int32_t gradeOf(int32_t challenge) { return GameTotalsRecord().words[GSW_CHALLENGES + challenge]; }

// "STR_TR_MENU_%s" of a challenge's bare name.
const char16_t* challengeText(int32_t challenge) {
  char key[48];
  // A number outside the table falls back to entry 0, so -1 gives "STR_TR_MENU_PISTOL1". The
  // longest name makes a key of 25 characters, well within the 48.
  std::snprintf(key, sizeof key, "STR_TR_MENU_%s", kChallengeNames[challenge < 0 || challenge >= kChallenges ? 0 : challenge]);
  return FeText(key);
}

// The medal text of a grade: 5 or more platinum, 4 gold, 3 silver, 2 bronze, else none.
const char* medalKey(int32_t grade) {
  if (grade >= 5) return "STR_CHA_PLATINUM";
  if (grade == 4) return "STR_CHA_GOLD";
  if (grade == 3) return "STR_CHA_SILVER";
  if (grade == 2) return "STR_CHA_BRONZE";
  return "STR_CHA_NONE";
}

// A centred outlined text, white and transparent, scaled 1.2, that fades in
// over 1.0 s after `delay`.
void addFadingText(COverlayMenu* menu, float y, const char16_t* text, float delay) {
  const float sx = FeScaleX(), sy = FeScaleY();
  auto* t = new COverlayText(0.0f, y * sy, text, GameFont, 1, 1, 1, 0, OVF_BLEND0, OTF_OUTLINE, 1, 1, 1);
  menu->AddOverlay(t);
  t->SetProperty(OVP_SCALE, 1.2f * sx, 1.2f * sy, 0, 0);
  t->AnimateComponent(OVP_COLOUR, 3, 1.0f, 1.0f, delay, 0);
}

void hideCrosshair() {
  PlayerEntity* hero = ControlledHero();
  // There may be no hero or no crosshair set yet; then there is nothing to hide.
  if (hero != nullptr && hero->crosshair.crosshairSet != nullptr)
    hero->crosshair.crosshairSet->AnimateRoot(OVP_COLOUR, 1, 1, 1, 0, 0.0f, 0.0f, 0, 0);
}

// The hero gets his first weapon back, straight into the hand; a second one
// is taken away. A swap begun here would holster the first weapon at its
// holster event with the second already gone, and the next challenge would
// start with nothing in the hand.
void giveBackFirstWeapon() {
  PlayerEntity* hero = ControlledHero();
  if (hero == nullptr) return;
  hero->DropSecondWeapon();
  // The display lets go of the weapon just deleted.
  if (TheHeroDisplay() != nullptr) TheHeroDisplay()->RefreshWeapon();
}

}  // namespace

void PauseMenu::LoadMedalTextures() {
  static const char* const kMedals[6] = {nullptr, nullptr, "bronze01.bmp", "silver01.bmp", "gold01.bmp",
                                         "platinum01.bmp"};
  // Starts at 2, the lowest grade with a medal, and leaves entries 0 and 1 null.
  for (int32_t g = 2; g < 6; ++g) medalTextures[g] = FeTexture(kMedals[g], "general\\targetrange");
}

// Deletes the overlays first and releases the textures they draw with last. Each pointer tested or
// deleted here is nulled, so a second call finds nothing to do.
void PauseMenu::FreeTargetRangePages() {
  if (challengePage != nullptr) {
    delete challengePage->menu;
    delete challengePage;
    challengePage = nullptr;
  }
  delete medalSet;
  medalSet = nullptr;
  delete introMenu;
  introMenu = nullptr;
  delete outroMenu;
  outroMenu = nullptr;
  // The loop variable is a reference, so the null is written into the array itself. Entries 0 and
  // 1 are null already and skip the release.
  for (ResourceTexture*& t : medalTextures) {
    if (t != nullptr && TheGameResourceManager != nullptr) TheGameResourceManager->Release(t);
    t = nullptr;
  }
}

void PauseMenu::BuildChallengePage() {
  const float sx = FeScaleX(), sy = FeScaleY();
  // The medals have a set of their own, so they can be shown and hidden apart from the list's
  // menu.
  medalSet = new COverlaySet(0, "MedalOverlaySet", OSF_VISIBLE | OSF_UPDATED | OSF_PAUSED_UPDATE);
  owner->overlayManager->AddSet(medalSet);
  owner->overlayManager->BringSetToFront(medalSet);
  challengePage = BuildPage(kChallengeItems, "challenge", &PauseMenu::OnChallengePageInput);
  MenuPage* page = challengePage;
  static const float kRowY[7] = {55, 30, 5, -20, -45, -70, -95};
  for (int32_t i = 0; i < kChallengeItems; ++i) {
    float x = 0.0f, y = -120.0f;
    // Items 0 to 6 fill the left column, 7 to 13 the right one, and item 14 sits alone below in
    // the middle. Item 9, for example, is at x = 70 in row 9 % 7 = 2, so y = 5.
    if (i < 14) {
      x = i < 7 ? -100.0f : 70.0f;
      y = kRowY[i % 7];
    }
    // The item has no size or texture; the label made next is what the player sees.
    page->items[i] = new COverlayImageItem(i, x * sx, y * sy, 0.0f, 0.0f, nullptr, 1, 1, 1, 0, OVF_BLEND0, 0);
    // Item i stands for challenge i - 1. One with grade 0 is still locked, and its name is hidden
    // behind question marks.
    const char16_t* text = nullptr;
    if (i == 0) text = FeText("STR_TR_MENU_TRANING");
    else if (i == 14) text = FeText("STR_TR_MENU_QUIT");
    else text = gradeOf(i - 1) != 0 ? challengeText(i - 1) : u"?????";
    const uint32_t flags = i == 14 ? OVF_BLEND0 : OVF_BLEND0 | OVF_ANCHOR_LEFT;
    page->labels[i] = new COverlayText(x * sx, (i == 14 ? -125.0f : y) * sy, text, GameFont, 0.9f, 0.9f, 0.9f, 1.0f,
                                       flags, 0xA0, 1, 1, 1);
  }
  COverlayMenuItem* const* it = page->items;
  // Up and down run through a column and wrap. The left column takes in item 14 on its way round,
  // while the right one closes on itself, from 13 to 7. Left and right cross by 7, so item 3 and
  // item 10 lead to each other. A null neighbour means there is no move that way.
  for (int32_t i = 0; i < kChallengeItems; ++i) {
    COverlayMenuItem *up = nullptr, *down = nullptr, *left = nullptr, *right = nullptr;
    if (i == 0) up = it[14], down = it[1], right = it[7];
    else if (i <= 5) up = it[i - 1], down = it[i + 1], right = it[i + 7];
    else if (i == 6) up = it[5], down = it[14], right = it[13];
    else if (i == 7) up = it[13], down = it[8], left = it[0];
    else if (i <= 12) up = it[i - 1], down = it[i + 1], left = it[i - 7];
    else if (i == 13) up = it[12], down = it[7], left = it[6];
    else up = it[6], down = it[0];
    page->menu->AddItem(it[i], up, down, left, right);
  }
  page->menu->SelectItem(it[0]);
  // Locks the same challenges that were given question marks above. Items 0 and 14 are left out,
  // so training and leaving can always be chosen.
  for (int32_t k = 1; k <= kChallenges; ++k)
    if (gradeOf(k - 1) == 0) it[k]->SetSelectable(0, 0.0f);
  FinishLabels(page);
  page->menu->SetRepeatDelays(0.05f, 0.3f);
  page->menu->Hide(0.0f, 0.0f);
  page->menu->DisableInput();
  for (int32_t k = 1; k <= kChallenges; ++k) {
    const int32_t grade = gradeOf(k - 1);
    // Each medal sits 12.5 units to the left of its label's column: -112.5 beside -100 and 57.5
    // beside 70. Item 7 is the first of the right column, hence k < 7.
    const float x = k < 7 ? -112.5f : 57.5f;
    // Below grade 2 the medal has width 0 and no texture, so nothing shows, yet every challenge
    // still has its entry in medalImages.
    auto* medal = new COverlayImage(x * sx, kRowY[k % 7] * sy, (grade >= 2 ? 25.0f : 0.0f) * sx, 25.0f * sy,
                                    grade >= 2 && grade <= 5 ? medalTextures[grade] : nullptr, 1, 1, 1, 1,
                                    OVF_BLEND0, 0);
    medalSet->AddOverlay(medal);
    medalImages[k - 1] = medal;
  }
  // Stays hidden until OpenTargetRangeMenu shows it together with the list.
  medalSet->Hide(0.0f, 0.0f);
}

void PauseMenu::OpenTargetRangeMenu() {
  // Without a built list there is nothing to open, and the main page is left as it is.
  if (challengePage == nullptr) return;
  // The main page is put away at once by hand, because ChangePage is told below that no page is
  // leaving.
  if (mainPage != nullptr) {
    mainPage->menu->Hide(0.0f, 0.0f);
    mainPage->menu->DisableInput();
  }
  ChangePage(nullptr, challengePage, 0.0f);
  if (title != nullptr) title->SetText(FeText("STR_TR_MENU_TITLE"), nullptr);
  if (medalSet != nullptr) medalSet->Show(1.0f, 0.0f);
  hideCrosshair();
  zkPrintf("PauseMenu: the challenge list is open\n");
}

int32_t PauseMenu::OnChallengePageInput(GameState* owner, void* user, int32_t event, COverlayMenuItem* a,
                                        COverlayMenuItem* b, int32_t code) {
  auto* self = static_cast<PauseMenu*>(user);
  if (self == nullptr || owner == nullptr) return 1;
  MenuPage* page = self->challengePage;
  if (event == OME_MOVE) {
    playSound(2);
    self->MoveHighlight(self->IndexOf(page, a), self->IndexOf(page, b), page, 0.0f);
    return 1;
  }
  // Only accept does anything here; the way out is item 14.
  if (event != OME_BUTTON_DOWN || code != kAccept) return 1;
  // The intro takes accept too, so without the lock this same press could start the challenge
  // before its text is seen.
  controller().LockOutChannel(kAccept, 0.35f);
  const int32_t item = self->IndexOf(page, b);
  TargetRange* range = TheTargetRange;
  if (item == 0) {
    if (range != nullptr) {
      // The mode is set before the pause ends, so the range already knows what to run when the
      // game goes on.
      range->mode = TRS_TRAINING;
      range->trainingStep = 0;
    }
    zkPrintf("PauseMenu: the training\n");
    owner->Unpause(1);
  } else if (item == 14) {
    zkPrintf("PauseMenu: leaving the target range\n");
    PauseMenuEndStage(owner);
  } else if (item >= 1 && item <= kChallenges) {
    // The range gets its mode now, but the pause lasts until the intro's button is pressed.
    if (range != nullptr) {
      range->mode = TRS_CHALLENGE_RUNNING;
      range->challengePhase = 0;
      range->challenge = item - 1;
    }
    // Must be set before the intro is built, which takes the name and the previous grade from it.
    self->chosenChallenge = item - 1;
    zkPrintf("PauseMenu: challenge %d chosen\n", item - 1);
    self->BuildTargetRangeIntro();
    playSound(1);
  }
  return 1;
}

void PauseMenu::BuildTargetRangeIntro() {
  if (title != nullptr) title->AnimateComponent(OVP_COLOUR, 3, 0.0f, 1.0f, 0.0f, 0);
  // One intro is kept at a time: the one from the last choice goes here, and deleting null does
  // nothing on the first.
  delete introMenu;
  introMenu = new COverlayMenu(owner, this, &PauseMenu::OnIntroPageInput, 0, "targetrangeintro",
                               OSF_VISIBLE | OSF_UPDATED | OSF_PAUSED_UPDATE);
  owner->overlayManager->AddSet(introMenu);
  owner->overlayManager->BringSetToFront(introMenu);
  char16_t line[256];
  zkWideSnprintf(line, 256, "%S %S", FeText("STR_CHA_CHALLENGE"), challengeText(chosenChallenge));
  // The texts wait 2.0 s, which gives the title and the medals their 1.0 s to fade out first.
  addFadingText(introMenu, 40.0f, line, 2.0f);
  addFadingText(introMenu, 0.0f, FeText("STR_CHA_SHOOT_TARGETS"), 2.0f);
  // The grade on record from before this attempt; one below 2 reads as "none".
  zkWideSnprintf(line, 256, "%S %S", FeText("STR_CHA_PREV_SCORE"), FeText(medalKey(gradeOf(chosenChallenge))));
  addFadingText(introMenu, -40.0f, line, 2.0f);
  addFadingText(introMenu, -80.0f, FeText("STR_MENU_FIRE_PC"), 2.0f);
  // Input is on at once, before the texts have faded in, so the player can skip the wait.
  introMenu->EnableInput();
  // The list leaves with null as its successor, because the intro is not a MenuPage.
  ChangePage(challengePage, nullptr, 0.0f);
  if (medalSet != nullptr) medalSet->Hide(1.0f, 0.0f);
}

int32_t PauseMenu::OnIntroPageInput(GameState* owner, void* user, int32_t event, COverlayMenuItem*,
                                    COverlayMenuItem*, int32_t code) {
  if (user == nullptr || owner == nullptr) return 1;
  // Fire works as well as accept.
  if (event != OME_BUTTON_DOWN || (code != kFire && code != kAccept)) return 1;
  zkPrintf("PauseMenu: the challenge begins\n");
  owner->Unpause(1);
  return 1;
}

void PauseMenu::BuildTargetRangeOutro() {
  // The title vanishes at once here, instead of fading as it does for the intro. The outro's
  // button fades it back in.
  if (title != nullptr) title->SetPropertyComponent(OVP_COLOUR, 3, 0.0f);
  delete outroMenu;
  outroMenu = new COverlayMenu(owner, this, &PauseMenu::OnOutroPageInput, 0, "targetrangeoutro",
                               OSF_VISIBLE | OSF_UPDATED | OSF_PAUSED_UPDATE);
  owner->overlayManager->AddSet(outroMenu);
  owner->overlayManager->BringSetToFront(outroMenu);
  const TargetRange* range = TheTargetRange;
  // Without a range the result counts as grade 0 and 0%, which shows the failed text.
  const int32_t grade = range != nullptr ? range->resultGrade : 0;
  const int32_t percentage = range != nullptr ? range->resultPercentage : 0;
  char16_t line[256];
  // Grades 0 and 1 won no medal and count as failed.
  if (grade >= 2 && grade <= 5)
    zkWideSnprintf(line, 256, "%S %S", FeText("STR_CHA_FINISHED"), FeText(medalKey(grade)));
  else
    zkWideSnprintf(line, 256, "%S", FeText("STR_CHA_FAILED"));
  addFadingText(outroMenu, 0.0f, line, 0.0f);
  zkWideSnprintf(line, 256, "%d %S", int(percentage), FeText("STR_CHA_PERCENT"));
  addFadingText(outroMenu, -40.0f, line, 0.0f);
  GameStats& totals = GameTotalsRecord();
  bool allGold = true;
  // Every one of the 13 challenges must be at grade 4 or 5; a single silver (3) makes the result
  // false.
  for (int32_t c = 0; c < kChallenges; ++c) allGold = allGold && totals.words[GSW_CHALLENGES + c] >= 4;
  // Bit 2 of the cheat's word marks it as unlocked. Testing it keeps the news of the cheat from
  // coming up again after later challenges.
  const bool cheatLocked = (totals.words[GSW_CHEATS + kRangeCheat] & 2) == 0;
  if (cheatLocked && allGold) {
    UnlockCheat(kRangeCheat);
    addFadingText(outroMenu, -80.0f, FeText("STR_GAMESTATS_NEW_CHEAT"), 0.0f);
    // The news takes the row at -80, so the prompt moves down to -120.
    addFadingText(outroMenu, -120.0f, FeText("STR_MENU_FIRE_PC"), 0.0f);
    zkPrintf("PauseMenu: every challenge is gold or better: cheat %d unlocked\n", kRangeCheat);
  } else {
    addFadingText(outroMenu, -80.0f, FeText("STR_MENU_FIRE_PC"), 0.0f);
  }
  outroMenu->EnableInput();
  // The pause brings in the main page, so that is the one to send away; no page follows it.
  ChangePage(mainPage, nullptr, 0.0f);
  if (medalSet != nullptr) medalSet->Hide(1.0f, 0.0f);
  // The title has been transparent since the start of this method, so the new text is not seen
  // until the list opens.
  if (title != nullptr) title->SetText(FeText("STR_TR_MENU_TITLE"), nullptr);
  if (PlayerEntity* hero = ControlledHero(); hero != nullptr && hero->model != nullptr) hero->model->SetOpacity(1.0f);
  zkPrintf("PauseMenu: the outro of challenge %d: grade %d, %d%%\n", range != nullptr ? range->challenge : -1,
           grade, percentage);
}

int32_t PauseMenu::OnOutroPageInput(GameState* owner, void* user, int32_t event, COverlayMenuItem*,
                                    COverlayMenuItem*, int32_t code) {
  auto* self = static_cast<PauseMenu*>(user);
  if (self == nullptr || owner == nullptr) return 1;
  if (event != OME_BUTTON_DOWN || (code != kFire && code != kAccept)) return 1;
  // The menu is only silenced and faded over 0.5 s. It must not be deleted here, as this is its
  // own callback; the next outro or FreeTargetRangePages deletes it.
  if (self->outroMenu != nullptr) {
    self->outroMenu->DisableInput();
    self->outroMenu->AnimateRootComponent(OVP_COLOUR, 3, 0.0f, 0.5f, 0.0f, 0);
  }
  self->OpenTargetRangeMenu();
  if (self->title != nullptr) self->title->AnimateComponent(OVP_COLOUR, 3, 1.0f, 1.0f, 0.0f, 0);
  // Has to come before ShowAmmo below, which would otherwise show the count of the weapon being
  // taken away.
  giveBackFirstWeapon();
  // The count shows the weapon in hand again.
  if (PauseMenuStage* stage = ThePauseMenuStage()) stage->ShowAmmo();
  return 1;
}

// The post-level debrief: its sets, the stage-complete page with its reveal,
// skip and notices, and the leaving steps (save, then the next stage or back).
#include "game/hud/debrief.h"

#include <cstdio>
#include <initializer_list>
#include <cstring>

#include "engine/kernel/zfiles.h"
#include "engine/kernel/zkernel.h"
#include "engine/kernel/zmaths.h"
#include "engine/kernel/zresource.h"
#include "game/audio/soundfxmanager.h"
#include "game/audio/speechstream.h"
#include "game/hud/debrief_text.h"
#include "game/overlay/accuracydummy.h"
#include "game/overlay/menusound.h"
#include "game/overlay/overlayelements.h"
#include "game/overlay/overlayset.h"
#include "game/shell/bootgamestate.h"
#include "game/shell/control.h"
#include "game/shell/gamesettings.h"
#include "game/shell/gamestatestack.h"
#include "game/shell/gameresource.h"
#include "game/shell/loadingspinner.h"
#include "game/shell/package.h"
#include "game/shell/resources.h"

namespace {
// Borrowed and possibly null: each use tests it first, and the protected destructor keeps it from
// being deleted through this pointer.
DebriefSurroundings* gDebriefSurroundings = nullptr;
}  // namespace

void SetDebriefSurroundings(DebriefSurroundings* surroundings) { gDebriefSurroundings = surroundings; }
DebriefSurroundings* TheDebriefSurroundings() { return gDebriefSurroundings; }

namespace {

// Red, green, blue and alpha. makeText reads only the first three and takes alpha as a parameter,
// so a line can start invisible; the boxed target-range notice passes the whole array.
constexpr float kTextColour[4] = {0.8823529f, 0.8823529f, 1.1333333f, 1.0f};
// Index into the totals record. Activate sets this word to 1 in story mode, and the first leaving
// step clears it when the story is over, before the save prompt opens.
constexpr int kContinueWord = 87;

// These four accessors name slots of one shared array, so a change made through them outlives this
// state. ActRunNextStage reads a word of the same slot as storyActStats.
GameStats& stageStats() { return GameStatsRecords[0]; }
GameStats& actRunStats() { return GameStatsRecords[1]; }
GameStats& gameTotals() { return GameStatsRecords[2]; }
GameStats& storyActStats() { return GameStatsRecords[3]; }

// The package is named to the resource by the CRC of its path, so the path must be spelt exactly
// as elsewhere. The new texture is handed to the resource manager when there is one.
ResourceTexture* texture(const char* name, const char* package) {
  auto* t = new ResourceTexture(zkStringCRC(package), name);
  if (t != nullptr && TheGameResourceManager != nullptr) TheGameResourceManager->Add(t);
  return t;
}

COverlaySet* makeSet(COverlayManager* manager, const char* name) {
  // Each set starts visible and updated, so a set meant for later has to be hidden explicitly, as
  // the constructor does.
  auto* set = new COverlaySet(0, name, OSF_VISIBLE | OSF_UPDATED);
  if (manager != nullptr) manager->AddSet(set);
  return set;
}

// Positions are given in unscaled layout units and scaled here. The text's own size is not:
// callers set OVP_SCALE themselves, or the text ignores the layout scale.
COverlayText* makeText(float x, float y, const char16_t* text, uint32_t overlayFlags, uint32_t textFlags,
                       float alpha) {
  return new COverlayText(x * LayoutScaleX(), y * LayoutScaleY(), text, GameFont, kTextColour[0], kTextColour[1],
                          kTextColour[2], alpha, overlayFlags, textFlags, 0.0f, 0.0f, 0.0f);
}

// Two different textures of a family of four, the first index a draw masked with 3.
void pickTwo(const char* family, ResourceTexture** a, ResourceTexture** b) {
  const int first = zRandom() & 3;
  // Starting equal to the first index forces at least one draw, and the loop redraws until the two
  // differ.
  int second = first;
  while (second == first) second = zRandom() & 3;
  char name[32];
  // Indices run from 0 to 3 but the files are numbered from 1: a draw of 2 in the "blue" family
  // names blue3.bmp.
  std::snprintf(name, sizeof name, "%s%d.bmp", family, first + 1);
  *a = texture(name, "general\\frontend");
  std::snprintf(name, sizeof name, "%s%d.bmp", family, second + 1);
  *b = texture(name, "general\\frontend");
}

// Adds the words from first to first + count - 1; for example (5, 14) covers words 5 to 18.
int32_t sumWords(const GameStats& s, int first, int count) {
  int32_t sum = 0;
  for (int i = 0; i < count; ++i) sum += s.words[first + i];
  return sum;
}

// The mask keeps the controller index within 0 to 3. The same press skips the reveal while it runs
// and leaves the page afterwards.
bool currentAccepted() { return Controllers[CurrentController & 3].Pressed(18); }

// Only asks for the next main game; the caller must also call EndState to give up its own place.
// The request starts zeroed, so fields not set here go out as zero.
void requestStage(int32_t stage) {
  if (TheGameStateStack == nullptr) return;
  GameStateRequest r{};
  r.stateId = GAMESTATE_MAINGAME;
  r.parameter = stage;
  TheGameStateStack->RequestState(&r);
}

}  // namespace

int32_t DebriefStageListEntry(int32_t index) {
  const int32_t* list = gDebriefSurroundings != nullptr ? gDebriefSurroundings->StageList() : nullptr;
  // A missing list and an index outside 0 to 17 both give -1, which callers read as "no next
  // stage".
  if (list == nullptr || index < 0 || index >= 18) return -1;
  return list[index];
}

// The main game keeps the act run's next stage in the story-act record's
// campaign-stage word.
int32_t& ActRunNextStage() { return GameStatsRecords[3].words[56]; }

// The order of the six texts must match kLabels in BuildStageCompletePage, which pairs them by
// index.
void FormatStageValues(const GameStats& s, int32_t act, int32_t stage, char out[6][32]) {
  char grouped[24];  // the widest value, "-2,147,483,648", with room; "$" and it fit 32
  FormatWithCommas(s.words[0], grouped, sizeof grouped);
  std::snprintf(out[0], 32, "$%s", grouped);
  // Act 4 stage 1 counts word 2 alone, out of 3; other stages add words 1 and 2, out of 4. With 1
  // and 2 in those words, the text is "2/3" there and "3/4" elsewhere.
  if (act == 4 && stage == 1)
    std::snprintf(out[1], 32, "%d/3", int(s.words[2]));
  else
    std::snprintf(out[1], 32, "%d/4", int(s.words[1] + s.words[2]));
  std::snprintf(out[2], 32, "%d", int(s.words[3]));
  std::snprintf(out[3], 32, "%d", int(s.words[4]));
  std::snprintf(out[4], 32, "%d", int(sumWords(s, 5, 14)));
  // Hits are words 20 to 35 and shots words 36 to 49. The division truncates, so 30 hits from 70
  // shots show as 42%, and a stage without shots shows 0% instead of dividing by zero.
  const int32_t hits = sumWords(s, 20, 16), shots = sumWords(s, 36, 14);
  std::snprintf(out[5], 32, "%d%%", shots != 0 ? int(hits * 100 / shots) : 0);
}

PostLevelDeBriefGameState::PostLevelDeBriefGameState(const GameStateRequest* request, const char* displayName)
    : GameState(request, "Post Level DeBrief") {
  (void)displayName;
  // The sets must exist before the dummy and the two Build calls below, which put their overlays
  // into them.
  reviewSet = makeSet(overlayManager, "Pellimore Overlay");
  reviewPanelSet = makeSet(overlayManager, "Pellimore Background");
  foregroundSet = makeSet(overlayManager, "foreground Set");
  dummySet = makeSet(overlayManager, "Dummy and Text Set");
  commonSet = makeSet(overlayManager, "Common background items");
  stageSet = makeSet(overlayManager, "Background Set2");
  blueSet = makeSet(overlayManager, "Background Set Blue");
  orangeSet = makeSet(overlayManager, "Background Set Orange");
  // The stage page comes first, so the orange strips and both review sets wait hidden.
  orangeSet->Hide(0.0f, 0.0f);
  reviewPanelSet->Hide(0.0f, 0.0f);
  reviewSet->Hide(0.0f, 0.0f);
  dummy = new CAccuracyDummy(dummySet, this, 0);
  BuildStageCompletePage();
  BuildBackgrounds();
  // The main game passes the return word in the request's second word.
  returnWord = request != nullptr ? int32_t(request->words[1]) : -1;
  step = DEBRIEF_PAGES;
  nextLine = 0;
  // The negative start is a two-second lead-in. A line then needs more than one further second, so
  // the first appears about three seconds after the timer starts counting, which it does only once
  // the packages are loaded.
  revealTimer = -2.0f;
  revealRunning = 1;
  // The spinner and this flag belong together: RunStagePage hides the one and clears the other in
  // the same frame.
  TheLoadingSpinner.Show();
  waitingForPackages = 1;
  page = 0;
  pulseOn = pulseUnlock = pulseCheat = pulsePhase = 0;
  zkPrintf("PostLevelDeBriefGameState: debrief of act %d stage %d, return word %d\n", int(CurrentAct),
           int(CurrentStage), int(returnWord));
}

PostLevelDeBriefGameState::~PostLevelDeBriefGameState() {
  if (gDebriefSurroundings != nullptr) gDebriefSurroundings->CloseSave();
  StopMenuVoice(firingLoopVoice);
  delete dummy;
  dummy = nullptr;
  // The speech stream goes before its package is closed, and the package's ASTR resources are
  // freed while the package can still give its ID.
  delete speech;
  speech = nullptr;
  if (speechPackage != nullptr) {
    zFreePackageResources(zkGetPackageID(speechPackage), 1u << ZRESOURCETYPE_ASTR);
    zkPcClosePackage(speechPackage);
    speechPackage = nullptr;
  }
}

void PostLevelDeBriefGameState::Activate() {
  GameState::Activate();
  clearColour[0] = clearColour[1] = clearColour[2] = 0.0f;
  clearColour[3] = 128.0f;
  if (TheSoundFXManager != nullptr) TheSoundFXManager->LoadSoundBankPackage("general\\genericsound");
  if (ThePackageManager != nullptr) ThePackageManager->RequestStandardPackage(4, 4, 0);
  // The fade is prepared fully black with a two-second run to clear, but RunStagePage calls Start
  // on it only when it finds it held and the needed packages loaded.
  if (screenFade != nullptr) {
    screenFade->red = screenFade->green = screenFade->blue = 0.0f;
    screenFade->alpha = screenFade->startAlpha = 1.0f;
    screenFade->FadeTo(0.0f, 2.0f, 1, 0.0f);
  }
  // Keeps a press carried over from the level from acting on the debrief for the first two
  // seconds.
  Controllers[CurrentController & 3].LockOutAllChannels(2.0f);
  if (dummy != nullptr) dummy->Show(0.0f, &stageStats());
  if (TheGameSettings != nullptr) {
    // Radians: 50 degrees across and 37.5 degrees down, a ratio of 4 to 3.
    TheGameSettings->fovX = 0.8726646f;
    TheGameSettings->fovY = 0.6544985f;
  }
  // The stage is accumulated before any reward is judged, because GrantStageNotices later asks the
  // totals for unlocks. Each call accumulates again, so Activate must run just once per debrief.
  stageStats().Accumulate(&gameTotals());
  stageStats().Accumulate(AllStagesRun ? &actRunStats() : &storyActStats());
  if (StoryMode == 1) gameTotals().words[kContinueWord] = 1;
  // A negative value means no firing loop has been started; RunStagePage relies on this to start
  // it only once at a time.
  firingLoopVoice = -1;
}

void PostLevelDeBriefGameState::RenderScene() {
  GameState::RenderScene();
  // Runs after the base class has rendered, so the save prompt is drawn later than the scene.
  if (gDebriefSurroundings != nullptr) gDebriefSurroundings->RenderSave();
}

void PostLevelDeBriefGameState::UpdateManagers() {
  // The base class updates first, then the current page takes its turn: 0 is the stage page, any
  // other value the review. The stage page also drives the leaving steps when it is the one being
  // left.
  GameState::UpdateManagers();
  if (page == 0)
    RunStagePage();
  else
    RevealStats();
}

void PostLevelDeBriefGameState::BuildStageCompletePage() {
  const float sx = LayoutScaleX(), sy = LayoutScaleY();
  ResourceTexture* logoTexture = texture("logo.tga", "general\\frontend");
  auto* logo = new COverlayImage(-140.0f * sx, 140.0f * sy, 256.0f * sx, 64.0f * sy, logoTexture, 1, 1, 1, 1,
                                 OVF_BLEND0, 0);
  logo->SetProperty(OVP_SCALE, 0.9f, 0.9f, 0.0f, 0.0f);
  stageSet->AddOverlay(logo);
  auto* title = makeText(115.0f, 150.0f, MissionText("STR_STAGE_COMPLETE_TITLE"), OVF_BLEND0, 0xA0, 1.0f);
  title->SetProperty(OVP_SCALE, sx, sy, 0.0f, 0.0f);
  stageSet->AddOverlay(title);
  static const char* const kLabels[6] = {"STR_STAGE_COMPLETE_DAMAGE",   "STR_STAGE_COMPLETE_EVIDENCE",
                                         "STR_STAGE_COMPLETE_ARRESTS",  "STR_STAGE_COMPLETE_EXECUTES",
                                         "STR_GAMESTATS_GANG_MEMBERS_KILLED", "STR_STAGE_COMPLETE_ACCURACY"};
  char values[6][32];
  FormatStageValues(stageStats(), CurrentAct, CurrentStage, values);
  zkPrintf("PostLevelDeBriefGameState: stage values %s, %s, %s, %s, %s, %s\n", values[0], values[1], values[2],
           values[3], values[4], values[5]);
  for (int i = 0; i < 6; ++i) {
    // Rows go down from 120 in steps of 25, so the sixth sits at -5.
    const float y = 120.0f - 25.0f * float(i);
    // Labels and values start with alpha 0 and, below, a vertical scale of 0. The reveal sets the
    // alpha and animates only the vertical component, so each line opens from a flat strip at full
    // width.
    stageLabels[i] = makeText(0.0f, y, MissionText(kLabels[i]), OVF_BLEND0 | OVF_ANCHOR_LEFT, 0xA0, 0.0f);
    char16_t wide[32];
    WidenText(wide, 32, values[i]);
    stageValues[i] = makeText(230.0f, y, wide, OVF_BLEND0 | OVF_ANCHOR_RIGHT, 0xA0, 0.0f);
    for (COverlayText* t : {stageLabels[i], stageValues[i]}) {
      t->SetProperty(OVP_SCALE, sx, 0.0f, 0.0f, 0.0f);
      stageSet->AddOverlay(t);
    }
  }
  lineCount = 6;
}

void PostLevelDeBriefGameState::BuildBackgrounds() {
  const float sx = LayoutScaleX(), sy = LayoutScaleY();
  DebriefSurroundings* links = gDebriefSurroundings;
  ResourceTexture* noise = texture("loading\\darknoise2.bmp", "general\\effects");
  COverlayImage* backdrop = nullptr;
  // Both sides use the horizontal scale, which keeps the backdrop square whatever the screen's
  // shape. The pointer stays null without surroundings, hence the test that follows.
  if (links != nullptr) links->AddAnimatedBackdrop(noise, commonSet, &backdrop, 800.0f * sx, 800.0f * sx);
  if (backdrop != nullptr) backdrop->SetTextureScale(4.0f, 4.0f);
  if (links != nullptr) links->AddHighlightSweeps(commonSet, 480.0f * sy);
  // In story mode the orange strips are built only when the act has just ended (48 in the stage
  // list), which is when the review page follows. An act run gets them after every stage, although
  // only its last stage leads to the review.
  if ((StoryMode == 1 && DebriefStageListEntry(StoryStep) == 48) || AllStagesRun) {
    ResourceTexture *a = nullptr, *b = nullptr;
    pickTwo("orange", &a, &b);
    if (links != nullptr) links->AddScrollerStripsRight(orangeSet, a, b, 0.0f, 400.0f * sy, 0.0001f);
    orangeSet->SetRootPropertyComponent(OVP_POSITION, 0, -243.0f * sx);
  }
  ResourceTexture *a = nullptr, *b = nullptr;
  pickTwo("blue", &a, &b);
  if (links != nullptr) links->AddScrollerStripsLeft(blueSet, a, b, 0.0f, 400.0f * sy);
  blueSet->SetRootPropertyComponent(OVP_POSITION, 0, 397.0f * sx);
  const float grey[4] = {0.7f, 0.7f, 0.7f, 1.0f}, black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  stageSet->AddOverlay(new COverlayImage(115.0f * sx, 0.0f, 280.0f * sx, 400.0f * sy, nullptr, grey, black,
                                         OVF_VGRADIENT | OVF_BLEND3, 0));
  ResourceTexture* border = texture("topborder.bmp", "general\\frontend");
  commonSet->AddOverlay(new COverlayImage(0.0f, 240.0f * sy, 640.0f * sx, 60.0f * sy, border, 1, 1, 1, 1,
                                          OVF_ANCHOR_TOP, 0));
  // The bottom border reuses the top one's texture, mirrored both ways. The layout's origin is the
  // screen's centre, with y pointing up, so the edges lie at 240 and -240.
  commonSet->AddOverlay(new COverlayImage(0.0f, -240.0f * sy, 640.0f * sx, 60.0f * sy, border, 1, 1, 1, 1,
                                          OVF_ANCHOR_BOTTOM, OIF_MIRROR_U | OIF_MIRROR_V));
}

// Must run once per stage page, since it grants as well as shows. Both callers, the timed end of
// the reveal and the skip, clear revealRunning first, so only one of them gets here.
bool PostLevelDeBriefGameState::GrantStageNotices(bool atOnce) {
  const float sx = LayoutScaleX(), sy = LayoutScaleY();
  bool added = false;
  // 1 means a new mugshot, whose number is in LastReward, and 2 a new target range; any other
  // result adds no unlock notice.
  const int32_t award = gameTotals().AwardStageUnlocks();
  if (award == 1 && gDebriefSurroundings != nullptr) gDebriefSurroundings->SetNewMugshotIndex(LastReward);
  if (award == 1) {
    unlockNotice = makeText(110.0f, -80.0f, MissionText("STR_GAMESTATS_NEW_MUGSHOT"), OVF_BLEND0, 0xA0, 1.0f);
  } else if (award == 2) {
    unlockNotice = new COverlayText(110.0f * sx, -80.0f * sy, 220.0f * sx, 50.0f * sy, 2.0f,
                                    MissionText("STR_GAMESTATS_NEW_TARGETRANGE"), GameFont, kTextColour, OVF_BLEND0,
                                    0xB0, OTF_BOX, 0.0f, 0.0f, 0.0f);
  }
  COverlayText* added1 = award == 1 || award == 2 ? unlockNotice : nullptr;
  COverlayText* added2 = nullptr;
  if (added1 != nullptr) {
    pulseUnlock = 1;
    added = true;
  }
  // Judged on this stage's record alone and independently of the award, so both notices can appear
  // together, at heights -80 and -130.
  if (stageStats().CheckCheatUnlocks() != 0) {
    cheatNotice = makeText(110.0f, -130.0f, MissionText("STR_GAMESTATS_NEW_CHEAT"), OVF_BLEND0, 0xA0, 1.0f);
    added2 = cheatNotice;
    pulseCheat = 1;
    added = true;
  }
  for (COverlayText* t : {added1, added2}) {
    if (t == nullptr) continue;
    foregroundSet->AddOverlay(t);
    if (atOnce) {
      t->SetProperty(OVP_SCALE, sx, sy, 0.0f, 0.0f);
    } else {
      t->SetProperty(OVP_SCALE, sx, 0.0f, 0.0f, 0.0f);
      t->AnimateComponent(OVP_SCALE, 1, sy, 0.1f, 0.0f, 0);
    }
  }
  if (added) {
    // The first beat waits a full second, by when the 0.1-second opening is over; phase 0 makes
    // that beat a growing one.
    pulseOn = 1;
    pulsePhase = 0;
    pulseTimer = 1.0f;
  }
  zkPrintf("PostLevelDeBriefGameState: stage rewards: award %d, cheat %s\n", int(award), added2 != nullptr ? "yes" : "no");
  return added;
}

// Each time the timer runs out, one half of the beat starts: growing over 0.1 seconds, then
// shrinking over 0.5, so a whole beat takes about 0.6 seconds. The page picks which pair of
// notices is moved.
void PostLevelDeBriefGameState::UpdateNoticePulse(float upScale, float downScale, bool blinkRatings) {
  if (!pulseOn) return;
  pulseTimer -= FrameTime;
  if (pulseTimer > 0.0f) return;
  const float sx = LayoutScaleX(), sy = LayoutScaleY();
  COverlayText* first = page == 0 ? unlockNotice : rewardNotice;
  COverlayText* second = page == 0 ? cheatNotice : rangeNotice;
  const bool up = pulsePhase == 0;
  const float scale = up ? upScale : downScale;
  const float time = up ? 0.1f : 0.5f;
  for (COverlayText* t : {pulseUnlock ? first : nullptr, pulseCheat ? second : nullptr}) {
    if (t == nullptr) continue;
    // Ends any scale animation still running before the next one starts on the same property.
    t->FinishAnimation(OVP_SCALE);
    t->AnimateProperty(OVP_SCALE, scale * sx, scale * sy, 0.0f, 0.0f, time, 0.0f, 0, 0);
  }
  if (blinkRatings) {
    // The ratings blink in step with the notices, between full and half alpha.
    COverlayText* blinking[6] = {ratingTexts[0], ratingTexts[1], ratingTexts[2], ratingTexts[3], ratingTexts[4],
                                 reviewValues[5]};
    for (COverlayText* t : blinking)
      if (t != nullptr) t->AnimateComponent(OVP_COLOUR, 3, up ? 1.0f : 0.5f, time, 0.0f, 0);
  }
  pulseTimer = time;
  pulsePhase = up ? 1 : 0;
}

// A data set that carries only the story's first stages (the demo) ends the
// story after the last one it holds, as the full game ends after its last:
// nothing left to continue, the credits, the front end.
bool PostLevelDeBriefGameState::NextStoryStageInData() const {
  const int32_t next = DebriefStageListEntry(StoryStep);
  // A missing next entry or missing surroundings counts as "in the data", so only a real stage
  // that the data lacks ends the story here.
  if (next < 0 || gDebriefSurroundings == nullptr || gDebriefSurroundings->StageInData(next)) return true;
  zkPrintf("PostLevelDeBriefGameState: the data holds no stage %d: the story ends here\n", int(next));
  return false;
}

// Advances at most one step per call. It returns false only while the pages are still showing,
// which tells the page code to carry on with its own work.
bool PostLevelDeBriefGameState::RunLeavingStep() {
  switch (step) {
    case DEBRIEF_HIDE_AND_SAVE:
      // When the story is over, a return word of -1 makes DEBRIEF_LEAVE go back to the state below
      // instead of requesting a stage. This is settled before BeginSave, so the cleared continue
      // word is in place when the prompt opens.
      if (StoryMode == 1 && !AllStagesRun && ((CurrentAct == 5 && CurrentStage == 3) || !NextStoryStageInData())) {
        gameTotals().words[kContinueWord] = 0;
        returnWord = -1;
        if (gDebriefSurroundings != nullptr) gDebriefSurroundings->SetCreditsOnReturn();
      }
      for (COverlaySet* s : {reviewSet, reviewPanelSet, foregroundSet, dummySet, commonSet, stageSet, blueSet, orangeSet})
        s->Hide(0.5f, 0.0f);
      if (gDebriefSurroundings != nullptr) gDebriefSurroundings->BeginSave();
      zkPrintf("PostLevelDeBriefGameState: the save prompt is open\n");
      step = DEBRIEF_SAVING;
      return true;
    case DEBRIEF_SAVING:
      if (gDebriefSurroundings != nullptr) gDebriefSurroundings->UpdateSave();
      // Without surroundings there is no save to wait for, so the step moves on at once.
      if (gDebriefSurroundings == nullptr || gDebriefSurroundings->SaveIdle()) step = DEBRIEF_LEAVE;
      return true;
    case DEBRIEF_LEAVE:
      // Frames that still arrive after the state has finished do nothing, so the next stage is not
      // requested twice.
      if (finished) return true;
      if (AllStagesRun && gDebriefSurroundings != nullptr && !gDebriefSurroundings->StageInData(ActRunNextStage())) {
        // A data set that holds only some of the act's stages (the demo)
        // ends the run after the last one it has, back where it started.
        zkPrintf("PostLevelDeBriefGameState: the data holds no stage %d: the act's run ends here\n",
                 int(ActRunNextStage()));
        AllStagesRun = 0;
        EndState();
        TheLoadingSpinner.Show();
      } else if (AllStagesRun) {
        zkPrintf("PostLevelDeBriefGameState: on to stage %d of the act\n", int(ActRunNextStage()));
        requestStage(ActRunNextStage());
        EndState();
      } else if (returnWord == -1) {
        zkPrintf("PostLevelDeBriefGameState: back to the state below\n");
        EndState();
        TheLoadingSpinner.Show();
      } else {
        const int32_t next = DebriefStageListEntry(StoryStep);
        zkPrintf("PostLevelDeBriefGameState: on to story stage %d\n", int(next));
        // A negative entry requests nothing; the state simply ends.
        if (next >= 0) requestStage(next);
        EndState();
      }
      return true;
    default:
      return false;
  }
}

void PostLevelDeBriefGameState::RunStagePage() {
  const float sx = LayoutScaleX(), sy = LayoutScaleY();
  // The pulse comes before the leaving steps, so notices keep beating while the sets fade out.
  UpdateNoticePulse(1.1f, 1.0f, false);
  if (RunLeavingStep()) return;
  if (waitingForPackages) {
    // Nothing below runs until the fade is held and the packages are in, so the reveal cannot play
    // behind a black screen.
    if (screenFade != nullptr && screenFade->phase == ScreenFade::PHASE_HELD &&
        (ThePackageManager == nullptr || ThePackageManager->AreNeededPackagesLoaded())) {
      screenFade->Start();
      TheLoadingSpinner.Hide(0);
      waitingForPackages = 0;
    }
    return;
  }
  if (nextLine < lineCount) {
    revealTimer += FrameTime;
    // Returning here also skips the dummy's update and the button test, so a press during the
    // lead-in has no effect.
    if (revealTimer < 0.0f) return;
    if (revealTimer > 1.0f) {
      for (COverlayText* t : {stageLabels[nextLine], stageValues[nextLine]}) {
        t->SetPropertyComponent(OVP_COLOUR, 3, 1.0f);
        t->AnimateComponent(OVP_SCALE, 1, sy, 0.1f, 0.0f, 0);
      }
      PlayMenuSampleByName("s_ge_stattext.wav", 0);
      zkPrintf("PostLevelDeBriefGameState: line %d revealed\n", int(nextLine));
      revealTimer = 0.0f;
      ++nextLine;
    }
    // The firing loop starts once the first mark has begun to show and while the last is not yet
    // fully visible.
    if (dummy != nullptr && dummy->markCount > 0 && dummy->lastMark >= 0 && firingLoopVoice < 0) {
      const float first = dummy->marks[0]->GetPropertyComponent(OVP_COLOUR, 3);
      const float last = dummy->marks[dummy->lastMark]->GetPropertyComponent(OVP_COLOUR, 3);
      if (first > 0.0f && last < 1.0f) firingLoopVoice = PlayMenuSampleByName("s_ge_statfire_loop.wav", 1);
    }
  } else if (revealRunning) {
    if (dummy != nullptr) dummy->ShowAllMarks();
    StopMenuVoice(firingLoopVoice);
    firingLoopVoice = -1;
    revealTimer += FrameTime;
    // The last line reset the timer, so the rewards come two seconds after it. With six lines that
    // is roughly ten seconds from the start of the count: 2 of lead-in, 6 of lines and 2 of pause.
    if (revealTimer >= 2.0f) {
      revealRunning = 0;
      if (GrantStageNotices(false)) PlayMenuSampleByName("s_explode.wav", 0);
      zkPrintf("PostLevelDeBriefGameState: the reveal has ended\n");
    }
  }
  if (dummy != nullptr) dummy->Update();
  if (!currentAccepted()) return;
  if (!revealRunning) {
    PlayMenuSound(0);
    bool review;
    if (!AllStagesRun) {
      review = DebriefStageListEntry(StoryStep) == 48;
    } else {
      // The last stage of each act, indexed by act; entry 0 is a filler. The range test comes
      // first, so an act outside 1 to 5 never indexes the table and goes straight to the save
      // prompt.
      static const int32_t kLastStage[6] = {0, 3, 3, 3, 2, 3};
      review = CurrentAct >= 1 && CurrentAct <= 5 && CurrentStage == kLastStage[CurrentAct];
    }
    zkPrintf("PostLevelDeBriefGameState: the stage page is left for the %s\n", review ? "review page" : "save prompt");
    if (review)
      BuildReviewPage();
    else
      step = DEBRIEF_HIDE_AND_SAVE;
    return;
  }
  // A press during the reveal skips it.
  revealRunning = 0;
  for (int i = 0; i < lineCount; ++i)
    for (COverlayText* t : {stageLabels[i], stageValues[i]}) {
      // Stopping the animation first keeps a line that is still opening from overriding the full
      // scale set below.
      t->StopAnimation(OVP_SCALE);
      t->SetPropertyComponent(OVP_COLOUR, 3, 1.0f);
      t->SetProperty(OVP_SCALE, sx, sy, 0.0f, 0.0f);
    }
  const bool added = GrantStageNotices(true);
  StopMenuVoice(firingLoopVoice);
  firingLoopVoice = -1;
  PlayMenuSampleByName(added ? "s_explode.wav" : "s_ge_stattext.wav", 0);
  // With every line counted as shown and revealRunning at 0, neither reveal branch runs again, and
  // the next press leaves the page.
  nextLine = lineCount;
  if (dummy != nullptr) dummy->ShowAllMarks();
  zkPrintf("PostLevelDeBriefGameState: the reveal was skipped\n");
}

// Returns a newly allocated state. The name is passed along, but the constructor ignores it and
// uses its own fixed one.
GameState* CreatePostLevelDeBrief(const GameStateRequest* request, const char* name) {
  return new PostLevelDeBriefGameState(request, name);
}

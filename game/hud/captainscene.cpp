// The captain's debriefing scene: its clip choice, its statistics screen, its
// states from the intro clip to the end of the stage, and its speech stream.
#include "game/hud/captainscene.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "engine/actor/zactor.h"
#include "engine/kernel/zfiles.h"
#include "engine/kernel/zkernel.h"
#include "engine/kernel/zmaths.h"
#include "game/audio/soundfxmanager.h"
#include "game/audio/speechmanager.h"
#include "game/characters/characterentity.h"
#include "game/characters/characterface.h"
#include "game/characters/cutsceneactors.h"
#include "game/characters/player.h"
#include "game/hud/captainscreen.h"
#include "game/hud/debrief_text.h"
#include "game/hud/scopeoverlays.h"
#include "game/shell/control.h"
#include "game/shell/gamesettings.h"
#include "game/shell/gamestate.h"
#include "game/shell/resourceactor.h"
#include "game/shell/resourcestringtable.h"
#include "game/world/camera.h"
#include "game/world/maingameworld.h"

CaptainPellimoreStage* CaptainScene = nullptr;
int32_t CaptainSceneDone = 0;
int32_t CaptainRating = -1;
int32_t CaptainKillTotal = 0;
namespace {
// Not owned: the interface's destructor is protected, so the scene cannot delete it, and whoever
// sets it must keep it alive or set null.
CaptainSceneSurroundings* gCaptainSurroundings = nullptr;
}  // namespace

void SetCaptainSceneSurroundings(CaptainSceneSurroundings* surroundings) { gCaptainSurroundings = surroundings; }
CaptainSceneSurroundings* TheCaptainSceneSurroundings() { return gCaptainSurroundings; }

// The order is fixed by the screen: entry n is the label that BuildStatsScreen joins with out[n]
// of CaptainStatsTails, so both must change together.
const char* const CaptainStatsKeys[8] = {
    "STR_CAPTAINPELLIMORE_NOOF_KILLS",  "STR_CAPTAINPELLIMORE_NOOF_ARRESTS",   "STR_CAPTAINPELLIMORE_NOOF_EXECUTIONS",
    "STR_CAPTAINPELLIMORE_DAMAGE",      "STR_CAPTAINPELLIMORE_TIME_PER_ACT",   "STR_CAPTAINPELLIMORE_CLUES",
    "STR_CAPTAINPELLIMORE_EVIDENCE",    "STR_CAPTAINPELLIMORE_RATING"};

namespace {

// Each call moves the engine's generator on, so adding, dropping or reordering calls changes the
// clips chosen for a given seed.
int32_t draw() { return zRandom(); }

void upperCase(char* text) {
  // The cast to uint8_t matters, as toupper is undefined for negative char values other than EOF.
  for (; *text != 0; ++text) *text = char(std::toupper(uint8_t(*text)));
}

// The 8-bit copy is for the log alone: it is cut at 255 characters and shows characters from 128
// up as '?'. The subtitle display gets the full wide text.
void showSubtitle(const char16_t* text) {
  char line[256];
  size_t i = 0;
  for (; text[i] != 0 && i + 1 < sizeof line; ++i) line[i] = text[i] < 128 ? char(text[i]) : '?';
  line[i] = 0;
  zkPrintf("CaptainPellimoreStage: subtitle \"%s\"\n", line);
  if (TheSubtitles != nullptr) TheSubtitles->ShowSubtitle(text, 1);
}

void clearSubtitle() {
  if (TheSubtitles != nullptr) TheSubtitles->ClearSubtitle();
}

}  // namespace

// Call it once per act: killTotal is read and written, so a second call for the same record would
// count the act's kills twice and also draw new variants. The previous contents of out are
// discarded.
void ChooseCaptainClips(int32_t storyStageIndex, const GameStats& act, int32_t* killTotal, CaptainClipChoice* out) {
  CaptainClipChoice& c = *out;
  c = CaptainClipChoice{};
  c.introLevel = CaptainActNumber(storyStageIndex);
  c.introVariant = 1;
  static const int32_t kClosing[4] = {1, 3, 16, 29};
  // The mask gives an index from 0 to 3, matching the four closing numbers.
  c.closingNumber = kClosing[draw() & 3];
  int32_t kills = 0;
  // Words 5 to 18 inclusive are fourteen separate kill counters; their sum less the executions
  // goes into the running total.
  for (int i = 5; i <= 18; ++i) kills += act.words[i];
  const int32_t arrests = act.words[3], executions = act.words[4];
  *killTotal += kills - executions;
  c.arrestVariant = draw() % 3 + 1;
  const float enemies = float(act.words[54]);
  // The share must be more than half, and executions are tested before arrests. With 10 enemies, 6
  // executions give "lotkill", while 5 executions and 5 arrests give "normal". The test for
  // enemies above 0 prevents a division by zero.
  if (enemies > 0.0f && float(executions) / enemies > 0.5f)
    std::strcpy(c.arrestWord, "lotkill");
  else if (enemies > 0.0f && float(arrests) / enemies > 0.5f)
    std::strcpy(c.arrestWord, "arrest");
  else
    std::strcpy(c.arrestWord, "normal");
  // An act whose damage maximum is 0 has done no damage that counts.
  const int32_t maximum = act.words[55];
  // The percentage is truncated, and a higher one gives a lower variant: 500 of 1,000 is 50, which
  // falls below 60 and gives variant 3, while anything under 20 gives variant 5.
  const int32_t p = maximum > 0 ? int32_t(float(act.words[0]) / float(maximum) * 100.0f) : 0;
  // The worst band runs from 80 %: the percentages from 80 to 99 have the
  // clip of 100 % and more.
  c.damageVariant = p < 20 ? 5 : p < 40 ? 4 : p < 60 ? 3 : p < 80 ? 2 : 1;
  c.damageLevel = 1;
  // The divisor is the evidence count that stands for 100 percent, and it depends on the act.
  const float divisor = c.introLevel == 1 || c.introLevel == 4 ? 6.0f : 9.0f;
  c.evidenceVariant = draw() % 3 + 1;
  const int32_t evidence = act.words[2];
  // Truncation decides the edges. With divisor 9, 2 pieces give 22 and "bad", 3 give 33 and
  // "average", and 6 give 66 and "good".
  const int32_t e = int32_t(float(evidence) / divisor * 100.0f);
  std::strcpy(c.evidenceWord, e < 33 ? "bad" : e < 66 ? "average" : "good");
  // Good needs no executions, damage under 20 percent and at least 7 pieces of evidence. Bad needs
  // no arrests, damage of 60 percent or more, and a running kill total that reaches this act's
  // enemy count; that total already includes this act and carries over from earlier ones.
  if (executions == 0 && c.damageVariant == 5 && evidence > 6)
    c.rating = 0;
  else if (arrests == 0 && c.damageVariant <= 2 && float(*killTotal) >= enemies)
    c.rating = 1;
  else
    c.rating = -1;
}

// File name and subtitle key are built side by side from the same choice, so sound and text stay
// matched. Both buffers need room for at least one byte, because an unknown state writes empty
// strings to them before returning false.
bool CaptainClipNames(const CaptainClipChoice& c, int32_t state, char* file, int32_t fileSize, char* key,
                      int32_t keySize) {
  switch (state) {
    case 1:
      std::snprintf(file, size_t(fileSize), "cappel_app_init_l%d_v%d.wav", int(c.introLevel), int(c.introVariant));
      std::snprintf(key, size_t(keySize), "STR_PELLIMORESUBTITLE_L%d_REVIEWINTRO_%d", int(c.introLevel),
                    int(c.introVariant));
      break;
    case 2:
      // The file name pads the variant to two digits and the key does not: "lotkill" with variant
      // 2 gives cappel_lotkill_02.wav and, once upper-cased,
      // STR_PELLIMORESUBTITLE_ARREST_LOTKILL_2.
      std::snprintf(file, size_t(fileSize), "cappel_%s_%.2d.wav", c.arrestWord, int(c.arrestVariant));
      std::snprintf(key, size_t(keySize), "STR_PELLIMORESUBTITLE_ARREST_%s_%d", c.arrestWord, int(c.arrestVariant));
      break;
    case 3:
      std::snprintf(file, size_t(fileSize), "cappel_dam_l%d_v%d.wav", int(c.damageLevel), int(c.damageVariant));
      std::snprintf(key, size_t(keySize), "STR_PELLIMORESUBTITLE_L%d_DAMAGE_%d", int(c.damageLevel),
                    int(c.damageVariant));
      break;
    case 4:
      std::snprintf(file, size_t(fileSize), "cappel_evid_%s_%.2d.wav", c.evidenceWord, int(c.evidenceVariant));
      std::snprintf(key, size_t(keySize), "STR_PELLIMORESUBTITLE_EVIDENCE_%s_%d", c.evidenceWord,
                    int(c.evidenceVariant));
      break;
    case 5:
      std::snprintf(file, size_t(fileSize), "cappel_clos_%.2d.wav", int(c.closingNumber));
      std::snprintf(key, size_t(keySize), "STR_PELLIMORESUBTITLE_CS_%d", int(c.closingNumber));
      break;
    default:
      file[0] = key[0] = 0;
      return false;
  }
  // The words for arrests and evidence are stored in lower case as the file names use them, so the
  // key is raised here as a whole.
  upperCase(key);
  return true;
}

void CaptainStatsTails(const GameStats& act, const GameStats& totals, int32_t killTotal, int32_t rating,
                       char out[8][48]) {
  std::snprintf(out[0], 48, " : %d", int(killTotal));
  std::snprintf(out[1], 48, " : %d", int(act.words[3]));
  std::snprintf(out[2], 48, " : %d", int(act.words[4]));
  char grouped[32];
  FormatWithCommas(totals.words[0], grouped, sizeof grouped);
  std::snprintf(out[3], 48, " : $%s", grouped);
  const float t = act.PlayTime();
  // A negative play time, or one that is not a number, fails the test and shows as zero.
  const int32_t whole = t > 0.0f ? int32_t(t) : 0;
  const int32_t hours = whole / 3600;
  const int32_t rest = hours > 0 ? whole % 3600 : whole;
  // A play time of 3,725 seconds gives 1 hour and a rest of 125, shown as 01:02:05.
  std::snprintf(out[4], 48, " : %02d:%02d:%02d", int(hours), int(rest / 60), int(rest % 60));
  std::snprintf(out[5], 48, " : %d", int(act.words[1]));
  std::snprintf(out[6], 48, " : %d", int(act.words[2]));
  std::snprintf(out[7], 48, "%s", rating == 1 ? " : Bad Kest" : rating == 0 ? " : Good Kest" : " : Bland Kest");
}

// ---------------------------------------------------------------------------
// CaptainSpeechStream
// ---------------------------------------------------------------------------

void CaptainSpeechStream::Update() {
  if (!open) return;
  // This is repeated in each update while a clip is open, even a paused one, so the crosshair
  // stays off if something else turns it on.
  if (PlayerEntity* hero = ControlledHero()) hero->crosshairEnabled = 0;
  // Returning here keeps playTime still, so a pause does not eat into the segment.
  if (UpdateStartAndStop() || paused) return;
  playTime += FrameTime;
  if (!HasReachedSegmentEnd()) return;
  // N markers cut a clip into N + 1 segments, so currentSegment may rise to markerCount itself,
  // which is the last one.
  if (markerCount > 0 && markers != nullptr && currentSegment < markerCount) {
    // The next segment follows at once.
    ++currentSegment;
    // Segment k runs from marker k - 1 to marker k, with the clip's start and length standing in
    // at the two ends. At 22,050 samples a second, markers at 22,050 and 66,150 in a clip of
    // 88,200 samples give segments of 1, 2 and 1 seconds.
    const int32_t start = currentSegment <= 0 ? 0 : int32_t(markers[currentSegment - 1]);
    const int32_t end = currentSegment < markerCount ? int32_t(markers[currentSegment]) : length;
    // The time restarts because segmentEndTime is the segment's own duration, not a position in
    // the clip.
    playTime = 0.0f;
    segmentEndTime = sampleRate > 0 ? float(end - start) / float(sampleRate) : 0.0f;
    if (end - start <= 0) zkPrintf("WARNING: sample appears to have a zero length segment .. check the markers!\n");
    // The stage's Update reads this flag, shows the next subtitle line and clears it. The first
    // segment does not set it; UpdateClipStart shows that line itself.
    newSegment = 1;
  } else {
    // No segment is left, or the clip has no markers and was one single segment.
    Stop();
    ReleaseLipSync();
  }
}

// ---------------------------------------------------------------------------
// CaptainPellimoreStage
// ---------------------------------------------------------------------------

CaptainPellimoreStage::CaptainPellimoreStage() {
  speech = new CaptainSpeechStream;
  screen = new CApPellimoreComputerScreen;
  // Reset here so that the end of an earlier scene does not count for this one.
  CaptainSceneDone = 0;
  SetCaptainWatcher(this);
}

CaptainPellimoreStage::~CaptainPellimoreStage() {
  if (speech != nullptr && speech->open) {
    // The stream goes before the package it was opened from: it is stopped, its handle closed, and
    // the packages are closed further down.
    speech->Stop();
    CloseAudioStreamHandle(speech->stream);
    speech->open = 0;
  }
  delete speech;
  speech = nullptr;
  if (speechPackage != nullptr) zkPcClosePackage(speechPackage);
  if (lipSyncPackage != nullptr) zkPcClosePackage(lipSyncPackage);
  speechPackage = lipSyncPackage = nullptr;
  delete screen;
  screen = nullptr;
  // The comparison leaves the pointer alone if it already names another scene; the watcher below
  // is handled the same way.
  if (CaptainScene == this) CaptainScene = nullptr;
  if (TheCaptainWatcher() == this) SetCaptainWatcher(nullptr);
}

// The scene takes its captain when his model is bound.
void CaptainPellimoreStage::CaptainBound(CutsceneItemEntity* captain) { RegisterCaptain(captain); }

// The pointer is borrowed, and states 0 to 3 cannot finish without it, so the scene stays in state
// 0 until the captain has registered.
void CaptainPellimoreStage::RegisterCaptain(CharacterEntity* who) {
  captain = who;
  zkPrintf("CaptainPellimoreStage: the captain is here\n");
}

// Has to run before BuildStatsScreen, which prints the kill total and rating that are set here.
void CaptainPellimoreStage::ChooseClips() {
  ChooseCaptainClips(StoryStep, GameStatsRecords[3], &CaptainKillTotal, &clips);
  CaptainRating = clips.rating;
  zkPrintf("CaptainPellimoreStage: clips intro %d, %s %d, damage %d, evidence %s %d, closing %d, rating %d\n",
           int(clips.introLevel), clips.arrestWord, int(clips.arrestVariant), int(clips.damageVariant),
           clips.evidenceWord, int(clips.evidenceVariant), int(clips.closingNumber), int(CaptainRating));
}

// The eight lines are added with zero opacity; AdvanceState reveals them one after another as the
// clips go by.
void CaptainPellimoreStage::BuildStatsScreen() {
  char tails[8][48];
  CaptainStatsTails(GameStatsRecords[3], GameStatsRecords[2], CaptainKillTotal, CaptainRating, tails);
  for (int32_t n = 0; n < 8; ++n) {
    char16_t text[256];
    JoinWide(text, 256, MissionText(CaptainStatsKeys[n]), tails[n]);
    screen->AddLine(n, text, 1.0f, 0.5f, 0.2f, 1.0f);
  }
}

GameCamera* CaptainPellimoreStage::FindCamera(uint32_t nameCrc) {
  if (CurrentWorld == nullptr || CurrentWorld->m_sectors == nullptr) return nullptr;
  for (int32_t s = 0; s < CurrentWorld->m_sectorCount; ++s) {
    CTWorldSector* sector = CurrentWorld->m_sectors[s];
    if (sector == nullptr) continue;
    CTWorldNode* node = sector->m_kindFirst[CTNODE_CAMERA];
    // The walk ends at the list's end or at the stored count, whichever comes first. A name match
    // that is not a GameCamera is passed over and the search goes on.
    for (int32_t i = 0; node != nullptr && i < sector->m_kindCount[CTNODE_CAMERA]; ++i, node = node->m_kindNext)
      if (zkStringCRC(node->m_name) == nameCrc)
        if (auto* camera = dynamic_cast<GameCamera*>(node)) return camera;
  }
  return nullptr;
}

// Does nothing when the model is not loaded or lacks the named animation, so callers need not
// check either.
void CaptainPellimoreStage::PoseCaptain(const char* animation, int32_t frameOffset) {
  if (captain == nullptr || captain->model == nullptr || !captain->model->loaded) return;
  ZActorInstance* instance = captain->model->instance;
  const ZAnimSegment* segment = zaFindAnimSegmentByName(instance, animation);
  if (segment == nullptr) return;
  captain->model->StopAnimation(0.0f);
  // Animation positions are in 1,024ths of a frame, so an offset of 1 adds 1,024 to the segment's
  // start.
  zaSetNodeAnimationFrame(instance, captain->model->rootNode, segment->start + frameOffset * 1024, 1);
}

// Update calls this in place of its normal work the first time. The flag is set at once, so it
// does not run again even if a package fails to open.
void CaptainPellimoreStage::Start() {
  started = 1;
  speechPackage = zkPcOpenPackage("pelsp_uk");
  lipSyncPackage = zkPcOpenPackage("pellp_uk");
  if (speechPackage == nullptr)
    zkPrintf("CaptainPellimoreStage::Start: *** WARNING *** no speech package \"pelsp_uk\"; the scene goes on without speech\n");
  ChooseClips();
  // The set must exist before BuildStatsScreen, because AddLine ignores its call while there is
  // none.
  screen->Build();
  BuildStatsScreen();
  if (GameCamera* face = FindCamera(zkStringCRC("PellimoreFaceCamera"))) {
    if (TheCameraManager != nullptr) TheCameraManager->SetCamera(face);
  } else {
    zkPrintf("CaptainPellimoreStage::Start: *** WARNING *** the level has no camera \"PellimoreFaceCamera\"\n");
  }
  if (CurrentMainGameState != nullptr) CurrentMainGameState->pauseAllowed = 0;
  if (TheSoundFXManager != nullptr) TheSoundFXManager->PlaySampleByCrc(zkStringCRC("s_officeamb_loop.wav"), 1.0f, 0.0f, 0.0f, 0, 0);
  promptFlag = 0;
  // Speech still waiting from the level is dropped so that it does not mix with the debriefing.
  if (TheSpeechManager != nullptr) TheSpeechManager->queue.clear();
  if (captain != nullptr && captain->model != nullptr && captain->model->loaded) {
    zaSetNodeAnimationFrame(captain->model->instance, captain->model->rootNode, 1024, 1);
    // One animation update applies the frame just set, so the captain does not wait for the next
    // update to take the pose.
    zaUpdateActorAnimation(captain->model->instance, nullptr, 1.0f, nullptr);
  }
  if (CurrentMainGameState != nullptr && CurrentMainGameState->screenFade != nullptr) {
    ScreenFade* f = CurrentMainGameState->screenFade;
    // The screen is made fully black first, so the fade to zero opacity starts from black whatever
    // the last fade left behind.
    f->red = f->green = f->blue = 0.0f;
    f->alpha = f->startAlpha = 1.0f;
    f->FadeTo(0.0f, 0.5f, 0, 2.5f);
  }
  zkPrintf("CaptainPellimoreStage: the debriefing starts\n");
}

// The key is built as well and thrown away. In state 0 the result is an empty string.
void CaptainPellimoreStage::GetClipFileName(char* out, int32_t size) {
  char key[96];
  CaptainClipNames(clips, state, out, size, key, sizeof key);
}

void CaptainPellimoreStage::StartClip(int32_t newState) {
  // The state is set first because GetClipFileName reads it to choose the clip.
  state = newState;
  // With both flags cleared, Update polls UpdateClipStart again for the new clip.
  animationFlag = clipStarted = 0;
  char file[96];
  GetClipFileName(file, sizeof file);
  bool opened = false;
  if (speechPackage != nullptr) {
    // Opening does not start the sound: UpdateClipStart does that once the stream is ready. If
    // opening fails, the stream stays closed and the wait below carries the scene on.
    opened = speech->Open(speechPackage, file, nullptr);
    if (opened) {
      char lips[96];
      std::snprintf(lips, sizeof lips, "%s", file);
      speech->LoadLipSync(lipSyncPackage, lips, 0.0f, 0.0f);
    }
  }
  zkPrintf("CaptainPellimoreStage: state %d, clip %s%s\n", int(state), file, opened ? "" : " (missing)");
  // The timer runs down while no stream is open, so in states 1 to 3 it is a two-second pause
  // after a clip as well as the whole cost of a missing one.
  waitTimer = 2.0f;
}

// Returning early leaves animationFlag at 0, so in state 0 Update tries again until the captain's
// model has loaded.
void CaptainPellimoreStage::StartClipAnimation() {
  if (captain == nullptr || captain->model == nullptr || !captain->model->loaded) return;
  char name[64];
  if (state == 0) {
    std::snprintf(name, sizeof name, "cappel_app_init_l%d_v%d", int(clips.introLevel), int(clips.introVariant));
    // Before the first clip he is held at the opening frame of the intro animation, so playing it
    // in state 1 starts from the same pose.
    PoseCaptain(name, 0);
    animationFlag = 1;
  } else if (state == 1 || state == 5) {
    if (state == 1)
      std::snprintf(name, sizeof name, "cappel_app_init_l%d_v%d", int(clips.introLevel), int(clips.introVariant));
    else
      std::snprintf(name, sizeof name, "cappel_clos_%.2d", int(clips.closingNumber));
    captain->model->StopAnimation(0.0f);
    if (captain->model->PlayAnimationByName(name, 0, 0, 1.0f, 0)) animationFlag = 1;
  } else {
    animationFlag = 1;
  }
}

void CaptainPellimoreStage::UpdateClipStart() {
  // Passes for a stream that is open and ready but still paused before its first segment, which
  // currentSegment marks with -1.
  if (!speech->open || !speech->paused || !speech->ready || speech->currentSegment != -1) return;
  // Lip sync is attached before the sound starts, so face and speech begin together. A captain
  // without a face, or a clip without lip sync data, still gets the sound.
  if (captain != nullptr && captain->face != nullptr && speech->lipSync != nullptr)
    captain->face->StartLipSync(speech->lipSync, &speech->lipSyncPlayer);
  speech->PlayNextSegment();
  clipStarted = 1;
  if (state == 1 || state == 5) StartClipAnimation();
  // The count starts again with each clip, since its subtitles are one string table entry with a
  // line per segment.
  subtitleLine = 0;
  ShowSubtitleLine();
}

void CaptainPellimoreStage::ShowSubtitleLine() {
  char file[96], key[96];
  if (state < 1 || state > 5 || !CaptainClipNames(clips, state, file, sizeof file, key, sizeof key)) {
    clearSubtitle();
    return;
  }
  char16_t line[512];
  // Without a string table the key itself is shown, so the scene still displays something.
  if (CurrentStringTable != nullptr)
    CurrentStringTable->GetLine(line, 512, key, subtitleLine);
  else
    WidenText(line, 512, key);
  ++subtitleLine;
  showSubtitle(line);
}

// This is more than a query: in state 4 it also clears the subtitle and shows the prompt. States 0
// to 3 need a closed stream, an expired wait and a captain; state 5 needs the closed stream alone.
bool CaptainPellimoreStage::IsClipFinished() {
  if (state == 5) return !speech->open;
  if (state == 4) {
    if (speech->open) return false;
    // The flag limits this to once, although the method is called in each update of state 4.
    if (!promptFlag) {
      clearSubtitle();
      screen->ShowContinuePrompt();
      promptFlag = 1;
      zkPrintf("CaptainPellimoreStage: waiting for the player\n");
    }
    // True just for an update in which control 18 counts as pressed on the current controller; the
    // mask keeps the index from 0 to 3.
    return Controllers[CurrentController & 3].Pressed(18);
  }
  // A clip that could not be opened costs its wait and no more.
  return !speech->open && started && waitTimer <= 0.0f && captain != nullptr;
}

// One step of the state machine per update. State 0 waits, 1 to 5 play intro, arrests, damage,
// evidence and closing, 6 ends the stage and 7 is idle. A state is left when its clip has finished
// and, in 2 to 4, its lines are typed.
void CaptainPellimoreStage::AdvanceState() {
  char name[32];
  // States 2 and 3 use this name too: on leaving, they pose him at the start of the closing
  // animation, which is played in state 5.
  std::snprintf(name, sizeof name, "cappel_clos_%.2d", int(clips.closingNumber));
  switch (state) {
    case 0:
      if (IsClipFinished()) StartClip(1);
      break;
    case 1:
      // The screen comes up as soon as the intro stream closes, during the wait before the next
      // clip.
      if (!speech->open) screen->Show();
      if (IsClipFinished()) StartClip(2);
      break;
    case 2:
      // Zero opacity with no colour animation running means the line has not been asked for yet,
      // which keeps ShowLine from being called again in later updates. The same pair of tests
      // guards the lines below.
      if (screen->lines[0] != nullptr && screen->lines[0]->GetPropertyComponent(OVP_COLOUR, 3) == 0.0f &&
          !screen->lines[0]->IsAnimating(OVP_COLOUR))
        screen->ShowLine(0, 0.0f);
      // A line waits until the one before it has been typed, then follows half a second later.
      if (screen->IsLineTyped(0) && !screen->lines[1]->IsAnimating(OVP_COLOUR) &&
          screen->lines[1]->GetPropertyComponent(OVP_COLOUR, 3) == 0.0f)
        screen->ShowLine(1, 0.5f);
      if (screen->IsLineTyped(1) && !screen->lines[2]->IsAnimating(OVP_COLOUR) &&
          screen->lines[2]->GetPropertyComponent(OVP_COLOUR, 3) == 0.0f)
        screen->ShowLine(2, 0.5f);
      if (IsClipFinished() && screen->IsLineTyped(2)) {
        StartClip(3);
        PoseCaptain(name, 0);
      }
      break;
    case 3:
      if (!screen->lines[3]->IsAnimating(OVP_COLOUR) && screen->lines[3]->GetPropertyComponent(OVP_COLOUR, 3) == 0.0f)
        screen->ShowLine(3, 0.0f);
      if (screen->IsLineTyped(3) && !screen->lines[4]->IsAnimating(OVP_COLOUR) &&
          screen->lines[4]->GetPropertyComponent(OVP_COLOUR, 3) == 0.0f)
        screen->ShowLine(4, 0.5f);
      if (IsClipFinished() && screen->IsLineTyped(4)) {
        StartClip(4);
        PoseCaptain(name, 1);
      }
      break;
    case 4: {
      if (!screen->lines[5]->IsAnimating(OVP_COLOUR) && screen->lines[5]->GetPropertyComponent(OVP_COLOUR, 3) == 0.0f)
        screen->ShowLine(5, 0.0f);
      if (screen->IsLineTyped(5) && !screen->lines[6]->IsAnimating(OVP_COLOUR) &&
          screen->lines[6]->GetPropertyComponent(OVP_COLOUR, 3) == 0.0f)
        screen->ShowLine(6, 0.5f);
      // The rating line is built for all ratings but revealed for the bad one alone.
      const bool bad = CaptainRating == 1;
      if (bad && screen->IsLineTyped(6) && !screen->lines[7]->IsAnimating(OVP_COLOUR) &&
          screen->lines[7]->GetPropertyComponent(OVP_COLOUR, 3) == 0.0f)
        screen->ShowLine(7, 0.5f);
      if (IsClipFinished() && (!bad || screen->IsLineTyped(7))) {
        StartClip(5);
        screen->Hide();
      }
      break;
    }
    case 5:
      if (IsClipFinished()) {
        state = 6;
        zkPrintf("CaptainPellimoreStage: state 6, the debriefing has ended\n");
      }
      break;
    case 6:
      // The act's record is emptied here because the clips and the screen, which were built from
      // it, are finished with.
      GameStatsRecords[3].Clear();
      CaptainSceneDone = 1;
      state = 7;  // the stage ends once
      if (gCaptainSurroundings != nullptr) gCaptainSurroundings->EndStage();
      break;
    default:
      break;
  }
}

// Speech runs first so that a new segment gets its subtitle in the same update, and the state
// advances before the clip start is polled, so a clip opened in this update can begin in it if it
// is ready.
void CaptainPellimoreStage::Update() {
  if (!started) {
    Start();
    return;
  }
  speech->Update();
  if (speech->newSegment) {
    ShowSubtitleLine();
    speech->newSegment = 0;
  }
  AdvanceState();
  screen->Update();
  if (state >= 6) return;
  // Time counts while nothing is open, so a long clip does not use up the pause that follows it.
  if (!speech->open) waitTimer -= FrameTime;
  if (!clipStarted) UpdateClipStart();
  if (state == 0 && !animationFlag) StartClipAnimation();
}

void CaptainPellimoreStage::Render() {
  if (screen != nullptr) screen->Render();
}

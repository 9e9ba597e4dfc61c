// The target range's manager: its life, its lists of targets, deploying,
// counting, the counter and hint overlays, the shared moving-target sound,
// the instructor's stream and the pause.
#include "game/hud/targetrange.h"

#include <cstdio>
#include <cstring>

#include "engine/kernel/zfiles.h"
#include "engine/kernel/zkernel.h"
#include "game/audio/soundfxmanager.h"
#include "game/audio/speechmanager.h"
#include "game/audio/speechstream.h"
#include "game/entities/targetentity.h"
#include "game/hud/targetroute.h"
#include "game/hud/scopeoverlays.h"
#include "game/overlay/overlay.h"
#include "game/overlay/overlayelements.h"
#include "game/overlay/overlayset.h"
#include "game/shell/bootgamestate.h"
#include "game/shell/control.h"
#include "game/shell/gameresource.h"
#include "game/shell/gamesettings.h"
#include "game/shell/gamestats.h"
#include "game/shell/package.h"
#include "game/shell/resources.h"
#include "game/shell/resourcestringtable.h"
#include "game/shell/util.h"
#include "game/tovenar/texp_classes.h"
#include "game/world/maingameworld.h"

CTargetManager* TheTargetManager = nullptr;
namespace {
// Borrowed, not owned: nothing here deletes it, and it may be null, so each use in this file tests
// it first.
TargetRangeSurroundings* gRangeSurroundings = nullptr;
}  // namespace

void SetTargetRangeSurroundings(TargetRangeSurroundings* surroundings) { gRangeSurroundings = surroundings; }
TargetRangeSurroundings* TheTargetRangeSurroundings() { return gRangeSurroundings; }

namespace {
constexpr int32_t kChallengeGradeWord = 59;  // the first of 13 in the game totals
float scaleX() { return TheGameSettings != nullptr ? float(TheGameSettings->screenWidth) / 640.0f : 1.0f; }
float scaleY() { return TheGameSettings != nullptr ? float(TheGameSettings->screenHeight) / 480.0f : 1.0f; }
// The mask keeps the index within the four values 0 to 3; an index of 5, for example, selects
// controller 1.
Controller& controller() { return Controllers[CurrentController & 3]; }

// A step that shows its line again every frame logs it once.
void logSubtitle(const char* key, int32_t line) {
  static char lastKey[64] = {};
  static int32_t lastLine = -1;
  if (std::strcmp(lastKey, key) != 0 || lastLine != line) {
    zkPrintf("CTargetManager: subtitle %s line %d\n", key, int(line));
    std::snprintf(lastKey, sizeof lastKey, "%s", key);
    lastLine = line;
  }
}
}  // namespace

const char16_t* RangeText(const char* key) {
  if (CurrentStringTable != nullptr) return CurrentStringTable->Lookup(key, 0);
  // Without a string table the result lives in one of four static buffers used in turn. It
  // survives the next three calls and is overwritten by the fourth, so a caller must not keep the
  // pointer. Keys are cut to 63 characters.
  static char16_t ring[4][64];
  static int next = 0;
  char16_t* out = ring[next++ & 3];
  int i = 0;
  for (; key != nullptr && key[i] != 0 && i < 63; ++i) out[i] = char16_t(uint8_t(key[i]));
  out[i] = 0;
  return out;
}

// Returns a reference, so callers can write the grade as well as read it. Challenge 3 maps to word
// 62, that is 59 + 3. An index out of range gives a dummy word that is set back to 0 on each such
// call, so a write to it never reaches the statistics.
int32_t& ChallengeGradeWord(int32_t challenge) {
  static int32_t none = 0;
  if (challenge < 0 || challenge >= targetroute::kChallengeCount) return none = 0;
  return GameStatsRecords[2].words[kChallengeGradeWord + challenge];
}

// ---- Life ------------------------------------------------------------------

CTargetManager::CTargetManager(COverlayManager* overlays, int32_t rangeMode)
    : GameEntity("TargetManager"), overlayManager(overlays) {
  // The first manager alive takes both global pointers, which name the same object; a second one
  // leaves them alone, and the destructor clears them only for their holder.
  if (TheTargetManager == nullptr) {
    TheTargetManager = this;
    TheTargetRange = this;
  }
  BuildRouteTable();
  normalCount = gunCount = civilianCount = accuracyCount = 0;
  m_gameObject = static_cast<GameEntity*>(this);
  // A 20 x 20 square, opaque white in the display's packed colour.
  static const float kCorners[4][4] = {{-10, -10, 0, 0}, {-10, 10, 0, 1}, {10, -10, 1, 0}, {10, 10, 1, 1}};
  const uint32_t white = OverlayColourWord(1.0f, 1.0f, 1.0f, 1.0f);
  for (int i = 0; i < 4; ++i)
    markQuad[i] = ZVertex{kCorners[i][0], kCorners[i][1], 0.0f, 0.0f, 0.0f, 1.0f, white, kCorners[i][2], kCorners[i][3]};
  markTexture = new ResourceTexture(zkStringCRC("general\\effects"), "bullet_9mm.tga");
  if (markTexture != nullptr && TheGameResourceManager != nullptr) TheGameResourceManager->Add(markTexture);
  lockOnAllowed = 1;
  mode = rangeMode;
  tutorialWeapon = nullptr;
  weaponSpot = coverPoint = nullptr;
  inputLockOutPending = 0;
  // Any nonzero rangeMode ends up as TRS_CHALLENGE_LIST, whatever its value. The input lock is
  // only noted here and is applied by the first Update.
  if (rangeMode == 0) {
    trainingStep = 0;
    challengeListAvailable = 0;
  } else {
    mode = TRS_CHALLENGE_LIST;
    challengeListAvailable = 1;
    inputLockOutPending = 1;
  }
  // Without an overlay manager none of these sets and texts are made, which is why the methods
  // that use them test the pointers first.
  if (overlayManager != nullptr) {
    const float sx = scaleX(), sy = scaleY();
    const uint32_t setFlags = OSF_VISIBLE | OSF_UPDATED | OSF_PAUSED_UPDATE;
    hintSet = new COverlaySet(0, "TargetmanagerhintOverlays", setFlags);
    targetsSet = new COverlaySet(0, "TargetmanagertargetsOverlays", setFlags);
    overlayManager->AddSet(hintSet);
    overlayManager->AddSet(targetsSet);
    static const float kWhite[4] = {1, 1, 1, 1};
    constexpr uint32_t kLeftTop = 5;
    hintText1 = new COverlayText(-262.0f * sx, 47.0f * sy, 280.0f * sx, 100.0f * sy, 0.0f, u"", GameFont, kWhite,
                                 0x25, kLeftTop, 0x90, 1, 1, 1);
    hintText2 = new COverlayText(-262.0f * sx, -3.0f * sy, 280.0f * sx, 100.0f * sy, 0.0f, u"", GameFont, kWhite,
                                 0x25, kLeftTop, 0x90, 1, 1, 1);
    hintSet->AddOverlay(hintText1);
    hintSet->AddOverlay(hintText2);
    hintSetActive = 1;
    counterText = new COverlayText(0.0f, 180.0f * sy, u"", GameFont, 1, 1, 1, 1, OVF_BLEND0, OTF_OUTLINE, 1, 1, 1);
    targetsSet->AddOverlay(counterText);
    targetsSetActive = 1;
  }
  if (ThePackageManager != nullptr) {
    ThePackageManager->RequestStandardPackage(6, 4, 0);
    ThePackageManager->RequestStandardPackage(7, 4, 0);
  }
  instructor = new SpeechStream;
  // A failed open is not fatal: Speak tests the package before opening a clip, so the training
  // goes on with subtitles alone.
  speechPackage = zkPcOpenPackage("btspeech");
  if (speechPackage == nullptr) {
    zkPrintf("CTargetManager::CTargetManager: *** WARNING *** the instructor's package \"btspeech\" did not open; "
             "the training is silent\n");
    ErrorBreakpoint();
  }
  moveSoundUsers = 0;
  pendingSpeech = 0;
  zkPrintf("CTargetManager: the range starts in state %d\n", mode);
}

CTargetManager::~CTargetManager() {
  delete[] routeTable;
  routeTable = nullptr;
  if (TheTargetManager == this) {
    TheTargetManager = nullptr;
    TheTargetRange = nullptr;
  }
  if (speechPackage != nullptr) zkPcClosePackage(speechPackage);
  speechPackage = nullptr;
  delete instructor;
  instructor = nullptr;
  // The shared voice is stopped only while some target still counts as a user of it.
  // AbortChallenge resets both values, so a voice it has already ended is not stopped again here.
  if (moveSoundUsers > 0 && moveSoundVoice >= 0 && TheSoundFXManager != nullptr)
    TheSoundFXManager->StopVoice(moveSoundVoice);
  controller().LockOutChannel(11, 0.0f);
  if (markTexture != nullptr && TheGameResourceManager != nullptr) TheGameResourceManager->Release(markTexture);
  markTexture = nullptr;
  // The sets stay with the state's overlay manager, which deletes them.
}

void CTargetManager::Resolve(CTWorld* world, int pass) {
  // The spline is resolved first because OnLoad goes on to copy its points and segments.
  CTWorldNodeSpline::Resolve(world, pass);
  OnLoad(world, pass);
}

void CTargetManager::OnLoad(CTWorld* world, int pass) {
  GameEntity::OnLoad(world, pass);
  ReadSpline();
  // No ambient speech on the range.
  if (CurrentWorld != nullptr && CurrentWorld->speech != nullptr) CurrentWorld->speech->enabled = 0;
}

void CTargetManager::ReadSpline() {
  // Both lists are emptied first, so a second load pass replaces the points instead of adding them
  // twice.
  points.clear();
  segments.clear();
  for (int32_t i = 0; i < m_pointCount; ++i) {
    const CTSplinePoint& p = m_points[i];
    points.push_back(ZVector{p.x, p.y, p.z, 1.0f});
  }
  for (int32_t i = 0; i < m_segmentCount; ++i)
    segments.push_back({int16_t(m_segments[i].start), int16_t(m_segments[i].end)});
}

// Fills two forms of the same data: a flat array, where step s of route r is at r * kRouteSteps +
// s, and one row per route in routes. Route 0 gets no row, and Deploy does not count a target sent
// on it. A row holds 12 entries, so kRouteSteps must not grow past 12 without widening it.
void CTargetManager::BuildRouteTable() {
  using namespace targetroute;
  routeTable = new int16_t[size_t(kRouteCount) * kRouteSteps];
  routes.clear();
  if (routeTable == nullptr) return;
  std::memcpy(routeTable, kRouteTable, sizeof kRouteTable);
  for (int32_t r = 1; r < kRouteCount; ++r) {
    std::array<int16_t, 12> row;
    for (int32_t s = 0; s < kRouteSteps; ++s) row[size_t(s)] = routeTable[r * kRouteSteps + s];
    routes[r] = row;  // the empty ones too: a target sent on one finishes at once
  }
}

// ---- Frame -------------------------------------------------------------------

void CTargetManager::Update() {
  // The flag is cleared as it is used, so the three-second lock of sticks and channels is applied
  // once and not renewed each frame.
  if (inputLockOutPending) {
    inputLockOutPending = 0;
    controller().LockOutSticks(3.0f);
    controller().LockOutAllChannels(3.0f);
  }
  // Taken before the step so that the training or challenge code sees the current state, and again
  // after the instructor's own update, which may have changed it.
  speechPlaying = InstructorSilent() ? 0 : 1;
  switch (mode) {
    case TRS_TRAINING: RunTraining(); break;
    case TRS_CHALLENGE_RUNNING: RunChallenge(); break;
    case TRS_CHALLENGE_LIST:
      // A pause the game refused is tried again next frame: the run must
      // not go on with a challenge nobody chose.
      if (gRangeSurroundings != nullptr && gRangeSurroundings->PauseAllowed() && gRangeSurroundings->PauseWithPage(0))
        mode = TRS_CHALLENGE_RUNNING;
      break;
    default: break;
  }
  if (instructor != nullptr) instructor->Update();
  speechPlaying = InstructorSilent() ? 0 : 1;
}

// ---- Targets --------------------------------------------------------------------

int32_t CTargetManager::LockOnTargets(TargetEntity** out, int32_t capacity) const {
  // Normal targets come first and gun targets fill what room is left; civilian and accuracy
  // targets are not offered. With capacity 4, three normal and two gun targets give three normal
  // and one gun.
  int32_t n = 0;
  for (int32_t i = 0; i < normalCount && n < capacity; ++i) out[n++] = normalTargets[i];
  for (int32_t i = 0; i < gunCount && n < capacity; ++i) out[n++] = gunTargets[i];
  return n;
}

// Sorts a target into one of four lists by its type; a type without a case of its own goes to the
// normal list. The order of the calls fixes the index by which the Deploy methods later address
// the target.
void CTargetManager::AddTarget(TargetEntity* target) {
  if (target == nullptr) return;
  TargetEntity** list = normalTargets;
  int32_t* count = &normalCount;
  const char* warning = "CTargetManager::AddTarget - WARNING! target list overflow!\n";
  switch (target->type) {
    case KIND_CIVILIAN:
      list = civilianTargets, count = &civilianCount;
      warning = "CTargetManager::AddTarget - WARNING! civilian target list overflow!\n";
      break;
    case KIND_GUN:
      list = gunTargets, count = &gunCount;
      warning = "CTargetManager::AddTarget - WARNING! target with gun list overflow!\n";
      // It never counts as property damage.
      if (ClassIs(target->m_class, texp_TargetEntity::kInfo.typeId))
        static_cast<texp_TargetEntity*>(target->m_class)->m_cost = 0;
      break;
    case KIND_ACCURACY:
      list = accuracyTargets, count = &accuracyCount;
      warning = "CTargetManager::AddTarget - WARNING! accuracy target list overflow!\n";
      break;
    default: break;
  }
  // A full list drops the newcomer with a logged warning; it is then out of reach of the Deploy
  // methods and of AllDown.
  if (*count >= kListSize) {
    zkPrintf("%s", warning);
    return;
  }
  list[(*count)++] = target;
}

// Common path of the four Deploy methods. An index outside the list or an empty slot is ignored,
// so scripts may name targets the level lacks. Reset comes before the target is sent on its route,
// so it starts from a fresh state.
void CTargetManager::Deploy(TargetEntity* const* list, int32_t count, int32_t index, int32_t route, int32_t turned,
                            int32_t direction, int32_t scoring, bool counted) {
  if (index < 0 || index >= count || list[index] == nullptr) return;
  TargetEntity* t = list[index];
  t->Reset(turned, scoring);
  t->Deploy(route, direction);
  t->standTime = targetroute::StandTime(challenge);
  // The total rises only for a counted kind, on a route other than 0, while a challenge runs.
  // Training and targets left on route 0 therefore do not change the second number of the counter.
  if (counted && route != 0 && mode == TRS_CHALLENGE_RUNNING) {
    ++deployed;
    WriteCounter();
  }
}

void CTargetManager::DeployTarget(int32_t i, int32_t route, int32_t turned, int32_t direction, int32_t scoring) {
  Deploy(normalTargets, normalCount, i, route, turned, direction, scoring, true);
}
// Passes false for counted, which matches CountTargetHit: hitting a gun target adds nothing to the
// score, so it must not raise the total either.
void CTargetManager::DeployGunTarget(int32_t i, int32_t route, int32_t turned, int32_t direction, int32_t scoring) {
  Deploy(gunTargets, gunCount, i, route, turned, direction, scoring, false);
}
// Not counted in the total, since a civilian is a penalty and not a target to be scored.
void CTargetManager::DeployCivilianTarget(int32_t i, int32_t route, int32_t turned, int32_t direction,
                                          int32_t scoring) {
  Deploy(civilianTargets, civilianCount, i, route, turned, direction, scoring, false);
}
void CTargetManager::DeployAccuracyTarget(int32_t i, int32_t route, int32_t turned, int32_t direction,
                                          int32_t scoring) {
  Deploy(accuracyTargets, accuracyCount, i, route, turned, direction, scoring, true);
}

// Normal and accuracy targets add one point, a civilian takes five but never below zero, and a gun
// target changes nothing. A score of 8 drops to 3 after a civilian, and a score of 3 drops to 0,
// not to -2.
void CTargetManager::CountTargetHit(int32_t kind) {
  if (kind == KIND_NORMAL || kind == KIND_ACCURACY) {
    ++score;
  } else if (kind == KIND_CIVILIAN) {
    score -= 5;
    if (score < 0) score = 0;
  }
  zkPrintf("CTargetManager: a target of kind %d was hit; score %d of %d\n", kind, score, deployed);
  if (mode == TRS_CHALLENGE_RUNNING) WriteCounter();
}

// Looks at the first five slots only. Slots past the count and null entries pass as down, so an
// empty list gives true, and a target at index 5 or later has no influence.
bool CTargetManager::AllDown(TargetEntity* const* list, int32_t count) const {
  for (int32_t i = 0; i < 5; ++i)
    if (i < count && list[i] != nullptr && list[i]->state != TargetEntity::HIDDEN) return false;
  return true;
}

void CTargetManager::WriteCounter() {
  if (counterText == nullptr) return;
  char16_t text[128];
  // Shows hits over targets sent out, so 3 hits after 7 counted deployments read as 3/7 behind the
  // label.
  zkWideSnprintf(text, 128, "%S %d/%d", RangeText("STR_CHA_TARGETS"), int(score), int(deployed));
  counterText->SetText(text, nullptr);
}

// ---- Sound ---------------------------------------------------------------------------

void CTargetManager::StartMoveSound() {
  // Moving targets share one looping voice through a count of users. Only the step from 0 to 1
  // starts it, so three targets moving together still make one sound, and each start needs its own
  // StopMoveSound.
  if (moveSoundUsers++ == 0 && TheSoundFXManager != nullptr)
    moveSoundVoice = TheSoundFXManager->PlaySampleByCrc(zkStringCRC("s_targetmove_loop.wav"), 1.0f, 0.0f, 0.0f, 1, 0);
}

void CTargetManager::StopMoveSound() {
  // Keeps the count from going negative when a target stops after AbortChallenge has already set
  // it to zero; a negative count would keep the next start from playing the loop.
  if (moveSoundUsers <= 0) return;
  if (--moveSoundUsers == 0) {
    if (moveSoundVoice >= 0 && TheSoundFXManager != nullptr) TheSoundFXManager->StopVoice(moveSoundVoice);
    moveSoundVoice = -1;
  }
}

// ---- Overlays and pause ----------------------------------------------------------------

void CTargetManager::ShowOverlays() {
  // A set whose active flag is off is skipped here and in HideOverlays, so resuming from a pause
  // does not bring it back.
  if (hintSetActive && hintSet != nullptr) hintSet->Show(0.5f, 0.0f);
  if (targetsSetActive && targetsSet != nullptr) targetsSet->Show(0.5f, 0.0f);
}

void CTargetManager::HideOverlays() {
  if (hintSetActive && hintSet != nullptr) hintSet->Hide(0.5f, 0.0f);
  if (targetsSetActive && targetsSet != nullptr) targetsSet->Hide(0.5f, 0.0f);
}

// Hides the overlays and silences the instructor on a pause, and undoes both on resume. Whether
// the line was actually playing is noted before Pause is called, because afterwards it could not
// be told from a line that was already waiting.
void CTargetManager::OnPause(int32_t paused) {
  if (paused) {
    HideOverlays();
    instructorWasPlaying = 0;
    if (instructor != nullptr && instructor->open) {
      instructorWasPlaying = !instructor->paused;
      instructor->Pause();
      instructor->volume = 0;
    }
  } else {
    ShowOverlays();
    if (instructor != nullptr && instructor->open) {
      // The volume comes back even for a line that stays waiting, since the pause set it to 0 and
      // the line would otherwise be mute when it goes on.
      instructor->volume = 128;
      // A line waiting at a marker or for its first segment stays waiting.
      if (instructorWasPlaying && instructor->stream != nullptr) {
        instructor->paused = 0;
        instructor->stream->Resume(ZSTREAM_PAUSED);
      }
    }
    instructorWasPlaying = 0;
  }
}

void CTargetManager::AbortChallenge() {
  HideOverlays();
  // With the pointer null, InstructorSilent reports true and the other instructor methods do
  // nothing, so calls made after the abort are harmless to it.
  delete instructor;
  instructor = nullptr;
  ClearSubtitle();
  if (moveSoundVoice >= 0 && TheSoundFXManager != nullptr) TheSoundFXManager->StopVoice(moveSoundVoice);
  // The voice is gone: neither a target stopping later nor the range's end
  // may stop its number again (another sound may have it by then).
  moveSoundVoice = -1;
  moveSoundUsers = 0;
  // A challenge given up through the scope leaves no scope behind.
  if (TheSniperScope != nullptr) TheSniperScope->Hide(0.5f);
}

// ---- Instructor and subtitles -----------------------------------------------------------

bool CTargetManager::InstructorSilent() const { return instructor == nullptr || !instructor->open; }

// True while an opened, ready line stands paused before any segment: none is current and none has
// finished. For an open and ready instructor this is the exact opposite of InstructorSpeaks.
bool CTargetManager::InstructorWaitsForFirstSegment() const {
  return instructor != nullptr && instructor->open && instructor->ready && instructor->paused &&
         instructor->currentSegment < 0 && !instructor->segmentFinished;
}

bool CTargetManager::InstructorSpeaks() const {
  // A line paused at a marker still counts as speaking, because its current segment or finished
  // flag shows that it has begun.
  return instructor != nullptr && instructor->open && instructor->ready &&
         (!instructor->paused || instructor->currentSegment >= 0 || instructor->segmentFinished);
}

bool CTargetManager::InstructorAtMarker() const {
  return instructor != nullptr && instructor->open && instructor->segmentFinished;
}

void CTargetManager::StopInstructor() {
  if (instructor != nullptr && instructor->open) instructor->Stop();
}

void CTargetManager::RequestSpeech(int32_t clip) {
  // The first request wins: while one is pending, later ones are dropped and not queued. Clip 0
  // means that none is pending, so it cannot be requested.
  if (pendingSpeech == 0) pendingSpeech = clip;
}

void CTargetManager::ShowSubtitleLine(const char* key, int32_t line) {
  char16_t text[512];
  // Starts as an empty string, so the text is terminated even if GetLine writes nothing.
  text[0] = 0;
  if (CurrentStringTable != nullptr) {
    CurrentStringTable->GetLine(text, key, line);
  } else {
    const char16_t* k = RangeText(key);
    int i = 0;
    for (; k[i] != 0 && i < 511; ++i) text[i] = k[i];
    text[i] = 0;
  }
  logSubtitle(key, line);
  if (gRangeSurroundings != nullptr) gRangeSurroundings->ShowSubtitle(text);
}

// A target's hint: its key's text through the world's subtitle line.
void CTargetManager::ShowSubtitle(const char* key) {
  if (key == nullptr) return;
  logSubtitle(key, 0);
  if (gRangeSurroundings != nullptr) gRangeSurroundings->ShowSubtitleById(key);
}

void CTargetManager::ClearSubtitle() {
  if (gRangeSurroundings != nullptr) gRangeSurroundings->ClearSubtitle();
}

void CTargetManager::Speak(int32_t clip, const char* key, int32_t resume) {
  subtitleLine = 0;
  std::snprintf(subtitleKey, sizeof subtitleKey, "%s", key);
  ShowSubtitleLine(subtitleKey, 0);
  if (instructor != nullptr && speechPackage != nullptr && clip > 0 && clip <= 20)
    instructor->Open(speechPackage, TrainingClips[clip], nullptr);
  // The step to go on with is stored while trainingStep moves to 26, so the caller must pass its
  // follow-up step in resume and not set trainingStep itself beforehand.
  resumeStep = resume;
  trainingStep = 26;
  // Refreshed at once, so code later in the same frame does not still see the state from before
  // the clip was opened.
  speechPlaying = InstructorSilent() ? 0 : 1;
}

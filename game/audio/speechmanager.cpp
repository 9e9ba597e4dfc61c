/*
 * Carries a spoken line from offer to silence through a four-state machine that Update steps once
 * per call. QueueLine admits an entry, the idle state opens its stream with StartLine, and
 * StepConversation plays it segment by segment, passing through the radio state whenever a click
 * must finish first. A line that cuts in goes through the interrupting state, so the old stream
 * can close and the shout end before the idle state opens the new one. The front of the queue is
 * the line being spoken, and its mouth has to be stopped before it is erased. Speakers, mouths,
 * subtitles and lines are outside objects reached through pointers that may be null.
 */
#include "game/audio/speechmanager.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/kernel/zfiles.h"
#include "engine/kernel/zkernel.h"
#include "engine/kernel/zresource.h"
#include "game/audio/musicmanager.h"
#include "game/audio/soundfxmanager.h"
#include "game/shell/gameconfig.h"
#include "game/shell/gameoptions.h"
#include "game/shell/gamesettings.h"
#include "game/shell/gamestate.h"

SpeechManager* TheSpeechManager = nullptr;
namespace {
// These helpers are not owned here. The setters only replace the pointer, and the interfaces'
// protected destructors prevent deletion through it.
SpeechSpeakers* theSpeakers = nullptr;
SpeechMouths* theMouths = nullptr;
SpeechSubtitles* theSubtitles = nullptr;
}  // namespace
void SetSpeechSpeakers(SpeechSpeakers* speakers) { theSpeakers = speakers; }
SpeechSpeakers* TheSpeechSpeakers() { return theSpeakers; }
void SetSpeechMouths(SpeechMouths* mouths) { theMouths = mouths; }
SpeechMouths* TheSpeechMouths() { return theMouths; }
void SetSpeechSubtitles(SpeechSubtitles* subtitles) { theSubtitles = subtitles; }
namespace {
SpeechLines* theLines = nullptr;
}  // namespace
void SetSpeechLines(SpeechLines* lines) { theLines = lines; }
SpeechLines* TheSpeechLines() { return theLines; }
int32_t SpeechLineRefused = 0;

namespace {
constexpr float kQuietSpell = 5.0f;
constexpr float kLineTimeout = 20.0f;
constexpr float kRadioDistance = 2000.0f;
constexpr int32_t kKindNpc = 31;

// Kinds exempt from the quiet spell in QueueLine: they may be queued even when the last line
// started or ended less than five seconds of idle time ago.
bool NeverQuiet(int32_t kind) {
  return kind == 3 || kind == 8 || kind == 11 || kind == 15 || kind == 28 || kind == 29 || kind == 31;
}
float OptionSpeech() { return TheGameOptions != nullptr ? TheGameOptions->speechVolume : 0.75f; }
float OptionMusic() { return TheGameOptions != nullptr ? TheGameOptions->musicVolume : 0.35f; }
bool MainGamePaused() { return CurrentMainGameState != nullptr && CurrentMainGameState->paused != 0; }
// False for a null character or without speakers, and then out is left unwritten, so callers must
// test the result before using the position.
bool Position(CharacterEntity* c, ZVector* out) {
  return c != nullptr && theSpeakers != nullptr && theSpeakers->Position(c, out);
}
}  // namespace

SpeechManager::SpeechManager() = default;

// The global is cleared only if it still points here, so destroying an old manager does not unhook
// one that has since run Init.
SpeechManager::~SpeechManager() {
  if (TheSpeechManager == this) TheSpeechManager = nullptr;
}

// All the Post functions end up here, so this one test of enabled silences them together. The
// SayPickup and SayGrenadeBad calls go straight to the lines object and do not pass this test.
void SpeechManager::OnSpeechEvent(const SpeechEvent& event) {
  if (!enabled || event.type <= 1) return;
  if (theLines != nullptr) theLines->OnEvent(this, event);
}

// As in the kill and grenade events, first is the character who acts and second the one it happens
// to. Fields left unset keep the defaults of SpeechEvent.
void SpeechManager::PostShotEvent(GameEntity* shooter, GameEntity* hit, int32_t hitLocation, const ZVector& hitPoint) {
  SpeechEvent e;
  e.type = 2;
  e.first = shooter;
  e.second = hit;
  e.hitLocation = hitLocation;
  e.hitPoint = hitPoint;
  OnSpeechEvent(e);
}

void SpeechManager::PostKillEvent(GameEntity* killer, GameEntity* killed) {
  SpeechEvent e;
  e.type = 3;
  e.first = killer;
  e.second = killed;
  OnSpeechEvent(e);
}

void SpeechManager::PostGrenadeEvent(GameEntity* attacker, GameEntity* hurt) {
  SpeechEvent e;
  e.type = 6;
  e.first = attacker;
  e.second = hurt;
  OnSpeechEvent(e);
}

void SpeechManager::PostNearDeathEvent(GameEntity* character) {
  SpeechEvent e;
  e.type = 7;
  e.first = character;
  OnSpeechEvent(e);
}

void SpeechManager::SayPickupItem(GameEntity* who, uint32_t contents) {
  if (theLines != nullptr) theLines->SayPickupItem(this, who, contents);
}
void SpeechManager::SayPickupWeapon(int32_t weaponKind) {
  if (theLines != nullptr) theLines->SayPickupWeapon(this, weaponKind);
}
void SpeechManager::SayGrenadeBad() {
  if (theLines != nullptr) theLines->SayGrenadeBad(this);
}

// Resets the per-level counters, then opens the trash talk packages one after another. The package
// slots are overwritten without being released, so Shutdown has to run before a second Init.
bool SpeechManager::Init(int32_t world, int32_t act, int32_t stage) {
  TheSpeechManager = this;
  queue.clear();
  shotCount = rollCount = breakageCount = 0;
  shotTimer = rollTimer = breakageTimer = 0.0f;
  aimTimer = crouchTimer = uncrouchTimer = stillTimer = 0.0f;
  aimStage = 0;
  aimTarget = nullptr;
  runAwayArmed = 1;
  for (FriendlyFireRecord& r : friendlyFire) r = FriendlyFireRecord{};
  for (int32_t& t : bossTaunts) t = 1;
  saidOnce = 0;
  if (theLines != nullptr) theLines->LevelStarted();
  trashTalkLoaded = 0;
  const char* suffix = "_uk";
  // The faction part of the file names follows the world index, with "col" for worlds not listed
  // below. World 3 gives "trash\tahtn_uk" and "trash\tlhtn_uk".
  const char* faction = "col";
  if (world == 1 || world == 3 || world == 5) faction = "htn";
  if (world == 6 || world == 7 || world == 9 || world == 10 || world == 11 || world == 13 || world == 14 ||
      world == 15)
    faction = "rus";
  char names[7][96];
  int count = 0;
  std::snprintf(names[count++], 96, "trash\\tagen%s", suffix);
  std::snprintf(names[count++], 96, "trash\\tlgen%s", suffix);
  std::snprintf(names[count++], 96, "trash\\ta%s%s", faction, suffix);
  std::snprintf(names[count++], 96, "trash\\tl%s%s", faction, suffix);
  // Act 7 has no stage packages and opens five in all; other acts open seven, which exactly fills
  // names and trashPackages. Another package needs both arrays enlarged.
  if (act != 7) {
    std::snprintf(names[count++], 96, "trash\\act%d\\ta%d_%d%s", act, act, stage, suffix);
    std::snprintf(names[count++], 96, "trash\\act%d\\tl%d_%d%s", act, act, stage, suffix);
  }
  std::snprintf(names[count++], 96, "trash\\tlter%s", suffix);
  unsigned int largest = 0;
  const unsigned int before = zkHeapGetFree(&largest);
  zkPrintf("Free space before trash talk loaded: %d\n", int(before));
  for (int i = 0; i < count; ++i) {
    const unsigned int start = zkHeapGetFree(&largest);
    ZPackage* p = zkPcOpenPackage(names[i]);
    if (p == nullptr) {
      // Packages opened before the failure stay in their slots, where Shutdown finds and releases
      // them. With the flag at 0, QueueLine takes only lines that bring their own package.
      trashTalkLoaded = 0;
      return false;
    }
    trashPackages[i] = p;
    // The file name decides what is loaded: a "tl" name holds lip-sync tracks and a "ta" name
    // audio streams. A new package must follow this naming or the wrong resource type is
    // requested.
    const bool lips = std::strstr(names[i], "\\tl") != nullptr;
    zLoadPackageResources(p, 1u << (lips ? ZRESOURCETYPE_LIPS : ZRESOURCETYPE_ASTR), ZRESOURCE_GROUP_NONE, 0);
    zkPrintf("%s takes %d\n", names[i], int(start - zkHeapGetFree(&largest)));
    // The packages are large: the loading screen stays alive between them.
    PresentLoadingScreen();
  }
  const unsigned int after = zkHeapGetFree(&largest);
  zkPrintf("trash talk loaded - amount now free %d\n", int(after));
  zkPrintf("trash talk is now taking up %d\n", int(before - after));
  trashTalkLoaded = 1;
  return true;
}

// The stream closes first because it may still be playing audio from one of these packages. Each
// package's resources are then freed by its ID, which needs the package still open.
void SpeechManager::Shutdown() {
  stream.Close();
  if (theLines != nullptr) theLines->LevelEnded();
  for (ZPackage*& p : trashPackages) {
    if (p == nullptr) continue;
    zFreePackageResources(zkGetPackageID(p), (1u << ZRESOURCETYPE_ASTR) | (1u << ZRESOURCETYPE_LIPS));
    zkPcClosePackage(p);
    p = nullptr;
  }
  trashTalkLoaded = 0;
  if (TheSpeechManager == this) TheSpeechManager = nullptr;
}

// Runs the entry through the refusals in turn, then either queues it or lets it cut in. It adds to
// an empty queue or after removing the head, so by itself it never raises the queue above one
// entry.
int32_t SpeechManager::QueueLine(const LineEntry& line, int32_t interrupt, int32_t radioRoutingValue,
                                 int32_t positional) {
  LineEntry entry = line;
  entry.positional = positional ? 1 : 0;
  if (!NeverQuiet(entry.kind) && state == kIdle && idleTime < kQuietSpell && lastPriority <= entry.priority) {
    --lineCounter;
    return 0;
  }
  const bool bossFight =
      bossBlock || (theSpeakers != nullptr && theSpeakers->BossWaveRunning());
  // During a boss fight only kinds 29 and 31 get through.
  if (bossFight && entry.kind != 29 && entry.kind != kKindNpc) return 0;
  if (entry.package == nullptr && !trashTalkLoaded) return 0;
  // Read before InterruptCurrentLine changes the state. If a shout is still sounding from an
  // earlier cut, the new line replaces the waiting one without starting a second shout.
  const bool shoutAllowed = !(state == kInterrupting && interruptVoice != -1);
  entry.currentSpeaker = 0;
  if (!queue.empty()) {
    // A queued line in the idle state is about to be started by the next Update, so nothing may
    // displace it at this point.
    if (state == kIdle) return 0;
    // With a priority 1 line playing, a priority 3 entry removes it and takes its place, while
    // another priority 1 entry is dropped though the call still returns 1.
    if (entry.priority > queue.front().priority) {
      InterruptCurrentLine();
      queue.push_back(entry);
      if (interrupt && shoutAllowed) StartShout();
    }
  } else {
    queue.push_back(entry);
  }
  radioRouting = radioRoutingValue;
  return 1;
}

// Kind 31 passes both the quiet spell and the boss block. The entry has no second speaker, but
// radio routing 0 keeps that from causing a click, and hasLipSync stays 0 so StartLine asks for no
// track. A null name becomes empty and a long one is cut to 127 characters.
void SpeechManager::QueueNPCLine(ZPackage* package, const char* streamName, CharacterEntity* speaker,
                                 int32_t positional) {
  LineEntry e;
  std::snprintf(e.streamName, sizeof e.streamName, "%s", streamName != nullptr ? streamName : "");
  e.kind = kKindNpc;
  e.priority = 1;
  e.package = package;
  e.speakers[0] = speaker;
  QueueLine(e, 0, 0, positional);
}

void SpeechManager::DropSpeakerLines(CharacterEntity* character) {
  // Walks backwards so that an erase does not shift entries still to be checked. The head may be
  // playing, so it goes through InterruptConversation, which also ends its stream, mouth and music
  // fade.
  for (int32_t i = int32_t(queue.size()) - 1; i >= 0; --i) {
    const LineEntry& e = queue[size_t(i)];
    if (e.speakers[0] != character && e.speakers[1] != character) continue;
    if (i == 0)
      InterruptConversation();
    else
      queue.erase(queue.begin() + i);
  }
}

void SpeechManager::CutCurrentStream() {
  // Between two segments (the radio click) the line's stream is open and
  // paused, waiting for its next segment: it must close as well, or it would
  // hold off every later line.
  if (state != kInConversation && state != kRadio) return;
  // Stop only asks for the close, which happens in a later stream Update. Pausing first silences
  // the line at once.
  if (!stream.paused) stream.Pause();
  stream.Stop();
  stream.ReleaseLipSync();
  radioVoice = -1;
}

void SpeechManager::InterruptConversation() {
  if (state != kInConversation && state != kRadio) return;
  CutCurrentStream();
  if (!queue.empty()) {
    StopMouth(queue.front().speakers[queue.front().currentSpeaker]);
    queue.erase(queue.begin());
  }
  // The line is gone: the conversation is over as if it had ended, so the
  // next line waits its turn instead of being taken for this one, and the
  // music comes back up (a caller that wants it silent fades it afterwards).
  state = kIdle;
  if (!MainGamePaused() && TheMusicManager != nullptr) TheMusicManager->RestoreVolume();
}

// Works on the audio handle and leaves the paused flag of SpeechStream alone, because
// StepConversation reads that flag as a cue to play the next segment. The volume of 128 lasts
// until the next stream Update sets its own.
void SpeechManager::PauseSpeech(bool pause) {
  if (state != kInConversation || stream.stream == nullptr) return;
  if (pause) {
    stream.stream->Pause(ZSTREAM_PAUSED);
    stream.stream->SetVolume(0, 0, -1);
  } else {
    stream.stream->Resume(ZSTREAM_PAUSED);
    stream.stream->SetVolume(128, 0, -1);
  }
}

void SpeechManager::InterruptCurrentLine() {
  if (!queue.empty()) {
    // Its speaker's face stops reading the line's lip-sync track, which goes with the line.
    StopMouth(queue.front().speakers[queue.front().currentSpeaker]);
    queue.erase(queue.begin());
  }
  CutCurrentStream();
  // Set after CutCurrentStream, which does nothing unless the state is still conversation or
  // radio.
  state = kInterrupting;
  justInterrupted = 1;
}

// Plays one of three shouts while the new line waits. QueueLine has already pushed that line, so
// the head is the line cutting in, and its speaker is the one who shouts. With no speaker in
// either slot the current player does.
void SpeechManager::StartShout() {
  const int32_t n = zRandom() % 3 + 1;
  CharacterEntity* hero = nullptr;
  if (!queue.empty()) {
    const LineEntry& head = queue.front();
    hero = head.speakers[head.currentSpeaker] != nullptr ? head.speakers[head.currentSpeaker]
                                                          : head.speakers[head.currentSpeaker ^ 1];
  }
  if (hero == nullptr && theSpeakers != nullptr) hero = theSpeakers->CurrentPlayer();
  const bool dresko = hero != nullptr && theSpeakers != nullptr && theSpeakers->Kind(hero) == 3;
  char sample[64], key[64];
  std::snprintf(sample, sizeof sample, dresko ? "s_dreskoterminator%d.wav" : "s_fenwaldterminator%d.wav", n);
  std::snprintf(key, sizeof key, dresko ? "STR_DRESKO_TERMINATOR_%d" : "STR_FENWALD_TERMINATOR_%d", n);
  interruptVoice = TheSoundFXManager != nullptr
                       ? TheSoundFXManager->PlaySampleByCrc(zkStringCRC(sample), OptionSpeech())
                       : -1;
  zkPrintf("Speech: the shout \"%s\" starts (voice %d)\n", sample, int(interruptVoice));
  if (theSubtitles != nullptr) theSubtitles->Show(key, 0);
  state = kInterrupting;
  stream.LoadLipSync(nullptr, sample, 7.0f, 0.3f);
}

void SpeechManager::PlayRadioNoise() {
  radioVoice = TheSoundFXManager != nullptr
                   ? TheSoundFXManager->PlaySampleByCrc(zkStringCRCNoCase("s_ge_radionoise_00.wav"), OptionSpeech())
                   : -1;
  zkPrintf("Speech: the radio clicks (voice %d)\n", int(radioVoice));
  state = kRadio;
}

// Each segment shows the next line under the same key: the counter passes 0 for the first segment,
// 1 for the second, and so on. Update sets it back to 0 when the line starts.
void SpeechManager::ShowSegmentSubtitle(LineEntry& line) {
  if (line.subtitleKey[0] == 0) return;
  if (theSubtitles != nullptr) theSubtitles->Show(line.subtitleKey, line.subtitleCounter);
  ++line.subtitleCounter;
}

void SpeechManager::StartMouth(CharacterEntity* c) {
  if (c == nullptr || queue.empty()) return;
  LineEntry& head = queue.front();
  // The mouths receive a pointer to the queue's first entry, which is valid only until that entry
  // is erased. This is why the erasing code calls StopMouth first.
  if (theMouths != nullptr) theMouths->StartMouth(c, &stream, &head);
  if (!head.listenerFreeze && (head.kind == 8 || head.kind == 11)) head.listenerFreeze = 1;
}

void SpeechManager::StopMouth(CharacterEntity* c) {
  if (c != nullptr && theMouths != nullptr) theMouths->StopMouth(c);
}

// Needs a non-empty queue. On false, Update erases the line, so a refused or unloadable line is
// not tried again.
bool SpeechManager::StartLine() {
  LineEntry& line = queue.front();
  if (TheGameConfig.soundDisabled && TheGameOptions != nullptr) TheGameOptions->speechVolume = 0.0f;
  bool refused = false;
  // Kind 7 goes on for one draw in fifteen unless forcedKind7 is set, and that flag is used up by
  // the next line that passes this stage.
  if (line.kind == 7 && !forcedKind7) refused = zRandom() % 15 != 0;
  if (line.kind == 18 || line.kind == 30) {
    zRandom();
    refused = (zRandomSeed & 0x10000u) != 0;
  }
  if (refused) {
    --lineCounter;
    SpeechLineRefused = 1;
    return false;
  }
  forcedKind7 = 0;
  SpeechLineRefused = 0;
  StopMouth(line.speakers[0]);
  StopMouth(line.speakers[1]);
  if (stream.starting) return false;
  ZVector where;
  // Without a known position the stream opens at full volume, centred.
  const bool havePosition = line.positional && Position(line.speakers[line.currentSpeaker], &where);
  if (!stream.Open(line.package, line.streamName, havePosition ? &where : nullptr)) {
    zkPrintf("Speech: the line \"%s\" is not among the loaded streams\n", line.streamName);
    return false;
  }
  if (line.hasLipSync && !stream.LoadLipSync(line.package, line.streamName, 7.0f, 0.3f)) {
    // The stream is open already: left so, it would hold off every later line.
    stream.Stop();
    return false;
  }
  zkPrintf("Speech: line \"%s\" (kind %d, priority %d)\n", line.streamName, int(line.kind), int(line.priority));
  if (theMouths != nullptr) theMouths->LineStarted(&stream, &line);
  state = kInConversation;
  lastPriority = line.priority;
  idleTime = 0.0f;
  // Music drops to half its option on a 0 to 255 scale: an option of 0.35 gives about 45. Kind 31
  // lines leave it alone.
  if (line.kind != kKindNpc && TheMusicManager != nullptr) TheMusicManager->FadeToVolume(OptionMusic() * 0.5f * 255.0f);
  lineTimeout = kLineTimeout;
  return true;
}

// Handles one frame of the head line: its end, the start of its next segment, then the reasons to
// break it off.
void SpeechManager::StepConversation() {
  stream.Update();
  LineEntry& line = queue.front();
  if (!stream.open) {
    CharacterEntity* speaker = line.speakers[line.currentSpeaker];
    StopMouth(speaker);
    // This closing click is not waited for, since the state is set to idle right after it starts.
    if (speaker == nullptr && radioRouting) PlayRadioNoise();
    queue.erase(queue.begin());
    state = kIdle;
    if (!MainGamePaused() && TheMusicManager != nullptr) TheMusicManager->RestoreVolume();
    return;
  }
  // Paused and ready means the stream waits for a segment, either its first or the one after a
  // marker. The timeout restarts here, so it limits each segment and not the whole line.
  if (stream.ready && stream.paused) {
    lineTimeout = kLineTimeout;
    if (stream.segmentFinished) {
      StopMouth(line.speakers[line.currentSpeaker]);
      line.currentSpeaker ^= 1;
      // Routing 1 lets the first segment play without a click and becomes 2 once a segment has
      // finished; a caller passing 2 gets the click from the start.
      if (radioRouting) radioRouting = 2;
    }
    CharacterEntity* a = line.speakers[line.currentSpeaker];
    CharacterEntity* b = line.speakers[line.currentSpeaker ^ 1];
    bool radio = false;
    if ((a == nullptr || b == nullptr) && radioRouting == 2) {
      radio = true;
    } else if (a != nullptr && b != nullptr) {
      ZVector pa, pb;
      if (Position(a, &pa) && Position(b, &pb)) {
        // Only the ground distance counts, not height. Offsets of 1500 and 2000 give 2500, beyond
        // the 2000 limit, so the turn goes by radio.
        const float dx = pa.x - pb.x, dz = pa.z - pb.z;
        radio = std::sqrt(dx * dx + dz * dz) > kRadioDistance;
      }
    }
    if (radio) {
      PlayRadioNoise();
    } else {
      stream.PlayNextSegment();
      ShowSegmentSubtitle(line);
    }
    StopMouth(b);
    StartMouth(a);
  }
  lineTimeout -= FrameTime;
  if (lineTimeout <= 0.0f) {
    // This erases the head and leaves the reference line dangling, so nothing below may run.
    InterruptConversation();
    return;
  }
  CharacterEntity* current = line.speakers[line.currentSpeaker];
  if (current != nullptr && theSpeakers != nullptr && theSpeakers->MoveState(current) == 26)
    InterruptConversation();
}

// Holds the paused stream until the click has finished, then plays the segment that
// StepConversation put off and shows its subtitle. With no voice to wait for, it goes on at once.
void SpeechManager::StepRadio() {
  stream.Update();
  if (radioVoice == -1) {
    zkPrintf("WARNING: radio click sample not played!\n");
  } else if (zsGetVoiceState(radioVoice) != 0 || stream.stopRequested) {
    return;
  }
  if (!stream.open) {
    state = kIdle;
  } else {
    stream.PlayNextSegment();
    state = kInConversation;
    if (!queue.empty()) ShowSegmentSubtitle(queue.front());
  }
  radioVoice = -1;
}

void SpeechManager::StepInterrupting() {
  stream.Update();
  // The frame of the cut is skipped; after that both the shout and the pending close of the old
  // stream must finish before the state turns idle.
  if (justInterrupted) {
    justInterrupted = 0;
    return;
  }
  if (interruptVoice != -1 && zsGetVoiceState(interruptVoice) != 0) return;
  if (stream.stopRequested) return;
  if (!queue.empty()) StopMouth(queue.front().speakers[queue.front().currentSpeaker]);
  interruptVoice = -1;
  state = kIdle;
}

void SpeechManager::WatchBehaviour() {
  // The counters the player's actions feed; what needs the heroes themselves
  // (aim, distance, crouching, standing still) is watched above the audio.
  auto comment = [this](int32_t kind) {
    if (theLines != nullptr) theLines->Comment(this, kind);
  };
  // The Count functions set these timers to zero, so a count is lost after a gap without new
  // actions, not after a fixed window. Rolls no more than five seconds apart bring the comment on
  // the sixth.
  shotTimer += FrameTime;
  rollTimer += FrameTime;
  breakageTimer += FrameTime;
  if (shotTimer > 5.0f) shotCount = 0;
  if (shotCount > 250) {
    shotCount = 0;
    comment(23);
  }
  if (rollTimer > 5.0f) rollCount = 0;
  if (rollCount > 5) {
    rollCount = 0;
    comment(25);
  }
  if (breakageTimer > 10.0f) breakageCount = 0;
  if (breakageCount > 6) {
    breakageCount = 0;
    comment(27);
  }
  if (theLines != nullptr) theLines->WatchHeroes(this, FrameTime);
}

void SpeechManager::Update() {
  // Runs ahead of the test below, so the level's NPC voices are updated even while speech is
  // disabled or a cutscene plays.
  if (theLines != nullptr) theLines->LevelUpdate();
  if (!enabled || CutsceneActive) return;
  if (!queue.empty()) {
    const LineEntry& head = queue.front();
    if (Position(head.speakers[head.currentSpeaker], &speechPosition)) speechPosition.y += 180.0f;
  }
  switch (state) {
    case kIdle:
      idleTime += FrameTime;
      // A queued line waits while the previous stream is still open. The other branch keeps
      // updating that stream, which is what lets a requested stop complete.
      if (!queue.empty() && !stream.open) {
        if (!StartLine())
          queue.erase(queue.begin());
        else
          queue.front().subtitleCounter = 0;
      } else if (stream.open) {
        stream.Update();
      }
      break;
    case kInConversation:
      if (queue.empty()) {
        state = kIdle;
        break;
      }
      StepConversation();
      break;
    case kInterrupting:
      StepInterrupting();
      break;
    case kRadio:
      StepRadio();
      break;
    default:
      break;
  }
  WatchBehaviour();
}

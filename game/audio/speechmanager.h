// SpeechManager: who speaks when during play. Lines are offered as entries;
// the manager refuses lines that would crowd each other, keeps a queue, plays
// one line at a time through its SpeechStream, hands the turn between two
// speakers at the stream's segment markers, shows subtitles, routes distant
// or voiceless speakers through a radio click, lets a more important line cut
// in and ducks the music while a line plays. One member of the level world.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/kernel/zmaths.h"
#include "game/audio/speechstream.h"

class CharacterEntity;
class GameEntity;
class SpeechManager;
struct ZPackage;

struct LineEntry {
  char streamName[128] = {};
  int32_t kind = 0;  // 0-31; 31 is a streamed NPC line
  CharacterEntity* speakers[2] = {nullptr, nullptr};
  uint8_t currentSpeaker = 0;
  int32_t priority = 1;  // 0 lowest .. 4 highest
  ZPackage* package = nullptr;
  uint8_t hasLipSync = 0;
  uint8_t positional = 0;
  int32_t listenerFreeze = 0;
  char subtitleKey[128] = {};
  int32_t subtitleCounter = 0;
};

// The speakers as the speech code asks after them. The AI's speech code hands
// its one over when the game starts; without one no character can answer
// (no position, no kind, no hero, no fight).
class SpeechSpeakers {
 public:
  virtual bool Position(CharacterEntity* character, ZVector* out) = 0;
  virtual int32_t Kind(CharacterEntity* character) = 0;
  virtual int32_t MoveState(CharacterEntity* character) = 0;
  virtual CharacterEntity* CurrentPlayer() = 0;
  // A wave action started with a boss character other than kind 15 runs.
  virtual bool BossWaveRunning() = 0;

 protected:
  ~SpeechSpeakers() = default;
};
void SetSpeechSpeakers(SpeechSpeakers* speakers);
SpeechSpeakers* TheSpeechSpeakers();

// The speakers' faces. The characters hand theirs over with their look links;
// without one no mouth moves.
class SpeechMouths {
 public:
  // Marks the character talking and starts its face's lip sync from the stream.
  virtual void StartMouth(CharacterEntity* character, SpeechStream* stream, const LineEntry* line) = 0;
  virtual void StopMouth(CharacterEntity* character) = 0;
  // A line's stream (and its lip-sync track, when it has one) has opened.
  virtual void LineStarted(SpeechStream* stream, const LineEntry* line) = 0;

 protected:
  ~SpeechMouths() = default;
};
void SetSpeechMouths(SpeechMouths* mouths);
SpeechMouths* TheSpeechMouths();

// Where a line's subtitle shows: the world's subtitle manager. The stage's
// HUD hands its one over; without one no subtitle is shown.
class SpeechSubtitles {
 public:
  virtual void Show(const char* key, int32_t line) = 0;

 protected:
  ~SpeechSubtitles() = default;
};
void SetSpeechSubtitles(SpeechSubtitles* subtitles);

// A speech event: 2 shot, 3 kill, 5 a line the level asks for, 6 grenade,
// 7 near death (0 and 1 say nothing). The hit location is the body-part code
// of a shot (0-15, -1 none).
struct SpeechEvent {
  int32_t type = 0;
  GameEntity* first = nullptr;
  GameEntity* second = nullptr;
  int32_t hitLocation = -1;
  ZVector hitPoint{0, 0, 0, 1};
  int32_t priority = 1;
  uint8_t takePart = 0;
  char streamName[64] = {};
  char subtitleKey[71] = {};
  int32_t radioRouting = 0;
};

// Contents of a picked-up item, in the order its remark tests them.
enum SpeechPickupContents : uint32_t {
  SPEECH_PICKUP_HEALTH = 1,
  SPEECH_PICKUP_ARMOUR = 2,
  SPEECH_PICKUP_GRENADES = 4,
  SPEECH_PICKUP_CASH = 8,
  SPEECH_PICKUP_PILLS = 16,
  SPEECH_PICKUP_VIAL = 32,
};

// What turns events into the characters' lines, and the level's NPC voices
// that live alongside the manager. The AI's speech code hands its one over
// when the game starts; without one (unit tests, the front end) no event
// becomes a line and the level has no NPC voices.
class SpeechLines {
 public:
  virtual void OnEvent(SpeechManager* manager, const SpeechEvent& event) = 0;
  virtual void SayPickupItem(SpeechManager* manager, GameEntity* who, uint32_t contents) = 0;
  virtual void SayPickupWeapon(SpeechManager* manager, int32_t weaponKind) = 0;
  virtual void SayGrenadeBad(SpeechManager* manager) = 0;
  // A behaviour comment of the heroes (its line kind).
  virtual void Comment(SpeechManager* manager, int32_t kind) = 0;
  // The part of the behaviour watch that looks at the heroes themselves.
  virtual void WatchHeroes(SpeechManager* manager, float frameTime) = 0;
  // The NPC voices of one level: made with the level's speech, counted as
  // their banks arrive, released with it.
  virtual void LevelStarted() = 0;
  virtual void LevelUpdate() = 0;
  virtual void LevelEnded() = 0;

 protected:
  ~SpeechLines() = default;
};
void SetSpeechLines(SpeechLines* lines);
SpeechLines* TheSpeechLines();

// One hero's record of the shots between the two heroes.
struct FriendlyFireRecord {
  int32_t shotsAtPartner = 0;
  int32_t hitsByPartner = 0;
  int32_t lastLocationShot = -1;
  int32_t lastLocationHit = -1;
  int32_t locationHits[11] = {};
};

class SpeechManager {
 public:
  enum State : int32_t { kIdle = 0, kInConversation = 1, kInterrupting = 2, kRadio = 3 };

  SpeechManager();
  SpeechManager(const SpeechManager&) = delete;
  SpeechManager& operator=(const SpeechManager&) = delete;
  virtual ~SpeechManager();

  // Sets the global pointer and loads the level's trash talk (world index,
  // act and stage within the act); false when a package fails to open.
  bool Init(int32_t world, int32_t act, int32_t stage);
  void Shutdown();
  void Update();
  // 1 when the line was taken or dropped, 0 when refused.
  int32_t QueueLine(const LineEntry& line, int32_t interrupt, int32_t radioRoutingValue, int32_t positional);
  void QueueNPCLine(ZPackage* package, const char* streamName, CharacterEntity* speaker, int32_t positional);
  void DropSpeakerLines(CharacterEntity* character);
  // Ends the line being spoken (also between two of its segments, while the
  // radio clicks) and removes it from the queue.
  void InterruptConversation();
  void PauseSpeech(bool pause);
  void CountShot(bool single) {
    shotCount += single ? 1 : 10;
    shotTimer = 0.0f;
  }
  void CountRoll() {
    ++rollCount;
    rollTimer = 0.0f;
  }
  void CountBreakage() {
    ++breakageCount;
    breakageTimer = 0.0f;
  }
  void SetCrouchState(bool crouching) { crouched = crouching ? 1 : 0; }
  // Events of the game that may give a hero or a boss something to say.
  void OnSpeechEvent(const SpeechEvent& event);
  void PostShotEvent(GameEntity* shooter, GameEntity* hit, int32_t hitLocation, const ZVector& hitPoint);
  void PostKillEvent(GameEntity* killer, GameEntity* killed);
  void PostGrenadeEvent(GameEntity* attacker, GameEntity* hurt);
  void PostNearDeathEvent(GameEntity* character);
  void SayPickupItem(GameEntity* who, uint32_t contents);
  void SayPickupWeapon(int32_t weaponKind);
  void SayGrenadeBad();

  int32_t enabled = 1;
  ZPackage* trashPackages[7] = {};
  uint8_t trashTalkLoaded = 0;
  int32_t state = kIdle;
  std::vector<LineEntry> queue;
  SpeechStream stream;
  int32_t interruptVoice = -1;
  int32_t justInterrupted = 0;
  int32_t radioVoice = -1;
  int32_t lastPriority = 1;
  float idleTime = 5.0f;
  float lineTimeout = 0.0f;
  int32_t forcedKind7 = 0;
  int32_t lineCounter = 0;
  int32_t radioRouting = 0;
  uint8_t bossBlock = 0;
  ZVector speechPosition{0, 0, 0, 1};
  int32_t shotCount = 0, rollCount = 0, breakageCount = 0;
  float shotTimer = 0.0f, rollTimer = 0.0f, breakageTimer = 0.0f;
  uint8_t crouched = 0;
  // The line builders' counters. Per hero (by hero slot): the remarks on
  // being shot by gang members and on killing them, kept for the whole level
  // world; the rest starts again with Init.
  int32_t gangShotRemarks[2] = {0, 0};
  int32_t gangKillRemarks[2] = {0, 0};
  FriendlyFireRecord friendlyFire[2];
  int32_t bossTaunts[4] = {1, 1, 1, 1};
  uint32_t saidOnce = 0;
  // The behaviour watch's timers of the heroes' comments.
  float aimTimer = 0.0f, crouchTimer = 0.0f, uncrouchTimer = 0.0f, stillTimer = 0.0f;
  int32_t aimStage = 0;
  GameEntity* aimTarget = nullptr;
  uint8_t runAwayArmed = 1;

 private:
  bool StartLine();
  void InterruptCurrentLine();
  // Pauses, stops and lets go of the stream of the line being spoken.
  void CutCurrentStream();
  void StartShout();
  void PlayRadioNoise();
  void ShowSegmentSubtitle(LineEntry& line);
  void StartMouth(CharacterEntity* c);
  void StopMouth(CharacterEntity* c);
  void StepConversation();
  void StepRadio();
  void StepInterrupting();
  void WatchBehaviour();
};

extern SpeechManager* TheSpeechManager;
// Set when a line was refused by chance at its start; cleared when one starts.
extern int32_t SpeechLineRefused;

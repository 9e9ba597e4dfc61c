// NPCSpeech: the voices of the people the player does not steer (police,
// gang members, bosses). The AI asks for a line for an event; the speaker's
// recording is played as a positioned sample from its sound bank or, when the
// speaker's lines are streamed, handed to the speech manager. Each speaker
// type's bank and streamed package are loaded the first time a character of
// that type is made. One per level world.
#pragma once

#include <cstdint>

class CAIBase;
class CharacterEntity;
class CPackage;
struct ZPackage;
struct ZSample;

constexpr int32_t kNPCSpeakerCount = 12;
constexpr int32_t kNPCEventCount = 16;
constexpr int32_t kNoNPCSpeaker = 12;

// The speaker of a character kind (kNoNPCSpeaker for none).
int32_t NPCSpeakerForKind(int32_t characterKind);
// "s_tt_<event>_<speaker>_<nn>.wav"; false for a speaker or event out of range.
bool NPCLineName(char* out, int capacity, int32_t event, int32_t speaker, int32_t number);

struct NPCSpeechEvent {
  int32_t count = 0;
  uint8_t streamed = 0;
  ZSample** samples = nullptr;  // one per line, when not streamed
  int32_t played = 0;           // lines played in order
  int32_t last = -1;            // the line picked last at random
};

class NPCSpeech {
 public:
  NPCSpeech();
  NPCSpeech(const NPCSpeech&) = delete;
  NPCSpeech& operator=(const NPCSpeech&) = delete;
  virtual ~NPCSpeech();

  int32_t LoadSpeakerBank(int32_t characterKind);
  void Update();
  int32_t CountSpeakerLines(int32_t speaker);
  bool CheckCooldown(int32_t speaker, int32_t event);
  // The voice, -2 when the line went to the speech manager, -1 for nothing.
  int32_t PlayEventLine(CAIBase* ai, int32_t event);
  void CutOffSpeaker(CAIBase* ai);
  // The line an event plays next (-1: none left): a random one that differs
  // from the last for dying and being hit, else the next unplayed in order.
  int32_t PickLine(int32_t speaker, int32_t event);

  struct Speaker {
    CPackage* bank = nullptr;
    uint8_t requested = 0;
    uint8_t counted = 0;
    ZPackage* speech = nullptr;
  };
  struct RecentLine {
    ZSample* sample = nullptr;
    int32_t voice = -1;
    CharacterEntity* character = nullptr;
    int64_t startMs = 0;
  };
  struct Cooldown {
    int64_t last = 0;
    int64_t interval = 0;
  };
  Speaker speakers[kNPCSpeakerCount];
  NPCSpeechEvent events[kNPCSpeakerCount][kNPCEventCount];
  RecentLine recent[10];
  int32_t recentNext = 0;
  Cooldown cooldowns[kNPCEventCount];
  uint8_t anyRequested = 0;
};

extern NPCSpeech* TheNPCSpeechSystem;
// The clock of the cooldowns and the recent lines: ticks and ticks per second
// (the engine's timer unless a test sets its own).
extern int64_t (*NPCSpeechTicks)();
extern int64_t (*NPCSpeechTicksPerSecond)();

// Connects the speech code to the characters and the AI: the speech
// manager's view of the characters, the heroes' and bosses' line builders,
// the AI's speech requests and the level's NPC voices. Called once at start-up.
void InstallSpeechLines();
// Loads the speech bank of a kind of speaker (the level's speech system when
// it runs); the speaker's number.
int32_t LoadSpeakerBankOfKind(int32_t kind);

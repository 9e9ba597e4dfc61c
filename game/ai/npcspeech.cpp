/*
 * Gives computer-driven characters a spoken line for an event, from a loaded sound bank or a
 * streamed package. LoadSpeakerBank requests both sources once per speaker; Update waits for the
 * bank to load and then has CountSpeakerLines record how many numbered lines each event has.
 * PickLine gives nothing for a speaker before that count. PlayEventLine does not consult
 * CheckCooldown, so a caller that wants the quiet spells must ask for them itself. Lines started
 * directly on a voice go into a ring of ten, through which CutOffSpeaker can stop them.
 */
#include "game/ai/npcspeech.h"

#include <cmath>
#include <cstdio>

#include "engine/kernel/zfiles.h"
#include "engine/kernel/zkernel.h"
#include "engine/kernel/zmaths.h"
#include "engine/kernel/zresource.h"
#include "game/ai/aibase.h"
#include "game/ai/aibase_util.h"
#include "game/audio/soundfxmanager.h"
#include "game/audio/speechmanager.h"
#include "game/characters/characterentity.h"
#include "game/characters/player.h"
#include "game/shell/gamesettings.h"
#include "game/shell/gamestate.h"
#include "game/shell/package.h"

NPCSpeech* TheNPCSpeechSystem = nullptr;

namespace {
int64_t EngineTicksPerSecond() { return zkTicksPerSecond > 0 ? zkTicksPerSecond : 1000; }

constexpr const char* kSpeakerNames[kNPCSpeakerCount] = {"npc",   "dresko",  "fenwald", "hait",
                                                         "russ",  "colomb",  "grell",   "solenka",
                                                         "vadrik", "kasembo", "ruvano",  "animvessel"};
constexpr const char* kEventWords[kNPCEventCount] = {
    "action", "idle", "pat",        "alert",   "spot",      "offensive",   "cover",     "close",
    "shootenemy", "die", "hit", "surrender", "shootplayer", "neardeath", "search", "taunt"};
// Sound bank and streamed package of each speaker (null: no voice of its own here).
constexpr const char* kBanks[kNPCSpeakerCount] = {"npcspeech",      nullptr,        nullptr,         "demonspeech",
                                                  "russianspeech",  "columbianspeech", "grellspeech", "solenkaspeech",
                                                  "vadrikspeech",   "kasembospeech", "ruvanospeech",  nullptr};
constexpr const char* kSpeechPackages[kNPCSpeakerCount] = {"nss", nullptr, nullptr, "dss",  "rss",  "css",
                                                           "gss", "soss",  "vss",   "kbss", "rvss", nullptr};
// Seconds an event stays quiet after a line, before the random stretch.
constexpr float kCooldownBase[kNPCEventCount] = {12, 16, 16, 32, 32, 12, 12, 12, 16, 1, 20, 12, 18, 18, 29, 29};
constexpr int64_t kCutOffMs = 3000;
constexpr float kRadioDistanceSquared = 2000.0f * 2000.0f;

// True for the speakers whose kBanks entry is null, and for kNoNPCSpeaker (12), which is one past
// the end of the speaker arrays. It must be asked before those arrays are indexed.
bool Voiceless(int32_t speaker) { return speaker == 1 || speaker == 2 || speaker >= 11 || speaker < 0; }
float Unit() { return float(zRandom()) / 32767.0f; }
int64_t NowMs() {
  // Multiplying first keeps the fraction of a second: 1500 ticks at 600 a second give 2500 ms,
  // where dividing first would give 2000.
  return NPCSpeechTicks() * 1000 / NPCSpeechTicksPerSecond();
}
}  // namespace

// The quiet spells pass on the game's clock: with the frames in a scripted run.
int64_t (*NPCSpeechTicks)() = GameTicks;
int64_t (*NPCSpeechTicksPerSecond)() = EngineTicksPerSecond;

// The numbers do not follow the kinds in order: kind 2 gives speaker 2, but kind 3 gives speaker
// 1. Kinds 13 to 17 shift down by seven, so 15 gives 8, vadrik.
int32_t NPCSpeakerForKind(int32_t kind) {
  if (kind == 0 || kind == 1) return 0;
  if (kind == 2) return 2;
  if (kind == 3) return 1;
  if (kind >= 4 && kind <= 6) return 3;
  if (kind >= 7 && kind <= 9) return 4;
  if (kind >= 10 && kind <= 12) return 5;
  if (kind >= 13 && kind <= 17) return kind - 7;
  if (kind == 18) return 11;
  return kNoNPCSpeaker;
}

bool NPCLineName(char* out, int capacity, int32_t event, int32_t speaker, int32_t number) {
  if (event < 0 || event >= kNPCEventCount || speaker < 0 || speaker >= kNPCSpeakerCount || number < 0) return false;
  const int n = std::snprintf(out, size_t(capacity), "s_tt_%s_%s_%02d.wav", kEventWords[event], kSpeakerNames[speaker],
                              number);
  return n > 0 && n < capacity;
}

NPCSpeech::NPCSpeech() {
  TheNPCSpeechSystem = this;
  const int64_t now = NPCSpeechTicks();
  // The interval is still 0 here, so the first CheckCooldown of each event passes at once.
  for (Cooldown& c : cooldowns) c.last = now;
}

NPCSpeech::~NPCSpeech() {
  for (auto& speaker : events)
    for (NPCSpeechEvent& e : speaker) delete[] e.samples;
  for (Speaker& s : speakers) {
    if (s.speech == nullptr) continue;
    // The package id is read from the open package, so the resources go before the package is
    // closed.
    zFreePackageResources(zkGetPackageID(s.speech), 1u << ZRESOURCETYPE_ASTR);
    zkPcClosePackage(s.speech);
  }
  if (TheNPCSpeechSystem == this) TheNPCSpeechSystem = nullptr;
}

int32_t NPCSpeech::LoadSpeakerBank(int32_t kind) {
  const int32_t speaker = NPCSpeakerForKind(kind);
  if (Voiceless(speaker) || speakers[speaker].requested) return speaker;
  char local[64], name[80];
  std::snprintf(local, sizeof local, "%s_uk", kBanks[speaker]);
  std::snprintf(name, sizeof name, "general\\%s", local);
  if (TheSoundFXManager != nullptr) speakers[speaker].bank = TheSoundFXManager->LoadSoundBankPackage(name);
  std::snprintf(local, sizeof local, "%s_uk", kSpeechPackages[speaker]);
  std::snprintf(name, sizeof name, "speech\\%s", local);
  speakers[speaker].speech = zkPcOpenPackage(name);
  if (speakers[speaker].speech != nullptr)
    zLoadPackageResources(speakers[speaker].speech, 1u << ZRESOURCETYPE_ASTR, ZRESOURCE_GROUP_NONE, 0);
  // Set even when the package did not open, so a failed load is not tried again for the next
  // character.
  speakers[speaker].requested = 1;
  anyRequested = 1;
  return speaker;
}

void NPCSpeech::Update() {
  for (int32_t s = 0; s < kNPCSpeakerCount; ++s) {
    Speaker& sp = speakers[s];
    if (!sp.requested || sp.counted) continue;
    // A bank that never came (no sound-effects manager) leaves only the streamed lines.
    if (sp.bank != nullptr && !sp.bank->IsLoaded()) continue;
    // An earlier count would find no samples, and counted would then stop Update from looking
    // again.
    CountSpeakerLines(s);
    sp.counted = 1;
  }
}

int32_t NPCSpeech::CountSpeakerLines(int32_t speaker) {
  if (speaker < 0 || speaker >= kNPCSpeakerCount) return 1;
  ZPackage* package = speakers[speaker].speech;
  if (package == nullptr) zkPrintf("No Streamed Speech Pak for NPC %s\n", kSpeakerNames[speaker]);
  char name[96];
  for (int32_t ev = 0; ev < kNPCEventCount; ++ev) {
    NPCSpeechEvent& e = events[speaker][ev];
    delete[] e.samples;
    e.samples = nullptr;
    e.count = 0;
    e.streamed = 0;
    if (package != nullptr && NPCLineName(name, sizeof name, ev, speaker, 0) &&
        zkFindPackageEntry(package, zkStringCRC(name)) != nullptr) {
      int32_t n = 0;
      while (NPCLineName(name, sizeof name, ev, speaker, n) &&
             zkFindPackageEntry(package, zkStringCRC(name)) != nullptr)
        ++n;
      e.count = n;
      e.streamed = 1;
    } else {
      int32_t n = 0;
      while (NPCLineName(name, sizeof name, ev, speaker, n) &&
             zLoadResource(nullptr, name, ZRESOURCETYPE_SAMP, ZRESOURCE_GROUP_NONE) != nullptr)
        ++n;
      if (n > 0) {
        e.samples = new ZSample*[size_t(n)];
        for (int32_t i = 0; i < n; ++i) {
          NPCLineName(name, sizeof name, ev, speaker, i);
          e.samples[i] = reinterpret_cast<ZSample*>(zLoadResource(nullptr, name, ZRESOURCETYPE_SAMP, ZRESOURCE_GROUP_NONE));
        }
      }
      e.count = n;
    }
    e.played = 0;
    e.last = -1;
  }
  return 1;
}

// Cooldowns are kept per event, not per speaker: one accepted alert silences alerts from speakers
// 0, 3, 4 and 5 alike, while other speakers pass without a wait. A pass starts the next interval
// at once, whether or not a line is then played.
bool NPCSpeech::CheckCooldown(int32_t speaker, int32_t event) {
  if (speaker != 0 && speaker != 3 && speaker != 4 && speaker != 5) return true;
  if (event < 0 || event >= kNPCEventCount) return false;
  Cooldown& c = cooldowns[event];
  const int64_t now = NPCSpeechTicks();
  if (now - c.last < c.interval) return false;
  c.last = now;
  // The wait is one to two times the base: event 0 stays quiet for 12 to 24 seconds.
  const double seconds = double(kCooldownBase[event]) * (1.0 + double(Unit()));
  c.interval = int64_t(seconds * double(NPCSpeechTicksPerSecond()));
  return true;
}

int32_t NPCSpeech::PickLine(int32_t speaker, int32_t event) {
  if (Voiceless(speaker) || speaker >= kNPCSpeakerCount || event < 0 || event >= kNPCEventCount) return -1;
  if (!speakers[speaker].counted) return -1;
  NPCSpeechEvent& e = events[speaker][event];
  if (e.count <= 0) return -1;
  // Death and hit lines can be picked again and again, only not the same one twice running. With a
  // single line the redraw must be skipped, or it would loop for ever.
  if (event == 9 || event == 10) {
    int32_t line = zRandom() % e.count;
    while (e.count >= 2 && line == e.last) line = zRandom() % e.count;
    e.last = line;
    return line;
  }
  // Other events use each line once, shared by the characters of one speaker: a count of 3 gives
  // 0, 1, 2 and then -1 until the lines are counted again.
  if (e.played >= e.count) return -1;
  return e.played++;
}

int32_t NPCSpeech::PlayEventLine(CAIBase* ai, int32_t event) {
  if (ai == nullptr || ai->character == nullptr) return -1;
  const int32_t speaker = ai->speechSpeaker;
  const int32_t line = PickLine(speaker, event);
  if (line < 0) return -1;
  // A line of 0 or more means PickLine has also checked the ranges of speaker and event. The line
  // is already used up, even if it cannot be played below.
  const NPCSpeechEvent& e = events[speaker][event];
  if (e.streamed) {
    char name[96];
    NPCLineName(name, sizeof name, event, speaker, line);
    if (TheSpeechManager != nullptr) TheSpeechManager->QueueNPCLine(speakers[speaker].speech, name, ai->character, 1);
    return -2;
  }
  char name[96];
  if (e.samples == nullptr || !NPCLineName(name, sizeof name, event, speaker, line)) return -1;
  // The bank's samples go when the sound packages are let go (a video over
  // the stage): the line is looked up again unless its sample is still loaded.
  ZSample*& kept = e.samples[line];
  const uint32_t crc = zkStringCRC(name);
  // The order matters: the header may be read only once the pointer is known to be a loaded
  // sample, and the CRC then catches another sample at the same address.
  if (kept == nullptr || !zIsLoadedResource(ZRESOURCETYPE_SAMP, kept) || kept->header.nameCRC != crc)
    kept = reinterpret_cast<ZSample*>(zLoadResourceByCRC(nullptr, crc, ZRESOURCETYPE_SAMP, ZRESOURCE_GROUP_NONE));
  ZSample* sample = kept;
  if (TheSoundFXManager == nullptr || sample == nullptr) return -1;
  zkPrintf("NPCSpeech: %s says \"%s\" from the sound bank\n", ai->character->m_name, name);
  ZVector at = ai->Position();
  if (event == 10) {
    CharacterEntity* player = ControlledHero();
    CharacterEntity* partner = aiutil::OtherHero();
    if (player != nullptr && partner == ai->character) {
      const ZVector& p = player->transform.position;
      const float dx = p.x - at.x, dz = p.z - at.z;
      // Height is ignored: dx 1500 and dz 1500 give 4,500,000, above 4,000,000, so the line is
      // played without a position.
      if (dx * dx + dz * dz > kRadioDistanceSquared)
        return TheSoundFXManager->PlaySample(ai->character->kind == CK_FENWALD ? 99 : 100, 1.0f);
    }
  }
  const float range = WorldSoundRange * 100.0f;
  if (event == 9 || event == 10) {
    // The rate varies by up to about a semitone either way, from 0.944 to 1.059 times the sample's
    // own. These lines return before the ring is filled, so CutOffSpeaker does not find them
    // there.
    const float rate = float(sample->rate) * (0.943874f + 0.115589f * Unit());
    return TheSoundFXManager->QueueDelayedSpeechSample3D(0.5f, sample, &at, range, rate);
  }
  const int32_t voice = TheSoundFXManager->PlaySpeechSample3D(sample, &at, 1.0f, 0.0f, 0, 0, range);
  if (voice >= 0) {
    recent[recentNext] = RecentLine{sample, voice, ai->character, NowMs()};
    recentNext = (recentNext + 1) % 10;
  }
  return voice;
}

void NPCSpeech::CutOffSpeaker(CAIBase* ai) {
  if (ai == nullptr || ai->character == nullptr) return;
  if (TheSpeechManager != nullptr) TheSpeechManager->DropSpeakerLines(ai->character);
  const int64_t now = NowMs();
  for (RecentLine& r : recent) {
    if (r.character != ai->character || r.voice < 0) continue;
    // A voice is reused once its line ends: only a voice still busy with the
    // same sample within the cut-off time still carries this character's
    // line; another speaker's sound on it plays on.
    if (now - r.startMs < kCutOffMs && zsGetVoiceState(r.voice) != ZVOICE_FREE && zVoices[r.voice].sample == r.sample &&
        TheSoundFXManager != nullptr)
      TheSoundFXManager->StopVoice(r.voice);
    // Cleared even when the voice was left running, so a later call does not look at a voice that
    // may have been reused.
    r.voice = -1;
  }
}

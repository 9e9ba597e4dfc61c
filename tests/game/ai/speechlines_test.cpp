// The voices of a level: the NPCs' line order and cool-downs, the names of the
// heroes' and gang members' remarks, and when the heroes comment on the
// player's behaviour.
#include <gtest/gtest.h>

#include "game/ai/aibase.h"

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "engine/kernel/zmaths.h"
#include "engine/kernel/zresource.h"
#include "game/ai/actionpointmode.h"
#include "game/ai/aisenses.h"
#include "game/ai/herolines.h"
#include "game/ai/npcspeech.h"
#include "game/ai/trashtalk.h"
#include "game/audio/soundfxmanager.h"
#include "game/audio/speechmanager.h"
#include "game/audio/speechstream.h"
#include "game/characters/characterdamage.h"
#include "game/characters/playermove.h"
#include "game/characters/characterentity.h"
#include "game/characters/player.h"
#include "game/entities/props.h"
#include "game/shell/gamesettings.h"
#include "game/tovenar/texp_classes.h"
#include "game/shell/gamestats.h"
#include "shell_fixture.h"
#include "tools/assetkit/sound_writer.h"
#include "tools/demodata/demo_strings.h"

namespace {

// --- NPC speech --------------------------------------------------------------

int64_t fakeTicks = 0;
int64_t FakeTicks() { return fakeTicks; }
int64_t Thousand() { return 1000; }

class NPCSpeechTest : public shelltest::ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    savedTicks = NPCSpeechTicks;
    savedRate = NPCSpeechTicksPerSecond;
    NPCSpeechTicks = FakeTicks;
    NPCSpeechTicksPerSecond = Thousand;
    fakeTicks = 1000000;
    speech = new NPCSpeech;
  }
  void TearDown() override {
    delete speech;
    NPCSpeechTicks = savedTicks;
    NPCSpeechTicksPerSecond = savedRate;
    ShellTest::TearDown();
  }
  // A counted speaker with `count` sample lines for an event.
  void lines(int32_t speaker, int32_t event, int32_t count) {
    speech->speakers[speaker].counted = 1;
    speech->events[speaker][event].count = count;
  }
  NPCSpeech* speech = nullptr;
  int64_t (*savedTicks)() = nullptr;
  int64_t (*savedRate)() = nullptr;
};

TEST(NPCSpeechNames, KindsPickTheirSpeakerAndLinesAreNamedEventFirst) {
  const struct {
    int32_t kind, speaker;
  } kinds[] = {{0, 0}, {1, 0}, {2, 2}, {3, 1}, {4, 3}, {6, 3}, {7, 4}, {9, 4}, {10, 5}, {12, 5},
               {13, 6}, {14, 7}, {15, 8}, {16, 9}, {17, 10}, {18, 11}, {19, 12}, {-1, 12}};
  for (const auto& k : kinds) EXPECT_EQ(NPCSpeakerForKind(k.kind), k.speaker) << "kind " << k.kind;
  const struct {
    int32_t event, speaker, number;
    const char* name;
  } names[] = {{4, 4, 2, "s_tt_spot_russ_02.wav"},
               {9, 0, 0, "s_tt_die_npc_00.wav"},
               {12, 5, 11, "s_tt_shootplayer_colomb_11.wav"},
               {15, 6, 1, "s_tt_taunt_grell_01.wav"}};
  char buffer[64];
  for (const auto& n : names) {
    ASSERT_TRUE(NPCLineName(buffer, sizeof buffer, n.event, n.speaker, n.number));
    EXPECT_STREQ(buffer, n.name);
  }
  EXPECT_FALSE(NPCLineName(buffer, sizeof buffer, 16, 0, 0)) << "no such event";
  EXPECT_FALSE(NPCLineName(buffer, sizeof buffer, 0, 12, 0)) << "no such speaker";
  EXPECT_FALSE(NPCLineName(buffer, 8, 4, 4, 2)) << "a name that does not fit is refused, not cut";
}

TEST_F(NPCSpeechTest, OrderedLinesPlayOnceEachAndDyingNeverRepeatsTheLastPick) {
  // Three "spot" lines: 00, 01, 02, then silence for the rest of the level.
  lines(4, 4, 3);
  const int32_t expected[] = {0, 1, 2, -1, -1};
  for (int32_t e : expected) EXPECT_EQ(speech->PickLine(4, 4), e);
  // "die" with one line plays it every time; with two it alternates.
  lines(3, 9, 1);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(speech->PickLine(3, 9), 0);
  lines(5, 9, 2);
  int32_t last = speech->PickLine(5, 9);
  for (int i = 0; i < 8; ++i) {
    const int32_t next = speech->PickLine(5, 9);
    EXPECT_NE(next, last) << "pick " << i;
    last = next;
  }
  // Nothing for the heroes, the vessel, a speaker not counted or an event without lines.
  lines(1, 4, 3);
  lines(2, 4, 3);
  lines(11, 4, 3);
  EXPECT_EQ(speech->PickLine(1, 4), -1);
  EXPECT_EQ(speech->PickLine(2, 4), -1);
  EXPECT_EQ(speech->PickLine(11, 4), -1);
  speech->events[6][4].count = 3;  // not counted yet
  EXPECT_EQ(speech->PickLine(6, 4), -1);
  EXPECT_EQ(speech->PickLine(4, 5), -1);
}

TEST_F(NPCSpeechTest, CooldownsAreSharedByTheOrdinarySpeakersOfAnEvent) {
  // One row per request, in order; `after` seconds pass before it.
  const struct {
    float after;
    int32_t speaker, event;
    bool passes;
    const char* why;
  } rows[] = {
      {0.0f, 4, 4, true, "the first spot of the level"},
      {1.0f, 3, 4, false, "another gang's spot within 32 s: the cooldown is the event's"},
      {20.0f, 0, 4, false, "police too, still within 32 s"},
      {0.0f, 4, 3, true, "another event has its own cooldown"},
      {0.0f, 6, 4, true, "a boss is never held back"},
      {0.0f, 10, 4, true, "nor is any other boss"},
      {44.0f, 5, 4, true, "twice the base has passed: always free again"},
      {0.0f, 5, 4, false, "and held back again at once"},
  };
  for (const auto& r : rows) {
    fakeTicks += int64_t(r.after * 1000.0f);
    EXPECT_EQ(speech->CheckCooldown(r.speaker, r.event), r.passes) << r.why;
  }
  // The interval lies between the base and twice the base (spot: 32 s).
  const int64_t interval = speech->cooldowns[4].interval;
  EXPECT_GE(interval, 32000);
  EXPECT_LE(interval, 64000);
}

// A dying speaker's recent lines are cut off only on voices that still play
// them: a voice reused for another sound, a line older than the cut-off or
// another speaker's line plays on.
class NPCCutOffTest : public shelltest::GameObjectsTest {
 protected:
  void SetUp() override {
    GameObjectsTest::SetUp();
    savedTicks = NPCSpeechTicks;
    savedRate = NPCSpeechTicksPerSecond;
    NPCSpeechTicks = FakeTicks;
    NPCSpeechTicksPerSecond = Thousand;
    fakeTicks = 1000000;
    TheSoundFXManager = new SoundFXManager;
    for (ZSample*& s : samples) {
      const assetkit::Bytes b = assetkit::BuildSample16(std::vector<int16_t>(44100, 2000), 1, 22050, 0);
      s = zsCreateSampleFromImage(b.data(), int(b.size()));
      ASSERT_NE(s, nullptr);
    }
    speech = new NPCSpeech;
    dying = new CharacterEntity("dying", CK_RUSSIAN_LIGHT);
    other = new CharacterEntity("other", CK_RUSSIAN_LIGHT);
    ai = new CAIBase(dying);
  }
  void TearDown() override {
    delete speech;
    delete ai;
    delete dying;
    delete other;
    zsStopAllSamples();
    for (ZSample* s : samples)
      if (s != nullptr) zFreeSample(&s->header);
    delete TheSoundFXManager;
    TheSoundFXManager = nullptr;
    NPCSpeechTicks = savedTicks;
    NPCSpeechTicksPerSecond = savedRate;
    GameObjectsTest::TearDown();
  }
  ZSample* samples[2] = {};
  NPCSpeech* speech = nullptr;
  CharacterEntity* dying = nullptr;
  CharacterEntity* other = nullptr;
  CAIBase* ai = nullptr;
  int64_t (*savedTicks)() = nullptr;
  int64_t (*savedRate)() = nullptr;
};

TEST_F(NPCCutOffTest, OnlyVoicesStillPlayingTheDyingSpeakersRecentLineStop) {
  const struct {
    int voice;
    int recorded, playing;  // the sample the line was and the sample on the voice now
    bool dyingSpeaks;
    int64_t agoMs;
    bool stops;
    const char* why;
  } rows[] = {
      {2, 0, 0, true, 1000, true, "his line still playing"},
      {3, 0, 1, true, 1000, false, "the voice was reused for another sound"},
      {4, 1, 1, true, 3100, false, "started more than 3 s ago"},
      {5, 1, 1, true, 2900, true, "started just under 3 s ago"},
      {6, 0, 0, false, 1000, false, "another speaker's line"},
  };
  int n = 0;
  for (const auto& r : rows) {
    ASSERT_EQ(zsPlaySampleOnVoice(r.voice, samples[r.playing], 255, 0, 0, 0), r.voice) << r.why;
    speech->recent[n++] = {samples[r.recorded], r.voice, r.dyingSpeaks ? dying : other, fakeTicks - r.agoMs};
  }
  speech->CutOffSpeaker(ai);
  for (const auto& r : rows) {
    EXPECT_EQ(zsGetVoiceState(r.voice) == ZVOICE_FREE, r.stops) << r.why;
    if (!r.stops) {
      EXPECT_EQ(zVoices[r.voice].sample, samples[r.playing]) << r.why;
    }
  }
}

// A line of a speaker's bank is a sample of a sound package, which goes when
// the sound packages are let go (a video played over the stage): a line
// whose sample has gone is not played, and what took its memory is never
// played in its place; once a sample of that name is loaded again, it plays.
TEST_F(NPCCutOffTest, ABankLineWhoseSampleHasGoneIsNotPlayed) {
  constexpr int32_t kSpeaker = 4, kEvent = 4;
  char name[64];
  ASSERT_TRUE(NPCLineName(name, sizeof name, kEvent, kSpeaker, 0));
  const assetkit::Bytes image = assetkit::BuildSample16(std::vector<int16_t>(44100, 2000), 1, 22050, 0);
  auto loaded = [&](const char* as) {
    ZSample* s = zsCreateSampleFromImage(image.data(), int(image.size()));
    s->header.nameCRC = zkStringCRC(as);
    EXPECT_EQ(zLinkResource(&s->header, nullptr, ZRESOURCETYPE_SAMP, ZRESOURCE_GROUP_NONE), 1);
    return s;
  };
  ZSample* line = loaded(name);
  NPCSpeechEvent& e = speech->events[kSpeaker][kEvent];
  e.samples = new ZSample*[1]{line};
  e.count = 1;
  speech->speakers[kSpeaker].counted = 1;
  ai->speechSpeaker = kSpeaker;
  // The bank goes; another sound comes.
  zFreeResource(&line->header);
  ZSample* elsewhere = loaded("s_elsewhere.wav");
  e.played = 0;
  EXPECT_EQ(speech->PlayEventLine(ai, kEvent), -1);
  for (int32_t v = 0; v < zsGetVoiceCount(); ++v)
    EXPECT_FALSE(zsGetVoiceState(v) != ZVOICE_FREE && zVoices[v].sample == elsewhere) << "voice " << v;
  // The bank is back.
  ZSample* again = loaded(name);
  e.played = 0;
  EXPECT_NE(speech->PlayEventLine(ai, kEvent), -1);
  EXPECT_EQ(e.samples[0], again);
  zsStopAllSamples();
  zFreeResource(&again->header);
  zFreeResource(&elsewhere->header);
}

// --- Trash talk and hero comments ------------------------------------------------

// Two heroes (Dresko controlled, Fenwald his partner), people to shoot, and a
// speech manager whose trash talk counts as loaded and whose quiet spell is over.
class SpeechLinesTest : public shelltest::ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    saved[0] = PlayerEntity::heroes[0];
    saved[1] = PlayerEntity::heroes[1];
    savedControlled = PlayerEntity::controlledHero;
    savedAct = CurrentAct;
    savedStage = CurrentStage;
    CurrentAct = 1;
    CurrentStage = 1;
    dresko = new PlayerEntity("dresko", CK_DRESKO);
    fenwald = new PlayerEntity("fenwald", CK_FENWALD);
    PlayerEntity::heroes[0] = dresko;
    PlayerEntity::heroes[1] = fenwald;
    PlayerEntity::controlledHero = 0;
    partnerAt(500.0f);
    manager.trashTalkLoaded = 1;
    FrameTime = 0.1f;
  }
  void TearDown() override {
    manager.queue.clear();
    PlayerEntity::heroes[0] = saved[0];
    PlayerEntity::heroes[1] = saved[1];
    PlayerEntity::controlledHero = savedControlled;
    CurrentAct = savedAct;
    CurrentStage = savedStage;
    delete dresko;
    delete fenwald;
    for (CharacterEntity* c : others) delete c;
    ShellTest::TearDown();
  }
  void partnerAt(float distance) {
    dresko->transform.position = ZVector{0, 0, 0, 1};
    fenwald->transform.position = ZVector{distance, 0, 0, 1};
  }
  CharacterEntity* person(int32_t kind) {
    auto* c = new CharacterEntity("person", kind);
    c->kindFlags |= EKF_CHARACTER;
    others.push_back(c);
    return c;
  }
  // Ready for the next line: nothing queued, idle long enough.
  void ready() {
    manager.queue.clear();
    manager.state = SpeechManager::kIdle;
    manager.idleTime = 10.0f;
  }
  // The stream of the line just queued ("" when none).
  std::string queued() const { return manager.queue.empty() ? "" : manager.queue.front().streamName; }
  std::string key() const { return manager.queue.empty() ? "" : manager.queue.front().subtitleKey; }
  // A seed whose next step gives a value that is a multiple of `mod`.
  static void luckyDraw(int32_t mod) {
    for (uint32_t seed = 1;; ++seed) {
      zRandomSeed = seed;
      if (zRandom() % mod == 0) {
        zRandomSeed = seed;
        return;
      }
    }
  }

 public:
  SpeechManager manager;
  PlayerEntity* dresko = nullptr;
  PlayerEntity* fenwald = nullptr;
  std::vector<CharacterEntity*> others;
  PlayerEntity* saved[2] = {};
  int32_t savedControlled = 0, savedAct = 1, savedStage = 1;
};

TEST_F(SpeechLinesTest, RemarksAreNamedAfterTheirSpeakersTheirWordAndTheirVariant) {
  CharacterEntity* cop = person(CK_POLICE);
  CharacterEntity* russian = person(CK_RUSSIAN_LIGHT);
  const ZVector nowhere{0, 0, 0, 1};
  const struct {
    const char* what;
    bool (*say)(SpeechLinesTest*, CharacterEntity*, CharacterEntity*);
    int32_t luck;  // the chance to pass (0: none)
    const char* stream;
    const char* key;
  } rows[] = {
      {"a hero shoots the partner in the head",
       [](SpeechLinesTest* t, CharacterEntity*, CharacterEntity*) {
         return SayShot(&t->manager, t->dresko, t->fenwald, 15, ZVector{0, 500, 0, 1});
       },
       0, "s_dreskoshotfenwaldheaddefault1.wav", "STR_DRESKO_SHOT_FENWALD_HEAD_DEFAULT_1"},
      {"a hero shoots a police officer",
       [](SpeechLinesTest* t, CharacterEntity* c, CharacterEntity*) {
         return SayShot(&t->manager, t->dresko, c, 13, ZVector{0, 0, 0, 1});
       },
       0, "s_dreskoshotcopdefaultdefault1.wav", "STR_LISKS_SUBTITLE_TEST"},
      {"a gang member shoots the player",
       [](SpeechLinesTest* t, CharacterEntity*, CharacterEntity* g) {
         return SayShot(&t->manager, g, t->dresko, 13, ZVector{0, 0, 0, 1});
       },
       15, "s_russianshotdresko1.wav", "STR_RUSSIAN_SHOT_DRESKO_1"},
      {"the player kills a gang member",
       [](SpeechLinesTest* t, CharacterEntity*, CharacterEntity* g) { return SayKill(&t->manager, t->dresko, g); },
       6, "s_dreskokillrussian1.wav", "STR_DRESKO_KILLED_RUSSIAN_1"},
      {"the player kills a police officer",
       [](SpeechLinesTest* t, CharacterEntity* c, CharacterEntity*) { return SayKill(&t->manager, t->dresko, c); },
       0, "s_dreskokillcopdefault1.wav", "STR_LISKS_SUBTITLE_TEST"},
      {"the player's grenade hurts the partner",
       [](SpeechLinesTest* t, CharacterEntity*, CharacterEntity*) {
         return SayGrenadeHurt(&t->manager, t->dresko, t->fenwald);
       },
       0, "s_dreskogrenadefenwald1.wav", "STR_DRESKO_GRENADE_FENWALD_1"},
      {"the player is near death",
       [](SpeechLinesTest* t, CharacterEntity*, CharacterEntity*) { return SayNearDeath(&t->manager, t->dresko); },
       0, "s_dreskoneardeath1.wav", "STR_DRESKO_NEAR_DEATH_1"},
      {"the player picks up a magnum",
       [](SpeechLinesTest* t, CharacterEntity*, CharacterEntity*) {
         SayPickupWeaponLine(&t->manager, 4);
         return !t->manager.queue.empty();
       },
       0, "s_dreskopickupmagnum.wav", "STR_DRESKO_PICKUP_MAGNUM"},
      {"the partner picks up health and cash: the last content names it",
       [](SpeechLinesTest* t, CharacterEntity*, CharacterEntity*) {
         SayPickupItemLine(&t->manager, t->fenwald, SPEECH_PICKUP_HEALTH | SPEECH_PICKUP_CASH);
         return !t->manager.queue.empty();
       },
       0, "s_fenwaldpickupcash.wav", "STR_FENWALD_PICKUP_CASH"},
      {"the partner far behind",
       [](SpeechLinesTest* t, CharacterEntity*, CharacterEntity*) { return SayHeroComment(&t->manager, 18); },
       0, "s_dreskorunaway1.wav", "STR_DRESKO_RUN_AWAY_1"},
  };
  for (const auto& r : rows) {
    ready();
    manager.lineCounter = 0;
    if (r.luck) luckyDraw(r.luck);
    EXPECT_TRUE(r.say(this, cop, russian)) << r.what;
    EXPECT_EQ(queued(), r.stream) << r.what;
    EXPECT_EQ(key(), r.key) << r.what;
  }
  (void)nowhere;
}

TEST_F(SpeechLinesTest, FarApartTheRemarksComeOverTheRadio) {
  CharacterEntity* russian = person(CK_RUSSIAN_MEDIUM);
  const struct {
    float distance;
    int32_t kind;  // a comment, or -1 for the player's kill remark
    const char* stream;
  } rows[] = {
      {2500.0f, 23, "r1_s_dreskotriggerhappy1.wav"}, {2500.0f, -1, "r2_s_dreskokillrussian1.wav"},
      {1500.0f, 23, "s_dreskotriggerhappy1.wav"},    {1500.0f, -1, "s_dreskokillrussian2.wav"},
      {2500.0f, 17, "s_dreskoneardeath1.wav"},
  };
  for (const auto& r : rows) {
    ready();
    manager.lineCounter = 0;
    partnerAt(r.distance);
    if (r.kind < 0) {
      luckyDraw(6);
      SayKill(&manager, dresko, russian);
    } else {
      SayHeroComment(&manager, r.kind);
    }
    EXPECT_EQ(queued(), r.stream) << "at " << r.distance;
  }
}

TEST_F(SpeechLinesTest, GangRemarksNameTheGangSixTimesThenGoGenericThenStop) {
  CharacterEntity* colombian = person(CK_COLOMBIAN_HEAVY);
  std::vector<std::string> said;
  for (int i = 0; i < 12; ++i) {
    ready();
    luckyDraw(6);
    SayKill(&manager, dresko, colombian);
    said.push_back(queued());
  }
  for (int i = 0; i < 6; ++i) EXPECT_EQ(said[size_t(i)], "s_dreskokillcolombian" + std::to_string(i + 1) + ".wav");
  for (int i = 0; i < 4; ++i) EXPECT_EQ(said[size_t(6 + i)], "s_dreskokillgeneric" + std::to_string(i + 1) + ".wav");
  EXPECT_EQ(said[10], "");
  EXPECT_EQ(said[11], "");
  // The counts survive the manager's start of a level.
  manager.Init(1, 7, 1);
  ready();
  manager.trashTalkLoaded = 1;
  luckyDraw(6);
  EXPECT_FALSE(SayKill(&manager, dresko, colombian));
  manager.Shutdown();
  manager.trashTalkLoaded = 1;
  // A hero shot by gang members remarks at most three times, numbered 1-3.
  CharacterEntity* russian = person(CK_RUSSIAN_LIGHT);
  said.clear();
  for (int i = 0; i < 5; ++i) {
    ready();
    luckyDraw(15);
    SayShot(&manager, russian, fenwald, 13, ZVector{0, 0, 0, 1});
    said.push_back(queued());
  }
  EXPECT_EQ(said[0], "s_russianshotfenwald1.wav");
  EXPECT_EQ(said[2], "s_russianshotfenwald3.wav");
  EXPECT_EQ(said[3], "");
}

TEST_F(SpeechLinesTest, FriendlyFireIsRecordedEvenWhereNothingIsSaid) {
  const struct {
    int32_t code;
    bool remark;
  } shots[] = {{0, false}, {6, false}, {5, false}, {1, false}, {3, false}, {-1, false}, {15, true}, {14, true}};
  int32_t hits = 0;
  // From the second such hit on, the victim's AI is provoked.
  CAIBase victimAI(dresko);
  CAIBase* savedAI = dresko->ai;
  dresko->ai = &victimAI;
  for (const auto& s : shots) {
    ready();
    EXPECT_EQ(SayShot(&manager, fenwald, dresko, s.code, ZVector{0, 500, 0, 1}), s.remark) << "code " << s.code;
    ++hits;
    EXPECT_EQ(manager.friendlyFire[0].hitsByPartner, hits);
    EXPECT_EQ(manager.friendlyFire[1].shotsAtPartner, hits);
    EXPECT_EQ(victimAI.provoked, hits >= 2 ? 1 : 0) << "hit " << hits;
    EXPECT_EQ(victimAI.provokedActive, hits >= 2 ? 1 : 0) << "hit " << hits;
  }
  dresko->ai = savedAI;
  EXPECT_EQ(manager.friendlyFire[0].locationHits[HitLocationIndex("foot")], 2);
  EXPECT_EQ(manager.friendlyFire[0].lastLocationHit, HitLocationIndex("throat"));
}

TEST_F(SpeechLinesTest, APoliceOfficerShotMoreThanOnceByAHeroIsProvoked) {
  // The shot step runs after the AI has counted the hit.
  const struct {
    int32_t victimKind;
    bool heroShoots;
    int32_t hitsBefore;
    int32_t provoked;
    const char* why;
  } rows[] = {
      {CK_POLICE, true, 1, 0, "a first shot is an accident"},
      {CK_POLICE, true, 2, 1, "the second one provokes"},
      {CK_SWAT, true, 3, 1, "SWAT alike"},
      {CK_POLICE, false, 2, 0, "shots among others are not the heroes' business"},
  };
  CharacterEntity* gang = person(CK_DEMON_LIGHT);
  for (const auto& row : rows) {
    CharacterEntity* officer = person(row.victimKind);
    officer->kindFlags |= EKF_NONPLAYABLE | EKF_NPC;
    CAIBase brain(officer);
    officer->ai = &brain;
    brain.hitCount = uint8_t(row.hitsBefore);
    ready();
    SayShot(&manager, row.heroShoots ? static_cast<CharacterEntity*>(dresko) : gang, officer, 13, ZVector{0, 50, 0, 1});
    EXPECT_EQ(brain.provoked, row.provoked) << row.why;
    EXPECT_EQ(brain.provokedActive, row.provoked) << row.why;
    officer->ai = nullptr;
  }
}

TEST(HitLocations, TheBodyIsNamedByWhereAndHowItWasHit) {
  const struct {
    int32_t code;
    bool nearBody, below, facing;
    const char* word;
  } rows[] = {
      {15, false, false, true, "head"},  {14, false, false, true, "throat"}, {5, false, false, true, "hand"},
      {11, false, false, true, "hand"},  {0, false, false, true, "foot"},    {6, false, false, true, "foot"},
      {1, false, false, true, "leg"},    {7, false, false, true, "leg"},     {3, false, false, true, "arm"},
      {12, true, false, true, "groin"},  {12, true, false, false, "butt"},   {13, false, false, true, "chest"},
      {13, false, false, false, "back"}, {2, false, true, true, "leg"},      {16, false, false, true, "other"},
      {-1, false, false, true, "other"},
  };
  for (const auto& r : rows)
    EXPECT_STREQ(HitLocationWord(r.code, r.nearBody, r.below, r.facing), r.word) << "code " << r.code;
}

TEST(PickupWords, EachWordIsSaidOncePerLevel) {
  uint32_t said = 0;
  EXPECT_STREQ(PickupItemWord(SPEECH_PICKUP_ARMOUR | SPEECH_PICKUP_VIAL, &said), "vial");
  EXPECT_EQ(PickupItemWord(SPEECH_PICKUP_HEALTH | SPEECH_PICKUP_VIAL, &said), nullptr)
      << "a content said before drops the remark";
  EXPECT_EQ(PickupItemWord(SPEECH_PICKUP_ARMOUR, &said), nullptr);
  const struct {
    int32_t kind;
    const char* word;
  } weapons[] = {{0, "2pistols"}, {3, "2pistols"}, {4, "magnum"}, {6, "shotgun"}, {20, "shotgun"}, {9, "smg"},
                 {12, "rifle"},   {19, "rocketlauncher"}, {13, nullptr}, {14, nullptr}, {-1, nullptr}};
  for (const auto& w : weapons) {
    if (w.word == nullptr)
      EXPECT_EQ(PickupWeaponWord(w.kind), nullptr) << w.kind;
    else
      EXPECT_STREQ(PickupWeaponWord(w.kind), w.word) << w.kind;
  }
}

TEST_F(SpeechLinesTest, TheBehaviourWatchCommentsAfterItsTimes) {
  // Each row: the view held for `seconds` in steps of 0.1 s from a fresh
  // watch; the comment expected at the end ("" none).
  const struct {
    const char* what;
    HeroWatchView view;
    float seconds;
    const char* stream;
  } rows[] = {
      {"aiming at the partner briefly", {true, nullptr, true, 0, false, false, true}, 0.4f, ""},
      {"aiming at the partner", {true, nullptr, true, 0, false, false, true}, 0.6f, "s_dreskoaimfenwalddefault1.wav"},
      {"crouching a while", {false, nullptr, true, 0, true, false, true}, 22.4f, ""},
      {"crouching long", {false, nullptr, true, 0, true, false, true}, 22.7f, "s_dreskocrouching1.wav"},
      {"standing still a while", {false, nullptr, true, 0, false, false, false}, 17.4f, ""},
      {"standing still long", {false, nullptr, true, 0, false, false, false}, 17.7f, "s_dreskohurryup1.wav"},
      {"the partner left far behind", {false, nullptr, true, 1800.0f * 1800.0f, false, false, true}, 0.1f,
       "s_dreskorunaway1.wav"},
      {"far behind in world 14", {false, nullptr, true, 1800.0f * 1800.0f, false, false, true, true}, 0.1f, ""},
  };
  for (const auto& r : rows) {
    SpeechManager fresh;
    fresh.trashTalkLoaded = 1;
    fresh.idleTime = 10.0f;
    HeroWatchView v = r.view;
    if (v.aimingAtPartner) v.lockTarget = fenwald;
    std::string first;
    for (float t = 0.05f; t < r.seconds; t += 0.1f) {
      WatchHeroes(&fresh, v, 0.1f);
      if (first.empty() && !fresh.queue.empty()) first = fresh.queue.front().streamName;
    }
    EXPECT_EQ(first, r.stream) << r.what;
    fresh.queue.clear();
  }
}

TEST_F(SpeechLinesTest, TheLongAimRepeatsAndTheRunAwayCommentWaitsToBeReArmed) {
  HeroWatchView aim{true, fenwald, true, 0, false, false, true};
  std::vector<std::string> said;
  for (int i = 0; i < 120; ++i) {  // 12 s
    ready();
    WatchHeroes(&manager, aim, 0.1f);
    if (!manager.queue.empty()) said.push_back(manager.queue.front().streamName);
  }
  ASSERT_EQ(said.size(), 3u) << "at 0.5 s, then every 5 s";
  EXPECT_NE(said[0].find("aimfenwald"), std::string::npos);
  EXPECT_NE(said[1].find("aimlongfenwald"), std::string::npos);
  EXPECT_NE(said[2].find("aimlongfenwald"), std::string::npos);
  // Leaving the partner behind: once, until he comes within 1500 units again.
  const float far = 1800.0f * 1800.0f, mid = 1600.0f * 1600.0f, near = 1400.0f * 1400.0f;
  const float walk[] = {far, far, mid, far, near, far};
  const bool comment[] = {true, false, false, false, false, true};
  for (size_t i = 0; i < 6; ++i) {
    ready();
    HeroWatchView v{false, nullptr, true, walk[i], false, false, true};
    WatchHeroes(&manager, v, 0.1f);
    EXPECT_EQ(!manager.queue.empty(), comment[i]) << "step " << i;
  }
}

// The hooks the level's speech installs, put back when it goes.
struct InstalledSpeech {
  InstalledSpeech() { InstallSpeechLines(); }
  ~InstalledSpeech() {
    SetSpeechSpeakers(speakers);
    SetSpeechLines(lines);
    SetSpeechBossFight(bossFight);
  }
  SpeechSpeakers* const speakers = TheSpeechSpeakers();
  SpeechLines* const lines = TheSpeechLines();
  SpeechBossFight* const bossFight = TheSpeechBossFight();
};

// Crouched in cover is what action mode is for: the installed watch teases
// only a hero who crouches while exploring.
TEST_F(SpeechLinesTest, TheInstalledWatchLeavesAHeroCrouchedInCoverAlone) {
  const InstalledSpeech installed;
  ASSERT_NE(TheSpeechLines(), nullptr);
  const struct {
    int32_t controlMode;
    const char* stream;
  } rows[] = {{HCM_ACTION, ""}, {HCM_EXPLORE, "s_dreskocrouching1.wav"}};
  for (const auto& r : rows) {
    SpeechManager fresh;
    fresh.trashTalkLoaded = 1;
    fresh.idleTime = 10.0f;
    dresko->crouched = 1;
    dresko->moveDir8 = 0;  // moving: no hurry-up remark
    dresko->controlMode = r.controlMode;
    std::string first;
    for (int i = 0; i < 230 && first.empty(); ++i) {
      TheSpeechLines()->WatchHeroes(&fresh, 0.1f);
      if (!fresh.queue.empty()) first = fresh.queue.front().streamName;
    }
    EXPECT_EQ(first, r.stream) << "control mode " << r.controlMode;
    fresh.queue.clear();
  }
}

// A far streamed line stays audible in any wave fight a boss started, the
// last boss's too (his own queued lines do not count that fight).
TEST_F(SpeechLinesTest, TheInstalledBossWaveTestCountsEveryBossStartedWave) {
  const InstalledSpeech installed;
  SpeechBossFight* const fight = TheSpeechBossFight();
  ASSERT_NE(fight, nullptr);
  ActionPointMode* const saved = TheActionPointMode;
  CharacterEntity* vadrik = person(CK_VADRIK);
  CharacterEntity* other = person(CK_KASEMBO);
  {
    ActionPointMode mode;
    const struct {
      int32_t fight;
      CharacterEntity* boss;
      bool running;
    } rows[] = {{0, nullptr, false}, {1, other, true}, {1, vadrik, true}, {0, vadrik, false}};
    for (const auto& r : rows) {
      mode.bossFight = r.fight;
      mode.bossCharacter = r.boss;
      EXPECT_EQ(fight->WaveRunning(), r.running) << r.fight << " " << (r.boss ? r.boss->kind : -1);
    }
    mode.bossCharacter = nullptr;
    TheActionPointMode = nullptr;
    EXPECT_FALSE(fight->WaveRunning()) << "no world, no fight";
  }
  TheActionPointMode = saved;
}

// The helicopter is a boss that is no character: a hero's shot on it reaches
// the speech manager from its damage rule, and then it may taunt him, one
// time in ten and then one in fifteen.
TEST_F(SpeechLinesTest, AHeroHittingTheHelicopterCanDrawItsTaunt) {
  const InstalledSpeech installed;
  SpeechManager* const savedManager = TheSpeechManager;
  TheSpeechManager = &manager;
  texp_DestructableEntity props;
  props.m_health = 100;
  props.m_armour = 0;
  props.m_cost = 0;
  props.m_hitSample = 0;
  DestructableEntity heli("boss_heli");
  heli.kindFlags |= 0x8000000u;
  heli.m_class = &props;
  heli.health = 100.0f;
  uint32_t lucky = 1;
  for (;; ++lucky) {
    zRandomSeed = lucky;
    if (zRandom() % 10 == 0 && zRandom() % 15 == 0) break;
  }
  ready();
  zRandomSeed = lucky;
  heli.TakeDamage(10.0f, 0, dresko);
  EXPECT_EQ(key(), "STR_DRESKO_TAUNT_HELI_1");
  EXPECT_EQ(props.m_health, 90) << "the hit itself";
  // A crate the hero shoots says nothing.
  texp_DestructableEntity crateProps;
  crateProps.m_health = 100;
  crateProps.m_armour = 0;
  crateProps.m_cost = 0;
  crateProps.m_hitSample = 0;
  DestructableEntity crate("crate");
  crate.m_class = &crateProps;
  ready();
  zRandomSeed = lucky;
  crate.TakeDamage(10.0f, 0, dresko);
  EXPECT_EQ(queued(), "");
  heli.m_class = nullptr;
  crate.m_class = nullptr;
  TheSpeechManager = savedManager;
}

TEST_F(SpeechLinesTest, TheCountersOfTheWatchStartTheirComments) {
  const struct {
    const char* what;
    void (*count)(SpeechManager*);
    int32_t times;
    const char* stream;
  } rows[] = {
      {"251 single shots", [](SpeechManager* m) { m->CountShot(true); }, 251, "s_dreskotriggerhappy1.wav"},
      {"250 single shots", [](SpeechManager* m) { m->CountShot(true); }, 250, ""},
      {"six rolls", [](SpeechManager* m) { m->CountRoll(); }, 6, "s_dreskorolling1.wav"},
      {"five rolls", [](SpeechManager* m) { m->CountRoll(); }, 5, ""},
      {"seven breakages", [](SpeechManager* m) { m->CountBreakage(); }, 7, "s_dreskobreaking1.wav"},
  };
  // The heroes' comments alone.
  struct CommentsOnly final : SpeechLines {
    void OnEvent(SpeechManager*, const SpeechEvent&) override {}
    void SayPickupItem(SpeechManager*, GameEntity*, uint32_t) override {}
    void SayPickupWeapon(SpeechManager*, int32_t) override {}
    void SayGrenadeBad(SpeechManager*) override {}
    void Comment(SpeechManager* m, int32_t kind) override { SayHeroComment(m, kind); }
    void WatchHeroes(SpeechManager*, float) override {}
    void LevelStarted() override {}
    void LevelUpdate() override {}
    void LevelEnded() override {}
  } comments;
  SpeechLines* const savedLines = TheSpeechLines();
  SetSpeechLines(&comments);
  for (const auto& r : rows) {
    ready();
    manager.lineCounter = 0;
    for (int i = 0; i < r.times; ++i) r.count(&manager);
    manager.Update();
    EXPECT_EQ(queued(), r.stream) << r.what;
    // The counter starts again after its comment.
    ready();
    manager.Update();
    EXPECT_EQ(queued(), "") << r.what;
  }
  SetSpeechLines(savedLines);
}

// The subtitles on the demo data: every key the line builders above make,
// for either hero in control, each word and each variant, has a text in the
// demo's string table, so that no remark or taunt shows a key.
TEST_F(SpeechLinesTest, EveryRemarkAndTauntTheBuildersMakeHasADemoText) {
  std::set<std::string> keys;
  auto take = [&] {
    if (!manager.queue.empty()) keys.insert(manager.queue.front().subtitleKey);
    ready();
  };
  auto fresh = [&](int32_t counter) {
    ready();
    manager.lineCounter = counter;
    manager.saidOnce = 0;
    manager.gangShotRemarks[0] = manager.gangShotRemarks[1] = 0;
    manager.gangKillRemarks[0] = manager.gangKillRemarks[1] = 0;
    for (int32_t& taunts : manager.bossTaunts) taunts = 1;
  };
  for (int32_t controlled : {0, 1}) {
    PlayerEntity::controlledHero = controlled;
    PlayerEntity* player = PlayerEntity::heroes[controlled];
    PlayerEntity* partner = PlayerEntity::heroes[controlled ^ 1];
    // The comments on the player's behaviour, every variant.
    for (int32_t kind : {0, 1, 17, 18, 23, 24, 25, 26, 27, 30})
      for (int32_t counter = 0; counter < 5; ++counter) {
        fresh(counter);
        SayHeroComment(&manager, kind);
        take();
      }
    // Pickups: every item by either hero, every weapon word.
    for (PlayerEntity* who : {player, partner})
      for (uint32_t bit = 0; bit < 6; ++bit) {
        fresh(0);
        SayPickupItemLine(&manager, who, 1u << bit);
        take();
      }
    for (int32_t weapon = 0; weapon < 22; ++weapon) {
      fresh(0);
      SayPickupWeaponLine(&manager, weapon);
      take();
    }
    // The partner shot wherever a body can be hit, every variant; hurt by the
    // player's grenade; a police officer shot and killed.
    for (int32_t code : {15, 14, 2, 8, 12, 13})
      for (float dy : {-200.0f, 0.0f, 200.0f})
        for (int32_t counter = 0; counter < 5; ++counter) {
          fresh(counter);
          const ZVector& at = partner->transform.position;
          SayShot(&manager, player, partner, code, ZVector{at.x, at.y + dy, at.z, 1});
          take();
        }
    fresh(0);
    SayGrenadeHurt(&manager, player, partner);
    take();
    CharacterEntity* cop = person(CK_POLICE);
    SayShot(&manager, player, cop, 13, ZVector{0, 0, 0, 1});
    take();
    SayKill(&manager, player, cop);
    take();
    // Shot by each gang, three times at the most; killing them, ten.
    for (int32_t gang : {CK_DEMON_LIGHT, CK_RUSSIAN_MEDIUM, CK_COLOMBIAN_HEAVY}) {
      CharacterEntity* g = person(gang);
      fresh(0);
      for (int i = 0; i < 4; ++i) {
        luckyDraw(15);
        SayShot(&manager, g, player, 13, ZVector{0, 0, 0, 1});
        take();
      }
      for (int i = 0; i < 11; ++i) {
        luckyDraw(6);
        SayKill(&manager, player, g);
        take();
      }
    }
    // The bosses' taunts, until each has said all it says.
    for (int32_t bossKind : {CK_GRELL, CK_KASEMBO, CK_RUVANO}) {
      CharacterEntity* boss = person(bossKind);
      boss->kindFlags |= EKF_BOSS;
      fresh(0);
      for (int i = 0; i < 10; ++i) {
        luckyDraw(10);
        SayShot(&manager, player, boss, 13, ZVector{0, 0, 0, 1});
        take();
      }
    }
  }
  // Enough of them were made to mean something.
  EXPECT_GT(keys.size(), 150u);
  EXPECT_EQ(keys.count("STR_DRESKO_GRENADE_BAD_3"), 1u);
  EXPECT_EQ(keys.count("STR_FENWALD_TAUNT_CASTREL_7"), 1u);
  for (const std::string& key : keys) {
    const char* text = nullptr;
    for (int i = 0; i < demodata::kGameStringCount && text == nullptr; ++i)
      if (key == demodata::kGameStrings[i].key) text = demodata::kGameStrings[i].text;
    EXPECT_NE(text, nullptr) << key << " has no text in the demo's string table";
    if (text != nullptr) {
      EXPECT_EQ(std::string(text).find("STR_"), std::string::npos) << key << ": " << text;
    }
  }
}

}  // namespace

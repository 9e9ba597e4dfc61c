// Speech: the stream's segments and its loudness by distance, and the
// manager's queue rules, quiet spell, radio click between segments,
// interruptions and the music's ducking.
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "audio_fixture.h"
#include "engine/sound/zsound_internal.h"
#include "game/audio/musicmanager.h"
#include "game/audio/soundfxmanager.h"
#include "game/audio/speechmanager.h"
#include "game/shell/gameoptions.h"
#include "game/shell/listener.h"

namespace {

// The origin, so in the loudness test a source's x is also its signed distance from the hero.
// Later tests borrow this variable's address as a character pointer.
ZVector gListener{0, 0, 0, 1};
// A hero who always listens from gListener (he is not counted as there).
class ListeningHero final : public HeroListener {
 public:
  bool Exists() override { return false; }
  bool Position(ZVector* out) override {
    *out = gListener;
    return true;
  }
};
// File-wide, so it outlives a test: one that sets it must put it back to false, or the next test's
// speech is judged as in a boss fight.
bool gBoss = false;
class TestBossFight final : public SpeechBossFight {
 public:
  bool WaveRunning() override { return gBoss; }
};

class SpeechTest : public AudioTest {
 protected:
  ListeningHero listener;
  TestBossFight bossFight;
  void SetUp() override {
    AudioTest::SetUp();
    TheSoundFXManager = new SoundFXManager;
    // Two segments of 2000 samples (the marker between them), one line without markers.
    package = Package({"two_part.wav", "one_part.wav", "other.wav"}, {"s_ge_radionoise_00.wav"},
                      {{2000}, {}, {}}, 4000);
    // A fatal failure here skips the test body, but TearDown still runs, so TearDown must cope
    // with the two setters below not having been called.
    ASSERT_NE(package, nullptr);
    SetHeroListener(&listener);
    SetSpeechBossFight(&bossFight);
  }
  // The setters hold pointers to members of this fixture, so they are cleared before it is
  // destroyed. The sound manager goes before the base class takes down what SetUp built first.
  void TearDown() override {
    SetHeroListener(nullptr);
    SetSpeechBossFight(nullptr);
    delete TheSoundFXManager;
    TheSoundFXManager = nullptr;
    AudioTest::TearDown();
  }
  // Fills in a line that belongs to the loaded package. A test that wants a line without a
  // package, with speakers or with lip-sync sets those fields on the result. A name too long for
  // streamName is cut, still with its terminator.
  LineEntry Line(const char* name, int32_t kind, int32_t priority) {
    LineEntry e;
    std::snprintf(e.streamName, sizeof e.streamName, "%s", name);
    e.kind = kind;
    e.priority = priority;
    e.package = package;
    return e;
  }
  ZPackage* package = nullptr;
};

TEST_F(SpeechTest, AStreamPlaysOneSegmentPerMarkerGapAndClosesAfterTheLast) {
  SpeechStream s;
  ASSERT_TRUE(s.Open(nullptr, "two_part.wav", nullptr));
  EXPECT_FALSE(s.Open(nullptr, "two_part.wav", nullptr)) << "opening while open";
  EXPECT_EQ(s.volume, 255);
  // Opening only starts the load: each Pump and Update moves it on until ready is set. The cap
  // makes a stream that never gets ready fail the test instead of hanging it.
  for (int i = 0; i < 20 && !s.ready; ++i) {
    Pump();
    s.Update();
  }
  ASSERT_TRUE(s.ready);
  EXPECT_TRUE(s.paused);
  s.PlayNextSegment();
  EXPECT_EQ(s.currentSegment, 0);
  // The marker at sample 2000 ends the first segment: 2000 / 22050 is about 0.0907 s.
  EXPECT_NEAR(s.segmentEndTime, 2000.0f / 22050.0f, 1e-6f);
  int frames = 0;
  while (!s.segmentFinished && frames < 50) {
    Pump();
    s.Update();
    ++frames;
  }
  // At 368 samples a frame, as the next test mixes them, 2000 / 368 is 5.43, so the end falls
  // within the sixth frame. The stream then pauses until the next segment is asked for.
  EXPECT_EQ(frames, 6) << "the segment ends by the frame time counted";
  EXPECT_TRUE(s.paused);
  s.PlayNextSegment();
  EXPECT_EQ(s.currentSegment, 1);
  // No segment follows the second, so here the stream closes by itself instead of pausing. The
  // same object is then opened again with another file.
  for (int i = 0; i < 10 && s.open; ++i) {
    Pump();
    s.Update();
  }
  EXPECT_FALSE(s.open);
  EXPECT_EQ(s.stream, nullptr);
  // A stream without markers is one segment.
  ASSERT_TRUE(s.Open(nullptr, "one_part.wav", nullptr));
  for (int i = 0; i < 20 && !s.ready; ++i) {
    Pump();
    s.Update();
  }
  s.PlayNextSegment();
  EXPECT_NEAR(s.segmentEndTime, 4000.0f / 22050.0f, 1e-6f);
  for (int i = 0; i < 30 && s.open; ++i) {
    Pump();
    s.Update();
  }
  EXPECT_FALSE(s.open);
  EXPECT_FALSE(s.Open(nullptr, "missing.wav", nullptr));
}

// A line's segments are timed by the frame clock from PlayNextSegment, so the
// sound must begin with it: a paused line that first played a lead-in of
// silence would end a short segment before a sample of it was heard.
TEST_F(SpeechTest, TheFirstSegmentIsHeardFromItsFirstFrame) {
  SpeechStream s;
  ASSERT_TRUE(s.Open(nullptr, "two_part.wav", nullptr));
  int frames = 0;
  for (; frames < 20 && !s.ready; ++frames) {
    Pump();
    s.Update();
  }
  ASSERT_TRUE(s.ready);
  EXPECT_LE(frames, 2);
  s.PlayNextSegment();
  std::vector<int16_t> left;
  for (int i = 0; i < 50 && !s.segmentFinished; ++i) {
    // Polls and mixes by hand where the other tests call Pump, because the mixed samples
    // themselves are needed here.
    zsPollAudioStreams();
    // 368 stereo frames are 736 interleaved values. The even ones are the left channel.
    std::vector<int16_t> out(368 * 2);
    if (audio::Device* d = zsGetSoundDevice()) d->Mix(out.data(), 368);
    for (size_t k = 0; k < out.size(); k += 2) left.push_back(out[k]);
    s.Update();
  }
  ASSERT_TRUE(s.segmentFinished);
  // Guards the loop below, which reads left[0] to left[1999]. Six frames give 6 * 368 = 2208
  // samples, enough to cover the segment.
  ASSERT_GE(left.size(), 2000u);
  size_t heard = 0;
  // Counts non-zero samples, so the test needs a wave with no zero in its first 2000 samples. A
  // single silent sample, at the start or in a gap, fails it.
  for (size_t k = 0; k < 2000; ++k) heard += left[k] != 0 ? 1 : 0;
  EXPECT_EQ(heard, 2000u) << "the segment's 2000 samples play while it lasts";
  s.Stop();
  s.Update();
}

TEST_F(SpeechTest, LoudnessFallsWithDistanceAndBossFightsKeepItAudible) {
  SpeechStream s;
  // The rows fit a straight fall from 255 at distance 100 to 0 at 2100: 1100 is halfway, 127.5,
  // cut to 127. In a boss fight the far source is held at 150 instead of 0. A source at positive x
  // gives a negative pan.
  struct Case {
    float x;
    bool boss;
    int volume;
    int pan;
  } cases[] = {{50, false, 255, 0}, {100, false, 255, -255}, {1100, false, 127, -255},
               {-2100, false, 0, 255}, {3000, false, 0, -255}, {3000, true, 150, -255}};
  for (const Case& c : cases) {
    gBoss = c.boss;
    const ZVector at{c.x, 0, 0, 1};
    s.SetVolumeFromPosition(&at);
    EXPECT_EQ(s.volume, c.volume) << c.x;
    // Nearer than 100 the pan is not compared, so the 0 in the first row is only a filler.
    if (c.x >= 100 || c.x <= -100) {
      EXPECT_EQ(s.pan, c.pan) << c.x;
    }
  }
  gBoss = false;
  // The speech option is applied every frame.
  ASSERT_TRUE(s.Open(nullptr, "one_part.wav", nullptr));
  TheGameOptions->speechVolume = 0.5f;
  // Opening sets the volume back to 255, so the 150 left by the last row does not count: 255 * 0.5
  // is 127.5, cut to 127.
  s.Update();
  EXPECT_EQ(Stream("one_part.wav")->volume[0], 127);
}

TEST_F(SpeechTest, TheQueueRefusesCrowdingAndTheQuietSpell) {
  SpeechManager m;
  // Update is not called in this test, so the manager stays idle and each result comes from
  // QueueLine's own rules. The queue is cleared between offers, since a line still waiting would
  // itself cause a refusal.
  EXPECT_EQ(m.QueueLine(Line("two_part.wav", 1, 2), 0, 0, 0), 1);
  EXPECT_EQ(m.QueueLine(Line("one_part.wav", 1, 3), 0, 0, 0), 0) << "a second line offered while idle";
  m.queue.clear();
  // Within 5 s of a priority-2 line.
  m.idleTime = 2.0f;
  m.lastPriority = 2;
  EXPECT_EQ(m.QueueLine(Line("two_part.wav", 1, 2), 0, 0, 0), 0);
  EXPECT_EQ(m.QueueLine(Line("two_part.wav", 1, 3), 0, 0, 0), 0);
  EXPECT_EQ(m.lineCounter, -2) << "a refused line gives its variant back";
  // These kinds pass the quiet spell at priority 3, at which kind 1 was just refused.
  for (int kind : {3, 8, 11, 15, 28, 29, 31}) {
    EXPECT_EQ(m.QueueLine(Line("two_part.wav", kind, 3), 0, 0, 0), 1) << kind;
    m.queue.clear();
  }
  // Kind 1 passes at priority 1 though 2 and 3 were refused: a higher number does not help a line
  // through the quiet spell, unlike in an interruption.
  EXPECT_EQ(m.QueueLine(Line("two_part.wav", 1, 1), 0, 0, 0), 1);
  m.queue.clear();
  // A line without a package needs the trash talk.
  LineEntry loose = Line("two_part.wav", 3, 3);
  loose.package = nullptr;
  EXPECT_EQ(m.QueueLine(loose, 0, 0, 0), 0);
  // The boss block lets only kinds 29 and 31 through.
  m.bossBlock = 1;
  // Kind 3 got through the quiet spell above, so it is the boss block that refuses it here.
  EXPECT_EQ(m.QueueLine(Line("two_part.wav", 3, 3), 0, 0, 0), 0);
  EXPECT_EQ(m.QueueLine(Line("two_part.wav", 29, 3), 0, 0, 0), 1);
}

TEST_F(SpeechTest, VoicelessSpeakersAreHeardOverTheRadio) {
  SpeechManager m;
  MusicManager music;
  TheMusicManager = &music;
  music.Current().stream = new AudioStreamHandle(Stream("other.wav"), true);
  music.Current().fadeState = 0;
  // The 1 marks the speaker as voiceless; the other tests that pass 0 there are not about the
  // radio click.
  ASSERT_EQ(m.QueueLine(Line("two_part.wav", 1, 2), 0, 1, 0), 1);
  m.Update();
  EXPECT_EQ(m.state, SpeechManager::kInConversation);
  EXPECT_EQ(music.Current().fadeState, 1) << "the music ducks while a line plays";
  EXPECT_FLOAT_EQ(music.Current().customVolume, 0.35f * 0.5f * 255.0f);
  int radios = 0;
  int lastState = m.state;
  for (int i = 0; i < 200 && (m.state != SpeechManager::kIdle || !m.queue.empty()); ++i) {
    Pump();
    m.Update();
    // The click lasts several frames, so only the change into kRadio is counted, not each frame
    // spent in it.
    if (m.state == SpeechManager::kRadio && lastState != SpeechManager::kRadio) ++radios;
    lastState = m.state;
  }
  EXPECT_EQ(m.state, SpeechManager::kIdle);
  EXPECT_TRUE(m.queue.empty());
  EXPECT_EQ(radios, 1) << "the turn passes at the marker: a click before the second segment";
  EXPECT_GE(m.radioVoice, 0) << "and one more that plays out after the line";
  EXPECT_EQ(music.Current().fadeState, 0) << "restored when the line ends";
  EXPECT_EQ(Log().find("radio click sample not played"), std::string::npos);
  music.Current().stream->Release();
  delete music.Current().stream;
  music.Current().stream = nullptr;
  TheMusicManager = nullptr;
}

TEST_F(SpeechTest, AMoreImportantLineInterruptsAndNpcLinesDoNotDuckTheMusic) {
  SpeechManager m;
  MusicManager music;
  TheMusicManager = &music;
  ASSERT_EQ(m.QueueLine(Line("one_part.wav", 1, 1), 0, 0, 0), 1);
  m.Update();
  ASSERT_EQ(m.state, SpeechManager::kInConversation);
  // The result is 1 even for a dropped line, so a caller cannot tell from it that the line will be
  // heard. The queue's size shows the drop.
  EXPECT_EQ(m.QueueLine(Line("two_part.wav", 3, 1), 0, 0, 0), 1) << "dropped: not more important";
  EXPECT_EQ(m.queue.size(), 1u);
  EXPECT_EQ(m.QueueLine(Line("two_part.wav", 3, 4), 0, 0, 0), 1);
  EXPECT_EQ(m.state, SpeechManager::kInterrupting);
  // The interrupted line leaves the queue at once, while its stream is still closing. The new line
  // waits at the front until the state is idle again.
  ASSERT_EQ(m.queue.size(), 1u);
  EXPECT_STREQ(m.queue.front().streamName, "two_part.wav");
  for (int i = 0; i < 10 && m.state != SpeechManager::kIdle; ++i) {
    Pump();
    m.Update();
  }
  EXPECT_EQ(m.state, SpeechManager::kIdle);
  m.Update();
  EXPECT_EQ(m.state, SpeechManager::kInConversation) << "the new line starts once settled";
  m.InterruptConversation();
  EXPECT_TRUE(m.queue.empty());
  for (int i = 0; i < 5; ++i) {
    Pump();
    m.Update();
  }
  // A streamed NPC line plays without ducking the music.
  music.Current().fadeState = 0;
  // Past the 5 s quiet spell, which could otherwise refuse the NPC line.
  m.idleTime = 10.0f;
  m.QueueNPCLine(package, "one_part.wav", nullptr, 0);
  m.Update();
  EXPECT_EQ(m.state, SpeechManager::kInConversation);
  EXPECT_EQ(music.Current().fadeState, 0);
  TheMusicManager = nullptr;
}

TEST_F(SpeechTest, ALineWithoutItsLipSyncDataLetsTheNextLinePlay) {
  SpeechManager m;
  // A trash-talk line (no package: its stream and lip-sync data are looked
  // for among the loaded ones), whose lip-sync data is not loaded.
  m.trashTalkLoaded = 1;
  LineEntry mute = Line("one_part.wav", 3, 2);
  mute.package = nullptr;
  mute.hasLipSync = 1;
  // The missing data goes unnoticed when the line is queued. It shows only when Update tries to
  // start the line.
  ASSERT_EQ(m.QueueLine(mute, 0, 0, 0), 1);
  m.Update();
  EXPECT_TRUE(m.queue.empty()) << "the line that cannot start is dropped";
  for (int i = 0; i < 3; ++i) {
    Pump();
    m.Update();
  }
  EXPECT_FALSE(m.stream.open) << "and its stream is closed again";
  ASSERT_EQ(m.QueueLine(Line("two_part.wav", 3, 2), 0, 0, 0), 1);
  for (int i = 0; i < 3 && m.state == SpeechManager::kIdle; ++i) {
    Pump();
    m.Update();
  }
  EXPECT_EQ(m.state, SpeechManager::kInConversation) << "the next line plays";
}

TEST_F(SpeechTest, ALineCutOffGivesTheMusicItsVolumeBack) {
  struct Case {
    const char* how;
    void (*cut)(SpeechManager& m, CharacterEntity* speaker);
  } cases[] = {
      {"time-out",
       [](SpeechManager& m, CharacterEntity*) {
         // With no time left, the next Update treats the playing line as overdue.
         m.lineTimeout = 0.0f;
         m.Update();
       }},
      {"speaker's death", [](SpeechManager& m, CharacterEntity* speaker) { m.DropSpeakerLines(speaker); }},
      {"interrupted", [](SpeechManager& m, CharacterEntity*) { m.InterruptConversation(); }},
  };
  auto* speaker = reinterpret_cast<CharacterEntity*>(&gListener);  // only compared, never used
  for (const Case& c : cases) {
    SpeechManager m;
    MusicManager music;
    TheMusicManager = &music;
    music.Current().stream = new AudioStreamHandle(Stream("other.wav"), true);
    music.Current().fadeState = 0;
    LineEntry line = Line("one_part.wav", 3, 2);
    // DropSpeakerLines finds lines by this pointer, so the death case depends on it.
    line.speakers[0] = speaker;
    ASSERT_EQ(m.QueueLine(line, 0, 0, 0), 1) << c.how;
    m.Update();
    ASSERT_EQ(m.state, SpeechManager::kInConversation) << c.how;
    ASSERT_EQ(music.Current().fadeState, 1) << c.how << ": ducked while the line plays";
    c.cut(m, speaker);
    // Checked before any further frame: the cut itself empties the queue. The music and the stream
    // get up to three frames to follow.
    EXPECT_TRUE(m.queue.empty()) << c.how;
    for (int i = 0; i < 3; ++i) {
      Pump();
      m.Update();
    }
    EXPECT_EQ(music.Current().fadeState, 0) << c.how << ": the music is back at the options' volume";
    EXPECT_EQ(m.state, SpeechManager::kIdle) << c.how;
    EXPECT_FALSE(m.stream.open) << c.how;
    // The next line starts as after any other.
    m.idleTime = 10.0f;
    ASSERT_EQ(m.QueueLine(Line("two_part.wav", 3, 2), 0, 0, 0), 1) << c.how;
    m.Update();
    EXPECT_EQ(m.state, SpeechManager::kInConversation) << c.how;
    m.stream.Close();
    music.Current().stream->Release();
    delete music.Current().stream;
    music.Current().stream = nullptr;
    TheMusicManager = nullptr;
  }
}

TEST_F(SpeechTest, ALineCutDuringTheRadioClickLetsTheNextLinesPlay) {
  // The radio click between the two segments of a voiceless speaker's line:
  // a more important line cuts in there, or the speaker dies there. Either
  // way the old line's stream closes and later lines play.
  auto* speaker = reinterpret_cast<CharacterEntity*>(&gListener);  // only compared, never used
  struct Case {
    const char* how;
    bool byLine;  // else the speaker dies
  } cases[] = {{"a more important line", true}, {"the speaker's death", false}};
  for (const Case& c : cases) {
    SpeechManager m;
    LineEntry line = Line("two_part.wav", 1, 2);
    line.speakers[0] = speaker;
    ASSERT_EQ(m.QueueLine(line, 0, 1, 0), 1) << c.how;
    for (int i = 0; i < 200 && m.state != SpeechManager::kRadio; ++i) {
      Pump();
      m.Update();
    }
    ASSERT_EQ(m.state, SpeechManager::kRadio) << c.how << ": the turn passes to no one: a click";
    ASSERT_TRUE(m.stream.open);
    if (c.byLine)
      EXPECT_EQ(m.QueueLine(Line("one_part.wav", 3, 4), 0, 0, 0), 1) << c.how;
    else
      m.DropSpeakerLines(speaker);
    // In the other case the queue is not empty, as it holds the line that cut in.
    if (!c.byLine) {
      EXPECT_TRUE(m.queue.empty()) << c.how << ": his line goes at once, its second segment unsaid";
    }
    // Stops at the first idle frame with the stream closed. One more Update would already start
    // the waiting line, and that start is tested separately below.
    for (int i = 0; i < 200 && (m.state != SpeechManager::kIdle || m.stream.open); ++i) {
      Pump();
      m.Update();
    }
    EXPECT_FALSE(m.stream.open) << c.how << ": the old line's stream is closed";
    EXPECT_EQ(m.state, SpeechManager::kIdle) << c.how;
    if (!c.byLine) {
      EXPECT_TRUE(m.queue.empty()) << c.how;
      m.idleTime = 10.0f;
      ASSERT_EQ(m.QueueLine(Line("one_part.wav", 3, 2), 0, 0, 0), 1) << c.how << ": a later line is taken";
    }
    ASSERT_EQ(m.queue.size(), 1u) << c.how;
    m.Update();
    EXPECT_EQ(m.state, SpeechManager::kInConversation) << c.how << ": and it plays";
    EXPECT_STREQ(m.queue.front().streamName, "one_part.wav") << c.how;
    m.stream.Close();
  }
}

// The faces as the manager moves them: who talks now.
class TalkingFaces final : public SpeechMouths {
 public:
  void StartMouth(CharacterEntity* c, SpeechStream*, const LineEntry*) override { talking.insert(c); }
  void StopMouth(CharacterEntity* c) override { talking.erase(c); }
  void LineStarted(SpeechStream*, const LineEntry*) override {}
  std::set<CharacterEntity*> talking;
};

// A more important line cuts in while a speaker talks: his line goes, and so
// does his mouth's hold on its lip-sync track, which goes with it.
TEST_F(SpeechTest, TheSpeakerOfALineCutShortStopsTalking) {
  TalkingFaces faces;
  SetSpeechMouths(&faces);
  // Two stand-ins for characters, only compared.
  auto* first = reinterpret_cast<CharacterEntity*>(&gListener);
  // Any second object will do, as long as its address differs from the first.
  auto* second = reinterpret_cast<CharacterEntity*>(&gBoss);
  SpeechManager m;
  LineEntry line = Line("two_part.wav", 3, 1);
  // Both speaker slots hold the same character, so whichever slot a segment uses, the same face is
  // expected to talk.
  line.speakers[0] = line.speakers[1] = first;
  ASSERT_EQ(m.QueueLine(line, 0, 0, 0), 1);
  for (int i = 0; i < 20 && faces.talking.empty(); ++i) {
    Pump();
    m.Update();
  }
  ASSERT_EQ(faces.talking, std::set<CharacterEntity*>{first});
  LineEntry important = Line("one_part.wav", 3, 4);
  important.speakers[0] = important.speakers[1] = second;
  ASSERT_EQ(m.QueueLine(important, 0, 0, 0), 1);
  // No Update has run since the new line was queued, so QueueLine itself must have stopped the
  // mouth.
  EXPECT_TRUE(faces.talking.empty()) << "the cut line's speaker no longer talks";
  for (int i = 0; i < 40 && faces.talking.empty(); ++i) {
    Pump();
    m.Update();
  }
  EXPECT_EQ(faces.talking, std::set<CharacterEntity*>{second}) << "the new line's speaker talks";
  m.stream.Close();
  // The faces live on this test's stack, so the manager's hook to them is cleared before they go.
  SetSpeechMouths(nullptr);
}

}  // namespace

// The music manager on the manual clock: requests follow the table (hold
// while talking, cut-scene hold, level-end lock, fade back), fades, mute and
// restore, preseek, missing streams; and once on the output device in real time.
#include <chrono>
#include <string>
#include <thread>

#include "audio_fixture.h"
#include "engine/kernel/zfiles.h"
#include "game/audio/musicmanager.h"
#include "game/audio/speechmanager.h"
#include "game/shell/gameoptions.h"
#include "game/shell/gamestate.h"
#include "game/shell/videoplayback.h"

namespace {

class MusicTest : public AudioTest {
 protected:
  void SetUp() override {
    AudioTest::SetUp();
    music = new MusicManager;  // its packages are not on disk: both stay null
    music->musicPackage = Package({MusicTrackNames[0], MusicTrackNames[1], MusicTrackNames[2], MusicTrackNames[42],
                                   MusicTrackNames[43]},
                                  {}, {}, 60000);
    ASSERT_NE(music->musicPackage, nullptr);
  }
  void TearDown() override {
    music->musicPackage = nullptr;  // the fixture closes it
    delete music;
    TheSpeechManager = nullptr;
    AudioTest::TearDown();
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) {
      Pump();
      music->Update();
    }
  }
  std::string Status() const { return MusicStatusLine; }
  MusicManager* music = nullptr;
};

TEST_F(MusicTest, ATrackFadesInToTheMusicVolumeIn23Frames) {
  EXPECT_EQ(music->RequestTrack(0), 1);
  EXPECT_EQ(Status(), "Audio: PLAYING ok");
  EXPECT_EQ(music->Current().trackId, 0);
  EXPECT_FLOAT_EQ(music->Current().volume, 0.0f);
  Frames(22);
  EXPECT_FLOAT_EQ(music->Current().volume, 88.0f);
  Frames(1);
  EXPECT_FLOAT_EQ(music->Current().volume, 0.35f * 255.0f);
  EXPECT_EQ(Stream(MusicTrackNames[0])->volume[0], 89);
  EXPECT_NE(Log().find("streamId==0"), std::string::npos);
}

TEST_F(MusicTest, MuteAndRestoreRampByFourAFrame) {
  music->RequestTrack(0);
  Frames(30);
  music->FadeToVolume(0.0f);
  Frames(1);
  EXPECT_FLOAT_EQ(music->Current().volume, 0.35f * 255.0f - 4.0f);
  Frames(30);
  EXPECT_FLOAT_EQ(music->Current().volume, 0.0f);
  EXPECT_NE(music->Current().stream, nullptr) << "a custom fade to 0 keeps the stream";
  music->RestoreVolume();
  Frames(10);
  EXPECT_FLOAT_EQ(music->Current().volume, 40.0f);
  // Asking for the current track again ends a custom fade too.
  music->FadeToVolume(20.0f);
  EXPECT_EQ(music->Current().fadeState, 1);
  EXPECT_EQ(music->RequestTrack(0), 1);
  EXPECT_EQ(Status(), "Audio: FAILED already playing");
  EXPECT_EQ(music->Current().fadeState, 0);
}

TEST_F(MusicTest, CrossFadesFadeBackAndAThirdTrackReplacesTheOlderSlot) {
  music->RequestTrack(0);
  Frames(30);
  AudioStreamHandle* first = music->Current().stream;
  EXPECT_EQ(music->RequestTrack(1), 1);
  EXPECT_EQ(music->Other().trackId, 0);
  EXPECT_EQ(music->Other().fadeState, 2);
  Frames(5);
  // Back to track 0 while it fades out: the same stream fades in again.
  EXPECT_EQ(music->RequestTrack(0), 1);
  EXPECT_EQ(music->Current().stream, first);
  EXPECT_EQ(music->Current().fadeState, 0);
  EXPECT_EQ(music->Other().trackId, 1);
  EXPECT_EQ(music->Other().fadeState, 2);
  // A third track closes the older slot's stream at once.
  EXPECT_EQ(music->RequestTrack(2), 1);
  EXPECT_EQ(music->Current().trackId, 2);
  EXPECT_EQ(music->Other().stream, first);
  EXPECT_EQ(Stream(MusicTrackNames[1])->state, uint32_t(ZSTREAM_STOPPED));
  // The faded-out slot closes one frame after silence.
  Frames(40);
  EXPECT_EQ(music->Other().stream, nullptr);
}

TEST_F(MusicTest, RequestsWaitWhileCharactersTalk) {
  SpeechManager speech;
  TheSpeechManager = &speech;
  speech.state = SpeechManager::kInConversation;
  EXPECT_EQ(music->RequestTrack(1), 0);
  EXPECT_EQ(Status(), "Audio: can't switch characters TALKING");
  EXPECT_EQ(music->pendingTrack, 1);
  Frames(3);
  EXPECT_EQ(music->pendingTrack, 1) << "retried every frame";
  EXPECT_EQ(music->Current().stream, nullptr);
  speech.state = SpeechManager::kIdle;
  Frames(1);
  EXPECT_EQ(music->pendingTrack, -1);
  EXPECT_EQ(music->Current().trackId, 1);
  // An invalid pending id keeps failing.
  music->pendingTrack = 77;
  Frames(2);
  EXPECT_EQ(music->pendingTrack, 77);
  EXPECT_EQ(Status(), "Audio: FAILED not a valid stream");
}

TEST_F(MusicTest, CutScenesHoldRequestsUntilThePreviousTrackIsAskedFor) {
  music->RequestTrack(0);
  CutsceneActive = 1;
  EXPECT_EQ(music->RequestTrack(2), 1);
  EXPECT_EQ(Status(), "Audio: FAILED in a transition");
  EXPECT_EQ(music->Other().trackId, 2);
  EXPECT_EQ(music->Current().trackId, 0);
  EXPECT_EQ(Stream(MusicTrackNames[2])->state, uint32_t(ZSTREAM_STOPPED));
  music->RequestPreviousTrack();  // forced through the cut-scene
  EXPECT_EQ(music->Current().trackId, 2);
  CutsceneActive = 0;
}

TEST_F(MusicTest, TheLevelEndLockFreezesTheTrackButNotTheStops) {
  music->RequestTrack(0);
  Frames(30);
  music->levelEndLock = 1;
  EXPECT_EQ(music->RequestTrack(1), 1);
  EXPECT_EQ(Status(), "Audio: FAILED to close to level end");
  EXPECT_EQ(music->Current().trackId, 0);
  EXPECT_NE(Log().find("Disabling track switching due to level end proximity"), std::string::npos);
  // 45 still fades out; 43 has stopped both slots before the lock refuses it.
  EXPECT_EQ(music->RequestTrack(kMusicTrackStopQuiet), 1);
  EXPECT_EQ(music->Current().fadeState, 2);
  EXPECT_EQ(music->Current().trackId, -1);
  EXPECT_EQ(music->RequestTrack(kMusicTrackEffects), 1);
  EXPECT_EQ(music->slots[0].stream, nullptr);
  EXPECT_EQ(music->slots[1].stream, nullptr);
  music->levelEndLock = 0;
  // Unlocked, 43 plays at the effects volume from its first frame.
  EXPECT_EQ(music->RequestTrack(kMusicTrackEffects), 1);
  EXPECT_FLOAT_EQ(music->Current().volume, 255.0f);
  EXPECT_EQ(music->Current().effectsLevel, 1);
  EXPECT_EQ(MusicManager::effectsStream, 1);
  music->Stop(1);
  EXPECT_EQ(MusicManager::effectsStream, 0) << "a stopping music stream clears the effects-stream flag";
}

TEST_F(MusicTest, PreseekedTracksWaitSilentUntilActivated) {
  EXPECT_EQ(music->RequestTrack(1, true), 1);
  EXPECT_EQ(Status(), "Audio: preseeked PLAYING ok");
  EXPECT_EQ(music->Current().fadeState, 3);
  EXPECT_FALSE(music->IsTrackReady(false));
  music->ActivatePreseekedTrack();  // still starting: tried again every frame
  EXPECT_EQ(music->Current().fadeState, 4);
  Frames(10);
  EXPECT_EQ(music->Current().fadeState, 0);
  EXPECT_TRUE(music->IsTrackReady(true));
  Frames(5);
  EXPECT_GT(music->Current().volume, 0.0f);
}

TEST_F(MusicTest, AMissingStreamLeavesTheSlotEmptyWhileTheOldTrackFades) {
  music->RequestTrack(0);
  Frames(30);
  EXPECT_EQ(music->RequestTrack(5), 1);
  EXPECT_EQ(Status(), "Audio: FAILED couldn't find stream");
  EXPECT_EQ(music->Current().stream, nullptr);
  EXPECT_EQ(music->Other().trackId, 0);
  EXPECT_EQ(music->Other().fadeState, 2);
  EXPECT_EQ(music->RequestTrack(-1), 0);
  EXPECT_NE(Log().find("   Failed - Not valid ID"), std::string::npos);
  // Without the package there is no music at all, and no stall.
  music->musicPackage = nullptr;
  EXPECT_EQ(music->RequestTrack(2), 1);
  EXPECT_EQ(Status(), "Audio: FAILED no music package");
}

// The same manager on the output device's clock (the dummy driver in tests):
// the stream fills and plays in real time.
class MusicRealTime : public MusicTest {
 protected:
  bool RealTime() const override { return true; }
};

TEST_F(MusicRealTime, ATrackStartsPlayingOnTheOutputDevice) {
  if (zsGetSoundDevice() == nullptr) GTEST_SKIP() << "no output device";
  ASSERT_EQ(music->RequestTrack(0), 1);
  ZAudioStream* s = Stream(MusicTrackNames[0]);
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (s->state != ZSTREAM_PLAYING && std::chrono::steady_clock::now() < until) {
    zsPollAudioStreams();
    music->Update();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(s->state, uint32_t(ZSTREAM_PLAYING));
  music->Stop(1);
  EXPECT_EQ(s->state, uint32_t(ZSTREAM_STOPPED));
}

}  // namespace

// The shell's start on the demo data in this process: Boot loads every file
// it needs (a missing one is named), and the video state plays a clip to its
// end or stops it on the player's keys.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/display/zdisplay.h"
#include "engine/kernel/zkernel.h"
#include "engine/display/view.h"
#include "engine/input/zinput.h"
#include "engine/sound/zsound.h"
#include "game/config/keybinding_input.h"
#include "game/shell/bootgamestate.h"
#include "game/shell/control.h"
#include "game/shell/gameconfig.h"
#include "game/shell/gamemain.h"
#include "game/shell/gameoptions.h"
#include "game/shell/gamesettings.h"
#include "game/shell/gamestatestack.h"
#include "game/shell/gamesystems.h"
#include "game/shell/loadingspinner.h"
#include "game/shell/package.h"
#include "game/shell/resources.h"
#include "game/shell/videoplayback.h"
#include "platform/audio/audio.h"
#include "platform/input/input.h"
#include "shell_fixture.h"
#include "tests/support/backbuffer.h"
#include "tools/demodata/demodata.h"
#include "video_fixture.h"

namespace {

// The long-lived objects of the start-up, without the engine's own start.
class ShellObjects : public shelltest::GameObjectsTest {
 protected:
  void start(const demodata::Options& options) { ASSERT_NO_FATAL_FAILURE(startGame(options)); }
  // The request takes effect at the stack's next Update, which is why the tests call Update before
  // they look at the current state.
  void request(int id, int parameter = 0) {
    GameStateRequest r;
    r.stateId = id;
    r.parameter = parameter;
    TheGameStateStack->RequestState(&r);
  }
  // Frames until the log shows the text (at most `limit`); true when it did.
  bool framesUntil(const std::string& text, int limit) {
    // The sleep gives loading real time between frames: a limit of 60000 means at least a minute
    // before the wait gives up.
    for (int i = 0; i < limit; ++i) {
      // With no current state no further frame is run, and the log as it stands decides the
      // answer.
      if (TheGameStateStack->current == nullptr) return logged(text);
      GameFrame();
      if (logged(text)) return true;
      zkSleep(1);
    }
    return false;
  }
  // The names of the game resources still unloaded in the needed packages.
  static std::vector<std::string> unloadedInNeededPackages() {
    std::vector<std::string> names;
    // The list is circular and lists[4] is its head, not a package: the walk starts behind the
    // head and stops on coming back to it, so an empty list yields no names.
    for (CPackage* p = ThePackageManager->lists[4].next; p != &ThePackageManager->lists[4]; p = p->next)
      TheGameResourceManager->ForEachUnloaded(
          p,
          [](GameResource* r, void* user) {
            // The vector arrives through the untyped user argument, and each name is copied into a
            // string of its own.
            static_cast<std::vector<std::string>*>(user)->push_back(std::string(r->name));
          },
          &names);
    return names;
  }
};

TEST_F(ShellObjects, AfterBootNoNeededPackageHoldsAnUnloadedResource) {
  start(demodata::Options{false, {}});
  request(GAMESTATE_BOOT);
  TheGameStateStack->Update();
  // Boot logs this request once its loading is over, so the log line serves as the sign that the
  // resources can be examined.
  ASSERT_TRUE(framesUntil("requesting state 2", 60000)) << log();
  const std::vector<std::string> missing = unloadedInNeededPackages();
  std::string list;
  for (const std::string& m : missing) list += m + "\n";
  EXPECT_TRUE(missing.empty()) << "unloaded after Boot:\n" << list;
  EXPECT_NE(GameFont, nullptr);
  EXPECT_TRUE(GameFont->IsLoaded());
  // These slots must hold a loaded icon, while the four in the loop below must stay null. Slots 10
  // to 17 are in neither list and are not checked. The pointer is asserted first because the next
  // line dereferences it.
  for (int slot : {0, 1, 2, 3, 4, 5, 8, 19, 20, 21, 22, 23}) {
    ASSERT_NE(PadIcons[slot], nullptr) << slot;
    EXPECT_TRUE(PadIcons[slot]->IsLoaded()) << PadIconNames[slot];
  }
  for (int slot : {6, 7, 9, 18}) EXPECT_EQ(PadIcons[slot], nullptr) << slot;
  EXPECT_TRUE(TheLoadingSpinner.texture->IsLoaded());
  // The generator knows every package Boot needed.
  for (CPackage* p = ThePackageManager->lists[4].next; p != &ThePackageManager->lists[4]; p = p->next) {
    // A package counts as known when at least one needed file names it. The comparison is by text,
    // since one side is made a std::string.
    bool known = false;
    for (const demodata::NeededFile& f : demodata::NeededFiles()) known = known || p->name == std::string(f.package);
    EXPECT_TRUE(known) << p->name;
  }
}

TEST_F(ShellObjects, TheBootScreenShowsTheSpinner) {
  start(demodata::Options{false, {}});
  request(GAMESTATE_BOOT);
  TheGameStateStack->Update();
  ASSERT_TRUE(framesUntil("requesting state 2", 60000)) << log();
  // Drawn once more with the disc fully shown: its centre lies at (-220, -160)
  // from the screen's centre, y up, so at pixel (100, 400).
  TheLoadingSpinner.Show();
  // framesUntil returns right after the frame that logged the request, so Boot's state must still
  // be there to be drawn by hand.
  ASSERT_NE(BootState, nullptr);
  zdPresentFrame(0, 0, 0, 128, 0);
  ASSERT_TRUE(zdBeginScene());
  BootState->Render();
  zdEndScene();
  EXPECT_NE(testsupport::BackBufferRGB(100, 400), 0u) << "the disc";
  EXPECT_EQ(testsupport::BackBufferRGB(320, 240), 0u) << "the rest of the boot screen is black";
  // This point lies 70 pixels above the disc's centre at (100, 400), so the check bounds the
  // disc's size as well as its place.
  EXPECT_EQ(testsupport::BackBufferRGB(100, 330), 0u) << "outside the disc";
}

TEST_F(ShellObjects, BootNamesAFileItsPackageLacks) {
  // The second option lists files to leave out of the generated packages. Here one pad icon is
  // left out, in the other tests nothing.
  start(demodata::Options{false, {"ps2_button_cross.bmp"}});
  // A short time-out lets Boot give up on the file well inside the limit of framesUntil.
  ThePackageManager->missingTimeOut = 0.5f;
  request(GAMESTATE_BOOT);
  TheGameStateStack->Update();
  // A file that never arrives must not hold Boot up: it still goes on to request the next state.
  ASSERT_TRUE(framesUntil("requesting state 2", 60000)) << log();
  EXPECT_TRUE(logged("package general\\boot never delivered \"ps2_button_cross.bmp\""));
}

// Starts the game on the demo data and adds a short generated clip, which play() runs from request
// to end. A test that wants to interrupt the clip sets pressDuringPlayback before it calls play();
// left empty, the clip runs out by itself.
class VideoState : public ShellObjects {
 protected:
  void SetUp() override {
    ShellObjects::SetUp();
    start(demodata::Options{false, {}});
    videotest::FixtureOptions clip;
    // Eight frames at 25 a second last 0.32 s.
    clip.frames = 8;
    clip.fps = 25;
    ASSERT_TRUE(videotest::WriteVideo(folder() + "video/Korrel.bik", clip));
  }
  // Requests the video over nothing else and runs frames until the state ends.
  void play() {
    request(GAMESTATE_VIDEOPLAYBACK, 0);
    TheGameStateStack->Update();
    ASSERT_NE(TheGameStateStack->current, nullptr);
    state = static_cast<VideoPlaybackGameState*>(TheGameStateStack->current);
    EXPECT_STREQ(state->videoFile, "Korrel.bik");
    // The bound of 50 turns a state that never ends into a failed check instead of a hang. The
    // current state is tested before the body reads state->step, because the pointer is not to be
    // used once the state has ended.
    for (int i = 0; i < 50 && TheGameStateStack->current != nullptr; ++i) {
      if (state->step == 3 && pressDuringPlayback) {
        // The key goes down while the video plays: the player's callback reads it.
        pressDuringPlayback();
        // Only the state is updated here, not the whole frame, so the scripted key is still down
        // when the player's callback looks for it.
        state->Update();
        continue;
      }
      GameFrame();
    }
    EXPECT_EQ(TheGameStateStack->current, nullptr) << "the state ended";
    EXPECT_EQ(UseGameClearMask, 1);
  }
  std::function<void()> pressDuringPlayback;
  VideoPlaybackGameState* state = nullptr;
};

TEST_F(VideoState, PlaysAGeneratedClipToItsEnd) {
  play();
  EXPECT_TRUE(logged("VideoPlaybackGameState: Video: finished NORMALLY (Korrel.bik)")) << log();
  // The status line holds the bare result; the log adds the state's name before it and the file's
  // name after it.
  EXPECT_STREQ(VideoStatusLine, "Video: finished NORMALLY");
}

using VideoSkip = VideoState;

// VideoSkip is another name for the same fixture, so these tests are listed as a suite of their
// own with the same set-up.
TEST_F(VideoSkip, EscapeStopsTheVideo) {
  pressDuringPlayback = [] { piScriptKey(PIK_ESCAPE, true); };
  play();
  EXPECT_TRUE(logged("VideoPlaybackGameState: Video: videostream callback returned QUIT (Korrel.bik)")) << log();
  // The key is let go again so that it is not still down for a later test.
  piScriptKey(PIK_ESCAPE, false);
}

TEST_F(VideoSkip, ReturnStopsTheVideo) {
  pressDuringPlayback = [] { piScriptKey(PIK_RETURN, true); };
  play();
  EXPECT_TRUE(logged("Video: videostream callback returned QUIT")) << log();
  piScriptKey(PIK_RETURN, false);
}

TEST_F(ShellObjects, TheFirstCutSceneForcesItsSubtitles) {
  start(demodata::Options{false, {}});
  videotest::FixtureOptions clip;
  clip.frames = 8;
  ASSERT_TRUE(videotest::WriteVideo(folder() + "video/cs_p1.bik", clip));
  // Boot stays (the front end's request finds no state and is used up), so its font lives on.
  TheGameStateStack->factory = [](const GameStateRequest* r) -> GameState* {
    return r->stateId == GAMESTATE_FRONTEND ? nullptr : CreateGameState(r);
  };
  request(GAMESTATE_BOOT);
  TheGameStateStack->Update();
  ASSERT_TRUE(framesUntil("requesting state 2", 60000)) << log();
  ASSERT_TRUE(GameFont != nullptr && GameFont->IsLoaded());
  request(GAMESTATE_VIDEOPLAYBACK, 2);
  TheGameStateStack->Update();
  // Until now the current state was Boot's, which is why the id is checked before anything else is
  // read through this cast.
  auto* video = static_cast<VideoPlaybackGameState*>(TheGameStateStack->current);
  ASSERT_EQ(video->stateId, GAMESTATE_VIDEOPLAYBACK);
  EXPECT_EQ(TheGameOptions->subtitles, 0) << "the option is off";
  // Update is called directly and the loop stops as soon as step 4 is reached, so the state is
  // still alive afterwards and its subtitle text can be read.
  for (int i = 0; i < 10 && video->step < 4; ++i) video->Update();
  EXPECT_EQ(std::u16string(video->subtitleText), u"STR_P1_001") << "the line's text id was looked up";
  EXPECT_TRUE(logged("Video: finished NORMALLY (cs_p1.bik)")) << log();
}

// A state that counts how often it is asked to draw. It inherits the base constructors so that a
// factory can build it from a request and a name.
class CountingState : public GameState {
 public:
  using GameState::GameState;
  void Render() override { ++renders; }
  int renders = 0;
};

TEST_F(ShellObjects, SkippedFramesPresentWithoutTheStatesDrawing) {
  start(demodata::Options{false, {}});
  // The factory ignores the id, so the object viewer's request serves only to get a CountingState
  // made current.
  TheGameStateStack->factory = [](const GameStateRequest* r) -> GameState* {
    return new CountingState(r, "Counting");
  };
  request(GAMESTATE_OBJECTVIEWER);
  TheGameStateStack->Update();
  auto* state = static_cast<CountingState*>(TheGameStateStack->current);
  ASSERT_NE(state, nullptr);
  SkipRenderFrames = 2;
  const uint32_t presented = zdGetFrameCounter();
  // SkipRenderFrames goes 2, 1, 0 over the first two frames, and the third frame draws: one render
  // against three presents.
  for (int i = 0; i < 3; ++i) GameFrame();
  EXPECT_EQ(state->renders, 1) << "the first two frames skip the state's drawing";
  EXPECT_EQ(SkipRenderFrames, 0);
  EXPECT_EQ(zdGetFrameCounter() - presented, 3u) << "every frame still presents";
}

// The stage's side of the frame: a camera behind the hero and, while scoped,
// the hero's eye; the present's system service notes where the engine camera stands.
class ScopedSystems : public GameSystems {
 public:
  bool CurrentCameraView(ZVector* position, ZVector* target) override {
    *position = ZVector{0, 0, -500, 1};
    *target = ZVector{0, 0, 0, 1};
    return true;
  }
  // False means there is no scope view and leaves both outputs unwritten, so the caller has to
  // keep the camera's view.
  bool ScopeView(ZVector* eye, ZVector* target) override {
    if (!scoped) return false;
    *eye = ZVector{100, 200, 300, 1};
    *target = ZVector{100, 200, 800, 1};
    return true;
  }
  bool scoped = false;
};
ZVector sCameraInPresent{};
// The position is copied during the present because the camera is put back before GameFrame
// returns, when it would be too late to see the eye.
void noteCameraInPresent(unsigned int) { sCameraInPresent = zdViewState.cameraPosition; }

TEST_F(ShellObjects, ThroughTheScopeThePresentSeesFromTheHerosEyeAndTheCameraComesBackAfter) {
  start(demodata::Options{false, {}});
  TheGameStateStack->factory = [](const GameStateRequest* r) -> GameState* {
    return new CountingState(r, "Counting");
  };
  request(GAMESTATE_OBJECTVIEWER);
  TheGameStateStack->Update();
  ScopedSystems systems;
  GameSystems* const saved = TheGameSystems;
  InstallGameSystems(&systems);
  zkSetSystemUpdateHook(noteCameraInPresent);
  for (const bool scoped : {true, false}) {
    systems.scoped = scoped;
    const ZVector before{7, 8, 9, 1}, ahead{7, 8, 100, 1};
    // The camera starts at a place that neither of the two system views gives, so an unscoped
    // frame that moved it would show.
    zdSetCameraLookAt(&before, &ahead, 0.0f);
    zdApplyCamera();
    // Cleared on each pass: if the hook did not run, the zeros would match neither expected
    // position, nor could the last pass's value be taken for this one's.
    sCameraInPresent = ZVector{};
    GameFrame();
    const ZVector expected = scoped ? ZVector{100, 200, 300, 1} : before;
    EXPECT_FLOAT_EQ(sCameraInPresent.x, expected.x) << scoped;
    EXPECT_FLOAT_EQ(sCameraInPresent.y, expected.y) << scoped;
    EXPECT_FLOAT_EQ(sCameraInPresent.z, expected.z) << scoped;
    // After the present the camera's own view is back (unscoped, untouched).
    const ZVector after = scoped ? ZVector{0, 0, -500, 1} : before;
    // After a scoped frame z is -500, from CurrentCameraView, and not the 9 set before the frame.
    EXPECT_FLOAT_EQ(zdViewState.cameraPosition.x, after.x) << scoped;
    EXPECT_FLOAT_EQ(zdViewState.cameraPosition.z, after.z) << scoped;
  }
  // The hook and the systems are taken out before the function returns, since systems is a local
  // object and the global pointer would outlive it.
  zkSetSystemUpdateHook(nullptr);
  InstallGameSystems(saved);
}

TEST(VideoNames, ByRequest) {
  struct Case {
    int parameter;
    int language;
    const char* file;
    const char* subtitle;
  } cases[] = {
      {0, 0, "Korrel.bik", "rel.wav"}, {2, 0, "cs_p1.bik", "p1.wav"},   {4, 0, "cs_l1s1.bik", "l1s1.wav"},
      {6, 4, "trail_i.bik", "il_i.wav"}, {6, 3, "trail_s.bik", "il_s.wav"}, {6, 0, "trail_f.bik", "il_f.wav"},
  };
  // The states are built directly, without a started game, but a state makes itself current when
  // constructed and so needs a stack to exist.
  GameStateStack stack;
  TheGameStateStack = &stack;
  for (const Case& c : cases) {
    LanguageIndex = c.language;
    GameStateRequest r;
    r.stateId = GAMESTATE_VIDEOPLAYBACK;
    r.parameter = c.parameter;
    VideoPlaybackGameState s(&r, "Video Playback");
    EXPECT_STREQ(s.videoFile, c.file);
    // The subtitle name is the video name without its first three characters and with .wav for its
    // extension. That turns "cs_l1s1.bik" into "l1s1.wav", and also "Korrel.bik" into "rel.wav"
    // and "trail_i.bik" into "il_i.wav".
    EXPECT_STREQ(s.subtitleName, c.subtitle);
    EXPECT_EQ(s.forcedSubtitles, c.parameter == 2 ? 1 : 0);
    EXPECT_EQ(s.overlay, 1);
  }
  GameStateRequest level;
  level.stateId = GAMESTATE_VIDEOPLAYBACK;
  level.parameter = 5;
  // Parameter 5 takes the video's name from the request: the first word carries a pointer as an
  // integer, so the text must outlive the request, as a literal does. The next two words become
  // the video id and the end stage.
  level.words[0] = reinterpret_cast<uintptr_t>("cs_l2s8");
  level.words[1] = 14;
  level.words[2] = 1;
  VideoPlaybackGameState s(&level, "Video Playback");
  EXPECT_STREQ(s.subtitleName, "l2s8.wav");
  EXPECT_EQ(s.videoId, 14);
  EXPECT_EQ(s.endStage, 1);
  LanguageIndex = 0;
  // The state is a local object, so the stack lets go of it before either is destroyed.
  stack.current = nullptr;
  TheGameStateStack = nullptr;
}

}  // namespace

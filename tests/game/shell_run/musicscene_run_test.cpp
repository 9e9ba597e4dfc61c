// The music-scene yard played by the game program: the hero walks a few
// strides into a trigger that starts a cut-scene bringing its own music. The
// scene asks for the music first and holds until its stream is ready, then
// plays to its end and play returns to the hero.
#include <gtest/gtest.h>

#include <string>

#include "game_run.h"
#include "tools/demodata/demo_musicscene.h"
#include "tools/demodata/demodata.h"

namespace {

using demodata::DemoMusicSceneLayout;
using gamerun::GameRun;
using gamerun::RunResult;
namespace script = gamerun::script;

class MusicSceneRun : public GameRun {};

TEST_F(MusicSceneRun, TheScenesMusicStartsBeforeTheScenePlays) {
  writeData(demodata::Options{false, {}});
  const std::string scene = std::to_string(DemoMusicSceneLayout::kScene);
  const std::string run = script::kPressFireToPlay + script::kFadedIn + "hold W\nwait ** EGG ** starting scene " + scene + "\nrelease W\nwait CCutsceneEntity: scene " + scene +
                          " of [" + DemoMusicSceneLayout::kRigNode + "] ended\nframes 60\nquit\n";
  const RunResult r = runScript(run, {"--world", std::to_string(DemoMusicSceneLayout::kWorld), "--frames",
                                      GameRun::kFrameCap});
  expectCleanAndLoaded(r);
  // The track's stream starts before the scene goes on to its speech and its
  // actors; the scene then plays to its end.
  expectInOrder(r.log, {"** EGG ** starting scene " + scene, "streamId==" + std::to_string(DemoMusicSceneLayout::kMusicTrack), "Starting m_cstm 1, (ambient1.wav)",
                        "loading cutscene speech stream", "loading cutscene actors",
                        "CCutsceneEntity: scene " + scene + " of [" + DemoMusicSceneLayout::kRigNode + "] ended",
                        "GameShutdown: shutting down"});
  EXPECT_EQ(r.log.find("CCutsceneEntity::Update: *** WARNING ***"), std::string::npos) << r.log;
}

}  // namespace

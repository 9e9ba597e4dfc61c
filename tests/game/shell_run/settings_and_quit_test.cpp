// The game run headless on the demo data when its settings file cannot be
// used, when it is asked to quit, with short fixed frames and without a sound
// device: it says what it does and never hangs.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "game_run.h"
#include "tools/assetkit/config_writer.h"
#include "tools/demodata/demodata.h"

namespace {

namespace fs = std::filesystem;
using gamerun::GameRun;
using gamerun::RunResult;

constexpr const char* kDefaultsLine = ": the game uses its default settings";

// A file that cannot be used is named on stderr, the defaults serve, and the
// run ends as ever.
TEST_F(GameRun, ASettingsFileThatCannotBeUsedIsSaidAndTheDefaultsServe) {
  writeData(demodata::Options{false, {}});
  assetkit::ConfigValues values;
  values.width = 800;
  values.height = 600;
  const assetkit::Bytes valid = assetkit::ConfigFile(values);
  struct Case {
    const char* name;
    assetkit::Bytes file;  // empty: the file is missing
    const char* reason;
  };
  const Case cases[] = {
      {"missing", {}, "is missing"},
      {"garbage", assetkit::Bytes(124, 0x41), "fails its check"},
      // The CRC of 120 zero bytes is 0: the check passes, but no screen is 0 x 0.
      {"zero-filled", assetkit::Bytes(124, 0), "holds no usable display mode"},
      {"too short", assetkit::Bytes(valid.begin(), valid.begin() + 30), "is too short"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(folder_ + "QW2Config.cfg");
    if (!c.file.empty()) {
      ASSERT_TRUE(assetkit::WriteWholeFile(folder_ + "QW2Config.cfg", c.file));
    }
    const RunResult r = run({"--frames", "3"});
    EXPECT_EQ(r.status, 0);
    const size_t line = r.err.find("QWpc: the settings file \"QW2Config.cfg\" " + std::string(c.reason));
    EXPECT_NE(line, std::string::npos) << r.err;
    EXPECT_NE(r.err.find(kDefaultsLine, line), std::string::npos) << r.err;
    expectInOrder(r.log, {"*** ERROR CONFIG FILE CORRUPT OR MISSING *** \n", "Trying (640x480) 32 bpp 32 Z",
                          "Zarnel set screen to 640 x 480"});
    EXPECT_EQ(r.log.find("Failed to start display"), std::string::npos) << "the display is not blamed";
  }
  // A good file is used without a word.
  ASSERT_TRUE(assetkit::WriteWholeFile(folder_ + "QW2Config.cfg", valid));
  const RunResult r = run({"--frames", "3"});
  EXPECT_EQ(r.err.find(kDefaultsLine), std::string::npos) << r.err;
  EXPECT_NE(r.log.find("Zarnel set screen to 800 x 600"), std::string::npos);
}

// A pipe under the file's name would block the start for ever if it were opened.
TEST_F(GameRun, ASettingsFileThatIsAPipeIsNotOpened) {
  writeData(demodata::Options{false, {}});
  fs::remove(folder_ + "QW2Config.cfg");
  ASSERT_EQ(mkfifo((folder_ + "QW2Config.cfg").c_str(), 0600), 0);
  const RunResult r = run({"--frames", "3"});
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.err.find("\"QW2Config.cfg\" is not a regular file" + std::string(kDefaultsLine)), std::string::npos)
      << r.err;
  EXPECT_NE(r.log.find("Zarnel set screen to 640 x 480"), std::string::npos);
}

// Frames shorter than the cap on the fixed clock: the run takes them as they
// are and finishes instead of waiting for a clock that never moves by itself.
TEST_F(GameRun, FixedFramesShorterThanTheCapFinish) {
  writeData(demodata::Options{false, {}});
  for (const char* step : {"0.01", "0.001"}) {
    const RunResult r = finish(start({"--fixed-frame-time", step, "--frames", "30"}));
    EXPECT_EQ(r.status, 0) << step;
    EXPECT_NE(r.log.find("GameMain: stopping after 30 frames"), std::string::npos) << step << "\n" << r.log;
  }
}

// SIGTERM, SIGINT and SIGHUP (the terminal closed) end a running game, with
// its shutdown.
TEST_F(GameRun, ATerminationSignalEndsTheGame) {
  writeData(demodata::Options{false, {}});
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(sig);
    fs::remove(folder_ + "log.txt");
    // The short fixed step is the one whose frame loop used to stop turning.
    const pid_t pid = start({"--fixed-frame-time", "0.01"});
    ASSERT_GT(pid, 0);
    RunResult running;
    // A start-up under the sanitizers on a busy machine can take many
    // seconds: the bound is only for a run that never gets there.
    for (int i = 0; i < 30000 && running.log.find("requesting state 2 \"FrontEnd\"") == std::string::npos; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      collect(&running);
    }
    ASSERT_NE(running.log.find("requesting state 2 \"FrontEnd\""), std::string::npos) << running.log;
    const auto sent = std::chrono::steady_clock::now();
    kill(pid, sig);
    int status = 0;
    pid_t done = 0;
    // The game must end by itself, with its shutdown; how soon is the
    // machine's business (a loaded one stretches the shutdown), so the wait
    // only catches a game that goes on.
    while ((done = waitpid(pid, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() - sent < std::chrono::seconds(120))
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (done == 0) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
    }
    EXPECT_NE(done, 0) << "still running after the signal";
    ASSERT_TRUE(WIFEXITED(status)) << "ended by the signal, not by the game";
    EXPECT_EQ(WEXITSTATUS(status), 0);
    RunResult r;
    collect(&r);
    expectInOrder(r.log, {"asked to quit", "GameShutdown: shutting down"});
  }
}

// The game in real time, as a player starts it, until the first video is
// over: a run on a fixed frame time plays its sound by the frames and never
// opens a device, so what a player without one gets is seen only so. (The
// loading before the video runs on its own thread, so a cap of frames alone
// could end the run first on a busy machine.)
class SoundDeviceRun : public GameRun {
 protected:
  RunResult untilTheFirstVideoIsOver(const std::vector<std::string>& extraEnv = {}) {
    {
      std::ofstream out(folder_ + "script.txt");
      out << "wait VideoPlaybackGameState: Video: finished NORMALLY\nquit\n";
    }
    return finish(start({"--frames", kFrameCap, "--script", folder_ + "script.txt"}, extraEnv));
  }
};

// Without a sound device the game runs silent, says so once, and its videos
// play (silent) instead of being skipped.
TEST_F(SoundDeviceRun, WithoutASoundDeviceTheGameAndItsVideosRunSilent) {
  writeData(demodata::Options{true, {}});
  const RunResult r = untilTheFirstVideoIsOver({"SDL_AUDIODRIVER=no-such-driver"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("No sound device could be opened"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("No sound device"), r.err.rfind("No sound device")) << "one line: " << r.err;
  EXPECT_NE(r.log.find("VideoPlaybackGameState: Video: finished NORMALLY"), std::string::npos) << r.log;
  EXPECT_EQ(r.log.find("not found or no memory"), std::string::npos) << r.log;
}

// The launcher's "No sound output" gives the same silent run, said once.
TEST_F(SoundDeviceRun, NoSoundOutputChosenInTheLauncherRunsSilent) {
  writeData(demodata::Options{true, {}});
  assetkit::ConfigValues values;
  // The null device's identifier, as the launcher stores it for "No sound output".
  values.soundDevice = {0x6e, 0x75, 0x6c, 0x6c, 0x2d, 0x61, 0x75, 0x64, 0x69, 0x6f, 0x2d, 0x6f, 0x75, 0x74, 0x00, 0x01};
  const assetkit::Bytes file = assetkit::ConfigFile(values);
  ASSERT_TRUE(assetkit::WriteWholeFile(folder_ + "QW2Config.cfg", file));
  const RunResult r = untilTheFirstVideoIsOver();
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err.find(kDefaultsLine), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("Sound output is off"), std::string::npos) << r.err;
  EXPECT_NE(r.log.find("VideoPlaybackGameState: Video: finished NORMALLY"), std::string::npos) << r.log;
}

}  // namespace

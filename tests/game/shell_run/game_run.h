// The game program run headless in a folder of its own on the demo data, with
// a fixed frame time and a log, as the tests of whole runs start it.
#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/spawn_env.h"
#include "tools/demodata/demodata.h"

namespace gamerun {

// A screenshot as written by the game: 24-bit BMP, rows from the bottom.
struct Picture {
  int width = 0, height = 0;
  std::vector<uint8_t> bytes;
  bool Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (bytes.size() < 54 || bytes[0] != 'B' || bytes[1] != 'M') return false;
    width = int(word(18));
    height = int(word(22));
    return bytes.size() >= 54 + size_t(stride()) * size_t(height);
  }
  uint32_t word(size_t at) const {
    return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
           uint32_t(bytes[at + 3]) << 24;
  }
  int stride() const { return (width * 3 + 3) & ~3; }
  // Red, green and blue of a pixel counted from the top left.
  void At(int x, int y, int rgb[3]) const {
    const uint8_t* p = bytes.data() + 54 + size_t(height - 1 - y) * size_t(stride()) + size_t(x) * 3;
    rgb[0] = p[2], rgb[1] = p[1], rgb[2] = p[0];
  }
  // Pixels of a rectangle that pass a test.
  template <typename Test>
  int Count(int x0, int y0, int x1, int y1, Test&& test) const {
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) {
        int c[3];
        At(x, y, c);
        if (test(c[0], c[1], c[2])) ++n;
      }
    return n;
  }
};

// Pieces of the scripts that play the demo data, put together by each test
// into its own script.
namespace script {

// The press that ends a stage's loading screen, and play.
inline const std::string kPressFireToPlay = "wait press fire to start\nkey RETURN\nwait play starts\n";

// The demo stage started directly, drawn only for the pictures taken: play,
// then `rest`.
inline std::string Stage(const std::string& rest) { return "draw off\n" + kPressFireToPlay + rest; }

// The hero's first moments on the demo stage: the picture has faded in from
// black (over 2 s).
inline const std::string kFadedIn = "wait Hero: controlled at\nframes 120\n";

// A second forward takes the hero off his ledge; he lands on the floor below.
inline const std::string kOffTheLedge = "hold W\nframes 50\nrelease W\nwait Hero: lands at\nframes 30\n";

// From the floor below the ledge sideways into the arena's action area, whose
// wave comes out.
inline const std::string kIntoTheWave = "hold D\nframes 250\nrelease D\nwait ActionPoint wave 0 has 2 enemies\n";

// Down at the floor before him, in four moves of the mouse, which the look
// follows in the frames the game draws.
inline const std::string kLookDown = "draw on\nmouse 0 100\nmouse 0 100\nmouse 0 100\nmouse 0 100\nframes 30\n";

// In a boss's arena: the picture faded in, the aim raised to the boss.
inline const std::string kAimAtTheBoss = "frames 100\nmouse 0 60\nframes 30\n";

// `n` presses of fire, `frames` apart.
inline std::string Fire(int n, int frames) {
  std::string s;
  for (int i = 0; i < n; ++i) s += "key MOUSE1\nframes " + std::to_string(frames) + "\n";
  return s;
}

// A picture of the frame after next, with drawing off again after it.
inline std::string Shot(const std::string& file) { return "draw on\nframes 2\nshot " + file + "\ndraw off\n"; }

// From the title to the main menu, the profile's question declined.
inline const std::string kToTheMainMenu = R"(draw off
wait FrontEndGameState: title screen
frames 60
key RETURN
wait FrontEndGameState: loading the profile
frames 2
key ESCAPE
wait FrontEndGameState: main menu
frames 110
)";

// From the main menu into the first stage of a new game, and play.
inline const std::string kNewGame = R"(key RETURN
frames 60
key DOWN
frames 10
key RETURN
wait FrontEndGameState: starting stage 1
)" + kPressFireToPlay;

// In play, the pause menu opened and its Restart answered Yes (up wraps
// round to Quit, once more to Restart).
inline const std::string kPauseRestart = R"(key ESCAPE
wait PauseMenu: open
frames 50
key UP
frames 20
key UP
frames 20
key RETURN
wait PauseMenu: restart?
frames 60
key DOWN
frames 20
key RETURN
wait PauseMenu: restarting stage 1
)";

// In play, the pause menu opened and its Quit (up, round to the last item)
// answered Yes, until the front end's title is back.
inline const std::string kPauseQuit = R"(key ESCAPE
wait PauseMenu: open
frames 50
key UP
frames 20
key RETURN
wait PauseMenu: quit?
frames 60
key DOWN
frames 20
key RETURN
wait PauseMenu: quitting the stage
wait FrontEndGameState: title screen
)";

}  // namespace script

// Red, green and blue of a pixel summed.
inline int Sum(const int c[3]) { return c[0] + c[1] + c[2]; }

// Pixels of a rectangle whose colours in `a` and in `b` pass a test.
template <typename Test>
int CountPairs(const Picture& a, const Picture& b, int x0, int y0, int x1, int y1, Test&& test) {
  int n = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) {
      int ca[3], cb[3];
      a.At(x, y, ca);
      b.At(x, y, cb);
      if (test(ca, cb)) ++n;
    }
  return n;
}

// Pixels of the rectangle at least `by` brighter (summed over the channels)
// in `b` than in `a`; a negative `by` counts those that much darker.
inline int Changed(const Picture& a, const Picture& b, int x0, int y0, int x1, int y1, int by) {
  return CountPairs(a, b, x0, y0, x1, y1, [by](const int* ca, const int* cb) {
    const int d = Sum(cb) - Sum(ca);
    return by > 0 ? d >= by : d <= by;
  });
}

// The start of a script that walks from the title to the first stage of a new
// game and starts play (only the pictures taken are drawn).
inline const std::string kScriptIntoTheDemoStage = script::kToTheMainMenu + script::kNewGame;

struct RunResult {
  int status = -1;
  std::string log;
  std::string err;  // stderr: the heap's leak report comes after the log has closed
};

class GameRun : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/qwpc-run-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder_ = std::string(pattern) + "/";
    // The game reads its data from its own folder: the program goes there, as
    // a second link to the built one where the file system allows (a sanitizer
    // build's program is several hundred megabytes, and every run would write
    // it again), else as a copy.
    std::error_code linkFailed;
    std::filesystem::create_hard_link(QWPC_PATH, folder_ + "QWpc", linkFailed);
    if (linkFailed) {
      std::filesystem::copy_file(QWPC_PATH, folder_ + "QWpc");
      std::filesystem::permissions(folder_ + "QWpc", std::filesystem::perms::owner_all);
    }
  }
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
  void writeData(const demodata::Options& options) {
    std::string error;
    ASSERT_TRUE(demodata::Write(folder_, options, &error)) << error;
  }
  // The demo stage started directly, played by a script; the frame cap only
  // stops a script that never ends the run.
  RunResult runStageScript(const std::string& script) { return runScript(script, {"--world", "1", "--frames", kFrameCap}); }
  // The demo stage started directly, as a developer starts it, and left by
  // its script `frames` after its log shows `until`: the run is clean, and
  // its log shows `lines` in order, then the shutdown that empties the
  // resource list.
  RunResult leaveStageAt(const std::string& until, int frames, std::vector<std::string> lines) {
    const std::string wait = frames > 0 ? "frames " + std::to_string(frames) + "\n" : "";
    const RunResult r = runStageScript("wait " + until + "\n" + wait + "quit\n");
    expectClean(r);
    lines.insert(lines.end(), {"GameShutdown: shutting down", "Resource list is clean"});
    expectInOrder(r.log, lines);
    return r;
  }
  // The program with these arguments until its log shows each of `texts` in
  // order; then it quits as a closed window quits it. What such a run waits
  // for may take real time (the videos keep the wall clock's pace), which a
  // count of frames cannot stand for on a busy machine: the frame cap is only
  // there for a run that never gets so far.
  RunResult runUntil(const std::vector<std::string>& texts, std::vector<std::string> extra = {}) {
    std::string script;
    for (const std::string& t : texts) script += "wait " + t + "\n";
    extra.insert(extra.end(), {"--frames", kFrameCap});
    return runScript(script + "quit\n", extra);
  }
  // Frames enough for any wait on the demo data on a slow, busy machine.
  static constexpr const char* kFrameCap = "50000";
  // The program with these arguments, played by a script.
  RunResult runScript(const std::string& script, std::vector<std::string> extra) {
    {
      std::ofstream out(folder_ + "script.txt");
      out << script;
    }
    extra.insert(extra.end(), {"--script", folder_ + "script.txt"});
    return run(extra);
  }
  RunResult run(const std::vector<std::string>& extra) {
    std::vector<std::string> args{"--fixed-frame-time", "0.02"};
    args.insert(args.end(), extra.begin(), extra.end());
    return finish(spawn(args));
  }
  // The game started in real time; once its log shows `text`, `act` runs
  // while the game goes on, and the run is then awaited.
  template <typename Act>
  RunResult runActingOn(const std::vector<std::string>& extra, const std::string& text, Act&& act) {
    const pid_t pid = spawn(extra);
    for (int i = 0; i < 300000 && pid > 0; ++i) {
      if (readFile(folder_ + "log.txt").find(text) != std::string::npos) {
        act();
        break;
      }
      if (waitpid(pid, nullptr, WNOHANG) != 0) return RunResult{};
      usleep(1000);
    }
    return finish(pid);
  }
  // Starts the program with these arguments (and the log) without waiting.
  pid_t start(const std::vector<std::string>& extra, const std::vector<std::string>& extraEnv = {}) {
    return spawn(extra, extraEnv);
  }
  // The program with the log and `extra`; its process id (0 when it could not
  // start). Variables of `extraEnv` come first and win over the defaults.
  pid_t spawn(const std::vector<std::string>& extra, const std::vector<std::string>& extraEnv = {}) {
    std::vector<std::string> args{folder_ + "QWpc", "--log", folder_ + "log.txt"};
    args.insert(args.end(), extra.begin(), extra.end());
    // A runtime folder of the run's own: the single-instance lock of another
    // copy does not stop it. The player's saves go to a data folder of its own.
    std::vector<std::string> own = extraEnv;
    for (const std::string& e : {std::string("SDL_VIDEODRIVER=dummy"), std::string("SDL_AUDIODRIVER=dummy"),
                                 "XDG_RUNTIME_DIR=" + folder_, "XDG_CONFIG_HOME=" + folder_,
                                 "XDG_DATA_HOME=" + folder_ + "data"})
      own.push_back(e);
    std::vector<std::string> env = testsupport::EnvironmentWith(own);
    std::vector<char*> argv, envp;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t pid = 0;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, folder_.c_str());
    posix_spawn_file_actions_addopen(&actions, 2, (folder_ + "stderr.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid = 0;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
  }
  // Waits for a started program and collects its status, log and stderr.
  RunResult finish(pid_t pid) {
    RunResult r;
    if (pid > 0) {
      int status = 0;
      waitpid(pid, &status, 0);
      r.status = WIFEXITED(status) ? WEXITSTATUS(status) : WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
    }
    collect(&r);
    return r;
  }
  // The log and the error output so far.
  void collect(RunResult* out) {
    out->log = readFile(folder_ + "log.txt");
    out->err = readFile(folder_ + "stderr.txt");
  }
  static std::string readFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  // The run ended with status 0 and no error line, and left nothing behind:
  // no resource in the resource list, no block on the heap.
  static void expectClean(const RunResult& r) {
    EXPECT_EQ(r.status, 0) << r.log;
    EXPECT_EQ(r.log.find("*** ERROR ***"), std::string::npos) << r.log;
    EXPECT_EQ(r.log.find("RESOURCE LEAKS"), std::string::npos) << r.log;
    EXPECT_EQ(r.err.find("Memory leaks detected"), std::string::npos) << r.err;
  }
  // A clean run in which every file the stage asked for loaded (the weapons'
  // collision meshes too).
  static void expectCleanAndLoaded(const RunResult& r) {
    expectClean(r);
    EXPECT_EQ(r.log.find("zLoadResource: Could not load"), std::string::npos) << r.log;
  }
  // Each line appears, in this order.
  static void expectInOrder(const std::string& log, const std::vector<std::string>& lines) {
    size_t at = 0;
    for (const std::string& line : lines) {
      const size_t found = log.find(line, at);
      EXPECT_NE(found, std::string::npos) << "missing or out of order: " << line << "\n" << log;
      if (found != std::string::npos) at = found + line.size();
    }
  }
  std::string folder_;
};

}  // namespace gamerun

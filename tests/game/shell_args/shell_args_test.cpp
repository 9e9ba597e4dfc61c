// The game program's command line, and what it tells the player when it
// cannot start.
#include <gtest/gtest.h>

#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/spawn_env.h"
#include "game/shell/run_options.h"
#include "platform/os/os.h"


namespace {
// Checks the command line at two levels: parseRunOptions is called directly, then the real program
// is run as a child process and judged by its exit status and printed text. Each run goes through
// runGame, which returns both output streams and the status: 0 for a normal end, 2 for a refused
// command line, 1 for a failed start. Tests that need files or the instance lock make a scratch
// folder, pass it to the child as XDG_RUNTIME_DIR and remove it at the end.
TEST(RunOptions, FramesMustBeAWholeNumberOfOneOrMore) {
  struct Case {
    std::vector<const char*> args;
    int ok;
    // Compared only when ok is 1; with no --frames given the parser leaves -1 here.
    long frames;
  } cases[] = {
      {{}, 1, -1},
      {{"--frames", "60"}, 1, 60},
      {{"-level", "x", "--frames", "1"}, 0, 0},  // an argument the program does not know is refused
      {{"--frames", "abc"}, 0, 0},
      {{"--frames", "-5"}, 0, 0},
      {{"--frames", "0"}, 0, 0},
      {{"--frames", "12x"}, 0, 0},
      {{"--frames", ""}, 0, 0},
      {{"--frames", "99999999999999999999999"}, 0, 0},
      {{"--frames"}, 0, 0},
  };
  for (const Case& c : cases) {
    // The program's name fills argv[0], so the options under test start at index 1, as in a real
    // start.
    std::vector<const char*> argv{"QWpc"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    std::string trace;
    for (const char* a : argv) trace += std::string(a) + " ";
    SCOPED_TRACE(trace);
    RunOptions o;
    std::string error;
    EXPECT_EQ(parseRunOptions(static_cast<int>(argv.size()), argv.data(), &o, &error), c.ok);
    if (c.ok) {
      EXPECT_EQ(o.frames, c.frames);
    } else {
      // Either complaint will do, since the "-level" row is refused for its unknown option
      // although its frame count is good.
      EXPECT_TRUE(error.find("--frames") != std::string::npos || error.find("unknown option") != std::string::npos)
          << error;
    }
  }
}

// The outcome of one run. A status of -1 means there was no exit code: the temporary files could
// not be made, the spawn failed, or a signal ended the child.
struct Result {
  int status = -1;
  std::string err;
  std::string out;
};

// Runs the game program with `args` and the extra environment, collecting stderr.
Result runGame(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv) {
  // mkstemp writes the chosen name over the X's, so the templates must be writable arrays.
  char errPath[] = "/tmp/qwpc-stderr-XXXXXX";
  char outPath[] = "/tmp/qwpc-stdout-XXXXXX";
  int fd = mkstemp(errPath);
  int outFd = mkstemp(outPath);
  Result r;
  if (fd < 0 || outFd < 0) return r;
  // The caller's entries go in ahead of the dummy drivers. The display test passes
  // SDL_VIDEODRIVER=x11 itself and counts on that one being in force.
  std::vector<std::string> own = extraEnv;
  own.emplace_back("SDL_VIDEODRIVER=dummy");
  own.emplace_back("SDL_AUDIODRIVER=dummy");
  std::vector<std::string> env = testsupport::EnvironmentWith(own);
  std::vector<char*> envp;
  // envp only points into the strings of env, so env must not change or go away before the spawn;
  // argv borrows from all in the same way.
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<std::string> all{QWPC_PATH};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  // Both streams go to files, not pipes: the output is read only after the child has ended, and a
  // full pipe would block the child for good.
  posix_spawn_file_actions_adddup2(&fa, fd, 2);
  posix_spawn_file_actions_adddup2(&fa, outFd, 1);
  pid_t pid;
  if (posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), envp.data()) == 0) {
    int status = 0;
    // There is no time limit here, so a run has to end by itself; tests whose game may start pass
    // --frames for that.
    waitpid(pid, &status, 0);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  posix_spawn_file_actions_destroy(&fa);
  close(fd);
  close(outFd);
  std::ifstream in(errPath);
  std::stringstream ss;
  ss << in.rdbuf();
  r.err = ss.str();
  unlink(errPath);
  std::ifstream outIn(outPath);
  std::stringstream os;
  os << outIn.rdbuf();
  r.out = os.str();
  unlink(outPath);
  return r;
}

TEST(GameProgram, RefusesBadFrameCountsWithAUsageLine) {
  // A word, a number below one and a missing value must all end alike, with status 2 and the usage
  // line.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--frames", "abc"}, {"--frames", "-3"}, {"--frames"}}) {
    Result r = runGame(args, {});
    EXPECT_EQ(r.status, 2) << args.back();
    EXPECT_NE(r.err.find("usage: QWpc [--frames N]"), std::string::npos) << r.err;
  }
}

TEST(GameProgram, HelpPrintsTheUsageAndUnknownOptionsAreRefused) {
  struct Case {
    std::vector<std::string> args;
    int status;
    const char* reason;  // on stderr; null: nothing there
  } cases[] = {
      {{"--help"}, 0, nullptr},
      {{"-h"}, 0, nullptr},
      {{"--nosuch"}, 2, "unknown option \"--nosuch\""},
      {{"--frames", "3", "stray"}, 2, "unknown option \"stray\""},
      {{"-level", "x"}, 2, "unknown option \"-level\""},
  };
  for (const Case& c : cases) {
    Result r = runGame(c.args, {});
    EXPECT_EQ(r.status, c.status) << c.args[0];
    if (c.reason != nullptr) {
      EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
      EXPECT_NE(r.err.find("usage: QWpc [--frames N]"), std::string::npos) << r.err;
    } else {
      // Compared with the empty string, so even a stray warning on stderr fails the help cases.
      EXPECT_EQ(r.err, "") << "the usage goes to standard output";
      EXPECT_NE(r.out.find("usage: QWpc [--frames N]"), std::string::npos) << r.out;
    }
  }
}

// A display that is named but cannot be opened is said, and the game ends.
TEST(GameProgram, ADisplayThatCannotBeOpenedIsSaidAndTheGameEnds) {
  char dir[] = "/tmp/qwpc-display-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  // Display 97 is taken to have no server behind it; the test needs the connection to fail.
  Result r = runGame({"--frames", "5"}, {"SDL_VIDEODRIVER=x11", "DISPLAY=:97.0", std::string("XDG_RUNTIME_DIR=") + dir});
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.err.find("The display \":97.0\" could not be opened"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("Could not create main window"), std::string::npos) << r.err;
  rmdir(dir);
}

TEST(GameProgram, AScriptThatCannotBePlayedStopsTheStartWithItsReason) {
  char dir[] = "/tmp/qwpc-script-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string bad = std::string(dir) + "/bad.txt";
  {
    // The inner block closes the stream, so the text is on disk before the game reads it.
    std::ofstream out(bad);
    out << "# a comment\nwait title\nkey NOSUCHKEY\n";
  }
  // Without the log its waits would never end.
  const std::string waits = std::string(dir) + "/waits.txt";
  {
    std::ofstream out(waits);
    out << "wait title screen\nquit\n";
  }
  // Screenshots stay in the program folder: a name that leads out of it or
  // into another folder is refused before the run starts.
  const std::string shots[] = {std::string(dir) + "/up.txt", std::string(dir) + "/into.txt",
                               std::string(dir) + "/back.txt"};
  // Paired by index with shots: a climb out of the folder, a subfolder, and a climb written with a
  // backslash. The shot is the second line of each script, hence ":2:" in the reasons.
  const char* shotNames[] = {"../../x.bmp", "sub/x.bmp", "..\\x.bmp"};
  for (int i = 0; i < 3; ++i) {
    std::ofstream out(shots[i]);
    out << "frames 2\nshot " << shotNames[i] << "\nquit\n";
  }
  struct Case {
    std::vector<std::string> args;
    std::string reason;
    int status = 2;  // refused with the command line; 1: the start failed
  } cases[] = {
      {{"--script"}, "--script needs a file name"},
      {{"--script", std::string(dir) + "/missing.txt"}, "cannot read the script"},
      // A folder opens on Linux and reads as nothing: it is no script.
      {{"--script", dir, "--frames", "300"}, std::string("the script \"") + dir + "\" is not a file"},
      {{"--script", bad}, "bad.txt:3: not a step: \"key NOSUCHKEY\""},
      {{"--script", shots[0], "--frames", "300"}, "up.txt:2: a screenshot is named without folders: \"../../x.bmp\""},
      {{"--script", shots[1], "--frames", "300"}, "into.txt:2: a screenshot is named without folders"},
      {{"--script", shots[2], "--frames", "300"}, "back.txt:2: a screenshot is named without folders"},
      // (the frame limit ends the run should the script be taken)
      {{"--script", waits, "--frames", "300"}, "waits on the log, which needs --log"},
      {{"--script", waits, "--log", std::string(dir) + "/no/such/folder/log", "--frames", "300"},
       "cannot write the log",
       1},
  };
  for (const Case& c : cases) {
    Result r = runGame(c.args, {std::string("XDG_RUNTIME_DIR=") + dir});
    EXPECT_EQ(r.status, c.status) << c.reason;
    EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
  }
  // rmdir removes only an empty folder, so the scripts go first.
  std::remove(bad.c_str());
  std::remove(waits.c_str());
  for (const std::string& shot : shots) std::remove(shot.c_str());
  rmdir(dir);
}

TEST(GameProgram, ASecondCopySaysWhyItStops) {
  char dir[] = "/tmp/qwpc-runtime-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  // Copied into a string because the setenv below may invalidate the pointer getenv returned.
  std::string old = std::getenv("XDG_RUNTIME_DIR") ? std::getenv("XDG_RUNTIME_DIR") : "";
  // The lock is taken in this process, so its own environment must name the scratch folder for a
  // moment; the child gets the same folder through runGame and so meets the held lock.
  setenv("XDG_RUNTIME_DIR", dir, 1);
  int held = 0;
  // This name has to match the one the game locks, or the second copy would start unhindered.
  OSInstanceLock* first = osAcquireInstanceLock("ZarnelAppInstanceMutex", &held);
  // Put back before the assertion, which may leave the test early. An empty old value counts as
  // unset.
  old.empty() ? unsetenv("XDG_RUNTIME_DIR") : setenv("XDG_RUNTIME_DIR", old.c_str(), 1);
  ASSERT_NE(first, nullptr);
  Result r = runGame({"--frames", "1"}, {std::string("XDG_RUNTIME_DIR=") + dir});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("Error during Zarnel initialisation"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("already running"), std::string::npos) << r.err;
  osReleaseInstanceLock(first);
  // With the first copy gone the game starts and runs its frame.
  r = runGame({"--frames", "1"}, {std::string("XDG_RUNTIME_DIR=") + dir});
  EXPECT_EQ(r.status, 0) << r.err;
  // The lock file can outlast the lock, and it would keep rmdir from removing the folder.
  unlink((std::string(dir) + "/ZarnelAppInstanceMutex.lock").c_str());
  rmdir(dir);
}
}  // namespace

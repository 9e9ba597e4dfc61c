// The game run headless on the demo data with a fixed frame time: start-up in
// its order, Boot loading its packages and asking for the front end, a clean
// shutdown; and the same run with a needed file missing from the data.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/spawn_env.h"
#include "tools/assetkit/config_writer.h"
#include "tools/demodata/demodata.h"


namespace {

namespace fs = std::filesystem;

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
    // The game reads its data from its own folder: a copy of the program goes there.
    fs::copy_file(QWPC_PATH, folder_ + "QWpc");
    fs::permissions(folder_ + "QWpc", fs::perms::owner_all);
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }
  void writeData(const demodata::Options& options) {
    std::string error;
    ASSERT_TRUE(demodata::Write(folder_, options, &error)) << error;
  }
  RunResult run(const std::vector<std::string>& extra) {
    std::vector<std::string> args{folder_ + "QWpc", "--fixed-frame-time", "0.02", "--log", folder_ + "log.txt"};
    args.insert(args.end(), extra.begin(), extra.end());
    // A runtime folder of the run's own: the single-instance lock of another copy does not stop it.
    std::vector<std::string> env = testsupport::EnvironmentWith(
        {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy", "XDG_RUNTIME_DIR=" + folder_,
         "XDG_CONFIG_HOME=" + folder_});
    std::vector<char*> argv, envp;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    RunResult r;
    pid_t pid;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, folder_.c_str());
    posix_spawn_file_actions_addopen(&actions, 2, (folder_ + "stderr.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) == 0) {
      int status = 0;
      waitpid(pid, &status, 0);
      r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    std::ifstream in(folder_ + "log.txt");
    std::stringstream ss;
    ss << in.rdbuf();
    r.log = ss.str();
    std::ifstream err(folder_ + "stderr.txt");
    std::stringstream es;
    es << err.rdbuf();
    r.err = es.str();
    return r;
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

TEST_F(GameRun, BootLoadsItsPackagesAndAsksForTheFrontEnd) {
  writeData(demodata::Options{false, {}});
  const RunResult r = run({"--frames", "400"});
  EXPECT_EQ(r.status, 0) << r.log;
  expectInOrder(r.log, {
                           "Heap [48.00Mb]",
                           "Zarnel set screen to 640 x 480",
                           "GameStartup: creating the long-lived objects",
                           "string table block size",
                           "GameStartup: requested state 1 \"Boot\"",
                           "------loading general\\spindisc normally",
                           "------loading general\\boot normally",
                           "BootGameState: fonts made, requesting state 2 \"FrontEnd\"",
                           "FrontEndGameState: requesting video 1",
                           "GameMain: stopping after 400 frames",
                           "GameShutdown: shutting down",
                           "Resource list is clean",
                       });
  for (const char* package : {"general\\effects", "general\\overlays"})
    EXPECT_NE(r.log.find(std::string("------loading ") + package + " normally"), std::string::npos) << package;
  EXPECT_EQ(r.log.find("CONFIG FILE CORRUPT"), std::string::npos) << "the data set's record is read";
  EXPECT_EQ(r.log.find("*** ERROR ***"), std::string::npos) << r.log;
  EXPECT_EQ(r.log.find("RESOURCE LEAKS"), std::string::npos);
  EXPECT_EQ(r.err.find("Memory leaks detected"), std::string::npos) << r.err;
}

TEST_F(GameRun, ANeededFileMissingFromTheDataIsNamedAndTheRunEnds) {
  writeData(demodata::Options{false, {"loading_cd.bmp"}});
  const RunResult r = run({"--frames", "600"});
  EXPECT_EQ(r.status, 0) << r.log;
  // The game goes on without the broken package.
  expectInOrder(r.log, {
                           "package general\\spindisc never delivered \"loading_cd.bmp\"",
                           "package general\\spindisc treated as broken",
                           "requesting state 2 \"FrontEnd\"",
                           "FrontEndGameState: requesting video 1",
                           "GameShutdown: shutting down",
                       });
}

TEST_F(GameRun, TheConfigurationRecordChoosesTheScreen) {
  writeData(demodata::Options{false, {}});
  assetkit::ConfigValues values;
  values.width = 800;
  values.height = 600;
  const assetkit::Bytes valid = assetkit::ConfigFile(values);
  assetkit::Bytes changed = valid;
  changed[4 + 16] ^= 0x01;  // width 801: the stored CRC no longer matches
  const assetkit::Bytes truncated(valid.begin(), valid.begin() + 4 + 20);
  struct Case {
    const char* name;
    assetkit::Bytes file;
    bool message;
    const char* screen;  // the mode the display is asked for first
  };
  const Case cases[] = {
      {"valid", valid, false, "Trying (800x600) 32 bpp 32 Z"},
      // The damaged record is used as read (the display then steps to a mode it has).
      {"one byte changed", changed, true, "Trying (801x600) 32 bpp 32 Z"},
      // What was read replaces the defaults; the rest stays.
      {"truncated", truncated, true, "Trying (800x480) 32 bpp 32 Z"},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(assetkit::WriteWholeFile(folder_ + "QW2Config.cfg", c.file));
    const RunResult r = run({"--frames", "2"});
    EXPECT_EQ(r.status, 0) << c.name;
    EXPECT_EQ(r.log.find("*** ERROR CONFIG FILE CORRUPT OR MISSING ***") != std::string::npos, c.message) << c.name;
    EXPECT_NE(r.log.find(c.screen), std::string::npos) << c.name << "\n" << r.log;
  }
  // The file is found whatever the case of its name.
  fs::remove(folder_ + "QW2Config.cfg");
  ASSERT_TRUE(assetkit::WriteWholeFile(folder_ + "QW2CONFIG.CFG", valid));
  const RunResult r = run({"--frames", "2"});
  EXPECT_NE(r.log.find("Zarnel set screen to 800 x 600"), std::string::npos) << r.log;
}

TEST_F(GameRun, AMissingConfigurationFileIsLoggedAndTheDefaultsServe) {
  writeData(demodata::Options{false, {}});
  fs::remove(folder_ + "QW2Config.cfg");
  const RunResult r = run({"--frames", "2"});
  EXPECT_EQ(r.status, 0);
  expectInOrder(r.log, {"*** ERROR CONFIG FILE CORRUPT OR MISSING *** \n", "Zarnel set screen to 640 x 480"});
}

}  // namespace

// The game run headless on the demo data with a fixed frame time: start-up in
// its order, Boot loading its packages and asking for the front end, a clean
// shutdown; and the same run with a needed file missing from the data.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "game_run.h"
#include "tools/assetkit/config_writer.h"
#include "tools/demodata/demodata.h"

namespace {

namespace fs = std::filesystem;
using gamerun::GameRun;
using gamerun::RunResult;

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

// A developer run straight into a stage skips the front end, which is what
// loads the language's texts: Boot asks for them instead, and they are in
// memory before the stage's loading screen is built.
TEST_F(GameRun, AStageStartedDirectlyHasTheLanguageTexts) {
  writeData(demodata::Options{false, {}});
  const RunResult r = runStageScript("wait MainGameGameState::BuildLoadingScreen\nquit\n");
  EXPECT_EQ(r.status, 0) << r.log;
  expectInOrder(r.log, {
                           "FrontEndGameState::LoadStringTable: general\\stringtable_uk",
                           "------ loading general\\stringtable_uk to stringtable reserved area",
                           "BootGameState: fonts made, requesting state 7 \"Main Game\"",
                           "MainGameGameState::BuildLoadingScreen",
                           "GameShutdown: shutting down",
                           "Resource list is clean",
                       });
  EXPECT_EQ(r.log.find("RESOURCE LEAKS"), std::string::npos);
  EXPECT_EQ(r.err.find("Memory leaks detected"), std::string::npos) << r.err;
}

// A run that ends while the stage is loaded and waiting for the player takes
// the world down after the resource manager has freed what it owned.
TEST_F(GameRun, AStageLeftMidPlayShutsDownCleanly) {
  writeData(demodata::Options{false, {}});
  const RunResult r = runStageScript("wait MainGameWorld::Update: every package is present\nframes 30\nquit\n");
  EXPECT_EQ(r.status, 0) << r.log;
  expectInOrder(r.log, {
                           "MainGameWorld::Update: every package is present",
                           "GameShutdown: shutting down",
                           "Resource list is clean",
                       });
  EXPECT_EQ(r.log.find("Exception Report"), std::string::npos) << r.log;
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
      // Nothing of a damaged record is used: the defaults serve.
      {"one byte changed", changed, true, "Trying (640x480) 32 bpp 32 Z"},
      {"truncated", truncated, true, "Trying (640x480) 32 bpp 32 Z"},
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

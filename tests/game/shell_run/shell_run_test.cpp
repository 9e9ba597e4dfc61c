// The game run headless on the demo data with a fixed frame time: start-up in
// its order, Boot loading its packages and asking for the front end, a clean
// shutdown; and the same run with a needed file missing from the data.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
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
  const RunResult r = runUntil({"FrontEndGameState: requesting video 1"});
  expectClean(r);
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
                           "RunScript: step 2: quit",
                           "GameShutdown: shutting down",
                           "Resource list is clean",
                       });
  for (const char* package : {"general\\effects", "general\\overlays"})
    EXPECT_NE(r.log.find(std::string("------loading ") + package + " normally"), std::string::npos) << package;
  EXPECT_EQ(r.log.find("CONFIG FILE CORRUPT"), std::string::npos) << "the data set's record is read";
}

// The logo videos play, and the codec libraries they need leave nothing in the
// engine heap: their constructors allocate through the global operator new,
// whose blocks would otherwise outlive the game's shutdown.
TEST_F(GameRun, TheLogoVideosPlayAndLeaveTheHeapClean) {
  writeData(demodata::Options{true, {}});
  const RunResult r = runUntil({"finished NORMALLY (Solvane.bik)", "finished NORMALLY (Korrel.bik)"});
  EXPECT_EQ(r.status, 0) << r.log;
  expectInOrder(r.log, {
                           "VideoPlaybackGameState: Video: finished NORMALLY (Solvane.bik)",
                           "VideoPlaybackGameState: Video: finished NORMALLY (Korrel.bik)",
                           "GameShutdown: shutting down",
                       });
  EXPECT_EQ(r.err.find("Memory leaks detected"), std::string::npos) << r.err;
}

// A developer run straight into a stage skips the front end, which is what
// loads the language's texts: Boot asks for them instead, and they are in
// memory before the stage's loading screen is built.
TEST_F(GameRun, AStageStartedDirectlyHasTheLanguageTexts) {
  writeData(demodata::Options{false, {}});
  leaveStageAt("MainGameGameState::BuildLoadingScreen", 0,
               {"FrontEndGameState::LoadStringTable: general\\stringtable_uk",
                "------ loading general\\stringtable_uk to stringtable reserved area",
                "BootGameState: fonts made, requesting state 7 \"Main Game\"", "MainGameGameState::BuildLoadingScreen"});
}

// A run that ends while the stage is loaded and waiting for the player takes
// the world down after the resource manager has freed what it owned.
TEST_F(GameRun, AStageLeftMidPlayShutsDownCleanly) {
  writeData(demodata::Options{false, {}});
  const RunResult r = leaveStageAt("MainGameWorld::Update: every package is present", 30,
                                   {"MainGameWorld::Update: every package is present"});
  EXPECT_EQ(r.log.find("Exception Report"), std::string::npos) << r.log;
}

TEST_F(GameRun, ANeededFileMissingFromAPackageIsNamedAndTheGameGoesOn) {
  writeData(demodata::Options{false, {"loading_cd.bmp"}});
  const RunResult r = runUntil({"FrontEndGameState: requesting video 1"});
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

// Data the game cannot use ends the run with a message that names the file
// (headless the box goes to stderr) and a failure status, instead of a blank
// screen or a silent end.
TEST_F(GameRun, UnusableDataIsNamedAndTheRunFails) {
  struct Case {
    const char* name;
    void (*damage)(const std::string& allpaks);
    std::vector<std::string> args;
    const char* named;  // what stderr names
  };
  const Case cases[] = {
      {"allpaks.pc missing", [](const std::string& f) { fs::remove(f); }, {"--frames", kFrameCap}, "allpaks.pc"},
      {"allpaks.pc cut short", [](const std::string& f) { fs::resize_file(f, 4000); }, {"--frames", kFrameCap},
       "allpaks.pc"},
      {"allpaks.pc overwritten",
       [](const std::string& f) {
         std::fstream out(f, std::ios::in | std::ios::out | std::ios::binary);
         const std::string junk(320, 'x');
         out.write(junk.data(), std::streamsize(junk.size()));
       },
       {"--frames", kFrameCap}, "allpaks.pc"},
      // The stage's level file of another version: it stops the load.
      {"a damaged level file",
       [](const std::string& f) {
         std::fstream io(f, std::ios::in | std::ios::out | std::ios::binary);
         std::string bytes((std::istreambuf_iterator<char>(io)), std::istreambuf_iterator<char>());
         const size_t at = bytes.find("# Tovenar level, text form\n28 ");
         ASSERT_NE(at, std::string::npos);
         io.seekp(std::streamoff(at + 27));
         io.write("27", 2);
       },
       {"--world", "1", "--frames", kFrameCap}, "tovenar\\w_w1s1.teb"},
      // The stage's level file given up by the reader half-way (its second
      // half blanked out, as a file cut short would be): part of a level is
      // no level.
      {"a level file cut part-way",
       [](const std::string& f) {
         std::fstream io(f, std::ios::in | std::ios::out | std::ios::binary);
         std::string bytes((std::istreambuf_iterator<char>(io)), std::istreambuf_iterator<char>());
         const size_t at = bytes.find("# Tovenar level, text form\n28 ");
         ASSERT_NE(at, std::string::npos);
         const size_t sector = bytes.find("\n\"sector\"", at), end = bytes.find("\n\"end\"", at);
         ASSERT_NE(sector, std::string::npos);
         ASSERT_NE(end, std::string::npos);
         ASSERT_LT(sector, end);
         const size_t from = sector + (end - sector) / 2;
         io.seekp(std::streamoff(from));
         const std::string blank(end + 6 - from, ' ');
         io.write(blank.data(), std::streamsize(blank.size()));
       },
       {"--world", "1", "--frames", kFrameCap}, "tovenar\\w_w1s1.teb"},
      // A stage of the world table that the demo data has no level for.
      {"a stage without data", [](const std::string&) {}, {"--world", "2", "--frames", kFrameCap}, ".teb"},
      // A pipe would hold the game in its open for good (last: writing the
      // next case's data would wait on it too).
      {"allpaks.pc a pipe",
       [](const std::string& f) {
         fs::remove(f);
         ASSERT_EQ(mkfifo(f.c_str(), 0600), 0);
       },
       {"--frames", kFrameCap}, "allpaks.pc"},
  };
  for (const Case& c : cases) {
    writeData(demodata::Options{false, {}});
    c.damage(folder_ + "allpaks.pc");
    const RunResult r = run(c.args);
    EXPECT_EQ(r.status, 1) << c.name << "\n" << r.log;
    EXPECT_NE(r.err.find("Alert: "), std::string::npos) << c.name << "\n" << r.err;
    EXPECT_NE(r.err.find(c.named), std::string::npos) << c.name << "\n" << r.err;
    expectInOrder(r.log, {"*** ERROR ***", "GameMain: the game's data failed; ending the run", "GameShutdown: shutting down"});
    EXPECT_EQ(r.log.find("GameMain: stopping after"), std::string::npos) << c.name;
    EXPECT_EQ(r.err.find("Memory leaks detected"), std::string::npos) << c.name << "\n" << r.err;
  }
}

// The data moved away while the stage is loading: each read of a package
// fails; after a few tries the package is given up, named, and the run ends
// without touching the block the loader already freed.
TEST_F(GameRun, DataMovedAwayMidRunIsNamedAfterAFewTries) {
  writeData(demodata::Options{false, {}});
  const std::string allpaks = folder_ + "allpaks.pc";
  // In real time (50 frames a second), so that the stage's packages are
  // still to come when the data goes.
  const RunResult r = runActingOn({"--world", "1", "--frames", gamerun::GameRun::kFrameCap}, "BootGameState: fonts made",
                                  [&] { fs::rename(allpaks, folder_ + "moved.pc"); });
  EXPECT_EQ(r.status, 1) << r.log;
  EXPECT_NE(r.log.find("could not open file"), std::string::npos) << r.log;
  expectInOrder(r.log, {"failed (status 1); trying again", "failed (status 1); trying again",
                        "in the game's data \"" + allpaks + "\" could not be read.",
                        "GameMain: the game's data failed; ending the run", "GameShutdown: shutting down",
                        "Resource list is clean"});
  EXPECT_NE(r.err.find("allpaks.pc\" could not be read"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("Memory leaks detected"), std::string::npos) << r.err;
}

// From the options' load and save page: Save answered "No", then Save again,
// which must ask again (the key that opens the question is not its answer),
// answered "Yes"; the save lands in the user's data folder, not the game's.
TEST_F(GameRun, EverySaveAsksAndTheSaveLandsInTheUsersDataFolder) {
  writeData(demodata::Options{false, {}});
  const RunResult r = runScript(gamerun::script::kToTheMainMenu + R"(# Options, then the load and save page, then its Save item
key DOWN
frames 20
key RETURN
frames 90
key DOWN
frames 20
key DOWN
frames 20
key RETURN
frames 90
key DOWN
frames 20
key RETURN
frames 40
key ESCAPE
wait prompt answered no
frames 90
key RETURN
frames 40
key RETURN
wait -> ZGAMESAVE_SAVEYN
frames 10
key 42
frames 40
key 42
wait -> ZGAMESAVE_SAVEOK
frames 20
quit
)",
                                {"--frames", gamerun::GameRun::kFrameCap});
  EXPECT_EQ(r.status, 0) << r.log;
  const std::string saves = folder_ + "data/quellwick2/";
  EXPECT_NE(r.log.find("GameStartup: saves in " + saves), std::string::npos) << r.log;
  EXPECT_TRUE(fs::exists(saves + "Quellwick2A")) << r.log;
  EXPECT_FALSE(fs::exists(folder_ + "Quellwick2A")) << "nothing saved into the game's folder";
  // The profile's question and the first Save answered no; the second Save
  // answered only by the key pressed after the one that opened it.
  const size_t no = r.log.rfind("FrontEndGameState: prompt answered no");
  const size_t yes = r.log.find("prompt answered yes");
  ASSERT_NE(no, std::string::npos) << r.log;
  ASSERT_NE(yes, std::string::npos) << r.log;
  ASSERT_LT(no, yes);
  int keys = 0;
  for (size_t at = r.log.find("key RETURN", no); at != std::string::npos && at < yes; at = r.log.find("key RETURN", at + 1))
    ++keys;
  EXPECT_EQ(keys, 2) << r.log.substr(no, yes - no + 40);
  size_t nos = 0;
  const std::string answeredNo = "FrontEndGameState: prompt answered no";
  for (size_t at = r.log.find(answeredNo); at != std::string::npos; at = r.log.find(answeredNo, at + 1)) ++nos;
  EXPECT_EQ(nos, 2u) << r.log;
}

// The developer menus open with F10 and close with F10 or Escape.
TEST_F(GameRun, TheDebugMenusCloseWithF10OrEscape) {
  writeData(demodata::Options{false, {}});
  const RunResult r = runScript(R"(draw off
wait FrontEndGameState: title screen
frames 30
key F10
frames 10
key F10
wait CDebugMenuGui::Update: menus closed
frames 10
key F10
frames 10
key DOWN
frames 5
key ESCAPE
wait CDebugMenuGui::Update: menus closed
quit
)",
                                {"--frames", gamerun::GameRun::kFrameCap, "--debug-menu"});
  EXPECT_EQ(r.status, 0) << r.log;
  expectInOrder(r.log, {"FrontEndGameState: title screen", "key F10", "key F10", "CDebugMenuGui::Update: menus closed",
                        "key F10", "key ESCAPE", "CDebugMenuGui::Update: menus closed", "quit"});
  EXPECT_EQ(r.log.find("GameMain: stopping after"), std::string::npos) << r.log;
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

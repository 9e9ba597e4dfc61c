// The engine started as far as the shell's tests need it (heap, clock,
// events, resources, the loader thread, input over a scripted keyboard and
// mouse), a program folder of the test's own, and the log in memory.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "engine/kernel/zkernel.h"
#include "tools/demodata/demodata.h"

struct CTSimpleFunctionRecord;

namespace shelltest {

class ShellTest : public ::testing::Test {
 public:
  static std::string& log();
  static bool logged(const std::string& text) { return log().find(text) != std::string::npos; }

 protected:
  void SetUp() override;
  void TearDown() override;
  // Starts the display module and opens a headless 640x480 display.
  void openDisplay();
  // Writes a whole file under the program folder.
  void writeFile(const std::string& name, const std::string& bytes);
  const std::string& folder() const { return folder_; }

 private:
  std::string folder_;
  char oldFolder_[257] = {};
  bool display_ = false;
  ZLogStream stream_{};
};

// The game's long-lived objects over the engine, as the game's start-up makes
// them, for the tests that run the game's states in this process. SetUp opens
// the display, starts the sound module on the mixer's manual clock and makes
// the configuration's defaults and key bindings, the settings, the four
// controllers' menu maps and the animation events; startGame() adds the demo
// data and the managers. TearDown deletes whichever of the long-lived objects
// exist (a test may add its own, such as the camera manager or the save and
// load object) and stops what SetUp started.
class GameObjectsTest : public ShellTest {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Writes the demo data into the program folder (its video folder becomes
  // the settings' one) and makes the package, state and resource managers,
  // the loading spinner, the options and the frame timer.
  void startGame(const demodata::Options& options = demodata::Options{false, {}});
  // Stops what a test started beyond the game's objects: called once they are
  // deleted, while the sound module still runs.
  virtual void stopModules() {}

 private:
  bool oldManual_ = false;
};

// A fresh temporary folder (with a trailing '/'), and its removal.
std::string MakeTempFolder();
void RemoveFolder(const std::string& path);

// The level runtime's record of an action (or of a condition) by its name; null when none.
const CTSimpleFunctionRecord* LevelRecord(bool action, const char* name);

}  // namespace shelltest

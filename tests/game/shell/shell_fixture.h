// The engine started as far as the shell's tests need it (heap, clock,
// events, resources, the loader thread, input over a scripted keyboard and
// mouse), a program folder of the test's own, and the log in memory.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "engine/kernel/zkernel.h"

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

// A fresh temporary folder (with a trailing '/'), and its removal.
std::string MakeTempFolder();
void RemoveFolder(const std::string& path);

}  // namespace shelltest

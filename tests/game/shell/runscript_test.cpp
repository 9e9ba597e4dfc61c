// The scripted player's waits read the run's log; the script's own lines in
// that log (a wait's echo quotes its text) must never satisfy a wait.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "engine/kernel/zkernel.h"
#include "game/shell/runscript.h"
#include "platform/input/input.h"

namespace {

class RunScriptWaits : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string base = ::testing::TempDir() + "runscript_" +
                             ::testing::UnitTest::GetInstance()->current_test_info()->name();
    scriptPath = base + ".txt";
    logPath = base + ".log";
    std::remove(logPath.c_str());
    zExternalQuitRequested = 0;
  }
  void TearDown() override {
    RunScriptStop();
    piScriptRemove();
    zExternalQuitRequested = 0;
    std::remove(scriptPath.c_str());
    std::remove(logPath.c_str());
  }
  void Load(const char* script) {
    std::FILE* f = std::fopen(scriptPath.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs(script, f);
    std::fclose(f);
    char error[256] = {};
    ASSERT_EQ(RunScriptLoad(scriptPath.c_str(), error, sizeof error), 1) << error;
    RunScriptSetLog(logPath.c_str());
  }
  void Log(const std::string& text) {
    std::FILE* f = std::fopen(logPath.c_str(), "ab");
    ASSERT_NE(f, nullptr);
    std::fputs(text.c_str(), f);
    std::fclose(f);
  }
  std::string scriptPath, logPath;
};

TEST_F(RunScriptWaits, AWaitsEchoDoesNotSatisfyTheNextWaitForTheSameText) {
  Load("wait Door opens\nwait Door opens\nquit\n");
  // The game's line, then the echo of the first wait as the runner writes it.
  Log("World: Door opens\nRunScript: step 1: found \"Door opens\"\n");
  for (int frame = 0; frame < 3; ++frame) RunScriptBeginFrame();
  EXPECT_EQ(zExternalQuitRequested, 0) << "the second wait went through on the first one's echo";
  Log("World: Door opens\n");
  RunScriptBeginFrame();
  EXPECT_EQ(zExternalQuitRequested, 1) << "the game's second line ends the second wait";
}

TEST_F(RunScriptWaits, TwoLinesOfOneFrameSatisfyTwoWaitsInTurn) {
  Load("wait Fight starts\nwait Wave 1\nquit\n");
  Log("AI: Fight starts\nAI: Wave 1 begins\n");
  RunScriptBeginFrame();
  EXPECT_EQ(zExternalQuitRequested, 1);
}

}  // namespace

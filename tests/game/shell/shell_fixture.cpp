#include "shell_fixture.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "engine/display/zdisplay.h"
#include "engine/input/zinput.h"
#include "engine/kernel/zfiles.h"
#include "engine/kernel/zresource.h"
#include "platform/input/input.h"
#include "platform/os/os.h"

namespace shelltest {

namespace {
void captureLine(const char* line) { ShellTest::log() += line; }
}  // namespace

std::string MakeTempFolder() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/qwshell-XXXXXX";
  std::string buffer = pattern;
  if (mkdtemp(buffer.data()) == nullptr) return {};
  return buffer + "/";
}

void RemoveFolder(const std::string& path) {
  std::error_code ignored;
  if (!path.empty()) std::filesystem::remove_all(path, ignored);
}

std::string& ShellTest::log() {
  static std::string text;
  return text;
}

void ShellTest::SetUp() {
  zMakeCRCTable();
  if (zkHeapGetSize() == 0) { ASSERT_EQ(zInitHeap(nullptr, 64u << 20), 1); }
  zInitTimer();
  zInitEvents();
  zInitResourceTypes();
  zInitResources();
  folder_ = MakeTempFolder();
  ASSERT_FALSE(folder_.empty());
  std::memcpy(oldFolder_, zProgramFolder, sizeof oldFolder_);
  std::snprintf(zProgramFolder, sizeof zProgramFolder, "%s", folder_.c_str());
  zStartWorkerThread();
  piScriptInstall();
  piScriptAddKeyboard();
  piScriptAddMouse();
  PIScriptPad pad{};
  pad.name = "Scripted Pad";
  pad.axesMask = 0x27;
  pad.buttons = 12;
  pad.hats = 1;
  pad.gamepad = true;
  pad.polled = true;
  pad.rumble = true;
  piScriptAddPad(pad);
  zInitInputModule(0);
  zkOpenLog(&stream_, nullptr, ZLOG_CONSOLE);
  zkSetLog(&stream_);
  zkSetLogEchoHook(captureLine);
  log().clear();
}

void ShellTest::openDisplay() {
  if (!zMainWindow) zMainWindow = osCreateMainWindow("shell test", 640, 480, osDefWindowProc);
  ASSERT_NE(zMainWindow, nullptr);
  ASSERT_EQ(zInitDisplayModule(), 1);
  ASSERT_EQ(zdOpenDisplay(640, 480, 32, 24, 0x01), 1);
  display_ = true;
}

void ShellTest::writeFile(const std::string& name, const std::string& bytes) {
  std::ofstream f(folder_ + name, std::ios::binary);
  f.write(bytes.data(), std::streamsize(bytes.size()));
}

void ShellTest::TearDown() {
  if (display_) {
    zdCloseDisplay();
    zShutdownDisplayModule();
    display_ = false;
  }
  zShutdownInputModule();
  piScriptRemove();
  zKernelShutdownBkgLoad();
  zkFreeFilenameTable(0);
  zFreeAllResources();
  zkSetLogEchoHook(nullptr);
  zkSetLog(nullptr);
  zShutdownEvents();
  std::memcpy(zProgramFolder, oldFolder_, sizeof oldFolder_);
  RemoveFolder(folder_);
}

}  // namespace shelltest

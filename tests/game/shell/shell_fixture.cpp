/*
 * Brings the engine up and down around each shell test in two layers: the base fixture starts the
 * kernel, input and a private program folder, and the derived one adds display, sound and the
 * game's global objects. Both work on process-wide globals, so each teardown must undo its own
 * layer before the next test begins. Game objects are deleted while the modules they were built on
 * still run, and only then do the modules stop. Log lines reach the tests through an echo hook
 * that appends to one static string.
 */
#include "shell_fixture.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "engine/display/displaystate.h"
#include "engine/display/zdisplay.h"
#include "engine/input/zinput.h"
#include "engine/kernel/zfiles.h"
#include "engine/kernel/zresource.h"
#include "engine/sound/zsound.h"
#include "game/config/keybinding_input.h"
#include "game/frontend/saveload.h"
#include "game/shell/bootgamestate.h"
#include "game/shell/control.h"
#include "game/shell/gameconfig.h"
#include "game/shell/gamemain.h"
#include "game/shell/gameoptions.h"
#include "game/shell/gamesettings.h"
#include "game/shell/gamestatestack.h"
#include "game/shell/gamesystems.h"
#include "game/shell/loadingspinner.h"
#include "game/shell/package.h"
#include "game/shell/resources.h"
#include "game/shell/resourcestringtable.h"
#include "game/stage/stagesystems.h"
#include "game/world/camera.h"
#include "platform/audio/audio.h"
#include "platform/input/input.h"
#include "platform/os/os.h"
#include "runtime/ctcondition.h"

namespace shelltest {

namespace {
void captureLine(const char* line) { ShellTest::log() += line; }
}  // namespace

// An unset or empty TMPDIR falls back to /tmp. mkdtemp fills in the X's in place, so the buffer
// holds the real name afterwards. The result is empty on failure, which the caller must check;
// otherwise it ends in a slash, so file names can be appended directly.
std::string MakeTempFolder() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/qwshell-XXXXXX";
  std::string buffer = pattern;
  if (mkdtemp(buffer.data()) == nullptr) return {};
  return buffer + "/";
}

// The error_code overload keeps a failed removal from throwing out of a teardown.
void RemoveFolder(const std::string& path) {
  std::error_code ignored;
  if (!path.empty()) std::filesystem::remove_all(path, ignored);
}

// The string is static because the echo hook is a plain function with no fixture to refer to. It
// is shared by all tests in the process, so SetUp has to empty it.
std::string& ShellTest::log() {
  static std::string text;
  return text;
}

void ShellTest::SetUp() {
  // The game's subsystems above the shell, as the program installs them.
  InstallStageSystems();
  zMakeCRCTable();
  // Room for the demo data the tests write (the whole data set is built in
  // memory) beside the game's own blocks.
  if (zkHeapGetSize() == 0) { ASSERT_EQ(zInitHeap(nullptr, 128u << 20), 1); }
  zInitTimer();
  zInitEvents();
  zInitResourceTypes();
  zInitResources();
  folder_ = MakeTempFolder();
  ASSERT_FALSE(folder_.empty());
  // The old folder is saved before being overwritten, so that TearDown can restore it. The copy
  // takes 257 bytes, so zProgramFolder must be at least that long.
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
  // Cleared last, so a test sees neither the previous test's lines nor those of this start-up.
  log().clear();
}

// An existing main window is reused, since TearDown closes the display but leaves the window. The
// flag is set only after both display calls succeed, and it tells TearDown that there is a display
// to close.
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

// The heap is left standing, which is why SetUp creates one only when its size is still zero.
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
  // The log stream is a member of this fixture and dies with it, so the engine must let go of it
  // here.
  zkSetLog(nullptr);
  zShutdownEvents();
  std::memcpy(zProgramFolder, oldFolder_, sizeof oldFolder_);
  RemoveFolder(folder_);
  InstallGameSystems(nullptr);
}

void GameObjectsTest::SetUp() {
  // A fatal assertion only returns from the function it is in. Without this wrapper, a failed base
  // SetUp would let the steps below run on a half-started engine.
  ASSERT_NO_FATAL_FAILURE(ShellTest::SetUp());
  ASSERT_NO_FATAL_FAILURE(openDisplay());
  oldManual_ = audio::SetManualClock(true);
  ASSERT_EQ(zInitSoundModule(), 1);
  GameConfigSetGameDefaults(&TheGameConfig);
  // The conversion works on the configuration that the line above has just filled with defaults,
  // so the two cannot be swapped.
  ConvertKeyBindingsToInputIds(&TheGameConfig);
  TheGameSettings = new GameSettings;
  for (int i = 0; i < 4; ++i) {
    CreateMenuInputMap(&Controllers[i]);
    BindControllerInputs(&Controllers[i], i);
  }
  zkCreateEvent("ANIMEVENT");
  zkCreateEvent("ANIMEFFECT");
}

void GameObjectsTest::startGame(const demodata::Options& options) {
  std::string error;
  ASSERT_TRUE(demodata::Write(folder(), options, &error)) << error;
  std::snprintf(TheGameSettings->videoFolder, sizeof TheGameSettings->videoFolder, "%svideo/", folder().c_str());
  // The results of this and of the resource manager's creation are not stored here; TearDown
  // deletes both through their globals.
  new CPackageManager;
  TheGameStateStack = new GameStateStack;
  new GameResourceManager;
  TheLoadingSpinner.Initialise();
  TheGameOptions = new GameOptions;
  TheFrameTimer = new FrameTimer;
}

void GameObjectsTest::TearDown() {
  // The stack goes first, so its states are taken down while the managers still exist. Deleting a
  // null pointer does nothing, so this teardown also suits tests that never called startGame.
  delete TheGameStateStack;
  TheGameStateStack = nullptr;
  delete TheSaveLoad;
  TheSaveLoad = nullptr;
  // What Boot and the front end leave in the game's globals: resources of the
  // managers deleted next.
  GameFont = nullptr;
  CurrentStringTable = nullptr;
  CurrentStringTablePackage[0] = 0;
  delete ThePackageManager;
  delete TheGameResourceManager;
  // The spinner is a global object that outlives the test, so its pointer is cleared by hand.
  TheLoadingSpinner.texture = nullptr;
  delete TheGameOptions;
  TheGameOptions = nullptr;
  delete TheFrameTimer;
  TheFrameTimer = nullptr;
  delete TheCameraManager;
  TheCameraManager = nullptr;
  delete TheGameSettings;
  TheGameSettings = nullptr;
  for (Controller& c : Controllers) {
    // The map has to be destroyed before the reset below wipes the pointer to it.
    ziDestroyMap(c.map);
    c = Controller{};
  }
  zkDeleteEvent("ANIMEVENT");
  zkDeleteEvent("ANIMEFFECT");
  stopModules();
  zShutdownSoundModule();
  audio::SetManualClock(oldManual_);
  ShellTest::TearDown();
}

// A linear search by exact name. Entries without a name are skipped before strcmp could read them,
// and the result points into the registry's own array, so the caller must not free it.
const CTSimpleFunctionRecord* LevelRecord(bool action, const char* name) {
  int count = 0;
  const CTSimpleFunctionRecord* r = action ? CTGetActionRegistry(&count) : CTGetFunctionRegistry(&count);
  for (int i = 0; i < count; ++i)
    if (r[i].name != nullptr && std::strcmp(r[i].name, name) == 0) return &r[i];
  return nullptr;
}

}  // namespace shelltest

// The developer tools: the profiler's figures for a scripted frame sequence,
// the debug menus that open and move with scripted keys only while the
// developer menu switch is on, the console ring, the location log line and
// the heap history.
#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/display/zdisplay.h"
#include "engine/gui/zgui.h"
#include "engine/input/input_internal.h"
#include "engine/input/zinput.h"
#include "engine/kernel/zkernel.h"
#include "engine/kernel/zresource.h"
#include "game/devtools/debug.h"
#include "game/devtools/debugmenugui.h"
#include "game/devtools/profiler.h"
#include "game/shell/gameresource.h"
#include "game/shell/gamesettings.h"
#include "game/shell/gamestate.h"
#include "game/shell/gamestatestack.h"
#include "platform/input/input.h"
#include "platform/os/os.h"

namespace {

int64_t gNow = 0;
int64_t testClock() { return gNow; }
int64_t profilerClock() { return gNow; }

std::vector<int32_t> gChosen;
int32_t OnStateItem(ZGuiItem* item, void*) {
  gChosen.push_back(item->data);
  return 0;
}

class MenuState : public GameState {
 public:
  explicit MenuState(const GameStateRequest* r) : GameState(r, "Menu") {}
  void BuildDebugMenu() override {
    if (TheDebugMenuGui == nullptr) return;
    TheDebugMenuGui->CreateMenu("gamestate", OnStateItem, this);
    TheDebugMenuGui->AddItem("First", 5, "gamestate", nullptr, false, true, -1);
    TheDebugMenuGui->AddItem("Second", 6, "gamestate", nullptr, false, true, -1);
  }
};

class DevtoolsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    zMakeCRCTable();
    logPath_ = "/tmp/h_devtools_test_" + std::to_string(getpid()) + ".log";
    zkSetLog(zkOpenLog(&stream_, logPath_.c_str(), ZLOG_CREATE));
    ASSERT_EQ(zInitHeap(nullptr, 32u << 20), 1);
    zInitTimer();
    zInitEvents();
    zInitResourceTypes();
    zInitResources();
    gNow = 1000 * zkTicksPerSecond;
    FrameTime = 1.0f / 60.0f;
    TheDebug = new CDebug;
  }
  void TearDown() override {
    delete TheDebugMenuGui;
    TheDebugMenuGui = nullptr;
    delete state_;
    state_ = nullptr;
    delete TheGameStateStack;
    TheGameStateStack = nullptr;
    delete TheDebug;
    TheDebug = nullptr;
    DebugMenuSwitch = 0;
    if (input_) {
      if (zdDisplayState.openFlags & ZDISPLAYFLAG_OPEN) zdCloseDisplay();
      zShutdownDisplayModule();
      zShutdownInputModule();
      piScriptRemove();
    }
    zShutdownEvents();
    zShutdownHeap();
    zkSetLog(nullptr);
    zkCloseLog(&stream_);
    unlink(logPath_.c_str());
  }
  std::string Log() const {
    std::ifstream f(logPath_);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
  }
  // Scripted keys, a headless display, a stack with one state and the menu manager.
  void StartMenus(int32_t debugSwitch) {
    if (!zMainWindow) zMainWindow = osCreateMainWindow("devtools test", 640, 480, osDefWindowProc);
    ziClock = testClock;
    piScriptInstall();
    piScriptAddKeyboard();
    zInitInputModule(0);
    input_ = true;
    ASSERT_EQ(zInitDisplayModule(), 1);
    ASSERT_EQ(zdOpenDisplay(640, 480, 32, 24, 0x01), 1);
    DebugMenuSwitch = debugSwitch;
    TheGameStateStack = new GameStateStack;
    GameStateRequest r;
    r.stateId = GAMESTATE_FRONTEND;
    state_ = new MenuState(&r);
    TheGameStateStack->current = state_;
    TheDebugMenuGui = new CDebugMenuGui;
    TheDebugMenuGui->RequestRebuild();
    TheDebugMenuGui->RequestRebuild();
    Frame();
  }
  // One frame: input, then the menu manager after the scene.
  void Frame() {
    gNow += (zkTicksPerSecond + 59) / 60;
    ziUpdate(1.0f / 60.0f);
    TheDebugMenuGui->Update();
  }
  void Press(uint32_t key) {
    piScriptKey(ziKeyScanCode(key), true);
    Frame();
    piScriptKey(ziKeyScanCode(key), false);
    Frame();
  }
  MenuState* state_ = nullptr;
  bool input_ = false;
  ZLogStream stream_{};
  std::string logPath_;
};

TEST_F(DevtoolsTest, ProfilerFiguresForAScriptedFrameSequence) {
  CProfiler profiler;
  profiler.readClock = profilerClock;
  const int64_t second = zkTicksPerSecond;
  struct Step {
    int64_t ticks;
    bool pal;
    float frames;
  } steps[] = {{second / 120, false, 0.5f}, {second / 60, false, 1.0f}, {second / 30, false, 2.0f},
               {second / 60, true, 50.0f / 60.0f}, {0, false, 0.0f}};
  GameSettings settings;
  TheGameSettings = &settings;
  for (const Step& s : steps) {
    settings.flags = s.pal ? 2u : 0u;
    profiler.BeginFrame();
    gNow += s.ticks;
    profiler.EndFrame();
    EXPECT_NEAR(profiler.GetFrameTime(), s.frames, 1e-4f) << s.ticks;
  }
  EXPECT_FLOAT_EQ(profiler.ticksPerFrame, float(second / 60));
  TheGameSettings = nullptr;
  CProfiler fresh;
  EXPECT_FLOAT_EQ(fresh.ticksPerFrame, 10000000.0f);
}

TEST_F(DevtoolsTest, DebugMenuOpensAndMovesWithKeysWhenTheSwitchIsOn) {
  StartMenus(1);
  ASSERT_TRUE(TheDebugMenuGui->open);
  ASSERT_NE(TheDebugMenuGui->FindMenu("gamestate"), nullptr);
  ASSERT_NE(TheDebugMenuGui->FindMenu("debug"), nullptr);
  EXPECT_FALSE(zGuiIsOpen());
  // Escape closes the menus but never opens them: it is the game's back and pause key.
  Press(ZIK_ESCAPE);
  EXPECT_FALSE(zGuiIsOpen());
  Press(ZIK_F10);
  ASSERT_TRUE(zGuiIsOpen());
  Press(ZIK_DOWN);  // into the "gamestate" menu
  ZGuiMenu* menu = zGuiGetCurrentMenu();
  ASSERT_EQ(menu, TheDebugMenuGui->FindMenu("gamestate")->menu);
  EXPECT_EQ(menu->selected, 0);
  Press(ZIK_DOWN);
  EXPECT_EQ(menu->selected, 1);
  Press(ZIK_RETURN);
  ASSERT_EQ(gChosen.size(), 1u);
  EXPECT_EQ(gChosen[0], 6);
  // A push or pop of a state rebuilds: the GUI closes and the menus are made again.
  TheDebugMenuGui->RequestRebuild();
  Frame();
  EXPECT_FALSE(zGuiIsOpen());
  EXPECT_TRUE(TheDebugMenuGui->open);
  // The debug object's items act on it: "Show debug" switches the pages on.
  TheDebug->HandleMenuItem(5);
  EXPECT_EQ(TheDebug->showPages, 1);
  TheDebug->HandleMenuItem(15);
  EXPECT_EQ(TheDebug->debugMode, DEBUGMODE_FRAMETIME);
}

// The item with the label in the menu or any menu below it; null when none.
ZGuiItem* FindLabel(ZGuiMenu* menu, const std::string& label) {
  if (menu == nullptr) return nullptr;
  for (int32_t i = 0; i < zGuiGetItemCount(menu); ++i) {
    ZGuiItem* item = zGuiGetItem(menu, i);
    if (label == item->label) return item;
    if (ZGuiItem* below = FindLabel(item->subMenu, label)) return below;
  }
  return nullptr;
}

// Choosing a toggle of the debug object's menu flips its switch and the
// item's tick follows it, both ways.
TEST_F(DevtoolsTest, DebugMenuTogglesTickWithTheirSwitches) {
  StartMenus(1);
  ZGuiMenu* debug = TheDebugMenuGui->FindMenu("debug")->menu;
  CDebug& d = *TheDebug;
  struct Case {
    int32_t id;
    uint8_t* value;
  } cases[] = {{1, &d.vramStats},   {4, &d.showLighting},         {5, &d.showPages},
               {35, &d.gameSpeedOnRightStick}, {37, &d.debugCameraFixed}, {47, &d.pakSizeCheck}};
  for (const Case& c : cases) {
    ZGuiItem* item = zGuiFindItem(debug, c.id, 1);
    ASSERT_NE(item, nullptr) << c.id;
    EXPECT_EQ((item->flags & ZGUIITEM_TICKED) != 0, *c.value != 0) << c.id << ": built with its switch's state";
    for (int round = 0; round < 2; ++round) {
      TheDebugMenuGui->OnGuiEvent(ZGUIEVENT_CHOSEN, item);
      EXPECT_EQ((item->flags & ZGUIITEM_TICKED) != 0, *c.value != 0) << c.id << " round " << round;
    }
  }
  // PAL mode closes and reopens the display with the settings.
  GameSettings settings;
  TheGameSettings = &settings;
  settings.flags = 1;
  ZGuiItem* pal = zGuiFindItem(debug, 0, 1);
  ASSERT_NE(pal, nullptr);
  TheDebugMenuGui->OnGuiEvent(ZGUIEVENT_CHOSEN, pal);
  EXPECT_TRUE(settings.flags & 2u);
  EXPECT_TRUE(pal->flags & ZGUIITEM_TICKED);
  TheDebugMenuGui->OnGuiEvent(ZGUIEVENT_CHOSEN, pal);
  EXPECT_FALSE(settings.flags & 2u);
  EXPECT_FALSE(pal->flags & ZGUIITEM_TICKED);
  TheGameSettings = nullptr;
}

// The value items: one switch per resource type (the Resources page's
// filters), the timer threshold and the AV debug switch.
TEST_F(DevtoolsTest, DebugMenuValueItemsAreBoundToTheirWords) {
  StartMenus(1);
  ZGuiMenu* debug = TheDebugMenuGui->FindMenu("debug")->menu;
  CDebug& d = *TheDebug;
  ZGuiItem* types = FindLabel(debug, "Resource Types");
  ASSERT_NE(types, nullptr);
  ASSERT_NE(types->subMenu, nullptr);
  ASSERT_EQ(zGuiGetItemCount(types->subMenu), GRT_COUNT);
  ZGuiItem* texture = zGuiGetItem(types->subMenu, GRT_TEXTURE);
  EXPECT_STREQ(texture->label, "Texture");
  EXPECT_TRUE(texture->flags & ZGUIITEM_TICKED);
  TheDebugMenuGui->OnGuiEvent(ZGUIEVENT_CHOSEN, texture);
  EXPECT_EQ(d.resourceTypeFilters[GRT_TEXTURE], 0);
  EXPECT_FALSE(texture->flags & ZGUIITEM_TICKED);
  EXPECT_EQ(d.resourceTypeFilters[GRT_ACTOR], 1) << "the other types are still listed";
  ZGuiItem* av = FindLabel(debug, "Display AV Debug");
  ASSERT_NE(av, nullptr);
  TheDebugMenuGui->OnGuiEvent(ZGUIEVENT_CHOSEN, av);
  EXPECT_EQ(DisplayAvDebugSwitch, 1);
  TheDebugMenuGui->OnGuiEvent(ZGUIEVENT_CHOSEN, av);
  EXPECT_EQ(DisplayAvDebugSwitch, 0);
  EXPECT_NE(FindLabel(debug, "Timer threshold: 0"), nullptr);
}

TEST_F(DevtoolsTest, DebugMenuNeverOpensWhileTheSwitchIsOff) {
  gChosen.clear();
  StartMenus(0);
  EXPECT_FALSE(TheDebugMenuGui->open);
  EXPECT_EQ(TheDebugMenuGui->FindMenu("gamestate"), nullptr);
  EXPECT_EQ(TheDebugMenuGui->AddItem("x", 1, "gamestate", nullptr, true, true, -1), nullptr);
  Press(ZIK_F10);
  Press(ZIK_DOWN);
  Press(ZIK_RETURN);
  EXPECT_FALSE(zGuiIsOpen());
  EXPECT_TRUE(gChosen.empty());
  SetMenuItemTicked(nullptr, true);  // no item: nothing happens
  // A rebuild without a current state leaves the manager closed as well.
  TheGameStateStack->current = nullptr;
  DebugMenuSwitch = 1;
  TheDebugMenuGui->RequestRebuild();
  Frame();
  EXPECT_FALSE(TheDebugMenuGui->open);
  TheGameStateStack->current = state_;
}

TEST_F(DevtoolsTest, ConsoleRingLocationLinesAndHeapHistory) {
  CDebug& d = *TheDebug;
  EXPECT_EQ(d.debugMode, DEBUGMODE_TIMERS);
  EXPECT_EQ(d.showPages, 0);
  EXPECT_EQ(d.Print(0, 0, "no font", 255, 255, 255, nullptr), 0);
  d.ConsoleMessage("line %d\n\n\n", 0);
  EXPECT_STREQ(d.consoleLines[0], "line 0");
  EXPECT_EQ(d.consoleSeverities[0], 3);
  for (int i = 1; i <= 24; ++i) d.ConsoleError("line %d", i);
  EXPECT_STREQ(d.consoleLines[0], "line 24") << "the 25th line overwrites the oldest";
  EXPECT_EQ(d.consoleSeverities[0], 1);
  EXPECT_EQ(d.consoleNext, 1);
  d.ConsoleWarning("%s", std::string(200, 'w').c_str());
  EXPECT_EQ(std::string(d.lastConsoleLine).size(), 127u);
  DebugLogLocation("file.cpp", 12, "text\n", "averyveryverylongtagthatgoesonandon");
  DebugLogLocation("f.cpp", 7, "short\n", nullptr);
  const std::string log = Log();
  EXPECT_NE(log.find("[averyveryverylongtagthatgoesona" "text"), std::string::npos) << log;
  EXPECT_NE(log.find("f.cpp(7) :                      short"), std::string::npos) << log;
  d.Alert("x.cpp", 1, 1, "never %s", "formatted");
  EXPECT_EQ(Log().find("never formatted"), std::string::npos);
  d.ResetHeapStats();
  for (int i = 1; i < kHeapHistory; ++i) {
    EXPECT_EQ(d.freeHistory[i], d.freeHistory[0]);
    EXPECT_EQ(d.allPackagesHistory[i], int32_t(zkHeapGetSize()));
  }
}

// While the pages are shown the heap is sampled every frame: a block taken
// after the reset lowers the memory page's minimum free, and after the 2 s
// sampling period the newest history slot holds the lower figure.
TEST_F(DevtoolsTest, ShownPagesFollowTheHeapOnTheMemoryPage) {
  StartMenus(0);
  CDebug& d = *TheDebug;
  d.ResetHeapStats();
  const int32_t before = d.minimumFree;
  void* block = zkHeapAlloc(1u << 20, "devtools test", __LINE__, 0);
  ASSERT_NE(block, nullptr);
  d.debugMode = DEBUGMODE_MEMORY;
  d.DrawPages();
  EXPECT_EQ(d.minimumFree, before) << "the pages are off: nothing samples the heap";
  d.showPages = 1;
  for (int i = 0; i < 150; ++i) d.DrawPages();
  EXPECT_LE(d.minimumFree, before - int32_t(1u << 20));
  EXPECT_NE(d.historyIndex, 0);
  EXPECT_LE(d.freeHistory[d.historyIndex], before - int32_t(1u << 20));
  zkHeapFree(block);
}

}  // namespace

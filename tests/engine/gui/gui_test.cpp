// The debug GUI over a scripted keyboard and a headless display: menus,
// items and sliders answer key presses, and menus and sliders draw.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine/display/display_device.h"
#include "engine/display/zdisplay.h"
#include "engine/gui/gui_internal.h"
#include "engine/gui/zgui.h"
#include "engine/input/input_internal.h"
#include "engine/input/zinput.h"
#include "engine/kernel/zkernel.h"
#include "engine/kernel/zresource.h"
#include "platform/input/input.h"
#include "platform/os/os.h"
#include "tests/support/backbuffer.h"

namespace {

// Fake time in timer ticks. Once SetUp points ziClock at testClock, time moves on when frame()
// adds to this, so key timing does not depend on the speed of the machine.
int64_t gNow = 0;
int64_t testClock() { return gNow; }

// Events are stored as copies, so a test can read them after the press that caused them has
// returned.
std::vector<ZGuiEvent> gEvents;
// What guiCallback returns to the GUI. A non-zero answer to a chosen item makes the Exit input
// read as pressed.
int gAnswer = 0;
int guiCallback(const ZGuiEvent* e) {
  gEvents.push_back(*e);
  return gAnswer;
}

std::vector<ZGuiSliderEvent> gSliderEvents;
int sliderCallback(const ZGuiSliderEvent* e) {
  gSliderEvents.push_back(*e);
  return 0;
}

// Brings up kernel, scripted keyboard, display and GUI for each test. Tests then change key
// states, step time with frame() and let the GUI react with drive().
class GuiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Nothing in TearDown destroys the window, so a later test in the same process finds
    // zMainWindow set and uses it again.
    if (!zMainWindow) zMainWindow = osCreateMainWindow("gui test", 640, 480, osDefWindowProc);
    zMakeCRCTable();
    ASSERT_EQ(zInitHeap(nullptr, 32u << 20), 1);
    zInitTimer();
    zInitEvents();
    zInitResourceTypes();
    zInitResources();
    gNow = 1000 * zkTicksPerSecond;
    // The clock and the scripted keyboard are both in place before zInitInputModule runs, so the
    // module starts with the fake devices.
    ziClock = testClock;
    piScriptInstall();
    piScriptAddKeyboard();
    zInitInputModule(0);
    ASSERT_EQ(zInitDisplayModule(), 1);
    // The pixel and scrolling tests depend on this size: the row count of the tall menu is worked
    // out from the height of 480.
    ASSERT_EQ(zdOpenDisplay(640, 480, 32, 24, 0x01), 1);
    ASSERT_EQ(zInitGui(), 1);
    // These globals outlive a single test. Without the reset, checks on the number of events would
    // count those of an earlier test, and a gAnswer left at 1 would carry over.
    gEvents.clear();
    gSliderEvents.clear();
    gAnswer = 0;
  }
  // Shuts down in roughly the reverse order of SetUp, with the heap last. GoogleTest also calls
  // this when an ASSERT in SetUp has failed, hence the check that the display was really opened.
  void TearDown() override {
    zShutdownGui();
    if (zdDisplayState.openFlags & ZDISPLAYFLAG_OPEN) zdCloseDisplay();
    zShutdownDisplayModule();
    zShutdownInputModule();
    piScriptRemove();
    zShutdownEvents();
    zShutdownHeap();
  }

  // The tick count is rounded up, so a step is never shorter than a sixtieth of a second. At 1000
  // ticks per second it would be 1059 / 60 = 17, not 16.
  static void frame() {
    gNow += (zkTicksPerSecond + 59) / 60;
    ziUpdate(1.0f / 60.0f);
  }
  // What the game's driver does each frame while the GUI is open.
  static void drive() {
    ZGuiMenu* m = zGuiGetCurrentMenu();
    // While a menu has inputMode 1 the keys belong to its slider, so just one of the two updates
    // may run in a frame. With no current menu the plain update runs.
    if (m && m->inputMode == 1) zGuiUpdateSlider();
    else zGuiUpdate();
  }
  // The script works with scan codes, so the key number is translated first. Callers follow a
  // change with frame(), which runs the input update.
  static void key(uint32_t keyNumber, bool down) { piScriptKey(ziKeyScanCode(keyNumber), down); }
  // Presses and releases keys together (the last one is the action key).
  static void press(std::initializer_list<uint32_t> keys) {
    // Keys go down in the order listed, so modifiers come before the action key. The GUI is driven
    // once, while they are held. The second frame only lets the input module see the release, so
    // that the next press of the same key counts as new.
    for (uint32_t k : keys) key(k, true);
    frame();
    drive();
    for (uint32_t k : keys) key(k, false);
    frame();
  }

  static uint32_t pixel(int32_t x, int32_t y) { return testsupport::BackBufferRGB(x, y); }
  static int red(uint32_t c) { return int(c >> 16 & 255); }
  static int green(uint32_t c) { return int(c >> 8 & 255); }
  static int blue(uint32_t c) { return int(c & 255); }
  // Pixels in a rectangle for which the test holds.
  template <typename F>
  static int count(int32_t x0, int32_t y0, int32_t x1, int32_t y1, F test) {
    // The right and bottom limits are excluded: x from 106 to 114 and y from 231 to 243 covers 8 x
    // 12 = 96 pixels.
    int n = 0;
    for (int32_t y = y0; y < y1; ++y)
      for (int32_t x = x0; x < x1; ++x) n += test(pixel(x, y)) ? 1 : 0;
    return n;
  }
};

TEST_F(GuiTest, MenusHoldSixtyFourItemsWithLabelsCutTo29Characters) {
  ZGuiMenu* m = zGuiCreateMenu(ZGUIMENU_LIST);
  ASSERT_NE(m, nullptr);
  // The label has 35 characters, of which 29 are kept. The stored width must be that of the
  // shortened text.
  ZGuiItem* first = zGuiAddItem(m, "12345678901234567890123456789012345", 1, nullptr, 0);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(std::string(first->label), "12345678901234567890123456789");
  EXPECT_EQ(first->labelWidth, zGuiGetTextWidth(nullptr, first->label));
  // With the first item already there, these 63 fill the menu to 64. After that both adding and
  // inserting must return null and leave the count alone.
  for (int i = 2; i <= 64; ++i) ASSERT_NE(zGuiAddItem(m, "x", i, nullptr, 0), nullptr) << i;
  EXPECT_EQ(zGuiAddItem(m, "65th", 65, nullptr, 0), nullptr);
  EXPECT_EQ(zGuiInsertItem(m, nullptr, "65th", 65, nullptr, 0), nullptr);
  EXPECT_EQ(zGuiGetItemCount(m), 64);

  // Detach, insert, attach and find on a second menu with a sub-menu.
  ZGuiMenu* top = zGuiCreateMenu(ZGUIMENU_LIST);
  ZGuiMenu* sub = zGuiCreateMenu(ZGUIMENU_LIST);
  zGuiAddItem(top, "A", 10, nullptr, 0);
  zGuiAddItem(top, "C", 30, sub, 0);
  ZGuiItem* deep = zGuiAddItem(sub, "Deep", 40, nullptr, 0);
  // Attaching a menu to an item links it to its parent and gives it the item's data, which is how
  // zGuiFindMenu can find it by 30 below.
  EXPECT_EQ(sub->parent, top);
  EXPECT_EQ(sub->data, 30);
  // The new item goes after the one given, so "B" lands at index 1 and "C" moves to 2.
  ZGuiItem* b = zGuiInsertItem(top, zGuiGetItem(top, 0), "B", 20, nullptr, 0);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(std::string(zGuiGetItem(top, 1)->label), "B");
  // The last argument decides whether sub-menus are searched too: item 40 lies in the sub-menu and
  // is found only with 1.
  EXPECT_EQ(zGuiFindItem(top, 40, 0), nullptr);
  EXPECT_EQ(zGuiFindItem(top, 40, 1), deep);
  EXPECT_EQ(zGuiFindItemMenu(top, deep), sub);
  EXPECT_EQ(zGuiFindMenu(0, 30), sub);
  ZGuiItem* copy = zGuiDetachItem(top, zGuiGetItem(top, 0));
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(zGuiGetItemCount(top), 2);
  ZGuiItem* back = zGuiAttachItem(top, copy);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(std::string(back->label), "A");
  // The item starts with no flags, and only the bit present in both flag arguments ends up set:
  // the tick, not the disabled state.
  EXPECT_EQ(zGuiSetItem(back, nullptr, 0, nullptr, ZGUIITEM_TICKED | ZGUIITEM_DISABLED, ZGUIITEM_TICKED), ZGUIITEM_TICKED);
  EXPECT_EQ(back->flags, ZGUIITEM_TICKED);
  // Deleting the top menu takes its sub-menu with it.
  zGuiDeleteMenu(top);
  EXPECT_EQ(zGuiFindMenu(0, 30), nullptr);
}

TEST_F(GuiTest, OpeningNeedsAMenuAndAHeldExitKeyDoesNotCloseAtOnce) {
  EXPECT_EQ(zGuiOpen(guiCallback), 0);
  ZGuiMenu* m = zGuiCreateMenu(ZGUIMENU_LIST);
  zGuiAddItem(m, "-", 1, nullptr, ZGUIITEM_SEPARATOR);
  zGuiAddItem(m, "First", 2, nullptr, 0);
  zGuiSetMainMenu(m);
  // F10 goes down before the GUI opens and stays down. Exit reads as pressed until then, but must
  // read 0 after opening until the key has been released and pressed again.
  key(ZIK_F10, true);
  frame();
  EXPECT_NE(zGuiInput(ZGUIINPUT_EXIT), 0);
  ASSERT_EQ(zGuiOpen(guiCallback), 1);
  EXPECT_EQ(zGuiOpen(guiCallback), 1);  // already open
  EXPECT_EQ(ziGetFocusMap(), zGuiGetInputMap());
  EXPECT_EQ(m->selected, 1);  // the separator is passed over
  EXPECT_NE(m->flags & ZGUIMENU_ACTIVE, 0u);
  frame();
  EXPECT_EQ(zGuiInput(ZGUIINPUT_EXIT), 0);
  key(ZIK_F10, false);
  frame();
  press({ZIK_F10});
  gNow += 0;
  key(ZIK_F10, true);
  frame();
  EXPECT_NE(zGuiInput(ZGUIINPUT_EXIT), 0);  // a fresh press reads
  key(ZIK_F10, false);
  EXPECT_EQ(zGuiClose(), 0);
  EXPECT_EQ(zGuiIsOpen(), 0);
  EXPECT_EQ(ziGetFocusMap(), nullptr);
  // One event in the whole test shows that closing reports itself once, and that the F10 press
  // driven through the GUI sent nothing to the callback.
  ASSERT_EQ(gEvents.size(), 1u);
  EXPECT_EQ(gEvents[0].event, ZGUIEVENT_CLOSED);
}

TEST_F(GuiTest, ListNavigationSkipsSeparatorsEntersSubMenusAndChooses) {
  ZGuiMenu* main = zGuiCreateMenu(ZGUIMENU_LIST);
  ZGuiMenu* sub = zGuiCreateMenu(ZGUIMENU_LIST);
  zGuiAddItem(main, "Alpha", 1, nullptr, 0);
  zGuiAddItem(main, "", 2, nullptr, ZGUIITEM_SEPARATOR);
  zGuiAddItem(main, "Beta", 3, nullptr, ZGUIITEM_DISABLED);
  zGuiAddItem(main, "More", 4, sub, 0);
  zGuiAddItem(sub, "Inner", 5, nullptr, 0);
  zGuiAddItem(sub, "Inner2", 6, nullptr, 0);
  zGuiSetMainMenu(main);
  ASSERT_EQ(zGuiOpen(guiCallback), 1);
  EXPECT_EQ(main->selected, 0);

  press({ZIK_DOWN});
  // A disabled item can be selected, unlike a separator, but Return on it sends no event.
  EXPECT_EQ(main->selected, 2);  // over the separator
  press({ZIK_RETURN});           // disabled: nothing
  EXPECT_TRUE(gEvents.empty());
  press({ZIK_DOWN});
  EXPECT_EQ(main->selected, 3);
  press({ZIK_DOWN});
  EXPECT_EQ(main->selected, 0);  // wraps
  press({ZIK_UP});
  EXPECT_EQ(main->selected, 3);  // wraps upwards

  press({ZIK_RIGHT});  // into the sub-menu
  EXPECT_EQ(zGuiGetCurrentMenu(), sub);
  EXPECT_EQ(sub->selected, 0);
  ASSERT_EQ(gEvents.size(), 1u);
  EXPECT_EQ(gEvents[0].event, ZGUIEVENT_SUBMENU);
  EXPECT_EQ(gEvents[0].data, 4);

  press({ZIK_DOWN});
  press({ZIK_RETURN});
  // The events are not cleared in between, so the choice is the second one, after the sub-menu
  // event of item 4.
  ASSERT_EQ(gEvents.size(), 2u);
  EXPECT_EQ(gEvents[1].event, ZGUIEVENT_CHOSEN);
  EXPECT_EQ(gEvents[1].data, 6);
  EXPECT_EQ(sub->inputMode, 0);  // no slider belongs to it

  press({ZIK_LEFT});
  EXPECT_EQ(zGuiGetCurrentMenu(), main);
  press({ZIK_RETURN});  // "More" by Select
  EXPECT_EQ(zGuiGetCurrentMenu(), sub);
  press({ZIK_ESCAPE});  // Deselect
  EXPECT_EQ(zGuiGetCurrentMenu(), main);

  // A callback that answers non-zero closes the GUI through "Exit".
  gAnswer = 1;
  // From row 3 the first Up goes to the disabled row 2, the second passes the separator and
  // reaches row 0.
  press({ZIK_UP});
  press({ZIK_UP});
  ASSERT_EQ(main->selected, 0);
  // Done by hand instead of with press(), because Exit has to be checked right after drive(),
  // before the key is released and another frame runs.
  key(ZIK_RETURN, true);
  frame();
  drive();
  EXPECT_NE(zGuiInput(ZGUIINPUT_EXIT), 0);
  key(ZIK_RETURN, false);
}

TEST_F(GuiTest, BarNavigationDropsIntoSubMenusAndLeftWalksTheBar) {
  // Without the list flag the menu is a horizontal bar: Left and Right move along it and Down
  // enters the selected entry's menu.
  ZGuiMenu* bar = zGuiCreateMenu(0);
  ZGuiMenu* file = zGuiCreateMenu(ZGUIMENU_LIST);
  ZGuiMenu* view = zGuiCreateMenu(ZGUIMENU_LIST);
  zGuiAddItem(bar, "File", 1, file, 0);
  zGuiAddItem(bar, "Hidden", 2, nullptr, ZGUIITEM_HIDDEN);
  zGuiAddItem(bar, "View", 3, view, 0);
  zGuiAddItem(file, "Open", 11, nullptr, 0);
  zGuiAddItem(view, "Zoom", 31, nullptr, 0);
  zGuiSetMainMenu(bar);
  ASSERT_EQ(zGuiOpen(guiCallback), 1);
  press({ZIK_RIGHT});
  EXPECT_EQ(bar->selected, 2);  // the hidden entry is passed over
  press({ZIK_RIGHT});
  EXPECT_EQ(bar->selected, 0);  // wraps
  press({ZIK_DOWN});
  EXPECT_EQ(zGuiGetCurrentMenu(), file);
  EXPECT_EQ(file->selected, 0);
  // From entry 0 the step left wraps to entry 2, passing the hidden entry 1, and opens that
  // entry's menu directly.
  press({ZIK_LEFT});  // back along the bar, into the previous entry's menu
  EXPECT_EQ(bar->selected, 2);
  EXPECT_EQ(zGuiGetCurrentMenu(), view);
}

TEST_F(GuiTest, MoveGuiWithRightForTenFramesMovesSixtyPixels) {
  ZGuiMenu* m = zGuiCreateMenu(ZGUIMENU_LIST);
  zGuiAddItem(m, "Item", 1, nullptr, 0);
  zGuiSetMainMenu(m);
  ASSERT_EQ(zGuiOpen(guiCallback), 1);
  int32_t x0, y0;
  zGuiGetPosition(&x0, &y0);
  EXPECT_EQ(x0, 30);
  EXPECT_EQ(y0, 30);
  // While this key is held, arrows move the GUI instead of the selection, by 6 pixels a frame: ten
  // frames right give 30 + 60 = 90, one frame up gives 30 - 6 = 24.
  key(ZIK_NUMPAD0, true);
  key(ZIK_RIGHT, true);
  for (int i = 0; i < 10; ++i) {
    frame();
    drive();
  }
  key(ZIK_RIGHT, false);
  key(ZIK_UP, true);
  frame();
  drive();
  key(ZIK_UP, false);
  key(ZIK_NUMPAD0, false);
  frame();
  int32_t x, y;
  zGuiGetPosition(&x, &y);
  EXPECT_EQ(x, 90);
  EXPECT_EQ(y, 24);
  EXPECT_EQ(m->selected, 0);  // nothing else happened
}

// One press on the integer slider. The expected change is what the event reports, not the
// difference in value: a clamped step still reports its full size (8 + 5 is stored as 10, change
// 5), and restoring the default reports the default itself (9 to 4, change 4).
struct SliderCase {
  const char* name;
  std::initializer_list<uint32_t> keys;
  int32_t start, expected, change;
};

TEST_F(GuiTest, IntegerSliderStepsBySpanOverStepsPlusOne) {
  const SliderCase cases[] = {
      {"right", {ZIK_RIGHT}, 0, 2, 2},
      {"faster", {ZIK_LSHIFT, ZIK_RIGHT}, 0, 5, 5},
      {"slower", {ZIK_LCONTROL, ZIK_RIGHT}, 0, 1, 1},
      {"left", {ZIK_LEFT}, 5, 3, -2},
      {"clamped at the top", {ZIK_LSHIFT, ZIK_RIGHT}, 8, 10, 5},
      {"clamped at the bottom", {ZIK_LEFT}, 1, 0, -2},
      {"deselect restores the default", {ZIK_ESCAPE}, 9, 4, 4},
  };
  ZGuiMenu* m = zGuiCreateMenu(ZGUIMENU_LIST);
  zGuiAddItem(m, "Count", 7, nullptr, ZGUIITEM_BRACKETED);
  zGuiSetMainMenu(m);
  int32_t value = 0;
  // Range 0 to 10, default 4, 10 steps, so a plain step is 10 / 10 + 1 = 2. Creating the slider at
  // once writes the value into the label of the bracketed item with the same data, 7.
  ZGuiSlider* s = zGuiCreateIntSlider(100, 100, 200, 0, 10, 4, 10, &value, "Count", "0-10", 7, sliderCallback, &value);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(std::string(zGuiGetItem(m, 0)->label), "Count:0");
  ASSERT_EQ(zGuiOpen(guiCallback), 1);
  press({ZIK_RETURN});  // edit the item's slider
  ASSERT_EQ(m->inputMode, 1);
  EXPECT_EQ(s->active, 1);
  for (const SliderCase& c : cases) {
    // The slider works on this variable through its pointer, so a case can set its starting value
    // directly.
    value = c.start;
    gSliderEvents.clear();
    press(c.keys);
    EXPECT_EQ(value, c.expected) << c.name;
    ASSERT_EQ(gSliderEvents.size(), 1u) << c.name;
    EXPECT_EQ(gSliderEvents[0].intChange, c.change) << c.name;
    EXPECT_EQ(gSliderEvents[0].user, &value);
    EXPECT_EQ(std::string(zGuiGetItem(m, 0)->label), "Count:" + std::to_string(c.expected)) << c.name;
  }
  EXPECT_EQ(zGuiGetCurrentSlider(), s);
  press({ZIK_RETURN});  // back to the menu
  EXPECT_EQ(m->inputMode, 0);
  EXPECT_EQ(s->active, 0);
  EXPECT_EQ(zGuiGetCurrentSlider(), nullptr);
}

TEST_F(GuiTest, FloatSliderAndNarrowTypesStopAtTheirLimits) {
  ZGuiMenu* m = zGuiCreateMenu(ZGUIMENU_LIST);
  zGuiAddItem(m, "Gain:", 8, nullptr, ZGUIITEM_BRACKETED);
  zGuiSetMainMenu(m);
  float gain = 0.5f;
  uint8_t level = 250;
  int8_t offset = -120;
  // All three sliders carry data 8 and so share one item and its label. Float steps have no added
  // one: 1.0 / 10 = 0.1. The item's label already ends in a colon, and no second one is added.
  ZGuiSlider* f = zGuiCreateFloatSlider(10, 10, 200, 0.0f, 1.0f, 0.25f, 10, &gain, "Gain", "", 8, sliderCallback, nullptr);
  ZGuiSlider* u = zGuiCreateUCharSlider(10, 70, 200, 0, 255, 0, 5, &level, "Level", "", 8, nullptr, nullptr);
  ZGuiSlider* c = zGuiCreateCharSlider(10, 130, 200, -128, 127, 0, 255, &offset, "Offset", "", 8, nullptr, nullptr);
  ASSERT_TRUE(f && u && c);
  ASSERT_EQ(std::string(zGuiGetItem(m, 0)->label), "Gain:-120");  // the last slider made wrote it
  EXPECT_EQ(u->type, ZGUISLIDER_UCHAR);
  EXPECT_EQ(c->type, ZGUISLIDER_CHAR);
  ASSERT_EQ(zGuiOpen(guiCallback), 1);
  press({ZIK_RETURN});
  ASSERT_EQ(zGuiGetCurrentMenu()->inputMode, 1);
  press({ZIK_RIGHT});
  EXPECT_EQ(zGuiGetCurrentSlider(), f);
  EXPECT_FLOAT_EQ(gain, 0.6f);
  EXPECT_EQ(std::string(zGuiGetItem(m, 0)->label), "Gain:0.60");
  ASSERT_FALSE(gSliderEvents.empty());
  EXPECT_FLOAT_EQ(gSliderEvents.back().change, 0.1f);
  // Eight more steps would reach 1.4, so the value must stop at the maximum of 1.0.
  for (int i = 0; i < 8; ++i) press({ZIK_RIGHT});
  EXPECT_FLOAT_EQ(gain, 1.0f);
  press({ZIK_ESCAPE});
  EXPECT_FLOAT_EQ(gain, 0.25f);
  EXPECT_FLOAT_EQ(gSliderEvents.back().change, 0.25f);
  // Down: the next active slider; the 8-bit ones clamp in their own range.
  press({ZIK_DOWN});
  EXPECT_EQ(zGuiGetCurrentSlider(), u);
  // The sum has to be limited before it is stored in eight bits: 250 + 52 = 302 would otherwise
  // wrap to 46.
  press({ZIK_RIGHT});  // 255 / 5 + 1 = 52, clamped at 255
  EXPECT_EQ(level, 255);
  press({ZIK_DOWN});
  EXPECT_EQ(zGuiGetCurrentSlider(), c);
  press({ZIK_LEFT});  // 255 / 255 + 1 = 2, clamped at -128
  EXPECT_EQ(offset, -122);
  // Three presses go from -122 to -128 and the last two must change nothing. A further step to
  // -130 would wrap to 126 in eight bits.
  for (int i = 0; i < 5; ++i) press({ZIK_LEFT});
  EXPECT_EQ(offset, -128);
  press({ZIK_DOWN});
  EXPECT_EQ(zGuiGetCurrentSlider(), f);  // wraps
  press({ZIK_UP});
  EXPECT_EQ(zGuiGetCurrentSlider(), c);
}

TEST_F(GuiTest, MenuDrawsFrameHighlightAndText) {
  // Frame, text, highlight and highlighted text differ in their colour channels, so the pixel
  // counts below can tell which of them was drawn.
  zGuiSetColour(ZGUICOLOUR_FRAME, 50, 50, 50);
  zGuiSetColour(ZGUICOLOUR_MENUTEXT, 120, 0, 0);
  zGuiSetColour(ZGUICOLOUR_HIGHLIGHT, 0, 0, 110);
  zGuiSetColour(ZGUICOLOUR_HIGHLIGHTTEXT, 0, 120, 0);
  ZGuiMenu* m = zGuiCreateMenu(ZGUIMENU_LIST);
  ZGuiMenu* sub = zGuiCreateMenu(ZGUIMENU_LIST);
  zGuiAddItem(m, "Alpha", 1, nullptr, 0);
  zGuiAddItem(m, "Beta", 2, sub, ZGUIITEM_TICKED);
  zGuiAddItem(sub, "Gamma", 3, nullptr, 0);
  zGuiSetMainMenu(m);
  ASSERT_EQ(zGuiOpen(guiCallback), 1);
  press({ZIK_DOWN});
  ASSERT_EQ(m->selected, 1);

  zdPresentFrame(0, 0, 0, 0, 0);
  // Locking begins a scene and switches to projection mode 0, and unlocking ends the scene, so the
  // menu must be drawn between the two.
  zGuiLockScreen();
  EXPECT_EQ(zdDisplayState.inScene, 1);
  EXPECT_EQ(zdViewState.projectionMode, 0);
  zGuiDrawMenu(m, 100, 100);
  zGuiUnlockScreen();
  EXPECT_EQ(zdDisplayState.inScene, 0);

  const int32_t widest = zGuiGetTextWidth(nullptr, "Alpha");
  // The text starts 18 pixels from the left edge and 10 remain to its right, where the sub-menu
  // arrow goes. "Alpha" is taken as the widest label.
  const int32_t w = widest + 28;
  // Raised bevel: the top edge lighter than the frame, the bottom edge darker.
  const uint32_t top = pixel(100 + w / 2, 100), left = pixel(100, 110), right = pixel(100 + w - 1, 110);
  EXPECT_NEAR(red(top), 50 + 64, 2);
  EXPECT_NEAR(red(left), 50 + 64, 2);
  // The dark edge would be 50 - 64, below zero, so it stops at 0.
  EXPECT_EQ(red(right), 0);
  EXPECT_EQ(pixel(99, 110), 0u);
  EXPECT_EQ(pixel(100 + w, 110), 0u);
  // The first row's label in the menu text colour, the second row on the
  // highlight bar in the highlighted text colour.
  const int32_t row1 = 103, row2 = 117;
  EXPECT_GT(count(118, row1, 118 + widest, row1 + 12, [](uint32_t c) { return red(c) > 100 && green(c) < 40; }), 10);
  EXPECT_GT(count(118, row2, 118 + widest, row2 + 12, [](uint32_t c) { return green(c) > 100 && red(c) < 40; }), 10);
  // This point lies left of both the tick and the label, so it shows the bare highlight bar.
  EXPECT_GT(blue(pixel(103, row2 + 7)), 90);
  EXPECT_LT(red(pixel(103, row2 + 7)), 30);
  // The tick at x + 5 and the sub-menu arrow at the right, in the text colour.
  EXPECT_GT(count(105, row2, 113, row2 + 12, [](uint32_t c) { return green(c) > 100; }), 3);
  EXPECT_GT(count(100 + widest + 18, row2, 100 + widest + 26, row2 + 12, [](uint32_t c) { return green(c) > 100; }), 3);
  // The selected item's sub-menu is drawn beside it while the menu is current
  // elsewhere: not now, as this menu is the current one.
  EXPECT_EQ(count(100 + w + 20, row2, 100 + w + 60, row2 + 12, [](uint32_t c) { return red(c) > 100; }), 0);
}

TEST_F(GuiTest, MenuTallerThanTheScreenScrollsWithArrows) {
  ZGuiMenu* m = zGuiCreateMenu(ZGUIMENU_LIST);
  for (int i = 0; i < 40; ++i) zGuiAddItem(m, ("Item " + std::to_string(i)).c_str(), i + 1, nullptr, 0);
  zGuiSetMainMenu(m);
  ASSERT_EQ(zGuiOpen(guiCallback), 1);
  zdPresentFrame(0, 0, 0, 0, 0);
  zGuiLockScreen();
  zGuiDrawMenu(m, 50, 50);
  zGuiUnlockScreen();
  // y moved to 0; (480 - 30 - 4) / 14 = 31 rows fit.
  EXPECT_EQ(m->firstVisible, 0);
  // lastVisible is one past the last row shown: rows 0 to 30 are visible.
  EXPECT_EQ(m->lastVisible, 31);
  // The more-below arrow on the last visible row, centred.
  const int32_t w = zGuiGetTextWidth(nullptr, "Item 38") + 28;
  const int32_t lastRow = 3 + 30 * 14;
  EXPECT_GT(count(50 + (w - 8) / 2, lastRow, 50 + (w - 8) / 2 + 8, lastRow + 12, [](uint32_t c) { return c != 0; }), 8);
  // Walking down scrolls the view so that the selection stays above the arrow.
  for (int i = 0; i < 32; ++i) press({ZIK_DOWN});
  EXPECT_EQ(m->selected, 32);
  EXPECT_GT(m->firstVisible, 0);
  // The bottom visible row holds the arrow, so the selection must stay at least one row above it.
  EXPECT_LT(m->selected, m->lastVisible - 1);
  EXPECT_EQ(m->lastVisible - m->firstVisible, 31);
  press({ZIK_UP});
  for (int i = 0; i < 40; ++i) press({ZIK_DOWN});
  EXPECT_EQ(m->selected, 31);  // 40 presses from 31: round the list once
}

TEST_F(GuiTest, SliderDrawsItsWindowValueAndPointer) {
  float value = 1.0f;
  ZGuiSlider* s = zGuiCreateFloatSlider(100, 200, 200, 0.0f, 1.0f, 0.5f, 4, &value, "Speed", "", 9, nullptr, nullptr);
  zGuiSetColour(ZGUICOLOUR_FRAME, 50, 50, 50);
  zGuiSetColour(ZGUICOLOUR_TEXT, 0, 120, 0);
  zGuiSetTransparentText(1);
  zdPresentFrame(0, 0, 0, 0, 0);
  zGuiLockScreen();
  zGuiDrawSlider(s);
  zGuiUnlockScreen();
  // The window and its label and value text.
  EXPECT_GT(red(pixel(150, 225)), 30);
  EXPECT_GT(count(104, 204, 140, 216, [](uint32_t c) { return green(c) > 100 && red(c) < 40; }), 10);
  EXPECT_GT(count(250, 204, 290, 216, [](uint32_t c) { return green(c) > 100 && red(c) < 40; }), 10);
  // At the maximum the pointer stands at the track's right end.
  const int32_t px = 100 + 6 + 181;
  EXPECT_GT(count(px, 231, px + 8, 243, [](uint32_t c) { return green(c) > 100 && red(c) < 40; }), 5);
  EXPECT_EQ(count(106, 231, 114, 243, [](uint32_t c) { return green(c) > 100 && red(c) < 40; }), 0);
}

// Needs no fixture, as it only reads constant tables. The 95 glyphs stand for characters 32 to
// 126, so a character's index is its code minus 32.
TEST(GuiFont, GlyphTableIsWellFormed) {
  for (int c = 0; c < 95; ++c) {
    const ZGuiGlyph& g = zGuiFontGlyphs[c];
    EXPECT_GE(g.width, 2) << c;
    EXPECT_LE(g.width, 12) << c;
    // A glyph has one character per pixel in 12 rows, so one of width 12 needs 144 characters.
    EXPECT_EQ(std::strlen(g.bits), size_t(g.width) * 12) << c;
    EXPECT_EQ(std::strspn(g.bits, "01"), std::strlen(g.bits)) << c;
  }
  for (const ZGuiGlyph& icon : zGuiIcons) EXPECT_EQ(std::strlen(icon.bits), 96u);
  // Text width is the plain sum of the glyph widths, with no extra gap between letters.
  EXPECT_EQ(zGuiGetTextWidth(nullptr, "ab"), zGuiFontGlyphs['a' - 32].width + zGuiFontGlyphs['b' - 32].width);
}

}  // namespace

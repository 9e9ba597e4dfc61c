// Menus driven by the controller: moves and their repeat, wrapping past
// items that cannot be chosen, the release event and the button reports.
#include <gtest/gtest.h>

#include <vector>

#include "game/overlay/overlaymenu.h"
#include "game/shell/control.h"
#include "game/shell/gamesettings.h"

namespace {

struct Event {
  int32_t event;
  int32_t a, b;  // item identifiers, -1 for null
  int32_t code;
  bool operator==(const Event& o) const { return event == o.event && a == o.a && b == o.b && code == o.code; }
};

std::vector<Event> events;

int32_t record(GameState*, void*, int32_t event, COverlayMenuItem* a, COverlayMenuItem* b, int32_t code) {
  events.push_back({event, a ? a->identifier : -1, b ? b->identifier : -1, code});
  return 1;
}

class MenuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    events.clear();
    COverlayMenu::lastDirection = -1;
    COverlayMenu::lastButton = -1;
    CurrentController = 0;
    Controllers[0] = Controller{};
    FrameTime = 0.1f;
    FrameTimeUnscaled = 0.1f;
  }
  void TearDown() override { Controllers[0] = Controller{}; }

  // A column of n text items; `ring` closes it.
  void column(int n, bool ring) {
    for (int i = 0; i < n; ++i)
      items.push_back(new COverlayTextItem(i, 0, -44.0f * i, u"x", nullptr, 1, 1, 1, 1, 0, 0, 1, 1, 1));
    for (int i = 0; i < n; ++i) {
      COverlayMenuItem* up = i > 0 ? items[i - 1] : (ring ? items[n - 1] : nullptr);
      COverlayMenuItem* down = i + 1 < n ? items[i + 1] : (ring ? items[0] : nullptr);
      menu.AddItem(items[i], up, down, nullptr, nullptr);
    }
    menu.SelectItem(items[0]);
    menu.EnableInput();
    menu.navTimer = 1.0f;  // long since the last move
  }
  void hold(int channel, bool on) { Controllers[0].channels[channel].held = on ? 1 : 0; }
  void frames(int n) {
    for (int i = 0; i < n; ++i) menu.Update();
  }
  std::vector<Event> moves() const {
    std::vector<Event> out;
    for (const Event& e : events)
      if (e.event == OME_MOVE) out.push_back(e);
    return out;
  }

  COverlayMenu menu{nullptr, nullptr, &record, 0, "menu", 3};
  std::vector<COverlayMenuItem*> items;
};

TEST_F(MenuTest, HeldDirectionMovesOnceThenEveryRepeatDelay) {
  column(8, true);
  FrameTime = 0.125f;
  hold(3, true);
  frames(10);  // a move at once, then each time the timer passes 0.3 s: every third frame
  const std::vector<Event> m = moves();
  ASSERT_EQ(m.size(), 4u);
  EXPECT_EQ(m[0], (Event{OME_MOVE, 0, 1, 3}));
  EXPECT_EQ(m[1], (Event{OME_MOVE, 1, 2, 3}));
  EXPECT_EQ(m[3], (Event{OME_MOVE, 3, 4, 3}));
  hold(3, false);
  events.clear();
  frames(1);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0], (Event{OME_RELEASED, 4, 4, 3}));
  frames(1);
  EXPECT_EQ(events.size(), 1u);
}

TEST_F(MenuTest, ColumnEndsAndRingsWithUnselectableItems) {
  column(4, false);
  hold(2, true);  // up from the first item of an open column: nothing
  frames(1);
  EXPECT_TRUE(moves().empty());
  EXPECT_EQ(menu.current, items[0]);
  hold(2, false);
  frames(1);

  COverlayMenu ringMenu{nullptr, nullptr, &record, 0, "ring", 3};
  std::vector<COverlayMenuItem*> r;
  for (int i = 0; i < 4; ++i) r.push_back(new COverlayTextItem(i, 0, 0, u"x", nullptr, 1, 1, 1, 1, 0, 0, 1, 1, 1));
  for (int i = 0; i < 4; ++i) ringMenu.AddItem(r[i], r[(i + 3) % 4], r[(i + 1) % 4], nullptr, nullptr);
  ringMenu.SelectItem(r[3]);
  r[0]->SetSelectable(0, 0.0f);
  EXPECT_FLOAT_EQ(r[0]->props[OVP_COLOUR][0], 0.5f);  // greyed at once
  ringMenu.EnableInput();
  ringMenu.navTimer = 1.0f;
  events.clear();
  hold(3, true);
  ringMenu.Update();
  ASSERT_EQ(moves().size(), 1u);
  EXPECT_EQ(moves()[0], (Event{OME_MOVE, 3, 1, 3}));  // past the unselectable first item
  r[2]->SetSelectable(0, 0.0f);
  r[3]->SetSelectable(0, 0.0f);
  events.clear();
  for (int i = 0; i < 4; ++i) ringMenu.Update();
  ASSERT_FALSE(moves().empty());
  EXPECT_EQ(moves()[0], (Event{OME_MOVE, 1, 1, 3}));  // only the current item is left
  hold(3, false);
}

TEST_F(MenuTest, StickCountsAsDirectionAndLeftRightTakeTheirLinks) {
  auto* a = new COverlayTextItem(0, 0, 0, u"a", nullptr, 1, 1, 1, 1, 0, 0, 1, 1, 1);
  auto* b = new COverlayTextItem(1, 0, 0, u"b", nullptr, 1, 1, 1, 1, 0, 0, 1, 1, 1);
  menu.AddItem(a, nullptr, nullptr, a, b);
  menu.AddItem(b, nullptr, nullptr, a, a);
  menu.SelectItem(a);
  menu.EnableInput();
  menu.navTimer = 1.0f;
  Controllers[0].left.x = 0.8f;
  menu.Update();
  ASSERT_EQ(moves().size(), 1u);
  EXPECT_EQ(moves()[0], (Event{OME_MOVE, 0, 1, 1}));
  Controllers[0].left.x = 0.0f;
  events.clear();
  menu.Update();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].event, OME_RELEASED);
  // A self link reports a move to the same item, with its direction.
  menu.SelectItem(a);
  events.clear();
  menu.navTimer = 1.0f;
  hold(0, true);
  menu.Update();
  ASSERT_EQ(moves().size(), 1u);
  EXPECT_EQ(moves()[0], (Event{OME_MOVE, 0, 0, 0}));
}

TEST_F(MenuTest, ButtonReportsAndTheNoInputFlag) {
  column(2, true);
  hold(10, true);
  frames(1);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0], (Event{OME_BUTTON_DOWN, -1, 0, 10}));
  frames(2);
  EXPECT_EQ(events.size(), 1u);  // reported once while held
  hold(10, false);
  hold(15, true);
  events.clear();
  frames(1);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0], (Event{OME_BUTTON_DOWN, -1, 0, 15}));  // the new button first
  EXPECT_EQ(events[1], (Event{OME_BUTTON_UP, -1, 0, 10}));
  hold(15, false);
  frames(1);
  // Back and accept down together: back is the button reported.
  events.clear();
  hold(18, true);
  hold(10, true);
  frames(1);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0], (Event{OME_BUTTON_DOWN, -1, 0, 10}));
  hold(18, false);
  hold(10, false);
  frames(1);
  events.clear();
  menu.flags |= OSF_NO_INPUT;
  hold(18, true);
  frames(1);
  EXPECT_TRUE(events.empty());
  hold(18, false);
}

TEST_F(MenuTest, InputDelayAndDisabledInputReadNothing) {
  column(3, true);
  menu.SetInputDelay(0.25f);
  hold(3, true);
  frames(3);
  EXPECT_TRUE(moves().empty());
  frames(1);
  EXPECT_EQ(moves().size(), 1u);
  menu.DisableInput();
  events.clear();
  frames(5);
  EXPECT_TRUE(events.empty());
}

TEST_F(MenuTest, SelectHighlightsAndDeselectReturnsToNormal) {
  column(2, true);
  EXPECT_FALSE(menu.SelectItem(nullptr));
  FrameTimeUnscaled = 0.05f;
  for (int i = 0; i < 5; ++i) {
    menu.Update();
    for (COverlayMenuItem* it : items) it->Update();
  }
  // The default style pulses the current item's colour towards red.
  EXPECT_TRUE(items[0]->highlighted);
  EXPECT_LT(items[0]->props[OVP_COLOUR][1], 1.0f);
  EXPECT_FLOAT_EQ(items[0]->props[OVP_COLOUR][0], 1.0f);
  menu.SelectItem(items[1]);
  EXPECT_FALSE(items[0]->highlighted);
  for (int i = 0; i < 12; ++i) items[0]->Update();
  EXPECT_FLOAT_EQ(items[0]->props[OVP_COLOUR][1], 1.0f);
}

}  // namespace

// Channels over the scripted devices: bindings of every kind of input,
// chords, scaling, edges, repeats, axes, steps and the map operations.
#include "input_fixture.h"

#include <functional>

namespace inputtest {
namespace {

// Each test gets an empty map of eight channel slots. It scripts device states, calls frame() so
// that an update reads them, then checks the fields of its channels; a scripted change does not
// show before that call.
class Channels : public InputTest {
 protected:
  void SetUp() override {
    InputTest::SetUp();
    map = ziCreateMap(8);
    ASSERT_NE(map, nullptr);
  }
  // Zeros ask for the default range and for no rise or fall step. EXPECT is used because ASSERT
  // needs a void function, so a caller still gets the null pointer after a failure.
  ZInputChannel* channel(int32_t type, uint32_t mode = 0, int32_t range = 0, int32_t rise = 0, int32_t fall = 0) {
    ZInputChannel* ch = ziCreateChannel(map, "test", type, mode, range, rise, fall);
    EXPECT_NE(ch, nullptr);
    return ch;
  }
  ZInputMap* map = nullptr;
};

// One channel with one binding. drive scripts the input once the binding is made, and expected is
// the channel value after the next frame(). second is the negative input of a two-code axis, or 0
// for none.
struct BindingCase {
  const char* what;
  int32_t type;
  int32_t range;
  uint32_t code;
  uint32_t second;
  std::function<void()> drive;
  int32_t expected;
};

// The mouse reaches full scale at 150 units and the wheel at 400: -75 gives half of 32760, without
// its sign on an analogue channel, or -500 in a range of 1000, and 120 on the wheel gives 120 *
// 32760 / 400 = 9828. A hat reads its angle as a share of 36000, so 18000 gives 16380. On a
// digital channel the reversed flag picks the negative half of a pad axis.
TEST_F(Channels, BindingsOfEveryKindOfInput) {
  const BindingCase cases[] = {
      {"key", ZINPUTCHANNEL_DIGITAL, 0, ziMakeCode(ZIK_W), 0, [] { piScriptKey(PIK_W, true); }, 32760},
      {"key, own range", ZINPUTCHANNEL_DIGITAL, 1, ziMakeCode(ZIK_SPACE), 0,
       [] { piScriptKey(PIK_SPACE, true); }, 1},
      {"key not pressed", ZINPUTCHANNEL_DIGITAL, 0, ziMakeCode(ZIK_Q), 0, [] {}, 0},
      {"mouse button", ZINPUTCHANNEL_DIGITAL, 0, ziMakeCode(ZIK_MOUSEBUTTON1), 0,
       [] { piScriptMouseButton(1, true); }, 32760},
      {"mouse x, analogue", ZINPUTCHANNEL_ANALOGUE, 0, ziMakeCode(ZIK_MOUSEX), 0,
       [] { piScriptMouseMove(-75, 0, 0); }, 16380},
      {"mouse x, axis of range 1000", ZINPUTCHANNEL_AXIS, 1000, ziMakeCode(ZIK_MOUSEX), 0,
       [] { piScriptMouseMove(-75, 0, 0); }, -500},
      {"wheel, axis", ZINPUTCHANNEL_AXIS, 0, ziMakeCode(ZIK_MOUSEWHEEL), 0,
       [] { piScriptMouseMove(0, 0, 120); }, 9828},
      {"pad button on pad 1", ZINPUTCHANNEL_DIGITAL, 0, ziMakeCode(ZIK_PADBUTTON0 + 5, 1), 0,
       [] { piScriptPadButton(1, 5, true); }, 32760},
      {"pad button on the other pad", ZINPUTCHANNEL_DIGITAL, 0, ziMakeCode(ZIK_PADBUTTON0 + 5, 0), 0,
       [] { piScriptPadButton(1, 5, true); }, 0},
      {"pad axis", ZINPUTCHANNEL_AXIS, 0, ziMakeCode(ZIK_PADX), 0,
       [] { piScriptPadAxis(0, 0, 60000 - 32768); }, 24246},
      {"pad axis, reversed", ZINPUTCHANNEL_AXIS, 0, ziMakeCode(ZIK_PADX, 0, 0, true), 0,
       [] { piScriptPadAxis(0, 0, 60000 - 32768); }, -24246},
      {"pad axis read digitally", ZINPUTCHANNEL_DIGITAL, 0, ziMakeCode(ZIK_PADRZ, 0, 0, true), 0,
       [] { piScriptPadAxis(0, 5, -32768); }, 32760},
      {"pad hat, analogue", ZINPUTCHANNEL_ANALOGUE, 0, ziMakeCode(ZIK_PADHAT0), 0,
       [] { piScriptPadHat(0, 0, 18000); }, 16380},
      {"hat direction", ZINPUTCHANNEL_DIGITAL, 0, ziMakeCode(ZIK_HATRIGHT), 0,
       [] { piScriptPadHat(0, 0, 9000); }, 32760},
      {"alias of a pad axis", ZINPUTCHANNEL_AXIS, 0, ziMakeCode(185), 0,
       [] { piScriptPadAxis(0, 0, 60000 - 32768); }, 24246},
      {"scale 50 on a key", ZINPUTCHANNEL_AXIS, 0, ziMakeCode(ZIK_D, 0, 50), 0,
       [] { piScriptKey(PIK_D, true); }, 16380},
      {"two-code axis, positive", ZINPUTCHANNEL_AXIS, 0, ziMakeCode(ZIK_D), ziMakeCode(ZIK_A),
       [] { piScriptKey(PIK_D, true); }, 32760},
      {"two-code axis, negative", ZINPUTCHANNEL_AXIS, 0, ziMakeCode(ZIK_D), ziMakeCode(ZIK_A),
       [] { piScriptKey(PIK_A, true); }, -32760},
      {"two-code axis, both", ZINPUTCHANNEL_AXIS, 0, ziMakeCode(ZIK_D), ziMakeCode(ZIK_A),
       [] { piScriptKey(PIK_A, true); piScriptKey(PIK_D, true); }, 0},
      {"two-code axis, reversed", ZINPUTCHANNEL_AXIS, 0, ziMakeCode(ZIK_D, 0, 0, true), ziMakeCode(ZIK_A),
       [] { piScriptKey(PIK_D, true); }, -32760},
      {"no device", ZINPUTCHANNEL_DIGITAL, 0, ziMakeCode(ZIK_W, ZINPUT_NODEVICE), 0,
       [] { piScriptKey(PIK_W, true); }, 0},
  };
  for (const BindingCase& c : cases) {
    ZInputChannel* ch = channel(c.type, 0, c.range);
    ASSERT_EQ(ziBindInput(ch, c.code, c.second), 1) << c.what;
    c.drive();
    frame();
    EXPECT_EQ(ch->value, c.expected) << c.what;
    // The table has more cases than the map has slots, so channels kept here would fill it before
    // the end.
    ziDeleteChannel(ch);
    // Release everything for the next case.
    for (uint8_t k : {PIK_W, PIK_SPACE, PIK_D, PIK_A}) piScriptKey(k, false);
    piScriptMouseButton(1, false);
    piScriptPadButton(1, 5, false);
    piScriptPadAxis(0, 0, 0);
    piScriptPadAxis(0, 5, 0);
    piScriptPadHat(0, 0, PI_POV_CENTRED);
    gNow += zkTicksPerSecond;  // lets held mouse movement lapse
    frame();
  }
}

TEST_F(Channels, ChordNeedsEveryKey) {
  ZInputChannel* ch = channel(ZINPUTCHANNEL_DIGITAL);
  // The chord is one binding with two codes. Two separate bindings would let either key work
  // alone.
  ASSERT_EQ(ziBindMultiInput(ch, 2, ziMakeCode(ZIK_LCONTROL), ziMakeCode(ZIK_A)), 1);
  const struct {
    bool control, a;
    int32_t value;
  } cases[] = {{false, false, 0}, {true, false, 0}, {false, true, 0}, {true, true, 32760}};
  for (const auto& c : cases) {
    piScriptKey(PIK_LCONTROL, c.control);
    piScriptKey(PIK_A, c.a);
    frame();
    EXPECT_EQ(ch->value, c.value) << c.control << c.a;
  }
}

TEST_F(Channels, KeyboardStateReadsTheLastUpdate) {
  EXPECT_EQ(ziKeyboardKeyDown(PIK_F11), 0);
  piScriptKey(PIK_F11, true);
  EXPECT_EQ(ziKeyboardKeyDown(PIK_F11), 0);  // not before the update reads it
  frame();
  EXPECT_EQ(ziKeyboardKeyDown(PIK_F11), 1);
  EXPECT_EQ(ziKeyboardKeyDown(PIK_A), 0);
  // Scan codes fit a byte, so -1 and 256 are the nearest numbers outside; they read as not
  // pressed.
  EXPECT_EQ(ziKeyboardKeyDown(-1), 0);
  EXPECT_EQ(ziKeyboardKeyDown(256), 0);
  piScriptKey(PIK_F11, false);
  frame();
  EXPECT_EQ(ziKeyboardKeyDown(PIK_F11), 0);
}

// The first code supplies the value and the second gates it: with the button down the channel
// reads the axis value 24246, not the button's 32760.
TEST_F(Channels, ModifiersGateAnAnalogueInput) {
  ZInputChannel* ch = channel(ZINPUTCHANNEL_ANALOGUE);
  ASSERT_EQ(ziBindMultiInput(ch, 2, ziMakeCode(ZIK_PADX), ziMakeCode(ZIK_PADBUTTON0)), 1);
  piScriptPadAxis(0, 0, 60000 - 32768);
  frame();
  EXPECT_EQ(ch->value, 0);
  piScriptPadButton(0, 0, true);
  frame();
  EXPECT_EQ(ch->value, 24246);
}

// ZINPUT_PADS01 is split at bind time into one binding for pad 0 and one for pad 1, so a single
// call uses two of the six places in a channel.
TEST_F(Channels, PadsZeroAndOneBindTwiceAndASeventhBindingFails) {
  ZInputChannel* ch = channel(ZINPUTCHANNEL_DIGITAL);
  // Turns "test" into "Jest", so the log check below shows that the message takes the name from
  // the channel itself.
  ch->name[0] = 'J';
  ASSERT_EQ(ziBindInput(ch, ziMakeCode(ZIK_PADBUTTON0 + 2, ZINPUT_PADS01), 0), 1);
  ASSERT_EQ(ch->bindingCount, 2);
  EXPECT_EQ(ch->bindings[0].codes[0], ziMakeCode(ZIK_PADBUTTON0 + 2, 0));
  EXPECT_EQ(ch->bindings[1].codes[0], ziMakeCode(ZIK_PADBUTTON0 + 2, 1));
  EXPECT_EQ(ch->bindings[1].codes[1], 0u) << "a zero second code stays zero";
  piScriptPadButton(1, 2, true);
  frame();
  EXPECT_EQ(ch->value, 32760);
  // Two places are taken, so these four make six. The next bind returns 0 and leaves the count
  // alone.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(ziBindInput(ch, ziMakeCode(ZIK_F1 + i), 0), 1);
  EXPECT_EQ(ziBindInput(ch, ziMakeCode(ZIK_F5), 0), 0);
  EXPECT_EQ(ch->bindingCount, 6);
  EXPECT_NE(readLog().find("ziBindInput: Channel 'Jest' is full\n"), std::string::npos);
  EXPECT_EQ(ziBindMultiInput(ch, 1, ziMakeCode(ZIK_F6)), 0);
  EXPECT_NE(readLog().find("ziBindMultiInput: ERROR - Channel is full\n"), std::string::npos);
}

// On an axis channel codes[1] is the negative input, so a multi-binding leaves it 0 and moves the
// codes after the first up one word. Two codes take words 0 and 2, and the count of 3 includes the
// gap.
TEST_F(Channels, MultiBindingOfAnAxisKeepsRoomForTheNegativeInput) {
  ZInputChannel* axis = channel(ZINPUTCHANNEL_AXIS);
  ASSERT_EQ(ziBindMultiInput(axis, 2, ziMakeCode(ZIK_PADX), ziMakeCode(ZIK_PADBUTTON0)), 1);
  const ZInputBinding& b = axis->bindings[0];
  EXPECT_EQ(b.codes[0], ziMakeCode(ZIK_PADX));
  EXPECT_EQ(b.codes[1], 0u);
  EXPECT_EQ(b.codes[2], ziMakeCode(ZIK_PADBUTTON0));
  EXPECT_EQ(b.count, 3u);
  // Six codes cannot move up one place inside six words.
  EXPECT_EQ(ziBindMultiInput(axis, 6, 1u, 2u, 3u, 4u, 5u, 6u), 0);
  EXPECT_NE(readLog().find("ziBindMultiInput: ERROR - Too many inputs\n"), std::string::npos);
  EXPECT_EQ(axis->bindingCount, 1);
  // A digital channel needs no gap for a negative input, so six codes fit here and seven do not.
  ZInputChannel* button = channel(ZINPUTCHANNEL_DIGITAL);
  EXPECT_EQ(ziBindMultiInput(button, 7, 1u, 2u, 3u, 4u, 5u, 6u, 7u), 0);
  EXPECT_EQ(ziBindMultiInput(button, 6, 54u, 55u, 56u, 57u, 58u, 59u), 1);
}

// Value and edge are set in the first update of a press and read 0 while the key stays down. An
// update has to see the release before a new press counts, hence the frame() between the two key
// changes below.
TEST_F(Channels, OneShotFiresOnceWhileHeld) {
  ZInputChannel* ch = channel(ZINPUTCHANNEL_DIGITAL, ZINPUTMODE_ONESHOT);
  ziBindInput(ch, ziMakeCode(ZIK_RETURN), 0);
  piScriptKey(PIK_RETURN, true);
  const int32_t values[] = {32760, 0, 0};
  const int32_t edges[] = {1, 0, 0};
  for (int i = 0; i < 3; ++i) {
    frame();
    EXPECT_EQ(ch->value, values[i]) << i;
    EXPECT_EQ(ch->edge, edges[i]) << i;
  }
  piScriptKey(PIK_RETURN, false);
  frame();
  piScriptKey(PIK_RETURN, true);
  frame();
  EXPECT_EQ(ch->edge, 1) << "a new press fires again";
}

// The default delay is a third of a second and the interval a twentieth. At 60 updates a second
// that is 20 and 3 updates, so edges come at 0, 20, 23, 26 and so on.
TEST_F(Channels, AutoRepeatTiming) {
  for (int32_t type : {ZINPUTCHANNEL_DIGITAL, ZINPUTCHANNEL_AXISHOLD}) {
    ZInputChannel* ch = channel(type, ZINPUTMODE_REPEAT);
    ziBindInput(ch, ziMakeCode(ZIK_DOWN), 0);
    piScriptKey(PIK_DOWN, true);
    std::vector<int> fired;
    for (int i = 0; i < 60; ++i) {
      frame();
      if (ch->edge) fired.push_back(i);
      // Type 4 keeps its value during the pauses; the others read 0 there.
      EXPECT_EQ(ch->value != 0, type == int32_t{ZINPUTCHANNEL_AXISHOLD} || ch->edge == 1) << i;
    }
    std::vector<int> expected = {0, 20};
    for (int i = 23; i < 60; i += 3) expected.push_back(i);
    EXPECT_EQ(fired, expected) << type;
    // The release must reach an update: it takes pressCount back to 0 and lets the next channel
    // type begin with a new press.
    piScriptKey(PIK_DOWN, false);
    frame();
    EXPECT_EQ(ch->pressCount, 0);
    ziDeleteChannel(ch);
  }
}

// Both setters take the delay in milliseconds, but the last argument differs. For
// ziSetChannelRepeat it is an interval in milliseconds, so 100 is a tenth of a second; for
// ziSetChannelRepeatRate it is repeats per second, so 4 is a quarter of a second.
TEST_F(Channels, RepeatRateSetters) {
  ZInputChannel* ch = channel(ZINPUTCHANNEL_DIGITAL, ZINPUTMODE_REPEAT);
  ziSetChannelRepeat(ch, 500, 100);
  EXPECT_EQ(ch->repeatDelay, zkTicksPerSecond / 2);
  EXPECT_EQ(ch->repeatInterval, zkTicksPerSecond / 10);
  ziSetChannelRepeatRate(ch, 250, 4);
  EXPECT_EQ(ch->repeatDelay, zkTicksPerSecond / 4);
  EXPECT_EQ(ch->repeatInterval, zkTicksPerSecond / 4);
  ziSetChannelRepeatRate(ch, 250, 0);  // no repeats: must not divide by zero
  EXPECT_GT(ch->repeatInterval, zkTicksPerSecond);
}

// The value moves by at most 10000 in one update. Turning left from 20000 gives 10000 without the
// snap mode; with it the step starts from 0 and gives -10000.
TEST_F(Channels, RiseStepAndSnapOnReversal) {
  for (bool snap : {false, true}) {
    ZInputChannel* ch = channel(ZINPUTCHANNEL_AXIS, snap ? uint32_t{ZINPUTMODE_SNAPREVERSE} : 0u, 0, 10000);
    ziBindInput(ch, ziMakeCode(ZIK_RIGHT), ziMakeCode(ZIK_LEFT));
    piScriptKey(PIK_RIGHT, true);
    frame();
    EXPECT_EQ(ch->value, 10000);
    frame();
    EXPECT_EQ(ch->value, 20000);
    piScriptKey(PIK_RIGHT, false);
    piScriptKey(PIK_LEFT, true);
    frame();
    EXPECT_EQ(ch->value, snap ? -10000 : 10000) << snap;
    piScriptKey(PIK_LEFT, false);
    frame();
    EXPECT_EQ(ch->value, snap ? -10000 : 10000) << "a rise step without fall step holds";
    ziDeleteChannel(ch);
  }
}

// The reversal belongs to the target, not to the running value. Negating the stored value in each
// update would turn -8000 positive again and make the channel swing. The step after -32000 is cut
// short at -32760.
TEST_F(Channels, ReversedStepChannelSettlesInsteadOfFlipping) {
  ZInputChannel* ch = channel(ZINPUTCHANNEL_ANALOGUE, 0, 0, 8000);
  ziBindInput(ch, ziMakeCode(ZIK_PADX, 0, 0, true), 0);
  piScriptPadAxis(0, 0, 32767);
  const int32_t expected[] = {-8000, -16000, -24000, -32000, -32760, -32760};
  for (int32_t v : expected) {
    frame();
    EXPECT_EQ(ch->value, v);
  }
}

// A rise step of 40000 exceeds the range, so one update reaches 32760. After the release each
// update takes off 10000; from 2760 that would give -7240, so the value stops at 0.
TEST_F(Channels, FallStepReturnsToZeroWithoutCrossing) {
  ZInputChannel* ch = channel(ZINPUTCHANNEL_ANALOGUE, 0, 0, 40000, 10000);
  ziBindInput(ch, ziMakeCode(ZIK_E), 0);
  piScriptKey(PIK_E, true);
  frame();
  EXPECT_EQ(ch->value, 32760);
  piScriptKey(PIK_E, false);
  for (int32_t v : {22760, 12760, 2760, 0, 0}) {
    frame();
    EXPECT_EQ(ch->value, v);
  }
}

// The key is down from the start, but value and edge stay 0 for the two suppressed updates. The
// third treats the held key as a new press, edge included.
TEST_F(Channels, HoldOffSuppressesThenFires) {
  ZInputChannel* ch = channel(ZINPUTCHANNEL_DIGITAL);
  ziBindInput(ch, ziMakeCode(ZIK_F), 0);
  piScriptKey(PIK_F, true);
  ziSuppressChannel(ch, 2);
  EXPECT_EQ(ch->value, 0);
  frame();
  frame();
  EXPECT_EQ(ch->value, 0);
  EXPECT_EQ(ch->edge, 0);
  frame();
  EXPECT_EQ(ch->value, 32760);
  EXPECT_EQ(ch->edge, 1);
}

// Unlike a suppressed channel, a reset one does not fire for a key that is still down. The next
// edge needs one update that sees the key up and a later one that sees it down.
TEST_F(Channels, ResetChannelWaitsForARelease) {
  ZInputChannel* ch = channel(ZINPUTCHANNEL_DIGITAL);
  ziBindInput(ch, ziMakeCode(ZIK_G), 0);
  piScriptKey(PIK_G, true);
  frame();
  EXPECT_EQ(ch->edge, 1);
  ziResetChannel(ch);
  EXPECT_EQ(ch->value, 0);
  frame();
  EXPECT_EQ(ch->edge, 0) << "still held: no new press";
  piScriptKey(PIK_G, false);
  frame();
  piScriptKey(PIK_G, true);
  frame();
  EXPECT_EQ(ch->edge, 1);
}

// Each frame() advances time by 1/60 of a second. The update that sees the press clears the idle
// fields and already counts towards heldTime. The map's shortestIdle follows this channel because
// no other is in the map.
TEST_F(Channels, HeldAndIdleTimes) {
  ZInputChannel* ch = channel(ZINPUTCHANNEL_DIGITAL);
  ziBindInput(ch, ziMakeCode(ZIK_H), 0);
  frame();
  frame();
  EXPECT_EQ(ch->idleUpdates, 2);
  EXPECT_FLOAT_EQ(ch->idleTime, 2.0f / 60.0f);
  EXPECT_FLOAT_EQ(map->shortestIdle, 2.0f / 60.0f);
  piScriptKey(PIK_H, true);
  frame();
  EXPECT_EQ(ch->idleUpdates, 0);
  EXPECT_FLOAT_EQ(ch->idleTime, 0.0f);
  EXPECT_FLOAT_EQ(ch->heldTime, 1.0f / 60.0f);
  EXPECT_FLOAT_EQ(map->shortestIdle, 0.0f);
}

// Disabling clears the value at once, without an update. Enabling does not bring it back: the key
// is still held, yet the value stays 0 until the next update.
TEST_F(Channels, DisabledMapReadsZeroUntilEnabledAndUpdated) {
  ZInputChannel* ch = channel(ZINPUTCHANNEL_DIGITAL);
  ziBindInput(ch, ziMakeCode(ZIK_X), 0);
  piScriptKey(PIK_X, true);
  frame();
  EXPECT_EQ(ch->value, 32760);
  ziEnableMap(map, 0);
  EXPECT_EQ(ch->value, 0);
  frame();
  EXPECT_EQ(ch->value, 0);
  ziEnableMap(map, 1);
  EXPECT_EQ(ch->value, 0);
  frame();
  EXPECT_EQ(ch->value, 32760);
}

// Both channels are bound to the same key, so their values show which map was updated. A null
// focus map brings the game map back into the update.
TEST_F(Channels, FocusMapIsTheOnlyOneUpdated) {
  ZInputMap* gui = ziCreateMap(1);
  ZInputChannel* gameChannel = channel(ZINPUTCHANNEL_DIGITAL);
  ZInputChannel* guiChannel = ziCreateChannel(gui, "Exit", ZINPUTCHANNEL_DIGITAL, 0, 0, 0, 0);
  ziBindInput(gameChannel, ziMakeCode(ZIK_ESCAPE), 0);
  ziBindInput(guiChannel, ziMakeCode(ZIK_ESCAPE), 0);
  ziSetFocusMap(gui);
  EXPECT_EQ(ziGetFocusMap(), gui);
  piScriptKey(PIK_ESCAPE, true);
  frame();
  EXPECT_EQ(guiChannel->value, 32760);
  EXPECT_EQ(gameChannel->value, 0);
  ziSetFocusMap(nullptr);
  frame();
  EXPECT_EQ(gameChannel->value, 32760);
  ziDestroyMap(gui);
  frame();  // the list still walks after a map left it
  EXPECT_EQ(gameChannel->value, 32760);
}

// One slot is enough to follow a slot through its life: taken, refused to a second channel, freed,
// and given out again at the same address.
TEST_F(Channels, MapFullAndSlotReuse) {
  ZInputMap* small = ziCreateMap(1);
  ZInputChannel* first = ziCreateChannel(small, "a name longer than fifteen", ZINPUTCHANNEL_DIGITAL, 0, 0, 0, 0);
  ASSERT_NE(first, nullptr);
  EXPECT_STREQ(first->name, "a name longer t");
  EXPECT_EQ(first->range, 32760);
  EXPECT_EQ(first->repeatDelay, zkTicksPerSecond / 3);
  EXPECT_EQ(first->repeatInterval, zkTicksPerSecond / 20);
  EXPECT_EQ(ziChannelMap(first), small);
  ziBindInput(first, ziMakeCode(ZIK_A), 0);
  EXPECT_EQ(ziCreateChannel(small, "b", ZINPUTCHANNEL_DIGITAL, 0, 0, 0, 0), nullptr);
  EXPECT_NE(readLog().find("ziCreateChannel: ERROR - Map is full\n"), std::string::npos);
  ziDeleteChannel(first);
  EXPECT_EQ(small->used, 0);
  ZInputChannel* again = ziCreateChannel(small, "b", ZINPUTCHANNEL_AXIS, 0, 5, 0, 0);
  EXPECT_EQ(again, first);
  EXPECT_EQ(again->bindingCount, 0) << "a reused slot keeps no bindings";
  ziClearMap(small);
  EXPECT_EQ(small->used, 0);
  EXPECT_EQ(again->type, ZINPUTCHANNEL_FREE);
  EXPECT_EQ(ziResetMap(small), 1);
  ziDestroyMap(small);
}

// The largest int32_t count needs more bytes than 32 bits can express, so the size must not wrap
// to a small block that the heap would grant.
TEST_F(Channels, MapTooLargeForTheHeapIsRefused) {
  EXPECT_EQ(ziCreateMap(0x7FFFFFFF), nullptr);
  EXPECT_NE(readLog().find("ziCreateMap: ERROR - Out of memory\n"), std::string::npos);
  frame();  // the list of maps is untouched
}

// The first binding carries the number of pad 1 and is passed over, so the key pair is reported
// although it was bound second.
TEST_F(Channels, BindingInfo) {
  ZInputChannel* ch = ziCreateChannel(map, "Fire", ZINPUTCHANNEL_AXIS, 0, 0, 0, 0);
  ziBindInput(ch, ziMakeCode(ZIK_PADBUTTON0, 1), ziMakeCode(ZIK_PADBUTTON0 + 1, 1));
  ziBindInput(ch, ziMakeCode(ZIK_D), ziMakeCode(ZIK_A));
  char16_t name[16] = {};
  uint32_t first = 1, second = 1;
  ASSERT_EQ(ziGetBindingInfo(map, 0, name, &first, &second), 1);
  EXPECT_EQ(std::u16string(name), u"Fire");
  EXPECT_EQ(first, uint32_t{ZIK_D}) << "codes with device bits are skipped";
  EXPECT_EQ(second, uint32_t{ZIK_A});
  EXPECT_EQ(ziGetBindingInfo(map, 1, name, &first, nullptr), 0);
  EXPECT_EQ(ziGetBindingInfo(map, -1, nullptr, nullptr, nullptr), 0);
}

// Device numbers sit inside the code words, so changing the pad rewrites the bindings. The swap of
// 0 and 2 leaves the code for pad 1 alone, while setting a device overwrites the number whatever
// it was, up to the sixth word.
TEST_F(Channels, SetAndSwapDevices) {
  ZInputChannel* a = channel(ZINPUTCHANNEL_DIGITAL);
  ZInputChannel* b = channel(ZINPUTCHANNEL_DIGITAL);
  ziBindInput(a, ziMakeCode(ZIK_PADBUTTON0, 0), 0);
  ziBindInput(b, ziMakeCode(ZIK_PADBUTTON0, 1), 0);
  EXPECT_EQ(ziSwapMapDevice(map, 0, 2), 2);
  EXPECT_EQ(a->bindings[0].codes[0], ziMakeCode(ZIK_PADBUTTON0, 2));
  EXPECT_EQ(b->bindings[0].codes[0], ziMakeCode(ZIK_PADBUTTON0, 1));
  EXPECT_EQ(a->bindings[0].codes[1], ziMakeCode(0, 2)) << "unused code words move along";
  EXPECT_EQ(ziSetChannelDevice(b, 3), 1);
  EXPECT_EQ(b->bindings[0].codes[0], ziMakeCode(ZIK_PADBUTTON0, 3));
  EXPECT_EQ(b->bindings[0].codes[5], ziMakeCode(0, 3));
  // Both channels now listen to pad 1. Their unused words hold a device number without an input,
  // and the values below show that such words do not block the binding as missing chord keys
  // would.
  EXPECT_EQ(ziSetMapDevice(map, 1), 2);
  piScriptPadButton(1, 0, true);
  frame();
  EXPECT_EQ(a->value, 32760);
  EXPECT_EQ(b->value, 32760);
  EXPECT_EQ(ziSwapChannelDevice(a, 1, 0), 1);
  frame();
  EXPECT_EQ(a->value, 0);
}

}  // namespace
}  // namespace inputtest

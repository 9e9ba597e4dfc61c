// The value of every kind of input code, read from the scripted devices.
#include "input_fixture.h"

namespace inputtest {
namespace {

// The poll at the end of SetUp turns this script into the state that the tests read. A test that
// needs other input changes the script and polls again, and must allow for the keys, buttons and
// movement already set here.
class Codes : public InputTest {
 protected:
  void SetUp() override {
    InputTest::SetUp();
    piScriptKey(PIK_W, true);
    piScriptKey(PIK_RCONTROL, true);
    piScriptMouseButton(0, true);
    piScriptMouseMove(150, -101, 400);
    piScriptPadButton(0, 3, true);
    piScriptPadAxis(0, 0, 60000 - 32768);  // X: 60000 in the default 0..65535 range
    piScriptPadAxis(0, 1, -32768);         // Y: fully up
    piScriptPadHat(0, 0, 4500);
    zPollInputDevices();
  }
};

// type is the way of reading, result the return value and value the number written out. Result 1
// with value 0 is an input at rest or without a device; result 0 means that the number names no
// input.
struct CodeCase {
  const char* what;
  uint32_t code;
  int type;
  int result;
  int32_t value;
};

// D gives 0 or 32760, A the size without its sign and S the signed value. For mouse y at -101 they
// read 0, 22058 and -22058.
constexpr int D = ZINPUT_READDIGITAL, A = ZINPUT_READABSOLUTE, S = ZINPUT_READSIGNED;

TEST_F(Codes, TableOfCodes) {
  // Scale is a percentage, and a key is not clamped: 32760 * 1023 / 100 gives 335134. The wheel at
  // 200 would give 65520 and is cut to 32767. A hat at 4500 reads 4500 * 32760 / 36000 = 4095, and
  // a centred one reads 32761, above what an angle below 36000 can give.
  const CodeCase cases[] = {
      {"key down", ziMakeCode(ZIK_W), S, 1, 32760},
      {"key up", ziMakeCode(ZIK_S), S, 1, 0},
      {"right control", ziMakeCode(ZIK_RCONTROL), D, 1, 32760},
      {"scale 50", ziMakeCode(ZIK_W, 0, 50), S, 1, 16380},
      {"scale 1023", ziMakeCode(ZIK_W, 0, 1023), S, 1, 335134},
      {"device bits ignored by keys", ziMakeCode(ZIK_W, 3), S, 1, 32760},
      {"no device reads 0", ziMakeCode(ZIK_W, ZINPUT_NODEVICE), S, 1, 0},
      {"mouse button 0", ziMakeCode(ZIK_MOUSEBUTTON0), D, 1, 32760},
      {"mouse button 1", ziMakeCode(ZIK_MOUSEBUTTON1), D, 1, 0},
      {"mouse x", ziMakeCode(ZIK_MOUSEX), S, 1, 32760},
      {"mouse x digital", ziMakeCode(ZIK_MOUSEX), D, 1, 32760},
      {"mouse y signed", ziMakeCode(ZIK_MOUSEY), S, 1, -22058},
      {"mouse y absolute", ziMakeCode(ZIK_MOUSEY), A, 1, 22058},
      {"mouse y digital, positive half", ziMakeCode(ZIK_MOUSEY), D, 1, 0},
      {"mouse y digital, negative half", ziMakeCode(ZIK_MOUSEY, 0, 0, true), D, 1, 32760},
      {"wheel", ziMakeCode(ZIK_MOUSEWHEEL), S, 1, 32760},
      {"wheel scaled past the clamp", ziMakeCode(ZIK_MOUSEWHEEL, 0, 200), S, 1, 32767},
      {"pad 0 button 3", ziMakeCode(ZIK_PADBUTTON0 + 3), D, 1, 32760},
      {"pad 1 button 3", ziMakeCode(ZIK_PADBUTTON0 + 3, 1), D, 1, 0},
      {"pad 2 is not there", ziMakeCode(ZIK_PADBUTTON0 + 3, 2), D, 1, 0},
      {"pad x past the dead zone", ziMakeCode(ZIK_PADX), S, 1, 24246},
      {"pad x digital", ziMakeCode(ZIK_PADX), D, 1, 32760},
      {"pad y signed", ziMakeCode(ZIK_PADY), S, 1, -32758},
      {"pad y absolute", ziMakeCode(ZIK_PADY), A, 1, 32758},
      {"pad y digital", ziMakeCode(ZIK_PADY), D, 1, 0},
      {"pad y digital, negative half", ziMakeCode(ZIK_PADY, 0, 0, true), D, 1, 32760},
      {"pad z at rest", ziMakeCode(ZIK_PADZ), S, 1, 0},
      {"pad rx not on the pad", ziMakeCode(ZIK_PADRX), S, 1, 0},
      {"hat angle", ziMakeCode(ZIK_PADHAT0), S, 1, 4095},
      {"hat digital", ziMakeCode(ZIK_PADHAT0), D, 1, 32760},
      {"hat centred", ziMakeCode(ZIK_PADHAT0, 1), S, 1, 32761},
      {"hat up (diagonal)", ziMakeCode(ZIK_HATUP), D, 1, 32760},
      {"hat right (diagonal)", ziMakeCode(ZIK_HATRIGHT), D, 1, 32760},
      {"hat down", ziMakeCode(ZIK_HATDOWN), D, 1, 0},
      {"hat left", ziMakeCode(ZIK_HATLEFT), D, 1, 0},
      {"alias 163 is pad button 15", ziMakeCode(163), D, 1, 0},
      {"alias 167 is pad x", ziMakeCode(167), S, 1, 24246},
      {"alias 185 is pad x", ziMakeCode(185), S, 1, 24246},
      {"alias 189 stays hat up", ziMakeCode(189), D, 1, 32760},
      {"alias 211 is pad x", ziMakeCode(211), S, 1, 24246},
      {"alias 194 is pad button 11", ziMakeCode(194), D, 1, 0},
      {"alias 197 is pad button 3", ziMakeCode(197), D, 1, 32760},
      {"alias 200 is pad button 1", ziMakeCode(200), D, 1, 0},
      {"alias 207 is no input", ziMakeCode(207), D, 0, 0},
      {"alias 221 is no input", ziMakeCode(221), D, 0, 0},
  };
  for (const CodeCase& c : cases) {
    // Starting at -1 exposes a read that stores nothing; a failed read has to store 0 as well.
    int32_t v = -1;
    EXPECT_EQ(zReadInputCode(c.code, c.type, &v), c.result) << c.what;
    EXPECT_EQ(v, c.value) << c.what;
  }
}

// Several of these numbers sit right beside a valid range, such as 53 before the first key number
// 54 and 161 after the last one, 160.
TEST_F(Codes, NumbersThatNameNoInputFail) {
  for (uint32_t key : {0u, 1u, 8u, 9u, 52u, 53u, 161u, 162u, 183u, 184u, 205u, 206u, 227u, 228u, 255u}) {
    int32_t v = -1;
    EXPECT_EQ(zReadInputCode(key, S, &v), 0) << key;
    EXPECT_EQ(v, 0) << key;
  }
}

TEST_F(Codes, EveryKeyNumberReadsItsScanCode) {
  // Each key number reads exactly its own key; the numbers are a file format.
  const struct {
    uint32_t key;
    uint8_t scan;
  } spot[] = {{54, 0x01}, {64, 0x0B}, {69, 0x1E}, {94, 0x2C}, {97, 0x1C}, {103, 0x9D}, {107, 0xB8},
              {111, 0x39}, {122, 0x57}, {126, 0x66}, {130, 0x52}, {139, 0x49}, {144, 0xB5}, {145, 0x9C},
              {146, 0xB7}, {147, 0xC5}, {154, 0xC8}, {157, 0xCD}, {160, 0xDD}};
  for (const auto& s : spot) EXPECT_EQ(ziKeyScanCode(s.key), s.scan) << s.key;
  // SetUp left these two keys down, and they would read as pressed while other keys are tested.
  piScriptKey(PIK_W, false);
  piScriptKey(PIK_RCONTROL, false);
  for (uint32_t key = ZIK_FIRSTKEY; key <= ZIK_LASTKEY; ++key) {
    uint8_t scan = ziKeyScanCode(key);
    ASSERT_NE(scan, 0) << key;
    EXPECT_EQ(ziKeyNumberFromScanCode(scan), key);
    piScriptKey(scan, true);
    zPollInputDevices();
    // Reading back the whole key range for each press catches two key numbers that share a scan
    // code.
    for (uint32_t other = ZIK_FIRSTKEY; other <= ZIK_LASTKEY; ++other)
      ASSERT_EQ(read(other, D), other == key ? 32760 : 0) << key << " against " << other;
    piScriptKey(scan, false);
  }
  EXPECT_EQ(ziKeyScanCode(53), 0);
  EXPECT_EQ(ziKeyScanCode(161), 0);
  EXPECT_EQ(ziKeyNumberFromScanCode(0x56), 0u);
}

// A digital read needs more than 100 units of movement, so 100 is no press and 101 is one. The
// reversed flag picks the negative side: -101 counts with it and reads 0 without it.
TEST_F(Codes, MouseDigitalThresholds) {
  const struct {
    int32_t move;
    bool negative;
    int32_t digital;
  } cases[] = {{100, false, 0}, {101, false, 32760}, {-100, true, 0}, {-101, true, 32760}, {-101, false, 0}};
  for (const auto& c : cases) {
    zPollInputDevices();  // take what earlier cases moved
    piScriptMouseMove(c.move, 0, 0);
    zPollInputDevices();
    EXPECT_EQ(read(ziMakeCode(ZIK_MOUSEX, 0, 0, c.negative), D), c.digital) << c.move;
    gNow += zkTicksPerSecond;  // let the held movement lapse
    zPollInputDevices();
  }
}

// The hold runs from the last movement, not from the last poll. The poll at 39 ms must not restart
// it: 2 ms later the movement is 41 ms old and reads 0.
TEST_F(Codes, StillMouseKeepsItsLastMovementFor40Ms) {
  zPollInputDevices();
  EXPECT_EQ(read(ziMakeCode(ZIK_MOUSEX)), 32760) << "within 40 ms the last movement stands";
  gNow += zkTicksPerSecond * 39 / 1000;
  zPollInputDevices();
  EXPECT_EQ(read(ziMakeCode(ZIK_MOUSEX)), 32760);
  gNow += zkTicksPerSecond * 2 / 1000;
  zPollInputDevices();
  EXPECT_EQ(read(ziMakeCode(ZIK_MOUSEX)), 0) << "after 40 ms a still mouse reads still";
}

// The 40 ms hold covers movement alone. After 10 ms the button changes still come through, and so
// does the wheel: -120 * 32760 / 400 = -9828.
TEST_F(Codes, ButtonsAndWheelOfAStillMouseAreNeverHeldBack) {
  zPollInputDevices();
  piScriptMouseButton(0, false);
  piScriptMouseButton(2, true);
  piScriptMouseMove(0, 0, -120);
  gNow += zkTicksPerSecond / 100;
  zPollInputDevices();
  EXPECT_EQ(read(ziMakeCode(ZIK_MOUSEBUTTON0), D), 0);
  EXPECT_EQ(read(ziMakeCode(ZIK_MOUSEBUTTON2), D), 32760);
  EXPECT_EQ(read(ziMakeCode(ZIK_MOUSEWHEEL)), -9828) << "a notch within 40 ms of the last refresh";
}

// Offsets up to 11468 from the centre 32767 count as rest, and the remainder is stretched over the
// half-range again. For 60000 the remainder is 60000 - 32767 - 11468 = 15765; times 32768 / 21300
// that is 24252, so the axis reads 57019. 21299 lies exactly on the edge and reads as the centre.
TEST_F(Codes, DeadZoneAndDigitalThresholdOfPadAxes) {
  const struct {
    int32_t state;  // in the default 0..65535 range
    int32_t axis;   // after the dead zone
  } zone[] = {{60000, 57019}, {65535, 65535}, {40000, 32767}, {32767, 32767}, {21299, 32767}, {0, 1}};
  for (const auto& z : zone) {
    piScriptPadAxis(0, 0, z.state - 32768);
    zPollInputDevices();
    EXPECT_EQ(zInputState.padAxes[0][0], z.axis) << z.state;
  }
  const ZInputDevice& pad = zInputState.devices[0];
  EXPECT_EQ(pad.axisCentre[0], 32767);
  EXPECT_EQ(pad.axisHalfRange[0], 32768);
  EXPECT_EQ(pad.axisDeadZone[0], 11468);
  // 25 % of the half-range (8190 once scaled) is no press; the next value
  // the stretched axis can take is.
  piScriptPadAxis(0, 0, 49561 - 32768);
  zPollInputDevices();
  EXPECT_EQ(read(ziMakeCode(ZIK_PADX)), 8190);
  EXPECT_EQ(read(ziMakeCode(ZIK_PADX), D), 0);
  EXPECT_EQ(read(ziMakeCode(ZIK_PADX, 0, 0, true), D), 0);
  piScriptPadAxis(0, 0, 49562 - 32768);
  zPollInputDevices();
  EXPECT_EQ(read(ziMakeCode(ZIK_PADX)), 8192);
  EXPECT_EQ(read(ziMakeCode(ZIK_PADX), D), 32760);
  EXPECT_EQ(read(ziMakeCode(ZIK_PADX, 0, 0, true), D), 0) << "the negative half of a positive push";
  // The centre is 32767, not 32768, so plain negation would miss the mirror point. The extra -2
  // gives state 15972, which is 16795 below the centre, just as 49562 is 16795 above it.
  piScriptPadAxis(0, 0, -(49562 - 32768) - 2);
  zPollInputDevices();
  EXPECT_EQ(read(ziMakeCode(ZIK_PADX, 0, 0, true), D), 32760);
}

// A direction matches its own angle and the two diagonals beside it, with no tolerance: 4500 is
// both up and right, while 1000 is close to up and matches none.
TEST_F(Codes, HatDirectionsAcceptOnlyTheirThreeAngles) {
  const struct {
    uint32_t pov;
    bool up, down, left, right;
  } cases[] = {
      {0, true, false, false, false},        {4500, true, false, false, true},
      {9000, false, false, false, true},     {13500, false, true, false, true},
      {18000, false, true, false, false},    {22500, false, true, true, false},
      {27000, false, false, true, false},    {31500, true, false, true, false},
      {1000, false, false, false, false},    {PI_POV_CENTRED, false, false, false, false},
  };
  for (const auto& c : cases) {
    piScriptPadHat(0, 0, c.pov);
    zPollInputDevices();
    // A bare number works as a code for device 0, unscaled and not reversed.
    EXPECT_EQ(read(ZIK_HATUP, D) != 0, c.up) << c.pov;
    EXPECT_EQ(read(ZIK_HATDOWN, D) != 0, c.down) << c.pov;
    EXPECT_EQ(read(ZIK_HATLEFT, D) != 0, c.left) << c.pov;
    EXPECT_EQ(read(ZIK_HATRIGHT, D) != 0, c.right) << c.pov;
  }
}

}  // namespace
}  // namespace inputtest

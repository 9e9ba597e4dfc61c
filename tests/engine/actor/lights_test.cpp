// Lights: the two rings and the enable limit, device indices, colours and the
// lighting evaluated on the processor.
#include <cmath>

#include "actor_test_support.h"
#include "engine/display/zdisplay.h"

namespace {

// Creates lights, moves them between the enabled and disabled rings and compares the lighting
// evaluated for a point and a normal with sums worked out by hand. Lights and the device limit are
// global state, so the fixture records each light it makes and deletes them, then restores the
// limit before the base teardown. A test that deletes a recorded light itself must also take it
// off that record.
class LightsTest : public atest::ActorTest {
 protected:
  void TearDown() override {
    for (ZLight* l : made_) zaDeleteLight(l);
    zdDeviceLightLimit = savedLimit_;
    ActorTest::TearDown();
  }
  ZLight* Make() {
    ZLight* l = zaCreateLight(nullptr, 0);
    if (l) made_.push_back(l);
    return l;
  }
  std::vector<ZLight*> made_;
  // Initialised when the fixture is constructed, which is before a test body can change the limit.
  int32_t savedLimit_ = zdDeviceLightLimit;
};

TEST_F(LightsTest, EnablingStopsAtTheLimitUntilALightIsDisabled) {
  zdDeviceLightLimit = 8;
  ZLight* lights[9];
  for (ZLight*& l : lights) {
    l = Make();
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->flags, ZLIGHTFLAG_ALLOCATED);
  }
  for (int i = 0; i < 8; ++i) zaEnableLight(lights[i], 1);
  EXPECT_EQ(zaGetEnabledLightCount(), 8);
  zaEnableLight(lights[8], 1);
  EXPECT_TRUE(Logged("zaEnableLight: ERROR - max of 8 lights already active\n")) << Log();
  EXPECT_FALSE(lights[8]->flags & ZLIGHTFLAG_ENABLED);
  int disabled = 0;
  for (ZLight* l = zaFirstLight(0); l; l = zaNextLight(l)) ++disabled;
  EXPECT_EQ(disabled, 1) << "the refused light stays in the disabled ring";

  // Nine lights exist and eight are enabled; disabling one opens the place that the refused light
  // then takes.
  zaEnableLight(lights[3], 0);
  zaEnableLight(lights[8], 1);
  EXPECT_TRUE(lights[8]->flags & ZLIGHTFLAG_ENABLED);
  int enabled = 0;
  for (ZLight* l = zaFirstLight(1); l; l = zaNextLight(l)) ++enabled;
  EXPECT_EQ(enabled, 8);
}

TEST_F(LightsTest, DeviceIndicesAreReusedAndColoursStoredDoubled) {
  ZLight* a = Make();
  ZLight* b = Make();
  EXPECT_EQ(a->deviceIndex, 0);
  EXPECT_EQ(b->deviceIndex, 1);
  EXPECT_EQ(a->red, 127) << "creation colour is not doubled";
  EXPECT_FLOAT_EQ(a->parameter, 0.5f);
  zaDeleteLight(a);
  // Without this TearDown would delete the same light a second time.
  made_.erase(made_.begin());
  ZLight* c = Make();
  EXPECT_EQ(c->deviceIndex, 0);
  zaSetLightColour(c, 64, 64, 64);
  EXPECT_EQ(c->red, 128);
  EXPECT_EQ(c->blue, 128);

  ZLight mine;
  ASSERT_EQ(zaCreateLight(&mine, 0x100), &mine);
  EXPECT_EQ(mine.flags, 0x100u) << "a caller's record is not marked allocated";
  EXPECT_EQ(mine.deviceIndex, 2);
  // The record is on the stack and linked into a ring, so it must be unlinked before the function
  // returns.
  zaDeleteLight(&mine);
}

TEST_F(LightsTest, EvaluatedLightingByType) {
  zaSetAmbientLight(10, 20, 30);
  const ZVector up{0, 1, 0, 0};
  const ZVector origin{0, 0, 0, 1};
  int colour[3];

  ZLight* point = Make();
  const ZVector above{0, 2, 0, 1};
  zaSetPointLight(point, &above, 0.5f);
  zaSetLightColour(point, 50, 50, 50);
  zaEnableLight(point, 1);
  zaEvaluateLighting(&origin, &up, colour);
  EXPECT_EQ(colour[0], 10 + 100) << "facing, at distance 2 with attenuation 0.5: factor 1";
  zaEvaluateLighting(&above, &up, colour);
  EXPECT_EQ(colour[1], 20 + 100) << "at the light's position: the full colour";
  // Switched off so that the spot light's share can be read against the ambient level alone.
  zaEnableLight(point, 0);

  ZLight* spot = Make();
  const ZVector target{0, 0, 0, 1};
  zaSetSpotLight(spot, &above, &target, 0.5f, 0.5f);
  zaSetLightColour(spot, 50, 50, 50);
  zaEnableLight(spot, 1);
  const ZVector outside{3, 0, 0, 1};
  // Seen from the light at (0, 2, 0), this point lies about 56 degrees off the downward axis,
  // since atan(3 / 2) is 0.98 radians.
  zaEvaluateLighting(&outside, &up, colour);
  EXPECT_EQ(colour[2], 30) << "outside the cone: ambient only";
  zaEvaluateLighting(&origin, &up, colour);
  EXPECT_EQ(colour[2], 30 + 100) << "on the axis: the full factor";

  ZLight* sun = Make();
  const ZVector down{0, -2, 0, 0};
  // The direction is stored normalised, -2 becoming -1, and the position's w of 0 sets it apart
  // from a light with a place.
  zaSetDirectionalLight(sun, &down);
  EXPECT_FLOAT_EQ(sun->vector.y, -1.0f);
  EXPECT_FLOAT_EQ(sun->position.w, 0.0f);
}

}  // namespace

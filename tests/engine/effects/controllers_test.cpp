// Camera controllers: bindings, turning, moving, orbit distance limits.
#include <gtest/gtest.h>

#include <cmath>

#include "effects_test_support.h"
#include "engine/effects/teffects.h"

namespace {

class Controllers : public etest::LinkTest {
 protected:
  void SetUp() override {
    LinkTest::SetUp();
    zaInitCameras();
  }
  void TearDown() override {
    // The controllers are locals of the test bodies and are destroyed before this runs, so
    // clearing the pointer keeps one of their cameras from staying active into the next test.
    zaSetActiveCamera(nullptr);
    LinkTest::TearDown();
  }
};

TEST(AngleWrap, StaysWithinOneTurn) {
  // One turn is 6.2831855: 6.3 loses a turn and becomes about 0.0168, -0.1 gains one, and values
  // already in range pass through unchanged.
  const struct {
    float in, out;
  } cases[] = {{6.3f, 6.3f - 6.2831855f}, {-0.1f, 6.1831855f}, {3.0f, 3.0f}, {0.0f, 0.0f}};
  for (const auto& c : cases) EXPECT_FLOAT_EQ(zeWrapAngle(c.in), c.out) << c.in;
}

TEST_F(Controllers, BindInputMakesOneMapAndRebindsIt) {
  CZFlyCameraController fly;
  fly.BindInput(-1);
  ASSERT_NE(fly.Channel(0), nullptr);
  ZInputMap* map = ziChannelMap(fly.Channel(0));
  for (int i = 0; i < 6; ++i) {
    ASSERT_NE(fly.Channel(i), nullptr) << i;
    EXPECT_EQ(fly.Channel(i)->bindingCount, 1) << i;  // the keyboard only
  }
  EXPECT_STREQ(fly.Channel(2)->name, "ForwardBack");
  EXPECT_EQ(fly.Channel(2)->bindings[0].codes[0], 154u);
  EXPECT_EQ(fly.Channel(2)->bindings[0].codes[1], 155u);
  EXPECT_EQ(fly.Channel(4)->type, 1);

  fly.BindInput(1);  // the same map, bound afresh with pad 1
  EXPECT_EQ(ziChannelMap(fly.Channel(0)), map);
  // Still six channels: binding again reuses them instead of appending six more.
  EXPECT_EQ(map->used, 6);
  EXPECT_EQ(fly.Channel(0)->bindingCount, 4);
  EXPECT_EQ(fly.Channel(2)->bindings[1].codes[0], 0x1AAu | 0x10000u);

  CZOrbitCameraController orbit;
  orbit.BindInput(0);
  EXPECT_EQ(ziChannelMap(orbit.Channel(0))->used, 5);
  EXPECT_EQ(orbit.Channel(2)->bindings[1].codes[0], 0xAAu);
  EXPECT_EQ(orbit.Channel(3)->bindings[3].codes[0], 0xDEu);
}

TEST_F(Controllers, FlyMovesAlongItsHeadingTurboFirst) {
  CZFlyCameraController fly;
  fly.BindInput(-1);
  // The tests write channel values directly in place of polled input. 32760 is full deflection,
  // which at the default speed moves 1 unit in a step of 1.0.
  fly.Channel(2)->value = 32760;  // full forward
  fly.Update(1.0f);
  EXPECT_NEAR(fly.Position().z, 1.0f, 1e-5f);
  fly.Channel(4)->value = 1;  // Turbo and Slow together: Turbo wins
  fly.Channel(5)->value = 1;
  fly.Update(1.0f);
  // Turbo covers 5 units in the step, so 1 + 5 = 6.
  EXPECT_NEAR(fly.Position().z, 6.0f, 1e-4f);
  fly.Channel(4)->value = 0;
  fly.Update(1.0f);
  // Slow alone covers 0.2 units: 6 + 0.2 = 6.2.
  EXPECT_NEAR(fly.Position().z, 6.2f, 1e-4f);

  // Turning: UpDown at full for one step turns by 0.5 rad (inverted with flag 0x1).
  fly.Channel(2)->value = 0;
  fly.Channel(5)->value = 0;
  fly.Channel(1)->value = 32760;
  fly.Update(1.0f);
  EXPECT_NEAR(fly.Angles()[0], 0.5f, 1e-5f);
  fly.Setup(0, 0, 0, 0, 0, 0, 1.0f, CZFlyCameraController::INVERTUPDOWN, 0.5f);
  // Setup put the angles back to 0 and channel 1 still holds full deflection, so this step turns
  // by -0.5, which wraps to about 5.783.
  fly.Update(1.0f);
  EXPECT_NEAR(fly.Angles()[0], 6.2831855f - 0.5f, 1e-5f);
  // The camera looks along the angles in order code 2.
  EXPECT_EQ(fly.Camera()->target.kind, uint32_t(ZCAMERASPEC_ANGLES));
  EXPECT_EQ(fly.Camera()->target.order, 2);
  EXPECT_FLOAT_EQ(fly.Camera()->target.x, fly.Angles()[0]);
  EXPECT_EQ(fly.Camera()->position.pointer, &fly.Position());

  // Strafing after a quarter turn about y moves along z instead of x.
  fly.Setup(0, 0, 0, 0, 1.5707964f, 0, 32760.0f, 0, 0.5f);
  fly.Channel(1)->value = 0;
  fly.Channel(3)->value = 1;
  fly.Update(1.0f);
  EXPECT_NEAR(fly.Position().x, 0.0f, 1e-4f);
  EXPECT_NEAR(std::fabs(fly.Position().z), 1.0f, 1e-4f);
}

TEST_F(Controllers, OrbitKeepsItsDistanceWithinTheLimits) {
  CZOrbitCameraController orbit;
  EXPECT_EQ(orbit.Camera()->position.z, -100.0f);
  orbit.BindInput(-1);
  orbit.Setup(10, 0, 0, 0, 0, nullptr, 32760.0f, 0);
  EXPECT_EQ(orbit.Camera()->target.x, 10.0f);
  // Sets the distance to 50 with limits 20 and 80. The next step asks for 50 - 40 = 10, which is
  // below the minimum.
  orbit.SetDistanceLimits(50, 20, 80);
  orbit.Channel(2)->value = 40;  // closer by 40 a step
  orbit.Update(1.0f);
  EXPECT_FLOAT_EQ(orbit.Distance(), 20.0f);  // clamped to the minimum
  EXPECT_FLOAT_EQ(orbit.Camera()->position.x, 10.0f);
  EXPECT_FLOAT_EQ(orbit.Camera()->position.z, -20.0f);
  // Asks for 20 + 1000 = 1020, so the maximum applies.
  orbit.Channel(2)->value = -1000;
  orbit.Update(1.0f);
  EXPECT_FLOAT_EQ(orbit.Distance(), 80.0f);

  orbit.Channel(2)->value = 0;
  orbit.Channel(0)->value = 32760;
  orbit.Update(1.0f);
  EXPECT_NEAR(orbit.Angles()[1], 0.5f, 1e-5f);
  orbit.Setup(0, 0, 0, 0, 0, nullptr, 1.0f, CZOrbitCameraController::REVERSE);
  // Channel 0 is still at full deflection, so REVERSE turns the angle from 0 to -0.5, wrapped into
  // one turn.
  orbit.Update(1.0f);
  EXPECT_NEAR(orbit.Angles()[1], 6.2831855f - 0.5f, 1e-5f);
  orbit.SetRoll(0.25f);
  // A step of zero length adds no turn but still writes the roll to the camera.
  orbit.Update(0.0f);
  EXPECT_FLOAT_EQ(orbit.Camera()->position.extra, 0.25f);

  // Activate returns the camera that was active before, none here.
  EXPECT_EQ(orbit.Activate(), nullptr);
  EXPECT_EQ(zaGetActiveCamera(), orbit.Camera());
}

}  // namespace

namespace {

TEST_F(Controllers, SplashAndRenderCameraLendTheActiveCameraBack) {
  CZOrbitCameraController orbit;
  orbit.Activate();
  {
    // The inner scope matters: the camera is handed back by the time the splash has been
    // destroyed.
    CZAnimSplash splash(nullptr, new CZAnimSplashGridShape(1, 1, 0));
    ASSERT_EQ(splash.Start(), 1);
    EXPECT_EQ(zaGetActiveCamera(), nullptr);
  }
  EXPECT_EQ(zaGetActiveCamera(), orbit.Camera());
  CZRenderTextureCamera projector(0, 32, 32, 0, 32);
  projector.BeginRender(0);
  EXPECT_EQ(zaGetActiveCamera(), nullptr);
  // BeginRender took the active camera away, so it needs this matching call to bring it back.
  projector.EndRender(0);
  EXPECT_EQ(zaGetActiveCamera(), orbit.Camera());
}

}  // namespace

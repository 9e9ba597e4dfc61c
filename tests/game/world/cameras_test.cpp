// Cameras: the manager's switches, shakes and pauses, the fixed view of a
// placed camera, and the developer's free camera taking the view and giving
// it back.
#include <cmath>
#include <gtest/gtest.h>

#include "engine/actor/zactor.h"
#include "engine/display/view.h"
#include "engine/effects/teffects.h"
#include "engine/input/zinput.h"
#include "game/devtools/debug.h"
#include "game/shell/gamesettings.h"
#include "game/shell/gamestate.h"
#include "game/shell/gamestatestack.h"
#include "game/world/camera.h"
#include "platform/input/input.h"
#include "shell_fixture.h"

namespace {

// Drives a global camera manager, made anew for each test, through its public calls and then reads
// the state those calls leave in the manager and the cameras. Tests that install a camera hand the
// manager null at the end, because the cameras are locals or are deleted by hand and must not
// outlive their use as the current one. The flight tests also build their own debug object:
// setting its flag only requests a change, and the manager's next update carries it out.
class Cameras : public shelltest::ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    TheCameraManager = new CameraManager;
  }
  void TearDown() override {
    delete TheCameraManager;
    TheCameraManager = nullptr;
    ShellTest::TearDown();
  }
};

// Records its activations.
class CountingCamera : public GameCamera {
 public:
  CountingCamera() : GameCamera(nullptr) {}
  // Only counts; the base activation is not called, so these cameras leave the engine's active
  // camera alone.
  void Activate() override { ++activated; }
  void Deactivate() override { ++deactivated; }
  int activated = 0, deactivated = 0;
};

TEST_F(Cameras, SettingAndSwitching) {
  CountingCamera a, b;
  TheCameraManager->SetCamera(&a);
  // Setting the current camera again takes it down and puts it up once more, hence two activations
  // but one deactivation.
  TheCameraManager->SetCamera(&a);
  EXPECT_EQ(a.activated, 2) << "setting the current camera again reactivates it";
  EXPECT_EQ(a.deactivated, 1);
  a.SetView(ZVector{1, 2, 3, 1}, ZVector{4, 5, 6, 1});
  TheCameraManager->SwitchCamera(&a);
  EXPECT_EQ(a.activated, 2) << "switching to the current camera changes nothing";
  // b is given no view of its own, so the 3 and the 4 checked below have to come from a.
  TheCameraManager->SwitchCamera(&b);
  EXPECT_EQ(TheCameraManager->current, &b);
  EXPECT_FLOAT_EQ(b.position.z, 3.0f) << "the new view starts where the old one was";
  EXPECT_FLOAT_EQ(b.target.x, 4.0f);
  TheCameraManager->locked = 1;
  TheCameraManager->SetCamera(&a);
  EXPECT_EQ(TheCameraManager->current, &b) << "a locked manager keeps its camera";
  // Unlocked first, since the lock that just refused a could refuse the null too and leave the
  // manager pointing at a local.
  TheCameraManager->locked = 0;
  TheCameraManager->SetCamera(nullptr);
}

TEST_F(Cameras, ShakesRunDownButNotWhilePausedOrDisabled) {
  GameStateRequest r;
  GameState owner(&r, "owner");
  GameCamera camera(&owner);
  TheCameraManager->SetCamera(&camera);
  // With no amplitude the offset stays 0, so the remaining time alone shows whether an update
  // reached the camera.
  camera.Shake(0.0f, 1.0f);
  TheCameraManager->Update();
  EXPECT_LT(camera.shakeTime, 1.0f) << "a shake of amplitude 0 still runs down";
  EXPECT_FLOAT_EQ(camera.shakePositionOffset.x, 0.0f);
  const float left = camera.shakeTime;
  owner.paused = 1;
  TheCameraManager->Update();
  EXPECT_FLOAT_EQ(camera.shakeTime, left) << "a paused owner stops the camera's update";
  // The pause is lifted before the flags are cleared, so only the flags can explain the second
  // standstill.
  owner.paused = 0;
  camera.flags = 0;
  TheCameraManager->Update();
  EXPECT_FLOAT_EQ(camera.shakeTime, left) << "a disabled camera is not updated";
  TheCameraManager->SetCamera(nullptr);
  owner.camera = nullptr;
}

TEST_F(Cameras, AFixedCameraLooksAlongItsNodesTurn) {
  FixedViewCamera camera(nullptr);
  camera.m_position = ZVector{10, 20, 30, 1};
  // The unturned view runs along -z: the half turn carries (0, 0, -1) to (0, 0, 1), which puts the
  // target at z = 30 + 1 = 31.
  camera.m_rotation = ZQuaternion{0, 1, 0, 0};  // half a turn about y
  camera.Resolve(nullptr, 0);
  EXPECT_FLOAT_EQ(camera.position.y, 20.0f);
  EXPECT_NEAR(camera.target.z, 31.0f, 1e-5f) << "one unit ahead along +z";
  EXPECT_NEAR(camera.target.x, 10.0f, 1e-5f);
}

TEST_F(Cameras, TheDebugCameraTakesTheViewAndGivesItBack) {
  TheDebug = new CDebug;
  auto* fly = new FlyAroundCam(nullptr);
  TheDebug->debugCamera = fly;
  GameCamera level(nullptr);
  level.SetView(ZVector{0, 200, -800, 1}, ZVector{0, 200, 0, 1});
  TheCameraManager->SetCamera(&level);
  TheCameraManager->Apply();
  TheDebug->debugCameraOn = 1;
  TheCameraManager->Update();
  EXPECT_EQ(TheCameraManager->current, fly);
  EXPECT_FLOAT_EQ(fly->position.y, 200.0f) << "the flight starts where the view was";
  EXPECT_FLOAT_EQ(fly->position.z, -800.0f);
  // Refused during the flight, and the request does not make the manager forget level, which
  // returns below.
  TheCameraManager->SetCamera(nullptr);
  EXPECT_EQ(TheCameraManager->current, fly) << "nobody else takes the view meanwhile";
  TheDebug->debugCameraOn = 0;
  TheCameraManager->Update();
  EXPECT_EQ(TheCameraManager->current, &level);
  // Once more after the game's camera moved without the view being applied:
  // the flight starts at the game's camera.
  level.SetView(ZVector{500, 60, 40, 1}, ZVector{0, 60, 0, 1});
  TheDebug->debugCameraOn = 1;
  TheCameraManager->Update();
  ASSERT_EQ(TheCameraManager->current, fly);
  // The first flight began at x = 0, so 500 shows the start is taken afresh from level.
  EXPECT_FLOAT_EQ(fly->position.x, 500.0f);
  EXPECT_FLOAT_EQ(fly->controller->Position().z, 40.0f);
  // The flight has to end through an update before the manager will accept null again.
  TheDebug->debugCameraOn = 0;
  TheCameraManager->Update();
  TheCameraManager->SetCamera(nullptr);
  delete fly;
  TheDebug->debugCamera = nullptr;
  delete TheDebug;
  TheDebug = nullptr;
}

// The camera the flight took over is deleted while the developer flies (the
// stage's cameras go with their world): switching the flight off gives the
// view to the current state's own camera, not to nothing.
TEST_F(Cameras, TheDebugCameraGivesTheViewToTheStatesCameraWhenTheOldOneIsGone) {
  TheDebug = new CDebug;
  auto* fly = new FlyAroundCam(nullptr);
  TheDebug->debugCamera = fly;
  TheGameStateStack = new GameStateStack;
  GameStateRequest r;
  GameState state(&r, "state");
  TheGameStateStack->current = &state;
  GameCamera own(&state);
  // On the heap so that it can be deleted in mid-flight, while own stays alive to replace it.
  auto* placed = new GameCamera(&state);
  state.camera = placed;
  TheCameraManager->SetCamera(placed);
  TheDebug->debugCameraOn = 1;
  TheCameraManager->Update();
  ASSERT_EQ(TheCameraManager->current, fly);
  delete placed;
  EXPECT_EQ(state.camera, nullptr) << "the state keeps no pointer to a deleted camera";
  // Set only after the deletion, which clears the state's camera pointer.
  state.camera = &own;
  TheDebug->debugCameraOn = 0;
  TheCameraManager->Update();
  EXPECT_EQ(TheCameraManager->current, &own);
  TheCameraManager->SetCamera(nullptr);
  state.camera = nullptr;
  TheGameStateStack->current = nullptr;
  delete TheGameStateStack;
  TheGameStateStack = nullptr;
  delete fly;
  TheDebug->debugCamera = nullptr;
  delete TheDebug;
  TheDebug = nullptr;
}

// The developer cameras draw with the settings' lens, whatever lens the
// display had when they were made.
TEST_F(Cameras, TheDeveloperCamerasTakeTheSettingsLens) {
  GameSettings settings;
  // Each value differs from the display's below, such as a near clip of 2 against 40, so a lens
  // taken from the wrong source fails.
  settings.fovX = 1.0f;
  settings.fovY = 0.75f;
  settings.nearClip = 2.0f;
  settings.farClip = 9000.0f;
  TheGameSettings = &settings;
  zdSetFieldOfView(1.4f, 1.05f);
  zdSetClipDistances(40.0f, 1000.0f);
  FlyAroundCam fly(nullptr);
  PivotCam pivot(0.0f, 100.0f, 0.0f, 0.2618f, 0.0f, nullptr);
  // The cameras take the lens while being constructed, so the settings can be withdrawn before the
  // checks.
  TheGameSettings = nullptr;
  for (CZCameraController* c : {static_cast<CZCameraController*>(fly.controller),
                                static_cast<CZCameraController*>(pivot.controller)}) {
    ASSERT_NE(c, nullptr);
    const ZCamera* lens = c->Camera();
    EXPECT_FLOAT_EQ(lens->fovH, 1.0f);
    EXPECT_FLOAT_EQ(lens->fovV, 0.75f);
    EXPECT_FLOAT_EQ(lens->nearClip, 2.0f);
    EXPECT_FLOAT_EQ(lens->farClip, 9000.0f);
  }
}

TEST_F(Cameras, ThePivotCameraOrbitsItsPointAtItsDistance) {
  // The object viewer's set-up: a point 100 up, the view tilted 15 degrees.
  PivotCam pivot(0.0f, 100.0f, 0.0f, 0.2618f, 0.0f, nullptr);
  ASSERT_NE(pivot.controller, nullptr);
  EXPECT_FLOAT_EQ(pivot.controller->Distance(), 750.0f);
  TheCameraManager->SetCamera(&pivot);
  // Setting the camera is enough to make its lens the engine's active one; no update is needed.
  EXPECT_EQ(zaGetActiveCamera(), pivot.controller->Camera());
  TheCameraManager->Update();
  const ZCameraSpec& at = pivot.controller->Camera()->position;
  // Measured from the pivot, which stands at y = 100 with x and z at 0.
  const float dx = at.x, dy = at.y - 100.0f, dz = at.z;
  EXPECT_NEAR(std::sqrt(dx * dx + dy * dy + dz * dz), 750.0f, 0.01f);
  // About 194.1 units; the absolute value accepts a camera above or below the point.
  EXPECT_NEAR(std::fabs(dy), 750.0f * std::sin(0.2618f), 0.01f) << "tilted by its pitch";
  TheCameraManager->SetCamera(nullptr);
  EXPECT_EQ(zaGetActiveCamera(), nullptr);
}

}  // namespace

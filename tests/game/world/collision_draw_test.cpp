// Debug drawing of collision volumes and of a collision entity's volumes on
// the software device, checked by the pixels it leaves.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

#include "engine/display/zdisplay.h"
#include "engine/kernel/zkernel.h"
#include "engine/kernel/zshapes.h"
#include "game/entities/props.h"
#include "game/world/collisionvolume.h"
#include "game/world/hitvolume.h"
#include "game/world/worldquery.h"
#include "shell_fixture.h"

namespace {

constexpr int kWidth = 640, kHeight = 480;

class CollisionDraw : public shelltest::ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    openDisplay();
    zdSetProjectionMode(1, 1);
    const ZVector eye = {0, 0, -600, 1}, target = {0, 0, 0, 1};
    zdSetFieldOfView(1.0471976f, 0);
    zdSetCameraLookAt(&eye, &target, 0);
    zdApplyCamera();
    zdSetRenderState(ZRENDERSTATE_LIGHTING, 0, 0);
  }
  // Draws into a cleared black frame and keeps its pixels (0xRRGGBB).
  void Frame(const std::function<void()>& draw) {
    zdClear(0, 0, 0, 0, 1.0f, 0, 0x3F);
    ASSERT_EQ(zdBeginScene(), 1);
    draw();
    zdEndScene();
    // The grab is blue-green-red, rows from the bottom.
    uint8_t* grab = zGrabScreen();
    ASSERT_NE(grab, nullptr);
    pixels.assign(size_t(kWidth) * kHeight, 0);
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) {
        const uint8_t* p = grab + (size_t(kHeight - 1 - y) * kWidth + size_t(x)) * 3;
        pixels[size_t(y) * kWidth + size_t(x)] = uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
      }
    std::free(grab);
  }
  static void Screen(const ZVector& world, int* x, int* y) {
    ZVector s;
    zdSetWorldMatrixIdentity();
    zdProjectPoints(&s, &world, 1);
    *x = int(std::lround(s.x + kWidth / 2.0f));
    *y = int(std::lround(kHeight / 2.0f - s.y));
  }
  // Pixels within `reach` of a world point's projection that pass a test.
  template <typename Test>
  int Count(const ZVector& world, int reach, Test&& test) const {
    int cx, cy, n = 0;
    Screen(world, &cx, &cy);
    for (int y = std::max(0, cy - reach); y <= std::min(kHeight - 1, cy + reach); ++y)
      for (int x = std::max(0, cx - reach); x <= std::min(kWidth - 1, cx + reach); ++x) {
        const uint32_t c = pixels[size_t(y) * kWidth + size_t(x)];
        if (test(int(c >> 16 & 255), int(c >> 8 & 255), int(c & 255))) ++n;
      }
    return n;
  }

  std::vector<uint32_t> pixels;
};

bool Green(int r, int g, int b) { return g > 100 && r < 40 && b < 40; }
bool White(int r, int g, int b) { return r > 200 && g > 200 && b > 200; }
// A faint see-through colour over black.
bool FaintRed(int r, int g, int b) { return r > 15 && g < 8 && b < 8; }
bool FaintBlue(int r, int g, int b) { return b > 15 && r < 8 && g < 8; }

CollisionVolume* Sphere(const ZVector& at, float radius) {
  auto* v = new CollisionVolume;
  v->shapeKind = CVS_SPHERE;
  v->ShapeRadius() = radius;
  v->Update(at);
  return v;
}

CollisionVolume* Box(const ZVector& minimum, const ZVector& maximum) {
  auto* v = new CollisionVolume;
  v->shapeKind = CVS_AABOX;
  v->BoxMin() = minimum;
  v->BoxMax() = maximum;
  const float mn[3] = {minimum.x, minimum.y, minimum.z}, mx[3] = {maximum.x, maximum.y, maximum.z};
  v->FitToBox(mn, mx);
  return v;
}

// Each shape draws in its colour where it stands, with its world box in white
// around it; an oriented shape is drawn under the volume's matrix.
TEST_F(CollisionDraw, EachShapeIsDrawnWhereItStandsInsideItsWhiteBox) {
  struct Case {
    const char* name;
    CollisionVolume* volume;
    ZVector centre;  // a point inside the shape
    ZVector corner;  // a corner of its world box
  };
  auto* cylinder = new CollisionVolume;
  cylinder->shapeKind = CVS_CYLINDER;
  cylinder->ShapeRadius() = 40;
  cylinder->ShapeHeight() = 80;
  cylinder->Update(ZVector{0, -40, 0, 1});
  auto* moved = new CollisionVolume;  // a box in its own space, carried right by its matrix
  moved->shapeKind = CVS_AABOX;
  moved->BoxMin() = ZVector{-40, -40, -40, 1};
  moved->BoxMax() = ZVector{40, 40, 40, 1};
  ZMatrix m;
  zMatrixTranslation(&m, 160, 0, 0);
  moved->SetMatrix(m);
  const float mn[3] = {-40, -40, -40}, mx[3] = {40, 40, 40};
  TransformBox(m, mn, mx, moved->worldMin, moved->worldMax);
  const Case cases[] = {
      {"sphere", Sphere(ZVector{-160, 0, 0, 1}, 40), {-160, 0, 0, 1}, {-200, 40, -40, 1}},
      {"upright cylinder", cylinder, {0, 0, 0, 1}, {40, 40, -40, 1}},
      {"box under a matrix", moved, {160, 0, 0, 1}, {200, 40, -40, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Frame([&] { c.volume->DrawDebug(0, 255, 0, 127); });
    EXPECT_GT(Count(c.centre, 30, Green), 20);
    EXPECT_GT(Count(c.corner, 2, White), 0);
    EXPECT_EQ(Count(ZVector{0, 160, 0, 1}, 20, [](int r, int g, int b) { return r + g + b > 0; }), 0);
    delete c.volume;
  }
}

// An entity's collision volumes show red and its ray-test-only volumes blue,
// both see-through; the render states and the depth bias come back as they were.
TEST_F(CollisionDraw, AnEntityShowsCollisionVolumesRedAndRayOnlyVolumesBlue) {
  CollisionEntity entity("crate");
  entity.AddVolume(Sphere(ZVector{-120, 0, 0, 1}, 50), true, true);
  entity.AddVolume(Box(ZVector{80, -50, -50, 1}, ZVector{180, 50, 50, 1}), true, false);
  zdSetDepthBias(0.0f);
  const uint32_t blend = zdGetRenderState(ZRENDERSTATE_ALPHABLEND, nullptr);
  const uint32_t write = zdGetRenderState(ZRENDERSTATE_DEPTHWRITE, nullptr);
  Frame([&] { entity.DrawCollision(); });
  EXPECT_GT(Count(ZVector{-120, 0, 0, 1}, 30, FaintRed), 20);
  EXPECT_EQ(Count(ZVector{-120, 0, 0, 1}, 30, FaintBlue), 0);
  EXPECT_GT(Count(ZVector{130, 0, 0, 1}, 30, FaintBlue), 20);
  EXPECT_EQ(Count(ZVector{130, 0, 0, 1}, 30, FaintRed), 0);
  // The white box edges show through the see-through faces drawn over them.
  EXPECT_GT(Count(ZVector{180, 50, -50, 1}, 2, [](int r, int g, int) { return r > 100 && g > 100; }), 0);
  EXPECT_EQ(zdViewState.depthBias, 0.0f);
  EXPECT_EQ(zdGetRenderState(ZRENDERSTATE_ALPHABLEND, nullptr), blend);
  EXPECT_EQ(zdGetRenderState(ZRENDERSTATE_DEPTHWRITE, nullptr), write);
}

// A character's body-part boxes are drawn white and pulled far forward, so
// that they show through the character (here an opaque box in front of them);
// the caller's depth bias comes back afterwards.
TEST_F(CollisionDraw, HitVolumesShowThroughWhatStandsInFrontOfThem) {
  HitVolumeSet set;
  HitVolume part{};
  part.box.halfExtents = ZVector{30, 30, 30, 1};
  ZMatrix at;
  zMatrixTranslation(&at, 0, 90, 0);
  StoreMatrixWithInverse(&part.box, at);
  ASSERT_TRUE(set.volumes.Add(part));
  CollisionVolume volume;
  volume.shapeKind = CVS_HITVOLUMES;
  volume.hitVolumes = &set;
  volume.Update(ZVector{0, 0, 0, 1});
  CollisionVolume* wall = Box(ZVector{-100, 0, -200, 1}, ZVector{100, 180, -150, 1});
  zdSetDepthBias(-0.01f);
  Frame([&] {
    wall->DrawDebug(0, 255, 0, 127);
    volume.DrawDebug(255, 0, 0, 127);
  });
  EXPECT_EQ(zdViewState.depthBias, -0.01f);
  zdSetDepthBias(0.0f);
  // A corner of the body-part box, well inside the wall's picture.
  EXPECT_GT(Count(ZVector{30, 120, -30, 1}, 2, White), 0);
  EXPECT_GT(Count(ZVector{0, 40, -150, 1}, 5, Green), 20);
  delete wall;
}

}  // namespace

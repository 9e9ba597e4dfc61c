// The camera and transform chain: viewports and their clipping, field of
// view, projection modes, the world matrix, projection of points and the
// visibility tests.
#include <gtest/gtest.h>

#include <cmath>

#include "display_test_support.h"
#include "engine/display/displaystate.h"
#include "engine/display/rendertarget.h"
#include "engine/display/view.h"

using namespace gfx;

namespace {

class ViewTest : public ::testing::Test, public dtest::Fixture {
 protected:
  ZRenderTarget back{};
  void SetUp() override {
    zdDisplayState.screenWidth = 640;
    zdDisplayState.screenHeight = 480;
    zdDisplayState.halfWidth = 320;
    zdDisplayState.halfHeight = 240;
    zdDisplayState.currentRenderTarget = &back;
    zdViewState.projectionMode = 0;
    zdViewState.modeDepth = 0;
    zdViewState.worldCallback = nullptr;
    zInitViewState();
    zInitScreenProjection();
    zdSetViewport(0, 0, 640, 480);
    zdSetProjectionMode(1, 1);
    zdSetClipDistances(10.0f, 10000.0f);
    zdSetFieldOfView(1.2217305f, 0.0f);
    zdResetCamera();
    zdApplyCamera();
    link.clear();
  }
  void TearDown() override { zdDisplayState.currentRenderTarget = nullptr; }
};

TEST_F(ViewTest, ViewportPartlyOffScreenIsCutNotSqueezed) {
  zdSetViewport(-10, 0, 100, 100);
  EXPECT_EQ(link.viewport.x, 0u);
  EXPECT_EQ(link.viewport.y, 0u);
  EXPECT_EQ(link.viewport.width, 90u);
  EXPECT_EQ(link.viewport.height, 100u);
  EXPECT_FLOAT_EQ(zdViewState.centreX, 40.0f);
  EXPECT_EQ(back.viewportX, -10);
  EXPECT_EQ(back.viewportWidth, 100);
  EXPECT_EQ(back.clipWidth, 90);

  // In 2D mode world units are pixels of the whole screen (half width 320);
  // the left edge of clip space lands on the requested rectangle's left edge,
  // pixel -10, 50 pixels left of its centre: the picture keeps its scale.
  zdSetProjectionMode(0, 0);
  zdSetWorldMatrixIdentity();
  const ZVector in[2] = {{-320.0f, 0.0f, 0.5f, 1.0f}, {320.0f, 240.0f, 0.5f, 1.0f}};
  ZVector out[2];
  zdProjectPoints(out, in, 2);
  EXPECT_NEAR(out[0].x, -50.0f, 1e-3f);
  EXPECT_NEAR(out[0].y, 0.0f, 1e-3f);
  EXPECT_NEAR(out[1].x, 50.0f, 1e-3f);
  EXPECT_NEAR(out[1].y, 50.0f, 1e-3f);
}

TEST_F(ViewTest, ViewportEntirelyOffScreenChangesNothing) {
  zdSetViewport(640, 0, 10, 10);
  zdSetViewport(0, 480, 10, 10);
  zdSetViewport(-20, 0, 20, 10);
  EXPECT_EQ(link.count("viewport"), 0u);
  EXPECT_EQ(back.viewportWidth, 640);
}

TEST_F(ViewTest, ClipRectangleConfinesDrawingAtTheViewportsScale) {
  zdSetViewportClip(100, 100, 200, 100);
  EXPECT_EQ(link.viewport.x, 100u);
  EXPECT_EQ(link.viewport.width, 200u);
  EXPECT_EQ(back.clipX, 100);
  // The screen centre of the full viewport still projects to the same pixel.
  const ZVector in[1] = {{0.0f, 0.0f, 100.0f, 1.0f}};
  ZVector out[1];
  zdProjectPoints(out, in, 1);
  EXPECT_NEAR(out[0].x, 0.0f, 1e-3f);
  EXPECT_NEAR(out[0].y, 0.0f, 1e-3f);
  // A clip rectangle outside the viewport does nothing.
  link.clear();
  zdSetViewportClip(700, 0, 10, 10);
  EXPECT_EQ(link.count("viewport"), 0u);
}

TEST_F(ViewTest, DerivedVerticalFieldOfViewFollowsTheAspectRatio) {
  zdSetFieldOfView(1.2217305f, 0.0f);
  EXPECT_NEAR(zdViewState.fovV, 2.0f * std::atan(std::tan(0.61086525f) * 0.75f), 1e-6f);
  EXPECT_NEAR(zdViewState.fovV, 0.96714f, 1e-4f);
  EXPECT_NEAR(zdDeriveFieldOfView(1.2217305f, 0.0f, 0.0f), zdViewState.fovV, 1e-6f);
  EXPECT_NEAR(zdDeriveFieldOfView(1.2217305f, 640.0f, 480.0f), zdViewState.fovV, 1e-6f);
  zInitViewState();
  EXPECT_NEAR(zdViewState.fovV, 0.9162979f, 1e-7f);  // the module's own default
}

TEST_F(ViewTest, ProjectionModeStackStoresFifteenLevels) {
  zdSetProjectionMode(1, 0);
  for (int i = 0; i < 15; ++i) zdPushProjectionMode(i % 2);
  // Depth 15: counted, not stored.
  zdPushProjectionMode(1);
  EXPECT_EQ(zdViewState.modeDepth, 16);
  EXPECT_EQ(zdViewState.projectionMode, 1);
  zdPopProjectionMode();  // restores nothing
  EXPECT_EQ(zdViewState.projectionMode, 1);
  zdPopProjectionMode();  // level 14 held the mode set by push 13 (mode 1)
  EXPECT_EQ(zdViewState.projectionMode, 1);
  zdPopProjectionMode();  // level 13 held mode 0
  EXPECT_EQ(zdViewState.projectionMode, 0);
  while (zdViewState.modeDepth > 0) zdPopProjectionMode();
  EXPECT_EQ(zdViewState.projectionMode, 1);
}

TEST_F(ViewTest, TwoDimensionalModeSendsIdentityViewAndScreenProjection) {
  zdSetCameraPosition(5.0f, 6.0f, 7.0f);
  zdApplyCamera();
  zdSetProjectionMode(0, 0);
  const std::vector<float>& view = link.transforms.at(TS_VIEW);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(view[i], (i % 5 == 0) ? 1.0f : 0.0f);
  const std::vector<float>& proj = link.transforms.at(TS_PROJECTION);
  EXPECT_FLOAT_EQ(proj[0], 1.0f / 320.0f);
  EXPECT_FLOAT_EQ(proj[5], 1.0f / 240.0f);
  // The same mode again without force sends nothing.
  link.clear();
  zdSetProjectionMode(0, 0);
  EXPECT_EQ(link.count("transform"), 0u);
}

TEST_F(ViewTest, StaticIdentityWorldIsSentOnce) {
  ZMatrix m = zdIdentityMatrix;
  m.m[3][0] = 5.0f;
  zdSetWorldMatrix(&m);
  link.clear();
  zdSetWorldMatrix(&zdIdentityMatrix);
  zdSetWorldMatrix(&zdIdentityMatrix);
  zdSetWorldMatrixIdentity();
  EXPECT_EQ(link.count("transform"), 1u);
  // A copy of the identity is another pointer: it is sent.
  zdSetWorldMatrix(&m);
  m = zdIdentityMatrix;
  zdSetWorldMatrix(&m);
  EXPECT_EQ(link.count("transform"), 3u);
}

TEST_F(ViewTest, WorldCallbackMayEditTheMatrix) {
  zdSetWorldMatrixCallback([](ZMatrix* w, void* user) { w->m[3][1] = *static_cast<float*>(user); },
                           new float(9.0f));
  ZMatrix m = zdIdentityMatrix;
  zdSetWorldMatrix(&m);
  ZMatrix got;
  zdGetWorldMatrix(&got);
  EXPECT_EQ(got.m[3][1], 9.0f);
  EXPECT_EQ(link.transforms.at(TS_WORLD)[13], 9.0f);
  delete static_cast<float*>(zdViewState.worldCallbackData);
  zdSetWorldMatrixCallback(nullptr, nullptr);
}

TEST_F(ViewTest, ProjectedPointsAndClipCodes) {
  uint32_t all = 0, any = 99;
  zdProjectPointsWithClipCodes(nullptr, nullptr, 0, &all, &any);
  EXPECT_EQ(all, 63u);
  EXPECT_EQ(any, 0u);

  const ZVector in[4] = {
      {0.0f, 0.0f, 100.0f, 1.0f},     // centre, inside
      {0.0f, 0.0f, 5.0f, 1.0f},       // in front of the near plane
      {1000.0f, 0.0f, 100.0f, 1.0f},  // far right
      {0.0f, 0.0f, 20000.0f, 1.0f},   // beyond the far plane
  };
  ZVector out[4];
  zdProjectPointsWithClipCodes(out, in, 4, &all, &any);
  EXPECT_NEAR(out[0].x, 0.0f, 1e-3f);
  EXPECT_NEAR(out[0].y, 0.0f, 1e-3f);
  EXPECT_EQ(all, 0u);
  EXPECT_EQ(any, 16u | 2u | 32u);

  // A point whose homogeneous w is exactly 0 is taken with w' = 1.
  const ZVector eye[1] = {{0.0f, 0.0f, 0.0f, 1.0f}};
  zdProjectPoints(out, eye, 1);
  EXPECT_EQ(out[0].w, 1.0f);
}

TEST_F(ViewTest, ProjectionMatchesThePerspectiveScale) {
  // A point 100 units ahead and 10 right lands 10 / 100 / tan(h/2) of the
  // half width to the right of the centre.
  const ZVector in[1] = {{10.0f, 10.0f, 100.0f, 1.0f}};
  ZVector out[1];
  zdProjectPoints(out, in, 1);
  const float expectX = 10.0f / 100.0f / std::tan(0.61086525f) * 320.0f;
  const float expectY = 10.0f / 100.0f / std::tan(zdViewState.fovV * 0.5f) * 240.0f;
  EXPECT_NEAR(out[0].x, expectX, 0.01f);
  EXPECT_NEAR(out[0].y, expectY, 0.01f);

  // Unprojecting the centre gives a point straight ahead on the near plane.
  ZVector p;
  zdUnprojectPoint(0.0f, 0.0f, &p);
  EXPECT_NEAR(p.x, 0.0f, 1e-3f);
  EXPECT_NEAR(p.y, 0.0f, 1e-3f);
}

TEST_F(ViewTest, CameraMovesTheView) {
  const ZVector eye = {0.0f, 0.0f, -100.0f, 1.0f}, target = {0.0f, 0.0f, 0.0f, 1.0f};
  zdSetCameraLookAt(&eye, &target, 0.0f);
  zdApplyCamera();
  ZVector v[1];
  const ZVector origin[1] = {{0.0f, 0.0f, 0.0f, 1.0f}};
  zdTransformPointsToView(v, origin, 1);
  EXPECT_NEAR(v[0].x, 0.0f, 1e-3f);
  EXPECT_NEAR(v[0].y, 0.0f, 1e-3f);
  EXPECT_NEAR(v[0].z, 100.0f, 1e-3f);
  const float depth = zdGetProjectedSize(&target, 10.0f, 10.0f, nullptr, nullptr);
  EXPECT_NEAR(depth, 100.0f, 1e-3f);
  const ZVector behind = {0.0f, 0.0f, -200.0f, 1.0f};
  EXPECT_EQ(zdGetProjectedSize(&behind, 10.0f, 10.0f, nullptr, nullptr), 0.0f);
}

TEST_F(ViewTest, SphereAndBoxVisibility) {
  const struct {
    ZVector centre;
    float radius;
    int32_t visible;
  } spheres[] = {
      {{0, 0, 100, 0}, 1, 1},
      {{0, 0, 5, 0}, 1, 0},          // before the near plane
      {{0, 0, 5, 0}, 10, 1},         // reaches past it
      {{0, 0, 10100, 0}, 50, 0},     // beyond the far plane
      {{500, 0, 100, 0}, 10, 0},     // right of the frustum
      {{-500, 0, 100, 0}, 10, 0},    // left
      {{0, 500, 100, 0}, 10, 0},     // above
      {{150, 0, 100, 0}, 100, 1},    // outside but overlapping
  };
  for (const auto& s : spheres) {
    ZVector c = s.centre;
    EXPECT_EQ(zdTestSphereInView(&c, s.radius), s.visible) << s.centre.x << " " << s.centre.z;
    EXPECT_EQ(c.w, 1.0f);
  }

  const struct {
    float x0, x1, y0, y1, z0, z1;
    int32_t result;
  } boxes[] = {
      {-1, 1, -1, 1, 99, 101, 1},
      {-1000, 1000, -1, 1, 99, 101, 2},
      {500, 600, -1, 1, 99, 101, 0},
      {-1, 1, -1, 1, -50, -40, 0},
  };
  for (const auto& b : boxes)
    EXPECT_EQ(zdTestBoxInView(&zdIdentityMatrix, b.x0, b.x1, b.y0, b.y1, b.z0, b.z1), b.result)
        << b.x0 << " " << b.z0;
}

}  // namespace

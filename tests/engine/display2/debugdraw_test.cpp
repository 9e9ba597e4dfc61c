// Debug drawing: the primitives each shape sends (recorded on their way to
// the device) and a few shapes drawn on the software device.
#include <cmath>
#include <limits>
#include <vector>

#include "display2_support.h"
#include "engine/display/devseam.h"
#include "engine/kernel/zfiles.h"
#include "tools/assetkit/package_writer.h"
#include "tools/assetkit/texr_writer.h"

namespace {

using d2test::near;

// One recorded draw. The count is in primitives as the device receives it, while v holds copies of
// the vertices, so a test can still read them after the drawing call has returned.
struct Draw {
  gfx::PrimitiveType type;
  uint32_t primitives;
  std::vector<ZVertex> v;
};

// Records the memory draws of ZVertex data and passes every call on.
class DrawRecorder : public zdev::Link {
 public:
  // The device call gives primitives, not vertices, so the vertex count is worked out from the
  // type before copying: a strip of 2 triangles has 2 + 2 = 4 vertices, a list of 2 triangles has
  // 6.
  gfx::Result DrawPrimitiveUP(gfx::PrimitiveType type, uint32_t count, const void* vertices,
                              uint32_t stride) override {
    // Vertices of another size would be misread as ZVertex, so such draws are passed on without
    // being recorded.
    if (stride == sizeof(ZVertex)) {
      // A point list has one vertex a primitive, so the plain count already fits it.
      uint32_t n = count;
      if (type == gfx::PT_LINELIST) n = 2 * count;
      else if (type == gfx::PT_TRIANGLELIST) n = 3 * count;
      else if (type == gfx::PT_TRIANGLESTRIP || type == gfx::PT_TRIANGLEFAN) n = count + 2;
      else if (type == gfx::PT_LINESTRIP) n = count + 1;
      const auto* p = static_cast<const ZVertex*>(vertices);
      draws.push_back({type, count, std::vector<ZVertex>(p, p + n)});
    }
    // Passing the call on keeps the shapes appearing on the device, which the pixel checks of the
    // last test depend on.
    return zdev::Link::DrawPrimitiveUP(type, count, vertices, stride);
  }
  std::vector<Draw> draws;
};

class DebugDrawTest : public d2test::DisplayFixture {
 protected:
  void SetUp() override {
    DisplayFixture::SetUp();
    // The recorder goes in after the base set-up, so rec.draws starts without draws made during
    // that set-up.
    zdev::setLink(&rec);
  }
  void TearDown() override {
    // The recorder is a member of the fixture and dies with it, so it is unhooked first; otherwise
    // the display would keep a pointer to a destroyed object.
    zdev::setLink(nullptr);
    DisplayFixture::TearDown();
  }
  // Every vertex of every draw of one primitive type.
  std::vector<ZVertex> all(gfx::PrimitiveType type) const {
    // Vertices are joined in draw order, so line k of the line lists is always at 2k and 2k + 1,
    // whether the lines came in one draw or several.
    std::vector<ZVertex> out;
    for (const Draw& d : rec.draws)
      if (d.type == type) out.insert(out.end(), d.v.begin(), d.v.end());
    return out;
  }
  // Packs a colour through the display's own tables, one entry per channel, so it can be compared
  // exactly with a vertex's diffuse value. The arguments are used directly as table indices.
  static uint32_t col(int r, int g, int b, int a) {
    return zdColourTableRed[r] | zdColourTableGreen[g] | zdColourTableBlue[b] |
           zdColourTableAlpha[a];
  }
  DrawRecorder rec;
};

TEST_F(DebugDrawTest, DashedLinesDrawWholeDashesOnly) {
  const ZVector a{0, 0, 0, 1}, b{5, 0, 0, 1};
  zdDrawDashedLine(&a, &b, 128, 0, 0, 128, ZDEBUG_DASHED);
  std::vector<ZVertex> v = all(gfx::PT_LINELIST);
  // A dash and its gap take 2 units, and a line of 5 holds two whole pairs: 0 to 1 and 2 to 3. The
  // stretch from 4 to 5 is left undrawn.
  ASSERT_EQ(v.size(), 4u);
  const float xs[4] = {0, 1, 2, 3};
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(v[i].x, xs[i], 1e-5f);
  // Short lines and lines without the flag are drawn whole.
  rec.draws.clear();
  // At 1.5 this line is shorter than one dash and gap, so the flag has no effect on it.
  zdDrawLine(0, 0, 0, 1.5f, 0, 0, 0, 0, 0, 0, ZDEBUG_DASHED);
  zdDrawDashedLine(&a, &b, 0, 0, 0, 0, 0);
  v = all(gfx::PT_LINELIST);
  ASSERT_EQ(v.size(), 4u);
  EXPECT_FLOAT_EQ(v[1].x, 1.5f);
  EXPECT_FLOAT_EQ(v[3].x, 5);
  EXPECT_FLOAT_EQ(v[0].nz, -1);
}

// A line many dashes long (or a dash length near 0) is drawn in at most 1,024
// dashes that still run from end to end; a line of no finite length is drawn
// whole rather than in a count of dashes it cannot have.
TEST_F(DebugDrawTest, DashedLinesDrawABoundedCountOfDashes) {
  struct Case {
    const char* name;
    float length, dash;
    size_t lines;  // expected count of line draws
  };
  const float inf = std::numeric_limits<float>::infinity();
  // The first case sits exactly on the limit: 2048 / (1 + 1) = 1,024 dashes. The second would need
  // 50,000 and must be cut to the same count.
  const Case cases[] = {
      {"1,024 dashes of 1", 2048.0f, 1.0f, 1024},
      {"100,000 long, dash 1", 1.0e5f, 1.0f, 1024},
      {"5 long, dash 1e-30", 5.0f, 1e-30f, 1024},
      {"infinitely long", inf, 1.0f, 1},
  };
  // The dash length is a global that other tests also draw with, so the loop's changes are undone
  // at the end.
  const float saved = zdDebugDashLength;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    rec.draws.clear();
    zdDebugDashLength = c.dash;
    const ZVector a{0, 0, 0, 1}, b{c.length, 0, 0, 1};
    zdDrawDashedLine(&a, &b, 128, 0, 0, 128, ZDEBUG_DASHED);
    const std::vector<ZVertex> v = all(gfx::PT_LINELIST);
    ASSERT_EQ(v.size(), 2 * c.lines);
    // The infinite line is a single draw, so there is no second dash at v[2] to measure a step
    // from.
    if (c.lines < 2) continue;
    EXPECT_EQ(v.front().x, 0.0f);
    // The last dash ends within a dash-and-gap of the line's end.
    const float step = v[2].x - v[0].x;
    EXPECT_LE(v.back().x, c.length);
    // The factor leaves room for float rounding: for the line of 100,000, the last dash's end plus
    // one step must reach 99,900.
    EXPECT_GE(v.back().x + step, c.length * 0.999f);
  }
  zdDebugDashLength = saved;
}

TEST_F(DebugDrawTest, PointMarkersNeedExactlySixtyFour) {
  // 65 also contains the bit of 64, yet only the point is drawn: the value is compared whole, not
  // tested as a bit flag.
  zdDrawPoint(1, 2, 3, 0, 0, 0, 0, 65);
  EXPECT_EQ(rec.draws.size(), 1u);
  EXPECT_EQ(rec.draws[0].type, gfx::PT_POINTLIST);
  rec.draws.clear();
  zdDrawPoint(1, 2, 3, 0, 0, 0, 0, 64);
  EXPECT_GT(rec.draws.size(), 1u);  // and the sphere round it
  rec.draws.clear();
  zdDrawPoint2D(1, 2, 0, 0, 0, 0, 64);
  ASSERT_EQ(rec.draws.size(), 2u);
  EXPECT_EQ(rec.draws[1].primitives, 20u);  // the 20-segment circle
}

TEST_F(DebugDrawTest, ArrowsHeadsUseFixedAxesAlongY) {
  zdDrawArrow(0, 0, 0, 0, 10, 0, 0, 0, 0, 0);
  const std::vector<ZVertex> v = all(gfx::PT_LINELIST);
  // The shaft takes v[0] and v[1]. Four head lines follow, each from the tip at 2 + 2k back to 3 +
  // 2k.
  ASSERT_EQ(v.size(), 10u);
  // Heads from the end to end - h d +- h a, +- h b with a = z, b = x, h = 1.
  const float ex[4] = {0, 0, 1, -1}, ez[4] = {1, -1, 0, 0};
  for (int k = 0; k < 4; ++k) {
    EXPECT_FLOAT_EQ(v[2 + 2 * k].y, 10);
    EXPECT_FLOAT_EQ(v[3 + 2 * k].x, ex[k]);
    EXPECT_FLOAT_EQ(v[3 + 2 * k].y, 9);
    EXPECT_FLOAT_EQ(v[3 + 2 * k].z, ez[k]);
  }
  rec.draws.clear();
  zdDrawArrow2D(0, 0, 10, 0, 0, 0, 0, 0);
  const std::vector<ZVertex> h = all(gfx::PT_LINELIST);
  // In 2D there are only two head lines after the shaft, going 1 back from the tip and 0.5 to
  // either side.
  ASSERT_EQ(h.size(), 6u);
  EXPECT_FLOAT_EQ(h[3].x, 9);
  EXPECT_FLOAT_EQ(h[3].y, 0.5f);
  EXPECT_FLOAT_EQ(h[5].y, -0.5f);
}

TEST_F(DebugDrawTest, CylinderSidesAndColours) {
  zdDrawCylinder(1, 2, 7, 100, 100, 100, 128, ZDEBUG_TWOCOLOUR | ZDEBUG_STARTMARK, nullptr);
  std::vector<Draw> quads;
  for (const Draw& d : rec.draws)
    if (d.type == gfx::PT_TRIANGLESTRIP) quads.push_back(d);
  ASSERT_EQ(quads.size(), 8u);  // 7 segments: 8 sides
  // The start mark makes side 0 black but keeps the given alpha. After it the odd sides are white
  // and the even ones have the given colour.
  EXPECT_EQ(quads[0].v[0].diffuse, col(0, 0, 0, 128));
  for (int i = 1; i < 8; ++i)
    EXPECT_EQ(quads[i].v[0].diffuse, (i & 1) ? col(255, 255, 255, 128) : col(100, 100, 100, 128))
        << i;
  EXPECT_FLOAT_EQ(quads[0].v[1].y, 2);  // top of side 0
  EXPECT_FLOAT_EQ(quads[0].v[0].z, 1);  // the rim starts at (0, 0, radius)
  // The caps: two triangles a side.
  EXPECT_EQ(all(gfx::PT_TRIANGLELIST).size(), 8u * 6u);
  rec.draws.clear();
  zdDrawCylinder(1, 2, 7, 0, 0, 0, 0, ZDEBUG_NOCAPS, nullptr);
  EXPECT_TRUE(all(gfx::PT_TRIANGLELIST).empty());
  rec.draws.clear();
  zdDrawCylinder(1, 2, 3, 0, 0, 0, 0, ZDEBUG_DOTS, nullptr);
  // 3 segments make 4 sides, as 7 made 8 above, with five points for each side.
  EXPECT_EQ(all(gfx::PT_POINTLIST).size(), 4u * 5u);
}

TEST_F(DebugDrawTest, SphereBandsAndHalves) {
  struct Case {
    uint32_t flags;
    float topY, bottomY;  // extreme heights reached
    size_t quads;
  } cases[] = {{0, 1, -1, 8 * 16}, {ZDEBUG_UPPERHALF, 1, 0, 4 * 16}, {ZDEBUG_LOWERHALF, 0, -1, 4 * 16}};
  for (const Case& c : cases) {
    rec.draws.clear();
    zdDrawSphere(0, 0, 0, 1, 15, 0, 0, 0, 0, c.flags);
    // Each quad is a draw of its own. A segment count of 15 gives 16 quads round and 8 bands from
    // pole to pole, 128 in all; a half keeps 4 bands, so 64.
    EXPECT_EQ(rec.draws.size(), c.quads) << c.flags;
    float top = -9, bottom = 9;
    for (const Draw& d : rec.draws)
      for (const ZVertex& v : d.v) {
        top = std::fmax(top, v.y);
        bottom = std::fmin(bottom, v.y);
      }
    EXPECT_NEAR(top, c.topY, 1e-5f) << c.flags;
    EXPECT_NEAR(bottom, c.bottomY, 1e-5f) << c.flags;
  }
}

TEST_F(DebugDrawTest, CheckerboardColoursCarryAcrossRows) {
  const ZVector plane{0, 0, 1, 0};
  zdDrawPlane(&plane, 2, 10, 10, 10, 128, ZDEBUG_TWOCOLOUR, 2);
  ASSERT_EQ(rec.draws.size(), 4u);
  const uint32_t given = col(10, 10, 10, 128), second = col(255, 255, 255, 128);
  // The second row begins with the colour the first row ended on. Restarting each row with the
  // given colour would produce stripes.
  const uint32_t expected[4] = {given, second, second, given};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(rec.draws[i].v[0].diffuse, expected[i]) << i;
  // The first cell spans -1 .. 0 on both axes.
  float minX = 9, maxX = -9;
  for (const ZVertex& v : rec.draws[0].v) {
    minX = std::fmin(minX, v.x);
    maxX = std::fmax(maxX, v.x);
  }
  EXPECT_FLOAT_EQ(minX, -1);
  EXPECT_FLOAT_EQ(maxX, 0);
  rec.draws.clear();
  // With a last argument of 0 the plane is one quad, and its first corner lies at the full size, x
  // = 3.
  zdDrawPlane(&plane, 3, 0, 0, 0, 0, 0, 0);
  ASSERT_EQ(rec.draws.size(), 1u);
  EXPECT_FLOAT_EQ(rec.draws[0].v[0].x, 3);
  EXPECT_FLOAT_EQ(rec.draws[0].v[0].u, 1);
  EXPECT_FLOAT_EQ(rec.draws[0].v[0].nz, 1);
}

TEST_F(DebugDrawTest, DiscsAndConesCloseTheirCircle) {
  const ZVector centre{0, 0, 0, 1}, normal{0, 0, 1, 0};
  zdDrawDisc(&centre, &normal, 2, 6, 0, 0, 0, 0);
  std::vector<ZVertex> v = all(gfx::PT_TRIANGLELIST);
  ASSERT_EQ(v.size(), 18u);
  // Start radius (1, 0, 0) x n = (0, -1, 0) scaled; the last rim point returns to it.
  EXPECT_NEAR(v[1].x, 0, 1e-5f);
  EXPECT_NEAR(v[1].y, -2, 1e-5f);
  // Index 15 opens the sixth and last triangle. Its rim point must meet v[1], or the disc would
  // show a gap; the tolerance is wider here because the point is reached after a full turn.
  EXPECT_NEAR(v[15].y, -2, 1e-4f);
  EXPECT_FLOAT_EQ(v[2].x, 0);  // the centre
  rec.draws.clear();
  const ZVector apex{0, 0, 0, 1}, axis{1, 0, 0, 0};
  zdDrawAngularCone(&apex, &axis, 10, 0.5235988f, 4, 0, 0, 0, 0);
  v = all(gfx::PT_TRIANGLELIST);
  ASSERT_EQ(v.size(), 12u);
  // The length 10 is measured along the slant and the angle is 30 degrees from the axis, so the
  // rim lies 10 cos 30 = 8.66 along x with a radius of 10 sin 30 = 5.
  EXPECT_NEAR(v[1].x, 10 * std::cos(0.5235988f), 1e-4f);
  EXPECT_NEAR(v[1].y, 5, 1e-4f);  // an axis along x starts at (0, radius, 0)
}

TEST_F(DebugDrawTest, ArcsPolylinesAndMarkers2D) {
  // Half a turn in 2 segments passes through (0, 1), (1, 0) and (0, -1); the middle point is sent
  // twice, as the end of one line and the start of the next.
  zdDrawArc2D(0, 0, 1, 3.14159265f, 2, 0, 0, 0, 0, 0);
  std::vector<ZVertex> v = all(gfx::PT_LINELIST);
  ASSERT_EQ(v.size(), 4u);
  EXPECT_NEAR(v[0].y, 1, 1e-6f);  // from the top
  EXPECT_NEAR(v[1].x, 1, 1e-6f);  // clockwise
  EXPECT_NEAR(v[3].y, -1, 1e-6f);
  rec.draws.clear();
  zdDrawArc2D(0, 0, 1, 3.14159265f, 4, 10, 10, 10, 128, 2);
  v = all(gfx::PT_TRIANGLELIST);
  ASSERT_EQ(v.size(), 12u);
  EXPECT_EQ(v[0].diffuse, col(10, 10, 10, 128));
  EXPECT_EQ(v[3].diffuse, col(255, 255, 255, 128));
  rec.draws.clear();
  zdDrawArc2D(0, 0, 1, 1, 5, 0, 0, 0, 0, 1);
  // As dots, 5 segments give 5 points, not the 6 ends that joined lines would have.
  EXPECT_EQ(all(gfx::PT_POINTLIST).size(), 5u);

  const float pts[6] = {0, 0, 1, 0, 1, 1};
  rec.draws.clear();
  zdDrawPolyline2D(3, pts, 0, 0, 0, 0, 0);
  // Three points make three edges, the last returning to the first point; the open flag drops that
  // one, leaving 4 vertices.
  EXPECT_EQ(all(gfx::PT_LINELIST).size(), 6u);
  rec.draws.clear();
  zdDrawPolyline2D(3, pts, 0, 0, 0, 0, ZDEBUG_OPEN);
  EXPECT_EQ(all(gfx::PT_LINELIST).size(), 4u);

  // Styles 3 and -1 lie just outside the range that draws, and must send no lines at all.
  const struct {
    int32_t style;
    size_t lines;
  } markers[] = {{0, 2}, {1, 2}, {2, 4}, {3, 0}, {-1, 0}};
  for (const auto& m : markers) {
    rec.draws.clear();
    zdDrawMarker2D(0, 0, 1, 0, 0, 0, 0, m.style);
    EXPECT_EQ(all(gfx::PT_LINELIST).size(), 2 * m.lines) << m.style;
  }
}

TEST_F(DebugDrawTest, CapsuleNeedsAMatrixAndBoxDrawsSixFaces) {
  // Unlike the cylinder, which is drawn above with a null matrix, the capsule draws nothing
  // without one.
  zdDrawCapsule(1, 2, 7, 0, 0, 0, 0, 0, nullptr);
  EXPECT_TRUE(rec.draws.empty());
  ZMatrix m = {};
  for (int i = 0; i < 4; ++i) m.m[i][i] = 1;
  m.m[3][1] = 5;
  zdDrawCapsule(1, 2, 7, 0, 0, 0, 0, 0, &m);
  float top = -99, bottom = 99;
  for (const Draw& d : rec.draws)
    for (const ZVertex& v : d.v) {
      top = std::fmax(top, v.y);
      bottom = std::fmin(bottom, v.y);
    }
  // The cylinder part runs from y = 5, the matrix's translation, to 7, and the half spheres add
  // the radius 1 at both ends: 4 to 8.
  EXPECT_NEAR(top, 8, 1e-5f);
  EXPECT_NEAR(bottom, 4, 1e-5f);
  EXPECT_TRUE(all(gfx::PT_TRIANGLELIST).empty());  // no cylinder caps

  rec.draws.clear();
  const ZVector pos{10, 0, 0, 1}, lo{-1, -1, -1, 1}, hi{1, 1, 1, 1};
  const ZQuaternion q{0, 0, 0, 1};
  zdDrawBox(&pos, &q, &lo, &hi, 0, 0, 0, 0);
  ASSERT_EQ(rec.draws.size(), 6u);
  for (const Draw& d : rec.draws) {
    EXPECT_EQ(d.type, gfx::PT_TRIANGLESTRIP);
    // Position 10 with bounds of -1 and 1 and no rotation puts every corner at x = 9 or 11, values
    // a float holds exactly.
    for (const ZVertex& v : d.v) EXPECT_TRUE(v.x == 9 || v.x == 11);
  }
}

TEST_F(DebugDrawTest, TexturedRectAndLinesOnTheDevice) {
  assetkit::TexrWriter w(2, 2, assetkit::kTexr8888ARGB, 1);
  ASSERT_TRUE(w.AddFrame(1, {0xFFFF0000u, 0xFFFF0000u, 0xFF0000FFu, 0xFF0000FFu}));
  assetkit::PackageWriter pw(7);
  ASSERT_TRUE(assetkit::AddTexture(pw, "rect.tex", w));
  ZPackage* p = residentPackage(pw.Build());
  auto* t = reinterpret_cast<ZTexture*>(zLoadResource(p, "rect.tex", ZRESOURCETYPE_TEXR, 0xDEFA));
  ASSERT_NE(t, nullptr);
  begin2D();
  // The texture's top row (red) at the rectangle's top (y up).
  zdDrawTexturedRect2D(t, -50, -50, 100, 100, 0, 128, 128, 128, 128);
  zdSetTexture(0, nullptr);
  zdDrawLine2D(100, -100, 200, -100, 128, 128, 128, 128);
  end2D();
  // The rectangle covers pixels 270 to 370 across and 190 to 290 down, as y points up from the
  // centre (320, 240). Row 210 is in its red upper half, row 270 in the blue lower half, and
  // column 380 is just outside.
  EXPECT_TRUE(near(pixel(320, 210), 0xFF0000)) << std::hex << pixel(320, 210);
  EXPECT_TRUE(near(pixel(320, 270), 0x0000FF)) << std::hex << pixel(320, 270);
  EXPECT_EQ(pixel(380, 240), 0u);
  // World y = -100 is pixel row 240 + 100 = 340, and x from 100 to 200 is columns 420 to 520, so
  // column 470 is the line's middle. Ten rows higher the screen must still be clear.
  EXPECT_NE(pixel(470, 340), 0u);  // on the line
  EXPECT_EQ(pixel(470, 330), 0u);
}

}  // namespace

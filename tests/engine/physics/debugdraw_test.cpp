// Debug drawing of the simulation: tessellated render geometries, the
// primitives shapes and bodies send (recorded on their way to the device),
// and scenes drawn on the software device checked by their pixels.
#include <algorithm>
#include <cmath>
#include <iterator>
#include <cstring>
#include <functional>
#include <vector>

#include "engine/collision/mesh_internal.h"
#include "engine/display/devseam.h"
#include "engine/display/display_device.h"
#include "engine/display/zdisplay.h"
#include "engine/kernel/zfiles.h"
#include "engine/kernel/zresource.h"
#include "engine/physics/zphys2d.h"
#include "physics_support.h"
#include "platform/os/os.h"
#include "tools/assetkit/cmes_writer.h"

namespace {

// The window, the display and the pixel copy share this size, and its half, (320, 240), is the
// centre the projections count from.
constexpr int kWidth = 640, kHeight = 480;

// One recorded draw call. The vertices are copied, so they can be examined after the caller's
// buffer is gone.
struct Draw {
  gfx::PrimitiveType type;
  std::vector<ZVertex> v;
};

// Records the memory draws of ZVertex data and passes every call on.
class DrawRecorder : public zdev::Link {
 public:
  gfx::Result DrawPrimitiveUP(gfx::PrimitiveType type, uint32_t count, const void* vertices,
                              uint32_t stride) override {
    // The stride is the only sign of the vertex layout, so draws with another vertex size go
    // through unrecorded.
    if (stride == sizeof(ZVertex)) {
      // The count is in primitives, so the number of vertices depends on the type: 4 separate
      // lines need 8, 4 separate triangles 12, a strip of 4 triangles 6. Types not named here,
      // such as points, take one vertex each.
      uint32_t n = count;
      if (type == gfx::PT_LINELIST) n = 2 * count;
      else if (type == gfx::PT_TRIANGLELIST) n = 3 * count;
      else if (type == gfx::PT_TRIANGLESTRIP || type == gfx::PT_TRIANGLEFAN) n = count + 2;
      else if (type == gfx::PT_LINESTRIP) n = count + 1;
      const auto* p = static_cast<const ZVertex*>(vertices);
      draws.push_back({type, std::vector<ZVertex>(p, p + n)});
    }
    return zdev::Link::DrawPrimitiveUP(type, count, vertices, stride);
  }
  // Grows until a test clears it, which the tests do between two drawings they want to tell apart.
  std::vector<Draw> draws;
};

// Combines the channels through the display's own colour tables, so the expected values follow
// whatever mapping the tables hold at the time of the call.
std::uint32_t Packed(int r, int g, int b, int a) {
  return zdColourTableRed[r] | zdColourTableGreen[g] | zdColourTableBlue[b] | zdColourTableAlpha[a];
}

// Opens a real display for each test and fixes the camera and render states, so that drawings can
// be checked either as recorded vertices or as pixels. Derived fixtures run this SetUp before
// their own and this TearDown after theirs.
class DebugDrawTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The window is made once and kept for the tests that follow; TearDown closes the display but
    // leaves the window.
    if (!zMainWindow) zMainWindow = osCreateMainWindow("physics draw test", kWidth, kHeight, osDefWindowProc);
    ASSERT_NE(zMainWindow, nullptr);
    zMakeCRCTable();
    zInitTimer();
    zInitEvents();
    zInitResourceTypes();
    zInitResources();
    ASSERT_EQ(zInitDisplayModule(), 1);
    zdRestoreDeviceStates = 0;
    ASSERT_EQ(zdOpenDisplay(kWidth, kHeight, 32, 24, 0x01), 1);
    // Put back after the display has started, so that LogText sees what the drawing calls report.
    RestoreLogCapture();
    zdSetProjectionMode(1, 1);
    // The camera looks along positive z from 600 in front of the origin, so the side of a body
    // with the smaller z is the one that shows.
    const ZVector eye = {0, 0, -600, 1}, target = {0, 0, 0, 1};
    // The angle is 60 degrees in radians.
    zdSetFieldOfView(1.0471976f, 0);
    zdSetCameraLookAt(&eye, &target, 0);
    zdApplyCamera();
    zdSetRenderState(ZRENDERSTATE_LIGHTING, 0, 0);
    zSimulationDebug = {};
    ClearLog();
  }
  void TearDown() override {
    // Recorders are locals of the test bodies and are gone by now, so the link has to come out
    // before the display calls below.
    zdev::setLink(nullptr);
    // TearDown also runs when SetUp stopped at a failed assertion, so the display may not be open.
    if (zdDisplayState.openFlags & ZDISPLAYFLAG_OPEN) zdCloseDisplay();
    zShutdownDisplayModule();
    zShutdownEvents();
    RestoreLogCapture();
    // Tests leave selection flags and a pointer to a deleted joint in this global, which must not
    // reach the next test.
    zSimulationDebug = {};
  }

  // Draws into a cleared frame and keeps its pixels (0xRRGGBB).
  void Frame(const std::function<void()>& draw) {
    // Starting from black lets the checks treat any pixel that is not zero as drawn.
    zdClear(0, 0, 0, 0, 1.0f, 0, 0x3F);
    ASSERT_EQ(zdBeginScene(), 1);
    draw();
    zdEndScene();
    // Pixels the surface does not cover stay black.
    pixels.assign(size_t(kWidth) * kHeight, 0);
    int32_t w = 0, h = 0, bits = 0, format = 0, pitch = 0;
    auto* p = static_cast<uint8_t*>(zLockSurface(zdDisplayState.backBuffer, &w, &h, &bits, &format, &pitch));
    ASSERT_NE(p, nullptr);
    for (int y = 0; y < h && y < kHeight; ++y)
      for (int x = 0; x < w && x < kWidth; ++x) {
        uint32_t v;
        // Rows are found through the pitch, which may be more than width * 4. The 4 bytes a pixel
        // match the 32 bits the display was opened with.
        std::memcpy(&v, p + ptrdiff_t(y) * pitch + x * 4, 4);
        // The top byte is dropped, so black compares equal to 0 whatever alpha was written.
        pixels[size_t(y) * kWidth + size_t(x)] = v & 0xFFFFFF;
      }
    zUnlockSurface(zdDisplayState.backBuffer);
  }
  // The screen pixel (column, row) of a world point.
  static void Screen(const ZVector& world, int* x, int* y) {
    ZVector s;
    // Projected points count from the screen centre with y up, while pixel rows count down from
    // the top: (10, 20) becomes column 330, row 220.
    zdProjectPoints(&s, &world, 1);
    *x = int(std::lround(s.x + kWidth / 2.0f));
    *y = int(std::lround(kHeight / 2.0f - s.y));
  }
  // There is no range check here, so tested points must project onto the screen, and for Near at
  // least one pixel inside its border.
  uint32_t At(int x, int y) const { return pixels[size_t(y) * kWidth + size_t(x)]; }
  // Whether a pixel within one of the point's projection has mostly this channel.
  bool Near(const ZVector& world, int channel) const {
    // Channel 0 is red, 1 green and 2 blue. The search covers 3 by 3 pixels, because rounding can
    // put a thin line one pixel to the side. The other two channels must stay low, so white or
    // mixed colours do not count.
    int cx, cy;
    Screen(world, &cx, &cy);
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx) {
        const uint32_t c = At(cx + dx, cy + dy);
        const int v[3] = {int(c >> 16 & 255), int(c >> 8 & 255), int(c & 255)};
        if (v[channel] > 100 && v[(channel + 1) % 3] < 40 && v[(channel + 2) % 3] < 40) return true;
      }
    return false;
  }
  // Looks at one pixel and wants it exactly black, so a test point needs some distance from
  // anything drawn.
  bool Dark(const ZVector& world) const {
    int cx, cy;
    Screen(world, &cx, &cy);
    return At(cx, cy) == 0;
  }

  // The last frame, row by row from the top; each call of Frame replaces it.
  std::vector<uint32_t> pixels;
};

// The two colours differ in green and blue, which lets a test tell the squares of a chequer
// pattern apart.
ZRenderGeometryRequest Request(float radius, float length, std::int32_t segments, std::uint32_t flags) {
  ZRenderGeometryRequest q = {};
  q.radius = radius;
  q.length = length;
  q.segments = segments;
  q.flags = flags;
  const std::int32_t red[4] = {255, 0, 0, 32}, white[4] = {255, 255, 255, 32};
  std::memcpy(q.colour, red, sizeof red);
  std::memcpy(q.alternate, white, sizeof white);
  return q;
}

TEST_F(DebugDrawTest, RenderGeometriesCarryTheirTessellatedMeshes) {
  // Odd segment counts are rounded up to even, and the rings are half of that: 9 gives 10 steps
  // and 5 rings, so 10 * 5 * 4 = 200 vertices as quads but 50 as points. The capsules have one
  // more ring, 6 * 10 * 4 = 240. Primitive 6 stands for quads, 0 for points.
  struct Case {
    std::int32_t type;
    std::int32_t segments;
    std::uint32_t flags;
    std::int32_t vertices;
    std::int32_t primitive;
  } cases[] = {
      {ZRENDERTYPE_SPHERE, 9, 0, 10 * 5 * 4, 6},          // 10 steps, 5 rings, quads
      {ZRENDERTYPE_SPHERE, 11, 0x10, 12 * 6 * 4 / 2, 6},  // upper half only
      {ZRENDERTYPE_SPHERE, 9, 1, 10 * 5, 0},              // points
      {ZRENDERTYPE_AACAPSULE, 9, 0, (5 + 1) * 10 * 4, 6},
      {ZRENDERTYPE_CAPSULE, 9, 2, (5 + 1) * 10 * 4, 6},
  };
  for (const Case& c : cases) {
    ZRenderGeometryRequest q = Request(20.0f, 50.0f, c.segments, c.flags);
    ZRenderGeometry* r = zcRenderGeometryCreate(nullptr, c.type, &q, nullptr, 0);
    ASSERT_NE(r, nullptr);
    auto* mesh = static_cast<ZTessellatedMesh*>(r->data);
    ASSERT_NE(mesh, nullptr) << c.type;
    EXPECT_EQ(mesh->vertexCount, c.vertices) << c.type << " " << c.flags;
    EXPECT_EQ(mesh->primitive, c.primitive);
    EXPECT_TRUE(r->flags & ZRENDERGEOMFLAG_DELETEDATAWITHGEOM);  // the mesh belongs to the render geometry
    // Flag 2 turns the chequer on. Quads take four vertices each, so vertex 0 belongs to the first
    // quad and vertex 4 to the second.
    if (c.flags & 2) {
      // Chequered between the request's two colours, the first quad in the alternate one.
      EXPECT_EQ(mesh->vertices[0].colour, Packed(255, 255, 255, 32));
      EXPECT_EQ(mesh->vertices[4].colour, Packed(255, 0, 0, 32));
    } else {
      EXPECT_EQ(mesh->vertices[0].colour, Packed(255, 0, 0, 32));
    }
    zcRenderGeometryDelete(r);
  }
  // The alternate colour is the request's only for the call.
  EXPECT_EQ(zTessellationAlternateColour, 0xFFFFFFFFu);
}

TEST_F(DebugDrawTest, ShellsHalveAlphaAndCombinedPartsAreMagenta) {
  DrawRecorder rec;
  zdev::setLink(&rec);
  ZShapeSphere sphere = {{0, 0, 0, 1}, 10.0f};
  // A shell takes half of the given alpha, rounded down: 127 becomes 63.
  zcDrawPrimitive(ZBODYTYPE_SPHERE_SHELL, &sphere, 100, 100, 100, 127, 0);
  ASSERT_FALSE(rec.draws.empty());
  // Two colours (the chequer): the given one, with alpha 63.
  bool found = false;
  for (const Draw& d : rec.draws)
    for (const ZVertex& v : d.v) found |= v.diffuse == Packed(100, 100, 100, 63);
  EXPECT_TRUE(found);

  // A combined geometry of two spheres: both parts in magenta with the given alpha.
  rec.draws.clear();
  ZShapeSphere a = {{0, 0, 0, 1}, 10.0f}, b = {{0, 0, 0, 1}, 10.0f};
  ZCollisionGeometry* ga = zcCollisionGeometryCreate(nullptr, ZBODYTYPE_SPHERE, &a, 1.0f, 0, 4);
  ZCollisionGeometry* gb = zcCollisionGeometryCreate(nullptr, ZBODYTYPE_SPHERE, &b, 1.0f, 0, 4);
  const ZVector left = {-50, 0, 0, 1}, right = {50, 0, 0, 1};
  // The first attach gets no target and makes the combined geometry; the second adds to the one
  // returned.
  ZCollisionGeometry* combined = zcCollisionGeometryAttach(nullptr, ga, &left, nullptr);
  combined = zcCollisionGeometryAttach(combined, gb, &right, nullptr);
  ASSERT_NE(combined, nullptr);
  const ZVector at = {0, 0, 0, 1};
  const ZQuaternion q = {0, 0, 0, 1};
  // The colour passed in matches neither magenta nor the shell colour above, so vertices that kept
  // it can be counted apart.
  zCollisionGeometryDrawWithAlpha(combined, &at, &q, 0, nullptr, nullptr, 10, 200, 10, 127);
  int magenta = 0, other = 0;
  for (const Draw& d : rec.draws)
    for (const ZVertex& v : d.v) {
      if (v.diffuse == Packed(127, 0, 127, 127)) ++magenta;
      else if (v.diffuse == Packed(10, 200, 10, 127)) ++other;
    }
  EXPECT_GT(magenta, 0);
  EXPECT_EQ(other, 0);
  // With this flag the delete below also frees both spheres, so they are not deleted on their own.
  combined->flags |= ZCOLGEOMFLAG_DELETEATTACHEDGEOMS;
  zcCollisionGeometryDelete(combined);

  // An unknown kind is named and draws nothing.
  rec.draws.clear();
  // The log was cleared in SetUp and the search is for the full text, so the message must carry
  // the type's number, 19.
  zcDrawPrimitive(ZBODYTYPE_COMBINED, &sphere, 0, 0, 0, 127, 0);
  EXPECT_TRUE(rec.draws.empty());
  EXPECT_NE(LogText().find("zcDrawPrimitive: Unsupported EZBodyType type: 19"), std::string::npos);
}

// What a user shape's draw callback was handed; it draws one line in the colour given.
struct UserDrawn {
  // The callback has no parameter for user data, so its findings go through this global, which the
  // test resets before use.
  int calls = 0;
  ZCollisionGeometry* geometry = nullptr;
  ZVector position = {};
  ZQuaternion orientation = {};
  int colour[4] = {};
} gUserDrawn;

void DrawUserShape(ZCollisionGeometry* geometry, const ZVector* position, const ZQuaternion* orientation,
                   std::int32_t r, std::int32_t g, std::int32_t b, std::int32_t a) {
  gUserDrawn.calls += 1;
  gUserDrawn.geometry = geometry;
  // Position and orientation are copied out, so the test need not rely on the pointers after the
  // call.
  gUserDrawn.position = *position;
  gUserDrawn.orientation = *orientation;
  const int colour[4] = {r, g, b, a};
  std::copy(std::begin(colour), std::end(colour), gUserDrawn.colour);
  // The line carries the colour the callback was given, so finding that colour in the recorder
  // shows that the callback's own drawing got through.
  zdDrawLine(0, 0, 0, 10, 0, 0, r, g, b, a, 0);
}

TEST_F(DebugDrawTest, AUserShapeDrawsThroughItsOwnCallback) {
  DrawRecorder rec;
  zdev::setLink(&rec);
  gUserDrawn = {};
  ZShapeUser user = {};
  user.draw = DrawUserShape;
  ZCollisionGeometry* g = zcCollisionGeometryCreate(nullptr, ZBODYTYPE_USER, &user, 1.0f, 0, 0);
  ASSERT_NE(g, nullptr);
  const ZVector at = V(5, 6, 7);
  const ZQuaternion turn = {0, 0.6f, 0, 0.8f};
  // The flag gives the geometry to the body, so deleting the body at the end frees both.
  ZBody* body = zcBodyCreate(nullptr, g, nullptr, &at, &turn, ZBODYFLAG_DELETECOLLISIONGEOMWITHBODY, 0, nullptr);
  ASSERT_NE(body, nullptr);
  // A body of the user kind, as the simulation's debug drawing draws it: with
  // and without its world data, the callback gets the geometry, the body's
  // placement and the colour, and what it draws reaches the device.
  for (std::uint32_t flags : {0u, std::uint32_t(ZDRAW_SHOWGEOMETRY)}) {
    // Both counters start afresh for each flag value, so the check is for exactly one callback per
    // draw.
    gUserDrawn.calls = 0;
    rec.draws.clear();
    zcBodyDraw(body, flags, nullptr, 1, 2, 3, 127, ZDRAWPASS_OPAQUE, nullptr);
    ASSERT_EQ(gUserDrawn.calls, 1) << flags;
    EXPECT_EQ(gUserDrawn.geometry, g);
    EXPECT_FLOAT_EQ(gUserDrawn.position.x, 5.0f);
    EXPECT_FLOAT_EQ(gUserDrawn.position.z, 7.0f);
    EXPECT_FLOAT_EQ(gUserDrawn.orientation.y, 0.6f);
    EXPECT_EQ(gUserDrawn.colour[0], 1);
    EXPECT_EQ(gUserDrawn.colour[2], 3);
    bool line = false;
    for (const Draw& d : rec.draws)
      for (const ZVertex& v : d.v) line |= v.diffuse == Packed(1, 2, 3, 127);
    EXPECT_TRUE(line);
  }
  // Without a draw callback a user shape draws nothing and says nothing.
  user.draw = nullptr;
  rec.draws.clear();
  ClearLog();
  // The callback was cleared in the test's own struct after the geometry was made, and the body is
  // expected to notice. The geometry therefore reads the caller's struct, which has to stay alive
  // as long as the body is used.
  zcBodyDraw(body, 0, nullptr, 1, 2, 3, 127, ZDRAWPASS_OPAQUE, nullptr);
  EXPECT_TRUE(rec.draws.empty());
  EXPECT_EQ(LogText(), "");
  zcBodyDelete(body);
}

TEST_F(DebugDrawTest, MeshTrianglesColouredByTheirEdgeFlags) {
  assetkit::CmesGeometry geometry;
  geometry.vertices = {{0, 0, 0}, {10, 0, 0}, {0, 0, 10}, {10, 0, 10}};
  // The edge value sits in bits 4 to 6: 0x70 >> 4 is 7, all three edges, and 0x10 >> 4 is 1, only
  // the first.
  geometry.triangles.push_back({{0, 2, 1}, 0, 0x70});  // edge value 7
  geometry.triangles.push_back({{1, 2, 3}, 0, 0x10});  // edge value 1
  const assetkit::Bytes bytes = assetkit::WriteCmesGrid(geometry, 1, 1, 1);
  auto* image = static_cast<std::uint8_t*>(zkHeapAlloc(static_cast<unsigned int>(bytes.size() + 16), "test", __LINE__,
                                                       0x2001));
  // The mesh is prepared inside this heap block and then used there, so the block is freed only
  // after the last draw.
  std::memcpy(image, bytes.data(), bytes.size());
  // Prepare returns null on success. It has to run before the bytes are used as a collision mesh.
  ASSERT_EQ(zCollisionMeshPrepare(image, static_cast<std::uint32_t>(bytes.size())), nullptr);
  DrawRecorder rec;
  zdev::setLink(&rec);
  zaDrawCollisionMesh(reinterpret_cast<ZCollisionMesh*>(image), 10, 20, 30, 100, ZMESHDRAW_EDGECOLOURS);
  // One draw call for each triangle, so draws[0] and draws[1] follow the order in which the
  // triangles were added.
  ASSERT_EQ(rec.draws.size(), 2u);
  // Value 7 leaves red at all three corners; value 1 takes the blue off corners 0 and 1.
  for (const ZVertex& v : rec.draws[0].v) EXPECT_EQ(v.diffuse, Packed(255, 0, 0, 100));
  // The first edge joins corners 0 and 1, so those two lose blue from white, while corner 2 is not
  // on it and stays white.
  EXPECT_EQ(rec.draws[1].v[0].diffuse, Packed(255, 255, 0, 100));
  EXPECT_EQ(rec.draws[1].v[1].diffuse, Packed(255, 255, 0, 100));
  EXPECT_EQ(rec.draws[1].v[2].diffuse, Packed(255, 255, 255, 100));
  // Without the flag: the given colour.
  rec.draws.clear();
  zaDrawCollisionMesh(reinterpret_cast<ZCollisionMesh*>(image), 10, 20, 30, 100, 0);
  ASSERT_EQ(rec.draws.size(), 2u);
  EXPECT_EQ(rec.draws[1].v[2].diffuse, Packed(10, 20, 30, 100));
  zdev::setLink(nullptr);
  zkHeapFree(image);
}

TEST_F(DebugDrawTest, BodyAnnotationsAndTheirColours) {
  ZSimulation* s = GameSimulation();
  ZBody* box = AddBox(s, V(0, 0, 0), 20, 20, 20, 1.0f);
  // No step is run, so motion, force and contact state are set by hand. Vectors left at zero would
  // draw no arrow.
  box->velocity = V(10, 0, 0, 0);
  box->lastForce = V(0, 10, 0, 0);
  box->flags |= ZBODYFLAG_INCONTACT;
  // The colour of the box bounds depends on this flag of the body: green with alpha 63 when it is
  // set, red with alpha 15 when not. The table follows the flag, so the test holds either way.
  const bool boxed = (box->flags & ZBODYFLAG_AABOUNDINGBOX) != 0;
  struct Case {
    std::uint32_t flag;
    int r, g, b, a;
  } cases[] = {
      {ZDRAW_SHOWBOUNDS, 127, 127, 127, 63},
      {ZDRAW_SHOWAABOXBOUNDS, boxed ? 0 : 127, boxed ? 127 : 0, 0, boxed ? 63 : 15},
      {ZDRAW_SHOWINCONTACT, 127, 127, 127, 127},
      {ZDRAW_SHOWORIGIN, 0, 0, 127, 127},
      {ZDRAW_SHOWCENTREOFROTATION, 127, 0, 0, 127},
      {ZDRAW_SHOWCENTREOFMASS, 0, 0, 127, 127},
      {ZDRAW_SHOWCENTREOFGEOMETRY, 0, 127, 0, 127},
      {ZDRAW_SHOWFORCES, 127, 0, 0, 127},
      {ZDRAW_SHOWVELOCITY, 0, 127, 0, 127},
  };
  DrawRecorder rec;
  zdev::setLink(&rec);
  for (const Case& c : cases) {
    rec.draws.clear();
    // With the body hidden and one annotation asked for, only that annotation can supply vertices.
    // The body colour 1, 2, 3 appears in no table row.
    zcBodyDraw(box, ZDRAW_HIDEBODY | c.flag, nullptr, 1, 2, 3, 127, ZDRAWPASS_OPAQUE, nullptr);
    ASSERT_FALSE(rec.draws.empty()) << std::hex << c.flag;
    bool found = false;
    for (const Draw& d : rec.draws)
      for (const ZVertex& v : d.v) found |= v.diffuse == Packed(c.r, c.g, c.b, c.a);
    EXPECT_TRUE(found) << std::hex << c.flag;
  }
  // "Body draw on selection only": another body shows its geometry and nothing else.
  zSimulationDebug.selectionFlags = ZSELECT_BODYONLY;
  rec.draws.clear();
  // No body is selected, so the mode overrides both flags: the geometry appears although hiding
  // was asked for, and the velocity arrow does not.
  zcBodyDraw(box, ZDRAW_HIDEBODY | ZDRAW_SHOWVELOCITY, nullptr, 1, 2, 3, 127, ZDRAWPASS_OPAQUE, nullptr);
  ASSERT_FALSE(rec.draws.empty());
  for (const Draw& d : rec.draws) EXPECT_EQ(d.v[0].diffuse, Packed(1, 2, 3, 127));
  zcSimulationDestroy(s);
}

TEST_F(DebugDrawTest, AlphaedBodiesDrawOnlyInTheTransparentPass) {
  ZSimulation* s = GameSimulation();
  ZBody* box = AddBox(s, V(0, 0, 0), 20, 20, 20, 1.0f);
  DrawRecorder rec;
  zdev::setLink(&rec);
  // In alpha mode the opaque pass must skip the body. The transparent pass then draws it with
  // alpha 32 in place of the given 127.
  zBodyDrawGeometry(box, ZDRAW_SHOWALPHAED, nullptr, 127, 0, 0, 127, ZDRAWPASS_OPAQUE);
  EXPECT_TRUE(rec.draws.empty());
  zBodyDrawGeometry(box, ZDRAW_SHOWALPHAED, nullptr, 127, 0, 0, 127, ZDRAWPASS_TRANSPARENT);
  ASSERT_FALSE(rec.draws.empty());
  EXPECT_EQ(rec.draws[0].v[0].diffuse, Packed(127, 0, 0, 32));
  // Zero force, velocity and spin: none of their arrows appear.
  rec.draws.clear();
  // The new box is at rest, so each of the four annotations has a zero vector and the hidden body
  // adds nothing either.
  zcBodyDraw(box, ZDRAW_HIDEBODY | ZDRAW_SHOWFORCES | ZDRAW_SHOWTORQUES | ZDRAW_SHOWVELOCITY |
                      ZDRAW_SHOWANGULARVELOCITY,
             nullptr, 127, 0, 0, 127, ZDRAWPASS_OPAQUE, nullptr);
  EXPECT_TRUE(rec.draws.empty());
  zcSimulationDestroy(s);
}

TEST_F(DebugDrawTest, AJointSetDrawsTheAnchorsOfItsSubJoints) {
  ZSimulation* s = GameSimulation();
  ZBody* a = AddBox(s, V(-40, 0, 0), 10, 10, 10, 1.0f);
  ZBody* b = AddBox(s, V(40, 0, 0), 10, 10, 10, 1.0f);
  // The offsets lead from each body to the same point: -40 + 40 and 40 - 40 are both 0, so the two
  // anchors meet at the origin.
  const ZVector o1 = V(40, 0, 0), o2 = V(-40, 0, 0);
  const float params[20] = {};
  ZJoint* hinge = zcJointCreate(nullptr, a, b, &o1, &o2, ZJOINTFLAG_ACTIVE, ZJOINT_HINGE, params, nullptr);
  ASSERT_NE(hinge, nullptr);
  // A hinge is made of several joints stored one after another, which is why hinge + 1 below is
  // its second one.
  const std::int32_t subJoints = zcJointGetSubJointCount(hinge);
  ASSERT_GT(subJoints, 1);
  DrawRecorder rec;
  zdev::setLink(&rec);
  // Each anchor pair: two lines to the bodies with their heads (arrows of 5 lines) and two spheres.
  auto whiteArrows = [&]() {
    int n = 0;
    for (const Draw& d : rec.draws)
      if (d.type == gfx::PT_LINELIST && !d.v.empty() && d.v[0].diffuse == Packed(255, 255, 255, 127)) ++n;
    return n;
  };
  // Starting from the second sub-joint must still draw the whole set, so the count has to be that
  // of one joint times the number of sub-joints.
  zcJointDraw(hinge + 1, ZJOINTDRAW_SHOWSUBJOINTOFFSETS, nullptr);
  const int all = whiteArrows();
  rec.draws.clear();
  zcJointDraw(hinge, ZJOINTDRAW_SHOWOFFSETS, nullptr);
  const int first = whiteArrows();
  EXPECT_GT(first, 0);
  EXPECT_EQ(all, first * subJoints);
  // Only the selected joint with "Joint draw on selection only".
  rec.draws.clear();
  zSimulationDebug.selectionFlags = ZSELECT_JOINTONLY;
  // Nothing is selected yet, so joint-only mode draws nothing at all.
  zcJointDraw(hinge, ZJOINTDRAW_SHOWOFFSETS, nullptr);
  EXPECT_TRUE(rec.draws.empty());
  // The selected joint is the second of the set while the first is drawn: selecting one sub-joint
  // counts for its whole set.
  zSimulationDebug.selectedJoint = hinge + 1;
  zcJointDraw(hinge, ZJOINTDRAW_SHOWOFFSETS, nullptr);
  EXPECT_FALSE(rec.draws.empty());
  // One delete frees the whole set. The debug global still points into it until TearDown clears
  // that.
  zcJointDelete(hinge);
  zcSimulationDestroy(s);
}

TEST_F(DebugDrawTest, EveryJointTypeDrawsWithEveryFlag) {
  ZSimulation* s = GameSimulation();
  ZBody* a = AddBox(s, V(-40, 0, 0), 10, 10, 10, 1.0f);
  ZBody* b = AddBox(s, V(40, 0, 0), 10, 10, 10, 1.0f);
  a->jointGroup = 1;
  b->jointGroup = 2;
  const ZVector o1 = V(40, 0, 0), o2 = V(-40, 0, 0);
  float params[20] = {};
  params[0] = 0.5f;
  params[1] = 0.5f;
  DrawRecorder rec;
  zdev::setLink(&rec);
  for (std::int32_t type = 0; type < ZJOINT_TYPECOUNT; ++type) {
    ZJoint* j = zcJointCreate(nullptr, a, b, &o1, &o2, ZJOINTFLAG_ACTIVE, type, params, nullptr);
    ASSERT_NE(j, nullptr) << type;
    // A fast spring is left without limits. The other types get limits above zero, so that their
    // limit drawing has something to show.
    if (type != ZJOINT_FASTSPRING) {
      zcJointSetRotationLimits(j, 0.5f, 0.3f);
      zcJointSetMaxDistances(j, 5.0f, 6.0f, 7.0f);
    }
    rec.draws.clear();
    // 0xFF turns on all eight low flag bits at once, so one call goes through the annotations
    // together.
    zcJointDraw(j, 0xFF, nullptr);
    EXPECT_FALSE(rec.draws.empty()) << zJointTypeNames[type];
    if (type == ZJOINT_FASTSPRING) {
      zkHeapFree(j);  // a fast spring made alone is the caller's to free
    } else {
      zcJointDelete(j);
    }
  }
  zcSimulationDestroy(s);
}

TEST_F(DebugDrawTest, DebugVectorsNeedARoomyBuffer) {
  ZSimulation* s = GameSimulation();
  ZBody* box = AddBox(s, V(0, 0, 0), 10, 10, 10, 1.0f);
  const ZVector f = V(0, 100, 0, 0);
  // Freed first, so the add below finds no buffer whatever ran earlier.
  zcDebugVectorsFree();
  zBodyAddTorqueVector(box, &f, 255, 0, 0, 127);  // no buffer: nothing
  zcDebugVectorsInit(2);
  zBodyAddForceVector(box, nullptr, &f, 255, 0, 0, 127);
  zBodyAddTorqueVector(box, &f, 0, 255, 0, 127);
  // With room for two, the third vector is dropped: the count stays 2 and the stored ones are
  // kept.
  zBodyAddTorqueVector(box, &f, 0, 0, 255, 127);  // full
  ASSERT_NE(zDebugVectors, nullptr);
  EXPECT_EQ(zDebugVectors->count, 2);
  // The second stored vector is the first torque, since the one added without a buffer left no
  // trace.
  EXPECT_EQ(zDebugVectors->entries[1].kind, 1);
  DrawRecorder rec;
  zdev::setLink(&rec);
  // Asked for 1, the kind just checked, the first thing drawn is the green torque and not the red
  // force added before it.
  zcDebugVectorsDraw(1, nullptr);
  ASSERT_FALSE(rec.draws.empty());
  EXPECT_EQ(rec.draws[0].v[0].diffuse, Packed(0, 255, 0, 127));
  zcDebugVectorsFree();
  // Freeing also clears the global pointer, which is what later adds go by.
  EXPECT_EQ(zDebugVectors, nullptr);
  zcSimulationDestroy(s);
}

TEST_F(DebugDrawTest, ASceneOnTheSoftwareDevice) {
  ZSimulation* s = GameSimulation();
  ZBody* box = AddBox(s, V(-150, 0, 0), 40, 40, 40, 1.0f);
  box->velocity = V(120, 0, 0, 0);
  ZBody* ball = AddSphere(s, V(150, 0, 0), 40, 1.0f);
  zcBodySetFlags(ball, ZBODYFLAG_HIDDEN, ZBODYFLAG_HIDDEN);
  Frame([&] {
    zcSimulationDraw(s, nullptr, ZDRAW_SHOWVELOCITY, 0, nullptr, nullptr, 127, 0, 0, 127, 0, 0);
  });
  // The box is red where it stands, its velocity a green arrow beyond it; the hidden ball is not drawn.
  EXPECT_TRUE(Near(V(-150, 0, -40), 0));
  // x = -70 is 80 to the right of the box's centre, past its edge, so only the arrow can colour
  // that pixel.
  EXPECT_TRUE(Near(V(-150 + 80, 0, 0), 1));
  EXPECT_TRUE(Dark(V(150, 0, 0)));
  EXPECT_TRUE(Dark(V(0, 150, 0)));

  // SHOWHIDDEN draws the ball in purple; HIDEBODY leaves the box out.
  Frame([&] {
    zcSimulationDraw(s, nullptr, ZDRAW_SHOWHIDDEN | ZDRAW_HIDEBODY, 0, nullptr, nullptr, 127, 0, 0, 127, 0, 0);
  });
  // Only the box's place is checked in this frame; the ball gets its own frame without HIDEBODY
  // below.
  EXPECT_TRUE(Dark(V(-150, 0, -40)));
  Frame([&] { zcSimulationDraw(s, nullptr, ZDRAW_SHOWHIDDEN, 0, nullptr, nullptr, 127, 0, 0, 127, 0, 0); });
  int x, y;
  Screen(V(150, 0, 0), &x, &y);
  int purple = 0;
  // Near asks for a single strong channel, so purple is counted here by hand. One hit among the 21
  // by 21 pixels round the ball's centre is enough, as the centre itself need not be covered.
  for (int dy = -10; dy <= 10; ++dy)
    for (int dx = -10; dx <= 10; ++dx) {
      const uint32_t c = At(x + dx, y + dy);
      purple += (c >> 16 & 255) > 100 && (c & 255) > 100 && (c >> 8 & 255) < 40;
    }
  EXPECT_GT(purple, 0);
  zcSimulationDestroy(s);
}

TEST_F(DebugDrawTest, ClothIsDrawnThroughItsOwnColouredVertices) {
  zBuildColourTables(0);
  const ZVector at = V(0, 0, 0);
  ZSimulationSystem* cloth = zcClothCreate(nullptr, 200.0f, 200.0f, 2, 2, 1.0f, 9.0f, 0, &at, nullptr, 0, nullptr);
  ASSERT_NE(cloth, nullptr);
  // Green, so that Near with channel 1 can find the cloth.
  zcClothSetColour(cloth, 0, 255, 0, 127);
  // The particles move after the vertices were made: the drawing follows them.
  for (std::int32_t i = 0; i < cloth->bodyCount; ++i) {
    ZVector p = cloth->bodies[i]->position;
    p.x += 120.0f;
    // No step runs here; the particles are moved directly, and the draw itself has to pick up
    // their new places.
    zcBodySetPosition(cloth->bodies[i], &p, 3, 1);
  }
  // Read after the move, so this is where a particle is now, not where the vertices were first
  // made.
  const ZVector middle = cloth->bodies[cloth->bodyCount / 2]->position;
  Frame([&] {
    // With lighting off, the pixels show the vertex colours themselves.
    zdSetRenderState(ZRENDERSTATE_LIGHTING, 0, 0);
    zSystemDraw(cloth, nullptr, ZDRAWPASS_OPAQUE, 0, 0);
  });
  EXPECT_TRUE(Near(middle, 1)) << std::hex << "the cloth's own colour where its particles are";
  EXPECT_TRUE(Dark(V(middle.x - 240.0f, middle.y, middle.z))) << "nothing where the vertices were made";
  zcSystemDelete(cloth);
}

// A rope's line takes the colour it is given.
TEST_F(DebugDrawTest, RopeLineInItsColour) {
  zBuildColourTables(0);
  const ZVector a = V(-150, 0, 0), b = V(150, 0, 0);
  // The ends are free, but no step is run, so the rope still lies straight along y = 0 when it is
  // drawn.
  ZSimulationSystem* rope = zcRopeCreate(nullptr, ZROPE_FREE, ZROPE_FREE, &a, &b, 6, 1.0f, 6.0f, 0, 0, nullptr);
  ASSERT_NE(rope, nullptr);
  zcRopeSetColour(rope, 0, 0, 255, 255);
  Frame([&] {
    zdSetRenderState(ZRENDERSTATE_LIGHTING, 0, 0);
    zSystemDraw(rope, nullptr, ZDRAWPASS_OPAQUE, 0, 0);
  });
  // x = 75 lies halfway between the middle of the rope and its right end.
  EXPECT_TRUE(Near(V(75, 0, 0), 2)) << "blue along the line";
  EXPECT_FALSE(Near(V(75, 0, 0), 0)) << "not the default white";
  zcSystemDelete(rope);
}

TEST_F(DebugDrawTest, ContactNormalsOfALandingBox) {
  ZSimulation* s = GameSimulation();
  AddGround(s);
  ZBody* box = AddBox(s, V(0, 60, 0), 25, 25, 25, 10);
  // Steps one frame at a time and stops at the first contact, so the contact is still in the list
  // when drawn. The limit of 120 frames keeps a box that never lands from looping forever.
  for (int f = 0; f < 120 && s->contactCount == 0; ++f) StepFrames(s, 1);
  ASSERT_GT(s->contactCount, 0) << box->position.y;
  ZVector point = V(0, 0, 0);
  // The array may have unused slots between used ones, so all of it is scanned by flag; the last
  // slot in use gives the point.
  for (std::int32_t i = 0; i < s->maxContacts; ++i)
    if (s->contacts[i].flags & ZSIMCONTACT_INUSE) point = s->contacts[i].contact.point;
  Frame([&] {
    zcSimulationDraw(s, nullptr, ZDRAW_SHOWCONTACTS | ZDRAW_HIDEBODY, 0, nullptr, nullptr, 127, 0, 0, 127, 0, 0);
  });
  // A blue arrow up from the contact point, Contact scale (100) long.
  EXPECT_TRUE(Near(V(point.x, point.y + 50, point.z), 2));
  EXPECT_TRUE(Dark(V(point.x + 100, point.y + 50, point.z)));
  zcSimulationDestroy(s);
}

// ---------------------------------------------------------------------------
// The plane variant, drawn with the 2D projection (pixels from the screen centre, y up).

class DebugDraw2DTest : public DebugDrawTest {
 protected:
  void SetUp() override {
    // The base SetUp comes first because it opens the display and sets the 3D projection that the
    // next line replaces.
    DebugDrawTest::SetUp();
    zdSetProjectionMode(0, 1);
    sim = zcSimulation2DCreate(nullptr, 20, 0, nullptr, 0, 4, 4, 0, 0);
    ASSERT_NE(sim, nullptr);
  }
  void TearDown() override {
    for (ZBody2D* b : bodies) {
      zcSimulation2DRemoveBody(sim, b);
      // The geometry pointer is read before its body is deleted and the geometry is freed after
      // it. Each body leaves the simulation before either goes, and the simulation itself goes
      // before the display closes.
      ZCollisionGeometry2D* g = b->geometry;
      zcBody2DDelete(b);
      zcCollisionGeometry2DDelete(g);
    }
    // A Combined geometry leaves its parts alone when it goes.
    for (ZCollisionGeometry2D* g : parts) zcCollisionGeometry2DDelete(g);
    zcSimulation2DDelete(sim);
    DebugDrawTest::TearDown();
  }
  // Whatever is added here is freed by TearDown, geometry included, so a test must give each body
  // its own geometry and delete neither.
  ZBody2D* Add(ZCollisionGeometry2D* g, float x, float y, float angle = 0.0f) {
    const ZPoint2D at = {x, y};
    ZBody2D* b = zcBody2DCreate(nullptr, g, nullptr, &at, angle, 0, 0, nullptr);
    zcSimulation2DAddBody(sim, b, nullptr);
    bodies.push_back(b);
    return b;
  }
  uint32_t Pixel2D(float x, float y) const {
    // One unit is one pixel: (-120, 10) is column 320 - 120 = 200, row 240 - 10 = 230.
    return At(int(std::lround(kWidth / 2.0f + x)), int(std::lround(kHeight / 2.0f - y)));
  }
  // Non-black pixels of the last frame.
  std::vector<size_t> Lit() const {
    // The indices come out in ascending order, which std::set_intersection relies on later.
    std::vector<size_t> out;
    for (size_t i = 0; i < pixels.size(); ++i)
      if (pixels[i]) out.push_back(i);
    return out;
  }
  ZSimulation2D* sim = nullptr;
  std::vector<ZBody2D*> bodies;
  // Parts of a Combined geometry that a test made; they are listed here because no body refers to
  // them directly.
  std::vector<ZCollisionGeometry2D*> parts;
};

TEST_F(DebugDraw2DTest, BodiesOnTheSoftwareDevice) {
  float square[8] = {-30, -30, 30, -30, 30, 30, -30, 30};
  ZShape2DPolygon polygon = {4, square, 0, 0, 0, 0};
  ZShape2DCircle circle = {0, 0, 30};
  ZBody2D* box = Add(zcCollisionGeometry2DCreate(nullptr, ZBODYTYPE2D_POLYGON, &polygon, 0.0f, 0, 0), -150, 0);
  Add(zcCollisionGeometry2DCreate(nullptr, ZBODYTYPE2D_CIRCLE, &circle, 0.0f, 0, 0), 150, 0);
  box->velocity = {0, 80};
  Frame([&] { zcSimulation2DDraw(sim, nullptr, ZDRAW_SHOWVELOCITY, 0, nullptr, nullptr, 0, 127, 0, 127, nullptr); });
  // The square's right edge in the body colour, its velocity a red arrow up from its centre.
  const uint32_t edge = Pixel2D(-120, 10);
  EXPECT_GT(int(edge >> 8 & 255), 100);
  EXPECT_LT(int(edge >> 16 & 255), 40);
  // The arrow is 80 long, so a point 60 up lies on it and well above the square's top edge at 30.
  const uint32_t arrow = Pixel2D(-150, 60);
  EXPECT_GT(int(arrow >> 16 & 255), 100);
  EXPECT_LT(int(arrow >> 8 & 255), 40);
  // Ten off the centre both ways, which also keeps the sample clear of the velocity arrow.
  EXPECT_EQ(Pixel2D(-140, -10), 0u);  // inside the square: an outline only
  EXPECT_NE(Pixel2D(160, 5), 0u);     // the disc is filled
  EXPECT_EQ(Pixel2D(0, 150), 0u);
  // "Body draw on selection only": the others show their geometry without annotations.
  zSimulationDebug.selectionFlags = ZSELECT_BODYONLY;
  Frame([&] { zcSimulation2DDraw(sim, nullptr, ZDRAW_SHOWVELOCITY, 0, nullptr, nullptr, 0, 127, 0, 127, nullptr); });
  // The arrow's pixel is black now while the edge stays lit, since no body is selected.
  EXPECT_EQ(Pixel2D(-150, 60), 0u);
  EXPECT_NE(Pixel2D(-120, 10), 0u);
}

TEST_F(DebugDraw2DTest, OwnDataAndWorldDataGiveOnePicture) {
  // A square locked at a pivot off its centre, turned; and a Combined pair of discs.
  float square[8] = {-30, -30, 30, -30, 30, 30, -30, 30};
  ZShape2DPolygon polygon = {4, square, 0, 0, 0, 0};
  ZBody2D* locked = Add(zcCollisionGeometry2DCreate(nullptr, ZBODYTYPE2D_POLYGON, &polygon, 0.0f, 0, 0), -120, 40,
                        0.5f);
  const ZPoint2D pivot = {20, 10};
  zcBody2DLock(locked, &pivot, nullptr, 0);
  // The lock must really have separated the two centres; if they were the same, both drawings
  // would agree even if one turned about the wrong point.
  ASSERT_NE(locked->geometry->centreOfMass.x, locked->geometry->centreOfRotation.x);
  ZShape2DCircle c1 = {0, 0, 20}, c2 = {0, 0, 15};
  ZCollisionGeometry2D* a = zcCollisionGeometry2DCreate(nullptr, ZBODYTYPE2D_CIRCLE, &c1, 0.0f, 0, 0);
  ZCollisionGeometry2D* b = zcCollisionGeometry2DCreate(nullptr, ZBODYTYPE2D_CIRCLE, &c2, 0.0f, 0, 0);
  const ZPoint2D left = {-40, 0}, right = {40, 0};
  // As in 3D, the first call gets no target and makes the Combined geometry, and the next one adds
  // to it.
  ZCollisionGeometry2D* pair = zcCollisionGeometry2DAddToCombined(nullptr, a, &left, 0);
  zcCollisionGeometry2DAddToCombined(pair, b, &right, 0);
  parts = {a, b};
  Add(pair, 120, -40, 0.8f);
  // Without flags the shapes are drawn from their own data placed by the body; the second frame
  // uses the world data the body keeps.
  Frame([&] { zcSimulation2DDraw(sim, nullptr, 0, 0, nullptr, nullptr, 127, 127, 0, 127, nullptr); });
  const std::vector<size_t> own = Lit();
  Frame([&] {
    zcSimulation2DDraw(sim, nullptr, ZDRAW_SHOWGEOMETRY, 0, nullptr, nullptr, 127, 127, 0, 127, nullptr);
  });
  const std::vector<size_t> world = Lit();
  // Enough pixels must be lit for the shares below to mean something.
  ASSERT_GT(own.size(), 100u);
  // Rounding may move a pixel or two of an edge; the pictures agree otherwise.
  std::vector<size_t> common;
  std::set_intersection(own.begin(), own.end(), world.begin(), world.end(), std::back_inserter(common));
  // More than 95 percent of each picture must be shared, in whole numbers: with 1000 pixels, at
  // least 951. Testing both ways catches extra pixels in either one.
  EXPECT_GT(common.size() * 100, own.size() * 95) << own.size() << " " << world.size();
  EXPECT_GT(common.size() * 100, world.size() * 95);
}

TEST_F(DebugDraw2DTest, PrimitivesAndAnnotations) {
  DrawRecorder rec;
  zdev::setLink(&rec);
  auto lineVertices = [&] {
    // Adds up line vertices over all the draws, two for each line, so it does not matter how the
    // lines are split into calls.
    size_t n = 0;
    for (const Draw& d : rec.draws)
      if (d.type == gfx::PT_LINELIST) n += d.v.size();
    return n;
  };
  float points[8] = {0, 0, 10, 0, 10, 10, 0, 10};
  const ZShape2DLineStrip strip = {4, points};
  zcDrawPrimitive2D(ZBODYTYPE2D_LINESTRIP, &strip, 0, 0, 0, 127);
  // An open strip of 4 points has 3 segments and so 6 vertices. The polygon below also joins the
  // last point to the first, which makes 8.
  EXPECT_EQ(lineVertices(), 2u * 3u);  // n - 1 segments
  rec.draws.clear();
  const ZShape2DPolygon polygon = {4, points, 0, 0, 0, 0};
  zcDrawPrimitive2D(ZBODYTYPE2D_POLYGON, &polygon, 0, 0, 0, 127);
  EXPECT_EQ(lineVertices(), 2u * 4u);  // n segments
  rec.draws.clear();
  // This call does not take the shell kind: it logs the type's number, 6, and draws nothing.
  zcDrawPrimitive2D(ZBODYTYPE2D_POLYGON_SHELL, &polygon, 0, 0, 0, 127);
  EXPECT_TRUE(rec.draws.empty());
  EXPECT_NE(LogText().find("zcDrawPrimitive2D: Unsupported EZBodyType2D type: 6"), std::string::npos);

  // A still body with every annotation flag: no arrows or couples.
  ZShape2DCircle circle = {0, 0, 10};
  ZBody2D* b = Add(zcCollisionGeometry2DCreate(nullptr, ZBODYTYPE2D_CIRCLE_SHELL, &circle, 0.0f, 0, 0), 0, 0);
  rec.draws.clear();
  // The body is hidden and at rest, so an arrow or couple drawn for a zero value would show up
  // here.
  zcBody2DDraw(b, ZDRAW_HIDEBODY | ZDRAW_SHOWFORCES | ZDRAW_SHOWTORQUES | ZDRAW_SHOWVELOCITY |
                      ZDRAW_SHOWANGULARVELOCITY,
               nullptr, 127, 127, 127, 127, nullptr);
  EXPECT_TRUE(rec.draws.empty());
  // A turning body: the couple is two bar halves and two arrows (three lines each).
  b->angularVelocity = 2.0f;
  zcBody2DDraw(b, ZDRAW_HIDEBODY | ZDRAW_SHOWANGULARVELOCITY, nullptr, 127, 127, 127, 127, nullptr);
  // The recorder was empty before, so this is the couple alone: 2 + 2 * 3 = 8 lines, 16 vertices.
  EXPECT_EQ(lineVertices(), 2u * (2 + 2 * 3));
}

}  // namespace

// Node kinds with behaviour of their own: the sky box's weights over the day,
// the security camera's sweep, light-matrix sampling, spline positions and
// the trigger volumes' containment and crossing rules, and the volumes with
// no inside (a placement that cannot be inverted, a radius not above 0).
#include <array>
#include <cmath>
#include <cstring>

#include "engine/display/zdisplay.h"
#include "engine/kernel/zkernel.h"
#include "engine/kernel/zshapes.h"
#include "tools/assetkit/ltmx_writer.h"
#include "runtime_test_support.h"

namespace {

// The cast is unchecked, so T has to match the kind the level gave that node. A null from FindNode
// passes through as null.
template <class T>
T* Node(ParsedWorld& p, const char* name) {
  return static_cast<T*>(p.world->FindNode(name));
}

ZVector V(float x, float y, float z) { return {x, y, z, 1.0f}; }

// A spline record: length, two empty templates, points, segments.
std::vector<assetkit::LevelToken> SplineRecord(float length, const std::vector<std::array<float, 3>>& points,
                                               const std::vector<std::vector<float>>& segments) {
  using assetkit::ParseLevelToken;
  // With two empty templates no class tokens follow a point or a segment, so bare numbers are
  // enough here; SplinePointAndSegmentClasses builds its record by hand because it needs them.
  // std::to_string keeps six decimals, so 10/3 goes in as 3.333333 and positions are compared with
  // a tolerance.
  std::vector<assetkit::LevelToken> r = {ParseLevelToken('f', std::to_string(length)),
                                         ParseLevelToken('s', "<noentclass>"), ParseLevelToken('s', "<noentclass>"),
                                         ParseLevelToken('i', std::to_string(points.size()))};
  for (const auto& p : points)
    for (float f : p) r.push_back(ParseLevelToken('f', std::to_string(f)));
  r.push_back(ParseLevelToken('i', std::to_string(segments.size())));
  // Each segment: type, start, end, then its floats (3 or 6), then its length.
  for (const auto& s : segments) {
    // These three are integers held as floats; without the cast, 1 would be written as 1.000000
    // into an integer token. A segment has to hold at least these three entries.
    for (int i = 0; i < 3; ++i) r.push_back(ParseLevelToken('i', std::to_string(static_cast<int>(s[i]))));
    // The tail goes through as it comes: four floats for a straight segment (a vector and the
    // length), seven for a cubic one (two vectors and the length).
    for (size_t i = 3; i < s.size(); ++i) r.push_back(ParseLevelToken('f', std::to_string(s[i])));
  }
  return r;
}

}  // namespace

TEST(SpecialNodes, SkyBoxWeightsOverTheDay) {
  assetkit::LevelNode sky;
  sky.kind = "skybox";
  sky.name = "Sky";
  const int times[4] = {1200, 360, 480, 1080};
  // The first six names fill face set 0 and the seventh opens set 1, which is why night.bmp is
  // looked for at [1][0].
  sky.record = assetkit::SkyboxRecord(times, {"day.bmp", "", "", "", "", "", "night.bmp"});
  ParsedWorld p = ParseLevel(OneSector({sky}), false);
  ASSERT_EQ(p.result, 1) << Log();
  auto* box = Node<CTWorldNodeSkybox>(p, "Sky");
  EXPECT_EQ(box->m_faceCrcs[0][0], zkStringCRC("day.bmp"));
  EXPECT_EQ(box->m_faceCrcs[1][0], zkStringCRC("night.bmp"));
  EXPECT_EQ(box->m_faceCrcs[0][1], 0u);
  // The weight rises from 0 at 360 to 255 at 480, holds until 1080 and is back at 0 by 1200.
  // Halfway up, 420 gives 255 * 60 / 120 = 127.5, cut to 127; halfway down, 1140 gives 255 - 127 =
  // 128. The times 1250 and 300 lie on either side of the day's end and both give 0.
  const int expected[][2] = {{300, 0}, {1250, 0}, {600, 255}, {1140, 128}, {420, 127}, {360, 0}, {480, 255}};
  for (const auto& e : expected) EXPECT_EQ(box->BlendWeight(e[0]), e[1]) << e[0];
}

TEST(SpecialNodes, SecurityCameraSweep) {
  assetkit::LevelNode cam;
  cam.kind = "camera";
  cam.name = "Cam";
  cam.hasClass = true;
  // One cycle lasts 6: a pause of 1, a sweep of 2, a pause of 1 at the other end and a sweep of 2
  // back. The 90 degrees are split evenly about the node's own heading, giving -45 to 45.
  cam.cls = {"DefaultTovenarSecurityCamera", 1, {{"m_sweepAngle", "90"}, {"m_sweepTime", "2"}, {"m_pauseTime", "1"}}};
  cam.record = assetkit::CameraRecord(1.0f);
  cam.position[0] = 5.0f;
  ParsedWorld p = ParseLevel(OneSector({cam}), true);
  ASSERT_EQ(p.result, 1) << Log();
  auto* camera = Node<CTWorldNodeCamera>(p, "Cam");
  // The heading of the pose's forward row, in degrees.
  auto heading = [&](float t) {
    ZMatrix pose;
    camera->ComputePose(&pose, t);
    // Row 3 holds the translation. The sweep turns the camera in place, so x stays at the node's
    // 5.
    EXPECT_FLOAT_EQ(pose.m[3][0], 5.0f);
    return std::atan2(pose.m[2][0], pose.m[2][2]) * 57.29578f;
  };
  // Times 0.5 and 3.5 fall inside the two pauses, 2 and 5 are the middles of the sweeps out and
  // back, and 6 is the start of the next cycle.
  const float table[][2] = {{0.0f, -45.0f}, {0.5f, -45.0f}, {1.0f, -45.0f}, {2.0f, 0.0f},
                            {3.0f, 45.0f},  {3.5f, 45.0f},  {5.0f, 0.0f},   {6.0f, -45.0f}};
  for (const auto& row : table) EXPECT_NEAR(heading(row[0]), row[1], 0.01f) << row[0];
}

TEST(SpecialNodes, LightMatrixSampling) {
  assetkit::LevelNode node;
  node.kind = "light_matrix";
  node.name = "Lights";
  // The six floats are the corners of the node's box, (0, 0, 0) and (10, 10, 10).
  node.record = {assetkit::ParseLevelToken('f', "0"),  assetkit::ParseLevelToken('f', "0"),
                 assetkit::ParseLevelToken('f', "0"),  assetkit::ParseLevelToken('f', "10"),
                 assetkit::ParseLevelToken('f', "10"), assetkit::ParseLevelToken('f', "10")};
  ParsedWorld p = ParseLevel(OneSector({node}), false);
  ASSERT_EQ(p.result, 1) << Log();
  auto* lm = Node<CTWorldNodeLightMatrix>(p, "Lights");
  int32_t r, g, b;
  // No matrix is attached yet: the result is 0, but red is still filled in, with 127.
  EXPECT_EQ(lm->SampleLight(&lm->m_position, &r, &g, &b), 0);
  EXPECT_EQ(r, 127);
  // 2 x 2 x 2 cells: red rises along x, blue along y.
  std::vector<uint32_t> cells;
  // The loops fix the cell order: x runs fastest, then z, then y, so a cell's index is x + 2 * z +
  // 4 * y. Red sits in bits 16 to 23 and blue in the low eight.
  for (int y = 0; y < 2; ++y)
    for (int z = 0; z < 2; ++z)
      for (int x = 0; x < 2; ++x) cells.push_back((x ? 200u : 0u) << 16 | (y ? 100u : 0u));
  assetkit::Bytes image = assetkit::BuildDenseLightMatrix(2, 2, 2, cells, false);
  // The image is prepared before the node gets it. The node then points straight into these bytes,
  // so they have to stay alive while it samples.
  ASSERT_EQ(zdPrepareLightMatrix(image.data(), static_cast<uint32_t>(image.size())), 1);
  lm->m_matrix = reinterpret_cast<ZLightMatrix*>(image.data());
  ZVector mid = V(5, 5, 5);
  // The centre is halfway between the cells on each axis, so red is 200 / 2 = 100 and blue 100 / 2
  // = 50.
  EXPECT_EQ(lm->SampleLight(&mid, &r, &g, &b), 1);
  EXPECT_EQ(r, 100);
  EXPECT_EQ(b, 50);
  ZVector outside = V(20, 2.5f, 5);
  // x = 20 is held to the box's 10, where red is at its full 200; y = 2.5 is a quarter of the way
  // up, so blue is 100 / 4 = 25. The result 0 marks the point as outside although the colours are
  // filled in.
  EXPECT_EQ(lm->SampleLight(&outside, &r, &g, &b), 0);
  EXPECT_EQ(r, 200) << "the nearest point of the box";
  EXPECT_EQ(b, 25);
  // image is declared after p and so is destroyed first; clearing the pointer keeps the world from
  // holding freed bytes while it is torn down.
  lm->m_matrix = nullptr;
}

TEST(SpecialNodes, SplinePositions) {
  // Three straight segments of length 10/3 each along x, and a cubic one.
  assetkit::LevelNode line;
  line.kind = "spline";
  line.name = "Line";
  const float third = 10.0f / 3.0f;
  line.record = SplineRecord(10.0f, {{0, 0, 0}, {third, 0, 0}, {2 * third, 0, 0}, {10, 0, 0}},
                             {{0, 0, 1, third, 0, 0, third}, {0, 1, 2, third, 0, 0, third}, {0, 2, 3, third, 0, 0, third}});
  line.position[1] = 1.0f;
  assetkit::LevelNode curve;
  curve.kind = "spline";
  curve.name = "Curve";
  curve.record = SplineRecord(1.0f, {{0, 0, 0}, {10, 0, 0}}, {{1, 0, 1, 0, 5, 0, 10, 5, 0, 12}});
  ParsedWorld p = ParseLevel(OneSector({line, curve}), false);
  ASSERT_EQ(p.result, 1) << Log();
  auto* s = Node<CTWorldNodeSpline>(p, "Line");
  ASSERT_EQ(s->m_segmentCount, 3);
  ZVector at;
  // Mode sets the unit of value: 0 is a distance, 1 a count of segments, 2 a fraction of the
  // length. Wrap sets what happens past an end: 0 runs back and forth, 1 stops there, 2 starts
  // over. So 12 becomes 20 - 12 = 8 with wrap 0, and 13 becomes 13 - 10 = 3 with wrap 2. In mode 1
  // with wrap 0, 4.25 turns back at the third segment's end to 6 - 4.25 = 1.75 segments.
  struct Case {
    float value;
    int mode, wrap;
    float x;
  } cases[] = {
      {12.0f, 0, 0, 8.0f}, {25.0f, 0, 0, 5.0f}, {10.0f, 0, 1, 10.0f}, {-3.0f, 0, 1, 0.0f}, {13.0f, 0, 2, 3.0f},
      {0.5f, 2, 1, 5.0f},  {4.25f, 1, 0, third * 1.75f}, {1.5f, 1, 2, third * 1.5f}, {7.0f, 1, 1, 10.0f},
  };
  for (const Case& k : cases) {
    ASSERT_EQ(s->PositionAt(&at, k.value, k.mode, k.wrap), 1);
    EXPECT_NEAR(at.x, k.x, 1e-3f) << k.value << " mode " << k.mode << " wrap " << k.wrap;
    EXPECT_FLOAT_EQ(at.y, 1.0f) << "in world space";
  }
  auto* c = Node<CTWorldNodeSpline>(p, "Curve");
  ZVector a, b2;
  c->EvaluateSegment(&c->m_segments[0], 0.0f, &a);
  EXPECT_FLOAT_EQ(a.x, 0.0f);
  c->EvaluateSegment(&c->m_segments[0], 1.0f, &a);
  EXPECT_FLOAT_EQ(a.x, 10.0f);
  // 0.0074 * 200 = 1.48 and 0.005 * 200 = 1 both land on step 1, so the results match byte for
  // byte. The comparison takes in w as well, so EvaluateSegment has to set it.
  c->EvaluateSegment(&c->m_segments[0], 0.0074f, &a);
  c->EvaluateSegment(&c->m_segments[0], 0.005f, &b2);
  EXPECT_EQ(std::memcmp(&a, &b2, sizeof a), 0) << "quantised to steps of 1/200";
  // The first index picks the weight, the second the step. Steps run from 0 to 200, so t = 1 has
  // an entry of its own, where the fourth weight is full just as the first is at t = 0.
  EXPECT_FLOAT_EQ(CTWorldNodeSpline::BasisTable()[0][0], 1.0f);
  EXPECT_FLOAT_EQ(CTWorldNodeSpline::BasisTable()[3][200], 1.0f);
}

TEST(SpecialNodes, TriggerContainmentAndCrossing) {
  assetkit::LevelNode box;
  box.kind = "trigger_box";
  box.name = "Box";
  const float mn[3] = {-1, -1, -1}, mx[3] = {1, 1, 1};
  box.record = assetkit::TriggerBoxRecord(mn, mx);
  box.position[0] = 10.0f;
  assetkit::LevelNode sphere;
  sphere.kind = "trigger_sphere";
  sphere.name = "Sphere";
  sphere.record = assetkit::TriggerSphereRecord(2.0f);
  assetkit::LevelNode plane;
  plane.kind = "trigger_plane";
  plane.name = "Plane";
  plane.record = assetkit::TriggerPlaneRecord(1.0f, 2.0f, 0);
  ParsedWorld p = ParseLevel(OneSector({box, sphere, plane}), false);
  ASSERT_EQ(p.result, 1) << Log();
  auto* b = Node<CTWorldNodeTriggerBox>(p, "Box");
  // The box spans -1 to 1 in its own space and sits at x = 10, so 10.5 becomes 0.5, 11 becomes
  // exactly 1, and 12 becomes 2.
  ZVector in = V(10.5f, 0, 0), face = V(11.0f, 0, 0), out = V(12, 0, 0);
  EXPECT_EQ(b->ContainsPoint(&in), 1);
  EXPECT_EQ(b->ContainsPoint(&face), 0) << "strict comparisons";
  EXPECT_EQ(b->ContainsPoint(&out), 0);
  // Both ends lie outside and the path enters at x = 9 and leaves at 11, so testing the end points
  // alone would miss it. At y = 3 the same run passes over the top.
  ZVector from = V(5, 0, 0), to = V(15, 0, 0);
  EXPECT_GT(b->SegmentCrosses(&from, &to, nullptr), 0);
  ZVector above = V(5, 3, 0), above2 = V(15, 3, 0);
  EXPECT_EQ(b->SegmentCrosses(&above, &above2, nullptr), 0);

  auto* s = Node<CTWorldNodeTriggerSphere>(p, "Sphere");
  // The sphere has its centre at the origin, and like the box it leaves out its own surface.
  ZVector near = V(1.9f, 0, 0), edge = V(2, 0, 0);
  EXPECT_EQ(s->ContainsPoint(&near), 1);
  EXPECT_EQ(s->ContainsPoint(&edge), 0);
  ZShapeSphere world;
  EXPECT_EQ(s->GetWorldSphere(&world), 1);
  EXPECT_FLOAT_EQ(world.radius, 2.0f);

  auto* pl = Node<CTWorldNodeTriggerPlane>(p, "Plane");
  // The rectangle lies in y = 0 and reaches x = 1. Counting 0 as positive makes a downward path
  // that is cut at the plane count once: 1 to 0 stays on the positive side, then 0 to -1 crosses.
  // Crossings in both directions give 1.
  struct Case {
    ZVector a, b;
    int crosses;
  } cases[] = {
      {V(0, 1, 0), V(0, -1, 0), 1},       // through the middle
      {V(1, 1, 0), V(1, -1, 0), 1},       // on the rectangle's edge: limits included
      {V(1.5f, 1, 0), V(1.5f, -1, 0), 0}, // beside it
      {V(0, 0, 0), V(0, 1, 0), 0},        // starts on the plane: 0 counts as positive
      {V(0, 0, 0), V(0, -1, 0), 1},       // from the plane to the negative side
      {V(0, -1, 0), V(0, 0, 0), 1},       // ends on it
      {V(0, 1, 0), V(0, 2, 0), 0},        // same side
  };
  for (const Case& k : cases) EXPECT_EQ(pl->SegmentCrosses(&k.a, &k.b, nullptr), k.crosses) << k.a.x << " " << k.a.y;
}

// A volume whose placement cannot be inverted (a scale of 0 on an axis, or
// one so small that the inverse leaves the floats) has no inside: it contains
// no point and no segment crosses it, where an identity put in for the
// inverse would place it round the world's origin. The log says so once a
// node. A sphere or beam whose radius is not above 0 has no inside either.
TEST(SpecialNodes, VolumesThatCannotBeInvertedHaveNoInside) {
  using assetkit::ParseLevelToken;
  const float mn[3] = {-1, -1, -1}, mx[3] = {1, 1, 1};
  // Builds a volume of the given kind and scale. A kind without a line of its own below would keep
  // an empty record.
  auto volume = [&](const char* kind, const char* name, float sx, float sy, float sz) {
    assetkit::LevelNode n;
    n.kind = kind;
    n.name = name;
    n.scale[0] = sx, n.scale[1] = sy, n.scale[2] = sz;
    if (std::strcmp(kind, "trigger_box") == 0) n.record = assetkit::TriggerBoxRecord(mn, mx);
    if (std::strcmp(kind, "trigger_sphere") == 0) n.record = assetkit::TriggerSphereRecord(2.0f);
    if (std::strcmp(kind, "trigger_plane") == 0) n.record = assetkit::TriggerPlaneRecord(1.0f, 1.0f, 0);
    // The last float is the radius, which the thin beam further down replaces through
    // record.back().
    if (std::strcmp(kind, "trigger_beam") == 0)
      n.record = {ParseLevelToken('f', "4"), ParseLevelToken('f', "0"), ParseLevelToken('f', "0"),
                  ParseLevelToken('f', "1")};
    if (std::strcmp(kind, "light_matrix") == 0)
      for (const char* v : {"-1", "-1", "-1", "1", "1", "1"}) n.record.push_back(ParseLevelToken('f', v));
    return n;
  };
  std::vector<assetkit::LevelNode> nodes;
  // Each kind comes twice: _flat has a scale of 0 on y, and _tiny has 1e-20 on all three axes,
  // whose product of 1e-60 is too small for a float and becomes 0. The checks below build the same
  // names again to find the nodes.
  for (const char* kind : {"trigger_box", "trigger_sphere", "trigger_plane", "trigger_beam", "light_matrix"}) {
    nodes.push_back(volume(kind, (std::string(kind) + "_flat").c_str(), 1, 0, 1));
    nodes.push_back(volume(kind, (std::string(kind) + "_tiny").c_str(), 1e-20f, 1e-20f, 1e-20f));
  }
  assetkit::LevelNode inverted = volume("trigger_sphere", "inside_out", 1, 1, 1);
  // The square of -2 is 4, as for a radius of 2, so comparing squared distances alone would let
  // the origin in; the sign has to count.
  inverted.record = assetkit::TriggerSphereRecord(-2.0f);
  nodes.push_back(inverted);
  assetkit::LevelNode thin = volume("trigger_beam", "thin", 1, 1, 1);
  thin.record.back() = ParseLevelToken('f', "-1");
  nodes.push_back(thin);
  // The messages come while the level is parsed, so the log is emptied before that.
  ClearLog();
  ParsedWorld p = ParseLevel(OneSector(nodes), false);
  ASSERT_EQ(p.result, 1) << Log();
  // These would hit a volume placed round the origin: the origin and a lie within the box and the
  // sphere, far to far2 runs through both, and a to b goes down through y = 0.
  const ZVector origin = V(0, 0, 0), a = V(0.5f, 0.5f, 0), b = V(0.5f, -0.5f, 0), far = V(-5, 0, 0),
                far2 = V(5, 0, 0);
  for (const char* kind : {"trigger_box", "trigger_sphere", "trigger_plane", "trigger_beam", "light_matrix"})
    for (const char* how : {"_flat", "_tiny"}) {
      const std::string name = std::string(kind) + how;
      CTWorldNode* node = p.world->FindNode(name.c_str());
      ASSERT_NE(node, nullptr) << name;
      EXPECT_TRUE(LogHas("node '" + name + "' cannot be inverted")) << name << Log();
      // Adds up the answers, 0 for a miss, so that one check after the switch serves all five
      // kinds.
      int inside = 0;
      switch (node->m_kind) {
        case CTNODE_TRIGGER_BOX: {
          auto* v = static_cast<CTWorldNodeTriggerBox*>(node);
          inside = v->ContainsPoint(&origin) + v->ContainsPoint(&a) + v->SegmentCrosses(&far, &far2, nullptr);
          break;
        }
        case CTNODE_TRIGGER_SPHERE: {
          auto* v = static_cast<CTWorldNodeTriggerSphere*>(node);
          inside = v->ContainsPoint(&origin) + v->ContainsPoint(&a) + v->SegmentCrosses(&far, &far2, nullptr);
          break;
        }
        case CTNODE_TRIGGER_PLANE:
          inside = static_cast<CTWorldNodeTriggerPlane*>(node)->SegmentCrosses(&a, &b, nullptr);
          break;
        case CTNODE_TRIGGER_BEAM: {
          auto* v = static_cast<CTWorldNodeTriggerBeam*>(node);
          inside = v->ContainsPoint(&origin) + v->ContainsPoint(&a) + v->SegmentCrosses(&a, &b, nullptr);
          break;
        }
        // The light matrix is the one kind of the list left over. Its cells are white, so a sample
        // taken from them would give 255 and could not be mistaken for 127.
        default: {
          std::vector<uint32_t> cells(8, 0x00FFFFFFu);
          assetkit::Bytes image = assetkit::BuildDenseLightMatrix(2, 2, 2, cells, false);
          ASSERT_EQ(zdPrepareLightMatrix(image.data(), static_cast<uint32_t>(image.size())), 1);
          auto* lm = static_cast<CTWorldNodeLightMatrix*>(node);
          lm->m_matrix = reinterpret_cast<ZLightMatrix*>(image.data());
          int32_t red = 0, green = 0, blue = 0;
          inside = lm->SampleLight(&origin, &red, &green, &blue);
          EXPECT_EQ(red, 127) << name << ": the light of no matrix";
          // image ends with this block, so the node has to let go of it first.
          lm->m_matrix = nullptr;
          break;
        }
      }
      EXPECT_EQ(inside, 0) << name;
    }
  // This sphere and the thin beam have a scale of 1, so their placement can be inverted and the
  // radius alone leaves them empty.
  auto* sphere = Node<CTWorldNodeTriggerSphere>(p, "inside_out");
  EXPECT_EQ(sphere->ContainsPoint(&origin) + sphere->ContainsPoint(&a) + sphere->SegmentCrosses(&far, &far2, nullptr), 0);
  auto* beam = Node<CTWorldNodeTriggerBeam>(p, "thin");
  EXPECT_EQ(beam->ContainsPoint(&origin) + beam->SegmentCrosses(&a, &b, nullptr), 0);
  // Placed again: nothing more to say about the same nodes.
  ClearLog();
  const ZVector unit = {1, 1, 1, 1};
  // The vector is the parent's scale, which is 1 for top-level nodes. The scales are still the bad
  // ones here, so the silence shows that a node which has reported once stays quiet.
  p.world->m_sectors[0]->UpdateNodeTransforms(p.world->m_sectors[0]->m_firstNode, &unit);
  EXPECT_FALSE(LogHas("cannot be inverted")) << Log();
  // Scaled back to size, a volume has its inside again.
  auto* box = Node<CTWorldNodeTriggerBox>(p, "trigger_box_flat");
  // Setting the scale does not touch the matrices; the box gets its inverse back when
  // UpdateNodeTransforms runs. After that a, at (0.5, 0.5, 0), lies between -1 and 1 on each axis.
  box->m_scale.y = 1.0f;
  p.world->m_sectors[0]->UpdateNodeTransforms(p.world->m_sectors[0]->m_firstNode, &unit);
  EXPECT_EQ(box->ContainsPoint(&a), 1);
}

TEST(SpecialNodes, DebugDrawingWithoutADisplayIsHarmless) {
  // Every kind's drawing runs through the display's calls, which do nothing
  // while no display is open.
  assetkit::LevelNode box;
  box.kind = "trigger_box";
  box.name = "Box";
  const float mn[3] = {-1, -1, -1}, mx[3] = {1, 1, 1};
  box.record = assetkit::TriggerBoxRecord(mn, mx);
  assetkit::LevelNode curve;
  curve.kind = "spline";
  curve.name = "Curve";
  curve.record = SplineRecord(1.0f, {{0, 0, 0}, {10, 0, 0}}, {{1, 0, 1, 0, 5, 0, 10, 5, 0, 12}});
  // The level mixes a volume, a curve, a point and a sprite set so that the drawing calls meet
  // different kinds. Nothing is checked after them: the test passes if they return.
  assetkit::Level level = OneSector({box, curve, RefPoint("P")});
  assetkit::LevelSpriteSet set;
  set.sprites.resize(3);
  level.sectors[0].spriteSets.push_back(set);
  ParsedWorld p = ParseLevel(level, false);
  ASSERT_EQ(p.result, 1) << Log();
  p.world->DebugDraw(7, 0x3FFFF);
  p.world->m_sectors[0]->DrawQuads(1, 1);
}

TEST(SpecialNodes, SplinePointAndSegmentClasses) {
  using assetkit::ParseLevelToken;
  // Point template: an own (mode 1) DefaultSplineStyle, so each point carries
  // its contents CRC, its token count and its tokens; the second point's CRC
  // is wrong. Segment template: shared, so segments carry nothing.
  std::vector<assetkit::LevelToken> r = {ParseLevelToken('f', "10")};
  assetkit::LevelClass pointTemplate{"DefaultSplineStyle", 1, {}};
  // The template then gives no property values; those come with each point instead.
  pointTemplate.withProperties = false;
  assetkit::AppendClassRef(r, pointTemplate);
  assetkit::LevelClass segmentTemplate{"DefaultOrientationMarkerColours", 2, {}};
  segmentTemplate.withProperties = false;
  assetkit::AppendClassRef(r, segmentTemplate);
  r.push_back(ParseLevelToken('i', "2"));
  // The tokens count up from 0 for the first point and from 100 for the second, so a value tells
  // which point it came from. All 28 have to be consumed even when the CRC is wrong, or the
  // segment and the node After would be read from the wrong place.
  for (int p = 0; p < 2; ++p) {
    for (const char* f : {"0", "0", "0"}) r.push_back(ParseLevelToken('f', f));
    r.push_back(ParseLevelToken('u', p == 0 ? "0xf01bec84" : "0x12345678"));
    r.push_back(ParseLevelToken('i', "28"));
    for (int t = 0; t < 28; ++t) r.push_back(ParseLevelToken('i', std::to_string(p * 100 + t)));
  }
  r.push_back(ParseLevelToken('i', "1"));
  for (const char* t : {"0", "0", "1"}) r.push_back(ParseLevelToken('i', t));
  for (const char* f : {"10", "0", "0", "10"}) r.push_back(ParseLevelToken('f', f));
  assetkit::LevelNode spline;
  spline.kind = "spline";
  spline.name = "Path";
  spline.record = r;
  ClearLog();
  ParsedWorld p = ParseLevel(OneSector({spline, RefPoint("After")}), true);
  ASSERT_EQ(p.result, 1) << Log();
  EXPECT_TRUE(LogHas("CTWorldNodeSpline::GetNextEntityClass - ENTITY CLASS CONTENTS INTEGRITY CHECK FAILED ON CLASS "
                     "'DefaultSplineStyle'")) << Log();
  auto* s = Node<CTWorldNodeSpline>(p, "Path");
  ASSERT_EQ(s->m_pointCount, 2);
  ASSERT_NE(s->m_points[0].classObject, nullptr);
  EXPECT_NE(s->m_points[0].classObject, s->m_points[1].classObject);
  // The first point's tokens are 0, 1, 2 and so on, so the byte after the start of the first
  // property has to hold 1.
  EXPECT_EQ(reinterpret_cast<const uint8_t*>(s->m_points[0].classObject)[s->m_points[0].classObject->m_info->props[0].offset + 1], 1)
      << "the second token of the first colour";
  EXPECT_FALSE(s->m_points[0].classObject->m_flags & CTCLASS_SHARED);
  ASSERT_EQ(s->m_segmentCount, 1);
  // A shared template hands the segment the common instance itself, where mode 1 gave the point an
  // object of its own without the shared flag.
  EXPECT_EQ(s->m_segments[0].classObject, CTGetSharedClassInstance(7));
  EXPECT_FLOAT_EQ(s->m_segments[0].length, 10.0f);
  EXPECT_NE(p.world->FindNode("After"), nullptr);
  // The world goes first, because its segment still points to the shared instance that the next
  // call deletes.
  p.world.reset();
  CTDeleteSharedClassInstances(0);
}

TEST(SpecialNodes, PropStatesAndOverlongStateLists) {
  assetkit::LevelNode prop;
  prop.kind = "prop";
  prop.name = "Crate";
  prop.record = assetkit::PropRecord({"crate", "crate_dented", "crate_broken"}, "<nomesh>");
  assetkit::LevelNode many;
  many.kind = "prop";
  many.name = "Many";
  many.record = assetkit::PropRecord({"a", "b", "c", "d", "e", "f", "g", "h", "i"}, "mesh");
  ClearLog();
  ParsedWorld p = ParseLevel(OneSector({prop, many, RefPoint("After")}), false);
  ASSERT_EQ(p.result, 1) << Log();
  auto* crate = Node<CTWorldNodeProp>(p, "Crate");
  EXPECT_EQ(crate->m_stateCount, 3);
  EXPECT_STREQ(crate->m_stateActorNames[2], "crate_broken");
  EXPECT_STREQ(crate->m_meshName, "<nomesh>");
  // Three states allow 0 to 2, so 7 is refused with 0. Asking for the current state counts as
  // success.
  EXPECT_EQ(crate->SetState(7), 0);
  EXPECT_EQ(crate->SetState(0), 1) << "the current state: no change";
  EXPECT_EQ(crate->SetState(2), 1);
  EXPECT_EQ(crate->m_currentState, 2);
  auto* props = Node<CTWorldNodeProp>(p, "Many");
  // Nine names were written and seven are kept. The right mesh name and the node After show that
  // the reader stayed in step with the record.
  EXPECT_EQ(props->m_stateCount, CTWorldNodeProp::kMaxStates);
  EXPECT_STREQ(props->m_meshName, "mesh") << "the states beyond seven are read and dropped";
  EXPECT_TRUE(LogHas("prop 'Many' has 9 states, at most 7 are kept")) << Log();
  EXPECT_NE(p.world->FindNode("After"), nullptr);
}

// An oriented box against planes, boxes and points: the box's frame and the
// way back into the world.
#include "pairs_support.h"

namespace {

const ZShapePlane kFloor = {{0.0f, 1.0f, 0.0f}, 0.0f};

TEST(BoxRoutines, BoxOnAPlaneReportsItsCornersInTheWorld) {
  // A cube turned 45 degrees about z rests on one edge: two corners at y = -0.1.
  const float lift = std::sqrt(2.0f) - 0.1f;
  const ZShapeBox box = {V(0, lift, 0), TurnZ(0.785398163f), V(1, 1, 1)};
  ZContact out[9];
  ASSERT_EQ(zcCollide(ZBODYTYPE_BOX, &box, ZBODYTYPE_PLANE, &kFloor, nullptr, nullptr, nullptr, kAll, out, 9), 1);
  EXPECT_NEAR(out[0].point.y, -0.1f, 1e-5f);
  EXPECT_NEAR(out[0].point.x, 0.0f, 1e-5f);
  EXPECT_VEC3(out[0].normal, 0, 1, 0, 1e-6f);
  EXPECT_NEAR(out[0].depth, 0.1f, 1e-5f);
  EXPECT_VEC3(out[0].secondPoint, 0, lift, 0, 0);
  const int n = zcCollide(ZBODYTYPE_BOX, &box, ZBODYTYPE_PLANE, &kFloor, nullptr, nullptr, nullptr,
                          kAll | ZCOLLIDE_CROSSINGS, out, 9);
  ASSERT_EQ(n, 3);  // the deepest corner, then both corners of the edge
  EXPECT_NEAR(out[1].point.y, -0.1f, 1e-5f);
  EXPECT_NEAR(out[2].point.y, -0.1f, 1e-5f);
  EXPECT_NEAR(std::fabs(out[1].point.z - out[2].point.z), 2.0f, 1e-5f);

  // Falling onto the plane.
  const ZShapeBox high = {V(0, lift + 2.0f, 0), TurnZ(0.785398163f), V(1, 1, 1)};
  const ZVector down = V(0, -4, 0, 0);
  ASSERT_EQ(zcCollide(ZBODYTYPE_BOX, &high, ZBODYTYPE_PLANE, &kFloor, &down, nullptr, nullptr, kAll, out, 1), 1);
  EXPECT_NEAR(out[0].time, (2.0f - 0.1f) / 4.0f, 1e-5f);
  EXPECT_NEAR(out[0].point.y, 0.0f, 1e-5f);
  EXPECT_NEAR(out[0].secondPoint.y, lift + 2.0f - 4.0f * out[0].time, 1e-5f);
  EXPECT_EQ(out[0].startOverlap, 0);
}

TEST(BoxRoutines, BoxAgainstBoxInTheFirstBoxFrame) {
  // A turned a quarter about y: the same as the unturned pair with A's x and z exchanged.
  const ZShapeBox a = {V(0, 0, 0), TurnY(1.5707963f), V(2, 1, 1)};
  const ZShapeBox b = {V(0, 0, 2.5f), ZQuaternion{0, 0, 0, 1}, V(1, 1, 1)};
  ZContact out;
  ASSERT_EQ(zcCollide(ZBODYTYPE_BOX, &a, ZBODYTYPE_BOX, &b, nullptr, nullptr, nullptr, kAll, &out, 1), 1);
  EXPECT_VEC3(out.normal, 0, 0, -1, 1e-5f);
  EXPECT_NEAR(out.depth, 0.5f, 1e-5f);
  EXPECT_NEAR(out.point.z, 1.5f, 1e-5f);
  EXPECT_VEC3(out.secondPoint, 0, 0, 0, 0);
  EXPECT_EQ(out.startOverlap, 0);
  // Unturned A of that length along x does not reach B.
  const ZShapeBox straight = {V(0, 0, 0), ZQuaternion{0, 0, 0, 1}, V(2, 1, 1)};
  EXPECT_EQ(zcCollide(ZBODYTYPE_BOX, &straight, ZBODYTYPE_BOX, &b, nullptr, nullptr, nullptr, kAll, &out, 1), 0);
  // A moving box only learns of the overlap at the start, with time 0.
  const ZVector move = V(0, 0, 1, 0);
  ASSERT_EQ(zcCollide(ZBODYTYPE_BOX, &a, ZBODYTYPE_BOX, &b, &move, nullptr, nullptr, kAll, &out, 1), 1);
  EXPECT_EQ(out.startOverlap, 1);
  EXPECT_EQ(out.time, 0.0f);
  // Box against an axis-aligned box mirrors the axis-aligned row.
  const ZShapeAABox aa = {V(-1, -1, 1.5f), V(1, 1, 3.5f)};
  ZContact mirrored;
  ASSERT_EQ(zcCollide(ZBODYTYPE_BOX, &a, ZBODYTYPE_AABOX, &aa, nullptr, nullptr, nullptr, kAll, &out, 1), 1);
  ASSERT_EQ(zcCollide(ZBODYTYPE_AABOX, &aa, ZBODYTYPE_BOX, &a, nullptr, nullptr, nullptr, kAll, &mirrored, 1), 1);
  EXPECT_VEC3(out.normal, -mirrored.normal.x, -mirrored.normal.y, -mirrored.normal.z, 1e-6f);
  EXPECT_NEAR(out.depth, mirrored.depth, 1e-6f);
  EXPECT_VEC3(out.secondPoint, 0, 0, 0, 0);
}

TEST(BoxRoutines, TinySphereIsAPointAndBoundsCoverTheBox) {
  const ZShapeBox box = {V(0, 0, 0), TurnY(0.785398163f), V(1, 1, 1)};
  const ZShapeSphere speck = {V(1.3f, 0, 0), 1e-06f};
  const ZShapeSphere outside = {V(1.5f, 0, 0), 1e-06f};
  ZContact out;
  ASSERT_EQ(zcCollide(ZBODYTYPE_BOX, &box, ZBODYTYPE_SPHERE, &speck, nullptr, nullptr, nullptr, kAll, &out, 1), 1);
  EXPECT_LT(out.normal.x, 0.0f);  // from the point towards the box
  EXPECT_EQ(zcCollide(ZBODYTYPE_BOX, &box, ZBODYTYPE_SPHERE, &outside, nullptr, nullptr, nullptr, kAll, &out, 1), 0);

  ZVector bounds[2];
  zBoxBounds(&box, bounds);
  EXPECT_VEC3(bounds[0], -std::sqrt(2.0f), -1, -std::sqrt(2.0f), 1e-5f);
  EXPECT_VEC3(bounds[1], std::sqrt(2.0f), 1, std::sqrt(2.0f), 1e-5f);
  const ZShapeBox long_ = {V(0, 0, 0), ZQuaternion{0, 0, 0, 1}, V(1, 2, 2)};
  zBoxSweptBounds(&long_, bounds, nullptr, nullptr, nullptr);
  EXPECT_VEC3(bounds[0], -3, -3, -3, 1e-6f);
  EXPECT_VEC3(bounds[1], 3, 3, 3, 1e-6f);
}

}  // namespace

#include <cstring>

#include "engine/collision/pair_internal.h"

namespace {

bool SameBits(const ZVector& a, const ZVector& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// A rotation worked out once turns vectors (and its mirror turns them back)
// to the same bits as the quaternion rotation that works it out per vector (the box routines rely on it to give
// the contacts they always gave): random turns, the unit axes, zeros and
// negative zeros, large and tiny coordinates.
TEST(BoxRoutines, ARotationWorkedOutOnceTurnsAsTheQuaternionDoes) {
  std::uint32_t seed = 3;
  auto next = [&seed](float lo, float hi) {
    seed = seed * 1664525u + 1013904223u;
    return lo + (hi - lo) * static_cast<float>(seed >> 8) / 16777216.0f;
  };
  std::vector<ZVector> vectors = {V(1, 0, 0), V(0, 1, 0), V(0, 0, 1), V(0, 0, 0), V(-0.0f, 0.0f, -0.0f),
                                  V(1e30f, -1e-30f, 3), V(-50, 50, 50)};
  for (int i = 0; i < 40; ++i) vectors.push_back(V(next(-500, 500), next(-500, 500), next(-1, 1)));
  for (int t = 0; t < 60; ++t) {
    ZQuaternion q = {next(-1, 1), next(-1, 1), next(-1, 1), next(-1, 1)};
    if (t == 0) q = {0, 0, 0, 1};
    if (t == 1) q = {0, -0.0f, 0.70710678f, 0.70710678f};
    const float l = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    q = {q.x / l, q.y / l, q.z / l, q.w / l};
    const zcpair::Turn turn(q), back = turn.Back();
    const ZQuaternion conjugate = zcpair::Conjugate(q);
    const ZVector centre = V(next(-100, 100), next(-100, 100), next(-100, 100));
    for (const ZVector& v : vectors) {
      ASSERT_TRUE(SameBits(turn(v), zcpair::Rotate(v, q))) << "turn " << t;
      ASSERT_TRUE(SameBits(turn.About(v, centre), zcpair::RotateAbout(v, centre, q))) << "turn " << t;
      ASSERT_TRUE(SameBits(back(v), zcpair::Rotate(v, conjugate))) << "turn back " << t;
    }
  }
}

}  // namespace

namespace {

// Every bit a box-against-box test gives (count, point, normal, depth, time,
// second point), folded into one number.
struct BitsDigest {
  std::uint64_t h = 1469598103934665603ull;
  void Add(std::uint32_t bits) { h = (h ^ bits) * 1099511628211ull; }
  void Add(float f) {
    std::uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    Add(bits);
  }
};

}  // namespace

// The box-against-box routine is on the physics' hottest path and is tuned
// for speed; every result must stay the same to the bit (a pile of boxes
// replays identically only then). 60,000 pairs of turned, stretched boxes
// near each other (touching, crossing, apart), some turned to exact quarter
// turns (matrix entries of exactly zero, edges exactly parallel), some with
// not-a-number or infinite members, against the digest of the routine as it
// first stood, both operand orders, both through the oriented and the
// axis-aligned first operand. (The digest moved once, when quaternions off
// unit length, here the ones whose x and y were zeroed, began to turn a box
// by the rotation they stand for; every other pair kept its bits.)
TEST(BoxRoutines, BoxAgainstBoxKeepsEveryBitOfItsResults) {
  std::uint32_t seed = 2024u;
  auto next = [&seed](float lo, float hi) {
    seed = seed * 1664525u + 1013904223u;
    return lo + (hi - lo) * static_cast<float>(seed >> 8) / 16777216.0f;
  };
  auto turn = [&](int kind) {
    if (kind == 0) return ZQuaternion{0, 0, 0, 1};
    if (kind == 1) {
      // Quarter turns about the axes: entries of exactly 0 and +-1.
      const float angles[4] = {0.0f, 1.5707963f, 3.1415927f, -1.5707963f};
      ZQuaternion a = TurnY(angles[static_cast<int>(next(0, 3.999f))]), b = TurnZ(angles[static_cast<int>(next(0, 3.999f))]), q;
      zQuaternionMultiply(&q, &a, &b);
      return q;
    }
    const float x = next(-1, 1), y = next(-1, 1), z = next(-1, 1), w = next(-1, 1);
    const float l = std::sqrt(x * x + y * y + z * z + w * w);
    return l > 1e-3f ? ZQuaternion{x / l, y / l, z / l, w / l} : ZQuaternion{0, 0, 0, 1};
  };
  BitsDigest d;
  int hits = 0, misses = 0;
  for (int i = 0; i < 30000; ++i) {
    const float spread = i % 3 == 0 ? 1.0f : 3.0f;
    ZShapeBox a = {V(next(-5, 5), next(-5, 5), next(-5, 5)), turn(i % 5 == 0 ? 1 : i % 7 == 0 ? 0 : 2),
                   V(next(0.2f, 2), next(0.2f, 2), next(0.2f, 2))};
    ZShapeBox b = {V(a.centre.x + next(-spread, spread), a.centre.y + next(-spread, spread),
                     a.centre.z + next(-spread, spread)),
                   turn(i % 5 == 1 ? 1 : i % 11 == 0 ? 0 : 2), V(next(0.2f, 2), next(0.2f, 2), next(0.2f, 2))};
    if (i % 401 == 7) b.centre.y = std::nanf("");
    if (i % 409 == 9) a.halfExtents.x = INFINITY;
    if (i % 397 == 5) b.orientation.x = -0.0f, b.orientation.y = 0.0f;
    for (int order = 0; order < 2; ++order) {
      const ZShapeBox& first = order ? b : a;
      const ZShapeBox& second = order ? a : b;
      ZContact out[2];
      std::memset(out, 0xA5, sizeof out);
      const int n =
          zcCollide(ZBODYTYPE_BOX, &first, ZBODYTYPE_BOX, &second, nullptr, nullptr, nullptr, kAll, out, 2);
      d.Add(static_cast<std::uint32_t>(n));
      n ? ++hits : ++misses;
      for (int k = 0; k < n; ++k)
        for (float f : {out[k].point.x, out[k].point.y, out[k].point.z, out[k].normal.x, out[k].normal.y,
                        out[k].normal.z, out[k].depth, out[k].time, out[k].secondPoint.x, out[k].secondPoint.y,
                        out[k].secondPoint.z})
          d.Add(f);
    }
    // The axis-aligned first operand: the first box unturned.
    const ZShapeAABox aa = {V(a.centre.x - a.halfExtents.x, a.centre.y - a.halfExtents.y, a.centre.z - a.halfExtents.z),
                            V(a.centre.x + a.halfExtents.x, a.centre.y + a.halfExtents.y, a.centre.z + a.halfExtents.z)};
    ZContact out[2];
    std::memset(out, 0xA5, sizeof out);
    const int n = zcCollide(ZBODYTYPE_AABOX, &aa, ZBODYTYPE_BOX, &b, nullptr, nullptr, nullptr, kAll, out, 2);
    d.Add(static_cast<std::uint32_t>(n));
    for (int k = 0; k < n; ++k)
      for (float f : {out[k].point.x, out[k].point.y, out[k].point.z, out[k].normal.x, out[k].normal.y,
                      out[k].normal.z, out[k].depth})
        d.Add(f);
  }
  // Both outcomes well represented.
  EXPECT_GT(hits, 15000);
  EXPECT_GT(misses, 15000);
  EXPECT_EQ(d.h, 0x3038a0e6a4c42b5eull) << std::hex << d.h;
}

namespace {

ZQuaternion AboutAxis(float x, float y, float z, float angle) {
  const ZVector aa = V(x, y, z, angle);
  ZQuaternion q;
  zQuaternionFromAxisAngle(&q, &aa);
  return q;
}

ZQuaternion Scaled(const ZQuaternion& q, float f) { return ZQuaternion{q.x * f, q.y * f, q.z * f, q.w * f}; }

}  // namespace

// Turned box pairs that plainly cut through each other (one centre inside the
// other box) or plainly stand apart (a gap along a face direction), in both
// orders and through the world box of the first when it is unturned. A
// quaternion off unit length (an axis handed over unnormalised, a scaled one)
// turns a box by the rotation it stands for, as a body turned by it is drawn.
TEST(BoxRoutines, TurnedBoxPairsThatPlainlyCrossOrStandApart) {
  const float l = std::sqrt(14.0f);
  const ZQuaternion slabTurn = AboutAxis(1 / l, 2 / l, 3 / l, 1.1f);
  const ZQuaternion rawSlabTurn = AboutAxis(1, 2, 3, 1.1f);  // |q| about 2.1
  const ZQuaternion cubeTurn = TurnY(0.2f);
  const ZQuaternion unturned = {0, 0, 0, 1};
  const ZQuaternion quarter = TurnZ(1.5707963f);
  const ZVector cube = V(25, 25, 25), slab = V(80, 5, 30);
  const float d = 20.0f / std::sqrt(3.0f);
  struct Case {
    const char* what;
    ZShapeBox a, b;
    bool cross;
  };
  const Case cases[] = {
      {"slab through the cube, centre 20 off", {V(0, 0, 0), cubeTurn, cube}, {V(20, 0, 0), slabTurn, slab}, true},
      {"slab through the cube, off on a diagonal", {V(0, 0, 0), cubeTurn, cube}, {V(-d, d, -d), slabTurn, slab}, true},
      {"slab turned about an unnormalised axis", {V(0, 0, 0), cubeTurn, cube}, {V(-d, d, -d), rawSlabTurn, slab},
       true},
      {"cube turned by a doubled quaternion", {V(0, 0, 0), Scaled(cubeTurn, 2.0f), cube},
       {V(0, 0, 20), slabTurn, slab}, true},
      {"both quaternions halved", {V(0, 0, 0), Scaled(cubeTurn, 0.5f), cube},
       {V(d, d, d), Scaled(slabTurn, 0.5f), slab}, true},
      {"small slab wholly inside the cube", {V(0, 0, 0), cubeTurn, cube}, {V(3, -4, 5), slabTurn, V(8, 1, 6)}, true},
      {"cube wholly inside a large slab", {V(0, 0, 0), cubeTurn, V(2, 2, 2)}, {V(1, 0, 0), slabTurn, slab}, true},
      {"edges exactly parallel", {V(0, 0, 0), quarter, cube}, {V(30, 30, 0), quarter, cube}, true},
      {"edges all but parallel", {V(0, 0, 0), TurnY(1e-4f), cube}, {V(49, 0, 49), TurnY(-1e-4f), cube}, true},
      {"slab far from the cube", {V(0, 0, 0), cubeTurn, cube}, {V(0, 200, 0), slabTurn, slab}, false},
      {"unnormalised slab far from the cube", {V(0, 0, 0), cubeTurn, cube}, {V(0, 200, 0), rawSlabTurn, slab},
       false},
      {"doubled cube beside a box, 5 apart", {V(0, 0, 0), Scaled(quarter, 2.0f), cube},
       {V(55, 0, 0), unturned, cube}, false},
      {"parallel edges, 1 apart", {V(0, 0, 0), quarter, cube}, {V(51, 0, 0), quarter, cube}, false},
      {"turned cubes corner to corner, apart", {V(0, 0, 0), cubeTurn, cube}, {V(60, 60, 60), slabTurn, cube}, false},
  };
  for (const Case& c : cases) {
    for (int order = 0; order < 2; ++order) {
      const ZShapeBox& first = order ? c.b : c.a;
      const ZShapeBox& second = order ? c.a : c.b;
      ZContact out[4];
      const int n = zcCollide(ZBODYTYPE_BOX, &first, ZBODYTYPE_BOX, &second, nullptr, nullptr, nullptr,
                              kAll | ZCOLLIDE_CROSSINGS, out, 4);
      ASSERT_EQ(n > 0, c.cross) << c.what << ", order " << order;
      for (int k = 0; k < n; ++k) {
        const ZVector& m = out[k].normal;
        EXPECT_NEAR(m.x * m.x + m.y * m.y + m.z * m.z, 1.0f, 1e-4f) << c.what;
        EXPECT_GT(out[k].depth, 0.0f) << c.what;
        EXPECT_TRUE(std::isfinite(out[k].point.x) && std::isfinite(out[k].point.y) && std::isfinite(out[k].point.z))
            << c.what;
      }
    }
    // The unturned first box also meets the second as an axis-aligned box.
    const ZQuaternion& q = c.a.orientation;
    if (q.x == 0 && q.y == 0 && q.z == 0) {
      const ZShapeAABox aa = {V(c.a.centre.x - c.a.halfExtents.x, c.a.centre.y - c.a.halfExtents.y,
                                c.a.centre.z - c.a.halfExtents.z),
                              V(c.a.centre.x + c.a.halfExtents.x, c.a.centre.y + c.a.halfExtents.y,
                                c.a.centre.z + c.a.halfExtents.z)};
      ZContact out[2];
      EXPECT_EQ(zcCollide(ZBODYTYPE_AABOX, &aa, ZBODYTYPE_BOX, &c.b, nullptr, nullptr, nullptr, kAll, out, 2) > 0,
                c.cross)
          << c.what;
    }
  }
  // The world box of a box turned by a scaled quaternion is the box of its rotation.
  const ZShapeBox raw = {V(0, 0, 0), Scaled(slabTurn, 2.0f), slab};
  const ZShapeBox unit = {V(0, 0, 0), slabTurn, slab};
  ZVector rawBounds[2], unitBounds[2];
  zBoxBounds(&raw, rawBounds);
  zBoxBounds(&unit, unitBounds);
  EXPECT_VEC3(rawBounds[0], unitBounds[0].x, unitBounds[0].y, unitBounds[0].z, 1e-3f);
  EXPECT_VEC3(rawBounds[1], unitBounds[1].x, unitBounds[1].y, unitBounds[1].z, 1e-3f);
}

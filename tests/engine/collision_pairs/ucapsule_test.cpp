// Upright capsules and cones: end spheres on planes, axes against axes, box
// edges within the radius, the cone's support point and its box tests.
#include "pairs_support.h"

namespace {

// The plane is y = 0 with its normal up, so a point's height is its distance from the plane.
const ZShapePlane kFloor = {{0.0f, 1.0f, 0.0f}, 0.0f};

TEST(UprightCapsuleRoutines, CapsuleOnAPlane) {
  // The axis runs from y -0.2 to 0.8. The base end is 0.5 + 0.2 = 0.7 deep, and the top end at 0.8
  // is farther off than the radius, so one contact comes back.
  ZShapeAACapsule c = {V(0, -0.2f, 0), 0.5f, 1.0f};
  ZContact out[2];
  ASSERT_EQ(zcCollide(ZBODYTYPE_AACAPSULE, &c, ZBODYTYPE_PLANE, &kFloor, nullptr, nullptr, nullptr, kAll, out, 2), 1);
  EXPECT_VEC3(out[0].point, 0, -0.2f, 0, 0);
  EXPECT_NEAR(out[0].depth, 0.7f, 1e-6f);
  // Now the top end sits at y 0.1 and is 0.5 - 0.1 = 0.4 deep, which makes two contacts. The base
  // end, below the plane, is reported at its own centre, while the top end is reported at its foot
  // on the plane.
  c.height = 0.3f;
  ASSERT_EQ(zcCollide(ZBODYTYPE_AACAPSULE, &c, ZBODYTYPE_PLANE, &kFloor, nullptr, nullptr, nullptr, kAll, out, 2), 2);
  EXPECT_VEC3(out[1].point, 0, 0, 0, 1e-6f);
  EXPECT_NEAR(out[1].depth, 0.4f, 1e-6f);
  // With room for one contact the count stops at 1, and the base end is the one kept.
  ASSERT_EQ(zcCollide(ZBODYTYPE_AACAPSULE, &c, ZBODYTYPE_PLANE, &kFloor, nullptr, nullptr, nullptr, kAll, out, 1), 1);
  EXPECT_NEAR(out[0].depth, 0.7f, 1e-6f);
}

TEST(UprightCapsuleRoutines, CapsulesAndBoxes) {
  struct Case {
    float apart;
    int hits;
    float depth;
  };
  // The radii add up to 1.0, so 0.9 apart gives depth 0.1. Exactly 1.0 still counts as a hit of
  // depth 0, and 1.01 misses.
  for (const Case& k : {Case{0.9f, 1, 0.1f}, Case{1.0f, 1, 0.0f}, Case{1.01f, 0, 0.0f}}) {
    SCOPED_TRACE(k.apart);
    const ZShapeAACapsule a = {V(0, 0, 0), 0.5f, 2.0f};
    // Raised by 1, the second axis still overlaps the first from y 1 to 2, so the shortest way
    // between them stays level and the normal has no y part.
    const ZShapeAACapsule b = {V(0, 1, k.apart), 0.5f, 2.0f};
    ZContact out;
    ASSERT_EQ(zcCollide(ZBODYTYPE_AACAPSULE, &a, ZBODYTYPE_AACAPSULE, &b, nullptr, nullptr, nullptr, kAll, &out, 1),
              k.hits);
    if (!k.hits) continue;
    EXPECT_NEAR(out.depth, k.depth, 1e-6f);
    // The normal points from the second shape towards the first.
    EXPECT_VEC3(out.normal, 0, 0, -1, 1e-6f);
  }
  const ZShapeAABox cube = {V(-1, -1, -1), V(1, 1, 1)};
  ZContact out[4];
  // The axis pierces the box: the segment's contacts, the first deepened by the radius.
  const ZShapeAACapsule piercing = {V(0, 0.5f, 0), 0.5f, 2.0f};
  // These are the ends of the capsule's own axis, from its base at y 0.5 up by its height of 2.
  const ZShapeLine axis = {V(0, 0.5f, 0), V(0, 2.5f, 0)};
  ZContact segment[4];
  const int s = zcCollideLineAABox(&axis, &cube, nullptr, nullptr, nullptr, kAll, segment, 4);
  ASSERT_EQ(zcCollide(ZBODYTYPE_AACAPSULE, &piercing, ZBODYTYPE_AABOX, &cube, nullptr, nullptr, nullptr, kAll, out, 4),
            s);
  ASSERT_GE(s, 1);
  EXPECT_NEAR(out[0].depth, segment[0].depth + 0.5f, 1e-6f);
  // Beside a vertical edge: within the radius of it.
  const ZShapeAACapsule beside = {V(1.3f, -0.5f, 1.3f), 0.5f, 1.0f};
  ASSERT_EQ(zcCollide(ZBODYTYPE_AACAPSULE, &beside, ZBODYTYPE_AABOX, &cube, nullptr, nullptr, nullptr, kAll, out, 4),
            1);
  // The axis is 0.3 from the edge in both x and z, so the distance is the root of 0.18, about
  // 0.424, and the depth about 0.076. The normal runs along the diagonal.
  EXPECT_VEC3(out[0].normal, std::sqrt(0.5f), 0, std::sqrt(0.5f), 1e-5f);
  EXPECT_NEAR(out[0].depth, 0.5f - std::sqrt(0.18f), 1e-5f);
  // Each of x and z is only 0.4 past the edge, less than the radius, but the diagonal distance is
  // about 0.566. Testing the axes one by one would report a false hit here.
  const ZShapeAACapsule far = {V(1.4f, -0.5f, 1.4f), 0.5f, 1.0f};
  EXPECT_EQ(zcCollide(ZBODYTYPE_AACAPSULE, &far, ZBODYTYPE_AABOX, &cube, nullptr, nullptr, nullptr, kAll, out, 4), 0);

  // A box turned a quarter about y answers as the unturned one with x and z exchanged.
  const ZShapeBox turned = {V(0, 0, 0), TurnY(1.5707963f), V(2, 1, 1)};
  const ZShapeAABox swapped = {V(-1, -1, -2), V(1, 1, 2)};
  // The base hangs 0.2 above the top face, at z 1.5. If the turn were ignored the box would end at
  // z 1 and the probe, about 0.54 away, would miss.
  const ZShapeAACapsule probe = {V(0.8f, 1.2f, 1.5f), 0.4f, 1.0f};
  ZContact viaBox, viaAABox;
  ASSERT_EQ(
      zcCollide(ZBODYTYPE_AACAPSULE, &probe, ZBODYTYPE_BOX, &turned, nullptr, nullptr, nullptr, kAll, &viaBox, 1), 1);
  // The same capsule with an identity rotation goes in as the oriented type, so the two answers
  // come from different shape pairs.
  const ZShapeCapsule asOriented = {probe.base, ZQuaternion{0, 0, 0, 1}, probe.radius, probe.height};
  ASSERT_EQ(zcCollide(ZBODYTYPE_CAPSULE, &asOriented, ZBODYTYPE_AABOX, &swapped, nullptr, nullptr, nullptr, kAll,
                      &viaAABox, 1),
            1);
  EXPECT_NEAR(viaBox.depth, viaAABox.depth, 1e-4f);
  EXPECT_VEC3(viaBox.normal, viaAABox.normal.x, viaAABox.normal.y, viaAABox.normal.z, 1e-4f);
}

TEST(UprightConeRoutines, SupportPointsAndPlanes) {
  const ZShapeAACapsule capsule = {V(0, 0, 0), 0.5f, 2.0f};
  ZVector p;
  // A nearly level direction gets the middle of the axis, y 1, plus radius times the direction's
  // y. The upward one gets the top end, 2 + 0.5.
  const ZVector flat = V(1, 0.005f, 0, 0), up = V(0, 1, 0, 0);
  zAACapsuleSupportPoint(&p, &flat, &capsule);
  EXPECT_NEAR(p.y, 1.0f + 0.5f * 0.005f, 1e-6f);
  zAACapsuleSupportPoint(&p, &up, &capsule);
  EXPECT_VEC3(p, 0, 2.5f, 0, 1e-6f);

  const ZShapeAACone cone = {V(0, 0, 0), 1.0f, 2.0f};
  // The apex wins when height times y exceeds radius times the level part: 2 against 1 for the
  // steep direction, 0.4 against 1 for the shallow one, which gets the rim.
  const ZVector steep = V(1, 1, 0, 0), shallow = V(1, 0.2f, 0, 0);
  zAAConeSupportPoint(&p, &steep, &cone);
  EXPECT_VEC3(p, 0, 2, 0, 0);
  zAAConeSupportPoint(&p, &shallow, &cone);
  EXPECT_VEC3(p, 1, 0, 0, 0);

  ZContact out;
  // The whole base disc is equally deep here, and its centre is the point reported.
  const ZShapeAACone sunk = {V(0, -0.1f, 0), 1.0f, 2.0f};
  ASSERT_EQ(zcCollide(ZBODYTYPE_AACONE, &sunk, ZBODYTYPE_PLANE, &kFloor, nullptr, nullptr, nullptr, kAll, &out, 1), 1);
  EXPECT_NEAR(out.depth, 0.1f, 1e-6f);
  EXPECT_VEC3(out.point, 0, -0.1f, 0, 1e-6f);
  const float s = std::sqrt(0.5f);
  const ZShapePlane tilted = {{s, s, 0.0f}, 0.0f};
  const ZShapeAACone standing = {V(0, 0.5f, 0), 1.0f, 2.0f};
  ASSERT_EQ(zcCollide(ZBODYTYPE_AACONE, &standing, ZBODYTYPE_PLANE, &tilted, nullptr, nullptr, nullptr, kAll, &out, 1),
            1);
  EXPECT_VEC3(out.point, -1, 0.5f, 0, 1e-6f);  // on the rim
  // The solid side of this plane is above y 1.5, so the apex at y 2 is 0.5 inside.
  const ZShapePlane ceiling = {{0.0f, -1.0f, 0.0f}, -1.5f};
  ASSERT_EQ(zcCollide(ZBODYTYPE_AACONE, &cone, ZBODYTYPE_PLANE, &ceiling, nullptr, nullptr, nullptr, kAll, &out, 1), 1);
  EXPECT_VEC3(out.point, 0, 2, 0, 0);  // the apex
  EXPECT_NEAR(out.depth, 0.5f, 1e-6f);
}

TEST(UprightConeRoutines, ConesAsCylindersAndInBoxFrames) {
  const ZShapeAACone a = {V(0, 0, 0), 1.0f, 2.0f};
  const ZShapeAACone b = {V(1.5f, 1, 0), 1.0f, 2.0f};
  ZContact cones, cylinders;
  ASSERT_EQ(zcCollide(ZBODYTYPE_AACONE, &a, ZBODYTYPE_AACONE, &b, nullptr, nullptr, nullptr, kAll, &cones, 1), 1);
  // The cone structs are passed unchanged as cylinders, which needs base, radius and height laid
  // out alike. True cones would only just touch at y 1, with radii 0.5 + 1 over a distance of 1.5,
  // yet the result must match the cylinders' exactly.
  ASSERT_EQ(zcCollide(ZBODYTYPE_AACYLINDER, &a, ZBODYTYPE_AACYLINDER, &b, nullptr, nullptr, nullptr, kAll, &cylinders,
                      1),
            1);
  EXPECT_VEC3(cones.normal, cylinders.normal.x, cylinders.normal.y, cylinders.normal.z, 0);
  EXPECT_EQ(cones.depth, cylinders.depth);

  // Turned and unturned boxes agree; one contact however many faces the cone meets.
  const ZShapeAACone probe = {V(0.7f, 0.8f, 1.6f), 0.5f, 1.0f};
  // Without the turn the box would end at z 1, and the probe, reaching down to z 1.1, would miss
  // it.
  const ZShapeBox turned = {V(0, 0, 0), TurnY(1.5707963f), V(2, 1, 1)};
  const ZShapeAABox swapped = {V(-1, -1, -2), V(1, 1, 2)};
  ZContact viaBox[4], viaAABox[4];
  ASSERT_EQ(zcCollide(ZBODYTYPE_AACONE, &probe, ZBODYTYPE_BOX, &turned, nullptr, nullptr, nullptr, kAll, viaBox, 4), 1);
  ASSERT_EQ(
      zcCollide(ZBODYTYPE_AACONE, &probe, ZBODYTYPE_AABOX, &swapped, nullptr, nullptr, nullptr, kAll, viaAABox, 4), 1);
  EXPECT_NEAR(viaBox[0].depth, viaAABox[0].depth, 1e-4f);
  EXPECT_VEC3(viaBox[0].normal, viaAABox[0].normal.x, viaAABox[0].normal.y, viaAABox[0].normal.z, 1e-4f);
  EXPECT_VEC3(viaBox[0].point, viaAABox[0].point.x, viaAABox[0].point.y, viaAABox[0].point.z, 1e-4f);

  // An upright cone against a turned cone standing beside it.
  const ZShapeCone other = {V(1.5f, 0, 0), ZQuaternion{0, 0, 0, 1}, 1.0f, 2.0f};
  ZContact out;
  // Both bases lie at y 0, so the rims overlap by 1 + 1 - 1.5 = 0.5 along x.
  ASSERT_EQ(zcCollide(ZBODYTYPE_AACONE, &a, ZBODYTYPE_CONE, &other, nullptr, nullptr, nullptr, kAll, &out, 1), 1);
  EXPECT_VEC3(out.normal, -1, 0, 0, 1e-5f);
  EXPECT_NEAR(out.depth, 0.5f, 1e-5f);
  ZContact back;
  // Exchanging the arguments flips the normal and leaves the depth as it was.
  ASSERT_EQ(zcCollide(ZBODYTYPE_CONE, &other, ZBODYTYPE_AACONE, &a, nullptr, nullptr, nullptr, kAll, &back, 1), 1);
  EXPECT_VEC3(back.normal, 1, 0, 0, 1e-5f);
  EXPECT_NEAR(back.depth, 0.5f, 1e-5f);
}

}  // namespace

// Segments against spheres and capsules.
#include <cmath>

#include "mesh_fixture.h"

namespace {

constexpr std::uint32_t kAll = ZCOLLIDE_TIME | ZCOLLIDE_POINT | ZCOLLIDE_NORMAL | ZCOLLIDE_SECONDPOINT | ZCOLLIDE_DEPTH;

TEST(SegmentShapes, SegmentThroughSphere) {
    const ZShapeSphere sphere{{0, 0, 0, 1}, 1.f};
    const ZShapeLine through{{-2, 0.6f, 0, 1}, {2, 0.6f, 0, 1}};
    ZContact c[2] = {};
    // With crossings: where it enters and leaves, on the surface.
    ASSERT_EQ(zcCollideLineSphere(&through, &sphere, nullptr, nullptr, nullptr, kAll | ZCOLLIDE_CROSSINGS, c, 2), 2);
    EXPECT_NEAR(c[0].point.x, -0.8f, 1e-5f);
    EXPECT_NEAR(c[1].point.x, 0.8f, 1e-5f);
    EXPECT_NEAR(c[1].normal.x, 0.8f, 1e-5f);
    EXPECT_NEAR(c[0].depth, 0.4f, 1e-5f);
    // Without: one contact at the point nearest the centre.
    ASSERT_EQ(zcCollideLineSphere(&through, &sphere, nullptr, nullptr, nullptr, kAll, c, 2), 1);
    EXPECT_NEAR(c[0].point.x, 0.f, 1e-6f);
    EXPECT_NEAR(c[0].normal.y, 1.f, 1e-6f);
    EXPECT_NEAR(c[0].depth, 0.4f, 1e-6f);
    const ZShapeLine past{{-2, 1.2f, 0, 1}, {2, 1.2f, 0, 1}};
    EXPECT_EQ(zcCollideLineSphere(&past, &sphere, nullptr, nullptr, nullptr, kAll, c, 2), 0);
}

TEST(SegmentShapes, SegmentAgainstCapsules) {
    const ZShapeAACapsule upright{{0, 0, 0, 1}, 0.5f, 2.f};
    ZContact c[4] = {};
    const ZShapeLine across{{-2, 1, 0.3f, 1}, {2, 1, 0.3f, 1}};
    ASSERT_EQ(zcCollideLineAACapsule(&across, &upright, nullptr, nullptr, nullptr, kAll, c, 1), 1);
    EXPECT_NEAR(c[0].depth, 0.2f, 1e-6f);
    EXPECT_NEAR(c[0].normal.z, 1.f, 1e-6f);
    // The same capsule lying along x: the segment along y crosses it.
    ZShapeCapsule lying{{0, 0, 0, 1}, {}, 0.5f, 2.f};
    zQuaternionRotationZ(&lying.orientation, -ZMATH_HALF_PI);
    ZVector axis{0, 1, 0, 1};
    zQuaternionRotateVector(&lying.orientation, &axis);
    ASSERT_NEAR(std::fabs(axis.x), 1.f, 1e-5f);
    const ZShapeLine down{{axis.x, 2, 0, 1}, {axis.x, -2, 0, 1}};
    ASSERT_EQ(zcCollideLineCapsule(&down, &lying, nullptr, nullptr, nullptr, kAll, c, 4), 1);
    EXPECT_NEAR(c[0].depth, 0.5f, 1e-5f);
    const int n = zcCollideLineCapsule(&down, &lying, nullptr, nullptr, nullptr, kAll | ZCOLLIDE_CROSSINGS, c, 4);
    ASSERT_EQ(n, 2);
    EXPECT_NEAR(std::fabs(c[0].point.y), 0.5f, 1e-5f);
    EXPECT_NEAR(std::fabs(c[1].point.y), 0.5f, 1e-5f);
    // Through both end caps of an upright one: the crossings carry the start
    // marks a static query gives (none on the first, the caller's on the
    // rest), never what the cap test left unset.
    const ZShapeCapsule standing{{0, 0, 0, 1}, {0, 0, 0, 1}, 0.5f, 2.f};
    const ZShapeLine along{{0.2f, -2, 0, 1}, {0.2f, 4, 0, 1}};
    for (ZContact& k : c) k.startOverlap = 7;
    ASSERT_EQ(zcCollideLineCapsule(&along, &standing, nullptr, nullptr, nullptr, kAll | ZCOLLIDE_CROSSINGS, c, 4), 2);
    EXPECT_LT(c[0].point.y, 0.f);
    EXPECT_GT(c[1].point.y, 2.f);
    EXPECT_EQ(c[0].startOverlap, 0);
    EXPECT_EQ(c[1].startOverlap, 7);
}

} // namespace

namespace {

TEST(SegmentShapes, SegmentAgainstUprightCylinder) {
    const ZShapeAACylinder cylinder{{0, 0, 0, 1}, 1.f, 2.f};
    ZContact c[4] = {};
    // Upright inside the circle: the two discs only.
    const ZShapeLine upright{{0.5f, -1, 0, 1}, {0.5f, 3, 0, 1}};
    ASSERT_EQ(zcCollideLineAACylinder(&upright, &cylinder, nullptr, nullptr, nullptr, kAll, c, 4), 2);
    EXPECT_FLOAT_EQ(c[0].normal.y, 1.f);
    EXPECT_FLOAT_EQ(c[0].depth, -3.f) << "the lower end lies 3 below the top disc";
    EXPECT_FLOAT_EQ(c[1].normal.y, -1.f);
    // Across the side twice: one merged contact, or both with crossings.
    const ZShapeLine across{{-2, 1, 0.6f, 1}, {2, 1, 0.6f, 1}};
    ASSERT_EQ(zcCollideLineAACylinder(&across, &cylinder, nullptr, nullptr, nullptr, kAll, c, 4), 1);
    EXPECT_NEAR(c[0].point.z, 0.6f, 1e-6f);
    EXPECT_NEAR(c[0].normal.z, 1.f, 1e-6f);
    EXPECT_NEAR(c[0].depth, 0.4f, 1e-6f);
    ASSERT_EQ(zcCollideLineAACylinder(&across, &cylinder, nullptr, nullptr, nullptr, kAll | ZCOLLIDE_CROSSINGS, c, 4), 2);
    EXPECT_NEAR(c[0].point.x, -0.8f, 1e-6f);
    EXPECT_NEAR(c[1].point.x, 0.8f, 1e-6f);
    // Its side only: the upright segment finds nothing.
    EXPECT_EQ(zcCollideLineAACylinder(&upright, &cylinder, nullptr, nullptr, nullptr, kAll | ZCOLLIDE_SIDEONLY, c, 4), 0);
}

} // namespace

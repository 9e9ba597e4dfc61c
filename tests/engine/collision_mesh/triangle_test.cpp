// A sphere against one triangle (faces, edges, corners, edge flags, sweeps),
// and triangles against planes, triangles and boxes.
#include "mesh_fixture.h"

namespace {

// These bits name the contact fields the calls below want filled; a row or call ORs in further
// bits when it needs other behaviour.
constexpr std::uint32_t kAll = ZCOLLIDE_TIME | ZCOLLIDE_POINT | ZCOLLIDE_NORMAL | ZCOLLIDE_SECONDPOINT | ZCOLLIDE_DEPTH;

// Corners (0, 0, 0), (0, 0, 1), (1, 0, 0); the face looks up (+y).
const ZShapeTriangle kFloor = {{{0, 0, 0, 1}, {0, 0, 1, 1}, {1, 0, 0, 1}}, {0, 1, 0, 1}};

// The corner order decides which way the face looks: the normal starts as zero and
// zTriangleUpdateNormal works it out from the corners. For (0, 0, 0), (0, 0, 4), (4, 0, 0) it
// points to +y; with the last two corners swapped it would point to -y and the signs expected
// below would turn round.
ZShapeTriangle Triangle(ZVector a, ZVector b, ZVector c) {
    ZShapeTriangle t{{a, b, c}, {}};
    zTriangleUpdateNormal(&t);
    return t;
}

// A static depth is the radius less the distance, 1 - 0.5 = 0.5 for the sphere resting on the
// face. One-sided, the distance keeps its sign, so from behind it is 1 - (-0.5) = 1.5 and the
// normal stays up. A swept time is the share of the motion used up at first touch: falling from y
// = 2 to 0.5 takes 1.5 of 2, hence 0.75.
TEST(SphereTriangle, StaticAndSweptCases) {
    struct Case {
        const char *what;
        ZVector centre;
        float radius;
        ZVector motion;  // w = 0: none
        // Edge flags silence contacts on an edge. The edge along z = 0 joins corner 2 to corner 0
        // and is ZCOLLIDE_EDGE2; the corner row flags both edges that meet in corner 0.
        std::uint32_t extra;
        int count;
        // Towards the corner, the centre starts 1.41421 away and touches at 0.3, so it covers
        // 1.11421 of a motion 1.27279 long: time 0.87541.
        float time, depth;
        ZVector point, normal;
    } cases[] = {
        {"resting on the face", {0.25f, 0.5f, 0.25f, 1}, 1.f, {0, 0, 0, 0}, 0, 1, 0.f, 0.5f, {0.25f, 0, 0.25f}, {0, 1, 0}},
        {"behind the face", {0.25f, -0.5f, 0.25f, 1}, 1.f, {0, 0, 0, 0}, 0, 1, 0.f, 0.5f, {0.25f, 0, 0.25f}, {0, -1, 0}},
        {"behind a one-sided face", {0.25f, -0.5f, 0.25f, 1}, 1.f, {0, 0, 0, 0}, ZCOLLIDE_ONESIDED, 1, 0.f, 1.5f,
         {0.25f, 0, 0.25f}, {0, 1, 0}},
        {"just beyond an edge still meets the face", {0.5f, 0.2f, -0.001f, 1}, 0.5f, {0, 0, 0, 0}, 0, 1, 0.f, 0.3f,
         {0.5f, 0, -0.001f}, {0, 1, 0}},
        {"beside an edge", {0.5f, 0, -0.3f, 1}, 0.5f, {0, 0, 0, 0}, 0, 1, 0.f, 0.2f, {0.5f, 0, 0}, {0, 0, -1}},
        {"beside a flagged edge", {0.5f, 0, -0.3f, 1}, 0.5f, {0, 0, 0, 0}, ZCOLLIDE_EDGE2, 0, 0, 0, {}, {}},
        {"falling onto the face", {0.25f, 2, 0.25f, 1}, 0.5f, {0, -2, 0, 1}, 0, 1, 0.75f, 0.f, {0.25f, 0, 0.25f}, {0, 1, 0}},
        {"sliding in the plane into an edge", {0.5f, 0, -1, 1}, 0.5f, {0, 0, 1, 1}, 0, 1, 0.5f, 0.f, {0.5f, 0, 0},
         {0, 0, -1}},
        {"towards a corner", {-1, 0, -1, 1}, 0.3f, {0.9f, 0, 0.9f, 1}, 0, 1, 0.87541f, 0.f, {0, 0, 0}, {-0.7071f, 0, -0.7071f}},
        {"towards a corner whose edges are flagged", {-1, 0, -1, 1}, 0.3f, {0.9f, 0, 0.9f, 1},
         ZCOLLIDE_EDGE0 | ZCOLLIDE_EDGE2, 0, 0, 0, {}, {}},
    };
    for (const Case &c : cases) {
        const ZShapeSphere sphere{c.centre, c.radius};
        ZContact contact{};
        // The w of a row's motion is the table's own mark for a swept case; a static row must pass
        // a null motion, not a zero vector.
        const ZVector *motion = c.motion.w != 0.f ? &c.motion : nullptr;
        const int n = zcCollideSphereTriangle(&sphere, &kFloor, motion, nullptr, nullptr, kAll | c.extra, &contact, 1);
        // A wrong count ends the whole test here, since the fields compared below would then
        // describe no expected contact.
        ASSERT_EQ(n, c.count) << c.what;
        if (!n) continue;
        EXPECT_NEAR(contact.time, c.time, 1e-4f) << c.what;
        EXPECT_NEAR(contact.depth, c.depth, 1e-4f) << c.what;
        EXPECT_NEAR(contact.point.x, c.point.x, 1e-4f) << c.what;
        EXPECT_NEAR(contact.point.y, c.point.y, 1e-4f) << c.what;
        EXPECT_NEAR(contact.point.z, c.point.z, 1e-4f) << c.what;
        EXPECT_NEAR(contact.normal.x, c.normal.x, 1e-3f) << c.what;
        EXPECT_NEAR(contact.normal.y, c.normal.y, 1e-3f) << c.what;
        EXPECT_NEAR(contact.normal.z, c.normal.z, 1e-3f) << c.what;
        // A static overlap also has time 0, so time alone does not raise the mark: it takes a
        // motion that begins in overlap.
        EXPECT_EQ(contact.startOverlap, motion && c.time == 0.f ? 1 : 0) << c.what;
    }
}

TEST(TriangleRoutines, PlaneCornersAndSweep) {
    const ZShapePlane floor{{0, 1, 0}, 0};
    ZContact c[3] = {};
    const ZShapeTriangle above = Triangle({0, 1, 0, 1}, {0, 2, 1, 1}, {1, 1.5f, 0, 1});
    EXPECT_EQ(zcCollideTrianglePlane(&above, &floor, nullptr, nullptr, nullptr, kAll, c, 3), 0);
    const ZShapeTriangle below = Triangle({0, -1, 0, 1}, {0, -2, 1, 1}, {1, -1.5f, 0, 1});
    // All three corners lie behind the plane and each gives a contact, in corner order, so c[1]
    // belongs to the corner at y = -2.
    ASSERT_EQ(zcCollideTrianglePlane(&below, &floor, nullptr, nullptr, nullptr, kAll, c, 3), 3);
    EXPECT_FLOAT_EQ(c[1].depth, 2.f);
    const ZVector fall{0, -2, 0, 1};
    // The lowest corner, at y = 1, falls 2 and lands at time 0.5. The corner at 1.5 would land at
    // 0.75, still within the motion, yet the sweep reports just the first.
    ASSERT_EQ(zcCollideTrianglePlane(&above, &floor, &fall, nullptr, nullptr, kAll, c, 3), 1);
    EXPECT_FLOAT_EQ(c[0].time, 0.5f);
    EXPECT_FLOAT_EQ(c[0].point.y, 0.f);
}

TEST(TriangleRoutines, TrianglesCrossing) {
    const ZShapeTriangle big = Triangle({0, 0, 0, 1}, {0, 0, 4, 1}, {4, 0, 0, 1});
    ZContact c[4] = {};
    // Piercing B's face: both crossing points lie inside it.
    const ZShapeTriangle through = Triangle({1, -1, 1, 1}, {2, 1, 1, 1}, {1, 1, 1, 1});
    // The triangle stands in the plane z = 1. Its first edge crosses y = 0 at x = 1.5 and its last
    // at x = 1; the depth of 1 matches its corner at y = -1.
    ASSERT_EQ(zcCollideTriangleTriangle(&through, &big, nullptr, nullptr, nullptr, kAll, c, 4), 2);
    EXPECT_FLOAT_EQ(c[0].point.x, 1.5f);
    EXPECT_FLOAT_EQ(c[1].point.x, 1.f);
    EXPECT_FLOAT_EQ(c[0].normal.y, 1.f);
    EXPECT_FLOAT_EQ(c[0].depth, 1.f);
    // Like chain links: the crossing segment leaves B through its long edge.
    const ZShapeTriangle link = Triangle({3, -1, 0.5f, 1}, {5, 1, 0.5f, 1}, {3, 1, 0.5f, 1});
    // At z = 0.5 this triangle cuts y = 0 from x = 3 to x = 4, but B ends where x + z = 4, so the
    // second point is clipped to x = 3.5.
    ASSERT_EQ(zcCollideTriangleTriangle(&link, &big, nullptr, nullptr, nullptr, kAll, c, 4), 2);
    EXPECT_FLOAT_EQ(c[0].point.x, 3.f);
    EXPECT_NEAR(c[1].point.x, 3.5f, 1e-5f);
    // Wholly above and static: nothing; moving down: the earliest hit first.
    const ZShapeTriangle over = Triangle({1, 1, 1, 1}, {1, 2, 2, 1}, {2, 1.5f, 1, 1});
    EXPECT_EQ(zcCollideTriangleTriangle(&over, &big, nullptr, nullptr, nullptr, kAll, c, 4), 0);
    const ZVector down{0, -4, 0, 1};
    const int n = zcCollideTriangleTriangle(&over, &big, &down, nullptr, nullptr, kAll, c, 4);
    // How many contacts the sweep lists is left open; what counts is that the first comes at 1 / 4
    // = 0.25, when the lowest corner lands, and that times never decrease after it.
    ASSERT_GE(n, 1);
    EXPECT_FLOAT_EQ(c[0].time, 0.25f);
    for (int i = 1; i < n; ++i) EXPECT_LE(c[i - 1].time, c[i].time);
}

TEST(TriangleRoutines, TriangleAgainstBoxes) {
    const ZShapeAABox box{{0, 0, 0, 1}, {1, 1, 1, 1}};
    ZContact c[1] = {};
    // Lying on the top face: overlap 0 on y still counts.
    const ZShapeTriangle onTop = Triangle({0.2f, 1, 0.2f, 1}, {0.2f, 1, 0.8f, 1}, {0.8f, 1, 0.2f, 1});
    ASSERT_EQ(zcCollideTriangleAABox(&onTop, &box, nullptr, nullptr, nullptr, kAll, c, 1), 1);
    EXPECT_FLOAT_EQ(c[0].depth, 0.f);
    EXPECT_FLOAT_EQ(c[0].normal.y, 1.f);
    const ZShapeTriangle apart = Triangle({0.2f, 1.1f, 0.2f, 1}, {0.2f, 1.1f, 0.8f, 1}, {0.8f, 1.1f, 0.2f, 1});
    EXPECT_EQ(zcCollideTriangleAABox(&apart, &box, nullptr, nullptr, nullptr, kAll, c, 1), 0);
    // The same box turned a quarter about y answers the same.
    ZShapeBox turned{{0.5f, 0.5f, 0.5f, 1}, {}, {0.5f, 0.5f, 0.5f, 1}};
    // A unit cube centred on (0.5, 0.5, 0.5) maps onto itself under a quarter turn, so the result
    // must match the axis-aligned one up to rounding.
    zQuaternionRotationY(&turned.orientation, ZMATH_HALF_PI);
    ASSERT_EQ(zcCollideTriangleBox(&onTop, &turned, nullptr, nullptr, nullptr, kAll, c, 1), 1);
    EXPECT_NEAR(c[0].normal.y, 1.f, 1e-5f);
}

} // namespace

// Collision meshes: loading checks, instances and placement, the grid, tree
// and hierarchy walks through the segment and point queries, and the
// triangle queries.
#include <cmath>
#include <cstring>

#include "engine/kernel/zkernel.h"
#include "mesh_fixture.h"

using assetkit::Bytes;

namespace {

constexpr std::uint32_t kAll = ZCOLLIDE_TIME | ZCOLLIDE_POINT | ZCOLLIDE_NORMAL | ZCOLLIDE_SECONDPOINT |
                               ZCOLLIDE_DEPTH | ZCOLLIDE_MATERIAL;

ZShapeLine Segment(float x0, float y0, float z0, float x1, float y1, float z1) {
    return {{x0, y0, z0, 1.f}, {x1, y1, z1, 1.f}};
}

struct LayoutCase {
    const char *name;
    Bytes (*make)();
};

Bytes GridFloor() { return assetkit::WriteCmesGrid(Floor(), 2, 1, 2); }
Bytes TreeFloor() { return assetkit::WriteCmesTree(Floor()); }
Bytes HierarchyFloor() {
    assetkit::CmesSubMesh sub;
    sub.geometry = Floor();
    sub.cells[0] = 2, sub.cells[2] = 2;
    return assetkit::WriteCmesHierarchy({sub});
}

class FloorLayouts : public ::testing::TestWithParam<LayoutCase> {};

// The same floor in every layout answers the same segment and point queries.
// Probes straight down onto the floor, on a lattice that hits triangle
// interiors, shared edges (the cells' diagonals and sides) and shared
// vertices: each finds the floor exactly once.
TEST_P(FloorLayouts, VerticalProbesFindTheFloorExactlyOnce) {
    MeshImage image(GetParam().make());
    ASSERT_EQ(image.damage(), nullptr);
    int wrong = 0;
    for (int i = 1; i < 40; ++i)
        for (int j = 1; j < 40; ++j) {
            const ZVector p{i * 0.05f, 1.f, j * 0.05f, 1.f};
            ZContact c[8] = {};
            const int n = zVerticalLineProbeMesh(&p, image.mesh(), ZCOLLIDE_PROBEBELOW | ZCOLLIDE_NORMAL, c, 8);
            if (n != 1 && wrong++ < 5) {
                ADD_FAILURE() << "(" << p.x << ", " << p.z << "): " << n << " hits";
            }
            if (n >= 1) {
                EXPECT_FLOAT_EQ(c[0].point.y, 0.f);
            }
        }
    EXPECT_EQ(wrong, 0);
}

TEST_P(FloorLayouts, SegmentsAndPointsFindTheFloor) {
    MeshImage image(GetParam().make());
    ASSERT_EQ(image.damage(), nullptr);
    ZContact contacts[4] = {};
    // The end nearer the plane lies in front of it and nearer than any edge.
    const ZShapeLine down = Segment(1.25f, 0.1f, 0.25f, 1.25f, -1.f, 0.25f);
    ASSERT_EQ(zcCollideLineMesh(&down, image.mesh(), nullptr, nullptr, nullptr, kAll, contacts, 4), 1);
    EXPECT_NEAR(contacts[0].point.y, 0.f, 1e-6f);
    EXPECT_FLOAT_EQ(contacts[0].normal.y, -1.f);
    EXPECT_NEAR(contacts[0].depth, 0.1f, 1e-6f);
    // The mesh that holds the triangle: the sub-mesh of a hierarchy.
    ZCollisionMesh *owner = image.mesh()->layout == ZCOLLISIONMESH_HIERARCHY ? zCollisionMeshFirstSubMesh(image.mesh())
                                                                              : image.mesh();
    EXPECT_EQ(zcContactMeshB(&contacts[0]), owner);
    // A long segment passes nearer to an edge than its ends lie from the plane.
    const ZShapeLine longer = Segment(1.25f, 1.f, 0.25f, 1.25f, -1.f, 0.25f);
    ASSERT_EQ(zcCollideLineMesh(&longer, image.mesh(), nullptr, nullptr, nullptr, kAll, contacts, 4), 1);
    EXPECT_NEAR(contacts[0].depth, 0.25f, 1e-6f);
    EXPECT_NEAR(contacts[0].normal.x, -1.f, 1e-6f) << "towards the edge at x = 1";
    EXPECT_EQ(contacts[0].triangleB, 2);  // the second square's first triangle
    EXPECT_EQ(contacts[0].materialB, 3);

    // A point falling through the floor, swept.
    const ZVector p{0.75f, 0.5f, 1.5f, 1.f}, fall{0.f, -1.f, 0.f, 1.f};
    ASSERT_EQ(zcCollidePointMesh(&p, image.mesh(), &fall, nullptr, nullptr, kAll, contacts, 4), 1);
    EXPECT_FLOAT_EQ(contacts[0].time, 0.5f);
    EXPECT_FLOAT_EQ(contacts[0].normal.y, 1.f);
    EXPECT_FLOAT_EQ(contacts[0].secondPoint.y, 0.f);

    // Outside the floor nothing is found.
    const ZShapeLine beside = Segment(3.f, 1.f, 0.5f, 3.f, -1.f, 0.5f);
    EXPECT_EQ(zcCollideLineMesh(&beside, image.mesh(), nullptr, nullptr, nullptr, kAll, contacts, 4), 0);
}

INSTANTIATE_TEST_SUITE_P(Layouts, FloorLayouts,
                         ::testing::Values(LayoutCase{"grid", GridFloor}, LayoutCase{"tree", TreeFloor},
                                           LayoutCase{"hierarchy", HierarchyFloor}),
                         [](const auto &info) { return std::string(info.param.name); });

// Every vertical probe shares one tie rule: a probe on the diagonal two floor
// triangles share, on the squares' shared sides or on a shared vertex meets
// the floor exactly once, however the triangles are wound (faces up or down),
// whichever diagonal splits the squares and whichever corner each triangle
// starts at, in every layout.
struct TieCase {
    bool facesUp;
    bool otherDiagonal;
    int startVertex;  // each triangle's corners rotated by this many places
    const char *layout;
};

assetkit::CmesGeometry SplitFloor(const TieCase &k) {
    assetkit::CmesGeometry g;
    for (int z = 0; z <= 2; ++z)
        for (int x = 0; x <= 2; ++x) g.vertices.push_back({float(x), 0.f, float(z)});
    auto add = [&](std::uint16_t p, std::uint16_t q, std::uint16_t r) {
        std::uint16_t v[3] = {p, q, r};
        if (!k.facesUp) std::swap(v[1], v[2]);
        const int s = k.startVertex;
        g.triangles.push_back({{v[s % 3], v[(s + 1) % 3], v[(s + 2) % 3]}, 1, 0});
    };
    for (int z = 0; z < 2; ++z)
        for (int x = 0; x < 2; ++x) {
            const std::uint16_t a = static_cast<std::uint16_t>(z * 3 + x), b = a + 1, c = a + 3, d = a + 4;
            // Faces up for a, c, b (as in Floor()); the diagonal is b-c or a-d.
            if (!k.otherDiagonal) {
                add(a, c, b);
                add(b, c, d);
            } else {
                add(a, c, d);
                add(a, d, b);
            }
        }
    return g;
}

assetkit::Bytes WriteLayout(const assetkit::CmesGeometry &g, const std::string &layout) {
    if (layout == "grid") return assetkit::WriteCmesGrid(g, 2, 1, 2);
    if (layout == "tree") return assetkit::WriteCmesTree(g);
    assetkit::CmesSubMesh sub;
    sub.geometry = g;
    sub.cells[0] = 2, sub.cells[2] = 2;
    return assetkit::WriteCmesHierarchy({sub});
}

TEST(CollisionMesh, EveryVerticalProbeMeetsASharedEdgeOnce) {
    std::vector<TieCase> cases;
    for (bool up : {true, false})
        for (bool other : {false, true})
            for (int start = 0; start < 3; ++start)
                for (const char *layout : {"grid", "tree", "hierarchy"}) cases.push_back({up, other, start, layout});
    for (const TieCase &k : cases) {
        SCOPED_TRACE(std::string(k.facesUp ? "up" : "down") + (k.otherDiagonal ? " a-d" : " b-c") + " start " +
                     std::to_string(k.startVertex) + " " + k.layout);
        MeshImage image(WriteLayout(SplitFloor(k), k.layout));
        ASSERT_EQ(image.damage(), nullptr);
        const float faceY = k.facesUp ? 1.f : -1.f;
        int wrong = 0;
        // Steps of 1/8 land exactly on both diagonals, the shared sides and the centre vertex.
        for (int i = 1; i < 16; ++i)
            for (int j = 1; j < 16; ++j) {
                const ZVector p{i * 0.125f, 1.f, j * 0.125f, 1.f};
                ZContact c[8] = {};
                const int probe = zVerticalProbeMesh(&p, image.mesh(), ZCOLLIDE_PROBEBELOW | ZCOLLIDE_NORMAL, c, 8);
                const bool probeRight = probe == 1 && c[0].point.y == 0.f && c[0].normal.y == 1.f;
                // The face normal as seen from the point: up whichever way the triangle is wound.
                const int point = zcCollideVerticalPointMesh(&p, image.mesh(), -2.f, ZCOLLIDE_POINT, c, 8);
                const int line = zVerticalLineProbeMesh(&p, image.mesh(), ZCOLLIDE_PROBEBELOW | ZCOLLIDE_NORMAL, c, 8);
                const bool lineRight = line == 1 && c[0].normal.y == faceY;
                if ((!probeRight || point != 1 || !lineRight) && wrong++ < 4)
                    ADD_FAILURE() << "(" << p.x << ", " << p.z << "): point probe " << probe << ", point " << point
                                  << ", segment probe " << line << " hits";
            }
        EXPECT_EQ(wrong, 0);
    }
}

TEST(CollisionMesh, PlacementMovesQueriesAndContactsIntoWorldSpace) {
    MeshImage image(GridFloor());
    ZCollisionMesh *mesh = image.mesh();
    const ZVector at{10.f, 5.f, 0.f, 1.f};
    ZQuaternion turn;
    zQuaternionRotationY(&turn, ZMATH_HALF_PI);
    zcCollisionMeshSetPlacement(mesh, &at, &turn);
    EXPECT_EQ(*zCollisionMeshField<std::uint32_t>(mesh, ZCMESH_FLAGS) & 3u, 3u);
    // Find where mesh point (0.5, 0, 0.5) lies in the world and probe there.
    const ZVector local{0.25f, 0.f, 0.25f, 1.f};
    const ZVector world = zcm::TransformPoint(*zCollisionMeshField<ZMatrix>(mesh, ZCMESH_MATRIX), local);
    ZContact c[2] = {};
    const ZShapeLine down = Segment(world.x, 5.1f, world.z, world.x, 4.f, world.z);
    ASSERT_EQ(zcCollideLineMesh(&down, mesh, nullptr, nullptr, nullptr, kAll, c, 2), 1);
    EXPECT_NEAR(c[0].point.x, world.x, 1e-5f);
    EXPECT_NEAR(c[0].point.y, 5.f, 1e-5f);
    EXPECT_NEAR(c[0].normal.y, -1.f, 1e-5f);
    EXPECT_FLOAT_EQ(c[0].secondPoint.y, 5.1f);

    ZVector tri[4];
    std::int32_t material = 0;
    std::uint32_t edges = 1;
    ASSERT_EQ(zcCollisionMeshGetTriangle(mesh, 0, tri, &material, &edges, 1), 1);
    EXPECT_NEAR(tri[0].y, 5.f, 1e-5f);
    EXPECT_EQ(material, 1);
    EXPECT_EQ(edges, 0u);
    EXPECT_EQ(zcCollisionMeshGetTriangle(mesh, 8, tri, nullptr, nullptr, 1), 0) << "index equal to the count";

    // Back to the origin: both flags clear and the inverse is the identity.
    const ZVector zero{0.f, 0.f, 0.f, 1.f};
    const ZQuaternion identity{0.f, 0.f, 0.f, 1.f};
    zcCollisionMeshSetPlacement(mesh, &zero, &identity);
    EXPECT_EQ(*zCollisionMeshField<std::uint32_t>(mesh, ZCMESH_FLAGS) & 3u, 0u);
    EXPECT_FLOAT_EQ(zCollisionMeshField<ZMatrix>(mesh, ZCMESH_INVMATRIX)->m[3][0], 0.f);
    // An orientation that differs only in sign still counts as turned.
    const ZQuaternion flipped{0.f, 0.f, 0.f, -1.f};
    zcCollisionMeshSetOrientation(mesh, &flipped);
    EXPECT_EQ(*zCollisionMeshField<std::uint32_t>(mesh, ZCMESH_FLAGS) & 2u, 2u);
}

TEST(CollisionMesh, HierarchyPlacementIsStoredOnly) {
    MeshImage image(HierarchyFloor());
    const ZVector at{1.f, 2.f, 3.f, 1.f};
    zcCollisionMeshSetPosition(image.mesh(), &at);
    EXPECT_EQ(*zCollisionMeshField<std::uint32_t>(image.mesh(), ZCMESH_FLAGS) & 3u, 0u);
    EXPECT_FLOAT_EQ(zCollisionMeshField<ZVector>(image.mesh(), ZCMESH_POSITION)->y, 2.f);
    EXPECT_FLOAT_EQ(zCollisionMeshField<ZMatrix>(image.mesh(), ZCMESH_MATRIX)->m[3][1], 0.f);
}

TEST(CollisionMesh, InstancesShareArraysAndCountUses) {
    MeshImage image(GridFloor());
    ZCollisionMesh *source = image.mesh();
    const ZVector up{0.f, 3.f, 0.f, 1.f};
    ZCollisionMesh *heap = zcCollisionMeshInstanceCreate(nullptr, source, &up, nullptr);
    ASSERT_NE(heap, nullptr);
    alignas(16) std::uint8_t memory[sizeof(ZCollisionMeshInstance)];
    ZCollisionMesh *own = zcCollisionMeshInstanceCreate(memory, heap, nullptr, nullptr);
    EXPECT_EQ(*zCollisionMeshField<std::int32_t>(source, ZCMESH_USECOUNT), 2);
    EXPECT_EQ(zCollisionMeshArrays(own), source) << "an instance of an instance shares the source's arrays";
    EXPECT_EQ(zCollisionMeshVertices(heap), zCollisionMeshVertices(source));

    ZContact c[1] = {};
    const ZShapeLine down = Segment(0.5f, 4.f, 0.5f, 0.5f, 2.f, 0.5f);
    ASSERT_EQ(zcCollideLineMesh(&down, heap, nullptr, nullptr, nullptr, kAll, c, 1), 1);
    EXPECT_NEAR(c[0].point.y, 3.f, 1e-6f);
    EXPECT_EQ(zcCollideLineMesh(&down, source, nullptr, nullptr, nullptr, kAll, c, 1), 0) << "the source stays put";

    zcCollisionMeshInstanceDelete(own);
    EXPECT_TRUE(*zCollisionMeshField<std::uint32_t>(own, ZCMESH_FLAGS) & ZCOLLISIONMESH_DELETED);
    const int before = zkHeapGetPointerStatus(heap);
    EXPECT_EQ(before, 1);
    zcCollisionMeshInstanceDelete(heap);
    EXPECT_EQ(zkHeapGetPointerStatus(heap), -1);
    EXPECT_EQ(*zCollisionMeshField<std::int32_t>(source, ZCMESH_USECOUNT), 0);
}

TEST(CollisionMesh, ContactArrayFillsExactly) {
    // A segment through the centre vertex, which six triangles share: the
    // walk stops with exactly the capacity, and each triangle counts once.
    MeshImage image(GridFloor());
    ZContact c[8] = {};
    const ZShapeLine down = Segment(1.f, 0.5f, 1.f, 1.f, -0.5f, 1.f);
    EXPECT_EQ(zcCollideLineMesh(&down, image.mesh(), nullptr, nullptr, nullptr, kAll, c, 3), 3);
    EXPECT_EQ(zcCollideLineMesh(&down, image.mesh(), nullptr, nullptr, nullptr, kAll, c, 8), 6);
}

TEST(CollisionMesh, TrianglesWithinBox) {
    MeshImage grid(GridFloor()), tree(TreeFloor()), hierarchy(HierarchyFloor());
    ClearLog();
    const ZVector box[2] = {{0.1f, -1.f, 0.1f, 1.f}, {0.4f, 1.f, 0.4f, 1.f}};
    ZVector tris[8 * 4];
    std::int32_t indices[8];
    ZVector boxes[16];
    const int inGrid = zcCollisionMeshTrianglesWithinAABox(grid.mesh(), box, tris, 8, indices, boxes);
    EXPECT_EQ(inGrid, 2);
    EXPECT_EQ(zcCollisionMeshTrianglesWithinAABox(tree.mesh(), box, tris, 8, nullptr, nullptr), 2);
    EXPECT_EQ(zcCollisionMeshTrianglesWithinAABox(grid.mesh(), box, tris, 1, indices, nullptr), 1);
    EXPECT_EQ(zcCollisionMeshTrianglesWithinAABox(hierarchy.mesh(), box, tris, 8, indices, nullptr), 0);
    EXPECT_EQ(LogText().find("Unsupported"), std::string::npos);
}

TEST(CollisionMesh, VerticalProbesAndContainment) {
    MeshImage image(assetkit::WriteCmesGrid(BoxGeometry(0.f, 1.f), 1, 1, 1));
    ASSERT_EQ(image.damage(), nullptr);
    ZContact c[4] = {};
    const ZVector inside{0.5f, 0.5f, 0.5f, 1.f}, outside{0.3f, 2.f, 0.6f, 1.f};
    EXPECT_EQ(zPointInsideConvexMesh(&inside, image.mesh()), 1);
    EXPECT_EQ(zPointInsideConvexMesh(&outside, image.mesh()), 0);
    EXPECT_EQ(zVerticalProbeMesh(&outside, image.mesh(), 0, c, 4), 0) << "above the box without the flag";
    const int n = zVerticalProbeMesh(&outside, image.mesh(), ZCOLLIDE_PROBEBELOW | ZCOLLIDE_NORMAL, c, 4);
    ASSERT_EQ(n, 2);
    EXPECT_FLOAT_EQ(c[0].point.y, 1.f) << "highest first";
    EXPECT_FLOAT_EQ(c[1].point.y, 0.f);
    EXPECT_FLOAT_EQ(c[0].normal.y, 1.f) << "the top faces the probe";

    // The same probe on a moved mesh finds the moved faces.
    const ZVector at{0.f, 10.f, 0.f, 1.f};
    zcCollisionMeshSetPosition(image.mesh(), &at);
    const ZVector above{0.3f, 12.f, 0.6f, 1.f};
    ASSERT_EQ(zVerticalProbeMesh(&above, image.mesh(), ZCOLLIDE_PROBEBELOW, c, 4), 2);
    EXPECT_FLOAT_EQ(c[0].point.y, 11.f);
    EXPECT_FLOAT_EQ(c[1].point.y, 10.f);

    // From inside a moved box the probe starts at the point, whichever way
    // the box moved: it meets the floor below and not the lid above.
    for (float y : {10.f, -10.f, 0.25f}) {
        const ZVector to{0.f, y, 0.f, 1.f};
        zcCollisionMeshSetPosition(image.mesh(), &to);
        const ZVector within{0.3f, y + 0.5f, 0.6f, 1.f};
        ASSERT_EQ(zVerticalProbeMesh(&within, image.mesh(), ZCOLLIDE_PROBEBELOW, c, 4), 1) << y;
        EXPECT_FLOAT_EQ(c[0].point.y, y) << y;
        // From above the box the probe runs down to just below the point.
        ASSERT_EQ(zVerticalProbeMesh(&within, image.mesh(), ZCOLLIDE_PROBEFROMABOVE, c, 4), 1) << y;
        EXPECT_FLOAT_EQ(c[0].point.y, y + 1.f) << y;
    }
}

TEST(CollisionMesh, VerticalLineProbe) {
    MeshImage image(TreeFloor());
    ZContact c[2] = {};
    const ZShapeLine probe = Segment(1.25f, 2.f, 1.5f, 1.25f, -2.f, 1.5f);
    ASSERT_EQ(zcCollideVerticalLineMesh(&probe, image.mesh(), ZCOLLIDE_POINT | ZCOLLIDE_NORMAL, c, 2), 1);
    EXPECT_FLOAT_EQ(c[0].point.y, 0.f);
    EXPECT_FLOAT_EQ(c[0].normal.y, 1.f);
}

TEST(SegmentClosest, LimitsAndParallelOverlap) {
    struct Case {
        ZShapeLine a, b;
        float limit, distance;
        float onA[3];
    } cases[] = {
        // Crossing at right angles one unit apart.
        {Segment(-1, 0, 0, 1, 0, 0), Segment(0, 1, -1, 0, 1, 1), 0.f, 1.f, {0, 0, 0}},
        // Exactly at the limit: returned; beyond it: -1.
        {Segment(-1, 0, 0, 1, 0, 0), Segment(0, 1, -1, 0, 1, 1), 1.f, 1.f, {0, 0, 0}},
        {Segment(-1, 0, 0, 1, 0, 0), Segment(0, 1, -1, 0, 1, 1), 0.5f, -1.f, {0, 0, 0}},
        // Parallel and overlapping: the middle of the overlap, also anti-parallel.
        {Segment(0, 0, 0, 4, 0, 0), Segment(2, 1, 0, 6, 1, 0), 0.f, 1.f, {3, 0, 0}},
        {Segment(0, 0, 0, 4, 0, 0), Segment(6, 1, 0, 2, 1, 0), 0.f, 1.f, {3, 0, 0}},
        // Past the ends: end to end.
        {Segment(0, 0, 0, 1, 0, 0), Segment(3, 0, 1, 3, 0, 2), 0.f, std::sqrt(5.f), {1, 0, 0}},
    };
    for (const Case &c : cases) {
        ZVector a, b;
        const float d = zSegmentSegmentClosest(&a, &b, &c.a, &c.b, c.limit);
        EXPECT_NEAR(d, c.distance, 1e-5f);
        if (d >= 0) {
            EXPECT_NEAR(a.x, c.onA[0], 1e-5f);
            EXPECT_NEAR(a.y, c.onA[1], 1e-5f);
            EXPECT_NEAR(a.z, c.onA[2], 1e-5f);
        }
    }
}

TEST(CollisionMesh, UnsupportedLayoutIsReported) {
    Bytes bytes = GridFloor();
    bytes[60] = 7;
    MeshImage image(bytes);
    ClearLog();
    ZContact c[1];
    const ZShapeLine down = Segment(0.5f, 1.f, 0.5f, 0.5f, -1.f, 0.5f);
    EXPECT_EQ(zcCollideLineMesh(&down, image.mesh(), nullptr, nullptr, nullptr, kAll, c, 1), 0);
    EXPECT_NE(LogText().find("zcCollideLineMesh: Unsupported mesh type"), std::string::npos);
}

// Damaged images are refused by the checks; nothing is read outside them.
TEST(MalformedCollisionMesh, DamagedImagesAreRefused) {
    struct Case {
        const char *what;
        Bytes (*make)();
    } cases[] = {
        {"grid list past the end",
         [] {
             Bytes b = GridFloor();
             b.resize(b.size() - 4);
             return b;
         }},
        {"tree leaf beyond the triangles",
         [] {
             Bytes b = TreeFloor();
             const std::uint32_t nodes = assetkit::ReadU32(b.data() + 108);
             b[nodes + 12 + 0] |= 0x40;
             b[nodes + 12 + 8] = 0xFF, b[nodes + 12 + 9] = 0x00;
             return b;
         }},
        {"tree that loops",
         [] {
             Bytes b = TreeFloor();
             const std::uint32_t nodes = assetkit::ReadU32(b.data() + 108);
             b[nodes + 12 + 0] &= 0x3F;
             b[nodes + 12 + 8] = 1, b[nodes + 12 + 9] = 0;
             return b;
         }},
        {"sub-mesh ring pointing outside",
         [] {
             Bytes b = HierarchyFloor();
             const std::uint32_t first = assetkit::ReadU32(b.data() + 108);
             assetkit::WriteU32(b.data() + first + 112, 0x7FFFFFF0u);
             return b;
         }},
        {"cell counts whose product overflows",
         [] {
             Bytes b = GridFloor();
             assetkit::WriteU32(b.data() + 32, 1u << 25);
             assetkit::WriteU32(b.data() + 36, 1u << 16);
             assetkit::WriteU32(b.data() + 40, 1u << 28);
             return b;
         }},
        {"no cells on one axis and more on the others than the image could hold",
         [] {
             Bytes b = GridFloor();
             assetkit::WriteU32(b.data() + 32, 1u << 20);
             assetkit::WriteU32(b.data() + 36, 1u << 20);
             assetkit::WriteU32(b.data() + 40, 0);
             return b;
         }},
        {"tree nodes before the image",
         [] {
             Bytes b = TreeFloor();
             assetkit::WriteU32(b.data() + 108, 0x92929292u);
             return b;
         }},
        {"unknown layout whose triangles name missing vertices",
         [] {
             Bytes b = GridFloor();
             b[60] = 5;
             assetkit::WriteU32(b.data() + 128, 1);
             return b;
         }},
        {"child ring before the image",
         [] {
             Bytes b = HierarchyFloor();
             const std::uint32_t first = assetkit::ReadU32(b.data() + 108);
             assetkit::WriteU32(b.data() + first + 124, 0x94FF0000u);
             return b;
         }},
        // A query would walk the other two axes cell by cell through nothing.
        {"no cells along one axis",
         [] {
             Bytes b = GridFloor();
             assetkit::WriteU32(b.data() + 40, 0);
             return b;
         }},
        {"sub-mesh overlapping the root",
         [] {
             Bytes b = HierarchyFloor();
             assetkit::WriteU32(b.data() + 108, 400);
             return b;
         }},
    };
    for (const Case &c : cases) {
        MeshImage image(c.make());
        EXPECT_NE(image.damage(), nullptr) << c.what;
    }
}

// A convex mesh with no vertices has no support vertex: it meets nothing,
// wherever it is placed, and nothing past its image is read. (Its vertex
// array is set and lies at the image's very end; the image has no slack.)
TEST(MalformedCollisionMesh, ConvexMeshWithoutVerticesMeetsNothing) {
    Bytes b = assetkit::WriteCmesGrid(BoxGeometry(-1.f, 1.f), 1, 1, 1);
    for (std::uint32_t field : {32u, 36u, 40u, 128u, 136u}) assetkit::WriteU32(b.data() + field, 0);
    assetkit::WriteU32(b.data() + 96, static_cast<std::uint32_t>(b.size() - 4));
    auto *image = static_cast<std::uint8_t *>(zkHeapAlloc(static_cast<unsigned int>(b.size()), "test", __LINE__, 0x2001));
    std::memcpy(image, b.data(), b.size());
    ASSERT_EQ(zCollisionMeshPrepare(image, static_cast<std::uint32_t>(b.size())), nullptr);
    auto *empty = reinterpret_cast<ZCollisionMesh *>(image);
    MeshImage box(assetkit::WriteCmesGrid(BoxGeometry(-1.f, 1.f), 1, 1, 1));
    const float nan = std::nanf(""), inf = INFINITY;
    for (const ZVector &at : {ZVector{0, 0, 0, 1}, ZVector{nan, 0, 0, 1}, ZVector{inf, 0, 0, 1}}) {
        zcCollisionMeshSetPosition(empty, &at);
        ZContact c[4] = {};
        EXPECT_EQ(zcCollideMeshMesh(empty, box.mesh(), nullptr, nullptr, nullptr, kAll, c, 4), 0) << at.x;
        EXPECT_EQ(zcCollideMeshMesh(box.mesh(), empty, nullptr, nullptr, nullptr, kAll, c, 4), 0) << at.x;
    }
    zkHeapFree(image);
}

// A placement whose matrix cannot be inverted (an orientation that is no
// rotation: (1/2, 1/2, 0, 0) flattens the mesh onto a plane)
// gives no way into the mesh's space. The mesh meets nothing there, rather
// than where an earlier placement left it, says so once, and meets again
// once it is placed soundly.
TEST(CollisionMesh, APlacementThatCannotBeInvertedMeetsNothing) {
    MeshImage image(GridFloor());
    ZCollisionMesh *mesh = image.mesh();
    const ZVector at{10.f, 0.f, 0.f, 1.f};
    zcCollisionMeshSetPosition(mesh, &at);
    const ZShapeLine down = Segment(10.25f, 1.f, 0.25f, 10.25f, -1.f, 0.25f);
    const ZVector above{10.25f, 1.f, 0.25f, 1.f}, fall{0.f, -2.f, 0.f, 1.f};
    const ZShapePlane ground{{0.f, 1.f, 0.f}, 0.5f};
    auto meetings = [&] {
        ZContact c[8] = {};
        return zcCollideLineMesh(&down, mesh, nullptr, nullptr, nullptr, kAll, c, 8) +
               zcCollidePointMesh(&above, mesh, &fall, nullptr, nullptr, kAll, c, 8) +
               zVerticalProbeMesh(&above, mesh, ZCOLLIDE_PROBEBELOW, c, 8) +
               zcCollideMeshPlane(mesh, &ground, nullptr, nullptr, nullptr, kAll, c, 8);
    };
    const int sound = meetings();
    ASSERT_GE(sound, 4);
    const ZQuaternion flat{0.5f, 0.5f, 0.f, 0.f}, none{0.f, 0.f, 0.f, 1.f};
    ClearLog();
    zcCollisionMeshSetOrientation(mesh, &flat);
    zcCollisionMeshSetPlacement(mesh, &at, &flat);
    EXPECT_EQ(meetings(), 0);
    const std::string log = LogText();
    const std::size_t first = log.find("cannot be inverted");
    EXPECT_NE(first, std::string::npos) << log;
    EXPECT_EQ(log.find("cannot be inverted", first + 1), std::string::npos) << "said once: " << log;
    zcCollisionMeshSetOrientation(mesh, &none);
    EXPECT_EQ(meetings(), sound);
}

TEST(MalformedCollisionMesh, RunTimeLinksFromTheFileAreCleared) {
    Bytes b = GridFloor();
    assetkit::WriteU32(b.data() + ZCMESH_INSTANCEMARK, ZCMESH_INSTANCE_TAG);
    assetkit::WriteU32(b.data() + ZCMESH_MODELPTR, 0xDEADBEEFu);
    assetkit::WriteU32(b.data() + ZCMESH_MODELREF, 0x1234u);
    assetkit::WriteU32(b.data() + ZCMESH_PARENT, 0x40000000u);
    MeshImage image(b);
    ASSERT_EQ(image.damage(), nullptr);
    EXPECT_EQ(zCollisionMeshParent(image.mesh()), nullptr) << "the image's own descriptor has no parent";
    EXPECT_EQ(zCollisionMeshArrays(image.mesh()), image.mesh());
    EXPECT_EQ(zCollisionMeshModelLink(image.mesh()), nullptr);
}

TEST(MalformedCollisionMesh, FarAwayAndNonFiniteQueriesStayInTheGrid) {
    MeshImage image(GridFloor());
    ASSERT_EQ(image.damage(), nullptr);
    const float far = 3e38f, nan = std::nanf("");
    struct Case {
        const char *what;
        ZShapeLine line;
        int count;
    } cases[] = {
        // Ends whose difference overflows a float: no crossing point exists.
        {"corner to corner of space", Segment(-far, -far, -far, far, far, far), 0},
        {"down from the top of space", Segment(0.5f, far, 0.5f, 0.5f, -far, 0.5f), 0},
        {"not a number", Segment(nan, 0, 0, 1, nan, 1), 0},
        // Far, but a float can hold it: the floor is found where it is.
        {"down from far above", Segment(0.25f, 1e30f, 0.25f, 0.25f, -1e30f, 0.25f), 1},
    };
    for (const Case &c : cases) {
        ZContact contacts[2] = {};
        ASSERT_EQ(zcCollideLineMesh(&c.line, image.mesh(), nullptr, nullptr, nullptr, kAll, contacts, 2), c.count)
            << c.what;
        for (int i = 0; i < c.count; ++i) {
            EXPECT_FLOAT_EQ(contacts[i].point.x, 0.25f) << c.what;
            EXPECT_FLOAT_EQ(contacts[i].point.y, 0.f) << c.what;
            EXPECT_FLOAT_EQ(contacts[i].point.z, 0.25f) << c.what;
            // Pierced deep: pushed out sideways past the nearest edge, a quarter away.
            const ZVector &n = contacts[i].normal;
            EXPECT_NEAR(n.x * n.x + n.y * n.y + n.z * n.z, 1.f, 1e-5f) << c.what;
            EXPECT_NEAR(contacts[i].depth, 0.25f, 1e-6f) << c.what;
        }
    }
}

} // namespace

namespace {

TEST(CollisionMesh, ClosedMeshContainmentAndSegmentProbe) {
    MeshImage image(assetkit::WriteCmesTree(BoxGeometry(0.f, 1.f)));
    ASSERT_EQ(image.damage(), nullptr);
    const ZVector inside{0.3f, 0.5f, 0.6f, 1.f}, beside{1.5f, 0.5f, 0.6f, 1.f}, above{0.3f, 3.f, 0.6f, 1.f};
    EXPECT_EQ(zPointInsideClosedMesh(&inside, image.mesh()), 1);
    EXPECT_EQ(zPointInsideClosedMesh(&beside, image.mesh()), 0);
    ZContact c[4] = {};
    ASSERT_EQ(zVerticalLineProbeMesh(&above, image.mesh(), ZCOLLIDE_PROBEBELOW | ZCOLLIDE_NORMAL, c, 4), 2);
    EXPECT_FLOAT_EQ(c[0].point.y, 1.f);
    EXPECT_FLOAT_EQ(c[1].point.y, 0.f);
}

} // namespace

// The mesh row: a mesh against a plane, against another mesh, and the
// reversed cells that put the mesh fields on A's side.
#include "mesh_fixture.h"

namespace {

constexpr std::uint32_t kAll = ZCOLLIDE_TIME | ZCOLLIDE_POINT | ZCOLLIDE_NORMAL | ZCOLLIDE_SECONDPOINT |
                               ZCOLLIDE_DEPTH | ZCOLLIDE_MATERIAL;

TEST(MeshRow, MeshAgainstPlaneByVertices) {
    MeshImage box(assetkit::WriteCmesGrid(BoxGeometry(0.f, 1.f), 1, 1, 1));
    const ZShapePlane half{{0, 1, 0}, 0.5f};
    ZContact c[8] = {};
    ASSERT_EQ(zcCollideMeshPlane(box.mesh(), &half, nullptr, nullptr, nullptr, kAll, c, 8), 4);
    EXPECT_FLOAT_EQ(c[0].depth, 0.5f);
    EXPECT_EQ(zcContactMeshA(&c[0]), box.mesh());
    // With room for two contacts, the four meetings are cut to the array's capacity.
    EXPECT_EQ(zcCollideMeshPlane(box.mesh(), &half, nullptr, nullptr, nullptr, kAll, c, 2), 2);

    // Placed above the floor and falling onto it: the sweep meets it half way.
    const ZVector up{0, 2, 0, 1}, fall{0, -4, 0, 1};
    zcCollisionMeshSetPosition(box.mesh(), &up);
    const ZShapePlane floor{{0, 1, 0}, 0.f};
    // The bottom face starts at y = 2 and moves by -4, reaching the plane at 2 / 4 = 0.5 of the
    // motion. The sweep reports one contact, not one for each bottom vertex.
    ASSERT_EQ(zcCollideMeshPlane(box.mesh(), &floor, &fall, nullptr, nullptr, kAll, c, 8), 1);
    EXPECT_FLOAT_EQ(c[0].time, 0.5f);
    EXPECT_NEAR(c[0].point.y, 0.f, 1e-6f);
    EXPECT_NEAR(c[0].normal.y, 1.f, 1e-6f);
}

TEST(MeshRow, ConvexMeshesMeetOnce) {
    MeshImage a(assetkit::WriteCmesGrid(BoxGeometry(-1.f, 1.f), 1, 1, 1));
    MeshImage b(assetkit::WriteCmesGrid(BoxGeometry(-1.f, 1.f), 1, 1, 1));
    // At 1.5 the second box spans x from 0.5 to 2.5 and overlaps the first, which ends at 1, by
    // 0.5. At 3 it starts at 2, leaving a gap of 1.
    const ZVector near{1.5f, 0, 0, 1}, far{3.f, 0, 0, 1};
    ZContact c[4] = {};
    zcCollisionMeshSetPosition(b.mesh(), &near);
    ASSERT_EQ(zcCollideMeshMesh(a.mesh(), b.mesh(), nullptr, nullptr, nullptr, kAll, c, 4), 1);
    EXPECT_NEAR(c[0].depth, 0.5f, 1e-4f);
    EXPECT_NEAR(c[0].normal.x, -1.f, 1e-4f) << "from mesh 2 towards mesh 1";
    EXPECT_EQ(zcContactMeshB(&c[0]), b.mesh());
    zcCollisionMeshSetPosition(b.mesh(), &far);
    EXPECT_EQ(zcCollideMeshMesh(a.mesh(), b.mesh(), nullptr, nullptr, nullptr, kAll, c, 4), 0);
}

TEST(MeshRow, GridMeshAgainstMeshByTriangles) {
    MeshImage floor(assetkit::WriteCmesGrid(Floor(), 2, 1, 2));
    assetkit::CmesGeometry g = BoxGeometry(0.2f, 0.8f);
    // BoxGeometry sets flags to 4; clearing them before writing takes this box off the
    // single-contact path of the previous test.
    g.flags = 0;  // tested triangle by triangle
    MeshImage box(assetkit::WriteCmesGrid(g, 1, 1, 1));
    MeshImage tree(assetkit::WriteCmesTree(g));
    // Lowered by 0.5, the box spans y from -0.3 to 0.3, so its sides cut the floor at y = 0 and
    // every contact point must lie there.
    const ZVector down{0, -0.5f, 0, 1};
    zcCollisionMeshSetPosition(box.mesh(), &down);
    ZContact c[16] = {};
    const int n = zcCollideMeshMesh(box.mesh(), floor.mesh(), nullptr, nullptr, nullptr, kAll, c, 16);
    // The exact number depends on how the triangles pair up, so only presence, position and order
    // are checked.
    ASSERT_GT(n, 0);
    for (int i = 0; i < n; ++i) {
        EXPECT_EQ(zcContactMeshA(&c[i]), box.mesh());
        EXPECT_NEAR(c[i].point.y, 0.f, 1e-5f);
        if (i) { EXPECT_GE(c[i - 1].depth, c[i].depth) << "deepest first"; }
    }
    // A tree mesh cannot be mesh 1.
    ClearLog();
    // The tree holds the same geometry as the box, so its layout alone causes the refusal: no
    // contacts and a logged message.
    EXPECT_EQ(zcCollideMeshMesh(tree.mesh(), floor.mesh(), nullptr, nullptr, nullptr, 0, c, 16), 0);
    EXPECT_NE(LogText().find("zcCollideMeshMesh: Unsupported mesh1 type : 1"), std::string::npos);
}

TEST(MeshRow, ReversedCellsCarryTheMeshOnASide) {
    MeshImage floor(assetkit::WriteCmesGrid(Floor(), 2, 1, 2));
    ZContact c[2] = {};
    // At x + z = 0.5 the segment crosses the first square short of its diagonal x + z = 1, hence
    // triangle 0 with material 1. Its upper end is 0.1 from the plane, nearer than the closest
    // edge at 0.25, so the normal is vertical.
    const ZShapeLine down{{0.25f, 0.1f, 0.25f, 1}, {0.25f, -1, 0.25f, 1}};
    ASSERT_EQ(zcCollideMeshLine(floor.mesh(), &down, nullptr, nullptr, nullptr, kAll, c, 2), 1);
    EXPECT_EQ(zcContactMeshA(&c[0]), floor.mesh());
    // A segment is no mesh, so side B carries no mesh reference.
    EXPECT_EQ(c[0].meshB, 0u);
    EXPECT_EQ(c[0].triangleA, 0);
    EXPECT_EQ(c[0].materialA, 1);
    EXPECT_FLOAT_EQ(c[0].normal.y, 1.f) << "negated: from the segment towards the mesh";
}

} // namespace

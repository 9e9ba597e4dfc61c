// Hierarchy meshes bound to a model: the walk follows the model's node tree,
// sub-mesh queries run in each node's frame, and the per-step updates derive
// the sub-meshes' velocities.
#include <cmath>
#include <cstring>

#include "mesh_fixture.h"

// Stand-ins for the actor module's records: a model with a world matrix and a
// tree of nodes, each with a matrix relative to the model.
struct ZNodeInstance {
    ZMatrix matrix;
    ZNodeInstance *next = nullptr;
    ZNodeInstance *child = nullptr;
};
struct ZActorInstance {
    ZMatrix world;
    ZNodeInstance *first = nullptr;
};

namespace {

const ZCollisionModelAccess kAccess = {
    [](const ZActorInstance *a) -> const ZMatrix * { return &a->world; },
    [](const ZActorInstance *a) { return a->first; },
    [](const ZNodeInstance *n) -> const ZMatrix * { return &n->matrix; },
    [](const ZNodeInstance *n) { return n->next; },
    [](const ZNodeInstance *n) { return n->child; },
};

ZMatrix Translation(float x, float y, float z) {
    ZMatrix m;
    zMatrixTranslation(&m, x, y, z);
    return m;
}

// Two top-level sub-meshes (floors) and a child under the second.
assetkit::Bytes Model() {
    assetkit::CmesSubMesh a, b, c;
    a.geometry = b.geometry = c.geometry = Floor();
    b.tree = true;
    b.children.push_back(c);
    return assetkit::WriteCmesHierarchy({a, b});
}

struct Visit {
    int count = 0;
    float x[4] = {};
};

int Record(const ZMatrix *m, ZCollisionMesh *, ZNodeInstance *, void *user) {
    auto *v = static_cast<Visit *>(user);
    if (v->count < 4) v->x[v->count] = m->m[3][0];
    ++v->count;
    return 0;
}

class HierarchyTest : public ::testing::Test {
protected:
    void SetUp() override {
        zcSetCollisionModelAccess(&kAccess);
        nodes[0].matrix = Translation(0, 0, 0);
        nodes[1].matrix = Translation(10, 0, 0);
        nodes[2].matrix = Translation(20, 0, 0);
        nodes[0].next = &nodes[1];
        nodes[1].next = &nodes[0];
        nodes[1].child = &nodes[2];
        nodes[2].next = &nodes[2];
        model.world = Translation(0, 5, 0);
        model.first = &nodes[0];
    }
    void TearDown() override { zcSetCollisionModelAccess(nullptr); }
    ZNodeInstance nodes[3];
    ZActorInstance model;
};

TEST_F(HierarchyTest, WalkFollowsTheNodeTree) {
    MeshImage image(Model());
    ASSERT_EQ(image.damage(), nullptr);
    ZCollisionMesh *mesh = zcCollisionMeshAttachModel(image.mesh(), &model);
    Visit visit;
    zcCollisionMeshForEachSubMesh(mesh, &model, Record, &visit);
    ASSERT_EQ(visit.count, 3);
    EXPECT_FLOAT_EQ(visit.x[0], 0.f);
    EXPECT_FLOAT_EQ(visit.x[1], 10.f);
    EXPECT_FLOAT_EQ(visit.x[2], 20.f) << "the child ring walks with the node's first child";

    // A probe through the child's floor, placed by its node and the model.
    ZContact c[4] = {};
    const ZShapeLine down{{20.25f, 5.1f, 0.25f, 1}, {20.25f, 4.f, 0.25f, 1}};
    ASSERT_EQ(zcCollideLineMesh(&down, mesh, nullptr, nullptr, nullptr, ZCOLLIDE_POINT | ZCOLLIDE_NORMAL, c, 4), 1);
    EXPECT_NEAR(c[0].point.x, 20.25f, 1e-5f);
    EXPECT_NEAR(c[0].point.y, 5.f, 1e-5f);
    EXPECT_EQ(zcContactMeshB(&c[0]), zCollisionMeshChildSubMesh(zCollisionMeshNextSubMesh(zCollisionMeshFirstSubMesh(mesh))));

    // Without the model nothing is placed: the same floors lie at the origin.
    zcCollisionMeshAttachModel(mesh, nullptr);
    const ZShapeLine atOrigin{{0.25f, 0.1f, 0.25f, 1}, {0.25f, -1.f, 0.25f, 1}};
    EXPECT_EQ(zcCollideLineMesh(&atOrigin, mesh, nullptr, nullptr, nullptr, ZCOLLIDE_POINT, c, 4), 3);
}

// A node scaled to nothing (a part the model hides) gives its sub-mesh no
// frame to be queried in: the sub-mesh meets nothing, neither where its node
// is nor at the origin, while the others still meet what crosses them.
TEST_F(HierarchyTest, ASubMeshWhoseNodeIsScaledToNothingMeetsNothing) {
    MeshImage image(Model());
    ZCollisionMesh *mesh = zcCollisionMeshAttachModel(image.mesh(), &model);
    zMatrixScale(&nodes[2].matrix, 0.f, 0.f, 0.f);
    nodes[2].matrix.m[3][0] = 20.f;
    const ZShapeLine atOrigin{{0.25f, 0.1f, 0.25f, 1}, {0.25f, -1.f, 0.25f, 1}};
    const ZShapeLine atNode{{20.25f, 5.1f, 0.25f, 1}, {20.25f, 4.f, 0.25f, 1}};
    const ZShapeLine atFirst{{0.25f, 5.1f, 0.25f, 1}, {0.25f, 4.f, 0.25f, 1}};
    ZContact c[4] = {};
    EXPECT_EQ(zcCollideLineMesh(&atOrigin, mesh, nullptr, nullptr, nullptr, ZCOLLIDE_POINT, c, 4), 0);
    EXPECT_EQ(zcCollideLineMesh(&atNode, mesh, nullptr, nullptr, nullptr, ZCOLLIDE_POINT, c, 4), 0);
    EXPECT_EQ(zcCollideLineMesh(&atFirst, mesh, nullptr, nullptr, nullptr, ZCOLLIDE_POINT, c, 4), 1);
}

TEST_F(HierarchyTest, StepsDeriveVelocitiesAndPositions) {
    MeshImage image(Model());
    ZCollisionMesh *mesh = zcCollisionMeshAttachModel(image.mesh(), &model);
    zcCollisionMeshCopyNodeMatrices(mesh);
    // The second node moves 1 along x and turns a quarter about y over half a second.
    zMatrixRotationY(&nodes[1].matrix, ZMATH_HALF_PI);
    nodes[1].matrix.m[3][0] = 11.f;
    zcCollisionMeshUpdateFromModel(mesh, 0.5f, nullptr);
    ZCollisionMesh *second = zCollisionMeshNextSubMesh(zCollisionMeshFirstSubMesh(mesh));
    const ZVector *linear = zCollisionMeshField<ZVector>(second, ZCMESH_LINEARVELOCITY);
    EXPECT_FLOAT_EQ(linear->x, 2.f);
    EXPECT_FLOAT_EQ(linear->w, 1.f);
    const float *angular = zCollisionMeshField<float>(second, ZCMESH_ANGULARVELOCITY);
    EXPECT_NEAR(std::fabs(angular[1]), ZMATH_PI, 1e-4f);
    const float *still = zCollisionMeshField<float>(zCollisionMeshFirstSubMesh(mesh), ZCMESH_ANGULARVELOCITY);
    EXPECT_FLOAT_EQ(still[1], 0.f);

    ZVector position;
    zcCollisionMeshGetPosition(second, &position);
    EXPECT_FLOAT_EQ(position.x, 11.f);
    EXPECT_FLOAT_EQ(position.y, 5.f);
    zcCollisionMeshGetPosition(mesh, &position);
    EXPECT_FLOAT_EQ(position.x, 0.f) << "attaching a model clears the root's placement";
}

} // namespace

namespace {

TEST(MalformedHierarchy, ParentLinksComeFromTheRings) {
    assetkit::Bytes bytes = Model();
    // Every parent link in the file points far outside the image.
    const std::uint32_t first = assetkit::ReadU32(bytes.data() + 108);
    const std::uint32_t second = assetkit::ReadU32(bytes.data() + first + 112);
    const std::uint32_t child = assetkit::ReadU32(bytes.data() + second + 124);
    for (std::uint32_t at : {first, second, child}) assetkit::WriteU32(bytes.data() + at + 120, 0x40000000u);
    MeshImage image(bytes);
    ASSERT_EQ(image.damage(), nullptr);
    ZCollisionMesh *a = zCollisionMeshFirstSubMesh(image.mesh());
    ZCollisionMesh *b = zCollisionMeshNextSubMesh(a);
    EXPECT_EQ(zCollisionMeshParent(a), image.mesh());
    EXPECT_EQ(zCollisionMeshParent(b), image.mesh());
    EXPECT_EQ(zCollisionMeshParent(zCollisionMeshChildSubMesh(b)), b);
    ZVector position;
    zcCollisionMeshGetPosition(zCollisionMeshChildSubMesh(b), &position);
    EXPECT_FLOAT_EQ(position.x, 0.f) << "no model: no placement";
}

} // namespace

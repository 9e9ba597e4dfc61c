// Rays (moving points) against closed meshes: a ray that comes in from
// outside meets the face it reaches first, also where it crosses the edge
// or the corner that two of that face's triangles share.
#include <cmath>
#include <string>

#include "mesh_fixture.h"

namespace {

// A block from (-100, -60, -100) to (100, top, 100) whose top slopes along z,
// from y = 0 at z = -100 to y = 50 at z = 100; every face is split into two
// triangles along a diagonal, faces out.
assetkit::CmesGeometry SlopedBlock() {
    static constexpr int kFaces[6][4] = {{0, 4, 6, 2}, {1, 3, 7, 5}, {0, 1, 5, 4},
                                         {2, 6, 7, 3}, {0, 2, 3, 1}, {4, 5, 7, 6}};
    assetkit::CmesGeometry g;
    for (int i = 0; i < 8; ++i) {
        const float x = i & 1 ? 100.f : -100.f, z = i & 4 ? 100.f : -100.f;
        g.vertices.push_back({x, i & 2 ? 25.f + 0.25f * z : -60.f, z});
    }
    for (const auto &f : kFaces) {
        auto u = [&](int k) { return static_cast<std::uint16_t>(f[k]); };
        g.triangles.push_back({{u(0), u(1), u(2)}, 1, 0});
        g.triangles.push_back({{u(0), u(2), u(3)}, 1, 0});
    }
    g.flags = 4;  // convex
    return g;
}

struct RayCase {
    const char *what;
    bool box;  // the unit box of the fixture instead of the sloped block
    float start[3], motion[3];
    float point[3], normal[3];
};

// The top's outward normal, (0, 1, -0.25) normalised.
constexpr float kTopY = 0.9701425f, kTopZ = -0.2425356f;

const RayCase kRays[] = {
    {"top, inside a triangle", false, {30, 200, -60}, {0, -400, 0}, {30, 10, -60}, {0, kTopY, kTopZ}},
    {"top, inside the other triangle", false, {-60, 200, 30}, {0, -400, 0}, {-60, 32.5f, 30}, {0, kTopY, kTopZ}},
    {"top, centre on the shared diagonal", false, {0, 200, 0}, {0, -400, 0}, {0, 25, 0}, {0, kTopY, kTopZ}},
    {"top, on the diagonal", false, {-50, 200, -50}, {0, -400, 0}, {-50, 12.5f, -50}, {0, kTopY, kTopZ}},
    {"top, on the diagonal", false, {50, 200, 50}, {0, -400, 0}, {50, 37.5f, 50}, {0, kTopY, kTopZ}},
    {"top, slanting in on the diagonal", false, {-20, 225, 0}, {40, -400, 0}, {0, 25, 0}, {0, kTopY, kTopZ}},
    {"bottom from below, on its diagonal", false, {20, -200, 20}, {0, 400, 0}, {20, -60, 20}, {0, -1, 0}},
    {"front from ahead, on its diagonal", false, {0, -30, -300}, {0, 0, 400}, {0, -30, -100}, {0, 0, -1}},
    {"box top, centre", true, {0.5f, 3, 0.5f}, {0, -4, 0}, {0.5f, 1, 0.5f}, {0, 1, 0}},
    {"box top, corner shared by its two triangles", true, {0, 3, 0}, {0, -4, 0}, {0, 1, 0}, {0, 1, 0}},
    {"box top, along its far edge", true, {1, 3, 0.5f}, {0, -4, 0}, {1, 1, 0.5f}, {0, 1, 0}},
    {"box top, far corner", true, {1, 3, 1}, {0, -4, 0}, {1, 1, 1}, {0, 1, 0}},
};

struct LayoutCase {
    const char *name;
    assetkit::Bytes (*make)(const assetkit::CmesGeometry &);
};

const LayoutCase kLayouts[] = {
    {"grid", [](const assetkit::CmesGeometry &g) { return assetkit::WriteCmesGrid(g, 1, 1, 1); }},
    {"grid of 2 x 2 x 2", [](const assetkit::CmesGeometry &g) { return assetkit::WriteCmesGrid(g, 2, 2, 2); }},
    {"tree", [](const assetkit::CmesGeometry &g) { return assetkit::WriteCmesTree(g); }},
};

}  // namespace

// The contact the world's ray test keeps is the earliest: it must lie on the
// face the ray reaches first, with that face's outward normal. A ray through
// a face's diagonal once slipped between its two triangles and came out on
// the far side of the mesh, on the back of the opposite face.
TEST(MeshRays, EarliestContactIsOnTheFaceReachedFirst) {
    for (const LayoutCase &layout : kLayouts) {
        MeshImage block(layout.make(SlopedBlock()));
        MeshImage box(layout.make(BoxGeometry(0.f, 1.f)));
        ASSERT_EQ(block.damage(), nullptr);
        ASSERT_EQ(box.damage(), nullptr);
        for (const RayCase &ray : kRays) {
            SCOPED_TRACE(std::string(layout.name) + ": " + ray.what);
            const ZShapePoint p{{ray.start[0], ray.start[1], ray.start[2], 1.f}};
            const ZVector motion{ray.motion[0], ray.motion[1], ray.motion[2], 0.f};
            ZContact c[16] = {};
            const int n = zcCollide(ZBODYTYPE_POINT, &p, ZBODYTYPE_MESH, (ray.box ? box : block).mesh(), &motion,
                                    nullptr, nullptr, ZCOLLIDE_TIME | ZCOLLIDE_POINT | ZCOLLIDE_NORMAL, c, 16);
            if (n <= 0) {
                ADD_FAILURE() << "no contact";
                continue;
            }
            int best = 0;
            for (int i = 1; i < n; ++i)
                if (c[i].time < c[best].time) best = i;
            const ZContact &hit = c[best];
            EXPECT_NEAR(hit.point.x, ray.point[0], 1e-3f);
            EXPECT_NEAR(hit.point.y, ray.point[1], 1e-3f);
            EXPECT_NEAR(hit.point.z, ray.point[2], 1e-3f);
            EXPECT_NEAR(hit.normal.x, ray.normal[0], 1e-5f);
            EXPECT_NEAR(hit.normal.y, ray.normal[1], 1e-5f);
            EXPECT_NEAR(hit.normal.z, ray.normal[2], 1e-5f);
        }
    }
}

// Every ray on a fine lattice over the sloped top, straight down, meets the
// top: there is no crack along any edge of its triangles.
TEST(MeshRays, NoCrackAcrossTheSlopedTop) {
    MeshImage block(assetkit::WriteCmesGrid(SlopedBlock(), 1, 1, 1));
    ASSERT_EQ(block.damage(), nullptr);
    std::string missed;
    for (int i = -20; i <= 20; ++i)
        for (int j = -20; j <= 20; ++j) {
            const float x = 4.99f * i, z = 4.99f * j;
            const ZShapePoint p{{x, 200.f, z, 1.f}};
            const ZVector motion{0.f, -400.f, 0.f, 0.f};
            ZContact c[16] = {};
            const int n = zcCollide(ZBODYTYPE_POINT, &p, ZBODYTYPE_MESH, block.mesh(), &motion, nullptr, nullptr,
                                    ZCOLLIDE_TIME | ZCOLLIDE_POINT | ZCOLLIDE_NORMAL, c, 16);
            bool top = false;
            for (int k = 0; k < n; ++k)
                top = top || (c[k].normal.y > 0.9f && std::fabs(c[k].point.y - (25.f + 0.25f * z)) < 1e-3f);
            if (!top) missed += " (" + std::to_string(x) + ", " + std::to_string(z) + ")";
        }
    EXPECT_EQ(missed, "") << "rays that missed the top";
}

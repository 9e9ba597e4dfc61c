// Set-up's planes four and eight at a time against two at a time: random vertex values
// (ordinary, tiny, huge, negative, zero, and values whose differences cancel)
// and random triangle shapes, affine and in perspective, for every plane
// count a program may set up. Each plane's c, dx and dy must be the same to
// the bit, or the picture would change with the processor. And the front of
// set-up eight triangles at a time against four at a time, and the finish of
// set-up in one call against finishTriangle.
#include "raster_fixture.h"

#include "platform/gfx/raster_internal.h"

#include <cmath>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace gfxtest {
namespace {

float anyValue(Rng& rng) {
    switch (rng.below(6)) {
    case 0: return rng.range(-1.0f, 1.0f);
    case 1: return rng.range(0.0f, 1.0f) * 1e-6f;
    case 2: return rng.range(-1.0f, 1.0f) * 3e5f;
    case 3: return 0.0f;
    case 4: return 1.0f;
    default: return rng.range(0.99f, 1.01f);  // differences that nearly cancel
    }
}

TEST(SetUpPlanes, FourAndEightAtATimeGiveTheSamePlanesAsTwoAtATime) {
    if (!kPlanesFourAtOnce) GTEST_SKIP() << "the processor has no AVX";
    using Planes = void (*)(bool, const float*, const float*, const float*, int, double, double, double, double,
                            double, Plane*);
    std::vector<std::pair<const char*, Planes>> wide{{"four", planesFour}};
    if (kPlanesEightAtOnce) wide.push_back({"eight", planesEight});
    Rng rng{20251216};
    constexpr int kMax = kMaxAttrs + 2;
    for (int trial = 0; trial < 4000; ++trial) {
        // Values from z on: z, rhw, then the attributes.
        float v[3][kMax + 4];
        for (auto& vertex : v) {
            for (float& f : vertex) f = anyValue(rng);
            vertex[1] = rng.range(0.001f, 2.0f);  // rhw, positive after clipping
        }
        const int count = int(rng.pick(2, kMax));
        const double x10 = double(int(rng.pick(0, 4000)) - 2000) / 16.0, y10 = double(int(rng.pick(0, 4000)) - 2000) / 16.0;
        const double x20 = double(int(rng.pick(0, 4000)) - 2000) / 16.0, y20 = double(int(rng.pick(0, 4000)) - 2000) / 16.0;
        const double area = x10 * y20 - x20 * y10;
        if (area == 0.0) continue;
        const double inv = 1.0 / (area < 0 ? -area : area);
        for (bool scaled : {false, true}) {
            Plane two[kMax + 1];
            std::memset(two, 0xA5, sizeof two);
            if (scaled) Rasteriser::Impl::planesFromTwo<true>(v[0], v[1], v[2], count, x10, y10, x20, y20, inv, two);
            else Rasteriser::Impl::planesFromTwo<false>(v[0], v[1], v[2], count, x10, y10, x20, y20, inv, two);
            for (const auto& [name, planes] : wide) {
                Plane got[kMax + 1];
                std::memset(got, 0xA5, sizeof got);
                planes(scaled, v[0], v[1], v[2], count, x10, y10, x20, y20, inv, got);
                // (Past the count nothing may be written either.)
                ASSERT_EQ(std::memcmp(two, got, sizeof two), 0) << "trial " << trial << ", " << count << " planes, "
                                                                << (scaled ? "scaled" : "affine") << ", " << name;
            }
        }
    }
}

// The front of set-up for eight triangles at once keeps the triangles four
// at a time keeps, with the same fronts, whatever the culling: triangles of
// every size about the clip rectangle, specks within a pixel, triangles on
// the snapping's ties, without area, with a value that is no number or
// infinite, and with coordinates at and past the limit set-up takes.
TEST(SetUpFront, EightAtATimeKeepWhatFourAtATimeKeep) {
    if (!kFrontEightAtOnce) GTEST_SKIP() << "the processor has no AVX2";
    Rng rng{20261216};
    DrawProgram p;
    int kept = 0, dropped = 0;
    for (int trial = 0; trial < 3000; ++trial) {
        p.clipL = int32_t(rng.below(40)), p.clipT = int32_t(rng.below(40));
        p.clipR = p.clipL + 1 + int32_t(rng.below(300)), p.clipB = p.clipT + 1 + int32_t(rng.below(200));
        float v[8][3][4];
        for (auto& tri : v) {
            const float size = rng.below(4) == 0 ? 0.6f : rng.below(3) == 0 ? 6.0f : 150.0f;
            const float cx = rng.range(-60.0f, 360.0f), cy = rng.range(-60.0f, 260.0f);
            for (auto& c : tri) {
                c[0] = cx + rng.range(-size, size), c[1] = cy + rng.range(-size, size);
                c[2] = rng.unit(), c[3] = rng.range(0.01f, 2.0f);
            }
            switch (rng.below(10)) {
            case 0:  // on pixel centres and halfway between sixteenths
                for (auto& c : tri) c[0] = (std::floor(c[0] * 16.0f) + 0.5f) / 16.0f, c[1] = std::round(c[1] * 2.0f) / 2.0f;
                break;
            case 1: std::memcpy(tri[2], tri[rng.below(2)], sizeof tri[2]); break;  // no area
            case 2: tri[rng.below(3)][rng.below(4)] = rng.below(2) ? NAN : INFINITY; break;
            case 3: tri[rng.below(3)][rng.below(2)] = (rng.below(2) ? 1.0f : -1.0f) * (rng.below(2) ? 1.0e6f : 999999.9f); break;
            default: break;
            }
        }
        const float* tri[8][3];
        for (int k = 0; k < 8; ++k)
            for (int j = 0; j < 3; ++j) tri[k][j] = v[k][j];
        const uint32_t cull = uint32_t(trial % 4);  // none asked, CULL_NONE, CULL_CW, CULL_CCW
        Rasteriser::Impl::TriangleFront eight[8], four[8];
        const uint32_t got = Rasteriser::Impl::frontOfEight(p, tri, cull, eight);
        const uint32_t want = Rasteriser::Impl::frontOfFour(p, tri, cull, four) |
                              Rasteriser::Impl::frontOfFour(p, tri + 4, cull, four + 4) << 4;
        ASSERT_EQ(got, want) << "trial " << trial << ", cull " << cull;
        for (int k = 0; k < 8; ++k) {
            if (!((want >> k) & 1)) {
                ++dropped;
                continue;
            }
            ++kept;
            const auto &a = eight[k], &b = four[k];
            ASSERT_EQ(std::memcmp(a.X, b.X, sizeof a.X), 0) << "trial " << trial << ", triangle " << k;
            ASSERT_EQ(std::memcmp(a.Y, b.Y, sizeof a.Y), 0) << "trial " << trial << ", triangle " << k;
            ASSERT_EQ(a.xMin, b.xMin);
            ASSERT_EQ(a.xMax, b.xMax);
            ASSERT_EQ(a.yMin, b.yMin);
            ASSERT_EQ(a.yMax, b.yMax);
            ASSERT_EQ(a.swapped != 0, b.swapped != 0);
            ASSERT_EQ(a.small != 0, b.small != 0);
            ASSERT_EQ(std::memcmp(&a.inv, &b.inv, sizeof a.inv), 0) << "trial " << trial << ", triangle " << k;
        }
    }
    // (Both kinds met often.)
    EXPECT_GT(kept, 3000);
    EXPECT_GT(dropped, 3000);
}

// The finish of set-up in one call (edges in lanes, planes unrolled) gives
// finishTriangle's primitive and planes to the bit: triangles of both
// windings, large ones far out (edge constants past 32 bits), level and
// upright edges (the top-left rule's ties), affine and in perspective, for
// every plane count a program may set up.
TEST(SetUpFinish, OneCallGivesWhatFinishTriangleGives) {
    if (!kPlanesFourAtOnce) GTEST_SKIP() << "the processor has no AVX";
    Rng rng{20261217};
    constexpr int kMax = kMaxAttrs + 2;
    DrawProgram p;
    p.clipL = 0, p.clipT = 0, p.clipR = 1 << 20, p.clipB = 1 << 20;
    int finished = 0;
    for (int trial = 0; trial < 4000; ++trial) {
        p.setUpPlanes = trial % 3 == 0 ? 8 : int(rng.pick(2, kMax));
        float v[3][kMax + 2];
        const float size = rng.below(3) == 0 ? 4.0e5f : rng.below(2) ? 40.0f : 2.0f;
        const float cx = rng.range(0.0f, 5.0e5f), cy = rng.range(0.0f, 5.0e5f);
        const bool affine = rng.below(3) == 0;
        for (auto& vertex : v) {
            for (float& f : vertex) f = anyValue(rng);
            vertex[0] = cx + rng.range(0.0f, size), vertex[1] = cy + rng.range(0.0f, size);
            vertex[3] = affine ? 0.5f : rng.range(0.001f, 2.0f);
        }
        switch (rng.below(4)) {
        case 0: v[rng.below(3)][1] = v[rng.below(3)][1]; break;  // often a level edge
        case 1: v[rng.below(3)][0] = v[rng.below(3)][0]; break;  // or an upright one
        default: break;
        }
        Rasteriser::Impl::TriangleFront f;
        if (!Rasteriser::Impl::frontOfTriangle(p, v[0], v[1], v[2], f)) continue;
        ++finished;
        Prim want, got;
        std::memset(&want, 0x5A, sizeof want);
        std::memset(&got, 0xA5, sizeof got);
        raster_detail::Arena<Plane> wantPlanes, gotPlanes;
        wantPlanes.grow(3);  // (the planes follow others)
        gotPlanes.grow(3);
        Rasteriser::Impl::finishTriangle(p, v[0], v[1], v[2], f, want, wantPlanes);
        Rasteriser::Impl::finishPlain(p, v[0], v[1], v[2], f, got, gotPlanes);
        const std::string at = "trial " + std::to_string(trial);
        ASSERT_EQ(got.kind, want.kind) << at;
        ASSERT_EQ(got.affine, want.affine) << at;
        ASSERT_EQ(got.small, want.small) << at;
        ASSERT_EQ(got.xMin, want.xMin) << at;
        ASSERT_EQ(got.xMax, want.xMax) << at;
        ASSERT_EQ(got.yMin, want.yMin) << at;
        ASSERT_EQ(got.yMax, want.yMax) << at;
        ASSERT_EQ(std::memcmp(&got.ox, &want.ox, sizeof got.ox), 0) << at;
        ASSERT_EQ(std::memcmp(&got.oy, &want.oy, sizeof got.oy), 0) << at;
        ASSERT_EQ(got.plane, want.plane) << at;
        for (int e = 0; e < 3; ++e) {
            ASSERT_EQ(got.a[e], want.a[e]) << at << ", edge " << e;
            ASSERT_EQ(got.b[e], want.b[e]) << at << ", edge " << e;
            ASSERT_EQ(got.c[e], want.c[e]) << at << ", edge " << e;
        }
        ASSERT_EQ(gotPlanes.size(), wantPlanes.size()) << at;
        ASSERT_EQ(std::memcmp(gotPlanes.data() + 3, wantPlanes.data() + 3, sizeof(Plane) * size_t(p.setUpPlanes)), 0)
            << at << ", " << p.setUpPlanes << " planes";
    }
    EXPECT_GT(finished, 3000);
}

}  // namespace
}  // namespace gfxtest

// Set-up's planes four and eight at a time against two at a time: random vertex values
// (ordinary, tiny, huge, negative, zero, and values whose differences cancel)
// and random triangle shapes, affine and in perspective, for every plane
// count a program may set up. Each plane's c, dx and dy must be the same to
// the bit, or the picture would change with the processor.
#include "raster_fixture.h"

#include "platform/gfx/raster_internal.h"

#include <cstring>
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

}  // namespace
}  // namespace gfxtest

// What a tile's 8x8 blocks hold, as the cuts of the shadow volumes and the
// shade read it: the farthest depth of each block, the least and most of
// those over the tile and over each row of blocks, and the least and most
// stencil value of each block, taken from D24S8 surfaces of random contents
// (all depths, depths of one narrow range; stencil values of every kind, of
// a few, of one, of high ones) at
// every tile of surfaces whose right and bottom tiles are cut short, against
// the same values worked out pixel by pixel.
#include "raster_fixture.h"

#include "platform/gfx/raster_depth_bound.h"

namespace gfxtest {
namespace {

TEST(BlockBounds, EveryBlockHoldsWhatItsPixelsHold) {
    constexpr int kBlock = TileDepthBound::kBlock, kBlocks = TileDepthBound::kBlocks, kTileSize = 64;
    Rng rng{16122026u};
    for (int trial = 0; trial < 24; ++trial) {
        const uint32_t w = trial % 3 == 0 ? 128 : rng.pick(1, 200), h = trial % 3 == 0 ? 64 : rng.pick(1, 150);
        Image ds(w, h, FMT_D24S8);
        const uint32_t depthBase = rng.word() & 0xffffffu;
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x) {
                uint32_t depth = rng.word() & 0xffffffu;
                if (trial % 2) depth = std::min<uint32_t>(0xffffffu, depthBase + rng.below(300));
                if (trial % 4 == 3 && rng.below(50) == 0) depth = 0xffffffu;  // a far word here and there
                uint32_t stencil = rng.word() & 0xffu;
                if (trial % 4 == 1) stencil = rng.below(3);      // a few values, as volumes count them
                if (trial % 4 == 2) stencil = trial % 8 == 2 ? 255 : 200 + rng.below(56);  // one value, or high ones
                const uint32_t word = depth << 8 | stencil;
                std::memcpy(ds.bytes.data() + size_t(y) * size_t(ds.view.pitch) + 4 * size_t(x), &word, 4);
            }
        auto word = [&](uint32_t x, uint32_t y) {
            uint32_t v;
            std::memcpy(&v, ds.bytes.data() + size_t(y) * size_t(ds.view.pitch) + 4 * size_t(x), 4);
            return v;
        };
        for (uint32_t top = 0; top < h; top += kTileSize)
            for (uint32_t left = 0; left < w; left += kTileSize) {
                SCOPED_TRACE(testing::Message() << "trial " << trial << ", " << w << "x" << h << ", tile at " << left
                                                << "," << top);
                TileDepthBound got;
                takeDepthBound(got, ds.view, int32_t(left), int32_t(top), kTileSize);
                takeStencilBound(got, ds.view, int32_t(left), int32_t(top), kTileSize);
                uint32_t least = ~0u, most = 0;
                bool any = false;
                for (int by = 0; by < kBlocks; ++by) {
                    uint32_t bandLeast = ~0u, bandMost = 0;
                    bool bandAny = false;
                    for (int bx = 0; bx < kBlocks; ++bx) {
                        uint32_t far = 0, lo = 255, hi = 0;
                        bool on = false;
                        for (uint32_t y = top + by * kBlock; y < std::min(top + (by + 1) * kBlock, h); ++y)
                            for (uint32_t x = left + bx * kBlock; x < std::min(left + (bx + 1) * kBlock, w); ++x) {
                                on = true;
                                far = std::max(far, word(x, y) >> 8);
                                lo = std::min(lo, word(x, y) & 0xffu);
                                hi = std::max(hi, word(x, y) & 0xffu);
                            }
                        const int k = by * kBlocks + bx;
                        ASSERT_EQ(got.farthest[k], on ? far : 0u) << "block " << bx << "," << by;
                        ASSERT_EQ(got.stencilLeast[k], on ? lo : 0u) << "block " << bx << "," << by;
                        ASSERT_EQ(got.stencilMost[k], on ? hi : 0u) << "block " << bx << "," << by;
                        // Blocks in a row of blocks on the surface count (columns past its edge do not).
                        if (left + bx * kBlock < w) {
                            bandLeast = std::min(bandLeast, got.farthest[k]);
                            bandMost = std::max(bandMost, got.farthest[k]);
                            bandAny = true;
                        }
                    }
                    ASSERT_EQ(got.bandLeast[by], bandAny ? bandLeast : 0u) << "band " << by;
                    ASSERT_EQ(got.bandMost[by], bandAny ? bandMost : 0u) << "band " << by;
                    if (bandAny && top + by * kBlock < h) {
                        least = std::min(least, bandLeast);
                        most = std::max(most, bandMost);
                        any = true;
                    }
                }
                ASSERT_EQ(got.least, any ? least : 0u);
                ASSERT_EQ(got.most, any ? most : 0u);
            }
    }
}

}  // namespace
}  // namespace gfxtest

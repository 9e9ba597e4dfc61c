// The copy a flush makes of a surface: every pixel exactly once, after
// everything queued is drawn there, whether the queued work covers the whole
// surface, part of it or nothing, on one thread or several.
#include "raster_fixture.h"

namespace gfxtest {
namespace {

struct Copied {
    const SurfaceView* view;
    std::vector<uint32_t> words;
    std::vector<uint8_t> times;  // how often each pixel was copied
};

void copyRect(void* context, const RasterRect& r) {
    Copied& c = *static_cast<Copied*>(context);
    for (int32_t y = r.top; y < r.bottom; ++y)
        for (int32_t x = r.left; x < r.right; ++x) {
            const size_t i = size_t(y) * c.view->width + size_t(x);
            c.words[i] = load32(c.view->bits + size_t(y) * c.view->pitch + 4 * size_t(x));
            ++c.times[i];  // (tiles never overlap, so no two threads meet here)
        }
}

TEST(FlushCopy, EveryPixelOnceAfterTheDrawsThatCoverIt) {
    constexpr uint32_t W = 200, H = 150;  // more than one tile each way, and not whole tiles
    for (unsigned threads : {1u, 4u})
        for (int extent = 0; extent < 3; ++extent) {
            SCOPED_TRACE(testing::Message() << "threads " << threads << " extent " << extent);
            Image target(W, H, FMT_A8R8G8B8);
            for (size_t i = 0; i < target.bytes.size(); ++i) target.bytes[i] = uint8_t(i * 7);
            PipelineState st;
            st.renderTarget = target.view;
            st.viewport = RasterViewport{0, 0, W, H, 0.0f, 1.0f};
            st.stageStates[0][TSS_COLOROP] = TOP_SELECTARG1;
            st.stageStates[0][TSS_COLORARG1] = TA_DIFFUSE;
            st.stageStates[0][TSS_ALPHAOP] = TOP_SELECTARG1;
            st.stageStates[0][TSS_ALPHAARG1] = TA_DIFFUSE;
            Rasteriser r(threads);
            // Nothing queued, a part of the surface, or all of it.
            if (extent == 1) {
                RasterRect part{10, 5, 90, 70};
                r.clear(CLEAR_TARGET, &part, 1, 0xFF204060u, 1.0f, 0, &target.view, nullptr, st.viewport);
            }
            if (extent == 2) r.clear(CLEAR_TARGET, nullptr, 0, 0xFF102030u, 1.0f, 0, &target.view, nullptr, st.viewport);
            if (extent > 0) {
                const RasterVertex v[3] = {vtx(3, 2, 0.5f, 0xFFFF0000u), vtx(150, 20, 0.5f, 0xFF00FF00u),
                                           vtx(40, 140, 0.5f, 0xFF0000FFu)};
                ASSERT_TRUE(r.beginDraw(st));
                r.drawTriangles(v, 3, nullptr, 0);
            }
            Copied c{&target.view, std::vector<uint32_t>(size_t(W) * H), std::vector<uint8_t>(size_t(W) * H)};
            Rasteriser::FlushCopy fc;
            fc.copy = copyRect;
            fc.context = &c;
            fc.width = W;
            fc.height = H;
            r.flush(&fc);
            for (uint32_t y = 0; y < H; ++y)
                for (uint32_t x = 0; x < W; ++x) {
                    const size_t i = size_t(y) * W + x;
                    ASSERT_EQ(c.times[i], 1) << x << "," << y;
                    ASSERT_EQ(c.words[i], load32(target.bytes.data() + size_t(y) * target.view.pitch + 4 * x))
                        << x << "," << y;
                }
        }
}

}  // namespace
}  // namespace gfxtest

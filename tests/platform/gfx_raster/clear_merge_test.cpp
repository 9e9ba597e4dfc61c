// Two clears queued one after the other with nothing between fold into one
// when they cover the same rectangle. Each case clears twice over random
// contents, once with a flush between (where nothing can fold) and once in
// one queue, and may draw an opaque cover after them (which lets the tiles
// skip the hidden part of a clear): the surfaces must come out the same byte
// for byte.
#include "raster_fixture.h"

namespace gfxtest {
namespace {

constexpr uint32_t kMergeW = 150, kMergeH = 90;  // several tiles, the last ones partial

struct ClearStep {
    uint32_t flags;
    uint32_t colour;
    float depth;
    uint32_t stencil;
    bool otherDepth;   // into the second depth buffer
    bool band;         // the viewport is a band of the target, not all of it
};

struct MergeCase {
    const char* name;
    Format depthFormat;
    ClearStep first, second;
    bool cover;  // an opaque draw over everything after the clears
};

constexpr uint32_t kAll = CLEAR_TARGET | CLEAR_ZBUFFER | CLEAR_STENCIL;

const MergeCase kMergeCases[] = {
    {"a frame's clear, then its depth again", FMT_D24S8, {kAll, 0xff102030u, 0.75f, 0x5a, false, false},
     {CLEAR_ZBUFFER, 0, 1.0f, 0, false, false}, false},
    {"the same with an overlay cover after", FMT_D24S8, {kAll, 0xff102030u, 0.75f, 0x5a, false, false},
     {CLEAR_ZBUFFER, 0, 1.0f, 0, false, false}, true},
    {"colour and depth, then the stencil", FMT_D24S8, {CLEAR_TARGET | CLEAR_ZBUFFER, 0xff405060u, 0.25f, 0, false, false},
     {CLEAR_STENCIL, 0, 0.0f, 0x81, false, false}, true},
    {"the stencil, then the depth", FMT_D24S8, {CLEAR_STENCIL, 0, 0.0f, 0x33, false, false},
     {CLEAR_ZBUFFER, 0, 0.5f, 0, false, false}, false},
    {"depth alone, then colour alone", FMT_D24S8, {CLEAR_ZBUFFER, 0, 0.125f, 0, false, false},
     {CLEAR_TARGET, 0xff00ff00u, 0.0f, 0, false, false}, true},
    {"colour twice: the later wins", FMT_D24S8, {CLEAR_TARGET, 0xffff0000u, 0.0f, 0, false, false},
     {CLEAR_TARGET, 0xff0000ffu, 0.0f, 0, false, false}, false},
    {"depth of a buffer without stencil, twice", FMT_D24X8, {CLEAR_ZBUFFER, 0, 0.3f, 0, false, false},
     {CLEAR_ZBUFFER | CLEAR_TARGET, 0xff808080u, 0.6f, 0, false, false}, false},
    {"sixteen-bit depth, twice", FMT_D16, {CLEAR_TARGET | CLEAR_ZBUFFER, 0xff111111u, 0.9f, 0, false, false},
     {CLEAR_ZBUFFER, 0, 0.1f, 0, false, false}, true},
    {"the second over a band of the first", FMT_D24S8, {kAll, 0xff102030u, 0.75f, 0x5a, false, false},
     {CLEAR_ZBUFFER | CLEAR_TARGET, 0xff202020u, 1.0f, 0, false, true}, false},
    {"the second into another depth buffer", FMT_D24S8, {kAll, 0xff102030u, 0.75f, 0x5a, false, false},
     {CLEAR_ZBUFFER | CLEAR_STENCIL, 0, 0.5f, 0x07, true, false}, false},
};

PipelineState mergeCoverState(const SurfaceView& target, const SurfaceView& depth) {
    PipelineState st;
    uint32_t* rs = st.renderStates;
    rs[RS_ZENABLE] = ZB_TRUE;
    rs[RS_ZFUNC] = CMP_ALWAYS;
    rs[RS_ZWRITEENABLE] = 1;
    uint32_t* s0 = st.stageStates[0];
    s0[TSS_COLOROP] = s0[TSS_ALPHAOP] = TOP_SELECTARG2;
    s0[TSS_COLORARG2] = s0[TSS_ALPHAARG2] = TA_DIFFUSE;
    st.renderTarget = target;
    st.depthStencil = depth;
    st.viewport = RasterViewport{0, 0, kMergeW, kMergeH, 0.0f, 1.0f};
    return st;
}

struct Surfaces {
    std::vector<uint8_t> colour, depth, otherDepth;
};

Surfaces clearTwice(const MergeCase& c, uint32_t seed, bool flushBetween) {
    Image target(kMergeW, kMergeH, FMT_X8R8G8B8), depth(kMergeW, kMergeH, c.depthFormat),
        other(kMergeW, kMergeH, c.depthFormat);
    Rng fill{seed};
    for (Image* im : {&target, &depth, &other})
        for (auto& b : im->bytes) b = uint8_t(fill.next());
    Rasteriser r(2);
    auto run = [&](const ClearStep& s) {
        const RasterViewport vp = s.band ? RasterViewport{0, 20, kMergeW, 40, 0.0f, 1.0f}
                                         : RasterViewport{0, 0, kMergeW, kMergeH, 0.0f, 1.0f};
        r.clear(s.flags, nullptr, 0, s.colour, s.depth, s.stencil, &target.view,
                s.otherDepth ? &other.view : &depth.view, vp);
    };
    run(c.first);
    if (flushBetween) r.flush();
    run(c.second);
    if (c.cover) {
        const float x1 = float(kMergeW) + 1.0f, y1 = float(kMergeH) + 1.0f;
        const RasterVertex a = vtx(-1, -1, 0.4f, 0xff336699u), b = vtx(x1, -1, 0.4f, 0xff336699u);
        const RasterVertex cc = vtx(-1, y1, 0.4f, 0xff336699u), d = vtx(x1, y1, 0.4f, 0xff336699u);
        const RasterVertex quad[] = {a, b, cc, cc, b, d};
        if (r.beginDraw(mergeCoverState(target.view, depth.view))) r.drawTriangles(quad, 6, nullptr, 0);
    }
    r.flush();
    return Surfaces{target.bytes, depth.bytes, other.bytes};
}

TEST(ClearMerge, TwoClearsInARowLeaveWhatTheyLeaveOneByOne) {
    Rng rng{4711u};
    for (const MergeCase& c : kMergeCases) {
        for (int round = 0; round < 2; ++round) {
            const uint32_t seed = rng.word();
            const Surfaces apart = clearTwice(c, seed, true), together = clearTwice(c, seed, false);
            ASSERT_EQ(together.colour, apart.colour) << c.name;
            ASSERT_EQ(together.depth, apart.depth) << c.name;
            ASSERT_EQ(together.otherDepth, apart.otherDepth) << c.name;
        }
    }
}

}  // namespace
}  // namespace gfxtest

// Work a later opaque draw hides: the tiles skip an earlier draw's pixels
// where a later draw of the same queue covers the whole tile, or whole rows at
// its top or bottom, with pixels that depend on nothing in the target, and
// only where skipping them changes no colour, depth or stencil word. Each case draws a backdrop layer (and maybe
// a clear) and then a cover over random contents, once in one queue and once
// with a flush between the draws (where nothing can be skipped): the
// surfaces must come out the same byte for byte, and the pixels shaded tell
// whether the layer was skipped.
#include "raster_fixture.h"

#include <iterator>

namespace gfxtest {
namespace {

constexpr uint32_t kW = 200, kH = 140;  // several tiles, the right and bottom ones partial

enum Cover : uint8_t {
    COVER_PLAIN,          // no alpha test, depth ALWAYS and written
    COVER_ALPHA_DOUBLED,  // the overlays' state: alpha test on the diffuse alpha doubled by an unbound texture
    COVER_ALPHA_FAILS,    // the same with an alpha that fails the test
    COVER_ALPHA_VARIES,   // an alpha that changes across the cover
    COVER_NO_DEPTH_WRITE, // depth ALWAYS but not written
    COVER_DEPTH_LESS,     // depth tested
    COVER_BLENDED,        // blended by source alpha
    COVER_PARTIAL_MASK,   // writes red and green alone
};

enum FirstClear : uint8_t { NO_CLEAR, CLEAR_COLOUR_DEPTH, CLEAR_ALL_THREE };

// The cover over the whole target; a band of rows 60 to 134, which covers
// the middle row of tiles and ends inside the tiles above and below it; a
// band of rows 20 to 99, which covers no tile whole (the edge of a border bar
// across a tile).
enum Extent : uint8_t { WHOLE_TARGET, BAND_OVER_TILES, BAND_INSIDE_TILES };

struct Case {
    const char* name;
    Cover cover;
    bool layerStencil;      // the layer counts into the stencil
    FirstClear clearFirst;  // a clear before the layer: colour and depth, or the stencil too
    Extent extent;          // where the cover lies
    bool hides;             // whether the layer's pixels under the cover are skipped
};

const Case kCases[] = {
    {"opaque cover over a blended layer", COVER_PLAIN, false, NO_CLEAR, WHOLE_TARGET, true},
    {"overlay bars over the layers", COVER_ALPHA_DOUBLED, false, CLEAR_COLOUR_DEPTH, WHOLE_TARGET, true},
    // The front end's frame: the clear takes the stencil too, which the
    // bars keep: under them the clear writes the stencil alone.
    {"overlay bars after a clear of all three", COVER_ALPHA_DOUBLED, false, CLEAR_ALL_THREE, WHOLE_TARGET, true},
    {"a band after a clear of all three", COVER_ALPHA_DOUBLED, false, CLEAR_ALL_THREE, BAND_OVER_TILES, true},
    {"a band over some tiles", COVER_ALPHA_DOUBLED, false, NO_CLEAR, BAND_OVER_TILES, true},
    {"a band inside tiles", COVER_ALPHA_DOUBLED, false, NO_CLEAR, BAND_INSIDE_TILES, true},
    {"a band inside tiles after a clear of all three", COVER_PLAIN, false, CLEAR_ALL_THREE, BAND_INSIDE_TILES, true},
    {"cover whose alpha fails", COVER_ALPHA_FAILS, false, CLEAR_ALL_THREE, WHOLE_TARGET, false},
    {"cover whose alpha varies", COVER_ALPHA_VARIES, false, NO_CLEAR, WHOLE_TARGET, false},
    {"cover that keeps the layer's depth", COVER_NO_DEPTH_WRITE, false, CLEAR_ALL_THREE, WHOLE_TARGET, false},
    {"cover with a depth test", COVER_DEPTH_LESS, false, NO_CLEAR, BAND_INSIDE_TILES, false},
    {"blended cover", COVER_BLENDED, false, NO_CLEAR, BAND_INSIDE_TILES, false},
    {"cover writing some channels", COVER_PARTIAL_MASK, false, NO_CLEAR, WHOLE_TARGET, false},
    {"layer writing the stencil", COVER_PLAIN, true, NO_CLEAR, BAND_INSIDE_TILES, false},
};

// The engine's overlay state: depth ALWAYS and written, bilinear texture
// modulated by the diffuse colour, blended by source alpha, alpha test.
PipelineState layerState(const Case& c, const SurfaceView& target, const SurfaceView& depth, const Texture& tex) {
    PipelineState st;
    uint32_t* rs = st.renderStates;
    rs[RS_ZENABLE] = ZB_TRUE;
    rs[RS_ZFUNC] = CMP_ALWAYS;
    rs[RS_ZWRITEENABLE] = 1;
    rs[RS_ALPHATESTENABLE] = 1;
    rs[RS_ALPHAFUNC] = CMP_GREATER;
    rs[RS_ALPHAREF] = 8;
    rs[RS_ALPHABLENDENABLE] = 1;
    rs[RS_SRCBLEND] = BLEND_SRCALPHA;
    rs[RS_DESTBLEND] = BLEND_INVSRCALPHA;
    if (c.layerStencil) {
        rs[RS_STENCILENABLE] = 1;
        rs[RS_STENCILFUNC] = CMP_ALWAYS;
        rs[RS_STENCILPASS] = STENCILOP_INCR;
    }
    uint32_t* s0 = st.stageStates[0];
    s0[TSS_COLOROP] = s0[TSS_ALPHAOP] = TOP_MODULATE;
    s0[TSS_COLORARG1] = s0[TSS_ALPHAARG1] = TA_TEXTURE;
    s0[TSS_COLORARG2] = s0[TSS_ALPHAARG2] = TA_DIFFUSE;
    s0[TSS_MAGFILTER] = s0[TSS_MINFILTER] = TEXF_LINEAR;
    st.textures[0] = tex.view;
    st.renderTarget = target;
    st.depthStencil = depth;
    st.viewport = RasterViewport{0, 0, kW, kH, 0.0f, 1.0f};
    return st;
}

PipelineState coverState(const Case& c, const SurfaceView& target, const SurfaceView& depth) {
    PipelineState st;
    uint32_t* rs = st.renderStates;
    rs[RS_ZENABLE] = ZB_TRUE;
    rs[RS_ZFUNC] = c.cover == COVER_DEPTH_LESS ? CMP_LESS : CMP_ALWAYS;
    rs[RS_ZWRITEENABLE] = c.cover != COVER_NO_DEPTH_WRITE;
    uint32_t* s0 = st.stageStates[0];
    s0[TSS_COLOROP] = TOP_SELECTARG2;
    s0[TSS_COLORARG2] = TA_DIFFUSE;
    s0[TSS_ALPHAOP] = TOP_SELECTARG2;
    s0[TSS_ALPHAARG2] = TA_DIFFUSE;
    if (c.cover == COVER_ALPHA_DOUBLED || c.cover == COVER_ALPHA_FAILS || c.cover == COVER_ALPHA_VARIES) {
        // An unbound texture times the diffuse alpha, doubled: the alpha
        // tested is twice the vertices' alpha.
        s0[TSS_COLOROP] = s0[TSS_ALPHAOP] = TOP_MODULATE2X;
        s0[TSS_COLORARG1] = s0[TSS_ALPHAARG1] = TA_TEXTURE;
        rs[RS_ALPHATESTENABLE] = 1;
        rs[RS_ALPHAFUNC] = CMP_GREATER;
        rs[RS_ALPHAREF] = 0x80;
    }
    if (c.cover == COVER_BLENDED) {
        rs[RS_ALPHABLENDENABLE] = 1;
        rs[RS_SRCBLEND] = BLEND_SRCALPHA;
        rs[RS_DESTBLEND] = BLEND_INVSRCALPHA;
    }
    if (c.cover == COVER_PARTIAL_MASK) rs[RS_COLORWRITEENABLE] = COLORWRITE_RED | COLORWRITE_GREEN;
    st.renderTarget = target;
    st.depthStencil = depth;
    st.viewport = RasterViewport{0, 0, kW, kH, 0.0f, 1.0f};
    return st;
}

struct Drawn {
    std::vector<uint8_t> colour, depth;
    uint64_t shaded;
};

// The clear, the layer and the cover, with or without a flush between the
// layer and the cover, on two threads (which bin into tiles).
Drawn draw(const Case& c, uint32_t seed, bool flushBetween) {
    Image target(kW, kH, FMT_X8R8G8B8), depth(kW, kH, FMT_D24S8);
    Rng fill{seed};
    for (auto& b : target.bytes) b = uint8_t(fill.next());
    for (auto& b : depth.bytes) b = uint8_t(fill.next());
    Texture tex(64, 32, FMT_A8R8G8B8);
    for (auto& level : tex.levels)
        for (auto& b : level.bytes) b = uint8_t(fill.next());
    Rasteriser r(2);
    const RasterViewport vp{0, 0, kW, kH, 0.0f, 1.0f};
    if (c.clearFirst != NO_CLEAR)
        r.clear(CLEAR_TARGET | CLEAR_ZBUFFER | (c.clearFirst == CLEAR_ALL_THREE ? CLEAR_STENCIL : 0u), nullptr, 0,
                0xff102030u, 0.75f, 0x5a, &target.view, &depth.view, vp);
    // The layer: a textured quad a little larger than the target, z varying.
    const float x1 = float(kW) + 3.0f, y1 = float(kH) + 5.0f;
    const RasterVertex la = vtx(-2, -3, 0.2f, 0xc0ffe0d0u, 0.0f, 0.0f), lb = vtx(x1, -3, 0.4f, 0xc0ffe0d0u, 1.0f, 0.0f);
    const RasterVertex lc = vtx(-2, y1, 0.6f, 0xc0ffe0d0u, 0.0f, 1.0f), ld = vtx(x1, y1, 0.8f, 0xc0ffe0d0u, 1.0f, 1.0f);
    const RasterVertex layer[] = {la, lb, lc, lc, lb, ld};
    const PipelineState ls = layerState(c, target.view, depth.view, tex);
    if (r.beginDraw(ls)) r.drawTriangles(layer, 6, nullptr, 0);
    if (flushBetween) r.flush();
    // The cover: black with alpha 0x60 (doubled past the reference) or 0x30
    // (doubled, still below it), over the whole target or a band of it.
    const uint32_t colour = c.cover == COVER_ALPHA_FAILS ? 0x30000000u : 0x60000000u;
    const float top = c.extent == WHOLE_TARGET ? -1.0f : c.extent == BAND_OVER_TILES ? 60.0f : 20.0f;
    const float bottom = c.extent == WHOLE_TARGET ? float(kH) + 1.0f : c.extent == BAND_OVER_TILES ? 135.0f : 100.0f;
    RasterVertex ca = vtx(-1, top, 0.3f, colour), cb = vtx(float(kW) + 1.0f, top, 0.3f, colour);
    RasterVertex cc = vtx(-1, bottom, 0.3f, colour), cd = vtx(float(kW) + 1.0f, bottom, 0.3f, colour);
    if (c.cover == COVER_ALPHA_VARIES) cb = vtx(float(kW) + 1.0f, top, 0.3f, 0x00000000u);  // (a corner of both halves)
    const RasterVertex cover[] = {ca, cb, cc, cc, cb, cd};
    const PipelineState cs = coverState(c, target.view, depth.view);
    if (r.beginDraw(cs)) r.drawTriangles(cover, 6, nullptr, 0);
    r.flush();
    return Drawn{target.bytes, depth.bytes, r.stats().pixelsShaded};
}

TEST(HiddenWork, SkippedOnlyWhereTheCoverOverwritesEverythingItWrote) {
    Rng rng{90210u};
    for (const Case& c : kCases) {
        for (int round = 0; round < 3; ++round) {
            const uint32_t seed = rng.word();
            const Drawn apart = draw(c, seed, true), together = draw(c, seed, false);
            ASSERT_EQ(together.colour, apart.colour) << c.name;
            ASSERT_EQ(together.depth, apart.depth) << c.name;
            if (c.hides)
                EXPECT_LT(together.shaded, apart.shaded) << c.name;
            else
                EXPECT_EQ(together.shaded, apart.shaded) << c.name;
        }
    }
}

}  // namespace
}  // namespace gfxtest

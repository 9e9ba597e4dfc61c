// The fused pixel routines (both widths) against the general steps: random states of the
// kinds the fused routines cover (and some they leave to the general steps;
// stencil with and without the alpha test among them),
// random triangles over random target and depth contents (near the origin
// and far from it), drawn once each way. Target and depth must come out
// identical, byte for byte.
#include "raster_fixture.h"

#include "platform/gfx/pixel.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <memory>

namespace gfxtest {
namespace {

struct Trial {
    uint32_t w = 150, h = 40;  // rows wider than a span of 64 pixels
    Format targetFormat, depthFormat;
    bool haveDepth;
    PipelineState st;
    std::vector<RasterVertex> verts;
    // When given, the depth bits of every word of a 32-bit depth surface
    // (row after row), over the random contents: what earlier draws left.
    std::vector<uint32_t> depthBits;
    // When given, the stencil byte of every word of a D24S8 surface.
    std::vector<uint8_t> stencilBytes;
};

// Stage set-ups: the first ones are covered by the fused routines.
void stageSetUp(Rng& rng, PipelineState& st) {
    uint32_t* s0 = st.stageStates[0];
    const uint32_t colourOps[] = {TOP_MODULATE, TOP_SELECTARG1, TOP_SELECTARG2, TOP_MODULATE2X, TOP_ADD};
    const uint32_t alphaOps[] = {TOP_MODULATE, TOP_SELECTARG1, TOP_SELECTARG2, TOP_MODULATE2X, TOP_DISABLE};
    const uint32_t args[] = {TA_TEXTURE, TA_DIFFUSE, TA_CURRENT, TA_TEXTURE | TA_COMPLEMENT};
    s0[TSS_COLOROP] = colourOps[rng.below(5)];
    s0[TSS_COLORARG1] = args[rng.below(3)];
    s0[TSS_COLORARG2] = args[rng.below(rng.below(8) == 0 ? 4 : 3)];
    s0[TSS_ALPHAOP] = alphaOps[rng.below(rng.below(8) == 0 ? 5 : 4)];
    s0[TSS_ALPHAARG1] = args[rng.below(3)];
    s0[TSS_ALPHAARG2] = args[rng.below(3)];
    s0[TSS_MAGFILTER] = s0[TSS_MINFILTER] = rng.below(2) ? TEXF_LINEAR : TEXF_POINT;
    // Clamping (covered) and mirroring (not) beside wrapping, either axis.
    const uint32_t modes[] = {TADDRESS_WRAP, TADDRESS_CLAMP, TADDRESS_WRAP, TADDRESS_CLAMP, TADDRESS_MIRROR};
    s0[TSS_ADDRESSU] = modes[rng.below(5)];
    s0[TSS_ADDRESSV] = modes[rng.below(5)];
    // A second stage, as the engine sets for a light map: most modulate by a
    // texture left unbound (which leaves the colour as it is), a few do not.
    if (rng.below(2) == 0) {
        uint32_t* s1 = st.stageStates[1];
        const uint32_t ops[] = {TOP_MODULATE, TOP_MODULATE, TOP_SELECTARG2, TOP_SELECTARG1, TOP_MODULATE2X};
        s1[TSS_COLOROP] = ops[rng.below(5)];
        s1[TSS_COLORARG1] = TA_TEXTURE;
        s1[TSS_COLORARG2] = TA_CURRENT;
        s1[TSS_ALPHAOP] = rng.below(6) ? TOP_DISABLE : TOP_SELECTARG1;
        s1[TSS_ALPHAARG1] = TA_TEXTURE;
    }
}

// A patch of a dense mesh, as a finely tessellated lit surface gives: quads
// of a few pixels a side on jittered grid points, split either way, so that
// most edges are shared by two triangles (quads up to sixteen columns wide:
// the widest fused routines shade both halves together); laid over a corner
// of the 64-pixel tiles (or a target's edge) so that triangles straddle tile
// borders too.
void meshPatch(Rng& rng, Trial& t, bool affine) {
    t.h = 80;  // a second row of tiles
    const int cols = 6, rows = 5;
    const float cell = rng.range(1.5f, 11.0f);
    const float ox = (rng.below(4) ? 64.0f : float(t.w)) - rng.range(0.0f, cols * cell);
    const float oy = (rng.below(4) ? 64.0f : float(t.h)) - rng.range(0.0f, rows * cell);
    std::vector<RasterVertex> grid;
    for (int j = 0; j <= rows; ++j)
        for (int i = 0; i <= cols; ++i) {
            // Now and then exactly on a pixel centre or a sixteenth's edge.
            const float jx = rng.below(4) ? rng.range(-0.3f, 0.3f) * cell : 0.0f;
            const float jy = rng.below(4) ? rng.range(-0.3f, 0.3f) * cell : 0.0f;
            float x = ox + float(i) * cell + jx, y = oy + float(j) * cell + jy;
            if (rng.below(6) == 0) x = std::round(x), y = std::round(y);
            grid.push_back(vtx(x, y, rng.range(0.0f, 1.0f), rng.word(), rng.range(-2.0f, 2.0f),
                               rng.range(-2.0f, 2.0f), affine ? 1.0f : rng.range(0.2f, 2.0f)));
        }
    auto at = [&](int i, int j) { return grid[size_t(j) * (cols + 1) + size_t(i)]; };
    for (int j = 0; j < rows; ++j)
        for (int i = 0; i < cols; ++i) {
            const RasterVertex a = at(i, j), b = at(i + 1, j), c = at(i, j + 1), d = at(i + 1, j + 1);
            const RasterVertex quad[2][6] = {{a, b, d, a, d, c}, {a, b, c, b, d, c}};
            const RasterVertex* q = quad[rng.below(2)];
            t.verts.insert(t.verts.end(), q, q + 6);
        }
}

// smallOnly: every triangle a few pixels a side, as a dense mesh draws (one
// thread then draws them in order, with no tiles between).
Trial makeTrial(Rng& rng, Texture& tex, bool smallOnly) {
    Trial t;
    const Format targets[] = {FMT_A8R8G8B8, FMT_X8R8G8B8, FMT_R5G6B5};
    const Format depths[] = {FMT_D24S8, FMT_D24X8, FMT_D24X4S4, FMT_D16};
    t.targetFormat = targets[rng.below(8) == 0 ? 2 : rng.below(2)];
    t.depthFormat = depths[rng.below(8) == 0 ? 3 : rng.below(3)];
    t.haveDepth = rng.below(5) != 0;
    uint32_t* rs = t.st.renderStates;
    rs[RS_ZENABLE] = rng.below(6) ? ZB_TRUE : ZB_FALSE;
    rs[RS_ZFUNC] = CMP_NEVER + rng.below(8);
    rs[RS_ZWRITEENABLE] = rng.below(3) != 0;
    rs[RS_SHADEMODE] = rng.below(3) ? SHADE_GOURAUD : SHADE_FLAT;
    rs[RS_ZBIAS] = rng.below(4) == 0 ? rng.below(4) : 0;
    if (rng.below(3) == 0) {
        rs[RS_ALPHABLENDENABLE] = 1;
        rs[RS_SRCBLEND] = BLEND_SRCALPHA;
        rs[RS_DESTBLEND] = rng.below(6) ? BLEND_INVSRCALPHA : BLEND_ONE;
        if (rng.below(2)) {  // other factors and operations, some left to the general steps
            const uint32_t factors[] = {BLEND_ZERO,         BLEND_ONE,          BLEND_SRCCOLOR,   BLEND_INVSRCCOLOR,
                                        BLEND_SRCALPHA,     BLEND_INVSRCALPHA,  BLEND_DESTALPHA,  BLEND_INVDESTALPHA,
                                        BLEND_DESTCOLOR,    BLEND_INVDESTCOLOR, BLEND_SRCALPHASAT};
            // (Zero and one: the stencil volumes' blend, which keeps the target.)
            const uint32_t pairs[][2] = {
                {BLEND_ZERO, BLEND_INVSRCCOLOR}, {BLEND_DESTCOLOR, BLEND_SRCCOLOR}, {BLEND_ZERO, BLEND_ONE}};
            const uint32_t k = rng.below(4);
            rs[RS_SRCBLEND] = k < 3 ? pairs[k][0] : factors[rng.below(11)];
            rs[RS_DESTBLEND] = k < 3 ? pairs[k][1] : factors[rng.below(11)];
            const uint32_t ops[] = {BLENDOP_ADD, BLENDOP_ADD, BLENDOP_SUBTRACT, BLENDOP_REVSUBTRACT, BLENDOP_MAX};
            rs[RS_BLENDOP] = ops[rng.below(5)];
        }
    }
    if (rng.below(4) == 0) {  // the usual "not equal to 0" test, or any other
        const uint32_t refs[] = {0, 0x40, 0x80, 0xff, rng.below(256)};
        rs[RS_ALPHATESTENABLE] = 1;
        rs[RS_ALPHAFUNC] = rng.below(3) ? CMP_NOTEQUAL : CMP_NEVER + rng.below(8);
        rs[RS_ALPHAREF] = refs[rng.below(5)];
    }
    if (rng.below(3) == 0) {  // stencil: the actors' counting and the shadows' test, or any other
        const uint32_t kinds[][4] = {{CMP_ALWAYS, STENCILOP_KEEP, STENCILOP_KEEP, STENCILOP_DECR},
                                     {CMP_ALWAYS, STENCILOP_KEEP, STENCILOP_KEEP, STENCILOP_INCR},
                                     {CMP_NOTEQUAL, STENCILOP_KEEP, STENCILOP_KEEP, STENCILOP_KEEP}};
        const uint32_t k = rng.below(5);
        rs[RS_STENCILENABLE] = 1;
        rs[RS_STENCILFUNC] = k < 3 ? kinds[k][0] : CMP_NEVER + rng.below(8);
        rs[RS_STENCILFAIL] = k < 3 ? kinds[k][1] : STENCILOP_KEEP + rng.below(8);
        rs[RS_STENCILZFAIL] = k < 3 ? kinds[k][2] : STENCILOP_KEEP + rng.below(8);
        rs[RS_STENCILPASS] = k < 3 ? kinds[k][3] : STENCILOP_KEEP + rng.below(8);
        rs[RS_STENCILREF] = rng.below(2) ? 0 : rng.word();
        rs[RS_STENCILMASK] = rng.below(2) ? 0xffffffffu : rng.word();
        rs[RS_STENCILWRITEMASK] = rng.below(2) ? 0xffffffffu : rng.word();
    }
    if (rng.below(10) == 0) rs[RS_COLORWRITEENABLE] = 0x7;
    if (rng.below(4) == 0) {  // fog by the vertices' factor, now and then by depth (left to the general steps)
        rs[RS_FOGENABLE] = 1;
        rs[RS_FOGCOLOR] = rng.word();
        rs[RS_FOGTABLEMODE] = rng.below(5) ? FOG_NONE : FOG_LINEAR;
        rs[RS_FOGSTART] = fbits(0.2f);
        rs[RS_FOGEND] = fbits(0.9f);
    }
    if (rng.below(3) != 0) {
        stageSetUp(rng, t.st);
        // Now and then no texture bound: it reads as opaque white.
        if (rng.below(4) != 0) t.st.textures[0] = tex.view;
        if (rng.below(3) == 0) t.st.textures[1] = tex.view;
    } else {
        t.st.stageStates[0][TSS_COLOROP] = TOP_SELECTARG1;
        t.st.stageStates[0][TSS_COLORARG1] = TA_DIFFUSE;
        t.st.stageStates[0][TSS_ALPHAOP] = TOP_SELECTARG1;
        t.st.stageStates[0][TSS_ALPHAARG1] = TA_DIFFUSE;
    }
    const bool affine = rng.below(2) == 0;
    // Set-up takes four triangles at once and the rest one by one: counts
    // of every remainder.
    const int count = 9 + int(rng.below(4));
    for (int tri = 0; tri < count; ++tri) {
        for (int i = 0; i < 3; ++i) {
            RasterVertex v = vtx(rng.range(-20.0f, float(t.w) + 20.0f), rng.range(-10.0f, float(t.h) + 10.0f),
                                 rng.range(-0.1f, 1.1f), rng.word(), rng.range(-2.0f, 2.0f),
                                 rng.range(-2.0f, 2.0f), affine ? 1.0f : rng.range(0.2f, 2.0f));
            // Now and then a colour (or fog factor) a little outside [0,1], as lighting can give.
            if (rng.below(8) == 0) v.diffuse[rng.below(4)] = rng.range(-0.2f, 1.2f);
            v.fog = rng.below(3) ? rng.range(0.0f, 1.0f) : rng.range(-0.3f, 1.3f);
            // Rarely one no byte can hold (not a number, or far too large).
            if (rng.below(24) == 0) {
                const float wild[] = {NAN, 3e9f, -3e9f, 1e30f, -1e30f};
                v.diffuse[rng.below(4)] = wild[rng.below(5)];
            }
            t.verts.push_back(v);
        }
        if (rng.below(4) == 0) {  // one colour at every corner, as a lit flat wall has
            RasterVertex* v = &t.verts[t.verts.size() - 3];
            for (int c = 0; c < 4; ++c) v[1].diffuse[c] = v[2].diffuse[c] = v[0].diffuse[c];
        }
        if (smallOnly || tri % 4 == 1 || tri % 4 == 2) {  // small ones, a few pixels a side, as a dense mesh has
            RasterVertex* v = &t.verts[t.verts.size() - 3];
            const float reach = tri % 2 == 1 ? 4.0f : 9.0f;
            for (int i = 1; i < 3; ++i) {
                v[i].x = v[0].x + rng.range(-reach, reach);
                v[i].y = v[0].y + rng.range(-reach, reach);
            }
        }
        if (tri % 4 == 0 && !smallOnly) {  // a large one now and then, so that rows are long
            RasterVertex* v = &t.verts[t.verts.size() - 3];
            v[0].x = -5.0f, v[0].y = -5.0f;
            v[1].x = float(t.w) + 30.0f, v[1].y = rng.range(0.0f, float(t.h));
            v[2].x = rng.range(0.0f, float(t.w)), v[2].y = float(t.h) + 8.0f;
        }
    }
    if (rng.below(2) == 0) meshPatch(rng, t, affine);
    // Far from the origin: the same scene at the right end of a wide target
    // (large columns), or a corner of some triangles thrown far off, so
    // that a pixel's distance from a triangle's origin is large and rounds;
    // or some triangles turned into tall slivers.
    switch (rng.below(8)) {
    case 0: {
        const uint32_t shift = 1000 + rng.below(100);
        t.w += shift;
        for (RasterVertex& v : t.verts) v.x += float(shift);
        break;
    }
    case 1:
        for (size_t i = 0; i < t.verts.size(); i += 3)
            if (rng.below(3) == 0) {
                RasterVertex& v = t.verts[i + rng.below(3)];
                v.x = rng.below(2) ? rng.range(-900000.0f, -50000.0f) : rng.range(50000.0f, 900000.0f);
                if (rng.below(2)) v.y = rng.range(-100000.0f, 100000.0f);
            }
        break;
    case 2:
        // Slivers a few columns wide reaching far above and below: narrow
        // where they cross the target, with edges far too steep for small
        // numbers.
        for (size_t i = 0; i < t.verts.size(); i += 3)
            if (rng.below(3) == 0) {
                const float x = rng.range(0.0f, float(t.w)), far = rng.range(100.0f, 900000.0f);
                RasterVertex* v = &t.verts[i];
                v[0].x = x, v[0].y = -far;
                v[1].x = x + rng.range(-12.0f, 12.0f), v[1].y = far;
                v[2].x = x + rng.range(-12.0f, 12.0f), v[2].y = rng.range(0.0f, float(t.h));
            }
        break;
    default: break;
    }
    return t;
}

struct Drawn {
    std::vector<uint8_t> colour, depth;
    uint64_t shaded;
};

Drawn draw(const Trial& t, PixelPaths paths, uint32_t contentSeed, unsigned threads = 1) {
    Image target(t.w, t.h, t.targetFormat), depth(t.w, t.h, t.depthFormat);
    Rng fill{contentSeed};
    for (auto& b : target.bytes) b = uint8_t(fill.next());
    for (auto& b : depth.bytes) b = uint8_t(fill.next());
    for (size_t i = 0; i < t.depthBits.size(); ++i) {
        uint32_t word;
        std::memcpy(&word, depth.bytes.data() + 4 * i, 4);
        word = (t.depthBits[i] << 8) | (word & 0xffu);
        std::memcpy(depth.bytes.data() + 4 * i, &word, 4);
    }
    for (size_t i = 0; i < t.stencilBytes.size(); ++i) depth.bytes[4 * i] = t.stencilBytes[i];
    PipelineState st = t.st;
    st.renderTarget = target.view;
    if (t.haveDepth) st.depthStencil = depth.view;
    st.viewport = RasterViewport{0, 0, t.w, t.h, 0.0f, 1.0f};
    Rasteriser r(threads);
    r.setPixelPaths(paths);
    if (r.beginDraw(st)) r.drawTriangles(t.verts.data(), uint32_t(t.verts.size()), nullptr, 0);
    r.flush();
    return Drawn{target.bytes, depth.bytes, r.stats().pixelsShaded};
}

// Trial `trial` drawn by the general steps and by the fused routines of four,
// eight and sixteen lanes (where the processor has them) on `threads`
// threads: the same pixels, depth words and count each time.
void expectFusedPathsMatchTheGeneralSteps(const Trial& t, uint32_t contentSeed, unsigned threads, int trial) {
    const Drawn want = draw(t, PixelPaths::General, contentSeed);
    for (PixelPaths paths : {PixelPaths::Four, PixelPaths::Eight, PixelPaths::Sixteen}) {
        const Drawn got = draw(t, paths, contentSeed, threads);
        ASSERT_EQ(got.colour, want.colour) << "trial " << trial << " paths " << int(paths);
        ASSERT_EQ(got.depth, want.depth) << "trial " << trial << " paths " << int(paths);
        ASSERT_EQ(got.shaded, want.shaded) << "trial " << trial << " paths " << int(paths);
    }
}

TEST(FastPaths, MatchTheGeneralStepsOnRandomStatesAndTriangles) {
    Rng rng{20261214u};
    Texture pow2(16, 8, FMT_A8R8G8B8), opaque(32, 32, FMT_X8R8G8B8), odd(12, 8, FMT_A8R8G8B8);
    for (Texture* tex : {&pow2, &opaque, &odd})
        for (auto& level : tex->levels)
            for (auto& b : level.bytes) b = uint8_t(rng.next());
    Texture* textures[] = {&pow2, &pow2, &opaque, &odd};
    for (int i = 0; i < 600; ++i) {
        Trial t = makeTrial(rng, *textures[rng.below(4)], i % 4 >= 2);
        uint32_t contentSeed = rng.word();
        // Every other trial on two threads, which bin triangles into tiles
        // where one thread draws them in order over the whole target.
        const unsigned threads = 1 + unsigned(i % 2);
        ASSERT_NO_FATAL_FAILURE(expectFusedPathsMatchTheGeneralSteps(t, contentSeed, threads, i));
    }
}

// A lit grid of cells a little wider than one vector and up to past sixteen
// columns, as a finely tessellated surface gives at a large resolution: the
// two halves of each cell are shaded together strip by strip where they fit
// sixteen columns, one by one where not. Laid across a tile corner and the
// target's right edge (cut off there), untextured flat (one call per
// triangle and strip) and textured in perspective, on one thread (drawn in
// order) and on two (in tiles): the same pixels, depth words and counts as
// the general steps.
TEST(FastPaths, GridCellsWiderThanOneVectorMatchTheGeneralSteps) {
    Rng rng{4171u};
    Texture tex(16, 8, FMT_A8R8G8B8);
    for (auto& level : tex.levels)
        for (auto& b : level.bytes) b = uint8_t(rng.next());
    struct Case {
        float cell, originX;
        bool textured;
    };
    const Case cases[] = {
        {9.0f, 40.0f, false},  {11.3f, 40.0f, true},  {12.0f, 100.0f, true},
        {15.6f, 30.0f, false}, {15.6f, 30.0f, true},  {17.5f, 20.0f, true},
    };
    for (const Case& c : cases) {
        Trial t;
        t.w = 150;
        t.h = 90;
        t.targetFormat = FMT_X8R8G8B8;
        t.depthFormat = FMT_D24S8;
        t.haveDepth = true;
        uint32_t* rs = t.st.renderStates;
        rs[RS_ZENABLE] = ZB_TRUE;
        rs[RS_ZFUNC] = CMP_LESSEQUAL;
        rs[RS_ZWRITEENABLE] = 1;
        if (c.textured) {
            t.st.textures[0] = tex.view;
            t.st.stageStates[0][TSS_MAGFILTER] = t.st.stageStates[0][TSS_MINFILTER] = TEXF_LINEAR;
        } else {
            rs[RS_SHADEMODE] = SHADE_FLAT;
            for (uint32_t op : {TSS_COLOROP, TSS_ALPHAOP}) t.st.stageStates[0][op] = TOP_SELECTARG1;
            t.st.stageStates[0][TSS_COLORARG1] = t.st.stageStates[0][TSS_ALPHAARG1] = TA_DIFFUSE;
        }
        const int cols = 8, rows = 6;
        auto corner = [&](int i, int j) {
            const float x = c.originX + float(i) * c.cell + rng.range(-0.2f, 0.2f);
            const float y = 64.0f - 2.5f * c.cell + float(j) * c.cell + rng.range(-0.2f, 0.2f);
            return vtx(x, y, rng.range(0.1f, 0.9f), rng.word(), rng.range(-2.0f, 2.0f), rng.range(-2.0f, 2.0f),
                       c.textured ? rng.range(0.3f, 2.0f) : 1.0f);
        };
        std::vector<RasterVertex> grid;
        for (int j = 0; j <= rows; ++j)
            for (int i = 0; i <= cols; ++i) grid.push_back(corner(i, j));
        for (int j = 0; j < rows; ++j)
            for (int i = 0; i < cols; ++i) {
                const RasterVertex& a = grid[size_t(j * (cols + 1) + i)];
                const RasterVertex& b = grid[size_t(j * (cols + 1) + i + 1)];
                const RasterVertex& d = grid[size_t((j + 1) * (cols + 1) + i)];
                const RasterVertex& e = grid[size_t((j + 1) * (cols + 1) + i + 1)];
                for (const RasterVertex* v : {&a, &b, &e, &a, &e, &d}) t.verts.push_back(*v);
            }
        const uint32_t contentSeed = rng.word();
        for (unsigned threads : {1u, 2u})
            ASSERT_NO_FATAL_FAILURE(expectFusedPathsMatchTheGeneralSteps(t, contentSeed, threads, int(c.cell * 10)))
                << "cell " << c.cell << " textured " << c.textured << " threads " << threads;
    }
}

// Textures one texel across or down (and one texel in all): a bilinear
// pair then has no right-hand texel beside its left one, and each lane's
// texels are read one by one; point and bilinear, wrapped and clamped, as
// the random states give them.
TEST(FastPaths, TexturesOneTexelAcrossMatchTheGeneralSteps) {
    Rng rng{424242u};
    Texture across(1, 8, FMT_A8R8G8B8), down(8, 1, FMT_X8R8G8B8), single(1, 1, FMT_A8R8G8B8);
    for (Texture* tex : {&across, &down, &single})
        for (auto& level : tex->levels)
            for (auto& b : level.bytes) b = uint8_t(rng.next());
    Texture* textures[] = {&across, &down, &single};
    for (int i = 0; i < 90; ++i) {
        Trial t = makeTrial(rng, *textures[i % 3], i % 6 >= 3);
        const uint32_t contentSeed = rng.word();
        ASSERT_NO_FATAL_FAILURE(expectFusedPathsMatchTheGeneralSteps(t, contentSeed, 1 + unsigned(i % 2), i));
    }
}

// The stencil volumes' blend, zero times the source plus the destination,
// over random states and contents of both 32-bit targets (alpha filled on
// the one without): the fused routines keep the words as the general
// steps' arithmetic gives them, wild source colours among them.
TEST(FastPaths, TheBlendThatKeepsTheTargetMatchesTheGeneralSteps) {
    Rng rng{7071u};
    Texture tex(16, 8, FMT_A8R8G8B8);
    for (auto& level : tex.levels)
        for (auto& b : level.bytes) b = uint8_t(rng.next());
    for (int i = 0; i < 120; ++i) {
        Trial t = makeTrial(rng, tex, i % 4 >= 2);
        t.targetFormat = i % 2 ? FMT_X8R8G8B8 : FMT_A8R8G8B8;
        uint32_t* rs = t.st.renderStates;
        rs[RS_ALPHABLENDENABLE] = 1;
        rs[RS_SRCBLEND] = BLEND_ZERO;
        rs[RS_DESTBLEND] = BLEND_ONE;
        rs[RS_BLENDOP] = BLENDOP_ADD;
        rs[RS_COLORWRITEENABLE] = 0xf;
        const uint32_t contentSeed = rng.word();
        ASSERT_NO_FATAL_FAILURE(expectFusedPathsMatchTheGeneralSteps(t, contentSeed, 1 + unsigned(i % 3 == 0), i));
    }
}

// The states the actors and their shadows draw with, over random triangles
// and contents: the stencil volumes (zero times the source plus the
// destination, an unbound texture, the alpha test, the stencil counted on a
// pass) and the actors' skins (a bilinear texture doubled by the diffuse
// colour, the alpha test, the stencil counted), now and then with
// operations on a failed depth or stencil test that do change the stencil,
// and on every depth format. The fused routines shade only what changes
// something for these; the pixels, depth words and counts stay the general
// steps'.
TEST(FastPaths, TheActorsAndTheirShadowVolumesMatchTheGeneralSteps) {
    Rng rng{9193u};
    Texture pow2(16, 8, FMT_A8R8G8B8), opaque(32, 32, FMT_X8R8G8B8);
    for (Texture* tex : {&pow2, &opaque})
        for (auto& level : tex->levels)
            for (auto& b : level.bytes) b = uint8_t(rng.next());
    for (int i = 0; i < 240; ++i) {
        const bool volume = i % 2 == 0;
        Trial t = makeTrial(rng, rng.below(2) ? pow2 : opaque, i % 4 >= 2);
        t.targetFormat = rng.below(3) ? FMT_X8R8G8B8 : FMT_A8R8G8B8;
        t.haveDepth = rng.below(8) != 0;
        uint32_t* rs = t.st.renderStates;
        rs[RS_ZENABLE] = ZB_TRUE;
        rs[RS_ZFUNC] = rng.below(4) ? CMP_LESSEQUAL : CMP_NEVER + rng.below(8);
        rs[RS_COLORWRITEENABLE] = 0xf;
        rs[RS_ALPHATESTENABLE] = rng.below(6) != 0;
        rs[RS_ALPHAFUNC] = rng.below(2) ? CMP_GREATER : CMP_NEVER + rng.below(8);
        rs[RS_ALPHAREF] = rng.below(2) ? 0 : rng.below(256);
        rs[RS_STENCILENABLE] = rng.below(6) != 0;
        rs[RS_STENCILFUNC] = rng.below(4) ? CMP_ALWAYS : CMP_NEVER + rng.below(8);
        rs[RS_STENCILPASS] = rng.below(2) ? STENCILOP_INCR : STENCILOP_DECR;
        rs[RS_STENCILZFAIL] = rng.below(4) ? STENCILOP_KEEP : STENCILOP_KEEP + rng.below(8);
        rs[RS_STENCILFAIL] = rng.below(4) ? STENCILOP_KEEP : STENCILOP_KEEP + rng.below(8);
        rs[RS_STENCILREF] = rng.below(2) ? 0 : rng.word();
        rs[RS_STENCILMASK] = rng.below(4) ? 0xffffffffu : rng.word();
        rs[RS_STENCILWRITEMASK] = rng.below(4) ? 0xffffffffu : rng.word();
        uint32_t* s0 = t.st.stageStates[0];
        if (volume) {
            rs[RS_ZWRITEENABLE] = rng.below(5) == 0;  // now and then a volume that writes depth too
            rs[RS_ALPHABLENDENABLE] = 1;
            rs[RS_SRCBLEND] = BLEND_ZERO;
            rs[RS_DESTBLEND] = BLEND_ONE;
            rs[RS_BLENDOP] = BLENDOP_ADD;
            t.st.textures[0] = TextureView{};
            if (rng.below(3)) {  // the engine's default stage: the texture times the diffuse colour
                const uint32_t ops[] = {TOP_SELECTARG2, TOP_MODULATE, TOP_MODULATE2X};
                s0[TSS_COLOROP] = ops[rng.below(3)];
                s0[TSS_ALPHAOP] = ops[rng.below(3)];
                s0[TSS_COLORARG1] = s0[TSS_ALPHAARG1] = TA_TEXTURE;
                s0[TSS_COLORARG2] = s0[TSS_ALPHAARG2] = TA_DIFFUSE;
            }
        } else {
            rs[RS_ZWRITEENABLE] = rng.below(8) != 0;
            rs[RS_ALPHABLENDENABLE] = 0;
            t.st.textures[0] = (rng.below(2) ? pow2 : opaque).view;
            const uint32_t op = rng.below(3) ? TOP_MODULATE2X : TOP_MODULATE;
            s0[TSS_COLOROP] = s0[TSS_ALPHAOP] = op;
            s0[TSS_COLORARG1] = s0[TSS_ALPHAARG1] = rng.below(2) ? TA_TEXTURE : TA_DIFFUSE;
            s0[TSS_COLORARG2] = s0[TSS_ALPHAARG2] = s0[TSS_COLORARG1] == TA_TEXTURE ? TA_DIFFUSE : TA_TEXTURE;
            s0[TSS_MAGFILTER] = s0[TSS_MINFILTER] = rng.below(4) ? TEXF_LINEAR : TEXF_POINT;
            s0[TSS_ADDRESSU] = s0[TSS_ADDRESSV] = rng.below(2) ? TADDRESS_WRAP : TADDRESS_CLAMP;
        }
        const uint32_t contentSeed = rng.word();
        ASSERT_NO_FATAL_FAILURE(expectFusedPathsMatchTheGeneralSteps(t, contentSeed, 1 + unsigned(i % 3 == 0), i));
    }
}

// The actors as the engine draws them before their shadows: no stencil, the
// depth written after the alpha test (not equal to 0 as the engine leaves
// it, or another function), the texture times the lit colour. Dense meshes
// of quads whose halves are shaded together, and small triangles each drawn
// again a little moved (as a skinned limb folds over itself), so that two
// shaded together often share pixels; depth functions the common routines
// take and others.
TEST(FastPaths, ActorsWithTheirDepthHeldBackForTheAlphaTestMatchTheGeneralSteps) {
    Rng rng{5150u};
    Texture pow2(64, 32, FMT_A8R8G8B8), opaque(32, 32, FMT_X8R8G8B8), odd(12, 8, FMT_A8R8G8B8);
    for (Texture* tex : {&pow2, &opaque, &odd})
        for (auto& level : tex->levels)
            for (auto& b : level.bytes) b = uint8_t(rng.next() & 1 ? 0 : rng.next());  // alpha 0 often
    Texture* textures[] = {&pow2, &opaque, &odd};
    const uint32_t alphaFuncs[] = {CMP_NOTEQUAL, CMP_NOTEQUAL, CMP_GREATER, CMP_GREATEREQUAL};
    const uint32_t depthFuncs[] = {CMP_LESSEQUAL, CMP_LESSEQUAL, CMP_LESS};
    for (int i = 0; i < 160; ++i) {
        Texture& tex = *textures[rng.below(3)];
        Trial t = makeTrial(rng, tex, true);
        t.targetFormat = rng.below(3) ? FMT_X8R8G8B8 : FMT_A8R8G8B8;
        t.depthFormat = rng.below(4) ? FMT_D24S8 : FMT_D24X8;
        t.haveDepth = true;
        t.st = PipelineState{};
        uint32_t* rs = t.st.renderStates;
        rs[RS_ZENABLE] = ZB_TRUE;
        rs[RS_ZWRITEENABLE] = 1;
        rs[RS_ZFUNC] = rng.below(5) ? depthFuncs[rng.below(3)] : CMP_NEVER + rng.below(8);
        rs[RS_COLORWRITEENABLE] = 0xf;
        rs[RS_ALPHATESTENABLE] = 1;
        rs[RS_ALPHAFUNC] = rng.below(5) ? alphaFuncs[rng.below(4)] : CMP_NEVER + rng.below(7);
        rs[RS_ALPHAREF] = rng.below(2) ? 0 : rng.below(256);
        t.st.textures[0] = tex.view;
        uint32_t* s0 = t.st.stageStates[0];
        const uint32_t op = rng.below(2) ? TOP_MODULATE : TOP_MODULATE2X;
        s0[TSS_COLOROP] = s0[TSS_ALPHAOP] = op;
        s0[TSS_COLORARG1] = s0[TSS_ALPHAARG1] = TA_TEXTURE;
        s0[TSS_COLORARG2] = s0[TSS_ALPHAARG2] = TA_DIFFUSE;
        s0[TSS_MAGFILTER] = s0[TSS_MINFILTER] = rng.below(4) ? TEXF_LINEAR : TEXF_POINT;
        s0[TSS_ADDRESSU] = rng.below(3) ? TADDRESS_WRAP : TADDRESS_CLAMP;
        s0[TSS_ADDRESSV] = rng.below(3) ? TADDRESS_WRAP : TADDRESS_CLAMP;
        const bool affine = t.verts.empty() ? false : t.verts[0].rhw == 1.0f;
        meshPatch(rng, t, affine);
        // Small triangles drawn twice: the copy moved by up to two pixels,
        // nearer or farther.
        for (size_t k = 0, n = t.verts.size(); k + 3 <= n; k += 3) {
            const float dx = rng.range(-2.0f, 2.0f), dy = rng.range(-2.0f, 2.0f), dz = rng.range(-0.05f, 0.05f);
            if (rng.below(3) != 0) continue;
            float w = 0, h = 0;
            for (int c = 1; c < 3; ++c) {
                w = std::max(w, std::fabs(t.verts[k + size_t(c)].x - t.verts[k].x));
                h = std::max(h, std::fabs(t.verts[k + size_t(c)].y - t.verts[k].y));
            }
            if (w > 14.0f || h > 14.0f) continue;
            for (int c = 0; c < 3; ++c) {
                RasterVertex v = t.verts[k + size_t(c)];
                v.x += dx, v.y += dy, v.z += dz;
                v.diffuse[rng.below(3)] = rng.unit();
                t.verts.push_back(v);
            }
        }
        const uint32_t contentSeed = rng.word();
        ASSERT_NO_FATAL_FAILURE(expectFusedPathsMatchTheGeneralSteps(t, contentSeed, 1 + unsigned(i % 3 == 0), i));
    }
}

// Shadow volumes over the depths what was drawn before them left: near
// rectangles (whole blocks of eight and parts of them, flat or sloping)
// over far ones, and volumes that reach behind them, into them and exactly
// to their depth (and a few steps either side of it). Where every pixel of
// a block fails the depth test the fused routines need not shade it; the
// stencil, the pixels and the counts stay the general steps'. On two
// threads too, which draw in tiles what one draws in order.
TEST(FastPaths, ShadowVolumesBehindWhatWasDrawnMatchTheGeneralSteps) {
    Rng rng{4242u};
    constexpr float kSteps = 16777215.0f;
    for (int i = 0; i < 160; ++i) {
        Trial t;
        t.w = 150 + rng.below(120);
        t.h = 70 + rng.below(90);
        t.targetFormat = rng.below(2) ? FMT_X8R8G8B8 : FMT_A8R8G8B8;
        const Format depths[] = {FMT_D24S8, FMT_D24S8, FMT_D24S8, FMT_D24X8, FMT_D24X4S4};
        t.depthFormat = depths[rng.below(5)];
        t.haveDepth = true;
        uint32_t* rs = t.st.renderStates;
        rs[RS_ZENABLE] = ZB_TRUE;
        rs[RS_ZFUNC] = rng.below(2) ? CMP_LESSEQUAL : CMP_LESS;
        rs[RS_ZWRITEENABLE] = rng.below(8) == 0;
        rs[RS_ZBIAS] = rng.below(4) == 0 ? rng.below(4) : 0;
        rs[RS_ALPHABLENDENABLE] = 1;
        rs[RS_SRCBLEND] = BLEND_ZERO;
        rs[RS_DESTBLEND] = BLEND_ONE;
        rs[RS_BLENDOP] = BLENDOP_ADD;
        rs[RS_ALPHATESTENABLE] = rng.below(6) == 0;
        rs[RS_ALPHAFUNC] = CMP_GREATER;
        rs[RS_STENCILENABLE] = rng.below(8) != 0;
        rs[RS_STENCILFUNC] = rng.below(4) ? CMP_ALWAYS : CMP_NEVER + rng.below(8);
        rs[RS_STENCILPASS] = rng.below(2) ? STENCILOP_INCR : STENCILOP_DECR;
        rs[RS_STENCILZFAIL] = rng.below(6) ? STENCILOP_KEEP : STENCILOP_KEEP + rng.below(8);
        rs[RS_STENCILFAIL] = rng.below(6) ? STENCILOP_KEEP : STENCILOP_KEEP + rng.below(8);
        rs[RS_STENCILREF] = rng.below(2) ? 0 : rng.word();
        rs[RS_STENCILWRITEMASK] = rng.below(6) ? 0xffffffffu : rng.below(2) ? 0u : rng.word();
        // What was drawn before: far depths, then near rectangles.
        const uint32_t far = rng.below(2) ? 0xffffffu : uint32_t(rng.range(0.7f, 1.0f) * kSteps);
        t.depthBits.assign(size_t(t.w) * t.h, far);
        std::vector<uint32_t> levels;
        for (int k = 0, n = 2 + int(rng.below(6)); k < n; ++k) {
            const bool aligned = rng.below(2) == 0;
            const uint32_t x0 = aligned ? 8 * rng.below(t.w / 8) : rng.below(t.w);
            const uint32_t y0 = aligned ? 8 * rng.below(t.h / 8) : rng.below(t.h);
            const uint32_t x1 = std::min(t.w, x0 + (aligned ? 8 * (1 + rng.below(8)) : 1 + rng.below(70)));
            const uint32_t y1 = std::min(t.h, y0 + (aligned ? 8 * (1 + rng.below(8)) : 1 + rng.below(70)));
            const float base = rng.range(0.05f, 0.7f);
            const float slopeX = rng.below(3) ? 0.0f : rng.range(-0.002f, 0.002f);
            const float slopeY = rng.below(3) ? 0.0f : rng.range(-0.002f, 0.002f);
            levels.push_back(uint32_t(base * kSteps));
            for (uint32_t y = y0; y < y1; ++y)
                for (uint32_t x = x0; x < x1; ++x) {
                    const float d = std::clamp(base + slopeX * float(x - x0) + slopeY * float(y - y0), 0.0f, 1.0f);
                    t.depthBits[size_t(y) * t.w + x] = uint32_t(d * kSteps);
                }
        }
        // Volumes: sides over much of the target, reaching from in front of
        // the rectangles to behind them, some flat at a rectangle's very
        // depth or a few steps from it; and some small triangles.
        const bool affine = rng.below(2) == 0;
        for (int tri = 0, n = 4 + int(rng.below(10)); tri < n; ++tri) {
            const bool flat = rng.below(3) == 0;
            const float level = float(levels[rng.below(uint32_t(levels.size()))]) / kSteps;
            const float z = level + float(int(rng.below(9)) - 4) / kSteps;
            const bool small = rng.below(4) == 0;
            const float cx = rng.range(0.0f, float(t.w)), cy = rng.range(0.0f, float(t.h));
            for (int v = 0; v < 3; ++v) {
                const float x = small ? cx + rng.range(-9.0f, 9.0f) : rng.range(-40.0f, float(t.w) + 40.0f);
                const float y = small ? cy + rng.range(-9.0f, 9.0f) : rng.range(-40.0f, float(t.h) + 40.0f);
                t.verts.push_back(vtx(x, y, flat ? z : rng.range(0.0f, 1.0f), rng.word(), 0.0f, 0.0f,
                                      affine ? 1.0f : rng.range(0.2f, 2.0f)));
            }
        }
        const uint32_t contentSeed = rng.word();
        ASSERT_NO_FATAL_FAILURE(expectFusedPathsMatchTheGeneralSteps(t, contentSeed, 1 + unsigned(i % 2), i));
    }
}

// Volumes lit alike at every corner (one diffuse alpha, as lighting gives
// a volume), that alpha at and around the alpha test's level: half a step
// of 255 either side of the byte the reference names, and the nearest
// floats to where the byte changes, under each scale the stage gives it
// (selected, modulated, doubled); in perspective (from nearly flat to a
// thousandfold) and not. Whether each pixel passes turns on the last
// rounding of its alpha, which the routines may not shortcut wrongly.
TEST(FastPaths, VolumesOfOneAlphaNearTheAlphaTestsLevelMatchTheGeneralSteps) {
    Rng rng{77031u};
    for (int i = 0; i < 240; ++i) {
        Trial t;  // (150 by 40: more than two tiles across)
        t.targetFormat = rng.below(2) ? FMT_X8R8G8B8 : FMT_A8R8G8B8;
        t.depthFormat = FMT_D24S8;
        t.haveDepth = true;
        uint32_t* rs = t.st.renderStates;
        rs[RS_ZENABLE] = ZB_TRUE;
        rs[RS_ZFUNC] = rng.below(2) ? CMP_LESSEQUAL : CMP_LESS;
        rs[RS_ZWRITEENABLE] = rng.below(8) == 0;
        rs[RS_ALPHABLENDENABLE] = 1;
        rs[RS_SRCBLEND] = BLEND_ZERO;
        rs[RS_DESTBLEND] = BLEND_ONE;
        rs[RS_BLENDOP] = BLENDOP_ADD;
        rs[RS_ALPHATESTENABLE] = 1;
        const uint32_t funcs[] = {CMP_NOTEQUAL, CMP_GREATER, CMP_GREATEREQUAL, CMP_NEVER + rng.below(8)};
        rs[RS_ALPHAFUNC] = funcs[rng.below(4)];
        const uint32_t refs[] = {0, 1, 0x80, 0xfe, 0xff, rng.below(256)};
        const uint32_t ref = refs[rng.below(6)];
        rs[RS_ALPHAREF] = ref;
        rs[RS_STENCILENABLE] = 1;
        rs[RS_STENCILFUNC] = rng.below(4) ? CMP_ALWAYS : CMP_NEVER + rng.below(8);
        rs[RS_STENCILPASS] = rng.below(2) ? STENCILOP_INCR : STENCILOP_DECR;
        uint32_t* s0 = t.st.stageStates[0];
        const uint32_t ops[] = {TOP_SELECTARG2, TOP_MODULATE, TOP_MODULATE2X};
        const uint32_t op = ops[rng.below(3)];
        s0[TSS_COLOROP] = s0[TSS_ALPHAOP] = op;
        s0[TSS_COLORARG1] = s0[TSS_ALPHAARG1] = TA_TEXTURE;
        s0[TSS_COLORARG2] = s0[TSS_ALPHAARG2] = TA_DIFFUSE;
        // The alpha: where the byte turns from ref to ref + 1 (or from ref - 1
        // to ref), a float or two either way, or half a step off.
        const float scale = op == TOP_MODULATE2X ? 2.0f : 1.0f;
        const float edge = (float(ref) + (rng.below(2) ? 0.5f : -0.5f)) / 255.0f / scale;
        float alpha = edge;
        switch (rng.below(4)) {
        case 0: alpha = std::nextafter(edge, 2.0f); break;
        case 1: alpha = std::nextafter(std::nextafter(edge, -1.0f), -1.0f); break;
        case 2: alpha = edge + (rng.below(2) ? 0.5f : -0.5f) / 255.0f / scale; break;
        default: break;
        }
        const bool affine = rng.below(3) == 0;
        const float spread = rng.below(2) ? 1.5f : 1000.0f;
        for (int tri = 0, n = 3 + int(rng.below(8)); tri < n; ++tri) {
            const bool small = rng.below(2) == 0;
            const float cx = rng.range(0.0f, float(t.w)), cy = rng.range(0.0f, float(t.h));
            for (int v = 0; v < 3; ++v) {
                const float x = small ? cx + rng.range(-9.0f, 9.0f) : rng.range(-40.0f, float(t.w) + 40.0f);
                const float y = small ? cy + rng.range(-9.0f, 9.0f) : rng.range(-40.0f, float(t.h) + 40.0f);
                RasterVertex r = vtx(x, y, rng.range(0.0f, 1.0f), rng.word(), 0.0f, 0.0f,
                                     affine ? 1.0f : rng.range(0.2f, 0.2f * spread));
                r.diffuse[3] = alpha;
                t.verts.push_back(r);
            }
        }
        const uint32_t contentSeed = rng.word();
        ASSERT_NO_FATAL_FAILURE(expectFusedPathsMatchTheGeneralSteps(t, contentSeed, 1 + unsigned(i % 2), i));
    }
}

// The shade over the stencil the volumes left: blocks of eight of one
// value (zero most often) or a few, and rectangles across them, under large
// triangles with random stencil tests and operations on a pass, now and then
// on a failed test too. Where no value a block holds passes, the fused
// routines need not shade it; pixels, depth-stencil words and counts stay
// the general steps'.
TEST(FastPaths, TheShadeOverTheVolumesStencilMatchesTheGeneralSteps) {
    Rng rng{5150u};
    for (int i = 0; i < 160; ++i) {
        Trial t;
        t.w = 150 + rng.below(120);
        t.h = 70 + rng.below(90);
        t.targetFormat = rng.below(2) ? FMT_X8R8G8B8 : FMT_A8R8G8B8;
        t.depthFormat = rng.below(6) ? FMT_D24S8 : FMT_D24X4S4;
        t.haveDepth = true;
        uint32_t* rs = t.st.renderStates;
        rs[RS_ZENABLE] = rng.below(6) ? ZB_TRUE : ZB_FALSE;
        rs[RS_ZFUNC] = rng.below(2) ? CMP_ALWAYS : CMP_NEVER + rng.below(8);
        rs[RS_ZWRITEENABLE] = rng.below(4) == 0;
        rs[RS_ALPHABLENDENABLE] = rng.below(4) != 0;
        rs[RS_SRCBLEND] = BLEND_SRCALPHA;
        rs[RS_DESTBLEND] = BLEND_INVSRCALPHA;
        rs[RS_ALPHATESTENABLE] = rng.below(6) == 0;
        rs[RS_ALPHAFUNC] = CMP_GREATER;
        rs[RS_ALPHAREF] = rng.below(256);
        rs[RS_STENCILENABLE] = 1;
        rs[RS_STENCILFUNC] = rng.below(2) ? CMP_NOTEQUAL : CMP_NEVER + rng.below(8);
        rs[RS_STENCILREF] = rng.below(2) ? 0 : rng.below(4);
        rs[RS_STENCILMASK] = rng.below(4) ? 0xffffffffu : rng.word();
        rs[RS_STENCILPASS] = rng.below(2) ? STENCILOP_DECR : STENCILOP_KEEP + rng.below(8);
        rs[RS_STENCILZFAIL] = rng.below(2) ? STENCILOP_KEEP : STENCILOP_KEEP + rng.below(8);
        rs[RS_STENCILFAIL] = rng.below(6) ? STENCILOP_KEEP : STENCILOP_KEEP + rng.below(8);
        rs[RS_STENCILWRITEMASK] = rng.below(6) ? 0xffffffffu : rng.below(2) ? 0u : rng.word();
        // Blocks of one value or a few, then rectangles across them.
        t.stencilBytes.assign(size_t(t.w) * t.h, 0);
        for (uint32_t by = 0; by < t.h; by += 8)
            for (uint32_t bx = 0; bx < t.w; bx += 8) {
                const uint32_t kind = rng.below(6);
                const uint8_t base = kind < 3 ? 0 : uint8_t(rng.below(4));
                const uint32_t spread = kind == 5 ? 1 + rng.below(12) : 0;
                for (uint32_t y = by; y < std::min(t.h, by + 8); ++y)
                    for (uint32_t x = bx; x < std::min(t.w, bx + 8); ++x)
                        t.stencilBytes[size_t(y) * t.w + x] = uint8_t(base + (spread ? rng.below(spread + 1) : 0));
            }
        for (int k = 0, n = int(rng.below(4)); k < n; ++k) {
            const uint32_t x0 = rng.below(t.w), y0 = rng.below(t.h);
            const uint32_t x1 = std::min(t.w, x0 + 1 + rng.below(60)), y1 = std::min(t.h, y0 + 1 + rng.below(40));
            const uint8_t v = uint8_t(rng.below(3));
            for (uint32_t y = y0; y < y1; ++y)
                for (uint32_t x = x0; x < x1; ++x) t.stencilBytes[size_t(y) * t.w + x] = v;
        }
        // The whole target now and then (the shade), else large triangles.
        const bool affine = rng.below(2) == 0;
        auto corner = [&](float x, float y) {
            return vtx(x, y, rng.range(0.0f, 1.0f), rng.word(), 0.0f, 0.0f, affine ? 1.0f : rng.range(0.2f, 2.0f));
        };
        if (rng.below(3) == 0) {
            const RasterVertex a = corner(0, 0), b = corner(float(t.w), 0), c = corner(0, float(t.h)),
                               d = corner(float(t.w), float(t.h));
            for (const RasterVertex& v : {a, b, c, b, d, c}) t.verts.push_back(v);
        }
        for (int tri = 0, n = 2 + int(rng.below(6)); tri < n; ++tri)
            for (int v = 0; v < 3; ++v)
                t.verts.push_back(corner(rng.range(-60.0f, float(t.w) + 60.0f), rng.range(-60.0f, float(t.h) + 60.0f)));
        const uint32_t contentSeed = rng.word();
        ASSERT_NO_FATAL_FAILURE(expectFusedPathsMatchTheGeneralSteps(t, contentSeed, 1 + unsigned(i % 2), i));
    }
}

// Within one queue, a volume that finds every pixel behind what was drawn,
// then something that moves stored depths farther (a depth clear, a draw
// that writes depth whatever the test says), then a volume over the same
// pixels in front of the new depths: the second counts every pixel. Drawn
// in order by one thread (a queue of mostly small triangles) and in tiles.
TEST(FastPaths, VolumesSeeDepthsMovedFartherEarlierInTheQueue) {
    constexpr uint32_t kW = 150, kH = 100;
    struct Case {
        const char* name;
        bool clear;  // else a draw over everything at depth 0.9, testing always
    };
    const Case cases[] = {{"depth clear", true}, {"depth written always", false}};
    for (const Case& c : cases)
        for (unsigned threads : {1u, 2u})
            for (bool inOrder : {false, true}) {
                Image target(kW, kH, FMT_X8R8G8B8), depth(kW, kH, FMT_D24S8);
                for (size_t i = 0; i < depth.bytes.size(); i += 4) {
                    const uint32_t near = uint32_t(0.1f * 16777215.0f) << 8;
                    std::memcpy(depth.bytes.data() + i, &near, 4);
                }
                PipelineState volume;
                volume.renderTarget = target.view;
                volume.depthStencil = depth.view;
                volume.viewport = RasterViewport{0, 0, kW, kH, 0.0f, 1.0f};
                uint32_t* rs = volume.renderStates;
                rs[RS_ZENABLE] = ZB_TRUE;
                rs[RS_ZFUNC] = CMP_LESSEQUAL;
                rs[RS_ZWRITEENABLE] = 0;
                rs[RS_ALPHABLENDENABLE] = 1;
                rs[RS_SRCBLEND] = BLEND_ZERO;
                rs[RS_DESTBLEND] = BLEND_ONE;
                rs[RS_STENCILENABLE] = 1;
                rs[RS_STENCILFUNC] = CMP_ALWAYS;
                rs[RS_STENCILPASS] = STENCILOP_INCR;
                PipelineState writer = volume;
                writer.renderStates[RS_ZFUNC] = CMP_ALWAYS;
                writer.renderStates[RS_ZWRITEENABLE] = 1;
                writer.renderStates[RS_STENCILENABLE] = 0;
                writer.renderStates[RS_ALPHABLENDENABLE] = 0;
                // The whole target as two triangles at depth z, and (for a
                // queue drawn in order) many small ones off to one side.
                auto cover = [&](float z) {
                    std::vector<RasterVertex> v;
                    const RasterVertex a = vtx(-5, -5, z), b = vtx(kW + 5, -5, z), d = vtx(-5, kH + 5, z),
                                       e = vtx(kW + 5, kH + 5, z);
                    for (const RasterVertex& q : {a, b, d, b, e, d}) v.push_back(q);
                    return v;
                };
                std::vector<RasterVertex> crumbs;
                for (int k = 0; inOrder && k < 3000; ++k) {
                    const float x = float(k % 60) * 2.0f + 0.3f, y = float(k / 60) * 2.0f + 0.3f;
                    for (const RasterVertex& q : {vtx(x, y, 0.05f), vtx(x + 1.2f, y, 0.05f), vtx(x, y + 1.2f, 0.05f)})
                        crumbs.push_back(q);
                }
                Rasteriser r(threads);
                auto draw = [&](const PipelineState& st, const std::vector<RasterVertex>& v) {
                    ASSERT_TRUE(r.beginDraw(st));
                    r.drawTriangles(v.data(), uint32_t(v.size()), nullptr, 0);
                };
                const std::vector<RasterVertex> behind = cover(0.5f), front = cover(0.5f), far = cover(0.9f);
                ASSERT_NO_FATAL_FAILURE(draw(volume, behind));
                if (inOrder) {
                    ASSERT_NO_FATAL_FAILURE(draw(writer, crumbs));  // nearer depths, which change nothing here
                }
                if (c.clear) {
                    r.clear(CLEAR_ZBUFFER, nullptr, 0, 0, 1.0f, 0, &target.view, &depth.view, volume.viewport);
                } else {
                    ASSERT_NO_FATAL_FAILURE(draw(writer, far));
                }
                ASSERT_NO_FATAL_FAILURE(draw(volume, front));
                r.flush();
                int wrong = 0;
                for (size_t i = 0; i < depth.bytes.size(); i += 4) wrong += depth.bytes[i] != 1;
                EXPECT_EQ(wrong, 0) << c.name << ", threads " << threads << (inOrder ? ", in order" : "");
            }
}

// A volume's faces on the very surfaces that cast it (its caps and the
// sides along the caster's edges): sloping triangles drawn with their
// depths written, then drawn again as a volume, so that at every pixel the
// volume's depth is the stored one unless the fused routines round it
// otherwise, and the less and less-equal tests turn on that. The caster is
// drawn by the general steps each time; the volume by each path, on one and
// two threads, must leave the general steps' depth-stencil words, pixels and
// count.
TEST(FastPaths, VolumesOnTheSurfacesThatCastThemMatchTheGeneralSteps) {
    Rng rng{60613u};
    for (int i = 0; i < 60; ++i) {
        const uint32_t w = 150 + rng.below(120), h = 70 + rng.below(90);
        const bool affine = rng.below(2) == 0;
        std::vector<RasterVertex> tris;
        for (int tri = 0, n = 2 + int(rng.below(5)); tri < n; ++tri)
            for (int v = 0; v < 3; ++v)
                tris.push_back(vtx(rng.range(-40.0f, float(w) + 40.0f), rng.range(-40.0f, float(h) + 40.0f),
                                   rng.range(0.05f, 0.95f), rng.word(), 0.0f, 0.0f,
                                   affine ? 1.0f : rng.range(0.2f, 2.0f)));
        PipelineState volume;
        volume.viewport = RasterViewport{0, 0, w, h, 0.0f, 1.0f};
        uint32_t* rs = volume.renderStates;
        rs[RS_ZENABLE] = ZB_TRUE;
        rs[RS_ZFUNC] = rng.below(2) ? CMP_LESSEQUAL : CMP_LESS;
        rs[RS_ZWRITEENABLE] = 0;
        rs[RS_ALPHABLENDENABLE] = 1;
        rs[RS_SRCBLEND] = BLEND_ZERO;
        rs[RS_DESTBLEND] = BLEND_ONE;
        rs[RS_BLENDOP] = BLENDOP_ADD;
        rs[RS_STENCILENABLE] = 1;
        rs[RS_STENCILFUNC] = CMP_ALWAYS;
        rs[RS_STENCILPASS] = rng.below(2) ? STENCILOP_INCR : STENCILOP_DECR;
        PipelineState caster = volume;
        caster.renderStates[RS_ZFUNC] = CMP_ALWAYS;
        caster.renderStates[RS_ZWRITEENABLE] = 1;
        caster.renderStates[RS_STENCILENABLE] = 0;
        caster.renderStates[RS_ALPHABLENDENABLE] = 0;
        const Format targetFormat = rng.below(2) ? FMT_X8R8G8B8 : FMT_A8R8G8B8;
        const uint32_t contentSeed = rng.word();
        const unsigned threads = 1 + unsigned(i % 2);
        auto drawn = [&](PixelPaths paths) {
            Image target(w, h, targetFormat), depth(w, h, FMT_D24S8);
            Rng fill{contentSeed};
            for (auto& b : target.bytes) b = uint8_t(fill.next());
            for (auto& b : depth.bytes) b = uint8_t(fill.next());
            caster.renderTarget = volume.renderTarget = target.view;
            caster.depthStencil = volume.depthStencil = depth.view;
            uint64_t shaded = 0;
            for (int pass = 0; pass < 2; ++pass) {
                Rasteriser r(pass == 0 ? 1u : threads);
                r.setPixelPaths(pass == 0 ? PixelPaths::General : paths);
                if (r.beginDraw(pass == 0 ? caster : volume))
                    r.drawTriangles(tris.data(), uint32_t(tris.size()), nullptr, 0);
                r.flush();
                if (pass == 1) shaded = r.stats().pixelsShaded;
            }
            return Drawn{target.bytes, depth.bytes, shaded};
        };
        const Drawn want = drawn(PixelPaths::General);
        for (PixelPaths paths : {PixelPaths::Four, PixelPaths::Eight, PixelPaths::Sixteen}) {
            const Drawn got = drawn(paths);
            ASSERT_EQ(got.depth, want.depth) << "trial " << i << " paths " << int(paths);
            ASSERT_EQ(got.colour, want.colour) << "trial " << i << " paths " << int(paths);
            ASSERT_EQ(got.shaded, want.shaded) << "trial " << i << " paths " << int(paths);
        }
    }
}

// Within one queue, a shade that finds no pixel's stencil passing, then
// something that changes the stencil (a volume counting into it, a stencil
// clear, or a shade that counts where its own test passes), then a shade
// whose test every pixel now passes: it colours every pixel. Drawn in order
// by one thread and in tiles.
TEST(FastPaths, ShadesSeeStencilWrittenEarlierInTheQueue) {
    constexpr uint32_t kW = 150, kH = 100, kColour = 0xff20c040u;
    enum Between { kVolume, kClear, kCountingShade };
    const std::pair<Between, const char*> cases[] = {
        {kVolume, "a volume"}, {kClear, "a stencil clear"}, {kCountingShade, "a shade that counts"}};
    for (const auto& [between, name] : cases)
        for (unsigned threads : {1u, 2u})
            for (bool inOrder : {false, true}) {
                Image target(kW, kH, FMT_X8R8G8B8), depth(kW, kH, FMT_D24S8);
                for (size_t i = 0; i < depth.bytes.size(); i += 4) {
                    const uint32_t far = 0xffffff00u;  // stencil 0
                    std::memcpy(depth.bytes.data() + i, &far, 4);
                }
                PipelineState shade;
                shade.renderTarget = target.view;
                shade.depthStencil = depth.view;
                shade.viewport = RasterViewport{0, 0, kW, kH, 0.0f, 1.0f};
                uint32_t* rs = shade.renderStates;
                rs[RS_ZENABLE] = ZB_TRUE;  // (the fused routines test stencil beside a depth test)
                rs[RS_ZFUNC] = CMP_ALWAYS;
                rs[RS_ZWRITEENABLE] = 0;
                rs[RS_STENCILENABLE] = 1;
                rs[RS_STENCILFUNC] = CMP_NOTEQUAL;
                rs[RS_STENCILREF] = 0;
                PipelineState counting = shade, last = shade, volume = shade, plain = shade;
                counting.renderStates[RS_STENCILFUNC] = CMP_EQUAL;
                counting.renderStates[RS_STENCILPASS] = STENCILOP_INCR;
                if (between == kCountingShade) {
                    last.renderStates[RS_STENCILFUNC] = CMP_EQUAL;
                    last.renderStates[RS_STENCILREF] = 1;
                }
                volume.renderStates[RS_STENCILFUNC] = CMP_ALWAYS;
                volume.renderStates[RS_STENCILPASS] = STENCILOP_INCR;
                volume.renderStates[RS_ALPHABLENDENABLE] = 1;
                volume.renderStates[RS_SRCBLEND] = BLEND_ZERO;
                volume.renderStates[RS_DESTBLEND] = BLEND_ONE;
                plain.renderStates[RS_STENCILENABLE] = 0;
                auto cover = [&](uint32_t colour) {
                    std::vector<RasterVertex> v;
                    const RasterVertex a = vtx(0, 0, 0.5f, colour), b = vtx(kW, 0, 0.5f, colour),
                                       c = vtx(0, kH, 0.5f, colour), d = vtx(kW, kH, 0.5f, colour);
                    for (const RasterVertex& q : {a, b, c, b, d, c}) v.push_back(q);
                    return v;
                };
                std::vector<RasterVertex> crumbs;
                for (int k = 0; inOrder && k < 3000; ++k) {
                    const float x = float(k % 60) * 2.0f + 0.3f, y = float(k / 60) * 2.0f + 0.3f;
                    for (const RasterVertex& q : {vtx(x, y), vtx(x + 1.2f, y), vtx(x, y + 1.2f)}) crumbs.push_back(q);
                }
                Rasteriser r(threads);
                auto draw = [&](const PipelineState& st, const std::vector<RasterVertex>& v) {
                    ASSERT_TRUE(r.beginDraw(st));
                    r.drawTriangles(v.data(), uint32_t(v.size()), nullptr, 0);
                };
                ASSERT_NO_FATAL_FAILURE(draw(shade, cover(0xff0000ffu)));
                if (inOrder) {
                    ASSERT_NO_FATAL_FAILURE(draw(plain, crumbs));
                }
                if (between == kVolume) {
                    ASSERT_NO_FATAL_FAILURE(draw(volume, cover(0xffffffffu)));
                } else if (between == kClear) {
                    r.clear(CLEAR_STENCIL, nullptr, 0, 0, 1.0f, 1, &target.view, &depth.view, shade.viewport);
                } else {
                    ASSERT_NO_FATAL_FAILURE(draw(counting, cover(0xff0000ffu)));
                }
                ASSERT_NO_FATAL_FAILURE(draw(last, cover(kColour)));
                r.flush();
                int wrong = 0;
                for (uint32_t y = 0; y < kH; ++y)
                    for (uint32_t x = 0; x < kW; ++x)
                        wrong += (readPixelARGB(target.view, x, y) | 0xff000000u) != kColour;
                EXPECT_EQ(wrong, 0) << name << ", threads " << threads << (inOrder ? ", in order" : "");
            }
}

// The states the effects' sprites draw with (smoke and blood: fog by the
// vertices' factor, the alpha test, stage 0 passing the diffuse colour and
// modulating the alpha by a texture, bound or not, through the engine's
// default second stage; blended by source alpha, darkened by the inverse
// source colour or not blended, depth tested less or less-equal, written or
// not), over random triangles, fog factors and contents.
TEST(FastPaths, TheEffectsSpritesWithFogMatchTheGeneralSteps) {
    Rng rng{31337u};
    Texture pow2(16, 8, FMT_A8R8G8B8), opaque(32, 32, FMT_X8R8G8B8);
    for (Texture* tex : {&pow2, &opaque})
        for (auto& level : tex->levels)
            for (auto& b : level.bytes) b = uint8_t(rng.next());
    struct Blend {
        uint32_t on, src, dst;
    };
    const Blend blends[] = {{1, BLEND_SRCALPHA, BLEND_INVSRCALPHA}, {1, BLEND_ZERO, BLEND_INVSRCCOLOR},
                            {1, BLEND_SRCALPHA, BLEND_ONE}, {0, BLEND_ONE, BLEND_ZERO}};
    for (int i = 0; i < 240; ++i) {
        Trial t = makeTrial(rng, rng.below(2) ? pow2 : opaque, i % 4 >= 2);
        t.targetFormat = rng.below(3) ? FMT_X8R8G8B8 : FMT_A8R8G8B8;
        t.haveDepth = rng.below(8) != 0;
        t.depthFormat = FMT_D24S8;
        uint32_t* rs = t.st.renderStates;
        rs[RS_ZENABLE] = ZB_TRUE;
        rs[RS_ZFUNC] = rng.below(2) ? CMP_LESS : CMP_LESSEQUAL;
        rs[RS_ZWRITEENABLE] = rng.below(2);
        rs[RS_STENCILENABLE] = 0;
        rs[RS_COLORWRITEENABLE] = 0xf;
        rs[RS_ALPHATESTENABLE] = rng.below(6) != 0;
        rs[RS_ALPHAFUNC] = rng.below(2) ? CMP_NOTEQUAL : CMP_GREATEREQUAL;
        rs[RS_ALPHAREF] = rng.below(2) ? 0 : rng.below(256);
        const Blend& b = blends[rng.below(4)];
        rs[RS_ALPHABLENDENABLE] = b.on;
        rs[RS_SRCBLEND] = b.src;
        rs[RS_DESTBLEND] = b.dst;
        rs[RS_BLENDOP] = BLENDOP_ADD;
        rs[RS_FOGENABLE] = 1;
        rs[RS_FOGTABLEMODE] = FOG_NONE;
        rs[RS_FOGCOLOR] = rng.below(2) ? 0xff808080u : rng.word();
        rs[RS_SHADEMODE] = rng.below(4) ? SHADE_GOURAUD : SHADE_FLAT;
        uint32_t* s0 = t.st.stageStates[0];
        uint32_t* s1 = t.st.stageStates[1];
        s0[TSS_COLOROP] = TOP_SELECTARG2;
        s0[TSS_COLORARG1] = TA_TEXTURE;
        s0[TSS_COLORARG2] = TA_DIFFUSE;
        s0[TSS_ALPHAOP] = rng.below(2) ? TOP_MODULATE2X : TOP_MODULATE;
        s0[TSS_ALPHAARG1] = TA_TEXTURE;
        s0[TSS_ALPHAARG2] = TA_DIFFUSE;
        s0[TSS_MAGFILTER] = s0[TSS_MINFILTER] = rng.below(2) ? TEXF_LINEAR : TEXF_POINT;
        s0[TSS_ADDRESSU] = s0[TSS_ADDRESSV] = rng.below(2) ? TADDRESS_WRAP : TADDRESS_CLAMP;
        s1[TSS_COLOROP] = TOP_MODULATE;
        s1[TSS_COLORARG1] = TA_TEXTURE;
        s1[TSS_COLORARG2] = TA_CURRENT;
        s1[TSS_ALPHAOP] = TOP_DISABLE;
        t.st.textures[0] = rng.below(3) ? (rng.below(2) ? pow2 : opaque).view : TextureView{};
        t.st.textures[1] = TextureView{};
        const uint32_t contentSeed = rng.word();
        ASSERT_NO_FATAL_FAILURE(expectFusedPathsMatchTheGeneralSteps(t, contentSeed, 1 + unsigned(i % 3 == 0), i));
    }
}

// A projected shadow on its receivers: stage 0 selects (or modulates by) a
// render target's texture at coordinates divided by a third (or fourth)
// one at every pixel, read with a border past its edges (the shadow's
// frustum), blended by source alpha over what the receivers drew, depth
// tested less-equal and not written; now and then clamped or wrapped
// instead, with the alpha test, with vertex fog, with a divisor of zero or
// below, and on a texture without alpha (left to the general steps). The
// fused routines take these states and give the general steps' pixels.
TEST(FastPaths, ProjectedShadowsOnTheirReceiversMatchTheGeneralSteps) {
    Rng rng{5150u};
    Texture square(64, 64, FMT_A8R8G8B8), odd(24, 12, FMT_A8R8G8B8), opaque(32, 32, FMT_X8R8G8B8);
    for (Texture* tex : {&square, &odd, &opaque})
        for (auto& level : tex->levels)
            for (auto& b : level.bytes) b = uint8_t(rng.next());
    auto receiverState = [](Trial& t, const Texture& tex, uint32_t address, uint32_t border) {
        uint32_t* rs = t.st.renderStates;
        rs[RS_ZENABLE] = ZB_TRUE;
        rs[RS_ZFUNC] = CMP_LESSEQUAL;
        rs[RS_ZWRITEENABLE] = 0;
        rs[RS_STENCILENABLE] = 0;
        rs[RS_COLORWRITEENABLE] = 0xf;
        rs[RS_ALPHATESTENABLE] = 0;
        rs[RS_FOGENABLE] = 0;
        rs[RS_ALPHABLENDENABLE] = 1;
        rs[RS_SRCBLEND] = BLEND_SRCALPHA;
        rs[RS_DESTBLEND] = BLEND_INVSRCALPHA;
        rs[RS_BLENDOP] = BLENDOP_ADD;
        uint32_t* s0 = t.st.stageStates[0];
        s0[TSS_COLOROP] = s0[TSS_ALPHAOP] = TOP_SELECTARG1;
        s0[TSS_COLORARG1] = s0[TSS_ALPHAARG1] = TA_TEXTURE;
        s0[TSS_COLORARG2] = s0[TSS_ALPHAARG2] = TA_DIFFUSE;
        s0[TSS_MAGFILTER] = s0[TSS_MINFILTER] = TEXF_LINEAR;
        s0[TSS_ADDRESSU] = s0[TSS_ADDRESSV] = address;
        s0[TSS_BORDERCOLOR] = border;
        s0[TSS_TEXTURETRANSFORMFLAGS] = TTFF_COUNT3 | TTFF_PROJECTED;
        t.st.stageStates[1][TSS_COLOROP] = TOP_DISABLE;
        t.st.textures[0] = tex.view;
        t.targetFormat = FMT_X8R8G8B8;
        t.depthFormat = FMT_D24S8;
        t.haveDepth = true;
    };
    // The receivers' own state takes a fused routine (a texture without
    // alpha, whose border would not be made opaque, does not).
    for (const Texture* tex : {&square, &odd, &opaque}) {
        Trial t;
        receiverState(t, *tex, TADDRESS_BORDER, 0x00ffffffu);
        Image target(t.w, t.h, t.targetFormat), depth(t.w, t.h, t.depthFormat);
        t.st.renderTarget = target.view;
        t.st.depthStencil = depth.view;
        t.st.viewport = RasterViewport{0, 0, t.w, t.h, 0.0f, 1.0f};
        auto program = std::make_unique<gfx::DrawProgram>();
        ASSERT_TRUE(gfx::buildDrawProgram(t.st, *program, PixelPaths::Best));
        EXPECT_EQ(program->fastRows != nullptr, tex != &opaque) << tex->levels[0].view.width;
    }
    for (int i = 0; i < 240; ++i) {
        Texture& tex = rng.below(6) == 0 ? opaque : rng.below(2) ? square : odd;
        Trial t = makeTrial(rng, tex, i % 4 >= 2);
        const uint32_t address = rng.below(5) ? TADDRESS_BORDER : rng.below(2) ? TADDRESS_CLAMP : TADDRESS_WRAP;
        receiverState(t, tex, address, rng.below(2) ? 0x00ffffffu : rng.word());
        uint32_t* rs = t.st.renderStates;
        uint32_t* s0 = t.st.stageStates[0];
        t.targetFormat = rng.below(3) ? FMT_X8R8G8B8 : FMT_A8R8G8B8;
        if (rng.below(4) == 0) rs[RS_ZWRITEENABLE] = 1;
        if (rng.below(4) == 0) s0[TSS_MAGFILTER] = s0[TSS_MINFILTER] = TEXF_POINT;
        if (rng.below(4) == 0) s0[TSS_COLOROP] = s0[TSS_ALPHAOP] = TOP_MODULATE;
        if (rng.below(5) == 0) s0[TSS_TEXTURETRANSFORMFLAGS] = TTFF_COUNT4 | TTFF_PROJECTED;
        if (rng.below(5) == 0) {
            rs[RS_ALPHATESTENABLE] = 1;
            rs[RS_ALPHAFUNC] = CMP_GREATER;
            rs[RS_ALPHAREF] = rng.below(256);
        }
        if (rng.below(5) == 0) {
            rs[RS_FOGENABLE] = 1;
            rs[RS_FOGTABLEMODE] = FOG_NONE;
            rs[RS_FOGCOLOR] = rng.word();
        }
        if (rng.below(6) == 0) rs[RS_ALPHABLENDENABLE] = 0;
        // The divisor: mostly well away from zero; now and then zero, below
        // zero or tiny. u and v reach past the texture's edges once divided.
        for (RasterVertex& v : t.verts) {
            const uint32_t k = rng.below(12);
            const float d = k == 0 ? 0.0f : k == 1 ? rng.range(-2.0f, -0.1f) : k == 2 ? 1e-6f : rng.range(0.3f, 2.5f);
            v.tex[0][2] = v.tex[0][3] = d;
        }
        const uint32_t contentSeed = rng.word();
        ASSERT_NO_FATAL_FAILURE(expectFusedPathsMatchTheGeneralSteps(t, contentSeed, 1 + unsigned(i % 3 == 0), i));
    }
}

// Passes over a whole target without a depth test, as a render target's
// texture is filtered into another: the texture selected as it is, point or
// bilinear, one texel a pixel (on the texel centres or half a texel off),
// magnified, shrunk a little or mirrored, with and without the alpha test,
// over random texels and contents. The texels come out as the general steps
// give them, copied or blended.
TEST(FastPaths, FullTargetPassesOfATextureMatchTheGeneralSteps) {
    struct Case {
        uint32_t texW, texH;
        float scale, offset;  // texels a pixel; texels before the first pixel's centre
        uint32_t filter, address;
        bool mirrored, alphaTest;
    };
    const Case cases[] = {
        {256, 64, 1.0f, 0.5f, TEXF_POINT, TADDRESS_CLAMP, false, false},   // a copy
        {256, 64, 1.0f, 0.5f, TEXF_LINEAR, TADDRESS_CLAMP, false, false},  // a copy, bilinear on the centres
        {256, 64, 1.0f, 0.0f, TEXF_LINEAR, TADDRESS_CLAMP, false, true},   // the blur: half a texel off
        {256, 64, 1.0f, 0.0f, TEXF_LINEAR, TADDRESS_WRAP, false, false},
        {64, 16, 0.25f, 0.0f, TEXF_LINEAR, TADDRESS_CLAMP, false, false},  // magnified four times
        {64, 16, 0.25f, 0.0f, TEXF_POINT, TADDRESS_WRAP, false, true},
        {256, 64, 1.3f, 0.2f, TEXF_LINEAR, TADDRESS_WRAP, false, false},   // shrunk a little
        {256, 64, 1.0f, 0.5f, TEXF_POINT, TADDRESS_CLAMP, true, false},    // mirrored
        {256, 64, 1.0f, 0.0f, TEXF_LINEAR, TADDRESS_CLAMP, true, false},
        {128, 32, 1.0f, -20.5f, TEXF_LINEAR, TADDRESS_CLAMP, false, false},  // clamped at both ends
    };
    Rng rng{4242u};
    for (size_t k = 0; k < std::size(cases); ++k) {
        const Case& c = cases[k];
        Texture tex(c.texW, c.texH, rng.below(2) ? FMT_A8R8G8B8 : FMT_X8R8G8B8);
        for (auto& level : tex.levels)
            for (auto& b : level.bytes) b = uint8_t(rng.next());
        Trial t;
        t.w = 150;
        t.h = 40;
        t.targetFormat = rng.below(2) ? FMT_A8R8G8B8 : FMT_X8R8G8B8;
        t.depthFormat = FMT_D24S8;
        t.haveDepth = true;
        uint32_t* rs = t.st.renderStates;
        rs[RS_ZENABLE] = ZB_FALSE;
        rs[RS_ALPHATESTENABLE] = c.alphaTest;
        rs[RS_ALPHAFUNC] = CMP_NOTEQUAL;
        rs[RS_ALPHAREF] = 0;
        uint32_t* s0 = t.st.stageStates[0];
        s0[TSS_COLOROP] = s0[TSS_ALPHAOP] = TOP_SELECTARG1;
        s0[TSS_COLORARG1] = s0[TSS_ALPHAARG1] = TA_TEXTURE;
        s0[TSS_MAGFILTER] = s0[TSS_MINFILTER] = c.filter;
        s0[TSS_ADDRESSU] = s0[TSS_ADDRESSV] = c.address;
        t.st.textures[0] = tex.view;
        // u and v at a pixel's centre (pixel centres lie on integers).
        auto u = [&](float x) { return (c.offset + (c.mirrored ? float(t.w) - x : x) * c.scale) / float(c.texW); };
        auto v = [&](float y) { return (c.offset + y * c.scale) / float(c.texH); };
        const float x1 = float(t.w), y1 = float(t.h);
        const RasterVertex a = vtx(0, 0, 0.5f, ~0u, u(0), v(0)), b = vtx(x1, 0, 0.5f, ~0u, u(x1), v(0));
        const RasterVertex cc = vtx(0, y1, 0.5f, ~0u, u(0), v(y1)), d = vtx(x1, y1, 0.5f, ~0u, u(x1), v(y1));
        t.verts = {a, b, cc, cc, b, d};
        ASSERT_NO_FATAL_FAILURE(expectFusedPathsMatchTheGeneralSteps(t, rng.word(), 1 + unsigned(k % 2), int(k)));
    }
}

}  // namespace
}  // namespace gfxtest

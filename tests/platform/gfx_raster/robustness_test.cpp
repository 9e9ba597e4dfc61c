// Whatever the states and vertices, the back end writes only inside the
// viewport of its surfaces and never crashes.
#include "raster_fixture.h"

#include <cmath>
#include <limits>

namespace gfxtest {
namespace {

// Hammers the rasteriser with 200 rounds of random states and vertices, some of them not finite,
// and checks that drawing stays inside the viewport. A round repaints the whole target with a
// guard colour, draws triangles, lines and points through a smaller viewport, flushes, and then
// requires the guard colour in all pixels outside it. What is drawn inside is not judged, and
// neither is the depth buffer. The seed is fixed, so the round number in a failure message leads
// back to the same input.
TEST(Robustness, RandomStatesAndVerticesStayInsideTheViewport) {
    const uint32_t W = 40, H = 30;
    Image target(W, H, FMT_A8R8G8B8), depth(W, H, FMT_D24S8);
    Texture tex(8, 8, FMT_DXT1, 4);
    Texture tex2(5, 3, FMT_A4R4G4B4, 2);
    // Filled as raw bytes, so the compressed blocks need no encoder.
    for (auto& l : tex.levels) std::fill(l.bytes.begin(), l.bytes.end(), uint8_t(0x5a));
    for (auto& l : tex2.levels) std::fill(l.bytes.begin(), l.bytes.end(), uint8_t(0xa5));
    // Covers x 5 to 24 and y 4 to 18, which leaves a guard band on all four sides: 5 pixels left,
    // 15 right, 4 above and 11 below.
    const RasterViewport vp{5, 4, 20, 15, 0.0f, 1.0f};
    const uint32_t guard = 0x13579bdf;
    Rasteriser r(3);
    Rng rng{2024};
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    for (int round = 0; round < 200; ++round) {
        // Clears through a full-size viewport rather than vp, or the guard band would not be
        // repainted.
        r.clear(CLEAR_TARGET | CLEAR_ZBUFFER | CLEAR_STENCIL, nullptr, 0, guard, 1.0f, 0,
                &target.view, &depth.view, RasterViewport{0, 0, W, H, 0.0f, 1.0f});
        // A fresh state per round keeps one round's random values out of the next.
        PipelineState st;
        st.renderTarget = target.view;
        st.depthStencil = depth.view;
        st.viewport = vp;
        // Random values for the states the back end reads, in and out of range.
        const uint32_t rsList[] = {RS_ZENABLE, RS_FILLMODE, RS_SHADEMODE, RS_ZWRITEENABLE,
                                   RS_ALPHATESTENABLE, RS_SRCBLEND, RS_DESTBLEND, RS_ZFUNC,
                                   RS_ALPHAFUNC, RS_ALPHABLENDENABLE, RS_FOGENABLE,
                                   RS_SPECULARENABLE, RS_FOGTABLEMODE, RS_ZBIAS, RS_STENCILENABLE,
                                   RS_STENCILFAIL, RS_STENCILZFAIL, RS_STENCILPASS, RS_STENCILFUNC,
                                   RS_POINTSPRITEENABLE, RS_COLORWRITEENABLE, RS_BLENDOP, RS_WRAP0,
                                   RS_LASTPIXEL};
        for (uint32_t s : rsList) st.renderStates[s] = rng.pick(0, 14);
        st.renderStates[RS_ALPHAREF] = rng.pick(0, 255);
        // The factor spreads a 15-bit draw over the whole word without overflow: 1 becomes
        // 0x00020003 and 0x7fff becomes 0xffff7ffd.
        st.renderStates[RS_TEXTUREFACTOR] = rng.next() * 0x20003u;
        st.renderStates[RS_FOGDENSITY] = fbits(rng.unit() * 4);
        for (uint32_t stage = 0; stage < 3; ++stage) {
            uint32_t* ts = st.stageStates[stage];
            ts[TSS_COLOROP] = rng.pick(1, 27);
            ts[TSS_ALPHAOP] = rng.pick(1, 27);
            // An argument has its source in the low bits and two modifier bits at 4 and 5: source
            // 2 with modifiers 3 is 0x32.
            for (uint32_t a : {TSS_COLORARG1, TSS_COLORARG2, TSS_COLORARG0, TSS_ALPHAARG1,
                               TSS_ALPHAARG2, TSS_ALPHAARG0})
                ts[a] = rng.pick(0, 6) | (rng.pick(0, 3) << 4);
            ts[TSS_RESULTARG] = rng.pick(0, 1) ? TA_TEMP : TA_CURRENT;
            ts[TSS_ADDRESSU] = rng.pick(0, 6);
            ts[TSS_ADDRESSV] = rng.pick(0, 6);
            ts[TSS_MAGFILTER] = rng.pick(0, 3);
            ts[TSS_MINFILTER] = rng.pick(0, 3);
            ts[TSS_MIPFILTER] = rng.pick(0, 3);
            ts[TSS_MAXMIPLEVEL] = rng.pick(0, 9);
            ts[TSS_MIPMAPLODBIAS] = fbits((rng.unit() - 0.5f) * 8);
            ts[TSS_TEXTURETRANSFORMFLAGS] = rng.pick(0, 4) | (rng.pick(0, 1) ? uint32_t(TTFF_PROJECTED) : 0u);
            ts[TSS_BUMPENVMAT00] = fbits(rng.unit());
        }
        // Stage 2 gets random states too but no texture, so an unbound stage is exercised as well.
        st.textures[0] = tex.view;
        st.textures[1] = tex2.view;
        st.scissorEnable = rng.pick(0, 1) != 0;
        // The first two values run from -10 to 40 and the last two from 0 to 50, so the rectangle
        // may start off the target, reach past it or be inverted.
        st.scissor = RasterRect{int32_t(rng.pick(0, 50)) - 10, int32_t(rng.pick(0, 50)) - 10,
                                int32_t(rng.pick(0, 50)), int32_t(rng.pick(0, 50))};
        std::vector<RasterVertex> v;
        for (int i = 0; i < 30; ++i) {
            // Positions span x -20 to 60 and y -15 to 45, past all edges of the target; z runs
            // from -0.1 to 1.1.
            RasterVertex x = vtx((rng.unit() - 0.25f) * 80, (rng.unit() - 0.25f) * 60, rng.unit() * 1.2f - 0.1f,
                                 rng.next() * 0x20001u, (rng.unit() - 0.5f) * 40, (rng.unit() - 0.5f) * 40,
                                 rng.unit() * 2);
            x.pointSize = rng.unit() * 30;
            x.fog = rng.unit() * 2 - 0.5f;
            x.tex[0][2] = rng.unit() - 0.5f;
            x.tex[0][3] = rng.unit() - 0.5f;
            // Six of the 41 outcomes spoil a vertex, about one in seven, so plenty of ordinary
            // primitives remain.
            uint32_t odd = rng.pick(0, 40);
            if (odd == 0) x.x = nan;
            if (odd == 1) x.y = inf;
            if (odd == 2) x.rhw = 0.0f;
            if (odd == 3) x.tex[0][0] = nan;
            if (odd == 4) x.z = nan;
            if (odd == 5) x.x = 1e30f;
            v.push_back(x);
        }
        r.beginDraw(st);
        r.drawTriangles(v.data(), 30, nullptr, 0);
        r.drawLines(v.data(), 30, nullptr, 0);
        r.drawPoints(v.data(), 30, nullptr, 0);
        uint32_t idx[6] = {0, 1, 2, 29, 1000, 3};  // one index out of range: that triangle is dropped
        r.drawTriangles(v.data(), 30, idx, 6);
        r.flush();
        for (uint32_t y = 0; y < H; ++y)
            for (uint32_t x = 0; x < W; ++x) {
                bool inside = x >= vp.x && x < vp.x + vp.width && y >= vp.y && y < vp.y + vp.height;
                if (!inside) { ASSERT_EQ(readPixelARGB(target.view, x, y), guard) << x << "," << y << " round " << round; }
            }
    }
}

}  // namespace
}  // namespace gfxtest

// A small render target, depth buffer and textures in memory, and helpers to
// draw screen-space primitives with the back end and read pixels back.
#pragma once

#include "platform/gfx/formats_texel.h"
#include "platform/gfx/raster.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace gfxtest {

using namespace gfx;

// Builds small surfaces in ordinary memory and drives the rasteriser over them, so a test can draw
// in screen coordinates and read single pixels back. An Image owns its bytes and describes them
// through a view, a Texture chains Images into mip levels, and RasterTest wires a colour and a
// depth Image into a pipeline state. A test adjusts that state, clears, draws and reads. The clear
// and rectangle helpers flush before they return; a test that calls the rasteriser directly must
// flush before reading. Views are plain pointers into the vectors, so the owners must outlive
// them.
inline uint32_t fbits(float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

// The engine's generator, for random cases that come out the same every run.
struct Rng {
    uint32_t seed;
    uint32_t next() {
        // The seed wraps modulo 2^32 and bits 16 to 30 are returned, so results run from 0 to
        // 32767. Seed 0 becomes 2531011 and yields 38.
        seed = seed * 214013u + 2531011u;
        return (seed >> 16) & 0x7fff;
    }
    float unit() { return float(next()) / 32767.0f; }
    // Both ends are included. hi must not be below lo, since hi = lo - 1 makes the divisor zero,
    // and a span wider than 32768 values is not fully reached.
    uint32_t pick(uint32_t lo, uint32_t hi) { return lo + next() % (hi - lo + 1); }
    uint32_t below(uint32_t n) { return next() % n; }
    float range(float lo, float hi) { return lo + (hi - lo) * unit(); }
    // Three 15-bit draws overlap to cover all 32 bits: 17 to 31, 2 to 16 and 0 to 14.
    uint32_t word() { return (next() << 17) ^ (next() << 2) ^ next(); }
};

struct Image {
    std::vector<uint8_t> bytes;
    SurfaceView view;
    Image() = default;
    Image(uint32_t w, uint32_t h, Format f) { make(w, h, f); }
    void make(uint32_t w, uint32_t h, Format f) {
        uint32_t pitch = formatRowBytes(f, w);
        bytes.assign(size_t(pitch) * formatRowCount(f, h), 0);
        // Taken after assign, which may reallocate. Changing the size of bytes later leaves this
        // pointer stale, and a copied Image still views the source's bytes.
        view.bits = bytes.data();
        view.pitch = int32_t(pitch);
        view.width = w;
        view.height = h;
        view.format = f;
    }
};

// A texture with a full or partial mip chain, each level filled by the caller.
struct Texture {
    std::vector<Image> levels;
    TextureView view;
    Texture(uint32_t w, uint32_t h, Format f, uint32_t levelCount = 1) {
        levels.resize(levelCount);
        for (uint32_t i = 0; i < levelCount; ++i) {
            levels[i].make(w, h, f);
            // Halves round down and stop at 1, so 5x3 is followed by 2x1 and then 1x1.
            w = w > 1 ? w / 2 : 1;
            h = h > 1 ? h / 2 : 1;
        }
        view.levelCount = levelCount;
        // The views are copied here, so remaking a level afterwards leaves this table on the old
        // storage.
        for (uint32_t i = 0; i < levelCount; ++i) view.levels[i] = levels[i].view;
    }
    void fill(uint32_t level, uint32_t argb) {
        const SurfaceView& s = levels[level].view;
        for (uint32_t y = 0; y < s.height; ++y)
            for (uint32_t x = 0; x < s.width; ++x) writePixelARGB(s, x, y, argb);
    }
    void set(uint32_t level, uint32_t x, uint32_t y, uint32_t argb) {
        writePixelARGB(levels[level].view, x, y, argb);
    }
};

inline RasterVertex vtx(float x, float y, float z = 0.5f, uint32_t diffuse = 0xffffffffu,
                        float u = 0.0f, float v = 0.0f, float rhw = 1.0f) {
    RasterVertex r;
    // Fields not set below stay zero, among them the specular colour and the third texture
    // coordinate.
    std::memset(&r, 0, sizeof r);
    r.x = x;
    r.y = y;
    r.z = z;
    r.rhw = rhw;
    // ARGB is unpacked to red, green, blue, alpha in 0 to 1: 0x20336699 gives 0.2, 0.4, 0.6 and
    // about 0.125.
    r.diffuse[0] = float((diffuse >> 16) & 255) / 255.0f;
    r.diffuse[1] = float((diffuse >> 8) & 255) / 255.0f;
    r.diffuse[2] = float(diffuse & 255) / 255.0f;
    r.diffuse[3] = float(diffuse >> 24) / 255.0f;
    r.fog = 1.0f;
    r.pointSize = 1.0f;
    for (int s = 0; s < 8; ++s) {
        r.tex[s][0] = u;
        r.tex[s][1] = v;
        r.tex[s][3] = 1.0f;
    }
    return r;
}

inline void setSpecular(RasterVertex& v, uint32_t c) {
    v.specular[0] = float((c >> 16) & 255) / 255.0f;
    v.specular[1] = float((c >> 8) & 255) / 255.0f;
    v.specular[2] = float(c & 255) / 255.0f;
    v.specular[3] = float(c >> 24) / 255.0f;
}

// Channel-wise comparison of two ARGB colours.
inline ::testing::AssertionResult colourNear(uint32_t got, uint32_t want, int tol) {
    for (int sh = 0; sh < 32; sh += 8) {
        // Signed ints let the gap be tested both ways. A gap equal to tol passes: 0x80 against
        // 0x7e is accepted at tolerance 2.
        int a = int((got >> sh) & 255), b = int((want >> sh) & 255);
        if (a - b > tol || b - a > tol)
            return ::testing::AssertionFailure()
                   << std::hex << "got 0x" << got << ", want 0x" << want << " (tolerance "
                   << std::dec << tol << ")";
    }
    return ::testing::AssertionSuccess();
}

class RasterTest : public ::testing::Test {
protected:
    static constexpr uint32_t W = 32, H = 32;
    Image target{W, H, FMT_A8R8G8B8};
    Image depth{W, H, FMT_D24S8};
    PipelineState st;
    // Declared after the images, so it is destroyed before the memory it draws into.
    Rasteriser r{1};

    RasterTest() {
        st.renderTarget = target.view;
        st.depthStencil = depth.view;
        st.viewport = RasterViewport{0, 0, W, H, 0.0f, 1.0f};
        // Untextured by default: stage 0 passes the diffuse colour.
        st.stageStates[0][TSS_COLOROP] = TOP_SELECTARG1;
        st.stageStates[0][TSS_COLORARG1] = TA_DIFFUSE;
        st.stageStates[0][TSS_ALPHAOP] = TOP_SELECTARG1;
        st.stageStates[0][TSS_ALPHAARG1] = TA_DIFFUSE;
    }

    void clear(uint32_t colour, float z = 1.0f, uint32_t stencil = 0) {
        r.clear(CLEAR_TARGET | CLEAR_ZBUFFER | CLEAR_STENCIL, nullptr, 0, colour, z, stencil,
                &target.view, &depth.view, st.viewport);
        r.flush();
    }

    // A screen-aligned rectangle of two triangles.
    void rect(float x0, float y0, float x1, float y1, float z, uint32_t colour, float u0 = 0,
              float v0 = 0, float u1 = 1, float v1 = 1) {
        RasterVertex v[4] = {vtx(x0, y0, z, colour, u0, v0), vtx(x1, y0, z, colour, u1, v0),
                             vtx(x0, y1, z, colour, u0, v1), vtx(x1, y1, z, colour, u1, v1)};
        // The triangles share the diagonal from corner 1 to corner 2 and wind the same way, so
        // culling treats both alike.
        uint32_t idx[6] = {0, 1, 2, 2, 1, 3};
        // On failure this leaves only rect, which must therefore return void; the calling test
        // carries on.
        ASSERT_TRUE(r.beginDraw(st));
        r.drawTriangles(v, 4, idx, 6);
        r.flush();
    }

    uint32_t pixel(uint32_t x, uint32_t y) const { return readPixelARGB(target.view, x, y); }
    uint32_t depthAt(uint32_t x, uint32_t y) const { return readDepth(depth.view, x, y); }
    uint32_t stencilAt(uint32_t x, uint32_t y) const { return readStencil(depth.view, x, y); }
};

}  // namespace gfxtest

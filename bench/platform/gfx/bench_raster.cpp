// Throughput of the pixel back end in millions of pixels per second, for
// four workloads at 640x480 and 1280x720, on one thread and on all threads.
//
//   FlatZ          untextured, flat-shaded, depth-tested full-screen layers
//   PointTexZ      point-sampled 256x256 texture, depth-tested
//   BilinearBlendZ bilinear texture, alpha-blended, depth-tested
//   SmallLit       20,000 small Gouraud-shaded (lit) triangles, depth-tested
//
// The full-screen workloads draw four layers back to front (overdraw 4), so
// every layer passes the depth test and is shaded.
#include "platform/gfx/raster.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <thread>
#include <vector>

namespace {

using namespace gfx;

struct Size {
    uint32_t w, h;
};
const Size kSizes[2] = {{640, 480}, {1280, 720}};

struct Frame {
    std::vector<uint8_t> colour, depth, texels;
    PipelineState st;
    TextureView tex;
    explicit Frame(Size s) {
        colour.assign(size_t(s.w) * s.h * 4, 0);
        depth.assign(size_t(s.w) * s.h * 4, 0);
        st.renderTarget = SurfaceView{colour.data(), int32_t(s.w * 4), s.w, s.h, FMT_X8R8G8B8};
        st.depthStencil = SurfaceView{depth.data(), int32_t(s.w * 4), s.w, s.h, FMT_D24S8};
        st.viewport = RasterViewport{0, 0, s.w, s.h, 0.0f, 1.0f};
        st.renderStates[RS_ZENABLE] = ZB_TRUE;
        // A 256x256 texture with a pattern and varying alpha.
        texels.resize(256 * 256 * 4);
        for (uint32_t y = 0; y < 256; ++y)
            for (uint32_t x = 0; x < 256; ++x) {
                uint32_t c = ((x ^ y) & 0xff) | ((x & 0xff) << 8) | ((y & 0xff) << 16) |
                             ((0x80 + ((x + y) & 0x7f)) << 24);
                std::memcpy(&texels[(size_t(y) * 256 + x) * 4], &c, 4);
            }
        tex.levelCount = 1;
        tex.levels[0] = SurfaceView{texels.data(), 256 * 4, 256, 256, FMT_A8R8G8B8};
    }
};

RasterVertex vert(float x, float y, float z, float rhw, float u, float v, float r, float g, float b) {
    RasterVertex out;
    std::memset(&out, 0, sizeof out);
    out.x = x;
    out.y = y;
    out.z = z;
    out.rhw = rhw;
    out.diffuse[0] = r;
    out.diffuse[1] = g;
    out.diffuse[2] = b;
    out.diffuse[3] = 0.75f;
    out.fog = 1.0f;
    out.tex[0][0] = u;
    out.tex[0][1] = v;
    return out;
}

// Four full-screen layers, back to front, with a mild perspective tilt.
std::vector<RasterVertex> layers(Size s) {
    std::vector<RasterVertex> v;
    for (int l = 0; l < 4; ++l) {
        float z = 0.9f - 0.2f * float(l);
        float x0 = -0.5f, y0 = -0.5f, x1 = float(s.w) - 0.5f, y1 = float(s.h) - 0.5f;
        RasterVertex a = vert(x0, y0, z, 1.0f, 0, 0, 1, 0.5f, 0.25f);
        RasterVertex b = vert(x1, y0, z, 0.5f, 4, 0, 0.5f, 1, 0.25f);
        RasterVertex c = vert(x0, y1, z, 1.0f, 0, 3, 0.25f, 0.5f, 1);
        RasterVertex d = vert(x1, y1, z, 0.5f, 4, 3, 1, 1, 1);
        v.insert(v.end(), {a, b, c, c, b, d});
    }
    return v;
}

unsigned threadsArg(int64_t a) { return a == 0 ? std::max(1u, std::thread::hardware_concurrency()) : unsigned(a); }

void runLayers(benchmark::State& state, void (*configure)(PipelineState&, const TextureView&)) {
    Size s = kSizes[state.range(0)];
    Frame f(s);
    configure(f.st, f.tex);
    Rasteriser r(threadsArg(state.range(1)));
    std::vector<RasterVertex> v = layers(s);
    uint64_t before = r.stats().pixelsShaded;
    for (auto _ : state) {
        r.clear(CLEAR_TARGET | CLEAR_ZBUFFER, nullptr, 0, 0, 1.0f, 0, &f.st.renderTarget,
                &f.st.depthStencil, f.st.viewport);
        r.beginDraw(f.st);
        r.drawTriangles(v.data(), uint32_t(v.size()), nullptr, 0);
        r.flush();
    }
    double pixels = double(r.stats().pixelsShaded - before);
    state.counters["Mpixels/s"] = benchmark::Counter(pixels / 1e6, benchmark::Counter::kIsRate);
    state.counters["threads"] = double(r.threadCount());
}

void flatZ(PipelineState& st, const TextureView&) {
    st.renderStates[RS_SHADEMODE] = SHADE_FLAT;
    st.stageStates[0][TSS_COLOROP] = TOP_SELECTARG1;
    st.stageStates[0][TSS_COLORARG1] = TA_DIFFUSE;
    st.stageStates[0][TSS_ALPHAOP] = TOP_SELECTARG1;
    st.stageStates[0][TSS_ALPHAARG1] = TA_DIFFUSE;
}

void pointTexZ(PipelineState& st, const TextureView& t) {
    st.textures[0] = t;
    st.stageStates[0][TSS_COLOROP] = TOP_MODULATE;
    st.stageStates[0][TSS_COLORARG1] = TA_TEXTURE;
    st.stageStates[0][TSS_COLORARG2] = TA_DIFFUSE;
}

void bilinearBlendZ(PipelineState& st, const TextureView& t) {
    pointTexZ(st, t);
    st.stageStates[0][TSS_MAGFILTER] = TEXF_LINEAR;
    st.stageStates[0][TSS_MINFILTER] = TEXF_LINEAR;
    st.stageStates[0][TSS_ALPHAOP] = TOP_MODULATE;
    st.stageStates[0][TSS_ALPHAARG1] = TA_TEXTURE;
    st.stageStates[0][TSS_ALPHAARG2] = TA_DIFFUSE;
    st.renderStates[RS_ALPHABLENDENABLE] = 1;
    st.renderStates[RS_SRCBLEND] = BLEND_SRCALPHA;
    st.renderStates[RS_DESTBLEND] = BLEND_INVSRCALPHA;
}

void BM_FlatZ(benchmark::State& state) { runLayers(state, flatZ); }
void BM_PointTexZ(benchmark::State& state) { runLayers(state, pointTexZ); }
void BM_BilinearBlendZ(benchmark::State& state) { runLayers(state, bilinearBlendZ); }

// 20,000 small triangles in a grid over the screen, each with its own lit
// colours, depth-tested.
void BM_SmallLit(benchmark::State& state) {
    Size s = kSizes[state.range(0)];
    Frame f(s);
    flatZ(f.st, f.tex);
    f.st.renderStates[RS_SHADEMODE] = SHADE_GOURAUD;
    Rasteriser r(threadsArg(state.range(1)));
    const int cols = 125, rows = 80;  // 125 x 80 cells x 2 = 20,000 triangles
    float cw = float(s.w) / cols, ch = float(s.h) / rows;
    std::vector<RasterVertex> v;
    v.reserve(size_t(cols) * rows * 6);
    uint32_t seed = 1;
    auto rnd = [&] {
        seed = seed * 214013u + 2531011u;
        return float((seed >> 16) & 0x7fff) / 32767.0f;
    };
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < cols; ++x) {
            float x0 = float(x) * cw, y0 = float(y) * ch;
            float z = 0.2f + 0.6f * rnd();
            RasterVertex a = vert(x0, y0, z, 1, 0, 0, rnd(), rnd(), rnd());
            RasterVertex b = vert(x0 + cw, y0, z, 1, 0, 0, rnd(), rnd(), rnd());
            RasterVertex c = vert(x0, y0 + ch, z, 1, 0, 0, rnd(), rnd(), rnd());
            RasterVertex d = vert(x0 + cw, y0 + ch, z, 1, 0, 0, rnd(), rnd(), rnd());
            v.insert(v.end(), {a, b, c, c, b, d});
        }
    uint64_t before = r.stats().pixelsShaded;
    for (auto _ : state) {
        r.clear(CLEAR_TARGET | CLEAR_ZBUFFER, nullptr, 0, 0, 1.0f, 0, &f.st.renderTarget,
                &f.st.depthStencil, f.st.viewport);
        r.beginDraw(f.st);
        r.drawTriangles(v.data(), uint32_t(v.size()), nullptr, 0);
        r.flush();
    }
    double pixels = double(r.stats().pixelsShaded - before);
    state.counters["Mpixels/s"] = benchmark::Counter(pixels / 1e6, benchmark::Counter::kIsRate);
    state.counters["threads"] = double(r.threadCount());
}

// The cost of a state change: choosing the pixel routines for a new state
// and queueing one small triangle with it (the engine changes state often).
void BM_StateChange(benchmark::State& state) {
    Frame f(kSizes[0]);
    bilinearBlendZ(f.st, f.tex);
    Rasteriser r(1);
    RasterVertex v[3] = {vert(10, 10, 0.5f, 1, 0, 0, 1, 1, 1), vert(14, 10, 0.5f, 1, 1, 0, 1, 1, 1),
                         vert(10, 14, 0.5f, 1, 0, 1, 1, 1, 1)};
    uint32_t i = 0;
    for (auto _ : state) {
        f.st.renderStates[RS_TEXTUREFACTOR] = i++;
        r.beginDraw(f.st);
        r.drawTriangles(v, 3, nullptr, 0);
        if ((i & 1023) == 0) r.flush();
    }
    r.flush();
}
BENCHMARK(BM_StateChange);

// Arguments: size (0 = 640x480, 1 = 1280x720), threads (1, or 0 for all).
#define GFX_BENCH(fn) \
    BENCHMARK(fn)->ArgNames({"size", "threads"})->ArgsProduct({{0, 1}, {1, 0}})->Unit(benchmark::kMillisecond)->UseRealTime()

GFX_BENCH(BM_FlatZ);
GFX_BENCH(BM_PointTexZ);
GFX_BENCH(BM_BilinearBlendZ);
GFX_BENCH(BM_SmallLit);

}  // namespace

BENCHMARK_MAIN();

// Throughput of the software device, driven through its public interface as
// the game drives it: vertex buffers, the fixed-function transform and
// lighting, clipping, draw calls and the end of the frame (present into
// memory). Every frame clears colour, depth and stencil.
//
//   a-flat      flat-shaded full-screen layers, depth test LESSEQUAL + write
//   b-point     a 256x256 texture, point sampled, modulated by the diffuse
//   c-bilinear  the same, bilinear, alpha-blended (source alpha, inverse)
//               each four layers at clip z 0.6, 0.2, -0.2, -0.6 (overdraw 4),
//               back to front so every layer is shaded; "-f2b": front to
//               back, so three of four layers fail the depth test
//   e-overlay   the c-bilinear layers as the front end draws its
//               overlays (depth ALWAYS and written, alpha test), then
//               opaque black bars over the top and bottom quarters, which
//               hide the layers' pixels and the clear's colour and depth
//               there (at 640x480 and 1280x720 the bars' edges lie inside
//               tiles); also at the front end's 1024x768 on one thread
//   d-lit       a 125x80 grid of quads (20,000 triangles) lit by one
//               directional light, indexed; d-lit-list: the same as a list
//   present-conversion  a 1024x768 XRGB back buffer converted into the
//               shown picture, as a present that keeps its back buffer does
//
// The texture is of 8x8-texel blocks of one colour with alpha 64..204,
// mapped one texel to one pixel, offset by a quarter texel. Names are
// "workload/WxH/threads:N" (N 0: one per processor the run may use); counters: Mpix/s
// (every pixel drawn, overdraw included) and, for d, Mtri/s.
#include "platform/gfx/gfx.h"
#include "platform/gfx/device_internal.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace gfx;

constexpr int kTex = 256, kLayers = 4, kGridX = 125, kGridY = 80;
const float kLayerZ[kLayers] = {0.6f, 0.2f, -0.2f, -0.6f};  // layer 0 the farthest
const uint8_t kLayerRgb[kLayers][3] = {{230, 60, 40}, {40, 200, 60}, {50, 80, 220}, {250, 240, 120}};
const float kLightDir[3] = {0.3f, 0.5f, 0.8124f};  // towards the light
constexpr uint32_t kClear = 0xFF1A334Du;

enum Kind { K_FLAT, K_POINT, K_BILINEAR, K_LIT, K_LIT_LIST, K_OVERLAY };
struct Workload {
    const char* name;
    Kind kind;
    bool frontToBack;
};
const Workload kWorkloads[] = {
    {"a-flat", K_FLAT, false},         {"a-flat-f2b", K_FLAT, true},   {"b-point", K_POINT, false},
    {"b-point-f2b", K_POINT, true},    {"c-bilinear", K_BILINEAR, false}, {"c-bilinear-f2b", K_BILINEAR, true},
    {"e-overlay", K_OVERLAY, false},   {"d-lit", K_LIT, false},           {"d-lit-list", K_LIT_LIST, false},
};

struct LayerVertex {
    float x, y, z;
    uint32_t diffuse;
    float u, v;
};
constexpr uint32_t kLayerFvf = FVF_XYZ | FVF_DIFFUSE | FVF_TEX1;
struct GridVertex {
    float x, y, z;
    float nx, ny, nz;
};
constexpr uint32_t kGridFvf = FVF_XYZ | FVF_NORMAL;

uint32_t blockTexel(int x, int y) {
    unsigned bx = unsigned(x) >> 3, by = unsigned(y) >> 3, h = bx * 73u + by * 151u;
    uint32_t r = 40 + (h * 13u) % 216u, g = 40 + (h * 29u + 7u) % 216u, b = 40 + (h * 47u + 101u) % 216u;
    uint32_t a = 64 + ((bx * 7u + by * 13u) % 8u) * 20u;
    return (a << 24) | (r << 16) | (g << 8) | b;
}

void gridNormal(int i, int j, float n[3]) {
    float a = 0.35f * std::sin(6.2831853f * 3.0f * float(i) / kGridX);
    float b = 0.35f * std::cos(6.2831853f * 2.0f * float(j) / kGridY);
    float l = std::sqrt(a * a + b * b + 1.0f);
    n[0] = a / l;
    n[1] = b / l;
    n[2] = 1.0f / l;
}

Matrix identity() {
    Matrix m{};
    m.m[0][0] = m.m[1][1] = m.m[2][2] = m.m[3][3] = 1.0f;
    return m;
}

// A device with a back buffer and depth-stencil surface of the size, its
// resources and states for one workload.
struct Scene {
    Factory* factory = nullptr;
    Device* device = nullptr;
    VertexBuffer* vb = nullptr;
    IndexBuffer* ib = nullptr;
    Texture* tex = nullptr;
    uint32_t w, h;
    const Workload& wl;
    std::string error;

    Scene(uint32_t width, uint32_t height, const Workload& workload, unsigned threads)
        : w(width), h(height), wl(workload) {
        factory = createFactory(SDK_VERSION);
        PresentParameters pp{};
        pp.backBufferWidth = w;
        pp.backBufferHeight = h;
        pp.backBufferFormat = FMT_X8R8G8B8;
        pp.windowed = true;
        pp.swapEffect = SWAPEFFECT_DISCARD;
        pp.enableAutoDepthStencil = true;
        pp.autoDepthStencilFormat = FMT_D24S8;
        if (!factory ||
            factory->createDevice(0, DEVTYPE_HAL, nullptr, CREATE_SOFTWARE_VERTEXPROCESSING, &pp, &device) != OK) {
            error = "no device";
            return;
        }
        device->setThreadCount(threads);
        Matrix id = identity(), proj = identity();
        // Clip z of the layers runs -1..1 as in the yardstick; the device's is 0..1.
        proj.m[2][2] = 0.5f;
        proj.m[3][2] = 0.5f;
        device->setTransform(TS_WORLD, &id);
        device->setTransform(TS_VIEW, &id);
        device->setTransform(TS_PROJECTION, &proj);
        device->setRenderState(RS_CULLMODE, CULL_NONE);
        device->setRenderState(RS_ZENABLE, ZB_TRUE);
        device->setRenderState(RS_ZFUNC, CMP_LESSEQUAL);
        device->setRenderState(RS_ZWRITEENABLE, 1);
        device->setRenderState(RS_DITHERENABLE, 0);
        if (wl.kind == K_LIT || wl.kind == K_LIT_LIST) setUpGrid();
        else setUpLayers();
    }

    ~Scene() {
        if (tex) tex->release();
        if (vb) vb->release();
        if (ib) ib->release();
        if (device) device->release();
        if (factory) factory->release();
    }

    void setUpLayers() {
        std::vector<LayerVertex> v;
        const float u0 = 0.25f / kTex, u1 = (float(w) + 0.25f) / kTex;
        const float v0 = 0.25f / kTex, v1 = (float(h) + 0.25f) / kTex;
        for (int l = 0; l < kLayers; ++l) {
            const float cx[6] = {-1, 1, 1, -1, 1, -1}, cy[6] = {1, 1, -1, 1, -1, -1};
            uint32_t c = 0xFF000000u | (uint32_t(kLayerRgb[l][0]) << 16) | (uint32_t(kLayerRgb[l][1]) << 8) |
                         kLayerRgb[l][2];
            for (int k = 0; k < 6; ++k)
                v.push_back(LayerVertex{cx[k], cy[k], kLayerZ[l], c, cx[k] < 0 ? u0 : u1, cy[k] > 0 ? v0 : v1});
        }
        // The overlays' bars: opaque black, the top and bottom quarters.
        for (float top : {1.0f, -0.5f}) {
            const float cx[6] = {-1, 1, 1, -1, 1, -1}, cy[6] = {top, top, top - 0.5f, top, top - 0.5f, top - 0.5f};
            for (int k = 0; k < 6; ++k) v.push_back(LayerVertex{cx[k], cy[k], 0.0f, 0xFF000000u, 0.0f, 0.0f});
        }
        fillVertexBuffer(v.data(), uint32_t(v.size() * sizeof v[0]), kLayerFvf);
        device->setStreamSource(0, vb, sizeof(LayerVertex));
        device->setVertexShader(kLayerFvf);
        device->setRenderState(RS_LIGHTING, 0);
        if (wl.kind == K_FLAT) {
            device->setRenderState(RS_SHADEMODE, SHADE_FLAT);
            device->setTextureStageState(0, TSS_COLOROP, TOP_SELECTARG2);
            device->setTextureStageState(0, TSS_COLORARG2, TA_DIFFUSE);
            device->setTextureStageState(0, TSS_ALPHAOP, TOP_SELECTARG2);
            device->setTextureStageState(0, TSS_ALPHAARG2, TA_DIFFUSE);
            return;
        }
        if (device->createTexture(kTex, kTex, 1, 0, FMT_A8R8G8B8, POOL_MANAGED, &tex) != OK) {
            error = "no texture";
            return;
        }
        LockedRect lr{};
        tex->lockRect(0, &lr, nullptr, 0);
        for (int y = 0; y < kTex; ++y)
            for (int x = 0; x < kTex; ++x) {
                uint32_t c = blockTexel(x, y);
                std::memcpy(static_cast<uint8_t*>(lr.bits) + size_t(y) * lr.pitch + 4 * size_t(x), &c, 4);
            }
        tex->unlockRect(0);
        device->setTexture(0, tex);
        device->setTextureStageState(0, TSS_COLOROP, TOP_MODULATE);
        device->setTextureStageState(0, TSS_COLORARG1, TA_TEXTURE);
        device->setTextureStageState(0, TSS_COLORARG2, TA_DIFFUSE);
        device->setTextureStageState(0, TSS_ALPHAOP, TOP_MODULATE);
        device->setTextureStageState(0, TSS_ALPHAARG1, TA_TEXTURE);
        device->setTextureStageState(0, TSS_ALPHAARG2, TA_DIFFUSE);
        device->setTextureStageState(0, TSS_ADDRESSU, TADDRESS_WRAP);
        device->setTextureStageState(0, TSS_ADDRESSV, TADDRESS_WRAP);
        uint32_t f = wl.kind == K_POINT ? TEXF_POINT : TEXF_LINEAR;
        device->setTextureStageState(0, TSS_MAGFILTER, f);
        device->setTextureStageState(0, TSS_MINFILTER, f);
        device->setTextureStageState(0, TSS_MIPFILTER, TEXF_NONE);
        if (wl.kind == K_BILINEAR || wl.kind == K_OVERLAY) {
            device->setRenderState(RS_ALPHABLENDENABLE, 1);
            device->setRenderState(RS_SRCBLEND, BLEND_SRCALPHA);
            device->setRenderState(RS_DESTBLEND, BLEND_INVSRCALPHA);
        }
        if (wl.kind == K_OVERLAY) {
            device->setRenderState(RS_ZFUNC, CMP_ALWAYS);
            device->setRenderState(RS_ALPHATESTENABLE, 1);
            device->setRenderState(RS_ALPHAFUNC, CMP_GREATER);
            device->setRenderState(RS_ALPHAREF, 0);
        }
    }

    // The overlays' layer state, or their bars' (untextured, not blended).
    void overlayState(bool bars) {
        device->setTexture(0, bars ? nullptr : tex);
        device->setRenderState(RS_ALPHABLENDENABLE, bars ? 0 : 1);
        const uint32_t op = bars ? TOP_SELECTARG2 : TOP_MODULATE;
        device->setTextureStageState(0, TSS_COLOROP, op);
        device->setTextureStageState(0, TSS_ALPHAOP, op);
    }

    void setUpGrid() {
        std::vector<GridVertex> grid;
        for (int j = 0; j <= kGridY; ++j)
            for (int i = 0; i <= kGridX; ++i) {
                float n[3];
                gridNormal(i, j, n);
                grid.push_back(GridVertex{-1.0f + 2.0f * float(i) / kGridX, -1.0f + 2.0f * float(j) / kGridY, 0.0f,
                                          n[0], n[1], n[2]});
            }
        std::vector<uint16_t> idx;
        std::vector<GridVertex> list;
        for (int j = 0; j < kGridY; ++j)
            for (int i = 0; i < kGridX; ++i) {
                uint16_t a = uint16_t(j * (kGridX + 1) + i), b = uint16_t(a + 1), c = uint16_t(a + kGridX + 1),
                         d = uint16_t(c + 1);
                for (uint16_t q : {a, b, d, a, d, c}) {
                    idx.push_back(q);
                    list.push_back(grid[q]);
                }
            }
        if (wl.kind == K_LIT) {
            fillVertexBuffer(grid.data(), uint32_t(grid.size() * sizeof grid[0]), kGridFvf);
            if (device->createIndexBuffer(uint32_t(idx.size() * 2), USAGE_WRITEONLY, FMT_INDEX16, POOL_MANAGED,
                                          &ib) != OK) {
                error = "no index buffer";
                return;
            }
            uint8_t* p = nullptr;
            ib->lock(0, 0, &p, 0);
            std::memcpy(p, idx.data(), idx.size() * 2);
            ib->unlock();
            device->setIndices(ib, 0);
        } else {
            fillVertexBuffer(list.data(), uint32_t(list.size() * sizeof list[0]), kGridFvf);
        }
        device->setStreamSource(0, vb, sizeof(GridVertex));
        device->setVertexShader(kGridFvf);
        device->setRenderState(RS_LIGHTING, 1);
        device->setRenderState(RS_SHADEMODE, SHADE_GOURAUD);
        device->setRenderState(RS_AMBIENT, 0xFF333333u);
        device->setTextureStageState(0, TSS_COLOROP, TOP_SELECTARG2);
        device->setTextureStageState(0, TSS_COLORARG2, TA_DIFFUSE);
        device->setTextureStageState(0, TSS_ALPHAOP, TOP_SELECTARG2);
        device->setTextureStageState(0, TSS_ALPHAARG2, TA_DIFFUSE);
        Material m{};
        m.diffuse = ColorValue{0.8f, 0.6f, 0.4f, 1.0f};
        m.ambient = m.diffuse;
        device->setMaterial(&m);
        Light l{};
        l.type = LIGHT_DIRECTIONAL;
        l.diffuse = ColorValue{1, 1, 1, 1};
        l.direction = Vector3{-kLightDir[0], -kLightDir[1], -kLightDir[2]};
        device->setLight(0, &l);
        device->lightEnable(0, true);
    }

    void fillVertexBuffer(const void* data, uint32_t bytes, uint32_t fvf) {
        if (device->createVertexBuffer(bytes, USAGE_WRITEONLY, fvf, POOL_MANAGED, &vb) != OK) {
            error = "no vertex buffer";
            return;
        }
        uint8_t* p = nullptr;
        vb->lock(0, 0, &p, 0);
        std::memcpy(p, data, bytes);
        vb->unlock();
    }

    void frame() {
        device->clear(0, nullptr, CLEAR_TARGET | CLEAR_ZBUFFER | CLEAR_STENCIL, kClear, 1.0f, 0);
        device->beginScene();
        switch (wl.kind) {
        case K_LIT:
            device->drawIndexedPrimitive(PT_TRIANGLELIST, 0, (kGridX + 1) * (kGridY + 1), 0, kGridX * kGridY * 2);
            break;
        case K_LIT_LIST: device->drawPrimitive(PT_TRIANGLELIST, 0, kGridX * kGridY * 2); break;
        default:
            for (int i = 0; i < kLayers; ++i) {
                int l = wl.frontToBack ? kLayers - 1 - i : i;
                device->drawPrimitive(PT_TRIANGLELIST, uint32_t(l * 6), 2);
            }
            if (wl.kind == K_OVERLAY) {
                overlayState(true);
                device->drawPrimitive(PT_TRIANGLELIST, uint32_t(kLayers * 6), 4);
                overlayState(false);
            }
            break;
        }
        device->endScene();
        device->present(nullptr, nullptr, nullptr, nullptr);
    }

    // The lit colour of grid vertex (i, j), 0..255 per channel, as the
    // fixed stage computes it from the states set above.
    static void litVertex(int i, int j, float out[3]) {
        const float mat[3] = {0.8f, 0.6f, 0.4f};
        float n[3];
        gridNormal(i, j, n);
        const float d = std::max(0.0f, n[0] * kLightDir[0] + n[1] * kLightDir[1] + n[2] * kLightDir[2]);
        for (int k = 0; k < 3; ++k) out[k] = 255.0f * std::min(1.0f, 0.2f * mat[k] + d * mat[k]);
    }

    // Lit: pixels spread over the whole target, each within the range of the
    // four lit corners of its grid cell (a Gouraud triangle of the cell
    // mixes three of them), so that a lost or misplaced triangle shows.
    bool checkLit(const uint32_t* img, std::string* why) const {
        for (uint32_t sy = 0; sy < 16; ++sy)
            for (uint32_t sx = 0; sx < 16; ++sx) {
                const uint32_t x = (w * (2 * sx + 1)) / 32, y = (h * (2 * sy + 1)) / 32;
                const int i = std::min(kGridX - 1, int(float(x) * kGridX / float(w)));
                const int j = std::min(kGridY - 1, int(kGridY - float(y) * kGridY / float(h)));
                float lo[3] = {255, 255, 255}, hi[3] = {0, 0, 0};
                for (int c = 0; c < 4; ++c) {
                    float v[3];
                    litVertex(i + (c & 1), j + (c >> 1), v);
                    for (int k = 0; k < 3; ++k) lo[k] = std::min(lo[k], v[k]), hi[k] = std::max(hi[k], v[k]);
                }
                const uint32_t got = img[size_t(y) * w + x];
                const float g[3] = {float((got >> 16) & 255), float((got >> 8) & 255), float(got & 255)};
                for (int k = 0; k < 3; ++k)
                    if (g[k] < lo[k] - 2.0f || g[k] > hi[k] + 2.0f) {
                        char buf[160];
                        std::snprintf(buf, sizeof buf, "pixel (%u,%u) = %06X, want %.0f-%.0f %.0f-%.0f %.0f-%.0f", x,
                                      y, got & 0xFFFFFF, lo[0], hi[0], lo[1], hi[1], lo[2], hi[2]);
                        *why = buf;
                        return false;
                    }
            }
        return true;
    }

    // The pixel in the middle of a texel block near the centre, against what
    // the workload must give there (as the yardstick checks it); lit, pixels
    // all over.
    bool check(std::string* why) {
        uint32_t pw = 0, ph = 0;
        const uint32_t* img = device->getPresentedImage(&pw, &ph);
        if (!img || pw != w || ph != h) return *why = "no picture", false;
        if (wl.kind == K_LIT || wl.kind == K_LIT_LIST) return checkLit(img, why);
        int x = int((w / 2) & ~7u) | 3, y = int((h / 2) & ~7u) | 3;
        uint32_t got = img[size_t(y) * w + size_t(x)];
        float want[3];
        float tol = 2;
        uint32_t t = blockTexel(x % kTex, y % kTex);
        float tx[4] = {float((t >> 16) & 255), float((t >> 8) & 255), float(t & 255), float(t >> 24)};
        switch (wl.kind) {
        case K_FLAT:
            for (int k = 0; k < 3; ++k) want[k] = kLayerRgb[kLayers - 1][k];
            break;
        case K_POINT:
            for (int k = 0; k < 3; ++k) want[k] = tx[k] * kLayerRgb[kLayers - 1][k] / 255.0f;
            break;
        case K_OVERLAY:
            // Under a bar: black.
            if ((img[size_t(h / 8) * w + size_t(x)] & 0xFFFFFFu) != 0) return *why = "no bar", false;
            [[fallthrough]];
        case K_BILINEAR: {
            float dst[3] = {float((kClear >> 16) & 255), float((kClear >> 8) & 255), float(kClear & 255)};
            float a = tx[3] / 255.0f;
            for (int l = wl.frontToBack ? kLayers - 1 : 0; l < kLayers; ++l)
                for (int k = 0; k < 3; ++k) dst[k] = tx[k] * kLayerRgb[l][k] / 255.0f * a + dst[k] * (1.0f - a);
            for (int k = 0; k < 3; ++k) want[k] = dst[k];
            tol = 4;
            break;
        }
        default: return true;
        }
        float g[3] = {float((got >> 16) & 255), float((got >> 8) & 255), float(got & 255)};
        for (int k = 0; k < 3; ++k)
            if (std::fabs(g[k] - want[k]) > tol) {
                char buf[128];
                std::snprintf(buf, sizeof buf, "pixel (%d,%d) = %06X, want %.0f %.0f %.0f", x, y, got & 0xFFFFFF,
                              want[0], want[1], want[2]);
                *why = buf;
                return false;
            }
        return true;
    }
};

void run(benchmark::State& state, const Workload* wl, uint32_t w, uint32_t h, unsigned threads) {
    Scene s(w, h, *wl, threads);
    if (!s.error.empty()) {
        state.SkipWithError(s.error.c_str());
        return;
    }
    s.frame();  // warm-up: the pixel routines are chosen, the memory touched
    std::string why;
    if (!s.check(&why)) {
        state.SkipWithError(why.c_str());
        return;
    }
    for (auto _ : state) s.frame();
    // And the last frame timed: a draw that went missing under load shows.
    if (!s.check(&why)) {
        state.SkipWithError(why.c_str());
        return;
    }
    const bool lit = wl->kind == K_LIT || wl->kind == K_LIT_LIST;
    double frames = double(state.iterations());
    double pixels = double(w) * h * (lit ? 1 : kLayers) * frames;
    state.counters["Mpix/s"] = benchmark::Counter(pixels / 1e6, benchmark::Counter::kIsRate);
    if (lit)
        state.counters["Mtri/s"] =
            benchmark::Counter(2.0 * kGridX * kGridY * frames / 1e6, benchmark::Counter::kIsRate);
}

// Many small draws, each after a state change (the texture factor), as the
// engine draws a scene of many small objects: the cost per draw of the vertex
// work, choosing the pixel routines and queueing. Each draw is one cell (two
// triangles) of the lit grid. Counter: draws/s.
void stateChanges(benchmark::State& state) {
    const Workload wl{"state-change", K_LIT, false};
    Scene s(640, 480, wl, 1);
    if (!s.error.empty()) {
        state.SkipWithError(s.error.c_str());
        return;
    }
    constexpr int kDraws = 1000;
    uint64_t draws = 0;
    for (auto _ : state) {
        s.device->clear(0, nullptr, CLEAR_TARGET | CLEAR_ZBUFFER | CLEAR_STENCIL, kClear, 1.0f, 0);
        s.device->beginScene();
        for (int i = 0; i < kDraws; ++i) {
            s.device->setRenderState(RS_TEXTUREFACTOR, 0xFF000000u | uint32_t(i * 2654435761u));
            const uint32_t corner = uint32_t((i / kGridX) * (kGridX + 1) + i % kGridX);  // its vertices: corner ..
            s.device->drawIndexedPrimitive(PT_TRIANGLELIST, corner, kGridX + 3, uint32_t(6 * i), 2);
        }
        s.device->endScene();
        s.device->present(nullptr, nullptr, nullptr, nullptr);
        draws += kDraws;
    }
    state.counters["draws/s"] = benchmark::Counter(double(draws), benchmark::Counter::kIsRate);
}

// The present's conversion of a whole XRGB back buffer into the shown
// picture (alpha set to 255), which a present that keeps its back buffer
// makes every frame. Counter: Mpix/s.
void presentConversion(benchmark::State& state) {
    constexpr uint32_t w = 1024, h = 768;
    std::vector<uint8_t> bits(size_t(w) * h * 4);
    for (size_t i = 0; i < bits.size(); ++i) bits[i] = uint8_t(i * 37);
    SurfaceView view;
    view.bits = bits.data();
    view.pitch = int32_t(w * 4);
    view.width = w;
    view.height = h;
    view.format = FMT_X8R8G8B8;
    std::vector<uint32_t> out;
    for (auto _ : state) {
        surfaceToArgb(view, &out);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.counters["Mpix/s"] =
        benchmark::Counter(double(w) * h * double(state.iterations()) / 1e6, benchmark::Counter::kIsRate);
}

}  // namespace

int main(int argc, char** argv) {
    struct Size {
        uint32_t w, h;
    };
    const Size sizes[] = {{640, 480}, {1280, 720}};
    for (const Workload& wl : kWorkloads)
        for (const Size& sz : sizes)
            for (unsigned t : {1u, 2u, 4u, 0u}) {
                std::string name = std::string(wl.name) + "/" + std::to_string(sz.w) + "x" + std::to_string(sz.h) +
                                   "/threads:" + std::to_string(t);
                benchmark::RegisterBenchmark(name.c_str(), run, &wl, sz.w, sz.h, t)
                    ->Unit(benchmark::kMillisecond)
                    ->UseRealTime();
            }
    for (const Workload& wl : kWorkloads)
        if (wl.kind == K_OVERLAY)
            benchmark::RegisterBenchmark("e-overlay/1024x768/threads:1", run, &wl, 1024u, 768u, 1u)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
    benchmark::RegisterBenchmark("state-change/640x480/threads:1", stateChanges)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("present-conversion/1024x768/xrgb", presentConversion)->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// The vertex stage beyond lighting: blending, vertex programs in place of the
// fixed-function stage, vertex formats the engine uses, and point sizes.
#include <algorithm>
#include <atomic>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "gfx_fixture.h"
#include "skinned_vertex.h"

using namespace gfxtest;

namespace {

// A stand-in for the shader module's compiler: the "function" names one of
// two tiny programs by its first token.
class PassProgram final : public VertexProgram {
public:
    explicit PassProgram(uint32_t kind) : kind_(kind) {}
    void run(const float (*in)[4], const float (*c)[4], VertexStageOutput* out) const override
    {
        for (int k = 0; k < 4; ++k) out->position[k] = in[0][k];
        if (kind_ == 1) {
            // Colour from constant c5: shows that constants reach the program.
            for (int k = 0; k < 4; ++k) out->diffuse[k] = c[5][k];
        } else {
            // Colour from the declared colour input; green from the bytes.
            for (int k = 0; k < 4; ++k) out->diffuse[k] = in[1][k];
            out->diffuse[1] = in[2][2] / 255.0f;
        }
    }

private:
    uint32_t kind_;
};

VertexProgram* compile(const uint32_t* function)
{
    if (function[0] != 1 && function[0] != 2) return nullptr;
    return new PassProgram(function[0]);
}

}  // namespace

TEST_F(GfxTest, VertexProgramsTakeThePlaceOfTheFixedStage)
{
    const uint32_t decl[] = {vsdStream(0), vsdReg(0, VSDT_FLOAT3), vsdReg(1, VSDT_COLOR), vsdReg(2, VSDT_UBYTE4),
                             vsdEnd()};
    const uint32_t constantProgram[] = {1, 0xFFFF}, inputProgram[] = {2, 0xFFFF}, bad[] = {9, 0xFFFF};
    uint32_t handle = 0;
    setVertexProgramCompiler(nullptr);
    EXPECT_EQ(device->createVertexShader(decl, constantProgram, &handle, 0), ERR_NOTAVAILABLE);
    setVertexProgramCompiler(compile);
    EXPECT_EQ(device->createVertexShader(decl, bad, &handle, 0), ERR_INVALIDCALL);
    const uint32_t badDecl[] = {vsdReg(0, VSDT_FLOAT3), vsdEnd()};  // no stream token
    EXPECT_EQ(device->createVertexShader(badDecl, constantProgram, &handle, 0), ERR_INVALIDCALL);

    struct V {
        float x, y, z;
        uint32_t colour;
        uint8_t bytes[4];
    };
    V quadV[4] = {{-1, 1, 0.5f, 0xFFFF0000, {0, 0, 255, 0}},
                  {1, 1, 0.5f, 0xFFFF0000, {0, 0, 255, 0}},
                  {-1, -1, 0.5f, 0xFFFF0000, {0, 0, 255, 0}},
                  {1, -1, 0.5f, 0xFFFF0000, {0, 0, 255, 0}}};

    uint32_t byConstant = 0, byInput = 0;
    ASSERT_EQ(device->createVertexShader(decl, constantProgram, &byConstant, USAGE_SOFTWAREPROCESSING), OK);
    ASSERT_EQ(device->createVertexShader(decl, inputProgram, &byInput, 0), OK);
    EXPECT_NE(byConstant, byInput);
    const float c5[4] = {0, 0, 1, 1};
    ASSERT_EQ(device->setVertexShaderConstant(5, c5, 1), OK);
    EXPECT_EQ(device->setVertexShaderConstant(95, c5, 2), ERR_INVALIDCALL);

    clearTo(0xFF000000);
    ASSERT_EQ(device->setVertexShader(byConstant), OK);
    device->beginScene();
    ASSERT_EQ(device->drawPrimitiveUP(PT_TRIANGLESTRIP, 2, quadV, sizeof(V)), OK);
    device->endScene();
    EXPECT_TRUE(colourNear(pixel(32, 32), 0x0000FF, 0));

    // Inputs: the colour unpacked to (r, g, b, a), the bytes as 0..255.
    ASSERT_EQ(device->setVertexShader(byInput), OK);
    device->beginScene();
    ASSERT_EQ(device->drawPrimitiveUP(PT_TRIANGLESTRIP, 2, quadV, sizeof(V)), OK);
    device->endScene();
    EXPECT_TRUE(colourNear(pixel(32, 32), 0xFFFF00, 0));

    // With a program the user planes are in clip space: keep x <= 0.
    const float plane[4] = {-1, 0, 0, 0};
    device->setClipPlane(0, plane);
    device->setRenderState(RS_CLIPPLANEENABLE, 1);
    clearTo(0xFF000000);
    device->beginScene();
    ASSERT_EQ(device->drawPrimitiveUP(PT_TRIANGLESTRIP, 2, quadV, sizeof(V)), OK);
    device->endScene();
    EXPECT_TRUE(colourNear(pixel(16, 32), 0xFFFF00, 0));
    EXPECT_TRUE(colourNear(pixel(48, 32), 0x000000, 0));

    EXPECT_EQ(device->deleteVertexShader(byInput), OK);
    uint32_t current = 1;
    device->getVertexShader(&current);
    EXPECT_EQ(current, 0u);  // deleting the current program leaves none selected
    EXPECT_EQ(device->setVertexShader(byInput), ERR_INVALIDCALL);
    EXPECT_EQ(device->deleteVertexShader(byInput), ERR_INVALIDCALL);
    EXPECT_EQ(device->deleteVertexShader(byConstant), OK);
    setVertexProgramCompiler(nullptr);
}

TEST_F(GfxTest, VertexBlendingMixesTheWorldMatrices)
{
    // Position, one weight, diffuse.
    struct V {
        float x, y, z, w;
        uint32_t colour;
    };
    const uint32_t fvf = FVF_XYZB1 | FVF_DIFFUSE;
    V v[4] = {{-0.5f, 0.5f, 0.5f, 0.5f, 0xFFFFFFFF},
              {0.5f, 0.5f, 0.5f, 0.5f, 0xFFFFFFFF},
              {-0.5f, -0.5f, 0.5f, 0.5f, 0xFFFFFFFF},
              {0.5f, -0.5f, 0.5f, 0.5f, 0xFFFFFFFF}};
    Matrix right = translation(1.0f, 0, 0);
    device->setTransform(TS_WORLD1, &right);
    struct Row {
        const char* name;
        uint32_t blend;
        std::vector<std::pair<int, uint32_t>> probesAtRow32;
    } rows[] = {
        {"blending off: world 0 only", VBF_DISABLE, {{20, 0xFFFFFF}, {44, 0xFFFFFF}, {50, 0}}},
        {"one weight: half way to world 1", VBF_1WEIGHTS, {{20, 0}, {44, 0xFFFFFF}, {60, 0xFFFFFF}}},
    };
    device->setVertexShader(fvf);
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        device->setRenderState(RS_VERTEXBLEND, r.blend);
        clearTo(0xFF000000);
        device->beginScene();
        ASSERT_EQ(device->drawPrimitiveUP(PT_TRIANGLESTRIP, 2, v, sizeof(V)), OK);
        device->endScene();
        for (auto [x, c] : r.probesAtRow32) EXPECT_TRUE(colourNear(pixel(x, 32), c, 0)) << x;
    }
}

TEST_F(GfxTest, EngineVertexFormatsDraw)
{
    // The skinned format: position, three weights, four index bytes, normal,
    // diffuse, one set, drawn with blending off as the engine's processor
    // skinning path does; its stride is the engine's 52 bytes.
    const uint32_t fvf = 0x115C;
    SkinnedVertex v[4];
    const float pos[4][2] = {{-1, 1}, {1, 1}, {-1, -1}, {1, -1}};
    for (int i = 0; i < 4; ++i) v[i] = SkinnedVertex{pos[i][0], pos[i][1], 0.5f, {1, 0, 0}, {0, 3, 6, 9}, 0, 0, -1, 0xFF00FF00, 0, 0};
    clearTo(0xFF000000);
    ASSERT_EQ(device->setVertexShader(fvf), OK);
    device->beginScene();
    ASSERT_EQ(device->drawPrimitiveUP(PT_TRIANGLESTRIP, 2, v, sizeof(SkinnedVertex)), OK);
    // A stride below the format's size is refused.
    EXPECT_EQ(device->drawPrimitiveUP(PT_TRIANGLESTRIP, 2, v, 40), ERR_INVALIDCALL);
    device->endScene();
    EXPECT_TRUE(colourNear(pixel(32, 32), 0x00FF00, 0));

    // Codes that describe no vertex are refused.
    EXPECT_EQ(device->setVertexShader(FVF_NORMAL | FVF_DIFFUSE), ERR_INVALIDCALL);
    EXPECT_EQ(device->setVertexShader(FVF_XYZ | FVF_LASTBETA_UBYTE4), ERR_INVALIDCALL);
    EXPECT_EQ(device->setVertexShader(FVF_XYZRHW | FVF_NORMAL), ERR_INVALIDCALL);
    // The top texture-size bits belong to the format code, not to a program.
    EXPECT_EQ(device->setVertexShader(FVF_XYZ | FVF_TEX8 | fvfTexCoordSize(FVF_TEXTUREFORMAT1, 7)), OK);
    for (uint32_t code : {0x152u, 0x1C4u, 0x252u, 0x2C4u, 0x352u, 0x3C4u, 0x452u, 0x4C4u, 0x115Cu, 0x125Cu, 0x135Cu,
                          0x145Cu, 0x42u, 0x1D2u, 0x4D2u})
        EXPECT_EQ(device->setVertexShader(code), OK) << std::hex << code;
}

TEST_F(GfxTest, PointSizesAndSprites)
{
    LitVertex p = {0, 0, 0.5f, 0, 0, -1, 0xFFFFFFFF, 0, 0};
    auto drawPoint = [&] {
        clearTo(0xFF000000);
        device->setVertexShader(kLitFvf);
        device->beginScene();
        ASSERT_EQ(device->drawPrimitiveUP(PT_POINTLIST, 1, &p, sizeof p), OK);
        device->endScene();
    };
    // A size from the state.
    device->setRenderState(RS_POINTSIZE, floatBits(8.0f));
    drawPoint();
    EXPECT_TRUE(colourNear(pixel(35, 32), 0xFFFFFF, 0));
    EXPECT_TRUE(colourNear(pixel(38, 32), 0x000000, 0));
    // Scaled by distance: 64 * 0.5 / sqrt(16 * 0.5^2) = 16 pixels.
    device->setRenderState(RS_POINTSIZE, floatBits(0.5f));
    device->setRenderState(RS_POINTSCALEENABLE, 1);
    device->setRenderState(RS_POINTSCALE_A, floatBits(0.0f));
    device->setRenderState(RS_POINTSCALE_B, floatBits(0.0f));
    device->setRenderState(RS_POINTSCALE_C, floatBits(16.0f));
    drawPoint();
    EXPECT_TRUE(colourNear(pixel(38, 32), 0xFFFFFF, 0));
    EXPECT_TRUE(colourNear(pixel(42, 32), 0x000000, 0));
    // Clamped to the maximum size.
    device->setRenderState(RS_POINTSIZE_MAX, floatBits(4.0f));
    drawPoint();
    EXPECT_TRUE(colourNear(pixel(33, 32), 0xFFFFFF, 0));
    EXPECT_TRUE(colourNear(pixel(38, 32), 0x000000, 0));
    device->setRenderState(RS_POINTSIZE_MAX, floatBits(64.0f));

    // A sprite spreads the texture over its square.
    Texture* tex = nullptr;
    ASSERT_EQ(device->createTexture(2, 2, 1, 0, FMT_A8R8G8B8, POOL_MANAGED, &tex), OK);
    LockedRect lr{};
    tex->lockRect(0, &lr, nullptr, 0);
    uint32_t* r0 = static_cast<uint32_t*>(lr.bits);
    uint32_t* r1 = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(lr.bits) + lr.pitch);
    r0[0] = 0xFFFF0000, r0[1] = 0xFF00FF00, r1[0] = 0xFF0000FF, r1[1] = 0xFFFFFFFF;
    tex->unlockRect(0);
    device->setTexture(0, tex);
    device->setTextureStageState(0, TSS_COLOROP, TOP_SELECTARG1);
    device->setTextureStageState(0, TSS_COLORARG1, TA_TEXTURE);
    device->setRenderState(RS_POINTSPRITEENABLE, 1);
    drawPoint();
    EXPECT_TRUE(colourNear(pixel(27, 27), 0xFF0000, 0));
    EXPECT_TRUE(colourNear(pixel(37, 27), 0x00FF00, 0));
    EXPECT_TRUE(colourNear(pixel(27, 37), 0x0000FF, 0));
    EXPECT_TRUE(colourNear(pixel(37, 37), 0xFFFFFF, 0));
    device->setTexture(0, nullptr);
    tex->release();
}

TEST_F(GfxTest, RenderTargetTextureStaysAliveWhileSelected)
{
    Texture* rt = nullptr;
    ASSERT_EQ(device->createTexture(16, 16, 1, USAGE_RENDERTARGET, FMT_X8R8G8B8, POOL_DEFAULT, &rt), OK);
    Surface* level = nullptr;
    rt->getSurfaceLevel(0, &level);
    ASSERT_EQ(device->setRenderTarget(level, nullptr), OK);
    // Both released while the device still draws into the level.
    EXPECT_EQ(level->release(), 0u);
    EXPECT_EQ(rt->release(), 0u);
    EXPECT_EQ(device->clear(0, nullptr, CLEAR_TARGET, 0xFFFFFFFF, 1.0f, 0), OK);
    Surface* back = nullptr;
    device->getBackBuffer(0, 0, &back);
    Surface* depth = nullptr;
    device->getDepthStencilSurface(&depth);  // none selected with the texture
    EXPECT_EQ(depth, nullptr);
    ASSERT_EQ(device->setRenderTarget(back, nullptr), OK);
    back->release();
}

TEST_F(GfxTest, MultithreadedDeviceSerialisesCalls)
{
    device->release();
    device = nullptr;
    ASSERT_EQ(factory->createDevice(0, DEVTYPE_HAL, nullptr, CREATE_MIXED_VERTEXPROCESSING | CREATE_MULTITHREADED,
                                    &params, &device),
              OK);
    device->setThreadCount(3);
    untexturedStates();
    // Two threads: one draws, one locks a managed buffer over and over.
    VertexBuffer* vb = nullptr;
    ASSERT_EQ(device->createVertexBuffer(1024, 0, 0, POOL_MANAGED, &vb), OK);
    std::atomic<bool> stop{false};
    // The other thread also makes, fills and drops textures, as a loader does.
    std::thread other([&] {
        while (!stop) {
            uint8_t* p = nullptr;
            if (vb->lock(0, 0, &p, 0) == OK) {
                p[0]++;
                vb->unlock();
            }
            Texture* t = nullptr;
            if (device->createTexture(16, 16, 0, 0, FMT_A8R8G8B8, POOL_MANAGED, &t) == OK) {
                LockedRect lr{};
                if (t->lockRect(0, &lr, nullptr, 0) == OK) {
                    std::memset(lr.bits, 0x7F, 16 * 4);
                    t->unlockRect(0);
                }
                t->release();
            }
        }
    });
    for (int i = 0; i < 50; ++i) {
        clearTo(0xFF000000);
        ASSERT_EQ(drawQuad(0.5f, 0xFF00FF00 + uint32_t(i)), OK);
    }
    stop = true;
    other.join();
    EXPECT_TRUE(colourNear(pixel(32, 32), 0x00FF31, 0));
    vb->release();
    // A mixed device switches software processing; the others ignore it.
    EXPECT_EQ(device->setRenderState(RS_SOFTWAREVERTEXPROCESSING, 1), OK);
    uint32_t sw = 0;
    device->getRenderState(RS_SOFTWAREVERTEXPROCESSING, &sw);
    EXPECT_EQ(sw, 1u);
}

TEST_F(GfxTest, VerticesWithoutASanePositionAreDropped)
{
    const float nan = std::nanf(""), inf = INFINITY;
    LitVertex good[4];
    quad(good, 0.5f, 0xFF00FF00);
    for (auto& v : good) v.x = v.x < 0 ? 0.0f : 1.0f;
    for (float bad : {nan, inf, -inf}) {
        SCOPED_TRACE(bad);
        // Left half: a triangle with one bad corner; right half: a good quad.
        LitVertex tri[3] = {{-1, 1, 0.5f, 0, 0, -1, 0xFFFF0000, 0, 0},
                            {0, 1, 0.5f, 0, 0, -1, 0xFFFF0000, 0, 0},
                            {-1, -1, bad, 0, 0, -1, 0xFFFF0000, 0, 0}};
        clearTo(0xFF000000);
        device->setVertexShader(kLitFvf);
        device->beginScene();
        EXPECT_EQ(device->drawPrimitiveUP(PT_TRIANGLELIST, 1, tri, sizeof(LitVertex)), OK);
        LitVertex line[2] = {tri[0], tri[2]};
        EXPECT_EQ(device->drawPrimitiveUP(PT_LINELIST, 1, line, sizeof(LitVertex)), OK);
        EXPECT_EQ(device->drawPrimitiveUP(PT_POINTLIST, 1, &tri[2], sizeof(LitVertex)), OK);
        EXPECT_EQ(device->drawPrimitiveUP(PT_TRIANGLESTRIP, 2, good, sizeof(LitVertex)), OK);
        ScreenVertex s[3] = {{0, 0, 0.5f, 1, 0xFFFF0000, 0, 0, 0}, {bad, 0, 0.5f, 1, 0xFFFF0000, 0, 0, 0},
                             {0, 64, 0.5f, 1, 0xFFFF0000, 0, 0, 0}};
        device->setVertexShader(kScreenFvf);
        EXPECT_EQ(device->drawPrimitiveUP(PT_TRIANGLELIST, 1, s, sizeof(ScreenVertex)), OK);
        device->endScene();
        EXPECT_TRUE(colourNear(pixel(8, 16), 0x000000, 0));
        EXPECT_TRUE(colourNear(pixel(48, 32), 0x00FF00, 0));
    }
}

// A large lit draw comes out the same whatever the number of threads the
// vertex and pixel work are shared out over.
TEST_F(GfxTest, LargeDrawsAreTheSameOnAnyNumberOfThreads)
{
    std::vector<LitVertex> tris;
    for (int i = 0; i < 3000; ++i) {
        float x = -1.0f + 2.0f * float(i % 60) / 60.0f, y = 1.0f - 2.0f * float(i / 60) / 50.0f;
        uint32_t c = 0xFF000000u | uint32_t(i * 2654435761u >> 8);
        tris.push_back({x, y, 0.3f, 0, 0, -1, c, 0, 0});
        tris.push_back({x + 0.05f, y, 0.6f, 0.3f, 0, -1, c, 0, 0});
        tris.push_back({x, y - 0.06f, 0.9f, 0, 0.3f, -1, c, 0, 0});
    }
    device->setRenderState(RS_LIGHTING, 1);
    device->setRenderState(RS_ZENABLE, ZB_TRUE);
    Light l{};
    l.type = LIGHT_POINT;
    l.diffuse = ColorValue{1, 0.8f, 0.6f, 1};
    l.position = Vector3{0.2f, 0.3f, -1};
    l.range = 10;
    l.attenuation0 = 1;
    device->setLight(0, &l);
    device->lightEnable(0, true);
    device->setRenderState(RS_DIFFUSEMATERIALSOURCE, MCS_COLOR1);
    std::vector<uint32_t> pictures[2];
    for (unsigned threads : {1u, 4u}) {
        device->setThreadCount(threads);
        clearTo(0xFF000000);
        device->setVertexShader(kLitFvf);
        device->beginScene();
        ASSERT_EQ(device->drawPrimitiveUP(PT_TRIANGLELIST, 3000, tris.data(), sizeof(LitVertex)), OK);
        device->endScene();
        ASSERT_EQ(device->present(nullptr, nullptr, nullptr, nullptr), OK);
        uint32_t w = 0, h = 0;
        const uint32_t* img = device->getPresentedImage(&w, &h);
        pictures[threads == 4].assign(img, img + w * h);
    }
    EXPECT_EQ(pictures[0], pictures[1]);
    EXPECT_NE(std::count(pictures[0].begin(), pictures[0].end(), 0xFF000000u), long(pictures[0].size()));
}

// Strips and fans, with indices and without, give the picture of the list
// of their triangles (a strip's odd ones turned round to keep the winding,
// a fan's around its first vertex, each led by the vertex a flat triangle
// takes its colour from), on one thread and on several, whose pieces of
// the vertices end inside triangles.
TEST_F(GfxTest, StripsAndFansDrawAsTheListOfTheirTriangles)
{
    std::mt19937 rng(77);
    std::uniform_real_distribution<float> u(-0.95f, 0.95f), depth(0.05f, 0.95f);
    std::vector<LitVertex> vertices;
    for (int i = 0; i < 700; ++i)
        vertices.push_back({u(rng), u(rng), depth(rng), 0, 0, -1, 0xFF000000u | uint32_t(rng()), 0, 0});
    std::vector<uint16_t> indices;
    for (int i = 0; i < 900; ++i) indices.push_back(uint16_t(rng() % vertices.size()));
    device->setRenderState(RS_LIGHTING, 0);
    device->setRenderState(RS_ZENABLE, ZB_TRUE);
    device->setRenderState(RS_CULLMODE, CULL_CCW);
    auto picture = [&](PrimitiveType type, bool indexed, uint32_t triangles, const std::vector<uint16_t>* list) {
        clearTo(0xFF000000);
        device->setVertexShader(kLitFvf);
        device->beginScene();
        const uint32_t count = uint32_t(vertices.size());
        if (list)
            EXPECT_EQ(device->drawIndexedPrimitiveUP(PT_TRIANGLELIST, 0, count, triangles, list->data(), FMT_INDEX16,
                                                     vertices.data(), sizeof(LitVertex)),
                      OK);
        else if (indexed)
            EXPECT_EQ(device->drawIndexedPrimitiveUP(type, 0, count, triangles, indices.data(), FMT_INDEX16,
                                                     vertices.data(), sizeof(LitVertex)),
                      OK);
        else
            EXPECT_EQ(device->drawPrimitiveUP(type, triangles, vertices.data(), sizeof(LitVertex)), OK);
        device->endScene();
        EXPECT_EQ(device->present(nullptr, nullptr, nullptr, nullptr), OK);
        uint32_t w = 0, h = 0;
        const uint32_t* img = device->getPresentedImage(&w, &h);
        return std::vector<uint32_t>(img, img + w * h);
    };
    for (unsigned threads : {1u, 4u})
        for (PrimitiveType type : {PT_TRIANGLESTRIP, PT_TRIANGLEFAN})
            for (bool indexed : {false, true})
                for (uint32_t shade : {uint32_t(SHADE_GOURAUD), uint32_t(SHADE_FLAT)}) {
                    SCOPED_TRACE(std::to_string(threads) + " threads, type " + std::to_string(type) +
                                 (indexed ? ", indexed" : "") + ", shade " + std::to_string(shade));
                    device->setThreadCount(threads);
                    device->setRenderState(RS_SHADEMODE, shade);
                    const uint32_t triangles = (indexed ? uint32_t(indices.size()) : uint32_t(vertices.size())) - 2;
                    auto at = [&](uint32_t i) { return indexed ? indices[i] : uint16_t(i); };
                    std::vector<uint16_t> list;
                    for (uint32_t t = 0; t < triangles; ++t) {
                        if (type == PT_TRIANGLEFAN)
                            list.insert(list.end(), {at(t + 1), at(t + 2), at(0)});
                        else if (t & 1)
                            list.insert(list.end(), {at(t), at(t + 2), at(t + 1)});
                        else
                            list.insert(list.end(), {at(t), at(t + 1), at(t + 2)});
                    }
                    const std::vector<uint32_t> drawn = picture(type, indexed, triangles, nullptr);
                    EXPECT_EQ(drawn, picture(type, indexed, triangles, &list));
                    EXPECT_NE(std::count(drawn.begin(), drawn.end(), 0xFF000000u), long(drawn.size()));
                }
}

// A draw whose vertices all lie inside the view takes a shorter way to the
// rasteriser than one the clipper must cut; a large draw with one triangle
// poking out must give the picture of its two parts drawn apart, on one
// thread and on several.
TEST_F(GfxTest, ALargeDrawWithOneTriangleOutsideMatchesItsPartsDrawnApart)
{
    std::vector<LitVertex> tris;
    for (int i = 0; i < 2000; ++i) {
        float x = -0.95f + 1.8f * float(i % 50) / 50.0f, y = 0.95f - 1.8f * float(i / 50) / 40.0f;
        uint32_t c = 0xFF000000u | uint32_t(i * 2654435761u >> 8);
        tris.push_back({x, y, 0.3f, 0, 0, -1, c, 0, 0});
        tris.push_back({x + 0.05f, y, 0.6f, 0.3f, 0, -1, c, 0, 0});
        tris.push_back({x, y - 0.06f, 0.9f, 0, 0.3f, -1, c, 0, 0});
    }
    // The last one reaches past the right edge and the far plane.
    tris.push_back({0.5f, 0.5f, 0.5f, 0, 0, -1, 0xFFFF8020u, 0, 0});
    tris.push_back({1.6f, 0.2f, 1.4f, 0, 0, -1, 0xFF20FF80u, 0, 0});
    tris.push_back({0.4f, -0.4f, 0.2f, 0, 0, -1, 0xFF8020FFu, 0, 0});
    const uint32_t count = uint32_t(tris.size() / 3);
    device->setRenderState(RS_LIGHTING, 0);
    device->setRenderState(RS_ZENABLE, ZB_TRUE);
    auto picture = [&](bool apart) {
        clearTo(0xFF000000);
        device->setVertexShader(kLitFvf);
        device->beginScene();
        if (apart) {
            EXPECT_EQ(device->drawPrimitiveUP(PT_TRIANGLELIST, count - 1, tris.data(), sizeof(LitVertex)), OK);
            EXPECT_EQ(device->drawPrimitiveUP(PT_TRIANGLELIST, 1, &tris[3 * (count - 1)], sizeof(LitVertex)), OK);
        } else {
            EXPECT_EQ(device->drawPrimitiveUP(PT_TRIANGLELIST, count, tris.data(), sizeof(LitVertex)), OK);
        }
        device->endScene();
        EXPECT_EQ(device->present(nullptr, nullptr, nullptr, nullptr), OK);
        uint32_t w = 0, h = 0;
        const uint32_t* img = device->getPresentedImage(&w, &h);
        return std::vector<uint32_t>(img, img + w * h);
    };
    for (unsigned threads : {1u, 4u}) {
        SCOPED_TRACE(threads);
        device->setThreadCount(threads);
        const std::vector<uint32_t> whole = picture(false), apart = picture(true);
        EXPECT_EQ(whole, apart);
        EXPECT_NE(std::count(whole.begin(), whole.end(), 0xFF000000u), long(whole.size()));
    }
}

// Textures and targets switched, even released, while draws that use them
// are still queued: every draw sees what was bound when it was issued.
TEST_F(GfxTest, BindingsChangeWhileDrawsAreQueued)
{
    device->setThreadCount(4);
    auto solid = [&](uint32_t colour) {
        Texture* t = nullptr;
        EXPECT_EQ(device->createTexture(4, 4, 1, 0, FMT_A8R8G8B8, POOL_MANAGED, &t), OK);
        LockedRect lr{};
        t->lockRect(0, &lr, nullptr, 0);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x) std::memcpy(static_cast<uint8_t*>(lr.bits) + y * lr.pitch + x * 4, &colour, 4);
        t->unlockRect(0);
        return t;
    };
    Texture* red = solid(0xFFFF0000);
    Texture* blue = solid(0xFF0000FF);
    Texture* targets[2] = {};
    Surface* levels[2] = {};
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(device->createTexture(64, 64, 1, USAGE_RENDERTARGET, FMT_X8R8G8B8, POOL_DEFAULT, &targets[i]), OK);
        targets[i]->getSurfaceLevel(0, &levels[i]);
    }
    Surface* back = nullptr;
    device->getBackBuffer(0, 0, &back);
    device->setTextureStageState(0, TSS_COLOROP, TOP_SELECTARG1);
    device->setTextureStageState(0, TSS_COLORARG1, TA_TEXTURE);
    LitVertex v[4];
    quad(v, 0.5f, 0xFFFFFFFF);
    device->setVertexShader(kLitFvf);
    device->beginScene();
    // Red into the first target, blue into the second, then red into the back
    // buffer; the textures are released before anything has been flushed.
    device->setRenderTarget(levels[0], nullptr);
    device->setTexture(0, red);
    device->drawPrimitiveUP(PT_TRIANGLESTRIP, 2, v, sizeof(LitVertex));
    device->setRenderTarget(levels[1], nullptr);
    device->setTexture(0, blue);
    EXPECT_EQ(blue->release(), 0u);
    device->drawPrimitiveUP(PT_TRIANGLESTRIP, 2, v, sizeof(LitVertex));
    device->setRenderTarget(back, nullptr);
    device->setTexture(0, red);
    EXPECT_EQ(red->release(), 0u);
    device->drawPrimitiveUP(PT_TRIANGLESTRIP, 2, v, sizeof(LitVertex));
    device->setTexture(0, nullptr);
    device->endScene();
    EXPECT_EQ(targets[1]->release(), 0u);  // its level is still held
    const uint32_t expected[2] = {0xFF0000, 0x0000FF};
    for (int i = 0; i < 2; ++i) {
        Surface* copy = nullptr;
        ASSERT_EQ(device->createImageSurface(64, 64, FMT_X8R8G8B8, &copy), OK);
        ASSERT_EQ(device->copyRects(levels[i], nullptr, 0, copy, nullptr), OK);
        LockedRect lr{};
        copy->lockRect(&lr, nullptr, LOCK_READONLY);
        EXPECT_TRUE(colourNear(static_cast<uint32_t*>(lr.bits)[32 * 64 + 32], expected[i], 0)) << i;
        copy->unlockRect();
        copy->release();
    }
    EXPECT_TRUE(colourNear(pixel(32, 32), 0xFF0000, 0));
    EXPECT_EQ(levels[0]->release(), 0u);
    EXPECT_EQ(levels[1]->release(), 0u);
    EXPECT_EQ(targets[0]->release(), 0u);
    back->release();
}

// A target texture drawn into and sampled within one frame, with nothing in
// between that waits for the queue: each draw that samples it sees it as the
// draws before it left it, never a later draw into it, whichever tiles of the
// screen the rasteriser happens to run first (the texture's own pixels lie in
// the first tile, the draws that sample it far from there).
TEST_F(GfxTest, ATargetTextureIsSampledAsTheDrawsBeforeLeftIt)
{
    params.backBufferWidth = params.backBufferHeight = 256;
    ASSERT_EQ(device->reset(&params), OK);
    Texture* target = nullptr;
    Surface* level = nullptr;
    ASSERT_EQ(device->createTexture(64, 64, 1, USAGE_RENDERTARGET, FMT_X8R8G8B8, POOL_DEFAULT, &target), OK);
    target->getSurfaceLevel(0, &level);
    Surface* back = nullptr;
    device->getBackBuffer(0, 0, &back);
    untexturedStates();
    device->setTextureStageState(0, TSS_COLOROP, TOP_SELECTARG1);
    device->setTextureStageState(0, TSS_COLORARG1, TA_TEXTURE);
    LitVertex v[4];
    quad(v, 0.5f, 0xFFFFFFFF);
    device->setVertexShader(kLitFvf);
    // The texture filled with `colour` by a clear or by a draw, then shown on
    // the back buffer's square at (x, y).
    auto fill = [&](uint32_t colour, bool byDraw) {
        device->setRenderTarget(level, nullptr);
        if (!byDraw) {
            device->clear(0, nullptr, CLEAR_TARGET, colour, 1.0f, 0);
            return;
        }
        LitVertex c[4];
        quad(c, 0.5f, colour);
        device->setTexture(0, nullptr);
        device->setTextureStageState(0, TSS_COLOROP, TOP_SELECTARG2);
        device->drawPrimitiveUP(PT_TRIANGLESTRIP, 2, c, sizeof(LitVertex));
        device->setTextureStageState(0, TSS_COLOROP, TOP_SELECTARG1);
    };
    auto show = [&](uint32_t x, uint32_t y) {
        device->setRenderTarget(back, nullptr);
        const Viewport vp{x, y, 64, 64, 0.0f, 1.0f};
        device->setViewport(&vp);
        device->setTexture(0, target);
        device->drawPrimitiveUP(PT_TRIANGLESTRIP, 2, v, sizeof(LitVertex));
        device->setTexture(0, nullptr);
    };
    for (unsigned threads : {1u, 4u})
        for (bool byDraw : {false, true}) {
            device->setThreadCount(threads);
            ASSERT_EQ(device->clear(0, nullptr, CLEAR_TARGET, 0xFF000000, 1.0f, 0), OK);
            device->beginScene();
            fill(0xFFFF0000, byDraw);
            show(192, 192);
            fill(0xFF0000FF, byDraw);
            show(0, 192);
            fill(0xFF00FF00, byDraw);
            show(192, 64);
            device->endScene();
            EXPECT_TRUE(colourNear(pixel(224, 224), 0xFF0000, 0)) << threads << " " << byDraw;
            EXPECT_TRUE(colourNear(pixel(32, 224), 0x0000FF, 0)) << threads << " " << byDraw;
            EXPECT_TRUE(colourNear(pixel(224, 96), 0x00FF00, 0)) << threads << " " << byDraw;
        }
    level->release();
    target->release();
    back->release();
}

// One draw of a million triangles (four times what the rasteriser queues at
// once), each covering one pixel of a 1000x1000 target: every pixel comes out
// drawn, whether the vertices go through the transform or come transformed,
// on one thread and on several.
TEST_F(GfxTest, AMillionTrianglesInOneDrawAreAllDrawn)
{
    constexpr uint32_t kSide = 1000, kTriangles = kSide * kSide;
    params.backBufferWidth = params.backBufferHeight = kSide;
    ASSERT_EQ(device->reset(&params), OK);
    untexturedStates();
    struct ClipVertex {
        float x, y, z;
        uint32_t diffuse;
    };
    struct ScreenOnly {
        float x, y, z, rhw;
        uint32_t diffuse;
    };
    std::vector<ClipVertex> clip;
    std::vector<ScreenOnly> screen;
    clip.reserve(3 * kTriangles);
    screen.reserve(3 * kTriangles);
    // Pixel (i, j), sampled at (i, j): the upper-left half of a cell whose
    // corner lies a quarter pixel above and left of it, so the sample is
    // well inside.
    for (uint32_t j = 0; j < kSide; ++j)
        for (uint32_t i = 0; i < kSide; ++i)
            for (const auto& d : {std::pair{0.0f, 0.0f}, std::pair{1.0f, 0.0f}, std::pair{0.0f, 1.0f}}) {
                const float sx = float(i) - 0.25f + d.first, sy = float(j) - 0.25f + d.second;
                clip.push_back({sx / (kSide / 2.0f) - 1.0f, 1.0f - sy / (kSide / 2.0f), 0.5f, 0xFFFFFFFFu});
                screen.push_back({sx, sy, 0.5f, 1.0f, 0xFFFFFFFFu});
            }
    struct Case {
        const char* name;
        uint32_t fvf, stride;
        const void* data;
    };
    const Case cases[] = {
        {"transformed here", FVF_XYZ | FVF_DIFFUSE, sizeof(ClipVertex), clip.data()},
        {"transformed already", FVF_XYZRHW | FVF_DIFFUSE, sizeof(ScreenOnly), screen.data()},
    };
    for (const Case& c : cases)
        for (unsigned threads : {1u, 4u}) {
            SCOPED_TRACE(std::string(c.name) + ", threads " + std::to_string(threads));
            device->setThreadCount(threads);
            clearTo(0xFF000000);
            device->setVertexShader(c.fvf);
            device->beginScene();
            EXPECT_EQ(device->drawPrimitiveUP(PT_TRIANGLELIST, kTriangles, c.data, c.stride), OK);
            device->endScene();
            ASSERT_EQ(device->present(nullptr, nullptr, nullptr, nullptr), OK);
            uint32_t w = 0, h = 0;
            const uint32_t* img = device->getPresentedImage(&w, &h);
            ASSERT_EQ(w * h, kTriangles);
            EXPECT_EQ(std::count_if(img, img + w * h, [](uint32_t px) { return (px & 0xFFFFFFu) == 0xFFFFFFu; }),
                      long(kTriangles));
        }
}

// Draws queued one after another in one scene, each after a single change of
// one kind of state (a render state, a stage state, the texture bound): the
// later draw must come out in its own state, never the earlier draw's (a
// state taken for unchanged would keep the earlier pixel routines).
TEST_F(GfxTest, EachQueuedDrawTakesTheStateChangedBeforeIt)
{
    auto solid = [&](uint32_t colour) {
        Texture* t = nullptr;
        EXPECT_EQ(device->createTexture(4, 4, 1, 0, FMT_A8R8G8B8, POOL_MANAGED, &t), OK);
        LockedRect lr{};
        t->lockRect(0, &lr, nullptr, 0);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x) std::memcpy(static_cast<uint8_t*>(lr.bits) + y * lr.pitch + x * 4, &colour, 4);
        t->unlockRect(0);
        return t;
    };
    Texture* red = solid(0xFFFF0000);
    Texture* blue = solid(0xFF0000FF);
    struct Case {
        const char* what;
        std::function<void()> first, change;
        uint32_t expected;
    };
    const Case cases[] = {
        {"texture factor",
         [&] {
             device->setTextureStageState(0, TSS_COLOROP, TOP_SELECTARG1);
             device->setTextureStageState(0, TSS_COLORARG1, TA_TFACTOR);
             device->setRenderState(RS_TEXTUREFACTOR, 0xFF00FF00);
         },
         [&] { device->setRenderState(RS_TEXTUREFACTOR, 0xFF0000FF); }, 0x0000FF},
        {"colour operation",
         [&] {
             device->setTextureStageState(0, TSS_COLORARG1, TA_TFACTOR);
             device->setRenderState(RS_TEXTUREFACTOR, 0xFF00FF00);
         },
         [&] { device->setTextureStageState(0, TSS_COLOROP, TOP_SELECTARG1); }, 0x00FF00},
        {"texture",
         [&] {
             device->setTextureStageState(0, TSS_COLOROP, TOP_SELECTARG1);
             device->setTextureStageState(0, TSS_COLORARG1, TA_TEXTURE);
             device->setTexture(0, red);
         },
         [&] { device->setTexture(0, blue); }, 0x0000FF},
    };
    LitVertex v[4];
    quad(v, 0.5f, 0xFFFF0000);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        untexturedStates();
        clearTo(0);
        device->setVertexShader(kLitFvf);
        device->beginScene();
        c.first();
        device->drawPrimitiveUP(PT_TRIANGLESTRIP, 2, v, sizeof(LitVertex));
        c.change();
        device->drawPrimitiveUP(PT_TRIANGLESTRIP, 2, v, sizeof(LitVertex));
        device->endScene();
        EXPECT_TRUE(colourNear(pixel(32, 32), c.expected, 0));
        device->setTexture(0, nullptr);
    }
    EXPECT_EQ(red->release(), 0u);
    EXPECT_EQ(blue->release(), 0u);
}

// The same for what the fixed vertex stage reads (transforms, material,
// lights, render and stage states): a lit, textured quad drawn, one input
// changed, the quad drawn again in the same scene must give the picture of
// the changed state drawn alone (a setup taken for unchanged would keep the
// earlier draw's colours, place or texture coordinates).
TEST_F(GfxTest, EachQueuedDrawTakesTheVertexStateChangedBeforeIt)
{
    Texture* texture = texelTexture();
    ASSERT_NE(texture, nullptr);
    auto material = [&](float r, float g, float b) {
        Material m{};
        m.diffuse = ColorValue{r, g, b, 1};
        m.ambient = ColorValue{1, 1, 1, 1};
        device->setMaterial(&m);
    };
    auto light = [&](float r, float g, float b) {
        Light l{};
        l.type = LIGHT_DIRECTIONAL;
        l.diffuse = ColorValue{r, g, b, 0};
        l.direction = Vector3{0, 0, 1};
        device->setLight(0, &l);
    };
    const Matrix shifted = translation(0.5f, 0.25f, 0);
    Matrix scaled = identity();
    scaled.m[0][0] = scaled.m[1][1] = 0.5f;
    Matrix offset = identity();
    offset.m[2][0] = 0.25f, offset.m[2][1] = 0.5f;  // (u, v, 1) rows: the third moves them
    struct Case {
        const char* what;
        std::function<void()> change;
    };
    const Case cases[] = {
        {"material", [&] { material(0.2f, 0.9f, 0.3f); }},
        {"light", [&] { light(0.1f, 0.3f, 0.8f); }},
        {"light enable", [&] { device->lightEnable(0, false); }},
        {"ambient", [&] { device->setRenderState(RS_AMBIENT, 0xFF406080); }},
        {"world", [&] { device->setTransform(TS_WORLD, &shifted); }},
        {"view", [&] { device->multiplyTransform(TS_VIEW, &scaled); }},
        {"projection", [&] { device->setTransform(TS_PROJECTION, &shifted); }},
        {"texture transform flags", [&] { device->setTextureStageState(0, TSS_TEXTURETRANSFORMFLAGS, TTFF_COUNT2); }},
    };
    LitVertex v[4];
    quad(v, 0.5f, 0xFFFFFFFF);
    // The first state: lit by one white light, the texture modulated.
    auto first = [&] {
        const Matrix id = identity();
        for (uint32_t t : {uint32_t(TS_WORLD), uint32_t(TS_VIEW), uint32_t(TS_PROJECTION)}) device->setTransform(t, &id);
        device->setTransform(TS_TEXTURE0, &offset);  // taken only with its flags
        device->setRenderState(RS_LIGHTING, 1);
        device->setRenderState(RS_COLORVERTEX, 0);  // the material's colours, not the vertex's
        device->setRenderState(RS_AMBIENT, 0);
        material(0.9f, 0.5f, 0.1f);
        light(1, 1, 1);
        device->lightEnable(0, true);
        device->setTextureStageState(0, TSS_COLOROP, TOP_MODULATE);
        device->setTextureStageState(0, TSS_COLORARG1, TA_TEXTURE);
        device->setTextureStageState(0, TSS_COLORARG2, TA_DIFFUSE);
        device->setTextureStageState(0, TSS_TEXTURETRANSFORMFLAGS, TTFF_DISABLE);
        device->setTexture(0, texture);
        device->setVertexShader(kLitFvf);
    };
    auto picture = [&](const std::function<void()>& draws) {
        clearTo(0);
        first();
        device->beginScene();
        draws();
        device->endScene();
        Surface* back = nullptr;
        EXPECT_EQ(device->getBackBuffer(0, 0, &back), OK);
        return surfaceBytes(back);
    };
    auto draw = [&] { EXPECT_EQ(device->drawPrimitiveUP(PT_TRIANGLESTRIP, 2, v, sizeof(LitVertex)), OK); };
    const std::vector<uint8_t> before = picture(draw);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<uint8_t> alone = picture([&] {
            c.change();
            draw();
        });
        ASSERT_NE(alone, before);  // the change shows
        // The first draw held to the top left pixel by a scissor (which the
        // vertex stage does not read), so that only the second one shows.
        const Rect corner{0, 0, 1, 1};
        std::vector<uint8_t> after = picture([&] {
            device->setScissor(&corner);
            draw();
            device->setScissor(nullptr);
            c.change();
            draw();
        });
        ASSERT_EQ(after.size(), alone.size());
        std::copy(alone.begin(), alone.begin() + 4, after.begin());
        EXPECT_EQ(after, alone);
    }
    device->setTexture(0, nullptr);
    EXPECT_EQ(texture->release(), 0u);

    // A reset brings every input back to its default (the identity
    // transforms among them): the quad drawn after it with no setter
    // called covers the whole target again, whatever was drawn before.
    device->setTransform(TS_WORLD, &shifted);
    device->setVertexShader(kLitFvf);
    device->beginScene();
    draw();
    device->endScene();
    ASSERT_EQ(device->reset(&params), OK);
    device->setVertexShader(kLitFvf);
    clearTo(0x123456);
    device->beginScene();
    draw();
    device->endScene();
    Surface* back = nullptr;
    ASSERT_EQ(device->getBackBuffer(0, 0, &back), OK);
    const std::vector<uint8_t> reset = surfaceBytes(back);
    int cleared = 0;
    for (size_t i = 0; i + 4 <= reset.size(); i += 4) {
        uint32_t c;
        std::memcpy(&c, &reset[i], 4);
        cleared += (c & 0xFFFFFF) == 0x123456;
    }
    EXPECT_EQ(cleared, 0);
}

// A scissor holds draws to its rectangle: inside it their pixels are those
// they give without it (a texture read with filtering across the quad),
// outside it the target stays as it was. A draw in the same state after the
// scissor is lifted covers the whole quad again, and a new target takes none.
TEST_F(GfxTest, AScissorHoldsDrawsToItsRectangle)
{
    Texture* texture = texelTexture();
    ASSERT_NE(texture, nullptr);
    LitVertex v[4];
    quad(v, 0.5f, 0xFFFFFFFF);
    const Rect held{13, 7, 41, 50};
    auto frame = [&](const std::function<void()>& draws) {
        clearTo(0x123456);
        untexturedStates();
        device->setTextureStageState(0, TSS_COLOROP, TOP_SELECTARG1);
        device->setTextureStageState(0, TSS_COLORARG1, TA_TEXTURE);
        device->setTextureStageState(0, TSS_MAGFILTER, TEXF_LINEAR);
        device->setTextureStageState(0, TSS_MINFILTER, TEXF_LINEAR);
        device->setTexture(0, texture);
        device->setVertexShader(kLitFvf);
        device->beginScene();
        draws();
        device->endScene();
        Surface* back = nullptr;
        EXPECT_EQ(device->getBackBuffer(0, 0, &back), OK);
        std::vector<uint8_t> bytes = surfaceBytes(back);
        std::vector<uint32_t> words(bytes.size() / 4);
        std::memcpy(words.data(), bytes.data(), bytes.size());
        for (uint32_t& w : words) w &= 0xFFFFFF;
        return words;
    };
    auto draw = [&] { device->drawPrimitiveUP(PT_TRIANGLESTRIP, 2, v, sizeof(LitVertex)); };
    const std::vector<uint32_t> whole = frame(draw);
    ASSERT_EQ(whole.size(), size_t(W) * H);
    const std::vector<uint32_t> inside = frame([&] {
        EXPECT_EQ(device->setScissor(&held), OK);
        draw();
    });
    int differs = 0, kept = 0, outside = 0;
    for (int y = 0; y < int(H); ++y)
        for (int x = 0; x < int(W); ++x) {
            const size_t i = size_t(y) * W + size_t(x);
            if (x >= held.left && x < held.right && y >= held.top && y < held.bottom) {
                differs += inside[i] != whole[i] ? 1 : 0;
            } else {
                ++outside;
                kept += inside[i] == 0x123456 ? 1 : 0;
            }
        }
    EXPECT_EQ(differs, 0);
    EXPECT_EQ(kept, outside);
    EXPECT_EQ(frame([&] {
                  device->setScissor(&held);
                  draw();
                  device->setScissor(nullptr);
                  draw();
              }),
              whole);
    EXPECT_EQ(frame([&] {
                  device->setScissor(&held);
                  Surface* back = nullptr;
                  Surface* depth = nullptr;
                  device->getBackBuffer(0, 0, &back);
                  device->getDepthStencilSurface(&depth);
                  device->setRenderTarget(back, depth);
                  back->release();
                  depth->release();
                  draw();
              }),
              whole);
    const Rect backwards{20, 20, 10, 30};
    EXPECT_EQ(device->setScissor(&backwards), ERR_INVALIDCALL);
    device->setTexture(0, nullptr);
    EXPECT_EQ(texture->release(), 0u);
}

namespace {
void fillSolid(Texture* t, uint32_t colour)
{
    LockedRect lr{};
    ASSERT_EQ(t->lockRect(0, &lr, nullptr, 0), OK);
    SurfaceDesc desc{};
    t->getLevelDesc(0, &desc);
    for (uint32_t y = 0; y < desc.height; ++y)
        for (uint32_t x = 0; x < desc.width; ++x)
            std::memcpy(static_cast<uint8_t*>(lr.bits) + y * lr.pitch + x * 4, &colour, 4);
    t->unlockRect(0);
}
}  // namespace

// A draw whose state returns to one drawn a moment before, with states
// between them that draw no colour (a shadow volume's two passes), over a
// clear: it must come out as the same draw alone on a new device, also where
// only the texture, its texels, a constant or the scissor changed meanwhile.
TEST_F(GfxTest, ADrawBackInAnEarlierStateDrawsAsTheSameDrawAlone)
{
    struct Textures {
        Texture* grid = nullptr;
        Texture* blue = nullptr;
    };
    auto make = [&](Textures& t) {
        t.grid = texelTexture();
        ASSERT_NE(t.grid, nullptr);
        ASSERT_EQ(device->createTexture(4, 4, 1, 0, FMT_A8R8G8B8, POOL_MANAGED, &t.blue), OK);
        fillSolid(t.blue, 0xFF2040C0);
    };
    auto releaseAll = [&](Textures& t) {
        device->setTexture(0, nullptr);
        EXPECT_EQ(t.grid->release(), 0u);
        EXPECT_EQ(t.blue->release(), 0u);
    };
    auto textured = [&](Textures& t) {
        untexturedStates();
        device->setTextureStageState(0, TSS_COLOROP, TOP_MODULATE);
        device->setTextureStageState(0, TSS_COLORARG1, TA_TEXTURE);
        device->setTextureStageState(0, TSS_COLORARG2, TA_TFACTOR);
        device->setRenderState(RS_TEXTUREFACTOR, 0xFFFFFFFF);
        device->setTexture(0, t.grid);
    };
    struct Case {
        const char* what;
        std::function<void(Textures&)> change;
    };
    const Case cases[] = {
        {"nothing", [](Textures&) {}},
        {"texture", [&](Textures& t) { device->setTexture(0, t.blue); }},
        {"texels", [&](Textures& t) { fillSolid(t.grid, 0xFF60A010); }},
        {"texture factor", [&](Textures&) { device->setRenderState(RS_TEXTUREFACTOR, 0xFF8040FF); }},
        {"scissor",
         [&](Textures&) {
             const Rect r{8, 4, 40, 52};
             device->setScissor(&r);
         }},
    };
    LitVertex v[4];
    quad(v, 0.5f, 0xFFFFFFFF);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The last draw alone, on a device that never built another state.
        TearDown();
        SetUp();
        Textures alone;
        make(alone);
        device->setVertexShader(kLitFvf);
        textured(alone);
        c.change(alone);
        clearTo(0);
        device->beginScene();
        device->drawPrimitiveUP(PT_TRIANGLESTRIP, 2, v, sizeof(LitVertex));
        device->endScene();
        Surface* back = nullptr;
        ASSERT_EQ(device->getBackBuffer(0, 0, &back), OK);
        const std::vector<uint8_t> expected = surfaceBytes(back);
        releaseAll(alone);

        // The same draw after the state it had, and a volume's two passes
        // between (no colour written), twice over.
        TearDown();
        SetUp();
        Textures t;
        make(t);
        clearTo(0);
        device->setVertexShader(kLitFvf);
        device->beginScene();
        textured(t);
        device->drawPrimitiveUP(PT_TRIANGLESTRIP, 2, v, sizeof(LitVertex));
        for (int round = 0; round < 2; ++round) {
            device->setRenderState(RS_COLORWRITEENABLE, 0);
            device->setRenderState(RS_STENCILENABLE, 1);
            device->setRenderState(RS_CULLMODE, CULL_CW);
            device->setRenderState(RS_STENCILPASS, STENCILOP_INCR);
            device->drawPrimitiveUP(PT_TRIANGLESTRIP, 2, v, sizeof(LitVertex));
            device->setRenderState(RS_CULLMODE, CULL_CCW);
            device->setRenderState(RS_STENCILPASS, STENCILOP_DECR);
            device->drawPrimitiveUP(PT_TRIANGLESTRIP, 2, v, sizeof(LitVertex));
            device->setRenderState(RS_COLORWRITEENABLE, 0xF);
            device->setRenderState(RS_STENCILENABLE, 0);
            device->setRenderState(RS_CULLMODE, CULL_NONE);
            device->setRenderState(RS_STENCILPASS, STENCILOP_KEEP);
            if (round == 1) {
                c.change(t);
                clearTo(0);
            }
            device->drawPrimitiveUP(PT_TRIANGLESTRIP, 2, v, sizeof(LitVertex));
        }
        device->endScene();
        ASSERT_EQ(device->getBackBuffer(0, 0, &back), OK);
        EXPECT_TRUE(surfaceBytes(back) == expected);
        releaseAll(t);
    }
}

// Many states that come back in turn, more than are kept built: each draw in
// its own cell of the target must show its own texture, in the first round
// (each state new) and the second (some taken up again, some built anew).
TEST_F(GfxTest, StatesComingBackInTurnEachDrawTheirOwnTexture)
{
    constexpr int kCells = 12;
    Texture* tex[kCells] = {};
    uint32_t colour[kCells];
    for (int i = 0; i < kCells; ++i) {
        colour[i] = argb(255, uint32_t(20 * i), uint32_t(255 - 20 * i), uint32_t(40 + 10 * i));
        ASSERT_EQ(device->createTexture(4, 4, 1, 0, FMT_A8R8G8B8, POOL_MANAGED, &tex[i]), OK);
        fillSolid(tex[i], colour[i]);
    }
    device->setTextureStageState(0, TSS_COLOROP, TOP_SELECTARG1);
    device->setTextureStageState(0, TSS_COLORARG1, TA_TEXTURE);
    LitVertex v[4];
    quad(v, 0.5f, 0xFFFFFFFF);
    device->setVertexShader(kLitFvf);
    const int order[2][kCells] = {{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, {11, 3, 10, 9, 0, 8, 7, 1, 6, 5, 4, 2}};
    for (const auto& round : order) {
        const Viewport all{0, 0, W, H, 0.0f, 1.0f};
        device->setViewport(&all);
        clearTo(0);
        device->beginScene();
        for (int i : round) {
            const Viewport cell{uint32_t(i % 4) * 16, uint32_t(i / 4) * 16, 16, 16, 0.0f, 1.0f};
            device->setViewport(&cell);
            device->setTexture(0, tex[i]);
            device->setRenderState(RS_COLORWRITEENABLE, 0xF);
            device->drawPrimitiveUP(PT_TRIANGLESTRIP, 2, v, sizeof(LitVertex));
            // A pass that writes no colour, in the same cell.
            device->setRenderState(RS_COLORWRITEENABLE, 0);
            device->drawPrimitiveUP(PT_TRIANGLESTRIP, 2, v, sizeof(LitVertex));
        }
        device->endScene();
        for (int i = 0; i < kCells; ++i)
            EXPECT_TRUE(colourNear(pixel((i % 4) * 16 + 8, (i / 4) * 16 + 8), colour[i] & 0xFFFFFF, 0)) << "cell " << i;
        EXPECT_TRUE(colourNear(pixel(8, 56), 0, 0));
    }
    device->setTexture(0, nullptr);
    for (Texture* t : tex) EXPECT_EQ(t->release(), 0u);
}

// The same with queues long enough to go to the background while the draws
// go on (a queue's programs go with it; the states kept for coming back must
// stay those of the queue being filled): each cell shows the texture last
// drawn into it, with one thread and with three.
TEST_F(GfxTest, StatesComingBackAcrossLongQueuesDrawTheirOwnTexture)
{
    constexpr int kTextures = 5, kCells = 16, kDraws = 40, kSide = 24;
    Texture* tex[kTextures] = {};
    uint32_t colour[kTextures];
    for (int i = 0; i < kTextures; ++i) {
        colour[i] = argb(255, uint32_t(50 * i), uint32_t(200 - 30 * i), uint32_t(90 + 25 * i));
        ASSERT_EQ(device->createTexture(4, 4, 1, 0, FMT_A8R8G8B8, POOL_MANAGED, &tex[i]), OK);
        fillSolid(tex[i], colour[i]);
    }
    // A quad over the viewport of kSide x kSide cells, two triangles each.
    std::vector<LitVertex> grid;
    std::vector<uint16_t> indices;
    for (int y = 0; y <= kSide; ++y)
        for (int x = 0; x <= kSide; ++x)
            grid.push_back(LitVertex{-1.0f + 2.0f * float(x) / kSide, 1.0f - 2.0f * float(y) / kSide, 0.5f, 0, 0, -1,
                                     0xFFFFFFFF, float(x) / kSide, float(y) / kSide});
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
            const uint16_t a = uint16_t(y * (kSide + 1) + x), b = uint16_t(a + 1), c = uint16_t(a + kSide + 1),
                           d = uint16_t(c + 1);
            indices.insert(indices.end(), {a, b, c, b, d, c});
        }
    auto draw = [&] {
        device->drawIndexedPrimitiveUP(PT_TRIANGLELIST, 0, uint32_t(grid.size()), uint32_t(indices.size() / 3),
                                       indices.data(), FMT_INDEX16, grid.data(), sizeof(LitVertex));
    };
    for (unsigned threads : {1u, 3u}) {
        SCOPED_TRACE(threads);
        device->setThreadCount(threads);
        device->setTextureStageState(0, TSS_COLOROP, TOP_SELECTARG1);
        device->setTextureStageState(0, TSS_COLORARG1, TA_TEXTURE);
        device->setVertexShader(kLitFvf);
        const Viewport all{0, 0, W, H, 0.0f, 1.0f};
        device->setViewport(&all);
        clearTo(0);
        device->beginScene();
        for (int i = 0; i < kDraws; ++i) {
            const int cell = (i * 7) % kCells;
            const Viewport v{uint32_t(cell % 4) * 16, uint32_t(cell / 4) * 16, 16, 16, 0.0f, 1.0f};
            device->setTexture(0, nullptr);
            device->setRenderState(RS_COLORWRITEENABLE, 0);
            device->setRenderState(RS_STENCILENABLE, 1);
            device->setRenderState(RS_STENCILPASS, STENCILOP_INCR);
            device->setViewport(&all);
            draw();
            device->setRenderState(RS_STENCILPASS, STENCILOP_DECR);
            draw();
            device->setRenderState(RS_COLORWRITEENABLE, 0xF);
            device->setRenderState(RS_STENCILENABLE, 0);
            device->setRenderState(RS_STENCILPASS, STENCILOP_KEEP);
            device->setViewport(&v);
            device->setTexture(0, tex[i % kTextures]);
            draw();
        }
        device->endScene();
        for (int cell = 0; cell < kCells; ++cell) {
            int last = -1;
            for (int i = 0; i < kDraws; ++i)
                if ((i * 7) % kCells == cell) last = i;
            const uint32_t want = last < 0 ? 0 : colour[last % kTextures] & 0xFFFFFF;
            for (auto [dx, dy] : {std::pair{1, 1}, std::pair{8, 8}, std::pair{14, 14}})
                EXPECT_TRUE(colourNear(pixel((cell % 4) * 16 + dx, (cell / 4) * 16 + dy), want, 0)) << "cell " << cell;
        }
    }
    device->setTexture(0, nullptr);
    for (Texture* t : tex) EXPECT_EQ(t->release(), 0u);
}

// A headless device with a small lockable back buffer and helpers to draw
// full-screen quads and probe pixels.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/gfx/gfx.h"

namespace gfxtest {

using namespace gfx;

// Position, normal, diffuse, one texture set: FVF 0x152.
struct LitVertex {
    float x, y, z;
    float nx, ny, nz;
    uint32_t diffuse;
    float u, v;
};
constexpr uint32_t kLitFvf = FVF_XYZ | FVF_NORMAL | FVF_DIFFUSE | FVF_TEX1;
static_assert(sizeof(LitVertex) == 36);

// Screen position, diffuse, specular, one set: FVF 0x1C4.
struct ScreenVertex {
    float x, y, z, rhw;
    uint32_t diffuse, specular;
    float u, v;
};
constexpr uint32_t kScreenFvf = FVF_XYZRHW | FVF_DIFFUSE | FVF_SPECULAR | FVF_TEX1;
static_assert(sizeof(ScreenVertex) == 32);

inline uint32_t floatBits(float f)
{
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

inline uint32_t argb(uint32_t a, uint32_t r, uint32_t g, uint32_t b) { return (a << 24) | (r << 16) | (g << 8) | b; }

// True when every colour channel lies within tol of the expected one (alpha
// is not compared: the back buffer has none).
inline ::testing::AssertionResult colourNear(uint32_t actual, uint32_t expected, int tol)
{
    for (int shift = 0; shift <= 16; shift += 8) {
        int a = int((actual >> shift) & 0xFF), e = int((expected >> shift) & 0xFF);
        if (std::abs(a - e) > tol) {
            char buf[96];
            std::snprintf(buf, sizeof buf, "colour %08X, expected %08X (tolerance %d)", actual & 0xFFFFFF,
                          expected & 0xFFFFFF, tol);
            return ::testing::AssertionFailure() << buf;
        }
    }
    return ::testing::AssertionSuccess();
}

inline Matrix identity()
{
    Matrix m{};
    m.m[0][0] = m.m[1][1] = m.m[2][2] = m.m[3][3] = 1.0f;
    return m;
}

inline Matrix translation(float x, float y, float z)
{
    Matrix m = identity();
    m.m[3][0] = x;
    m.m[3][1] = y;
    m.m[3][2] = z;
    return m;
}

class GfxTest : public ::testing::Test {
protected:
    static constexpr uint32_t W = 64, H = 64;

    void SetUp() override
    {
        factory = createFactory(SDK_VERSION);
        ASSERT_NE(factory, nullptr);
        params = PresentParameters{};
        params.backBufferWidth = W;
        params.backBufferHeight = H;
        params.backBufferFormat = FMT_X8R8G8B8;
        params.windowed = true;
        params.swapEffect = SWAPEFFECT_COPY;
        params.enableAutoDepthStencil = true;
        params.autoDepthStencilFormat = FMT_D24S8;
        params.flags = PRESENTFLAG_LOCKABLE_BACKBUFFER;
        ASSERT_EQ(factory->createDevice(0, DEVTYPE_HAL, nullptr, CREATE_SOFTWARE_VERTEXPROCESSING, &params, &device),
                  OK);
        untexturedStates();
    }

    void TearDown() override
    {
        if (device) { EXPECT_EQ(device->release(), 0u); }
        if (factory) { EXPECT_EQ(factory->release(), 0u); }
    }

    // Stage 0 passes the diffuse colour through; no lighting, no culling.
    void untexturedStates()
    {
        device->setTextureStageState(0, TSS_COLOROP, TOP_SELECTARG2);
        device->setTextureStageState(0, TSS_COLORARG2, TA_DIFFUSE);
        device->setTextureStageState(0, TSS_ALPHAOP, TOP_SELECTARG2);
        device->setTextureStageState(0, TSS_ALPHAARG2, TA_DIFFUSE);
        device->setRenderState(RS_LIGHTING, 0);
        device->setRenderState(RS_CULLMODE, CULL_NONE);
        device->setRenderState(RS_ZENABLE, ZB_FALSE);
    }

    uint32_t pixel(int x, int y)
    {
        Surface* back = nullptr;
        EXPECT_EQ(device->getBackBuffer(0, 0, &back), OK);
        LockedRect lr{};
        EXPECT_EQ(back->lockRect(&lr, nullptr, LOCK_READONLY), OK);
        uint32_t c;
        std::memcpy(&c, static_cast<uint8_t*>(lr.bits) + size_t(y) * lr.pitch + size_t(x) * 4, 4);
        back->unlockRect();
        back->release();
        return c & 0xFFFFFF;
    }

    // A quad over the whole viewport at depth z (clip space with identity
    // transforms), as a strip of two clockwise triangles.
    void quad(LitVertex out[4], float z, uint32_t colour, float nz = -1.0f, float zRight = NAN)
    {
        if (std::isnan(zRight)) zRight = z;
        const float pos[4][3] = {{-1, 1, z}, {1, 1, zRight}, {-1, -1, z}, {1, -1, zRight}};
        const float uv[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
        for (int i = 0; i < 4; ++i)
            out[i] = LitVertex{pos[i][0], pos[i][1], pos[i][2], 0, 0, nz, colour, uv[i][0], uv[i][1]};
    }

    Result drawQuad(float z, uint32_t colour, float nz = -1.0f, float zRight = NAN)
    {
        LitVertex v[4];
        quad(v, z, colour, nz, zRight);
        device->setVertexShader(kLitFvf);
        device->beginScene();
        Result r = device->drawPrimitiveUP(PT_TRIANGLESTRIP, 2, v, sizeof(LitVertex));
        device->endScene();
        return r;
    }

    // A 16x16 texture whose every texel differs from its neighbours, so
    // that a coordinate off by a texel shows; null when it cannot be made.
    Texture* texelTexture()
    {
        Texture* t = nullptr;
        if (device->createTexture(16, 16, 1, 0, FMT_A8R8G8B8, POOL_MANAGED, &t) != OK) return nullptr;
        LockedRect lr{};
        EXPECT_EQ(t->lockRect(0, &lr, nullptr, 0), OK);
        for (int y = 0; y < 16 && lr.bits; ++y)
            for (int x = 0; x < 16; ++x) {
                const uint32_t c = argb(255, uint32_t(x * 16), uint32_t(y * 16), uint32_t((x ^ y) * 16));
                std::memcpy(static_cast<uint8_t*>(lr.bits) + size_t(y) * lr.pitch + 4 * size_t(x), &c, 4);
            }
        t->unlockRect(0);
        return t;
    }

    // A triangle list from user memory in a scene of its own, through the
    // indices when there are any.
    void drawList(const std::vector<uint8_t>& vertices, uint32_t stride, const std::vector<uint16_t>& indices,
                  uint32_t triangles)
    {
        device->beginScene();
        if (indices.empty()) {
            EXPECT_EQ(device->drawPrimitiveUP(PT_TRIANGLELIST, triangles, vertices.data(), stride), OK);
        } else {
            EXPECT_EQ(device->drawIndexedPrimitiveUP(PT_TRIANGLELIST, 0, uint32_t(vertices.size() / stride), triangles,
                                                     indices.data(), FMT_INDEX16, vertices.data(), stride),
                      OK);
        }
        device->endScene();
    }

    // The bytes of a locked surface of the back buffer's size, row after
    // row, pixelBytes to a pixel; the surface is released.
    std::vector<uint8_t> surfaceBytes(Surface* s, uint32_t pixelBytes = 4)
    {
        LockedRect lr{};
        EXPECT_EQ(s->lockRect(&lr, nullptr, LOCK_READONLY), OK);
        std::vector<uint8_t> out;
        for (uint32_t y = 0; y < H && lr.bits; ++y) {
            const uint8_t* row = static_cast<const uint8_t*>(lr.bits) + size_t(y) * lr.pitch;
            out.insert(out.end(), row, row + pixelBytes * W);
        }
        s->unlockRect();
        s->release();
        return out;
    }

    void clearTo(uint32_t colour)
    {
        ASSERT_EQ(device->clear(0, nullptr, CLEAR_TARGET | CLEAR_ZBUFFER | CLEAR_STENCIL, colour, 1.0f, 0), OK);
    }

    Factory* factory = nullptr;
    Device* device = nullptr;
    PresentParameters params{};
};

}  // namespace gfxtest

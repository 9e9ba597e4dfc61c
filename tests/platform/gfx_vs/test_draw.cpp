// A shader written the way the engine writes its skinned actor shaders,
// assembled, created on the device with no compiler registered by hand, and
// drawn.
#include "tests/platform/gfx/gfx_fixture.h"
#include "tests/platform/gfx/skinned_vertex.h"
#include "vs_helpers.h"

using namespace gfxtest;

namespace {

const char* kSkinnedText =
    "vs.1.1\n"
    "mov a0.x, v2.x\n"
    "dp4 r0.x, v0, c[a0.x + 0]\n"
    "dp4 r0.y, v0, c[a0.x + 1]\n"
    "dp4 r0.z, v0, c[a0.x + 2]\n"
    "mov r0.w, v0.w\n"
    "dp3 r11.w, v3, v3\n"
    "rsq r11.w, r11.w\n"
    "dp4 oPos.x, r0, c[92]\n"
    "dp4 oPos.y, r0, c[93]\n"
    "dp4 oPos.z, r0, c[94]\n"
    "dp4 oPos.w, r0, c[95]\n"
    "mul oD0, v4, c[48]\n"
    "mul oD0.x, v4.x, r11.w\n"
    "mov oT0.xy, v5\n";

}  // namespace

TEST_F(GfxTest, AnEngineStyleSkinnedShaderDraws)
{
    const uint32_t decl[] = {vsdStream(0),
                             vsdReg(0, VSDT_FLOAT3),
                             vsdReg(1, VSDT_FLOAT3),
                             vsdReg(2, VSDT_UBYTE4),
                             vsdReg(3, VSDT_FLOAT3),
                             vsdReg(4, VSDT_COLOR),
                             vsdReg(5, VSDT_FLOAT2),
                             vsdEnd()};
    std::vector<uint32_t> tokens = vstest::assemble(kSkinnedText);
    ASSERT_FALSE(tokens.empty());
    uint32_t handle = 0;
    ASSERT_EQ(device->createVertexShader(decl, tokens.data(), &handle, USAGE_SOFTWAREPROCESSING), OK);

    // Palette: bone 0 (c0-c2) leaves the position alone, bone 1 (c3-c5)
    // moves it one unit right. c48 scales the colour; c92-c95 the identity.
    float palette[6][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {1, 0, 0, 1}, {0, 1, 0, 0}, {0, 0, 1, 0}};
    ASSERT_EQ(device->setVertexShaderConstant(0, palette, 6), OK);
    const float scale[4] = {1, 0.5f, 1, 1};
    ASSERT_EQ(device->setVertexShaderConstant(48, scale, 1), OK);
    const float transform[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    ASSERT_EQ(device->setVertexShaderConstant(92, transform, 4), OK);

    // A quad over x in [-2, -1] on bone 1 lands on the left half of the
    // screen; its normal's length (2) halves red through the rsq.
    SkinnedVertex v[4];
    const float pos[4][2] = {{-2, 1}, {-1, 1}, {-2, -1}, {-1, -1}};
    for (int i = 0; i < 4; ++i)
        v[i] = SkinnedVertex{pos[i][0], pos[i][1], 0.5f, {1, 0, 0}, {3, 0, 0, 0}, 0, 0, -2, 0xFFFFFFFF, 0, 0};
    clearTo(0xFF000000);
    ASSERT_EQ(device->setVertexShader(handle), OK);
    device->beginScene();
    ASSERT_EQ(device->drawPrimitiveUP(PT_TRIANGLESTRIP, 2, v, sizeof(SkinnedVertex)), OK);
    device->endScene();
    EXPECT_TRUE(colourNear(pixel(16, 32), 0x7F7FFF, 2));
    EXPECT_TRUE(colourNear(pixel(48, 32), 0x000000, 0));

    // The same quad on bone 0 stays off screen.
    for (auto& k : v) k.bone[0] = 0;
    clearTo(0xFF000000);
    device->beginScene();
    ASSERT_EQ(device->drawPrimitiveUP(PT_TRIANGLESTRIP, 2, v, sizeof(SkinnedVertex)), OK);
    device->endScene();
    EXPECT_TRUE(colourNear(pixel(16, 32), 0x000000, 0));
    EXPECT_EQ(device->deleteVertexShader(handle), OK);
}

TEST_F(GfxTest, MalformedTokenStreamsAreRefusedByTheDevice)
{
    const uint32_t decl[] = {vsdStream(0), vsdReg(0, VSDT_FLOAT3), vsdEnd()};
    const uint32_t bad[] = {0xFFFE0101u, 200, 0x0000FFFFu};
    uint32_t handle = 0;
    EXPECT_EQ(device->createVertexShader(decl, bad, &handle, 0), ERR_INVALIDCALL);
}

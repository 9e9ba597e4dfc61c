// Vertex programs of triangle draws mapped from the stream to the screen in
// one pass, against the general way (the declaration's fetch, run() per
// vertex into records, the clipper's test and mapping): random declarations
// of every element type, random programs (relative constant reads among
// them, of bones per vertex or one for the draw, and constants the program
// defines), random fog, culling, shading and coordinate sets, random
// vertices, some of them past the view volume. The pictures and depth buffers must be
// identical at every width the processor has.
#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "tests/platform/gfx/gfx_fixture.h"
#include "vs_helpers.h"

using namespace gfxtest;

namespace {

struct Picture {
    std::vector<uint8_t> colour, depth;
};

class ProgramMapTest : public GfxTest {
protected:
    void SetUp() override
    {
        GfxTest::SetUp();
        // A depth buffer the test can read back.
        ASSERT_EQ(device->createDepthStencilSurface(W, H, FMT_D16_LOCKABLE, 0, &depthSurface), OK);
        Surface* back = nullptr;
        ASSERT_EQ(device->getBackBuffer(0, 0, &back), OK);
        ASSERT_EQ(device->setRenderTarget(back, depthSurface), OK);
        back->release();
    }

    void TearDown() override
    {
        if (depthSurface) depthSurface->release();
        setProgramVertexMapEnabled(true);
        setVertexProgramLanesForTest(0);
        if (texture) texture->release();
        GfxTest::TearDown();
    }

    Picture draw(bool mapped, uint32_t lanes, const std::vector<uint8_t>& vertices, uint32_t stride,
                 const std::vector<uint16_t>& indices, uint32_t triangles)
    {
        setProgramVertexMapEnabled(mapped);
        setVertexProgramLanesForTest(lanes);
        EXPECT_EQ(device->clear(0, nullptr, CLEAR_TARGET | CLEAR_ZBUFFER, 0xFF102030u, 1.0f, 0), OK);
        drawList(vertices, stride, indices, triangles);
        Picture p;
        Surface* back = nullptr;
        EXPECT_EQ(device->getBackBuffer(0, 0, &back), OK);
        p.colour = surfaceBytes(back, 4);
        Surface* depth = nullptr;
        EXPECT_EQ(device->getDepthStencilSurface(&depth), OK);
        p.depth = surfaceBytes(depth, 2);
        return p;
    }

    Texture* texture = nullptr;
    Surface* depthSurface = nullptr;
};

uint32_t typeBytes(uint32_t type)
{
    switch (type) {
        case VSDT_FLOAT1: return 4;
        case VSDT_FLOAT2: return 8;
        case VSDT_FLOAT3: return 12;
        case VSDT_FLOAT4: return 16;
        case VSDT_SHORT4: return 8;
        default: return 4;  // colour, four bytes, two shorts
    }
}

// A random case: a declaration, a program over it, constants and vertices.
struct RandomCase {
    uint32_t types[6], offsets[6], stride = 0, size = 0;
    std::vector<uint32_t> decl;
    std::string text;
    float constants[24][4];
    std::vector<uint8_t> vertices;
    uint32_t vertexCount = 0;

    explicit RandomCase(std::mt19937& rng)
    {
        auto below = [&](uint32_t n) { return uint32_t(rng() % n); };
        std::uniform_real_distribution<float> u(-1.0f, 1.0f), unit(0.0f, 1.0f);
        // The declaration: the position first (three or four floats), then
        // registers 1 to 5 of random types, now and then with a gap; v2 is
        // four bytes, the bone of the relative reads.
        types[0] = below(2) ? VSDT_FLOAT3 : VSDT_FLOAT4;
        types[2] = VSDT_UBYTE4;
        for (int r : {1, 3, 4, 5}) types[r] = below(8);
        decl = {vsdStream(0)};
        uint32_t offset = 0;
        for (uint32_t r = 0; r < 6; ++r) {
            if (below(6) == 0) {
                decl.push_back(vsdSkip(1));
                offset += 4;
            }
            offsets[r] = offset;
            decl.push_back(vsdReg(r, types[r]));
            offset += typeBytes(types[r]);
        }
        decl.push_back(vsdEnd());
        size = offset;
        stride = offset + 4 * below(3);  // the stream may hold more than the declaration reads

        // The program: the position through one of four matrices picked by
        // the bone (or c0-c3 for all), then random work into the colours,
        // the coordinate sets and the fog.
        const bool relative = below(3) != 0;
        text = "vs.1.1\n";
        if (relative) text += "mov a0.x, v2.x\n";
        for (int row = 0; row < 4; ++row)
            text += "dp4 oPos." + std::string(1, "xyzw"[row]) + ", v0, " +
                    (relative ? "c[a0.x + " + std::to_string(row) + "]" : "c" + std::to_string(row)) + "\n";
        const char* twoSource[] = {"add", "sub", "mul", "dp3", "dp4", "min", "max", "slt", "sge"};
        const char* oneSource[] = {"mov", "rcp", "rsq", "frc", "expp", "lit"};
        const char* outputs[] = {"oD0", "oD1", "oT0", "oT1", "oT5", "oFog.x", "oPts.x", "r0", "r1"};
        const char* swizzles[] = {"", ".x", ".wzyx", ".yyzz", ".w"};
        const char* masks[] = {"", ".x", ".xy", ".yzw", ".w"};
        auto source = [&]() {
            std::string s = below(5) == 0 ? "-" : "";
            switch (below(4)) {
                case 0: s += "v" + std::to_string(1 + below(5)); break;
                case 1: s += "c" + std::to_string(16 + below(8)); break;
                case 2: s += relative ? "c[a0.x + " + std::to_string(4 + below(4)) + "]" : "c20"; break;
                default: s += "r" + std::to_string(below(2)); break;
            }
            return s + swizzles[below(5)];
        };
        text += "mov r0, v1\nmov r1, v3\n";
        for (int i = 0; i < 10; ++i) {
            std::string dest = outputs[below(9)];
            if (dest.find('.') == std::string::npos) dest += masks[below(5)];
            if (below(3) == 0)
                text += std::string(oneSource[below(6)]) + " " + dest + ", " + source() + "\n";
            else if (below(4) == 0)
                text += "mad " + dest + ", " + source() + ", " + source() + ", " + source() + "\n";
            else
                text += std::string(twoSource[below(9)]) + " " + dest + ", " + source() + ", " + source() + "\n";
        }

        // Four matrices near the identity for the bones (at 0, 4, 8, 12;
        // rows 4-7 past each also read as the program's data), and random
        // data in c16-c23.
        for (int m = 0; m < 4; ++m)
            for (int row = 0; row < 4; ++row)
                for (int col = 0; col < 4; ++col)
                    constants[4 * m + row][col] = (row == col ? 1.0f : 0.0f) + 0.15f * u(rng);
        for (int r = 16; r < 24; ++r)
            for (float& f : constants[r]) f = 2.0f * u(rng);

        // The vertices: inside the view volume, or now and then past its
        // sides or its near and far planes (the draw then takes the clipper).
        const int crossing = below(4) == 0 ? 1 + int(below(2)) : 0;
        vertexCount = 45 + below(20);  // whole groups and a part
        vertices.resize(size_t(vertexCount) * stride);
        for (uint32_t k = 0; k < vertexCount; ++k) {
            uint8_t* v = vertices.data() + size_t(k) * stride;
            for (uint32_t b = 0; b < stride; ++b) v[b] = uint8_t(rng());
            for (uint32_t r = 0; r < 6; ++r) {
                uint8_t* e = v + offsets[r];
                if (r == 2) {  // the bone: 0, 4, 8 or 12, the rest random
                    e[0] = uint8_t(4 * below(4));
                    continue;
                }
                if (types[r] > VSDT_FLOAT4) continue;  // colours, bytes and shorts: the random bytes
                for (uint32_t q = 0; q <= types[r]; ++q) {
                    float f = 1.5f * u(rng);
                    if (r == 0) {
                        const float reach = crossing == 1 ? 1.5f : 0.6f;
                        f = q < 2 ? reach * u(rng) : q == 2 ? (crossing == 2 ? 1.4f * u(rng) : 0.2f + 0.6f * unit(rng)) : 1.0f;
                    }
                    std::memcpy(e + 4 * q, &f, 4);
                }
            }
        }
        // Now and then one bone for every vertex (each group's lanes then
        // read its rows alike), and a row of the bones' matrices defined by
        // the program itself (which relative reads take over the device's).
        if (relative && below(3) == 0) {
            const uint8_t bone = uint8_t(4 * below(4));
            for (uint32_t k = 0; k < vertexCount; ++k) vertices[size_t(k) * stride + offsets[2]] = bone;
        }
        if (relative && below(3) == 0) text += "def c" + std::to_string(below(16)) + ", 0.75, -0.5, 0.25, 1.25\n";
    }
};

TEST_F(ProgramMapTest, OnePassMapDrawsWhatTheRecordsDraw)
{
    texture = texelTexture();
    ASSERT_NE(texture, nullptr);

    std::mt19937 rng(20261216u);
    auto below = [&](uint32_t n) { return uint32_t(rng() % n); };
    const uint64_t mappedBefore = programVertexMapDraws();
    int drew = 0;
    for (int trial = 0; trial < 150; ++trial) {
        SCOPED_TRACE(trial);
        const RandomCase rc(rng);
        SCOPED_TRACE(rc.text);
        const std::vector<uint32_t> tokens = vstest::assemble(rc.text);
        ASSERT_FALSE(tokens.empty());
        uint32_t handle = 0;
        ASSERT_EQ(device->createVertexShader(rc.decl.data(), tokens.data(), &handle, USAGE_SOFTWAREPROCESSING), OK);
        ASSERT_EQ(device->setVertexShader(handle), OK);
        ASSERT_EQ(device->setVertexShaderConstant(0, rc.constants, 24), OK);

        // A viewport of its own size, place and depth range.
        const uint32_t vx = below(16), vy = below(16);
        const Viewport viewport{vx, vy, 24 + below(W - 23 - vx), 24 + below(H - 23 - vy), 0.1f * float(below(3)),
                                0.7f + 0.1f * float(below(4))};
        ASSERT_EQ(device->setViewport(&viewport), OK);
        device->setRenderState(RS_ZENABLE, ZB_TRUE);
        device->setRenderState(RS_ZFUNC, CMP_LESSEQUAL);
        device->setRenderState(RS_CULLMODE, 1 + below(3));
        device->setRenderState(RS_SHADEMODE, below(4) ? SHADE_GOURAUD : SHADE_FLAT);
        device->setRenderState(RS_SPECULARENABLE, below(2));
        // Vertex fog from the program, table fog (each vertex's factor 1), or none.
        const uint32_t fog = below(3);
        device->setRenderState(RS_FOGENABLE, fog != 0);
        device->setRenderState(RS_FOGCOLOR, 0xFF8040C0u);
        device->setRenderState(RS_FOGTABLEMODE, fog == 2 ? FOG_LINEAR : FOG_NONE);
        const float fogStart = 0.2f, fogEnd = 0.9f;
        device->setRenderState(RS_FOGSTART, floatBits(fogStart));
        device->setRenderState(RS_FOGEND, floatBits(fogEnd));
        const bool textured = below(3) != 0;
        device->setTexture(0, textured ? texture : nullptr);
        device->setTextureStageState(0, TSS_COLOROP, textured ? TOP_MODULATE : TOP_SELECTARG2);
        device->setTextureStageState(0, TSS_COLORARG1, TA_TEXTURE);
        device->setTextureStageState(0, TSS_COLORARG2, TA_DIFFUSE);
        device->setTextureStageState(0, TSS_ALPHAOP, TOP_SELECTARG2);
        device->setTextureStageState(0, TSS_ALPHAARG2, TA_DIFFUSE);
        device->setTextureStageState(0, TSS_TEXCOORDINDEX, below(2));
        device->setTextureStageState(0, TSS_MAGFILTER, TEXF_POINT);
        device->setTextureStageState(0, TSS_MINFILTER, TEXF_POINT);

        std::vector<uint16_t> indices;
        const bool indexed = below(2) == 0;
        if (indexed)
            for (uint32_t k = 0; k < 3 * 20; ++k) indices.push_back(uint16_t(below(rc.vertexCount)));
        const uint32_t triangles = indexed ? 20 : rc.vertexCount / 3;

        const Picture general = draw(false, 0, rc.vertices, rc.stride, indices, triangles);
        // Sixteen lanes where the processor has AVX-512, eight where it has
        // AVX2, eight plain lanes anywhere.
        for (uint32_t lanes : {16u, 8u, 1u}) {
            SCOPED_TRACE("lanes " + std::to_string(lanes));
            const Picture mapped = draw(true, lanes, rc.vertices, rc.stride, indices, triangles);
            ASSERT_EQ(mapped.colour, general.colour);
            ASSERT_EQ(mapped.depth, general.depth);
        }
        bool anyPixel = false;
        for (size_t i = 0; i < general.colour.size() && !anyPixel; i += 4)
            anyPixel = (general.colour[i] | general.colour[i + 1] << 8 | general.colour[i + 2] << 16) != 0x102030;
        drew += anyPixel;
        ASSERT_EQ(device->setVertexShader(kLitFvf), OK);
        ASSERT_EQ(device->deleteVertexShader(handle), OK);
    }
    EXPECT_GT(drew, 100);                                  // most trials drew something
    EXPECT_GT(programVertexMapDraws() - mappedBefore, 200u);  // and most mapped in one pass
}

// The map itself, float for float, against the general way written out:
// the declaration's fetch, run() into a fresh record, the clipper's view
// test and its mapping of a vertex it leaves alone. Random attribute lists
// take every float of the compact vertex; vertices outside must be told.
TEST(ProgramMap, EveryFloatOfTheCompactVertexIsTheRecordsOwn)
{
    std::mt19937 rng(20261217u);
    auto below = [&](uint32_t n) { return uint32_t(rng() % n); };
    auto saturate = [](float v) { return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f; };
    for (int trial = 0; trial < 300; ++trial) {
        SCOPED_TRACE(trial);
        const RandomCase rc(rng);
        SCOPED_TRACE(rc.text);
        const std::unique_ptr<VertexProgram> program = vstest::compile(rc.text);
        ASSERT_NE(program, nullptr);
        float constants[kMaxVertexShaderConst][4] = {};
        std::memcpy(constants, rc.constants, sizeof rc.constants);

        ProgramVertexMap map;
        for (uint32_t r = 0; r < 6; ++r) map.elements[r] = ProgramVertexMap::Element{r, rc.types[r], rc.offsets[r]};
        map.elementCount = 6;
        map.stride = rc.stride;
        map.vertexSize = rc.size;
        map.constants = constants;
        map.fogOne = below(2) == 0;
        map.vpX = float(below(40)), map.vpY = float(below(40)), map.vpW = float(64 + below(1200));
        map.vpH = float(48 + below(700)), map.minZ = 0.25f * float(below(2)), map.zRange = 1.0f - map.minZ;
        map.attrCount = int(below(12));
        for (int a = 0; a < map.attrCount; ++a) map.attrFloats[a] = uint16_t(4 + below(42));

        // The general way, vertex by vertex.
        const size_t floats = 4 + size_t(map.attrCount);
        std::vector<float> expected(rc.vertexCount * floats);
        bool anyOutside = false;
        for (uint32_t k = 0; k < rc.vertexCount; ++k) {
            const uint8_t* v = rc.vertices.data() + size_t(k) * rc.stride;
            float regs[16][4];
            for (auto& r : regs) r[0] = r[1] = r[2] = 0.0f, r[3] = 1.0f;
            for (uint32_t r = 0; r < 6; ++r) {
                const uint8_t* e = v + rc.offsets[r];
                switch (rc.types[r]) {
                    case VSDT_COLOR:
                        regs[r][0] = float(e[2]) / 255.0f, regs[r][1] = float(e[1]) / 255.0f;
                        regs[r][2] = float(e[0]) / 255.0f, regs[r][3] = float(e[3]) / 255.0f;
                        break;
                    case VSDT_UBYTE4:
                        for (int q = 0; q < 4; ++q) regs[r][q] = float(e[q]);
                        break;
                    case VSDT_SHORT2:
                    case VSDT_SHORT4:
                        for (int q = 0; q < (rc.types[r] == VSDT_SHORT2 ? 2 : 4); ++q) {
                            int16_t h;
                            std::memcpy(&h, e + 2 * q, 2);
                            regs[r][q] = float(h);
                        }
                        break;
                    default: std::memcpy(regs[r], e, 4 * (rc.types[r] + 1)); break;
                }
            }
            VertexStageOutput o{};
            o.position[3] = 1.0f;
            o.fog = 1.0f;
            program->run(regs, constants, &o);
            if (map.fogOne) o.fog = 1.0f;
            const float* p = o.position;
            const float w = p[3];
            if (!(std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]) && std::isfinite(w)) ||
                p[0] < -w || p[0] > w || p[1] < -w || p[1] > w || p[2] < 0.0f || p[2] > w) {
                anyOutside = true;
                continue;
            }
            const float inv = w != 0.0f ? 1.0f / w : 1.0f;
            float* out = &expected[k * floats];
            out[0] = map.vpX + (1.0f + p[0] * inv) * map.vpW * 0.5f;
            out[1] = map.vpY + (1.0f - p[1] * inv) * map.vpH * 0.5f;
            out[2] = map.minZ + saturate(p[2] * inv) * map.zRange;
            out[3] = inv;
            for (int a = 0; a < map.attrCount; ++a) {
                const int f = map.attrFloats[a];
                out[4 + a] = f < 8 ? saturate(o.diffuse[f - 4]) : f < 12 ? saturate(o.specular[f - 8])
                             : f == 12 ? saturate(o.fog) : f == 13 ? 0.0f : o.tex[(f - 14) / 4][(f - 14) % 4];
            }
        }
        for (uint32_t lanes : {16u, 8u, 1u}) {
            SCOPED_TRACE("lanes " + std::to_string(lanes));
            setVertexProgramLanesForTest(lanes);
            ASSERT_TRUE(map.prepare(program.get()));
            std::vector<float> mapped(rc.vertexCount * floats, -7.0f);
            const uint32_t code = map.mapRun(rc.vertices.data(), rc.vertexCount, mapped.data(), floats);
            setVertexProgramLanesForTest(0);
            ASSERT_EQ(code != 0, anyOutside);
            if (anyOutside) continue;
            for (size_t i = 0; i < mapped.size(); ++i) {
                uint32_t x, y;
                std::memcpy(&x, &expected[i], 4);
                std::memcpy(&y, &mapped[i], 4);
                // Any two not-a-numbers count as the same result.
                if (!(std::isnan(expected[i]) && std::isnan(mapped[i]))) {
                    ASSERT_EQ(x, y) << "vertex " << i / floats << ", float " << i % floats;
                }
            }
        }
    }
}

}  // namespace

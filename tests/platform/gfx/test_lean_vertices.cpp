// The lean vertex path (transform, lighting and the viewport fused for common
// states) against the general vertex stage: random vertex formats,
// transforms, lights, material sources, fog and texture transforms, and
// random triangles, some of them crossing the view volume; the pictures and
// depth buffers must be identical.
#include <random>
#include <vector>

#include "gfx_fixture.h"
#include "platform/gfx/device_internal.h"

using namespace gfxtest;

namespace {

// The raw bytes of one drawn frame, compared whole between two paths. The depth bytes stay empty
// when there is no depth surface or it refuses to lock.
struct Picture {
    std::vector<uint8_t> colour, depth;
};

// The switch for the lean path and its lane count are set through free functions, not through the
// device, so they outlive a test's device and have to be put back by the fixture.
class LeanVertexTest : public GfxTest {
protected:
    // Runs after a failed ASSERT too, so a test that stops halfway leaves the path on and sixteen
    // lanes chosen for the next one. The texture goes before the base fixture takes down its own
    // objects.
    void TearDown() override
    {
        setLeanVertexPathEnabled(true);
        setLeanVertexLanes(16);
        if (texture) texture->release();
        GfxTest::TearDown();
    }

    // Draws one frame through the chosen path and reads it back. Beyond the vertex format, the
    // states are those the caller has set, so two calls with the same vertices differ in the path
    // alone. It returns a value, so it checks with EXPECT: ASSERT works only in functions
    // returning void.
    Picture draw(bool lean, int lanes, const std::vector<uint8_t>& vertices, uint32_t fvf, uint32_t stride,
                 const std::vector<uint16_t>& indices, uint32_t triangles)
    {
        setLeanVertexPathEnabled(lean);
        setLeanVertexLanes(lanes);
        // The tests look for this background, 0x102030, to tell whether a draw changed any pixel.
        clearTo(0xFF102030u);
        device->setVertexShader(fvf);
        drawList(vertices, stride, indices, triangles);
        Picture p;
        Surface* back = nullptr;
        EXPECT_EQ(device->getBackBuffer(0, 0, &back), OK);
        p.colour = surfaceBytes(back);
        Surface* depth = nullptr;
        if (device->getDepthStencilSurface(&depth) == OK && depth) {
            LockedRect lr{};
            // A trial lock finds out whether the depth surface can be read at all. It is undone at
            // once, before surfaceBytes reads the surface.
            if (depth->lockRect(&lr, nullptr, LOCK_READONLY) == OK) {
                depth->unlockRect();
                p.depth = surfaceBytes(depth);
            } else {
                depth->release();
            }
        }
        return p;
    }

    // Created by each test and released in TearDown, so that leaving a test early still frees it.
    Texture* texture = nullptr;
};

// Identity with up to 0.4 added to or taken from each entry of the 3x3 part, so the diagonal stays
// between 0.6 and 1.4. The last column is left at 0, 0, 0, 1, so w is not changed by this matrix.
Matrix randomAffine(std::mt19937& rng)
{
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    Matrix m = identity();
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) m.m[i][j] = (i == j ? 1.0f : 0.0f) + 0.4f * u(rng);
    // Vectors are rows multiplied from the left, so the translation stands in row 3; it moves a
    // point by at most 0.3 on each axis.
    for (int j = 0; j < 3; ++j) m.m[3][j] = 0.3f * u(rng);
    return m;
}

// Each trial sets up random states and vertices, draws them the general way as the reference, then
// repeats the draw with four, eight and sixteen lanes and compares bytes. Counters at the end make
// sure that the comparison really met the lean path and did not pass on empty pictures.
TEST_F(LeanVertexTest, LeanPathDrawsWhatTheGeneralStageDraws)
{
    texture = texelTexture();
    ASSERT_NE(texture, nullptr);

    // The fixed seed repeats the same trials on each run with a given library. A call to rng added
    // or removed anywhere in the loop shifts every later choice, and with it the totals checked at
    // the end.
    std::mt19937 rng(1234);
    // These counters keep running from draw to draw, so only the difference from the values at the
    // start counts for this test.
    const uint64_t leanDrawsBefore = leanVertexDraws(), eightBefore = leanVertexWideDraws(8),
                   sixteenBefore = leanVertexWideDraws(16);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f), pos(0.0f, 1.0f);
    int leanable = 0;
    for (int trial = 0; trial < 120; ++trial) {
        SCOPED_TRACE(trial);
        // The vertex format.
        const bool normal = rng() % 4 != 0, diffuse = rng() % 2 == 0, specular = rng() % 3 == 0;
        const uint32_t texSets = rng() % 3;
        uint32_t fvf = FVF_XYZ | (normal ? FVF_NORMAL : 0u) | (diffuse ? FVF_DIFFUSE : 0u) |
                       (specular ? FVF_SPECULAR : 0u) | (texSets << FVF_TEXCOUNT_SHIFT);
        // Must agree with the format bits above and with the order of writing below. Position,
        // normal, diffuse and two texture sets give 12 + 12 + 4 + 16 = 44 bytes.
        const uint32_t stride = 12 + (normal ? 12 : 0) + (diffuse ? 4 : 0) + (specular ? 4 : 0) + 8 * texSets;

        // The states.
        const Matrix world = randomAffine(rng);
        device->setTransform(TS_WORLD, &world);
        Matrix view = randomAffine(rng);
        // Replaces the random z translation, which moves the mesh forward to a depth around 1.8,
        // inside the range that both projections below show.
        view.m[3][2] = 1.8f;
        device->setTransform(TS_VIEW, &view);
        Matrix proj{};
        const bool perspective = rng() % 3 != 0;
        if (perspective) {
            // Clip z is 1.2 z - 0.6 and w is z, so the near plane lies at z = 0.5 and the far
            // plane at z = 3. A point at 1.8 gets the depth 1.56 / 1.8, about 0.87.
            proj.m[0][0] = 1.5f, proj.m[1][1] = 1.5f, proj.m[2][2] = 1.2f, proj.m[2][3] = 1.0f, proj.m[3][2] = -0.6f;
        } else {
            proj = identity();
            // Without perspective w stays 1 and the depth is 0.2 z, so view depths from 0 to 5 are
            // visible and 1.8 becomes 0.36.
            proj.m[2][2] = 0.2f, proj.m[3][2] = 0.0f;
        }
        device->setTransform(TS_PROJECTION, &proj);
        const bool lighting = rng() % 4 != 0;
        device->setRenderState(RS_LIGHTING, lighting);
        // Specular is switched on in unlit trials alone. The short circuit also skips the rng call
        // when lighting is on.
        device->setRenderState(RS_SPECULARENABLE, !lighting && rng() % 2);
        device->setRenderState(RS_NORMALIZENORMALS, rng() % 2);
        device->setRenderState(RS_COLORVERTEX, rng() % 4 != 0);
        // The sources are picked without regard to the vertex format, so a trial can name a colour
        // its vertices do not carry; both paths have to settle that alike.
        device->setRenderState(RS_DIFFUSEMATERIALSOURCE, rng() % 3);
        device->setRenderState(RS_AMBIENTMATERIALSOURCE, rng() % 3);
        device->setRenderState(RS_EMISSIVEMATERIALSOURCE, rng() % 3);
        device->setRenderState(RS_AMBIENT, uint32_t(rng()));
        device->setRenderState(RS_ZENABLE, ZB_TRUE);
        device->setRenderState(RS_ZFUNC, CMP_LESSEQUAL);
        device->setRenderState(RS_CULLMODE, 1 + rng() % 3);
        device->setRenderState(RS_SHADEMODE, rng() % 4 ? SHADE_GOURAUD : SHADE_FLAT);
        // Table-less fog takes the specular alpha.
        device->setRenderState(RS_FOGENABLE, rng() % 3 == 0);
        device->setRenderState(RS_FOGCOLOR, 0xFF8040C0u);
        device->setRenderState(RS_FOGTABLEMODE, FOG_NONE);
        device->setRenderState(RS_FOGVERTEXMODE, FOG_NONE);
        Material m{};
        m.diffuse = ColorValue{pos(rng), pos(rng), pos(rng), pos(rng)};
        m.ambient = ColorValue{pos(rng), pos(rng), pos(rng), 1.0f};
        m.emissive = ColorValue{0.2f * pos(rng), 0.2f * pos(rng), 0.2f * pos(rng), 0.0f};
        device->setMaterial(&m);
        // Between 0 and 3 lights are on, yet the loop visits four slots, because lights enabled by
        // the trial before must be switched off. With 2, slots 0 and 1 go on and slots 2 and 3 go
        // off.
        const int lights = int(rng() % 4);
        for (int i = 0; i < 4; ++i) {
            Light l{};
            // Now and then a point light, which the lean path leaves alone.
            l.type = rng() % 10 == 0 ? LIGHT_POINT : LIGHT_DIRECTIONAL;
            l.diffuse = ColorValue{pos(rng), pos(rng), pos(rng), 1.0f};
            l.ambient = ColorValue{0.3f * pos(rng), 0.3f * pos(rng), 0.3f * pos(rng), 1.0f};
            l.direction = Vector3{u(rng), u(rng), u(rng)};
            l.position = Vector3{u(rng), u(rng), u(rng)};
            l.range = 100.0f;
            l.attenuation0 = 1.0f;
            device->setLight(uint32_t(i), &l);
            device->lightEnable(uint32_t(i), i < lights);
        }
        // A texture is used only when the vertices have coordinates for it. Otherwise the stage
        // passes the diffuse colour through, and the null binding undoes that of an earlier trial.
        const bool textured = texSets > 0 && rng() % 2;
        device->setTexture(0, textured ? texture : nullptr);
        device->setTextureStageState(0, TSS_COLOROP, textured ? TOP_MODULATE : TOP_SELECTARG2);
        device->setTextureStageState(0, TSS_COLORARG1, TA_TEXTURE);
        device->setTextureStageState(0, TSS_COLORARG2, TA_DIFFUSE);
        device->setTextureStageState(0, TSS_ALPHAOP, TOP_SELECTARG2);
        device->setTextureStageState(0, TSS_ALPHAARG2, TA_DIFFUSE);
        device->setTextureStageState(0, TSS_TEXCOORDINDEX, texSets > 1 ? rng() % 2 : 0);
        device->setTextureStageState(0, TSS_TEXTURETRANSFORMFLAGS, rng() % 3 == 0 ? TTFF_COUNT2 : TTFF_DISABLE);
        Matrix tt = randomAffine(rng);
        device->setTransform(TS_TEXTURE0, &tt);
        device->setTextureStageState(0, TSS_MAGFILTER, TEXF_POINT);
        device->setTextureStageState(0, TSS_MINFILTER, TEXF_POINT);

        // The vertices: inside the view volume, or now and then past it.
        // Crossing: 1 past the sides, 2 past the near and far planes alone.
        const int crossing = rng() % 3 == 0 ? 1 + int(rng() % 2) : 0;
        // Whole groups of sixteen and of eight, and a few over them (a last
        // group of fewer lanes).
        const uint32_t vertexCount = 39 + 3 * uint32_t(rng() % 8);
        // The count is a multiple of three from 39 to 60, so an unindexed draw uses each vertex
        // once. 39 leaves seven over after groups of sixteen or eight, while 48 leaves none.
        std::vector<uint8_t> vertices(size_t(vertexCount) * stride);
        for (uint32_t k = 0; k < vertexCount; ++k) {
            std::vector<float> f;
            // Crossing 1 widens x and y to 1.6 and keeps z within 0.5; crossing 2 narrows x and y
            // to 0.2 and lets z reach 1.6, so that the near and far planes are tried without the
            // sides.
            const float reach = crossing == 1 ? 1.6f : crossing == 2 ? 0.2f : 0.4f, depth = crossing == 2 ? 1.6f : 0.5f;
            f.insert(f.end(), {reach * u(rng), reach * u(rng), depth * u(rng)});
            if (normal) f.insert(f.end(), {u(rng), u(rng), u(rng)});
            uint8_t* out = vertices.data() + size_t(k) * stride;
            std::memcpy(out, f.data(), f.size() * 4);
            size_t at = f.size() * 4;
            // Diffuse comes before specular in the vertex. Both are random words, so one loop
            // writes whichever of them the format has.
            for (int c = 0; c < int(diffuse) + int(specular); ++c, at += 4) {
                const uint32_t colour = uint32_t(rng());
                std::memcpy(out + at, &colour, 4);
            }
            for (uint32_t t = 0; t < 2 * texSets; ++t, at += 4) {
                const float tc = 2.0f * u(rng);
                std::memcpy(out + at, &tc, 4);
            }
        }
        std::vector<uint16_t> indices;
        const bool indexed = rng() % 2 == 0;
        // Sixty random picks for twenty triangles: some vertices are shared, some may go unused,
        // and a triangle may name one vertex twice.
        if (indexed)
            for (uint32_t k = 0; k < 3 * 20; ++k) indices.push_back(uint16_t(rng() % vertexCount));
        const uint32_t triangles = indexed ? 20 : vertexCount / 3;

        const Picture general = draw(false, 8, vertices, fvf, stride, indices, triangles);
        // Four lanes (SSE), eight where the processor has AVX2 and sixteen
        // where it has AVX-512.
        // (Before each, the vertices one place round drawn the general way,
        // so that a compact vertex the lean path failed to write would not
        // hold the right one from the draw before.)
        std::vector<uint8_t> rotated(vertices.begin() + stride, vertices.end());
        // The first vertex moves to the end, so slot k now holds vertex k + 1 while count, stride
        // and indices stay valid.
        rotated.insert(rotated.end(), vertices.begin(), vertices.begin() + stride);
        for (int lanes : {4, 8, 16}) {
            SCOPED_TRACE(lanes);
            draw(false, 8, rotated, fvf, stride, indices, triangles);
            const Picture lean = draw(true, lanes, vertices, fvf, stride, indices, triangles);
            // The match is byte for byte, with no tolerance. A difference ends the test, and the
            // traces name the trial and the lane count.
            ASSERT_EQ(lean.colour, general.colour);
            ASSERT_EQ(lean.depth, general.depth);
        }
        // The bytes of a pixel run blue, green, red, alpha from the lowest address; the first
        // three are joined and compared with the background, and alpha is left out.
        bool anyPixel = false;
        for (size_t i = 0; i < general.colour.size() && !anyPixel; i += 4)
            anyPixel = (general.colour[i] | general.colour[i + 1] << 8 | general.colour[i + 2] << 16) != 0x102030;
        // Counts the trials whose general picture changed at least one pixel, whichever path could
        // take them.
        leanable += anyPixel;
    }
    EXPECT_GT(leanable, 60);                            // most trials drew something
    // Each of the 120 trials draws three times with the path switched on, 360 draws in all. The
    // bound of 80 leaves room for point lights and vertices outside the view volume, which go to
    // the general stage.
    EXPECT_GT(leanVertexDraws() - leanDrawsBefore, 80u);  // and many through the lean path
    // The wide counters are checked only where the processor has the instructions; elsewhere the
    // pictures still had to match at each requested lane count.
    if (__builtin_cpu_supports("avx2")) {
        EXPECT_GT(leanVertexWideDraws(8) - eightBefore, 40u);
    }
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq") && __builtin_cpu_supports("avx512vl")) {
        EXPECT_GT(leanVertexWideDraws(16) - sixteenBefore, 40u);
    }
}

// A skinned mesh drawn by the processor skinning path keeps its blend weights
// (and maybe an index word) in every vertex while vertex blending is off:
// the lean path takes it and draws what the general stage draws. With
// indexed blending on, the indices choose matrices, and the general stage
// draws it.
TEST_F(LeanVertexTest, WeightsWithBlendingOffTakeTheLeanPath)
{
    texture = texelTexture();
    ASSERT_NE(texture, nullptr);
    // One vertex layout with its blend state, and whether the lean counter should move for it.
    struct Case {
        uint32_t position;  // FVF_XYZB1..FVF_XYZB4
        bool indexWord;     // the last beta four index bytes
        bool indexedBlend;  // RS_INDEXEDVERTEXBLENDENABLE
        bool lean;          // whether the lean path takes it
    };
    const Case cases[] = {
        {FVF_XYZB1, false, false, true}, {FVF_XYZB2, false, false, true}, {FVF_XYZB4, true, false, true},
        {FVF_XYZB3, false, false, true}, {FVF_XYZB4, true, true, false},
    };
    std::mt19937 rng(77);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f), pos(0.0f, 1.0f);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "position " << c.position << " index word " << c.indexWord
                                        << " indexed blend " << c.indexedBlend);
        const int betas = int(c.position - FVF_XYZ) / 2;
        const uint32_t fvf = c.position | (c.indexWord ? FVF_LASTBETA_UBYTE4 : 0u) | FVF_NORMAL | FVF_DIFFUSE |
                             (1u << FVF_TEXCOUNT_SHIFT);
        const uint32_t stride = 12 + 4 * uint32_t(betas) + 12 + 4 + 8;
        // The vertices stay inside the view volume (a draw with one outside
        // leaves the lean path).
        const Matrix world = identity();
        device->setTransform(TS_WORLD, &world);
        // Other blend matrices that would move the vertices if they were used.
        for (uint32_t i = 1; i < 4; ++i) {
            Matrix other = randomAffine(rng);
            device->setTransform(TransformState(TS_WORLD + i), &other);
        }
        Matrix view = randomAffine(rng);
        view.m[3][2] = 1.8f;
        device->setTransform(TS_VIEW, &view);
        Matrix proj{};
        proj.m[0][0] = 1.5f, proj.m[1][1] = 1.5f, proj.m[2][2] = 1.2f, proj.m[2][3] = 1.0f, proj.m[3][2] = -0.6f;
        device->setTransform(TS_PROJECTION, &proj);
        // Blending is off in each case. The last two entries of the table that use an index word
        // differ in the indexed state alone, which decides whether the lean path takes the draw.
        device->setRenderState(RS_VERTEXBLEND, VBF_DISABLE);
        device->setRenderState(RS_INDEXEDVERTEXBLENDENABLE, c.indexedBlend);
        device->setRenderState(RS_LIGHTING, 1);
        device->setRenderState(RS_COLORVERTEX, 1);
        device->setRenderState(RS_DIFFUSEMATERIALSOURCE, MCS_COLOR1);
        device->setRenderState(RS_AMBIENT, 0xFF303030u);
        device->setRenderState(RS_ZENABLE, ZB_TRUE);
        device->setRenderState(RS_ZFUNC, CMP_LESSEQUAL);
        device->setRenderState(RS_CULLMODE, CULL_NONE);
        Material m{};
        m.diffuse = ColorValue{1.0f, 1.0f, 1.0f, 1.0f};
        m.ambient = ColorValue{0.5f, 0.5f, 0.5f, 1.0f};
        device->setMaterial(&m);
        for (uint32_t i = 0; i < 2; ++i) {
            Light l{};
            l.type = LIGHT_DIRECTIONAL;
            l.diffuse = ColorValue{pos(rng), pos(rng), pos(rng), 1.0f};
            l.direction = Vector3{u(rng), u(rng), u(rng)};
            device->setLight(i, &l);
            device->lightEnable(i, true);
        }
        device->setTexture(0, texture);
        device->setTextureStageState(0, TSS_COLOROP, TOP_MODULATE);
        device->setTextureStageState(0, TSS_COLORARG1, TA_TEXTURE);
        device->setTextureStageState(0, TSS_COLORARG2, TA_DIFFUSE);
        device->setTextureStageState(0, TSS_ALPHAOP, TOP_SELECTARG2);
        device->setTextureStageState(0, TSS_ALPHAARG2, TA_DIFFUSE);
        device->setTextureStageState(0, TSS_TEXCOORDINDEX, 0);
        device->setTextureStageState(0, TSS_TEXTURETRANSFORMFLAGS, TTFF_DISABLE);

        // Three groups of sixteen, six of eight or twelve of four, with no partial group, and
        // sixteen triangles.
        const uint32_t vertexCount = 48;
        std::vector<uint8_t> vertices(size_t(vertexCount) * stride);
        for (uint32_t k = 0; k < vertexCount; ++k) {
            uint8_t* out = vertices.data() + size_t(k) * stride;
            std::vector<float> f = {0.3f * u(rng), 0.3f * u(rng), 0.3f * u(rng)};
            for (int b = 0; b < betas; ++b) f.push_back(pos(rng));
            f.insert(f.end(), {u(rng), u(rng), u(rng)});
            std::memcpy(out, f.data(), f.size() * 4);
            if (c.indexWord) {
                // Matrix indices 1 to 3, in the last beta.
                const uint32_t word = 0x00030201u;
                // Written after the floats are copied, since it replaces the last random weight.
                // In memory the bytes are 1, 2, 3, 0.
                std::memcpy(out + 12 + 4 * (betas - 1), &word, 4);
            }
            size_t at = f.size() * 4;
            const uint32_t colour = uint32_t(rng()) | 0xFF000000u;
            std::memcpy(out + at, &colour, 4);
            at += 4;
            for (int t = 0; t < 2; ++t, at += 4) {
                const float tc = 2.0f * u(rng);
                std::memcpy(out + at, &tc, 4);
            }
        }
        const Picture general = draw(false, 8, vertices, fvf, stride, {}, vertexCount / 3);
        for (int lanes : {4, 8, 16}) {
            SCOPED_TRACE(lanes);
            // Read again before each draw, so that the check below speaks of this draw and not of
            // an earlier lane count.
            const uint64_t before = leanVertexDraws();
            const Picture lean = draw(true, lanes, vertices, fvf, stride, {}, vertexCount / 3);
            EXPECT_EQ(leanVertexDraws() > before, c.lean);
            ASSERT_EQ(lean.colour, general.colour);
            ASSERT_EQ(lean.depth, general.depth);
        }
        bool anyPixel = false;
        for (size_t i = 0; i < general.colour.size() && !anyPixel; i += 4)
            anyPixel = (general.colour[i] | general.colour[i + 1] << 8 | general.colour[i + 2] << 16) != 0x102030;
        // Two untouched backgrounds would also be equal, so each case has to show at least one
        // drawn pixel.
        EXPECT_TRUE(anyPixel);
    }
}

}  // namespace

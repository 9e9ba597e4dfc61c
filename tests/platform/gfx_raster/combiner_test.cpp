// The texture stage combiner: every operation and argument, modifiers,
// stage chaining, the temporary register, bump mapping, specular and fog.
#include "raster_fixture.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace gfxtest {
namespace {

// Texture factor T = (0.8, 0.4, 0.2, a 0.6), diffuse D = (0.2, 0.6, 1.0,
// a 0.4), specular P = (0.4, 0.2, 0.6, a 0.8), texture alpha 0.2. All are
// exact multiples of 1/255 * 51.
constexpr uint32_t kT = 0x99cc6633, kD = 0x663399ff, kP = 0xcc663399, kTex = 0x33ffffff;

// Fixture for the single-pixel tests. The constructor puts a one-texel texture on stage 0 and kT
// in the texture factor, while drawQuad() supplies kD and kP on the vertices, so each argument
// source has a distinct known value. GoogleTest builds a new fixture for each test, so changes to
// st last from draw to draw within a test but not beyond it.
class Combiner : public RasterTest {
protected:
    // With a single texel, the tests need not care which texture coordinates the quad carries.
    Texture tex{1, 1, FMT_A8R8G8B8};
    Combiner() {
        tex.fill(0, kTex);
        st.textures[0] = tex.view;
        st.renderStates[RS_TEXTUREFACTOR] = kT;
    }
    // Draws with stage 0 set up as given and returns the pixel.
    uint32_t draw(uint32_t colourOp, uint32_t alphaOp, uint32_t arg1 = TA_TFACTOR,
                  uint32_t arg2 = TA_DIFFUSE, uint32_t arg0 = TA_SPECULAR) {
        // Colour and alpha get the same three arguments and differ only in their operation, so one
        // call checks an operation on all four channels. Only these stage 0 entries are
        // overwritten; a test that sets up stage 0 by hand must call drawQuad() instead, or its
        // settings are lost.
        uint32_t* s = st.stageStates[0];
        s[TSS_COLOROP] = colourOp;
        s[TSS_COLORARG1] = arg1;
        s[TSS_COLORARG2] = arg2;
        // The third argument matters to TOP_MULTIPLYADD and TOP_LERP; in the other rows it is set
        // but has no part in the expected value.
        s[TSS_COLORARG0] = arg0;
        s[TSS_ALPHAOP] = alphaOp;
        s[TSS_ALPHAARG1] = arg1;
        s[TSS_ALPHAARG2] = arg2;
        s[TSS_ALPHAARG0] = arg0;
        return drawQuad();
    }
    // Draws with st exactly as the test left it. All four corners carry the same colours, so
    // interpolation cannot alter them and any inner pixel would serve; (1, 1) lies well inside the
    // first triangle.
    uint32_t drawQuad() {
        // Clearing first keeps the result of an earlier draw in the same test from being read back
        // as this one's.
        clear(0);
        RasterVertex v[4] = {vtx(0, 0, 0.5f, kD), vtx(4, 0, 0.5f, kD), vtx(0, 4, 0.5f, kD),
                             vtx(4, 4, 0.5f, kD)};
        for (auto& x : v) setSpecular(x, kP);
        // Both triangles wind the same way, so culling would treat the two halves of the quad
        // alike.
        uint32_t idx[6] = {0, 1, 2, 2, 1, 3};
        // A fatal ASSERT_TRUE would not compile here, because it returns without a value and this
        // method returns the pixel.
        EXPECT_TRUE(r.beginDraw(st));
        r.drawTriangles(v, 4, idx, 6);
        // Draws are queued, so the target may be read only after the flush.
        r.flush();
        return pixel(1, 1);
    }
};

// Takes channels in the order r, g, b, a but packs them with alpha in the top byte, as the target
// stores them. For example, (0.16, 0.24, 0.2, 0.24) rounds to 41, 61, 51, 61 and gives 0x3d293d33.
uint32_t rgba(float r, float g, float b, float a) {
    // The clamp comes before the conversion: a value above 1 would spill into the next channel's
    // bits, and converting a negative float to unsigned is undefined.
    auto q = [](float v) { return uint32_t(std::min(1.0f, std::max(0.0f, v)) * 255.0f + 0.5f); };
    return (q(a) << 24) | (q(r) << 16) | (q(g) << 8) | q(b);
}

// One operation and its result for arg1 = T, arg2 = D and arg0 = P.
struct OpRow {
    uint32_t op;
    bool alphaToo;  // the same operation is used for alpha; otherwise alpha selects arg1 (0.6)
    // Expected channels after saturation, so a sum such as 0.2 + 1.0 is entered as 1.0.
    float r, g, b, a;
};

TEST_F(Combiner, EveryOperation) {
    // Red shows how the rows are worked out, with T 0.8, D 0.2 and P 0.4. ADDSMOOTH: 0.8 + 0.2 -
    // 0.16 = 0.84. BLENDTEXTUREALPHA: 0.8 * 0.2 + 0.2 * 0.8 = 0.32; the PM form leaves arg1
    // unscaled, 0.8 + 0.2 * 0.8 = 0.96. MODULATEINVCOLOR_ADDALPHA: (1 - 0.8) * 0.2 + 0.6 = 0.64.
    // LERP: 0.4 * 0.8 + 0.6 * 0.2 = 0.44.
    const OpRow rows[] = {
        {TOP_SELECTARG1, true, 0.8f, 0.4f, 0.2f, 0.6f},
        {TOP_SELECTARG2, true, 0.2f, 0.6f, 1.0f, 0.4f},
        {TOP_MODULATE, true, 0.16f, 0.24f, 0.2f, 0.24f},
        {TOP_MODULATE2X, true, 0.32f, 0.48f, 0.4f, 0.48f},
        {TOP_MODULATE4X, true, 0.64f, 0.96f, 0.8f, 0.96f},
        {TOP_ADD, true, 1.0f, 1.0f, 1.0f, 1.0f},
        {TOP_ADDSIGNED, true, 0.5f, 0.5f, 0.7f, 0.5f},
        {TOP_ADDSIGNED2X, true, 1.0f, 1.0f, 1.0f, 1.0f},
        {TOP_SUBTRACT, true, 0.6f, 0.0f, 0.0f, 0.2f},
        {TOP_ADDSMOOTH, true, 0.84f, 0.76f, 1.0f, 0.76f},
        {TOP_BLENDDIFFUSEALPHA, true, 0.44f, 0.52f, 0.68f, 0.48f},
        {TOP_BLENDTEXTUREALPHA, true, 0.32f, 0.56f, 0.84f, 0.44f},
        {TOP_BLENDFACTORALPHA, true, 0.56f, 0.48f, 0.52f, 0.52f},
        {TOP_BLENDTEXTUREALPHAPM, true, 0.96f, 0.88f, 1.0f, 0.92f},
        {TOP_BLENDCURRENTALPHA, true, 0.44f, 0.52f, 0.68f, 0.48f},  // current is diffuse in stage 0
        {TOP_MODULATEALPHA_ADDCOLOR, false, 0.92f, 0.76f, 0.8f, 0.6f},
        {TOP_MODULATECOLOR_ADDALPHA, false, 0.76f, 0.84f, 0.8f, 0.6f},
        {TOP_MODULATEINVALPHA_ADDCOLOR, false, 0.88f, 0.64f, 0.6f, 0.6f},
        {TOP_MODULATEINVCOLOR_ADDALPHA, false, 0.64f, 0.96f, 1.0f, 0.6f},
        {TOP_MULTIPLYADD, true, 0.56f, 0.44f, 0.8f, 1.0f},
        {TOP_LERP, true, 0.44f, 0.56f, 0.52f, 0.56f},
    };
    for (const OpRow& row : rows) {
        uint32_t got = draw(row.op, row.alphaToo ? row.op : TOP_SELECTARG1);
        // The tolerance of 2 steps in 255 leaves room for rounding inside the combiner. The
        // operation goes into the message because all rows fail on this same line.
        EXPECT_TRUE(colourNear(got, rgba(row.r, row.g, row.b, row.a), 2)) << "op " << row.op;
    }
}

// The alpha operation asks for the factor's alpha, 0.6, yet 0.76 is expected there too: the dot
// product overrides whatever the alpha operation selects.
TEST_F(Combiner, DotProductReplicatesIntoAlpha) {
    // 4 * ((0.3)^2 + (-0.1)^2 + (-0.3)^2) = 0.76 in every channel.
    uint32_t got = draw(TOP_DOTPRODUCT3, TOP_SELECTARG2, TA_TFACTOR, TA_TFACTOR);
    EXPECT_TRUE(colourNear(got, rgba(0.76f, 0.76f, 0.76f, 0.76f), 2));
    // Opposite vectors saturate to zero.
    got = draw(TOP_DOTPRODUCT3, TOP_SELECTARG1, TA_TFACTOR, TA_TFACTOR | TA_COMPLEMENT);
    // Complementing turns each signed component round, 0.3 into -0.3, so the sum is -0.76 and
    // clamps to 0. Alpha must be 0 as well, although its own operation selects 0.6.
    EXPECT_TRUE(colourNear(got, 0, 1));
}

// Selecting arg1 for both colour and alpha makes the pixel equal to the argument itself, so each
// row tests how one source is fetched and modified, free of any arithmetic between arguments. With
// both modifiers on the factor, each channel becomes 1 - 0.6 = 0.4.
TEST_F(Combiner, EveryArgumentSourceAndModifier) {
    struct Row {
        uint32_t arg;
        uint32_t expect;
    } rows[] = {
        {TA_DIFFUSE, kD},
        {TA_CURRENT, kD},  // stage 0: current is the diffuse colour
        {TA_TEXTURE, kTex},
        {TA_TFACTOR, kT},
        {TA_SPECULAR, kP},
        {TA_TFACTOR | TA_COMPLEMENT, rgba(0.2f, 0.6f, 0.8f, 0.4f)},
        {TA_TFACTOR | TA_ALPHAREPLICATE, rgba(0.6f, 0.6f, 0.6f, 0.6f)},
        {TA_TFACTOR | TA_COMPLEMENT | TA_ALPHAREPLICATE, rgba(0.4f, 0.4f, 0.4f, 0.4f)},
        {TA_DIFFUSE | TA_COMPLEMENT, rgba(0.8f, 0.4f, 0.0f, 0.6f)},
    };
    for (const auto& row : rows) {
        uint32_t got = draw(TOP_SELECTARG1, TOP_SELECTARG1, row.arg);
        EXPECT_TRUE(colourNear(got, row.expect, 1)) << "arg 0x" << std::hex << row.arg;
    }
}

// Compared exactly, since the diffuse bytes should come through without any arithmetic, alpha
// included.
TEST_F(Combiner, DisabledFirstStagePassesDiffuse) {
    EXPECT_EQ(draw(TOP_DISABLE, TOP_DISABLE), kD);
}

TEST_F(Combiner, EightStagesChainThroughCurrent) {
    // Each stage adds the texture factor (8/255 grey) to the current colour.
    st.renderStates[RS_TEXTUREFACTOR] = 0x08080808;
    // Alpha just hands current on in every stage, so the diffuse alpha should still be there at
    // the end of the chain.
    for (uint32_t s = 0; s < 8; ++s) {
        st.stageStates[s][TSS_COLOROP] = TOP_ADD;
        st.stageStates[s][TSS_COLORARG1] = TA_CURRENT;
        st.stageStates[s][TSS_COLORARG2] = TA_TFACTOR;
        st.stageStates[s][TSS_ALPHAOP] = TOP_SELECTARG1;
        st.stageStates[s][TSS_ALPHAARG1] = TA_CURRENT;
    }
    // This must follow the loop, which sets stage 0 to add. Starting from diffuse would saturate
    // blue, already 255, and hide how many stages ran.
    st.stageStates[0][TSS_COLOROP] = TOP_SELECTARG2;  // start from the factor, not diffuse
    // Eight stages of 8 make 64, which is 0x40.
    EXPECT_TRUE(colourNear(drawQuad(), (kD & 0xff000000) | 0x404040, 1));
    // A disabled stage ends the chain.
    st.stageStates[4][TSS_COLOROP] = TOP_DISABLE;
    // Stages 0 to 3 remain, 4 * 8 = 32 or 0x20. Stages 5 to 7 are still set to add, so a chain
    // that merely skipped stage 4 would give 0x38.
    EXPECT_TRUE(colourNear(drawQuad(), (kD & 0xff000000) | 0x202020, 1));
}

TEST_F(Combiner, TemporaryRegisterCarriesAValueBetweenStages) {
    uint32_t* s0 = st.stageStates[0];
    uint32_t* s1 = st.stageStates[1];
    // Stage 0 writes the texture factor to temp; current stays diffuse.
    s0[TSS_COLOROP] = TOP_SELECTARG1;
    s0[TSS_COLORARG1] = TA_TFACTOR;
    s0[TSS_ALPHAOP] = TOP_SELECTARG1;
    s0[TSS_ALPHAARG1] = TA_TFACTOR;
    // The destination applies to the whole stage. If the result went to current instead, the final
    // alpha would be the factor's 0.6 and not the diffuse 0.4.
    s0[TSS_RESULTARG] = TA_TEMP;
    // Stage 1 modulates current (diffuse) by temp.
    s1[TSS_COLOROP] = TOP_MODULATE;
    s1[TSS_COLORARG1] = TA_CURRENT;
    s1[TSS_COLORARG2] = TA_TEMP;
    s1[TSS_ALPHAOP] = TOP_SELECTARG1;
    s1[TSS_ALPHAARG1] = TA_CURRENT;
    // Red is 0.2 * 0.8 = 0.16, and alpha is the untouched diffuse alpha.
    EXPECT_TRUE(colourNear(drawQuad(), rgba(0.16f, 0.24f, 0.2f, 0.4f), 2));
}

TEST_F(Combiner, SecondStageTextureAndCoordinates) {
    Texture second(2, 1, FMT_A8R8G8B8);
    // Texel 0 is green and texel 1 red, so the colour drawn tells which coordinate set was used.
    second.set(0, 0, 0, 0xff00ff00);
    second.set(0, 1, 0, 0xffff0000);
    st.textures[1] = second.view;
    uint32_t* s1 = st.stageStates[1];
    s1[TSS_COLOROP] = TOP_SELECTARG1;
    s1[TSS_COLORARG1] = TA_TEXTURE;
    s1[TSS_ALPHAOP] = TOP_SELECTARG1;
    s1[TSS_ALPHAARG1] = TA_TEXTURE;
    // Stage 0 has to stay enabled, as a disabled stage would end the chain before stage 1.
    st.stageStates[0][TSS_COLOROP] = TOP_SELECTARG1;
    st.stageStates[0][TSS_COLORARG1] = TA_DIFFUSE;
    clear(0);
    RasterVertex v[3] = {vtx(0, 0), vtx(8, 0), vtx(0, 8)};
    for (auto& x : v) {
        // If stage 1 read this set, 0.25 * 2 would land in texel 0 and the pixel would be green.
        x.tex[0][0] = 0.25f;
        x.tex[1][0] = 0.75f;  // stage 1's own coordinates pick texel 1
    }
    ASSERT_TRUE(r.beginDraw(st));
    r.drawTriangles(v, 3, nullptr, 0);
    r.flush();
    // The coordinate 0.75 is the exact centre of texel 1, so no tolerance is needed.
    EXPECT_EQ(pixel(1, 1), 0xffff0000u);
}

// Stage 1 only passes current on and never names its texture as an argument, so the halving can
// come only from stage 0's operation.
TEST_F(Combiner, PremodulateMultipliesByTheNextStagesTexture) {
    Texture second(1, 1, FMT_A8R8G8B8);
    // Grey 128/255 is about one half and alpha is full, so diffuse (0.2, 0.6, 1.0) becomes (0.1,
    // 0.3, 0.5) and alpha stays 0.4.
    second.fill(0, 0xff808080);
    st.textures[1] = second.view;
    uint32_t* s1 = st.stageStates[1];
    s1[TSS_COLOROP] = TOP_SELECTARG1;
    s1[TSS_COLORARG1] = TA_CURRENT;
    s1[TSS_ALPHAOP] = TOP_SELECTARG1;
    s1[TSS_ALPHAARG1] = TA_CURRENT;
    uint32_t got = draw(TOP_PREMODULATE, TOP_SELECTARG1, TA_DIFFUSE);
    EXPECT_TRUE(colourNear(got, rgba(0.1f, 0.3f, 0.5f, 0.4f), 2));
}

TEST_F(Combiner, BumpMappingPerturbsTheNextStage) {
    // Stage 0: a V8U8 map of (du, dv) = (1, 0); stage 1 samples texels A B C D.
    Texture bump(1, 1, FMT_V8U8);
    // The V8U8 components are signed bytes, so 127 stands for 1.0.
    bump.levels[0].view.bits[0] = 127;  // du
    bump.levels[0].view.bits[1] = 0;    // dv
    Texture env(4, 1, FMT_A8R8G8B8);
    const uint32_t colours[4] = {0xffff0000, 0xff00ff00, 0xff0000ff, 0xffffffff};
    for (uint32_t x = 0; x < 4; ++x) env.set(0, x, 0, colours[x]);
    st.textures[0] = bump.view;
    st.textures[1] = env.view;
    uint32_t* s0 = st.stageStates[0];
    s0[TSS_COLOROP] = TOP_BUMPENVMAP;
    s0[TSS_COLORARG1] = TA_TEXTURE;
    s0[TSS_COLORARG2] = TA_CURRENT;
    s0[TSS_ALPHAOP] = TOP_SELECTARG1;
    s0[TSS_ALPHAARG1] = TA_DIFFUSE;
    // Stage states are 32-bit words, so floats are stored as their bit patterns. The shift in u is
    // du * 0.5 = 0.5.
    s0[TSS_BUMPENVMAT00] = fbits(0.5f);
    s0[TSS_BUMPENVMAT11] = fbits(0.5f);
    uint32_t* s1 = st.stageStates[1];
    s1[TSS_COLOROP] = TOP_SELECTARG1;
    s1[TSS_COLORARG1] = TA_TEXTURE;
    s1[TSS_ALPHAOP] = TOP_SELECTARG1;
    s1[TSS_ALPHAARG1] = TA_TEXTURE;
    clear(0);
    RasterVertex v[3] = {vtx(0, 0), vtx(8, 0), vtx(0, 8)};
    for (auto& x : v) {
        x.tex[1][0] = 0.125f;  // texel A, moved by 0.5 to texel C
        x.tex[1][1] = 0.5f;
    }
    ASSERT_TRUE(r.beginDraw(st));
    r.drawTriangles(v, 3, nullptr, 0);
    r.flush();
    // 0.125 + 0.5 = 0.625 is the exact centre of texel 2 of 4, so the colour can be compared
    // exactly.
    EXPECT_EQ(pixel(1, 1), colours[2]);

    // With luminance: the L6V5U5 map's luminance scales the next texel.
    Texture lum(1, 1, FMT_L6V5U5);
    // Luminance fills the top six bits, above the two signed five-bit offsets. Zero offsets keep
    // the sample on texel A, so only the scaling shows.
    uint16_t texel = uint16_t(32u << 10);  // du = dv = 0, luminance 32/63
    std::memcpy(lum.levels[0].view.bits, &texel, 2);
    st.textures[0] = lum.view;
    s0[TSS_COLOROP] = TOP_BUMPENVMAPLUMINANCE;
    // A scale of 1 and an offset of 0 leave the luminance as the map gives it.
    s0[TSS_BUMPENVLSCALE] = fbits(1.0f);
    s0[TSS_BUMPENVLOFFSET] = fbits(0.0f);
    clear(0);
    ASSERT_TRUE(r.beginDraw(st));
    r.drawTriangles(v, 3, nullptr, 0);
    r.flush();
    // 32/63 of 255 is about 130, or 0x82; alpha is not scaled.
    EXPECT_TRUE(colourNear(pixel(1, 1), 0xff820000, 2));  // red scaled by 130/255
}

TEST_F(Combiner, SpecularIsAddedAfterTheStages) {
    st.renderStates[RS_SPECULARENABLE] = 1;
    uint32_t got = draw(TOP_SELECTARG1, TOP_SELECTARG1, TA_DIFFUSE);
    // Red is 0.2 + 0.4 and blue saturates at 1.0. Alpha stays at the diffuse 0.4, as the specular
    // alpha of 0.8 is not added.
    EXPECT_TRUE(colourNear(got, rgba(0.6f, 0.8f, 1.0f, 0.4f), 2));
}

// ---------------------------------------------------------------- fog

class Fog : public RasterTest {
protected:
    // Black fog over white triangles makes each colour channel equal to the fog factor times 255,
    // which is what drawAt() relies on.
    Fog() {
        st.renderStates[RS_FOGENABLE] = 1;
        st.renderStates[RS_FOGCOLOR] = 0x000000;
    }
    // Depth, rhw and vertex fog are the same at all three corners, so the factor is constant over
    // the triangle. The default vertex fog of 1.0 means no fog, so any darkening comes from the
    // table mode.
    uint32_t drawAt(float z, float rhw = 1.0f, float vertexFog = 1.0f) {
        clear(0);
        RasterVertex v[3] = {vtx(0, 0, z), vtx(8, 0, z), vtx(0, 8, z)};
        for (auto& x : v) {
            x.rhw = rhw;
            x.fog = vertexFog;
        }
        EXPECT_TRUE(r.beginDraw(st));
        r.drawTriangles(v, 3, nullptr, 0);
        r.flush();
        // The low byte is blue; with these colours any channel but alpha would do.
        return pixel(1, 1) & 255;
    }
};

// Linear fog is (end - z) / (end - start): (0.8 - 0.5) / 0.6 = 0.5, while z = 0.1 and z = 0.9 fall
// outside the range and clamp to 1 and 0. FOG_EXP gives exp(-2 * 0.5), and FOG_EXP2 squares the
// product, exp(-(1 * 0.5)^2).
TEST_F(Fog, TableFogModesByDepth) {
    struct Row {
        uint32_t mode;
        float start, end, density, z;
        float factor;
    } rows[] = {
        {FOG_LINEAR, 0.2f, 0.8f, 1.0f, 0.5f, 0.5f},
        {FOG_LINEAR, 0.2f, 0.8f, 1.0f, 0.1f, 1.0f},
        {FOG_LINEAR, 0.2f, 0.8f, 1.0f, 0.9f, 0.0f},
        {FOG_EXP, 0.0f, 1.0f, 2.0f, 0.5f, std::exp(-1.0f)},
        {FOG_EXP2, 0.0f, 1.0f, 1.0f, 0.5f, std::exp(-0.25f)},
    };
    for (const auto& row : rows) {
        st.renderStates[RS_FOGTABLEMODE] = row.mode;
        st.renderStates[RS_FOGSTART] = fbits(row.start);
        st.renderStates[RS_FOGEND] = fbits(row.end);
        st.renderStates[RS_FOGDENSITY] = fbits(row.density);
        EXPECT_NEAR(double(drawAt(row.z)), row.factor * 255.0, 1.5) << "mode " << row.mode << " z " << row.z;
    }
}

TEST_F(Fog, TableFogByEyeDepth) {
    st.tableFogUsesW = true;
    st.renderStates[RS_FOGTABLEMODE] = FOG_LINEAR;
    st.renderStates[RS_FOGSTART] = fbits(2.0f);
    st.renderStates[RS_FOGEND] = fbits(6.0f);
    // (6 - 4) / (6 - 2) = 0.5. Fog taken from z = 0.9 would lie before the start and leave the
    // pixel white, so the two sources cannot be confused.
    EXPECT_NEAR(double(drawAt(0.9f, 0.25f)), 0.5 * 255.0, 1.5);  // w = 4
}

TEST_F(Fog, VertexFogAndFogColour) {
    st.renderStates[RS_FOGCOLOR] = 0x0000ff;
    // With no table mode, the factor comes from the vertices.
    st.renderStates[RS_FOGTABLEMODE] = FOG_NONE;
    clear(0);
    RasterVertex v[3] = {vtx(0, 0), vtx(8, 0), vtx(0, 8)};
    v[0].fog = 1.0f;
    v[1].fog = 0.0f;
    v[2].fog = 1.0f;
    // White fades into blue from left (no fog) to right (all fog).
    ASSERT_TRUE(r.beginDraw(st));
    r.drawTriangles(v, 3, nullptr, 0);
    r.flush();
    EXPECT_TRUE(colourNear(pixel(0, 1), 0xffffffff, 1));
    // At x = 4 of 8 the factor is 0.5, so red and green halve while blue, full in both colours,
    // stays at 1.0.
    EXPECT_TRUE(colourNear(pixel(4, 1), rgba(0.5f, 0.5f, 1.0f, 1.0f), 2));
    // Fog off: the same vertices are not fogged.
    st.renderStates[RS_FOGENABLE] = 0;
    ASSERT_TRUE(r.beginDraw(st));
    r.drawTriangles(v, 3, nullptr, 0);
    r.flush();
    // There is no clear before this draw, so white here shows that the fogged pixel was
    // overwritten.
    EXPECT_EQ(pixel(4, 1), 0xffffffffu);
}

// ------------------------------------------- arguments an operation ignores

// Selecting one argument reads nothing of the other: whatever the unused
// argument names (the texture complemented or with its alpha replicated,
// another source, a modifier), the picture is the one drawn with it left
// plain, by the general steps and by every fused routine alike; for the
// colour and the alpha operation, with the result blended by its alpha,
// written with its alpha or tested by it.
TEST(UnusedArgument, LeavesThePictureAsItIs) {
    constexpr uint32_t w = 70, h = 12;  // rows wider than a span, and than every vector
    Rng rng{90210u};
    Texture tex(8, 4, FMT_A8R8G8B8);
    // Random texels, from a fixed seed, make colour, alpha and their complements differ, so an
    // argument read by mistake would show.
    for (auto& b : tex.levels[0].bytes) b = uint8_t(rng.next());
    std::vector<uint8_t> before(size_t(w) * h * 4);
    for (auto& b : before) b = uint8_t(rng.next());
    // The quad's corners: different colours and alphas, the texture's
    // coordinates over it a little more than once.
    const uint32_t corners[4] = {0x80ff4020u, 0x2010c0f0u, 0xf0608000u, 0x40a0a0a0u};
    // The coordinates run past both ends of the texture, so the clamped edges are drawn too.
    RasterVertex v[4] = {vtx(0, 0, 0.5f, corners[0], -0.1f, -0.2f), vtx(w, 0, 0.5f, corners[1], 1.3f, -0.2f),
                         vtx(0, h, 0.5f, corners[2], -0.1f, 1.1f), vtx(w, h, 0.5f, corners[3], 1.3f, 1.1f)};
    const uint32_t idx[6] = {0, 1, 2, 2, 1, 3};
    enum Output { kBlended, kWritten, kTested };
    struct Setting {
        bool alpha;           // the alpha operation's arguments vary, else the colour's
        uint32_t op, used;    // the operation and the argument it reads
        uint32_t other;       // what the other operation of the stage selects
    };
    const Setting settings[] = {
        {true, TOP_SELECTARG1, TA_TEXTURE, TA_TEXTURE},  // a texture passed on as it is
        {true, TOP_SELECTARG1, TA_TEXTURE, TA_DIFFUSE},
        {true, TOP_SELECTARG2, TA_TEXTURE, TA_TEXTURE},
        {true, TOP_SELECTARG1, TA_DIFFUSE, TA_TEXTURE},
        {true, TOP_SELECTARG2, TA_DIFFUSE, TA_TEXTURE},
        {false, TOP_SELECTARG1, TA_TEXTURE, TA_TEXTURE},
        {false, TOP_SELECTARG2, TA_TEXTURE, TA_DIFFUSE},
        {false, TOP_SELECTARG1, TA_DIFFUSE, TA_TEXTURE},
        {false, TOP_SELECTARG2, TA_DIFFUSE, TA_DIFFUSE},
    };
    const uint32_t unusedArgs[] = {
        TA_TEXTURE | TA_COMPLEMENT, TA_TEXTURE | TA_ALPHAREPLICATE, TA_TEXTURE | TA_COMPLEMENT | TA_ALPHAREPLICATE,
        TA_DIFFUSE | TA_COMPLEMENT, TA_CURRENT | TA_COMPLEMENT,     TA_DIFFUSE | TA_ALPHAREPLICATE,
        TA_TEXTURE,                 TA_SPECULAR,                    TA_TFACTOR | TA_COMPLEMENT,
    };
    for (const Setting& set : settings)
        for (Output out : {kBlended, kWritten, kTested})
            for (uint32_t filter : {TEXF_POINT, TEXF_LINEAR}) {
                // Each call builds its own target, state and rasteriser, so two pictures can
                // differ only through the unused argument and the pixel paths passed in.
                auto draw = [&](uint32_t unused, PixelPaths paths) {
                    Image target(w, h, FMT_A8R8G8B8);
                    std::copy(before.begin(), before.end(), target.bytes.begin());
                    PipelineState st;
                    st.renderTarget = target.view;
                    st.viewport = RasterViewport{0, 0, w, h, 0.0f, 1.0f};
                    st.textures[0] = tex.view;
                    uint32_t* rs = st.renderStates;
                    rs[RS_ZENABLE] = ZB_FALSE;
                    rs[RS_TEXTUREFACTOR] = 0x5a3c7e21u;
                    if (out == kBlended) {
                        rs[RS_ALPHABLENDENABLE] = 1;
                        rs[RS_SRCBLEND] = BLEND_SRCALPHA;
                        rs[RS_DESTBLEND] = BLEND_INVSRCALPHA;
                    } else if (out == kTested) {
                        // The corner alphas 0x80, 0x20, 0xf0 and 0x40 lie on both sides of the
                        // reference, so with diffuse alpha some pixels pass and others are
                        // rejected.
                        rs[RS_ALPHATESTENABLE] = 1;
                        rs[RS_ALPHAFUNC] = CMP_GREATER;
                        rs[RS_ALPHAREF] = 0x70;
                    }
                    uint32_t* s0 = st.stageStates[0];
                    s0[TSS_MAGFILTER] = s0[TSS_MINFILTER] = filter;
                    s0[TSS_ADDRESSU] = s0[TSS_ADDRESSV] = TADDRESS_CLAMP;
                    // Puts the argument under test in the slot the operation does not read:
                    // TOP_SELECTARG1 gives {used, unused}, TOP_SELECTARG2 gives {unused, used}.
                    const uint32_t varied[2] = {set.op == TOP_SELECTARG1 ? set.used : unused,
                                                set.op == TOP_SELECTARG1 ? unused : set.used};
                    // The stage's other operation always selects its first argument, so its inputs
                    // stay fixed while the unused one varies.
                    const uint32_t op[2] = {set.op, TOP_SELECTARG1}, other[2] = {set.other, TA_DIFFUSE};
                    const uint32_t* colour = set.alpha ? other : varied;
                    const uint32_t* alpha = set.alpha ? varied : other;
                    s0[TSS_COLOROP] = set.alpha ? op[1] : op[0];
                    s0[TSS_COLORARG1] = colour[0];
                    s0[TSS_COLORARG2] = colour[1];
                    s0[TSS_ALPHAOP] = set.alpha ? op[0] : op[1];
                    s0[TSS_ALPHAARG1] = alpha[0];
                    s0[TSS_ALPHAARG2] = alpha[1];
                    Rasteriser r(1);
                    r.setPixelPaths(paths);
                    EXPECT_TRUE(r.beginDraw(st));
                    r.drawTriangles(v, 4, idx, 6);
                    r.flush();
                    return target.bytes;
                };
                SCOPED_TRACE(::testing::Message() << (set.alpha ? "alpha" : "colour") << " op " << set.op
                                                  << " reads 0x" << std::hex << set.used << ", other 0x"
                                                  << set.other << std::dec << ", output " << int(out)
                                                  << ", filter " << filter);
                // The reference picture uses the general steps with plain diffuse in the unused
                // slot.
                const std::vector<uint8_t> want = draw(TA_DIFFUSE, PixelPaths::General);
                // Without this check, draws that wrote nothing would all match one another and the
                // test would pass.
                ASSERT_NE(want, before);
                // Each unused argument goes through the general path as well as the three others,
                // and the pictures must agree byte for byte, with no rounding tolerance.
                for (uint32_t unused : unusedArgs)
                    for (PixelPaths paths :
                         {PixelPaths::General, PixelPaths::Four, PixelPaths::Eight, PixelPaths::Sixteen})
                        EXPECT_EQ(draw(unused, paths), want)
                            << "unused 0x" << std::hex << unused << std::dec << ", paths " << int(paths);
            }
}

}  // namespace
}  // namespace gfxtest

// What happens to a shaded pixel: depth and stencil tests and writes, alpha
// test, blending, the colour write mask, and the render-target formats.
#include "raster_fixture.h"

namespace gfxtest {
namespace {

// Draws a small square through the rasteriser under chosen render states and compares the colour,
// depth or stencil left in the target with worked-out values. The usual path is to set states in
// the fixture's st, clear, draw, then read pixel (3, 3), which lies inside the square; (0, 0) lies
// outside it and shows what was left alone. Loops clear again before drawing, because values left
// by one draw would decide the next. Tests of other formats make their own Image, point st at its
// view and clear through r directly. States stay set between loop passes, but googletest builds a
// fresh fixture for each test.
class Output : public RasterTest {
protected:
    Output() {
        st.renderStates[RS_ZENABLE] = ZB_TRUE;
    }
    // Draws a 4x4 square at (2,2) with depth z and colour c.
    void square(float z, uint32_t c) { rect(2, 2, 6, 6, z, c); }
};

// Shared by the depth, stencil and alpha tests. The "new" side is the incoming depth, the stencil
// reference or the pixel's alpha; the other side is the stored depth, the stored stencil or the
// alpha reference.
struct CmpRow {
    uint32_t func;
    bool less, equal, greater;  // passes when the new value is less, equal, greater
};
const CmpRow kCmp[] = {
    {CMP_NEVER, false, false, false},  {CMP_LESS, true, false, false},
    {CMP_EQUAL, false, true, false},   {CMP_LESSEQUAL, true, true, false},
    {CMP_GREATER, false, false, true}, {CMP_NOTEQUAL, true, false, true},
    {CMP_GREATEREQUAL, false, true, true}, {CMP_ALWAYS, true, true, true},
};

TEST_F(Output, EveryDepthFunction) {
    for (const CmpRow& row : kCmp) {
        st.renderStates[RS_ZFUNC] = row.func;
        // Nearer than, equal to and behind the cleared 0.5. The middle one needs a drawn depth and
        // a cleared depth to be stored alike, or EQUAL would fail.
        const float zs[3] = {0.25f, 0.5f, 0.75f};
        const bool expect[3] = {row.less, row.equal, row.greater};
        for (int i = 0; i < 3; ++i) {
            clear(0xff000000, 0.5f);
            square(zs[i], 0xffffffff);
            EXPECT_EQ(pixel(3, 3) == 0xffffffffu, expect[i]) << "func " << row.func << " z " << zs[i];
            // A pass stores the new depth even when it is farther: GREATER with 0.75 leaves 0.75,
            // while GREATER with 0.25 fails and leaves the cleared 0.5.
            uint32_t wantDepth = quantiseDepth(FMT_D24S8, expect[i] ? zs[i] : 0.5f);
            EXPECT_EQ(depthAt(3, 3), wantDepth) << "func " << row.func << " z " << zs[i];
        }
    }
}

TEST_F(Output, DepthWriteOffAndDepthOff) {
    clear(0xff000000, 0.5f);
    // The test itself stays on: 0.25 passes against 0.5 and paints the pixel, but the stored depth
    // must not move.
    st.renderStates[RS_ZWRITEENABLE] = 0;
    square(0.25f, 0xffffffff);
    EXPECT_EQ(pixel(3, 3), 0xffffffffu);
    EXPECT_EQ(depthAt(3, 3), quantiseDepth(FMT_D24S8, 0.5f));
    st.renderStates[RS_ZWRITEENABLE] = 1;
    // Depth writes are enabled again by now, so the unchanged depth below shows that turning depth
    // off stops the writes as well as the test.
    st.renderStates[RS_ZENABLE] = ZB_FALSE;
    // The pixel is still white from the first square, so without this clear the next colour check
    // would prove nothing.
    clear(0xff000000, 0.5f);
    square(0.75f, 0xffffffff);  // behind, but no test
    EXPECT_EQ(pixel(3, 3), 0xffffffffu);
    EXPECT_EQ(depthAt(3, 3), quantiseDepth(FMT_D24S8, 0.5f));
}

TEST_F(Output, DepthBiasPullsCoplanarGeometryForward) {
    clear(0xff000000, 1.0f);
    st.renderStates[RS_ZFUNC] = CMP_LESS;
    square(0.5f, 0xffff0000);
    square(0.5f, 0xff00ff00);  // same depth, LESS fails
    EXPECT_EQ(pixel(3, 3), 0xffff0000u);
    // There is no clear in between: the red square's unbiased depth is still stored, and the bias
    // must bring the green one below it for LESS to pass.
    st.renderStates[RS_ZBIAS] = 1;
    square(0.5f, 0xff00ff00);
    EXPECT_EQ(pixel(3, 3), 0xff00ff00u);
}

TEST_F(Output, DepthFormats) {
    const Format formats[] = {FMT_D16, FMT_D16_LOCKABLE, FMT_D15S1, FMT_D24X8, FMT_D24X4S4, FMT_D32};
    for (Format f : formats) {
        Image d(W, H, f);
        st.depthStencil = d.view;
        r.clear(CLEAR_TARGET | CLEAR_ZBUFFER, nullptr, 0, 0, 0.5f, 0, &target.view, &d.view,
                st.viewport);
        // Behind the cleared 0.5, so it must be rejected and leave the colour at 0; the nearer
        // square then has to pass in the same buffer.
        square(0.75f, 0xffffffff);
        EXPECT_EQ(pixel(3, 3), 0u) << f;
        square(0.25f, 0xffffffff);
        EXPECT_EQ(pixel(3, 3), 0xffffffffu) << f;
        EXPECT_EQ(readDepth(d.view, 3, 3), quantiseDepth(f, 0.25f)) << f;
    }
}

TEST_F(Output, EveryStencilFunctionAgainstReferenceAndMask) {
    // With depth testing off, the stencil comparison alone decides whether the pixel is drawn.
    st.renderStates[RS_ZENABLE] = ZB_FALSE;
    st.renderStates[RS_STENCILENABLE] = 1;
    st.renderStates[RS_STENCILMASK] = 0x0f;
    for (const CmpRow& row : kCmp) {
        st.renderStates[RS_STENCILFUNC] = row.func;
        // Stored value 0x35 masks to 5; references 4, 5, 6 (upper bits ignored).
        const uint32_t refs[3] = {0xf6, 0x05, 0x14};  // ref greater, equal, less than stored
        // The order is the reverse of the depth test's, because the references run from greater to
        // less. The mask must reach both sides: 0x05 equals 0x35 only once both are cut to 5, and
        // 0xf6 becomes 6.
        const bool expect[3] = {row.greater, row.equal, row.less};
        for (int i = 0; i < 3; ++i) {
            clear(0xff000000, 1.0f, 0x35);
            st.renderStates[RS_STENCILREF] = refs[i];
            square(0.5f, 0xffffffff);
            // The test is "ref func stored": greater ref passes GREATER.
            EXPECT_EQ(pixel(3, 3) == 0xffffffffu, expect[i]) << "func " << row.func << " ref " << refs[i];
        }
    }
}

// The operation is applied to a stored value of "from" and must leave "expect".
struct StencilOpRow {
    uint32_t op;
    uint32_t from, expect;  // with ref 0x42, 8 bits
};
// The values at the ends of the range tell the saturating operations from the wrapping ones: from
// 0xff, INCRSAT stays at 0xff and INCR goes to 0x00; from 0x00, DECRSAT stays and DECR goes to
// 0xff.
const StencilOpRow kStencilOps[] = {
    {STENCILOP_KEEP, 0x10, 0x10},    {STENCILOP_ZERO, 0x10, 0x00},
    {STENCILOP_REPLACE, 0x10, 0x42}, {STENCILOP_INCRSAT, 0x10, 0x11},
    {STENCILOP_INCRSAT, 0xff, 0xff}, {STENCILOP_DECRSAT, 0x10, 0x0f},
    {STENCILOP_DECRSAT, 0x00, 0x00}, {STENCILOP_INVERT, 0x10, 0xef},
    {STENCILOP_INCR, 0xff, 0x00},    {STENCILOP_DECR, 0x00, 0xff},
};

TEST_F(Output, StencilOperationsOnPassDepthFailAndFail) {
    st.renderStates[RS_STENCILENABLE] = 1;
    st.renderStates[RS_STENCILREF] = 0x42;
    for (const StencilOpRow& row : kStencilOps) {
        // Outcome 0 fails the stencil test, 1 passes it but fails the depth test, and 2 passes
        // both.
        for (int outcome = 0; outcome < 3; ++outcome) {
            // The operation under test goes into the one state that belongs to this outcome and
            // the other two keep the value, so where the row changes the value, using the wrong
            // state shows up as an unchanged stencil.
            st.renderStates[RS_STENCILFAIL] = outcome == 0 ? row.op : STENCILOP_KEEP;
            st.renderStates[RS_STENCILZFAIL] = outcome == 1 ? row.op : STENCILOP_KEEP;
            st.renderStates[RS_STENCILPASS] = outcome == 2 ? row.op : STENCILOP_KEEP;
            st.renderStates[RS_STENCILFUNC] = outcome == 0 ? CMP_NEVER : CMP_ALWAYS;
            clear(0xff000000, 0.5f, row.from);
            // 0.75 lies behind the cleared 0.5 and fails on depth. The other outcomes use 0.25, so
            // in outcome 0 the stencil alone is what rejects the pixel.
            square(outcome == 1 ? 0.75f : 0.25f, 0xffffffff);
            EXPECT_EQ(stencilAt(3, 3), row.expect) << "op " << row.op << " outcome " << outcome;
            EXPECT_EQ(pixel(3, 3) == 0xffffffffu, outcome == 2);
        }
    }
}

TEST_F(Output, StencilWriteMaskKeepsUnmaskedBits) {
    st.renderStates[RS_STENCILENABLE] = 1;
    st.renderStates[RS_STENCILPASS] = STENCILOP_REPLACE;
    st.renderStates[RS_STENCILREF] = 0xff;
    st.renderStates[RS_STENCILWRITEMASK] = 0x0f;
    clear(0, 0.5f, 0x50);
    square(0.25f, 0xffffffff);
    // The high four bits come from the old value and the low four from the reference: (0x50 &
    // 0xf0) | (0xff & 0x0f) = 0x5f.
    EXPECT_EQ(stencilAt(3, 3), 0x5fu);
    EXPECT_EQ(stencilAt(0, 0), 0x50u);
}

TEST_F(Output, AlphaTestEveryFunction) {
    st.renderStates[RS_ALPHATESTENABLE] = 1;
    st.renderStates[RS_ALPHAREF] = 0x80;
    for (const CmpRow& row : kCmp) {
        st.renderStates[RS_ALPHAFUNC] = row.func;
        // One step either side of the reference, so an error of a single 8-bit step in the
        // comparison or in the interpolated alpha changes a result.
        const uint32_t alphas[3] = {0x7f, 0x80, 0x81};
        const bool expect[3] = {row.less, row.equal, row.greater};
        for (int i = 0; i < 3; ++i) {
            clear(0, 0.5f);
            square(0.25f, (alphas[i] << 24) | 0xffffff);
            // The clear colour is 0 and the square's colour channels are white, so a non-zero
            // pixel means it was drawn, whatever its alpha.
            bool drawn = pixel(3, 3) != 0;
            EXPECT_EQ(drawn, expect[i]) << "func " << row.func << " alpha " << alphas[i];
            // A rejected pixel leaves the depth buffer alone.
            EXPECT_EQ(depthAt(3, 3), quantiseDepth(FMT_D24S8, drawn ? 0.25f : 0.5f));
        }
    }
}

TEST_F(Output, AlphaTestRejectsBeforeStencil) {
    st.renderStates[RS_ALPHATESTENABLE] = 1;
    st.renderStates[RS_ALPHAFUNC] = CMP_GREATER;
    st.renderStates[RS_ALPHAREF] = 0x80;
    st.renderStates[RS_STENCILENABLE] = 1;
    st.renderStates[RS_STENCILPASS] = STENCILOP_INCR;
    // Counting on depth failure as well as on a pass means that a rejected pixel reaching either
    // operation would move the stencil off 1. Alpha 0x10 must leave it at 1; alpha 0xf0 then
    // passes and makes it 2.
    st.renderStates[RS_STENCILZFAIL] = STENCILOP_INCR;
    clear(0, 0.5f, 1);
    square(0.25f, 0x10ffffff);
    EXPECT_EQ(stencilAt(3, 3), 1u);
    square(0.25f, 0xf0ffffff);
    EXPECT_EQ(stencilAt(3, 3), 2u);
}

// Source colour (r, g, b, a) = (0.8, 0.4, 0.2, 0.6) over destination
// (0.2, 0.6, 1.0, 0.4): each factor applied to both sides.
struct BlendRow {
    uint32_t src, dst, op;
    float expect[4];  // r, g, b, a
};
// Channels are in the order r, g, b, a. The values here and in D are multiples of 1/5, which is
// 51/255, so they convert to bytes exactly and the inputs add no rounding error of their own.
constexpr float S[4] = {0.8f, 0.4f, 0.2f, 0.6f};
constexpr float D[4] = {0.2f, 0.6f, 1.0f, 0.4f};
// Results are clamped to 0..1: ONE + ONE gives blue 0.2 + 1.0, stored as 1, and SUBTRACT gives
// green 0.4 - 0.6, stored as 0. The BOTH factors override the destination factor given, so
// BOTHSRCALPHA with ZERO equals SRCALPHA with INVSRCALPHA. MIN and MAX ignore the factors, which
// is why ZERO on both sides still gives non-zero results. SRCALPHASAT scales colour by min(0.6, 1
// - 0.4) = 0.6 but alpha by 1.
const BlendRow kBlend[] = {
    {BLEND_ONE, BLEND_ZERO, BLENDOP_ADD, {0.8f, 0.4f, 0.2f, 0.6f}},
    {BLEND_ZERO, BLEND_ONE, BLENDOP_ADD, {0.2f, 0.6f, 1.0f, 0.4f}},
    {BLEND_ONE, BLEND_ONE, BLENDOP_ADD, {1.0f, 1.0f, 1.0f, 1.0f}},
    {BLEND_SRCCOLOR, BLEND_ZERO, BLENDOP_ADD, {0.64f, 0.16f, 0.04f, 0.36f}},
    {BLEND_INVSRCCOLOR, BLEND_ZERO, BLENDOP_ADD, {0.16f, 0.24f, 0.16f, 0.24f}},
    {BLEND_SRCALPHA, BLEND_INVSRCALPHA, BLENDOP_ADD,
     {0.8f * 0.6f + 0.2f * 0.4f, 0.4f * 0.6f + 0.6f * 0.4f, 0.2f * 0.6f + 1.0f * 0.4f, 0.6f * 0.6f + 0.4f * 0.4f}},
    {BLEND_DESTALPHA, BLEND_ZERO, BLENDOP_ADD, {0.32f, 0.16f, 0.08f, 0.24f}},
    {BLEND_INVDESTALPHA, BLEND_ZERO, BLENDOP_ADD, {0.48f, 0.24f, 0.12f, 0.36f}},
    {BLEND_ZERO, BLEND_DESTCOLOR, BLENDOP_ADD, {0.04f, 0.36f, 1.0f, 0.16f}},
    {BLEND_ZERO, BLEND_INVDESTCOLOR, BLENDOP_ADD, {0.16f, 0.24f, 0.0f, 0.24f}},
    {BLEND_SRCALPHASAT, BLEND_ZERO, BLENDOP_ADD, {0.48f, 0.24f, 0.12f, 0.6f}},
    {BLEND_BOTHSRCALPHA, BLEND_ZERO, BLENDOP_ADD,
     {0.8f * 0.6f + 0.2f * 0.4f, 0.4f * 0.6f + 0.6f * 0.4f, 0.2f * 0.6f + 1.0f * 0.4f, 0.6f * 0.6f + 0.4f * 0.4f}},
    {BLEND_BOTHINVSRCALPHA, BLEND_ONE, BLENDOP_ADD,
     {0.8f * 0.4f + 0.2f * 0.6f, 0.4f * 0.4f + 0.6f * 0.6f, 0.2f * 0.4f + 1.0f * 0.6f, 0.6f * 0.4f + 0.4f * 0.6f}},
    {BLEND_ONE, BLEND_ONE, BLENDOP_SUBTRACT, {0.6f, 0.0f, 0.0f, 0.2f}},
    {BLEND_ONE, BLEND_ONE, BLENDOP_REVSUBTRACT, {0.0f, 0.2f, 0.8f, 0.0f}},
    {BLEND_ZERO, BLEND_ZERO, BLENDOP_MIN, {0.2f, 0.4f, 0.2f, 0.4f}},
    {BLEND_ZERO, BLEND_ZERO, BLENDOP_MAX, {0.8f, 0.6f, 1.0f, 0.6f}},
    {BLEND_SRCALPHA, BLEND_ONE, BLENDOP_ADD, {0.68f, 0.84f, 1.0f, 0.76f}},
};

// Clamps and rounds each channel to a byte, then packs them with alpha on top, although alpha is
// last in the array. S becomes 0x99cc6633.
uint32_t argb(const float c[4]) {
    auto b = [](float v) { return uint32_t(std::min(1.0f, std::max(0.0f, v)) * 255.0f + 0.5f); };
    return (b(c[3]) << 24) | (b(c[0]) << 16) | (b(c[1]) << 8) | b(c[2]);
}

TEST_F(Output, EveryBlendFactorAndOperation) {
    st.renderStates[RS_ZENABLE] = ZB_FALSE;
    st.renderStates[RS_ALPHABLENDENABLE] = 1;
    for (const BlendRow& row : kBlend) {
        st.renderStates[RS_SRCBLEND] = row.src;
        st.renderStates[RS_DESTBLEND] = row.dst;
        st.renderStates[RS_BLENDOP] = row.op;
        clear(argb(D));
        square(0.5f, argb(S));
        // A near match, since the factor and the product may each be rounded in the blend.
        EXPECT_TRUE(colourNear(pixel(3, 3), argb(row.expect), 2))
            << "src " << row.src << " dst " << row.dst << " op " << row.op;
    }
}

TEST_F(Output, DestinationWithoutAlphaReadsAsOne) {
    Image x(W, H, FMT_X8R8G8B8);
    st.renderTarget = x.view;
    st.renderStates[RS_ZENABLE] = ZB_FALSE;
    st.renderStates[RS_ALPHABLENDENABLE] = 1;
    st.renderStates[RS_SRCBLEND] = BLEND_INVDESTALPHA;
    st.renderStates[RS_DESTBLEND] = BLEND_DESTALPHA;
    // The alpha byte is cleared to 0 on purpose. Read as one, it makes the factors 0 for the
    // source and 1 for the destination, so 0x336699 survives; if the stored 0 were used, the white
    // square would replace it.
    r.clear(CLEAR_TARGET, nullptr, 0, 0x00336699, 1.0f, 0, &x.view, nullptr, st.viewport);
    square(0.5f, 0xffffffff);
    EXPECT_EQ(readPixelARGB(x.view, 3, 3), 0xff336699u);
}

TEST_F(Output, ColourWriteMaskKeepsDisabledChannels) {
    st.renderStates[RS_ZENABLE] = ZB_FALSE;
    // The mask bits are 1 red, 2 green, 4 blue and 8 alpha, while the packed colour runs alpha,
    // red, green, blue. Mask 0x5 therefore gives 0x11ff33ff.
    struct Row {
        uint32_t mask, expect;
    } rows[] = {
        {0xf, 0xffffffff}, {0x1, 0x11ff3344}, {0x2, 0x1122ff44}, {0x4, 0x112233ff},
        {0x8, 0xff223344}, {0x5, 0x11ff33ff}, {0x0, 0x11223344},
    };
    for (const Row& row : rows) {
        // The mask is already in force when the clear runs, and the clear must ignore it: the last
        // row, mask 0, expects the full clear colour although the row before left other values in
        // red and blue.
        st.renderStates[RS_COLORWRITEENABLE] = row.mask;
        clear(0x11223344);
        square(0.5f, 0xffffffff);
        EXPECT_EQ(pixel(3, 3), row.expect) << "mask " << row.mask;
    }
}

TEST_F(Output, ColourWriteMaskOffStillWritesDepth) {
    // A draw that can change no colour must still run, because its depth is wanted.
    st.renderStates[RS_COLORWRITEENABLE] = 0;
    clear(0x11223344, 0.5f);
    square(0.25f, 0xffffffff);
    EXPECT_EQ(pixel(3, 3), 0x11223344u);
    EXPECT_EQ(depthAt(3, 3), quantiseDepth(FMT_D24S8, 0.25f));
}

TEST_F(Output, RenderTargetFormats) {
    // Narrow channels are widened again on reading. In five bits 0x40 is stored as 8 and reads as
    // 0x42, and 0x80 as 16, reading as 0x84; in six bits 0x80 is 32 and reads as 0x82. Formats
    // without alpha read it as 0xff.
    struct Row {
        Format f;
        uint32_t written;  // what 0x80ff8040 reads back as
    } rows[] = {
        {FMT_A8R8G8B8, 0x80ff8040}, {FMT_X8R8G8B8, 0xffff8040}, {FMT_R8G8B8, 0xffff8040},
        {FMT_R5G6B5, 0xffff8242},   {FMT_X1R5G5B5, 0xffff8442}, {FMT_A1R5G5B5, 0xffff8442},
        {FMT_A4R4G4B4, 0x88ff8844},
    };
    st.renderStates[RS_ZENABLE] = ZB_FALSE;
    for (const Row& row : rows) {
        Image t(W, H, row.f);
        st.renderTarget = t.view;
        r.clear(CLEAR_TARGET, nullptr, 0, 0, 1.0f, 0, &t.view, nullptr, st.viewport);
        square(0.5f, 0x80ff8040);
        EXPECT_EQ(readPixelARGB(t.view, 3, 3), row.written) << row.f;
        // Alpha is masked out because formats without it read back 0xff there even after a clear
        // to 0.
        EXPECT_EQ(readPixelARGB(t.view, 0, 0) & 0xffffff, 0u) << row.f;
    }
}

TEST_F(Output, BlendingIntoEveryTargetFormat) {
    // Half-transparent white over a mid grey-blue: each channel halfway,
    // within the precision of the format.
    struct Row {
        Format f;
        // Slightly more than one step of the narrowest channel: 255/31 is about 8.2 for five bits,
        // and 255/15 is 17 for four.
        int tolerance;
    } rows[] = {
        {FMT_A8R8G8B8, 1}, {FMT_X8R8G8B8, 1}, {FMT_R8G8B8, 1}, {FMT_R5G6B5, 9},
        {FMT_X1R5G5B5, 9}, {FMT_A1R5G5B5, 9}, {FMT_A4R4G4B4, 18}, {FMT_X4R4G4B4, 18},
    };
    st.renderStates[RS_ZENABLE] = ZB_FALSE;
    st.renderStates[RS_ALPHABLENDENABLE] = 1;
    st.renderStates[RS_SRCBLEND] = BLEND_SRCALPHA;
    st.renderStates[RS_DESTBLEND] = BLEND_INVSRCALPHA;
    for (const Row& row : rows) {
        Image t(W, H, row.f);
        st.renderTarget = t.view;
        r.clear(CLEAR_TARGET, nullptr, 0, 0xff406080, 1.0f, 0, &t.view, nullptr, st.viewport);
        r.flush();
        // The blend starts from what the format actually stored, so the rounding of the clear
        // colour is not counted as a blending error.
        uint32_t before = readPixelARGB(t.view, 3, 3);
        square(0.5f, 0x80ffffff);
        uint32_t after = readPixelARGB(t.view, 3, 3);
        // Shifts 0, 8 and 16 are blue, green and red; alpha is not compared.
        for (int sh = 0; sh < 24; sh += 8) {
            int b = int((before >> sh) & 255), a = int((after >> sh) & 255);
            // Source alpha 0x80 is 128/255, which leaves 127/255 for the destination. For b = 64
            // this is (64 * 127 + 255 * 128) / 255 = 159.
            int want = (b * 127 + 255 * 128) / 255;
            EXPECT_NEAR(a, want, row.tolerance) << "format " << row.f << " shift " << sh;
        }
    }
}

TEST_F(Output, OneBitStencil) {
    Image d(W, H, FMT_D15S1);
    st.depthStencil = d.view;
    st.renderStates[RS_ZENABLE] = ZB_FALSE;
    st.renderStates[RS_STENCILENABLE] = 1;
    st.renderStates[RS_STENCILFUNC] = CMP_ALWAYS;
    // With one bit the largest value is 1, so INCRSAT stays there, INCR wraps to 0 and DECR wraps
    // from 0 to 1.
    struct Row {
        uint32_t op, from, expect;
    } rows[] = {
        {STENCILOP_INCRSAT, 1, 1}, {STENCILOP_INCR, 1, 0}, {STENCILOP_INVERT, 0, 1},
        {STENCILOP_DECR, 0, 1},    {STENCILOP_REPLACE, 0, 1},
    };
    st.renderStates[RS_STENCILREF] = 3;  // only the low bit is kept
    for (const Row& row : rows) {
        st.renderStates[RS_STENCILPASS] = row.op;
        r.clear(CLEAR_TARGET | CLEAR_ZBUFFER | CLEAR_STENCIL, nullptr, 0, 0, 0.5f, row.from, &target.view,
                &d.view, st.viewport);
        square(0.5f, 0xffffffff);
        EXPECT_EQ(readStencil(d.view, 3, 3), row.expect) << "op " << row.op;
        // Depth and stencil share one 16-bit word in this format, so changing the stencil bit must
        // leave the 15 depth bits as cleared.
        EXPECT_EQ(readDepth(d.view, 3, 3), quantiseDepth(FMT_D15S1, 0.5f)) << "op " << row.op;
    }
}

TEST_F(Output, UnwritableTargetRefusesTheDraw) {
    st.renderTarget.format = FMT_DXT1;
    // The refusal is reported by the return value, and triangles sent after it must be ignored
    // rather than drawn with state that was never accepted.
    EXPECT_FALSE(r.beginDraw(st));
    RasterVertex v[3] = {vtx(0, 0), vtx(4, 0), vtx(0, 4)};
    r.drawTriangles(v, 3, nullptr, 0);  // dropped, no crash
    r.flush();
    st.renderTarget.bits = nullptr;
    EXPECT_FALSE(r.beginDraw(st));
}

}  // namespace
}  // namespace gfxtest

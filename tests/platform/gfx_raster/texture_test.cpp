// Texture formats, compressed blocks, addressing, filtering and mip
// selection, seen through the pixels they produce.
#include "raster_fixture.h"

#include <map>

namespace gfxtest {
namespace {

class Textures : public RasterTest {
protected:
    Textures() {
        st.stageStates[0][TSS_COLORARG1] = TA_TEXTURE;
        st.stageStates[0][TSS_ALPHAARG1] = TA_TEXTURE;
    }
    void bind(const Texture& t, uint32_t stage = 0) { st.textures[stage] = t.view; }
    // Maps texture coordinates (u0,v0)-(u1,v1) onto the pixels [x0,x1) x
    // [y0,y1) so that the outermost pixel centres sit half a pixel in.
    void texRect(int x0, int y0, int x1, int y1, float u0, float v0, float u1, float v1) {
        clear(0);
        rect(float(x0) - 0.5f, float(y0) - 0.5f, float(x1) - 0.5f, float(y1) - 0.5f, 0.5f,
             0xffffffff, u0, v0, u1, v1);
    }
};

struct FormatRow {
    Format f;
    std::vector<uint8_t> texel;  // one texel's bytes, little-endian
    uint32_t expect;
};

TEST_F(Textures, EveryUncompressedFormatDecodes) {
    const FormatRow rows[] = {
        {FMT_R8G8B8, {0x40, 0x80, 0xc0}, 0xffc08040},
        {FMT_A8R8G8B8, {0x40, 0x80, 0xc0, 0x80}, 0x80c08040},
        {FMT_X8R8G8B8, {0x40, 0x80, 0xc0, 0x12}, 0xffc08040},
        {FMT_R5G6B5, {0x08, 0x84}, 0xff848242},
        {FMT_X1R5G5B5, {0x08, 0x42}, 0xff848442},
        {FMT_A1R5G5B5, {0x08, 0x42}, 0x00848442},
        {FMT_A1R5G5B5, {0x08, 0xc2}, 0xff848442},
        {FMT_A4R4G4B4, {0x42, 0x8c}, 0x88cc4422},
        {FMT_A8, {0x7f}, 0x7f000000},
        {FMT_L8, {0x9a}, 0xff9a9a9a},
        {FMT_A8L8, {0x9a, 0x40}, 0x409a9a9a},
        {FMT_X4R4G4B4, {0x42, 0x0c}, 0xffcc4422},
    };
    for (const FormatRow& row : rows) {
        Texture t(2, 2, row.f);
        for (uint32_t y = 0; y < 2; ++y)
            for (uint32_t x = 0; x < 2; ++x)
                std::memcpy(t.levels[0].view.bits + y * t.levels[0].view.pitch + x * row.texel.size(),
                            row.texel.data(), row.texel.size());
        bind(t);
        texRect(0, 0, 4, 4, 0, 0, 1, 1);
        EXPECT_EQ(pixel(1, 1), row.expect) << "format " << row.f;
    }
}

// One DXT block; the texels of its first row are checked.
struct DxtRow {
    Format f;
    std::vector<uint8_t> block;
    uint32_t row0[4];
};

TEST_F(Textures, CompressedBlocksDecode) {
    const DxtRow rows[] = {
        // Four colours: red, blue and the two thirds between.
        {FMT_DXT1, {0x00, 0xf8, 0x1f, 0x00, 0xe4, 0, 0, 0},
         {0xffff0000, 0xff0000ff, 0xffaa0055, 0xff5500aa}},
        // c0 <= c1: three colours and transparent black.
        {FMT_DXT1, {0x1f, 0x00, 0x00, 0xf8, 0xe4, 0, 0, 0},
         {0xff0000ff, 0xffff0000, 0xff7f007f, 0x00000000}},
        // Explicit 4-bit alpha 0, 5, a, f; colour block always four colours.
        {FMT_DXT3, {0x50, 0xfa, 0, 0, 0, 0, 0, 0, 0x1f, 0x00, 0x00, 0xf8, 0xe4, 0, 0, 0},
         {0x000000ff, 0x55ff0000, 0xaa5500aa, 0xffaa0055}},
        // Interpolated alpha, eight-value mode: codes 0, 1, 2, 7.
        {FMT_DXT5, {0xff, 0x00, 0x88, 0x0e, 0, 0, 0, 0, 0x00, 0xf8, 0x1f, 0x00, 0xe4, 0, 0, 0},
         {0xffff0000, 0x000000ff, 0xdaaa0055, 0x245500aa}},
        // Six-value mode: codes 0, 1, 6 (transparent) and 7 (opaque).
        {FMT_DXT5, {0x00, 0xff, 0x88, 0x0f, 0, 0, 0, 0, 0x00, 0xf8, 0x1f, 0x00, 0x00, 0, 0, 0},
         {0x00ff0000, 0xffff0000, 0x00ff0000, 0xffff0000}},
    };
    for (const DxtRow& row : rows) {
        Texture t(4, 4, row.f);
        std::memcpy(t.levels[0].view.bits, row.block.data(), row.block.size());
        bind(t);
        texRect(0, 0, 4, 4, 0, 0, 1, 1);
        for (uint32_t x = 0; x < 4; ++x)
            EXPECT_EQ(pixel(x, 0), row.row0[x]) << "format " << row.f << " texel " << x;
    }
    // DXT2 and DXT4 read like DXT3 and DXT5 (their colours are stored premultiplied).
    EXPECT_EQ(decodeDXTTexel(FMT_DXT2, rows[2].block.data(), 1, 0),
              decodeDXTTexel(FMT_DXT3, rows[2].block.data(), 1, 0));
    EXPECT_EQ(decodeDXTTexel(FMT_DXT4, rows[3].block.data(), 2, 0),
              decodeDXTTexel(FMT_DXT5, rows[3].block.data(), 2, 0));
}

TEST(TextureBlocks, WholeBlockDecodeMatchesSingleTexels) {
    uint32_t seed = 99;
    for (Format f : {FMT_DXT1, FMT_DXT2, FMT_DXT3, FMT_DXT4, FMT_DXT5}) {
        for (int round = 0; round < 200; ++round) {
            uint8_t block[16];
            for (uint8_t& b : block) {
                seed = seed * 214013u + 2531011u;
                b = uint8_t(seed >> 16);
            }
            uint32_t whole[16];
            decodeDXTBlock(f, block, whole);
            for (uint32_t i = 0; i < 16; ++i)
                ASSERT_EQ(whole[i], decodeDXTTexel(f, block, i & 3, i >> 2)) << f << " texel " << i;
        }
    }
}

TEST_F(Textures, AddressModesAlongU) {
    // Texels A B C D; 16 pixels sample texel indices -4 .. 11.
    Texture t(4, 1, FMT_A8R8G8B8);
    const uint32_t colours[4] = {0xffff0000, 0xff00ff00, 0xff0000ff, 0xffffffff};
    for (uint32_t x = 0; x < 4; ++x) t.set(0, x, 0, colours[x]);
    bind(t);
    st.stageStates[0][TSS_BORDERCOLOR] = 0xff123456;
    std::map<uint32_t, char> names = {{colours[0], 'A'}, {colours[1], 'B'}, {colours[2], 'C'},
                                      {colours[3], 'D'}, {0xff123456, '#'}};
    struct Row {
        uint32_t mode;
        const char* expect;
    } rows[] = {
        {TADDRESS_WRAP, "ABCDABCDABCDABCD"},     {TADDRESS_MIRROR, "DCBAABCDDCBAABCD"},
        {TADDRESS_CLAMP, "AAAAABCDDDDDDDDD"},    {TADDRESS_BORDER, "####ABCD########"},
        {TADDRESS_MIRRORONCE, "DCBAABCDDDDDDDDD"},
    };
    for (const Row& row : rows) {
        st.stageStates[0][TSS_ADDRESSU] = row.mode;
        texRect(0, 0, 16, 1, -1.0f, 0.5f, 3.0f, 0.5f);
        std::string got;
        for (uint32_t x = 0; x < 16; ++x) got += names.count(pixel(x, 0)) ? names[pixel(x, 0)] : '?';
        EXPECT_EQ(got, row.expect) << "mode " << row.mode;
    }
}

TEST_F(Textures, AddressModeVIsIndependent) {
    Texture t(1, 2, FMT_A8R8G8B8);
    t.set(0, 0, 0, 0xffff0000);
    t.set(0, 0, 1, 0xff0000ff);
    bind(t);
    st.stageStates[0][TSS_ADDRESSU] = TADDRESS_WRAP;
    st.stageStates[0][TSS_ADDRESSV] = TADDRESS_CLAMP;
    texRect(0, 0, 1, 8, 0.5f, -1.0f, 0.5f, 3.0f);  // texel rows -2 .. 5
    EXPECT_EQ(pixel(0, 0), 0xffff0000u);
    EXPECT_EQ(pixel(0, 7), 0xff0000ffu);
    st.stageStates[0][TSS_ADDRESSV] = TADDRESS_WRAP;
    texRect(0, 0, 1, 8, 0.5f, -1.0f, 0.5f, 3.0f);
    EXPECT_EQ(pixel(0, 1), 0xff0000ffu);  // row -1 wraps to 1
}

TEST_F(Textures, BilinearFilteringAndAddressingAtTheEdges) {
    for (Format f : {FMT_A8R8G8B8, FMT_X8R8G8B8, FMT_R5G6B5}) {
        Texture t(2, 1, f);
        t.set(0, 0, 0, 0xff000000);
        t.set(0, 1, 0, 0xffffffff);
        bind(t);
        st.stageStates[0][TSS_MAGFILTER] = TEXF_LINEAR;
        st.stageStates[0][TSS_MINFILTER] = TEXF_LINEAR;
        // 8 pixels across u 0..1: pixel k samples u = (k + 0.5) / 8.
        for (uint32_t mode : {TADDRESS_WRAP, TADDRESS_CLAMP}) {
            st.stageStates[0][TSS_ADDRESSU] = mode;
            texRect(0, 0, 8, 1, 0, 0.5f, 1, 0.5f);
            // Pixel k sits at texel position (k + 0.5) / 4 - 0.5. Pixel 0 is
            // 0.375 texels left of texel 0's centre: towards the wrapped
            // white, or clamped to black.
            uint32_t left = pixel(0, 0) & 255;
            if (mode == TADDRESS_CLAMP) EXPECT_LE(left, 1u) << f;
            else EXPECT_NEAR(double(left), 255.0 * 0.375, 3.0) << f;
            EXPECT_NEAR(double(pixel(2, 0) & 255), 255.0 * 0.125, 3.0) << f << " mode " << mode;
            EXPECT_NEAR(double(pixel(3, 0) & 255), 255.0 * 0.375, 3.0) << f << " mode " << mode;
            EXPECT_NEAR(double(pixel(5, 0) & 255), 255.0 * 0.875, 3.0) << f << " mode " << mode;
            uint32_t right = pixel(6, 0) & 255;  // between white and wrapped black
            if (mode == TADDRESS_CLAMP) EXPECT_GE(right, 254u) << f;
            else EXPECT_NEAR(double(right), 255.0 * 0.875, 3.0) << f;
        }
    }
}

// Bordered bilinear filtering reads the border colour where clamping reads
// the edge texels: on a texture whose outer ring is the border colour both
// give the same pixels, over random quads that reach far past every edge
// (32-bit formats, odd and power-of-two sizes).
TEST_F(Textures, BorderedBilinearMatchesClampingOverABorderColouredRing) {
    Rng rng{20261215u};
    st.stageStates[0][TSS_MAGFILTER] = TEXF_LINEAR;
    st.stageStates[0][TSS_MINFILTER] = TEXF_LINEAR;
    struct Case {
        uint32_t w, h;
        Format f;
    } cases[] = {{16, 8, FMT_A8R8G8B8}, {12, 7, FMT_A8R8G8B8}, {8, 8, FMT_X8R8G8B8}, {5, 3, FMT_X8R8G8B8}};
    for (const Case& c : cases)
        for (int trial = 0; trial < 8; ++trial) {
            Texture t(c.w, c.h, c.f);
            const uint32_t border = c.f == FMT_X8R8G8B8 ? 0xff000000u | rng.word() : rng.word();
            for (uint32_t y = 0; y < c.h; ++y)
                for (uint32_t x = 0; x < c.w; ++x) {
                    const bool ring = x == 0 || y == 0 || x + 1 == c.w || y + 1 == c.h;
                    t.set(0, x, y, ring ? border : rng.word());
                }
            bind(t);
            st.stageStates[0][TSS_BORDERCOLOR] = border;
            const float u0 = rng.range(-1.5f, 0.5f), v0 = rng.range(-1.5f, 0.5f);
            const float u1 = rng.range(0.5f, 2.5f), v1 = rng.range(0.5f, 2.5f);
            std::vector<uint32_t> clamped, bordered;
            for (uint32_t mode : {TADDRESS_CLAMP, TADDRESS_BORDER}) {
                st.stageStates[0][TSS_ADDRESSU] = st.stageStates[0][TSS_ADDRESSV] = mode;
                texRect(0, 0, int(W), int(H), u0, v0, u1, v1);
                std::vector<uint32_t>& out = mode == TADDRESS_CLAMP ? clamped : bordered;
                for (uint32_t y = 0; y < H; ++y)
                    for (uint32_t x = 0; x < W; ++x) out.push_back(pixel(x, y));
            }
            ASSERT_EQ(bordered, clamped) << c.w << "x" << c.h << " format " << c.f << " trial " << trial;
        }
}

// Five levels of a 16x16 texture, each a solid colour.
class Mips : public Textures {
protected:
    Texture t{16, 16, FMT_A8R8G8B8, 5};
    static constexpr uint32_t kLevel[5] = {0xffff0000, 0xff00ff00, 0xff0000ff, 0xffffffff, 0xff000000};
    Mips() {
        for (uint32_t l = 0; l < 5; ++l) t.fill(l, kLevel[l]);
        bind(t);
        st.stageStates[0][TSS_MIPFILTER] = TEXF_POINT;
    }
    // Draws the whole texture over a square of `size` pixels and returns
    // the colour in the middle.
    uint32_t drawAt(int size) {
        texRect(0, 0, size, size, 0, 0, 1, 1);
        return pixel(uint32_t(size / 2), uint32_t(size / 2));
    }
};
constexpr uint32_t Mips::kLevel[5];

TEST_F(Mips, PointMipSelectionFollowsTheFootprint) {
    EXPECT_EQ(drawAt(32), kLevel[0]);  // magnified
    EXPECT_EQ(drawAt(16), kLevel[0]);
    EXPECT_EQ(drawAt(8), kLevel[1]);
    EXPECT_EQ(drawAt(4), kLevel[2]);
    EXPECT_EQ(drawAt(2), kLevel[3]);
    EXPECT_EQ(drawAt(1), kLevel[4]);
}

TEST_F(Mips, NoMipFilterUsesTheTopLevel) {
    st.stageStates[0][TSS_MIPFILTER] = TEXF_NONE;
    EXPECT_EQ(drawAt(4), kLevel[0]);
}

TEST_F(Mips, LodBiasAndMaxMipLevel) {
    st.stageStates[0][TSS_MIPMAPLODBIAS] = fbits(1.0f);
    EXPECT_EQ(drawAt(8), kLevel[2]);
    st.stageStates[0][TSS_MIPMAPLODBIAS] = fbits(-1.0f);
    EXPECT_EQ(drawAt(8), kLevel[0]);
    st.stageStates[0][TSS_MIPMAPLODBIAS] = fbits(0.0f);
    st.stageStates[0][TSS_MAXMIPLEVEL] = 2;  // level 2 is the largest allowed
    EXPECT_EQ(drawAt(16), kLevel[2]);
    EXPECT_EQ(drawAt(2), kLevel[3]);
    st.stageStates[0][TSS_MAXMIPLEVEL] = 9;  // beyond the chain: the smallest level
    EXPECT_EQ(drawAt(16), kLevel[4]);
}

TEST_F(Mips, BrokenChainStopsAtTheLastGoodLevel) {
    st.textures[0].levels[2].bits = nullptr;
    EXPECT_EQ(drawAt(4), kLevel[1]);
    st.textures[0].levels[1].pitch = 4;  // too short for 8 texels
    EXPECT_EQ(drawAt(4), kLevel[0]);
    st.textures[0].levels[0].bits = nullptr;  // nothing left: reads as white
    EXPECT_EQ(drawAt(4), 0xffffffffu);
}

TEST_F(Mips, LinearMipFilterBlendsNeighbouringLevels) {
    st.stageStates[0][TSS_MIPFILTER] = TEXF_LINEAR;
    st.stageStates[0][TSS_MIPMAPLODBIAS] = fbits(0.5f);
    // lod 1.5: half green (level 1), half blue (level 2).
    EXPECT_TRUE(colourNear(drawAt(8), 0xff008080, 2));
    st.stageStates[0][TSS_MIPMAPLODBIAS] = fbits(0.25f);
    EXPECT_TRUE(colourNear(drawAt(8), 0xff00bf40, 2));
}

TEST_F(Mips, MagnificationAndMinificationFiltersApartFromEachOther) {
    // A checker in level 0 and level 1; magnified, the linear filter blends
    // neighbours, while the point minification filter keeps texels whole.
    Texture c(4, 4, FMT_A8R8G8B8, 2);
    for (uint32_t y = 0; y < 4; ++y)
        for (uint32_t x = 0; x < 4; ++x) c.set(0, x, y, ((x + y) & 1) ? 0xffffffff : 0xff000000);
    c.set(1, 0, 0, 0xff000000);
    c.set(1, 1, 0, 0xffffffff);
    c.set(1, 0, 1, 0xffffffff);
    c.set(1, 1, 1, 0xff000000);
    bind(c);
    st.stageStates[0][TSS_MAGFILTER] = TEXF_LINEAR;
    st.stageStates[0][TSS_MINFILTER] = TEXF_POINT;
    st.stageStates[0][TSS_MIPFILTER] = TEXF_NONE;
    texRect(0, 0, 16, 16, 0, 0, 1, 1);  // 4x magnified
    bool between = false;
    for (uint32_t x = 0; x < 16; ++x) {
        uint32_t b = pixel(x, 5) & 255;
        between |= b > 20 && b < 235;
    }
    EXPECT_TRUE(between);
    texRect(0, 0, 2, 2, 0, 0, 1, 1);  // minified 2x: point sampling, black or white only
    for (uint32_t y = 0; y < 2; ++y)
        for (uint32_t x = 0; x < 2; ++x) {
            uint32_t b = pixel(x, y) & 255;
            EXPECT_TRUE(b == 0 || b == 255) << b;
        }
}

TEST_F(Textures, UnboundTextureReadsAsOpaqueWhite) {
    st.stageStates[0][TSS_COLOROP] = TOP_MODULATE;
    st.stageStates[0][TSS_COLORARG2] = TA_DIFFUSE;
    clear(0);
    rect(0, 0, 4, 4, 0.5f, 0x20336699);
    // Texture times diffuse keeps the diffuse colour; the alpha selects the
    // texture's, which is opaque.
    EXPECT_EQ(pixel(1, 1), 0xff336699u);
}

TEST_F(Textures, ProjectedCoordinatesAreDivided) {
    Texture t(4, 1, FMT_A8R8G8B8);
    const uint32_t colours[4] = {0xffff0000, 0xff00ff00, 0xff0000ff, 0xffffffff};
    for (uint32_t x = 0; x < 4; ++x) t.set(0, x, 0, colours[x]);
    bind(t);
    st.stageStates[0][TSS_TEXTURETRANSFORMFLAGS] = TTFF_COUNT3 | TTFF_PROJECTED;
    clear(0);
    RasterVertex v[3] = {vtx(0, 0), vtx(8, 0), vtx(0, 8)};
    for (auto& x : v) {
        x.tex[0][0] = 1.25f;  // / 2 -> 0.625: texel 2
        x.tex[0][1] = 0.5f;
        x.tex[0][2] = 2.0f;
    }
    ASSERT_TRUE(r.beginDraw(st));
    r.drawTriangles(v, 3, nullptr, 0);
    r.flush();
    EXPECT_EQ(pixel(1, 1), colours[2]);
}

TEST_F(Textures, WrapStateTakesTheShortWayAround) {
    // u from 0.875 to 0.125 across 8 pixels: plainly that runs back across
    // the texture; with the wrap state it takes the short way through 1.0.
    Texture t(4, 1, FMT_A8R8G8B8);
    const uint32_t colours[4] = {0xffff0000, 0xff00ff00, 0xff0000ff, 0xffffffff};
    for (uint32_t x = 0; x < 4; ++x) t.set(0, x, 0, colours[x]);
    bind(t);
    texRect(0, 0, 8, 1, 0.875f, 0.5f, 0.125f, 0.5f);
    EXPECT_EQ(pixel(4, 0), colours[1]);  // u = 0.45 on the long way
    st.renderStates[RS_WRAP0] = WRAP_U;
    texRect(0, 0, 8, 1, 0.875f, 0.5f, 0.125f, 0.5f);
    EXPECT_EQ(pixel(1, 0), colours[3]);  // u = 0.92
    EXPECT_EQ(pixel(4, 0), colours[0]);  // u = 1.016
    EXPECT_EQ(pixel(6, 0), colours[0]);
}

}  // namespace
}  // namespace gfxtest

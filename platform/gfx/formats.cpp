// Format facts and the slow, generic pixel accessors.
#include "platform/gfx/formats_texel.h"
#include "platform/gfx/raster.h"

#include <algorithm>
#include <cmath>

namespace gfx {

// Answers run-time questions about a pixel format (its class, bits and row sizes) and reads or
// writes single pixels when the format is known only from the surface view. The colour accessors
// switch on that format and forward to the templates of formats_texel.h; for DXT formats
// fetchTexel leads back to decodeDXTTexel here. Both DXT decoders take their colours from
// dxtPalette. No state is kept between calls. The accessors do not check coordinates, so callers
// must stay inside the surface; a format a function does not list gives false or 0, or writes
// nothing.
bool formatIsCompressed(Format f) {
    return f == FMT_DXT1 || f == FMT_DXT2 || f == FMT_DXT3 || f == FMT_DXT4 || f == FMT_DXT5;
}

bool formatIsSupportedTexture(Format f) {
    switch (f) {
    case FMT_R8G8B8: case FMT_A8R8G8B8: case FMT_X8R8G8B8: case FMT_R5G6B5:
    case FMT_X1R5G5B5: case FMT_A1R5G5B5: case FMT_A4R4G4B4: case FMT_X4R4G4B4:
    case FMT_R3G3B2: case FMT_A8R3G3B2: case FMT_A8: case FMT_L8: case FMT_A8L8:
    case FMT_A4L4: case FMT_DXT1: case FMT_DXT2: case FMT_DXT3: case FMT_DXT4: case FMT_DXT5:
    case FMT_V8U8: case FMT_L6V5U5: case FMT_X8L8V8U8:
        return true;
    default:
        return false;
    }
}

// Holds the same formats as the cases of writePixelARGB. Keep the two lists in step, or a target
// accepted here would silently ignore writes.
bool formatIsRenderTarget(Format f) {
    switch (f) {
    case FMT_R8G8B8: case FMT_A8R8G8B8: case FMT_X8R8G8B8: case FMT_R5G6B5:
    case FMT_X1R5G5B5: case FMT_A1R5G5B5: case FMT_A4R4G4B4: case FMT_X4R4G4B4:
    case FMT_R3G3B2: case FMT_A8R3G3B2: case FMT_A8: case FMT_L8: case FMT_A8L8: case FMT_A4L4:
        return true;
    default:
        return false;
    }
}

bool formatIsDepth(Format f) {
    switch (f) {
    case FMT_D16_LOCKABLE: case FMT_D32: case FMT_D15S1: case FMT_D24S8: case FMT_D24X8:
    case FMT_D24X4S4: case FMT_D16:
        return true;
    default:
        return false;
    }
}

// DXT1 counts as having alpha because its 3-colour mode has a transparent entry.
bool formatHasAlpha(Format f) {
    switch (f) {
    case FMT_A8R8G8B8: case FMT_A1R5G5B5: case FMT_A4R4G4B4: case FMT_A8R3G3B2: case FMT_A8:
    case FMT_A8L8: case FMT_A4L4: case FMT_DXT1: case FMT_DXT2: case FMT_DXT3: case FMT_DXT4:
    case FMT_DXT5:
        return true;
    default:
        return false;
    }
}

uint32_t formatBitsPerPixel(Format f) {
    switch (f) {
    case FMT_R8G8B8: return 24;
    case FMT_A8R8G8B8: case FMT_X8R8G8B8: case FMT_D32: case FMT_D24S8: case FMT_D24X8:
    case FMT_D24X4S4: case FMT_X8L8V8U8: case FMT_Q8W8V8U8: case FMT_V16U16:
    case FMT_W11V11U10: case FMT_INDEX32:
        return 32;
    case FMT_R5G6B5: case FMT_X1R5G5B5: case FMT_A1R5G5B5: case FMT_A4R4G4B4:
    case FMT_X4R4G4B4: case FMT_A8R3G3B2: case FMT_A8L8: case FMT_A8P8: case FMT_V8U8:
    case FMT_L6V5U5: case FMT_D16_LOCKABLE: case FMT_D15S1: case FMT_D16: case FMT_INDEX16:
    case FMT_UYVY: case FMT_YUY2:
        return 16;
    case FMT_R3G3B2: case FMT_A8: case FMT_P8: case FMT_L8: case FMT_A4L4:
        return 8;
    // For DXT this is the average over a block: 8 bytes for 16 texels make 4 bits, 16 bytes make
    // 8.
    case FMT_DXT1: return 4;
    case FMT_DXT2: case FMT_DXT3: case FMT_DXT4: case FMT_DXT5: return 8;
    default: return 0;
    }
}

uint32_t formatStencilBits(Format f) {
    switch (f) {
    case FMT_D15S1: return 1;
    case FMT_D24S8: return 8;
    case FMT_D24X4S4: return 4;
    default: return 0;
    }
}

uint32_t formatDepthBits(Format f) {
    switch (f) {
    case FMT_D16_LOCKABLE: case FMT_D16: return 16;
    case FMT_D15S1: return 15;
    case FMT_D24S8: case FMT_D24X8: case FMT_D24X4S4: return 24;
    case FMT_D32: return 32;
    default: return 0;
    }
}

// A DXT row is a row of 4x4 blocks, and a partly covered block takes its full size: a DXT1 width
// of 5 needs 2 blocks, 16 bytes. Other formats round up to whole bytes.
uint32_t formatRowBytes(Format f, uint32_t width) {
    if (formatIsCompressed(f)) return ((width + 3) / 4) * (f == FMT_DXT1 ? 8u : 16u);
    return (width * formatBitsPerPixel(f) + 7) / 8;
}

// Counts the rows that formatRowBytes measures, so the product of both is the size of a tightly
// packed level. A DXT height of 5 gives 2 rows.
uint32_t formatRowCount(Format f, uint32_t height) {
    return formatIsCompressed(f) ? (height + 3) / 4 : height;
}

// ---------------------------------------------------------------- DXT

namespace {

// The four colours of a DXT colour block. In the 3-colour mode of DXT1
// (c0 <= c1) the fourth is transparent black.
void dxtPalette(const uint8_t* cb, bool dxt1, uint32_t pal[4]) {
    uint32_t c0 = load16(cb), c1 = load16(cb + 2);
    uint32_t r0, g0, b0, r1, g1, b1;
    rgb565(c0, r0, g0, b0);
    rgb565(c1, r1, g1, b1);
    pal[0] = packARGB(255, r0, g0, b0);
    pal[1] = packARGB(255, r1, g1, b1);
    // The order test uses the raw 565 values. Formats other than DXT1 interpolate four colours
    // whatever the order, since their alpha is stored separately.
    if (!dxt1 || c0 > c1) {
        // Integer division truncates: red 255 and 0 give 170 here and 85 in the next entry.
        pal[2] = packARGB(255, (2 * r0 + r1) / 3, (2 * g0 + g1) / 3, (2 * b0 + b1) / 3);
        pal[3] = packARGB(255, (r0 + 2 * r1) / 3, (g0 + 2 * g1) / 3, (b0 + 2 * b1) / 3);
    } else {
        pal[2] = packARGB(255, (r0 + r1) / 2, (g0 + g1) / 2, (b0 + b1) / 2);
        pal[3] = 0;
    }
}

uint32_t dxt5Alpha(const uint8_t* ab, uint32_t index) {
    uint32_t a0 = ab[0], a1 = ab[1];
    uint64_t bits = 0;
    // Gathers sixteen 3-bit codes into 48 bits, lowest byte first. A code can straddle bytes: that
    // of texel 5 sits in bits 15 to 17.
    for (int i = 0; i < 6; ++i) bits |= uint64_t(ab[2 + i]) << (8 * i);
    uint32_t code = uint32_t(bits >> (3 * index)) & 7;
    if (code == 0) return a0;
    if (code == 1) return a1;
    // Codes 0 and 1 have returned by now, so code - 1 cannot wrap below zero. With a0 = 255 and a1
    // = 0, code 2 gives 1530 / 7 = 218 and code 7 gives 36. Otherwise only codes 2 to 5
    // interpolate, in fifths.
    if (a0 > a1) return ((8 - code) * a0 + (code - 1) * a1) / 7;
    if (code == 6) return 0;
    if (code == 7) return 255;
    return ((6 - code) * a0 + (code - 1) * a1) / 5;
}

}  // namespace

// Rebuilds the palette on each call, so decodeDXTBlock is cheaper when several texels of a block
// are needed.
uint32_t decodeDXTTexel(Format f, const uint8_t* block, uint32_t tx, uint32_t ty) {
    uint32_t index = ty * 4 + tx;
    // In 16-byte blocks the alpha half comes first and the colour half starts at byte 8.
    const uint8_t* cb = f == FMT_DXT1 ? block : block + 8;
    uint32_t pal[4];
    dxtPalette(cb, f == FMT_DXT1, pal);
    uint32_t sel = (load32(cb + 4) >> (2 * index)) & 3;
    uint32_t c = pal[sel];
    if (f == FMT_DXT2 || f == FMT_DXT3) {
        // One 16-bit word per row, four bits per texel from the low end. This replaces the 255
        // from the palette.
        uint32_t a = (load16(block + 2 * ty) >> (4 * tx)) & 15;
        c = (c & 0x00ffffffu) | (expand4(a) << 24);
    } else if (f == FMT_DXT4 || f == FMT_DXT5) {
        c = (c & 0x00ffffffu) | (dxt5Alpha(block, index) << 24);
    }
    return c;
}

// Must give the same values as decodeDXTTexel for every texel, so change the two together. Palette
// and alpha table are built once per block.
void decodeDXTBlock(Format f, const uint8_t* block, uint32_t out[16]) {
    const uint8_t* cb = f == FMT_DXT1 ? block : block + 8;
    uint32_t pal[4];
    dxtPalette(cb, f == FMT_DXT1, pal);
    uint32_t sel = load32(cb + 4);
    for (uint32_t i = 0; i < 16; ++i) out[i] = pal[(sel >> (2 * i)) & 3];
    if (f == FMT_DXT2 || f == FMT_DXT3) {
        for (uint32_t i = 0; i < 16; ++i) {
            uint32_t a = (load16(block + 2 * (i >> 2)) >> (4 * (i & 3))) & 15;
            out[i] = (out[i] & 0x00ffffffu) | (expand4(a) << 24);
        }
    } else if (f == FMT_DXT4 || f == FMT_DXT5) {
        uint32_t a0 = block[0], a1 = block[1], table[8];
        table[0] = a0;
        table[1] = a1;
        for (uint32_t c = 2; c < 8; ++c) {
            // The same rules as dxt5Alpha, worked out for all eight codes in advance.
            if (a0 > a1) table[c] = ((8 - c) * a0 + (c - 1) * a1) / 7;
            else if (c < 6) table[c] = ((6 - c) * a0 + (c - 1) * a1) / 5;
            else table[c] = c == 6 ? 0u : 255u;
        }
        uint64_t bits = 0;
        for (int i = 0; i < 6; ++i) bits |= uint64_t(block[2 + i]) << (8 * i);
        for (uint32_t i = 0; i < 16; ++i)
            out[i] = (out[i] & 0x00ffffffu) | (table[(bits >> (3 * i)) & 7] << 24);
    }
}

// ---------------------------------------------------------------- generic access

uint32_t readPixelARGB(const SurfaceView& s, uint32_t x, uint32_t y) {
    // Turns the run-time format into a template argument. Bump and depth formats are not listed
    // and read as 0.
    switch (s.format) {
#define GFX_CASE(F) case F: return fetchTexel<F>(s, x, y);
    GFX_CASE(FMT_R8G8B8) GFX_CASE(FMT_A8R8G8B8) GFX_CASE(FMT_X8R8G8B8) GFX_CASE(FMT_R5G6B5)
    GFX_CASE(FMT_X1R5G5B5) GFX_CASE(FMT_A1R5G5B5) GFX_CASE(FMT_A4R4G4B4) GFX_CASE(FMT_X4R4G4B4)
    GFX_CASE(FMT_R3G3B2) GFX_CASE(FMT_A8R3G3B2) GFX_CASE(FMT_A8) GFX_CASE(FMT_L8)
    GFX_CASE(FMT_A8L8) GFX_CASE(FMT_A4L4) GFX_CASE(FMT_DXT1) GFX_CASE(FMT_DXT2)
    GFX_CASE(FMT_DXT3) GFX_CASE(FMT_DXT4) GFX_CASE(FMT_DXT5)
#undef GFX_CASE
    default: return 0;
    }
}

void writePixelARGB(const SurfaceView& s, uint32_t x, uint32_t y, uint32_t c) {
    // The offset is formed in size_t so that a 64-bit build does not wrap it at 32 bits.
    uint8_t* row = s.bits + size_t(y) * s.pitch;
    switch (s.format) {
#define GFX_CASE(F) case F: storeARGB<F>(row, x, c); break;
    GFX_CASE(FMT_R8G8B8) GFX_CASE(FMT_A8R8G8B8) GFX_CASE(FMT_X8R8G8B8) GFX_CASE(FMT_R5G6B5)
    GFX_CASE(FMT_X1R5G5B5) GFX_CASE(FMT_A1R5G5B5) GFX_CASE(FMT_A4R4G4B4) GFX_CASE(FMT_X4R4G4B4)
    GFX_CASE(FMT_R3G3B2) GFX_CASE(FMT_A8R3G3B2) GFX_CASE(FMT_A8) GFX_CASE(FMT_L8)
    GFX_CASE(FMT_A8L8) GFX_CASE(FMT_A4L4)
#undef GFX_CASE
    default: break;
    }
}

uint32_t readDepth(const SurfaceView& s, uint32_t x, uint32_t y) {
    const uint8_t* row = s.bits + size_t(y) * s.pitch;
    switch (s.format) {
    case FMT_D16: case FMT_D16_LOCKABLE: return load16(row + 2 * x);
    // Depth fills the upper 15 bits and stencil bit 0: 0x8001 holds depth 0x4000 and stencil 1.
    case FMT_D15S1: return load16(row + 2 * x) >> 1;
    case FMT_D32: return load32(row + 4 * x);
    case FMT_D24S8: case FMT_D24X8: case FMT_D24X4S4: return load32(row + 4 * x) >> 8;
    default: return 0;
    }
}

uint32_t readStencil(const SurfaceView& s, uint32_t x, uint32_t y) {
    const uint8_t* row = s.bits + size_t(y) * s.pitch;
    switch (s.format) {
    case FMT_D15S1: return load16(row + 2 * x) & 1;
    case FMT_D24S8: return load32(row + 4 * x) & 0xff;
    // Bits 4 to 7 are the unused ones and are masked off.
    case FMT_D24X4S4: return load32(row + 4 * x) & 0xf;
    default: return 0;
    }
}

// Replaces the whole texel, so a caller changing only depth or only stencil must read the other
// first and pass it back. Depth must already be in the format's integer range, as quantiseDepth
// returns it; excess high bits are cut off, not clamped.
void writeDepthStencil(const SurfaceView& s, uint32_t x, uint32_t y, uint32_t depth,
                       uint32_t stencil) {
    uint8_t* row = s.bits + size_t(y) * s.pitch;
    switch (s.format) {
    case FMT_D16: case FMT_D16_LOCKABLE: store16(row + 2 * x, uint16_t(depth)); break;
    case FMT_D15S1: store16(row + 2 * x, uint16_t((depth << 1) | (stencil & 1))); break;
    case FMT_D32: store32(row + 4 * x, depth); break;
    // Depth 0x800000 with stencil 5 is stored as 0x80000005.
    case FMT_D24S8: store32(row + 4 * x, (depth << 8) | (stencil & 0xff)); break;
    case FMT_D24X8: store32(row + 4 * x, depth << 8); break;
    case FMT_D24X4S4: store32(row + 4 * x, (depth << 8) | (stencil & 0xf)); break;
    default: break;
    }
}

uint32_t quantiseDepth(Format f, float z) {
    // Zero bits marks a format without depth, which gives 0. For FMT_D16, z = 0.5 becomes 32767.5
    // + 0.5 = 32768.
    uint32_t bits = formatDepthBits(f);
    return bits ? quantiseDepthBits(z, bits) : 0;
}

}  // namespace gfx

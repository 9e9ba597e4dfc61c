// Reading and writing single pixels of every format the back end knows.
// Inline templates: the sampler and the output stage instantiate them per
// format so that no per-pixel decision on the format remains.
#pragma once

#include "platform/gfx/raster.h"

#include <cstdint>
#include <algorithm>
#include <cstring>

namespace gfx {

inline uint32_t expand5(uint32_t v) { return (v << 3) | (v >> 2); }
inline uint32_t expand6(uint32_t v) { return (v << 2) | (v >> 4); }
inline uint32_t expand4(uint32_t v) { return v * 17u; }
inline uint32_t expand3(uint32_t v) { return (v << 5) | (v << 2) | (v >> 1); }
inline uint32_t expand2(uint32_t v) { return v * 85u; }

inline uint32_t packARGB(uint32_t a, uint32_t r, uint32_t g, uint32_t b) {
    return (a << 24) | (r << 16) | (g << 8) | b;
}

inline uint16_t load16(const uint8_t* p) {
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}
inline uint32_t load32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
inline void store16(uint8_t* p, uint16_t v) { std::memcpy(p, &v, 2); }
inline void store32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }

// Colour of a 565 value as 8-bit channels (no alpha).
inline void rgb565(uint32_t c, uint32_t& r, uint32_t& g, uint32_t& b) {
    r = expand5((c >> 11) & 31);
    g = expand6((c >> 5) & 63);
    b = expand5(c & 31);
}

// Decodes one texel of a DXT block into ARGB. `block` points to the block
// (8 bytes for DXT1, 16 for the others); tx, ty in 0..3.
uint32_t decodeDXTTexel(Format f, const uint8_t* block, uint32_t tx, uint32_t ty);
// Decodes a whole 4x4 block into 16 ARGB values, row by row.
void decodeDXTBlock(Format f, const uint8_t* block, uint32_t out[16]);

// One texel of a non-compressed format as ARGB8888. Missing channels read as
// 1 for alpha and 0 for colour, except luminance which fills r, g and b.
template <Format F>
inline uint32_t texelARGB(const uint8_t* row, uint32_t x) {
    if constexpr (F == FMT_A8R8G8B8) {
        return load32(row + x * 4);
    } else if constexpr (F == FMT_X8R8G8B8) {
        return load32(row + x * 4) | 0xff000000u;
    } else if constexpr (F == FMT_R8G8B8) {
        const uint8_t* p = row + x * 3;
        return packARGB(255, p[2], p[1], p[0]);
    } else if constexpr (F == FMT_R5G6B5) {
        uint32_t c = load16(row + x * 2), r, g, b;
        rgb565(c, r, g, b);
        return packARGB(255, r, g, b);
    } else if constexpr (F == FMT_X1R5G5B5 || F == FMT_A1R5G5B5) {
        uint32_t c = load16(row + x * 2);
        uint32_t a = F == FMT_A1R5G5B5 ? ((c & 0x8000) ? 255u : 0u) : 255u;
        return packARGB(a, expand5((c >> 10) & 31), expand5((c >> 5) & 31), expand5(c & 31));
    } else if constexpr (F == FMT_A4R4G4B4 || F == FMT_X4R4G4B4) {
        uint32_t c = load16(row + x * 2);
        uint32_t a = F == FMT_A4R4G4B4 ? expand4(c >> 12) : 255u;
        return packARGB(a, expand4((c >> 8) & 15), expand4((c >> 4) & 15), expand4(c & 15));
    } else if constexpr (F == FMT_R3G3B2) {
        uint32_t c = row[x];
        return packARGB(255, expand3(c >> 5), expand3((c >> 2) & 7), expand2(c & 3));
    } else if constexpr (F == FMT_A8R3G3B2) {
        uint32_t c = load16(row + x * 2);
        return packARGB(c >> 8, expand3((c >> 5) & 7), expand3((c >> 2) & 7), expand2(c & 3));
    } else if constexpr (F == FMT_A8) {
        return uint32_t(row[x]) << 24;
    } else if constexpr (F == FMT_L8) {
        uint32_t l = row[x];
        return packARGB(255, l, l, l);
    } else if constexpr (F == FMT_A8L8) {
        uint32_t c = load16(row + x * 2), l = c & 255;
        return packARGB(c >> 8, l, l, l);
    } else if constexpr (F == FMT_A4L4) {
        uint32_t c = row[x], l = expand4(c & 15);
        return packARGB(expand4(c >> 4), l, l, l);
    } else if constexpr (F == FMT_V8U8) {
        // Bump formats keep their signed bytes: red holds du, green dv, blue
        // the luminance; the sampler reads red and green as signed.
        uint32_t c = load16(row + x * 2);
        return packARGB(255, c & 255, c >> 8, 255);
    } else if constexpr (F == FMT_L6V5U5) {
        uint32_t c = load16(row + x * 2);
        auto s5 = [](uint32_t v) {
            int32_t i = int32_t(v & 31);
            if (i >= 16) i -= 32;
            int32_t e = i * 127 / 15;
            if (e < -128) e = -128;
            return uint32_t(uint8_t(int8_t(e)));
        };
        uint32_t l = c >> 10;
        return packARGB(255, s5(c), s5(c >> 5), (l << 2) | (l >> 4));
    } else if constexpr (F == FMT_X8L8V8U8) {
        uint32_t c = load32(row + x * 4);
        return packARGB(255, c & 255, (c >> 8) & 255, (c >> 16) & 255);
    } else {
        return 0;
    }
}

constexpr bool formatIsCompressedConst(Format f) {
    return f == FMT_DXT1 || f == FMT_DXT2 || f == FMT_DXT3 || f == FMT_DXT4 || f == FMT_DXT5;
}

constexpr bool formatIsBump(Format f) {
    return f == FMT_V8U8 || f == FMT_L6V5U5 || f == FMT_X8L8V8U8;
}

// Any format, including DXT: a texel at (x, y) of a level. Coordinates must
// be inside the level.
template <Format F>
inline uint32_t fetchTexel(const SurfaceView& s, uint32_t x, uint32_t y) {
    if constexpr (F == FMT_DXT1 || F == FMT_DXT2 || F == FMT_DXT3 || F == FMT_DXT4 ||
                  F == FMT_DXT5) {
        constexpr uint32_t blockBytes = F == FMT_DXT1 ? 8 : 16;
        const uint8_t* block = s.bits + size_t(y >> 2) * s.pitch + size_t(x >> 2) * blockBytes;
        return decodeDXTTexel(F, block, x & 3, y & 3);
    } else {
        return texelARGB<F>(s.bits + size_t(y) * s.pitch, x);
    }
}

// Writes ARGB8888 into a pixel of a render-target format.
template <Format F>
inline void storeARGB(uint8_t* row, uint32_t x, uint32_t c) {
    uint32_t a = c >> 24, r = (c >> 16) & 255, g = (c >> 8) & 255, b = c & 255;
    if constexpr (F == FMT_A8R8G8B8 || F == FMT_X8R8G8B8) {
        store32(row + x * 4, c);
    } else if constexpr (F == FMT_R8G8B8) {
        uint8_t* p = row + x * 3;
        p[0] = uint8_t(b);
        p[1] = uint8_t(g);
        p[2] = uint8_t(r);
    } else if constexpr (F == FMT_R5G6B5) {
        store16(row + x * 2, uint16_t(((r * 31 + 127) / 255) << 11 | ((g * 63 + 127) / 255) << 5 |
                                      ((b * 31 + 127) / 255)));
    } else if constexpr (F == FMT_X1R5G5B5 || F == FMT_A1R5G5B5) {
        uint32_t top = F == FMT_A1R5G5B5 ? (a >= 128 ? 0x8000u : 0u) : 0x8000u;
        store16(row + x * 2, uint16_t(top | ((r * 31 + 127) / 255) << 10 |
                                      ((g * 31 + 127) / 255) << 5 | ((b * 31 + 127) / 255)));
    } else if constexpr (F == FMT_A4R4G4B4 || F == FMT_X4R4G4B4) {
        uint32_t top = F == FMT_A4R4G4B4 ? (a * 15 + 127) / 255 : 15u;
        store16(row + x * 2, uint16_t(top << 12 | ((r * 15 + 127) / 255) << 8 |
                                      ((g * 15 + 127) / 255) << 4 | ((b * 15 + 127) / 255)));
    } else if constexpr (F == FMT_R3G3B2) {
        row[x] = uint8_t(((r * 7 + 127) / 255) << 5 | ((g * 7 + 127) / 255) << 2 |
                         ((b * 3 + 127) / 255));
    } else if constexpr (F == FMT_A8R3G3B2) {
        store16(row + x * 2, uint16_t(a << 8 | ((r * 7 + 127) / 255) << 5 |
                                      ((g * 7 + 127) / 255) << 2 | ((b * 3 + 127) / 255)));
    } else if constexpr (F == FMT_A8) {
        row[x] = uint8_t(a);
    } else if constexpr (F == FMT_L8) {
        // Rec. 601 luma, as a grey target shows colour.
        row[x] = uint8_t((r * 77 + g * 150 + b * 29 + 128) >> 8);
    } else if constexpr (F == FMT_A8L8) {
        store16(row + x * 2, uint16_t(a << 8 | ((r * 77 + g * 150 + b * 29 + 128) >> 8)));
    } else if constexpr (F == FMT_A4L4) {
        row[x] = uint8_t(((a * 15 + 127) / 255) << 4 |
                         ((((r * 77 + g * 150 + b * 29 + 128) >> 8) * 15 + 127) / 255));
    }
}

// Whether a colour format stores alpha; without it the destination alpha
// reads as 1.
bool formatHasAlpha(Format f);

// Generic (switching) versions for the rare paths: clears, tests, read-back.
uint32_t readPixelARGB(const SurfaceView& s, uint32_t x, uint32_t y);
void writePixelARGB(const SurfaceView& s, uint32_t x, uint32_t y, uint32_t argb);

// Depth and stencil of one depth-stencil texel. Depth is an unsigned integer
// of formatDepthBits() bits.
uint32_t readDepth(const SurfaceView& s, uint32_t x, uint32_t y);
uint32_t readStencil(const SurfaceView& s, uint32_t x, uint32_t y);
void writeDepthStencil(const SurfaceView& s, uint32_t x, uint32_t y, uint32_t depth,
                       uint32_t stencil);
// Depth in [0,1] as the integer a format stores.
uint32_t quantiseDepth(Format f, float z);

// The one rounding of depth used by clears and draws alike, so that a draw
// at the cleared depth compares equal. Up to 24 bits single precision holds
// every step; 32 bits need double.
inline uint32_t quantiseDepthBits(float z, uint32_t bits) {
    if (!(z > 0.0f)) z = 0.0f;  // also NaN
    else if (z > 1.0f) z = 1.0f;
    if (bits >= 32) {
        double v = double(z) * 4294967295.0 + 0.5;
        return v >= 4294967295.0 ? 0xffffffffu : uint32_t(v);
    }
    const uint32_t m = (1u << bits) - 1;
    const uint32_t v = uint32_t(z * float(m) + 0.5f);  // 24 bits can round up past m
    return v > m ? m : v;
}

// Saturation that compiles to min/max instructions; NaN becomes 0 (the
// bound comes first, so the comparison with NaN picks it).
inline float saturate(float v) { return std::min(1.0f, std::max(0.0f, v)); }

// Limits a texel coordinate to +-2^24 (NaN to the lower bound), so that
// the conversions to integers that follow stay defined.
inline float clampCoord(float x) {
    if (!(x > -16777216.0f)) return -16777216.0f;
    return x > 16777216.0f ? 16777216.0f : x;
}

// floor() for values already limited to +-2^24, without a library call.
inline int32_t fastFloor(float x) {
    int32_t i = int32_t(x);
    return i - (x < float(i) ? 1 : 0);
}

}  // namespace gfx

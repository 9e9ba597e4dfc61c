#include "platform/gfx/raster_depth_bound.h"

#include "platform/gfx/formats_texel.h"

#include <algorithm>
#include <cmath>

#if defined(__SSE2__)
#include <immintrin.h>

#include "platform/gfx/simd_target.h"
#endif

namespace gfx {

#if defined(__SSE2__)
namespace {

bool haveAvx2() {
    __builtin_cpu_init();  // (run before the program's constructors are known to have run)
    return __builtin_cpu_supports("avx2");
}
const bool kBandsAtOnce = haveAvx2();

}  // namespace

GFX_TARGET_BEGIN("avx2")

namespace {

// The largest, and the least, of the eight 32-bit lanes (signed; the values
// met lie below 2^24, or are a stencil byte in the lowest byte).
uint32_t largestLane(__m256i v) {
    __m128i m = _mm_max_epi32(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
    m = _mm_max_epi32(m, _mm_shuffle_epi32(m, _MM_SHUFFLE(1, 0, 3, 2)));
    m = _mm_max_epi32(m, _mm_shuffle_epi32(m, _MM_SHUFFLE(2, 3, 0, 1)));
    return uint32_t(_mm_cvtsi128_si32(m));
}
uint32_t leastLane(__m256i v) {
    __m128i m = _mm_min_epi32(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
    m = _mm_min_epi32(m, _mm_shuffle_epi32(m, _MM_SHUFFLE(1, 0, 3, 2)));
    m = _mm_min_epi32(m, _mm_shuffle_epi32(m, _MM_SHUFFLE(2, 3, 0, 1)));
    return uint32_t(_mm_cvtsi128_si32(m));
}

// The farthest depth of each of the eight blocks of a band of `rows` rows
// whose 64 pixels all lie on the surface: a block's row is one load.
void farthestOfBand(const uint8_t* first, int32_t pitch, int32_t rows, uint32_t* farthest) {
    __m256i acc[8];
    for (__m256i& a : acc) a = _mm256_setzero_si256();
    for (int32_t y = 0; y < rows; ++y) {
        const __m256i* row = reinterpret_cast<const __m256i*>(first + size_t(y) * size_t(pitch));
        for (int bx = 0; bx < 8; ++bx)
            acc[bx] = _mm256_max_epi32(acc[bx], _mm256_srli_epi32(_mm256_loadu_si256(row + bx), 8));
    }
    for (int bx = 0; bx < 8; ++bx) farthest[bx] = largestLane(acc[bx]);
}

// The least and most stencil values (the words' low bytes) of each of the
// eight blocks of such a band, four blocks at a time.
void stencilOfBand(const uint8_t* first, int32_t pitch, int32_t rows, uint8_t* least, uint8_t* most) {
    const __m256i low = _mm256_set1_epi32(0xff);
    for (int half = 0; half < 8; half += 4) {
        __m256i lo[4], hi[4];
        for (int k = 0; k < 4; ++k) lo[k] = low, hi[k] = _mm256_setzero_si256();
        for (int32_t y = 0; y < rows; ++y) {
            const __m256i* row = reinterpret_cast<const __m256i*>(first + size_t(y) * size_t(pitch)) + half;
            for (int k = 0; k < 4; ++k) {
                const __m256i v = _mm256_and_si256(_mm256_loadu_si256(row + k), low);
                lo[k] = _mm256_min_epi32(lo[k], v);
                hi[k] = _mm256_max_epi32(hi[k], v);
            }
        }
        for (int k = 0; k < 4; ++k) {
            least[half + k] = uint8_t(leastLane(lo[k]));
            most[half + k] = uint8_t(largestLane(hi[k]));
        }
    }
}

}  // namespace

GFX_TARGET_END
#endif

bool depthBoundApplies(const DrawProgram& p) {
    if (!p.depthEnabled || p.depthWrite || !p.st.depthStencil.bits) return false;
    const uint32_t* rs = p.st.renderStates;
    if (rs[RS_ZFUNC] != CMP_LESS && rs[RS_ZFUNC] != CMP_LESSEQUAL) return false;
    const Format f = p.st.depthStencil.format;
    if (p.lateDepth) {
        // A pixel failing the held-back test has its word rewritten with
        // the bits beside depth and stencil cleared: there are none on D24S8.
        if (f != FMT_D24S8) return false;
    } else if (f != FMT_D24S8 && f != FMT_D24X8 && f != FMT_D24X4S4) {
        return false;
    }
    if (p.stencilEnabled && (rs[RS_STENCILWRITEMASK] & 0xff) != 0) {
        // A failed depth test takes the depth-fail operation where the
        // stencil test passes and the fail operation where it does not.
        if (rs[RS_STENCILZFAIL] != STENCILOP_KEEP) return false;
        if (rs[RS_STENCILFAIL] != STENCILOP_KEEP && rs[RS_STENCILFUNC] != CMP_ALWAYS) return false;
    }
    return true;
}

bool stencilBoundApplies(const DrawProgram& p) {
    if (!p.stencilEnabled || p.st.depthStencil.format != FMT_D24S8 || !p.st.depthStencil.bits) return false;
    const uint32_t* rs = p.st.renderStates;
    // A pixel failing the stencil test is dropped whatever its depth, and
    // takes the fail operation.
    return rs[RS_STENCILFUNC] != CMP_ALWAYS &&
           (rs[RS_STENCILFAIL] == STENCILOP_KEEP || (rs[RS_STENCILWRITEMASK] & 0xff) == 0);
}

bool writesStencil(const DrawProgram& p) {
    const uint32_t* rs = p.st.renderStates;
    return p.stencilEnabled && (rs[RS_STENCILWRITEMASK] & 0xff) != 0 &&
           (rs[RS_STENCILFAIL] != STENCILOP_KEEP || rs[RS_STENCILZFAIL] != STENCILOP_KEEP ||
            rs[RS_STENCILPASS] != STENCILOP_KEEP);
}

void takeDepthBound(TileDepthBound& b, const SurfaceView& ds, int32_t left, int32_t top, int tileSize) {
    constexpr int kBlock = TileDepthBound::kBlock, kBlocks = TileDepthBound::kBlocks;
    static_assert(kBlock * kBlocks == 64, "blocks cover a tile");
    std::fill(std::begin(b.farthest), std::end(b.farthest), 0u);
    b.bits = ds.bits;
    const int32_t right = std::min<int32_t>(left + tileSize, int32_t(ds.width));
    const int32_t bottom = std::min<int32_t>(top + tileSize, int32_t(ds.height));
    for (int by = 0; by < kBlocks; ++by) {
        const int32_t y0 = top + by * kBlock, y1 = std::min(y0 + kBlock, bottom);
#if defined(__SSE2__)
        if (kBandsAtOnce && right - left == kBlock * kBlocks && y0 < y1) {
            farthestOfBand(ds.bits + size_t(y0) * size_t(ds.pitch) + 4 * size_t(left), ds.pitch, y1 - y0,
                           b.farthest + by * kBlocks);
            continue;
        }
#endif
        for (int bx = 0; bx < kBlocks; ++bx) {
            const int32_t x0 = left + bx * kBlock, x1 = std::min(x0 + kBlock, right);
            if (x0 >= x1 || y0 >= y1) continue;
            uint32_t m = 0;
            int32_t y = y0;
#if defined(__SSE2__)
            if (x1 - x0 == kBlock) {
                // The depth bits lie below 2^24: signed comparisons order them.
                __m128i acc = _mm_setzero_si128();
                for (; y < y1; ++y) {
                    const __m128i* row =
                        reinterpret_cast<const __m128i*>(ds.bits + size_t(y) * size_t(ds.pitch) + 4 * size_t(x0));
                    const __m128i a = _mm_srli_epi32(_mm_loadu_si128(row), 8);
                    const __m128i c = _mm_srli_epi32(_mm_loadu_si128(row + 1), 8);
                    const __m128i ac = _mm_cmpgt_epi32(a, c);
                    const __m128i big = _mm_or_si128(_mm_and_si128(ac, a), _mm_andnot_si128(ac, c));
                    const __m128i more = _mm_cmpgt_epi32(big, acc);
                    acc = _mm_or_si128(_mm_and_si128(more, big), _mm_andnot_si128(more, acc));
                }
                alignas(16) uint32_t lanes[4];
                _mm_store_si128(reinterpret_cast<__m128i*>(lanes), acc);
                m = std::max(std::max(lanes[0], lanes[1]), std::max(lanes[2], lanes[3]));
            }
#endif
            for (; y < y1; ++y) {
                const uint8_t* row = ds.bits + size_t(y) * size_t(ds.pitch);
                for (int32_t x = x0; x < x1; ++x) m = std::max(m, load32(row + 4 * size_t(x)) >> 8);
            }
            b.farthest[by * kBlocks + bx] = m;
        }
    }
    // Over the blocks on the surface (no pixel is drawn past its edges).
    const int columns = std::clamp((right - left + kBlock - 1) / kBlock, 0, kBlocks);
    const int bands = std::clamp((bottom - top + kBlock - 1) / kBlock, 0, kBlocks);
    b.least = b.most = 0;
    for (int by = 0; by < kBlocks; ++by) {
        const uint32_t* band = b.farthest + by * kBlocks;
        b.bandLeast[by] = columns ? *std::min_element(band, band + columns) : 0;
        b.bandMost[by] = columns ? *std::max_element(band, band + columns) : 0;
    }
    if (bands) {
        b.least = *std::min_element(b.bandLeast, b.bandLeast + bands);
        b.most = *std::max_element(b.bandMost, b.bandMost + bands);
    }
}

void takeStencilBound(TileDepthBound& b, const SurfaceView& ds, int32_t left, int32_t top, int tileSize) {
    constexpr int kBlock = TileDepthBound::kBlock, kBlocks = TileDepthBound::kBlocks;
    std::fill(std::begin(b.stencilLeast), std::end(b.stencilLeast), uint8_t(0));
    std::fill(std::begin(b.stencilMost), std::end(b.stencilMost), uint8_t(0));
    b.stencilBits = ds.bits;
    const int32_t right = std::min<int32_t>(left + tileSize, int32_t(ds.width));
    const int32_t bottom = std::min<int32_t>(top + tileSize, int32_t(ds.height));
    for (int by = 0; by < kBlocks; ++by) {
        const int32_t y0 = top + by * kBlock, y1 = std::min(y0 + kBlock, bottom);
#if defined(__SSE2__)
        if (kBandsAtOnce && right - left == kBlock * kBlocks && y0 < y1) {
            stencilOfBand(ds.bits + size_t(y0) * size_t(ds.pitch) + 4 * size_t(left), ds.pitch, y1 - y0,
                          b.stencilLeast + by * kBlocks, b.stencilMost + by * kBlocks);
            continue;
        }
#endif
        for (int bx = 0; bx < kBlocks; ++bx) {
            const int32_t x0 = left + bx * kBlock, x1 = std::min(x0 + kBlock, right);
            if (x0 >= x1 || y0 >= y1) continue;
            uint32_t lo = 255, hi = 0;
            int32_t y = y0;
#if defined(__SSE2__)
            if (x1 - x0 == kBlock) {
                // The stencil values are the words' low bytes: the least
                // and most bytes with the others raised to 255 for the
                // least and cleared for the most.
                const __m128i low = _mm_set1_epi32(0xff), rest = _mm_set1_epi32(int32_t(0xffffff00u));
                __m128i least = _mm_set1_epi8(char(0xff)), most = _mm_setzero_si128();
                for (; y < y1; ++y) {
                    const __m128i* row =
                        reinterpret_cast<const __m128i*>(ds.bits + size_t(y) * size_t(ds.pitch) + 4 * size_t(x0));
                    const __m128i a = _mm_loadu_si128(row), c = _mm_loadu_si128(row + 1);
                    most = _mm_max_epu8(most, _mm_max_epu8(_mm_and_si128(a, low), _mm_and_si128(c, low)));
                    least = _mm_min_epu8(least, _mm_min_epu8(_mm_or_si128(a, rest), _mm_or_si128(c, rest)));
                }
                alignas(16) uint8_t l[16], m[16];
                _mm_store_si128(reinterpret_cast<__m128i*>(l), least);
                _mm_store_si128(reinterpret_cast<__m128i*>(m), most);
                for (int k = 0; k < 16; k += 4) {
                    lo = std::min<uint32_t>(lo, l[k]);
                    hi = std::max<uint32_t>(hi, m[k]);
                }
            }
#endif
            for (; y < y1; ++y) {
                const uint8_t* row = ds.bits + size_t(y) * size_t(ds.pitch);
                for (int32_t x = x0; x < x1; ++x) {
                    const uint32_t v = row[4 * size_t(x)];  // (little-endian: the word's low byte)
                    lo = std::min(lo, v);
                    hi = std::max(hi, v);
                }
            }
            b.stencilLeast[by * kBlocks + bx] = uint8_t(lo);
            b.stencilMost[by * kBlocks + bx] = uint8_t(hi);
        }
    }
}

uint64_t stencilHiddenBlocks(const DrawProgram& p, const TileDepthBound& b) {
    constexpr int kBlocks = TileDepthBound::kBlocks;
    uint64_t hidden = 0;
    for (int k = 0; k < kBlocks * kBlocks; ++k) {
        const uint32_t lo = b.stencilLeast[k], hi = b.stencilMost[k];
        if (hi - lo > 8) continue;
        bool passes = false;
        for (uint32_t v = lo; v <= hi && !passes; ++v) passes = p.stencilPass[v];
        if (!passes) hidden |= uint64_t(1) << k;
    }
    return hidden;
}

uint32_t cutHiddenRuns(const DrawProgram& p, const Plane* z, float ox, float oy, const TileDepthBound& b,
                       uint64_t hidden, int32_t tileLeft, int32_t tileTop, int32_t left, int32_t right,
                       int32_t& yStart, int32_t& rows, int32_t* x0s, int32_t* x1s) {
    constexpr int kBlock = TileDepthBound::kBlock, kBlocks = TileDepthBound::kBlocks;
    constexpr double kMaxDepth = 16777215.0;
    // A pixel's depth is (c - bias + dx * (x - ox)) + dy * (y - oy) in
    // floats, clamped to 0..1, scaled to 2^24 - 1 and rounded. Worked out
    // here in doubles less a margin far above what the floats' roundings
    // can move it (each at most 2^-24 of the largest term met), it is a
    // floor under every pixel's depth; and a stored depth two steps nearer
    // than its own bits is a ceiling over what the scaling's rounding can
    // make equal to it.
    double c = 0.0, dx = 0.0, dy = 0.0;
    bool byDepth = z != nullptr;
    if (byDepth) {
        c = double(z->c) - double(p.zBias), dx = z->dx, dy = z->dy;
        byDepth = std::isfinite(c) && std::isfinite(dx) && std::isfinite(dy);
    }
    // Over the rectangle of the runs' rows and of columns [left, right].
    auto span = [](double d, double a, double b) {  // the least and the largest of d * a and d * b
        const double u = d * a, v = d * b;
        return std::pair<double, double>(std::min(u, v), std::max(std::fabs(u), std::fabs(v)));
    };
    const double fx0 = double(left) - double(ox), fx1 = double(right) - double(ox);
    const double fy0 = double(yStart) - double(oy), fy1 = double(yStart + rows - 1) - double(oy);
    const auto [nearX, sizeX] = span(dx, fx0, fx1);
    const auto [nearY, sizeY] = span(dy, fy0, fy1);
    const double margin = (std::fabs(c) + std::fabs(double(p.zBias)) + sizeX + sizeY +
                           std::fabs(dx * double(ox)) + std::fabs(dy * double(oy))) * 0x1p-19;
    const bool less = p.st.renderStates[RS_ZFUNC] == CMP_LESS;
    // Every pixel of a block fails where even the nearest depth there is
    // behind (or, for less, at) the block's farthest stored depth.
    auto behind = [&](double nearest, uint32_t farthest) {
        const double ceiling = (double(farthest) + 2.0) * (1.0 / kMaxDepth);
        return byDepth && farthest + 2 < uint32_t(kMaxDepth) &&
               (less ? nearest - margin >= ceiling : nearest - margin > ceiling);
    };
    const double nearest = c + nearX + nearY;
    // The blocks of the rectangle.
    const int firstColumn = (left - tileLeft) / kBlock, lastColumn = (right - tileLeft) / kBlock;
    const int firstRow = (yStart - tileTop) / kBlock, lastRow = (yStart + rows - 1 - tileTop) / kBlock;
    const uint64_t columns = (uint64_t(0xff) >> (7 - lastColumn + firstColumn)) << firstColumn;
    uint64_t touched = 0;
    for (int r = firstRow; r <= lastRow; ++r) touched |= columns << (kBlocks * r);
    uint32_t cut = 0;
    if ((hidden & touched) == touched || behind(nearest, b.most)) {
        // Hidden in every block.
        for (int32_t r = 0; r < rows; ++r) cut += uint32_t(std::max(0, x1s[r] - x0s[r]));
        rows = 0;
        return p.lateDepth ? cut : 0;
    }
    if (!(hidden & touched) && !behind(nearest, b.least)) return 0;  // no block hides a pixel
    const int32_t yEnd = yStart + rows;  // (exclusive)
    for (int32_t bandTop = tileTop + (yStart - tileTop) / kBlock * kBlock; bandTop < yEnd; bandTop += kBlock) {
        const int32_t ya = std::max(bandTop, yStart), yb = std::min(bandTop + kBlock, yEnd);  // rows [ya, yb)
        const int band = (bandTop - tileTop) / kBlock;
        const uint64_t bandHidden = (hidden & touched) >> (band * kBlocks) & 0xff;
        // The band's nearest depth over the rectangle's columns: where it
        // is in front of every block's farthest and no block is hidden by
        // the stencil, no pixel of the band is cut; where it is behind
        // every block's, all are.
        const double bandNear = c + std::min(dy * (double(ya) - oy), dy * (double(yb - 1) - oy));
        const bool allBehind = behind(bandNear + nearX, b.bandMost[band]);
        if (!bandHidden && !allBehind && !behind(bandNear + nearX, b.bandLeast[band])) continue;
        if (allBehind || bandHidden == (touched >> (band * kBlocks) & 0xff)) {
            for (int32_t y = ya; y < yb; ++y) {
                const int32_t r = y - yStart;
                cut += uint32_t(std::max(0, x1s[r] - x0s[r]));
                x1s[r] = x0s[r];
            }
            continue;
        }
        int32_t bl = INT32_MAX, bh = INT32_MIN;  // the band's columns [bl, bh)
        for (int32_t y = ya; y < yb; ++y) {
            const int32_t r = y - yStart;
            if (x0s[r] >= x1s[r]) continue;
            bl = std::min(bl, x0s[r]);
            bh = std::max(bh, x1s[r]);
        }
        if (bl >= bh) continue;
        const uint32_t* farthest = b.farthest + band * kBlocks;
        auto blockHidden = [&](int k) {
            if ((hidden >> (band * kBlocks + k)) & 1) return true;
            const int32_t xa = std::max(bl, tileLeft + k * kBlock);
            const int32_t xb = std::min(bh, tileLeft + k * kBlock + kBlock) - 1;
            return behind(bandNear + std::min(dx * (double(xa) - ox), dx * (double(xb) - ox)), farthest[k]);
        };
        const int first = (bl - tileLeft) / kBlock, last = (bh - 1 - tileLeft) / kBlock;
        // The first and last blocks (within the band's columns) where some
        // pixel may pass: the runs keep the columns between them.
        int keepFirst = first;
        while (keepFirst <= last && blockHidden(keepFirst)) ++keepFirst;
        int keepLast = last;
        while (keepLast > keepFirst && blockHidden(keepLast)) --keepLast;
        if (keepFirst == first && keepLast == last) continue;
        const int32_t from = keepFirst > last ? bh : std::max(bl, tileLeft + keepFirst * kBlock);
        const int32_t to = keepFirst > last ? bh : std::min(bh, tileLeft + keepLast * kBlock + kBlock);
        for (int32_t y = ya; y < yb; ++y) {
            const int32_t r = y - yStart;
            if (x0s[r] >= x1s[r]) continue;
            const int32_t x0 = std::max(x0s[r], from), x1 = std::min(x1s[r], to);
            const int32_t kept = x0 < x1 ? x1 - x0 : 0;
            cut += uint32_t(x1s[r] - x0s[r] - kept);
            if (kept) {
                x0s[r] = x0;
                x1s[r] = x1;
            } else {
                x1s[r] = x0s[r];
            }
        }
    }
    if (!cut) return 0;
    // Empty rows at either end are not walked.
    int32_t r0 = 0, r1 = rows;
    while (r0 < r1 && x0s[r0] >= x1s[r0]) ++r0;
    while (r1 > r0 && x0s[r1 - 1] >= x1s[r1 - 1]) --r1;
    if (r0 > 0 && r0 < r1) {
        std::copy(x0s + r0, x0s + r1, x0s);
        std::copy(x1s + r0, x1s + r1, x1s);
    }
    yStart += r0;
    rows = r1 - r0;
    return p.lateDepth ? cut : 0;
}

}  // namespace gfx

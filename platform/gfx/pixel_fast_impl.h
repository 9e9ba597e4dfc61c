// The fused pixel routines, written once for a vector of FAST_WIDTH lanes and
// compiled once per width, each in a file of its own so the three build side
// by side: four lanes with SSE2 (every x86-64, pixel_fast_sse.cpp), eight with
// AVX2 (pixel_fast_avx2.cpp) and sixteen with AVX-512 (pixel_fast_avx512.cpp),
// chosen at run time. Lanes are independent and every lane does the general
// steps' arithmetic in their order, so every width gives the general steps'
// pixels. Included only through pixel_fast_width.h, inside an unnamed namespace.
//
// Min and max are the SSE and AVX instructions the general steps use:
// (a < b ? a : b) and (a > b ? a : b), NaN and signed zeros included.

constexpr int W = FAST_WIDTH;
typedef float vf __attribute__((vector_size(W * 4)));
typedef int32_t vi __attribute__((vector_size(W * 4)));
typedef uint32_t vu __attribute__((vector_size(W * 4)));

#if FAST_WIDTH == 16
#define WIDE(name) _mm512_##name
typedef __m512 WideF;
typedef __m512i WideI;
#elif FAST_WIDTH == 8
#define WIDE(name) _mm256_##name
typedef __m256 WideF;
typedef __m256i WideI;
#endif

// A true broadcast: vf{} + x would add 0 first (which keeps -0 apart from x
// and costs an addition each time).
inline vf splat(float x) {
#if FAST_WIDTH == 16
    return vf(_mm512_set1_ps(x));
#elif FAST_WIDTH == 8
    return vf(_mm256_set1_ps(x));
#else
    return vf(_mm_set1_ps(x));
#endif
}
inline vi splati(int32_t x) { return vi{} + x; }
inline vu splatu(uint32_t x) { return vu{} + x; }
#if FAST_WIDTH >= 8
inline vf vmax(vf a, vf b) { return vf(WIDE(max_ps)(WideF(a), WideF(b))); }
inline vf vmin(vf a, vf b) { return vf(WIDE(min_ps)(WideF(a), WideF(b))); }
#else
inline vf vmax(vf a, vf b) { return vf(_mm_max_ps(__m128(a), __m128(b))); }
inline vf vmin(vf a, vf b) { return vf(_mm_min_ps(__m128(a), __m128(b))); }
#endif
inline vf sat(vf v) { return vmin(vmax(v, splat(0.0f)), splat(1.0f)); }
inline vi trunc(vf v) { return __builtin_convertvector(v, vi); }
inline vf tofloat(vi v) { return __builtin_convertvector(v, vf); }
// a where mask, else b; every mask lane is all ones or all zeros (a
// comparison's, or an and or or of them), so eight lanes take it as one
// blend by the bytes' top bits rather than three logical steps.
inline vi sel(vi mask, vi a, vi b) {
#if FAST_WIDTH == 8
    return vi(_mm256_blendv_epi8(__m256i(b), __m256i(a), __m256i(mask)));
#else
    return (mask & a) | (~mask & b);
#endif
}
// The smaller of each pair of signed lanes (one instruction where there is one).
inline vi minLanes(vi a, vi b) {
#if FAST_WIDTH == 16
    return vi(_mm512_min_epi32(__m512i(a), __m512i(b)));
#elif FAST_WIDTH == 8
    return vi(_mm256_min_epi32(__m256i(a), __m256i(b)));
#else
    return sel(a > b, b, a);
#endif
}
inline vi maxLanes(vi a, vi b) {
#if FAST_WIDTH == 16
    return vi(_mm512_max_epi32(__m512i(a), __m512i(b)));
#elif FAST_WIDTH == 8
    return vi(_mm256_max_epi32(__m256i(a), __m256i(b)));
#else
    return sel(a > b, a, b);
#endif
}

inline vf laneIndex() {
    vf k;
    for (int j = 0; j < W; ++j) k[j] = float(j);
    return k;
}

inline int laneBits(vi mask) {
#if FAST_WIDTH == 16
    return int(_mm512_movepi32_mask(reinterpret_cast<__m512i>(mask)));
#elif FAST_WIDTH == 8
    return _mm256_movemask_ps(reinterpret_cast<__m256>(mask));
#else
    return _mm_movemask_ps(reinterpret_cast<__m128>(mask));
#endif
}

inline uint32_t laneCount(vi mask) {
#if FAST_WIDTH >= 8
    return uint32_t(__builtin_popcount(unsigned(laneBits(mask))));
#endif
    static constexpr uint8_t kBits[16] = {0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4};
    const int b = laneBits(mask);
    uint32_t n = 0;
    for (int j = 0; j < W; j += 4) n += kBits[(b >> j) & 15];
    return n;
}

// W words from memory, of which the first m may be touched (m < W: word by
// word through a copy). Lanes past the run are written back as they were read,
// so m counts the words this thread may touch, not those it shades.
// (The wider sets mask the lanes past m in one instruction.)
inline vu loadWords(const uint32_t* p, int m) {
    vu v;
    if (m >= W) {
        std::memcpy(&v, p, sizeof v);
        return v;
    }
#if FAST_WIDTH == 16
    const __m512i r = _mm512_maskz_loadu_epi32(__mmask16((1u << m) - 1), p);
    std::memcpy(&v, &r, sizeof v);
#elif FAST_WIDTH == 8
    const __m256i mask = _mm256_cmpgt_epi32(_mm256_set1_epi32(m), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
    const __m256i r = _mm256_maskload_epi32(reinterpret_cast<const int*>(p), mask);
    std::memcpy(&v, &r, sizeof v);
#else
    for (int j = 0; j < W; ++j) v[j] = j < m ? p[j] : 0u;
#endif
    return v;
}
inline void storeWords(uint32_t* p, int m, vu v) {
    if (m >= W) {
        std::memcpy(p, &v, sizeof v);
        return;
    }
#if FAST_WIDTH == 16
    __m512i r;
    std::memcpy(&r, &v, sizeof r);
    _mm512_mask_storeu_epi32(p, __mmask16((1u << m) - 1), r);
#elif FAST_WIDTH == 8
    __m256i r;
    std::memcpy(&r, &v, sizeof r);
    const __m256i mask = _mm256_cmpgt_epi32(_mm256_set1_epi32(m), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
    _mm256_maskstore_epi32(reinterpret_cast<int*>(p), mask, r);
#else
    for (int j = 0; j < m; ++j) p[j] = v[j];
#endif
}

// Where a vector's words lie in memory: one run of m touchable words.
struct Words {
    uint32_t* p;
    int m;
};
inline vu load(const Words& w) { return loadWords(w.p, w.m); }
inline void store(const Words& w, vu v) { storeWords(w.p, w.m, v); }
// Writes the lanes that live marks (which lie within the touchable words)
// and leaves the others as they are: a masked store where there is one.
inline void storeLive(const Words& w, vu v, vi live) {
#if FAST_WIDTH == 16
    __m512i r;
    std::memcpy(&r, &v, sizeof r);
    _mm512_mask_storeu_epi32(w.p, __mmask16(laneBits(live)), r);
#elif FAST_WIDTH == 8
    // A whole vector of this thread's words goes back as one store, the
    // lanes not live as they are now: a masked store of eight words costs
    // many times a load, a blend and a store on some processors.
    if (w.m >= W) {
        store(w, vu(sel(live, vi(v), vi(load(w)))));
        return;
    }
    __m256i r, mask;
    std::memcpy(&r, &v, sizeof r);
    std::memcpy(&mask, &live, sizeof mask);
    _mm256_maskstore_epi32(reinterpret_cast<int*>(w.p), mask, r);
#else
    store(w, vu(sel(live, vi(v), vi(load(w)))));
#endif
}

#if FAST_WIDTH == 16
// Two half vectors of two rows: the low eight lanes at lo (mlo touchable
// words), the high eight at hi.
struct WordPair {
    uint32_t* lo;
    int mlo;
    uint32_t* hi;
    int mhi;
};
inline __m256i loadHalf(const uint32_t* p, int m) {
    if (m >= 8) return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    return _mm256_maskz_loadu_epi32(__mmask8((1u << m) - 1), p);
}
inline void storeHalf(uint32_t* p, int m, __m256i v) {
    if (m >= 8) _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v);
    else _mm256_mask_storeu_epi32(p, __mmask8((1u << m) - 1), v);
}
inline vu load(const WordPair& w) {
    const __m512i r = _mm512_inserti64x4(_mm512_castsi256_si512(loadHalf(w.lo, w.mlo)), loadHalf(w.hi, w.mhi), 1);
    vu v;
    std::memcpy(&v, &r, sizeof v);
    return v;
}
inline void store(const WordPair& w, vu v) {
    __m512i r;
    std::memcpy(&r, &v, sizeof r);
    storeHalf(w.lo, w.mlo, _mm512_castsi512_si256(r));
    storeHalf(w.hi, w.mhi, _mm512_extracti64x4_epi64(r, 1));
}
inline void storeLive(const WordPair& w, vu v, vi live) {
    const unsigned bits = unsigned(laneBits(live));
    __m512i r;
    std::memcpy(&r, &v, sizeof r);
    _mm256_mask_storeu_epi32(w.lo, __mmask8(bits), _mm512_castsi512_si256(r));
    _mm256_mask_storeu_epi32(w.hi, __mmask8(bits >> 8), _mm512_extracti64x4_epi64(r, 1));
}
// Two half vectors of two rows at the same columns, of which only the lanes
// in bits are read or written (bits 8 and up: the second row's): no branch
// on how many words may be touched, and no memory touched outside a
// triangle's pixels.
struct BlockWords {
    uint32_t* lo;
    uint32_t* hi;
    unsigned bits;
};
inline vu load(const BlockWords& w) {
    const __m512i r = _mm512_inserti64x4(_mm512_castsi256_si512(_mm256_maskz_loadu_epi32(__mmask8(w.bits), w.lo)),
                                         _mm256_maskz_loadu_epi32(__mmask8(w.bits >> 8), w.hi), 1);
    vu v;
    std::memcpy(&v, &r, sizeof v);
    return v;
}
inline void storeLive(const BlockWords& w, vu v, vi live) {
    const unsigned bits = unsigned(laneBits(live)) & w.bits;
    __m512i r;
    std::memcpy(&r, &v, sizeof r);
    _mm256_mask_storeu_epi32(w.lo, __mmask8(bits), _mm512_castsi512_si256(r));
    _mm256_mask_storeu_epi32(w.hi, __mmask8(bits >> 8), _mm512_extracti64x4_epi64(r, 1));
}
inline void store(const BlockWords& w, vu v) { storeLive(w, v, splati(-1)); }
#endif

// storeLive where the caller has the live lanes' bits too (bits ==
// laneBits(live)): the sixteen-lane masked stores take them as they are.
template <class Where>
inline void storeBits(const Where& w, vu v, vi live, unsigned bits) {
#if FAST_WIDTH == 16
    (void)live;
    __m512i r;
    std::memcpy(&r, &v, sizeof r);
    if constexpr (std::is_same_v<Where, Words>) {
        _mm512_mask_storeu_epi32(w.p, __mmask16(bits), r);
    } else {
        if constexpr (std::is_same_v<Where, BlockWords>) bits &= w.bits;
        _mm256_mask_storeu_epi32(w.lo, __mmask8(bits), _mm512_castsi512_si256(r));
        _mm256_mask_storeu_epi32(w.hi, __mmask8(bits >> 8), _mm512_extracti64x4_epi64(r, 1));
    }
#else
    (void)bits;
    storeLive(w, v, live);
#endif
}
#if FAST_WIDTH == 16
// The low eight lanes of lo and the high eight of hi.
inline vf halves(vf lo, vf hi) { return vf(_mm512_mask_blend_ps(__mmask16(0xFF00), __m512(lo), __m512(hi))); }
#endif

// Lanes from scalars without a wide load of narrow stores (which stalls).
#if FAST_WIDTH <= 8
inline vu fromLanes(const uint32_t* c) {
#if FAST_WIDTH == 8
    __m256i r = _mm256_setr_epi32(int(c[0]), int(c[1]), int(c[2]), int(c[3]), int(c[4]), int(c[5]), int(c[6]),
                                  int(c[7]));
#else
    __m128i r = _mm_unpacklo_epi64(_mm_unpacklo_epi32(_mm_cvtsi32_si128(int(c[0])), _mm_cvtsi32_si128(int(c[1]))),
                                   _mm_unpacklo_epi32(_mm_cvtsi32_si128(int(c[2])), _mm_cvtsi32_si128(int(c[3]))));
#endif
    vu v;
    std::memcpy(&v, &r, sizeof v);
    return v;
}
#endif

// The depth test. The common functions have routines of their own; the rest
// share one that tests by the function's three outcomes (less, equal,
// greater), which keeps the number of routines, and their build time, down.
struct DepthOutcomes {
    vi less, equal, greater;
    // o: DrawProgram::fastDepthOutcomes.
    explicit DepthOutcomes(const int32_t* o) : less(splati(o[0])), equal(splati(o[1])), greater(splati(o[2])) {}
};
template <uint32_t Func>
inline vi depthCompare(vi a, vi b, const DepthOutcomes& any) {
    if constexpr (Func == CMP_LESS) return a < b;
    else if constexpr (Func == CMP_LESSEQUAL) return a <= b;
    else return (any.less & (a < b)) | (any.equal & (a == b)) | (any.greater & (a > b));
}
// The same test where the routine is the one for any function and the draw's
// function is func: the common ones (the actors' depth held back for their
// alpha test) by one comparison, a branch each vector takes alike.
template <uint32_t Func>
inline vi depthPasses(uint32_t func, vi a, vi b, const DepthOutcomes& any) {
    if constexpr (Func == kAnyDepth) {
        if (func == CMP_LESSEQUAL) return a <= b;
        if (func == CMP_LESS) return a < b;
    }
    return depthCompare<Func>(a, b, any);
}

// The alpha test of a stage's alpha byte a against ref by the function func
// (CMP_NEVER .. CMP_GREATEREQUAL), whose outcomes for less, equal and greater
// o holds: the common functions by one comparison.
inline vi alphaPasses(uint32_t func, vi a, vi ref, const int32_t* o) {
    switch (func) {
    case CMP_NOTEQUAL: return a != ref;
    case CMP_GREATER: return a > ref;
    case CMP_GREATEREQUAL: return a >= ref;
    default: return (splati(o[0]) & (a < ref)) | (splati(o[1]) & (a == ref)) | (splati(o[2]) & (a > ref));
    }
}

struct Channels {
    vf c[4];  // r, g, b, a
};

// Bytes of packed ARGB words as channel floats, as the sampler makes them.
inline Channels unpack(vu c) {
    const vf inv = splat(1.0f / 255.0f);
    const vu ff = splatu(255);
    Channels t;
    t.c[0] = tofloat(vi((c >> 16) & ff)) * inv;
    t.c[1] = tofloat(vi((c >> 8) & ff)) * inv;
    t.c[2] = tofloat(vi(c & ff)) * inv;
    t.c[3] = tofloat(vi(c >> 24)) * inv;
    return t;
}

// Float channels to bytes as the store does: scaled, rounded, clamped.
inline vu toBytes(vf v) {
    const vf scale = splat(255.0f);
    return vu(trunc(vmin(vmax(v * scale + splat(0.5f), splat(0.0f)), scale)));
}

// toBytes for one value, in the same instructions.
inline uint32_t byteOf(float v) {
    const __m128 t = _mm_add_ss(_mm_mul_ss(_mm_set_ss(v), _mm_set_ss(255.0f)), _mm_set_ss(0.5f));
    return uint32_t(_mm_cvttss_si32(_mm_min_ss(_mm_max_ss(t, _mm_setzero_ps()), _mm_set_ss(255.0f))));
}

inline vu packARGB(vu r, vu g, vu b, vu a) { return (a << 24) | (r << 16) | (g << 8) | b; }

// floor() of clamped coordinates, as the sampler takes it.
inline vi floorLanes(vf x) {
    const vi i = trunc(x);
    return i + vi(x < tofloat(i));  // truncation rounded a negative up: one back
}
inline vf clampCoord(vf x) { return vmin(vmax(x, splat(-16777216.0f)), splat(16777216.0f)); }

// mu, mv: w - 1 and h - 1 for a wrapped (power-of-two) axis, all ones for a
// clamped one; masking then clamping to the texture gives either addressing.
// border: both axes bordered (the clamped indices read a texel that is
// there, and a texel past an edge then takes borderColour). Worked out once
// per draw (chooseFastRows).
using TexLevel = DrawProgram::FastTexture;

// Lanes whose texel index lies past the texture's edges (columns x, lines y).
inline vi pastEdges(const TexLevel& t, vi x, vi y) {
    return (x < splati(0)) | (x >= splati(t.w)) | (y < splati(0)) | (y >= splati(t.h));
}

// (A wrapped axis's mask alone keeps the index within the texture.)
inline vi texelColumn(const TexLevel& t, vi x) {
    if (t.mu >= 0) return x & splati(t.mu);
    return minLanes(maxLanes(x, splati(0)), splati(t.w - 1));
}
inline vi texelLine(const TexLevel& t, vi y) {
    if (t.mv >= 0) return y & splati(t.mv);
    return minLanes(maxLanes(y, splati(0)), splati(t.h - 1));
}
inline vi texelRow(const TexLevel& t, vi y) { return texelLine(t, y) * splati(int32_t(t.pitch)); }

#if FAST_WIDTH >= 8
inline WideI bitsOf(vi v) {
    WideI r;
    std::memcpy(&r, &v, sizeof r);
    return r;
}
inline vu wordsOf(WideI m) {
    vu v;
    std::memcpy(&v, &m, sizeof v);
    return v;
}
inline vu gather(const TexLevel& t, vi offsets) {
#if FAST_WIDTH == 16
    return wordsOf(_mm512_i32gather_epi32(bitsOf(offsets), t.bits, 1));
#else
    // Eight plain loads: see gatherPairs.
    alignas(32) int32_t at[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(at), bitsOf(offsets));
    auto four = [&](int j) __attribute__((always_inline)) {
        __m128i r = _mm_cvtsi32_si128(int(load32(t.bits + at[j])));
        r = _mm_insert_epi32(r, int(load32(t.bits + at[j + 1])), 1);
        r = _mm_insert_epi32(r, int(load32(t.bits + at[j + 2])), 2);
        return _mm_insert_epi32(r, int(load32(t.bits + at[j + 3])), 3);
    };
    return wordsOf(_mm256_inserti128_si256(_mm256_castsi128_si256(four(0)), four(4), 1));
#endif
}
// The texel pairs at byte offsets (each the left texel and its right
// neighbour, as one 64-bit element): the left texels of the lanes into
// *left, the right ones into *right.
inline void gatherPairs(const TexLevel& t, vi offsets, WideI* left, WideI* right) {
    const WideI o = bitsOf(offsets);
#if FAST_WIDTH == 16
    const __m512i g0 = _mm512_i32gather_epi64(_mm512_castsi512_si256(o), t.bits, 1);
    const __m512i g1 = _mm512_i32gather_epi64(_mm512_extracti64x4_epi64(o, 1), t.bits, 1);
    const __m512i even = _mm512_setr_epi32(0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30);
    *left = _mm512_permutex2var_epi32(g0, even, g1);
    *right = _mm512_permutex2var_epi32(g0, _mm512_add_epi32(even, _mm512_set1_epi32(1)), g1);
#else
    // Eight plain 64-bit loads rather than gathers, which some processors
    // (those that split a 256-bit operation in two) take many times slower;
    // the pairs of lanes 0, 1 | 4, 5 and 2, 3 | 6, 7 side by side, then the
    // left and the right texels picked out within each 128 bits.
    alignas(32) int32_t at[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(at), o);
    auto two = [&](int j, int k) __attribute__((always_inline)) {
        const __m128d lo = _mm_castsi128_pd(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(t.bits + at[j])));
        return _mm_castpd_ps(_mm_loadh_pd(lo, reinterpret_cast<const double*>(t.bits + at[k])));
    };
    const __m256 a = _mm256_insertf128_ps(_mm256_castps128_ps256(two(0, 1)), two(4, 5), 1);
    const __m256 b = _mm256_insertf128_ps(_mm256_castps128_ps256(two(2, 3)), two(6, 7), 1);
    *left = _mm256_castps_si256(_mm256_shuffle_ps(a, b, 0x88));
    *right = _mm256_castps_si256(_mm256_shuffle_ps(a, b, 0xdd));
#endif
}
// One step of the bilinear blend in 16-bit lanes, for the pixels whose
// channels unpacked into a and b: (a * (256 - w) + b * w) >> 8.
inline WideI lerp16(WideI a, WideI b, WideI w, WideI iw) {
    return WIDE(srli_epi16)(WIDE(add_epi16)(WIDE(mullo_epi16)(a, iw), WIDE(mullo_epi16)(b, w)), 8);
}
#endif

// The four channels' bytes as toBytes makes them, packed into ARGB words.
// Where there are byte shuffles: the scaled value capped at 255 (255 first,
// so a NaN stays NaN), converted, then clamped by saturating packs. Every
// value the conversion cannot hold (NaN, infinities, out of range) becomes
// the most negative integer and so 0, as the clamp makes NaN and anything
// below zero; +infinity was capped to 255 before.
#if FAST_WIDTH >= 8
inline WideI cappedBytes(vf v) {
    const vf t = vmin(splat(255.0f), v * splat(255.0f) + splat(0.5f));
    return WIDE(cvttps_epi32)(WideF(t));
}
#endif
#if FAST_WIDTH >= 8
// ARGB words from channels of bytes 0..255 in every lane: per 128 bits,
// words b0..b3 g0..g3 and r0..r3 a0..a3, then bytes b0..b3 g0..g3 r0..r3
// a0..a3, then pixel by pixel.
inline vu pixelsOfBytes(WideI r, WideI g, WideI b, WideI a) {
    const WideI bg = WIDE(packs_epi32)(b, g);
    const WideI ra = WIDE(packs_epi32)(r, a);
    const __m128i order4 = _mm_setr_epi8(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15);
#if FAST_WIDTH == 16
    const WideI order = _mm512_broadcast_i32x4(order4);
#else
    const WideI order = _mm256_broadcastsi128_si256(order4);
#endif
    return wordsOf(WIDE(shuffle_epi8)(WIDE(packus_epi16)(bg, ra), order));
}
#endif
inline vu toPixels(const Channels& col) {
#if FAST_WIDTH >= 8
    return pixelsOfBytes(cappedBytes(col.c[0]), cappedBytes(col.c[1]), cappedBytes(col.c[2]), cappedBytes(col.c[3]));
#else
    return packARGB(toBytes(col.c[0]), toBytes(col.c[1]), toBytes(col.c[2]), toBytes(col.c[3]));
#endif
}

#if FAST_WIDTH >= 8
// Texels of one texture row (at byte offset row) by column: where every
// lane's column lies within W of `first`'s, W words loaded from there
// (never past the row's end) and rearranged, which costs far less than a
// gather. A draw that maps texels to pixels about one to one (a full-screen
// pass, a magnified sprite) reads its texels this way.
inline vu permuteLanes(vu words, vi index) {
#if FAST_WIDTH == 16
    return wordsOf(_mm512_permutexvar_epi32(bitsOf(index), bitsOf(vi(words))));
#else
    return wordsOf(_mm256_permutevar8x32_epi32(bitsOf(vi(words)), bitsOf(index)));
#endif
}
inline vu rowTexels(const TexLevel& t, int32_t row, int32_t first, vi index) {
    const uint32_t* p = reinterpret_cast<const uint32_t*>(t.bits + row) + first;
    return permuteLanes(loadWords(p, std::min(W, t.w - first)), index);
}
// Whether every lane's column (cols) lies within [first, first + W) and every
// lane's texel row (rows, byte offsets) is the first lane's.
inline bool oneRowRun(vi cols, vi rows, int32_t first) {
    const vu d = vu(cols - splati(first));
    return laneBits(vi(d < splatu(uint32_t(W))) & (rows == splati(rows[0]))) == (1 << W) - 1;
}
#endif

// The source-alpha blend of a stage's colour over the target's (dst) by a
// and ia = 1 - a, as bytes: each channel col * a + dst * ia saturated,
// scaled and rounded, packed into ARGB words. Where the stage saturated
// its colour (a texture stage: every channel in [0, 1], fog towards a
// colour of bytes keeping it there but for rounding) the sum lies in
// [0, 1] but for a few units in the last place above 1, which scale to
// below 255.5 and truncate to 255 as 1 does: the saturation changes no
// byte and is left out.
template <bool Saturated>
inline vu blendedPixels(const Channels& col, const Channels& dst, vf a, vf ia) {
    vf r[4];
#pragma GCC unroll 4
    for (int c = 0; c < 4; ++c) {
        r[c] = col.c[c] * a + dst.c[c] * ia;
        if constexpr (!Saturated) r[c] = sat(r[c]);
        r[c] = r[c] * splat(255.0f) + splat(0.5f);
    }
#if FAST_WIDTH >= 8
    // Bytes 0..255 in every lane: the saturating packs keep them, and the
    // shuffle puts each pixel's four together as toPixels does.
    WideI b[4];
#pragma GCC unroll 4
    for (int c = 0; c < 4; ++c) b[c] = WIDE(cvttps_epi32)(WideF(r[c]));
    return pixelsOfBytes(b[0], b[1], b[2], b[3]);
#else
    return packARGB(vu(trunc(r[0])), vu(trunc(r[1])), vu(trunc(r[2])), vu(trunc(r[3])));
#endif
}

// Border: the texture may be bordered (t.border), when the texels past its
// edges take the border colour.
template <bool Border = false>
__attribute__((always_inline)) inline vu samplePoint(const TexLevel& t, vf u, vf v) {
    const vi fx = floorLanes(clampCoord(u * splat(t.fw)));
    const vi ix = texelColumn(t, fx);
    const vi iy = floorLanes(clampCoord(v * splat(t.fh)));
#if FAST_WIDTH >= 8
    const vi row = texelRow(t, iy);
    vu c;
    if (oneRowRun(ix, row, ix[0])) c = rowTexels(t, row[0], ix[0], ix - splati(ix[0])) | splatu(t.opaque);
    else c = gather(t, row + (ix << 2)) | splatu(t.opaque);
#else
    const vi row = texelLine(t, iy);
    uint32_t words[W];
    for (int j = 0; j < W; ++j) words[j] = load32(t.bits + size_t(row[j]) * t.pitch + 4 * size_t(ix[j]));
    vu c = fromLanes(words) | splatu(t.opaque);
#endif
    if constexpr (Border)
        if (t.border) c = vu(sel(pastEdges(t, fx, iy), splati(int32_t(t.borderColour)), vi(c)));
    return c;
}

template <bool Border = false>
__attribute__((always_inline)) inline vu sampleLinear(const TexLevel& t, vf u, vf v) {
    const vf x = clampCoord(u * splat(t.fw) - splat(0.5f));
    const vf y = clampCoord(v * splat(t.fh) - splat(0.5f));
    const vi tx = floorLanes(x), ty = floorLanes(y);
    const vi wx = trunc((x - tofloat(tx)) * splat(256.0f));
    const vi wy = trunc((y - tofloat(ty)) * splat(256.0f));
#if FAST_WIDTH >= 8
    // The four texels of every pixel gathered, then blended as the sampler
    // blends them: down the columns by wy, then across by wx, in 16 bits.
    const vi cx0 = texelColumn(t, tx), cx1 = texelColumn(t, tx + 1);
    const vi x0 = cx0 << 2, x1 = cx1 << 2;
    const vi r0 = texelRow(t, ty), r1 = texelRow(t, ty + 1);
    WideI c00, c10, c01, c11;
    const int32_t first = cx0[0];
    if (t.w >= 2 && first + 1 < t.w && oneRowRun(cx0, r0, first) && oneRowRun(cx1, r1, first + 1)) {
        // Every lane's four texels from two texture rows, a run each: the
        // left ones from `first` on, the right ones from the column after.
        const vi left = cx0 - splati(first), right = cx1 - splati(first + 1);
        c00 = bitsOf(vi(rowTexels(t, r0[0], first, left)));
        c10 = bitsOf(vi(rowTexels(t, r0[0], first + 1, right)));
        c01 = bitsOf(vi(rowTexels(t, r1[0], first, left)));
        c11 = bitsOf(vi(rowTexels(t, r1[0], first + 1, right)));
    } else if (t.w >= 2) {
        // Where the two texels of a row lie side by side (all but the
        // clamped or wrapped edges) they come as one 64-bit element: half
        // the gathered elements. The other lanes read a pair that exists
        // (the row's first) and take their texels one by one afterwards.
        const vi side = x1 == x0 + 4;
        const vi at = sel(side, x0, splati(0));
        gatherPairs(t, r0 + at, &c00, &c10);
        gatherPairs(t, r1 + at, &c01, &c11);
        if (laneBits(side) != (1 << W) - 1) {
            vu t00 = wordsOf(c00), t10 = wordsOf(c10), t01 = wordsOf(c01), t11 = wordsOf(c11);
            for (int j = 0; j < W; ++j) {
                if (side[j]) continue;
                t00[j] = load32(t.bits + r0[j] + x0[j]);
                t10[j] = load32(t.bits + r0[j] + x1[j]);
                t01[j] = load32(t.bits + r1[j] + x0[j]);
                t11[j] = load32(t.bits + r1[j] + x1[j]);
            }
            c00 = bitsOf(vi(t00)), c10 = bitsOf(vi(t10)), c01 = bitsOf(vi(t01)), c11 = bitsOf(vi(t11));
        }
    } else {
        c00 = bitsOf(vi(gather(t, r0 + x0))), c10 = bitsOf(vi(gather(t, r0 + x1)));
        c01 = bitsOf(vi(gather(t, r1 + x0))), c11 = bitsOf(vi(gather(t, r1 + x1)));
    }
    if constexpr (Border) {
        if (t.border) {
            // Each of the four texels past an edge is the border colour.
            const vi b = splati(int32_t(t.borderColour));
            c00 = bitsOf(sel(pastEdges(t, tx, ty), b, vi(wordsOf(c00))));
            c10 = bitsOf(sel(pastEdges(t, tx + 1, ty), b, vi(wordsOf(c10))));
            c01 = bitsOf(sel(pastEdges(t, tx, ty + 1), b, vi(wordsOf(c01))));
            c11 = bitsOf(sel(pastEdges(t, tx + 1, ty + 1), b, vi(wordsOf(c11))));
        }
    }
    const WideI wx16 = bitsOf(wx | (wx << 16)), wy16 = bitsOf(wy | (wy << 16));
    // 256 - w in both halves: the weights lie in 0..255, so no half borrows.
    const WideI iwx16 = bitsOf(splati(0x01000100) - vi(wx16)), iwy16 = bitsOf(splati(0x01000100) - vi(wy16));
    const WideI zero = bitsOf(splati(0));
    WideI half[2];
#pragma GCC unroll 2
    for (int h = 0; h < 2; ++h) {
        auto unpack8 = [&](WideI c) { return h ? WIDE(unpackhi_epi8)(c, zero) : WIDE(unpacklo_epi8)(c, zero); };
        auto widen = [&](WideI w) { return h ? WIDE(unpackhi_epi32)(w, w) : WIDE(unpacklo_epi32)(w, w); };
        const WideI wyv = widen(wy16), iwyv = widen(iwy16);
        const WideI left = lerp16(unpack8(c00), unpack8(c01), wyv, iwyv);
        const WideI right = lerp16(unpack8(c10), unpack8(c11), wyv, iwyv);
        half[h] = lerp16(left, right, widen(wx16), widen(iwx16));
    }
    return wordsOf(WIDE(packus_epi16)(half[0], half[1])) | splatu(t.opaque);
#else
    const vi cx0 = texelColumn(t, tx), cx1 = texelColumn(t, tx + 1);
    const vi ry0 = texelLine(t, ty), ry1 = texelLine(t, ty + 1);
    uint32_t c[W];
    vi past[4] = {};
    if constexpr (Border) {
        if (t.border) {
            past[0] = pastEdges(t, tx, ty), past[1] = pastEdges(t, tx + 1, ty);
            past[2] = pastEdges(t, tx, ty + 1), past[3] = pastEdges(t, tx + 1, ty + 1);
        }
    }
    for (int j = 0; j < W; ++j) {
        const int32_t x0 = cx0[j], x1 = cx1[j];
        const uint8_t* r0 = t.bits + size_t(ry0[j]) * t.pitch;
        const uint8_t* r1 = t.bits + size_t(ry1[j]) * t.pitch;
        if (Border && (past[0][j] | past[1][j] | past[2][j] | past[3][j])) {
            auto texel = [&](int k, const uint8_t* row, int32_t x) {
                return past[k][j] ? t.borderColour : load32(row + 4 * x) | t.opaque;
            };
            c[j] = bilerpARGB(texel(0, r0, x0), texel(1, r0, x1), texel(2, r1, x0), texel(3, r1, x1), uint32_t(wx[j]),
                              uint32_t(wy[j]));
            continue;
        }
        if (x1 == x0 + 1)
            c[j] = bilerpPairs(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(r0 + 4 * x0)),
                               _mm_loadl_epi64(reinterpret_cast<const __m128i*>(r1 + 4 * x0)), uint32_t(wx[j]),
                               uint32_t(wy[j]));
        else
            c[j] = bilerpARGB(load32(r0 + 4 * x0), load32(r0 + 4 * x1), load32(r1 + 4 * x0), load32(r1 + 4 * x1),
                              uint32_t(wx[j]), uint32_t(wy[j]));
    }
    return fromLanes(c) | splatu(t.opaque);
#endif
}

// What stage 0 does to one channel, without a branch: the texture or 1
// times the diffuse colour or 1, times 1 or 2, saturated (x * 1 is x
// exactly, so selecting is modulating by one, and the doubled modulate
// doubles the product as the general step does).
struct Combiner {
    vi useTex, useDiffuse;
    vf texOne, diffuseOne;  // 1 where the operand is not used
    vf scale;
    explicit Combiner(const DrawProgram::FastCombine& f)
        : useTex(splati(f.useTex)), useDiffuse(splati(f.useDiffuse)), texOne(splat(f.texOne)),
          diffuseOne(splat(f.diffuseOne)), scale(splat(f.scale)) {}
    vf operator()(vf tex, vf diffuse) const {
        const vf a = vf(vi(tex) & useTex) + texOne, b = vf(vi(diffuse) & useDiffuse) + diffuseOne;
        return sat(a * b * scale);
    }
};

// A blend factor's four channels, as the general blend makes them from the
// source colour and the destination (factors chooseFastRows accepts).
inline void blendFactors(uint32_t f, const Channels& src, const Channels& dst, vf* out) {
    const vf one = splat(1.0f);
    switch (f) {
    case BLEND_ZERO: out[0] = out[1] = out[2] = out[3] = splat(0.0f); return;
    case BLEND_SRCCOLOR:
        for (int c = 0; c < 4; ++c) out[c] = src.c[c];
        return;
    case BLEND_INVSRCCOLOR:
        for (int c = 0; c < 4; ++c) out[c] = one - src.c[c];
        return;
    case BLEND_SRCALPHA: out[0] = out[1] = out[2] = out[3] = src.c[3]; return;
    case BLEND_INVSRCALPHA: out[0] = out[1] = out[2] = out[3] = one - src.c[3]; return;
    case BLEND_DESTALPHA: out[0] = out[1] = out[2] = out[3] = dst.c[3]; return;
    case BLEND_INVDESTALPHA: out[0] = out[1] = out[2] = out[3] = one - dst.c[3]; return;
    case BLEND_DESTCOLOR:
        for (int c = 0; c < 4; ++c) out[c] = dst.c[c];
        return;
    case BLEND_INVDESTCOLOR:
        for (int c = 0; c < 4; ++c) out[c] = one - dst.c[c];
        return;
    default: out[0] = out[1] = out[2] = out[3] = one; return;
    }
}

// The stencil test (the reference, masked, against each lane's masked
// value) and operations, as the general steps' tables hold them.
inline vi stencilTest(uint32_t func, vi a, vi b) {
    switch (func) {
    case CMP_NEVER: return splati(0);
    case CMP_LESS: return a < b;
    case CMP_EQUAL: return a == b;
    case CMP_LESSEQUAL: return a <= b;
    case CMP_GREATER: return a > b;
    case CMP_NOTEQUAL: return a != b;
    case CMP_GREATEREQUAL: return a >= b;
    default: return splati(-1);
    }
}
inline vi stencilOpLanes(uint32_t op, vi v, int32_t ref, int32_t maxv) {
    switch (op) {
    case STENCILOP_ZERO: return splati(0);
    case STENCILOP_REPLACE: return splati(ref & maxv);
    case STENCILOP_INCRSAT: return sel(v >= splati(maxv), splati(maxv), v + 1);
    case STENCILOP_DECRSAT: return sel(v == splati(0), splati(0), v - 1);
    case STENCILOP_INVERT: return ~v & splati(maxv);
    case STENCILOP_INCR: return (v + 1) & splati(maxv);
    case STENCILOP_DECR: return (v - 1) & splati(maxv);
    default: return v;
    }
}

// Projected coordinates as the general steps divide them: u and v times the
// inverse of the divisor (interpolated with perspective as they are), 0
// where the divisor is 0.
__attribute__((always_inline)) inline void divideByLast(vf d, bool persp, vf w, vf& u, vf& v) {
    if (persp) d = d * w;
    const vf inv = vf(vi(splat(1.0f) / d) & vi(d != splat(0.0f)));
    u = u * inv;
    v = v * inv;
}

// A pixel's depth as the 24 bits stored: the interpolated z clamped to 0..1,
// scaled and rounded.
__attribute__((always_inline)) inline vi depthValue(vf zv) {
#if FAST_WIDTH >= 8
    // Clamped to one below, then scaled and converted: whatever lies past 1
    // (or overflows to the most negative integer) takes the unsigned
    // minimum, 16777215, as the full clamp.
    const vi z = trunc(vmax(zv, splat(0.0f)) * splat(16777215.0f) + splat(0.5f));
    return vi(WIDE(min_epu32)(bitsOf(z), bitsOf(splati(16777215))));
#else
    return minLanes(trunc(sat(zv) * splat(16777215.0f) + splat(0.5f)), splati(16777215));
#endif
}

// The level of the diffuse alpha above which a draw that only counts into
// the stencil passes its alpha test for certain, or 0 when there is none.
// Stage 0 reads an unbound texture there, so its alpha is the diffuse alpha
// d times 1, times the scale s (1 or 2), saturated; a byte of at least
// ref + 1 passes "greater", "greater or equal" and "not equal", and d *
// s >= (ref + 1) / 255 gives one. The level lies a part in 2^16 above that:
// in perspective d is the interpolated d * q times the reciprocal of q, each
// rounded, and a lane is taken as sure only where d * q >= q * level (q of
// a normal size, so the reciprocal is close), which leaves d above
// (ref + 1) / (255 * s) by far more than the roundings take.
inline float surelyPassing(const DrawProgram& p) {
    const uint32_t f = p.st.renderStates[RS_ALPHAFUNC];
    const DrawProgram::FastCombine& a = p.fastCombine[1];
    if (!p.alphaTest || (f != CMP_GREATER && f != CMP_GREATEREQUAL && f != CMP_NOTEQUAL) || p.alphaRef >= 255 ||
        !a.useDiffuse || !(a.scale >= 1.0f))
        return 0.0f;
    return float(double(p.alphaRef + 1) / (255.0 * double(a.scale)) * (1.0 + 0x1p-16));
}

// Whether every pixel of columns [xa, xb] and rows [ya, yb] finds its lane
// sure of the alpha test (see stencilOnly) for a primitive whose q and
// diffuse alpha planes are q and d: then no lane there needs the test. A
// plane's value at a pixel, (c + dx * fx) + dy * fy with fx and fy rounded
// too, lies within far less than 2^-20 of the sum of its terms' sizes of
// the exact one, which doubles give at the rectangle's corners (the planes
// are linear, so their least and largest values lie there).
inline bool surelyPassingOver(const Plane& q, const Plane& d, bool persp, float sure, float ox, float oy,
                              int32_t xa, int32_t xb, int32_t ya, int32_t yb) {
    for (const Plane* pl : {&q, &d})
        if (!std::isfinite(pl->c) || !std::isfinite(pl->dx) || !std::isfinite(pl->dy)) return false;
    const double fx[2] = {double(xa) - double(ox), double(xb) - double(ox)};
    const double fy[2] = {double(ya) - double(oy), double(yb) - double(oy)};
    auto value = [&](const Plane& pl, int i, int j) { return double(pl.c) + double(pl.dx) * fx[i] + double(pl.dy) * fy[j]; };
    auto margin = [&](const Plane& pl) {
        return (std::fabs(double(pl.c)) + std::fabs(double(pl.dx)) * std::max(std::fabs(fx[0]), std::fabs(fx[1])) +
                std::fabs(double(pl.dy)) * std::max(std::fabs(fy[0]), std::fabs(fy[1]))) * 0x1p-20 + 0x1p-120;
    };
    const double md = margin(d), mq = persp ? margin(q) : 0.0;
    // The product q * sure is rounded up by at most a part in 2^24.
    const double k = double(sure) * (1.0 + 0x1p-23);
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j) {
            if (!persp) {
                if (!(value(d, i, j) - md >= double(sure))) return false;
                continue;
            }
            const double qv = value(q, i, j);
            if (!(qv - mq >= 0x1p-95) || !(qv + mq <= 0x1p95)) return false;
            if (!(value(d, i, j) - md >= k * (qv + mq))) return false;
        }
    return true;
}

// One vector of a draw that only counts into the stencil (BLEND_STENCIL_ONLY:
// a D24S8 surface, the colour kept, the depth and stencil held back for the
// alpha test, and a pixel failing the depth or the stencil test leaving its
// word as it is). The general late steps' results: every covered pixel is
// counted; a pixel that passes the depth test, the alpha test and the
// stencil test takes the pass operation (and its depth, when written), one
// that passes the depth and alpha tests keeps its depth word otherwise; the
// colour of a pixel that passes all three keeps its words, its alpha filled
// on a target without alpha.
//
// A plain count (countStep not zero: the stencil test always passing,
// every stencil bit written, a wrapping increment or decrement by countStep
// as a byte, and no depth written: the volumes' passes) is the same with
// the steps for the other cases left out: the stencil byte of a pixel
// passing the depth and alpha tests stepped, the rest of its word kept.
//
// sureDiffuse (see surelyPassing): above it, the alpha test passes; 0 for
// none. alphaSure: every lane is known to be above it.
template <uint32_t ZFunc, class Where>
__attribute__((always_inline)) inline void stencilOnly(const DrawProgram& p, const vf* v, vi live, unsigned bits,
                                                       const Where& zm, const Where& cm,
                                                       const DepthOutcomes& depthAny, bool diffusePersp,
                                                       float sureDiffuse, bool alphaSure, uint32_t countStep,
                                                       uint32_t& shaded) {
    shaded += uint32_t(__builtin_popcount(bits));
    const vi z = depthValue(v[0]);
    const vu raw = load(zm);
    live &= depthPasses<ZFunc>(p.st.renderStates[RS_ZFUNC], z, vi(raw >> 8), depthAny);
    if (countStep && (!p.alphaTest || alphaSure)) {
        // A plain count with nothing else to test: the words are written
        // back whether or not a lane passed (those of the lanes that did not
        // unchanged), so that no branch waits on the depths; the colour is
        // read wherever it may need its alpha filled.
        const vu counted = (raw & splatu(0xffffff00u)) | ((raw + splatu(countStep)) & splatu(0xffu));
        store(zm, vu(sel(live, vi(counted), vi(raw))));
        if (!p.fastAlphaFill) return;
        const vu old = load(cm), filled = old | splatu(p.fastAlphaFill);
        if (laneBits(live & vi(filled != old))) storeLive(cm, filled, live);
        return;
    }
    if (!laneBits(live)) return;
    if (p.alphaTest && !alphaSure) {
        // Lanes whose diffuse alpha lies clearly above the test's level pass
        // it whatever the roundings: the division and the rest only where
        // some lane is nearer (or its q out of the usual range).
        vi sure = splati(0);
        if (sureDiffuse > 0.0f) {
            if (diffusePersp) {
                const vf q = v[1];
                sure = (q >= splat(0x1p-96f)) & (q <= splat(0x1p96f)) & (v[5] >= q * splat(sureDiffuse));
            } else {
                sure = v[5] >= splat(sureDiffuse);
            }
        }
        if (laneBits(live & ~sure)) {
            vf d = v[5];
            if (diffusePersp) d = d * (splat(1.0f) / vmax(v[1], splat(1e-30f)));
            const vf alpha = Combiner(p.fastCombine[1])(splat(1.0f), d);
            const vi a = trunc(sat(alpha) * splat(255.0f) + splat(0.5f)), ref = splati(int32_t(p.alphaRef));
            live &= alphaPasses(p.st.renderStates[RS_ALPHAFUNC], a, ref, p.fastAlphaOutcomes);
            if (!laneBits(live)) return;
        }
    }
    if (countStep) {
        const vu counted = (raw & splatu(0xffffff00u)) | ((raw + splatu(countStep)) & splatu(0xffu));
        store(zm, vu(sel(live, vi(counted), vi(raw))));
    } else {
        const uint32_t* rs = p.st.renderStates;
        const int32_t ref = int32_t(rs[RS_STENCILREF]) & 0xff, mask = int32_t(rs[RS_STENCILMASK]) & 0xff;
        const int32_t wm = int32_t(rs[RS_STENCILWRITEMASK]) & 0xff;
        const vi st = vi(raw) & splati(0xff);
        const vi spass = stencilTest(rs[RS_STENCILFUNC], splati(ref & mask), st & splati(mask));
        const vi nv = sel(spass, stencilOpLanes(rs[RS_STENCILPASS], st, ref, 0xff), st);
        const vi kept = vi(raw & splatu(0xffffff00u));
        const vi depth = p.depthWrite ? sel(spass, vi(vu(z) << 8), kept) : kept;
        storeLive(zm, vu(depth | (st & splati(~wm)) | (nv & splati(wm))), live);
        live &= spass;
    }
    if (!p.fastAlphaFill || !laneBits(live)) return;
    const vu old = load(cm), filled = old | splatu(p.fastAlphaFill);
    if (laneBits(live & vi(filled != old))) storeLive(cm, filled, live);
}

// A small primitive's cover moved on to the next W columns: its edge
// functions at the new left column, in 32 bits as the caller's (which wrap
// as the exact values do not). The width is the caller's to set.
inline void nextStrip(SmallCover& c) {
#pragma GCC unroll 3
    for (int i = 0; i < 3; ++i) c.e0[i] = int32_t(uint32_t(c.e0[i]) + uint32_t(c.a[i]) * uint32_t(W));
    c.left += W;
}

// Flat: one colour per primitive (untextured only); Blend: a BlendKind;
// Modulate: stage 0 modulates colour and alpha alike by the texture, both
// once or both doubled (textured only); Projected: stage 0's coordinates are
// divided by a third one at every pixel, and the texture may be bordered
// (textured only).
template <uint32_t ZFunc, int Tex, bool Flat, int Blend, bool Modulate = false, bool Projected = false>
uint32_t fastRows(const DrawProgram& p, const FastPrim& pr, int32_t y0, int32_t rows, const int32_t* x0s,
                  const int32_t* x1s, int32_t limitX) {
    // Two primitives are shaded together only where both are small enough
    // for the cover (and not where the flat colour is one stored value per
    // primitive): any other pair is one call after the other.
    constexpr bool kTogether = !(Flat && Tex == TEX_NONE && !Blend);
    if (const FastPrim* second = pr.second; second && (!kTogether || !pr.cover || !second->cover)) {
        FastPrim a = pr, b = *second;
        a.second = b.second = nullptr;
        if (!a.cover || !b.cover || a.cover->width <= W)
            return fastRows<ZFunc, Tex, Flat, Blend, Modulate, Projected>(p, a, y0, rows, x0s, x1s, limitX) +
                   fastRows<ZFunc, Tex, Flat, Blend, Modulate, Projected>(p, b, y0, rows, x0s, x1s, limitX);
        // Wider than one vector: a strip at a time, the first then the
        // second in each (a pixel lies in one strip).
        SmallCover strip[2] = {*a.cover, *b.cover};
        a.cover = &strip[0];
        b.cover = &strip[1];
        uint32_t count = 0;
        for (int32_t width = strip[0].width;; width -= W) {
            strip[0].width = strip[1].width = std::min<int32_t>(width, W);
            count += fastRows<ZFunc, Tex, Flat, Blend, Modulate, Projected>(p, a, y0, rows, x0s, x1s, limitX) +
                     fastRows<ZFunc, Tex, Flat, Blend, Modulate, Projected>(p, b, y0, rows, x0s, x1s, limitX);
            if (width <= W) return count;
            nextStrip(strip[0]);
            nextStrip(strip[1]);
        }
    }
    const Plane* pl = pr.planes;
    const SurfaceView& rt = p.st.renderTarget;
    const SurfaceView& ds = p.st.depthStencil;
    const bool zwrite = p.depthWrite;
    const vu smask = splatu(p.fastStencilMask);
    const bool alphaTestOn = p.alphaTest != nullptr;
    // The blend that keeps the target (chosen only where stage 0 saturates
    // every channel, so that the source is always finite): the colour is
    // never needed, and the alpha only for the alpha test.
    constexpr bool kKeep = Blend == BLEND_KEEP || Blend == BLEND_STENCIL_ONLY;
    const bool persp = !pr.affine;
    const bool diffusePersp = persp && !p.flat;
    // Fog by the vertices' factor, which is interpolated with perspective
    // whatever the shading.
    const bool fogOn = p.fog != nullptr && !kKeep;
    const bool needW = persp && (Tex != TEX_NONE || !p.flat || fogOn) && (!kKeep || alphaTestOn);
    // Stage 0 selects the texture for colour and alpha, stored as it is: the
    // texels are copied (a full-screen pass of a render target's texture).
    const bool copyTexels = Tex != TEX_NONE && Blend == BLEND_NONE && !Modulate && !Flat &&
                            p.fastColour == COMB_TEXTURE && p.fastAlpha == COMB_TEXTURE && !fogOn && !alphaTestOn;
    // Stage 0 on an unbound texture: the texture operand is 1.
    const bool combineUnbound = Tex == TEX_NONE && p.fastUnboundTexture;
    // Depth (and stencil, which only this routine takes) written after the
    // alpha test.
    const bool late = ZFunc == kAnyDepth && p.lateDepth;
    const bool stencil = ZFunc == kAnyDepth && p.stencilEnabled;
    const DepthOutcomes depthAny(p.fastDepthOutcomes);
    // A draw that only counts into the stencil, by one each pixel up or down
    // (see stencilOnly): the step added to the stencil byte, or 0.
    uint32_t countStep = 0;
    float sureDiffuse = 0.0f;
    bool alphaSure = false;
    if constexpr (Blend == BLEND_STENCIL_ONLY) {
        const uint32_t* rs = p.st.renderStates;
        if (!zwrite && rs[RS_STENCILFUNC] == CMP_ALWAYS && (rs[RS_STENCILWRITEMASK] & 0xff) == 0xff)
            countStep = rs[RS_STENCILPASS] == STENCILOP_INCR ? 1u : rs[RS_STENCILPASS] == STENCILOP_DECR ? 0xffu : 0u;
        sureDiffuse = surelyPassing(p);
    }
    // Depth held back for the alpha test, where a pixel that fails the depth
    // test changes nothing whatever its alpha: it is counted, not shaded.
    const bool dropDepthFails = late && p.fastZFailInert;
    // The draw's depth and alpha functions, for the tests by one comparison.
    const uint32_t depthFunc = p.st.renderStates[RS_ZFUNC], alphaFunc = p.st.renderStates[RS_ALPHAFUNC];
    // Stage 0 modulating once by a diffuse colour that is the same over the
    // primitive (and over the one shaded with it) and lies within [0, 1],
    // signed zeros aside: every pixel's diffuse is that value, so every
    // product with a texel's channel lies in [0, 1] too and saturating it
    // changes nothing.
    const bool modulateOnce = Modulate && p.fastCombine[0].scale == 1.0f;
    bool unitDiffuse = false;
    if constexpr (Modulate) {
        auto unit = [](const Plane* q) {
            for (int i = 2; i < 6; ++i)
                if (q[i].dx != 0.0f || q[i].dy != 0.0f || std::signbit(q[i].c) || !(q[i].c <= 1.0f)) return false;
            return true;
        };
        unitDiffuse = modulateOnce && !diffusePersp && unit(pr.planes) && (!pr.second || unit(pr.second->planes));
    }
    // (A copy of its own, which no store of the routine can change: its
    // fields stay in registers across the stores.)
    const TexLevel tl = p.fastTexture;
    int ua = 0, va = 0;
    if constexpr (Tex != TEX_NONE) {
        ua = 2 + p.coordAttr[0][0];
        va = 2 + p.coordAttr[0][1];
    }
    // The planes the routine reads: z, q, the four diffuse channels, the
    // fog factor, then stage 0's u and v (and their divisor). A plane's value at a pixel is (c +
    // dx * fx) + dy * fy, fx and fy the pixel's column and row less the
    // origin's, with the depth bias taken off z's c: the general steps' rule.
    constexpr int kPlanes = Tex != TEX_NONE ? (Projected ? 10 : 9) : 7;
    constexpr int kFogPlane = 6;
    const int ids[10] = {0, 1, 2, 3, 4, 5, fogOn ? 2 + p.fogAttr : 0, ua, va, Projected ? 2 + p.fastDivisorAttr : 0};
    // A plane's c, dx and dy on every lane (each path takes them where it
    // needs them, so a call for a small triangle sets up no more than it uses).
    auto planeCOf = [&](const Plane* q, int i) __attribute__((always_inline)) {
        return splat(i == 0 ? q[0].c - p.zBias : q[ids[i]].c);
    };
    auto planeC = [&](int i) __attribute__((always_inline)) { return planeCOf(pl, i); };
    auto planeDx = [&](int i) __attribute__((always_inline)) { return splat(pl[ids[i]].dx); };
    auto planeDy = [&](int i) __attribute__((always_inline)) { return splat(pl[ids[i]].dy); };
    // Whether plane i is read: z with a depth test, q for perspective, the
    // colour unless flat (whose colour is one value, c), the fog factor with
    // fog, u and v when textured. A plane not read stays c.
    auto read = [&](int i) __attribute__((always_inline)) {
        return i == 0           ? ZFunc != kNoDepth
               : i == 1         ? needW
               : i < 5          ? !Flat && !kKeep
               : i < 6          ? !Flat && (!kKeep || alphaTestOn)
               : i == kFogPlane ? fogOn
                                : true;
    };
    const vf one = splat(1.0f), lanes = laneIndex(), ox = splat(pr.ox);
    const vi lanesI = trunc(lanes);
    // The flat colour: one value over the primitive, stored as it is.
    vu flatPacked{};
    if constexpr (Flat && Tex == TEX_NONE && !Blend)
        flatPacked =
            splatu((byteOf(pl[5].c) << 24) | (byteOf(pl[2].c) << 16) | (byteOf(pl[3].c) << 8) | byteOf(pl[4].c));
    uint32_t shaded = 0;
    // One vector of pixels: the planes' values per lane (kPlanes of them),
    // the lanes to shade, and where the depth and colour words lie (one run,
    // or two half runs of two rows).
    // bits: laneBits(live), kept beside it.
    auto shadeVector = [&](const vf* v, vi live, unsigned bits, const auto& zm, const auto& cm)
                           __attribute__((always_inline)) {
        if constexpr (Blend == BLEND_STENCIL_ONLY && ZFunc != kNoDepth) {
            stencilOnly<ZFunc>(p, v, live, bits, zm, cm, depthAny, diffusePersp, sureDiffuse, alphaSure, countStep,
                               shaded);
            return;
        }
        vi z{}, zpass{};
        vu raw{};
        unsigned zbits = 0;
        if constexpr (ZFunc != kNoDepth) {
            z = depthValue(v[0]);
            raw = load(zm);
#if FAST_WIDTH == 16
            // The less-equal and less tests on the words as they lie: a
            // depth word's low eight bits never decide them.
            const uint32_t zf = ZFunc == kAnyDepth ? depthFunc : ZFunc;
            if ((ZFunc == CMP_LESSEQUAL || ZFunc == CMP_LESS || ZFunc == kAnyDepth) &&
                (zf == CMP_LESSEQUAL || zf == CMP_LESS)) {
                const __mmask16 k =
                    zf == CMP_LESSEQUAL
                        ? _mm512_mask_cmple_epu32_mask(__mmask16(bits), bitsOf(vi(vu(z) << 8)), bitsOf(vi(raw)))
                        : _mm512_mask_cmplt_epu32_mask(__mmask16(bits), bitsOf(vi((vu(z) << 8) | splatu(255))),
                                                       bitsOf(vi(raw)));
                zbits = k;
                zpass = vi(_mm512_movm_epi32(k));
            } else
#endif
            {
                zpass = live & depthPasses<ZFunc>(depthFunc, z, vi(raw >> 8), depthAny);
                zbits = unsigned(laneBits(zpass));
            }
            if (late) {
                // Depth written after the alpha test: as the general steps,
                // every covered pixel is shaded and counted, and one that
                // passes the alpha test but not the depth test has its depth
                // word rewritten with the bits outside depth and stencil
                // cleared (nothing to do when there are none).
                shaded += uint32_t(__builtin_popcount(bits));
                if (dropDepthFails) {
                    if (zbits == 0) return;
                    live = zpass;
                    bits = zbits;
                } else if (zbits == 0 && p.fastStencilMask == 0xffu && !stencil) {
                    return;
                }
            } else {
                live = zpass;
                bits = zbits;
                if (bits == 0) return;
                if (zwrite) storeBits(zm, (vu(z) << 8) | (raw & smask), live, bits);
            }
        }
        if (!late) shaded += uint32_t(__builtin_popcount(bits));
        // The alpha test on the stage's alpha, then the depth held back for it.
        // alpha: the stage's alpha, or the byte it becomes (a vi).
        auto alphaTest = [&](auto alpha) __attribute__((always_inline)) {
            if (alphaTestOn) {
                vi a;
                if constexpr (std::is_same_v<decltype(alpha), vi>) a = alpha;
                else a = trunc(sat(alpha) * splat(255.0f) + splat(0.5f));
                live &= alphaPasses(alphaFunc, a, splati(int32_t(p.alphaRef)), p.fastAlphaOutcomes);
            }
            if constexpr (ZFunc != kNoDepth) {
                if (stencil) {
                    // The stencil test and operations on every lane, as the
                    // general late step takes them from its tables.
                    const uint32_t* rs = p.st.renderStates;
                    const int32_t maxv = int32_t(p.fastStencilMask);
                    const int32_t ref = int32_t(rs[RS_STENCILREF]) & maxv, mask = int32_t(rs[RS_STENCILMASK]) & maxv;
                    const int32_t wm = int32_t(rs[RS_STENCILWRITEMASK]) & maxv;
                    const vi st = vi(raw) & splati(maxv);
                    const vi spass = stencilTest(rs[RS_STENCILFUNC], splati(ref & mask), st & splati(mask));
                    const vi zp = zpass;
                    vi nv = sel(spass, sel(zp, stencilOpLanes(rs[RS_STENCILPASS], st, ref, maxv),
                                           stencilOpLanes(rs[RS_STENCILZFAIL], st, ref, maxv)),
                                stencilOpLanes(rs[RS_STENCILFAIL], st, ref, maxv));
                    nv = (st & splati(~wm)) | (nv & splati(wm));
                    const vi both = spass & zp;
                    const vi depth = zwrite ? sel(both, vi(vu(z) << 8), vi(raw & splatu(0xffffff00u)))
                                            : vi(raw & splatu(0xffffff00u));
                    store(zm, vu(sel(live, depth | nv, vi(raw))));
                    live &= both;
                } else if (late) {
                    if (dropDepthFails) {
                        // Every lane left passed the depth test: its depth
                        // is written, and the other words stay as they are.
                        bits = unsigned(laneBits(live));
                        if (bits) storeBits(zm, (vu(z) << 8) | (raw & smask), live, bits);
                        return bits != 0;
                    }
                    const vi kept = vi(raw & (splatu(0xffffff00u) | smask));
                    store(zm, vu(sel(live & zpass, vi((vu(z) << 8) | (raw & smask)), sel(live, kept, vi(raw)))));
                    live &= zpass;
                }
            }
            // (live is not empty here unless one of them took lanes away.)
            if (alphaTestOn || late) bits = unsigned(laneBits(live));
            return bits != 0;
        };
        vf w = one;
        if (needW) w = one / vmax(v[1], splat(1e-30f));
        vu packed;
        if constexpr (kKeep) {
            // Only the alpha, for the test, as the stage makes it from an
            // unbound texture (1) and the diffuse alpha.
            vf alpha = one;
            if (alphaTestOn) {
                vf d = v[5];
                if (!Flat && diffusePersp) d = d * w;
                alpha = Combiner(p.fastCombine[1])(one, d);
            }
            if (!alphaTest(alpha)) return;
            if (!p.fastAlphaFill) return;
            const vu old = load(cm), kept = old | splatu(p.fastAlphaFill);
            if (laneBits(live & vi(kept != old))) store(cm, vu(sel(live, vi(kept), vi(old))));
            return;
        } else if constexpr (Flat && Tex == TEX_NONE && !Blend) {
            if (!alphaTest(v[5])) return;
            packed = flatPacked;
        } else if (copyTexels) {
            // The texel as it is: its bytes to floats and back give the same
            // bytes.
            if constexpr (Tex != TEX_NONE) {
                vf tu = v[7], tv = v[8];
                if (persp) {
                    tu = tu * w;
                    tv = tv * w;
                }
                if constexpr (Projected) divideByLast(v[9], persp, w, tu, tv);
                if (!alphaTest(one)) return;
                packed = Tex == TEX_POINT ? samplePoint<Projected>(tl, tu, tv) : sampleLinear<Projected>(tl, tu, tv);
            }
        } else {
            Channels d;
#pragma GCC unroll 4
            for (int c = 0; c < 4; ++c) d.c[c] = v[2 + c];
            if (!Flat && diffusePersp) {
#pragma GCC unroll 4
                for (int c = 0; c < 4; ++c) d.c[c] = d.c[c] * w;
            }
            Channels col = d;
            if (combineUnbound) {
#pragma GCC unroll 4
                for (int c = 0; c < 3; ++c) col.c[c] = Combiner(p.fastCombine[0])(one, d.c[c]);
                col.c[3] = Combiner(p.fastCombine[1])(one, d.c[3]);
            }
            if constexpr (Tex != TEX_NONE) {
                vf tu = v[7], tv = v[8];
                if (persp) {
                    tu = tu * w;
                    tv = tv * w;
                }
                if constexpr (Projected) divideByLast(v[9], persp, w, tu, tv);
                const Channels t =
                    unpack(Tex == TEX_POINT ? samplePoint<Projected>(tl, tu, tv) : sampleLinear<Projected>(tl, tu, tv));
                if constexpr (Modulate) {
                    // (The general step's order: the product, then the
                    // scale; once, the product times 1 is the product.)
                    if (unitDiffuse) {
#pragma GCC unroll 4
                        for (int c = 0; c < 4; ++c) col.c[c] = t.c[c] * d.c[c];
                    } else if (modulateOnce) {
#pragma GCC unroll 4
                        for (int c = 0; c < 4; ++c) col.c[c] = sat(t.c[c] * d.c[c]);
                    } else {
                        const vf scale = splat(p.fastCombine[0].scale);
#pragma GCC unroll 4
                        for (int c = 0; c < 4; ++c) col.c[c] = sat(t.c[c] * d.c[c] * scale);
                    }
                } else {
#pragma GCC unroll 4
                    for (int c = 0; c < 3; ++c) col.c[c] = Combiner(p.fastCombine[0])(t.c[c], d.c[c]);
                    col.c[3] = Combiner(p.fastCombine[1])(t.c[3], d.c[3]);
                }
            }
            if (fogOn) {
                // Towards the fog colour by the factor, alpha untouched.
                vf f = v[kFogPlane];
                if (persp) f = f * w;
                f = sat(f);
                const vf keep = one - f;
#pragma GCC unroll 3
                for (int c = 0; c < 3; ++c) col.c[c] = f * col.c[c] + keep * splat(p.fogColour[c]);
            }
            if constexpr (Tex != TEX_NONE && Blend == BLEND_NONE) {
                // The stage saturates every channel, so the alpha byte
                // stored is the one the test compares: taken from the word.
                packed = toPixels(col);
                if (!alphaTest(vi(packed >> 24))) return;
            } else {
                if (!alphaTest(col.c[3])) return;
                if constexpr (Blend == BLEND_FACTORS) {
                    if (p.fastBlendKeeps) {
                        // Zero times the source plus the destination (the stencil
                        // volumes' state): zero times a finite source is a zero,
                        // and every byte comes back from its channel float as it
                        // was, so the words stay, their alpha filled as read (a
                        // word that already has it is not written again). A
                        // source lane not finite takes the arithmetic below.
                        vi finite = splati(-1);
#pragma GCC unroll 4
                        for (int c = 0; c < 4; ++c) finite &= vi(col.c[c] * splat(0.0f) == splat(0.0f));
                        if (!laneBits(live & ~finite)) {
                            if (!p.fastAlphaFill) return;
                            const vu old = load(cm), kept = old | splatu(p.fastAlphaFill);
                            if (laneBits(live & vi(kept != old))) store(cm, vu(sel(live, vi(kept), vi(old))));
                            return;
                        }
                    }
                    const vu old = load(cm);
                    // Any two factors and an adding or subtracting operation, as
                    // the general blend then store do it.
                    const Channels dst = unpack(old | splatu(p.fastAlphaFill));
                    vf fs[4], fd[4];
                    blendFactors(p.srcBlend, col, dst, fs);
                    blendFactors(p.destBlend, col, dst, fd);
                    vu out[4];
#pragma GCC unroll 4
                    for (int c = 0; c < 4; ++c) {
                        const vf a = col.c[c] * fs[c], b = dst.c[c] * fd[c];
                        const vf r = p.blendOp == BLENDOP_ADD ? a + b : p.blendOp == BLENDOP_SUBTRACT ? a - b : b - a;
                        out[c] = toBytes(sat(r));
                    }
                    store(cm, vu(sel(live, vi(packARGB(out[0], out[1], out[2], out[3])), vi(old))));
                    return;
                } else if constexpr (Blend == BLEND_SRC_ALPHA) {
                    const vu old = load(cm);
                    const Channels dst = unpack(old | splatu(p.fastAlphaFill));
                    const vf a = col.c[3], ia = one - a;
                    store(cm, vu(sel(live, vi(blendedPixels<Tex != TEX_NONE>(col, dst, a, ia)), vi(old))));
                    return;
                }
                packed = toPixels(col);
            }
        }
        if (bits == (1u << W) - 1) store(cm, packed);
        else storeBits(cm, packed, live, bits);
    };
    // A small primitive's planes at its lanes' columns (left + cols), c + dx
    // * fx, and their steps down a row.
    auto columnPartsOf = [&](const FastPrim& f, int32_t left, vi cols, vf* base, vf* step)
                             __attribute__((always_inline)) {
        const vf fx = tofloat(splati(left) + cols) - splat(f.ox);
#pragma GCC unroll 10
        for (int i = 0; i < kPlanes; ++i) {
            const vf c = planeCOf(f.planes, i);
            base[i] = read(i) ? c + splat(f.planes[ids[i]].dx) * fx : c;
            step[i] = splat(f.planes[ids[i]].dy);
        }
    };
#if FAST_WIDTH == 16
    // Two small triangles over the same eight columns (pr.cover and
    // pr.second's), in blocks of eight columns by two rows as one triangle
    // below: each block's lanes covered by one of them take its values and
    // are shaded in one pass; lanes both cover are shaded by the first, then
    // by the second.
    auto pairBlocks = [&](vi col, vi rowOf) __attribute__((always_inline)) {
        const FastPrim* both[2] = {&pr, pr.second};
        const SmallCover& c0 = *pr.cover;
        vi eb[2][3], step2[2][3];
        vf colBase[2][kPlanes], rowStep[2][kPlanes], oys[2];
#pragma GCC unroll 2
        for (int t = 0; t < 2; ++t) {
            const SmallCover& c = *both[t]->cover;
#pragma GCC unroll 3
            for (int i = 0; i < 3; ++i) {
                // Lane k of the second row lies one row down from column k - 8.
                eb[t][i] = splati(c.e0[i]) + splati(c.a[i]) * lanesI + (splati(c.b[i] - 8 * c.a[i]) & -rowOf);
                step2[t][i] = splati(2 * c.b[i]);
            }
            columnPartsOf(*both[t], c0.left, col, colBase[t], rowStep[t]);
            oys[t] = splat(both[t]->oy);
        }
        const __mmask16 inCols = _mm512_cmplt_epi32_mask(__m512i(col), _mm512_set1_epi32(c0.width));
        const __mmask16 lastOne = __mmask16(inCols & 0xFF);
        const __m512i signBit = _mm512_set1_epi32(int32_t(0x80000000u));
        vf rowYf = tofloat(splati(y0) + rowOf);
        const vf two = splat(2.0f);
        const size_t cpitch = size_t(rt.pitch), zpitch = size_t(ds.pitch);
        uint8_t* crow = rt.bits + size_t(y0) * cpitch + 4 * size_t(c0.left);
        uint8_t* zrow = nullptr;
        if constexpr (ZFunc != kNoDepth) zrow = ds.bits + size_t(y0) * zpitch + 4 * size_t(c0.left);
        for (int32_t r = 0; r < rows;
             r += 2, crow += 2 * cpitch, zrow += ZFunc != kNoDepth ? 2 * zpitch : 0, rowYf += two) {
            const bool second = r + 1 < rows;
            const __mmask16 cols = second ? inCols : lastOne;
            __mmask16 k[2];
#pragma GCC unroll 2
            for (int t = 0; t < 2; ++t) {
                const __m512i anyNeg =
                    _mm512_ternarylogic_epi32(__m512i(eb[t][0]), __m512i(eb[t][1]), __m512i(eb[t][2]), 0xFE);
                k[t] = _mm512_mask_testn_epi32_mask(cols, anyNeg, signBit);
#pragma GCC unroll 3
                for (int i = 0; i < 3; ++i) eb[t][i] += step2[t][i];
            }
            if (!(k[0] | k[1])) continue;
            uint32_t* clo = reinterpret_cast<uint32_t*>(crow);
            uint32_t* chi = reinterpret_cast<uint32_t*>(second ? crow + cpitch : crow);
            uint32_t* zlo = nullptr;
            uint32_t* zhi = nullptr;
            if constexpr (ZFunc != kNoDepth) {
                zlo = reinterpret_cast<uint32_t*>(zrow);
                zhi = reinterpret_cast<uint32_t*>(second ? zrow + zpitch : zrow);
            }
            // The values of the triangles that cover a pixel of the block only.
            vf v[2][kPlanes];
            auto valuesOf = [&](int t) __attribute__((always_inline)) {
                const vf fy = rowYf - oys[t];
#pragma GCC unroll 10
                for (int i = 0; i < kPlanes; ++i)
                    v[t][i] = read(i) ? colBase[t][i] + rowStep[t][i] * fy : colBase[t][i];
            };
            auto shadeWith = [&](const vf* values, unsigned bits) __attribute__((always_inline)) {
                shadeVector(values, vi(_mm512_movm_epi32(__mmask16(bits))), bits, BlockWords{zlo, zhi, bits},
                            BlockWords{clo, chi, bits});
            };
            if (k[0] & k[1]) {
                // A pixel of both: in order.
                valuesOf(0);
                shadeWith(v[0], k[0]);
                valuesOf(1);
                shadeWith(v[1], k[1]);
            } else if (!k[1]) {
                valuesOf(0);
                shadeWith(v[0], k[0]);
            } else if (!k[0]) {
                valuesOf(1);
                shadeWith(v[1], k[1]);
            } else {
                valuesOf(0);
                valuesOf(1);
                vf mixed[kPlanes];
#pragma GCC unroll 10
                for (int i = 0; i < kPlanes; ++i)
                    mixed[i] = vf(_mm512_mask_blend_ps(k[1], __m512(v[0][i]), __m512(v[1][i])));
                shadeWith(mixed, unsigned(k[0] | k[1]));
            }
        }
    };
#endif
    // Two small triangles over the same W columns, a row at a time as one
    // triangle below, shaded together as pairBlocks does (sixteen lanes:
    // those wider than eight columns, such as a quad's two halves).
    auto pairRows = [&](const SmallCover* covers) __attribute__((always_inline)) {
        const FastPrim* both[2] = {&pr, pr.second};
        const SmallCover& c0 = covers[0];
        vi e[2][3], step[2][3];
        vf colBase[2][kPlanes], rowStep[2][kPlanes];
#pragma GCC unroll 2
        for (int t = 0; t < 2; ++t) {
            const SmallCover& c = covers[t];
#pragma GCC unroll 3
            for (int i = 0; i < 3; ++i) {
                e[t][i] = splati(c.e0[i]) + splati(c.a[i]) * lanesI;
                step[t][i] = splati(c.b[i]);
            }
        }
        const vi inCols = lanesI < splati(c0.width);
        // Words this thread may touch: the whole vector while it stays inside.
        const int mt = c0.left + W <= limitX ? W : limitX - c0.left;
#if FAST_WIDTH < 16
        const unsigned inColsBits = unsigned(laneBits(inCols));
        // Most pairs of a crowd lie wholly behind what is drawn already.
        // Where a vector that passes the depth test nowhere changes nothing
        // (only its covered pixels are counted, when the depth waits for the
        // alpha test), the pair is first tested by z alone: when no pixel of
        // either triangle passes, neither writes a word, so neither's test
        // sees the other's, and the rest of the planes are never needed.
        // (Textured only: where the planes are few and a vector cheap, a
        // pair that passes pays more for the test twice than the others
        // save.)
        if constexpr (ZFunc != kNoDepth && Tex != TEX_NONE && Blend != BLEND_STENCIL_ONLY) {
            if (!late || dropDepthFails || (p.fastStencilMask == 0xffu && !stencil)) {
                vf zBase[2], zStep[2];
                vi ez[2][3];
#pragma GCC unroll 2
                for (int t = 0; t < 2; ++t) {
                    const vf fx = tofloat(splati(c0.left) + lanesI) - splat(both[t]->ox);
                    zBase[t] = planeCOf(both[t]->planes, 0) + splat(both[t]->planes[ids[0]].dx) * fx;
                    zStep[t] = splat(both[t]->planes[ids[0]].dy);
#pragma GCC unroll 3
                    for (int i = 0; i < 3; ++i) ez[t][i] = e[t][i];
                }
                uint32_t counted = 0;
                bool hidden = true;
                for (int32_t r = 0; r < rows && hidden; ++r) {
                    vi anyNeg[2];
                    unsigned bits[2];
#pragma GCC unroll 2
                    for (int t = 0; t < 2; ++t) {
                        anyNeg[t] = ez[t][0] | ez[t][1] | ez[t][2];
                        bits[t] = ~unsigned(laneBits(anyNeg[t])) & inColsBits;
#pragma GCC unroll 3
                        for (int i = 0; i < 3; ++i) ez[t][i] += step[t][i];
                    }
                    if (!(bits[0] | bits[1])) continue;
                    const int32_t y = y0 + r;
                    const vu raw = load(Words{reinterpret_cast<uint32_t*>(ds.bits + size_t(y) * ds.pitch) + c0.left, mt});
#pragma GCC unroll 2
                    for (int t = 0; t < 2; ++t) {
                        if (!bits[t]) continue;
                        const vi cover = (anyNeg[t] > splati(-1)) & inCols;
                        const vi z = depthValue(zBase[t] + zStep[t] * splat(float(y) - both[t]->oy));
                        if (laneBits(cover & depthPasses<ZFunc>(depthFunc, z, vi(raw >> 8), depthAny))) hidden = false;
                        counted += uint32_t(__builtin_popcount(bits[t]));
                    }
                }
                if (hidden) {
                    if (late) shaded += counted;
                    return;
                }
            }
        }
#else
        // Covered: no sign bit in the three edge functions or-ed together,
        // as a mask at once.
        const __mmask16 inColsBits = __mmask16(laneBits(inCols));
        const __m512i signBit = _mm512_set1_epi32(int32_t(0x80000000u));
#endif
#pragma GCC unroll 2
        for (int t = 0; t < 2; ++t) columnPartsOf(*both[t], c0.left, lanesI, colBase[t], rowStep[t]);
        for (int32_t r = 0; r < rows; ++r) {
            vi cover[2];
            unsigned bits[2];
#if FAST_WIDTH < 16
            vi anyNeg[2];
#endif
#pragma GCC unroll 2
            for (int t = 0; t < 2; ++t) {
#if FAST_WIDTH == 16
                const __m512i anyNeg =
                    _mm512_ternarylogic_epi32(__m512i(e[t][0]), __m512i(e[t][1]), __m512i(e[t][2]), 0xFE);
                const __mmask16 k = _mm512_mask_testn_epi32_mask(inColsBits, anyNeg, signBit);
                cover[t] = vi(_mm512_movm_epi32(k));
                bits[t] = unsigned(k);
#else
                // Covered: no sign bit in the three edge functions or-ed
                // together, the sign bits taken as they are.
                anyNeg[t] = e[t][0] | e[t][1] | e[t][2];
                bits[t] = ~unsigned(laneBits(anyNeg[t])) & inColsBits;
#endif
#pragma GCC unroll 3
                for (int i = 0; i < 3; ++i) e[t][i] += step[t][i];
            }
            if (!(bits[0] | bits[1])) continue;
#if FAST_WIDTH < 16
#pragma GCC unroll 2
            for (int t = 0; t < 2; ++t) cover[t] = (anyNeg[t] > splati(-1)) & inCols;
#endif
            const int32_t y = y0 + r;
            // The values of the triangles that cover a pixel of the row only.
            vf v[2][kPlanes];
            auto valuesOf = [&](int t) __attribute__((always_inline)) {
                const vf fy = splat(float(y) - both[t]->oy);
#pragma GCC unroll 10
                for (int i = 0; i < kPlanes; ++i)
                    v[t][i] = read(i) ? colBase[t][i] + rowStep[t][i] * fy : colBase[t][i];
            };
            uint32_t* crow = reinterpret_cast<uint32_t*>(rt.bits + size_t(y) * rt.pitch) + c0.left;
            uint32_t* zrow = nullptr;
            if constexpr (ZFunc != kNoDepth)
                zrow = reinterpret_cast<uint32_t*>(ds.bits + size_t(y) * ds.pitch) + c0.left;
            auto shadeWith = [&](const vf* values, vi live, unsigned b) __attribute__((always_inline)) {
                shadeVector(values, live, b, Words{zrow, mt}, Words{crow, mt});
            };
            if (bits[0] & bits[1]) {
                // A pixel of both: in order.
                valuesOf(0);
                shadeWith(v[0], cover[0], bits[0]);
                valuesOf(1);
                shadeWith(v[1], cover[1], bits[1]);
            } else if (!bits[1]) {
                valuesOf(0);
                shadeWith(v[0], cover[0], bits[0]);
            } else if (!bits[0]) {
                valuesOf(1);
                shadeWith(v[1], cover[1], bits[1]);
            } else {
                valuesOf(0);
                valuesOf(1);
                vf mixed[kPlanes];
#pragma GCC unroll 10
                for (int i = 0; i < kPlanes; ++i) mixed[i] = vf(sel(cover[1], vi(v[1][i]), vi(v[0][i])));
                shadeWith(mixed, cover[0] | cover[1], bits[0] | bits[1]);
            }
        }
    };
    // (A pair shaded together may be wider than one vector: it is taken a
    // strip at a time.)
    if (const SmallCover* c = pr.cover; c && (c->width <= W || (kTogether && pr.second))) {
        // A small triangle: the pixels each row covers found from the three
        // edge functions at W pixels at once (in 32 bits), and shaded from
        // the triangle's left column on, the lanes outside masked; each
        // plane's column part, c + dx * fx, taken once per triangle.
        vi e[3], step[3];
#pragma GCC unroll 3
        for (int i = 0; i < 3; ++i) {
            e[i] = splati(c->e0[i]) + splati(c->a[i]) * lanesI;
            step[i] = splati(c->b[i]);
        }
        const vi below = splati(-1);
        vf colBase[kPlanes], rowStep[kPlanes];
        auto columnParts = [&](vi cols) __attribute__((always_inline)) {
            columnPartsOf(pr, c->left, cols, colBase, rowStep);
        };
#if FAST_WIDTH == 16
        if (c->width <= 8) {
            // Blocks of eight columns by two rows from the triangle's left
            // column: the three edge functions at all sixteen pixels at once
            // give the covered lanes, and a block's values are its lanes'
            // column parts plus dy times their rows.
            const vi col = lanesI & splati(7), rowOf = lanesI >> 3;
            if constexpr (kTogether) {
                if (pr.second) {
                    pairBlocks(col, rowOf);
                    return shaded;
                }
            }
            vi eb[3], step2[3];
#pragma GCC unroll 3
            for (int i = 0; i < 3; ++i) {
                // A second-row lane is eight columns left of its lane index
                // and one row down.
                eb[i] = e[i] + (splati(c->b[i] - 8 * c->a[i]) & -rowOf);
                step2[i] = splati(2 * c->b[i]);
            }
            columnParts(col);
            // Lanes in the triangle's columns, and in its rows for a last
            // block of one row; a lane is covered where no edge function is
            // negative (no sign bit in the three or-ed together).
            const __mmask16 inCols = _mm512_cmplt_epi32_mask(__m512i(col), _mm512_set1_epi32(c->width));
            const __mmask16 lastOne = __mmask16(inCols & 0xFF);
            const __m512i signBit = _mm512_set1_epi32(int32_t(0x80000000u));
            // The rows as floats (exact: they are small integers), stepped
            // by two.
            vf rowYf = tofloat(splati(y0) + rowOf);
            const vf two = splat(2.0f), oy = splat(pr.oy);
            // The blocks' first rows' words at the triangle's left column,
            // stepped two rows at a time.
            const size_t cpitch = size_t(rt.pitch), zpitch = size_t(ds.pitch);
            uint8_t* crow = rt.bits + size_t(y0) * cpitch + 4 * size_t(c->left);
            uint8_t* zrow = nullptr;
            if constexpr (ZFunc != kNoDepth) zrow = ds.bits + size_t(y0) * zpitch + 4 * size_t(c->left);
            for (int32_t r = 0; r < rows;
                 r += 2, crow += 2 * cpitch, zrow += ZFunc != kNoDepth ? 2 * zpitch : 0, rowYf += two) {
                const bool second = r + 1 < rows;
                const __m512i anyNeg = _mm512_ternarylogic_epi32(__m512i(eb[0]), __m512i(eb[1]), __m512i(eb[2]), 0xFE);
                const __mmask16 k = _mm512_mask_testn_epi32_mask(second ? inCols : lastOne, anyNeg, signBit);
#pragma GCC unroll 3
                for (int i = 0; i < 3; ++i) eb[i] += step2[i];
                const unsigned bits = unsigned(k);
                if (!bits) continue;
                const vi cover = vi(_mm512_movm_epi32(k));
                const vf fy = rowYf - oy;
                vf v[kPlanes];
#pragma GCC unroll 10
                for (int i = 0; i < kPlanes; ++i) v[i] = read(i) ? colBase[i] + rowStep[i] * fy : colBase[i];
                // The second row's words only where it has pixels (its
                // address stays within the surface when it is past the last).
                const BlockWords cm{reinterpret_cast<uint32_t*>(crow),
                                    reinterpret_cast<uint32_t*>(second ? crow + cpitch : crow), bits};
                BlockWords zm{nullptr, nullptr, 0};
                if constexpr (ZFunc != kNoDepth)
                    zm = BlockWords{reinterpret_cast<uint32_t*>(zrow),
                                    reinterpret_cast<uint32_t*>(second ? zrow + zpitch : zrow), bits};
                shadeVector(v, cover, bits, zm, cm);
            }
            return shaded;
        }
#endif
        if constexpr (kTogether) {
            if (pr.second) {
                // A strip of W columns at a time, left to right, each pixel
                // in one of them.
                SmallCover strip[2] = {*c, *pr.second->cover};
                for (int32_t width = c->width;; width -= W) {
                    strip[0].width = strip[1].width = std::min<int32_t>(width, W);
                    pairRows(strip);
                    if (width <= W) return shaded;
                    nextStrip(strip[0]);
                    nextStrip(strip[1]);
                }
            }
        }
        columnParts(lanesI);
        const vi inCols = lanesI < splati(c->width);
        const unsigned inColsBits = unsigned(laneBits(inCols));
        // Words this thread may touch: the whole vector while it stays inside.
        const int mt = c->left + W <= limitX ? W : limitX - c->left;
        for (int32_t r = 0; r < rows; ++r) {
            // Covered: no sign bit in the three edge functions or-ed together.
            const vi anyNeg = e[0] | e[1] | e[2];
#pragma GCC unroll 3
            for (int i = 0; i < 3; ++i) e[i] += step[i];
            const unsigned bits = ~unsigned(laneBits(anyNeg)) & inColsBits;
            if (!bits) continue;
            const vi cover = (anyNeg > below) & inCols;
            const int32_t y = y0 + r;
            const vf fy = splat(float(y) - pr.oy);
            vf v[kPlanes];
#pragma GCC unroll 10
            for (int i = 0; i < kPlanes; ++i) v[i] = read(i) ? colBase[i] + rowStep[i] * fy : colBase[i];
            uint32_t* crow = reinterpret_cast<uint32_t*>(rt.bits + size_t(y) * rt.pitch) + c->left;
            uint32_t* zrow = nullptr;
            if constexpr (ZFunc != kNoDepth)
                zrow = reinterpret_cast<uint32_t*>(ds.bits + size_t(y) * ds.pitch) + c->left;
            shadeVector(v, cover, bits, Words{zrow, mt}, Words{crow, mt});
        }
        return shaded;
    }
    // Pixels [x0s[r], x1s[r]) of each row r, W at a time. A plane the same
    // everywhere (dx and dy 0) is c at every pixel and is not evaluated per
    // pixel (c + 0 * fx can differ from c only in the sign of a zero, which
    // every use of the values treats alike).
    // v: the values, updated per vector only for the planes that vary.
    unsigned perPixel = 0;
    vf v[kPlanes], wc[kPlanes], wdx[kPlanes], wdy[kPlanes];
#pragma GCC unroll 10
    for (int i = 0; i < kPlanes; ++i) {
        if (read(i) && (pl[ids[i]].dx != 0.0f || pl[ids[i]].dy != 0.0f)) perPixel |= 1u << i;
        v[i] = wc[i] = planeC(i);
        wdx[i] = planeDx(i);
        wdy[i] = planeDy(i);
    }
    if constexpr (Blend == BLEND_STENCIL_ONLY) {
        // A volume's colour clearly above the alpha test's level over all
        // its runs: neither q nor the diffuse alpha is needed per pixel.
        if (alphaTestOn && sureDiffuse > 0.0f && rows > 0) {
            int32_t xa = INT32_MAX, xb = INT32_MIN;
            for (int32_t r = 0; r < rows; ++r)
                if (x0s[r] < x1s[r]) xa = std::min(xa, x0s[r]), xb = std::max(xb, x1s[r] - 1);
            alphaSure = xa <= xb && surelyPassingOver(pl[1], pl[5], diffusePersp, sureDiffuse, pr.ox, pr.oy, xa, xb,
                                                      y0, y0 + rows - 1);
            if (alphaSure) perPixel &= ~((1u << 1) | (1u << 5));
        }
        if (countStep && (!alphaTestOn || alphaSure)) {
            // A plain count whose alpha test passes everywhere (the volumes):
            // a pixel needs no value but its depth, and a row no set-up but
            // its depth plane's row part. The runs are short and many, so
            // the loop keeps nothing per row it can leave out.
            const vf zc = wc[0], zdx = wdx[0], zdy = wdy[0];
            const bool zVaries = (perPixel & 1u) != 0;
            const int32_t limit = limitX;
            for (int32_t r = 0; r < rows; ++r) {
                const int32_t x0 = x0s[r], x1 = x1s[r];
                if (x0 >= x1) continue;
                const int32_t y = y0 + r;
                uint32_t* crow = reinterpret_cast<uint32_t*>(rt.bits + size_t(y) * rt.pitch);
                uint32_t* zrow = reinterpret_cast<uint32_t*>(ds.bits + size_t(y) * ds.pitch);
                const vf zRow = zdy * splat(float(y) - pr.oy);
                vi xs = splati(x0) + lanesI;
                for (int32_t x = x0; x < x1; x += W, xs += splati(W)) {
                    const int m = x1 - x;
                    const vi live = m >= W ? splati(-1) : vi(lanes < splat(float(m)));
                    const int mt = x + W <= limit ? W : m;
                    vf z = zc;
                    if (zVaries) z = (zc + zdx * (tofloat(xs) - ox)) + zRow;
                    stencilOnly<ZFunc>(p, &z, live, 0u, Words{zrow + x, mt}, Words{crow + x, mt}, depthAny, false,
                                       0.0f, true, countStep, shaded);
                }
                shaded += uint32_t(x1 - x0);
            }
            return shaded;
        }
    }
    // The words of the row two below are fetched while this one is shaded:
    // a tile's rows lie a pitch apart, which the processor's own prefetching
    // does not follow, and each row's first loads would wait on memory.
    constexpr int32_t kAhead = 2;
    for (int32_t r = 0; r < rows; ++r) {
        const int32_t y = y0 + r, x0 = x0s[r], x1 = x1s[r];
        if (r + kAhead < rows) {
            const size_t ay = size_t(y + kAhead);
            for (int32_t x = x0s[r + kAhead] & ~15, end = x1s[r + kAhead]; x < end; x += 16) {
                __builtin_prefetch(rt.bits + ay * rt.pitch + 4 * size_t(x), 1);
                if constexpr (ZFunc != kNoDepth) __builtin_prefetch(ds.bits + ay * ds.pitch + 4 * size_t(x), 1);
            }
        }
        if (x0 >= x1) continue;
        uint32_t* crow = reinterpret_cast<uint32_t*>(rt.bits + size_t(y) * rt.pitch);
        uint32_t* zrow = nullptr;
        if constexpr (ZFunc != kNoDepth) zrow = reinterpret_cast<uint32_t*>(ds.bits + size_t(y) * ds.pitch);
        const vf fy = splat(float(y) - pr.oy);
        vf rowPart[kPlanes];
#pragma GCC unroll 10
        for (int i = 0; i < kPlanes; ++i) rowPart[i] = wdy[i] * fy;
        for (int32_t x = x0; x < x1; x += W) {
            const int m = x1 - x;
            const vi live = m >= W ? splati(-1) : vi(lanes < splat(float(m)));
            // Words this thread may touch: whole vectors while they stay inside.
            const int mt = x + W <= limitX ? W : m;
            const vf fx = tofloat(splati(x) + lanesI) - ox;
#pragma GCC unroll 10
            for (int i = 0; i < kPlanes; ++i)
                if ((perPixel >> i) & 1) v[i] = (wc[i] + wdx[i] * fx) + rowPart[i];
            shadeVector(v, live, m >= W ? (1u << W) - 1 : unsigned(laneBits(live)),
                        Words{ZFunc != kNoDepth ? zrow + x : nullptr, mt},
                        Words{crow + x, mt});
        }
    }
    return shaded;
}

template <uint32_t ZFunc, int Tex, bool Flat, bool Modulate, bool Projected = false>
FastRowsFn pickBlend(int blend) {
    switch (blend) {
    case BLEND_SRC_ALPHA: return fastRows<ZFunc, Tex, Flat, BLEND_SRC_ALPHA, Modulate, Projected>;
    case BLEND_FACTORS: return fastRows<ZFunc, Tex, Flat, BLEND_FACTORS, Modulate, Projected>;
    default: return fastRows<ZFunc, Tex, Flat, BLEND_NONE, Modulate, Projected>;
    }
}

// (Projected coordinates take the routine that combines by the general
// operands: the projected shadows select their texture.)
template <uint32_t ZFunc, int Tex>
FastRowsFn pickTextured(bool modulate, int blend, bool projected) {
    if (projected) return pickBlend<ZFunc, Tex, false, false, true>(blend);
    return modulate ? pickBlend<ZFunc, Tex, false, true>(blend) : pickBlend<ZFunc, Tex, false, false>(blend);
}

template <uint32_t ZFunc>
FastRowsFn pickShading(int tex, bool flat, int blend, bool modulate, bool projected) {
    if (blend == BLEND_KEEP) return fastRows<ZFunc, TEX_NONE, false, BLEND_KEEP, false>;
    if constexpr (ZFunc != kNoDepth)
        if (blend == BLEND_STENCIL_ONLY) return fastRows<ZFunc, TEX_NONE, false, BLEND_STENCIL_ONLY, false>;
    switch (tex) {
    case TEX_POINT: return pickTextured<ZFunc, TEX_POINT>(modulate, blend, projected);
    case TEX_LINEAR: return pickTextured<ZFunc, TEX_LINEAR>(modulate, blend, projected);
    default:
        return flat ? pickBlend<ZFunc, TEX_NONE, true, false>(blend) : pickBlend<ZFunc, TEX_NONE, false, false>(blend);
    }
}

#undef WIDE

// The lean vertex path for a group of vertices across the lanes of one
// vector (V: four lanes of SSE, or eight of AVX2), in the operations and
// order of LeanVertexPath::map. Included inside an unnamed namespace by each
// file that compiles it for its instruction set.
//
// V provides: F (the vector), M (a lane mask), N (lanes), splat, add, sub,
// mul, div, sqrt, the comparisons (lt, le, gt, nle, neq, finite: masks),
// both (masks ANDed), select (mask ? a : b), and_, andnot (~a & b), or_,
// saturate, mask (a mask as an int, bit k for lane k), zero, load and store (aligned, N floats),
// fieldLanes (one float of each vertex), words (one 32-bit word of each
// vertex), byteLanes (a byte of each word as a float), row4 (four floats from each of N vertices, transposed:
// lane k of out[j] is float j of vertex k), storeRows (the transpose
// back: float j of vertex k to out + k * outStride + j) and storeRows8 (the
// same for eight floats).

// Loops of a fixed few steps, unrolled so that their lanes stay in registers.
#ifndef LANES_UNROLL
#define LANES_UNROLL _Pragma("GCC unroll 16")
#endif

constexpr int kLaneDiffuse = 4, kLaneSpecular = 8, kLaneFog = 12, kLaneTex = 14;
constexpr int kLaneRasterFloats = int(sizeof(RasterVertex) / sizeof(float));

template <class V>
__attribute__((always_inline)) inline typename V::F saturateLanes(typename V::F v)
{
    return V::saturate(v);
}

// Row j of v x m for the lanes, summed in the scalar order.
template <class V>
inline typename V::F columnLanes(const typename V::F* v, const Matrix& m, int j)
{
    return V::add(V::add(V::add(V::mul(v[0], V::splat(m.m[0][j])), V::mul(v[1], V::splat(m.m[1][j]))),
                         V::mul(v[2], V::splat(m.m[2][j]))),
                  V::mul(v[3], V::splat(m.m[3][j])));
}

// Three floats at `offset` of each vertex (a position, a normal) as lanes,
// through whole-vector loads that stay inside the vertex.
template <class V>
__attribute__((always_inline)) inline void threeLanes(const uint8_t* const* at, int offset, int vertexSize,
                                                      typename V::F* out)
{
    if (vertexSize >= 16) {
        typename V::F rows[4];
        if (offset + 16 <= vertexSize) {
            V::row4(at, offset, rows);
            out[0] = rows[0], out[1] = rows[1], out[2] = rows[2];
        } else {
            V::row4(at, offset - 4, rows);
            out[0] = rows[1], out[1] = rows[2], out[2] = rows[3];
        }
        return;
    }
    for (int j = 0; j < 3; ++j) out[j] = V::fieldLanes(at, offset + 4 * j);
}

// Packed colours as channel lanes: the bytes over 255, as the stage reads them.
template <class V>
__attribute__((always_inline)) inline void colourChannels(const uint8_t* const* at, int offset, typename V::F* c)
{
    const typename V::F k255 = V::splat(255.0f);
    const auto words = V::words(at, offset);
    c[0] = V::div(V::byteLanes(words, 16), k255);
    c[1] = V::div(V::byteLanes(words, 8), k255);
    c[2] = V::div(V::byteLanes(words, 0), k255);
    c[3] = V::div(V::byteLanes(words, 24), k255);
}


// What stays the same for every group of a draw, as lanes, set once per run
// of groups: the matrices, the lights, the material terms that do not come
// from the vertex, the viewport. Products of two draw constants are formed
// here with the same single operation the group would apply.
template <class V>
struct LaneConstants {
    using F = typename V::F;
    F worldView[4][4], projection[4][4], normalMatrix[3][3];  // [row][column]
    F toLight[LeanVertexPath::kMaxLights][3], lightDiffuse[LeanVertexPath::kMaxLights][3];
    F material[3][4], ambient[3];
    F ambientTerm[3];  // material ambient x the ambient sum, when the material gives it
    F materialAlpha;   // the saturated diffuse alpha, when the material gives it
    F vpX, vpY, vpW, vpH, minZ, zRange;
    // The compact vertex carries the diffuse colour alone (four floats).
    bool diffuseOnly;

    explicit LaneConstants(const LeanVertexPath& P)
    {
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j) {
                worldView[i][j] = V::splat(P.worldView.m[i][j]);
                projection[i][j] = V::splat(P.projection.m[i][j]);
            }
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) normalMatrix[i][j] = V::splat(P.normalMatrix.m[i][j]);
        for (int i = 0; i < P.lightCount; ++i)
            for (int c = 0; c < 3; ++c) {
                toLight[i][c] = V::splat(P.lights[i].toLight[c]);
                lightDiffuse[i][c] = V::splat(P.lights[i].diffuse[c]);
            }
        for (int m = 0; m < 3; ++m)
            for (int c = 0; c < 4; ++c) material[m][c] = V::splat(P.material[m][c]);
        for (int c = 0; c < 3; ++c) {
            ambient[c] = V::splat(P.ambient[c]);
            ambientTerm[c] = V::mul(material[1][c], ambient[c]);
        }
        materialAlpha = saturateLanes<V>(material[0][3]);
        vpX = V::splat(P.vpX), vpY = V::splat(P.vpY), vpW = V::splat(P.vpW), vpH = V::splat(P.vpH);
        minZ = V::splat(P.minZ), zRange = V::splat(P.zRange);
        diffuseOnly = P.attrCount == 4;
        for (int a = 0; a < P.attrCount && diffuseOnly; ++a) diffuseOnly = P.attrFloats[a] == kLaneDiffuse + a;
    }
};

// Row j of v x m for the lanes, m splatted, summed in the scalar order.
template <class V>
__attribute__((always_inline)) inline typename V::F columnOf(const typename V::F* v, const typename V::F (*m)[4],
                                                             int j)
{
    return V::add(V::add(V::add(V::mul(v[0], m[0][j]), V::mul(v[1], m[1][j])), V::mul(v[2], m[2][j])),
                  V::mul(v[3], m[3][j]));
}

// One group of N vertices; nonzero (with nothing written) when a vertex of
// it lies outside the view volume. With fewer than N (used), the lanes past
// them take the last one again.
template <class V>
__attribute__((always_inline)) inline uint32_t mapGroupLanes(const LeanVertexPath& P, const LaneConstants<V>& K,
                                                             const uint8_t* v, size_t stride, float* out,
                                                             size_t outStride, int used = V::N)
{
    using F = typename V::F;
    constexpr int N = V::N;
    const uint8_t* at[N];
    LANES_UNROLL
    for (int k = 0; k < N; ++k) at[k] = v + size_t(k < used ? k : used - 1) * stride;
    const FvfLayout& l = P.layoutOf;
    const F one = V::splat(1.0f), zero = V::zero();
    F pos[4];
    threeLanes<V>(at, 0, int(l.size), pos);
    pos[3] = one;
    F eye[4], cp[4];
    LANES_UNROLL
    for (int j = 0; j < 4; ++j) eye[j] = columnOf<V>(pos, K.worldView, j);
    LANES_UNROLL
    for (int j = 0; j < 4; ++j) cp[j] = columnOf<V>(eye, K.projection, j);
    {
        // Inside: |x| <= w, |y| <= w, 0 <= z <= w with w finite (which
        // bounds x, y and z too); NaN fails every comparison.
        const F w = cp[3], sign = V::splat(-0.0f);
        const auto inside = V::both(V::both(V::both(V::le(V::andnot(sign, cp[0]), w), V::le(V::andnot(sign, cp[1]), w)),
                                            V::both(V::le(zero, cp[2]), V::le(cp[2], w))),
                                    V::finite(w));
        if (V::mask(inside) != (1 << N) - 1) return 1;
    }

    // The colours the compact vertex may carry.
    F od[4], os[4];
    F diffuse[4] = {one, one, one, one}, specular[4] = {zero, zero, zero, zero};
    if (l.diffuse >= 0) colourChannels<V>(at, l.diffuse, diffuse);
    if (l.specular >= 0) colourChannels<V>(at, l.specular, specular);
    if (!P.lighting) {
        LANES_UNROLL
        for (int k = 0; k < 4; ++k) {
            od[k] = saturateLanes<V>(diffuse[k]);
            os[k] = saturateLanes<V>(specular[k]);
        }
    } else {
        F n[3] = {zero, zero, zero};
        if (P.needNormals) {
            F in[3];
            threeLanes<V>(at, l.normal, int(l.size), in);
            LANES_UNROLL
            for (int j = 0; j < 3; ++j)
                n[j] = V::add(V::add(V::mul(in[0], K.normalMatrix[0][j]), V::mul(in[1], K.normalMatrix[1][j])),
                              V::mul(in[2], K.normalMatrix[2][j]));
        }
        if (P.normalize) {
            const F len = V::sqrt(V::add(V::add(V::mul(n[0], n[0]), V::mul(n[1], n[1])), V::mul(n[2], n[2])));
            const auto positive = V::gt(len, zero);
            const F inv = V::div(one, len);
            LANES_UNROLL
            for (auto& c : n) c = V::select(positive, V::mul(c, inv), c);
        }
        // The colour a material term takes: the material's, or the vertex's own.
        auto from = [&](int source, int c, F material) { return source == 1 ? diffuse[c] : source == 2 ? specular[c] : material; };
        F d[3] = {zero, zero, zero};
        if (l.normal >= 0)
            for (int i = 0; i < P.lightCount; ++i) {
                const F ndotl = V::add(V::add(V::mul(n[0], K.toLight[i][0]), V::mul(n[1], K.toLight[i][1])),
                                       V::mul(n[2], K.toLight[i][2]));
                const auto lit = V::nle(ndotl, zero);  // NaN too, as the stage lets it through
                LANES_UNROLL
                for (int c = 0; c < 3; ++c)
                    d[c] = V::select(lit, V::add(d[c], V::mul(K.lightDiffuse[i][c], ndotl)), d[c]);
            }
        LANES_UNROLL
        for (int c = 0; c < 3; ++c) {
            const F md = from(P.diffuseFrom, c, K.material[0][c]);
            const F me = from(P.emissiveFrom, c, K.material[2][c]);
            const F ambientPart = P.ambientFrom ? V::mul(from(P.ambientFrom, c, zero), K.ambient[c]) : K.ambientTerm[c];
            od[c] = saturateLanes<V>(V::add(V::add(ambientPart, V::mul(md, d[c])), me));
            os[c] = zero;
        }
        od[3] = P.diffuseFrom ? saturateLanes<V>(from(P.diffuseFrom, 3, zero)) : K.materialAlpha;
        os[3] = saturateLanes<V>(specular[3]);
    }
    const F w = cp[3];
    const F inv = V::select(V::neq(w, zero), V::div(one, w), one);
    const F half = V::splat(0.5f);
    const F x = V::add(K.vpX, V::mul(V::mul(V::add(one, V::mul(cp[0], inv)), K.vpW), half));
    const F y = V::add(K.vpY, V::mul(V::mul(V::sub(one, V::mul(cp[1], inv)), K.vpH), half));
    const F z = V::add(K.minZ, V::mul(saturateLanes<V>(V::mul(cp[2], inv)), K.zRange));
    if (K.diffuseOnly) {
        V::storeRows8(x, y, z, inv, od[0], od[1], od[2], od[3], out, outStride);
        return 0;
    }
    V::storeRows(x, y, z, inv, out, outStride);
    // The value of every float of RasterVertex the path writes, by number.
    F rv[kLaneRasterFloats];
    LANES_UNROLL
    for (int k = 0; k < 4; ++k) rv[kLaneDiffuse + k] = od[k], rv[kLaneSpecular + k] = os[k];
    rv[kLaneFog] = P.fogFromSpecular ? saturateLanes<V>(specular[3]) : one;
    for (uint32_t st = 0; st < P.stageCount; ++st) {
        const int set = P.texSet[st];
        F src[4] = {zero, zero, one, zero};
        if (set < l.texCount) {
            const int n = l.texSize[set];
            LANES_UNROLL
            for (int k = 0; k < 4; ++k) {
                if (k < n) src[k] = V::fieldLanes(at, l.tex[set] + 4 * k);
                else src[k] = k == n ? one : zero;
            }
        }
        LANES_UNROLL
        for (int j = 0; j < 4; ++j)
            rv[kLaneTex + 4 * int(st) + j] = P.texTransform[st] ? columnLanes<V>(src, P.texMatrix[st], j) : src[j];
    }
    // The attributes four at a time by one transpose (whichever floats of
    // RasterVertex they are); the last few as the last four again (those
    // before them written twice, the same values), else one by one.
    const uint16_t* const f = P.attrFloats;
    const int count = P.attrCount;
    int a = 0;
    for (; a + 4 <= count; a += 4) V::storeRows(rv[f[a]], rv[f[a + 1]], rv[f[a + 2]], rv[f[a + 3]], out + 4 + a, outStride);
    if (a < count && count >= 4) {
        const int last = count - 4;
        V::storeRows(rv[f[last]], rv[f[last + 1]], rv[f[last + 2]], rv[f[last + 3]], out + 4 + last, outStride);
        return 0;
    }
    alignas(64) float lanes[N];
    for (; a < count; ++a) {
        V::store(lanes, rv[f[a]]);
        LANES_UNROLL
        for (int k = 0; k < N; ++k) out[k * outStride + 4 + size_t(a)] = lanes[k];
    }
    return 0;
}

// count vertices a stride apart into slots outStride floats apart, N at a
// time; a group with a vertex outside the view volume, and the last few,
// vertex by vertex. Returns the outcodes ORed.
template <class V>
uint32_t mapRunLanes(const LeanVertexPath& P, const uint8_t* v, size_t stride, uint32_t count, float* out,
                     size_t outStride)
{
    constexpr uint32_t N = V::N;
    const LaneConstants<V> K(P);
    uint32_t any = 0, k = 0;
    for (; k + N <= count; k += N) {
        const uint8_t* group = v + size_t(k) * stride;
        float* slots = out + size_t(k) * outStride;
        if (mapGroupLanes<V>(P, K, group, stride, slots, outStride))
            for (uint32_t j = 0; j < N; ++j) any |= P.map(group + size_t(j) * stride, slots + size_t(j) * outStride);
    }
    // The last few (a strip of a few dozen vertices leaves up to N - 1) as
    // one more group into slots of its own, of which theirs are copied out.
    constexpr size_t kMostFloats = 48;
    if (k < count && k + 1 < count && outStride <= kMostFloats) {
        const int used = int(count - k);
        alignas(64) float slots[N * kMostFloats];
        if (!mapGroupLanes<V>(P, K, v + size_t(k) * stride, stride, slots, outStride, used)) {
            std::memcpy(out + size_t(k) * outStride, slots, sizeof(float) * outStride * size_t(used));
            k = count;
        }
    }
    for (; k < count; ++k) any |= P.map(v + size_t(k) * stride, out + size_t(k) * outStride);
    return any;
}

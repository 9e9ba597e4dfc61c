// The interpreter's program run many vertices side by side: each register a
// vector of each component over the lanes, each instruction decoded once for
// all of them, inputs and outputs turned across the lanes by gathers and
// relative constant reads gathered per lane. Every lane does the one-vertex
// run's arithmetic in its order, so the results are the same bit for bit.
// Included once per instruction set, inside its target region, with V the
// lane type of that set:
//   V::N; V::F (N floats), V::I (N ints, the type of F's comparisons);
//   V::gather(base, idx): base[idx[j]] per lane;
//   V::gatherIf(base, idx, mask): the same where mask is set, else 0;
//   V::sqrt(x); V::allEqual(k, x): every lane of k is x.
// Not a header for other files: it defines runLanesT in the includer's
// anonymous namespace.

// A true broadcast (adding to a zero vector would turn -0 into +0).
template <typename Vec, uint32_t N, typename T>
inline Vec splatLanes(T x)
{
    Vec v;
    for (uint32_t j = 0; j < N; ++j) v[j] = x;
    return v;
}

// One source operand: its register swizzled and signed, over the lanes.
template <class V>
__attribute__((always_inline)) inline void fetchLanes(const Program& p, const Source& s, const typename V::F (*r)[4],
                                                      const typename V::F (*inputs)[4], const float (*c)[4],
                                                      const typename V::I& a0, typename V::F* v)
{
    using F = typename V::F;
    using I = typename V::I;
    constexpr uint32_t N = V::N;
    const F sign = splatLanes<F, N, float>(s.sign);
    if (!s.relative) [[likely]] {
        if (s.file == SF_TEMP || s.file == SF_INPUT) {
            const F* q = s.file == SF_TEMP ? r[s.index] : inputs[s.index];
            for (int i = 0; i < 4; ++i) v[i] = q[s.swizzle[i]] * sign;
            return;
        }
        const float* q = s.file == SF_CONST ? c[s.index] : p.own[s.index].data();
        for (int i = 0; i < 4; ++i) v[i] = splatLanes<F, N, float>(q[s.swizzle[i]] * s.sign);
        return;
    }
    if (p.anyOwn) [[unlikely]] {
        // The program's own constants stand over the device's here.
        for (uint32_t j = 0; j < N; ++j) {
            const int k = a0[j] + int(s.index);
            const float* q;
            if (k < 0 || k >= int(kMaxVertexShaderConst)) q = kZero;
            else if (p.ownSlot[k] >= 0) q = p.own[size_t(p.ownSlot[k])].data();
            else q = c[k];
            for (int i = 0; i < 4; ++i) v[i][j] = q[s.swizzle[i]] * s.sign;
        }
        return;
    }
    // Out of range reads zero (times the sign, as the one-vertex run).
    const I k = a0 + splatLanes<I, N, int>(int(s.index));
    // Neighbouring vertices mostly share their bones: one row for all lanes
    // then, without gathers.
    const int k0 = k[0];
    if (k0 >= 0 && k0 < int(kMaxVertexShaderConst) && V::allEqual(k, k0)) {
        const float* q = c[k0];
        for (int i = 0; i < 4; ++i) v[i] = splatLanes<F, N, float>(q[s.swizzle[i]] * s.sign);
        return;
    }
    const I inRange = (k >= splatLanes<I, N, int>(0)) & (k < splatLanes<I, N, int>(int(kMaxVertexShaderConst)));
    const I at = (k & inRange) * splatLanes<I, N, int>(4);
    for (int i = 0; i < 4; ++i) v[i] = V::gatherIf(c[0] + s.swizzle[i], at, inRange) * sign;
}

template <class V>
void runLanesT(const Program& p, uint32_t n, const float (*in)[16][4], const float (*c)[4], float* out,
               size_t strideFloats)
{
    using F = typename V::F;
    using I = typename V::I;
    constexpr uint32_t N = V::N;
    struct Reg {
        F c[4];
    };
    I lane;  // lanes past n repeat the last vertex, whose results are dropped
    for (uint32_t j = 0; j < N; ++j) lane[j] = int(j < n ? j : n - 1);

    Reg r[12], inputs[16], outputs[kOutputCount];
    for (Reg& t : r)
        for (F& f : t.c) f = F{};
    const I inputAt = lane * splatLanes<I, N, int>(16 * 4);
    // Only the components the program takes: no source reads the others.
    for (uint32_t m = p.inputsRead; m; m &= m - 1) {
        const int reg = __builtin_ctz(m);
        for (int q = 0; q < 4; ++q)
            if ((p.inputParts[reg] >> q) & 1) inputs[reg].c[q] = V::gather(&in[0][reg][q], inputAt);
    }
    // Outputs: the record keeps what the program never writes, so only the
    // parts it writes go back (vs.1.1 has no branches: an instruction's mask
    // is written on every vertex).
    constexpr int kNowhere = std::numeric_limits<int>::min() / 2;
    I a0 = splatLanes<I, N, int>(kNowhere);

    auto fetch = [&](const Source& s, Reg& v) __attribute__((always_inline)) {
        fetchLanes<V>(p, s, reinterpret_cast<const F(*)[4]>(r), reinterpret_cast<const F(*)[4]>(inputs), c, a0, v.c);
    };
    // A scalar function of one component on every lane, as run() has it.
    auto eachLane = [](Reg& res, const F& x, auto f) {
        for (uint32_t j = 0; j < N; ++j) {
            float v[4];
            f(x[j], v);
            for (int i = 0; i < 4; ++i) res.c[i][j] = v[i];
        }
    };
    const F one = splatLanes<F, N, float>(1.0f), zero = splatLanes<F, N, float>(0.0f);
    for (const Instruction& ins : p.code) {
        Reg a, b, d, res;
        fetch(ins.src[0], a);
        switch (ins.op) {
            case vs::OP_MOV: res = a; break;
            case vs::OP_ADD:
                fetch(ins.src[1], b);
                for (int i = 0; i < 4; ++i) res.c[i] = a.c[i] + b.c[i];
                break;
            case vs::OP_SUB:
                fetch(ins.src[1], b);
                for (int i = 0; i < 4; ++i) res.c[i] = a.c[i] - b.c[i];
                break;
            case vs::OP_MUL:
                fetch(ins.src[1], b);
                for (int i = 0; i < 4; ++i) res.c[i] = a.c[i] * b.c[i];
                break;
            case vs::OP_MAD:
                fetch(ins.src[1], b);
                fetch(ins.src[2], d);
                for (int i = 0; i < 4; ++i) res.c[i] = a.c[i] * b.c[i] + d.c[i];
                break;
            case vs::OP_DP3: {
                fetch(ins.src[1], b);
                const F s = a.c[0] * b.c[0] + a.c[1] * b.c[1] + a.c[2] * b.c[2];
                res.c[0] = res.c[1] = res.c[2] = res.c[3] = s;
                break;
            }
            case vs::OP_DP4: {
                fetch(ins.src[1], b);
                const F s = a.c[0] * b.c[0] + a.c[1] * b.c[1] + a.c[2] * b.c[2] + a.c[3] * b.c[3];
                res.c[0] = res.c[1] = res.c[2] = res.c[3] = s;
                break;
            }
            case vs::OP_MIN:
                fetch(ins.src[1], b);
                for (int i = 0; i < 4; ++i) res.c[i] = a.c[i] < b.c[i] ? a.c[i] : b.c[i];
                break;
            case vs::OP_MAX:
                fetch(ins.src[1], b);
                for (int i = 0; i < 4; ++i) res.c[i] = a.c[i] >= b.c[i] ? a.c[i] : b.c[i];
                break;
            case vs::OP_SLT:
                fetch(ins.src[1], b);
                for (int i = 0; i < 4; ++i) res.c[i] = a.c[i] < b.c[i] ? one : zero;
                break;
            case vs::OP_SGE:
                fetch(ins.src[1], b);
                for (int i = 0; i < 4; ++i) res.c[i] = a.c[i] >= b.c[i] ? one : zero;
                break;
            case vs::OP_RCP: {
                // Exactly 1 for 1 and infinity for either zero.
                const F f = a.c[3], s = f == one ? one : f == zero ? splatLanes<F, N, float>(INFINITY) : one / f;
                res.c[0] = res.c[1] = res.c[2] = res.c[3] = s;
                break;
            }
            case vs::OP_RSQ: {
                F f = a.c[3];
                f = f < zero ? -f : f;  // fabs, as the one-vertex run; -0 and NaN are caught below
                const F s = f == one ? one : f == zero ? splatLanes<F, N, float>(INFINITY) : one / V::sqrt(f);
                res.c[0] = res.c[1] = res.c[2] = res.c[3] = s;
                // NaN: fabs clears the sign the comparison above cannot see.
                for (uint32_t j = 0; j < N; ++j)
                    if (s[j] != s[j]) {
                        const float g = std::fabs(a.c[3][j]);
                        res.c[0][j] = res.c[1][j] = res.c[2][j] = res.c[3][j] = 1.0f / std::sqrt(g);
                    }
                break;
            }
            case vs::OP_EXP:
                eachLane(res, a.c[3], [](float f, float* v) { v[0] = v[1] = v[2] = v[3] = std::exp2(f); });
                break;
            case vs::OP_LOG:
            case vs::OP_LOGP:
                eachLane(res, a.c[3], [](float f, float* v) {
                    f = std::fabs(f);
                    v[0] = v[1] = v[2] = v[3] = f != 0.0f ? std::log2(f) : -FLT_MAX;
                });
                break;
            case vs::OP_EXPP:
                eachLane(res, a.c[3], [](float f, float* v) {
                    const float whole = std::floor(f);
                    v[0] = std::exp2(whole);
                    v[1] = f - whole;
                    v[2] = std::exp2(f);
                    v[3] = 1.0f;
                });
                break;
            case vs::OP_LIT:
                for (uint32_t j = 0; j < N; ++j) {
                    constexpr float kMaxPower = 127.9961f;
                    const float x = a.c[0][j], y = a.c[1][j], w = a.c[3][j];
                    const float power = w < -kMaxPower ? -kMaxPower : w > kMaxPower ? kMaxPower : w;
                    res.c[0][j] = 1.0f;
                    res.c[1][j] = 0.0f;
                    res.c[2][j] = 0.0f;
                    res.c[3][j] = 1.0f;
                    if (x > 0.0f) {
                        res.c[1][j] = x;
                        if (y > 0.0f) res.c[2][j] = std::pow(y, power);
                    }
                }
                break;
            case vs::OP_DST:
                fetch(ins.src[1], b);
                res.c[0] = one;
                res.c[1] = a.c[1] * b.c[1];
                res.c[2] = a.c[2];
                res.c[3] = b.c[3];
                break;
            case vs::OP_FRC:
                for (int i = 0; i < 4; ++i)
                    for (uint32_t j = 0; j < N; ++j) res.c[i][j] = a.c[i][j] - std::floor(a.c[i][j]);
                break;
            default: continue;
        }
        const Dest& dst = ins.dest;
        if (dst.file == DF_ADDR) {
            for (uint32_t j = 0; j < N; ++j) {
                const float v = res.c[0][j];
                a0[j] = (v > -65536.0f && v < 65536.0f) ? int(std::floor(v + 0.5f)) : kNowhere;
            }
            continue;
        }
        Reg& t = dst.file == DF_TEMP ? r[dst.index] : outputs[dst.index];
        for (int i = 0; i < 4; ++i)
            if ((dst.mask >> i) & 1) t.c[i] = res.c[i];
    }
    for (uint32_t j = 0; j < n; ++j) {
        float* o = out + j * strideFloats;
        for (uint32_t m = p.outputsWritten; m; m &= m - 1) {
            const uint32_t i = uint32_t(__builtin_ctz(m));
            float* f = o + outputOffset(i);
            const uint32_t width = outputWidth(i);
            for (uint32_t q = 0; q < width; ++q)
                if ((p.outputParts[i] >> q) & 1) f[q] = outputs[i].c[q][j];
        }
    }
}

// The interpreter's program run many vertices side by side: each register a
// vector of each component over the lanes, each instruction run for all of
// them by a routine made for its operation and written components (its
// operands' places worked out when the program was compiled), a matrix's
// rows by one routine, inputs and outputs turned across the lanes by
// gathers and relative constant reads gathered per lane. Every lane does the one-vertex
// run's arithmetic in its order, so the results are the same bit for bit.
// Included once per instruction set, inside its target region, with V the
// lane type of that set:
//   V::N; V::F (N floats), V::I (N ints, the type of F's comparisons);
//   V::gather(base, idx): base[idx[j]] per lane;
//   V::gatherIf(base, idx, mask): the same where mask is set, else 0;
//   V::sqrt(x); V::floor(x); V::allEqual(k, x): every lane of k is x;
//   V::anyLane(m): some lane of the comparison m is true;
//   V::kCallForms: each instruction's routine a call (see runCoreT).
// Not a header for other files: it defines runLanesT in the includer's
// anonymous namespace.

// The four components of a register, unrolled so that they stay in
// registers of the processor between an instruction's steps.
#ifndef VS_UNROLL
#define VS_UNROLL _Pragma("GCC unroll 4")
#endif

// A true broadcast (adding to a zero vector would turn -0 into +0).
template <typename Vec, uint32_t N, typename T>
inline Vec splatLanes(T x)
{
    Vec v;
    for (uint32_t j = 0; j < N; ++j) v[j] = x;
    return v;
}

// (GCC cannot see that an operation reads only the components its
// sources' reads filled.)
#if !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

// A register over the lanes: each component a vector.
template <class V>
struct LaneReg {
    typename V::F c[4];
};

// The address register's value where every lane holds the same (the
// register unset too), else kA0Differs.
constexpr int kA0Nowhere = std::numeric_limits<int>::min() / 2, kA0Differs = std::numeric_limits<int>::min();

// A relative constant read over the lanes: the row a0.x + offset on each
// lane, zero where that is out of range. Apart from the other reads, so
// that their routines stay small.
template <class V>
__attribute__((noinline)) void fetchRelative(const Program& p, const LaneSource& s, const float (*c)[4],
                                             const typename V::I& a0, typename V::F* v, uint32_t need)
{
    using F = typename V::F;
    using I = typename V::I;
    constexpr uint32_t N = V::N;
    if (p.anyOwn) [[unlikely]] {
        // The program's own constants stand over the device's here.
        for (uint32_t j = 0; j < N; ++j) {
            const int k = a0[j] + s.offset;
            const float* q;
            if (k < 0 || k >= int(kMaxVertexShaderConst)) q = kZero;
            else if (p.ownSlot[k] >= 0) q = p.own[size_t(p.ownSlot[k])].data();
            else q = c[k];
            VS_UNROLL
            for (int i = 0; i < 4; ++i) v[i][j] = q[s.at[i]];
        }
        return;
    }
    const I k = a0 + splatLanes<I, N, int>(s.offset);
    // Neighbouring vertices mostly share their bones: one row for all lanes
    // then, without gathers.
    const int k0 = k[0];
    if (k0 >= 0 && k0 < int(kMaxVertexShaderConst) && V::allEqual(k, k0)) {
        const float* q = c[k0];
        VS_UNROLL
        for (int i = 0; i < 4; ++i)
            if ((need >> i) & 1) v[i] = splatLanes<F, N, float>(q[s.at[i]]);
        return;
    }
    const I inRange = (k >= splatLanes<I, N, int>(0)) & (k < splatLanes<I, N, int>(int(kMaxVertexShaderConst)));
    const I at = (k & inRange) * splatLanes<I, N, int>(4);
    VS_UNROLL
    for (int i = 0; i < 4; ++i)
        if ((need >> i) & 1) v[i] = V::gatherIf(c[0] + s.at[i], at, inRange);
}

// The components need of a source read from its register of the lane
// file (temporaries, inputs, outputs and constants alike), swizzled.
template <class V>
__attribute__((always_inline)) inline void readRegister(const LaneSource& s, const typename V::F* slots,
                                                        typename V::F* v, uint32_t need)
{
    using F = typename V::F;
    VS_UNROLL
    for (int i = 0; i < 4; ++i)
        if ((need >> i) & 1)
            v[i] = *reinterpret_cast<const F*>(reinterpret_cast<const char*>(slots) +
                                               size_t(s.at[i]) * (sizeof(F) / kLaneAtScale));
}

// One source operand over the lanes: the components its operation reads
// (need), from its register swizzled, then negated where it is. Plain: the
// source is known to be a register's, not negated (kLanePlain).
template <class V, bool Plain = false>
__attribute__((always_inline)) inline void fetchLanes(const Program& p, const LaneSource& s,
                                                      const typename V::F* slots, const float (*c)[4],
                                                      const typename V::I& a0, int a0Shared,
                                                      typename V::F* relative, typename V::F* v, uint32_t need)
{
    using F = typename V::F;
    constexpr uint32_t N = V::N;
    if constexpr (Plain) {
        readRegister<V>(s, slots, v, need);
        return;
    }
    switch (s.kind) {
        case LS_REG: readRegister<V>(s, slots, v, need); break;
        default:
            if (a0Shared != kA0Differs) {
                // Every lane reads the same row (a bone the group's vertices
                // share): the rows as the lanes would read them.
                const int k = a0Shared + s.offset;
                const float* q;
                if (k < 0 || k >= int(kMaxVertexShaderConst)) q = kZero;
                else if (p.anyOwn && p.ownSlot[k] >= 0) q = p.own[size_t(p.ownSlot[k])].data();
                else q = c[k];
                VS_UNROLL
                for (int i = 0; i < 4; ++i)
                    if ((need >> i) & 1) v[i] = splatLanes<F, N, float>(q[s.at[i]]);
                break;
            }
            // Through the caller's buffer, so that the other reads need no
            // frame of their own.
            fetchRelative<V>(p, s, c, a0, relative, need);
            VS_UNROLL
            for (int i = 0; i < 4; ++i)
                if ((need >> i) & 1) v[i] = relative[i];
            break;
    }
    if (s.negate) {
        VS_UNROLL
        for (int i = 0; i < 4; ++i)
            if ((need >> i) & 1) v[i] = -v[i];
    }
}

// What an instruction's routine works on: the lane file, the constants,
// the address register.
template <class V>
struct LaneRun {
    typename V::F* slots;
    const float (*c)[4];
    typename V::I a0;
    int a0Shared;  // a0's value on every lane, or kA0Differs
    const Program* p;
    typename V::F relative[4];  // a relative read's rows
};

template <class V, bool Plain = false>
__attribute__((always_inline)) inline void fetchRun(LaneRun<V>& r, const LaneSource& s, typename V::F* v,
                                                    uint32_t need)
{
    fetchLanes<V, Plain>(*r.p, s, r.slots, r.c, r.a0, r.a0Shared, r.relative, v, need);
}

// Any instruction, its mask read as it runs: the operations without a
// routine of their own.
template <class V>
__attribute__((noinline)) void laneOther(const LaneOp& ins, LaneRun<V>& run)
{
    using F = typename V::F;
    constexpr uint32_t N = V::N;
    using Reg = LaneReg<V>;
    auto fetch = [&](const LaneSource& s, Reg& v) __attribute__((always_inline)) { fetchRun<V>(run, s, v.c, s.need); };
    // A scalar function of one component on every lane, as run() has it.
    auto eachLane = [](Reg& res, const F& x, auto f) {
        for (uint32_t j = 0; j < N; ++j) {
            float v[4];
            f(x[j], v);
            VS_UNROLL
            for (int i = 0; i < 4; ++i) res.c[i][j] = v[i];
        }
    };
    const F one = splatLanes<F, N, float>(1.0f), zero = splatLanes<F, N, float>(0.0f);
    {
        Reg a, b, d, res;
        const uint32_t m = ins.mask;
        fetch(ins.src[0], a);
        switch (ins.op) {
            case vs::OP_MOV:
                VS_UNROLL
                for (int i = 0; i < 4; ++i)
                    if ((m >> i) & 1) res.c[i] = a.c[i];
                break;
            case vs::OP_ADD:
                fetch(ins.src[1], b);
                VS_UNROLL
                for (int i = 0; i < 4; ++i)
                    if ((m >> i) & 1) res.c[i] = a.c[i] + b.c[i];
                break;
            case vs::OP_SUB:
                fetch(ins.src[1], b);
                VS_UNROLL
                for (int i = 0; i < 4; ++i)
                    if ((m >> i) & 1) res.c[i] = a.c[i] - b.c[i];
                break;
            case vs::OP_MUL:
                fetch(ins.src[1], b);
                VS_UNROLL
                for (int i = 0; i < 4; ++i)
                    if ((m >> i) & 1) res.c[i] = a.c[i] * b.c[i];
                break;
            case vs::OP_MAD:
                fetch(ins.src[1], b);
                fetch(ins.src[2], d);
                VS_UNROLL
                for (int i = 0; i < 4; ++i)
                    if ((m >> i) & 1) res.c[i] = a.c[i] * b.c[i] + d.c[i];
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
                VS_UNROLL
                for (int i = 0; i < 4; ++i)
                    if ((m >> i) & 1) res.c[i] = a.c[i] < b.c[i] ? a.c[i] : b.c[i];
                break;
            case vs::OP_MAX:
                fetch(ins.src[1], b);
                VS_UNROLL
                for (int i = 0; i < 4; ++i)
                    if ((m >> i) & 1) res.c[i] = a.c[i] >= b.c[i] ? a.c[i] : b.c[i];
                break;
            case vs::OP_SLT:
                fetch(ins.src[1], b);
                VS_UNROLL
                for (int i = 0; i < 4; ++i)
                    if ((m >> i) & 1) res.c[i] = a.c[i] < b.c[i] ? one : zero;
                break;
            case vs::OP_SGE:
                fetch(ins.src[1], b);
                VS_UNROLL
                for (int i = 0; i < 4; ++i)
                    if ((m >> i) & 1) res.c[i] = a.c[i] >= b.c[i] ? one : zero;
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
                if (V::anyLane(s != s))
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
                VS_UNROLL
                for (int i = 0; i < 4; ++i)
                    if ((m >> i) & 1)
                        for (uint32_t j = 0; j < N; ++j) res.c[i][j] = a.c[i][j] - std::floor(a.c[i][j]);
                break;
            default: return;
        }
        F* t = run.slots + size_t(ins.dest) * 4;
        VS_UNROLL
        for (int i = 0; i < 4; ++i)
            if ((m >> i) & 1) t[i] = res.c[i];
    }
}

// A write to the address register: rounded to nearest as run() rounds; a
// value no register can reach (not a number too) points nowhere.
template <class V, bool Plain>
__attribute__((always_inline)) inline void laneAddress(const LaneOp& ins, LaneRun<V>& run)
{
    using F = typename V::F;
    using I = typename V::I;
    constexpr uint32_t N = V::N;
    F v[4];
    fetchRun<V, Plain>(run, ins.src[0], v, 1);
    const F zero = splatLanes<F, N, float>(0.0f);
    const I reach = (v[0] > splatLanes<F, N, float>(-65536.0f)) & (v[0] < splatLanes<F, N, float>(65536.0f));
    const F rounded = V::floor((reach ? v[0] : zero) + splatLanes<F, N, float>(0.5f));
    run.a0 = reach ? __builtin_convertvector(rounded, I) : splatLanes<I, N, int>(kA0Nowhere);
    run.a0Shared = V::allEqual(run.a0, run.a0[0]) ? run.a0[0] : kA0Differs;
}

// The routine of one form: the operation and the written mask fixed, so
// that only the components it needs are read and no mask is tested (nor,
// with Plain, any source's kind or sign).
template <class V, uint32_t Form, bool Plain = false>
__attribute__((always_inline)) inline void laneForm(const LaneOp& ins, LaneRun<V>& run)
{
    using F = typename V::F;
    constexpr uint32_t N = V::N;
    constexpr uint32_t Index = Form / 16, Mask = Form % 16;
    if constexpr (Form == kLaneFormAddress) {
        laneAddress<V, Plain>(ins, run);
    } else if constexpr (Form > kLaneFormRows3 && Form < kLaneForms && Mask != 0) {
        // The first source once, then each row's dot product with it.
        constexpr bool Four = Form > kLaneFormRows4;
        constexpr uint32_t Need = Four ? 0xFu : 0x7u;
        const std::array<LaneSource, 4>& rows = run.p->laneRows[ins.rows];
        F a[4], res[4];
        fetchRun<V, Plain>(run, ins.src[0], a, Need);
        // Plain rows are registers or relative reads, none negated: a
        // matrix picked by the address register (a bone) whose rows every
        // lane reads alike, the program defining no constants of its own,
        // is read as fetchLanes would read it, with its tests made once.
        [[maybe_unused]] const bool sharedRows = Plain && run.a0Shared != kA0Differs && !run.p->anyOwn;
        VS_UNROLL
        for (int i = 0; i < 4; ++i) {
            if (!((Mask >> i) & 1)) continue;
            F b[4];
            const LaneSource& row = rows[size_t(i)];
            if constexpr (Plain) {
                if (row.kind == LS_REG) {
                    fetchRun<V, true>(run, row, b, Need);
                } else if (sharedRows) {
                    const int k = run.a0Shared + row.offset;
                    const float* q = uint32_t(k) < kMaxVertexShaderConst ? run.c[k] : kZero;
                    VS_UNROLL
                    for (int j = 0; j < 4; ++j)
                        if ((Need >> j) & 1) b[j] = splatLanes<F, N, float>(q[row.at[j]]);
                } else {
                    fetchRun<V, false>(run, row, b, Need);
                }
            } else {
                fetchRun<V, false>(run, row, b, Need);
            }
            if constexpr (Four) res[i] = a[0] * b[0] + a[1] * b[1] + a[2] * b[2] + a[3] * b[3];
            else res[i] = a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
        }
        F* t = run.slots + size_t(ins.dest) * 4;
        VS_UNROLL
        for (int i = 0; i < 4; ++i)
            if ((Mask >> i) & 1) t[i] = res[i];
    } else if constexpr (Index >= std::size(kLaneFormOps) || Mask == 0) {
        laneOther<V>(ins, run);
    } else {
        constexpr uint32_t Op = kLaneFormOps[Index];
        constexpr uint32_t Need = Op == vs::OP_DP3   ? 0x7u
                                  : Op == vs::OP_DP4 ? 0xFu
                                  : Op == vs::OP_RSQ ? 0x8u
                                                     : Mask;
        F a[4], b[4], d[4], res[4];
        fetchRun<V, Plain>(run, ins.src[0], a, Need);
        if constexpr (Op != vs::OP_MOV && Op != vs::OP_RSQ) fetchRun<V, Plain>(run, ins.src[1], b, Need);
        if constexpr (Op == vs::OP_MAD) fetchRun<V, Plain>(run, ins.src[2], d, Need);
        const F one = splatLanes<F, N, float>(1.0f), zero = splatLanes<F, N, float>(0.0f);
        if constexpr (Op == vs::OP_RSQ) {
            // As laneOther runs it (a normal's length in lighting programs).
            F f = a[3];
            f = f < zero ? -f : f;
            const F s = f == one ? one : f == zero ? splatLanes<F, N, float>(INFINITY) : one / V::sqrt(f);
            res[0] = res[1] = res[2] = res[3] = s;
            if (V::anyLane(s != s)) [[unlikely]]
                for (uint32_t j = 0; j < N; ++j)
                    if (s[j] != s[j]) {
                        const float g = std::fabs(a[3][j]);
                        res[0][j] = res[1][j] = res[2][j] = res[3][j] = 1.0f / std::sqrt(g);
                    }
        } else if constexpr (Op == vs::OP_DP3 || Op == vs::OP_DP4) {
            F s = a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
            if constexpr (Op == vs::OP_DP4) s = a[0] * b[0] + a[1] * b[1] + a[2] * b[2] + a[3] * b[3];
            res[0] = res[1] = res[2] = res[3] = s;
        } else {
            VS_UNROLL
            for (int i = 0; i < 4; ++i) {
                if (!((Mask >> i) & 1)) continue;
                if constexpr (Op == vs::OP_MOV) res[i] = a[i];
                else if constexpr (Op == vs::OP_ADD) res[i] = a[i] + b[i];
                else if constexpr (Op == vs::OP_SUB) res[i] = a[i] - b[i];
                else if constexpr (Op == vs::OP_MUL) res[i] = a[i] * b[i];
                else if constexpr (Op == vs::OP_MAD) res[i] = a[i] * b[i] + d[i];
                else if constexpr (Op == vs::OP_MIN) res[i] = a[i] < b[i] ? a[i] : b[i];
                else if constexpr (Op == vs::OP_MAX) res[i] = a[i] >= b[i] ? a[i] : b[i];
                else if constexpr (Op == vs::OP_SLT) res[i] = a[i] < b[i] ? one : zero;
                else res[i] = a[i] >= b[i] ? one : zero;
            }
        }
        F* t = run.slots + size_t(ins.dest) * 4;
        VS_UNROLL
        for (int i = 0; i < 4; ++i)
            if ((Mask >> i) & 1) t[i] = res[i];
    }
}

// A form's routine as a function of its own.
template <class V, uint32_t Form>
__attribute__((noinline)) void laneFormCall(const LaneOp& ins, LaneRun<V>& run)
{
    laneForm<V, Form>(ins, run);
}

template <class V, size_t... K>
constexpr auto laneFormTable(std::index_sequence<K...>)
{
    return std::array<void (*)(const LaneOp&, LaneRun<V>&), sizeof...(K)>{&laneFormCall<V, uint32_t(K)>...};
}

// Whether a form's routine is inlined in the run's body: the operations
// programs are made of (moves, sums, products, dot products, a matrix's
// rows, the address, a normal's reciprocal length). The rest stay calls,
// which keeps the body, and its compilation, the smaller.
constexpr bool switchedForm(uint32_t form)
{
    const uint32_t index = form / 16, mask = form % 16;
    if (form == kLaneFormAddress) return true;
    if (mask == 0 || index == kLaneFormOther / 16 || index == kLaneFormAddress / 16) return false;
    if (index >= std::size(kLaneFormOps)) return true;  // the rows
    const uint32_t op = kLaneFormOps[index];
    return op == vs::OP_MOV || op == vs::OP_ADD || op == vs::OP_MUL || op == vs::OP_MAD || op == vs::OP_MAX ||
           op == vs::OP_DP3 || op == vs::OP_DP4 || op == vs::OP_RSQ;
}

template <class V, uint32_t Form, bool Plain>
__attribute__((always_inline)) inline void runForm(const LaneOp& ins, LaneRun<V>& run)
{
    if constexpr (switchedForm(Form)) laneForm<V, Form, Plain>(ins, run);
    else laneFormCall<V, Form>(ins, run);
}

// The instructions over the lanes, on the lane file (kLaneRegisters: the
// inputs as the program reads them, outputs written where the
// instructions' masks write, the rest left as they come in): each
// instruction by its form's routine. With Switched (the map's runs, where
// the lane type is compiled for an instruction set), the common routines
// are inlined in one body, each ending in a jump to the next one's (the
// run's state kept in the processor's registers, rather than a call of a
// function of its own each). The plain lanes call each, as such a body of
// their element-by-element routines would take the compiler minutes; so
// do the runs into records, which measured slower with it.
template <class V, bool Switched>
void runCoreT(const Program& p, LaneReg<V>* file, const float (*c)[4])
{
    using F = typename V::F;
    using I = typename V::I;
    constexpr uint32_t N = V::N;
    static_assert(kLaneForms == 16 * 16);
    LaneRun<V> run;
    run.slots = file[0].c;
    run.c = c;
    run.a0 = splatLanes<I, N, int>(kA0Nowhere);
    run.a0Shared = kA0Nowhere;
    run.p = &p;
    for (uint32_t k = 0; k < p.tempsReadFirstCount; ++k) run.slots[p.tempsReadFirst[k]] = F{};
    if constexpr (!Switched || V::kCallForms) {
        static constexpr auto kRoutines = laneFormTable<V>(std::make_index_sequence<kLaneForms>{});
        for (size_t k = 0; k + 1 < p.laneCode.size(); ++k) kRoutines[p.laneCode[k].form](p.laneCode[k], run);
    } else {
        // Threaded: each routine ends in a jump to the next instruction's
        // own (one indirect jump per routine, which the processor predicts
        // from the routine it leaves, and no loop around them, nor a test
        // for the end: the end mark's own entry returns). Each form has a
        // routine for any sources and one for plain ones (kLanePlain).
        const LaneOp* ins = p.laneCode.data();
#define VS_LABEL(k, h, u) &&form_##k##_##h##_##u,
#define VS_LABELS(k, h)                                                                                      \
    VS_LABEL(k, h, 0) VS_LABEL(k, h, 1) VS_LABEL(k, h, 2) VS_LABEL(k, h, 3) VS_LABEL(k, h, 4) VS_LABEL(k, h, 5)  \
    VS_LABEL(k, h, 6) VS_LABEL(k, h, 7) VS_LABEL(k, h, 8) VS_LABEL(k, h, 9) VS_LABEL(k, h, 10)                 \
    VS_LABEL(k, h, 11) VS_LABEL(k, h, 12) VS_LABEL(k, h, 13) VS_LABEL(k, h, 14) VS_LABEL(k, h, 15)
#define VS_LABELS_OF(k)                                                                                       \
    VS_LABELS(k, 0) VS_LABELS(k, 1) VS_LABELS(k, 2) VS_LABELS(k, 3) VS_LABELS(k, 4) VS_LABELS(k, 5)           \
    VS_LABELS(k, 6) VS_LABELS(k, 7) VS_LABELS(k, 8) VS_LABELS(k, 9) VS_LABELS(k, 10) VS_LABELS(k, 11)          \
    VS_LABELS(k, 12) VS_LABELS(k, 13) VS_LABELS(k, 14) VS_LABELS(k, 15)
        static_assert(kLanePlain == kLaneForms && kLaneEntries == 2 * kLaneForms && kLaneEnd == kLaneEntries);
        static const void* const kNext[kLaneEntries + 1] = {VS_LABELS_OF(0) VS_LABELS_OF(1) &&lane_end};
        goto* kNext[ins->entry];
#define VS_FORM(k, h, u)                                 \
    form_##k##_##h##_##u:                                \
    runForm<V, (h) * 16 + (u), (k) != 0>(*ins, run);     \
    ++ins;                                               \
    goto* kNext[ins->entry];
#define VS_FORMS(k, h)                                                                                       \
    VS_FORM(k, h, 0) VS_FORM(k, h, 1) VS_FORM(k, h, 2) VS_FORM(k, h, 3) VS_FORM(k, h, 4) VS_FORM(k, h, 5)    \
    VS_FORM(k, h, 6) VS_FORM(k, h, 7) VS_FORM(k, h, 8) VS_FORM(k, h, 9) VS_FORM(k, h, 10) VS_FORM(k, h, 11)  \
    VS_FORM(k, h, 12) VS_FORM(k, h, 13) VS_FORM(k, h, 14) VS_FORM(k, h, 15)
#define VS_FORMS_OF(k)                                                                                       \
    VS_FORMS(k, 0) VS_FORMS(k, 1) VS_FORMS(k, 2) VS_FORMS(k, 3) VS_FORMS(k, 4) VS_FORMS(k, 5) VS_FORMS(k, 6) \
    VS_FORMS(k, 7) VS_FORMS(k, 8) VS_FORMS(k, 9) VS_FORMS(k, 10) VS_FORMS(k, 11) VS_FORMS(k, 12)             \
    VS_FORMS(k, 13) VS_FORMS(k, 14) VS_FORMS(k, 15)
        VS_FORMS_OF(0) VS_FORMS_OF(1)
    lane_end:
        return;
    }
#undef VS_LABELS_OF
#undef VS_LABELS
#undef VS_LABEL
#undef VS_FORMS_OF
#undef VS_FORMS
#undef VS_FORM
}

// The constant rows the program reads at fixed places, each component over
// the lanes: once for a run of groups, as the constants stay the same.
template <class V>
void spreadConstants(const Program& p, const float (*c)[4], LaneReg<V>* file)
{
    using F = typename V::F;
    constexpr uint32_t N = V::N;
    LaneReg<V>* r = file + kLaneRegisters;
    for (const Program::LaneConstant& k : p.laneConstants) {
        const float* q = k.own ? p.own[k.row].data() : c[k.row];
        VS_UNROLL
        for (int i = 0; i < 4; ++i) r->c[i] = splatLanes<F, N, float>(q[i]);
        ++r;
    }
}

// The lane file of a run holds the constant rows its program reads: room
// for a few in the common case (a file with room for every constant row
// measured slower, its frame the larger), else for all.
constexpr uint32_t kLaneFewConstants = 16;

template <class V, uint32_t Registers>
void runLanesOf(const Program& p, uint32_t count, const float (*in)[16][4], const float (*c)[4], float* out,
                size_t strideFloats)
{
    using I = typename V::I;
    constexpr uint32_t N = V::N;
    LaneReg<V> file[Registers];
    LaneReg<V>* const inputs = file + kLaneInputs;
    LaneReg<V>* const outputs = file + kLaneOutputs;
    spreadConstants<V>(p, c, file);
    for (uint32_t k = 0; k < count; k += N) {
        const uint32_t n = std::min(N, count - k);
        I lane;  // lanes past n repeat the last vertex, whose results are dropped
        for (uint32_t j = 0; j < N; ++j) lane[j] = int(j < n ? j : n - 1);
        const I inputAt = lane * splatLanes<I, N, int>(16 * 4);
        // Only the components the program takes: no source reads the others.
        for (uint32_t m = p.inputsRead; m; m &= m - 1) {
            const int reg = __builtin_ctz(m);
            for (int q = 0; q < 4; ++q)
                if ((p.inputParts[reg] >> q) & 1) inputs[reg].c[q] = V::gather(&in[k][reg][q], inputAt);
        }
        // Outputs: the record keeps what the program never writes, so only the
        // parts it writes go back (vs.1.1 has no branches: an instruction's mask
        // is written on every vertex).
        runCoreT<V, false>(p, file, c);
        for (uint32_t j = 0; j < n; ++j) {
            float* o = out + (k + j) * strideFloats;
            for (uint32_t m = p.outputsWritten; m; m &= m - 1) {
                const uint32_t i = uint32_t(__builtin_ctz(m));
                float* f = o + outputOffset(i);
                const uint32_t width = outputWidth(i);
                for (uint32_t q = 0; q < width; ++q)
                    if ((p.outputParts[i] >> q) & 1) f[q] = outputs[i].c[q][j];
            }
        }
    }
}

template <class V>
void runLanesT(const Program& p, uint32_t count, const float (*in)[16][4], const float (*c)[4], float* out,
               size_t strideFloats)
{
    if (p.laneConstants.size() <= kLaneFewConstants)
        runLanesOf<V, kLaneRegisters + kLaneFewConstants>(p, count, in, c, out, strideFloats);
    else
        runLanesOf<V, kLaneMostRegisters>(p, count, in, c, out, strideFloats);
}

// A group of up to N vertices from the stream to the rasteriser's compact
// form: the declaration's fetch, the program, the view-volume test and the
// viewport, with the operations the fetch, run() and the clipper apply one
// vertex at a time. Nonzero, with nothing certain written, when a vertex
// lies outside the view volume or has no finite position.
template <class V>
uint32_t mapGroupT(const ProgramVertexMap& m, const Program& p, const MapPlan& plan, LaneReg<V>* file,
                   const uint8_t* src, uint32_t n, float* out, size_t outStride)
{
    using F = typename V::F;
    using I = typename V::I;
    constexpr uint32_t N = V::N;
    const F one = splatLanes<F, N, float>(1.0f), zero = splatLanes<F, N, float>(0.0f);
    I lane;  // lanes past n repeat the last vertex
    for (uint32_t j = 0; j < N; ++j) lane[j] = int(j < n ? j : n - 1);
    const I at = lane * splatLanes<I, N, int>(int(m.stride / 4));
    const float* base = reinterpret_cast<const float*>(src);

    // The fetch: each element over its register in the declaration's
    // order, as far as the program reads it (what none gives was set for
    // the run).
    LaneReg<V>* const inputs = file + kLaneInputs;
    LaneReg<V>* const outputs = file + kLaneOutputs;
    for (uint32_t e = 0; e < m.elementCount; ++e) {
        const ProgramVertexMap::Element& el = m.elements[e];
        if (!((p.inputsRead >> el.reg) & 1)) continue;
        LaneReg<V>& t = inputs[el.reg];
        const float* f = base + el.offset / 4;
        switch (el.type) {
            case VSDT_FLOAT1:
            case VSDT_FLOAT2:
            case VSDT_FLOAT3:
            case VSDT_FLOAT4:
                if constexpr (requires { V::rowsFour(f, size_t(0), n, t.c); }) {
                    // Four floats per vertex at once, from as far back as
                    // keeps them inside the vertex.
                    if (m.vertexSize >= 16) {
                        const uint32_t from = std::min(el.offset, m.vertexSize - 16), shift = (el.offset - from) / 4;
                        F rows[4];
                        V::rowsFour(base + from / 4, m.stride / 4, n, rows);
                        // Every float of the element (those the program
                        // does not read too: nothing reads them), from its
                        // place among the four.
                        const uint32_t type = el.type;
                        auto take = [&](auto shifted) __attribute__((always_inline)) {
                            constexpr uint32_t s = decltype(shifted)::value;
                            VS_UNROLL
                            for (uint32_t q = 0; q + s < 4; ++q)
                                if (q <= type) t.c[q] = rows[q + s];
                        };
                        switch (shift) {
                            case 0: take(std::integral_constant<uint32_t, 0>{}); break;
                            case 1: take(std::integral_constant<uint32_t, 1>{}); break;
                            case 2: take(std::integral_constant<uint32_t, 2>{}); break;
                            default: take(std::integral_constant<uint32_t, 3>{}); break;
                        }
                        break;
                    }
                }
                for (uint32_t q = 0; q <= el.type; ++q)
                    if ((p.inputParts[el.reg] >> q) & 1) t.c[q] = V::gather(f + q, at);
                break;
            case VSDT_COLOR: {
                const I w = __builtin_bit_cast(I, V::gather(f, at)), k255 = splatLanes<I, N, int>(0xFF);
                const F d = splatLanes<F, N, float>(255.0f);
                t.c[0] = __builtin_convertvector((w >> 16) & k255, F) / d;
                t.c[1] = __builtin_convertvector((w >> 8) & k255, F) / d;
                t.c[2] = __builtin_convertvector(w & k255, F) / d;
                t.c[3] = __builtin_convertvector((w >> 24) & k255, F) / d;
                break;
            }
            case VSDT_UBYTE4: {
                const I w = __builtin_bit_cast(I, V::gather(f, at)), k255 = splatLanes<I, N, int>(0xFF);
                for (int q = 0; q < 4; ++q) t.c[q] = __builtin_convertvector((w >> (8 * q)) & k255, F);
                break;
            }
            case VSDT_SHORT2:
            case VSDT_SHORT4: {
                const uint32_t words = el.type == VSDT_SHORT2 ? 1 : 2;
                for (uint32_t k = 0; k < words; ++k) {
                    const I w = __builtin_bit_cast(I, V::gather(f + k, at));
                    t.c[2 * k] = __builtin_convertvector((w << 16) >> 16, F);
                    t.c[2 * k + 1] = __builtin_convertvector(w >> 16, F);
                }
                break;
            }
            default: break;
        }
    }
    runCoreT<V, true>(p, file, m.constants);

    // Inside: |x| <= w, |y| <= w, 0 <= z <= w, w finite (which bounds x, y
    // and z too); not a number fails every comparison.
    const F* pos = outputs[0].c;
    const F w = pos[3];
    const I absMask = splatLanes<I, N, int>(0x7FFFFFFF);
    const F ax = __builtin_bit_cast(F, __builtin_bit_cast(I, pos[0]) & absMask);
    const F ay = __builtin_bit_cast(F, __builtin_bit_cast(I, pos[1]) & absMask);
    const F aw = __builtin_bit_cast(F, __builtin_bit_cast(I, w) & absMask);
    const I inside = (ax <= w) & (ay <= w) & (zero <= pos[2]) & (pos[2] <= w) &
                     (aw < splatLanes<F, N, float>(INFINITY));
    if (V::anyLane(~inside)) return 1;

    // The viewport, as the clipper maps a vertex it leaves alone.
    auto saturate = [&](F v) { return v > zero ? (v < one ? v : one) : zero; };
    const F inv = w != zero ? one / w : one, half = splatLanes<F, N, float>(0.5f);
    alignas(64) float rows[4 + 64][N];
    auto put = [&](int a, const F& v) { std::memcpy(rows[a], &v, sizeof v); };
    put(0, splatLanes<F, N, float>(m.vpX) + (one + pos[0] * inv) * splatLanes<F, N, float>(m.vpW) * half);
    put(1, splatLanes<F, N, float>(m.vpY) + (one - pos[1] * inv) * splatLanes<F, N, float>(m.vpH) * half);
    put(2, splatLanes<F, N, float>(m.minZ) + saturate(pos[2] * inv) * splatLanes<F, N, float>(m.zRange));
    put(3, inv);
    const F* const outputSlots = outputs[0].c;
    for (int a = 0; a < m.attrCount; ++a) {
        const F x = outputSlots[plan.attrSlot[a]];
        const uint8_t how = plan.attrHow[a];
        put(4 + a, how == kAttrSaturated ? saturate(x) : how == kAttrOne ? one : how == kAttrZero ? zero : x);
    }
    // Each vertex's floats from the rows: four at a time by transposes where
    // the lane type has them (a part of a group through slots of its own),
    // else one by one.
    const int floats = 4 + m.attrCount;
    if constexpr (requires { V::storeFour(rows, out, outStride); }) {
        alignas(64) float part[N * (4 + 64)];
        float* const to = n == N ? out : part;
        const size_t toStride = n == N ? outStride : size_t(floats);
        int first = 0;
        for (; first + 4 <= floats; first += 4) V::storeFour(rows + first, to + first, toStride);
        // The last few floats as the last four again (those before them
        // written twice, the same values), not one by one.
        if (first < floats) V::storeFour(rows + floats - 4, to + floats - 4, toStride);
        if (n < N)
            for (uint32_t j = 0; j < n; ++j)
                std::memcpy(out + j * outStride, part + j * size_t(floats), sizeof(float) * size_t(floats));
    } else {
        for (uint32_t j = 0; j < n; ++j) {
            float* o = out + j * outStride;
            for (int a = 0; a < floats; ++a) o[a] = rows[a][j];
        }
    }
    return 0;
}

// A run of the map, N vertices at a time. What stays the same from group
// to group is set once: the constants the program reads, the input
// components no element gives (0, and 1 for w: no fetch writes them) and
// what a record holds before the program where the program does not
// write (position w and fog 1, the rest 0: it never writes them), only in
// the components the map reads (the position and each attribute's
// source), as the program never reads its outputs.
template <class V, uint32_t Registers>
uint32_t mapLanesOf(const ProgramVertexMap& m, const Program& p, const MapPlan& plan, const uint8_t* src,
                    uint32_t count, float* out, size_t outStride)
{
    using F = typename V::F;
    constexpr uint32_t N = V::N;
    const F one = splatLanes<F, N, float>(1.0f), zero = splatLanes<F, N, float>(0.0f);
    LaneReg<V> file[Registers];
    spreadConstants<V>(p, m.constants, file);
    LaneReg<V>* const inputs = file + kLaneInputs;
    LaneReg<V>* const outputs = file + kLaneOutputs;
    for (uint64_t b = plan.inputDefaults; b; b &= b - 1) {
        const int k = __builtin_ctzll(b);
        inputs[0].c[k] = k % 4 == 3 ? one : zero;
    }
    for (uint64_t b = plan.outputDefaults; b; b &= b - 1) {
        const int k = __builtin_ctzll(b);
        outputs[0].c[k] = k == 3 || k == 4 ? one : zero;
    }
    for (uint32_t k = 0; k < count; k += N) {
        const uint32_t n = std::min(N, count - k);
        if (mapGroupT<V>(m, p, plan, file, src + size_t(k) * m.stride, n, out + size_t(k) * outStride, outStride))
            return 1;
    }
    return 0;
}

template <class V>
uint32_t mapLanesT(const ProgramVertexMap& m, const Program& p, const MapPlan& plan, const uint8_t* src,
                   uint32_t count, float* out, size_t outStride)
{
    if (p.laneConstants.size() <= kLaneFewConstants)
        return mapLanesOf<V, kLaneRegisters + kLaneFewConstants>(m, p, plan, src, count, out, outStride);
    return mapLanesOf<V, kLaneMostRegisters>(m, p, plan, src, count, out, outStride);
}

#if !defined(__clang__)
#pragma GCC diagnostic pop
#endif

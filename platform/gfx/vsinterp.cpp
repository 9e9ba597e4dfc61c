// The vs.1.1 interpreter. The token stream is checked and decoded once into
// an array of fixed-size instructions whose operands are already resolved
// (register file, index, swizzle, mask); the matrix macros become their dot
// products. Running a vertex is then a loop over that array; many vertices
// run side by side, 8 or 16 lanes wide for the processor's instruction set
// (vsinterp_lanes.h), with this one-vertex run the reference.
#include "platform/gfx/vsinterp.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "platform/gfx/vsasm_tokens.h"
#include "platform/gfx/vsinterp_internal.h"

namespace gfx {

using namespace vs;
using namespace vsi;

// Stands in wherever a read has no register behind it: relative reads outside the constant range,
// and the base of the program's own constants when it defines none, where own[0] would not exist.
const float vsi::kZero[4] = {0, 0, 0, 0};

namespace vsi {
namespace {
// The plain eight lanes: GCC's vectors, element by element where no
// operator does it.
struct PlainLanes : LaneTypes<8> {
    static constexpr bool kCallForms = true;
    // The indices count floats from base, not registers or bytes. Each lane loads, so each index
    // must be valid; gatherIf is the form for lanes that may point nowhere.
    static F gather(const float* base, I at)
    {
        F v;
        for (uint32_t j = 0; j < N; ++j) v[j] = base[at[j]];
        return v;
    }
    // A lane whose mask is zero gives 0 and its index is never dereferenced, so that index may be
    // out of range.
    static F gatherIf(const float* base, I at, I mask)
    {
        F v;
        for (uint32_t j = 0; j < N; ++j) v[j] = mask[j] ? base[at[j]] : 0.0f;
        return v;
    }
    static bool allEqual(I k, int x)
    {
        for (uint32_t j = 0; j < N; ++j)
            if (k[j] != x) return false;
        return true;
    }
    static F sqrt(F x)
    {
        for (uint32_t j = 0; j < N; ++j) x[j] = std::sqrt(x[j]);
        return x;
    }
    static F floor(F x)
    {
        for (uint32_t j = 0; j < N; ++j) x[j] = std::floor(x[j]);
        return x;
    }
    static bool anyLane(I m)
    {
        for (uint32_t j = 0; j < N; ++j)
            if (m[j]) return true;
        return false;
    }
};
#include "platform/gfx/vsinterp_lanes.h"
}  // namespace

// strideFloats is the distance between output records in floats; runMany divides its byte stride
// by 4 before it gets here.
void runLanes8Plain(const Program& p, uint32_t count, const float (*in)[16][4], const float (*c)[4], float* out,
                    size_t strideFloats)
{
    runLanesT<PlainLanes>(p, count, in, c, out, strideFloats);
}

uint32_t mapLanes8Plain(const ProgramVertexMap& m, const Program& p, const MapPlan& plan, const uint8_t* src,
                        uint32_t count, float* out, size_t outStride)
{
    return mapLanesT<PlainLanes>(m, p, plan, src, count, out, outStride);
}
}  // namespace vsi

namespace {

// 0: the widest the processor has.
std::atomic<uint32_t> lanesForTest{0};

bool haveAvx2()
{
    // The function-local static asks the processor once, on the first call, and its initialisation
    // is thread-safe, so concurrent first calls are fine.
    static const bool have = __builtin_cpu_supports("avx2");
    return have;
}
bool haveAvx512()
{
    // The sixteen-lane code is taken only with all four features present; a processor lacking one
    // of them drops to the eight-lane choice.
    static const bool have = haveAvx2() && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq") &&
                             __builtin_cpu_supports("avx512vl");
    return have;
}


// Joins the public VertexProgram interface to the decoded Program data, so the lane runners can be
// handed *this and ProgramVertexMap::prepare can recover the Program with a dynamic_cast.
// compileVertexProgram fills it; after that the runs are const.
class Interpreter final : public VertexProgram, public Program {
public:

    // Filling with 0xFF bytes makes each 16-bit slot -1, which the code reads as "not defined by
    // the program"; slots from 0 up index own.
    Interpreter() { std::memset(ownSlot, 0xFF, sizeof ownSlot); }

    // Runs one vertex with its registers in locals, so nothing carries over from the vertex
    // before. Output components the program does not write keep what the record held on entry, so
    // the caller must have set the record's starting values.
    void run(const float (*in)[4], const float (*c)[4], VertexStageOutput* out) const override
    {
        float r[12][4] = {};
        // Half the minimum rather than the minimum itself leaves room on both sides: with a 32-bit
        // int, a0 + 5 is -1073741819, still negative and with no overflow, so the range check in
        // fetch turns it into zeros.
        int a0 = std::numeric_limits<int>::min() / 2;  // unset: every relative read is out of range
        // Fog and point size are single floats in the record: they get whole
        // registers here, copied back at the end, so writes stay in bounds.
        float scalars[2][4] = {{out->fog, 0, 0, 0}, {out->pointSize, 0, 0, 0}};
        // The order is a numbering shared with others: 0 position, 1 fog, 2 point size, 3 diffuse,
        // 4 specular, 5 on the texture coordinates. The destination index from decodeDest and the
        // slots in mapPlan count the same way, so a change here must be made there too.
        float* outputs[kOutputCount] = {out->position, scalars[0], scalars[1], out->diffuse, out->specular};
        for (uint32_t t = 0; t < kMaxTexCoords; ++t) outputs[5 + t] = out->tex[t];

        // Register files by SourceFile; the program's own constants last.
        const float* const files[4] = {r[0], in[0], c[0], own.empty() ? kZero : own[0].data()};
        auto fetch = [&](const Source& s, float v[4]) {
            const float* p;
            if (!s.relative) [[likely]] {
                p = files[s.file] + size_t(s.index) * 4;
            } else {
                // The row depends on a0 and so is known only now. The sum is range-checked before
                // it indexes ownSlot or c, and a constant the program defined wins over the
                // caller's, as resolveOwn arranges beforehand for absolute reads.
                int k = a0 + int(s.index);
                if (k < 0 || k >= int(kMaxVertexShaderConst)) p = kZero;
                else if (anyOwn && ownSlot[k] >= 0) p = own[size_t(ownSlot[k])].data();
                else p = c[k];
            }
            v[0] = p[s.swizzle[0]] * s.sign;
            v[1] = p[s.swizzle[1]] * s.sign;
            v[2] = p[s.swizzle[2]] * s.sign;
            v[3] = p[s.swizzle[3]] * s.sign;
        };

        for (const Instruction& ins : code) {
            // Sources are copied out and the result is built in res before anything is written, so
            // an instruction may read its own destination: mov r0, r0.yxzw on (1, 2, 3, 4) gives
            // (2, 1, 3, 4).
            float a[4], b[4], d[4], res[4];
            fetch(ins.src[0], a);
            switch (ins.op) {
                case OP_MOV:
                    for (int i = 0; i < 4; ++i) res[i] = a[i];
                    break;
                case OP_ADD:
                    fetch(ins.src[1], b);
                    for (int i = 0; i < 4; ++i) res[i] = a[i] + b[i];
                    break;
                case OP_SUB:
                    fetch(ins.src[1], b);
                    for (int i = 0; i < 4; ++i) res[i] = a[i] - b[i];
                    break;
                case OP_MUL:
                    fetch(ins.src[1], b);
                    for (int i = 0; i < 4; ++i) res[i] = a[i] * b[i];
                    break;
                case OP_MAD:
                    fetch(ins.src[1], b);
                    fetch(ins.src[2], d);
                    for (int i = 0; i < 4; ++i) res[i] = a[i] * b[i] + d[i];
                    break;
                case OP_DP3: {
                    fetch(ins.src[1], b);
                    float s = a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
                    res[0] = res[1] = res[2] = res[3] = s;
                    break;
                }
                case OP_DP4: {
                    fetch(ins.src[1], b);
                    float s = a[0] * b[0] + a[1] * b[1] + a[2] * b[2] + a[3] * b[3];
                    res[0] = res[1] = res[2] = res[3] = s;
                    break;
                }
                case OP_MIN:
                    fetch(ins.src[1], b);
                    // A comparison with NaN is false, so a NaN on either side yields b, here and
                    // in OP_MAX. The order of the operands therefore matters and must not be
                    // swapped.
                    for (int i = 0; i < 4; ++i) res[i] = a[i] < b[i] ? a[i] : b[i];
                    break;
                case OP_MAX:
                    fetch(ins.src[1], b);
                    for (int i = 0; i < 4; ++i) res[i] = a[i] >= b[i] ? a[i] : b[i];
                    break;
                case OP_SLT:
                    fetch(ins.src[1], b);
                    for (int i = 0; i < 4; ++i) res[i] = a[i] < b[i] ? 1.0f : 0.0f;
                    break;
                case OP_SGE:
                    fetch(ins.src[1], b);
                    for (int i = 0; i < 4; ++i) res[i] = a[i] >= b[i] ? 1.0f : 0.0f;
                    break;
                case OP_RCP: {
                    // Exactly 1 for 1 and infinity for 0, so w = 1 stays exact.
                    float f = a[3];
                    // The test for zero also matches -0, which gives +infinity here where a plain
                    // division would give -infinity.
                    float s = f == 1.0f ? 1.0f : f == 0.0f ? INFINITY : 1.0f / f;
                    res[0] = res[1] = res[2] = res[3] = s;
                    break;
                }
                case OP_RSQ: {
                    // The sign is dropped before the root, so -4 gives 0.5 rather than NaN.
                    float f = std::fabs(a[3]);
                    float s = f == 1.0f ? 1.0f : f == 0.0f ? INFINITY : 1.0f / std::sqrt(f);
                    res[0] = res[1] = res[2] = res[3] = s;
                    break;
                }
                case OP_EXP: {
                    float s = std::exp2(a[3]);
                    res[0] = res[1] = res[2] = res[3] = s;
                    break;
                }
                case OP_LOG:
                case OP_LOGP: {
                    float f = std::fabs(a[3]);
                    // Zero gives the lowest finite float rather than minus infinity, so later
                    // arithmetic has a finite value to work on. The sign is ignored: -8 gives 3.
                    float s = f != 0.0f ? std::log2(f) : -FLT_MAX;
                    res[0] = res[1] = res[2] = res[3] = s;
                    break;
                }
                case OP_EXPP: {
                    // Splits the power into whole and fractional parts: 2.5 gives (4, 0.5, about
                    // 5.657, 1). Because floor rounds down, the fraction is not negative for
                    // negative input either: -1.5 gives (0.25, 0.5, about 0.354, 1).
                    float v = a[3], whole = std::floor(v);
                    res[0] = std::exp2(whole);
                    res[1] = v - whole;
                    res[2] = std::exp2(v);
                    res[3] = 1.0f;
                    break;
                }
                case OP_LIT: {
                    // The specular power is clamped to just under +-128.
                    constexpr float kMaxPower = 127.9961f;
                    float power = a[3] < -kMaxPower ? -kMaxPower : a[3] > kMaxPower ? kMaxPower : a[3];
                    res[0] = 1.0f;
                    res[1] = 0.0f;
                    res[2] = 0.0f;
                    res[3] = 1.0f;
                    // The specular term needs both x and y above zero, which also keeps pow away
                    // from zero and negative bases. Source (0.5, 0.5, z, 2) gives (1, 0.5, 0.25,
                    // 1); with x at or below zero the result is (1, 0, 0, 1).
                    if (a[0] > 0.0f) {
                        res[1] = a[0];
                        if (a[1] > 0.0f) res[2] = std::pow(a[1], power);
                    }
                    break;
                }
                case OP_DST:
                    fetch(ins.src[1], b);
                    // Builds a distance vector from (-, d*d, d*d, -) and (-, 1/d, -, 1/d). For d =
                    // 2 that is y = 4 * 0.5, z = 4, w = 0.5, so the result is (1, 2, 4, 0.5).
                    res[0] = 1.0f;
                    res[1] = a[1] * b[1];
                    res[2] = a[2];
                    res[3] = b[3];
                    break;
                case OP_FRC:
                    // Floor rounds down, so -1.25 gives 0.75, not -0.25.
                    for (int i = 0; i < 4; ++i) res[i] = a[i] - std::floor(a[i]);
                    break;
                default:
                    // Leaves the switch for the next instruction, so an operation without a case
                    // writes nothing. Matrix macros do not get here: compileVertexProgram has
                    // already turned them into dot products.
                    continue;
            }
            const Dest& dst = ins.dest;
            if (dst.file == DF_ADDR) {
                float v = res[0];
                // Round to nearest; a value no register can reach leaves a0
                // pointing nowhere, so relative reads give zero.
                a0 = (v > -65536.0f && v < 65536.0f) ? int(std::floor(v + 0.5f)) : std::numeric_limits<int>::min() / 2;
                continue;
            }
            float* t = dst.file == DF_TEMP ? r[dst.index] : outputs[dst.index];
            // A branch-free masked write: masks differ from one instruction
            // to the next, so per-component branches mispredict.
            for (int i = 0; i < 4; ++i) t[i] = (dst.mask >> i) & 1 ? res[i] : t[i];
        }
        // Only the first component goes back to the record. The scalars began with the record's
        // own values, so a program that never writes fog or point size leaves them as they were.
        out->fog = scalars[0][0];
        out->pointSize = scalars[1][0];
    }

    // Picks the widest run the processor and the test setting allow. A setting of 16 without
    // AVX-512 falls to AVX2 if that is there, a setting of 1 takes the plain lanes, and outStride
    // is in bytes.
    void runMany(uint32_t count, const float (*in)[16][4], const float (*c)[4], VertexStageOutput* out,
                 size_t outStride) const override
    {
        if (outStride % 4 != 0) {  // records the lanes cannot address in floats
            VertexProgram::runMany(count, in, c, out, outStride);
            return;
        }
        // Relaxed order is enough, since the setting publishes no other data.
        const uint32_t want = lanesForTest.load(std::memory_order_relaxed);
        const bool sixteen = (want == 0 || want == 16) && haveAvx512();
        const bool eight = !sixteen && (want == 0 || want >= 8) && haveAvx2();
        if (count == 0) return;
        const size_t stride = outStride / 4;
        float* records = reinterpret_cast<float*>(out);
        if (sixteen) runLanes16Avx512(*this, count, in, c, records, stride);
        else if (eight) runLanes8Avx2(*this, count, in, c, records, stride);
        else runLanes8Plain(*this, count, in, c, records, stride);
    }
};

bool isParam(uint32_t t) { return (t & kParamBit) != 0; }

// Turns a destination token into file, index and mask, false meaning the whole program is refused;
// d may be partly filled by then. Mask bits 16 to 19 stand for x, y, z, w, so 0x3 there writes x
// and y.
bool decodeDest(uint32_t t, uint32_t op, Dest& d)
{
    if (!isParam(t) || (t & kRelativeBit)) return false;
    uint32_t file = tokenFile(t), index = tokenIndex(t), mask = (t >> 16) & 0xF;
    // The file is tested first, so kRegisterCount is not indexed past the last file a destination
    // may name. A mask that writes nothing is refused too.
    if (file > RF_TEXCRDOUT || index >= kRegisterCount[file] || mask == 0) return false;
    switch (file) {
        case RF_TEMP: d.file = DF_TEMP; d.index = uint16_t(index); break;
        case RF_ADDR:
            // The address register can be written by mov alone. The mask is cut to x because run()
            // takes just res[0] for a0.
            if (op != OP_MOV) return false;
            d.file = DF_ADDR;
            mask = 1;
            break;
        case RF_RASTOUT: case RF_ATTROUT: case RF_TEXCRDOUT:
            d.file = DF_OUTPUT;
            d.index = uint16_t(kOutputBase[file] + index);
            // Fog and point size are single values.
            if (file == RF_RASTOUT && index > 0) mask &= 1;
            // Tested again because the cut above can empty the mask: a write to fog's y alone
            // leaves nothing and is refused, while a full mask becomes x.
            if (mask == 0) return false;
            break;
        default: return false;  // inputs and constants are read-only
    }
    d.mask = uint8_t(mask);
    return true;
}

bool decodeSource(uint32_t t, Source& s)
{
    if (!isParam(t)) return false;
    uint32_t file = tokenFile(t), index = tokenIndex(t), modifier = (t >> 24) & 0xF;
    // Of the source modifiers, none (0) and negate (1) are taken; the rest refuse the program.
    if (modifier > 1) return false;
    s.sign = modifier == 1 ? -1.0f : 1.0f;
    s.relative = (t & kRelativeBit) != 0;
    // Only constants may be read relative to a0. fetch relies on this: its relative branch looks
    // in the constants without checking the file.
    if (s.relative && file != RF_CONST) return false;
    switch (file) {
        case RF_TEMP: s.file = SF_TEMP; break;
        case RF_INPUT: s.file = SF_INPUT; break;
        case RF_CONST: s.file = SF_CONST; break;
        default: return false;
    }
    // For a relative read this bounds the fixed offset alone; the sum with a0 is checked at each
    // read.
    if (index >= kRegisterCount[file]) return false;
    s.index = uint16_t(index);
    // Two bits per component from bit 16 up, x lowest. The byte 0xE4 is 11 10 01 00 in pairs,
    // giving 0, 1, 2, 3, the unswizzled order; 0xFF reads w four times.
    for (int i = 0; i < 4; ++i) s.swizzle[i] = uint8_t((t >> (16 + 2 * i)) & 3);
    return true;
}

// Points absolute reads of a defined constant at the program's own copy.
void resolveOwn(Source& s, const Interpreter& p)
{
    // Relative reads are left alone since their row is not known yet; run() consults ownSlot for
    // them. This needs the complete set of definitions, so it must wait until the first pass of
    // compileVertexProgram is over.
    if (s.file == SF_CONST && !s.relative && p.ownSlot[s.index] >= 0) {
        s.file = SF_OWN;
        s.index = uint16_t(p.ownSlot[s.index]);
    }
}

// The components of each source an operation reads: those it writes for
// the operations per component, the rest by what each operation takes.
void laneNeeds(uint32_t op, uint8_t mask, uint8_t need[3])
{
    need[0] = need[1] = need[2] = 0;
    switch (op) {
        // The cases fall through so that three-source operations also mark the second and first
        // source, and two-source ones the first.
        case OP_MAD: need[2] = mask; [[fallthrough]];
        case OP_ADD: case OP_SUB: case OP_MUL: case OP_MIN: case OP_MAX: case OP_SLT: case OP_SGE:
            need[1] = mask;
            [[fallthrough]];
        case OP_MOV: case OP_FRC: need[0] = mask; break;
        case OP_DP3: need[0] = need[1] = 0x7; break;
        case OP_DP4: need[0] = need[1] = 0xF; break;
        // These take w alone. The masks here and below must match the components run() uses: lit
        // reads x, y and w, 1 + 2 + 8 = 0xB, and dst reads y and z of the first source (0x6), y
        // and w of the second (0xA).
        case OP_RCP: case OP_RSQ: case OP_EXP: case OP_LOG: case OP_LOGP: case OP_EXPP: need[0] = 0x8; break;
        case OP_LIT: need[0] = 0xB; break;
        case OP_DST: need[0] = 0x6; need[1] = 0xA; break;
        default: break;
    }
}

bool sameSource(const Source& a, const Source& b)
{
    return a.file == b.file && a.relative == b.relative && a.sign == b.sign && a.index == b.index &&
           std::equal(a.swizzle, a.swizzle + 4, b.swizzle);
}

// How many instructions from code[i] on are dot products of one kind into
// different single components of one register from the same first source,
// none of them reading that register (so each reads what the first would):
// the rows a matrix instruction became. 1 where there is no such run.
size_t rowRun(const std::vector<Instruction>& code, size_t i)
{
    const Instruction& first = code[i];
    if ((first.op != OP_DP3 && first.op != OP_DP4) || first.dest.file == DF_ADDR) return 1;
    // Compares whole registers, not components, so it may refuse a run that would have been sound
    // but never accepts one that reads a changed value. Outputs cannot be sources, so only
    // temporaries count.
    auto readsDest = [&](const Source& s) {
        return first.dest.file == DF_TEMP && s.file == SF_TEMP && s.index == first.dest.index;
    };
    // Clearing the lowest set bit leaves zero when there was just one: 0x4 & 0x3 is 0, while 0x6 &
    // 0x5 is 0x4.
    auto single = [](uint8_t m) { return m != 0 && (m & (m - 1)) == 0; };
    if (!single(first.dest.mask) || readsDest(first.src[0]) || readsDest(first.src[1])) return 1;
    uint8_t written = first.dest.mask;
    size_t n = 1;
    // Four is the limit since each row needs its own component. m4x4 oPos, v0, c0 gives a run of
    // 4; m4x4 r0, r0, c0 gives 1, because the second row must see the r0 that the first row
    // changed.
    for (; i + n < code.size() && n < 4; ++n) {
        const Instruction& row = code[i + n];
        if (row.op != first.op || row.dest.file != first.dest.file || row.dest.index != first.dest.index ||
            !single(row.dest.mask) || (row.dest.mask & written) || !sameSource(row.src[0], first.src[0]) ||
            readsDest(row.src[1]))
            break;
        written |= row.dest.mask;
    }
    return n;
}

// A constant row read at a fixed place: its register in the lane file,
// the first read of the row giving it one.
uint32_t laneConstantRegister(Program& p, uint16_t row, bool own)
{
    // Row and own together are the key: row 3 of the caller's constants and row 3 of the program's
    // own are different values. Entries are only appended, so register numbers handed out earlier
    // stay valid while the lane code is built.
    for (size_t k = 0; k < p.laneConstants.size(); ++k)
        if (p.laneConstants[k].row == row && p.laneConstants[k].own == own) return kLaneRegisters + uint32_t(k);
    p.laneConstants.push_back(Program::LaneConstant{row, own});
    return kLaneRegisters + uint32_t(p.laneConstants.size() - 1);
}

// Turns a decoded source into float positions in the lane file, where temporaries come first,
// inputs start at kLaneInputs and fixed constants follow from kLaneRegisters. It may add to
// p.laneConstants as it goes.
LaneSource laneSource(Program& p, const Source& s, uint8_t need)
{
    LaneSource l;
    l.need = need;
    l.negate = s.sign < 0.0f;
    uint32_t row = s.index;
    if (s.relative) {
        l.kind = LS_RELATIVE;
        l.offset = int32_t(s.index);
        // The row of a relative read is found at run time from a0 and offset, so the positions
        // below hold just the swizzle.
        row = 0;
    } else {
        l.kind = LS_REG;
        if (s.file == SF_TEMP) row = s.index;
        else if (s.file == SF_INPUT) row = kLaneInputs + s.index;
        else row = laneConstantRegister(p, s.index, s.file == SF_OWN);
    }
    const uint32_t scale = l.kind == LS_REG ? kLaneAtScale : 1;
    // Temporary r2 with swizzle z is float 2 * 4 + 2 = 10 of the lane file, then multiplied by
    // kLaneAtScale; relative positions stay in plain floats.
    for (int i = 0; i < 4; ++i) l.at[i] = uint16_t((row * 4 + s.swizzle[i]) * scale);
    return l;
}

// A source read straight from its register of the lane file.
bool plainSource(const LaneSource& l) { return l.kind == LS_REG && !l.negate; }

// Translates the finished scalar code into the lane runners' form, joining matrix rows into one
// operation. Run it after the constants are resolved and the code is complete, since it copies
// operands and looks ahead over neighbouring instructions.
void buildLaneCode(Program& p)
{
    p.laneCode.clear();
    p.laneRows.clear();
    p.laneConstants.clear();
    p.laneCode.reserve(p.code.size());
    for (size_t at = 0; at < p.code.size();) {
        const Instruction& ins = p.code[at];
        if (const size_t n = rowRun(p.code, at); n > 1) {
            LaneOp o;
            o.op = ins.op;
            o.dest = uint8_t(ins.dest.file == DF_TEMP ? ins.dest.index : kLaneOutputs + ins.dest.index);
            const uint8_t need = ins.op == OP_DP3 ? 0x7 : 0xF;
            o.src[0] = laneSource(p, ins.src[0], need);
            std::array<LaneSource, 4> rows{};
            o.mask = 0;
            for (size_t k = 0; k < n; ++k) {
                const Instruction& row = p.code[at + k];
                o.mask |= row.dest.mask;
                // Rows are filed by the component they write, not by their order: mask 0x4 has 2
                // trailing zeros and goes to rows[2]. Components outside o.mask keep an empty row.
                rows[size_t(__builtin_ctz(row.dest.mask))] = laneSource(p, row.src[1], need);
            }
            // The mask is part of the form, so each set of written components has its own number
            // above the base for three-wide or four-wide rows.
            o.form = uint8_t((ins.op == OP_DP3 ? kLaneFormRows3 : kLaneFormRows4) + o.mask);
            // (The rows of a plain rows form may be relative reads too.)
            bool plain = plainSource(o.src[0]);
            for (size_t k = 0; k < 4; ++k)
                if ((o.mask >> k) & 1) plain = plain && !rows[k].negate;
            o.entry = uint16_t(o.form + (plain ? kLanePlain : 0));
            // Taken before the push, so it is the index the new set of rows is about to get.
            o.rows = uint16_t(p.laneRows.size());
            p.laneRows.push_back(rows);
            p.laneCode.push_back(o);
            at += n;
            continue;
        }
        ++at;
        LaneOp o;
        o.op = ins.op;
        o.toAddress = ins.dest.file == DF_ADDR;
        o.mask = o.toAddress ? uint8_t(1) : ins.dest.mask;
        o.dest = uint8_t(ins.dest.file == DF_TEMP ? ins.dest.index : kLaneOutputs + ins.dest.index);
        if (o.toAddress) {
            o.form = kLaneFormAddress;
        } else {
            // Each operation in the table owns sixteen consecutive forms, one per mask: position 2
            // with mask 0x7 gives 2 * 16 + 7 = 39.
            for (uint32_t k = 0; k < std::size(kLaneFormOps); ++k)
                if (kLaneFormOps[k] == ins.op) o.form = uint8_t(k * 16 + o.mask);
        }
        uint8_t need[3];
        laneNeeds(ins.op, o.mask, need);
        for (int k = 0; k < 3; ++k) o.src[k] = laneSource(p, ins.src[k], need[k]);
        bool plain = true;
        // Sources the operation does not read have need 0 and must not cost it the plain form.
        for (const LaneSource& l : o.src)
            if (l.need) plain = plain && plainSource(l);
        o.entry = uint16_t(o.form + (plain ? kLanePlain : 0));
        p.laneCode.push_back(o);
    }
    // A closing entry marks the end of the lane code, so it is appended even for a program with no
    // instructions.
    LaneOp end;
    end.mask = 0;
    end.entry = kLaneEnd;
    p.laneCode.push_back(end);
}

}  // namespace

void setVertexProgramLanesForTest(uint32_t lanes) { lanesForTest.store(lanes); }

namespace {
std::atomic<bool> mapEnabled{true};
std::atomic<uint64_t> mapDraws{0};
}  // namespace

void setProgramVertexMapEnabled(bool enabled) { mapEnabled.store(enabled); }
bool programVertexMapEnabled() { return mapEnabled.load(std::memory_order_relaxed); }
uint64_t programVertexMapDraws() { return mapDraws.load(std::memory_order_relaxed); }
// A relaxed add still loses no count when several threads draw; only its order against other
// memory is left open.
void countProgramVertexMapDraw() { mapDraws.fetch_add(1, std::memory_order_relaxed); }

bool ProgramVertexMap::prepare(const VertexProgram* vertexProgram)
{
    // The cast gives null for a null pointer or another implementation of VertexProgram. A refused
    // layout leaves program set, so callers must go by the return value, not by program.
    program = dynamic_cast<const Interpreter*>(vertexProgram);
    // The groups read whole floats, hence the multiples of 4. The limit on elementCount also keeps
    // settle() inside its fixed arrays.
    if (!program || stride % 4 != 0 || vertexSize % 4 != 0 || vertexSize > stride || elementCount > kMaxElements)
        return false;
    for (uint32_t e = 0; e < elementCount; ++e)
        if (elements[e].offset % 4 != 0 || elements[e].type > VSDT_SHORT4) return false;
    const uint32_t want = lanesForTest.load(std::memory_order_relaxed);
    // Fixes the group width for the draw. Eight covers both AVX2 and the plain lanes; mapRun
    // chooses between those two.
    lanes = (want == 0 || want == 16) && haveAvx512() ? 16 : 8;
    // The kept plan itself is not thrown away: settle() can take it again if its sources compare
    // equal.
    planReady_ = false;
    return true;
}

void ProgramVertexMap::settle()
{
    if (!program) return;
    // Starts fully zeroed, and only the used elements and attributes are filled in. Leftovers
    // beyond the counts therefore cannot make two equal layouts compare as different.
    PlanSource source;
    source.inputsRead = program->inputsRead;
    std::memcpy(source.inputParts, program->inputParts, sizeof program->inputParts);
    std::memcpy(source.outputParts, program->outputParts, sizeof program->outputParts);
    source.elementCount = uint8_t(elementCount);
    for (uint32_t e = 0; e < elementCount; ++e)
        source.elementRegs[e] = uint8_t(elements[e].reg), source.elementTypes[e] = uint8_t(elements[e].type);
    source.attrCount = uint8_t(attrCount);
    std::memcpy(source.attrFloats, attrFloats, sizeof(uint16_t) * size_t(attrCount));
    source.fogOne = fogOne;
    // planKept_ is needed because before the first draw planSource_ is only its zeroed default,
    // which has no plan belonging to it.
    if (!planKept_ || std::memcmp(&source, &planSource_, sizeof source) != 0) {
        plan_ = mapPlan(*this, *program);
        planSource_ = source;
        planKept_ = true;
    }
    planReady_ = true;
}

MapPlan vsi::mapPlan(const ProgramVertexMap& m, const Program& p)
{
    MapPlan plan;
    // Takes the set bits lowest first, r &= r - 1 clearing the one just handled. Each register has
    // four bits in the plan: register 2 with only w read (0x8) sets bit 11.
    for (uint32_t r = p.inputsRead; r; r &= r - 1) {
        const uint32_t reg = uint32_t(__builtin_ctz(r));
        plan.inputDefaults |= uint64_t(p.inputParts[reg]) << (4 * reg);
    }
    for (uint32_t e = 0; e < m.elementCount; ++e) {
        const ProgramVertexMap::Element& el = m.elements[e];
        const uint32_t type = el.type;
        // A float type gives as many components as its number plus one: type 2 gives (1 << 3) - 1
        // = 0x7, so x, y and z come from the stream and w, if read, keeps its default.
        const uint64_t given = type <= VSDT_FLOAT4 ? (1u << (type + 1)) - 1 : type == VSDT_SHORT2 ? 0x3 : 0xF;
        plan.inputDefaults &= ~(given << (4 * el.reg));
    }
    // Marks an output component as needing its starting value when the program never writes it.
    // Components the compact vertex does not take are not marked.
    auto before = [&](uint32_t i, uint32_t q) {
        if (!((p.outputParts[i] >> q) & 1)) plan.outputDefaults |= uint64_t(1) << (4 * i + q);
    };
    // Position is needed whole whatever the attributes are, for the view-volume test and the
    // viewport.
    for (uint32_t q = 0; q < 4; ++q) before(0, q);
    for (int a = 0; a < m.attrCount; ++a) {
        // Attributes are float numbers in RasterVertex and must be 4 or more, the position coming
        // before them. Floats 4 to 7 map to diffuse, 8 to 11 to specular, 12 to fog, 13 to a
        // constant zero and 14 on to the texture coordinates.
        const uint32_t f = m.attrFloats[a];
        uint32_t slot = 0;
        uint8_t how = kAttrSaturated;
        if (f < 8) slot = 3 * 4 + (f - 4);
        else if (f < 12) slot = 4 * 4 + (f - 8);
        else if (f == 12) {
            slot = 1 * 4;
            if (m.fogOne) how = kAttrOne;
        } else if (f == 13) {
            how = kAttrZero;
        } else {
            // Float 19 is (19 - 14) / 4 = 1 and (19 - 14) % 4 = 1, so the second texture
            // coordinate's y: slot (5 + 1) * 4 + 1 = 25.
            slot = (5 + (f - 14) / 4) * 4 + (f - 14) % 4;
            how = kAttrAsIs;
        }
        plan.attrSlot[a] = uint8_t(slot);
        plan.attrHow[a] = how;
        // The constant one and zero read no output, so they need no starting value.
        if (how == kAttrSaturated || how == kAttrAsIs) before(slot / 4, slot % 4);
    }
    return plan;
}

uint32_t ProgramVertexMap::mapRun(const uint8_t* src, uint32_t count, float* out, size_t outStride) const
{
    const uint32_t want = lanesForTest.load(std::memory_order_relaxed);
    // The width of sixteen comes from prepare(), not from the present test setting, so the group
    // size the caller saw in lanes still holds.
    const bool sixteen = lanes == 16, eight = !sixteen && (want == 0 || want >= 8) && haveAvx2();
    if (count == 0) return 0;
    // Being const, this cannot keep a plan it works out; without settle() each run of the draw
    // pays for mapPlan again.
    const MapPlan plan = planReady_ ? plan_ : mapPlan(*this, *program);
    if (sixteen) return mapLanes16Avx512(*this, *program, plan, src, count, out, outStride);
    if (eight) return mapLanes8Avx2(*this, *program, plan, src, count, out, outStride);
    return mapLanes8Plain(*this, *program, plan, src, count, out, outStride);
}

// Works in two passes: the first checks the token structure, finds the end and gathers the
// definitions; the second decodes the instructions. Then it derives which registers are read and
// written and builds the lane code. Any early null return frees the half-built program through the
// unique_ptr.
VertexProgram* compileVertexProgram(const uint32_t* function)
{
    if (!function || function[0] != kVersionToken) return nullptr;
    auto program = std::make_unique<Interpreter>();
    // Find the end and the defined constants first: a definition holds for
    // the whole program, wherever it stands.
    size_t endAt = 0;
    for (size_t i = 1;; ) {
        // Tested before each read, since a comment's length may carry i far past the limit in one
        // step.
        if (i >= kMaxTokens) return nullptr;
        uint32_t t = function[i];
        if (t == kEndToken) {
            endAt = i;
            break;
        }
        if ((t & 0xFFFFu) == kCommentOpcode) {
            // The length does not count the comment token itself: a length of 3 moves i on by 4.
            i += 1 + ((t >> 16) & 0x7FFF);
            continue;
        }
        if (t & kParamBit) return nullptr;
        if (t == OP_DEF) {
            // A definition is six tokens: the opcode, the register and four floats, the last at i
            // + 5.
            if (i + 5 >= kMaxTokens) return nullptr;
            uint32_t d = function[i + 1];
            if (!isParam(d) || tokenFile(d) != RF_CONST || tokenIndex(d) >= kMaxVertexShaderConst) return nullptr;
            std::array<float, 4> v;
            std::memcpy(v.data(), &function[i + 2], 16);
            int16_t& slot = program->ownSlot[tokenIndex(d)];
            // The first definition of a register takes a new slot; a repeated one overwrites the
            // values in place, so the last one holds. slot refers into the ownSlot array, so
            // growing own does not disturb it.
            if (slot < 0) {
                slot = int16_t(program->own.size());
                program->own.push_back(v);
            } else {
                program->own[size_t(slot)] = v;
            }
            program->anyOwn = true;
            i += 6;
            continue;
        }
        int n = sourceCount(t);
        if (n < 0) return nullptr;
        // Counts the destination along with the sources; nop has neither.
        size_t params = t == OP_NOP ? 0 : size_t(n) + 1;
        // Stop at the first token that is not a parameter (the end token
        // among them) so a cut-short stream is not read past its end.
        for (size_t k = 1; k <= params; ++k)
            if (!isParam(function[i + k])) return nullptr;
        i += 1 + params;
    }
    for (size_t i = 1; i < endAt;) {
        uint32_t t = function[i];
        if ((t & 0xFFFFu) == kCommentOpcode) {
            i += 1 + ((t >> 16) & 0x7FFF);
            continue;
        }
        if (t == OP_DEF) {
            i += 6;
            continue;
        }
        int n = sourceCount(t);
        if (t == OP_NOP) {
            ++i;
            continue;
        }
        if (i + size_t(n) + 1 > endAt) return nullptr;
        Instruction ins;
        ins.op = t;
        if (!decodeDest(function[i + 1], t, ins.dest)) return nullptr;
        for (int k = 0; k < n; ++k)
            if (!decodeSource(function[i + 2 + size_t(k)], ins.src[k])) return nullptr;
        // Moves on before the macro is expanded, so from here function[i - 1] is the instruction's
        // last source token, which the row check below uses to find the register file.
        i += 2 + size_t(n);
        if (int rows = macroRows(t)) {
            // A matrix macro: one dot product per row, row k of the matrix
            // being the k-th register from the second source.
            if (ins.dest.file == DF_ADDR) return nullptr;
            for (int k = 0; k < rows; ++k) {
                // A row whose component is masked off produces no instruction, and its register is
                // not checked either.
                if (!(ins.dest.mask & (1u << k))) continue;
                Instruction row = ins;
                row.op = macroWidth(t) == 4 ? OP_DP4 : OP_DP3;
                row.dest.mask = uint8_t(1u << k);
                // With c4 as the second source, the rows writing x, y and z read c4, c5 and c6.
                row.src[1].index = uint16_t(ins.src[1].index + k);
                if (!row.src[1].relative && row.src[1].index >= kRegisterCount[tokenFile(function[i - 1])])
                    return nullptr;
                if (row.src[1].relative && row.src[1].index >= kMaxVertexShaderConst) return nullptr;
                resolveOwn(row.src[0], *program);
                // Each row is resolved by itself, after its index is advanced and checked: a
                // matrix may be only partly defined by the program, and neighbouring constants
                // need not have neighbouring slots in own.
                resolveOwn(row.src[1], *program);
                program->code.push_back(row);
            }
            continue;
        }
        for (int k = 0; k < n; ++k) resolveOwn(ins.src[k], *program);
        program->code.push_back(ins);
    }
    for (const Instruction& ins : program->code) {
        for (const Source& src : ins.src)
            if (src.file == SF_INPUT) {
                // Gathers one bit per input register and, beside it, the components the swizzles
                // name, which mapPlan uses to work out the input defaults.
                program->inputsRead |= 1u << src.index;
                for (uint8_t part : src.swizzle) program->inputParts[src.index] |= uint8_t(1u << part);
            }
        if (ins.dest.file == DF_OUTPUT) {
            program->outputsWritten |= 1u << ins.dest.index;
            program->outputParts[ins.dest.index] |= ins.dest.mask;
        }
    }
    // Every swizzled component of every source an instruction reads counts,
    // whether or not its operation uses it.
    uint8_t written[12] = {}, readFirst[12] = {};
    for (const Instruction& ins : program->code) {
        const int n = sourceCount(ins.op);
        for (int k = 0; k < 3; ++k) {
            const Source& src = ins.src[k];
            // The first source counts for each instruction, as run() fetches it before looking at
            // the operation; later ones count up to the operation's number of sources.
            if ((n >= 0 && k >= n && k > 0) || src.file != SF_TEMP || src.relative) continue;
            for (uint8_t part : src.swizzle)
                if (!((written[src.index] >> part) & 1)) readFirst[src.index] |= uint8_t(1u << part);
        }
        // Marked after the reads, so an instruction reading its own destination counts as reading
        // first. If add r1.xy, v0, v1 is followed by mov r2, r1, then r1's z and w are listed as 4
        // * 1 + 2 = 6 and 7.
        if (ins.dest.file == DF_TEMP) written[ins.dest.index] |= ins.dest.mask;
    }
    for (uint32_t t = 0; t < 12; ++t)
        for (uint32_t q = 0; q < 4; ++q)
            if ((readFirst[t] >> q) & 1) program->tempsReadFirst[program->tempsReadFirstCount++] = uint8_t(4 * t + q);
    buildLaneCode(*program);
    return program.release();
}

}  // namespace gfx

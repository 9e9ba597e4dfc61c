// The vs.1.1 interpreter. The token stream is checked and decoded once into
// an array of fixed-size instructions whose operands are already resolved
// (register file, index, swizzle, mask); the matrix macros become their dot
// products. Running a vertex is then a loop over that array.
#include "platform/gfx/vsinterp.h"

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "platform/gfx/vsasm_tokens.h"

namespace gfx {

using namespace vs;

namespace {

// Where an operand lives at run time.
enum SourceFile : uint8_t {
    SF_TEMP,
    SF_INPUT,
    SF_CONST,
    SF_OWN,  // a constant the program defines itself
};
enum DestFile : uint8_t {
    DF_TEMP,
    DF_OUTPUT,  // index into the output table of run()
    DF_ADDR,
};

// The output table's order: position, fog, point size, two colours, eight
// texture coordinates (raster outputs, then colour, then texture files).
constexpr uint32_t kOutputBase[7] = {0, 0, 0, 0, 0, 3, 5};
constexpr uint32_t kOutputCount = 13;

struct Source {
    uint8_t file = SF_TEMP;
    bool relative = false;
    uint8_t swizzle[4] = {0, 1, 2, 3};
    float sign = 1.0f;  // -1 for a negated source
    uint16_t index = 0;  // relative: the offset added to a0.x
};

struct Dest {
    uint8_t file = DF_TEMP;
    uint8_t mask = 0xF;
    uint16_t index = 0;
};

struct Instruction {
    uint32_t op = OP_NOP;
    Dest dest;
    Source src[3];
};

const float kZero[4] = {0, 0, 0, 0};

class Interpreter final : public VertexProgram {
public:
    std::vector<Instruction> code;
    std::vector<std::array<float, 4>> own;  // defined constants
    int16_t ownSlot[kMaxVertexShaderConst];  // register -> own index, -1 none
    bool anyOwn = false;
    uint32_t inputsRead = 0, outputsWritten = 0;  // bit per register, for the wide run

    Interpreter() { std::memset(ownSlot, 0xFF, sizeof ownSlot); }

    void run(const float (*in)[4], const float (*c)[4], VertexStageOutput* out) const override
    {
        float r[12][4] = {};
        int a0 = std::numeric_limits<int>::min() / 2;  // unset: every relative read is out of range
        // Fog and point size are single floats in the record: they get whole
        // registers here, copied back at the end, so writes stay in bounds.
        float scalars[2][4] = {{out->fog, 0, 0, 0}, {out->pointSize, 0, 0, 0}};
        float* outputs[kOutputCount] = {out->position, scalars[0], scalars[1], out->diffuse, out->specular};
        for (uint32_t t = 0; t < kMaxTexCoords; ++t) outputs[5 + t] = out->tex[t];

        // Register files by SourceFile; the program's own constants last.
        const float* const files[4] = {r[0], in[0], c[0], own.empty() ? kZero : own[0].data()};
        auto fetch = [&](const Source& s, float v[4]) {
            const float* p;
            if (!s.relative) [[likely]] {
                p = files[s.file] + size_t(s.index) * 4;
            } else {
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
                    float s = f == 1.0f ? 1.0f : f == 0.0f ? INFINITY : 1.0f / f;
                    res[0] = res[1] = res[2] = res[3] = s;
                    break;
                }
                case OP_RSQ: {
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
                    float s = f != 0.0f ? std::log2(f) : -FLT_MAX;
                    res[0] = res[1] = res[2] = res[3] = s;
                    break;
                }
                case OP_EXPP: {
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
                    if (a[0] > 0.0f) {
                        res[1] = a[0];
                        if (a[1] > 0.0f) res[2] = std::pow(a[1], power);
                    }
                    break;
                }
                case OP_DST:
                    fetch(ins.src[1], b);
                    res[0] = 1.0f;
                    res[1] = a[1] * b[1];
                    res[2] = a[2];
                    res[3] = b[3];
                    break;
                case OP_FRC:
                    for (int i = 0; i < 4; ++i) res[i] = a[i] - std::floor(a[i]);
                    break;
                default:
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
        out->fog = scalars[0][0];
        out->pointSize = scalars[1][0];
    }

    void runMany(uint32_t count, const float (*in)[16][4], const float (*c)[4], VertexStageOutput* out,
                 size_t outStride) const override
    {
        auto record = [&](uint32_t k) {
            return reinterpret_cast<VertexStageOutput*>(reinterpret_cast<char*>(out) + k * outStride);
        };
        for (uint32_t k = 0; k < count; k += kLanes)
            runLanes(std::min<uint32_t>(kLanes, count - k), in + k, c, [&](uint32_t j) { return record(k + j); });
    }

private:
    // The prepared program run kLanes vertices wide: each register a vector
    // of each component over the lanes, each instruction decoded once for all
    // of them. Every lane does run()'s arithmetic in run()'s order.
    static constexpr uint32_t kLanes = 8;
    typedef float Lanes __attribute__((vector_size(kLanes * 4)));
    struct Reg {
        Lanes c[4];
    };
    // A true broadcast (Lanes{} + x would turn -0 into +0).
    static Lanes splat(float x) { return Lanes{x, x, x, x, x, x, x, x}; }

    template <typename Record>
    void runLanes(uint32_t n, const float (*in)[16][4], const float (*c)[4], Record record) const
    {
        Reg r[12] = {}, inputs[16] = {}, outputs[kOutputCount];
        int a0[kLanes];
        for (uint32_t j = 0; j < kLanes; ++j) a0[j] = std::numeric_limits<int>::min() / 2;
        // Only the registers the program reads and the outputs it writes
        // are turned across the lanes (and back). Lanes past n repeat the
        // last vertex, whose results are dropped.
        auto field = [](VertexStageOutput& o, uint32_t i) -> float* {
            switch (i) {
                case 0: return o.position;
                case 1: return &o.fog;
                case 2: return &o.pointSize;
                case 3: return o.diffuse;
                case 4: return o.specular;
                default: return o.tex[i - 5];
            }
        };
        for (uint32_t j = 0; j < kLanes; ++j) {
            const uint32_t v = j < n ? j : n - 1;
            VertexStageOutput& o = *record(v);
            for (uint32_t m = inputsRead; m; m &= m - 1) {
                const int reg = __builtin_ctz(m);
                for (int q = 0; q < 4; ++q) inputs[reg].c[q][j] = in[v][reg][q];
            }
            for (uint32_t m = outputsWritten; m; m &= m - 1) {
                const uint32_t i = uint32_t(__builtin_ctz(m));
                const float* f = field(o, i);
                const int width = i == 1 || i == 2 ? 1 : 4;
                for (int q = 0; q < 4; ++q) outputs[i].c[q][j] = q < width ? f[q] : 0.0f;
            }
        }
        auto fetch = [&](const Source& s, Reg& v) __attribute__((always_inline)) {
            if (!s.relative) [[likely]] {
                if (s.file == SF_TEMP || s.file == SF_INPUT) {
                    const Reg& p = s.file == SF_TEMP ? r[s.index] : inputs[s.index];
                    const Lanes sign = splat(s.sign);
                    for (int i = 0; i < 4; ++i) v.c[i] = p.c[s.swizzle[i]] * sign;
                    return;
                }
                const float* p = s.file == SF_CONST ? c[s.index] : own[s.index].data();
                for (int i = 0; i < 4; ++i) v.c[i] = splat(p[s.swizzle[i]] * s.sign);
                return;
            }
            for (uint32_t j = 0; j < kLanes; ++j) {
                const int k = a0[j] + int(s.index);
                const float* p;
                if (k < 0 || k >= int(kMaxVertexShaderConst)) p = kZero;
                else if (anyOwn && ownSlot[k] >= 0) p = own[size_t(ownSlot[k])].data();
                else p = c[k];
                for (int i = 0; i < 4; ++i) v.c[i][j] = p[s.swizzle[i]] * s.sign;
            }
        };
        // A scalar function of one component on every lane, as run() has it.
        auto eachLane = [](Reg& res, const Lanes& x, auto f) {
            for (uint32_t j = 0; j < kLanes; ++j) {
                float v[4];
                f(x[j], v);
                for (int i = 0; i < 4; ++i) res.c[i][j] = v[i];
            }
        };
        const Lanes one = splat(1.0f), zero = splat(0.0f);
        for (const Instruction& ins : code) {
            Reg a, b, d, res;
            fetch(ins.src[0], a);
            switch (ins.op) {
                case OP_MOV: res = a; break;
                case OP_ADD:
                    fetch(ins.src[1], b);
                    for (int i = 0; i < 4; ++i) res.c[i] = a.c[i] + b.c[i];
                    break;
                case OP_SUB:
                    fetch(ins.src[1], b);
                    for (int i = 0; i < 4; ++i) res.c[i] = a.c[i] - b.c[i];
                    break;
                case OP_MUL:
                    fetch(ins.src[1], b);
                    for (int i = 0; i < 4; ++i) res.c[i] = a.c[i] * b.c[i];
                    break;
                case OP_MAD:
                    fetch(ins.src[1], b);
                    fetch(ins.src[2], d);
                    for (int i = 0; i < 4; ++i) res.c[i] = a.c[i] * b.c[i] + d.c[i];
                    break;
                case OP_DP3: {
                    fetch(ins.src[1], b);
                    const Lanes s = a.c[0] * b.c[0] + a.c[1] * b.c[1] + a.c[2] * b.c[2];
                    res.c[0] = res.c[1] = res.c[2] = res.c[3] = s;
                    break;
                }
                case OP_DP4: {
                    fetch(ins.src[1], b);
                    const Lanes s = a.c[0] * b.c[0] + a.c[1] * b.c[1] + a.c[2] * b.c[2] + a.c[3] * b.c[3];
                    res.c[0] = res.c[1] = res.c[2] = res.c[3] = s;
                    break;
                }
                case OP_MIN:
                    fetch(ins.src[1], b);
                    for (int i = 0; i < 4; ++i) res.c[i] = a.c[i] < b.c[i] ? a.c[i] : b.c[i];
                    break;
                case OP_MAX:
                    fetch(ins.src[1], b);
                    for (int i = 0; i < 4; ++i) res.c[i] = a.c[i] >= b.c[i] ? a.c[i] : b.c[i];
                    break;
                case OP_SLT:
                    fetch(ins.src[1], b);
                    for (int i = 0; i < 4; ++i) res.c[i] = a.c[i] < b.c[i] ? one : zero;
                    break;
                case OP_SGE:
                    fetch(ins.src[1], b);
                    for (int i = 0; i < 4; ++i) res.c[i] = a.c[i] >= b.c[i] ? one : zero;
                    break;
                case OP_RCP:
                    eachLane(res, a.c[3], [](float f, float* v) {
                        v[0] = v[1] = v[2] = v[3] = f == 1.0f ? 1.0f : f == 0.0f ? INFINITY : 1.0f / f;
                    });
                    break;
                case OP_RSQ:
                    eachLane(res, a.c[3], [](float f, float* v) {
                        f = std::fabs(f);
                        v[0] = v[1] = v[2] = v[3] = f == 1.0f ? 1.0f : f == 0.0f ? INFINITY : 1.0f / std::sqrt(f);
                    });
                    break;
                case OP_EXP:
                    eachLane(res, a.c[3], [](float f, float* v) { v[0] = v[1] = v[2] = v[3] = std::exp2(f); });
                    break;
                case OP_LOG:
                case OP_LOGP:
                    eachLane(res, a.c[3], [](float f, float* v) {
                        f = std::fabs(f);
                        v[0] = v[1] = v[2] = v[3] = f != 0.0f ? std::log2(f) : -FLT_MAX;
                    });
                    break;
                case OP_EXPP:
                    eachLane(res, a.c[3], [](float f, float* v) {
                        const float whole = std::floor(f);
                        v[0] = std::exp2(whole);
                        v[1] = f - whole;
                        v[2] = std::exp2(f);
                        v[3] = 1.0f;
                    });
                    break;
                case OP_LIT:
                    for (uint32_t j = 0; j < kLanes; ++j) {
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
                case OP_DST:
                    fetch(ins.src[1], b);
                    res.c[0] = one;
                    res.c[1] = a.c[1] * b.c[1];
                    res.c[2] = a.c[2];
                    res.c[3] = b.c[3];
                    break;
                case OP_FRC:
                    for (int i = 0; i < 4; ++i)
                        for (uint32_t j = 0; j < kLanes; ++j) res.c[i][j] = a.c[i][j] - std::floor(a.c[i][j]);
                    break;
                default: continue;
            }
            const Dest& dst = ins.dest;
            if (dst.file == DF_ADDR) {
                for (uint32_t j = 0; j < kLanes; ++j) {
                    const float v = res.c[0][j];
                    a0[j] = (v > -65536.0f && v < 65536.0f) ? int(std::floor(v + 0.5f))
                                                            : std::numeric_limits<int>::min() / 2;
                }
                continue;
            }
            Reg& t = dst.file == DF_TEMP ? r[dst.index] : outputs[dst.index];
            for (int i = 0; i < 4; ++i)
                if ((dst.mask >> i) & 1) t.c[i] = res.c[i];
        }
        for (uint32_t j = 0; j < n; ++j) {
            VertexStageOutput& o = *record(j);
            for (uint32_t m = outputsWritten; m; m &= m - 1) {
                const uint32_t i = uint32_t(__builtin_ctz(m));
                float* f = field(o, i);
                const int width = i == 1 || i == 2 ? 1 : 4;
                for (int q = 0; q < width; ++q) f[q] = outputs[i].c[q][j];
            }
        }
    }
};

bool isParam(uint32_t t) { return (t & kParamBit) != 0; }

bool decodeDest(uint32_t t, uint32_t op, Dest& d)
{
    if (!isParam(t) || (t & kRelativeBit)) return false;
    uint32_t file = tokenFile(t), index = tokenIndex(t), mask = (t >> 16) & 0xF;
    if (file > RF_TEXCRDOUT || index >= kRegisterCount[file] || mask == 0) return false;
    switch (file) {
        case RF_TEMP: d.file = DF_TEMP; d.index = uint16_t(index); break;
        case RF_ADDR:
            if (op != OP_MOV) return false;
            d.file = DF_ADDR;
            mask = 1;
            break;
        case RF_RASTOUT: case RF_ATTROUT: case RF_TEXCRDOUT:
            d.file = DF_OUTPUT;
            d.index = uint16_t(kOutputBase[file] + index);
            // Fog and point size are single values.
            if (file == RF_RASTOUT && index > 0) mask &= 1;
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
    if (modifier > 1) return false;
    s.sign = modifier == 1 ? -1.0f : 1.0f;
    s.relative = (t & kRelativeBit) != 0;
    if (s.relative && file != RF_CONST) return false;
    switch (file) {
        case RF_TEMP: s.file = SF_TEMP; break;
        case RF_INPUT: s.file = SF_INPUT; break;
        case RF_CONST: s.file = SF_CONST; break;
        default: return false;
    }
    if (index >= kRegisterCount[file]) return false;
    s.index = uint16_t(index);
    for (int i = 0; i < 4; ++i) s.swizzle[i] = uint8_t((t >> (16 + 2 * i)) & 3);
    return true;
}

// Points absolute reads of a defined constant at the program's own copy.
void resolveOwn(Source& s, const Interpreter& p)
{
    if (s.file == SF_CONST && !s.relative && p.ownSlot[s.index] >= 0) {
        s.file = SF_OWN;
        s.index = uint16_t(p.ownSlot[s.index]);
    }
}

}  // namespace

VertexProgram* compileVertexProgram(const uint32_t* function)
{
    if (!function || function[0] != kVersionToken) return nullptr;
    auto program = std::make_unique<Interpreter>();
    // Find the end and the defined constants first: a definition holds for
    // the whole program, wherever it stands.
    size_t endAt = 0;
    for (size_t i = 1;; ) {
        if (i >= kMaxTokens) return nullptr;
        uint32_t t = function[i];
        if (t == kEndToken) {
            endAt = i;
            break;
        }
        if ((t & 0xFFFFu) == kCommentOpcode) {
            i += 1 + ((t >> 16) & 0x7FFF);
            continue;
        }
        if (t & kParamBit) return nullptr;
        if (t == OP_DEF) {
            if (i + 5 >= kMaxTokens) return nullptr;
            uint32_t d = function[i + 1];
            if (!isParam(d) || tokenFile(d) != RF_CONST || tokenIndex(d) >= kMaxVertexShaderConst) return nullptr;
            std::array<float, 4> v;
            std::memcpy(v.data(), &function[i + 2], 16);
            int16_t& slot = program->ownSlot[tokenIndex(d)];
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
        i += 2 + size_t(n);
        if (int rows = macroRows(t)) {
            // A matrix macro: one dot product per row, row k of the matrix
            // being the k-th register from the second source.
            if (ins.dest.file == DF_ADDR) return nullptr;
            for (int k = 0; k < rows; ++k) {
                if (!(ins.dest.mask & (1u << k))) continue;
                Instruction row = ins;
                row.op = macroWidth(t) == 4 ? OP_DP4 : OP_DP3;
                row.dest.mask = uint8_t(1u << k);
                row.src[1].index = uint16_t(ins.src[1].index + k);
                if (!row.src[1].relative && row.src[1].index >= kRegisterCount[tokenFile(function[i - 1])])
                    return nullptr;
                if (row.src[1].relative && row.src[1].index >= kMaxVertexShaderConst) return nullptr;
                resolveOwn(row.src[0], *program);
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
            if (src.file == SF_INPUT) program->inputsRead |= 1u << src.index;
        if (ins.dest.file == DF_OUTPUT) program->outputsWritten |= 1u << ins.dest.index;
    }
    return program.release();
}

}  // namespace gfx

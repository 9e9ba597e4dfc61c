// The interpreter: each instruction's result, the documented special cases,
// relative addressing, defined constants and the outputs it writes.
#include <array>
#include <atomic>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <random>
#include <thread>

#include "vs_helpers.h"

using namespace vstest;

namespace {

struct Case {
    const char* body;     // statements after the version; the result goes to oT0
    float expected[4];
    float tolerance;
};

Vertex sample()
{
    Vertex v;
    const float v0[4] = {1, 2, 3, 4}, v1[4] = {-2, 0.5f, 4, -1};
    const float c0[4] = {0.5f, -1, 2, 3}, c1[4] = {2, 2, 2, 0.5f};
    for (int i = 0; i < 4; ++i) {
        v.in[0][i] = v0[i];
        v.in[1][i] = v1[i];
        v.c[0][i] = c0[i];
        v.c[1][i] = c1[i];
    }
    // c10-c13: a matrix whose rows are distinct.
    for (int r = 0; r < 4; ++r)
        for (int k = 0; k < 4; ++k) v.c[10 + r][k] = float(r * 4 + k + 1);
    return v;
}

void check(const Case& c, const Vertex& v)
{
    SCOPED_TRACE(c.body);
    VertexStageOutput o = runOnce(std::string("vs.1.1\n") + c.body, v);
    for (int i = 0; i < 4; ++i) {
        if (std::isinf(c.expected[i]))
            EXPECT_EQ(o.tex[0][i], c.expected[i]) << i;
        else
            EXPECT_NEAR(o.tex[0][i], c.expected[i], c.tolerance) << i;
    }
}

}  // namespace

TEST(VsInterpreter, ArithmeticAndComparisons)
{
    const Case cases[] = {
        {"mov oT0, v0", {1, 2, 3, 4}, 0},
        {"mov oT0, -v1.wzyx", {1, -4, -0.5f, 2}, 0},
        {"add oT0, v0, v1", {-1, 2.5f, 7, 3}, 0},
        {"sub oT0, v0, c0", {0.5f, 3, 1, 1}, 0},
        {"mul oT0, v0, c0.y", {-1, -2, -3, -4}, 0},
        {"mad oT0, v0, c1, -v1", {4, 3.5f, 2, 3}, 0},
        {"dp3 oT0, v0, v1", {11, 11, 11, 11}, 0},
        {"dp4 oT0, v0, v1", {7, 7, 7, 7}, 0},
        {"min oT0, v0, v1", {-2, 0.5f, 3, -1}, 0},
        {"max oT0, v0, v1", {1, 2, 4, 4}, 0},
        {"slt oT0, v1, c0", {1, 0, 0, 1}, 0},
        {"sge oT0, v1, c0", {0, 1, 1, 0}, 0},
        {"sge oT0, v0, v0", {1, 1, 1, 1}, 0},
        {"dst oT0, v0, v1", {1, 1, 3, -1}, 0},
        {"frc oT0, -c0.xxxx", {0.5f, 0.5f, 0.5f, 0.5f}, 1e-6f},
        {"frc oT0, v1", {0, 0.5f, 0, 0}, 0},
        // Write masks leave the other components as the device set them.
        {"mov oT0.yw, v0", {0, 2, 0, 4}, 0},
        {"mov r1, v0\nmov r1.xz, c1\nmov oT0, r1", {2, 2, 2, 4}, 0},
        // Temporaries start at zero.
        {"add oT0, r5, v0", {1, 2, 3, 4}, 0},
        // A swizzle of two repeats the second component.
        {"mov oT0, v0.zx", {3, 1, 1, 1}, 0},
    };
    Vertex v = sample();
    for (const Case& c : cases) check(c, v);
}

TEST(VsInterpreter, MatrixMacrosAreTheirDotProducts)
{
    // Rows c10..c13 are (1 2 3 4), (5 6 7 8), (9 10 11 12), (13 14 15 16); v0 = (1 2 3 4).
    const Case cases[] = {
        {"m4x4 oT0, v0, c10", {30, 70, 110, 150}, 0},
        {"m4x3 oT0, v0, c10", {30, 70, 110, 0}, 0},
        {"m3x4 oT0, v0, c10", {14, 38, 62, 86}, 0},
        {"m3x3 oT0, v0, c10", {14, 38, 62, 0}, 0},
        {"m3x2 oT0, v0, c10", {14, 38, 0, 0}, 0},
        {"m4x4 oT0.xz, v0, c10", {30, 0, 110, 0}, 0},
        // The rows follow a relative base too.
        {"mov a0.x, c1.x\nm4x4 oT0, v0, c[a0.x + 8]", {30, 70, 110, 150}, 0},
    };
    Vertex v = sample();
    for (const Case& c : cases) check(c, v);
}

TEST(VsInterpreter, ScalarSpecialCases)
{
    const float inf = INFINITY;
    Vertex v = sample();
    v.c[2][0] = 0.0f, v.c[2][1] = 1.0f, v.c[2][2] = -4.0f, v.c[2][3] = 2.5f;
    v.c[3][0] = -0.0f, v.c[3][1] = 0.25f, v.c[3][2] = -1.5f, v.c[3][3] = 10.0f;
    const Case cases[] = {
        // Reciprocals: 1 stays exactly 1, 0 gives +infinity, the rest 1/x;
        // the reciprocal square root ignores the sign.
        {"rcp oT0, c2.x", {inf, inf, inf, inf}, 0},
        {"rcp oT0, c2.y", {1, 1, 1, 1}, 0},
        {"rcp oT0, c2.z", {-0.25f, -0.25f, -0.25f, -0.25f}, 0},
        {"rcp oT0, c2", {0.4f, 0.4f, 0.4f, 0.4f}, 1e-6f},  // no swizzle: w
        {"rsq oT0, c2.x", {inf, inf, inf, inf}, 0},
        {"rsq oT0, c3.x", {inf, inf, inf, inf}, 0},
        {"rsq oT0, c2.y", {1, 1, 1, 1}, 0},
        {"rsq oT0, c2.z", {0.5f, 0.5f, 0.5f, 0.5f}, 1e-6f},
        // Exponentials and logarithms.
        {"exp oT0, c2.w", {5.656854f, 5.656854f, 5.656854f, 5.656854f}, 1e-4f},
        {"expp oT0, c2.w", {4, 0.5f, 5.656854f, 1}, 6e-3f},
        {"expp oT0, c3.z", {0.25f, 0.5f, 0.353553f, 1}, 1e-3f},
        {"log oT0, c3.w", {3.321928f, 3.321928f, 3.321928f, 3.321928f}, 1e-5f},
        {"log oT0, c2.z", {2, 2, 2, 2}, 1e-6f},
        {"log oT0, c2.x", {-FLT_MAX, -FLT_MAX, -FLT_MAX, -FLT_MAX}, 0},
        {"logp oT0, c3.y", {-2, -2, -2, -2}, 3e-3f},
        {"logp oT0, c3.x", {-FLT_MAX, -FLT_MAX, -FLT_MAX, -FLT_MAX}, 0},
    };
    for (const Case& c : cases) check(c, v);
}

TEST(VsInterpreter, LitClampsItsInputs)
{
    Vertex v = sample();
    struct Row {
        float in[4];
        float expected[4];
    } rows[] = {
        {{0.5f, 0.25f, 0, 2}, {1, 0.5f, 0.0625f, 1}},
        {{-0.5f, 0.25f, 0, 2}, {1, 0, 0, 1}},           // facing away: no diffuse, no specular
        {{0.5f, -0.25f, 0, 2}, {1, 0.5f, 0, 1}},        // no specular for a negative cosine
        {{0.5f, 0.5f, 0, 500}, {1, 0.5f, std::pow(0.5f, 127.9961f), 1}},  // power clamped below 128
        {{0.5f, 2.0f, 0, -500}, {1, 0.5f, std::pow(2.0f, -127.9961f), 1}},
        {{0.5f, 0.25f, 0, 0}, {1, 0.5f, 1, 1}},
    };
    for (const Row& r : rows) {
        for (int i = 0; i < 4; ++i) v.c[4][i] = r.in[i];
        VertexStageOutput o = runOnce("vs.1.1\nlit oT0, c4\n", v);
        for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(o.tex[0][i], r.expected[i]) << r.in[1] << " " << r.in[3];
    }
}

TEST(VsInterpreter, RelativeAddressing)
{
    Vertex v = sample();
    for (int r = 0; r < 96; ++r) v.c[r][0] = float(r) + 1000.0f;
    struct Row {
        float address;
        const char* source;
        float expectedX;
    } rows[] = {
        {0, "c[a0.x]", 1000},
        {3, "c[a0.x + 2]", 1005},
        {2.6f, "c[a0.x + 0]", 1003},   // round to nearest
        {2.4f, "c[a0.x + 0]", 1002},
        {-1.6f, "c[a0.x + 4]", 1002},
        {95, "c[a0.x]", 1095},
        {94, "c[a0.x + 2]", 0},        // past the last register: zero
        {-1, "c[a0.x]", 0},            // before the first: zero
        {-3, "c[a0.x + 95]", 1092},
        {1e9f, "c[a0.x]", 0},
        {NAN, "c[a0.x]", 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.source);
        SCOPED_TRACE(r.address);
        v.in[3][0] = r.address;
        VertexStageOutput o = runOnce(std::string("vs.1.1\nmov a0.x, v3.x\nmov oT0, ") + r.source + "\n", v);
        EXPECT_EQ(o.tex[0][0], r.expectedX);
        if (r.expectedX == 0) { EXPECT_EQ(o.tex[0][1], 0.0f); }
    }
    // An address never written reads zero rather than some register.
    VertexStageOutput o = runOnce("vs.1.1\nmov oT0, c[a0.x + 3]\n", v);
    EXPECT_EQ(o.tex[0][0], 0.0f);
    // The bone-palette form the engine writes: bone offsets from a byte input.
    v.in[2][0] = 6, v.in[2][1] = 3;
    o = runOnce("vs.1.1\nmov a0.x, v2.y\nmov oT0.x, c[a0.x + 1]\nmov a0.x, v2.x\nmov oT0.y, c[a0.x + 0].x\n", v);
    EXPECT_EQ(o.tex[0][0], 1004.0f);
    EXPECT_EQ(o.tex[0][1], 1006.0f);
}

TEST(VsInterpreter, DefinedConstantsOverrideTheDevicesOwn)
{
    Vertex v = sample();
    v.c[7][0] = 99, v.c[8][0] = 98;
    VertexStageOutput o = runOnce(
        "vs.1.1\nmov oT0, c7\ndef c7, 1, 2, 3, 4\nmov a0.x, c1.x\nmov oT1, c[a0.x + 5]\nmov oT2, c[a0.x + 6]\n"
        "def c20, 1, 0, 0, 0\ndef c21, 0, 1, 0, 0\ndef c22, 0, 0, 1, 0\ndef c23, 0, 0, 0, 1\nm4x4 oT3, v0, c20\n",
        v);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(o.tex[0][i], float(i + 1));  // a definition holds wherever it stands
        EXPECT_EQ(o.tex[1][i], float(i + 1));  // relative reads see it too
        EXPECT_EQ(o.tex[3][i], v.in[0][i]);
    }
    EXPECT_EQ(o.tex[2][0], 98.0f);
}

TEST(VsInterpreter, EveryOutputRegisterLandsInItsField)
{
    Vertex v = sample();
    VertexStageOutput o = runOnce(
        "vs.1.1\nmov oPos, v0\nmov oD0, c0\nmov oD1, c1\nmov oFog, c1.w\nmov oPts.x, c1.x\n"
        "mov oT0, v1\nmov oT7, v0.wzyx\n",
        v);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(o.position[i], v.in[0][i]);
        EXPECT_EQ(o.diffuse[i], v.c[0][i]);
        EXPECT_EQ(o.specular[i], v.c[1][i]);
        EXPECT_EQ(o.tex[0][i], v.in[1][i]);
        EXPECT_EQ(o.tex[7][i], v.in[0][3 - i]);
        for (int t = 1; t < 7; ++t) EXPECT_EQ(o.tex[t][i], 0.0f);
    }
    EXPECT_EQ(o.fog, 0.5f);
    EXPECT_EQ(o.pointSize, 2.0f);  // a full mask on a single value writes x only
}

TEST(VsInterpreter, OneProgramRunsOnManyThreadsAtOnce)
{
    auto p = compile("vs.1.1\nmov a0.x, v0.x\nmov r3, c[a0.x + 0]\nmul oT0, r3, v0.y\n");
    ASSERT_NE(p, nullptr);
    Vertex base = sample();
    for (int r = 0; r < 16; ++r) base.c[r][0] = float(r);
    std::vector<std::thread> threads;
    std::atomic<int> wrong{0};
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            Vertex v = base;
            for (int i = 0; i < 2000; ++i) {
                v.in[0][0] = float((i + t) % 16);
                v.in[0][1] = float(t + 1);
                VertexStageOutput o{};
                p->run(v.in, v.c, &o);
                if (o.tex[0][0] != float((i + t) % 16) * float(t + 1)) ++wrong;
            }
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(wrong.load(), 0);
}

TEST(VsInterpreterMalformed, BadTokenStreamsAreRefused)
{
    using namespace gfx::vs;
    const uint32_t r0 = destToken(RF_TEMP, 0, 0xF), v0 = sourceToken(RF_INPUT, 0, kIdentitySwizzle, false, false);
    struct Row {
        const char* name;
        std::vector<uint32_t> tokens;
    } rows[] = {
        {"no version", {OP_MOV, r0, v0, kEndToken}},
        {"another version", {0xFFFE0200u, kEndToken}},
        {"unknown opcode", {kVersionToken, 200, r0, v0, kEndToken}},
        {"cut short", {kVersionToken, OP_MAD, r0, v0, kEndToken, kEndToken, kEndToken}},
        {"written input", {kVersionToken, OP_MOV, destToken(RF_INPUT, 0, 0xF), v0, kEndToken}},
        {"written constant", {kVersionToken, OP_MOV, destToken(RF_CONST, 0, 0xF), v0, kEndToken}},
        {"temporary out of range", {kVersionToken, OP_MOV, destToken(RF_TEMP, 12, 0xF), v0, kEndToken}},
        {"constant out of range", {kVersionToken, OP_MOV, r0, sourceToken(RF_CONST, 96, 0xE4, false, false), kEndToken}},
        {"relative input", {kVersionToken, OP_MOV, r0, sourceToken(RF_INPUT, 0, 0xE4, false, true), kEndToken}},
        {"output read", {kVersionToken, OP_MOV, r0, sourceToken(RF_ATTROUT, 0, 0xE4, false, false), kEndToken}},
        {"empty mask", {kVersionToken, OP_MOV, destToken(RF_TEMP, 0, 0), v0, kEndToken}},
        {"a0 by add", {kVersionToken, OP_ADD, destToken(RF_ADDR, 0, 1), v0, v0, kEndToken}},
        {"matrix past the end", {kVersionToken, OP_M4X4, r0, v0, sourceToken(RF_INPUT, 14, 0xE4, false, false), kEndToken}},
        {"unknown modifier", {kVersionToken, OP_MOV, r0, v0 | (5u << 24), kEndToken}},
        {"def of a temporary", {kVersionToken, OP_DEF, r0, 0, 0, 0, 0, kEndToken}},
    };
    EXPECT_EQ(compileVertexProgram(nullptr), nullptr);
    for (const Row& r : rows) {
        std::unique_ptr<VertexProgram> p(compileVertexProgram(r.tokens.data()));
        EXPECT_EQ(p, nullptr) << r.name;
    }
    // Comments are skipped.
    const uint32_t withComment[] = {kVersionToken, kCommentOpcode | (2u << 16), 0xDEAD, 0xBEEF, OP_MOV, r0, v0, kEndToken};
    std::unique_ptr<VertexProgram> p(compileVertexProgram(withComment));
    EXPECT_NE(p, nullptr);
}

// The prepared program, run many vertices wide, against run() vertex by
// vertex: random programs of every instruction (relative reads with a
// different address on every vertex, or one for all, among them) over
// random vertices, in counts that fill the lanes and leave some empty, at
// each width the processor has. Every output field must come out bit for
// bit the same.
TEST(VsInterpreter, ManyVerticesAtOnceMatchOneByOne)
{
    std::mt19937 rng(20261215u);
    auto below = [&](uint32_t n) { return uint32_t(rng() % n); };
    auto value = [&]() {
        const float wild[] = {0.0f, -0.0f, 1.0f, -1.0f, 0.5f, 1e-30f, 3e9f, INFINITY, NAN};
        if (below(10) == 0) return wild[below(9)];
        return std::uniform_real_distribution<float>(-4.0f, 4.0f)(rng);
    };
    const char* twoSource[] = {"add", "sub", "mul", "dp3", "dp4", "min", "max", "slt", "sge", "dst"};
    const char* oneSource[] = {"mov", "rcp", "rsq", "exp", "log", "expp", "logp", "lit", "frc"};
    const char* outputs[] = {"oPos", "oD0", "oD1", "oT0", "oT3", "oFog", "oPts"};
    const char* swizzles[] = {"", ".x", ".wzyx", ".yyzz", ".w"};
    const char* masks[] = {"", ".x", ".xy", ".yzw", ".w"};
    for (int trial = 0; trial < 300; ++trial) {
        auto source = [&]() {
            std::string s = below(5) == 0 ? "-" : "";
            switch (below(4)) {
                case 0: s += "v" + std::to_string(below(4)); break;
                case 1: s += "c" + std::to_string(below(8)); break;
                case 2: s += "c[a0.x + " + std::to_string(below(8)) + "]"; break;
                default: s += "r" + std::to_string(below(4)); break;
            }
            return s + swizzles[below(5)];
        };
        std::string text = "vs.1.1\n";
        if (below(3) == 0) text += "def c5, 1.5, -2, 0.25, 8\n";
        // Now and then a temporary is read before anything writes it (as 0).
        for (int r = 0; r < 4; ++r)
            if (below(4)) text += "mov r" + std::to_string(r) + masks[below(5)] + ", v" + std::to_string(r) + "\n";
        for (int i = 0; i < 12; ++i) {
            std::string dest = below(3) ? "r" + std::to_string(below(4)) : outputs[below(7)];
            dest += dest == "oFog" || dest == "oPts" ? ".x" : masks[below(5)];
            switch (below(6)) {
                case 0: text += "mov a0.x, v" + std::to_string(below(4)) + ".x\n"; break;
                case 1: text += std::string("mad ") + dest + ", " + source() + ", " + source() + ", " + source() + "\n"; break;
                case 2: {
                    // A matrix of any shape on any vector: rows from
                    // constants, relative rows (a bone) or temporaries
                    // (where they leave out the register written, which the
                    // assembler refuses).
                    const char* macros[] = {"m4x4", "m4x3", "m3x4", "m3x3", "m3x2"};
                    const uint32_t macro = below(5), height = macro == 0 || macro == 2 ? 4 : macro == 4 ? 2 : 3;
                    const std::string written = dest.substr(0, dest.find('.'));
                    std::string rows = "c" + std::to_string(below(6));
                    std::string vector = source();
                    switch (below(4)) {
                        case 0: rows = "c[a0.x + " + std::to_string(below(6)) + "]"; break;
                        case 1: {
                            const uint32_t first = below(5);
                            const bool overlaps = written[0] == 'r' && uint32_t(written[1] - '0') >= first &&
                                                  uint32_t(written[1] - '0') < first + height;
                            if (!overlaps) rows = "r" + std::to_string(first);
                            break;
                        }
                        default: break;
                    }
                    if (vector.find(written) != std::string::npos) vector = "v" + std::to_string(below(4));
                    text += std::string(macros[macro]) + " " + written + ", " + vector + ", " + rows + "\n";
                    break;
                }
                case 3: text += std::string(oneSource[below(9)]) + " " + dest + ", " + source() + "\n"; break;
                default: text += std::string(twoSource[below(10)]) + " " + dest + ", " + source() + ", " + source() + "\n"; break;
            }
        }
        SCOPED_TRACE(text);
        auto program = compile(text);
        ASSERT_NE(program, nullptr);
        const uint32_t count = 1 + below(40);
        std::vector<std::array<std::array<float, 4>, 16>> in(count);
        float constants[kMaxVertexShaderConst][4];
        for (auto& r : constants)
            for (float& f : r) f = value();
        for (auto& v : in)
            for (auto& r : v)
                for (float& f : r) f = value();
        // Addresses: small, out of range, or not a number, per vertex; or,
        // in some programs, the same on every vertex (as neighbours sharing
        // a bone).
        // Fractions too, at and near the halves rounding turns on, below zero
        // as above it.
        // Near the last constant too, where a relative read's offset takes
        // it past the end (reading zero).
        auto address = [&]() {
            const float fractions[] = {0.5f, -0.5f, 0.4999f, -0.4999f, 0.75f, -0.25f, -0.75f};
            switch (below(7)) {
                case 0: return value() * 30.0f;
                case 1: return float(int(below(12)) - 4) + fractions[below(7)];
                case 2: return float(kMaxVertexShaderConst - 8 + below(10));
                default: return float(below(12)) - 2.0f;
            }
        };
        if (below(3) == 0) {
            for (int r = 0; r < 4; ++r) {
                const float shared = address();
                for (auto& v : in) v[r][0] = shared;
            }
        } else {
            for (auto& v : in) v[below(4)][0] = address();
        }
        std::vector<VertexStageOutput> one(count), start(count);
        for (uint32_t k = 0; k < count; ++k) {
            start[k].position[3] = 1.0f;
            start[k].fog = value();
            one[k] = start[k];
        }
        for (uint32_t k = 0; k < count; ++k)
            program->run(reinterpret_cast<const float(*)[4]>(in[k].data()), constants, &one[k]);
        // Each width the processor has: sixteen, eight, the plain eight.
        for (uint32_t lanes : {16u, 8u, 1u}) {
            SCOPED_TRACE("lanes " + std::to_string(lanes));
            setVertexProgramLanesForTest(lanes);
            std::vector<VertexStageOutput> many = start;
            program->runMany(count, reinterpret_cast<const float(*)[16][4]>(in.data()), constants, many.data(),
                             sizeof(VertexStageOutput));
            setVertexProgramLanesForTest(0);
            for (uint32_t k = 0; k < count; ++k)
                for (size_t f = 0; f < sizeof(VertexStageOutput) / 4; ++f) {
                    uint32_t x, y;
                    std::memcpy(&x, reinterpret_cast<const char*>(&one[k]) + 4 * f, 4);
                    std::memcpy(&y, reinterpret_cast<const char*>(&many[k]) + 4 * f, 4);
                    // A not-a-number's sign and payload depend on the instructions the
                    // compiler picked: any two count as the same result.
                    const bool bothNaN = (x & 0x7F800000u) == 0x7F800000u && (x & 0x007FFFFFu) != 0 &&
                                         (y & 0x7F800000u) == 0x7F800000u && (y & 0x007FFFFFu) != 0;
                    if (!bothNaN) {
                      ASSERT_EQ(x, y) << "vertex " << k << ", float " << f << " of the record";
                    }
                }
        }
    }
}

// A token stream may hold a matrix whose destination is also its vector or
// one of its rows (the assembler refuses such text, other tools need not):
// each row then reads what the rows before it wrote, on many vertices at
// once as on one.
TEST(VsInterpreter, MatricesReadingTheirOwnDestinationRunRowByRow)
{
    using namespace gfx::vs;
    auto dest = [](uint32_t file, uint32_t index, uint32_t mask) { return destToken(file, index, mask); };
    auto src = [](uint32_t file, uint32_t index) { return sourceToken(file, index, kIdentitySwizzle, false, false); };
    const uint32_t toPos[] = {OP_MOV, dest(RF_RASTOUT, 0, 0xF), src(RF_TEMP, 1)};
    struct Case {
        const char* name;
        std::vector<uint32_t> body;
    } cases[] = {
        {"vector", {OP_MOV, dest(RF_TEMP, 1, 0xF), src(RF_INPUT, 1),  //
                    OP_M4X3, dest(RF_TEMP, 1, 0x7), src(RF_TEMP, 1), src(RF_CONST, 0)}},
        {"rows", {OP_MOV, dest(RF_TEMP, 0, 0xF), src(RF_INPUT, 0), OP_MOV, dest(RF_TEMP, 1, 0xF), src(RF_INPUT, 1),
                  OP_MOV, dest(RF_TEMP, 2, 0xF), src(RF_INPUT, 2),  //
                  OP_M3X3, dest(RF_TEMP, 1, 0x7), src(RF_INPUT, 3), src(RF_TEMP, 0)}},
        {"four rows", {OP_MOV, dest(RF_TEMP, 0, 0xF), src(RF_INPUT, 0), OP_MOV, dest(RF_TEMP, 1, 0xF),
                       src(RF_INPUT, 1), OP_MOV, dest(RF_TEMP, 2, 0xF), src(RF_INPUT, 2), OP_MOV,
                       dest(RF_TEMP, 3, 0xF), src(RF_INPUT, 3),  //
                       OP_M4X4, dest(RF_TEMP, 1, 0xF), src(RF_INPUT, 4), src(RF_TEMP, 0)}},
    };
    std::mt19937 rng(5150u);
    std::uniform_real_distribution<float> value(-3.0f, 3.0f);
    constexpr uint32_t kCount = 21;
    std::vector<std::array<std::array<float, 4>, 16>> in(kCount);
    for (auto& v : in)
        for (auto& r : v)
            for (float& f : r) f = value(rng);
    float constants[kMaxVertexShaderConst][4];
    for (auto& r : constants)
        for (float& f : r) f = value(rng);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint32_t> tokens = {kVersionToken};
        tokens.insert(tokens.end(), c.body.begin(), c.body.end());
        tokens.insert(tokens.end(), std::begin(toPos), std::end(toPos));
        tokens.push_back(kEndToken);
        std::unique_ptr<VertexProgram> program(compileVertexProgram(tokens.data()));
        ASSERT_NE(program, nullptr);
        std::vector<VertexStageOutput> one(kCount);
        for (uint32_t k = 0; k < kCount; ++k)
            program->run(reinterpret_cast<const float(*)[4]>(in[k].data()), constants, &one[k]);
        for (uint32_t lanes : {16u, 8u, 1u}) {
            SCOPED_TRACE("lanes " + std::to_string(lanes));
            setVertexProgramLanesForTest(lanes);
            std::vector<VertexStageOutput> many(kCount);
            program->runMany(kCount, reinterpret_cast<const float(*)[16][4]>(in.data()), constants, many.data(),
                             sizeof(VertexStageOutput));
            setVertexProgramLanesForTest(0);
            for (uint32_t k = 0; k < kCount; ++k)
                ASSERT_EQ(std::memcmp(one[k].position, many[k].position, sizeof one[k].position), 0) << "vertex " << k;
        }
    }
}

// A program that reads more constant rows than the wide runs keep room for
// in their common case (a long sum over most of the constants, some of them
// defined by the program, some negated), run many vertices wide into
// records and mapped from a stream, against run() vertex by vertex.
TEST(VsInterpreter, ProgramsReadingManyConstantsRunWideAsOneByOne)
{
    std::mt19937 rng(20261217u);
    std::uniform_real_distribution<float> u(-0.5f, 0.5f);
    std::string text = "vs.1.1\ndef c40, 0.25, -0.125, 0.0625, 2\ndef c77, -1, 0.5, 0.75, 1\nmov r0, v0\n";
    for (int row = 0; row < 90; row += 2) text += std::string(row % 6 ? "add" : "sub") + " r0, r0, c" + std::to_string(row) + "\n";
    text += "mul r1, r0, c1.x\nmad oT0, r1, -c3, c5\nmov oPos.xyz, r0.xyz\nmov oPos.w, c77.w\n";
    SCOPED_TRACE(text);
    const std::unique_ptr<VertexProgram> program = compile(text);
    ASSERT_NE(program, nullptr);
    float constants[kMaxVertexShaderConst][4];
    for (auto& r : constants)
        for (float& f : r) f = u(rng) * 0.01f;
    // Vertices of four floats, kept near the middle of the view volume.
    constexpr uint32_t kCount = 37;
    std::vector<std::array<float, 4>> stream(kCount);
    std::vector<std::array<std::array<float, 4>, 16>> in(kCount);
    std::vector<VertexStageOutput> one(kCount), many(kCount);
    for (uint32_t k = 0; k < kCount; ++k) {
        stream[k] = {u(rng) * 0.2f, u(rng) * 0.2f, 0.5f + u(rng) * 0.2f, 1.0f};
        for (auto& r : in[k]) r = {0, 0, 0, 1};
        in[k][0] = stream[k];
        one[k].position[3] = 1.0f;
        program->run(reinterpret_cast<const float(*)[4]>(in[k].data()), constants, &one[k]);
    }
    for (uint32_t lanes : {16u, 8u, 1u}) {
        SCOPED_TRACE("lanes " + std::to_string(lanes));
        setVertexProgramLanesForTest(lanes);
        for (auto& o : many) o = VertexStageOutput{}, o.position[3] = 1.0f;
        program->runMany(kCount, reinterpret_cast<const float(*)[16][4]>(in.data()), constants, many.data(),
                         sizeof(VertexStageOutput));
        for (uint32_t k = 0; k < kCount; ++k)
            ASSERT_EQ(std::memcmp(&one[k], &many[k], sizeof one[k]), 0) << "vertex " << k;
        // The map: the position and the first coordinate set's four floats.
        ProgramVertexMap map;
        map.elements[0] = ProgramVertexMap::Element{0, VSDT_FLOAT4, 0};
        map.elementCount = 1;
        map.stride = map.vertexSize = 16;
        map.constants = constants;
        map.vpW = 640, map.vpH = 480;
        const uint16_t attrs[] = {14, 15, 16, 17};
        std::memcpy(map.attrFloats, attrs, sizeof attrs);
        map.attrCount = 4;
        ASSERT_TRUE(map.prepare(program.get()));
        std::vector<float> mapped(kCount * 8);
        ASSERT_EQ(map.mapRun(reinterpret_cast<const uint8_t*>(stream.data()), kCount, mapped.data(), 8), 0u);
        for (uint32_t k = 0; k < kCount; ++k) {
            const float* p = one[k].position;
            const float inv = 1.0f / p[3];
            const float expected[8] = {(1.0f + p[0] * inv) * 640.0f * 0.5f, (1.0f - p[1] * inv) * 480.0f * 0.5f,
                                       0.0f + std::min(std::max(p[2] * inv, 0.0f), 1.0f) * 1.0f, inv,
                                       one[k].tex[0][0], one[k].tex[0][1], one[k].tex[0][2], one[k].tex[0][3]};
            ASSERT_EQ(std::memcmp(expected, &mapped[k * 8], sizeof expected), 0) << "vertex " << k;
        }
    }
    setVertexProgramLanesForTest(0);
}

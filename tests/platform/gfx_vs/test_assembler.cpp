// The assembler: what each statement becomes, and the faults it reports with
// their line.
#include <cstring>

#include "vs_helpers.h"

using namespace vstest;
using namespace gfx::vs;

namespace {

// Feeds short vertex shader texts to the assembler and checks the token stream or the error report
// that comes back. The tests of sound input go through the assemble helper and look at tokens: a
// version token, the tokens of the statements, then an end token. The malformed tests call
// assembleVertexShader directly to see its result code, its outputs and the line numbers it
// reports. The last test hands whatever the assembler accepts to compileVertexProgram, so the two
// must agree on what a valid stream is. Float constants are compared by their bits, which is what
// the stream holds.
uint32_t bitsOf(float f)
{
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

}  // namespace

TEST(VsAssembler, EveryInstructionKindBecomesItsTokens)
{
    // Shared operands for the plain rows: a destination with the full write mask and sources with
    // nothing swizzled. The two flags of a source are negation, as in -r2, and addressing relative
    // to a0.x, as in c[a0.x + 1].
    const uint32_t r0 = destToken(RF_TEMP, 0, 0xF), r1 = sourceToken(RF_TEMP, 1, kIdentitySwizzle, false, false),
                   v2 = sourceToken(RF_INPUT, 2, kIdentitySwizzle, false, false),
                   c3 = sourceToken(RF_CONST, 3, kIdentitySwizzle, false, false);
    // Write masks use one bit per component, x = 1 up to w = 8, so .xyz is 7. Swizzles use two
    // bits per component with x lowest and repeat the last one given: .xyz reads x y z z, or 0xA4,
    // and .bgra reads z y x w, or 0xC6.
    struct Row {
        const char* statement;
        // Only the statement's own tokens; the loop below adds the version and end tokens. A def
        // carries its four numbers as float bits, so 1.5 is 0x3FC00000.
        std::vector<uint32_t> tokens;
    } rows[] = {
        {"nop", {OP_NOP}},
        {"mov r0, r1", {OP_MOV, r0, r1}},
        {"add r0, r1, v2", {OP_ADD, r0, r1, v2}},
        {"sub r0, r1, v2", {OP_SUB, r0, r1, v2}},
        {"mul r0, r1, v2", {OP_MUL, r0, r1, v2}},
        {"mad r0, r1, v2, c3", {OP_MAD, r0, r1, v2, c3}},
        {"rcp r0, r1", {OP_RCP, r0, r1}},
        {"rsq r0, r1", {OP_RSQ, r0, r1}},
        {"dp3 r0, r1, v2", {OP_DP3, r0, r1, v2}},
        {"dp4 r0, r1, v2", {OP_DP4, r0, r1, v2}},
        {"min r0, r1, v2", {OP_MIN, r0, r1, v2}},
        {"max r0, r1, v2", {OP_MAX, r0, r1, v2}},
        {"slt r0, r1, v2", {OP_SLT, r0, r1, v2}},
        {"sge r0, r1, v2", {OP_SGE, r0, r1, v2}},
        {"exp r0, r1", {OP_EXP, r0, r1}},
        {"log r0, r1", {OP_LOG, r0, r1}},
        {"expp r0, r1", {OP_EXPP, r0, r1}},
        {"logp r0, r1", {OP_LOGP, r0, r1}},
        {"lit r0, r1", {OP_LIT, r0, r1}},
        {"dst r0, r1, v2", {OP_DST, r0, r1, v2}},
        {"frc r0, r1", {OP_FRC, r0, r1}},
        {"m4x4 r0, v2, c3", {OP_M4X4, r0, v2, c3}},
        {"m4x3 r0, v2, c3", {OP_M4X3, r0, v2, c3}},
        {"m3x4 r0, v2, c3", {OP_M3X4, r0, v2, c3}},
        {"m3x3 r0, v2, c3", {OP_M3X3, r0, v2, c3}},
        {"m3x2 r0, v2, c3", {OP_M3X2, r0, v2, c3}},
        {"def c3, 1.5, -2, 0.25f, 0", {OP_DEF, destToken(RF_CONST, 3, 0xF), bitsOf(1.5f), bitsOf(-2.0f), bitsOf(0.25f), 0}},
        // Operand forms the engine's shader texts use.
        {"dp4 oPos.x, r0, c[92]",
         {OP_DP4, destToken(RF_RASTOUT, 0, 1), sourceToken(RF_TEMP, 0, kIdentitySwizzle, false, false),
          sourceToken(RF_CONST, 92, kIdentitySwizzle, false, false)}},
        {"dp4 r1.y, v0, c[a0.x + 1]",
         {OP_DP4, destToken(RF_TEMP, 1, 2), sourceToken(RF_INPUT, 0, kIdentitySwizzle, false, false),
          sourceToken(RF_CONST, 1, kIdentitySwizzle, false, true)}},
        {"mov a0.x, v2.x", {OP_MOV, destToken(RF_ADDR, 0, 1), sourceToken(RF_INPUT, 2, 0x00, false, false)}},
        {"mad r3.xyz, c[50].xyz, r11.www, r3.xyz",
         {OP_MAD, destToken(RF_TEMP, 3, 7), sourceToken(RF_CONST, 50, 0xA4, false, false),
          sourceToken(RF_TEMP, 11, 0xFF, false, false), sourceToken(RF_TEMP, 3, 0xA4, false, false)}},
        {"dp3 r10.w, r11, -r2",
         {OP_DP3, destToken(RF_TEMP, 10, 8), sourceToken(RF_TEMP, 11, kIdentitySwizzle, false, false),
          sourceToken(RF_TEMP, 2, kIdentitySwizzle, true, false)}},
        {"mul r11, r11, c[48].xy",  // a short swizzle repeats its last component: x y y y
         {OP_MUL, destToken(RF_TEMP, 11, 0xF), sourceToken(RF_TEMP, 11, kIdentitySwizzle, false, false),
          sourceToken(RF_CONST, 48, 0x54, false, false)}},
        {"mov oFog.x, r1.w", {OP_MOV, destToken(RF_RASTOUT, 1, 1), sourceToken(RF_TEMP, 1, 0xFF, false, false)}},
        {"mov oPts.x, c3", {OP_MOV, destToken(RF_RASTOUT, 2, 1), c3}},
        {"MOV OD1, R1.BGRA", {OP_MOV, destToken(RF_ATTROUT, 1, 0xF), sourceToken(RF_TEMP, 1, 0xC6, false, false)}},
        {"mov oT7.xy, c[3 + a0.x]", {OP_MOV, destToken(RF_TEXCRDOUT, 7, 3), sourceToken(RF_CONST, 3, kIdentitySwizzle, false, true)}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.statement);
        std::vector<uint32_t> expected{kVersionToken};
        expected.insert(expected.end(), r.tokens.begin(), r.tokens.end());
        expected.push_back(kEndToken);
        // Whole streams are compared, so a surplus or missing token fails as surely as a wrong
        // one.
        EXPECT_EQ(assemble(std::string("vs.1.1\n") + r.statement + "\n"), expected);
    }
}

// Both ; and // start a comment, and blank lines and leading spaces or tabs add no tokens.
TEST(VsAssembler, CommentsBlankLinesAndALastLineWithoutNewline)
{
    std::vector<uint32_t> t = assemble("; generated\n  vs.1.1 // version\n\n\tmov r0, v0 ; copy\n// nothing\nmov oPos, r0");
    // One version token, two movs of three tokens and the end token make 8. It is an ASSERT
    // because the checks below index up to t[7], and the movs must start at 1 and 4.
    ASSERT_EQ(t.size(), 8u);
    EXPECT_EQ(t[0], kVersionToken);
    EXPECT_EQ(t[1], uint32_t(OP_MOV));
    EXPECT_EQ(t[4], uint32_t(OP_MOV));
    EXPECT_EQ(t[7], kEndToken);
}

// The rows pin the register limits from just outside: r12, v16, c96, oT8 and oD2 are the first
// numbers refused.
TEST(VsAssemblerMalformed, FaultsAreReportedWithTheirLine)
{
    struct Row {
        const char* text;
        const char* expected;  // a part of the report
    } rows[] = {
        {"", "line 1: no version"},
        {"mov r0, v0\n", "line 1: the first statement must be the version"},
        {"vs.2.0\nmov r0, v0\n", "line 1:"},
        {"vs.1.1\nmov r0, v0\nfoo r0, v0\n", "line 3: unknown instruction 'foo'"},
        {"vs.1.1\nmov r12, v0\n", "line 2: 'r12': register number out of range"},
        {"vs.1.1\nmov r0, v16\n", "line 2:"},
        {"vs.1.1\nmov r0, c96\n", "line 2:"},
        {"vs.1.1\nmov r0, c[96]\n", "line 2:"},
        {"vs.1.1\nmov r0, c[a0.x + 96]\n", "line 2:"},
        {"vs.1.1\nmov r0, c[a0.y + 1]\n", "line 2:"},
        {"vs.1.1\nmov r0, c[-1]\n", "line 2:"},
        {"vs.1.1\nmov r0, r[a0.x]\n", "line 2:"},
        {"vs.1.1\nmov oT8, v0\n", "line 2:"},
        {"vs.1.1\nmov oD2, v0\n", "line 2:"},
        {"vs.1.1\nmov v0, r0\n", "line 2: an input register cannot be written"},
        {"vs.1.1\nmov c0, r0\n", "line 2: a constant register cannot be written"},
        {"vs.1.1\nmov r0, oPos\n", "line 2: an output register cannot be read"},
        {"vs.1.1\nmov r0, a0.x\n", "line 2:"},
        {"vs.1.1\nadd a0.x, v0, v0\n", "line 2: only mov can write a0.x"},
        {"vs.1.1\nmov a0.y, v0\n", "line 2: only a0.x can be written"},
        {"vs.1.1\nmov r0.yx, v0\n", "line 2:"},
        {"vs.1.1\nmov r0.xx, v0\n", "line 2:"},
        {"vs.1.1\nmov r0.q, v0\n", "line 2:"},
        {"vs.1.1\nmov r0, v0.xyzwx\n", "line 2:"},
        {"vs.1.1\nmov r0, v0.\n", "line 2:"},
        {"vs.1.1\nmov r0, v0.xq\n", "line 2:"},
        {"vs.1.1\nmov r0\n", "line 2: mov takes 2 operands"},
        {"vs.1.1\nmad r0, v0, v1\n", "line 2: mad takes 4 operands"},
        {"vs.1.1\nmov r0, v0, v1\n", "line 2:"},
        {"vs.1.1\nmov r0, \n", "line 2: missing register"},
        {"vs.1.1\ndef c0, 1, 2, 3\n", "line 2: def takes"},
        {"vs.1.1\ndef c0, 1, 2, 3, x\n", "line 2: 'x': not a number"},
        {"vs.1.1\ndef r0, 1, 2, 3, 4\n", "line 2: def needs a constant register"},
        {"vs.1.1\nm4x4 r0, r0, c0\n", "line 2: m4x4: the destination must differ"},
        {"vs.1.1\nm4x4 r2, v0, r0\n", "line 2: m4x4: the destination must differ"},
        {"vs.1.1\nm4x4 r0, v0, c93\n", "line 2: m4x4: the matrix runs past"},
        {"vs.1.1\nmov r0, v0\xff\n", "line 2: unexpected character"},
        {"vs.1.1\nmov r0, c[a0.x + 1\n", "line 2: 'c[a0.x + 1': missing ']'"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.text);
        // Filled beforehand, so the emptiness check below proves that a failed call clears old
        // contents.
        std::vector<uint32_t> tokens{1, 2, 3};
        std::string errors;
        EXPECT_EQ(assembleVertexShader(r.text, std::strlen(r.text), &tokens, &errors), ERR_INVALIDCALL);
        EXPECT_TRUE(tokens.empty());
        // A substring search, so the report may say more than the row quotes.
        EXPECT_NE(errors.find(r.expected), std::string::npos) << errors;
    }
}

TEST(VsAssemblerMalformed, EveryFaultyLineIsListedAndNullsAreRefused)
{
    const std::string text = "vs.1.1\nmov r0, v0\nmov r99, v0\nmov r0, v0\nbad\n";
    std::vector<uint32_t> tokens;
    std::string errors;
    EXPECT_EQ(assembleVertexShader(text.data(), text.size(), &tokens, &errors), ERR_INVALIDCALL);
    EXPECT_NE(errors.find("line 3:"), std::string::npos) << errors;
    EXPECT_NE(errors.find("line 5:"), std::string::npos) << errors;
    EXPECT_EQ(errors.find("line 2:"), std::string::npos) << errors;
    // A missing text is a fault, a missing error string is not needed.
    EXPECT_EQ(assembleVertexShader(nullptr, 0, &tokens, &errors), ERR_INVALIDCALL);
    // The text is still the faulty one, so the call has a fault to report and nowhere to put it.
    EXPECT_EQ(assembleVertexShader(text.data(), text.size(), &tokens, nullptr), ERR_INVALIDCALL);
    EXPECT_EQ(assembleVertexShader(text.data(), text.size(), nullptr, &errors), ERR_INVALIDCALL);
    // Only `length` bytes count: the cut text is a sound program.
    EXPECT_EQ(assembleVertexShader(text.data(), 17, &tokens, &errors), OK) << errors;
}

// Runs 2000 texts from a fixed seed, so a failure repeats. The fragments include a number beyond
// float range, one beyond 32 bits, an unclosed bracket, a non-ASCII byte and a zero byte.
TEST(VsAssemblerMalformed, ArbitraryBytesNeverCrash)
{
    // Fragments of valid statements shuffled with noise; any result is fine
    // as long as it is a report or a stream the interpreter accepts.
    const char* pieces[] = {"vs.1.1", "\n", "mov", " r0", ",", " c[a0.x + ", "]", ".xyzw", "-", "def", "c95", "1e40",
                            "oFog", "m4x4", "\xff", ";", "//", "[", "a0.x", "99999999999", " ", "\t", "\0"};
    uint32_t seed = 12345;
    for (int round = 0; round < 2000; ++round) {
        std::string text = "vs.1.1\n";
        seed = seed * 1664525u + 1013904223u;
        // Gives 0 to 11 fragments; with 0 the text is just the version line. The low bits of such
        // a generator repeat quickly, so they are shifted out before the remainder is taken.
        int n = int((seed >> 8) % 12);
        for (int i = 0; i < n; ++i) {
            seed = seed * 1664525u + 1013904223u;
            const char* p = pieces[(seed >> 16) % (sizeof pieces / sizeof *pieces)];
            // The "\0" fragment has length 0 by strlen; the minimum of 1 makes it append a real
            // zero byte.
            text.append(p, std::max<size_t>(std::strlen(p), 1));
        }
        std::vector<uint32_t> tokens;
        std::string errors;
        // The length is passed explicitly because the text may hold zero bytes.
        if (assembleVertexShader(text.data(), text.size(), &tokens, &errors) == OK) {
            // The program comes back as a raw pointer that the caller must delete, hence the
            // unique_ptr.
            std::unique_ptr<VertexProgram> p(compileVertexProgram(tokens.data()));
            EXPECT_NE(p, nullptr) << text;
        } else {
            // A refusal must say why; the wording is free here.
            EXPECT_FALSE(errors.empty());
        }
    }
}

// The vertex-program token stream shared by the assembler and the
// interpreter's decoder: a version token, instructions (an opcode token then
// its parameter tokens) and an end token.
#pragma once

#include <cstdint>

namespace gfx::vs {

constexpr uint32_t kVersionToken = 0xFFFE0101u;  // vs.1.1
constexpr uint32_t kEndToken = 0x0000FFFFu;
constexpr uint32_t kCommentOpcode = 0xFFFEu;  // length in dwords in bits 16-30
constexpr uint32_t kMaxTokens = 1u << 16;     // a decoder refuses longer streams

enum Opcode : uint32_t {
    OP_NOP = 0,
    OP_MOV = 1,
    OP_ADD = 2,
    OP_SUB = 3,
    OP_MAD = 4,
    OP_MUL = 5,
    OP_RCP = 6,
    OP_RSQ = 7,
    OP_DP3 = 8,
    OP_DP4 = 9,
    OP_MIN = 10,
    OP_MAX = 11,
    OP_SLT = 12,
    OP_SGE = 13,
    OP_EXP = 14,
    OP_LOG = 15,
    OP_LIT = 16,
    OP_DST = 17,
    OP_FRC = 19,
    OP_M4X4 = 20,
    OP_M4X3 = 21,
    OP_M3X4 = 22,
    OP_M3X3 = 23,
    OP_M3X2 = 24,
    OP_EXPP = 78,
    OP_LOGP = 79,
    OP_DEF = 81,
};

enum RegisterFile : uint32_t {
    RF_TEMP = 0,
    RF_INPUT = 1,
    RF_CONST = 2,
    RF_ADDR = 3,
    RF_RASTOUT = 4,   // 0 position, 1 fog, 2 point size
    RF_ATTROUT = 5,   // colours 0 and 1
    RF_TEXCRDOUT = 6,
};

constexpr uint32_t kRegisterCount[7] = {12, 16, 96, 1, 3, 2, 8};

// Parameter tokens: bit 31 set; register number in bits 0-10, relative
// addressing (constants only, through a0.x) in bit 13, write mask (x = bit
// 16) or swizzle (two bits per component, x first, from bit 16), source
// negation in bits 24-27, register file in bits 28-30.
constexpr uint32_t kParamBit = 0x80000000u;
constexpr uint32_t kRelativeBit = 1u << 13;
constexpr uint32_t kNegate = 1u << 24;
constexpr uint32_t kIdentitySwizzle = 0xE4u;  // x y z w

constexpr uint32_t destToken(uint32_t file, uint32_t index, uint32_t mask)
{
    return kParamBit | (file << 28) | (mask << 16) | index;
}
constexpr uint32_t sourceToken(uint32_t file, uint32_t index, uint32_t swizzle, bool negate, bool relative)
{
    return kParamBit | (file << 28) | (negate ? kNegate : 0) | (swizzle << 16) | (relative ? kRelativeBit : 0) | index;
}
constexpr uint32_t tokenFile(uint32_t t) { return (t >> 28) & 7; }
constexpr uint32_t tokenIndex(uint32_t t) { return t & 0x7FF; }

// Sources an opcode takes (its destination comes first); -1 for opcodes this
// stage does not know.
constexpr int sourceCount(uint32_t op)
{
    switch (op) {
        case OP_NOP: return 0;
        case OP_MOV: case OP_RCP: case OP_RSQ: case OP_EXP: case OP_LOG: case OP_LIT: case OP_FRC:
        case OP_EXPP: case OP_LOGP:
            return 1;
        case OP_ADD: case OP_SUB: case OP_MUL: case OP_DP3: case OP_DP4: case OP_MIN: case OP_MAX:
        case OP_SLT: case OP_SGE: case OP_DST: case OP_M4X4: case OP_M4X3: case OP_M3X4: case OP_M3X3:
        case OP_M3X2:
            return 2;
        case OP_MAD: return 3;
        default: return -1;
    }
}

// Matrix macros: rows written (dp per row) and the dot product's width.
constexpr int macroRows(uint32_t op)
{
    switch (op) {
        case OP_M4X4: case OP_M3X4: return 4;
        case OP_M4X3: case OP_M3X3: return 3;
        case OP_M3X2: return 2;
        default: return 0;
    }
}
constexpr int macroWidth(uint32_t op) { return (op == OP_M4X4 || op == OP_M4X3) ? 4 : 3; }

}  // namespace gfx::vs

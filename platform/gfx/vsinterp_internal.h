// The interpreter's decoded program, shared by the one-vertex run and the
// wide runs compiled for each instruction set (vsinterp_lanes.h).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/gfx/gfx.h"
#include "platform/gfx/vsasm_tokens.h"
#include "platform/gfx/vsinterp.h"

namespace gfx {
namespace vsi {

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
    uint32_t op = vs::OP_NOP;
    Dest dest;
    Source src[3];
};

// The wide runs keep every register in one file: the temporaries, then
// the inputs, then the output table's registers, then each constant row
// the program reads at a fixed place, its components spread over the lanes
// once per run (so that reading a constant is a register's read).
constexpr uint32_t kLaneInputs = 12, kLaneOutputs = kLaneInputs + 16, kLaneRegisters = kLaneOutputs + kOutputCount;
constexpr uint32_t kLaneMostRegisters = kLaneRegisters + kMaxVertexShaderConst;

// A source as the wide runs read it, its register file and swizzle turned
// into places once, so that running an instruction does no decoding.
enum LaneSourceKind : uint8_t {
    LS_REG,       // at: a component of the lane file, (register * 4 + component) * 8
    LS_RELATIVE,  // at: the component of the row a0.x + offset
};
// (Eighths of a component's place: its bytes are at times a lane vector's
// size over 8, which an address takes without a shift of its own.)
constexpr uint32_t kLaneAtScale = 8;
struct LaneSource {
    uint8_t kind = LS_REG;
    uint8_t need = 0;  // the components the operation reads
    bool negate = false;
    uint16_t at[4] = {};
    int32_t offset = 0;
};
// The routine that runs an instruction: the operation in its
// kLaneFormOps order with the written components' mask (1 to 15), else
// one routine for the rest and one for address writes.
constexpr uint32_t kLaneFormOps[] = {vs::OP_MOV, vs::OP_ADD, vs::OP_SUB, vs::OP_MUL, vs::OP_MAD, vs::OP_MIN,
                                     vs::OP_MAX, vs::OP_SLT, vs::OP_SGE, vs::OP_DP3, vs::OP_DP4, vs::OP_RSQ};
// Dot products into several components of one register from the same
// first source (a matrix's rows) run as one: kLaneFormRows3 or
// kLaneFormRows4 with the mask of the components, each row's second source
// in the program's laneRows.
constexpr uint32_t kLaneFormOther = 12 * 16, kLaneFormAddress = 13 * 16, kLaneFormRows3 = 14 * 16,
                   kLaneFormRows4 = 15 * 16, kLaneForms = 16 * 16;  // (a form is one byte)
// The threaded runs' entry of an instruction: its form, plus kLanePlain
// where every source it reads is a register of the lane file taken as it
// is (none relative, none negated), which its routine then need not test;
// for the rows forms, where the first source is such and no row's is
// negated (a row may be a relative read).
// After the last instruction, an end mark of its own entry (kLaneEnd).
constexpr uint32_t kLanePlain = kLaneForms, kLaneEntries = 2 * kLaneForms, kLaneEnd = kLaneEntries;
struct LaneOp {
    uint32_t op = vs::OP_NOP;
    uint8_t form = kLaneFormOther;
    uint8_t mask = 0xF;  // components written; operations per component compute only these
    bool toAddress = false;
    uint8_t dest = 0;  // register of the lane file
    uint16_t rows = 0;  // rows forms: the index of their sources in laneRows
    uint16_t entry = kLaneFormOther;
    LaneSource src[3];
};

// The program as compiled: instructions with resolved operands, its own
// constants, and which inputs it reads and outputs it writes.
struct Program {
    std::vector<Instruction> code;
    std::vector<LaneOp> laneCode;  // the same instructions for the wide runs, then the end mark
    std::vector<std::array<LaneSource, 4>> laneRows;  // per component written
    // The constant rows the wide runs' file holds from kLaneRegisters on:
    // a device constant, or (own) the index of a defined one.
    struct LaneConstant {
        uint16_t row = 0;
        bool own = false;
    };
    std::vector<LaneConstant> laneConstants;
    std::vector<std::array<float, 4>> own;  // defined constants
    int16_t ownSlot[kMaxVertexShaderConst];  // register -> own index, -1 none
    bool anyOwn = false;
    uint32_t inputsRead = 0, outputsWritten = 0;  // bit per register
    // Per register, the components any source takes from an input (through
    // its swizzle) and any instruction writes to an output (its mask).
    uint8_t inputParts[16] = {}, outputParts[kOutputCount] = {};
    // The temporary components (4 x register + component) a source may read
    // before any instruction writes them: they start at 0, the rest need no
    // clearing.
    uint8_t tempsReadFirst[48] = {};
    uint32_t tempsReadFirstCount = 0;
};

extern const float kZero[4];

// The lane types of a width for vsinterp_lanes.h: N floats, and N ints as
// the floats' comparisons give them.
template <uint32_t Width>
struct LaneTypes {
    static constexpr uint32_t N = Width;
    typedef float F __attribute__((vector_size(4 * Width)));
    typedef int I __attribute__((vector_size(4 * Width)));
};

// Where output table entry i stands in a VertexStageOutput, in floats, and
// how many floats it has there.
inline uint32_t outputOffset(uint32_t i)
{
    switch (i) {
        case 0: return offsetof(VertexStageOutput, position) / 4;
        case 1: return offsetof(VertexStageOutput, fog) / 4;
        case 2: return offsetof(VertexStageOutput, pointSize) / 4;
        case 3: return offsetof(VertexStageOutput, diffuse) / 4;
        case 4: return offsetof(VertexStageOutput, specular) / 4;
        default: return uint32_t(offsetof(VertexStageOutput, tex) / 4 + (i - 5) * 4);
    }
}
inline uint32_t outputWidth(uint32_t i) { return i == 1 || i == 2 ? 1 : 4; }

// The program run over count vertices, the width's count of them side by
// side, each with the very results of the one-vertex run: inputs in[k],
// records at out + k * strideFloats floats. Each width is compiled for its
// instruction set; call one only where the processor has it.
void runLanes8Plain(const Program& p, uint32_t count, const float (*in)[16][4], const float (*c)[4], float* out,
                    size_t strideFloats);
void runLanes8Avx2(const Program& p, uint32_t count, const float (*in)[16][4], const float (*c)[4], float* out,
                   size_t strideFloats);
void runLanes16Avx512(const Program& p, uint32_t count, const float (*in)[16][4], const float (*c)[4], float* out,
                      size_t strideFloats);

// The plan of the map (vsinterp.h: vsi::MapPlan): the how of each float
// of the compact vertex after the position.
enum MapAttrHow : uint8_t { kAttrAsIs, kAttrSaturated, kAttrOne, kAttrZero };
MapPlan mapPlan(const ProgramVertexMap& m, const Program& p);

// The map (vsinterp.h) of n vertices, the width's count at a time, per
// width as runLanes.
uint32_t mapLanes8Plain(const ProgramVertexMap& m, const Program& p, const MapPlan& plan, const uint8_t* src,
                        uint32_t n, float* out, size_t outStride);
uint32_t mapLanes8Avx2(const ProgramVertexMap& m, const Program& p, const MapPlan& plan, const uint8_t* src,
                       uint32_t n, float* out, size_t outStride);
uint32_t mapLanes16Avx512(const ProgramVertexMap& m, const Program& p, const MapPlan& plan, const uint8_t* src,
                          uint32_t n, float* out, size_t outStride);

}  // namespace vsi
}  // namespace gfx

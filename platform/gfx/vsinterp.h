// The vs.1.1 interpreter: decodes a token stream once into a compact
// instruction array and runs it per vertex in place of the fixed-function
// stage.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/gfx/gfx.h"

namespace gfx {

// Decodes a token stream (version token first, end token last, as
// assembleVertexShader makes it). Returns a new program the caller owns, or
// null when the stream is not a sound vs.1.1 program. This is the device's
// default VertexProgramCompiler; it may be called from any thread.
VertexProgram* compileVertexProgram(const uint32_t* function);

// For tests: the run many vertices wide that programs take: 16 (where the
// processor has AVX-512), 8 (AVX2), 1 (eight lanes for any processor); 0
// restores the widest the processor has.
void setVertexProgramLanesForTest(uint32_t lanes);

// A draw of triangles through a program, mapped in one pass per group of
// vertices: the declaration's fetch straight from the stream, the program,
// the view-volume test and the viewport, into the rasteriser's compact
// vertex (x, y, z, rhw, then the floats of RasterVertex in attrFloats). The
// same values as the records, the clipper's test and its mapping give.
namespace vsi {
struct Program;
// What every group of a run of the map starts from, worked out once for
// the draw rather than per group (bit 4 * register + component): the input
// components the program reads that no element of the declaration gives
// (0, and 1 for w), and the output components the compact vertex takes
// that the program never writes (as a record starts: position w and fog
// 1, the rest 0).
// Then each float of the compact vertex after the position: an output
// component (4 * register + component) as it is, or saturated, or 1, or 0.
struct MapPlan {
    uint64_t inputDefaults = 0;
    uint64_t outputDefaults = 0;
    uint8_t attrSlot[64] = {};
    uint8_t attrHow[64] = {};
};
}
struct ProgramVertexMap {
    const vsi::Program* program = nullptr;  // set by prepare()
    const float (*constants)[4] = nullptr;
    struct Element {
        uint32_t reg, type, offset;
    };
    static constexpr uint32_t kMaxElements = 16;
    Element elements[kMaxElements];
    uint32_t elementCount = 0;
    uint32_t stride = 0;      // bytes from one vertex to the next
    uint32_t vertexSize = 0;  // bytes of each the declaration reads (the last may end there)
    bool fogOne = false;  // the draw has no vertex fog: every factor is 1
    float vpX = 0, vpY = 0, vpW = 0, vpH = 0, minZ = 0, zRange = 1;
    int attrCount = 0;
    uint16_t attrFloats[64] = {};
    int lanes = 8;  // vertices per group: 16 with AVX-512, else 8

    // Whether the program is this interpreter's and the layout one the
    // groups read (elements and stride on whole floats); fills program,
    // and forgets the plan.
    bool prepare(const VertexProgram* vertexProgram);
    // Once the attributes are set after prepare(): works out the plan of
    // the draw's runs once (else each run works it out). Draws one after
    // another mostly share it: the last one is kept, with what it was
    // worked out from, and taken again where that is the same.
    void settle();
    // count vertices from src (stride apart) into slots outStride floats
    // apart. Nonzero when a vertex lies outside the view volume: the slots
    // are then not all written, and the draw goes the general way.
    uint32_t mapRun(const uint8_t* src, uint32_t count, float* out, size_t outStride) const;

private:
    // What a plan is worked out from: the program's inputs read and
    // outputs written, each element's register and type, the attributes,
    // whether fog is one.
    struct PlanSource {
        uint32_t inputsRead = 0;
        uint8_t inputParts[16] = {}, outputParts[16] = {};
        uint8_t elementCount = 0, attrCount = 0;
        bool fogOne = false;
        uint8_t spare = 0;  // (no padding: the sources compare as bytes)
        uint8_t elementRegs[kMaxElements] = {}, elementTypes[kMaxElements] = {};
        uint16_t attrFloats[64] = {};
    };
    static_assert(sizeof(PlanSource) == 4 + 16 + 16 + 4 + 2 * kMaxElements + 2 * 64);
    vsi::MapPlan plan_;
    PlanSource planSource_;
    bool planReady_ = false, planKept_ = false;
};
// For tests: whether draws may map their program's vertices in one pass
// (they may by default), and how many draws did so far.
void setProgramVertexMapEnabled(bool enabled);
bool programVertexMapEnabled();
uint64_t programVertexMapDraws();
void countProgramVertexMapDraw();

}  // namespace gfx

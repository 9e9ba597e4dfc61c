// The vs.1.1 interpreter: decodes a token stream once into a compact
// instruction array and runs it per vertex in place of the fixed-function
// stage.
#pragma once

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

}  // namespace gfx

// The vs.1.1 assembler: turns the vertex-shader text the engine writes into
// the token stream Device::createVertexShader takes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/gfx/gfxtypes.h"

namespace gfx {

// Assembles `length` bytes of vs.1.1 source (a nul-terminated text may pass
// strlen). OK: *tokens holds the stream, ended by the end token. A fault in
// the text: ERR_INVALIDCALL, *tokens empty and *errors (when not null) one
// line "line N: what" per faulty line, so a caller can log it as it stands.
Result assembleVertexShader(const char* text, size_t length, std::vector<uint32_t>* tokens, std::string* errors);

}  // namespace gfx

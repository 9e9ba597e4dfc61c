// Helpers for the vertex-program tests: assemble a text, compile it and run
// it on one vertex.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/gfx/vsasm.h"
#include "platform/gfx/vsasm_tokens.h"
#include "platform/gfx/vsinterp.h"

namespace vstest {

using namespace gfx;

struct Vertex {
    float in[16][4] = {};
    float c[kMaxVertexShaderConst][4] = {};
    Vertex()
    {
        for (auto& r : in) r[3] = 1.0f;
    }
};

inline std::vector<uint32_t> assemble(const std::string& text)
{
    std::vector<uint32_t> tokens;
    std::string errors;
    EXPECT_EQ(assembleVertexShader(text.data(), text.size(), &tokens, &errors), OK) << text << "\n" << errors;
    return tokens;
}

inline std::unique_ptr<VertexProgram> compile(const std::string& text)
{
    std::vector<uint32_t> tokens = assemble(text);
    if (tokens.empty()) return nullptr;
    return std::unique_ptr<VertexProgram>(compileVertexProgram(tokens.data()));
}

// Runs the program once; the record starts as the device starts it.
inline VertexStageOutput runOnce(const std::string& text, const Vertex& v)
{
    VertexStageOutput out{};
    out.position[3] = 1.0f;
    out.fog = 1.0f;
    auto p = compile(text);
    EXPECT_NE(p, nullptr) << text;
    if (p) p->run(v.in, v.c, &out);
    return out;
}

}  // namespace vstest

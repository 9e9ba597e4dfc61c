// The vertex side of a skinned, lit actor on one thread: the program the
// engine writes for two bones and two directional lights, over a tube's
// 1,071 vertices in the engine's layout (52 bytes), run into records
// (vs-program/records: the inputs already fetched) and mapped from the
// stream to the rasteriser's compact vertices in one pass (vs-program/map).
// Counter: million vertices per second.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform/gfx/vsasm.h"
#include "platform/gfx/vsinterp.h"
#include "tests/platform/gfx/skinned_vertex.h"

namespace {

using namespace gfx;

const char* kActorProgram =
    "vs.1.1\n"
    "mov a0.x, v2.x\ndp4 r0.x, v0, c[a0.x + 0]\ndp4 r0.y, v0, c[a0.x + 1]\ndp4 r0.z, v0, c[a0.x + 2]\n"
    "mov r0.w, v0.w\ndp3 r2.x, v3, c[a0.x + 0]\ndp3 r2.y, v3, c[a0.x + 1]\ndp3 r2.z, v3, c[a0.x + 2]\n"
    "mov r2.w, v0.w\nmov a0.x, v2.y\ndp4 r1.x, v0, c[a0.x + 0]\ndp4 r1.y, v0, c[a0.x + 1]\n"
    "dp4 r1.z, v0, c[a0.x + 2]\nmov r1.w, v0.w\nmul r0, r0, v1.x\nmad r0, r1, v1.y, r0\n"
    "dp3 r3.x, v3, c[a0.x + 0]\ndp3 r3.y, v3, c[a0.x + 1]\ndp3 r3.z, v3, c[a0.x + 2]\nmov r3.w, v0.w\n"
    "mul r2, r2, v1.x\nmad r2, r3, v1.y, r2\ndp3 r11.w, r2, r2\nrsq r11.w, r11.w\nmul r2.xyz, r2.xyz, r11.w\n"
    "mov r3, c[48]\ndp3 r11.w, c[49], r2\nmax r11.w, c[50].w, r11.w\nmad r3.xyz, c[50].xyz, r11.www, r3.xyz\n"
    "dp3 r11.w, c[51], r2\nmax r11.w, c[52].w, r11.w\nmad r3.xyz, c[52].xyz, r11.www, r3.xyz\n"
    "dp4 oPos.x, r0, c[92]\ndp4 oPos.y, r0, c[93]\ndp4 oPos.z, r0, c[94]\ndp4 oPos.w, r0, c[95]\n"
    "mov oT0.xy, v5\nmul r11, v4, r3\nmul oD0, r11, c[53]\n";

using gfxtest::SkinnedVertex;  // the engine's 52-byte layout

constexpr uint32_t kVertices = 21 * 51;  // the tube's rings

struct ActorVertices {
    std::unique_ptr<VertexProgram> program;
    std::vector<SkinnedVertex> vertices;
    float constants[kMaxVertexShaderConst][4] = {};

    ActorVertices() {
        std::vector<uint32_t> tokens;
        std::string errors;
        if (assembleVertexShader(kActorProgram, std::strlen(kActorProgram), &tokens, &errors) != OK) return;
        program.reset(compileVertexProgram(tokens.data()));
        // Bones: rotations about y by a few degrees each, 3 rows of 4 from c0.
        for (int b = 0; b < 16; ++b) {
            const float a = 0.05f * float(b), c = std::cos(a), s = std::sin(a);
            const float rows[3][4] = {{c, 0, s, 0}, {0, 1, 0, 0.1f * float(b)}, {-s, 0, c, 0}};
            std::memcpy(constants[3 * b], rows, sizeof rows);
        }
        const float lights[6][4] = {{0.1f, 0.1f, 0.1f, 1}, {-0.5f, 0.8f, -0.3f, 0}, {0.4f, 0.4f, 0.3f, 0},
                                    {0.7f, 0.3f, 0.2f, 0},   {0.3f, 0.3f, 0.3f, 0},    {1, 1, 1, 1}};
        std::memcpy(constants[48], lights, sizeof lights);
        // A view-projection that keeps the tube inside the view volume.
        const float vp[4][4] = {{0.02f, 0, 0, 0}, {0, 0.015f, 0, 0}, {0, 0, 0.001f, 0.5f}, {0, 0, 0, 1}};
        std::memcpy(constants[92], vp, sizeof vp);
        std::mt19937 rng(7);
        std::uniform_real_distribution<float> u(-1.0f, 1.0f);
        for (uint32_t k = 0; k < kVertices; ++k) {
            const uint32_t ring = k / 21, around = k % 21;
            const float a = 0.3f * float(around);
            SkinnedVertex v{};
            v.x = 10.0f * std::cos(a), v.y = float(ring), v.z = 10.0f * std::sin(a);
            v.w[0] = 0.7f, v.w[1] = 0.3f;
            v.bone[0] = uint8_t(3 * (ring / 4 % 16)), v.bone[1] = uint8_t(3 * ((ring / 4 + 1) % 16));
            v.nx = std::cos(a), v.nz = std::sin(a);
            v.colour = 0xFFFFFFFFu;
            v.u = float(around) / 20.0f, v.v = float(ring) / 50.0f;
            vertices.push_back(v);
        }
    }

    // The registers of vertex k as the declaration fetches them.
    void fetch(uint32_t k, float (*regs)[4]) const {
        for (int r = 0; r < 16; ++r) regs[r][0] = regs[r][1] = regs[r][2] = 0.0f, regs[r][3] = 1.0f;
        const SkinnedVertex& v = vertices[k];
        std::memcpy(regs[0], &v.x, 12);
        std::memcpy(regs[1], v.w, 12);
        for (int q = 0; q < 4; ++q) regs[2][q] = float(v.bone[q]);
        std::memcpy(regs[3], &v.nx, 12);
        for (int q = 0; q < 4; ++q) regs[4][q] = 1.0f;
        regs[5][0] = v.u, regs[5][1] = v.v;
    }
};

void programRecords(benchmark::State& state) {
    ActorVertices a;
    if (!a.program) {
        state.SkipWithError("the program did not compile");
        return;
    }
    setVertexProgramLanesForTest(uint32_t(state.range(0)));
    std::vector<float[16][4]> regs(kVertices);
    for (uint32_t k = 0; k < kVertices; ++k) a.fetch(k, regs[k]);
    std::vector<VertexStageOutput> out(kVertices);
    for (auto _ : state) {
        a.program->runMany(kVertices, regs.data(), a.constants, out.data(), sizeof(VertexStageOutput));
        benchmark::DoNotOptimize(out.data());
    }
    setVertexProgramLanesForTest(0);
    state.counters["Mvert/s"] = benchmark::Counter(double(state.iterations()) * kVertices / 1e6, benchmark::Counter::kIsRate);
}

void programMap(benchmark::State& state) {
    ActorVertices a;
    if (!a.program) {
        state.SkipWithError("the program did not compile");
        return;
    }
    setVertexProgramLanesForTest(uint32_t(state.range(0)));
    ProgramVertexMap map;
    const ProgramVertexMap::Element elements[] = {{0, VSDT_FLOAT3, 0},  {1, VSDT_FLOAT3, 12}, {2, VSDT_UBYTE4, 24},
                                                  {3, VSDT_FLOAT3, 28}, {4, VSDT_COLOR, 40},  {5, VSDT_FLOAT2, 44}};
    std::memcpy(map.elements, elements, sizeof elements);
    map.elementCount = 6;
    map.stride = map.vertexSize = sizeof(SkinnedVertex);
    map.constants = a.constants;
    map.vpW = 1280, map.vpH = 720;
    // The actors' compact vertex: the diffuse colour and one coordinate pair.
    const uint16_t attrs[] = {4, 5, 6, 7, 14, 15};
    map.attrCount = 6;
    std::memcpy(map.attrFloats, attrs, sizeof attrs);
    if (!map.prepare(a.program.get())) {
        setVertexProgramLanesForTest(0);
        state.SkipWithError("the map does not take the program");
        return;
    }
    std::vector<float> out(size_t(kVertices) * 10);
    // All at once, or in the engine's pieces: it draws the tube a strip of
    // two rings (42 vertices) at a time, each strip a draw of its own.
    const uint32_t piece = state.range(1) ? uint32_t(state.range(1)) : kVertices;
    for (auto _ : state) {
        uint32_t code = 0;
        for (uint32_t k = 0; k < kVertices && !code; k += piece)
            code = map.mapRun(reinterpret_cast<const uint8_t*>(a.vertices.data() + k), std::min(piece, kVertices - k),
                              out.data() + size_t(k) * 10, 10);
        if (code) {
            setVertexProgramLanesForTest(0);
            state.SkipWithError("a vertex lies outside the view volume");
            return;
        }
        benchmark::DoNotOptimize(out.data());
    }
    setVertexProgramLanesForTest(0);
    state.counters["Mvert/s"] = benchmark::Counter(double(state.iterations()) * kVertices / 1e6, benchmark::Counter::kIsRate);
}

// Argument: the lanes (0 the widest the processor has; 16 or 8 for
// AVX-512 or AVX2 alone, 1 for the plain eight); for the map, the vertices
// a draw maps (0 all of them).
BENCHMARK(programRecords)->Name("vs-program/records")->ArgName("lanes")->Arg(0)->Arg(16)->Arg(8)->Unit(benchmark::kMicrosecond);
BENCHMARK(programMap)
    ->Name("vs-program/map")
    ->ArgNames({"lanes", "piece"})
    ->ArgsProduct({{0, 16, 8}, {0, 42}})
    ->Unit(benchmark::kMicrosecond);

}  // namespace

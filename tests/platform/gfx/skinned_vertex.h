// The engine's skinned vertex, as its actors' buffers hold it: shared by the
// device's tests and the vertex-program benchmark so that both feed the
// stage the same 52-byte layout.
#pragma once

#include <cstdint>

namespace gfxtest {

// Position, three blend weights, four palette offsets (bytes), normal,
// diffuse colour and one texture coordinate pair.
struct SkinnedVertex {
    float x, y, z;
    float w[3];
    uint8_t bone[4];
    float nx, ny, nz;
    uint32_t colour;
    float u, v;
};
static_assert(sizeof(SkinnedVertex) == 52);

}  // namespace gfxtest

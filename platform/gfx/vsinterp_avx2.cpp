// Vertex programs eight vertices wide, compiled for AVX2: the inputs, the
// records and relative constant reads are gathered.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "platform/gfx/simd_target.h"
#include "platform/gfx/vsinterp_internal.h"

#include <immintrin.h>

GFX_TARGET_BEGIN("avx2")

namespace gfx {
namespace vsi {
namespace {

struct Avx2Lanes : LaneTypes<8> {
    static F gather(const float* base, I at) { return F(_mm256_i32gather_ps(base, __m256i(at), 4)); }
    static F gatherIf(const float* base, I at, I mask)
    {
        return F(_mm256_mask_i32gather_ps(_mm256_setzero_ps(), base, __m256i(at), __m256(mask), 4));
    }
    static bool allEqual(I k, int x)
    {
        return _mm256_movemask_epi8(_mm256_cmpeq_epi32(__m256i(k), _mm256_set1_epi32(x))) == -1;
    }
    static F sqrt(F x) { return F(_mm256_sqrt_ps(__m256(x))); }
    static F floor(F x) { return F(_mm256_floor_ps(__m256(x))); }
    static bool anyLane(I m) { return _mm256_movemask_ps(__m256(m)) != 0; }
};

#include "platform/gfx/vsinterp_lanes.h"

}  // namespace

void runLanes8Avx2(const Program& p, uint32_t n, const float (*in)[16][4], const float (*c)[4], float* out,
                   size_t strideFloats)
{
    runLanesT<Avx2Lanes>(p, n, in, c, out, strideFloats);
}

uint32_t mapLanes8Avx2(const ProgramVertexMap& m, const Program& p, const uint8_t* src, uint32_t n, float* out,
                       size_t outStride)
{
    return mapLanesT<Avx2Lanes>(m, p, src, n, out, outStride);
}

}  // namespace vsi
}  // namespace gfx

GFX_TARGET_END

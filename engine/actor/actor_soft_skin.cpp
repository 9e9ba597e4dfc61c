// The processor skinning of a soft skin's vertices: positions and normals
// from the bind-pose copy, blended over their bones. Eight vertices at a
// time where the processor has 256-bit lanes, else four, one to a lane, in
// the very operations and order of the one-vertex loop (the engine builds
// without contracted multiply-adds), so that the skinned vertices, and every
// pixel drawn from them, are the same.
#include <atomic>
#include <cmath>

#include "engine/actor/actor_mesh_internal.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#if defined(__GNUC__) || defined(__clang__)
#include <immintrin.h>
#define ZA_SKIN_EIGHT 1
#endif
#endif

namespace {

std::atomic<uint32_t> gSkinLanes{0};  // 0: the widest the processor has

// One vertex: the loop as it has always been.
void SkinOne(ZSkinnedVertex& out, const float* copy, const ZSkinRun& run, const float (*skinning)[3][4],
             uint32_t weights) {
  const ZVector p = {copy[0], copy[1], copy[2], 1};
  const ZVector n = {copy[3], copy[4], copy[5], 0};
  ZVector sp = {0, 0, 0, 1}, sn = {0, 0, 0, 0};
  const uint32_t used = weights < 2 ? 1 : weights;
  for (uint32_t k = 0; k < used; ++k) {
    const float w = weights < 2 ? 1.0f : out.weights[k];
    const float* bone = &skinning[run.bones[out.bones[k] / 3]][0][0];
    ZVector bp, bn;
    zTransformPointByBone(&bp, bone, &p);
    bn.x = bone[0] * n.x + bone[1] * n.y + bone[2] * n.z;
    bn.y = bone[4] * n.x + bone[5] * n.y + bone[6] * n.z;
    bn.z = bone[8] * n.x + bone[9] * n.y + bone[10] * n.z;
    sp.x += w * bp.x, sp.y += w * bp.y, sp.z += w * bp.z;
    sn.x += w * bn.x, sn.y += w * bn.y, sn.z += w * bn.z;
  }
  const float length = std::sqrt(sn.x * sn.x + sn.y * sn.y + sn.z * sn.z);
  if (length > 0) sn.x /= length, sn.y /= length, sn.z /= length;
  out.x = sp.x, out.y = sp.y, out.z = sp.z;
  out.nx = sn.x, out.ny = sn.y, out.nz = sn.z;
}

#if defined(ZA_SKIN_EIGHT)
#define ZA_AVX2 __attribute__((target("avx2")))

bool HaveAvx2() {
  static const bool have = __builtin_cpu_supports("avx2");
  return have;
}

// Four floats of each of eight places as four vectors over the places.
ZA_AVX2 inline void Across(const float* const* p, __m256* out) {
  __m128 a0 = _mm_loadu_ps(p[0]), a1 = _mm_loadu_ps(p[1]), a2 = _mm_loadu_ps(p[2]), a3 = _mm_loadu_ps(p[3]);
  __m128 b0 = _mm_loadu_ps(p[4]), b1 = _mm_loadu_ps(p[5]), b2 = _mm_loadu_ps(p[6]), b3 = _mm_loadu_ps(p[7]);
  _MM_TRANSPOSE4_PS(a0, a1, a2, a3);
  _MM_TRANSPOSE4_PS(b0, b1, b2, b3);
  out[0] = _mm256_set_m128(b0, a0), out[1] = _mm256_set_m128(b1, a1);
  out[2] = _mm256_set_m128(b2, a2), out[3] = _mm256_set_m128(b3, a3);
}

// Eight vertices at a time, as the four-lane loop below; returns how many
// it skinned (a multiple of eight). Neighbouring vertices mostly hang on the
// same bones: a bone all eight take is read once and spread over the lanes.
ZA_AVX2 uint32_t SkinEight(ZSkinnedVertex* out, const float* copy, uint32_t count, const ZSkinRun& run,
                           const float (*skinning)[3][4], uint32_t weights) {
  const uint32_t used = weights < 2 ? 1 : weights;
  uint32_t i = 0;
  for (; i + 8 <= count; i += 8) {
    ZSkinnedVertex* v = out + i;
    const float* c = copy + 6 * size_t(i);
    // x, y, z, nx from each vertex's first four floats; ny, nz from its
    // last four (all six floats lie within the vertex).
    const float* first[8];
    const float* last[8];
    for (int j = 0; j < 8; ++j) first[j] = c + 6 * j, last[j] = c + 6 * j + 2;
    __m256 f[4], l[4];
    Across(first, f);
    Across(last, l);
    const __m256 x = f[0], y = f[1], z = f[2], nx = f[3], ny = l[2], nz = l[3];
    __m256 spx = _mm256_setzero_ps(), spy = spx, spz = spx, snx = spx, sny = spx, snz = spx;
    for (uint32_t k = 0; k < used; ++k) {
      const __m256 w = weights < 2 ? _mm256_set1_ps(1.0f)
                                   : _mm256_setr_ps(v[0].weights[k], v[1].weights[k], v[2].weights[k],
                                                    v[3].weights[k], v[4].weights[k], v[5].weights[k],
                                                    v[6].weights[k], v[7].weights[k]);
      const float* b[8];
      bool shared = true;
      for (int j = 0; j < 8; ++j) {
        b[j] = &skinning[run.bones[v[j].bones[k] / 3]][0][0];
        shared = shared && b[j] == b[0];
      }
      // The bone's three rows, each entry over the lanes.
      __m256 row[3][4];
      if (shared) {
        for (int r = 0; r < 3; ++r)
          for (int q = 0; q < 4; ++q) row[r][q] = _mm256_broadcast_ss(b[0] + 4 * r + q);
      } else {
        for (int r = 0; r < 3; ++r) {
          const float* at[8];
          for (int j = 0; j < 8; ++j) at[j] = b[j] + 4 * r;
          Across(at, row[r]);
        }
      }
      for (int r = 0; r < 3; ++r) {
        const __m256* m = row[r];
        // ((m0 x + m1 y) + m2 z) + m3, and (m0 nx + m1 ny) + m2 nz
        const __m256 p = _mm256_add_ps(
            _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(m[0], x), _mm256_mul_ps(m[1], y)), _mm256_mul_ps(m[2], z)),
            m[3]);
        const __m256 n =
            _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(m[0], nx), _mm256_mul_ps(m[1], ny)), _mm256_mul_ps(m[2], nz));
        __m256& sp = r == 0 ? spx : r == 1 ? spy : spz;
        __m256& sn = r == 0 ? snx : r == 1 ? sny : snz;
        sp = _mm256_add_ps(sp, _mm256_mul_ps(w, p));
        sn = _mm256_add_ps(sn, _mm256_mul_ps(w, n));
      }
    }
    const __m256 length = _mm256_sqrt_ps(
        _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(snx, snx), _mm256_mul_ps(sny, sny)), _mm256_mul_ps(snz, snz)));
    // Divided where the length is above 0 (not a number is not), kept elsewhere.
    const __m256 divide = _mm256_cmp_ps(length, _mm256_setzero_ps(), _CMP_GT_OQ);
    alignas(32) float o[6][8];
    _mm256_store_ps(o[0], spx), _mm256_store_ps(o[1], spy), _mm256_store_ps(o[2], spz);
    _mm256_store_ps(o[3], _mm256_blendv_ps(snx, _mm256_div_ps(snx, length), divide));
    _mm256_store_ps(o[4], _mm256_blendv_ps(sny, _mm256_div_ps(sny, length), divide));
    _mm256_store_ps(o[5], _mm256_blendv_ps(snz, _mm256_div_ps(snz, length), divide));
    for (int j = 0; j < 8; ++j) {
      v[j].x = o[0][j], v[j].y = o[1][j], v[j].z = o[2][j];
      v[j].nx = o[3][j], v[j].ny = o[4][j], v[j].nz = o[5][j];
    }
  }
  return i;
}
#undef ZA_AVX2
#endif

}  // namespace

void zaSetSoftSkinLanesForTest(uint32_t lanes) { gSkinLanes.store(lanes); }

void zaSkinSoftVertices(ZSkinnedVertex* out, const float* copy, uint32_t count, const ZSkinRun& run,
                        const float (*skinning)[3][4], uint32_t weights) {
  uint32_t i = 0;
#if defined(ZA_SKIN_EIGHT)
  const uint32_t lanes = gSkinLanes.load(std::memory_order_relaxed);
  if ((lanes == 0 || lanes >= 8) && HaveAvx2()) i = SkinEight(out, copy, count, run, skinning, weights);
#endif
#if defined(__SSE2__)
  const uint32_t used = weights < 2 ? 1 : weights;
  for (; i + 4 <= count; i += 4) {
    ZSkinnedVertex* v = out + i;
    const float* c = copy + 6 * size_t(i);
    auto lanes = [&](int f) { return _mm_setr_ps(c[f], c[6 + f], c[12 + f], c[18 + f]); };
    const __m128 x = lanes(0), y = lanes(1), z = lanes(2), nx = lanes(3), ny = lanes(4), nz = lanes(5);
    __m128 spx = _mm_setzero_ps(), spy = spx, spz = spx, snx = spx, sny = spx, snz = spx;
    for (uint32_t k = 0; k < used; ++k) {
      const __m128 w = weights < 2 ? _mm_set1_ps(1.0f)
                                   : _mm_setr_ps(v[0].weights[k], v[1].weights[k], v[2].weights[k], v[3].weights[k]);
      const float* b[4];
      for (int j = 0; j < 4; ++j) b[j] = &skinning[run.bones[v[j].bones[k] / 3]][0][0];
      // Each of the bones' three rows, lane by lane: r[0..3] the row's four
      // entries across the four vertices.
      __m128 row[3][4];
      for (int r = 0; r < 3; ++r) {
        __m128 a = _mm_loadu_ps(b[0] + 4 * r), bb = _mm_loadu_ps(b[1] + 4 * r), cc = _mm_loadu_ps(b[2] + 4 * r),
               d = _mm_loadu_ps(b[3] + 4 * r);
        _MM_TRANSPOSE4_PS(a, bb, cc, d);
        row[r][0] = a, row[r][1] = bb, row[r][2] = cc, row[r][3] = d;
      }
      auto point = [&](const __m128* m) {  // ((m0 x + m1 y) + m2 z) + m3
        return _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(m[0], x), _mm_mul_ps(m[1], y)), _mm_mul_ps(m[2], z)),
                          m[3]);
      };
      auto normal = [&](const __m128* m) {  // (m0 nx + m1 ny) + m2 nz
        return _mm_add_ps(_mm_add_ps(_mm_mul_ps(m[0], nx), _mm_mul_ps(m[1], ny)), _mm_mul_ps(m[2], nz));
      };
      spx = _mm_add_ps(spx, _mm_mul_ps(w, point(row[0])));
      spy = _mm_add_ps(spy, _mm_mul_ps(w, point(row[1])));
      spz = _mm_add_ps(spz, _mm_mul_ps(w, point(row[2])));
      snx = _mm_add_ps(snx, _mm_mul_ps(w, normal(row[0])));
      sny = _mm_add_ps(sny, _mm_mul_ps(w, normal(row[1])));
      snz = _mm_add_ps(snz, _mm_mul_ps(w, normal(row[2])));
    }
    const __m128 length =
        _mm_sqrt_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(snx, snx), _mm_mul_ps(sny, sny)), _mm_mul_ps(snz, snz)));
    // Divided where the length is above 0 (not a number is not), kept elsewhere.
    const __m128 divide = _mm_cmpgt_ps(length, _mm_setzero_ps());
    auto unit = [&](__m128 s) {
      return _mm_or_ps(_mm_and_ps(divide, _mm_div_ps(s, length)), _mm_andnot_ps(divide, s));
    };
    alignas(16) float o[6][4];
    _mm_store_ps(o[0], spx), _mm_store_ps(o[1], spy), _mm_store_ps(o[2], spz);
    _mm_store_ps(o[3], unit(snx)), _mm_store_ps(o[4], unit(sny)), _mm_store_ps(o[5], unit(snz));
    for (int j = 0; j < 4; ++j) {
      v[j].x = o[0][j], v[j].y = o[1][j], v[j].z = o[2][j];
      v[j].nx = o[3][j], v[j].ny = o[4][j], v[j].nz = o[5][j];
    }
  }
#endif
  for (; i < count; ++i) SkinOne(out[i], copy + 6 * size_t(i), run, skinning, weights);
}

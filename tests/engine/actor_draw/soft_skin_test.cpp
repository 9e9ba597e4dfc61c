// The processor skinning of soft skins: vertices skinned four or eight at a
// time come out bit for bit as the one-vertex formula gives them, over every
// count of weights, run lengths that leave a few over, bones that differ
// from vertex to vertex or that whole groups share, and normals of no
// length or not a number.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "engine/actor/actor_mesh_internal.h"

namespace {

struct SkinRng {
  uint32_t s;
  uint32_t Next() {
    s = s * 1664525u + 1013904223u;
    return s >> 8;
  }
  float Range(float lo, float hi) { return lo + (hi - lo) * float(Next() & 0xffff) / 65535.0f; }
};

// The formula one vertex at a time, as the engine has always skinned.
void Reference(ZSkinnedVertex& out, const float* c, const ZSkinRun& run, const float (*skinning)[3][4],
               uint32_t weights) {
  float sp[3] = {0, 0, 0}, sn[3] = {0, 0, 0};
  const uint32_t used = weights < 2 ? 1 : weights;
  for (uint32_t k = 0; k < used; ++k) {
    const float w = weights < 2 ? 1.0f : out.weights[k];
    const float* b = &skinning[run.bones[out.bones[k] / 3]][0][0];
    for (int r = 0; r < 3; ++r) {
      const float bp = b[4 * r] * c[0] + b[4 * r + 1] * c[1] + b[4 * r + 2] * c[2] + b[4 * r + 3];
      const float bn = b[4 * r] * c[3] + b[4 * r + 1] * c[4] + b[4 * r + 2] * c[5];
      sp[r] += w * bp;
      sn[r] += w * bn;
    }
  }
  const float length = std::sqrt(sn[0] * sn[0] + sn[1] * sn[1] + sn[2] * sn[2]);
  if (length > 0) sn[0] /= length, sn[1] /= length, sn[2] /= length;
  out.x = sp[0], out.y = sp[1], out.z = sp[2];
  out.nx = sn[0], out.ny = sn[1], out.nz = sn[2];
}

TEST(SoftSkin, SideBySideMatchesTheOneVertexFormula) {
  struct Case {
    uint32_t weights, count;
    uint32_t sharedRun;  // vertices in a row that take the same bones (1: each its own)
  };
  const Case cases[] = {{0, 9, 1},  {1, 4, 1},   {2, 11, 1},  {3, 13, 1}, {3, 3, 1},   {2, 64, 1},
                        {0, 24, 8}, {2, 40, 16}, {3, 29, 12}, {2, 21, 5}, {1, 17, 17}, {2, 8, 8}};
  SkinRng rng{77};
  float skinning[6][3][4];
  for (auto& bone : skinning)
    for (auto& row : bone)
      for (float& f : row) f = rng.Range(-2.0f, 2.0f);
  ZSkinRun run{};
  run.boneCount = 6;
  for (int k = 0; k < 16; ++k) run.bones[k] = uint8_t(k % 6);
  for (uint32_t lanes : {4u, 0u}) {
    zaSetSoftSkinLanesForTest(lanes);
    for (const Case& c : cases) {
      std::vector<float> copy(6 * c.count);
      std::vector<ZSkinnedVertex> got(c.count), want(c.count);
      uint8_t bones[3] = {};
      for (uint32_t i = 0; i < c.count; ++i) {
        for (int f = 0; f < 6; ++f) copy[6 * i + f] = rng.Range(-50.0f, 50.0f);
        if (i % 5 == 1) copy[6 * i + 3] = copy[6 * i + 4] = copy[6 * i + 5] = 0.0f;  // no length: kept as it is
        if (i % 7 == 2) copy[6 * i + 4] = std::numeric_limits<float>::quiet_NaN();
        ZSkinnedVertex& v = got[i];
        std::memset(&v, 0, sizeof v);
        if (i % c.sharedRun == 0)
          for (uint8_t& b : bones) b = uint8_t(3 * (rng.Next() % 6));
        for (int k = 0; k < 3; ++k) {
          v.weights[k] = rng.Range(0.0f, 1.0f);
          v.bones[k] = bones[k];
        }
        want[i] = v;
      }
      zaSkinSoftVertices(got.data(), copy.data(), c.count, run, skinning, c.weights);
      for (uint32_t i = 0; i < c.count; ++i) {
        Reference(want[i], &copy[6 * i], run, skinning, c.weights);
        EXPECT_EQ(0, std::memcmp(&got[i], &want[i], sizeof got[i]))
            << "lanes " << lanes << " weights " << c.weights << " vertex " << i << " of " << c.count;
      }
    }
  }
  zaSetSoftSkinLanesForTest(0);
}

}  // namespace

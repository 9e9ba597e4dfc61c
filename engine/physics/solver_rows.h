// What the simulation's constraint solvers, 3D and 2D, share in assembling
// their dense system: a row pushes its first body along its direction and its
// second body against it (either may be null), and an entry of the matrix sums
// over the bodies two rows both act on.
#pragma once
#include <cstddef>
#include <cstdint>

namespace zphys {

// Calls share(body, si, leverI, sk, leverK) for each body that both rows act
// on, with the body's sign in each row (+1 as the first body, -1 as the second)
// and its lever there; row ri's first body comes first.
template <typename Row, typename Share>
void ForSharedBodies(const Row& ri, const Row& rk, Share share) {
  for (int side = 0; side < 2; ++side) {
    auto* b = side == 0 ? ri.body1 : ri.body2;
    if (!b) continue;
    const float si = side == 0 ? 1.0f : -1.0f;
    const auto& leverI = side == 0 ? ri.lever1 : ri.lever2;
    if (rk.body1 == b) {
      share(b, si, leverI, 1.0f, rk.lever1);
    } else if (rk.body2 == b) {
      share(b, si, leverI, -1.0f, rk.lever2);
    }
  }
}

// Fills the symmetric n x n matrix A (row-major) with entry(rows[i], rows[k]):
// the upper triangle is computed and mirrored.
template <typename Row, typename Entry>
void FillSymmetric(const Row* rows, std::int32_t n, float* A, Entry entry) {
  for (std::int32_t i = 0; i < n; ++i) {
    const Row& ri = rows[static_cast<std::size_t>(i)];
    for (std::int32_t k = i; k < n; ++k) {
      const float value = entry(ri, rows[static_cast<std::size_t>(k)]);
      A[i * n + k] = value;
      A[k * n + i] = value;
    }
  }
}

}  // namespace zphys

// The numeric kernel of the constraint solvers: dense linear solvers on
// packed n x n single-precision matrices and the pivoting solver of the mixed
// complementarity problem of equality, one-sided and friction rows.
#include <bit>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/physics/physics_internal.h"

namespace {

constexpr float kPivot = 0.0001f;
constexpr float kUnsolved = 3.4028235e38f;

std::int32_t* gExclusion = nullptr;
float gTolerance = 0.1f;
std::int32_t gIterations = 0;

inline float& At(float* a, std::int32_t n, std::int32_t r, std::int32_t c) { return a[r * n + c]; }
inline float At(const float* a, std::int32_t n, std::int32_t r, std::int32_t c) { return a[r * n + c]; }

bool IsIdentity(const float* a, std::int32_t n) {
  for (std::int32_t r = 0; r < n; ++r)
    for (std::int32_t c = 0; c < n; ++c)
      if (At(a, n, r, c) != (r == c ? 1.0f : 0.0f)) return false;
  return true;
}

std::int32_t Iterations(std::int32_t k) { return k > 0 ? k : 3; }

bool WithinTolerance(const float* a, const float* b, const float* x, std::int32_t n, float tol) {
  for (std::int32_t j = 0; j < n; ++j) {
    float sum = 0.0f;
    for (std::int32_t k = 0; k < n; ++k) sum += At(a, n, j, k) * x[k];
    if (std::fabs(sum - b[j]) > tol) return false;
  }
  return true;
}

}  // namespace

void zSolverSetExclusionStates(std::int32_t* states) { gExclusion = states; }
void zSolverSetTolerance(float tolerance) { gTolerance = tolerance; }
std::int32_t zSolverLastIterations() { return gIterations; }

namespace {

// 1 / the pivot of row c; a pivot too small to divide by flags the row and gives 0.
float PivotReciprocal(float p, std::int32_t c) {
  if (std::fabs(p) > kPivot) return 1.0f / p;
  if (gExclusion) gExclusion[c] = 2;
  return 0.0f;
}

}  // namespace

void zSolverEliminateColumn(float* a, float* b, std::int32_t n, std::int32_t first, std::int32_t count) {
  for (std::int32_t c = first; c < first + count && c < n; ++c) {
    const float d = PivotReciprocal(At(a, n, c, c), c);
    std::int32_t last = n - 1;
    while (last > c && At(a, n, c, last) == 0.0f) --last;
    if (d != 1.0f) {
      for (std::int32_t k = c; k <= last; ++k) At(a, n, c, k) *= d;
      b[c] *= d;
      At(a, n, c, c) = 1.0f;
    }
    for (std::int32_t r = 0; r < n; ++r) {
      if (r == c) continue;
      const float g = At(a, n, r, c);
      if (g == 0.0f) continue;
      for (std::int32_t k = c; k <= last; ++k) At(a, n, r, k) -= g * At(a, n, c, k);
      At(a, n, r, c) = 0.0f;
      b[r] -= g * b[c];
    }
  }
}

void zSolverSubstitute(float* a, float* b, float* x, std::int32_t n) {
  for (std::int32_t i = 0; i < n; ++i) x[i] = kUnsolved;
  if (IsIdentity(a, n)) {
    std::memcpy(x, b, sizeof(float) * static_cast<std::size_t>(n));
    return;
  }
  for (std::int32_t round = 0; round < n; ++round) {
    for (std::int32_t pass = 0; pass < n; ++pass) {
      bool progress = false;
      for (std::int32_t r = 0; r < n; ++r) {
        std::int32_t nonzero = 0, k = -1;
        for (std::int32_t c = 0; c < n; ++c)
          if (At(a, n, r, c) != 0.0f) {
            ++nonzero;
            k = c;
          }
        if (nonzero != 1) continue;
        x[k] = b[r] / At(a, n, r, k);
        At(a, n, r, k) = 0.0f;
        b[r] = 0.0f;
        for (std::int32_t m = 0; m < n; ++m) {
          if (At(a, n, m, k) == 0.0f) continue;
          b[m] -= At(a, n, m, k) * x[k];
          At(a, n, m, k) = 0.0f;
        }
        progress = true;
      }
      if (!progress) break;
    }
    std::int32_t free = -1;
    for (std::int32_t r = n - 1; r >= 0; --r)
      if (At(a, n, r, r) == 0.0f && x[r] == kUnsolved) {
        free = r;
        break;
      }
    if (free < 0) break;
    x[free] = 0.0f;
    for (std::int32_t m = 0; m < n; ++m) At(a, n, m, free) = 0.0f;
  }
  // An unknown nothing determined stays 0 rather than the sentinel.
  for (std::int32_t i = 0; i < n; ++i)
    if (x[i] == kUnsolved) x[i] = 0.0f;
}

void zSolverGaussJordan(float* a, float* b, float* x, std::int32_t n) {
  zSolverEliminateColumn(a, b, n, 0, n);
  zSolverSubstitute(a, b, x, n);
}

namespace {

constexpr std::int32_t kMaxBandedRows = 1024;

// row[k] -= g * pivot[k] for k in [from, to]: four entries at a time, each
// entry the same product and difference as one at a time.
void SubtractScaled(float* row, const float* pivot, float g, std::int32_t from, std::int32_t to) {
  std::int32_t k = from;
#if defined(__SSE2__)
  const __m128 gg = _mm_set1_ps(g);
  for (; k + 3 <= to; k += 4)
    _mm_storeu_ps(row + k, _mm_sub_ps(_mm_loadu_ps(row + k), _mm_mul_ps(gg, _mm_loadu_ps(pivot + k))));
#endif
  for (; k <= to; ++k) row[k] -= g * pivot[k];
}

// row[k] *= d for k in [from, to], four at a time.
void ScaleRow(float* row, float d, std::int32_t from, std::int32_t to) {
  std::int32_t k = from;
#if defined(__SSE2__)
  const __m128 dd = _mm_set1_ps(d);
  for (; k + 3 <= to; k += 4) _mm_storeu_ps(row + k, _mm_mul_ps(_mm_loadu_ps(row + k), dd));
#endif
  for (; k <= to; ++k) row[k] *= d;
}

// Back substitution through the rows' bands; a dropped unknown is 0.
void SubstituteBack(const float* a, const float* b, float* x, std::int32_t n, const std::int32_t* last,
                    const bool* dropped) {
  for (std::int32_t c = n - 1; c >= 0; --c) {
    if (dropped[c]) {
      x[c] = 0.0f;
      continue;
    }
    float v = b[c];
    const float* row = &a[c * n];
    for (std::int32_t k = c + 1; k <= last[c]; ++k) v -= row[k] * x[k];
    x[c] = v;
  }
}

// Elimination below the diagonal within each row's band, then back
// substitution. last[r]: the last column that may hold an entry of row r;
// reach[c]: the last row whose first entry lies at or before column c, so
// rows below it hold nothing in column c (entries only fill to the right).
// With keep, each eliminated entry keeps its multiplier instead of the zero
// and keep records the rest of the elimination (see SolveBandedKept).
void EliminateWithinBands(float* a, float* b, float* x, std::int32_t n, std::int32_t* last, std::int32_t* reach,
                          zphys::BandedFactor* keep = nullptr) {
  if (keep) keep->byPattern = false;
  bool ownDropped[kMaxBandedRows];
  bool* dropped = keep ? keep->dropped : ownDropped;
  for (std::int32_t c = 1; c < n; ++c)
    if (reach[c - 1] > reach[c]) reach[c] = reach[c - 1];
  for (std::int32_t c = 0; c < n; ++c) {
    const float d = PivotReciprocal(At(a, n, c, c), c);
    std::int32_t lc = last[c] > c ? last[c] : c;
    while (lc > c && At(a, n, c, lc) == 0.0f) --lc;
    last[c] = lc;
    dropped[c] = d == 0.0f;
    if (keep) keep->reciprocal[c] = d;
    // A zero pivot: the unknown is 0 and its column takes no further part.
    if (dropped[c]) continue;
    if (d != 1.0f) {
      ScaleRow(&a[c * n], d, c, lc);
      b[c] *= d;
      At(a, n, c, c) = 1.0f;
    }
    const float* pivotRow = &a[c * n];
    for (std::int32_t r = c + 1; r <= reach[c]; ++r) {
      float* row = &a[r * n];
      const float g = row[c];
      if (g == 0.0f) continue;
      SubtractScaled(row, pivotRow, g, c + 1, lc);
      row[c] = keep ? g : 0.0f;
      b[r] -= g * b[c];
      if (lc > last[r]) last[r] = lc;
    }
  }
  SubstituteBack(a, b, x, n, last, dropped);
  if (keep) {
    keep->n = n;
    std::memcpy(keep->reach, reach, sizeof(std::int32_t) * static_cast<std::size_t>(n));
    std::memcpy(keep->last, last, sizeof(std::int32_t) * static_cast<std::size_t>(n));
  }
}

// Back substitution through the entries right of each diagonal that
// upper[c] names; a dropped unknown is 0.
void SubstituteByPattern(const float* a, const float* b, float* x, std::int32_t n, const std::uint64_t* upper,
                         const bool* dropped) {
  for (std::int32_t c = n - 1; c >= 0; --c) {
    if (dropped[c]) {
      x[c] = 0.0f;
      continue;
    }
    float v = b[c];
    const float* row = &a[c * n];
    for (std::uint64_t m = upper[c]; m; m &= m - 1) {
      const std::int32_t k = std::countr_zero(m);
      v -= row[k] * x[k];
    }
    x[c] = v;
  }
}

// The elimination of EliminateWithinBands for a system of at most 64 rows
// whose entries that may differ from 0 pattern names: bit k of pattern[r] for
// every such entry (r, k), the same bits in row r and column r. The rows a
// column's pivot meets are the pattern's bits of its own row below the
// diagonal, and the entries it changes in them are its row's bits right of
// the diagonal; each row it eliminates gains those entries, so the pattern
// keeps every entry that may differ from 0 and stays the same in rows and
// columns. A joint system couples each row with a few others, scattered
// across a band that fill makes wide (a rag doll's limbs meet at its trunk):
// every entry the pattern leaves out is an exact zero, which would only
// subtract or add a zero product, so the same entries get the same operations
// in the same order as over the whole band.
// The elimination is kept in a and keep, as EliminateWithinBands keeps it.
void EliminateByPattern(float* a, float* b, float* x, std::int32_t n, std::uint64_t* pattern,
                        zphys::BandedFactor* keep) {
  bool* dropped = keep->dropped;
  std::uint64_t* upper = keep->upper;
  keep->byPattern = true;
  for (std::int32_t c = 0; c < n; ++c) {
    const float d = PivotReciprocal(At(a, n, c, c), c);
    const std::uint64_t right = c < 63 ? pattern[c] & (~std::uint64_t{0} << (c + 1)) : 0;
    upper[c] = right;
    dropped[c] = d == 0.0f;
    keep->reciprocal[c] = d;
    // A zero pivot: the unknown is 0 and its column takes no further part.
    if (dropped[c]) continue;
    float* pivotRow = &a[c * n];
    if (d != 1.0f) {
      for (std::uint64_t m = right; m; m &= m - 1) pivotRow[std::countr_zero(m)] *= d;
      b[c] *= d;
      pivotRow[c] = 1.0f;
    }
    std::uint64_t done = 0;
    // The column's entries below the diagonal are the row's right of it.
    for (std::uint64_t rows = right; rows; rows &= rows - 1) {
      const std::int32_t r = std::countr_zero(rows);
      pattern[r] |= right;
      float* row = &a[r * n];
      const float g = row[c];
      if (g == 0.0f) continue;
      for (std::uint64_t m = right; m; m &= m - 1) {
        const std::int32_t k = std::countr_zero(m);
        row[k] -= g * pivotRow[k];
      }
      row[c] = g;
      b[r] -= g * b[c];
      done |= std::uint64_t{1} << r;
    }
    keep->rows[c] = done;
  }
  SubstituteByPattern(a, b, x, n, upper, dropped);
  keep->n = n;
}

// first and last as the caller gives them to the last column and the reach of each column.
void BandBounds(std::int32_t n, const std::int32_t* first, const std::int32_t* last, std::int32_t* lastOf,
                std::int32_t* reach) {
  for (std::int32_t c = 0; c < n; ++c) reach[c] = -1;
  for (std::int32_t r = 0; r < n; ++r) {
    lastOf[r] = last[r] < n ? last[r] : n - 1;
    const std::int32_t f = first[r] > 0 ? first[r] : 0;
    if (f < n && lastOf[r] >= f && r > reach[f]) reach[f] = r;
  }
}

}  // namespace

namespace zphys {

bool EliminateBandedKeeping(float* a, float* b, float* x, std::int32_t n, const std::int32_t* first,
                            const std::int32_t* last, BandedFactor* f, std::uint64_t* pattern) {
  static_assert(BandedFactor::kMaxRows == kMaxBandedRows);
  if (n > kMaxBandedRows) {
    zSolverEliminateBandedWithin(a, b, x, n, first, last);
    return false;
  }
  if (pattern && n <= 64) {
    EliminateByPattern(a, b, x, n, pattern, f);
    return true;
  }
  std::int32_t lastOf[kMaxBandedRows];
  std::int32_t reach[kMaxBandedRows];
  BandBounds(n, first, last, lastOf, reach);
  EliminateWithinBands(a, b, x, n, lastOf, reach, f);
  return true;
}

void SolveBandedKept(const float* a, const BandedFactor& f, float* b, float* x) {
  const std::int32_t n = f.n;
  for (std::int32_t c = 0; c < n; ++c) {
    if (f.dropped[c]) {
      // As the elimination flagged it.
      if (gExclusion) gExclusion[c] = 2;
      continue;
    }
    const float d = f.reciprocal[c];
    if (d != 1.0f) b[c] *= d;
    if (f.byPattern) {
      for (std::uint64_t m = f.rows[c]; m; m &= m - 1) {
        const std::int32_t r = std::countr_zero(m);
        b[r] -= a[r * n + c] * b[c];
      }
      continue;
    }
    for (std::int32_t r = c + 1; r <= f.reach[c]; ++r) {
      const float g = a[r * n + c];
      if (g == 0.0f) continue;
      b[r] -= g * b[c];
    }
  }
  if (f.byPattern) {
    SubstituteByPattern(a, b, x, n, f.upper, f.dropped);
    return;
  }
  SubstituteBack(a, b, x, n, f.last, f.dropped);
}

}  // namespace zphys

void zSolverEliminateBanded(float* a, float* b, float* x, std::int32_t n) {
  // The joints of a chain or a rag doll give a banded matrix (each row
  // couples only the rows of the bodies its joint links). Full elimination
  // fills the whole upper triangle; elimination below the diagonal keeps
  // each row within the band it has, and back substitution finishes.
  if (n > kMaxBandedRows) {
    zSolverEliminateColumn(a, b, n, 0, n);
    zSolverSubstitute(a, b, x, n);
    return;
  }
  std::int32_t first[kMaxBandedRows], last[kMaxBandedRows];
  for (std::int32_t r = 0; r < n; ++r) {
    std::int32_t k = n - 1;
    while (k >= 0 && At(a, n, r, k) == 0.0f) --k;
    last[r] = k;
    std::int32_t f = 0;
    while (f < n && At(a, n, r, f) == 0.0f) ++f;
    first[r] = f;
  }
  zSolverEliminateBandedWithin(a, b, x, n, first, last);
}

void zSolverEliminateBandedWithin(float* a, float* b, float* x, std::int32_t n, const std::int32_t* first,
                                  const std::int32_t* last) {
  if (n > kMaxBandedRows) {
    zSolverEliminateBanded(a, b, x, n);
    return;
  }
  std::int32_t lastOf[kMaxBandedRows];
  std::int32_t reach[kMaxBandedRows];
  BandBounds(n, first, last, lastOf, reach);
  EliminateWithinBands(a, b, x, n, lastOf, reach);
}

namespace {
std::int32_t gFinished = 0;
}

void zSolverPivotColumn(float* a, float* b, std::int32_t n, std::int32_t column) {
  (void)column;
  while (gFinished < n) {
    const std::int32_t c = gFinished;
    for (std::int32_t r = 0; r < n; ++r)
      if (std::fabs(At(a, n, r, c)) <= kPivot) At(a, n, r, c) = 0.0f;
    bool done = At(a, n, c, c) == 1.0f;
    for (std::int32_t r = 0; r < n && done; ++r)
      if (r != c && At(a, n, r, c) != 0.0f) done = false;
    if (done) {
      ++gFinished;
      continue;
    }
    std::int32_t best = -1;
    float bestValue = std::fabs(At(a, n, c, c));
    for (std::int32_t r = c + 1; r < n; ++r)
      if (std::fabs(At(a, n, r, c)) > bestValue) {
        bestValue = std::fabs(At(a, n, r, c));
        best = r;
      }
    if (best >= 0) {
      for (std::int32_t k = 0; k < n; ++k) std::swap(At(a, n, c, k), At(a, n, best, k));
      std::swap(b[c], b[best]);
    }
    return;
  }
}

void zSolverGaussJordanPivoting(float* a, float* b, float* x, std::int32_t n) {
  gFinished = 0;
  for (std::int32_t i = 0; i < n + 20 && gFinished < n; ++i) {
    zSolverPivotColumn(a, b, n, gFinished);
    if (gFinished >= n) break;
    zSolverEliminateColumn(a, b, n, gFinished, 1);
  }
  zSolverSubstitute(a, b, x, n);
}

void zSolverCholesky(const float* a, float* L, const float* b, float* x, float* r, float* y, std::int32_t n) {
  // L is packed row after row below the diagonal (row i holds its i entries,
  // n(n - 1) / 2 in all); the diagonal lives in r as its reciprocal.
  auto l = [&](std::int32_t i, std::int32_t j) -> float& { return L[i * (i - 1) / 2 + j]; };
  for (std::int32_t i = 0; i < n; ++i) {
    for (std::int32_t j = 0; j < i; ++j) {
      float sum = At(a, n, i, j);
      for (std::int32_t k = 0; k < j; ++k) sum -= l(i, k) * l(j, k);
      l(i, j) = sum * r[j];
    }
    float d = At(a, n, i, i);
    for (std::int32_t k = 0; k < i; ++k) d -= l(i, k) * l(i, k);
    r[i] = d > 0.0f ? 1.0f / std::sqrt(d) : 0.0f;
  }
  for (std::int32_t i = 0; i < n; ++i) {
    float sum = b[i];
    for (std::int32_t j = 0; j < i; ++j) sum -= l(i, j) * y[j];
    y[i] = r[i] * sum;
  }
  for (std::int32_t i = n - 1; i >= 0; --i) {
    float sum = y[i];
    for (std::int32_t k = i + 1; k < n; ++k) sum -= l(k, i) * x[k];
    x[i] = r[i] * sum;
  }
}

void zSolverJacobi(const float* a, const float* b, float* x, const float* r, std::int32_t n, float tol,
                   std::int32_t iterations, std::int32_t keep) {
  if (!keep)
    for (std::int32_t j = 0; j < n; ++j) x[j] = b[j] * r[j];
  // Every row's new value comes from the previous estimate, so the new values
  // wait in a vector of their own: on the stack for the usual sizes, else in a
  // buffer of this call's own (one kept for the thread would outlive the
  // engine heap's leak check at shutdown).
  float small[256];
  float* next = small;
  std::vector<float> large;
  if (n > 256) {
    large.resize(static_cast<std::size_t>(n));
    next = large.data();
  }
  for (std::int32_t it = 0; it < Iterations(iterations); ++it) {
    for (std::int32_t j = 0; j < n; ++j) {
      float sum = b[j];
      for (std::int32_t k = 0; k < n; ++k)
        if (k != j) sum -= At(a, n, j, k) * x[k];
      next[j] = sum * r[j];
    }
    std::memcpy(x, next, sizeof(float) * static_cast<std::size_t>(n));
    if (tol != 0.0f && WithinTolerance(a, b, x, n, tol)) break;
  }
}

void zSolverGaussSeidel(const float* a, const float* b, float* x, const float* r, std::int32_t n, float tol,
                        std::int32_t iterations, std::int32_t keep) {
  if (!keep)
    for (std::int32_t j = 0; j < n; ++j) x[j] = b[j] * r[j];
  gIterations = 0;
  for (std::int32_t it = 0; it < Iterations(iterations); ++it) {
    for (std::int32_t j = 0; j < n; ++j) {
      float sum = b[j];
      for (std::int32_t k = 0; k < n; ++k)
        if (k != j) sum -= At(a, n, j, k) * x[k];
      x[j] = sum * r[j];
    }
    gIterations = it + 1;
    if (tol != 0.0f && WithinTolerance(a, b, x, n, tol)) break;
  }
}

void zSolverConjugateGradient(const float* a, const float* b, float* x, const float* r, std::int32_t n, float tol,
                              std::int32_t iterations, std::int32_t keep) {
  if (n > 100) {
    zkPrintError("zSolverConjugateGradient: %d unknowns, at most 100\n", n);
    return;
  }
  float g[100], z[100], p[100], w[100];
  if (!keep)
    for (std::int32_t j = 0; j < n; ++j) x[j] = b[j] * r[j];
  for (std::int32_t j = 0; j < n; ++j) {
    float sum = 0.0f;
    for (std::int32_t k = 0; k < n; ++k) sum += At(a, n, j, k) * x[k];
    g[j] = b[j] - sum;
  }
  float previous = 0.0f;
  for (std::int32_t it = 0; it < Iterations(iterations); ++it) {
    float rho = 0.0f;
    for (std::int32_t j = 0; j < n; ++j) {
      z[j] = g[j] * r[j];
      rho += z[j] * g[j];
    }
    for (std::int32_t j = 0; j < n; ++j) p[j] = (it == 0 || previous == 0.0f) ? z[j] : z[j] + (rho / previous) * p[j];
    float pw = 0.0f;
    for (std::int32_t j = 0; j < n; ++j) {
      float sum = 0.0f;
      for (std::int32_t k = 0; k < n; ++k) sum += At(a, n, j, k) * p[k];
      w[j] = sum;
      pw += p[j] * sum;
    }
    if (pw == 0.0f) break;
    const float alpha = rho / pw;
    for (std::int32_t j = 0; j < n; ++j) {
      x[j] += alpha * p[j];
      g[j] -= alpha * w[j];
    }
    previous = rho;
    if (tol != 0.0f && WithinTolerance(a, b, x, n, tol)) break;
  }
}

float zSolverCheck(const float* a, const float* b, const float* x, float* product, std::int32_t n, float tol) {
  float sum2 = 0.0f;
  for (std::int32_t j = 0; j < n; ++j) {
    float sum = 0.0f;
    for (std::int32_t k = 0; k < n; ++k) sum += At(a, n, j, k) * x[k];
    product[j] = sum;
    const float d = sum - b[j];
    if (std::fabs(d) > tol) zkPrintf("answer %d differs by %f:\n", j, static_cast<double>(d));
    sum2 += d * d;
  }
  return std::sqrt(sum2);
}

// ---------------------------------------------------------------------------
// Complementarity pivoting

namespace {

enum { kFree = 0, kClamped = 1, kNoNormal = 3, kUpper = 4, kLower = 5, kStick = 6 };

struct Lcp {
  const float* A;
  float* work;
  float* f;
  float* a;
  float* reduced;
  float* x;
  float* rhs;
  float* df;
  float* da;
  std::int32_t* state;
  std::int32_t* excl;
  const float* mu;
  std::int32_t n;
  const std::uint32_t* kinds;
  float tol;
};

bool IsOneSided(const Lcp& p, std::int32_t i) { return (p.kinds[i] & ZROW_ONESIDED) != 0; }
bool IsEquality(const Lcp& p, std::int32_t i) { return (p.kinds[i] & ZROW_EQUALITY) && !(p.kinds[i] & ZROW_ONESIDED); }
bool IsFriction(const Lcp& p, std::int32_t i) { return (p.kinds[i] & ZROW_FRICTION) && i > 0; }

std::int32_t TestRow(const Lcp& p, std::int32_t i) {
  const float t = p.tol;
  const float a = p.a[i], f = p.f[i];
  if (IsFriction(p, i)) {
    const std::int32_t nrm = i - 1;
    if (p.state[nrm] == kFree) {
      if (f > t) return -1;
      if (f < -t) return 1;
      return 0;
    }
    const float bound = p.mu[i] * p.f[nrm];
    switch (p.state[i]) {
      case kUpper:
        return a > t ? -1 : 0;
      case kLower:
        return a < -t ? 1 : 0;
      case kStick:
        if (f > bound) return -1;
        if (f < -bound) return 1;
        return a > t ? -1 : a < -t ? 1 : 0;
      case kNoNormal:
        if (p.f[nrm] > t) return a > t ? -1 : a < -t ? 1 : 0;
        return 0;
      default:
        return 0;
    }
  }
  if (IsOneSided(p, i)) {
    if (a < -t) return 1;
    if (a > t && f > t) return -1;
    if (f < -t) return 1;
    return 0;
  }
  if (a > t) return -1;
  if (a < -t) return 1;
  return 0;
}

std::int32_t FindDriving(Lcp& p, std::int32_t* dir) {
  for (std::int32_t i = 0; i < p.n; ++i) {
    if (p.excl[i] != 0) continue;
    if ((*dir = TestRow(p, i)) != 0) return i;
  }
  for (std::int32_t i = 0; i < p.n; ++i) {
    if (p.excl[i] == 2) continue;
    p.excl[i] = 0;
    if ((*dir = TestRow(p, i)) != 0) return i;
  }
  return -1;
}

void Candidate(float value, std::int32_t row, float* s, std::int32_t* block) {
  if (value < *s) {
    *s = value;
    *block = row;
  }
}

}  // namespace

void zSolverComplementarity(const float* A, float* work, float* f, float* acc, float* reduced, float* rsol,
                            float* rrhs, float* df, float* da, std::int32_t* states, std::int32_t* excl,
                            const float* mu, std::int32_t n, const std::uint32_t* kinds) {
  Lcp p = {A, work, f, acc, reduced, rsol, rrhs, df, da, states, excl, mu, n, kinds, gTolerance};
  const float t = p.tol;
  for (std::int32_t i = 0; i < n; ++i) {
    if (IsFriction(p, i)) {
      states[i] = std::fabs(f[i]) > t ? kStick : kNoNormal;
    } else if (IsOneSided(p, i)) {
      states[i] = std::fabs(f[i]) > t ? kClamped : kFree;
    } else {
      states[i] = std::fabs(acc[i]) <= t ? kClamped : kFree;
    }
  }
  std::int32_t history[2] = {-2, -2};
  std::int32_t dir = 0;
  std::int32_t d = FindDriving(p, &dir);
  gIterations = 0;
  std::int32_t* savedExclusion = gExclusion;
  std::int32_t index[512];
  for (std::int32_t iter = 0; d >= 0 && iter < 4 * n; ++iter) {
    gIterations = iter + 1;
    // The reduced system of the clamped rows.
    std::int32_t m = 0;
    for (std::int32_t i = 0; i < n && m < 512; ++i)
      if ((states[i] == kClamped || states[i] == kStick) && excl[i] == 0 && i != d) index[m++] = i;
    for (std::int32_t r = 0; r < m; ++r) {
      const std::int32_t i = index[r];
      for (std::int32_t c = 0; c < m; ++c) {
        const std::int32_t j = index[c];
        float v = At(A, n, i, j);
        if (j + 1 < n && IsFriction(p, j + 1) && j + 1 != d) {
          if (states[j + 1] == kUpper) v += mu[j + 1] * At(A, n, i, j + 1);
          else if (states[j + 1] == kLower) v -= mu[j + 1] * At(A, n, i, j + 1);
        }
        reduced[r * m + c] = v;
      }
      float right = -At(A, n, i, d);
      // The sliding friction row after the driving row moves with it.
      if (d + 1 < n && IsFriction(p, d + 1) && (states[d + 1] == kUpper || states[d + 1] == kLower))
        right -= (states[d + 1] == kUpper ? mu[d + 1] : -mu[d + 1]) * At(A, n, i, d + 1);
      rrhs[r] = dir < 0 ? -right : right;
    }
    std::int32_t reducedExcl[512];
    for (std::int32_t r = 0; r < m; ++r) reducedExcl[r] = 0;
    gExclusion = reducedExcl;
    zSolverEliminateBanded(reduced, rrhs, rsol, m);
    gExclusion = savedExclusion;
    for (std::int32_t r = 0; r < m; ++r)
      if (reducedExcl[r] == 2) excl[index[r]] = 2;
    for (std::int32_t i = 0; i < n; ++i) df[i] = 0.0f;
    df[d] = dir > 0 ? 1.0f : -1.0f;
    for (std::int32_t r = 0; r < m; ++r) df[index[r]] = rsol[r];
    for (std::int32_t i = 0; i < n; ++i) {
      if (!IsFriction(p, i) || i == d) continue;
      if (states[i] == kUpper) df[i] = mu[i] * df[i - 1];
      else if (states[i] == kLower) df[i] = -mu[i] * df[i - 1];
    }
    for (std::int32_t i = 0; i < n; ++i) {
      float sum = 0.0f;
      for (std::int32_t k = 0; k < n; ++k) sum += At(A, n, i, k) * df[k];
      da[i] = sum;
    }
    // Ratio test.
    float s = ZPHYS_NOLIMIT;
    std::int32_t block = d;
    bool immediate = false;
    if (IsFriction(p, d)) {
      const std::int32_t nrm = d - 1;
      if (states[nrm] == kFree) {
        s = std::fabs(f[d]);
      } else {
        const float fn = f[nrm], dfn = df[nrm], u = mu[d];
        const bool stick = states[d] == kStick || (states[d] == kNoNormal && fn > t);
        if (stick || states[d] == kUpper || states[d] == kLower) {
          const float denUp = u * dfn - df[d], denLo = u * dfn + df[d];
          if (states[d] != kUpper && denUp != 0.0f) {
            const float c = (f[d] - u * fn) / denUp;
            if (c >= 0.0f) Candidate(c, d, &s, &block);
          }
          if (states[d] != kLower && denLo != 0.0f) {
            const float c = (-f[d] - u * fn) / denLo;
            if (c >= 0.0f) Candidate(c, d, &s, &block);
          }
          if (da[d] != 0.0f && (states[d] != kStick || u * fn > std::fabs(f[d]))) {
            const float c = -acc[d] / da[d];
            if (c >= 0.0f) Candidate(c, d, &s, &block);
          }
        }
      }
    } else if (IsOneSided(p, d)) {
      if (acc[d] > t && f[d] > t) {
        if (df[d] != 0.0f) s = -f[d] / df[d];
        if (da[d] != 0.0f) {
          const float c = -acc[d] / da[d];
          if (c < s) s = c;
        }
      } else if (f[d] < -t) {
        s = -f[d] * df[d];
      } else if (da[d] <= 0.0f) {
        excl[d] = 2;
        s = -f[d] * df[d];
        immediate = true;
      } else {
        s = -acc[d] / da[d];
      }
    } else {
      if (da[d] != 0.0f) s = -acc[d] / da[d];
      if (s < 0.0f || da[d] == 0.0f) {
        excl[d] = 2;
        s = -f[d] * df[d];
        immediate = true;
      }
    }
    if (!immediate) {
      for (std::int32_t i = 0; i < n; ++i) {
        if (i == d || excl[i] != 0 || IsEquality(p, i)) continue;
        if (IsFriction(p, i)) {
          const std::int32_t nrm = i - 1;
          if (states[i] == kUpper || states[i] == kLower) {
            if (da[i] != 0.0f) {
              const float c = -acc[i] / da[i];
              if (c > 0.0f) Candidate(c, i, &s, &block);
            }
          } else if (states[i] == kStick) {
            const float fn = f[nrm], dfn = df[nrm], u = mu[i];
            const float denUp = u * dfn - df[i], denLo = u * dfn + df[i];
            if (denUp != 0.0f) {
              const float c = (f[i] - u * fn) / denUp;
              if (c > 0.0f || (c == 0.0f && df[i] > 0.0f)) Candidate(c, i, &s, &block);
            }
            if (denLo != 0.0f) {
              const float c = (-f[i] - u * fn) / denLo;
              if (c > 0.0f || (c == 0.0f && df[i] < 0.0f)) Candidate(c, i, &s, &block);
            }
          }
        } else if (IsOneSided(p, i)) {
          if (states[i] == kClamped && df[i] < 0.0f && f[i] > 0.0f) Candidate(f[i] / -df[i], i, &s, &block);
          if (states[i] == kFree && da[i] < 0.0f && acc[i] > 0.0f) Candidate(acc[i] / -da[i], i, &s, &block);
        }
      }
    }
    if (!(s < ZPHYS_NOLIMIT) || !std::isfinite(s)) {
      // Nothing bounds the step: the driving row cannot be driven.
      excl[d] = 2;
      d = FindDriving(p, &dir);
      continue;
    }
    for (std::int32_t i = 0; i < n; ++i) {
      f[i] += s * df[i];
      acc[i] += s * da[i];
    }
    const std::int32_t j = block;
    if (IsFriction(p, j)) {
      const std::int32_t nrm = j - 1;
      if (states[nrm] == kFree) {
        states[j] = kNoNormal;
      } else if (j == d) {
        states[j] = std::fabs(acc[d]) < t ? kStick : (f[d] > 0.0f ? kUpper : kLower);
      } else if (states[j] == kUpper || states[j] == kLower) {
        states[j] = kStick;
      } else if (states[j] == kStick) {
        states[j] = f[j] > 0.0f ? kUpper : kLower;
      }
    } else if (IsOneSided(p, j)) {
      states[j] = states[j] == kFree ? kClamped : kFree;
    } else if (j == d) {
      states[j] = kClamped;
    }
    if (j >= 0 && (j == history[0] || j == history[1])) excl[j] = 1;
    history[0] = history[1];
    history[1] = j;
    d = FindDriving(p, &dir);
  }
}

// The dense kernels on hand-made matrices.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/physics/physics_internal.h"
#include "physics_support.h"

namespace {

TEST(DenseSolver, IdentityIsCopiedThrough) {
  float a[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  float b[3] = {3, -2, 5};
  float x[3];
  zSolverSubstitute(a, b, x, 3);
  EXPECT_EQ(x[0], 3.0f);
  EXPECT_EQ(x[1], -2.0f);
  EXPECT_EQ(x[2], 5.0f);
}

TEST(DenseSolver, GaussJordanSolvesAndFlagsZeroRow) {
  // Row 1 is zero: its unknown is 0 and it is set aside; the others are solved.
  float a[9] = {4, 0, 1, 0, 0, 0, 1, 0, 3};
  float b[3] = {9, 7, 10};
  float x[3];
  std::int32_t exclusion[3] = {0, 0, 0};
  zSolverSetExclusionStates(exclusion);
  zSolverGaussJordan(a, b, x, 3);
  zSolverSetExclusionStates(nullptr);
  EXPECT_EQ(exclusion[1], 2);
  EXPECT_EQ(exclusion[0], 0);
  EXPECT_EQ(x[1], 0.0f);
  EXPECT_NEAR(x[0], 17.0f / 11.0f, 1e-5f);
  EXPECT_NEAR(x[2], 31.0f / 11.0f, 1e-5f);
}

TEST(DenseSolver, PivotingHandlesAZeroLeadingPivot) {
  float a[9] = {0, 2, 1, 1, 1, 0, 2, 0, 1};
  float b[3] = {5, 3, 5};  // x = (2, 1, 1) ... check below
  float x[3];
  zSolverGaussJordanPivoting(a, b, x, 3);
  const float a0[9] = {0, 2, 1, 1, 1, 0, 2, 0, 1};
  const float b0[3] = {5, 3, 5};
  for (int r = 0; r < 3; ++r) EXPECT_NEAR(a0[3 * r] * x[0] + a0[3 * r + 1] * x[1] + a0[3 * r + 2] * x[2], b0[r], 1e-4f);
}

TEST(DenseSolver, IterativeSolversAndCholesky) {
  const float a[9] = {4, 1, 0, 1, 3, 1, 0, 1, 2};
  const float b[3] = {1, 2, 3};
  const float r[3] = {0.25f, 1.0f / 3.0f, 0.5f};
  float exact[3];
  {
    float ac[9], bc[3];
    std::copy(a, a + 9, ac);
    std::copy(b, b + 3, bc);
    zSolverGaussJordan(ac, bc, exact, 3);
  }
  float x[3];
  zSolverGaussSeidel(a, b, x, r, 3, 0.0f, 0, 0);
  EXPECT_EQ(zSolverLastIterations(), 3);
  zSolverGaussSeidel(a, b, x, r, 3, 0.0f, 40, 0);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(x[i], exact[i], 1e-4f);
  zSolverJacobi(a, b, x, r, 3, 1e-6f, 200, 0);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(x[i], exact[i], 1e-4f);
  zSolverConjugateGradient(a, b, x, r, 3, 0.0f, 3, 0);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(x[i], exact[i], 1e-4f);
  float factor[6], reciprocal[3], y[3];
  zSolverCholesky(a, factor, b, x, reciprocal, y, 3);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(x[i], exact[i], 1e-5f);
  float product[3];
  ClearLog();
  const float bad[3] = {exact[0] + 1.0f, exact[1], exact[2]};
  EXPECT_NEAR(zSolverCheck(a, b, bad, product, 3, 0.01f), std::sqrt(16.0f + 1.0f), 1e-4f);
  EXPECT_NE(LogText().find("answer 0 differs by"), std::string::npos);
}

// A diagonally dominant system of n unknowns whose solution is x[i] = 1 + i % 7.
struct Dominant {
  explicit Dominant(int n) : n(n), a(std::size_t(n) * n, 0.0f), b(n), r(n), x(n) {
    for (int i = 0; i < n; ++i) {
      for (int k = 0; k < n; ++k) a[std::size_t(i) * n + k] = i == k ? 4.0f : (std::abs(i - k) == 1 ? -1.0f : 0.0f);
      r[i] = 0.25f;
    }
    for (int i = 0; i < n; ++i) {
      float sum = 0.0f;
      for (int k = 0; k < n; ++k) sum += a[std::size_t(i) * n + k] * Solution(k);
      b[i] = sum;
    }
  }
  static float Solution(int i) { return 1.0f + static_cast<float>(i % 7); }
  int n;
  std::vector<float> a, b, r, x;
};

// Jacobi solves every row of a large system, not only the first 256.
TEST(DenseSolver, JacobiSolvesLargeSystems) {
  for (int n : {3, 256, 257, 300, 700}) {
    SCOPED_TRACE(n);
    Dominant d(n);
    zSolverJacobi(d.a.data(), d.b.data(), d.x.data(), d.r.data(), n, 1e-4f, 200, 0);
    for (int i = 0; i < n; ++i) ASSERT_NEAR(d.x[i], Dominant::Solution(i), 1e-3f) << "row " << i;
  }
}

// The Cholesky factor is packed below the diagonal: n(n - 1) / 2 values, and
// nothing after them is touched.
TEST(DenseSolver, CholeskyFillsOnlyItsPackedFactor) {
  for (int n : {1, 2, 3, 8, 20}) {
    SCOPED_TRACE(n);
    Dominant d(n);
    const std::size_t packed = std::size_t(n) * (n - 1) / 2;
    std::vector<float> factor(packed + 64, -7.0f), reciprocal(n), y(n);
    zSolverCholesky(d.a.data(), factor.data(), d.b.data(), d.x.data(), reciprocal.data(), y.data(), n);
    for (int i = 0; i < n; ++i) EXPECT_NEAR(d.x[i], Dominant::Solution(i), 1e-3f) << "row " << i;
    for (std::size_t k = packed; k < factor.size(); ++k) ASSERT_EQ(factor[k], -7.0f) << "word " << k;
  }
}

// Solves the complementarity problem A f + b = a from the equality solution, as the constraint solver does.
void Lcp(std::vector<float> A, std::vector<float> b, std::vector<std::uint32_t> kinds, std::vector<float>& f,
         std::vector<float>& acc) {
  const int n = static_cast<int>(b.size());
  std::vector<float> work(A), neg(n), reduced(n * n), rsol(n), rrhs(n), df(n), da(n), mu(n, 0.5f);
  std::vector<std::int32_t> states(n), excl(n, 0);
  for (int i = 0; i < n; ++i) neg[i] = -b[i];
  f.assign(n, 0.0f);
  zSolverSetExclusionStates(excl.data());
  zSolverEliminateColumn(work.data(), neg.data(), n, 0, n);
  zSolverSubstitute(work.data(), neg.data(), f.data(), n);
  acc.assign(n, 0.0f);
  zSolverSetTolerance(1e-4f);
  zSolverComplementarity(A.data(), work.data(), f.data(), acc.data(), reduced.data(), rsol.data(), rrhs.data(),
                         df.data(), da.data(), states.data(), excl.data(), mu.data(), n, kinds.data());
  zSolverSetExclusionStates(nullptr);
}

TEST(DenseSolver, OneSidedRowThatWouldPullEndsFree) {
  // Two contacts sharing a body: the equality solution pulls on row 1.
  const std::vector<float> A = {2, 1, 1, 2};
  const std::vector<float> b = {-3, 1};
  std::vector<float> f, acc;
  Lcp(A, b, {ZROW_ONESIDED, ZROW_ONESIDED}, f, acc);
  EXPECT_NEAR(f[0], 1.5f, 1e-4f);
  EXPECT_NEAR(f[1], 0.0f, 1e-4f);
  // The released row accelerates apart: a = A f + b >= 0, and not both positive.
  EXPECT_NEAR(acc[0], 0.0f, 1e-4f);
  EXPECT_GT(acc[1], 0.0f);
  for (int i = 0; i < 2; ++i) EXPECT_GE(f[i], -1e-4f);
}

TEST(DenseSolver, MixedEqualityAndOneSidedRows) {
  // A random symmetric positive matrix; rows 0 and 2 equality, 1 and 3 one-sided.
  const std::vector<float> A = {5, 1, 0.5f, 0.2f, 1, 4, 1, 0.3f, 0.5f, 1, 6, 1, 0.2f, 0.3f, 1, 3};
  const std::vector<float> b = {1, 2, -1, -2};
  std::vector<float> f, acc;
  const std::vector<std::uint32_t> kinds = {ZROW_EQUALITY, ZROW_ONESIDED, ZROW_EQUALITY, ZROW_ONESIDED};
  Lcp(A, b, kinds, f, acc);
  for (int i = 0; i < 4; ++i) {
    float a = b[i];
    for (int k = 0; k < 4; ++k) a += A[i * 4 + k] * f[k];
    if (kinds[i] == ZROW_EQUALITY) {
      EXPECT_NEAR(a, 0.0f, 1e-3f) << i;
    } else {
      EXPECT_GE(f[i], -1e-3f) << i;
      EXPECT_GE(a, -1e-3f) << i;
      EXPECT_LT(f[i] * a, 1e-3f) << i;
    }
  }
}

TEST(DenseSolver, AntiCyclingTerminatesOnDegenerateRows) {
  // Three identical one-sided rows: the same contact thrice. Pivoting must end
  // within its bound with the rows together holding the load.
  const std::vector<float> A = {1, 1, 1, 1, 1, 1, 1, 1, 1};
  const std::vector<float> b = {-3, -3, -3};
  std::vector<float> f, acc;
  Lcp(A, b, {ZROW_ONESIDED, ZROW_ONESIDED, ZROW_ONESIDED}, f, acc);
  EXPECT_LE(zSolverLastIterations(), 12);
  EXPECT_NEAR(f[0] + f[1] + f[2], 3.0f, 1e-3f);
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(std::isfinite(f[i]));
    EXPECT_GE(f[i], -1e-3f);
  }
}

}  // namespace

namespace {

// The banded elimination gives the solution and the flagged rows of
// Gauss-Jordan elimination on the systems the joint solver makes: chains
// (block tridiagonal), a rag doll's tree, a zero row, a row that turns
// dependent on earlier ones, and a dense matrix.
TEST(DenseSolver, BandedEliminationMatchesGaussJordan) {
  struct Case {
    const char* name;
    int n;
    int band;        // coupling reach; n = dense; 0: scattered couplings (a rag doll's tree)
    int zeroRow;     // -1: none
    int copiedRow;   // -1: none; else this row repeats row 0
  };
  const Case cases[] = {
      {"chain", 60, 3, -1, -1},    {"tree", 42, 0, -1, -1},  {"zero row", 30, 3, 7, -1},
      {"dependent row", 30, 4, -1, 12}, {"dense", 25, 25, -1, -1}, {"one", 1, 1, -1, -1},
  };
  std::uint32_t seed = 99;
  auto next = [&seed]() {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<float>(seed >> 8) / 16777216.0f - 0.5f;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int n = c.n;
    std::vector<float> a(static_cast<std::size_t>(n * n), 0.0f), b(static_cast<std::size_t>(n));
    for (int r = 0; r < n; ++r) {
      for (int k = 0; k < n; ++k)
        if (k >= r && (c.band ? std::abs(r - k) <= c.band : (k == r || next() > 0.4f))) {
          const float v = next();
          a[static_cast<std::size_t>(r * n + k)] += v;
          a[static_cast<std::size_t>(k * n + r)] += v;  // symmetric, as J M^-1 J^T is
        }
      a[static_cast<std::size_t>(r * n + r)] += 2.0f + static_cast<float>(c.band ? c.band : n / 10);
      b[static_cast<std::size_t>(r)] = next() * 10.0f;
    }
    if (c.zeroRow >= 0)
      for (int k = 0; k < n; ++k) a[static_cast<std::size_t>(c.zeroRow * n + k)] = 0.0f;
    if (c.copiedRow >= 0) {
      for (int k = 0; k < n; ++k) a[static_cast<std::size_t>(c.copiedRow * n + k)] = a[static_cast<std::size_t>(k)];
      b[static_cast<std::size_t>(c.copiedRow)] = b[0];
    }
    std::vector<float> a1 = a, b1 = b, a2 = a, b2 = b, x1(static_cast<std::size_t>(n)), x2(static_cast<std::size_t>(n));
    std::vector<std::int32_t> e1(static_cast<std::size_t>(n), 0), e2(static_cast<std::size_t>(n), 0);
    zSolverSetExclusionStates(e1.data());
    zSolverGaussJordan(a1.data(), b1.data(), x1.data(), n);
    zSolverSetExclusionStates(e2.data());
    zSolverEliminateBanded(a2.data(), b2.data(), x2.data(), n);
    zSolverSetExclusionStates(nullptr);
    EXPECT_EQ(e2, e1);
    for (int i = 0; i < n; ++i)
      EXPECT_NEAR(x2[static_cast<std::size_t>(i)], x1[static_cast<std::size_t>(i)],
                  1e-4f * (1.0f + std::fabs(x1[static_cast<std::size_t>(i)])))
          << "unknown " << i;
    if (c.zeroRow >= 0) {
      EXPECT_EQ(e2[static_cast<std::size_t>(c.zeroRow)], 2);
    }
    if (c.copiedRow >= 0) {
      EXPECT_EQ(e2[static_cast<std::size_t>(c.copiedRow)], 2);
    }
  }
}

}  // namespace

#include "engine/physics/solver_rows.h"

namespace {

// The effective-mass matrix filled through the rows of each body is, entry for
// entry and bit for bit, the matrix of the walk over every pair of rows:
// chains, a tree, rows with one body or none, two rows of one joint (both
// bodies shared), a body at both ends of a row, and every row on one body.
TEST(DenseSolver, MatrixFromEachBodysRowsMatchesTheWalkOverEveryPair) {
  struct Row {
    int* body1;
    int* body2;
    float lever1, lever2;
  };
  int bodies[40];
  std::uint32_t seed = 7;
  auto next = [&seed]() {
    seed = seed * 1664525u + 1013904223u;
    return seed >> 8;
  };
  auto entry = [](const Row& ri, const Row& rk) {
    float sum = 0.0f;
    zphys::ForSharedBodies(ri, rk, [&](int* b, float si, const float& wi, float sk, const float& wk) {
      sum += si * sk * wi * wk + static_cast<float>(*b) * 0.001f;
    });
    return sum;
  };
  enum Kind { kChain, kTree, kLoose, kOneBody };
  const struct {
    const char* name;
    Kind kind;
    int n;
  } cases[] = {{"chain", kChain, 60}, {"tree", kTree, 45}, {"loose rows", kLoose, 200}, {"one body", kOneBody, 30},
               {"one row", kChain, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (int i = 0; i < 40; ++i) bodies[i] = i + 1;
    std::vector<Row> rows;
    for (int i = 0; i < c.n; ++i) {
      Row r = {nullptr, nullptr, static_cast<float>(next() % 1000) / 37.0f, static_cast<float>(next() % 1000) / 53.0f};
      switch (c.kind) {
        case kChain:  // three rows a joint, joint j between bodies j - 1 and j, the first pinned to the world
          r.body1 = i / 3 ? &bodies[i / 3 - 1] : nullptr;
          r.body2 = &bodies[i / 3 % 40];
          break;
        case kTree:  // joint j hangs body j + 1 from body j / 2
          r.body1 = &bodies[(i / 3) / 2];
          r.body2 = &bodies[i / 3 + 1];
          break;
        case kLoose:  // any body or none on either side, now and then the same body twice
          r.body1 = next() % 5 ? &bodies[next() % 40] : nullptr;
          r.body2 = next() % 5 ? (next() % 9 ? &bodies[next() % 40] : r.body1) : nullptr;
          break;
        case kOneBody:
          r.body1 = &bodies[3];
          r.body2 = i % 2 ? nullptr : &bodies[3];
          break;
      }
      rows.push_back(r);
    }
    const int n = c.n;
    std::vector<float> walked(static_cast<std::size_t>(n * n), -1.0f), filled(walked);
    for (int i = 0; i < n; ++i)
      for (int k = i; k < n; ++k) {
        const float v = entry(rows[static_cast<std::size_t>(i)], rows[static_cast<std::size_t>(k)]);
        walked[static_cast<std::size_t>(i * n + k)] = walked[static_cast<std::size_t>(k * n + i)] = v;
      }
    std::vector<std::int32_t> first(static_cast<std::size_t>(n)), last(static_cast<std::size_t>(n));
    zphys::FillSymmetric(rows.data(), n, filled.data(), entry, first.data(), last.data());
    // The bounds hold every entry of the row.
    for (int i = 0; i < n; ++i)
      for (int k = 0; k < n; ++k)
        if (walked[static_cast<std::size_t>(i * n + k)] != 0.0f) {
          ASSERT_GE(k, first[static_cast<std::size_t>(i)]) << "row " << i;
          ASSERT_LE(k, last[static_cast<std::size_t>(i)]) << "row " << i;
        }
    for (int i = 0; i < n * n; ++i)
      ASSERT_EQ(std::memcmp(&filled[static_cast<std::size_t>(i)], &walked[static_cast<std::size_t>(i)], sizeof(float)), 0)
          << "row " << i / n << " column " << i % n << ": " << filled[static_cast<std::size_t>(i)] << " against "
          << walked[static_cast<std::size_t>(i)];
  }
}

// Fills into one matrix that keep their plan give what a fresh fill gives
// (entries, bounds and pattern) through a run of systems: the same rows again
// with new values, a row moved to another body, a smaller system, one too
// large to plan, and each time the first system again. A plan used where the
// rows or the matrix's layout changed would leave stale entries behind.
TEST(DenseSolver, AKeptFillPlanGivesTheFreshFillThroughChangingSystems) {
  struct Row {
    int* body1;
    int* body2;
    float lever1, lever2;
  };
  int bodies[40];
  for (int i = 0; i < 40; ++i) bodies[i] = i + 1;
  auto entry = [](const Row& ri, const Row& rk) {
    float sum = 0.0f;
    zphys::ForSharedBodies(ri, rk, [&](int* b, float si, const float& wi, float sk, const float& wk) {
      sum += si * sk * wi * wk + static_cast<float>(*b) * 0.001f;
    });
    return sum;
  };
  // Three rows a joint down a chain pinned to the world; lever values from the seed.
  auto chain = [&](int n, float seed) {
    std::vector<Row> rows;
    for (int i = 0; i < n; ++i)
      rows.push_back({i / 3 ? &bodies[(i / 3 - 1) % 40] : nullptr, &bodies[i / 3 % 40], seed + 0.37f * i,
                      seed * 0.5f - 0.11f * i});
    return rows;
  };
  // The chain's rows from its free end up: a row's first body is then the
  // second body of rows after it, as in a rag doll's rows from its limbs in.
  auto reversed = [&](float seed) {
    std::vector<Row> rows = chain(30, seed);
    std::reverse(rows.begin(), rows.end());
    return rows;
  };
  std::vector<Row> moved = chain(30, 1.0f);
  moved[13].body1 = &bodies[30];  // a row that now acts on a body of no other row
  moved[14].body2 = nullptr;
  moved[20].body2 = moved[20].body1;  // both sides on one body
  const struct {
    const char* name;
    std::vector<Row> rows;
  } systems[] = {{"first", chain(30, 1.0f)}, {"new values", chain(30, 2.5f)}, {"first", chain(30, 1.0f)},
                 {"moved rows", moved},       {"first", chain(30, 1.0f)},     {"smaller", chain(20, 1.0f)},
                 {"first", chain(30, 1.0f)},  {"too large", chain(70, 3.0f)}, {"first", chain(30, 1.0f)},
                 {"reversed", reversed(1.0f)}, {"reversed, new values", reversed(2.0f)}};
  zphys::SymmetricFillPlan plan, planByTerm;
  std::vector<float> kept(70 * 70, 0.0f), keptByTerm(70 * 70, 0.0f);
  for (const auto& system : systems) {
    SCOPED_TRACE(system.name);
    const int n = static_cast<int>(system.rows.size());
    const std::size_t nn = static_cast<std::size_t>(n * n);
    std::vector<float> fresh(nn, -1.0f);
    std::vector<std::int32_t> firstFresh(70), lastFresh(70), firstKept(70, -7), lastKept(70, -7);
    std::vector<std::uint64_t> patternFresh(64), patternKept(64, 7);
    const bool small = n <= 64;
    zphys::FillSymmetric(system.rows.data(), n, fresh.data(), entry, firstFresh.data(), lastFresh.data(),
                         small ? patternFresh.data() : nullptr);
    zphys::FillSymmetric(system.rows.data(), n, kept.data(), entry, firstKept.data(), lastKept.data(),
                         small ? patternKept.data() : nullptr, &plan);
    // A kept plan that computes its entries one shared body at a time.
    const std::vector<Row>& rows = system.rows;
    std::vector<std::int32_t> firstByTerm(70), lastByTerm(70);
    std::vector<std::uint64_t> patternByTerm(64);
    zphys::FillSymmetric(rows.data(), n, keptByTerm.data(), entry, firstByTerm.data(), lastByTerm.data(),
                         small ? patternByTerm.data() : nullptr, &planByTerm,
                         [&](std::int32_t i, int sideI, std::int32_t k, int sideK) {
                           const Row& ri = rows[static_cast<std::size_t>(i)];
                           const Row& rk = rows[static_cast<std::size_t>(k)];
                           const float si = sideI ? -1.0f : 1.0f, sk = sideK ? -1.0f : 1.0f;
                           const float wi = sideI ? ri.lever2 : ri.lever1, wk = sideK ? rk.lever2 : rk.lever1;
                           return si * sk * wi * wk + static_cast<float>(*(sideI ? ri.body2 : ri.body1)) * 0.001f;
                         });
    for (std::size_t i = 0; i < nn; ++i) {
      ASSERT_EQ(std::memcmp(&kept[i], &fresh[i], sizeof(float)), 0)
          << "row " << i / n << " column " << i % n << ": " << kept[i] << " against " << fresh[i];
      ASSERT_EQ(std::memcmp(&keptByTerm[i], &fresh[i], sizeof(float)), 0)
          << "by shared body: row " << i / n << " column " << i % n << ": " << keptByTerm[i] << " against "
          << fresh[i];
    }
    for (int i = 0; i < n; ++i) {
      const auto r = static_cast<std::size_t>(i);
      ASSERT_EQ(firstKept[r], firstFresh[r]) << "row " << i;
      ASSERT_EQ(lastKept[r], lastFresh[r]) << "row " << i;
      if (small) {
        ASSERT_EQ(patternKept[r], patternFresh[r]) << "row " << i;
      }
    }
  }
}

}  // namespace

namespace {

// Elimination within bounds the caller gives (as tight as the entries, or
// wider) solves and flags as the elimination that finds the bounds itself.
TEST(DenseSolver, EliminationWithinGivenBoundsMatchesTheScannedBands) {
  std::uint32_t seed = 5;
  auto next = [&seed]() {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<float>(seed >> 8) / 16777216.0f - 0.5f;
  };
  const struct {
    const char* name;
    int n, band, zeroRow, widen;
  } cases[] = {{"chain", 60, 3, -1, 0}, {"chain, wide bounds", 60, 3, -1, 4}, {"zero row", 30, 2, 9, 0},
               {"zero row, wide bounds", 30, 2, 9, 3}, {"dense", 20, 20, -1, 0},
               // Band -1: the first row is coupled with every row and each row with the fifth after it,
               // as a body that many joints share: eliminating fills rows with entries they lacked.
               {"shared body", 40, -1, -1, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const int n = c.n;
    std::vector<float> a(static_cast<std::size_t>(n * n), 0.0f), b(static_cast<std::size_t>(n));
    for (int r = 0; r < n; ++r) {
      for (int k = r; k < n; ++k) {
        const bool coupled = c.band >= 0 ? k <= r + c.band : (r == 0 || k == r || k == r + 5);
        if (!coupled) continue;
        const float v = next();
        a[static_cast<std::size_t>(r * n + k)] += v;
        a[static_cast<std::size_t>(k * n + r)] += v;
      }
      a[static_cast<std::size_t>(r * n + r)] += 3.0f;
      b[static_cast<std::size_t>(r)] = next() * 10.0f;
    }
    if (c.zeroRow >= 0)
      for (int k = 0; k < n; ++k)
        a[static_cast<std::size_t>(c.zeroRow * n + k)] = a[static_cast<std::size_t>(k * n + c.zeroRow)] = 0.0f;
    std::vector<std::int32_t> first(static_cast<std::size_t>(n)), last(static_cast<std::size_t>(n));
    for (int r = 0; r < n; ++r) {
      int f = 0, l = n - 1;
      while (f < n && a[static_cast<std::size_t>(r * n + f)] == 0.0f) ++f;
      while (l >= 0 && a[static_cast<std::size_t>(r * n + l)] == 0.0f) --l;
      if (f < n) f = std::max(0, f - c.widen), l = std::min(n - 1, l + c.widen);
      first[static_cast<std::size_t>(r)] = f;
      last[static_cast<std::size_t>(r)] = l;
    }
    std::vector<float> a1 = a, b1 = b, a2 = a, b2 = b, x1(static_cast<std::size_t>(n)), x2(static_cast<std::size_t>(n));
    std::vector<std::int32_t> e1(static_cast<std::size_t>(n), 0), e2(static_cast<std::size_t>(n), 0);
    zSolverSetExclusionStates(e1.data());
    zSolverEliminateBanded(a1.data(), b1.data(), x1.data(), n);
    zSolverSetExclusionStates(e2.data());
    zSolverEliminateBandedWithin(a2.data(), b2.data(), x2.data(), n, first.data(), last.data());
    zSolverSetExclusionStates(nullptr);
    EXPECT_EQ(e2, e1);
    for (int i = 0; i < n; ++i) EXPECT_FLOAT_EQ(x2[static_cast<std::size_t>(i)], x1[static_cast<std::size_t>(i)]) << i;
    if (c.zeroRow >= 0) {
      EXPECT_EQ(e2[static_cast<std::size_t>(c.zeroRow)], 2);
    }
    // A kept elimination solves a second right side to the same bits and
    // flags as eliminating the matrix again for it.
    std::vector<float> second(static_cast<std::size_t>(n));
    for (float& v : second) v = next() * 10.0f;
    std::vector<float> a3 = a, b3 = b, b4 = second, a5 = a, b5 = second;
    std::vector<float> x3(static_cast<std::size_t>(n)), x4(static_cast<std::size_t>(n)), x5(static_cast<std::size_t>(n));
    std::vector<std::int32_t> e4(static_cast<std::size_t>(n), 0), e5(static_cast<std::size_t>(n), 0);
    auto kept = std::make_unique<zphys::BandedFactor>();
    ASSERT_TRUE(zphys::EliminateBandedKeeping(a3.data(), b3.data(), x3.data(), n, first.data(), last.data(), kept.get()));
    EXPECT_EQ(std::memcmp(x3.data(), x2.data(), sizeof(float) * static_cast<std::size_t>(n)), 0);
    zSolverSetExclusionStates(e4.data());
    zphys::SolveBandedKept(a3.data(), *kept, b4.data(), x4.data());
    zSolverSetExclusionStates(e5.data());
    zSolverEliminateBandedWithin(a5.data(), b5.data(), x5.data(), n, first.data(), last.data());
    zSolverSetExclusionStates(nullptr);
    EXPECT_EQ(e4, e5);
    EXPECT_EQ(std::memcmp(x4.data(), x5.data(), sizeof(float) * static_cast<std::size_t>(n)), 0);
    // Told which entries may differ from 0 (every case here has at most 64
    // rows), the kept elimination looks only at those rows: the same bits.
    std::vector<std::uint64_t> pattern(static_cast<std::size_t>(n), 0);
    for (int r = 0; r < n; ++r)
      for (int k = 0; k < n; ++k)
        if (a[static_cast<std::size_t>(r * n + k)] != 0.0f) pattern[static_cast<std::size_t>(r)] |= std::uint64_t{1} << k;
    std::vector<float> a6 = a, b6 = b, b7 = second, x6(static_cast<std::size_t>(n)), x7(static_cast<std::size_t>(n));
    std::vector<std::int32_t> e7(static_cast<std::size_t>(n), 0);
    auto byPattern = std::make_unique<zphys::BandedFactor>();
    ASSERT_TRUE(zphys::EliminateBandedKeeping(a6.data(), b6.data(), x6.data(), n, first.data(), last.data(),
                                              byPattern.get(), pattern.data()));
    EXPECT_EQ(std::memcmp(x6.data(), x2.data(), sizeof(float) * static_cast<std::size_t>(n)), 0);
    zSolverSetExclusionStates(e7.data());
    zphys::SolveBandedKept(a6.data(), *byPattern, b7.data(), x7.data());
    zSolverSetExclusionStates(nullptr);
    EXPECT_EQ(e7, e5);
    EXPECT_EQ(std::memcmp(x7.data(), x5.data(), sizeof(float) * static_cast<std::size_t>(n)), 0);
  }
}

}  // namespace

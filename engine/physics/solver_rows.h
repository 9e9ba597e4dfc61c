// What the simulation's constraint solvers, 3D and 2D, share in assembling
// their dense system: a row pushes its first body along its direction and its
// second body against it (either may be null), and an entry of the matrix sums
// over the bodies two rows both act on.
#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace zphys {

// Calls share(body, si, leverI, sk, leverK) for each body that both rows act
// on, with the body's sign in each row (+1 as the first body, -1 as the second)
// and its lever there; row ri's first body comes first.
template <typename Row, typename Share>
[[gnu::always_inline]] inline void ForSharedBodies(const Row& ri, const Row& rk, Share share) {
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

// The bodies two rows share, as ForSharedBodies finds them: bit 0 when row
// ri's first body is one of row rk's, bit 1 then set when it is rk's second;
// bits 2 and 3 the same for ri's second body.
template <typename Row>
inline std::uint8_t SharedSides(const Row& ri, const Row& rk) {
  std::uint8_t code = 0;
  for (int side = 0; side < 2; ++side) {
    auto* b = side == 0 ? ri.body1 : ri.body2;
    if (!b) continue;
    if (rk.body1 == b) {
      code |= static_cast<std::uint8_t>(1u << (2 * side));
    } else if (rk.body2 == b) {
      code |= static_cast<std::uint8_t>(3u << (2 * side));
    }
  }
  return code;
}

// What a fill of a system of at most 64 rows leaves for the next: the rows'
// bodies, the pairs of rows that share one (in the order the fill computed
// them) and the bounds and pattern they gave. A rag doll or a chain hands the
// solver the same rows, the same bodies in the same order, step after step:
// the next fill into the same matrix computes the entries of those pairs
// alone, without grouping the rows again, and leaves every other entry as the
// zero the last fill wrote. Nothing but the fills may write the matrix in
// between; a fill that cannot keep a plan forgets it.
struct SymmetricFillPlan {
  static constexpr std::int32_t kMaxRows = 64;
  const float* matrix = nullptr;  // null: nothing kept
  std::int32_t n = 0;
  std::int32_t pairs = 0;
  std::uintptr_t bodies[kMaxRows][2];
  std::uint8_t pair[kMaxRows * (kMaxRows + 1) / 2][2];
  // Which bodies each pair shares (SharedSides).
  std::uint8_t sides[kMaxRows * (kMaxRows + 1) / 2];
  std::int32_t first[kMaxRows], last[kMaxRows];
  std::uint64_t pattern[kMaxRows];
  void Forget() { matrix = nullptr; }
};

// Fills the symmetric n x n matrix A (row-major) with entry(rows[i], rows[k]):
// the upper triangle is computed and mirrored. Only pairs of rows that share a
// body can have an entry other than 0, so the entries are computed for those
// pairs alone, found through the rows of each body: a chain or a rag doll
// couples each row with a handful of others, and the n x n walk over every
// pair cost more than the whole solve. The entries are the same values the
// walk over every pair gives (the same entry call; the rest are exact zeros).
// With first and last (and n at most 1024; larger systems leave them as they
// are), row r's entries lie in columns first[r] .. last[r] (first n and last
// -1 for a row of zeros). With pattern (and n at most 64), bit k of
// pattern[r] is set for every entry (r, k) the fill wrote: every entry that
// may differ from 0, the same bits in row r and column r. With plan, a fill
// with first, last and pattern keeps its pairs there for the next (see
// SymmetricFillPlan), and uses the plan it finds when the rows and the matrix
// are the same. With term, such a fill computes each entry from the bodies
// its plan says the pair shares: term(i, sideI, k, sideK) is the share of
// the body that is row i's sideI and row k's sideK (0 first, 1 second), signed
// as entry signs it, and the entry the sum from 0 of ri's first body's share
// and then its second's, as entry sums them.
template <typename Row, typename Entry, typename Term = std::nullptr_t>
void FillSymmetric(const Row* rows, std::int32_t n, float* A, Entry entry, std::int32_t* first = nullptr,
                   std::int32_t* last = nullptr, std::uint64_t* pattern = nullptr, SymmetricFillPlan* plan = nullptr,
                   Term term = nullptr) {
  constexpr std::int32_t kMaxRows = 1024;
  const bool planned = plan && n > 0 && n <= SymmetricFillPlan::kMaxRows && first && last && pattern;
  if (plan && !planned) plan->Forget();
  if (planned && plan->matrix == A && plan->n == n) {
    bool same = true;
    for (std::int32_t i = 0; i < n && same; ++i) {
      const Row& r = rows[static_cast<std::size_t>(i)];
      same = plan->bodies[i][0] == reinterpret_cast<std::uintptr_t>(r.body1) &&
             plan->bodies[i][1] == reinterpret_cast<std::uintptr_t>(r.body2);
    }
    if (same) {
      for (std::int32_t p = 0; p < plan->pairs; ++p) {
        const std::int32_t i = plan->pair[p][0], k = plan->pair[p][1];
        float value;
        if constexpr (std::is_same_v<Term, std::nullptr_t>) {
          value = entry(rows[static_cast<std::size_t>(i)], rows[static_cast<std::size_t>(k)]);
        } else {
          const std::uint32_t code = plan->sides[p];
          value = 0.0f;
          if (code & 1u) value += term(i, 0, k, static_cast<int>((code >> 1) & 1u));
          if (code & 4u) value += term(i, 1, k, static_cast<int>((code >> 3) & 1u));
        }
        A[i * n + k] = value;
        A[k * n + i] = value;
      }
      const std::size_t rowsBytes = sizeof(std::int32_t) * static_cast<std::size_t>(n);
      std::memcpy(first, plan->first, rowsBytes);
      std::memcpy(last, plan->last, rowsBytes);
      std::memcpy(pattern, plan->pattern, sizeof(std::uint64_t) * static_cast<std::size_t>(n));
      return;
    }
  }
  if (planned) {
    plan->Forget();
    plan->pairs = 0;
  }
  if (n <= 0) return;
  if (n > kMaxRows) {
    for (std::int32_t i = 0; i < n; ++i) {
      const Row& ri = rows[static_cast<std::size_t>(i)];
      for (std::int32_t k = i; k < n; ++k) {
        const float value = entry(ri, rows[static_cast<std::size_t>(k)]);
        A[i * n + k] = value;
        A[k * n + i] = value;
      }
    }
    return;
  }
  struct Use {
    std::uintptr_t body;
    std::int32_t row;
  };
  Use uses[2 * kMaxRows];
  std::int32_t at[kMaxRows][2];   // where each row's bodies stand in uses, -1 for none
  std::int32_t end[2 * kMaxRows];  // one past the last use of the same body
  std::int32_t stamp[kMaxRows];
  std::int32_t m = 0;
  for (std::int32_t i = 0; i < n; ++i) {
    const Row& r = rows[static_cast<std::size_t>(i)];
    at[i][0] = at[i][1] = -1;
    stamp[i] = -1;
    if (pattern && n <= 64) pattern[i] = 0;
    if (first && last) first[i] = n, last[i] = -1;
    if (r.body1) uses[m++] = {reinterpret_cast<std::uintptr_t>(r.body1), i};
    if (r.body2 && r.body2 != r.body1) uses[m++] = {reinterpret_cast<std::uintptr_t>(r.body2), i};
  }
  // The uses grouped by body, each body's rows in ascending order (the order
  // the rows were added in). Which body's group comes first changes no
  // entry: each is computed once from its two rows alone. A group or a rag
  // doll has a few dozen bodies: in a system of up to 64 rows they are told
  // apart by a look through those seen so far (consecutive rows mostly share
  // their bodies) and the uses are placed by count; larger systems are sorted.
  constexpr std::int32_t kFewBodies = 64, kFewUses = 128;
  std::uintptr_t seen[kFewBodies];
  std::int32_t count[kFewBodies];
  std::uint8_t group[kFewUses];
  std::int32_t bodies = 0, lastGroup = -1;
  bool few = m <= kFewUses;
  for (std::int32_t p = 0; p < m && few; ++p) {
    std::int32_t g = lastGroup >= 0 && seen[lastGroup] == uses[p].body ? lastGroup : -1;
    for (std::int32_t k = 0; g < 0 && k < bodies; ++k)
      if (seen[k] == uses[p].body) g = k;
    if (g < 0) {
      if (bodies == kFewBodies) {
        few = false;
        break;
      }
      g = bodies++;
      seen[g] = uses[p].body;
      count[g] = 0;
    }
    group[p] = static_cast<std::uint8_t>(g);
    count[g] += 1;
    lastGroup = g;
  }
  if (few) {
    Use grouped[kFewUses];
    std::int32_t start = 0;
    for (std::int32_t g = 0; g < bodies; ++g) {
      const std::int32_t c = count[g];
      count[g] = start;
      start += c;
    }
    for (std::int32_t p = 0; p < m; ++p) grouped[count[group[p]]++] = uses[p];
    std::memcpy(uses, grouped, sizeof(Use) * static_cast<std::size_t>(m));
  } else {
    std::sort(uses, uses + m,
              [](const Use& a, const Use& b) { return a.body != b.body ? a.body < b.body : a.row < b.row; });
  }
  for (std::int32_t p = m - 1; p >= 0; --p) {
    end[p] = p + 1 < m && uses[p + 1].body == uses[p].body ? end[p + 1] : p + 1;
    const Row& r = rows[static_cast<std::size_t>(uses[p].row)];
    at[uses[p].row][uses[p].body == reinterpret_cast<std::uintptr_t>(r.body1) ? 0 : 1] = p;
  }
  std::memset(A, 0, sizeof(float) * static_cast<std::size_t>(n) * static_cast<std::size_t>(n));
  for (std::int32_t i = 0; i < n; ++i) {
    const Row& ri = rows[static_cast<std::size_t>(i)];
    for (int side = 0; side < 2; ++side) {
      const std::int32_t p = at[i][side];
      if (p < 0) continue;
      // The body's rows in ascending order, row i first: the pairs (i, k >= i).
      for (std::int32_t q = p; q < end[p]; ++q) {
        const std::int32_t k = uses[q].row;
        if (stamp[k] == i) continue;
        stamp[k] = i;
        const float value = entry(ri, rows[static_cast<std::size_t>(k)]);
        A[i * n + k] = value;
        A[k * n + i] = value;
        if (planned) {
          plan->pair[plan->pairs][0] = static_cast<std::uint8_t>(i);
          plan->pair[plan->pairs][1] = static_cast<std::uint8_t>(k);
          plan->sides[plan->pairs] = SharedSides(ri, rows[static_cast<std::size_t>(k)]);
          plan->pairs += 1;
        }
        if (pattern && n <= 64) {
          pattern[i] |= std::uint64_t{1} << k;
          pattern[k] |= std::uint64_t{1} << i;
        }
        if (first && last) {
          // Row i is met first at its own diagonal, row k first at column i.
          if (i < first[i]) first[i] = i;
          if (k > last[i]) last[i] = k;
          if (i < first[k]) first[k] = i;
          if (i > last[k]) last[k] = i;
        }
      }
    }
  }
  if (planned) {
    for (std::int32_t i = 0; i < n; ++i) {
      const Row& r = rows[static_cast<std::size_t>(i)];
      plan->bodies[i][0] = reinterpret_cast<std::uintptr_t>(r.body1);
      plan->bodies[i][1] = reinterpret_cast<std::uintptr_t>(r.body2);
    }
    const std::size_t rowsBytes = sizeof(std::int32_t) * static_cast<std::size_t>(n);
    std::memcpy(plan->first, first, rowsBytes);
    std::memcpy(plan->last, last, rowsBytes);
    std::memcpy(plan->pattern, pattern, sizeof(std::uint64_t) * static_cast<std::size_t>(n));
    plan->n = n;
    plan->matrix = A;
  }
}

}  // namespace zphys

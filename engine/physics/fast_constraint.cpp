// The fast constraint solver: a set of ball and limited-hinge joints of an
// articulated group held by one symmetric effective-mass matrix, solved with
// a fixed number of Gauss-Seidel sweeps for forces, then for impulses, each
// continuing from the last solve's values.
#include <cstring>

#include "engine/physics/physics_internal.h"

using namespace zphys;

namespace {

// Holds a group of joints together by solving for all their forces and impulses at once.
// zJointNoofConstraints counts the rows, takes one work block and lays out the matrix, full or
// compressed. BuildBlock fills it joint by joint, and zcFastConstraintSetSolve refreshes it,
// solves, and applies the results to the bodies. The solve reads the forces and torques already
// gathered on the bodies, so these must be in place before the call. The joint pointer array is
// kept and not copied, so it must outlive the set.
constexpr std::uint32_t kCompressed = 0x1;
// Set while inverseDiagonal is valid and the diagonal of the matrix is zeroed. Whatever refills
// the matrix must clear it.
constexpr std::uint32_t kInverted = 0x2;
constexpr std::uint32_t kHeapRecord = 0x80000000u;
// The most rows (and joints) of a set: the full matrix of n rows is indexed
// r x n + c in 32 bits, so n x n stays below 2^31.
constexpr std::int32_t kMostRows = 46340;

// A ball joint holds three directions. A limited hinge adds two more, taken from a second
// sub-joint. A null joint or another type gets no rows, and the loops over rows then pass it by.
std::int32_t RowsOf(const ZJoint* j) {
  if (!j) return 0;
  if (j->type == ZJOINT_BALLANDSOCKET || j->type == ZJOINT_LIMITEDBALLANDSOCKET) return 3;
  if (j->type == ZJOINT_LIMITEDHINGE) return 5;
  return 0;
}

// Row r (0..4) of joint j: the sub-joint it belongs to and its axis.
const ZJoint* RowSub(const ZJoint* j, std::int32_t r) { return r < 3 ? j : j + 1; }
// Rows 0, 1 and 2 are axes 0, 1 and 2 of the joint itself; rows 3 and 4 are axes 0 and 1 of the
// next ZJoint in memory. A hinge must therefore be stored with its second sub-joint directly
// behind it.
std::int32_t RowAxis(std::int32_t r) { return r < 3 ? r : r - 3; }

// Null bodies stand for the world and never count as shared, so two joints fixed to the world are
// not coupled through it.
bool Shares(const ZJoint* a, const ZJoint* b) {
  if (!a || !b) return false;
  auto same = [](const ZBody* x, const ZBody* y) { return x && x == y; };
  return same(a->body1, b->body1) || same(a->body1, b->body2) || same(a->body2, b->body1) ||
         same(a->body2, b->body2);
}

// The compressed span of joint j's rows: from the first row of the first joint
// sharing a body with it (itself included) to the row after the last one.
void Span(ZJoint* const* joints, std::int32_t count, std::int32_t j, std::int32_t row, std::int32_t* first,
          std::int32_t* end) {
  // For three ball joints in a chain, joint 0 shares a body with joint 1 only and spans rows 0 to
  // 6, while joint 1 spans 0 to 9. The span is one unbroken range, so rows of unrelated joints in
  // between are stored too.
  std::int32_t lo = -1, hi = -1;
  for (std::int32_t k = 0, r = 0; k < count; r += RowsOf(joints[k]), ++k) {
    if (k != j && !Shares(joints[j], joints[k])) continue;
    if (lo < 0) lo = r;
    hi = r + RowsOf(joints[k]);
  }
  *first = lo < 0 ? row : lo;
  *end = hi < 0 ? row : hi;
}

// Gives a reference to an entry in either layout, for reading and writing. In the compressed one,
// a row with offset 3 and length 6 stores columns 3 to 8: column 7 is its element 4, and column 2
// lies outside.
float& Element(ZFastConstraintSet* s, std::int32_t r, std::int32_t c) {
  static float sink;
  if (!(s->flags & kCompressed)) return s->matrix[r * s->rowStride + c];
  const std::int32_t off = c - s->cmpRowOffset[r];
  if (off < 0 || off >= s->cmpRowLength[r]) {
    // Entries outside the span read as zero, and writes to them are dropped. The reset on each
    // call keeps an earlier dropped write from being read back.
    sink = 0.0f;
    return sink;
  }
  return s->matrix[s->cmpRowStart[r] + off];
}

// Effective-mass entry of two rows a and b on one body B:
// sa sb [m' (ua.ub) + ub . (pb x I'(ua x pa))], I'(ua x pa) taken once a row.
ZVector Lever(const ZJoint* sub, const ZBody* b) { return sub->body1 == b ? sub->world1Offset : sub->world2Offset; }

// InverseInertiaApply with the body's kind of tensor looked up once for all
// the rows of a block (the look-up goes through the body's geometry).
struct Inertia {
  // Keeps the kind of tensor found at construction, so an object should be used for one block and
  // not kept across a change of the body's geometry. For the constant kind a single element scales
  // the vector.
  explicit Inertia(const ZBody* b) : body(b), constant(MoiConstant(b)) {}
  ZVector operator()(const ZVector& v) const {
    return constant ? Scale(v, body->worldInverseInertia.m[0][0]) : Rotate(body->worldInverseInertia, v);
  }
  const ZBody* body;
  bool constant;
};

// Fills the entries between the rows of joints J and K, together with their mirror entries. Each
// entry tells how much a unit push along one row changes the relative motion along the other. Some
// calls return without writing because the call with J and K swapped does the work, so callers
// must pass both orders.
void BuildBlock(ZFastConstraintSet* s, std::int32_t J, std::int32_t K) {
  const ZJoint* jj = s->joints[J];
  const ZJoint* kk = s->joints[K];
  const std::int32_t nj = RowsOf(jj), nk = RowsOf(kk);
  if (!nj || !nk) return;
  const std::int32_t r0 = s->jointRowStart[J], c0 = s->jointRowStart[K];
  float block[5][5] = {};
  bool computed = true;
  if (J == K) {
    // The turn each row's unit push gives each body, once a row rather than once an entry.
    ZVector turn[2][5];
    const ZBody* bodies[2] = {jj->body1, jj->body2};
    for (int k = 0; k < 2; ++k) {
      if (!bodies[k]) continue;
      const Inertia inertia(bodies[k]);
      for (std::int32_t a = 0; a < nj; ++a) {
        const ZJoint* sa = RowSub(jj, a);
        turn[k][a] = inertia(Cross(sa->worldAxes[RowAxis(a)], Lever(sa, bodies[k])));
      }
    }
    // The joint's two inverse masses, once a block (each is looked up through the body's geometry).
    const float massSum = InverseMass(jj->body1) + InverseMass(jj->body2);
    for (std::int32_t a = 0; a < nj; ++a)
      for (std::int32_t b = 0; b < nj; ++b) {
        const ZJoint* sa = RowSub(jj, a);
        const ZJoint* sb = RowSub(jj, b);
        const ZVector ua = sa->worldAxes[RowAxis(a)], ub = sb->worldAxes[RowAxis(b)];
        float v = 0.0f;
        for (int k = 0; k < 2; ++k) {
          if (!bodies[k]) continue;
          v += Dot(ub, Cross(Lever(sb, bodies[k]), turn[k][a]));
        }
        // Mass couples two rows only as far as their axes point the same way. The axes of one
        // sub-joint are taken as perpendicular, so besides the diagonal only rows 0 with 3 and 1
        // with 4 get a mass part, weighted by the dot product of their axes.
        const bool massTerm = a == b || (a == 0 && b == 3) || (a == 3 && b == 0) || (a == 1 && b == 4) ||
                              (a == 4 && b == 1);
        if (massTerm) v += massSum * (a == b ? 1.0f : Dot(ua, ub));
        block[a][b] = v;
      }
  } else {
    const ZBody* shared = nullptr;
    float sign = 1.0f;
    if (kk->body1 && kk->body1 == jj->body1) {
      if (K > J) return;  // siblings: the later joint's call computes it
      shared = jj->body1;
      sign = 1.0f;
    } else if (kk->body1 && kk->body1 == jj->body2) {
      shared = jj->body2;
      // The shared body is body2 of one joint and body1 of the other. A push is added to body2 and
      // taken from body1, so the two joints act on this body in opposite senses.
      sign = -1.0f;
    } else if (kk->body2 && kk->body2 == jj->body1) {
      // The swapped call meets the case above and writes both halves.
      return;
    } else {
      computed = false;
    }
    if (computed) {
      const float sharedMass = InverseMass(shared);
      const Inertia inertia(shared);
      for (std::int32_t a = 0; a < nj; ++a) {
        const ZJoint* sa = RowSub(jj, a);
        const ZVector ua = sa->worldAxes[RowAxis(a)];
        const ZVector turn = inertia(Cross(ua, Lever(sa, shared)));
        for (std::int32_t b = 0; b < nk; ++b) {
          const ZJoint* sb = RowSub(kk, b);
          const ZVector ub = sb->worldAxes[RowAxis(b)];
          block[a][b] = sign * (Dot(ub, Cross(Lever(sb, shared), turn)) + sharedMass * Dot(ua, ub));
        }
      }
    } else if (s->flags & kCompressed) {
      // Unrelated joints need no zeros written in the compressed form: their entries lie outside
      // the span or are still zero from the allocation. The full form goes on and writes the zero
      // block.
      return;
    }
  }
  for (std::int32_t a = 0; a < nj; ++a)
    for (std::int32_t b = 0; b < nk; ++b) {
      Element(s, r0 + a, c0 + b) = block[a][b];
      // Mirrors the entry, which keeps the matrix symmetric although a pair of joints is computed
      // in one order only.
      Element(s, c0 + b, r0 + a) = block[a][b];
    }
}

// Velocity of the anchor on body 1 less that on body 2, with the world at rest. The cross products
// here, in ForcePair and in BuildBlock share one order of arguments; swapping it in one place
// would turn the sign of the correction.
ZVector RelVelocity(const ZJoint* j) {
  ZVector v = Vec(0.0f, 0.0f, 0.0f);
  if (j->body1) v = Add(j->body1->velocity, Cross(j->world1Offset, j->body1->angularVelocity));
  if (j->body2) v = zphys::Sub(v, Add(j->body2->velocity, Cross(j->world2Offset, j->body2->angularVelocity)));
  return v;
}

// The same difference for accelerations, from the forces and torques gathered so far. A force
// missing from the bodies at this point is not countered by the solve.
ZVector RelAcceleration(const ZJoint* j) {
  auto of = [](const ZBody* b, const ZVector& r) {
    return Add(Scale(b->force, InverseMass(b)), Cross(r, InverseInertiaApply(b, b->torque)));
  };
  ZVector a = Vec(0.0f, 0.0f, 0.0f);
  if (j->body1) a = of(j->body1, j->world1Offset);
  if (j->body2) a = zphys::Sub(a, of(j->body2, j->world2Offset));
  return a;
}

// Takes the force from body1 and adds it to body2, with the torque of each about its own centre.
// That sign is what lets the solved force cancel the positive difference from RelAcceleration.
void ForcePair(ZJoint* j, const ZVector& f) {
  if (j->body1) {
    SubFrom(&j->body1->force, f);
    SubFrom(&j->body1->torque, Cross(f, j->world1Offset));
  }
  if (j->body2) {
    AddTo(&j->body2->force, f);
    AddTo(&j->body2->torque, Cross(f, j->world2Offset));
  }
}

// Changes the velocities at once, unlike ForcePair, which only adds to the gathered force and
// torque.
void ImpulsePair(ZJoint* j, const ZVector& p) {
  if (j->body1) {
    SubFrom(&j->body1->velocity, Scale(p, InverseMass(j->body1)));
    SubFrom(&j->body1->angularVelocity, InverseInertiaApply(j->body1, Cross(p, j->world1Offset)));
  }
  if (j->body2) {
    AddTo(&j->body2->velocity, Scale(p, InverseMass(j->body2)));
    AddTo(&j->body2->angularVelocity, InverseInertiaApply(j->body2, Cross(p, j->world2Offset)));
  }
}

void SolveRows(ZFastConstraintSet* s, const float* b, float* x) {
  const std::int32_t n = s->rowCount;
  // The diagonal is moved out only once after each refill. A second pass would read the zeros left
  // by the first and set every inverse to 0, so the impulse solve relies on this flag to reuse the
  // result of the force solve.
  if (!(s->flags & kInverted)) {
    for (std::int32_t r = 0; r < n; ++r) {
      float& d = Element(s, r, r);
      // A row with a zero diagonal gets an inverse of 0, so its result stays 0 instead of dividing
      // by zero.
      s->inverseDiagonal[r] = d != 0.0f ? 1.0f / d : 0.0f;
      // With the diagonal cleared, the sweeps can subtract the whole row without skipping the
      // row's own value.
      d = 0.0f;
    }
    s->flags |= kInverted;
  }
  // The sweeps start from the last solve's values, not from b / diagonal: a
  // limb on a long lever is coupled so strongly to its neighbours that seven
  // sweeps from scratch leave much of the answer out, and a rag doll lying on
  // the ground then holds its joints apart for good. From the last values the
  // sweeps of successive steps add up while the load changes slowly.
  for (int sweep = 0; sweep < 7; ++sweep) {
    // Each row uses the values already updated in this sweep. With diagonal 2, coupling 1, b = (3,
    // 3) and a start from 0, the first sweep gives 1.5 and 0.75, the second 1.125 and 0.9375,
    // closing in on (1, 1).
    for (std::int32_t r = 0; r < n; ++r) {
      float sum = b[r];
      if (s->flags & kCompressed) {
        const float* row = s->matrix + s->cmpRowStart[r];
        const std::int32_t off = s->cmpRowOffset[r];
        for (std::int32_t k = 0; k < s->cmpRowLength[r]; ++k) sum -= row[k] * x[off + k];
      } else {
        const float* row = s->matrix + r * s->rowStride;
        for (std::int32_t c = 0; c < n; ++c) sum -= row[c] * x[c];
      }
      x[r] = sum * s->inverseDiagonal[r];
    }
  }
}

}  // namespace

float zFastConstraintElement(const ZFastConstraintSet* set, std::int32_t r, std::int32_t c) {
  return Element(const_cast<ZFastConstraintSet*>(set), r, c);
}

// Builds a set in the caller's record, or in a new one when set is null. It returns null when the
// set is refused or memory runs out, and then frees only a record it allocated itself.
ZFastConstraintSet* zJointNoofConstraints(ZFastConstraintSet* set, ZJoint** joints, std::int32_t count,
                                          std::uint32_t flags, std::uint32_t userValue) {
  std::uint32_t own = 0;
  if (!set) {
    set = static_cast<ZFastConstraintSet*>(Alloc(sizeof(ZFastConstraintSet), __FILE__, __LINE__));
    if (!set) return nullptr;
    own = kHeapRecord;
  }
  std::memset(static_cast<void*>(set), 0, sizeof *set);
  set->userValue = userValue;
  // Only the compressed bit is taken from the caller. The ownership bit comes from own alone, so a
  // caller's flags cannot make the delete function free a record that is not on the heap.
  set->flags = (flags & kCompressed) | own;
  set->joints = joints;
  set->jointCount = count;
  // Rows, pairs and the work block are counted wide. A group too large for
  // the heap to hold, or whose full matrix a 32-bit index could not cross
  // (the row tables and the solve index in 32 bits), is refused rather than
  // cut short.
  auto refuse = [&](const char* why, std::uint64_t amount) -> ZFastConstraintSet* {
    zkPrintError("zJointNoofConstraints: *** ERROR *** %d joints: %s (%llu); no constraint set is built\n", count, why,
                 static_cast<unsigned long long>(amount));
    if (own) zkHeapFree(set);
    return nullptr;
  };
  if (count > kMostRows) return refuse("too many joints", static_cast<std::uint64_t>(count));
  std::int64_t rows = 0;
  for (std::int32_t i = 0; i < count; ++i) {
    const std::int32_t r = RowsOf(joints[i]);
    if (!joints[i]) zkPrintError("zJointNoofConstraints: *** WARNING *** joint %d is missing; it gets no rows\n", i);
    else if (!r) zkPrintf("zJointNoofConstraints: unhandled joint type! %d\n", joints[i]->type);
    else if (!joints[i]->body1 || !joints[i]->body2 || !InverseMass(joints[i]->body1) || !InverseMass(joints[i]->body2))
      zkPrintError("zJointNoofConstraints: *** WARNING *** joint %d does not join two moving bodies; its rows "
                   "may hold nothing\n",
                   i);
    // The warnings above do not drop a joint: one of a handled type keeps its rows even when a
    // body is missing.
    rows += r;
  }
  if (rows > kMostRows) return refuse("too many rows", static_cast<std::uint64_t>(rows));
  const std::int32_t n = static_cast<std::int32_t>(rows);
  set->rowCount = set->rowStride = n;
  std::int64_t pairs = 0;
  for (std::int32_t k = 0; k < count; ++k)
    for (std::int32_t l = k + 1; l < count; ++l) {
      const ZJoint* a = joints[k];
      const ZJoint* b = joints[l];
      if (!a || !b) continue;
      // Joints with the same body1 are not listed as pairs. Their common block is filled by
      // zcFastConstraintSetRebuild and not by zcFastConstraintSetUpdate. The filling loop further
      // down must apply the same tests, or it would write past the room counted here.
      if (a->body1 && a->body1 == b->body1) continue;
      if ((a->body1 && a->body1 == b->body2) || (a->body2 && a->body2 == b->body1)) ++pairs;
    }
  // Spans of the compressed rows.
  std::uint64_t matrix = static_cast<std::uint64_t>(n) * static_cast<std::uint64_t>(n);
  const bool compressed = (flags & kCompressed) != 0;
  // Each joint needs its rows times its span. A chain of three ball joints takes 3x6 + 3x9 + 3x6 =
  // 63 words instead of the full 9x9 = 81.
  if (compressed) {
    matrix = 0;
    for (std::int32_t j = 0, row = 0; j < count; row += RowsOf(joints[j]), ++j) {
      std::int32_t first, end;
      Span(joints, count, j, row, &first, &end);
      matrix += static_cast<std::uint64_t>(RowsOf(joints[j])) * static_cast<std::uint64_t>(end - first);
    }
  }
  // jointRowStart holds an entry a joint: joints without rows (types the set
  // does not solve) still take one, so it needs the larger of rows and joints.
  const std::uint64_t starts = static_cast<std::uint64_t>(n > count ? n : count);
  // Must cover every array carved out below, so a new array needs its words added here. Two
  // chained ball joints in full form give 36 + 30 + 6 + 2 + 6 = 80 words, and with the 16 extra
  // bytes a block of 336.
  const std::uint64_t words = matrix + 5u * static_cast<std::uint64_t>(n) + starts +
                              2u * static_cast<std::uint64_t>(pairs) +
                              (compressed ? 4u * static_cast<std::uint64_t>(n) : 0u) + static_cast<std::uint64_t>(n);
  const std::uint64_t rounded = (words + 3) & ~std::uint64_t{3};
  const std::uint64_t bytes = rounded * 4 + 16;
  if (bytes > kLargestBlock) return refuse("a work block of more bytes than the heap can give", bytes);
  set->pairCount = static_cast<std::int32_t>(pairs);
  auto* block = static_cast<float*>(zkHeapAllocDebug(static_cast<unsigned int>(bytes), __FILE__, __LINE__,
                                                     kHeapFlags, zkHeapGetOwner()));
  if (!block) {
    if (own) zkHeapFree(set);
    return nullptr;
  }
  // The zeros matter beyond tidiness: the force and impulse arrays are the starting values of the
  // first solve, and entries that BuildBlock leaves alone must read as 0.
  std::memset(block, 0, bytes);
  set->block = block;
  // The floats come first and the integer tables follow. Both are four bytes wide, so they can
  // share one block counted in words.
  float* at = block;
  set->matrix = at;
  at += matrix;
  set->accelerationRhs = at;
  at += n;
  set->velocityRhs = at;
  at += n;
  set->force = at;
  at += n;
  set->impulse = at;
  at += n;
  set->inverseDiagonal = at;
  at += n;
  auto* ints = reinterpret_cast<std::int32_t*>(at);
  set->jointRowStart = ints;
  ints += n > count ? n : count;
  set->pairs = ints;
  ints += 2 * pairs;
  if (compressed) {
    set->cmpRowStart = ints;
    ints += n;
    set->cmpRowLength = ints;
    ints += n;
    set->cmpRowOffset = ints;
    ints += n;
    set->uncmpRowStart = ints;
  }
  // Running sum of the rows: a hinge, a ball joint and a hinge start at rows 0, 5 and 8. A joint
  // without rows gets the same start as the one after it.
  for (std::int32_t j = 0, r = 0; j < count; ++j) {
    set->jointRowStart[j] = r;
    r += RowsOf(joints[j]);
  }
  std::int32_t p = 0;
  for (std::int32_t k = 0; k < count; ++k)
    for (std::int32_t l = k + 1; l < count; ++l) {
      const ZJoint* a = joints[k];
      const ZJoint* b = joints[l];
      if (!a || !b) continue;
      if (a->body1 && a->body1 == b->body1) continue;
      if (a->body1 && a->body1 == b->body2) {
        // A pair is stored with the joint that ends at the shared body first and the one that
        // starts there second. That is the order in which BuildBlock computes the block.
        set->pairs[2 * p] = l;
        set->pairs[2 * p + 1] = k;
        ++p;
      } else if (a->body2 && a->body2 == b->body1) {
        set->pairs[2 * p] = k;
        set->pairs[2 * p + 1] = l;
        ++p;
      }
    }
  if (compressed) {
    std::int32_t running = 0;
    for (std::int32_t j = 0; j < count; ++j) {
      std::int32_t first, end;
      Span(joints, count, j, set->jointRowStart[j], &first, &end);
      // The rows of one joint have the same offset and length and lie one after the other in the
      // compressed matrix. uncmpRowStart is the place of the same first element in the full matrix
      // and is not used by the solve.
      for (std::int32_t a = 0; a < RowsOf(joints[j]); ++a) {
        const std::int32_t r = set->jointRowStart[j] + a;
        set->cmpRowOffset[r] = first;
        set->cmpRowLength[r] = end - first;
        set->cmpRowStart[r] = running;
        set->uncmpRowStart[r] = first + r * n;
        running += set->cmpRowLength[r];
      }
    }
  }
  zcFastConstraintSetRebuild(set);
  return set;
}

// Computes every block in both orders, including those between joints with a common body1.
// Clearing the flag makes the next solve take the inverses from the new diagonal.
void zcFastConstraintSetRebuild(ZFastConstraintSet* s) {
  for (std::int32_t l = 0; l < s->jointCount; ++l)
    for (std::int32_t m = 0; m < s->jointCount; ++m) BuildBlock(s, l, m);
  s->flags &= ~kInverted;
}

// The cheaper refresh made before each solve: the diagonal blocks and the listed pairs. The
// diagonal blocks have to be rewritten, since the last solve left zeros on the diagonal.
void zcFastConstraintSetUpdate(ZFastConstraintSet* s) {
  for (std::int32_t j = 0; j < s->jointCount; ++j) BuildBlock(s, j, j);
  for (std::int32_t p = 0; p < s->pairCount; ++p) {
    BuildBlock(s, s->pairs[2 * p], s->pairs[2 * p + 1]);
    BuildBlock(s, s->pairs[2 * p + 1], s->pairs[2 * p]);
  }
  s->flags &= ~kInverted;
}

// Solves for forces first and impulses second on the same matrix. In both stages the right-hand
// side is complete before any result is applied; applying one joint early would change its
// neighbours' values, although the matrix already accounts for that coupling.
void zcFastConstraintSetSolve(ZFastConstraintSet* s) {
  if (s->rowCount == 0) return;
  zcFastConstraintSetUpdate(s);
  for (std::int32_t j = 0; j < s->jointCount; ++j) {
    const ZJoint* joint = s->joints[j];
    const std::int32_t rows = RowsOf(joint), r0 = s->jointRowStart[j];
    for (std::int32_t a = 0; a < rows; ++a) {
      const ZJoint* sub = RowSub(joint, a);
      s->accelerationRhs[r0 + a] = Dot(RelAcceleration(sub), sub->worldAxes[RowAxis(a)]);
    }
  }
  SolveRows(s, s->accelerationRhs, s->force);
  for (std::int32_t j = 0; j < s->jointCount; ++j) {
    ZJoint* joint = s->joints[j];
    const std::int32_t rows = RowsOf(joint), r0 = s->jointRowStart[j];
    if (!rows) continue;
    ZVector F = Vec(0.0f, 0.0f, 0.0f);
    for (int k = 0; k < 3; ++k) F = Add(F, Scale(joint->worldAxes[k], s->force[r0 + k]));
    joint->storedForce = Vec(s->force[r0], s->force[r0 + 1], s->force[r0 + 2]);
    ForcePair(joint, F);
    // The two extra rows act at the second sub-joint's own anchor, so they are applied through it
    // and stored there, with 0 in the unused third place.
    if (rows == 5) {
      ZJoint* second = joint + 1;
      const ZVector F2 =
          Add(Scale(second->worldAxes[0], s->force[r0 + 3]), Scale(second->worldAxes[1], s->force[r0 + 4]));
      second->storedForce = Vec(s->force[r0 + 3], s->force[r0 + 4], 0.0f);
      ForcePair(second, F2);
    }
  }
  for (std::int32_t j = 0; j < s->jointCount; ++j) {
    const ZJoint* joint = s->joints[j];
    const std::int32_t rows = RowsOf(joint), r0 = s->jointRowStart[j];
    for (std::int32_t a = 0; a < rows; ++a) {
      const ZJoint* sub = RowSub(joint, a);
      const std::int32_t k = RowAxis(a);
      // Besides stopping the relative velocity, the impulse works off the recorded gap. With a
      // velocity of 0.3 along the axis and a distance of 0.1, the right-hand side is 0.3 - 0.2 =
      // 0.1.
      s->velocityRhs[r0 + a] = Dot(RelVelocity(sub), sub->worldAxes[k]) - 2.0f * sub->distance[k];
    }
  }
  SolveRows(s, s->velocityRhs, s->impulse);
  for (std::int32_t j = 0; j < s->jointCount; ++j) {
    ZJoint* joint = s->joints[j];
    const std::int32_t rows = RowsOf(joint), r0 = s->jointRowStart[j];
    if (!rows) continue;
    ZVector P = Vec(0.0f, 0.0f, 0.0f);
    for (int k = 0; k < 3; ++k) P = Add(P, Scale(joint->worldAxes[k], s->impulse[r0 + k]));
    joint->storedImpulse = Vec(s->impulse[r0], s->impulse[r0 + 1], s->impulse[r0 + 2]);
    ImpulsePair(joint, P);
    if (rows == 5) {
      ZJoint* second = joint + 1;
      const ZVector P2 =
          Add(Scale(second->worldAxes[0], s->impulse[r0 + 3]), Scale(second->worldAxes[1], s->impulse[r0 + 4]));
      second->storedImpulse = Vec(s->impulse[r0 + 3], s->impulse[r0 + 4], 0.0f);
      ImpulsePair(second, P2);
    }
  }
}

// Accepts null. The block pointer is cleared before the record may be freed, so a caller's own
// record is left without a dangling pointer. The joints belong to the caller and stay untouched.
void zcFastConstraintSetDelete(ZFastConstraintSet* s) {
  if (!s) return;
  zkHeapFree(s->block);
  s->block = nullptr;
  if (s->flags & kHeapRecord) zkHeapFree(s);
}

// Each bit of options turns on one part of the output. After a solve the diagonal prints as
// blanks, because SolveRows has moved it into inverseDiagonal.
void zcFastConstraintSetPrint(const ZFastConstraintSet* s, std::uint32_t options) {
  const std::int32_t n = s->rowCount;
  if (options & 0x1) {
    zkPrintf("\n Matrix: \n\n");
    for (std::int32_t r = 0; r < n; ++r) {
      for (std::int32_t c = 0; c < n; ++c) {
        // Dashes mark entries that the compressed form does not store, while blanks mark stored
        // zeros. Both are seven characters wide like the numbers, which keeps the columns in line.
        if ((s->flags & kCompressed) && (c < s->cmpRowOffset[r] || c >= s->cmpRowOffset[r] + s->cmpRowLength[r])) {
          zkPrintf("-------");
          continue;
        }
        const float v = zFastConstraintElement(s, r, c);
        if (v != 0.0f) zkPrintf("%6.2f ", static_cast<double>(v));
        else zkPrintf("       ");
      }
      zkPrintf("\n");
      // The pause comes after every row, so printing a large matrix holds up the calling thread
      // for a noticeable time.
      zkSleep(50);
    }
    zkPrintf("\n Pairs that need to be updated: \n\n");
    for (std::int32_t p = 0; p < s->pairCount; ++p) zkPrintf("%d %d\n", s->pairs[2 * p], s->pairs[2 * p + 1]);
    zkPrintf("\n");
  }
  const struct {
    std::uint32_t bit;
    const char* title;
    const float* values;
  } vectors[] = {{0x2, "\n Acceleration: \n\n", s->accelerationRhs},
                 {0x4, "\n Force: \n\n", s->force},
                 {0x8, "\n Velocity: \n\n", s->velocityRhs},
                 {0x10, "\n Impulse: \n\n", s->impulse}};
  for (const auto& v : vectors) {
    if (!(options & v.bit)) continue;
    zkPrintf("%s", v.title);
    for (std::int32_t r = 0; r < n; ++r) zkPrintf("%8.5f ", static_cast<double>(v.values[r]));
    zkPrintf("\n");
  }
  // These tables exist only in a compressed set. In a full one their pointers are null from the
  // memset, so the flag must be tested as well as the option.
  if ((options & 0x20) && (s->flags & kCompressed)) {
    const struct {
      const char* title;
      const std::int32_t* values;
    } tables[] = {{"\n Cmp Row Starts In Cmp Matrix: \n\n", s->cmpRowStart},
                  {"\n Cmp Row Lengths: \n\n", s->cmpRowLength},
                  {"\n Cmp Row Offsets: \n\n", s->cmpRowOffset},
                  {"\n Cmp Row Starts In UnCmp Matrix: \n\n", s->uncmpRowStart}};
    for (const auto& t : tables) {
      zkPrintf("%s", t.title);
      for (std::int32_t r = 0; r < n; ++r) zkPrintf("%d ", t.values[r]);
      zkPrintf("\n");
    }
  }
}

// An axis-aligned box against planes, boxes and meshes, the reversed cells of
// the row, and the box helpers. The box against an oriented box is the core
// of the oriented box routines too: they carry their pair into a box's frame.
#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/collision/pair_internal.h"
#include "engine/kernel/zkernel.h"

using namespace zcm;
using namespace zcpair;

namespace {

constexpr float kLargest = 3.4028235e38f;

void GrowByMotion(ZVector* box, const ZVector* motion) {
  if (!motion) return;
  for (int axis = 0; axis < 3; ++axis) {
    const float m = Get(*motion, axis);
    if (m < 0.0f)
      Set(box[0], axis, Get(box[0], axis) + m);
    else
      Set(box[1], axis, Get(box[1], axis) + m);
  }
}

// The best separating candidate so far (the interval rule: the smallest
// overlap wins, an equal one keeps the earlier axis).
struct Best {
  float overlap = kLargest;
  ZVector normal{0.0f, 0.0f, 1.0f, 1.0f};
};

ZVector Axis(int i) {
  ZVector v = V(0.0f, 0.0f, 0.0f);
  Set(v, i, 1.0f);
  return v;
}

// The six face axes of an axis-aligned box A (half extents e about k) and
// a turned one (turn m, centre c, at local in its own frame, half extents
// h): entries 0 .. 2, world axis i (its direction in the box's frame,
// back(Axis(i)), in x, y, z); entries 3 .. 5, the box's axis i in the world
// (also in u). With both boxes' spans along each axis, what the interval
// rule makes of them (apart, overlap, a1 <= b1) and whether the direction
// to the contact point is the axis turned round.
struct FaceSpans {
  float x[8], y[8], z[8];
  float overlap[8];
  int separated;  // bit: b1 < a0 or a1 < b0
  int low;        // bit: a1 <= b1
  int flip;       // bit: world axis, a1 < b1; box axis, b1 < a1
};

// The nine edge-against-edge axes of an axis-aligned box (half extents e
// about k) and a turned one (axes u, half extents h about c), in the order
// world axis i, then box axis j (entry 3i + j): each axis Cross(Axis(i), u[j])
// normalised (zero: skipped), with both boxes' spans along it and what the
// interval rule makes of them: whether they part, and their overlap (a1 - b0
// when a1 <= b1, else b1 - a0).
struct EdgeSpans {
  float x[12], y[12], z[12];
  float a0[12], a1[12], b0[12], b1[12];  // a0 and b0: the plain variant's alone
  float overlap[12];
  int zero;       // bit 3i + j: the axis is zero
  int separated;  // bit 3i + j: b1 < a0 or a1 < b0
  int low;        // bit 3i + j: a1 <= b1
};

#if defined(__SSE2__)
void FaceAxes(FaceSpans& out, ZVector* u, const ZShapeAABox* A, const ZMatrix& turn, const ZVector& local,
              const ZVector& h, const ZVector& e, const ZVector& k, const ZVector& c) {
  // Lane i: Axis(i) turned by a row of products, term for term as the
  // turns do it (x m0 + y m1) + z m2, with Axis(i)'s own 1s and 0s.
  const __m128 ex = _mm_setr_ps(1, 0, 0, 0), ey = _mm_setr_ps(0, 1, 0, 0), ez = _mm_setr_ps(0, 0, 1, 0);
  auto row = [&](float m0, float m1, float m2) {
    return _mm_add_ps(_mm_add_ps(_mm_mul_ps(ex, _mm_set1_ps(m0)), _mm_mul_ps(ey, _mm_set1_ps(m1))),
                      _mm_mul_ps(ez, _mm_set1_ps(m2)));
  };
  auto dot = [](__m128 x, __m128 y, __m128 z, const ZVector& b) {
    return _mm_add_ps(_mm_add_ps(_mm_mul_ps(x, _mm_set1_ps(b.x)), _mm_mul_ps(y, _mm_set1_ps(b.y))),
                      _mm_mul_ps(z, _mm_set1_ps(b.z)));
  };
  const __m128 sign = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
  auto size = [&](__m128 x, __m128 y, __m128 z, const ZVector& b) {
    return _mm_add_ps(_mm_add_ps(_mm_and_ps(_mm_mul_ps(x, _mm_set1_ps(b.x)), sign),
                                 _mm_and_ps(_mm_mul_ps(y, _mm_set1_ps(b.y)), sign)),
                      _mm_and_ps(_mm_mul_ps(z, _mm_set1_ps(b.z)), sign));
  };
  const ZMatrix& m = turn;
  // Lane i: world axis i in the box's frame (the turn undone) in ix, iy,
  // iz, the turn's rows, and the box's axis i in the world in ux, uy, uz,
  // its columns.
  __m128 ix = _mm_loadu_ps(m.m[0]), iy = _mm_loadu_ps(m.m[1]), iz = _mm_loadu_ps(m.m[2]);
  __m128 ux, uy, uz;
  // Where every entry is a number other than zero, the products with
  // Axis(i)'s 0s are signed zeros, which leave the one product with its 1,
  // the entry itself, as it stands: the rows and columns are the entries.
  auto plain = [&](__m128 r) {
    return _mm_and_ps(_mm_cmpneq_ps(r, _mm_setzero_ps()), _mm_cmplt_ps(_mm_and_ps(r, sign), _mm_set1_ps(INFINITY)));
  };
  if ((_mm_movemask_ps(_mm_and_ps(plain(ix), _mm_and_ps(plain(iy), plain(iz)))) & 7) == 7) {
    ux = ix, uy = iy, uz = iz;
    __m128 pad = _mm_setzero_ps();
    _MM_TRANSPOSE4_PS(ux, uy, uz, pad);
  } else {
    ix = row(m.m[0][0], m.m[0][1], m.m[0][2]), iy = row(m.m[1][0], m.m[1][1], m.m[1][2]);
    iz = row(m.m[2][0], m.m[2][1], m.m[2][2]);
    ux = row(m.m[0][0], m.m[1][0], m.m[2][0]), uy = row(m.m[0][1], m.m[1][1], m.m[2][1]);
    uz = row(m.m[0][2], m.m[1][2], m.m[2][2]);
  }
  // The box's spans along the world axes.
  const __m128 mW = dot(ix, iy, iz, local), rW = size(ix, iy, iz, h);
  const __m128 a0W = _mm_loadu_ps(&A->minimum.x), a1W = _mm_loadu_ps(&A->maximum.x);
  const __m128 b0W = _mm_sub_ps(mW, rW), b1W = _mm_add_ps(mW, rW);
  // A's spans along the box's axes.
  const __m128 mA = dot(ux, uy, uz, k), rA = size(ux, uy, uz, e);
  const __m128 mB = dot(ux, uy, uz, c), rB = _mm_loadu_ps(&h.x);
  const __m128 a0U = _mm_sub_ps(mA, rA), a1U = _mm_add_ps(mA, rA);
  const __m128 b0U = _mm_sub_ps(mB, rB), b1U = _mm_add_ps(mB, rB);
  // The world axes' entries first: the box's stores overwrite their padding.
  _mm_storeu_ps(out.x, ix);
  _mm_storeu_ps(out.y, iy);
  _mm_storeu_ps(out.z, iz);
  _mm_storeu_ps(out.x + 3, ux);
  _mm_storeu_ps(out.y + 3, uy);
  _mm_storeu_ps(out.z + 3, uz);
  auto apart = [](__m128 a0, __m128 a1, __m128 b0, __m128 b1) {
    return _mm_movemask_ps(_mm_or_ps(_mm_cmplt_ps(b1, a0), _mm_cmplt_ps(a1, b0))) & 7;
  };
  auto overlap = [](__m128 low, __m128 a0, __m128 a1, __m128 b0, __m128 b1) {
    return _mm_or_ps(_mm_and_ps(low, _mm_sub_ps(a1, b0)), _mm_andnot_ps(low, _mm_sub_ps(b1, a0)));
  };
  const __m128 lowW = _mm_cmple_ps(a1W, b1W), lowU = _mm_cmple_ps(a1U, b1U);
  _mm_storeu_ps(out.overlap, overlap(lowW, a0W, a1W, b0W, b1W));
  _mm_storeu_ps(out.overlap + 3, overlap(lowU, a0U, a1U, b0U, b1U));
  out.separated = apart(a0W, a1W, b0W, b1W) | apart(a0U, a1U, b0U, b1U) << 3;
  out.low = (_mm_movemask_ps(lowW) & 7) | (_mm_movemask_ps(lowU) & 7) << 3;
  out.flip = (_mm_movemask_ps(_mm_cmplt_ps(a1W, b1W)) & 7) | (_mm_movemask_ps(_mm_cmplt_ps(b1U, a1U)) & 7) << 3;
  // u[i]: (x, y, z, 1), as a turn gives it.
  __m128 r0 = ux, r1 = uy, r2 = uz, r3 = _mm_set1_ps(1.0f);
  _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
  _mm_storeu_ps(&u[0].x, r0);
  _mm_storeu_ps(&u[1].x, r1);
  _mm_storeu_ps(&u[2].x, r2);
}

void EdgeAxes(EdgeSpans& out, const ZVector& e, const ZVector& k, const ZVector& c, const ZVector* u,
              const ZVector& h) {
  // Lanes: box axis j of one world axis i (entries 3i .. 3i + 2; the fourth
  // lane is padding, its store overwritten by the next world axis or, for
  // the last, left in entry 9, which every reader masks out).
  // The box's axes as columns: lane j of ux holds u[j].x, and so on.
  __m128 ux = _mm_loadu_ps(&u[0].x), uy = _mm_loadu_ps(&u[1].x), uz = _mm_loadu_ps(&u[2].x),
         pad = _mm_setzero_ps();
  _MM_TRANSPOSE4_PS(ux, uy, uz, pad);
  out.zero = out.separated = out.low = 0;
  const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps(1.0f), smallest = _mm_set1_ps(ZMATH_SMALLEST);
  const __m128 sign = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
  auto abs = [&](__m128 v) { return _mm_and_ps(v, sign); };
  auto dot = [](__m128 x, __m128 y, __m128 z, float bx, float by, float bz) {
    return _mm_add_ps(_mm_add_ps(_mm_mul_ps(x, _mm_set1_ps(bx)), _mm_mul_ps(y, _mm_set1_ps(by))),
                      _mm_mul_ps(z, _mm_set1_ps(bz)));
  };
  // Cross(Axis(i), u[j]) term for term: of the products, those with a 1 of
  // the world axis are u's own coordinates, those with a 0 are 0 x u (a
  // signed zero, or not a number), shared by the three world axes.
  const __m128 zx = _mm_mul_ps(zero, ux), zy = _mm_mul_ps(zero, uy), zz = _mm_mul_ps(zero, uz);
  const __m128 crossX[3] = {_mm_sub_ps(zz, zy), _mm_sub_ps(uz, zy), _mm_sub_ps(zz, uy)};
  const __m128 crossY[3] = {_mm_sub_ps(zx, uz), _mm_sub_ps(zx, zz), _mm_sub_ps(ux, zz)};
  const __m128 crossZ[3] = {_mm_sub_ps(uy, zx), _mm_sub_ps(zy, ux), _mm_sub_ps(zy, zx)};
#pragma GCC unroll 3
  for (int i = 0; i < 3; ++i) {
    const int g = 3 * i;
    const __m128 rx = crossX[i], ry = crossY[i], rz = crossZ[i];
    const __m128 isZero =
        _mm_and_ps(_mm_cmpeq_ps(rx, zero), _mm_and_ps(_mm_cmpeq_ps(ry, zero), _mm_cmpeq_ps(rz, zero)));
    // Normalise: a squared length below the smallest (or not a number) gives the zero axis.
    const __m128 q = _mm_add_ps(_mm_add_ps(_mm_mul_ps(rx, rx), _mm_mul_ps(ry, ry)), _mm_mul_ps(rz, rz));
    const __m128 keep = _mm_cmpge_ps(q, smallest);
    const __m128 f = _mm_div_ps(one, _mm_sqrt_ps(q));
    const __m128 nx = _mm_and_ps(keep, _mm_mul_ps(rx, f)), ny = _mm_and_ps(keep, _mm_mul_ps(ry, f)),
                 nz = _mm_and_ps(keep, _mm_mul_ps(rz, f));
    _mm_storeu_ps(out.x + g, nx);
    _mm_storeu_ps(out.y + g, ny);
    _mm_storeu_ps(out.z + g, nz);
    const __m128 mA = dot(nx, ny, nz, k.x, k.y, k.z);
    const __m128 rA = _mm_add_ps(_mm_add_ps(abs(_mm_mul_ps(nx, _mm_set1_ps(e.x))), abs(_mm_mul_ps(ny, _mm_set1_ps(e.y)))),
                                 abs(_mm_mul_ps(nz, _mm_set1_ps(e.z))));
    const __m128 mB = dot(nx, ny, nz, c.x, c.y, c.z);
    const __m128 rB = _mm_add_ps(
        _mm_add_ps(_mm_mul_ps(abs(dot(nx, ny, nz, u[0].x, u[0].y, u[0].z)), _mm_set1_ps(h.x)),
                   _mm_mul_ps(abs(dot(nx, ny, nz, u[1].x, u[1].y, u[1].z)), _mm_set1_ps(h.y))),
        _mm_mul_ps(abs(dot(nx, ny, nz, u[2].x, u[2].y, u[2].z)), _mm_set1_ps(h.z)));
    const __m128 a0 = _mm_sub_ps(mA, rA), a1 = _mm_add_ps(mA, rA);
    const __m128 b0 = _mm_sub_ps(mB, rB), b1 = _mm_add_ps(mB, rB);
    _mm_storeu_ps(out.a1 + g, a1);
    _mm_storeu_ps(out.b1 + g, b1);
    out.zero |= (_mm_movemask_ps(isZero) & 7) << g;
    out.separated |= (_mm_movemask_ps(_mm_or_ps(_mm_cmplt_ps(b1, a0), _mm_cmplt_ps(a1, b0))) & 7) << g;
    const __m128 low = _mm_cmple_ps(a1, b1);
    out.low |= (_mm_movemask_ps(low) & 7) << g;
    _mm_storeu_ps(out.overlap + g,
                  _mm_or_ps(_mm_and_ps(low, _mm_sub_ps(a1, b0)), _mm_andnot_ps(low, _mm_sub_ps(b1, a0))));
  }
}
#else
void FaceAxes(FaceSpans& out, ZVector* u, const ZShapeAABox* A, const ZMatrix& m, const ZVector& local,
              const ZVector& h, const ZVector& e, const ZVector& k, const ZVector& c) {
  out.separated = out.low = out.flip = 0;
  auto put = [&](int at, const ZVector& dir, float a0, float a1, float b0, float b1, bool flip) {
    out.x[at] = dir.x;
    out.y[at] = dir.y;
    out.z[at] = dir.z;
    if (b1 < a0 || a1 < b0) out.separated |= 1 << at;
    if (a1 <= b1) out.low |= 1 << at;
    if (flip) out.flip |= 1 << at;
    out.overlap[at] = a1 <= b1 ? a1 - b0 : b1 - a0;
  };
  for (int i = 0; i < 3; ++i) {
    const ZVector a = Axis(i);
    const ZVector inBox = V(a.x * m.m[0][0] + a.y * m.m[0][1] + a.z * m.m[0][2],
                            a.x * m.m[1][0] + a.y * m.m[1][1] + a.z * m.m[1][2],
                            a.x * m.m[2][0] + a.y * m.m[2][1] + a.z * m.m[2][2]);
    const float mW = Dot(inBox, local);
    const float rW = std::fabs(inBox.x * h.x) + std::fabs(inBox.y * h.y) + std::fabs(inBox.z * h.z);
    const float a0 = Get(A->minimum, i), a1 = Get(A->maximum, i);
    put(i, inBox, a0, a1, mW - rW, mW + rW, a1 < mW + rW);
  }
  for (int i = 0; i < 3; ++i) {
    const ZVector a = Axis(i);
    u[i] = V(a.x * m.m[0][0] + a.y * m.m[1][0] + a.z * m.m[2][0], a.x * m.m[0][1] + a.y * m.m[1][1] + a.z * m.m[2][1],
             a.x * m.m[0][2] + a.y * m.m[1][2] + a.z * m.m[2][2]);
    const float mA = Dot(u[i], k);
    const float rA = std::fabs(u[i].x * e.x) + std::fabs(u[i].y * e.y) + std::fabs(u[i].z * e.z);
    const float mB = Dot(u[i], c), rB = Get(h, i);
    put(3 + i, u[i], mA - rA, mA + rA, mB - rB, mB + rB, mB + rB < mA + rA);
  }
}

// Normalise, and the spans as the routine's own projections work them out.
void EdgeAxes(EdgeSpans& out, const ZVector& e, const ZVector& k, const ZVector& c, const ZVector* u,
              const ZVector& h) {
  out.zero = out.separated = out.low = 0;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      const int at = 3 * i + j;
      const ZVector raw = Cross(Axis(i), u[j]);
      if (raw.x == 0.0f && raw.y == 0.0f && raw.z == 0.0f) out.zero |= 1 << at;
      const ZVector axis = Normalise(raw);
      out.x[at] = axis.x;
      out.y[at] = axis.y;
      out.z[at] = axis.z;
      const float mA = Dot(axis, k);
      const float rA = std::fabs(axis.x * e.x) + std::fabs(axis.y * e.y) + std::fabs(axis.z * e.z);
      out.a0[at] = mA - rA;
      out.a1[at] = mA + rA;
      const float mB = Dot(axis, c);
      const float rB = std::fabs(Dot(axis, u[0])) * h.x + std::fabs(Dot(axis, u[1])) * h.y +
                       std::fabs(Dot(axis, u[2])) * h.z;
      out.b0[at] = mB - rB;
      out.b1[at] = mB + rB;
      const float a0 = out.a0[at], a1 = out.a1[at], b0 = out.b0[at], b1 = out.b1[at];
      if (b1 < a0 || a1 < b0) out.separated |= 1 << at;
      if (a1 <= b1) out.low |= 1 << at;
      out.overlap[at] = a1 <= b1 ? a1 - b0 : b1 - a0;
    }
}
#endif

// The entry the interval rule keeps of those set in `valid`, taking them in
// order against the best overlap so far: the first of the least overlaps
// below best (not-a-number ones never win), or -1 when none is below it.
#if defined(__SSE2__)
// N groups of four entries at once: the least, then the first entry equal to it.
template <int N>
int FirstLeast(const float* overlap, int valid, float best) {
  const __m128i bits = _mm_setr_epi32(1, 2, 4, 8);
  const __m128 none = _mm_set1_ps(INFINITY);
  __m128 v[N];
  __m128 least = none;
#pragma GCC unroll 4
  for (int g = 0; g < N; ++g) {
    const __m128 x = _mm_loadu_ps(overlap + 4 * g);
    const __m128i lane = _mm_and_si128(_mm_set1_epi32(valid >> (4 * g)), bits);
    const __m128 keep = _mm_and_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(lane, bits)), _mm_cmpord_ps(x, x));
    v[g] = _mm_or_ps(_mm_and_ps(keep, x), _mm_andnot_ps(keep, none));
    least = _mm_min_ps(least, v[g]);
  }
  least = _mm_min_ps(least, _mm_shuffle_ps(least, least, _MM_SHUFFLE(2, 3, 0, 1)));
  least = _mm_min_ps(least, _mm_shuffle_ps(least, least, _MM_SHUFFLE(1, 0, 3, 2)));
  if (!(_mm_cvtss_f32(least) < best)) return -1;
  int equal = 0;
#pragma GCC unroll 4
  for (int g = 0; g < N; ++g) equal |= _mm_movemask_ps(_mm_cmpeq_ps(v[g], least)) << (4 * g);
  return __builtin_ctz(static_cast<unsigned>(equal & valid));
}
#else
template <int N>
int FirstLeast(const float* overlap, int valid, float best) {
  int at = -1;
  for (int i = 0; i < 4 * N; ++i) {
    if (!((valid >> i) & 1) || !(overlap[i] < best)) continue;
    best = overlap[i];
    at = i;
  }
  return at;
}
#endif

}  // namespace

ZC_REVERSE_ROUTINE(zcCollideAABoxPoint, zcCollidePointAABox, 0, 1)
ZC_REVERSE_ROUTINE(zcCollideAABoxLine, zcCollideLineAABox, 0, 1)
ZC_REVERSE_ROUTINE(zcCollideAABoxTriangle, zcCollideTriangleAABox, 0, 1)

ZC_REVERSE_ROUTINE(zcCollideAABoxCapsule, zcCollideCapsuleAABox, 0, 1)

ZC_REVERSE_ROUTINE(zcCollideAABoxCylinder, zcCollideCylinderAABox, 0, 1)
ZC_REVERSE_ROUTINE(zcCollideAABoxAACapsule, zcCollideAACapsuleAABox, 0, 1)
ZC_REVERSE_ROUTINE(zcCollideAABoxCone, zcCollideConeAABox, 0, 1)

// The upright shapes go to the oriented routines as their unturned records.
int zcCollideAABoxAACylinder(const void* a, const void* b, const ZVector* motionA, const ZVector* motionB,
                             const ZVector* reference, std::uint32_t flags, ZContact* contacts, int capacity) {
  const auto* c = static_cast<const ZShapeAACylinder*>(b);
  const ZShapeCylinder oriented{c->base, ZQuaternion{0.0f, 0.0f, 0.0f, 1.0f}, c->radius, c->height};
  return zcCollideReverse(zcCollideCylinderAABox, 0, 1, a, &oriented, motionA, motionB, reference, flags, contacts,
                          capacity);
}

int zcCollideAABoxAACone(const void* a, const void* b, const ZVector* motionA, const ZVector* motionB,
                         const ZVector* reference, std::uint32_t flags, ZContact* contacts, int capacity) {
  const auto* c = static_cast<const ZShapeAACone*>(b);
  const ZShapeCone oriented{c->base, ZQuaternion{0.0f, 0.0f, 0.0f, 1.0f}, c->radius, c->height};
  return zcCollideReverse(zcCollideConeAABox, 0, 1, a, &oriented, motionA, motionB, reference, flags, contacts,
                          capacity);
}

int zcCollideAABoxSphere(const void* a, const void* b, const ZVector* motionA, const ZVector* motionB,
                         const ZVector* reference, std::uint32_t flags, ZContact* contacts, int capacity) {
  const auto* sphere = static_cast<const ZShapeSphere*>(b);
  if (sphere->radius < kPairDegenerate)
    return zcCollideAABoxPoint(a, &sphere->centre, motionA, motionB, reference, flags, contacts, capacity);
  return zcCollideReverse(zcCollideSphereAABox, 0, 1, a, b, motionA, motionB, reference, flags, contacts, capacity);
}

int zcCollideAABoxPlane(const void* a, const void* b, const ZVector* motionA, const ZVector* motionB,
                        const ZVector* reference, std::uint32_t flags, ZContact* contacts, int capacity) {
  if (capacity <= 0) return 0;
  const auto* box = static_cast<const ZShapeAABox*>(a);
  const auto* plane = static_cast<const ZShapePlane*>(b);
  const ZVector ref = reference ? *reference : box->minimum;
  contacts[0].startOverlap = 0;
  const ZVector n = V(plane->normal[0], plane->normal[1], plane->normal[2]);
  const float d = plane->distance;
  // The corner deepest along -n.
  const ZVector v = V(n.x > 0.0f ? box->minimum.x : box->maximum.x, n.y > 0.0f ? box->minimum.y : box->maximum.y,
                      n.z > 0.0f ? box->minimum.z : box->maximum.z);
  const float s = Dot(v, n);
  if (s <= d) {
    if (MarkStartOverlap(contacts, flags, motionA, motionB)) return 1;
    WriteStatic(&contacts[0], flags, v, n, d - s, ref);
    if (!(flags & ZCOLLIDE_CROSSINGS)) return 1;
    // Every corner on or behind the plane; the deepest comes again among them.
    const ZVector& mn = box->minimum;
    const ZVector& mx = box->maximum;
    const ZVector corners[8] = {V(mn.x, mn.y, mn.z), V(mx.x, mn.y, mn.z), V(mx.x, mx.y, mn.z), V(mn.x, mx.y, mn.z),
                                V(mn.x, mn.y, mx.z), V(mx.x, mn.y, mx.z), V(mx.x, mx.y, mx.z), V(mn.x, mx.y, mx.z)};
    int count = 1;
    for (int i = 0; i < 8 && count < capacity; ++i) {
      const float sc = Dot(corners[i], n);
      if (sc > d) continue;
      contacts[count].startOverlap = contacts[0].startOverlap;
      WriteStatic(&contacts[count], flags, corners[i], n, d - sc, ref);
      ++count;
    }
    return count;
  }
  if (!motionA || motionB) return 0;
  const ZVector& m = *motionA;
  const float h = Dot(n, m), g = d - s;
  if (h > g) return 0;
  const float t = g / h;
  ZContact* c = &contacts[0];
  if (flags & (ZCOLLIDE_TIME | ZCOLLIDE_POINT | ZCOLLIDE_SECONDPOINT)) c->time = t;
  if (flags & ZCOLLIDE_NORMAL) c->normal = n;
  if (flags & ZCOLLIDE_POINT) c->point = AddScaled(v, m, t);
  if (flags & ZCOLLIDE_SECONDPOINT) c->secondPoint = AddScaled(ref, m, t);
  if (flags & ZCOLLIDE_DEPTH) c->depth = 0.0f;
  return 1;
}

int zcCollideAABoxAABox(const void* a, const void* b, const ZVector* motionA, const ZVector* motionB,
                        const ZVector* reference, std::uint32_t flags, ZContact* contacts, int capacity) {
  if (capacity <= 0) return 0;
  const auto* A = static_cast<const ZShapeAABox*>(a);
  const auto* B = static_cast<const ZShapeAABox*>(b);
  const ZVector ref = reference ? *reference : A->minimum;
  contacts[0].startOverlap = 0;
  float lo[3], hi[3];
  for (int axis = 0; axis < 3; ++axis) {
    lo[axis] = std::fmax(Get(A->minimum, axis), Get(B->minimum, axis));
    hi[axis] = std::fmin(Get(A->maximum, axis), Get(B->maximum, axis));
    // Touching faces do not collide.
    if (!(lo[axis] < hi[axis])) return 0;
  }
  if (MarkStartOverlap(contacts, flags, motionA, motionB)) return 1;
  ZVector normal = V(0.0f, 0.0f, 0.0f);
  float depth = kLargest;
  for (int axis = 0; axis < 3; ++axis) {
    const bool fromAMin = lo[axis] == Get(A->minimum, axis);
    float n;
    if (fromAMin)
      n = hi[axis] == Get(A->maximum, axis) ? 0.0f : 1.0f;
    else
      n = hi[axis] == Get(B->maximum, axis) ? 0.0f : -1.0f;
    Set(normal, axis, n);
    depth = std::fmin(depth, hi[axis] - lo[axis]);
  }
  ZContact* c = &contacts[0];
  if (flags & ZCOLLIDE_TIME) c->time = 0.0f;
  if (flags & ZCOLLIDE_POINT)
    c->point = V((lo[0] + hi[0]) * 0.5f, (lo[1] + hi[1]) * 0.5f, (lo[2] + hi[2]) * 0.5f, 0.0f);
  if (flags & ZCOLLIDE_NORMAL) c->normal = normal;
  if (flags & ZCOLLIDE_SECONDPOINT) c->secondPoint = V(ref.x, ref.y, ref.z);
  if (flags & ZCOLLIDE_DEPTH) c->depth = depth;
  return 1;
}

int zcCollideAABoxBox(const void* a, const void* b, const ZVector*, const ZVector*, const ZVector* reference,
                      std::uint32_t flags, ZContact* contacts, int capacity) {
  if (capacity <= 0) return 0;
  const auto* A = static_cast<const ZShapeAABox*>(a);
  const auto* B = static_cast<const ZShapeBox*>(b);
  const ZVector ref = reference ? *reference : A->minimum;
  const ZQuaternion q = UnitRotation(B->orientation);
  const Turn turn(q), back = turn.Back();
  const ZVector& h = B->halfExtents;
  // The box in its own frame: [local - h, local + h].
  const ZVector local = back(B->centre);
  const ZVector boxMin = Sub(local, h), boxMax = Add(local, h);
  const ZVector e = Scale(Sub(A->maximum, A->minimum), 0.5f);
  const ZVector k = Add(A->minimum, e);
  const ZVector centre = V(B->centre.x, B->centre.y, B->centre.z);
  // The box's axes in the world.
  ZVector u[3];

  Best best;
  ZVector point = V(0.0f, 0.0f, 0.0f);
  enum class PointFrom { kNone, kBoxCorner, kAABoxCorner } pointFrom = PointFrom::kNone;
  ZVector pointDir = point;
  bool crossBest = false;
  int crossA = 0, crossU = 0;
  ZVector crossDir = V(0.0f, 0.0f, 0.0f);

  auto boxCorner = [&](const ZVector& dir) {
    return V(dir.x > 0.0f ? boxMax.x : boxMin.x, dir.y > 0.0f ? boxMax.y : boxMin.y,
             dir.z > 0.0f ? boxMax.z : boxMin.z);
  };
  auto aaboxCorner = [&](const ZVector& dir) {
    return V(dir.x > 0.0f ? A->maximum.x : A->minimum.x, dir.y > 0.0f ? A->maximum.y : A->minimum.y,
             dir.z > 0.0f ? A->maximum.z : A->minimum.z);
  };
  // The face axes, world axes first, then the box's: any that parts them
  // ends the test; otherwise the interval rule's best, the earlier on an
  // equal overlap. The point is worked out at the end, for the axis that
  // stays best.
  FaceSpans faces;
  FaceAxes(faces, u, A, turn.m, local, h, e, k, centre);
  if (faces.separated) return 0;
  const int faceAt = FirstLeast<2>(faces.overlap, 0x3F, best.overlap);
  if (faceAt >= 0) {
    best.overlap = faces.overlap[faceAt];
    const ZVector axis = faceAt < 3 ? Axis(faceAt) : u[faceAt - 3];
    best.normal = (faces.low >> faceAt) & 1 ? V(-axis.x, -axis.y, -axis.z) : V(axis.x, axis.y, axis.z);
    const ZVector dir = V(faces.x[faceAt], faces.y[faceAt], faces.z[faceAt]);
    pointDir = (faces.flip >> faceAt) & 1 ? V(-dir.x, -dir.y, -dir.z) : dir;
    pointFrom = faceAt < 3 ? PointFrom::kBoxCorner : PointFrom::kAABoxCorner;
  }
  // Edge against edge: the nine axes and their spans are worked out first
  // (four at a time where the machine can: the same operations lane by lane,
  // so the same bits), then taken in order as the plain loop takes them.
  EdgeSpans spans;
  EdgeAxes(spans, e, k, centre, u, h);
  // Any axis that parts them ends the test whichever it is; otherwise the
  // interval rule's best axis, the earlier on an equal overlap.
  if (spans.separated & ~spans.zero & 0x1FF) return 0;
  const int crossAt = FirstLeast<3>(spans.overlap, ~spans.zero & 0x1FF, best.overlap);
  if (crossAt >= 0) {
    const int at = crossAt;
    best.overlap = spans.overlap[at];
    best.normal = (spans.low >> at) & 1 ? V(-spans.x[at], -spans.y[at], -spans.z[at])
                                        : V(spans.x[at], spans.y[at], spans.z[at]);
    crossBest = true;
    crossA = crossAt / 3;
    crossU = crossAt % 3;
    const ZVector inBox = back(V(spans.x[crossAt], spans.y[crossAt], spans.z[crossAt]));
    crossDir = spans.a1[crossAt] > spans.b1[crossAt] ? inBox : V(-inBox.x, -inBox.y, -inBox.z);
  }
  if (!crossBest && pointFrom == PointFrom::kBoxCorner) point = turn(boxCorner(pointDir));
  if (!crossBest && pointFrom == PointFrom::kAABoxCorner) point = aaboxCorner(pointDir);
  if (crossBest) {
    // The closest points of the two edges that meet.
    const ZVector& n = best.normal;
    const ZVector cornerA = aaboxCorner(V(-n.x, -n.y, -n.z));
    ZVector otherA = cornerA;
    Set(otherA, crossA,
        Get(k, crossA) <= Get(cornerA, crossA) ? Get(A->minimum, crossA) : Get(A->maximum, crossA));
    const ZVector cornerB = boxCorner(crossDir);
    ZVector otherB = cornerB;
    Set(otherB, crossU, Get(local, crossU) <= Get(cornerB, crossU) ? Get(boxMin, crossU) : Get(boxMax, crossU));
    const ZShapeLine edgeA{cornerA, otherA};
    const ZShapeLine edgeB{turn(cornerB), turn(otherB)};
    ZVector onA, onB;
    zSegmentSegmentClosest(&onA, &onB, &edgeA, &edgeB, 0.0f);
    point = Scale(Add(onA, onB), 0.5f);
  }
  ZContact* c = &contacts[0];
  if (flags & ZCOLLIDE_POINT) c->point = V(point.x, point.y, point.z, 0.0f);
  if (flags & ZCOLLIDE_TIME) c->time = 0.0f;
  if (flags & ZCOLLIDE_NORMAL) c->normal = best.normal;
  if (flags & ZCOLLIDE_SECONDPOINT) c->secondPoint = V(ref.x, ref.y, ref.z);
  if (flags & ZCOLLIDE_DEPTH) c->depth = best.overlap;
  return 1;
}

namespace {

// A box carried through a matrix: the box about its moved corners (the
// matrices that reach here only move the box).
void AABoxTransform(void* out, const void* primitive, const ZMatrix* m) {
  const auto* box = static_cast<const ZShapeAABox*>(primitive);
  ZShapeAABox result{V(kLargest, kLargest, kLargest), V(-kLargest, -kLargest, -kLargest)};
  for (int i = 0; i < 8; ++i) {
    const ZVector corner = V(i & 1 ? box->maximum.x : box->minimum.x, i & 2 ? box->maximum.y : box->minimum.y,
                             i & 4 ? box->maximum.z : box->minimum.z);
    const ZVector moved = TransformPoint(*m, corner);
    for (int axis = 0; axis < 3; ++axis) {
      Set(result.minimum, axis, std::fmin(Get(result.minimum, axis), Get(moved, axis)));
      Set(result.maximum, axis, std::fmax(Get(result.maximum, axis), Get(moved, axis)));
    }
  }
  *static_cast<ZShapeAABox*>(out) = result;
}

int AABoxSubMesh(const ZMatrix* matrix, ZCollisionMesh* subMesh, ZNodeInstance*, void* user);

const ZMeshFrameClass kAABoxClass = {
    "zcCollideAABoxMesh", AABoxTransform, zAABoxSweptBounds, zcCollideAABoxTriangle,
    AABoxSubMesh,         nullptr,        zcCollideAABoxMesh,
};

int AABoxSubMesh(const ZMatrix* matrix, ZCollisionMesh* subMesh, ZNodeInstance*, void* user) {
  return zCollisionMeshFrameSubMesh(&kAABoxClass, matrix, subMesh, static_cast<ZMeshQuery*>(user));
}

}  // namespace

int zcCollideAABoxMesh(const void* a, const void* b, const ZVector* motionA, const ZVector* motionB,
                       const ZVector* reference, std::uint32_t flags, ZContact* contacts, int capacity) {
  const auto* box = static_cast<const ZShapeAABox*>(a);
  const auto* mesh = static_cast<const ZCollisionMesh*>(b);
  if (!reference) reference = &box->minimum;
  // A turned mesh, or sub-meshes that may turn, meet the box as an oriented box.
  if ((*zCollisionMeshField<std::uint32_t>(mesh, ZCMESH_FLAGS) & ZCOLLISIONMESH_ORIENTED) ||
      mesh->layout == ZCOLLISIONMESH_HIERARCHY) {
    const ZShapeBox asBox{Scale(Add(box->minimum, box->maximum), 0.5f), ZQuaternion{0.0f, 0.0f, 0.0f, 1.0f},
                          Scale(Sub(box->maximum, box->minimum), 0.5f)};
    return zcCollideBoxMesh(&asBox, b, motionA, motionB, reference, flags, contacts, capacity);
  }
  const int count = zCollisionMeshFrame(&kAABoxClass, a, mesh, motionA, motionB, reference, flags, contacts,
                                        capacity);
  if ((flags & ZCOLLIDE_DEPTH) && count >= 2) zContactsSortByDepth(contacts, count, 1);
  return count;
}

void zAABoxSweptBounds(const void* box, ZVector* out, const ZVector* motionA, const ZVector*, const ZVector*) {
  const auto* b = static_cast<const ZShapeAABox*>(box);
  out[0] = b->minimum;
  out[1] = b->maximum;
  GrowByMotion(out, motionA);
}

void zAABoxBounds(const void* box, ZVector* out) { zAABoxSweptBounds(box, out, nullptr, nullptr, nullptr); }

void zAABoxProjectOnAxis(float* minimum, float* maximum, const ZShapeAABox* box, const ZVector* d) {
  const ZVector c = Scale(Add(box->minimum, box->maximum), 0.5f);
  const float m = Dot(c, *d);
  const float r = std::fabs(d->x * (box->maximum.x - c.x)) + std::fabs(d->y * (box->maximum.y - c.y)) +
                  std::fabs(d->z * (box->maximum.z - c.z));
  *minimum = m - r;
  *maximum = m + r;
}

void zBoxProjectOnAxis(float* minimum, float* maximum, const ZVector* centre, const ZVector* halfExtents,
                       const ZVector* d) {
  const float m = Dot(*centre, *d);
  const float r = std::fabs(halfExtents->x * d->x) + std::fabs(halfExtents->y * d->y) +
                  std::fabs(halfExtents->z * d->z);
  *minimum = m - r;
  *maximum = m + r;
}

void zAABoxSupportCorner(ZVector* corner, const ZVector* d, const ZShapeAABox* box) {
  *corner = V(d->x > 0.0f ? box->maximum.x : box->minimum.x, d->y > 0.0f ? box->maximum.y : box->minimum.y,
              d->z > 0.0f ? box->maximum.z : box->minimum.z);
}

void zVectorAddScalar(ZVector* out, const ZVector* v, float s) { *out = V(v->x + s, v->y + s, v->z + s, v->w); }

void zVectorSubtractScalar(ZVector* out, const ZVector* v, float s) { *out = V(v->x - s, v->y - s, v->z - s, v->w); }

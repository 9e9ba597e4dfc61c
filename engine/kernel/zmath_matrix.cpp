// Vectors and matrices: products, inverses, transforms, decomposition, look-at
// and the small vector operations every module uses.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "engine/kernel/zkernel.h"
#include "engine/kernel/zmath_internal.h"
#include "engine/kernel/zmaths.h"

using namespace zmath;

void zInitMaths() {}

void zShutdownMaths() {}

// ---------------------------------------------------------------------------
// Matrices

void zMatrixMultiply(ZMatrix* out, const ZMatrix* a, const ZMatrix* b) {
  // Computes B times A. Vectors are rows with the translation in row 3, so the product applies b
  // first and a second; swapping the arguments changes the result.
  const auto& A = a->m;
  const auto& B = b->m;
  // Each element is the same four-term sum in the same order. The result is
  // built locally so that the compiler need not assume out overlaps a or b,
  // and can work a whole row at a time.
  ZMatrix r;
  for (int i = 0; i < 4; ++i) {
    const float b0 = B[i][0], b1 = B[i][1], b2 = B[i][2], b3 = B[i][3];
    for (int j = 0; j < 4; ++j) r.m[i][j] = b0 * A[0][j] + b1 * A[1][j] + b2 * A[2][j] + b3 * A[3][j];
  }
  *out = r;
}

// Puts b in front: the vector goes through b first and then through what m held before.
void zMatrixPreMultiply(ZMatrix* m, const ZMatrix* b) {
  ZMatrix copy = *m;
  zMatrixMultiply(m, &copy, b);
}

static void SetIdentity(ZMatrix* m) {
  std::memset(m, 0, sizeof(*m));
  m->m[0][0] = m->m[1][1] = m->m[2][2] = m->m[3][3] = 1.0f;
}

void zMatrixTranslation(ZMatrix* m, float x, float y, float z) {
  SetIdentity(m);
  m->m[3][0] = x;
  m->m[3][1] = y;
  m->m[3][2] = z;
}

void zMatrixScale(ZMatrix* m, float x, float y, float z) {
  std::memset(m, 0, sizeof(*m));
  m->m[0][0] = x;
  m->m[1][1] = y;
  m->m[2][2] = z;
  m->m[3][3] = 1.0f;
}

// The move happens before m, so it passes through m's axes: moving by 1 along x under a scale of 2
// shifts row 3 by 2. Only row 3 is written and the other rows are just read, which allows working
// in place.
void zMatrixPreTranslate(ZMatrix* m, float x, float y, float z) {
  for (int j = 0; j < 4; ++j) m->m[3][j] = x * m->m[0][j] + y * m->m[1][j] + z * m->m[2][j] + m->m[3][j];
}

// Scales the axes and leaves row 3 alone, since a scale applied before m must not stretch m's
// translation.
void zMatrixPreScale(ZMatrix* m, float x, float y, float z) {
  for (int j = 0; j < 4; ++j) {
    m->m[0][j] *= x;
    m->m[1][j] *= y;
    m->m[2][j] *= z;
  }
}

// Affine inverse from twelve values read up front, so that dst may be src.
// The singularity test weighs the determinant against the magnitude of its
// six products; the products and sums are kept in double so that the
// cancellation of a singular matrix shows as the tiny remainder it is instead
// of float rounding noise.
static int AffineInverse(ZMatrix* dst, const ZMatrix* src) {
  // A NaN would slip past the determinant test, as both comparisons there come out false. Column 3
  // is not looked at: it is taken to be 0, 0, 0, 1.
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 3; ++c)
      if (!std::isfinite(src->m[r][c])) return 0;
  const float m00 = src->m[0][0], m01 = src->m[0][1], m02 = src->m[0][2];
  const float m10 = src->m[1][0], m11 = src->m[1][1], m12 = src->m[1][2];
  const float m20 = src->m[2][0], m21 = src->m[2][1], m22 = src->m[2][2];
  const float t0 = src->m[3][0], t1 = src->m[3][1], t2 = src->m[3][2];

  const double products[6] = {
      static_cast<double>(m00) * m11 * m22,  static_cast<double>(m01) * m12 * m20,
      static_cast<double>(m02) * m10 * m21,  -(static_cast<double>(m02) * m11 * m20),
      -(static_cast<double>(m01) * m10 * m22), -(static_cast<double>(m00) * m12 * m21),
  };
  // Summing the positive and negative products apart makes pos - neg the total magnitude, the
  // yardstick for what cancellation left over.
  double pos = 0.0, neg = 0.0;
  for (double p : products) {
    if (p > 0.0)
      pos += p;
    else
      neg += p;
  }
  const double det = pos + neg;
  // The ratio does not depend on scale: axes of length 0.001 give a determinant of 1e-9 but a
  // ratio of 1, so a tiny object still inverts. The zero test covers the all-zero matrix, where
  // the ratio would be 0 / 0 and compare false.
  if (det == 0.0 || std::fabs(det / (pos - neg)) < 1.0e-15) return 0;

  const float d = static_cast<float>(det);
  // Each element is a cofactor, already transposed, over the determinant.
  const float i00 = (m11 * m22 - m12 * m21) / d;
  const float i01 = (m02 * m21 - m01 * m22) / d;
  const float i02 = (m01 * m12 - m02 * m11) / d;
  const float i10 = (m12 * m20 - m10 * m22) / d;
  const float i11 = (m00 * m22 - m02 * m20) / d;
  const float i12 = (m02 * m10 - m00 * m12) / d;
  const float i20 = (m10 * m21 - m11 * m20) / d;
  const float i21 = (m01 * m20 - m00 * m21) / d;
  const float i22 = (m00 * m11 - m01 * m10) / d;
  // The inverse must carry the old translation back to the origin, hence minus t passed through
  // the inverted axes.
  const float o30 = -(t0 * i00 + t1 * i10 + t2 * i20);
  const float o31 = -(t0 * i01 + t1 * i11 + t2 * i21);
  const float o32 = -(t0 * i02 + t1 * i12 + t2 * i22);
  // A determinant that is not zero may still be too small for a float, and
  // huge axes give a translation that overflows: such an inverse is no more
  // usable than a singular one.
  const float all[12] = {i00, i01, i02, i10, i11, i12, i20, i21, i22, o30, o31, o32};
  for (float e : all)
    if (!std::isfinite(e)) return 0;

  // dst is first written here, after the last check, so a failed call leaves it untouched, also
  // when dst is src.
  auto& o = dst->m;
  o[0][0] = i00; o[0][1] = i01; o[0][2] = i02; o[0][3] = 0.0f;
  o[1][0] = i10; o[1][1] = i11; o[1][2] = i12; o[1][3] = 0.0f;
  o[2][0] = i20; o[2][1] = i21; o[2][2] = i22; o[2][3] = 0.0f;
  o[3][0] = o30; o[3][1] = o31; o[3][2] = o32; o[3][3] = 1.0f;
  return 1;
}

int zMatrixInverse(ZMatrix* dst, const ZMatrix* src) { return AffineInverse(dst, src); }

int zMatrixInverseInPlace(ZMatrix* m) { return AffineInverse(m, m); }

// Determinant of the 3x3 minor that leaves out row r and column c.
static float Minor(const ZMatrix* m, int r, int c) {
  // ii and jj advance only past kept rows and columns, which packs the nine remaining elements
  // together.
  float e[3][3];
  for (int i = 0, ii = 0; i < 4; ++i) {
    if (i == r) continue;
    for (int j = 0, jj = 0; j < 4; ++j) {
      if (j == c) continue;
      e[ii][jj++] = m->m[i][j];
    }
    ++ii;
  }
  return e[0][0] * (e[1][1] * e[2][2] - e[1][2] * e[2][1]) - e[0][1] * (e[1][0] * e[2][2] - e[1][2] * e[2][0]) +
         e[0][2] * (e[1][0] * e[2][1] - e[1][1] * e[2][0]);
}

float zMatrixDeterminant(const ZMatrix* m) {
  // Expansion along row 0, with the signs alternating from plus.
  return m->m[0][0] * Minor(m, 0, 0) - m->m[0][1] * Minor(m, 0, 1) + m->m[0][2] * Minor(m, 0, 2) -
         m->m[0][3] * Minor(m, 0, 3);
}

int zMatrixInverseGeneral(ZMatrix* out, const ZMatrix* m) {
  // Inverse by cofactors for matrices whose last column is not 0, 0, 0, 1. The cofactors are
  // collected in a local, so out may be m.
  ZMatrix cof;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) {
      float minor = Minor(m, r, c);
      cof.m[r][c] = ((r + c) & 1) ? -minor : minor;
    }
  zMatrixTransposeInPlace(&cof);
  // Has to be read from m before out is written. A zero determinant makes inv infinite, and the
  // products become infinite or NaN, which the loop reports as 0. Unlike the affine inverse, out
  // has been overwritten by then.
  const float inv = 1.0f / zMatrixDeterminant(m);
  int finite = 1;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) {
      out->m[r][c] = cof.m[r][c] * inv;
      if (!std::isfinite(out->m[r][c])) finite = 0;
    }
  return finite;
}

namespace {
// The kinds of placement already reported by zMatrixInverseOrReport: one
// line each for the whole run, however often the placement is asked for.
// The names are copied: a caller's text need not outlive the call.
constexpr int kReportedKinds = 64;
// Room for 63 characters and the terminator. FirstReport compares the same 63, so longer names
// that agree that far count as one kind.
constexpr std::size_t kReportedName = 64;
char gReported[kReportedKinds][kReportedName];
int gReportedCount = 0;
std::mutex gReportedLock;

// True the first time `what` is seen (and while the table has room).
bool FirstReport(const char* what) {
  // Held over both the search and the insertion; otherwise two threads could report the same name
  // or claim the same slot.
  std::lock_guard<std::mutex> hold(gReportedLock);
  for (int i = 0; i < gReportedCount; ++i)
    if (std::strncmp(gReported[i], what, kReportedName - 1) == 0) return false;
  // With the table full, new names go unreported rather than being logged on every call.
  if (gReportedCount == kReportedKinds) return false;
  std::snprintf(gReported[gReportedCount++], kReportedName, "%s", what);
  return true;
}
}  // namespace

// Returns 1 on success. On 0 dst still holds its earlier contents, so the caller must check the
// result before using it.
int zMatrixInverseOrReport(ZMatrix* dst, const ZMatrix* src, const char* what) {
  if (AffineInverse(dst, src)) return 1;
  // Callers that pass no name share one entry, and so one log line between them.
  if (what == nullptr) what = "placement";
  if (FirstReport(what)) {
    // src is still intact here even if it is also dst, because a failed inverse writes nothing.
    const auto& m = src->m;
    zkPrintf("%s: a placement that cannot be inverted (axes %g %g %g / %g %g %g / %g %g %g, at %g %g %g) "
             "is left out\n",
             what, m[0][0], m[0][1], m[0][2], m[1][0], m[1][1], m[1][2], m[2][0], m[2][1], m[2][2], m[3][0],
             m[3][1], m[3][2]);
  }
  return 0;
}

// out must not be m: elements would be overwritten before their mirror is read.
// zMatrixTransposeInPlace handles that case.
void zMatrixTranspose(ZMatrix* out, const ZMatrix* m) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) out->m[r][c] = m->m[c][r];
}

void zMatrixTransposeInPlace(ZMatrix* m) {
  // Starting c at r + 1 visits each pair once; a full loop would swap every pair back again.
  for (int r = 0; r < 4; ++r)
    for (int c = r + 1; c < 4; ++c) {
      float t = m->m[r][c];
      m->m[r][c] = m->m[c][r];
      m->m[c][r] = t;
    }
}

void zMatrixTransformVector4(ZVector* out, const ZMatrix* m, const ZVector* v) {
  const auto& M = m->m;
  // Copying the components first lets out be v. With w = 1 the translation applies in full, with w
  // = 0 not at all.
  const float x = v->x, y = v->y, z = v->z, w = v->w;
  out->x = x * M[0][0] + y * M[1][0] + z * M[2][0] + w * M[3][0];
  out->y = x * M[0][1] + y * M[1][1] + z * M[2][1] + w * M[3][1];
  out->z = x * M[0][2] + y * M[1][2] + z * M[2][2] + w * M[3][2];
  out->w = x * M[0][3] + y * M[1][3] + z * M[2][3] + w * M[3][3];
}

void zMatrixTransformVector4InPlace(const ZMatrix* m, ZVector* v) {
  ZVector copy = *v;
  zMatrixTransformVector4(v, m, &copy);
}

void zMatrixRotateVector(ZVector* out, const ZMatrix* m, const ZVector* v) {
  // Ignores row 3, so directions are not moved, and leaves out->w alone.
  const auto& M = m->m;
  const float x = v->x, y = v->y, z = v->z;
  out->x = x * M[0][0] + y * M[1][0] + z * M[2][0];
  out->y = x * M[0][1] + y * M[1][1] + z * M[2][1];
  out->z = x * M[0][2] + y * M[1][2] + z * M[2][2];
}

// Passing v twice works because zMatrixRotateVector loads x, y and z before storing.
void zMatrixRotateVectorInPlace(const ZMatrix* m, ZVector* v) { zMatrixRotateVector(v, m, v); }

// Divides r by its length s when s is a usable divisor.
static void DivideRow(ZVector* r, float s) {
  // A row too short to divide by stays as it is, which keeps infinities and NaN out of the later
  // steps.
  if (s >= ZMATH_SMALLEST) {
    r->x /= s;
    r->y /= s;
    r->z /= s;
  }
}

void zMatrixDecompose(const ZMatrix* m, ZVector* t, ZVector* s, ZQuaternion* q) {
  const auto& M = m->m;
  t->x = M[3][0];
  t->y = M[3][1];
  t->z = M[3][2];
  t->w = 1.0f;

  ZVector r0 = {M[0][0], M[0][1], M[0][2], 0.0f};
  ZVector r1 = {M[1][0], M[1][1], M[1][2], 0.0f};
  ZVector r2 = {M[2][0], M[2][1], M[2][2], 0.0f};

  // The scales come from zFastSqrt and share its approximation: a squared length of 4 gives
  // exactly 2, one of 2 gives 1.5.
  float sx = zFastSqrt(Dot3(r0, r0));
  DivideRow(&r0, sx);

  // Takes out the part of row 1 along row 0, then row 2 loses its parts along both. Shear is
  // dropped this way, and row 0 keeps its direction, so the order of the rows matters.
  r1 = AddScaled3(r1, r0, -Dot3(r1, r0));
  float sy = zFastSqrt(Dot3(r1, r1));
  DivideRow(&r1, sy);

  r2 = AddScaled3(r2, r0, -Dot3(r2, r0));
  r2 = AddScaled3(r2, r1, -Dot3(r2, r1));
  float sz = zFastSqrt(Dot3(r2, r2));
  DivideRow(&r2, sz);

  // A negative triple product means a mirrored basis, which no quaternion can express. Flipping
  // all three axes and scales leaves each scale times axis unchanged. A scale of (-1, 1, 1) comes
  // out as (-1, -1, -1) with a half turn about x.
  if (Dot3(r0, Cross3(r1, r2)) < 0.0f) {
    sx = -sx;
    sy = -sy;
    sz = -sz;
    r0 = Scale3(r0, -1.0f);
    r1 = Scale3(r1, -1.0f);
    r2 = Scale3(r2, -1.0f);
  }
  s->x = sx;
  s->y = sy;
  s->z = sz;
  s->w = 1.0f;

  ZMatrix rot;
  SetIdentity(&rot);
  const ZVector* rows[3] = {&r0, &r1, &r2};
  for (int i = 0; i < 3; ++i) {
    rot.m[i][0] = rows[i]->x;
    rot.m[i][1] = rows[i]->y;
    rot.m[i][2] = rows[i]->z;
  }
  zMatrixToQuaternion(q, &rot);
}

void zMatrixCompose(ZMatrix* out, float tx, float ty, float tz, const ZMatrix* r, float sx, float sy,
                    float sz) {
  // Scales the rows of r, so a vector is scaled first, then rotated, then moved. Only r's upper
  // 3x3 is read, and out may be r since each element is read before it is replaced.
  const float scale[3] = {sx, sy, sz};
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) out->m[i][j] = scale[i] * r->m[i][j];
    out->m[i][3] = 0.0f;
  }
  out->m[3][0] = tx;
  out->m[3][1] = ty;
  out->m[3][2] = tz;
  out->m[3][3] = 1.0f;
}

void zMatrixCopyWithTranslation(ZMatrix* dst, float tx, float ty, float tz, const ZMatrix* src) {
  // When both are the same matrix only the translation changes; column 3 is then kept, not reset.
  if (dst != src) {
    for (int i = 0; i < 3; ++i) {
      for (int j = 0; j < 3; ++j) dst->m[i][j] = src->m[i][j];
      dst->m[i][3] = 0.0f;
    }
    dst->m[3][3] = 1.0f;
  }
  dst->m[3][0] = tx;
  dst->m[3][1] = ty;
  dst->m[3][2] = tz;
}

void zMatrixRotationLookAt(ZMatrix* m, const ZVector* position, const ZVector* target, float roll) {
  const float dx = position->x - target->x;
  const float dy = position->y - target->y;
  const float dz = position->z - target->z;

  float yaw;
  // atan2 would give the same quarter turns here except when dz is zero as well, where it returns
  // 0 and this picks a positive quarter turn.
  if (dx == 0.0f)
    yaw = dz >= 0.0f ? ZMATH_HALF_PI : -ZMATH_HALF_PI;
  else
    yaw = static_cast<float>(std::atan2(static_cast<double>(dz), static_cast<double>(dx)));

  // Distance over the ground, so the pitch is the slope to the target: dx = 4, dz = 0 and dy = 3
  // give atan(0.75), about 0.64 radians.
  const float h = zFastSqrt(dx * dx + dz * dz);
  float pitch;
  if (h < ZMATH_SMALLEST)
    pitch = dy >= 0.0f ? ZMATH_HALF_PI : -ZMATH_HALF_PI;
  else
    pitch = static_cast<float>(std::atan(static_cast<double>(dy / h)));

  zMatrixRotationZXY(m, pitch, -(yaw + ZMATH_HALF_PI), roll);
  m->m[3][0] = position->x;
  m->m[3][1] = position->y;
  m->m[3][2] = position->z;
}

char* zMatrixToText(const ZMatrix* m, char* buffer, std::size_t size) {
  if (buffer == nullptr || size == 0) return buffer;
  buffer[0] = '\0';
  std::size_t used = 0;
  // snprintf returns the length it wanted, so used can pass size after a cut line. The loop
  // condition then stops before size - used could wrap round, and the text stays terminated.
  for (int r = 0; r < 4 && used < size; ++r) {
    int n = std::snprintf(buffer + used, size - used, "[ % 3.3f % 3.3f % 3.3f % 3.3f ]\n",
                          static_cast<double>(m->m[r][0]), static_cast<double>(m->m[r][1]),
                          static_cast<double>(m->m[r][2]), static_cast<double>(m->m[r][3]));
    if (n < 0) break;
    used += static_cast<std::size_t>(n);
  }
  return buffer;
}

// ---------------------------------------------------------------------------
// Vectors

void zVectorCopy(ZVector* dst, const ZVector* src) { *dst = *src; }

// Leaves out->w as it was, so a fresh out needs its w set elsewhere.
void zVectorAdd(ZVector* out, const ZVector* a, const ZVector* b) {
  out->x = a->x + b->x;
  out->y = a->y + b->y;
  out->z = a->z + b->z;
}

void zVectorSubtract(ZVector* out, const ZVector* a, const ZVector* b) {
  out->x = a->x - b->x;
  out->y = a->y - b->y;
  out->z = a->z - b->z;
}

void zVectorScale(ZVector* out, const ZVector* v, float s) {
  out->x = v->x * s;
  out->y = v->y * s;
  out->z = v->z * s;
}

float zVectorDot(const ZVector* a, const ZVector* b) { return Dot3(*a, *b); }

float zVectorLengthSquared(const ZVector* v) { return Dot3(*v, *v); }

float zVectorLength(const ZVector* v) { return std::sqrt(Dot3(*v, *v)); }

// Returns the length before scaling. A vector too short to have a direction gives zero and returns
// 0, which callers can test. out may be v.
float zVectorNormalise(ZVector* out, const ZVector* v) {
  const float length = std::sqrt(Dot3(*v, *v));
  if (length < ZMATH_SMALLEST) {
    out->x = out->y = out->z = 0.0f;
    return 0.0f;
  }
  out->x = v->x / length;
  out->y = v->y / length;
  out->z = v->z / length;
  return length;
}

float zVector4Normalise(ZVector* out, const ZVector* v) {
  const float length = std::sqrt(Dot4(*v, *v));
  // The fallback has unit length itself, so only the returned 0 tells a caller that v had no
  // direction.
  if (length < ZMATH_SMALLEST) {
    *out = {0.0f, 0.0f, 0.0f, 1.0f};
    return 0.0f;
  }
  out->x = v->x / length;
  out->y = v->y / length;
  out->z = v->z / length;
  out->w = v->w / length;
  return length;
}

float zVectorDistance(const ZVector* a, const ZVector* b) { return std::sqrt(zVectorDistanceSquared(a, b)); }

// Up to about 6% too long, and about 8.1e-20 for coincident points, so it suits rough comparisons
// and not tests for zero.
float zVectorFastDistance(const ZVector* a, const ZVector* b) { return zFastSqrt(zVectorDistanceSquared(a, b)); }

float zVector4Distance(const ZVector* a, const ZVector* b) { return std::sqrt(zVector4DistanceSquared(a, b)); }

float zVectorDistanceSquared(const ZVector* a, const ZVector* b) {
  const float dx = a->x - b->x, dy = a->y - b->y, dz = a->z - b->z;
  return dx * dx + dy * dy + dz * dz;
}

float zVector4DistanceSquared(const ZVector* a, const ZVector* b) {
  const float dx = a->x - b->x, dy = a->y - b->y, dz = a->z - b->z, dw = a->w - b->w;
  return dx * dx + dy * dy + dz * dz + dw * dw;
}

void zVectorSetLength(ZVector* out, const ZVector* v, float length) {
  const float current = std::sqrt(Dot3(*v, *v));
  // Without a direction there is nothing to stretch, so v is passed on unchanged and the result
  // does not have the requested length.
  if (current < ZMATH_SMALLEST) {
    out->x = v->x;
    out->y = v->y;
    out->z = v->z;
    return;
  }
  const float s = length / current;
  out->x = v->x * s;
  out->y = v->y * s;
  out->z = v->z * s;
}

void zVectorSetLengthInPlace(ZVector* v, float length) { zVectorSetLength(v, v, length); }

void zVector4SetLength(ZVector* out, const ZVector* v, float length) {
  const float current = std::sqrt(Dot4(*v, *v));
  if (current < ZMATH_SMALLEST) {
    *out = *v;
    return;
  }
  const float s = length / current;
  out->x = v->x * s;
  out->y = v->y * s;
  out->z = v->z * s;
  out->w = v->w * s;
}

void zVector4SetLengthInPlace(ZVector* v, float length) { zVector4SetLength(v, v, length); }

void zVectorLerp(ZVector* out, const ZVector* a, const ZVector* b, float t) {
  // Weighting both ends meets a exactly at t = 0 and b at t = 1 for finite input. t is not
  // clamped, so values outside 0..1 extrapolate. Between 2 and 6, t = 0.25 gives 1.5 + 1.5 = 3.
  const float u = 1.0f - t;
  out->x = u * a->x + t * b->x;
  out->y = u * a->y + t * b->y;
  out->z = u * a->z + t * b->z;
}

void zVector4Lerp(ZVector* out, const ZVector* a, const ZVector* b, float t) {
  const float u = 1.0f - t;
  out->x = u * a->x + t * b->x;
  out->y = u * a->y + t * b->y;
  out->z = u * a->z + t * b->z;
  out->w = u * a->w + t * b->w;
}

void zVectorCombine(ZVector* out, const ZVector* a, float sa, const ZVector* b, float sb) {
  out->x = sa * a->x + sb * b->x;
  out->y = sa * a->y + sb * b->y;
  out->z = sa * a->z + sb * b->z;
}

// v can be both source and result because each component depends only on its own old value.
void zVectorCombineInPlace(ZVector* v, float sa, const ZVector* b, float sb) { zVectorCombine(v, v, sa, b, sb); }

void zVector4Combine(ZVector* out, const ZVector* a, float sa, const ZVector* b, float sb) {
  out->x = sa * a->x + sb * b->x;
  out->y = sa * a->y + sb * b->y;
  out->z = sa * a->z + sb * b->z;
  out->w = sa * a->w + sb * b->w;
}

void zVector4CombineInPlace(ZVector* v, float sa, const ZVector* b, float sb) { zVector4Combine(v, v, sa, b, sb); }

void zTriangleNormal(ZVector* out, const ZVector* p0, const ZVector* p1, const ZVector* p2) {
  // Using the edge from p1 to p2 gives the same cross product as the edge from p0 to p2. Points
  // (0,0,0), (1,0,0), (0,1,0) give (0,0,1), and swapping two points flips it. A triangle without
  // area yields a zero normal.
  const ZVector n = Unit3(Cross3(Sub3(*p1, *p0), Sub3(*p2, *p1)));
  SetXYZ(out, n);
}

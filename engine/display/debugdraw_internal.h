// What the debug-drawing files share.
#pragma once

#include <cmath>
#include <cstdint>

#include "engine/display/debugdraw.h"
#include "engine/display/displaystate.h"
#include "engine/display/vertexformat.h"

namespace zdebug {

// Packs colours, does small vector arithmetic and passes finished vertices to the renderer for the
// debug shapes. Each index is masked to 0-255, so 256 wraps to 0 and -1 to 255 instead of reading
// outside a table. The four entries are then ORed into one colour word.
inline uint32_t colour(int32_t r, int32_t g, int32_t b, int32_t a) {
  return zdColourTableRed[r & 255] | zdColourTableGreen[g & 255] | zdColourTableBlue[b & 255] |
         zdColourTableAlpha[a & 255];
}

struct V3 {
  float x, y, z;
};
inline V3 operator+(V3 a, V3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline V3 operator-(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline V3 operator*(V3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
inline float dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline V3 cross(V3 a, V3 b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline float length(V3 a) { return std::sqrt(dot(a, a)); }
// Zero stays zero.
inline V3 normalise(V3 a) {
  // The test avoids dividing by zero for a degenerate direction.
  const float l = length(a);
  return l > 0.0f ? a * (1.0f / l) : a;
}
// Drops w, so a plane's distance has to be read separately.
inline V3 of(const ZVector* v) { return {v->x, v->y, v->z}; }

inline ZVertex vertex(V3 p, V3 n, uint32_t c, float u = 0.0f, float v = 0.0f) {
  return ZVertex{p.x, p.y, p.z, n.x, n.y, n.z, c, u, v};
}

// Row vector times the matrix (point: with its translation).
inline V3 transformPoint(V3 p, const ZMatrix& m) {
  // The fourth column is ignored and nothing is divided by w, so the matrix has to be affine.
  return {p.x * m.m[0][0] + p.y * m.m[1][0] + p.z * m.m[2][0] + m.m[3][0],
          p.x * m.m[0][1] + p.y * m.m[1][1] + p.z * m.m[2][1] + m.m[3][1],
          p.x * m.m[0][2] + p.y * m.m[1][2] + p.z * m.m[2][2] + m.m[3][2]};
}
// Leaves out the translation row, as directions must not move. Any scale in the matrix remains in
// the result, so a unit vector may come back with another length.
inline V3 transformVector(V3 p, const ZMatrix& m) {
  return {p.x * m.m[0][0] + p.y * m.m[1][0] + p.z * m.m[2][0],
          p.x * m.m[0][1] + p.y * m.m[1][1] + p.z * m.m[2][1],
          p.x * m.m[0][2] + p.y * m.m[1][2] + p.z * m.m[2][2]};
}

inline void draw(int32_t type, const ZVertex* v, int32_t count) {
  // Count is in vertices, not primitives. Skipping zero lets callers pass an empty vector, whose
  // data pointer may be null.
  if (count > 0) zdDrawPrimitive(type, v, count, ZFVF_VERTEX);
}

}  // namespace zdebug

// Debug drawing in 3D: points, lines, dashed lines, arrows, planes, discs
// and cone mantles.
#include <vector>

#include "engine/display/debugdraw_internal.h"

using namespace zdebug;

float zdDebugDashLength = 1.0f;

namespace {

constexpr float kPi = 3.14159265f;
constexpr int32_t kMaxDashes = 1024;
const V3 kFacing{0.0f, 0.0f, -1.0f};

void plainLine(V3 a, V3 b, uint32_t c) {
  const ZVertex v[2] = {vertex(a, kFacing, c), vertex(b, kFacing, c)};
  draw(ZPRIM_LINES, v, 2);
}

// Turns r about the unit axis n by `angle` (right-handed), as the quaternion
// (sin(angle / 2) n, cos(angle / 2)) does.
V3 turn(V3 r, V3 n, float angle) {
  const float c = std::cos(angle), s = std::sin(angle);
  return r * c + cross(n, r) * s + n * (dot(n, r) * (1.0f - c));
}

// The start radius vector of a disc or cone rim: across the axis, or
// (0, radius, 0) for an axis along x.
V3 startRadius(V3 axis, float radius) {
  if (axis.y == 0.0f && axis.z == 0.0f) return {0.0f, radius, 0.0f};
  return normalise(V3{0.0f, -axis.z, axis.y}) * radius;
}

// A fan of `segments` triangles (rim i, rim i - 1, tip) round `rimCentre`;
// `stretch` non-null stretches each drawn offset along it by k.
void fan(V3 rimCentre, V3 tip, V3 axis, V3 r, int32_t segments, uint32_t c, const V3* stretch,
         float k) {
  if (segments <= 0) return;
  std::vector<ZVertex> v;
  v.reserve(size_t(segments) * 3);
  const float step = 2.0f * kPi / float(segments);
  const auto drawn = [&](V3 off) {
    if (stretch) off = off + *stretch * (dot(off, *stretch) * (k - 1.0f));
    return rimCentre + off;
  };
  V3 prev = drawn(r);
  for (int32_t i = 1; i <= segments; ++i) {
    r = turn(r, axis, step);
    const V3 rim = drawn(r);
    v.push_back(vertex(rim, axis, c));
    v.push_back(vertex(prev, axis, c));
    v.push_back(vertex(tip, axis, c));
    prev = rim;
  }
  draw(ZPRIM_TRIANGLES, v.data(), int32_t(v.size()));
}

}  // namespace

void zdDrawPoint(float x, float y, float z, int32_t r, int32_t g, int32_t b, int32_t a,
                 uint32_t flags) {
  const ZVertex v = vertex({x, y, z}, kFacing, colour(r, g, b, a));
  draw(ZPRIM_POINTS, &v, 1);
  if (flags == ZDEBUG_MARKER) zdDrawSphere(x, y, z, 5.0f, 20, r, g, b, a, 0);
}

void zdDrawLine(float x1, float y1, float z1, float x2, float y2, float z2, int32_t r, int32_t g,
                int32_t b, int32_t a, uint32_t flags) {
  if (flags & ZDEBUG_DASHED) {
    const ZVector p1{x1, y1, z1, 1.0f}, p2{x2, y2, z2, 1.0f};
    zdDrawDashedLine(&p1, &p2, r, g, b, a, flags);
    return;
  }
  plainLine({x1, y1, z1}, {x2, y2, z2}, colour(r, g, b, a));
}

void zdDrawDashedLine(const ZVector* p1, const ZVector* p2, int32_t r, int32_t g, int32_t b,
                      int32_t a, uint32_t flags) {
  const V3 from = of(p1), d = of(p2) - from;
  const float len = length(d);
  float dash = zdDebugDashLength;
  const uint32_t c = colour(r, g, b, a);
  if (!(flags & ZDEBUG_DASHED) || !(dash > 0.0f) || !(len > 2.0f * dash) || !std::isfinite(len)) {
    plainLine(from, of(p2), c);
    return;
  }
  const V3 unit = d * (1.0f / len);
  // Each dash is a draw of its own: a line across the world (or a dash
  // length near 0) would ask for billions. Past kMaxDashes the dashes grow
  // instead, so that the line still reads as dashed from end to end.
  if (len / dash / 2.0f > float(kMaxDashes)) dash = len / (2.0f * float(kMaxDashes));
  const int32_t dashes = int32_t(std::floor(len / dash / 2.0f));
  for (int32_t k = 0; k < dashes; ++k) {
    const V3 start = from + unit * (2.0f * dash * float(k));
    plainLine(start, start + unit * dash, c);
  }
}

void zdDrawArrow(float x1, float y1, float z1, float x2, float y2, float z2, int32_t r, int32_t g,
                 int32_t b, int32_t a) {
  zdDrawLine(x1, y1, z1, x2, y2, z2, r, g, b, a, 0);
  const V3 start{x1, y1, z1}, end{x2, y2, z2};
  const float len = length(end - start);
  const V3 d = normalise(end - start);
  V3 sa{0.0f, 0.0f, 1.0f}, sb{1.0f, 0.0f, 0.0f};
  if (!(d.x == 0.0f && d.z == 0.0f)) {
    sa = normalise(cross(d, V3{0.0f, 1.0f, 0.0f}));
    sb = normalise(cross(sa, d));
  }
  const float h = 0.1f * len;
  const V3 back = end - d * h;
  const uint32_t c = colour(r, g, b, a);
  plainLine(end, back + sa * h, c);
  plainLine(end, back - sa * h, c);
  plainLine(end, back + sb * h, c);
  plainLine(end, back - sb * h, c);
}

void zdDrawPlane(const ZVector* plane, float size, int32_t r, int32_t g, int32_t b, int32_t a,
                 uint32_t flags, int32_t cells) {
  const V3 n = of(plane);
  const V3 centre = n * plane->w;
  V3 u{1.0f, 0.0f, 0.0f}, v{0.0f, 1.0f, 0.0f};
  if (!(n.x == 0.0f && n.y == 0.0f)) {
    u = normalise(cross(V3{0.0f, 0.0f, 1.0f}, n));
    v = cross(u, n);
  }
  const uint32_t c = colour(r, g, b, a);
  const auto quad = [&](float u0, float u1, float v0, float v1, uint32_t col) {
    const ZVertex q[4] = {vertex(centre + u * u1 + v * v1, n, col, 1.0f, 1.0f),
                          vertex(centre + u * u1 + v * v0, n, col, 1.0f, 0.0f),
                          vertex(centre + u * u0 + v * v1, n, col, 0.0f, 1.0f),
                          vertex(centre + u * u0 + v * v0, n, col, 0.0f, 0.0f)};
    draw(ZPRIM_QUADS, q, 4);
  };
  if (!(flags & ZDEBUG_TWOCOLOUR)) {
    quad(-size, size, -size, size, c);
    return;
  }
  if (cells <= 0) return;
  const uint32_t second = colour(255, 255, 255, a);
  const float cell = size / float(cells);
  const int32_t half = cells / 2;
  bool useSecond = false;
  for (int32_t j = 0; j < cells; ++j) {
    for (int32_t i = 0; i < cells; ++i) {
      // Each row starts with the colour of the last cell of the row before.
      if (i > 0) useSecond = !useSecond;
      const float u0 = float(i - half) * cell, v0 = float(j - half) * cell;
      quad(u0, u0 + cell, v0, v0 + cell, useSecond ? second : c);
    }
  }
}

void zdDrawDisc(const ZVector* centre, const ZVector* normal, float radius, int32_t segments,
                int32_t r, int32_t g, int32_t b, int32_t a) {
  const V3 n = of(normal), c = of(centre);
  fan(c, c, n, startRadius(n, radius), segments, colour(r, g, b, a), nullptr, 1.0f);
}

void zdDrawAngularCone(const ZVector* apex, const ZVector* axis, float length, float halfAngle,
                       int32_t segments, int32_t r, int32_t g, int32_t b, int32_t a) {
  const V3 ax = of(axis), tip = of(apex);
  const float rimRadius = std::sin(halfAngle) * length;
  const V3 rimCentre = tip + ax * (std::cos(halfAngle) * length);
  fan(rimCentre, tip, ax, startRadius(ax, rimRadius), segments, colour(r, g, b, a), nullptr,
      1.0f);
}

void zdDrawEllipticCone(const ZVector* apex, const ZVector* axis, const ZVector* stretch,
                        float length, float angle1, float angle2, int32_t segments, int32_t r,
                        int32_t g, int32_t b, int32_t a) {
  const V3 ax = of(axis), tip = of(apex), e = of(stretch);
  const float s1 = std::sin(angle1);
  const float k = s1 != 0.0f ? std::sin(angle2) / s1 : 1.0f;
  const V3 rimCentre = tip + ax * (std::cos(angle1) * length);
  fan(rimCentre, tip, ax, startRadius(ax, s1 * length), segments, colour(r, g, b, a), &e, k);
}

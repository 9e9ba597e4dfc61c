// Debug drawing in the world XY plane (z = 0) for 2D views.
#include <vector>

#include "engine/display/debugdraw_internal.h"
#include "engine/display/texture.h"

using namespace zdebug;

namespace {

// Turns 2D coordinates into vertices at z = 0 with a zero normal and draws them as points, lines,
// triangles or quads. The colour indices are packed once per call and shared by the helpers below.
// Arrows, markers and single lines go out one draw per line, while arcs and polylines gather their
// vertices first and send them in one draw. No shape data is kept between calls, but the textured
// rectangle changes the stage-0 texture binding.
const V3 kNoNormal{0.0f, 0.0f, 0.0f};

ZVertex at(float x, float y, uint32_t c, float u = 0.0f, float v = 0.0f) {
  return vertex({x, y, 0.0f}, kNoNormal, c, u, v);
}

void line(float x1, float y1, float x2, float y2, uint32_t c) {
  const ZVertex v[2] = {at(x1, y1, c), at(x2, y2, c)};
  draw(ZPRIM_LINES, v, 2);
}

}  // namespace

void zdDrawPoint2D(float x, float y, int32_t r, int32_t g, int32_t b, int32_t a, uint32_t flags) {
  const ZVertex v = at(x, y, colour(r, g, b, a));
  draw(ZPRIM_POINTS, &v, 1);
  // The whole flags value is compared, so the marker combined with another bit draws the bare
  // point. The marker is an outlined circle of 20 segments, as mode 0 selects neither dots nor
  // filling.
  if (flags == ZDEBUG_MARKER) zdDrawArc2D(x, y, 5.0f, 6.2831855f, 20, r, g, b, a, 0);
}

void zdDrawLine2D(float x1, float y1, float x2, float y2, int32_t r, int32_t g, int32_t b,
                  int32_t a) {
  line(x1, y1, x2, y2, colour(r, g, b, a));
}

void zdDrawArrow2D(float x1, float y1, float x2, float y2, int32_t r, int32_t g, int32_t b,
                   int32_t a) {
  const uint32_t c = colour(r, g, b, a);
  line(x1, y1, x2, y2, c);
  // A tenth of the shaft sets the head. Each barb goes back by (dx, dy) and sideways by half of
  // (-dy, dx), once to either side. From (0, 0) to (10, 0) dx is 1 and dy is 0, so the barbs end
  // at (9, 0.5) and (9, -0.5).
  const float dx = (x2 - x1) * 0.1f, dy = (y2 - y1) * 0.1f;
  line(x2, y2, x2 - dx - 0.5f * dy, y2 + 0.5f * dx - dy, c);
  line(x2, y2, x2 - dx + 0.5f * dy, y2 - 0.5f * dx - dy, c);
}

void zdDrawArc2D(float x, float y, float radius, float angle, int32_t segments, int32_t r,
                 int32_t g, int32_t b, int32_t a, uint32_t mode) {
  if (segments <= 0) return;
  const float step = angle / float(segments);
  // Sine gives x and cosine gives y, so the arc starts at +y and a positive angle runs towards +x.
  // With angle pi and 2 segments the points are (0, r), (r, 0) and (0, -r) from the centre.
  const auto px = [&](int32_t k) { return x + radius * std::sin(float(k) * step); };
  const auto py = [&](int32_t k) { return y + radius * std::cos(float(k) * step); };
  const uint32_t c = colour(r, g, b, a);
  std::vector<ZVertex> v;
  if (mode & 1) {
    // The point at the full angle is left out; on a full circle it would fall on the first one.
    for (int32_t k = 0; k < segments; ++k) v.push_back(at(px(k), py(k), c));
    draw(ZPRIM_POINTS, v.data(), int32_t(v.size()));
    return;
  }
  // Neither fill bit is set: separate chords, without radii to the centre, so a partial arc stays
  // open.
  if (!(mode & 0x82)) {
    for (int32_t k = 0; k < segments; ++k) {
      v.push_back(at(px(k), py(k), c));
      v.push_back(at(px(k + 1), py(k + 1), c));
    }
    draw(ZPRIM_LINES, v.data(), int32_t(v.size()));
    return;
  }
  const uint32_t second = colour(255, 255, 255, a);
  for (int32_t k = 0; k < segments; ++k) {
    // Triangles share no vertices, so each keeps one flat colour. Bit 0x80 alone never reaches the
    // second colour.
    const uint32_t col = ((mode & 2) && (k & 1)) ? second : c;
    v.push_back(at(px(k), py(k), col));
    v.push_back(at(px(k + 1), py(k + 1), col));
    v.push_back(at(x, y, col));
  }
  draw(ZPRIM_TRIANGLES, v.data(), int32_t(v.size()));
}

void zdDrawPolyline2D(int32_t count, const float* points, int32_t r, int32_t g, int32_t b,
                      int32_t a, uint32_t flags) {
  if (count < 2 || !points) return;
  const uint32_t c = colour(r, g, b, a);
  std::vector<ZVertex> v;
  // Three points give 3 lines when closed and 2 when open. The modulo below matters for the
  // closing line, where i = 2 leads back to j = 0.
  const int32_t lines = (flags & ZDEBUG_OPEN) ? count - 1 : count;
  for (int32_t i = 0; i < lines; ++i) {
    const int32_t j = (i + 1) % count;
    v.push_back(at(points[2 * i], points[2 * i + 1], c));
    v.push_back(at(points[2 * j], points[2 * j + 1], c));
  }
  draw(ZPRIM_LINES, v.data(), int32_t(v.size()));
}

void zdDrawMarker2D(float x, float y, float size, int32_t r, int32_t g, int32_t b, int32_t a,
                    int32_t style) {
  const uint32_t c = colour(r, g, b, a);
  // Size is the reach from the centre to either side, so the square's edges are 2 * size long.
  const float s = size;
  switch (style) {
    case 0:
      line(x - s, y - s, x + s, y + s, c);
      line(x - s, y + s, x + s, y - s, c);
      break;
    case 1:
      line(x - s, y, x + s, y, c);
      line(x, y - s, x, y + s, c);
      break;
    case 2:
      line(x - s, y - s, x + s, y - s, c);
      line(x + s, y - s, x + s, y + s, c);
      line(x + s, y + s, x - s, y + s, c);
      line(x - s, y + s, x - s, y - s, c);
      break;
    default:
      break;
  }
}

void zdDrawTexturedRect2D(ZTexture* texture, float x, float y, float width, float height,
                          float angle, int32_t r, int32_t g, int32_t b, int32_t a) {
  // The texture stays bound to stage 0 after the call.
  zdSetTexture(0, texture);
  const float cx = x + width / 2.0f, cy = y + height / 2.0f;
  const float c = std::cos(angle), s = std::sin(angle);
  const uint32_t col = colour(r, g, b, a);
  const float hw = width / 2.0f, hh = height / 2.0f;
  // The corners run zigzag, left pair then right pair, and are turned about the rectangle's
  // centre, not about (x, y). The v coordinate is 0 on the +y edge, before turning.
  const float ox[4] = {-hw, -hw, hw, hw}, oy[4] = {-hh, hh, -hh, hh};
  const float u[4] = {0, 0, 1, 1}, v[4] = {1, 0, 1, 0};
  ZVertex q[4];
  for (int i = 0; i < 4; ++i)
    q[i] = at(cx + ox[i] * c - oy[i] * s, cy + ox[i] * s + oy[i] * c, col, u[i], v[i]);
  draw(ZPRIM_QUADS, q, 4);
}

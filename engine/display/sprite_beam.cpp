// Beams between two world points and ribbons through a list of points.
#include <cstring>

#include "engine/display/sprite_internal.h"
#include "engine/display/view.h"
#include "engine/kernel/zkernel.h"

namespace {

// Compared with clip-space z before any divide by w. A point at exactly this depth counts as
// hidden.
constexpr float kClipDepth = 3.0f;

// Multiplies the point as a row vector by the view state's combined matrix. There is no divide by
// w, so depth changes linearly along a segment and the clipping code can find the crossing with
// one ratio. The translation row is scaled by p.w, which is why callers set w to 1 first.
ZVector toClip(const ZVector& p) {
  const ZMatrix& m = zdViewState.worldViewProjection;
  ZVector r;
  r.x = p.x * m.m[0][0] + p.y * m.m[1][0] + p.z * m.m[2][0] + p.w * m.m[3][0];
  r.y = p.x * m.m[0][1] + p.y * m.m[1][1] + p.z * m.m[2][1] + p.w * m.m[3][1];
  r.z = p.x * m.m[0][2] + p.y * m.m[1][2] + p.z * m.m[2][2] + p.w * m.m[3][2];
  r.w = p.x * m.m[0][3] + p.y * m.m[1][3] + p.z * m.m[2][3] + p.w * m.m[3][3];
  return r;
}

// Unit screen direction from a to b, (0, 0) when they coincide.
void direction(float ax, float ay, float bx, float by, float* dx, float* dy) {
  *dx = bx - ax;
  *dy = by - ay;
  const float len = zFastSqrt(*dx * *dx + *dy * *dy);
  // The test keeps coincident points from dividing by zero. For a = (0, 0) and b = (3, 4) the
  // length is about 5 and the result about (0.6, 0.8).
  if (len != 0.0f) {
    *dx /= len;
    *dy /= len;
  }
}

void put(ZScreenVertex* v, float x, float y, float z, float rhw, uint32_t diffuse, float u,
         float t) {
  v->x = x;
  v->y = y;
  v->z = z;
  v->rhw = rhw;
  v->diffuse = diffuse;
  v->specular = zsprite::kNoFog;
  v->u = u;
  v->v = t;
}

}  // namespace

// Builds the beam as three quads in one strip: a cap behind p0, the body, and a cap beyond p1.
// Widths and cap lengths are in pixels, and a width reaches that far to each side of the centre
// line. With out given, eight vertices are written there and nothing is drawn; otherwise the strip
// is drawn at once. The result is 0 when the beam is rejected. Both points get w = 1 as a side
// effect.
int32_t zDrawScreenBeam(ZVector* p0, float w0, float c0, const int32_t* colour0, ZVector* p1,
                        float w1, float c1, const int32_t* colour1, ZTexture* texture,
                        ZScreenVertex* out, float depthOffset) {
  p0->w = 1.0f;
  p1->w = 1.0f;
  ZVector s0, s1;
  zdProjectPoints(&s0, p0, 1);
  zdProjectPoints(&s1, p1, 1);
  // One end outside the 0 to 1 depth range drops the whole beam; no shortening happens here.
  // zdDrawBeamClipped moves a hidden end before it gets this far.
  if (s0.z < 0.0f || s0.z > 1.0f || s1.z < 0.0f || s1.z > 1.0f) return 0;
  float x0, y0, x1, y1;
  zsprite::screenOf(s0, &x0, &y0);
  zsprite::screenOf(s1, &x1, &y1);

  // m becomes the largest width or cap length and serves as the margin around the viewport. With a
  // width of 640 and m = 10, a beam is rejected on the right when both ends have x above 650. Ends
  // beyond different edges do not reject it, since the beam may cross the screen between them.
  float m = w0;
  if (c0 > m) m = c0;
  if (w1 > m) m = w1;
  if (c1 > m) m = c1;
  const float width = zdViewState.viewportWidth, height = zdViewState.viewportHeight;
  if ((x0 < -m && x1 < -m) || (x0 > width + m && x1 > width + m) || (y0 < -m && y1 < -m) ||
      (y0 > height + m && y1 > height + m))
    return 0;

  float dx, dy;
  direction(x0, y0, x1, y1, &dx, &dy);
  // The wider end spans the whole texture across; the other a centred part.
  const float wider = w0 > w1 ? w0 : w1;
  // Widths 10 and 5 give h0 = 0.5 and h1 = 0.25, so u runs from 0 to 1 at the first end and from
  // 0.25 to 0.75 at the second. Two zero widths take 0.5 to avoid dividing by zero.
  const float h0 = wider != 0.0f ? 0.5f * (w0 / wider) : 0.5f;
  const float h1 = wider != 0.0f ? 0.5f * (w1 / wider) : 0.5f;
  // (dy, -dx) is the direction turned a quarter, so a is the offset to the side and l the offset
  // along the beam. When both ends share a screen position, direction gives (0, 0) and the offsets
  // vanish.
  const float ax0 = w0 * dy, ay0 = -w0 * dx, lx0 = c0 * dx, ly0 = c0 * dy;
  const float ax1 = w1 * dy, ay1 = -w1 * dx, lx1 = c1 * dx, ly1 = c1 * dy;
  const uint32_t d0 = zsprite::colour(colour0), d1 = zsprite::colour(colour1);
  const float z0 = s0.z + depthOffset, z1 = s1.z + depthOffset;

  ZScreenVertex local[8];
  ZScreenVertex* v = out ? out : local;
  // The strip order is a left and right pair at each of four stations. The texture's v runs 0 to
  // 0.5 over the first cap, stays at 0.5 along the body and runs 0.5 to 1 over the last cap, so
  // the body stretches one texture row however long the beam is.
  put(&v[0], x0 - lx0 - ax0, y0 - ly0 - ay0, z0, s0.w, d0, 0.5f - h0, 0.0f);
  put(&v[1], x0 - lx0 + ax0, y0 - ly0 + ay0, z0, s0.w, d0, 0.5f + h0, 0.0f);
  put(&v[2], x0 - ax0, y0 - ay0, z0, s0.w, d0, 0.5f - h0, 0.5f);
  put(&v[3], x0 + ax0, y0 + ay0, z0, s0.w, d0, 0.5f + h0, 0.5f);
  put(&v[4], x1 - ax1, y1 - ay1, z1, s1.w, d1, 0.5f - h1, 0.5f);
  put(&v[5], x1 + ax1, y1 + ay1, z1, s1.w, d1, 0.5f + h1, 0.5f);
  put(&v[6], x1 + lx1 - ax1, y1 + ly1 - ay1, z1, s1.w, d1, 0.5f - h1, 1.0f);
  put(&v[7], x1 + lx1 + ax1, y1 + ly1 + ay1, z1, s1.w, d1, 0.5f + h1, 1.0f);
  // Eight strip vertices make six triangles, two for each quad.
  if (!out) zsprite::drawStrip(texture, v, 6);
  return 1;
}

// Turns sizes given at the world points into pixel sizes, each at its own end's distance, then
// hands over to zDrawScreenBeam. A projected size of 0 at either end rejects the beam.
int32_t zdDrawBeam(ZVector* p0, float w0, float c0, const int32_t* colour0, ZVector* p1,
                   float w1, float c1, const int32_t* colour1, ZTexture* texture,
                   ZScreenVertex* out, float depthOffset) {
  p0->w = 1.0f;
  p1->w = 1.0f;
  float pw0 = 0, pc0 = 0, pw1 = 0, pc1 = 0;
  if (zdGetProjectedSize(p0, w0, c0, &pw0, &pc0) == 0.0f) return 0;
  if (zdGetProjectedSize(p1, w1, c1, &pw1, &pc1) == 0.0f) return 0;
  return zDrawScreenBeam(p0, pw0, pc0, colour0, p1, pw1, pc1, colour1, texture, out,
                         depthOffset);
}

// Shortens a beam that passes behind the clip depth instead of dropping it. Width and colour are
// interpolated to the cut, while cap lengths pass through unchanged. The moves work on copies, so
// the caller's points change only in w.
int32_t zdDrawBeamClipped(ZVector* p0, float w0, float c0, const int32_t* colour0, ZVector* p1,
                          float w1, float c1, const int32_t* colour1, ZTexture* texture,
                          ZScreenVertex* out, float depthOffset) {
  p0->w = 1.0f;
  p1->w = 1.0f;
  const float z0 = toClip(*p0).z, z1 = toClip(*p1).z;
  if (z0 <= kClipDepth && z1 <= kClipDepth) return 0;
  ZVector a = *p0, b = *p1;
  float wa = w0, wb = w1;
  int32_t ca[4], cb[4];
  std::memcpy(ca, colour0, sizeof ca);
  std::memcpy(cb, colour1, sizeof cb);
  // The hidden end moves toward the visible one, to where depth 3 is crossed.
  const auto move = [](ZVector* hidden, float* wHidden, int32_t* cHidden, const ZVector& visible,
                       float wVisible, const int32_t* cVisible, float zv, float zh) {
    // With zv = 13 and zh = -7, t = 10 / 20 = 0.5 and the hidden end lands halfway. The divisor is
    // above zero because the visible depth is greater than 3 and the hidden one is not.
    const float t = (zv - kClipDepth) / (zv - zh);
    hidden->x = visible.x + t * (hidden->x - visible.x);
    hidden->y = visible.y + t * (hidden->y - visible.y);
    hidden->z = visible.z + t * (hidden->z - visible.z);
    hidden->w = visible.w + t * (hidden->w - visible.w);
    *wHidden = wVisible + t * (*wHidden - wVisible);
    for (int i = 0; i < 4; ++i)
      cHidden[i] = int32_t(float(cVisible[i]) + t * float(cHidden[i] - cVisible[i]));
  };
  // At most one end is hidden here, because the case of both returned earlier. The end passed as
  // visible is therefore beyond the clip depth, as the ratio in move needs.
  if (z0 <= kClipDepth) move(&a, &wa, ca, b, wb, cb, z1, z0);
  else if (z1 <= kClipDepth) move(&b, &wb, cb, a, wa, ca, z0, z1);
  return zdDrawBeam(&a, wa, c0, ca, &b, wb, c1, cb, texture, out, depthOffset);
}

// Writes a strip with a pair of vertices for each point and one extra pair per cap, 2n + 4 in
// total: 8 for two points, 10 for three. out must have that room. A point outside the depth range
// gives 0, possibly after some vertices were already written.
int32_t zBuildScreenRibbon(int32_t n, ZVector* points, const float* widths,
                           const int32_t* colours, ZScreenVertex* out, float depthOffset) {
  if (n < 2 || !points || !widths || !colours || !out) return 0;
  // Screen positions, projected as they are used.
  float sx[2], sy[2];
  ZVector s;
  // s is shared with the code outside, so the depth of a point must be read before the next call
  // overwrites it.
  const auto project = [&](int32_t i, float* x, float* y) {
    points[i].w = 1.0f;
    zdProjectPoints(&s, &points[i], 1);
    if (s.z < 0.0f || s.z > 1.0f) return false;
    zsprite::screenOf(s, x, y);
    return true;
  };
  ZScreenVertex* v = out;
  const auto pair = [&](float x, float y, float ax, float ay, float z, uint32_t d, float t) {
    // rhw is 1 at each vertex, so the texture is interpolated evenly in screen space, unlike the
    // beam, which passes the projected w.
    put(v++, x - ax, y - ay, z, 1.0f, d, 0.0f, t);
    put(v++, x + ax, y + ay, z, 1.0f, d, 1.0f, t);
  };
  if (!project(0, &sx[0], &sy[0])) return 0;
  float z = s.z + depthOffset;
  float prevX = sx[0], prevY = sy[0];
  if (!project(1, &sx[1], &sy[1])) return 0;
  const float nextZ = s.z + depthOffset;
  float dx, dy;
  direction(prevX, prevY, sx[1], sy[1], &dx, &dy);
  float w = widths[0];
  uint32_t d = zsprite::colour(colours);
  // The cap reaches back by the first point's own width, since a ribbon has no separate cap
  // length.
  pair(prevX - w * dx, prevY - w * dy, w * dy, -w * dx, z, d, 0.0f);
  pair(prevX, prevY, w * dy, -w * dx, z, d, 0.5f);
  float curX = sx[1], curY = sy[1];
  z = nextZ;
  // Looks one point ahead: the joint at i needs the direction of the segment that leaves it, so
  // point i + 1 is projected before the pair at i is written.
  for (int32_t i = 1; i < n - 1; ++i) {
    float nx, ny;
    if (!project(i + 1, &nx, &ny)) return 0;
    const float zNext = s.z + depthOffset;
    float ex, ey;
    direction(curX, curY, nx, ny, &ex, &ey);
    // The average of the two segments' directions, not normalised again.
    const float avx = (dx + ex) * 0.5f, avy = (dy + ey) * 0.5f;
    w = widths[i];
    d = zsprite::colour(colours + 4 * i);
    // For a right-angle turn the directions (1, 0) and (0, 1) average to (0.5, 0.5), so the offset
    // is about 0.71 of the width. A full reversal averages to zero and pinches the ribbon to a
    // point.
    pair(curX, curY, w * avy, -w * avx, z, d, 0.5f);
    dx = ex;
    dy = ey;
    curX = nx;
    curY = ny;
    z = zNext;
  }
  w = widths[n - 1];
  d = zsprite::colour(colours + 4 * (n - 1));
  pair(curX, curY, w * dy, -w * dx, z, d, 0.5f);
  pair(curX + w * dx, curY + w * dy, w * dy, -w * dx, z, d, 1.0f);
  return int32_t(v - out);
}

// pixelWidths is the caller's work array of n floats, filled here and then read as the screen
// widths. One width that projects to 0 rejects the whole ribbon.
int32_t zdBuildRibbon(int32_t n, ZVector* points, const float* widths, float* pixelWidths,
                      const int32_t* colours, ZScreenVertex* out, float depthOffset) {
  if (n < 2 || !points || !widths || !pixelWidths) return 0;
  for (int32_t i = 0; i < n; ++i) {
    points[i].w = 1.0f;
    if (zdGetProjectedWidth(&points[i], widths[i], &pixelWidths[i]) == 0.0f) return 0;
  }
  return zBuildScreenRibbon(n, points, pixelWidths, colours, out, depthOffset);
}

// Returns 0 when both ends are hidden, 1 when a was moved, 2 when b was moved and 3 when neither
// was. zdBuildClippedRibbon uses the code to decide where a run starts and ends.
int32_t zClipSegmentToDepth(ZRibbonPoint* a, ZRibbonPoint* b) {
  a->point.w = 1.0f;
  b->point.w = 1.0f;
  a->clip = toClip(a->point);
  b->clip = toClip(b->point);
  const float za = a->clip.z, zb = b->clip.z;
  if (za <= kClipDepth && zb <= kClipDepth) return 0;
  const auto move = [](ZRibbonPoint* hidden, const ZRibbonPoint& visible, float zv, float zh) {
    const float t = (zv - kClipDepth) / (zv - zh);
    // Walks x, y, z and w as four consecutive floats, so it relies on that member order in
    // ZVector.
    float* hp = &hidden->point.x;
    const float* vp = &visible.point.x;
    for (int i = 0; i < 4; ++i) hp[i] = vp[i] + t * (hp[i] - vp[i]);
    for (int i = 0; i < 8; ++i)
      hidden->attributes[i] =
          visible.attributes[i] + t * (hidden->attributes[i] - visible.attributes[i]);
    // The stored clip position must follow the moved point, or it would still describe the hidden
    // one.
    hidden->clip = toClip(hidden->point);
  };
  if (za <= kClipDepth) {
    move(a, *b, zb, za);
    return 1;
  }
  if (zb <= kClipDepth) {
    move(b, *a, za, zb);
    return 2;
  }
  return 3;
}

// Cuts the point list into visible runs and builds each as a ribbon in one strip. A run of r
// points takes 2r + 6 vertices, 12 for three points, counting the two repeated ones; out must hold
// the sum over the runs. Returns 0 if a work array cannot be allocated.
int32_t zdBuildClippedRibbon(int32_t count, const ZRibbonPoint* points, ZScreenVertex* out,
                             float depthOffset) {
  if (count < 2 || !points || !out) return 0;
  // Work arrays: the points of the current run, their pixel widths and colours.
  const uint32_t cap = uint32_t(count) * 2u;
  auto* runPoints = static_cast<ZVector*>(
      zkHeapAlloc(cap * sizeof(ZVector), "pcDrawprim", __LINE__, ZHEAPFLAG_MALLOC | ZHEAPCAT_DISPLAY));
  auto* runWidths = static_cast<float*>(
      zkHeapAlloc(cap * sizeof(float), "pcDrawprim", __LINE__, ZHEAPFLAG_MALLOC | ZHEAPCAT_DISPLAY));
  auto* runColours = static_cast<int32_t*>(zkHeapAlloc(
      cap * 4u * sizeof(int32_t), "pcDrawprim", __LINE__, ZHEAPFLAG_MALLOC | ZHEAPCAT_DISPLAY));
  int32_t written = 0;
  if (runPoints && runWidths && runColours) {
    int32_t run = 0;
    const auto add = [&](const ZRibbonPoint& p) {
      runPoints[run] = p.point;
      // Attribute 0 is the width and attributes 1 to 4 are the colour, cut to integers.
      runWidths[run] = p.attributes[0];
      for (int i = 0; i < 4; ++i) runColours[4 * run + i] = int32_t(p.attributes[1 + i]);
      ++run;
    };
    const auto flush = [&]() {
      // A run of fewer than two points has no segment to draw. Widths are replaced in place by
      // their pixel sizes, and one that projects to 0 drops this run but not the others.
      if (run >= 2) {
        bool visible = true;
        for (int32_t i = 0; i < run && visible; ++i)
          visible = zdGetProjectedWidth(&runPoints[i], runWidths[i], &runWidths[i]) != 0.0f;
        // A run is built after the strip so far, joined by repeating its first
        // vertex before it and its last after it.
        const int32_t n = visible ? zBuildScreenRibbon(run, runPoints, runWidths, runColours,
                                                       out + written + 1, depthOffset)
                                  : 0;
        if (n > 0) {
          out[written] = out[written + 1];
          out[written + 1 + n] = out[written + n];
          // n is even, so written stays even and each run begins on the same triangle winding.
          written += n + 2;
        }
      }
      run = 0;
    };
    for (int32_t i = 0; i + 1 < count; ++i) {
      // Clipping changes its arguments, so it works on copies of the caller's points.
      ZRibbonPoint a = points[i], b = points[i + 1];
      const int32_t r = zClipSegmentToDepth(&a, &b);
      if (r == 0) {
        flush();
        continue;
      }
      // A clipped start begins a new run and a clipped end closes one. Between them a is added
      // just for the first segment, because later it is the previous segment's b.
      if (r == 1) flush();
      if (run == 0) add(a);
      add(b);
      if (r == 2) flush();
    }
    flush();
  }
  zkHeapFree(runColours);
  zkHeapFree(runWidths);
  zkHeapFree(runPoints);
  return written;
}

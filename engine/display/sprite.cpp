// Sprites: textured camera-facing quads at a world point.
#include <cmath>

#include "engine/display/devseam.h"
#include "engine/display/renderstate.h"
#include "engine/display/sprite_internal.h"
#include "engine/display/texture.h"
#include "engine/display/view.h"

namespace zsprite {

// A strip of n triangles reads n + 2 vertices, so a quad passes 2 with its four. The texture is
// bound even when there is no device to draw with.
void drawStrip(ZTexture* texture, const ZScreenVertex* v, uint32_t triangles) {
  zdSetTexture(0, texture);
  if (!zdDisplayState.device) return;
  zdSetVertexFormat(ZFVF_SCREENVERTEX, nullptr);
  zdev::link().DrawPrimitiveUP(gfx::PT_TRIANGLESTRIP, triangles, v, sizeof(ZScreenVertex));
}

// Projected points are relative to the view centre with y up, while screen y runs down: with the
// centre at 320, 240 the point 10, 20 lands on 330, 220.
void screenOf(const ZVector& p, float* x, float* y) {
  *x = zdViewState.centreX + p.x;
  *y = zdViewState.centreY - p.y;
}

}  // namespace zsprite

namespace {

// Specular word of a sprite: the fog factor in its alpha byte.
uint32_t fogSpecular(const ZVector& projected) {
  if (!zdRenderState.states[ZRENDERSTATE_FOG].value) return zsprite::kNoFog;
  // The division by w is skipped when w is zero, and z is then compared with the fog range
  // directly.
  const float f = projected.w != 0.0f ? projected.z / projected.w : projected.z;
  // Alpha 255 means no fog and 0 full fog. In between, with a fogScale of 0.01, a value 25 past
  // fogStart gives 255 - 63 = 192.
  int32_t a;
  if (f < zdRenderState.fogStart) a = 255;
  else if (f > zdRenderState.fogEnd) a = 0;
  else a = 255 - int32_t((f - zdRenderState.fogStart) * zdRenderState.fogScale * 255.0f);
  // fogScale is stored apart from fogEnd, so the product can leave 0-255 and would spill out of
  // the alpha byte.
  if (a < 0) a = 0;
  if (a > 255) a = 255;
  return uint32_t(a) << 24;
}

// Pixel positions in strip order; for an unturned sprite these are right top, right bottom, left
// top, left bottom.
struct Corners {
  float x[4], y[4];
};

// Steps 3 onwards of both sprite forms: texture coordinates, colours,
// rejection against the viewport, then fill or draw.
int32_t finish(const Corners& c, const ZVector& projected, float depthOffset, ZTexture* texture,
               int32_t flipU, int32_t flipV, const uint32_t diffuse[4], ZScreenVertex* out) {
  const float left = zdViewState.viewportX, top = zdViewState.viewportY;
  const float right = left + zdViewState.viewportWidth;
  const float bottom = top + zdViewState.viewportHeight;
  bool allLeft = true, allRight = true, allAbove = true, allBelow = true;
  // A sprite is rejected only when all four corners lie beyond the same edge, so one that merely
  // overlaps the viewport is kept. Right and bottom are exclusive: with a viewport from 0 to 640,
  // x = 640 is outside and x = 0 inside.
  for (int i = 0; i < 4; ++i) {
    allLeft = allLeft && c.x[i] < left;
    allRight = allRight && c.x[i] >= right;
    allAbove = allAbove && c.y[i] < top;
    allBelow = allBelow && c.y[i] >= bottom;
  }
  // Leaves before anything is written, so on 0 the caller's array is unchanged.
  if (allLeft || allRight || allAbove || allBelow) return 0;

  static const float kU[4] = {1, 1, 0, 0};
  static const float kV[4] = {0, 1, 0, 1};
  const uint32_t specular = fogSpecular(projected);
  ZScreenVertex local[4];
  ZScreenVertex* v = out ? out : local;
  for (int i = 0; i < 4; ++i) {
    v[i].x = c.x[i];
    v[i].y = c.y[i];
    // The offset is added after the callers' depth test and is not tested again; fog uses the
    // depth without it.
    v[i].z = projected.z + depthOffset;
    // All corners share one depth, so no perspective correction is needed across the quad.
    v[i].rhw = 1.0f;
    v[i].diffuse = diffuse[i];
    v[i].specular = specular;
    v[i].u = flipU ? 1.0f - kU[i] : kU[i];
    v[i].v = flipV ? 1.0f - kV[i] : kV[i];
  }
  if (!out) zsprite::drawStrip(texture, v, 2);
  return 1;
}

// Half sizes a and b are in pixels. The point is projected once and the corners are laid around it
// on the screen, so distance does not change the size.
int32_t aligned(ZVector* p, float a, float b, float angle, ZTexture* texture, int32_t flipU,
                int32_t flipV, const uint32_t diffuse[4], float minDepth, ZScreenVertex* out,
                float depthOffset) {
  // Written into the caller's own point.
  p->w = 1.0f;
  ZVector s;
  zdProjectPoints(&s, p, 1);
  if (s.z < minDepth || s.z > 1.0f) return 0;
  float cx, cy;
  zsprite::screenOf(s, &cx, &cy);
  static const float kDX[4] = {1, 1, -1, -1};
  static const float kDY[4] = {-1, 1, -1, 1};
  Corners c;
  const float cs = angle != 0.0f ? zFastCosAny(angle) : 1.0f;
  const float sn = angle != 0.0f ? zFastSinAny(angle) : 0.0f;
  for (int i = 0; i < 4; ++i) {
    const float dx = kDX[i] * a, dy = kDY[i] * b;
    if (angle == 0.0f) {
      c.x[i] = cx + dx;
      c.y[i] = cy + dy;
    } else {
      // With y down, a positive angle turns the sprite anticlockwise: at a quarter turn the right
      // top corner (a, -b) moves to (-b, -a), the left top.
      c.x[i] = cx + (dx * cs + dy * sn);
      c.y[i] = cy + (dy * cs - dx * sn);
    }
  }
  return finish(c, s, depthOffset, texture, flipU, flipV, diffuse, out);
}

int32_t world(ZVector* p, float w, float h, float angle, ZTexture* texture, int32_t flipU,
              int32_t flipV, const uint32_t diffuse[4], float minDepth, ZScreenVertex* out,
              float depthOffset) {
  p->w = 1.0f;
  // Unturned, one projected size serves all corners, and aligned does the projection, depth test
  // and drawing.
  if (angle == 0.0f) {
    float pw = 0, ph = 0;
    if (zdGetProjectedSize(p, w, h, &pw, &ph) == 0.0f) return 0;
    return aligned(p, pw, ph, 0.0f, texture, flipU, flipV, diffuse, minDepth, out, depthOffset);
  }
  ZVector s;
  zdProjectPoints(&s, p, 1);
  if (s.z < minDepth || s.z > 1.0f) return 0;
  float cx, cy;
  zsprite::screenOf(s, &cx, &cy);
  const float cs = std::cos(angle), sn = std::sin(angle);
  // The same rotation as in aligned, but done in world units before projection, so each corner is
  // scaled to pixels separately.
  const float ox[4] = {w * cs - h * sn, w * cs + h * sn, -w * cs - h * sn, -w * cs + h * sn};
  const float oy[4] = {-h * cs - w * sn, h * cs - w * sn, -h * cs + w * sn, h * cs + w * sn};
  Corners c;
  // Offsets are passed as signed sizes, and the sign decides on which side of the centre the
  // corner falls.
  for (int i = 0; i < 4; ++i) {
    float px = 0, py = 0;
    zdGetProjectedSize(p, ox[i], oy[i], &px, &py);
    c.x[i] = cx + px;
    c.y[i] = cy + py;
  }
  return finish(c, s, depthOffset, texture, flipU, flipV, diffuse, out);
}

// The colour forms give corner 0 the fourth colour, 1 the third, 2 the first
// and 3 the second.
void cornerColours(uint32_t d[4], const int32_t* c0, const int32_t* c1, const int32_t* c2,
                   const int32_t* c3) {
  // On an unturned sprite the four colours therefore run round the quad from left top to left
  // bottom, right bottom and right top.
  d[0] = zsprite::colour(c3);
  d[1] = zsprite::colour(c2);
  d[2] = zsprite::colour(c0);
  d[3] = zsprite::colour(c1);
}

}  // namespace

int32_t zdDrawSpriteAligned(ZVector* p, float a, float b, float angle, ZTexture* texture,
                            int32_t flipU, int32_t flipV, int32_t red, int32_t green,
                            int32_t blue, int32_t alpha, ZScreenVertex* out, float depthOffset) {
  const uint32_t c = zsprite::colour(red, green, blue, alpha);
  const uint32_t d[4] = {c, c, c, c};
  // Single colour forms accept projected depths from 0.
  return aligned(p, a, b, angle, texture, flipU, flipV, d, 0.0f, out, depthOffset);
}

int32_t zdDrawSpriteAlignedColours(ZVector* p, float a, float b, float angle, ZTexture* texture,
                                   int32_t flipU, int32_t flipV, const int32_t* c0,
                                   const int32_t* c1, const int32_t* c2, const int32_t* c3,
                                   ZScreenVertex* out, float depthOffset) {
  uint32_t d[4];
  cornerColours(d, c0, c1, c2, c3);
  // The forms with four colours start at depth 0.1, so a point at 0.05 is dropped here but drawn
  // by zdDrawSpriteAligned.
  return aligned(p, a, b, angle, texture, flipU, flipV, d, 0.1f, out, depthOffset);
}

int32_t zdDrawSprite(ZVector* p, float w, float h, float angle, ZTexture* texture, int32_t flipU,
                     int32_t flipV, int32_t red, int32_t green, int32_t blue, int32_t alpha,
                     ZScreenVertex* out, float depthOffset) {
  const uint32_t c = zsprite::colour(red, green, blue, alpha);
  const uint32_t d[4] = {c, c, c, c};
  // Half sizes are in world units here, so the sprite's size on screen follows its projection.
  return world(p, w, h, angle, texture, flipU, flipV, d, 0.0f, out, depthOffset);
}

int32_t zdDrawSpriteColours(ZVector* p, float w, float h, float angle, ZTexture* texture,
                            int32_t flipU, int32_t flipV, const int32_t* c0, const int32_t* c1,
                            const int32_t* c2, const int32_t* c3, ZScreenVertex* out,
                            float depthOffset) {
  uint32_t d[4];
  cornerColours(d, c0, c1, c2, c3);
  return world(p, w, h, angle, texture, flipU, flipV, d, 0.1f, out, depthOffset);
}

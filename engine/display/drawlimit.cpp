// Holding a decal's draw to the pixels it can change (see drawlimit.h).
#include "engine/display/drawlimit.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/display/displaystate.h"
#include "engine/display/texture.h"
#include "platform/gfx/gfx.h"

using namespace gfx;

namespace {

// The colour and alpha bits of a texel of the formats read here (alpha 0
// where the format has none: such texels are never clear); bytes 0 for
// formats that are not read.
uint32_t texelMasks(Format f, uint32_t* bytes, uint32_t* alpha) {
  *alpha = 0;
  switch (f) {
    case FMT_A8R8G8B8: *alpha = 0xFF000000u; [[fallthrough]];
    case FMT_X8R8G8B8: *bytes = 4; return 0x00FFFFFFu;
    case FMT_R5G6B5: *bytes = 2; return 0xFFFFu;
    case FMT_A1R5G5B5: *alpha = 0x8000u; [[fallthrough]];
    case FMT_X1R5G5B5: *bytes = 2; return 0x7FFFu;
    case FMT_A4R4G4B4: *alpha = 0xF000u; *bytes = 2; return 0x0FFFu;
    default: *bytes = 0; return 0;
  }
}

// The ZDEDGE_ flags of one level.
uint32_t levelEdge(Texture* tex, uint32_t level) {
  SurfaceDesc desc{};
  if (tex->getLevelDesc(level, &desc) != OK) return 0;
  uint32_t bytes = 0, alphaMask = 0;
  const uint32_t colourMask = texelMasks(desc.format, &bytes, &alphaMask);
  if (bytes == 0 || desc.width == 0 || desc.height == 0) return 0;
  LockedRect locked{};
  if (tex->lockRect(level, &locked, nullptr, LOCK_READONLY) != OK) return 0;
  const auto* base = static_cast<const uint8_t*>(locked.bits);
  auto texel = [&](uint32_t x, uint32_t y) {
    uint32_t v = 0;
    std::memcpy(&v, base + size_t(y) * size_t(locked.pitch) + size_t(x) * bytes, bytes);
    return v;
  };
  uint32_t any = 0;
  for (uint32_t x = 0; x < desc.width; ++x) any |= texel(x, 0) | texel(x, desc.height - 1);
  for (uint32_t y = 0; y < desc.height; ++y) any |= texel(0, y) | texel(desc.width - 1, y);
  tex->unlockRect(level);
  return ((any & colourMask) == 0 ? ZDEDGE_BLACK : 0u) | (alphaMask != 0 && (any & alphaMask) == 0 ? ZDEDGE_CLEAR : 0u);
}

bool stateIs(Device* d, uint32_t state, uint32_t wanted) {
  uint32_t v = 0;
  return d->getRenderState(state, &v) == OK && v == wanted;
}

bool isProduct(uint32_t op) { return op == TOP_MODULATE || op == TOP_MODULATE2X || op == TOP_MODULATE4X; }

// Whether an operation gives 0 whenever `zero` is 0.
bool keepsZero(uint32_t op, uint32_t arg1, uint32_t arg2, uint32_t zero) {
  if (isProduct(op)) return arg1 == zero || arg2 == zero;
  if (op == TOP_SELECTARG1) return arg1 == zero;
  if (op == TOP_SELECTARG2) return arg2 == zero;
  return false;
}

bool stageIs(Device* d, uint32_t stage, uint32_t state, uint32_t wanted) {
  uint32_t v = 0;
  return d->getTextureStageState(stage, state, &v) == OK && v == wanted;
}

// Whether the target's alpha is not written: the target has none, or its
// writes are masked off.
bool alphaUnwritten(Device* d) {
  uint32_t mask = 0xF;
  if (d->getRenderState(RS_COLORWRITEENABLE, &mask) == OK && (mask & 0x8) == 0) return true;
  Surface* target = nullptr;
  if (d->getRenderTarget(&target) != OK || target == nullptr) return false;
  SurfaceDesc desc{};
  const bool read = target->getDesc(&desc) == OK;
  target->release();
  return read && (desc.format == FMT_X8R8G8B8 || desc.format == FMT_R5G6B5 || desc.format == FMT_X1R5G5B5);
}

// Whether the alpha is the texture's (a product with it or a choice of it,
// and so on through every later stage in use), so 0 where it is clear.
bool alphaFollowsTexture(Device* d) {
  for (uint32_t stage = 0; stage < 8; ++stage) {
    uint32_t colourOp = 0, op = 0, arg1 = 0, arg2 = 0;
    if (d->getTextureStageState(stage, TSS_COLOROP, &colourOp) != OK ||
        d->getTextureStageState(stage, TSS_ALPHAOP, &op) != OK ||
        d->getTextureStageState(stage, TSS_ALPHAARG1, &arg1) != OK ||
        d->getTextureStageState(stage, TSS_ALPHAARG2, &arg2) != OK)
      return false;
    if (stage > 0 && colourOp == TOP_DISABLE) break;
    // A later stage may keep the alpha as it is; a dot product in the colour
    // would overwrite it.
    const bool keeps = stage > 0 && op == TOP_DISABLE;
    if ((!keeps && !keepsZero(op, arg1, arg2, stage == 0 ? TA_TEXTURE : TA_CURRENT)) ||
        colourOp == TOP_DOTPRODUCT3 || !stageIs(d, stage, TSS_RESULTARG, TA_CURRENT))
      return false;
  }
  return true;
}

// Whether a pixel whose texel is black leaves the target as it is: the
// colour is a product with the texture (so black), every later stage in use
// a product with that (so black still), the blend takes the target times one
// minus it, and nothing else is written. The blend takes the target's alpha
// times one minus the source alpha: it stays only where the target has none
// or its alpha is not written, or the texel is clear as well.
bool blackKeepsTarget(Device* d, bool clearToo) {
  if (!alphaUnwritten(d) && !(clearToo && alphaFollowsTexture(d))) return false;
  for (uint32_t stage = 0; stage < 8; ++stage) {
    uint32_t op = 0, arg1 = 0, arg2 = 0;
    if (d->getTextureStageState(stage, TSS_COLOROP, &op) != OK ||
        d->getTextureStageState(stage, TSS_COLORARG1, &arg1) != OK ||
        d->getTextureStageState(stage, TSS_COLORARG2, &arg2) != OK)
      return false;
    if (stage > 0 && op == TOP_DISABLE) break;
    const uint32_t black = stage == 0 ? TA_TEXTURE : TA_CURRENT;
    if (!isProduct(op) || (arg1 != black && arg2 != black) || !stageIs(d, stage, TSS_RESULTARG, TA_CURRENT))
      return false;
  }
  return stateIs(d, RS_ALPHABLENDENABLE, 1) && stateIs(d, RS_SRCBLEND, BLEND_ZERO) &&
         stateIs(d, RS_DESTBLEND, BLEND_INVSRCCOLOR) && stateIs(d, RS_BLENDOP, BLENDOP_ADD) &&
         stateIs(d, RS_FOGENABLE, 0) && stateIs(d, RS_SPECULARENABLE, 0) && stateIs(d, RS_ZWRITEENABLE, 0) &&
         stateIs(d, RS_STENCILENABLE, 0);
}

// Whether a pixel whose texel is clear is turned away: the alpha follows
// the texture's, and the alpha test fails alpha 0.
bool clearIsTurnedAway(Device* d) {
  if (!alphaFollowsTexture(d)) return false;
  uint32_t func = 0, ref = 0;
  if (d->getRenderState(RS_ALPHAFUNC, &func) != OK || d->getRenderState(RS_ALPHAREF, &ref) != OK) return false;
  return stateIs(d, RS_ALPHATESTENABLE, 1) && (func == CMP_GREATER || (func == CMP_GREATEREQUAL && ref >= 1)) &&
         stateIs(d, RS_STENCILENABLE, 0);
}

// Whether stage 0 reads its texture clamped, through its own coordinates as
// the vertices give them.
bool readsClamped(Device* d) {
  return stageIs(d, 0, TSS_ADDRESSU, TADDRESS_CLAMP) && stageIs(d, 0, TSS_ADDRESSV, TADDRESS_CLAMP) &&
         stageIs(d, 0, TSS_TEXCOORDINDEX, 0) && stageIs(d, 0, TSS_TEXTURETRANSFORMFLAGS, 0) &&
         stateIs(d, RS_WRAP0, 0);
}

void multiply(const Matrix& a, const Matrix& b, Matrix* out) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) {
      float s = 0.0f;
      for (int k = 0; k < 4; ++k) s += a.m[r][k] * b.m[k][c];
      out->m[r][c] = s;
    }
}

bool sLimited = false;

}  // namespace

uint32_t zdTextureEdge(ZTexture* texture) {
  constexpr uint8_t kKnown = 0x80;  // (the flags found are kept beside it)
  if (texture == nullptr || texture->frameTextures == nullptr || texture->frames <= 0 ||
      !zdDisplayState.deviceCreated || zdDisplayState.device == nullptr)
    return 0;
  if (texture->edge & kKnown) return texture->edge & ~kKnown;
  uint32_t edge = ZDEDGE_BLACK | ZDEDGE_CLEAR;
  for (int f = 0; f < texture->frames && edge != 0; ++f) {
    Texture* tex = texture->frameTextures[f];
    if (tex == nullptr) return 0;
    for (uint32_t l = 0, n = tex->getLevelCount(); l < n && edge != 0; ++l) edge &= levelEdge(tex, l);
  }
  texture->edge = uint8_t(kKnown | edge);
  return edge;
}

bool zdTexturedFootprint(const ZVertex* v, int32_t count, float lo[3], float hi[3]) {
  if (v == nullptr || count < 3) return false;
  for (int a = 0; a < 3; ++a) lo[a] = 1e30f, hi[a] = -1e30f;
  for (int32_t t = 0; t + 3 <= count; t += 3) {
    // The plane's points as the corner plus steps along two edges; the
    // texture coordinates are affine in those steps.
    const ZVertex &p0 = v[t], &p1 = v[t + 1], &p2 = v[t + 2];
    const double du1 = double(p1.u) - p0.u, du2 = double(p2.u) - p0.u;
    const double dv1 = double(p1.v) - p0.v, dv2 = double(p2.v) - p0.v;
    const double det = du1 * dv2 - du2 * dv1;
    if (!(std::fabs(det) > 1e-12)) return false;
    const double e1[3] = {double(p1.x) - p0.x, double(p1.y) - p0.y, double(p1.z) - p0.z};
    const double e2[3] = {double(p2.x) - p0.x, double(p2.y) - p0.y, double(p2.z) - p0.z};
    const double o[3] = {p0.x, p0.y, p0.z};
    for (int corner = 0; corner < 4; ++corner) {
      const double du = double(corner & 1) - p0.u, dv = double(corner >> 1) - p0.v;
      const double s = (dv2 * du - du2 * dv) / det, r = (du1 * dv - dv1 * du) / det;
      for (int a = 0; a < 3; ++a) {
        const float c = float(o[a] + s * e1[a] + r * e2[a]);
        if (!std::isfinite(c)) return false;
        lo[a] = std::min(lo[a], c);
        hi[a] = std::max(hi[a], c);
      }
    }
  }
  // A hair wider: the corners' own rounding stays inside.
  for (int a = 0; a < 3; ++a) {
    const float pad = 1e-3f * (hi[a] - lo[a]) + 1e-3f * std::max(std::fabs(lo[a]), std::fabs(hi[a])) + 1e-3f;
    lo[a] -= pad;
    hi[a] += pad;
  }
  return true;
}

bool zdBeginDrawLimit(const float lo[3], const float hi[3], uint32_t edge) {
  Device* d = zdDisplayState.deviceCreated ? zdDisplayState.device : nullptr;
  if (edge == 0 || d == nullptr || sLimited || !readsClamped(d)) return false;
  const bool blackKept = (edge & ZDEDGE_BLACK) && blackKeepsTarget(d, (edge & ZDEDGE_CLEAR) != 0);
  if (!blackKept && !((edge & ZDEDGE_CLEAR) && clearIsTurnedAway(d))) return false;
  Matrix world{}, view{}, projection{}, wv{}, all{};
  Viewport vp{};
  if (d->getTransform(TS_WORLD, &world) != OK || d->getTransform(TS_VIEW, &view) != OK ||
      d->getTransform(TS_PROJECTION, &projection) != OK || d->getViewport(&vp) != OK)
    return false;
  multiply(world, view, &wv);
  multiply(wv, projection, &all);
  // Every corner in front of the eye: the box then projects inside the
  // rectangle of its corners' projections.
  float left = 1e30f, top = 1e30f, right = -1e30f, bottom = -1e30f;
  for (int i = 0; i < 8; ++i) {
    const float p[4] = {(i & 1) ? hi[0] : lo[0], (i & 2) ? hi[1] : lo[1], (i & 4) ? hi[2] : lo[2], 1.0f};
    float c[4];
    for (int k = 0; k < 4; ++k) c[k] = p[0] * all.m[0][k] + p[1] * all.m[1][k] + p[2] * all.m[2][k] + all.m[3][k];
    if (!(c[3] > 1e-6f)) return false;
    const float x = float(vp.x) + (1.0f + c[0] / c[3]) * 0.5f * float(vp.width);
    const float y = float(vp.y) + (1.0f - c[1] / c[3]) * 0.5f * float(vp.height);
    if (!std::isfinite(x) || !std::isfinite(y)) return false;
    left = std::min(left, x), right = std::max(right, x);
    top = std::min(top, y), bottom = std::max(bottom, y);
  }
  // Two pixels more on every side than the corners reach: pixel centres and
  // the rounding of the device's own transform stay inside.
  const float vl = float(vp.x), vt = float(vp.y), vr = vl + float(vp.width), vb = vt + float(vp.height);
  Rect r{};
  r.left = int32_t(std::clamp(std::floor(left) - 2.0f, vl, vr));
  r.top = int32_t(std::clamp(std::floor(top) - 2.0f, vt, vb));
  r.right = int32_t(std::clamp(std::ceil(right) + 3.0f, vl, vr));
  r.bottom = int32_t(std::clamp(std::ceil(bottom) + 3.0f, vt, vb));
  if (r.right < r.left) r.right = r.left;
  if (r.bottom < r.top) r.bottom = r.top;
  if (d->setScissor(&r) != OK) return false;
  sLimited = true;
  return true;
}

void zdEndDrawLimit() {
  if (!sLimited) return;
  sLimited = false;
  if (Device* d = zdDisplayState.deviceCreated ? zdDisplayState.device : nullptr) d->setScissor(nullptr);
}

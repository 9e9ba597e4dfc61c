/*
 * Keeps a short history of positions and turns it into two triangle strips of fading smoke. Points
 * live in a ring where head is the newest and older ones follow at rising indices. AddPoint stores
 * a point with its corners and speeds, Update moves the points and writes both vertex arrays, and
 * Render draws what the last full Update wrote. Init leaves the trail inactive, so AddPoint has no
 * effect until Start is called.
 */
#include "game/fx/smoketrail.h"

#include <cmath>

#include "engine/display/zdisplay.h"
#include "engine/kernel/zkernel.h"
#include "game/fx/fx_emitter.h"
#include "game/shell/gamesettings.h"
#include "game/shell/util.h"

namespace {
constexpr float kPi = 3.1415927f;
constexpr float kTwoPi = 6.2831855f;

ZVertex TrailVertex(const ZVector& position, const ZVector& corner, uint32_t diffuse, float u, float v) {
  return ZVertex{position.x + corner.x, position.y + corner.y, position.z + corner.z, 0, 0, 0, diffuse, u, v};
}
}  // namespace

int32_t CSmokeTrail::Init() {
  pointCount = 0;
  head = 0;
  lastU = 0.0f;
  twist = kTwoPi * FxRandom();
  texture = FindEffectTexture(zkStringCRC("trailsmoke.tga"));
  active = 0;
  return 1;
}

void CSmokeTrail::AddPoint(const ZVector& position, int32_t red, int32_t green, int32_t blue, int32_t alpha,
                           const ZVector& direction, float width, bool newPoint) {
  if (!active) return;
  // The head steps backwards, from slot 0 to slot 15, so (head + i) % kRing reaches the i-th
  // newest point. Without newPoint the slot at head is rewritten and the count stays as it is.
  if (newPoint && --head < 0) head = kRing - 1;
  CSmokeTrailPoint& p = points[head];
  p.red = red;
  p.green = green;
  p.blue = blue;
  p.alpha = alpha;
  p.life = 1.0f;
  p.position = position;
  ZVector dir;
  zVectorNormalise(&dir, &direction);
  ZQuaternion q;
  zQuaternionFromDirection(&q, &dir, 0.0f);
  ZMatrix m;
  zMatrixFromQuaternion(&m, &q);
  if (newPoint) {
    // Sideways, 0.25 to 0.75 units per frame unit.
    const ZVector up{0.0f, 0.25f + 0.5f * FxRandom(), 0.0f, 1.0f};
    ZVector turned;
    zVectorRotateZ(&turned, &up, kTwoPi * FxRandom());
    zMatrixRotateVector(&p.drift, &m, &turned);
    p.drift.w = 1.0f;
  } else {
    p.drift = ZVector{0.0f, 0.0f, 0.0f, 1.0f};
  }
  // u grows by 0.002 per unit of distance from the last added point, so 500 units advance it by 1.
  // Moving the newest point leaves lastU and lastPosition alone, so no distance is counted twice.
  p.u = pointCount > 0 ? lastU + 0.002f * zVectorDistance(&lastPosition, &position) : lastU;
  // The corners sit on the two diagonals of a square around the trail's axis.
  for (int k = 0; k < 4; ++k) {
    const ZVector out{0.0f, width, 0.0f, 1.0f};
    ZVector turned;
    zVectorRotateZ(&turned, &out, kPi / 4.0f + float(k) * kPi / 2.0f + twist);
    zMatrixRotateVector(&p.corner[k], &m, &turned);
    p.corner[k].w = 1.0f;
    ZVector unit;
    zVectorNormalise(&unit, &p.corner[k]);
    // Each corner draws its own outward speed, 0.15 to 0.4 units per frame unit, so the square
    // widens unevenly.
    const float rate = 0.15f + 0.25f * FxRandom();
    p.spread[k] = ZVector{unit.x * rate, unit.y * rate, unit.z * rate, 0.0f};
  }
  if (newPoint) {
    if (pointCount < kMaxPoints) ++pointCount;
    lastU = p.u;
    lastPosition = p.position;
    twist = WrapAngle(twist + 0.17453292f * FrameFactor);
  }
}

int32_t CSmokeTrail::Update() {
  if (!active) return 0;
  if (pointCount <= 1) return 1;
  const float step = FrameFactor;
  // The early return above keeps this from dividing by zero. With five points f runs 1, 0.75, 0.5,
  // 0.25, 0, so the oldest point ends at alpha 0.
  const float fall = 1.0f / float(pointCount - 1);
  float f = 1.0f;
  bool anyLive = false;
  for (int32_t i = 0; i < pointCount; ++i) {
    CSmokeTrailPoint& p = points[(head + i) % kRing];
    p.position.x += p.drift.x * step;
    p.position.y += p.drift.y * step;
    p.position.z += p.drift.z * step;
    for (int k = 0; k < 4; ++k) {
      p.corner[k].x += p.spread[k].x * step;
      p.corner[k].y += p.spread[k].y * step;
      p.corner[k].z += p.spread[k].z * step;
    }
    const int32_t a = int32_t(f * p.life * float(p.alpha));
    const uint32_t diffuse = zdColourTableRed[p.red & 255] | zdColourTableGreen[p.green & 255] |
                             zdColourTableBlue[p.blue & 255] | zdColourTableAlpha[a & 255];
    // Corners 3 and 1 lie opposite each other, as do 0 and 2, so the two ribbons cross at right
    // angles along the axis.
    ribbonA[2 * i] = TrailVertex(p.position, p.corner[3], diffuse, p.u, 1.0f);
    ribbonA[2 * i + 1] = TrailVertex(p.position, p.corner[1], diffuse, p.u, 0.0f);
    ribbonB[2 * i] = TrailVertex(p.position, p.corner[0], diffuse, p.u, 1.0f);
    ribbonB[2 * i + 1] = TrailVertex(p.position, p.corner[2], diffuse, p.u, 0.0f);
    p.life -= step / 300.0f;
    if (p.life >= 0.0f)
      anyLive = true;
    else
      p.life = 0.0f;
    f -= fall;
    if (f < 0.0f) f = 0.0f;
  }
  if (!anyLive) {
    vertexCount = 0;
    active = 0;
    return 0;
  }
  vertexCount = 2 * pointCount;
  return 1;
}

void CSmokeTrail::Render() {
  // The test for three points also hides vertices left over from an earlier frame when Update
  // returned early with one point.
  if (!active || pointCount < 3 || vertexCount == 0) return;
  zdPushRenderState(ZRENDERSTATE_ALPHABLEND, 1, 0);
  zdPushRenderState(ZRENDERSTATE_BLENDMODE, 0, 0);
  zdPushRenderState(ZRENDERSTATE_DEPTHWRITE, 0, 0);
  zdPushRenderState(ZRENDERSTATE_CULLMODE, 0, 0);
  zdPushRenderState(ZRENDERSTATE_TEXTUREWRAP, 3, 0);
  zdSetTexture(0, texture);
  zdDrawPrimitiveLit(ZPRIM_TRISTRIP, ribbonA, vertexCount);
  zdDrawPrimitiveLit(ZPRIM_TRISTRIP, ribbonB, vertexCount);
  zdPopRenderState(ZRENDERSTATE_TEXTUREWRAP);
  zdPopRenderState(ZRENDERSTATE_CULLMODE);
  zdPopRenderState(ZRENDERSTATE_DEPTHWRITE);
  zdPopRenderState(ZRENDERSTATE_BLENDMODE);
  zdPopRenderState(ZRENDERSTATE_ALPHABLEND);
}

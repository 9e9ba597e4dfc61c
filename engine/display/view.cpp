// The camera and the transform chain from object space to screen pixels.
//
// Matrices are row-vector matrices; "A then B" is the product that applies A
// first. Every operation that changes an input rebuilds the cached products
// at once, so the projection and culling code never multiplies again.
#include "engine/display/view.h"

#include <cmath>
#include <cstddef>
#include <cstring>

#include "engine/display/devseam.h"
#include "engine/display/display_device.h"
#include "engine/display/display_hooks.h"
#include "engine/display/displaystate.h"
#include "engine/display/rendertarget.h"

using namespace zdev;

// Turns camera, viewport, field of view and world matrix into the transforms the device gets and
// into cached products for projecting and culling. Setters write their inputs to the shared
// zdViewState, the build functions derive matrices from them, sendTransforms picks the current
// projection and sends it with the view, and updateProducts multiplies the chain. After a mode
// change sendTransforms must run before updateProducts, because the products read
// zdCurrentProjection. The camera setters only store position and orientation; these take effect
// when the view is next built, by zdApplyCamera or a viewport change.
ZViewState zdViewState;
const ZMatrix zdIdentityMatrix = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
// Points into the state rather than at a copy, so a projection rebuilt in place is seen through it
// at once; the cached products still need updateProducts.
const ZMatrix* zdCurrentProjection = &zdViewState.perspective;

namespace {

ZViewState& V = zdViewState;

// out = a then b.
void then(ZMatrix* out, const ZMatrix& a, const ZMatrix& b) { zMatrixMultiply(out, &b, &a); }

// With row vectors the offset sits in the last row, where it is multiplied by the w of the point;
// a vector with w = 0 is not moved.
ZMatrix translation(float x, float y, float z) {
  ZMatrix m = zdIdentityMatrix;
  m.m[3][0] = x;
  m.m[3][1] = y;
  m.m[3][2] = z;
  return m;
}

ZMatrix scale(float x, float y, float z) {
  ZMatrix m = zdIdentityMatrix;
  m.m[0][0] = x;
  m.m[1][1] = y;
  m.m[2][2] = z;
  return m;
}

ZVector transform(const ZVector& v, const ZMatrix& m) {
  ZVector out;
  zMatrixTransformVector4(&out, &m, &v);
  return out;
}

// The order matters: worldViewProjection reads the new worldView, and worldToScreen reads the new
// worldViewProjection. viewProjection leaves the world matrix out for zdTestBoxInView, whose
// caller brings its own.
void updateProducts() {
  then(&V.worldView, V.world, V.view);
  then(&V.worldViewProjection, V.worldView, *zdCurrentProjection);
  then(&V.viewProjection, V.view, *zdCurrentProjection);
  then(&V.worldToScreen, V.worldViewProjection, V.screen);
}

void sendTransforms() {
  // Any mode other than 1 counts as 2D, where the device gets an identity view so that the camera
  // does not move overlays.
  if (V.projectionMode == 1) {
    zdCurrentProjection = &V.perspective;
    link().SetTransform(TS_VIEW, &V.deviceView.m[0][0]);
  } else {
    zdCurrentProjection = &V.projection2D;
    link().SetTransform(TS_VIEW, &zdIdentityMatrix.m[0][0]);
  }
  link().SetTransform(TS_PROJECTION, &zdCurrentProjection->m[0][0]);
}

void buildPerspective() {
  // Near and far must differ, or this divides by zero. With no bias, 40 and 10000 give q =
  // 1.004016: a point at z = 40 gets depth 0 and one at z = 10000 gets 10000 / 10000 = 1.
  const float q = V.farClip / (V.farClip - V.nearClip);
  ZMatrix p = {};
  p.m[0][0] = V.invTanHalfH;
  p.m[1][1] = V.invTanHalfV;
  p.m[2][2] = q;
  // Copies the view-space z into w, so the later divide by w makes distant things smaller. It also
  // means that the bias shifts the final depth by depthBias / z, less the further away a point is.
  p.m[2][3] = 1.0f;
  p.m[3][2] = V.depthBias - V.nearClip * q;
  // The adjustment comes after the projection so that it shifts and scales the finished picture;
  // it is the identity unless the viewport is cut or clipped.
  then(&V.perspective, p, V.viewportAdjust);
}

void build2D() { then(&V.projection2D, V.base2D, V.viewportAdjust); }

void buildView() {
  // The world is moved so that the camera lies at the origin and only then turned; the other order
  // would turn the offset as well.
  const ZMatrix t = translation(-V.cameraPosition.x, -V.cameraPosition.y, -V.cameraPosition.z);
  then(&V.deviceView, t, V.cameraOrientation);
  // In a 2D mode the device keeps its identity view, and sendTransforms sends this matrix on the
  // return to mode 1.
  if (V.projectionMode == 1) link().SetTransform(TS_VIEW, &V.deviceView.m[0][0]);
  V.view = V.deviceView;
  updateProducts();
}

void applyActiveCamera() {
  // Callers run this hook before buildView, so a camera it stores is part of the view built next.
  if (zdHooks.applyActiveCamera) zdHooks.applyActiveCamera();
}

void setScreenMatrix(float x, float y, float halfW, float halfH) {
  // Maps -1..1 to pixels and turns y over, as pixel rows count downwards. For 640 by 480 at (0,
  // 0), the corner (-1, 1) becomes (-320 + 320, -240 + 240) = (0, 0), the top left.
  then(&V.screen, scale(halfW, -halfH, 1.0f), translation(x + halfW, y + halfH, 0.0f));
}

void sendViewport(int32_t x, int32_t y, int32_t w, int32_t h) {
  Viewport vp{uint32_t(x), uint32_t(y), uint32_t(w), uint32_t(h), 0.0f, 1.0f};
  link().SetViewport(vp);
}

// Must follow each change of fovH or fovV and come before buildPerspective, which reads the
// inverse tangents. The sines and cosines serve zdTestSphereInView.
void halfAngles() {
  V.sinHalfH = std::sin(V.fovH * 0.5f);
  V.cosHalfH = std::cos(V.fovH * 0.5f);
  V.invTanHalfH = 1.0f / std::tan(V.fovH * 0.5f);
  V.sinHalfV = std::sin(V.fovV * 0.5f);
  V.cosHalfV = std::cos(V.fovV * 0.5f);
  V.invTanHalfV = 1.0f / std::tan(V.fovV * 0.5f);
}

}  // namespace

void zInitViewState() {
  // Clears the members from cameraPosition to depthBias in declaration order. A field declared
  // outside this span keeps its old value, so the place of a new field in ZViewState decides
  // whether it is reset.
  const size_t from = offsetof(ZViewState, cameraPosition);
  const size_t to = offsetof(ZViewState, depthBias) + sizeof(float);
  std::memset(reinterpret_cast<char*>(&V) + from, 0, to - from);
  // The angles are in radians: 70 degrees across and 52.5 degrees down. Nothing is sent to the
  // device here; zRebuildPerspective builds and sends the projection.
  V.fovH = 1.2217305f;
  V.fovV = 0.9162979f;
  V.nearClip = 40.0f;
  V.farClip = 10000.0f;
  zdSetAspectRatio(4, 3);
  V.cameraOrientation = zdIdentityMatrix;
  V.cameraPosition.w = 1.0f;
  V.world = zdIdentityMatrix;
  V.worldIsIdentity = 1;
  V.viewportAdjust = zdIdentityMatrix;
  V.deviceView = zdIdentityMatrix;
  V.view = zdIdentityMatrix;
  V.screen = zdIdentityMatrix;
  halfAngles();
}

void zInitScreenProjection() {
  ZMatrix b = {};
  // Scales units measured from the screen centre to -1..1: with a half width of 320, x = 160
  // becomes 0.5. A half size of 0 gives 0 instead of a division by zero. Only base2D changes here,
  // so projection2D follows at the next build2D.
  b.m[0][0] = zdDisplayState.halfWidth ? 1.0f / float(zdDisplayState.halfWidth) : 0.0f;
  b.m[1][1] = zdDisplayState.halfHeight ? 1.0f / float(zdDisplayState.halfHeight) : 0.0f;
  b.m[2][2] = 1.0f;
  b.m[3][2] = V.depthBias;
  b.m[3][3] = 1.0f;
  V.base2D = b;
}

void zRebuildPerspective() {
  buildPerspective();
  sendTransforms();
  updateProducts();
}

void zSendWorldTransform(bool on) {
  // Changes what the device holds and nothing else: V.world and the cached products stay as they
  // were.
  link().SetTransform(TS_WORLD, on ? &V.world.m[0][0] : &zdIdentityMatrix.m[0][0]);
}

// ---- Camera ---------------------------------------------------------------

void zdSetCameraPosition(float x, float y, float z) {
  V.cameraPosition = {x, y, z, 1.0f};
}

void zdSetCameraRotation(float x, float y, float z, int32_t order) {
  using Builder = void (*)(ZMatrix*, float, float, float);
  static constexpr Builder kBuilders[6] = {zMatrixRotationXYZ, zMatrixRotationXZY,
                                           zMatrixRotationYXZ, zMatrixRotationYZX,
                                           zMatrixRotationZXY, zMatrixRotationZYX};
  // Guards the table index; an order outside 0 to 5 leaves the orientation unchanged.
  if (order < 0 || order > 5) return;
  // The angles are negated because cameraOrientation turns world axes into camera axes, the
  // opposite of turning the camera itself.
  kBuilders[order](&V.cameraOrientation, -x, -y, -z);
}

void zdSetCameraQuaternion(const ZQuaternion* q) { zMatrixFromQuaternion(&V.cameraOrientation, q); }

// The matrix is taken as the world-to-camera rotation and is not inverted.
void zdSetCameraMatrix(const float* m16) { std::memcpy(&V.cameraOrientation, m16, sizeof(ZMatrix)); }

void zdSetCameraLookAt(const ZVector* eye, const ZVector* target, float roll) {
  constexpr float kHalfPi = 1.5707964f;
  // The differences run from target to eye, hence the quarter turn added to the yaw below. With
  // the eye at the origin and the target at (0, 0, 10), dz is -10, the yaw is minus a quarter turn
  // and the two cancel: the camera looks along +z unrotated.
  const float dx = eye->x - target->x, dy = eye->y - target->y, dz = eye->z - target->z;
  const float yaw = dx != 0.0f ? std::atan2(dz, dx) : (dz < 0.0f ? -kHalfPi : kHalfPi);
  const float r = std::sqrt(dx * dx + dz * dz);
  // An eye straight above or below its target has r = 0, so the pitch is set to a quarter turn
  // instead of dividing. An eye on the target also ends here, with a positive pitch.
  const float pitch = r != 0.0f ? std::atan(dy / r) : (dy < 0.0f ? -kHalfPi : kHalfPi);
  V.cameraPosition = {eye->x, eye->y, eye->z, 1.0f};
  zdSetCameraRotation(pitch, -(yaw + kHalfPi), roll, 2);
}

void zdSetCameraOrbit(const ZVector* target, float pitch, float yaw, float distance) {
  const float cp = std::cos(pitch);
  // Places the eye behind the target: with pitch and yaw 0 and distance 100 it is at target z -
  // 100, looking along +z. A positive pitch raises the eye.
  V.cameraPosition = {target->x - distance * cp * std::sin(yaw),
                      target->y + distance * std::sin(pitch),
                      target->z - distance * cp * std::cos(yaw), 1.0f};
  zdSetCameraRotation(pitch, yaw, 0.0f, 2);
}

void zdResetCamera() {
  V.cameraPosition = {0.0f, 0.0f, 0.0f, 1.0f};
  V.cameraOrientation = zdIdentityMatrix;
}

void zdApplyCamera() {
  applyActiveCamera();
  buildView();
}

// ---- Viewport and projection --------------------------------------------------

void zdSetViewport(int32_t x, int32_t y, int32_t w, int32_t h) {
  const int32_t sw = zdDisplayState.screenWidth, sh = zdDisplayState.screenHeight;
  // A viewport with no pixel on the screen is ignored, and the previous one stays fully in force.
  if (x >= sw || y >= sh || x + w < 1 || y + h < 1) return;
  ZRenderTarget* rt = zdDisplayState.currentRenderTarget;
  // The render target remembers the rectangle as requested, even where it reaches off the screen;
  // the cut rectangle goes into its clip fields.
  if (rt) {
    rt->viewportX = x;
    rt->viewportY = y;
    rt->viewportWidth = w;
    rt->viewportHeight = h;
  }
  if (x >= 0 && y >= 0 && x + w <= sw && y + h <= sh) {
    sendViewport(x, y, w, h);
    V.viewportWidth = float(w);
    V.viewportHeight = float(h);
    V.viewportHalfWidth = float(w / 2);
    V.viewportHalfHeight = float(h / 2);
    V.viewportX = float(x);
    V.viewportY = float(y);
    V.centreX = float(x) + V.viewportHalfWidth;
    V.centreY = float(y) + V.viewportHalfHeight;
    setScreenMatrix(float(x), float(y), V.viewportHalfWidth, V.viewportHalfHeight);
    // This call limits the clip to the viewport fields, so they must be filled in first. It also
    // resets the adjustment and sends and rebuilds everything that depends on the viewport.
    zdSetViewportClip(x, y, w, h);
    return;
  }

  // Cut off what lies outside the screen; the picture keeps the requested
  // centre and scale, so it is cut, not squeezed.
  const int32_t cutL = x < 0 ? -x : 0, cutT = y < 0 ? -y : 0;
  const int32_t cutR = x + w - sw > 0 ? x + w - sw : 0, cutB = y + h - sh > 0 ? y + h - sh : 0;
  const int32_t cx = x + cutL, cy = y + cutT, cw = w - cutL - cutR, ch = h - cutT - cutB;
  sendViewport(cx, cy, cw, ch);
  V.viewportWidth = float(cw);
  V.viewportHeight = float(ch);
  V.viewportHalfWidth = float(cw) * 0.5f;
  V.viewportHalfHeight = float(ch) * 0.5f;
  V.viewportX = float(cx);
  V.viewportY = float(cy);
  V.centreX = float(x) + float(w) * 0.5f;
  V.centreY = float(y) + float(h) * 0.5f;
  setScreenMatrix(float(cx), float(cy), V.viewportHalfWidth, V.viewportHalfHeight);
  if (rt) {
    rt->clipX = cx;
    rt->clipY = cy;
    rt->clipWidth = cw;
    rt->clipHeight = ch;
  }
  const float cutCentreX = float(cx) + float(cw) * 0.5f, cutCentreY = float(cy) + float(ch) * 0.5f;
  // For a 640 wide viewport at x = -100 on a 640 wide screen, the visible part is 540 wide with
  // its centre at 270, while the picture's centre is 220. The shift is (220 - 270) / 320 =
  // -0.15625 and the scale 640 / 540, which puts the picture's middle at 270 - 50 = pixel 220.
  then(&V.viewportAdjust,
       translation((V.centreX - cutCentreX) / (float(w) * 0.5f),
                   -(V.centreY - cutCentreY) / (float(h) * 0.5f), 0.0f),
       scale(float(w) / float(cw), float(h) / float(ch), 1.0f));
  build2D();
  buildPerspective();
  applyActiveCamera();
  buildView();
  sendTransforms();
  updateProducts();
}

void zdSetViewportClip(int32_t x, int32_t y, int32_t w, int32_t h) {
  const int32_t vx = int32_t(V.viewportX), vy = int32_t(V.viewportY);
  const int32_t vw = int32_t(V.viewportWidth), vh = int32_t(V.viewportHeight);
  // Moving the left edge in also takes the same amount off the width, so the right edge stays put:
  // x = -10 and w = 50 in a viewport at 0 become x = 0 and w = 40.
  if (x < vx) {
    w -= vx - x;
    x = vx;
  }
  if (y < vy) {
    h -= vy - y;
    y = vy;
  }
  if (x + w > vx + vw) w = vx + vw - x;
  if (y + h > vy + vh) h = vy + vh - y;
  // A clip that misses the viewport changes nothing; the earlier one remains.
  if (w < 1 || h < 1) return;

  ZRenderTarget* rt = zdDisplayState.currentRenderTarget;
  if (rt) {
    rt->clipX = x;
    rt->clipY = y;
    rt->clipWidth = w;
    rt->clipHeight = h;
  }
  const float hw = float(w) * 0.5f, hh = float(h) * 0.5f;
  // The clip now lies inside the viewport, so equal sizes mean the same rectangle and no
  // adjustment. For the left half of a 640 wide viewport the shift is (320 - 160) / 320 = 0.5 and
  // the scale 2, so the picture's middle lands on the clip's right edge, pixel 320, as before.
  if (w != vw || h != vh) {
    then(&V.viewportAdjust,
         translation((V.centreX - (float(x) + hw)) / V.viewportHalfWidth,
                     -(V.centreY - (float(y) + hh)) / V.viewportHalfHeight, 0.0f),
         scale(V.viewportWidth / float(w), V.viewportHeight / float(h), 1.0f));
  } else {
    V.viewportAdjust = zdIdentityMatrix;
  }
  setScreenMatrix(float(x), float(y), hw, hh);
  sendViewport(x, y, w, h);
  build2D();
  buildPerspective();
  sendTransforms();
  applyActiveCamera();
  // Comes last because it finishes with updateProducts, which needs the new screen matrix,
  // projection and camera.
  buildView();
}

void zdSetClipDistances(float nearClip, float farClip) {
  V.nearClip = nearClip;
  V.farClip = farClip;
  buildPerspective();
  sendTransforms();
  updateProducts();
}

void zdSetFieldOfView(float horizontal, float vertical) {
  V.fovH = horizontal;
  // A vertical angle of 0 asks for one that fits the stored aspect ratio: 90 degrees across at 4:3
  // gives 2 * atan(1 / 1.3333), about 73.7 degrees.
  if (vertical == 0.0f) vertical = 2.0f * std::atan(std::tan(horizontal * 0.5f) / V.aspectRatio);
  V.fovV = vertical;
  halfAngles();
  buildPerspective();
  sendTransforms();
  updateProducts();
}

void zdSetAspectRatio(int32_t x, int32_t y) {
  if (y == 0) return;  // no ratio to take
  // Only stored: the field of view does not change until zdSetFieldOfView is called with a
  // vertical angle of 0.
  V.aspectX = float(x);
  V.aspectY = float(y);
  V.aspectRatio = V.aspectX / V.aspectY;
}

float zdDeriveFieldOfView(float horizontal, float width, float height) {
  // Without a width the stored aspect ratio is used. No state changes here; the caller has to pass
  // the result on.
  if (width == 0.0f) return 2.0f * std::atan(std::tan(horizontal * 0.5f) / V.aspectRatio);
  return 2.0f * std::atan(std::tan(horizontal * 0.5f) * height / width);
}

// Both projections are built again with the new bias rather than shifted by
// the difference: shifting there and back does not return the same float, and
// a 2D projection whose depth offset drifts below 0 puts every overlay drawn at
// depth 0 in front of the near plane, so nothing of the HUD is drawn.
void zdSetDepthBias(float bias) {
  V.depthBias = bias;
  // build2D takes the bias from base2D, while buildPerspective reads depthBias, so both must be
  // written before the rebuild.
  V.base2D.m[3][2] = bias;
  buildPerspective();
  build2D();
  sendTransforms();
  updateProducts();
}

void zdSetProjectionMode(int32_t mode, int32_t force) {
  // Force sends the transforms again although the mode is the same, for a device that no longer
  // holds them.
  if (mode == V.projectionMode && !force) return;
  V.projectionMode = mode;
  sendTransforms();
  updateProducts();
}

void zdPushProjectionMode(int32_t mode) {
  // Levels 0 to 14 are stored. Deeper pushes are still counted, so their pops stay paired; such a
  // pop leaves the mode as it is.
  if (V.modeDepth >= 0 && V.modeDepth < 15) V.modeStack[V.modeDepth] = V.projectionMode;
  ++V.modeDepth;
  zdSetProjectionMode(mode, 0);
}

void zdPopProjectionMode() {
  --V.modeDepth;
  if (V.modeDepth >= 0 && V.modeDepth < 15) zdSetProjectionMode(V.modeStack[V.modeDepth], 0);
}

void zdSetWorldMatrix(const ZMatrix* m) {
  if (!m) return;
  // The identity is recognised by its address, so an equal matrix stored elsewhere takes the full
  // path.
  const bool identity = m == &zdIdentityMatrix;
  if (identity && V.worldIsIdentity) return;
  V.worldIsIdentity = identity ? 1 : 0;
  V.world = *m;
  // The callback runs on the stored copy before it is sent and multiplied.
  // zdSetWorldMatrixIdentity does not call it.
  if (V.worldCallback) V.worldCallback(&V.world, V.worldCallbackData);
  link().SetTransform(TS_WORLD, &V.world.m[0][0]);
  updateProducts();
}

void zdSetWorldMatrixIdentity() {
  if (V.worldIsIdentity) return;
  V.worldIsIdentity = 1;
  link().SetTransform(TS_WORLD, &zdIdentityMatrix.m[0][0]);
  V.world = zdIdentityMatrix;
  updateProducts();
}

void zdGetWorldMatrix(ZMatrix* out) {
  if (out) *out = V.world;
}

void zdSetWorldMatrixCallback(ZWorldMatrixCallback callback, void* user) {
  V.worldCallback = callback;
  V.worldCallbackData = callback ? user : nullptr;
}

// ---- Projection and culling -----------------------------------------------------

void zdProjectPoints(ZVector* out, const ZVector* in, int32_t count) {
  for (int32_t i = 0; i < count; ++i) {
    // The result is measured from the viewport centre with y up: pixel (400, 100) with the centre
    // at (320, 240) gives (80, 140). The returned w is the reciprocal, or 1 when the divisor is 0.
    // Each point is computed before it is stored, so out may be the same array as in.
    const ZVector v = transform(in[i], V.worldToScreen);
    const float w = v.w == 0.0f ? 1.0f : 1.0f / v.w;
    out[i] = {v.x * w - V.centreX, V.centreY - v.y * w, v.z * w, w};
  }
}

void zdProjectPointsWithClipCodes(ZVector* out, const ZVector* in, int32_t count,
                                  uint32_t* andCode, uint32_t* orCode) {
  // A bit left in the AND code means that every point is beyond that same edge; an OR code of 0
  // means that none is beyond any. With a count of 0 the starting values 63 and 0 come back.
  uint32_t all = 63, any = 0;
  const float left = V.viewportX, top = V.viewportY;
  const float right = V.viewportX + V.viewportWidth, bottom = V.viewportY + V.viewportHeight;
  for (int32_t i = 0; i < count; ++i) {
    const ZVector v = transform(in[i], V.worldToScreen);
    const float w = v.w == 0.0f ? 1.0f : 1.0f / v.w;
    const float x = v.x * w, y = v.y * w, z = v.z * w;
    uint32_t code = 0;
    if (x < left) code |= 1;
    if (x >= right) code |= 2;
    if (y < top) code |= 4;
    if (y >= bottom) code |= 8;
    if (z <= 0.0f) code |= 16;
    if (z > 1.0f) code |= 32;
    all &= code;
    any |= code;
    out[i] = {x - (V.viewportX + V.viewportHalfWidth), (V.viewportY + V.viewportHalfHeight) - y, z,
              w};
  }
  if (andCode) *andCode = all;
  if (orCode) *orCode = any;
}

void zdUnprojectPoint(float sx, float sy, ZVector* out) {
  // A viewport one pixel across (its half width is 0), a flat projection or
  // a view squashed flat maps no screen point back: the point is then the eye.
  ZMatrix toView, toCamera, toWorld;
  if (!zMatrixInverseOrReport(&toView, &V.screen, "zdUnprojectPoint viewport") ||
      !zMatrixInverseOrReport(&toCamera, zdCurrentProjection, "zdUnprojectPoint projection") ||
      !zMatrixInverseOrReport(&toWorld, &V.view, "zdUnprojectPoint view")) {
    *out = {V.cameraPosition.x, V.cameraPosition.y, V.cameraPosition.z, 1.0f};
    return;
  }
  ZVector p = {(V.centreX + sx) * V.nearClip, (V.centreY - sy) * V.nearClip, 0.0f, V.nearClip};
  p = transform(p, toView);
  p.w = 1.0f;
  p = transform(p, toCamera);
  *out = transform(p, toWorld);
}

void zdScreenPointToWorld(float sx, float sy, float distance, ZVector* point, int32_t mode) {
  zdUnprojectPoint(sx, sy, point);
  ZVector d = {point->x - V.cameraPosition.x, point->y - V.cameraPosition.y,
               point->z - V.cameraPosition.z, 0.0f};
  // Mode 1 scales the offset from the eye: near 40 and distance 60 give a factor of 100 / 40 =
  // 2.5. Mode 2 instead sets its length to distance + near, whatever the direction, and falls back
  // to the eye when the offset has no length.
  if (mode == 1) {
    const float s = (distance + V.nearClip) / V.nearClip;
    d = {d.x * s, d.y * s, d.z * s, 0.0f};
  } else if (mode == 2) {
    const float len = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    const float s = len != 0.0f ? (distance + V.nearClip) / len : 0.0f;
    d = {d.x * s, d.y * s, d.z * s, 0.0f};
  } else {
    ZMatrix inv;
    // The inverse is needed because cameraOrientation leads from world to camera, and the forward
    // step has to go the other way. If there is none, the unprojected point is returned unmoved.
    if (!zMatrixInverseOrReport(&inv, &V.cameraOrientation, "zdScreenPointToWorld camera")) return;
    ZVector fwd = {0.0f, 0.0f, distance, 0.0f};
    ZVector turned;
    zMatrixRotateVector(&turned, &inv, &fwd);
    point->x += turned.x;
    point->y += turned.y;
    point->z += turned.z;
    return;
  }
  point->x = V.cameraPosition.x + d.x;
  point->y = V.cameraPosition.y + d.y;
  point->z = V.cameraPosition.z + d.z;
}

void zdTransformPointsToView(ZVector* out, const ZVector* in, int32_t count) {
  // Uses the view alone, so the points must already be in world space.
  for (int32_t i = 0; i < count; ++i) out[i] = transform(in[i], V.view);
}

namespace {

float viewDepth(const ZVector* p) {
  ZVector q = *p;
  // Works on a copy, so the caller's w is left alone; the point is in object space, as the world
  // matrix is applied too.
  q.w = 1.0f;
  const ZVector v = transform(q, V.worldView);
  return v.w != 0.0f ? v.z / v.w : v.z;
}

void clippedSize(float* w, float* h) {
  // The clip size is the right partner for the perspective matrix, which already contains the
  // clip's magnification: a 320 wide clip in a 640 wide viewport has a scale of 2, and 2 * 320
  // gives the full 640 again.
  const ZRenderTarget* rt = zdDisplayState.currentRenderTarget;
  *w = rt ? float(rt->clipWidth) : V.viewportWidth;
  *h = rt ? float(rt->clipHeight) : V.viewportHeight;
}

}  // namespace

float zdGetProjectedSize(const ZVector* p, float sizeX, float sizeY, float* width, float* height) {
  const float z = viewDepth(p);
  // Outside the clip distances the result is 0 and the outputs are not written, so callers must
  // test the return value before using them.
  if (z <= V.nearClip || z >= V.farClip) return 0.0f;
  float cw, ch;
  clippedSize(&cw, &ch);
  // The size over the depth gives a share of the half width: with a matrix entry of 1, a size of
  // 10 at depth 100 in a 640 wide clip is 0.1 * 320 = 32 pixels.
  if (width) *width = V.perspective.m[0][0] * sizeX / z * cw * 0.5f;
  if (height) *height = V.perspective.m[1][1] * sizeY / z * ch * 0.5f;
  return z;
}

float zdGetProjectedWidth(const ZVector* p, float size, float* width) {
  return zdGetProjectedSize(p, size, 0.0f, width, nullptr);
}

float zdGetProjectedHeight(const ZVector* p, float size, float* height) {
  return zdGetProjectedSize(p, 0.0f, size, nullptr, height);
}

int32_t zdTestSphereInView(ZVector* c, float r) {
  // This writes to the caller's vector. The radius is compared in view space without scaling, so
  // it must already include any scale in the world matrix.
  c->w = 1.0f;
  const ZVector v = transform(*c, V.worldView);
  if (V.nearClip - r > v.z || v.z > r + V.farClip) return 0;
  // a + b and a - b are the distances to two opposite side planes, positive inside. With a 90
  // degree angle, y = -20 and z = 10 give 7.07 - 14.14 = -7.07, so a sphere of radius 5 is out.
  float a = v.z * V.sinHalfV, b = v.y * V.cosHalfV;
  if (a + b < -r || a - b < -r) return 0;
  a = v.z * V.sinHalfH;
  b = v.x * V.cosHalfH;
  return (a + b < -r || a - b < -r) ? 0 : 1;
}

int32_t zdTestBoxInView(const ZMatrix* m, float x0, float x1, float y0, float y1, float z0,
                        float z1) {
  ZMatrix q;
  then(&q, *m, V.viewProjection);
  uint32_t all = 63, any = 0;
  for (int i = 0; i < 8; ++i) {
    // The bits of i choose the corner: 5 is binary 101 and takes x1, y0 and z1.
    const ZVector c = {(i & 1) ? x1 : x0, (i & 2) ? y1 : y0, (i & 4) ? z1 : z0, 1.0f};
    const ZVector v = transform(c, q);
    uint32_t code = 0;
    // Comparing with w instead of dividing by it avoids a division by zero for corners level with
    // the eye.
    if (v.x <= -v.w) code |= 1;
    if (v.x >= v.w) code |= 2;
    if (v.y <= -v.w) code |= 4;
    if (v.y >= v.w) code |= 8;
    if (v.z <= 0.0f) code |= 16;
    if (v.z >= v.w) code |= 32;
    all &= code;
    any |= code;
  }
  // A shared bit puts all eight corners beyond one plane, so the box is out. The 2 means that some
  // corner is outside; it can also come back for a box near a corner of the view that no single
  // plane excludes.
  if (all) return 0;
  return any ? 2 : 1;
}

// The engine's camera and transform chain: camera, view, world, the two
// projections with their mode switch and stack, viewport and clip rectangle,
// cached products, projection of points and visibility tests.
#pragma once

#include <cstdint>

#include "engine/kernel/zmaths.h"

using ZWorldMatrixCallback = void (*)(ZMatrix* world, void* user);

// Many callers read the fields directly; every setter keeps the cached
// products current.
struct ZViewState {
  ZMatrix deviceView;       // camera translation then orientation, as last sent
  ZMatrix base2D;           // 1/half size on the diagonal, depth bias in [3][2]
  ZVector cameraPosition;   // w = 1
  ZMatrix cameraOrientation;
  float nearClip, farClip;
  float fovH, fovV;
  float sinHalfH, sinHalfV, cosHalfH, cosHalfV, invTanHalfH, invTanHalfV;
  float viewportWidth, viewportHeight, viewportHalfWidth, viewportHalfHeight;
  float centreX, centreY;  // centre of the requested (unclipped) viewport
  float viewportX, viewportY;
  ZMatrix view;  // copy of deviceView
  ZMatrix viewProjection;
  ZMatrix world;
  ZMatrix worldView;
  ZMatrix worldViewProjection;
  ZMatrix worldToScreen;
  ZMatrix screen;
  ZMatrix viewportAdjust;
  float aspectX, aspectY, aspectRatio;
  int32_t projectionMode;  // 1 = 3D, 0 = 2D
  float depthBias;
  ZMatrix perspective;
  ZMatrix projection2D;
  ZWorldMatrixCallback worldCallback;
  void* worldCallbackData;
  int32_t worldIsIdentity;
  int32_t modeStack[16];
  int32_t modeDepth;
};

extern ZViewState zdViewState;
// The projection of the current mode.
extern const ZMatrix* zdCurrentProjection;
// The engine's identity matrix; passing it to zdSetWorldMatrix is recognised.
extern const ZMatrix zdIdentityMatrix;

// Camera (stored only; the view is rebuilt by zdApplyCamera or a viewport call).
void zdSetCameraPosition(float x, float y, float z);
void zdSetCameraRotation(float x, float y, float z, int32_t order);
void zdSetCameraQuaternion(const ZQuaternion* q);
void zdSetCameraMatrix(const float* m16);
void zdSetCameraLookAt(const ZVector* eye, const ZVector* target, float roll);
void zdSetCameraOrbit(const ZVector* target, float pitch, float yaw, float distance);
void zdResetCamera();
// Copies the active actor camera in, then builds and sends the view.
void zdApplyCamera();

// Viewport, projection and world.
void zdSetViewport(int32_t x, int32_t y, int32_t width, int32_t height);
void zdSetViewportClip(int32_t x, int32_t y, int32_t width, int32_t height);
void zdSetClipDistances(float nearClip, float farClip);
// vertical 0: derived from the horizontal and the aspect ratio.
void zdSetFieldOfView(float horizontal, float vertical);
void zdSetAspectRatio(int32_t x, int32_t y);
float zdDeriveFieldOfView(float horizontal, float width, float height);
void zdSetDepthBias(float bias);
void zdSetProjectionMode(int32_t mode, int32_t force);
void zdPushProjectionMode(int32_t mode);
void zdPopProjectionMode();
void zdSetWorldMatrix(const ZMatrix* m);
void zdSetWorldMatrixIdentity();
void zdGetWorldMatrix(ZMatrix* out);
// Null removes the callback.
void zdSetWorldMatrixCallback(ZWorldMatrixCallback callback, void* user);

// Projection and culling (all read the cached products).
void zdProjectPoints(ZVector* out, const ZVector* in, int32_t count);
void zdProjectPointsWithClipCodes(ZVector* out, const ZVector* in, int32_t count,
                                  uint32_t* andCode, uint32_t* orCode);
void zdUnprojectPoint(float sx, float sy, ZVector* out);
void zdScreenPointToWorld(float sx, float sy, float distance, ZVector* point, int32_t mode);
void zdTransformPointsToView(ZVector* out, const ZVector* in, int32_t count);
float zdGetProjectedSize(const ZVector* p, float sizeX, float sizeY, float* width, float* height);
float zdGetProjectedWidth(const ZVector* p, float size, float* width);
float zdGetProjectedHeight(const ZVector* p, float size, float* height);
// 1 visible, 0 not.
int32_t zdTestSphereInView(ZVector* centre, float radius);
// 0 outside, 1 inside, 2 crossing.
int32_t zdTestBoxInView(const ZMatrix* m, float x0, float x1, float y0, float y1, float z0,
                        float z1);

// Module-internal: view defaults at module start, the 2D base at device start,
// and the world transform of render state 12.
void zInitViewState();
void zInitScreenProjection();
void zSendWorldTransform(bool on);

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

// Camera setters store only; the view is rebuilt and sent by zdApplyCamera or
// a viewport call.
// Camera position (w becomes 1).
void zdSetCameraPosition(float x, float y, float z);
// Orientation from the negated angles, built in order 0-5 (XYZ, XZY, YXZ,
// YZX, ZXY, ZYX); another order changes nothing.
void zdSetCameraRotation(float x, float y, float z, int32_t order);
// Orientation from a quaternion.
void zdSetCameraQuaternion(const ZQuaternion* q);
// Orientation copied from 16 floats.
void zdSetCameraMatrix(const float* m16);
// Camera at `eye` looking at `target`, turned by `roll`.
void zdSetCameraLookAt(const ZVector* eye, const ZVector* target, float roll);
// Camera `distance` from `target` at the given pitch and yaw.
void zdSetCameraOrbit(const ZVector* target, float pitch, float yaw, float distance);
// Position at the origin, identity orientation.
void zdResetCamera();
// Copies the active actor camera in, then builds and sends the view.
void zdApplyCamera();

// Viewport in screen pixels; parts off the screen are cut, keeping the
// picture's scale; a rectangle wholly off the screen changes nothing.
void zdSetViewport(int32_t x, int32_t y, int32_t width, int32_t height);
// Confines drawing to a rectangle inside the viewport at the viewport's scale.
void zdSetViewportClip(int32_t x, int32_t y, int32_t width, int32_t height);
// Near and far clip distances.
void zdSetClipDistances(float nearClip, float farClip);
// Fields of view in radians; vertical 0: derived from the horizontal and the
// aspect ratio.
void zdSetFieldOfView(float horizontal, float vertical);
// Aspect ratio x : y used when a vertical field of view is derived (y 0 is ignored).
void zdSetAspectRatio(int32_t x, int32_t y);
// The vertical field of view for a horizontal one over width x height (width
// 0: the aspect ratio).
float zdDeriveFieldOfView(float horizontal, float width, float height);
// Depth bias added to projected depth by both projections.
void zdSetDepthBias(float bias);
// 1 = 3D (camera and perspective), 0 = 2D (pixels from the screen centre, y
// up); the same mode again does nothing unless forced.
void zdSetProjectionMode(int32_t mode, int32_t force);
// Saves the mode (15 levels; deeper pushes only count) and sets a new one.
void zdPushProjectionMode(int32_t mode);
// Restores the mode saved by the matching push.
void zdPopProjectionMode();
// Copies and sends the world matrix (through the world callback); passing
// zdIdentityMatrix while the world is the identity sends nothing.
void zdSetWorldMatrix(const ZMatrix* m);
// Sends the identity world unless the world is the identity already.
void zdSetWorldMatrixIdentity();
// Copy of the world matrix.
void zdGetWorldMatrix(ZMatrix* out);
// Installs a routine that may edit every world matrix set; null removes it.
void zdSetWorldMatrixCallback(ZWorldMatrixCallback callback, void* user);

// Projection and culling (all read the cached products).
// Screen points in pixels from the viewport centre, y up, with depth and 1/w.
void zdProjectPoints(ZVector* out, const ZVector* in, int32_t count);
// As zdProjectPoints, with the AND (63 for none) and OR (0 for none) of the
// points' outcodes against the viewport and the depth range.
void zdProjectPointsWithClipCodes(ZVector* out, const ZVector* in, int32_t count,
                                  uint32_t* andCode, uint32_t* orCode);
// The world point on the near plane under a screen point (from the centre).
void zdUnprojectPoint(float sx, float sy, ZVector* out);
// A world point along the screen ray: mode 1 scaled, 2 at a distance, others
// ahead of the camera.
void zdScreenPointToWorld(float sx, float sy, float distance, ZVector* point, int32_t mode);
// Each point times the view matrix.
void zdTransformPointsToView(ZVector* out, const ZVector* in, int32_t count);
// Projected size in pixels of an object of a size at a point; returns the
// view depth, 0 outside the clip distances (outputs then untouched).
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

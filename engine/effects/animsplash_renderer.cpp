// The splash renderer: a screen-filling camera of its own and lit strips.
#include "engine/effects/effects_actor_seam.h"
#include "engine/effects/teffects.h"
#include "engine/kernel/zkernel.h"

// Draws splash strips through a camera of its own and then puts the previous camera back. Begin
// gets the vertex buffer, saves the current camera and sets the splash view; Draw converts strips
// into that buffer and submits them; End frees the buffer and restores the camera. Draw does
// nothing while there is no buffer.
CZAnimSplashRenderer::CZAnimSplashRenderer() = default;

CZAnimSplashRenderer::~CZAnimSplashRenderer() {
  if (batch_) zkHeapFree(batch_);
}

// A failed allocation returns 0 before the camera is touched, so End belongs only to a Begin that
// returned 1.
int CZAnimSplashRenderer::Begin() {
  if (!batch_)
    batch_ = static_cast<ZVertex*>(zkHeapAlloc(sizeof(ZVertex) * kBatchVertices, __FILE__, __LINE__,
                                               ZHEAPCAT_EFFECTS | ZHEAPFLAG_MALLOC));
  if (!batch_) return 0;
  savedCamera_ = zeSwapActiveCamera(nullptr);
  // Without an actor-module camera to hand back, the display camera's own values are saved; a null
  // savedCamera_ tells End to use them.
  if (!savedCamera_) {
    savedPosition_ = zdViewState.cameraPosition;
    savedOrientation_ = zdViewState.cameraOrientation;
    savedFovH_ = zdViewState.fovH;
    savedFovV_ = zdViewState.fovV;
    savedNear_ = zdViewState.nearClip;
    savedFar_ = zdViewState.farClip;
  }
  zdSetCameraPosition(0.0f, 0.0f, -320.0f);
  zdSetCameraRotation(0.0f, 0.0f, 0.0f, 0);
  zdSetClipDistances(1.0f, 5000.0f);
  zdSetFieldOfView(1.5707964f, 0.0f);
  zdApplyCamera();
  return 1;
}

void CZAnimSplashRenderer::End() {
  if (batch_) zkHeapFree(batch_);
  batch_ = nullptr;
  if (savedCamera_) {
    zeSwapActiveCamera(savedCamera_);
    savedCamera_ = nullptr;
  } else {
    zdSetCameraPosition(savedPosition_.x, savedPosition_.y, savedPosition_.z);
    zdSetCameraMatrix(&savedOrientation_.m[0][0]);
    zdSetFieldOfView(savedFovH_, savedFovV_);
    zdSetClipDistances(savedNear_, savedFar_);
  }
  zdApplyCamera();
}

void CZAnimSplashRenderer::Draw(CZAnimSplash* splash) {
  if (!batch_ || !splash) return;
  const float width = zdViewState.viewportWidth, height = zdViewState.viewportHeight;
  const CZAnimSplashVertex* vertices = splash->Vertices();
  auto convert = [&](ZVertex* out, const CZAnimSplashVertex* in, int count) {
    for (int i = 0; i < count; ++i) {
      // Splash positions run from 0 to 1 with y downwards: on a 640 by 480 viewport, (0, 0)
      // becomes (-320, 240).
      out[i].x = (in[i].x - 0.5f) * width;
      out[i].y = -(in[i].y - 0.5f) * height;
      out[i].z = in[i].z;
      out[i].nx = out[i].ny = out[i].nz = 0.0f;
      out[i].diffuse = zdColourTableRed[in[i].colour[0]] | zdColourTableGreen[in[i].colour[1]] |
                       zdColourTableBlue[in[i].colour[2]] | zdColourTableAlpha[in[i].colour[3]];
      out[i].u = in[i].u;
      out[i].v = in[i].v;
    }
  };
  int used = 0;  // the buffer filled so far
  const CZAnimSplashStrip* strips = splash->Strips();
  for (int s = 0, n = splash->StripCount(); s < n; ++s) {
    int first = strips[s].first, count = strips[s].count;
    if (count <= 0 || first < 0 || first + count > splash->VertexCount()) continue;
    // Long strips go in batches that overlap by two vertices, so the strip
    // continues unbroken across them.
    while (count > kBatchVertices) {
      convert(batch_, vertices + first, kBatchVertices);
      zdDrawPrimitiveLit(ZPRIM_TRISTRIP, batch_, kBatchVertices);
      first += kBatchVertices - 2;
      count -= kBatchVertices - 2;
      used = kBatchVertices;
    }
    // After a long strip used equals the whole buffer, so its tail starts at the front again.
    // Vertices are overwritten soon after a draw, so the draw call must be done with them when it
    // returns.
    if (used + count > kBatchVertices) used = 0;
    convert(batch_ + used, vertices + first, count);
    zdDrawPrimitiveLit(ZPRIM_TRISTRIP, batch_ + used, count);
    used += count;
  }
}

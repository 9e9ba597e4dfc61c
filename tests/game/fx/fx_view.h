// A 3D view for the drawing tests of the world's effect systems: the camera
// 200 units in front of the plane z = 0, looking at its origin, fog off.
#pragma once

#include "engine/display/renderstate.h"
#include "engine/display/view.h"
#include "engine/display/zdisplay.h"

namespace fxview {

inline void LookAtOrigin() {
  zdSetProjectionMode(1, 1);
  zdSetWorldMatrixIdentity();
  zdSetCameraPosition(0, 0, -200);
  zdApplyCamera();
  zdSetRenderState(ZRENDERSTATE_FOG, 0, 0);
}

// The screen column of the world point (x, 0, 0).
inline int ScreenX(float x) {
  ZVector p{x, 0, 0, 1}, s;
  zdProjectPoints(&s, &p, 1);
  return int(zdViewState.centreX + s.x);
}

// One frame cleared to black with `draw` inside the scene.
template <typename Draw>
void DrawFrame(Draw draw) {
  zdPresentFrame(0, 0, 0, 128, 0);
  zdBeginScene();
  draw();
  zdEndScene();
}

}  // namespace fxview

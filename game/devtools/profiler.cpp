/*
 * Times the span between BeginFrame and EndFrame and turns the ticks into display frames, which
 * the debug page prints between a push and a pop of 2D render states.
 */
#include "game/devtools/profiler.h"

#include <cstdio>

#include "engine/display/zdisplay.h"
#include "engine/kernel/zkernel.h"
#include "game/devtools/debug.h"
#include "game/shell/gamesettings.h"

CProfiler* TheProfiler = nullptr;

CProfiler::~CProfiler() {
  if (TheProfiler == this) TheProfiler = nullptr;
}

void CProfiler::BeginFrame() { frameStart = readClock != nullptr ? readClock() : zkGetTicks(); }

void CProfiler::EndFrame() {
  frameEnd = readClock != nullptr ? readClock() : zkGetTicks();
  Measure();
}

// A span of 300 ticks at 200 ticks per frame gives 1.5. Without settings the 60 Hz rate is taken.
void CProfiler::Measure() {
  const bool pal = TheGameSettings != nullptr && (TheGameSettings->flags & 2u) != 0;
  ticksPerFrame = float(zkTicksPerSecond / (pal ? 50 : 60));
  frameTime = float(int64_t(frameEnd - frameStart)) / ticksPerFrame;
}

void CProfiler::BeginDraw2D() {
  zdSetProjectionMode(0, 0);
  zdSetWorldMatrixIdentity();
  zdPushRenderState(ZRENDERSTATE_DEPTHWRITE, 0, 0);
  zdPushRenderState(ZRENDERSTATE_DEPTHTEST, 1, 0);
  zdPushRenderState(ZRENDERSTATE_ALPHABLEND, 1, 0);
  zdPushRenderState(ZRENDERSTATE_BLENDMODE, 0, 0);
  zdSetTexture(0, nullptr);
}

void CProfiler::EndDraw2D() {
  // Mirrors the pushes in BeginDraw2D in reverse, so a push added there needs its pop here.
  zdPopRenderState(ZRENDERSTATE_BLENDMODE);
  zdPopRenderState(ZRENDERSTATE_ALPHABLEND);
  zdPopRenderState(ZRENDERSTATE_DEPTHTEST);
  zdPopRenderState(ZRENDERSTATE_DEPTHWRITE);
  zdSetProjectionMode(1, 0);
}

void CProfiler::DrawFrameTimePage() {
  BeginDraw2D();
  Measure();
  char text[64];
  std::snprintf(text, sizeof text, "Frame Time: %.4f", double(frameTime));
  // From two frames up the middle colour value drops from 100 to 0.
  if (TheDebug != nullptr) TheDebug->Print(-40.0f, 170.0f, text, 100, frameTime < 2.0f ? 100 : 0, 0, nullptr);
  EndDraw2D();
}

// Running display settings and the frame timer.
#include "game/shell/gamesettings.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>

#include "engine/actor/zactor.h"
#include "engine/display/zdisplay.h"
#include "engine/kernel/zkernel.h"
#include "game/shell/gameconfig.h"

GameSettings* TheGameSettings = nullptr;
FrameTimer* TheFrameTimer = nullptr;
float FrameTime = 0.016666668f;
float FrameTimeUnscaled = 0.016666668f;
float FrameFactor = 1.0f;

GameSettings::GameSettings() = default;

int32_t GameSettings::OpenDisplay(int32_t width, int32_t height) {
  flags |= 1;
  if (width >= 0) screenWidth = width;
  if (height >= 0) screenHeight = height;
  centreX = int32_t(float(screenWidth) * 0.5f);
  centreY = int32_t(float(screenHeight) * 0.5f);
  const uint32_t displayFlags = TheGameConfig.antialiasing ? 65u : 1u;
  if (!zdOpenDisplay(screenWidth, screenHeight, colourDepth, zDepth, displayFlags)) return 0;
  zdGetDisplayMode(&screenWidth, &screenHeight, nullptr, nullptr);
  zkPrintf("Zarnel set screen to %d x %d: Copied values to our xScreen/yScreen to avoid viewport clipping problems\n",
           screenWidth, screenHeight);
  zdSetFieldOfView(fovX, fovY);
  zdSetClipDistances(nearClip, farClip);
  zdSetRenderState(ZRENDERSTATE_MULTISAMPLE, 0, 0);
  zdSetRenderState(ZRENDERSTATE_CULLMODE, 0, 0);
  zdSetViewport(0, 0, screenWidth, screenHeight);
  zdSetWorldMatrixIdentity();
  zdSetProjectionMode(1, 0);
  return 1;
}

void GameSettings::CloseDisplay() { zdCloseDisplay(); }

void GameSettings::ApplyViewport() {
  zdSetFieldOfView(fovX, fovY);
  zdSetClipDistances(nearClip, farClip);
  zdSetViewport(0, 0, screenWidth, screenHeight);
  zdSetWorldMatrixIdentity();
}

void GameSettings::ApplyCameraLens(ZCamera* camera) const {
  if (camera != nullptr) zaSetCameraLens(camera, fovX, fovY, nearClip, farClip, ~0u);
}

int32_t GameSettings::SetTargetFov(float x) {
  if (x != targetFovX) {
    targetFovX = x;
    targetFovY = x * 0.75f;
  }
  return 1;
}

void GameSettings::Update() {
  if (screenshotCountdown != 0) {
    const int32_t old = screenshotCountdown++;
    if (old > 2) {
      char name[128];
      zkMakeDatedFileName(name, "scr", ".bmp");
      zdSaveScreenAsBMP(name, 0);
      screenshotCountdown = 0;
    }
  }
  if (fovBlendRate > 1.0f) {
    fovX = targetFovX;
    fovY = targetFovY;
  } else {
    fovX += (targetFovX - fovX) * fovBlendRate;
    fovY += (targetFovY - fovY) * fovBlendRate;
  }
  zdSetFieldOfView(fovX, fovY);
  if (std::fabs(targetSaturation - saturation) < 1.0f)
    saturation = targetSaturation;
  else
    saturation += (targetSaturation - saturation) * saturationRate;
}

int64_t FrameTimer::Now() { return readClock != nullptr ? readClock(clockUser) : zkGetTicks(); }

int64_t GameTicks() { return TheFrameTimer != nullptr ? TheFrameTimer->Now() : zkGetTicks(); }

void FrameTimer::SetTimeScale(float target, float duration) {
  targetScale = target;
  rampRate = duration > 0.0f ? (target - currentScale) / duration : 0.0f;
}

int64_t FrameTimer::WaitUntil(int64_t from, float seconds) {
  int64_t now = Now();
  for (;;) {
    const float leftMs = seconds * 1000.0f - zkTicksToMs(zkGetElapsedTicks(from, now));
    if (leftMs <= 0.0f || zkQuitRequested()) return now;  // a quit is never kept waiting
    if (readClock == nullptr) {
      // On the engine clock, sleep until the frame is due (at most 50 ms at a
      // time, to hear a quit), the last fraction of a millisecond included:
      // yielding through it would keep a processor busy while nothing is
      // left to do, and a frame ahead of the cap costs no processor time.
      const float sleepMs = leftMs < 50.0f ? leftMs : 50.0f;
      std::this_thread::sleep_for(std::chrono::microseconds(int64_t(std::ceil(sleepMs * 1000.0f))));
      now = Now();
      continue;
    }
    // An installed clock may move only when the frame loop moves it (a run
    // with a fixed frame time): when a yield does not move it, waiting longer
    // never would.
    zkSleep(0);
    const int64_t again = Now();
    if (again == now) return now;
    now = again;
  }
}

void FrameTimer::Update() {
  if (flags & FLAG_RESTART) {
    frameStart = Now();
    flags &= ~FLAG_RESTART;
    return;
  }
  ++frameCounter;
  latest = Now();
  rate = zkTicksToRate(zkGetElapsedTicks(frameStart, latest));
  if (rate > cap) {
    latest = WaitUntil(frameStart, 1.0f / cap);
    rate = zkTicksToRate(zkGetElapsedTicks(frameStart, latest));
  }
  if (rate < 2.0f) rate = cap;
  unscaledFrameTime = baseFactor / rate;
  scaledFrameTime = unscaledFrameTime * currentScale;
  FrameTimeUnscaled = unscaledFrameTime;
  FrameTime = scaledFrameTime;
  FrameFactor = FrameTime * 60.0f;
  if (FrameFactor > 4.0f) FrameFactor = 4.0f;
  if (FrameFactor < 0.5f) FrameFactor = 0.5f;

  const float before = currentScale;
  if (rampRate == 0.0f) {
    currentScale = targetScale;
  } else {
    currentScale += rampRate * unscaledFrameTime;
    if ((rampRate > 0.0f && currentScale >= targetScale) || (rampRate < 0.0f && currentScale <= targetScale)) {
      currentScale = targetScale;
      rampRate = 0.0f;
    }
  }
  if (currentScale != before)
    flags |= FLAG_SCALECHANGED;
  else
    flags &= ~FLAG_SCALECHANGED;

  if (flags & FLAG_STALL) WaitUntil(Now(), 0.5f);
  totalTime += unscaledFrameTime;
  frameStart = Now();
}

// CProfiler: how long the measured part of a frame takes, in display frames
// (1/60 s, or 1/50 s in PAL mode). The frame loop brackets the state update,
// the sound, music and package updates and the render.
#pragma once

#include <cstdint>

class CProfiler {
 public:
  CProfiler() = default;
  CProfiler(const CProfiler&) = delete;
  CProfiler& operator=(const CProfiler&) = delete;
  virtual ~CProfiler();

  void BeginFrame();
  void EndFrame();
  float GetFrameTime() const { return frameTime; }
  // The "Frame Time" debug page.
  void DrawFrameTimePage();
  void BeginDraw2D();
  void EndDraw2D();

  // The clock read (tests and scripted runs install their own); null: the engine clock.
  int64_t (*readClock)() = nullptr;
  int64_t frameStart = 0;
  int64_t frameEnd = 0;
  float frameTime = 0.0f;
  float ticksPerFrame = 10000000.0f;

 private:
  void Measure();
};

extern CProfiler* TheProfiler;

// GameSettings: the running display settings (screen size, safe area, depths,
// field of view with its blend, clip distances, saturation, the main game's
// clear mask, the video folder); it opens the display. FrameTimer: measures
// each frame on the engine clock, caps the rate and publishes the frame times.
#pragma once

#include <cstdint>

struct ZCamera;

class GameSettings {
 public:
  GameSettings();
  virtual ~GameSettings() = default;

  // width, height: -1 keeps the stored value. 1 when the display opened.
  int32_t OpenDisplay(int32_t width, int32_t height);
  void CloseDisplay();
  void ApplyViewport();
  // Gives an actor camera the current field of view and clip distances (the
  // engine made it with whatever lens the display had then).
  void ApplyCameraLens(ZCamera* camera) const;
  int32_t SetTargetFov(float x);
  void RequestScreenshot() { screenshotCountdown = 1; }
  void Update();

  int32_t screenshotCountdown = 0;
  int32_t screenWidth = 640, screenHeight = 480;
  int32_t centreX = 320, centreY = 240;
  int32_t safeLeft = 10, safeTop = 10, safeRight = 630, safeBottom = 470, safeWidth = 620, safeHeight = 460;
  int32_t colourDepth = 16, zDepth = 16;
  float fovX = 0.8726646f, fovY = 0.6544985f;
  float defaultFovX = 0.8726646f, defaultFovY = 0.6544985f;
  float targetFovX = 0.8726646f, targetFovY = 0.6544985f;
  float fovBlendRate = 0.2f;
  float nearClip = 5.0f, farClip = 40000.0f;
  float saturation = 128.0f, targetSaturation = 128.0f, saturationRate = 0.002f;
  // The stage's fog as the developer page shows and overrides it; -1.0 until
  // the stage's fog has first been blended.
  float fogNearOverride = -1.0f, fogFarOverride = -1.0f;
  int32_t fogColourOverride[3] = {0, 0, 0};
  float menuTextScale = 0.8f;
  uint32_t gameClearMask = 255;
  // How much of the light matrices' ambient a lit model takes over the
  // level's global ambient (the developer page's "light/ambient ratio").
  float lightMatrixBlend = 1.0f;
  // The developer page's fog values, handed to the world on request.
  int32_t fogColour[3] = {0, 0, 0};
  float fogNear = 0.0f, fogFar = 10000.0f;
  char videoFolder[257] = {};
  uint32_t flags = 2;  // bit 0 display opened, bit 1 frames of 1/50 s
};

// The frame times FrameTimer::Update publishes once a frame.
extern float FrameTime;          // scaled, seconds
extern float FrameTimeUnscaled;  // seconds
extern float FrameFactor;        // FrameTime x 60, clamped to 0.5..4.0

class FrameTimer {
 public:
  enum : uint32_t { FLAG_RESTART = 1, FLAG_STALL = 2, FLAG_SCALECHANGED = 4 };

  FrameTimer() = default;
  virtual ~FrameTimer() = default;

  void Update();
  void SetTimeScale(float target, float duration);
  void SetFrameRateCap(float divisor) { cap = 50.0f / divisor; }

  // The clock the timer reads (the engine clock unless a test or a scripted
  // run installs its own); ticks per second are the engine's.
  int64_t (*readClock)(void* user) = nullptr;
  void* clockUser = nullptr;

  float targetScale = 1.0f, rampRate = 0.0f, currentScale = 1.0f;
  int64_t frameStart = 0, latest = 0;
  uint32_t flags = FLAG_RESTART;
  float rate = 60.0f;
  float totalTime = 0.0f;
  float unscaledFrameTime = 0.016666668f, scaledFrameTime = 0.016666668f;
  float baseFactor = 1.0f;
  float cap = 50.0f;
  uint32_t frameCounter = 0;

  // A reading of the timer's clock.
  int64_t Now();

 private:
  // Waits until `seconds` have passed on the timer's clock since `from`, or
  // until waiting cannot help (a quit request; an installed clock that stands
  // between frames); the last reading.
  int64_t WaitUntil(int64_t from, float seconds);
};

extern GameSettings* TheGameSettings;
extern FrameTimer* TheFrameTimer;

// The game's clock in engine ticks: the frame timer's (in a scripted run on a
// fixed frame time, the frames'), the engine's before the timer exists. The
// game's own delays read it, so that they pass with the frames in such a run.
int64_t GameTicks();

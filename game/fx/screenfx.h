// CScreenFX: the full-screen post effect. While the screen effect level
// (GameSettings::saturation) is not 128, the frame is drawn into a render
// target and the capture drawn back over the back buffer as one screen-sized
// quad whose alpha is the level. At 128 the frame goes straight to the back
// buffer. The main game state begins the capture in its background pass and
// ends it in its foreground pass.
#pragma once

#include <cstdint>

struct ZRenderTarget;

class CScreenFX {
 public:
  virtual ~CScreenFX() = default;
  // 1 with a target of the screen size, 0 (no target) when it cannot be made.
  virtual int32_t CreateTarget();
  virtual void ReleaseTarget();
  virtual void BeginCapture();
  virtual void EndCaptureAndDraw();

  ZRenderTarget* target = nullptr;
  int32_t width = 0, height = 0, colourBits = 0, depthBits = 0;
};

// The one holder the game states use.
extern CScreenFX* TheScreenFX;

// Makes the effect and its target into the holder; 1, or 0 with the holder
// left null when there is no memory.
int32_t CreateScreenFX(CScreenFX** holder);
// Releases the target and the effect; the holder becomes null.
void DestroyScreenFX(CScreenFX** holder);
// Do nothing while the holder is null.
void BeginScreenFX(CScreenFX** holder);
void EndScreenFX(CScreenFX** holder);

// Frames: present and clear, scenes, recovery from a lost device, and the
// ticker thread.
#include <atomic>
#include <mutex>
#include <thread>

#include "engine/display/devseam.h"
#include "engine/display/display_device.h"
#include "engine/display/zdisplay.h"
#include "engine/input/zinput.h"
#include "engine/kernel/zkernel.h"
#include "platform/os/os.h"

using namespace gfx;

uint32_t zdFrameCounter = 0;
int64_t zdFrameTicks = 0;
int64_t zdLastPresentTicks = 0;

namespace {

constexpr int kKeyF11 = 0x57;

// The ticker: flags written by one thread and polled by the other, and the
// callback under a lock since the main thread may change it while it runs.
struct Ticker {
  // Atomic because zStopDisplayTicker sets it from another thread while tickerThread polls it
  // without taking the lock.
  std::atomic<bool> quit{false};
  std::atomic<bool> running{false};
  std::mutex lock;
  void (*callback)(void*) = nullptr;
  void* argument = nullptr;
  std::thread thread;
  // A program that ends without closing the display still stops the thread.
  ~Ticker() {
    // Destroying a std::thread that is still joinable ends the program through std::terminate, so
    // the thread is joined here first.
    if (thread.joinable()) {
      quit = true;
      thread.join();
    }
  }
} gTicker;

void tickerThread() {
  gTicker.running = true;
  while (!gTicker.quit) {
    zkSleep(16);
    // The lock is held for the whole callback, so a callback must not call
    // zdSetDisplayThreadCallback, which takes the same lock.
    std::lock_guard<std::mutex> hold(gTicker.lock);
    // Looks at quit again because a stop may have been asked for during the sleep.
    if (gTicker.callback && !gTicker.quit) gTicker.callback(gTicker.argument);
  }
  gTicker.running = false;
}

// Turns the engine's clear mask into device flags. Any of the low four bits clears the whole
// colour target. Mask 0x35 gives target, Z and stencil with a stencil buffer, but only target and
// Z without one, as Direct3D fails a clear that names a missing stencil.
uint32_t clearFlags(uint32_t mask) {
  uint32_t flags = 0;
  if (mask & 0x0F) flags |= CLEAR_TARGET;
  if (mask & 0x10) flags |= CLEAR_ZBUFFER;
  if ((mask & 0x20) && zdDisplayState.stencilBits) flags |= CLEAR_STENCIL;
  return flags;
}

// Each channel keeps only its low eight bits and so wraps instead of clamping: 256 becomes 0 and
// -1 becomes 255. The values 255, 16, 32, 48 give 0xFF102030.
uint32_t argb(int32_t a, int32_t r, int32_t g, int32_t b) {
  return uint32_t(a & 255) << 24 | uint32_t(r & 255) << 16 | uint32_t(g & 255) << 8 |
         uint32_t(b & 255);
}

// Blocks inside zdPresentFrame until the device can be used again, then resets it and sends its
// state anew. Messages are pumped during the wait so that the window still responds and a quit
// request can arrive.
void recoverLostDevice() {
  ZDisplayState& d = zdDisplayState;
  Device* device = d.device;
  zkPrintf("D3D device lost, waiting for ready state\n");
  zdPauseVideo();
  // Waits while the device is lost; a device that comes back without needing
  // a reset ends the wait too.
  Result state;
  do {
    zkSleep(10);
    zPumpMessages();
    zPollOSEvents();
    state = device->testCooperativeLevel();
  } while (state == ERR_DEVICELOST && !zkQuitRequested());
  // Also taken when the wait ended through a quit request: the device is then still lost and is
  // left alone.
  if (state != ERR_DEVICENOTRESET) return;

  zkPrintf("D3D device needs to be reset, suspending resources\n");
  // Direct3D refuses a reset while resources in its default pool or references to the back buffer
  // are still held, so all of these go before the reset.
  if (zdHooks.flushShaderSelector) zdHooks.flushShaderSelector();
  zSuspendRenderTargets();
  zSuspendTextures();
  zSuspendVertexBuffers();
  if (d.backBuffer) d.backBuffer->release();
  if (d.depthStencil) d.depthStencil->release();
  d.backBuffer = nullptr;
  d.depthStencil = nullptr;
  // Room for two words per render state, filled before the reset and written back once the
  // defaults are in place.
  uint32_t saved[2 * ZRENDERSTATE_COUNT];
  zSaveRenderStates(saved);

  if (failed(device->reset(&d.presentParameters)))
    zkPrintf("Failed to reset D3D device, all is now lost\n");
  zkPrintf("D3D device reset, resuming resources\n");

  if (failed(device->getBackBuffer(0, 0, &d.backBuffer))) {
    // Null keeps the guarded release in the next recovery or in stopDevice from touching a surface
    // that was never obtained.
    d.backBuffer = nullptr;
    zkPrintf("Failed to get backbuffer\n");
  }
  if (failed(device->getDepthStencilSurface(&d.depthStencil))) {
    d.depthStencil = nullptr;
    zkPrintf("Failed to get depth/stencil buffer\n");
  }
  zResumeRenderTargets();
  zResumeTextures();
  zResumeVertexBuffers();
  zResetVertexFormatCache();
  zdSetVertexFormat(ZFVF_VERTEX, nullptr);
  zResetRenderStates();
  zRestoreRenderStates(saved);
  // A reset puts the device's viewport, transforms and material back to
  // their defaults: send ours again, or the next frames draw with the wrong
  // projection.
  zdSetRenderTarget(nullptr, 0, 0, 0, 0, 1.0f, 0);
  // The same material as zStartDisplay sets; change both together.
  Material material{};
  material.diffuse = material.ambient = material.specular = {1.0f, 1.0f, 1.0f, 0.0f};
  material.power = 8.0f;
  device->setMaterial(&material);
  zSendWorldTransform(zdRenderState.states[ZRENDERSTATE_WORLDTRANSFORM].value != 0);
  // The reset dropped the device's lights (and ambient colour) too.
  if (zdHooks.restoreDeviceLights) zdHooks.restoreDeviceLights();

  zkPrintf("D3D device resumed\n");
  // Sent last, so handlers of the event run after the resources and states have been put back.
  // zInitDisplayModule creates this event.
  zkGenerateEvent("_Resume", nullptr, nullptr, 1);
}

}  // namespace

void zStartDisplayTicker() {
  // A thread stays joinable until it is joined, so a second start does nothing.
  if (gTicker.thread.joinable()) return;
  // Must be cleared before the thread is made, or a ticker started after a stop would leave its
  // loop at once.
  gTicker.quit = false;
  gTicker.thread = std::thread(tickerThread);
}

// Returns only after the thread has ended, which includes a callback in progress. It must not be
// called from the callback, since a thread cannot join itself.
void zStopDisplayTicker() {
  if (!gTicker.thread.joinable()) return;
  gTicker.quit = true;
  gTicker.thread.join();
}

// Waits for a running callback to finish, so once this returns the previous callback and its
// argument are no longer in use.
int32_t zdSetDisplayThreadCallback(void (*callback)(void*), void* argument) {
  std::lock_guard<std::mutex> hold(gTicker.lock);
  gTicker.callback = callback;
  gTicker.argument = callback ? argument : nullptr;
  return 1;
}

// Shows the finished frame, then clears for the next one, so the colour given here is the
// background of the frame to come. Returns 0 without a device, otherwise the new frame count, 1
// for the first.
uint32_t zdPresentFrame(int32_t red, int32_t green, int32_t blue, int32_t alpha, uint32_t flags) {
  ZDisplayState& d = zdDisplayState;
  int (*keyDown)(int) = zdHooks.isKeyDown ? zdHooks.isKeyDown : ziKeyboardKeyDown;
  if ((d.openFlags & ZDISPLAYFLAG_WINDOWED) && zAppRunning && keyDown(kKeyF11) && zMainWindow)
    osPostMessage(zMainWindow, OS_WM_APP + 2, 0, 0);
  if (!d.device) return 0;
  if (flags & 1) zkUpdateSystem(0xFFFF);
  // The clear below must hit the back buffer, so a texture target left set by the caller is
  // dropped first.
  if (d.currentRenderTarget && d.currentRenderTarget != &zdBackBufferTarget)
    zdSetRenderTarget(nullptr, 0, 0, 0, 0, 0.0f, 0);

  d.device->present(nullptr, nullptr, nullptr, nullptr);
  const int64_t now = zkGetTicks();
  zdFrameTicks = zkGetElapsedTicks(zdLastPresentTicks, now);
  if (d.device->testCooperativeLevel() == ERR_DEVICELOST) recoverLostDevice();
  zdLastPresentTicks = now;

  const uint32_t mask = zdRenderState.states[ZRENDERSTATE_CLEARMASK].value;
  const uint32_t cf = clearFlags(mask);
  if (mask && cf) d.device->clear(0, nullptr, cf, argb(alpha, red, green, blue), 1.0f, 0);
  return ++zdFrameCounter;
}

int32_t zdClear(int32_t red, int32_t green, int32_t blue, int32_t alpha, float depth,
                uint32_t stencil, uint32_t mask) {
  if (!zdDisplayState.device) return ERR_INVALIDCALL;
  const uint32_t cf = clearFlags(mask);
  // A mask that selects nothing counts as success and never reaches the device. Results here are
  // device codes, unlike the 1 and 0 of zdBeginScene.
  if (!cf) return OK;
  return zdDisplayState.device->clear(0, nullptr, cf, argb(alpha, red, green, blue), depth, stencil);
}

int32_t zdBeginScene() {
  if (!zdDisplayState.device) return 0;
  if (failed(zdDisplayState.device->beginScene())) {
    zkPrintf("zdBeginScene: BeginScene() FAILED\n");
    return 0;
  }
  zdDisplayState.inScene = 1;
  return 1;
}

void zdEndScene() {
  if (!zdDisplayState.device) return;
  // The console and graphs are drawn while the scene is still open, as draw calls belong between
  // beginScene and endScene.
  zDrawConsoleWindow();
  zDrawTimeGraphs();
  if (failed(zdDisplayState.device->endScene())) zkPrintf("zdEndScene: EndScene() FAILED\n");
  zdDisplayState.inScene = 0;
}

int32_t zdGetScanLine() {
  RasterStatus status{};
  // A result of -1 means there is no device or it could not tell.
  if (!zdDisplayState.device || failed(zdDisplayState.device->getRasterStatus(&status))) return -1;
  return int32_t(status.scanLine);
}

int32_t zdGetTargetFrameRate() { return 60; }

uint32_t zdGetFrameCounter() { return zdFrameCounter; }

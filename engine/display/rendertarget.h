// Render targets (textures the engine draws into) and screenshots.
#pragma once

#include <cstdint>

#include "engine/display/texture.h"
#include "platform/gfx/gfx.h"

enum ZRenderTargetFlags : uint32_t {
  ZRENDERTARGET_OWNFORMAT = 0x1,
  ZRENDERTARGET_NOALPHA = 0x10,
  ZRENDERTARGET_NEEDALPHA = 0x20,
};

struct ZRenderTarget {
  ZTexture texture;  // zero-filled; lets the record stand in a stage's slot
  ZRenderTarget* next;
  ZRenderTarget* prev;
  int32_t width, height;
  int32_t colourBits, depthBits;
  uint32_t flags;
  gfx::Texture* deviceTexture;
  gfx::Surface* surface;
  gfx::Surface* depthStencil;
  int32_t viewportX, viewportY, viewportWidth, viewportHeight;
  gfx::Format colourFormat, depthFormat;
  int32_t clipX, clipY, clipWidth, clipHeight;
};

// The back buffer's record: the head of the target list, with the screen's
// viewports.
extern ZRenderTarget zdBackBufferTarget;

// Null on failure. Sizes are rounded down to powers of two.
ZRenderTarget* zdCreateRenderTarget(int32_t width, int32_t height, int32_t colourBits,
                                    int32_t depthBits, uint32_t flags);
// Null deletes every target.
void zdDeleteRenderTarget(ZRenderTarget* target);
// Null selects the back buffer; clear flags bit 0 colour, bit 1 depth. 0 when refused.
int32_t zdSetRenderTarget(ZRenderTarget* target, int32_t red, int32_t green, int32_t blue,
                          int32_t alpha, float depth, uint32_t clearFlags);
// Size and bits of a target; any output may be null.
void zdGetRenderTargetInfo(const ZRenderTarget* target, int32_t* width, int32_t* height,
                           int32_t* colourBits, int32_t* depthBits);
// Binds a target's texture to stage 0 or 1; 0 for null or when refused.
int32_t zdSetRenderTargetAsTexture(ZRenderTarget* target, int32_t stage);
// Not available here: each logs a "STUB:" line (lock returns 0).
int32_t zdLockRenderTarget(ZRenderTarget* target);
void zdUnlockRenderTarget(ZRenderTarget* target);
// Display stop and device loss drop the device objects; resume remakes them empty.
void zSuspendRenderTargets();
void zResumeRenderTargets();
// Module start: an empty list headed by the back buffer's record.
void zInitRenderTargets();

// Surfaces for the CPU: null on failure.
void* zLockSurface(gfx::Surface* surface, int32_t* width, int32_t* height, int32_t* bitsPerPixel,
                   int32_t* is555, int32_t* pitch);
// Ends a zLockSurface (logs a failure).
void zUnlockSurface(gfx::Surface* surface);
// 24-bit BMP of a surface; 1 written, 0 not.
int32_t zSaveSurfaceAsBMP(gfx::Surface* surface, const char* fileName);
// The back buffer as a BMP in the program folder (a name with ':' as its
// second character is used as it stands); `second` must be 0.
int32_t zdSaveScreenAsBMP(const char* fileName, int32_t second);
// The back buffer as width x height x 3 bytes, rows bottom-up, blue-green-red;
// the caller frees it with free(). Null on failure.
uint8_t* zGrabScreen();

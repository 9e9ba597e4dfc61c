// The display's global state record and its colour tables.
#pragma once

#include <cstdint>

#include "platform/gfx/gfx.h"

struct ZRenderTarget;

enum ZDisplayFlags : uint32_t {
  ZDISPLAYFLAG_OPEN = 0x1,
  ZDISPLAYFLAG_WINDOWED = 0x20,
  ZDISPLAYFLAG_ANTIALIAS = 0x40,
  ZDISPLAYFLAG_IMMEDIATE = 0x100,
  ZDISPLAYFLAG_KEEPDEPTHS = 0x400,
  ZDISPLAYFLAG_KEEPSIZE = 0x800,
  ZDISPLAYFLAG_NOMODULATE2X = 0x1000,
  ZDISPLAYFLAG_MULTITHREADED = 0x4000,
};

struct ZDisplayState {
  uint32_t openFlags;
  int32_t screenWidth, screenHeight;
  int32_t halfWidth, halfHeight;
  int32_t colourBits;  // 16, 24 or 32; -1 for a desktop format we do not know
  int32_t zBits;
  ZRenderTarget* currentRenderTarget;  // the back-buffer record when none is selected
  int32_t stencilBits;
  int32_t deviceCreated;
  int32_t inScene;
  int32_t hwVertexProcessing;  // the device does mixed vertex processing
  int32_t hwSelected;          // on a mixed device: software processing is off
  gfx::Factory* direct3D;
  gfx::Device* device;
  gfx::Surface* backBuffer;
  gfx::Surface* depthStencil;
  int32_t doubledBlend;  // the doubled stage blend is in use
  gfx::Format backBufferFormat;
  gfx::Caps caps;
  gfx::PresentParameters presentParameters;
  // The cached vertex format and stream-0 buffer (see zdSetVertexFormat).
  uint32_t currentVertexFormat;
  const void* currentStreamBuffer;
};

extern ZDisplayState zdDisplayState;

// Colour tables indexed by an engine colour value (128 = full intensity): the
// bits of that channel in an ARGB colour; a colour is the OR of four lookups.
extern uint32_t zdColourTableRed[256];
extern uint32_t zdColourTableGreen[256];
extern uint32_t zdColourTableBlue[256];
extern uint32_t zdColourTableAlpha[256];
// j / 255 as a float.
extern float zdByteToUnitTable[256];

// Fills the colour tables: with the doubled blend the value itself, else
// twice the value saturating at 255.
void zBuildColourTables(int doubledBlend);

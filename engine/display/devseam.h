// The display module's door to the graphics device, published through
// zdisplay.h for the modules that draw with the device themselves.
//
// The state and draw calls the display code and those modules make go
// through the link installed here rather than straight to the device, so that
// the logic above them can be checked call by call (tests install a recording link) and so
// that the counting of "sent once" stays observable. The default link passes
// every call to the device of the open display; without one it accepts the
// call and does nothing, as the engine's state setters must work before the
// display opens. Resource objects (textures, surfaces, buffers) are used
// directly through their own interfaces once made.
#pragma once

#include <cstdint>

#include "platform/gfx/gfx.h"

namespace zdev {

using namespace gfx;

class Link {
 public:
  virtual ~Link() = default;
  virtual Result SetRenderState(uint32_t state, uint32_t value);
  virtual Result SetTextureStageState(uint32_t stage, uint32_t type, uint32_t value);
  virtual Result SetTransform(uint32_t kind, const float* matrix16);
  virtual Result SetViewport(const Viewport& viewport);
  // Sets the texture of a stage; null sets none.
  virtual Result SetTexture(uint32_t stage, Texture* texture);
  virtual Result CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage,
                               Format format, Pool pool, Texture** out);
  virtual Result SetVertexShader(uint32_t handle);
  virtual Result SetStreamSource(uint32_t stream, VertexBuffer* buffer, uint32_t stride);
  virtual Result DrawPrimitiveUP(PrimitiveType type, uint32_t count, const void* vertices,
                                 uint32_t stride);
  virtual Result DrawPrimitive(PrimitiveType type, uint32_t start, uint32_t count);
  virtual Result CreateVertexBuffer(uint32_t length, uint32_t usage, uint32_t fvf, Pool pool,
                                    VertexBuffer** out);
  virtual Result CreateIndexBuffer(uint32_t length, uint32_t usage, Format format, Pool pool,
                                   IndexBuffer** out);
  virtual Result SetIndices(IndexBuffer* indices, uint32_t baseVertex);
};

// The installed link, never null.
Link& link();
// Installs a link; null puts the default link back. The caller keeps ownership.
void setLink(Link* l);

// The device of the open display (the default link talks to it), null when none.
Device* device();

}  // namespace zdev

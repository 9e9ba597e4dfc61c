/*
 * Forwards graphics calls to the device of the open display through a replaceable object, so
 * callers reach the device by way of link() and setLink() decides who answers. Each Link method
 * reads zdDisplayState.device afresh on every call, so a display that is closed and opened again
 * needs no new link. While there is no device, the methods return ERR_INVALIDCALL and touch
 * nothing, which includes the out pointers of the create calls.
 */
#include "engine/display/devseam.h"

#include "engine/display/displaystate.h"

namespace zdev {

namespace {
Link gDefaultLink;
// Starts at the default link and is never set to null, which is why link() can dereference it
// without a check.
Link* gLink = &gDefaultLink;
}  // namespace


Link& link() { return *gLink; }
// The pointer is kept as it is, so an installed link must outlive its use: put the default back
// with null before destroying it.
void setLink(Link* l) { gLink = l ? l : &gDefaultLink; }
Device* device() { return zdDisplayState.device; }

Result Link::SetRenderState(uint32_t state, uint32_t value) {
  return zdDisplayState.device ? zdDisplayState.device->setRenderState(state, value) : ERR_INVALIDCALL;
}

Result Link::SetTextureStageState(uint32_t stage, uint32_t type, uint32_t value) {
  return zdDisplayState.device ? zdDisplayState.device->setTextureStageState(stage, type, value) : ERR_INVALIDCALL;
}

Result Link::SetTransform(uint32_t kind, const float* matrix16) {
  // The cast treats the sixteen floats as a Matrix in place, without copying, so the caller must
  // pass a full 4 by 4 matrix laid out as Matrix is.
  return zdDisplayState.device ? zdDisplayState.device->setTransform(kind, reinterpret_cast<const Matrix*>(matrix16))
                 : ERR_INVALIDCALL;
}

Result Link::SetViewport(const Viewport& viewport) {
  return zdDisplayState.device ? zdDisplayState.device->setViewport(&viewport) : ERR_INVALIDCALL;
}

Result Link::SetTexture(uint32_t stage, Texture* texture) {
  return zdDisplayState.device ? zdDisplayState.device->setTexture(stage, texture) : ERR_INVALIDCALL;
}

Result Link::CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage,
                           Format format, Pool pool, Texture** out) {
  return zdDisplayState.device ? zdDisplayState.device->createTexture(width, height, levels, usage, format, pool, out)
                 : ERR_INVALIDCALL;
}

Result Link::SetVertexShader(uint32_t handle) {
  return zdDisplayState.device ? zdDisplayState.device->setVertexShader(handle) : ERR_INVALIDCALL;
}

Result Link::SetStreamSource(uint32_t stream, VertexBuffer* buffer, uint32_t stride) {
  return zdDisplayState.device ? zdDisplayState.device->setStreamSource(stream, buffer, stride) : ERR_INVALIDCALL;
}

Result Link::DrawPrimitiveUP(PrimitiveType type, uint32_t count, const void* vertices,
                             uint32_t stride) {
  return zdDisplayState.device ? zdDisplayState.device->drawPrimitiveUP(type, count, vertices, stride) : ERR_INVALIDCALL;
}

Result Link::DrawPrimitive(PrimitiveType type, uint32_t start, uint32_t count) {
  return zdDisplayState.device ? zdDisplayState.device->drawPrimitive(type, start, count) : ERR_INVALIDCALL;
}

Result Link::CreateVertexBuffer(uint32_t length, uint32_t usage, uint32_t fvf, Pool pool,
                                VertexBuffer** out) {
  return zdDisplayState.device ? zdDisplayState.device->createVertexBuffer(length, usage, fvf, pool, out) : ERR_INVALIDCALL;
}

Result Link::CreateIndexBuffer(uint32_t length, uint32_t usage, Format format, Pool pool,
                               IndexBuffer** out) {
  return zdDisplayState.device ? zdDisplayState.device->createIndexBuffer(length, usage, format, pool, out) : ERR_INVALIDCALL;
}

Result Link::SetIndices(IndexBuffer* indices, uint32_t baseVertex) {
  return zdDisplayState.device ? zdDisplayState.device->setIndices(indices, baseVertex) : ERR_INVALIDCALL;
}

}  // namespace zdev

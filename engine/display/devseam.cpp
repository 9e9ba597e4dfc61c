#include "engine/display/devseam.h"

namespace zdev {

namespace {
Link gDefaultLink;
Link* gLink = &gDefaultLink;
Device* gDevice = nullptr;
}  // namespace

Link& link() { return *gLink; }
void setLink(Link* l) { gLink = l ? l : &gDefaultLink; }
Device* device() { return gDevice; }
void setDevice(Device* d) { gDevice = d; }

Result Link::SetRenderState(uint32_t state, uint32_t value) {
  return gDevice ? gDevice->setRenderState(state, value) : ERR_INVALIDCALL;
}

Result Link::SetTextureStageState(uint32_t stage, uint32_t type, uint32_t value) {
  return gDevice ? gDevice->setTextureStageState(stage, type, value) : ERR_INVALIDCALL;
}

Result Link::SetTransform(uint32_t kind, const float* matrix16) {
  return gDevice ? gDevice->setTransform(kind, reinterpret_cast<const Matrix*>(matrix16))
                 : ERR_INVALIDCALL;
}

Result Link::SetViewport(const Viewport& viewport) {
  return gDevice ? gDevice->setViewport(&viewport) : ERR_INVALIDCALL;
}

Result Link::SetTexture(uint32_t stage, Texture* texture) {
  return gDevice ? gDevice->setTexture(stage, texture) : ERR_INVALIDCALL;
}

Result Link::CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage,
                           Format format, Pool pool, Texture** out) {
  return gDevice ? gDevice->createTexture(width, height, levels, usage, format, pool, out)
                 : ERR_INVALIDCALL;
}

Result Link::SetVertexShader(uint32_t handle) {
  return gDevice ? gDevice->setVertexShader(handle) : ERR_INVALIDCALL;
}

Result Link::SetStreamSource(uint32_t stream, VertexBuffer* buffer, uint32_t stride) {
  return gDevice ? gDevice->setStreamSource(stream, buffer, stride) : ERR_INVALIDCALL;
}

Result Link::DrawPrimitiveUP(PrimitiveType type, uint32_t count, const void* vertices,
                             uint32_t stride) {
  return gDevice ? gDevice->drawPrimitiveUP(type, count, vertices, stride) : ERR_INVALIDCALL;
}

Result Link::DrawPrimitive(PrimitiveType type, uint32_t start, uint32_t count) {
  return gDevice ? gDevice->drawPrimitive(type, start, count) : ERR_INVALIDCALL;
}

}  // namespace zdev

// Shared fixtures of the display tests: a device link that records every call
// and keeps textures in memory, and a capture of the engine log.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "engine/display/devseam.h"

namespace dtest {

// A texture kept in memory: every level as rows of its own pitch.
class MemTexture : public gfx::Texture {
 public:
  MemTexture(uint32_t w, uint32_t h, uint32_t levels, gfx::Format format);
  uint32_t addRef() override { return ++refs_; }
  uint32_t release() override;
  uint32_t getLevelCount() override { return uint32_t(levels_.size()); }
  gfx::Result getLevelDesc(uint32_t level, gfx::SurfaceDesc* desc) override;
  gfx::Result getSurfaceLevel(uint32_t, gfx::Surface**) override { return gfx::ERR_NOTAVAILABLE; }
  gfx::Result lockRect(uint32_t level, gfx::LockedRect* locked, const gfx::Rect*, uint32_t) override;
  gfx::Result unlockRect(uint32_t level) override;
  gfx::Pool getPool() override { return gfx::POOL_MANAGED; }

  struct Level {
    uint32_t width, height;
    int32_t pitch;
    std::vector<uint8_t> bytes;
    bool locked = false;
  };
  std::vector<Level> levels_;
  gfx::Format format_;
  uint32_t refs_ = 1;
  bool failLocks = false;
  // Reads texel (x, y) of a level as a 32-bit (or 16-bit) value.
  uint32_t texel(uint32_t level, uint32_t x, uint32_t y) const;

  static int live;  // textures not yet released to 0
};

// A vertex or index buffer kept in memory.
template <typename Base>
class MemBuffer : public Base {
 public:
  explicit MemBuffer(uint32_t length) : bytes(length, 0xCD) { ++live; }
  uint32_t addRef() override { return ++refs; }
  uint32_t release() override {
    const uint32_t left = --refs;
    if (!left) {
      --live;
      delete this;
    }
    return left;
  }
  gfx::Result lock(uint32_t, uint32_t, uint8_t** data, uint32_t flags) override {
    if (failLocks || locked) return gfx::ERR_INVALIDCALL;
    locked = true;
    lastLockFlags = flags;
    *data = bytes.data();
    return gfx::OK;
  }
  gfx::Result unlock() override {
    if (!locked) return gfx::ERR_INVALIDCALL;
    locked = false;
    return gfx::OK;
  }
  std::vector<uint8_t> bytes;
  uint32_t refs = 1;
  bool locked = false, failLocks = false;
  uint32_t lastLockFlags = 0;
  uint32_t usage = 0, pool = 0;
  static inline int live = 0;
};

class MemVertexBuffer : public MemBuffer<gfx::VertexBuffer> {
 public:
  using MemBuffer::MemBuffer;
  gfx::Result getDesc(gfx::VertexBufferDesc*) override { return gfx::ERR_NOTAVAILABLE; }
};
class MemIndexBuffer : public MemBuffer<gfx::IndexBuffer> {
 public:
  using MemBuffer::MemBuffer;
  gfx::Result getDesc(gfx::IndexBufferDesc*) override { return gfx::ERR_NOTAVAILABLE; }
};

struct Call {
  std::string what;  // "rs", "tss", "transform", "viewport", "texture", ...
  uint32_t a = 0, b = 0, c = 0;
};

class RecordingLink : public zdev::Link {
 public:
  gfx::Result SetRenderState(uint32_t state, uint32_t value) override;
  gfx::Result SetTextureStageState(uint32_t stage, uint32_t type, uint32_t value) override;
  gfx::Result SetTransform(uint32_t kind, const float* m) override;
  gfx::Result SetViewport(const gfx::Viewport& vp) override;
  gfx::Result SetTexture(uint32_t stage, gfx::Texture* texture) override;
  gfx::Result CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage,
                            gfx::Format format, gfx::Pool pool, gfx::Texture** out) override;
  gfx::Result SetVertexShader(uint32_t handle) override;
  gfx::Result SetStreamSource(uint32_t stream, gfx::VertexBuffer* buffer, uint32_t stride) override;
  gfx::Result DrawPrimitiveUP(gfx::PrimitiveType type, uint32_t count, const void* vertices,
                              uint32_t stride) override;
  gfx::Result DrawPrimitive(gfx::PrimitiveType type, uint32_t start, uint32_t count) override;
  gfx::Result CreateVertexBuffer(uint32_t length, uint32_t usage, uint32_t fvf, gfx::Pool pool,
                                 gfx::VertexBuffer** out) override;
  gfx::Result CreateIndexBuffer(uint32_t length, uint32_t usage, gfx::Format format,
                                gfx::Pool pool, gfx::IndexBuffer** out) override;
  gfx::Result SetIndices(gfx::IndexBuffer* indices, uint32_t baseVertex) override;

  std::map<uint32_t, uint32_t> rs;                      // last value of each render state
  std::map<std::pair<uint32_t, uint32_t>, uint32_t> tss;  // (stage, type) -> value
  std::map<uint32_t, std::vector<float>> transforms;
  gfx::Viewport viewport{};
  gfx::Texture* stageTexture[2] = {nullptr, nullptr};
  std::vector<Call> calls;
  int createFailuresAfter = -1;  // >= 0: that many creations succeed, then all fail
  std::vector<MemTexture*> created;
  std::vector<MemVertexBuffer*> vertexBuffers;  // every buffer made, in order
  int bufferFailuresAfter = -1;

  size_t count(const std::string& what) const;
  void clear() { calls.clear(); }
};

// Captures the engine log's lines for the test's lifetime.
class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  static std::string& log();
  bool logged(const std::string& text) const { return log().find(text) != std::string::npos; }
};

// Installs a recording link for the test's lifetime and captures log lines.
class Fixture : public LogCapture {
 public:
  Fixture();
  ~Fixture();
  RecordingLink link;
};

}  // namespace dtest

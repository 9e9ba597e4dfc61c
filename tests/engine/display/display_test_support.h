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

  std::map<uint32_t, uint32_t> rs;                      // last value of each render state
  std::map<std::pair<uint32_t, uint32_t>, uint32_t> tss;  // (stage, type) -> value
  std::map<uint32_t, std::vector<float>> transforms;
  gfx::Viewport viewport{};
  gfx::Texture* stageTexture[2] = {nullptr, nullptr};
  std::vector<Call> calls;
  int createFailuresAfter = -1;  // >= 0: that many creations succeed, then all fail
  std::vector<MemTexture*> created;

  size_t count(const std::string& what) const;
  void clear() { calls.clear(); }
};

// Installs a recording link for the test's lifetime and captures log lines.
class Fixture {
 public:
  Fixture();
  ~Fixture();
  RecordingLink link;
  static std::string& log();
  bool logged(const std::string& text) const { return log().find(text) != std::string::npos; }
};

}  // namespace dtest

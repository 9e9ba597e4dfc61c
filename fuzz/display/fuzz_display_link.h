// A display link for the fuzz targets: device textures live in plain memory
// and every state call succeeds, so loaders run without a device.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/display/devseam.h"

namespace fuzzdisplay {

// A device texture in memory: each level as packed rows.
class MemTexture : public gfx::Texture {
 public:
  // Builds the whole level chain up front at 4 bytes a texel, whatever format was asked for. Sizes
  // halve rounding down and never drop below 1: 5x3 with 4 levels gives 5x3, 2x1, 1x1 and 1x1.
  MemTexture(uint32_t w, uint32_t h, uint32_t levels) {
    for (uint32_t l = 0; l < levels; ++l) {
      sizes_.push_back({w ? w : 1, h ? h : 1});
      bytes_.emplace_back(size_t(sizes_.back()[0]) * sizes_.back()[1] * 4);
      w /= 2;
      h /= 2;
    }
  }
  uint32_t addRef() override { return ++refs_; }
  // The count is copied first because the member is gone once the object deletes itself; the
  // object must therefore come from new.
  uint32_t release() override {
    const uint32_t left = --refs_;
    if (!left) delete this;
    return left;
  }
  uint32_t getLevelCount() override { return uint32_t(sizes_.size()); }
  gfx::Result getLevelDesc(uint32_t, gfx::SurfaceDesc*) override { return gfx::ERR_NOTAVAILABLE; }
  gfx::Result getSurfaceLevel(uint32_t, gfx::Surface**) override { return gfx::ERR_NOTAVAILABLE; }
  // Hands out the level's own storage from its first texel, so what is written stays for the next
  // lock and unlocking has nothing to copy back.
  gfx::Result lockRect(uint32_t level, gfx::LockedRect* r, const gfx::Rect*, uint32_t) override {
    if (level >= sizes_.size()) return gfx::ERR_INVALIDCALL;
    r->pitch = int32_t(sizes_[level][0] * 4);
    r->bits = bytes_[level].data();
    return gfx::OK;
  }
  gfx::Result unlockRect(uint32_t) override { return gfx::OK; }
  gfx::Pool getPool() override { return gfx::POOL_MANAGED; }

 private:
  uint32_t refs_ = 1;
  // Indexed by level in step with bytes_; neither changes after construction, so locked pointers
  // hold until the last release.
  std::vector<std::array<uint32_t, 2>> sizes_;
  std::vector<std::vector<uint8_t>> bytes_;
};

// Keeps no state and takes no reference in SetTexture; a created texture starts with one
// reference, owned by the caller.
class MemoryLink : public zdev::Link {
 public:
  gfx::Result SetRenderState(uint32_t, uint32_t) override { return gfx::OK; }
  gfx::Result SetTextureStageState(uint32_t, uint32_t, uint32_t) override { return gfx::OK; }
  gfx::Result SetTexture(uint32_t, gfx::Texture*) override { return gfx::OK; }
  gfx::Result CreateTexture(uint32_t w, uint32_t h, uint32_t levels, uint32_t, gfx::Format,
                            gfx::Pool, gfx::Texture** out) override {
    *out = new MemTexture(w, h, levels);
    return gfx::OK;
  }
};

}  // namespace fuzzdisplay

// The FONT loader on arbitrary bytes: every file is checked and, when
// accepted, its glyph tables are read by both printers (plain and laid out,
// with every escape form) before the font is freed.
#include <cstddef>
#include <cstdint>
#include <array>
#include <vector>

#include "engine/display/devseam.h"
#include "engine/display/zdisplay.h"
#include "engine/kernel/zkernel.h"

namespace {

// A device texture in memory: each level as packed rows.
class MemTexture : public gfx::Texture {
 public:
  MemTexture(uint32_t w, uint32_t h, uint32_t levels) {
    for (uint32_t l = 0; l < levels; ++l) {
      sizes_.push_back({w ? w : 1, h ? h : 1});
      bytes_.emplace_back(size_t(sizes_.back()[0]) * sizes_.back()[1] * 4);
      w /= 2;
      h /= 2;
    }
  }
  uint32_t addRef() override { return ++refs_; }
  uint32_t release() override {
    const uint32_t left = --refs_;
    if (!left) delete this;
    return left;
  }
  uint32_t getLevelCount() override { return uint32_t(sizes_.size()); }
  gfx::Result getLevelDesc(uint32_t, gfx::SurfaceDesc*) override { return gfx::ERR_NOTAVAILABLE; }
  gfx::Result getSurfaceLevel(uint32_t, gfx::Surface**) override { return gfx::ERR_NOTAVAILABLE; }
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
  std::vector<std::array<uint32_t, 2>> sizes_;
  std::vector<std::vector<uint8_t>> bytes_;
};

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
} gLink;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The font keeps its texture by heap reference, so the heap must exist.
  static const bool heap = zInitHeap(nullptr, 32u << 20) == 1;
  if (!heap) return 0;
  zdev::setLink(&gLink);
  // A copy of exactly the input's length, so that any read past it is seen.
  std::vector<uint8_t> image(data, data + size);
  ZFont* font = zdLoadFontImage(image.data(), uint32_t(image.size()), 0);
  if (font) {
    static std::vector<ZVertex> vertices(4 * ZTEXT_MAX_GLYPHS);
    ZTextLine lines[ZTEXT_MAX_LINES];
    const char16_t text[] = u"Ab \u00e9\u00a0\u3042 @@ \\\\ @[x] @(t) @q \\n \x1e\x01\x02 w w w w w@";
    const int32_t n = int32_t(sizeof text / sizeof text[0]) - 1;
    zdFillTextVertices(vertices.data(), font, text, n, 0, 0, 128, 128, 128, 128, nullptr, nullptr);
    for (int32_t wrap = 0; wrap < 2; ++wrap) {
      const ZTextFormat box{0, 0, 40, 40, 5, 2, wrap, 1};
      zdPrintFont(vertices.data(), lines, font, text, n, &box, 128, 128, 128, 128, nullptr,
                  nullptr);
    }
    zFreeFontResource(&font->resource);
  }
  return 0;
}

// The FONT loader on arbitrary bytes: every file is checked and, when
// accepted, its glyph tables are read by both printers (plain and laid out,
// with every escape form) before the font is freed.
#include <cstddef>
#include <cstdint>
#include <array>
#include <vector>

#include "fuzz/display/fuzz_display_link.h"
#include "engine/display/zdisplay.h"
#include "engine/kernel/zkernel.h"

namespace {
fuzzdisplay::MemoryLink gLink;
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

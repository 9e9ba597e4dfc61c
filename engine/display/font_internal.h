// What the two text printers share: glyph lookup and the vertex colour.
#pragma once

#include <cstdint>

#include "engine/display/displaystate.h"
#include "engine/display/font.h"

namespace zfont {

struct GlyphBox {
  int32_t x, y, width, height;
};

// The glyph of a character, or of code 160 when the font lacks it; false
// when a wide font has neither (the character is then skipped).
inline bool lookUp(const ZFont* font, uint32_t code, GlyphBox* out) {
  if (font->type == ZFONT_WIDE) {
    const ZWideGlyph* g = zFindWideGlyph(font, code);
    if (!g) g = zFindWideGlyph(font, 160);
    if (!g) return false;
    *out = {g->x, g->y, g->width, g->height};
    return true;
  }
  const ZNarrowGlyph* table = zdNarrowGlyphs(font);
  const ZNarrowGlyph* g = &table[160 - 32];
  if (code >= 32 && code <= 255 && table[code - 32].width != 0) g = &table[code - 32];
  *out = {g->x, g->y, g->width, g->height};
  return true;
}

inline uint32_t colour(int32_t r, int32_t g, int32_t b, int32_t a) {
  return zdColourTableRed[r & 255] | zdColourTableGreen[g & 255] | zdColourTableBlue[b & 255] |
         zdColourTableAlpha[a & 255];
}

inline void setVertex(ZVertex* v, float x, float y, float u, float t, uint32_t diffuse) {
  v->x = x;
  v->y = y;
  v->z = 0.0f;
  v->diffuse = diffuse;
  v->u = u;
  v->v = t;
}

}  // namespace zfont

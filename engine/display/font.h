// Bitmap fonts (the FONT resource) and text printing: one line of quads with
// zdPrintText, or a laid-out box with alignment, word wrap, line breaks,
// inline images and caller tokens with zdPrintTextFormatted. Text is UTF-16.
// Both printers write ZVertex quads in 2D screen coordinates (origin at the
// screen centre, y up); the caller selects the 2D projection and its states.
#pragma once

#include <cstdint>

#include "engine/display/vertexformat.h"
#include "engine/kernel/zresource.h"

struct ZTexture;
struct ZPackage;

// Font type word: 1 is a wide font (sorted glyph list); any other value a
// narrow one (a record for each code 32-255).
constexpr int32_t ZFONT_WIDE = 1;
constexpr int32_t ZFONT_NARROW_GLYPHS = 224;
constexpr uint32_t ZFONT_HEADER_BYTES = 48;
constexpr uint32_t ZFONT_NARROW_BYTES = ZFONT_HEADER_BYTES + 8 * ZFONT_NARROW_GLYPHS;  // 1840

// Glyph of a narrow font: top-left texel, size in texels; width 0 = absent.
struct ZNarrowGlyph {
  int16_t x, y, width, height;
};
static_assert(sizeof(ZNarrowGlyph) == 8, "narrow glyph records are 8 bytes");

// Glyph of a wide font, sorted by code.
struct ZWideGlyph {
  uint16_t code;
  int16_t x, y;
  uint8_t width, height;
};
static_assert(sizeof(ZWideGlyph) == 8, "wide glyph records are 8 bytes");

// A loaded font: the file's header copied into its own heap block, the glyph
// table right behind it. In the file `texture` is the offset of the embedded
// TEXR image; loaded, it is the engine-heap reference of the font's texture
// (read it with zdGetFontTexture).
struct ZFont {
  ZResource resource;
  int32_t type;
  uint32_t texture;
  float lineHeight;
  int32_t glyphCount;  // wide fonts
};
static_assert(sizeof(ZFont) == ZFONT_HEADER_BYTES, "the FONT header is 48 bytes");

// The font's texture; null for a null font.
ZTexture* zdGetFontTexture(const ZFont* font);
// The glyph tables behind the header.
inline const ZNarrowGlyph* zdNarrowGlyphs(const ZFont* f) {
  return reinterpret_cast<const ZNarrowGlyph*>(f + 1);
}
inline const ZWideGlyph* zdWideGlyphs(const ZFont* f) {
  return reinterpret_cast<const ZWideGlyph*>(f + 1);
}
// The wide glyph of a code (binary search), null when absent.
const ZWideGlyph* zFindWideGlyph(const ZFont* font, uint32_t code);

// FONT load and free handlers (registered at display module start). The load
// gives null, with a log line, for a missing or malformed file.
ZResource* zLoadFontResource(ZPackage* package, uint32_t nameCRC);
void zFreeFontResource(ZResource* font);
// Builds a font from a FONT image of `size` bytes (the image may be freed
// afterwards unless `keepImage`: then the texture keeps its TEXR part and is
// rebuilt from it after a display stop). Null on bad data.
ZFont* zdLoadFontImage(const void* image, uint32_t size, int keepImage);

// ---- Text -------------------------------------------------------------------

// Most glyphs one call prints: the shared buffer's 4096 vertices.
constexpr int32_t ZTEXT_MAX_GLYPHS = 1024;
constexpr int32_t ZTEXT_MAX_LINES = 64;

// Alignment values (horizontal takes 0, 2, 3, 5; vertical 1, 2, 4).
enum ZTextAlign : int32_t {
  ZTEXTALIGN_LEFT = 0,
  ZTEXTALIGN_TOP = 1,
  ZTEXTALIGN_CENTRE = 2,
  ZTEXTALIGN_RIGHT = 3,
  ZTEXTALIGN_BOTTOM = 4,
  ZTEXTALIGN_JUSTIFIED = 5,
};

// The box of a formatted print: top-left corner, y up.
struct ZTextFormat {
  float x, y;
  float width, height;
  int32_t horizontalAlign;
  int32_t verticalAlign;
  int32_t wrap;
  float lineSpacing;
};

// One laid-out glyph. Corners in the order top-left, bottom-left,
// bottom-right, top-right. Code: narrow font character - 32, wide font
// character, -1 for an escape item.
struct ZTextGlyph {
  ZTexture* texture;
  float width, height;
  float u[4];
  float v[4];
  int32_t code;
};

struct ZTextLine {
  ZTextGlyph* first;
  int32_t count;
  float width, height;
};

// Reasons: 0 a glyph's vertices were written, 1 a "@(name)" token (fill the
// record's texture, size and coordinates; return 0 to drop it), 2 an
// "@[name]" inline image (return 0 to drop it).
struct ZTextCallbackInfo {
  ZVertex* vertices;       // vertex output base
  ZVertex* glyphVertices;  // the four vertices of the glyph (reason 0)
  ZTextGlyph* glyphs;      // the glyph table
  ZTextGlyph* current;     // the record (reasons 1 and 2)
  const char* escapeName;  // the token or image name (reasons 1 and 2)
  int32_t line;            // reason 0
  int32_t glyphInLine;     // reason 0 (the character index for zdPrintText)
  int32_t emitted;         // glyphs written so far, this one included
  void* user;
};
using ZTextCallback = int (*)(int reason, ZTextCallbackInfo* info);

// Prints `count` units (at most 1024) at (x, y) (top-left of the line)
// through the shared buffer, colours as colour-table indices; the number of
// vertices drawn (0 when the buffer cannot be locked).
int32_t zdPrintText(ZFont* font, const char16_t* text, int32_t count, float x, float y,
                    int32_t r, int32_t g, int32_t b, int32_t a, ZTextCallback callback,
                    void* user);
int32_t zdPrintTextInto(ZVertexBuffer* buffer, ZFont* font, const char16_t* text, int32_t count,
                        float x, float y, int32_t r, int32_t g, int32_t b, int32_t a,
                        ZTextCallback callback, void* user);
// Writes only; `out` holds 4 x count vertices. The number written.
int32_t zdFillTextVertices(ZVertex* out, ZFont* font, const char16_t* text, int32_t count,
                           float x, float y, int32_t r, int32_t g, int32_t b, int32_t a,
                           ZTextCallback callback, void* user);
// Lays the text out into `vertices` (4096) and `lines` (64; lines past the
// table's end are dropped); the number of lines, 0 when no glyph resulted.
// The glyph table is shared by every call: no layout from inside a callback.
int32_t zdPrintFont(ZVertex* vertices, ZTextLine* lines, ZFont* font, const char16_t* text,
                    int32_t count, const ZTextFormat* layout, int32_t r, int32_t g, int32_t b,
                    int32_t a, ZTextCallback callback, void* user);
void zdPrintTextFormatted(ZFont* font, const char16_t* text, int32_t count,
                          const ZTextFormat* layout, int32_t r, int32_t g, int32_t b, int32_t a,
                          ZTextCallback callback, void* user);
void zdPrintTextFormattedInto(ZVertexBuffer* buffer, ZFont* font, const char16_t* text,
                              int32_t count, const ZTextFormat* layout, int32_t r, int32_t g,
                              int32_t b, int32_t a, ZTextCallback callback, void* user);
// Bounds of the laid-out text as minimum x, minimum y, maximum x, maximum y;
// 1 when anything was laid out, else 0 (out untouched).
int32_t zdGetTextBounds(float* out4, ZFont* font, const char16_t* text, int32_t count,
                        const ZTextFormat* layout, ZTextCallback callback, void* user);
// Width and height of the text; outputs untouched when nothing is laid out;
// either may be null.
void zdGetTextSize(ZFont* font, const char16_t* text, int32_t count, float* width,
                   float* height, ZTextCallback callback, void* user);
// The save-game messages' text printer: a terminated text laid out and drawn
// in its box (installed into the kernel at display module start).
void zdPrintSaveGameText(ZFont* font, const char16_t* text, const ZTextFormat* layout, int r,
                         int g, int b, int a);
// Draws the whole font texture as one quad, (x, y) its top-left corner.
void zdDrawFontTexture(ZFont* font, float x, float y, float width, float height);

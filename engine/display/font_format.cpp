// The formatted printer: text laid out in a box with alignment, word wrap,
// line breaks, inline images ("@[name]") and caller tokens ("@(name)").
#include <cfloat>
#include <cstring>

#include "engine/display/font_internal.h"
#include "engine/display/texture.h"
#include "engine/kernel/zkernel.h"
#include "engine/kernel/zresource.h"

namespace {

// Turns marked-up UTF-16 text into textured quads in three passes. buildGlyphs decodes the text
// into records in gGlyphs, layLines cuts that table into lines that point into it, and zdPrintFont
// measures, aligns and writes four vertices per record. The drawing entry point walks the same
// lines again after unlocking the vertex buffer, so lines and records are good only until the next
// layout overwrites the table. Measuring runs the identical layout and reads the extents back from
// the vertices, so callbacks run and images load there too. Y grows upwards throughout.
constexpr char16_t kEscape = u'@';
constexpr char16_t kEscape2 = u'\\';
constexpr int kMaxEscapeName = 47;

// One table for every layout: layouts never overlap (main thread, and no
// printing from inside a callback).
ZTextGlyph gGlyphs[ZTEXT_MAX_GLYPHS];

// Decoding state for one text. A record is written at gGlyphs[count] but joins the layout only
// when count goes up, so a rejected record is simply overwritten by the next one.
struct Builder {
  ZFont* font;
  ZTexture* texture;
  float texW, texH, hu, hv;
  int32_t breakCode, spaceCode;
  ZTextCallback callback;
  void* user;
  int32_t count = 0;

  ZTextGlyph* next() { return count < ZTEXT_MAX_GLYPHS ? &gGlyphs[count] : nullptr; }

  void addBreak() {
    ZTextGlyph* g = next();
    if (!g) return;
    *g = ZTextGlyph{};
    g->code = breakCode;
    ++count;
  }

  void addCharacter(uint32_t c) {
    zfont::GlyphBox box;
    if (!zfont::lookUp(font, c, &box)) return;
    ZTextGlyph* g = next();
    if (!g) return;
    *g = ZTextGlyph{};
    g->texture = texture;
    g->width = float(box.width);
    g->height = font->lineHeight;
    // The code stays that of the requested character even when lookUp fell back to glyph 160, so a
    // space the font lacks still wraps and justifies as a space. Narrow codes are table indices:
    // 'A' (65) becomes 33.
    g->code = font->type == ZFONT_WIDE ? int32_t(c) : int32_t(c) - 32;
    // Both edges move by half a texel. With a 256-wide texture, a glyph at x 16 and 8 wide spans
    // 16.5/256 to 24.5/256.
    const float uLeft = float(box.x) / texW + hu;
    const float uRight = uLeft + float(box.width) / texW;
    const float vTop = float(box.y) / texH + hv;
    const float vBottom = vTop + float(box.height) / texH;
    const float u[4] = {uLeft, uLeft, uRight, uRight};
    const float v[4] = {vTop, vBottom, vBottom, vTop};
    std::memcpy(g->u, u, sizeof u);
    std::memcpy(g->v, v, sizeof v);
    ++count;
  }

  // An "@[name]" image or "@(name)" token; the record is kept when the
  // callback (if any) agrees.
  void addEscape(bool image, const char* name) {
    ZTextGlyph* g = next();
    if (!g) return;
    *g = ZTextGlyph{};
    // -1 matches neither a break (30 or -2) nor a space (32 or 0), so wrapping and justifying
    // treat an image or token as a solid glyph.
    g->code = -1;
    if (image) {
      auto* t = reinterpret_cast<ZTexture*>(
          zLoadResource(nullptr, name, ZRESOURCETYPE_TEXR, ZRESOURCE_GROUP_NONE));
      if (t) {
        g->texture = t;
        g->width = float(t->width);
        g->height = float(t->height);
      } else {
        // A failed load still takes up room: the record gets the size of glyph 160 and a null
        // texture. The box starts zeroed because lookUp leaves it untouched when a wide font lacks
        // 160 as well, which gives width 0.
        zfont::GlyphBox box{};
        zfont::lookUp(font, 160, &box);
        g->width = float(box.width);
        g->height = font->lineHeight;
      }
      const float u[4] = {0, 0, 1, 1};
      const float v[4] = {0, 1, 1, 0};
      std::memcpy(g->u, u, sizeof u);
      std::memcpy(g->v, v, sizeof v);
      if (callback && !call(2, g, name)) return;
      ++count;
      return;
    }
    // Unlike an image, a token is dropped when there is no callback. Its record starts without
    // texture or size.
    if (callback && call(1, g, name)) ++count;
  }

  // Reason 1 announces a token and 2 an image, both while decoding, before lines or vertices
  // exist. Reason 0 comes later from zdPrintFont, once per finished quad. A nonzero result keeps
  // the record for 1 and 2.
  int call(int reason, ZTextGlyph* g, const char* name) {
    ZTextCallbackInfo info{};
    info.glyphs = gGlyphs;
    info.current = g;
    info.escapeName = name;
    info.user = user;
    return callback(reason, &info);
  }
};

// Each step consumes at least one code unit and adds at most one record, so a text cut to
// ZTEXT_MAX_GLYPHS units cannot outgrow the table. An escape character at the very end has nothing
// to introduce and prints as itself.
void buildGlyphs(Builder& b, const char16_t* text, int32_t n) {
  for (int32_t i = 0; i < n; ++i) {
    const char16_t c = text[i];
    const bool hasNext = i + 1 < n;
    if (c == kEscape && hasNext && text[i + 1] != kEscape) {
      const char16_t kind = text[i + 1];
      if (kind == u'[' || kind == u'(') {
        const char16_t close = kind == u'[' ? u']' : u')';
        char name[kMaxEscapeName + 1];
        int len = 0;
        int32_t j = i + 2;
        // Characters beyond the 47th are skipped but still consumed, so a long name does not spill
        // into the text. Without a closing bracket the name runs to the end of the text and is
        // still handed on.
        for (; j < n && text[j] != close; ++j)
          if (len < kMaxEscapeName) name[len++] = char(text[j] & 0xFF);
        name[len] = 0;
        b.addEscape(kind == u'[', name);
        i = j;  // the closing bracket (or the end)
      } else {
        zkPrintf("Unknown escape sequence '%c'\n", char(kind & 0xFF));
        ++i;
      }
      continue;
    }
    if (c == kEscape2 && hasNext && text[i + 1] != kEscape2) {
      // Only "\n" produces something; a backslash before another character swallows both.
      if (text[i + 1] == u'n') b.addBreak();
      ++i;
      continue;
    }
    uint32_t code = c;
    if ((c == kEscape || c == kEscape2) && hasNext) ++i;  // a doubled escape prints once
    else if (c == 1) code = kEscape;
    else if (c == 2) code = kEscape2;
    if (code == 30) {
      b.addBreak();
      continue;
    }
    b.addCharacter(code);
  }
}

// Splits the records into lines; the number of lines (at most `maxLines`).
int32_t layLines(ZTextLine* lines, int32_t maxLines, int32_t records, const ZTextFormat* layout,
                 int32_t breakCode, int32_t spaceCode) {
  int32_t n = 0;
  // Opens an empty line at record `at`. False means the line array is full, and the callers then
  // drop the remaining text. After a trailing break `at` may be one past the last record, which is
  // harmless while the count stays 0.
  const auto startLine = [&](int32_t at) {
    if (n >= maxLines) return false;
    lines[n] = ZTextLine{&gGlyphs[at], 0, 0.0f, 0.0f};
    ++n;
    return true;
  };
  if (!startLine(0)) return 0;
  if (!layout->wrap) {
    for (int32_t i = 0; i < records; ++i) {
      if (gGlyphs[i].code == breakCode) {
        if (!startLine(i + 1)) break;
      } else {
        ++lines[n - 1].count;
      }
    }
    return n;
  }
  const float boxW = layout->width;
  int32_t i = 0;
  for (;;) {
    ZTextLine& line = lines[n - 1];
    // The test comes before the addition, so the glyph that crosses the box edge is already
    // counted in the line when the loop stops.
    while (i < records && gGlyphs[i].code != breakCode && line.width <= boxW) {
      line.width += gGlyphs[i].width;
      ++line.count;
      ++i;
    }
    // Backs up to the last space, which is dropped, and resumes after it. With 10-wide glyphs and
    // a box of 30, "ab cd" stops at width 40 after the c; the space at k = 2 leaves "ab" and the
    // next line starts at the c. A line without a space keeps its overflowing glyph and breaks
    // after it, so each pass in a box of width 0 or more moves forward.
    if (line.width > boxW) {
      for (int32_t k = line.count - 1; k >= 0; --k) {
        if (line.first[k].code == spaceCode) {
          line.count = k;
          i = int32_t(line.first - gGlyphs) + k + 1;
          break;
        }
      }
      // The table's end also ends a layout that cannot progress (a box
      // narrower than nothing).
      if (!startLine(i)) break;
      continue;
    }
    if (i >= records) break;
    ++i;  // the line break belongs to no line
    if (!startLine(i)) break;
  }
  return n;
}

}  // namespace

int32_t zdPrintFont(ZVertex* vertices, ZTextLine* lines, ZFont* font, const char16_t* text,
                    int32_t count, const ZTextFormat* layout, int32_t r, int32_t g, int32_t b,
                    int32_t a, ZTextCallback callback, void* user) {
  if (!vertices || !lines || !font || !text || !layout || count <= 0) return 0;
  if (count > ZTEXT_MAX_GLYPHS) {
    zkPrintf("zdPrintFont: *** WARNING : String length truncated to %d chars ***\n",
             ZTEXT_MAX_GLYPHS);
    count = ZTEXT_MAX_GLYPHS;
  }
  Builder bld{};
  bld.font = font;
  bld.texture = zdGetFontTexture(font);
  bld.texW = bld.texture && bld.texture->width ? float(bld.texture->width) : 1.0f;
  bld.texH = bld.texture && bld.texture->height ? float(bld.texture->height) : 1.0f;
  bld.hu = 0.5f / bld.texW;
  bld.hv = 0.5f / bld.texH;
  const bool wide = font->type == ZFONT_WIDE;
  // These must match what addBreak and addCharacter store: narrow codes are lowered by 32, so
  // break 30 becomes -2 and space 32 becomes 0.
  bld.breakCode = wide ? 30 : 30 - 32;
  bld.spaceCode = wide ? 32 : 0;
  bld.callback = callback;
  bld.user = user;
  buildGlyphs(bld, text, count);
  if (bld.count == 0) return 0;

  const int32_t n =
      layLines(lines, ZTEXT_MAX_LINES, bld.count, layout, bld.breakCode, bld.spaceCode);

  float total = 0.0f;
  for (int32_t l = 0; l < n; ++l) {
    ZTextLine& line = lines[l];
    // Measured afresh because layLines leaves the width at 0 without wrapping, and with wrapping
    // it still includes the glyphs moved to the next line.
    line.width = 0.0f;
    line.height = font->lineHeight;
    for (int32_t k = 0; k < line.count; ++k) {
      line.width += line.first[k].width;
      if (line.first[k].height > line.height) line.height = line.first[k].height;
    }
    total += line.height;
  }
  // Spacing lies between lines only, so three lines add it twice. At least one line exists here,
  // since an empty table returned earlier.
  total += float(n - 1) * layout->lineSpacing;

  float offset = 0.0f;
  // The layout's y is the top of the box. With a height of 100 and 40 of text, centring lowers the
  // first line by 30 and bottom alignment by 60. Text taller than the box gives a negative offset
  // and starts above it.
  if (layout->verticalAlign == ZTEXTALIGN_CENTRE) offset = (layout->height - total) / 2.0f;
  else if (layout->verticalAlign == ZTEXTALIGN_BOTTOM) offset = layout->height - total;
  float top = layout->y - offset;

  const uint32_t diffuse = zfont::colour(r, g, b, a);
  ZVertex* v = vertices;
  int32_t emitted = 0;
  for (int32_t l = 0; l < n; ++l) {
    ZTextLine& line = lines[l];
    float x = 0.0f;
    const int32_t h = layout->horizontalAlign;
    if (h == ZTEXTALIGN_CENTRE) x = (layout->width - line.width) / 2.0f;
    else if (h == ZTEXTALIGN_RIGHT) x = layout->width - line.width;
    else if (h == ZTEXTALIGN_JUSTIFIED) {
      int32_t spaces = 0;
      for (int32_t k = 0; k < line.count; ++k) spaces += line.first[k].code == bld.spaceCode;
      // Spreads the free room over the spaces by widening their records: 30 units over 3 spaces
      // adds 10 to each. Lines with fewer than two spaces stay at the left edge, and the last line
      // is stretched like the others.
      if (spaces >= 2) {
        const float grow = (layout->width - line.width) / float(spaces);
        for (int32_t k = 0; k < line.count; ++k)
          if (line.first[k].code == bld.spaceCode) line.first[k].width += grow;
      }
    }
    float pen = layout->x + x;
    for (int32_t k = 0; k < line.count; ++k) {
      ZTextGlyph& gl = line.first[k];
      if (gl.code == bld.breakCode) continue;
      // Centres smaller glyphs on the line. Beside a 32-high image, a 20-high character sits 6
      // below the line's top.
      const float gTop = top - (line.height - gl.height) / 2.0f;
      const float gBottom = gTop - gl.height;
      const float right = pen + gl.width;
      // Positions go bottom left, top left, bottom right, top right, as a triangle strip needs,
      // while the record's u and v start at the top left and run down and around. Hence the
      // indices 1, 0, 2, 3.
      zfont::setVertex(&v[0], pen, gBottom, gl.u[1], gl.v[1], diffuse);
      zfont::setVertex(&v[1], pen, gTop, gl.u[0], gl.v[0], diffuse);
      zfont::setVertex(&v[2], right, gBottom, gl.u[2], gl.v[2], diffuse);
      zfont::setVertex(&v[3], right, gTop, gl.u[3], gl.v[3], diffuse);
      ++emitted;
      if (callback) {
        ZTextCallbackInfo info{};
        info.vertices = vertices;
        info.glyphVertices = v;
        info.glyphs = gGlyphs;
        info.line = l;
        info.glyphInLine = k;
        info.emitted = emitted;
        info.user = user;
        callback(0, &info);
      }
      v += 4;
      pen = right;
    }
    top -= line.height + layout->lineSpacing;
  }
  return n;
}

void zdPrintTextFormattedInto(ZVertexBuffer* buffer, ZFont* font, const char16_t* text,
                              int32_t count, const ZTextFormat* layout, int32_t r, int32_t g,
                              int32_t b, int32_t a, ZTextCallback callback, void* user) {
  // The longest accepted text needs one quad per record, so a smaller buffer is refused outright
  // instead of being overrun.
  if (!buffer || buffer->count < 4 * ZTEXT_MAX_GLYPHS) return;
  auto* v = static_cast<ZVertex*>(zdVertexBufferLock(buffer, 2));
  if (!v) return;
  ZTextLine lines[ZTEXT_MAX_LINES];
  // A null font, text or layout makes this return 0, which also keeps the loop below from reading
  // font->type.
  const int32_t n = zdPrintFont(v, lines, font, text, count, layout, r, g, b, a, callback, user);
  zdVertexBufferUnlock(buffer);
  int32_t start = 0;
  const ZTexture* bound = nullptr;
  bool first = true;
  for (int32_t l = 0; l < n; ++l) {
    for (int32_t k = 0; k < lines[l].count; ++k) {
      const ZTextGlyph& gl = lines[l].first[k];
      if (font->type == ZFONT_WIDE ? gl.code == 30 : gl.code == -2) continue;
      // A null texture is a legitimate first value, for a token for instance, so comparing with
      // `bound` alone would leave an earlier texture set.
      if (first || gl.texture != bound) {
        zdSetTexture(0, gl.texture);
        bound = gl.texture;
        first = false;
      }
      zdDrawVertexBuffer(ZPRIM_TRISTRIP, buffer, start, 4);
      start += 4;
    }
  }
}

void zdPrintTextFormatted(ZFont* font, const char16_t* text, int32_t count,
                          const ZTextFormat* layout, int32_t r, int32_t g, int32_t b, int32_t a,
                          ZTextCallback callback, void* user) {
  zdPrintTextFormattedInto(zdSharedVertexBuffer, font, text, count, layout, r, g, b, a, callback,
                           user);
}

int32_t zdGetTextBounds(float* out4, ZFont* font, const char16_t* text, int32_t count,
                        const ZTextFormat* layout, ZTextCallback callback, void* user) {
  ZVertexBuffer* buffer = zdSharedVertexBuffer;
  if (!out4 || count <= 0 || !buffer || buffer->count < 4 * ZTEXT_MAX_GLYPHS) return 0;
  auto* v = static_cast<ZVertex*>(zdVertexBufferLock(buffer, 2));
  if (!v) return 0;
  ZTextLine lines[ZTEXT_MAX_LINES];
  const int32_t n = zdPrintFont(v, lines, font, text, count, layout, 0, 0, 0, 0, callback, user);
  int32_t vertices = 0;
  // layLines keeps breaks out of the lines, so each counted record produced exactly four vertices.
  for (int32_t l = 0; l < n; ++l) vertices += 4 * lines[l].count;
  float minX = FLT_MAX, minY = FLT_MAX, maxX = -FLT_MAX, maxY = -FLT_MAX;
  for (int32_t i = 0; i < vertices; ++i) {
    if (v[i].x < minX) minX = v[i].x;
    if (v[i].y < minY) minY = v[i].y;
    if (v[i].x > maxX) maxX = v[i].x;
    if (v[i].y > maxY) maxY = v[i].y;
  }
  zdVertexBufferUnlock(buffer);
  if (vertices == 0) return 0;
  // Order is left, bottom, right, top. On failure the array is left untouched.
  out4[0] = minX;
  out4[1] = minY;
  out4[2] = maxX;
  out4[3] = maxY;
  return 1;
}

void zdGetTextSize(ZFont* font, const char16_t* text, int32_t count, float* width,
                   float* height, ZTextCallback callback, void* user) {
  // Wrapping is off in the zeroed layout, so the box width of 0 splits nothing and only explicit
  // breaks start new lines.
  ZTextFormat layout{};
  layout.verticalAlign = ZTEXTALIGN_TOP;
  float box[4];
  if (!zdGetTextBounds(box, font, text, count, &layout, callback, user)) return;
  if (width) *width = box[2] - box[0];
  if (height) *height = box[3] - box[1];
}

void zdPrintSaveGameText(ZFont* font, const char16_t* text, const ZTextFormat* layout, int r,
                         int g, int b, int a) {
  if (!text) return;
  // Without a callback, "@(name)" tokens vanish from the message while "@[name]" images still
  // print.
  zdPrintTextFormatted(font, text, zkWideLength(text), layout, r, g, b, a, nullptr, nullptr);
}

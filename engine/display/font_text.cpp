// The unformatted printer: one line of text at a point, one quad a character.
#include "engine/display/font_internal.h"
#include "engine/display/texture.h"
#include "engine/kernel/zkernel.h"

namespace {

// Writes one textured quad per character from left to right, with no escapes, wrapping or
// alignment. fillText does the work for both uses: filling vertices the caller owns, or filling a
// locked vertex buffer that is then unlocked and drawn with the font's texture. The public
// functions check their pointers and limit the character count first, because fillText itself
// checks neither. A separate helper shows the whole font texture on a single quad.
int32_t fillText(ZVertex* out, ZFont* font, const char16_t* text, int32_t count, float x,
                 float y, uint32_t diffuse, ZTextCallback callback, void* user) {
  const ZTexture* t = zdGetFontTexture(font);
  const float texW = t && t->width ? float(t->width) : 1.0f;
  const float texH = t && t->height ? float(t->height) : 1.0f;
  // The given y is the top of the line; the quad reaches down by the line height, whatever the
  // glyph's own height in the texture.
  const float bottom = y - font->lineHeight;
  ZVertex* v = out;
  int32_t emitted = 0;
  float pen = x;
  for (int32_t i = 0; i < count; ++i) {
    zfont::GlyphBox g;
    // A skipped character takes no vertices and does not move the pen. That is why the callback
    // gets both the text index and the number of quads so far, which may differ.
    if (!zfont::lookUp(font, text[i], &g)) continue;
    // No half-texel shift is applied here, unlike in the formatted printer.
    const float uLeft = float(g.x) / texW;
    const float uRight = uLeft + float(g.width) / texW;
    const float vTop = float(g.y) / texH;
    const float vBottom = vTop + float(g.height) / texH;
    const float right = pen + float(g.width);
    zfont::setVertex(&v[0], pen, bottom, uLeft, vBottom, diffuse);
    zfont::setVertex(&v[1], pen, y, uLeft, vTop, diffuse);
    zfont::setVertex(&v[2], right, bottom, uRight, vBottom, diffuse);
    zfont::setVertex(&v[3], right, y, uRight, vTop, diffuse);
    ++emitted;
    if (callback) {
      ZTextCallbackInfo info{};
      info.vertices = out;
      info.glyphVertices = v;
      info.glyphInLine = i;
      info.emitted = emitted;
      info.user = user;
      callback(0, &info);
    }
    v += 4;
    pen = right;
  }
  return int32_t(v - out);
}

// A negative count prints nothing; an oversized one is cut silently.
int32_t clampCount(int32_t count) {
  if (count < 0) return 0;
  return count > ZTEXT_MAX_GLYPHS ? ZTEXT_MAX_GLYPHS : count;
}

}  // namespace

// The caller provides room for four vertices per character, up to ZTEXT_MAX_GLYPHS characters. The
// result counts vertices, not characters.
int32_t zdFillTextVertices(ZVertex* out, ZFont* font, const char16_t* text, int32_t count,
                           float x, float y, int32_t r, int32_t g, int32_t b, int32_t a,
                           ZTextCallback callback, void* user) {
  if (!out || !font || !text) return 0;
  return fillText(out, font, text, clampCount(count), x, y, zfont::colour(r, g, b, a), callback,
                  user);
}

int32_t zdPrintTextInto(ZVertexBuffer* buffer, ZFont* font, const char16_t* text, int32_t count,
                        float x, float y, int32_t r, int32_t g, int32_t b, int32_t a,
                        ZTextCallback callback, void* user) {
  if (!buffer || !font || !text) return 0;
  count = clampCount(count);
  // Shortens the text to the whole quads that fit: a buffer of 402 vertices takes 100 characters.
  if (int64_t(count) * 4 > buffer->count) count = buffer->count / 4;
  auto* v = static_cast<ZVertex*>(zdVertexBufferLock(buffer, 2));
  if (!v) return 0;
  const int32_t written = fillText(v, font, text, count, x, y, zfont::colour(r, g, b, a),
                                   callback, user);
  zdVertexBufferUnlock(buffer);
  // The texture is set even when no quad was written, so the texture state changes either way.
  zdSetTexture(0, zdGetFontTexture(font));
  if (written > 0) zdDrawVertexBuffer(ZPRIM_QUADS, buffer, 0, written);
  return written;
}

int32_t zdPrintText(ZFont* font, const char16_t* text, int32_t count, float x, float y,
                    int32_t r, int32_t g, int32_t b, int32_t a, ZTextCallback callback,
                    void* user) {
  return zdPrintTextInto(zdSharedVertexBuffer, font, text, count, x, y, r, g, b, a, callback,
                         user);
}

void zdDrawFontTexture(ZFont* font, float x, float y, float width, float height) {
  if (!font) return;
  const uint32_t c = zfont::colour(127, 127, 127, 127);
  ZVertex quad[4] = {};
  // V runs downwards in the texture while y runs upwards, so the bottom corners get v = 1.
  zfont::setVertex(&quad[0], x, y - height, 0.0f, 1.0f, c);
  zfont::setVertex(&quad[1], x, y, 0.0f, 0.0f, c);
  zfont::setVertex(&quad[2], x + width, y - height, 1.0f, 1.0f, c);
  zfont::setVertex(&quad[3], x + width, y, 1.0f, 0.0f, c);
  zdSetTexture(0, zdGetFontTexture(font));
  zdDrawPrimitiveLit(ZPRIM_QUADS, quad, 4);
}

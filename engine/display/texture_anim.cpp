// Small operations on texture records: the frame of an animated texture at a
// time, the bind and unbind callbacks, and one pixel of a locked texture.
#include "engine/display/texture.h"

int32_t zdGetTextureFrameAtTime(const ZTexture* t, int32_t time) {
  if (!t || t->totalTime == 0 || t->frames <= 1) return 0;
  const int64_t total = t->totalTime;
  int64_t at = time;
  if (at < 0) at = total - ((-at) % total);
  at %= total;
  if (at < 0) at += total;  // a negative total time
  int64_t sum = 0;
  for (int i = 0; i < t->frames; ++i) {
    sum += t->frameTimes ? t->frameTimes[i] : 0;
    if (sum > at) return i;
  }
  // The frame times fall short of the total: stay where we are.
  return t->currentFrame;
}

void zdSetTextureFrameAtTime(ZTexture* t, int32_t time) {
  if (!t) return;
  zdSetTextureFrame(t, zdGetTextureFrameAtTime(t, time));
}

void zdSetTextureCallback(ZTexture* t, int32_t which, ZTextureBindCallback callback, void* user) {
  if (!t) return;
  if (which == 0) {
    t->bindCallback = callback;
    t->bindData = user;
  } else if (which == 1) {
    t->unbindCallback = callback;
    t->unbindData = user;
  }
}

namespace {
bool pixelFormat(uint32_t f) {
  return f == ZTEXTUREFORMAT_256PALETTE_8888ARGB || f == ZTEXTUREFORMAT_16PALETTE_8888ARGB ||
         f == ZTEXTUREFORMAT_256PALETTE_8888ABGR || f == ZTEXTUREFORMAT_16PALETTE_8888ABGR;
}
}  // namespace

void zdSetTexturePixel(uint32_t format, uint32_t* pixels, int32_t index, int32_t red,
                       int32_t green, int32_t blue, int32_t alpha) {
  if (!pixels || !pixelFormat(format)) return;
  pixels[index] = uint32_t(alpha & 255) << 24 | uint32_t(red & 255) << 16 |
                  uint32_t(green & 255) << 8 | uint32_t(blue & 255);
}

void zdGetTexturePixel(uint32_t format, const uint32_t* pixels, int32_t index, int32_t* red,
                       int32_t* green, int32_t* blue, int32_t* alpha) {
  if (!pixels || !pixelFormat(format)) return;
  const uint32_t p = pixels[index];
  if (alpha) *alpha = int32_t(p >> 24);
  if (red) *red = int32_t((p >> 16) & 255);
  if (green) *green = int32_t((p >> 8) & 255);
  if (blue) *blue = int32_t(p & 255);
}

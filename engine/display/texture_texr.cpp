// The TEXR image: checking its header and sizes against the bytes there are,
// and expanding paletted levels into 32-bit colours.
#include <cstring>

#include "engine/display/texture.h"

namespace {

bool displayFormat(uint32_t f) {
  return f == ZTEXTUREFORMAT_8888ARGB || f == ZTEXTUREFORMAT_1555ARGB ||
         f == ZTEXTUREFORMAT_256PALETTE_8888ARGB || f == ZTEXTUREFORMAT_16PALETTE_8888ARGB ||
         f == ZTEXTUREFORMAT_4444ARGB;
}

const char* const kFormatNames[ZTEXTUREFORMAT_COUNT] = {
    "ZTEXTUREFORMAT_INVALID",
    "ZTEXTUREFORMAT_8888ARGB",
    "ZTEXTUREFORMAT_8888ABGR",
    "ZTEXTUREFORMAT_1555ARGB",
    "ZTEXTUREFORMAT_1555ABGR",
    "ZTEXTUREFORMAT_256PALETTE_8888ARGB",
    "ZTEXTUREFORMAT_256PALETTE_1555ABGR",
    "ZTEXTUREFORMAT_16PALETTE_8888ARGB",
    "ZTEXTUREFORMAT_16PALETTE_1555ABGR",
    "ZTEXTUREFORMAT_4444ARGB",
    "ZTEXTUREFORMAT_256PALETTE_8888ABGR",
    "ZTEXTUREFORMAT_16PALETTE_8888ABGR",
    "ZTEXTUREFORMAT_8888ARGB_LINEAR",
    "ZTEXTUREFORMAT_565RGB_LINEAR",
    "ZTEXTUREFORMAT_1555ARGB_LINEAR",
    "ZTEXTUREFORMAT_TILE_8888ARGB",
    "ZTEXTUREFORMAT_TILE_5A3ARGB",
    "ZTEXTUREFORMAT_TILE_256PALETTE_RGB565",
    "ZTEXTUREFORMAT_TILE_256PALETTE_RGB5A3",
    "ZTEXTUREFORMAT_TILE_16PALETTE_RGB565",
    "ZTEXTUREFORMAT_TILE_16PALETTE_RGB5A3",
    "ZTEXTUREFORMAT_TILE_S3TC",
    "ZTEXTUREFORMAT_TILE_I4",
    "ZTEXTUREFORMAT_TILE_565RGB",
    "ZTEXTUREFORMAT_DXT1",
    "ZTEXTUREFORMAT_DXT2",
    "ZTEXTUREFORMAT_DXT3",
    "ZTEXTUREFORMAT_DXT4",
    "ZTEXTUREFORMAT_DXT5",
};

}  // namespace

const char* zdGetTextureFormatName(uint32_t format) {
  return format < ZTEXTUREFORMAT_COUNT ? kFormatNames[format] : nullptr;
}

uint32_t zTexrLevelBytes(uint32_t format, int32_t width, int32_t height) {
  if (width <= 0 || height <= 0) return 0;
  const uint32_t w = uint32_t(width), h = uint32_t(height);
  switch (format) {
    case ZTEXTUREFORMAT_8888ARGB: return w * h * 4;
    case ZTEXTUREFORMAT_1555ARGB:
    case ZTEXTUREFORMAT_4444ARGB: return w * h * 2;
    case ZTEXTUREFORMAT_256PALETTE_8888ARGB: return w * h;
    // A row of odd width ends in a byte whose high nibble is unused, so a
    // one-texel-wide level still takes a byte a row.
    case ZTEXTUREFORMAT_16PALETTE_8888ARGB: return (w + 1) / 2 * h;
    default: return 0;
  }
}

ZTexrCheck zCheckTexrImage(const void* image, size_t size, ZTexrLayout* layout) {
  ZTexrLayout l{};
  if (!image || size < sizeof(ZTexrHeader)) return ZTEXR_SHORT;
  std::memcpy(&l.header, image, sizeof l.header);
  const ZTexrHeader& h = l.header;
  if (layout) layout->header = h;

  if (!displayFormat(h.format)) return ZTEXR_BADFORMAT;
  if (h.width < 1 || h.height < 1 || h.width > ZTEXR_MAX_SIDE || h.height > ZTEXR_MAX_SIDE ||
      h.levels < 1 || h.frames < 1)
    return ZTEXR_BADSIZE;

  l.frameTimesOffset = sizeof(ZTexrHeader);
  uint64_t at = uint64_t(l.frameTimesOffset) + 4u * h.frames;
  if (at > size) return ZTEXR_SHORT;

  if (h.format == ZTEXTUREFORMAT_256PALETTE_8888ARGB) l.paletteBytes = 1024;
  if (h.format == ZTEXTUREFORMAT_16PALETTE_8888ARGB) l.paletteBytes = 64;
  l.paletteOffset = uint32_t(at);
  at += l.paletteBytes;
  l.pixelOffset = uint32_t(at);

  uint64_t frameBytes = 0, texels = 0;
  int32_t w = h.width, ht = h.height;
  for (int level = 0; level < h.levels; ++level) {
    frameBytes += zTexrLevelBytes(h.format, w, ht);
    if (w > 0 && ht > 0) texels += uint64_t(w) * uint64_t(ht);
    w /= 2;
    ht /= 2;
  }
  const uint64_t total = at + frameBytes * h.frames;
  if (total > 0xFFFFFFFFu) return ZTEXR_BADSIZE;  // no image of ours is that large
  l.frameBytes = uint32_t(frameBytes);
  l.texelCount = int32_t(texels);
  // The 16-colour format states half a byte a texel over all frames and
  // levels, while one-texel-wide levels are read a byte a row: an image of the
  // stated size is whole, and the rows past its end read as index 0.
  uint64_t needed = total;
  if (h.format == ZTEXTUREFORMAT_16PALETTE_8888ARGB) needed = at + texels * uint64_t(h.frames) / 2;
  l.indexBytes = uint32_t(total - at);
  if (total > size && needed <= size) l.indexBytes = uint32_t(size - at);
  if (needed > size) {
    l.totalBytes = uint32_t(total);
    if (layout) *layout = l;
    return ZTEXR_TRUNCATED;
  }
  l.totalBytes = uint32_t(total);
  if (layout) *layout = l;
  return ZTEXR_OK;
}

uint32_t zExpandPalettedLevel(uint32_t format, const uint8_t* indices, const uint32_t* palette,
                              int32_t width, int32_t height, uint8_t* dest, int32_t pitch) {
  if (width <= 0 || height <= 0) return 0;
  const uint8_t* src = indices;
  for (int32_t y = 0; y < height; ++y) {
    uint32_t* row = reinterpret_cast<uint32_t*>(dest + ptrdiff_t(y) * pitch);
    if (format == ZTEXTUREFORMAT_256PALETTE_8888ARGB) {
      for (int32_t x = 0; x < width; ++x) row[x] = palette[*src++];
    } else {
      for (int32_t x = 0; x < width; x += 2) {
        const uint8_t pair = *src++;
        row[x] = palette[pair & 15];
        if (x + 1 < width) row[x + 1] = palette[pair >> 4];
      }
    }
  }
  return uint32_t(src - indices);
}

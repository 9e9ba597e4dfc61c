// The FONT resource: a copy of the file's header and glyph table with the
// font's own texture, built from the TEXR image the file embeds.
#include <cstring>

#include "engine/display/font.h"
#include "engine/display/lightmatrix.h"
#include "engine/display/texture.h"
#include "engine/kernel/zfiles.h"
#include "engine/kernel/zkernel.h"
#include "engine/kernel/zsave.h"

namespace {
constexpr unsigned short kHeapFont = ZHEAPFLAG_MALLOC | ZHEAPCAT_USER;
const char kNarrowOwner[] = "Font";
const char kWideOwner[] = "FontW";
// More glyphs than UTF-16 has codes cannot be a sound wide font.
constexpr int32_t kMaxWideGlyphs = 65536;

int32_t readI32(const uint8_t* p) {
  int32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
}  // namespace

ZTexture* zdGetFontTexture(const ZFont* font) {
  return font ? static_cast<ZTexture*>(zkHeapFromRef(font->texture)) : nullptr;
}

const ZWideGlyph* zFindWideGlyph(const ZFont* font, uint32_t code) {
  const int32_t n = font->glyphCount;
  if (n <= 0) return nullptr;
  const ZWideGlyph* g = zdWideGlyphs(font);
  if (code < g[0].code || code > g[n - 1].code) return nullptr;
  int32_t lo = 0, hi = n - 1;
  while (lo <= hi) {
    const int32_t mid = (lo + hi) / 2;
    if (g[mid].code == code) return &g[mid];
    if (g[mid].code < code) lo = mid + 1;
    else hi = mid - 1;
  }
  return nullptr;
}

ZFont* zdLoadFontImage(const void* image, uint32_t size, int keepImage) {
  const auto* bytes = static_cast<const uint8_t*>(image);
  if (!image || size < ZFONT_HEADER_BYTES) {
    zkPrintf("zLoadFontResource: Font file is too short (%u bytes)\n", size);
    return nullptr;
  }
  const int32_t type = readI32(bytes + 32);
  const uint32_t textureOffset = uint32_t(readI32(bytes + 36));
  const int32_t count = readI32(bytes + 44);
  uint32_t headerBytes = ZFONT_NARROW_BYTES;
  if (type == ZFONT_WIDE) {
    if (count < 0 || count > kMaxWideGlyphs) {
      zkPrintf("zLoadFontResource: Bad glyph count %d\n", count);
      return nullptr;
    }
    headerBytes = ZFONT_HEADER_BYTES + 8u * uint32_t(count);
  }
  if (size < headerBytes) {
    zkPrintf("zLoadFontResource: Font file is too short (%u bytes)\n", size);
    return nullptr;
  }
  if (textureOffset >= size) {
    zkPrintf("zLoadFontResource: Texture offset %u lies outside the file\n", textureOffset);
    return nullptr;
  }
  auto* font = static_cast<ZFont*>(zkHeapAllocDebug(headerBytes, "pcFont", __LINE__, kHeapFont,
                                                    type == ZFONT_WIDE ? kWideOwner : kNarrowOwner));
  if (!font) return nullptr;
  std::memcpy(font, bytes, headerBytes);
  std::memset(&font->resource, 0, sizeof font->resource);

  ZTexture* texture = zdLoadTexture(bytes + textureOffset, size - textureOffset);
  if (!texture) {
    zkHeapFree(font);
    return nullptr;
  }
  font->texture = zkHeapRef(texture);
  // The texture belongs to the font alone: linked to itself, never into the
  // resource lists, so that freeing textures by group leaves it in place.
  const uint32_t self = zkHeapRef(texture);
  texture->resource.nextAll = texture->resource.prevAll = self;
  texture->resource.nextType = texture->resource.prevType = self;
  if (keepImage) {
    texture->keptImage = bytes + textureOffset;
    texture->keptImageSize = size - textureOffset;
  }
  return font;
}

ZResource* zLoadFontResource(ZPackage* package, uint32_t nameCRC) {
  int size = 0;
  void* image = zkLoadFile(package, nameCRC, nullptr, &size, nullptr, 0);
  if (!image) return nullptr;
  // A resident package's file stays as long as the package, and the texture
  // rebuilds from it after a display stop.
  const bool resident = package && zkIsPackageResident(package);
  ZFont* font = size > 0 ? zdLoadFontImage(image, uint32_t(size), resident) : nullptr;
  if (!font && size <= 0) zkPrintf("zLoadFontResource: Font file is empty\n");
  if (!resident) zkHeapFree(image);
  return font ? &font->resource : nullptr;
}

void zFreeFontResource(ZResource* resource) {
  if (!resource) return;
  auto* font = reinterpret_cast<ZFont*>(resource);
  zdDeleteTexture(zdGetFontTexture(font));
  zkHeapFree(font);
}

// Module start installs the FONT and LTMX handlers and the save-game
// messages' text printer; shutdown withdraws them.
void zRegisterFontAndLightMatrixHandlers(int install) {
  zkRegisterResourceHandlers(ZRESOURCETYPE_FONT, install ? zLoadFontResource : nullptr,
                             install ? zFreeFontResource : nullptr);
  zkRegisterResourceHandlers(ZRESOURCETYPE_LTMX, install ? zLoadLightMatrixResource : nullptr,
                             install ? zFreeLightMatrixResource : nullptr);
  zkSetGameSaveTextPrinter(install ? zdPrintSaveGameText : nullptr);
}

// Texture records: device textures behind a record, loading from a TEXR
// image, blank textures, CPU access, and the release and rebuild around a
// display stop.
#include "engine/display/texture.h"

#include <cstring>

#include "engine/display/devseam.h"
#include "engine/display/renderstate.h"
#include "engine/kernel/zkernel.h"

using namespace zdev;

namespace {

constexpr unsigned short kHeapUser = 0x2001;     // the record
constexpr unsigned short kHeapDisplay = 0x2003;  // palette images, blank textures
const char kTextureOwner[] = "Texture";

// Records made from images, in load order; a display stop releases their
// device textures and a start rebuilds those that kept their image.
ZTexture gLoaded = {};
bool gLoadedReady = false;

// Points the list head at itself, which makes an empty circular list. Code that walks the list
// calls this first, because the zeroed head would otherwise yield a null link.
void loadedList() {
  if (!gLoadedReady) {
    gLoaded.loadedNext = gLoaded.loadedPrev = &gLoaded;
    gLoadedReady = true;
  }
}

// Inserts just before the head, which is the tail of the circle, and so keeps load order.
void linkLoaded(ZTexture* t) {
  loadedList();
  t->loadedPrev = gLoaded.loadedPrev;
  t->loadedNext = &gLoaded;
  gLoaded.loadedPrev->loadedNext = t;
  gLoaded.loadedPrev = t;
}

void unlinkLoaded(ZTexture* t) {
  // A null link means the record was never listed, as with blank textures or a load that failed
  // part way. The links are cleared afterwards, so a second call does nothing.
  if (!t->loadedNext) return;
  t->loadedPrev->loadedNext = t->loadedNext;
  t->loadedNext->loadedPrev = t->loadedPrev;
  t->loadedNext = t->loadedPrev = nullptr;
}

bool paletted(uint32_t f) {
  return f == ZTEXTUREFORMAT_256PALETTE_8888ARGB || f == ZTEXTUREFORMAT_16PALETTE_8888ARGB;
}

int32_t bytesPerTexel(uint32_t f) { return f == ZTEXTUREFORMAT_8888ARGB ? 4 : 2; }

// Releases until the count reaches 0, so references held elsewhere are dropped too. Nothing may
// use or release the object after this.
void releaseAll(Object* o) {
  if (o)
    while (o->release() != 0) {
    }
}

// Clears the pointers as well, so a later release or lock sees null rather than a dead texture.
// currentTexture is an alias of one of them and is cleared with them.
void releaseFrames(ZTexture* t) {
  for (int i = 0; i < t->frames; ++i) {
    releaseAll(t->frameTextures[i]);
    t->frameTextures[i] = nullptr;
  }
  t->currentTexture = nullptr;
}

// The record goes last: the frame pointers lie in its own block and the list links are read from
// it.
void freeRecord(ZTexture* t) {
  releaseFrames(t);
  unlinkLoaded(t);
  zkHeapFree(t->paletteImage);
  zkHeapFree(t);
}

// Locks one level for writing; logs the lock failure line and returns null.
uint8_t* lockLevel(Texture* tex, uint32_t level, int32_t* pitch) {
  LockedRect r{};
  // A missing device texture, as after zSuspendTextures, takes the same path as a failed lock.
  const Result hr = tex ? tex->lockRect(level, &r, nullptr, 0) : ERR_INVALIDCALL;
  if (failed(hr)) {
    zkPrintf("zLockTexture: Lock failed (%s)\n", resultName(hr));
    return nullptr;
  }
  *pitch = r.pitch;
  return static_cast<uint8_t*>(r.bits);
}

// Copies the rows of every frame and level of a direct-colour image.
bool fillDirect(ZTexture* t, const uint8_t* pixels, const char* who) {
  const int32_t bpp = bytesPerTexel(t->format);
  // Source rows are packed without padding and follow each other through levels and frames, so one
  // pointer runs through the whole image.
  const uint8_t* src = pixels;
  for (int f = 0; f < t->frames; ++f) {
    int32_t w = t->width, h = t->height;
    for (int l = 0; l < t->levels; ++l) {
      int32_t pitch = 0;
      uint8_t* dst = lockLevel(t->frameTextures[f], uint32_t(l), &pitch);
      if (!dst) {
        zkPrintf("%s: Could not lock texture surface\n", who);
        return false;
      }
      // Halving can reach 0 on one side: an 8x2 image has levels of 8x2, 4x1 and then 2x0, which
      // has no bytes in the source.
      if (w > 0 && h > 0) {
        for (int32_t y = 0; y < h; ++y) {
          // The destination advances by pitch, which may be larger than the row, so rows are
          // copied one at a time.
          std::memcpy(dst + ptrdiff_t(y) * pitch, src, size_t(w) * bpp);
          src += size_t(w) * bpp;
        }
      }
      t->frameTextures[f]->unlockRect(uint32_t(l));
      w /= 2;
      h /= 2;
    }
  }
  return true;
}

// Rebuilds the 32-bit device texels of each frame and level from the indices held in the record.
// It needs the palette image and existing device textures; without a palette it does nothing.
void expandPalette(ZTexture* t) {
  if (!t->paletteImage) return;
  const uint32_t* palette = reinterpret_cast<const uint32_t*>(t->paletteImage);
  const uint8_t* src = t->indexData;
  for (int f = 0; f < t->frames; ++f) {
    int32_t w = t->width, h = t->height;
    for (int l = 0; l < t->levels; ++l) {
      int32_t pitch = 0;
      uint8_t* dst = lockLevel(t->frameTextures[f], uint32_t(l), &pitch);
      if (!dst) {
        zkPrintf("MakePalettedTexture: Could not lock texture surface\n");
        return;
      }
      // The return value is added to src, so it has to be the number of index bytes this level
      // used.
      src += zExpandPalettedLevel(t->format, src, palette, w, h, dst, pitch);
      t->frameTextures[f]->unlockRect(uint32_t(l));
      w /= 2;
      h /= 2;
    }
  }
}

// Copies the palette and indices of a checked image into the record's own block.
bool makePaletteImage(ZTexture* t, const uint8_t* image, const ZTexrLayout& l) {
  const uint32_t bytes = l.paletteBytes + l.frameBytes * t->frames;
  t->paletteImage =
      static_cast<uint8_t*>(zkHeapAlloc(bytes, "pcTexture", __LINE__, kHeapDisplay));
  if (!t->paletteImage) return false;
  // The expansion reads frameBytes a frame; an image that ends early (as the
  // 16-colour format allows) has the rest as index 0.
  const uint32_t present = l.paletteBytes + l.indexBytes;
  std::memcpy(t->paletteImage, image + l.paletteOffset, present);
  std::memset(t->paletteImage + present, 0, bytes - present);
  // Points into the palette's block, so freeing paletteImage frees the indices as well.
  t->indexData = t->paletteImage + l.paletteBytes;
  t->paletteFrameBytes = l.frameBytes;
  return true;
}

}  // namespace

ZTextureSetRoutine zdTextureSetRoutine = zBindTextureModulate2X;

// Creates one device texture per frame and stores it over the old pointer, so earlier textures
// must be released first. On failure the frames already made stay in the record; the load and
// create paths release them through freeRecord.
int32_t zMakeTextureSurface(ZTexture* t, int32_t width, int32_t height, uint32_t format,
                            int32_t levels, int32_t frames) {
  Format fmt;
  switch (format) {
    case ZTEXTUREFORMAT_8888ARGB:
    case ZTEXTUREFORMAT_256PALETTE_8888ARGB:
    // Paletted images get a 32-bit surface because their indices are expanded before upload.
    case ZTEXTUREFORMAT_16PALETTE_8888ARGB: fmt = FMT_A8R8G8B8; break;
    case ZTEXTUREFORMAT_1555ARGB: fmt = FMT_A1R5G5B5; break;
    case ZTEXTUREFORMAT_4444ARGB: fmt = FMT_A4R4G4B4; break;
    default:
      zkPrintf("zMakeTextureSurface: Unknown texture format '%d'\n", int(format));
      return 0;
  }
  for (int32_t i = 0; i < frames; ++i) {
    Texture* tex = nullptr;
    const Result hr = link().CreateTexture(uint32_t(width), uint32_t(height), uint32_t(levels), 0,
                                           fmt, POOL_MANAGED, &tex);
    if (failed(hr) || !tex) {
      zkPrintf("zMakeTextureSurface: Could not create texture interface for (%dx%d), %d levels, "
               "%d format (%s)\n",
               width, height, levels, int(format), resultName(hr));
      return 0;
    }
    t->frameTextures[i] = tex;
  }
  return 1;
}

// Checks the image, allocates the record, creates the device textures, fills them and finally
// lists the record. A failure returns null and frees what was made up to then.
ZTexture* zdLoadTexture(const void* image, size_t size) {
  ZTexrLayout l{};
  switch (zCheckTexrImage(image, size, &l)) {
    case ZTEXR_OK: break;
    case ZTEXR_BADFORMAT:
      zkPrintf("zMakeTextureSurface: Unknown texture format '%d'\n", int(l.header.format));
      return nullptr;
    case ZTEXR_SHORT:
      zkPrintf("zdLoadTexture: Texture image is too short (%u bytes)\n", unsigned(size));
      return nullptr;
    case ZTEXR_BADSIZE:
      zkPrintf("zdLoadTexture: Bad texture size (%dx%d), %d levels, %d frames\n",
               int(l.header.width), int(l.header.height), int(l.header.levels),
               int(l.header.frames));
      return nullptr;
    case ZTEXR_TRUNCATED:
      zkPrintf("zdLoadTexture: Texture data is truncated (%u of %u bytes)\n", unsigned(size),
               unsigned(l.totalBytes));
      return nullptr;
  }
  const uint8_t* bytes = static_cast<const uint8_t*>(image);
  const ZTexrHeader& h = l.header;

  // One block holds the record, then a pointer per frame, then a time per frame: with 4 frames, 4
  // pointers followed by 4 integers. Pointers come first so they stay aligned.
  const size_t recordBytes = sizeof(ZTexture) + h.frames * (sizeof(Texture*) + sizeof(int32_t));
  auto* t = static_cast<ZTexture*>(
      zkHeapAllocDebug(unsigned(recordBytes), "pcTexture", __LINE__, kHeapUser, kTextureOwner));
  if (!t) return nullptr;
  // Zeroing lets freeRecord run at any later point, as it tests pointers and links for null. It
  // also leaves keptImage null, and ResumeTexture skips a record in that state.
  std::memset(t, 0, recordBytes);
  t->format = uint16_t(h.format);
  t->width = uint16_t(h.width);
  t->height = uint16_t(h.height);
  t->userWord = h.userWord;
  t->levels = h.levels;
  t->frames = h.frames;
  t->resource.group = h.group;
  t->totalTime = h.totalTime;
  t->blendMode = h.blendMode;
  t->frameTextures = reinterpret_cast<Texture**>(t + 1);
  t->frameTimes = reinterpret_cast<int32_t*>(t->frameTextures + h.frames);
  // Copied out of the image, so the times do not depend on the caller keeping it.
  std::memcpy(t->frameTimes, bytes + l.frameTimesOffset, 4u * h.frames);
  t->texelCount = l.texelCount;

  if (!zMakeTextureSurface(t, h.width, h.height, h.format, h.levels, h.frames)) {
    freeRecord(t);
    return nullptr;
  }
  t->currentTexture = t->frameTextures[0];
  t->currentFrame = 0;

  if (paletted(h.format)) {
    if (!makePaletteImage(t, bytes, l)) {
      freeRecord(t);
      return nullptr;
    }
    expandPalette(t);
  } else if (!fillDirect(t, bytes + l.pixelOffset, "zdLoadTexture")) {
    freeRecord(t);
    return nullptr;
  }
  // Listed only once filled, so a display stop does not meet a half-made record.
  linkLoaded(t);
  return t;
}

// Unbinds the texture from both stages before freeing it, so neither the render state nor the
// device is left pointing at it.
void zdDeleteTexture(ZTexture* t) {
  if (!t) return;
  for (int stage = 0; stage < 2; ++stage) {
    if (zdRenderState.stageTextures[stage] == t) {
      zdRenderState.stageTextures[stage] = nullptr;
      link().SetTexture(uint32_t(stage), nullptr);
    }
  }
  freeRecord(t);
}

// Makes a cleared 32-bit texture. It is not put on the loaded list, so zSuspendTextures and
// zResumeTextures pass it by, and it has no frame times.
ZTexture* zdCreateTexture(int32_t width, int32_t height, int32_t levels, int32_t frames,
                          int32_t userWord) {
  // Levels and frames are stored in 8 bits, hence the limit of 255.
  if (width < 1 || height < 1 || width > ZTEXR_MAX_SIDE || height > ZTEXR_MAX_SIDE ||
      levels < 1 || levels > 255 || frames < 1 || frames > 255)
    return nullptr;
  const size_t recordBytes = sizeof(ZTexture) + size_t(frames) * sizeof(Texture*);
  auto* t = static_cast<ZTexture*>(
      zkHeapAlloc(unsigned(recordBytes), "pcTexture", __LINE__, kHeapDisplay));
  if (!t) return nullptr;
  std::memset(t, 0, recordBytes);
  t->format = ZTEXTUREFORMAT_8888ARGB;
  t->width = uint16_t(width);
  t->height = uint16_t(height);
  t->levels = uint8_t(levels);
  t->frames = uint8_t(frames);
  t->userWord = uint16_t(userWord);
  t->blendMode = 255;
  t->frameTextures = reinterpret_cast<Texture**>(t + 1);
  for (int32_t i = 0; i < levels; ++i) {
    // Sums the texels of the levels: 64x32 with 3 levels gives 2048 + 512 + 128 = 2688. The limit
    // on i keeps the shift below the width of the integer.
    if (i < 31) t->texelCount += (width >> i) * (height >> i);
  }
  if (!zMakeTextureSurface(t, width, height, ZTEXTUREFORMAT_8888ARGB, levels, frames)) {
    freeRecord(t);
    return nullptr;
  }
  t->currentTexture = t->frameTextures[0];
  for (int32_t f = 0; f < frames; ++f) {
    for (int32_t l = 0; l < levels; ++l) {
      int32_t pitch = 0;
      uint8_t* dst = lockLevel(t->frameTextures[f], uint32_t(l), &pitch);
      if (!dst) {
        zkPrintf("zdCreateTexture: Could not lock texture surface\n");
        freeRecord(t);
        return nullptr;
      }
      const int32_t w = l < 31 ? width >> l : 0, h = l < 31 ? height >> l : 0;
      // Clears the texels of each row at 4 bytes apiece and leaves the padding up to pitch alone.
      for (int32_t y = 0; y < h; ++y) std::memset(dst + ptrdiff_t(y) * pitch, 0, size_t(w) * 4);
      t->frameTextures[f]->unlockRect(uint32_t(l));
    }
  }
  return t;
}

// Wraps the index in both directions: with 4 frames, 5 selects 1 and -1 selects 3.
void zdSetTextureFrame(ZTexture* t, int32_t index) {
  if (!t || t->frames == 0) return;
  int32_t i = index % int32_t(t->frames);
  if (i < 0) i += t->frames;
  // Set even when the frame number stays the same, because ResumeTexture calls this to restore the
  // pointer that releaseFrames cleared.
  t->currentTexture = t->frameTextures[i];
  if (i != t->currentFrame) {
    t->currentFrame = uint16_t(i);
    t->changed = 1;
  }
}

// Each output is optional. A null texture leaves the outputs untouched.
void zdGetTextureInfo(const ZTexture* t, int32_t* width, int32_t* height, int32_t* format,
                      int32_t* frames, int32_t* currentFrame) {
  if (!t) return;
  if (width) *width = t->width;
  if (height) *height = t->height;
  if (format) *format = t->format;
  if (frames) *frames = t->frames;
  if (currentFrame) *currentFrame = t->currentFrame;
}

// Gives access to one frame's top level. For a paletted texture it returns the indices in the
// record's own memory without locking the device; for other formats it locks level 0. Pair it with
// zUnlockTexture, which needs the written flags to bring changes to a paletted texture.
void* zLockTexture(ZTexture* t, int32_t frame, int32_t* width, int32_t* height, int32_t* pitch,
                   int32_t* format, void** palette) {
  if (!t || frame < 0 || frame >= t->frames) return nullptr;
  if (width) *width = t->width;
  if (height) *height = t->height;
  if (format) *format = t->format;
  if (paletted(t->format)) {
    if (!t->paletteImage) return nullptr;
    // Sixteen-colour rows hold two texels a byte, rounded up: width 5 takes 3 bytes.
    if (pitch)
      *pitch = t->format == ZTEXTUREFORMAT_256PALETTE_8888ARGB ? t->width : (t->width + 1) / 2;
    if (palette) *palette = t->paletteImage;
    return t->indexData + size_t(frame) * t->paletteFrameBytes;
  }
  int32_t p = 0;
  uint8_t* bits = lockLevel(t->frameTextures[frame], 0, &p);
  if (bits && pitch) *pitch = p;
  return bits;
}

// Either of the two low flag bits means the texels were written. A direct-colour frame is unlocked
// whatever the flags say, since zLockTexture locked it.
void zUnlockTexture(ZTexture* t, int32_t frame, uint32_t flags) {
  if (!t || frame < 0 || frame >= t->frames) return;
  const bool written = (flags & 3) != 0;
  if (written) {
    t->changed = 1;
    t->edge = 0;
  }
  if (!paletted(t->format)) {
    if (t->frameTextures[frame]) t->frameTextures[frame]->unlockRect(0);
  } else if (written) {
    // Expands the whole texture again, not just the frame that was locked, so writing several
    // frames costs a full expansion at each unlock.
    expandPalette(t);
  }
}

// Does nothing for other formats; the 16-colour one has its own routine below.
void MakePalettedTexture(ZTexture* t) {
  if (t && t->format == ZTEXTUREFORMAT_256PALETTE_8888ARGB) expandPalette(t);
}

void MakePalettedTexture16(ZTexture* t) {
  if (t && t->format == ZTEXTUREFORMAT_16PALETTE_8888ARGB) expandPalette(t);
}

// Copies a block the size of dest's top level out of source, using frame 0 of both.
void zdCopyTextureRegion(ZTexture* source, ZTexture* dest, float fractionX, float fractionY) {
  if (!source || !dest) return;
  int32_t sw = 0, sh = 0, sp = 0, dw = 0, dh = 0, dp = 0;
  uint8_t* src = static_cast<uint8_t*>(zLockTexture(source, 0, &sw, &sh, &sp, nullptr, nullptr));
  if (!src) return;
  uint8_t* dst = static_cast<uint8_t*>(zLockTexture(dest, 0, &dw, &dh, &dp, nullptr, nullptr));
  // The offset is scaled by the destination's size, not the source's. A 128x128 destination with
  // fractions 0.5 and 0.25 starts at (64, 32), so the source must be at least 160 rows high.
  const int32_t x0 = int32_t(float(dw) * fractionX), y0 = int32_t(float(dh) * fractionY);
  // The block copied is the destination's size at 2 bytes a texel; it must lie
  // inside the source as well, or nothing is copied.
  if (dst && x0 >= 0 && y0 >= 0 && int64_t(y0) + dh <= sh &&
      int64_t(x0) * 2 + dp <= int64_t(sp)) {
    const uint8_t* s = src + ptrdiff_t(y0) * sp + ptrdiff_t(x0) * 2;
    for (int32_t y = 0; y < dh; ++y) std::memcpy(dst + ptrdiff_t(y) * dp, s + ptrdiff_t(y) * sp, size_t(dp));
  }
  // Comes before the test of dst so that the source is unlocked even when locking the destination
  // failed.
  if (!paletted(source->format) && source->frameTextures[0]) source->frameTextures[0]->unlockRect(0);
  if (!dst) return;
  dest->changed = 1;
  dest->edge = 0;
  if (paletted(dest->format))
    expandPalette(dest);
  else if (dest->frameTextures[0])
    dest->frameTextures[0]->unlockRect(0);
}

// Releases the device textures but keeps the records listed, with their palette images and current
// frame, ready for zResumeTextures.
void zSuspendTextures() {
  loadedList();
  for (ZTexture* t = gLoaded.loadedNext; t != &gLoaded; t = t->loadedNext) releaseFrames(t);
}

// Rebuilds the device textures from the kept image, which is checked again to find its layout. The
// old ones must have been released, because new pointers overwrite the frame array.
void ResumeTexture(ZTexture* t) {
  if (!t || !t->keptImage) return;
  ZTexrLayout l{};
  if (zCheckTexrImage(t->keptImage, t->keptImageSize, &l) != ZTEXR_OK) return;
  if (!zMakeTextureSurface(t, l.header.width, l.header.height, l.header.format, l.header.levels,
                           l.header.frames))
    return;
  // Must follow the creation of the surfaces, as it takes currentTexture from the frame array.
  zdSetTextureFrame(t, t->currentFrame);
  // Paletted textures are rebuilt from the record's own indices, so changes made through
  // zLockTexture survive. Direct-colour ones are read from the kept image again and return to its
  // contents.
  if (paletted(t->format))
    expandPalette(t);
  else
    fillDirect(t, t->keptImage + l.pixelOffset, "ResumeTexture");
}

// A record that cannot be rebuilt stays listed without device textures, and the walk goes on to
// the next.
void zResumeTextures() {
  loadedList();
  for (ZTexture* t = gLoaded.loadedNext; t != &gLoaded; t = t->loadedNext) ResumeTexture(t);
}

int32_t zInitTextures() {
  loadedList();
  return 1;
}

// The first argument has just the texture type's bit set, so the release covers that type in any
// group.
void zFreeAllTextures() { zFreeResourceGroup(1u << ZRESOURCETYPE_TEXR, ZRESOURCE_GROUP_ANY); }

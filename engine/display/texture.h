// Textures: the texture record, the TEXR image, device textures behind a
// record, binding to the two stages, frames, CPU access, and the release and
// rebuild around a display stop.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/kernel/zresource.h"
#include "platform/gfx/gfx.h"

enum ZTEXTUREFORMAT : uint32_t {
  ZTEXTUREFORMAT_INVALID = 0,
  ZTEXTUREFORMAT_8888ARGB = 1,
  ZTEXTUREFORMAT_8888ABGR = 2,
  ZTEXTUREFORMAT_1555ARGB = 3,
  ZTEXTUREFORMAT_1555ABGR = 4,
  ZTEXTUREFORMAT_256PALETTE_8888ARGB = 5,
  ZTEXTUREFORMAT_256PALETTE_1555ABGR = 6,
  ZTEXTUREFORMAT_16PALETTE_8888ARGB = 7,
  ZTEXTUREFORMAT_16PALETTE_1555ABGR = 8,
  ZTEXTUREFORMAT_4444ARGB = 9,
  ZTEXTUREFORMAT_256PALETTE_8888ABGR = 10,
  ZTEXTUREFORMAT_16PALETTE_8888ABGR = 11,
  ZTEXTUREFORMAT_8888ARGB_LINEAR = 12,
  ZTEXTUREFORMAT_565RGB_LINEAR = 13,
  ZTEXTUREFORMAT_1555ARGB_LINEAR = 14,
  ZTEXTUREFORMAT_TILE_8888ARGB = 15,
  ZTEXTUREFORMAT_TILE_5A3ARGB = 16,
  ZTEXTUREFORMAT_TILE_256PALETTE_RGB565 = 17,
  ZTEXTUREFORMAT_TILE_256PALETTE_RGB5A3 = 18,
  ZTEXTUREFORMAT_TILE_16PALETTE_RGB565 = 19,
  ZTEXTUREFORMAT_TILE_16PALETTE_RGB5A3 = 20,
  ZTEXTUREFORMAT_TILE_S3TC = 21,
  ZTEXTUREFORMAT_TILE_I4 = 22,
  ZTEXTUREFORMAT_TILE_565RGB = 23,
  ZTEXTUREFORMAT_DXT1 = 24,
  ZTEXTUREFORMAT_DXT2 = 25,
  ZTEXTUREFORMAT_DXT3 = 26,
  ZTEXTUREFORMAT_DXT4 = 27,
  ZTEXTUREFORMAT_DXT5 = 28,
  ZTEXTUREFORMAT_COUNT = 29
};

// The format's name as the texture browser shows it ("ZTEXTUREFORMAT_..."),
// null past the table.
const char* zdGetTextureFormatName(uint32_t format);

struct ZTexture;
using ZTextureBindCallback = void (*)(ZTexture* texture, int32_t stage, void* user);

struct ZTexture {
  ZResource resource;
  gfx::Texture* currentTexture;  // device texture of the current frame; null while stopped
  gfx::Texture** frameTextures;  // per frame, in the record's tail
  const uint8_t* keptImage;  // the TEXR image when it lies in a resident package
  int32_t texelCount;        // texels of one frame over all levels
  uint16_t format;
  uint16_t width, height;
  uint16_t userWord;
  uint8_t* paletteImage;  // palette then the indices of every frame (paletted formats)
  uint8_t* indexData;     // just after the palette
  uint16_t currentFrame;
  uint8_t levels, frames;
  int32_t* frameTimes;  // per frame, in the record's tail (loaded records only)
  int32_t totalTime;
  uint8_t blendMode;  // 255 = none
  uint8_t changed;    // pixels or frame changed: the next bind re-sends
  ZTextureBindCallback bindCallback;
  void* bindData;
  ZTextureBindCallback unbindCallback;
  void* unbindData;
  // Beyond the fields above: the size of the kept image, so that a rebuild
  // reads no further than the load did; the index bytes of one frame; the
  // list of records made from images, which a display stop releases.
  uint32_t keptImageSize;
  uint32_t paletteFrameBytes;
  ZTexture* loadedNext;
  ZTexture* loadedPrev;
  // What the edge texels are, as zdTextureEdge found them (with its "known"
  // bit); 0 until it is asked, and again after every write of the pixels.
  uint8_t edge;
};

// ---- The TEXR image -------------------------------------------------------

struct ZTexrHeader {
  int32_t width;
  int32_t height;
  uint32_t format;
  uint16_t userWord;
  uint8_t levels;
  uint8_t frames;
  uint16_t group;
  uint16_t reserved0;
  int32_t totalTime;
  uint8_t blendMode;
  uint8_t reserved1[3];
};
static_assert(sizeof(ZTexrHeader) == 28, "TEXR header is 28 bytes");

// What a checked image holds, with offsets from the image's start.
struct ZTexrLayout {
  ZTexrHeader header;
  uint32_t frameTimesOffset;
  uint32_t paletteOffset;  // paletted formats
  uint32_t paletteBytes;   // 1024, 64 or 0
  uint32_t pixelOffset;    // the first level of the first frame
  uint32_t frameBytes;     // pixel (or index) bytes of one frame over all levels
  int32_t texelCount;      // texels of one frame over all levels
  uint32_t totalBytes;     // bytes the image uses
  uint32_t indexBytes;     // pixel (or index) bytes present for all frames (16 colours:
                           // may fall short of frameBytes x frames; the rest reads as 0)
};

enum ZTexrCheck : int32_t {
  ZTEXR_OK = 0,
  ZTEXR_SHORT = 1,        // shorter than its header and frame times
  ZTEXR_BADFORMAT = 2,    // a format this display does not take
  ZTEXR_BADSIZE = 3,      // width, height, levels or frames out of range
  ZTEXR_TRUNCATED = 4,    // the pixel data runs past the end
};

// Largest side a texture may have.
constexpr int32_t ZTEXR_MAX_SIDE = 4096;

// Checks an image of `size` bytes and fills the layout. Reads nothing past
// `size`.
ZTexrCheck zCheckTexrImage(const void* image, size_t size, ZTexrLayout* layout);
// Bytes one level of one frame takes (16 colours: rows of (width + 1) / 2 bytes).
uint32_t zTexrLevelBytes(uint32_t format, int32_t width, int32_t height);
// Writes the 32-bit colours of one paletted level into rows of `pitch` bytes;
// returns the index bytes read.
uint32_t zExpandPalettedLevel(uint32_t format, const uint8_t* indices, const uint32_t* palette,
                              int32_t width, int32_t height, uint8_t* dest, int32_t pitch);

// ---- Texture records ------------------------------------------------------

// Builds a record from a TEXR image of `size` bytes; null (and a log line) on
// bad data or when the device refuses. The image may be freed afterwards;
// set keptImage/keptImageSize when it stays (a resident package) so that the
// record is rebuilt after a display stop.
ZTexture* zdLoadTexture(const void* image, size_t size);
// The TEXR load handler: reads the file by name CRC from the package.
ZResource* zLoadTextureResource(ZPackage* package, uint32_t nameCRC);
// Unbinds and releases a record; also the TEXR free handler.
void zdDeleteTexture(ZTexture* texture);
// The TEXR free handler.
void zFreeTextureResource(ZResource* resource);
// A blank 32-bit texture, every level cleared; null on failure.
ZTexture* zdCreateTexture(int32_t width, int32_t height, int32_t levels, int32_t frames,
                          int32_t userWord);
// Binds a record to stage 0 or 1; null unbinds; the value 1 leaves the stage
// alone. 0 when the stage is disabled, else 1.
int32_t zdSetTexture(int32_t stage, ZTexture* texture);
// Selects the current frame (wraps; negative counts from the end).
void zdSetTextureFrame(ZTexture* texture, int32_t index);
// Any output may be null.
void zdGetTextureInfo(const ZTexture* texture, int32_t* width, int32_t* height, int32_t* format,
                      int32_t* frames, int32_t* currentFrame);
// Level 0 of a frame for the CPU; paletted formats give their index data and
// palette without a device lock. Null on failure.
void* zLockTexture(ZTexture* texture, int32_t frame, int32_t* width, int32_t* height,
                   int32_t* pitch, int32_t* format, void** palette);
// Flags bit 0 or 1: the pixels were written (paletted formats re-expand).
void zUnlockTexture(ZTexture* texture, int32_t frame, uint32_t flags);
// Copies a block of frame 0 of `source`, the destination's size, from the
// given fraction of the source into frame 0 of `dest` (nothing when it does
// not lie inside the source).
void zdCopyTextureRegion(ZTexture* source, ZTexture* dest, float fractionX, float fractionY);
// Creates the device textures of every frame into the record; 1 or 0 (logged).
int32_t zMakeTextureSurface(ZTexture* texture, int32_t width, int32_t height, uint32_t format,
                            int32_t levels, int32_t frames);
// Expands the kept palette image of every frame and level (256 / 16 colours).
void MakePalettedTexture(ZTexture* texture);
void MakePalettedTexture16(ZTexture* texture);
// Display stop: releases the device textures of every record made from an image.
void zSuspendTextures();
// Display start: rebuilds the records that kept their image.
void zResumeTextures();
void ResumeTexture(ZTexture* texture);
// Module start (1) and shutdown (frees every TEXR resource).
int32_t zInitTextures();
void zFreeAllTextures();

// Texture-set routines (stage, record, force) -> 1; they differ in the
// stage-0 operations they set. zdTextureSetRoutine is the one zdSetTexture
// uses (chosen by render state 16).
using ZTextureSetRoutine = int32_t (*)(int32_t stage, ZTexture* texture, int32_t force);
int32_t zBindTexture(int32_t stage, ZTexture* texture, int32_t force);
int32_t zBindTextureModulateOrDiffuse(int32_t stage, ZTexture* texture, int32_t force);
int32_t zBindTextureModulate2X(int32_t stage, ZTexture* texture, int32_t force);
int32_t zBindTextureModulate2XOrDiffuse(int32_t stage, ZTexture* texture, int32_t force);
extern ZTextureSetRoutine zdTextureSetRoutine;

// Projective texturing of the projection cameras: source 8 (camera-space
// position) is the only one taken (1), others change nothing (0).
int32_t zdSetTextureCoordinateSource(int32_t stage, int32_t source);
// The stage's texture matrix with projected three-coordinate lookup.
void zdSetTextureProjection(int32_t stage, const float* matrix16);
// Back to the identity and the stage's own coordinate set.
void zdClearTextureProjection(int32_t stage);

// ---- Animation timing, callbacks and pixel access ---------------------------

// The frame shown at `time` (frame times accumulated modulo the total).
int32_t zdGetTextureFrameAtTime(const ZTexture* texture, int32_t time);
// Selects the frame shown at `time`.
void zdSetTextureFrameAtTime(ZTexture* texture, int32_t time);
// which 0: bind callback, 1: unbind callback; other values change nothing.
void zdSetTextureCallback(ZTexture* texture, int32_t which, ZTextureBindCallback callback,
                          void* user);
// One 32-bit pixel of a locked texture (formats 5, 7, 10 and 11 only).
void zdSetTexturePixel(uint32_t format, uint32_t* pixels, int32_t index, int32_t red,
                       int32_t green, int32_t blue, int32_t alpha);
void zdGetTexturePixel(uint32_t format, const uint32_t* pixels, int32_t index, int32_t* red,
                       int32_t* green, int32_t* blue, int32_t* alpha);

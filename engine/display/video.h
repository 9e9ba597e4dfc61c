// Full-screen video with subtitles drawn over it, and still splash screens
// made of tiles of textures (the SPLA and SUBT resources).
#pragma once

#include <cstdint>

#include "engine/kernel/zresource.h"

struct ZPackage;
struct ZTexture;
struct ZFont;

// ---- Video --------------------------------------------------------------------

// What the frame callback receives as its third argument.
struct ZVideoStreamInfo {
  int32_t width, height;
  int32_t frameCount;
  int32_t currentFrame;  // counted from 1
};
// Called once per frame before decoding with (3, 0, information, user data);
// 0 stops the video.
using ZVideoCallback = int32_t (*)(int32_t reason, int32_t zero, ZVideoStreamInfo* info,
                                   void* user);

enum ZVideoResult : int32_t {
  ZVIDEO_FINISHED = 0,   // played to the end, or nothing to show
  ZVIDEO_STOPPED = 4,    // the callback asked to stop
  ZVIDEO_NOTOPENED = 6,  // the file could not be opened
};

// Plays "<program folder><name>" full-screen until it ends or the callback
// stops it (the call owns the frame loop: scenes and presents); volume 0-255.
int32_t zdVideoPlayStream(const char* name, int32_t reserved, ZVideoCallback callback,
                          void* user, int32_t volume);

// One tile of the decoded frame and its texture (null when it could not be made).
struct ZVideoTile {
  int32_t x, y;
  int32_t textureWidth, textureHeight;  // powers of two
  int32_t tileWidth, tileHeight;        // at most 256
  ZTexture* texture;
};
constexpr int32_t ZVIDEO_MAX_TILES = 16;
constexpr int32_t ZVIDEO_TILE_SIDE = 256;
extern ZVideoTile zVideoTiles[ZVIDEO_MAX_TILES];
extern int32_t zVideoTileCount;

// Makes the tiles of a video size (16 at most); the count.
int32_t zCreateVideoTextures(int32_t width, int32_t height);
// Deletes every tile texture; the count becomes 0.
void zDeleteVideoTextures();
// Copies the decoded frame of a video (the player's handle) into the tiles
// and draws them full-screen (at the video's own size when windowed).
void zDrawVideoFrame(void* video);
// The smallest power of two not below n (0 for 0).
int32_t zNextPowerOfTwo(int32_t n);
// The player's memory: the engine heap.
void* zVideoAlloc(uint32_t size);
void zVideoFree(void* block);
// The player's track volume for an engine volume 0-255 (255 gives 32768).
uint32_t zVideoTrackVolume(int32_t volume);

// ---- Subtitles ----------------------------------------------------------------

// The SUBT resource as loaded: the header, the count, then the entries.
struct ZSubtitleEntry {
  float startTime;  // ms from the start of the video
  float duration;   // ms
  uint8_t red, green, blue, alpha;  // alpha 0: no colour of its own
  uint32_t text1;   // offset from the file's start, 0 = none
  uint32_t text2;
};
static_assert(sizeof(ZSubtitleEntry) == 20, "subtitle entries are 20 bytes");

struct ZSubtitles {
  ZResource resource;
  int32_t count;
  // ZSubtitleEntry entries[count] follow.
};
static_assert(sizeof(ZSubtitles) == 36, "the subtitle header is 36 bytes");

inline ZSubtitleEntry* zSubtitleEntries(ZSubtitles* s) {
  return reinterpret_cast<ZSubtitleEntry*>(reinterpret_cast<uint8_t*>(s) + sizeof(ZSubtitles));
}
// An entry's text by its offset (checked at load), null for 0.
inline const char* zSubtitleText(const ZSubtitles* s, uint32_t offset) {
  return offset ? reinterpret_cast<const char*>(s) + offset : nullptr;
}

// What the subtitle callback receives for each entry as it starts.
struct ZSubtitleLine {
  float startTime;
  const char* text1;
  const char* text2;
  const char16_t* show;  // written by the callback; kept from line to line
};
// (0, line, user data) -> not 0 to show the line.
using ZSubtitleCallback = int32_t (*)(int32_t reason, ZSubtitleLine* line, void* user);

// SUBT load and free handlers (registered at display module start). Null,
// with a log line, for a missing or malformed file.
ZResource* zLoadSubtitleResource(ZPackage* package, uint32_t nameCRC);
// Checks a SUBT image of `size` bytes: null when sound, else what is wrong.
// Reads nothing past `size`.
const char* zCheckSubtitleImage(const void* image, uint32_t size);
void zFreeSubtitleResource(ZResource* resource);
// Starts subtitles for the next video; 1, or 0 with nothing changed when an
// argument is null. The resource and the font stay the caller's.
int32_t zdStartVideoSubtitles(ZSubtitles* subtitles, ZFont* font, ZSubtitleCallback callback,
                              void* user);
void zdStopVideoSubtitles();
// The box (2D screen coordinates, top-left corner, y up) and its colour
// (colour-table indices; a negative component keeps its value).
void zdSetSubtitleBox(float x, float y, float width, float height, int32_t red, int32_t green,
                      int32_t blue, int32_t alpha);
// The colour of entries without one of their own (when useDefault is set).
void zdSetSubtitleTextColour(int32_t red, int32_t green, int32_t blue, int32_t alpha,
                             int32_t useDefault);
// Starts at most one entry and draws the current line (inside a scene);
// 0 when subtitles are not active, else 1.
int32_t zDrawVideoSubtitles(float frameTime, float ignored);

// ---- Splash screens -----------------------------------------------------------

constexpr int32_t ZSPLASH_MAX_TILES = 16;

// The SPLA resource as loaded. The texture slots hold engine-heap references
// of the tile textures (0 = none).
struct ZSplash {
  ZResource resource;
  uint32_t imageWidth, imageHeight;
  uint32_t tileWidth, tileHeight;
  int32_t tileCount;
  uint32_t tileCRC[ZSPLASH_MAX_TILES];
  uint32_t tileTexture[ZSPLASH_MAX_TILES];
};
static_assert(sizeof(ZSplash) == 180, "the SPLA file is 180 bytes");

// A tile's texture, null when missing.
ZTexture* zSplashTile(const ZSplash* splash, int32_t index);

// SPLA load and free handlers (registered at display module start). The load
// fails (null, logged) when the file is malformed or a tile cannot be loaded.
ZResource* zLoadSplashResource(ZPackage* package, uint32_t nameCRC);
// Checks a SPLA image of `size` bytes: null when sound, else what is wrong.
const char* zCheckSplashImage(const void* image, uint32_t size);
void zFreeSplashResource(ZResource* resource);
// Draws a splash; x = -1 centres it, else (x, y) are pixels from the top-left
// corner; flags bit 0 stretches it to the screen. With a tile missing nothing
// is drawn and the index of that tile is returned; else 0.
int32_t zdDrawSplash(ZSplash* splash, int32_t x, int32_t y, uint32_t flags);
// The name CRC the resource layer uses for a splash (unchanged here).
uint32_t zSplashResourceCRC(uint32_t nameCRC);

// Installs (1) or withdraws (0) the SPLA and SUBT handlers; the module's start
// and shutdown call it.
void zRegisterVideoResourceHandlers(int install);

// Full-screen video: the frame loop, the frame copied into tiles of textures,
// and the pause the device layer asks for when the device is lost.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/display/video.h"
#include "engine/display/zdisplay.h"
#include "engine/kernel/zfiles.h"
#include "engine/kernel/zkernel.h"
#include "engine/sound/zsound.h"
#include "platform/video/video.h"

// Plays a video by running its own frame loop until the last frame, a stop from the callback or a
// quit request. Each pass decodes one frame, copies it piece by piece into a grid of textures,
// draws these as quads, adds the subtitles in the same scene and presents. The tile table and its
// count are shared state: they are filled before the loop, read by the drawing and emptied after
// it. gPlaying and gPaused link the loop to zdPauseVideo, which can be called while a frame is
// being presented.
ZVideoTile zVideoTiles[ZVIDEO_MAX_TILES];
int32_t zVideoTileCount = 0;

namespace {

// Not null only between a successful open and the close, so zdPauseVideo has no effect outside
// playback.
video::Video* gPlaying = nullptr;
int32_t gPaused = 0;
constexpr unsigned short kHeapVideo = ZHEAPFLAG_MALLOC | ZHEAPCAT_DISPLAY;

uint32_t colour127() {
  return zdColourTableRed[127] | zdColourTableGreen[127] | zdColourTableBlue[127] |
         zdColourTableAlpha[127];
}

// The value-initialised vertex leaves the normal at zero; just position, colour and texture
// coordinates are filled in.
ZVertex vertex(float x, float y, float z, uint32_t colour, float u, float v) {
  ZVertex out{};
  out.x = x;
  out.y = y;
  out.z = z;
  out.diffuse = colour;
  out.u = u;
  out.v = v;
  return out;
}

// The player's pixel format for a locked texture's format; 0 when it takes none.
uint32_t pixelFormat(int32_t textureFormat) {
  // A result of 0 makes zDrawVideoFrame skip the copy, but the tile is still unlocked and drawn.
  switch (textureFormat) {
    case ZTEXTUREFORMAT_8888ARGB:
    case ZTEXTUREFORMAT_8888ARGB_LINEAR:
      return video::kPixelA8R8G8B8;
    case ZTEXTUREFORMAT_565RGB_LINEAR:
      return video::kPixelR5G6B5;
    default:
      return 0;
  }
}

// Opens a video file found as the kernel finds loose files (backslashes,
// case), and hands the player the open descriptor, so that the name is never
// read as anything but a file.
video::Video* openVideoFile(const char* name, FILE** file) {
  std::string path = name;
  // A name with neither a drive letter nor a leading backslash gets a backslash: "intro.vid"
  // becomes "\intro.vid", while "c:\intro.vid" stays as it is.
  if (!(path.size() > 1 && path[1] == ':') && (path.empty() || path[0] != '\\'))
    path = "\\" + path;
  *file = nullptr;
  if (!zOpenFile(path.c_str(), file, nullptr, 0, 0) || !*file) return nullptr;
  char fdPath[64];
  // The path names the already open descriptor, so the file has to stay open across video::Open.
  // On success the caller owns *file and closes it after the player; on failure it is closed here
  // and set to null.
  std::snprintf(fdPath, sizeof fdPath, "/proc/self/fd/%d", fileno(*file));
  video::Video* v = video::Open(fdPath);
  if (!v) {
    std::fclose(*file);
    *file = nullptr;
  }
  return v;
}

}  // namespace

// Shifts the mask left until it no longer touches n, then steps it back one bit to isolate the
// highest set bit. For 5 the mask ends at ...11111000, the highest bit is 4, and since 5 is above
// 4 the result is 8; for 4 the result stays 4.
int32_t zNextPowerOfTwo(int32_t n) {
  uint32_t mask = 0xFFFFFFFFu;
  int32_t step = 0;
  while ((uint32_t(n) & mask) && step < 32) {
    mask <<= 1;
    ++step;
  }
  // Every bit of n is set up to the top: the loop ran out.
  if (step == 32) return 256;
  const uint32_t top = uint32_t(n) & uint32_t(int32_t(mask) >> 1);
  return int32_t(uint32_t(n) > top ? top << 1 : top);
}

void* zVideoAlloc(uint32_t size) { return zkHeapAlloc(size, "pcVideo", __LINE__, kHeapVideo); }
void zVideoFree(void* block) { zkHeapFree(block); }

// The integer division rounds down: 127 gives 127 * 32768 / 255 = 16319.
uint32_t zVideoTrackVolume(int32_t volume) { return uint32_t(volume) * 32768u / 255u; }

int32_t zCreateVideoTextures(int32_t width, int32_t height) {
  // The count is reset without deleting anything, so an earlier set must go through
  // zDeleteVideoTextures first. A 640 by 480 video gives two rows of three tiles: widths 256, 256
  // and 128, heights 256 and then 224, the latter in textures 256 high.
  zVideoTileCount = 0;
  int32_t remaining = height;
  for (int32_t y = 0; y < height; y += ZVIDEO_TILE_SIDE, remaining -= ZVIDEO_TILE_SIDE) {
    for (int32_t x = 0; x < width;) {
      ZVideoTile& t = zVideoTiles[zVideoTileCount];
      t.x = x;
      t.y = y;
      t.tileWidth = std::min(width - x, ZVIDEO_TILE_SIDE);
      t.tileHeight = std::min(remaining, ZVIDEO_TILE_SIDE);
      t.textureWidth = zNextPowerOfTwo(t.tileWidth);
      t.textureHeight = zNextPowerOfTwo(t.tileHeight);
      t.texture = zdCreateTexture(t.textureWidth, t.textureHeight, 1, 1, 1);
      // A tile whose texture is null still counts, and the drawing skips it. Returning at the
      // limit keeps the next index inside the table.
      if (++zVideoTileCount == ZVIDEO_MAX_TILES) return ZVIDEO_MAX_TILES;
      x += t.textureWidth;
    }
  }
  return zVideoTileCount;
}

void zDeleteVideoTextures() {
  for (int32_t i = 0; i < zVideoTileCount; ++i) {
    if (zVideoTiles[i].texture) zdDeleteTexture(zVideoTiles[i].texture);
    zVideoTiles[i].texture = nullptr;
  }
  zVideoTileCount = 0;
}

void zDrawVideoFrame(void* handle) {
  auto* v = static_cast<video::Video*>(handle);
  // The size check also protects the scale divisions below from a zero divisor.
  if (!v || v->width == 0 || v->height == 0) return;
  zdSetWorldMatrixIdentity();
  zdSetProjectionMode(0, 0);
  // These four states are popped at the end of the function; a return added in between would leave
  // them pushed.
  zdPushRenderState(ZRENDERSTATE_TEXTUREFILTER, 1, 0);
  zdPushRenderState(ZRENDERSTATE_ALPHABLEND, 0, 0);
  zdPushRenderState(ZRENDERSTATE_BLENDMODE, 4, 0);
  zdPushRenderState(ZRENDERSTATE_ALPHATEST, 1, 0);

  const int32_t videoWidth = int32_t(v->width), videoHeight = int32_t(v->height);
  const float scaleX = float(zdDisplayState.screenWidth) / float(videoWidth);
  const float scaleY = float(zdDisplayState.screenHeight) / float(videoHeight);
  const float halfWidth = float(zdDisplayState.screenWidth) * 0.5f;
  const float halfHeight = float(zdDisplayState.screenHeight) * 0.5f;
  const bool windowed = (zdDisplayState.openFlags & ZDISPLAYFLAG_WINDOWED) != 0;
  const uint32_t colour = colour127();

  for (int32_t i = 0; i < zVideoTileCount; ++i) {
    const ZVideoTile& t = zVideoTiles[i];
    if (!t.texture) continue;
    int32_t w = 0, h = 0, pitch = 0, format = 0;
    void* palette = nullptr;
    void* pixels = zLockTexture(t.texture, 0, &w, &h, &pitch, &format, &palette);
    if (pixels) {
      const uint32_t pf = pixelFormat(format);
      if (pf)
        video::CopyToRect(v, pixels, pitch, uint32_t(t.tileHeight), 0, 0, uint32_t(t.x),
                          uint32_t(t.y), uint32_t(t.tileWidth), uint32_t(t.tileHeight), pf);
      // The unlock belongs to the successful lock, not to the copy, so it also runs when the pixel
      // format is refused.
      zUnlockTexture(t.texture, 0, 1);
    }
    zdSetTexture(0, t.texture);

    float left, top, right, bottom;
    // Coordinates start at the screen centre with y up. Full-screen at 1280 by 960, a 640 by 480
    // video has scale 2, so the tile at x = 256 runs from 512 - 640 = -128 to 384.
    if (windowed) {
      left = float(t.x - videoWidth / 2);
      top = float(videoHeight / 2 - t.y);
      right = left + float(t.tileWidth);
      bottom = top - float(t.tileHeight);
    } else {
      left = float(t.x) * scaleX - halfWidth;
      right = left + float(t.tileWidth) * scaleX;
      top = halfHeight - float(t.y) * scaleY;
      bottom = top - float(t.tileHeight) * scaleY;
    }
    // Texture sides are rounded up, so the quad must stop where the picture does: 224 rows in a
    // texture 256 high end at 0.875.
    const float u = float(t.tileWidth) / float(t.textureWidth);
    const float vv = float(t.tileHeight) / float(t.textureHeight);
    const ZVertex quad[4] = {
        vertex(left, top, 0.2f, colour, 0, 0),
        vertex(left, bottom, 0.2f, colour, 0, vv),
        vertex(right, top, 0.2f, colour, u, 0),
        vertex(right, bottom, 0.2f, colour, u, vv),
    };
    zdDrawPrimitive(ZPRIM_QUADS, quad, 4, ZFVF_VERTEX);
  }

  zdPopRenderState(ZRENDERSTATE_TEXTUREFILTER);
  zdPopRenderState(ZRENDERSTATE_ALPHATEST);
  zdPopRenderState(ZRENDERSTATE_ALPHABLEND);
  zdPopRenderState(ZRENDERSTATE_BLENDMODE);
}

void zdPauseVideo() {
  if (!gPlaying) return;
  video::Pause(gPlaying, true);
  gPaused = 1;
}

int32_t zdVideoPlayStream(const char* name, int32_t /*reserved*/, ZVideoCallback callback,
                          void* user, int32_t volume) {
  if (!name) name = "";
  // Memory functions and sound device are set before the open so that they already apply to it.
  video::SetMemory(zVideoAlloc, zVideoFree);
  // Without a sound device the video plays silent rather than not at all.
  if (!video::SetSoundDevice(zsGetSoundDevice()))
    zkPrintf("zdVideoPlayStream(%s): no sound device, the video plays silent.\n", name);
  FILE* file = nullptr;
  video::Video* v = openVideoFile(name, &file);
  if (!v) {
    zkPrintf("zdVideoPlayStream(%s): video::Open() failed.\n", name);
    return ZVIDEO_NOTOPENED;
  }
  gPlaying = v;
  gPaused = 0;
  video::SetVolume(v, video::GetTrackId(v, 0), int32_t(zVideoTrackVolume(volume)));

  int32_t result = ZVIDEO_FINISHED;
  // A video with no width or height gets no tiles; the loop is skipped and the result is
  // ZVIDEO_FINISHED.
  if (zCreateVideoTextures(int32_t(v->width), int32_t(v->height)) > 0) {
    ZVideoStreamInfo info{};
    int64_t previous = 0;
    bool first = true;
    for (;;) {
      info.width = int32_t(v->width);
      info.height = int32_t(v->height);
      info.frameCount = int32_t(v->frameCount);
      info.currentFrame = int32_t(v->currentFrame);
      if ((callback && callback(3, 0, &info, user) == 0) || zkQuitRequested()) {
        result = ZVIDEO_STOPPED;
        break;
      }
      video::DoFrame(v);
      // The last frame is decoded but not shown.
      if (v->currentFrame >= v->frameCount) break;
      zdBeginScene();
      zDrawVideoFrame(v);
      const int64_t now = zkGetTicks();
      // Makes the elapsed time of the first frame 0, so that loading time does not count towards
      // the subtitles.
      if (first) {
        previous = now;
        first = false;
      }
      zdRefreshRenderState(ZRENDERSTATE_BLENDMODE);
      zdRefreshRenderState(ZRENDERSTATE_ALPHABLEND);
      zdRefreshRenderState(ZRENDERSTATE_ALPHATEST);
      // These states are set rather than pushed, so they stay in force after the subtitles are
      // drawn.
      zdSetRenderState(ZRENDERSTATE_BLENDMODE, 0, 0);
      zdSetRenderState(ZRENDERSTATE_ALPHABLEND, 1, 0);
      zdSetRenderState(ZRENDERSTATE_ALPHATEST, 5, 0);
      zDrawVideoSubtitles(zkTicksToMs(zkGetElapsedTicks(previous, now)), 0.0f);
      previous = now;
      video::NextFrame(v);
      zdEndScene();
      zdPresentFrame(0, 0, 0, 128, 1);
      if (gPaused) {
        // The present lost and reset the device: its projection is new.
        zdSetProjectionMode(0, 1);
        video::SetSoundOn(v, false);
        video::Pause(v, false);
        video::SetSoundOn(v, true);
        gPaused = 0;
      }
      while (video::Wait(v)) zkSleep(4);
    }
    zdSetProjectionMode(1, 0);
    zDeleteVideoTextures();
  }
  // Cleared before the close so that zdPauseVideo cannot reach a closed video.
  gPlaying = nullptr;
  gPaused = 0;
  video::Close(v);
  if (file) std::fclose(file);
  return result;
}

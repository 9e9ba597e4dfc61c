// Still splash screens: the SPLA resource, whose tiles are textures loaded
// from the same package, drawn as one picture in 2D; and the registration of
// the video module's two resource types.
#include <cstring>

#include "engine/display/video.h"
#include "engine/display/zdisplay.h"
#include "engine/kernel/zfiles.h"
#include "engine/kernel/zkernel.h"

namespace {

// A splash with this bit in its package id is not freed on its own; zFreeSplashResource then
// deletes only its tiles.
bool resident(const ZResource* r) { return (r->packageId & ZRESOURCE_RESIDENT) != 0; }

// Deletes the tile textures made so far and clears their slots.
void deleteTiles(ZSplash* s) {
  // Walks every slot rather than tileCount, so it also works halfway through a load: slots not yet
  // reached were zeroed beforehand and are skipped.
  for (int32_t i = 0; i < ZSPLASH_MAX_TILES; ++i) {
    if (ZTexture* t = zSplashTile(s, i)) zdDeleteTexture(t);
    // A cleared slot keeps a second call from deleting the same texture twice.
    s->tileTexture[i] = 0;
  }
}

// Positions are measured from the screen centre with y pointing up, as zdDrawSplash computes them.
ZVertex splashVertex(float x, float y, uint32_t colour, float u, float v) {
  ZVertex out{};
  out.x = x;
  out.y = y;
  out.z = 1.0f;
  out.diffuse = colour;
  out.u = u;
  out.v = v;
  return out;
}

}  // namespace

// Slots hold heap references, not pointers, and are turned back here. The bound is the size of the
// slot array, not tileCount, so an unused slot can be asked for.
ZTexture* zSplashTile(const ZSplash* splash, int32_t index) {
  if (!splash || index < 0 || index >= ZSPLASH_MAX_TILES) return nullptr;
  return static_cast<ZTexture*>(zkHeapFromRef(splash->tileTexture[index]));
}

uint32_t zSplashResourceCRC(uint32_t nameCRC) { return nameCRC; }

// Returns null for a good image, otherwise the reason as text for the log. It must pass before the
// loader uses tileCount as a loop bound.
const char* zCheckSplashImage(const void* image, uint32_t size) {
  if (!image || size < sizeof(ZSplash)) return "file is too short";
  ZSplash s;
  std::memcpy(&s, image, sizeof s);
  if (s.tileCount < 0 || s.tileCount > ZSPLASH_MAX_TILES) return "bad tile count";
  // zdDrawSplash divides by all four of these sizes.
  if (s.imageWidth == 0 || s.imageHeight == 0 || s.tileWidth == 0 || s.tileHeight == 0)
    return "empty image or tile size";
  return nullptr;
}

ZResource* zLoadSplashResource(ZPackage* package, uint32_t nameCRC) {
  int size = 0;
  void* image = zkLoadFile(package, nameCRC, nullptr, &size, nullptr, 0);
  if (!image) return nullptr;
  // On failure an image from a resident package is left in place; any other belongs to this load
  // and has to be freed.
  const bool inPackage = package && zkIsPackageResident(package);
  auto* s = static_cast<ZSplash*>(image);
  // A zero or negative size becomes 0, which the check refuses as too short.
  if (const char* fault = zCheckSplashImage(image, size > 0 ? uint32_t(size) : 0)) {
    zkPrintf("zLoadSplashResource: Splash %08x: %s\n", nameCRC, fault);
    if (!inPackage) zkHeapFree(image);
    return nullptr;
  }
  // The slots hold what this load makes, never what the file says.
  std::memset(s->tileTexture, 0, sizeof s->tileTexture);
  // All or nothing: one tile that fails to load gives up the whole splash.
  for (int32_t i = 0; i < s->tileCount; ++i) {
    ZResource* texture = zLoadTextureResource(package, s->tileCRC[i]);
    if (!texture) {
      zkPrintf("zLoadSplashResource: Splash %08x: tile %d (%08x) could not be loaded\n",
               nameCRC, i, s->tileCRC[i]);
      // The tiles loaded so far belong to nobody else.
      deleteTiles(s);
      if (!inPackage) zkHeapFree(image);
      return nullptr;
    }
    s->tileTexture[i] = zkHeapRef(texture);
  }
  // This is the loaded image itself, not a copy. zFreeSplashResource casts it back to ZSplash, so
  // the resource must stay the first member.
  return &s->resource;
}

void zFreeSplashResource(ZResource* resource) {
  if (!resource) return;
  auto* s = reinterpret_cast<ZSplash*>(resource);
  // The tiles go first, because their references live in the record that may be freed next.
  deleteTiles(s);
  if (!resident(resource)) zkHeapFree(resource);
}

int32_t zdDrawSplash(ZSplash* splash, int32_t x, int32_t y, uint32_t flags) {
  if (!splash) return 0;
  // Clamped here as well, so a record that never went through zCheckSplashImage cannot index past
  // the slots.
  const int32_t tiles = splash->tileCount < 0 ? 0
                        : splash->tileCount > ZSPLASH_MAX_TILES ? ZSPLASH_MAX_TILES
                                                                : splash->tileCount;
  // Every tile is checked before the scene or any state is touched, so the drawing loop can use
  // its textures without a null test. A missing tile ends the call with its index.
  for (int32_t i = 0; i < tiles; ++i)
    if (!zSplashTile(splash, i)) return i;

  // A scene already running is used and left open; only one begun here is ended here.
  const bool ownScene = !zdDisplayState.inScene;
  if (ownScene && !zdBeginScene()) return 0;

  const float screenWidth = float(zdDisplayState.screenWidth);
  const float screenHeight = float(zdDisplayState.screenHeight);
  const float imageWidth = float(splash->imageWidth), imageHeight = float(splash->imageHeight);
  const bool stretch = (flags & 1) != 0;
  const float drawnWidth = stretch ? screenWidth : imageWidth;
  const float drawnHeight = stretch ? screenHeight : imageHeight;
  float left, top;
  // An x of -1 centres the picture and ignores y. Otherwise x and y are pixels from the top left:
  // on a 640x480 screen, 10 and 20 give left -310 and top 220.
  if (x == -1) {
    left = -drawnWidth / 2;
    top = drawnHeight / 2;
  } else {
    left = float(x) - float(zdDisplayState.halfWidth);
    top = float(zdDisplayState.halfHeight) - float(y);
  }
  // Rounded up so that a partly filled last tile counts: 640 pixels in tiles of 256 give 895 / 256
  // = 3 columns.
  const uint32_t columns = (splash->imageWidth + splash->tileWidth - 1) / splash->tileWidth;
  const uint32_t rows = (splash->imageHeight + splash->tileHeight - 1) / splash->tileHeight;

  // Each state pushed here, and the projection mode, is popped after the loop; keep the two groups
  // matched.
  zdPushRenderState(ZRENDERSTATE_TEXTUREWRAP, 12, 0);
  zdPushProjectionMode(0);
  zdSetWorldMatrixIdentity();
  zdPushRenderState(ZRENDERSTATE_DEPTHTEST, 1, 0);
  zdPushRenderState(ZRENDERSTATE_LIGHTING, 0, 0);
  zdPushRenderState(ZRENDERSTATE_CULLMODE, 0, 0);
  const uint32_t colour = zdColourTableRed[127] | zdColourTableGreen[127] |
                          zdColourTableBlue[127] | zdColourTableAlpha[127];

  // A file with more cells than tiles shows the tiles it has.
  int32_t index = 0;
  const float rowStart = left;
  for (uint32_t row = 0; row < rows && index < tiles; ++row) {
    float quadHeight = 0.0f;
    left = rowStart;
    for (uint32_t column = 0; column < columns && index < tiles; ++column) {
      ZTexture* t = zSplashTile(splash, index++);
      // Sizes come from the texture itself, scaled by the stretch: a 256 wide tile of a 640 wide
      // image on a 1280 wide screen is drawn 512 wide.
      const float quadWidth = float(t->width) * drawnWidth / imageWidth;
      quadHeight = float(t->height) * drawnHeight / imageHeight;
      zdSetTexture(0, t);
      const ZVertex quad[4] = {
          splashVertex(left, top, colour, 0, 0),
          splashVertex(left, top - quadHeight, colour, 0, 1),
          splashVertex(left + quadWidth, top, colour, 1, 0),
          splashVertex(left + quadWidth, top - quadHeight, colour, 1, 1),
      };
      zdDrawPrimitive(ZPRIM_TRISTRIP, quad, 4, ZFVF_VERTEX);
      left += quadWidth;
    }
    // The step down is the height of the last tile drawn in the row, so tiles of one row need
    // equal heights.
    top -= quadHeight;
  }

  zdPopProjectionMode();
  zdPopRenderState(ZRENDERSTATE_DEPTHTEST);
  zdPopRenderState(ZRENDERSTATE_LIGHTING);
  zdPopRenderState(ZRENDERSTATE_CULLMODE);
  zdPopRenderState(ZRENDERSTATE_TEXTUREWRAP);
  // The display's end of scene gives no result of its own.
  if (ownScene) zdEndScene();
  return 0;
}

// With install 0 both resource types get null handlers.
void zRegisterVideoResourceHandlers(int install) {
  zkRegisterResourceHandlers(ZRESOURCETYPE_SPLA, install ? zLoadSplashResource : nullptr,
                             install ? zFreeSplashResource : nullptr);
  zkRegisterResourceHandlers(ZRESOURCETYPE_SUBT, install ? zLoadSubtitleResource : nullptr,
                             install ? zFreeSubtitleResource : nullptr);
}

// Subtitles over a playing video: the SUBT resource, the settings kept for
// the run, and the line drawn each frame.
#include <cstring>

#include "engine/display/video.h"
#include "engine/display/zdisplay.h"
#include "engine/kernel/zfiles.h"
#include "engine/kernel/zkernel.h"

namespace {

// Kept apart from the playback state, so starting or stopping subtitles leaves the choices alone.
// The default box spans x from -256 to 256 and y from -64 to -192, as the height is subtracted
// from y.
struct SubtitleSettings {
  float boxX = -256.0f, boxY = -64.0f, boxWidth = 512.0f, boxHeight = 128.0f;
  uint8_t box[4] = {0, 0, 0, 96};
  uint8_t text[4] = {128, 128, 128, 128};
  // Decides what an entry without its own colour gets: the text colour when non-zero, otherwise
  // whatever colour the previous entry left.
  int32_t useDefault = 1;
};

struct SubtitleState {
  int32_t active = 0;
  ZSubtitles* subtitles = nullptr;
  ZFont* font = nullptr;
  ZSubtitleCallback callback = nullptr;
  void* user = nullptr;
  // The entry waiting for its start time, or null once the last one has started.
  ZSubtitleEntry* next = nullptr;
  int32_t started = 0;
  float elapsed = 0.0f;
  // Time left for the current line; nothing is drawn at 0.
  float remaining = 0.0f;
  uint8_t colour[4] = {};
  ZSubtitleLine line{};
};

SubtitleSettings gSettings;
SubtitleState gState;

// A resident resource lives in its package's memory and must not be given to the heap.
bool resident(const ZResource* r) { return (r->packageId & ZRESOURCE_RESIDENT) != 0; }

// A text offset is sound when it points past the entries and a terminating
// zero follows it inside the file.
bool textOffsetSound(const uint8_t* image, uint32_t size, uint32_t tableEnd, uint32_t offset) {
  // Offset 0 stands for no text and is accepted. The range test comes before the search so that
  // size - offset cannot wrap below zero.
  if (offset == 0) return true;
  if (offset < tableEnd || offset >= size) return false;
  return std::memchr(image + offset, 0, size - offset) != nullptr;
}

ZVertex boxVertex(float x, float y, uint32_t colour, float u, float v) {
  ZVertex out{};
  out.x = x;
  out.y = y;
  out.z = 0.1f;
  out.diffuse = colour;
  out.u = u;
  out.v = v;
  return out;
}

// Counts 16-bit units up to the terminating zero; text must not be null.
int32_t length16(const char16_t* text) {
  int32_t n = 0;
  while (text[n]) ++n;
  return n;
}

}  // namespace

// Returns null for a sound image, otherwise the reason for the log. Fields are copied out with
// memcpy, so the image needs no particular alignment.
const char* zCheckSubtitleImage(const void* image, uint32_t size) {
  const auto* bytes = static_cast<const uint8_t*>(image);
  if (!image || size < sizeof(ZSubtitles)) return "file is too short";
  int32_t count = 0;
  std::memcpy(&count, bytes + 32, 4);
  if (count < 0) return "entry count does not fit the file";
  // Computed in 64 bits because a large count would wrap in 32 and pass the size test. Once that
  // test is passed, the value fits the 32-bit casts below.
  const uint64_t tableEnd = sizeof(ZSubtitles) + uint64_t(sizeof(ZSubtitleEntry)) * uint64_t(count);
  if (tableEnd > size) return "entry count does not fit the file";
  for (int32_t i = 0; i < count; ++i) {
    ZSubtitleEntry e;
    std::memcpy(&e, bytes + sizeof(ZSubtitles) + size_t(i) * sizeof e, sizeof e);
    if (!textOffsetSound(bytes, size, uint32_t(tableEnd), e.text1) ||
        !textOffsetSound(bytes, size, uint32_t(tableEnd), e.text2))
      return "text offset outside the file";
  }
  return nullptr;
}

ZResource* zLoadSubtitleResource(ZPackage* package, uint32_t nameCRC) {
  int size = 0;
  void* image = zkLoadFile(package, nameCRC, nullptr, &size, nullptr, 0);
  if (!image) return nullptr;
  const bool inPackage = package && zkIsPackageResident(package);
  // A negative size is passed as 0, which the check reports as too short.
  if (const char* fault = zCheckSubtitleImage(image, size > 0 ? uint32_t(size) : 0)) {
    zkPrintf("zLoadSubtitleResource: Subtitles %08x: %s\n", nameCRC, fault);
    // An image from a resident package belongs to the package, so a rejected one is freed only if
    // it came from elsewhere.
    if (!inPackage) zkHeapFree(image);
    return nullptr;
  }
  // The texts stay where they are; entries keep their offsets from the
  // file's start and are read through zSubtitleText.
  return static_cast<ZResource*>(image);
}

void zFreeSubtitleResource(ZResource* resource) {
  if (!resource) return;
  // Subtitles being shown are forgotten, not read after their release.
  if (gState.subtitles && &gState.subtitles->resource == resource) {
    gState.active = 0;
    gState.subtitles = nullptr;
    gState.next = nullptr;
  }
  if (!resident(resource)) zkHeapFree(resource);
}

// Restarts the clock and the entry count. The subtitles and the font are kept as pointers, not
// copied, so they must outlive the showing; zFreeSubtitleResource ends it if the subtitles go
// first.
int32_t zdStartVideoSubtitles(ZSubtitles* subtitles, ZFont* font, ZSubtitleCallback callback,
                              void* user) {
  if (!subtitles || !font || !callback) return 0;
  gState.subtitles = subtitles;
  gState.font = font;
  gState.callback = callback;
  gState.user = user;
  gState.next = subtitles->count > 0 ? zSubtitleEntries(subtitles) : nullptr;
  // Gives the first entry a colour even if it has none and useDefault is off.
  std::memcpy(gState.colour, gSettings.text, 4);
  gState.started = 0;
  gState.elapsed = 0.0f;
  gState.remaining = 0.0f;
  gState.active = 1;
  return 1;
}

void zdStopVideoSubtitles() { gState.active = 0; }

// A negative component keeps the present value: alpha -1 leaves the default 96 in place.
void zdSetSubtitleBox(float x, float y, float width, float height, int32_t red, int32_t green,
                      int32_t blue, int32_t alpha) {
  gSettings.boxX = x;
  gSettings.boxY = y;
  gSettings.boxWidth = width;
  gSettings.boxHeight = height;
  const int32_t c[4] = {red, green, blue, alpha};
  for (int i = 0; i < 4; ++i)
    if (c[i] >= 0) gSettings.box[i] = uint8_t(c[i]);
}

// Unlike the box, each component is stored, so -1 becomes 255. A line already on screen keeps its
// colour; the new one is picked up at the next start or by a later entry without its own.
void zdSetSubtitleTextColour(int32_t red, int32_t green, int32_t blue, int32_t alpha,
                             int32_t useDefault) {
  gSettings.text[0] = uint8_t(red);
  gSettings.text[1] = uint8_t(green);
  gSettings.text[2] = uint8_t(blue);
  gSettings.text[3] = uint8_t(alpha);
  gSettings.useDefault = useDefault;
}

// Called once a frame while the video plays. Returns 1 while subtitles are active, even when no
// line is visible.
int32_t zDrawVideoSubtitles(float frameTime, float /*ignored*/) {
  if (!gState.active) return 0;
  ZSubtitles* s = gState.subtitles;
  ZSubtitleEntry* e = gState.next;
  // Starts at most one entry a call and looks only at the next one, so entries must be in order of
  // start time: a late one holds back those after it.
  if (e && gState.elapsed >= e->startTime) {
    ZSubtitleLine& line = gState.line;
    line.startTime = gState.elapsed;
    line.text1 = zSubtitleText(s, e->text1);
    line.text2 = zSubtitleText(s, e->text2);
    // An alpha of 0 marks an entry without its own colour.
    if (e->alpha != 0) {
      gState.colour[0] = e->red;
      gState.colour[1] = e->green;
      gState.colour[2] = e->blue;
      gState.colour[3] = e->alpha;
    } else if (gSettings.useDefault) {
      std::memcpy(gState.colour, gSettings.text, 4);
    }
    // The callback receives the line and decides whether it runs: a zero result leaves no time, so
    // the entry is skipped but still counted.
    gState.remaining = gState.callback(0, &line, gState.user) ? e->duration : 0.0f;
    ++gState.started;
    gState.next = gState.started < s->count ? e + 1 : nullptr;
  }
  if (gState.remaining > 0.0f) {
    if (gState.line.show) {
      // Pushed here and popped after the text, so the depth test setting is restored for what is
      // drawn next.
      zdPushRenderState(ZRENDERSTATE_DEPTHTEST, 3, 0);
      zdSetWorldMatrixIdentity();
      zdSetProjectionMode(0, 0);
      zdSetTexture(0, nullptr);
      const uint8_t* b = gSettings.box;
      const uint32_t colour = zdColourTableRed[b[0]] | zdColourTableGreen[b[1]] |
                              zdColourTableBlue[b[2]] | zdColourTableAlpha[b[3]];
      const float x = gSettings.boxX, y = gSettings.boxY;
      const float w = gSettings.boxWidth, h = gSettings.boxHeight;
      const ZVertex box[4] = {boxVertex(x, y, colour, 0, 0), boxVertex(x, y - h, colour, 0, 1),
                              boxVertex(x + w, y, colour, 1, 0),
                              boxVertex(x + w, y - h, colour, 1, 1)};
      zdDrawPrimitive(ZPRIM_QUADS, box, 4, ZFVF_VERTEX);
      // The text area is the box itself, so the line is centred inside it.
      ZTextFormat layout{x, y, w, h, ZTEXTALIGN_CENTRE, ZTEXTALIGN_CENTRE, 1, 0.0f};
      const uint8_t* c = gState.colour;
      zdPrintTextFormatted(gState.font, gState.line.show, length16(gState.line.show), &layout,
                           c[0], c[1], c[2], c[3], nullptr, nullptr);
      zdPopRenderState(ZRENDERSTATE_DEPTHTEST);
    }
    // Time is taken off after drawing, so a line shorter than one frame still appears once.
    gState.remaining -= frameTime;
    if (gState.remaining < 0.0f) gState.remaining = 0.0f;
  }
  // Advanced last, so an entry with start time 0 begins on the first call.
  gState.elapsed += frameTime;
  return 1;
}

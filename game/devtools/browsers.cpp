/*
 * Lets a developer step through the loaded sound samples and textures with the controller, play or
 * inspect them, and switch between an overview and a single item. UpdateManagers passes the held
 * buttons to Navigate, which changes the current resource, scroll offset and mode; RenderScene
 * draws from those same fields. Resources can be walked forward only, so stepping back searches
 * from the start of the list. BuildDebugMenu adds menu entries whose ids reach HandleMenuItem and
 * set the mode or the texture scale. Each page is drawn between PushBrowserStates and
 * PopBrowserStates, which must stay paired.
 */
#include "game/devtools/browsers.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/display/debugdraw.h"
#include "engine/display/renderstate.h"
#include "engine/display/texture.h"
#include "engine/display/view.h"
#include "engine/display/zdisplay.h"
#include "engine/gui/zgui.h"
#include "engine/kernel/zfiles.h"
#include "engine/kernel/zkernel.h"
#include "engine/kernel/zresource.h"
#include "engine/sound/zsound.h"
#include "game/devtools/debug.h"
#include "game/devtools/debugmenugui.h"
#include "game/shell/control.h"
#include "game/shell/gamesettings.h"
#include "game/shell/package.h"

namespace {

// Channel numbers for Controller::Held. kCircle plays a sample and kSelect switches the mode.
enum : int32_t { kUp = 2, kDown = 3, kLeft = 0, kRight = 1, kCircle = 10, kSelect = 18 };

struct FormatText {
  const char* name;
  const char* bitDepth;
};
constexpr const char* kUnhandled = "unhandled texture type";
// Indexed directly by a texture's format number, so a row's position is its meaning: format 1 is
// 8888ARGB. A row inserted in the middle would misname every format after it.
constexpr FormatText kFormats[] = {
    {"ZTEXTUREFORMAT_INVALID", kUnhandled},
    {"ZTEXTUREFORMAT_8888ARGB", "PC 32-bit"},
    {"ZTEXTUREFORMAT_8888ABGR", "PS2 32-bit"},
    {"ZTEXTUREFORMAT_1555ARGB", "PC 16-bit"},
    {"ZTEXTUREFORMAT_1555ABGR", "PS2 16-bit"},
    {"ZTEXTUREFORMAT_256PALETTE_8888ARGB", "PC 8-bit"},
    {"ZTEXTUREFORMAT_256PALETTE_1555ABGR", "PS2 8-bit (16-bit palette)"},
    {"ZTEXTUREFORMAT_16PALETTE_8888ARGB", "PC 4-bit"},
    {"ZTEXTUREFORMAT_16PALETTE_1555ABGR", "PS2 4-bit (16-bit palette)"},
    {"ZTEXTUREFORMAT_4444ARGB", "PC 16-bit (internal use only)"},
    {"ZTEXTUREFORMAT_256PALETTE_8888ABGR", "PS2 8-bit (32-bit palette)"},
    {"ZTEXTUREFORMAT_16PALETTE_8888ABGR", "PS2 4-bit (32-bit palette)"},
    {"ZTEXTUREFORMAT_8888ARGB_LINEAR", "Xbox linear 32-bit (internal use only)"},
    {"ZTEXTUREFORMAT_565RGB_LINEAR", "Xbox linear 16-bit (internal use only)"},
    {"ZTEXTUREFORMAT_1555ARGB_LINEAR", "Xbox linear 16-bit (with alpha)"},
    {"ZTEXTUREFORMAT_TILE_8888ARGB", "GameCube 32-bit"},
    {"ZTEXTUREFORMAT_TILE_5A3ARGB", "GameCube 16-bit"},
    {"ZTEXTUREFORMAT_TILE_256PALETTE_RGB565", "GameCube 8-bit (16-bit palette, no alpha)"},
    {"ZTEXTUREFORMAT_TILE_256PALETTE_RGB5A3", "GameCube 8-bit (16-bit palette with alpha)"},
    {"ZTEXTUREFORMAT_TILE_16PALETTE_RGB565", "GameCube 4-bit (16-bit palette, no alpha)"},
    {"ZTEXTUREFORMAT_TILE_16PALETTE_RGB5A3", "GameCube 4-bit (16-bit palette with alpha)"},
    {"ZTEXTUREFORMAT_TILE_S3TC", "GameCube Compressed format"},
    {"ZTEXTUREFORMAT_TILE_I4", "GameCube 4 bit (intensity) (internal use only)"},
    {"ZTEXTUREFORMAT_TILE_565RGB", "GameCube 16-bit (internal use)"},
    {"ZTEXTUREFORMAT_DXT1", kUnhandled},
    {"ZTEXTUREFORMAT_DXT2", kUnhandled},
    {"ZTEXTUREFORMAT_DXT3", kUnhandled},
    {"ZTEXTUREFORMAT_DXT4", kUnhandled},
    {"ZTEXTUREFORMAT_DXT5", kUnhandled},
};
constexpr int32_t kFormatCount = int32_t(sizeof kFormats / sizeof kFormats[0]);

// Pages are laid out with (0, 0) at mid-screen and y growing upward, so these two values are the
// right and top edges. Without settings a 640 x 480 screen is assumed.
float HalfWidth() { return TheGameSettings != nullptr ? float(TheGameSettings->screenWidth) * 0.5f : 320.0f; }
float HalfHeight() { return TheGameSettings != nullptr ? float(TheGameSettings->screenHeight) * 0.5f : 240.0f; }

const char* FileNameOf(const ZResource* r) { return r != nullptr ? zkGetFilenameFromCRC(0, r->nameCRC) : nullptr; }

// Null text is ignored, so callers may pass FileNameOf straight in; a sample without a known name
// just leaves its row blank.
void Print(float x, float y, const char* text, int32_t r, int32_t g, int32_t b) {
  if (TheDebug != nullptr && text != nullptr) TheDebug->Print(x, y, text, r, g, b, nullptr);
}

// The browsers' 2D drawing states, pushed and popped around their pages.
void PushBrowserStates() {
  // The world matrix is set outright and has no pop. Everything pushed below needs its counterpart
  // in PopBrowserStates.
  zdSetWorldMatrixIdentity();
  zdPushProjectionMode(0);
  zdPushRenderState(ZRENDERSTATE_TEXTUREWRAP, 12, 0);
  zdPushRenderState(ZRENDERSTATE_DEPTHTEST, 1, 0);
  zdPushRenderState(ZRENDERSTATE_DEPTHWRITE, 0, 0);
  zdPushRenderState(ZRENDERSTATE_ALPHABLEND, 1, 0);
  zdPushRenderState(ZRENDERSTATE_BLENDMODE, 0, 0);
}

void PopBrowserStates() {
  // Pops run in the reverse order of the pushes; a state added to one function has to be added to
  // the other at the mirrored place.
  zdPopRenderState(ZRENDERSTATE_BLENDMODE);
  zdPopRenderState(ZRENDERSTATE_ALPHABLEND);
  zdPopRenderState(ZRENDERSTATE_DEPTHWRITE);
  zdPopRenderState(ZRENDERSTATE_DEPTHTEST);
  zdPopRenderState(ZRENDERSTATE_TEXTUREWRAP);
  zdPopProjectionMode();
}

// A quad centred at (x, y).
void Quad(ZTexture* texture, float x, float y, float width, float height, int32_t grey, int32_t alpha) {
  // Turns the centre into the left and top edges that DrawRect is given: a 30 x 30 quad at (0, 0)
  // passes -15 and 15.
  if (TheDebug != nullptr)
    TheDebug->DrawRect(x - width * 0.5f, y + height * 0.5f, width, height, grey, grey, grey, alpha, texture);
}

// Walks from the first resource and remembers the one before r, so the cost grows with the list.
// The result is null when r is first, and the last resource when r is null or not in the list.
ZResource* PreviousOf(int type, ZResource* r) {
  ZResource* previous = nullptr;
  for (ZResource* p = zGetNextResource(type, nullptr); p != nullptr && p != r; p = zGetNextResource(type, p))
    previous = p;
  return previous;
}

// A null target matches no resource, so the walk runs to the end and returns the last one, or null
// for an empty list.
ZResource* LastOf(int type) { return PreviousOf(type, nullptr); }

}  // namespace

// Positions count from 1, and 0 means an empty list. With 5 items, a step on from 5 gives 1 and a
// step back from 1 gives 5. A larger step past an end also lands on the opposite end, with no
// remainder carried over.
int32_t BrowserStep(int32_t index, int32_t count, int32_t d) {
  if (count <= 0) return 0;
  index += d;
  if (index < 1) return count;
  if (index > count) return 1;
  return index;
}

// An unknown format gives null here, and DrawTextureDetails then leaves the line out;
// TextureFormatBitDepth always gives a printable text instead.
const char* TextureFormatName(int32_t format) {
  return format >= 0 && format < kFormatCount ? kFormats[format].name : nullptr;
}

const char* TextureFormatBitDepth(int32_t format) {
  return format >= 0 && format < kFormatCount ? kFormats[format].bitDepth : kUnhandled;
}

// ---- Sound-effect browser ----------------------------------------------------

SoundfxBrowserGameState::SoundfxBrowserGameState(const GameStateRequest* request, const char* displayName)
    : GameState(request, displayName) {
  zkPrintf("SoundfxBrowserGameState: opened with %d samples loaded\n", CountSamples());
  Start();
}

// Safe to call repeatedly: it does nothing while no sample is loaded and nothing once started is
// set. The constructor tries first and UpdateManagers tries again, so samples loaded later are
// still picked up.
void SoundfxBrowserGameState::Start() {
  if (started) return;
  ZResource* first = zGetNextResource(ZRESOURCETYPE_SAMP, nullptr);
  if (first == nullptr) return;
  current = first;
  // RenderScene puts the first row at half the screen height minus this, so on a 480-line screen
  // the list begins at 240 - 210 = 30, just above the middle.
  offset = 210.0f;
  index = 1;
  started = 1;
  zkPrintf("SoundfxBrowserGameState: %d samples to browse\n", CountSamples());
}

void SoundfxBrowserGameState::Activate() {
  GameState::Activate();
  char package[] = "general\\mgames1";
  if (ThePackageManager != nullptr) ThePackageManager->RequestPackage(package, 4, 0, 0);
}

// zkCountResources takes a mask with one bit per resource type, hence the shift.
int32_t SoundfxBrowserGameState::CountSamples() { return zkCountResources(1u << ZRESOURCETYPE_SAMP); }

void SoundfxBrowserGameState::UpdateManagers() {
  GameState::UpdateManagers();
  Start();
  // The mask keeps the index within 0 to 3 whatever CurrentController holds.
  const Controller& c = Controllers[CurrentController & 3];
  Navigate(c.Held(kUp), c.Held(kDown), c.Held(kLeft), c.Held(kRight), c.Held(kSelect), c.Held(kCircle), c.left.y,
           FrameTime);
}

void SoundfxBrowserGameState::Navigate(bool up, bool down, bool left, bool right, bool select, bool play,
                                       float stickY, float seconds) {
  // The play button counts with the step channels: otherwise a held button
  // would find the timer reset every frame and play the sample every frame.
  repeat.Update(up || down || left || right || select || play, seconds);
  // Scrolling uses the timer's value directly instead of Step, so the list moves on every frame
  // while the button is held.
  if (up) offset -= repeat.timer;
  if (down) offset += repeat.timer;
  offset += stickY * 4.0f;
  // current and index describe the same sample and must move together. Both wrap the same way:
  // before the first sample, LastOf gives the last one and BrowserStep gives the count. The offset
  // is then recomputed from index, which discards any free scrolling.
  if (repeat.Step(left) && current != nullptr) {
    ZResource* previous = PreviousOf(ZRESOURCETYPE_SAMP, current);
    current = previous != nullptr ? previous : LastOf(ZRESOURCETYPE_SAMP);
    index = BrowserStep(index, CountSamples(), -1);
    offset = SampleListOffset(index);
  }
  if (repeat.Step(right) && current != nullptr) {
    ZResource* next = zGetNextResource(ZRESOURCETYPE_SAMP, current);
    // Asking for the resource after null restarts at the first one, matching BrowserStep's wrap
    // from the count to 1.
    current = next != nullptr ? next : zGetNextResource(ZRESOURCETYPE_SAMP, nullptr);
    index = BrowserStep(index, CountSamples(), +1);
    offset = SampleListOffset(index);
  }
  if (repeat.Step(select)) mode ^= 1;
  if (repeat.Step(play) && current != nullptr) {
    // The sample is requested by its CRC before playing, and a null result means nothing is
    // played.
    auto* sample = reinterpret_cast<ZSample*>(zLoadResourceByCRC(nullptr, current->nameCRC, ZRESOURCETYPE_SAMP,
                                                                   ZRESOURCE_GROUP_ANY));
    if (sample != nullptr) {
      zkPrintf("SoundfxBrowserGameState: playing \"%s\"\n", FileNameOf(current) ? FileNameOf(current) : "?");
      zsPlaySample(sample, 127, 0, 0, 0);
    }
  }
}

void SoundfxBrowserGameState::RenderScene() {
  PushBrowserStates();
  const float hw = HalfWidth(), hh = HalfHeight();
  // The text column starts half a screen height left of centre: at 640 x 480 that is -240, 80
  // units in from the left edge at -320.
  const float x = -hh;
  if (mode == 0) {
    float y = hh - offset;
    for (ZResource* r = zGetNextResource(ZRESOURCETYPE_SAMP, nullptr); r != nullptr;
         r = zGetNextResource(ZRESOURCETYPE_SAMP, r)) {
      // Stops the list above the legend, which sits at -hh + 40. On a 480-line screen rows end at
      // -180 and the legend is at -200.
      if (y < -hh + 60.0f) break;
      if (r == current)
        Print(x, y, FileNameOf(r), 0, 100, 0);
      else
        Print(x, y, FileNameOf(r), 100, 100, 0);
      y -= 30.0f;
    }
  } else if (current != nullptr) {
    // The cast relies on a ZSample beginning with its ZResource.
    const auto* s = reinterpret_cast<const ZSample*>(current);
    float y = hh;
    char line[96];
    // y drops only when a name is printed, so without one the details move up to take its place.
    if (const char* name = FileNameOf(current)) {
      Print(x, y, name, 100, 100, 0);
      y -= 30.0f;
    }
    std::snprintf(line, sizeof line, "Frequency: %d", int32_t(s->rate));
    Print(x, y, line, 100, 100, 0);
    std::snprintf(line, sizeof line, "No of channels: %d", int32_t(s->channels));
    Print(x, y - 30.0f, line, 100, 100, 0);
    Print(x, y - 60.0f, (s->flags & 0x10) != 0 ? "Looping: Y" : "Looping: N", 100, 100, 0);
    Print(x, y - 90.0f, (s->flags & 0x1) != 0 ? "Exclusive: Y" : "Exclusive: N", 100, 100, 0);
    Print(x, y - 120.0f, (s->flags & 0x4) != 0 ? "Group Exclusive: Y" : "Group Exclusive: N", 100, 100, 0);
  }
  const float legendY = -hh + 40.0f;
  auto* buttonA = reinterpret_cast<ZTexture*>(zLoadResource(nullptr, "gc_button_a.tga", ZRESOURCETYPE_TEXR,
                                                            ZRESOURCE_GROUP_ANY));
  auto* buttonB = reinterpret_cast<ZTexture*>(zLoadResource(nullptr, "gc_button_b.tga", ZRESOURCETYPE_TEXR,
                                                            ZRESOURCE_GROUP_ANY));
  Quad(buttonA, -hw * 0.5f, legendY, 30.0f, 30.0f, 127, 127);
  Quad(buttonB, hw * 0.5f, legendY, 30.0f, 30.0f, 127, 127);
  // The label names the mode the button leads to, not the one on show.
  Print(-hw * 0.5f + 30.0f, legendY, mode == 0 ? "Details" : "Browse", 100, 100, 0);
  Print(hw * 0.5f + 30.0f, legendY, "Play", 100, 100, 0);
  // The states are restored before the base class draws, so its scene does not inherit the
  // browser's settings.
  PopBrowserStates();
  GameState::RenderScene();
}

void SoundfxBrowserGameState::BuildDebugMenu() {
  GameState::BuildDebugMenu();
  CDebugMenuGui* gui = TheDebugMenuGui;
  if (gui == nullptr) return;
  // The this pointer given here is the owner that OnMenuItem casts back, so it must be a
  // SoundfxBrowserGameState.
  gui->CreateMenu("soundfxbrowser", &SoundfxBrowserGameState::OnMenuItem, this);
  gui->AddSubMenu("SoundFX Browser", nullptr);
  gui->AddSubMenu("browser mode", "SoundFX Browser");
  gui->AddGroupItem("Browse", 0, "soundfxbrowser", "browser mode", true, true, 0);
  gui->AddGroupItem("Single", 1, "soundfxbrowser", "browser mode", false, true, 0);
}

int32_t SoundfxBrowserGameState::OnMenuItem(ZGuiItem* item, void* owner) {
  if (item == nullptr || owner == nullptr) return 0;
  return static_cast<SoundfxBrowserGameState*>(owner)->HandleMenuItem(item->data);
}

int32_t SoundfxBrowserGameState::HandleMenuItem(int32_t id) {
  // The ids given in BuildDebugMenu are the mode values themselves, so they can be stored as they
  // are; other ids change nothing.
  if (id == 0 || id == 1) mode = id;
  return 0;
}

// ---- Texture browser ---------------------------------------------------------

TextureBrowserGameState::TextureBrowserGameState(const GameStateRequest* request, const char* displayName)
    : GameState(request, displayName) {
  // Null when no texture is loaded; Navigate and RenderScene check for that before using it.
  current = zGetNextResource(ZRESOURCETYPE_TEXR, nullptr);
  zkPrintf("TextureBrowserGameState: %d textures to browse\n", zkCountResources(1u << ZRESOURCETYPE_TEXR));
}

void TextureBrowserGameState::UpdateManagers() {
  GameState::UpdateManagers();
  const Controller& c = Controllers[CurrentController & 3];
  Navigate(c.Held(kUp), c.Held(kDown), c.Held(kLeft), c.Held(kRight), c.Held(kSelect), c.left.y, FrameTime);
}

void TextureBrowserGameState::Navigate(bool up, bool down, bool left, bool right, bool select, float stickY,
                                       float seconds) {
  repeat.Update(up || down || left || right || select, seconds);
  if (mode == 0) {
    // Button scrolling applies to the grid only and shrinks with the tiles: at 50% the same hold
    // moves half as far. The stick below scrolls in both modes.
    if (up) offset -= scale * repeat.timer;
    if (down) offset += scale * repeat.timer;
  }
  offset += stickY * 4.0f;
  if (repeat.Step(left) && current != nullptr) {
    ZResource* previous = PreviousOf(ZRESOURCETYPE_TEXR, current);
    current = previous != nullptr ? previous : LastOf(ZRESOURCETYPE_TEXR);
  }
  if (repeat.Step(right) && current != nullptr) {
    ZResource* next = zGetNextResource(ZRESOURCETYPE_TEXR, current);
    current = next != nullptr ? next : zGetNextResource(ZRESOURCETYPE_TEXR, nullptr);
  }
  if (repeat.Step(select)) mode ^= 1;
}

// Places one tile and returns false once the pen is below the screen, which ends the caller's
// loop. Place must come before the position is read, and Advance after it with the same width.
bool TextureBrowserGameState::DrawTextureTile(ZTexture* texture, TileGridPen* pen) {
  const float hw = HalfWidth(), hh = HalfHeight();
  zdSetTextureFrameAtTime(texture, int32_t(elapsed * 1000.0f));
  // Sizes are cut to whole units: a 33-wide texture at 25% is 8.25 and becomes 8.
  const float width = float(int32_t(float(texture->width) * scale));
  const float height = float(int32_t(float(texture->height) * scale));
  pen->Place(width, height, hw);
  if (pen->y - 0.0f < -hh) return false;
  // A tile wholly above the screen is not drawn, but the pen still advances past it, so the layout
  // does not depend on the scroll position.
  if (pen->y - height <= hh) {
    const float cx = pen->x + width * 0.5f, cy = pen->y - height * 0.5f;
    if (&texture->resource == current) {
      // Maps the sine's -1 to 1 onto an alpha of 0 to 127, which makes the current tile's frame
      // pulse. At elapsed 0 it is 63.
      const int32_t alpha = int32_t((std::sin(5.0f * elapsed) + 1.0f) * 0.5f * 127.0f);
      // The frame is a larger quad drawn before the texture, which then covers its middle: 10
      // units extra leave a border of 5 on each side, against 1 for the other tiles.
      Quad(nullptr, cx, cy, width + 10.0f, height + 10.0f, 127, alpha);
    } else {
      Quad(nullptr, cx, cy, width + 2.0f, height + 2.0f, 127, 127);
    }
    Quad(texture, cx, cy, width, height, 127, 127);
    if (showNames) Print(pen->x, cy, FileNameOf(&texture->resource), 100, 100, 0);
  }
  pen->Advance(width);
  return true;
}

void TextureBrowserGameState::DrawTextureDetails(ZTexture* texture) {
  const float hw = HalfWidth();
  const float width = float(int32_t(float(texture->width) * scale));
  const float height = float(int32_t(float(texture->height) * scale));
  // The picture is centred in the left half of the screen, which leaves room for the text to its
  // right.
  const float cx = -hw * 0.5f;
  Quad(nullptr, cx, 0.0f, width + 2.0f, height + 2.0f, 127, 127);
  Quad(texture, cx, 0.0f, width, height, 127, 127);
  const char* name = FileNameOf(&texture->resource);
  // The picture is already drawn at this point; without a name all the text is left out.
  if (name == nullptr) return;
  const float x = cx + width * 0.5f + 10.0f;
  float y = height * 0.5f;
  char line[128];
  Print(x, y, name, 100, 100, 0);
  std::snprintf(line, sizeof line, "Width: %d", int32_t(width));
  Print(x, y -= 30.0f, line, 100, 100, 0);
  std::snprintf(line, sizeof line, "Height :%d", int32_t(height));
  Print(x, y -= 30.0f, line, 100, 100, 0);
  std::snprintf(line, sizeof line, "No Of Frames: %d", int32_t(texture->frames));
  Print(x, y -= 30.0f, line, 100, 100, 0);
  // Starts below whichever reaches lower, the picture or the text. At height 64 the text ends at
  // 32 - 90 = -58, so this is -88; at height 256 the picture ends at -128, so it is -158.
  float below = std::fmin(-height * 0.5f, y) - 30.0f;
  std::snprintf(line, sizeof line, "Bit Depth: %s", TextureFormatBitDepth(texture->format));
  Print(10.0f - hw, below, line, 100, 100, 0);
  if (const char* format = TextureFormatName(texture->format)) {
    std::snprintf(line, sizeof line, "Txt Fmt: %s", format);
    Print(10.0f - hw, below - 30.0f, line, 100, 100, 0);
  }
}

void TextureBrowserGameState::RenderScene() {
  PushBrowserStates();
  if (mode == 0) {
    TileGridPen pen;
    pen.x = -HalfHeight();
    // A larger offset lifts the grid, bringing later textures into view from below.
    pen.y = HalfHeight() + offset;
    for (ZResource* r = zGetNextResource(ZRESOURCETYPE_TEXR, nullptr); r != nullptr;
         r = zGetNextResource(ZRESOURCETYPE_TEXR, r))
      if (!DrawTextureTile(reinterpret_cast<ZTexture*>(r), &pen)) break;
  } else if (current != nullptr) {
    DrawTextureDetails(reinterpret_cast<ZTexture*>(current));
  }
  PopBrowserStates();
  GameState::RenderScene();
  Print(0.0f, 150.0f, vramMode ? "Vram Mode" : "All Textures Mode", 100, 100, 0);
}

void TextureBrowserGameState::BuildDebugMenu() {
  GameState::BuildDebugMenu();
  CDebugMenuGui* gui = TheDebugMenuGui;
  if (gui == nullptr) return;
  gui->CreateMenu("texturebrowser", &TextureBrowserGameState::OnMenuItem, this);
  gui->AddSubMenu("Texture Browser", nullptr);
  gui->AddSubMenu("Texture Scale", "Texture Browser");
  gui->AddGroupItem("100%", 0, "texturebrowser", "Texture Scale", true, true, 0);
  gui->AddGroupItem("50%", 1, "texturebrowser", "Texture Scale", false, true, 0);
  gui->AddGroupItem("25%", 2, "texturebrowser", "Texture Scale", false, true, 0);
  // This item is handed the address of showNames, and HandleMenuItem ignores its id 3.
  gui->AddTextItem("Show Names", 3, "texturebrowser", "Texture Browser", &showNames);
}

int32_t TextureBrowserGameState::OnMenuItem(ZGuiItem* item, void* owner) {
  if (item == nullptr || owner == nullptr) return 0;
  return static_cast<TextureBrowserGameState*>(owner)->HandleMenuItem(item->data);
}

int32_t TextureBrowserGameState::HandleMenuItem(int32_t id) {
  // Indexed by the menu ids of BuildDebugMenu, so the order must match the items there: id 1 is
  // "50%" and gives 0.5.
  static constexpr float kScales[3] = {1.0f, 0.5f, 0.25f};
  if (id >= 0 && id <= 2) scale = kScales[id];
  return 0;
}

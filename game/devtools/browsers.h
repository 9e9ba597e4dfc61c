// The developer browsers: SoundfxBrowserGameState lists the loaded samples
// (and plays one), TextureBrowserGameState shows the loaded textures as a grid
// or one in detail. Both walk the engine's per-type resource lists.
#pragma once

#include <cstdint>

#include "game/shell/gamestate.h"

struct ZGuiItem;
struct ZResource;
struct ZSample;
struct ZTexture;

// The step timer both browsers share: while a step channel is held it grows by
// the frame time, otherwise it waits at 0.3 s; a held channel steps when the
// timer has reached 0.3 s and starts it again, so a press acts at once and
// holding repeats every 0.3 s.
struct BrowserRepeat {
  static constexpr float kPeriod = 0.3f;
  float timer = kPeriod;
  void Update(bool anyHeld, float seconds) { timer = anyHeld ? timer + seconds : kPeriod; }
  bool Step(bool held) {
    if (!held || timer < kPeriod) return false;
    timer = 0.0f;
    return true;
  }
};

// The 1-based position after a step of d (-1 or +1) in a list of count items,
// wrapping at both ends; and the list offset that shows that position.
int32_t BrowserStep(int32_t index, int32_t count, int32_t d);
inline float SampleListOffset(int32_t index) { return 210.0f - float(index - 1) * 30.0f; }
// The texts of a texture format (any unknown value: "unhandled texture type"
// and no name).
const char* TextureFormatName(int32_t format);
const char* TextureFormatBitDepth(int32_t format);

// The texture grid's pen: tiles flow left to right, a tile that would pass the
// right edge starts a new row 4 units below the tallest tile of the row.
struct TileGridPen {
  float x = 0.0f, y = 0.0f;
  float rowHeight = 0.0f;
  // Places a tile of that size (the screen's half width and left edge); the
  // tile's top-left corner is the pen afterwards; the caller moves on with Advance.
  void Place(float width, float height, float halfWidth) {
    if (x + width > halfWidth) {
      x = -halfWidth;
      y -= rowHeight + 4.0f;
      rowHeight = height;
    } else if (height > rowHeight) {
      rowHeight = height;
    }
  }
  void Advance(float width) { x += width + 4.0f; }
};

class SoundfxBrowserGameState : public GameState {
 public:
  SoundfxBrowserGameState(const GameStateRequest* request, const char* displayName);
  void Activate() override;
  void RenderScene() override;
  void UpdateManagers() override;
  void BuildDebugMenu() override;
  static int32_t CountSamples();
  static int32_t OnMenuItem(ZGuiItem* item, void* owner);
  int32_t HandleMenuItem(int32_t id);
  // The step actions of one frame (the channels' held words and the stick).
  void Navigate(bool up, bool down, bool left, bool right, bool select, bool play, float stickY, float seconds);

  int32_t mode = 0;
  BrowserRepeat repeat;
  ZResource* current = nullptr;
  float offset = 0.0f;
  int32_t started = 0;
  int32_t index = 0;

 private:
  void Start();
};

class TextureBrowserGameState : public GameState {
 public:
  TextureBrowserGameState(const GameStateRequest* request, const char* displayName);
  void RenderScene() override;
  void UpdateManagers() override;
  void BuildDebugMenu() override;
  static int32_t OnMenuItem(ZGuiItem* item, void* owner);
  int32_t HandleMenuItem(int32_t id);
  void Navigate(bool up, bool down, bool left, bool right, bool select, float stickY, float seconds);

  float offset = 0.0f;
  BrowserRepeat repeat;
  float scale = 1.0f;
  int32_t showNames = 0;
  ZResource* current = nullptr;
  int32_t mode = 0;
  int32_t vramMode = 0;

 private:
  // Returns false when the tile lies below the bottom edge (the grid ends).
  bool DrawTextureTile(ZTexture* texture, TileGridPen* pen);
  void DrawTextureDetails(ZTexture* texture);
};

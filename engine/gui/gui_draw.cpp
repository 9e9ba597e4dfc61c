// Debug GUI drawing: the screen lock, primitives in screen pixels (y
// downwards) drawn in the display's 2D view, text and icons in the built-in
// font, menus and sliders.
#include <cstdio>
#include <cstring>
#include <vector>

#include "engine/display/zdisplay.h"
#include "engine/gui/gui_internal.h"
#include "engine/kernel/zkernel.h"

namespace {

// Turns debug GUI shapes, text, menus and sliders into vertices and hands them to the display at
// once. Pixel positions pass through at() into the centred view, and colours through colour() into
// packed values. Built-in text and icons become one point per pixel, gathered by bitmap() and sent
// in one batch. Drawing belongs between zGuiLockScreen and zGuiUnlockScreen, which set and restore
// the view and render states. Menus and sliders use the same primitives and choose their text
// colour by writing zGui.colours[0].
const int32_t kLockStates[4] = {ZRENDERSTATE_DEPTHTEST, ZRENDERSTATE_TEXTUREFILTER, ZRENDERSTATE_ALPHABLEND,
                                ZRENDERSTATE_BLENDMODE};
// Entry i is the value for kLockStates[i]; keep the order equal, and the length equal to
// zGui.savedStates and the loops that use it.
const uint32_t kLockValues[4] = {1, 2, 1, 0};
constexpr int32_t kRow = 14;

// Keeps colour table indices within 0-255, since shade() can leave that range: 240 + 64 gives 304,
// which becomes 255.
int32_t clamp255(int32_t v) { return v < 0 ? 0 : v > 255 ? 255 : v; }

uint32_t colour(int32_t r, int32_t g, int32_t b, int32_t a) {
  return zdColourTableRed[clamp255(r)] | zdColourTableGreen[clamp255(g)] | zdColourTableBlue[clamp255(b)] |
         zdColourTableAlpha[clamp255(a)];
}
uint32_t shade(int32_t r, int32_t g, int32_t b, int32_t offset, int32_t a = 255) {
  return colour(r + offset, g + offset, b + offset, a);
}

// A screen position in the 2D view (centred on the screen, y up), where whole
// numbers are pixel centres.
ZVertex at(float x, float y, uint32_t c) {
  // With half sizes 320 and 240, pixel (0, 0) lands at (-320, 240) and pixel (320, 240) at the
  // origin.
  return ZVertex{x - float(zdDisplayState.halfWidth), float(zdDisplayState.halfHeight) - y, 0.0f, 0, 0, 0, c, 0, 0};
}

void draw(int32_t type, const ZVertex* v, int32_t count) {
  if (count > 0) zdDrawPrimitive(type, v, count, ZFVF_VERTEX);
}

// A line through the centres of the pixels from (x0, y0) to (x1, y1), both drawn.
void line(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t c) {
  // Lines leave out their last pixel: reach one pixel further along.
  const float ex = x1 > x0 ? 1.0f : 0.0f, ey = y1 > y0 ? 1.0f : 0.0f;
  // The extension goes right and down only, so callers pass the left or top end first. A row from
  // 10 to 19 ends at 20, and 19 is the last pixel drawn.
  const ZVertex v[2] = {at(float(x0), float(y0), c), at(float(x1) + ex, float(y1) + ey, c)};
  draw(ZPRIM_LINES, v, 2);
}

// The border lies inside the w x h area. The bottom and right lines come last and so own the
// corners they share with the first two.
void frame(int32_t x, int32_t y, int32_t w, int32_t h, uint32_t topLeft, uint32_t bottomRight) {
  if (w <= 0 || h <= 0) return;
  line(x, y, x + w - 1, y, topLeft);
  line(x, y, x, y + h - 1, topLeft);
  line(x, y + h - 1, x + w - 1, y + h - 1, bottomRight);
  line(x + w - 1, y, x + w - 1, y + h - 1, bottomRight);
}

// The bitmap of a character of the built-in font ('?' for codes outside it).
const ZGuiGlyph& glyphOf(unsigned char c) {
  if (c < 32 || c > 126) c = '?';
  return zGuiFontGlyphs[c - 32];
}

// Appends points without drawing, so a whole string goes out in one call. Alpha is fixed at 255;
// zGui.alpha does not reach these pixels.
void bitmap(const ZGuiGlyph& g, int32_t x, int32_t y, std::vector<ZVertex>& out) {
  const uint32_t fg = colour(zGui.colours[0][0], zGui.colours[0][1], zGui.colours[0][2], 255);
  const uint32_t bg = colour(zGui.colours[1][0], zGui.colours[1][1], zGui.colours[1][2], 255);
  for (int32_t row = 0; row < ZGUI_FONTHEIGHT; ++row)
    for (int32_t col = 0; col < g.width; ++col) {
      const bool on = g.bits[row * g.width + col] == '1';
      if (!on && zGui.transparentText) continue;
      out.push_back(at(float(x + col), float(y + row), on ? fg : bg));
    }
}

// Makes one UTF-16 unit per byte. Without the unsigned cast, a signed char 0xE9 would become
// 0xFFE9 instead of 0x00E9.
std::u16string widen(const char* text) {
  std::u16string s;
  for (const char* p = text; *p; ++p) s.push_back(char16_t(static_cast<unsigned char>(*p)));
  return s;
}

// Text in the current text colour.
void setTextColour(const int32_t rgb[3]) {
  zGui.colours[0][0] = rgb[0];
  zGui.colours[0][1] = rgb[1];
  zGui.colours[0][2] = rgb[2];
}

void drawMenu(ZGuiMenu* menu, int32_t x, int32_t y, int depth);

}  // namespace

int32_t zGuiMeasure(const char* text) {
  int32_t w = 0;
  for (const char* p = text; p && *p; ++p) w += glyphOf(static_cast<unsigned char>(*p)).width;
  return w;
}

void zGuiLockScreen() {
  // Locks do not nest: saving again would overwrite the caller's states with the GUI's own.
  if (zGui.lockCount) return;
  zGui.lockCount = 1;
  zGui.savedProjection = zdViewState.projectionMode;
  zdSetProjectionMode(0, 0);
  zdSetWorldMatrixIdentity();
  zdSetTexture(0, nullptr);
  for (int i = 0; i < 4; ++i) {
    zGui.savedStates[i][0] = zdGetRenderState(kLockStates[i], &zGui.savedStates[i][1]);
    zdSetRenderState(kLockStates[i], kLockValues[i], 0);
  }
  if (!zdDisplayState.inScene && !zdBeginScene()) zkPrintf("zGuiLockScreen: BeginScene() FAILED\n");
}

void zGuiUnlockScreen() {
  // An open scene is ended before the lock is checked, so also without a lock or when it was open
  // before locking.
  if (zdDisplayState.inScene) {
    zdEndScene();
    if (zdDisplayState.inScene) zkPrintf("zGuiUnlockScreen: EndScene() FAILED\n");
  }
  if (!zGui.lockCount) return;
  zGui.lockCount = 0;
  for (int i = 0; i < 4; ++i) zdSetRenderState(kLockStates[i], zGui.savedStates[i][0], zGui.savedStates[i][1]);
  zdSetProjectionMode(zGui.savedProjection, 0);
}

void zGuiDrawRect(int32_t x, int32_t y, int32_t w, int32_t h, int32_t r, int32_t g, int32_t b) {
  if (w <= 0 || h <= 0) return;
  const uint32_t base = colour(r, g, b, zGui.alpha);
  // The edges pass between pixels: exactly w x h pixels are covered.
  const float x0 = float(x) - 0.5f, y0 = float(y) - 0.5f, x1 = x0 + float(w), y1 = y0 + float(h);
  // The top left is 20 lighter and the bottom right 20 darker, which makes a diagonal gradient.
  // With x 10 and w 4 the edges are 9.5 and 13.5, around pixels 10 to 13.
  const ZVertex v[4] = {at(x0, y0, shade(r, g, b, 20, zGui.alpha)), at(x1, y0, base),
                        at(x1, y1, shade(r, g, b, -20, zGui.alpha)), at(x0, y1, base)};
  draw(ZPRIM_TRIFAN, v, 4);
}

void zGuiDrawBevel(int32_t x, int32_t y, int32_t w, int32_t h, int32_t style, int32_t r, int32_t g, int32_t b) {
  const uint32_t light = shade(r, g, b, 64), dark = shade(r, g, b, -64), plain = colour(r, g, b, 255);
  switch (style) {
    case ZGUIBEVEL_RAISED: frame(x, y, w, h, light, dark); break;
    case ZGUIBEVEL_SUNKEN: frame(x, y, w, h, dark, light); break;
    case ZGUIBEVEL_OUTLINE: frame(x, y, w, h, plain, plain); break;
    case ZGUIBEVEL_DOUBLERAISED:
    case ZGUIBEVEL_DOUBLESUNKEN: {
      const bool raised = style == ZGUIBEVEL_DOUBLERAISED;
      frame(x, y, w, h, raised ? light : dark, raised ? dark : light);
      if (w > 2 && h > 2) frame(x + 1, y + 1, w - 2, h - 2, raised ? light : dark, raised ? dark : light);
      break;
    }
    default: break;
  }
}

void zGuiDrawGroove(int32_t x, int32_t y, int32_t length, int32_t r, int32_t g, int32_t b) {
  if (length <= 0) return;
  line(x, y, x + length - 1, y, shade(r, g, b, -32));
  line(x, y + 1, x + length - 1, y + 1, shade(r, g, b, 48));
}

void zGuiDrawVerticalGroove(int32_t x, int32_t y, int32_t length, int32_t r, int32_t g, int32_t b) {
  if (length <= 0) return;
  line(x, y, x, y + length - 1, shade(r, g, b, -32));
  line(x + 1, y, x + 1, y + length - 1, shade(r, g, b, 48));
}

void zGuiDrawIcon(int32_t icon, int32_t x, int32_t y) {
  if (icon < 0 || icon > 3) return;
  std::vector<ZVertex> v;
  bitmap(zGuiIcons[icon], x, y, v);
  draw(ZPRIM_POINTS, v.data(), int32_t(v.size()));
}

void zGuiDrawText(ZFont* font, int32_t x, int32_t y, const char* text) {
  if (!text) return;
  if (font) {
    // A ZFont is placed in the centred view, so x and y are converted as in at(). transparentText
    // is not passed on here.
    std::u16string t = widen(text);
    zdPrintText(font, t.data(), int32_t(t.size()), float(x - zdDisplayState.halfWidth),
                float(zdDisplayState.halfHeight - y), zGui.colours[0][0], zGui.colours[0][1], zGui.colours[0][2],
                255, nullptr, nullptr);
    return;
  }
  std::vector<ZVertex> v;
  for (const char* p = text; *p; ++p) {
    const ZGuiGlyph& g = glyphOf(static_cast<unsigned char>(*p));
    bitmap(g, x, y, v);
    x += g.width;
  }
  draw(ZPRIM_POINTS, v.data(), int32_t(v.size()));
}

int32_t zGuiGetTextWidth(ZFont* font, const char* text) {
  if (!text) return 0;
  if (!font) return zGuiMeasure(text);
  std::u16string t = widen(text);
  float w = 0.0f;
  zdGetTextSize(font, t.data(), int32_t(t.size()), &w, nullptr, nullptr, nullptr);
  return int32_t(w);
}

void zGuiDrawTextCentred(ZFont* font, int32_t x0, int32_t x1, int32_t y, const char* text) {
  // x1 is the last pixel of the range, hence the + 1. For x0 10, x1 49 and width 20 the offset is
  // 20 >> 1 = 10: the text fills 20 to 39, with 10 pixels free on each side.
  zGuiDrawText(font, x0 + ((x1 - zGuiGetTextWidth(font, text) - x0 + 1) >> 1), y, text);
}

void zGuiDrawTextRight(ZFont* font, int32_t x, int32_t y, const char* text) {
  zGuiDrawText(font, x - zGuiGetTextWidth(font, text), y, text);
}

void zGuiDrawMenu(ZGuiMenu* menu, int32_t x, int32_t y) { drawMenu(menu, x, y, 0); }

namespace {

// Works in passes: measure the items, fit the visible window to the screen, draw the box, then the
// rows, and last the open sub-menu by recursion.
void drawMenu(ZGuiMenu* menu, int32_t x, int32_t y, int depth) {
  // The depth limit ends the recursion when menus lead back to each other; the sub != menu test
  // below catches only a direct self-link.
  if (!menu || depth > 16) return;
  const int32_t* frameColour = zGui.colours[ZGUICOLOUR_FRAME];
  int32_t savedText[3] = {zGui.colours[0][0], zGui.colours[0][1], zGui.colours[0][2]};
  const int32_t savedTransparent = zGui.transparentText;
  zGui.transparentText = 1;

  // Items outside the window count too, so the box keeps its width while the list scrolls.
  int32_t widest = 0, rows = 0;
  for (int32_t i = 0; i < menu->count; ++i) {
    if (menu->items[i].flags & ZGUIITEM_HIDDEN) continue;
    ++rows;
    if (menu->items[i].labelWidth > widest) widest = menu->items[i].labelWidth;
  }
  const int32_t w = widest + 28;
  const int32_t screenW = zdDisplayState.screenWidth, screenH = zdDisplayState.screenHeight;
  int32_t first = menu->firstVisible, last = menu->lastVisible;
  // last is exclusive. A window that is empty or passes the end is replaced by the whole list.
  if (last <= first || last > menu->count) {
    first = 0;
    last = menu->count;
  }
  // Keeps 30 pixels free at the bottom. On a 480-pixel screen 40 rows need 564 pixels, so y
  // becomes 0 and fit is (480 - 30 - 0 - 4) / 14 = 31.
  if (screenH > 0 && y + rows * kRow + 4 > screenH - 30) {
    y = screenH - 30 - (rows * kRow + 4);
    if (y < 0) y = 0;
    int32_t fit = (screenH - 30 - y - 4) / kRow;
    if (fit < 1) fit = 1;
    if (last - first > fit) last = first + fit;
    if (last - first < fit) last = first + fit < menu->count ? first + fit : menu->count;
    menu->firstVisible = first;
    menu->lastVisible = last;
  }
  if (screenW > 0 && x + w > screenW) x = screenW - w;

  int32_t shown = 0;
  for (int32_t i = first; i < last; ++i)
    if (!(menu->items[i].flags & ZGUIITEM_HIDDEN)) ++shown;
  zGuiDrawRect(x + 1, y + 1, widest + 26, shown * kRow + 2, frameColour[0], frameColour[1], frameColour[2]);
  zGuiDrawBevel(x, y, w, shown * kRow + 4, ZGUIBEVEL_RAISED, frameColour[0], frameColour[1], frameColour[2]);

  int32_t row = y + 3, selectedRow = y + 3;
  int32_t k = 0;
  for (int32_t i = first; i < last; ++i) {
    ZGuiItem& it = menu->items[i];
    if (it.flags & ZGUIITEM_HIDDEN) continue;
    const bool isFirst = k == 0, isLast = k == shown - 1;
    ++k;
    // The mark takes the place of the row's item, which is not drawn. With a single row shown, the
    // upper mark wins.
    if (isFirst && first > 0) {
      zGuiDrawIcon(ZGUIICON_MOREABOVE, x + (w - 8) / 2, row + 1);
    } else if (isLast && last < menu->count) {
      zGuiDrawIcon(ZGUIICON_MOREBELOW, x + (w - 8) / 2, row + 1);
    } else if (it.flags & ZGUIITEM_SEPARATOR) {
      zGuiDrawGroove(x + 3, row + 6, widest + 22, frameColour[0], frameColour[1], frameColour[2]);
    } else {
      const bool selected = i == menu->selected;
      const int32_t* hl = zGui.colours[ZGUICOLOUR_HIGHLIGHTTEXT];
      if (selected) {
        selectedRow = row;
        const int32_t* bar = zGui.colours[ZGUICOLOUR_HIGHLIGHT];
        zGuiDrawRect(x + 1, row, widest + 26, 15, bar[0], bar[1], bar[2]);
      }
      if (it.flags & ZGUIITEM_DISABLED) {
        // Disabled items get one third of the highlight text colour, or two thirds when selected:
        // 255 becomes 85 or 170.
        const int32_t part = selected ? 2 : 1;
        const int32_t dim[3] = {hl[0] * part / 3, hl[1] * part / 3, hl[2] * part / 3};
        setTextColour(dim);
      } else {
        setTextColour(selected ? hl : zGui.colours[ZGUICOLOUR_MENUTEXT]);
      }
      zGuiDrawText(nullptr, x + 18, row + 1, it.label);
      if (it.flags & ZGUIITEM_TICKED) zGuiDrawIcon(ZGUIICON_TICK, x + 5, row + 1);
      if (it.subMenu) zGuiDrawIcon(ZGUIICON_SUBMENU, x + widest + 18, row + 1);
      if (it.flags & ZGUIITEM_BRACKETED) {
        zGuiDrawText(nullptr, x + 5, row + 1, "[");
        zGuiDrawText(nullptr, x + widest + 18, row + 1, "]");
      }
    }
    row += kRow;
  }
  // Put back before the recursion, so the sub-menu saves the caller's settings, not the last row's
  // colour.
  setTextColour(savedText);
  zGui.transparentText = savedTransparent;

  // The chain of open menus ends at the current one, whose selected sub-menu is not shown. A
  // sub-menu overlaps its parent's box by two pixels and starts level with the selected row.
  if (menu->selected >= 0 && menu->selected < menu->count && menu != zGui.currentMenu) {
    ZGuiMenu* sub = menu->items[menu->selected].subMenu;
    if (sub && sub != menu) drawMenu(sub, x + widest + 26, selectedRow, depth + 1);
  }
}

}  // namespace

void zGuiDrawSlider(ZGuiSlider* s) {
  if (!s) return;
  const int32_t* fc = zGui.colours[ZGUICOLOUR_FRAME];
  zGuiDrawRect(s->x, s->y, s->width, 50, fc[0], fc[1], fc[2]);
  zGuiDrawBevel(s->x, s->y, s->width, 50, s == zGui.currentSlider ? ZGUIBEVEL_SUNKEN : ZGUIBEVEL_RAISED, fc[0],
                fc[1], fc[2]);
  zGuiDrawText(nullptr, s->x + 4, s->y + 4, s->label1);
  zGuiDrawText(nullptr, s->x + 4, s->y + 20, s->label2);
  char value[32];
  float v = 0.0f;
  // type decides how variable is read, so it must match the object pointed to.
  if (s->type == ZGUISLIDER_FLOAT) {
    v = *static_cast<float*>(s->variable);
    std::snprintf(value, sizeof value, "%.2f", double(v));
  } else {
    int64_t i = 0;
    switch (s->type) {
      case ZGUISLIDER_UINT: i = *static_cast<uint32_t*>(s->variable); break;
      case ZGUISLIDER_INT: i = *static_cast<int32_t*>(s->variable); break;
      case ZGUISLIDER_USHORT: i = *static_cast<uint16_t*>(s->variable); break;
      case ZGUISLIDER_SHORT: i = *static_cast<int16_t*>(s->variable); break;
      case ZGUISLIDER_UCHAR: i = *static_cast<uint8_t*>(s->variable); break;
      default: i = *static_cast<int8_t*>(s->variable); break;
    }
    v = float(i);
    std::snprintf(value, sizeof value, "%i", int(i));
  }
  zGuiDrawText(nullptr, s->x + s->width - 50, s->y + 4, value);
  const int32_t track = s->width - 19;
  zGuiDrawRect(s->x + 10, s->y + 40, track, 2, fc[0] - 64, fc[1] - 64, fc[2] - 64);
  const int32_t steps = s->steps > 0 ? s->steps : 1;
  int32_t spacing = track / steps;
  // More steps than pixels give 0, which would leave no marks. With width 200 the track is 181: 10
  // steps give a mark every 18 pixels, 300 steps give 0, raised to 2.
  if (spacing < 2) spacing += 2;
  for (int32_t t = 0; t <= track && spacing > 0; t += spacing)
    zGuiDrawRect(s->x + 10 + t, s->y + 38, 2, 5, fc[0] - 64, fc[1] - 64, fc[2] - 64);
  const float span = s->maximum - s->minimum;
  // An empty range counts as the start. A reversed range works too: 2.5 between minimum 10 and
  // maximum 0 gives -7.5 / -10 = 0.75.
  float along = span != 0.0f ? (v - s->minimum) / span : 0.0f;
  if (along < 0.0f) along = 0.0f;
  if (along > 1.0f) along = 1.0f;
  zGuiDrawIcon(ZGUIICON_MOREBELOW, s->x + 6 + int32_t(along * float(track)), s->y + 31);
}

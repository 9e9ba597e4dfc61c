// Asset kit: a small bitmap font of its own (5 x 7 cells) for writing
// readable names into placeholder textures and for making simple FONT
// resources, so that generated data shows on screen what stands where.
#pragma once

#include "tools/assetkit/font_writer.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace assetkit {

inline constexpr int kLabelGlyphWidth = 5;
inline constexpr int kLabelGlyphHeight = 7;

// True when the font has a glyph for the character (lower case is drawn as
// upper case; characters without one are drawn as a blank).
bool LabelHasGlyph(char c);
// Width in pixels of a text at a scale (each glyph and the gap after it).
int LabelTextWidth(std::string_view text, int scale);
// Writes the text into ARGB texels (row by row, `width` a row) with its top
// left at (x, y); pixels outside the image are skipped.
void DrawLabel(std::vector<std::uint32_t> &texels, int width, int height, int x, int y, std::string_view text,
               std::uint32_t argb, int scale);
// A placeholder texture of the given size: a dark frame and the name written
// across it in lines as wide as fit.
std::vector<std::uint32_t> LabelledTexels(int width, int height, std::string_view name, std::uint32_t background);
// A narrow FONT of the label glyphs at a scale (codes 32-126, white on
// transparent, line height scale x 9).
FontWriter MakeLabelFont(int scale);

} // namespace assetkit

/*
 * Draws text from a built-in pattern table into ARGB texel arrays, and uses that for both
 * placeholder textures and a complete font. Every lookup goes through find, and all text drawing
 * through DrawLabel. LabelledTexels breaks a name into lines and draws them over a framed
 * background. MakeLabelFont draws each code into its own cell of a sheet, notes the cell's
 * rectangle, and hands sheet and rectangles to a FontWriter.
 */
#include "tools/assetkit/label_font.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace assetkit {

namespace {

// Seven rows of five columns each ('#' set), by character.
struct Glyph {
    char c;
    const char *rows[7];
};

// Each string must be exactly five characters long, since DrawLabel indexes the columns without
// looking at the length. Space has no entry and is drawn as a blank.
constexpr Glyph kGlyphs[] = {
    {'A', {" ### ", "#   #", "#   #", "#####", "#   #", "#   #", "#   #"}},
    {'B', {"#### ", "#   #", "#   #", "#### ", "#   #", "#   #", "#### "}},
    {'C', {" ####", "#    ", "#    ", "#    ", "#    ", "#    ", " ####"}},
    {'D', {"#### ", "#   #", "#   #", "#   #", "#   #", "#   #", "#### "}},
    {'E', {"#####", "#    ", "#    ", "#### ", "#    ", "#    ", "#####"}},
    {'F', {"#####", "#    ", "#    ", "#### ", "#    ", "#    ", "#    "}},
    {'G', {" ####", "#    ", "#    ", "#  ##", "#   #", "#   #", " ####"}},
    {'H', {"#   #", "#   #", "#   #", "#####", "#   #", "#   #", "#   #"}},
    {'I', {"#####", "  #  ", "  #  ", "  #  ", "  #  ", "  #  ", "#####"}},
    {'J', {"    #", "    #", "    #", "    #", "#   #", "#   #", " ### "}},
    {'K', {"#   #", "#  # ", "# #  ", "##   ", "# #  ", "#  # ", "#   #"}},
    {'L', {"#    ", "#    ", "#    ", "#    ", "#    ", "#    ", "#####"}},
    {'M', {"#   #", "## ##", "# # #", "#   #", "#   #", "#   #", "#   #"}},
    {'N', {"#   #", "##  #", "# # #", "#  ##", "#   #", "#   #", "#   #"}},
    {'O', {" ### ", "#   #", "#   #", "#   #", "#   #", "#   #", " ### "}},
    {'P', {"#### ", "#   #", "#   #", "#### ", "#    ", "#    ", "#    "}},
    {'Q', {" ### ", "#   #", "#   #", "#   #", "# # #", "#  # ", " ## #"}},
    {'R', {"#### ", "#   #", "#   #", "#### ", "# #  ", "#  # ", "#   #"}},
    {'S', {" ####", "#    ", "#    ", " ### ", "    #", "    #", "#### "}},
    {'T', {"#####", "  #  ", "  #  ", "  #  ", "  #  ", "  #  ", "  #  "}},
    {'U', {"#   #", "#   #", "#   #", "#   #", "#   #", "#   #", " ### "}},
    {'V', {"#   #", "#   #", "#   #", "#   #", "#   #", " # # ", "  #  "}},
    {'W', {"#   #", "#   #", "#   #", "#   #", "# # #", "## ##", "#   #"}},
    {'X', {"#   #", "#   #", " # # ", "  #  ", " # # ", "#   #", "#   #"}},
    {'Y', {"#   #", "#   #", " # # ", "  #  ", "  #  ", "  #  ", "  #  "}},
    {'Z', {"#####", "    #", "   # ", "  #  ", " #   ", "#    ", "#####"}},
    {'0', {" ### ", "#   #", "#  ##", "# # #", "##  #", "#   #", " ### "}},
    {'1', {"  #  ", " ##  ", "  #  ", "  #  ", "  #  ", "  #  ", " ### "}},
    {'2', {" ### ", "#   #", "    #", "   # ", "  #  ", " #   ", "#####"}},
    {'3', {"#### ", "    #", "    #", " ### ", "    #", "    #", "#### "}},
    {'4', {"#   #", "#   #", "#   #", "#####", "    #", "    #", "    #"}},
    {'5', {"#####", "#    ", "#    ", "#### ", "    #", "    #", "#### "}},
    {'6', {" ### ", "#    ", "#    ", "#### ", "#   #", "#   #", " ### "}},
    {'7', {"#####", "    #", "   # ", "  #  ", "  #  ", "  #  ", "  #  "}},
    {'8', {" ### ", "#   #", "#   #", " ### ", "#   #", "#   #", " ### "}},
    {'9', {" ### ", "#   #", "#   #", " ####", "    #", "    #", " ### "}},
    {'.', {"     ", "     ", "     ", "     ", "     ", " ##  ", " ##  "}},
    {',', {"     ", "     ", "     ", "     ", " ##  ", "  #  ", " #   "}},
    {'_', {"     ", "     ", "     ", "     ", "     ", "     ", "#####"}},
    {'-', {"     ", "     ", "     ", "#####", "     ", "     ", "     "}},
    {'/', {"    #", "    #", "   # ", "  #  ", " #   ", "#    ", "#    "}},
    {'\\', {"#    ", "#    ", " #   ", "  #  ", "   # ", "    #", "    #"}},
    {':', {"     ", " ##  ", " ##  ", "     ", " ##  ", " ##  ", "     "}},
    {'!', {"  #  ", "  #  ", "  #  ", "  #  ", "  #  ", "     ", "  #  "}},
    {'?', {" ### ", "#   #", "    #", "   # ", "  #  ", "     ", "  #  "}},
    {'(', {"   # ", "  #  ", " #   ", " #   ", " #   ", "  #  ", "   # "}},
    {')', {" #   ", "  #  ", "   # ", "   # ", "   # ", "  #  ", " #   "}},
    {'\'', {"  #  ", "  #  ", "     ", "     ", "     ", "     ", "     "}},
    {'+', {"     ", "  #  ", "  #  ", "#####", "  #  ", "  #  ", "     "}},
    {'$', {"  #  ", " ####", "# #  ", " ### ", "  # #", "#### ", "  #  "}},
    {'%', {"##  #", "##  #", "   # ", "  #  ", " #   ", "#  ##", "#  ##"}},
};

// The cast to unsigned char is needed because std::toupper is undefined for negative values other
// than EOF, which a signed char can hold. Returns null when no pattern matches.
const Glyph *find(char c) {
    const char u = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (const Glyph &g : kGlyphs)
        if (g.c == u) return &g;
    return nullptr;
}

} // namespace

bool LabelHasGlyph(char c) { return find(c) != nullptr; }

// The gap after the last glyph counts too: three characters at scale 2 give 3 * 6 * 2 = 36.
int LabelTextWidth(std::string_view text, int scale) {
    return static_cast<int>(text.size()) * (kLabelGlyphWidth + 1) * scale;
}

void DrawLabel(std::vector<std::uint32_t> &texels, int width, int height, int x, int y, std::string_view text,
               std::uint32_t argb, int scale) {
    for (char c : text) {
        if (const Glyph *g = find(c)) {
            for (int row = 0; row < kLabelGlyphHeight; ++row)
                for (int col = 0; col < kLabelGlyphWidth; ++col) {
                    if (g->rows[row][col] != '#') continue;
                    // Each set pattern cell becomes a scale x scale block. At scale 2 with the
                    // text at (10, 20), column 3 of row 1 fills x 16-17 and y 22-23.
                    for (int sy = 0; sy < scale; ++sy)
                        for (int sx = 0; sx < scale; ++sx) {
                            const int px = x + col * scale + sx, py = y + row * scale + sy;
                            // Tested per texel, so a label that is partly outside still shows its
                            // visible part.
                            if (px >= 0 && py >= 0 && px < width && py < height)
                                texels[static_cast<std::size_t>(py) * static_cast<std::size_t>(width) +
                                       static_cast<std::size_t>(px)] = argb;
                        }
                }
        }
        // Advances for characters without a pattern as well, so the text keeps its spacing and
        // agrees with LabelTextWidth.
        x += (kLabelGlyphWidth + 1) * scale;
    }
}

std::vector<std::uint32_t> LabelledTexels(int width, int height, std::string_view name, std::uint32_t background) {
    std::vector<std::uint32_t> texels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), background);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (x == 0 || y == 0 || x == width - 1 || y == height - 1)
                texels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)] =
                    0xFF202020u;
    // As many characters a line as fit, lines as long as there is room.
    const int perLine = std::max(1, (width - 2) / (kLabelGlyphWidth + 1));
    int y = 2;
    // A line is drawn only if its seven rows end above the bottom frame row. A 64 x 64 image takes
    // (64 - 2) / 6 = 10 characters a line and 7 lines, at y = 2, 11 and so on to 56; the rest of a
    // longer name is cut. The minimum of one character a line keeps start moving in very narrow
    // images.
    for (std::size_t start = 0; start < name.size() && y + kLabelGlyphHeight <= height - 1;
         start += static_cast<std::size_t>(perLine), y += kLabelGlyphHeight + 2)
        DrawLabel(texels, width, height, 2, y, name.substr(start, static_cast<std::size_t>(perLine)), 0xFFFFFFFFu, 1);
    return texels;
}

FontWriter MakeLabelFont(int scale) {
    const int cellW = (kLabelGlyphWidth + 1) * scale, cellH = (kLabelGlyphHeight + 2) * scale;
    // Cells stand two transparent texels apart: a glyph's rectangle ends
    // where its cell ends, and a filtered sample on that edge would otherwise
    // take in the first column of the next glyph (a thin bar after D, E, K).
    constexpr int kGap = 2;
    const int pitchX = cellW + kGap;
    constexpr int kColumns = 16, kRows = 6;  // codes 32-127
    // Both sides grow to the next power of two: scale 1 needs 16 * 8 = 128 by 6 * 9 = 54 and gets
    // 128 x 64.
    int texW = 1, texH = 1;
    while (texW < kColumns * pitchX) texW <<= 1;
    while (texH < kRows * cellH) texH <<= 1;
    // The transparent texels are white too, so filtering at a glyph's edge changes only the alpha
    // and does not darken the colour.
    std::vector<std::uint32_t> texels(static_cast<std::size_t>(texW) * static_cast<std::size_t>(texH), 0x00FFFFFFu);
    TexrWriter texture(texW, texH, kTexr8888ARGB);
    std::vector<FontGlyph> glyphs;
    for (int code = 32; code < 127; ++code) {
        // For 'A', code 65, cell is 33, which is column 1 of row 2; at scale 1 its corner is (8,
        // 18).
        const int cell = code - 32, cx = (cell % kColumns) * pitchX, cy = (cell / kColumns) * cellH;
        const char text[2] = {static_cast<char>(code), 0};
        // Starting one scaled row down leaves an empty row above and below the seven glyph rows in
        // the cell of nine.
        DrawLabel(texels, texW, texH, cx, cy + scale, text, 0xFFFFFFFFu, scale);
        glyphs.push_back(FontGlyph{cx, cy, cellW, cellH});
    }
    // The frame must be added before the font is constructed, because FontWriter takes the texture
    // by value.
    texture.AddFrame(0, texels);
    FontWriter font(false, static_cast<float>(cellH), texture);
    // Characters without a pattern still get a full-width blank cell, so they take up space. Codes
    // 127-255 are not set, and Build writes them with width 0.
    for (int code = 32; code < 127; ++code) font.SetGlyph(static_cast<std::uint32_t>(code), glyphs[code - 32]);
    return font;
}

} // namespace assetkit

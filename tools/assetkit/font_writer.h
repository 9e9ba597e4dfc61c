// Asset kit: writer of "FONT" bitmap fonts.
//
// A font file is a 48-byte header (32 bytes kept for the resource header,
// the font type, the offset of the embedded TEXR image, the line height as a
// float, the glyph count of a wide font), the glyph table, then the TEXR
// image of the glyph texture. A narrow font (type 0) has a record for every
// code 32-255 (x, y, width, height as signed 16-bit; width 0 = absent); a
// wide font (type 1) a list sorted by code (code, x, y as 16-bit, width and
// height as bytes).
#pragma once

#include "tools/assetkit/assetkit.h"
#include "tools/assetkit/package_writer.h"
#include "tools/assetkit/texr_writer.h"

#include <map>
#include <string_view>

namespace assetkit {

struct FontGlyph {
    std::int32_t x = 0, y = 0, width = 0, height = 0;
};

class FontWriter {
public:
    // wide: the sorted-list form that takes any UTF-16 code.
    FontWriter(bool wide, float lineHeight, TexrWriter texture);

    // Sets the glyph of a code (a narrow font takes 32-255 only; false else).
    bool SetGlyph(std::uint32_t code, FontGlyph glyph);
    Bytes Build() const;

private:
    bool wide_;
    float lineHeight_;
    TexrWriter texture_;
    std::map<std::uint32_t, FontGlyph> glyphs_;
};

// Adds a font to a package under `name`, tagged "FONT".
bool AddFont(PackageWriter &package, std::string_view name, const FontWriter &font);

} // namespace assetkit

/*
 * Collects glyph rectangles by code and serialises them with their texture into one font image.
 * SetGlyph fills a sorted map, Build turns it into a table and appends the texture, and AddFont
 * hands the result to a package.
 */
#include "tools/assetkit/font_writer.h"

namespace assetkit {

FontWriter::FontWriter(bool wide, float lineHeight, TexrWriter texture)
    : wide_(wide), lineHeight_(lineHeight), texture_(std::move(texture)) {}

bool FontWriter::SetGlyph(std::uint32_t code, FontGlyph glyph) {
    // Setting a code again replaces its glyph.
    if (wide_ ? code > 0xFFFF : (code < 32 || code > 255)) return false;
    glyphs_[code] = glyph;
    return true;
}

Bytes FontWriter::Build() const {
    ByteWriter w;
    w.Zeros(32);
    w.I32(wide_ ? 1 : 0);
    const std::size_t offsetAt = w.Size();
    w.U32(0);
    w.F32(lineHeight_);
    w.I32(wide_ ? std::int32_t(glyphs_.size()) : 0);
    if (wide_) {
        for (const auto &[code, g] : glyphs_) {
            w.U16(std::uint16_t(code));
            w.U16(std::uint16_t(g.x));
            w.U16(std::uint16_t(g.y));
            w.U8(std::uint8_t(g.width));
            w.U8(std::uint8_t(g.height));
        }
    } else {
        for (std::uint32_t code = 32; code <= 255; ++code) {
            const auto it = glyphs_.find(code);
            const FontGlyph g = it == glyphs_.end() ? FontGlyph{} : it->second;
            w.U16(std::uint16_t(g.x));
            w.U16(std::uint16_t(g.y));
            w.U16(std::uint16_t(g.width));
            w.U16(std::uint16_t(g.height));
        }
    }
    // Patched last because the table length varies: a narrow font gives 48 + 224 * 8 = 1840, a
    // wide one with 3 glyphs 48 + 24 = 72.
    w.PatchU32(offsetAt, std::uint32_t(w.Size()));
    w.Raw(texture_.Build());
    return w.Take();
}

bool AddFont(PackageWriter &package, std::string_view name, const FontWriter &font) {
    return package.AddFile(name, font.Build(), {Tag("FONT")});
}

} // namespace assetkit

/*
 * Builds light matrix images: the dense and octree builders turn their cells into bytes, and
 * BuildLightMatrix puts the header in front without checking the cell count against the
 * dimensions.
 */
#include "tools/assetkit/ltmx_writer.h"

namespace assetkit {

Bytes BuildLightMatrix(std::int32_t type, std::int32_t sx, std::int32_t sy, std::int32_t sz,
                       const Bytes &cells) {
    ByteWriter w;
    w.Zeros(32);
    w.I32(type);
    w.I32(sx);
    w.I32(sy);
    w.I32(sz);
    w.U32(0);
    w.Raw(cells);
    return w.Take();
}

Bytes BuildDenseLightMatrix(std::int32_t sx, std::int32_t sy, std::int32_t sz,
                            const std::vector<std::uint32_t> &cells, bool rgb565) {
    ByteWriter c;
    for (std::uint32_t v : cells) {
        if (rgb565) {
            c.U16(std::uint16_t(v));
        } else {
            // Red is stored first, so 0x00112233 gives 11 22 33 and the top byte is dropped.
            c.U8(std::uint8_t(v >> 16));
            c.U8(std::uint8_t(v >> 8));
            c.U8(std::uint8_t(v));
        }
    }
    // Type 5 is the dense flag 1 plus the RGB565 flag 4.
    return BuildLightMatrix(rgb565 ? 5 : 1, sx, sy, sz, c.Data());
}

Bytes BuildOctreeLightMatrix(std::int32_t side, const std::vector<std::int32_t> &entries) {
    ByteWriter c;
    for (std::int32_t e : entries) c.I32(e);
    return BuildLightMatrix(2, side, side, side, c.Data());
}

bool AddLightMatrix(PackageWriter &package, std::string_view name, Bytes matrix) {
    return package.AddFile(name, std::move(matrix), {Tag("LTMX")});
}

} // namespace assetkit

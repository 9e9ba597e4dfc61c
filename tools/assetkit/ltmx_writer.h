// Asset kit: writer of "LTMX" light matrices.
//
// A light matrix is a 52-byte header (32 bytes kept for the resource header,
// the type flags, the cell counts along x, y and z, a data word the loader
// fills) and the cells: a dense grid (flag 1) of 24-bit RGB cells, or RGB565
// cells with flag 4 too, x fastest, then z, then y; or an octree (flag 2) of
// signed 32-bit entries, a leaf 0x00RRGGBB or, with bit 31 set, the index
// of its first of eight children.
#pragma once

#include "tools/assetkit/assetkit.h"
#include "tools/assetkit/package_writer.h"

#include <string_view>
#include <vector>

namespace assetkit {

// A dense grid of 24-bit colours (0x00RRGGBB, x fastest, then z, then y) or,
// with `rgb565`, of 16-bit values given as they are stored.
Bytes BuildDenseLightMatrix(std::int32_t sx, std::int32_t sy, std::int32_t sz,
                            const std::vector<std::uint32_t> &cells, bool rgb565);
// An octree over a cube of `side` cells from its entries.
Bytes BuildOctreeLightMatrix(std::int32_t side, const std::vector<std::int32_t> &entries);
// Any type word with raw cell bytes (for malformed fixtures).
Bytes BuildLightMatrix(std::int32_t type, std::int32_t sx, std::int32_t sy, std::int32_t sz,
                       const Bytes &cells);

// Adds a light matrix to a package under `name`, tagged "LTMX".
bool AddLightMatrix(PackageWriter &package, std::string_view name, Bytes matrix);

} // namespace assetkit

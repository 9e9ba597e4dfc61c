// Asset kit: writer of "LIPS" lip-sync data.
//
// A lip-sync file is a 48-byte header (32 bytes kept for the resource header,
// the frame count, the flags, 8 bytes not read) and one mouth-shape byte per
// 1/60 s; with flag 0x04 a second table follows, one value per frame, or
// with flag 0x08 one value and 8 extra bytes per frame.
#pragma once

#include "tools/assetkit/assetkit.h"
#include "tools/assetkit/package_writer.h"

#include <array>
#include <string_view>
#include <vector>

namespace assetkit {

struct LipSyncDesc {
    std::vector<std::uint8_t> shapes;                    // one per frame
    std::vector<std::uint8_t> values;                    // empty, or one per frame
    std::vector<std::array<std::uint8_t, 8>> extras;     // empty, or one per frame (needs values)
};

// The file image of the description; flags follow from the tables given.
Bytes BuildLipSync(const LipSyncDesc &desc);
// Any header words with raw tables (for malformed fixtures).
Bytes BuildRawLipSync(std::uint32_t frameCount, std::uint32_t flags, const Bytes &tables);

// Adds lip-sync data to a package under `name`, tagged "LIPS".
bool AddLipSync(PackageWriter &package, std::string_view name, Bytes data);

} // namespace assetkit

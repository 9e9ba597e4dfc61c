// Asset kit: writer of "SPLA" splash screens.
//
// A splash file is 180 bytes: 32 bytes kept for the resource header, the
// image width and height, the tile width and height (unsigned 32-bit), the
// tile count (signed, at most 16), 16 name CRCs of the tiles' texture files
// (row by row from the top, left to right) and 16 words the engine fills with
// the tiles' textures when it loads the file (zero as stored).
#pragma once

#include "tools/assetkit/assetkit.h"
#include "tools/assetkit/package_writer.h"

#include <string>
#include <string_view>
#include <vector>

namespace assetkit {

inline constexpr std::size_t kSplashFileSize = 180;
inline constexpr int kSplashMaxTiles = 16;

struct SplashDesc {
    std::uint32_t imageWidth = 0;
    std::uint32_t imageHeight = 0;
    std::uint32_t tileWidth = 0;
    std::uint32_t tileHeight = 0;
    // Names of the tiles' texture files as the engine asks for them.
    std::vector<std::string> tiles;
    // When set, written as the count in place of the number of names (for
    // damaged files in tests).
    bool countOverride = false;
    std::int32_t count = 0;
};

// The file; tiles past the 16th are left out.
Bytes BuildSplash(const SplashDesc &splash);
// Adds the file to a package under its name, tagged "SPLA". False on a duplicate.
bool AddSplash(PackageWriter &package, std::string_view name, const SplashDesc &splash);

} // namespace assetkit

/*
 * Lays a splash description out as a SPLA file whose size doesn't depend on the tile count, then
 * stores it in a package.
 */
#include "tools/assetkit/splash_writer.h"

namespace assetkit {

Bytes BuildSplash(const SplashDesc &splash) {
    ByteWriter w;
    w.Zeros(32);
    w.U32(splash.imageWidth);
    w.U32(splash.imageHeight);
    w.U32(splash.tileWidth);
    w.U32(splash.tileHeight);
    const std::size_t tiles = splash.tiles.size() < kSplashMaxTiles ? splash.tiles.size() : kSplashMaxTiles;
    w.I32(splash.countOverride ? splash.count : static_cast<std::int32_t>(tiles));
    // Unused slots are written as 0: three names give three CRCs and 13 zeros, so the 16 words
    // behind stay in place.
    for (std::size_t i = 0; i < kSplashMaxTiles; ++i)
        w.U32(i < tiles ? StringCRC(splash.tiles[i]) : 0);
    w.Zeros(4 * kSplashMaxTiles);
    return w.Take();
}

bool AddSplash(PackageWriter &package, std::string_view name, const SplashDesc &splash) {
    return package.AddFile(name, BuildSplash(splash), {Tag("SPLA")});
}

} // namespace assetkit

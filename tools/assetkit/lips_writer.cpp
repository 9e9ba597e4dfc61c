/*
 * Builds lip-sync images: BuildLipSync derives the flags and tables from a description, and
 * BuildRawLipSync puts the header in front.
 */
#include "tools/assetkit/lips_writer.h"

namespace assetkit {

Bytes BuildRawLipSync(std::uint32_t frameCount, std::uint32_t flags, const Bytes &tables) {
    ByteWriter w;
    w.Zeros(32);
    w.U32(frameCount);
    w.U32(flags);
    w.Zeros(8);
    w.Raw(tables);
    return w.Take();
}

Bytes BuildLipSync(const LipSyncDesc &desc) {
    const std::size_t frames = desc.shapes.size();
    std::uint32_t flags = 0;
    ByteWriter t;
    t.Raw(desc.shapes);
    if (!desc.values.empty()) {
        flags |= 0x04;
        // Extras are written only alongside values; without values they are dropped.
        if (!desc.extras.empty()) flags |= 0x08;
        for (std::size_t f = 0; f < frames; ++f) {
            // Frames past the end of a shorter table get 0, so the table always matches the frame
            // count.
            t.U8(f < desc.values.size() ? desc.values[f] : 0);
            if (flags & 0x08) {
                for (int i = 0; i < 8; ++i) t.U8(f < desc.extras.size() ? desc.extras[f][i] : 0);
            }
        }
    }
    return BuildRawLipSync(std::uint32_t(frames), flags, t.Data());
}

bool AddLipSync(PackageWriter &package, std::string_view name, Bytes data) {
    return package.AddFile(name, std::move(data), {Tag("LIPS")});
}

} // namespace assetkit

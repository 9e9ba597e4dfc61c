// Asset kit: writer of ".pc" package files.
//
// A package is a 320-byte header, an index of 32-byte entries sorted by the
// unsigned name CRC, a tag table (each file's run of four-character type
// tags) and an optional filename table, followed by the files' data. Every
// section and every file starts on a multiple of the alignment unit, so the
// same file serves both ways the engine uses a package: opened (index read,
// files read on demand) and loaded whole into memory and used in place.
// The data lies in the order the files were added, which is the order the
// engine loads resources from an opened package.
#pragma once

#include "tools/assetkit/assetkit.h"

#include <string>
#include <string_view>
#include <vector>

namespace assetkit {

inline constexpr std::size_t kPackageHeaderSize = 320;
inline constexpr std::size_t kPackageEntrySize = 32;

// Header flag: the sound-bank loader copies each bank out of a resident
// package into a block of its own.
inline constexpr std::uint32_t kPackageFlagCopySoundBanks = 0x2;

// Where Build() put each part, in bytes from the start of the file; tests
// use it to damage a package on purpose.
struct PackageLayout {
    std::uint32_t indexOffset = 0;
    std::uint32_t tagTableOffset = 0;    // 0 when there is no tag table
    std::uint32_t tagTableWords = 0;
    std::uint32_t filenameTableOffset = 0; // 0 when there is no filename table
    std::uint32_t filenameTableLength = 0;
    std::vector<std::uint32_t> dataOffsets; // per file, in the order added
    std::vector<std::uint32_t> sortedCRCs;  // the index order
    std::size_t size = 0;
};

class PackageWriter {
public:
    // `id`: the package identifier (bits 0-30; bit 31 is always written 0).
    // `alignment`: the unit every offset is counted in; at least 16 so that
    // files used in place stay aligned.
    explicit PackageWriter(std::uint32_t id, std::uint32_t alignment = 64);

    std::uint32_t Id() const { return id_; }
    std::uint32_t Alignment() const { return alignment_; }
    // Header flags word (bit 0 must stay 0; see kPackageFlagCopySoundBanks).
    void SetFlags(std::uint32_t flags) { flags_ = flags & ~1u; }
    // With false no filename table is written (default: written).
    void SetFilenameTable(bool on) { names_ = on; }

    // Adds a file under its name as the engine asks for it, extension
    // included ("textures\\wall.tex"); the name is hashed exactly as written.
    // False when a file of the same CRC is in the package already.
    bool AddFile(std::string_view name, Bytes data, std::vector<std::uint32_t> tags = {});
    // Adds a file known only by its CRC (it gets an empty name in the table).
    bool AddFileByCRC(std::uint32_t crc, Bytes data, std::vector<std::uint32_t> tags = {});
    // Adds a nested package as the file `name` + ".pc".
    bool AddPackage(std::string_view nameWithoutExtension, const PackageWriter &child);

    std::size_t FileCount() const { return files_.size(); }

    // The whole package file.
    Bytes Build(PackageLayout *layout = nullptr) const;
    // Builds and writes the package; false when the file cannot be written.
    bool Write(const std::string &path, PackageLayout *layout = nullptr) const;

private:
    struct File {
        std::string name;
        bool named = false;
        std::uint32_t crc = 0;
        Bytes data;
        std::vector<std::uint32_t> tags;
    };
    bool Add(File file);

    std::uint32_t id_;
    std::uint32_t alignment_;
    std::uint32_t flags_ = 0;
    bool names_ = true;
    std::vector<File> files_;
};

} // namespace assetkit

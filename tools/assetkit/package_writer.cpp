// Asset kit: writer of ".pc" package files.
#include "tools/assetkit/package_writer.h"

#include <algorithm>
#include <numeric>

namespace assetkit {

// The top bit of the id is cleared, and an alignment below 16 is raised to 16, so the divisions by
// it in Build cannot be by zero.
PackageWriter::PackageWriter(std::uint32_t id, std::uint32_t alignment)
    : id_(id & 0x7FFFFFFFu), alignment_(std::max<std::uint32_t>(alignment, 16)) {}

// Refuses a file whose CRC is already present and leaves the package unchanged. Names are compared
// by CRC alone, so the CRCs in the index are unique.
bool PackageWriter::Add(File file) {
    for (const File &f : files_)
        if (f.crc == file.crc) return false;
    files_.push_back(std::move(file));
    return true;
}

bool PackageWriter::AddFile(std::string_view name, Bytes data, std::vector<std::uint32_t> tags) {
    File f;
    f.name = std::string(name);
    f.named = true;
    f.crc = StringCRC(name);
    f.data = std::move(data);
    f.tags = std::move(tags);
    return Add(std::move(f));
}

bool PackageWriter::AddFileByCRC(std::uint32_t crc, Bytes data, std::vector<std::uint32_t> tags) {
    File f;
    f.crc = crc;
    f.data = std::move(data);
    f.tags = std::move(tags);
    return Add(std::move(f));
}

bool PackageWriter::AddPackage(std::string_view nameWithoutExtension, const PackageWriter &child) {
    std::string name(nameWithoutExtension);
    name += ".pc";
    // The child is built at once and stored as plain data, so files added to it later do not
    // appear here.
    return AddFile(name, child.Build());
}

// Lays the package out in order: header, index, tags, names, data. Header and index are reserved
// as zeros first and patched at the end, when the offsets are known.
Bytes PackageWriter::Build(PackageLayout *layout) const {
    const std::uint32_t unit = alignment_;
    const std::size_t count = files_.size();

    // The index is sorted by unsigned CRC; data stays in the order added.
    std::vector<std::size_t> order(count);
    std::iota(order.begin(), order.end(), std::size_t{0});
    // The sort moves positions, not files. As Add keeps the CRCs unique, the order has no ties.
    std::sort(order.begin(), order.end(),
              [&](std::size_t a, std::size_t b) { return files_[a].crc < files_[b].crc; });

    // Tag table: each file's run of tags, in index order.
    std::vector<std::uint32_t> tagWords;
    std::vector<std::uint32_t> tagOffset(count, 0);
    for (std::size_t k : order) {
        // A byte offset within the tag table: if the first two files in index order have 2 and 1
        // tags, they get 0 and 8. The array is indexed by file, not by index position.
        tagOffset[k] = static_cast<std::uint32_t>(tagWords.size() * 4);
        tagWords.insert(tagWords.end(), files_[k].tags.begin(), files_[k].tags.end());
    }

    // Filename table: the names, zero-terminated, in index order. Files added
    // by CRC alone share one empty name at the end.
    ByteWriter names;
    std::vector<std::uint32_t> nameOffset(count, 0);
    bool anyUnnamed = false;
    for (std::size_t k : order) {
        if (!files_[k].named) {
            anyUnnamed = true;
            continue;
        }
        nameOffset[k] = static_cast<std::uint32_t>(names.Size());
        names.CString(files_[k].name);
    }
    if (anyUnnamed) {
        const auto empty = static_cast<std::uint32_t>(names.Size());
        names.U8(0);
        for (std::size_t k = 0; k < count; ++k)
            if (!files_[k].named) nameOffset[k] = empty;
    }
    const bool writeNames = names_ && count > 0;

    ByteWriter out;
    out.Zeros(kPackageHeaderSize);
    out.Align(unit);

    const auto indexOffset = static_cast<std::uint32_t>(out.Size());
    out.Zeros(count * kPackageEntrySize);
    out.Align(unit);

    // Stays 0 when there are no tags, in which case the table is left out.
    std::uint32_t tagTableOffset = 0;
    if (!tagWords.empty()) {
        tagTableOffset = static_cast<std::uint32_t>(out.Size());
        for (std::uint32_t w : tagWords) out.U32(w);
        out.Align(unit);
    }

    std::uint32_t nameTableOffset = 0;
    if (writeNames) {
        nameTableOffset = static_cast<std::uint32_t>(out.Size());
        out.Raw(names.Data());
        out.Align(unit);
    }

    std::vector<std::uint32_t> dataOffset(count, 0);
    for (std::size_t k = 0; k < count; ++k) {
        dataOffset[k] = static_cast<std::uint32_t>(out.Size());
        out.Raw(files_[k].data);
        out.Align(unit);
    }

    // Header.
    out.PatchU32(0, id_);
    out.PatchU32(4, unit);
    out.PatchU32(8, flags_);
    out.PatchU32(12, static_cast<std::uint32_t>(count));
    // Table positions are stored in units of the alignment. Each section starts right after an
    // Align, so the division loses nothing: offset 64 with a unit of 16 is stored as 4.
    out.PatchU32(16, indexOffset / unit);
    out.PatchU32(20, tagTableOffset / unit);
    out.PatchU32(28, static_cast<std::uint32_t>(tagWords.size()));
    out.PatchU32(40, nameTableOffset / unit);
    out.PatchU32(44, writeNames ? static_cast<std::uint32_t>(names.Size()) : 0);

    // Index.
    for (std::size_t i = 0; i < count; ++i) {
        // Entry i describes file order[i], while the offset arrays are indexed by the file itself.
        const std::size_t k = order[i];
        const std::size_t e = indexOffset + i * kPackageEntrySize;
        out.PatchU32(e + 0, dataOffset[k] / unit);
        out.PatchU32(e + 4, files_[k].crc);
        // The size in bytes without the padding that follows the data.
        out.PatchU32(e + 8, static_cast<std::uint32_t>(files_[k].data.size()));
        // Name and tag offsets are bytes from the start of their tables, unlike the data offset,
        // which is in units from the start of the package.
        out.PatchU32(e + 12, writeNames ? nameOffset[k] : 0);
        out.PatchU32(e + 16, static_cast<std::uint32_t>(files_[k].tags.size()));
        out.PatchU32(e + 20, files_[k].tags.empty() ? 0 : tagOffset[k]);
    }

    if (layout) {
        layout->indexOffset = indexOffset;
        layout->tagTableOffset = tagTableOffset;
        layout->tagTableWords = static_cast<std::uint32_t>(tagWords.size());
        layout->filenameTableOffset = nameTableOffset;
        layout->filenameTableLength = writeNames ? static_cast<std::uint32_t>(names.Size()) : 0;
        // These offsets are in bytes and in the order the files were added, whereas sortedCRCs
        // follows the index; the two lists do not pair up by position.
        layout->dataOffsets = dataOffset;
        layout->sortedCRCs.clear();
        for (std::size_t k : order) layout->sortedCRCs.push_back(files_[k].crc);
        layout->size = out.Size();
    }
    return out.Take();
}

bool PackageWriter::Write(const std::string &path, PackageLayout *layout) const {
    return WriteWholeFile(path, Build(layout));
}

} // namespace assetkit

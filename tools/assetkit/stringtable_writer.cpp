// Asset kit: writer of "STAB" string tables.
#include "tools/assetkit/stringtable_writer.h"

namespace assetkit {

void StringTableWriter::Add(std::string_view identifier, std::u16string_view text, std::string_view sample) {
    AddByCRC(StringCRC(identifier), text, sample);
}

void StringTableWriter::AddUtf8(std::string_view identifier, std::string_view utf8Text, std::string_view sample) {
    Add(identifier, Utf8ToUtf16(utf8Text), sample);
}

// The other two adders end here, so this is the one place where entries are stored. Text and name
// are copied, and the caller's buffers may go away before Build runs. Nothing looks for a repeated
// CRC.
void StringTableWriter::AddByCRC(std::uint32_t identifierCRC, std::u16string_view text, std::string_view sample,
                                 std::uint32_t unusedWord) {
    entries_.push_back(Entry{identifierCRC, unusedWord, std::u16string(text), std::string(sample)});
}

Bytes StringTableWriter::Build() const {
    const std::size_t n = entries_.size();
    ByteWriter out;
    out.Zeros(32);                               // resource header, filled by the engine
    out.U32(0);                                  // entry table word, set at load
    out.I32(static_cast<std::int32_t>(n));       // entry count
    out.U32(0);                                  // flags: not prepared
    out.U32(0);                                  // hash word, set at load
    const std::size_t entriesAt = out.Size();
    // The entries come before the texts, but their offsets are known only once the texts are
    // written, so zeros hold the space and the last loop patches it. With two entries the table
    // fills bytes 48 to 79 and the first text starts at 80.
    out.Zeros(n * kStringEntrySize);

    // Texts first (UTF-16 stays 2-byte aligned), then the sample names.
    std::vector<std::uint32_t> textAt(n), sampleAt(n, 0);
    for (std::size_t i = 0; i < n; ++i) {
        textAt[i] = static_cast<std::uint32_t>(out.Size());
        out.WideString(entries_[i].text);
    }
    for (std::size_t i = 0; i < n; ++i) {
        // An entry without a sample keeps the 0 from sampleAt's start value. No real name can have
        // offset 0, as the header lies there.
        if (entries_[i].sample.empty()) continue;
        sampleAt[i] = static_cast<std::uint32_t>(out.Size());
        out.CString(entries_[i].sample);
    }
    out.Align(4);

    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t e = entriesAt + i * kStringEntrySize;
        out.PatchU32(e + 0, textAt[i]);
        out.PatchU32(e + 4, entries_[i].unused);
        out.PatchU32(e + 8, sampleAt[i]);
        out.PatchU32(e + 12, entries_[i].crc);
    }
    return out.Take();
}

// The language goes straight in as an index, so it must be in range; AddStringTables checks it
// before calling.
std::string StringTableFileName(std::string_view name, int language) {
    std::string s(name);
    s += '.';
    s += kLanguageCodes[language];
    return s;
}

bool AddStringTables(PackageWriter &package, std::string_view name,
                     const std::map<int, StringTableWriter> &languages) {
    // The map yields languages in ascending index. The first bad index or refused file ends the
    // loop, after the tables before it were added.
    for (const auto &[language, table] : languages) {
        if (language < 0 || language >= kLanguageCount) return false;
        if (!package.AddFile(StringTableFileName(name, language), table.Build(), {Tag("STAB")}))
            return false;
    }
    return true;
}

} // namespace assetkit

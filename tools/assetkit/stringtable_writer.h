// Asset kit: writer of "STAB" string tables.
//
// A string table is one file per language: a 32-byte resource header
// (reserved, zero in the file), the entry-table word, the entry count, a
// flags word (0 as stored), the hash word, then 16-byte entries (text offset,
// an unused word, sample-name offset or 0, identifier CRC) and behind them
// the UTF-16 texts and 8-bit sample names the entries point at. Offsets
// count from the first byte of the file.
#pragma once

#include "tools/assetkit/assetkit.h"
#include "tools/assetkit/package_writer.h"

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace assetkit {

inline constexpr std::size_t kStringTableHeaderSize = 48;
inline constexpr std::size_t kStringEntrySize = 16;

class StringTableWriter {
public:
    // Adds an entry: identifier name (hashed exactly as written), its text,
    // and the name of the sample that speaks it (empty: none). Entries keep
    // the order they were added in.
    void Add(std::string_view identifier, std::u16string_view text, std::string_view sample = {});
    // The same with UTF-8 text converted to UTF-16.
    void AddUtf8(std::string_view identifier, std::string_view utf8Text, std::string_view sample = {});
    // An entry known only by its identifier CRC.
    void AddByCRC(std::uint32_t identifierCRC, std::u16string_view text, std::string_view sample = {},
                  std::uint32_t unusedWord = 0);

    std::size_t Count() const { return entries_.size(); }
    Bytes Build() const;

private:
    struct Entry {
        std::uint32_t crc;
        std::uint32_t unused;
        std::u16string text;
        std::string sample;
    };
    std::vector<Entry> entries_;
};

// The file name of a table in a language: name + "." + code ("menu.uk").
std::string StringTableFileName(std::string_view name, int language);

// Adds the table of each given language (index 0-17) to a package under its
// language file name, tagged "STAB". False on a duplicate or a bad index.
bool AddStringTables(PackageWriter &package, std::string_view name,
                     const std::map<int, StringTableWriter> &languages);

} // namespace assetkit

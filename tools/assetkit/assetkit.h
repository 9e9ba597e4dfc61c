// Asset kit: shared helpers of the file writers.
//
// Everything here is independent of the engine: the kit computes its own name
// hashes (the same CRC-32 the engine uses: polynomial 0x04C11DB7, not
// reflected, initial value 0, no final XOR) and writes little-endian bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace assetkit {

using Bytes = std::vector<std::uint8_t>;

// CRC of a buffer continued from `crc`; the engine's zkUpdateCRC.
std::uint32_t UpdateCRC(const void *data, std::size_t size, std::uint32_t crc);
// CRC of a name exactly as written (case and backslashes kept); zkStringCRC.
std::uint32_t StringCRC(std::string_view text);
// CRC with 'A'..'Z' folded to lower case; zkStringCRCNoCase.
std::uint32_t StringCRCNoCase(std::string_view text);

// A four-character type tag as the engine stores it: the first character in
// the lowest byte ("TEXR" -> 'T' | 'E' << 8 | ...). Shorter text is padded
// with blanks, so Tag("SET") == Tag("SET ").
std::uint32_t Tag(std::string_view fourcc);
// The text of a tag word (four characters).
std::string TagText(std::uint32_t tag);

// The resource type tags, in type-number order (0-16).
inline constexpr const char *kResourceTags[17] = {
    "TEXR", "ACTR", "SAMP", "FONT", "STAB", "SPLA", "SET ", "CMES", "ASTR",
    "LIPS", "TMSH", "TWRL", "SBNK", "SPAT", "LTMX", "SIMD", "SUBT"};

// Language codes that suffix string-table names, by language index 0-17.
inline constexpr int kLanguageCount = 18;
inline constexpr const char *kLanguageCodes[kLanguageCount] = {
    "uk", "f", "d", "e", "it", "nl", "sw", "fin", "n",
    "dk", "us", "jp", "pg", "br", "kr", "ch", "th", "hw"};

// Little-endian byte builder used by every writer of the kit.
class ByteWriter {
public:
    std::size_t Size() const { return bytes_.size(); }
    const Bytes &Data() const { return bytes_; }
    Bytes Take() { return std::move(bytes_); }

    void U8(std::uint8_t v) { bytes_.push_back(v); }
    void U16(std::uint16_t v);
    void U32(std::uint32_t v);
    void I32(std::int32_t v) { U32(static_cast<std::uint32_t>(v)); }
    void F32(float v);
    void Raw(const void *data, std::size_t size);
    void Raw(const Bytes &data) { Raw(data.data(), data.size()); }
    void Zeros(std::size_t count) { bytes_.resize(bytes_.size() + count, 0); }
    // Zero-terminated 8-bit text.
    void CString(std::string_view text);
    // Zero-terminated UTF-16 text.
    void WideString(std::u16string_view text);
    // Pads with zeros to the next multiple of `unit` (unit 0 or 1: nothing).
    void Align(std::size_t unit);

    // Overwrites bytes already written.
    void PatchU32(std::size_t offset, std::uint32_t v);
    void PatchU16(std::size_t offset, std::uint16_t v);

private:
    Bytes bytes_;
};

// Reads a little-endian 32-bit word from a byte buffer (no bounds check).
inline std::uint32_t ReadU32(const std::uint8_t *p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
}
void WriteU32(std::uint8_t *p, std::uint32_t v);

// Converts UTF-8 text to UTF-16 (malformed sequences become U+FFFD).
std::u16string Utf8ToUtf16(std::string_view text);

// Writes a whole buffer to a file; false when it cannot be written.
bool WriteWholeFile(const std::string &path, const Bytes &data);
// Reads a whole file; false when it cannot be read.
bool ReadWholeFile(const std::string &path, Bytes &out);

} // namespace assetkit

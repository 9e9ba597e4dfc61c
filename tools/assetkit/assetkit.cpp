// Asset kit: name hashes, tags and the little-endian byte builder.
#include "tools/assetkit/assetkit.h"

#include <cstdio>
#include <cstring>

namespace assetkit {

namespace {

// Entry i is the remainder left after shifting byte i, placed in the top eight bits, through eight
// steps of the polynomial. Entry 1, for example, is 0x04C11DB7: its single bit reaches the top
// after seven shifts and the eighth brings in the polynomial.
struct CRCTable {
    std::uint32_t entry[256];
    CRCTable() {
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t c = i << 24;
            for (int bit = 0; bit < 8; ++bit)
                c = (c & 0x80000000u) ? (c << 1) ^ 0x04C11DB7u : (c << 1);
            entry[i] = c;
        }
    }
};

// The table is built on the first call, so hashing also works during the start-up of other static
// objects.
const CRCTable &Table() {
    static const CRCTable table;
    return table;
}

// The byte is combined with the top of the CRC, as the polynomial is not reflected. From a CRC of
// 0 the byte 0x01 gives 0x04C11DB7.
inline std::uint32_t Step(std::uint32_t crc, std::uint8_t b) {
    return Table().entry[(b ^ (crc >> 24)) & 0xFF] ^ (crc << 8);
}

} // namespace

// Feeding a buffer in pieces, with each result passed on as the next crc, gives the same value as
// one call over the whole.
std::uint32_t UpdateCRC(const void *data, std::size_t size, std::uint32_t crc) {
    const auto *p = static_cast<const std::uint8_t *>(data);
    for (std::size_t i = 0; i < size; ++i) crc = Step(crc, p[i]);
    return crc;
}

std::uint32_t StringCRC(std::string_view text) { return UpdateCRC(text.data(), text.size(), 0); }

std::uint32_t StringCRCNoCase(std::string_view text) {
    std::uint32_t crc = 0;
    for (char ch : text) {
        auto b = static_cast<std::uint8_t>(ch);
        // Only ASCII capitals are folded; bytes of 0x80 and above are hashed as they are, whatever
        // the locale.
        if (b >= 'A' && b <= 'Z') b = static_cast<std::uint8_t>(b + ('a' - 'A'));
        crc = Step(crc, b);
    }
    return crc;
}

std::uint32_t Tag(std::string_view fourcc) {
    std::uint32_t tag = 0;
    for (int i = 0; i < 4; ++i) {
        // Characters after the fourth are ignored.
        std::uint8_t c = i < static_cast<int>(fourcc.size()) ? static_cast<std::uint8_t>(fourcc[i]) : ' ';
        tag |= std::uint32_t(c) << (8 * i);
    }
    return tag;
}

std::string TagText(std::uint32_t tag) {
    std::string s(4, ' ');
    for (int i = 0; i < 4; ++i) s[i] = static_cast<char>((tag >> (8 * i)) & 0xFF);
    return s;
}

void ByteWriter::U16(std::uint16_t v) {
    bytes_.push_back(static_cast<std::uint8_t>(v));
    bytes_.push_back(static_cast<std::uint8_t>(v >> 8));
}

void ByteWriter::U32(std::uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes_.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// Copying the bits keeps the exact float pattern, and going through U32 fixes the byte order
// whatever the host's.
void ByteWriter::F32(float v) {
    std::uint32_t bits;
    static_assert(sizeof bits == sizeof v);
    std::memcpy(&bits, &v, sizeof bits);
    U32(bits);
}

void ByteWriter::Raw(const void *data, std::size_t size) {
    const auto *p = static_cast<const std::uint8_t *>(data);
    bytes_.insert(bytes_.end(), p, p + size);
}

void ByteWriter::CString(std::string_view text) {
    Raw(text.data(), text.size());
    U8(0);
}

void ByteWriter::WideString(std::u16string_view text) {
    for (char16_t c : text) U16(static_cast<std::uint16_t>(c));
    U16(0);
}

void ByteWriter::Align(std::size_t unit) {
    // With 10 bytes written and a unit of 8, the remainder is 2 and 6 zeros follow. The first test
    // also keeps a unit of 0 out of the modulo.
    if (unit > 1 && bytes_.size() % unit) Zeros(unit - bytes_.size() % unit);
}

void ByteWriter::PatchU32(std::size_t offset, std::uint32_t v) {
    (void)bytes_.at(offset + 3); // throws when the word lies outside what was written
    WriteU32(&bytes_[offset], v);
}

void ByteWriter::PatchU16(std::size_t offset, std::uint16_t v) {
    // The high byte goes first because at() checks the larger offset: a word outside the written
    // bytes throws before anything changes.
    bytes_.at(offset + 1) = static_cast<std::uint8_t>(v >> 8);
    bytes_[offset] = static_cast<std::uint8_t>(v);
}

void WriteU32(std::uint8_t *p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// Decodes one sequence per round. A rejected one gives a single U+FFFD and moves on by one byte
// only, so the bytes after it are tried afresh: ED A0 80, an encoded surrogate, gives three
// U+FFFD.
std::u16string Utf8ToUtf16(std::string_view text) {
    std::u16string out;
    std::size_t i = 0;
    const std::size_t n = text.size();
    auto byte = [&](std::size_t k) { return static_cast<std::uint8_t>(text[k]); };
    while (i < n) {
        std::uint32_t cp;
        std::size_t len;
        std::uint8_t b = byte(i);
        if (b < 0x80) { cp = b; len = 1; }
        else if ((b & 0xE0) == 0xC0) { cp = b & 0x1F; len = 2; }
        else if ((b & 0xF0) == 0xE0) { cp = b & 0x0F; len = 3; }
        else if ((b & 0xF8) == 0xF0) { cp = b & 0x07; len = 4; }
        else { out.push_back(u'\xFFFD'); ++i; continue; }
        // A sequence cut off by the end of the text fails here, before its missing bytes could be
        // read.
        bool ok = i + len <= n;
        for (std::size_t k = 1; ok && k < len; ++k) {
            if ((byte(i + k) & 0xC0) != 0x80) ok = false;
            else cp = (cp << 6) | (byte(i + k) & 0x3F);
        }
        if (!ok || cp > 0x10FFFF || (cp >= 0xD800 && cp < 0xE000)) {
            out.push_back(u'\xFFFD');
            ++i;
            continue;
        }
        if (cp >= 0x10000) {
            // U+1F600 becomes 0xF600 here, whose upper ten bits give 0xD83D and lower ten 0xDE00.
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
        i += len;
    }
    return out;
}

bool WriteWholeFile(const std::string &path, const Bytes &data) {
    std::FILE *f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    // The buffer is written as one item, so a short write returns 0. An empty buffer would also
    // return 0, hence the separate test.
    bool ok = data.empty() || std::fwrite(data.data(), data.size(), 1, f) == 1;
    // fclose stands on the left so that it runs even after a failed write; it also reports errors
    // that appear only when buffered data is flushed.
    ok = (std::fclose(f) == 0) && ok;
    return ok;
}

// If the file cannot be opened, out keeps its old content; after a read error it holds the bytes
// read up to then.
bool ReadWholeFile(const std::string &path, Bytes &out) {
    std::FILE *f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    out.clear();
    std::uint8_t buf[65536];
    std::size_t got;
    while ((got = std::fread(buf, 1, sizeof buf, f)) > 0) out.insert(out.end(), buf, buf + got);
    // fread returns 0 both at the end and on an error, so the error flag decides, and it must be
    // read before the file is closed.
    bool ok = !std::ferror(f);
    std::fclose(f);
    return ok;
}

} // namespace assetkit

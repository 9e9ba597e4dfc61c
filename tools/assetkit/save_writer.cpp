/*
 * Builds save files by prefixing the body with two 32-bit words, the second normally the body's
 * own CRC.
 */
#include "tools/assetkit/save_writer.h"

namespace assetkit {

Bytes SaveFile(const Bytes &body) {
    return SaveFileWithHeader(kSaveWord, UpdateCRC(body.data(), body.size(), 0), body);
}

Bytes SaveFileWithHeader(std::uint32_t word, std::uint32_t crc, const Bytes &body) {
    ByteWriter out;
    out.U32(word);
    out.U32(crc);
    out.Raw(body);
    return out.Take();
}

} // namespace assetkit

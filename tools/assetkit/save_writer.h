// Asset kit: writer of save files.
//
// A save file is an 8-byte header (the 32-bit value 4, then the CRC of the
// body, continued from 0) and the game's payload as the body.
#pragma once

#include "tools/assetkit/assetkit.h"

namespace assetkit {

inline constexpr std::size_t kSaveHeaderSize = 8;
inline constexpr std::uint32_t kSaveWord = 4;

// The save file of a payload.
Bytes SaveFile(const Bytes &body);
// A save file with the header words given (damaged files for tests).
Bytes SaveFileWithHeader(std::uint32_t word, std::uint32_t crc, const Bytes &body);

} // namespace assetkit

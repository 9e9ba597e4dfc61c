// Asset kit: writer of the configuration file "QW2Config.cfg".
//
// 124 bytes: the CRC of the 120-byte record (continued from 0), then the
// record: display adapter identifier (16 bytes), width, height, width plus
// height, colour depth, Z depth, antialiasing, shadows, shadow detail (int32
// each), sound device identifier (16 bytes), sound disabled (int32), the 12
// key-binding codes (uint32) and the language index (int32).
#pragma once

#include <array>

#include "tools/assetkit/assetkit.h"

namespace assetkit {

inline constexpr std::size_t kConfigRecordSize = 120;
inline constexpr std::size_t kConfigFileSize = 124;
inline constexpr const char *kConfigFileName = "QW2Config.cfg";

// The values of the record; the initial values are the launcher's defaults
// for an English (other countries) install.
struct ConfigValues {
    std::array<std::uint8_t, 16> adapter{};  // identifier bytes as stored
    std::int32_t width = 640;
    std::int32_t height = 480;
    std::int32_t colourDepth = 32;
    std::int32_t zDepth = 32;
    std::int32_t antialiasing = 0;
    std::int32_t shadows = 1;
    std::int32_t shadowDetail = 0;
    std::array<std::uint8_t, 16> soundDevice{};
    std::int32_t soundDisabled = 0;
    std::array<std::uint32_t, 12> keyBindings{0x81000411u, 0x8100041Fu, 0x8100041Eu, 0x81000420u,
                                              0x8200040Du, 0x81000413u, 0x8100042Au, 0x81000410u,
                                              0x81000439u, 0x8200040Eu, 0x01008A01u, 0x01008A01u};
    std::int32_t languageIndex = 10;
};

// The 120 record bytes (width plus height is computed).
Bytes ConfigRecord(const ConfigValues &values);
// The whole file.
Bytes ConfigFile(const ConfigValues &values);
// The file with the CRC word given (damaged files for tests).
Bytes ConfigFileWithCRC(std::uint32_t crc, const ConfigValues &values);

} // namespace assetkit

/*
 * Serialises the settings in a fixed order and puts a checksum in front; ConfigFile builds the
 * record once to compute the CRC, and ConfigFileWithCRC builds it again for the body.
 */
#include "tools/assetkit/config_writer.h"

#include <initializer_list>

namespace assetkit {

Bytes ConfigRecord(const ConfigValues &v) {
    ByteWriter w;
    w.Raw(v.adapter.data(), v.adapter.size());
    // The third number is derived: the defaults 640 and 480 store 1120.
    for (std::int32_t x : {v.width, v.height, v.width + v.height, v.colourDepth, v.zDepth, v.antialiasing,
                           v.shadows, v.shadowDetail})
        w.I32(x);
    w.Raw(v.soundDevice.data(), v.soundDevice.size());
    w.I32(v.soundDisabled);
    for (std::uint32_t k : v.keyBindings) w.U32(k);
    w.I32(v.languageIndex);
    return w.Take();
}

Bytes ConfigFileWithCRC(std::uint32_t crc, const ConfigValues &values) {
    ByteWriter w;
    w.U32(crc);
    w.Raw(ConfigRecord(values));
    return w.Take();
}

Bytes ConfigFile(const ConfigValues &values) {
    const Bytes record = ConfigRecord(values);
    return ConfigFileWithCRC(UpdateCRC(record.data(), record.size(), 0), values);
}

} // namespace assetkit

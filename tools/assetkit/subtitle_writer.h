// Asset kit: writer of "SUBT" subtitle files.
//
// A subtitle file is 32 bytes kept for the resource header, the entry count
// (signed 32-bit), then 20-byte entries in ascending start time: start time
// and duration (32-bit floats, milliseconds), a colour as red, green, blue,
// alpha bytes (alpha 0: the entry has no colour of its own), and the offsets
// from the file's start of two zero-terminated 8-bit texts (0 = none). The
// texts follow the entries.
#pragma once

#include "tools/assetkit/assetkit.h"
#include "tools/assetkit/package_writer.h"

#include <string>
#include <string_view>
#include <vector>

namespace assetkit {

inline constexpr std::size_t kSubtitleHeaderSize = 36;
inline constexpr std::size_t kSubtitleEntrySize = 20;

struct SubtitleColour {
    std::uint8_t red = 0, green = 0, blue = 0, alpha = 0;
};

class SubtitleWriter {
public:
    // Adds an entry; an empty text is written as offset 0 (none).
    void Add(float startMs, float durationMs, SubtitleColour colour, std::string_view text1,
             std::string_view text2 = {});
    std::size_t Count() const { return entries_.size(); }
    Bytes Build() const;

private:
    struct Entry {
        float start, duration;
        SubtitleColour colour;
        std::string text1, text2;
    };
    std::vector<Entry> entries_;
};

// Adds the file to a package under its name, tagged "SUBT". False on a duplicate.
bool AddSubtitles(PackageWriter &package, std::string_view name, const SubtitleWriter &subtitles);

} // namespace assetkit

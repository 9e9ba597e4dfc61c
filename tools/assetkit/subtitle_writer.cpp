/*
 * Collects subtitles in memory and writes them as one SUBT file in a single forward pass. Build
 * works out each text's offset while it writes the entries, then writes the texts in the same
 * order. Entries are stored as added, without sorting, so the caller must add them by ascending
 * start time.
 */
#include "tools/assetkit/subtitle_writer.h"

namespace assetkit {

void SubtitleWriter::Add(float startMs, float durationMs, SubtitleColour colour,
                         std::string_view text1, std::string_view text2) {
    entries_.push_back({startMs, durationMs, colour, std::string(text1), std::string(text2)});
}

Bytes SubtitleWriter::Build() const {
    ByteWriter w;
    w.Zeros(32);
    w.I32(static_cast<std::int32_t>(entries_.size()));
    std::uint32_t textOffset =
        static_cast<std::uint32_t>(kSubtitleHeaderSize + kSubtitleEntrySize * entries_.size());
    // Hands out the next free offset and moves on by the length plus the end zero: with two
    // entries, "Hi" gets 76 and the next text 79.
    auto place = [&](const std::string &text) -> std::uint32_t {
        if (text.empty()) return 0;
        const std::uint32_t at = textOffset;
        textOffset += static_cast<std::uint32_t>(text.size() + 1);
        return at;
    };
    for (const Entry &e : entries_) {
        w.F32(e.start);
        w.F32(e.duration);
        w.U8(e.colour.red);
        w.U8(e.colour.green);
        w.U8(e.colour.blue);
        w.U8(e.colour.alpha);
        w.U32(place(e.text1));
        w.U32(place(e.text2));
    }
    // Must visit and skip texts just as the place calls did, or the offsets would point at the
    // wrong bytes.
    for (const Entry &e : entries_) {
        if (!e.text1.empty()) w.CString(e.text1);
        if (!e.text2.empty()) w.CString(e.text2);
    }
    return w.Take();
}

bool AddSubtitles(PackageWriter &package, std::string_view name, const SubtitleWriter &subtitles) {
    return package.AddFile(name, subtitles.Build(), {Tag("SUBT")});
}

} // namespace assetkit

// Asset kit: SAMP and SBNK writers.
#include "tools/assetkit/sound_writer.h"

namespace assetkit {

// The pcm bytes follow a 32-byte header unchanged, and the frame count is written as given, so the
// caller must make it match the data.
Bytes BuildSample(const SampleDesc &desc) {
    ByteWriter w;
    w.I32(desc.frames);
    w.U32(desc.rate);
    w.U16(desc.bits);
    w.U16(desc.channels);
    w.U32(desc.flags);
    w.Zeros(16);
    w.Raw(desc.pcm);
    return w.Take();
}

Bytes BuildSample16(const std::vector<std::int16_t> &samples, std::uint16_t channels, std::uint32_t rate,
                    std::uint32_t flags) {
    SampleDesc desc;
    // Zero channels count as one, which also keeps the division below valid. 4410 samples in 2
    // channels give 2205 frames; samples short of a whole frame are written but not counted.
    desc.channels = channels ? channels : 1;
    desc.frames = static_cast<std::int32_t>(samples.size() / desc.channels);
    desc.rate = rate;
    desc.bits = 16;
    desc.flags = flags;
    ByteWriter pcm;
    for (std::int16_t s : samples) pcm.U16(static_cast<std::uint16_t>(s));
    desc.pcm = pcm.Take();
    return BuildSample(desc);
}

namespace {

// Appends an envelope and its breakpoint list; returns the envelope's offset.
std::uint32_t WriteEnvelope(ByteWriter &w, const EnvelopeDesc &e) {
    // The record takes 20 bytes and its breakpoints, 8 bytes each, follow directly; without them
    // the list offset stays 0. The count is one byte, so at most 255 breakpoints can be described.
    w.Align(4);
    auto at = static_cast<std::uint32_t>(w.Size());
    w.F32(e.rate);
    w.F32(e.depth);
    w.U32(0);  // breakpoint list, patched below
    w.F32(e.delayMs);
    w.U16(e.flags);
    w.U8(static_cast<std::uint8_t>(e.breakpoints.size()));
    w.U8(0);
    if (!e.breakpoints.empty()) {
        auto list = static_cast<std::uint32_t>(w.Size());
        for (const auto &[pos, value] : e.breakpoints) {
            w.F32(pos);
            w.F32(value);
        }
        w.PatchU32(at + 8, list);
    }
    return at;
}

} // namespace

// Works in two passes: first the header and all sound records back to back, then each sound's
// layers or tracks with what they refer to. Offsets count from the start of the bank and are
// patched in once the target's place is known.
Bytes BuildBank(const std::vector<BankSoundDesc> &sounds, std::uint16_t group, BankLayout *layout) {
    ByteWriter w;
    w.Zeros(4);
    w.U16(group);
    w.Zeros(26);
    w.U32(0);  // total size, patched at the end
    w.U32(static_cast<std::uint32_t>(sounds.size()));
    w.Zeros(8);
    w.U32(sounds.empty() ? 0 : static_cast<std::uint32_t>(kSbnkHeaderSize));
    w.Zeros(12);

    BankLayout out;
    for (const BankSoundDesc &s : sounds) {
        out.soundOffsets.push_back(static_cast<std::uint32_t>(w.Size()));
        w.Zeros(12);
        w.U32(s.nameCRC);
        w.Zeros(16);
        w.U16(0);  // play count
        w.U16(s.sequence ? 1 : 0);
        w.U32(0);  // table offset, patched below
        w.U32(static_cast<std::uint32_t>(s.sequence ? s.tracks.size() : s.layers.size()));
        w.U32(s.flags);
        w.U16(s.exclusivity);
        w.U16(s.priority);
    }

    for (std::size_t i = 0; i < sounds.size(); ++i) {
        const BankSoundDesc &s = sounds[i];
        w.Align(4);
        auto table = static_cast<std::uint32_t>(w.Size());
        out.tableOffsets.push_back(table);
        // The table offset sits 36 bytes into the 48-byte sound record. A sound without layers or
        // tracks gets 0 there, though the layout still lists the place its table would take.
        w.PatchU32(out.soundOffsets[i] + 36, (s.sequence ? s.tracks.empty() : s.layers.empty()) ? 0 : table);
        if (!s.sequence) {
            // The whole layer table is reserved before any envelope is written, because envelopes
            // are appended at the end and would otherwise split the records apart.
            w.Zeros(kSbnkLayerSize * s.layers.size());
            for (std::size_t l = 0; l < s.layers.size(); ++l) {
                const LayerDesc &L = s.layers[l];
                std::size_t at = table + l * kSbnkLayerSize;
                // An offset left at 0 marks an envelope the layer does not have.
                std::uint32_t env[3] = {0, 0, 0};
                if (L.hasVolumeEnvelope) env[0] = WriteEnvelope(w, L.volumeEnvelope);
                if (L.hasPitchEnvelope) env[1] = WriteEnvelope(w, L.pitchEnvelope);
                if (L.hasPanEnvelope) env[2] = WriteEnvelope(w, L.panEnvelope);
                // The record is built apart because its slot already lies behind the write
                // position, then copied over word by word. Its fields add up to 40 bytes and must
                // keep matching kSbnkLayerSize, since the copy reads that many.
                ByteWriter rec;
                rec.U32(L.sampleCRC);
                rec.U32(env[0]);
                rec.U32(env[1]);
                rec.U32(env[2]);
                rec.U16(static_cast<std::uint16_t>(L.volume));
                rec.U16(static_cast<std::uint16_t>(L.pitch));
                rec.U16(static_cast<std::uint16_t>(L.pan));
                rec.U16(L.flags);
                rec.U8(L.randomVolume);
                rec.U8(L.randomPitch);
                rec.U8(L.randomPan);
                rec.U8(L.volumeSign);
                rec.U8(L.pitchSign);
                rec.U8(L.panSign);
                rec.U16(static_cast<std::uint16_t>(L.envelopePitchRange));
                rec.U32(0);
                rec.U32(L.baseFrequency);
                for (std::size_t b = 0; b < kSbnkLayerSize; b += 4)
                    w.PatchU32(at + b, ReadU32(rec.Data().data() + b));
            }
        } else {
            // The same scheme goes one level deeper: the track table, then for each track its
            // event table, then the entries of each event in turn.
            w.Zeros(kSbnkTrackSize * s.tracks.size());
            for (std::size_t t = 0; t < s.tracks.size(); ++t) {
                const TrackDesc &T = s.tracks[t];
                std::size_t at = table + t * kSbnkTrackSize;
                w.Align(4);
                auto events = static_cast<std::uint32_t>(w.Size());
                w.Zeros(kSbnkEventSize * T.events.size());
                for (std::size_t e = 0; e < T.events.size(); ++e) {
                    const EventDesc &E = T.events[e];
                    w.Align(4);
                    auto entries = static_cast<std::uint32_t>(w.Size());
                    // Entries vary in size, 8 bytes plus 4 per choice, so a reader has to step
                    // through them in order; 3 choices make 20 bytes.
                    for (const EntryDesc &n : E.entries) {
                        w.F32(n.timeMs);
                        w.U16(static_cast<std::uint16_t>(n.silenceWeight));
                        w.U16(static_cast<std::uint16_t>(n.choices.size()));
                        for (std::uint32_t c : n.choices) w.U32(c);
                    }
                    std::size_t ev = events + e * kSbnkEventSize;
                    w.PatchU32(ev + 0, 0);
                    w.PatchU32(ev + 4, static_cast<std::uint32_t>(E.entries.size()));
                    w.PatchU32(ev + 8, E.entries.empty() ? 0 : entries);
                    // Floats go through a small writer to get their bit pattern, because patching
                    // takes integers; the delays land at 12 and 16 of the event.
                    float f[2] = {E.minDelayMs, E.maxDelayMs};
                    for (int k = 0; k < 2; ++k) {
                        ByteWriter fw;
                        fw.F32(f[k]);
                        w.PatchU32(ev + 12 + 4 * k, ReadU32(fw.Data().data()));
                    }
                }
                ByteWriter st;
                st.F32(T.startMs);
                w.PatchU32(at + 0, T.events.empty() ? 0 : events);
                w.PatchU32(at + 4, static_cast<std::uint32_t>(T.events.size()));
                w.PatchU32(at + 8, ReadU32(st.Data().data()));
                w.PatchU16(at + 12, static_cast<std::uint16_t>(T.volume));
                w.PatchU16(at + 14, 0);
            }
        }
    }
    // The total size includes this padding, and its word at 32 can only be filled once everything
    // is written.
    w.Align(4);
    w.PatchU32(32, static_cast<std::uint32_t>(w.Size()));
    if (layout) *layout = std::move(out);
    return w.Take();
}

} // namespace assetkit

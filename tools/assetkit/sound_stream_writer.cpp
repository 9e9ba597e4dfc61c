// Asset kit: ASTR descriptors, stream data blocks and the ADPCM encoder.
#include "tools/assetkit/sound_stream_writer.h"

#include <algorithm>
#include <cmath>

namespace assetkit {

namespace {

const std::int32_t kStepTable[89] = {
    7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,    25,    28,
    31,    34,    37,    41,    45,    50,    55,    60,    66,    73,    80,    88,    97,    107,   118,
    130,   143,   157,   173,   190,   209,   230,   253,   279,   307,   337,   371,   408,   449,   494,
    544,   598,   658,   724,   796,   876,   963,   1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,
    2272,  2499,  2749,  3024,  3327,  3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,
    9493,  10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};
// Magnitudes 0 to 3 lower the step index by one and 4 to 7 raise it by 2 to 8, so the step grows
// fast on jumps and shrinks slowly on quiet signals.
const std::int32_t kIndexAdjust[8] = {-1, -1, -1, -1, 2, 4, 6, 8};

// The clamp keeps the index inside the 89-entry table. The starting step of 16 is not entry 0, so
// a small first code drops the step from 16 to 7.
void Advance(AdpcmState &s, std::int32_t magnitude) {
    s.index = std::clamp(s.index + kIndexAdjust[magnitude], 0, 88);
    s.step = kStepTable[s.index];
}

} // namespace

// Bit 3 is the sign and bits 0 to 2 the magnitude, so code 8 acts like code 0. Half a step is
// added whatever the sign: from the start state, code 3 gives 3 * 16 + 8 = 56. The state keeps the
// full predictor, while the result takes its low 16 bits.
std::int16_t AdpcmDecodeSample(AdpcmState &s, std::uint8_t code) {
    code &= 0xF;
    std::int32_t g = (code & 8) ? -static_cast<std::int32_t>(code & 7) : static_cast<std::int32_t>(code);
    s.predictor = s.predictor + g * s.step + (s.step >> 1);
    Advance(s, g < 0 ? -g : g);
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(s.predictor & 0xFFFF));
}

// Sample 100 from the start state wants (100 - 0 - 8) / 16 = 5.75, so code 6 is chosen, which
// decodes to 104 and moves the step to 13.
std::uint8_t AdpcmEncodeSample(AdpcmState &s, std::int16_t sample) {
    // The decoder adds g x step + step / 2; pick the g that lands nearest.
    double want = (static_cast<double>(sample) - s.predictor - (s.step >> 1)) / s.step;
    auto g = static_cast<std::int32_t>(std::lround(want));
    // The magnitude has three bits; a larger jump is caught up over the next samples as the step
    // grows.
    g = std::clamp(g, -7, 7);
    std::uint8_t code = g < 0 ? static_cast<std::uint8_t>(8 | -g) : static_cast<std::uint8_t>(g);
    // Moves the state to what the decoder will rebuild, not to the true sample, so rounding errors
    // feed into the next choice instead of piling up.
    AdpcmDecodeSample(s, code);
    return code;
}

Bytes AdpcmEncode(AdpcmState &state, const std::vector<std::int16_t> &samples) {
    Bytes out((samples.size() + 1) / 2, 0);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        std::uint8_t code = AdpcmEncodeSample(state, samples[i]);
        // Codes 1, 2, 3 pack into the bytes 0x21, 0x03.
        out[i / 2] |= (i & 1) ? static_cast<std::uint8_t>(code << 4) : code;
    }
    return out;
}

Bytes BuildAudioStream(const AudioStreamDesc &desc) {
    ByteWriter w;
    w.Zeros(kAstrDescriptorSize + 4 * desc.markers.size());
    w.PatchU32(12, desc.nameCRC);
    w.PatchU32(36, desc.rate);
    w.PatchU32(40, desc.bits);
    w.PatchU32(44, desc.flags);
    w.PatchU32(48, desc.length);
    w.PatchU32(56, desc.dataStart);
    w.PatchU32(84, desc.blockCount);
    w.PatchU32(248, desc.bufferCount);
    w.PatchU32(268, desc.word268);
    w.PatchU32(296, static_cast<std::uint32_t>(desc.markers.size()));
    // The offset counts from the descriptor's own start, so it stays true for descriptors placed
    // inside an array.
    w.PatchU32(300, desc.markers.empty() ? 0 : static_cast<std::uint32_t>(kAstrDescriptorSize));
    for (std::size_t i = 0; i < desc.markers.size(); ++i)
        w.PatchU32(kAstrDescriptorSize + 4 * i, desc.markers[i]);
    return w.Take();
}

Bytes BuildAudioStreamArray(const std::vector<AudioStreamDesc> &streams, std::vector<std::uint32_t> *offsets) {
    ByteWriter w;
    if (offsets) offsets->clear();
    for (const AudioStreamDesc &s : streams) {
        // Markers make descriptors differ in length, so a start does not follow from the position
        // alone: after a first one with two markers, the next starts at 312.
        if (offsets) offsets->push_back(static_cast<std::uint32_t>(w.Size()));
        w.Raw(BuildAudioStream(s));
    }
    auto end = w.Size();
    w.Zeros(kAstrDescriptorSize);
    w.PatchU32(end + 12, StringCRC(kAudioStreamArrayName));
    return w.Take();
}

void PatchAudioStreamStart(Bytes &bytes, std::size_t descriptorOffset, std::uint32_t dataStart) {
    WriteU32(bytes.data() + descriptorOffset + 56, dataStart);
}

Bytes BuildPcmStreamData(const std::vector<Bytes> &pcm, std::uint32_t *blockCount) {
    auto buffers = static_cast<std::uint32_t>(pcm.size());
    std::uint32_t part = AstrPartBytes(buffers);
    std::size_t longest = 0;
    for (const Bytes &b : pcm) longest = std::max(longest, b.size());
    // Rounds up to whole blocks: two buffers of 0x18000 bytes have 0x10000-byte parts and need 2
    // blocks, and buffer 1's second part goes to (1 * 2 + 1) * 0x10000 = 0x30000. No data gives 0
    // blocks.
    auto blocks = static_cast<std::uint32_t>((longest + part - 1) / part);
    Bytes out(static_cast<std::size_t>(blocks) * buffers * part, 0);
    for (std::uint32_t k = 0; k < blocks; ++k)
        for (std::uint32_t b = 0; b < buffers; ++b) {
            std::size_t from = static_cast<std::size_t>(k) * part;
            // A buffer that has run out leaves its part zero; the test also keeps the subtraction
            // below from wrapping.
            if (from >= pcm[b].size()) continue;
            std::size_t n = std::min<std::size_t>(part, pcm[b].size() - from);
            std::copy_n(pcm[b].begin() + static_cast<std::ptrdiff_t>(from), n,
                        out.begin() + static_cast<std::ptrdiff_t>((static_cast<std::size_t>(k) * buffers + b) * part));
        }
    if (blockCount) *blockCount = blocks;
    return out;
}

Bytes BuildAdpcmStreamData(const std::vector<std::vector<std::int16_t>> &samples, bool stereo,
                           std::uint32_t *blockCount) {
    auto buffers = static_cast<std::uint32_t>(samples.size());
    std::uint32_t part = AstrPartBytes(buffers);
    // One block of one buffer decodes to four parts of 16-bit output.
    std::size_t samplesPerBlock = static_cast<std::size_t>(part) * 2;  // all channels together
    std::size_t longest = 0;
    for (const auto &s : samples) longest = std::max(longest, s.size());
    auto blocks = static_cast<std::uint32_t>((longest + samplesPerBlock - 1) / samplesPerBlock);
    Bytes out(static_cast<std::size_t>(blocks) * buffers * part, 0);
    for (std::uint32_t b = 0; b < buffers; ++b) {
        std::vector<std::int16_t> signal = samples[b];
        // Padding is added as samples before coding, because zero bytes are not silence here: each
        // code 0 still raises the predictor by half a step.
        signal.resize(static_cast<std::size_t>(blocks) * samplesPerBlock, 0);
        // The decoder keeps its state across blocks and resets it only at block 0.
        AdpcmState left, right;
        for (std::uint32_t k = 0; k < blocks; ++k) {
            std::uint8_t *dest = out.data() + (static_cast<std::size_t>(k) * buffers + b) * part;
            const std::int16_t *src = signal.data() + static_cast<std::size_t>(k) * samplesPerBlock;
            if (!stereo) {
                std::vector<std::int16_t> chunk(src, src + samplesPerBlock);
                Bytes codes = AdpcmEncode(left, chunk);
                std::copy(codes.begin(), codes.end(), dest);
            } else {
                std::vector<std::int16_t> l, r;
                // Each channel gets half the samples, which code into part / 2 bytes, so the right
                // half starts there. Each also has its own state, carried from block to block.
                for (std::size_t i = 0; i < samplesPerBlock; i += 2) {
                    l.push_back(src[i]);
                    r.push_back(src[i + 1]);
                }
                Bytes lc = AdpcmEncode(left, l);
                Bytes rc = AdpcmEncode(right, r);
                std::copy(lc.begin(), lc.end(), dest);
                std::copy(rc.begin(), rc.end(), dest + part / 2);
            }
        }
    }
    if (blockCount) *blockCount = blocks;
    return out;
}

} // namespace assetkit

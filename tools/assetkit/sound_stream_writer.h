// Asset kit: writers of streamed audio: the "ASTR" descriptor, the
// "__audiostreamarray__" file of several descriptors, the block layout of the
// audio data and the 4-bit ADPCM encoder the engine's decoder undoes.
//
// A descriptor is 304 bytes plus 4 per marker: rate at 36, bits at 40, flags at
// 44 (bit 0 loop, bit 1 stereo, bit 2 ADPCM), length at 48, the data start in
// package alignment units at 56, block count at 84, buffer count at 248,
// marker count at 296, marker-table offset at 300 (304 when there are markers)
// and the markers. Every other word is zero in the file.
//
// The audio data is a run of blocks; a block holds one part per stream buffer,
// buffer after buffer. A part is 0x20000 bytes for a single-buffer stream and
// 0x10000 bytes otherwise. PCM parts hold the samples as played (stereo
// interleaved). ADPCM parts hold 4-bit codes: mono, two codes a byte (low
// nibble first); stereo, the left channel's codes in the first half of the part
// and the right channel's in the second.
#pragma once

#include "tools/assetkit/assetkit.h"

#include <string_view>
#include <vector>

namespace assetkit {

inline constexpr std::size_t kAstrDescriptorSize = 304;
inline constexpr const char *kAudioStreamArrayName = "__audiostreamarray__";

enum AstrFlags : std::uint32_t { kAstrLoop = 0x1, kAstrStereo = 0x2, kAstrAdpcm = 0x4 };

// Part size of a stream with `buffers` stream buffers.
inline std::uint32_t AstrPartBytes(std::uint32_t buffers) { return buffers <= 1 ? 0x20000u : 0x10000u; }

struct AudioStreamDesc {
    std::uint32_t nameCRC = 0;        // written at 12 (the name a package array links)
    std::uint32_t rate = 22050;
    std::uint32_t bits = 16;          // output bits (16 for ADPCM)
    std::uint32_t flags = 0;          // kAstr*
    std::uint32_t length = 0;         // samples, reported only
    std::uint32_t dataStart = 0;      // in package alignment units
    std::uint32_t blockCount = 0;
    std::uint32_t bufferCount = 1;    // 1-4
    std::uint32_t word268 = 0;
    std::vector<std::uint32_t> markers;  // ascending sample positions
};

// One descriptor file.
Bytes BuildAudioStream(const AudioStreamDesc &desc);
// The "__audiostreamarray__" file: the descriptors back to back, then the
// terminating record (a 304-byte record whose name CRC is that of the name).
// `offsets` receives where each descriptor starts.
Bytes BuildAudioStreamArray(const std::vector<AudioStreamDesc> &streams,
                            std::vector<std::uint32_t> *offsets = nullptr);
// Sets the data start of the descriptor at `descriptorOffset` of a buffer.
void PatchAudioStreamStart(Bytes &bytes, std::size_t descriptorOffset, std::uint32_t dataStart);

// PCM stream data: `pcm[b]` is the byte stream of stream buffer b (all equally
// long); cut into blocks of one part per buffer, the last block zero-padded.
// Returns the data and stores the block count.
Bytes BuildPcmStreamData(const std::vector<Bytes> &pcm, std::uint32_t *blockCount);

// ADPCM stream data from 16-bit samples: `samples[b]` is stream buffer b's
// signal (stereo interleaved when `stereo`). Every buffer's coder starts each
// pass at step 16, index 0, predictor 0, as the decoder does at block 0.
Bytes BuildAdpcmStreamData(const std::vector<std::vector<std::int16_t>> &samples, bool stereo,
                           std::uint32_t *blockCount);

// The 4-bit coder: state as the decoder keeps it.
struct AdpcmState {
    std::int32_t step = 16;
    std::int32_t index = 0;
    std::int32_t predictor = 0;
};
// The code (0-15) for the next sample, and advances the state as decoding it would.
std::uint8_t AdpcmEncodeSample(AdpcmState &state, std::int16_t sample);
// Decodes one code with the same rules (for tests of the writer).
std::int16_t AdpcmDecodeSample(AdpcmState &state, std::uint8_t code);
// Encodes samples two a byte, low nibble first (an odd count leaves the last high nibble 0).
Bytes AdpcmEncode(AdpcmState &state, const std::vector<std::int16_t> &samples);

} // namespace assetkit

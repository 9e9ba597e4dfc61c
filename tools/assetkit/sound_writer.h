// Asset kit: writers of the sound formats "SAMP" (one PCM sample) and "SBNK"
// (a bank of layered sounds and sequences, each linked as a "SPAT" sound).
//
// SAMP: a 32-byte header (frame count, rate, bits, channels, play flags, 16
// reserved bytes), then the PCM data (8-bit unsigned or 16-bit signed,
// interleaved).
//
// SBNK: a 64-byte header (32 bytes of resource header, total size, sound count,
// 8 reserved bytes, the sound-table offset, three unused table offsets), the
// 52-byte sound records, then the layers (40 bytes), envelopes (20 bytes) with
// their breakpoint lists, tracks (16 bytes), events (20 bytes) and entries
// (8 + 4n bytes). Offsets count from the start of the bank; 0 means none.
#pragma once

#include "tools/assetkit/assetkit.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace assetkit {

inline constexpr std::size_t kSampHeaderSize = 32;
inline constexpr std::size_t kSbnkHeaderSize = 64;
inline constexpr std::size_t kSbnkSoundSize = 52;
inline constexpr std::size_t kSbnkLayerSize = 40;
inline constexpr std::size_t kSbnkEnvelopeSize = 20;
inline constexpr std::size_t kSbnkTrackSize = 16;
inline constexpr std::size_t kSbnkEventSize = 20;

// Sample play flags (the voices' play rules and looping).
enum SampleFlags : std::uint32_t {
    kSampleStopSame = 0x01,
    kSampleRefuseSame = 0x02,
    kSampleStopGroup = 0x04,
    kSampleRefuseGroup = 0x08,
    kSampleLoop = 0x10,
};

struct SampleDesc {
    std::int32_t frames = 0;       // samples per channel
    std::uint32_t rate = 22050;
    std::uint16_t bits = 16;       // 8 or 16
    std::uint16_t channels = 1;    // 1 or 2 (0 is read as 1)
    std::uint32_t flags = 0;
    Bytes pcm;                     // bits x channels x frames / 8 bytes
};

// The SAMP file of a sample.
Bytes BuildSample(const SampleDesc &desc);
// A 16-bit sample from signed values (mono, or stereo interleaved).
Bytes BuildSample16(const std::vector<std::int16_t> &samples, std::uint16_t channels, std::uint32_t rate,
                    std::uint32_t flags = 0);

// ---- Banks -------------------------------------------------------------------

enum EnvelopeFlags : std::uint16_t {
    kEnvSine = 0, kEnvSquare = 1, kEnvSaw = 2, kEnvTriangle = 3,
    kEnvBackwards = 0x100, kEnvNegate = 0x200, kEnvAbsolute = 0x400,
    kEnvOscillator = 0x800, kEnvBreakpoints = 0x1000,
};

struct EnvelopeDesc {
    float rate = 0.0f;             // oscillator cycles per second
    float depth = 0.0f;
    float delayMs = 0.0f;          // oscillator start delay
    std::uint16_t flags = 0;       // waveform in the low byte, kEnv* bits
    std::vector<std::pair<float, float>> breakpoints;  // (play position 0..1, value)
};

struct LayerDesc {
    std::uint32_t sampleCRC = 0;   // name CRC of the SAMP resource
    std::int16_t volume = 255;
    std::int16_t pitch = 0;        // tenths of a semitone
    std::int16_t pan = 0;
    std::uint16_t flags = 0;       // bit 0: random pitch in whole semitones
    std::uint8_t randomVolume = 0, randomPitch = 0, randomPan = 0;
    std::uint8_t volumeSign = 1, pitchSign = 1, panSign = 1;  // 0 either, 2 down, other up
    std::int16_t envelopePitchRange = 0;  // semitones
    std::uint32_t baseFrequency = 22050;
    bool hasVolumeEnvelope = false, hasPitchEnvelope = false, hasPanEnvelope = false;
    EnvelopeDesc volumeEnvelope, pitchEnvelope, panEnvelope;
};

struct EntryDesc {
    float timeMs = 0.0f;
    std::int16_t silenceWeight = 0;
    std::vector<std::uint32_t> choices;  // name CRCs of bank sounds
};

struct EventDesc {
    float minDelayMs = 0.0f;
    float maxDelayMs = 0.0f;       // 0 or less: no delay
    std::vector<EntryDesc> entries;
};

struct TrackDesc {
    float startMs = 0.0f;
    std::int16_t volume = 255;
    std::vector<EventDesc> events;
};

struct BankSoundDesc {
    std::uint32_t nameCRC = 0;
    bool sequence = false;
    std::uint32_t flags = 0;       // 0x100: layers play with flag 0x200 added
    std::uint16_t exclusivity = 0; // 0-4
    std::uint16_t priority = 0;
    std::vector<LayerDesc> layers;   // layered sound
    std::vector<TrackDesc> tracks;   // sequence
};

// Where BuildBank put things, for tests that damage a bank on purpose.
struct BankLayout {
    std::vector<std::uint32_t> soundOffsets;
    std::vector<std::uint32_t> tableOffsets;  // layer or track table of each sound
};

// The SBNK file of the sounds, in table order. `group` goes into the header's
// group field.
Bytes BuildBank(const std::vector<BankSoundDesc> &sounds, std::uint16_t group = 0, BankLayout *layout = nullptr);

} // namespace assetkit

// Sound output for the engine: a software mixer with the device and buffer model
// the engine's sound code was written against. A device owns a primary buffer (the
// output format) and any number of secondary buffers (static samples and looping
// stream rings); every playing secondary buffer is resampled and mixed into the
// output with its own volume, pan and frequency.
//
// Backends, chosen when a device is created:
//   - an SDL2 output device (SDL's dummy driver included), whose audio callback
//     drives the mixer in real time;
//   - the null device, which outputs nothing but runs the mixer on a timer thread,
//     so voices still play in time and end;
//   - the manual clock (for tests), where nothing runs by itself and the caller
//     steps the mixer into memory with Device::Mix.
//
// All objects are reference counted: AddRef/Release, Release returns the count
// left and destroys the object at 0. Every method may be called from any thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace audio {

// Result codes. Ok is 0; failures are negative so that "< 0" tests for failure.
enum Result : int32_t {
  Ok = 0,
  ErrGeneric = -1,
  ErrInvalidParam = -2,
  ErrInvalidCall = -3,
  ErrOutOfMemory = -4,
  ErrNoDriver = -5,
  ErrBadFormat = -6,
  ErrControlUnavailable = -7,
  ErrPriorityLevelNeeded = -8,
  ErrAllocated = -9,
};

// A short descriptive text for a result code (never null).
const char* ErrorText(Result r);

// A 16-byte device identifier. Identifiers of output devices are derived from the
// device's name, so they stay the same from run to run and can be stored in settings.
struct DeviceId {
  uint8_t bytes[16];
  bool operator==(const DeviceId&) const = default;
};

// The identifier of the null device (no output, mixer on a timer).
const DeviceId& NullDeviceId();

struct DeviceInfo {
  bool isDefault;           // the system's default output (create with a null id)
  DeviceId id;              // all zero for the default entry
  std::string description;  // text to show to the user
  std::string module;       // the backend's own name for the device ("" for default/null)
};

// Lists the default output, every SDL2 output device and the null device last.
// Initialises SDL's audio subsystem for the call; never fails (the null device is
// always listed).
std::vector<DeviceInfo> EnumerateDevices();

// Calls `callback` once per device as EnumerateDevices lists them; stops when it
// returns false.
void EnumerateDevices(bool (*callback)(const DeviceInfo& info, void* user), void* user);

// What the system's sound libraries printed while the last device was opened
// or the devices were listed (kept off stderr), handed over once: the next
// call gives "" until they print again.
std::string TakeBackendMessages();

// For tests: while set, every device created afterwards runs on the manual clock
// (no output, no thread) whatever identifier it is given. Returns the old setting.
bool SetManualClock(bool manual);

// ---- Formats, descriptions, records --------------------------------------------

constexpr uint16_t kFormatPcm = 1;

struct WaveFormat {
  uint16_t formatTag;        // kFormatPcm only
  uint16_t channels;         // 1 or 2
  uint32_t samplesPerSec;    // Hz
  uint32_t avgBytesPerSec;   // samplesPerSec x blockAlign
  uint16_t blockAlign;       // channels x bitsPerSample / 8
  uint16_t bitsPerSample;    // 8 (unsigned) or 16 (signed)
  uint16_t extraSize;        // 0
};

// Buffer description flags (values as the engine's data and code use them).
enum : uint32_t {
  kBufferPrimary = 0x00000001,
  kBufferStatic = 0x00000002,
  kBufferCtrlFrequency = 0x00000020,
  kBufferCtrlPan = 0x00000040,
  kBufferCtrlVolume = 0x00000080,
  kBufferCtrlPositionNotify = 0x00000100,
  kBufferGetCurrentPosition2 = 0x00010000,
};

struct BufferDesc {
  uint32_t size;          // sizeof(BufferDesc)-style check value; 36 accepted, 0 ignored
  uint32_t flags;         // kBuffer* flags
  uint32_t bufferBytes;   // 0 for the primary buffer
  uint32_t reserved;
  const WaveFormat* format;  // null for the primary buffer
};

// Device capability flags.
enum : uint32_t {
  kCapsPrimaryMono = 0x001,
  kCapsPrimaryStereo = 0x002,
  kCapsPrimary8Bit = 0x004,
  kCapsPrimary16Bit = 0x008,
  kCapsContinuousRate = 0x010,
  kCapsEmulatedDriver = 0x020,
  kCapsCertified = 0x040,
  kCapsSecondaryMono = 0x100,
  kCapsSecondaryStereo = 0x200,
  kCapsSecondary8Bit = 0x400,
  kCapsSecondary16Bit = 0x800,
};

// The device capability record: 24 32-bit words (96 bytes).
struct DeviceCaps {
  uint32_t size;  // must be 96 on the call
  uint32_t flags;
  uint32_t minSecondarySampleRate;
  uint32_t maxSecondarySampleRate;
  uint32_t primaryBuffers;
  uint32_t maxHwMixingAllBuffers;
  uint32_t maxHwMixingStaticBuffers;
  uint32_t maxHwMixingStreamingBuffers;
  uint32_t freeHwMixingAllBuffers;
  uint32_t freeHwMixingStaticBuffers;
  uint32_t freeHwMixingStreamingBuffers;
  uint32_t maxHw3DAllBuffers;
  uint32_t maxHw3DStaticBuffers;
  uint32_t maxHw3DStreamingBuffers;
  uint32_t freeHw3DAllBuffers;
  uint32_t freeHw3DStaticBuffers;
  uint32_t freeHw3DStreamingBuffers;
  uint32_t totalHwMemBytes;
  uint32_t freeHwMemBytes;
  uint32_t maxContigFreeHwMemBytes;
  uint32_t unlockTransferRateHwBuffers;
  uint32_t playCpuOverheadSwBuffers;
  uint32_t reserved1;
  uint32_t reserved2;
};
static_assert(sizeof(DeviceCaps) == 96);

struct BufferCaps {
  uint32_t size;
  uint32_t flags;
  uint32_t bufferBytes;
  uint32_t unlockTransferRate;
  uint32_t playCpuOverhead;
};

// Cooperative levels.
enum : uint32_t { kCoopNormal = 1, kCoopPriority = 2, kCoopExclusive = 3, kCoopWritePrimary = 4 };

// Speaker configurations (low byte of GetSpeakerConfig).
enum : uint32_t {
  kSpeakerHeadphone = 1, kSpeakerMono = 2, kSpeakerQuad = 3, kSpeakerStereo = 4,
  kSpeakerSurround = 5, kSpeaker51 = 6, kSpeaker71 = 7,
};

// Volume and pan ranges, hundredths of a decibel.
constexpr int32_t kVolumeMin = -10000, kVolumeMax = 0;
constexpr int32_t kPanLeft = -10000, kPanCentre = 0, kPanRight = 10000;
constexpr uint32_t kFrequencyMin = 100, kFrequencyMax = 100000, kFrequencyOriginal = 0;

enum : uint32_t { kPlayLooping = 0x1 };                         // Play flags
enum : uint32_t { kStatusPlaying = 0x1, kStatusLooping = 0x4 };  // GetStatus bits
enum : uint32_t { kLockFromWriteCursor = 0x1, kLockEntireBuffer = 0x2 };  // Lock flags

// ---- Objects --------------------------------------------------------------------

class Unknown {
 public:
  virtual uint32_t AddRef() = 0;
  virtual uint32_t Release() = 0;  // count left; the object is gone at 0
 protected:
  virtual ~Unknown() = default;
};

class Buffer : public Unknown {
 public:
  virtual Result GetCaps(BufferCaps* caps) = 0;
  // Byte offsets of the play cursor and of the write cursor (the first byte that is
  // safe to write while playing); either may be null.
  virtual Result GetCurrentPosition(uint32_t* play, uint32_t* write) = 0;
  virtual Result SetCurrentPosition(uint32_t play) = 0;
  virtual Result GetFormat(WaveFormat* format) = 0;
  virtual Result SetFormat(const WaveFormat* format) = 0;  // primary only, priority level
  virtual Result GetStatus(uint32_t* status) = 0;
  virtual Result GetVolume(int32_t* volume) = 0;
  virtual Result SetVolume(int32_t volume) = 0;  // kVolumeMin..kVolumeMax
  virtual Result GetPan(int32_t* pan) = 0;
  virtual Result SetPan(int32_t pan) = 0;  // kPanLeft..kPanRight
  virtual Result GetFrequency(uint32_t* hz) = 0;
  virtual Result SetFrequency(uint32_t hz) = 0;  // kFrequencyMin..Max, or 0 = the format's rate
  // Locks `bytes` bytes of the ring from `offset` (or from the write cursor, or the
  // whole buffer); the region comes back in one or two parts when it wraps. The
  // pointers stay valid until Unlock; the mixer keeps playing meanwhile.
  virtual Result Lock(uint32_t offset, uint32_t bytes, void** part1, uint32_t* bytes1,
                      void** part2, uint32_t* bytes2, uint32_t flags) = 0;
  virtual Result Unlock(void* part1, uint32_t bytes1, void* part2, uint32_t bytes2) = 0;
  // Starts playing from the current position; kPlayLooping wraps at the end,
  // otherwise the buffer stops at its end and its position returns to 0.
  virtual Result Play(uint32_t reserved, uint32_t priority, uint32_t flags) = 0;
  // Stops playing; the position is kept, so Play resumes from there.
  virtual Result Stop() = 0;
};

class Device : public Unknown {
 public:
  virtual Result SetCooperativeLevel(void* window, uint32_t level) = 0;
  virtual Result GetCaps(DeviceCaps* caps) = 0;
  virtual Result Compact() = 0;
  virtual Result GetSpeakerConfig(uint32_t* config) = 0;
  virtual Result CreateSoundBuffer(const BufferDesc* desc, Buffer** out) = 0;
  // A new buffer that shares `original`'s sample memory, with its own position,
  // state, volume, pan and frequency (copied from the original at the call).
  virtual Result DuplicateSoundBuffer(Buffer* original, Buffer** out) = 0;

  // Manual-clock devices only: mixes `frames` sample frames of output into `out`
  // (interleaved signed 16-bit, in the primary buffer's format) and advances every
  // playing buffer. ErrInvalidCall on devices with their own clock.
  virtual Result Mix(int16_t* out, uint32_t frames) = 0;
  // Number of output frames mixed so far (diagnostics and tests).
  virtual uint64_t FramesMixed() = 0;
  virtual bool IsManualClock() = 0;
};

// Creates a device: null id = the default output, NullDeviceId() = the null device,
// otherwise an id from EnumerateDevices. ErrNoDriver when the id is unknown or the
// output cannot be opened. The output format is 22050 Hz 16-bit stereo until the
// primary buffer's format is set.
Result CreateDevice(const DeviceId* id, Device** out);

// Releases an object until no reference is left and clears the pointer.
template <class T>
void ReleaseAll(T*& object) {
  if (object) {
    while (object->Release() != 0) {
    }
    object = nullptr;
  }
}

// Gain of an attenuation in hundredths of a decibel (0 at -10000 or below).
float GainFromHundredthsDb(int32_t attenuation);

}  // namespace audio

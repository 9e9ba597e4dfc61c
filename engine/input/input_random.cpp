// The random-input generator for soak tests, and input recording and
// playback.
#include "engine/input/input_internal.h"
#include "engine/kernel/zkernel.h"
#include "engine/kernel/zmaths.h"

#include <cstring>

namespace {

// Drives channels with random key presses and records or replays channel values frame by frame.
// The generator is one heap block: zUpdateRandomInput lets its slots write values into the forced
// table, and zRandomForcedValue hands them to channels that accept them. A recording is also one
// block, a header followed by channel entries and fixed-size frames. ziRecordFrame appends to it
// and may move it; ziBindRecording finds the channels again by name and rewinds before ziPlayFrame
// writes the values back.
constexpr int kForcedKeys = 228;

// Times are in clock ticks. Both durations count from lastStart, the moment of the press, which a
// release does not move: with 2 s and 5 s the key is held for 2 s and pressed again about 3 s
// later.
struct RandomSlot {
  int64_t pressDuration;
  int64_t releaseDuration;
  int64_t lastStart;
  int32_t active;
  int32_t key;
  int32_t value;
  int32_t spare;
};
static_assert(sizeof(RandomSlot) == 40, "a generator slot is 40 bytes");

struct RandomHeader {
  float pressMin;
  float pressSpan;
  float releaseMin;
  float releaseSpan;
  uint32_t flags;
  int32_t slotCount;
  uint32_t deviceMask;
  int32_t forced[kForcedKeys];
};
// Slots follow the header at the next 8-byte boundary.
constexpr unsigned int kSlotsOffset = (sizeof(RandomHeader) + 7) & ~7u;

RandomHeader* gRandom;

// The header takes 940 bytes, so the slots begin at byte 944, where their 64-bit fields are
// aligned.
RandomSlot* slots() {
  return reinterpret_cast<RandomSlot*>(reinterpret_cast<uint8_t*>(gRandom) + kSlotsOffset);
}

int64_t secondsToTicks(float seconds) {
  return zkMsToTicks(seconds * 1000.0f);
}

bool keyAllowed(int key, uint32_t flags) {
  // These numbers lie in the gaps between the key ranges of zinput.h: 52 and 53, for example, fall
  // between the last hat, 51, and the first keyboard key, 54.
  switch (key) {
  case 0: case 1: case 8: case 9: case 52: case 53: case 161: case 162:
  case 183: case 184: case 205: case 206: case 227:
    return false;
  default:
    break;
  }
  if (key >= 163 && key <= 182) return (flags & 0x2) != 0;
  if (key >= 185 && key <= 204) return (flags & 0x4) != 0;
  if (key >= 207 && key <= 226) return (flags & 0x8) != 0;
  return true;
}

}  // namespace

void zFreeRandomInput() {
  if (gRandom) zkHeapFree(gRandom);
  gRandom = nullptr;
}

void ziEnableRandomInput(int enable, uint32_t flags, int slotCount, uint32_t deviceMask, float pressMin,
                         float pressMax, float releaseMin, float releaseMax) {
  zFreeRandomInput();
  if (!enable) return;
  if (slotCount < 0) slotCount = 0;
  // Computed in 64 bits so that a huge slotCount cannot wrap to a small block. A size beyond 32
  // bits leaves the generator off, with the previous one already freed.
  const uint64_t size = kSlotsOffset + static_cast<uint64_t>(slotCount) * sizeof(RandomSlot);
  if (size > 0xFFFFFFFFull) return;
  unsigned int bytes = static_cast<unsigned int>(size);
  gRandom = static_cast<RandomHeader*>(zkHeapAlloc(bytes, "input", __LINE__, ZHEAPCAT_INPUT | ZHEAPFLAG_MALLOC));
  if (!gRandom) return;
  std::memset(gRandom, 0, bytes);
  gRandom->pressMin = pressMin;
  gRandom->pressSpan = pressMax - pressMin;
  gRandom->releaseMin = releaseMin;
  gRandom->releaseSpan = releaseMax - releaseMin;
  gRandom->flags = flags;
  gRandom->slotCount = slotCount;
  gRandom->deviceMask = deviceMask;
  int64_t now = ziClock();
  // The durations are still zero here, so each slot makes its first press in the first update that
  // sees a later clock value.
  for (int i = 0; i < slotCount; ++i) slots()[i].lastStart = now;
}

void zUpdateRandomInput() {
  if (!gRandom) return;
  int64_t now = ziClock();
  for (int i = 0; i < gRandom->slotCount; ++i) {
    RandomSlot& slot = slots()[i];
    if (!slot.active) {
      if (now - slot.lastStart <= slot.releaseDuration) continue;
      slot.active = 1;
      slot.lastStart = now;
      float press = gRandom->pressMin;
      if (gRandom->pressSpan != 0.0f) press += static_cast<float>(zRandom()) / 32767.0f * gRandom->pressSpan;
      float release = gRandom->releaseMin;
      if (gRandom->releaseSpan != 0.0f)
        release += static_cast<float>(zRandom()) / 32767.0f * gRandom->releaseSpan;
      slot.pressDuration = secondsToTicks(press);
      slot.releaseDuration = secondsToTicks(release);
      // Gives even values: for a non-negative draw, remainder 0 becomes -32760, 16380 becomes 0
      // and 32759 becomes 32758.
      slot.value = (zRandom() % 32760) * 2 - 32760;
      int key;
      // The loop can end whatever the flags are: with all three alias ranges shut out, 155 of the
      // 228 numbers remain allowed.
      do {
        key = zRandom() % kForcedKeys;
      } while (!keyAllowed(key, gRandom->flags));
      slot.key = key;
      // Slots may pick the same key. The latest press then sets the value, and the first release
      // puts it back to 0.
      gRandom->forced[key] = slot.value;
    } else if (now - slot.lastStart > slot.pressDuration) {
      slot.active = 0;
      gRandom->forced[slot.key] = 0;
    }
  }
}

int32_t zRandomForcedValue(const ZInputChannel* channel, uint32_t code) {
  if (!gRandom || !channel) return 0;
  if (channel->mode & ZINPUTMODE_NORANDOM) return 0;
  if ((channel->mode & ZINPUTMODE_RANDOMOPT) && !(gRandom->flags & 0x1)) return 0;
  uint32_t device = (code & ZINPUT_DEVICEMASK) >> ZINPUT_DEVICESHIFT;
  // Code 0x2000C names device 2 and key 12, so it is tested against mask bit 0x4. The device field
  // has four bits, which keeps the shift below 16.
  if (!(gRandom->deviceMask & (1u << device))) return 0;
  uint32_t key = code & ZINPUT_KEYMASK;
  // The key field reaches 255 but the table ends at 227.
  if (key >= static_cast<uint32_t>(kForcedKeys)) return 0;
  return gRandom->forced[key];
}

// ---------------------------------------------------------------------------
// Recording

struct ZInputRecording {
  int32_t channelCount;
  int32_t framesUsed;
  int32_t frameCapacity;
  int32_t playPosition;
  int32_t userSize;
  // Two bytes per channel plus userSize: 3 channels and 10 user bytes make 16.
  int32_t frameSize;
  int32_t spare[2];
};
static_assert(sizeof(ZInputRecording) == 32, "a recording header is 32 bytes");

namespace {

constexpr int kFramesPerGrowth = 1800;

struct RecordingEntry {
  uint32_t nameCrc;
  uint32_t channelRef;
};

RecordingEntry* entries(ZInputRecording* r) { return reinterpret_cast<RecordingEntry*>(r + 1); }

// With 3 channels the frames start at byte 32 + 3 * 8 = 56.
uint8_t* frames(ZInputRecording* r) {
  return reinterpret_cast<uint8_t*>(entries(r) + r->channelCount);
}

// 0 when the size does not fit the heap's 32-bit sizes.
unsigned int recordingBytes(int channels, int frameSize, int frameCount) {
  const uint64_t size = sizeof(ZInputRecording) + sizeof(RecordingEntry) * static_cast<uint64_t>(channels) +
                        static_cast<uint64_t>(frameSize) * static_cast<uint64_t>(frameCount);
  return size > 0xFFFFFFFFull ? 0u : static_cast<unsigned int>(size);
}

}  // namespace

ZInputRecording* ziCreateRecording(int userSize) {
  if (userSize < 0) userSize = 0;
  int count = 0;
  ziForEachChannel([](ZInputChannel& ch, void* c) {
    if (ch.mode & ZINPUTMODE_RECORDED) ++*static_cast<int*>(c);
  }, &count);
  if (count == 0) return nullptr;
  const int64_t wideFrame = 2 * static_cast<int64_t>(count) + userSize;
  if (wideFrame > 0x7FFFFFFF) return nullptr;
  int frameSize = static_cast<int>(wideFrame);
  unsigned int bytes = recordingBytes(count, frameSize, kFramesPerGrowth);
  if (bytes == 0) return nullptr;
  auto* r = static_cast<ZInputRecording*>(zkHeapAlloc(bytes, "input", __LINE__, ZHEAPCAT_INPUT | ZHEAPFLAG_MALLOC));
  if (!r) return nullptr;
  // Only the header needs clearing: the second pass fills the entries, and framesUsed keeps
  // unwritten frames from being played.
  std::memset(r, 0, sizeof *r);
  r->channelCount = count;
  r->frameCapacity = kFramesPerGrowth;
  r->userSize = userSize;
  r->frameSize = frameSize;
  struct Fill {
    RecordingEntry* next;
  } fill{entries(r)};
  ziForEachChannel([](ZInputChannel& ch, void* c) {
    if (!(ch.mode & ZINPUTMODE_RECORDED)) return;
    auto* f = static_cast<Fill*>(c);
    char name[16];
    std::memcpy(name, ch.name, sizeof name);
    // The CRC needs a terminated string. ziBindRecording must prepare names in the same way or the
    // CRCs would not match.
    name[15] = '\0';
    f->next->nameCrc = zkStringCRC(name);
    f->next->channelRef = zkHeapRef(&ch);
    ++f->next;
  }, &fill);
  return r;
}

ZInputRecording* ziRecordFrame(ZInputRecording* recording, const void* userData) {
  if (!recording) return nullptr;
  ZInputRecording* r = recording;
  if (r->framesUsed >= r->frameCapacity) {
    int capacity = r->frameCapacity + kFramesPerGrowth;
    unsigned int bytes = recordingBytes(r->channelCount, r->frameSize, capacity);
    // When growing fails, this frame is dropped and the old recording stays valid and unchanged.
    if (bytes == 0) return r;
    auto* grown = static_cast<ZInputRecording*>(zkHeapAlloc(bytes, "input", __LINE__, ZHEAPCAT_INPUT | ZHEAPFLAG_MALLOC));
    if (!grown) return r;
    // Copies the header, the entries and the used frames. The copied header still holds the old
    // capacity, so that is set afterwards.
    std::memcpy(grown, r, recordingBytes(r->channelCount, r->frameSize, r->framesUsed));
    grown->frameCapacity = capacity;
    zkHeapFree(r);
    r = grown;
  }
  uint8_t* frame = frames(r) + static_cast<int64_t>(r->frameSize) * r->framesUsed;
  for (int i = 0; i < r->channelCount; ++i) {
    const auto* ch = static_cast<const ZInputChannel*>(zkHeapFromRef(entries(r)[i].channelRef));
    int16_t v = ch ? static_cast<int16_t>(ch->value) : 0;
    // An odd userSize puts some frames at odd addresses, hence memcpy instead of an int16_t
    // pointer.
    std::memcpy(frame + 2 * i, &v, 2);
  }
  if (r->userSize > 0) {
    if (userData) std::memcpy(frame + 2 * r->channelCount, userData, static_cast<size_t>(r->userSize));
    else std::memset(frame + 2 * r->channelCount, 0, static_cast<size_t>(r->userSize));
  }
  ++r->framesUsed;
  return r;
}

unsigned int ziGetRecordingSize(const ZInputRecording* r) {
  if (!r) return 0;
  // Counts used frames, not spare capacity: 100 frames of 16 bytes with 3 channels give 1600 + 24
  // + 32 = 1656.
  return static_cast<unsigned int>(static_cast<uint64_t>(r->frameSize) * static_cast<uint64_t>(r->framesUsed) +
                                   8u * static_cast<uint64_t>(r->channelCount) + 32u);
}

void ziBindRecording(ZInputRecording* r) {
  if (!r) return;
  for (int i = 0; i < r->channelCount; ++i) {
    struct Find {
      uint32_t crc;
      uint32_t ref;
    } find{entries(r)[i].nameCrc, 0};
    ziForEachChannel([](ZInputChannel& ch, void* c) {
      auto* f = static_cast<Find*>(c);
      // The first channel with a matching name wins, and its mode is not checked.
      if (f->ref) return;
      char name[16];
      std::memcpy(name, ch.name, sizeof name);
      name[15] = '\0';
      if (zkStringCRC(name) == f->crc) f->ref = zkHeapRef(&ch);
    }, &find);
    entries(r)[i].channelRef = find.ref;
  }
  r->playPosition = 0;
}

int ziPlayFrame(ZInputRecording* r, void* userData) {
  if (!r || r->playPosition >= r->framesUsed) return 1;
  const uint8_t* frame = frames(r) + static_cast<int64_t>(r->frameSize) * r->playPosition;
  for (int i = 0; i < r->channelCount; ++i) {
    auto* ch = static_cast<ZInputChannel*>(zkHeapFromRef(entries(r)[i].channelRef));
    // An unbound channel is skipped, while the index still advances, so the other channels keep
    // their own values.
    if (!ch) continue;
    int16_t v;
    std::memcpy(&v, frame + 2 * i, 2);
    ch->value = v;
  }
  if (userData && r->userSize > 0)
    std::memcpy(userData, frame + 2 * r->channelCount, static_cast<size_t>(r->userSize));
  ++r->playPosition;
  return 0;
}

// Audio streams: descriptors, playing through looping device buffers refilled
// part by part from the package, and the 4-bit ADPCM decoder.
#include "engine/kernel/zfiles.h"
#include "engine/sound/zsound_internal.h"

#include <cstring>

namespace {

// Plays long sounds from a package through looping device buffers, PCM as it is and 4-bit ADPCM
// decoded to 16 bits. A loader checks a descriptor and clears its run-time words;
// zsPlayAudioStream then creates the buffers, fills them with silence, starts them and enters the
// stream in gSlots. From there zsPollAudioStreams does the work and has to be called regularly: it
// follows the play cursor and has one part refilled each time the cursor comes up behind it. A
// stream ends through zsStopAudioStream, whether asked for, run out or failed, which gives back
// its buffers and calls its callback. Buffers, package and callback sit in the descriptor as
// handles.
constexpr uint32_t kSinglePart = 0x20000;
// Used when a stream has two to four buffers playing side by side. Each block in the file then
// holds one such part for each buffer, one after the other.
constexpr uint32_t kMultiPart = 0x10000;
// Holds one compressed part of either size, since the single-buffer part is the larger one at
// 0x20000 bytes.
constexpr uint32_t kReadBufferBytes = 0x20000;
constexpr const char* kArrayName = "__audiostreamarray__";

// Streams from their start to their stop, paused ones included. Free entries are null and may lie
// between used ones.
ZAudioStream* gSlots[ZSOUND_STREAM_SLOTS];
int gSlotCount = 0;
// Scales the volume sent to the device, while each descriptor keeps its own unscaled volume, so a
// change here can be applied again at any time.
int gMasterMusicVolume = 255;

// The 89 step sizes of IMA ADPCM, indexed by 0-88. The decoder clamps its index to that range.
const int32_t kStepTable[89] = {
    7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,    25,    28,
    31,    34,    37,    41,    45,    50,    55,    60,    66,    73,    80,    88,    97,    107,   118,
    130,   143,   157,   173,   190,   209,   230,   253,   279,   307,   337,   371,   408,   449,   494,
    544,   598,   658,   724,   796,   876,   963,   1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,
    2272,  2499,  2749,  3024,  3327,  3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,
    9493,  10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};
// Indexed by the magnitude of a code, 0-7: small codes move to a finer step and large ones to a
// coarser step.
const int32_t kIndexAdjust[8] = {-1, -1, -1, -1, 2, 4, 6, 8};

// A heap block owned by the stream while it plays. The descriptor has room for a handle only, so
// function and user pointer are kept together here.
struct StreamCallback {
  ZAUDIOSTREAMFUNC fn;
  void* user;
};

// The terminating record of a stream array is linked as an ASTR resource too,
// but only its 32-byte header exists: no stream operation may touch the rest.
bool IsTerminator(const ZAudioStream* s) {
  // Both tests are needed: the name marks the array's last record, and the context is filled in
  // only once zLoadAudioStreamArray has linked it.
  return s->header.nameCRC == zkStringCRC(kArrayName) && s->header.context != 0;
}
// A descriptor the stream operations may work on.
inline bool Usable(const ZAudioStream* s) { return s && !IsTerminator(s); }

inline bool Single(const ZAudioStream* s) { return s->bufferCount <= 1; }
// Half of a single-buffer stream's buffer, or a third of each buffer in a stream with several.
inline uint32_t PartBytes(const ZAudioStream* s) { return Single(s) ? kSinglePart : kMultiPart; }
// Capped at four because the descriptor's arrays for each buffer have four entries.
inline uint32_t BufferCount(const ZAudioStream* s) { return s->bufferCount > 4 ? 4 : s->bufferCount; }
// Gives null for a buffer that was not created or is already released, because handle 0 names
// nothing. Most callers therefore test the result.
inline audio::Buffer* StreamBuffer(const ZAudioStream* s, uint32_t i) {
  return static_cast<audio::Buffer*>(zsHandleObject(s->buffers[i]));
}
inline ZPackage* StreamPackage(const ZAudioStream* s) { return static_cast<ZPackage*>(zsHandleObject(s->package)); }

// A stream volume of 200 under a master of 128 becomes 25600 / 255 = table entry 100.
int StreamVolume(int volume) { return zsDeviceVolume(volume, gMasterMusicVolume, 255); }

void ApplyVolumes(ZAudioStream* s) {
  for (uint32_t b = 0; b < BufferCount(s); ++b)
    if (audio::Buffer* buf = StreamBuffer(s, b)) buf->SetVolume(StreamVolume(s->volume[b]));
}

// Goes over all four entries whatever the buffer count, so it also cleans up after a start that
// failed halfway. Zeroing each handle makes a second call harmless and keeps a stale number from
// naming a later object.
void ReleaseBuffers(ZAudioStream* s) {
  for (uint32_t b = 0; b < 4; ++b) {
    if (audio::Buffer* buf = StreamBuffer(s, b)) {
      buf->Stop();
      audio::ReleaseAll(buf);
    }
    zsFreeHandle(s->buffers[b]);
    s->buffers[b] = 0;
  }
}

void FreeReadBuffers(ZAudioStream* s) {
  for (uint32_t& r : s->readBuffers) {
    if (r) zkHeapFree(zkHeapFromRef(r));
    r = 0;
  }
}

// All or nothing: when one block cannot be had, the ones already held are freed too, including
// those from an earlier call.
bool AllocReadBuffers(ZAudioStream* s) {
  for (uint32_t b = 0; b < BufferCount(s); ++b) {
    // Blocks from zAllocStreamBuffer are kept and used again.
    if (s->readBuffers[b]) continue;
    void* block = ZS_ALLOC(kReadBufferBytes);
    uint32_t ref = block ? zkHeapRef(block) : 0;
    if (!ref) {
      // A block without a heap reference cannot be stored in the descriptor, so it is given back
      // at once.
      if (block) zkHeapFree(block);
      FreeReadBuffers(s);
      return false;
    }
    s->readBuffers[b] = ref;
  }
  return true;
}

// Empties the entry without moving the others, so zsPollAudioStreams can go on with its loop after
// a refill has stopped a stream.
void RemoveFromSlot(ZAudioStream* s) {
  for (ZAudioStream*& slot : gSlots) {
    if (slot == s) {
      slot = nullptr;
      --gSlotCount;
    }
  }
}

// Copies the record out and frees it before the function is called. The callback may then start
// the same stream again with a new callback without the old record getting in the way.
void TakeCallback(ZAudioStream* s, StreamCallback* out) {
  out->fn = nullptr;
  out->user = nullptr;
  if (auto* cb = static_cast<StreamCallback*>(zsHandleObject(s->callback))) {
    *out = *cb;
    zsFreeHandle(s->callback);
    zkHeapFree(cb);
  }
  s->callback = 0;
}

// Offset of the first byte of block `block` in the package's file.
uint64_t BlockOffset(const ZAudioStream* s, uint32_t block) {
  // The data start is counted in units of the package's alignment. With an alignment of 2048, a
  // start of 10 and two buffers, block 3 lies at 20480 + 3 * 2 * 65536 = 413696.
  ZPackage* p = StreamPackage(s);
  uint64_t unit = p ? p->alignment : 0;
  return unit * s->dataStart + static_cast<uint64_t>(block) * BufferCount(s) * PartBytes(s);
}

// Locks the part that fillPart names. The buffer is a whole number of parts long, so the range
// does not wrap and the data goes into the first region alone.
bool LockPart(ZAudioStream* s, uint32_t b, void** p1, uint32_t* n1, void** p2, uint32_t* n2) {
  audio::Buffer* buf = StreamBuffer(s, b);
  audio::Result r = buf ? buf->Lock(s->fillPart * PartBytes(s), PartBytes(s), p1, n1, p2, n2, 0) : audio::ErrInvalidCall;
  if (r < 0) {
    zkPrintError("StreamFillCallback: Could not lock sound buffer '%s'\n", zsErrorText(r));
    return false;
  }
  return true;
}

// Call only after LockPart succeeded, since the buffer is used here without a test for null.
bool UnlockPart(ZAudioStream* s, uint32_t b, void* p1, uint32_t n1, void* p2, uint32_t n2) {
  audio::Result r = StreamBuffer(s, b)->Unlock(p1, n1, p2, n2);
  if (r < 0) {
    zkPrintError("StreamFillCallback: unlock failure (%s)\n", zsErrorText(r));
    return false;
  }
  return true;
}

// Goes 1, 0, 1 with two parts and 2, 0, 1, 2 with three.
void AdvanceFillPart(ZAudioStream* s) { s->fillPart = Single(s) ? 1 - s->fillPart : (s->fillPart + 1) % 3; }

// The part the first block (or quarter-block) is written to: the parts before
// it are the zero-filled lead-in.
inline uint32_t FirstDataPart(const ZAudioStream* s) { return Single(s) ? 1 : 2; }

// A stream started paused waits at its first sample: it is filled at once, not
// part by part behind the cursor (its buffers are silent until resumed, so the
// lead-in would only delay it), and its buffers stop at the start of the data.
// Otherwise the resume would play the lead-in first, and a line cut into short
// segments by its owner's clock would be paused again before it is heard.
inline bool FillsAtOnce(const ZAudioStream* s) {
  // Turns false as soon as FinishStart or a stop changes the state, and this is what ends the
  // filling loop in zsPollAudioStreams.
  return s->state == ZSTREAM_STARTING && (s->flags & ZSTREAM_STARTPAUSED) != 0;
}

// After the first data is queued: playing, or paused when asked to start paused.
void FinishStart(ZAudioStream* s) {
  if (s->flags & ZSTREAM_STARTPAUSED) {
    for (uint32_t b = 0; b < BufferCount(s); ++b)
      if (audio::Buffer* buf = StreamBuffer(s, b)) {
        buf->Stop();
        // The data starts at byte 0x20000 in both layouts: part 1 of 0x20000 bytes, or part 2 of
        // 0x10000 bytes.
        buf->SetCurrentPosition(FirstDataPart(s) * PartBytes(s));
      }
    s->state = ZSTREAM_PAUSEDSTATE;
    s->flags |= ZSTREAM_PAUSED;
  } else {
    s->state = ZSTREAM_PLAYING;
  }
  // A stream started paused ran at the lowest table volume until now. With its buffers stopped,
  // the real volumes can be set and the resume needs no volume step.
  ApplyVolumes(s);
}

void BlockDone(ZAudioStream* s) {
  if (s->flags & ZSTREAM_LOOP) {
    // Calls the callback with 1 when the last block of a round has been queued, which is before it
    // is heard. The record is kept, as the next round needs it again.
    if (s->callback && s->nextBlock + 1 == s->blockCount) {
      auto* cb = static_cast<StreamCallback*>(zsHandleObject(s->callback));
      if (cb && cb->fn) cb->fn(s, 1, cb->user);
    }
    // Wraps to block 0 after the last one; the test avoids a division by zero for a stream without
    // blocks.
    s->nextBlock = s->blockCount ? (s->nextBlock + 1) % s->blockCount : 0;
  } else {
    // Runs up to blockCount, the value by which the refill functions know that no data is left.
    ++s->nextBlock;
  }
}

void RefillPcm(ZAudioStream* s) {
  if (s->nextBlock == s->blockCount) {
    // Nothing is left to read. Moving on to the next part lets the last block
    // play to its end: the stream is stopped when the cursor leaves it, not by
    // the very next poll, which would cut off all of the last block but a frame.
    ++s->nextBlock;
    AdvanceFillPart(s);
    return;
  }
  // With three blocks, the polls queue blocks 0, 1 and 2, the next one raises nextBlock to 4, and
  // the one after that arrives here and stops the stream.
  if (s->nextBlock > s->blockCount) {
    zsStopAudioStream(s);
    return;
  }
  const uint32_t part = PartBytes(s);
  uint64_t offset = BlockOffset(s, s->nextBlock);
  // 8-bit PCM is unsigned with its middle at 0x80, while 16-bit PCM is signed around zero.
  const uint8_t silence = s->bits == 8 ? 0x80 : 0x00;
  for (uint32_t b = 0; b < BufferCount(s); ++b) {
    void *p1 = nullptr, *p2 = nullptr;
    uint32_t n1 = 0, n2 = 0;
    if (!LockPart(s, b, &p1, &n1, &p2, &n2)) {
      zsStopAudioStream(s);
      return;
    }
    // Each buffer takes its own part of the block and the bytes go straight into device memory,
    // with no buffer in between.
    int got = zsReadPackageBytes(StreamPackage(s), offset + static_cast<uint64_t>(b) * part, p1, n1);
    // Data cut short (a damaged package) plays as silence rather than stale sound.
    if (got < static_cast<int>(n1)) std::memset(static_cast<uint8_t*>(p1) + (got > 0 ? got : 0), silence, n1 - (got > 0 ? got : 0));
    if (!UnlockPart(s, b, p1, n1, p2, n2)) {
      zsStopAudioStream(s);
      return;
    }
  }
  // Saved first because BlockDone moves nextBlock on. The callback it runs may also stop the
  // stream, and the state test below then keeps FinishStart from running.
  const uint32_t queued = s->nextBlock;
  BlockDone(s);
  AdvanceFillPart(s);
  // The stream has started once its first block is queued. (Testing for "next
  // block is 1" instead would never succeed on a looping stream of one block,
  // which wraps straight back to 0 and so could never be paused.)
  if (queued == 0 && s->state == ZSTREAM_STARTING) FinishStart(s);
}

void RefillAdpcm(ZAudioStream* s) {
  // fillPart is left alone here, so the next poll finds the cursor in the same part, moves
  // fillPart on and raises nextBlock again. The stop follows once the cursor has gone one part
  // further, which lets the last decoded part be heard.
  if (s->nextBlock == s->blockCount) {
    ++s->nextBlock;
    return;
  }
  if (s->nextBlock > s->blockCount) {
    if (s->nextBlock == s->blockCount + 1 && !(s->flags & ZSTREAM_LOOP)) {
      AdvanceFillPart(s);
      ++s->nextBlock;
      return;
    }
    zsStopAudioStream(s);
    return;
  }
  const uint32_t part = PartBytes(s);
  const uint32_t buffers = BufferCount(s);
  // One compressed block decodes to four parts, so the package is read on every fourth refill and
  // the three after it work from the read buffers.
  if (s->quarter == 0) {
    // The decoder starts afresh at block 0 on every round of a loop too; otherwise the beginning
    // would be decoded with the state left by the end.
    if (s->nextBlock == 0) {
      for (uint32_t b = 0; b < 4; ++b)
        for (uint32_t c = 0; c < 2; ++c) {
          s->stepSize[b][c] = 16;
          s->stepIndex[b][c] = 0;
          s->predictor[b][c] = 0;
        }
    }
    uint64_t offset = BlockOffset(s, s->nextBlock);
    for (uint32_t b = 0; b < buffers; ++b) {
      auto* read = zsRef<uint8_t>(s->readBuffers[b]);
      if (!read) continue;
      int got = zsReadPackageBytes(StreamPackage(s), offset + static_cast<uint64_t>(b) * part, read, part);
      // After a short read the rest is zeroed, so codes from the block before are not decoded
      // again.
      if (got < static_cast<int>(part)) std::memset(read + (got > 0 ? got : 0), 0, part - (got > 0 ? got : 0));
    }
  }
  const uint32_t q = s->quarter;
  for (uint32_t b = 0; b < buffers; ++b) {
    void *p1 = nullptr, *p2 = nullptr;
    uint32_t n1 = 0, n2 = 0;
    if (!LockPart(s, b, &p1, &n1, &p2, &n2)) {
      zsStopAudioStream(s);
      return;
    }
    auto* out = static_cast<int16_t*>(p1);
    const uint8_t* read = zsRef<uint8_t>(s->readBuffers[b]);
    // The decoder writes a full part without checking the room, so it runs only when the whole
    // part was locked.
    if (read && n1 == part) {
      // Stereo blocks keep channel 0 in the first half and channel 1 in the second, and the
      // decoder interleaves them. For a part of 0x10000 bytes each channel takes 0x2000 bytes from
      // q * 0x2000 within its half and writes 0x4000 samples.
      if (s->flags & ZSTREAM_STEREO) {
        zDecodeAdpcmBlock(s, out, read + part / 8 * q, static_cast<int>(part / 4), 2, 0, static_cast<int>(b));
        zDecodeAdpcmBlock(s, out + 1, read + part / 2 + part / 8 * q, static_cast<int>(part / 4), 2, 1,
                          static_cast<int>(b));
      } else {
        // Mono takes a quarter of the read buffer: 0x4000 bytes give 0x8000 samples, which fill
        // the 0x10000 bytes of the part.
        zDecodeAdpcmBlock(s, out, read + part / 4 * q, static_cast<int>(part / 2), 1, 0, static_cast<int>(b));
      }
    }
    if (!UnlockPart(s, b, p1, n1, p2, n2)) {
      zsStopAudioStream(s);
      return;
    }
  }
  s->quarter = (s->quarter + 1) % 4;
  if (s->quarter == 0) BlockDone(s);
  AdvanceFillPart(s);
  // By then every part of the buffers holds decoded data, two of them with a single buffer and
  // three otherwise.
  if (s->state == ZSTREAM_STARTING && s->quarter == (Single(s) ? 2u : 3u)) FinishStart(s);
}

void Refill(ZAudioStream* s) {
  if (s->flags & ZSTREAM_ADPCM)
    RefillAdpcm(s);
  else
    RefillPcm(s);
}

// Checks a descriptor image and clears its run-time words; false when malformed.
bool CheckDescriptor(ZAudioStream* s, uint32_t size, const char* fn) {
  // Looks only at the fields the file supplies and changes nothing; ClearRunTime resets the rest.
  const char* why = nullptr;
  if (s->bufferCount < 1 || s->bufferCount > 4)
    why = "buffer count outside 1-4";
  else if (s->bits != 8 && s->bits != 16)
    why = "bits per sample neither 8 nor 16";
  else if ((s->fileFlags & ZSTREAM_ADPCM) && s->bits != 16)
    why = "ADPCM decodes to 16-bit samples only";
  else if (s->markerCount != 0 &&
           (s->markers < sizeof(ZAudioStream) || (s->markers & 3) != 0 ||
            static_cast<uint64_t>(s->markers) + 4ull * s->markerCount > size))
    why = "marker table outside the descriptor";
  if (why) {
    zkPrintError("%s: Audio stream is malformed (%s)\n", fn, why);
    return false;
  }
  return true;
}

void ClearRunTime(ZAudioStream* s, ZPackage* package) {
  // Takes one reference on the package for each stream, which ReleaseStream gives back. With the
  // handle table full this is 0, and zsReadPackageBytes then delivers no data.
  s->package = zsNewHandle(package);
  s->extra = 0;
  std::memset(s->buffers, 0, sizeof(s->buffers));
  s->nextBlock = s->fillPart = 0;
  std::memset(s->readBuffers, 0, sizeof(s->readBuffers));
  std::memset(s->stepSize, 0, sizeof(s->stepSize));
  std::memset(s->stepIndex, 0, sizeof(s->stepIndex));
  std::memset(s->predictor, 0, sizeof(s->predictor));
  std::memset(s->volume, 0, sizeof(s->volume));
  std::memset(s->pan, 0, sizeof(s->pan));
  s->quarter = 0;
  s->state = ZSTREAM_STOPPED;
  s->frequency = 0;
  s->callback = s->user = 0;
  // ZSTREAM_READAHEAD says that read buffers were allocated ahead of playing. A bit set in the
  // file must not claim that, as the buffers have just been cleared.
  s->flags = s->fileFlags & ~ZSTREAM_READAHEAD;
  // With the offset at zero, zsGetAudioStreamInfo can tell from it alone that there is no table.
  if (s->markerCount == 0) s->markers = 0;
}

// Frees one stream's resources (stopping it first); the descriptor memory is the caller's.
void ReleaseStream(ZAudioStream* s) {
  // The stop leaves the read buffers in place when ZSTREAM_READAHEAD is set, so they are freed
  // separately afterwards. The package handle goes last.
  zsStopAudioStream(s);
  FreeReadBuffers(s);
  s->flags &= ~ZSTREAM_READAHEAD;
  zsFreeHandle(s->package);
  s->package = 0;
}

// Walks an array image: calls fn(descriptor, bytes) for every member; returns
// the terminator's offset, or -1 when the image is malformed.
template <class Fn>
int64_t WalkArray(uint8_t* image, uint32_t size, uint32_t arrayCRC, Fn fn) {
  uint64_t at = 0;
  while (at + sizeof(ZResource) <= size) {
    auto* s = reinterpret_cast<ZAudioStream*>(image + at);
    // Tested before the size of a full descriptor, because the terminator is just a header and may
    // be the last thing in the image.
    if (s->header.nameCRC == arrayCRC) return static_cast<int64_t>(at);
    if (at + sizeof(ZAudioStream) > size) return -1;
    // A member is 76 words long plus one word for each marker: five markers make 81 * 4 = 324
    // bytes. The 64-bit sum keeps a damaged count from wrapping to a small step.
    uint64_t stride = (76ull + s->markerCount) * 4;
    if (at + stride > size) return -1;
    if (!fn(s, static_cast<uint32_t>(stride))) return -1;
    at += stride;
  }
  // The image ended without a terminator, which counts as malformed.
  return -1;
}

}  // namespace

// ---- Loading ----------------------------------------------------------------------------

ZAudioStream* zsPrepareAudioStream(void* image, int size, ZPackage* package) {
  // Works in place: the returned stream is the image itself, so the image must stay in memory as
  // long as the stream is used.
  if (!image || size < static_cast<int>(sizeof(ZAudioStream))) {
    zkPrintError("zLoadAudioStream: Audio stream is too short (%d bytes)\n", size);
    return nullptr;
  }
  auto* s = static_cast<ZAudioStream*>(image);
  if (!CheckDescriptor(s, static_cast<uint32_t>(size), "zLoadAudioStream")) return nullptr;
  ClearRunTime(s, package);
  // The header's module words are ours, whatever the file holds there.
  s->header.spare = 0;
  // A context of zero also keeps this descriptor from being taken for an array's terminator.
  s->header.context = 0;
  return s;
}

ZResource* zLoadAudioStream(ZPackage* package, uint32_t nameCRC) {
  int size = 0;
  auto* image = static_cast<uint8_t*>(zkLoadFile(package, nameCRC, nullptr, &size, nullptr, 0));
  if (!image) return nullptr;
  // A resident package's file lies inside the package image and is not ours to free; otherwise
  // zkLoadFile gave a block that is freed here if the descriptor is refused.
  const bool resident = zkIsPackageResident(package) != 0;
  ZAudioStream* s = zsPrepareAudioStream(image, size, package);
  if (!s) {
    if (!resident) zkHeapFree(image);
    return nullptr;
  }
  s->header.spare = resident ? 0 : 1;  // 1: the descriptor is a block of its own
  return &s->header;
}

// Returns the number of streams linked, or 0 when there is no usable array. The image is walked
// twice, first to check and then to link, so a bad member near the end leaves nothing half linked.
int zLoadAudioStreamArray(ZPackage* package) {
  const uint32_t arrayCRC = zkStringCRC(kArrayName);
  int size = 0;
  auto* image = static_cast<uint8_t*>(zkLoadFile(package, arrayCRC, nullptr, &size, nullptr, 0));
  if (!image) return 0;
  const bool resident = zkIsPackageResident(package) != 0;
  // Says whether the image is a block of its own that has to be freed. A resident image already on
  // the heap is used in place and stays with its package.
  bool owned = !resident;
  if (!zkHeapContains(image)) {
    // The terminator keeps a heap reference of the array: work on a heap copy.
    auto* copy = static_cast<uint8_t*>(ZS_ALLOC(static_cast<unsigned int>(size)));
    if (!copy) return 0;
    std::memcpy(copy, image, static_cast<size_t>(size));
    image = copy;
    owned = true;
  }
  // Check every member before anything is linked.
  int64_t end = WalkArray(image, static_cast<uint32_t>(size), arrayCRC, [&](ZAudioStream* s, uint32_t bytes) {
    return CheckDescriptor(s, bytes, "zLoadAudioStreamArray");
  });
  if (end < 0) {
    zkPrintError("zLoadAudioStreamArray: Stream array is malformed\n");
    if (owned) zkHeapFree(image);
    return 0;
  }
  if (end == 0) {
    // No members: nothing to link. The package's ASTR files are then loaded one
    // by one, and the terminator must not be linked a second time among them.
    if (owned) zkHeapFree(image);
    return 0;
  }
  int count = 0;
  WalkArray(image, static_cast<uint32_t>(size), arrayCRC, [&](ZAudioStream* s, uint32_t) {
    ClearRunTime(s, package);
    // Marks the memory as the array's, so zFreeAudioStream releases what the stream holds but does
    // not free the descriptor.
    s->flags |= ZSTREAM_ARRAYMEMBER;
    s->header.spare = 0;
    zLinkResource(&s->header, package, ZRESOURCETYPE_ASTR, s->header.group);
    ++count;
    return true;
  });
  auto* terminator = reinterpret_cast<ZResource*>(image + end);
  // The terminator carries the ownership of the whole array: spare tells whether the block is to
  // be freed, and the context tells where it begins.
  terminator->spare = owned ? 1 : 0;
  zLinkResource(terminator, package, ZRESOURCETYPE_ASTR, ZRESOURCE_GROUP_NONE);
  terminator->context = zkHeapRef(image);  // the array's start, for its free
  return count;
}

void zFreeAudioStreamArray(ZResource* terminator) {
  if (!terminator) return;
  auto* image = static_cast<uint8_t*>(zkHeapFromRef(terminator->context));
  if (!image) return;
  // The size was not stored. It is the distance from the array's start to the terminator plus the
  // terminator's header, so the walk ends exactly there.
  const uint32_t size = static_cast<uint32_t>(reinterpret_cast<uint8_t*>(terminator) - image) + sizeof(ZResource);
  WalkArray(image, size, terminator->nameCRC, [&](ZAudioStream* s, uint32_t) {
    // Members are never freed one by one after their array: take them out of
    // the resource lists now if they are still there.
    if (zIsLoadedResource(ZRESOURCETYPE_ASTR, s)) zUnlinkResource(&s->header);
    ReleaseStream(s);
    return true;
  });
}

// Handles three cases: the terminator takes the whole array with it, a member gives up only its
// resources, and a single stream is also freed when its descriptor is a block of its own.
void zFreeAudioStream(ZResource* resource) {
  if (!resource) return;
  if (resource->nameCRC == zkStringCRC(kArrayName) && resource->context) {
    zFreeAudioStreamArray(resource);
    // The terminator lies inside the block freed here, so it must not be touched afterwards.
    if (resource->spare) zkHeapFree(zkHeapFromRef(resource->context));
    return;
  }
  auto* s = reinterpret_cast<ZAudioStream*>(resource);
  const bool member = (s->flags & ZSTREAM_ARRAYMEMBER) != 0;
  ReleaseStream(s);
  if (!member && resource->spare) zkHeapFree(s);
}

// ---- Playing ----------------------------------------------------------------------------

int zInitAudioStreams() {
  // Forgets the entries without stopping anything, so it belongs before the first stream is
  // played.
  std::memset(gSlots, 0, sizeof(gSlots));
  gSlotCount = 0;
  return 1;
}

// Starts a stream from its beginning and returns 1, or returns 0 after giving back the buffers it
// took. A stream that is not stopped is stopped first, which calls its old callback. The buffers
// run on silence at first; the data comes with the polls.
int zsPlayAudioStream(ZAudioStream* s, uint32_t flags, int volume, int pan, int frequency, ZAUDIOSTREAMFUNC callback,
                      void* user) {
  if (!zSound.enabled || !zSound.device || !Usable(s)) return 0;
  if (s->state != ZSTREAM_STOPPED) zsStopAudioStream(s);

  // Starts again from the file's flags, so a loop or pause bit from the last play does not linger.
  // The two bits kept describe memory that is still held.
  s->flags = (s->fileFlags & ~ZSTREAM_READAHEAD) | (s->flags & (ZSTREAM_READAHEAD | ZSTREAM_ARRAYMEMBER));
  // The caller's bits toggle the file's setting: passing ZSTREAM_LOOP for a stream whose file
  // already loops plays it once.
  s->flags ^= flags & (ZSTREAM_LOOP | ZSTREAM_STARTPAUSED);

  const uint32_t buffers = BufferCount(s);
  const uint16_t channels = (s->flags & ZSTREAM_STEREO) ? 2 : 1;
  audio::WaveFormat f{};
  f.formatTag = audio::kFormatPcm;
  f.channels = channels;
  f.samplesPerSec = s->rate;
  f.bitsPerSample = static_cast<uint16_t>(s->bits);
  f.blockAlign = static_cast<uint16_t>(s->bits * channels / 8);
  f.avgBytesPerSec = s->rate * f.blockAlign;
  // Two parts of 0x20000 bytes make 0x40000, and three of 0x10000 make 0x30000. These sizes must
  // agree with PartBytes and AdvanceFillPart.
  audio::BufferDesc desc{36, 0x101E0, Single(s) ? 0x40000u : 0x30000u, 0, &f};
  s->nextBlock = 0;

  for (uint32_t b = 0; b < buffers; ++b) {
    audio::Buffer* buf = nullptr;
    audio::Result r = zSound.device->CreateSoundBuffer(&desc, &buf);
    uint32_t handle = r >= 0 ? zsNewHandle(buf) : 0;
    // A buffer without a handle could not be found again to be released, so a full handle table is
    // treated like lack of memory.
    if (r >= 0 && !handle) {
      audio::ReleaseAll(buf);
      r = audio::ErrOutOfMemory;
    }
    if (r < 0) {
      ReleaseBuffers(s);
      zkPrintError("zsPlayAudioStream: Could not create sound buffer '%s'\n", zsErrorText(r));
      return 0;
    }
    s->buffers[b] = handle;
  }
  // Every buffer is silenced in full, because a looping buffer plays whatever it holds until the
  // polls have written data.
  for (uint32_t b = 0; b < buffers; ++b) {
    audio::Buffer* buf = StreamBuffer(s, b);
    void* p1 = nullptr;
    uint32_t n1 = 0;
    audio::Result r = buf->Lock(0, 0, &p1, &n1, nullptr, nullptr, audio::kLockEntireBuffer);
    if (r < 0) {
      ReleaseBuffers(s);
      zkPrintError("zsPlayAudioStream: Could not lock buffer '%s'\n", zsErrorText(r));
      return 0;
    }
    // Silence: zero for 16-bit samples, the mid value for unsigned 8-bit ones.
    std::memset(p1, s->bits == 8 ? 0x80 : 0, n1);
    r = buf->Unlock(p1, n1, nullptr, 0);
    if (r < 0) zkPrintError("zsPlayAudioStream: unlock failure (%s)\n", zsErrorText(r));
  }
  if (s->flags & ZSTREAM_ADPCM) {
    // Read buffers prepared by zAllocStreamBuffer are used as they are.
    if (!AllocReadBuffers(s)) {
      ReleaseBuffers(s);
      zkPrintError("zsPlayAudioStream: Could not allocate stream read buffers\n");
      return 0;
    }
    s->quarter = 0;
  }

  // A stream that no slot can take would never be refilled or ended: refuse it
  // and give back what it took.
  int slot = -1;
  for (int i = 0; i < ZSOUND_STREAM_SLOTS; ++i)
    if (!gSlots[i]) {
      slot = i;
      break;
    }
  StreamCallback* cb = nullptr;
  uint32_t cbHandle = 0;
  if (slot >= 0 && callback) {
    cb = static_cast<StreamCallback*>(ZS_ALLOC(sizeof(StreamCallback)));
    if (cb) {
      cb->fn = callback;
      cb->user = user;
      cbHandle = zsNewHandle(cb);
    }
  }
  // Refused for want of a slot, or because the callback could not be stored; without it the caller
  // would never hear of the end. Read buffers prepared in advance stay for the next try.
  if (slot < 0 || (callback && !cbHandle)) {
    if (cb) zkHeapFree(cb);
    ReleaseBuffers(s);
    if (!(s->flags & ZSTREAM_READAHEAD)) FreeReadBuffers(s);
    if (slot < 0)
      zkPrintError("zsPlayAudioStream: All %d stream slots are in use\n", ZSOUND_STREAM_SLOTS);
    return 0;
  }

  // Must be the same part as FirstDataPart gives, since FinishStart places a paused stream's
  // cursor there.
  s->fillPart = Single(s) ? 1 : 2;
  s->frequency = frequency ? static_cast<uint32_t>(frequency) : s->rate;
  s->callback = cbHandle;
  s->user = 0;
  for (uint32_t b = 0; b < buffers; ++b) {
    audio::Buffer* buf = StreamBuffer(s, b);
    s->volume[b] = volume;
    s->pan[b] = pan;
    // A stream to be started paused really runs until its first data is in, so it is kept at the
    // lowest table volume meanwhile.
    buf->SetVolume((s->flags & ZSTREAM_STARTPAUSED) ? zVolumeTable[0] : StreamVolume(volume));
    buf->SetPan(zsDevicePan(pan));
    if (frequency) buf->SetFrequency(static_cast<uint32_t>(frequency));  // the device refuses what it cannot play
  }
  // Starting follows in a loop of its own, with all set-up done, so the buffers begin close
  // together. The polls read the cursor of the first one and take it for all.
  for (uint32_t b = 0; b < buffers; ++b) StreamBuffer(s, b)->Play(0, 0, audio::kPlayLooping);
  s->state = ZSTREAM_STARTING;
  gSlots[slot] = s;
  ++gSlotCount;
  return 1;
}

// Also the way a stream ends by itself or after an error. Stopping a stopped stream does nothing
// and returns 1.
int zsStopAudioStream(ZAudioStream* s) {
  if (!Usable(s) || s->state == ZSTREAM_STOPPED) return 1;
  // Set before anything is released, so a stop from inside the callback returns at once.
  s->state = ZSTREAM_STOPPED;
  if (s->extra) {
    zsFreeHandle(s->extra);
    s->extra = 0;
  }
  ReleaseBuffers(s);
  if (!(s->flags & ZSTREAM_READAHEAD)) FreeReadBuffers(s);
  RemoveFromSlot(s);
  StreamCallback cb;
  TakeCallback(s, &cb);
  // The last step, when buffers, slot and record are already given back. The callback may
  // therefore start this stream or another one straight away.
  if (cb.fn) cb.fn(s, 0, cb.user);
  return 1;
}

int zsPauseAudioStream(ZAudioStream* s, uint32_t flags) {
  if (!Usable(s)) return 1;
  // Only a playing stream can be paused; one that is still starting ignores the request.
  if ((flags & ZSTREAM_PAUSED) && s->state == ZSTREAM_PLAYING) {
    for (uint32_t b = 0; b < BufferCount(s); ++b)
      if (audio::Buffer* buf = StreamBuffer(s, b)) buf->Stop();
    s->state = ZSTREAM_PAUSEDSTATE;
    s->flags |= ZSTREAM_PAUSED;
  }
  // Independent of pausing: here the bit switches looping on, and in zsResumeAudioStream the same
  // bit switches it off. It counts from the next finished block.
  if (flags & ZSTREAM_LOOP) s->flags |= ZSTREAM_LOOP;
  return 1;
}

int zsResumeAudioStream(ZAudioStream* s, uint32_t flags) {
  if (!Usable(s)) return 1;
  // DirectSound keeps a stopped buffer's position, so the sound goes on from where it was paused.
  if ((flags & ZSTREAM_PAUSED) && s->state == ZSTREAM_PAUSEDSTATE) {
    for (uint32_t b = 0; b < BufferCount(s); ++b)
      if (audio::Buffer* buf = StreamBuffer(s, b)) buf->Play(0, 0, audio::kPlayLooping);
    s->state = ZSTREAM_PLAYING;
    s->flags &= ~ZSTREAM_PAUSED;
  }
  if (flags & ZSTREAM_LOOP) s->flags &= ~ZSTREAM_LOOP;
  return 1;
}

// Sets one buffer, or all of them when buffer is -1. Returns 0 if the stream has no buffers.
int zsSetAudioStreamVolume(ZAudioStream* s, int volume, int pan, int buffer) {
  if (!Usable(s) || !s->buffers[0]) return 0;
  for (uint32_t b = 0; b < BufferCount(s); ++b) {
    if (buffer != -1 && static_cast<int>(b) != buffer) continue;
    audio::Buffer* buf = StreamBuffer(s, b);
    if (!buf) return 0;
    // Stored without the master volume, which is applied only on the way to the device.
    s->volume[b] = volume;
    s->pan[b] = pan;
    buf->SetVolume(StreamVolume(volume));
    buf->SetPan(zsDevicePan(pan));
  }
  // An index beyond the stream's buffers matched nothing in the loop and is reported as a failure.
  if (buffer != -1 && (buffer < 0 || static_cast<uint32_t>(buffer) >= BufferCount(s))) return 0;
  return 1;
}

int zsSetAudioStreamFrequency(ZAudioStream* s, int frequency) {
  if (!Usable(s) || !s->buffers[0]) return 0;
  // Zero means the stream's own rate and is not clamped; other values are held to 8000-48000, so
  // 4000 becomes 8000.
  int f = frequency == 0 ? static_cast<int>(s->rate) : (frequency < 8000 ? 8000 : (frequency > 48000 ? 48000 : frequency));
  s->frequency = static_cast<uint32_t>(f);
  for (uint32_t b = 0; b < BufferCount(s); ++b)
    if (audio::Buffer* buf = StreamBuffer(s, b)) buf->SetFrequency(static_cast<uint32_t>(f));
  return 1;
}

void zsSetAudioStreamMasterVolume(int volume) {
  if (volume == gMasterMusicVolume) return;
  gMasterMusicVolume = volume < 0 ? 0 : (volume > 255 ? 255 : volume);
  // Goes through the paused streams too, so they resume at the new volume.
  for (ZAudioStream* s : gSlots)
    if (s) ApplyVolumes(s);
}

int zsGetAudioStreamMasterVolume() { return gMasterMusicVolume; }

int zsTestAudioStreamFlags(const ZAudioStream* s, uint32_t mask) { return Usable(s) && (s->flags & mask) ? 1 : 0; }

int zsGetAudioStreamPosition(ZAudioStream* s) {
  if (!Usable(s) || !s->buffers[0]) return 0;
  audio::Buffer* buf = StreamBuffer(s, 0);
  uint32_t cursor = 0;
  if (buf) buf->GetCurrentPosition(&cursor, nullptr);
  const int frame = static_cast<int>(s->bits / 8 * ((s->flags & ZSTREAM_STEREO) ? 2 : 1));
  if (frame <= 0) return 0;
  const int part = static_cast<int>(PartBytes(s));
  // The cursor's place within its part, in sample frames: byte 0x18000 with parts of 0x10000 and
  // 16-bit stereo gives 0x8000 / 4 = 8192.
  const int offset = static_cast<int>(cursor % static_cast<uint32_t>(part)) / frame;
  const int next = static_cast<int>(s->nextBlock), count = static_cast<int>(s->blockCount);
  if (s->flags & ZSTREAM_ADPCM) {
    // Parts are filled one ahead of the cursor, so with three parts the one being heard is the
    // last but one queued. For nextBlock 1 and quarter 2, six parts are queued and the number is
    // 4.
    int parts = static_cast<int>(s->quarter) + 4 * next - (Single(s) ? 1 : 2);
    // Just after a loop has wrapped, the part being heard still belongs to the end: with five
    // blocks, -1 becomes 19.
    if (parts < 0) parts += 4 * count;
    return offset + parts * (part / frame);
  }
  if (Single(s)) return offset + (next <= 0 ? count - 1 : next) * (part / frame);
  // The same step back in whole blocks: with nextBlock 5, block 3 is being heard, and in a loop of
  // ten blocks nextBlock 1 means block 9.
  int blocks = next - 2;
  if (blocks < 0) blocks += count;
  return offset + blocks * (part / frame);
}

void zsGetAudioStreamInfo(const ZAudioStream* s, int* rate, int* length, int* bits, int* ratio, int* markerCount,
                          const uint32_t** markers) {
  // Leaves all outputs untouched for a stream it cannot use, so callers should preset them.
  if (!Usable(s)) return;
  if (rate) *rate = static_cast<int>(s->rate);
  if (length) *length = static_cast<int>(s->length);
  if (bits) *bits = static_cast<int>(s->bits);
  // In thousandths: 4-bit codes become 16-bit samples, four times the size.
  if (ratio) *ratio = (s->fileFlags & ZSTREAM_ADPCM) ? 4000 : 1000;
  if (markerCount) *markerCount = static_cast<int>(s->markerCount);
  if (markers)
    *markers = s->markers ? reinterpret_cast<const uint32_t*>(reinterpret_cast<const uint8_t*>(s) + s->markers) : nullptr;
}

void zsGetAudioStreamBufferInfo(ZAudioStream* s, int* blockBytes, int* a, int* partBytes, int* b, int* bytesDone,
                                int* fillOffset, int* cursor, int* word268) {
  if (!Usable(s)) return;
  int block = Single(s) ? static_cast<int>(kSinglePart) : static_cast<int>(BufferCount(s) * kMultiPart);
  if (blockBytes) *blockBytes = block;
  if (a) *a = 2;
  if (partBytes) *partBytes = static_cast<int>(PartBytes(s));
  if (b) *b = 2;
  // Leaves out the block queued last: with two buffers and nextBlock 3 it is 2 * 131072 = 262144
  // bytes.
  if (bytesDone) *bytesDone = s->nextBlock == 0 ? 0 : block * static_cast<int>(s->nextBlock - 1);
  if (fillOffset) *fillOffset = block * static_cast<int>(s->fillPart);
  if (cursor) {
    uint32_t c = 0;
    if (s->state != ZSTREAM_STOPPED)
      if (audio::Buffer* buf = StreamBuffer(s, 0)) buf->GetCurrentPosition(&c, nullptr);
    *cursor = static_cast<int>(c);
  }
  if (word268) *word268 = static_cast<int>(s->word268);
}

int zsGetAudioStreamChannelInfo(ZAudioStream* s, int* volume, int* pan, int* frequency, int buffer) {
  if (!Usable(s)) return 0;
  // Clamped and not refused, so -1 reads the values of the first buffer.
  int b = buffer < 0 ? 0 : (buffer > 3 ? 3 : buffer);
  if (volume) *volume = s->volume[b];
  if (pan) *pan = s->pan[b];
  if (frequency) *frequency = static_cast<int>(s->frequency);
  return static_cast<int>(s->state);
}

// Returns the index of the last marker at or before the position, or -1 ahead of the first. With
// markers at 0, 1000 and 5000, position 1200 gives 1. The table is expected in ascending order.
int zsFindAudioStreamMarker(const ZAudioStream* s, int position) {
  if (!Usable(s) || s->markerCount == 0 || !s->markers) return -1;
  const auto* m = reinterpret_cast<const uint32_t*>(reinterpret_cast<const uint8_t*>(s) + s->markers);
  if (position < static_cast<int>(m[0])) return -1;
  int found = 0;
  for (uint32_t i = 0; i < s->markerCount; ++i)
    if (static_cast<int>(m[i]) <= position) found = static_cast<int>(i);
  return found;
}

// Allocates the read buffers ahead of playing, for ADPCM streams only, as PCM is read straight
// into the device. The flag makes a stop keep them for the next play.
int zAllocStreamBuffer(ZAudioStream* s) {
  if (!Usable(s) || !(s->fileFlags & ZSTREAM_ADPCM)) return 0;
  if (!AllocReadBuffers(s)) return 0;
  s->flags |= ZSTREAM_READAHEAD;
  return 1;
}

int zFreeStreamBuffer(ZAudioStream* s) {
  if (!Usable(s)) return 0;
  // With the flag gone, the read buffers belong to the play in progress, or are freed below if
  // there is none.
  s->flags &= ~ZSTREAM_READAHEAD;
  // A playing stream still reads them: its stop frees them.
  if (s->state == ZSTREAM_STOPPED) FreeReadBuffers(s);
  return 1;
}

// Has to run more often than a part lasts: 0x10000 bytes of 16-bit stereo at 22050 Hz take about
// 0.74 seconds. If the cursor crosses a part unseen, the refill waits until it comes round again
// and old data is heard meanwhile.
void zsPollAudioStreams() {
  for (ZAudioStream* s : gSlots) {
    if (!s || (s->state != ZSTREAM_PLAYING && s->state != ZSTREAM_STARTING)) continue;
    // The part just before the one to be filled. With two parts and fillPart 1 it is part 0, so
    // the first poll already fills; with three parts and fillPart 2 the filling waits for the
    // cursor to reach part 1.
    const uint32_t c = Single(s) ? 1 - s->fillPart : (s->fillPart + 2) % 3;
    uint32_t cursor = 0;
    audio::Buffer* first = StreamBuffer(s, 0);
    if (!first || first->GetCurrentPosition(&cursor, nullptr) < 0)
      zkPrintError("zsPollAudioStreams: Failed to get current cursor\n");
    const uint32_t part = PartBytes(s);
    if (FillsAtOnce(s)) {
      // At most three quarter-parts before the start ends (or the stream stops).
      for (int i = 0; i < 4 && FillsAtOnce(s); ++i) Refill(s);
    } else if (cursor >= c * part && cursor < c * part + part) {
      // Moves fillPart on, so the same cursor position does not trigger a second refill while data
      // is left.
      Refill(s);
    }
  }
}

// Decodes count samples, two to a byte, and writes each one outputStep samples after the last. The
// state is kept for each buffer and channel, so successive quarters must be decoded in order.
void zDecodeAdpcmBlock(ZAudioStream* s, int16_t* output, const uint8_t* input, int count, int outputStep, int channel,
                       int buffer) {
  if (!s || !output || !input || buffer < 0 || buffer > 3 || channel < 0 || channel > 1) return;
  int32_t step = s->stepSize[buffer][channel];
  int32_t index = s->stepIndex[buffer][channel];
  int32_t value = s->predictor[buffer][channel];
  for (int i = 0; i < count; ++i) {
    uint8_t byte = input[i >> 1];
    // The low four bits come first, then the high four.
    uint8_t code = (i & 1) ? static_cast<uint8_t>(byte >> 4) : static_cast<uint8_t>(byte & 0xF);
    // Bit 3 is the sign and the rest the magnitude, so code 11 is -3. With a step of 16, code 3
    // adds 48 + 8 = 56 and code 11 adds -48 + 8 = -40.
    int32_t g = (code & 8) ? -static_cast<int32_t>(code & 7) : static_cast<int32_t>(code);
    // The predictor is not clamped (only its low 16 bits are stored); wrap it in
    // unsigned arithmetic so that long runs cannot overflow.
    value = static_cast<int32_t>(static_cast<uint32_t>(value) + static_cast<uint32_t>(g * step + (step >> 1)));
    index += kIndexAdjust[g < 0 ? -g : g];
    // Keeps the index inside the step table: from index 0, a small code would lead to -1.
    index = index < 0 ? 0 : (index > 88 ? 88 : index);
    step = kStepTable[index];
    *output = static_cast<int16_t>(static_cast<uint16_t>(value & 0xFFFF));
    output += outputStep;
  }
  // Saved for the next call, which goes on in the middle of the same sound.
  s->stepSize[buffer][channel] = step;
  s->stepIndex[buffer][channel] = index;
  s->predictor[buffer][channel] = value;
}

int zsAudioStreamHook() { return 0; }

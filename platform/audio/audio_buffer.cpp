// Secondary and primary buffers: controls, cursors, ring locks, play and stop.
#include "platform/audio/audio_internal.h"

#include <algorithm>
#include <cmath>

namespace audio {

// Implements primary and secondary buffers in one class. A primary buffer has no sample data and
// works on the output format kept in the core; a secondary one has sample bytes, which duplicates
// may share, and its own cursor and controls. The core's mutex guards the list of playing buffers
// and the state that changes during play: Play puts a buffer on the list, Stop and the last
// Release take it off. Positions are kept as frame numbers in the upper 32 bits of a 64-bit value,
// so byte offsets are converted on the way in and out.
BufferImpl::BufferImpl(std::shared_ptr<MixerCore> core, bool primary, uint32_t flags,
                       const WaveFormat& format, std::shared_ptr<std::vector<uint8_t>> data)
    : core_(std::move(core)), data_(std::move(data)), format_(format), flags_(flags), primary_(primary) {
  // The minimum of 1 keeps a zero block align from dividing by zero on the next line. An
  // incomplete last frame is not counted: 10 bytes at 4 per frame give 2 frames.
  frameBytes_ = std::max<uint32_t>(1, format_.blockAlign);
  frameCount_ = data_ ? static_cast<uint32_t>(data_->size() / frameBytes_) : 0;
}

uint32_t BufferImpl::AddRef() { return refs_.fetch_add(1) + 1; }

uint32_t BufferImpl::Release() {
  uint32_t left = refs_.fetch_sub(1) - 1;
  // The playing list holds raw pointers, so the buffer must leave it under the mutex before it is
  // deleted. The inner scope lets go of the mutex first, because the delete may free the last
  // reference to the core that contains it.
  if (left == 0) {
    {
      std::lock_guard<std::mutex> lock(core_->mutex);
      core_->RemovePlayingLocked(this);
    }
    delete this;
  }
  return left;
}

Result BufferImpl::GetCaps(BufferCaps* caps) {
  if (!caps) return ErrInvalidParam;
  caps->size = sizeof(BufferCaps);
  caps->flags = flags_;
  caps->bufferBytes = data_ ? static_cast<uint32_t>(data_->size()) : 0;
  caps->unlockTransferRate = 0;
  caps->playCpuOverhead = 0;
  return Ok;
}

Result BufferImpl::GetCurrentPosition(uint32_t* play, uint32_t* write) {
  if (primary_) {
    if (play) *play = 0;
    if (write) *write = 0;
    return Ok;
  }
  std::lock_guard<std::mutex> lock(core_->mutex);
  uint32_t frame = static_cast<uint32_t>(position_ >> 32);
  if (frame >= frameCount_) frame = 0;
  uint32_t p = frame * frameBytes_;
  uint32_t w = p;
  if (playing_ && frameCount_ > 0) {
    // The mixer reads ahead of the play cursor: leave 15 ms of the buffer's own
    // rate between the two cursors, as the engine's refill logic expects some lead.
    uint32_t rate = frequency_ ? frequency_ : format_.samplesPerSec;
    // At 22050 Hz the lead is 330 frames. In a 1000-frame ring with 4-byte frames, a play cursor
    // at frame 900 puts the write cursor at (900 + 330) % 1000 = 230, byte 920. While stopped,
    // both cursors are equal.
    uint32_t lead = std::max<uint32_t>(1, rate * 15 / 1000);
    w = ((frame + lead) % frameCount_) * frameBytes_;
  }
  if (play) *play = p;
  if (write) *write = w;
  return Ok;
}

Result BufferImpl::SetCurrentPosition(uint32_t play) {
  if (primary_) return ErrInvalidCall;
  std::lock_guard<std::mutex> lock(core_->mutex);
  if (play >= frameCount_ * frameBytes_) return ErrInvalidParam;
  // An offset inside a frame is rounded down to the frame's start: with 4-byte frames, byte 10
  // selects frame 2. The lower 32 bits become 0.
  position_ = static_cast<uint64_t>(play / frameBytes_) << 32;
  return Ok;
}

Result BufferImpl::GetFormat(WaveFormat* format) {
  if (!format) return ErrInvalidParam;
  if (primary_) {
    std::lock_guard<std::mutex> lock(core_->mutex);
    *format = core_->primaryFormat;
  } else {
    *format = format_;
  }
  return Ok;
}

// The block align has to agree with the other fields: 16-bit stereo needs 2 * 16 / 8 = 4. The
// average byte rate is not checked, since SetFormat works it out itself.
static bool ValidPcm(const WaveFormat& f) {
  return f.formatTag == kFormatPcm && (f.channels == 1 || f.channels == 2) &&
         (f.bitsPerSample == 8 || f.bitsPerSample == 16) &&
         f.blockAlign == f.channels * f.bitsPerSample / 8 && f.samplesPerSec >= kFrequencyMin &&
         f.samplesPerSec <= kFrequencyMax;
}

Result BufferImpl::SetFormat(const WaveFormat* format) {
  if (!primary_) return ErrInvalidCall;
  if (!format || !ValidPcm(*format)) return ErrBadFormat;
  std::lock_guard<std::mutex> lock(core_->mutex);
  if (core_->cooperativeLevel < kCoopPriority) return ErrPriorityLevelNeeded;
  // The format is stored in the core, so every primary buffer of the device reports it through
  // GetFormat.
  core_->primaryFormat = *format;
  core_->primaryFormat.avgBytesPerSec = format->samplesPerSec * format->blockAlign;
  return Ok;
}

// The looping bit is given only together with the playing bit, so a stopped buffer reports 0
// whatever looping_ holds.
Result BufferImpl::GetStatus(uint32_t* status) {
  if (!status) return ErrInvalidParam;
  std::lock_guard<std::mutex> lock(core_->mutex);
  *status = (playing_ ? uint32_t{kStatusPlaying} : 0u) | (playing_ && looping_ ? uint32_t{kStatusLooping} : 0u);
  return Ok;
}

Result BufferImpl::GetVolume(int32_t* volume) {
  if (!volume) return ErrInvalidParam;
  if (!(flags_ & kBufferCtrlVolume)) return ErrControlUnavailable;
  std::lock_guard<std::mutex> lock(core_->mutex);
  *volume = volume_;
  return Ok;
}

Result BufferImpl::SetVolume(int32_t volume) {
  if (!(flags_ & kBufferCtrlVolume)) return ErrControlUnavailable;
  // Values out of range are refused, not clamped, and the old volume stays in force.
  if (volume < kVolumeMin || volume > kVolumeMax) return ErrInvalidParam;
  std::lock_guard<std::mutex> lock(core_->mutex);
  volume_ = volume;
  return Ok;
}

Result BufferImpl::GetPan(int32_t* pan) {
  if (!pan) return ErrInvalidParam;
  if (!(flags_ & kBufferCtrlPan)) return ErrControlUnavailable;
  std::lock_guard<std::mutex> lock(core_->mutex);
  *pan = pan_;
  return Ok;
}

Result BufferImpl::SetPan(int32_t pan) {
  if (!(flags_ & kBufferCtrlPan)) return ErrControlUnavailable;
  if (pan < kPanLeft || pan > kPanRight) return ErrInvalidParam;
  std::lock_guard<std::mutex> lock(core_->mutex);
  pan_ = pan;
  return Ok;
}

Result BufferImpl::GetFrequency(uint32_t* hz) {
  if (!hz) return ErrInvalidParam;
  if (!(flags_ & kBufferCtrlFrequency)) return ErrControlUnavailable;
  std::lock_guard<std::mutex> lock(core_->mutex);
  *hz = frequency_ ? frequency_ : format_.samplesPerSec;
  return Ok;
}

Result BufferImpl::SetFrequency(uint32_t hz) {
  if (!(flags_ & kBufferCtrlFrequency) || primary_) return ErrControlUnavailable;
  if (hz != kFrequencyOriginal && (hz < kFrequencyMin || hz > kFrequencyMax)) return ErrInvalidParam;
  std::lock_guard<std::mutex> lock(core_->mutex);
  // 0 is stored as it is and stands for the format's own rate; GetFrequency and GetCurrentPosition
  // replace it with that rate when they read it.
  frequency_ = hz;
  return Ok;
}

Result BufferImpl::Lock(uint32_t offset, uint32_t bytes, void** part1, uint32_t* bytes1,
                        void** part2, uint32_t* bytes2, uint32_t flags) {
  if (!part1 || !bytes1) return ErrInvalidParam;
  if (primary_ || !data_) return ErrInvalidCall;  // the primary buffer is never written directly
  uint32_t size = static_cast<uint32_t>(data_->size());
  if (flags & kLockFromWriteCursor) {
    uint32_t write = 0;
    // This must run before the mutex is taken below: GetCurrentPosition locks it too, and a
    // std::mutex cannot be locked twice by one thread.
    GetCurrentPosition(nullptr, &write);
    offset = write;
  }
  if (flags & kLockEntireBuffer) {
    offset = 0;
    bytes = size;
  }
  if (offset >= size || bytes == 0 || bytes > size) return ErrInvalidParam;
  {
    std::lock_guard<std::mutex> lock(core_->mutex);
    locked_ = true;
  }
  uint8_t* base = data_->data();
  // In a 1000-byte ring, 300 bytes from offset 900 come back as 100 bytes at the offset and 200 at
  // the start of the data. Without a wrap the second part is null with length 0.
  uint32_t first = std::min(bytes, size - offset);
  *part1 = base + offset;
  *bytes1 = first;
  uint32_t second = bytes - first;
  if (part2) *part2 = second ? base : nullptr;
  if (bytes2) *bytes2 = second;
  if (second && (!part2 || !bytes2)) return ErrInvalidParam;
  return Ok;
}

Result BufferImpl::Unlock(void* part1, uint32_t bytes1, void* part2, uint32_t bytes2) {
  if (!data_) return ErrInvalidCall;
  uint8_t* base = data_->data();
  uint8_t* end = base + data_->size();
  // A null part is accepted only with length 0, which is what Lock returns for an unused second
  // part. The pointer is compared with both ends before the subtraction, so the remaining length
  // cannot be negative. Nothing is copied back, as Lock gave out pointers into the sample memory
  // itself.
  auto inside = [&](void* p, uint32_t n) {
    if (!p) return n == 0;
    uint8_t* q = static_cast<uint8_t*>(p);
    return q >= base && q <= end && n <= static_cast<uint32_t>(end - q);
  };
  if (!inside(part1, bytes1) || !inside(part2, bytes2)) return ErrInvalidParam;
  std::lock_guard<std::mutex> lock(core_->mutex);
  locked_ = false;
  return Ok;
}

Result BufferImpl::Play(uint32_t, uint32_t, uint32_t flags) {
  std::lock_guard<std::mutex> lock(core_->mutex);
  if (primary_) return Ok;  // the output runs whenever the device is open
  if (core_->closed) return ErrInvalidCall;
  if (frameCount_ == 0) return ErrGeneric;
  looping_ = (flags & kPlayLooping) != 0;
  // A buffer that is already playing only gets its looping flag updated; adding it again would put
  // it on the list twice.
  if (!playing_) {
    playing_ = true;
    core_->playing.push_back(this);
  }
  return Ok;
}

Result BufferImpl::Stop() {
  std::lock_guard<std::mutex> lock(core_->mutex);
  if (primary_) return Ok;
  core_->RemovePlayingLocked(this);
  return Ok;
}

}  // namespace audio

/*
 * Forwards playback calls to the engine and gives a fixed answer when no stream is bound: 0, false
 * or zeroed outputs, but 1 from Stop. After Release the handle is in that unbound state. Deleting
 * a handle neither stops nor frees its stream, so owners end it with CloseAudioStreamHandle.
 */
#include "game/audio/audiostream.h"

AudioStreamHandle::AudioStreamHandle(ZAudioStream* engineStream, bool borrowedStream)
    : stream(engineStream), borrowed(borrowedStream ? 1 : 0) {}

int AudioStreamHandle::Play(uint32_t flags, int volume, int pan, int frequency, ZAUDIOSTREAMFUNC callback,
                            void* user) {
  if (stream == nullptr) return 0;
  return zsPlayAudioStream(stream, flags, volume, pan, frequency, callback, user);
}

int AudioStreamHandle::Stop() {
  if (stream != nullptr) zsStopAudioStream(stream);
  return 1;
}

int AudioStreamHandle::SetVolume(int volume, int pan, int channel) {
  return stream != nullptr ? zsSetAudioStreamVolume(stream, volume, pan, channel) : 0;
}

int AudioStreamHandle::Pause(uint32_t flags) { return stream != nullptr ? zsPauseAudioStream(stream, flags) : 0; }
int AudioStreamHandle::Resume(uint32_t flags) { return stream != nullptr ? zsResumeAudioStream(stream, flags) : 0; }

int AudioStreamHandle::GetStatus(int* volume, int* pan, int* third, int channel) {
  return stream != nullptr ? zsGetAudioStreamChannelInfo(stream, volume, pan, third, channel) : 0;
}

bool AudioStreamHandle::TestFlags(uint32_t mask) const {
  return stream != nullptr && zsTestAudioStreamFlags(stream, mask) != 0;
}

void AudioStreamHandle::GetInfo(int* rate, int* length, int* bits, int* unit, int* markerCount,
                                const uint32_t** markers) const {
  if (stream == nullptr) {
    // Any output pointer may be null; the others are zeroed so the caller does not read unset
    // values.
    if (rate) *rate = 0;
    if (length) *length = 0;
    if (bits) *bits = 0;
    if (unit) *unit = 0;
    if (markerCount) *markerCount = 0;
    if (markers) *markers = nullptr;
    return;
  }
  zsGetAudioStreamInfo(stream, rate, length, bits, unit, markerCount, markers);
}

void AudioStreamHandle::Release() {
  // Clearing the pointer afterwards makes a second Release harmless to an owned resource.
  if (stream != nullptr && !borrowed) zFreeResource(&stream->header);
  stream = nullptr;
}

void CloseAudioStreamHandle(AudioStreamHandle*& handle) {
  if (handle == nullptr) return;
  // Stop has to come first: Release forgets the stream, and Stop would then have nothing to act
  // on.
  handle->Stop();
  handle->Release();
  delete handle;
  handle = nullptr;
}

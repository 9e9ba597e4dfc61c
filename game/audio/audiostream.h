// AudioStreamHandle: the game's hold on one engine audio stream (an ASTR
// resource played by the engine's stream player). The music slots, the speech
// streams and the front end keep their streams through it.
#pragma once

#include <cstdint>

#include "engine/sound/zsound.h"

class AudioStreamHandle {
 public:
  // `borrowed`: the resource belongs to someone else and Release leaves it loaded.
  AudioStreamHandle(ZAudioStream* engineStream, bool borrowedStream);
  AudioStreamHandle(const AudioStreamHandle&) = delete;
  AudioStreamHandle& operator=(const AudioStreamHandle&) = delete;
  virtual ~AudioStreamHandle() = default;

  // Nonzero when the stream started. Flag 0x20 starts it paused once filled.
  int Play(uint32_t flags, int volume, int pan, int frequency, ZAUDIOSTREAMFUNC callback, void* user);
  int Stop();
  int SetVolume(int volume, int pan, int channel);
  int Pause(uint32_t flags);
  int Resume(uint32_t flags);
  // The stream state: 0 stopped, 1 playing, 2 paused, 3 starting.
  int GetStatus(int* volume, int* pan, int* third, int channel);
  bool TestFlags(uint32_t mask) const;
  void GetInfo(int* rate, int* length, int* bits, int* unit, int* markerCount, const uint32_t** markers) const;
  // Frees the resource unless borrowed, then forgets it.
  void Release();

  ZAudioStream* stream = nullptr;
  uint8_t borrowed = 0;
};

// Stop, release and delete; the pointer becomes null. Null does nothing.
void CloseAudioStreamHandle(AudioStreamHandle*& handle);

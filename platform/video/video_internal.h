// The player record behind video::Video and the helpers its files share.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <vector>

#include "platform/audio/audio.h"
#include "platform/video/video.h"
#include "platform/video/video_libs.h"

namespace video {

using Clock = std::chrono::steady_clock;

struct Player {
  Video head;  // first, so that a Video* is the Player's address
  FreeFunc release;

  AVFormatContext* format = nullptr;
  AVCodecContext* picture = nullptr;
  AVCodecContext* sound = nullptr;
  int pictureStream = -1;
  int soundStream = -1;
  AVPacket* packet = nullptr;
  AVFrame* frame = nullptr;
  std::deque<AVPacket*> pictureQueue;  // picture packets read ahead of the sound
  bool demuxEnded = false;
  bool decoderFlushed = false;

  // The decoded picture as 32-bit 0xAARRGGBB, width x height.
  SwsContext* scaler = nullptr;
  uint32_t* pixels = nullptr;
  uint32_t decodedFrame = 0;  // the frame number held in `pixels`, 0 none

  // Pace: the current frame is due at start + (currentFrame - 1) frame times.
  bool started = false;
  bool paused = false;
  Clock::time_point start;
  Clock::time_point pausedAt;

  // Sound: converted 16-bit stereo waiting for the ring, and the ring.
  SwrContext* resampler = nullptr;
  uint32_t soundRate = 0;
  std::vector<uint8_t> pcm;
  size_t pcmRead = 0;
  audio::Buffer* ring = nullptr;
  uint32_t ringBytes = 0;
  uint32_t writePos = 0;
  uint32_t lastPlay = 0;
  int64_t queued = 0;  // bytes written ahead of the play cursor
  bool ringPlaying = false;
  bool soundOn = true;
  int32_t volume = 32768;
};

inline Player* player(Video* v) { return reinterpret_cast<Player*>(v); }

// Reads one packet: pictures are queued, sound is decoded into `pcm`. False
// at the end of the file.
bool readPacket(Player* p);
// Sound: set up the decoder, resampler and ring (false: play silent), keep
// the ring filled, and start, stop and release it.
bool openSound(Player* p, audio::Device* device);
void decodeSound(Player* p, const AVPacket* packet);
void pumpSound(Player* p);
void startSound(Player* p);
void stopSound(Player* p);
void closeSound(Player* p);
void applyVolume(Player* p);
// Converts `count` pixels of 0xAARRGGBB into a destination format.
void convertRow(const uint32_t* src, uint8_t* dst, uint32_t count, uint32_t format);

}  // namespace video

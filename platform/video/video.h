// Video playback for the engine: opens a video file, decodes its pictures one
// at a time into rectangles of locked texture memory, plays its first sound
// track through a streaming buffer of the audio device, and keeps the pace of
// the file's frame rate.
//
// Order of use: SetMemory and SetSoundDevice once before opening; Open; per
// frame DoFrame, CopyToRect for each rectangle wanted, NextFrame, then Wait
// until it returns false; Close. Pause and SetSoundOn may come at any time.
// Every call takes place on one thread (the caller's frame loop).
#pragma once

#include <cstdint>

namespace audio {
class Device;
}

namespace video {

// Destination pixel formats, numbered as the display's texture formats.
enum PixelFormat : uint32_t {
  kPixelA8R8G8B8 = 21,  // 32-bit, alpha written as 255
  kPixelX8R8G8B8 = 22,  // 32-bit, the top byte written as 255
  kPixelR5G6B5 = 23,    // 16-bit
};

// The player opens the codec libraries with the first video, so that a
// program that plays none never loads them. LoadLibraries loads them now;
// false when they are missing (said once on stderr; no video opens then). A
// program whose global operator new is a heap of its own calls it before that
// heap exists: the libraries' constructors allocate through it, and blocks
// they keep for good would otherwise stay in that heap.
bool LoadLibraries();

// Memory for the player's own records and picture buffers. Null functions
// restore the standard allocator. Call before Open; open videos keep the
// functions they were opened with.
using AllocFunc = void* (*)(uint32_t size);
using FreeFunc = void (*)(void* block);
void SetMemory(AllocFunc alloc, FreeFunc free);

// The device whose streaming buffers play the sound of videos opened later
// (the caller keeps it alive while they are open). False for a null device:
// videos then open silent.
bool SetSoundDevice(audio::Device* device);

// The head of every open video; the fields are the player's, read-only to
// callers.
struct Video {
  uint32_t width;
  uint32_t height;
  uint32_t frameCount;    // lowered to the last frame when the file ends early
  uint32_t currentFrame;  // counted from 1: the frame the next DoFrame decodes
  uint32_t rateNumerator;    // frames per second = numerator / denominator
  uint32_t rateDenominator;
};

// Opens a local file (the name is a path, never a protocol or address); null
// when it cannot be read or holds no picture stream.
Video* Open(const char* path);
// Closes a video and releases its sound buffer; null does nothing.
void Close(Video* video);

// The identifier of the index-th sound track (0 the first), 0 when it has
// none; the value SetVolume takes.
uint32_t GetTrackId(const Video* video, int32_t index);
// Volume of a track: 0 silent, 32768 full (more is full as well).
void SetVolume(Video* video, uint32_t trackId, int32_t volume);

// Decodes the current frame (once; again does nothing). False when no picture
// could be decoded: the last picture stays, and when the file ends early
// frameCount drops to the current frame.
bool DoFrame(Video* video);
// Copies a rectangle of the decoded picture (source x, y, width, height) to
// (destX, destY) of memory with rows of `pitch` bytes and `destHeight` rows,
// converted to `format`. The rectangle is cut to the picture and to the
// destination. False for a bad format, a null destination or before the
// first DoFrame.
bool CopyToRect(Video* video, void* dest, int32_t pitch, uint32_t destHeight, uint32_t destX,
                uint32_t destY, uint32_t srcX, uint32_t srcY, uint32_t width, uint32_t height,
                uint32_t format);
// Advances to the next frame.
void NextFrame(Video* video);
// True while it is too early for the current frame (and while paused).
bool Wait(Video* video);
// Pauses (true) or resumes (false) the pictures' clock and the sound.
void Pause(Video* video, bool pause);
// Stops (false) or restarts (true) the sound without touching the pictures.
void SetSoundOn(Video* video, bool on);

}  // namespace video

// Tiny videos made at test time with the codec library's own encoders: a
// picture pattern that differs per frame and per quadrant, and optionally a
// sound track of one constant level.
#pragma once

#include <cstdint>
#include <string>

namespace videotest {

struct FixtureOptions {
  int width = 64;
  int height = 48;
  int frames = 6;
  int fps = 50;
  const char* codec = "rawvideo";  // or "mpeg4"
  const char* container = "avi";   // or "nut", "matroska"
  bool sound = false;
  int soundRate = 22050;
  int16_t soundLevel = 8000;  // every sample of both channels
};

// Writes the video; false when the encoders or the container are missing.
bool WriteVideo(const std::string& path, const FixtureOptions& options);
// The pattern's colour (0xRRGGBB) of a frame (from 0) at a pixel.
uint32_t PatternColour(const FixtureOptions& options, int frame, int x, int y);
// A fresh folder for a test's files (removed by the caller's tear-down).
std::string MakeTempFolder();
void RemoveFolder(const std::string& path);

}  // namespace videotest

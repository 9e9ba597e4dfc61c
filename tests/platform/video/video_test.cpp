/*
 * Tests the video player on clips encoded at run time into a temporary folder. The usual path is
 * Open, then DoFrame, CopyToRect and NextFrame for each picture, then Close, with the copied
 * pixels compared to the pattern the clip was painted with. Raw clips copied to 32-bit pixels must
 * match exactly, while lossy clips and 16-bit copies get a tolerance. The sound tests attach an
 * audio device and judge the player by the mean level of what that device mixes. Other tests cover
 * pacing, the memory hooks and damaged files.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <vector>

#include "platform/audio/audio.h"
#include "platform/video/video.h"
#include "video_fixture.h"

namespace {

using videotest::FixtureOptions;

// Gives each test its own folder. The sound device is a setting of the whole player, so tear-down
// clears it before the next test.
class VideoTest : public ::testing::Test {
 protected:
  void SetUp() override { folder_ = videotest::MakeTempFolder(); }
  void TearDown() override {
    video::SetSoundDevice(nullptr);
    videotest::RemoveFolder(folder_);
  }
  // The default name ends in .bik whatever the container is, because WriteVideo is told the
  // container explicitly. A failed write is reported with EXPECT, as ASSERT cannot be used in a
  // function that returns a value.
  std::string make(const FixtureOptions& o, const char* name = "clip.bik") {
    const std::string path = folder_ + name;
    EXPECT_TRUE(videotest::WriteVideo(path, o)) << path;
    return path;
  }
  std::string folder_;
};

// Widens 5-6-5 bits back to 0xRRGGBB with the low bits left at zero, so a colour may come back
// slightly darker: blue 220 is stored as 27 and returns as 216.
uint32_t unpack565(uint16_t v) {
  const uint32_t r = (v >> 11) & 31, g = (v >> 5) & 63, b = v & 31;
  return (r << 3) << 16 | (g << 2) << 8 | (b << 3);
}

// Compares red, green and blue one by one; the loop stops at bit 24, so alpha is ignored.
bool near(uint32_t a, uint32_t b, int tolerance) {
  for (int s = 0; s < 24; s += 8)
    if (std::abs(int((a >> s) & 255) - int((b >> s) & 255)) > tolerance) return false;
  return true;
}

TEST_F(VideoTest, ReportsSizeFramesAndRateAndDecodesEveryFrameExactly) {
  FixtureOptions o;
  o.width = 40;
  o.height = 30;
  o.frames = 5;
  o.fps = 25;
  const std::string path = make(o);
  video::Video* v = video::Open(path.c_str());
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->width, 40u);
  EXPECT_EQ(v->height, 30u);
  EXPECT_EQ(v->frameCount, 5u);
  EXPECT_EQ(v->currentFrame, 1u);
  EXPECT_EQ(double(v->rateNumerator) / v->rateDenominator, 25.0);

  std::vector<uint32_t> image(40 * 30);
  // f counts from 0 as PatternColour does, while the player's currentFrame counts from 1.
  for (int f = 0; f < 5; ++f) {
    ASSERT_TRUE(video::DoFrame(v)) << f;
    // After the buffer come its pitch in bytes and its rows, then the place in the destination,
    // the place in the picture, and the size.
    ASSERT_TRUE(video::CopyToRect(v, image.data(), 40 * 4, 30, 0, 0, 0, 0, 40, 30,
                                  video::kPixelX8R8G8B8));
    // Steps of 7 and 9 still reach all four quadrants: rows 0 to 14 and 21 to 28, columns 0 to 18
    // and 27 to 36.
    for (int y = 0; y < 30; y += 7)
      for (int x = 0; x < 40; x += 9)
        ASSERT_EQ(image[y * 40 + x], 0xFF000000u | videotest::PatternColour(o, f, x, y))
            << "frame " << f << " at " << x << "," << y;
    video::NextFrame(v);
  }
  // Five steps from frame 1 lead to 6, one past the last frame.
  EXPECT_EQ(v->currentFrame, 6u);
  // Past the end nothing more is decoded and the count stays.
  EXPECT_FALSE(video::DoFrame(v));
  EXPECT_EQ(v->frameCount, 5u);
  video::Close(v);
}

TEST_F(VideoTest, CopiesIntoEachTextureFormat) {
  FixtureOptions o;
  const std::string path = make(o);
  struct Case {
    uint32_t format;
    int bytes;
  } cases[] = {{video::kPixelA8R8G8B8, 4}, {video::kPixelX8R8G8B8, 4}, {video::kPixelR5G6B5, 2}};
  for (const Case& c : cases) {
    video::Video* v = video::Open(path.c_str());
    ASSERT_NE(v, nullptr);
    ASSERT_TRUE(video::DoFrame(v));
    // The 12 spare bytes show whether the copy steps by pitch and not by picture width: a row is
    // 268 bytes apart from the next in the 32-bit formats and 140 in the 16-bit one.
    const int pitch = 64 * c.bytes + 12;  // rows wider than the picture
    std::vector<uint8_t> dest(size_t(pitch) * 48, 0xCD);
    ASSERT_TRUE(video::CopyToRect(v, dest.data(), pitch, 48, 0, 0, 0, 0, 64, 48, c.format));
    for (int y = 0; y < 48; y += 5)
      for (int x = 0; x < 64; x += 7) {
        const uint8_t* p = &dest[size_t(y) * pitch + x * c.bytes];
        uint32_t got;
        const uint32_t want = videotest::PatternColour(o, 0, x, y);
        if (c.bytes == 2) {
          uint16_t v16;
          std::memcpy(&v16, p, 2);
          got = unpack565(v16);
          // Dropping to 5 bits loses at most 7 in a channel, so 8 is enough.
          EXPECT_TRUE(near(got, want, 8)) << std::hex << got << " " << want;
        } else {
          std::memcpy(&got, p, 4);
          // Both 32-bit formats must come out with alpha at 255, the X format included.
          EXPECT_EQ(got, want | 0xFF000000u);
        }
      }
    // The bytes past the picture's width in each row are left alone.
    EXPECT_EQ(dest[size_t(pitch) - 1], 0xCD);
    video::Close(v);
  }
  video::Video* v = video::Open(path.c_str());
  // One pixel is room enough, as each refused call below has nothing to write.
  uint32_t pixel = 0;
  EXPECT_FALSE(video::CopyToRect(v, &pixel, 4, 1, 0, 0, 0, 0, 1, 1, video::kPixelX8R8G8B8))
      << "nothing decoded yet";
  ASSERT_TRUE(video::DoFrame(v));
  EXPECT_FALSE(video::CopyToRect(v, &pixel, 4, 1, 0, 0, 0, 0, 1, 1, 20)) << "unknown format";
  EXPECT_FALSE(video::CopyToRect(v, nullptr, 4, 1, 0, 0, 0, 0, 1, 1, video::kPixelX8R8G8B8));
  video::Close(v);
}

// A rectangle of the picture lands at its place in the destination and is cut
// to the picture and to the destination's rows and pitch.
TEST_F(VideoTest, RectanglesAreCutToPictureAndDestination) {
  FixtureOptions o;  // 64 x 48
  const std::string path = make(o);
  video::Video* v = video::Open(path.c_str());
  ASSERT_NE(v, nullptr);
  ASSERT_TRUE(video::DoFrame(v));
  // pitchPixels and rows are the size of the destination; the other fields go to CopyToRect as
  // they are.
  struct Case {
    uint32_t destX, destY, srcX, srcY, w, h;
    uint32_t pitchPixels, rows;
  } cases[] = {
      {0, 0, 48, 32, 32, 32, 16, 16},   // the bottom-right 16 x 16 of the picture
      {4, 2, 0, 0, 256, 256, 20, 10},   // more than the destination takes
      {0, 0, 60, 0, 256, 8, 8, 8},      // runs past the picture's right edge
      {0, 0, 64, 48, 8, 8, 8, 8},       // starts outside the picture: nothing
      {30, 0, 0, 0, 8, 8, 8, 8},        // starts outside the destination: nothing
  };
  for (const Case& c : cases) {
    const uint32_t guard = 8;
    // The fill value marks pixels the copy has not touched, and the guard words after the last row
    // catch writes past the end.
    std::vector<uint32_t> dest(c.pitchPixels * c.rows + guard, 0xDEADBEEF);
    // A rectangle that is cut down to nothing still counts as success.
    ASSERT_TRUE(video::CopyToRect(v, dest.data(), int32_t(c.pitchPixels * 4), c.rows, c.destX,
                                  c.destY, c.srcX, c.srcY, c.w, c.h, video::kPixelX8R8G8B8));
    for (uint32_t i = 0; i < guard; ++i) ASSERT_EQ(dest[c.pitchPixels * c.rows + i], 0xDEADBEEF);
    for (uint32_t y = 0; y < c.rows; ++y)
      for (uint32_t x = 0; x < c.pitchPixels; ++x) {
        // Maps a destination pixel back to the picture. In the second case (5, 3) shows picture
        // pixel (1, 1), while (3, 3) lies left of destX 4 and must keep the fill. The casts to int
        // matter because 0 - 4 would wrap round in unsigned arithmetic.
        const int sx = int(c.srcX) + int(x) - int(c.destX);
        const int sy = int(c.srcY) + int(y) - int(c.destY);
        // In the third case columns 0 to 3 show picture columns 60 to 63, and columns 4 to 7 keep
        // the fill. In the last case destX 30 is beyond a row of 8; left uncut, it would land in
        // row 3, column 6.
        const bool inside = x >= c.destX && y >= c.destY && sx < int(c.srcX + c.w) &&
                            sy < int(c.srcY + c.h) && sx < 64 && sy < 48;
        const uint32_t want =
            inside ? 0xFF000000u | videotest::PatternColour(o, 0, sx, sy) : 0xDEADBEEF;
        ASSERT_EQ(dest[y * c.pitchPixels + x], want) << x << "," << y << " case src " << c.srcX;
      }
  }
  video::Close(v);
}

// Containers without a stated frame count are counted through; a lossy codec
// gives the pattern within its error.
TEST_F(VideoTest, OpensOtherContainersAndCodecs) {
  struct Case {
    const char* codec;
    const char* container;
  } cases[] = {{"mpeg4", "avi"}, {"rawvideo", "nut"}, {"mpeg4", "matroska"}};
  for (const Case& c : cases) {
    FixtureOptions o;
    o.codec = c.codec;
    o.container = c.container;
    o.frames = 4;
    const std::string path = make(o, (std::string(c.codec) + "." + c.container).c_str());
    video::Video* v = video::Open(path.c_str());
    ASSERT_NE(v, nullptr) << c.codec << " in " << c.container;
    EXPECT_EQ(v->frameCount, 4u) << c.container;
    std::vector<uint32_t> image(64 * 48);
    // The four probe points below take one pixel from each quadrant, at least 16 pixels from the
    // inner edges at column 32 and row 24.
    for (int f = 0; f < 4; ++f) {
      ASSERT_TRUE(video::DoFrame(v)) << c.container << " frame " << f;
      ASSERT_TRUE(video::CopyToRect(v, image.data(), 64 * 4, 48, 0, 0, 0, 0, 64, 48,
                                    video::kPixelA8R8G8B8));
      // Away from the quadrant edges, where the codec blurs.
      for (int y : {8, 40})
        for (int x : {8, 56})
          EXPECT_TRUE(near(image[y * 64 + x], videotest::PatternColour(o, f, x, y), 12))
              << c.container << " frame " << f << std::hex << " " << image[y * 64 + x];
      video::NextFrame(v);
    }
    video::Close(v);
  }
}

// Wait returns true while the current frame is not due yet. One frame a second leaves the checks
// after NextFrame ample time to run before frame 2 is due.
TEST_F(VideoTest, PacesFramesAndPauses) {
  FixtureOptions o;
  o.fps = 1;  // the second frame is due a whole second after the first
  o.frames = 3;
  const std::string path = make(o);
  video::Video* v = video::Open(path.c_str());
  ASSERT_NE(v, nullptr);
  EXPECT_FALSE(video::Wait(v)) << "nothing started yet";
  ASSERT_TRUE(video::DoFrame(v));
  EXPECT_FALSE(video::Wait(v)) << "the first frame is due at once";
  video::NextFrame(v);
  EXPECT_TRUE(video::Wait(v));
  video::Pause(v, true);
  EXPECT_TRUE(video::Wait(v));
  // Resuming must not make the waiting frame due at once.
  video::Pause(v, false);
  EXPECT_TRUE(video::Wait(v));
  video::Close(v);
}

// Adds an audio device on the manual clock, from which the tests pull sound themselves through
// mixMean.
class VideoSoundTest : public VideoTest {
 protected:
  void SetUp() override {
    VideoTest::SetUp();
    // The previous clock mode is kept so that tear-down can put it back.
    oldManual_ = audio::SetManualClock(true);
    ASSERT_EQ(audio::CreateDevice(nullptr, &device_), audio::Ok);
    EXPECT_TRUE(video::SetSoundDevice(device_));
  }
  void TearDown() override {
    // The player has to let go of the device before the device is released.
    video::SetSoundDevice(nullptr);
    audio::ReleaseAll(device_);
    audio::SetManualClock(oldManual_);
    VideoTest::TearDown();
  }
  // The mean of the left channel over `frames` mixed frames.
  double mixMean(uint32_t frames) {
    // The mix is interleaved stereo, so left samples sit at even places. As the track holds one
    // constant level, the mean is simply that level times the volume. Each call also moves
    // playback on.
    std::vector<int16_t> out(frames * 2);
    EXPECT_EQ(device_->Mix(out.data(), frames), audio::Ok);
    double sum = 0;
    for (uint32_t i = 0; i < frames; ++i) sum += out[i * 2];
    return sum / frames;
  }
  audio::Device* device_ = nullptr;
  bool oldManual_ = false;
};

TEST_F(VideoSoundTest, PlaysTheSoundTrackWithVolumeAndPause) {
  FixtureOptions o;
  o.sound = true;
  o.frames = 25;  // half a second of sound
  o.soundLevel = 8000;
  const std::string path = make(o);
  video::Video* v = video::Open(path.c_str());
  ASSERT_NE(v, nullptr);
  // The clip has one sound track, so index 0 has an id and index 1 gives 0.
  const uint32_t track = video::GetTrackId(v, 0);
  EXPECT_NE(track, 0u);
  EXPECT_EQ(video::GetTrackId(v, 1), 0u);

  EXPECT_DOUBLE_EQ(mixMean(512), 0.0) << "nothing plays before the first frame";
  ASSERT_TRUE(video::DoFrame(v));
  EXPECT_NEAR(mixMean(1024), 8000, 80);

  // Full volume is 32768, so 8000 * 16384 / 32768 = 4000.
  video::SetVolume(v, track, 16384);  // half the amplitude
  video::Wait(v);
  EXPECT_NEAR(mixMean(1024), 4000, 80);
  video::SetVolume(v, track, 32768);

  video::Pause(v, true);
  // Silence is checked as exactly zero, without the 80 allowed for audible levels, so any sound
  // leaking through a pause fails.
  EXPECT_DOUBLE_EQ(mixMean(1024), 0.0);
  video::Pause(v, false);
  EXPECT_NEAR(mixMean(1024), 8000, 80);

  video::SetSoundOn(v, false);
  EXPECT_DOUBLE_EQ(mixMean(1024), 0.0);
  video::SetSoundOn(v, true);
  EXPECT_NEAR(mixMean(1024), 8000, 80);

  // Once the track is used up the ring plays silence, never old sound again.
  for (int i = 0; i < 20; ++i) {
    video::Wait(v);
    // The mean is not looked at here; the calls only run the track on, by 20 * 1024 = 20480 mixed
    // frames.
    mixMean(1024);
  }
  video::Wait(v);
  EXPECT_DOUBLE_EQ(mixMean(1024), 0.0);
  video::Close(v);
}

// The audio device still exists and is mixed at the end, but the player is detached from it. The
// clip's sound track then gets no id and pictures still decode.
TEST_F(VideoSoundTest, WithoutADeviceTheVideoPlaysSilent) {
  FixtureOptions o;
  o.sound = true;
  const std::string path = make(o);
  EXPECT_FALSE(video::SetSoundDevice(nullptr));
  video::Video* v = video::Open(path.c_str());
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(video::GetTrackId(v, 0), 0u);
  EXPECT_TRUE(video::DoFrame(v));
  EXPECT_DOUBLE_EQ(mixMean(512), 0.0);
  video::Close(v);
}

TEST_F(VideoTest, MemoryFunctionsServeThePlayer) {
  // Static, because a lambda passed as a plain function pointer cannot capture a local variable.
  static int live = 0;
  video::SetMemory([](uint32_t size) -> void* { ++live; return std::malloc(size); },
                   [](void* p) { --live; std::free(p); });
  const std::string path = make(FixtureOptions{});
  video::Video* v = video::Open(path.c_str());
  ASSERT_NE(v, nullptr);
  EXPECT_GT(live, 0);
  video::Close(v);
  // Every block taken since Open must be given back by Close; the failed Open below must leave the
  // balance at zero too.
  EXPECT_EQ(live, 0);
  EXPECT_EQ(video::Open((folder_ + "none.bik").c_str()), nullptr);
  EXPECT_EQ(live, 0);
  // The hooks belong to the whole player and would otherwise stay in place for later tests.
  video::SetMemory(nullptr, nullptr);
}

// Damaged or missing files and names that are not plain paths open nothing
// or end early, and never crash.
TEST_F(VideoTest, MalformedFilesOpenNothingOrEndEarly) {
  EXPECT_EQ(video::Open(nullptr), nullptr);
  EXPECT_EQ(video::Open(""), nullptr);
  EXPECT_EQ(video::Open((folder_ + "missing.bik").c_str()), nullptr);
  {
    // The inner block closes the stream, so the bytes are in the file before Open reads it. The
    // same holds for the blocks below.
    std::ofstream f(folder_ + "garbage.bik", std::ios::binary);
    for (int i = 0; i < 4096; ++i) f.put(char((i * 7919) >> 3));
  }
  EXPECT_EQ(video::Open((folder_ + "garbage.bik").c_str()), nullptr);
  {
    std::ofstream f(folder_ + "empty.bik", std::ios::binary);
  }
  EXPECT_EQ(video::Open((folder_ + "empty.bik").c_str()), nullptr);
  // A name that reads as a protocol is a file name, not an address.
  EXPECT_EQ(video::Open("http://127.0.0.1:9/clip.bik"), nullptr);
  EXPECT_EQ(video::Open(("concat:" + folder_ + "a.bik|" + folder_ + "b.bik").c_str()), nullptr);

  // A file cut short: its header promises more frames than it holds.
  FixtureOptions o;
  o.frames = 8;
  o.sound = true;
  const std::string path = make(o);
  std::vector<char> bytes;
  {
    std::ifstream in(path, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), {});
  }
  // Counts the cut files that open at all. Refusing one is allowed, but if none opened, the loop
  // below would have tested nothing.
  int opened = 0;
  // A raw picture takes 64 * 48 * 4 = 12288 bytes, so the 600-byte cut cannot hold even one, while
  // the other two keep some whole pictures.
  for (size_t keep : {bytes.size() / 2, bytes.size() * 3 / 4, size_t(600)}) {
    {
      std::ofstream out(folder_ + "cut.bik", std::ios::binary | std::ios::trunc);
      out.write(bytes.data(), std::streamsize(keep));
    }
    video::Video* v = video::Open((folder_ + "cut.bik").c_str());
    if (!v) continue;
    ++opened;
    std::vector<uint32_t> image(64 * 48);
    int shown = 0;
    // frameCount is read again on each round, since the player may lower it when the data runs
    // out. The limit of 20, well above the 8 frames written, turns an endless clip into a failure
    // instead of a hang.
    while (v->currentFrame <= v->frameCount && shown < 20) {
      if (video::DoFrame(v))
        video::CopyToRect(v, image.data(), 64 * 4, 48, 0, 0, 0, 0, 64, 48, video::kPixelR5G6B5);
      // Steps on even when DoFrame failed, so a picture that cannot be decoded does not hold up
      // the loop.
      video::NextFrame(v);
      ++shown;
    }
    EXPECT_LT(shown, 20);
    EXPECT_LE(v->frameCount, 8u);
    video::Close(v);
  }
  EXPECT_GT(opened, 0);
}

}  // namespace

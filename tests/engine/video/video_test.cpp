// Video playback through the display: tiles, the frame loop with its
// callback and subtitles, the results, and bad or missing files.
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "engine/kernel/zkernel.h"
#include "engine/sound/zsound.h"
#include "video_fixture.h"
#include "video_support.h"

namespace {

using videotest::FixtureOptions;
using vtest::near;

TEST(VideoTiles, NextPowerOfTwo) {
  const int32_t cases[][2] = {{1, 1},     {2, 2},       {3, 4},   {200, 256}, {256, 256},
                              {257, 512}, {0, 0},       {224, 256}, {1023, 1024},
                              {-1, 256}};  // every bit set: the search runs out
  for (const auto& c : cases) EXPECT_EQ(zNextPowerOfTwo(c[0]), c[1]) << c[0];
}

TEST(VideoTiles, TrackVolume) {
  EXPECT_EQ(zVideoTrackVolume(255), 32768u);
  EXPECT_EQ(zVideoTrackVolume(128), 16448u);
  EXPECT_EQ(zVideoTrackVolume(0), 0u);
}

class VideoPlayTest : public vtest::VideoFixture {
 protected:
  // Writes a test video into the program folder's "video" folder.
  void writeVideo(const FixtureOptions& o, const char* file = "clip.bik") {
    std::filesystem::create_directories(folder() + "video");
    ASSERT_TRUE(videotest::WriteVideo(folder() + "video/" + file, o));
  }
};

TEST_F(VideoPlayTest, TilesCoverTheFrameInPowerOfTwoTextures) {
  ASSERT_EQ(zCreateVideoTextures(640, 480), 6);
  const int32_t want[6][6] = {
      // x, y, tile w, tile h, texture w, texture h
      {0, 0, 256, 256, 256, 256},   {256, 0, 256, 256, 256, 256},
      {512, 0, 128, 256, 128, 256}, {0, 256, 256, 224, 256, 256},
      {256, 256, 256, 224, 256, 256}, {512, 256, 128, 224, 128, 256},
  };
  for (int i = 0; i < 6; ++i) {
    const ZVideoTile& t = zVideoTiles[i];
    EXPECT_EQ(t.x, want[i][0]) << i;
    EXPECT_EQ(t.y, want[i][1]) << i;
    EXPECT_EQ(t.tileWidth, want[i][2]) << i;
    EXPECT_EQ(t.tileHeight, want[i][3]) << i;
    EXPECT_EQ(t.textureWidth, want[i][4]) << i;
    EXPECT_EQ(t.textureHeight, want[i][5]) << i;
    ASSERT_NE(t.texture, nullptr);
    EXPECT_EQ(t.texture->width, want[i][4]);
  }
  zDeleteVideoTextures();
  EXPECT_EQ(zVideoTileCount, 0);
  // Past 1024 pixels the tiling stops at 16 tiles.
  EXPECT_EQ(zCreateVideoTextures(1100, 1100), 16);
  EXPECT_EQ(zVideoTiles[15].y, 768);
  zDeleteVideoTextures();
  EXPECT_EQ(zCreateVideoTextures(0, 0), 0);
}

struct PlayRecord {
  int calls = 0;
  int stopAt = -1;  // the call that returns 0
  int loseAt = -1;  // the call that loses the device
  std::vector<int32_t> frames;
};

int32_t recordFrame(int32_t reason, int32_t zero, ZVideoStreamInfo* info, void* user) {
  auto* r = static_cast<PlayRecord*>(user);
  EXPECT_EQ(reason, 3);
  EXPECT_EQ(zero, 0);
  r->frames.push_back(info->currentFrame);
  // A device lost during the next present: the display pauses the video.
  if (r->calls == r->loseAt) zdDisplayState.device->loseDevice(2);
  return r->calls++ == r->stopAt ? 0 : 1;
}

// What the subtitle callback saw of the drawn frame: the screen's colours in
// the picture's quadrants.
struct ScreenRecord {
  std::vector<uint32_t> topLeft, bottomRight;
  std::vector<uint32_t> middleTopLeft, middleBottomRight;  // 16 pixels from the centre
};

int32_t sampleScreen(int32_t, ZSubtitleLine*, void* user) {
  auto* s = static_cast<ScreenRecord*>(user);
  s->topLeft.push_back(vtest::VideoFixture::pixel(100, 100));
  s->bottomRight.push_back(vtest::VideoFixture::pixel(500, 400));
  s->middleTopLeft.push_back(vtest::VideoFixture::pixel(304, 228));
  s->middleBottomRight.push_back(vtest::VideoFixture::pixel(336, 252));
  return 0;
}

TEST_F(VideoPlayTest, PlaysEveryFrameButTheLastFullScreen) {
  FixtureOptions o;
  o.frames = 4;
  o.sound = true;
  writeVideo(o);

  // One subtitle entry per frame lets the test look at each drawn frame.
  assetkit::Bytes subt;
  {
    std::vector<uint8_t> b(36 + 20 * 4, 0);
    const int32_t count = 4;
    std::memcpy(&b[32], &count, 4);
    subt = b;
  }
  ZSubtitles* subtitles = reinterpret_cast<ZSubtitles*>(subt.data());
  ZFont font{};
  ScreenRecord screen;
  ASSERT_EQ(zdStartVideoSubtitles(subtitles, &font, sampleScreen, &screen), 1);

  PlayRecord r;
  // The name as the game writes it: backslashes and any case.
  EXPECT_EQ(zdVideoPlayStream("Video\\CLIP.bik", 0, recordFrame, &r, 255), ZVIDEO_FINISHED)
      << log();
  zdStopVideoSubtitles();
  EXPECT_EQ(r.frames, (std::vector<int32_t>{1, 2, 3, 4}));
  ASSERT_EQ(screen.topLeft.size(), 3u) << "the last frame is decoded but not shown";
  for (int f = 0; f < 3; ++f) {
    // 64 x 48 stretched to 640 x 480: ten screen pixels a video pixel.
    EXPECT_TRUE(near(screen.topLeft[f], videotest::PatternColour(o, f, 10, 10)))
        << f << std::hex << " " << screen.topLeft[f];
    EXPECT_TRUE(near(screen.bottomRight[f], videotest::PatternColour(o, f, 50, 40)))
        << f << std::hex << " " << screen.bottomRight[f];
  }
  EXPECT_EQ(zVideoTileCount, 0) << "the tiles are deleted afterwards";
  EXPECT_EQ(zdViewState.projectionMode, 1);
}

TEST_F(VideoPlayTest, CallbackStopsAndLostDeviceResumes) {
  FixtureOptions o;
  o.frames = 5;
  writeVideo(o);
  PlayRecord stop;
  stop.stopAt = 2;
  EXPECT_EQ(zdVideoPlayStream("video\\clip.bik", 0, recordFrame, &stop, 128), ZVIDEO_STOPPED);
  EXPECT_EQ(stop.frames.size(), 3u);

  // The pause of a lost device is resumed by the loop after the reset, and
  // the video plays on.
  PlayRecord lost;
  lost.loseAt = 1;
  log().clear();
  EXPECT_EQ(zdVideoPlayStream("video\\clip.bik", 0, recordFrame, &lost, 255), ZVIDEO_FINISHED);
  EXPECT_EQ(lost.frames, (std::vector<int32_t>{1, 2, 3, 4, 5}));
  EXPECT_TRUE(logged("D3D device lost")) << log();
  EXPECT_EQ(zdViewState.projectionMode, 1);
  // Without a video playing a pause does nothing.
  zdPauseVideo();
  // Without a callback the video plays to its end as well.
  EXPECT_EQ(zdVideoPlayStream("video\\clip.bik", 0, nullptr, nullptr, 255), ZVIDEO_FINISHED);
}

// Windowed, the video keeps its own size in the middle of the screen.
TEST_F(VideoPlayTest, WindowedVideoIsDrawnAtItsOwnSize) {
  FixtureOptions o;
  o.frames = 2;
  writeVideo(o);
  std::vector<uint8_t> subt(36 + 20, 0);
  const int32_t count = 1;
  std::memcpy(&subt[32], &count, 4);
  ZFont font{};
  ScreenRecord screen;
  ASSERT_EQ(zdStartVideoSubtitles(reinterpret_cast<ZSubtitles*>(subt.data()), &font,
                                  sampleScreen, &screen),
            1);
  zdDisplayState.openFlags |= ZDISPLAYFLAG_WINDOWED;
  const int32_t result = zdVideoPlayStream("video\\clip.bik", 0, nullptr, nullptr, 255);
  zdDisplayState.openFlags &= ~ZDISPLAYFLAG_WINDOWED;
  zdStopVideoSubtitles();
  EXPECT_EQ(result, ZVIDEO_FINISHED);
  ASSERT_EQ(screen.topLeft.size(), 1u);
  // (100, 100) and (500, 400) lie outside the 64 x 48 picture at the centre.
  EXPECT_EQ(screen.topLeft[0], 0u);
  EXPECT_EQ(screen.bottomRight[0], 0u);
  // The picture's pixel (16, 12) lies 16 and 12 pixels up and left of the centre.
  EXPECT_TRUE(near(screen.middleTopLeft[0], videotest::PatternColour(o, 0, 16, 12)))
      << std::hex << screen.middleTopLeft[0];
  EXPECT_TRUE(near(screen.middleBottomRight[0], videotest::PatternColour(o, 0, 48, 36)))
      << std::hex << screen.middleBottomRight[0];
}

TEST_F(VideoPlayTest, MalformedOrMissingVideosLogAndReturnNotOpened) {
  std::filesystem::create_directories(folder() + "video");
  {
    std::ofstream f(folder() + "video/bad.bik", std::ios::binary);
    for (int i = 0; i < 3000; ++i) f.put(char(i * 31));
  }
  {
    std::ofstream f(folder() + "video/empty.bik", std::ios::binary);
  }
  const char* names[] = {"video\\none.bik", "video\\bad.bik", "video\\empty.bik", ""};
  for (const char* name : names) {
    log().clear();
    PlayRecord r;
    EXPECT_EQ(zdVideoPlayStream(name, 0, recordFrame, &r, 255), ZVIDEO_NOTOPENED) << name;
    EXPECT_TRUE(logged(std::string("zdVideoPlayStream(") + name + "): video::Open() failed.\n"))
        << log();
    EXPECT_EQ(r.calls, 0);
  }
  EXPECT_EQ(zVideoTileCount, 0);

  // A file cut short plays what it holds and ends.
  FixtureOptions o;
  o.frames = 8;
  writeVideo(o, "cut.bik");
  const auto size = std::filesystem::file_size(folder() + "video/cut.bik");
  std::filesystem::resize_file(folder() + "video/cut.bik", size * 2 / 3);
  PlayRecord cut;
  EXPECT_EQ(zdVideoPlayStream("video\\cut.bik", 0, recordFrame, &cut, 255), ZVIDEO_FINISHED);
  EXPECT_LE(cut.frames.size(), 8u);

  // Without a sound device the video plays silent, every frame of it.
  FixtureOptions withSound;
  withSound.sound = true;
  writeVideo(withSound);
  zShutdownSoundModule();
  log().clear();
  PlayRecord silent;
  EXPECT_EQ(zdVideoPlayStream("video\\clip.bik", 0, recordFrame, &silent, 255), ZVIDEO_FINISHED);
  EXPECT_EQ(silent.frames.size(), size_t(withSound.frames));
  EXPECT_TRUE(logged("zdVideoPlayStream(video\\clip.bik): no sound device, the video plays silent.\n"))
      << log();
  ASSERT_EQ(zInitSoundModule(), 1);
}

}  // namespace

// The per-frame work of video playback: decoding a 640 x 480 frame and
// copying it into the display's tile rectangles in each texture format.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "platform/video/video.h"
#include "video_fixture.h"

namespace {

struct Clip {
  std::string folder = videotest::MakeTempFolder();
  std::string path;
  Clip(const char* codec, int frames) {
    videotest::FixtureOptions o;
    o.width = 640;
    o.height = 480;
    o.frames = frames;
    o.codec = codec;
    path = folder + codec + ".avi";
    videotest::WriteVideo(path, o);
  }
  ~Clip() { videotest::RemoveFolder(folder); }
};

// Copies a decoded frame into 256 x 256 tiles as the display does.
void BM_CopyFrameToTiles(benchmark::State& state) {
  static Clip clip("rawvideo", 1);
  video::Video* v = video::Open(clip.path.c_str());
  if (!v || !video::DoFrame(v)) {
    state.SkipWithError("no video");
    return;
  }
  const uint32_t format = uint32_t(state.range(0));
  const int bytes = format == video::kPixelR5G6B5 ? 2 : 4;
  std::vector<uint8_t> tile(256 * 256 * 4);
  for (auto _ : state) {
    for (uint32_t y = 0; y < 480; y += 256)
      for (uint32_t x = 0; x < 640; x += 256)
        video::CopyToRect(v, tile.data(), 256 * bytes, 256, 0, 0, x, y, 256, 256, format);
    benchmark::DoNotOptimize(tile.data());
  }
  state.SetItemsProcessed(state.iterations() * 640 * 480);
  video::Close(v);
}
BENCHMARK(BM_CopyFrameToTiles)->Arg(video::kPixelX8R8G8B8)->Arg(video::kPixelR5G6B5);

// Decodes and converts frames of a lossy clip, reopening at its end.
void BM_DecodeFrame(benchmark::State& state) {
  static Clip clip("mpeg4", 30);
  video::Video* v = video::Open(clip.path.c_str());
  for (auto _ : state) {
    if (!v || v->currentFrame > v->frameCount) {
      state.PauseTiming();
      video::Close(v);
      v = video::Open(clip.path.c_str());
      state.ResumeTiming();
      if (!v) {
        state.SkipWithError("no video");
        return;
      }
    }
    video::DoFrame(v);
    video::NextFrame(v);
  }
  video::Close(v);
}
BENCHMARK(BM_DecodeFrame);

}  // namespace

BENCHMARK_MAIN();

// A frame of 500 textured sprites drawn through the engine's primitive calls
// on the software device at 640x480, headless.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "engine/display/zdisplay.h"
#include "engine/kernel/zkernel.h"
#include "platform/os/os.h"
#include "tools/assetkit/texr_writer.h"

namespace {

// Draws 500 small textured quads per frame, one draw call each, and reports the time per frame.
// The window, engine modules, texture and vertex list are set up on first use and kept in a static
// scene that the benchmark and the final clean-up share. The ready flag is set last, so a display
// or texture that fails leaves it false and the benchmark reports an error.
struct Scene {
  ZTexture* texture = nullptr;
  std::vector<ZVertex> sprites;  // four vertices each, in strip order
  bool ready = false;
};

Scene& scene() {
  static Scene s;
  if (s.ready) return s;
  // The last argument of 0 keeps a driver already chosen in the environment. It has to be set
  // before the window is created.
  setenv("SDL_VIDEODRIVER", "dummy", 0);
  zMainWindow = osCreateMainWindow("bench", 640, 480, osDefWindowProc);
  zMakeCRCTable();
  zInitTimer();
  zInitEvents();
  zInitHeap(nullptr, 64u << 20);
  zInitResourceTypes();
  zInitResources();
  zInitDisplayModule();
  if (!zdOpenDisplay(640, 480, 32, 24, 0x01)) return s;

  // A 32x32 texture with an opaque checker and two mip levels.
  assetkit::TexrWriter w(32, 32, assetkit::kTexr8888ARGB, 2);
  std::vector<uint32_t> level0(32 * 32);
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) level0[y * 32 + x] = ((x ^ y) & 8) ? 0xFFE0A040u : 0xFF2040C0u;
  w.AddFrameFromLevel0(1, level0);
  const assetkit::Bytes image = w.Build();
  s.texture = zdLoadTexture(image.data(), image.size());

  // Sprites of 32 pixels at fixed pseudo-random places, partly overlapping.
  const uint32_t white = zdColourTableAlpha[128] | zdColourTableRed[128] |
                         zdColourTableGreen[128] | zdColourTableBlue[128];
  uint32_t seed = 12345;
  // Returns 0 to range - 1 from a fixed seed, so the layout is the same on each run.
  const auto next = [&seed](int range) {
    seed = seed * 214013u + 2531011u;
    return int((seed >> 16) & 0x7FFF) % range;
  };
  for (int i = 0; i < 500; ++i) {
    // Keeps each sprite on the screen: x runs from -320 to 287, and 287 + 32 = 319. Depth grows by
    // 0.001 per sprite, from 0.1 to 0.599, so no two share one.
    const float x = float(next(608) - 320), y = float(next(448) - 240), z = 0.1f + 0.001f * float(i);
    s.sprites.push_back({x, y + 32, z, 0, 0, -1, white, 0, 0});
    s.sprites.push_back({x + 32, y + 32, z, 0, 0, -1, white, 1, 0});
    s.sprites.push_back({x, y, z, 0, 0, -1, white, 0, 1});
    s.sprites.push_back({x + 32, y, z, 0, 0, -1, white, 1, 1});
  }
  s.ready = s.texture != nullptr;
  return s;
}

void BM_FiveHundredTexturedSprites(benchmark::State& state) {
  Scene& s = scene();
  if (!s.ready) {
    state.SkipWithError("display did not open");
    return;
  }
  for (auto _ : state) {
    // Comes before the scene is opened, so a pass presents what the pass before it drew.
    zdPresentFrame(0, 0, 0, 128, 0);
    zdBeginScene();
    zdSetProjectionMode(0, 0);
    zdSetWorldMatrixIdentity();
    zdSetRenderState(ZRENDERSTATE_ALPHABLEND, 1, 0);
    zdSetTexture(0, s.texture);
    for (size_t i = 0; i < s.sprites.size(); i += 4) zdDrawPrimitiveLit(ZPRIM_QUADS, &s.sprites[i], 4);
    zdEndScene();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * 500);
}
BENCHMARK(BM_FiveHundredTexturedSprites)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // Runs after all benchmarks, and the texture is deleted while the display is still open.
  if (scene().texture) zdDeleteTexture(scene().texture);
  zdCloseDisplay();
  zShutdownDisplayModule();
  return 0;
}

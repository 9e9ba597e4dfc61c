// Vertex-shader selection per draw: the cached path (lighting key, two short
// searches, constant uploads) and the first sight of a mode (generation,
// assembly and creation), with three lights on the headless software device.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "engine/actor/zactor.h"
#include "engine/display/zdisplay.h"
#include "engine/kernel/zkernel.h"
#include "engine/kernel/zresource.h"
#include "platform/os/os.h"

namespace {

// Both benchmarks share one hand-built instance. The flag turns true only at the end of the setup,
// so a caller must test it before selecting a shader.
struct Scene {
  ZActor model{};
  ZActorInstance instance{};
  bool ready = false;
};

Scene& scene() {
  static Scene s;
  if (s.ready) return s;
  // The last argument 0 keeps a driver already set in the environment; the dummy one is only the
  // default.
  setenv("SDL_VIDEODRIVER", "dummy", 0);
  zMainWindow = osCreateMainWindow("bench", 640, 480, osDefWindowProc);
  zMakeCRCTable();
  zInitTimer();
  zInitEvents();
  zInitHeap(nullptr, 64u << 20);
  zInitResourceTypes();
  zInitResources();
  zInitDisplayModule();
  zaInitActorModule();
  zaInitShaderGenerator();
  // If the display does not open, the flag stays false and the benchmarks skip with an error.
  if (!zdOpenDisplay(640, 480, 32, 24, 0x01)) return s;
  zdSetRenderState(ZRENDERSTATE_LIGHTING, 1, 0);
  zdSetRenderState(ZRENDERSTATE_FOG, 1, 0);
  const ZVector direction = {0, -1, 0, 0}, position = {0, 10, 0, 1}, target = {0, 0, 0, 1};
  ZLight* sun = zaCreateLight(nullptr, 0);
  zaSetDirectionalLight(sun, &direction);
  ZLight* lamp = zaCreateLight(nullptr, 0);
  zaSetPointLight(lamp, &position, 0.01f);
  ZLight* spot = zaCreateLight(nullptr, 0);
  zaSetSpotLight(spot, &position, &target, 0.01f, 1.0f);
  for (ZLight* l : {sun, lamp, spot}) zaEnableLight(l, 1);
  s.model.flags = ZACTORFLAG_SOFTSKIN;
  s.model.softSkin24[0x50 - 0x24] = 2;
  // The instance starts zeroed, so filling the diagonal is enough for an identity matrix.
  for (int i = 0; i < 4; ++i) s.instance.world.m[i][i] = 1.0f;
  s.instance.orientation = {0, 0, 0, 1};
  s.instance.model = &s.model;
  s.instance.renderMode[0] = 1;
  s.ready = true;
  return s;
}

void BM_SelectCached(benchmark::State& state) {
  Scene& s = scene();
  if (!s.ready) {
    state.SkipWithError("no display");
    return;
  }
  // This untimed first selection takes the cost of generating the shader, leaving the loop to
  // measure repeated lookups. Each selection is paired with a restore.
  zaShaderSelect(&s.instance, 0, nullptr);
  zaShaderRestoreStates(&s.instance, 0);
  for (auto _ : state) {
    benchmark::DoNotOptimize(zaShaderSelect(&s.instance, 0, nullptr));
    zaShaderRestoreStates(&s.instance, 0);
  }
}
BENCHMARK(BM_SelectCached);

void BM_GenerateAndCreate(benchmark::State& state) {
  Scene& s = scene();
  if (!s.ready) {
    state.SkipWithError("no display");
    return;
  }
  for (auto _ : state) {
    // Flushing on each pass makes the next selection build its shader again; without it only the
    // first pass would. The flush and the restore are timed too.
    zFlushShaderSelector();
    benchmark::DoNotOptimize(zaShaderSelect(&s.instance, 0, nullptr));
    zaShaderRestoreStates(&s.instance, 0);
  }
}
BENCHMARK(BM_GenerateAndCreate);

}  // namespace

BENCHMARK_MAIN();

// The demo stage while it is played: frames a second of the main game state's
// update and drawing on the software device (the whole 1280x720 screen, and a
// 640x480 viewport of it) with one thread, two threads and all threads, and
// world ray casts a second against the stage's collision world.
#include <benchmark/benchmark.h>

#include "bench/game/support/demo_engine.h"
#include "engine/actor/zactor.h"
#include "game/stage/levelactions.h"
#include "game/tovenar/tovenar.h"
#include "game/world/camera.h"
#include "game/world/maingameworld.h"
#include "game/world/worldquery.h"

namespace {

struct Stage : benchsupport::DemoGame {
  Stage() {
    if (!benchsupport::StartEngineOnDemoData("stage bench", 1280, 720, &folder)) return;
    if (!zaInitActorModule() || !TovenarRuntimeInitialise()) return;
    InstallStageHandlers();
    benchsupport::StartGameObjects();
    TheCameraManager = new CameraManager;
    ThePackageManager->OpenStandardPackages();
    GameStateRequest r;
    r.stateId = GAMESTATE_MAINGAME;
    r.parameter = 1;
    TheGameStateStack->RequestState(&r);
    TheGameStateStack->Update();
    for (int i = 0; i < 5000 && !(CurrentWorld != nullptr && CurrentWorld->state == WORLD_LOADED); ++i) {
      GameFrame();
      zkSleep(1);
    }
    if (CurrentWorld == nullptr) return;
    // The player starts play.
    piScriptKey(0x1C, true);
    for (int i = 0; i < 10 && CurrentWorld->state != WORLD_RUNNING; ++i) GameFrame();
    piScriptKey(0x1C, false);
    ok = CurrentWorld->state == WORLD_RUNNING;
  }
};

void BM_StageFrame(benchmark::State& state) {
  if (!benchsupport::Started<Stage>(state, "the demo stage could not be started")) return;
  benchsupport::MeasureFrames(state, [] {
    TheCameraManager->Update();
    TheCameraManager->Apply();
  });
}

void BM_RayCastWorld(benchmark::State& state) {
  if (!benchsupport::Started<Stage>(state, "the demo stage could not be started")) return;
  // Sight lines from the camera's eye fanned across the stage (the engine's generator picks them).
  zSetRandomSeed(12345);
  WorldRay rays[64];
  for (WorldRay& r : rays) {
    const float x = float(zRandom() % 2000) - 1000.0f, y = float(zRandom() % 400);
    r = WorldRay{{0.0f, 200.0f, -800.0f, 1.0f}, {x, y - 200.0f, 1700.0f, 1.0f}};
  }
  WorldHit hits[5];
  int64_t found = 0;
  size_t i = 0;
  for (auto _ : state) {
    WorldRay r = rays[i++ & 63];
    found += RayCastWorld(&r, 0xFFFFFFFF, 0, 5, hits, nullptr);
  }
  state.counters["rays/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["hits/ray"] = double(found) / double(state.iterations() > 0 ? state.iterations() : 1);
}

}  // namespace

BENCHMARK(BM_StageFrame)->Apply(benchsupport::FrameLines);
BENCHMARK(BM_RayCastWorld);
BENCHMARK_MAIN();

// Frames a second of the boot screen's loop at 640x480 on the software
// device: present, the Boot state's update and its drawing (the loading
// spinner over the cleared screen), with one thread and with all threads.
#include <benchmark/benchmark.h>

#include "bench/game/support/demo_engine.h"
#include "game/shell/bootgamestate.h"

namespace {

// Only Boot exists here: the front end's request is used up and Boot stays current.
GameState* bootOnly(const GameStateRequest* r) {
  return r->stateId == GAMESTATE_BOOT ? new BootGameState(r, "Boot") : nullptr;
}

struct Shell : benchsupport::DemoGame {
  Shell() {
    if (!benchsupport::StartEngineOnDemoData("boot bench", 640, 480, &folder)) return;
    benchsupport::StartGameObjects();
    TheGameStateStack->factory = bootOnly;
    GameStateRequest boot;
    boot.stateId = GAMESTATE_BOOT;
    TheGameStateStack->RequestState(&boot);
    TheGameStateStack->Update();
    // Until Boot has its packages and fonts.
    benchsupport::FramesUntil([] { return BootState != nullptr && !BootState->firstPass; });
    ok = StillThere() && !BootState->firstPass && TheLoadingSpinner.texture->IsLoaded();
  }

  // Boot is the current state.
  bool StillThere() const override { return BootState != nullptr && TheGameStateStack->current == BootState; }
};

void BM_BootLoop(benchmark::State& state) {
  if (!benchsupport::Started<Shell>(state, "the shell could not start on the demo data")) return;
  zdDisplayState.device->setThreadCount(unsigned(state.range(0)));
  GameState* boot = TheGameStateStack->current;
  TheLoadingSpinner.Show();
  for (auto _ : state) {
    zdPresentFrame(0, 0, 0, 128, 1);
    boot->GameState::UpdateManagers();
    if (zdBeginScene()) {
      boot->Render();
      zdEndScene();
    }
  }
  state.counters["frames/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK(BM_BootLoop)->Arg(1)->Arg(0)->ArgName("threads")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();

// The front end's main menu page while it is shown: frames a second of the
// front-end state's update and drawing on the software device (the whole
// 1280x720 screen, and a 640x480 viewport of it) with one thread and with all
// threads.
#include <benchmark/benchmark.h>

#include "bench/game/support/demo_engine.h"
#include "engine/actor/zactor.h"
#include "game/frontend/frontend.h"
#include "game/frontend/saveload.h"
#include "game/shell/gamesystems.h"
#include "game/stage/stagesystems.h"
#include "game/tovenar/tovenar.h"

namespace {

// The game's clock during the set-up: 50 frames a second of game time
// whatever the machine's speed, so that every run measures the same moment
// of the page's animations.
int64_t benchClock = 0;
int64_t readBenchClock(void*) { return benchClock; }

void frames(int n) {
  for (int i = 0; i < n && TheGameStateStack->current != nullptr; ++i) {
    SkipRenderFrames = 1;
    benchClock += zkMsToTicks(20.0f);
    GameFrame();
    zkSleep(1);
  }
  SkipRenderFrames = 0;
}

void press(uint8_t key) {
  piScriptKey(key, true);
  frames(1);
  piScriptKey(key, false);
  frames(5);
}

struct Menu : benchsupport::DemoGame {
  Menu() {
    if (!benchsupport::StartEngineOnDemoData("menu bench", 1280, 720, &folder)) return;
    if (!zaInitActorModule() || !TovenarRuntimeInitialise()) return;
    // The game's systems register the front-end state among others: without
    // them the boot state has nowhere to go.
    InstallStageSystems();
    TheGameSystems->RuntimeStarted();
    benchsupport::StartGameObjects();
    TheGameSettings->screenWidth = 1280;
    TheGameSettings->screenHeight = 720;
    benchClock = zkGetTicks();
    TheFrameTimer->readClock = readBenchClock;
    TheSaveLoad = new CSaveLoad;
    GameStateRequest r{};
    r.stateId = GAMESTATE_BOOT;
    TheGameStateStack->RequestState(&r);
    TheGameStateStack->Update();
    // Frames while the front end's packages load do not count: a busy
    // machine loads them more slowly.
    for (int settled = 0; settled < 5000; settled = benchsupport::Loading() ? 0 : settled + 1) {
      frames(1);
      if (TheFrontEnd != nullptr && TheFrontEnd->mode == FEMODE_TITLE && TheGameStateStack->current == TheFrontEnd &&
          TheFrontEnd->screenFade->phase != ScreenFade::PHASE_HELD && TheFrontEnd->mainMenu != nullptr)
        break;
    }
    if (TheFrontEnd == nullptr || TheFrontEnd->mode != FEMODE_TITLE) return;
    press(0x1C);  // Return: the title's press, then the profile prompt
    press(0x01);  // Escape: no load
    for (int i = 0; i < 200 && TheFrontEnd->mode != FEMODE_MENUS; ++i) frames(1);
    frames(150);  // the page's items arrive
    ok = StillThere();
  }

  // The front end shows its menus.
  bool StillThere() const override {
    return TheFrontEnd != nullptr && TheGameStateStack->current == TheFrontEnd && TheFrontEnd->mode == FEMODE_MENUS;
  }
};

void BM_MainMenuFrame(benchmark::State& state) {
  if (!benchsupport::Started<Menu>(state, "the front end's main menu could not be reached")) return;
  benchsupport::MeasureFrames(state, [] {});
}

}  // namespace

BENCHMARK(BM_MainMenuFrame)->Apply(benchsupport::FrameLines);
BENCHMARK_MAIN();

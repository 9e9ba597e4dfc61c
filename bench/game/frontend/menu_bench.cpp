// The front end's main menu page while it is shown: frames a second of the
// front-end state's update and drawing on the software device (the whole
// 1280x720 screen, and a 640x480 viewport of it) with one thread and with all
// threads.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "bench/game/support/demo_engine.h"
#include "engine/actor/zactor.h"
#include "engine/display/displaystate.h"
#include "engine/display/view.h"
#include "engine/display/zdisplay.h"
#include "engine/input/zinput.h"
#include "engine/kernel/zfiles.h"
#include "engine/kernel/zresource.h"
#include "engine/sound/zsound.h"
#include "game/config/keybinding_input.h"
#include "game/frontend/frontend.h"
#include "game/shell/control.h"
#include "game/shell/gameconfig.h"
#include "game/shell/gamemain.h"
#include "game/shell/gameoptions.h"
#include "game/shell/gamesettings.h"
#include "game/shell/gamestatestack.h"
#include "game/shell/latersystems.h"
#include "game/shell/loadingspinner.h"
#include "game/shell/package.h"
#include "game/shell/resources.h"
#include "game/shell/saveload.h"
#include "platform/audio/audio.h"
#include "platform/gfx/gfx.h"
#include "platform/input/input.h"
#include "platform/os/os.h"
#include "tools/demodata/demodata.h"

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

struct Menu {
  std::string folder;
  bool ok = false;

  Menu() {
    if (!benchsupport::StartEngineOnDemoData("menu bench", 1280, 720, &folder)) return;
    if (!zaInitActorModule()) return;
    GameConfigSetGameDefaults(&TheGameConfig);
    ConvertKeyBindingsToInputIds(&TheGameConfig);
    TheGameSettings = new GameSettings;
    TheGameSettings->screenWidth = 1280;
    TheGameSettings->screenHeight = 720;
    zkCreateEvent("ANIMEVENT");
    zkCreateEvent("ANIMEFFECT");
    new CPackageManager;
    TheGameStateStack = new GameStateStack;
    new GameResourceManager;
    TheLoadingSpinner.Initialise();
    TheGameOptions = new GameOptions;
    TheFrameTimer = new FrameTimer;
    benchClock = zkGetTicks();
    TheFrameTimer->readClock = readBenchClock;
    TheSaveLoad = new CSaveLoad;
    for (int i = 0; i < 4; ++i) {
      CreateMenuInputMap(&Controllers[i]);
      BindControllerInputs(&Controllers[i], i);
    }
    GameStateRequest r{};
    r.stateId = GAMESTATE_BOOT;
    TheGameStateStack->RequestState(&r);
    TheGameStateStack->Update();
    for (int i = 0; i < 5000; ++i) {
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
    ok = TheFrontEnd->mode == FEMODE_MENUS;
  }
  ~Menu() {
    std::error_code ignored;
    if (!folder.empty()) std::filesystem::remove_all(folder, ignored);
  }
};

Menu& menu() {
  static Menu m;
  return m;
}

void BM_MainMenuFrame(benchmark::State& state) {
  Menu& m = menu();
  if (!m.ok) {
    state.SkipWithError("the front end's main menu could not be reached");
    return;
  }
  const int32_t width = int32_t(state.range(0)), height = width == 640 ? 480 : 720;
  zdDisplayState.device->setThreadCount(unsigned(state.range(1)));
  zdSetViewport((1280 - width) / 2, (720 - height) / 2, width, height);
  GameState* fe = TheGameStateStack->current;
  for (auto _ : state) {
    zdPresentFrame(0, 0, 0, 128, 1);
    fe->Update();
    if (zdBeginScene()) {
      fe->Render();
      zdEndScene();
    }
  }
  zdSetViewport(0, 0, 1280, 720);
  state.counters["frames/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK(BM_MainMenuFrame)
    ->Args({640, 1})
    ->Args({640, 2})
    ->Args({640, 0})
    ->Args({1280, 1})
    ->Args({1280, 2})
    ->Args({1280, 0})
    ->ArgNames({"width", "threads"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_MAIN();

// Frames a second of the boot screen's loop at 640x480 on the software
// device: present, the Boot state's update and its drawing (the loading
// spinner over the cleared screen), with one thread and with all threads.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "bench/game/support/demo_engine.h"
#include "engine/display/zdisplay.h"
#include "engine/input/zinput.h"
#include "engine/kernel/zfiles.h"
#include "engine/kernel/zresource.h"
#include "engine/sound/zsound.h"
#include "game/config/keybinding_input.h"
#include "game/shell/bootgamestate.h"
#include "game/shell/control.h"
#include "game/shell/gameconfig.h"
#include "game/shell/gamemain.h"
#include "game/shell/gameoptions.h"
#include "game/shell/gamesettings.h"
#include "game/shell/gamestatestack.h"
#include "game/shell/loadingspinner.h"
#include "game/shell/package.h"
#include "game/shell/resources.h"
#include "platform/audio/audio.h"
#include "platform/gfx/gfx.h"
#include "platform/input/input.h"
#include "platform/os/os.h"
#include "tools/demodata/demodata.h"

namespace {

// Only Boot exists here: the front end's request is used up and Boot stays current.
GameState* bootOnly(const GameStateRequest* r) {
  return r->stateId == GAMESTATE_BOOT ? new BootGameState(r, "Boot") : nullptr;
}

struct Shell {
  std::string folder;
  bool ok = false;

  Shell() {
    if (!benchsupport::StartEngineOnDemoData("boot bench", 640, 480, &folder)) return;
    GameConfigSetGameDefaults(&TheGameConfig);
    ConvertKeyBindingsToInputIds(&TheGameConfig);
    TheGameSettings = new GameSettings;
    zkCreateEvent("ANIMEVENT");
    zkCreateEvent("ANIMEFFECT");
    new CPackageManager;
    TheGameStateStack = new GameStateStack;
    TheGameStateStack->factory = bootOnly;
    new GameResourceManager;
    TheLoadingSpinner.Initialise();
    TheGameOptions = new GameOptions;
    TheFrameTimer = new FrameTimer;
    for (int i = 0; i < 4; ++i) {
      CreateMenuInputMap(&Controllers[i]);
      BindControllerInputs(&Controllers[i], i);
    }
    GameStateRequest boot;
    boot.stateId = GAMESTATE_BOOT;
    TheGameStateStack->RequestState(&boot);
    TheGameStateStack->Update();
    // Until Boot has its packages and fonts.
    for (int i = 0; i < 5000 && (BootState == nullptr || BootState->firstPass); ++i) {
      GameFrame();
      zkSleep(1);
    }
    ok = BootState != nullptr && !BootState->firstPass && TheLoadingSpinner.texture->IsLoaded();
  }
  ~Shell() {
    std::error_code ignored;
    if (!folder.empty()) std::filesystem::remove_all(folder, ignored);
  }
};

Shell& shell() {
  static Shell s;
  return s;
}

void BM_BootLoop(benchmark::State& state) {
  Shell& s = shell();
  if (!s.ok) {
    state.SkipWithError("the shell could not start on the demo data");
    return;
  }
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

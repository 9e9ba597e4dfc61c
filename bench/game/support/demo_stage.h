// The demo stage brought up for a benchmark as the game program brings it up
// (the world's factory, the heroes' and the AI's hooks), the main game state
// on it, and play started. `Crowd` idle enemies are added to the arena.
#pragma once

#include "bench/game/support/demo_engine.h"
#include "engine/actor/zactor.h"
#include "engine/input/zinput.h"
#include "game/fx/effectdata.h"
#include "game/shell/gamesystems.h"
#include "game/shell/util.h"
#include "game/stage/stagesystems.h"
#include "game/tovenar/tovenar.h"
#include "game/world/camera.h"
#include "game/world/maingameworld.h"
#include "platform/input/input.h"

namespace benchsupport {

template <int Crowd = 0>
struct DemoStage : DemoGame {
  DemoStage() {
    demodata::Options options{false, {}};
    options.crowd = Crowd;
    if (!StartEngineOnDemoData("stage bench", 1280, 720, &folder, options)) return;
    if (!zaInitActorModule() || !TovenarRuntimeInitialise()) return;
    InstallStageSystems();
    TheGameSystems->RuntimeStarted();
    StartGameObjects();
    // The effect definitions, read from the effect script when its package is in.
    if (TheEffectData == nullptr) TheEffectData = new CEffectData;
    TheCameraManager = new CameraManager;
    ThePackageManager->OpenStandardPackages();
    GameStateRequest r;
    r.stateId = GAMESTATE_MAINGAME;
    r.parameter = 1;
    TheGameStateStack->RequestState(&r);
    TheGameStateStack->Update();
    if (!FramesUntil([] { return CurrentWorld != nullptr && CurrentWorld->state == WORLD_LOADED; })) return;
    // The player starts play.
    piScriptKey(PIK_RETURN, true);
    for (int i = 0; i < 10 && CurrentWorld->state != WORLD_RUNNING; ++i) GameFrame();
    piScriptKey(PIK_RETURN, false);
    ok = StillThere();
  }

  // Play goes on in the main game state.
  bool StillThere() const override {
    const GameState* current = TheGameStateStack != nullptr ? TheGameStateStack->current : nullptr;
    return CurrentWorld != nullptr && CurrentWorld->state == WORLD_RUNNING && current != nullptr &&
           current->stateId == GAMESTATE_MAINGAME && !current->finished;
  }
};

}  // namespace benchsupport

// The demo stage while it is played: frames a second of the main game state's
// update and drawing on the software device (the whole 1280x720 screen, and a
// 640x480 viewport of it) with one thread, two threads and all threads, and
// world ray casts a second against the stage's collision world; and the same
// frames at 1280x720 on one and two threads while the hero runs and fires;
// and the frames at 1280x720 on two threads with the effects of a busy scene
// (about 500 smoke particles, 96 blood splats, shadows on 8 characters).
#include <benchmark/benchmark.h>

#include <cmath>

#include "bench/game/support/demo_engine.h"
#include "engine/actor/zactor.h"
#include "engine/input/zinput.h"
#include "game/characters/player.h"
#include "game/fx/effectdata.h"
#include "game/fx/effectmanager.h"
#include "game/fx/effecttransform.h"
#include "game/fx/meshdecals.h"
#include "game/fx/shadows.h"
#include "game/characters/weaponsystem.h"
#include "game/shell/control.h"
#include "game/shell/gamesystems.h"
#include "game/shell/util.h"
#include "game/stage/levelactions.h"
#include "game/stage/stagesystems.h"
#include "game/tovenar/tovenar.h"
#include "game/world/camera.h"
#include "game/world/maingameworld.h"
#include "platform/input/input.h"
#include "game/world/worldquery.h"

namespace {

struct Stage : benchsupport::DemoGame {
  Stage() {
    if (!benchsupport::StartEngineOnDemoData("stage bench", 1280, 720, &folder)) return;
    if (!zaInitActorModule() || !TovenarRuntimeInitialise()) return;
    // The stage's subsystems as the game program installs them (the world's
    // factory, the heroes' hooks).
    InstallStageSystems();
    TheGameSystems->RuntimeStarted();
    benchsupport::StartGameObjects();
    // The effect definitions, read from the effect script when its package is in.
    if (TheEffectData == nullptr) TheEffectData = new CEffectData;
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

// The hero driven to run forward and fire the gun in hand: the move stick
// held forward, the trigger pulled every sixth frame, the clip and reserve
// kept full. The counters say what he did: shots/s, and where he ended (x, z).
void BM_StageFrameHeroRunningAndFiring(benchmark::State& state) {
  if (!benchsupport::Started<Stage>(state, "the demo stage could not be started")) return;
  if (ControlledHero() == nullptr) {
    state.SkipWithError("the demo stage has no hero");
    return;
  }
  int frame = 0;
  int64_t shots = 0;
  benchsupport::MeasureFrames(state, [&frame, &shots] {
    ++frame;
    if (PlayerEntity* h = ControlledHero()) {
      if (CWeapon* w = h->currentWeapon) {
        if (frame > 1 && w->clip < 20) shots += 20 - w->clip;
        w->clip = 20;
        if (w->ammoClass < 4) h->ammoReserve[w->ammoClass] = 100;
      }
    }
    ziUpdate(1.0f / 60.0f);
    for (Controller& c : Controllers) c.Update();
    // A sixtieth of a second passes each frame (the frame loop's timer would
    // also hold the frame rate down): the hero's timers (a landing, the
    // refire delay) run on it.
    FrameTime = FrameTimeUnscaled = 1.0f / 60.0f;
    FrameFactor = 1.0f;
    // Forward on the move stick, and the trigger pulled every sixth frame.
    Controller& pad = Controllers[CurrentController];
    pad.left.x = 0.0f;
    pad.left.y = -1.0f;
    pad.left.heading = WrapAngle(std::atan2(0.0f, -1.0f));
    pad.left.magnitude = 1.0f;
    ControllerChannel& fire = pad.channels[TheHeroChannels.fire];
    fire.pressed = frame % 6 == 0;
    fire.held = frame % 6 < 3;
    TheCameraManager->Update();
    TheCameraManager->Apply();
  });
  const ZVector& p = ControlledHero()->transform.position;
  state.counters["x"] = p.x;
  state.counters["z"] = p.z;
  state.counters["shots/s"] = benchmark::Counter(double(shots), benchmark::Counter::kIsRate);
}

// A busy scene in front of the hero: 16 looping smoke effects of up to 32 particles each,
// 96 blood splats thrown at the ground around him and 8 shadow casters on
// him (projected ones, as the heroes get). The counters say what was made:
// live effects, splats that found a surface, casters and their receivers.
void BM_StageFrameWithEffects(benchmark::State& state) {
  if (!benchsupport::Started<Stage>(state, "the demo stage could not be started")) return;
  PlayerEntity* hero = ControlledHero();
  GameState* current = TheGameStateStack->current;
  if (hero == nullptr || current == nullptr || current->effectManager == nullptr) {
    state.SkipWithError("the demo stage has no hero or no effect manager");
    return;
  }
  const ZVector at = hero->transform.position;
  for (int i = 0; i < 16; ++i) {
    const ZVector p{at.x + float(i % 8) * 40.0f - 140.0f, at.y + 20.0f, at.z + 200.0f + float(i / 8) * 40.0f, 1.0f};
    current->effectManager->StartEffect("demo_smoke", new CFixedEffectTransform(p), -1.0f);
  }
  if (TheMeshDecalSystem != nullptr)
    for (int i = 0; i < 96; ++i) {
      const float x = at.x + float(i % 12) * 30.0f - 165.0f, z = at.z + 100.0f + float(i / 12) * 30.0f;
      TheMeshDecalSystem->AddDecal(ZVector{x, at.y + 40.0f, z, 1.0f}, ZVector{x, at.y - 40.0f, z, 1.0f},
                                   ZVector{x, at.y, z, 1.0f}, 0.0f, 30.0f, 24, 12, 24, 100, nullptr);
    }
  CShadowCaster* casters[8] = {};
  for (CShadowCaster*& c : casters) c = CreateCharacterShadow(hero, true);
  benchsupport::MeasureFrames(state, [] {
    TheCameraManager->Update();
    TheCameraManager->Apply();
  });
  int32_t receivers = 0, made = 0;
  for (CShadowCaster* c : casters) {
    if (c == nullptr) continue;
    ++made;
    receivers += c->receivers.count;
  }
  state.counters["effects"] = double(current->effectManager->LiveCount());
  state.counters["splats"] = TheMeshDecalSystem != nullptr ? double(TheMeshDecalSystem->pool.used) : 0.0;
  state.counters["casters"] = double(made);
  state.counters["receivers"] = double(receivers);
  for (CShadowCaster* c : casters) DeleteCharacterShadow(c);
  current->effectManager->KillAll();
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
BENCHMARK(BM_StageFrameHeroRunningAndFiring)
    ->Args({1280, 1})
    ->Args({1280, 2})
    ->ArgNames({"width", "threads"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_StageFrameWithEffects)
    ->Args({1280, 2})
    ->ArgNames({"width", "threads"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_RayCastWorld);
BENCHMARK_MAIN();

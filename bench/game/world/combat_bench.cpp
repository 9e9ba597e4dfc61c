// The demo stage in a fight's aftermath: frames a second at 1280x720 on two
// threads with ten explosions going off in front of the hero (ten fresh ones
// each second of game time, so about ten are always growing or smoking) and
// 150 bullet holes on the floor and the crates around him. The counters say
// what was made: holes the manager kept, the most effects alive at once and
// those alive at the end.
#include <benchmark/benchmark.h>

#include <algorithm>

#include "bench/game/support/demo_engine.h"
#include "bench/game/support/demo_stage.h"
#include "engine/kernel/zkernel.h"
#include "game/characters/explosionsystem.h"
#include "game/characters/player.h"
#include "game/entities/bulletholes.h"
#include "game/fx/effectmanager.h"
#include "game/shell/gamestate.h"
#include "game/stage/levelactions.h"
#include "game/world/camera.h"

namespace {

using Stage = benchsupport::DemoStage<>;

void BM_StageFrameWithExplosionsAndBulletHoles(benchmark::State& state) {
  if (!benchsupport::Started<Stage>(state, "the demo stage could not be started")) return;
  PlayerEntity* hero = ControlledHero();
  if (hero == nullptr || TheExplosionSystem == nullptr || TheBulletHoleManager == nullptr) {
    state.SkipWithError("the demo stage has no hero, no explosions or no bullet holes");
    return;
  }
  const ZVector at = hero->transform.position;
  // Holes in a grid on the floor ahead of him (a hole needs one flat surface
  // under its whole square).
  for (int i = 0; i < 150; ++i) {
    ZVector normal{0.0f, 1.0f, 0.0f, 0.0f};
    const ZVector p{at.x + float(i % 15) * 20.0f - 140.0f, 0.0f, at.z + 150.0f + float(i / 15) * 20.0f, 1.0f};
    TheBulletHoleManager->AddDecal(p, &normal, i % 4, 8.0f, 8.0f, nullptr, 0);
  }
  const uint32_t effect = zkStringCRC("explosion01");
  // Harmless blasts make no blast record, only their effects: the most effects
  // alive at once, above what was there before, shows they went off.
  CEffectManager* effects = TheGameStateStack->current != nullptr ? TheGameStateStack->current->effectManager : nullptr;
  const int32_t effectsBefore = effects != nullptr ? effects->LiveCount() : 0;
  int32_t frame = 0, peakEffects = 0;
  benchsupport::MeasureFrames(state, [&] {
    if (frame++ % 60 == 0)
      for (int i = 0; i < 10; ++i) {
        // Harmless blasts: no damage, and a reach that stops short of the hero.
        const ZVector c{at.x + float(i % 5) * 120.0f - 240.0f, 30.0f, at.z + 400.0f + float(i / 5) * 150.0f, 1.0f};
        TheExplosionSystem->Explode(nullptr, effect, c, 200.0f, 0, 1.2f, 1, 0);
        if (effects != nullptr) peakEffects = std::max(peakEffects, int32_t(effects->LiveCount()));
      }
    TheCameraManager->Update();
    TheCameraManager->Apply();
  });
  if (peakEffects <= effectsBefore) state.SkipWithError("the explosions started no effect");
  state.counters["holes"] = double(TheBulletHoleManager->decalCount);
  state.counters["peakEffects"] = double(peakEffects);
  if (GameState* current = TheGameStateStack->current; current != nullptr && current->effectManager != nullptr) {
    state.counters["effects"] = double(current->effectManager->LiveCount());
    current->effectManager->KillAll();
  }
}

}  // namespace

BENCHMARK(BM_StageFrameWithExplosionsAndBulletHoles)
    ->Args({1280, 2})
    ->ArgNames({"width", "threads"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

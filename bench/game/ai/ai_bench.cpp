// The AI in the demo stage with a crowd: the arena's wave of two and 30 idle
// enemies beside it (32 enemies), the hero standing in the action area so that
// the wave fights. AI updates a second of the 32 enemies' controllers (each
// update as the characters' own update makes it, perceiving on its character's
// fifteenth of the frames), and frames a second of the whole stage at
// 1280x720 on one and two device threads while the fight goes on (nobody
// dies: healths are kept up).
#include <benchmark/benchmark.h>

#include <strings.h>

#include <vector>

#include "bench/game/support/demo_stage.h"
#include "game/ai/actionpointmode.h"
#include "game/ai/aibase.h"
#include "game/characters/characterentity.h"
#include "game/characters/player.h"
#include "game/tovenar/texp_classes.h"
#include "game/world/worldsector.h"
#include "tools/demodata/demo_fight.h"

namespace {

using CrowdStage = benchsupport::DemoStage<30>;

std::vector<CharacterEntity*> Enemies() {
  std::vector<CharacterEntity*> found;
  if (CurrentWorld == nullptr) return found;
  for (int32_t i = 0; i < CurrentWorld->m_sectorCount; ++i) {
    WorldSectorBaseBase* s = CurrentWorld->Sector(i);
    if (s == nullptr) continue;
    for (CharacterEntity* c : SectorNonPlayables(s))
      if (c != nullptr && (c->kindFlags & EKF_ENEMY) && c->ai != nullptr) found.push_back(c);
  }
  return found;
}

// The wave runs and the crowd's 32 enemies are all in the stage.
bool FightIsOn() {
  return TheActionPointMode != nullptr && TheActionPointMode->waveActive[0] != 0 && Enemies().size() >= 32;
}

void KeepAlive(CharacterEntity* c) {
  if (c == nullptr) return;
  if (texp_CharacterEntity* p = c->Properties(); p != nullptr && p->m_health > 0) p->m_health = 100;
  if (c->health > 0.0f) c->health = 100.0f;
}

void KeepEveryoneAlive() {
  for (CharacterEntity* c : Enemies()) KeepAlive(c);
  KeepAlive(ControlledHero());
}

// The arena's sector, once it is in play.
bool ArenaActive() {
  if (CurrentWorld == nullptr) return false;
  for (int32_t i = 0; i < CurrentWorld->m_sectorCount; ++i)
    if (WorldSectorBaseBase* s = CurrentWorld->Sector(i);
        s != nullptr && strcasecmp(s->m_name, demodata::DemoFightLayout::kSector) == 0)
      return s->active != 0;
  return false;
}

// The hero steps into the action area and the wave shows; true once the fight
// is on. The area's trigger fires on the frame he is inside and was not
// before, and only while the arena's sector is in play: he waits at the
// arena's edge until it is (it may still be loading), then steps in. Nobody
// dies meanwhile (the partner and the crowd are armed).
bool StartTheFight() {
  PlayerEntity* hero = ControlledHero();
  if (hero == nullptr) return false;
  const float* area = demodata::DemoFightLayout::kAreaAt;
  const float* lo = demodata::DemoFightLayout::kAreaLo;
  hero->SetPosition(ZVector{area[0] + lo[0] - 100.0f, 0.0f, area[2], 1.0f});
  if (!benchsupport::FramesUntil([] {
        KeepEveryoneAlive();
        return ArenaActive();
      }))
    return false;
  hero = ControlledHero();
  if (hero == nullptr) return false;
  hero->SetPosition(ZVector{area[0], 0.0f, area[2], 1.0f});
  return benchsupport::FramesUntil([] {
    KeepEveryoneAlive();
    return FightIsOn();
  });
}

// Once for the program: both benchmarks measure the same fight.
bool Fighting() {
  static const bool fighting = StartTheFight();
  return fighting;
}

void BM_AIUpdates32Enemies(benchmark::State& state) {
  if (!benchsupport::Started<CrowdStage>(state, "the demo stage could not be started")) return;
  if (!Fighting() || !FightIsOn()) {
    state.SkipWithError("the wave is not fighting with the crowd's 32 enemies in the stage");
    return;
  }
  const std::vector<CharacterEntity*> enemies = Enemies();
  int32_t phase = 0;
  for (auto _ : state) {
    for (CharacterEntity* c : enemies) c->ai->Update((c->id % 15) == phase ? 1 : 0);
    phase = (phase + 1) % 15;
  }
  KeepEveryoneAlive();
  int engaged = 0;
  for (CharacterEntity* c : enemies) engaged += c->ai->state != AI_IDLE && c->ai->state != AI_NONE ? 1 : 0;
  state.counters["enemies"] = double(enemies.size());
  state.counters["awake"] = double(engaged);
  state.counters["AI updates/s"] =
      benchmark::Counter(double(state.iterations()) * double(enemies.size()), benchmark::Counter::kIsRate);
}

void BM_StageFrameWaveFighting(benchmark::State& state) {
  if (!benchsupport::Started<CrowdStage>(state, "the demo stage could not be started")) return;
  if (!Fighting() || !FightIsOn()) {
    state.SkipWithError("the wave is not fighting with the crowd's 32 enemies in the stage");
    return;
  }
  benchsupport::MeasureFrames(state, [] {
    KeepEveryoneAlive();
    TheCameraManager->Update();
    TheCameraManager->Apply();
  });
}

}  // namespace

BENCHMARK(BM_AIUpdates32Enemies)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StageFrameWaveFighting)
    ->Args({1280, 1})
    ->Args({1280, 2})
    ->ArgNames({"width", "threads"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_MAIN();

// The demo stage while it is played: frames a second of the main game state's
// update and drawing on the software device (the whole 1280x720 screen, and a
// 640x480 viewport of it) with one thread, two threads and all threads, and
// world ray casts a second against the stage's collision world; and the same
// frames at 1280x720 on one and two threads while the hero runs and fires;
// and the frames at 1280x720 on two threads with the effects of a busy scene
// (about 500 smoke particles, 96 blood splats, shadows on 8 characters), and
// with the smoke and blood while explosions go off.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <sys/resource.h>

#include "bench/game/support/demo_engine.h"
#include "bench/game/support/demo_stage.h"
#include "engine/actor/zactor.h"
#include "engine/input/zinput.h"
#include "engine/kernel/zkernel.h"
#include "game/characters/explosionsystem.h"
#include "game/characters/player.h"
#include "game/fx/bloodsystem.h"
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

// The mouse's move this frame that steers the running hero round a circle in
// the open middle of the floor (clear of the ledge and the crates), as a
// player would: towards a point a little ahead on it.
int32_t SteerRoundTheFloor(const PlayerEntity* h) {
  constexpr float kCentreX = 250.0f, kCentreZ = -250.0f, kRadius = 300.0f;
  const ZVector& p = h->transform.position;
  const float ahead = std::atan2(p.z - kCentreZ, p.x - kCentreX) + 0.6f;
  const float x = kCentreX + kRadius * std::cos(ahead), z = kCentreZ + kRadius * std::sin(ahead);
  // Headings as the hero's aim gives them (+z is half a turn); a move to the
  // right turns him to smaller ones.
  const float error = std::remainder(std::atan2(x - p.x, -(z - p.z)) - h->aimAngles[1], 6.2831853f);
  return int32_t(std::clamp(-error * 150.0f, -50.0f, 50.0f));
}

// The input's clock in the hero's frames: a sixtieth of a second a frame, so
// that what the mouse and keys report depends on the frames, not on how fast
// they pass.
int64_t sFrameClock = 0;
int64_t readFrameClock() { return sFrameClock; }

using Stage = benchsupport::DemoStage<>;

// The hero where the stage put him, facing as he did: the scenes set up in
// front of him start from the same spot whatever an earlier benchmark of the
// run did with him (the running hero ends wherever his frames took him, and
// a scene by the ledge has three times the shadow receivers).
void PutHeroAtHisStart(PlayerEntity* hero) {
  struct Start {
    ZVector position;
    ZQuaternion rotation;
    float aim[4];
  };
  static bool kept = false;
  static Start start;
  if (!kept) {
    start.position = hero->transform.position;
    start.rotation = hero->transform.rotation;
    std::copy(std::begin(hero->aimAngles), std::end(hero->aimAngles), start.aim);
    kept = true;
    return;
  }
  hero->SetPosition(start.position);
  hero->transform.rotation = start.rotation;
  std::copy(std::begin(start.aim), std::end(start.aim), hero->aimAngles);
  if (TheCameraManager != nullptr)
    if (auto* follow = dynamic_cast<FollowCamera*>(TheCameraManager->current)) follow->ResetBehind(start.rotation);
}

void BM_StageFrame(benchmark::State& state) {
  if (!benchsupport::Started<Stage>(state, "the demo stage could not be started")) return;
  benchsupport::MeasureFrames(state, [] {
    TheCameraManager->Update();
    TheCameraManager->Apply();
  });
}

// The hero played through the game's own controls: W held (forward on the
// move stick through the keyboard's binding), the mouse steering him round a
// circle on the floor below his ledge, and
// the left button pressed every sixth frame (the fire channel); the clip and
// reserve are kept full. The counters say what he did: shots and units run a
// second of game time, and where he ended (x, z).
void BM_StageFrameHeroRunningAndFiring(benchmark::State& state) {
  if (!benchsupport::Started<Stage>(state, "the demo stage could not be started")) return;
  PlayerEntity* hero = ControlledHero();
  if (hero == nullptr) {
    state.SkipWithError("the demo stage has no hero");
    return;
  }
  PutHeroAtHisStart(hero);
  int frame = 0;
  int64_t shots = 0;
  double ran = 0.0;
  ZVector last = hero->transform.position;
  piScriptKey(PIK_W, true);
  sFrameClock = zkGetTicks();
  const ZInputClock engineClock = ziSetClock(readFrameClock);
  benchsupport::MeasureFrames(state, [&] {
    ++frame;
    sFrameClock += zkMsToTicks(1000.0f / 60.0f);
    if (PlayerEntity* h = ControlledHero()) {
      if (CWeapon* w = h->currentWeapon) {
        if (frame > 1 && w->clip < 20) shots += 20 - w->clip;
        w->clip = 20;
        w->rounds = 100;
        if (w->ammoClass < 4) h->ammoReserve[w->ammoClass] = 100;
      }
      const ZVector& p = h->transform.position;
      ran += std::sqrt(double(p.x - last.x) * (p.x - last.x) + double(p.z - last.z) * (p.z - last.z));
      last = p;
    }
    piScriptMouseButton(0, frame % 6 < 3);
    if (PlayerEntity* h = ControlledHero()) piScriptMouseMove(SteerRoundTheFloor(h), 0, 0);
    // The frame loop's input step, with a sixtieth of a second a frame (its
    // timer would also hold the frame rate down): the hero's timers (a
    // landing, the refire delay) run on it.
    ziUpdate(1.0f / 60.0f);
    for (Controller& c : Controllers) c.Update();
    FrameTime = FrameTimeUnscaled = 1.0f / 60.0f;
    FrameFactor = 1.0f;
    TheCameraManager->Update();
    TheCameraManager->Apply();
  });
  piScriptKey(PIK_W, false);
  piScriptMouseButton(0, false);
  ziSetClock(engineClock);
  const ZVector& p = ControlledHero()->transform.position;
  state.counters["x"] = p.x;
  state.counters["z"] = p.z;
  // Shots and units run a second of game time (a sixtieth a frame).
  const double seconds = frame > 0 ? double(frame) / 60.0 : 1.0;
  state.counters["shots/s"] = double(shots) / seconds;
  state.counters["speed"] = ran / seconds;
}

// 16 looping smoke effects of up to 32 particles each in front of the hero
// at `at`, and 96 blood splats thrown at the ground around him.
void StartSmokeAndBlood(GameState* current, const ZVector& at) {
  for (int i = 0; i < 16; ++i) {
    const ZVector p{at.x + float(i % 8) * 40.0f - 140.0f, at.y + 20.0f, at.z + 200.0f + float(i / 8) * 40.0f, 1.0f};
    current->effectManager->StartEffect("demo_smoke", new CFixedEffectTransform(p), -1.0f);
  }
  // Each splat as a blood streak leaves it: the streak crosses the surface
  // under the point (ledge or floor, found by a ray) within the splat's reach,
  // and the splat takes one of the blood textures.
  // Every run starts from an empty pool (the last run's splats would fill it).
  if (TheMeshDecalSystem != nullptr) TheMeshDecalSystem->pool.CreateSplats(CMeshDecalSystem::kSplats, 0);
  if (TheMeshDecalSystem != nullptr)
    for (int i = 0; i < 96; ++i) {
      const float x = at.x + float(i % 12) * 30.0f - 165.0f, z = at.z + 100.0f + float(i / 12) * 30.0f;
      WorldRay down{{x, at.y + 100.0f, z, 1.0f}, {0.0f, -1000.0f, 0.0f, 0.0f}};
      WorldHit hit[1];
      if (RayCastWorld(&down, COLLIDE_LANDSCAPE | COLLIDE_PROPS, 0, 1, hit, nullptr) < 1) continue;
      const ZVector& p = hit[0].contact.point;
      ZTexture* texture = TheBloodSystem != nullptr ? TheBloodSystem->textures[1 + i % 3] : nullptr;
      TheMeshDecalSystem->AddDecal(ZVector{p.x, p.y + 20.0f, p.z, 1.0f}, ZVector{p.x, p.y - 20.0f, p.z, 1.0f}, p,
                                   0.0f, 30.0f + float(i % 5) * 5.0f, 24, 12, 24, 100, texture);
    }
}

// A busy scene in front of the hero: smoke and blood (StartSmokeAndBlood) and
// 8 shadow casters on him (projected ones, as the heroes get). The counters
// say what was made: live effects, splats that found a surface, casters and
// their receivers.
void BM_StageFrameWithEffects(benchmark::State& state) {
  if (!benchsupport::Started<Stage>(state, "the demo stage could not be started")) return;
  PlayerEntity* hero = ControlledHero();
  GameState* current = TheGameStateStack->current;
  if (hero == nullptr || current == nullptr || current->effectManager == nullptr) {
    state.SkipWithError("the demo stage has no hero or no effect manager");
    return;
  }
  PutHeroAtHisStart(hero);
  const ZVector at = hero->transform.position;
  StartSmokeAndBlood(current, at);
  CShadowCaster* casters[8] = {};
  for (CShadowCaster*& c : casters) c = CreateCharacterShadow(hero, true);
  // Besides the frames a second: the processor time of all threads a frame,
  // which a shared machine disturbs less.
  rusage before{}, after{};
  getrusage(RUSAGE_SELF, &before);
  benchsupport::MeasureFrames(state, [] {
    TheCameraManager->Update();
    TheCameraManager->Apply();
  });
  getrusage(RUSAGE_SELF, &after);
  auto ms = [](const timeval& t) { return double(t.tv_sec) * 1e3 + double(t.tv_usec) * 1e-3; };
  const double cpu = ms(after.ru_utime) - ms(before.ru_utime) + ms(after.ru_stime) - ms(before.ru_stime);
  state.counters["cpu_ms/frame"] = cpu / double(state.iterations() > 0 ? state.iterations() : 1);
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

// A fight in full swing in front of the hero: the smoke and blood of
// StartSmokeAndBlood, and ten explosions going off behind them (ten fresh
// ones each second of game time, so about ten are always growing or
// smoking). The counters say what was made: live effects, splats that found
// a surface, the most effects alive at once.
void BM_StageFrameWithExplosionsSmokeAndBlood(benchmark::State& state) {
  if (!benchsupport::Started<Stage>(state, "the demo stage could not be started")) return;
  PlayerEntity* hero = ControlledHero();
  GameState* current = TheGameStateStack->current;
  if (hero == nullptr || current == nullptr || current->effectManager == nullptr || TheExplosionSystem == nullptr) {
    state.SkipWithError("the demo stage has no hero, no effect manager or no explosions");
    return;
  }
  PutHeroAtHisStart(hero);
  const ZVector at = hero->transform.position;
  StartSmokeAndBlood(current, at);
  if (current->effectManager->LiveCount() == 0) {
    state.SkipWithError("the smoke did not start");
    return;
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
  state.counters["effects"] = double(current->effectManager->LiveCount());
  state.counters["splats"] = TheMeshDecalSystem != nullptr ? double(TheMeshDecalSystem->pool.used) : 0.0;
  state.counters["peakEffects"] = double(peakEffects);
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
BENCHMARK(BM_StageFrameWithExplosionsSmokeAndBlood)
    ->Args({1280, 2})
    ->ArgNames({"width", "threads"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_RayCastWorld);
BENCHMARK_MAIN();

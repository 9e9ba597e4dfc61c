// Effects: 500 live sprite particles updated and drawn a frame at 640x480 on
// the software device (frames a second), and reading an effect script of
// 2,000 definitions.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <string>

#include "engine/display/zdisplay.h"
#include "engine/kernel/zkernel.h"
#include "engine/kernel/zresource.h"
#include "game/fx/effectdata.h"
#include "game/fx/sprite.h"
#include "platform/os/os.h"

namespace {

// Measures two separate costs: simulating and drawing a fountain of sprites, and parsing generated
// effect text. Both benchmarks go through engine(), which brings up heap, timer, resources, window
// and display once and keeps them for the whole run. The drawing benchmark is skipped unless every
// step succeeded, while the parsing one needs only a heap and carries on without a display.
struct Engine {
  bool ok = false;
  Engine() {
    zMakeCRCTable();
    if (zInitHeap(nullptr, 128u << 20) != 1) return;
    zInitTimer();
    zInitResourceTypes();
    zInitResources();
    if (!zMainWindow) zMainWindow = osCreateMainWindow("fx bench", 640, 480, osDefWindowProc);
    if (zInitDisplayModule() != 1 || zdOpenDisplay(640, 480, 32, 24, 0x01) != 1) return;
    zdSetProjectionMode(1, 1);
    zdSetWorldMatrixIdentity();
    zdSetCameraPosition(0, 0, -400);
    zdApplyCamera();
    zdSetRenderState(ZRENDERSTATE_FOG, 0, 0);
    ok = true;
  }
};

// Built on the first call; a failed set-up is kept as it is and not tried again.
Engine& engine() {
  static Engine e;
  return e;
}

void BM_SpriteParticles500(benchmark::State& state) {
  if (!engine().ok) {
    state.SkipWithError("no display");
    return;
  }
  EffectKey key{};
  key.values[0] = 500;
  EffectDefinition def{};
  std::strcpy(def.name, "bench");
  def.keyCount = 1;
  def.keys = &key;
  // The definition and key are locals declared before the system, so they are destroyed after it.
  CSpriteSystem system(&def, nullptr, 1e9f, EFFECTFLAG_SHUTDOWN, SPRITEFLAG_SPRITES);
  // A fountain: particles rise, fall and are reborn at the origin.
  auto reborn = [](SpriteParticle& p, int i) {
    const float a = float(i) * 2.399963f;
    p.position = ZVector{0, -100, 0, 1};
    p.velocity = ZVector{std::cos(a) * 60.0f, 250.0f + float(i % 7) * 10.0f, std::sin(a) * 60.0f, 0};
    p.gravity = 300.0f;
    p.life = 1.0f;
    p.lifeRate = -0.5f - float(i % 5) * 0.1f;
    p.colour[0] = 128;
    p.colour[1] = 96;
    p.colour[2] = 32;
    p.colour[3] = 128;
    p.size = p.width = 3.0f;
    p.angleRate = 1.0f;
  };
  for (int i = 0; i < system.particleCount; ++i) {
    reborn(system.particles[i], i);
    // Staggered lives keep the particles from all expiring in one frame: index 250 starts at 0.5,
    // and index 0 at zero, so it is reborn in the first frame.
    system.particles[i].life = float(i) / 500.0f;
  }
  int64_t frames = 0;
  for (auto _ : state) {
    for (int i = 0; i < system.particleCount; ++i)
      if (system.particles[i].life <= 0.0f) reborn(system.particles[i], i);
    system.Update(1.0f / 60.0f);
    zdPresentFrame(0, 0, 0, 128, 0);
    zdBeginScene();
    system.Draw();
    zdEndScene();
    ++frames;
  }
  state.counters["fps"] = benchmark::Counter(double(frames), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SpriteParticles500)->Unit(benchmark::kMillisecond);

void BM_ParseScript2000(benchmark::State& state) {
  zMakeCRCTable();
  // Covers a set-up that stopped before it had a heap; an existing heap is left alone.
  if (!engine().ok && zkHeapGetSize() == 0) zInitHeap(nullptr, 128u << 20);
  // The store holds 579 definitions: the 2,000 come as four texts of 500,
  // each read and then released.
  std::string texts[4];
  for (int i = 0; i < 2000; ++i) {
    std::string& text = texts[i / 500];
    text += "\"effect_" + std::to_string(i) + "\" SPARKS 3 LOOP 2.0000 TIME\n";
    // Three keys, at times 0, 1 and 2, to match the 3 in the header line above.
    for (int k = 0; k < 3; ++k) {
      text += " { " + std::to_string(k) + ".000 128 \"electric01.bmp\" 0.550 0.250 0.150 0.050 0.050 3 3 2.000 "
              "0.300 4.000 0.030 0.030 0.040 0.000 0.800 0.500 0.500 0.500 0 0.000 2.000 1.800 0.500 1.000 "
              "2.000 1.800 0.500 1.000 0 0.500 0 } \n";
    }
  }
  CEffectData* data = new CEffectData;
  int64_t made = 0;
  for (auto _ : state) {
    // Restarted each pass, so the counter shows one pass over the four texts, however many
    // iterations run.
    made = 0;
    for (const std::string& text : texts) {
      made += data->ParseScript(text.c_str(), 1);
      // Without this the second text would bring the store to 1,000 definitions, past its 579.
      data->ReleaseScript(1);
    }
  }
  state.counters["definitions"] = double(made);
  delete data;
}
BENCHMARK(BM_ParseScript2000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

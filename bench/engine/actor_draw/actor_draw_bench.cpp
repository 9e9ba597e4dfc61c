// Frames per second of a crowd: 50 skinned, lit, textured actors of 2,000
// triangles each (the asset kit's bent tube, with a box shadow hull), drawn
// through the engine's headless display at 640x480 and 1280x720, on one
// thread, on two and on all the run may use, through the generated vertex
// shaders and through the processor skinning path with the fixed pipeline,
// with and without a stencil shadow volume per actor. Each frame: update
// every instance's node tree and draw it; then build and draw every actor's
// volume, shade the shadows, present.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/actor/zactor.h"
#include "engine/display/zdisplay.h"
#include "engine/kernel/zfiles.h"
#include "engine/kernel/zkernel.h"
#include "engine/kernel/zresource.h"
#include "platform/gfx/raster.h"
#include "platform/os/os.h"
#include "tools/assetkit/actr_shapes.h"
#include "tools/assetkit/package_writer.h"
#include "tools/assetkit/texr_writer.h"

namespace {

constexpr int kActors = 50;

assetkit::Bytes Texture() {
  assetkit::TexrWriter t(64, 64, assetkit::kTexr8888ARGB);
  std::vector<uint32_t> texels(64 * 64);
  for (int i = 0; i < 64 * 64; ++i) texels[size_t(i)] = ((i % 64) / 8 + (i / 64) / 8) % 2 ? 0xFFF0C080 : 0xFF4080C0;
  t.AddFrame(0, texels);
  return t.Build();
}

struct Crowd {
  ZPackage* package = nullptr;
  ZActor* model = nullptr;
  std::vector<ZActorInstance*> instances;
  ZShadowVolume volume{};
  bool ready = false;

  Crowd(int width, int height, unsigned threads) {
    if (!zMainWindow) zMainWindow = osCreateMainWindow("actor draw bench", width, height, osDefWindowProc);
    zMakeCRCTable();
    if (zkHeapGetSize() == 0 && !zInitHeap(nullptr, 256u << 20)) return;
    zInitTimer();
    zInitEvents();
    zInitResourceTypes();
    zInitResources();
    if (!zInitDisplayModule() || !zaInitActorModule()) return;
    // Windowed, so that the size asked for is the size drawn (a full-screen
    // 1280x720 is no mode of the list and would step down to another size
    // and depth), and neither size nor depths step down: a display that
    // cannot open as asked fails the benchmark.
    if (!zdOpenDisplay(width, height, 32, 24, ZDISPLAYFLAG_WINDOWED | ZDISPLAYFLAG_KEEPSIZE | ZDISPLAYFLAG_KEEPDEPTHS))
      return;
    zdDisplayState.device->setThreadCount(threads);

    assetkit::TubeShape shape;  // 20 x 50 x 2 = 2,000 triangles
    shape.texture = assetkit::StringCRC("crowd.tex");
    shape.shadowHull = true;
    assetkit::PackageWriter pw(0x777);
    pw.AddFile("crowd.tex", Texture(), {assetkit::Tag("TEXR")});
    pw.AddFile("crowd.act", assetkit::SkinnedTube(shape).Build(), {assetkit::Tag("ACTR")});
    const assetkit::Bytes file = pw.Build();
    void* block = zkHeapAlloc(unsigned(file.size()), "bench", __LINE__, 0x2001);
    std::memcpy(block, file.data(), file.size());
    package = zFixupPackage("crowd", 0, block, uint32_t(file.size()));
    if (!package || !zLoadResource(package, "crowd.tex", ZRESOURCETYPE_TEXR, ZRESOURCE_GROUP_NONE)) return;
    model = reinterpret_cast<ZActor*>(zLoadResource(package, "crowd.act", ZRESOURCETYPE_ACTR, ZRESOURCE_GROUP_NONE));
    if (!model) return;
    // Ten across, five deep, each turned its own way.
    for (int i = 0; i < kActors; ++i) {
      ZActorInstance* inst = zaCreateActorInstance(nullptr, model, 0, "bench", __LINE__);
      inst->position = {-225.0f + 50.0f * float(i % 10), -60.0f, 60.0f * float(i / 10), 1};
      const float a = 0.37f * float(i);
      inst->orientation = {0, std::sin(a), 0, std::cos(a)};
      instances.push_back(inst);
    }
    const ZVector eye = {0, 120, -420, 1}, target = {0, 0, 120, 1};
    zdSetCameraLookAt(&eye, &target, 0);
    zdApplyCamera();
    zaSetAmbientLight(24, 24, 24);
    for (ZVector d : {ZVector{-0.5f, 0.8f, -0.6f, 0}, ZVector{0.7f, 0.3f, 0.2f, 0}}) {
      ZLight* l = zaCreateLight(nullptr, 0);
      zaSetDirectionalLight(l, &d);
      zaSetLightColour(l, 90, 90, 80);
      zaEnableLight(l, 1);
    }
    zdSetRenderState(ZRENDERSTATE_LIGHTING, 1, 0);
    ready = true;
  }

  ~Crowd() {
    zaDestroyShadowVolume(&volume);
    for (ZActorInstance* inst : instances) zaDeleteActorInstance(inst);
    for (ZResource* r = zGetNextAnyResource(nullptr); r;) {
      ZResource* next = zGetNextAnyResource(r);
      zFreeResource(r);
      r = next;
    }
    if (package) zkClosePackage(package, 0);
    while (ZLight* l = zaFirstLight(1)) zaDeleteLight(l);
    if (zdDisplayState.openFlags & ZDISPLAYFLAG_OPEN) zdCloseDisplay();
    zaShutdownActorModule();
    zShutdownDisplayModule();
    zShutdownEvents();
  }

  void Frame(bool fixedPipeline, bool shadows) {
    zdBeginScene();
    const ZVector toLight = {-0.5f, 0.8f, -0.6f, 0};
    for (ZActorInstance* inst : instances) {
      zaUpdateActorInstance(inst, 1);
      zaDrawActorInstance(inst, 7, fixedPipeline ? 0x08 : 0);
    }
    // The volumes after every actor: drawing a volume leaves the stencil
    // test on (with the volume's operations) for the shade, so an actor
    // drawn after one would count its own pixels into the stencil and come
    // out shaded.
    if (shadows) {
      for (ZActorInstance* inst : instances) {
        zaDestroyShadowVolume(&volume);
        if (zaCreateShadowVolume(inst, &volume, &toLight, 400.0f, ZSHADOW_DIRECTIONAL)) zaDrawShadowVolume(&volume);
      }
      zaDrawShadowShade(0, 0, 0, 96);
    }
    zdEndScene();
    zdPresentFrame(40, 40, 60, 128, 0);
  }
};

// Arguments: size (0 640x480, 1 1280x720), threads (1, 2, or 0: the device's
// default, as the game runs), path (0 shaders, 1 fixed pipeline), shadows (0, 1).
void BM_CrowdFrame(benchmark::State& state) {
  const bool large = state.range(0) != 0;
  // 0 goes to the device as it stands: a count of its own here would start
  // more threads than a pinned run has processors, and they would only take
  // turns on them.
  const unsigned asked = unsigned(state.range(1));
  const unsigned threads = asked ? asked : gfx::defaultThreadCount();
  Crowd crowd(large ? 1280 : 640, large ? 720 : 480, asked);
  if (!crowd.ready) {
    state.SkipWithError("the crowd could not be set up");
    return;
  }
  const bool fixed = state.range(2) != 0, shadows = state.range(3) != 0;
  crowd.Frame(fixed, shadows);  // the shaders are generated in the first frame
  for (auto _ : state) crowd.Frame(fixed, shadows);
  state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["threads"] = double(threads);
  // What was opened, not what was asked for.
  const ZDisplayState& d = zdDisplayState;
  state.SetLabel(std::to_string(d.screenWidth) + "x" + std::to_string(d.screenHeight) + "x" +
                 std::to_string(d.colourBits) + (fixed ? " fixed" : " shaders") + (shadows ? " shadows" : ""));
}
BENCHMARK(BM_CrowdFrame)
    ->ArgsProduct({{0, 1}, {1, 2, 0}, {0, 1}, {0, 1}})
    ->ArgNames({"size", "threads", "fixed", "shadows"})
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()  // the drawing threads' time too, a steadier figure on a loaded machine
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();

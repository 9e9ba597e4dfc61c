// The per-frame input update with the game's load: four controller maps of
// 66 channels each, bound to keys, mouse axes and pad inputs.
#include "engine/input/zinput.h"
#include "engine/kernel/zkernel.h"
#include "platform/input/input.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

namespace {

// Times one input update per frame with scripted devices in place of real ones. The engine is
// built once and holds a keyboard, a mouse, two pads and four maps of 62 bound channels. Each pass
// feeds in new key, axis and mouse values and then runs the update, so the bindings see changing
// input.
struct Engine {
  Engine() {
    zMakeCRCTable();
    zkSetLog(zkOpenLog(&stream, nullptr, 0));
    zInitHeap(nullptr, 16u << 20);
    zInitTimer();
    zInitEvents();
    piScriptInstall();
    piScriptAddKeyboard();
    piScriptAddMouse();
    for (int i = 0; i < 2; ++i) {
      PIScriptPad pad{};
      pad.axesMask = 0x27;
      pad.buttons = 12;
      pad.hats = 1;
      pad.gamepad = true;
      pad.polled = true;
      piScriptAddPad(pad);
    }
    zInitInputModule(0);
    for (int c = 0; c < 4; ++c) {
      ZInputMap* map = ziCreateMap(66);
      for (int i = 0; i < 62; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "ch%d", i);
        // Every third channel is an axis, which gives 21 axes and 41 digital channels per map.
        int32_t type = i % 3 == 0 ? ZINPUTCHANNEL_AXIS : ZINPUTCHANNEL_DIGITAL;
        ZInputChannel* ch = ziCreateChannel(map, name, type, i % 2 ? uint32_t{ZINPUTMODE_ONESHOT} : 0u, 0, 0, 0);
        if (type == ZINPUTCHANNEL_AXIS) {
          ziBindInput(ch, ziMakeCode(ZIK_D), ziMakeCode(ZIK_A));
          // Maps 0 and 2 read pad 0, maps 1 and 3 read pad 1.
          ziBindInput(ch, ziMakeCode(ZIK_PADX, c & 1), 0);
        } else {
          ziBindInput(ch, ziMakeCode(ZIK_ESCAPE + i), 0);
          ziBindInput(ch, ziMakeCode(ZIK_PADBUTTON0 + i % 12, ZINPUT_PADS01), 0);
        }
      }
    }
  }
  ZLogStream stream{};
};

void BM_InputUpdate(benchmark::State& state) {
  // Static, because the library may call this function several times while it settles the
  // iteration count.
  static Engine engine;
  int frame = 0;
  for (auto _ : state) {
    piScriptKey(PIK_W, (frame & 8) != 0);
    // Sweeps the signed 16-bit range: frame 0 gives -32768, frame 1 gives -31771.
    piScriptPadAxis(0, 0, (frame * 997) % 65536 - 32768);
    piScriptMouseMove(frame & 3, -(frame & 1), 0);
    benchmark::DoNotOptimize(ziUpdate(1.0f / 60.0f));
    ++frame;
  }
}
BENCHMARK(BM_InputUpdate);

}  // namespace

BENCHMARK_MAIN();

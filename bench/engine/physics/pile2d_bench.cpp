// Simulated steps per second (one step = one 1/240 s sub-step) of the 2D
// simulation: a pile of 200 bodies, circles and boxes by turns, dropped in a
// grid into a walled box and left four seconds to settle before timing. Contacts
// are springs with collision and contact impulses, the 2D world's usual way.
#include <benchmark/benchmark.h>

#include <cmath>
#include <deque>
#include <vector>

#include "engine/kernel/zkernel.h"
#include "engine/physics/zphys2d.h"

namespace {

constexpr float kStep = 1.0f / 240.0f;
constexpr std::uint32_t kFlags = ZSIM_FIXEDTIMESTEP | ZSIM_APPLYPENETRATIONFORCES | ZSIM_APPLYCOLLISIONIMPULSES |
                                 ZSIM_APPLYCONTACTIMPULSES;

struct Pile {
  ZSimulation2D* simulation = nullptr;
  std::deque<std::vector<float>> vertices;  // shared by the polygon geometries
  std::deque<ZShape2DPolygon> polygons;
  std::deque<ZShape2DCircle> circles;

  void Add(std::int32_t kind, void* shape, float mass) {
    ZCollisionGeometry2D* g = zcCollisionGeometry2DCreate(nullptr, kind, shape, mass, 0, 0);
    const ZPoint2D origin = {0.0f, 0.0f};
    const std::uint32_t flags = (mass > 0.0f ? ZBODYFLAG_MOVING : 0u) | ZBODYFLAG_DELETECOLLISIONGEOMWITHBODY |
                                ZBODYFLAG_DELETEWITHSIMULATION;
    zcSimulation2DAddBody(simulation, zcBody2DCreate(nullptr, g, nullptr, &origin, 0.0f, flags, 0, nullptr), nullptr);
  }
  void Box(float cx, float cy, float hx, float hy, float mass) {
    vertices.push_back({cx - hx, cy - hy, cx + hx, cy - hy, cx + hx, cy + hy, cx - hx, cy + hy});
    polygons.push_back({4, vertices.back().data(), 0, 0, 0.0f, 0.0f});
    Add(ZBODYTYPE2D_POLYGON, &polygons.back(), mass);
  }
  void Circle(float x, float y, float r, float mass) {
    circles.push_back({x, y, r});
    Add(ZBODYTYPE2D_CIRCLE, &circles.back(), mass);
  }
};

void BM_Pile2D(benchmark::State& state) {
  if (zkHeapGetSize() == 0) zInitHeap(nullptr, 256u << 20);
  Pile pile;
  pile.simulation = zcSimulation2DCreate(nullptr, 4000, 0, nullptr, 0, 8, 0, 0, 0);
  pile.Box(0.0f, -0.5f, 12.0f, 0.5f, 0.0f);  // floor and walls
  pile.Box(-11.5f, 10.0f, 0.5f, 10.0f, 0.0f);
  pile.Box(11.5f, 10.0f, 0.5f, 10.0f, 0.0f);
  for (int i = 0; i < 200; ++i) {
    const float x = -9.0f + 1.2f * static_cast<float>(i % 16) + 0.1f * static_cast<float>((i / 16) % 2);
    const float y = 1.0f + 1.2f * static_cast<float>(i / 16);
    if (i % 2) {
      pile.Circle(x, y, 0.45f, 1.0f);
    } else {
      pile.Box(x, y, 0.45f, 0.4f, 1.0f);
    }
  }
  for (int i = 0; i < 960; ++i) zcSimulation2DStep(pile.simulation, kStep, kFlags);
  std::int64_t contacts = 0;
  for (auto _ : state) {
    zcSimulation2DStep(pile.simulation, kStep, kFlags);
    contacts += pile.simulation->contactCount;
  }
  state.counters["steps/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["bodies"] = pile.simulation->bodyCount;
  // The mean speed shows the pile stayed a pile (no body flew off).
  double speed = 0.0;
  for (ZBody2D* b = zcSimulation2DFirstBody(pile.simulation); b; b = zcSimulation2DNextBody(pile.simulation, b))
    speed += std::hypot(b->velocity.x, b->velocity.y);
  state.counters["mean speed"] = speed / pile.simulation->bodyCount;
  state.counters["contacts"] = static_cast<double>(contacts) / static_cast<double>(state.iterations());
  zcSimulation2DDelete(pile.simulation);
}
BENCHMARK(BM_Pile2D)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

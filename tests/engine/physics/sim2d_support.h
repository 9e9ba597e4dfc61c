// Shared set-up of the 2D simulation tests: shape records that outlive their
// geometries, body builders and a fixture that deletes its simulation.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <vector>

#include "engine/physics/zphys2d.h"
#include "physics_support.h"

// Owns the shape records and vertex arrays the geometries use in place.
class Shapes2D {
 public:
  ZShape2DPolygon* Box(float cx, float cy, float hx, float hy) {
    return Polygon({cx - hx, cy - hy, cx + hx, cy - hy, cx + hx, cy + hy, cx - hx, cy + hy});
  }
  ZShape2DPolygon* Polygon(std::vector<float> vertices) {
    verts_.push_back(std::move(vertices));
    polys_.push_back({static_cast<std::uint32_t>(verts_.back().size() / 2), verts_.back().data(), 0, 0, 0.0f, 0.0f});
    return &polys_.back();
  }
  ZShape2DLineStrip* Strip(std::vector<float> vertices) {
    verts_.push_back(std::move(vertices));
    strips_.push_back({static_cast<std::uint32_t>(verts_.back().size() / 2), verts_.back().data()});
    return &strips_.back();
  }
  ZShape2DCircle* Circle(float x, float y, float r) {
    circles_.push_back({x, y, r});
    return &circles_.back();
  }
  ZShape2DLine* Line(float x1, float y1, float x2, float y2) {
    lines_.push_back({x1, y1, x2, y2});
    return &lines_.back();
  }

 private:
  std::deque<std::vector<float>> verts_;
  std::deque<ZShape2DPolygon> polys_;
  std::deque<ZShape2DLineStrip> strips_;
  std::deque<ZShape2DCircle> circles_;
  std::deque<ZShape2DLine> lines_;
};

inline constexpr std::uint32_t kOwned2D = ZBODYFLAG_DELETECOLLISIONGEOMWITHBODY | ZBODYFLAG_DELETEWITHSIMULATION;

// A body of the shape as given (placed at the origin), added to s when s is not null.
inline ZBody2D* AddBody2D(ZSimulation2D* s, std::int32_t kind, void* shape, float mass,
                          std::uint32_t flags = ZBODYFLAG_MOVING, std::int32_t material = 0) {
  ZCollisionGeometry2D* g = zcCollisionGeometry2DCreate(nullptr, kind, shape, mass, 0, 0);
  const ZPoint2D origin = {0.0f, 0.0f};
  ZBody2D* b = zcBody2DCreate(nullptr, g, nullptr, &origin, 0.0f, flags | kOwned2D, material, nullptr);
  if (s) zcSimulation2DAddBody(s, b, nullptr);
  return b;
}

class Sim2DTest : public ::testing::Test {
 protected:
  void SetUp() override { ClearLog(); }
  void TearDown() override {
    if (sim_) zcSimulation2DDelete(sim_);
  }
  ZSimulation2D* Make(std::int32_t contacts = 100, std::uint32_t createFlags = 0, std::int32_t solver = -1,
                      std::int32_t joints = 10) {
    sim_ = zcSimulation2DCreate(nullptr, contacts, createFlags, nullptr, 0, 8, joints, 0, solver);
    return sim_;
  }
  ZSimulation2D* sim_ = nullptr;
  Shapes2D shapes_;
};

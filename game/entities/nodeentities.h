// Trigger volumes, light nodes and reference points: runtime nodes with a
// GameEntity part inside (node first). The part's OnLoad places it and files
// it with its sector.
#pragma once

#include "game/shell/gameentity.h"
#include "runtime/ctnodes.h"

// The part of a node-first object.
class NodePart : public GameEntity {
 public:
  NodePart(const char* name, CTWorldNode* owner) : GameEntity(name), node(owner) {}
  void OnLoad(CTWorld* world, int pass) override;
  CTWorldNode* Node() override { return node; }
  CTWorldNode* node;
};

template <typename NodeKind>
class NodeFirstEntity : public NodeKind {
 public:
  explicit NodeFirstEntity(const char* partName) : part(partName, this) { this->m_gameObject = &part; }
  void Resolve(CTWorld* world, int pass) override {
    NodeKind::Resolve(world, pass);
    part.OnLoad(world, pass);
  }
  NodePart part;
};

class TriggerBox : public NodeFirstEntity<CTWorldNodeTriggerBox> {
 public:
  TriggerBox() : NodeFirstEntity("TriggerBox") {}
};
class TriggerSphere : public NodeFirstEntity<CTWorldNodeTriggerSphere> {
 public:
  TriggerSphere() : NodeFirstEntity("TriggerSphere") {}
};
class TriggerPlane : public NodeFirstEntity<CTWorldNodeTriggerPlane> {
 public:
  TriggerPlane() : NodeFirstEntity("TriggerPlane") {}
  // Crossed from a to b: the two points lie on opposite sides (or one on the
  // plane) and the segment meets the plane inside its half extents.
  int IsCrossed(const ZVector* a, const ZVector* b) const;
};

class RefPointEntity : public NodeFirstEntity<CTWorldNodeRefPoint> {
 public:
  RefPointEntity() : NodeFirstEntity("RefPoint") {}
};
// The sky cube: two sets of six faces, the second cross-faded in and out by
// a clock of the level's day (times T1-T4 of the node, in minutes).
class SkyBoxBase : public NodeFirstEntity<CTWorldNodeSkybox> {
 public:
  SkyBoxBase() : NodeFirstEntity("SkyBox") {}
  void Resolve(CTWorld* world, int pass) override;
  // Advances the clock and, for the cube, the cross-fade.
  void UpdateSky(float frameTime);

  float alpha1 = 0.0f;    // opacity of set 1, 0-127
  float alpha0 = 127.0f;
  float fadeInRate = 0.0f, fadeOutRate = 0.0f;  // opacity per second
  int32_t modelSky = 0;
  int32_t dayState = 1;   // 1: set 0 alone is meant to show
  float clock = 0.0f;     // minutes of the day
  int32_t fading = 0;
};

// Script timers and counters (reference points of the timer and counter classes).
class TimerEntity : public NodeFirstEntity<CTWorldNodeRefPoint> {
 public:
  TimerEntity() : NodeFirstEntity("Timer") {}
  // Advances the time by the frame time in its direction while running.
  void Tick(float frameTime) {
    if (running) time += direction == 0 ? frameTime : -frameTime;
  }
  float time = 0.0f;
  int32_t direction = 0;  // 0 counts up, any other value down
  int32_t running = 0;
};
class CounterEntity : public NodeFirstEntity<CTWorldNodeRefPoint> {
 public:
  CounterEntity() : NodeFirstEntity("Counter") {}
  int32_t value = 0;
};

// The sun: aims the main light and colours the lens rings from its place.
class TheSun : public NodeFirstEntity<CTWorldNodeRefPoint> {
 public:
  TheSun() : NodeFirstEntity("RefPoint") {}
  void Resolve(CTWorld* world, int pass) override;
};

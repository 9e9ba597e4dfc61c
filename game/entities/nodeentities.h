// Trigger volumes, light nodes and reference points: runtime nodes with a
// GameEntity part inside (node first). The part's OnLoad places it and files
// it with its sector.
#pragma once

#include "game/shell/gameentity.h"
#include "runtime/ctnodes.h"

// Writes a level node's name at (0, top) of the current draw matrix in the
// game's font (the developer labels).
void LabelNodeName(const char* name, float top, int32_t red, int32_t green, int32_t blue, int32_t alpha);

// A node-first object that listens to a destructable's damage through its part.
class DamageWatcher {
 public:
  virtual ~DamageWatcher() = default;
  virtual void OnWatchedEntityEvent(int32_t event, GameEntity* source) = 0;
};

// A node-first object whose developer label has more lines after its name.
class NodeDebugLines {
 public:
  virtual ~NodeDebugLines() = default;
  // Writes the lines from `top` on; returns the position of the next line.
  virtual float DebugLinesAfterName(float top, int32_t alpha) = 0;
};

// The part of a node-first object.
class NodePart : public GameEntity {
 public:
  NodePart(const char* name, CTWorldNode* owner) : GameEntity(name), node(owner) {}
  void OnLoad(CTWorld* world, int pass) override;
  CTWorldNode* Node() override { return node; }
  // Passed on to the node when it watches the entity that sends it.
  void OnDamageNotify(int32_t destroyed, GameEntity* entity) override;
  // A reference point's label: its node's name; other parts write nothing.
  float DebugText(float top, float fade, float fadeScale) override;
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

// The trigger volumes answer with their own rules, not the runtime's: a box
// holds the points on its faces, a sphere keeps its unscaled radius and holds
// no point of its surface, a plane is the node's local x-z plane. The
// placement is read once at resolve; a trigger moved later keeps it.
class TriggerBox : public NodeFirstEntity<CTWorldNodeTriggerBox> {
 public:
  TriggerBox();
  void Resolve(CTWorld* world, int pass) override;
  // The point taken into the box's space: minimum <= coordinate <= maximum on each axis.
  // A box whose placement cannot be inverted (scaled to 0 on an axis) holds no point.
  int ContainsPoint(const ZVector* point) const;
  ZMatrix rotationMatrix;
  ZMatrix inverse;  // of the world matrix built from position, rotation and scale
  uint8_t placed = 1;  // whether the world matrix could be inverted
  uint8_t unplacedLogged = 0;
};
// The box of a sector's action-mode area: the first one resolved in a sector
// becomes the sector's action-mode trigger box, by which the action-point
// mode finds the area's sector; its children group the area's waves.
class ActionModeTriggerBox : public TriggerBox {
 public:
  void Resolve(CTWorld* world, int pass) override;
  // The heroes' action mode at this area ended: the box is used and the music
  // goes back to the track that played before.
  void OnActionModeStarted();
  int32_t actionModeUsed = 0;
};
// The game object of a trigger-box record: class 118 marks the action-mode box.
TriggerBox* CreateTriggerBoxOfClass(int32_t classId);

class TriggerSphere : public NodeFirstEntity<CTWorldNodeTriggerSphere> {
 public:
  TriggerSphere();
  void Resolve(CTWorld* world, int pass) override;
  // Strictly nearer to the node's position than the radius.
  int ContainsPoint(const ZVector* point) const;
  ZMatrix rotationMatrix;
  float radiusSquared = 0.0f;  // 0 (holds nothing) for a negative radius
  uint8_t negativeLogged = 0;
};
class TriggerPlane : public NodeFirstEntity<CTWorldNodeTriggerPlane> {
 public:
  TriggerPlane();
  void Resolve(CTWorld* world, int pass) override;
  // Crossed from a to b: the two points do not lie strictly on one side of
  // the plane's level and both lie within its half extents.
  // A plane whose rotation cannot be inverted is never crossed.
  int IsCrossed(const ZVector* a, const ZVector* b) const;
  ZMatrix rotationMatrix;
  ZMatrix inverseRotation;  // the true inverse of rotationMatrix
  uint8_t placed = 1;       // whether rotationMatrix could be inverted
  uint8_t unplacedLogged = 0;
  float width = 0.0f, height = 0.0f;
  float halfWidth = 0.0f, halfHeight = 0.0f;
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
  // Advances the time by the frame time in its direction while running; a
  // countdown stops at 0.
  void Tick(float frameTime) {
    if (running != 1) return;
    if (direction == 0) {
      time += frameTime;
      return;
    }
    time -= frameTime;
    if (time < 0.0f) time = 0.0f, running = 0;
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

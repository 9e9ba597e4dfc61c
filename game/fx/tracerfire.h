// Tracer fire: up to 100 bright camera-facing streaks that race from a
// muzzle to the point its shot hit. A tracer is drawn over the whole shot
// line in its first frame, then as a streak at most 1,200 units long
// travelling at 22,500 units a second; its front stops at the end point and
// it ends when its rear passes the front or after 4 seconds.
//
// The level world creates the system when it is built, updates it after the
// speech managers and draws it first in its second pass; the system publishes
// itself as TheTracerFireSystem while it exists. Main thread only.
#pragma once

#include <cstdint>

#include "engine/display/vertexformat.h"
#include "engine/kernel/zmaths.h"

class ResourceTexture;

// The tracer settings (the developer tweak values "Trasers", "Tracer Width",
// "Tracer Colour" and "Tracer Alpha"); colour and alpha index the engine's
// colour tables.
extern int32_t TracersEnabled;  // 1
extern float TracerWidth;       // 2.34
extern int32_t TracerColour;    // 138
extern int32_t TracerAlpha;     // 9

struct CTracer {
  int32_t active = 0;
  float life = 0.0f;  // 40 when started, 10 a second off
  ZVector start{}, end{};
  ZVector rear{}, front{};
  ZVertex vertices[4] = {};  // the last quad drawn
  float direction[3] = {};
  float width = 0.0f;
  float length = 0.0f;
  int32_t firstUpdate = 0;
  int32_t reachedEnd = 0;
  float distanceSquared = 0.0f;
};

class CTraserFireSystem {
 public:
  static constexpr int32_t kTracers = 100;
  static constexpr float kSpeed = 22500.0f;
  static constexpr float kMaxLength = 1200.0f;

  // Clears the tracers and asks for the tracer texture "bullet_tracer.bmp"
  // of "general\effects" (it loads with its package); publishes the system.
  CTraserFireSystem();
  CTraserFireSystem(const CTraserFireSystem&) = delete;
  CTraserFireSystem& operator=(const CTraserFireSystem&) = delete;
  virtual ~CTraserFireSystem();

  // 0 when tracers are disabled, else 1 (also when all 100 are busy and the
  // shot goes without one).
  int32_t AddTracer(const ZVector& start, const ZVector& end);
  void Update(float dt);
  void Render();
  int32_t ActiveCount() const;

  CTracer tracers[kTracers];
  ResourceTexture* texture = nullptr;

 private:
  void UpdateTracer(CTracer& t, float dt);
  void DrawTracer(CTracer& t);
};

extern CTraserFireSystem* TheTracerFireSystem;

// The characters' tracer hook: a tracer from the muzzle to the shot's end,
// when the world's system exists.
void AddShotTracer(const ZVector& start, const ZVector& end);

// CSmokeTrail: the smoke behind a moving object (the helicopter's missiles):
// a ring of up to 15 trail points whose four corners spread apart as the
// smoke ages, drawn as two crossed ribbons fading from the newest point to
// the oldest. Its owner feeds it a point every frame, updates and draws it.
#pragma once

#include <cstdint>

#include "engine/display/vertexformat.h"
#include "engine/kernel/zmaths.h"

struct ZTexture;

struct CSmokeTrailPoint {
  int32_t red, green, blue, alpha;  // colour-table indices, 128 full
  ZVector position;
  ZVector drift;        // per frame unit
  ZVector corner[4];    // offsets from the position
  ZVector spread[4];    // per frame unit
  float u;
  float life;           // 1 when set; 1/300 less per frame unit
};

class CSmokeTrail {
 public:
  static constexpr int32_t kRing = 16;
  static constexpr int32_t kMaxPoints = 15;
  static constexpr int32_t kRibbonVertices = 32;

  int32_t Init();
  void Start() { active = 1; }
  void Stop() { active = 0; }
  void Reset() { pointCount = 0, head = 0; }
  void RemovePoint() {
    if (pointCount > 0) --pointCount;
  }
  // Moves the newest point, or adds one when newPoint; nothing while inactive.
  void AddPoint(const ZVector& position, int32_t red, int32_t green, int32_t blue, int32_t alpha,
                const ZVector& direction, float width, bool newPoint);
  // 0 once no point lives (the trail is then inactive), else 1.
  int32_t Update();
  void Render();

  uint8_t active = 0;
  CSmokeTrailPoint points[kRing] = {};
  ZVertex ribbonA[kRibbonVertices] = {};
  ZVertex ribbonB[kRibbonVertices] = {};
  int32_t vertexCount = 0;
  int32_t pointCount = 0;
  int32_t head = 0;
  ZTexture* texture = nullptr;
  ZVector lastPosition{0.0f, 0.0f, 0.0f, 1.0f};
  float lastU = 0.0f;
  float twist = 0.0f;
};

// The accuracy dummy: a shooting-dummy picture that slides in, swings and
// wobbles while up to 120 bullet marks appear in its body zones in
// proportion to a statistics record's hits per zone.
#pragma once

#include <cstdint>

#include "game/overlay/overlayelements.h"

class COverlaySet;
class GameState;
struct GameStats;

class CAccuracyDummy {
 public:
  static constexpr int32_t kMarks = 120;
  static constexpr int32_t kZones = 16;

  CAccuracyDummy(COverlaySet* set, GameState* owner, int32_t ownFiringSound);
  virtual ~CAccuracyDummy();
  CAccuracyDummy(const CAccuracyDummy&) = delete;
  CAccuracyDummy& operator=(const CAccuracyDummy&) = delete;

  void Show(float delay, const GameStats* stats);
  void Update();
  void ShowAllMarks();
  void GetRandomPointInZone(int32_t zone, float* x, float* y) const;
  void SetZone(int32_t zone, float x, float y, float w, float h);

  COverlayImage* marks[kMarks] = {};
  float lastAlpha[kMarks] = {};
  float zones[kZones][4] = {};
  COverlayImage* picture = nullptr;
  float wobble[4] = {};  // angle x, velocity x, angle y, velocity y
  int32_t markCount = 0;
  uint8_t shown = 0;
  int32_t ownFiringSound = 0;
  int32_t lastMark = -1;
  int32_t firingVoice = -1;
};

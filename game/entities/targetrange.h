// The target range as the rest of the game sees it: its points, segments
// (two point indices each) and routes (entry 0 the first segment, entries
// 1-11 the steps), its state and training step, and what the targets and the
// pause menu's range pages tell it. The range's manager (game/hud) is the one
// implementation; TheTargetRange points at it while the range runs.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <vector>

#include "engine/display/vertexformat.h"
#include "engine/kernel/zmaths.h"

class ResourceTexture;
class TargetEntity;

// TargetRangeState: what the range is doing.
enum TargetRangeState : int32_t { TRS_TRAINING = 0, TRS_CHALLENGE_RUNNING = 1, TRS_CHALLENGE_LIST = 2 };

class TargetRange {
 public:
  virtual ~TargetRange() = default;
  // Called by each target when it loads.
  virtual void AddTarget(TargetEntity* /*target*/) {}
  // A scoring target was destroyed (its kind).
  virtual void CountTargetHit(int32_t /*type*/) {}
  // A target asks for an instructor clip (its index).
  virtual void RequestTrainingStep(int32_t /*clip*/) {}
  virtual void StartMoveSound() {}
  virtual void StopMoveSound() {}
  // Shows line 0 of a string key's text as the world's subtitle.
  virtual void ShowSubtitle(const char* /*id*/) {}
  // The pause menu's quit during a chosen or running challenge: the overlays
  // hidden, the instructor's stream deleted, the subtitle cleared and the
  // moving-target voice stopped.
  virtual void HideOverlays() {}
  virtual void AbortChallenge() {}
  // The targets the hero's lock-on may take while it is allowed: the normal
  // targets, then those with a gun (how many were written, at most capacity).
  virtual int32_t LockOnTargets(TargetEntity** /*out*/, int32_t /*capacity*/) const { return 0; }

  std::vector<ZVector> points;
  std::vector<std::array<int16_t, 2>> segments;
  std::map<int32_t, std::array<int16_t, 12>> routes;
  int32_t mode = TRS_CHALLENGE_RUNNING;  // TargetRangeState
  int32_t trainingStep = 0;
  int32_t hintGiven = 0;      // the reminder of this training step was given
  int32_t speechPlaying = 0;  // the instructor's stream is open
  // What the pause menu's range pages read and set.
  int32_t challenge = 0;       // 0..12
  int32_t challengePhase = 0;  // 0..7
  int32_t challengeListAvailable = 0;
  int32_t resultGrade = 0;  // 2..5 a medal, anything else failed
  int32_t resultPercentage = 0;
  // While set the hero's lock-on considers the range's targets (the training
  // and each challenge clear it at their start).
  int32_t lockOnAllowed = 1;
  // The bullet mark the targets draw their hit spots with: a 20 x 20 square
  // about the origin in the x-y plane (a strip) and its texture.
  ZVertex markQuad[4] = {};
  ResourceTexture* markTexture = nullptr;
};

// The running range (null while there is none).
extern TargetRange* TheTargetRange;

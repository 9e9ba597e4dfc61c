// The request objects of the act-four stand-off: Vadrik (kind 15) and
// Miravel (kind 18). Neither walks, hides or fires through its request
// object. Vadrik and his partner (the entity linked to his level node, found
// by his controller CAIVadrik) hold paired poses on the upper-body channel:
// aiming at Dresko, aiming at Miravel, side steps and idle fidgets. A shot
// that hits either of them ends the boss section at once (outcome 1 for
// Vadrik, 2 for Miravel); Vadrik's death ends the stage.
#pragma once

#include <cstdint>

#include "game/ai/request.h"

class CAIVadrik;

class CCharacterRequestVadrik : public CCharacterRequest {
 public:
  enum : int32_t { POSE_NONE = -1, POSE_AIM_DRESKO = 0, POSE_AIM_MIRAVEL = 1, POSE_SIDESTEP = 2 };

  explicit CCharacterRequestVadrik(CharacterEntity* character);
  ~CCharacterRequestVadrik() override = default;

  void UpdateIdle() override;
  void UpdateDeath() override {}
  void UpdateStruck() override {}
  bool RequestIdle() override;
  int32_t RequestStruck(const ZVector* shotOrigin, const WorldHit* hit) override;
  bool RequestDeath(WorldSectorBaseBase* sector, const ZVector* shotOrigin, const WorldHit* hit) override;

  // Draws the next pose (a side step only once the pose time is over, an
  // aiming pose only other than the last) and starts it on both characters.
  void ChoosePose();
  // The partner character, or null.
  CharacterEntity* Partner() const;

  // aimTime (the base's) is the pose timer.
  CAIVadrik* ownerAI = nullptr;
  int32_t pose = POSE_NONE;
  int32_t stepSide = 0;
  float fidgetTimer = -1.0f;  // -1: off
};

class CCharacterRequestMiravel : public CCharacterRequest {
 public:
  explicit CCharacterRequestMiravel(CharacterEntity* character);
  ~CCharacterRequestMiravel() override = default;

  void UpdateDeath() override {}
  bool RequestIdle() override { return true; }
  int32_t RequestStruck(const ZVector* shotOrigin, const WorldHit* hit) override;
  bool RequestDeath(WorldSectorBaseBase*, const ZVector*, const WorldHit*) override { return true; }
};

// The pose animations: start (once), loop (queued) and fidget of the two
// aiming poses.
struct VadrikPoseAnims {
  const char* start;
  const char* loop;
  const char* fidget;
};
extern const VadrikPoseAnims VadrikPoses[2];

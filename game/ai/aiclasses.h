// The three controllers over CAIBase: CAIBuddy drives the hero the player
// does not control (follows along a relative path, covers, shoots the
// enemies), CAIEnemy the enemies (and the bosses without a controller of
// their own), CAINPC the bystanders and police (they shoot enemies of their
// own sector that they can see).
#pragma once

#include <cstdint>

#include "game/ai/aibase.h"

class CAIBuddy : public CAIBase {
 public:
  CAIBuddy(CharacterEntity* character, int32_t playerType);
  void Render() override {}
  void Init(int32_t startState) override;
  void ToggleProvoked() override;
  void UpdateTimers() override;
  void UpdateRelativeFollowPath() override;
  void EnterRelativeFollowPath() override;
  bool CanUseActionPoint(HidingPointEntity* point) override;
  int32_t SelectTarget() override;
  // Where the controlled hero stands along the relative path: 1 ahead, 2 level, 0 behind.
  int32_t GetHeroSideOfPath();

  CharacterEntity* owner = nullptr;
  float provokedTimer = 0.0f;
  float heroPathParameter = 0.0f;
};

class CAIEnemy : public CAIBase {
 public:
  explicit CAIEnemy(CharacterEntity* character);
  void Render() override {}
  void Init(int32_t startState) override;
  void Update(int32_t perceive) override;
  bool CanUseActionPoint(HidingPointEntity* point) override;
  int32_t SelectTarget() override;
  bool InActionWaveMode() override;
};

class CAINPC : public CAIBase {
 public:
  explicit CAINPC(CharacterEntity* character);
  void Render() override {}
  void Init(int32_t startState) override;
  bool CanUseActionPoint(HidingPointEntity* point) override;
  int32_t SelectTarget() override;
  bool InActionWaveMode() override;
};

// The controller of a character by its role bits, initialised with its start
// state (null for a character of no AI role).
CAIBase* CreateAIController(CharacterEntity* character);

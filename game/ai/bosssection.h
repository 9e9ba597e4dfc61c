// The boss sections of the action-point mode: a stretch of a stage in which
// the main game state runs extra scripting every frame. Begun by the level
// action "BeginBossSection", run while the boss-section flag is set, ended by
// the end check once the section has ended.
//
// Act 4 has its own scripting: the second hero becomes a sniper facing the
// first with 21 seconds to act. When the time runs out, or a shot hits the
// boss ("boss_borsk"), the second character ("boss_miravel") or the hero
// partner, the camera flies in slow motion to the outcome: the success plays
// the boss's death and then the video "cs_l4s4", after which the stage ends;
// the timeout and the failures play an outcome cut-scene and then open the
// death menu. In other acts a section only sets and clears the flag.
//
// What the section needs of the stage and the HUD goes through
// BossSectionStage (below; without one the section goes on without that
// step). The world's fog distances are left as they are
// when a failure scene ends: the stage takes them from its sectors again once
// the fog hold is released.
#pragma once

#include <cstdint>

#include "engine/kernel/zmaths.h"

class CTWorldNode;
class GameEntity;
class PlayerEntity;

enum BossOutcome : int32_t {
  BOSS_OUTCOME_TIMEOUT = 0,
  BOSS_OUTCOME_SUCCESS = 1,    // the boss was hit
  BOSS_OUTCOME_SECOND = 2,     // the second character was hit
  BOSS_OUTCOME_PARTNER = 3,    // the hero partner was hit
};

// The section's process-wide values.
struct BossSectionValues {
  float bossTimer = 0.0f;          // seconds left
  float bossTickTime = 0.0f;       // since the last countdown tick
  int32_t bossEnded = 0;
  uint8_t bossCinematic = 0;       // the outcome flight runs
  uint8_t bossArrived = 0;         // the camera has reached the outcome
  uint8_t bossFadeStarted = 0;
  int32_t bossOutcome = BOSS_OUTCOME_TIMEOUT;
  ZVector bossOutcomePoint{0, 0, 0, 1};
  ZVector bossSavedEye{0, 0, 0, 1};
  ZVector bossCameraEye{0, 0, 0, 1};
  float bossFlightBlend = 0.999f;  // weight of the saved eye in the flight's eye
  float bossSlowMotion = 1.0f;
  CTWorldNode* sniperPointNode = nullptr;
};
extern BossSectionValues TheBossSectionValues;
// The main game state's boss-section flag: while set, the stage calls
// HandleBossSectionUpdate once a playing frame.
extern int32_t BossSectionFlag;

// The outcome scenes by outcome: the cut-scene entity's node name and the
// scene's number (record 1, the success, has its own branch and no scene).
struct BossOutcomeRecord {
  char node[64];
  int32_t cutscene;
};
extern const BossOutcomeRecord BossOutcomeTable[4];

constexpr float kBossSectionTime = 21.0f;
constexpr int32_t kBossSuccessVideoFlag = 15;  // the video-over flag of "cs_l4s4"

void HandleBossSectionBegin();
void HandleBossSectionUpdate();
// The section's end with its outcome at a point (the timeout passes (0, 0, 0, 1)).
// Runs its act-4 steps again when called twice.
void HandleBossSectionEnd(const ZVector* position, int32_t result);
// The outcome cut-scene's callback: reason 1 the scene starts, 0 it ended.
void OnBossOutcomeSceneEnd(int32_t reason, int32_t value);

// What the section asks of the HUD and the main game state above it. The
// stage hands its one over at start-up (SetBossSectionStage); without one
// (the default: unit tests, the editor) the section runs its own steps and
// nothing above it is told.
class BossSectionStage {
 public:
  // HUD.
  virtual void RefreshWeapon() = 0;
  virtual void SetBossCounter(float seconds) = 0;
  virtual void SetBossBarVisible(int32_t visible) = 0;
  // Fades out the HUD and subtitles (and, when the flag is set, the sniper
  // scope and the goggles) over the time.
  virtual void HideOverlays(float seconds, int32_t scopeAndGoggles) = 0;
  // The main game state: the fog hold and its scene word released, the death
  // menu requested with a reason, the stage ended (also the level action
  // "EndOfStage").
  virtual void ReleaseFogHold() = 0;
  virtual void RequestDeathMenu(int32_t reason) = 0;
  virtual void EndStage() = 0;

 protected:
  ~BossSectionStage() = default;
};
void SetBossSectionStage(BossSectionStage* stage);
BossSectionStage* TheBossSectionStage();

// Whether a boss section runs in act four (the flag the section's begin
// sets): a hit on the partner then ends it (HandleBossSectionEnd).
bool BossSectionRunning();

// The bosses' controllers. Four bosses do not weigh decisions as the enemies
// do: each has a controller of its own over CAIBase that always targets the
// controlled hero, stays in the arena of its sector and drives its request
// object with a small state machine. The two bosses of kinds 14 and 18 keep
// the enemy controller.
//
//   kind 13 Grell    CAIGrell    (bossai_grell.cpp)
//   kind 15 Vadrik   CAIVadrik   (bossai.cpp)
//   kind 16 Tamsk    CAITamsk    (bossai_tamsk.cpp)
//   kind 17 Castrel  CAICastrel  (bossai_castrel.cpp)
//
// The request classes of the bosses live in files of their own; each is made
// through the boss request table below, which its file fills.
//
// A boss that finds no point to go to stays where it is and says so in the
// log once; nothing here follows a null point.
#pragma once

#include <cstdint>

#include "engine/kernel/zmaths.h"
#include "game/ai/aibase.h"

class CCharacterRequest;
class CharacterEntity;
class GameEntity;
class HidingPointEntity;

class CTWorldNode;

// The level node linked to a node: the level places it as the node's first
// child (null: none).
CTWorldNode* LinkedNodeOf(CTWorldNode* node);
// The game entity of a node (null for none or a node without one).
GameEntity* EntityOfNode(CTWorldNode* node);

// What the start-up of every boss controller shares: states set to the start
// state, active, body shown, the character's sector, the speech gap, the
// controlled hero as target and the request object asked to idle.
void BossSharedInit(CAIBase* ai, int32_t startState);

// Grell's and Castrel's shared steps: the nearest action point meant for
// enemies (m_whoFor 2) in the controller's sector becomes the current point
// (a later point wins only when strictly nearer) and the old one the
// previous point; Idle with no request running turns into Action; and the
// test for a point to hold, which logs once (through *reported) when there
// is none.
void BossTakeNearestActionPoint(CAIBase* ai);
void BossIdleToAction(CAIBase* ai);
bool BossHasPoint(CAIBase* ai, uint8_t* reported, const char* controller);

// What Grell and Castrel share: a boss drawn and marked only while his
// node is enabled, whose target is always the controlled hero, and who makes
// no decisions of the base's kind.
class CAIPointBoss : public CAIBase {
 public:
  explicit CAIPointBoss(CharacterEntity* character) : CAIBase(character), owner(character) {}

  void Render() override;
  void UpdateStatusIcon() override;
  void ResetDecisions() override {}
  int32_t SelectTarget() override;

  // On reaching the point: fire from it if it is open (playNow is handed to
  // the fire request, the one way the two bosses differ here), otherwise
  // hide behind it.
  void FireOrHideOnArrival(CCharacterRequest* r, HidingPointEntity* point, bool playNow);

  CharacterEntity* owner = nullptr;
  float subStateTimer = 0.0f;
  // Logged once when the arena gives the boss no point.
  uint8_t reportedNoPoint = 0;
};

// --- Grell (kind 13) ---------------------------------------------------------

class CAIGrell : public CAIPointBoss {
 public:
  explicit CAIGrell(CharacterEntity* character);
  ~CAIGrell() override;

  void Init(int32_t startState) override;
  void Update(int32_t perceive) override;
  void UpdateTimers() override;
  int32_t ChoosePopSide(HidingPointEntity* point) override;
  void UpdateFollowPath() override;
  void UpdateAction() override;
  void EnterFollowPath() override;
  void EnterAction() override;
  // Idle with no request running turns into Action.
  virtual void UpdateBossIdle();

  // The nearest action point meant for enemies (m_whoFor 2) becomes the
  // current point; the old one becomes the previous point.
  void FindNearestActionPoint();
  // Picks the next act point (enabled, active, in a switched-on wave, for
  // enemies, reachable by a path) and sets the path to it.
  void ChooseNextActionPoint();

  int32_t moveOnCount = 0;
  // The animation name hash of the assigned path's run (0: follow the path).
  uint32_t pathRun = 0;
  // The state of the last update, and whether EnterAction ran since: the end
  // of a run writes Action straight into the state.
  int32_t seenState = AI_NONE;
  uint8_t enteredAction = 0;
  // The boss phase (roleVariant) last seen: each emptied health bar raises it.
  int32_t seenPhase = 0;
};

// The side Grell pops out on at an act point of his room, by its name, with
// one unit draw r: "Enemy_TV_Act" up or right, "Enemy_Sofa_Act" and
// "EnemyAct 4" up, left or right, "Enemy_Stereo_Act" left, others -1.
int32_t GrellPopSideForName(const char* name, float r);

// --- Vadrik (kind 15) --------------------------------------------------------

class CAIVadrik : public CAIBase {
 public:
  explicit CAIVadrik(CharacterEntity* character);
  ~CAIVadrik() override;

  void ResetDecisions() override;
  void Init(int32_t startState) override;
  void Update(int32_t perceive) override;

  // The entity whose level node is linked to the boss's node (may be null);
  // the request object animates it together with the boss.
  GameEntity* partner = nullptr;
};

// --- Tamsk (kind 16) ---------------------------------------------------------

// The part of Tamsk's request object that his controller drives; his request
// class derives from it beside CCharacterRequest (the controller finds it by a
// cross cast, so a character without that class simply has none).
class CTamskRequestLink {
 public:
  // cycleStep 6, aimTime 0, StartFireCycle.
  virtual void RestartFireCycle() = 0;
  // Writes the controller's walkDestination.
  virtual void ComputeWalkDestination() = 0;
  virtual void UpdateStandingFire() = 0;

 protected:
  // The request object owns the link and goes as a CCharacterRequest.
  ~CTamskRequestLink() = default;
};

class CAITamsk : public CAIBase {
 public:
  enum : uint8_t { MODE_STANDING_FIRE = 0, MODE_WALKING = 1, MODE_FIRE_CYCLE = 2, MODE_WALK_WANTED = 3 };

  explicit CAITamsk(CharacterEntity* character);
  ~CAITamsk() override;

  // Re-reads owner and request object.
  void ResetDecisions() override;
  void Init(int32_t startState) override;
  void Update(int32_t perceive) override;

  CharacterEntity* owner = nullptr;
  CTamskRequestLink* request = nullptr;
  // Where the walk goes; written by the request object.
  ZVector walkDestination{0, 0, 0, 1};
  uint8_t mode = MODE_FIRE_CYCLE;
};

// --- Castrel (kind 17) -------------------------------------------------------

class CAICastrel : public CAIPointBoss {
 public:
  explicit CAICastrel(CharacterEntity* character);
  ~CAICastrel() override;

  void Init(int32_t startState) override;
  void Update(int32_t perceive) override;
  void UpdateTimers() override;
  void UpdateAction() override;
  void EnterAction() override;
  bool ShouldAttackHero() override { return false; }
  virtual void UpdateBossIdle();

  void FindNearestActionPoint();
  // A path with an end within 150 units becomes the character's path (one of
  // the first and the last such path, half and half), or none.
  void ChooseNextPath();

  // Copied every update from the request object's fight stage.
  int32_t fightStage = 0;
  int32_t waitCounter = 0;
};

// --- Making the controllers and request objects ---------------------------------

// The controller of a boss kind that has one of its own (13, 15, 16, 17);
// null for the others, which get the enemy controller. Not initialised.
CAIBase* CreateBossController(CharacterEntity* character);

// The request objects of the boss kinds 13-18, each registered by its class's
// file (null: the kind has no class yet and its character goes without).
using BossRequestMaker = CCharacterRequest* (*)(CharacterEntity* character);
void RegisterBossRequestMaker(int32_t kind, BossRequestMaker maker);
CCharacterRequest* CreateBossRequest(CharacterEntity* character);

// What the bosses ask of the stage and the HUD above them. The stage hands
// its one over at start-up (SetBossStage); without one (the default: unit
// tests, the editor) no video plays and the HUD is not asked.
class BossStage {
 public:
  // The level action "PlayVideo" run directly: the in-level video of that
  // index, with the end-stage flag.
  virtual void PlayVideo(int32_t index, int32_t endStage) = 0;
  // The HUD shows the partner hero's health set.
  virtual void ShowBuddyHealth() = 0;

 protected:
  ~BossStage() = default;
};
void SetBossStage(BossStage* stage);
// The stage's video and the HUD's partner health, when there is a stage.
void BossPlayVideo(int32_t index, int32_t endStage);
void BossShowBuddyHealth();

// Registers Grell's and Castrel's request classes. The stage calls it once at
// start-up.
void RegisterBossRequestClasses();

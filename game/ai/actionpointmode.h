// ActionPointMode: the level world's cover-combat mode of the controlled hero.
// In it the hero leaves free movement, runs to a hiding point and fights from
// it. Single cover (kind 3) is entered with the action button anywhere; waves
// (kind 2) run an action area's numbered waves of enemies (actionwave.cpp)
// and end by themselves when the last one is gone. With no action mode (kind
// 0) the mode still looks for the best cover ahead of the hero four times a
// second and marks it.
//
// One object per level world: the stage makes it with the world and deletes
// it with the world (TheActionPointMode points at it meanwhile), calls Update
// in the world's frame after the subtitles and Render after the sectors, and
// gives the follow camera its view of it (InstallActionModeForCamera).
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "engine/kernel/zmaths.h"
#include "game/characters/herocover.h"

class HeroActionMode;

class CharacterEntity;
class CTWorldNode;
class HidingPointEntity;
class PlayerEntity;
class WorldSectorBaseBase;
struct ZActor;
struct ZActorInstance;
struct ZAnimSegment;

constexpr int32_t kMaxActionWaves = 10;

// The hero's side of the cover (his leaning, popping out and in, the cover's
// state) is HeroCoverMode's (game/characters/herocover.h).
class ActionPointMode : public HeroCoverMode {
 public:
  ActionPointMode();
  ~ActionPointMode() override;

  // --- Activation ---------------------------------------------------------------
  void Activate(int32_t kind, int32_t waveCount, CTWorldNode* areaNode, uint8_t takeCover, int8_t leaderPathGroup,
                CharacterEntity* boss);
  void Deactivate() override;
  void Update();
  void Render();

  // --- Cover --------------------------------------------------------------------
  // The free point of the lowest score (kind 2: the area's action points of
  // active waves; else every active sector's cover points); null when none.
  HidingPointEntity* FindCover(int32_t kind, int32_t mode) override;
  bool IsCoverReachable(const ZVector& pointPosition);
  int32_t StartMoveToCover() override;
  void UpdateMoveToCover();
  void CheckRollToCover();
  void SetCurrentCover();
  void ResetCover();
  void SetRollDistanceFlag(HidingPointEntity* point);
  // The hero's arrival at the cover (the distance test is the caller's).
  void ArriveAtCover();
  // Tamsk in his first phase frames the hero's run to a cover far from him
  // with the follow camera (its scripted flag set until the hero arrives).
  bool BossFramesTheRun() const;
  void FrameTheRunFromTheBoss();

  // --- Waves (actionwave.cpp) ------------------------------------------------------
  static void BuildWaveNames();
  void CountWaveEnemies();
  void EnableWavePoints(int32_t wave);
  void ShowWaveCharacters(int32_t wave);
  void DisableWavePoints(int32_t wave, int32_t onlyEnemyPoints);
  void HideWaveCharacters(int32_t wave);
  // Moves on to the next wave still to be fought: one not yet started is
  // started; one the level started out of turn becomes the current wave
  // without being woken again; one already empty or hidden is passed over.
  // False when no wave is left to fight.
  bool StartNextWave();
  // Whether a wave whose count is 0 held enemies and every one of them is
  // down (dead, given up, or his kill taken): nothing can report for it.
  bool WaveFoughtOut(int32_t wave) const;
  // The first wave found fought out as the waves start: the next wave to
  // fight comes, or the mode ends when none is left.
  void PassFoughtOutFirstWave();
  // Starts a wave in turn: its points, its characters woken, the points it
  // makes obsolete gone.
  void StartWave(int32_t wave);
  // Takes a character's kill as reported (the AI's flag, or the mode's own
  // record); false when it was already.
  bool TakeKillReport(CharacterEntity* character);
  // Whether a character's kill was taken already.
  bool KillTaken(CharacterEntity* character) const;
  void OnEnemyKilled(int32_t wave);
  void ActivateWave(int32_t wave, int32_t deactivateOthers, int32_t hideOthers, int32_t onlyEnemyPoints);
  // The area's ring of action points, or null (logged) without an area sector.
  std::vector<HidingPointEntity*>* GetActionAreaSector();
  // An enemy joins during a wave: counted in the current one, once. False
  // (and nothing counted) when the mode counts it already, by its wave's
  // characters or an earlier join; a null character is always counted.
  bool AddJoiningEnemy(CharacterEntity* character);
  // The wave grouping node of the area (characters or action points), or null.
  CTWorldNode* FindWaveNode(int32_t wave, bool characters) const;

  // --- Fields, in order (the cover's own are HeroCoverMode's) ------------------------
  int32_t takeCover = 1;
  ZActor* coverMarkerModel = nullptr;
  ZActor* targetMarkerModel = nullptr;
  ZActorInstance* targetMarker = nullptr;
  float searchTimer = 0.0f;
  int32_t waveCount = 0;
  int32_t currentWave = 0;
  int32_t waveEnemies[kMaxActionWaves] = {};
  int32_t totalEnemies = 0;
  int32_t waveActive[kMaxActionWaves] = {};
  CTWorldNode* areaNode = nullptr;
  WorldSectorBaseBase* areaSector = nullptr;
  int32_t rolled = 0;
  int32_t farStart = 0;
  int32_t leaderPathGroup = 0;
  CharacterEntity* bossCharacter = nullptr;

  // The markers of the points (made on first use, kept with the mode).
  std::vector<std::pair<HidingPointEntity*, ZActorInstance*>> pointMarkers;
  // The characters whose kill was reported (when the AI keeps no flag).
  std::vector<CharacterEntity*> reportedKills;
  // The enemies the counts hold, each with the wave it is counted in.
  std::vector<std::pair<CharacterEntity*, int32_t>> countedEnemies;
  // The waves whose characters a level action hid: they are over.
  int32_t waveHidden[kMaxActionWaves] = {};
};

// The current level world's mode (null while no world has one).
extern ActionPointMode* TheActionPointMode;

// The wave name hashes (action points, characters), filled by BuildWaveNames.
extern uint32_t WaveActionPointNames[kMaxActionWaves];
extern uint32_t WaveCharacterNames[kMaxActionWaves];

// Whether the mode's markers stay undrawn: in a cut-scene, or while the
// stage's developer switch hides the overlays. They also stand still while
// the game is paused.
bool ActionMarkersHidden();

// The AI's killReported flag of a character (null for a character without a
// controller: the mode remembers the characters it was told of itself).
uint8_t* KillReportedFlag(CharacterEntity* character);

// Whether the target marker sits at the hero's height (once in cover in an
// action mode) rather than at the point's own height.
bool TargetMarkerAtHeroHeight(int32_t modeKind, int32_t heroRunning);

// The kill or surrender of a character reported to the running waves, once per
// character: only while waves run (kind 1 or 2), for a character that is part
// of the action mode, when killReported (the AI's flag; null: the mode's own
// record) is clear; sets it. The AI's entries into Dying and Surrender call it
// with their flag; a retiring character reaches it through reportWaveKill.
void ReportActionWaveKill(CharacterEntity* character, uint8_t* killReported);

// The paths of the action area's sector, at most capacity of them (a boss
// runs between act points along them); 0 without a mode or an area.
class SplineEntity;
int32_t ActionAreaPaths(SplineEntity** out, int32_t capacity);

// What the follow camera's action-mode update reads of the mode and the hero.
class FollowCamera;
struct FollowCameraActionView;
void FillCameraActionView(const ActionPointMode& mode, PlayerEntity* hero, FollowCamera* camera,
                          FollowCameraActionView* view);

// Gives the follow camera its view of action mode. The stage calls it once at
// start-up.
void InstallActionModeForCamera();
// The mode as the hero asks it (active, kind, popped out, pop state, standing
// cover, activation by the action button and the end of single cover by the
// next press, the leader path group); the stage hands it to the heroes
// (SetHeroActionMode).
HeroActionMode& ActionPointModeForHero();

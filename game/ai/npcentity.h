// The people of a stage the player does not control: NonPlayableEntity over
// the character, with EnemyEntity (enemies; also the bosses' base) and
// NPCEntity (police, SWAT, bystanders). They join their sector's character
// list, are driven by their AI, and take part in the level's combat start;
// enemies refuse to fire upwards and freeze while the screen is faded out.
//
// The level world's node factory makes them through CreateNonPlayableCharacter
// (AIControllers().CreateNonPlayable, behind the bosses' maker).
#pragma once

#include <cstdint>

#include "game/characters/characterentity.h"

class texp_NonPlayableEntity;
struct ZResource;

class NonPlayableEntity : public CharacterEntity {
 public:
  NonPlayableEntity(const char* name, int32_t kind);
  void OnLoad(CTWorld* world, int pass) override;
  void RemoveFromWorld() override;
  // The level's non-playable properties (null for a node without that class).
  texp_NonPlayableEntity* NonPlayableProperties() const;
  bool PartOfActionMode() const;
  bool AvailableOutsideActionMode() const;
  int32_t StartState() const;
  // The action wave the character belongs to (0: none).
  int32_t Wave() const;
};

class EnemyEntity : public NonPlayableEntity {
 public:
  EnemyEntity(const char* name, int32_t kind);
  void OnLoad(CTWorld* world, int pass) override;
  void Update() override;
  void RemoveFromWorld() override;
  void FireWeapon(WorldRay* ray, int32_t value) override;
  void StartCombat() override;
  int32_t Reload() override;
};

class NPCEntity : public NonPlayableEntity {
 public:
  NPCEntity(const char* name, int32_t kind);
  void OnLoad(CTWorld* world, int pass) override;
  void RemoveFromWorld() override;
  void StartCombat() override;
};

// Enemies made in this run (every EnemyEntity constructor counts; the game
// statistics read it) and the engaged enemies of the last count.
extern int32_t EnemyEntityCount;
extern int32_t EngagedEnemyCount;
// The screen fade at or above which enemies freeze.
constexpr float kEnemyFreezeFade = 0.9f;
// Whether a weapon's forward direction (after the weapon's turn) points too
// far up or down for an enemy to fire it (vertical part above 0.7 or below -0.7).
bool EnemyShotTooSteep(const ZVector& forward);
// Once a world update: the characters of the active sectors that update, are
// active enemies and whose AI is engaged.
void CountEngagedEnemies();
// Developer operations of the main game state's debug menu.
void KillOneWaveCharacter();
void KillWaveCharacters();

// The node factory's maker of classes 43-52 (EnemyEntity) and 61-63
// (NPCEntity); null for other classes.
CharacterEntity* CreateNonPlayableCharacter(const char* name, int32_t kind, int32_t classId);

// The icon an AI can draw over its character's head: arrested or executed.
class CStatusIcon {
 public:
  enum Mode : int32_t { MODE_NONE = 0, MODE_ARRESTED = 1, MODE_EXECUTED = 2 };
  enum Phase : int32_t { PHASE_GROW = 0, PHASE_WOBBLE = 1, PHASE_RISE = 2 };
  explicit CStatusIcon(CharacterEntity* character);
  virtual ~CStatusIcon();
  // aiState: the owner's AI state (Surrender and Dying change the mode).
  void Update(int32_t aiState, float dt);
  void Render();
  // Armed: the icon rises away once grown (size factors back to 1).
  void Arm();

  CharacterEntity* owner;
  int32_t mode = MODE_NONE;
  float scale = 0.0f;
  float shownScale = 0.0f;
  int32_t phase = PHASE_GROW;
  float wobbleAngle = 0.0f;
  float wobbleSpeed = 0.0f;
  ZVector position{0, 0, 0, 1};
  ZResource* texture = nullptr;
  ZResource* arrestedTexture = nullptr;
  ZResource* executedTexture = nullptr;
  int32_t armed = 0;
  float rise = 0.0f;
  float widthFactor = 1.0f, heightFactor = 1.0f;
};

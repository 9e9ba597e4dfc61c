// Collectibles: placed power-ups (health, armour, grenades, the gas mask,
// clues, money, vials, pills) that a hero takes by touch, some hidden in
// destructables until those die, and the light records of ammunition that
// killed enemies drop and level markers place.
//
// The hero's own state (grenades, items, the gas mask) is reached through
// PickupSurroundings, which the stage hands over.
#pragma once

#include <cstdint>
#include <vector>

#include "game/entities/props.h"

class WorldSectorBaseBase;

// What a pickup asks of the hero who collects it, of the HUD and of the
// weapons. The stage hands its one over at start-up; without one (the
// default) a pickup gives its health, armour and progress bits, nothing else
// happens, and lying ammunition is not drawn.
class PickupSurroundings {
 public:
  virtual void AddGrenades(GameEntity* hero, int32_t count) = 0;
  // A clue found (the HUD's notice).
  virtual void CollectClue(GameEntity* hero) = 0;
  // Money (1), pills (2) or a vial (3) with its remark's number.
  virtual void CollectItem(GameEntity* hero, int32_t item, int32_t speech) = 0;
  virtual void WearGasMask(GameEntity* hero) = 0;
  // The hero who remarks on a clue another finds (the other hero; the
  // controlled one when the other found it). Null: nobody remarks.
  virtual GameEntity* OtherHero(GameEntity* finder) = 0;
  // The model of an ammunition kind (the weapon system's); null: not drawn.
  virtual ResourceActor* AmmoModel(int32_t ammoType) = 0;

 protected:
  ~PickupSurroundings() = default;
};
void SetPickupSurroundings(PickupSurroundings* surroundings);
PickupSurroundings* ThePickupSurroundings();

// The clue found in a level: its progress bit and the remark on it. The
// level 48 marks an empty row; a row without a sample records its bit only.
struct ClueRow {
  int32_t level;
  int32_t bit;
  const char* sample;
  const char* subtitleKey;
};
extern const ClueRow kClueTable[18];
// The row of a level (the world index), or null for a level without a clue.
const ClueRow* FindClueRow(int32_t level);

// The ground the pickups fall to: a ray 200 units straight down (its hit, or
// the origin with an upward normal when it hits nothing), and the bounce that
// keeps a pickup 1 unit above it.
struct PickupMotion {
  int32_t state = 0;  // 0 at rest, 1 falling and bouncing, 2 look for the ground once
  ZVector velocity{0.0f, 0.0f, 0.0f, 1.0f};
  ZVector groundPoint{0.0f, 0.0f, 0.0f, 1.0f};
  ZVector groundNormal{0.0f, 1.0f, 0.0f, 1.0f};
  float restHeight = 0.0f;
  // One step of dt seconds for something at `position` (moved in place).
  void Step(ZVector* position, float dt, GameEntity* ignore);
};

class PickupEntity : public DestructableEntity {
 public:
  explicit PickupEntity(const char* name);
  void OnLoad(CTWorld* world, int pass) override;
  void Update() override;
  PickupMotion motion;
  int32_t pickupType = 0;
};

class PowerUpEntity : public PickupEntity {
 public:
  explicit PowerUpEntity(const char* name);
  void OnLoad(CTWorld* world, int pass) override;
  void Update() override;
  void RenderPass3() override;
  // Takes the item for the hero: 1 when taken, 0 when refused (health at
  // full health, armour at 100) or not shown.
  int32_t Collect(DestructableEntity* collector);
  // What the hero names when he takes it: bits for health, armour, grenades,
  // cash, pills and a vial, in that order.
  uint32_t SpeechContents() const;
  // Shows a hidden collectible at a place (a destructable's or character's death).
  void PopOut(float angle, const ZVector& position);
  void StartGlint();
  void UpdateGlint();
  // Two crossed sprites of the glint texture, while a glint shows.
  void DrawGlint();

  enum GlintPhase : int32_t { GLINT_WAITING = 0, GLINT_FADE_IN = 1, GLINT_HOLD = 2, GLINT_FADE_OUT = 3 };
  uint8_t glintOn = 0;
  int32_t glintPhase = GLINT_WAITING;
  float glintProgress = 0.0f, glintRate = 0.0f, glintIntensity = 0.0f, glintAngle = 0.0f, glintSize = 0.0f;
  ZVector glintOffset{0.0f, 0.0f, 0.0f, 1.0f};
  ZResource* glintTexture = nullptr;  // "powerupglint.bmp"; none: no glint is drawn
  int32_t popState = 0;
  // The refusal is logged once until the item is taken or the hero changes.
  GameEntity* refusedFor = nullptr;
};

// One ammunition pickup on the floor.
struct CAmmoPickup {
  uint8_t active = 1;
  int32_t amount = 0;
  uint8_t weaponKind = 0;
  int32_t ammoType = 0;
  WorldSectorBaseBase* sector = nullptr;
  PickupMotion motion;
  ZVector position{0.0f, 0.0f, 0.0f, 1.0f};
  ZQuaternion orientation{0.0f, 0.0f, 0.0f, 1.0f};
};

class CAmmoPickupManager {
 public:
  ~CAmmoPickupManager() { Shutdown(); }
  void Init() {}
  void Shutdown();
  void Update(float frameTime);
  void Render();
  void Add(int32_t amount, int32_t weaponKind, int32_t ammoType, WorldSectorBaseBase* sector, const ZVector& position,
           int32_t motionState);
  void AddPlaced(int32_t weaponKind, WorldSectorBaseBase* sector, const ZVector& position, int32_t ammoType,
                 int32_t amount) {
    Add(amount, weaponKind, ammoType, sector, position, 2);
  }
  // A killed enemy's ammunition: twice the clip of its weapon's kind, where
  // the weapon lies, once per enemy (the enemy's drop bit is cleared). Kinds
  // 0-3 have unlimited rounds and drop nothing; an enemy without the bit
  // drops nothing. 1 when a record was added.
  int32_t DropFromEnemy(uint32_t* enemyBits, int32_t weaponKind, int32_t clipSize, int32_t ammoType,
                        WorldSectorBaseBase* sector, const ZVector& position);
  static constexpr uint32_t kDropBit = 0x4;
  // The nearest active record within the character's reach (radius + 50 on
  // the ground, from 20 below its feet to 200 above); null when none.
  CAmmoPickup* FindNearest(GameEntity* character, float characterRadius);

  std::vector<CAmmoPickup*> pickups;
};
extern CAmmoPickupManager TheAmmoPickupManager;

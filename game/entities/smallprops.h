// Small props that answer shots and the hero without being characters:
// barrels that leak from every bullet hole, cans knocked flying, paintings
// that fall off the wall or swing on their nail, foliage that sways and
// rustles as the hero pushes through, and traffic lights whose animation the
// light nodes read.
#pragma once

#include <cstdint>
#include <list>

#include "game/entities/props.h"
#include "game/fx/effecthandle.h"

enum : uint32_t {
  EKF_BARREL = 0x2000000,
  EKF_CAN = 0x10000000,
  EKF_PAINTING = 0x40000000,
};

class CEffect;

class BarrelEntity : public DestructableEntity {
 public:
  explicit BarrelEntity(const char* name);
  ~BarrelEntity() override;
  void OnLoad(CTWorld* world, int pass) override;
  void Update() override;
  void OnSectorDeactivated() override;
  // The barrel takes no damage: each shot below the liquid opens a hole.
  int32_t TakeDamage(float amount, int32_t damageKind, GameEntity* source) override;
  // A hole at a height (0 bottom .. 1 top) with the hit's place and normal;
  // refused when five holes gush already.
  void AddHole(float level, const ZVector& point, const ZVector& normal);
  void ClearHoles();
  float FullAmount() const;

  struct Hole {
    float level = 0.0f;
    int32_t state = 0;  // 0 gushing, 1 ending, 2 ended
    EffectHandle jet;
    EffectHandle splash;
    float endAge = 0.0f;
    ZVector point{0, 0, 0, 1}, normal{0, 1, 0, 1};
    int32_t voice = -1;
    // Where the jet lands (when it lands within its time), where a dribble
    // lands, and the splash between them: once the gush stops the splash
    // slides back to the barrel.
    uint8_t landed = 0;
    ZVector farPoint{0, 0, 0, 1}, nearPoint{0, 0, 0, 1}, splashPoint{0, 0, 0, 1};
  };
  ZQuaternion down{0, 0, 0, 1};
  float liquid = 0.0f;
  int32_t holeCount = 0;
  std::list<Hole> holes;

 private:
  void StopGush(Hole& hole);
  void EndHole(Hole& hole);
};

class CanEntity : public DestructableEntity {
 public:
  explicit CanEntity(const char* name);
  void OnLoad(CTWorld* world, int pass) override;
  void Update() override;
  void OnSectorActivated() override;
  // Knocked flying from the origin of the shot through its hit point.
  int32_t TakeDamage(float amount, int32_t damageKind, GameEntity* source) override;
  // Launch along the shot (a blast without a hit launches faster).
  void Launch(const ZVector& origin, const ZVector& hitPoint, bool withHit);
  void UpdateFlight(float dt);
  uint8_t flying = 0;
  ZVector lastPosition{0, 0, 0, 1};
  ZVector velocity{0, 0, 0, 1};
  float canRadius = 5.0f;
  float spin = 1.0f;
};

enum PaintingFallMode : int32_t { PAINTING_FALL_FORWARD = 0, PAINTING_FALL_DOWN = 1, PAINTING_SWING = 2, PAINTING_NONE = -1 };

class PaintingEntity : public DestructableEntity {
 public:
  explicit PaintingEntity(const char* name);
  void Update() override;
  void OnSectorActivated() override;
  void OnSectorDeactivated() override;
  int32_t TakeDamage(float amount, int32_t damageKind, GameEntity* source) override;
  // The mode picked by a random value among the allowed ones (in the order
  // fall forward, fall down, swing); none when none is allowed.
  static int32_t PickMode(uint32_t allowedBits, int32_t randomValue);
  void StartFall();
  void StartSettle();

  int32_t state = 0;  // 0 hanging, 1 falling or swinging, 2 settling, 3 done
  int32_t mode = PAINTING_NONE;
  ZVector startPosition{0, 0, 0, 1}, endPosition{0, 0, 0, 1};
  ZQuaternion startRotation{0, 0, 0, 1}, endRotation{0, 0, 0, 1};
  ZVector pivot{0, 0, 0, 1};
  // The nail in the painting's own frame (unturned): it stays on `pivot`.
  ZVector pivotLocal{0, 0, 0, 1};
  float angles[3] = {0, 0, 0};
  float spinRates[3] = {0, 0, 0};
  float progress = 0.0f, progressRate = 0.0f;
  float width = 100.0f, heightOfModel = 100.0f;
};

// What swaying foliage asks of the heroes: which one is controlled and how
// fast he goes. The stage hands its one over at start-up; without one (the
// default, as in unit tests) there is no hero, and foliage only sways.
class FoliageSurroundings {
 public:
  // The controlled hero and his index (0, 1); null when there is none.
  virtual GameEntity* ControlledHero(int32_t* index) = 0;
  // A hero's speed; 0 for anything that is not a hero.
  virtual float HeroSpeed(GameEntity* hero) = 0;

 protected:
  ~FoliageSurroundings() = default;
};
void SetFoliageSurroundings(FoliageSurroundings* surroundings);
FoliageSurroundings* TheFoliageSurroundings();

class LandscapeEntity : public DestructableEntity {
 public:
  explicit LandscapeEntity(const char* name);
  void OnLoad(CTWorld* world, int pass) override;
  void Update() override;
  void Render() override;
  void RenderPass3() override;
  // The sorted list's draw of an alpha-sorted one: lit as any prop.
  static void DrawSorted(GameEntity* entity);
  uint8_t alphaSorted = 0;
  uint8_t wobble = 0;
  float phase = 0.0f;
  float amplitude = 0.0f, offset = 0.0f;
  ZQuaternion restRotation{0, 0, 0, 1};
  // One rustle timer per hero, shared by all foliage.
  static float rustleTimer[2];
};

class TrafficLightEntity : public ExplodableEntity {
 public:
  explicit TrafficLightEntity(const char* name);
  void OnLoad(CTWorld* world, int pass) override;
  // 0, 1 or 2 by how far the light's animation has played.
  int32_t GetLightState() const;
  static int32_t LightStateAt(float progress);
  ZVector glowPoint{0, 0, 0, 1};
};

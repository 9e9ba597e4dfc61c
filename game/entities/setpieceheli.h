// The attack helicopter of the scripted set pieces: a vehicle whose flight is
// its model's animation (played by the level script), spinning two rotors
// with its rotor loop, and firing two miniguns in turn while the animation
// holds them on ("firestart" to "firestop"). Each round is a long ray from a
// muzzle node with a tracer, damage, bullet holes and impact effects and
// sounds by surface. When the animation has ended the helicopter switches
// itself off.
#pragma once

#include <cstdint>

#include "game/entities/vehicle.h"
#include "game/world/worldquery.h"

struct ZNodeInstance;

// What the helicopter asks of the characters. The stage hands its one over
// at start-up; without one (the default) no hero is told apart and every
// round does its full damage.
class SetPieceHeliSurroundings {
 public:
  // The hero the player controls (his rounds do 1 damage to him), or null.
  virtual GameEntity* ControlledHero() = 0;

 protected:
  ~SetPieceHeliSurroundings() = default;
};
void SetSetPieceHeliSurroundings(SetPieceHeliSurroundings* surroundings);

class SetPieceHelicopterEntity : public VehicleEntity {
 public:
  enum GunState : int32_t { GUN_IDLE = 0, GUN_SPINNING_UP = 1, GUN_FIRING = 2, GUN_SPINNING_DOWN = 3 };
  enum Node { TOP_ROTOR, BOTTOM_ROTOR, LEFT_MINIGUN, RIGHT_MINIGUN, LEFT_MUZZLE, RIGHT_MUZZLE, NODE_COUNT };
  static constexpr float kSpinUpRate = 0.0134409f;
  static constexpr float kSpinDownRate = 0.0143678f;
  static constexpr float kBarrelSpin = 0.6981317f;
  static constexpr float kRotorRate = 1.2217305f;
  static constexpr float kShotInterval = 0.025f;
  static constexpr float kRange = 40000.0f;

  struct Gun {
    int32_t state = GUN_IDLE;
    int32_t index = 0;
    float timer = 0.0f;  // counts from 1 to 0
    float rate = 0.0f;   // per frame unit
    ZNodeInstance* muzzle = nullptr;
    ZNodeInstance* barrel = nullptr;
    float barrelAngle = 0.0f;
    float spinSpeed = 0.0f;  // radians per frame unit
    uint8_t trigger = 0;
  };
  struct SoundSlot {
    uint8_t playing = 0;
    uint8_t enabled = 1;
    int32_t voice = -1;
  };
  struct Rotor {
    float angle = 0.0f;
    float rate = 0.0f;
  };

  explicit SetPieceHelicopterEntity(const char* name);
  ~SetPieceHelicopterEntity() override;
  void Update() override;
  void Render() override;
  // No glass query: its rounds pass its own canopy.
  int32_t CollideRay(const ZVector&, const ZVector&, ZContact*, int32_t) override { return 0; }
  // The model bound: the vehicle's binding, the six nodes, the guns ready.
  void OnSectorActivated() override;
  void OnSectorDeactivated() override;
  // "firestart" (68) and "firestop" (69) pull and release both triggers.
  void OnAnimEvent(ResourceActor* actor, ZNodeInstance* node, int32_t kind, char* text) override;

  // Plays a flight animation of the model (the level's PlayAnimationAction).
  bool PlayFlight(uint32_t animationCrc, bool loop);
  void StartFiring();
  void StopFiring();
  void InitGuns();
  // One frame of both guns: f is the frame factor, seconds the frame time.
  void UpdateGuns(float f, float seconds);
  void FireShot(int32_t gun);
  void ProcessHits(WorldHit* hits, int32_t count, const WorldRay& ray);
  void UpdateSounds();
  void StopSounds();
  // The animation events of the flight between two frames (whole frames).
  void RaiseFlightEvents(int32_t fromFrame, int32_t toFrame);

  ZNodeInstance* nodes[NODE_COUNT] = {};
  uint8_t gunsReady = 0;
  uint8_t firing = 0;
  float cooldown = 0.0f;
  int32_t nextGun = 0;
  Gun guns[2];
  ZVector rotorSoundPosition{0.0f, 0.0f, 0.0f, 1.0f};
  SoundSlot sounds[4];
  Rotor rotors[2];
  // An animation of the model plays; one has played since the last switch-off.
  uint8_t flying = 0;
  uint8_t flown = 0;
  // Rounds fired so far (the game's log reads it).
  int32_t roundsFired = 0;
};

// The surface rules of the helicopter's rounds: the bullet-hole kind (-1
// none), up to three effects, and the generic sound (-1 none).
struct HeliSurfaceRule {
  int32_t surface;
  int32_t holeKind;
  const char* effects[3];
  int32_t sound;
};
// The rule of a surface type; null for a type the table does not know.
const HeliSurfaceRule* FindHeliSurfaceRule(int32_t surface);

// What a bullet does where it lands: damage to destructable entities,
// shooting the weapon out of an enemy's hand, blood, bullet holes, and the
// impact effects and sounds chosen by the surface that was hit. The shooting
// character's ProcessShotHits walks the sorted hits of its fire ray through
// these rules.
#pragma once

#include <cstdint>

#include "engine/kernel/zmaths.h"

struct WorldHit;
struct WorldRay;
class CharacterEntity;
class GameEntity;

// How one surface type answers a hit (the regular part of the rules; the
// flesh, water, marked-target and sun-oriented surfaces add their own steps).
struct SurfaceImpactRule {
  int16_t surface;
  int8_t decal;             // bullet-hole kind, -1 none
  const char* effects[2];   // started only when the impact is in view; null none
  int16_t sound;            // generic sound, -1 none
  const char* namedSound;   // a sound by file name instead, null none
  uint8_t flags;
};
enum : uint8_t {
  SIR_SOUND_WHEN_VISIBLE = 0x01,  // the sound plays only when the impact is in view
  SIR_SOUND_EVEN_QUIET = 0x02,    // the sound plays also for quiet hits
  SIR_ONLY_WHEN_VISIBLE = 0x04,   // nothing at all happens out of view
  SIR_FLESH = 0x08,
  SIR_WATER = 0x10,               // raised 10 units; splashes (and, on 10, the trail projectile)
  SIR_TARGET = 0x20,              // a bullet mark on a target entity
  SIR_SUN_DECAL = 0x40,           // bullet hole oriented by the shot and the node "thesun"
  SIR_CORNSMOKE = 0x80,           // its own hole size, and smoke with probability 0.3
};
extern const SurfaceImpactRule kSurfaceImpactRules[];
extern const int32_t kSurfaceImpactRuleCount;
// The rule of a surface type, null for an unknown one (0 included).
const SurfaceImpactRule* FindSurfaceImpactRule(int32_t surface);

// Generic sounds the impacts play.
enum : int32_t {
  SFX_IMPACT_CONCRETE = 12, SFX_IMPACT_FLESH = 13, SFX_IMPACT_GENERIC = 14, SFX_GLASS_SHOT = 16,
  SFX_IMPACT_WOOD = 17, SFX_IMPACT_CERAMIC = 18, SFX_IMPACT_METAL = 19, SFX_IMPACT_PLASTIC = 20,
  SFX_IMPACT_POWDER = 21,
};

// The per-frame impact counter: once more than kImpactSoundLimit impacts were
// counted in a frame, further impacts of the frame are quiet. The weapon
// system's update (once a frame, after every character fired) turns it over.
constexpr int32_t kImpactSoundLimit = 10;
extern int32_t ShotImpactsThisFrame;
void BeginShotImpactFrame();
// Counts one impact; true when the frame's limit is passed (the hit goes quiet).
bool CountShotImpact();

// Ranges of the weapon and impact sounds, in hundreds of units: the main
// game's world and weapon sound ranges (60 and 40), which it lowers in some
// stages.
extern float& WeaponSoundDistanceScale;  // WorldSoundRange
extern float& ImpactSoundDistanceScale;  // WeaponSoundRange

// The surface effects, holes and sounds of one hit (steps 6 and 7 of the
// rules): `decals` allowed, `quiet` set by the caller and the frame's limit.
// A hit without a surface type does nothing.
void ApplySurfaceImpact(CharacterEntity* shooter, const WorldHit& hit, const WorldRay& ray, bool decals, bool quiet);

// Whether an impact point is in view (a sphere of 100 round it), and an
// impact effect started there facing against the normal; both go through
// the impacts' world below when a caller brings one.
bool ImpactInView(const ZVector& at);
void StartImpactEffect(const char* name, const ZVector& at, const ZVector& normal, float lifetime);

// The world the impacts meet, for a caller that brings its own (the tests).
// The game hands none over, and without one (the default) the view test is
// the engine's, sounds go to the sound manager, effects to the active effect
// manager, and a target entity takes no mark.
class ShotImpactWorld {
 public:
  virtual bool SphereInView(const ZVector& centre, float radius) = 0;
  // A generic sound (crc 0) or a sound by name CRC at a point; its voice, 0
  // when nothing played.
  virtual int32_t PlaySound(int32_t genericId, uint32_t nameCrc, const ZVector& at, float range) = 0;
  // An effect by name at a point facing against the normal.
  virtual void StartEffect(const char* name, const ZVector& at, const ZVector& normal, float lifetime) = 0;
  virtual void AddTargetMark(const WorldHit& hit) = 0;

 protected:
  ~ShotImpactWorld() = default;
};
void SetShotImpactWorld(ShotImpactWorld* world);

// Where the holes of shots are kept (the stage's bullet hole manager, handed
// over at start-up). Without one (unit tests, the editor) a shot leaves no
// hole, and no level has a sun to light one.
class ShotHoles {
 public:
  // A hole at the point and normal, of a decal kind and size, on the entity
  // it lies on (null for level geometry), so that it goes when that dies.
  virtual void AddBulletHole(const ZVector& point, const ZVector& normal, int32_t decalKind, float size,
                             GameEntity* owner, const ZVector* sunDirection) = 0;
  // The position of the level node "thesun"; false when the level has none.
  virtual bool SunPosition(ZVector* out) = 0;
  // A hole with light falling through it: at the point and normal, of a
  // decal kind and size, on an entity or null, the light coming from its
  // position and the shot along its direction.
  virtual void AddLitBulletHole(const ZVector& point, const ZVector& normal, int32_t decalKind, float size,
                                GameEntity* entity, const ZVector& shotDirection, const ZVector& lightPosition) = 0;

 protected:
  ~ShotHoles() = default;
};
void SetShotHoles(ShotHoles* holes);

// Who sheds the blood of a hit on flesh (the stage's blood system, handed
// over at start-up). Without one (unit tests, the editor) no blood flows.
class ShotBlood {
 public:
  virtual void AddHitBlood(CharacterEntity* shooter, const WorldRay& ray, const WorldHit& hit) = 0;

 protected:
  ~ShotBlood() = default;
};
void SetShotBlood(ShotBlood* blood);

// What was handed over above, null for none (the boss helicopter's rounds
// land by rules of their own and reach the same world, holes and blood).
ShotImpactWorld* CurrentShotImpactWorld();
ShotHoles* CurrentShotHoles();
ShotBlood* CurrentShotBlood();

// One bullet's damage to an entity from a shooter's weapon: the weapon kind's
// DamageAmount with the body-part and distance rules on a character's hit
// volumes; a sniper rifle fired by anyone but a hero does a tenth, a hero's
// shot with the damage cheat on ten times. What cannot be destroyed takes 0,
// a body in the Animate state 1, Castrel the plain value, and in a boss
// section every body part counts alike.
int32_t ComputeShotDamage(CharacterEntity* shooter, const WorldHit& hit);

// How a character fires: the fire event flags, the fire sounds by weapon
// kind, the scatter of a shot, and what the shot shows and sounds beyond
// this folder.
#pragma once

#include <cstdint>

#include "engine/kernel/zmaths.h"

class CharacterEntity;
class CWeapon;

// The model's flag word bits the "fire" and "left_fire" animation events set
// for the rest of the frame (the character's next update clears them); with
// the left one the shot comes from the twin in the left hand.
constexpr uint32_t kFireEventFlag = 0x800;
constexpr uint32_t kLeftFireEventFlag = 0x2000;

// What a shot shows: the muzzle flash of a character's weapon in view and
// the tracer from the muzzle to the first hit. The stage's weapon effects
// hand it over at start-up; without one (unit tests, the editor) a shot
// shows neither.
class FiringEffects {
 public:
  virtual void MuzzleFlash(const ZVector& at, const ZQuaternion& rotation, CWeapon* weapon,
                           CharacterEntity* character) = 0;
  virtual void AddTracer(const ZVector& start, const ZVector& end) = 0;

 protected:
  ~FiringEffects() = default;
};
void SetFiringEffects(FiringEffects* effects);

// The world a shot meets, for a caller that brings its own (the tests). The
// game hands none over, and without one (the default) sounds go to the sound
// manager and the camera takes no kick (no camera of the game kicks).
class FiringWorld {
 public:
  // A generic sound (crc 0) or a sound by name CRC; 2D when `at` is null;
  // the voice.
  virtual int32_t PlaySound(int32_t genericId, uint32_t nameCrc, const ZVector* at, float range) = 0;
  // The current camera's kick after the controlled hero's shot.
  virtual void CameraKick(float amount) = 0;

 protected:
  ~FiringWorld() = default;
};
void SetFiringWorld(FiringWorld* world);

// The generic fire sound of a weapon kind for the controlled hero, the
// partner hero or anyone else (-1: none or a named sound); the named sound
// of kinds 13, 16 and 20 (null for the others).
int32_t FireSoundOf(int32_t weaponKind, int32_t shooter);  // shooter 0 controlled, 1 partner, 2 other
const char* NamedFireSoundOf(int32_t weaponKind, int32_t shooter);

// Rotates a vector about x, y and z by the three angles (degrees), keeping its length.
void ScatterVector(ZVector* v, float xDegrees, float yDegrees, float zDegrees);

// What a character's shot reaches beyond this folder: the AI's aim point and
// near misses, the muzzle flash, tracers and the camera kick. Each entry may
// stay null until the system that answers it exists; the shot then goes on
// without it. Sounds go to the sound manager unless a test installs its own.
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

struct FiringLink {
  // The AI controller's smoothed aim point; false when the character has none.
  bool (*aimPoint)(CharacterEntity* character, ZVector* out) = nullptr;
  // Kind 16's request object: its firing mode.
  int32_t (*firingMode)(CharacterEntity* character) = nullptr;
  void (*muzzleFlash)(const ZVector& at, const ZQuaternion& rotation, CWeapon* weapon,
                      CharacterEntity* character) = nullptr;
  void (*addTracer)(const ZVector& start, const ZVector& end) = nullptr;
  // The AI of a character records a near miss at a point.
  void (*nearMiss)(CharacterEntity* character, const ZVector& at) = nullptr;
  // Whether the action-point mode runs waves (its kind 1 or 2).
  bool (*actionModeWaves)() = nullptr;
  // The current camera's kick.
  void (*cameraKick)(float amount) = nullptr;
  // Sound: a generic sound (crc 0) or a sound by name CRC; 2D when `at` is
  // null; the voice. Null: the sound manager.
  int32_t (*playSound)(int32_t genericId, uint32_t nameCrc, const ZVector* at, float range) = nullptr;
};
extern FiringLink Firing;

// The generic fire sound of a weapon kind for the controlled hero, the
// partner hero or anyone else (-1: none or a named sound); the named sound
// of kinds 13, 16 and 20 (null for the others).
int32_t FireSoundOf(int32_t weaponKind, int32_t shooter);  // shooter 0 controlled, 1 partner, 2 other
const char* NamedFireSoundOf(int32_t weaponKind, int32_t shooter);

// Rotates a vector about x, y and z by the three angles (degrees), keeping its length.
void ScatterVector(ZVector* v, float xDegrees, float yDegrees, float zDegrees);

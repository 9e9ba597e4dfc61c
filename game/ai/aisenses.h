// The numbers behind an AI's senses, aim and speech that do not depend on the
// controller's state: burst lengths, the aim error and the aim blend, and the
// rule of the one-slot speech queue. The controller's steps (UpdateSight,
// UpdateHearing, SetTarget, UpdateAimPoint, BlendAimPoint, UpdateSpeech, ...)
// use them.
#pragma once

#include <cstdint>

#include "engine/kernel/zmaths.h"

// The speech service's event kinds; SPEECH_SILENCE says nothing.
enum AISpeechEvent : int32_t {
  SPEECH_ACTION = 0,
  SPEECH_IDLE = 1,
  SPEECH_PAT = 2,
  SPEECH_ALERT = 3,
  SPEECH_SPOT = 4,
  SPEECH_OFFENSIVE = 5,
  SPEECH_COVER = 6,
  SPEECH_CLOSE = 7,
  SPEECH_SHOOTENEMY = 8,
  SPEECH_DIE = 9,
  SPEECH_HIT = 10,
  SPEECH_SURRENDER = 11,
  SPEECH_SHOOTPLAYER = 12,
  SPEECH_NEARDEATH = 13,
  SPEECH_SEARCH = 14,
  SPEECH_TAUNT = 15,
  SPEECH_SILENCE = 16,
};

// Rounds of one burst by weapon kind: base + r x spread, r in [0, 1].
struct AIBurstPair {
  int32_t base;
  int32_t spread;
};
struct AIBurstTable {
  static constexpr int32_t kWeaponKinds = 23;
  // Kinds 4-6 the gang table, 7-9 the Russian one, every other the general one.
  explicit AIBurstTable(int32_t characterKind);
  // The burst for a weapon kind and a fraction r (truncated toward zero); 0
  // for a kind outside the table.
  int32_t Burst(int32_t weaponKind, float r) const;
  const AIBurstPair* pairs;
};

// The one-slot speech queue: an event is taken when none is pending, and
// "die" always replaces what is pending. Returns whether the event was taken.
bool QueueSpeechInto(int32_t* pending, int32_t* event, int32_t newEvent);

// The aim error of the AI-driven hero at anyone but the controlled hero:
// spread s, per-axis fractions r in [-1, 1] (x, y, z), the distance d from the
// character to its aim target. It always misses by at least m on each axis
// (m / 2 upwards).
ZVector BuddyAimError(float spread, const float r[3], float distance);
// The aim error of an enemy while the hero hides in single cover.
ZVector CoverAimError(float spread, const float r[3]);
// The share of the way the aim point moves towards the aim target this
// update: a the aim attribute, d the distance to the aim target.
float AimBlendRate(float a, float distance, float dt);
// Whether the hero at this squared distance is seen without a sight test.
constexpr float kAlwaysSeenDistanceSquared = 10000.0f;
// Beyond this squared distance from the listener speech is dropped.
constexpr float kSpeechDistanceSquared = 4.0e6f;
// An enemy that hears a hero farther than this (squared) from the controlled
// hero searches instead of engaging.
constexpr float kHeardHeroEngageSquared = 1.44e6f;

// --- The controller's senses, targeting, aim and speech ---------------------------
class CAIBase;
class CharacterEntity;
class GameEntity;

// Makes a character the AI's target and aims at its "bip01 spine2" node (100
// above its feet without one); a new target's aim swings in from the front.
// The level's "SetTargetEntityAction" calls it.
void AISetTarget(CAIBase* ai, CharacterEntity* target);
// A hit taken: the hit record, the reaction speech, and an attacker within
// view range becomes the target (the character's damage handling calls it).
void AIOnDamaged(CAIBase* ai, GameEntity* attacker, const ZVector& hitPosition, const ZVector& hitDirection,
                 float damage);
void AIOnHitReaction(CAIBase* ai);
// A fresh aim error for the current aim target.
void AIChooseAimError(CAIBase* ai);
// The steps of the controller's update (also reached through its hooks).
void AIUpdateSight(CAIBase* ai);
void AIUpdateHearing(CAIBase* ai);
void AIRefreshTarget(CAIBase* ai);
void AIUpdateAimPoint(CAIBase* ai);
void AIBlendAimPoint(CAIBase* ai, float dt);
bool AIIsLineOfFireClear(CAIBase* ai);
void AIUpdateSpeech(CAIBase* ai);
void AIQueueSpeechEvent(CAIBase* ai, int32_t event);
int32_t AINextRandom(CAIBase* ai);
// The burst table of a character kind (one per table, shared).
const AIBurstTable* AIBurstTableFor(int32_t characterKind);

// Sends the entities' noises to the AI's sound board. The stage calls it once
// before a level loads.
void InstallAINoisePosting();

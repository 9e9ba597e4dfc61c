/*
 * Prints a line when something changes in the controlled hero's play, found by comparing him with
 * a snapshot kept from the previous call. LogHeroPlay reads the hero, prints the differences and
 * writes the new values back, so a change that comes and goes between two calls is missed. A
 * different hero, or none, discards the snapshot and starts again without comparing. Things his
 * shots hit go into a small table with their health at that moment, and later calls report what
 * they lose.
 */
#include "game/stage/herolog.h"

#include <cstdint>

#include "engine/kernel/zkernel.h"
#include "game/characters/animnames.h"
#include "game/characters/animset.h"
#include "game/characters/player.h"
#include "game/characters/playermove.h"
#include "game/characters/weaponsystem.h"
#include "game/entities/props.h"
#include "runtime/ctruntime.h"

namespace {

// A null entity marks a free slot. The pointer is not owned and is read on each LogHeroPlay, so
// the log has to be reset before a world's entities go.
struct Target {
  DestructableEntity* entity = nullptr;
  float health = 0.0f;
};

// The -1 defaults mean no weapon in hand and no flinch running.
struct Seen {
  PlayerEntity* hero = nullptr;
  bool moving = false;
  bool falling = false;
  bool landing = false;
  bool rolling = false;
  CWeapon* weapon = nullptr;
  int32_t clip = -1;
  int32_t reserve = 0;
  float health = 0.0f;
  int32_t flinchFrame = -1;
  // The breakable things his shots have hit, with the health last seen.
  Target targets[8];
};
Seen seen;

// A null entity, one that is no world node and one with an empty name all give "?". The text
// belongs to the node.
const char* nameOf(const GameEntity* e) {
  const auto* node = dynamic_cast<const CTWorldNode*>(e);
  return node != nullptr && node->m_name[0] != 0 ? node->m_name : "?";
}

void logAt(const char* what, const PlayerEntity* h) {
  const ZVector& p = h->transform.position;
  zkPrintf("Hero: %s at (%.1f, %.1f, %.1f) aiming at %.0f degrees\n", what, double(p.x), double(p.y), double(p.z),
           double(h->aimAngles[1]) * 57.29578);
}

}  // namespace

void ResetHeroLog() { seen = Seen{}; }

void LogHeroAtRest() {
  const PlayerEntity* h = ControlledHero();
  if (h == nullptr) return;
  zkPrintf("Hero: at rest, move state %d, rest animation %d\n", int(h->moveState), int(h->breatheAnim));
}

void LogHeroPlay() {
  PlayerEntity* h = ControlledHero();
  // Moving, falling, weapon, clip and health are seeded from the new hero, so what he is already
  // doing is not logged as an event.
  if (h == nullptr || h != seen.hero) {
    seen = Seen{};
    seen.hero = h;
    if (h == nullptr) return;
    seen.moving = h->IsMoving();
    seen.falling = h->fall.falling;
    seen.weapon = h->currentWeapon;
    seen.clip = h->currentWeapon != nullptr ? h->currentWeapon->clip : -1;
    seen.health = h->health;
    logAt("controlled", h);
    return;
  }
  const bool moving = h->IsMoving();
  if (moving != seen.moving) logAt(moving ? "starts moving" : "stops", h);
  seen.moving = moving;
  if (h->fall.falling && !seen.falling) logAt("falls", h);
  seen.falling = h->fall.falling;
  const bool landing = h->fall.Landing();
  if (landing && !seen.landing) {
    const char* anim = CAnimSet::AnimNameFromHash(h->GetPlayingAnim(ANIM_BODY));
    const ZVector& p = h->transform.position;
    zkPrintf("Hero: lands at (%.1f, %.1f, %.1f) playing \"%s\"\n", double(p.x), double(p.y), double(p.z),
             anim != nullptr ? anim : "?");
  }
  seen.landing = landing;
  // A roll, with the animation it plays.
  const bool rolling = IsHeroRoll(h->moveState);
  if (rolling && !seen.rolling) {
    const char* anim = CAnimSet::AnimNameFromHash(h->GetPlayingAnim(ANIM_BODY));
    logAt("rolls", h);
    zkPrintf("Hero: roll plays \"%s\"\n", anim != nullptr ? anim : "?");
  }
  seen.rolling = rolling;
  // Hits he takes, and the flinch a shot on his body starts.
  if (h->health < seen.health) zkPrintf("Hero: hit, health %.0f\n", double(h->health));
  seen.health = h->health;
  // Leaving -1 marks the start of a flinch; the range test guards the index into the name table.
  if (h->flinchFrame != -1 && seen.flinchFrame == -1 && h->flinchAnimId >= 0 && h->flinchAnimId < kHeroAnimCount)
    zkPrintf("Hero: flinches playing \"%s\"\n", kHeroAnimNames[h->flinchAnimId]);
  seen.flinchFrame = h->flinchFrame;
  // Reloads: the clip of the same weapon grows.
  CWeapon* w = h->currentWeapon;
  // The weapon must be the same one, or a switch to a fuller weapon would look like a reload.
  if (w != nullptr && w == seen.weapon && w->clip > seen.clip) {
    const int32_t reserve = w->ammoClass < 4 ? h->ammoReserve[w->ammoClass] : 0;
    zkPrintf("Hero: reloaded weapon kind %d: clip %d -> %d, reserve %d -> %d\n", int(w->kind), int(seen.clip),
             int(w->clip), int(seen.reserve), int(reserve));
  }
  seen.weapon = w;
  seen.clip = w != nullptr ? w->clip : -1;
  seen.reserve = w != nullptr && w->ammoClass < 4 ? h->ammoReserve[w->ammoClass] : 0;
  // What his shots hit: each destructable's health going down, and its break.
  for (Target& t : seen.targets) {
    if (t.entity == nullptr) continue;
    // The break is tested before the damage, so the last hit gives one line and frees the slot.
    if (t.entity->destroyed) {
      zkPrintf("Hero: %s breaks\n", nameOf(t.entity));
      t = Target{};
    } else if (t.entity->health < t.health) {
      zkPrintf("Hero: %s damaged, health %.0f\n", nameOf(t.entity), double(t.entity->health));
      t.health = t.entity->health;
    }
  }
  GameEntity* hit = h->lastFireRayHit;
  if (hit == nullptr || !(hit->kindFlags & EKF_DESTRUCTABLE) || (hit->kindFlags & EKF_CHARACTER)) return;
  auto* d = static_cast<DestructableEntity*>(hit);
  // Only what can break (indestructible ones carry a negative health).
  if (d->destroyed || d->health <= 0.0f) return;
  Target* free = nullptr;
  for (Target& t : seen.targets) {
    // The whole table is searched before a slot is filled, so nothing is tracked twice. With all
    // eight taken, a new thing goes unlogged.
    if (t.entity == d) return;
    if (t.entity == nullptr && free == nullptr) free = &t;
  }
  if (free != nullptr) *free = Target{d, d->health};
}

#include "game/characters/characterdamage.h"

#include <cmath>

#include "engine/kernel/zkernel.h"
#include "engine/kernel/zshapes.h"
#include "game/audio/speechmanager.h"
#include "game/characters/accessories.h"
#include "game/characters/animnames.h"
#include "game/characters/characterentity.h"
#include "game/characters/shotimpact.h"
#include "game/characters/player.h"
#include "game/characters/weaponfiring.h"
#include "game/characters/weaponsystem.h"
#include "game/characters/weapontables.h"
#include "game/entities/pickups.h"
#include "game/fx/effectmanager.h"
#include "game/shell/gamestate.h"
#include "game/shell/gamestats.h"
#include "game/tovenar/texp_classes.h"
#include "game/world/worldquery.h"

CharacterHitContext CurrentCharacterHit;

namespace {

// Kill counters per weapon kind in the stage's statistics record.
constexpr int32_t kKillsWord = 5;
constexpr int32_t kKillKinds = 14;
constexpr int32_t kSlideContacts = 10;

// A hit noted by the shot impact for the next damage of a character.
struct NotedHit {
  bool set = false;
  ZVector position{0, 0, 0, 1};
  int32_t record = -1;
};
NotedHit TheNotedHit;

// The request object's Death request.
constexpr int32_t kRequestDeath = 7;

texp_DestructableEntity* destructableProps(GameEntity* e) {
  CTWorldNode* node = e != nullptr ? e->Node() : nullptr;
  if (node == nullptr || !ClassIs(node->m_class, texp_DestructableEntity::kInfo.typeId)) return nullptr;
  return static_cast<texp_DestructableEntity*>(node->m_class);
}

CharacterEntity* asCharacter(GameEntity* e) {
  return e != nullptr && (e->kindFlags & EKF_CHARACTER) ? static_cast<CharacterEntity*>(e) : nullptr;
}

int32_t aiStateOf(CharacterEntity* c) {
  if (c == nullptr || c->ai == nullptr) return -1;
  return c->ai.view()->CurrentState();
}

void changeAIState(CharacterEntity* c, int32_t state) {
  if (c->ai != nullptr) c->ai.view()->ForceState(state);
}

void endGlint(CharacterEntity* c) {
  if (c->glintEffect.IsNull()) return;
  if (ActiveEffectManager != nullptr) ActiveEffectManager->KillEffect(c->glintEffect);
  c->glintEffect = EffectHandle{};
}

// The muzzle of a character's weapon in hand; its position without one.
ZVector weaponPosition(CharacterEntity* c) {
  ZVector at = c->transform.position;
  if (c->currentWeapon != nullptr) TheWeaponSystem.GetMuzzlePosition(c->currentWeapon, &at);
  return at;
}

float distanceSquared(const ZVector& a, const ZVector& b) {
  const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
  return dx * dx + dy * dy + dz * dz;
}

// The enemy gives up to the hero who shot it: it drops its weapon.
void surrender(CharacterEntity* c, CharacterEntity* hero) {
  changeAIState(c, kDamageAIStateSurrend);
  endGlint(c);
  if (c->weaponA == nullptr) return;
  const ZVector from = weaponPosition(hero);
  ZVector to = c->transform.position;
  c->weaponA->GetMuzzleWorldPosition(&to);
  CWeapon* dropped = c->weaponA;
  TheWeaponSystem.DropWeapon(dropped, c, &from, &to, 1);
  if (dropped->owner == nullptr) c->LetGoOfWeapon(dropped);
}

}  // namespace

void NoteCharacterHit(const ZVector& position, int32_t record) {
  TheNotedHit.set = true;
  TheNotedHit.position = position;
  TheNotedHit.record = record;
}

int32_t CharacterEntity::TakeDamage(float amount, int32_t damageKind, GameEntity* source) {
  // A damage can lead to another (a body breaking what it falls on): each
  // works on its own hit and the outer one gets its own back.
  const CharacterHitContext saved = CurrentCharacterHit;
  CurrentCharacterHit.attacker = source;
  CurrentCharacterHit.kind = damageKind;
  CurrentCharacterHit.damage = amount;
  CurrentCharacterHit.position = TheNotedHit.set ? TheNotedHit.position : transform.position;
  CurrentCharacterHit.record = TheNotedHit.set ? TheNotedHit.record : -1;
  TheNotedHit.set = false;
  // The partner's health bar shows on the HUD whenever he is hit.
  if (IsHero() && !IsControlledHero() && !CutsceneActive)
    if (HeroDisplay* display = TheHeroDisplay()) display->ShowBuddyHealth();
  const int32_t result = DestructableEntity::TakeDamage(amount, damageKind, source);
  // What the heroes (or a boss) may say about the hit: a shot, a blast, or a
  // hit that leaves an unarmoured character with a few points.
  if (TheSpeechManager != nullptr) {
    if (damageKind == 0 && source != nullptr)
      TheSpeechManager->PostShotEvent(source, this, CurrentCharacterHit.record, CurrentCharacterHit.position);
    if (damageKind == 1 && source != nullptr) TheSpeechManager->PostGrenadeEvent(source, this);
    const texp_DestructableEntity* p = destructableProps(this);
    if (!(kindFlags & EKF_BOSS) && p != nullptr && p->m_armour <= 0 && p->m_health >= 1 && p->m_health <= 5)
      TheSpeechManager->PostNearDeathEvent(this);
  }
  CurrentCharacterHit = saved;
  return result;
}

bool WithinSurrenderRange(float distanceSq, float range) { return range > 0.0f && distanceSq <= range * range; }

DeathSlideProbe DeathSlideProbeFor(bool slideBlocked) {
  return slideBlocked ? DeathSlideProbe{11.0f, 10.0f} : DeathSlideProbe{90.0f, 50.0f};
}

// An object that never breaks (health -1) stops the body as a wall does:
// taking it for a weak one would let the body slide on through it.
bool BodyBreaksDestructable(int32_t bodyStrength, int32_t objectHealth) {
  return objectHealth >= 0 && objectHealth < 5 && bodyStrength <= 2;
}

bool SlideContactIsFloor(const ZVector& normal) { return normal.y > 0.75f; }

// ---------------------------------------------------------------------------
// The operations
// ---------------------------------------------------------------------------

void CharacterOnDamaged(CharacterEntity* c, GameEntity* attacker, const ZVector& position, int32_t record,
                        float damage, int32_t kind) {
  if (c == nullptr) return;
  if (c->ai != nullptr && c->aiDriven) c->ai.view()->NoteDamage(attacker, position, record, damage);
  // The player's own hero reacts through the hero's code, never here.
  if (c->IsControlledHero()) return;
  int32_t code = -1;
  if (c->request != nullptr) code = c->request.view()->ReactToHit(position, kind);
  CharacterEntity* by = asCharacter(attacker);
  const bool enemy = (c->kindFlags & EKF_ENEMY) != 0;
  if (enemy && !(c->kindFlags & EKF_BOSS) && (code == kStruckSurrenderCodeA || code == kStruckSurrenderCodeB) &&
      by != nullptr && by->IsControlledHero() && !(by->kindFlags & EKF_ENEMY)) {
    const auto* hero = dynamic_cast<const PlayerEntity*>(by);
    const bool lockOn = hero != nullptr && hero->lockOnHeld != 0;
    const int32_t weaponKind = by->CurrentWeaponKind();
    const WeaponStats* stats = weaponKind >= 0 ? StatsOf(WeaponKind(weaponKind)) : nullptr;
    if (!lockOn && stats != nullptr &&
        WithinSurrenderRange(distanceSquared(c->transform.position, by->transform.position), stats->SurrenderRange))
      surrender(c, by);
  }
  if (enemy && by != nullptr && (by->kindFlags & EKF_ENEMY)) {
    if (c->ai != nullptr) c->ai.view()->PostSpeechEvent(kSpeechShootEnemy);
    const int32_t byState = aiStateOf(by);
    if (byState != kDamageAIStateDying && byState != kDamageAIStateSurrend && by->request != nullptr)
      by->request.view()->ReactToThreat(1, record, 15);
  }
}

void CharacterDestroy(CharacterEntity* c, GameEntity* killer, const ZVector& position, int32_t kind) {
  if (c == nullptr) return;
  if (c->request != nullptr) c->request.view()->ReactToDeath(c->sector, position, kind);
  c->destroyed = 1;
  CharacterEntity* controlled = ControlledHero();
  if (c->weaponA != nullptr) {
    CharacterEntity* by = asCharacter(killer);
    ZVector drop;
    if (by != nullptr) {
      drop = weaponPosition(by);
    } else if (killer != nullptr) {
      drop = killer->transform.position;
    } else {
      drop = weaponPosition(c);
      drop.y -= 100.0f;
    }
    if (c != controlled) DropAmmoFromEnemy(c->weaponA, c);
    if (c->accessories != nullptr) KnockOffCharacterAccessories(c);
  }
  if (c->ai != nullptr && c->aiDriven) {
    changeAIState(c, kDamageAIStateDying);
    // Every kill counts under the weapon the player holds, whoever made it.
    const int32_t k = controlled != nullptr ? controlled->CurrentWeaponKind() : -1;
    if (k >= 0 && k < kKillKinds) ++GameStatsRecords[0].words[kKillsWord + k];
  }
  if (killer != nullptr && TheSpeechManager != nullptr) TheSpeechManager->PostKillEvent(killer, c);
  // A hidden collectible pops out where the body falls, thrown at its heading
  // as a destructable's is.
  c->SpawnDeathPickup();
  endGlint(c);
}

void DropAmmoFromEnemy(CWeapon* weapon, CharacterEntity* enemy) {
  texp_CharacterEntity* p = enemy != nullptr ? enemy->Properties() : nullptr;
  if (weapon == nullptr || p == nullptr) return;
  const WeaponStats* stats = StatsOf(weapon->kind);
  if (stats == nullptr) return;
  // The manager keeps the rule (the drop bit, once, none for unlimited kinds).
  WorldSectorBaseBase* sector = weapon->sector != nullptr ? weapon->sector : enemy->sector;
  TheAmmoPickupManager.DropFromEnemy(&p->m_bitsCharacterEntity1, int32_t(weapon->kind), stats->ClipSize,
                                     weapon->ammoClass, sector, weapon->position);
}

void CharacterRemoveFromWorld(CharacterEntity* c) {
  if (c == nullptr) return;
  c->destroyed = 2;
  // Neither updated nor drawn by the sectors any more.
  if (CTWorldNode* node = c->Node()) node->m_flags &= ~uint32_t(CTNODE_VISIBLE | CTNODE_ENABLED);
}

void CharacterDeathSlide(CharacterEntity* c) {
  if (c == nullptr) return;
  CharacterRequestHandler* request = c->request != nullptr ? c->request.view() : nullptr;
  const bool blocked = request != nullptr && request->DeathSlideBlocked();
  const DeathSlideProbe probe = DeathSlideProbeFor(blocked);
  const ZVector start{c->transform.position.x, c->transform.position.y + probe.raise, c->transform.position.z, 1.0f};
  const ZVector move{c->transform.velocity.x, c->transform.velocity.y, c->transform.velocity.z, 0.0f};
  const ZShapeSphere sphere{start, probe.radius};
  WorldHit hits[kSlideContacts];
  const int32_t n = SweepVolumeThroughWorld(start, move, probe.radius, &sphere, ZBODYTYPE_SPHERE, 0xFFFFFFFF, 0,
                                            kSlideContacts, hits, c, kSlideContacts);
  if (n <= 0) return;
  GameEntity* first = hits[0].entity != nullptr ? hits[0].entity->Entity() : nullptr;
  if (first != nullptr && (first->kindFlags & EKF_DESTRUCTABLE)) {
    const texp_DestructableEntity* theirs = destructableProps(first);
    const texp_DestructableEntity* own = destructableProps(c);
    if (theirs != nullptr && BodyBreaksDestructable(own != nullptr ? own->m_strength : 0, theirs->m_health)) {
      static_cast<DestructableEntity*>(first)->TakeDamage(5.0f, 0, c);
      return;
    }
  }
  if (!blocked) {
    c->PlayEnemyAnim(ANIM_BODY_CALLBACK, EnemyAnim::e_g_s_death_sl_hitwall, 0, 1, 1.0f, kDefaultAnimBlend);
    c->QueueEnemyAnim(ANIM_BODY_CALLBACK, kAnimDeathSlideDownWall, 1, 0, 1.0f, kDefaultAnimBlend);
    if (request != nullptr) request->BlockDeathSlide();
  }
  const uint32_t downWall = c->GetEnemyAnimHash(kAnimDeathSlideDownWall);
  if (downWall == 0 || c->GetPlayingAnim(ANIM_BODY_CALLBACK) != downWall) return;
  for (int32_t i = 0; i < n; ++i) {
    if (!SlideContactIsFloor(hits[i].contact.normal)) continue;
    c->PlayEnemyAnim(ANIM_BODY_CALLBACK, kAnimDeathSlideSlumpWall, 0, 1, 1.0f, kDefaultAnimBlend);
    c->collisionFlags |= CF_SWEPT;
    return;
  }
}

void SurrenderToShot(CharacterEntity* c) {
  changeAIState(c, kDamageAIStateSurrend);
  endGlint(c);
}

bool RequestPlaysDeath(CharacterEntity* c) {
  return c->request != nullptr && c->request.view()->CurrentRequestId() == kRequestDeath;
}


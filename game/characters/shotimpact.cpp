// Shot impacts: damage to what a bullet hits, the weapon shot out of an
// enemy's hand, and the surface's hole, effects and sound.
#include "game/characters/shotimpact.h"

#include <cmath>

#include "engine/display/view.h"
#include "engine/kernel/zkernel.h"
#include "game/audio/soundfxmanager.h"
#include "game/characters/characterdamage.h"
#include "game/characters/characterentity.h"
#include "game/characters/player.h"
#include "game/characters/projectile.h"
#include "game/characters/weaponsystem.h"
#include "game/entities/entityshot.h"
#include "game/entities/props.h"
#include "game/fx/effectmanager.h"
#include "game/fx/effecttransform.h"
#include "game/shell/gamestate.h"
#include "game/shell/gamestats.h"
#include "game/tovenar/texp_classes.h"
#include "game/world/collisionvolume.h"
#include "game/world/worldquery.h"

namespace {
// Borrowed pointers: nothing here deletes them, so an owner that goes away first has to hand over
// null through the matching setter. A shot may arrive at any time, hence the null test before each
// use below.
ShotImpactWorld* theShotImpactWorld = nullptr;
ShotHoles* theShotHoles = nullptr;
ShotBlood* theShotBlood = nullptr;
}  // namespace

void SetShotImpactWorld(ShotImpactWorld* world) { theShotImpactWorld = world; }
void SetShotHoles(ShotHoles* holes) { theShotHoles = holes; }
void SetShotBlood(ShotBlood* blood) { theShotBlood = blood; }
ShotImpactWorld* CurrentShotImpactWorld() { return theShotImpactWorld; }
ShotHoles* CurrentShotHoles() { return theShotHoles; }
ShotBlood* CurrentShotBlood() { return theShotBlood; }
int32_t ShotImpactsThisFrame = 0;
// Both are references, not copies, so a stage that lowers the game's sound ranges is heard at the
// next impact, and a write through either name changes the game's own value. At 40 the impact
// range works out as 100 * 40 = 4000 units.
float& WeaponSoundDistanceScale = WorldSoundRange;
float& ImpactSoundDistanceScale = WeaponSoundRange;

// Has to run once a frame. Without it the count would only grow, and after ten impacts the later
// ones would all be quiet.
void BeginShotImpactFrame() { ShotImpactsThisFrame = 0; }

// The count goes up before the comparison, so impacts 1 to 10 return false and the eleventh (11 >
// 10) is the first to return true. Each call counts, so call it once per impact and not as a mere
// query.
bool CountShotImpact() { return ++ShotImpactsThisFrame > kImpactSoundLimit; }

// Linear search in which the first matching row wins. The result points into the constant table,
// so callers may keep it but must not free it.
const SurfaceImpactRule* FindSurfaceImpactRule(int32_t surface) {
  for (int32_t i = 0; i < kSurfaceImpactRuleCount; ++i)
    if (kSurfaceImpactRules[i].surface == surface) return &kSurfaceImpactRules[i];
  return nullptr;
}

namespace {

constexpr uint32_t EKF_TARGET = 0x4000000;
constexpr uint32_t kNoDecalFlags = 0x10000000u | 0x40000000u | 0x400000u;

// The radius of 100 lets an impact just past the screen's edge still count as in view, so its
// effect is not cut off there.
bool InView(const ZVector& at) {
  if (theShotImpactWorld != nullptr) return theShotImpactWorld->SphereInView(at, 100.0f);
  ZVector c = at;
  return zdTestSphereInView(&c, 100.0f) != 0;
}

// A nonzero CRC selects the sound by name and the generic id is then ignored. The result 0 means
// that nothing played, also when there is no sound manager, and ImpactSound relies on that for its
// fallback.
int32_t PlayAt(int32_t genericId, uint32_t crc, const ZVector& at, float range) {
  if (theShotImpactWorld != nullptr) return theShotImpactWorld->PlaySound(genericId, crc, at, range);
  if (TheSoundFXManager == nullptr) return 0;
  ZVector p = at;
  return crc != 0 ? TheSoundFXManager->PlaySample3DByCrc(crc, &p, 1.0f, 0.0f, 0, 0, range)
                  : TheSoundFXManager->PlaySample3D(genericId, &p, 1.0f, 0.0f, 0, 0, range);
}

// A numbered or named impact sound; a sound that does not play gives way to
// the generic impact.
void ImpactSound(int32_t genericId, const char* name, const ZVector& at, float range) {
  const uint32_t crc = name != nullptr ? zkStringCRC(name) : 0;
  if (PlayAt(genericId, crc, at, range) == 0) PlayAt(SFX_IMPACT_GENERIC, 0, at, range);
}

void Effect(const char* name, const ZVector& at, const ZVector& normal, float lifetime) {
  if (name == nullptr) return;
  if (theShotImpactWorld != nullptr) {
    theShotImpactWorld->StartEffect(name, at, normal, lifetime);
    return;
  }
  if (ActiveEffectManager == nullptr) return;
  // The effect is turned to look into the surface, so the normal is negated. A zero normal gives
  // no direction to turn to, and the identity rotation stays.
  ZVector against{-normal.x, -normal.y, -normal.z, 0.0f};
  ZQuaternion q{0, 0, 0, 1};
  if (against.x != 0.0f || against.y != 0.0f || against.z != 0.0f) zQuaternionFromDirection(&q, &against, 0.0f);
  ActiveEffectManager->StartEffect(name, new CFixedEffectTransform(at, q), lifetime);
}

void BulletHole(const ZVector& at, const ZVector& normal, int32_t kind, float size, GameEntity* owner,
                const ZVector* sun) {
  if (theShotHoles != nullptr) theShotHoles->AddBulletHole(at, normal, kind, size, owner, sun);
}

texp_DestructableEntity* DestructableProperties(GameEntity* e) {
  CTWorldNode* node = e->Node();
  // The class test has to come before the cast, since a node may carry properties of another
  // class. Callers read null as no restriction: ComputeShotDamage skips its health test and
  // ProcessShotHits takes a strength of 0.
  if (node == nullptr || !ClassIs(node->m_class, texp_DestructableEntity::kInfo.typeId)) return nullptr;
  return static_cast<texp_DestructableEntity*>(node->m_class);
}

float Length(const ZVector& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

}  // namespace

bool ImpactInView(const ZVector& at) { return InView(at); }

void StartImpactEffect(const char* name, const ZVector& at, const ZVector& normal, float lifetime) {
  Effect(name, at, normal, lifetime);
}

// The surface's rule decides the path. Flesh, water and target surfaces each finish in their own
// branch and return, so the holes, effects and sound gates at the end are reached by the remaining
// surfaces only.
void ApplySurfaceImpact(CharacterEntity* shooter, const WorldHit& hit, const WorldRay& ray, bool decals, bool quiet) {
  const int32_t surface = hit.contact.materialB;
  if (surface == 0) return;
  const ZVector& point = hit.contact.point;
  const ZVector& normal = hit.contact.normal;
  const bool visible = InView(point);
  const float range = 100.0f * ImpactSoundDistanceScale;
  const SurfaceImpactRule* rule = FindSurfaceImpactRule(surface);
  if (rule == nullptr) {
    zkPrintf("ERROR: Unknown Surface Type\n");
    if (!quiet) ImpactSound(SFX_IMPACT_GENERIC, nullptr, point, range);
    return;
  }
  if ((rule->flags & SIR_ONLY_WHEN_VISIBLE) && !visible) return;
  GameEntity* entity = hit.entity != nullptr ? hit.entity->Entity() : nullptr;

  if (rule->flags & SIR_FLESH) {
    const bool hitVolume = hit.volume != nullptr && hit.volume->shapeKind == CVS_HITVOLUMES;
    // Flesh hit outside a hit volume bleeds by default but makes no sound. On a hit volume, health
    // below zero or an enemy shooting an enemy stops the blood, while health of exactly 0 still
    // bleeds.
    bool blood = true;
    if (hitVolume) {
      const auto* d = static_cast<const DestructableEntity*>(hit.entity);
      const bool enemyOnEnemy = shooter != nullptr && (shooter->kindFlags & EKF_ENEMY) && (entity->kindFlags & EKF_ENEMY);
      blood = d->health >= 0.0f && !enemyOnEnemy;
    }
    if (blood && visible && theShotBlood != nullptr) theShotBlood->AddHitBlood(shooter, ray, hit);
    if (hitVolume && !quiet) ImpactSound(SFX_IMPACT_FLESH, nullptr, point, range);
    return;
  }

  if (rule->flags & SIR_WATER) {
    ZVector raised = point;
    raised.y += 10.0f;
    if (visible) {
      Effect("bulletsplash", raised, normal, 1.0f);
      // Only surface 10 gets the trail. A ray vector of (0, -300, 400) has length 500 and
      // direction (0, -0.6, 0.8), so the trail starts at the raised point plus (0, -60, 80) and
      // moves at (0, -6, 8). A zero-length ray keeps a zero direction instead of dividing by zero.
      if (surface == 10) {
        const float length = Length(ray.vector);
        ZVector dir{0, 0, 0, 0};
        if (length > 0.0f) dir = ZVector{ray.vector.x / length, ray.vector.y / length, ray.vector.z / length, 0.0f};
        const ZVector start{raised.x + dir.x * 100.0f, raised.y + dir.y * 100.0f, raised.z + dir.z * 100.0f, 1.0f};
        const ZVector velocity{dir.x * 10.0f, dir.y * 10.0f, dir.z * 10.0f, 0.0f};
        // The trail and bubble effects go with the projectile, so when none could be spawned they
        // are left out and just the splashes remain.
        if (SpawnWaterTrail(start, velocity)) {
          Effect("bulletwatertrail", start, normal, 3.0f);
          Effect("bulletwaterbubbles", start, normal, 3.0f);
        }
      }
      Effect("watersplash", raised, normal, 1.0f);
      // This stands inside the visible branch, so a water hit out of view is silent whatever its
      // other flags say.
      if (!quiet) ImpactSound(-1, rule->namedSound, raised, range);
    }
    return;
  }

  if (rule->flags & SIR_TARGET) {
    if (!(entity->kindFlags & EKF_TARGET)) return;
    if (theShotImpactWorld != nullptr) theShotImpactWorld->AddTargetMark(hit);
    // The range is fixed here, so a stage that lowers the impact sound range does not make target
    // hits harder to hear.
    if (!quiet) ImpactSound(rule->sound, nullptr, point, 4000.0f);
    return;
  }

  // Refusing decals skips the hole alone; the effects and the sound below still follow.
  if (rule->decal >= 0 && decals) {
    if (rule->flags & SIR_SUN_DECAL) {
      // Light falls through the hole from the level's sun, along the shot.
      ZVector sun;
      // Without a sun there is no light position to work with, and the surface then gets no hole
      // at all, not a plain one.
      if (theShotHoles != nullptr && theShotHoles->SunPosition(&sun)) {
        const float size = 8.0f + 10.0f * CharacterUnitRandom();
        theShotHoles->AddLitBulletHole(point, normal, rule->decal, size, entity, ray.vector, sun);
      }
    } else if (rule->flags & SIR_CORNSMOKE) {
      // The two draws are separate statements because C++ leaves the order of draws within one
      // expression open. With a = 0.5 and b = 0.5 the size is 6.5 + 1.0 + 0.5 = 8.0.
      const float a = CharacterUnitRandom();
      const float b = CharacterUnitRandom();
      BulletHole(point, normal, rule->decal, 6.5f + 2.0f * a + b, entity, nullptr);
    } else {
      BulletHole(point, normal, rule->decal, 8.0f + 10.0f * CharacterUnitRandom(), entity, nullptr);
    }
  }
  if (visible) {
    if (rule->flags & SIR_CORNSMOKE) {
      // The second draw happens only when the first lets the smoke through, so the number of
      // random values used differs from hit to hit. A second draw of 0.5 gives a lifetime of 3.5.
      if (CharacterUnitRandom() < 0.3f) Effect(rule->effects[0], point, normal, 2.0f + 3.0f * CharacterUnitRandom());
    } else {
      const float lifetime = 0.15f;
      // Surface 13 starts its first effect 10 units out along the normal and does not use the
      // second one.
      if (surface == 13) {
        const ZVector out{point.x + normal.x * 10.0f, point.y + normal.y * 10.0f, point.z + normal.z * 10.0f, 1.0f};
        Effect(rule->effects[0], out, normal, lifetime);
      } else {
        Effect(rule->effects[0], point, normal, lifetime);
        Effect(rule->effects[1], point, normal, lifetime);
      }
    }
  }
  if (rule->sound < 0 && rule->namedSound == nullptr) return;
  // Visibility is tested before quietness, so a rule with both sound flags stays silent out of
  // view even though it may sound for quiet hits.
  if ((rule->flags & SIR_SOUND_WHEN_VISIBLE) && !visible) return;
  if (quiet && !(rule->flags & SIR_SOUND_EVEN_QUIET)) return;
  ImpactSound(rule->sound, rule->namedSound, point, range);
}

namespace {
// The sixteen hit counters of a statistics record, by body part.
constexpr int32_t kZoneHitsWord = 20, kZoneHitCounters = 16;
constexpr int32_t kBodyZone = 13;  // the chest
// The AI state of a body a scripted animation plays (Animate), and the cheat
// that multiplies the heroes' bullets by ten.
constexpr int32_t kAnimateState = 14;
constexpr int32_t kHeroDamageCheat = 8;
}  // namespace

// Besides computing the damage this adds to the hit statistics, so it must run once per hit and
// not as a preview.
int32_t ComputeShotDamage(CharacterEntity* shooter, const WorldHit& hit) {
  CWeapon* weapon = shooter != nullptr ? shooter->currentWeapon : nullptr;
  const WeaponStats* stats = weapon != nullptr ? StatsOf(weapon->kind) : nullptr;
  // A null shooter has no weapon and thus no stats, so it also ends here; that is why the code
  // below uses shooter without a test.
  if (stats == nullptr || hit.entity == nullptr) return 0;
  GameEntity* e = hit.entity->Entity();
  if (e == nullptr) return 0;
  // What cannot be destroyed takes nothing.
  if (const texp_DestructableEntity* props = DestructableProperties(e); props != nullptr && props->m_health < 0) return 0;
  int32_t table = stats->DamageAmount;
  // Integer division drops the remainder: 25 becomes 2, and anything under 10 becomes 0. This line
  // and the next exclude each other, as one needs a non-hero and the other a hero.
  if (weapon->kind == WK_SNIPER_PSG && !shooter->IsHero()) table /= 10;
  if (shooter->IsHero() && CharacterCheatOn(kHeroDamageCheat)) table *= 10;
  int32_t bodyPart = -1;
  bool partner = false, controlled = false, castrel = false;
  if (e->kindFlags & EKF_CHARACTER) {
    const auto* c = static_cast<const CharacterEntity*>(e);
    castrel = c->kind == CK_RUVANO;
    if (!castrel) {
      controlled = c->IsControlledHero();
      partner = c->IsHero() && !controlled;
    }
    // For a hit volume the contact's triangle index holds the body part. The token hit returns
    // before the counters below, so it is not counted in the statistics.
    if (hit.volume != nullptr && hit.volume->shapeKind == CVS_HITVOLUMES) {
      // A body played by a scripted animation takes a token hit.
      if (!castrel && c->ai != nullptr && c->ai.view()->CurrentState() == kAnimateState)
        return 1;
      bodyPart = hit.contact.triangleB;
    }
  }
  // The stage's statistics count the player's hits by body part: the
  // debrief's accuracy and its dummy's marks come from these counters. A
  // boss or a vehicle hit where it has no body part (the helicopter, a boss's
  // bounds) is still a hit: it counts on the chest, or a whole fight against
  // one would read as 0% accuracy.
  int32_t zone = bodyPart;
  // The substitute goes into zone and not into bodyPart, so the hit is counted on the chest while
  // the damage is still worked out without a body part.
  if (zone < 0 && (e->kindFlags & (EKF_BOSS | EKF_VEHICLE))) zone = kBodyZone;
  // The bounds test keeps the index inside the sixteen counters, words 20 to 35; the chest, zone
  // 13, lands in word 33. Counting comes before the boss section clears bodyPart, so the
  // statistics keep the real part.
  if (zone >= 0 && zone < kZoneHitCounters && shooter->IsControlledHero())
    ++GameStatsRecords[0].words[kZoneHitsWord + zone];
  // Castrel takes the plain table damage wherever he is hit.
  if (castrel) return table;
  // In a boss section every part of the body counts alike.
  if (TheCharacterControllers() != nullptr && TheCharacterControllers()->BossFightRuns()) bodyPart = -1;
  // The distance runs from the shooter's position, not from the muzzle, to the point that was hit.
  const ZVector& a = shooter->transform.position;
  const ZVector& b = hit.contact.point;
  const float distance = std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
  return BulletDamage(table, weapon->kind, bodyPart, partner, controlled, distance);
}

void CharacterEntity::ProcessShotHits(WorldHit* hits, int32_t count, WorldRay* ray, int32_t impactSounds) {
  if (hits == nullptr || ray == nullptr) return;
  for (int32_t i = 0; i < count; ++i) {
    const WorldHit& hit = hits[i];
    GameEntity* e = hit.entity != nullptr ? hit.entity->Entity() : nullptr;
    if (e == nullptr || !(e->kindFlags & EKF_DESTRUCTABLE)) continue;
    auto* target = static_cast<DestructableEntity*>(e);
    CharacterEntity* victim = (e->kindFlags & EKF_CHARACTER) ? static_cast<CharacterEntity*>(target) : nullptr;
    // The null test matters: without it a victim with no weapon volume would match a hit that has
    // no volume.
    const bool weaponVolumeHit = victim != nullptr && hit.volume != nullptr && hit.volume == victim->weaponVolume;
    if (weaponVolumeHit) {
      // The weapon in an enemy's hand is shot out of it: the enemy gives up.
      const bool lockOn = ControlledHeroHoldsLockOn();
      const bool dying = RequestPlaysDeath(victim);
      // A shot on the weapon volume does no damage even when these conditions fail, because the
      // damage branch is the alternative to the whole test. The surface impact below still
      // follows.
      if (IsControlledHero() && !lockOn && (victim->kindFlags & EKF_ENEMY) && !(victim->kindFlags & EKF_BOSS) &&
          !dying) {
        SurrenderToShot(victim);
        ZVector from;
        TheWeaponSystem.GetMuzzlePosition(currentWeapon, &from);
        ZVector to = victim->transform.position;
        if (victim->weaponA != nullptr) victim->weaponA->GetMuzzleWorldPosition(&to);
        // The pointer is kept so that the same weapon can be checked after the drop. The victim
        // lets go only if the weapon has no owner by then, that is, if the drop took effect.
        CWeapon* dropped = victim->weaponA;
        TheWeaponSystem.DropWeapon(dropped, victim, &from, &to, 1);
        if (dropped != nullptr && dropped->owner == nullptr) victim->LetGoOfWeapon(dropped);
      }
    } else if (currentWeapon != nullptr) {
      const WeaponStats* stats = StatsOf(currentWeapon->kind);
      const texp_DestructableEntity* props = DestructableProperties(target);
      const int32_t strength = props != nullptr ? props->m_strength : 0;
      // A target stronger than the weapon takes no damage and gets no reaction: strength 4 resists
      // a weapon of Strength 3. Holes, effects and sound still follow.
      if (stats != nullptr && strength <= stats->Strength) {
        float damage = float(ComputeShotDamage(this, hit));
        if (victim != nullptr && victim->IsHero()) {
          // The pain takes the full damage, so it must come before the reduction. A hit of 40 adds
          // 40 to the pain and 10 to the damage taken.
          AddHeroPain(victim, damage);
          damage *= 0.25f;
        }
        // The flags must match exactly, so two enemies whose flags differ in any bit do not get
        // this reduction.
        if (e->kindFlags == kindFlags && (kindFlags & EKF_ENEMY)) {
          if (CharacterUnitRandom() < 0.5f) damage *= 0.25f;
        }
        // The reaction needs the point and the body part the shot landed on.
        if (victim != nullptr) {
          const bool part = hit.volume != nullptr && hit.volume->shapeKind == CVS_HITVOLUMES;
          NoteCharacterHit(hit.contact.point, part ? hit.contact.triangleB : -1);
        }
        // The point and normal are valid only while TakeShot runs. Clearing the flag afterwards
        // keeps later damage from another cause from reading this shot's place.
        target->lastHitPoint = hit.contact.point;
        target->lastHitNormal = hit.contact.normal;
        target->lastHitValid = 1;
        // Lives to the end of the block, so the shot's context surrounds the TakeShot call; it has
        // to be built before that call.
        EntityShotScope shot(&hit, ray->start);
        // The fraction is cut off, so 25 reduced to 6.25 arrives as 6, and 3 reduced to 0.75
        // arrives as 0 with the call still made.
        target->TakeShot(float(int32_t(damage)), this, ray->start, hit);
        target->lastHitValid = 0;
        if (victim != nullptr && IsControlledHero()) ++victim->heroHits;
      }
    }
    const bool decals = hit.volume != nullptr && hit.volume->shapeKind == CVS_MESH && !(e->kindFlags & kNoDecalFlags);
    bool quiet = impactSounds == 0;
    // Called even when the hit is already quiet, so silent hits use up the frame's limit too.
    if (CountShotImpact()) quiet = true;
    ApplySurfaceImpact(this, hit, *ray, decals, quiet);
  }
}

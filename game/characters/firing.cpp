// Character firing: the weapons a character is given at bind, the current
// weapon, the fire ray, one shot (round, scatter, cast, tracer, impacts,
// flash, sound, noise), the pellets of a burst, the fire sounds and the
// bullet-whiz notices.
#include <algorithm>
#include <cmath>

#include "engine/actor/zactor.h"
#include "engine/kernel/zkernel.h"
#include "engine/kernel/zshapes.h"
#include "game/audio/soundfxmanager.h"
#include "game/characters/herocover.h"
#include "game/characters/player.h"
#include "game/characters/sniper.h"
#include "game/shell/gamestate.h"
#include "game/characters/characterentity.h"
#include "game/characters/shotimpact.h"
#include "game/characters/weaponfiring.h"
#include "game/characters/weaponsystem.h"
#include "game/shell/resourceactor.h"
#include "game/tovenar/texp_classes.h"
#include "game/world/collisionvolume.h"
#include "game/world/worldquery.h"
#include "game/world/worldsector.h"
#include "game/shell/resources.h"

namespace {
// Arms characters and carries out their shots. CreateWeapons fills the weapon slots and picks the
// current weapon, which the rest works from. Shoot has ComputeFireRay build a ray from the muzzle,
// its vector as long as the shot reaches, and FireWeapon spends the round, casts the ray and hands
// the hits on. Some kinds also leave scriptedRay and a shot count behind, which FireScriptedPellet
// uses up one cast per call. Sound and camera kick go through theFiringWorld, tracers and flashes
// through theFiringEffects; without the latter nothing of those is shown.
FiringEffects* theFiringEffects = nullptr;
FiringWorld* theFiringWorld = nullptr;
}  // namespace

void SetFiringEffects(FiringEffects* effects) { theFiringEffects = effects; }
void SetFiringWorld(FiringWorld* world) { theFiringWorld = world; }

namespace {

constexpr float kDegrees = 0.017453292f;
constexpr int32_t kMaxShotHits = 10;

// Generic fire sounds by weapon kind: controlled hero, partner hero, others.
constexpr int16_t kFireSounds[kWeaponKindCount][3] = {
    {23, 23, 37}, {24, 24, 38}, {25, 25, 39}, {26, 26, 40}, {27, 27, 43}, {28, 28, 42}, {29, 29, 43},
    {30, 30, 44}, {31, 31, 45}, {32, 32, 46}, {34, 34, 48}, {33, 33, 47}, {35, 35, 49}, {-1, -1, -1},
    {-1, -1, -1}, {-1, -1, -1}, {-1, -1, -1}, {-1, -1, -1}, {-1, -1, -1}, {-1, -1, -1}, {-1, -1, -1},
    {29, 29, 43},
};

float UnitDraw() { return float(zRandom()) / 32767.0f; }

bool CutsceneRunning() { return CutsceneActive != 0; }

// A null position plays the sound flat, and range then has no effect on the engine path. A CRC of
// 0 means play by generic id; without a sound manager the voice is -1.
int32_t PlayFire(int32_t genericId, const char* name, const ZVector* at, float range) {
  const uint32_t crc = name != nullptr ? zkStringCRC(name) : 0;
  if (theFiringWorld != nullptr) return theFiringWorld->PlaySound(genericId, crc, at, range);
  if (TheSoundFXManager == nullptr) return -1;
  if (at == nullptr)
    return crc != 0 ? TheSoundFXManager->PlaySampleByCrc(crc, 1.0f) : TheSoundFXManager->PlaySample(genericId, 1.0f);
  ZVector p = *at;
  return crc != 0 ? TheSoundFXManager->PlaySample3DByCrc(crc, &p, 1.0f, 0.0f, 0, 0, range)
                  : TheSoundFXManager->PlaySample3D(genericId, &p, 1.0f, 0.0f, 0, 0, range);
}

ZVector Add(const ZVector& a, const ZVector& b, float s) {
  return ZVector{a.x + b.x * s, a.y + b.y * s, a.z + b.z * s, 1.0f};
}

// The tracer of a cast: to the first hit, or 15 reaches out.
void Tracer(const ZVector& muzzle, const WorldRay& ray, const WorldHit* hits, int32_t count) {
  if (theFiringEffects == nullptr) return;
  const ZVector end = count > 0 ? hits[0].contact.point : Add(muzzle, ray.vector, 15.0f);
  theFiringEffects->AddTracer(muzzle, end);
}

}  // namespace

// Returns -1 both for arguments out of range and for kinds whose table row holds -1, so callers
// need one test. Kind 0 fired by shooter class 2 gives 37.
int32_t FireSoundOf(int32_t weaponKind, int32_t shooter) {
  if (weaponKind < 0 || weaponKind >= kWeaponKindCount || shooter < 0 || shooter > 2) return -1;
  return kFireSounds[weaponKind][shooter];
}

// Null means the kind has no named sound; PlayFireSound then turns to the numbered table.
const char* NamedFireSoundOf(int32_t weaponKind, int32_t shooter) {
  switch (weaponKind) {
    case WK_SNIPER_PSG: return shooter == 0 ? "s_ge_awmfire_00.wav" : "s_ge_awmfire_enemy_00.wav";
    case WK_FLINTLOCK: return "s_musketfire.wav";
    case WK_SUPER_SHOTGUN: return "s_grellshoot.wav";
    default: return nullptr;
  }
}

// Turns the vector in place about the x, then y, then z axis, each turn working on the result of
// the one before. Being pure rotations they keep its length, and so the shot's reach: (0, 0, 1000)
// turned 2 degrees about y becomes about (34.9, 0, 999.4). A turn about the axis the vector lies
// on changes nothing.
void ScatterVector(ZVector* v, float xDegrees, float yDegrees, float zDegrees) {
  float s = std::sin(xDegrees * kDegrees), c = std::cos(xDegrees * kDegrees);
  float y = v->y * c - v->z * s, z = v->y * s + v->z * c;
  v->y = y, v->z = z;
  s = std::sin(yDegrees * kDegrees), c = std::cos(yDegrees * kDegrees);
  float x = v->x * c + v->z * s;
  z = -v->x * s + v->z * c;
  v->x = x, v->z = z;
  s = std::sin(zDegrees * kDegrees), c = std::cos(zDegrees * kDegrees);
  x = v->x * c - v->y * s;
  y = v->x * s + v->y * c;
  v->x = x, v->y = y;
}

void CharacterEntity::CreateWeapons() {
  weaponA = weaponB = nullptr;
  const texp_CharacterEntity* p = Properties();
  // Without a first weapon the second is not looked at either. Further down, the second is made
  // for players alone.
  if (p == nullptr || p->m_sWeap1 == kNoWeapon) return;
  TheWeaponSystem.LoadWeaponAssets(p->m_sWeap1);
  weaponA = TheWeaponSystem.CreateWeapon(p->m_sWeap1, this, "rweapon", p->m_ammo1);
  if ((kindFlags & EKF_PLAYER) && p->m_sWeap2 != kNoWeapon) {
    TheWeaponSystem.LoadWeaponAssets(p->m_sWeap2);
    weaponB = TheWeaponSystem.CreateWeapon(p->m_sWeap2, this, "rweapon", p->m_ammo2);
  }
  CWeapon* away = nullptr;
  if (p->m_startWeapon == 1) {
    currentWeapon = weaponA;
    away = weaponB;
  } else {
    currentWeapon = weaponB;
    away = weaponA;
  }
  // A character without a second weapon holds its first, whatever its start
  // weapon says, rather than standing there unarmed.
  if (currentWeapon == nullptr) {
    // Clearing away matters here: it points at weaponA, which would otherwise be holstered and
    // hidden while in the hand.
    currentWeapon = weaponA;
    away = nullptr;
  }
  if (away != nullptr) away->holstered = away->hidden = 1;
  const bool dual = p->m_dualWeapons != 0;
  weaponGripClass = uint8_t(WeaponGripClassOf(currentWeapon != nullptr ? currentWeapon->kind : -1, dual));
  if (dual && weaponA != nullptr) {
    // Overrides the class computed above. The twin is a second copy of the first weapon on the
    // "lweapon" node; later its presence lets a shot come from the left hand.
    weaponGripClass = 5;
    weaponA->twin = TheWeaponSystem.CreateWeapon(p->m_sWeap1, this, "lweapon", p->m_ammo1);
  }
  if (weaponVolume == nullptr) return;
  ResourceCollisionMesh* mesh = nullptr;
  if (currentWeapon != nullptr && currentWeapon->kind >= 0 && currentWeapon->kind < kWeaponKindCount)
    mesh = TheWeaponSystem.collisionModel[currentWeapon->kind];
  if (mesh == nullptr || mesh->mesh == nullptr) {
    // No collision model: the weapon takes no part in the character's collision.
    ReleaseWeaponVolume();
    return;
  }
  weaponVolume->shapeKind = mesh->mesh->layout == ZCOLLISIONMESH_HIERARCHY ? CVS_MESH_INSTANCE : CVS_MESH;
  weaponVolume->meshes[0] = mesh->mesh;
  weaponVolume->meshes[1] = nullptr;
  // At the muzzle until the weapon system places it on the weapon's bone.
  ZVector at;
  TheWeaponSystem.GetMuzzlePosition(currentWeapon, &at);
  ZMatrix place;
  zMatrixTranslation(&place, at.x, at.y, at.z);
  PlaceWeaponVolume(place);
  // Shots meet the weapon in the hand ("shoot the gun out of his hand").
  if (std::find(allVolumes.begin(), allVolumes.end(), weaponVolume) == allVolumes.end())
    AddVolume(weaponVolume, true, false);
}

// Drops the character's own references and leaves the weapon object alone. The collision volume is
// released just for the weapon in the hand, as that is the one it represents.
void CharacterEntity::LetGoOfWeapon(CWeapon* weapon) {
  if (weapon == nullptr) return;
  droppedWeapon = 1;
  if (weapon == currentWeapon) {
    ReleaseWeaponVolume();
    currentWeapon = nullptr;
  }
  if (weaponA == weapon) weaponA = nullptr;
  if (weaponB == weapon) weaponB = nullptr;
}

void CharacterEntity::SetCurrentWeapon(CWeapon* weapon, int32_t aimPose, int32_t releaseSecond) {
  if (weapon == nullptr || kind == CK_ANIMVESSEL) return;
  // Must come before the owner is set below: if the new weapon is weaponB itself, it gets its
  // owner straight back.
  if (releaseSecond && weapon->longGun && weaponB != nullptr) weaponB->owner = nullptr;
  currentWeapon = weapon;
  weapon->owner = this;
  const texp_CharacterEntity* p = Properties();
  weaponGripClass = uint8_t(WeaponGripClassOf(weapon->kind, p != nullptr && p->m_dualWeapons != 0));
  // For kinds 0 to 2 the aiming pose replaces the grip class just computed, and the upper body's
  // idle is changed to match the pose played.
  if (aimPose && weapon->kind >= 0 && weapon->kind <= 2) {
    weaponGripClass = 5;
    PlayEnemyAnim(ANIM_UPPER, 8, 1, 1, 1.0f, kDefaultAnimBlend);
    SetEnemyIdleAnim(ANIM_UPPER, 8, 1);
  }
}

// Fills the caller's ray and returns it, null included, which FireWeapon accepts and ignores.
WorldRay* CharacterEntity::ComputeFireRay(WorldRay* ray) {
  if (ray == nullptr) return ray;
  CWeapon* weapon = currentWeapon;
  const bool leftFire = model != nullptr && (model->flags & kLeftFireEventFlag) && weapon != nullptr &&
                        weapon->twin != nullptr;
  TheWeaponSystem.GetMuzzlePosition(leftFire ? weapon->twin : weapon, &ray->start);
  ray->start.w = 1.0f;
  // Starting the aim at the muzzle makes the vector zero unless one of the cases below supplies a
  // target or direction.
  ZVector aim = ray->start;
  // A character the AI drives fires at its controller's smoothed aim point.
  if (ai != nullptr && aiDriven) aim = ai.view()->AimPoint();
  ZVector d{aim.x - ray->start.x, aim.y - ray->start.y, aim.z - ray->start.z, 0.0f};
  if (kind == CK_KASEMBO) {
    CharacterEntity* hero = ControlledHero();
    const int32_t mode = request != nullptr ? request.view()->FiringMode() : -1;
    const int32_t current = request != nullptr ? request.view()->CurrentRequestId() : -1;
    ZVector target{0, 0, 0, 1};
    bool haveTarget = false;
    // In these firing modes the target is the hero's spine, or the hero's position if that bone or
    // the model is missing. Request 10 aims 80 above the position instead; with neither, the third
    // row of the muzzle matrix gives the direction.
    if (hero != nullptr && (mode == 4 || mode == 14 || mode == 16)) {
      if (ZNodeInstance* spine = hero->FindBone("bip01 spine"); spine != nullptr && hero->model != nullptr) {
        const ZVector origin{0, 0, 0, 1};
        zaNodePointToWorld(hero->model->instance, spine, &target, &origin);
      } else {
        target = hero->transform.position;
      }
      haveTarget = true;
    } else if (hero != nullptr && current == 10) {
      target = hero->transform.position;
      target.y += 80.0f;
      haveTarget = true;
    }
    if (haveTarget) {
      d = ZVector{target.x - ray->start.x, target.y - ray->start.y, target.z - ray->start.z, 0.0f};
    } else if (weapon != nullptr) {
      ZMatrix m;
      weapon->GetMuzzleMatrix(&m);
      d = ZVector{m.m[2][0], m.m[2][1], m.m[2][2], 0.0f};
    }
  }
  const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
  // The direction is scaled so that the vector's length is the reach: (3, 0, 4) with a range of
  // 2000 becomes (1200, 0, 1600). CK_SOLENKA keeps length 1, and a weapon without stats gets 0,
  // hence a zero vector.
  float reach = 1.0f;
  if (kind == CK_KASEMBO) {
    reach = 4000.0f;
  } else if (kind != CK_SOLENKA) {
    const WeaponStats* stats = weapon != nullptr ? StatsOf(weapon->kind) : nullptr;
    reach = stats != nullptr ? stats->WeaponRange : 0.0f;
  }
  ray->vector = length > 0.0f ? ZVector{d.x / length * reach, d.y / length * reach, d.z / length * reach, 0.0f}
                              : ZVector{0, 0, 0, 0};
  return ray;
}

void CharacterEntity::Shoot(int32_t value) {
  // Whoever shoots while the controlled hero is in the scope: the impacts
  // are seen from the scope.
  const bool scope = BeginHeroScopeShot();
  WorldRay ray{};
  FireWeapon(ComputeFireRay(&ray), value);
  if (scope) EndHeroScopeShot();
}

// The ray may be changed: the scatter turns the caller's vector in place.
void CharacterEntity::FireWeapon(WorldRay* ray, int32_t /*value*/) {
  if (CutsceneRunning() || currentWeapon == nullptr || ray == nullptr) return;
  CWeapon* weapon = currentWeapon;
  weapon->clipInHand = 0;
  if (weapon->kind == WK_RIFLE_STEY) --weapon->burst;
  ZVector muzzle;
  TheWeaponSystem.GetMuzzlePosition(weapon, &muzzle);
  if (kind != CK_KASEMBO) TheWeaponSystem.SpendRound(weapon);
  CWeapon* flashing = weapon;
  // For a left-hand shot the muzzle, and with it flash and tracer, moves to the twin.
  if (model != nullptr && (model->flags & kLeftFireEventFlag) && weapon->twin != nullptr) {
    TheWeaponSystem.GetMuzzlePosition(weapon->twin, &muzzle);
    TheWeaponSystem.SpendRound(weapon->twin);
    flashing = weapon->twin;
  }
  if (model != nullptr && (model->stateBits & RAS_INVIEW) && theFiringEffects != nullptr)
    theFiringEffects->MuzzleFlash(muzzle, flashing->orientation, flashing, this);
  PlayFireSound(weapon->kind);
  TheWeaponSystem.IncreaseInaccuracy(weapon);

  const int32_t k = weapon->kind;
  // These kinds have made their sound and flash by now but cast no ray, so they cause no hits, no
  // noise for the AI and no whiz.
  if (k == WK_KNIFE || k == WK_GOLD_ENFORCER || k == WK_KIND_18 || k == WK_KIND_19) return;
  const bool scatter = k == 0 || k == 1 || k == 2 || k == 4 || (k >= 7 && k <= 12);
  const bool pellets = k == 5 || k == 6 || k == 16;
  const bool spray = k == WK_SUPER_SHOTGUN || k == WK_TAMSK_SHOTGUN;
  if (scatter) {
    // Each draw runs from -1 to 1 and is scaled to degrees: with an inaccuracy of 3, a draw of
    // 0.25 turns the vector by -1.5 degrees. The inaccuracy is read after IncreaseInaccuracy has
    // run for this shot.
    const float d1 = UnitDraw() * 2.0f - 1.0f;
    const float d2 = UnitDraw() * 2.0f - 1.0f;
    const float d3 = UnitDraw() * 2.0f - 1.0f;
    ScatterVector(&ray->vector, d1 * weapon->inaccuracy, d2 * weapon->inaccuracy, d3 * weapon->inaccuracy);
  }
  // The cast works on a copy, so *ray still holds the fired ray when it is stored for the pellets.
  WorldRay cast = *ray;
  WorldHit hits[kMaxShotHits];
  const int32_t count = RayCastWorld(&cast, 0xFFFFFFFFu, 0, kMaxShotHits, hits, this);
  if (!(k == WK_SNIPER_PSG && IsControlledHero())) Tracer(muzzle, cast, hits, count);
  ProcessShotHits(hits, count, &cast, 1);
  // The noise of a shot reaches the AI as the shooter's sound event.
  if (k != WK_PISTOL_9MM_SILENCED) PostSoundEvent(transform.position, 2.0f, 0);
  // The first group follows up only after a hit, with 4 more casts; the spray kinds do so
  // regardless, with 7. The count is set, not added to, so a new shot replaces what was left of
  // the last burst.
  if ((pellets && count > 0) || spray) {
    scriptedRay = *ray;
    scriptedShotsLeft = pellets ? 4 : 7;
    preciseScriptedFire = pellets ? 0 : 1;
  }
  if (k == WK_SNIPER_PSG && IsControlledHero()) StartSniperZoomBounce(this);

  // Bullet whiz.
  if (IsHero()) {
    // A hero's shot is announced to everyone along its path; another shooter's only when its first
    // hit is the controlled hero.
    NotifyShotPassing(cast);
  } else if (count > 0 && hits[0].entity != nullptr && (hits[0].entity->Entity()->kindFlags & EKF_CHARACTER) &&
             static_cast<CharacterEntity*>(hits[0].entity->Entity())->IsControlledHero()) {
    auto* hero = static_cast<CharacterEntity*>(hits[0].entity->Entity());
    float* cooldown = HeroWhizCooldown(hero);
    // The whiz is due again only when the cooldown is exactly 0, so whatever counts it down has to
    // stop there.
    if (cooldown != nullptr && *cooldown == 0.0f) {
      NotifyShotPassing(cast);
      *cooldown = 2.0f;
    }
  }

  // What follows is for the player's view alone: the detailed weapon model's "fire" animation and
  // the camera kick.
  if (!IsControlledHero()) return;
  if (weapon->hiRes && k >= 0 && k < kWeaponKindCount) {
    ResourceActor* hi = TheWeaponSystem.hiResModel[k];
    const ZAnimSegment* fire = hi != nullptr && hi->loaded ? zaFindAnimSegmentByName(hi->instance, "fire") : nullptr;
    if (fire != nullptr)
      zaQueueNodeAnimation(hi->instance, hi->instance->nodes, ZCHANNEL_FADEIN, fire, nullptr, 1024, 0, -1, 0, 0.2f, 16,
                           nullptr, nullptr, 0);
  }
  if (theFiringWorld != nullptr) {
    const WeaponStats* stats = StatsOf(k);
    HeroActionMode* mode = TheHeroActionMode();
    const int32_t modeKind = mode != nullptr ? mode->Kind() : ACTIONMODE_NONE;
    const bool waves = modeKind == ACTIONMODE_WAVES || modeKind == ACTIONMODE_WAVES_ALT;
    if (stats != nullptr) theFiringWorld->CameraKick(waves ? stats->KickBackActionMode : stats->KickBack);
  }
}

// Reuses the ray stored at the shot, so later changes of aim do not move the pellets. No round is
// spent and no sound or noise made; the tracer starts at the muzzle's present place.
void CharacterEntity::FireScriptedPellet() {
  if (scriptedShotsLeft == 0) return;
  --scriptedShotsLeft;
  WorldRay ray = scriptedRay;
  if (preciseScriptedFire) {
    // Each component shifts by -150 to 149 units, so the spread narrows with reach: at 2000 units
    // a sideways shift of 150 is about 4.3 degrees. The other branch turns by up to 2 degrees per
    // axis at any reach.
    ray.vector.x += float(zRandom() % 300 - 150);
    ray.vector.y += float(zRandom() % 300 - 150);
    ray.vector.z += float(zRandom() % 300 - 150);
  } else {
    const float ax = UnitDraw() * 4.0f - 2.0f;
    const float ay = UnitDraw() * 4.0f - 2.0f;
    const float az = UnitDraw() * 4.0f - 2.0f;
    ScatterVector(&ray.vector, ax, ay, az);
  }
  WorldHit hits[kMaxShotHits];
  const ZVector vector = ray.vector;
  const int32_t count = RayCastWorld(&ray, 0xFFFFFFFFu, 0, kMaxShotHits, hits, this);
  ZVector muzzle;
  TheWeaponSystem.GetMuzzlePosition(currentWeapon, &muzzle);
  // Put back so that tracer and impacts get the pellet's full vector, whatever the cast left in
  // the ray.
  ray.vector = vector;
  Tracer(muzzle, ray, hits, count);
  ProcessShotHits(hits, count, &ray, 0);
}

// A named sound takes precedence over the table. The controlled hero's own shots have no position
// and play flat.
void CharacterEntity::PlayFireSound(int32_t weaponKind) {
  const int32_t shooter = IsControlledHero() ? 0 : IsHero() ? 1 : 2;
  const ZVector* at = shooter == 0 ? nullptr : &transform.position;
  const float range = shooter == 1 ? 3000.0f : 100.0f * WeaponSoundDistanceScale;
  int32_t voice = -1;
  if (const char* name = NamedFireSoundOf(weaponKind, shooter)) {
    // The musket and the grell's gun sound alike for everybody, in 2D.
    const bool flat = weaponKind != WK_SNIPER_PSG || shooter == 0;
    voice = PlayFire(-1, name, flat ? nullptr : at, 100.0f * WeaponSoundDistanceScale);
  } else {
    const int32_t id = FireSoundOf(weaponKind, shooter);
    if (id < 0) return;
    voice = PlayFire(id, nullptr, at, range);
  }
  // Only this range of kinds records its voice; the others leave the stored one as it was. The
  // controlled hero's goes to a separate place.
  if (weaponKind < WK_SMG_MP5 || weaponKind > WK_RIFLE_STEY) return;
  if (shooter == 0) {
    *HeroFireVoice() = voice;
  } else {
    fireVoice = voice;
  }
}

// Finds where a segment enters a box. Each end gets a bit for every face it lies beyond, and
// points on a face count as inside. A start inside is its own entry point; on a miss *entry is
// left unwritten.
bool CharacterEntity::IntersectSegmentBox(const ZVector& start, const ZVector& end, const float minimum[3],
                                          const float maximum[3], ZVector* entry) {
  auto outcode = [&](const ZVector& p) {
    uint32_t c = 0;
    if (p.x > maximum[0]) c |= 1;
    if (p.x < minimum[0]) c |= 2;
    if (p.y > maximum[1]) c |= 4;
    if (p.y < minimum[1]) c |= 8;
    if (p.z > maximum[2]) c |= 0x20;
    if (p.z < minimum[2]) c |= 0x10;
    return c;
  };
  const uint32_t a = outcode(start), b = outcode(end);
  if (a == 0) {
    if (entry != nullptr) *entry = start;
    return true;
  }
  // A shared bit means both ends lie beyond the same face, so the segment cannot touch the box.
  if (a & b) return false;
  const float s[3] = {start.x, start.y, start.z};
  const float d[3] = {end.x - start.x, end.y - start.y, end.z - start.z};
  const uint32_t above[3] = {1, 4, 0x20}, below[3] = {2, 8, 0x10};
  // Only faces the start lies beyond can be entered. For a box from 0 to 10 on each axis, (-5,
  // -15, 5) to (10, 15, 5) meets x = 0 at t = 1/3 with y = -5, outside, then y = 0 at t = 0.5 with
  // x = 2.5: the entry is (2.5, 0, 5).
  for (int axis = 0; axis < 3; ++axis) {
    float plane;
    if (a & above[axis])
      plane = maximum[axis];
    else if (a & below[axis])
      plane = minimum[axis];
    else
      continue;
    if (d[axis] == 0.0f) continue;
    const float t = (plane - s[axis]) / d[axis];
    if (t < 0.0f || t > 1.0f) continue;
    const float p[3] = {s[0] + d[0] * t, s[1] + d[1] * t, s[2] + d[2] * t};
    bool inside = true;
    for (int o = 0; o < 3; ++o)
      if (o != axis && (p[o] < minimum[o] || p[o] > maximum[o])) inside = false;
    if (!inside) continue;
    if (entry != nullptr) *entry = ZVector{p[0], p[1], p[2], 1.0f};
    return true;
  }
  return false;
}

// Tests sector boxes first to spare most characters the finer test. A character counts as passed
// when the ray crosses its bounds, and the entry point is where the whiz is heard and the near
// miss noted.
void CharacterEntity::NotifyShotPassing(const WorldRay& ray) {
  const ZVector end = Add(ray.start, ray.vector, 1.0f);
  WorldSectorBaseBase* sectors[64];
  const int32_t n = GetQuerySectors(sectors, 64);
  for (int32_t s = 0; s < n; ++s) {
    WorldSectorBaseBase* sector = sectors[s];
    if (sector == nullptr || !sector->active) continue;
    if (!IntersectSegmentBox(ray.start, end, sector->overlapMin, sector->overlapMax, nullptr)) continue;
    for (CharacterEntity* c : SectorCharacters(sector)) {
      if (c == nullptr || c == this || c->destroyed >= 2) continue;
      if ((c->collisionFlags & (CF_COLLIDABLE | CF_RAYTEST)) != (CF_COLLIDABLE | CF_RAYTEST)) continue;
      ZVector at;
      if (!IntersectSegmentBox(ray.start, end, c->boundsMin, c->boundsMax, &at)) continue;
      if (c->IsControlledHero()) PlayFire(86, nullptr, &at, 4000.0f);
      // Enemies take no notice of shots from other enemies; the shooter itself was skipped above.
      const bool enemies = (kindFlags & EKF_ENEMY) && (c->kindFlags & EKF_ENEMY);
      if (!enemies && c->ai != nullptr) c->ai.view()->NoteNearMiss(at);
    }
  }
}

// The boss helicopter's weapons: two mini-guns that spin up, fire in turn
// straight along the model's nose and spin down, with their rounds' damage
// and impacts, and two rocket pods that arm and launch missiles in turn.
#include <cmath>

#include "engine/actor/zactor.h"
#include "engine/kernel/zkernel.h"
#include "game/audio/soundfxmanager.h"
#include "game/characters/bossheli.h"
#include "game/characters/characterentity.h"
#include "game/characters/player.h"
#include "game/characters/projectile.h"
#include "game/characters/shotimpact.h"
#include "game/entities/entityshot.h"
#include "game/fx/effectmanager.h"
#include "game/fx/effecttransform.h"
#include "game/fx/muzzleflashes.h"
#include "game/fx/tracerfire.h"
#include "game/shell/gamesettings.h"
#include "game/shell/util.h"
#include "game/tovenar/texp_classes.h"
#include "game/world/collisionvolume.h"
#include "game/world/worldquery.h"

namespace {

constexpr float kTwoPi = 6.2831855f;
// Radians per sixtieth of a second at full speed, 40 degrees. UpdateMiniGuns multiplies it by the
// frame factor, so the turn rate does not depend on the frame rate.
constexpr float kBarrelSpeed = 0.6981317f;
// Spin timers run from 1 down to 0 at these rates: 1 / 0.01344086 gives the 74.4 sixtieths in
// which a gun reaches full speed.
constexpr float kSpinUpRate = 0.01344086f;    // 74.4 sixtieths
constexpr float kSpinDownRate = 0.014367817f;  // 69.6 sixtieths

// How one surface answers a round of the helicopter's guns.
struct HeliSurfaceRule {
  // Compared with the hit contact's materialB; ruleOf returns the first row that matches, so a
  // surface needs just one row.
  int16_t surface;
  int8_t decal;           // -1 none
  int8_t holeSize;        // 0 none, 1 8 + 10u, 2 6.5 + 2u + u
  const char* effects[2];
  int16_t sound;          // generic sound, -1 none
  // Without it a sound that fails to start is simply dropped; with it SFX_IMPACT_GENERIC is tried
  // once in its place.
  bool fallback;          // the generic impact when the first does not play
};
// Surfaces 0, 4, 10, 14 and 45 have no row because ProcessMiniGunHits deals with them before the
// lookup. Rows 8 and 12 do nothing visible or audible, but must stay: without them those surfaces
// would be reported as unknown.
constexpr HeliSurfaceRule kHeliSurfaces[] = {
    {1, 3, 1, {"wood", nullptr}, SFX_IMPACT_WOOD, true},
    {2, 2, 1, {"spark", "bulletsmoke"}, SFX_IMPACT_METAL, true},
    {3, 0, 1, {"concrete", nullptr}, SFX_IMPACT_CERAMIC, true},
    {5, 0, 1, {nullptr, nullptr}, SFX_IMPACT_PLASTIC, false},
    {6, 1, 1, {"concrete", "plasterdust"}, SFX_IMPACT_CONCRETE, true},
    {7, -1, 0, {"flourpuff", nullptr}, SFX_IMPACT_POWDER, true},
    {8, -1, 0, {nullptr, nullptr}, -1, false},
    {9, -1, 0, {"grass", nullptr}, -1, false},
    {11, -1, 0, {"spark", nullptr}, SFX_IMPACT_GENERIC, false},
    {12, -1, 0, {nullptr, nullptr}, -1, false},
    {36, 1, 1, {"brick", nullptr}, SFX_IMPACT_CONCRETE, true},
    {40, -1, 0, {"plasterdust", nullptr}, -1, false},
    {41, -1, 0, {"canvas", nullptr}, -1, false},
    {46, -1, 0, {"straw", nullptr}, -1, false},
};

// A generic sound (crc 0) or a named one at a point; whether it played.
bool playAt(int32_t genericId, uint32_t crc, const ZVector& at, float range) {
  // A current shot-impact world takes the sound over completely, and the sound manager is then not
  // tried. The two measure success differently: the world's result must be above 0, while a voice
  // of 0 from the manager already counts as playing.
  if (ShotImpactWorld* world = CurrentShotImpactWorld()) return world->PlaySound(genericId, crc, at, range) > 0;
  if (TheSoundFXManager == nullptr) return false;
  ZVector p = at;
  const int32_t voice = crc != 0 ? TheSoundFXManager->PlaySample3DByCrc(crc, &p, 1.0f, 0.0f, 0, 0, range)
                                 : TheSoundFXManager->PlaySample3D(genericId, &p, 1.0f, 0.0f, 0, 0, range);
  return voice >= 0;
}

void bulletHole(const ZVector& at, const ZVector& normal, int32_t kind, float size) {
  if (ShotHoles* holes = CurrentShotHoles()) holes->AddBulletHole(at, normal, kind, size, nullptr, nullptr);
}

// Null means that the surface has no row; the caller must test for it before reading the rule.
const HeliSurfaceRule* ruleOf(int32_t surface) {
  for (const HeliSurfaceRule& r : kHeliSurfaces)
    if (r.surface == surface) return &r;
  return nullptr;
}

}  // namespace

// --- Set-up and switches ----------------------------------------------------------------------

void BossHelicopterEntity::InitWeapons() {
  armed = true;
  InitMiniGuns();
  InitRocketPods();
}

void BossHelicopterEntity::InitMiniGuns() {
  miniGunsFiring = false;
  shotTimer = 0.0f;
  nextGun = 0;
  for (int32_t i = 0; i < 2; ++i) {
    HeliMiniGun& g = miniGuns[i];
    g.state = HeliMiniGun::IDLE;
    g.index = i;
    g.fireRequest = false;
    g.spinTimer = 0.0f;
    g.spinRate = 0.0f;
    g.barrelSpeed = 0.0f;
    // A random start angle for each gun, so the two barrels do not turn in step although both spin
    // at the same speed.
    g.barrelAngle = kTwoPi * HeliUnitRandom();
    g.muzzleNode = nodes[i == 0 ? HELINODE_LEFT_MUZZLE : HELINODE_RIGHT_MUZZLE];
    g.gunNode = nodes[i == 0 ? HELINODE_LEFT_MINI_GUN : HELINODE_RIGHT_MINI_GUN];
  }
}

void BossHelicopterEntity::InitRocketPods() {
  rocketsFiring = false;
  rocketTimer = 0.0f;
  nextPod = 0;
  for (int32_t i = 0; i < 2; ++i) {
    HeliRocketPod& p = rocketPods[i];
    p.state = HeliRocketPod::IDLE;
    p.index = i;
    p.fireRequest = false;
    p.timer = 0.0f;
    p.rate = 0.0f;
    p.missileNode = nodes[i == 0 ? HELINODE_LEFT_MISSILE : HELINODE_RIGHT_MISSILE];
  }
}

// Desired and smoothed values start out equal, at the hero's position with no offset, so the aim
// has no distance to catch up at first.
void BossHelicopterEntity::InitAim() {
  aimOffsetDesired = aimOffsetSmoothed = ZVector{0, 0, 0, 1};
  ZVector hero;
  Hero(&hero);
  aimPointDesired = aimPointSmoothed = hero;
  SetAimTarget(aimPointSmoothed, aimOffsetSmoothed);
}

// Only raises the requests; the guns react in UpdateMiniGuns. A request is read in IDLE alone, so
// a gun that is still spinning down finishes that and then spins up from zero.
void BossHelicopterEntity::StartMiniGuns() {
  if (miniGunsFiring) return;
  miniGunsFiring = true;
  miniGuns[0].fireRequest = miniGuns[1].fireRequest = true;
}

// Only lowers the requests. A gun that is spinning up does not look at them: it still reaches
// FIRING, where it may fire one round before it starts to spin down.
void BossHelicopterEntity::StopMiniGuns() {
  if (!miniGunsFiring) return;
  miniGunsFiring = false;
  miniGuns[0].fireRequest = miniGuns[1].fireRequest = false;
}

void BossHelicopterEntity::StartRockets() {
  if (rocketsFiring) return;
  rocketsFiring = true;
  rocketPods[0].fireRequest = rocketPods[1].fireRequest = true;
}

void BossHelicopterEntity::StopRockets() {
  if (!rocketsFiring) return;
  rocketsFiring = false;
  rocketPods[0].fireRequest = rocketPods[1].fireRequest = false;
}

// Sets where the aim should go, leaving the smoothed point as it is. The z of the offset is forced
// to 0 in both the desired and the smoothed value, so only x and y can shift the aim.
void BossHelicopterEntity::SetAimTarget(const ZVector& point, const ZVector& offset) {
  orientMode = 1;
  slerpRate = 0.25f;
  aimPointDesired = point;
  aimPointDesired.w = 1.0f;
  aimOffsetDesired = offset;
  aimOffsetDesired.z = 0.0f;
  aimOffsetSmoothed.z = 0.0f;
}

// --- The frame --------------------------------------------------------------------------------

void BossHelicopterEntity::UpdateWeapons() {
  if (!armed) return;
  shotTimer -= FrameTime;
  // The overshoot is dropped, so the interval is rounded up to whole frames. With frames of 1/60 s
  // the 0.025 s between rounds leaves 0.0083 after one frame and 0 after two: one round every
  // second frame.
  if (shotTimer < 0.0f) shotTimer = 0.0f;
  rocketTimer -= FrameTime;
  if (rocketTimer < 0.0f) rocketTimer = 0.0f;
  UpdateMiniGuns();
  UpdateRocketPods();
}

// Each gun runs its own cycle of idle, spin-up, firing and spin-down, while nextGun and shotTimer
// are shared and make the two fire in turn. Both get their requests together and use the same
// rates, so they change state in the same frame.
void BossHelicopterEntity::UpdateMiniGuns() {
  const float f = FrameFactor;
  for (HeliMiniGun& g : miniGuns) {
    // Counted down before the switch, so a timer set to 1 in this frame loses nothing until the
    // next one.
    g.spinTimer -= f * g.spinRate;
    if (g.spinTimer < 0.0f) g.spinTimer = 0.0f;
    switch (g.state) {
      case HeliMiniGun::IDLE:
        if (g.fireRequest) {
          g.state = HeliMiniGun::SPINNING_UP;
          g.spinRate = kSpinUpRate;
          g.spinTimer = 1.0f;
          g.barrelSpeed = 0.0f;
          // Both guns start together, so gun 0 alone plays the sound; otherwise it would be heard
          // doubled. The stop sound below follows the same rule.
          if (g.index == 0 && TheSoundFXManager != nullptr)
            TheSoundFXManager->PlaySample3DByCrc(BossHelicopterSoundCrcs[HELISOUND_GUN_START], &transform.position,
                                                 1.0f, 0.0f, 0, 0, 20000.0f);
        }
        break;
      case HeliMiniGun::SPINNING_UP:
        // The speed grows linearly as the timer falls: at 0.25 left the barrel turns at 0.75 *
        // 0.698 = 0.524.
        g.barrelSpeed = (1.0f - g.spinTimer) * kBarrelSpeed;
        if (g.spinTimer <= 0.0f) {
          g.state = HeliMiniGun::FIRING;
          if (g.index == 0) zkPrintf("BossHelicopterEntity: \"%s\" mini-guns firing\n", m_name);
        }
        break;
      case HeliMiniGun::FIRING:
        g.barrelSpeed = kBarrelSpeed;
        // Needs both the turn and an expired timer. Firing resets the timer at once, so the other
        // gun, handled later in the same loop, cannot fire in this frame: at most one round leaves
        // per frame.
        if (nextGun == g.index && shotTimer <= 0.0f) {
          FireMiniGun(g);
          nextGun = 1 - g.index;
          shotTimer = 0.025f;
        }
        // Tested after the shot, so a round that is due in the frame of the stop still goes out.
        if (!g.fireRequest) {
          g.state = HeliMiniGun::SPINNING_DOWN;
          g.spinRate = kSpinDownRate;
          g.spinTimer = 1.0f;
          if (g.index == 0 && TheSoundFXManager != nullptr)
            TheSoundFXManager->PlaySample3DByCrc(BossHelicopterSoundCrcs[HELISOUND_GUN_STOP], &transform.position,
                                                 1.0f, 0.0f, 0, 0, 20000.0f);
        }
        break;
      case HeliMiniGun::SPINNING_DOWN:
        g.barrelSpeed = g.spinTimer * kBarrelSpeed;
        if (g.spinTimer <= 0.0f) {
          g.state = HeliMiniGun::IDLE;
          g.barrelSpeed = 0.0f;
        }
        break;
      default: break;
    }
    if (g.barrelSpeed != 0.0f) g.barrelAngle = WrapAngle(g.barrelAngle + f * g.barrelSpeed);
    // The rotation is written in every state, idle included, so a stopped barrel keeps its last
    // angle. The axis vector carries the angle in w.
    if (g.gunNode != nullptr) {
      const ZVector axis{0.0f, 0.0f, 1.0f, g.barrelAngle};
      ZQuaternion q;
      zQuaternionFromAxisAngle(&q, &axis);
      zaSetNodeOffsetRotation(g.gunNode, &q);
    }
  }
}

// The same cycle as the guns', with arming and disarming in place of the spin. At 0.016666668 per
// sixtieth each of the two takes 60 sixtieths, one second, so a stop and an immediate restart cost
// about two seconds before the next launch.
void BossHelicopterEntity::UpdateRocketPods() {
  const float f = FrameFactor;
  for (HeliRocketPod& p : rocketPods) {
    p.timer -= f * p.rate;
    if (p.timer < 0.0f) p.timer = 0.0f;
    switch (p.state) {
      case HeliRocketPod::IDLE:
        if (p.fireRequest) {
          p.state = HeliRocketPod::ARMING;
          p.rate = 0.016666668f;
          p.timer = 1.0f;
        }
        break;
      case HeliRocketPod::ARMING:
        if (p.timer <= 0.0f) p.state = HeliRocketPod::FIRING;
        break;
      case HeliRocketPod::FIRING:
        if (nextPod == p.index && rocketTimer <= 0.0f) {
          FireRocket(p);
          nextPod = 1 - p.index;
          // One delay of 2 to 5 seconds shared by both pods. It is set whether or not FireRocket
          // managed to spawn a missile, so a failed launch also uses up the pod's turn.
          rocketTimer = 2.0f + 3.0f * HeliUnitRandom();
        }
        if (!p.fireRequest) {
          p.state = HeliRocketPod::DISARMING;
          p.rate = 0.016666668f;
          p.timer = 1.0f;
        }
        break;
      case HeliRocketPod::DISARMING:
        if (p.timer <= 0.0f) p.state = HeliRocketPod::IDLE;
        break;
      default: break;
    }
  }
}

// --- Rounds -----------------------------------------------------------------------------------

void BossHelicopterEntity::FireMiniGun(HeliMiniGun& gun) {
  ++roundsFired;
  const int32_t muzzleNode = gun.index == 0 ? HELINODE_LEFT_MUZZLE : HELINODE_RIGHT_MUZZLE;
  const ZVector m = NodeWorld(muzzleNode);
  ZMatrix world;
  ModelMatrix(&world);
  ZVector d{0.0f, 0.0f, -1.0f, 0.0f};
  zMatrixRotateVectorInPlace(&world, &d);
  // The ray's vector holds direction and length together, 4000 units from the muzzle; its end
  // point serves the tracer when nothing is hit.
  WorldRay ray{m, ZVector{d.x * 4000.0f, d.y * 4000.0f, d.z * 4000.0f, 0.0f}};
  const ZVector end{m.x + ray.vector.x, m.y + ray.vector.y, m.z + ray.vector.z, 1.0f};
  WorldHit hits[5];
  const int32_t count = RayCastWorld(&ray, 0xFFFFFFFFu, 0, 5, hits, this);
  // The tracer stops at the first hit in the list, yet ProcessMiniGunHits goes through all of
  // them, so one round can affect up to five hits.
  if (TheTracerFireSystem != nullptr) TheTracerFireSystem->AddTracer(m, count > 0 ? hits[0].contact.point : end);
  // The flash follows the muzzle node of the placed model's instance; without
  // them it could not be placed and would only take another flash's slot.
  if (TheMuzzleFlashManager != nullptr && m_instance != nullptr && nodes[muzzleNode] != nullptr)
    TheMuzzleFlashManager->AddInstanceFlash(m_instance, nodes[muzzleNode], nullptr, nullptr, 150.0f, 50.0f, 0.9f, 127,
                                            96, 64, 95);
  if (count > 0) ProcessMiniGunHits(count, hits, ray);
}

// Each hit is treated on its own: first the damage to its entity, then the marks, effects and
// sound of its surface. The surface branches leave with continue, so damage has to stay ahead of
// them.
void BossHelicopterEntity::ProcessMiniGunHits(int32_t count, WorldHit* hits, const WorldRay& ray) {
  for (int32_t i = 0; i < count; ++i) {
    const WorldHit& hit = hits[i];
    GameEntity* e = hit.entity != nullptr ? hit.entity->Entity() : nullptr;
    // The shape decides two things: a character struck on a mesh volume takes no damage from that
    // hit, and bullet holes are put on mesh volumes only.
    const int32_t shape = hit.volume != nullptr ? hit.volume->shapeKind : CVS_NONE;
    // Damage.
    if (e != nullptr && (e->kindFlags & EKF_DESTRUCTABLE) && !((e->kindFlags & EKF_CHARACTER) && shape == CVS_MESH)) {
      auto* target = static_cast<DestructableEntity*>(e);
      CTWorldNode* node = e->Node();
      const texp_DestructableEntity* props =
          node != nullptr && ClassIs(node->m_class, texp_DestructableEntity::kInfo.typeId)
              ? static_cast<const texp_DestructableEntity*>(node->m_class)
              : nullptr;
      // An entity whose node has no destructable properties counts as strength 0 and can be
      // damaged; above 5 the round does it no harm, though the surface still reacts.
      const int32_t strength = props != nullptr ? props->m_strength : 0;
      if (strength <= 5 && !target->destroyed) {
        // The controlled hero takes 2 per round, everything else 50. The cast is valid only
        // because the character flag is tested first.
        const bool controlled = (e->kindFlags & EKF_CHARACTER) && static_cast<CharacterEntity*>(e)->IsControlledHero();
        EntityShotScope shot(&hit, ray.start);
        // The helicopter is the shooter: who was hit knows where from (a hero
        // flinches away from it), and the hero's remarks and its taunts follow.
        target->TakeShot(controlled ? 2.0f : 50.0f, this, ray.start, hit);
      }
    }
    const bool holeAllowed = shape == CVS_MESH && (e == nullptr || !(e->kindFlags & 0x400000u));
    const int32_t surface = hit.contact.materialB;
    // Surface 0 gives no mark, effect or sound, but the damage above has already been dealt.
    if (surface == 0) continue;
    const ZVector& point = hit.contact.point;
    const ZVector& normal = hit.contact.normal;
    const bool visible = ImpactInView(point);
    // Called once for each hit with a surface, even where the branch below plays nothing; moving
    // it into the sound conditions would change how many impacts are counted. A true result mutes
    // this hit.
    const bool sounds = !CountShotImpact();
    const float range = 2.0f * ImpactSoundDistanceScale * 100.0f;
    if (surface == 4) {
      const auto* d = e != nullptr && (e->kindFlags & EKF_DESTRUCTABLE) ? static_cast<const DestructableEntity*>(e) : nullptr;
      // Health is read after TakeShot, so a target that this round brought below 0 no longer
      // bleeds or sounds; at exactly 0 it still does. A hit without a destructable entity always
      // bleeds.
      if (d == nullptr || d->health >= 0.0f) {
        if (ShotBlood* blood = CurrentShotBlood()) blood->AddHitBlood(nullptr, ray, hit);
        if (sounds && !playAt(SFX_IMPACT_FLESH, 0, point, range)) playAt(SFX_IMPACT_GENERIC, 0, point, range);
      }
      continue;
    }
    if (surface == 10 || surface == 45) {
      // Out of view the whole reaction is skipped, the sound and the underwater bullet included,
      // unlike the surfaces further down that can still be heard.
      if (!visible) continue;
      ZVector raised = point;
      raised.y += 10.0f;
      raised.w = 1.0f;
      ZVector down{0.0f, -1.0f, 0.0f, 0.0f};
      ZQuaternion q;
      zQuaternionFromDirection(&q, &down, 0.0f);
      if (ActiveEffectManager != nullptr)
        ActiveEffectManager->StartEffect("bulletsplash", new CFixedEffectTransform(raised, transform.rotation, ZVector{0, 0, -1, 1}),
                                         1.0f);
      // Only surface 10 lets the round go on below; 45 gets the splashes and the sound alone.
      if (surface == 10 && TheProjectileSystem != nullptr) {
        ZVector v = ray.vector;
        zVectorSetLengthInPlace(&v, 10.0f);
        // v has length 10 and is added ten times, so the bullet starts 100 units further along the
        // shot: fired straight down from a raised point at y 50, it starts at y -50.
        const ZVector start{raised.x + v.x * 10.0f, raised.y + v.y * 10.0f, raised.z + v.z * 10.0f, 1.0f};
        if (CProjectile* p = TheProjectileSystem->Spawn(PROJECTILE_UNDERWATER_BULLET, start, v, q, nullptr, nullptr, 0))
          if (ActiveEffectManager != nullptr) {
            // The effect gets the addresses of the projectile's position, orientation and scale
            // instead of fixed values, so that it can move with the bullet.
            ActiveEffectManager->StartEffect("bulletwatertrail",
                                             new CLinkedEffectTransform(&p->position, &p->orientation, &p->scale), 3.0f);
            ActiveEffectManager->StartEffect("bulletwaterbubbles",
                                             new CLinkedEffectTransform(&p->position, &p->orientation, &p->scale), 3.0f);
          }
      }
      if (ActiveEffectManager != nullptr)
        ActiveEffectManager->StartEffect("watersplash", new CFixedEffectTransform(raised, q, ZVector{0, 0, -1, 1}), 1.0f);
      // The non-zero name hash makes playAt ignore the -1. The result is dropped, so there is no
      // generic sound in its place, and the range is half of that used for most surfaces.
      if (sounds) playAt(-1, zkStringCRC("s_ge_impactwater_00.wav"), raised, ImpactSoundDistanceScale * 100.0f);
      continue;
    }
    if (surface == 14) {
      const float a = HeliUnitRandom();
      const float b = HeliUnitRandom();
      // Hole sizes here run from 6.5 to 9.5; both random numbers are drawn even when no hole is
      // allowed.
      if (holeAllowed) bulletHole(point, normal, 0, 6.5f + 2.0f * a + b);
      // About three visible hits in ten smoke, for 2 to 5 seconds. The sound sits inside this
      // block, so the other hits on this surface are silent.
      if (HeliUnitRandom() > 0.7f && visible) {
        const float lifetime = 2.0f + 3.0f * HeliUnitRandom();
        if (ShotImpactWorld* world = CurrentShotImpactWorld()) {
          world->StartEffect("Cormsmoke", point, normal, lifetime);
        } else if (ActiveEffectManager != nullptr) {
          ZVector against{-normal.x, -normal.y, -normal.z, 0.0f};
          ZQuaternion q{0, 0, 0, 1};
          // A zero normal has no direction to turn to, so the effect then keeps the identity
          // rotation.
          if (against.x != 0.0f || against.y != 0.0f || against.z != 0.0f) zQuaternionFromDirection(&q, &against, 0.0f);
          ActiveEffectManager->StartEffect("Cormsmoke", new CFixedEffectTransform(point, q, normal), lifetime);
        }
        if (sounds) playAt(SFX_IMPACT_METAL, 0, point, range);
      }
      continue;
    }
    const HeliSurfaceRule* rule = ruleOf(surface);
    if (rule == nullptr) {
      zkPrintf("ERROR: Unknown Surface Type\n");
      continue;
    }
    // Metal and plaster throw sparks as well, seen or not.
    if (surface == 6 && sparkEmitter != nullptr) sparkEmitter->Spawn(point, normal, 5);
    if (rule->holeSize == 1) {
      const float size = 8.0f + 10.0f * HeliUnitRandom();
      // Sizes run from 8 to 18. A mark needs both a mesh that accepts holes and a row with a
      // decal.
      if (holeAllowed && rule->decal >= 0) bulletHole(point, normal, rule->decal, size);
    }
    if (surface == 2 && sparkEmitter != nullptr) sparkEmitter->Spawn(point, normal, 5);
    if (visible) {
      StartImpactEffect(rule->effects[0], point, normal, 0.15f);
      StartImpactEffect(rule->effects[1], point, normal, 0.15f);
    }
    if (rule->sound >= 0 && sounds) {
      // Surface 36 is heard over half the distance: with a scale of 1, 100 units instead of 200.
      const float r = surface == 36 ? ImpactSoundDistanceScale * 100.0f : range;
      if (!playAt(rule->sound, 0, point, r) && rule->fallback) playAt(SFX_IMPACT_GENERIC, 0, point, r);
    }
  }
}

// --- Rockets ----------------------------------------------------------------------------------

void BossHelicopterEntity::FireRocket(HeliRocketPod& pod) {
  const ZVector p = NodeWorld(pod.index == 0 ? HELINODE_LEFT_MISSILE : HELINODE_RIGHT_MISSILE);
  ZMatrix world;
  ModelMatrix(&world);
  ZVector d{0.0f, 0.0f, -1.0f, 0.0f};
  zMatrixRotateVectorInPlace(&world, &d);
  ZQuaternion q;
  zQuaternionFromDirection(&q, &d, kTwoPi * HeliUnitRandom());
  ++rocketsFired;
  zkPrintf("BossHelicopterEntity: \"%s\" rocket %d from pod %d\n", m_name, rocketsFired, pod.index);
  if (TheProjectileSystem == nullptr) return;
  CProjectile* missile = TheProjectileSystem->SpawnOriented(PROJECTILE_MISSILE, p, ZVector{0, 0, 0, 0}, q,
                                                            ZQuaternion{0, 0, 0, 1}, nullptr, this, 1);
  if (missile == nullptr) return;
  missile->explosionDamage = 25;
  missile->scale = ZVector{0.75f, 0.75f, 0.75f, 1.0f};
  // Picks one of three launch sounds by adding to the first id, so the three must stay next to
  // each other in the enum; the two explosion sounds below rely on the same.
  const int32_t fire = HELISOUND_ROCKET_FIRE_1 + zRandom() % 3;
  if (TheSoundFXManager != nullptr)
    missile->voice = TheSoundFXManager->PlaySample3DRangeByCrc(BossHelicopterSoundCrcs[fire], &missile->position,
                                                               nullptr, nullptr, 1.0f, 0.0f, 1, 0, 20000.0f);
  missile->explosionSound = BossHelicopterSoundCrcs[HELISOUND_ROCKET_EXPLODE_1 + (zRandom() & 1)];
  AttachSmokeTrail(missile);
}

// The projectile pool: launch, ballistics, the three reactions to a hit and
// the detonation.
#include "game/characters/projectile.h"

#include <cmath>

#include "engine/display/view.h"
#include "engine/kernel/zkernel.h"
#include "game/audio/speechmanager.h"
#include "game/audio/soundfxmanager.h"
#include "game/characters/characterentity.h"
#include "game/characters/player.h"
#include "game/characters/explosionsystem.h"
#include "game/characters/shotimpact.h"
#include "game/entities/props.h"
#include "game/fx/effectmanager.h"
#include "game/fx/effecttransform.h"
#include "game/shell/gameresource.h"
#include "game/shell/gamesettings.h"
#include "game/shell/resourceactor.h"
#include "game/world/collidable.h"
#include "game/world/collisionvolume.h"
#include "game/world/worldquery.h"

// Turns launches into flying projectiles that live in pool slots. A launch picks a slot, copies
// the kind's row from this table into it and hands back a pointer to it. From then on Update moves
// each active slot, casts a ray over the distance covered and passes a hit to OnHit, which chooses
// the reaction by the slot's own flags. Those flags can change in flight, so the table gives only
// the starting behaviour. Rows are indexed by ProjectileKind and must stay in its order. The
// system has to exist before a launch, and its Shutdown must run before it is deleted.
const ProjectileKindRecord ProjectileKinds[PROJECTILE_KIND_COUNT] = {
    {nullptr, 0x00, 0, 0.0f, -1.0f, 0.0f, 1.0f, 1.0f, {0, 0, 0, 0}},
    {"knife_thrown.obe", 0x21, 1, 1000.0f, -1.0f, 0.0f, 0.001f, 1.0f, {0, -0.3f, 0, 0}},
    {"rpg_grenade.obe", 0x24, 1, 1000.0f, -1.0f, 0.5f, 0.005f, 0.5f, {0, -0.3f, 0, 0}},
    {"grenade.obe", 0x12, 1, 1000.0f, 50.0f, 0.5f, 0.005f, 0.3f, {0, -0.3f, 0, 0}},
    {"missile.obe", 0x04, 1, 1000.0f, -1.0f, 0.5f, 0.0f, 0.3f, {0, 0, 0, 0}},
    {nullptr, 0x08, 1, 100.0f, -1.0f, 1.0f, 0.0f, 0.0f, {0, 0, 0, 0}},
};

CProjectileSystem* TheProjectileSystem = nullptr;
namespace {
ProjectileWorld* theProjectileWorld = nullptr;
}  // namespace

// The pointer is kept, not owned: the caller keeps the object alive until it sets another world or
// null.
void SetProjectileWorld(ProjectileWorld* world) { theProjectileWorld = world; }

namespace {

enum : int32_t { kSoundGrenadeExplosion = 88, kSoundGrenadeBounce = 89 };
constexpr float kGrenadeCommentRange = 500.0f;

float Dot(const ZVector& a, const ZVector& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

bool IsWater(int32_t material) { return material == 10 || material == 45; }

// A non-zero crc takes precedence over genericId. Without a replacement world or a sound manager
// the result is 0.
int32_t PlayAt(int32_t genericId, uint32_t crc, const ZVector& at, float range) {
  if (theProjectileWorld != nullptr) return theProjectileWorld->PlaySound(genericId, crc, at, range);
  if (TheSoundFXManager == nullptr) return 0;
  ZVector p = at;
  return crc != 0 ? TheSoundFXManager->PlaySample3DByCrc(crc, &p, 1.0f, 0.0f, 0, 0, range)
                  : TheSoundFXManager->PlaySample3D(genericId, &p, 1.0f, 0.0f, 0, 0, range);
}

void EffectAt(const char* name, const ZVector& at, float lifetime) {
  if (theProjectileWorld != nullptr) {
    theProjectileWorld->StartEffect(name, at, lifetime);
    return;
  }
  if (ActiveEffectManager != nullptr) ActiveEffectManager->StartEffect(name, new CFixedEffectTransform(at), lifetime);
}

// The world ray takes a start and a displacement, not an end point: from (10, 0, 0) to (10, -3, 0)
// it carries (0, -3, 0).
int32_t CastRay(const ZVector& from, const ZVector& to, GameEntity* ignored, WorldHit* hit) {
  if (theProjectileWorld != nullptr) return theProjectileWorld->RayCast(from, to, ignored, hit);
  WorldRay ray{from, {to.x - from.x, to.y - from.y, to.z - from.z, 1.0f}};
  return RayCastWorld(&ray, 0xFFFFFFFFu, 0, 1, hit, CollidableOf(ignored));
}

}  // namespace

// ---------------------------------------------------------------------------
// CProjectile
// ---------------------------------------------------------------------------

void CProjectile::Init(int32_t k, const ZVector& at, const ZVector& v, const ZQuaternion& q, const ZQuaternion& s,
                       GameEntity* by, GameEntity* passThrough, int32_t guidanceState) {
  // An out-of-range kind becomes PROJECTILE_NONE, whose row has active 0, so the slot stays free.
  if (k < 0 || k >= PROJECTILE_KIND_COUNT) k = PROJECTILE_NONE;
  const ProjectileKindRecord& r = ProjectileKinds[k];
  kind = k;
  flags = r.flags;
  active = r.active;
  life = r.life;
  fuse = r.fuse;
  restitution = r.restitution;
  drag = r.drag;
  friction = r.friction;
  acceleration = r.acceleration;
  ignored = passThrough;
  thrower = by;
  guidance = guidanceState;
  age = 0.0f;
  // These are defaults that Spawn has no parameters for. A caller wanting another damage, loop or
  // explosion sound sets the fields on the returned slot after the launch, since Init overwrites
  // them.
  explosionDamage = 50;
  voice = -1;
  explosionSound = 0;
  position = previousPosition = ZVector{at.x, at.y, at.z, 1.0f};
  velocity = v;
  orientation = q;
  spin = s;
  scale = ZVector{1, 1, 1, 1};
  // Ending a projectile leaves its model in the slot, so the previous one is let go here before
  // the pointer is replaced.
  ReleaseModel();
  if (r.model != nullptr && TheGameResourceManager != nullptr) {
    // The actor is handed the address of this slot's pose, which Update refreshes after each move.
    model = new ResourceActor(zkStringCRC("general\\effects"), r.model, &pose, RAF_DRAWABLE, nullptr);
    if (model != nullptr) TheGameResourceManager->Add(model);
  }
  pose.position = position;
  pose.rotation = orientation;
  pose.scale = scale;
  touched = 0;
}

void CProjectile::ReleaseModel() {
  if (model == nullptr) return;
  if (TheGameResourceManager != nullptr) TheGameResourceManager->Release(model);
  model = nullptr;
}

void CProjectile::Update(float dt) {
  // An object that has hit nothing does not age towards its end. A stuck knife starts with life
  // 1000, so it stays about 16.7 seconds after the hit.
  if (touched) {
    life -= dt;
    if (life <= 0.0f) {
      // Spent without going off: its loop (a rocket's) ends with it.
      StopLoop();
      active = 0;
    }
  }
  // Age adds up FrameTime rather than dt, because Guide compares it with a time in seconds.
  age += FrameTime;
  if (fuse >= 0.0f && touched) {
    const float before = fuse;
    fuse -= dt;
    // A third of the grenade's starting fuse: 50 / 3 is about 16.7. Comparing the values before
    // and after the step makes the remark come once, on the step that crosses it, for example from
    // 17 to 16.
    const float warn = ProjectileKinds[PROJECTILE_GRENADE].fuse / 3.0f;
    if (kind == PROJECTILE_GRENADE && before > warn && fuse <= warn) {
      GameEntity* hero = ControlledHero();
      if (hero != nullptr && hero == thrower) {
        const ZVector& h = hero->transform.position;
        const ZVector d{h.x - position.x, h.y - position.y, h.z - position.z, 0.0f};
        if (Dot(d, d) < kGrenadeCommentRange * kGrenadeCommentRange) {
          if (theProjectileWorld != nullptr)
            theProjectileWorld->SayGrenadeBad(hero);
          else if (TheSpeechManager != nullptr)
            TheSpeechManager->SayGrenadeBad();
        }
      }
    }
    if (fuse <= 0.0f) {
      Detonate();
      // The slot is inactive now, so the move, the ray and the pose are skipped.
      return;
    }
  }

  // Velocity and drag, then the move under constant acceleration.
  velocity.x += acceleration.x * dt;
  velocity.y += acceleration.y * dt;
  velocity.z += acceleration.z * dt;
  // Drag compounds over dt, and the factor is negative for a positive drag. With drag 0.005, dt 1
  // gives -0.005 and leaves 99.5% of the speed; dt 2 gives -0.010025, the same as two single
  // steps.
  const float dragScale = 1.0f - std::pow(1.0f + drag, dt);
  velocity.x += velocity.x * dragScale;
  velocity.y += velocity.y * dragScale;
  velocity.z += velocity.z * dragScale;
  const float half = dt * dt * 0.5f;
  position.x += velocity.x * dt + acceleration.x * half;
  position.y += velocity.y * dt + acceleration.y * half;
  position.z += velocity.z * dt + acceleration.z * half;

  if (!(flags & PROJ_FROZEN)) {
    if (flags & PROJ_SPIN) {
      ZQuaternion turned, blended;
      zQuaternionMultiply(&turned, &orientation, &spin);
      // The spin is the turn for one whole sixtieth, and dt blends towards it: 0.5 gives half the
      // turn. An identity spin leaves the orientation as it is.
      zQuaternionSlerp(&blended, &orientation, &turned, dt);
      zQuaternionNormalise(&orientation, &blended);
    } else if (flags & PROJ_FACE_FLIGHT) {
      ZVector dir = velocity;
      // Zero velocity has no direction, so the last orientation is kept.
      if (Dot(dir, dir) > 0.0f) zQuaternionFromDirection(&orientation, &dir, 0.0f);
    }
  }

  // A stuck projectile no longer moves, so it casts no further rays and is not hit again.
  if (position.x != previousPosition.x || position.y != previousPosition.y || position.z != previousPosition.z) {
    WorldHit hit{};
    if (CastRay(previousPosition, position, ignored, &hit) > 0) OnHit(hit);
  }
  // OnHit may have detonated the missile just above. Guidance set here takes effect in the next
  // step's move.
  if (active && kind == PROJECTILE_MISSILE) Guide();

  pose.position = position;
  pose.scale = scale;
  pose.rotation = orientation;
  if (model != nullptr && model->loaded) model->Update();
  previousPosition = position;
}

void CProjectile::OnHit(const WorldHit& hit) {
  bool react = true;
  const int32_t part = hit.volume != nullptr ? hit.volume->shapeKind : CVS_NONE;
  const int32_t material = hit.contact.materialB;
  GameEntity* entity = hit.entity != nullptr ? hit.entity->Entity() : nullptr;
  // Glass and other self-testing objects break instead of turning the projectile.
  if (entity != nullptr && part == CVS_CUSTOM && (entity->kindFlags & EKF_DESTRUCTABLE)) {
    // The cast relies on EKF_DESTRUCTABLE being set only on DestructableEntity objects.
    static_cast<DestructableEntity*>(entity)->TakeDamage(100.0f, 0, thrower);
    react = false;
  }
  if (kind == PROJECTILE_GRENADE && IsWater(material)) {
    // Drowned: it splashes and will never go off.
    if (!(flags & PROJ_NO_EXPLOSION))
      zkPrintf("Combat: a grenade falls into water at (%.1f, %.1f, %.1f)\n", double(hit.contact.point.x),
               double(hit.contact.point.y), double(hit.contact.point.z));
    // The fuse still runs after this. When it ends, Detonate frees the slot without damage or
    // sound.
    flags |= PROJ_NO_EXPLOSION;
    EffectAt("bulletsplash", hit.contact.point, 1.0f);
  }
  // Any hit counts, even water or breaking glass, and starts the life and fuse countdowns from the
  // next Update.
  touched = 1;
  // Only the bounce below looks at react. Sticking and detonating kinds respond to these surfaces
  // and to glass all the same.
  if ((part == CVS_MESH || part == CVS_MESH_INSTANCE) && (material == 10 || material == 12 || material == 45))
    react = false;
  if (flags & PROJ_STICK) {
    position = hit.contact.point;
    position.w = 1.0f;
    velocity = acceleration = ZVector{0, 0, 0, 0};
    flags |= PROJ_FROZEN;
  } else if (flags & PROJ_BOUNCE) {
    // The grenade keeps its velocity and position and flies on through the surface.
    if (!react) return;
    const ZVector& n = hit.contact.normal;
    const float vn = Dot(velocity, n);
    const ZVector normalPart{n.x * vn, n.y * vn, n.z * vn, 0.0f};
    const ZVector tangent{velocity.x - normalPart.x, velocity.y - normalPart.y, velocity.z - normalPart.z, 0.0f};
    const float e = restitution, f = friction;
    // Splits the velocity along the normal, reverses that part scaled by restitution and takes
    // friction off the rest. With e 0.5, f 0.3 and normal (0, 1, 0), a velocity of (10, -4, 0)
    // becomes (7, 2, 0).
    velocity.x -= (1.0f + e) * normalPart.x + f * tangent.x;
    velocity.y -= (1.0f + e) * normalPart.y + f * tangent.y;
    velocity.z -= (1.0f + e) * normalPart.z + f * tangent.z;
    const ZVector& h = hit.contact.point;
    const ZVector past{position.x - h.x, position.y - h.y, position.z - h.z, 0.0f};
    // The overshoot is scaled by restitution as well: 2 units below the surface gives a depth of
    // -3, which puts the grenade 1 unit above it.
    const float depth = (1.0f + e) * Dot(past, n);
    // Mirrored out of the surface about the hit point.
    position = ZVector{position.x - depth * n.x, position.y - depth * n.y, position.z - depth * n.z, 1.0f};
    // Compares squared speed, so bounces leaving at 5 units per sixtieth or less are silent and a
    // grenade coming to rest does not rattle.
    if (Dot(velocity, velocity) > 25.0f) PlayAt(kSoundGrenadeBounce, 0, position, 4000.0f);
  } else if (flags & PROJ_DETONATE_ON_HIT) {
    Detonate();
  }
}

void CProjectile::Guide() {
  if (guidance == 1) {
    acceleration = ZVector{0.0f, -0.1f, 0.0f, 0.0f};
    // The drop lasts half a second. Clearing the velocity then makes the thrust start from a
    // standstill, along the nose and not the fall.
    if (age > 0.5f) {
      guidance = 2;
      acceleration = velocity = ZVector{0, 0, 0, 0};
    }
  } else if (guidance == 2) {
    // Thrust along the nose: the orientation's -Z axis.
    ZVector nose{0.0f, 0.0f, -1.0f, 0.0f};
    zQuaternionRotateVector(&orientation, &nose);
    acceleration = ZVector{nose.x, nose.y, nose.z, 0.0f};
  }
}

// Resetting voice to -1 makes repeated calls harmless, so every path that ends a projectile can
// call it.
void CProjectile::StopLoop() {
  if (voice != -1) {
    if (TheSoundFXManager != nullptr) TheSoundFXManager->StopVoice(voice);
    voice = -1;
  }
}

void CProjectile::Detonate() {
  StopLoop();
  // Cleared before the flag test, so a projectile that may not explode still gives up its slot.
  active = 0;
  if (flags & PROJ_NO_EXPLOSION) return;
  Explode(thrower, zkStringCRC("explosion01"), position, 500.0f, explosionDamage, 1.2f);
  PlayAt(kSoundGrenadeExplosion, explosionSound, position, 8000.0f);
}

// ---------------------------------------------------------------------------
// CProjectileSystem
// ---------------------------------------------------------------------------

CProjectileSystem::CProjectileSystem() { TheProjectileSystem = this; }

CProjectileSystem::~CProjectileSystem() {
  // Leaves the global alone if another system has registered since.
  if (TheProjectileSystem == this) TheProjectileSystem = nullptr;
}

// Models stay with their slots until the next Init there or Shutdown releases them.
void CProjectileSystem::Clear() {
  for (CProjectile& p : slots) {
    p.StopLoop();
    p.active = 0;
  }
}

// The destructor does not do this work, so deleting the system without this call would leave loops
// playing and models unreleased.
void CProjectileSystem::Shutdown() {
  // A loop follows its projectile's position, which goes with the slots.
  for (CProjectile& p : slots) {
    p.StopLoop();
    p.ReleaseModel();
  }
}

CProjectile* CProjectileSystem::Spawn(int32_t kind, const ZVector& position, const ZVector& velocity,
                                      const ZQuaternion& orientation, GameEntity* thrower, GameEntity* ignored,
                                      int32_t guidance) {
  // Without a spin of its own, a kind with PROJ_SPIN keeps its launch orientation.
  const ZQuaternion identity{0, 0, 0, 1};
  return SpawnOriented(kind, position, velocity, orientation, identity, thrower, ignored, guidance);
}

CProjectile* CProjectileSystem::SpawnOriented(int32_t kind, const ZVector& position, const ZVector& velocity,
                                              const ZQuaternion& orientation, const ZQuaternion& spin,
                                              GameEntity* thrower, GameEntity* ignored, int32_t guidance) {
  // A slot is always found, so the result is never null. It points into the pool and describes
  // this launch only until the slot is reused.
  CProjectile* p = GetFreeSlot();
  // A projectile still flying whose slot is taken over ends here, its loop with it.
  p->StopLoop();
  p->Init(kind, position, velocity, orientation, spin, thrower, ignored, guidance);
  return p;
}

CProjectile* CProjectileSystem::GetFreeSlot() {
  for (CProjectile& p : slots)
    if (!p.active) return &p;
  CProjectile* least = &slots[0];
  // The strict comparison gives ties to the earliest slot. Among lives 1000, 100 and 40 the third
  // is taken; an untouched water trail at 100 goes before an untouched grenade at 1000.
  for (CProjectile& p : slots)
    if (p.life < least->life) least = &p;
  return least;
}

void CProjectileSystem::Update(float dt) {
  for (CProjectile& p : slots)
    if (p.active) p.Update(dt);
}

void CProjectileSystem::Render() {
  zdPushProjectionMode(1);
  zdSetWorldMatrix(&zdIdentityMatrix);
  // A model not yet loaded is skipped, and its projectile flies on undrawn until it is.
  for (CProjectile& p : slots)
    if (p.active && p.model != nullptr && p.model->loaded) p.model->Draw();
  zdPopProjectionMode();
}

// ---------------------------------------------------------------------------
// The level world's entry points
// ---------------------------------------------------------------------------

bool SpawnWaterTrail(const ZVector& start, const ZVector& velocity) {
  if (TheProjectileSystem == nullptr) return false;
  const ZVector down{0.0f, -1.0f, 0.0f, 0.0f};
  ZQuaternion q{0, 0, 0, 1};
  zQuaternionFromDirection(&q, &down, 0.0f);
  // This kind has no drag, acceleration or reaction flag, so it keeps its velocity even through a
  // hit. The first hit only starts its 100 sixtieths of remaining life.
  return TheProjectileSystem->Spawn(PROJECTILE_UNDERWATER_BULLET, start, velocity, q, nullptr, nullptr, 0) != nullptr;
}

void InitProjectileSystem() {
  if (TheProjectileSystem != nullptr) return;
  // The constructor stores the pointer in TheProjectileSystem, so the local need not be kept.
  auto* system = new CProjectileSystem;
  system->Clear();
}

void ShutdownProjectileSystem() {
  CProjectileSystem* system = TheProjectileSystem;
  if (system == nullptr) return;
  system->Shutdown();
  // The destructor resets TheProjectileSystem, after which the update, draw and water trail calls
  // do nothing and a new system can be made.
  delete system;
}

void UpdateProjectileSystem(float frameFactor) {
  if (TheProjectileSystem != nullptr) TheProjectileSystem->Update(frameFactor);
}

void RenderProjectileSystem() {
  if (TheProjectileSystem != nullptr) TheProjectileSystem->Render();
}

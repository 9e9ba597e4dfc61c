// The explosion system: blasts that grow and damage, the effect, the scorch
// and the shake of an explosion, and the assets the explosion effects use.
#include "game/characters/explosionsystem.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/actor/zactor.h"
#include "engine/kernel/zkernel.h"
#include "engine/kernel/zresource.h"
#include "game/characters/characterentity.h"
#include "game/entities/glassentity.h"
#include "game/entities/props.h"
#include "game/fx/effectmanager.h"
#include "game/fx/effecttransform.h"
#include "game/fx/fx_emitter.h"
#include "game/fx/fx_explosion.h"
#include "game/shell/gamesettings.h"
#include "game/shell/gamestate.h"
#include "game/shell/resourceactor.h"
#include "game/world/camera.h"
#include "game/world/collidable.h"
#include "game/world/maingameworld.h"
#include "game/world/worldquery.h"
#include "game/world/worldsector.h"

// Turns an explosion into a sphere that grows over several frames and damages the destructible
// entities it reaches, and sets off the effect, camera shake and scorch at once. Explode queues a
// blast, Update grows it and gathers candidates, and BlastHit makes the final test and deals the
// damage. Hit times are shared by all blasts, which keeps an entity from being hit again within
// kRehitSeconds. An installed ExplosionWorld takes the place of the engine's clock, searches, line
// tests, shake, effects and scorches. The free functions do nothing until InitExplosionSystem has
// made the system.
ExplosionSystem* TheExplosionSystem = nullptr;

namespace {

// The order is fixed: slots are used as indices by the effects, and slot 0 is the texture of the
// scorch decals.
constexpr const char* kTextureNames[ExplosionSystem::kTextures] = {
    "bbblastdecal.bmp", "bbboom8.gif",  "bbboominvert8.gif", "bbdirtysmoke.tga",   "shadow.bmp",
    "spark4.bmp",       "electricflash.gif", "elecspark.bmp", "t_direxplosion.tga",
};
static_assert(EXPLOSIONTEX_FIREBALL == 1 && EXPLOSIONTEX_SMOKE == 3 && EXPLOSIONTEX_GLOW == 4 &&
                  EXPLOSIONTEX_ELECTRIC_SPARK == 7,
              "the effects' slots index the table above");
constexpr const char* kDebrisNames[ExplosionSystem::kDebris] = {
    "expdebris\\lump01.obe", "expdebris\\lump02.obe", "expdebris\\lump03.obe"};
constexpr int32_t kScorchDecals = 10;
constexpr int32_t kTriangleCache = 50;
// Stands for an entity with no recorded hit. It lies so far in the past that the re-hit test
// passes even at game time 0; a plain 0 would shield everything during the first kRehitSeconds.
constexpr float kNeverHit = -1.0e30f;

ExplosionWorld* theExplosionWorld = nullptr;
BlastWatcher* theBlastWatcher = nullptr;

float GameTime() {
  if (theExplosionWorld != nullptr) return theExplosionWorld->GameTime();
  return TheFrameTimer != nullptr ? TheFrameTimer->totalTime : 0.0f;
}

// Boxes that only touch count as overlapping: one ending at 10 and another starting at 10 pass on
// that axis. A gap on a single axis is enough to fail.
bool Overlaps(const float aMin[3], const float aMax[3], const float bMin[3], const float bMax[3]) {
  for (int a = 0; a < 3; ++a)
    if (aMin[a] > bMax[a] || aMax[a] < bMin[a]) return false;
  return true;
}

// The sectors that are always kept, and the others whose box overlaps.
void GatherFromWorld(const float mn[3], const float mx[3], std::vector<GameEntity*>* out) {
  if (CurrentWorld == nullptr) return;
  CurrentWorld->ForEachActiveSectorMeetingBox(mn, mx, [out](WorldSectorBaseBase* s) {
    for (GameEntity* e : s->entities)
      if (e != nullptr && (e->kindFlags & EKF_DESTRUCTABLE)) out->push_back(e);
  });
}

// The ray carries the whole step from one point to the other, not a unit direction. Only landscape
// is asked for, so other entities standing between the two points give no cover.
bool LineBlocked(const ZVector& from, const ZVector& to, GameEntity* target) {
  if (theExplosionWorld != nullptr) return theExplosionWorld->LineBlocked(from, to, target);
  WorldRay ray{from, {to.x - from.x, to.y - from.y, to.z - from.z, 1.0f}};
  return RayCastWorld(&ray, COLLIDE_LANDSCAPE, 0, 1, nullptr, CollidableOf(target)) > 0;
}

// Displayed, colliding and alive.
bool CanTakeBlast(DestructableEntity* e) {
  // An entity without a node is not ruled out; its health and destroyed flag decide alone.
  CTWorldNode* node = e->Node();
  if (node != nullptr && !(node->IsVisible() && node->IsEnabled())) return false;
  return e->health > 0.0f && !e->destroyed;
}

}  // namespace

void SetExplosionWorld(ExplosionWorld* world) { theExplosionWorld = world; }
void SetBlastWatcher(BlastWatcher* watcher) { theBlastWatcher = watcher; }

// ---------------------------------------------------------------------------
// ExplosionBlast
// ---------------------------------------------------------------------------

void ExplosionBlast::Init(GameEntity* by, const ZVector& at, float maximum, int32_t amount, uint32_t word) {
  source = by;
  centre = ZVector{at.x, at.y, at.z, 1.0f};
  maxRadius = maximum;
  damage = amount;
  flagWord = word;
  radius = 0.0f;
  active = 1;
}

// Grows first and tests afterwards, so the frame that reaches the full radius still does damage.
// With a maximum of 50 and a frame factor of 1 the radius goes 20, 40, then 60 cut to 50; the
// blast turns inactive there, yet searches once more at 50 and is removed by the system's next
// update.
void ExplosionBlast::Update(ExplosionSystem* system, float frameFactor) {
  radius += 20.0f * frameFactor;
  if (radius >= maxRadius) {
    radius = maxRadius;
    active = 0;
  }
  // Growth above is not held back by a cut-scene, so a blast that runs its course during one ends
  // without hurting anybody.
  if (CutsceneActive || radius <= 0.0f) return;
  // The box around the sphere is only a coarse search; BlastHit measures the real distance.
  const float mn[3] = {centre.x - radius, centre.y - radius, centre.z - radius};
  const float mx[3] = {centre.x + radius, centre.y + radius, centre.z + radius};
  std::vector<GameEntity*> found;
  if (theExplosionWorld != nullptr)
    theExplosionWorld->GatherEntities(mn, mx, &found);
  else
    GatherFromWorld(mn, mx, &found);
  const float now = GameTime();
  for (GameEntity* e : found) {
    // Checked again because the entities may come from an installed ExplosionWorld, and the cast
    // below relies on this flag.
    if (e == nullptr || !(e->kindFlags & EKF_DESTRUCTABLE)) continue;
    auto* d = static_cast<DestructableEntity*>(e);
    if (!CanTakeBlast(d) || !Overlaps(mn, mx, d->boundsMin, d->boundsMax)) continue;
    // A growing sphere covers the same entity on many frames in a row. Without this limit it would
    // deal its damage on each of them.
    if (now - system->LastBlastTime(e) < ExplosionSystem::kRehitSeconds) continue;
    system->BlastHit(*this, d, now);
  }
}

// ---------------------------------------------------------------------------
// ExplosionSystem
// ---------------------------------------------------------------------------

ExplosionSystem::ExplosionSystem() { TheExplosionSystem = this; }

ExplosionSystem::~ExplosionSystem() {
  Shutdown();
  if (TheExplosionSystem == this) TheExplosionSystem = nullptr;
}

void ExplosionSystem::Init() {
  // A texture that is not found leaves its slot null; EffectTexture looks it up again by name when
  // an effect asks for it.
  for (int32_t i = 0; i < kTextures; ++i) textures[i] = FindEffectTexture(zkStringCRC(kTextureNames[i]));
  for (int32_t i = 0; i < kDebris; ++i) {
    // Instances that already exist are kept, so a repeated Init does not create them twice. A
    // missing model leaves the slot null, which DebrisModel passes on to its caller.
    if (debrisInstances[i] != nullptr) continue;
    auto* model = reinterpret_cast<ZActor*>(zFindResource(ZRESOURCETYPE_ACTR, zkStringCRC(kDebrisNames[i]), 0, 0, 0));
    if (model != nullptr) debrisInstances[i] = zaCreateActorInstance(nullptr, model, 0, __FILE__, __LINE__);
  }
  if (triangles == nullptr) triangles = new CollisionTriangleCache;
  if (triangles != nullptr) triangles->Init(kTriangleCache);
  scorchesMade = scorches.Create(textures[0], kScorchDecals) != 0;
  RegisterScorches();
}

// Can be called repeatedly: it does nothing until both the scorches and the decal system exist,
// and the flag keeps the list from being added a second time.
void ExplosionSystem::RegisterScorches() {
  // The world may publish its decal system after this one is made.
  if (!scorchesMade || decalsRegistered || TheMeshDecalSystem == nullptr) return;
  TheMeshDecalSystem->AddList(&scorches);
  decalsRegistered = true;
}

void ExplosionSystem::Shutdown() {
  for (int32_t i = 0; i < blasts.Count(); ++i) delete blasts[i];
  while (blasts.Count() > 0) blasts.Remove(blasts[0]);
  delete triangles;
  triangles = nullptr;
  // Taken by reference so that the array's own entries become null, which lets a second Shutdown
  // pass over them.
  for (ZActorInstance*& instance : debrisInstances) {
    if (instance != nullptr) zaDeleteActorInstance(instance);
    instance = nullptr;
  }
  // The decal system outlives no world: take the list out before it goes.
  if (decalsRegistered && TheMeshDecalSystem != nullptr) TheMeshDecalSystem->lists.Remove(&scorches);
  decalsRegistered = false;
  scorchesMade = false;
  scorches.Destroy();
  // The keys are entity addresses. Times left behind could be mistaken for those of a new entity
  // created at the same address.
  blastTimes.clear();
}

// Grows with the scale up to 1.5: a scale of 1 gives 200, while 1.5 and 2 both give 300.
float ExplosionSystem::ScorchSize(float scale) { return std::min(scale, 1.5f) * 200.0f; }

void ExplosionSystem::Explode(GameEntity* source, uint32_t effectHash, const ZVector& centre, float maxRadius,
                              int32_t damage, float scale, uint32_t flagWord, uint32_t effectOption) {
  // With no damage there is neither a blast nor a shake, but the effect, the watcher's call and
  // the scorch below still take place.
  if (damage > 0) {
    auto* blast = new ExplosionBlast;
    if (blast != nullptr) {
      blast->Init(source, centre, maxRadius, damage, flagWord);
      // The list owns the blasts it accepts. One it refuses has no other owner and must be deleted
      // here.
      if (!blasts.Add(blast)) delete blast;
    }
    if (theExplosionWorld != nullptr)
      theExplosionWorld->Shake(700.0f, 0.5f);
    else if (TheCameraManager != nullptr && TheCameraManager->current != nullptr)
      TheCameraManager->current->Shake(700.0f, 0.5f);
  }
  if (effectHash != 0) {
    if (theExplosionWorld != nullptr) {
      theExplosionWorld->StartEffect(effectHash, centre, scale, effectOption);
    } else if (ActiveEffectManager != nullptr) {
      const ZQuaternion identity{0, 0, 0, 1};
      const ZVector size{scale, scale, scale, 1.0f};
      // The option goes by value: a creation argument is a 32-bit word, too
      // small for an address, and the caller's word would be gone by then.
      ActiveEffectManager->StartEffectByHash(effectHash, new CFixedEffectTransform(centre, identity, size), 0.0f, 0, 0,
                                             0, effectOption);
    }
  }
  if (theBlastWatcher != nullptr) theBlastWatcher->BlastSeen(centre);
  const float size = ScorchSize(scale);
  if (theExplosionWorld != nullptr)
    theExplosionWorld->AddScorch(centre, size);
  else if (scorchesMade) {
    // Tried again before each scorch, for the case where the decal system did not exist yet when
    // Init ran.
    RegisterScorches();
    scorches.AddScorch(centre, size, 30.0f, 64, 64, 64, 20.0f, 8.0f);
  }
}

// The index moves on only when a blast is kept, because removing one brings the next to the same
// position. The count is read on each pass, so the loop follows a list that changes length while
// it runs.
void ExplosionSystem::Update(float frameFactor) {
  for (int32_t i = 0; i < blasts.Count();) {
    ExplosionBlast* b = blasts[i];
    if (!b->active) {
      blasts.Remove(b);
      delete b;
      continue;
    }
    b->Update(this, frameFactor);
    ++i;
  }
}

float ExplosionSystem::LastBlastTime(const GameEntity* entity) const {
  const auto it = blastTimes.find(entity);
  return it != blastTimes.end() ? it->second : kNeverHit;
}

void ExplosionSystem::BlastHit(const ExplosionBlast& blast, DestructableEntity* entity, float now) {
  // Glass answers by its panes: a sphere that reaches the box between the
  // panes of a shop front leaves them whole. A drawn frame takes the blast
  // of its own box as well.
  if (auto* glass = dynamic_cast<GlassEntity*>(entity)) {
    // The time is recorded only when the panes report a hit, so glass that the sphere has not
    // reached yet is tried again on the next frame.
    if (glass->BlastPanes(blast.centre, blast.radius, float(blast.damage), blast.source)) blastTimes[entity] = now;
    if (!glass->DrawsRoot()) return;
  }
  // The sphere against the entity's box: the nearest point of the box.
  float d2 = 0.0f;
  const float c[3] = {blast.centre.x, blast.centre.y, blast.centre.z};
  for (int a = 0; a < 3; ++a) {
    // Clamping the centre to the box gives the box's nearest point on this axis. A centre at 0 and
    // a box from 30 to 50 give 30 and add 900 to the squared distance: a radius of 20 (400)
    // misses, one of 40 (1600) reaches it if the other axes add nothing. A centre inside the box
    // adds 0 on every axis.
    const float nearest = std::clamp(c[a], entity->boundsMin[a], entity->boundsMax[a]);
    d2 += (c[a] - nearest) * (c[a] - nearest);
  }
  if (d2 > blast.radius * blast.radius) return;
  // Recorded before the line test, so an entity behind cover also counts as reached. It is not
  // tested again on every frame of the growing blast, and it stays out of reach of other blasts
  // for the same time.
  blastTimes[entity] = now;
  const ZVector middle{(entity->boundsMin[0] + entity->boundsMax[0]) * 0.5f,
                       (entity->boundsMin[1] + entity->boundsMax[1]) * 0.5f,
                       (entity->boundsMin[2] + entity->boundsMax[2]) * 0.5f, 1.0f};
  // Cover is judged by the middle of the box alone, not by the nearest point found above. An
  // entity whose edge is exposed but whose middle lies behind landscape takes no damage.
  if (LineBlocked(blast.centre, middle, entity)) return;
  entity->TakeDamage(float(blast.damage), 1, blast.source);
}

// ---------------------------------------------------------------------------
// The level world's entry points
// ---------------------------------------------------------------------------

namespace {
// Explosions that actor models' animation events ask for.
void ExplodeFromAnimEvent(uint32_t effect, const ZVector& at, float range, int32_t damage, float scale) {
  // These explosions have no source entity, so damage from them is dealt with a null source.
  if (TheExplosionSystem != nullptr) TheExplosionSystem->Explode(nullptr, effect, at, range, damage, scale, 0, 0);
}

// What the explosion effects draw and collide with: the system's texture of
// the slot, or the loaded effect texture of that name when the system found none.
ZTexture* EffectTexture(int32_t slot) {
  if (slot < 0 || slot >= ExplosionSystem::kTextures) return nullptr;
  if (TheExplosionSystem != nullptr && TheExplosionSystem->textures[slot] != nullptr)
    return TheExplosionSystem->textures[slot];
  return FindEffectTexture(zkStringCRC(kTextureNames[slot]));
}

ZActorInstance* DebrisModel(int32_t index) {
  if (TheExplosionSystem == nullptr || index < 0 || index >= ExplosionSystem::kDebris) return nullptr;
  return TheExplosionSystem->debrisInstances[index];
}

// Writes the contact and normal only when something is hit. On false the caller's values are
// untouched and must not be read as a result.
bool SweepDebris(const ZVector& from, const ZVector& move, float radius, ZVector* contact, ZVector* normal) {
  const ZShapeSphere sphere{from, radius};
  WorldHit hit{};
  if (SweepVolumeThroughWorld(from, move, radius, &sphere, ZBODYTYPE_SPHERE, 13, 0, 1, &hit, nullptr, 1) <= 0)
    return false;
  *contact = hit.contact.point;
  *normal = hit.contact.normal;
  return true;
}

// The flash lends its light to the models around for their next draw: a
// character's model, or a prop's own. The light's radius is the reach of the
// search; the engine's point light fades by its attenuation alone.
bool LightReceiver(WorldCollidable* receiver, void* user) {
  const auto& light = *static_cast<const ActorLightParameters*>(user);
  GameEntity* e = receiver->Entity();
  // The kind flag decides which cast is valid, so it has to be tested first. Entities that are
  // neither characters nor props are passed over, as are those whose model is not there yet.
  if (e->kindFlags & EKF_CHARACTER) {
    ResourceActor* model = static_cast<CharacterEntity*>(e)->model;
    if (model != nullptr && model->loaded) model->SetLightingOverride(light);
  } else if (e->kindFlags & EKF_PROP) {
    auto* prop = static_cast<PropEntity*>(e);
    if (prop->m_instance != nullptr && prop->m_instance->model != nullptr) prop->SetLightingOverride(light);
  }
  return true;
}

void LightModels(const ExplosionLight& light) {
  ActorLightParameters p{};
  p.directional = light.kind;
  p.position[0] = light.position.x, p.position[1] = light.position.y, p.position[2] = light.position.z;
  p.position[3] = light.position.w;
  p.red = light.red, p.green = light.green, p.blue = light.blue;
  p.range = light.attenuation;
  const float r = light.radius;
  const float mn[3] = {light.position.x - r, light.position.y - r, light.position.z - r};
  const float mx[3] = {light.position.x + r, light.position.y + r, light.position.z + r};
  ForEachReceiverNear(mn, mx, 0x02 | 0x04 | 0x08, &LightReceiver, &p);
}

// What the system lends the explosion effects.
class SystemSurroundings final : public ExplosionSurroundings {
 public:
  ZTexture* Texture(int32_t slot) override { return EffectTexture(slot); }
  // The leading colons are needed: inside the class the bare name means this method, which would
  // call itself without end. The same holds for LightModels below.
  ZActorInstance* DebrisModel(int32_t index) override { return ::DebrisModel(index); }
  bool SweepSphere(const ZVector& from, const ZVector& move, float radius, ZVector* contact,
                   ZVector* normal) override {
    return SweepDebris(from, move, radius, contact, normal);
  }
  void LightModels(const ExplosionLight& light) override { ::LightModels(light); }
};
// Lives as long as the program, so the pointer handed out stays valid, and its address tells
// InstallEffectHooks whether the installed hook is this one.
SystemSurroundings systemSurroundings;

// The explosion animation events start.
class SystemExplosions final : public AnimEventExplosions {
 public:
  void Explode(uint32_t effect, const ZVector& at, float range, int32_t damage, float scale) override {
    ExplodeFromAnimEvent(effect, at, range, damage, scale);
  }
};
SystemExplosions systemExplosions;

// Fills a hook only when it is empty and clears it only when it still holds this file's object, so
// a replacement installed by somebody else survives both calls.
void InstallEffectHooks(bool install) {
  if (install) {
    if (TheAnimEventExplosions() == nullptr) SetAnimEventExplosions(&systemExplosions);
    if (TheExplosionSurroundings() == nullptr) SetExplosionSurroundings(&systemSurroundings);
    return;
  }
  if (TheAnimEventExplosions() == &systemExplosions) SetAnimEventExplosions(nullptr);
  if (TheExplosionSurroundings() == &systemSurroundings) SetExplosionSurroundings(nullptr);
}
}  // namespace

void InitExplosionSystem() {
  // The constructor publishes the object in TheExplosionSystem, so a second call stops here and
  // the existing system with its running blasts is kept.
  if (TheExplosionSystem != nullptr) return;
  auto* system = new ExplosionSystem;
  system->Init();
  InstallEffectHooks(true);
}

void ShutdownExplosionSystem() {
  ExplosionSystem* system = TheExplosionSystem;
  if (system == nullptr) return;
  // The hooks go first, so that effects and animation events stop asking for the system before its
  // assets are freed.
  InstallEffectHooks(false);
  system->Shutdown();
  // The destructor runs Shutdown once more on the emptied system and then clears
  // TheExplosionSystem, after which InitExplosionSystem can make a new one.
  delete system;
}

void UpdateExplosionSystem(float frameFactor) {
  if (TheExplosionSystem != nullptr) TheExplosionSystem->Update(frameFactor);
}

// Without a system the whole request is dropped, the visual effect included.
void Explode(GameEntity* source, uint32_t effectHash, const ZVector& centre, float maxRadius, int32_t damage,
             float scale) {
  if (TheExplosionSystem != nullptr)
    TheExplosionSystem->Explode(source, effectHash, centre, maxRadius, damage, scale, 0, 0);
}

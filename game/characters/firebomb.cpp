// The fire bombs' flight, burst and burn.
#include "game/characters/firebomb.h"

#include <cmath>
#include <new>

#include "engine/display/renderstate.h"
#include "engine/display/texture.h"
#include "engine/display/view.h"
#include "engine/kernel/zkernel.h"
#include "game/audio/soundfxmanager.h"
#include "game/characters/characterentity.h"
#include "game/characters/player.h"
#include "game/entities/props.h"
#include "game/fx/bloodsystem.h"
#include "game/fx/effectmanager.h"
#include "game/fx/effecttransform.h"
#include "game/shell/gameresource.h"
#include "game/shell/resourceactor.h"
#include "game/world/collidable.h"
#include "game/world/maingameworld.h"
#include "game/world/worldquery.h"
#include "game/world/worldsector.h"

// Runs thrown fire bottles from release until their fire is out. Throw makes a flying bomb and
// lists it; each Update counts its timer down and hands it to Fly, which casts a ray along the
// frame's step, or to Burn, which hurts characters around the burst point. Burst joins the two: a
// ray hit in Fly leads there, and it starts the fires and refills the same timer with the burn
// time. Removals all go through End, which keeps list, live count, looping sound and owned
// transform in step. The helpers send outside calls to theFireBombWorld when one is set, otherwise
// to the engine.
CMolatovSystem TheMolatovSystem;
namespace {
FireBombWorld* theFireBombWorld = nullptr;
}  // namespace

// The pointer is borrowed: the caller keeps the object alive until it passes null, which switches
// the helpers back to the engine.
void SetFireBombWorld(FireBombWorld* world) { theFireBombWorld = world; }

namespace {

enum : int32_t { kSoundImpactFlesh = 13 };
constexpr float kSoundRange = 4000.0f;
constexpr float kHeroHitDamage = 30.0f;

float Dot(const ZVector& a, const ZVector& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// A name wins over the generic id; a CRC of 0 means play by id. Without a sound manager the result
// is -1, which the bombs read as no voice.
int32_t PlayAt(int32_t genericId, const char* name, const ZVector& at, int32_t loop) {
  const uint32_t crc = name != nullptr ? zkStringCRC(name) : 0;
  if (theFireBombWorld != nullptr) return theFireBombWorld->PlaySound(genericId, crc, at, loop);
  if (TheSoundFXManager == nullptr) return -1;
  ZVector p = at;
  return crc != 0 ? TheSoundFXManager->PlaySample3DByCrc(crc, &p, 1.0f, 0.0f, loop, 0, kSoundRange)
                  : TheSoundFXManager->PlaySample3D(genericId, &p, 1.0f, 0.0f, loop, 0, kSoundRange);
}

void StopVoice(int32_t& voice) {
  if (voice == -1) return;
  if (theFireBombWorld != nullptr)
    theFireBombWorld->StopVoice(voice);
  else if (TheSoundFXManager != nullptr)
    TheSoundFXManager->StopVoice(voice);
  voice = -1;
}

// Without an effect manager the handle is null, which ShutdownEffect skips, so callers can store
// the result unchecked.
EffectHandle EffectAt(const char* name, const ZVector& at, float lifetime) {
  if (theFireBombWorld != nullptr) return theFireBombWorld->StartEffect(name, at, lifetime);
  if (ActiveEffectManager == nullptr) return EffectHandle{};
  return HandleOf(ActiveEffectManager->StartEffect(name, new CFixedEffectTransform(at), lifetime));
}

void ShutdownEffect(EffectHandle& effect) {
  if (effect.IsNull()) return;
  if (theFireBombWorld != nullptr)
    theFireBombWorld->ShutdownEffect(effect);
  else if (ActiveEffectManager != nullptr)
    ActiveEffectManager->ShutdownEffect(effect);
  effect = EffectHandle{};
}

// A WorldRay holds a start and a vector rather than two end points, hence the subtraction.
int32_t CastRay(const ZVector& from, const ZVector& to, GameEntity* ignored, WorldHit* hit) {
  if (theFireBombWorld != nullptr) return theFireBombWorld->RayCast(from, to, ignored, hit);
  WorldRay ray{from, {to.x - from.x, to.y - from.y, to.z - from.z, 1.0f}};
  return RayCastWorld(&ray, 0xFFFFFFFFu, 0, 1, hit, CollidableOf(ignored));
}

// On the engine path -1 stands for no ground; *height is then left untouched, so test the result
// before reading it.
bool GroundBelow(const ZVector& at, float* height) {
  if (theFireBombWorld != nullptr) return theFireBombWorld->GroundHeight(at, height);
  const float ground = FindGroundHeight(at);
  if (ground == -1.0f) return false;
  *height = ground;
  return true;
}

void GatherFromWorld(const float mn[3], const float mx[3], std::vector<GameEntity*>* out) {
  if (CurrentWorld == nullptr) return;
  CurrentWorld->ForEachActiveSectorMeetingBox(mn, mx, [out](WorldSectorBaseBase* s) {
    for (CharacterEntity* c : SectorCharacters(s)) out->push_back(c);
  });
}

void Damage(GameEntity* character, float amount, GameEntity* source) {
  if (character->kindFlags & EKF_DESTRUCTABLE)
    static_cast<DestructableEntity*>(character)->TakeDamage(amount, 3, source);
}

// Displayed, colliding and alive.
bool CanBurn(GameEntity* e) {
  // Both flag tests must precede the cast that reads health. An entity without a node skips the
  // visibility test and can still burn.
  if (!(e->kindFlags & (EKF_ENEMY | EKF_PLAYER)) || !(e->kindFlags & EKF_DESTRUCTABLE)) return false;
  CTWorldNode* node = e->Node();
  if (node != nullptr && !(node->IsVisible() && node->IsEnabled())) return false;
  return static_cast<DestructableEntity*>(e)->health > 0.0f;
}

}  // namespace

CMolatovSystem::~CMolatovSystem() { Clear(); }

int32_t CMolatovSystem::Init() { return 1; }

void CMolatovSystem::Clear() {
  // A bomb still burning would keep its loop playing with nothing to stop it.
  while (bombs.Count() > 0) End(bombs.Count() - 1, true);
  liveBombs = 0;
  // The list's storage goes back to the engine heap with the world: the
  // system outlives that heap, whose shutdown would find it still held.
  bombs.SetCapacity(1);
}

int32_t CMolatovSystem::Throw(float flightTime, CEffectTransform* source, const ZVector& /*start*/,
                              const ZVector& direction, GameEntity* thrower, uint8_t flag, float upward) {
  if (liveBombs > kMaxBombs - 1) RemoveOldest();
  auto* bomb = new (std::nothrow) CMolatovBomb;
  if (bomb == nullptr) {
    // The source is owned from the call on, so each failing path has to free it; for a listed bomb
    // End does so.
    delete source;
    return 0;
  }
  // The added 7 shrinks the level part of a short direction before y is replaced: (1, 0, 0)
  // becomes (1, 7, 0), normalises to about (0.14, 0.99, 0) and ends as (0.14, 0.9, 0), a steep
  // lob. The result need not be unit length, because Fly sets the length of each step.
  ZVector d{direction.x, direction.y + 7.0f, direction.z, 0.0f};
  zVectorNormalise(&d, &d);
  d.y = upward == -1.0f ? 0.9f : upward;
  bomb->direction = d;
  bomb->state = CMolatovBomb::FLYING;
  bomb->timer = flightTime;
  bomb->source = source;
  bomb->thrower = thrower;
  bomb->flag = flag;
  bomb->pose.scale = ZVector{1, 1, 1, 1};
  if (source != nullptr) {
    ZQuaternion r{0, 0, 0, 1};
    source->GetRotation(&r);
    // The x, y and z of the source's rotation are used as a facing vector, not as a quaternion.
    // All zero gives no direction, and the pose keeps its initial rotation.
    ZVector facing{r.x, r.y, r.z, 0.0f};
    if (Dot(facing, facing) > 0.0f) zQuaternionFromDirection(&bomb->pose.rotation, &facing, 0.0f);
    source->GetPosition(&bomb->pose.position);
    bomb->pose.position.w = 1.0f;
  }
  if (TheGameResourceManager != nullptr) {
    bomb->bottle =
        new ResourceActor(zkStringCRC("general\\effects"), "molotov_thrown.obe", &bomb->pose, RAF_DRAWABLE, nullptr);
    if (bomb->bottle != nullptr) TheGameResourceManager->Add(bomb->bottle);
  }
  if (bomb->bottle != nullptr && ActiveEffectManager != nullptr) {
    const uint32_t node = zkStringCRC("flame_node");
    const ZVector zero{0, 0, 0, 1};
    bomb->flame = HandleOf(ActiveEffectManager->StartEffect(
        "Tavofiresmall", new CActorNodeEffectTransform(bomb->bottle, node, zero), 2.25f));
    ActiveEffectManager->StartEffect("Tavosmokesmall", new CActorNodeEffectTransform(bomb->bottle, node, zero), 2.25f);
  }
  if (!bombs.Add(bomb)) {
    delete bomb->source;
    delete bomb;
    return 0;
  }
  ++liveBombs;
  return 1;
}

void CMolatovSystem::RemoveOldest() {
  int32_t chosen = -1;
  // Burn timers start at 20, so 100 lies above them all. With 12.5, 3 and 7 seconds left the bomb
  // at 3 is ended; with none burning, chosen stays -1 and nothing is removed.
  float least = 100.0f;
  for (int32_t i = bombs.Count() - 1; i >= 0; --i) {
    const CMolatovBomb* b = bombs[i];
    if (b->state == CMolatovBomb::BURNING && b->timer < least) {
      least = b->timer;
      chosen = i;
    }
  }
  if (chosen >= 0) End(chosen, true);
}

// Deletes the bomb, so neither the index nor a pointer to it may be used after the call.
void CMolatovSystem::End(int32_t index, bool shutEffects) {
  CMolatovBomb* b = bombs[index];
  bombs.Remove(b);
  if (liveBombs > 0) --liveBombs;
  StopVoice(b->voice);
  if (shutEffects) {
    for (int32_t i = 0; i < CMolatovBomb::kFires; ++i) {
      ShutdownEffect(b->fires[i]);
      ShutdownEffect(b->smokes[i]);
    }
  }
  delete b->source;
  delete b;
}

void CMolatovSystem::Update(float dt) {
  // Runs downwards because End takes entry i out while the entries still to visit lie below it.
  for (int32_t i = bombs.Count() - 1; i >= 0; --i) {
    CMolatovBomb* b = bombs[i];
    // The timer is checked after the state's step because Burst may refill it in the same frame.
    // With 0.01 seconds left and a step of 0.016, a bottle that hits something goes on to burn for
    // 20 seconds, while one that hits nothing is removed without a burst.
    b->timer -= dt;
    if (b->state == CMolatovBomb::FLYING)
      Fly(b, dt);
    else
      Burn(b);
    // The fires and smoke end by their own lifetime.
    if (b->timer <= 0.0f) End(i, false);
  }
}

void CMolatovSystem::Fly(CMolatovBomb* b, float dt) {
  if (b->bottle != nullptr && b->bottle->loaded) b->bottle->Update();
  // The y part sinks by 1.5 a second while the step's length stays kSpeed * dt, so the path bends
  // at constant speed: starting at 0.9 the bottle flies level after 0.6 seconds. At 1/60 second a
  // step is 21.875 units.
  b->direction.y -= 1.5f * dt;
  ZVector step;
  zVectorSetLength(&step, &b->direction, kSpeed * dt);
  const ZVector& at = b->pose.position;
  const ZVector to{at.x + step.x, at.y + step.y, at.z + step.z, 1.0f};
  WorldHit hit{};
  if (CastRay(at, to, b->thrower, &hit) > 0) {
    Burst(b, hit);
    return;
  }
  b->pose.position = to;
  b->tumbleRate += 0.75f;
  // Tumbling end over end about the level axis across the flight.
  // World up crossed with the level part of the direction.
  ZVector axis{b->direction.z, 0.0f, -b->direction.x, 0.0f};
  // Flight straight up or down has no level part and so no axis to normalise; the rotation is kept
  // for this step.
  if (Dot(axis, axis) <= 0.0f) return;
  zVectorNormalise(&axis, &axis);
  const ZVector aa{axis.x, axis.y, axis.z, -(dt * b->tumbleRate)};
  ZQuaternion turn, turned;
  zQuaternionFromAxisAngle(&turn, &aa);
  zQuaternionMultiply(&turned, &b->pose.rotation, &turn);
  b->pose.rotation = turned;
}

void CMolatovSystem::Burst(CMolatovBomb* b, const WorldHit& hit) {
  const ZVector& point = hit.contact.point;
  GameEntity* entity = hit.entity != nullptr ? hit.entity->Entity() : nullptr;
  GameEntity* hero = ControlledHero();
  // Without the null test, a hit on something that has no entity would match a missing hero.
  if (entity != nullptr && entity == hero) {
    Damage(hero, kHeroHitDamage, nullptr);
    if (TheBloodSystem != nullptr) {
      const BloodHit blood{hero, point, hit.contact.normal};
      TheBloodSystem->AddHitBlood(nullptr, 0, b->direction, &blood);
    }
    PlayAt(kSoundImpactFlesh, nullptr, point, 0);
  }
  EffectAt("molotov", ZVector{point.x, point.y + 65.0f, point.z, 1.0f}, 0.0f);
  PlayAt(0, "s_molotov_explode.wav", point, 0);
  for (int32_t i = 0; i < CMolatovBomb::kFires; ++i) {
    // Offsets span -100 to 100 on each level axis: a draw of 0 gives 100, one of 32767 gives -100.
    // The ground is sought from 50 above the hit, and a fire that finds none stays at that height.
    ZVector fire{point.x, point.y + 50.0f, point.z, 1.0f};
    fire.x += 100.0f - float(zRandom()) * 200.0f / 32767.0f;
    fire.z += 100.0f - float(zRandom()) * 200.0f / 32767.0f;
    float ground = 0.0f;
    if (GroundBelow(fire, &ground)) fire.y = ground;
    b->fires[i] = EffectAt("Tavofire1", fire, kBurnTime);
    b->smokes[i] = EffectAt("Tavofiresmoke", ZVector{fire.x, fire.y + 50.0f, fire.z, 1.0f}, kBurnTime);
  }
  // From here on the pose marks the centre of the fire, from which Burn measures.
  b->pose.position = ZVector{point.x, point.y, point.z, 1.0f};
  b->timer = kBurnTime;
  b->state = CMolatovBomb::BURNING;
}

void CMolatovSystem::Burn(CMolatovBomb* b) {
  const ZVector& at = b->pose.position;
  // The loop starts on the first burning frame; while the voice is still -1 the start is tried
  // again each frame.
  if (b->voice == -1) b->voice = PlayAt(0, "s_burning_loop.wav", at, 1);
  const float mn[3] = {at.x - kBurnRadius, at.y - kBurnRadius, at.z - kBurnRadius};
  const float mx[3] = {at.x + kBurnRadius, at.y + kBurnRadius, at.z + kBurnRadius};
  std::vector<GameEntity*> near;
  if (theFireBombWorld != nullptr)
    theFireBombWorld->GatherCharacters(mn, mx, &near);
  else
    GatherFromWorld(mn, mx, &near);
  for (GameEntity* c : near) {
    if (c == nullptr || !CanBurn(c)) continue;
    const ZVector& p = c->transform.position;
    const ZVector d{p.x - at.x, p.y - at.y, p.z - at.z, 0.0f};
    // The gathering goes by box, the damage by sphere: a character 200 away in x and 150 in z is
    // inside the box but 250 from the centre, so it is spared.
    if (Dot(d, d) >= kBurnRadius * kBurnRadius) continue;
    // Drawn anew for each character and frame: at 60 frames a second, 0.45 x 2 x 60 averages about
    // 54 damage a second.
    if (float(zRandom()) / 32767.0f < kBurnChance) Damage(c, kBurnDamage, nullptr);
  }
}

// Burning bombs are skipped, as their effects show them. The states are popped in the reverse
// order of the pushes, so a state added to one list needs its partner in the other.
void CMolatovSystem::Render() {
  zdPushRenderState(ZRENDERSTATE_ALPHABLEND, 1, 0);
  zdPushRenderState(ZRENDERSTATE_BLENDMODE, 0, 0);
  zdPushRenderState(ZRENDERSTATE_DEPTHTEST, 3, 0);
  zdPushRenderState(ZRENDERSTATE_DEPTHWRITE, 0, 0);
  zdPushRenderState(ZRENDERSTATE_STAGEENABLE, 0, 1);
  zdSetProjectionMode(1, 0);
  zdSetWorldMatrix(&zdIdentityMatrix);
  for (int32_t i = 0; i < bombs.Count(); ++i) {
    CMolatovBomb* b = bombs[i];
    if (b->state == CMolatovBomb::FLYING && b->bottle != nullptr && b->bottle->loaded) b->bottle->Draw();
  }
  zdSetWorldMatrix(&zdIdentityMatrix);
  zdSetTexture(0, nullptr);
  zdPopRenderState(ZRENDERSTATE_STAGEENABLE);
  zdPopRenderState(ZRENDERSTATE_DEPTHWRITE);
  zdPopRenderState(ZRENDERSTATE_DEPTHTEST);
  zdPopRenderState(ZRENDERSTATE_BLENDMODE);
  zdPopRenderState(ZRENDERSTATE_ALPHABLEND);
}

// ---------------------------------------------------------------------------
// The level world's entry points
// ---------------------------------------------------------------------------

void InitMolatovSystem() { TheMolatovSystem.Init(); }
void ShutdownMolatovSystem() { TheMolatovSystem.Clear(); }
void UpdateMolatovSystem(float frameTime) { TheMolatovSystem.Update(frameTime); }
void RenderMolatovSystem() { TheMolatovSystem.Render(); }

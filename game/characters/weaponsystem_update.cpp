// The weapon system's frame: dropped weapons fall and land, held ones follow
// their owners; then every weapon is drawn. And the weapon object's own
// queries (muzzle, casing point, animation).
#include <cmath>

#include "engine/actor/zactor.h"
#include "engine/display/renderstate.h"
#include "engine/display/view.h"
#include "engine/kernel/zkernel.h"
#include "game/characters/player.h"
#include "game/characters/shotimpact.h"
#include "game/characters/characterentity.h"
#include "game/characters/weaponfiring.h"
#include "game/characters/weaponowner.h"
#include "game/characters/weaponsystem.h"
#include "game/entities/droppedclips.h"
#include "game/entities/props.h"
#include "game/fx/effectmanager.h"
#include "game/fx/effecttransform.h"
#include "game/shell/gamesettings.h"
#include "game/shell/gamestate.h"
#include "game/shell/resources.h"
#include "game/world/maingameworld.h"
#include "game/shell/resourceactor.h"
#include "game/world/collisionvolume.h"
#include "game/world/worldquery.h"
#include "game/world/worldsector.h"

namespace {

// Moves, animates and draws the weapons in the `weapons` array. UpdateWeapon acts as a state
// machine: a released weapon gets its velocity and spin, falls until a ray cast finds ground, then
// turns towards a flat rest pose, while in other states it copies a bone of its owner. Position
// and orientation live in each CWeapon, but model instances are shared by kind, so the transform
// is copied into the instance just before a draw or a bone query. The animation calls work on
// these shared instances too.
constexpr float kDegrees = 0.017453292f;
constexpr float kSpinLimit = 0.13962634f;  // 8 degrees

// Maps a draw of 0 to -8 degrees and one of 32767 to +8 degrees, in radians.
float SpinDraw() { return (float(zRandom()) / 32767.0f * 2.0f - 1.0f) * kSpinLimit; }

// A weapon without a sector counts as active, so it is still updated and drawn.
bool SectorActive(const WorldSectorBaseBase* sector) { return sector == nullptr || sector->active != 0; }

// Takes the translation from row 3 and sets w to 1, which makes the result a point rather than a
// direction.
void MatrixPosition(const ZMatrix& m, ZVector* out) { *out = ZVector{m.m[3][0], m.m[3][1], m.m[3][2], 1.0f}; }

}  // namespace

void CWeaponSystem::Update(float dt) {
  // Every character has fired for this frame by now.
  BeginShotImpactFrame();
  for (int32_t i = 0; i < weapons.Count(); ++i) {
    CWeapon* w = weapons[i];
    // A weapon in an inactive sector is frozen: its fall or turn pauses and goes on from the same
    // state once the sector is active again.
    if (w == nullptr || !SectorActive(w->sector)) continue;
    UpdateWeapon(w, dt);
  }
}

void CWeaponSystem::UpdateWeapon(CWeapon* w, float dt) {
  switch (w->state) {
    case WEAPON_RELEASED: {
      if (w->launched) {
        // The extra 150 tilts the throw upward before the vector is normalised. A target 200 units
        // away along x at the same height gives (200, 150, 0), length 250, direction (0.8, 0.6, 0)
        // and a velocity of (160, 360, 0).
        ZVector d{w->launchTarget.x - w->launchStart.x, w->launchTarget.y - w->launchStart.y + 150.0f,
                  w->launchTarget.z - w->launchStart.z, 0.0f};
        const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
        // The length is zero when the target lies exactly 150 below the start; the division is
        // then skipped and the weapon starts from rest.
        if (length > 0.0f) d.x /= length, d.y /= length, d.z /= length;
        w->velocity = ZVector{200.0f * d.x, 600.0f * d.y, 200.0f * d.z, 0.0f};
      } else {
        w->velocity = ZVector{0.0f, -6.0f, 0.0f, 0.0f};
      }
      w->gravity = ZVector{0.0f, -1600.0f, 0.0f, 0.0f};
      const float x = SpinDraw();
      const float y = SpinDraw();
      const float z = SpinDraw();
      zQuaternionFromAnglesXYZ(&w->spin, x, y, z);
      // This setup runs once per release. The weapon first moves at the next update, which enters
      // the falling case.
      w->state = WEAPON_FALLING;
      break;
    }
    case WEAPON_FALLING:
      UpdateFall(w, dt);
      break;
    case WEAPON_SETTLING: {
      ZQuaternion q;
      // Each update covers a fifth of the remaining turn, whatever dt is: 0.8 of it is left after
      // one update and about a third after five.
      zQuaternionSlerp(&q, &w->orientation, &w->restOrientation, 0.2f);
      zQuaternionNormalise(&w->orientation, &q);
      break;
    }
    default:
      FollowOwner(w);
      break;
  }
  // The first-person model, and the animated world models of the others.
  if (w->kind < 0 || w->kind >= kWeaponKindCount) return;
  ResourceActor* animated = nullptr;
  // For the controlled hero only the hiResModel is advanced here. For other weapons just the two
  // listed kinds have their world model advanced.
  if (w->owner != nullptr && weaponowner::IsControlledHero(w->owner)) {
    if (w->hiRes) animated = hiResModel[w->kind];
  } else if (w->kind == WK_CHAINGUN || w->kind == WK_SUPER_SHOTGUN) {
    animated = model[w->kind];
  }
  if (animated != nullptr && animated->loaded) {
    zaUpdateActorAnimation(animated->instance, animated->instance->nodes, FrameFactor, nullptr);
    zaUpdateActorInstance(animated->instance, 1);
  }
}

void CWeaponSystem::UpdateFall(CWeapon* w, float dt) {
  const ZVector old = w->position;
  // Velocity changes before position, so the step already includes this frame's gravity. With a dt
  // of 0.02, a weapon released at -6 reaches -38 and moves down 0.76 units.
  w->velocity.x += w->gravity.x * dt;
  w->velocity.y += w->gravity.y * dt;
  w->velocity.z += w->gravity.z * dt;
  const ZVector step{w->velocity.x * dt, w->velocity.y * dt, w->velocity.z * dt, 0.0f};
  w->position.x += step.x;
  w->position.y += step.y;
  w->position.z += step.z;
  ZQuaternion q;
  // The spin is a fixed turn applied once per update and is not scaled by dt.
  zQuaternionMultiply(&q, &w->orientation, &w->spin);
  zQuaternionNormalise(&w->orientation, &q);
  // The ray starts at the old position and is 8.5 steps long, so a surface is met before the
  // weapon reaches it: a step of 0.76 looks 6.46 units ahead.
  WorldRay ray{old, {step.x * 8.5f, step.y * 8.5f, step.z * 8.5f, 0.0f}};
  WorldHit hit{};
  CollisionEntity* ignore = w->ignoredEntity != nullptr ? weaponowner::Collision(w->ignoredEntity) : nullptr;
  if (RayCastWorld(&ray, 14, WQ_MATERIALS_12_17_28, 1, &hit, ignore) < 1) return;
  const int32_t material = hit.contact.materialB;
  // On these two materials the weapon does not come to rest: a splash starts at the contact point
  // and clearing `present` stops Render from drawing it.
  if (material == 10 || material == 45) {
    if (ActiveEffectManager != nullptr)
      ActiveEffectManager->StartEffect("bulletsplash", new CFixedEffectTransform(hit.contact.point), 1.0f);
    w->present = 0;
  } else if (hit.contact.normal.y >= 0.75f) {
    // A normal with y of at least 0.75, a slope of up to about 41 degrees, counts as ground. Only
    // the heading survives into the rest pose: a forward axis of (1, 0, 0) gives atan2(1, 0), a
    // quarter turn about Y, and any tilt is dropped.
    ZVector forward;
    zQuaternionAxisZ(&forward, &w->orientation);
    zQuaternionRotationY(&w->restOrientation, std::atan2(forward.x, forward.z));
    // The contact point replaces the step taken above, and the weapon rests 8 units over it.
    w->position = hit.contact.point;
    w->position.y += 8.0f;
    w->position.w = 1.0f;
    w->state = WEAPON_SETTLING;
  } else {
    // A steeper surface reverses the sideways motion and keeps 90 percent of it, so 160 becomes
    // -144. The vertical speed is left alone, so gravity keeps pulling the weapon down.
    w->velocity.x *= -0.9f;
    w->velocity.z *= -0.9f;
  }
}

void CWeaponSystem::FollowOwner(CWeapon* w) {
  using namespace weaponowner;
  CharacterEntity* owner = w->owner;
  if (owner == nullptr) return;
  const bool hasModel = w->kind >= 0 && w->kind < kWeaponKindCount && model[w->kind] != nullptr;
  // A holstered weapon is placed even while nothing of it is drawn; one in the hand is placed only
  // if it is present, has a model and its owner is drawn.
  if (!w->holstered && !(w->present && hasModel && Drawn(owner))) return;
  ResourceActor* body = Model(owner);
  if (body == nullptr || !body->loaded) return;
  const bool controlled = IsControlledHero(owner);
  // The weapon is lit as its owner is.
  for (int c = 0; c < 3; ++c) w->lightColour[c] = body->tint[c];
  ZMatrix boneWorld;
  // Only the controlled hero's holstered weapon takes its pose from the stats table. Without a
  // holster bone, or with another owner, the weapon sits on attachBone unadjusted.
  if (controlled && w->holstered && w->holsterBone != nullptr) {
    const WeaponStats* s = StatsOf(w->kind);
    ZMatrix rx, ry, rz, rxy, local;
    zMatrixRotationX(&rx, s->HolsterAngleX * kDegrees);
    zMatrixRotationY(&ry, s->HolsterAngleY * kDegrees);
    zMatrixRotationZ(&rz, s->HolsterAngleZ * kDegrees);
    // Rx, then Ry, then Rz (zMatrixMultiply applies its second matrix first).
    zMatrixMultiply(&rxy, &ry, &rx);
    zMatrixMultiply(&local, &rz, &rxy);
    const ZVector& offset = Kind(owner) == 3 ? s->HolsterOffsetDresko : s->HolsterOffsetFenwald;
    // The offset is written after the rotations are multiplied, so the holster angles do not turn
    // it: it is measured along the bone's own axes.
    local.m[3][0] = offset.x, local.m[3][1] = offset.y, local.m[3][2] = offset.z;
    zaNodeMatrixToWorld(body->instance, w->holsterBone, &boneWorld);
    ZMatrix placed;  // the holster pose in the bone's space, then the bone's world
    zMatrixMultiply(&placed, &boneWorld, &local);
    MatrixPosition(placed, &w->position);
    zMatrixToQuaternion(&w->orientation, &placed);
  } else if (w->attachBone != nullptr) {
    zaNodeMatrixToWorld(body->instance, w->attachBone, &boneWorld);
    MatrixPosition(boneWorld, &w->position);
    zMatrixToQuaternion(&w->orientation, &boneWorld);
    // The weapon's own collision volume (a mesh of its collision model) goes with it.
    if (owner->weaponVolume != nullptr && w == owner->currentWeapon) owner->PlaceWeaponVolume(boneWorld);
  }
  // Without a bone the weapon keeps its last place and orientation.
}

// Chooses the model for an owned weapon. The hiResModel wins when `hiRes` is set and the model
// exists, except for the controlled hero's holstered weapon. The result can be null or not loaded,
// which both draw methods check.
ResourceActor* CWeaponSystem::ModelFor(const CWeapon* w) const {
  if (w->kind < 0 || w->kind >= kWeaponKindCount) return nullptr;
  const bool controlledHolstered = w->holstered && w->owner != nullptr && weaponowner::IsControlledHero(w->owner);
  if (!controlledHolstered && w->hiRes && hiResModel[w->kind] != nullptr) return hiResModel[w->kind];
  return model[w->kind];
}

void CWeaponSystem::Render() {
  // Both early returns come before the render states are pushed, so the pushes and pops stay
  // paired.
  if (weapons.Count() == 0) return;
  if (CutsceneActive != 0) return;
  zdPushRenderState(ZRENDERSTATE_LIGHTING, 1, 0);
  zdPushRenderState(ZRENDERSTATE_FOG, 1, 0);
  // DrawWeapon changes the ambient light for each weapon and the global alpha for fading ones, so
  // both are read here and put back after the loop.
  int32_t ambient[3] = {128, 128, 128};
  zaGetAmbientLight(ambient);
  zdApplyCamera();
  const int32_t savedAlpha = zaGetGlobalAlpha();
  for (int32_t i = 0; i < weapons.Count(); ++i) {
    CWeapon* w = weapons[i];
    if (w == nullptr || w->kind < 0 || w->kind >= kWeaponKindCount || model[w->kind] == nullptr) continue;
    if (!SectorActive(w->sector) || !w->present) continue;
    if (w->owner != nullptr) {
      if (w->hidden || !weaponowner::Drawn(w->owner)) continue;
      // The bias is set for every owned weapon that gets this far, even to 0, so that the
      // controlled hero's value does not carry over to the next one.
      float bias = 0.0f;
      if (weaponowner::IsControlledHero(w->owner)) bias = HeroWeaponDepthBias(w->owner, w);
      zdSetDepthBias(bias);
      // Holds back the weapon and the clip in the hand: a value of 2 skips two passes and the
      // third one draws.
      if (w->skipDraw > 0) {
        --w->skipDraw;
        continue;
      }
      DrawClipInHand(w);
      ResourceActor* m = ModelFor(w);
      if (w->holstered && m == hiResModel[w->kind] && !weaponowner::IsControlledHero(w->owner)) {
        DrawSpecialPass(w, m);
        zdSetWorldMatrixIdentity();
      } else
        DrawWeapon(w, true);
    } else {
      zdSetDepthBias(0.0f);
      DrawWeapon(w, false);
    }
  }
  zaSetGlobalAlpha(savedAlpha);
  zaSetAmbientLight(ambient[0], ambient[1], ambient[2]);
  zdPopRenderState(ZRENDERSTATE_FOG);
  zdPopRenderState(ZRENDERSTATE_LIGHTING);
  zdSetDepthBias(0.0f);
}

void CWeaponSystem::DrawWeapon(CWeapon* w, bool inHand) {
  ResourceActor* m = inHand ? ModelFor(w) : model[w->kind];
  if (m == nullptr || !m->loaded) return;
  // Another weapon of this kind may have used the same instance, so without this copy the model
  // would appear at that weapon's place.
  w->CopyTransformToModel(m->instance);
  zaSetAmbientLight(w->lightColour[0], w->lightColour[1], w->lightColour[2]);
  if (w->fading) zaSetGlobalAlpha(int32_t(256.0f * w->alpha));
  zaDrawActorInstance(m->instance, 0xFFFFFFFFu, 0);
  if (w->fading) {
    // Full alpha returns at once, or the next weapon would be drawn faded too. The fade takes 0.2
    // per unit of FrameTime, so going from 1 to 0 needs 5 units, after which the weapon is no
    // longer present.
    zaSetGlobalAlpha(256);
    w->alpha -= 0.2f * FrameTime;
    if (w->alpha <= 0.0f) w->present = 0;
  }
}

void CWeaponSystem::DrawClipInHand(CWeapon* w) {
  switch (w->kind) {
    // By the kind enum these are the shotguns and the sniper rifle, which show no clip in the
    // hand.
    case 5: case 6: case 13: case 20: case 21: return;
    default: break;
  }
  if (!w->clipInHand || w->owner == nullptr) return;
  // A class outside the pickup table falls back to class 0, which keeps the index in range.
  ResourceActor* clipModel = pickupModel[w->ammoClass < kAmmoClassCount ? w->ammoClass : 0];
  ResourceActor* body = weaponowner::Model(w->owner);
  if (clipModel == nullptr || !clipModel->loaded || body == nullptr || !body->loaded) return;
  ZNodeInstance* hand = weaponowner::Bone(w->owner, "lweapon");
  if (hand == nullptr) return;
  ZMatrix m;
  zaNodeMatrixToWorld(body->instance, hand, &m);
  ZActorInstance* inst = clipModel->instance;
  MatrixPosition(m, &inst->position);
  zMatrixToQuaternion(&inst->orientation, &m);
  inst->scale = ZVector{1, 1, 1, 1};
  // Drawn as a dropped clip is, lit by the hand that holds it.
  CClipDropManager::DrawClip(inst, body->tint[0], body->tint[1], body->tint[2]);
}

void CWeaponSystem::DrawSpecialPass(CWeapon* w, ResourceActor* m) {
  if (m == nullptr || !m->loaded) return;
  w->CopyTransformToModel(m->instance);
  // The reflection of the main game state's environment texture.
  GameState* state = CurrentWorld != nullptr ? CurrentWorld->ownerState : nullptr;
  ResourceTexture* environment = state != nullptr ? state->environmentTexture : nullptr;
  specialPass.texture = environment != nullptr && environment->IsLoaded() ? environment->texture : nullptr;
  specialPass.alpha = 100;
  zaSetActorRenderMode(m->instance, 0, 1, nullptr);
  zaSetActorRenderMode(m->instance, 1, 7, &specialPass);
  zaDrawActorInstance(m->instance, 0xFFFFFFFFu, 0);
  // The instance is shared, so the extra pass is switched off again; otherwise later draws of this
  // model would keep it.
  zaSetActorRenderMode(m->instance, 1, 0, nullptr);
  zdApplyCamera();
}

// ---- CWeapon -------------------------------------------------------------------

void CWeapon::CopyTransformToModel(ZActorInstance* instance) {
  if (instance == nullptr) return;
  instance->position = position;
  instance->scale = scale;
  // The normalised copy goes to the instance and the weapon's own orientation stays as it is. The
  // instance is updated last, once all three fields are written, because callers query its bones
  // right afterwards.
  zQuaternionNormalise(&instance->orientation, &orientation);
  zaUpdateActorInstance(instance, 1);
}

namespace {

// Tries three sources in turn: the given bone on the weapon's model, the owner's bone that carries
// the weapon, and finally the weapon's own position. The caller therefore gets a point even when
// no model is loaded.
void NodePoint(CWeapon* w, ZNodeInstance* bone, ZNodeInstance* hiResBone, ZVector* out) {
  ResourceActor* m = nullptr;
  ZNodeInstance* b = nullptr;
  if (w->kind >= 0 && w->kind < kWeaponKindCount) {
    m = w->hiRes ? TheWeaponSystem.hiResModel[w->kind] : TheWeaponSystem.model[w->kind];
    b = w->hiRes ? hiResBone : bone;
  }
  if (m != nullptr && m->loaded && b != nullptr) {
    w->CopyTransformToModel(m->instance);
    const ZVector origin{0, 0, 0, 1};
    zaNodePointToWorld(m->instance, b, out, &origin);
    out->w = 1.0f;
    return;
  }
  if (w->owner != nullptr && w->attachBone != nullptr) {
    ResourceActor* body = weaponowner::Model(w->owner);
    if (body != nullptr && body->loaded) {
      const ZVector origin{0, 0, 0, 1};
      zaNodePointToWorld(body->instance, w->attachBone, out, &origin);
      out->w = 1.0f;
      return;
    }
  }
  *out = w->position;
  out->w = 1.0f;
}

}  // namespace

void CWeapon::GetMuzzleWorldPosition(ZVector* out) { NodePoint(this, muzzleBone, hiResMuzzleBone, out); }
void CWeapon::GetShellEjectPosition(ZVector* out) { NodePoint(this, ejectBone, hiResEjectBone, out); }

// Without a muzzle bone the result is the model's world matrix, and without a loaded model it is
// composed from the weapon's own position, orientation and scale. Unlike NodePoint, it does not
// try the owner's bone.
void CWeapon::GetMuzzleMatrix(ZMatrix* out) {
  ResourceActor* m = nullptr;
  ZNodeInstance* b = nullptr;
  if (kind >= 0 && kind < kWeaponKindCount) {
    m = hiRes ? TheWeaponSystem.hiResModel[kind] : TheWeaponSystem.model[kind];
    b = hiRes ? hiResMuzzleBone : muzzleBone;
  }
  if (m != nullptr && m->loaded) {
    CopyTransformToModel(m->instance);
    if (b != nullptr)
      zaNodeMatrixToWorld(m->instance, b, out);
    else
      *out = m->instance->world;
    return;
  }
  ZMatrix r;
  zMatrixFromQuaternion(&r, &orientation);
  zMatrixCompose(out, position.x, position.y, position.z, &r, scale.x, scale.y, scale.z);
}

// Loops an animation by queueing the same segment again with itself as the callback. A nonzero
// reason or a cleared loopAnim ends the chain.
int CWeapon::OnAnimEnd(int reason, ZActorInstance* instance, ZNodeInstance* node, const ZAnimSegment* segment,
                       void* user) {
  auto* w = static_cast<CWeapon*>(user);
  if (reason != 0 || w == nullptr || w->loopAnim != 1 || segment == nullptr) return 0;
  zaQueueNodeAnimation(instance, node, ZCHANNEL_FADEIN, segment, nullptr, 0, 0, -1, 0, 0.1f, 0, &CWeapon::OnAnimEnd, w,
                       0);
  return 0;
}

// Looks for the segment in the ordinary model first and then in the hiResModel; animOnHiRes
// records which one plays it, so that GetCurrentAnim asks the same instance. The weapon's raw
// pointer is queued as callback data, so the weapon must not be destroyed while that callback can
// still run.
void CWeapon::PlayAnim(uint32_t nameHash, int32_t loop) {
  if (kind < 0 || kind >= kWeaponKindCount) return;
  ResourceActor* m = TheWeaponSystem.model[kind];
  const ZAnimSegment* segment = m != nullptr && m->loaded ? zaFindAnimSegment(m->instance, nameHash) : nullptr;
  animOnHiRes = 0;
  if (segment == nullptr) {
    m = TheWeaponSystem.hiResModel[kind];
    segment = m != nullptr && m->loaded ? zaFindAnimSegment(m->instance, nameHash) : nullptr;
    if (segment == nullptr) return;
    animOnHiRes = 1;
  }
  loopAnim = loop != 0 ? 1 : 0;
  ZNodeInstance* root = m->instance->nodes;
  zaFlushNodeAnimation(m->instance, root, 0, 0);
  zaQueueNodeAnimation(m->instance, root, ZCHANNEL_FADEIN, segment, nullptr, 0, 0, -1, 0, 0.1f, 0, &CWeapon::OnAnimEnd,
                       this, 0);
}

// Returns the name hash of the playing segment, comparable with the one given to PlayAnim, or 0
// when the kind is out of range, the model is not loaded or nothing is playing.
uint32_t CWeapon::GetCurrentAnim() {
  if (kind < 0 || kind >= kWeaponKindCount) return 0;
  ResourceActor* m = animOnHiRes ? TheWeaponSystem.hiResModel[kind] : TheWeaponSystem.model[kind];
  if (m == nullptr || !m->loaded) return 0;
  const ZAnimSegment* segment = nullptr;
  uint16_t flags = 0;
  uint8_t active = 0;
  if (!GetCurrentAnimationInfo(m->instance->nodes, &segment, &flags, &active) || segment == nullptr) return 0;
  return segment->nameCRC;
}

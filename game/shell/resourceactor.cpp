// The actor resource: loading, drawing, the per-frame update and nodes.
#include "game/shell/resourceactor.h"

#include <cmath>
#include <cstring>

#include "engine/display/renderstate.h"
#include "engine/display/view.h"
#include "engine/kernel/zfiles.h"
#include "engine/kernel/zkernel.h"
#include "engine/kernel/zresource.h"
#include "game/shell/gamesettings.h"
#include "game/shell/gamestate.h"
#include "game/shell/gamesystems.h"
#include "game/shell/resources.h"
#include "game/shell/util.h"

// The stage fills in the level's light matrices.
namespace {
// Keeps an actor's model instance in step with its owner's transform and draws it. Construction
// tries to load at once; Load makes the instance, and OnLoaded picks the root node, binds the
// animation set and poses the model. Each frame Update advances the animation, writes root motion
// to the transform as velocity, copies the transform to the instance and has its matrices rebuilt.
// Draw must run before DrawPass2 and DrawPass3, because it does the view test whose result they
// read from stateBits. The passes share BeginLighting and EndLighting, which bracket a draw with
// the actor's light and ambient tint.
ActorLighting* theLighting = nullptr;
}  // namespace
void SetActorLighting(ActorLighting* lighting) { theLighting = lighting; }
ActorLighting* TheActorLighting() { return theLighting; }
namespace {
// These pointers do not own what they point to: the interfaces have protected destructors, so
// nothing can be deleted through them. Whoever hands an object over must replace the pointer
// before that object goes.
AnimEventHero* theEventHero = nullptr;
AnimEventExplosions* theEventExplosions = nullptr;
AnimEventCutscenes* theEventCutscenes = nullptr;
}  // namespace
void SetAnimEventHero(AnimEventHero* hero) { theEventHero = hero; }
AnimEventHero* TheAnimEventHero() { return theEventHero; }
void SetAnimEventExplosions(AnimEventExplosions* explosions) { theEventExplosions = explosions; }
AnimEventExplosions* TheAnimEventExplosions() { return theEventExplosions; }
void SetAnimEventCutscenes(AnimEventCutscenes* cutscenes) { theEventCutscenes = cutscenes; }
AnimEventCutscenes* TheAnimEventCutscenes() { return theEventCutscenes; }

namespace {

// The transform of an actor whose owner gave none.
TransformState sNoTransform;

}  // namespace

// ---------------------------------------------------------------------------
// Construction and loading
// ---------------------------------------------------------------------------

ResourceActor::ResourceActor(uint32_t package, const char* resourceName, TransformState* owner, uint32_t creationFlags,
                             ResourceAnim* set)
    : GameResource(package, resourceName, GRT_ACTOR) {
  Construct(owner, creationFlags, set);
}

ResourceActor::ResourceActor(uint32_t package, uint32_t crc, TransformState* owner, uint32_t creationFlags,
                             ResourceAnim* set)
    : GameResource(package, crc, GRT_ACTOR) {
  Construct(owner, creationFlags, set);
}

// Every field that Load and OnLoaded read (flags, animSet, transform) must be set before TryLoad,
// since the load may complete inside this call.
void ResourceActor::Construct(TransformState* owner, uint32_t creationFlags, ResourceAnim* set) {
  flags = creationFlags;
  animSet = set;
  // Attaching before the load gives the set a user record for this actor, which OnLoaded looks up
  // through TryBindActor.
  if (set != nullptr) set->AttachActor(this);
  // The fallback keeps transform non-null, so the update and draw code can use it without a test.
  transform = owner != nullptr ? owner : &sNoTransform;
  animationSpeed = 1.0f;
  opacity = 1.0f;
  stateBits = RAS_FIRSTUPDATE;
  tint[0] = tint[1] = tint[2] = 127;
  lightingBits = 0;
  TryLoad(packageCrc);
  fixedRootMotion = ZVector{0, 0, 0, 1};
}

ResourceActor::~ResourceActor() {
  // Runs first, while the instance and the sounds still exist for whoever reacts to the deletion.
  TheGameSystems->ActorDeleted(this);
  StopLoopSounds();
  // The manager unloads a loaded resource before deleting it; one deleted
  // without it must not leave its node tree behind.
  if (loaded) zaDeleteActorInstance(&instanceStorage);
  // Takes the actor's record out of the set's user list, which would otherwise keep a pointer to a
  // deleted actor.
  if (animSet != nullptr) animSet->DetachActor(this);
}

void* ResourceActor::operator new(std::size_t size) noexcept {
  // The heap takes a 32-bit size, so a larger request would be cut short by the cast. As this
  // operator is noexcept, returning null makes the new expression yield null without running the
  // constructor.
  if (size > 0xFFFFFF00u) return nullptr;
  return zkHeapAlloc(static_cast<uint32_t>(size), "resourceactor", __LINE__, ZHEAPFLAG_NEW);
}

void ResourceActor::operator delete(void* block) noexcept { zkHeapFree(block); }

// The owner pointer alone is not enough: the resource must also name this same instance as its
// own. An instance whose owner was cleared by Unload gives null.
ResourceActor* ResourceActor::FromInstance(const ZActorInstance* inst) {
  if (inst == nullptr || inst->owner == nullptr) return nullptr;
  auto* r = static_cast<ResourceActor*>(inst->owner);
  return r->instance == inst ? r : nullptr;
}

// A step of 0 evaluates the pose without moving animation time, and the 1 passed to the instance
// update asks for the pose to be rebuilt, as Update does after a change. Both flags are cleared
// first so that neither affects this evaluation.
void ResourceActor::PoseAtStart() {
  instanceStorage.flags &= uint16_t(~(ZINSTANCEFLAG_ANIMTRANSFORM | ZINSTANCEFLAG_FROZEN));
  zaUpdateActorAnimation(&instanceStorage, instanceStorage.nodes, 0.0f, nullptr);
  zaUpdateActorInstance(&instanceStorage, 1);
}

bool ResourceActor::Load(ZPackage* package) {
  GameResource::Load(package);
  ZResource* r = zFindResource(ZRESOURCETYPE_ACTR, nameCrc, zkGetPackageID(package), ZRESOURCE_GROUP_NONE, 0);
  // The lookup may return a resource of the same name from elsewhere, so one that does not belong
  // to this package fails the load.
  if (!BelongsToPackage(r, package)) return false;
  auto* model = reinterpret_cast<ZActor*>(r);
  // RAF_ANIMATED is read here, when the instance is made, so it has to be in the flags before the
  // load.
  if (zaCreateActorInstance(&instanceStorage, model, (flags & RAF_ANIMATED) ? 3 : 1, __FILE__, __LINE__) == nullptr) {
    zkPrintf("ResourceActor::Load: *** ERROR *** no instance of the model \"%s\" could be made\n", name);
    return false;
  }
  // FromInstance finds its way back to this resource through this pointer.
  instanceStorage.owner = this;
  stateBits |= RAS_FIRSTUPDATE;
  PoseAtStart();
  // Until Update sets this bit again, Draw skips models that have flag 0x1.
  flags &= ~uint32_t(RAF_UPDATED);
  return true;
}

void ResourceActor::CopyTransformToInstance() {
  instanceStorage.position = transform->position;
  instanceStorage.scale = transform->scale;
  instanceStorage.orientation = transform->rotation;
}

void ResourceActor::OnLoaded() {
  GameResource::OnLoaded();
  CopyTransformToInstance();
  if (flags & RAF_ENVMAP) {
    ResourceTexture* t = environmentTexture;
    // The actor's own texture takes precedence over the one of its owner state. If the chosen
    // texture is not loaded yet, the pass gets a null texture.
    if (t == nullptr && ownerState != nullptr) t = ownerState->environmentTexture;
    environment.texture = t != nullptr && t->IsLoaded() ? t->texture : nullptr;
    environment.blendMode = 0;
    environment.alpha = environmentIntensity;
    environment.stage = 0;
    environment.flags = 0;
    zaSetActorRenderMode(&instanceStorage, 0, 1, nullptr);
    zaSetActorRenderMode(&instanceStorage, 1, 7, &environment);
  }
  // Update drives the animation from this node. Models with neither name fall back to the first
  // node of the tree, so rootNode is set whenever the instance has nodes.
  rootNode = zaFindNode(instanceStorage.nodes, "root");
  if (rootNode == nullptr) rootNode = zaFindNode(instanceStorage.nodes, "bip01");
  if (rootNode == nullptr) rootNode = instanceStorage.nodes;
  if (animSet == nullptr || animSet->TryBindActor(this)) BindAnimSet();
  // The pose made in Load predates the binding to the set, so the model is posed again here.
  stateBits |= RAS_FIRSTUPDATE;
  PoseAtStart();
}

void ResourceActor::Unload() {
  // Read before the base class's Unload, so that the decision to delete the instance below does
  // not depend on what that call does to the loaded state.
  const bool wasLoaded = loaded != 0;
  GameResource::Unload();
  StopLoopSounds();
  // The set binds again when this actor next loads.
  if (animSet != nullptr)
    if (ResourceAnim::UserRecord* r = animSet->FindUserRecord(this)) r->bound = 0;
  if (wasLoaded) zaDeleteActorInstance(&instanceStorage);
  instanceStorage.owner = nullptr;
  // The node belonged to the deleted instance, so the pointer must not outlive it.
  rootNode = nullptr;
  flags &= ~uint32_t(RAF_UPDATED);
}

void ResourceActor::BindAnimSet() {
  // Does nothing until both the set's model and this actor are loaded, so it can be called from
  // either side in any order.
  if (animSet != nullptr && animSet->model != nullptr && loaded) zaRefreshActorInstance(animSet->model, &instanceStorage);
}

// ---------------------------------------------------------------------------
// Drawing
// ---------------------------------------------------------------------------

bool ResourceActor::BeginLighting(bool firstPasses, int32_t* savedAmbient) {
  savedAmbient[3] = 0;
  if (!(flags & (RAF_LIT | RAF_LIGHTMATRIXTINT)) && !(lightingBits & RAL_OVERRIDEPENDING)) return false;
  zdPushRenderState(ZRENDERSTATE_LIGHTING, 1, 0);
  if ((flags & RAF_LIGHTMATRIXTINT) && !(lightingBits & RAL_TINTSAMPLED)) {
    int32_t c[3] = {0, 0, 0};
    if (theLighting != nullptr && theLighting->SampleLightMatrices(transform->position, &c[0], &c[1], &c[2])) {
      // The brightest channel becomes at most 127; the others keep their ratio to it.
      for (int i = 0; i < 3; ++i) {
        if (c[i] <= 127) continue;
        // The divisor is copied because the loop overwrites c[i]. For 200, 100, 50 the result is
        // 127, 63, 31. For 200, 255, 50 the first round gives 127, 161, 31 and the second,
        // dividing by 161, gives 100, 127, 24.
        const int32_t top = c[i];
        for (int k = 0; k < 3; ++k) c[k] = c[k] * 127 / top;
      }
      for (int i = 0; i < 3; ++i) tint[i] = uint8_t(c[i] < 0 ? 0 : c[i]);
    }
    // Set whether or not a light matrix covered the point, so sampling is tried once and an
    // uncovered actor keeps its tint.
    lightingBits |= RAL_TINTSAMPLED;
  }
  if (lightingBits & RAL_OVERRIDEPENDING) {
    // A pending override wins. Without one, the first two passes switch the actor light off, while
    // pass 3 leaves it as it is.
    if (theLighting != nullptr) theLighting->SetActorLight(lightOverride);
  } else if (firstPasses && theLighting != nullptr) {
    theLighting->DisableActorLight();
  }
  int32_t ambient[3];
  zaGetAmbientLight(ambient);
  // The ambient light is global, so it is changed, and later restored, only when it differs from
  // the tint.
  if (ambient[0] != tint[0] || ambient[1] != tint[1] || ambient[2] != tint[2]) {
    savedAmbient[0] = ambient[0], savedAmbient[1] = ambient[1], savedAmbient[2] = ambient[2];
    savedAmbient[3] = 1;
    zaSetAmbientLight(tint[0], tint[1], tint[2]);
  }
  return true;
}

void ResourceActor::EndLighting(int32_t* savedAmbient) {
  if (lightingBits & RAL_OVERRIDEPENDING) {
    if (theLighting != nullptr) theLighting->DisableActorLight();
    // Clearing the bit here limits an override to one pass that draws; a pass that returns early
    // leaves it pending for the next.
    lightingBits &= uint8_t(~RAL_OVERRIDEPENDING);
  }
  if (savedAmbient[3]) zaSetAmbientLight(savedAmbient[0], savedAmbient[1], savedAmbient[2]);
  zdPopRenderState(ZRENDERSTATE_LIGHTING);
}

namespace {
void alphaBlendingOff() {
  if (zdGetRenderState(ZRENDERSTATE_ALPHABLEND, nullptr) != 0) zdSetRenderState(ZRENDERSTATE_ALPHABLEND, 0, 0);
}
}  // namespace

bool ResourceActor::Draw() {
  if (!loaded || instanceStorage.model == nullptr) return false;
  ZActorInstance* inst = &instanceStorage;
  const int32_t view = zdTestBoxInView(&inst->world, inst->boundsMin[0], inst->boundsMax[0], inst->boundsMin[1],
                                       inst->boundsMax[1], inst->boundsMin[2], inst->boundsMax[2]);
  // Stored before the early returns below, because Update reads viewResult and the later passes
  // read RAS_INVIEW even when this pass draws nothing.
  inst->viewResult = int16_t(view);
  if (view != 0)
    stateBits |= RAS_INVIEW;
  else
    stateBits &= uint8_t(~RAS_INVIEW);
  const uint32_t modelFlags = inst->model->flags;
  // An actor with opacity below 1 is left entirely to DrawPass3, as the same test in DrawPass2
  // shows.
  if (!(modelFlags & 0x20) || view == 0 || !(flags & RAF_DRAWABLE) || opacity < 1.0f) return false;
  if ((modelFlags & 0x1) && !(flags & RAF_UPDATED)) return false;
  alphaBlendingOff();
  int32_t saved[4];
  const bool lit = BeginLighting(true, saved);
  zaDrawActorInstance(inst, 1, 0);
  if (flags & RAF_ENVMAP) zdApplyCamera();
  if (lit) EndLighting(saved);
  return true;
}

bool ResourceActor::DrawPass2() {
  if (!loaded || instanceStorage.model == nullptr) return false;
  if (!(instanceStorage.model->flags & 0x40) || !(stateBits & RAS_INVIEW) || !(flags & RAF_DRAWABLE) || opacity < 1.0f)
    return false;
  alphaBlendingOff();
  int32_t saved[4];
  const bool lit = BeginLighting(true, saved);
  zaDrawActorInstance(&instanceStorage, 2, 0);
  if (lit) EndLighting(saved);
  return true;
}

bool ResourceActor::DrawPass3() {
  if (!loaded || instanceStorage.model == nullptr) return false;
  if (!(stateBits & RAS_INVIEW) || !(flags & RAF_DRAWABLE)) return false;
  // At full opacity this pass runs only for models with flag 0x80; below it, any model in view and
  // drawable comes through here.
  if (!(opacity < 1.0f) && !(instanceStorage.model->flags & 0x80)) return false;
  int32_t saved[4];
  const bool lit = BeginLighting(false, saved);
  if (!(opacity < 1.0f)) {
    zaDrawActorInstance(&instanceStorage, 4, 0);
  } else {
    // The engine's alpha is set from 256 as full, so opacity 0.5 gives 128. It is global and must
    // go back to 256 afterwards, or later actors would be drawn faded too.
    zaSetGlobalAlpha(int(opacity * 256.0f));
    zdPushRenderState(ZRENDERSTATE_BLENDMODE, 0, 0);
    zdPushRenderState(ZRENDERSTATE_FOG, 1, 0);
    // 7 combines the masks 1, 2 and 4 of the three passes, because the first two skipped this
    // actor.
    zaDrawActorInstance(&instanceStorage, 7, 0);
    zdPopRenderState(ZRENDERSTATE_FOG);
    zdPopRenderState(ZRENDERSTATE_BLENDMODE);
    zaSetGlobalAlpha(256);
  }
  if (flags & RAF_ENVMAP) zdApplyCamera();
  if (lit) EndLighting(saved);
  return true;
}

// ---------------------------------------------------------------------------
// Updating
// ---------------------------------------------------------------------------

namespace {

bool isHero(const GameEntity* user) { return user != nullptr && TheGameSystems->IsHero(user); }

// Converting a float outside the int32 range is undefined, so large values are clamped: 2147483520
// is the last float below 2^31. NaN fails d == d and comes out as INT32_MIN.
int32_t advance(int32_t speed, float step) {
  const float d = float(speed) * step;
  if (!(d == d) || d >= 2147483520.0f || d <= -2147483648.0f) return d > 0 ? INT32_MAX : INT32_MIN;
  return int32_t(d);
}

// Both ends count as inside. The frame is 64-bit so that adding a clamped advance to a channel
// time cannot overflow.
bool withinSegment(int64_t frame, const ZAnimSegment* s) { return s != nullptr && frame >= s->start && frame <= s->end; }

// Whether the root's current channel stays inside its segments over the step
// (a looping channel always does): an animation that ends off screen must
// still be posed and raise its events.
bool channelStaysInside(const ZNodeInstance* root, float step) {
  if (root == nullptr || root->channels == nullptr || root->channelCount == 0) return false;
  const ZAnimChannel& ch = root->channels[root->currentChannel];
  if (!ch.active) return false;
  if (ch.type == ZCHANNEL_PLAY) {
    if (ch.flags & ZCHANNEL_LOOP) return true;
    // With time 90, speed 10 and a step of 2, the channel would reach 110, which is outside a
    // segment of 0 to 100, so the result is false.
    return withinSegment(int64_t(ch.time) + advance(ch.speed, step), ch.segment);
  }
  if (ch.type == ZCHANNEL_BLEND) {
    if (ch.flags & ZCHANNEL_LOOP) return true;
    // A blend also counts as leaving when its weight passes 0 or 1: 0.9 with a weight speed of 0.2
    // and a step of 1 gives 1.1.
    const float w = ch.weight + step * ch.weightSpeed;
    return w >= 0.0f && w <= 1.0f && withinSegment(int64_t(ch.time) + advance(ch.speed, step), ch.segment) &&
           withinSegment(int64_t(ch.time2) + advance(ch.speed2, step), ch.segment2);
  }
  return false;
}

}  // namespace

// The order matters: animation first, as it yields the root motion and its callbacks may change
// the actor; then the velocity; then the copy to the instance; and the matrices last.
bool ResourceActor::Update() {
  if (!loaded || instanceStorage.model == nullptr) return false;
  ZActorInstance* inst = &instanceStorage;
  // Remains zero when nothing is playing, so an actor with RAF_ROOTMOTION stops instead of keeping
  // its last velocity.
  ZVector motion{0, 0, 0, 1};
  if ((stateBits & RAS_PLAYING) && (flags & RAF_ANIMATED)) {
    if (stateBits & RAS_FIRSTUPDATE) {
      inst->flags &= uint16_t(~ZINSTANCEFLAG_ANIMTRANSFORM);
      stateBits &= uint8_t(~RAS_FIRSTUPDATE);
    } else if (TheGameSystems->DebugCameraFixed()) {
      inst->flags &= uint16_t(~ZINSTANCEFLAG_ANIMTRANSFORM);
    } else {
      inst->flags |= ZINSTANCEFLAG_ANIMTRANSFORM;
    }
    const float step = FrameFactor * animationSpeed;
    if (isHero(user)) {
      // The hero's instance never keeps this flag, whether in view or not.
      inst->flags &= uint16_t(~ZINSTANCEFLAG_ANIMTRANSFORM);
    } else if (!channelStaysInside(rootNode, step)) {
      inst->flags &= uint16_t(~ZINSTANCEFLAG_ANIMTRANSFORM);
      stateBits |= RAS_POSECHANGED;
    }
    motion = ZVector{0, 0, 0, 0};
    const int changed = zaUpdateActorAnimation(inst, rootNode, step, (flags & RAF_ROOTMOTION) ? &motion : nullptr);
    if (changed > 0) stateBits |= RAS_POSECHANGED;
    // A callback of the update may have unloaded the actor.
    if (!loaded) return false;
  }
  // Fixed root motion takes precedence over the animation's and has no vertical part. Only the
  // velocity is written; moving the position is left to others.
  if (flags & RAF_FIXEDROOTMOTION) {
    transform->velocity = ZVector{fixedRootMotion.x, 0.0f, fixedRootMotion.z, 1.0f};
  } else if (flags & RAF_ROOTMOTION) {
    transform->velocity = ZVector{motion.x, motion.y, motion.z, 1.0f};
  }
  if (flags & (RAF_FIXEDROOTMOTION | RAF_ROOTMOTION)) {
    transform->position.w = 1.0f;
    transform->previousPosition.w = 1.0f;
  }
  CopyTransformToInstance();
  // Normalises the instance's copy only; the owner's rotation is left untouched.
  zQuaternionNormalise(&inst->orientation, &inst->orientation);
  if ((inst->flags & ZINSTANCEFLAG_ANIMTRANSFORM) && inst->viewResult != 0) {
    ZMatrix rotation;
    zMatrixFromQuaternion(&rotation, &inst->orientation);
    zMatrixCompose(&inst->world, inst->position.x, inst->position.y, inst->position.z, &rotation, inst->scale.x,
                   inst->scale.y, inst->scale.z);
  }
  zaUpdateActorInstance(inst, (stateBits & RAS_POSECHANGED) ? 1u : 0u);
  // The request is used up by the call above. SetNodeOffsetRotation and SetNodeOffsetTranslation
  // raise it again, so their offsets show after the next Update.
  stateBits &= uint8_t(~RAS_POSECHANGED);
  flags |= RAF_UPDATED;
  return true;
}

bool ResourceActor::UpdateTransform() {
  // Refused while a set is assigned but not loaded, and for actors that have an owner state.
  if (!loaded || (animSet != nullptr && !animSet->IsLoaded()) || ownerState != nullptr) return false;
  zaUpdateActorInstance(&instanceStorage, 1);
  return true;
}

// A jump rather than a move: the velocity is zeroed, and RAS_FIRSTUPDATE makes the next animated
// update treat the actor as newly placed.
void ResourceActor::SetPosition(const ZVector& point) {
  transform->previousPosition = transform->position;
  transform->position = point;
  transform->velocity = ZVector{0, 0, 0, 1};
  stateBits |= RAS_FIRSTUPDATE;
}

void ResourceActor::FacePoint(const ZVector& point, float extraAngle) {
  const ZVector& p = transform->position;
  // Yaw 0 faces negative z, and a point straight along positive x gives a quarter turn. Height is
  // ignored, and extraAngle is added after the wrap, so the sum may lie outside the wrapped range.
  const float yaw = WrapAngle(std::atan2(point.x - p.x, p.z - point.z)) + extraAngle;
  zQuaternionRotationY(&transform->rotation, yaw);
}

void ResourceActor::FaceActor(const ResourceActor* other, float extraAngle) {
  if (other != nullptr) FacePoint(other->transform->position, extraAngle);
}

void ResourceActor::SetOpacity(float value) { opacity = value < 0.0f ? 0.0f : (value > 1.0f ? 1.0f : value); }

// Shows at the next draw that sets up lighting. With RAF_LIGHTMATRIXTINT, a successful first
// sample in BeginLighting replaces it.
void ResourceActor::SetTint(uint8_t red, uint8_t green, uint8_t blue) {
  tint[0] = red;
  tint[1] = green;
  tint[2] = blue;
}

void ResourceActor::SetLightingOverride(const ActorLightParameters& parameters) {
  lightOverride = parameters;
  // This bit alone makes BeginLighting run, so the override works even on an actor without
  // RAF_LIT.
  lightingBits |= RAL_OVERRIDEPENDING;
}

// ---------------------------------------------------------------------------
// Nodes
// ---------------------------------------------------------------------------

ZNodeInstance* ResourceActor::FindNodeByName(const char* nodeName) {
  if (!loaded || nodeName == nullptr) return nullptr;
  return zaFindNode(instanceStorage.nodes, nodeName);
}

ZNodeInstance* ResourceActor::FindNodeByCrc(uint32_t crc) {
  if (!loaded) return nullptr;
  return zaFindNodeByCRC(instanceStorage.nodes, crc);
}

bool ResourceActor::GetNodeTransform(ZNodeInstance* node, const ZVector* point, ZVector* out) {
  if (!loaded || node == nullptr || out == nullptr) return false;
  // The result uses the matrices of the last update, so a transform changed since then is not yet
  // included.
  zaNodePointToWorld(&instanceStorage, node, out, point);
  return true;
}

// The node's matrix is relative to the instance, so it is combined with the given matrix before
// the rotation is extracted.
void ActorNodeWorldRotation(ZQuaternion* out, const ZMatrix& matrix, const ZNodeInstance* node) {
  ZMatrix world;
  zMatrixMultiply(&world, &matrix, &node->matrix);
  zMatrixToQuaternion(out, &world);
}

bool ResourceActor::GetNodeWorldRotation(ZNodeInstance* node, ZQuaternion* out) {
  if (!loaded || node == nullptr || out == nullptr) return false;
  ActorNodeWorldRotation(out, instanceStorage.world, node);
  return true;
}

void ResourceActor::SetNodeOffsetRotation(ZNodeInstance* node, const ZQuaternion& rotation) {
  if (node == nullptr) return;
  zaSetNodeOffsetRotation(node, &rotation);
  stateBits |= RAS_POSECHANGED;
}

void ResourceActor::SetNodeOffsetTranslation(ZNodeInstance* node, const ZVector& translation) {
  if (node == nullptr) return;
  zaSetNodeOffsetTranslation(node, &translation);
  stateBits |= RAS_POSECHANGED;
}

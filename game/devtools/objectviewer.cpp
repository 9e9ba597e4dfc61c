/*
 * Runs a developer state around one actor at a time. The constructor gathers the loaded actor
 * resources into a list, loads entry 0 and makes the camera; the debug menu later loads other
 * entries by index. Updates read the current controller, change the animation speed or index and
 * turn named bones; rendering draws floor and text first, then the model through the base state. A
 * menu id is the list index plus 12, so list and menu must be rebuilt together. A load can leave
 * no actor, so the pointer is tested before use.
 */
#include "game/devtools/objectviewer.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "engine/actor/zactor.h"
#include "engine/display/view.h"
#include "engine/display/zdisplay.h"
#include "engine/gui/zgui.h"
#include "engine/kernel/zfiles.h"
#include "engine/kernel/zkernel.h"
#include "engine/kernel/zresource.h"
#include "game/devtools/debug.h"
#include "game/devtools/debugmenugui.h"
#include "game/shell/control.h"
#include "game/shell/gameresource.h"
#include "game/shell/package.h"
#include "game/shell/resourceactor.h"
#include "game/world/camera.h"

namespace {

constexpr float kRawFull = 32760.0f;
enum : int32_t { kChannelSquare = 8, kChannelSlash = 9, kChannelCircle = 10, kChannelBox = 11, kChannelL1 = 12,
                 kChannelR1 = 15 };
constexpr uint32_t kActorFlags = 23;
constexpr uint32_t kMotionBoneFlag = 8;

// One bone to aim, looked up by name on each use. In TurnNodeToCamera the weight is the share of
// the full turn the bone takes, from 0 for none to 1 for all of it. An entry with enabled at 0 is
// neither turned nor reset.
struct AimBone {
  const char* name;
  int32_t enabled;
  float weight;
};
// Turned towards the camera while channel 9 is held (the head separately).
AimBone SpineBones[] = {{"bip01 spine", 1, 0.10f},
                        {"bip01 spine1", 1, 0.15f},
                        {"bip01 spine2", 1, 0.20f},
                        {"bip01 spine3", 1, 0.25f}};
constexpr const char* kHeadBone = "bip01 head";
constexpr float kHeadWeight = 0.65f;
// Aimed while channel 10 is held.
AimBone ArmBones[] = {{"bip01 l upperarm", 1, 1.0f}, {"bip01 r upperarm", 1, 1.0f}};

constexpr const char* kMenu = "ObjViewCallback";
constexpr const char* kSubMenu = "Object Viewer";
// Ids 0 to 11 belong to the fixed items, so id 12 stands for list entry 0 and id 15 for entry 3.
constexpr int32_t kFirstActorItem = 12;

struct PackageOfId {
  uint32_t id;
  CPackage* found;
};

// The package record whose engine package carries the resource's identifier.
CPackage* PackageOfResource(const ZResource* resource) {
  if (ThePackageManager == nullptr) return nullptr;
  // The resident bit is masked off here and in the callback, so the identifiers match whether or
  // not either side has it set.
  PackageOfId search{resource->packageId & ~ZRESOURCE_RESIDENT, nullptr};
  ThePackageManager->ForEach(
      [](CPackage* p, void* user) {
        auto* s = static_cast<PackageOfId*>(user);
        if (s->found == nullptr && p->handle != nullptr && (zkGetPackageID(p->handle) & ~ZRESOURCE_RESIDENT) == s->id)
          s->found = p;
      },
      &search);
  return search.found;
}

// Sets an offset rotation that is a share of the turn to the target: the world position gives a
// direction, the direction a pitch and heading, those a quaternion, and the slerp from identity
// scales it. A weight of 0.25 on a 40 degree turn gives 10 degrees.
void TurnNodeToCamera(ZActorInstance* instance, ZNodeInstance* node, const ZVector* target, float weight) {
  ZVector position;
  zaNodePointToWorld(instance, node, &position, nullptr);
  // Runs from the target to the node: a bone at z 0 and a camera at z 300 give a z of -300.
  ZVector direction{position.x - target->x, position.y - target->y, position.z - target->z, 0.0f};
  const float pitch = PitchInYZPlane(&direction);
  const float heading = HeadingOfVector(&direction);
  ZMatrix m;
  zMatrixRotationZXY(&m, -pitch, -heading, 0.0f);
  ZQuaternion q, turned;
  zMatrixToQuaternion(&q, &m);
  const ZQuaternion identity{0.0f, 0.0f, 0.0f, 1.0f};
  zQuaternionSlerp(&turned, &identity, &q, weight);
  zaSetNodeOffsetRotation(node, &turned);
}

void ResetBones(ResourceActor* actor, AimBone* bones, int count) {
  const ZQuaternion identity{0.0f, 0.0f, 0.0f, 1.0f};
  for (int i = 0; i < count; ++i) {
    if (!bones[i].enabled) continue;
    if (ZNodeInstance* node = actor->FindNodeByName(bones[i].name)) zaSetNodeOffsetRotation(node, &identity);
  }
}

}  // namespace

// The step is per call, not per second. From 1.0, a full R1 gives 1.025 and a half-pressed L1
// (16380) gives 0.9875; equal pressure on both cancels out. Going from 1.0 to 3.0 takes about 80
// calls with R1 held down.
float ViewerAnimationSpeed(float speed, float rawR1, float rawL1) {
  speed += (rawR1 - rawL1) * 0.025f / kRawFull;
  if (speed < 0.01f) speed = 0.01f;
  if (speed > 3.0f) speed = 3.0f;
  return speed;
}

// This is no modulo: with a count of 5, both 5 and 7 give 0, and both -1 and -3 give 4. An empty
// list also gives 0, which is not a valid index, so the caller must still check the count.
int32_t WrapAnimationIndex(int32_t index, int32_t count) {
  if (count <= 0) return 0;
  if (index >= count) return 0;
  if (index < 0) return count - 1;
  return index;
}

int32_t FloorSquareGrey(int32_t column, int32_t row) { return ((column + row) & 1) == 0 ? 150 : 50; }

bool ViewerDrawsModel(const ZActor& model) { return !((model.flags & ZACTORFLAG_SOFTSKIN) && model.morph == 0); }

ObjectViewerGameState::ObjectViewerGameState(const GameStateRequest* request, const char* displayName)
    : GameState(request, displayName) {
  BuildActorList();
  LoadActor(0);
  SelectAnimation(0);
  animationSpeed = 1.0f;
  camera = new (std::nothrow) PivotCam(0.0f, 100.0f, 0.0f, 0.2618f, 0.0f, nullptr);
  SetLightCount(1);
  zkPrintf("ObjectViewerGameState: %d actors to view\n", actorCount);
}

ObjectViewerGameState::~ObjectViewerGameState() {
  delete[] actorList;
  actorList = nullptr;
  delete camera;
  camera = nullptr;
}

// Counts first, then fills an array of exactly that size. With nothing found or no memory the
// former list and actorCount stay as they were, so the two keep matching.
void ObjectViewerGameState::BuildActorList() {
  int32_t count = 0;
  for (ZResource* r = zGetNextResource(ZRESOURCETYPE_ACTR, nullptr); r != nullptr;
       r = zGetNextResource(ZRESOURCETYPE_ACTR, r))
    ++count;
  if (count == 0) return;
  auto* list = new (std::nothrow) ActorListEntry[size_t(count)];
  if (list == nullptr) return;
  int32_t i = 0;
  for (ZResource* r = zGetNextResource(ZRESOURCETYPE_ACTR, nullptr); r != nullptr && i < count;
       r = zGetNextResource(ZRESOURCETYPE_ACTR, r), ++i) {
    // A resource without a known name leaves fileName empty but still takes its slot; LoadActor
    // and the menu skip such entries. Longer names are cut to 127 characters.
    if (const char* name = zkGetFilenameFromCRC(r->packageId & ~ZRESOURCE_RESIDENT, r->nameCRC))
      std::snprintf(list[i].fileName, sizeof list[i].fileName, "%s", name);
    list[i].nameHash = r->nameCRC;
    const CPackage* p = PackageOfResource(r);
    list[i].packageHash = p != nullptr ? zkStringCRC(p->name) : 0;
  }
  delete[] actorList;
  actorList = list;
  actorCount = count;
}

void ObjectViewerGameState::LoadActor(int32_t entry) {
  // A bad index returns before the release, so the current actor stays in view; a nameless entry
  // returns after it and leaves the viewer empty.
  if (actorList == nullptr || entry < 0 || entry >= actorCount) return;
  if (actor != nullptr && TheGameResourceManager != nullptr) TheGameResourceManager->Release(actor);
  actor = nullptr;
  const ActorListEntry& e = actorList[entry];
  if (e.fileName[0] == 0) return;
  actor = new ResourceActor(e.packageHash, e.fileName, &transform, kActorFlags, nullptr);
  if (actor == nullptr) return;
  if (TheGameResourceManager != nullptr) TheGameResourceManager->Add(actor);
  // The first actor is made before the stack has made this state current: it
  // is moved into this state's list, which draws it and releases it.
  if (actor->ownerState != this) {
    // The neighbours are joined while statePrev and stateNext still belong to the old list. Both
    // are followed without a null check, so the actor has to be linked already.
    actor->statePrev->stateNext = actor->stateNext;
    actor->stateNext->statePrev = actor->statePrev;
    actor->LinkToStateList(this);
  }
  zkPrintf("ObjectViewerGameState: viewing \"%s\" of package %08x (%s)\n", e.fileName, e.packageHash,
           actor->loaded ? "loaded" : "not loaded");
  // The old index may not exist in the new actor, so viewing starts again at 0. animationSpeed is
  // kept and reaches the new actor at the next UpdateViewer.
  SelectAnimation(0);
  if (useMotionBone)
    actor->flags |= kMotionBoneFlag;
  else
    actor->flags &= ~kMotionBoneFlag;
}

void ObjectViewerGameState::SelectAnimation(int32_t index) {
  if (actor == nullptr) return;
  animationIndex = WrapAnimationIndex(index, int32_t(actor->instance->segmentCount));
  actor->StopAnimation(0.0f);
  if (actor->instance->segments != nullptr && animationIndex < int32_t(actor->instance->segmentCount))
    actor->PlayAnimation(&actor->instance->segments[animationIndex], 1, 0, 1.0f, 0);
}

void ObjectViewerGameState::UpdateManagers() {
  GameState::UpdateManagers();
  UpdateViewer();
  LightHook();
}

void ObjectViewerGameState::UpdateViewer() {
  if (actor == nullptr || actor->instance->model == nullptr) return;
  const Controller& c = Controllers[CurrentController & 3];
  // The channels' values are already raw (0 to 32760).
  animationSpeed = ViewerAnimationSpeed(animationSpeed, c.channels[kChannelR1].value, c.channels[kChannelL1].value);
  actor->SetAnimationSpeed(animationSpeed);
  // The index stays in range between calls, so a step leaves it by at most one place: with 6
  // animations, 5 goes on to 0 and 0 goes back to 5.
  if (c.Pressed(kChannelSquare)) SelectAnimation(animationIndex + 1);
  if (c.Pressed(kChannelBox)) SelectAnimation(animationIndex - 1);

  ZVector eye = zdViewState.cameraPosition;
  eye.w = 1.0f;
  if (c.Held(kChannelSlash)) {
    actor->UpdateTransform();
    for (const AimBone& b : SpineBones) {
      if (!b.enabled) continue;
      if (ZNodeInstance* node = actor->FindNodeByName(b.name)) TurnNodeToCamera(actor->instance, node, &eye, b.weight);
    }
    if (ZNodeInstance* head = actor->FindNodeByName(kHeadBone)) {
      const ZVector axis{0.0f, 0.0f, 1.0f, 0.0f};
      zaPointNodeAxisAt(actor->instance, head, &eye, &axis, kHeadWeight, 1.0f, 3);
    }
  } else {
    // The spine snaps back at once; the head keeps its turn.
    ResetBones(actor, SpineBones, 4);
  }
  if (c.Held(kChannelCircle)) {
    actor->UpdateTransform();
    ZActorInstance* inst = actor->instance;
    if ((inst->flags & ZINSTANCEFLAG_INVERSEVALID) == 0) {
      zMatrixInverse(&inst->inverseWorld, &inst->world);
      inst->flags |= ZINSTANCEFLAG_INVERSEVALID;
    }
    constexpr float kHalfPi = 1.5707964f;
    for (const AimBone& b : ArmBones) {
      if (!b.enabled) continue;
      if (ZNodeInstance* node = actor->FindNodeByName(b.name))
        zaAimNodeAtLimited(inst, node, &eye, -kHalfPi, kHalfPi, -kHalfPi, kHalfPi, b.weight, 3);
    }
  } else {
    ResetBones(actor, ArmBones, 2);
  }
}

// Covers -1000 to 1000 in x and z at height 0 with 400 separate strips. The pushed states are
// popped in reverse order so that later drawing gets its own back.
void ObjectViewerGameState::DrawFloor() {
  zdSetWorldMatrixIdentity();
  zdSetTexture(0, nullptr);
  zdPushRenderState(ZRENDERSTATE_ALPHABLEND, 1, 0);
  zdPushRenderState(ZRENDERSTATE_BLENDMODE, 0, 0);
  for (int32_t row = 0; row < 20; ++row) {
    for (int32_t column = 0; column < 20; ++column) {
      const int32_t grey = FloorSquareGrey(column, row);
      const uint32_t colour = zdColourTableRed[grey] | zdColourTableGreen[grey] | zdColourTableBlue[grey] |
                              zdColourTableAlpha[100];
      const float x0 = -1000.0f + 100.0f * float(column), z0 = -1000.0f + 100.0f * float(row);
      ZVertex v[4] = {};
      // The corners zigzag, as a strip needs: the first three make one triangle and the last three
      // the other half of the square.
      const float xs[4] = {x0, x0, x0 + 100.0f, x0 + 100.0f};
      const float zs[4] = {z0, z0 + 100.0f, z0, z0 + 100.0f};
      for (int i = 0; i < 4; ++i) {
        v[i].x = xs[i];
        v[i].y = 0.0f;
        v[i].z = zs[i];
        v[i].diffuse = colour;
      }
      zdDrawPrimitive(ZPRIM_TRISTRIP, v, 4, ZFVF_VERTEX);
    }
  }
  zdPopRenderState(ZRENDERSTATE_BLENDMODE);
  zdPopRenderState(ZRENDERSTATE_ALPHABLEND);
}

void ObjectViewerGameState::DrawAnimInfo() {
  if (actor == nullptr || TheDebug == nullptr) return;
  const int32_t count = int32_t(actor->instance->segmentCount);
  char text[160];
  // Segments carry only their name hash, so the number is shown.
  const char* name = nullptr;
  if (name != nullptr)
    std::snprintf(text, sizeof text, "Anim name '%s'  [%d/%d]", name, animationIndex, count);
  else
    std::snprintf(text, sizeof text, "Anim num %d  [%d/%d]", animationIndex, animationIndex, count);
  TheDebug->Print(-220.0f, 200.0f, text, 200, 200, 200, nullptr);
  std::snprintf(text, sizeof text, "Anim speed %d%%", int32_t(animationSpeed * 100.0f));
  TheDebug->Print(-220.0f, 180.0f, text, 200, 200, 200, nullptr);
}

void ObjectViewerGameState::RenderScene() {
  if (showFloor) DrawFloor();
  DrawAnimInfo();
  if (actor == nullptr || actor->instance->model == nullptr) return;
  zdSetTexture(0, nullptr);
  if (!ViewerDrawsModel(*actor->instance->model)) {
    actor->UpdateTransform();
    return;
  }
  if (!showTextures) {
    zdPushRenderState(ZRENDERSTATE_STAGEENABLE, 0, 0);
    GameState::RenderScene();
    zdPopRenderState(ZRENDERSTATE_STAGEENABLE);
  } else {
    GameState::RenderScene();
  }
}

void ObjectViewerGameState::BuildDebugMenu() {
  GameState::BuildDebugMenu();
  CDebugMenuGui* gui = TheDebugMenuGui;
  if (gui == nullptr) return;
  gui->CreateMenu(kMenu, &ObjectViewerGameState::OnMenuItem, this);
  gui->AddSubMenu(kSubMenu, nullptr);
  gui->AddItem("Reset Actor List", 0, kMenu, kSubMenu, false, true, -1);
  gui->AddSeparator(kSubMenu);
  gui->AddSubMenu("Num Lights", kSubMenu);
  static const char* const kLights[7] = {"0 lights", "1 lights", "2 lights", "3 lights",
                                         "4 lights", "5 lights", "6 lights"};
  for (int32_t i = 0; i < 7; ++i) gui->AddItem(kLights[i], 1 + i, kMenu, "Num Lights", false, true, -1);
  // These items are given the address of a field. Textures and floor are read at each draw and
  // need no handling, while id 9 has to be passed on to the actor by HandleMenuItem.
  gui->AddTextItem("Show Textures", 8, kMenu, kSubMenu, &showTextures);
  gui->AddTextItem("Use Motion Bone", 9, kMenu, kSubMenu, &useMotionBone);
  gui->AddTextItem("Show Floor", 10, kMenu, kSubMenu, &showFloor);
  gui->AddTextItem("Draw Shadow", 11, kMenu, kSubMenu, &drawShadow);
  gui->AddSeparator(kSubMenu);
  // The id follows the list index, not the item's place in the menu: if entry 2 has no name, entry
  // 3 still gets id 15.
  for (int32_t i = 0; i < actorCount; ++i)
    if (actorList[i].fileName[0] != 0)
      gui->AddItem(actorList[i].fileName, kFirstActorItem + i, kMenu, kSubMenu, false, true, -1);
}

int32_t ObjectViewerGameState::OnMenuItem(ZGuiItem* item, void* owner) {
  if (item == nullptr || owner == nullptr) return 0;
  return static_cast<ObjectViewerGameState*>(owner)->HandleMenuItem(item->data);
}

// Returns 1 for an actor load or a list reset and 0 otherwise. An id beyond the list is dropped by
// LoadActor's range check.
int32_t ObjectViewerGameState::HandleMenuItem(int32_t id) {
  if (id >= kFirstActorItem) {
    LoadActor(id - kFirstActorItem);
    return 1;
  }
  if (id == 0) {
    BuildActorList();
    if (TheDebugMenuGui != nullptr) TheDebugMenuGui->RequestRebuild();
    return 1;
  }
  if (id >= 1 && id <= 7) SetLightCount(id - 1);
  if (id == 9 && actor != nullptr) {
    if (useMotionBone)
      actor->flags |= kMotionBoneFlag;
    else
      actor->flags &= ~kMotionBoneFlag;
  }
  return 0;
}

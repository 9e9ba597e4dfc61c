// Shared handling of glass panes; see glasspanes.h.
#include "game/entities/glasspanes.h"

#include "engine/collision/zcollision.h"
#include "engine/display/renderstate.h"
#include "engine/kernel/zfiles.h"
#include "game/entities/props.h"
#include "game/shell/package.h"
#include "game/shell/resourceactor.h"
#include "game/world/collisionvolume.h"

#include <algorithm>

// Follows the chain from instance to actor, package and handle; a null at any link ends it with 0.
uint32_t ModelPackageId(const ZActorInstance* instance) {
  const ResourceActor* actor = ResourceActor::FromInstance(instance);
  const CPackage* package = actor != nullptr ? actor->GetPackage() : nullptr;
  return package != nullptr && package->handle != nullptr ? zkGetPackageID(package->handle) : 0;
}

// Each pane writes at most one contact, so with a capacity of 4 the search ends at the fourth pane
// met. Contacts come in pane order, not sorted by distance, and triangleB is overwritten with the
// pane's index.
int32_t CollidePanesRay(const std::vector<GlassSystem*>& panes, const ZVector& start, const ZVector& vector,
                        ZContact* contacts, int32_t capacity) {
  int32_t found = 0;
  for (size_t i = 0; i < panes.size() && found < capacity; ++i) {
    // UpdatePanes nulls the slot of a finished pane instead of erasing it, so the indices of the
    // other panes stay valid.
    if (panes[i] == nullptr) continue;
    if (panes[i]->SegmentTest(start, vector, ZCOLLIDE_TIME | ZCOLLIDE_POINT | ZCOLLIDE_NORMAL, &contacts[found]) > 0)
      contacts[found++].triangleB = int32_t(i);
  }
  return found;
}

int32_t CollidePanesSweep(const std::vector<GlassSystem*>& panes, const ZVector& start, const ZVector& movement,
                          float radius, ZContact* contacts, int32_t capacity) {
  int32_t found = 0;
  for (size_t i = 0; i < panes.size() && found < capacity; ++i) {
    if (panes[i] == nullptr) continue;
    if (panes[i]->SweptSphereTest(start, radius, movement, ZCOLLIDE_TIME | ZCOLLIDE_POINT | ZCOLLIDE_NORMAL,
                                  &contacts[found]) > 0)
      contacts[found++].triangleB = int32_t(i);
  }
  return found;
}

// The states are popped in reverse order of the pushes. With depth writes off, a pane does not
// hide what is drawn behind it later.
void RenderPanes(const std::vector<GlassSystem*>& panes) {
  zdPushRenderState(ZRENDERSTATE_ALPHABLEND, 1, 0);
  zdPushRenderState(ZRENDERSTATE_DEPTHWRITE, 0, 0);
  zdPushRenderState(ZRENDERSTATE_TEXTUREWRAP, 3, 0);
  zdPushRenderState(ZRENDERSTATE_CULLMODE, 0, 0);
  for (GlassSystem* p : panes)
    if (p != nullptr) p->Render();
  zdPopRenderState(ZRENDERSTATE_CULLMODE);
  zdPopRenderState(ZRENDERSTATE_TEXTUREWRAP);
  zdPopRenderState(ZRENDERSTATE_DEPTHWRITE);
  zdPopRenderState(ZRENDERSTATE_ALPHABLEND);
}

bool UpdatePanes(std::vector<GlassSystem*>& panes) {
  bool inView = false;
  // Taken by reference to the pointer, so that the slot itself can be nulled after the delete.
  for (GlassSystem*& p : panes) {
    if (p == nullptr) continue;
    if (p->Update()) inView = true;
    if (!p->active) {
      delete p;
      p = nullptr;
    }
  }
  return inView;
}

void BlowOutPanes(const std::vector<GlassSystem*>& panes, std::vector<GlassPaneRecord>& records, const ZVector& from) {
  for (GlassSystem* p : panes) {
    if (p == nullptr || p->broken) continue;
    ZVector d{p->centre.x - from.x, p->centre.y - from.y, p->centre.z - from.z, 0.0f}, dir;
    zVectorNormalise(&dir, &d);
    p->Hit(from, dir, 20.0f, 0, 0);
    // Hit does nothing to a pane without a usable placement, so broken is checked again before the
    // record changes. The cast to size_t turns a negative index into a huge one, which fails the
    // bound.
    if (p->broken && size_t(p->paneIndex) < records.size()) records[size_t(p->paneIndex)].intact = 0;
  }
}

void ReplayPaneCracks(const std::vector<GlassSystem*>& panes, const std::vector<GlassPaneRecord>& records) {
  const ZVector none{0, 0, 0, 0};
  for (GlassSystem* p : panes) {
    // The allowDecals check matters: without decals Hit would skip its crack branch and go on to
    // break the pane. The panes should be freshly built, since one that already has two cracks
    // would break too.
    if (p == nullptr || !p->allowDecals || size_t(p->paneIndex) >= records.size()) continue;
    const GlassPaneRecord& r = records[size_t(p->paneIndex)];
    for (int k = 0; k < r.crackCount && k < 2; ++k) p->Hit(r.crackPoint[k], none, 0.0f, 1, 1);
  }
}

void RecordPaneCrack(GlassPaneRecord* record, const ZVector& point) {
  // crackCount is also the index of the next free slot, so at 2 the array is full and later points
  // are dropped.
  if (record == nullptr || record->crackCount >= 2) return;
  record->crackPoint[record->crackCount] = point;
  record->crackPoint[record->crackCount].w = 1.0f;
  ++record->crackCount;
}

CollisionVolume* PlaceGlassVolume(CollisionEntity* owner, CollisionVolume* volume, const float mn[3],
                                  const float mx[3]) {
  const auto& all = owner->allVolumes;
  // The old pointer is only compared with the owner's list and not followed until it is found
  // there, because the volume may already be gone.
  if (volume == nullptr || std::find(all.begin(), all.end(), volume) == all.end()) {
    volume = new CollisionVolume;
    owner->AddVolume(volume, true, true);
  }
  volume->shapeKind = CVS_CUSTOM;
  volume->geometryKind = -1;
  volume->customOwner = owner;
  for (int k = 0; k < 3; ++k) volume->worldMin[k] = mn[k], volume->worldMax[k] = mx[k];
  return volume;
}

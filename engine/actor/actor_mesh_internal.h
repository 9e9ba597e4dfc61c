// Shared internals of mesh drawing, shadow volumes and sets.
#pragma once

#include "engine/actor/actor_image.h"
#include "engine/actor/zactor.h"
#include "engine/display/displaystate.h"

struct ZVertexBuffer;

enum : uint32_t { ZACTORFLAG_DRAWCLASS1 = 0x20 };

// The model image a mesh block lies in (the block keeps its node's offset).
inline void zaSetMeshOwner(ZActorMesh* mesh, const ZActor* model) {
  mesh->nodeOffset = uint32_t(reinterpret_cast<uintptr_t>(mesh) - 0x70 - reinterpret_cast<uintptr_t>(model));
}
inline ZActor* zaMeshOwner(const ZActorMesh* mesh) {
  return reinterpret_cast<ZActor*>(reinterpret_cast<uintptr_t>(mesh) - 0x70 - mesh->nodeOffset);
}

// The render-mode texture rows of the soft-skin paths: set stage 0, set
// stage 1, skip shell runs.
const int32_t* zaRenderModeRow(int mode);

// Stage-1 set-up and tear-down around an instance drawn with a global alpha
// below 256 (meshes and sets).
void zaBeginGlobalAlphaStages();
void zaEndGlobalAlphaStages();

// Stage-0 addressing from a run's wrap flags, sent only on change; `last`
// holds the two values last sent (start at -1).
void zaSetRunAddressing(uint8_t flags, int32_t* last);

// Skins `count` vertices of a soft skin's run on the processor (positions
// and normals from the bind-pose copy, six floats a vertex, blended over the
// run's bones by `weights` weights; the normals normalised).
void zaSkinSoftVertices(ZSkinnedVertex* out, const float* copy, uint32_t count, const ZSkinRun& run,
                        const float (*skinning)[3][4], uint32_t weights);
// Tests: at most this many vertices side by side (4, or 0 for the widest
// the processor has).
void zaSetSoftSkinLanesForTest(uint32_t lanes);

// A stored ARGB colour in the display's colour form (the colour tables).
inline uint32_t zaDisplayColour(uint32_t c) {
  return zdColourTableRed[(c >> 16) & 255] | zdColourTableGreen[(c >> 8) & 255] | zdColourTableAlpha[c >> 24] |
         zdColourTableBlue[c & 255];
}

// The set load after the file is read: the image checked (a damaged one
// logged and refused with null) and prepared for drawing in place.
ZSet* zaPrepareSet(void* image, uint32_t size, uint32_t packageId, uint32_t nameCRC);

// Binding textures to the two stages: the four texture-set routines, which
// differ only in the stage-0 operations they set, and projective texturing.
#include "engine/display/devseam.h"
#include "engine/display/renderstate.h"
#include "engine/display/texture.h"

using namespace zdev;

namespace {

// What a routine does to stage 0: the colour operation when a texture is set
// and when the stage is cleared (0: unchanged), and whether it sets the alpha
// operation to the doubled blend while the doubled-alpha flag is on.
struct BindOps {
  // Sent to the device only on the step from an empty stage to a textured one, or on a forced
  // bind; swapping one texture for another leaves it alone.
  uint32_t setColourOp;
  uint32_t clearColourOp;
  bool doubledAlpha;
};

// Both operations are 0, so zBindTexture leaves the stage-0 states as other code set them.
constexpr BindOps kPlain = {0, 0, false};
constexpr BindOps kModulateOrDiffuse = {TOP_MODULATE, TOP_SELECTARG2, false};
constexpr BindOps kModulate2X = {TOP_MODULATE2X, TOP_MODULATE, true};
constexpr BindOps kModulate2XOrDiffuse = {TOP_MODULATE2X, TOP_SELECTARG2, true};

void stageOps(uint32_t colourOp, bool doubledAlpha) {
  if (colourOp) link().SetTextureStageState(0, TSS_COLOROP, colourOp);
  if (doubledAlpha && zdRenderState.doubledAlpha)
    link().SetTextureStageState(0, TSS_ALPHAOP, TOP_MODULATE2X);
}

// The callback runs while stageTextures still names the old record, so it can look its own binding
// up; the entry is cleared only afterwards.
int32_t unbind(int32_t stage, const BindOps& ops) {
  ZTexture* bound = zdRenderState.stageTextures[stage];
  link().SetTexture(uint32_t(stage), nullptr);
  if (stage == 0) stageOps(ops.clearColourOp, ops.doubledAlpha);
  if (bound && bound->unbindCallback) bound->unbindCallback(bound, stage, bound->unbindData);
  zdRenderState.stageTextures[stage] = nullptr;
  return 1;
}

// The core of all four routines. With force the stage counts as empty, so the texture and the
// stage-0 operations are sent again even when the same record is bound; the old record's unbind
// callback is then run only if the new one is null.
int32_t bind(int32_t stage, ZTexture* t, int32_t force, const BindOps& ops) {
  if (stage < 0 || stage > 1) return 1;
  ZTexture* previous = zdRenderState.stageTextures[stage];
  if (force) {
    if (!t) return unbind(stage, ops);
    previous = nullptr;
  }
  // A record whose currentTexture is null, as after a display stop, is handled like a null one and
  // falls through to the clearing code below.
  if (t && t->currentTexture) {
    if (stage == 0 && !previous) stageOps(ops.setColourOp, ops.doubledAlpha);
    // A repeated bind costs no device call and runs no callbacks, unless the pixels or the frame
    // changed since the last one.
    if (previous == t && !t->changed) return 1;
    t->changed = 0;
    link().SetTexture(uint32_t(stage), t->currentTexture);
    if (previous && previous->unbindCallback)
      previous->unbindCallback(previous, stage, previous->unbindData);
    zdRenderState.stageTextures[stage] = t;
    if (t->bindCallback) t->bindCallback(t, stage, t->bindData);
    return 1;
  }
  if (!previous) {
    zdRenderState.stageTextures[stage] = nullptr;
    return 1;
  }
  return unbind(stage, ops);
}

}  // namespace

int32_t zBindTexture(int32_t stage, ZTexture* t, int32_t force) {
  return bind(stage, t, force, kPlain);
}
int32_t zBindTextureModulateOrDiffuse(int32_t stage, ZTexture* t, int32_t force) {
  return bind(stage, t, force, kModulateOrDiffuse);
}
int32_t zBindTextureModulate2X(int32_t stage, ZTexture* t, int32_t force) {
  return bind(stage, t, force, kModulate2X);
}
int32_t zBindTextureModulate2XOrDiffuse(int32_t stage, ZTexture* t, int32_t force) {
  return bind(stage, t, force, kModulate2XOrDiffuse);
}

// The value 1 must be tested first: it is a marker, not an address, and it gives 1 even for a
// disabled stage.
int32_t zdSetTexture(int32_t stage, ZTexture* t) {
  if (t == reinterpret_cast<ZTexture*>(1)) return 1;
  if (stage < 0 || stage > 1 || !zdRenderState.stageEnables[stage]) return 0;
  return zdTextureSetRoutine(stage, t, 0);
}

int32_t zdSetTextureCoordinateSource(int32_t stage, int32_t source) {
  if (source != 8) return 0;
  link().SetTextureStageState(uint32_t(stage), TSS_TEXCOORDINDEX,
                              TSS_TCI_CAMERASPACEPOSITION | uint32_t(stage));
  return 1;
}

// The matrix receives camera-space positions. The device divides by the third coordinate it
// yields, so a result of (2, 4, 8) looks up (0.25, 0.5).
void zdSetTextureProjection(int32_t stage, const float* matrix16) {
  link().SetTransform(TS_TEXTURE0 + uint32_t(stage), matrix16);
  link().SetTextureStageState(uint32_t(stage), TSS_TEXTURETRANSFORMFLAGS, TTFF_COUNT3 | TTFF_PROJECTED);
  link().SetTextureStageState(uint32_t(stage), TSS_TEXCOORDINDEX, TSS_TCI_CAMERASPACEPOSITION);
}

void zdClearTextureProjection(int32_t stage) {
  static const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  link().SetTransform(TS_TEXTURE0 + uint32_t(stage), kIdentity);
  link().SetTextureStageState(uint32_t(stage), TSS_TEXTURETRANSFORMFLAGS, TTFF_DISABLE);
  link().SetTextureStageState(uint32_t(stage), TSS_TEXCOORDINDEX, uint32_t(stage));
}

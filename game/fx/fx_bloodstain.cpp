/*
 * Draws one flat textured quad at a point read once from the transform, so the stain does not
 * follow later movement. Update rewrites the size, growth and alpha among the effect's values, and
 * Draw reads them back from there.
 */
#include "game/fx/fx_bloodstain.h"

#include <cstring>

#include "engine/display/renderstate.h"
#include "engine/display/texture.h"
#include "engine/display/view.h"
#include "engine/kernel/zkernel.h"
#include "game/fx/fxdraw.h"

namespace {
// Copies the float's bits into the integer slot unconverted, as ValueFloat expects to find them.
void SetValue(uint32_t* values, int i, float f) { std::memcpy(&values[i], &f, 4); }
}  // namespace

CFxBloodStain::CFxBloodStain(EffectDefinition* def, CEffectTransform* source, float life)
    : CEffect(def, source, life, 0, 0) {
  texture = AcquireEffectTexture(values[0]);
  // If the source cannot give a position, the origin from the member initialiser remains.
  if (transform != nullptr) transform->GetPosition(&position);
  position.w = 1.0f;
}

CFxBloodStain::~CFxBloodStain() { ReleaseEffectTexture(texture); }

bool CFxBloodStain::Update(float) {
  // The size grows before the step shrinks. A growth of 0.1 adds 0.1, 0.06 and 0.02, then nothing:
  // 0.18 in all.
  SetValue(values, 1, ValueFloat(1) + ValueFloat(2));
  const float growth = ValueFloat(2) - 0.04f;
  SetValue(values, 2, growth > 0.0f ? growth : 0.0f);
  // Alpha stops at 0; from 1 that takes 34 updates. The effect still reports itself alive
  // afterwards.
  const float alpha = ValueFloat(6) - 0.03f;
  SetValue(values, 6, alpha > 0.0f ? alpha : 0.0f);
  return true;
}

void CFxBloodStain::Draw() {
  zdPushProjectionMode(1);
  // Without depth writes the flat quad cannot hide what is drawn after it.
  zdPushRenderState(ZRENDERSTATE_DEPTHWRITE, 0, 0);
  zdPushRenderState(ZRENDERSTATE_ALPHABLEND, 1, 0);
  zdPushRenderState(ZRENDERSTATE_BLENDMODE, 1, 0);
  zdSetWorldMatrixIdentity();
  zdSetTexture(0, EffectTexture(texture));
  const float h = ValueFloat(1), x = position.x, y = position.y, z = position.z;
  const float corners[4][3] = {{x - h, y, z - h}, {x + h, y, z - h}, {x - h, y, z + h}, {x + h, y, z + h}};
  static constexpr float kUV[4][2] = {{0, 0}, {0, 1}, {1, 0}, {1, 1}};
  ZVertex v[4] = {};
  SetQuadPositions(v, corners);
  SetQuadSurface(v, PackEffectColourUnit(ValueFloat(3), ValueFloat(4), ValueFloat(5), ValueFloat(6)), kUV);
  zdDrawPrimitiveLit(ZPRIM_TRISTRIP, v, 4);
  zdSetTexture(0, nullptr);
  zdPopRenderState(ZRENDERSTATE_BLENDMODE);
  zdPopRenderState(ZRENDERSTATE_ALPHABLEND);
  zdPopRenderState(ZRENDERSTATE_DEPTHWRITE);
  zdPopProjectionMode();
}

CEffect* MakeBloodStain(EffectDefinition* definition, CEffectTransform* transform, float lifetime,
                        const uint32_t*) {
  if (transform == nullptr) {
    zkPrintf("CFxBloodStain: *** WARNING *** effect \"%s\" started without a place; not made\n", definition->name);
    return nullptr;
  }
  return new CFxBloodStain(definition, transform, lifetime);
}

/*
 * Runs a four-state cycle in which one phase counter climbs from 0 to 1 and its end moves the
 * glint on to the next state. Update turns the phase into an intensity and draws new random values
 * at the changes of state. Draw uses that intensity for both the brightness and the size of two
 * additive-style sprites.
 */
#include "game/fx/fx_glint.h"

#include "engine/display/renderstate.h"
#include "engine/display/sprite.h"
#include "engine/display/view.h"
#include "engine/kernel/zkernel.h"
#include "game/fx/fxdraw.h"
#include "game/shell/gamesettings.h"

namespace {
constexpr float kTwoPi = 6.2831855f;
float UnitDraw() { return float(zRandom()) / 32767.0f; }
}  // namespace

CFxGlint::CFxGlint(EffectDefinition* def, CEffectTransform* source, float life)
    : CEffect(def, source, life, EFFECTFLAG_SHUTDOWN, 0) {
  texture = AcquireEffectTexture(values[0]);
  const float wait = ValueFloat(1);
  // Between 20 and 100 percent of the value: 0.05 with a draw of 0.5 gives 0.03, which at a
  // FrameFactor of 1 fills the phase in 34 updates.
  phaseRate = wait * 0.2f + wait * 0.8f * UnitDraw();
}

CFxGlint::~CFxGlint() { ReleaseEffectTexture(texture); }

bool CFxGlint::Update(float dt) {
  phase += FrameFactor * phaseRate;
  // Capped so that an intensity taken from the phase cannot pass 1 or fall below 0.
  if (phase > 1.0f) phase = 1.0f;
  const float spin = ValueFloat(5);
  switch (glintState) {
    case GLINT_WAITING:
      if (phase >= 1.0f) {
        phase = 0.0f;
        glintState = GLINT_RISING;
        phaseRate = ValueFloat(3);
        intensity = 0.0f;
        size = ValueFloat(4) * 0.8f + ValueFloat(4) * 0.2f * UnitDraw();
        // Every twinkle gets a new place: a distance of 2 plus a share of value 7, turned about y
        // so that it stays level with the point. Value 7 at 3 with a draw of 0.5 gives 3.5.
        ZVector v{0.0f, 0.0f, UnitDraw() * ValueFloat(7) + 2.0f, 0.0f};
        zVectorRotateYInPlace(&v, UnitDraw() * kTwoPi);
        offset[0] = v.x, offset[1] = v.y, offset[2] = v.z;
        angle = UnitDraw() * kTwoPi;
      }
      break;
    case GLINT_RISING:
      // Set before the phase is reset, so the last rising update leaves it at exactly 1; holding
      // does not touch it and stays at full strength.
      intensity = phase;
      angle += FrameFactor * spin;
      if (phase >= 1.0f) {
        glintState = GLINT_HOLDING;
        phase = 0.0f;
        phaseRate = ValueFloat(2) * 0.2f + ValueFloat(2) * 0.8f * UnitDraw();
      }
      break;
    case GLINT_HOLDING:
      angle += FrameFactor * spin;
      if (phase >= 1.0f) {
        phaseRate = ValueFloat(3);
        phase = 0.0f;
        glintState = GLINT_FADING;
      }
      break;
    default:
      // Mirrors the rise and reaches 0 on the update that returns to waiting.
      intensity = 1.0f - phase;
      angle += FrameFactor * spin;
      if (phase >= 1.0f) {
        phase = 0.0f;
        glintState = GLINT_WAITING;
        phaseRate = ValueFloat(1) * 0.2f + ValueFloat(1) * 0.8f * UnitDraw();
      }
      break;
  }
  // Shut down (or past its lifetime), a glint ends while it is dark rather
  // than twinkling on in its slot for ever.
  if (state == EFFECTSTATE_SHUTDOWN && glintState == GLINT_WAITING) state = EFFECTSTATE_DEATH;
  return CEffect::Update(dt);
}

void CFxGlint::Draw() {
  if (glintState == GLINT_WAITING) return;
  // Halfway up, a size of 10 is drawn at 5 with a grey of 32.
  const int32_t grey = int32_t(intensity * 64.0f);
  const float s = size * intensity;
  ZVector point{0, 0, 0, 1};
  if (transform != nullptr && !transform->GetPosition(&point)) point = ZVector{0, 0, 0, 1};
  point.x += offset[0], point.y += offset[1], point.z += offset[2];
  point.w = 1.0f;
  zdPushRenderState(ZRENDERSTATE_ALPHABLEND, 1, 0);
  zdPushRenderState(ZRENDERSTATE_DEPTHWRITE, 0, 0);
  zdPushRenderState(ZRENDERSTATE_BLENDMODE, 1, 0);
  zdSetWorldMatrixIdentity();
  ZTexture* t = EffectTexture(texture);
  zdDrawSprite(&point, s, s, angle, t, 0, 0, grey, grey, grey, 127, nullptr, 0.0f);
  // The halo is three times as wide at a quarter of the grey, and turns the opposite way.
  zdDrawSprite(&point, 3.0f * s, 3.0f * s, -angle, t, 0, 0, grey / 4, grey / 4, grey / 4, 127, nullptr, 0.0f);
  // States are popped in the reverse order of the pushes.
  zdPopRenderState(ZRENDERSTATE_BLENDMODE);
  zdPopRenderState(ZRENDERSTATE_DEPTHWRITE);
  zdPopRenderState(ZRENDERSTATE_ALPHABLEND);
}

// Without a transform the glint twinkles at the origin.
CEffect* MakeGlint(EffectDefinition* definition, CEffectTransform* transform, float lifetime, const uint32_t*) {
  return new CFxGlint(definition, transform, lifetime);
}

// The shader fragments: the pieces of vs.1.1 text the generator joins into a
// shader, and what each loads into its constant registers and sets on the
// device around the draw.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "engine/actor/shader_internal.h"
#include "engine/display/devseam.h"
#include "engine/display/zdisplay.h"
#include "engine/kernel/zkernel.h"
#include "engine/kernel/zmaths.h"

using namespace gfx;

namespace {

// Turns text templates into vertex shader code and feeds the constants and device states that the
// code relies on. AppendFragment enters a fragment in a shader entry through zAddShaderFragment,
// which reserves its run of constant registers, and then expands the template with those register
// numbers. SetConstants later loads the same registers from firstRegister on, so the %cN in a text
// and the offsets used there must agree. SetStates and RestoreStates are a pair around the draw.
// Light counters, the saved view and the overflow mark are shared through zShaderSelector.
constexpr int kMaxOperands = 8;

// ---- helpers ---------------------------------------------------------------

// A vector through the inverse instance matrix made valid by the selection.
ZVector xform(const ZActorInstance* instance, float x, float y, float z, float w) {
  // A w of 1 takes in the matrix's translation, as a position needs; a w of 0 leaves it out, as a
  // direction needs.
  const ZVector v = {x, y, z, w};
  ZVector out;
  zMatrixTransformVector4(&out, &instance->inverseWorld, &v);
  return out;
}

ZVector normalised3(const ZVector& v) {
  ZVector out;
  zVectorNormalise(&out, &v);
  return out;
}

float globalAlpha() { return float(zaGetGlobalAlpha()) / 255.0f; }

void set4(int reg, float x, float y, float z, float w) {
  const float c[4] = {x, y, z, w};
  zSetShaderConstants(reg, c, 1);
}

void stageState(uint32_t stage, uint32_t state, uint32_t value) {
  zdev::link().SetTextureStageState(stage, state, value);
}

// The n-th enabled light of a type, in ring order; null past the last.
const ZLight* nthLight(int32_t type, int n) {
  // The count drops only on lights of the wanted type, since the type is tested first. With point,
  // directional, point in the ring, n = 1 for point lights finds the third.
  for (ZLight* l = zaFirstLight(1); l; l = zaNextLight(l))
    if (l->type == type && n-- == 0) return l;
  return nullptr;
}

// The cast is unchecked: the instance must hold, for this pass, a parameter of the very type the
// fragment reads.
template <typename T>
const T* passParameter(const ZShaderFragmentContext* c) {
  return static_cast<const T*>(c->instance->renderParameter[c->pass]);
}

// ---- the fragments -----------------------------------------------------------

class RampLightFragment : public CZShaderFragment {
 public:
  // The dot product of normal and light direction, floored at v5.z, becomes the horizontal texture
  // coordinate, and the constant's w the vertical one. The shading is thus a lookup along one row
  // of the ramp texture.
  RampLightFragment()
      : CZShaderFragment(0, 1, "dp3 r11.w, %c0, r2\nmax oT1.x, v5.z, r11.w\nmov oT1.y, %c0.w\n") {}
  void SetConstants(const ZShaderFragmentContext* c) override {
    const auto* p = passParameter<ZShaderRampParameter>(c);
    const ZVector& d = p->light->vector;
    // The light vector is transformed as a point and the transformed origin taken off, which
    // cancels the translation and leaves a direction in the instance's space.
    const ZVector a = xform(c->instance, d.x, d.y, d.z, 1.0f);
    const ZVector o = xform(c->instance, 0, 0, 0, 1.0f);
    ZVector v = {a.x - o.x, a.y - o.y, a.z - o.z, 0};
    const float length = zFastSqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    // A zero vector stays zero instead of being divided by its length.
    const float inv = length > 0 ? 1.0f / length : 0.0f;
    float row = 0;
    if (p->texture && p->texture->height) {
      const float h = 1.0f / float(p->texture->height);
      // Aims at the middle of the row so that point sampling cannot slip into a neighbour. Row 2
      // of a texture 8 high gives 2 * 0.125 + 0.0625 = 0.3125.
      row = float(p->row) * h + 0.5f * h;
    }
    set4(c->firstRegister, v.x * inv, v.y * inv, v.z * inv, row);
  }
  void SetStates(const ZShaderFragmentContext* c) override {
    const auto* p = passParameter<ZShaderRampParameter>(c);
    // Clamping keeps a coordinate of 1 at the bright end instead of wrapping it to the start, and
    // point sampling keeps the steps of the ramp hard.
    stageState(1, TSS_ADDRESSU, TADDRESS_CLAMP);
    stageState(1, TSS_MIPFILTER, TEXF_NONE);
    stageState(1, TSS_MAGFILTER, TEXF_POINT);
    stageState(1, TSS_MINFILTER, TEXF_POINT);
    zdSetTexture(1, p->texture);
    // Cleared only once the ramp is bound, because a disabled stage refuses texture changes; from
    // here until RestoreStates the ramp stays in place.
    zdRenderState.stageEnables[1] = 0;
    zdLockRenderState(ZRENDERSTATE_TEXTUREWRAP);
    stageState(1, TSS_COLOROP, TOP_MODULATE);
    stageState(1, TSS_COLORARG1, TA_TEXTURE);
    stageState(1, TSS_COLORARG2, TA_CURRENT);
  }
  void RestoreStates(const ZShaderFragmentContext*) override {
    zdUnlockRenderState(ZRENDERSTATE_TEXTUREWRAP);
    // The stage is enabled again before its texture is taken off: a disabled
    // stage refuses texture changes, which would leave the ramp bound.
    zdRenderState.stageEnables[1] = 1;
    zdSetTexture(1, nullptr);
    stageState(1, TSS_ADDRESSU, TADDRESS_WRAP);
    stageState(1, TSS_COLOROP, TOP_DISABLE);
    stageState(1, TSS_MAGFILTER, TEXF_LINEAR);
    stageState(1, TSS_MINFILTER, TEXF_LINEAR);
  }
};

// The two shells push the surface out along the normal and draw it with
// front faces culled the other way.
class ShellFragmentBase : public CZShaderFragment {
 public:
  using CZShaderFragment::CZShaderFragment;
  void SetStates(const ZShaderFragmentContext*) override {
    savedCullMode = zdGetRenderState(ZRENDERSTATE_CULLMODE, nullptr);
    zdSetRenderState(ZRENDERSTATE_CULLMODE, 2, 0);
  }
  void RestoreStates(const ZShaderFragmentContext*) override {
    zdSetRenderState(ZRENDERSTATE_CULLMODE, savedCullMode, 0);
  }
  // Kept in the fragment object itself, so SetStates and RestoreStates must alternate. A second
  // SetStates in between would save the shell's own mode over the one to return to.
  uint32_t savedCullMode = 0;
};

class ShellColourFragment : public ShellFragmentBase {
 public:
  // The second register carries the push distance in w; mad moves the position in r0 along the
  // normal in r2 by that much, so the fragment has to come before the position is output.
  ShellColourFragment() : ShellFragmentBase(0, 2, "mov oD0, %c0\nmad r0.xyz, r2, %c1.w, r0\n") {}
  void SetConstants(const ZShaderFragmentContext* c) override {
    const auto* p = passParameter<ZShaderShellParameter>(c);
    set4(c->firstRegister, p->red / 255.0f, p->green / 255.0f, p->blue / 255.0f,
         p->alpha / 255.0f * globalAlpha());
    set4(c->firstRegister + 1, 0, 0, 0, p->push);
  }
};

class ShellVertexColourFragment : public ShellFragmentBase {
 public:
  ShellVertexColourFragment()
      : ShellFragmentBase(0, 2,
                          "mul oD0.xyz, %c0.xyz, v4.xyz\nmov oD0.w, %c0.w\nmad r0.xyz, r2, %c1.w, r0\n") {}
  void SetConstants(const ZShaderFragmentContext* c) override {
    const auto* p = passParameter<ZShaderShellVertexParameter>(c);
    // With doubledBlend set the vertex colour is scaled by two, so a channel of 0.5 leaves the
    // shader as 1.0.
    const float s = zdDisplayState.doubledBlend ? 2.0f : 1.0f;
    set4(c->firstRegister, s, s, s, p->alpha / 255.0f * globalAlpha());
    set4(c->firstRegister + 1, 0, 0, 0, p->push);
  }
};

class RimFadeFragment : public CZShaderFragment {
 public:
  // Alpha is multiplied by the dot product of the normal and the direction to the eye, so it is
  // full where the surface faces the eye and fades towards the edges. One register serves twice:
  // dp3 reads only its xyz as the direction, and mad takes its w as the push.
  RimFadeFragment()
      : CZShaderFragment(0, 2,
                         "dp3 r11.w, r2, %c1\nmov oD0, %c0\nmul oD0.w, %c0.w, r11.w\nmad r0.xyz, r2, %c1.w, r0\n") {}
  void SetConstants(const ZShaderFragmentContext* c) override {
    const auto* p = passParameter<ZShaderShellParameter>(c);
    set4(c->firstRegister, p->red / 255.0f, p->green / 255.0f, p->blue / 255.0f,
         p->alpha / 255.0f * globalAlpha());
    const ZVector& cam = zdViewState.cameraPosition;
    // The direction runs from the instance's origin to the eye, so one value serves all vertices
    // of the instance.
    const ZVector e = xform(c->instance, cam.x, cam.y, cam.z, 1.0f);
    const ZVector o = xform(c->instance, 0, 0, 0, 1.0f);
    const ZVector d = normalised3({e.x - o.x, e.y - o.y, e.z - o.z, 0});
    set4(c->firstRegister + 1, d.x, d.y, d.z, p->push);
  }
  void SetStates(const ZShaderFragmentContext*) override {
    // Pushed before the lock is taken, and popped in RestoreStates after it is released, so the
    // state is never changed here under its own lock.
    zdPushRenderState(ZRENDERSTATE_ALPHABLEND, 1, 0);
    zdLockRenderState(ZRENDERSTATE_ALPHABLEND);
  }
  void RestoreStates(const ZShaderFragmentContext*) override {
    zdUnlockRenderState(ZRENDERSTATE_ALPHABLEND);
    zdPopRenderState(ZRENDERSTATE_ALPHABLEND);
  }
};

class FlatColourFragment : public CZShaderFragment {
 public:
  FlatColourFragment() : CZShaderFragment(0, 1, "mov oD0, %c0\n") {}
  // Black with an alpha of 1/255, the smallest step above zero in an eight-bit channel.
  void SetConstants(const ZShaderFragmentContext* c) override { set4(c->firstRegister, 0, 0, 0, 1.0f / 255.0f); }
};

// r11 becomes the unit vector e to the transformed vertex and r10 the unit normal n turned by %c3
// to %c5. With d their dot product, the text yields u = 0.5 + 0.5 * (e.x + n.x * d * d) and v =
// 0.5 - 0.5 * (e.y + n.y * d * d). For e and n both (0, 0, 1) that is the middle of the texture.
// It reads c92 to c94, which the position output uses as well, so those must hold the transform.
#define ZSHADER_ENVIRONMENT_TEXT                                                                    \
  "dp4 r10.x, v0, c92\ndp4 r10.y, v0, c93\ndp4 r10.z, v0, c94\ndp3 r10.w, r10, r10\nrsq r10.w, "    \
  "r10.w\nmul r11, r10, r10.w\ndp3 r10.x, v3, %c3\ndp3 r10.y, v3, %c4\ndp3 r10.z, v3, %c5\ndp3 "    \
  "r10.w, r10, r10\nrsq r10.w, r10.w\nmul r10, r10, r10.w\ndp3 r9, r10, r11\nmul r9, r9, r9\nmul " \
  "r10, r10, r9\nmul r11, r11, %c0.xy\nmul r10, r10, %c0.xy\nadd r11, r11, r10\nadd oT1.xy, r11, "  \
  "%c0.x\n"

// Reflection of the environment texture on stage 1, looked up from the view
// direction and the normal turned by the instance's rotation.
class EnvironmentFragment : public CZShaderFragment {
 public:
  EnvironmentFragment() : CZShaderFragment(0, 6, ZSHADER_ENVIRONMENT_TEXT) {}
  // For a derived fragment that lengthens the text; the six registers reserved stay the same.
  explicit EnvironmentFragment(const char* text) : CZShaderFragment(0, 6, text) {}

  void SetConstants(const ZShaderFragmentContext* c) override {
    set4(c->firstRegister, 0.5f, -0.5f, 0.0f, 1.0f);
    // Reads the view matrix that replaceView installs, so SetStates has to run before
    // SetConstants.
    loadRotationRows(c);
  }
  void SetStates(const ZShaderFragmentContext* c) override {
    auto* p = static_cast<ZShaderEnvironmentParameter*>(c->instance->renderParameter[c->pass]);
    replaceView(c);
    // Noted in the caller's record because RestoreStates reads it back to learn which stage to
    // release.
    p->stage = 1;
    zdSetTexture(1, p->texture);
    zdPushRenderState(ZRENDERSTATE_ALPHABLEND, 1, 0);
    zdPushRenderState(ZRENDERSTATE_BLENDMODE, uint32_t(p->blendMode), 0);
    // Coordinates can leave the range 0 to 1: with e and n both (1, 0, 0), u is 0.5 + 0.5 * 2 =
    // 1.5, which wraps round to 0.5.
    stageState(1, TSS_ADDRESSU, TADDRESS_WRAP);
    stageState(1, TSS_ADDRESSV, TADDRESS_WRAP);
    stageState(1, TSS_MIPFILTER, TEXF_NONE);
    stageState(1, TSS_MAGFILTER, TEXF_LINEAR);
    stageState(1, TSS_MINFILTER, TEXF_LINEAR);
    zdRenderState.stageEnables[1] = 0;
    zdLockRenderState(ZRENDERSTATE_TEXTUREWRAP);
    zdLockRenderState(ZRENDERSTATE_ALPHABLEND);
    stageBlend(p->flags);
    zdPushRenderState(ZRENDERSTATE_DEPTHTEST, 2, 0);
  }
  void RestoreStates(const ZShaderFragmentContext* c) override {
    auto* p = static_cast<ZShaderEnvironmentParameter*>(c->instance->renderParameter[c->pass]);
    // The locks taken last in SetStates come off before the pops, so that the pops act on unlocked
    // states.
    zdUnlockRenderState(ZRENDERSTATE_ALPHABLEND);
    zdUnlockRenderState(ZRENDERSTATE_TEXTUREWRAP);
    zdPopRenderState(ZRENDERSTATE_BLENDMODE);
    zdPopRenderState(ZRENDERSTATE_ALPHABLEND);
    zdPopRenderState(ZRENDERSTATE_DEPTHTEST);
    // The render-state block has two stages; the record's stage is the
    // caller's, so anything else leaves the block alone.
    const int stage = p->stage;
    if (stage == 0 || stage == 1) {
      // Enabled first, as a disabled stage would refuse to let go of its texture.
      zdRenderState.stageEnables[stage] = 1;
      zdSetTexture(stage, nullptr);
    }
    // Stage 0 keeps its operations, since disabling the first stage in Direct3D ends the whole
    // blending chain.
    if (stage != 0 && stage >= 0 && stage < int(kMaxStages)) {
      stageState(uint32_t(stage), TSS_COLOROP, TOP_DISABLE);
      stageState(uint32_t(stage), TSS_ALPHAOP, TOP_DISABLE);
      stageState(uint32_t(stage), TSS_ADDRESSU, TADDRESS_WRAP);
      stageState(uint32_t(stage), TSS_MAGFILTER, TEXF_LINEAR);
      stageState(uint32_t(stage), TSS_MINFILTER, TEXF_LINEAR);
    }
    restoreView();
  }

 protected:
  // Bit 1 wins over bit 2. Both add the texture, scaled by the current alpha, to the current
  // colour, which is why the current colour must be the first argument. They differ in the alpha
  // passed on: the texture's for bit 1, the current one for bit 2. With neither, the texture's
  // colour replaces the current one.
  virtual void stageBlend(uint32_t flags) {
    if (flags & 1) {
      stageState(1, TSS_COLOROP, TOP_MODULATEALPHA_ADDCOLOR);
      stageState(1, TSS_COLORARG1, TA_CURRENT);
      stageState(1, TSS_COLORARG2, TA_TEXTURE);
      stageState(1, TSS_ALPHAOP, TOP_SELECTARG1);
    } else if (flags & 2) {
      stageState(1, TSS_COLOROP, TOP_MODULATEALPHA_ADDCOLOR);
      stageState(1, TSS_COLORARG1, TA_CURRENT);
      stageState(1, TSS_COLORARG2, TA_TEXTURE);
      stageState(1, TSS_ALPHAOP, TOP_SELECTARG2);
    } else {
      stageState(1, TSS_COLOROP, TOP_SELECTARG1);
      stageState(1, TSS_COLORARG1, TA_TEXTURE);
      stageState(1, TSS_COLORARG2, TA_CURRENT);
      stageState(1, TSS_ALPHAOP, TOP_SELECTARG2);
    }
    stageState(1, TSS_ALPHAARG1, TA_TEXTURE);
    stageState(1, TSS_ALPHAARG2, TA_CURRENT);
  }
  // c3-c5: the first three rows of the transpose of the inverse of the view
  // matrix that SetStates put in place, i.e. the columns of the instance's
  // rotation.
  static void loadRotationRows(const ZShaderFragmentContext* c) {
    ZMatrix inverse, transposed;
    // A matrix that cannot be inverted is used as it stands, so the registers still get defined
    // values.
    if (!zMatrixInverse(&inverse, &zdViewState.deviceView)) inverse = zdViewState.deviceView;
    zMatrixTranspose(&transposed, &inverse);
    zSetShaderConstants(c->firstRegister + 3, &transposed.m[0][0], 3);
  }
  // There is a single slot for the saved view, so each call must be matched by restoreView before
  // the next, or the real view would be lost.
  static void replaceView(const ZShaderFragmentContext* c) {
    zShaderSelector.savedView = zdViewState.deviceView;
    ZMatrix rotation;
    zMatrixFromQuaternion(&rotation, &c->instance->orientation);
    ZMatrix inverse;
    if (!zMatrixInverse(&inverse, &rotation)) inverse = rotation;
    zdViewState.deviceView = inverse;
  }
  static void restoreView() { zdViewState.deviceView = zShaderSelector.savedView; }
};

class EnvironmentColourFragment : public EnvironmentFragment {
 public:
  // The two literals join into one text, whose last instruction writes the vertex colour from %c1,
  // a register the shared part does not read.
  EnvironmentColourFragment() : EnvironmentFragment(ZSHADER_ENVIRONMENT_TEXT "mov oD0, %c1\n") {}
  void SetConstants(const ZShaderFragmentContext* c) override {
    const auto* p = passParameter<ZShaderEnvironmentParameter>(c);
    set4(c->firstRegister, 0.5f, -0.5f, 0.0f, 1.0f);
    // White, with half the parameter's alpha: 200 goes in as 100 / 255, about 0.39.
    set4(c->firstRegister + 1, 1, 1, 1, float(p->alpha / 2) / 255.0f);
    loadRotationRows(c);
  }

 protected:
  // The flags have no say here; the stage gives the texture's colour and the current alpha, like
  // the last branch of the base.
  void stageBlend(uint32_t) override {
    stageState(1, TSS_COLOROP, TOP_SELECTARG1);
    stageState(1, TSS_COLORARG1, TA_TEXTURE);
    stageState(1, TSS_COLORARG2, TA_CURRENT);
    stageState(1, TSS_ALPHAOP, TOP_SELECTARG2);
    stageState(1, TSS_ALPHAARG1, TA_TEXTURE);
    stageState(1, TSS_ALPHAARG2, TA_CURRENT);
  }
};

class AmbientFragment : public CZShaderFragment {
 public:
  // Overwrites r3, the register to which the light fragments add, so it has to come before them in
  // the shader.
  AmbientFragment() : CZShaderFragment(0, 1, "mov r3, %c0\n") {}
  void SetConstants(const ZShaderFragmentContext* c) override {
    int rgb[3];
    zaGetAmbientLight(rgb);
    // 127 stands for full brightness, so 127 gives 1.0 and 255 gives about 2.0.
    set4(c->firstRegister, rgb[0] / 127.0f, rgb[1] / 127.0f, rgb[2] / 127.0f, 1.0f);
  }
};

class DirectionalLightFragment : public CZShaderFragment {
 public:
  // The w of %c1 is loaded as 0 and serves as the floor of the dot product, so a surface turned
  // away from the light gets nothing instead of a negative amount.
  DirectionalLightFragment()
      : CZShaderFragment(0, 2,
                         "dp3 r11.w, %c0, r2\nmax r11.w, %c1.w, r11.w\nmad r3.xyz, %c1.xyz, r11.www, r3.xyz\n") {}
  void SetConstants(const ZShaderFragmentContext* c) override {
    // Each directional fragment of a shader takes the next light of its type. The counter must be
    // at zero before the first one loads its constants, or lights would be passed over.
    const ZLight* l = nthLight(ZLIGHT_DIRECTIONAL, zShaderSelector.directionalCounter++);
    if (!l) return;
    const ZVector d = normalised3(xform(c->instance, l->vector.x, l->vector.y, l->vector.z, 0.0f));
    set4(c->firstRegister, d.x, d.y, d.z, 0.0f);
    set4(c->firstRegister + 1, l->red / 255.0f, l->green / 255.0f, l->blue / 255.0f, 0.0f);
  }
};

class PointLightFragment : public CZShaderFragment {
 public:
  // The vector from light to vertex is not normalised: its dot product with the reversed normal
  // holds the distance once, and dividing by the squared distance leaves cosine / distance. %c2.x
  // scales that.
  PointLightFragment()
      : CZShaderFragment(0, 3,
                         "sub r11, r0, %c0\ndp3 r11.w, r11, r11\nrcp r11.w, r11.w\ndp3 r10.w, r11, -r2\nmax "
                         "r10.w, v5.z, r10.w\nmul r10.z, r11.w, r10.w\nmul r10.z, r10.z, %c2.x\nmad r3.xyz, "
                         "%c1, r10.z, r3\n") {}
  void SetConstants(const ZShaderFragmentContext* c) override {
    const ZLight* l = nthLight(ZLIGHT_POINT, zShaderSelector.pointCounter++);
    if (!l) return;
    // A position is a point: its translation counts whatever fourth value
    // the caller left in it.
    const ZVector p = xform(c->instance, l->position.x, l->position.y, l->position.z, 1.0f);
    set4(c->firstRegister, p.x, p.y, p.z, p.w);
    set4(c->firstRegister + 1, l->red / 255.0f, l->green / 255.0f, l->blue / 255.0f, 1.0f);
    // With vector.x = 0.5 the scale is 2, so a surface facing the light at distance 4 gets 2 / 4 =
    // 0.5 of its colour. vector.x must not be 0.
    set4(c->firstRegister + 2, 1.0f / l->vector.x, 0, 0, 1.0f);
  }
};

class SpotLightFragment : public CZShaderFragment {
 public:
  // Multiplies three factors: the place within the cone, the cosine at the surface, and %c3.y over
  // the distance. The first two are floored at %c3.w, loaded as 0, so that two negative factors
  // cannot multiply into light.
  SpotLightFragment()
      : CZShaderFragment(0, 4,
                         "sub r11, r0, %c0\ndp3 r11.w, r11, r11\nrsq r9.w, r11.w\nmul r11.xyz, r11.xyz, "
                         "r9.w\ndp3 r10.w, %c1, r11\nsub r10.w, r10.w, %c3.x\nmul r10.w, r10.w, %c3.z\nmax "
                         "r10.w, r10.w, %c3.w\ndp3 r9.z, -r11, r2\nmax r9.z, %c3.w, r9.z\nmul r10.w, r9.z, "
                         "r10.w\nmul r9.z, %c3.y, r9.w\nmul r10.w, r10.w, r9.z\nmad r3.xyz, %c2, r10.w, r3\n") {}
  void SetConstants(const ZShaderFragmentContext* c) override {
    const ZLight* l = nthLight(ZLIGHT_SPOT, zShaderSelector.spotCounter++);
    if (!l) return;
    const ZVector p = xform(c->instance, l->position.x, l->position.y, l->position.z, 1.0f);
    const ZVector& s = l->spotDirection;
    const ZVector d = normalised3(xform(c->instance, s.x, s.y, s.z, 0.0f));
    set4(c->firstRegister, p.x, p.y, p.z, p.w);
    set4(c->firstRegister + 1, d.x, d.y, d.z, 0.0f);
    set4(c->firstRegister + 2, l->red / 255.0f, l->green / 255.0f, l->blue / 255.0f, 1.0f);
    // The third value stretches the cone to run from 0 at its edge to 1 on its axis. With
    // cosHalfCone 0.5 it is 2, and a vertex at cosine 0.75 gets (0.75 - 0.5) * 2 = 0.5. The cosine
    // must stay below 1 and the attenuation must not be 0.
    set4(c->firstRegister + 3, l->cosHalfCone, 1.0f / l->attenuation, 1.0f / (1.0f - l->cosHalfCone), 0.0f);
  }
};

class FogFragment : public CZShaderFragment {
 public:
  // rsq followed by rcp turns the squared distance into the distance, as vs.1.1 has no square root
  // instruction.
  FogFragment()
      : CZShaderFragment(0, 2,
                         "sub r11, %c0, r0\ndp3 r11.w, r11, r11\nrsq r11.w, r11.w\nrcp r11.w, r11.w\nsub "
                         "r11.w, %c1.x, r11.w\nmul oFog.x, r11.w, %c1.y\n") {}
  void SetConstants(const ZShaderFragmentContext* c) override {
    const ZVector& cam = zdViewState.cameraPosition;
    const ZVector e = xform(c->instance, cam.x, cam.y, cam.z, 1.0f);
    set4(c->firstRegister, e.x, e.y, e.z, e.w);
    const float end = zdRenderState.fogEnd, start = zdRenderState.fogStart;
    // The factor is (end - distance) / (end - start): with start 100 and end 300, a vertex at 150
    // gets 150 * 0.005 = 0.75. The two must differ.
    set4(c->firstRegister + 1, end, 1.0f / (end - start), 0.0f, 1.0f);
  }
};

class ColourOutputFragment : public CZShaderFragment {
 public:
  // %0 is an operand, the register holding the finished colour, while %c0 is the constant loaded
  // below; both markers are replaced by AppendFragment.
  ColourOutputFragment() : CZShaderFragment(1, 1, "mul oD0, %0, %c0\n") {}
  explicit ColourOutputFragment(const char* text) : CZShaderFragment(1, 1, text) {}
  void SetConstants(const ZShaderFragmentContext* c) override { set4(c->firstRegister, 1, 1, 1, globalAlpha()); }
};

class OverlayColourFragment : public CZShaderFragment {
 public:
  OverlayColourFragment() : CZShaderFragment(0, 1, "mov oD0, %c0\n") {}
  void SetConstants(const ZShaderFragmentContext* c) override {
    const auto* p = passParameter<ZShaderOverlayParameter>(c);
    set4(c->firstRegister, p->red / 255.0f, p->green / 255.0f, p->blue / 255.0f, float(p->alpha / 2) / 255.0f);
  }
  // The stage follows the pass index; the render-state block has stages 0
  // and 1 only, so the third pass leaves the stages as they are.
  void SetStates(const ZShaderFragmentContext* c) override {
    zdPushRenderState(ZRENDERSTATE_DEPTHWRITE, 0, 0);
    zdPushRenderState(ZRENDERSTATE_DEPTHTEST, 1, 0);
    zdPushRenderState(ZRENDERSTATE_CULLMODE, 1, 0);
    zdPushRenderState(ZRENDERSTATE_ALPHABLEND, 1, 0);
    if (c->pass == 0 || c->pass == 1) {
      zdSetTexture(c->pass, nullptr);
      // Cleared after the texture has been taken off, since the stage accepts no change
      // afterwards; RestoreStates sets it again.
      zdRenderState.stageEnables[c->pass] = 0;
    }
  }
  void RestoreStates(const ZShaderFragmentContext* c) override {
    zdPopRenderState(ZRENDERSTATE_DEPTHWRITE);
    zdPopRenderState(ZRENDERSTATE_DEPTHTEST);
    zdPopRenderState(ZRENDERSTATE_CULLMODE);
    zdPopRenderState(ZRENDERSTATE_ALPHABLEND);
    if (c->pass == 0 || c->pass == 1) zdRenderState.stageEnables[c->pass] = 1;
  }
};

class VertexAlphaFragment : public CZShaderFragment {
 public:
  // The text holds no instruction and no constants are reserved; the fragment is there for its
  // states. Its newline still counts as one line.
  VertexAlphaFragment() : CZShaderFragment(0, 0, "\n") {}
  void SetStates(const ZShaderFragmentContext*) override {
    // Goes together with the stage's alpha operation: 0 while the vertex alpha is passed through
    // unchanged, 1 again when RestoreStates puts the doubling operation back.
    zdRenderState.doubledAlpha = 0;
    stageState(0, TSS_ALPHAOP, TOP_SELECTARG2);
    stageState(0, TSS_ALPHAARG1, TA_DIFFUSE);
    stageState(0, TSS_ALPHAARG2, TA_DIFFUSE);
  }
  void RestoreStates(const ZShaderFragmentContext*) override {
    zdRenderState.doubledAlpha = 1;
    stageState(0, TSS_ALPHAOP, TOP_MODULATE2X);
    stageState(0, TSS_ALPHAARG1, TA_TEXTURE);
    stageState(0, TSS_ALPHAARG2, TA_CURRENT);
  }
};

template <typename T, typename... A>
CZShaderFragment* make(A... args) {
  return new (__FILE__, __LINE__, 0x1002) T(args...);
}

}  // namespace

// ---- the base ----------------------------------------------------------------

CZShaderFragment::CZShaderFragment(int operands, int constants, const char* t)
    : lineCount(0), operandCount(operands), constantCount(constants), text(t) {
  // Instructions are counted by their newlines, so each one in a text must end with one. The text
  // is kept by pointer and has to outlive the fragment, as string literals do.
  for (const char* p = t; *p; ++p) lineCount += *p == '\n';
}

// Registers are packed in the order of adding: after a fragment at register 20 with 6 constants
// the next starts at 26. Returns the first register, or -1 with the entry unchanged when it is
// full.
int zAddShaderFragment(ZVertexShaderEntry* entry, CZShaderFragment* fragment) {
  const int n = entry->fragmentCount;
  if (n >= ZSHADER_FRAGMENTS) return -1;
  int first;
  if (n == 0)
    first = entry->key.boneWeights > 0 ? ZSHADER_FIRSTSKINNED : ZSHADER_FIRSTUNSKINNED;
  else
    first = entry->firstRegister[n - 1] + entry->fragments[n - 1]->GetConstantCount();
  entry->fragments[n] = fragment;
  entry->firstRegister[n] = first;
  entry->fragmentCount = n + 1;
  return first;
}

// Appends the expanded text to the shader text and returns the number of lines added, or 0 on
// failure. The caller must pass as many strings after text as the fragment has operands, because
// va_arg cannot tell when they run out.
int CZShaderFragment::AppendFragment(CZShaderFragment* fragment, ZVertexShaderEntry* entry, char* text, ...) {
  if (fragment->operandCount > kMaxOperands) {
    zkPrintf("CZShaderFragment::AppendFragment: Code fragments must not need more than %d parameters\n",
             kMaxOperands);
    return 0;
  }
  const char* operands[kMaxOperands] = {};
  va_list args;
  va_start(args, text);
  for (int i = 0; i < fragment->operandCount; ++i) operands[i] = va_arg(args, const char*);
  va_end(args);

  const int base = zAddShaderFragment(entry, fragment);

  // Written into a scratch copy first so that a text that would not fit
  // leaves the buffer as it was.
  char piece[ZSHADER_TEXTSIZE];
  size_t used = 0;
  bool fits = true;
  auto put = [&](const char* s, size_t n) {
    // Refusing a piece that would exactly fill the scratch buffer keeps a byte spare for the
    // terminator.
    if (used + n >= sizeof piece) {
      fits = false;
      return;
    }
    std::memcpy(piece + used, s, n);
    used += n;
  };
  for (const char* p = fragment->text; *p && fits; ++p) {
    // A percent sign at the very end of a text is copied as it is, so the loop never steps past
    // the terminator.
    if (*p != '%' || !p[1]) {
      put(p, 1);
      continue;
    }
    ++p;
    // With base 20, %c1.w becomes c[21].w. Only one digit is read, so a text can name ten
    // constants at most.
    if (*p == 'c' && p[1] >= '0' && p[1] <= '9') {
      char reg[24];
      const int n = std::snprintf(reg, sizeof reg, "c[%d]", base + (p[1] - '0'));
      put(reg, size_t(n));
      ++p;
    } else {
      const int k = *p - '0';
      // A marker that names no passed operand, or a null one, is left out. Given mov, r0 and v0,
      // the text %0 %1, %2 becomes mov r0, v0.
      if (k >= 0 && k < fragment->operandCount && operands[k]) put(operands[k], std::strlen(operands[k]));
    }
  }
  const size_t length = std::strlen(text);
  if (!fits || length + used >= size_t(ZSHADER_TEXTSIZE)) {
    zkPrintf("CZShaderFragment::AppendFragment: Shader text longer than %d bytes\n", ZSHADER_TEXTSIZE);
    // Marks the overflow for the code that builds the shader, since a return of 0 alone does not
    // give the reason.
    zShaderSelector.textOverflow = true;
    return 0;
  }
  std::memcpy(text + length, piece, used);
  // The copy has overwritten the old terminator, so a new one is needed before the next append
  // measures the text.
  text[length + used] = 0;
  return fragment->lineCount;
}

// ---- the set -------------------------------------------------------------------

void zCreateShaderFragments(ZShaderFragmentSet* s) {
  zkHeapPushOwner("Shader Fragment");
  s->instruction3 = make<CZShaderFragment>(3, 0, "%0 %1, %2\n");
  s->instruction4 = make<CZShaderFragment>(4, 0, "%0 %1, %2, %3\n");
  s->instruction5 = make<CZShaderFragment>(5, 0, "%0 %1, %2, %3, %4\n");
  // Loads the address register that the two skinning texts index with, so it must come before them
  // for each bone.
  s->boneIndex = make<CZShaderFragment>(1, 0, "mov a0.x, %0\n");
  // Gives %0 = %0 * %1 + %2 * %3, the first result weighted in place and the second added to it.
  s->blendTwo = make<CZShaderFragment>(4, 0, "mul %0, %0, %1\nmad %0, %2, %3, %0\n");
  // A bone takes three registers, one for each matrix row, so a0.x has to hold the bone's first
  // register and not its number. The w is carried over from the input.
  s->skinPosition = make<CZShaderFragment>(
      1, 0, "dp4 %0.x, v0, c[a0.x + 0]\ndp4 %0.y, v0, c[a0.x + 1]\ndp4 %0.z, v0, c[a0.x + 2]\nmov %0.w, v0.w\n");
  s->skinNormal = make<CZShaderFragment>(
      1, 0, "dp3 %0.x, v3, c[a0.x + 0]\ndp3 %0.y, v3, c[a0.x + 1]\ndp3 %0.z, v3, c[a0.x + 2]\nmov %0.w, v0.w\n");
  // Blending unit normals generally shortens them; the light texts take r2 as a unit vector, so
  // this belongs before them.
  s->normaliseNormal =
      make<CZShaderFragment>(0, 0, "dp3 r11.w, r2, r2\nrsq r11.w, r11.w\nmul r2.xyz, r2.xyz, r11.w\n");
  s->rampLight = make<RampLightFragment>();
  s->shellColour = make<ShellColourFragment>();
  s->shellVertexColour = make<ShellVertexColourFragment>();
  s->rimFade = make<RimFadeFragment>();
  s->flatColour = make<FlatColourFragment>();
  s->environmentColour = make<EnvironmentColourFragment>();
  s->environment = make<EnvironmentFragment>();
  s->ambient = make<AmbientFragment>();
  s->directionalLight = make<DirectionalLightFragment>();
  s->pointLight = make<PointLightFragment>();
  s->spotLight = make<SpotLightFragment>();
  s->fog = make<FogFragment>();
  // Uses fixed registers, c92 to c95, outside the run that zAddShaderFragment hands out, so that
  // run must end below them.
  s->positionOutput = make<CZShaderFragment>(
      1, 0, "dp4 oPos.x, %0, c[92]\ndp4 oPos.y, %0, c[93]\ndp4 oPos.z, %0, c[94]\ndp4 oPos.w, %0, c[95]\n");
  s->colourOutput = make<ColourOutputFragment>();
  // Writes the constant's x, loaded as 1, over the alpha, so the global alpha has no effect in
  // this variant.
  s->opaqueColourOutput = make<ColourOutputFragment>("mul oD0, %0, %c0\nmov oD0.w, %c0.x\n");
  s->texCoordOutput = make<CZShaderFragment>(1, 0, "mov oT0.xy, %0\n");
  s->overlayColour = make<OverlayColourFragment>();
  s->vertexAlpha = make<VertexAlphaFragment>();
  zkHeapPopOwner();
}

void zFreeShaderFragments(ZShaderFragmentSet* s) {
  // Treats the set as an array, so the built-in fragments must be its leading members, all plain
  // pointers, and ZSHADER_BUILTIN_FRAGMENTS must match their number.
  CZShaderFragment** all = reinterpret_cast<CZShaderFragment**>(s);
  for (int i = 0; i < ZSHADER_BUILTIN_FRAGMENTS; ++i) {
    delete all[i];
    // Nulled so that freeing the same set again does nothing.
    all[i] = nullptr;
  }
}

void zSetShaderConstants(int reg, const float* values, int count) {
  // count is in registers of four floats, so values must hold 4 * count. Without a device the call
  // has no effect.
  if (Device* device = zdev::device()) device->setVertexShaderConstant(uint32_t(reg), values, uint32_t(count));
}

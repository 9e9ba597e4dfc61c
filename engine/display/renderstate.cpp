// Engine render states and fog: what each of the 17 states means on the device,
// their save stacks and locks, and the defaults set at every device start.
#include "engine/display/renderstate.h"

#include <cstring>

#include "engine/display/devseam.h"
#include "engine/display/displaystate.h"
#include "engine/display/texture.h"
#include "engine/display/view.h"

// Holds the engine's render states in one block and turns each into device calls. A normal set
// passes the lock test in zdSetRenderState, is recorded by zApplyRenderState and reaches the
// device through sendState. Push, pop, refresh, restore and the defaults take the same path, so a
// lock holds against them too. Fog, texture factor and the raw device setters go straight to the
// device and leave the recorded pairs alone.
ZRenderState zdRenderState;

namespace {

using namespace zdev;

// Magnification, minification and mip filter of state 1.
constexpr uint32_t kFilterTable[6][3] = {
    {TEXF_NONE, TEXF_NONE, TEXF_NONE},       {TEXF_POINT, TEXF_POINT, TEXF_NONE},
    {TEXF_LINEAR, TEXF_LINEAR, TEXF_NONE},   {TEXF_POINT, TEXF_POINT, TEXF_POINT},
    {TEXF_LINEAR, TEXF_LINEAR, TEXF_POINT},  {TEXF_LINEAR, TEXF_LINEAR, TEXF_LINEAR},
};

// The engine's compare codes (states 7 and 15).
constexpr uint32_t kCompareTable[8] = {CMP_NEVER,        CMP_ALWAYS,  CMP_LESSEQUAL, CMP_LESS,
                                       CMP_GREATEREQUAL, CMP_GREATER, CMP_EQUAL,     CMP_NOTEQUAL};

// Source and destination factors of the engine's blend modes (state 10).
constexpr uint32_t kBlendTable[8][2] = {
    {BLEND_SRCALPHA, BLEND_INVSRCALPHA}, {BLEND_SRCALPHA, BLEND_ONE},
    {BLEND_DESTCOLOR, BLEND_SRCCOLOR},   {BLEND_ZERO, BLEND_INVSRCCOLOR},
    {BLEND_ONE, BLEND_ZERO},             {BLEND_DESTALPHA, BLEND_INVDESTALPHA},
    {BLEND_DESTALPHA, BLEND_ONE},        {BLEND_ZERO, BLEND_SRCCOLOR},
};

// Indexed by state number. State 7's value 3 selects CMP_LESS, and state 15's pair {7, 0} keeps
// pixels whose alpha is not 0.
constexpr ZRenderStatePair kDefaults[ZRENDERSTATE_COUNT] = {
    {0, 0}, {2, 0}, {3, 0}, {0, 0},   {0, 0}, {1, 0}, {0, 0}, {3, 0}, {0, 0},
    {255, 0}, {0, 0}, {1, 0}, {0, 0}, {1, 1}, {0, 0}, {7, 0}, {1, 0},
};

bool validState(int32_t s) { return s >= 0 && s < ZRENDERSTATE_COUNT; }

uint32_t floatBits(float f) {
  uint32_t u;
  std::memcpy(&u, &f, sizeof u);
  return u;
}

// Sends what one engine state stands for to the device. Values outside a
// state's table reach no device state: the engine never sends them, and an
// index past a table would read beyond it.
void sendState(int32_t s, uint32_t v, uint32_t w) {
  Link& dev = link();
  switch (s) {
    case ZRENDERSTATE_MULTISAMPLE:
      dev.SetRenderState(RS_MULTISAMPLEANTIALIAS, v);
      break;
    case ZRENDERSTATE_TEXTUREFILTER:
      // Both stages share one filter. A value of 6 or more is still recorded by the caller but
      // leaves the device's filter as it was.
      if (v < 6) {
        for (uint32_t stage = 0; stage < 2; ++stage) {
          dev.SetTextureStageState(stage, TSS_MAGFILTER, kFilterTable[v][0]);
          dev.SetTextureStageState(stage, TSS_MINFILTER, kFilterTable[v][1]);
          dev.SetTextureStageState(stage, TSS_MIPFILTER, kFilterTable[v][2]);
        }
      }
      break;
    case ZRENDERSTATE_TEXTUREWRAP:
      // Bit 0 wraps U and bit 1 wraps V, on stage 0 alone: 3 wraps both, 1 wraps U and clamps V.
      dev.SetTextureStageState(0, TSS_ADDRESSU, (v & 1) ? TADDRESS_WRAP : TADDRESS_CLAMP);
      dev.SetTextureStageState(0, TSS_ADDRESSV, (v & 2) ? TADDRESS_WRAP : TADDRESS_CLAMP);
      break;
    case ZRENDERSTATE_LIGHTING:
      dev.SetRenderState(RS_LIGHTING, v);
      break;
    case ZRENDERSTATE_CULLMODE: {
      static constexpr uint32_t kCull[3] = {CULL_NONE, CULL_CCW, CULL_CW};
      if (v < 3) dev.SetRenderState(RS_CULLMODE, kCull[v]);
      break;
    }
    case ZRENDERSTATE_DEPTHWRITE:
      dev.SetRenderState(RS_ZWRITEENABLE, v);
      break;
    case ZRENDERSTATE_ALPHABLEND:
      dev.SetRenderState(RS_ALPHABLENDENABLE, v);
      break;
    case ZRENDERSTATE_DEPTHTEST:
      if (v < 8) dev.SetRenderState(RS_ZFUNC, kCompareTable[v]);
      break;
    case ZRENDERSTATE_FOG:
      dev.SetRenderState(RS_FOGENABLE, v);
      break;
    case ZRENDERSTATE_CLEARMASK:  // read by the present
      break;
    case ZRENDERSTATE_BLENDMODE:
      if (v < 8) {
        dev.SetRenderState(RS_SRCBLEND, kBlendTable[v][0]);
        dev.SetRenderState(RS_DESTBLEND, kBlendTable[v][1]);
      }
      break;
    case ZRENDERSTATE_COLOURWRITE: {
      // Bit 0 enables every channel; bits 1-4 one channel each.
      uint32_t mask = 0;
      // Each test includes bit 0, so 1 enables all four channels, while 6 (bits 1 and 2) gives red
      // and green.
      if (v & 0x03) mask |= COLORWRITE_RED;
      if (v & 0x05) mask |= COLORWRITE_GREEN;
      if (v & 0x09) mask |= COLORWRITE_BLUE;
      if (v & 0x11) mask |= COLORWRITE_ALPHA;
      dev.SetRenderState(RS_COLORWRITEENABLE, mask);
      break;
    }
    case ZRENDERSTATE_WORLDTRANSFORM:
      zSendWorldTransform(v != 0);
      break;
    case ZRENDERSTATE_STAGEENABLE:
      // Here the value picks a slot and the second word is its content, so the recorded pair names
      // only the slot written last.
      switch (v) {
        case 0:
        case 1: zdRenderState.stageEnables[v] = int32_t(w); break;
        case 2: zdRenderState.doubledAlpha = int32_t(w); break;
        case 3: zdRenderState.actorAlphaStages = int32_t(w); break;
        default: break;
      }
      break;
    case ZRENDERSTATE_14:
      break;
    case ZRENDERSTATE_ALPHATEST:
      // Code 1 is CMP_ALWAYS, which rejects nothing, so the test is switched off. The other codes
      // below 8 use the second word as the alpha reference.
      if (v == 1) {
        dev.SetRenderState(RS_ALPHATESTENABLE, 0);
      } else if (v < 8) {
        dev.SetRenderState(RS_ALPHATESTENABLE, 1);
        dev.SetRenderState(RS_ALPHAFUNC, kCompareTable[v]);
        dev.SetRenderState(RS_ALPHAREF, w);
      }
      break;
    case ZRENDERSTATE_TEXTURECOLOUR:
      // Reads the mode from the recorded pair, not from an argument.
      zApplyTextureColourMode();
      break;
    default:
      break;
  }
}

}  // namespace

void zApplyRenderState(int32_t state, uint32_t value, uint32_t second) {
  if (!validState(state)) return;
  // Recorded before it is sent, because zApplyTextureColourMode reads state 16 back from the
  // block.
  zdRenderState.states[state] = {value, second};
  sendState(state, value, second);
}

void zdSetRenderState(int32_t state, uint32_t value, uint32_t second) {
  // A set on a locked state is dropped, not postponed: the recorded pair stays as it was and
  // unlocking does not replay it.
  if (!validState(state) || zdRenderState.lockCounts[state] != 0) return;
  zApplyRenderState(state, value, second);
}

uint32_t zdGetRenderState(int32_t state, uint32_t* second) {
  if (!validState(state)) {
    if (second) *second = 0;
    return 0;
  }
  if (second) *second = zdRenderState.states[state].second;
  return zdRenderState.states[state].value;
}

void zdPushRenderState(int32_t state, uint32_t value, uint32_t second) {
  if (!validState(state)) return;
  int32_t& depth = zdRenderState.depths[state];
  // The depth keeps counting past the last usable level so that pushes and pops stay matched. A
  // push at depth 15 saves nothing and its pop restores nothing; the pop after that reaches level
  // 14 and restores again.
  if (depth >= 0 && depth < ZRENDERSTATE_STACK_USED)
    zdRenderState.stacks[state][depth] = zdRenderState.states[state];
  ++depth;
  zdSetRenderState(state, value, second);
}

void zdPopRenderState(int32_t state) {
  if (!validState(state)) return;
  int32_t& depth = zdRenderState.depths[state];
  // Lowered before the read, since the push stored its pair at the old depth and then raised it.
  // The level is used up even when a lock makes the set below do nothing.
  --depth;
  if (depth >= 0 && depth < ZRENDERSTATE_STACK_USED) {
    const ZRenderStatePair saved = zdRenderState.stacks[state][depth];
    zdSetRenderState(state, saved.value, saved.second);
  }
}

int32_t zdLockRenderState(int32_t state) {
  if (!validState(state)) return 0;
  // Locks nest: a state locked twice needs two unlocks before zdSetRenderState works on it again.
  return ++zdRenderState.lockCounts[state];
}

int32_t zdUnlockRenderState(int32_t state) {
  if (!validState(state)) return 0;
  return --zdRenderState.lockCounts[state];
}

void zdRefreshRenderState(int32_t state) {
  if (!validState(state)) return;
  const ZRenderStatePair p = zdRenderState.states[state];
  // Worth calling when something outside the pair has changed. For state 16 it picks up a new
  // doubledBlend or stage 0 texture.
  zdSetRenderState(state, p.value, p.second);
}

void zSaveRenderStates(uint32_t* out34) {
  for (int s = 0; s < ZRENDERSTATE_COUNT; ++s) {
    // Value and second word alternate, so state s sits at words 2s and 2s + 1. Stacks, locks and
    // the stage enables are not part of the copy.
    out34[2 * s] = zdRenderState.states[s].value;
    out34[2 * s + 1] = zdRenderState.states[s].second;
  }
}

void zRestoreRenderStates(const uint32_t* saved34) {
  for (int s = 0; s < ZRENDERSTATE_COUNT; ++s) {
    const uint32_t v = saved34[2 * s], w = saved34[2 * s + 1];
    // States that already match cost no device call. A locked state keeps its current pair, as the
    // restore goes through zdSetRenderState.
    if (zdRenderState.states[s].value != v || zdRenderState.states[s].second != w)
      zdSetRenderState(s, v, w);
  }
}

void zSetDefaultRenderStates(int32_t stages) {
  // The cap at 2 matters, because slots 2 and 3 of state 13 are not stage enables but doubledAlpha
  // and actorAlphaStages.
  for (int32_t stage = 0; stage < stages && stage < 2; ++stage)
    zdSetRenderState(ZRENDERSTATE_STAGEENABLE, uint32_t(stage), 1);
  for (int s = 0; s < ZRENDERSTATE_COUNT; ++s) {
    // Handled by the loop above. The table's pair {1, 1} would enable stage 1 even when `stages`
    // is 1.
    if (s == ZRENDERSTATE_STAGEENABLE) continue;
    zdSetRenderState(s, kDefaults[s].value, kDefaults[s].second);
  }
}

void zResetRenderStates() {
  // Must come before the defaults: it zeroes the lock counts, and a state still locked would
  // refuse its default. It also empties the save stacks, so no push may be open across this call.
  std::memset(&zdRenderState, 0, sizeof zdRenderState);
  zdRenderState.doubledAlpha = 1;
  zdRenderState.actorAlphaStages = 1;
  // Stored only: the device learns the range from zdSetFogRange.
  zdRenderState.fogStart = 10.0f;
  zdRenderState.fogEnd = 10000.0f;
  zdRenderState.fogScale = 1.0f / 9990.0f;

  zSetDefaultRenderStates(2);

  Link& dev = link();
  dev.SetRenderState(RS_DITHERENABLE, 1);
  dev.SetRenderState(RS_AMBIENTMATERIALSOURCE, MCS_COLOR1);
  dev.SetRenderState(RS_SPECULARMATERIALSOURCE, MCS_MATERIAL);
  for (uint32_t stage = 0; stage < 2; ++stage) {
    // Agrees with what state 16's default has just chosen for stage 0, since with no texture
    // recorded each mode gives modulate.
    dev.SetTextureStageState(stage, TSS_COLOROP, TOP_MODULATE);
    dev.SetTextureStageState(stage, TSS_ALPHAARG1, TA_TEXTURE);
    dev.SetTextureStageState(stage, TSS_ALPHAARG2, TA_DIFFUSE);
  }
  dev.SetRenderState(RS_FOGVERTEXMODE, FOG_LINEAR);
  // Each stage reads its own set of texture coordinates.
  dev.SetTextureStageState(0, TSS_TEXCOORDINDEX, 0);
  dev.SetTextureStageState(1, TSS_TEXCOORDINDEX, 1);
  // With factors 0, 0 and 1 a scaled point shrinks in proportion to its distance: at distance 2 it
  // is half as large as at distance 1.
  dev.SetRenderState(RS_POINTSIZE_MIN, floatBits(0.0f));
  dev.SetRenderState(RS_POINTSCALE_A, floatBits(0.0f));
  dev.SetRenderState(RS_POINTSCALE_B, floatBits(0.0f));
  dev.SetRenderState(RS_POINTSCALE_C, floatBits(1.0f));
}

void zApplyTextureColourMode() {
  const int m = zdRenderState.states[ZRENDERSTATE_TEXTURECOLOUR].value != 0 ? 1 : 0;
  const int d = zdDisplayState.doubledBlend ? 1 : 0;
  const int t = zdRenderState.stageTextures[0] != nullptr ? 1 : 0;

  static constexpr ZTextureSetRoutine kRoutines[4] = {
      zBindTexture, zBindTextureModulateOrDiffuse, zBindTextureModulate2X,
      zBindTextureModulate2XOrDiffuse};
  // The two flags form the index: m = 1 and d = 1 give entry 3, zBindTextureModulate2XOrDiffuse.
  zdTextureSetRoutine = kRoutines[m + 2 * d];

  static constexpr uint32_t kColourOp[8] = {
      TOP_MODULATE,    TOP_MODULATE,      TOP_MODULATE,    TOP_MODULATE,
      TOP_SELECTARG2,  TOP_MODULATE2X,    TOP_SELECTARG2,  TOP_MODULATE};
  link().SetTextureStageState(0, TSS_COLOROP, kColourOp[m + 2 * d + 4 * t]);
}

void zdSetFogRange(float start, float end) {
  link().SetRenderState(RS_FOGSTART, floatBits(start));
  link().SetRenderState(RS_FOGEND, floatBits(end));
  zdRenderState.fogStart = start;
  zdRenderState.fogEnd = end;
  // The end must differ from the start, or this divides by zero.
  zdRenderState.fogScale = 1.0f / (end - start);
}

void zdSetFogColour(int32_t red, int32_t green, int32_t blue) {
  // The device gets each channel's low 8 bits, while the block keeps the values as passed: 300 is
  // sent as 44 and recorded as 300.
  link().SetRenderState(RS_FOGCOLOR, 0xFF000000u | (uint32_t(red & 0xFF) << 16) |
                                      (uint32_t(green & 0xFF) << 8) | uint32_t(blue & 0xFF));
  zdRenderState.fogRed = red;
  zdRenderState.fogGreen = green;
  zdRenderState.fogBlue = blue;
}

int32_t zdGetFogFactor(float z) {
  // With fog from 10 to 110, z = 60 gives 50 / 100 * 255 = 127.5, returned as 127.
  const float f =
      (zdRenderState.fogEnd - z) / (zdRenderState.fogEnd - zdRenderState.fogStart) * 255.0f;
  // The negated test also catches NaN, which 0 / 0 yields when start, end and z are equal. Both
  // limits come before the cast, as converting an out-of-range float to int is undefined.
  if (!(f >= 0.0f)) return 0;  // also a range of zero width
  if (f > 255.0f) return 255;
  return int32_t(f);
}

void zdSetTextureFactorAlpha(int32_t alpha) {
  // Without this, 256 would be masked to 0 and turn full opacity into full transparency.
  if (alpha >= 256) alpha = 255;
  link().SetRenderState(RS_TEXTUREFACTOR, uint32_t(alpha & 0xFF) << 24);
}

// zRestoreRenderStates does not notice a change made here, as it compares recorded pairs.
// zdRefreshRenderState sends the recorded value again, provided the state is not locked.
void zdSetDeviceRenderState(uint32_t state, uint32_t value) { zdev::link().SetRenderState(state, value); }

void zdSetDeviceStageState(int stage, uint32_t type, uint32_t value) {
  // Tested while still signed, so a negative stage is not turned into a huge unsigned one.
  if (stage < 0 || stage > 7) return;
  zdev::link().SetTextureStageState(static_cast<uint32_t>(stage), type, value);
}

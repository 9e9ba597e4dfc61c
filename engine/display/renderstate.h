// Engine render states: 17 states with save stacks and locks, fog, and the
// textures bound to the two stages.
#pragma once

#include <cstdint>

struct ZTexture;

enum ZRenderStateId : int32_t {
  ZRENDERSTATE_MULTISAMPLE = 0,
  ZRENDERSTATE_TEXTUREFILTER = 1,
  ZRENDERSTATE_TEXTUREWRAP = 2,
  ZRENDERSTATE_LIGHTING = 3,
  ZRENDERSTATE_CULLMODE = 4,
  ZRENDERSTATE_DEPTHWRITE = 5,
  ZRENDERSTATE_ALPHABLEND = 6,
  ZRENDERSTATE_DEPTHTEST = 7,
  ZRENDERSTATE_FOG = 8,
  ZRENDERSTATE_CLEARMASK = 9,
  ZRENDERSTATE_BLENDMODE = 10,
  ZRENDERSTATE_COLOURWRITE = 11,
  ZRENDERSTATE_WORLDTRANSFORM = 12,
  ZRENDERSTATE_STAGEENABLE = 13,
  ZRENDERSTATE_14 = 14,  // recorded only
  ZRENDERSTATE_ALPHATEST = 15,
  ZRENDERSTATE_TEXTURECOLOUR = 16,
  ZRENDERSTATE_COUNT = 17
};

constexpr int ZRENDERSTATE_STACK_SLOTS = 16;
constexpr int ZRENDERSTATE_STACK_USED = 15;  // levels 0-14 hold values

struct ZRenderStatePair {
  uint32_t value;
  uint32_t second;
};

// The render-state block; many callers read its values directly.
struct ZRenderState {
  ZTexture* stageTextures[2];
  float fogStart, fogEnd, fogScale;
  int32_t fogRed, fogGreen, fogBlue;
  ZRenderStatePair states[ZRENDERSTATE_COUNT];
  ZRenderStatePair stacks[ZRENDERSTATE_COUNT][ZRENDERSTATE_STACK_SLOTS];
  int32_t depths[ZRENDERSTATE_COUNT];
  int32_t stageEnables[2];
  int32_t doubledAlpha;
  int32_t actorAlphaStages;
  int32_t lockCounts[ZRENDERSTATE_COUNT];
};

extern ZRenderState zdRenderState;

// Records and applies a state unless it is locked.
void zdSetRenderState(int32_t state, uint32_t value, uint32_t second);
// Records and applies a state even while it is locked.
void zApplyRenderState(int32_t state, uint32_t value, uint32_t second);
// The state's value; its second word goes to `second` when that is not null.
uint32_t zdGetRenderState(int32_t state, uint32_t* second);
// Saves the current pair (levels 0-14), then sets the new one.
void zdPushRenderState(int32_t state, uint32_t value, uint32_t second);
// Restores the pair saved by the matching push (nothing past level 14).
void zdPopRenderState(int32_t state);
// Lock counts; a state is locked while its count is not 0. Return the new count.
int32_t zdLockRenderState(int32_t state);
int32_t zdUnlockRenderState(int32_t state);
// Sets the state again from its recorded pair.
void zdRefreshRenderState(int32_t state);
// Copies the 17 value pairs into 34 words.
void zSaveRenderStates(uint32_t* out34);
// Sets every state whose saved pair differs from the current one.
void zRestoreRenderStates(const uint32_t* saved34);
// Clears the block and sets every default (device start and reset).
void zResetRenderStates();
// Sets the stage enables and the default of every state but 13.
void zSetDefaultRenderStates(int32_t stages);
// Chooses the texture-set routine and stage 0's colour operation.
void zApplyTextureColourMode();
// Device states beyond the engine's render states (blending, stencil) and
// texture-stage states, sent straight to the device and not recorded; for
// drawing that sets its own device state and puts it back. Stages 0-7; others
// are ignored.
void zdSetDeviceRenderState(uint32_t state, uint32_t value);
void zdSetDeviceStageState(int stage, uint32_t type, uint32_t value);

void zdSetFogRange(float start, float end);
void zdSetFogColour(int32_t red, int32_t green, int32_t blue);
// 255 at the fog start down to 0 at the fog end.
int32_t zdGetFogFactor(float z);
// Texture factor alpha 0..256 (256 is sent as 255).
void zdSetTextureFactorAlpha(int32_t alpha);

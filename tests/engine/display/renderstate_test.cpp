// Engine render states: the device states each one stands for, the save
// stacks and locks, fog and the texture colour mode.
#include <gtest/gtest.h>

#include <cstring>

#include "display_test_support.h"
#include "engine/display/displaystate.h"
#include "engine/display/renderstate.h"
#include "engine/display/texture.h"

using namespace gfx;

namespace {

// Each test gets a new link, but zdDisplayState and zdRenderState are globals that outlive it, so
// SetUp puts them back to a known start. Clearing the link empties only its call list: the values
// the reset sent stay in rs and tss.
class RenderStateTest : public ::testing::Test, public dtest::Fixture {
 protected:
  void SetUp() override {
    zdDisplayState.doubledBlend = 0;
    zResetRenderStates();
    link.clear();
  }
};

// The device takes float states as the raw bits of a 32-bit word, so 1.0f is expected as
// 0x3F800000. Copying the bytes keeps the bits, where a cast would give 1.
uint32_t floatBits(float f) {
  uint32_t u;
  std::memcpy(&u, &f, 4);
  return u;
}

// Checks both sides of a reset: what reached the device, then what the engine recorded. The
// lookups use at(), so a state that was not sent throws and fails the test.
TEST_F(RenderStateTest, ResetSetsTheDefaultsOnTheDevice) {
  zResetRenderStates();
  const struct {
    uint32_t state, value;
  } rs[] = {
      {RS_MULTISAMPLEANTIALIAS, 0}, {RS_LIGHTING, 0},
      {RS_CULLMODE, CULL_NONE},     {RS_ZWRITEENABLE, 1},
      {RS_ALPHABLENDENABLE, 0},     {RS_ZFUNC, CMP_LESS},
      {RS_FOGENABLE, 0},            {RS_SRCBLEND, BLEND_SRCALPHA},
      {RS_DESTBLEND, BLEND_INVSRCALPHA},
      {RS_COLORWRITEENABLE, 15},    {RS_ALPHATESTENABLE, 1},
      {RS_ALPHAFUNC, CMP_NOTEQUAL}, {RS_ALPHAREF, 0},
      {RS_DITHERENABLE, 1},         {RS_AMBIENTMATERIALSOURCE, 1},
      {RS_SPECULARMATERIALSOURCE, 0}, {RS_FOGVERTEXMODE, FOG_LINEAR},
      {RS_POINTSCALE_C, floatBits(1.0f)},
  };
  for (const auto& c : rs) EXPECT_EQ(link.rs.at(c.state), c.value) << "render state " << c.state;
  for (uint32_t stage = 0; stage < 2; ++stage) {
    EXPECT_EQ(link.tss.at({stage, TSS_MAGFILTER}), TEXF_LINEAR);
    EXPECT_EQ(link.tss.at({stage, TSS_MINFILTER}), TEXF_LINEAR);
    EXPECT_EQ(link.tss.at({stage, TSS_MIPFILTER}), TEXF_NONE);
    EXPECT_EQ(link.tss.at({stage, TSS_ALPHAARG1}), TA_TEXTURE);
    EXPECT_EQ(link.tss.at({stage, TSS_TEXCOORDINDEX}), stage);
  }
  EXPECT_EQ(link.tss.at({0, TSS_ADDRESSU}), TADDRESS_WRAP);
  EXPECT_EQ(link.tss.at({0, TSS_ADDRESSV}), TADDRESS_WRAP);

  EXPECT_EQ(zdGetRenderState(ZRENDERSTATE_CLEARMASK, nullptr), 255u);
  // Starts at 99 so that the 0 read back proves the second value was written. Code 7 with
  // reference 0 is the engine's form of the CMP_NOTEQUAL test above.
  uint32_t second = 99;
  EXPECT_EQ(zdGetRenderState(ZRENDERSTATE_ALPHATEST, &second), 7u);
  EXPECT_EQ(second, 0u);
  EXPECT_EQ(zdRenderState.stageEnables[0], 1);
  EXPECT_EQ(zdRenderState.stageEnables[1], 1);
  EXPECT_EQ(zdRenderState.doubledAlpha, 1);
  EXPECT_FLOAT_EQ(zdRenderState.fogEnd, 10000.0f);
}

TEST_F(RenderStateTest, TablesMapEngineValuesToDeviceValues) {
  const struct {
    int32_t state;
    uint32_t value, second;
    uint32_t rs;
    uint32_t expected;
  } cases[] = {
      {ZRENDERSTATE_DEPTHTEST, 0, 0, RS_ZFUNC, CMP_NEVER},
      {ZRENDERSTATE_DEPTHTEST, 2, 0, RS_ZFUNC, CMP_LESSEQUAL},
      {ZRENDERSTATE_DEPTHTEST, 4, 0, RS_ZFUNC, CMP_GREATEREQUAL},
      {ZRENDERSTATE_DEPTHTEST, 7, 0, RS_ZFUNC, CMP_NOTEQUAL},
      {ZRENDERSTATE_BLENDMODE, 1, 0, RS_DESTBLEND, BLEND_ONE},
      {ZRENDERSTATE_BLENDMODE, 2, 0, RS_SRCBLEND, BLEND_DESTCOLOR},
      {ZRENDERSTATE_BLENDMODE, 3, 0, RS_DESTBLEND, BLEND_INVSRCCOLOR},
      {ZRENDERSTATE_BLENDMODE, 5, 0, RS_DESTBLEND, BLEND_INVDESTALPHA},
      {ZRENDERSTATE_BLENDMODE, 7, 0, RS_SRCBLEND, BLEND_ZERO},
      {ZRENDERSTATE_CULLMODE, 1, 0, RS_CULLMODE, CULL_CCW},
      {ZRENDERSTATE_CULLMODE, 2, 0, RS_CULLMODE, CULL_CW},
      // Colour writes: bit 0 enables every channel, bits 1-4 one each.
      {ZRENDERSTATE_COLOURWRITE, 0x01, 0, RS_COLORWRITEENABLE, 15},
      {ZRENDERSTATE_COLOURWRITE, 0x02, 0, RS_COLORWRITEENABLE, COLORWRITE_RED},
      {ZRENDERSTATE_COLOURWRITE, 0x04, 0, RS_COLORWRITEENABLE, COLORWRITE_GREEN},
      {ZRENDERSTATE_COLOURWRITE, 0x08, 0, RS_COLORWRITEENABLE, COLORWRITE_BLUE},
      {ZRENDERSTATE_COLOURWRITE, 0x10, 0, RS_COLORWRITEENABLE, COLORWRITE_ALPHA},
      {ZRENDERSTATE_COLOURWRITE, 0x00, 0, RS_COLORWRITEENABLE, 0},
      // Alpha test: code 1 switches the test off whatever the reference.
      {ZRENDERSTATE_ALPHATEST, 1, 200, RS_ALPHATESTENABLE, 0},
      {ZRENDERSTATE_ALPHATEST, 5, 200, RS_ALPHAREF, 200},
      {ZRENDERSTATE_ALPHATEST, 5, 200, RS_ALPHAFUNC, CMP_GREATER},
  };
  for (const auto& c : cases) {
    // Resetting first keeps the cases apart. It puts RS_ZFUNC back to CMP_LESS, for example, so
    // the CMP_NEVER of the first case can only come from its own set.
    zResetRenderStates();
    zdSetRenderState(c.state, c.value, c.second);
    EXPECT_EQ(link.rs.at(c.rs), c.expected) << "state " << c.state << " value " << c.value;
  }

  // Each row holds the magnifying, minifying and mip filters for one engine value, and both stages
  // must receive it: value 4 gives 2, 2 and 1.
  const uint32_t filters[6][3] = {{0, 0, 0}, {1, 1, 0}, {2, 2, 0}, {1, 1, 1}, {2, 2, 1}, {2, 2, 2}};
  for (uint32_t f = 0; f < 6; ++f) {
    zdSetRenderState(ZRENDERSTATE_TEXTUREFILTER, f, 0);
    for (uint32_t stage = 0; stage < 2; ++stage) {
      EXPECT_EQ(link.tss.at({stage, TSS_MAGFILTER}), filters[f][0]);
      EXPECT_EQ(link.tss.at({stage, TSS_MINFILTER}), filters[f][1]);
      EXPECT_EQ(link.tss.at({stage, TSS_MIPFILTER}), filters[f][2]);
    }
  }
  zdSetRenderState(ZRENDERSTATE_TEXTUREWRAP, 2, 0);
  EXPECT_EQ(link.tss.at({0, TSS_ADDRESSU}), TADDRESS_CLAMP);
  EXPECT_EQ(link.tss.at({0, TSS_ADDRESSV}), TADDRESS_WRAP);
}

// A push stores the current value in the slot at the present depth, raises the depth and sets the
// new value. The first push stores 100 in slot 0 and the fifteenth stores 213 in slot 14. The
// sixteenth finds no slot, so 214 is lost, yet the depth still rises to 16 to keep pushes and pops
// paired.
TEST_F(RenderStateTest, SixteenPushesAndPopsRestoreFifteenLevels) {
  const int32_t s = ZRENDERSTATE_BLENDMODE;
  zdSetRenderState(s, 100, 0);  // the value from before the first push
  for (uint32_t i = 0; i < 16; ++i) zdPushRenderState(s, 200 + i, i);
  EXPECT_EQ(zdRenderState.depths[s], 16);
  EXPECT_EQ(zdGetRenderState(s, nullptr), 215u);

  zdPopRenderState(s);  // level 15 was never stored: nothing changes
  EXPECT_EQ(zdGetRenderState(s, nullptr), 215u);
  // The pop to level 14 brings back 213 with second value 13, and so on down to 200 and 0 at level
  // 1. Slot 0, holding the 100, is left for the last pop.
  for (int level = 14; level >= 1; --level) {
    zdPopRenderState(s);
    uint32_t second = 0;
    EXPECT_EQ(zdGetRenderState(s, &second), uint32_t(200 + level - 1));
    EXPECT_EQ(second, uint32_t(level - 1));
  }
  zdPopRenderState(s);
  EXPECT_EQ(zdGetRenderState(s, nullptr), 100u);
  EXPECT_EQ(zdRenderState.depths[s], 0);
}

// The depth may go below zero. A push from -1 has no slot to save into, so it only raises the
// depth to 0 and sets its value.
TEST_F(RenderStateTest, UnmatchedPopLeavesMinusOneAndTheNextPushStoresNothing) {
  const int32_t s = ZRENDERSTATE_FOG;
  zdPopRenderState(s);
  EXPECT_EQ(zdRenderState.depths[s], -1);
  zdPushRenderState(s, 1, 0);
  EXPECT_EQ(zdRenderState.depths[s], 0);
  EXPECT_EQ(zdGetRenderState(s, nullptr), 1u);
  for (const auto& slot : zdRenderState.stacks[s]) EXPECT_EQ(slot.value, 0u);
}

// A lock blocks the value and the device call, but the depth still moves, so a push and pop made
// under a lock stay balanced.
TEST_F(RenderStateTest, LockedStatesIgnoreSetsButPushesAndPopsStillCount) {
  const int32_t s = ZRENDERSTATE_ALPHABLEND;
  EXPECT_EQ(zdLockRenderState(s), 1);
  link.clear();
  zdSetRenderState(s, 1, 0);
  EXPECT_EQ(zdGetRenderState(s, nullptr), 0u);
  EXPECT_EQ(link.count("rs"), 0u);

  zdPushRenderState(s, 1, 0);
  EXPECT_EQ(zdRenderState.depths[s], 1);
  EXPECT_EQ(zdGetRenderState(s, nullptr), 0u);
  zdPopRenderState(s);
  EXPECT_EQ(zdRenderState.depths[s], 0);

  // The shadow renderer's direct form gets through a lock.
  zApplyRenderState(s, 1, 0);
  EXPECT_EQ(zdGetRenderState(s, nullptr), 1u);
  EXPECT_EQ(link.rs.at(RS_ALPHABLENDENABLE), 1u);

  EXPECT_EQ(zdUnlockRenderState(s), 0);
  EXPECT_EQ(zdUnlockRenderState(s), -1);  // below zero still locks
  // The lock count is -1 here, and only zero lets a set through, so the 1 applied directly above
  // remains.
  zdSetRenderState(s, 0, 0);
  EXPECT_EQ(zdGetRenderState(s, nullptr), 1u);
}

// Fog and blend mode are the two states that differ from the reset when the saved values return.
// Fog costs one device call and blend mode two, hence three; setting every state again would give
// more. The list is cleared after the reset so that only the restore is counted.
TEST_F(RenderStateTest, RestoreSetsOnlyWhatDiffers) {
  uint32_t saved[34];
  zdSetRenderState(ZRENDERSTATE_FOG, 1, 0);
  zdSetRenderState(ZRENDERSTATE_BLENDMODE, 4, 0);
  zSaveRenderStates(saved);
  zResetRenderStates();
  link.clear();
  zRestoreRenderStates(saved);
  EXPECT_EQ(link.count("rs"), 3u);  // fog enable, source and destination blend
  EXPECT_EQ(link.rs.at(RS_FOGENABLE), 1u);
  EXPECT_EQ(link.rs.at(RS_DESTBLEND), BLEND_ZERO);
}

// The value picks which flag is written, and the flag ends up as the second argument, 0 here. The
// reset had left stageEnables[1] and doubledAlpha at 1, so the change shows.
TEST_F(RenderStateTest, StageEnableStateWritesTheFlags) {
  zdSetRenderState(ZRENDERSTATE_STAGEENABLE, 1, 0);
  EXPECT_EQ(zdRenderState.stageEnables[1], 0);
  zdSetRenderState(ZRENDERSTATE_STAGEENABLE, 2, 0);
  EXPECT_EQ(zdRenderState.doubledAlpha, 0);
  zdSetRenderState(ZRENDERSTATE_STAGEENABLE, 3, 0);
  EXPECT_EQ(zdRenderState.actorAlphaStages, 0);
  zdSetRenderState(ZRENDERSTATE_STAGEENABLE, 9, 0);  // no such stage: recorded only
  EXPECT_EQ(zdGetRenderState(ZRENDERSTATE_STAGEENABLE, nullptr), 9u);
}

// The factor falls from 255 at the fog start to 0 at its end and is held to those limits outside.
// At 600 it is (1100 - 600) / 1000 * 255 = 127.5, cut to 127.
TEST_F(RenderStateTest, FogAndTextureFactor) {
  zdSetFogRange(100.0f, 1100.0f);
  EXPECT_EQ(link.rs.at(RS_FOGSTART), floatBits(100.0f));
  EXPECT_FLOAT_EQ(zdRenderState.fogScale, 1.0f / 1000.0f);
  EXPECT_EQ(zdGetFogFactor(100.0f), 255);
  EXPECT_EQ(zdGetFogFactor(1100.0f), 0);
  EXPECT_EQ(zdGetFogFactor(5000.0f), 0);
  EXPECT_EQ(zdGetFogFactor(0.0f), 255);
  EXPECT_EQ(zdGetFogFactor(600.0f), 127);

  // Only the low byte of a channel counts, so red 0x112 becomes 0x12.
  zdSetFogColour(0x112, 0x34, 0x56);
  EXPECT_EQ(link.rs.at(RS_FOGCOLOR), 0xFF123456u);

  // Alpha is held at 255 instead of wrapping: 256 gives 0xFF, not 0.
  zdSetTextureFactorAlpha(256);
  EXPECT_EQ(link.rs.at(RS_TEXTUREFACTOR), 0xFF000000u);
  zdSetTextureFactorAlpha(128);
  EXPECT_EQ(link.rs.at(RS_TEXTUREFACTOR), 0x80000000u);
}

// The mode and doubledBlend alone choose the routine, while the stage operation also depends on
// whether stage 0 has a texture. Without one it is TOP_MODULATE in all four cases. With one, mode
// 0 selects argument 2, and mode 1 doubles in the stage only when doubledBlend is off.
TEST_F(RenderStateTest, TextureColourModeChoosesRoutineAndStageOperation) {
  ZTexture tex{};
  const struct {
    uint32_t mode;
    int32_t doubled;
    bool textured;
    ZTextureSetRoutine routine;
    uint32_t colourOp;
  } cases[] = {
      {0, 0, false, zBindTexture, TOP_MODULATE},
      {1, 0, false, zBindTextureModulateOrDiffuse, TOP_MODULATE},
      {0, 1, false, zBindTextureModulate2X, TOP_MODULATE},
      {1, 1, false, zBindTextureModulate2XOrDiffuse, TOP_MODULATE},
      {0, 0, true, zBindTexture, TOP_SELECTARG2},
      {1, 0, true, zBindTextureModulateOrDiffuse, TOP_MODULATE2X},
      {0, 1, true, zBindTextureModulate2X, TOP_SELECTARG2},
      {1, 1, true, zBindTextureModulate2XOrDiffuse, TOP_MODULATE},
  };
  for (const auto& c : cases) {
    // Both inputs must be in place before the set, which works out the routine and operation from
    // them.
    zdDisplayState.doubledBlend = c.doubled;
    zdRenderState.stageTextures[0] = c.textured ? &tex : nullptr;
    zdSetRenderState(ZRENDERSTATE_TEXTURECOLOUR, c.mode, 0);
    EXPECT_EQ(zdTextureSetRoutine, c.routine) << c.mode << c.doubled << c.textured;
    EXPECT_EQ(link.tss.at({0, TSS_COLOROP}), c.colourOp) << c.mode << c.doubled << c.textured;
  }
  // tex is a local, so the global must drop its address before the test returns.
  zdRenderState.stageTextures[0] = nullptr;
  zdDisplayState.doubledBlend = 0;
}

}  // namespace

// Generated shaders: every light count and mode assembles and is created on
// the device; fragments are laid out and chosen by the mode; constants land
// in the registers the text reads.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/display/devseam.h"
#include "engine/kernel/zkernel.h"
#include "shadergen_test_support.h"

namespace {

using stest::ShaderTest;

// A caller's own colour fragment for render mode 8.
class TintFragment : public CZShaderFragment {
 public:
  // It takes no operands and one constant register. The text's %c0 becomes whichever register the
  // entry gives the fragment, c[2] on an unskinned model.
  TintFragment() : CZShaderFragment(0, 1, "mov oD0, %c0\nmov oT0.xy, v5\n") {}
  void SetConstants(const ZShaderFragmentContext* c) override {
    // These four values are exact in binary, so a test can read the register back and compare
    // without a tolerance.
    const float v[4] = {0.25f, 0.5f, 0.75f, 1.0f};
    zSetShaderConstants(c->firstRegister, v, 1);
    ++loads;
  }
  // Counts constant uploads, so a test can tell that one select loaded them exactly once.
  int loads = 0;
};

struct ModeCase {
  int mode;
  int pass;
};
// Every render mode in a pass where it is drawn; mode 7 twice (with and
// without the reflection-only flags).
const ModeCase kModes[] = {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 1}, {5, 2}, {6, 0}, {7, 0},
                           {7, 1}, {8, 0}, {9, 1}, {10, 2}, {13, 0}, {14, 0}, {20, 0}};

class GeneratorTest : public ShaderTest {
 protected:
  void SetUp() override {
    ShaderTest::SetUp();
    // The light stays null here; a test that draws mode 2 must create one and store it first.
    ramp_ = {nullptr, 3, nullptr};
    env_ = {nullptr, 0, 200, 0, 0};
    envFlagged_ = {nullptr, 0, 200, 0, 1};
  }
  void Use(const ModeCase& m) {
    // Clears what an earlier call left in another pass, so the mode under test is the sole one
    // set. The cleared passes hold mode 0, which passes 1 and 2 do not draw.
    for (int p = 0; p < 3; ++p) instance_.renderMode[p] = 0;
    instance_.renderMode[m.pass] = m.mode;
    void* parameter = nullptr;
    switch (m.mode) {
      case 2: parameter = &ramp_; break;
      case 4: case 6: parameter = &shell_; break;
      case 5: parameter = &shellVertex_; break;
      case 7: parameter = m.pass ? &envFlagged_ : &env_; break;
      case 8: parameter = &own_; break;
      case 9: parameter = &overlay_; break;
      default: break;
    }
    instance_.renderParameter[m.pass] = parameter;
  }

  ZShaderRampParameter ramp_{};
  ZShaderShellParameter shell_ = {1.5f, 255, 128, 0, 200};
  ZShaderShellVertexParameter shellVertex_ = {0.5f, 100};
  ZShaderEnvironmentParameter env_{}, envFlagged_{};
  ZShaderOverlayParameter overlay_ = {10, 20, 30, 40};
  TintFragment tint_;
  // Mode 8 is handed the address of this pointer, not the fragment itself, hence the extra level.
  CZShaderFragment* own_ = &tint_;
};

// Sweeps 4 weight counts, 2 fog states and 15 mode cases over 27 light mixes with lighting on and
// one with it off: 4 * 2 * (27 + 1) * 15 = 3360 selects. The bound of 1000 at the end guards
// against loops that stop early.
TEST_F(GeneratorTest, EveryLightCountAndModeAssemblesAndIsCreated) {
  int generated = 0;
  for (int weights = 0; weights <= 3; ++weights) {
    SetModel(weights > 0, weights);
    for (int fog = 0; fog <= 1; ++fog) {
      for (int lighting = 0; lighting <= 1; ++lighting) {
        zdSetRenderState(ZRENDERSTATE_FOG, uint32_t(fog), 0);
        zdSetRenderState(ZRENDERSTATE_LIGHTING, uint32_t(lighting), 0);
        for (int counts = 0; counts < 27; ++counts) {
          // Without lighting the light mix makes no difference worth sweeping, so the empty one
          // stands for the rest.
          if (!lighting && counts) break;
          DeleteLights();
          // The three base-3 digits of counts are the numbers of lights of types 1, 2 and 3. For
          // 14 they are 14 % 3 = 2, 4 % 3 = 1 and 14 / 9 = 1.
          const int n[3] = {counts % 3, counts / 3 % 3, counts / 9};
          for (int type = 0; type < 3; ++type)
            for (int i = 0; i < n[type]; ++i) AddLight(type + 1);
          // DeleteLights has just freed the previous ramp light, so the parameter must get a new
          // one or it would point at a deleted light. It is enabled like the others, so even mix 0
          // has one light.
          ZLight* ramp = AddLight(ZLIGHT_DIRECTIONAL);
          ramp_.light = ramp;
          zFlushShaderSelector();
          for (const ModeCase& m : kModes) {
            Use(m);
            // Emptied for each case so that a failure message shows the log of that case alone.
            Log().clear();
            ASSERT_EQ(zaShaderSelect(&instance_, m.pass, nullptr), 1)
                << "weights " << weights << " fog " << fog << " lights " << counts << " mode " << m.mode
                << "\n" << Log() << zShaderSelector.text;
            const ZVertexShaderEntry* e = zaGetCurrentShaderEntry();
            ASSERT_NE(e, nullptr);
            EXPECT_NE(e->handle, 0u);
            const int last = e->fragmentCount - 1;
            // Registers are handed out in ascending order, so checking the last fragment covers
            // the ones before it. The sum is an exclusive end: two constants at c90 end at 92 and
            // fit, while a third would overwrite the first row of the matrix at c92.
            EXPECT_LE(e->firstRegister[last] + e->fragments[last]->GetConstantCount(), ZSHADER_WORLDVIEWPROJ);
            // Skinned shaders keep the low registers for the bone rows, so their fragments start
            // higher: the ambient is read from c[48] there and from c[2] on a mesh.
            EXPECT_EQ(e->firstRegister[0], weights ? ZSHADER_FIRSTSKINNED : ZSHADER_FIRSTUNSKINNED);
            // Selecting sets and locks render states for the pass; without this they would carry
            // over into the next case.
            zaShaderRestoreStates(&instance_, m.pass);
            ++generated;
          }
        }
      }
    }
  }
  EXPECT_FALSE(Logged("FAILED"));
  EXPECT_GT(generated, 1000);
}

TEST_F(GeneratorTest, ModesAreDrawnOnlyInTheirPasses) {
  // The array is indexed by pass; false means that the select must return 0 for the mode in that
  // pass.
  struct Row {
    int mode;
    bool drawn[3];
  } const rows[] = {{0, {true, false, false}}, {2, {true, false, false}}, {3, {true, false, false}},
                    {4, {false, true, true}},  {5, {false, true, true}},  {1, {true, true, true}},
                    {13, {true, true, true}}};
  for (const Row& r : rows) {
    for (int pass = 0; pass < 3; ++pass) {
      Use({r.mode, pass});
      // Setting the light after Use still works, because Use stored the address of ramp_ and not a
      // copy.
      ramp_.light = AddLight(ZLIGHT_DIRECTIONAL);
      EXPECT_EQ(zaShaderSelect(&instance_, pass, nullptr), r.drawn[pass] ? 1 : 0)
          << "mode " << r.mode << " pass " << pass;
      // A restore belongs to a select that returned 1; a refused pass has nothing to undo.
      if (r.drawn[pass]) zaShaderRestoreStates(&instance_, pass);
    }
  }
}

// The fragments a mode chooses, read back from the text.
TEST_F(GeneratorTest, TextFollowsTheModeAndLighting) {
  zdSetRenderState(ZRENDERSTATE_LIGHTING, 1, 0);
  AddLight(ZLIGHT_DIRECTIONAL);
  AddLight(ZLIGHT_POINT);

  // Lit mesh: ambient at c2, the directional light at c3-c4, the point light
  // at c5-c7; the colour is the vertex colour times the lighting sum.
  Use({1, 0});
  ASSERT_EQ(zaShaderSelect(&instance_, 0, nullptr), 1) << Log();
  // Copied, because the selector writes the text of the next shader into the same buffer.
  std::string text = zShaderSelector.text;
  // Searching backwards from position 0 can match only at the start, so this checks a prefix.
  EXPECT_EQ(text.rfind("vs.1.1\nmov r0, v0\nmov r2, v3\nmov r3, c[2]\ndp3 r11.w, c[3], r2\n", 0), 0u) << text;
  EXPECT_NE(text.find("mul r10.z, r10.z, c[7].x\nmad r3.xyz, c[6], r10.z, r3\n"), std::string::npos) << text;
  EXPECT_NE(text.find("dp4 oPos.x, r0, c[92]\n"), std::string::npos);
  // The colour constant takes the first register after the lights: from c2, one for the ambient,
  // two for the directional and three for the point light give 2 + 1 + 2 + 3 = 8.
  EXPECT_NE(text.find("mov oT0.xy, v5\nmul r11, v4, r3\nmul oD0, r11, c[8]\n"), std::string::npos) << text;
  zaShaderRestoreStates(&instance_, 0);

  // Flat colour: no normal and no lighting even with lighting on.
  Use({3, 0});
  ASSERT_EQ(zaShaderSelect(&instance_, 0, nullptr), 1);
  text = zShaderSelector.text;
  // In the lit text above, v3 is the normal input and r3 gathers the lighting sum, so finding
  // either name here would mean that a lighting fragment got in.
  EXPECT_EQ(text.find("v3"), std::string::npos) << text;
  EXPECT_EQ(text.find("r3"), std::string::npos) << text;
  EXPECT_NE(text.find("mov oD0, c[2]\n"), std::string::npos) << text;
  // Use leaves the parameter of mode 3 null; the colour expected for that is black with an alpha
  // of one step in 255.
  EXPECT_EQ(Constant(2), (std::vector<float>{0, 0, 0, 1.0f / 255.0f}));
  zaShaderRestoreStates(&instance_, 0);

  // Lighting off: the vertex colour goes straight out (the vertex-alpha
  // fragment of mode 14 is an empty line).
  zdSetRenderState(ZRENDERSTATE_LIGHTING, 0, 0);
  Use({14, 0});
  ASSERT_EQ(zaShaderSelect(&instance_, 0, nullptr), 1);
  text = zShaderSelector.text;
  // The whole text is compared, so order counts too. The mul writes all four components of oD0 and
  // the mov then replaces alpha with c[2].x; swapped, the mul would overwrite that alpha.
  EXPECT_EQ(text, "vs.1.1\nmov r0, v0\n\ndp4 oPos.x, r0, c[92]\ndp4 oPos.y, r0, c[93]\ndp4 oPos.z, r0, c[94]\n"
                  "dp4 oPos.w, r0, c[95]\nmov oT0.xy, v5\nmul oD0, v4, c[2]\nmov oD0.w, c[2].x\n");
  zaShaderRestoreStates(&instance_, 0);
}

TEST_F(GeneratorTest, ThreeBoneWeightsBlendEachBoneWithItsOwnWeight) {
  SetModel(true, 3);
  zdSetRenderState(ZRENDERSTATE_LIGHTING, 1, 0);
  Use({1, 0});
  ASSERT_EQ(zaShaderSelect(&instance_, 0, nullptr), 1) << Log();
  const std::string text = zShaderSelector.text;
  // The one address register is reloaded for each bone index in v2. The first bone starts the sum
  // in r0 with mul and the next two add to it with mad, using weights v1.x, v1.y and v1.z; r2
  // gathers the normal in the same way. A blend of unit normals can be shorter than one, so rsq
  // supplies the factor that restores its length.
  for (const char* line : {"mov a0.x, v2.x\n", "mov a0.x, v2.y\n", "mov a0.x, v2.z\n", "mul r0, r0, v1.x\n",
                           "mad r0, r1, v1.y, r0\n", "mad r0, r1, v1.z, r0\n", "mad r2, r3, v1.z, r2\n",
                           "rsq r11.w, r11.w\n", "mov r3, c[48]\n"})
    EXPECT_NE(text.find(line), std::string::npos) << line << " in\n" << text;
  zaShaderRestoreStates(&instance_, 0);
}

TEST_F(GeneratorTest, OwnFragmentOfModeEightWritesColourAndCoordinates) {
  Use({8, 0});
  ASSERT_EQ(zaShaderSelect(&instance_, 0, nullptr), 1) << Log();
  const std::string text = zShaderSelector.text;
  EXPECT_NE(text.find("mov oD0, c[2]\nmov oT0.xy, v5\n"), std::string::npos) << text;
  // The caller's fragment writes oD0 itself, so the standard colour multiply must not be added as
  // well.
  EXPECT_EQ(text.find("mul oD0"), std::string::npos) << text;
  EXPECT_EQ(tint_.loads, 1);
  EXPECT_EQ(Constant(2), (std::vector<float>{0.25f, 0.5f, 0.75f, 1.0f}));
  zaShaderRestoreStates(&instance_, 0);
}

// More lights than the registers below c92 hold: the shader keeps what fits
// and still assembles.
TEST_F(GeneratorTest, LightsBeyondTheRegistersAreLeftOut) {
  // Raised above the 20 lights added below, so that registers run out and not the device's light
  // limit.
  zdDeviceLightLimit = 32;
  zdSetRenderState(ZRENDERSTATE_LIGHTING, 1, 0);
  zdSetRenderState(ZRENDERSTATE_FOG, 1, 0);
  // A skinned model starts at c48 and so leaves 92 - 48 = 44 registers. Twenty lights would need
  // 60 even at three each.
  SetModel(true, 3);
  for (int i = 0; i < 20; ++i) AddLight(ZLIGHT_SPOT);
  Use({7, 0});
  ASSERT_EQ(zaShaderSelect(&instance_, 0, nullptr), 1) << Log() << zShaderSelector.text;
  EXPECT_TRUE(Logged("lights left out of a shader")) << Log();
  const ZVertexShaderEntry* e = zaGetCurrentShaderEntry();
  const int last = e->fragmentCount - 1;
  EXPECT_LE(e->firstRegister[last] + e->fragments[last]->GetConstantCount(), ZSHADER_WORLDVIEWPROJ);
  zaShaderRestoreStates(&instance_, 0);
}

TEST_F(GeneratorTest, FragmentsBeyondThirtyTwoAndOperandsBeyondEight) {
  ZVertexShaderEntry entry{};
  char text[ZSHADER_TEXTSIZE] = "vs.1.1\n";
  CZShaderFragment two(0, 2, "mov r0, %c1\n");
  // The return value is the fragment's first register: 2, 4, 6 and so on. With 32 fragments the
  // last gets c64 and ends at c66, well below c92, so the refusal that follows comes from the
  // fragment count and not from the registers.
  for (int i = 0; i < ZSHADER_FRAGMENTS; ++i) EXPECT_EQ(zAddShaderFragment(&entry, &two), 2 + 2 * i);
  EXPECT_EQ(zAddShaderFragment(&entry, &two), -1);
  EXPECT_EQ(entry.fragmentCount, ZSHADER_FRAGMENTS);

  CZShaderFragment nine(9, 0, "%0\n");
  EXPECT_EQ(CZShaderFragment::AppendFragment(&nine, &entry, text), 0);
  EXPECT_TRUE(Logged("CZShaderFragment::AppendFragment: Code fragments must not need more than 8 parameters\n"));
  EXPECT_STREQ(text, "vs.1.1\n");

  // Text past the buffer is refused whole and flagged.
  ZVertexShaderEntry other{};
  // The flag is shared selector state, so it is cleared first to make sure that the overflow seen
  // below comes from this append.
  zShaderSelector.textOverflow = false;
  // With its newline the fragment has ZSHADER_TEXTSIZE - 3 characters and would fit an empty
  // buffer. After the seven characters already in text the total is ZSHADER_TEXTSIZE + 4, which
  // does not fit.
  std::string big(ZSHADER_TEXTSIZE - 4, ';');
  big += "\n";
  CZShaderFragment huge(0, 0, big.c_str());
  EXPECT_EQ(huge.lineCount, 1);
  EXPECT_EQ(CZShaderFragment::AppendFragment(&huge, &other, text), 0);
  EXPECT_TRUE(zShaderSelector.textOverflow);
  EXPECT_EQ(std::strlen(text), 7u);
  zShaderSelector.textOverflow = false;
}

TEST_F(GeneratorTest, AssemblyFailureIsLoggedAndTheModeNotDrawn) {
  class Broken : public CZShaderFragment {
   public:
    // No such instruction exists, so generating the text succeeds and the assembler is what
    // rejects it.
    Broken() : CZShaderFragment(0, 0, "frobnicate r0\n") {}
  } broken;
  CZShaderFragment* own = &broken;
  Use({8, 0});
  // Must come after Use, which points mode 8 at the fixture's own tint fragment.
  instance_.renderParameter[0] = &own;
  EXPECT_EQ(zaShaderSelect(&instance_, 0, nullptr), 0);
  EXPECT_TRUE(Logged("zaGenerateShader: Assembly failed: 'ERR_INVALIDCALL':\nvs.1.1\n")) << Log();
  EXPECT_TRUE(Logged("line ")) << Log();
  // Cached as unusable: no second attempt.
  Log().clear();
  EXPECT_EQ(zaShaderSelect(&instance_, 0, nullptr), 0);
  EXPECT_FALSE(Logged("Assembly failed")) << Log();
}

}  // namespace

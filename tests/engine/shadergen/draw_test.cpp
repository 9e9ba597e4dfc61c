// Drawing through a generated shader on the software device: a lit mesh
// triangle and a skinned one, read back from the back buffer.
#include <gtest/gtest.h>

#include <cstring>

#include "engine/display/devseam.h"
#include "engine/kernel/zkernel.h"
#include "shadergen_test_support.h"

namespace {

using namespace gfx;

class DrawTest : public stest::ShaderTest {
 protected:
  void SetUp() override {
    ShaderTest::SetUp();
    zaSetAmbientLight(0, 0, 0);
    zdSetRenderState(ZRENDERSTATE_LIGHTING, 1, 0);
  }
  void TearDown() override {
    if (buffer_) zdVertexBufferDestroy(buffer_);
    ShaderTest::TearDown();
  }

  // Draws the buffer's two triangles (both windings, so culling cannot hide
  // them) through the selected shader with positions taken as clip space.
  // Returns the pixel at the screen centre as 0xRRGGBB.
  uint32_t Draw(const void* mesh) {
    zdClear(0, 0, 0, 0, 1.0f, 0, 0x1F);
    EXPECT_EQ(zdBeginScene(), 1);
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    zSetShaderConstants(ZSHADER_WORLDVIEWPROJ, identity, 4);
    uint32_t pixel = 0xDEAD;
    if (zaShaderSelect(&instance_, 0, mesh) == 1) {
      // The diffuse colour alone reaches the target.
      zdev::Link& l = zdev::link();
      l.SetTextureStageState(0, TSS_COLOROP, TOP_SELECTARG1);
      l.SetTextureStageState(0, TSS_COLORARG1, TA_DIFFUSE);
      l.SetTextureStageState(0, TSS_ALPHAOP, TOP_SELECTARG1);
      l.SetTextureStageState(0, TSS_ALPHAARG1, TA_DIFFUSE);
      l.SetTextureStageState(1, TSS_COLOROP, TOP_DISABLE);
      EXPECT_EQ(l.DrawPrimitive(PT_TRIANGLELIST, 0, 2), OK);
      zaShaderRestoreStates(&instance_, 0);
    } else {
      ADD_FAILURE() << "not selected\n" << Log();
    }
    zdEndScene();
    int32_t w, h, bits = 0, five, pitch;
    auto* p = static_cast<uint8_t*>(zLockSurface(zdDisplayState.backBuffer, &w, &h, &bits, &five, &pitch));
    EXPECT_NE(p, nullptr);
    if (p) {
      std::memcpy(&pixel, p + ptrdiff_t(h / 2) * pitch + (w / 2) * 4, 4);
      zUnlockSurface(zdDisplayState.backBuffer);
    }
    return pixel & 0xFFFFFF;
  }

  template <typename Vertex>
  void Fill(Vertex (&v)[6], uint32_t fvf) {
    const float corners[3][2] = {{-0.9f, -0.9f}, {0.9f, -0.9f}, {0.0f, 0.9f}};
    for (int i = 0; i < 6; ++i) {
      const float* c = corners[i < 3 ? i : 5 - i];
      v[i].x = c[0];
      v[i].y = c[1];
      v[i].z = 0.5f;
      v[i].nz = -1.0f;
      v[i].diffuse = 0xFFFFFFFF;
    }
    ASSERT_EQ(zdVertexBufferCreate(&buffer_, 6, fvf, 0, 0), 1);
    void* to = zdVertexBufferLock(buffer_, 0);
    ASSERT_NE(to, nullptr);
    std::memcpy(to, v, sizeof v);
    zdVertexBufferUnlock(buffer_);
  }

  ZVertexBuffer* buffer_ = nullptr;
};

static int Channel(uint32_t rgb, int shift) { return int(rgb >> shift & 0xFF); }

TEST_F(DrawTest, LitMeshIsShadedByTheLightAndTheAmbient) {
  ZVertex v[6] = {};
  Fill(v, ZFVF_VERTEX);
  // The mesh block: the vertex buffer's reference in its second word.
  const uint32_t mesh[2] = {0, zkHeapRef(buffer_)};
  ASSERT_NE(mesh[1], 0u);

  // A red light straight onto the normal: 128 doubled is 128 / 255.
  ZLight* light = AddLight(ZLIGHT_DIRECTIONAL, 64, 0, 0);
  uint32_t p = Draw(mesh);
  EXPECT_NEAR(Channel(p, 16), 128, 3) << std::hex << p;
  EXPECT_LE(Channel(p, 8), 2) << std::hex << p;
  EXPECT_LE(Channel(p, 0), 2) << std::hex << p;

  // Turned away from the normal it adds nothing; the ambient alone lights.
  const ZVector away = {0, 0, 1, 0};
  zaSetDirectionalLight(light, &away);
  zaSetAmbientLight(0, 0, 127);
  p = Draw(mesh);
  EXPECT_LE(Channel(p, 16), 2) << std::hex << p;
  EXPECT_GE(Channel(p, 0), 253) << std::hex << p;

  // Lighting off: the vertex colour itself.
  zdSetRenderState(ZRENDERSTATE_LIGHTING, 0, 0);
  p = Draw(mesh);
  EXPECT_EQ(p, 0xFFFFFFu) << std::hex << p;
}

// The 52-byte skinned vertex through a one-bone palette that moves the
// triangle off the screen centre and back.
TEST_F(DrawTest, SkinnedSoftSkinFollowsItsBone) {
  struct SkinVertex {
    float x, y, z;
    float weights[3];
    uint8_t bones[4];
    float nx, ny, nz;
    uint32_t diffuse;
    float u, v;
  };
  static_assert(sizeof(SkinVertex) == 52);
  SkinVertex v[6] = {};
  for (SkinVertex& s : v) s.weights[0] = 1.0f;
  Fill(v, zdVertexFormatFVF[8]);  // the skinned format (0x115C)
  ASSERT_EQ(buffer_->stride, 52);
  SetModel(true, 1);
  model_.softSkinVertexBuffer = zkHeapRef(buffer_);
  AddLight(ZLIGHT_DIRECTIONAL, 0, 64, 0);

  // Bone 0 as three rows of a transposed 3x4 matrix: a shift along x.
  auto bone = [](float dx) {
    const float rows[12] = {1, 0, 0, dx, 0, 1, 0, 0, 0, 0, 1, 0};
    zSetShaderConstants(0, rows, 3);
  };
  bone(0.0f);
  uint32_t p = Draw(nullptr);
  EXPECT_NEAR(Channel(p, 8), 128, 3) << std::hex << p;
  bone(5.0f);
  p = Draw(nullptr);
  EXPECT_EQ(p, 0u) << std::hex << p;
}

}  // namespace

// Stencil shadow volumes of a box over a floor, checked pixel by pixel
// against a ray cast; device lights across a forced device loss.
#include <algorithm>
#include <cmath>
#include <utility>

#include "draw_test_support.h"
#include "engine/display/devseam.h"
#include "engine/kernel/zkernel.h"
#include "tools/assetkit/actr_shapes.h"

namespace {

using namespace dtest;

constexpr float kLo[3] = {-20, 20, -20}, kHi[3] = {20, 60, 20};

// Distance along the ray to the box, or -1; the entry face's normal to `normal`.
float HitBox(const ZVector& o, const ZVector& d, ZVector* normal = nullptr) {
  float t0 = 0, t1 = 1e30f;
  int axis = -1;
  float sign = 0;
  for (int a = 0; a < 3; ++a) {
    const float oa = (&o.x)[a], da = (&d.x)[a];
    if (std::fabs(da) < 1e-9f) {
      if (oa < kLo[a] || oa > kHi[a]) return -1;
      continue;
    }
    float n = (kLo[a] - oa) / da, f = (kHi[a] - oa) / da;
    const float entrySign = da > 0 ? -1.0f : 1.0f;
    if (n > f) std::swap(n, f);
    if (n > t0) t0 = n, axis = a, sign = entrySign;
    t1 = std::min(t1, f);
    if (t0 > t1) return -1;
  }
  if (normal && axis >= 0) {
    *normal = {0, 0, 0, 0};
    (&normal->x)[axis] = sign;
  }
  return t0;
}

class ShadowTest : public DrawTest {};

TEST_F(ShadowTest, BoxShadowDarkensExactlyThePixelsTheLightCannotReach) {
  ASSERT_GT(zdDisplayState.stencilBits, 0);
  ZActor* model = LoadModel(assetkit::ShadowBox({kLo[0], kLo[1], kLo[2]}, {kHi[0], kHi[1], kHi[2]}, 0xFF604020));
  ASSERT_NE(model, nullptr) << Log();
  ZActorInstance* inst = zaCreateActorInstance(nullptr, model, 0, __FILE__, __LINE__);
  ASSERT_NE(inst, nullptr);
  zaUpdateActorInstance(inst, 1);
  const ZVector eye = {0, 150, -250, 1};
  LookAt(eye.x, eye.y, eye.z, 0, 0, 0);
  ZVector toLight = {0.3f, 1.0f, 0.6f, 0};
  zVectorNormalise(&toLight, &toLight);

  ZShadowVolume* volume = nullptr;
  const auto pixels = Frame([&] {
    const uint32_t white = 0xFFFFFFFF;
    const ZVertex floor[4] = {{-400, 0, 400, 0, 1, 0, white, 0, 0},
                              {400, 0, 400, 0, 1, 0, white, 0, 0},
                              {-400, 0, -400, 0, 1, 0, white, 0, 0},
                              {400, 0, -400, 0, 1, 0, white, 0, 0}};
    zdSetWorldMatrixIdentity();
    zdSetTexture(0, nullptr);
    zdDrawPrimitiveLit(ZPRIM_QUADS, floor, 4);
    zaDrawActorInstance(inst, 7, 0);
    volume = zaCreateShadowVolume(inst, nullptr, &toLight, 1000.0f, ZSHADOW_DIRECTIONAL);
    ASSERT_NE(volume, nullptr) << Log();
    zaDrawShadowVolume(volume);
    zaDrawShadowShade(0, 0, 0, 255);
  });
  // Lit faces top, +x and +z; the silhouette is the six edges between them
  // and the others.
  EXPECT_EQ(volume->vertexCount, 24);

  // Expected: 0 background, 1 lit floor, 2 floor or box face in shadow, 3 lit box face.
  std::vector<int> kind(pixels.size());
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      ZVector near;
      zdUnprojectPoint(float(x) + 0.5f - kWidth / 2, kHeight / 2 - (float(y) + 0.5f), &near);
      ZVector d = {near.x - eye.x, near.y - eye.y, near.z - eye.z, 0};
      ZVector face;
      const float box = HitBox(eye, d, &face);
      const float floorT = d.y < 0 ? -eye.y / d.y : -1;
      int k = 0;
      if (box >= 0 && (floorT < 0 || box < floorT)) {
        k = zVectorDot(&face, &toLight) >= 0 ? 3 : 2;  // a face turned away lies in its own shadow
      } else if (floorT >= 0) {
        const ZVector p = {eye.x + d.x * floorT, 0, eye.z + d.z * floorT, 1};
        k = std::fabs(p.x) <= 400 && std::fabs(p.z) <= 400 ? (HitBox(p, toLight) >= 0 ? 2 : 1) : 0;
      }
      kind[size_t(y) * kWidth + size_t(x)] = k;
    }
  int shadowed = 0, checked = 0, wrong = 0;
  for (int y = 1; y < kHeight - 1; ++y)
    for (int x = 1; x < kWidth - 1; ++x) {
      const int k = kind[size_t(y) * kWidth + size_t(x)];
      bool edge = false;
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) edge |= kind[size_t(y + dy) * kWidth + size_t(x + dx)] != k;
      if (edge) continue;
      ++checked;
      const bool dark = pixels[size_t(y) * kWidth + size_t(x)] == 0;
      shadowed += k == 2;
      if (dark != (k == 2 || k == 0)) ++wrong;
    }
  EXPECT_GT(shadowed, 2000);
  EXPECT_GT(checked, kWidth * kHeight / 2);
  EXPECT_EQ(wrong, 0);

  // Rebuilding in place keeps the record; destroying the owned one frees it.
  zdVertexBufferDestroy(volume->buffer);
  EXPECT_EQ(zaCreateShadowVolume(inst, volume, &toLight, 1000.0f, ZSHADOW_DIRECTIONAL), volume);
  zaDestroyShadowVolume(volume);
  zaDeleteActorInstance(inst);
}

TEST_F(ShadowTest, HiddenMeshesCastNothingAndAnEmptyVolumeDrawsNothing) {
  ZActor* model = LoadModel(assetkit::ShadowBox({kLo[0], kLo[1], kLo[2]}, {kHi[0], kHi[1], kHi[2]}, 0xFF604020));
  ASSERT_NE(model, nullptr) << Log();
  ZActorInstance* inst = zaCreateActorInstance(nullptr, model, 0, __FILE__, __LINE__);
  zaUpdateActorInstance(inst, 1);
  zaSetNodeVisibilityBits(inst->nodes, 0, 0x2000);
  const ZVector light = {0, 200, 0, 1};
  ZShadowVolume v{};
  ASSERT_EQ(zaCreateShadowVolume(inst, &v, &light, 100.0f, 0), &v);
  EXPECT_EQ(v.vertexCount, 0);
  EXPECT_EQ(v.owned, 0);
  const auto pixels = Frame([&] {
    zaDrawShadowVolume(&v);
    zaDrawShadowShade(255, 255, 255, 255);
  });
  EXPECT_EQ(std::count(pixels.begin(), pixels.end(), 0u), ptrdiff_t(pixels.size()));
  // A point light straight above: the four upright faces are edge-on and
  // count as turned to it, so the silhouette is the bottom's four edges.
  zaSetNodeVisibilityBits(inst->nodes, 0, 0);
  zaDestroyShadowVolume(&v);
  ASSERT_EQ(zaCreateShadowVolume(inst, &v, &light, 100.0f, 0), &v);
  EXPECT_EQ(v.vertexCount, 16);
  zaDestroyShadowVolume(&v);
  zaDeleteActorInstance(inst);
}

// A mesh squashed flat has no inside for the light to be taken into: it
// casts no shadow (rather than one from an inverse never made), and the log
// says so once however often the volume is built.
TEST_F(ShadowTest, AMeshWithoutAnInverseCastsNothing) {
  ZActor* model = LoadModel(assetkit::ShadowBox({kLo[0], kLo[1], kLo[2]}, {kHi[0], kHi[1], kHi[2]}, 0xFF604020));
  ASSERT_NE(model, nullptr) << Log();
  ZActorInstance* inst = zaCreateActorInstance(nullptr, model, 0, __FILE__, __LINE__);
  ASSERT_NE(inst, nullptr);
  zaUpdateActorInstance(inst, 1);
  inst->world.m[1][0] = inst->world.m[1][1] = inst->world.m[1][2] = 0.0f;
  const ZVector light = {0, 200, 0, 1};
  ZVector toLight = {0.3f, 1.0f, 0.6f, 0};
  for (uint32_t flags : {0u, uint32_t(ZSHADOW_DIRECTIONAL), 0u}) {
    ZShadowVolume v{};
    ASSERT_EQ(zaCreateShadowVolume(inst, &v, flags ? &toLight : &light, 100.0f, flags), &v);
    EXPECT_EQ(v.vertexCount, 0);
    zaDestroyShadowVolume(&v);
  }
  const std::string line = "zaCreateShadowVolume mesh: a placement that cannot be inverted";
  EXPECT_NE(Log().find(line), std::string::npos) << Log();
  EXPECT_EQ(Log().find(line), Log().rfind(line)) << "logged once";
  zaDeleteActorInstance(inst);
}

// The volume's quads drawn one fan at a time, pass by pass, with the states
// the volume's draw sets: what its single list per pass must shade alike.
void DrawVolumeFanByFan(const ZShadowVolume& v) {
  zdev::Link& l = zdev::link();
  zdSetWorldMatrixIdentity();
  zdSetVertexFormat(ZFVF_VERTEX, v.buffer);
  zdSetTexture(0, nullptr);
  l.SetRenderState(gfx::RS_STENCILENABLE, 1);
  l.SetRenderState(gfx::RS_ZWRITEENABLE, 0);
  l.SetRenderState(gfx::RS_STENCILFUNC, gfx::CMP_ALWAYS);
  zdPushRenderState(ZRENDERSTATE_ALPHABLEND, 1, 0);
  l.SetRenderState(gfx::RS_SRCBLEND, gfx::BLEND_ZERO);
  l.SetRenderState(gfx::RS_DESTBLEND, gfx::BLEND_ONE);
  const std::pair<uint32_t, uint32_t> passes[2] = {{gfx::CULL_CCW, gfx::STENCILOP_INCR},
                                                   {gfx::CULL_CW, gfx::STENCILOP_DECR}};
  for (const auto& [cull, op] : passes) {
    l.SetRenderState(gfx::RS_CULLMODE, cull);
    l.SetRenderState(gfx::RS_STENCILPASS, op);
    for (int i = 0; i + 4 <= v.vertexCount; i += 4) l.DrawPrimitive(gfx::PT_TRIANGLEFAN, uint32_t(i), 2);
  }
  zdRefreshRenderState(ZRENDERSTATE_CULLMODE);
  zdSetRenderState(ZRENDERSTATE_BLENDMODE, 0, 0);
  l.SetRenderState(gfx::RS_ZWRITEENABLE, 1);
  zdPopRenderState(ZRENDERSTATE_ALPHABLEND);
}

// Two boxes, one partly out of view, under a directional light whose long
// volume leaves the view (clipped) and under a point light close above:
// the whole volume in one list per pass darkens the very pixels the quads
// drawn one by one do, shade by shade, and some pixels are dark.
TEST_F(ShadowTest, VolumeDrawnAsOneListShadesAsItsQuadsOneByOne) {
  ASSERT_GT(zdDisplayState.stencilBits, 0);
  ZActor* model = LoadModel(assetkit::ShadowBox({kLo[0], kLo[1], kLo[2]}, {kHi[0], kHi[1], kHi[2]}, 0xFF604020));
  ASSERT_NE(model, nullptr) << Log();
  ZActorInstance* boxes[2] = {zaCreateActorInstance(nullptr, model, 0, __FILE__, __LINE__),
                              zaCreateActorInstance(nullptr, model, 0, __FILE__, __LINE__)};
  ASSERT_TRUE(boxes[0] && boxes[1]);
  boxes[1]->position = {150, 10, 40, 1};
  boxes[1]->orientation = {0, std::sin(0.4f), 0, std::cos(0.4f)};
  for (ZActorInstance* b : boxes) zaUpdateActorInstance(b, 1);
  LookAt(0, 150, -250, 0, 0, 0);
  struct Light {
    ZVector v;
    uint32_t flags;
    float distance;
  };
  const Light lights[] = {{{0.3f, 1.0f, 0.6f, 0}, ZSHADOW_DIRECTIONAL, 1000.0f},
                          {{-60, 140, -30, 1}, 0, 400.0f}};
  for (const Light& light : lights) {
    ZShadowVolume volumes[2] = {};
    auto scene = [&](bool oneByOne) {
      const uint32_t white = 0xFFFFFFFF;
      const ZVertex floor[4] = {{-400, 0, 400, 0, 1, 0, white, 0, 0},
                                {400, 0, 400, 0, 1, 0, white, 0, 0},
                                {-400, 0, -400, 0, 1, 0, white, 0, 0},
                                {400, 0, -400, 0, 1, 0, white, 0, 0}};
      zdSetWorldMatrixIdentity();
      zdSetTexture(0, nullptr);
      zdDrawPrimitiveLit(ZPRIM_QUADS, floor, 4);
      for (ZActorInstance* b : boxes) zaDrawActorInstance(b, 7, 0);
      for (int i = 0; i < 2; ++i) {
        zaDestroyShadowVolume(&volumes[i]);
        ASSERT_EQ(zaCreateShadowVolume(boxes[i], &volumes[i], &light.v, light.distance, light.flags), &volumes[i]);
        ASSERT_GT(volumes[i].vertexCount, 0);
        if (oneByOne) DrawVolumeFanByFan(volumes[i]);
        else zaDrawShadowVolume(&volumes[i]);
      }
      zaDrawShadowShade(0, 0, 0, 255);
    };
    const auto listed = Frame([&] { scene(false); });
    const auto oneByOne = Frame([&] { scene(true); });
    for (ZShadowVolume& v : volumes) zaDestroyShadowVolume(&v);
    ASSERT_EQ(listed.size(), oneByOne.size());
    size_t differ = 0;
    for (size_t i = 0; i < listed.size(); ++i) differ += listed[i] != oneByOne[i];
    EXPECT_EQ(differ, 0u) << "light flags " << light.flags;
    EXPECT_GT(std::count(listed.begin(), listed.end(), 0u), 1000) << "light flags " << light.flags;
  }
  for (ZActorInstance* b : boxes) zaDeleteActorInstance(b);
}

// Lights are sent again after the device was lost and reset: enabled ones
// switched on, disabled ones uploaded but off, the ambient colour too.
TEST_F(ShadowTest, DeviceLightsSurviveAForcedDeviceLoss) {
  ZLight* sun = zaCreateLight(nullptr, 0);
  const ZVector down = {0, -1, 0, 0};
  zaSetDirectionalLight(sun, &down);
  zaSetLightColour(sun, 64, 32, 127);
  zaEnableLight(sun, 1);
  ZLight* lamp = zaCreateLight(nullptr, ZLIGHTFLAG_SPECULAR);
  const ZVector at = {5, 6, 7, 1};
  zaSetPointLight(lamp, &at, 0.25f);
  ZLight* untyped = zaCreateLight(nullptr, 0);
  zaSetAmbientLight(127, 128, 10);
  EXPECT_NE(sun->deviceIndex, lamp->deviceIndex);
  EXPECT_NE(lamp->deviceIndex, untyped->deviceIndex);

  gfx::Device* device = zdDisplayState.device;
  const auto check = [&] {
    gfx::Light l{};
    ASSERT_EQ(device->getLight(uint32_t(sun->deviceIndex), &l), gfx::OK);
    EXPECT_EQ(l.type, gfx::LIGHT_DIRECTIONAL);
    EXPECT_FLOAT_EQ(l.direction.y, 1.0f);  // the stored vector points toward the light
    EXPECT_FLOAT_EQ(l.diffuse.r, 128 / 255.0f);
    EXPECT_FLOAT_EQ(l.diffuse.b, 254 / 255.0f);
    EXPECT_FLOAT_EQ(l.specular.r, 0.0f);
    bool on = false;
    EXPECT_EQ(device->getLightEnable(uint32_t(sun->deviceIndex), &on), gfx::OK);
    EXPECT_TRUE(on);
    ASSERT_EQ(device->getLight(uint32_t(lamp->deviceIndex), &l), gfx::OK);
    EXPECT_EQ(l.type, gfx::LIGHT_POINT);
    EXPECT_FLOAT_EQ(l.attenuation1, 0.25f);
    EXPECT_FLOAT_EQ(l.range, 1000000.0f);
    EXPECT_FLOAT_EQ(l.specular.r, l.diffuse.r);
    on = true;
    device->getLightEnable(uint32_t(lamp->deviceIndex), &on);
    EXPECT_FALSE(on);
    EXPECT_NE(device->getLight(uint32_t(untyped->deviceIndex), &l), gfx::OK);  // never sent
    uint32_t ambient = 0;
    device->getRenderState(139, &ambient);
    EXPECT_EQ(ambient, 0xFFFEFF14u);
  };
  check();
  device->loseDevice(3);
  zdPresentFrame(0, 0, 0, 128, 0);
  zdPresentFrame(0, 0, 0, 128, 0);
  EXPECT_TRUE(Logged("D3D device reset")) << Log();
  check();
  // And after the display is closed and opened again.
  zdCloseDisplay();
  ASSERT_EQ(zdOpenDisplay(kWidth, kHeight, 32, 24, 0x01), 1);
  device = zdDisplayState.device;
  check();
  // A light given the doubled colour once more; the index search skips used ones.
  zaUploadLightDoubled(sun);
  gfx::Light l{};
  device->getLight(uint32_t(sun->deviceIndex), &l);
  EXPECT_FLOAT_EQ(l.diffuse.r, 1.0f);  // 256 is past the table: full
  ZLight probe{};
  zaAssignDeviceLightIndex(&probe);
  EXPECT_NE(probe.deviceIndex, sun->deviceIndex);
  EXPECT_NE(probe.deviceIndex, lamp->deviceIndex);
  EXPECT_NE(probe.deviceIndex, untyped->deviceIndex);
}

}  // namespace

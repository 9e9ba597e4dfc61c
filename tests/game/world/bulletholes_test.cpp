// Bullet holes: the pool that replaces its oldest hole once full, the fade
// that may step below zero, the quad laid on the surface and the holes that
// are refused.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "game/entities/bulletholes.h"
#include "game/shell/resourceactor.h"
#include "game/shell/resources.h"
#include "game/shell/util.h"

namespace {

int32_t gSurfaces = 0;
bool gBeam = false;
ZQuaternion gBeamRotation{0, 0, 0, 1};

// gSurfaces surfaces at every point, a fixed hero tint, owners always shown
// and standing, and the beam gBeamRotation while gBeam.
class FakeHoleSurroundings final : public BulletHoleSurroundings {
 public:
  int32_t CountSurfaces(const ZVector&, float) override { return gSurfaces; }
  bool HeroTint(int32_t rgb[3]) override {
    rgb[0] = 100, rgb[1] = 41, rgb[2] = 255;
    return true;
  }
  bool OwnerShown(GameEntity*) override { return true; }
  bool NearestLightBeam(const ZVector&, ZQuaternion* out) override {
    if (gBeam) *out = gBeamRotation;
    return gBeam;
  }
  bool OwnerAlive(GameEntity*) override { return true; }
};
FakeHoleSurroundings gHoleSurroundings;

class BulletHoles : public ::testing::Test {
 protected:
  void SetUp() override {
    gSurfaces = 0;
    gBeam = false;
    SetBulletHoleSurroundings(&gHoleSurroundings);
    texture.loaded = 1;
    texture.texture = reinterpret_cast<ZTexture*>(&fakeEngineTexture);
    ResourceTexture* list[BulletHoleManager::kTextures] = {&texture, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    holes.SetContext(list);
  }
  void TearDown() override {
    texture.loaded = 0;
    texture.texture = nullptr;
    SetBulletHoleSurroundings(nullptr);
  }
  void Add(float x) {
    ZVector n{0, 1, 0, 0};
    holes.AddDecal(ZVector{x, 0, 0, 1}, &n, 0, 8, 8, nullptr, 0);
  }

  int fakeEngineTexture = 0;
  ResourceTexture texture{0u, 1u};
  BulletHoleManager holes;
};

TEST_F(BulletHoles, FullPoolReplacesTheOldestAndFadesTheNextInLine) {
  for (int32_t i = 0; i < BulletHoleManager::kDecals; ++i) Add(float(i));
  EXPECT_EQ(holes.decalCount, 150);
  EXPECT_EQ(holes.writeIndex, 0);
  for (const BulletHoleDecal& d : holes.decals) EXPECT_EQ(d.life, -1.0f);
  Add(1000.0f);  // the 151st
  EXPECT_EQ(holes.decalCount, 150);
  EXPECT_EQ(holes.writeIndex, 1);
  EXPECT_FLOAT_EQ(holes.decals[0].corners[0].x, 1000.0f + 4.0f);  // record 0 was taken
  for (int32_t i = 0; i < BulletHoleManager::kDecals; ++i) {
    const bool next = i >= 2 && i <= 20;  // the 19 after the write position
    EXPECT_EQ(holes.decals[i].life, next ? 5.0f : -1.0f) << i;
  }
  // A fading hole keeps its fade when the next hole comes.
  holes.Update(1.0f);
  Add(1001.0f);
  EXPECT_FLOAT_EQ(holes.decals[2].life, 4.0f);
  EXPECT_EQ(holes.decals[21].life, 5.0f);
}

TEST_F(BulletHoles, FadeStepsBelowZeroAreDrawnAsZero) {
  Add(0.0f);
  holes.decals[0].life = 0.01f;
  holes.Update(0.1f);  // one long frame takes the alpha below zero
  EXPECT_LT(holes.decals[0].colour[3], 0.0f);
  EXPECT_EQ(BulletHoleManager::VertexAlpha(holes.decals[0].colour[3]), 0);
  holes.Update(0.1f);  // a hole that ran out stays where it is
  EXPECT_FLOAT_EQ(holes.decals[0].life, 0.01f - 0.1f);
  struct Case {
    float alpha;
    int32_t drawn;
  } cases[] = {{-2.54f, 0}, {-0.0001f, 0}, {0.0f, 0}, {63.9f, 63}, {127.0f, 127}, {300.0f, 255}};
  for (const Case& c : cases) EXPECT_EQ(BulletHoleManager::VertexAlpha(c.alpha), c.drawn) << c.alpha;
}

TEST_F(BulletHoles, QuadLiesOnTheSurface) {
  ZVector floor{0, 3, 0, 0};  // normalised in place
  holes.AddDecal(ZVector{10, 20, 30, 1}, &floor, 0, 8, 4, nullptr, 0);
  EXPECT_FLOAT_EQ(floor.y, 1.0f);
  const BulletHoleDecal& d = holes.decals[0];
  // The first corner is P + (H/2, 0, -W/2).
  EXPECT_FLOAT_EQ(d.corners[0].x, 12.0f);
  EXPECT_FLOAT_EQ(d.corners[0].y, 20.0f);
  EXPECT_FLOAT_EQ(d.corners[0].z, 26.0f);
  EXPECT_FLOAT_EQ(d.corners[3].x, 8.0f);
  EXPECT_FLOAT_EQ(d.corners[3].z, 34.0f);
  // Light from the hero's tint: c / 2 + 60.
  EXPECT_EQ(d.colour[0], 110.0f);
  EXPECT_EQ(d.colour[1], 80.0f);
  EXPECT_EQ(d.colour[2], 187.0f);
  EXPECT_EQ(d.colour[3], 127.0f);
  // At 45 degrees between y and z, z dominates and the quad shrinks to about 0.71.
  ZVector slope{0, 1, 1, 0};
  holes.AddDecal(ZVector{0, 0, 0, 1}, &slope, 0, 8, 8, nullptr, 0);
  const BulletHoleDecal& s = holes.decals[1];
  const float dx = s.corners[0].x - s.corners[1].x, dy = s.corners[0].y - s.corners[1].y,
              dz = s.corners[0].z - s.corners[1].z;
  EXPECT_NEAR(std::sqrt(dx * dx + dy * dy + dz * dz), 8.0f * 0.7071f, 1e-3f);
}

TEST_F(BulletHoles, HolesThatCannotBeLaidAreDropped) {
  struct Case {
    const char* why;
    int32_t textureIndex, light, surfaces;
    bool loaded;
  } cases[] = {
      {"over an edge", 0, 0, 2, true},
      {"texture not set", 3, 0, 0, true},
      {"texture not loaded", 0, 0, 0, false},
      {"light without its model", 0, 1, 0, true},
      {"index out of range", 7, 0, 0, true},
      {"accepted", 0, 0, 1, true},
  };
  for (const Case& c : cases) {
    BulletHoleManager m;
    ResourceTexture* list[BulletHoleManager::kTextures] = {&texture};
    m.SetContext(list);
    gSurfaces = c.surfaces;
    texture.loaded = c.loaded ? 1 : 0;
    ZVector n{0, 1, 0, 0};
    m.AddDecal(ZVector{0, 0, 0, 1}, &n, c.textureIndex, 8, 8, nullptr, c.light);
    EXPECT_EQ(m.decalCount, std::string(c.why) == "accepted" ? 1 : 0) << c.why;
    EXPECT_EQ(m.writeIndex, m.decalCount) << c.why;
  }
}

// A hole with light falling through it keeps a light decal: turned along
// the nearest light beam when there is one, else from the light towards the
// hole bent a tenth of the way against the shot; fifty of them, reused in turn.
TEST_F(BulletHoles, LightDecalsFollowTheBeamOrTheLight) {
  TransformState pose;
  ResourceActor actor(0u, "o_lightdecal001", &pose, 7, nullptr);
  actor.instance = &actor.instanceStorage;  // its model is there
  holes.SetLightDecalActor(&actor);
  zQuaternionFromAnglesXYZ(&gBeamRotation, 0.3f, 1.1f, 0.0f);
  GameEntity* owner = reinterpret_cast<GameEntity*>(&fakeEngineTexture);
  const ZVector shot{0, 0, 1, 0}, sun{0, 1000, 0, 1};
  ZVector n{0, 0, -1, 0};
  holes.AddDecal(ZVector{0, 0, 0, 1}, &n, 0, 8, 8, owner, 1, &shot, &sun);
  ASSERT_EQ(holes.decalCount, 1);
  ASSERT_EQ(holes.lightWriteIndex, 1);
  const LightDecalRecord& r = holes.lightDecals[0];
  EXPECT_EQ(r.owner, owner);
  EXPECT_FLOAT_EQ(r.position.z, 0.0f);
  EXPECT_GE(r.opacity, 0.0f);
  EXPECT_LE(r.opacity, 0.5f);
  EXPECT_GE(r.scale.z, 1.0f);
  EXPECT_LE(r.scale.z, 2.25f);
  EXPECT_EQ(r.scale.x, 1.0f);
  // From the sun straight down, a tenth of the way towards the shot's reverse.
  ZQuaternion down, back, expected;
  const ZVector b{0, -1, 0, 0}, a{0, 0, -1, 0};
  zQuaternionFromDirection(&down, &b, 0.0f);
  zQuaternionFromDirection(&back, &a, 0.0f);
  zQuaternionSlerp(&expected, &down, &back, 0.1f);
  const auto same = [](const ZQuaternion& p, const ZQuaternion& q) {
    return std::fabs(std::fabs(p.x * q.x + p.y * q.y + p.z * q.z + p.w * q.w) - 1.0f) < 1e-4f;
  };
  EXPECT_TRUE(same(r.rotation, expected));
  EXPECT_FALSE(same(r.rotation, down)) << "bent towards the shot";
  gBeam = true;
  for (int32_t i = 1; i <= BulletHoleManager::kLightDecals; ++i) {
    ZVector m{0, 0, -1, 0};
    holes.AddDecal(ZVector{float(i), 0, 0, 1}, &m, 0, 8, 8, nullptr, 1, &shot, &sun);
  }
  EXPECT_EQ(holes.lightWriteIndex, 1) << "fifty records, reused in turn";
  EXPECT_FLOAT_EQ(holes.lightDecals[0].position.x, 50.0f) << "the 51st took the first";
  EXPECT_TRUE(same(holes.lightDecals[0].rotation, gBeamRotation)) << "along the beam";
  EXPECT_EQ(holes.lightDecals[0].owner, nullptr);
  // A plain hole leaves the light decals alone.
  ZVector plain{0, 1, 0, 0};
  holes.AddDecal(ZVector{0, 0, 0, 1}, &plain, 0, 8, 8, nullptr, 0);
  EXPECT_EQ(holes.lightWriteIndex, 1);
  actor.instance = nullptr;
  holes.SetLightDecalActor(nullptr);
  gBeam = false;
}

}  // namespace


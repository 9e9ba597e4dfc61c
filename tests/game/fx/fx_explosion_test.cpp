// Explosions started from an effect script: debris only on request, the
// flash's fade and its light, the parts' lifetimes and the effect's end, a
// spark that comes to rest on the floor, and scale.
#include "game/fx/fx_explosion.h"

#include <cmath>
#include <functional>
#include <string>

#include "engine/display/zdisplay.h"
#include "fx_fixture.h"
#include "game/shell/gamesettings.h"
#include "tests/game/fx/fake_effectworld.h"

namespace {

// The explosion system's loans as a test sets them: unset ones lend nothing.
class LentSurroundings final : public ExplosionSurroundings {
 public:
  // Both hooks start empty, so Texture lends null and LightModels does nothing until a test
  // assigns them. DebrisModel and SweepSphere cannot be set: no test here gets a debris model or a
  // swept hit.
  std::function<ZTexture*(int32_t)> texture;
  std::function<void(const ExplosionLight&)> lightModels;
  ZTexture* Texture(int32_t slot) override { return texture ? texture(slot) : nullptr; }
  ZActorInstance* DebrisModel(int32_t) override { return nullptr; }
  bool SweepSphere(const ZVector&, const ZVector&, float, ZVector*, ZVector*) override { return false; }
  void LightModels(const ExplosionLight& light) override {
    if (lightModels) lightModels(light);
  }
};

// Owns the manager and a script with one EXPLOSION and one ELECEXPLOSION, parsed under id 9. The
// two statics are static so that captureless lambdas can write to them. SetUp clears only lights;
// last keeps its old value until a light call overwrites it, so read it only after an update that
// lit something.
class ExplosionTest : public FxTest {
 protected:
  // The base SetUp must run first, because it creates the heap and the effect data that the
  // manager and the parser need. ParseScript returns the number of definitions read, here two.
  void SetUp() override {
    FxTest::SetUp();
    manager = new CEffectManager;
    ASSERT_EQ(data->ParseScript("\"boom\" EXPLOSION 1 END 1.0 TIME { 0.0 } "
                                "\"zap\" ELECEXPLOSION 1 END 1.0 TIME { 0.0 } ",
                                9),
              2);
    // One update stands for 1/60 s, and the frame counts in the tests below rest on this step.
    FrameTime = 1.0f / 60.0f;
    FrameFactor = 1.0f;
    lights = 0;
  }
  // The manager goes first, with its live effects, then the definitions they were started from,
  // and last the base, which shuts the heap down. The surroundings are a member of this fixture,
  // so the system's pointer to them is cleared before they are destroyed.
  void TearDown() override {
    delete manager;
    data->ReleaseScript(9);
    SetExplosionSurroundings(nullptr);
    FxTest::TearDown();
  }
  // The cast is unchecked, so "boom" must stay an EXPLOSION in the script. The text argument goes
  // through as the last start argument, and the scale is the same on all three axes.
  CFxExplosion* Boom(uint32_t text, float scale = 1.0f) {
    return static_cast<CFxExplosion*>(manager->StartEffect(
        "boom",
        new CFixedEffectTransform(ZVector{0, 0, 0, 1}, ZQuaternion{0, 0, 0, 1}, ZVector{scale, scale, scale, 1}),
        1.0f, 0, 0, 0, text));
  }
  CEffectManager* manager = nullptr;
  LentSurroundings surroundings;
  static inline int lights = 0;
  static inline ExplosionLight last{};
};

TEST_F(ExplosionTest, DebrisOnlyWithATextArgument) {
  CFxExplosion* plain = Boom(0);
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(plain->hasDebris, 0);
  EXPECT_EQ(plain->debris, nullptr);
  CFxExplosion* lumps = Boom(1);
  ASSERT_NE(lumps, nullptr);
  ASSERT_NE(lumps->debris, nullptr);
  EXPECT_EQ(lumps->debris->alive, 5);
  for (const DebrisRecord& d : lumps->debris->records) {
    // The vertical share of the velocity's length gives the angle above the horizon. 20 degrees is
    // 0.34907 rad and 85 degrees is 1.48353 rad, so both limits lie just outside the range to
    // absorb rounding.
    const float elevation = std::asin(d.velocity.y / std::sqrt(d.velocity.x * d.velocity.x +
                                                               d.velocity.y * d.velocity.y +
                                                               d.velocity.z * d.velocity.z));
    EXPECT_GE(elevation, 0.3490f);
    EXPECT_LE(elevation, 1.4836f) << "20 to 85 degrees";
    EXPECT_GE(d.model, 0);
    EXPECT_LE(d.model, 2);
  }
}

TEST_F(ExplosionTest, TheFlashFadesInHalfASecondAndTheEffectWaitsForTheSmoke) {
  surroundings.lightModels = [](const ExplosionLight& l) {
    ++lights;
    last = l;
  };
  SetExplosionSurroundings(&surroundings);
  CFxExplosion* e = Boom(0);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->fireball.started, 1) << "the fireball fires at once";
  EXPECT_EQ(e->sparks.started, 0) << "the sparks wait for the first update";
  manager->Update();
  EXPECT_EQ(e->sparks.started, 1);
  EXPECT_EQ(e->smoke.started, 1);
  // One step of 1/60 s is 1/30 of the half-second fade, and the result is truncated: 127 x 0.9667
  // = 122.8 gives 122, and 64 x 0.9667 = 61.9 gives 61.
  EXPECT_EQ(last.red, int32_t(127.0f * (1.0f - 1.0f / 30.0f)));
  EXPECT_EQ(last.green, int32_t(64.0f * (1.0f - 1.0f / 30.0f)));
  EXPECT_FLOAT_EQ(last.radius, 500.0f);
  // Updates 2 to 30 complete the half second. The thirtieth still calls the light once, with red
  // at 0, hence 30 calls and not 29.
  for (int i = 1; i < 30; ++i) manager->Update();
  EXPECT_EQ(e->flash.active, 0);
  EXPECT_EQ(last.red, 0);
  EXPECT_EQ(lights, 30);
  manager->Update();
  EXPECT_EQ(lights, 30) << "an inactive flash lights nothing";
  // Counts the 31 updates already made. The limit of 1200 keeps the loop from hanging if the
  // effect never ends.
  int frames = 31;
  while (manager->LiveCount() == 1 && frames < 60 * 20) {
    manager->Update();
    ++frames;
  }
  EXPECT_EQ(manager->LiveCount(), 0);
  EXPECT_GT(frames, 60 * 2) << "the smoke lives about 5 s";
  EXPECT_LT(frames, 60 * 8);
}

TEST_F(ExplosionTest, PartsTakeTheirBlocksAndTheScale) {
  CFxExplosion* one = Boom(0, 1.0f);
  ASSERT_NE(one, nullptr);
  EXPECT_EQ(one->fireball.count, 1);
  EXPECT_EQ(one->sparks.count, 15);
  EXPECT_EQ(one->smoke.count, 5);
  // No texture: the fireball lives value 3 (1 s).
  EXPECT_FLOAT_EQ(one->fireball.particles[0].lifeRate, -1.0f);
  // At scale 1 the size is 200 give or take a quarter, 150 to 250. At scale 2 the centre moves to
  // 400 and the test allows a half either way, 200 to 600.
  const float size = one->fireball.particles[0].words[8];
  EXPECT_GE(size, 200.0f * 0.75f);
  EXPECT_LE(size, 200.0f * 1.25f);
  CFxExplosion* two = Boom(0, 2.0f);
  ASSERT_NE(two, nullptr);
  const float bigger = two->fireball.particles[0].words[8];
  EXPECT_GE(bigger, 400.0f * 0.5f);
  EXPECT_LE(bigger, 400.0f * 1.5f);
  auto* zap = static_cast<CFxElecExplosion*>(manager->StartEffect("zap", nullptr, 1.0f));
  ASSERT_NE(zap, nullptr);
  EXPECT_EQ(zap->sparks.values[26], 0.0f) << "no glow pass";
  EXPECT_EQ(zap->flash.base[2], 127);
}

TEST_F(ExplosionTest, ASparkThatLandsSlowlyLiesStill) {
  FakeEffectWorld world;
  // A floor at y = 0 under the first segment: one hit at the origin with its normal straight up,
  // and none when the segment is inactive or the caller has no room for a hit.
  world.collide = [](const float*, const FxSegment* segments, int32_t, float, int32_t maxHits, FxSegmentHit* hits) {
    if (!segments[0].active || maxHits < 1) return 0;
    hits[0] = FxSegmentHit{0, ZVector{0, 0, 0, 1}, ZVector{0, 1, 0, 0}};
    return 1;
  };
  CFxExplosion* e = Boom(0);
  ASSERT_NE(e, nullptr);
  // The sparks start only with the first update, so their particles can be overwritten only after
  // it.
  manager->Update();
  ASSERT_EQ(e->sparks.started, 1);
  for (int32_t i = 1; i < e->sparks.count; ++i) e->sparks.particles[i].life = -1.0f;
  ListParticle& p = e->sparks.particles[0];
  p.life = 0.5f;
  p.delay = 0.0f;
  p.lifeRate = -0.1f;
  p.drag = 0.0f;
  p.gravity = 0.0f;
  // Without gravity or drag, one step lowers the spark by 0.05 / 60, from 0.02083 to 0.02, as it
  // meets the floor. The landing then places it at y = 1, one unit above the hit point.
  p.position = ZVector{0, 0.02f + 0.05f / 60.0f, 0, 1};
  p.velocity = ZVector{0, -0.05f, 0, 0};
  manager->Update();
  EXPECT_EQ(p.physics, 0) << "slower than 0.1 in every axis on a floor";
  EXPECT_NEAR(p.position.y, 1.0f, 1e-5f);
  const float life = p.life;
  const ZVector at = p.position;
  manager->Update();
  EXPECT_EQ(p.position.y, at.y) << "it lies still";
  EXPECT_LT(p.life, life) << "and keeps fading";
}

TEST_F(ExplosionTest, DrawsWithoutTexturesOrModels) {
  openDisplay();
  zdSetProjectionMode(1, 1);
  zdSetCameraPosition(0, 0, -500);
  // No surroundings are set here, so the parts must update and draw with nothing lent to them,
  // debris included.
  ASSERT_NE(Boom(1), nullptr);
  ASSERT_NE(manager->StartEffect("zap", nullptr, 1.0f), nullptr);
  for (int i = 0; i < 10; ++i) {
    manager->Update();
    zdPresentFrame(0, 0, 0, 128, 0);
    zdBeginScene();
    manager->Draw();
    zdEndScene();
  }
  EXPECT_EQ(manager->LiveCount(), 2);
}

TEST_F(ExplosionTest, AnEightFrameFireballLivesAThirdOfASecondAndShowsEveryFrame) {
  openDisplay();
  zdSetProjectionMode(1, 1);
  zdSetCameraPosition(0, 0, -500);
  // Static so that the captureless lambda below can return it.
  static ZTexture* frames8;
  frames8 = zdCreateTexture(16, 16, 1, 8, 0);
  ASSERT_NE(frames8, nullptr);
  surroundings.texture = [](int32_t slot) -> ZTexture* {
    return slot == EXPLOSIONTEX_FIREBALL ? frames8 : nullptr;
  };
  SetExplosionSurroundings(&surroundings);
  CFxExplosion* e = Boom(0);
  ASSERT_NE(e, nullptr);
  // Eight frames held for 2.5 display frames each last 20 / 60 s, so life runs from 1 to 0 at 3 a
  // second.
  EXPECT_NEAR(e->fireball.particles[0].lifeRate, -3.0f, 1e-4f) << "8 x 2.5 / 60 s";
  int32_t last = -1, shown = 0;
  // Forty updates are twice the expected life, enough to see the end without risking an endless
  // loop.
  for (int i = 0; i < 40 && e->fireball.particles[0].life >= 0.0f; ++i) {
    manager->Update();
    zdBeginScene();
    manager->Draw();
    zdEndScene();
    if (e->fireball.particles[0].delay > 0.0f || e->fireball.particles[0].life < 0.0f) continue;
    int32_t current = -1;
    zdGetTextureInfo(frames8, nullptr, nullptr, nullptr, nullptr, &current);
    EXPECT_GE(current, last) << "frames in turn";
    // Since last starts at -1, the first frame seen also counts as a change. Eight frames give up
    // to 8, and 7 allows for one being skipped between two draws.
    if (current != last) ++shown;
    last = current;
  }
  EXPECT_EQ(last, 7);
  EXPECT_GE(shown, 7);
  // The effects are killed before the texture they were lent is deleted, and both happen while the
  // display is still open.
  manager->KillAll();
  zdDeleteTexture(frames8);
}

}  // namespace

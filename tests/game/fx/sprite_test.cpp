// Sprite particle systems: motion and ageing, the alpha rule, the batches'
// vertex counts, and sprites drawn by the software device where expected.
#include <cmath>
#include <cstring>

#include "engine/display/zdisplay.h"
#include "fx_fixture.h"
#include "game/fx/sprite.h"

namespace {

// Checks the sprite system by stepping it with chosen time steps and by drawing it and reading
// back counters and pixels. The helpers build a system from one definition and key held in the
// fixture, so each Make rewrites what an earlier system was built from, and the tests delete one
// system before making the next. Drawing tests call Camera first, revive the particles they need
// with Live, then draw between zdBeginScene and zdEndScene. ScreenX turns a world x into the
// column to read and depends on that same camera.
class SpriteSystemTest : public FxTest {
 protected:
  // A definition whose value 0 (the particle count) is `count`.
  EffectDefinition* Definition(int32_t count) {
    std::memset(&def_, 0, sizeof def_);
    std::strcpy(def_.name, "sprites");
    def_.nameHash = zkStringCRC("sprites");
    def_.keyCount = 1;
    def_.keys = &key_;
    std::memset(&key_, 0, sizeof key_);
    // A negative count goes through the unsigned slot bit for bit, which is how the -4 case
    // reaches the system's floor of one.
    key_.values[0] = uint32_t(count);
    return &def_;
  }
  // The caller owns the result and deletes it; the system should not outlive the fixture, which
  // holds its definition.
  CSpriteSystem* Make(int32_t count, uint32_t flags = SPRITEFLAG_SPRITES) {
    return new CSpriteSystem(Definition(count), nullptr, 10.0f, EFFECTFLAG_SHUTDOWN, flags);
  }
  static void Live(SpriteParticle& p, float x, float y, float z) {
    p.position = ZVector{x, y, z, 1};
    // Any life above 0 keeps the particle in the batch; with no life rate set it stays there from
    // one draw to the next.
    p.life = 0.5f;
    p.colour[0] = 128;
    p.colour[3] = 128;
    p.size = p.width = 5.0f;
  }
  void Camera() {
    openDisplay();
    zdSetProjectionMode(1, 1);
    zdSetWorldMatrixIdentity();
    zdSetCameraPosition(0, 0, -200);
    zdApplyCamera();
    // Fog is turned off so that it cannot tint the colours the pixel checks read.
    zdSetRenderState(ZRENDERSTATE_FOG, 0, 0);
  }
  static float ScreenX(float x) {
    ZVector p{x, 0, 0, 1}, s;
    zdProjectPoints(&s, &p, 1);
    // The projected x is an offset from the view's centre, so the centre is added to get a pixel
    // column.
    return zdViewState.centreX + s.x;
  }
  EffectDefinition def_{};
  EffectKey key_{};
};

TEST_F(SpriteSystemTest, ConstructionDefaultsAndTheCountFloor) {
  CSpriteSystem* s = Make(0);
  EXPECT_EQ(s->particleCount, 1) << "a count of 0 or less gives one particle";
  EXPECT_EQ(s->drawMode, SPRITEDRAW_SPRITES);
  EXPECT_FLOAT_EQ(s->bounce, 0.5f);
  EXPECT_FLOAT_EQ(s->fadeInEnd, 0.2f);
  EXPECT_FLOAT_EQ(s->fadeOutStart, 0.8f);
  EXPECT_EQ(s->worldMatrix.m[2][2], 1.0f);
  delete s;
  s = Make(-4, SPRITEFLAG_ACTORS | SPRITEFLAG_SPRITES);
  EXPECT_EQ(s->drawMode, SPRITEDRAW_SPRITES) << "sprites win over actors";
  delete s;
  s = Make(3, 0);
  EXPECT_EQ(s->drawMode, SPRITEDRAW_NOTHING);
  EXPECT_EQ(s->particleCount, 3);
  delete s;
}

TEST_F(SpriteSystemTest, ParticlesMoveAgeAndFade) {
  CSpriteSystem* s = Make(3);
  SpriteParticle& a = s->particles[0];
  a.life = 1.0f;
  a.lifeRate = -0.5f;
  a.velocity = ZVector{100, 0, 0, 0};
  a.gravity = 10.0f;
  a.colourRateA[0] = 20.0f;
  a.frameRate = 0.0f;
  a.animate = 1;
  SpriteParticle& forever = s->particles[1];
  forever.life = 0.5f;
  forever.frameRate = 2.0f;  // ignored: the first particle's rate decides
  forever.animate = 1;
  ASSERT_TRUE(s->Update(0.5f));
  EXPECT_FLOAT_EQ(a.position.x, 50.0f);
  EXPECT_FLOAT_EQ(a.velocity.y, -5.0f);
  // Gravity changes the velocity before the position moves: 0 - 10 x 0.5 = -5, then -5 x 0.5 =
  // -2.5. Moving first would leave y at 0.
  EXPECT_FLOAT_EQ(a.position.y, -2.5f);
  EXPECT_FLOAT_EQ(a.position.w, 1.0f);
  EXPECT_FLOAT_EQ(a.life, 0.75f);
  EXPECT_FLOAT_EQ(a.colour[0], 10.0f);
  EXPECT_FLOAT_EQ(forever.life, 0.5f) << "a life rate of 0 never dies";
  EXPECT_FLOAT_EQ(forever.frame, 0.0f) << "frames advance only when the first particle's rate is set";
  // The alpha rule with the default limits.
  SpriteParticle p{};
  p.colour[3] = 100.0f;
  const float lives[] = {1.0f, 0.9f, 0.8f, 0.4f, 0.0f};
  // The values fit a cubic rise and a linear fall: at life 0.9 the fade-in is half done, (1 - 0.9)
  // / 0.2 = 0.5, and 100 x 0.5^3 = 12.5; at life 0.4, 100 x 0.4 / 0.8 = 50.
  const float alphas[] = {0.0f, 12.5f, 100.0f, 50.0f, 0.0f};
  for (int i = 0; i < 5; ++i) {
    p.life = lives[i];
    EXPECT_NEAR(s->ParticleAlpha(p), alphas[i], 1e-4f) << lives[i];
  }
  // A shut-down system dies once no particle is left alive.
  s->state = EFFECTSTATE_SHUTDOWN;
  // The third particle was never given a life and already counts as dead, so clearing these two is
  // enough.
  forever.life = 0.0f;
  a.life = 0.0f;
  EXPECT_FALSE(s->Update(0.1f));
  delete s;
  // Draw mode 2 moves particles but never ages them.
  s = Make(1, 0);
  s->particles[0].life = 0.5f;
  s->particles[0].lifeRate = -1.0f;
  s->Update(0.25f);
  EXPECT_FLOAT_EQ(s->particles[0].life, 0.5f);
  delete s;
}

TEST_F(SpriteSystemTest, FloorBouncesAndListParticlesWaitForTheirDelay) {
  CSpriteSystem* s = Make(1);
  s->floorTest = 1;
  s->floorHeight = 0.0f;
  SpriteParticle& p = s->particles[0];
  p.life = 1.0f;
  p.position = ZVector{0, 1, 0, 1};
  p.velocity = ZVector{0, -100, 0, 0};
  s->Update(0.1f);
  // The step would reach 1 - 100 x 0.1 = -9; the particle is put back on the floor and its speed
  // reversed and scaled by the default bounce, 100 x 0.5 = 50.
  EXPECT_FLOAT_EQ(p.position.y, 0.0f);
  EXPECT_FLOAT_EQ(p.velocity.y, 50.0f);
  delete s;
  ListParticle list[2] = {};
  CParticleList l;
  l.particles = list;
  l.count = 2;
  list[0].life = 1.0f;
  list[0].delay = 1.0f;
  list[0].physics = 1;
  list[0].velocity = ZVector{10, 0, 0, 0};
  list[1].life = -1.0f;
  EXPECT_TRUE(l.Update(0.5f));
  EXPECT_EQ(l.alive, 1);
  EXPECT_FLOAT_EQ(list[0].position.x, 0.0f) << "still in its delay";
  EXPECT_TRUE(l.Update(0.75f));
  // The delay ends within this step, yet the whole step counts as motion: 10 x 0.75 = 7.5, not
  // just the 0.25 s beyond the delay.
  EXPECT_FLOAT_EQ(list[0].position.x, 7.5f);
}

TEST_F(SpriteSystemTest, BatchesAreOneStripOf6nMinus2VerticesPer170Sprites) {
  Camera();
  CSpriteSystem* s = Make(200);
  for (int i = 0; i < 200; ++i) Live(s->particles[i], float(i % 20) * 4.0f - 40.0f, float(i / 20) * 4.0f - 20.0f, 0.0f);
  zdPresentFrame(0, 0, 0, 128, 0);
  zdBeginScene();
  s->Draw();
  zdEndScene();
  EXPECT_EQ(s->lastDrawCalls, 2);
  // Four vertices a sprite plus two joining each neighbouring pair give 4n + 2(n - 1) = 6n - 2.
  // Here 200 sprites split into 170 and 30: 1018 + 178 = 1196.
  EXPECT_EQ(s->lastDrawVertices, (6 * 170 - 2) + (6 * 30 - 2));
  // Dead and invisible particles take no room in the batch.
  for (int i = 0; i < 200; ++i) s->particles[i].life = 0.0f;
  Live(s->particles[3], 0, 0, 0);
  Live(s->particles[7], 10, 0, 0);
  // Alive but behind the camera at z -200, so it adds no vertices and only two sprites are
  // counted.
  Live(s->particles[9], 0, 0, -900);
  zdBeginScene();
  s->Draw();
  zdEndScene();
  EXPECT_EQ(s->lastDrawCalls, 1);
  EXPECT_EQ(s->lastDrawVertices, 6 * 2 - 2);
  delete s;
}

TEST_F(SpriteSystemTest, SpritesLandWhereTheirParticlesAre) {
  Camera();
  CSpriteSystem* s = Make(3);
  const float xs[3] = {-40.0f, 0.0f, 40.0f};
  for (int i = 0; i < 3; ++i) Live(s->particles[i], xs[i], 0.0f, 0.0f);
  zdPresentFrame(0, 0, 0, 128, 0);
  zdSetRenderState(ZRENDERSTATE_DEPTHTEST, 1, 0);
  // Without blending the red of 128 is written as it is, which the check for at least 120 relies
  // on.
  zdSetRenderState(ZRENDERSTATE_ALPHABLEND, 0, 0);
  zdBeginScene();
  s->Draw();
  zdEndScene();
  for (float x : xs) {
    const int sx = int(ScreenX(x));
    const uint32_t c = pixel(sx, 240);
    EXPECT_GE(c >> 16 & 255, 120u) << "sprite at " << x << " (" << sx << "): " << std::hex << c;
    EXPECT_EQ(c & 0xFFFF, 0u) << std::hex << c;
  }
  // Between the sprites, and above them, the screen stays clear.
  EXPECT_EQ(pixel(int(ScreenX(-20.0f)), 240), 0u);
  EXPECT_EQ(pixel(int(ScreenX(20.0f)), 240), 0u);
  EXPECT_EQ(pixel(320, 240 - 40), 0u);
  delete s;
}

}  // namespace

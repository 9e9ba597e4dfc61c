// SPARKS: the spark cap, how many each release lets go, flight under gravity
// and the bounce on y = 0, the end after a shutdown, and the streak batch.
#include <cstring>
#include <string>

#include "fx_types_fixture.h"
#include "fx_view.h"
#include "game/fx/fx_sparks.h"
#include "game/shell/gamesettings.h"

namespace {

// NUMSPARKS, NUM RELEASED, VAR NO RELEASED, GRAVITY, COEFFICENT, COLLIDES.
std::string Script(int count, int released, int spread, float gravity = 4.0f, float bounce = 0.5f,
                   int collides = 0) {
  // 0 NUMSPARKS 1 TEXTURE 2 LIFE 3 FADE 4 VARLIFE 5 RELEASE 6 VARREL 7 NUMREL 8 VARNOREL 9 SPEED 10 VARSPEED
  // 11 GRAVITY 12 HSIZE 13 TSIZE 14 LENGTH 15 DELTASIZE 16 VARSIZE 17 BASEX 18 VARX 19 VARY 20 CONST 21 SPREAD
  // 22-25 HEAD 26-29 TAIL 30 ALPHAMODE 31 COEFFICENT 32 COLLIDES
  return "\"sparks\" SPARKS 1 END 1.0 TIME { 0.0 " + std::to_string(count) +
         " \"electric01.bmp\" 0.5 0.25 0.0 0.1 0.0 " + std::to_string(released) + " " + std::to_string(spread) +
         " 2.0 0.0 " + std::to_string(gravity) +
         " 0.5 0.5 0.04 0.0 0.0 0.25 0.5 0.5 0 0.0 1.0 1.0 1.0 1.0 1.0 1.0 1.0 1.0 0 " + std::to_string(bounce) +
         " " + std::to_string(collides) + " }";
}

class SparksTest : public FxTypeTest {};

TEST_F(SparksTest, TheSparkCountIsCappedWhereTenVerticesASparkFillTheBuffer) {
  const struct {
    // 204 sparks need 2040 vertices and 205 would need 2050. Zero and negative counts both give an
    // effect with no sparks, not a failed start.
    int wanted, made;
  } cases[] = {{300, 204}, {204, 204}, {205, 204}, {10, 10}, {0, 0}, {-5, 0}};
  for (const auto& c : cases) {
    CFxSparks* s = Start<CFxSparks>(Script(c.wanted, 3, 0).c_str(), 10.0f);
    ASSERT_NE(s, nullptr) << c.wanted;
    EXPECT_EQ(s->sparkCount, c.made) << c.wanted;
    // The effect is killed before its definition is released, so each pass starts from a fresh
    // script.
    manager->KillAll();
    data->ReleaseScript(1);
  }
}

TEST_F(SparksTest, EachReleaseLetsGoTheNumberReleasedWithinItsSpread) {
  for (const int spread : {0, 2}) {
    CFxSparks* s = Start<CFxSparks>(Script(200, 5, spread).c_str(), 10.0f);
    ASSERT_NE(s, nullptr);
    int before = 0;
    for (int i = 0; i < 12; ++i) {
      // Setting the timer to 0 forces a release, and an update of 0 s lets no spark age, so the
      // difference in the active count is this release alone. Twelve releases of at most 7 make
      // 84, well short of the 200 sparks, so the count never cuts a release short.
      s->releaseTimer = 0.0f;
      s->Update(0.0f);
      const int released = s->ActiveSparks() - before;
      before = s->ActiveSparks();
      if (spread == 0) {
        EXPECT_EQ(released, 5);
      } else {
        EXPECT_GE(released, 3);
        EXPECT_LE(released, 7);
      }
    }
    manager->KillAll();
    data->ReleaseScript(1);
  }
}

TEST_F(SparksTest, SparksFallUnderGravityAndBounceOffTheFloorWhenTheyCollide) {
  for (const int collides : {0, 1}) {
    CFxSparks* s = Start<CFxSparks>(Script(4, 0, 0, 10.0f, 0.5f, collides).c_str(), 10.0f);
    ASSERT_NE(s, nullptr);
    // Keeps the release timer from running out in the 0.1 s step, so the spark set up by hand is
    // not disturbed.
    s->releaseTimer = 100.0f;
    SparkRecord& k = s->sparks[0];
    k.life = 1.0f;
    k.position = ZVector{0, 10, 0, 1};
    k.velocity = ZVector{0, -200, 0, 0};
    k.gravity = 1000.0f;
    s->Update(0.1f);
    // vy = -200 - 100 = -300; y = 10 - 30 = -20 below the floor.
    if (collides) {
      // The spark is put back on the floor and its fall is turned round at half speed: 300 x 0.5 =
      // 150 upwards.
      EXPECT_FLOAT_EQ(k.position.y, 0.0f);
      EXPECT_FLOAT_EQ(k.velocity.y, 150.0f);
    } else {
      EXPECT_FLOAT_EQ(k.position.y, -20.0f);
      EXPECT_FLOAT_EQ(k.velocity.y, -300.0f);
    }
    EXPECT_FLOAT_EQ(k.life, 0.9f);
    manager->KillAll();
    data->ReleaseScript(1);
  }
}

TEST_F(SparksTest, AShutDownEffectReleasesNoMoreAndDiesWithItsLastSpark) {
  CFxSparks* s = Start<CFxSparks>(Script(50, 5, 0).c_str(), 10.0f);
  ASSERT_NE(s, nullptr);
  EXPECT_TRUE(s->Update(0.01f));
  EXPECT_EQ(s->ActiveSparks(), 5);
  manager->ShutdownEffect(s);
  // The timer is due again, so only the shutdown can keep five more sparks from being released.
  s->releaseTimer = 0.0f;
  EXPECT_TRUE(s->Update(0.01f));
  EXPECT_EQ(s->ActiveSparks(), 5) << "no release once shut down";
  // The sparks have about 0.73 s of their 0.75 s left, so steps of 0.1 s end them in about eight.
  // The limit of 100 only guards against a loop that never ends.
  int updates = 0;
  while (s->Update(0.1f) && updates < 100) ++updates;
  EXPECT_EQ(s->ActiveSparks(), 0);
  EXPECT_LT(updates, 10) << "life 0.5 plus fade 0.25";
}

TEST_F(SparksTest, VisibleSparksAreDrawnAsOneStripOfTenVerticesEach) {
  openDisplay();
  fxview::LookAtOrigin();
  CFxSparks* s = Start<CFxSparks>(Script(20, 0, 0).c_str(), 10.0f);
  ASSERT_NE(s, nullptr);
  const float xs[3] = {-40.0f, 0.0f, 40.0f};
  for (int i = 0; i < 3; ++i) {
    // Records 0, 2 and 4 are used, so the strip has to pass over idle records between the visible
    // ones.
    SparkRecord& k = s->sparks[i * 2];
    k.life = 1.0f;
    k.position = ZVector{xs[i], 0, 0, 1};
    k.velocity = ZVector{0, -200, 0, 0};  // the tail trails 8 units above
    k.headSize = k.tailSize = 3.0f;
    for (int c = 0; c < 4; ++c) k.head[c] = k.tail[c] = 127.0f;
  }
  s->sparks[7].life = 1.0f;  // behind the camera: not drawn
  s->sparks[7].position = ZVector{0, 0, -900, 1};
  s->sparks[7].velocity = ZVector{0, 0, -10, 0};
  fxview::DrawFrame([&] { s->Draw(); });
  // Three visible sparks of ten vertices each. The fourth live spark, behind the camera, adds
  // none.
  EXPECT_EQ(s->lastDrawVertices, 30);
  // Row 236 lies just above the centre row, within the streaks that rise from y = 0. The dark
  // pixel at x = -20 shows that the strip's joins between sparks paint nothing.
  for (float x : xs) EXPECT_NE(pixel(fxview::ScreenX(x), 236), 0u) << x;
  EXPECT_EQ(pixel(fxview::ScreenX(-20.0f), 236), 0u);
}

}  // namespace

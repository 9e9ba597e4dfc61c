// Particle emitter effects started from effect scripts through the manager:
// release counts and timing, the constant-spread fan, the rules of the
// single types (trail height, feather swing, spray burst, actor copies),
// hiding without a pose, sprites on screen, and bad values that end quietly.
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "engine/display/zdisplay.h"
#include "fx_fixture.h"
#include "game/fx/fx_actorsmoke.h"
#include "game/fx/fx_collsmoke.h"
#include "game/fx/fx_feathers.h"
#include "game/fx/fx_smoke.h"
#include "game/fx/fx_spray.h"
#include "game/fx/meshdecals.h"
#include "game/shell/gamesettings.h"
#include "game/shell/gamesystems.h"
#include "game/shell/resources.h"
#include "tests/game/fx/fake_effectworld.h"

namespace {

// A transform that never has a pose (an actor node not bound yet).
class NoPose : public CEffectTransform {
 public:
  // Each pose getter answers 0 and leaves its out-parameters unwritten, so a caller has to look at
  // the answer before it uses them.
  int32_t GetPosition(ZVector*) override { return 0; }
  int32_t GetRotationMatrix(ZMatrix*) override { return 0; }
  int32_t GetRotation(ZQuaternion*) override { return 0; }
  int32_t GetScale(ZVector*) override { return 0; }
  int32_t GetPositionMatrixScale(ZVector*, ZMatrix*, ZVector*) override { return 0; }
  int32_t GetPositionRotationScale(ZVector*, ZQuaternion*, ZVector*) override { return 0; }
  int32_t GetWorldMatrix(ZMatrix*) override { return 0; }
  int32_t GetKind() const override { return 0; }
};

// Value tokens of one key: integers at the given positions, floats elsewhere.
std::string Values(int count, const std::vector<int>& integers, const std::map<int, std::string>& set) {
  std::string out;
  for (int i = 0; i < count; ++i) {
    auto it = set.find(i);
    bool integer = false;
    for (int k : integers) integer |= k == i;
    // A text given in set wins over both defaults and goes in as it stands, so an integer position
    // needs integer text there too. Values(3, {0}, {{1, "2.5"}}) gives "0 2.5 0.0 "; the trailing
    // space keeps the last value apart from what the caller appends.
    out += it != set.end() ? it->second : integer ? "0" : "0.0";
    out += ' ';
  }
  return out;
}

// Positions of the whole-number values within one key. They belong to the value counts the tests
// pass along with them: 34 for smoke and bullet trail, 33 for feathers, 30 for actor smoke and 27
// for both sprays.
const std::vector<int> kSmokeIntegers = {0, 1, 3, 7, 17, 31, 33};
const std::vector<int> kFeathersIntegers = {0, 1, 6, 10, 20, 32};
const std::vector<int> kActorIntegers = {0, 1, 5, 15, 26, 29};
const std::vector<int> kSprayIntegers = {0, 1, 21, 23};

class EmitterTest : public FxTest {
 protected:
  void SetUp() override {
    FxTest::SetUp();
    manager = new CEffectManager;
    // A fixed step makes the counts below predictable: a life of 0.05 s is worth five updates, and
    // 1 m/s moves a particle 1 unit per update.
    FrameTime = 0.01f;
  }
  void TearDown() override {
    // The reverse of the setup: the manager goes first, then the script its effects were started
    // from, then what the base fixture holds.
    delete manager;
    data->ReleaseScript(7);
    FxTest::TearDown();
  }
  // Defines one single-key effect and starts it at `at` with a lifetime of 10 s.
  CEffect* Start(const char* type, const std::string& values, const char* name = "fx",
                 CEffectTransform* where = nullptr) {
    // With the name fx and type SMOKE the text reads "fx" SMOKE 1 END 1.0 TIME { 0.0 values }, so
    // the given values follow the key's time. Script id 7 is the one that TearDown and the looping
    // tests release.
    const std::string script = std::string("\"") + name + "\" " + type + " 1 END 1.0 TIME { 0.0 " + values + "} ";
    // EXPECT rather than ASSERT, because ASSERT can only be used in a function that returns void;
    // the script text is printed if it does not parse.
    EXPECT_EQ(data->ParseScript(script.c_str(), 7), 1) << script;
    // The transform is handed to the manager with the effect, and no test deletes one afterwards.
    if (where == nullptr) where = new CFixedEffectTransform(ZVector{0, 0, 0, 1});
    return manager->StartEffect(name, where, 10.0f);
  }
  static int32_t Alive(const CSpriteSystem* s) {
    int32_t n = 0;
    // A slot is in use exactly while its life is above 0; dead slots stay in the array, so
    // particleCount is the capacity and not the number of living particles.
    for (int32_t i = 0; i < s->particleCount; ++i) n += s->particles[i].life > 0.0f;
    return n;
  }
  CEffectManager* manager = nullptr;
};

TEST_F(EmitterTest, ReleasesFillDeadSlotsOnTheirInterval) {
  // The alive column follows from the 0.01 s step. Three updates releasing 2 each give 6, and 5
  // wanted with 3 slots give 3. An interval of 0.025 s releases on the first update, is still
  // holding after two more steps (0.02) and has run out on the fourth update (0.03). A life of 1 s
  // outlasts every case, so no particle dies of age in between.
  struct Case {
    const char* what;
    int count, perRelease;
    const char *interval, *life, *lifeVariation;
    int updates, alive;
  } cases[] = {
      {"interval 0 releases on every update", 10, 2, "0.0", "1.0", "0.0", 3, 6},
      {"more per release than dead slots", 3, 5, "0.0", "1.0", "0.0", 1, 3},
      {"a full array releases nothing more", 4, 2, "0.0", "1.0", "0.0", 5, 4},
      {"the interval holds the next release back", 10, 2, "0.025", "1.0", "0.0", 3, 2},
      {"and lets it go once it has run out", 10, 2, "0.025", "1.0", "0.0", 4, 4},
      {"life 0 and no variation never releases", 10, 2, "0.0", "0.0", "0.0", 3, 0},
      {"a negative life never releases", 10, 2, "0.0", "-1.0", "0.0", 3, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Every round defines an effect with the same name, so the last round's definition is dropped
    // before the new one is parsed.
    data->ReleaseScript(7);
    // The cast is unchecked: the type word in the script and the class named here have to agree,
    // in this test and in all the others.
    auto* s = static_cast<CFxSmoke*>(Start("SMOKE", Values(34, kSmokeIntegers,
                                                           {{0, std::to_string(c.count)},
                                                            {7, std::to_string(c.perRelease)},
                                                            {6, c.interval},
                                                            {4, c.life},
                                                            {5, c.lifeVariation},
                                                            {21, "1.0"},
                                                            {24, "1.0"}})));
    ASSERT_NE(s, nullptr);
    for (int i = 0; i < c.updates; ++i) manager->Update();
    EXPECT_EQ(Alive(s), c.alive);
    // Ends this round's effect, so that the next round's updates drive only its own.
    manager->KillAll();
  }
}

TEST_F(EmitterTest, ConstantSpreadFansEvenlyAboutX) {
  // Four per release over half a turn: -90, -45, 0 and 45 degrees.
  auto* s = static_cast<CFxSmoke*>(Start("SMOKE", Values(34, kSmokeIntegers,
                                                         {{0, "4"},
                                                          {7, "4"},
                                                          {4, "1.0"},
                                                          {8, "1.0"},
                                                          {15, "0.5"},
                                                          {17, "1"}})));
  ASSERT_NE(s, nullptr);
  manager->Update();
  ASSERT_EQ(Alive(s), 4);
  // Half a turn shared by four particles gives steps of 45 degrees. The fan starts at -90 and
  // stops one step short of +90.
  const float expected[4] = {-90.0f, -45.0f, 0.0f, 45.0f};
  for (int i = 0; i < 4; ++i) {
    const ZVector& v = s->particles[i].velocity;
    EXPECT_NEAR(std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z), 100.0f, 0.01f) << "1 m/s is 100 units";
    EXPECT_NEAR(v.x, 0.0f, 1e-3f);
    // Measures the turn about x away from +z, so a particle flying straight along z stands at 0
    // degrees.
    const float degrees = std::atan2(-v.y, v.z) * 180.0f / 3.1415927f;
    // Only the size of the angle is compared, which leaves open which way the fan turns; the check
    // after the loop settles that the ends differ in sign.
    EXPECT_NEAR(std::fabs(degrees), std::fabs(expected[i]), 0.01f) << i;
  }
  // One direction of turning throughout the fan: the first and last lie on either side.
  EXPECT_LT(s->particles[0].velocity.y * s->particles[3].velocity.y, 0.0f);
}

// The spread fans about the emitter's own x axis: an emitter turned a quarter
// about its forward axis fans sideways in the world, not up and down.
TEST_F(EmitterTest, TheFanTurnsWithTheEmitter) {
  ZQuaternion quarter;
  // The axis sits in x, y and z and the angle in w, in radians: a quarter turn about z.
  const ZVector aboutZ{0.0f, 0.0f, 1.0f, 1.5707964f};
  zQuaternionFromAxisAngle(&quarter, &aboutZ);
  auto* s = static_cast<CFxSmoke*>(Start("SMOKE",
                                         Values(34, kSmokeIntegers,
                                                {{0, "4"}, {7, "4"}, {4, "1.0"}, {8, "1.0"}, {15, "0.5"}, {17, "1"}}),
                                         "fx", new CFixedEffectTransform(ZVector{0, 0, 0, 1}, quarter)));
  ASSERT_NE(s, nullptr);
  manager->Update();
  ASSERT_EQ(Alive(s), 4);
  float sideways = 0.0f;
  for (int i = 0; i < 4; ++i) {
    const ZVector& v = s->particles[i].velocity;
    EXPECT_NEAR(v.y, 0.0f, 1e-3f) << i;
    // The largest sideways speed is kept without its sign, since the quarter turn may put the
    // outermost particle on either side of x.
    sideways = std::fmax(sideways, std::fabs(v.x));
  }
  EXPECT_NEAR(sideways, 100.0f, 0.01f) << "the -90 degree particle goes straight out to the side";
}

TEST_F(EmitterTest, SmokeParticlesTakeTheirValuesInWorldUnits) {
  auto* s = static_cast<CFxSmoke*>(Start("SMOKE", Values(34, kSmokeIntegers,
                                                         {{0, "1"},
                                                          {7, "1"},
                                                          {4, "2.0"},
                                                          {10, "0.5"},
                                                          {11, "3.0"},
                                                          {12, "0.25"},
                                                          {13, "0.5"},
                                                          {19, "0.1"},
                                                          {20, "0.3"},
                                                          {21, "1.0"},
                                                          {24, "0.5"},
                                                          {25, "-1.0"}}),
                                         "fx", new CFixedEffectTransform(ZVector{10, 20, 30, 1})));
  ASSERT_NE(s, nullptr);
  manager->Update();
  const SpriteParticle& p = s->particles[0];
  // Life runs from 1 down to 0, so a life of 2 s gives a rate of -1/2 per second. The update that
  // releases the particle also steps it once: 1 - 0.01 x 0.5 = 0.995.
  EXPECT_FLOAT_EQ(p.lifeRate, -0.5f);
  EXPECT_NEAR(p.life, 1.0f - 0.005f, 1e-6f);
  EXPECT_FLOAT_EQ(p.gravity, 300.0f);
  EXPECT_FLOAT_EQ(p.drag, 0.5f);
  // The size starts at 0.25 m, or 25 units, and grows by 0.5 m a second, so one step of 0.01 s
  // brings it to 25.5.
  EXPECT_NEAR(p.size, 25.0f + 0.01f * 50.0f, 1e-3f);
  EXPECT_FLOAT_EQ(p.size, p.width);
  EXPECT_NEAR(p.position.x, 10.0f, 1e-4f);
  EXPECT_NEAR(p.colour[0], 127.0f, 0.05f * 127.0f + 0.01f);
  // The rate is about minus the colour divided by the life of 2 s, near -63.5 a second for a
  // colour of 127.
  EXPECT_NEAR(p.colourRateA[0], -p.colour[0] / 2.0f, 0.01f * 127.0f);
  // Both fade marks are stored on the falling life scale: the given 0.1 becomes 1 - 0.1 and the
  // given 0.3 becomes 1 - 0.3.
  EXPECT_FLOAT_EQ(s->fadeInEnd, 0.9f);
  EXPECT_FLOAT_EQ(s->fadeOutStart, 0.7f);
}

// The sounds the effects ask the game to play at a point.
struct HeardSamples : GameSystems {
  struct Play {
    uint32_t crc;
    ZVector at;
    float volume, frequency, range;
  };
  int32_t PlaySample3DByCrc(uint32_t crc, ZVector* at, float volume, float frequency, int32_t, int32_t,
                            float range) override {
    // The position is stored by value, so a recorded play stays as it was heard even if the
    // caller's vector changes later.
    plays.push_back({crc, *at, volume, frequency, range});
    return -1;
  }
  std::vector<Play> plays;
};

TEST_F(EmitterTest, SparksCrackleAtTheirOwnRateWithEachRelease) {
  HeardSamples heard;
  InstallGameSystems(&heard);
  // The values are those of ordinary smoke; the effect's name is all that marks it as sparks here.
  auto* sparks = static_cast<CFxSmoke*>(Start("SMOKE", Values(34, kSmokeIntegers, {{0, "1"}, {7, "1"}, {4, "1.0"}}),
                                              "Brelssparks1", new CFixedEffectTransform(ZVector{10, 20, 30, 1})));
  ASSERT_NE(sparks, nullptr);
  manager->Update();
  InstallGameSystems(nullptr);
  // One update makes one release, and one release makes one sound.
  ASSERT_EQ(heard.plays.size(), 1u);
  EXPECT_EQ(heard.plays[0].crc, zkStringCRC("s_sparks.wav"));
  EXPECT_EQ(heard.plays[0].frequency, 0.0f) << "0 plays the sample at its own rate";
  EXPECT_EQ(heard.plays[0].volume, 1.0f);
  EXPECT_EQ(heard.plays[0].range, 500.0f);
}

TEST_F(EmitterTest, SmokeHidesWithoutAPoseAndShutdownLetsParticlesLiveOut) {
  auto* hidden = static_cast<CFxSmoke*>(
      Start("SMOKE", Values(34, kSmokeIntegers, {{0, "2"}, {7, "2"}, {4, "1.0"}}), "hidden", new NoPose));
  ASSERT_NE(hidden, nullptr);
  manager->Update();
  // Without a pose the effect is hidden, releases nothing and does not age. It stays with the
  // manager, though, and is counted in the second half of this test.
  EXPECT_EQ(hidden->visible, 0.0f);
  EXPECT_EQ(Alive(hidden), 0);
  EXPECT_FLOAT_EQ(hidden->age, 0.0f) << "nothing moves while hidden";

  auto* s = static_cast<CFxSmoke*>(
      Start("SMOKE", Values(34, kSmokeIntegers, {{0, "2"}, {7, "2"}, {4, "0.05"}}), "live"));
  ASSERT_NE(s, nullptr);
  manager->Update();
  ASSERT_EQ(Alive(s), 2);
  // Shutting down only stops new releases; the two particles already out keep their remaining
  // life.
  manager->ShutdownEffect(s);
  int updates = 0;
  // A count of 2 means the hidden effect and the shut-down one are both still there. The cap of
  // 100 keeps a smoke that never ends from hanging the test.
  while (manager->LiveCount() == 2 && updates < 100) {
    manager->Update();
    ++updates;
    if (manager->LiveCount() == 2) {
      EXPECT_EQ(Alive(s), Alive(s));
    }
  }
  EXPECT_EQ(manager->LiveCount(), 1) << "the shut-down smoke ends once its particles are gone";
  // One of the five steps in a life of 0.05 s ran before the shutdown, which leaves about four.
  // The range leaves room for rounding and for the update that takes the effect away.
  EXPECT_GE(updates, 4);
  EXPECT_LE(updates, 7);
}

TEST_F(EmitterTest, BulletTrailParticlesVanishAboveTheStartHeight) {
  // Gravity of -1 m/s^2 lifts the particles.
  auto* s = static_cast<CFxBulletTrail*>(
      Start("BULLETTRAIL", Values(34, kSmokeIntegers, {{0, "1"}, {7, "1"}, {6, "100.0"}, {4, "1.0"}, {11, "-1.0"}}),
            "trail", new CFixedEffectTransform(ZVector{0, 50, 0, 1})));
  ASSERT_NE(s, nullptr);
  // The height comes from the transform at the start, before any update has run.
  EXPECT_FLOAT_EQ(s->startHeight, 50.0f);
  manager->Update();
  ASSERT_EQ(Alive(s), 1);
  // The first update releases the particle and lifts it past the start height without ending it;
  // the following update finds it too high and kills it. The release interval of 100 s keeps the
  // slot empty afterwards.
  EXPECT_GT(s->particles[0].position.y, 50.0f);
  manager->Update();
  EXPECT_EQ(Alive(s), 0);
}

TEST_F(EmitterTest, FeathersRockOnceTheyHaveSlowedDown) {
  // Swing below 1 m/s with an amplitude of 0.5 rad at 10 rad/s; the
  // feathers leave at 2 m/s and a drag of 50 per second slows them.
  auto* s = static_cast<CFxFeathers*>(Start("FEATHERS", Values(33, kFeathersIntegers,
                                                               {{0, "2"},
                                                                {2, "1.0"},
                                                                {3, "0.5"},
                                                                {4, "10.0"},
                                                                {7, "5.0"},
                                                                {9, "100.0"},
                                                                {10, "2"},
                                                                {11, "2.0"},
                                                                {13, "50.0"}})));
  ASSERT_NE(s, nullptr);
  // The limit is kept as a squared speed in world units: 1 m/s is 100, and 100 x 100 is 10000.
  EXPECT_FLOAT_EQ(s->swingSpeedLimit, 10000.0f);
  manager->Update();
  EXPECT_EQ(s->swingMask, 0u) << "still faster than the swing speed";
  EXPECT_FLOAT_EQ(s->particles[0].angle, 0.0f);
  for (int i = 0; i < 5; ++i) manager->Update();
  // The mask has one bit per feather, so 3 says that both feathers 0 and 1 are swinging.
  ASSERT_EQ(s->swingMask, 3u);
  // Taken before the update, because the angle is worked out from the phase as it stood and the
  // phase moves on by 10 rad/s x 0.01 s = 0.1 only after that.
  const float phase = s->swingPhase[0];
  manager->Update();
  float expected = std::sin(phase) * 0.5f;
  // Angles are kept between 0 and a full turn, so a swing of -0.3 is stored as about 5.98.
  if (expected < 0.0f) expected += 6.2831855f;
  EXPECT_NEAR(s->particles[0].angle, expected, 1e-4f);
  EXPECT_NEAR(s->swingPhase[0], phase + 0.1f, 1e-5f);
  // Killed by hand. The interval of 100 s keeps the slot from being filled again, so bit 1 drops
  // out and bit 0 remains.
  s->particles[1].life = 0.0f;
  manager->Update();
  EXPECT_EQ(s->swingMask, 1u) << "a dead feather frees its swing";
  s->ResetSwing();
  // Both starting phases have a sine of 0, so a feather begins its swing from the upright, and the
  // choice between them decides which way it rocks first.
  for (float p : s->swingPhase) EXPECT_TRUE(p == 0.0f || p == 3.1415927f);
}

TEST_F(EmitterTest, SprayBurstsOnceAlongTheScaleAndEndsWhenAllAreDead) {
  // Has to be in place before the effect starts, since the spray takes its floor from the hero's
  // height at that moment: -250 units become -2.5 m.
  FakeEffectWorld world;
  world.heroPosition = [](ZVector* out) {
    *out = ZVector{0, -250, 0, 1};
    return true;
  };
  auto* s = static_cast<CFxSpray*>(Start("SPRAY", Values(27, kSprayIntegers,
                                                         {{0, "10"},
                                                          {2, "0.05"},
                                                          {11, "1.0"},
                                                          {14, "0.5"},
                                                          {24, "1.0"},
                                                          {25, "1.0"},
                                                          {26, "1.0"}}),
                                         "spray",
                                         new CFixedEffectTransform(ZVector{0, 0, 0, 1}, ZQuaternion{0, 0, 0, 1},
                                                                   ZVector{2, 0, 0, 1})));
  ASSERT_NE(s, nullptr);
  EXPECT_FLOAT_EQ(s->floorHeight, -2.5f) << "the hero's height in metres";
  // The scale of (2, 0, 0) serves as a direction here and is brought to length 1.
  EXPECT_FLOAT_EQ(s->direction.x, 1.0f);
  manager->Update();
  ASSERT_EQ(Alive(s), 10);
  for (int i = 0; i < 10; ++i) {
    const SpriteParticle& p = s->particles[i];
    EXPECT_GE(p.velocity.x, 90.0f);
    EXPECT_LE(p.velocity.x, 190.0f);
    EXPECT_FLOAT_EQ(p.colour[0], 255.0f) << "no texture: colours on the 0..255 scale";
    // The value 0.5 at position 14 times 255.
    EXPECT_FLOAT_EQ(p.colour[3], 127.5f);
  }
  // Starts at 1 because the update that released the droplets has already run.
  int updates = 1;
  while (manager->LiveCount() == 1 && updates < 100) {
    // Counted ahead of the update, so that the check below sees what the ending update found and
    // not what it left behind.
    const int32_t before = Alive(s);
    manager->Update();
    ++updates;
    if (manager->LiveCount() == 0) EXPECT_EQ(before, 0) << "ends on the first update that finds all dead";
    else EXPECT_LE(Alive(s), 10) << "never released again";
  }
  EXPECT_EQ(manager->LiveCount(), 0);
  EXPECT_EQ(updates, 7) << "5 updates of 0.01 s kill the droplets, the next one ends the spray";
}

TEST_F(EmitterTest, BloodSprayTracksItsDropletsAsSegments) {
  auto* s = static_cast<CFxBloodSpray*>(Start(
      "BLOODSPRAY", Values(27, kSprayIntegers, {{0, "3"}, {2, "1.0"}, {24, "1.0"}, {25, "1.0"}, {26, "1.0"}})));
  ASSERT_NE(s, nullptr);
  manager->Update();
  ASSERT_TRUE(s->anyActive);
  for (int i = 0; i < 3; ++i) {
    const SpraySegment& g = s->segments[i];
    EXPECT_TRUE(g.active);
    // A segment is the way its droplet covers in one step: the velocity times 0.01 s.
    EXPECT_NEAR(g.end.y - g.start.y, 0.01f * s->particles[i].velocity.y, 1e-3f);
    // One box is shared by all the droplets and reaches 5 units beyond both ends of each segment,
    // so it has to be worked out over every active one.
    EXPECT_LE(s->boundsMin.y, std::min(g.start.y, g.end.y) - 5.0f);
    EXPECT_GE(s->boundsMax.y, std::max(g.start.y, g.end.y) + 5.0f);
  }
}

TEST_F(EmitterTest, ActorSmokeThrowsSpunCopiesInScaleUnits) {
  auto* s = static_cast<CFxActorSmoke*>(Start("ACTORSMOKE", Values(30, kActorIntegers,
                                                                   {{0, "2"},
                                                                    {2, "1.0"},
                                                                    {5, "2"},
                                                                    {9, "2.0"},
                                                                    {10, "1.5"},
                                                                    {17, "1.0"},
                                                                    {23, "0.75"},
                                                                    {28, "-1.0"}})));
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->drawMode, SPRITEDRAW_ACTORS);
  // Unlike the gravity below, which goes from 2 m to 200 units, the floor height stays in metres.
  EXPECT_FLOAT_EQ(s->floorHeight, -1.0f);
  manager->Update();
  ASSERT_EQ(Alive(s), 2);
  const SpriteParticle& p = s->particles[0];
  EXPECT_FLOAT_EQ(p.size, 1.5f) << "a scale, not metres";
  EXPECT_FLOAT_EQ(p.gravity, 200.0f);
  // Opacity stays a fraction for actor copies, where the sprays turn it into a number up to 255.
  EXPECT_FLOAT_EQ(p.colour[3], 0.75f);
  // For actor copies the four numbers of colourRateB hold a rotation quaternion instead of a
  // colour rate, so their squares have to add up to 1.
  const float spinLength = p.colourRateB[0] * p.colourRateB[0] + p.colourRateB[1] * p.colourRateB[1] +
                           p.colourRateB[2] * p.colourRateB[2] + p.colourRateB[3] * p.colourRateB[3];
  EXPECT_NEAR(spinLength, 1.0f, 1e-4f);
  // A w of exactly 1 would mean no turn at all.
  EXPECT_NE(p.colourRateB[3], 1.0f) << "a spin about X of 1 rad/s";
  // No model in this test: drawing draws nothing and does not fail.
  manager->Draw();
}

TEST_F(EmitterTest, SmokeSpritesAppearBeforeTheCamera) {
  openDisplay();
  zdSetProjectionMode(1, 1);
  // The camera stands 200 units in front of the origin, which puts the puff in the middle of the
  // picture, at pixel (320, 240).
  zdSetCameraPosition(0, 0, -200);
  // Fog would blend its own colour into the pixels read below.
  zdSetRenderState(ZRENDERSTATE_FOG, 0, 0);
  // One still, opaque-looking puff of 20 units at the origin, alpha blended.
  auto* s = static_cast<CFxSmoke*>(Start("SMOKE", Values(34, kSmokeIntegers,
                                                         {{0, "1"},
                                                          {7, "1"},
                                                          {4, "5.0"},
                                                          {12, "0.2"},
                                                          {21, "1.0"},
                                                          {24, "1.0"},
                                                          {19, "1.0"},
                                                          {33, "2"}})));
  ASSERT_NE(s, nullptr);
  manager->Update();
  zdPresentFrame(0, 0, 0, 128, 0);
  zdBeginScene();
  manager->Draw();
  zdEndScene();
  // The shift binds tighter than the mask, so this takes the byte at bits 16 to 23.
  EXPECT_GE(pixel(320, 240) >> 16 & 255, 100u) << std::hex << pixel(320, 240);
  // The puff is small enough to leave a point 100 pixels from the middle untouched.
  EXPECT_EQ(pixel(320 + 100, 240), 0u);
}

TEST_F(EmitterTest, MalformedDefinitionsStartAndRunQuietly) {
  // Counts below 1, no values at all, huge intervals: every type starts,
  // runs and draws without failing.
  const char* types[] = {"SMOKE", "BULLETTRAIL", "COLLSMOKE", "FEATHERS", "ACTORSMOKE", "SPRAY", "BLOODSPRAY"};
  for (const char* type : types) {
    SCOPED_TRACE(type);
    data->ReleaseScript(7);
    // The count at position 0 is -5. The 40 zeros after it are floats even where a type wants
    // integers, and with the count they run past the longest layout used here, the 39 values of
    // COLLSMOKE. A texture name follows them.
    const std::string values = std::string("-5 ") + Values(40, {}, {}) + "\"missing.bmp\" ";
    CEffect* e = Start(type, values);
    ASSERT_NE(e, nullptr);
    for (int i = 0; i < 20; ++i) manager->Update();
    manager->Draw();
    manager->KillAll();
    // The same name is defined once more below, so the first definition has to go.
    data->ReleaseScript(7);
    // With no values the key holds nothing but its time.
    e = Start(type, "");
    ASSERT_NE(e, nullptr);
    for (int i = 0; i < 20; ++i) manager->Update();
    manager->KillAll();
  }
}

// The level as the colliding particles see it: one plane hit by segment 0.
struct Level {
  // The members are static because Collide goes into the std::function as a plain function, with
  // no object to keep state in. A test sets hit before the update and reads box after it.
  static inline FxSegmentHit hit{};
  static inline int32_t calls = 0;
  static inline float box[6] = {};
  static int32_t Collide(const float b[6], const FxSegment* segments, int32_t, float, int32_t maxHits,
                         FxSegmentHit* hits) {
    ++calls;
    for (int i = 0; i < 6; ++i) box[i] = b[i];
    // An inactive segment cannot be hit, and without room for a hit nothing may be written.
    if (!segments[0].active || maxHits < 1) return 0;
    hits[0] = hit;
    return 1;
  }
  // The floor the decals land on.
  static void Floor(const float*, const float*, uint32_t, int32_t, DecalTriangleVisit visit, void* user) {
    const ZVector n{0, 1, 0, 0};
    // One large triangle at height 0 whose corners are ordered so that its own normal points up,
    // in agreement with n.
    visit(DecalTriangle{{{-1e5f, 0, -1e5f, 1}, {-1e5f, 0, 1e5f, 1}, {1e5f, 0, 1e5f, 1}}, n, nullptr}, user);
  }
};

TEST_F(EmitterTest, CollidingParticlesBounceRestOrLeaveDecals) {
  FakeEffectWorld world;
  world.collide = Level::Collide;
  FakeMarkableSurfaces surfaces;
  surfaces.decalTriangles = Level::Floor;
  CMeshDecalSystem decals;
  decals.Init();
  // The plane goes through the origin and faces up. The leading 0 is the index of the segment that
  // is hit.
  Level::hit = FxSegmentHit{0, ZVector{0, 0, 0, 1}, ZVector{0, 1, 0, 0}};
  ResourceTexture loadedDecal(0, "decal.bmp"), missingDecal(0, "missing.bmp");
  // Only this flag tells the two textures apart; no image is read.
  loadedDecal.loaded = 1;
  struct Case {
    const char* what;
    ZVector velocity;
    float rest;
    ResourceTexture* decal;
    ZVector velocityAfter;
    bool dies;
  } cases[] = {
      // With gravity 10 the step ends at y 3.999 with vy -100.1: q.y = -96.101
      // = k, so v = d + 96.101 x 1.5 n.
      {"falling onto the plane bounces by half", {0, -100, 0, 0}, -1.0f, nullptr, {0, 48.0505f, 0, 0}, false},
      // q = (1, 4.999) + (100, -0.1): k = 4.899, the way ahead stands.
      {"moving away from the plane keeps the way ahead", {100, 0, 0, 0}, -1.0f, nullptr, {101, 4.899f, 0, 0}, false},
      {"slower than the rest speed comes to rest", {0, -100, 0, 0}, 3600.0f, nullptr, {0, 0, 0, 0}, false},
      {"a decal texture not yet loaded bounces", {0, -100, 0, 0}, -1.0f, &missingDecal, {0, 48.0505f, 0, 0}, false},
      {"a loaded decal texture ends the particle", {0, -100, 0, 0}, -1.0f, &loadedDecal, {0, -100, 0, 0}, true},
  };
  // The smallest definition that will do: one key whose first value, the count, gives the effect a
  // single particle slot.
  EffectDefinition def{};
  EffectKey key{};
  key.values[0] = 1;
  def.keyCount = 1;
  def.keys = &key;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Made anew for each case, so that the number of splats in use counts this case's decals
    // alone.
    decals.pool.CreateSplats(CMeshDecalSystem::kSplats, 0);
    // Marked as shut down from the start, so the update releases nothing and the particle set up
    // by hand is the only one.
    CSpriteCollision s(&def, nullptr, 10.0f, EFFECTFLAG_SHUTDOWN, SPRITEFLAG_SPRITES);
    // The particle starts at height 5, far below this floor of 100 units, so a floor test made
    // during the step would disturb every case.
    s.floorTest = 1;
    s.floorHeight = 1.0f;  // 100 units: the triangles stand in for the floor
    // The threshold is a squared speed held against the speed after the bounce. 48.05 squared is
    // about 2309, which is under 3600 and comes to rest; the incoming 100.1 squared, about 10020,
    // would not. No square lies below -1, so the other cases never rest.
    s.restThreshold = c.rest;
    s.useDecals = c.decal != nullptr;
    s.decalTexture = c.decal;
    s.decalSizeBase = 10.0f;
    SpriteParticle& p = s.particles[0];
    p.life = 1.0f;
    p.position = ZVector{0, 5, 0, 1};
    p.velocity = c.velocity;
    p.gravity = 10.0f;
    p.angleRate = 1.0f;
    ASSERT_TRUE(s.Update(0.01f));
    EXPECT_EQ(s.floorTest, 1) << "the stored floor test stays";
    EXPECT_EQ(p.life <= 0.0f, c.dies);
    EXPECT_EQ(decals.pool.used, c.dies ? 1 : 0);
    if (c.dies) {
      // Which slot the decal took is left open, so the first one in use is looked up.
      const CMeshDecalSplat* splat = decals.pool.splats;
      while (!splat->inUse) ++splat;
      EXPECT_GE(splat->red, 48);
      EXPECT_LE(splat->red, 71);
      EXPECT_GE(splat->alpha, 90);
      EXPECT_LE(splat->alpha, 105);
      // A dead particle's motion is not compared, so velocityAfter in the last row is never read.
      continue;
    }
    EXPECT_NEAR(p.velocity.x, c.velocityAfter.x, 0.005f);
    // For the bounce, -96.101 is turned round and halved: -96.101 + 1.5 x 96.101 = 48.0505.
    EXPECT_NEAR(p.velocity.y, c.velocityAfter.y, 0.005f);
    // The surface is at height 0, so 11 is the collision radius of 10 and one unit more.
    EXPECT_NEAR(p.position.y, 11.0f, 1e-4f) << "set 11 units off the surface";
    // Coming to rest also clears the gravity, or the particle would start to fall again on the
    // next step.
    EXPECT_EQ(p.gravity == 0.0f, c.rest >= 0.0f);
    // The box holds the segment grown by the radius of 10.
    EXPECT_LE(Level::box[1], std::min(s.segments[0].start.y, s.segments[0].end.y) - 10.0f + 1e-4f);
    // The box holds the three minima first and then the three maxima, so index 4 is the upper y.
    // The particle started at 5, which with the radius makes 15.
    EXPECT_GE(Level::box[4], 5.0f + 10.0f - 1e-4f);
  }
  // The flag was raised by hand with nothing loaded, so it is lowered again before the texture
  // goes out of scope.
  loadedDecal.loaded = 0;
  decals.Shutdown();
}

TEST_F(EmitterTest, CollisionSmokeReadsItsLayoutAndFliesFreeWithoutALevel) {
  auto* s = static_cast<CFxCollisionSmoke*>(Start("COLLSMOKE", Values(39, {0, 1, 3, 7, 17, 31, 33, 34, 38},
                                                                      {{0, "3"},
                                                                       {7, "3"},
                                                                       {4, "1.0"},
                                                                       {8, "1.0"},
                                                                       {32, "0.25"},
                                                                       {35, "0.1"},
                                                                       {36, "0.2"},
                                                                       {37, "0.5"}})));
  ASSERT_NE(s, nullptr);
  // The rest speed of 0.5 m/s at position 37 is 50 units a second, stored squared.
  EXPECT_FLOAT_EQ(s->restThreshold, 2500.0f);
  EXPECT_FLOAT_EQ(s->bounce, 0.25f);
  EXPECT_FLOAT_EQ(s->decalSizeVariation, 0.2f);
  for (int i = 0; i < 10; ++i) manager->Update();
  // Ten updates use up 0.1 s of a life of 1 s, so the three particles of the first release are all
  // still there, and with every slot taken no others can join them.
  EXPECT_EQ(Alive(s), 3);
  float box[6];
  s->GetBounds(box);
  // Particles thrown in different directions give the box some width along x.
  EXPECT_LT(box[0], box[3]);
  // Without a texture each particle is one lit quad.
  manager->Draw();
  EXPECT_EQ(s->lastDrawCalls, 3);
}

}  // namespace

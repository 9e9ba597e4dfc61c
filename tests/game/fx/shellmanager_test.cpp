// Shell casings: which weapons eject and how a casing leaves the port, the
// pool of 100 reusing the casing with least life left, water splashes, the
// bounce with its one clink and the rest, and the five-second life.
#include <cmath>
#include <vector>

#include "fx_fixture.h"
#include "game/fx/effectmanager.h"
#include "game/fx/shellmanager.h"
#include "tests/game/fx/fake_effectworld.h"

namespace {

// The casing manager is a global that asks a world object for the shooter's pose and for ray hits,
// and these tests supply both answers from globals that plain functions can reach. A test sets the
// pose or the floor material, ejects, changes the casing in its slot if it needs a known flight,
// and steps the manager with Update. Splashes pass through a replaced effect factory that notes
// their positions. Since the manager outlives each test, the fixture empties its pool before and
// after.
ShellEjectPose gPose;
// Read at the moment of the hit. 1 serves as the ordinary floor here and 45 as the water.
int32_t gFloorMaterial = 1;
// The manager asks this question when a casing clinks, so the count tells how often that happened
// even without sound.
int gPlayerChecks = 0;
std::vector<ZVector> gSplashes;

class SplashRecord : public CEffect {
 public:
  using CEffect::CEffect;
};
// Takes the place of the SPRAY factory: it notes where the effect starts and still returns a real
// effect, since the manager goes on to use the result.
CEffect* RecordSplash(EffectDefinition* d, CEffectTransform* t, float lifetime, const uint32_t*) {
  ZVector at;
  t->GetPosition(&at);
  gSplashes.push_back(at);
  return new SplashRecord(d, t, lifetime, 0, 0);
}

// A floor at y = 0.
bool FloorRay(const ZVector& from, const ZVector& to, CharacterEntity*, ShellHit* hit) {
  // Only a downward crossing counts. A start exactly on the floor can hit and an end exactly on it
  // does not, so the divisor below is greater than zero.
  if (!(from.y >= 0.0f && to.y < 0.0f)) return false;
  // The share of the way at which the height reaches zero: from 100 down to -100 it is 100 / 200 =
  // 0.5.
  const float t = from.y / (from.y - to.y);
  hit->point = ZVector{from.x + (to.x - from.x) * t, 0.0f, from.z + (to.z - from.z) * t, 1.0f};
  hit->normal = ZVector{0, 1, 0, 0};
  hit->material = gFloorMaterial;
  return true;
}

// Keeps the world's answers, the effect manager and the factory it replaces. The manager is built
// along with the fixture, before SetUp runs, so the factory saved there is the one in force after
// that construction.
class ShellTest : public FxTest {
 protected:
  void SetUp() override {
    FxTest::SetUp();
    gPose = ShellEjectPose{};
    gPose.weaponKind = 0;
    gPose.hasModel = true;
    gPose.position = ZVector{0, 100, 0, 1};
    zMatrixTranslation(&gPose.muzzle, 5, 6, 7);  // rotation part: identity
    gFloorMaterial = 1;
    gPlayerChecks = 0;
    gSplashes.clear();
    // Copies the pose at each call, so a test may change gPose between two ejections.
    casings.ejectPose = [](CharacterEntity*, ShellEjectPose* out) {
      *out = gPose;
      return true;
    };
    casings.castRay = FloorRay;
    casings.playerWithStandardPistol = [](CharacterEntity*) {
      ++gPlayerChecks;
      return true;
    };
    saved = EffectFactories[EFFECT_SPRAY];
    EffectFactories[EFFECT_SPRAY] = RecordSplash;
    // The single definition is of the SPRAY kind, so starting it leads to RecordSplash.
    ASSERT_EQ(data->ParseScript("\"bulletsplash\" SPRAY 1 END 1.0 TIME { 0.0 0 }", 1), 1);
    ActiveEffectManager = effects;
    TheShellManager.Init();
    for (CShell& s : TheShellManager.shells) s.Clear();
  }
  void TearDown() override {
    // Taken down in the reverse order of use: the casings first, then the effects, and the
    // script's definitions after the effects that were made from them.
    for (CShell& s : TheShellManager.shells) s.Clear();
    TheShellManager.Shutdown();
    delete effects;
    data->ReleaseScript(1);
    std::vector<ZVector>().swap(gSplashes);
    EffectFactories[EFFECT_SPRAY] = saved;
    FxTest::TearDown();
  }
  // The address of an int serves as a handle that is not null. The fake answers ignore it, and
  // nothing may read a character through it.
  CharacterEntity* shooter() { return reinterpret_cast<CharacterEntity*>(&owner); }

  int owner = 0;
  EffectFactory saved = nullptr;
  FakeCasingWorld casings;
  CEffectManager* effects = new CEffectManager;
};

TEST_F(ShellTest, ACasingLeavesThePortSidewaysAndUpAndFalls) {
  casings.sampleLight = [](const ZVector&, int32_t rgb[3]) {
    rgb[0] = 100, rgb[1] = 40, rgb[2] = 0;
    return true;
  };
  gPose.casingKind = 1;
  TheShellManager.EjectShell(shooter());
  const CShell& s = TheShellManager.shells[0];
  ASSERT_EQ(s.active, 1);
  EXPECT_TRUE(s.flying && s.visible && s.moving);
  EXPECT_FLOAT_EQ(s.life, 5.0f);
  EXPECT_EQ(s.casingKind, 1);
  // The ranges are 300 give or take 50 sideways and 100 give or take 40 upwards, because the
  // speeds are random.
  EXPECT_GE(s.velocity.x, 250.0f);
  EXPECT_LE(s.velocity.x, 350.0f);
  EXPECT_GE(s.velocity.y, 60.0f);
  EXPECT_LE(s.velocity.y, 140.0f);
  EXPECT_FLOAT_EQ(s.velocity.z, 0.0f) << "turned by the muzzle's rotation only";
  EXPECT_FLOAT_EQ(s.acceleration.y, -1500.0f);
  EXPECT_FLOAT_EQ(s.position.y, 100.0f);
  // The three results fit half the sample plus 60: 100 gives 110, 40 gives 80 and 0 gives 60, so a
  // casing in the dark stays visible.
  EXPECT_EQ(s.light[0], 110);
  EXPECT_EQ(s.light[1], 80);
  EXPECT_EQ(s.light[2], 60);
  // Without a light matrix the default light.
  casings.sampleLight = nullptr;
  // The first casing is still active, so this one takes the next slot.
  TheShellManager.EjectShell(shooter());
  EXPECT_EQ(TheShellManager.shells[1].light[0], 90);
}

TEST_F(ShellTest, TheSniperRifleNeverEjectsTheChaingunAboutHalfTheTime) {
  gPose.weaponKind = 13;
  for (int i = 0; i < 20; ++i) TheShellManager.EjectShell(shooter());
  EXPECT_EQ(TheShellManager.ActiveCount(), 0);
  gPose.weaponKind = 17;
  // The pool holds 100, so no casing is replaced and the count equals the number ejected. At even
  // odds 50 are expected with a deviation of 5, which puts the bounds four deviations away.
  for (int i = 0; i < 100; ++i) TheShellManager.EjectShell(shooter());
  EXPECT_GT(TheShellManager.ActiveCount(), 30);
  EXPECT_LT(TheShellManager.ActiveCount(), 70);
  // No model transform, no casing; no character, nothing.
  for (CShell& s : TheShellManager.shells) s.Clear();
  gPose.weaponKind = 0;
  gPose.hasModel = false;
  TheShellManager.EjectShell(shooter());
  TheShellManager.EjectShell(nullptr);
  EXPECT_EQ(TheShellManager.ActiveCount(), 0);
}

TEST_F(ShellTest, WithoutTheWorldsAnswersNothingIsEjectedAndNoModelIsFound) {
  // The fixture's world is put back at the end, because the manager is global and teardown still
  // follows.
  CasingWorld* kept = TheCasingWorld();
  SetCasingWorld(nullptr);
  TheShellManager.EjectShell(shooter());
  EXPECT_EQ(TheShellManager.ActiveCount(), 0);
  EXPECT_EQ(TheShellManager.LoadCasingModel(0), nullptr);
  SetCasingWorld(kept);
}

// The casings belong to the world that shuts the manager down: none may
// still be flying, with its owner, into the next world.
TEST_F(ShellTest, TheWorldsEndTakesItsCasingsWithIt) {
  for (int i = 0; i < 3; ++i) TheShellManager.EjectShell(shooter());
  ASSERT_EQ(TheShellManager.ActiveCount(), 3);
  TheShellManager.Shutdown();
  EXPECT_EQ(TheShellManager.ActiveCount(), 0);
  for (const CShell& s : TheShellManager.shells) EXPECT_EQ(s.owner, nullptr);
}

TEST_F(ShellTest, TheHundredAndFirstCasingReplacesTheOneWithLeastLifeLeft) {
  // Without a ray the casings fall freely, so only their age sets them apart.
  casings.castRay = nullptr;
  for (int i = 0; i < 100; ++i) {
    // Each casing ages 0.01 seconds before the next one leaves. After the loop the first has about
    // 4.0 seconds left, the second 4.01 and the last 4.99, so none has expired.
    TheShellManager.EjectShell(shooter());
    TheShellManager.Update(0.01f);
  }
  EXPECT_EQ(TheShellManager.ActiveCount(), 100);
  EXPECT_EQ(TheShellManager.FindOldestShell(), &TheShellManager.shells[0]);
  gPose.position = ZVector{1, 2, 3, 1};
  TheShellManager.EjectShell(shooter());
  EXPECT_FLOAT_EQ(TheShellManager.shells[0].position.x, 1.0f);
  EXPECT_FLOAT_EQ(TheShellManager.shells[0].life, 5.0f);
  EXPECT_EQ(TheShellManager.FindOldestShell(), &TheShellManager.shells[1]);
}

TEST_F(ShellTest, OnWaterACasingSplashesAndSinksOn) {
  gFloorMaterial = 45;
  TheShellManager.EjectShell(shooter());
  CShell& s = TheShellManager.shells[0];
  // In 0.2 seconds this carries the casing from height 100 to well below the floor, so a single
  // update is sure to cross the surface.
  s.velocity = ZVector{0, -1000, 0, 1};
  TheShellManager.Update(0.2f);
  ASSERT_EQ(gSplashes.size(), 1u);
  EXPECT_FLOAT_EQ(gSplashes[0].y, 0.0f);
  EXPECT_LT(s.position.y, 0.0f) << "through the surface";
  EXPECT_EQ(s.moving, 1);
  EXPECT_EQ(s.soundPlayed, 0);
}

TEST_F(ShellTest, OnAFloorACasingBouncesClinksOnceAndComesToRestLyingFlat) {
  TheShellManager.EjectShell(shooter());
  CShell& s = TheShellManager.shells[0];
  s.velocity = ZVector{0, -1000, 0, 1};
  // Without gravity the speed at impact is exactly 1000, so 0.3 of it can be checked as 300.
  s.acceleration = ZVector{0, 0, 0, 1};
  TheShellManager.Update(0.2f);
  EXPECT_NEAR(s.velocity.y, 300.0f, 1e-3f) << "the normal part comes back at 0.3 of its speed";
  EXPECT_GE(s.position.y, 0.0f) << "put back in front of the surface";
  EXPECT_EQ(s.soundPlayed, 1);
  EXPECT_EQ(gPlayerChecks, 1);
  EXPECT_TRUE(gSplashes.empty());
  // It falls back and bounces again, quieter each time, without a second clink.
  s.acceleration = ZVector{0, -1500, 0, 1};
  // The cap keeps a casing that never settles from hanging the test.
  int updates = 0;
  while (s.moving && updates < 2000) {
    TheShellManager.Update(1.0f / 60.0f);
    ++updates;
  }
  ASSERT_EQ(s.moving, 0) << "at rest";
  EXPECT_EQ(gPlayerChecks, 1);
  EXPECT_FLOAT_EQ(s.velocity.y, 0.0f);
  EXPECT_FLOAT_EQ(s.acceleration.y, 0.0f);
  EXPECT_NEAR(s.rotation.x, 0.0f, 1e-6f) << "turned about the vertical only";
  EXPECT_NEAR(s.rotation.z, 0.0f, 1e-6f);
  EXPECT_EQ(s.active, 1) << "still there, drawn";
}

TEST_F(ShellTest, ACasingAtRestDisappearsExactlyWhenItsFiveSecondsRunOut) {
  TheShellManager.EjectShell(shooter());
  CShell& s = TheShellManager.shells[0];
  s.moving = 0;
  for (int i = 0; i < 4; ++i) TheShellManager.Update(1.0f);
  EXPECT_EQ(s.active, 1);
  TheShellManager.Update(0.5f);
  EXPECT_EQ(s.active, 1);
  TheShellManager.Update(0.5f);
  EXPECT_EQ(s.active, 0);
  EXPECT_EQ(s.visible, 0);
}

TEST_F(ShellTest, AKindWithoutAModelLoadsNothing) {
  EXPECT_EQ(TheShellManager.LoadCasingModel(3), nullptr);
  EXPECT_EQ(TheShellManager.LoadCasingModel(-1), nullptr);
  EXPECT_EQ(TheShellManager.LoadCasingModel(0), nullptr) << "no weapons package";
  EXPECT_NE(log().find("no casing model"), std::string::npos);
  // Its casings still fly, unseen.
  TheShellManager.EjectShell(shooter());
  TheShellManager.Render();
  TheShellManager.Update(0.1f);
  EXPECT_EQ(TheShellManager.ActiveCount(), 1);
}

}  // namespace

// Weapon smoke started from an effect script: puff counts per weapon and
// shooter, the muzzle direction, damping, the light on the shooter's model,
// the end of the effect and the puffs' largest size.
#include "game/fx/fx_weapon.h"

#include <cmath>

#include "engine/display/zdisplay.h"
#include "fx_fixture.h"
#include "game/fx/effectweapons.h"
#include "game/shell/gamesettings.h"

namespace {

// A shooter stands for its kind; none has a model.
class KindShooters final : public EffectWeapons {
 public:
  int32_t WeaponKind(const CWeapon*) override { return -1; }
  void MuzzleMatrix(CWeapon*, ZMatrix*) override {}
  void WeaponOrientation(const CWeapon*, ZQuaternion*) override {}
  // The pointer is read as an int32_t, so this works with addresses of entries in the kinds table
  // and with nothing else.
  int32_t CharacterKind(void* c) override { return *static_cast<int32_t*>(c); }
  ResourceActor* CharacterModel(void*) override { return nullptr; }
};

class WeaponSmokeTest : public FxTest {
 protected:
  void SetUp() override {
    FxTest::SetUp();
    manager = new CEffectManager;
    // The three definitions load under number 11, the number TearDown releases. Fire finds them by
    // these names.
    ASSERT_EQ(data->ParseScript("\"weaponpistol01\" WEAPONPISTOL 1 END 1.0 TIME { 0.0 } "
                                "\"weaponshotgun01\" WEAPONSHOTGUN 1 END 1.0 TIME { 0.0 } "
                                "\"weaponmachinegun01\" WEAPONMACHINEGUN 1 END 1.0 TIME { 0.0 } ",
                                11),
              3);
    // The tests count frames as sixtieths of a second, so both globals are set to a 60 Hz step:
    // 0.9 s is then 54 calls of Update.
    FrameTime = 1.0f / 60.0f;
    FrameFactor = 1.0f;
    // Shooter words name an entry of the kinds table.
    SetEffectWeapons(&shooters);
  }
  void TearDown() override {
    // The manager goes first, while the definitions its effects were started from still exist. The
    // shooters' pointer is cleared before the fixture that owns the object is destroyed.
    delete manager;
    data->ReleaseScript(11);
    SetEffectWeapons(nullptr);
    FxTest::TearDown();
  }
  // Shooter 1 and 2 name an entry of the kinds table (by the shooters'
  // reference, as the flashes pass them); 0 is nobody.
  CFxWeaponSmoke* Fire(const char* name, uint32_t shooter) {
    // Shooter 1 becomes a reference to kinds[1], which is 16, and shooter 2 one to kinds[2], which
    // is 3. Entry 0 is never referred to.
    const uint32_t word = shooter != 0 ? FxShooterRef(&kinds[shooter]) : 0;
    // The cast is unchecked, so the name has to belong to a weapon smoke; a null result stays
    // null, which the tests assert against.
    return static_cast<CFxWeaponSmoke*>(
        manager->StartEffect(name, new CFixedEffectTransform(ZVector{0, 100, 0, 1}), 1.0f, 0, 0, word));
  }
  CEffectManager* manager = nullptr;
  KindShooters shooters;
  static inline int32_t kinds[3] = {0, 16, 3};
};

TEST_F(WeaponSmokeTest, PuffsPerWeaponAndShooter) {
  struct Case {
    const char* name;
    uint32_t shooter;
    int32_t puffs;
    float life;
    int32_t red;
  } cases[] = {
      {"weaponpistol01", 0, 5, 1.25f, 96},
      {"weaponshotgun01", 2, 5, 1.25f, 96},
      {"weaponmachinegun01", 1, 8, 2.15f, 64},  // a shooter of kind 16
      {"weaponmachinegun01", 2, 15, 0.5f, 64},
      {"weaponmachinegun01", 0, 15, 0.5f, 64},  // no shooter
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.name << " shooter " << c.shooter);
    CFxWeaponSmoke* e = Fire(c.name, c.shooter);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->smoke.count, c.puffs);
    EXPECT_FLOAT_EQ(e->smoke.smoke.life, c.life);
    EXPECT_EQ(e->light.base[0], c.red);
    EXPECT_EQ(e->light.character != nullptr, c.shooter != 0);
    for (int32_t i = 0; i < e->smoke.count; ++i) {
      const ListParticle& p = e->smoke.particles[i];
      const float speed = std::sqrt(p.velocity.x * p.velocity.x + p.velocity.y * p.velocity.y +
                                    p.velocity.z * p.velocity.z);
      EXPECT_LT(p.velocity.x, 0.0f) << "out of the muzzle along -X";
      // The sine of six degrees is about 0.1045, so a puff with a speed of 100 may move up or down
      // by about 10.46.
      EXPECT_LE(std::fabs(p.velocity.y), speed * 0.1046f + 1e-3f) << "within six degrees";
      EXPECT_GE(p.delay, 0.0f);
      EXPECT_LE(p.delay, 0.05f);
      EXPECT_GE(p.words[16], 0.9f);
      EXPECT_LE(p.words[16], 0.95f);
    }
    manager->KillAll();
  }
}

TEST_F(WeaponSmokeTest, TheLightFadesInSixStepsAndTheEffectEndsWithTheSmoke) {
  CFxWeaponSmoke* lit = Fire("weaponpistol01", 2);
  CFxWeaponSmoke* dark = Fire("weaponpistol01", 0);
  ASSERT_NE(lit, nullptr);
  ASSERT_NE(dark, nullptr);
  manager->Update();
  // One step of six is gone, so red falls from 96 to about 80, cut to a whole number.
  EXPECT_EQ(lit->light.values.red, int32_t(96.0f * (1.0f - 1.0f / 6.0f)));
  EXPECT_FLOAT_EQ(lit->light.values.range, 0.0025f);
  EXPECT_FLOAT_EQ(lit->light.values.position[1], 100.0f);
  EXPECT_EQ(dark->light.values.red, 0) << "no shooter, no light";
  for (int i = 1; i < 6; ++i) manager->Update();
  EXPECT_EQ(lit->light.active, 0);
  EXPECT_EQ(lit->light.values.red, 0);
  // The smoke lives at most 1.25 x 1.25 s and started within 0.05 s.
  int frames = 6;
  // The cap of 600 turns an effect that never ends into a failure instead of a hang. The count
  // starts with the 6 updates already made.
  while (manager->LiveCount() > 0 && frames < 600) {
    manager->Update();
    ++frames;
  }
  EXPECT_EQ(manager->LiveCount(), 0);
  EXPECT_GT(frames, int(0.9f * 60));
  // 1.5625 s of life after a delay of 0.05 s comes to about 97 frames, within the limit of 100.
  EXPECT_LE(frames, int(1.6f * 60) + 4);
}

TEST_F(WeaponSmokeTest, DampingSlowsStartedPuffsOnly) {
  CFxWeaponSmoke* e = Fire("weaponpistol01", 0);
  ASSERT_NE(e, nullptr);
  ListParticle& waiting = e->smoke.particles[0];
  ListParticle& going = e->smoke.particles[1];
  // A delay of one second outlasts a single update, so puff 0 is still waiting while puff 1 has
  // started. With drag and gravity at zero, words[16] is left as the factor on puff 1's velocity.
  waiting.delay = 1.0f;
  going.delay = 0.0f;
  going.drag = 0.0f;
  going.gravity = 0.0f;
  const ZVector v0 = waiting.velocity, v1 = going.velocity;
  manager->Update();
  EXPECT_EQ(waiting.velocity.x, v0.x);
  EXPECT_NEAR(going.velocity.x, v1.x * going.words[16], std::fabs(v1.x) * 1e-5f);
}

TEST_F(WeaponSmokeTest, APuffStopsGrowingAt150) {
  openDisplay();
  CFxWeaponSmoke* e = Fire("weaponpistol01", 0);
  ASSERT_NE(e, nullptr);
  manager->Update();
  ListParticle& p = e->smoke.particles[0];
  p.delay = -1.0f;
  // One size is above the limit and the other below, yet both must end at 150. They are set after
  // Update, so the change is made by Draw.
  p.words[8] = 160.0f;
  p.words[10] = 120.0f;
  zdBeginScene();
  manager->Draw();
  zdEndScene();
  EXPECT_EQ(p.words[8], 150.0f);
  EXPECT_EQ(p.words[10], 150.0f);
  EXPECT_EQ(p.words[9], 0.0f);
  EXPECT_EQ(p.words[11], 0.0f);
}

}  // namespace

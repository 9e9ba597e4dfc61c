// A rocket's loop follows its projectile's position: however the projectile
// ends (spent without going off, its slot taken over by a new one, the
// system cleared or shut down with the stage) the loop stops with it, never
// playing on for the rest of the stage after a projectile that is gone.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/kernel/zfiles.h"
#include "engine/kernel/zresource.h"
#include "engine/sound/zsound.h"
#include "game/audio/soundfxmanager.h"
#include "game/characters/projectile.h"
#include "game/shell/gamesettings.h"
#include "shell_fixture.h"
#include "tools/assetkit/package_writer.h"
#include "tools/assetkit/sound_writer.h"

namespace {

class ProjectileLoops : public shelltest::GameObjectsTest {
 protected:
  void SetUp() override {
    GameObjectsTest::SetUp();
    TheSoundFXManager = new SoundFXManager;  // its reset frees every sample: the package comes after it
    assetkit::PackageWriter w(0x5200);
    w.AddFile("s_rocket_loop.wav", assetkit::BuildSample16(std::vector<int16_t>(4000, 2000), 1, 22050, 0),
              {assetkit::Tag("SAMP")});
    const assetkit::Bytes bytes = w.Build();
    void* image = zkHeapAlloc(uint32_t(bytes.size()), __FILE__, __LINE__, ZHEAPFLAG_MALLOC);
    std::memcpy(image, bytes.data(), bytes.size());
    package = zFixupPackage("loops", 0, image, uint32_t(bytes.size()));
    ASSERT_NE(package, nullptr);
    zLoadPackageResources(package, 1u << ZRESOURCETYPE_SAMP, ZRESOURCE_GROUP_NONE, 0);
    FrameTime = 1.0f / 60.0f;
  }
  void TearDown() override {
    delete TheSoundFXManager;
    TheSoundFXManager = nullptr;
    if (package != nullptr) {
      zFreePackageResources(zkGetPackageID(package), 0xFFFFFFFFu);
      zkClosePackage(package, 1);
    }
    GameObjectsTest::TearDown();
  }
  // A missile high up and still, with its loop playing at its position.
  CProjectile* Rocket(CProjectileSystem& s) {
    const ZQuaternion q{0, 0, 0, 1};
    CProjectile* p = s.Spawn(PROJECTILE_MISSILE, {0, 100000, 0, 1}, {0, 0, 0, 0}, q, nullptr, nullptr, 0);
    p->life = 0.1f;  // the first a new projectile takes over
    p->voice = TheSoundFXManager->PlaySample3DRangeByCrc(zkStringCRC("s_rocket_loop.wav"), &p->position, nullptr,
                                                         nullptr, 1.0f, 0.0f, 1, 0, 200000.0f);
    return p;
  }
  ZPackage* package = nullptr;
};

TEST_F(ProjectileLoops, ALoopEndsWithItsProjectileHoweverItEnds) {
  struct Case {
    const char* how;
    void (*end)(CProjectileSystem& s, CProjectile* p);
  } cases[] = {
      {"spent", [](CProjectileSystem& s, CProjectile* p) {
         p->touched = 1;
         s.Update(1.0f);
         EXPECT_EQ(p->active, 0);
       }},
      {"taken over", [](CProjectileSystem& s, CProjectile*) {
         const ZQuaternion q{0, 0, 0, 1};
         for (int32_t i = 0; i < CProjectileSystem::kSlots; ++i)
           s.Spawn(PROJECTILE_GRENADE, {0, 100000, 0, 1}, {0, 0, 0, 0}, q, nullptr, nullptr, 0);
       }},
      {"cleared", [](CProjectileSystem& s, CProjectile*) { s.Clear(); }},
      {"shut down", [](CProjectileSystem& s, CProjectile*) { s.Shutdown(); }},
  };
  for (const Case& c : cases) {
    CProjectileSystem system;
    CProjectile* p = Rocket(system);
    const int32_t voice = p->voice;
    ASSERT_GE(voice, 0) << c.how;
    ASSERT_NE(zsGetVoiceState(voice), ZVOICE_FREE) << c.how;
    c.end(system, p);
    EXPECT_EQ(zsGetVoiceState(voice), ZVOICE_FREE) << c.how << ": the loop has stopped";
    system.Shutdown();
  }
}

}  // namespace

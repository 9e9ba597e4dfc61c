// The stage's links between the shots and the bullet holes: an ordinary hole
// is laid on the entity it struck, so that it goes with that entity.
#include <gtest/gtest.h>

#include <memory>

#include "game/characters/shotimpact.h"
#include "game/entities/bulletholes.h"
#include "game/entities/props.h"
#include "game/shell/resources.h"
#include "game/stage/litterhooks.h"
#include "game/tovenar/texp_classes.h"
#include "game/tovenar/tovenar.h"
#include "game/world/collisionvolume.h"
#include "game/world/worldquery.h"
#include "shell_fixture.h"

namespace {

// The stage's own surroundings, but every hole lies on one flat surface and
// the hero's tint is a plain grey.
class FlatSurfaceHoles final : public BulletHoleSurroundings {
 public:
  BulletHoleSurroundings* stage = nullptr;
  int32_t CountSurfaces(const ZVector&, float) override { return 1; }
  bool HeroTint(int32_t rgb[3]) override {
    rgb[0] = rgb[1] = rgb[2] = 100;
    return true;
  }
  bool OwnerShown(GameEntity* owner) override { return stage->OwnerShown(owner); }
  bool NearestLightBeam(const ZVector& point, ZQuaternion* rotation) override {
    return stage->NearestLightBeam(point, rotation);
  }
  bool OwnerAlive(GameEntity* owner) override { return stage->OwnerAlive(owner); }
};

// Every impact in view; nothing to hear or see.
struct QuietImpacts : ShotImpactWorld {
  bool SphereInView(const ZVector&, float) override { return true; }
  int32_t PlaySound(int32_t, uint32_t, const ZVector&, float) override { return 1; }
  void StartEffect(const char*, const ZVector&, const ZVector&, float) override {}
  void AddTargetMark(const WorldHit&) override {}
};

class StageBulletHoles : public shelltest::ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    TexpInstallGameExports();
    savedWorld = TheBulletHoleSurroundings();
    savedManager = TheBulletHoleManager;
    InstallLitterHooks();
    // Every hole lies on one flat surface, in view; nothing to hear or see.
    flat.stage = TheBulletHoleSurroundings();
    ASSERT_NE(flat.stage, nullptr);
    SetBulletHoleSurroundings(&flat);
    SetShotImpactWorld(&impacts);
    texture.loaded = 1;
    texture.texture = reinterpret_cast<ZTexture*>(&fakeEngineTexture);
    ResourceTexture* list[BulletHoleManager::kTextures];
    for (ResourceTexture*& t : list) t = &texture;
    holes.SetContext(list);
    TheBulletHoleManager = &holes;
    meshVolume.shapeKind = CVS_MESH;
  }
  void TearDown() override {
    TheBulletHoleManager = savedManager;
    texture.loaded = 0;
    texture.texture = nullptr;
    SetShotImpactWorld(nullptr);
    SetShotHoles(nullptr);
    SetBulletHoleSurroundings(savedWorld);
    ShellTest::TearDown();
  }
  // A plain concrete hit (an ordinary hole, kind 0) on the entity or, with
  // none, on the level's own geometry.
  void shoot(DestructableEntity* on) {
    WorldHit hit{};
    hit.entity = on;
    hit.volume = &meshVolume;
    hit.contact.point = ZVector{100, 0, 0, 1};
    hit.contact.normal = ZVector{-1, 0, 0, 0};
    hit.contact.materialB = 3;
    const WorldRay ray{{0, 0, 0, 1}, {1000, 0, 0, 0}};
    ApplySurfaceImpact(nullptr, hit, ray, true, false);
  }

  QuietImpacts impacts;
  BulletHoleSurroundings* savedWorld = nullptr;
  FlatSurfaceHoles flat;
  BulletHoleManager* savedManager = nullptr;
  int fakeEngineTexture = 0;
  ResourceTexture texture{0u, 1u};
  BulletHoleManager holes;
  CollisionVolume meshVolume;
};

// A hole in a crate is the crate's: once the crate is destroyed the hole is
// no longer drawn, rather than hanging in the air where the crate stood.
TEST_F(StageBulletHoles, AnOrdinaryHoleGoesWithTheEntityItLiesOn) {
  std::unique_ptr<texp_DestructableEntity> crateClass(
      static_cast<texp_DestructableEntity*>(CTCreateEntityClass(texp_DestructableEntity::kInfo.typeId)));
  crateClass->m_health = 10;
  DestructableEntity crate("crate");
  crate.m_class = crateClass.get();
  shoot(&crate);
  ASSERT_EQ(holes.decalCount, 1);
  EXPECT_EQ(holes.decals[0].owner, &crate);
  EXPECT_TRUE(flat.stage->OwnerShown(holes.decals[0].owner));
  crateClass->m_health = 0;
  EXPECT_FALSE(flat.stage->OwnerShown(holes.decals[0].owner)) << "the destroyed crate takes its hole with it";
  // A hole in the level itself has no owner and stays.
  shoot(nullptr);
  ASSERT_EQ(holes.decalCount, 2);
  EXPECT_EQ(holes.decals[1].owner, nullptr);
  crate.m_class = nullptr;
}

}  // namespace

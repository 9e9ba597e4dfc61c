// A van whose collision mesh is split by its model's nodes (the demo's van):
// each van gets its own copy of the mesh, bound to its model where it
// stands, so a shot meets a wheel where the wheel is drawn, knows which
// wheel it struck and bursts that tyre, and two vans of the one mesh each
// keep to their own wheels.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/actor/zactor.h"
#include "engine/collision/zcollision.h"
#include "engine/kernel/zfiles.h"
#include "engine/kernel/zkernel.h"
#include "engine/kernel/zresource.h"
#include "game/entities/entityshot.h"
#include "game/entities/vehicle.h"
#include "game/tovenar/texp_classes.h"
#include "game/world/collisionvolume.h"
#include "game/world/worldquery.h"
#include "game/world/worldsector.h"
#include "shell_fixture.h"
#include "tools/assetkit/actr_writer.h"
#include "tools/assetkit/package_writer.h"
#include "tools/demodata/demo_tyres.h"

namespace {

using VanLayout = demodata::DemoTyresLayout;

const char* VehicleEntityWheelName(int i) {
  static const char* const kNames[4] = {"wheelfl", "wheelfr", "wheelrl", "wheelrr"};
  return kNames[i];
}

class WheeledVanTest : public shelltest::ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    TexpInstallGameClasses();
    sector = std::make_unique<WorldSectorBaseBase>("yard", nullptr, nullptr);
    sector->active = 1;
    sectors[0] = sector.get();
    SetQuerySectors(sectors, 1);
    const assetkit::Bytes model = demodata::DemoWheeledVanModel().Build();
    modelBlock = zkHeapAlloc(uint32_t(model.size() + 1), "van test", __LINE__, 0);
    ASSERT_NE(modelBlock, nullptr);
    std::memcpy(modelBlock, model.data(), model.size());
    ASSERT_EQ(zaCheckActorImage(modelBlock, uint32_t(model.size())), nullptr);
    assetkit::PackageWriter w(0x5302);
    w.AddFile("van_mesh", demodata::DemoWheeledVanMesh(), {assetkit::Tag("CMES")});
    const assetkit::Bytes bytes = w.Build();
    void* image = zkHeapAlloc(uint32_t(bytes.size()), __FILE__, __LINE__, ZHEAPFLAG_MALLOC);
    std::memcpy(image, bytes.data(), bytes.size());
    zcRegisterResourceHandlers();
    package = zFixupPackage("vanmesh", 0, image, uint32_t(bytes.size()));
    ASSERT_NE(package, nullptr);
    zLoadPackageResources(package, 1u << ZRESOURCETYPE_CMES, ZRESOURCE_GROUP_NONE, 0);
    mesh = reinterpret_cast<ZCollisionMesh*>(zLoadResource(package, "van_mesh", ZRESOURCETYPE_CMES, ZRESOURCE_GROUP_NONE));
    ASSERT_NE(mesh, nullptr);
    ASSERT_EQ(mesh->layout, ZCOLLISIONMESH_HIERARCHY);
    cls.m_vehicleType = 2;
    cls.m_health = 100;
    cls.m_armour = 0;
    cls.m_cost = 0;
    cls.m_hitSample = 0;
    cls.m_deathPickup.node = nullptr;
    cls.m_deathEffectName = 0;
    cls.m_collisionPrim = 1;
    cls.m_rayTestPrim = 1;
    cls.m_characterCollisionMesh.crc = 0;
  }
  void TearDown() override {
    for (VehicleEntity* v : vans) {
      v->OnSectorDeactivated();
      ZActorInstance* instance = v->m_instance;
      v->m_instance = nullptr;
      v->m_collisionMesh = nullptr;
      v->m_class = nullptr;
      delete v;
      if (instance != nullptr) zaDeleteActorInstance(instance);
    }
    vans.clear();
    SetQuerySectors(nullptr, 0);
    sector.reset();
    if (package != nullptr) zkClosePackage(package, 0);
    if (modelBlock != nullptr) zkHeapFree(modelBlock);
    ShellTest::TearDown();
  }
  // A van placed and turned as its sector binds it.
  VehicleEntity* van(const ZVector& at, const ZQuaternion& turn) {
    auto* v = new VehicleEntity("van");
    vans.push_back(v);
    v->m_class = &cls;
    v->m_instance = zaCreateActorInstance(nullptr, static_cast<ZActor*>(modelBlock), 1, __FILE__, __LINE__);
    v->m_collisionMesh = mesh;
    std::strcpy(v->m_meshName, "van_mesh");
    v->m_flags |= CTNODE_ENABLED;
    v->transform.position = at;
    v->transform.rotation = turn;
    v->sector = sector.get();
    v->health = v->maxHealth = 100.0f;
    v->OnSectorActivated();
    return v;
  }
  // A point of the van's own space in the world.
  static ZVector worldPoint(const VehicleEntity* v, float x, float y, float z) {
    ZMatrix turn, place;
    zMatrixFromQuaternion(&turn, &v->transform.rotation);
    zMatrixCompose(&place, v->transform.position.x, v->transform.position.y, v->transform.position.z, &turn, 1, 1, 1);
    const ZVector local{x, y, z, 1};
    ZVector out;
    zMatrixTransformVector4(&out, &place, &local);
    return out;
  }

  std::unique_ptr<WorldSectorBaseBase> sector;
  WorldSectorBaseBase* sectors[1] = {};
  void* modelBlock = nullptr;
  ZPackage* package = nullptr;
  ZCollisionMesh* mesh = nullptr;
  texp_VehicleEntity cls;
  std::vector<VehicleEntity*> vans;
};

TEST_F(WheeledVanTest, AShotMeetsTheWheelWhereItStandsAndBurstsThatTyreOfThatVan) {
  // One van a quarter turned (its length along z), one straight, both of the one mesh.
  VehicleEntity* turned = van(ZVector{500, 0, 300, 1}, ZQuaternion{0, 0.70710677f, 0, 0.70710677f});
  VehicleEntity* straight = van(ZVector{-600, 0, -200, 1}, ZQuaternion{0, 0, 0, 1});
  ASSERT_EQ(turned->allVolumes.size(), 1u);
  EXPECT_EQ(turned->allVolumes[0]->shapeKind, CVS_MESH_INSTANCE) << "the van's own copy, bound to its model";
  ASSERT_NE(turned->partNodes[VehicleEntity::PART_WHEEL_FL], nullptr);

  const float side = VanLayout::kWheelAt[0][2] - VanLayout::kWheelHalf[2] * 0.5f;  // the left wheels' outer half
  const float wheelTop = VanLayout::kWheelAt[0][1] + VanLayout::kWheelHalf[1];
  struct Shot {
    const char* what;
    VehicleEntity* at;
    float x, z;    // straight down onto this point of the van's own space
    float hitY;    // where it meets the van (< 0: it misses)
    int32_t burst[2][4];
    float health[2];
  } shots[] = {
      {"the turned van's front left tyre", turned, VanLayout::kWheelAt[0][0], side, wheelTop,
       {{1, 0, 0, 0}, {0, 0, 0, 0}}, {100, 100}},
      {"between its wheels, under the body's edge: nothing", turned, 0, side, -1,
       {{1, 0, 0, 0}, {0, 0, 0, 0}}, {100, 100}},
      {"the straight van's rear right tyre", straight, VanLayout::kWheelAt[3][0], -side, wheelTop,
       {{1, 0, 0, 0}, {0, 0, 0, 1}}, {100, 100}},
      {"the turned van's rear left tyre", turned, VanLayout::kWheelAt[2][0], side, wheelTop,
       {{1, 0, 1, 0}, {0, 0, 0, 1}}, {100, 100}},
      {"the straight van's roof", straight, 0, 0, VanLayout::kBodyHi[1], {{1, 0, 1, 0}, {0, 0, 0, 1}}, {100, 90}},
  };
  for (const Shot& s : shots) {
    const ZVector above = worldPoint(s.at, s.x, 400, s.z);
    WorldRay ray{above, ZVector{0, -450, 0, 0}};
    WorldHit hits[4];
    const int32_t n = RayCastWorld(&ray, COLLIDE_PROPS, 0, 4, hits, nullptr);
    if (s.hitY < 0) {
      EXPECT_EQ(n, 0) << s.what;
    } else {
      ASSERT_GE(n, 1) << s.what;
      EXPECT_EQ(hits[0].entity, static_cast<WorldCollidable*>(s.at)) << s.what;
      EXPECT_NEAR(hits[0].contact.point.x, above.x, 0.01f) << s.what;
      EXPECT_NEAR(hits[0].contact.point.y, s.hitY, 0.01f) << s.what;
      EXPECT_NEAR(hits[0].contact.point.z, above.z, 0.01f) << s.what;
      EXPECT_NEAR(hits[0].contact.normal.y, 1.0f, 0.001f) << s.what;
      EntityShotScope scope(&hits[0], above);
      s.at->TakeDamage(10, 0, nullptr);
    }
    for (int k = 0; k < 2; ++k) {
      VehicleEntity* v = k == 0 ? turned : straight;
      for (int i = 0; i < 4; ++i) EXPECT_EQ(v->tyres[i].burst, s.burst[k][i]) << s.what << ": van " << k << " tyre " << i;
      EXPECT_EQ(v->health, s.health[k]) << s.what << ": van " << k;
    }
  }
}

TEST_F(WheeledVanTest, TheVolumesBoxIsTheModelsWhereTheVanStands) {
  VehicleEntity* v = van(ZVector{500, 0, 300, 1}, ZQuaternion{0, 0.70710677f, 0, 0.70710677f});
  ASSERT_EQ(v->allVolumes.size(), 1u);
  const CollisionVolume* volume = v->allVolumes[0];
  // A quarter turn: the van's length (x) runs along z, its width along x.
  const float halfWidth = VanLayout::kBodyHi[2] + VanLayout::kWheelHalf[2];
  EXPECT_NEAR(volume->worldMin[0], 500 - halfWidth, 0.01f);
  EXPECT_NEAR(volume->worldMax[0], 500 + halfWidth, 0.01f);
  EXPECT_NEAR(volume->worldMin[2], 300 + VanLayout::kBodyLo[0], 0.01f);
  EXPECT_NEAR(volume->worldMax[2], 300 + VanLayout::kBodyHi[0], 0.01f);
  EXPECT_NEAR(volume->worldMax[1], VanLayout::kBodyHi[1], 0.01f);
  for (int a = 0; a < 3; ++a) {
    EXPECT_LE(v->boundsMin[a], volume->worldMin[a]);
    EXPECT_GE(v->boundsMax[a], volume->worldMax[a]);
  }
}

// A van that collides as a box and answers shots with its mesh: the box is
// fitted to the sub-meshes of the mesh, each in its own space.
TEST_F(WheeledVanTest, ABoxBesideTheMeshIsFittedToItsSubMeshes) {
  cls.m_collisionPrim = 2;
  VehicleEntity* v = van(ZVector{0, 0, 0, 1}, ZQuaternion{0, 0, 0, 1});
  ASSERT_EQ(v->collisionVolumes.size(), 1u);
  ASSERT_EQ(v->rayTestVolumes.size(), 1u);
  EXPECT_EQ(v->rayTestVolumes[0]->shapeKind, CVS_MESH_INSTANCE);
  const CollisionVolume* box = v->collisionVolumes[0];
  ASSERT_EQ(box->shapeKind, CVS_AABOX);
  const float lo[3] = {VanLayout::kBodyLo[0], -VanLayout::kWheelHalf[1], VanLayout::kBodyLo[2]};
  const float hi[3] = {VanLayout::kBodyHi[0], VanLayout::kBodyHi[1], VanLayout::kBodyHi[2]};
  for (int a = 0; a < 3; ++a) {
    EXPECT_NEAR(box->worldMin[a], lo[a], 0.01f) << a;
    EXPECT_NEAR(box->worldMax[a], hi[a], 0.01f) << a;
  }
}

// A damage stage that swaps the van's model for one whose wheels go by other
// names: the van finds its parts again by name, so a tyre is the one the
// model now names there.
TEST_F(WheeledVanTest, AfterAModelSwapTheWheelsAreFoundByTheirNewNames) {
  assetkit::ActrWriter renamed = demodata::DemoWheeledVanModel();
  const char* const reversed[4] = {"wheelrr", "wheelrl", "wheelfr", "wheelfl"};
  for (int i = 0; i < 4; ++i) renamed.Node(3 + i).name = reversed[i];
  const assetkit::Bytes image = renamed.Build();
  void* swapBlock = zkHeapAlloc(uint32_t(image.size() + 1), "van test", __LINE__, 0);
  ASSERT_NE(swapBlock, nullptr);
  std::memcpy(swapBlock, image.data(), image.size());
  ASSERT_EQ(zaCheckActorImage(swapBlock, uint32_t(image.size())), nullptr);
  cls.m_swapObject1.crc = 1;
  cls.m_swapObject1.resource = static_cast<ZResource*>(swapBlock);
  cls.m_swapHealth1 = 95;
  VehicleEntity* v = van(ZVector{500, 0, 300, 1}, ZQuaternion{0, 0, 0, 1});
  v->TakeDamage(10, 1, nullptr);
  ASSERT_EQ(v->m_instance->model, static_cast<ZActor*>(swapBlock)) << "the stage swapped the model";
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(v->partNodes[VehicleEntity::PART_WHEEL_FL + i],
              zaFindNodeByCRC(v->m_instance->nodes, zkStringCRC(VehicleEntityWheelName(i))))
        << "wheel " << i;
  // The wheel that stood front left is now the model's rear right.
  const float side = VanLayout::kWheelAt[0][2] - VanLayout::kWheelHalf[2] * 0.5f;
  const ZVector above = worldPoint(v, VanLayout::kWheelAt[0][0], 400, side);
  WorldRay ray{above, ZVector{0, -450, 0, 0}};
  WorldHit hit;
  ASSERT_EQ(RayCastWorld(&ray, COLLIDE_PROPS, 0, 1, &hit, nullptr), 1);
  {
    EntityShotScope scope(&hit, above);
    v->TakeDamage(10, 0, nullptr);
  }
  EXPECT_EQ(v->tyres[3].burst, 1);
  EXPECT_EQ(v->tyres[0].burst, 0);
  v->OnSectorDeactivated();
  ZActorInstance* instance = v->m_instance;
  v->m_instance = nullptr;
  zaDeleteActorInstance(instance);
  zkHeapFree(swapBlock);
}

// Someone walking into the van meets its body where it stands: the move is
// swept against the van's own copy of the mesh in the world.
TEST_F(WheeledVanTest, AMoverStopsAtTheVansSide) {
  VehicleEntity* v = van(ZVector{500, 0, 300, 1}, ZQuaternion{0, 0.70710677f, 0, 0.70710677f});
  ASSERT_EQ(v->allVolumes.size(), 1u);
  // A quarter turn: the body's left side (its -z) faces -x at x = 500 - 100.
  const float side = 500.0f + VanLayout::kBodyLo[2];
  struct Case {
    const char* what;
    ZVector from, move, expect;
  } cases[] = {
      {"along the side: the whole move", {side - 40, 90, 300, 1}, {0, 0, 60, 0}, {side - 40, 90, 360, 1}},
      {"straight into the side: stops 0.05 short", {side - 60, 90, 300, 1}, {50, 0, 0, 0}, {side - 20.05f, 90, 300, 1}},
  };
  for (const Case& c : cases) {
    CollisionEntity mover("mover");
    mover.m_flags |= CTNODE_ENABLED;
    mover.collisionFlags = CF_SWEPT | CF_COLLIDABLE | CF_MOVING;
    mover.collideMask = COLLIDE_PROPS;
    mover.categoryMask = COLLIDE_CHARACTERS;
    auto* ball = new CollisionVolume;
    ball->shapeKind = CVS_SPHERE;
    ball->geometryKind = ZBODYTYPE_SPHERE;
    ball->ShapeRadius() = 20.0f;
    mover.AddVolume(ball, false, true);
    mover.SetPosition(c.from);
    mover.transform.velocity = c.move;
    mover.UpdateCollision();
    EXPECT_NEAR(mover.transform.position.x, c.expect.x, 0.01f) << c.what;
    EXPECT_NEAR(mover.transform.position.y, c.expect.y, 0.01f) << c.what;
    EXPECT_NEAR(mover.transform.position.z, c.expect.z, 0.01f) << c.what;
  }
}

}  // namespace

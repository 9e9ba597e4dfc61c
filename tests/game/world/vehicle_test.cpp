// Vehicles: a tyre bursts once and only on its own surface (the vehicle's
// health untouched), the suspension settles and the flat tyre sinks, the
// smoke thresholds at a half and a quarter of the health, the blow that would
// kill a car setting it on fire instead and the explosion 8 s later, and a
// vehicle type that does not burn simply dying.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "engine/collision/zcollision.h"
#include "game/entities/entityshot.h"
#include "game/entities/vehicle.h"
#include "game/tovenar/texp_classes.h"
#include "game/world/collisionvolume.h"
#include "game/world/worldquery.h"
#include "shell_fixture.h"
#include "tests/game/fx/scoped_effects.h"

namespace {

class VehicleTest : public shelltest::ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    TexpInstallGameClasses();
  }
  void TearDown() override {
    for (VehicleEntity* v : vehicles) {
      v->m_class = nullptr;
      delete v;
    }
    ShellTest::TearDown();
  }
  VehicleEntity* vehicle(int32_t type, int16_t health = 100) {
    auto props = std::make_unique<texp_VehicleEntity>();
    // Nothing of the level's block but what a vehicle reads: no death pickup,
    // effect or cost of its own.
    props->m_deathPickup.node = nullptr;
    props->m_deathEffectName = 0;
    props->m_cost = 0;
    props->m_vehicleType = type;
    props->m_health = health;
    props->m_armour = 0;
    props->m_hitSample = 0;
    auto* v = new VehicleEntity("car");
    vehicles.push_back(v);
    v->m_class = props.get();
    classes.push_back(std::move(props));
    v->health = v->maxHealth = health;
    // Stand-ins for the model's wheel nodes: only their identity matters.
    for (int32_t i = 0; i < VehicleEntity::kWheels; ++i)
      v->partNodes[VehicleEntity::PART_WHEEL_FL + i] = reinterpret_cast<ZNodeInstance*>(&fakeNodes[i]);
    return v;
  }
  // A shot on the vehicle's mesh at a sub-mesh attached to `node`, with the surface type.
  int32_t shootMesh(VehicleEntity* v, ZNodeInstance* node, int32_t surface, float damage) {
    static ZCollisionMesh subMesh{};
    *zCollisionMeshField<ZNodeInstance*>(&subMesh, ZCMESH_MODELPTR) = node;
    CollisionVolume volume;
    volume.shapeKind = CVS_MESH;
    WorldHit hit{};
    hit.entity = v;
    hit.volume = &volume;
    hit.contact.meshB = zcRef(&subMesh);
    hit.contact.materialB = surface;
    hit.contact.point = ZVector{100, 20, 0, 1};
    EntityShotScope scope(&hit, ZVector{500, 100, 0, 1});
    return v->TakeDamage(damage, 0, nullptr);
  }
  ZNodeInstance* wheel(int32_t i) { return reinterpret_cast<ZNodeInstance*>(&fakeNodes[i]); }

  int fakeNodes[4] = {};
  std::vector<VehicleEntity*> vehicles;
  std::vector<std::unique_ptr<texp_VehicleEntity>> classes;
};

TEST_F(VehicleTest, ATyreBurstsOnceOnItsOwnSurfaceAndSparesTheVehicle) {
  struct Shot {
    const char* what;
    int32_t wheel;  // -1: the body
    int32_t surface;
    bool burstAfter[4];
    float healthAfter;
  } shots[] = {
      {"a wheel's rim (not the tyre)", 1, 3, {false, false, false, false}, 100},
      {"the front right tyre", 1, 18, {false, true, false, false}, 100},
      {"the same tyre again", 1, 18, {false, true, false, false}, 100},
      {"the rear left tyre", 2, 18, {false, true, true, false}, 100},
      {"the body", -1, 18, {false, true, true, false}, 90},
  };
  VehicleEntity* v = vehicle(0);
  int fakeBody = 0;
  for (const Shot& s : shots) {
    ZNodeInstance* node = s.wheel >= 0 ? wheel(s.wheel) : reinterpret_cast<ZNodeInstance*>(&fakeBody);
    shootMesh(v, node, s.surface, 10);
    for (int32_t i = 0; i < 4; ++i) {
      EXPECT_EQ(v->tyres[i].burst != 0, s.burstAfter[i]) << s.what << ", tyre " << i;
      EXPECT_EQ(v->springs[i].restLength, s.burstAfter[i] ? 5.0f : 15.0f) << s.what << ", tyre " << i;
    }
    EXPECT_EQ(v->health, s.healthAfter) << s.what;
  }
  EXPECT_EQ(v->suspensionActive, 1);
  EXPECT_FALSE(v->BurstTyre(1, 18, ZVector{0, 0, 0, 1})) << "a burst tyre never bursts again";
}

TEST_F(VehicleTest, TheBodySagsAndSettlesAfterABurst) {
  VehicleEntity* v = vehicle(0);
  ASSERT_TRUE(v->BurstTyre(0, 18, ZVector{0, 0, 0, 1}));
  int32_t updates = 0;
  bool moved = false;
  while (v->suspensionActive && updates < 2000) {
    v->UpdateSuspension();
    moved = moved || v->springsMoved;
    ++updates;
  }
  EXPECT_TRUE(moved);
  EXPECT_EQ(v->suspensionActive, 0) << "the springs come to rest";
  // The burst spring rests shorter than the others.
  EXPECT_LT(std::fabs(v->springs[0].separation), std::fabs(v->springs[1].separation));
  // The flat tyre goes down by 3 a frame (at one frame's factor) to nothing.
  const float heights[] = {9, 6, 3, 0, 0};
  for (float h : heights) {
    v->tyresChanged = 0;
    v->UpdateBodyPose(1.0f);
    EXPECT_FLOAT_EQ(v->tyres[0].height, h);
    EXPECT_EQ(v->tyres[1].height, VehicleEntity::kFullTyre);
  }
  EXPECT_EQ(v->tyresChanged, 0) << "a flat tyre no longer changes";
}

TEST_F(VehicleTest, ALevelBodyHasNoTiltAndAFlatSideTiltsIt) {
  const float level = VehiclePoseAngle(100.0f, 24.0f, 24.0f);
  // A whole turn: no tilt.
  EXPECT_NEAR(std::sin(level), 0.0f, 1e-4f);
  EXPECT_NEAR(std::cos(level), 1.0f, 1e-4f);
  const float tilted = VehiclePoseAngle(100.0f, 12.0f, 24.0f);
  EXPECT_GT(std::fabs(std::sin(tilted)), 0.01f);
}

TEST_F(VehicleTest, SmokeAtHalfAndQuarterThenFireAndTheExplosionEightSecondsLater) {
  struct Step {
    const char* what;
    float damage;  // applied first (0: none)
    float seconds;  // then this much burning time
    float health;
    int32_t smoke;
    int32_t fire;
    bool destroyed;
  };
  struct Case {
    int32_t type;
    std::vector<Step> steps;
  } cases[] = {
      {0,
       {{"a shot of 60", 60, 0, 40, 1, VEHICLE_NOT_BURNING, false},
        {"50 more would kill it: on fire at 1", 50, 0, 1, 2, VEHICLE_BURNING, false},
        {"burning, shot again", 30, 0, 1, 2, VEHICLE_BURNING, false},
        {"7.9 s of fire", 0, 7.9f, 1, 2, VEHICLE_BURNING, false},
        {"past 8 s it explodes", 0, 0.2f, 0, 2, VEHICLE_BURNT_OUT, true}}},
      {1,
       {{"one blow past both thresholds", 150, 0, 1, 2, VEHICLE_BURNING, false},
        {"8 s later", 0, 8.01f, 0, 2, VEHICLE_BURNT_OUT, true}}},
      {2,
       {{"a shot of 60", 60, 0, 40, 0, VEHICLE_NOT_BURNING, false},
        {"it simply dies", 50, 0, 0, 0, VEHICLE_NOT_BURNING, true}}},
  };
  for (const Case& c : cases) {
    VehicleEntity* v = vehicle(c.type);
    for (const Step& s : c.steps) {
      if (s.damage > 0) v->TakeDamage(s.damage, 0, nullptr);
      if (s.seconds > 0) v->UpdateFire(s.seconds);
      EXPECT_EQ(v->health, s.health) << c.type << ": " << s.what;
      EXPECT_EQ(v->smokeColumns, s.smoke) << c.type << ": " << s.what;
      EXPECT_EQ(v->fireState, s.fire) << c.type << ": " << s.what;
      EXPECT_EQ(v->destroyed != 0, s.destroyed) << c.type << ": " << s.what;
      EXPECT_EQ(v->exploded != 0, s.destroyed) << c.type << ": " << s.what;
    }
  }
}

// A burning vehicle's sector streams out: its fire and smoke go with it (a
// fire nothing ends would hold its effects for the rest of the stage), and
// when the sector comes back the fire burns on for the time it had left.
TEST_F(VehicleTest, AFireGoesWithItsSectorAndBurnsOnWhenItComesBack) {
  fxtest::ScopedEffects fx("\"morvfire1\" SMOKE 1 LOOP 1.0 TIME { 0.0 1 } "
                           "\"morvfiresmoke\" SMOKE 1 LOOP 1.0 TIME { 0.0 1 } ",
                           2);
  CEffectManager* manager = fx.manager;
  VehicleEntity* v = vehicle(0);
  v->TakeDamage(150, 0, nullptr);
  ASSERT_EQ(v->fireState, VEHICLE_BURNING);
  ASSERT_EQ(v->smokeColumns, 2);
  EXPECT_EQ(manager->LiveCount(), 4) << "two smoke columns, the fire and its smoke";
  v->UpdateFire(3.0f);
  v->OnSectorDeactivated();
  EXPECT_EQ(manager->LiveCount(), 0) << "nothing of the vehicle burns on out of sight";
  EXPECT_EQ(v->fireState, VEHICLE_BURNING);
  v->OnSectorActivated();
  EXPECT_EQ(manager->LiveCount(), 2) << "the fire is back";
  v->UpdateFire(4.9f);
  EXPECT_EQ(v->fireState, VEHICLE_BURNING) << "8 s of fire in all";
  v->UpdateFire(0.2f);
  EXPECT_EQ(v->fireState, VEHICLE_BURNT_OUT);
  EXPECT_EQ(manager->LiveCount(), 0);
}

}  // namespace

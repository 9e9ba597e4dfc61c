// Placements the level gives: triggers, collision volumes and hit boxes
// whose matrix cannot be inverted hold nothing (and say so once); a prop's
// sphere or cylinder goes where its entity goes; the nearest-point search on
// a long path ends.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/collision/zcollision.h"
#include "engine/kernel/zkernel.h"
#include "game/entities/nodeentities.h"
#include "game/entities/props.h"
#include "game/entities/splines.h"
#include "game/tovenar/tovenar.h"
#include "game/world/collisionvolume.h"
#include "game/world/hitvolume.h"
#include "game/world/worldquery.h"
#include "game/world/worldsector.h"
#include "shell_fixture.h"

namespace {

ZMatrix Placement(const ZVector& at, const ZVector& scale) {
  const ZQuaternion none{0, 0, 0, 1};
  ZMatrix rotation, m;
  zMatrixFromQuaternion(&rotation, &none);
  zMatrixCompose(&m, at.x, at.y, at.z, &rotation, scale.x, scale.y, scale.z);
  return m;
}

size_t Occurrences(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

class Placements : public shelltest::ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    sector = std::make_unique<WorldSectorBaseBase>("main", nullptr, nullptr);
    sector->active = 1;
    sectors[0] = sector.get();
    SetQuerySectors(sectors, 1);
  }
  void TearDown() override {
    SetQuerySectors(nullptr, 0);
    for (CollisionEntity* e : entities) delete e;
    entities.clear();
    sector.reset();
    ShellTest::TearDown();
  }
  // A prop at `at` whose one volume of the shape given (a sphere, an upright
  // cylinder or a box) is fitted, as a level's is, to a 40-unit cube
  // standing on its origin, under the prop's placement.
  CollisionEntity* prop(int32_t shape, const ZVector& at, const ZVector& scale = {1, 1, 1, 1}) {
    auto* e = new CollisionEntity("prop");
    entities.push_back(e);
    e->m_flags |= CTNODE_ENABLED;
    e->categoryMask = COLLIDE_PROPS;
    e->collisionFlags |= CF_COLLIDABLE | CF_RAYTEST;
    e->sector = sector.get();
    e->transform.position = at;
    auto* v = new CollisionVolume;
    v->SetMatrix(Placement(at, scale));
    v->shapeKind = shape;
    v->geometryKind = shape == CVS_SPHERE ? ZBODYTYPE_SPHERE : shape == CVS_CYLINDER ? ZBODYTYPE_AACYLINDER
                                                                                       : ZBODYTYPE_AABOX;
    const float mn[3] = {-20, 0, -20}, mx[3] = {20, 40, 20};
    v->FitToBox(mn, mx);
    e->AddVolume(v, true, true);
    for (int a = 0; a < 3; ++a) e->boundsMin[a] = v->worldMin[a], e->boundsMax[a] = v->worldMax[a];
    sector->GrowBoxes(e->boundsMin, e->boundsMax);
    sector->collision.rayTest.AddUnique(e);
    sector->collision.collidable.AddUnique(e);
    return e;
  }
  // What a ray straight down through (x, z) from 200 units up meets first;
  // null for nothing.
  static const WorldHit* down(float x, float z, WorldHit* hit) {
    WorldRay r{{x, 200, z, 1}, {0, -400, 0, 1}};
    return RayCastWorld(&r, 0xFFFFFFFF, 0, 1, hit, nullptr) == 1 ? hit : nullptr;
  }

  std::unique_ptr<WorldSectorBaseBase> sector;
  WorldSectorBaseBase* sectors[1] = {};
  std::vector<CollisionEntity*> entities;
};

// A sphere or cylinder of a prop tested in its own space stays where the
// prop is when the prop moves (teleported, thrown, popped out): not put at
// the new place a second time through the placement it was fitted under.
TEST_F(Placements, APropsSphereOrCylinderGoesWhereThePropGoes) {
  struct Case {
    const char* what;
    int32_t shape;
    ZVector scale;
    float reach;  // how far from the prop's origin a ray still meets it
  } cases[] = {
      {"sphere", CVS_SPHERE, {1, 1, 1, 1}, 19},
      {"sphere twice the size", CVS_SPHERE, {2, 2, 2, 1}, 38},
      {"cylinder", CVS_CYLINDER, {1, 1, 1, 1}, 19},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CollisionEntity* e = prop(c.shape, ZVector{200, 0, 0, 1}, c.scale);
    WorldHit hit;
    ASSERT_NE(down(200, 0, &hit), nullptr) << "where it was placed";
    e->SetPosition(ZVector{1000, 0, 300, 1});
    const WorldHit* h = down(1000 + c.reach, 300, &hit);
    ASSERT_NE(h, nullptr) << "where it stands now";
    EXPECT_EQ(h->entity, e);
    EXPECT_EQ(down(1000 + c.reach + 4 * c.scale.x, 300, &hit), nullptr) << "only as wide as it is";
    EXPECT_EQ(down(200, 0, &hit), nullptr) << "not where it was";
    EXPECT_EQ(down(1200, 300, &hit), nullptr) << "nor placed twice over";
    // Its world box, which the queries reject by, went along too.
    EXPECT_GT(e->boundsMax[0], 1000 + c.reach);
    EXPECT_LT(e->boundsMin[0], 1000 - c.reach);
    e->SetPosition(ZVector{-500, 50, 0, 1});
    ASSERT_NE(down(-500, 0, &hit), nullptr) << "moved again";
    EXPECT_GT(hit.contact.point.y, 50.0f);
    sector->collision.rayTest.Remove(e);
    sector->collision.collidable.Remove(e);
  }
}

// A volume, trigger or hit box whose placement is flat (scaled to 0) or not
// a number holds nothing: not the identity's box around the world's origin.
TEST_F(Placements, AVolumeWhosePlacementCannotBeInvertedIsMetByNothing) {
  log().clear();
  CollisionEntity* flat = prop(CVS_AABOX, ZVector{300, 0, 0, 1}, ZVector{0, 1, 1, 1});
  EXPECT_FALSE(flat->allVolumes[0]->Placed());
  // A ray along x crosses the flat box's world box and the origin.
  WorldRay r{{-100, 10, 0, 1}, {600, 0, 0, 1}};
  WorldHit hit[2];
  EXPECT_EQ(RayCastWorld(&r, 0xFFFFFFFF, 0, 2, hit, nullptr), 0);
  flat->allVolumes[0]->SetMatrix(Placement(ZVector{300, 0, 0, 1}, ZVector{0, 1, 1, 1}));
  EXPECT_EQ(Occurrences(log(), "cannot be inverted"), 1u) << log();
  // Placed properly again, it is met where it stands.
  flat->allVolumes[0]->SetMatrix(Placement(ZVector{300, 0, 0, 1}, ZVector{1, 1, 1, 1}));
  flat->UpdateBounds();
  r = WorldRay{{-100, 10, 0, 1}, {600, 0, 0, 1}};
  ASSERT_EQ(RayCastWorld(&r, 0xFFFFFFFF, 0, 2, hit, nullptr), 1);
  EXPECT_NEAR(hit[0].contact.point.x, 280.0f, 0.01f);

  // The oriented boxes of a character's body parts alike.
  for (const ZVector& scale : {ZVector{0, 1, 1, 1}, ZVector{NAN, 1, 1, 1}}) {
    HitVolumeSet set;
    HitVolume part{};
    part.box.halfExtents = ZVector{10, 10, 10, 1};
    EXPECT_FALSE(StoreMatrixWithInverse(&part.box, Placement(ZVector{500, 0, 0, 1}, scale)));
    set.volumes.Add(part);
    ZContact contact{};
    const ZVector start{-100, 0, 0, 1}, along{700, 0, 0, 0};
    EXPECT_EQ(HitVolumeSet::RayTest(&start, &set, &along, nullptr, nullptr, ZCOLLIDE_TIME | ZCOLLIDE_POINT, &contact),
              0)
        << scale.x;
  }
}

TEST_F(Placements, ATriggerThatCannotBeInvertedHoldsNothing) {
  ASSERT_EQ(TovenarRuntimeInitialise(), 1);
  log().clear();
  TriggerBox box;
  std::strcpy(box.m_name, "flat_box");
  box.m_position = ZVector{5000, 0, 0, 1};
  box.m_scale = ZVector{1, 0, 1, 1};
  for (int a = 0; a < 3; ++a) box.m_minimum[a] = -10.0f, box.m_maximum[a] = 10.0f;
  box.Resolve(nullptr, 0);
  box.Resolve(nullptr, 1);
  for (const ZVector& p : {ZVector{0, 0, 0, 1}, ZVector{5000, 0, 0, 1}})
    EXPECT_EQ(box.ContainsPoint(&p), 0) << p.x;
  EXPECT_EQ(Occurrences(log(), "trigger box flat_box"), 1u) << log();

  TriggerSphere sphere;
  sphere.m_radius = -10.0f;
  sphere.Resolve(nullptr, 0);
  const ZVector centre{0, 0, 0, 1};
  EXPECT_EQ(sphere.ContainsPoint(&centre), 0) << "a negative radius";

  // A plane of a flat rotation (its matrix has no third axis) is no plane.
  TriggerPlane flatPlane;
  flatPlane.m_rotation = ZQuaternion{0.5f, 0.5f, 0, 0};
  flatPlane.m_scale = ZVector{1, 1, 1, 1};
  flatPlane.m_halfWidth = 20.0f, flatPlane.m_halfHeight = 20.0f;
  flatPlane.Resolve(nullptr, 0);
  const ZVector above{0, 5, 0, 1}, below{0, -5, 0, 1};
  EXPECT_EQ(flatPlane.IsCrossed(&above, &below), 0);
  EXPECT_TRUE(logged("trigger plane")) << log();

  // A scaled rotation (a quaternion of length 2: five times in x and z):
  // the conjugate is no inverse; the plane's own space is the matrix's.
  TriggerPlane scaled;
  scaled.m_rotation = ZQuaternion{0, 1.41421356f, 0, 1.41421356f};
  scaled.m_scale = ZVector{1, 1, 1, 1};
  scaled.m_halfWidth = 20.0f, scaled.m_halfHeight = 20.0f;  // half extents 10
  scaled.Resolve(nullptr, 0);
  for (const float localX : {8.0f, 12.0f}) {
    const ZVector local{localX, 0, 0, 0};
    ZVector world;
    zMatrixRotateVector(&world, &scaled.rotationMatrix, &local);
    const ZVector from{world.x, 5, world.z, 1}, to{world.x, -5, world.z, 1};
    EXPECT_EQ(scaled.IsCrossed(&from, &to), localX < 10.0f ? 1 : 0) << localX;
  }
  CTRuntimeShutdown();
}

// A spline of `n` straight segments of 10 units along x.
std::unique_ptr<SplineEntity> longPath(int32_t n) {
  auto s = std::make_unique<SplineEntity>();
  s->m_pointCount = n + 1;
  s->m_points = static_cast<CTSplinePoint*>(
      zkHeapAlloc(uint32_t(sizeof(CTSplinePoint) * size_t(n + 1)), __FILE__, __LINE__, 0));
  for (int32_t i = 0; i <= n; ++i) s->m_points[i] = CTSplinePoint{10.0f * float(i), 0, 0, nullptr};
  s->m_segmentCount = n;
  s->m_segments =
      static_cast<CTSplineSegment*>(zkHeapAlloc(uint32_t(sizeof(CTSplineSegment) * size_t(n)), __FILE__, __LINE__, 0));
  for (int32_t k = 0; k < n; ++k) {
    CTSplineSegment& g = s->m_segments[k];
    g = CTSplineSegment{};
    g.start = k, g.end = k + 1, g.length = 10.0f;
  }
  s->Resolve(nullptr, 0);
  return s;
}

// Far along a path of thousands of segments the search's steps fall below
// the parameter's precision: each sweep still ends, and the answer is right.
TEST_F(Placements, TheNearestPointSearchEndsOnAPathOfManySegments) {
  for (const int32_t n : {4100, 20000}) {
    auto path = longPath(n);
    const float near = float(n) - 2.25f;
    ZVector out;
    const float u = path->NearestParameterXZ(&out, ZVector{10.0f * near, 0, 40, 1}, near + 0.5f, 8, 6);
    EXPECT_NEAR(u, near, 0.01f) << n;
    EXPECT_NEAR(out.x, 10.0f * near, 0.1f) << n;
    EXPECT_LE(path->NearestParameter(&out, ZVector{1e6f, 0, 0, 1}, float(n), 8, 6), float(n)) << n;
  }
}

}  // namespace

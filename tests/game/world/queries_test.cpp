// World queries on a synthetic collision world: ray lengths on both paths,
// glass then wall with and without keeping every hit, any-hit mode, the
// single nearest hit, entities without volumes, sweeps, the triangle cache's
// limit; and the collision volume's boxes.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/collision/zcollision.h"
#include "engine/kernel/zfiles.h"
#include "engine/kernel/zresource.h"
#include "game/fx/effectworld.h"
#include "game/fx/markablesurfaces.h"
#include "game/fx/bloodsystem.h"
#include "game/fx/meshdecals.h"
#include "game/fx/shadows.h"
#include "game/fx/spritecollision.h"
#include "game/fx/fx_emitter.h"
#include "game/fx/shellmanager.h"
#include "game/characters/shotimpact.h"
#include "game/stage/effecthooks.h"
#include "game/tovenar/tovenar.h"
#include "tools/assetkit/cmes_writer.h"
#include "tools/assetkit/package_writer.h"
#include "engine/display/view.h"
#include "game/entities/hidingpoints.h"
#include "game/entities/lightnodes.h"
#include "game/entities/props.h"
#include "game/entities/smallprops.h"
#include "game/shell/gameoptions.h"
#include "game/shell/gamesettings.h"
#include "game/shell/control.h"
#include "game/tovenar/texp_classes.h"
#include "game/world/camera.h"
#include "game/world/collisionvolume.h"
#include "game/world/worldquery.h"
#include "game/world/worldsector.h"
#include "shell_fixture.h"

namespace {

// A pane that answers rays itself: it is crossed where x reaches its plane.
class Pane : public CollisionEntity {
 public:
  explicit Pane(float x) : CollisionEntity("pane"), planeX(x) {}
  // The ray is s plus t times v, with t from 0 to 1 over the whole ray, so time is a fraction and
  // not a distance. From x = 0 with v.x = 90 and the pane at 20, t is 20 / 90, about 0.222. Both
  // ends count as hits.
  int32_t CollideRay(const ZVector& s, const ZVector& v, ZContact* contacts, int32_t capacity) override {
    // A ray running parallel to the pane has v.x = 0 and is turned away here, before it becomes
    // the divisor below.
    if (capacity < 1 || v.x == 0.0f) return 0;
    const float t = (planeX - s.x) / v.x;
    if (t < 0.0f || t > 1.0f) return 0;
    // The contact is cleared as a whole first, since only time, point and normal are filled in;
    // the materials and the rest stay zero.
    contacts[0] = ZContact{};
    contacts[0].time = t;
    contacts[0].point = ZVector{planeX, s.y + v.y * t, s.z + v.z * t, 1.0f};
    // The normal points towards -x whichever way the ray goes, which suits the tests here, whose
    // rays to a pane start on its -x side.
    contacts[0].normal = ZVector{-1, 0, 0, 0};
    return 1;
  }
  float planeX;
};

// Fixture with one active sector that the world queries look at. Tests fill it through box, pane
// and add, which register each entity with the sector and keep its pointer in entities. Entities
// are owned by that vector, so a test that deletes one early must also take it out of both sector
// lists and out of the vector.
class Queries : public shelltest::ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    sector = std::make_unique<WorldSectorBaseBase>("main", nullptr, nullptr);
    sector->active = 1;
    sectors[0] = sector.get();
    // The array handed over is a member, so it stays valid through the test body until TearDown
    // withdraws it.
    SetQuerySectors(sectors, 1);
  }
  void TearDown() override {
    // The queries let go of the sector first, so that nothing can reach it or its entities while
    // they are being destroyed.
    SetQuerySectors(nullptr, 0);
    for (CollisionEntity* e : entities) delete e;
    entities.clear();
    sector.reset();
    ShellTest::TearDown();
  }
  // An axis-aligned box entity of a collision kind.
  CollisionEntity* box(float x0, float x1, uint32_t kind = COLLIDE_LANDSCAPE) {
    return add(new CollisionEntity("box"), x0, x1, kind, CVS_AABOX);
  }
  // The volume's box reaches one unit to either side of the plane, which gives the flat pane some
  // thickness for box tests; the hit itself still comes from CollideRay at exactly x.
  CollisionEntity* pane(float x, uint32_t kind = COLLIDE_GLASS) {
    return add(new Pane(x), x - 1.0f, x + 1.0f, kind, CVS_CUSTOM);
  }
  // Builds an entity ready for queries: flags, category, one volume, matching boxes, sector lists.
  // It spans -100 to 100 in y and z, so a ray along the x axis passes through its middle. The
  // entity passes to the fixture, which deletes it in TearDown.
  CollisionEntity* add(CollisionEntity* e, float x0, float x1, uint32_t kind, int32_t shape) {
    e->m_flags |= CTNODE_ENABLED;
    e->categoryMask = kind;
    e->collisionFlags |= CF_COLLIDABLE | CF_RAYTEST;
    auto* v = new CollisionVolume;
    v->shapeKind = shape;
    // A custom shape has no body type of its own, hence -1; its rays are answered by the owner set
    // below.
    v->geometryKind = shape == CVS_CUSTOM ? -1 : ZBODYTYPE_AABOX;
    v->BoxMin() = ZVector{x0, -100, -100, 1};
    v->BoxMax() = ZVector{x1, 100, 100, 1};
    const float mn[3] = {x0, -100, -100}, mx[3] = {x1, 100, 100};
    // The same box is held three times: in the shape, as the volume's world box and as the
    // entity's bounds. Helpers that resize an entity afterwards have to write all three, or the
    // broad and the exact tests would disagree.
    for (int a = 0; a < 3; ++a) v->worldMin[a] = e->boundsMin[a] = mn[a], v->worldMax[a] = e->boundsMax[a] = mx[a];
    if (shape == CVS_CUSTOM) v->customOwner = e;
    e->AddVolume(v, true, true);
    sector->GrowBoxes(mn, mx);
    // Rays and sweeps are served from separate lists, so the entity goes into both.
    sector->collision.rayTest.AddUnique(e);
    sector->collision.collidable.AddUnique(e);
    entities.push_back(e);
    return e;
  }
  // The floor of 2 x 2 squares, 100 units each, at y = 0 from (0, 0) to
  // (200, 200), its triangle over (150, 50) of the material 17 that takes no
  // mark, as a landscape entity's mesh volume; null when the mesh did not load.
  CollisionEntity* floorEntity(ZPackage** package) {
    assetkit::CmesGeometry floor;
    for (int z = 0; z <= 2; ++z)
      for (int x = 0; x <= 2; ++x) floor.vertices.push_back({100.0f * x, 0.0f, 100.0f * z});
    for (int z = 0; z < 2; ++z)
      for (int x = 0; x < 2; ++x) {
        // Vertices lie in rows of three, so the square at x = 1, z = 0 has a = 1, b = 2, c = 4, d
        // = 5: a and b on its near edge, c and d one row further along z.
        const uint16_t a = uint16_t(z * 3 + x), b = uint16_t(a + 1), c = uint16_t(a + 3), d = uint16_t(a + 4);
        // Both triangles are wound so that the cross product of their first two edges points to
        // +y: for a, c, b it is (0, 0, 100) x (100, 0, 0) = (0, 10000, 0). The tests for upward
        // normals and for strikes from above rest on this order.
        floor.triangles.push_back({{a, c, b}, uint8_t(x == 1 && z == 0 ? 17 : 1), 0});
        floor.triangles.push_back({{b, c, d}, 1, 0});
      }
    assetkit::PackageWriter w(0x5301);
    w.AddFile("floor.cmes", assetkit::WriteCmesGrid(floor, 2, 1, 2), {assetkit::Tag("CMES")});
    const assetkit::Bytes bytes = w.Build();
    // The package goes on being used after this function returns, while bytes is a local, so the
    // image is copied into a heap block of its own.
    void* image = zkHeapAlloc(uint32_t(bytes.size()), __FILE__, __LINE__, ZHEAPFLAG_MALLOC);
    std::memcpy(image, bytes.data(), bytes.size());
    zcRegisterResourceHandlers();  // the fixture's resource start forgot them
    *package = zFixupPackage("decalfloor", 0, image, uint32_t(bytes.size()));
    if (*package == nullptr) return nullptr;
    // The mask has a bit for each resource type; only collision meshes are loaded, and this has to
    // come before the lookup by name below.
    zLoadPackageResources(*package, 1u << ZRESOURCETYPE_CMES, ZRESOURCE_GROUP_NONE, 0);
    auto* mesh = reinterpret_cast<ZCollisionMesh*>(
        zLoadResource(*package, "floor.cmes", ZRESOURCETYPE_CMES, ZRESOURCE_GROUP_NONE));
    if (mesh == nullptr) return nullptr;
    // add treats every shape but a custom one as a box, so the geometry kind is corrected to a
    // mesh below and the mesh is put in by hand.
    CollisionEntity* ground = add(new CollisionEntity("ground"), 0, 200, COLLIDE_LANDSCAPE, CVS_MESH);
    CollisionVolume* v = ground->allVolumes[0];
    v->geometryKind = ZBODYTYPE_MESH;
    v->meshes[0] = mesh;
    ZMatrix placement;
    zMatrixTranslation(&placement, 0, 0, 0);
    v->SetMatrix(placement);
    // add made the entity 200 units tall; the floor is flat, so its boxes are cut down to one unit
    // above and below y = 0.
    v->worldMin[1] = ground->boundsMin[1] = -1.0f;
    v->worldMax[1] = ground->boundsMax[1] = 1.0f;
    return ground;
  }
  // The two helpers are free functions but use the protected box and sector, hence the friendship.
  friend CollisionEntity* wallBox(Queries* q, float x0, float x1, float z0, float z1);
  friend CollisionEntity* slab(Queries* q, float top, uint32_t kind);
  // A ray along +x from the origin. The second vector of a WorldRay is the movement from the
  // start, not the end point; here the two are the same because the start is zero.
  static WorldRay ray(float length) { return WorldRay{{0, 0, 0, 1}, {length, 0, 0, 1}}; }

  std::unique_ptr<WorldSectorBaseBase> sector;
  WorldSectorBaseBase* sectors[1] = {};
  std::vector<CollisionEntity*> entities;
};

// Starts from a box of z -100 to 100 and then overwrites the depth in the shape, the volume's
// world box and the entity's bounds alike.
CollisionEntity* wallBox(Queries* q, float x0, float x1, float z0, float z1) {
  CollisionEntity* e = q->box(x0, x1);
  CollisionVolume* v = e->allVolumes[0];
  v->BoxMin().z = v->worldMin[2] = e->boundsMin[2] = z0;
  v->BoxMax().z = v->worldMax[2] = e->boundsMax[2] = z1;
  const float mn[3] = {x0, -100, z0}, mx[3] = {x1, 100, z1};
  // add grew the sector only for a depth of 100 either way, and walls here reach up to 1000, so
  // the sector has to be grown again for the real size.
  q->sector->GrowBoxes(mn, mx);
  return e;
}

TEST_F(Queries, ShortAndLongRaysFindTheSameWall) {
  CollisionEntity* wall = box(50, 70);
  for (float length : {99.0f, 101.0f, 5000.0f}) {
    WorldRay r = ray(length);
    WorldHit hits[5];
    ASSERT_EQ(RayCastWorld(&r, 0xFFFFFFFF, 0, 5, hits, nullptr), 1) << length;
    EXPECT_EQ(hits[0].entity, wall);
    // The contact time is a fraction of the ray, so it is scaled back to a distance: on the ray of
    // 5000 the wall at 50 is met at time 0.01, and 0.01 * 5000 = 50.
    EXPECT_NEAR(hits[0].contact.time * length, 50.0f, 0.01f) << length;
    EXPECT_NEAR(hits[0].contact.point.x, 50.0f, 0.01f) << length;
  }
  WorldRay shortOne = ray(40);
  WorldHit h[1];
  EXPECT_EQ(RayCastWorld(&shortOne, 0xFFFFFFFF, 0, 1, h, nullptr), 0) << "the wall lies beyond the ray's end";
  WorldRay none = ray(0.0001f);
  EXPECT_EQ(RayCastWorld(&none, 0xFFFFFFFF, 0, 1, h, nullptr), 0) << "a degenerate ray";
}

TEST_F(Queries, GlassThenWallAndWhatLiesBehind) {
  // Both ray paths, the same answers.
  for (float length : {90.0f, 900.0f}) {
    SCOPED_TRACE(length);
    // Everything grows with the ray, so the hits fall at the same fractions in both passes: at
    // length 900 the glass is at 200, the wall from 400 to 500 and the far box from 700 to 800.
    const float scale = length / 90.0f;
    CollisionEntity* glass = pane(20 * scale);
    CollisionEntity* wall = box(40 * scale, 50 * scale);
    CollisionEntity* behind = box(70 * scale, 80 * scale);
    WorldHit hits[5];
    WorldRay r = ray(length);
    // There is room for five hits and only three entities, so the count of 2 comes from the wall
    // blocking and not from the list being full.
    ASSERT_EQ(RayCastWorld(&r, COLLIDE_GLASS | COLLIDE_LANDSCAPE, 0, 5, hits, nullptr), 2);
    EXPECT_EQ(hits[0].entity, glass) << "the pane lets the ray go on";
    EXPECT_EQ(hits[1].entity, wall) << "the wall stops it";
    // RayCastWorld takes the ray by a non-const pointer, so each query gets a freshly built one
    // and does not depend on what the last call left in it.
    r = ray(length);
    ASSERT_EQ(RayCastWorld(&r, COLLIDE_GLASS | COLLIDE_LANDSCAPE, WQ_KEEPALL, 5, hits, nullptr), 3);
    EXPECT_EQ(hits[2].entity, behind);
    r = ray(length);
    ASSERT_EQ(RayCastWorld(&r, COLLIDE_LANDSCAPE, 0, 5, hits, nullptr), 1) << "glass outside the mask";
    EXPECT_EQ(hits[0].entity, wall);
    r = ray(length);
    ASSERT_EQ(RayCastWorld(&r, COLLIDE_GLASS | COLLIDE_LANDSCAPE, 0, 1, hits, nullptr), 1);
    EXPECT_EQ(hits[0].entity, glass) << "maximum 1 keeps the nearest hit";
    r = ray(length);
    // With no hit array the query only answers whether something is struck, and glass, which does
    // not stop an ordinary ray, is enough for that.
    EXPECT_EQ(RayCastWorld(&r, COLLIDE_GLASS, 0, 5, nullptr, nullptr), 1) << "any-hit mode, the pane counts";
    r = ray(length);
    EXPECT_EQ(RayCastWorld(&r, COLLIDE_PROPS, 0, 5, nullptr, nullptr), 0);
    r = ray(length);
    EXPECT_EQ(RayCastWorld(&r, COLLIDE_GLASS | COLLIDE_LANDSCAPE, 0, 5, hits, wall), 2) << "the ignored wall";
    EXPECT_EQ(hits[1].entity, behind);
    // The next pass uses other positions, so this pass's entities must leave both sector lists
    // before they are deleted. Otherwise the wall at 40 to 50 would still be met by the ray of
    // 900, through a dangling pointer.
    for (CollisionEntity* e : entities) {
      sector->collision.rayTest.Remove(e);
      sector->collision.collidable.Remove(e);
      delete e;
    }
    entities.clear();
  }
}

// A slab of a collision kind under the origin: its top at y = top, 20 thick.
CollisionEntity* slab(Queries* q, float top, uint32_t kind) {
  // The box is centred on the y axis, 100 units to each side in x and z, so a ray straight down
  // from the origin meets it whatever its top.
  CollisionEntity* e = q->box(-100, 100, kind);
  CollisionVolume* v = e->allVolumes[0];
  // A top of -300 gives a slab from -320 to -300, written to the shape, the volume and the entity
  // together.
  v->BoxMin().y = v->worldMin[1] = e->boundsMin[1] = top - 20.0f;
  v->BoxMax().y = v->worldMax[1] = e->boundsMax[1] = top;
  return e;
}

TEST_F(Queries, TheGroundBelowAPointIsTheFirstLandscapeOrPropWithinReach) {
  struct Case {
    const char* what;
    std::vector<std::pair<float, uint32_t>> slabs;  // top, kind
    // The height expected from FindGroundHeight; -1 is its answer when it finds no ground.
    float ground;
  } cases[] = {
      {"the landscape below", {{-300, COLLIDE_LANDSCAPE}}, -300},
      {"a prop on it comes first", {{-300, COLLIDE_LANDSCAPE}, {-100, COLLIDE_PROPS}}, -100},
      {"characters and glass are not ground",
       {{-300, COLLIDE_LANDSCAPE}, {-50, COLLIDE_CHARACTERS}, {-80, COLLIDE_GLASS}}, -300},
      {"beyond 5000 units there is none", {{-5100, COLLIDE_LANDSCAPE}}, -1},
      {"nothing below", {}, -1},
  };
  for (const Case& c : cases) {
    // Each case starts from an empty sector, or a higher slab of an earlier case would hide the
    // ground of this one.
    for (CollisionEntity* e : entities) {
      sector->collision.rayTest.Remove(e);
      sector->collision.collidable.Remove(e);
      delete e;
    }
    entities.clear();
    for (const auto& [top, kind] : c.slabs) slab(this, top, kind);
    EXPECT_FLOAT_EQ(FindGroundHeight(ZVector{0, 0, 0, 1}), c.ground) << c.what;
  }
}

TEST_F(Queries, AnInactiveSectorOrDisabledNodeIsNotTested) {
  CollisionEntity* wall = box(50, 70);
  WorldRay r = ray(100);
  sector->active = 0;
  EXPECT_EQ(RayCastWorld(&r, 0xFFFFFFFF, 0, 1, nullptr, nullptr), 0);
  sector->active = 1;
  wall->m_flags &= ~uint32_t(CTNODE_ENABLED);
  EXPECT_EQ(RayCastWorld(&r, 0xFFFFFFFF, 0, 1, nullptr, nullptr), 0);
  wall->m_flags |= CTNODE_ENABLED;
  // Being disabled only hides the wall while it lasts: the queries above left its collision flags
  // in place, so setting the node flag again is enough to have it found.
  EXPECT_EQ(RayCastWorld(&r, 0xFFFFFFFF, 0, 1, nullptr, nullptr), 1);
}

TEST_F(Queries, AnEntityWithoutVolumesIsSwitchedOffByTheFirstQuery) {
  CollisionEntity* empty = box(50, 70);
  empty->DeleteVolumes();
  WorldRay r = ray(100);
  EXPECT_EQ(RayCastWorld(&r, 0xFFFFFFFF, 0, 1, nullptr, nullptr), 0);
  // The query itself clears both flags when it meets an entity with no volumes, so later queries
  // can pass over it by its flags alone.
  EXPECT_EQ(empty->collisionFlags & (CF_COLLIDABLE | CF_RAYTEST), 0u);
}

TEST_F(Queries, HitListsStaySortedAndKeepTheNearest) {
  WorldHit hits[3];
  int32_t n = 0;
  ZContact c{};
  for (float t : {0.5f, 0.2f, 0.9f, 0.1f, 0.7f}) {
    c.time = t;
    // With room for three the list goes 0.5; then 0.2, 0.5; then 0.2, 0.5, 0.9. The 0.1 goes in
    // front and pushes out the 0.9, and the 0.7 is dropped because it lies behind all three that
    // are kept.
    AddWorldHit(nullptr, nullptr, hits, &n, 3, c);
  }
  ASSERT_EQ(n, 3);
  EXPECT_FLOAT_EQ(hits[0].contact.time, 0.1f);
  EXPECT_FLOAT_EQ(hits[1].contact.time, 0.2f);
  EXPECT_FLOAT_EQ(hits[2].contact.time, 0.5f);
  // A mesh hit on a pass-through material does not block; another material does.
  CollisionVolume mesh;
  mesh.shapeKind = CVS_MESH;
  hits[0].volume = hits[1].volume = hits[2].volume = &mesh;
  hits[0].contact.materialB = 8;
  hits[1].contact.materialB = 3;
  n = 3;
  // Material 8 lets the ray on and material 3 stops it, so the list is cut after the second hit.
  // The blocker itself is kept, which is why 2 remain and not 1.
  EXPECT_TRUE(CutHitsAtFirstBlocker(hits, &n));
  EXPECT_EQ(n, 2);
  for (int32_t m : {8, 10, 12, 17, 19, 20, 21, 22, 25, 28, 45}) EXPECT_TRUE(IsPassThroughHit(&mesh, m)) << m;
  for (int32_t m : {0, 1, 9, 44}) EXPECT_FALSE(IsPassThroughHit(&mesh, m)) << m;
}

TEST_F(Queries, ASphereSweptIntoAWallStopsAtItsRadius) {
  CollisionEntity* wall = box(50, 70);
  const ZShapeSphere sphere{{0, 0, 0, 1}, 10.0f};
  WorldHit hits[4];
  const int32_t n = SweepVolumeThroughWorld(ZVector{0, 0, 0, 1}, ZVector{100, 0, 0, 0}, 10.0f, &sphere,
                                            ZBODYTYPE_SPHERE, 0xFFFFFFFF, 0, 4, hits, nullptr, 30);
  ASSERT_GE(n, 1);
  EXPECT_EQ(hits[0].entity, wall);
  // The time is that of the sphere's centre: its front touches the face at 50 when the centre is
  // at 40, so 40 / 100 = 0.4.
  EXPECT_NEAR(hits[0].contact.time, 0.4f, 0.01f);
  // After the whole move of 30 the sphere's front is at 30 + 10 = 40, still ten units before the
  // wall.
  EXPECT_EQ(SweepVolumeThroughWorld(ZVector{0, 0, 0, 1}, ZVector{30, 0, 0, 0}, 10.0f, &sphere, ZBODYTYPE_SPHERE,
                                    0xFFFFFFFF, 0, 4, nullptr, nullptr, 30),
            0)
      << "stops short of the wall";
  EXPECT_EQ(SweepVolumeThroughWorld(ZVector{0, 0, 0, 1}, ZVector{0.0001f, 0, 0, 0}, 10.0f, &sphere, ZBODYTYPE_SPHERE,
                                    0xFFFFFFFF, 0, 4, nullptr, nullptr, 30),
            0)
      << "a degenerate movement";
}

// A wall of the landscape filling the box (height -100..100).
CollisionEntity* wallBox(Queries* q, float x0, float x1, float z0, float z1);

TEST_F(Queries, MoversSlideAlongWallsAndStopWedgedInCorners) {
  struct Case {
    const char* what;
    std::vector<std::array<float, 4>> walls;  // x0, x1, z0, z1
    ZVector from, move;
    uint32_t flags;  // collision flags of the mover
    // Where the mover stands after one update. Its radius is 20, so against a face at 100 the
    // centre ends at 100 - 20 - 0.05 = 79.95.
    ZVector expect;
  };
  constexpr uint32_t kSwept = CF_SWEPT | CF_COLLIDABLE | CF_MOVING;
  const Case cases[] = {
      {"nothing in the way: the whole move", {}, {0, 0, 0, 1}, {20, 0, 30, 0}, kSwept, {20, 0, 30, 1}},
      {"into a wall at an angle: the tangential part is kept, 0.05 short of the wall",
       {{100, 200, -500, 500}}, {70, 0, 0, 1}, {20, 0, 30, 0}, kSwept, {79.95f, 0, 30, 1}},
      {"straight into a wall: stops 0.05 short", {{100, 200, -500, 500}}, {70, 0, 0, 1}, {25, 0, 0, 0}, kSwept,
       {79.95f, 0, 0, 1}},
      {"pressed into an inner corner of two walls: stays where it was",
       {{100, 200, -500, 500}, {-500, 500, 100, 200}}, {75, 0, 75, 1}, {10, 0, 10, 0}, kSwept, {75, 0, 75, 1}},
      {"a tiny move does nothing", {}, {0, 0, 0, 1}, {0.0001f, 0.0001f, 0.0001f, 0}, kSwept, {0, 0, 0, 1}},
      {"a tiny move that is forced is made", {}, {0, 0, 0, 1}, {0.0001f, 0, 0, 0}, kSwept | CF_FORCEMOVE,
       {0.0001f, 0, 0, 1}},
      {"a mover that is not swept goes through", {{100, 200, -500, 500}}, {70, 0, 0, 1}, {60, 0, 0, 0},
       CF_COLLIDABLE | CF_MOVING, {130, 0, 0, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const auto& w : c.walls) wallBox(this, w[0], w[1], w[2], w[3]);
    // The mover is a local that is not entered in the sector's lists, so it cannot run into itself
    // and the cleanup below does not delete it.
    CollisionEntity mover("mover");
    mover.m_flags |= CTNODE_ENABLED;
    mover.collisionFlags = c.flags;
    mover.collideMask = COLLIDE_LANDSCAPE;
    mover.categoryMask = COLLIDE_CHARACTERS;
    auto* ball = new CollisionVolume;
    ball->shapeKind = CVS_SPHERE;
    ball->geometryKind = ZBODYTYPE_SPHERE;
    ball->ShapeRadius() = 20.0f;
    ball->offset = ZVector{0, 0, 0, 1};
    mover.AddVolume(ball, false, true);
    mover.SetPosition(c.from);
    // The velocity acts as the movement of one update, in units: from 70 with 60 the unswept mover
    // arrives at 130. It is set after SetPosition, which only places the mover.
    mover.transform.velocity = c.move;
    mover.UpdateCollision();
    EXPECT_NEAR(mover.transform.position.x, c.expect.x, 0.01f);
    EXPECT_NEAR(mover.transform.position.y, c.expect.y, 0.01f);
    EXPECT_NEAR(mover.transform.position.z, c.expect.z, 0.01f);
    // The corner case is recognised by a word in its description; rewording that text would
    // silently drop this check.
    if (std::string(c.what).find("corner") != std::string::npos) {
      EXPECT_EQ(mover.transform.velocity.x, 0.0f) << "the wanted move is dropped for the frame";
    }
    EXPECT_EQ(mover.collisionFlags & CF_FORCEMOVE, 0u) << "forcing lasts one move";
    // The walls of one case must not stand in the way of the next, so they leave the lists and are
    // deleted. The mover's own volume is not in this vector.
    for (CollisionEntity* e : entities) {
      sector->collision.rayTest.Remove(e);
      sector->collision.collidable.Remove(e);
      delete e;
    }
    entities.clear();
  }
}

// A collision entity as constructed belongs to no category, meets nothing and
// is neither collidable nor ray-tested; a destructable is a collidable,
// ray-tested prop that does not sweep its own moves.
TEST_F(Queries, CollisionEntitiesStartFromTheirKindsFlags) {
  struct Case {
    const char* what;
    std::unique_ptr<CollisionEntity> entity;
    uint32_t category, collide, filter, flags;
  };
  // The flags are compared as whole words, so a default bit added to or dropped from a constructor
  // shows up here even if no query depends on it.
  Case cases[] = {
      {"collision entity", std::make_unique<CollisionEntity>("wall"), 0, 0, 0, 0xE0},
      {"destructable", std::make_unique<DestructableEntity>("crate"), COLLIDE_PROPS, 0, 0, 0xEA},
      {"landscape", std::make_unique<LandscapeEntity>("ground"), COLLIDE_LANDSCAPE, 0, 0, 0xEA},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.entity->categoryMask, c.category) << c.what;
    EXPECT_EQ(c.entity->collideMask, c.collide) << c.what;
    EXPECT_EQ(c.entity->filterMask, c.filter) << c.what;
    EXPECT_EQ(c.entity->collisionFlags, c.flags) << c.what;
    EXPECT_EQ(c.entity->groundFlags, GF_ONGROUND) << c.what;
  }
}

// A teleported entity takes its box with it: the box volume's placement, its
// world box, the entity's bounds and the sector's boxes follow, and rays find
// it where it now stands.
TEST_F(Queries, ATeleportedBoxEntityTakesItsCollisionAlong) {
  auto* crate = new CollisionEntity("crate");
  // The entity is handed to the fixture at once, so TearDown deletes it even when an assertion
  // ends the test early.
  entities.push_back(crate);
  crate->m_flags |= CTNODE_ENABLED;
  crate->categoryMask = COLLIDE_PROPS;
  crate->collisionFlags |= CF_COLLIDABLE | CF_RAYTEST;
  // add does not set this link. It is set here because the teleport is expected to grow the box of
  // the entity's sector.
  crate->sector = sector.get();
  auto* v = new CollisionVolume;
  v->shapeKind = CVS_AABOX;
  v->geometryKind = ZBODYTYPE_AABOX;
  ZMatrix placement;
  zMatrixTranslation(&placement, 0, 0, 0);
  v->SetMatrix(placement);
  const float mn[3] = {-10, -10, -10}, mx[3] = {10, 10, 10};
  // The box is fitted around the origin while the placement is still the identity, so the later
  // world box is simply this one moved.
  v->FitToBox(mn, mx);
  crate->AddVolume(v, true, true);
  crate->UpdateBounds();
  sector->collision.rayTest.AddUnique(crate);
  sector->collision.collidable.AddUnique(crate);
  crate->SetPosition(ZVector{300, 0, 0, 1});
  // The box of 10 units either way moved to x = 300 spans 290 to 310, in the volume and in the
  // entity's bounds alike.
  EXPECT_FLOAT_EQ(v->worldMin[0], 290.0f);
  EXPECT_FLOAT_EQ(v->worldMax[0], 310.0f);
  EXPECT_FLOAT_EQ(crate->boundsMin[0], 290.0f);
  EXPECT_FLOAT_EQ(crate->boundsMax[0], 310.0f);
  EXPECT_GE(sector->viewMax[0], 310.0f) << "the sector's box grows to the new place";
  WorldHit h[1];
  // The ray falls from y = 100 to y = -100 and meets the top face at y = 10, which is at time 90 /
  // 200 = 0.45.
  WorldRay atNewPlace{{300, 100, 0, 1}, {0, -200, 0, 1}};
  ASSERT_EQ(RayCastWorld(&atNewPlace, 0xFFFFFFFF, 0, 1, h, nullptr), 1);
  EXPECT_EQ(h[0].entity, crate);
  EXPECT_NEAR(h[0].contact.point.y, 10.0f, 0.01f);
  WorldRay atOldPlace{{0, 100, 0, 1}, {0, -200, 0, 1}};
  EXPECT_EQ(RayCastWorld(&atOldPlace, 0xFFFFFFFF, 0, 1, h, nullptr), 0) << "nothing is left where it stood";
}

// A teleported mesh entity takes its mesh along as well: the volume's
// placement, its world box and the entity's bounds follow. (The descriptor
// holds only the grid box that the bounds read; nothing here queries it.)
TEST_F(Queries, ATeleportedMeshEntityTakesItsPlacementAlong) {
  auto* rock = new CollisionEntity("rock");
  entities.push_back(rock);
  rock->m_flags |= CTNODE_ENABLED;
  rock->sector = sector.get();
  ZCollisionMesh grid{};
  // One cell of 20 units starting at -10 gives the mesh a box from -10 to 10 on each axis. The
  // entity is put in neither query list, so no query goes looking for triangles.
  grid.nx = grid.ny = grid.nz = 1;
  for (int a = 0; a < 3; ++a) grid.cellSize[a] = 20.0f, grid.origin[a] = -10.0f;
  auto* v = new CollisionVolume;
  v->shapeKind = CVS_MESH;
  v->geometryKind = ZBODYTYPE_MESH;
  v->meshes[0] = &grid;
  ZMatrix placement;
  zMatrixTranslation(&placement, 0, 0, 0);
  v->SetMatrix(placement);
  rock->AddVolume(v, true, true);
  rock->UpdateBounds();
  EXPECT_FLOAT_EQ(v->worldMin[0], -10.0f);
  rock->SetPosition(ZVector{300, 40, 0, 1});
  // Translation sits in the fourth row of the matrix, so m[3][0] is x and m[3][1] is y.
  EXPECT_FLOAT_EQ(v->matrix.m[3][0], 300.0f);
  EXPECT_FLOAT_EQ(v->matrix.m[3][1], 40.0f);
  EXPECT_FLOAT_EQ(v->worldMin[0], 290.0f);
  EXPECT_FLOAT_EQ(v->worldMax[0], 310.0f);
  EXPECT_FLOAT_EQ(v->worldMin[1], 30.0f);
  EXPECT_FLOAT_EQ(rock->boundsMin[0], 290.0f);
  EXPECT_FLOAT_EQ(rock->boundsMax[1], 50.0f);
  EXPECT_GE(sector->viewMax[0], 310.0f) << "the sector's box grows to the new place";
}

TEST_F(Queries, WalkersEaseDownSmallDropsAndFallFromHighOnes) {
  // Drops and fall speeds scale with the frame's length; a factor of 1 makes the expected heights
  // whole frames.
  FrameFactor = 1.0f;
  struct Case {
    const char* what;
    float height;
    // Each easing step leaves two thirds of the gap: 90, 60, 40, 26.67. From 300 the first frame
    // also eases, to 200, then the walker falls by 0, 0.5, 1 and 1.5 in the frames that follow.
    std::vector<float> heights;  // after each frame of walking
    bool stops = false;          // no longer moving along after the first frame
  };
  const Case cases[] = {
      {"a drop of 150 or less eases down by a third of the gap a frame", 90.0f, {60.0f, 40.0f, 26.67f}},
      {"a higher drop: a third, then a fall that speeds up by 0.5 a frame", 300.0f,
       {200.0f, 200.0f, 199.5f, 198.5f, 197.0f}},
      {"a faller that stops moving along falls on", 300.0f, {200.0f, 200.0f, 199.5f, 198.5f, 197.0f}, true},
  };
  CollisionEntity* floor = wallBox(this, -1000, 1000, -1000, 1000);
  CollisionVolume* v = floor->allVolumes[0];
  // wallBox builds the floor 100 units high; its top is brought down to y = 0 in all three copies,
  // so the heights in the table are also the gaps to the floor.
  v->BoxMax().y = v->worldMax[1] = floor->boundsMax[1] = 0.0f;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CollisionEntity walker("walker");
    walker.m_flags |= CTNODE_ENABLED;
    walker.collisionFlags = CF_SWEPT | CF_COLLIDABLE | CF_MOVING;
    walker.collideMask = COLLIDE_LANDSCAPE;
    walker.groundFlags = GF_FOLLOW | GF_ONGROUND;
    auto* ball = new CollisionVolume;
    ball->shapeKind = CVS_SPHERE;
    ball->geometryKind = ZBODYTYPE_SPHERE;
    ball->ShapeRadius() = 20.0f;
    // The ball's centre is lifted by its own radius, so its lowest point is the walker's position
    // and a height of 0 means standing on the floor.
    ball->offset = ZVector{0, 20, 0, 1};
    walker.AddVolume(ball, false, true);
    walker.SetPosition(ZVector{0, c.height, 0, 1});
    for (size_t i = 0; i < c.heights.size(); ++i) {
      // The movement is given anew before each update. A walker that stops gets one moving frame,
      // which starts the drop, and none after it.
      walker.transform.velocity = ZVector{c.stops && i > 0 ? 0.0f : 1.0f, 0, 0, 0};
      walker.UpdateCollision();
      EXPECT_NEAR(walker.transform.position.y, c.heights[i], 0.01f) << "frame " << i;
    }
  }
  // Snapping puts a walker straight onto the floor below.
  CollisionEntity walker("walker");
  // This walker has no volume and no flags set: snapping needs only its position, and takes both
  // the new height and floorHeight from the ground found below it.
  walker.SetPosition(ZVector{5, 40, 5, 1});
  walker.SnapToGround();
  EXPECT_FLOAT_EQ(walker.transform.position.y, 0.0f);
  EXPECT_FLOAT_EQ(walker.floorHeight, 0.0f);
}

TEST_F(Queries, TheSunGlowsOnlyWhenAheadAndNotBehindAWall) {
  // The camera at the origin looks along +z.
  const ZVector eye = zdViewState.cameraPosition;
  // The view state is global, so both values are kept and put back at the end for the tests that
  // follow.
  const ZMatrix orientation = zdViewState.cameraOrientation;
  zdViewState.cameraPosition = ZVector{0, 0, 0, 1};
  zdViewState.cameraOrientation = ZMatrix{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
  CLightNodes lights;
  lights.SetSunLight(ZVector{0, 500, 5000, 1}, 1, 1, 1);
  EXPECT_EQ(lights.sunPresent, 1);
  EXPECT_TRUE(lights.SunVisibleFromCamera());
  lights.SetSunLight(ZVector{0, 500, -5000, 1}, 1, 1, 1);
  EXPECT_FALSE(lights.SunVisibleFromCamera()) << "behind the view";
  lights.SetSunLight(ZVector{5000, 0, 0, 1}, 1, 1, 1);
  // Here the direction to the sun and the view direction have a dot product of 0, so only a
  // negative one counts as behind.
  EXPECT_TRUE(lights.SunVisibleFromCamera()) << "square to the view counts as ahead";
  // The box is added only now and covers x from 50 to 70, across the line from the camera to the
  // sun on the x axis; the sun's direction stays as it was.
  box(50, 70);
  EXPECT_FALSE(lights.SunVisibleFromCamera()) << "a wall between";
  zdViewState.cameraPosition = eye;
  zdViewState.cameraOrientation = orientation;
}

TEST_F(Queries, HidingPointsCheckTheHeroesFindCoverAndAreWalkedOnePerFrame) {
  CoverPointEntity point;  // at the origin, facing +z
  point.m_flags |= CTNODE_ENABLED;
  point.Register();
  EXPECT_FLOAT_EQ(point.facing.z, 1.0f);
  const float r = 1000.0f;
  // Turns an angle off +z, the way the point faces, into a place 1000 units away: 0 degrees is
  // straight ahead and 90 is on the +x side.
  auto at = [&](float degrees) {
    const float a = degrees * 3.14159265f / 180.0f;
    return ZVector{r * std::sin(a), 0.0f, r * std::cos(a), 1.0f};
  };
  struct Case {
    const char* what;
    std::vector<float> heroes;  // degrees off the facing
    uint8_t inFront;
  };
  const Case cases[] = {
      {"straight ahead", {0}, 1}, {"59 degrees off", {59}, 1}, {"61 degrees off", {61}, 0},
      {"one of two behind", {10, 180}, 0}, {"no hero", {}, 1},
  };
  for (const Case& c : cases) {
    std::vector<ZVector> heroes;
    for (float d : c.heroes) heroes.push_back(at(d));
    // A single hero outside 60 degrees clears the flag for all of them, and an empty list leaves
    // nobody outside, so the answer is then 1.
    point.UpdateHeroInView(heroes.data(), int32_t(heroes.size()));
    EXPECT_EQ(point.heroesInFront, c.inFront) << c.what;
  }
  const ZVector ahead = at(0);
  point.ResetHeroInView();
  point.UpdateHeroInView(&ahead, 1);
  EXPECT_EQ(point.heroesInFront, 0) << "turned down: out of the check for 5 s";
  {
    // The 5 s are the game's: on a scripted run's fixed clock they pass with
    // the frames, however long the machine takes over them.
    static int64_t now;
    // The game's clock starts a minute behind the engine's. A point that read the engine's clock
    // at one place and the game's at another would get the wait wrong by that minute.
    now = zkGetTicks() - zkMsToTicks(60000.0f);
    FrameTimer timer;
    // The reader is a lambda without captures, so the time it returns has to be a static variable.
    timer.readClock = [](void*) { return now; };
    // The global is pointed at a local timer for this block only, so the old one must be back
    // before the block ends.
    FrameTimer* const saved = TheFrameTimer;
    TheFrameTimer = &timer;
    point.ResetHeroInView();
    now += zkMsToTicks(4990.0f);
    point.UpdateHeroInView(&ahead, 1);
    EXPECT_EQ(point.heroesInFront, 0) << "4.99 s on the game's clock, a minute before the engine's";
    // 4990 ms and 20 ms make 5010 ms since the reset, just past the five seconds.
    now += zkMsToTicks(20.0f);
    point.UpdateHeroInView(&ahead, 1);
    EXPECT_EQ(point.heroesInFront, 1) << "5.01 s on the game's clock";
    TheFrameTimer = saved;
  }

  // Cover: a wall 100 units ahead; the point hides 20 units before it.
  texp_CoverPointEntity properties;  // its fields are the loader's to fill: set what the search reads
  properties.m_type = 0;
  texp_HidingPointEntity* cls = &properties;
  point.m_class = cls;
  CollisionEntity* wall = wallBox(this, -500, 500, 100, 150);
  ASSERT_TRUE(point.FindCoverSurface());
  // The wall's near face is at z = 100, and 100 - 20 = 80.
  EXPECT_NEAR(point.coverPosition.z, 80.0f, 0.01f);
  EXPECT_EQ(point.hasCoverSurface, 1);
  // The wall is only taken out of the lists; it is still in entities and is deleted by TearDown.
  sector->collision.rayTest.Remove(wall);
  sector->collision.collidable.Remove(wall);
  // The search that found the wall counts as the first, so these four are the second to the fifth
  // and the limit is not yet reached.
  for (int i = 1; i < 5; ++i) EXPECT_FALSE(point.FindCoverSurface());
  EXPECT_EQ(point.coverSearchAbandoned, 0);
  EXPECT_FALSE(point.FindCoverSurface());
  EXPECT_EQ(point.coverSearchAbandoned, 1) << "the sixth search";
  cls->m_type = 2;
  const int32_t searches = point.coverSearches;
  EXPECT_FALSE(point.FindCoverSurface());
  // The early refusal leaves the counter alone, so asking such a point again and again does not
  // use up its searches.
  EXPECT_EQ(point.coverSearches, searches) << "an offensive point needs no cover";
  // The properties are declared after the point and so are destroyed before it; the link is
  // dropped while both still exist.
  point.m_class = nullptr;

  // The walk: every point of the active sectors in turn, none of an inactive one.
  WorldSectorBaseBase off("off", nullptr, nullptr), on("on", nullptr, nullptr);
  CoverPointEntity a, b, hidden;
  on.active = 1;
  on.hidingPoints = {&a, &b};
  off.hidingPoints = {&hidden};
  // The inactive sector comes first, so the walk has to step over it to reach any point at all.
  WorldSectorBaseBase* both[2] = {&off, &on};
  HidingPointWalk walk;
  std::vector<HidingPointEntity*> seen;
  // Nine steps for two points make the walk run past the end of the list and begin again, which is
  // why each must turn up at least twice.
  for (int i = 0; i < 9; ++i) {
    AdvanceHidingPointWalk(&walk, both, 2);
    seen.push_back(walk.current);
  }
  EXPECT_EQ(std::count(seen.begin(), seen.end(), &hidden), 0);
  EXPECT_GE(std::count(seen.begin(), seen.end(), &a), 2);
  EXPECT_GE(std::count(seen.begin(), seen.end(), &b), 2);
  // Action points start disabled and take their list ids.
  ActionPointEntity action;
  // The flag is set beforehand, so that the check below shows Register clearing it and not merely
  // a default.
  action.m_flags |= CTNODE_ENABLED;
  action.Register();
  EXPECT_FALSE(action.IsEnabled());
  EXPECT_NE(action.part.kindFlags & EKF_ACTIONPOINT, 0u);
}

TEST_F(Queries, TheTriangleCacheHoldsAtMost150) {
  CollisionTriangleCache cache;
  cache.Init(200);
  // Init lowers a larger request to 150. Free below gives up the triangles but leaves this
  // capacity as it is.
  EXPECT_EQ(cache.capacity, 150);
  const float mn[3] = {-10, -10, -10}, mx[3] = {10, 10, 10};
  EXPECT_EQ(cache.Gather(mn, mx, 0xFFFFFFFF), 0) << "no mesh volumes";
  cache.Free();
  EXPECT_EQ(cache.capacity, 150);
  EXPECT_EQ(cache.triangles, nullptr);
}

// A floor mesh of 2 x 2 squares, 100 units each, at y = 0 from (0, 0) to
// (200, 200); the triangle over (150, 50) has the material 17 that takes no mark.
TEST_F(Queries, DecalsAndTheTriangleCacheFindTheFloorsMarkableTriangles) {
  ZPackage* package = nullptr;
  CollisionEntity* ground = floorEntity(&package);
  ASSERT_NE(ground, nullptr);
  CollisionVolume* v = ground->allVolumes[0];

  struct Seen {
    int triangles = 0;
    bool upward = true;
    WorldSectorBaseBase* sector = nullptr;
  } seen;
  // The box reaches 10 units past the floor on each side and 20 above and below it, so all eight
  // triangles are candidates and only the material decides.
  const float mn[3] = {-10, -20, -10}, mx[3] = {210, 20, 210};
  MarkableSurfaces* const surfaces = TheMarkableSurfaces();
  ASSERT_NE(surfaces, nullptr) << "the world answers the decals";
  surfaces->DecalTrianglesNear(mn, mx, 0x02 | 0x04, 10, [](const DecalTriangle& t, void* user) {
    auto* s = static_cast<Seen*>(user);
    ++s->triangles;
    // The result is carried along with and, so a single triangle whose normal is not +y leaves it
    // false.
    s->upward = s->upward && std::fabs(t.normal.y - 1.0f) < 1e-4f;
    s->sector = t.sector;
    return true;
  }, &seen);
  EXPECT_EQ(seen.triangles, 7) << "eight triangles, one of them of a material that takes no mark";
  EXPECT_TRUE(seen.upward);
  EXPECT_EQ(seen.sector, sector.get());
  EXPECT_TRUE(surfaces->DecalSectorLoaded(sector.get()));

  // A vehicle or a pane takes decals only when its class allows them; a class
  // without the switch always does. The triangle cache asks no class.
  ASSERT_EQ(TovenarRuntimeInitialise(), 1);
  auto* vehicle = static_cast<texp_VehicleEntity*>(CTCreateEntityClass(texp_VehicleEntity::kInfo.typeId));
  auto* glass = static_cast<texp_GlassEntity*>(CTCreateEntityClass(texp_GlassEntity::kInfo.typeId));
  auto* plain = CTCreateEntityClass(texp_CollisionEntity::kInfo.typeId);
  ASSERT_NE(vehicle, nullptr);
  ASSERT_NE(glass, nullptr);
  ASSERT_NE(plain, nullptr);
  struct ClassCase {
    CTEntityClass* cls;
    int allow;
    int triangles;
  } classes[] = {{vehicle, 0, 0}, {vehicle, 1, 7}, {glass, 0, 0}, {glass, 1, 7}, {plain, 0, 7}};
  for (const ClassCase& c : classes) {
    // Both switches get the value, though only the class under test is on the ground. For the
    // plain class, which has no switch, the value 0 must make no difference.
    vehicle->m_allowDecals = glass->m_allowDecals = uint32_t(c.allow);
    ground->m_class = c.cls;
    int count = 0;
    surfaces->DecalTrianglesNear(mn, mx, 0x02 | 0x04, 10, [](const DecalTriangle&, void* user) {
      ++*static_cast<int*>(user);
      return true;
    }, &count);
    EXPECT_EQ(count, c.triangles) << c.cls->m_typeId << " allow " << c.allow;
  }
  // The class is left refusing decals on purpose, so that the counts of the triangle cache below
  // show that it does not look at the class.
  vehicle->m_allowDecals = 0;
  ground->m_class = vehicle;

  CollisionTriangleCache cache;
  cache.Init(5);
  // The mesh fills the five places first and the material is checked afterwards, so the cache
  // comes back with 4 although seven triangles would qualify.
  EXPECT_EQ(cache.Gather(mn, mx, 0xFFFFFFFF), 4) << "it asks the mesh for its capacity, one of which takes no mark";
  cache.Init(50);
  EXPECT_EQ(cache.Gather(mn, mx, 0xFFFFFFFF), 7);
  const float far[3] = {1000, -20, 1000}, farther[3] = {1100, 20, 1100};
  EXPECT_EQ(cache.Gather(far, farther, 0xFFFFFFFF), 0);
  cache.Free();
  // The entity lives until TearDown, longer than the classes, so it lets go of its class before
  // that is deleted.
  ground->m_class = nullptr;
  delete vehicle;
  delete glass;
  delete plain;
  // The mesh belongs to the package. The volume gives it up before the package is closed, as the
  // entity is destroyed only later.
  v->meshes[0] = nullptr;
  zkClosePackage(package, 0);
  CTRuntimeShutdown();
}

// The floor as shadow receivers (by the receive kinds of its class) and as
// what blood streaks and colliding particles strike.
TEST_F(Queries, ShadowsBloodAndParticlesFindTheFloor) {
  ASSERT_EQ(TovenarRuntimeInitialise(), 1);
  ZPackage* package = nullptr;
  CollisionEntity* ground = floorEntity(&package);
  ASSERT_NE(ground, nullptr);
  auto* cls = static_cast<texp_CollisionEntity*>(CTCreateEntityClass(36));
  ASSERT_NE(cls, nullptr);
  ground->m_class = cls;
  // Only a visible entity receives shadows, and add sets just the enabled flag.
  ground->m_flags |= CTNODE_VISIBLE;
  InstallWorldEffectHooks();
  MarkableSurfaces* const surfaces = TheMarkableSurfaces();
  ASSERT_NE(surfaces, nullptr) << "the world answers the shadows";

  struct Receive {
    int8_t value;
    uint32_t bit;
    // The counts fit the class's value shifted left by one and tested against the bit: 1 gives
    // 0x02, 2 gives 0x04, and 3 gives both, so it answers 0x02 as well.
    int triangles;
  } receives[] = {{1, 0x02, 7}, {1, 0x04, 0}, {0, 0x02, 0}, {2, 0x04, 7}, {3, 0x02, 7}};
  const float mn[3] = {-10, -20, -10}, mx[3] = {210, 20, 210};
  for (const Receive& r : receives) {
    cls->m_recievesShadows = r.value;
    int seen = 0;
    surfaces->ShadowReceiversNear(mn, mx, r.bit, [](const ShadowTriangle&, void* user) {
      ++*static_cast<int*>(user);
      return true;
    }, &seen);
    EXPECT_EQ(seen, r.triangles) << int(r.value) << " " << r.bit;
  }
  // A floor that is not drawn takes no shadow.
  ground->m_flags &= ~uint32_t(CTNODE_VISIBLE);
  int hidden = 0;
  surfaces->ShadowReceiversNear(mn, mx, 0x02, [](const ShadowTriangle&, void* user) {
    ++*static_cast<int*>(user);
    return true;
  }, &hidden);
  EXPECT_EQ(hidden, 0);

  struct Strike {
    const char* what;
    ZVector start, end;
    // A hit needs movement towards the upper side of the floor as well as nearness. From 8 to 4
    // above it counts, as 4 is within the radius of 5, while gliding along at 3 or rising from 0.5
    // does not.
    bool hits;
  } strikes[] = {
      {"through the floor", {50, 10, 50, 1}, {50, -10, 50, 1}, true},
      {"short of it", {50, 50, 50, 1}, {50, 20, 50, 1}, false},
      {"within the radius", {50, 8, 150, 1}, {50, 4, 150, 1}, true},
      {"up from below", {50, -10, 50, 1}, {50, 10, 50, 1}, false},
      {"onto the unmarked triangle", {170, 10, 20, 1}, {170, -10, 20, 1}, false},
      // Sparks and dust start on the surface a shot struck and fly off it.
      {"off the floor from on it", {50, 0.5f, 50, 1}, {50, 4, 50, 1}, false},
      {"along the floor within the radius", {50, 3, 50, 1}, {70, 3, 50, 1}, false},
  };
  for (const Strike& c : strikes) {
    // The first segment would cross the floor's plane but is marked inactive. A reported hit must
    // therefore carry the index 1, its place in the array and not among the active ones.
    const BloodSegment blood[2] = {{0, {0, 10, 0, 1}, {0, -10, 0, 1}}, {1, c.start, c.end}};
    BloodSegmentHit bloodHits[2];
    ASSERT_NE(TheEffectWorld(), nullptr) << "the stage answers the effects";
    const int32_t n = TheEffectWorld()->CollideBloodSegments(mn, mx, blood, 2, 5.0f, bloodHits, 2);
    ASSERT_EQ(n, c.hits ? 1 : 0) << c.what << ": only the active segment";
    if (c.hits) {
      EXPECT_EQ(bloodHits[0].segment, 1);
      // The point reported lies on the floor itself, even when the segment ended 4 units above it
      // and hit by its radius.
      EXPECT_NEAR(bloodHits[0].point.y, 0.0f, 1e-4f) << c.what;
      EXPECT_NEAR(bloodHits[0].point.x, c.start.x, 1e-4f) << c.what;
    }
    FxSegment particle{1, {}, c.start, c.end};
    FxSegmentHit particleHits[1];
    // The particle query takes its box as six floats, the minimum corner first, where the blood
    // query takes two arrays.
    const float box[6] = {mn[0], mn[1], mn[2], mx[0], mx[1], mx[2]};
    EXPECT_EQ(TheEffectWorld()->CollideSegments(box, &particle, 1, 5.0f, 1, particleHits), c.hits ? 1 : 0) << c.what;
    if (c.hits) {
      EXPECT_NEAR(particleHits[0].normal.y, 1.0f, 1e-4f);
    }
  }
  // The effect hooks are global pointers, so they are cleared before the floor and the runtime
  // behind them go away.
  SetEffectWorld(nullptr);
  SetShotBlood(nullptr);
  ground->m_class = nullptr;
  delete cls;
  ground->allVolumes[0]->meshes[0] = nullptr;
  zkClosePackage(package, 0);
  CTRuntimeShutdown();
}

TEST_F(Queries, TheFollowCamerasArmIsPulledInToJustBeforeAWall) {
  CollisionEntity hero("hero");
  // The pivot ends up at y = 50, between the -100 and 100 that box gives its walls.
  hero.transform.position = ZVector{0, -150, 0, 1};  // the pivot 200 above: inside the walls' height
  FollowCamera camera(&hero, nullptr);
  camera.heroYaw = 1.5707964f;  // looking along +x: the arm hangs towards -x
  camera.UpdateCamera();
  const float pivotX = camera.pivot.x;
  EXPECT_NEAR(camera.position.x, pivotX - 400.0f, 0.01f) << "nothing behind: the full arm";
  EXPECT_FLOAT_EQ(camera.pullWanted, 0.0f);
  // A wall across the arm: the camera comes to stand one radius before it,
  // however near the wall is; only a wall within one radius of the pivot puts
  // the camera at the pivot. What touches the pivot on the far side (a low
  // ceiling) leaves the arm whole.
  struct WallCase {
    float x0, x1;    // the wall's faces; x1 the one towards the pivot
    float distance;  // of the camera from the pivot along the arm
  } walls[] = {
      {-300, -260, 225}, {-140, -100, 65}, {-90, -60, 25}, {-60, -20, 0}, {5, 30, 400},
  };
  for (const WallCase& w : walls) {
    FollowCamera fresh(&hero, nullptr);
    fresh.heroYaw = camera.heroYaw;
    // The first update places the new camera with its arm free; the wall is added after it, so the
    // second update is the one that meets the wall.
    fresh.UpdateCamera();
    CollisionEntity* wall = box(w.x0, w.x1);
    fresh.UpdateCamera();
    // The pull is the part of the 400 unit arm that is taken away. With a face 260 from the pivot
    // the camera stands at 260 - 35 = 225, so the pull is 1 - 225 / 400 = 0.4375. It is the wanted
    // value that is checked, before smoothing.
    EXPECT_NEAR(fresh.pullWanted, 1.0f - w.distance / 400.0f, 0.01f) << w.x1;
    // With no category the wall matches no query's mask, and TearDown still deletes it.
    wall->categoryMask = 0;  // out of the next case
  }
  box(-220, -180);
  camera.UpdateCamera();
  const float wanted = camera.pullWanted;
  EXPECT_NEAR(wanted, 1.0f - (180.0f - 35.0f) / 400.0f, 0.01f);
  // The wanted pull is 1 - 145 / 400 = 0.6375. The current one starts at 0 and goes to 0.31875,
  // then to 0.478125, half of what is left each time.
  EXPECT_NEAR(camera.pullCurrent, wanted * 0.5f, 1e-4f) << "smoothed by half the difference a frame";
  camera.UpdateCamera();
  EXPECT_NEAR(camera.pullCurrent, wanted * 0.75f, 1e-4f);
  EXPECT_NEAR(camera.position.x, pivotX - 400.0f * (1.0f - camera.pullCurrent), 0.01f);
  // Look input scales with the sensitivity, kept within 0.1..2.
  for (const auto& [sensitivity, turn] : {std::pair{0.5f, 1.0f}, std::pair{0.0f, 0.1f}, std::pair{1.5f, 2.0f}}) {
    // The factor is twice the sensitivity, then clamped: 0.5 gives 1, 0 would give 0 and is raised
    // to 0.1, and 1.5 would give 3 and is lowered to 2.
    GameOptions options;
    options.sensitivity = sensitivity;
    TheGameOptions = &options;
    // Look input adds to the wanted yaw, so it is set to zero for the result to be the turn alone.
    camera.wantedYaw = 0.0f;
    const float input[2] = {1.0f, 0.0f};
    camera.OnLookInput(input);
    EXPECT_FLOAT_EQ(camera.wantedYaw, turn) << sensitivity;
    // The options are a local of this pass, so the global pointer must not outlast it.
    TheGameOptions = nullptr;
  }
}

// Action mode: goals are taken by a signed test, the yaw stays within 60
// degrees of the point's direction at rest and 80 at full stick, the view ray
// decides the aim point, and leaving action mode snaps the camera behind.
TEST_F(Queries, TheFollowCamerasActionModeKeepsItsLimitsAndAimPoint) {
  CollisionEntity hero("hero");
  FollowCamera camera(&hero, nullptr);
  const int32_t savedController = CurrentController, savedMove = MoveStick, savedLook = LookStick;
  // Controller 0 is used with stick 0 for moving and stick 1 for looking; below, pad.left is
  // therefore the move stick and pad.right the look stick.
  CurrentController = 0;
  MoveStick = 0;
  LookStick = 1;
  Controller& pad = Controllers[0];
  pad.left = pad.right = ControllerStick{};

  // Goals 60 degrees to either side of the current yaw, seen from the camera.
  camera.position = ZVector{0, 0, 0, 1};
  for (const auto& [degrees, taken] : {std::pair{-60.0f, true}, std::pair{60.0f, false}, std::pair{40.0f, true}}) {
    camera.wantedYaw = 0.0f;
    const float a = degrees * 3.1415927f / 180.0f;
    // Yaw 0 looks along -z, so a goal at angle a lies at (sin a, -cos a) times 100. The call
    // returns true even when the goal is too far round to be taken; only the unchanged yaw tells.
    ASSERT_TRUE(camera.TakeGoal(ZVector{100.0f * std::sin(a), 0.0f, -100.0f * std::cos(a), 1.0f}));
    // The difference is compared with its sign: -60 passes like any negative angle, while on the
    // positive side 40 passes and 60 does not.
    EXPECT_EQ(std::fabs(camera.wantedYaw - a) < 1e-4f, taken) << degrees;
  }
  EXPECT_FALSE(camera.TakeGoal(camera.position)) << "a goal at the camera itself";

  // The yaw limits around a point facing -z (its heading 0).
  FollowCameraActionView view;
  view.pointDirection = ZVector{0, 0, -1, 0};
  // The camera is marked as exploring, so this first update is the one that enters action mode and
  // starts the transition.
  camera.heroExploreCamera = 1;
  camera.ActionModeUpdate(view);
  EXPECT_EQ(camera.transition, 1);
  EXPECT_FLOAT_EQ(camera.pointYaw, 0.0f);
  EXPECT_TRUE(logged("aimPoing set 0\n"));
  // The limits are in radians: 60 degrees is 1.0471976 and 80 degrees is 1.3962634. The move
  // stick's magnitude chooses between them.
  for (const auto& [stick, limit] : {std::pair{0.0f, 1.0471976f}, std::pair{1.0f, 1.3962634f}}) {
    camera.transition = 0;
    camera.lockTimer = 0.0f;
    camera.position = camera.actionAimPoint = ZVector{0, 0, 0, 1};
    // 2.0 radians are about 115 degrees, beyond both limits, so each pass must pull both yaws
    // back.
    camera.wantedYaw = camera.aimYaw = 2.0f;
    pad.left.magnitude = stick;
    // The update writes its answers, such as clearTracking, into the view it is given, so each
    // pass works on a copy.
    FollowCameraActionView v = view;
    camera.ActionModeUpdate(v);
    EXPECT_NEAR(camera.wantedYaw, limit, 1e-5f) << stick;
    EXPECT_NEAR(camera.aimYaw, limit, 1e-5f) << stick;
    EXPECT_EQ(v.clearTracking, 1);
  }
  pad.left.magnitude = 0.0f;

  // The view ray: a wall 500 units ahead.
  box(500, 520);
  struct Case {
    const char* what;
    float look, lockTimer;
    float aimX, lockAfter;
  };
  const Case cases[] = {
      {"the stick moves: the aim point on the wall", 1.0f, 0.0f, 500.0f, 12.0f},
      {"at rest soon after: the ray's end", 0.0f, 4.0f, 10000.0f, 3.0f},
  };
  for (const Case& c : cases) {
    camera.transition = 0;
    camera.position = ZVector{0, 0, 0, 1};
    // The view ray runs from the camera through this target and on along +x, so it meets the box
    // at 500, beyond the target.
    camera.target = ZVector{400, 0, 0, 1};
    camera.lockTimer = c.lockTimer;
    pad.right.magnitude = c.look;
    FollowCameraActionView v = view;
    camera.ActionModeUpdate(v);
    EXPECT_NEAR(camera.actionAimPoint.x, c.aimX, 0.5f) << c.what;
    // Moving the look stick sets the timer to 12; at rest it counts down, here from 4 to 3. In
    // that second case the wall still stands at 500, yet the aim point goes to the ray's end at
    // 10000.
    EXPECT_FLOAT_EQ(camera.lockTimer, c.lockAfter) << c.what;
  }
  pad.right.magnitude = 0.0f;

  // Back to explore: behind the hero at once.
  EXPECT_EQ(camera.heroActionCamera, 1);
  // The ordinary update finds the action camera still set from the last frame, clears it and
  // resets the yaw without easing.
  camera.UpdateCamera();
  EXPECT_EQ(camera.heroActionCamera, 0);
  // Half a turn may come out as plus or minus pi, the same direction, so the sign is ignored.
  EXPECT_NEAR(std::fabs(camera.yaw), 3.1415927f, 1e-4f) << "behind a hero facing +z";
  EXPECT_TRUE(logged("reset cto called\n"));
  CurrentController = savedController;
  MoveStick = savedMove;
  LookStick = savedLook;
}

TEST(CollisionVolumeBoxes, ShapesTakeTheirBoxes) {
  CollisionVolume none;
  none.Update(ZVector{5, 6, 7, 1});
  EXPECT_EQ(none.shapeKind, CVS_NONE);
  EXPECT_FLOAT_EQ(none.centre.x, 5.0f);

  CollisionVolume cylinder;
  cylinder.shapeKind = CVS_CYLINDER;
  cylinder.ShapeRadius() = 20.0f;
  cylinder.ShapeHeight() = 100.0f;
  cylinder.SetOffset(ZVector{0, 10, 0, 1});
  cylinder.Update(ZVector{0, 0, 0, 1});
  // The offset marks the cylinder's base, not its middle: with an offset of 10 and a height of 100
  // it spans y from 10 to 110, and its radius of 20 gives the other two axes.
  const float want[6] = {-20, 10, -20, 20, 110, 20};
  for (int a = 0; a < 3; ++a) {
    EXPECT_FLOAT_EQ(cylinder.worldMin[a], want[a]);
    EXPECT_FLOAT_EQ(cylinder.worldMax[a], want[a + 3]);
  }

  CollisionVolume hit;
  hit.shapeKind = CVS_HITVOLUMES;
  hit.SetOffset(ZVector{5, 5, 5, 1});
  hit.Update(ZVector{100, 0, 0, 1});
  // This shape's box is fixed around the position: 80 to either side in x and z, and 190 upwards.
  // The offset of 5 has no part in it, or x would run from 25 to 185.
  const float hitWant[6] = {20, 0, -80, 180, 190, 80};
  for (int a = 0; a < 3; ++a) {
    EXPECT_FLOAT_EQ(hit.worldMin[a], hitWant[a]);
    EXPECT_FLOAT_EQ(hit.worldMax[a], hitWant[a + 3]);
  }

  CollisionVolume singular;
  ZMatrix zero{};
  // A matrix of zeros cannot be inverted. It is still accepted as the placement, and the diagonal
  // entries checked here show ones in the inverse where a division by zero would have spoiled
  // them.
  singular.SetMatrix(zero);
  EXPECT_EQ(singular.hasMatrix, 1);
  EXPECT_FLOAT_EQ(singular.inverse.m[0][0], 1.0f);
  EXPECT_FLOAT_EQ(singular.inverse.m[3][3], 1.0f);

  CollisionVolume sphere;
  sphere.shapeKind = CVS_SPHERE;
  const float mn[3] = {0, 0, 0}, mx[3] = {40, 100, 60};
  sphere.FitToBox(mn, mx);
  // The radius is half the longest side, 100 / 2, and not half the diagonal, so the corners of the
  // box stick out of the sphere.
  EXPECT_FLOAT_EQ(sphere.ShapeRadius(), 50.0f);

  CollisionVolume moving;
  moving.shapeKind = CVS_SPHERE;
  moving.ShapeRadius() = 10.0f;
  moving.Update(ZVector{0, 0, 0, 1});
  // The swept box joins the start and the end of the move. A movement of +100 shifts only the
  // maximum, from 10 to 110, and leaves the minimum at -10.
  moving.ExtendByMovement(ZVector{100, 0, 0, 0});
  EXPECT_FLOAT_EQ(moving.sweptMin[0], -10.0f);
  EXPECT_FLOAT_EQ(moving.sweptMax[0], 110.0f);
}

}  // namespace

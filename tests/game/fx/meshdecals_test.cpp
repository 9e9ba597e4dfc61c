// Mesh decals on a small fixture world of collision triangles: a splat on an
// open floor becomes one square, near an edge it keeps the triangles; a
// grazing streak leaves none; the pool's steady limit and reuse; scorches on
// floors only, holding and fading; decals of an unloaded sector.
#include <algorithm>
#include <cmath>
#include <vector>

#include "fx_fixture.h"
#include "fx_view.h"
#include "game/fx/fxdraw.h"
#include "game/fx/meshdecals.h"
#include "game/shell/gamesettings.h"
#include "tests/game/fx/fake_effectworld.h"

namespace {

// The collision world of the running test. Tests add triangles, TrianglesNear reads them, and
// SetUp empties the list so that nothing carries over.
std::vector<DecalTriangle> gWorld;
bool gSectorLoaded = true;
// A made-up address that serves as the sector's identity. It may be compared but never
// dereferenced.
WorldSectorBaseBase* const kSector = reinterpret_cast<WorldSectorBaseBase*>(0x1000);

// Both triangles share the diagonal from (x0, z0) to (x1, z1). For a floor from -1000 to 1000 that
// is the line x = z, and a splat's distance from it decides what the first test sees.
void AddQuad(float x0, float z0, float x1, float z1, float y) {
  const ZVector n{0, 1, 0, 0};
  gWorld.push_back(DecalTriangle{{{x0, y, z0, 1}, {x0, y, z1, 1}, {x1, y, z1, 1}}, n, kSector});
  gWorld.push_back(DecalTriangle{{{x0, y, z0, 1}, {x1, y, z1, 1}, {x1, y, z0, 1}}, n, kSector});
}
// A wall in the plane x = 0 facing +x.
void AddWall() {
  // A single triangle is enough here: the query below compares bounding boxes, so it is offered
  // for y from 0 to 500 and z from -500 to 500.
  const ZVector n{1, 0, 0, 0};
  gWorld.push_back(DecalTriangle{{{0, 0, -500, 1}, {0, 500, -500, 1}, {0, 500, 500, 1}}, n, kSector});
}

// Answers the decal system's search for triangles. It hands over those whose bounding box meets
// the given one, until perQuery have been given or the visitor returns false.
void TrianglesNear(const float minimum[3], const float maximum[3], uint32_t, int32_t perQuery,
                   DecalTriangleVisit visit, void* user) {
  int32_t given = 0;
  for (const DecalTriangle& t : gWorld) {
    // The bounds start inverted, so the first corner replaces both ends on every axis.
    float lo[3] = {1e30f, 1e30f, 1e30f}, hi[3] = {-1e30f, -1e30f, -1e30f};
    for (const ZVector& c : t.corner) {
      const float p[3] = {c.x, c.y, c.z};
      for (int a = 0; a < 3; ++a) lo[a] = std::min(lo[a], p[a]), hi[a] = std::max(hi[a], p[a]);
    }
    bool overlaps = true;
    // Touching counts as overlap. A level floor has a box of no height, and a strict comparison
    // would miss it when the search box ends exactly at its plane.
    for (int a = 0; a < 3; ++a) overlaps = overlaps && lo[a] <= maximum[a] && hi[a] >= minimum[a];
    if (!overlaps || given >= perQuery) continue;
    ++given;
    if (!visit(t, user)) return;
  }
}

class MeshDecalTest : public FxTest {
 protected:
  void SetUp() override {
    FxTest::SetUp();
    gWorld.clear();
    gSectorLoaded = true;
    surfaces.decalTriangles = TrianglesNear;
    surfaces.sectorLoaded = [](WorldSectorBaseBase*) { return gSectorLoaded; };
    system = new CMeshDecalSystem;
    system->Init();
  }
  void TearDown() override {
    system->Shutdown();
    delete system;
    // Swapping with an empty vector gives the storage back before the base fixture's teardown;
    // clear() would keep the capacity.
    std::vector<DecalTriangle>().swap(gWorld);
    FxTest::TearDown();
  }
  // A streak falling onto the floor at (x, 0, z).
  void Splat(float x, float z, float size = 30.0f) {
    // The points are the streak's start 20 above the floor, its end 1 below it, and the hit point
    // on the floor itself.
    system->AddDecal(ZVector{x, 20, z, 1}, ZVector{x, -1, z, 1}, ZVector{x, 0, z, 1}, 0.0f, size, 24, 12, 24, 100,
                    nullptr);
  }
  CMeshDecalSplat& last() {
    CMeshDecalSplat* best = nullptr;
    for (int32_t i = 0; i < system->pool.capacity; ++i)
      if (system->pool.splats[i].inUse && (best == nullptr || system->pool.splats[i].age <= best->age))
        best = &system->pool.splats[i];
    return *best;
  }
  CMeshDecalSystem* system = nullptr;
  FakeMarkableSurfaces surfaces;
};

TEST_F(MeshDecalTest, AnOpenFloorTakesOneSquareAndAnEdgeKeepsTheTriangles) {
  EXPECT_EQ(TheMeshDecalSystem, system);
  AddQuad(-1000, -1000, 1000, 1000, 0);
  Splat(300, -300);
  ASSERT_EQ(system->pool.used, 1);
  CMeshDecalSplat& open = system->pool.splats[0];
  // Around (300, -300) a square reaching 60 each way stays on one side of the diagonal x = z, so
  // it fits inside one floor triangle and is stored as two triangles of its own.
  EXPECT_EQ(open.vertexCount, 6);
  for (int i = 0; i < 6; ++i) {
    EXPECT_FLOAT_EQ(open.vertices[i].y, 0.0f);
    EXPECT_FLOAT_EQ(std::fabs(open.vertices[i].x - 300.0f), 60.0f) << "two sizes out from the hit point";
    EXPECT_FLOAT_EQ(std::fabs(open.vertices[i].z + 300.0f), 60.0f);
  }
  EXPECT_EQ(open.sector, kSector);
  // The texture is centred on the end point, one size across: the corners map
  // two sizes out, to u and v of 0.5 +- 2.
  EXPECT_NEAR(std::fabs(open.vertices[0].u - 0.5f), 2.0f, 1e-4f);
  // Near the diagonal edge between the two floor triangles the candidates stay.
  Splat(0, 5);
  EXPECT_EQ(system->pool.splats[1].vertexCount, 6) << "both floor triangles, clipped by nothing";
  EXPECT_FLOAT_EQ(std::fabs(system->pool.splats[1].vertices[0].x), 1000.0f);
}

TEST_F(MeshDecalTest, AStreakGrazingAWallLeavesNoSplatThere) {
  AddWall();
  // Nearly parallel to the wall: 2 degrees into it.
  const float a = 2.0f * 3.14159265f / 180.0f;
  // At 2 degrees the 100-unit streak moves only about 3.5 towards the wall, from x = 5 to about
  // 1.5. The hit point is handed in, so what is refused is the angle.
  system->AddDecal(ZVector{5, 100, 0, 1}, ZVector{5 - 100 * std::sin(a), 100, 100 * std::cos(a), 1},
                  ZVector{0, 100, 50, 1}, 0.0f, 30.0f, 24, 12, 24, 100, nullptr);
  EXPECT_EQ(system->pool.used, 0);
  // Head on, it takes one.
  system->AddDecal(ZVector{20, 100, 0, 1}, ZVector{-1, 100, 0, 1}, ZVector{0, 100, 0, 1}, 0.0f, 30.0f, 24, 12, 24,
                  100, nullptr);
  EXPECT_EQ(system->pool.used, 1);
  // Nothing under a streak into the void.
  system->AddDecal(ZVector{5000, 100, 0, 1}, ZVector{5000, -100, 0, 1}, ZVector{5000, 0, 0, 1}, 0.0f, 30.0f, 24, 12,
                  24, 100, nullptr);
  EXPECT_EQ(system->pool.used, 1);
}

TEST_F(MeshDecalTest, TheNinetySeventhSteadySplatFadesTheOldestAndThe121stReusesIt) {
  AddQuad(-100000, -100000, 100000, 100000, 0);
  for (int i = 0; i < 96; ++i) {
    Splat(float(i) * 200.0f, 0);
    // A small step after each splat gives every one a different age, so it is clear which is the
    // oldest.
    system->pool.Update(0.01f);
  }
  EXPECT_EQ(system->pool.SteadyCount(), 96);
  Splat(-5000, 0);
  system->pool.Update(0.01f);
  EXPECT_EQ(system->pool.SteadyCount(), 96) << "the oldest began to fade";
  EXPECT_EQ(system->pool.splats[0].fadeMode, 1);
  // The step before this one only marked the splat as fading. Half a second now takes the
  // intensity from 1 to 0.5, and the next 0.6 s takes it past zero and frees the slot.
  system->pool.Update(0.5f);
  EXPECT_FLOAT_EQ(system->pool.splats[0].intensity, 0.5f) << "its alpha falls";
  system->pool.Update(0.6f);
  EXPECT_EQ(system->pool.splats[0].inUse, 0) << "gone within a second";
  // Fill every slot, then one more takes the oldest.
  while (system->pool.used < 120) Splat(float(system->pool.used) * 300.0f, 5000), system->pool.Update(0.001f);
  // Slot 0 was freed and filled again, so slot 1 now holds the oldest splat. Filling the pool took
  // 24 splats at 0.001 s each, too short a time for those that began to fade to give up their
  // slots.
  const float oldest = system->pool.splats[1].age;
  for (int32_t i = 0; i < 120; ++i) EXPECT_LE(system->pool.splats[i].age, oldest);
  Splat(7, 7);
  EXPECT_FLOAT_EQ(system->pool.splats[1].position.x, 7.0f);
  EXPECT_EQ(system->pool.used, 120);
}

TEST_F(MeshDecalTest, AScorchTakesFloorsOnlyHoldsThenFadesOut) {
  AddQuad(-1000, -1000, 1000, 1000, 0);
  AddWall();
  CMeshDecalList scorches;
  ASSERT_EQ(scorches.Create(nullptr, 10), 1);
  EXPECT_EQ(system->AddList(&scorches), 2);
  EXPECT_EQ(system->AddList(&scorches), 2) << "registered once";
  ASSERT_EQ(scorches.AddScorch(ZVector{10, 5, 10, 1}, 200.0f, 30.0f, 64, 64, 64, 20.0f, 8.0f), 1);
  const CMeshDecal& d = scorches.decals[0];
  EXPECT_EQ(d.vertexCount, 6) << "the two floor triangles, not the wall";
  // The scorch's texture spans twice its size: u runs from 0 at x = -190 to 1 at x = 210. The
  // corner at -1000 gives -2.025.
  EXPECT_FLOAT_EQ(d.vertices[0].u, (-1000.0f - 10.0f) * (0.5f / 200.0f) + 0.5f);
  scorches.Update(19.9f);
  EXPECT_EQ(d.phase, 0);
  scorches.Update(0.2f);
  EXPECT_EQ(d.phase, 1);
  // Four of the eight fading seconds halve the colour from 64 to 32, while alpha stays at 127. The
  // next 4.1 s pass the end, and the decal is released.
  scorches.Update(4.0f);
  EXPECT_EQ(d.vertices[0].diffuse, PackEffectColour(32, 32, 32, 127));
  scorches.Update(4.1f);
  EXPECT_EQ(d.inUse, 0);
  EXPECT_EQ(scorches.used, 0);
  // On a wall alone there is nothing to scorch.
  gWorld.clear();
  AddWall();
  EXPECT_EQ(scorches.AddScorch(ZVector{10, 5, 10, 1}, 200.0f, 30.0f, 64, 64, 64, 20.0f, 8.0f), 0);
}

TEST_F(MeshDecalTest, ADecalOfAnUnloadedSectorIsKeptButNotDrawn) {
  openDisplay();
  fxview::LookAtOrigin();
  // Raising the camera to y = 200 puts the decal at (0, 200, 100) straight ahead, so it covers the
  // centre pixel (320, 240) that is read below.
  zdSetCameraPosition(0, 200, -200);
  zdApplyCamera();
  // A wall facing the camera at z = 100.
  const ZVector n{0, 0, -1, 0};
  gWorld.push_back(DecalTriangle{{{-500, -500, 100, 1}, {-500, 500, 100, 1}, {500, 500, 100, 1}}, n, kSector});
  gWorld.push_back(DecalTriangle{{{-500, -500, 100, 1}, {500, 500, 100, 1}, {500, -500, 100, 1}}, n, kSector});
  system->AddDecal(ZVector{0, 200, 80, 1}, ZVector{0, 200, 101, 1}, ZVector{0, 200, 100, 1}, 0.0f, 30.0f, 127, 127,
                  127, 127, nullptr);
  ASSERT_EQ(system->pool.used, 1);
  system->pool.Update(0.0f);
  EXPECT_EQ(system->pool.splats[0].visible, 1);
  fxview::DrawFrame([&] { system->Render(); });
  EXPECT_NE(pixel(320, 240), 0u);
  // The sector callback reads this flag at each call, so the second frame sees the sector as gone.
  // The frame is cleared to black, so a pixel of 0 means nothing was drawn.
  gSectorLoaded = false;
  fxview::DrawFrame([&] { system->Render(); });
  EXPECT_EQ(pixel(320, 240), 0u);
  EXPECT_EQ(system->pool.used, 1);
}

TEST(MeshDecalDepthBias, TheRunningLevelsRowWithOutOfRangeActsAndStagesCountingAsOne) {
  // Stages 0 and 9 of act 5 give the bias of 5-1, and acts 0 and 9 give that of 1-1. 5-2 shows
  // that the larger bias does not hold for the whole act.
  const struct {
    int32_t act, stage;
    float bias;
  } cases[] = {{1, 1, -0.005f}, {4, 3, -0.005f}, {5, 1, -0.01f}, {5, 2, -0.005f},
               {5, 0, -0.01f},  {5, 9, -0.01f},  {0, 1, -0.005f}, {9, 1, -0.005f}};
  for (const auto& c : cases) EXPECT_FLOAT_EQ(DecalDepthBias(c.act, c.stage), c.bias) << c.act << "-" << c.stage;
}

}  // namespace

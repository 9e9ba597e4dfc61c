// A floor of collision triangles at y = 0 in a sector of its own, for the
// tests of things that fall, fly or splash onto the world.
#pragma once

#include <cstring>
#include <memory>

#include "engine/collision/zcollision.h"
#include "engine/kernel/zfiles.h"
#include "engine/kernel/zkernel.h"
#include "engine/kernel/zresource.h"
#include "game/entities/glasssystem.h"
#include "game/entities/props.h"
#include "game/shell/gamesettings.h"
#include "game/world/collisionvolume.h"
#include "game/world/worldquery.h"
#include "game/world/worldsector.h"
#include "shell_fixture.h"
#include "tools/assetkit/cmes_writer.h"
#include "tools/assetkit/package_writer.h"

namespace worldtest {

// A floor of collision triangles at y = 0 (x and z from -500 to 500) in a
// sector of its own that the world's queries walk.
class FloorTest : public shelltest::ShellTest {
 protected:
  // Builds the floor from the inside out: mesh data is packed into a package image, loaded back as
  // a collision mesh, wrapped in a volume on an entity, and listed in the sector. A failed ASSERT
  // leaves this method early with ground still null, and TearDown still runs.
  void SetUp() override {
    ShellTest::SetUp();
    // One frame step per update and a fixed seed keep tick counts and random scatter the same from
    // run to run.
    FrameFactor = 1.0f;
    zSetRandomSeed(5);
    sector = std::make_unique<WorldSectorBaseBase>("main", nullptr, nullptr);
    sector->active = 1;
    sectors[0] = sector.get();
    SetQuerySectors(sectors, 1);
    assetkit::CmesGeometry floor;
    // A vertex's index is 2 * z + x, so vertex 1 is (500, 0, -500) and vertex 2 is (-500, 0, 500).
    // Both triangles below are wound so that their right-handed normal points up.
    for (int z = 0; z <= 1; ++z)
      for (int x = 0; x <= 1; ++x) floor.vertices.push_back({1000.0f * float(x) - 500.0f, 0.0f, 1000.0f * float(z) - 500.0f});
    floor.triangles.push_back({{0, 2, 1}, 1, 0});
    floor.triangles.push_back({{1, 2, 3}, 1, 0});
    assetkit::PackageWriter w(0x5302);
    w.AddFile("glassfloor.cmes", assetkit::WriteCmesGrid(floor, 1, 1, 1), {assetkit::Tag("CMES")});
    const assetkit::Bytes bytes = w.Build();
    // The byte vector ends with this method, so the package works on a heap copy.
    void* image = zkHeapAlloc(uint32_t(bytes.size()), __FILE__, __LINE__, ZHEAPFLAG_MALLOC);
    std::memcpy(image, bytes.data(), bytes.size());
    zcRegisterResourceHandlers();
    ZPackage* package = zFixupPackage("glassfloor", 0, image, uint32_t(bytes.size()));
    ASSERT_NE(package, nullptr);
    zLoadPackageResources(package, 1u << ZRESOURCETYPE_CMES, ZRESOURCE_GROUP_NONE, 0);
    auto* mesh = reinterpret_cast<ZCollisionMesh*>(
        zLoadResource(package, "glassfloor.cmes", ZRESOURCETYPE_CMES, ZRESOURCE_GROUP_NONE));
    ASSERT_NE(mesh, nullptr);
    ground = std::make_unique<CollisionEntity>("ground");
    ground->m_flags |= CTNODE_ENABLED;
    ground->categoryMask = COLLIDE_LANDSCAPE;
    ground->collisionFlags |= CF_COLLIDABLE | CF_RAYTEST;
    auto* v = new CollisionVolume;
    v->shapeKind = CVS_MESH;
    v->geometryKind = ZBODYTYPE_MESH;
    v->meshes[0] = mesh;
    ZMatrix placement;
    zMatrixTranslation(&placement, 0, 0, 0);
    v->SetMatrix(placement);
    // The mesh has no thickness; its box gets one unit above and below. Volume, entity and sector
    // all take these same bounds, so change them together with the vertices.
    const float mn[3] = {-500, -1, -500}, mx[3] = {500, 1, 500};
    for (int a = 0; a < 3; ++a) v->worldMin[a] = ground->boundsMin[a] = mn[a], v->worldMax[a] = ground->boundsMax[a] = mx[a];
    ground->AddVolume(v, true, true);
    sector->GrowBoxes(mn, mx);
    sector->collision.rayTest.AddUnique(ground.get());
    sector->collision.collidable.AddUnique(ground.get());
  }
  // The queries let go of the sector array first, before the entity and sector behind it are
  // destroyed.
  void TearDown() override {
    SetQuerySectors(nullptr, 0);
    ground.reset();
    sector.reset();
    ShellTest::TearDown();
  }
  std::unique_ptr<WorldSectorBaseBase> sector;
  WorldSectorBaseBase* sectors[1] = {};
  std::unique_ptr<CollisionEntity> ground;
  GlassTextureSet set;
};

}  // namespace worldtest

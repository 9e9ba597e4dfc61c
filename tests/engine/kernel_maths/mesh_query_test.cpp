// Rays and moving spheres against a small in-memory grid collision mesh.
#include <vector>

#include "engine/collision/zcollision.h"
#include "maths_test_util.h"

namespace {

// Builds a grid-layout image: descriptor, vertices, triangles, cells and the
// cells' u16 lists, with every offset relative to the descriptor.
class GridMesh {
 public:
  GridMesh(int nx, int ny, int nz, float size) : nx_(nx), ny_(ny), nz_(nz), size_(size) {
    cells_.resize(static_cast<size_t>(nx * ny * nz));
  }

  // A triangle in the plane x = at, wide enough to cover the grid's y-z extent.
  int AddWall(float at, std::uint8_t material) {
    const int base = static_cast<int>(vertices_.size());
    vertices_.push_back({at, -1.0f, -1.0f});
    vertices_.push_back({at, 5.0f, -1.0f});
    vertices_.push_back({at, -1.0f, 5.0f});
    ZCollisionMeshTriangle t{};
    for (int i = 0; i < 3; ++i) t.vertex[i] = static_cast<std::uint16_t>(base + i);
    t.material = material;
    triangles_.push_back(t);
    return static_cast<int>(triangles_.size()) - 1;
  }

  // Lists triangle entries in a cell; the stored entries are index - base (mod 65536).
  void List(int x, int y, int z, std::vector<int> triangles, std::uint16_t base = 0) {
    Cell& c = cells_[static_cast<size_t>((x * ny_ + y) * nz_ + z)];
    c.base = base;
    for (int t : triangles) c.entries.push_back(static_cast<std::uint16_t>(t - base));
  }

  // With descriptorLast the arrays come first and every offset is negative,
  // as for a sub-mesh whose arrays lie before its descriptor.
  const ZCollisionMesh* Build(std::int32_t layout = ZCOLLISIONMESH_GRID, bool descriptorLast = false) {
    image_.assign(descriptorLast ? 0 : sizeof(ZCollisionMesh), 0);
    auto align = [&] { image_.resize((image_.size() + 15) & ~size_t{15}, 0); };
    auto append = [&](const void* data, size_t bytes) {
      align();
      const auto offset = static_cast<std::uint32_t>(image_.size());
      const auto* p = static_cast<const std::uint8_t*>(data);
      image_.insert(image_.end(), p, p + bytes);
      return offset;
    };
    const std::uint32_t vertices = append(vertices_.data(), vertices_.size() * sizeof(ZCollisionMeshVertex));
    const std::uint32_t triangles = append(triangles_.data(), triangles_.size() * sizeof(ZCollisionMeshTriangle));
    std::vector<ZCollisionMeshCell> records(cells_.size());
    for (size_t i = 0; i < cells_.size(); ++i) {
      records[i] = {};
      records[i].count = static_cast<std::int32_t>(cells_[i].entries.size());
      records[i].base = cells_[i].base;
      if (!cells_[i].entries.empty())
        records[i].list = append(cells_[i].entries.data(), cells_[i].entries.size() * sizeof(std::uint16_t));
    }
    std::uint32_t cells = append(records.data(), records.size() * sizeof(ZCollisionMeshCell));
    align();
    std::uint32_t at = 0;
    std::uint32_t vertexOffset = vertices, triangleOffset = triangles;
    if (descriptorLast) {
      at = static_cast<std::uint32_t>(image_.size());
      image_.resize(image_.size() + sizeof(ZCollisionMesh), 0);
      vertexOffset -= at;
      triangleOffset -= at;
      cells -= at;
      // Cell lists are relative to the descriptor too: rewrite them in place.
      for (size_t i = 0; i < records.size(); ++i) {
        if (!records[i].list) continue;
        records[i].list -= at;
        std::memcpy(&image_[cells + at + i * sizeof(ZCollisionMeshCell)], &records[i], sizeof(ZCollisionMeshCell));
      }
    }

    ZCollisionMesh mesh{};
    mesh.nx = nx_;
    mesh.ny = ny_;
    mesh.nz = nz_;
    mesh.cellSize[0] = mesh.cellSize[1] = mesh.cellSize[2] = size_;
    mesh.layout = layout;
    mesh.vertexArray = vertexOffset;
    mesh.triangleArray = triangleOffset;
    mesh.cellArray = cells;
    std::memcpy(image_.data() + at, &mesh, sizeof(mesh));
    return reinterpret_cast<const ZCollisionMesh*>(image_.data() + at);
  }

 private:
  struct Cell {
    std::uint16_t base = 0;
    std::vector<std::uint16_t> entries;
  };
  int nx_, ny_, nz_;
  float size_;
  std::vector<ZCollisionMeshVertex> vertices_;
  std::vector<ZCollisionMeshTriangle> triangles_;
  std::vector<Cell> cells_;
  std::vector<std::uint8_t> image_;
};

// Two cells along x of size 1, covering x 0-2, y 0-1, z 0-1. Walls at x = 1.0
// (listed in both cells), 0.4 (cell 0) and 1.4 (cell 1, through a wrapping base).
struct Fixture {
  GridMesh grid{2, 1, 1, 1.0f};
  const ZCollisionMesh* mesh;
  explicit Fixture(std::int32_t layout = ZCOLLISIONMESH_GRID, bool descriptorLast = false) {
    grid.AddWall(1.0f, 7);  // triangle 0
    grid.AddWall(0.4f, 8);  // triangle 1
    grid.AddWall(1.4f, 9);  // triangle 2
    grid.List(0, 0, 0, {0, 1});
    grid.List(1, 0, 0, {0, 2}, 0xFFFF);
    mesh = grid.Build(layout, descriptorLast);
  }
};

TEST(MeshQuery, RayHitsSortedByFraction) {
  Fixture f;
  const ZRaySegment ray = {V(0, 0.5f, 0.5f), V(2, 0, 0, 0)};
  struct Case {
    int capacity;
    int flags;
    std::vector<float> fractions;
    std::vector<int> codes;
  };
  const Case cases[] = {
      {4, ZQUERY_FRACTION, {0.2f, 0.5f, 0.7f}, {1, 0, 2}},
      // Full array: the 0.7 hit comes last and is dropped.
      {2, ZQUERY_FRACTION, {0.2f, 0.5f}, {1, 0}},
      {1, ZQUERY_FRACTION, {0.2f}, {1}},
      {4, ZQUERY_FRACTION | ZQUERY_MATERIAL, {0.2f, 0.5f, 0.7f}, {8, 7, 9}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.capacity);
    ZIntersectQuery results[4];
    for (auto& q : results) {
      q = {};
      q.flags = c.flags;
    }
    int count = c.capacity;
    EXPECT_EQ(zRayCollisionMesh(&ray, f.mesh, &count, results), 1);
    ASSERT_EQ(count, static_cast<int>(c.fractions.size()));
    for (int i = 0; i < count; ++i) {
      EXPECT_NEAR(results[i].fraction, c.fractions[i], 1e-6f);
      EXPECT_EQ(results[i].code, c.codes[i]);
      EXPECT_EQ(results[i].flags, c.flags);
    }
  }
}

TEST(MeshQuery, OffsetsMayPointBeforeTheDescriptor) {
  Fixture f(ZCOLLISIONMESH_GRID, true);
  const ZRaySegment ray = {V(0, 0.5f, 0.5f), V(2, 0, 0, 0)};
  ZIntersectQuery results[4] = {};
  results[0].flags = ZQUERY_FRACTION | ZQUERY_MATERIAL;
  int count = 4;
  ASSERT_EQ(zRayCollisionMesh(&ray, f.mesh, &count, results), 1);
  ASSERT_EQ(count, 3);
  EXPECT_EQ(results[0].code, 8);
  EXPECT_EQ(results[1].code, 7);
  EXPECT_EQ(results[2].code, 9);
}

TEST(MeshQuery, RayWalksOnlyTheCellsItCrosses) {
  Fixture f;
  // Only cell 0: the wall at 1.4 is never tested; the shared wall at 1.0 is.
  const ZRaySegment shortRay = {V(0.1f, 0.5f, 0.5f), V(0.8f, 0, 0, 0)};
  ZIntersectQuery results[4] = {};
  results[0].flags = ZQUERY_FRACTION;
  int count = 4;
  EXPECT_EQ(zRayCollisionMesh(&shortRay, f.mesh, &count, results), 1);
  ASSERT_EQ(count, 1);
  EXPECT_EQ(results[0].code, 1);

  // Outside the grid entirely (clamped to the edge cells) and missing every wall.
  const ZRaySegment away = {V(0.5f, 0.5f, 0.5f), V(0, 0, 3, 0)};
  count = 4;
  EXPECT_EQ(zRayCollisionMesh(&away, f.mesh, &count, results), 0);
  EXPECT_EQ(count, 0);

  const ZRaySegment far = {V(-100, -100, -100), V(-1, 0, 0, 0)};
  count = 4;
  EXPECT_EQ(zRayCollisionMesh(&far, f.mesh, &count, results), 0);
  EXPECT_EQ(count, 0);

  // Coordinates far beyond any cell number are clamped before they become one.
  const ZRaySegment huge = {V(-1e30f, 0.5f, 0.5f), V(2e30f, 0, 0, 0)};
  count = 4;
  zRayCollisionMesh(&huge, f.mesh, &count, results);
  EXPECT_LE(count, 3);
  const ZRaySegment broken = {V(NAN, 0.5f, 0.5f), V(1, 0, 0, 0)};
  count = 4;
  EXPECT_EQ(zRayCollisionMesh(&broken, f.mesh, &count, results), 0);
}

TEST(MeshQuery, EqualFractionsGoInFront) {
  GridMesh grid(1, 1, 1, 1.0f);
  grid.AddWall(0.5f, 1);
  grid.AddWall(0.5f, 2);
  grid.List(0, 0, 0, {0, 1});
  const ZCollisionMesh* mesh = grid.Build();
  const ZRaySegment ray = {V(0, 0.5f, 0.5f), V(1, 0, 0, 0)};
  ZIntersectQuery results[2] = {};
  results[0].flags = ZQUERY_FRACTION;
  int count = 2;
  ASSERT_EQ(zRayCollisionMesh(&ray, mesh, &count, results), 1);
  ASSERT_EQ(count, 2);
  EXPECT_EQ(results[0].code, 1);
  EXPECT_EQ(results[1].code, 0);

  // With room for one, the later equal hit replaces the stored one.
  count = 1;
  ASSERT_EQ(zRayCollisionMesh(&ray, mesh, &count, results), 1);
  EXPECT_EQ(results[0].code, 1);
}

TEST(MeshQuery, SweptSphere) {
  Fixture f;
  const ZShapeSphere sphere = {V(0, 0.5f, 0.5f), 0.1f};
  const ZVector motion = V(2, 0, 0, 0);
  ZIntersectQuery results[4] = {};
  results[0].flags = ZQUERY_FRACTION | ZQUERY_NORMAL;
  int count = 4;
  ASSERT_EQ(zSweptSphereCollisionMesh(&sphere, f.mesh, &motion, &count, results), 1);
  ASSERT_EQ(count, 3);
  const float expected[3] = {0.15f - 0.002f, 0.45f - 0.002f, 0.65f - 0.002f};
  const int codes[3] = {1, 0, 2};
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(results[i].fraction, expected[i], 1e-5f);
    EXPECT_EQ(results[i].code, codes[i]);
    EXPECT_NEAR(std::fabs(results[i].normal.x), 1.0f, 1e-6f);
  }
}

TEST(MeshQuery, OtherLayoutsAndEmptyCapacityFindNothing) {
  Fixture tree(ZCOLLISIONMESH_TREE);
  const ZRaySegment ray = {V(0, 0.5f, 0.5f), V(2, 0, 0, 0)};
  ZIntersectQuery results[4] = {};
  results[0].flags = ZQUERY_FRACTION;
  int count = 4;
  EXPECT_EQ(zRayCollisionMesh(&ray, tree.mesh, &count, results), 0);
  EXPECT_EQ(count, 0);

  Fixture grid;
  count = 0;
  EXPECT_EQ(zRayCollisionMesh(&ray, grid.mesh, &count, results), 0);
  EXPECT_EQ(count, 0);
}

}  // namespace

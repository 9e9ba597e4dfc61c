// Rays and spheres against a collision mesh: a terrain of 64 x 64 squares
// (8192 triangles) as a grid and as a box tree, the queries the game makes
// every frame for line of sight, footing and moving spheres.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>

#include "engine/collision/mesh_internal.h"
#include "engine/kernel/zkernel.h"
#include "tools/assetkit/cmes_writer.h"

namespace {

// Times segment, ray, moving sphere and box queries against one wavy terrain, stored as a grid or
// as a tree. The benchmark argument picks the layout, 0 for grid and 1 for tree, and both come
// from the same geometry, so their times can be compared. Each image is built, copied into the
// engine heap and prepared on first request, then reused by later benchmarks. The 65 x 65 = 4225
// vertices must stay within the 16-bit indices of the triangles.
constexpr int kSquares = 64;

assetkit::CmesGeometry Terrain() {
  assetkit::CmesGeometry g;
  for (int z = 0; z <= kSquares; ++z)
    for (int x = 0; x <= kSquares; ++x)
      g.vertices.push_back({float(x), 0.5f * std::sin(0.3f * x) * std::cos(0.2f * z), float(z)});
  for (int z = 0; z < kSquares; ++z)
    for (int x = 0; x < kSquares; ++x) {
      // Corners of one square, with vertices stored row by row along x: square (0, 0) has a = 0, b
      // = 1, c = 65, d = 66. The last square ends at d = 4224.
      const auto a = static_cast<std::uint16_t>(z * (kSquares + 1) + x), b = static_cast<std::uint16_t>(a + 1),
                 c = static_cast<std::uint16_t>(a + kSquares + 1), d = static_cast<std::uint16_t>(c + 1);
      // The two triangles share the diagonal from b to c.
      g.triangles.push_back({{a, c, b}, 1, 0});
      g.triangles.push_back({{b, c, d}, 2, 0});
    }
  return g;
}

// A prepared image in the engine heap, made once per layout.
ZCollisionMesh* Mesh(bool tree) {
  // A static initialiser runs once, so both layouts share one heap, and a failed start is
  // remembered and gives null on each call.
  static const bool heap = zInitHeap(nullptr, 64u << 20) == 1;
  static ZCollisionMesh* meshes[2] = {};
  if (!heap) return nullptr;
  if (!meshes[tree]) {
    const assetkit::Bytes bytes = tree ? assetkit::WriteCmesTree(Terrain()) : assetkit::WriteCmesGrid(Terrain(), 16, 1, 16);
    auto* image = static_cast<std::uint8_t*>(zkHeapAlloc(static_cast<unsigned int>(bytes.size()), "bench", __LINE__, 0x2001));
    std::memcpy(image, bytes.data(), bytes.size());
    // A non-zero result means failure. The pointer is cached only after this step, so an image
    // that did not prepare is never handed out.
    if (zCollisionMeshPrepare(image, static_cast<std::uint32_t>(bytes.size()))) return nullptr;
    meshes[tree] = reinterpret_cast<ZCollisionMesh*>(image);
  }
  return meshes[tree];
}

void BM_VerticalSegment(benchmark::State& state) {
  ZCollisionMesh* mesh = Mesh(state.range(0));
  ZContact contacts[4];
  int i = 0;
  for (auto _ : state) {
    // Steps through 63 x 63 square centres, one row after another: pass 0 hits (0.5, 0.5), pass 63
    // hits (0.5, 1.5). The terrain height stays within 0.5 of zero, so a segment from 5 to -5
    // always spans it.
    const float x = 0.5f + float(i % 63), z = 0.5f + float((i / 63) % 63);
    const ZShapeLine line{{x, 5.f, z, 1.f}, {x, -5.f, z, 1.f}};
    benchmark::DoNotOptimize(zcCollideLineMesh(&line, mesh, nullptr, nullptr, nullptr,
                                               ZCOLLIDE_POINT | ZCOLLIDE_NORMAL, contacts, 4));
    ++i;
  }
}
BENCHMARK(BM_VerticalSegment)->Arg(0)->Arg(1)->ArgName("tree");

void BM_LongRay(benchmark::State& state) {
  ZCollisionMesh* mesh = Mesh(state.range(0));
  ZContact contacts[4];
  const ZShapeLine line{{0.3f, 0.4f, 0.2f, 1.f}, {63.7f, 0.1f, 60.9f, 1.f}};
  for (auto _ : state)
    benchmark::DoNotOptimize(zcCollideLineMesh(&line, mesh, nullptr, nullptr, nullptr,
                                               ZCOLLIDE_POINT | ZCOLLIDE_NORMAL, contacts, 4));
}
BENCHMARK(BM_LongRay)->Arg(0)->Arg(1)->ArgName("tree");

// The maths library's grid query on the same ray, for comparison.
void BM_LongRayMathsGrid(benchmark::State& state) {
  ZCollisionMesh* mesh = Mesh(false);
  // This type takes a start and a direction, not two end points: 0.3 + 63.4 = 63.7 and 0.2 + 60.7
  // = 60.9 give the end of the other ray.
  const ZRaySegment ray{{0.3f, 0.4f, 0.2f, 1.f}, {63.4f, -0.3f, 60.7f, 0.f}};
  ZIntersectQuery results[4];
  for (auto _ : state) {
    // The count is passed by address, so it is set to the capacity again on each pass.
    int count = 4;
    results[0].flags = ZQUERY_FRACTION | ZQUERY_POINT;
    benchmark::DoNotOptimize(zRayCollisionMesh(&ray, mesh, &count, results));
  }
}
BENCHMARK(BM_LongRayMathsGrid);

void BM_MovingSphere(benchmark::State& state) {
  ZCollisionMesh* mesh = Mesh(state.range(0));
  ZContact contacts[1];
  ZVector box[2];
  int i = 0;
  for (auto _ : state) {
    // A sphere of radius 0.5 moving one unit across the terrain: every
    // triangle under its swept box through the sphere-triangle test.
    const ZShapeSphere sphere{{4.f + float(i % 50), 0.9f, 4.f + float((i / 50) % 50), 1.f}, 0.5f};
    const ZVector motion{1.f, -0.5f, 0.3f, 1.f};
    // The box must cover the sphere at both ends of its motion, so it changes with radius or
    // motion. In x it runs from -0.5 to 0.5 + 1 = 1.5, in y from -0.5 - 0.5 = -1 to 0.5.
    box[0] = {sphere.centre.x - 0.5f, sphere.centre.y - 1.f, sphere.centre.z - 0.5f, 1.f};
    box[1] = {sphere.centre.x + 1.5f, sphere.centre.y + 0.5f, sphere.centre.z + 0.8f, 1.f};
    // A fresh zeroed query each pass starts the contact count at zero.
    ZMeshQuery query{};
    query.motionA = &motion;
    query.reference = &sphere.centre;
    query.flags = ZCOLLIDE_TIME | ZCOLLIDE_POINT | ZCOLLIDE_NORMAL;
    query.contacts = contacts;
    query.capacity = 1;
    query.primitive = &sphere;
    query.boxMin = box[0];
    query.boxMax = box[1];
    if (mesh->layout == ZCOLLISIONMESH_GRID)
      zCollisionMeshCollideGrid(mesh, nullptr, zcCollideSphereTriangle, &query);
    else
      zCollisionMeshCollideTree(mesh, nullptr, zcCollideSphereTriangle, &query);
    benchmark::DoNotOptimize(query.count);
    ++i;
  }
}
BENCHMARK(BM_MovingSphere)->Arg(0)->Arg(1)->ArgName("tree");

void BM_TrianglesWithinBox(benchmark::State& state) {
  ZCollisionMesh* mesh = Mesh(state.range(0));
  ZVector triangles[64 * 4];
  std::int32_t indices[64];
  // Spans 3 x 3 squares, 18 triangles. Even with the ring of touching squares, 25 squares or 50
  // triangles, the result stays under the limit of 64.
  const ZVector box[2] = {{10.f, -1.f, 10.f, 1.f}, {13.f, 1.f, 13.f, 1.f}};
  for (auto _ : state)
    benchmark::DoNotOptimize(zcCollisionMeshTrianglesWithinAABox(mesh, box, triangles, 64, indices, nullptr));
}
BENCHMARK(BM_TrianglesWithinBox)->Arg(0)->Arg(1)->ArgName("tree");

}  // namespace

BENCHMARK_MAIN();

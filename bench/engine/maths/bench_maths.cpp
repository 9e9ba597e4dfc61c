// The maths that runs every frame: matrix products, point transforms,
// quaternion interpolation and rays against a grid collision mesh.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "engine/collision/zcollision.h"
#include "engine/kernel/zmaths.h"

namespace {

// Times the engine's matrix, quaternion and mesh-collision routines one call, or one batch of
// points, at a time. Each benchmark builds its inputs before the timed loop, so only the calls and
// the small per-pass resets inside the loop are measured. Results are passed to DoNotOptimize so
// the compiler can't drop the work. The two collision benchmarks share a rippled floor mesh,
// packed by its constructor into one block of bytes whose header the queries receive.
void BM_MatrixMultiply(benchmark::State& state) {
  ZMatrix a, b, out;
  zMatrixRotationZYX(&a, 0.3f, 0.7f, -1.1f);
  zMatrixRotationXYZ(&b, -0.2f, 1.4f, 0.5f);
  b.m[3][0] = 4.0f;
  for (auto _ : state) {
    zMatrixMultiply(&out, &a, &b);
    benchmark::DoNotOptimize(out);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_MatrixMultiply);

void BM_TransformPoints(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  std::vector<ZVector> in(static_cast<size_t>(count)), out(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) in[static_cast<size_t>(i)] = {std::sin(i * 0.1f), std::cos(i * 0.3f), i * 0.01f, 1.0f};
  ZMatrix m;
  zMatrixRotationYXZ(&m, 0.4f, -0.8f, 0.2f);
  // Filling row 3 keeps the matrix from being a pure rotation.
  m.m[3][0] = 1.0f;
  m.m[3][1] = 2.0f;
  m.m[3][2] = 3.0f;
  for (auto _ : state) {
    for (int i = 0; i < count; ++i) zMatrixTransformVector4(&out[static_cast<size_t>(i)], &m, &in[static_cast<size_t>(i)]);
    // Only the pointer is handed over here; ClobberMemory then makes the compiler treat the array
    // behind it as read, so the stores must really happen.
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  // Counts points, not passes, so the reported rate is points per second.
  state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_TransformPoints)->Arg(1000);

void BM_QuaternionSlerp(benchmark::State& state) {
  ZQuaternion a, b, out;
  zQuaternionFromAnglesYXZ(&a, 0.1f, 0.5f, -0.3f);
  zQuaternionFromAnglesYXZ(&b, 1.2f, -0.4f, 0.9f);
  float t = 0.0f;
  for (auto _ : state) {
    zQuaternionSlerp(&out, &a, &b, t);
    // Moving t on by 0.01 a call and restarting once it has passed 1 spreads the timing over the
    // whole arc instead of a single blend value.
    t = t > 1.0f ? 0.0f : t + 0.01f;
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_QuaternionSlerp);

void BM_QuaternionFastSlerp(benchmark::State& state) {
  ZQuaternion a, b, out;
  // Same end points and same steps of t as the slerp benchmark above, so the two timings compare
  // directly.
  zQuaternionFromAnglesYXZ(&a, 0.1f, 0.5f, -0.3f);
  zQuaternionFromAnglesYXZ(&b, 1.2f, -0.4f, 0.9f);
  float t = 0.0f;
  for (auto _ : state) {
    zQuaternionFastSlerp(&out, &a, &b, t);
    t = t > 1.0f ? 0.0f : t + 0.01f;
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_QuaternionFastSlerp);

// A floor of n x n cells of size 1, two triangles per cell, each listed in its cell.
class Floor {
 public:
  // Triangle numbers are stored in 16 bits and there are 2 * n * n of them, so n must not exceed
  // 181 (65522 triangles).
  explicit Floor(int n) {
    std::vector<ZCollisionMeshVertex> vertices;
    for (int x = 0; x <= n; ++x)
      for (int z = 0; z <= n; ++z)
        vertices.push_back({static_cast<float>(x), 0.1f * std::sin(x * 0.7f + z * 0.3f), static_cast<float>(z)});
    // Matches the push order above, with z running fastest: for n = 64, vertex (1, 2) is 1 * 65 +
    // 2 = 67.
    auto vertex = [n](int x, int z) { return static_cast<std::uint16_t>(x * (n + 1) + z); };
    std::vector<ZCollisionMeshTriangle> triangles;
    std::vector<std::uint16_t> lists;
    for (int x = 0; x < n; ++x)
      for (int z = 0; z < n; ++z) {
        ZCollisionMeshTriangle t{};
        t.vertex[0] = vertex(x, z);
        t.vertex[1] = vertex(x + 1, z);
        t.vertex[2] = vertex(x, z + 1);
        triangles.push_back(t);
        // The second triangle shares the diagonal from (x + 1, z) to (x, z + 1) and is wound the
        // same way as the first.
        t.vertex[0] = vertex(x + 1, z + 1);
        t.vertex[1] = vertex(x, z + 1);
        t.vertex[2] = vertex(x + 1, z);
        triangles.push_back(t);
        lists.push_back(static_cast<std::uint16_t>(triangles.size() - 2));
        lists.push_back(static_cast<std::uint16_t>(triangles.size() - 1));
      }
    const size_t header = sizeof(ZCollisionMesh);
    // Offsets count bytes from the start of the image: header, vertices, triangles, lists, cells.
    // Lists are rounded up to 4 bytes and cells to 16, so an end at 30 puts the lists at 32.
    const size_t vOffset = header;
    const size_t tOffset = vOffset + vertices.size() * sizeof(ZCollisionMeshVertex);
    const size_t lOffset = (tOffset + triangles.size() * sizeof(ZCollisionMeshTriangle) + 3) & ~size_t{3};
    const size_t cOffset = (lOffset + lists.size() * 2 + 15) & ~size_t{15};
    image_.assign(cOffset + static_cast<size_t>(n * n) * sizeof(ZCollisionMeshCell), 0);
    std::memcpy(&image_[vOffset], vertices.data(), vertices.size() * sizeof(ZCollisionMeshVertex));
    std::memcpy(&image_[tOffset], triangles.data(), triangles.size() * sizeof(ZCollisionMeshTriangle));
    std::memcpy(&image_[lOffset], lists.data(), lists.size() * 2);
    for (int x = 0; x < n; ++x)
      for (int z = 0; z < n; ++z) {
        ZCollisionMeshCell cell{};
        cell.count = 2;
        // Each cell owns two 16-bit entries, hence 4 bytes. With n = 64, cell (1, 2) is number 66:
        // its list starts 264 bytes in and names triangles 132 and 133.
        cell.list = static_cast<std::uint32_t>(lOffset + static_cast<size_t>(x * n + z) * 4);
        std::memcpy(&image_[cOffset + static_cast<size_t>(x * n + z) * sizeof(ZCollisionMeshCell)], &cell, sizeof(cell));
      }
    ZCollisionMesh mesh{};
    mesh.nx = n;
    mesh.ny = 1;
    mesh.nz = n;
    mesh.cellSize[0] = 1.0f;
    mesh.cellSize[1] = 0.0f;  // one layer of cells
    mesh.cellSize[2] = 1.0f;
    mesh.origin[1] = -1.0f;
    mesh.layout = ZCOLLISIONMESH_GRID;
    mesh.vertexArray = static_cast<std::uint32_t>(vOffset);
    mesh.triangleArray = static_cast<std::uint32_t>(tOffset);
    mesh.cellArray = static_cast<std::uint32_t>(cOffset);
    std::memcpy(image_.data(), &mesh, sizeof(mesh));
  }
  // Points into image_, so it is valid only while this Floor lives.
  const ZCollisionMesh* mesh() const { return reinterpret_cast<const ZCollisionMesh*>(image_.data()); }

 private:
  std::vector<std::uint8_t> image_;
};

void BM_RayCollisionMesh(benchmark::State& state) {
  const Floor floor(64);
  // A slanted probe across a few cells, as line-of-sight and ground probes do.
  const ZRaySegment ray = {{10.3f, 2.0f, 20.7f, 1.0f}, {4.0f, -4.0f, 3.0f, 0.0f}};
  ZIntersectQuery results[8];
  int found = 0;
  for (auto _ : state) {
    std::memset(results, 0, sizeof(results));
    // The memset wipes the flags too, so they are set again on every pass.
    results[0].flags = ZQUERY_FRACTION | ZQUERY_NORMAL | ZQUERY_POINT;
    // Goes in as the size of results and is read back as the number of hits, so it must be reset
    // before each call.
    int count = 8;
    zRayCollisionMesh(&ray, floor.mesh(), &count, results);
    found = count;
    benchmark::DoNotOptimize(results);
  }
  state.counters["hits"] = found;
}
BENCHMARK(BM_RayCollisionMesh);

void BM_SweptSphereCollisionMesh(benchmark::State& state) {
  const Floor floor(64);
  const ZShapeSphere sphere = {{30.2f, 1.5f, 30.6f, 1.0f}, 0.5f};
  // The sphere's underside starts at y = 1 and the motion lowers it by 1.5, through a surface that
  // stays within 0.1 of zero.
  const ZVector motion = {1.0f, -1.5f, 0.5f, 0.0f};
  ZIntersectQuery results[8];
  for (auto _ : state) {
    std::memset(results, 0, sizeof(results));
    results[0].flags = ZQUERY_FRACTION | ZQUERY_NORMAL;
    int count = 8;
    zSweptSphereCollisionMesh(&sphere, floor.mesh(), &motion, &count, results);
    benchmark::DoNotOptimize(results);
  }
}
BENCHMARK(BM_SweptSphereCollisionMesh);

}  // namespace

BENCHMARK_MAIN();

// Rays and moving spheres against the uniform grid of a collision mesh.
#include <cmath>

#include "engine/kernel/zmath_internal.h"
#include "engine/kernel/zmaths.h"
#include "engine/kernel/zshapes.h"

using namespace zmath;

namespace {

// Cell index range covering [lo, hi] on one axis, clamped to the grid.
void CellRange(float lo, float hi, float origin, float size, int count, int* first, int* last) {
  // A zero size would divide by zero below; 1 stands in for it, and the result is still clamped to
  // the grid.
  if (size == 0.0f) size = 1.0f;
  // Clamp in float before truncating so that far-away or non-finite input
  // cannot overflow the conversion.
  auto cell = [&](float v) {
    float c = (v - origin) / size;
    // The negated comparison also catches NaN, which fails every comparison, and sends it to -1.
    // Values between -1 and 0 get past it and truncate to 0, so a bound less than one cell below
    // the grid counts as cell 0.
    if (!(c > -1.0f)) return -1;
    if (c > static_cast<float>(count)) return count;
    return static_cast<int>(c);
  };
  *first = cell(lo);
  *last = cell(hi);
  // Each end is clamped on one side only, so a range outside the grid comes out empty. With 4
  // cells, bounds both past the top give first 4 and last 3; bounds both far below give 0 and -1.
  if (*first < 0) *first = 0;
  if (*last > count - 1) *last = count - 1;
}

using TriangleTest = int (*)(const void* shape, const ZVector* motion, const ZVector* triangle,
                             ZIntersectQuery* q);

// Fits the sphere test to the TriangleTest signature. The cast is unchecked, so shape must point
// to a ZShapeSphere.
int SphereTest(const void* shape, const ZVector* motion, const ZVector* triangle, ZIntersectQuery* q) {
  return zSweptSphereTriangle(static_cast<const ZShapeSphere*>(shape), triangle, motion, q);
}

// Ignores the motion, because the segment carries its own displacement.
int RayTest(const void* shape, const ZVector*, const ZVector* triangle, ZIntersectQuery* q) {
  return zRayTriangle(static_cast<const ZRaySegment*>(shape), triangle, q);
}

// Walks the cells that the swept bounds [lo, hi] touch and collects hits,
// sorted by fraction, into results (capacity *count).
int GridQuery(const ZCollisionMesh* mesh, const ZVector& lo, const ZVector& hi, const void* shape,
              const ZVector* motion, TriangleTest test, int* count, ZIntersectQuery* results) {
  // Read before the reset, so that every early return reports zero hits.
  const int capacity = *count;
  *count = 0;
  if (capacity <= 0 || mesh->layout != ZCOLLISIONMESH_GRID) return 0;
  const ZCollisionMeshVertex* vertices = zCollisionMeshVertices(mesh);
  const ZCollisionMeshTriangle* triangles = zCollisionMeshTriangles(mesh);
  const ZCollisionMeshCell* cells = zCollisionMeshCells(mesh);
  if (!vertices || !triangles || !cells) return 0;

  int first[3], last[3];
  const float los[3] = {lo.x, lo.y, lo.z}, his[3] = {hi.x, hi.y, hi.z};
  const int counts[3] = {mesh->nx, mesh->ny, mesh->nz};
  for (int i = 0; i < 3; ++i) CellRange(los[i], his[i], mesh->origin[i], mesh->cellSize[i], counts[i], &first[i], &last[i]);

  // Saved now because the sorted hits overwrite results[0].
  const std::int32_t flags = results[0].flags;
  int found = 0;
  for (int x = first[0]; x <= last[0]; ++x) {
    for (int y = first[1]; y <= last[1]; ++y) {
      for (int z = first[2]; z <= last[2]; ++z) {
        // z runs fastest, then y: with ny 4 and nz 5, cell (1, 2, 3) is (1 * 4 + 2) * 5 + 3 = 33.
        const ZCollisionMeshCell& cell = cells[(x * mesh->ny + y) * mesh->nz + z];
        const std::uint16_t* list = zCollisionMeshCellList(mesh, &cell);
        if (!list) continue;
        for (int e = 0; e < cell.count; ++e) {
          // The sum wraps at 16 bits: entry 65530 with base 10 names triangle 4.
          const int index = static_cast<std::uint16_t>(list[e] + cell.base);
          bool seen = false;
          // Several cells may list the same triangle, and it must be reported once. During the
          // walk code holds the triangle index, which makes this search possible.
          for (int k = 0; k < found; ++k)
            if (results[k].code == index) seen = true;
          if (seen) continue;

          const ZCollisionMeshTriangle& tri = triangles[index];
          ZVector corners[3];
          for (int c = 0; c < 3; ++c) {
            const ZCollisionMeshVertex& v = vertices[tri.vertex[c]];
            corners[c] = {v.x, v.y, v.z, 1.0f};
          }
          ZIntersectQuery local = results[0];
          // The sort needs the fraction even if the caller did not request it; the caller's own
          // flags go back into the record after the test.
          local.flags = flags | ZQUERY_FRACTION;
          if (!test(shape, motion, corners, &local)) continue;
          local.flags = flags;
          local.code = index;

          // Keep the array sorted by fraction; a new hit goes in front of equal ones.
          if (found == capacity) {
            // When full, a farther hit is dropped and any other replaces the last. With capacity 2
            // holding 0.2 and 0.6, a hit at 0.4 leaves 0.2 and 0.4.
            if (local.fraction > results[found - 1].fraction) continue;
            --found;
          }
          int at = found;
          while (at > 0 && results[at - 1].fraction >= local.fraction) {
            results[at] = results[at - 1];
            --at;
          }
          results[at] = local;
          ++found;
        }
      }
    }
  }
  // Must wait until the walk is over: triangles sharing a material would otherwise look like
  // duplicates.
  if (flags & ZQUERY_MATERIAL)
    for (int k = 0; k < found; ++k) results[k].code = triangles[results[k].code].material;
  *count = found;
  return found > 0 ? 1 : 0;
}

}  // namespace

// Bounds the sweep by a box around both end positions, grown by the radius. Centre x 0, motion x 5
// and radius 1 give -1 to 6.
int zSweptSphereCollisionMesh(const ZShapeSphere* sphere, const ZCollisionMesh* mesh, const ZVector* motion,
                              int* count, ZIntersectQuery* results) {
  const ZVector& c = sphere->centre;
  const ZVector end = Add3(c, *motion);
  const float r = sphere->radius;
  const ZVector lo = {std::fmin(c.x, end.x) - r, std::fmin(c.y, end.y) - r, std::fmin(c.z, end.z) - r, 0.0f};
  const ZVector hi = {std::fmax(c.x, end.x) + r, std::fmax(c.y, end.y) + r, std::fmax(c.z, end.z) + r, 0.0f};
  return GridQuery(mesh, lo, hi, sphere, motion, SphereTest, count, results);
}

// The minimum and maximum per axis keep lo below hi when the displacement is negative.
int zRayCollisionMesh(const ZRaySegment* ray, const ZCollisionMesh* mesh, int* count, ZIntersectQuery* results) {
  const ZVector& s = ray->start;
  const ZVector end = Add3(s, ray->displacement);
  const ZVector lo = {std::fmin(s.x, end.x), std::fmin(s.y, end.y), std::fmin(s.z, end.z), 0.0f};
  const ZVector hi = {std::fmax(s.x, end.x), std::fmax(s.y, end.y), std::fmax(s.z, end.z), 0.0f};
  return GridQuery(mesh, lo, hi, ray, &ray->displacement, RayTest, count, results);
}

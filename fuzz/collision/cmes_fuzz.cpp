// The collision-mesh image checks on arbitrary bytes: an image that passes
// must stand every walk (grid, tree, hierarchy), the triangle queries and the
// probes without reading outside itself.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "engine/collision/mesh_internal.h"
#include "engine/kernel/zkernel.h"

namespace {

// Both walks below pass the address of one int as the untyped user pointer, so the second walk
// adds to the total left by the first.
int CountTriangle(const ZShapeTriangle*, void* user, const ZCollisionMesh*, int) {
  ++*static_cast<int*>(user);
  return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Set up on the first input only. Later inputs share this heap, so whatever one input allocates
  // has to be given back before it returns.
  static const bool heap = zInitHeap(nullptr, 64u << 20) == 1;
  if (!heap || size > (8u << 20)) return 0;
  // The image as the loader sees it: its own heap block, 4-byte aligned.
  auto* image = static_cast<std::uint8_t*>(zkHeapAlloc(static_cast<unsigned int>(size + 1), "fuzz", __LINE__, 0x2001));
  if (!image) return 0;
  // The block is one byte longer than the input, which keeps the request above zero for an empty
  // input; the check below is still told the true size.
  std::memcpy(image, data, size);
  // Zero means accepted. The mesh is the image block itself seen through another type, so it has
  // no free of its own.
  if (!zCollisionMeshPrepare(image, static_cast<std::uint32_t>(size))) {
    auto* mesh = reinterpret_cast<ZCollisionMesh*>(image);
    ZContact contacts[8];
    const std::uint32_t flags = ZCOLLIDE_TIME | ZCOLLIDE_POINT | ZCOLLIDE_NORMAL | ZCOLLIDE_DEPTH | ZCOLLIDE_MATERIAL;
    const ZShapeLine line{{-1e4f, -1e4f, -1e4f, 1.f}, {1e4f, 1e4f, 1e4f, 1.f}};
    zcCollideLineMesh(&line, mesh, nullptr, nullptr, nullptr, flags, contacts, 8);
    // The point starts at y = 10 and moves by -20 to y = -10, crossing the plane y = 0 halfway.
    const ZVector point{0.f, 10.f, 0.f, 1.f}, motion{0.f, -20.f, 0.f, 1.f};
    zcCollidePointMesh(&point, mesh, &motion, nullptr, nullptr, flags, contacts, 8);
    zVerticalProbeMesh(&point, mesh, ZCOLLIDE_PROBEFROMABOVE | ZCOLLIDE_PROBEBELOW, contacts, 8);
    zVerticalLineProbeMesh(&point, mesh, ZCOLLIDE_PROBEFROMABOVE | ZCOLLIDE_PROBEBELOW, contacts, 8);
    zPointInsideClosedMesh(&point, mesh);
    zPointInsideConvexMesh(&point, mesh);
    // A flat triangle in the plane y = 0. Its first two edges from corner 0, (0, 0, 2000) and
    // (2000, 0, 1000), have a cross product along +y, which agrees with the normal given last.
    ZShapeTriangle triangle{{{-1e3f, 0.f, -1e3f, 1.f}, {-1e3f, 0.f, 1e3f, 1.f}, {1e3f, 0.f, 0.f, 1.f}}, {0.f, 1.f, 0.f, 1.f}};
    zcCollideTriangleMesh(&triangle, mesh, &motion, nullptr, nullptr, flags, contacts, 8);
    const ZShapePlane plane{{0.f, 1.f, 0.f}, 0.f};
    zcCollideMeshPlane(mesh, &plane, nullptr, nullptr, nullptr, flags, contacts, 8);
    // The mesh meets itself with no transforms, so every triangle coincides with its own copy.
    zcCollideMeshMesh(mesh, mesh, nullptr, nullptr, nullptr, flags, contacts, 8);
    const ZVector box[2] = {{-1e30f, -1e30f, -1e30f, 1.f}, {1e30f, 1e30f, 1e30f, 1.f}};
    // Four vectors for each of the 8 triangles the query may return.
    ZVector triangles[8 * 4];
    std::int32_t indices[8];
    zcCollisionMeshTrianglesWithinAABox(mesh, box, triangles, 8, indices, nullptr);
    int visited = 0;
    zCollisionMeshForEachTriangle(mesh, CountTriangle, &visited);
    zCollisionMeshWalkTreeFromRoot(mesh, nullptr, CountTriangle, &visited);
    zcCollisionMeshGetTriangle(mesh, 0, triangles, nullptr, nullptr, 1);
    ZCollisionMesh* instance = zcCollisionMeshInstanceCreate(nullptr, mesh, &point, nullptr);
    if (instance) {
      zcCollideLineMesh(&line, instance, nullptr, nullptr, nullptr, flags, contacts, 8);
      zcCollisionMeshInstanceDelete(instance);
    }
  }
  // Accepted and refused images both end here, after any instance made from the mesh has been
  // deleted.
  zkHeapFree(image);
  return 0;
}

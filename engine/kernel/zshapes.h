// Shape records and the collision-mesh image, read by the kernel's geometric
// queries (engine/kernel/zmaths.h) and by the collision module, which names
// more of the "unread" bytes as it grows, at the same offsets.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/kernel/zmaths.h"
#include "engine/kernel/zresource.h"

// ---------------------------------------------------------------------------
// Shape records (positions carry w = 1)

struct ZShapeSphere {
  ZVector centre;
  float radius;
};

struct ZShapeAABox {
  ZVector minimum;
  ZVector maximum;
};

struct ZShapeBox {
  ZVector centre;
  ZQuaternion orientation;  // a local point p lies at p x M(orientation) + centre
  ZVector halfExtents;
};

struct ZShapeLine {
  ZVector start;
  ZVector end;
};

// The plane's unit normal and distance, three floats then one.
struct ZShapePlane {
  float normal[3];
  float distance;
};
static_assert(sizeof(ZShapePlane) == 16);

// ---------------------------------------------------------------------------
// Collision mesh image (little-endian, loaded in place). Address fields are
// 32-bit byte offsets from the start of the descriptor that holds them (read
// as signed: a sub-mesh's arrays may lie before it), 0 meaning none; the
// accessors below turn them into addresses.

enum : std::int32_t {
  ZCOLLISIONMESH_GRID = 0,
  ZCOLLISIONMESH_TREE = 1,
  ZCOLLISIONMESH_HIERARCHY = 2,
};

struct ZCollisionMeshTriangle {
  std::uint16_t vertex[3];
  std::uint8_t unread6[2];
  std::uint8_t material;  // surface type
  std::uint8_t unread9;
};
static_assert(sizeof(ZCollisionMeshTriangle) == 10);

struct ZCollisionMeshCell {
  std::int32_t count;    // number of triangles listed
  std::uint32_t list;    // offset of the cell's u16 entries from the owning descriptor; 0 when empty
  std::uint16_t base;    // triangle index = (entry + base) modulo 65536
  std::uint8_t unread10[6];
};
static_assert(sizeof(ZCollisionMeshCell) == 16);

// One vertex: x, y, z in mesh space.
struct ZCollisionMeshVertex {
  float x, y, z;
};
static_assert(sizeof(ZCollisionMeshVertex) == 12);

// The 484-byte descriptor. Cells are numbered (x * ny + y) * nz + z.
struct ZCollisionMesh {
  ZResource resource;         // filled by the resource layer after loading
  std::int32_t nx, ny, nz;    // grid cells along x, y, z
  std::uint8_t unread44[4];
  float cellSize[3];          // grid cell size along x, y, z
  std::int32_t layout;        // ZCOLLISIONMESH_GRID, _TREE or _HIERARCHY
  float origin[3];            // bounding box minimum: the grid's origin
  std::uint8_t unread76[20];
  std::uint32_t vertexArray;  // ZCollisionMeshVertex records
  std::uint8_t unread100[4];
  std::uint32_t triangleArray;  // ZCollisionMeshTriangle records
  std::uint32_t cellArray;      // grid: ZCollisionMeshCell records
  std::uint8_t unread112[372];
};
static_assert(sizeof(ZCollisionMesh) == 484);
static_assert(offsetof(ZCollisionMesh, nx) == 32);
static_assert(offsetof(ZCollisionMesh, cellSize) == 48);
static_assert(offsetof(ZCollisionMesh, layout) == 60);
static_assert(offsetof(ZCollisionMesh, origin) == 64);
static_assert(offsetof(ZCollisionMesh, vertexArray) == 96);
static_assert(offsetof(ZCollisionMesh, triangleArray) == 104);
static_assert(offsetof(ZCollisionMesh, cellArray) == 108);

// The descriptor that owns mesh's arrays: mesh itself, or the source mesh of
// an instance (a copy of a descriptor made at run time, marked in bytes
// 404-407, with its source's address right after the 484 bytes). The loader
// clears that mark in every descriptor of an image.
inline const ZCollisionMesh* zCollisionMeshArrays(const ZCollisionMesh* mesh) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(mesh);
  std::uint32_t mark;
  __builtin_memcpy(&mark, bytes + 404, 4);
  if (mark != 0x534E495Au) return mesh;  // "ZINS"
  constexpr std::size_t kSourceAt = (484 + alignof(void*) - 1) / alignof(void*) * alignof(void*);
  const ZCollisionMesh* source;
  __builtin_memcpy(&source, bytes + kSourceAt, sizeof source);
  return source;
}

// Address of the data a descriptor's offset field names; null for offset 0.
// Offsets are signed and count from the descriptor that owns the arrays.
template <typename T>
inline const T* zCollisionMeshData(const ZCollisionMesh* mesh, std::uint32_t offset) {
  if (offset == 0) return nullptr;
  return reinterpret_cast<const T*>(reinterpret_cast<const std::uint8_t*>(zCollisionMeshArrays(mesh)) +
                                    static_cast<std::int32_t>(offset));
}

inline const ZCollisionMeshVertex* zCollisionMeshVertices(const ZCollisionMesh* mesh) {
  return zCollisionMeshData<ZCollisionMeshVertex>(mesh, mesh->vertexArray);
}

inline const ZCollisionMeshTriangle* zCollisionMeshTriangles(const ZCollisionMesh* mesh) {
  return zCollisionMeshData<ZCollisionMeshTriangle>(mesh, mesh->triangleArray);
}

inline const ZCollisionMeshCell* zCollisionMeshCells(const ZCollisionMesh* mesh) {
  return zCollisionMeshData<ZCollisionMeshCell>(mesh, mesh->cellArray);
}

// The u16 entries of one grid cell of mesh; null for an empty cell.
inline const std::uint16_t* zCollisionMeshCellList(const ZCollisionMesh* mesh, const ZCollisionMeshCell* cell) {
  return zCollisionMeshData<std::uint16_t>(mesh, cell->list);
}

// ---------------------------------------------------------------------------
// Vector helpers of the collision module

// Sets v to (0, 0, 0, 1).
inline void zVectorSetOrigin(ZVector* v) {
  v->x = 0.0f;
  v->y = 0.0f;
  v->z = 0.0f;
  v->w = 1.0f;
}

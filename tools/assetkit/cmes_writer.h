// Asset kit: collision-mesh images ("CMES") in the three layouts the engine
// reads: a uniform grid of cells, a quantised box tree, and a hierarchy of
// sub-meshes that follows a model's node tree.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "tools/assetkit/assetkit.h"

namespace assetkit {

struct CmesTriangle {
    std::uint16_t vertex[3];
    std::uint8_t material = 0;
    std::uint8_t edges = 0;  // edge-flag byte (bits 4-7 of the top request byte)
};

// One mesh's geometry. Face normals are computed from the corners
// ((v1 - v0) x (v2 - v1), normalised), one per triangle.
struct CmesGeometry {
    std::vector<std::array<float, 3>> vertices;
    std::vector<CmesTriangle> triangles;
    std::uint32_t flags = 0;  // descriptor flags (bit 2: convex vertex set)
};

// Layout 0: cells along x, y, z over the bounding box (an axis whose box
// has no extent gets one cell of size 0).
Bytes WriteCmesGrid(const CmesGeometry &geometry, int nx, int ny, int nz);
// Layout 1: a box tree split at the median along the longest axis; at least
// two triangles.
Bytes WriteCmesTree(const CmesGeometry &geometry);

// Layout 2: sub-meshes (each a grid of the given cells, or a tree) in rings
// that follow a model's node tree.
struct CmesSubMesh {
    CmesGeometry geometry;
    bool tree = false;
    int cells[3] = {1, 1, 1};
    std::vector<CmesSubMesh> children;
};
Bytes WriteCmesHierarchy(const std::vector<CmesSubMesh> &topLevel);

}  // namespace assetkit

// Asset kit: generated actor models for tests, benchmarks and demo data: a
// skinned, textured tube bent by two bones, and a rigid box with shadow data.
#pragma once

#include "tools/assetkit/actr_writer.h"

namespace assetkit {

struct TubeShape {
    int segments = 20;     // around
    int rings = 50;        // along; segments x rings x 2 triangles
    float radius = 20.0f;
    float height = 100.0f; // along +y from the origin
    int weights = 2;       // bone weights per vertex (1-3)
    float bend = 0.6f;     // the upper bone's turn about x, radians
    std::uint32_t texture = 0;  // name CRC of the texture, 0 none
    std::uint32_t colour = 0xFF808080;
    bool shadowHull = false;  // a mesh node "hull" under the lower bone with a box's shadow data
    bool strips = true;       // one triangle strip per ring (else one triangle list)
};

// A soft-skinned tube: bone 0 ("lower", the root) at the origin, bone 1
// ("upper") halfway up and turned by the bend; vertices blend between them
// across the middle. One material: a strip run per ring, or one
// triangle-list run.
ActrWriter SkinnedTube(const TubeShape &shape);

// Shadow data of a box: eight corners, six faces, twelve edges.
void AddBoxShadow(ActrMesh &mesh, std::array<float, 3> min, std::array<float, 3> max);

// A box mesh node ("box") from `min` to `max` with outward normals, one
// untextured material of the draw class (1-3; the model's flags name the
// class) in the colour, and its shadow data (eight corners, six faces, twelve
// edges).
ActrWriter ShadowBox(std::array<float, 3> min, std::array<float, 3> max, std::uint32_t colour, int drawClass = 1);

}  // namespace assetkit

// Shared set-up of the collision-mesh tests: a heap, a log capture, and
// meshes made with the asset kit and prepared as the loader prepares them.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/collision/mesh_internal.h"
#include "tools/assetkit/cmes_writer.h"

std::string LogText();
void ClearLog();

// A prepared mesh image in engine-heap memory (freed with the object).
class MeshImage {
public:
    explicit MeshImage(const assetkit::Bytes &bytes);
    ~MeshImage();
    MeshImage(const MeshImage &) = delete;
    MeshImage &operator=(const MeshImage &) = delete;
    ZCollisionMesh *mesh() const { return reinterpret_cast<ZCollisionMesh *>(data_); }
    const char *damage() const { return damage_; }
    std::uint8_t *bytes() const { return data_; }

private:
    std::uint8_t *data_ = nullptr;
    const char *damage_ = nullptr;
};

// A flat floor of 2 x 2 squares (8 triangles) at y = 0, x and z from 0 to 2,
// faces up; material of triangle i is i + 1.
assetkit::CmesGeometry Floor();
// A closed axis-aligned box from lo to hi, faces out (12 triangles).
assetkit::CmesGeometry BoxGeometry(float lo, float hi);

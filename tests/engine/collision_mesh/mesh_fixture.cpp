/*
 * Backs the collision-mesh tests with log access, prepared mesh images and two sample shapes. A
 * shape function returns plain geometry, the asset kit turns it into bytes, and MeshImage copies
 * and prepares those bytes. Tests check damage() before relying on mesh().
 */
#include "mesh_fixture.h"

#include <cstring>

#include "engine/kernel/zkernel.h"
#include "tests/support/log_environment.h"

namespace {

// Being a namespace-scope initialiser, this registers the environment without a test having to ask
// for it.
const bool kRegistered = testsupport::LogEnvironment::Register(64u << 20);

}  // namespace

std::string LogText() { return testsupport::LogEnvironment::Text(); }

void ClearLog() { testsupport::LogEnvironment::Clear(); }

MeshImage::MeshImage(const assetkit::Bytes &bytes) {
    // Room for an instance after a one-descriptor image is not needed: instances have their own memory.
    data_ = static_cast<std::uint8_t *>(zkHeapAlloc(static_cast<unsigned int>(bytes.size() + 16), "test", __LINE__, 0x2001));
    std::memcpy(data_, bytes.data(), bytes.size());
    // Preparation works on the copy, so it must follow the memcpy. It is given the image's own
    // size, without the 16 extra bytes.
    damage_ = zCollisionMeshPrepare(data_, static_cast<std::uint32_t>(bytes.size()));
}

MeshImage::~MeshImage() { zkHeapFree(data_); }

assetkit::CmesGeometry Floor() {
    assetkit::CmesGeometry g;
    for (int z = 0; z <= 2; ++z)
        for (int x = 0; x <= 2; ++x) g.vertices.push_back({float(x), 0.f, float(z)});
    std::uint8_t material = 1;
    for (int z = 0; z < 2; ++z)
        for (int x = 0; x < 2; ++x) {
            // Vertices lie in rows of three: square x = 1, z = 0 has corners 1, 2, 4, 5 and yields
            // triangles 2 and 3.
            const std::uint16_t a = static_cast<std::uint16_t>(z * 3 + x), b = a + 1, c = a + 3, d = a + 4;
            // (v1 - v0) x (v2 - v1) points up for this winding.
            g.triangles.push_back({{a, c, b}, material++, 0});
            g.triangles.push_back({{b, c, d}, material++, 0});
        }
    return g;
}

assetkit::CmesGeometry BoxGeometry(float lo, float hi) {
    assetkit::CmesGeometry g;
    // Bits 0, 1 and 2 of the index pick hi for x, y and z, so corner 5 is (hi, lo, hi).
    for (int i = 0; i < 8; ++i) g.vertices.push_back({i & 1 ? hi : lo, i & 2 ? hi : lo, i & 4 ? hi : lo});
    // Quads by corner index, counter-clockwise seen from outside.
    const int quads[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
    for (const auto &q : quads) {
        auto u = [&](int k) { return static_cast<std::uint16_t>(q[k]); };
        g.triangles.push_back({{u(0), u(1), u(2)}, 1, 0});
        g.triangles.push_back({{u(0), u(2), u(3)}, 1, 0});
    }
    // A test that wants the box met triangle by triangle sets flags back to 0.
    g.flags = 4;
    return g;
}

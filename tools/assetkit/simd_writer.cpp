/*
 * Serializes a simulation description into one image of a header and four record tables.
 * BuildSimulationData() works out the table offsets first from fixed record sizes, so the tables
 * must then be written in that same order and at exactly those sizes. The shape helpers prepare
 * geometry for the description, and AddSimulationData() puts a finished image into a package.
 */
#include "tools/assetkit/simd_writer.h"

#include <algorithm>
#include <cstring>

namespace assetkit {

namespace {

void Vec(ByteWriter &w, const SimVec &v) {
    w.F32(v.x);
    w.F32(v.y);
    w.F32(v.z);
    w.F32(v.w);
}

void Body(ByteWriter &w, const SimBody &b) {
    Vec(w, b.position);
    Vec(w, b.orientation);
    w.I32(b.geometry);
    w.U32(b.childNode);
    w.U32(b.parentNode);
    w.I32(b.material);
    w.I32(b.key);
    w.Zeros(12);
}

} // namespace

SimGeometry SimSphere(float radius, float mass) {
    SimGeometry g;
    g.kind = 13;
    g.mass = mass;
    g.shape = {0, 0, 0, 1, radius};
    return g;
}

SimGeometry SimBox(float hx, float hy, float hz, float mass) {
    SimGeometry g;
    g.kind = 11;
    g.mass = mass;
    g.shape = {0, 0, 0, 1, 0, 0, 0, 1, hx, hy, hz, 1};
    return g;
}

SimGeometry SimCapsule(float radius, float length, float mass) {
    SimGeometry g;
    g.kind = 17;
    g.mass = mass;
    g.shape = {0, 0, 0, 1, 0, 0, 0, 1, radius, length};
    return g;
}

Bytes BuildSimulationData(const SimulationDataDesc &d) {
    // The records that stand before the members shift them: member 0 is body record 1, or 2 with a
    // bounds body.
    const std::int32_t first = d.boundsBody ? 2 : 1;
    const std::int32_t bodies = static_cast<std::int32_t>(d.bodies.size()) + first;
    const std::int32_t joints = static_cast<std::int32_t>(d.joints.size()) + 1;
    const std::int32_t controllers = static_cast<std::int32_t>(d.controllers.size());
    // With one geometry, two bodies, one joint and no bounds body, the tables start at 80, 160,
    // 160 + 64 * 3 = 352 and 352 + 144 * 2 = 640.
    const std::int32_t geometryAt = 80;
    const std::int32_t bodyAt = geometryAt + 80 * static_cast<std::int32_t>(d.geometry.size());
    const std::int32_t jointAt = bodyAt + 64 * bodies;
    const std::int32_t controllerAt = jointAt + 144 * joints;
    ByteWriter w;
    w.I32(0);
    char name[28] = {};
    // At most 27 bytes are copied, so the 28-byte field always ends in a zero.
    std::memcpy(name, d.name.data(), std::min<std::size_t>(d.name.size(), 27));
    w.Raw(name, sizeof name);
    w.I32(d.type);
    w.U8(d.boundsBody ? 0x2 : 0);
    w.Zeros(15);
    w.I32(bodies);
    w.I32(joints);
    w.I32(controllers);
    // An empty geometry or controller table gets offset 0; bodies and joints have at least one
    // record, so their offsets are always real.
    w.I32(d.geometry.empty() ? 0 : geometryAt);
    w.I32(bodyAt);
    w.I32(jointAt);
    w.I32(controllers ? controllerAt : 0);
    for (const SimGeometry &g : d.geometry) {
        w.I32(g.kind);
        w.F32(g.mass);
        w.U32(g.flags);
        w.I32(g.next);
        Vec(w, g.offset);
        for (float f : g.shape) w.F32(f);
    }
    // Record 0 (and 1 with a bounds body) stand before the members.
    if (d.boundsBody) {
        Body(w, d.bounds);
        Body(w, SimBody{});
    } else {
        Body(w, SimBody{});
    }
    for (const SimBody &b : d.bodies) Body(w, b);
    w.Zeros(144);
    for (const SimJoint &j : d.joints) {
        w.I32(j.type);
        // Member 3 becomes record 4, or 5 with a bounds body; with worldFirst the index is 0 and
        // flag 0x1 is set below.
        w.I32(j.worldFirst ? 0 : j.body1 + first);
        w.I32(j.body2 + first);
        w.I32(j.order);
        Vec(w, j.anchor1);
        Vec(w, j.anchor2);
        w.I32(j.key);
        w.U32((j.worldFirst ? 0x1u : 0u) | (j.noSolver ? 0x2u : 0u));
        w.Zeros(8);
        for (float f : j.params) w.F32(f);
    }
    for (const SimController &c : d.controllers) {
        w.I32(c.type);
        w.I32(c.body);
        w.I32(c.key);
        w.I32(0);
        for (std::uint32_t v : c.params) w.U32(v);
    }
    return w.Take();
}

bool AddSimulationData(PackageWriter &package, std::string_view name, Bytes data) {
    return package.AddFile(name, std::move(data), {Tag("SIMD")});
}

} // namespace assetkit

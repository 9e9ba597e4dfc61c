// Asset kit: writer of "SIMD" simulation data, the description of a group of
// bodies, joints and controllers that the engine builds a simulation system
// from (a Basic group, a rag doll or a rope made of an actor's nodes).
//
// The image is an 80-byte header (a first word, 28 bytes of name, the
// description type, a flag byte, the three record counts and four table
// offsets from the image's start), then the geometry table (80-byte records),
// the body table (64), the joint table (144) and the controller table (176).
// Body record 0 is the bounds body when `boundsBody` is set and is otherwise
// not built; joint record 0 is never built. The writer puts these unused
// records in itself: the description lists only the bodies and joints that
// become members, and indices in it count from 0 over those members.
#pragma once

#include "tools/assetkit/assetkit.h"
#include "tools/assetkit/package_writer.h"

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace assetkit {

struct SimVec {
    float x = 0, y = 0, z = 0, w = 1;
};

struct SimGeometry {
    std::int32_t kind = 13;       // the engine's geometry kinds: 13 sphere, 11 box, 17 capsule ...
    float mass = 1.0f;
    std::uint32_t flags = 0;      // 0x1 part of a Combined chain, 0x2 capsule as spheres, 0x4 absolute mass
    std::int32_t next = -1;       // next record of a chain (a geometry index)
    SimVec offset;                // inside the Combined geometry
    std::array<float, 12> shape{}; // the kind's shape record
};
// Shape records of the common kinds.
SimGeometry SimSphere(float radius, float mass);
SimGeometry SimBox(float hx, float hy, float hz, float mass);
SimGeometry SimCapsule(float radius, float length, float mass);

struct SimBody {
    SimVec position;
    SimVec orientation{0, 0, 0, 1};
    std::int32_t geometry = 0;
    std::uint32_t childNode = 0;   // name CRC of the actor node the body drives
    std::uint32_t parentNode = 0;
    std::int32_t material = -1;
    std::int32_t key = 0;
};

struct SimJoint {
    std::int32_t type = 0;
    std::int32_t body1 = 0;        // member index; ignored with worldFirst
    std::int32_t body2 = 0;
    std::int32_t order = 0;
    SimVec anchor1, anchor2;
    std::int32_t key = 0;
    bool worldFirst = false;
    bool noSolver = false;
    std::array<float, 20> params{};
};

struct SimController {
    std::int32_t type = 4;         // 4 gearbox, 5 steering
    std::int32_t body = 0;         // member index
    std::int32_t key = 0;
    std::array<std::uint32_t, 40> params{};
};

struct SimulationDataDesc {
    std::int32_t type = 0;         // 0 Basic, 1 rag doll, 2 rope
    std::string name;              // up to 27 bytes, kept in the header's free space
    bool boundsBody = false;
    SimBody bounds;                // the bounds body with boundsBody
    std::vector<SimGeometry> geometry;
    std::vector<SimBody> bodies;
    std::vector<SimJoint> joints;
    std::vector<SimController> controllers;
};

Bytes BuildSimulationData(const SimulationDataDesc &desc);

// Adds simulation data to a package under `name`, tagged "SIMD".
bool AddSimulationData(PackageWriter &package, std::string_view name, Bytes data);

} // namespace assetkit

// The simulation-data resource ("SIMD", type 15): load and free handlers.
//
// The block is used as loaded; its four table words stay offsets from the
// block's start. The tables and the indices that tie them together are
// checked against the block, since it comes from a data file.
#include <cmath>
#include <cstring>
#include <initializer_list>

#include "engine/kernel/zfiles.h"
#include "engine/kernel/zkernel.h"
#include "engine/kernel/zresource.h"
#include "engine/collision/zcollision.h"

ZResource *zSimulationDataLoad(ZPackage *package, std::uint32_t nameCRC);
void zSimulationDataFree(ZResource *resource);

namespace {

constexpr std::uint32_t kHeader = 80;
constexpr std::uint32_t kGeometry = 80, kBody = 64, kJoint = 144, kController = 176;

std::int32_t I32(const std::uint8_t *p, std::uint64_t at) {
    std::int32_t v;
    std::memcpy(&v, p + at, 4);
    return v;
}

bool Holds(std::uint32_t size, std::uint64_t at, std::uint64_t bytes) { return at + bytes <= size; }

const char *Check(const std::uint8_t *p, std::uint32_t size) {
    if (size < kHeader) return "shorter than its header";
    if (reinterpret_cast<std::uintptr_t>(p) % 4) return "misaligned block";
    const std::int32_t bodies = I32(p, 52), joints = I32(p, 56), controllers = I32(p, 60);
    if (bodies < 0 || joints < 0 || controllers < 0) return "negative count";
    const std::uint32_t geometry = static_cast<std::uint32_t>(I32(p, 64));
    const std::uint32_t body = static_cast<std::uint32_t>(I32(p, 68));
    const std::uint32_t joint = static_cast<std::uint32_t>(I32(p, 72));
    const std::uint32_t controller = static_cast<std::uint32_t>(I32(p, 76));
    for (std::uint32_t table : {geometry, body, joint, controller})
        if (table % 4) return "table misaligned";
    if (bodies && (!body || !Holds(size, body, std::uint64_t(kBody) * bodies))) return "body table out of range";
    if (joints && (!joint || !Holds(size, joint, std::uint64_t(kJoint) * joints))) return "joint table out of range";
    if (controllers && (!controller || !Holds(size, controller, std::uint64_t(kController) * controllers)))
        return "controller table out of range";
    if (geometry && !Holds(size, geometry, 0)) return "geometry table out of range";
    // Every geometry record a body names, and the Combined chain it starts,
    // must lie in the block; a chain is at most as long as the records that fit.
    const std::uint64_t maxGeometry = geometry ? (size - geometry) / kGeometry : 0;
    for (std::int32_t b = 0; b < bodies; ++b) {
        std::int64_t g = I32(p, body + std::uint64_t(kBody) * b + 32);
        for (std::uint64_t steps = 0;; ++steps) {
            if (g < 0 || static_cast<std::uint64_t>(g) >= maxGeometry || steps > maxGeometry)
                return "geometry index out of range";
            const std::uint64_t at = geometry + std::uint64_t(kGeometry) * static_cast<std::uint64_t>(g);
            if (!(I32(p, at + 8) & 0x1)) break; // not part of a Combined chain
            g = I32(p, at + 12);
            if (g == -1) break;
        }
    }
    for (std::int32_t j = 0; j < joints; ++j) {
        const std::uint64_t at = joint + std::uint64_t(kJoint) * j;
        const std::int32_t b1 = I32(p, at + 4), b2 = I32(p, at + 8);
        const bool worldFirst = I32(p, at + 52) & 0x1;
        if ((!worldFirst && (b1 < 0 || b1 >= bodies)) || b2 < 0 || b2 >= bodies) return "joint names a missing body";
    }
    return nullptr;
}

bool Finite(const std::uint8_t *p, std::uint64_t at, int floats) {
    for (int k = 0; k < floats; ++k) {
        float v;
        std::memcpy(&v, p + at + 4u * static_cast<unsigned>(k), 4);
        if (!std::isfinite(v)) return false;
    }
    return true;
}

// A table of count records of the given size at offset: inside the image, after the header, aligned.
bool TableHolds(std::uint32_t size, std::int32_t offset, std::uint64_t bytes) {
    return offset >= 0 && offset % 4 == 0 && static_cast<std::uint32_t>(offset) >= kHeader &&
           static_cast<std::uint64_t>(offset) + bytes <= size;
}

bool ShapeKindBuilt(std::int32_t kind) {
    switch (kind) {
    case ZBODYTYPE_SPHERE: case ZBODYTYPE_BOX: case ZBODYTYPE_AABOX: case ZBODYTYPE_CAPSULE:
    case ZBODYTYPE_AACAPSULE: case ZBODYTYPE_CYLINDER: case ZBODYTYPE_AACYLINDER: case ZBODYTYPE_PLANE:
    case ZBODYTYPE_POINT:
        return true;
    default:
        return false;
    }
}

constexpr std::int32_t kGearbox = 4, kSteering = 5;

} // namespace

const char *zSimulationDataCheckImage(const void *data, std::uint32_t size) {
    const auto *p = static_cast<const std::uint8_t *>(data);
    if (!p || size < kHeader) return "shorter than its header";
    if (reinterpret_cast<std::uintptr_t>(p) % 4) return "misaligned block";
    const std::int32_t type = I32(p, 32);
    if (type < 0 || type > 2) return nullptr; // creation names the unsupported type itself
    const bool bounds = (p[36] & 0x2) != 0;
    const std::int32_t bodyCount = I32(p, 52), jointCount = I32(p, 56), controllerCount = I32(p, 60);
    const std::int32_t geometryAt = I32(p, 64), bodyAt = I32(p, 68), jointAt = I32(p, 72),
                       controllerAt = I32(p, 76);
    if (bodyCount < 0 || jointCount < 0 || controllerCount < 0) return "negative count";
    if (bodyCount && !TableHolds(size, bodyAt, std::uint64_t(kBody) * static_cast<std::uint64_t>(bodyCount)))
        return "body table out of range";
    if (jointCount && !TableHolds(size, jointAt, std::uint64_t(kJoint) * static_cast<std::uint64_t>(jointCount)))
        return "joint table out of range";
    if (controllerCount &&
        !TableHolds(size, controllerAt, std::uint64_t(kController) * static_cast<std::uint64_t>(controllerCount)))
        return "controller table out of range";
    // Record 0 (and record 1 with the bounds flag) makes no ordinary body; the
    // bounds flag needs record 0 to be there, however few the bodies.
    const std::int32_t first = bounds ? 2 : 1;
    if (bounds ? bodyCount < first : (bodyCount > 0 && bodyCount < first)) return "too few body records for the bounds body";
    const std::int32_t systemBodies = bodyCount > first ? bodyCount - first : 0;
    const std::int32_t systemJoints = jointCount > 1 ? jointCount - 1 : 0;
    const bool builds = systemBodies > 0 || bounds;
    if (builds && !TableHolds(size, geometryAt, kGeometry)) return "geometry table out of range";
    const std::int64_t geometryCount =
        geometryAt > 0 && static_cast<std::uint32_t>(geometryAt) < size ? (size - static_cast<std::uint32_t>(geometryAt)) / kGeometry : 0;
    for (std::int32_t r = bounds ? 0 : 1; r < bodyCount; ++r) {
        if (bounds && r == 1) continue;
        const std::uint64_t body = static_cast<std::uint64_t>(bodyAt) + std::uint64_t(kBody) * static_cast<std::uint64_t>(r);
        if (!Finite(p, body, 8)) return "body placement is not a number";
        std::int64_t g = I32(p, body + 32);
        // A Combined chain may name each record once; a longer walk is a cycle.
        for (std::int64_t steps = 0;; ++steps) {
            if (g < 0 || g >= geometryCount) return "geometry index out of range";
            if (steps > geometryCount) return "geometry chain has a cycle";
            const std::uint64_t at = static_cast<std::uint64_t>(geometryAt) + std::uint64_t(kGeometry) * static_cast<std::uint64_t>(g);
            if (!ShapeKindBuilt(I32(p, at))) return "unsupported geometry kind";
            float mass;
            std::memcpy(&mass, p + at + 4, 4);
            if (!std::isfinite(mass) || mass < 0.0f) return "bad geometry mass";
            if (!(I32(p, at + 8) & 0x1) || I32(p, at + 12) == -1) break;
            g = I32(p, at + 12);
        }
    }
    // Joint record 0 is not used.
    for (std::int32_t r = 1; r < jointCount; ++r) {
        const std::uint64_t at = static_cast<std::uint64_t>(jointAt) + std::uint64_t(kJoint) * static_cast<std::uint64_t>(r);
        const std::int32_t jointType = I32(p, at);
        if (jointType < 0 || jointType >= ZSIMDATA_JOINTTYPES) return "unsupported joint type";
        auto ordinary = [&](std::int32_t index) { return index >= first && index < bodyCount; };
        if (!(I32(p, at + 52) & 0x1) && !ordinary(I32(p, at + 4))) return "joint names a missing body";
        if (!ordinary(I32(p, at + 8))) return "joint names a missing body";
        if (!Finite(p, at + 16, 8)) return "joint anchor is not a number";
    }
    for (std::int32_t r = 0; r < controllerCount; ++r) {
        const std::uint64_t at =
            static_cast<std::uint64_t>(controllerAt) + std::uint64_t(kController) * static_cast<std::uint64_t>(r);
        const std::int32_t kind = I32(p, at), body = I32(p, at + 4);
        // The body a controller hangs on is a system body (0-based); the driven
        // bodies and steered joints are 1-based.
        if (body < 0 || body >= systemBodies) return "controller names a missing body";
        auto word = [&](int k) { return I32(p, at + 16 + 4u * static_cast<unsigned>(k)); };
        if (kind == kGearbox) {
            const std::int32_t n = word(30);
            if (n < 0 || n > 4) return "gearbox driven-body count out of range";
            for (std::int32_t k = 0; k < n; ++k)
                if (word(24 + k) < 1 || word(24 + k) > systemBodies) return "gearbox names a missing body";
        } else if (kind == kSteering) {
            const std::int32_t n = word(1);
            if (n < 0 || n > 4) return "steering joint count out of range";
            for (std::int32_t k = 0; k < n; ++k)
                if (word(8 + k) < 1 || word(8 + k) > systemJoints) return "steering names a missing joint";
        }
    }
    return nullptr;
}

ZResource *zSimulationDataLoad(ZPackage *package, std::uint32_t nameCRC) {
    int size = 0;
    void *data = zkLoadFile(package, nameCRC, nullptr, &size, nullptr, 0);
    if (!data) return nullptr;
    // The block's own layout first, then what building a system from it relies on.
    const char *damage = Check(static_cast<const std::uint8_t *>(data), static_cast<std::uint32_t>(size));
    if (!damage) damage = zSimulationDataCheckImage(data, static_cast<std::uint32_t>(size));
    if (damage) {
        zkPrintf("zSimulationDataLoad: *** ERROR *** simulation data 0x%08x is damaged (%s)\n", nameCRC, damage);
        if (!zkIsPackageResident(package)) zkHeapFree(data);
        return nullptr;
    }
    return static_cast<ZResource *>(data);
}

void zSimulationDataFree(ZResource *resource) {
    // A negative first word: the block lies in a resident package.
    if (resource && !(resource->packageId & ZRESOURCE_RESIDENT)) zkHeapFree(resource);
}

// The simulation-data resource ("SIMD", type 15): load and free handlers.
//
// The block is used as loaded; its four table words stay offsets from the
// block's start. The tables and the indices that tie them together are
// checked against the block, since it comes from a data file.
#include <cstring>
#include <initializer_list>

#include "engine/kernel/zfiles.h"
#include "engine/kernel/zkernel.h"
#include "engine/kernel/zresource.h"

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

} // namespace

ZResource *zSimulationDataLoad(ZPackage *package, std::uint32_t nameCRC) {
    int size = 0;
    void *data = zkLoadFile(package, nameCRC, nullptr, &size, nullptr, 0);
    if (!data) return nullptr;
    if (const char *damage = Check(static_cast<const std::uint8_t *>(data), static_cast<std::uint32_t>(size))) {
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

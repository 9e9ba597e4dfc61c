// The collision-mesh resource ("CMES", type 7): load and free handlers.
//
// A mesh image is used in place. Its address fields stay 32-bit offsets; the
// loader makes every one of them relative to the descriptor that holds it,
// so that a sub-mesh of a hierarchy is self-contained: the file stores the
// array and link offsets of sub-meshes from the image start, and those are
// rewritten once (a mark in the root's unread bytes keeps a resident image
// from being rewritten twice). Sub-mesh offsets may point backwards and are
// read as signed. Meshes come from data files, so every offset, count and
// index the collision code follows is checked against the image first; a
// mesh that does not hold together is refused. A ring link of 0 (relative)
// leads back to the sub-mesh itself.
#include <cstring>
#include <initializer_list>

#include "engine/collision/mesh_internal.h"
#include "engine/collision/zcollision.h"
#include "engine/kernel/zfiles.h"
#include "engine/kernel/zkernel.h"
#include "engine/kernel/zresource.h"


namespace {

constexpr std::uint32_t kDescriptor = 484;
constexpr std::uint32_t kFixedMark = 0x5849465Au; // "ZFIX" in the root's unread bytes 400-403
constexpr std::uint16_t kMaxTreeDepth = 1024;     // far deeper than any tool's tree, well within the stack
constexpr std::uint32_t kMaxHierarchyDepth = 256; // levels of a model's node tree

// Field offsets inside a descriptor.
enum : std::uint32_t {
    kNx = 32, kLayout = 60, kVertices = 96, kNormals = 100, kTriangles = 104, kCells = 108,
    kNext = 112, kSecond = 116, kParent = 120, kChild = 124, kVertexCount = 128, kTriangleCount = 136,
    kMark = 400,
};

class Image {
public:
    Image(std::uint8_t *data, std::uint32_t size) : data_(data), size_(size) {}
    std::uint32_t U32(std::uint64_t at) const {
        std::uint32_t v;
        std::memcpy(&v, data_ + at, 4);
        return v;
    }
    std::int32_t I32(std::uint64_t at) const { return static_cast<std::int32_t>(U32(at)); }
    std::uint16_t U16(std::uint64_t at) const {
        std::uint16_t v;
        std::memcpy(&v, data_ + at, 2);
        return v;
    }
    void Put32(std::uint64_t at, std::uint32_t v) { std::memcpy(data_ + at, &v, 4); }
    // True when [at, at + bytes) lies inside the image.
    bool Holds(std::int64_t at, std::uint64_t bytes) const {
        return at >= 0 && static_cast<std::uint64_t>(at) + bytes <= size_;
    }
    std::uint32_t Size() const { return size_; }

private:
    std::uint8_t *data_;
    std::uint32_t size_;
};

// The target of a descriptor-relative field, -1 for none.
std::int64_t Target(const Image &img, std::uint32_t desc, std::uint32_t field) {
    const std::int32_t rel = img.I32(desc + field);
    return rel == 0 ? -1 : std::int64_t(desc) + rel;
}

const char *CheckTree(const Image &img, std::int64_t nodes, std::int32_t triangles) {
    if (nodes < 0) return nullptr; // no tree: nothing is visited
    if (nodes % 2) return "tree nodes misaligned";
    // Node 1 is the root; children are node indices or, for leaves, triangle
    // indices. Every node must lie inside the image and be reached once.
    const std::uint64_t maxNodes = (img.Size() - static_cast<std::uint64_t>(nodes)) / 12;
    if (maxNodes < 2) return "tree nodes out of range";
    auto *seen = static_cast<std::uint8_t *>(
        zkHeapAllocFill(static_cast<unsigned int>(maxNodes / 8 + 1), 0, "collMesh", __LINE__, 0x2008));
    auto *stack = static_cast<std::uint16_t *>(
        zkHeapAlloc(static_cast<unsigned int>(maxNodes * 2 + 2), "collMesh", __LINE__, 0x2008));
    // The walks recurse per level, so the tree's depth is bounded as well.
    auto *levels = static_cast<std::uint16_t *>(
        zkHeapAlloc(static_cast<unsigned int>(maxNodes * 2 + 2), "collMesh", __LINE__, 0x2008));
    const char *damage = seen && stack && levels ? nullptr : "out of memory checking the tree";
    std::uint64_t depth = 0;
    if (!damage) stack[depth] = 1, levels[depth++] = 0;
    while (!damage && depth) {
        --depth;
        const std::uint16_t n = stack[depth];
        const std::uint16_t level = levels[depth];
        if (level > kMaxTreeDepth) {
            damage = "tree too deep";
            break;
        }
        if (n == 0 || n >= maxNodes) {
            damage = "tree node out of range";
            break;
        }
        if (seen[n / 8] & (1u << (n % 8))) {
            damage = "tree node reached twice";
            break;
        }
        seen[n / 8] |= static_cast<std::uint8_t>(1u << (n % 8));
        const std::uint64_t at = static_cast<std::uint64_t>(nodes) + 12ull * n;
        const std::uint32_t word0 = img.U32(at);
        const std::uint8_t flags = static_cast<std::uint8_t>(word0 & 0xFF);
        const std::uint16_t a = img.U16(at + 8), b = img.U16(at + 10);
        const std::uint16_t child[2] = {a, b};
        for (int k = 0; k < 2 && !damage; ++k) {
            const bool leaf = flags & (k == 0 ? 0x40 : 0x80);
            if (leaf) {
                if (child[k] >= triangles) damage = "tree leaf names a missing triangle";
            } else if (depth < maxNodes) {
                stack[depth] = child[k];
                levels[depth++] = static_cast<std::uint16_t>(level + 1);
            } else {
                damage = "tree node reached twice";
            }
        }
    }
    zkHeapFree(seen);
    zkHeapFree(stack);
    zkHeapFree(levels);
    return damage;
}

// Checks one layout-0 or layout-1 descriptor at `desc` (fields already
// descriptor-relative).
// With `arraysOnly`, only the vertex, normal and triangle arrays are checked:
// every descriptor's triangles can be read whatever its layout.
const char *CheckGeometry(const Image &img, std::uint32_t desc, bool arraysOnly = false) {
    const std::int32_t layout = img.I32(desc + kLayout);
    const std::int32_t vertices = img.I32(desc + kVertexCount);
    const std::int32_t triangles = img.I32(desc + kTriangleCount);
    if (vertices < 0 || triangles < 0) return "negative count";
    // An offset that is set must lead into the image (Target gives -1 for none).
    for (std::uint32_t field : {kVertices, kNormals, kTriangles, kCells})
        if (img.I32(desc + field) != 0 && (Target(img, desc, field) < 0 || Target(img, desc, field) >= img.Size()))
            return "offset out of range";
    const std::int64_t vtx = Target(img, desc, kVertices);
    const std::int64_t nrm = Target(img, desc, kNormals);
    const std::int64_t tri = Target(img, desc, kTriangles);
    if (vtx >= 0 && (vtx % 4 || !img.Holds(vtx, 12ull * vertices))) return "vertex array out of range";
    if (tri >= 0 && (tri % 2 || !img.Holds(tri, 10ull * triangles))) return "triangle array out of range";
    if (tri < 0 && triangles > 0) return "triangles without an array";
    if (nrm >= 0 && nrm % 4) return "normal array misaligned";
    for (std::int32_t t = 0; t < triangles; ++t) {
        const std::uint64_t at = static_cast<std::uint64_t>(tri) + 10ull * t;
        for (int k = 0; k < 3; ++k)
            if (img.U16(at + 2 * k) >= vertices || vtx < 0) return "triangle names a missing vertex";
        if (nrm < 0 || !img.Holds(nrm, 12ull * (img.U16(at + 6) + 1ull))) return "triangle names a missing normal";
    }
    if (arraysOnly) return nullptr;
    if (layout == ZCOLLISIONMESH_TREE) return CheckTree(img, Target(img, desc, kCells), triangles);
    if (layout != ZCOLLISIONMESH_GRID) return "sub-mesh layout neither grid nor tree";

    const std::int32_t nx = img.I32(desc + kNx), ny = img.I32(desc + kNx + 4), nz = img.I32(desc + kNx + 8);
    if (nx < 0 || ny < 0 || nz < 0) return "negative cell count";
    // Each count on its own, too: a grid with no cells on one axis needs no
    // room, yet a query walks the other two axes cell by cell.
    for (const std::int32_t n : {nx, ny, nz})
        if (static_cast<std::uint64_t>(n) > img.Size() / 16) return "cell count out of range";
    // Worked out wide: three counts of a damaged file can overflow 64 bits.
    const unsigned __int128 wide = static_cast<unsigned __int128>(nx) * std::uint64_t(ny) * std::uint64_t(nz);
    if (wide > img.Size() / 16) return "cell array out of range";
    const std::uint64_t cells = static_cast<std::uint64_t>(wide);
    const std::int64_t cellArray = Target(img, desc, kCells);
    // No cells along one axis but some along another: the grid holds nothing,
    // yet a query would walk the other two axes cell by cell.
    if (cells == 0 && (nx || ny || nz)) return "no cells along an axis";
    if (cells == 0) return nullptr;
    if (cellArray < 0 || cellArray % 4 || cells > img.Size() / 16 || !img.Holds(cellArray, 16 * cells))
        return "cell array out of range";
    for (std::uint64_t c = 0; c < cells; ++c) {
        const std::uint64_t at = static_cast<std::uint64_t>(cellArray) + 16 * c;
        const std::int32_t count = img.I32(at);
        if (count < 0) return "negative cell count";
        if (count == 0) continue;
        const std::int64_t list = Target(img, desc, static_cast<std::uint32_t>(at - desc + 4));
        if (list < 0 || list % 2 || !img.Holds(list, 2ull * count)) return "cell list out of range";
        const std::uint16_t base = img.U16(at + 8);
        for (std::int32_t i = 0; i < count; ++i)
            if (static_cast<std::uint16_t>(img.U16(static_cast<std::uint64_t>(list) + 2ull * i) + base) >= triangles)
                return "cell names a missing triangle";
    }
    return nullptr;
}

// Clears the run-time links of a descriptor: the attached model and the
// instance mark are never taken from a file.
void ClearRunTimeLinks(Image &img, std::uint32_t desc) {
    img.Put32(desc + ZCMESH_MODELREF, 0);
    img.Put32(desc + ZCMESH_FLAGS, img.U32(desc + ZCMESH_FLAGS) & ~std::uint32_t{ZCOLLISIONMESH_SINGULAR});
    for (std::uint32_t at = ZCMESH_INSTANCEMARK; at < ZCMESH_MODELPTR + 8; at += 4) img.Put32(desc + at, 0);
}

// Rewrites one sub-mesh's image-relative fields as descriptor-relative.
void Relocate(Image &img, std::uint32_t desc) {
    for (std::uint32_t field : {kVertices, kNormals, kTriangles, kCells, kNext, kSecond, kParent, kChild}) {
        const std::uint32_t v = img.U32(desc + field);
        if (v) img.Put32(desc + field, v - desc);
    }
}

// Walks the sub-mesh rings from the root (at offset 0) in one of two passes.
// The writing pass relocates the descriptors when `relocate` is set, clears
// their run-time links and writes their parent links from the rings
// themselves (every member of a ring gets the descriptor whose child ring it
// is, the root for the top level), so that no parent link of a file leads
// outside the image; descriptors may not overlap each other or the root, so
// no write lands in a descriptor already written. The checking pass then
// reads the finished image and checks every descriptor, so nothing written
// afterwards can spoil a check. Each descriptor may be reached once only, so
// a damaged ring cannot loop; the walks recurse per level, so the depth of
// the hierarchy is bounded.
const char *WalkHierarchy(Image &img, bool write, bool relocate) {
    struct Ring {
        std::uint32_t head, parent, level;
    };
    const std::uint32_t slots = img.Size() / 4;
    auto *seen = static_cast<std::uint8_t *>(zkHeapAllocFill(slots / 8 + 1, 0, "collMesh", __LINE__, 0x2008));
    const std::uint32_t maxDescs = img.Size() / kDescriptor + 1;
    auto *stack = static_cast<Ring *>(zkHeapAlloc(maxDescs * sizeof(Ring), "collMesh", __LINE__, 0x2008));
    const char *damage = seen && stack ? nullptr : "out of memory checking the hierarchy";
    auto taken = [&](std::uint32_t at) { return seen[at / 32] & (1u << (at / 4 % 8)); };
    auto take = [&](std::uint32_t at) { seen[at / 32] |= static_cast<std::uint8_t>(1u << (at / 4 % 8)); };
    // The writing pass marks every word of a descriptor, the root's included.
    if (!damage && write)
        for (std::uint32_t at = 0; at < kDescriptor; at += 4) take(at);
    std::uint32_t depth = 0;
    const std::uint32_t first = img.U32(kCells); // root: image start, so image-relative
    if (!damage && first) {
        if (first % 4 || !img.Holds(first, kDescriptor)) damage = "sub-mesh out of range";
        else stack[depth++] = Ring{first, 0, 0};
    }
    while (!damage && depth) {
        const Ring ring = stack[--depth];
        if (ring.level > kMaxHierarchyDepth) {
            damage = "sub-mesh hierarchy too deep";
            break;
        }
        std::uint32_t desc = ring.head;
        do {
            if (desc % 4 || !img.Holds(desc, kDescriptor)) {
                damage = "sub-mesh out of range";
                break;
            }
            if (write) {
                for (std::uint32_t at = desc; at < desc + kDescriptor && !damage; at += 4)
                    if (taken(at)) damage = "sub-mesh overlaps another";
                if (damage) break;
                for (std::uint32_t at = desc; at < desc + kDescriptor; at += 4) take(at);
                if (relocate) Relocate(img, desc);
                ClearRunTimeLinks(img, desc);
                img.Put32(desc + kParent, ring.parent - desc);
            } else {
                if (taken(desc)) {
                    damage = "sub-mesh reached twice";
                    break;
                }
                take(desc);
                if ((damage = CheckGeometry(img, desc))) break;
            }
            const std::int64_t child = Target(img, desc, kChild);
            if (img.I32(desc + kChild) != 0 && child < 0) {
                damage = "sub-mesh out of range";
                break;
            }
            if (child >= 0) {
                if (depth >= maxDescs) {
                    damage = "sub-mesh reached twice";
                    break;
                }
                stack[depth++] = Ring{static_cast<std::uint32_t>(child), desc, ring.level + 1};
            }
            // A ring is always closed, so a next link of 0 leads back to the
            // sub-mesh itself (a ring of one).
            const std::int64_t next = std::int64_t(desc) + img.I32(desc + kNext);
            if (next < 0 || next > 0xFFFFFFFFll) {
                damage = "sub-mesh out of range";
                break;
            }
            desc = static_cast<std::uint32_t>(next);
        } while (desc != ring.head);
    }
    zkHeapFree(seen);
    zkHeapFree(stack);
    return damage;
}

const char *CheckHierarchy(Image &img, bool relocate) {
    if (const char *damage = WalkHierarchy(img, true, relocate)) return damage;
    return WalkHierarchy(img, false, false);
}

} // namespace

const char *zCollisionMeshPrepare(void *data, std::uint32_t size) {
    Image img(static_cast<std::uint8_t *>(data), size);
    if (size < kDescriptor || reinterpret_cast<std::uintptr_t>(data) % 4) return "shorter than its descriptor";
    // The image's own descriptor is no sub-mesh: it has no ring, parent or
    // child, whatever the file holds there.
    for (std::uint32_t field : {kNext, kSecond, kParent, kChild}) img.Put32(field, 0);
    switch (img.I32(kLayout)) {
    case ZCOLLISIONMESH_GRID:
    case ZCOLLISIONMESH_TREE:
        ClearRunTimeLinks(img, 0);
        return CheckGeometry(img, 0);
    case ZCOLLISIONMESH_HIERARCHY: {
        ClearRunTimeLinks(img, 0);
        const bool fixed = img.U32(kMark) == kFixedMark;
        const char *damage = CheckHierarchy(img, !fixed);
        if (!damage) damage = CheckGeometry(img, 0, true);
        if (!damage) img.Put32(kMark, kFixedMark);
        return damage;
    }
    default:
        // Other layouts are left as they are and the queries report them; their
        // triangles can still be read one by one, so those arrays must hold.
        ClearRunTimeLinks(img, 0);
        return CheckGeometry(img, 0, true);
    }
}

ZResource *zLoadCollisionMesh(ZPackage *package, std::uint32_t nameCRC) {
    int size = 0;
    void *data = zkLoadFile(package, nameCRC, nullptr, &size, nullptr, 0);
    if (!data) return nullptr;
    const bool resident = zkIsPackageResident(package) != 0;
    if (const char *damage = zCollisionMeshPrepare(data, static_cast<std::uint32_t>(size < 0 ? 0 : size))) {
        zkPrintf("zLoadCollisionMesh: *** ERROR *** collision mesh 0x%08x is damaged (%s)\n", nameCRC, damage);
        if (!resident) zkHeapFree(data);
        return nullptr;
    }
    return static_cast<ZResource *>(data);
}

void zFreeCollisionMesh(ZResource *resource) {
    if (resource && !(resource->packageId & ZRESOURCE_RESIDENT)) zkHeapFree(resource);
}

void zcRegisterResourceHandlers() {
    zkRegisterResourceHandlers(ZRESOURCETYPE_CMES, zLoadCollisionMesh, zFreeCollisionMesh);
    zkRegisterResourceHandlers(ZRESOURCETYPE_SIMD, zSimulationDataLoad, zSimulationDataFree);
}

namespace {
// Installed as soon as this module is part of the program.
const bool kHandlersRegistered = (zcRegisterResourceHandlers(), true);
} // namespace

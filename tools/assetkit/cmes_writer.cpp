// Asset kit: collision-mesh writer. Offsets are written as the files store
// them: arrays and links from the image start, grid cell lists from the
// descriptor that owns the grid.
#include "tools/assetkit/cmes_writer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>

namespace assetkit {
namespace {

// Byte size of one mesh descriptor; in a hierarchy each sub-mesh has its own.
constexpr std::size_t kDescriptor = 484;

struct Box {
    float lo[3], hi[3];
};

Box TriangleBox(const CmesGeometry &g, const CmesTriangle &t) {
    Box b;
    for (int a = 0; a < 3; ++a) b.lo[a] = b.hi[a] = g.vertices[t.vertex[0]][a];
    for (int k = 1; k < 3; ++k)
        for (int a = 0; a < 3; ++a) {
            b.lo[a] = std::min(b.lo[a], g.vertices[t.vertex[k]][a]);
            b.hi[a] = std::max(b.hi[a], g.vertices[t.vertex[k]][a]);
        }
    return b;
}

// Covers the whole vertex array, including vertices that no triangle uses; an empty mesh gives a
// zero box.
Box MeshBox(const CmesGeometry &g) {
    Box b{{0, 0, 0}, {0, 0, 0}};
    for (std::size_t i = 0; i < g.vertices.size(); ++i)
        for (int a = 0; a < 3; ++a) {
            if (i == 0 || g.vertices[i][a] < b.lo[a]) b.lo[a] = g.vertices[i][a];
            if (i == 0 || g.vertices[i][a] > b.hi[a]) b.hi[a] = g.vertices[i][a];
        }
    return b;
}

// The winding decides which way the normal points: (0,0,0), (1,0,0), (0,1,0) give edges (1,0,0)
// and (-1,1,0) and the normal (0,0,1). A triangle without area keeps the zero vector, which avoids
// a division by zero.
std::array<float, 3> Normal(const CmesGeometry &g, const CmesTriangle &t) {
    const auto &a = g.vertices[t.vertex[0]], &b = g.vertices[t.vertex[1]], &c = g.vertices[t.vertex[2]];
    const float e1[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    const float e2[3] = {c[0] - b[0], c[1] - b[1], c[2] - b[2]};
    float n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
    const float len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    if (len > 0) for (float &v : n) v /= len;
    return {n[0], n[1], n[2]};
}

void Put32(Bytes &b, std::size_t at, std::uint32_t v) { WriteU32(b.data() + at, v); }
void PutF(Bytes &b, std::size_t at, float v) {
    std::uint32_t u;
    std::memcpy(&u, &v, 4);
    WriteU32(b.data() + at, u);
}

// Appends vertex, normal and triangle arrays for the descriptor at `desc`
// and fills its common fields (box, counts, flags, identity placement).
void WriteGeometry(Bytes &img, std::size_t desc, const CmesGeometry &g, std::int32_t layout) {
    const Box box = MeshBox(g);
    Put32(img, desc + 44, g.flags);
    Put32(img, desc + 60, static_cast<std::uint32_t>(layout));
    for (int a = 0; a < 3; ++a) PutF(img, desc + 64 + 4 * a, box.lo[a]), PutF(img, desc + 80 + 4 * a, box.hi[a]);
    Put32(img, desc + 128, static_cast<std::uint32_t>(g.vertices.size()));
    Put32(img, desc + 136, static_cast<std::uint32_t>(g.triangles.size()));
    PutF(img, desc + 172, 1.0f);  // orientation (0, 0, 0, 1)
    PutF(img, desc + 156, 1.0f);  // position w
    // Diagonals of three 4 x 4 float matrices: a row plus a column is 5 floats, or 20 bytes, so
    // the first has its ones at 208, 228, 248 and 268.
    for (std::size_t m : {208u, 272u, 336u})
        for (int i = 0; i < 4; ++i) PutF(img, desc + m + 20 * i, 1.0f);
    ByteWriter w;
    w.Raw(img);
    w.Align(4);
    const std::uint32_t vertices = static_cast<std::uint32_t>(w.Size());
    for (const auto &v : g.vertices) w.F32(v[0]), w.F32(v[1]), w.F32(v[2]);
    const std::uint32_t normals = static_cast<std::uint32_t>(w.Size());
    for (const auto &t : g.triangles)
        for (float f : Normal(g, t)) w.F32(f);
    const std::uint32_t triangles = static_cast<std::uint32_t>(w.Size());
    // A record takes 10 bytes, so an odd number of triangles ends off a 4-byte boundary and needs
    // the alignment below. The triangle's own index has 16 bits and is unique only up to 65536
    // triangles.
    for (std::size_t i = 0; i < g.triangles.size(); ++i) {
        const auto &t = g.triangles[i];
        w.U16(t.vertex[0]), w.U16(t.vertex[1]), w.U16(t.vertex[2]), w.U16(static_cast<std::uint16_t>(i));
        w.U8(t.material), w.U8(t.edges);
    }
    w.Align(4);
    Bytes out = w.Take();
    std::memcpy(out.data() + desc, img.data() + desc, kDescriptor);
    Put32(out, desc + 96, g.vertices.empty() ? 0 : vertices);
    Put32(out, desc + 100, g.triangles.empty() ? 0 : normals);
    Put32(out, desc + 104, g.triangles.empty() ? 0 : triangles);
    // The grown buffer replaces img, so callers must hold offsets, not pointers, across this call.
    // Data is added behind the old end, which keeps earlier offsets valid.
    img = std::move(out);
}

// Appends the geometry, then a table of cells, then the cells' triangle lists. The counts must be
// at least 1, because they divide the box and n - 1 is the upper clamp limit.
void AppendGrid(Bytes &img, std::size_t desc, const CmesGeometry &g, int nx, int ny, int nz) {
    WriteGeometry(img, desc, g, 0);
    const Box box = MeshBox(g);
    const int n[3] = {nx, ny, nz};
    float size[3];
    // A flat axis gets size 0, which the loop below tests to put each triangle in cell 0 of that
    // axis without dividing by zero.
    for (int a = 0; a < 3; ++a) size[a] = box.hi[a] > box.lo[a] ? (box.hi[a] - box.lo[a]) / static_cast<float>(n[a]) : 0.0f;
    Put32(img, desc + 32, static_cast<std::uint32_t>(nx));
    Put32(img, desc + 36, static_cast<std::uint32_t>(ny));
    Put32(img, desc + 40, static_cast<std::uint32_t>(nz));
    for (int a = 0; a < 3; ++a) PutF(img, desc + 48 + 4 * a, size[a]);
    // Each triangle goes into every cell its box overlaps (inclusive).
    std::vector<std::vector<std::uint16_t>> lists(static_cast<std::size_t>(nx) * ny * nz);
    for (std::size_t t = 0; t < g.triangles.size(); ++t) {
        const Box tb = TriangleBox(g, g.triangles[t]);
        int first[3], last[3];
        for (int a = 0; a < 3; ++a) {
            if (size[a] == 0.0f) {
                first[a] = 0, last[a] = 0;
                continue;
            }
            // With a box from 0 to 10 and 5 cells of size 2, a triangle from 3 to 6 gets first = 1
            // and last = 3. One that reaches 10 computes 5, which the clamp brings back to the
            // last cell, 4.
            first[a] = std::clamp(static_cast<int>(std::floor((tb.lo[a] - box.lo[a]) / size[a])), 0, n[a] - 1);
            last[a] = std::clamp(static_cast<int>(std::floor((tb.hi[a] - box.lo[a]) / size[a])), 0, n[a] - 1);
        }
        // Cells are ordered with z fastest and x slowest: for 2 x 3 x 4 cells, (1, 2, 3) is (1 * 3
        // + 2) * 4 + 3 = 23, the last of 24.
        for (int x = first[0]; x <= last[0]; ++x)
            for (int y = first[1]; y <= last[1]; ++y)
                for (int z = first[2]; z <= last[2]; ++z)
                    lists[(static_cast<std::size_t>(x) * ny + y) * nz + z].push_back(static_cast<std::uint16_t>(t));
    }
    ByteWriter w;
    w.Raw(img);
    w.Align(4);
    const std::size_t cells = w.Size();
    // The whole table is reserved before any list is added, so its 16-byte entries stay
    // contiguous. An empty cell keeps count and offset 0.
    w.Zeros(16 * lists.size());
    Bytes out = w.Take();
    for (std::size_t c = 0; c < lists.size(); ++c) {
        const std::size_t at = cells + 16 * c;
        Put32(out, at, static_cast<std::uint32_t>(lists[c].size()));
        if (lists[c].empty()) continue;
        // Taken before the indices are appended, so it marks where this list starts. With desc 484
        // and a list at 2000 the stored value is 1516.
        Put32(out, at + 4, static_cast<std::uint32_t>(out.size() - desc));
        for (std::uint16_t v : lists[c]) out.push_back(static_cast<std::uint8_t>(v)), out.push_back(static_cast<std::uint8_t>(v >> 8));
    }
    while (out.size() % 4) out.push_back(0);
    // The field at 108 holds the cell table here, the node table in AppendTree and the first
    // sub-mesh in a hierarchy's top descriptor, so it must be read by the layout number at 60.
    Put32(out, desc + 108, static_cast<std::uint32_t>(cells));
    img = std::move(out);
}

// Collects the nodes in a vector of their own and appends them behind the geometry once the
// recursion is done. Splitting n triangles down to single ones takes n - 1 nodes.
void AppendTree(Bytes &img, std::size_t desc, const CmesGeometry &g) {
    WriteGeometry(img, desc, g, 1);
    std::vector<std::array<std::uint8_t, 12>> nodes(2);  // node 0 unused; node 1 the root
    std::vector<int> all(g.triangles.size());
    for (std::size_t i = 0; i < all.size(); ++i) all[i] = static_cast<int>(i);
    const Box root = MeshBox(g);
    auto tight = [&](const std::vector<int> &list) {
        Box b = TriangleBox(g, g.triangles[list[0]]);
        for (int t : list) {
            const Box tb = TriangleBox(g, g.triangles[t]);
            for (int a = 0; a < 3; ++a) b.lo[a] = std::min(b.lo[a], tb.lo[a]), b.hi[a] = std::max(b.hi[a], tb.hi[a]);
        }
        return b;
    };
    // Fills one node and, by recursion, those below it; the list needs at least two triangles. The
    // box passed in is the one rebuilt from the bytes of the levels above, not the exact box,
    // since the insets stored here are fractions of it.
    std::function<void(int, std::vector<int>, const Box &)> build = [&](int node, std::vector<int> list,
                                                                         const Box &box) {
        // Split at the median of the centres along the longest axis.
        const Box b = tight(list);
        int axis = 0;
        for (int a = 1; a < 3; ++a)
            if (b.hi[a] - b.lo[a] > b.hi[axis] - b.lo[axis]) axis = a;
        std::sort(list.begin(), list.end(), [&](int p, int q) {
            const Box bp = TriangleBox(g, g.triangles[p]), bq = TriangleBox(g, g.triangles[q]);
            return bp.lo[axis] + bp.hi[axis] < bq.lo[axis] + bq.hi[axis];
        });
        // Splitting by position leaves both halves non-empty even when all centres coincide, so
        // the recursion ends. Five triangles give 2 and 3.
        const std::vector<int> half[2] = {std::vector<int>(list.begin(), list.begin() + list.size() / 2),
                                          std::vector<int>(list.begin() + list.size() / 2, list.end())};
        Box cb[2] = {tight(half[0]), tight(half[1])};
        // Insets of each half from the faces of box, in 1/255 of its extent: 0-2 for the min faces
        // of x, y, z, 3-5 for the max faces.
        std::uint8_t frac[2][6] = {};
        for (int k = 0; k < 2; ++k)
            for (int a = 0; a < 3; ++a) {
                const float extent = box.hi[a] - box.lo[a];
                if (extent <= 0) continue;
                // Rounded down, and one step less, so the child's box still holds it.
                auto q = [&](float move) {
                    // With extent 10 and move 3, 76.5 rounds down to 76 and is stored as 75, which
                    // decodes to about 2.94. The clamp turns a result of -1 into 0.
                    const int f = static_cast<int>(std::floor(move / extent * 255.0f)) - 1;
                    return static_cast<std::uint8_t>(std::clamp(f, 0, 255));
                };
                frac[k][a] = q(cb[k].lo[a] - box.lo[a]);
                frac[k][3 + a] = q(box.hi[a] - cb[k].hi[a]);
            }
        std::uint8_t mask = 0;
        std::uint8_t bytes[6];
        // A node has one byte per face for two children, so the child with the larger inset gets
        // it and the other keeps the face of box. For the y max face, f = 4, insets 40 and 120
        // leave bit 3 clear and store 120 for the second child; a tie goes to the first.
        for (int f = 0; f < 6; ++f) {
            const bool toA = frac[0][f] >= frac[1][f];
            const int a = f % 3, side = f / 3;  // bit 2a: min face, 2a + 1: max face
            if (toA) mask |= static_cast<std::uint8_t>(1u << (2 * a + side));
            bytes[f] = toA ? frac[0][f] : frac[1][f];
        }
        // Decodes the stored bytes into the boxes that the next level is measured against, so
        // rounding does not build up. A set mask bit moves the first child's face, a clear one the
        // second's.
        Box childBox[2];
        for (int k = 0; k < 2; ++k) {
            childBox[k] = box;
            for (int a = 0; a < 3; ++a) {
                const float extent = box.hi[a] - box.lo[a];
                if (((mask >> (2 * a)) & 1) == (k == 0))
                    childBox[k].lo[a] = box.lo[a] + static_cast<float>(bytes[a]) / 255.0f * extent;
                if (((mask >> (2 * a + 1)) & 1) == (k == 0))
                    childBox[k].hi[a] = box.hi[a] - static_cast<float>(bytes[3 + a]) / 255.0f * extent;
            }
        }
        std::uint16_t child[2];
        for (int k = 0; k < 2; ++k) {
            // Bits 6 and 7 mark a child that is a single triangle; its 16-bit field then holds a
            // triangle index instead of a node index.
            if (half[k].size() == 1) {
                mask |= static_cast<std::uint8_t>(0x40 << k);
                child[k] = static_cast<std::uint16_t>(half[k][0]);
            } else {
                child[k] = static_cast<std::uint16_t>(nodes.size());
                nodes.emplace_back();
                build(child[k], half[k], childBox[k]);
            }
        }
        // Fetched only after the recursion, which can make nodes reallocate and would leave an
        // earlier reference dangling.
        auto &n = nodes[static_cast<std::size_t>(node)];
        n[0] = mask;
        n[1] = 0;
        n[2] = bytes[0], n[3] = bytes[1], n[4] = bytes[2], n[5] = bytes[3], n[6] = bytes[4], n[7] = bytes[5];
        n[8] = static_cast<std::uint8_t>(child[0]), n[9] = static_cast<std::uint8_t>(child[0] >> 8);
        n[10] = static_cast<std::uint8_t>(child[1]), n[11] = static_cast<std::uint8_t>(child[1] >> 8);
    };
    if (all.size() >= 2) build(1, all, root);
    while (img.size() % 4) img.push_back(0);
    Put32(img, desc + 108, static_cast<std::uint32_t>(img.size()));
    for (const auto &n : nodes) img.insert(img.end(), n.begin(), n.end());
    while (img.size() % 4) img.push_back(0);
}

}  // namespace

Bytes WriteCmesGrid(const CmesGeometry &geometry, int nx, int ny, int nz) {
    Bytes img(kDescriptor, 0);
    AppendGrid(img, 0, geometry, nx, ny, nz);
    return img;
}

Bytes WriteCmesTree(const CmesGeometry &geometry) {
    Bytes img(kDescriptor, 0);
    AppendTree(img, 0, geometry);
    return img;
}

Bytes WriteCmesHierarchy(const std::vector<CmesSubMesh> &topLevel) {
    Bytes img(kDescriptor, 0);
    Put32(img, 60, 2);
    PutF(img, 172, 1.0f);
    PutF(img, 156, 1.0f);
    // Places a ring of sub-meshes; returns the offset of its first descriptor.
    std::function<std::uint32_t(const std::vector<CmesSubMesh> &, std::uint32_t)> ring =
        [&](const std::vector<CmesSubMesh> &subs, std::uint32_t parent) -> std::uint32_t {
        std::vector<std::uint32_t> at;
        // All descriptors of a ring are reserved before any geometry is added, so the link to the
        // next one is known while the current one is filled.
        for (std::size_t i = 0; i < subs.size(); ++i) {
            while (img.size() % 4) img.push_back(0);
            at.push_back(static_cast<std::uint32_t>(img.size()));
            img.resize(img.size() + kDescriptor, 0);
        }
        for (std::size_t i = 0; i < subs.size(); ++i) {
            const CmesSubMesh &s = subs[i];
            if (s.tree) AppendTree(img, at[i], s.geometry);
            else AppendGrid(img, at[i], s.geometry, s.cells[0], s.cells[1], s.cells[2]);
            // The last links back to the first, and a lone sub-mesh to itself: descriptors at 484,
            // 968 and 1452 get the links 968, 1452 and 484.
            Put32(img, at[i] + 112, at[(i + 1) % at.size()]);
            Put32(img, at[i] + 120, parent);
            if (!s.children.empty()) {
                const std::uint32_t child = ring(s.children, at[i]);
                Put32(img, at[i] + 124, child);
            }
        }
        // Offset 0 is the top descriptor, never a sub-mesh, so it can stand for an empty ring.
        return at.empty() ? 0 : at[0];
    };
    const std::uint32_t first = ring(topLevel, 0);
    Put32(img, 108, first);
    return img;
}

}  // namespace assetkit

// Asset kit: writer of "SET " set images.
#include "tools/assetkit/set_writer.h"

namespace assetkit {

namespace {

// An explicit count wins; otherwise it follows from the vertices, and leftover vertices form no
// primitive: 7 vertices give 2 triangles as type 4 but 5 as a strip. The guards for small n keep
// the unsigned subtractions from wrapping.
std::uint32_t Primitives(const SetRun &r) {
    if (r.primitiveCount) return r.primitiveCount;
    const std::uint32_t n = std::uint32_t(r.vertices.size());
    switch (r.type) {
        case 1: return n;
        case 2: return n / 2;
        case 3: return n ? n - 1 : 0;
        case 4: return n / 3;
        default: return n >= 2 ? n - 2 : 0;  // strips and fans
    }
}

}  // namespace

SetWriter::SetWriter(std::array<std::uint32_t, 3> cells, std::array<float, 3> min, std::array<float, 3> max)
    : cells_(cells), min_(min), max_(max), runs_(std::size_t(cells[0]) * cells[1] * cells[2]) {}

void SetWriter::AddRun(std::uint32_t x, std::uint32_t y, std::uint32_t z, int kind, SetRun run) {
    // Flattens the cell with x outermost and z innermost, the order Build() writes cells in. With
    // counts 2, 3, 4, cell (1, 2, 3) lands at (1 * 3 + 2) * 4 + 3 = 23, the last of 24. Each
    // coordinate must be below its count.
    const std::size_t cell = (std::size_t(x) * cells_[1] + y) * cells_[2] + z;
    // Any kind other than 1 and 2 goes to the third slot.
    const std::size_t k = kind == 1 ? 0 : kind == 2 ? 1 : 2;
    runs_[cell][k].push_back(std::move(run));
}

Bytes SetWriter::Build() const {
    ByteWriter w;
    std::uint32_t vertexCount = 0;
    for (const auto &cell : runs_)
        for (const auto &kind : cell)
            for (const auto &r : kind) vertexCount += std::uint32_t(r.vertices.size());

    w.Zeros(0x20);
    w.U32(0);  // kind: grid set
    w.Zeros(12);
    w.U32(words_[0]);
    w.U32(words_[1]);
    w.Zeros(8);
    const std::size_t blockOffsets = w.Size();
    w.Zeros(16);
    for (auto c : cells_) w.U32(c);
    for (int a = 0; a < 3; ++a) {
        w.F32(min_[std::size_t(a)]);
        w.F32(max_[std::size_t(a)]);
    }
    w.U32(0);  // cells, at run time
    w.U32(flags_);
    w.U32(0);
    w.U32(0);  // vertex buffer, at run time
    w.U32(0);  // outcodes, at run time
    w.U32(vertexCount);
    w.Zeros(36);

    // Running index into the one vertex array; it stays right only while the last vertex loop
    // visits cells, kinds and runs in this same order. A cell starting at vertex 10 with 3, 0 and
    // 6 vertices in its kinds gets first indices 10, 13 and 13, and the next cell starts at 19.
    std::uint32_t vertex = 0;
    for (const auto &cell : runs_) {
        std::uint32_t first[3], count = 0;
        for (int k = 0; k < 3; ++k) {
            first[k] = vertex;
            for (const auto &r : cell[std::size_t(k)]) vertex += std::uint32_t(r.vertices.size());
            count += std::uint32_t(cell[std::size_t(k)].size());
        }
        w.U32(count);
        w.U32(0);
        w.U32(0);  // first run, at run time
        w.U32(first[0]);
        for (int k = 0; k < 3; ++k) w.U32(std::uint32_t(cell[std::size_t(k)].size()));
        w.U32(first[1]);
        w.U32(first[2]);
        w.Zeros(28);
    }
    for (const auto &cell : runs_)
        for (const auto &kind : cell)
            for (const auto &r : kind) {
                w.U32(r.type);
                w.U32(r.texture0);
                w.U32(Primitives(r));
                w.U16(std::uint16_t(r.vertices.size()));
                w.U8(r.flags);
                w.U8(0);
                w.U32(r.texture1);
                w.U32(0);
            }
    for (const auto &cell : runs_)
        for (const auto &kind : cell)
            for (const auto &r : kind)
                for (const auto &v : r.vertices) {
                    for (float f : {v.x, v.y, v.z, v.nx, v.ny, v.nz}) w.F32(f);
                    w.U32(v.diffuse);
                    w.F32(v.u);
                    w.F32(v.v);
                }
    for (int b = 0; b < 4; ++b) {
        if (blocks_[std::size_t(b)].empty()) continue;
        // Alignment comes first so that the patched offset is where the block really starts; an
        // empty block keeps offset 0.
        w.Align(4);
        w.PatchU32(blockOffsets + 4 * std::size_t(b), std::uint32_t(w.Size()));
        w.Raw(blocks_[std::size_t(b)]);
    }
    return w.Take();
}

}  // namespace assetkit

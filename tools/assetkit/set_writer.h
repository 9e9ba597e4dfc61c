// Asset kit: writer of "SET " set images.
//
// A set is a 0xB0-byte header (resource header space, kind 0, two header
// words, four block offsets, the cell counts along x, y and z, the box the
// grid spans, flags, the vertex count), then 64 bytes per cell (x outermost,
// then y, z innermost), the 24-byte runs of every cell (each cell's runs of
// kind 1, then 2, then 4), the 36-byte vertices, and any blocks.
#pragma once

#include "tools/assetkit/actr_writer.h"

#include <array>
#include <vector>

namespace assetkit {

inline constexpr std::size_t kSetHeaderSize = 0xB0;
inline constexpr std::size_t kSetCellSize = 64;
inline constexpr std::size_t kSetRunSize = 24;

struct SetRun {
    std::uint32_t type = 4;  // device primitive type (4 triangle list)
    std::uint32_t texture0 = 0, texture1 = 0;  // texture name CRCs, 0 none
    std::uint8_t flags = 0;  // bit 0 wrap U, bit 1 wrap V
    std::vector<ActrVertex> vertices;  // the run's vertices; the primitive count follows from the type
    std::uint32_t primitiveCount = 0;  // 0: from the vertices
};

class SetWriter {
public:
    SetWriter(std::array<std::uint32_t, 3> cells, std::array<float, 3> min, std::array<float, 3> max);

    void SetFlags(std::uint32_t flags) { flags_ = flags; }
    void SetWords(std::uint32_t a, std::uint32_t b) { words_ = {a, b}; }
    // Block 0-3 (zaGetSetBlock returns its start plus 92).
    void SetBlock(int index, Bytes block) { blocks_[std::size_t(index)] = std::move(block); }
    // Adds a run to cell (x, y, z) in draw kind 1, 2 or 4.
    void AddRun(std::uint32_t x, std::uint32_t y, std::uint32_t z, int kind, SetRun run);

    Bytes Build() const;

private:
    std::array<std::uint32_t, 3> cells_;
    std::array<float, 3> min_, max_;
    std::uint32_t flags_ = 0;
    std::array<std::uint32_t, 2> words_{0, 0};
    std::array<Bytes, 4> blocks_;
    std::vector<std::array<std::vector<SetRun>, 3>> runs_;  // per cell, per kind
};

}  // namespace assetkit

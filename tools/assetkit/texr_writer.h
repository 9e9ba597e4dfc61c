// Asset kit: writer of "TEXR" texture images.
//
// A texture image is a 28-byte header (width, height, format, user word, mip
// level count, frame count, default group, a reserved word, total animation
// time, blend mode, three reserved bytes), the time of each frame, then the
// pixel data: for each frame, for each level, the rows of that level. Each
// level halves both sides of the one before (integer halving, a side that
// reaches 0 stays 0). The paletted formats put their palette first (256 or
// 16 ARGB words), then the indices of every frame and level: one byte a texel
// with 256 colours; with 16 colours two texels a byte, low nibble first, and
// a row of odd width ends with a byte whose high nibble is unused.
#pragma once

#include "tools/assetkit/assetkit.h"
#include "tools/assetkit/package_writer.h"

#include <string_view>
#include <vector>

namespace assetkit {

inline constexpr std::size_t kTexrHeaderSize = 28;

enum TexrFormat : std::uint32_t {
    kTexr8888ARGB = 1,     // 32-bit ARGB texels
    kTexr1555ARGB = 3,     // 16-bit texels
    kTexr256Palette = 5,   // 8-bit indices into 256 ARGB colours
    kTexr16Palette = 7,    // 4-bit indices into 16 ARGB colours
    kTexr4444ARGB = 9,     // 16-bit texels
};

// Width and height of a mip level (integer halving, no lower clamp).
int TexrLevelWidth(int width, int level);
// Bytes one frame's level takes in the file for the format (0 for formats
// the writer does not know).
std::size_t TexrLevelBytes(std::uint32_t format, int width, int height);

class TexrWriter {
public:
    TexrWriter(std::int32_t width, std::int32_t height, std::uint32_t format, std::uint8_t levels = 1);

    void SetUserWord(std::uint16_t word) { user_ = word; }
    void SetGroup(std::uint16_t group) { group_ = group; }
    // Blend mode for meshes using the texture; 255 = none (the default).
    void SetBlendMode(std::uint8_t mode) { blend_ = mode; }
    // Palette of the paletted formats (256 or 16 ARGB words; missing entries are 0).
    void SetPalette(std::vector<std::uint32_t> argb) { palette_ = std::move(argb); }
    // Overrides the total time (default: the sum of the frame times).
    void SetTotalTime(std::int32_t total) { total_ = total; totalSet_ = true; }

    // Adds a frame shown for `time` with the texels of every level, level 0
    // first, row by row: ARGB words (format 1), 16-bit words (formats 3 and
    // 9) or palette indices (formats 5 and 7). False when the count does not
    // match the levels' sizes or the frame limit (255) is reached.
    bool AddFrame(std::int32_t time, const std::vector<std::uint32_t> &texels);
    // Adds a frame from level 0 alone; lower levels are made from it (2x2
    // averages for the direct formats, the top-left index for palettes).
    bool AddFrameFromLevel0(std::int32_t time, const std::vector<std::uint32_t> &level0);

    std::size_t FrameCount() const { return frames_.size(); }
    // Texels of one frame over all levels.
    std::size_t TexelCount() const;
    Bytes Build() const;

private:
    std::int32_t width_, height_;
    std::uint32_t format_;
    std::uint8_t levels_;
    std::uint16_t user_ = 0;
    std::uint16_t group_ = 0;
    std::uint8_t blend_ = 255;
    std::int32_t total_ = 0;
    bool totalSet_ = false;
    std::vector<std::uint32_t> palette_;
    struct Frame {
        std::int32_t time;
        std::vector<std::uint32_t> texels;
    };
    std::vector<Frame> frames_;
};

// Adds a texture to a package under `name`, tagged "TEXR".
bool AddTexture(PackageWriter &package, std::string_view name, const TexrWriter &texture);

} // namespace assetkit

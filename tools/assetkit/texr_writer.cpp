/*
 * Gathers the frames of a texture and writes them as a TEXR image. A frame is held as one flat
 * list of 32-bit texels, level after level, whatever the format; Build narrows them to the
 * format's size. AddFrameFromLevel0 makes the lower levels and passes the whole list to AddFrame,
 * which checks its length against TexelCount. Build walks the levels by the same halving, so the
 * three loops must stay in step.
 */
#include "tools/assetkit/texr_writer.h"

namespace assetkit {

// Serves for heights as well: a side of 5 gives 2 at level 1, 1 at level 2 and 0 from level 3 on.
int TexrLevelWidth(int width, int level) {
    for (int i = 0; i < level; ++i) width /= 2;
    return width;
}

std::size_t TexrLevelBytes(std::uint32_t format, int width, int height) {
    if (width <= 0 || height <= 0) return 0;
    const std::size_t w = std::size_t(width), h = std::size_t(height);
    switch (format) {
    case kTexr8888ARGB: return w * h * 4;
    case kTexr1555ARGB:
    case kTexr4444ARGB: return w * h * 2;
    case kTexr256Palette: return w * h;
    // Each row is rounded up to whole bytes before multiplying: 5 by 3 texels take 3 bytes a row,
    // 9 in all.
    case kTexr16Palette: return (w + 1) / 2 * h;
    default: return 0;
    }
}

TexrWriter::TexrWriter(std::int32_t width, std::int32_t height, std::uint32_t format, std::uint8_t levels)
    : width_(width), height_(height), format_(format), levels_(levels) {}

std::size_t TexrWriter::TexelCount() const {
    std::size_t n = 0;
    int w = width_, h = height_;
    for (int l = 0; l < levels_; ++l) {
        // A level with a side of 0 holds no texels, though it still counts as a level: 4 by 1 with
        // three levels gives 4 texels.
        if (w > 0 && h > 0) n += std::size_t(w) * std::size_t(h);
        w /= 2;
        h /= 2;
    }
    return n;
}

bool TexrWriter::AddFrame(std::int32_t time, const std::vector<std::uint32_t> &texels) {
    // The header stores the frame count in one byte, hence the limit of 255.
    if (frames_.size() >= 255 || texels.size() != TexelCount()) return false;
    frames_.push_back({time, texels});
    return true;
}

namespace {

// Channels of a texel as 8-bit values (a, r, g, b).
void Unpack(std::uint32_t format, std::uint32_t v, unsigned c[4]) {
    switch (format) {
    case kTexr1555ARGB:
        c[0] = (v & 0x8000) ? 255 : 0;
        // Scales 0-31 to 0-255, rounding down. Pack rounds to the nearest, so a value survives the
        // round trip: 16 becomes 131 and then 16 again.
        c[1] = ((v >> 10) & 31) * 255 / 31;
        c[2] = ((v >> 5) & 31) * 255 / 31;
        c[3] = (v & 31) * 255 / 31;
        break;
    case kTexr4444ARGB:
        c[0] = ((v >> 12) & 15) * 17;
        c[1] = ((v >> 8) & 15) * 17;
        c[2] = ((v >> 4) & 15) * 17;
        c[3] = (v & 15) * 17;
        break;
    default:
        c[0] = v >> 24;
        c[1] = (v >> 16) & 255;
        c[2] = (v >> 8) & 255;
        c[3] = v & 255;
        break;
    }
}

std::uint32_t Pack(std::uint32_t format, const unsigned c[4]) {
    switch (format) {
    case kTexr1555ARGB:
        // Alpha has one bit, so an average of 128 or more counts as opaque. Two opaque texels out
        // of four give (510 + 2) / 4 = 128 and just pass.
        return (c[0] >= 128 ? 0x8000u : 0u) | ((c[1] * 31 + 127) / 255) << 10 |
               ((c[2] * 31 + 127) / 255) << 5 | ((c[3] * 31 + 127) / 255);
    case kTexr4444ARGB:
        return ((c[0] + 8) / 17) << 12 | ((c[1] + 8) / 17) << 8 | ((c[2] + 8) / 17) << 4 |
               ((c[3] + 8) / 17);
    default:
        return c[0] << 24 | c[1] << 16 | c[2] << 8 | c[3];
    }
}

} // namespace

bool TexrWriter::AddFrameFromLevel0(std::int32_t time, const std::vector<std::uint32_t> &level0) {
    if (width_ <= 0 || height_ <= 0 ||
        level0.size() != std::size_t(width_) * std::size_t(height_))
        return false;
    // Palette indices are not colours, and the mean of two could name an unrelated one, so they
    // are picked instead of averaged.
    const bool paletted = format_ == kTexr256Palette || format_ == kTexr16Palette;
    std::vector<std::uint32_t> all = level0;
    std::vector<std::uint32_t> prev = level0;
    int pw = width_, ph = height_;
    for (int l = 1; l < levels_; ++l) {
        const int w = pw / 2, h = ph / 2;
        std::vector<std::uint32_t> cur;
        // Once a side reaches 0 the level stays empty and adds nothing, which agrees with
        // TexelCount.
        if (w > 0 && h > 0) {
            cur.resize(std::size_t(w) * std::size_t(h));
            for (int y = 0; y < h; ++y) {
                for (int x = 0; x < w; ++x) {
                    // Top-left texel of the 2x2 block in the level above. With pw 5, x 1 and y 1
                    // it is 12, and the others are 13, 17 and 18. An odd last column or row is
                    // never read.
                    const std::size_t i00 = std::size_t(2 * y) * pw + 2 * x;
                    if (paletted) {
                        cur[std::size_t(y) * w + x] = prev[i00];
                        continue;
                    }
                    unsigned sum[4] = {0, 0, 0, 0};
                    const std::size_t idx[4] = {i00, i00 + 1, i00 + pw, i00 + pw + 1};
                    for (std::size_t k : idx) {
                        unsigned c[4];
                        Unpack(format_, prev[k], c);
                        for (int j = 0; j < 4; ++j) sum[j] += c[j];
                    }
                    // Adding 2 before dividing by 4 rounds to the nearest.
                    for (unsigned &s : sum) s = (s + 2) / 4;
                    cur[std::size_t(y) * w + x] = Pack(format_, sum);
                }
            }
        }
        all.insert(all.end(), cur.begin(), cur.end());
        prev = std::move(cur);
        pw = w;
        ph = h;
    }
    return AddFrame(time, all);
}

Bytes TexrWriter::Build() const {
    ByteWriter out;
    std::int32_t total = 0;
    for (const Frame &f : frames_) total += f.time;
    if (totalSet_) total = total_;

    out.I32(width_);
    out.I32(height_);
    out.U32(format_);
    out.U16(user_);
    out.U8(levels_);
    out.U8(std::uint8_t(frames_.size()));
    out.U16(group_);
    out.U16(0);
    out.I32(total);
    out.U8(blend_);
    out.Zeros(3);
    for (const Frame &f : frames_) out.I32(f.time);

    if (format_ == kTexr256Palette || format_ == kTexr16Palette) {
        const std::size_t colours = format_ == kTexr256Palette ? 256 : 16;
        // The palette's size is fixed by the format: missing colours become 0 and surplus ones are
        // left out, so the pixel data starts where a reader expects it.
        for (std::size_t i = 0; i < colours; ++i) out.U32(i < palette_.size() ? palette_[i] : 0);
    }

    for (const Frame &f : frames_) {
        std::size_t at = 0;
        int w = width_, h = height_;
        for (int l = 0; l < levels_; ++l) {
            const int rows = (w > 0 && h > 0) ? h : 0;
            for (int y = 0; y < rows; ++y) {
                // The offset counts texels in the frame's list, not bytes in the file, so it is
                // the same for every format.
                const std::uint32_t *row = f.texels.data() + at + std::size_t(y) * w;
                switch (format_) {
                case kTexr8888ARGB:
                    for (int x = 0; x < w; ++x) out.U32(row[x]);
                    break;
                case kTexr1555ARGB:
                case kTexr4444ARGB:
                    for (int x = 0; x < w; ++x) out.U16(std::uint16_t(row[x]));
                    break;
                case kTexr256Palette:
                    for (int x = 0; x < w; ++x) out.U8(std::uint8_t(row[x]));
                    break;
                case kTexr16Palette:
                    for (int x = 0; x < w; x += 2) {
                        const std::uint32_t lo = row[x] & 15;
                        // In a row of odd width the last texel has no partner, so its high nibble
                        // is 0. Otherwise indices 3 and 10 become the byte 0xA3.
                        const std::uint32_t hi = x + 1 < w ? row[x + 1] & 15 : 0;
                        out.U8(std::uint8_t(lo | hi << 4));
                    }
                    break;
                // An unknown format gets its header and frame times but no pixels, in line with
                // the 0 from TexrLevelBytes.
                default:
                    break;
                }
            }
            if (rows) at += std::size_t(w) * std::size_t(h);
            w /= 2;
            h /= 2;
        }
    }
    return out.Take();
}

bool AddTexture(PackageWriter &package, std::string_view name, const TexrWriter &texture) {
    return package.AddFile(name, texture.Build(), {Tag("TEXR")});
}

} // namespace assetkit

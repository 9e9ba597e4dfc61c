// Draws a small scene with the software device, headless: a checkered floor
// lit from above, a cube lit by two lights, and a half-transparent panel in
// front of the sky. Saves it as a 24-bit BMP. With --check, reads the file
// back and compares chosen pixels with what the scene's own geometry says
// they must be.
//
//   gfx_demo <file.bmp> [--check] [--threads N]
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/gfx/gfx.h"

using namespace gfx;

namespace {

// Renders one fixed scene through the gfx device, stores the picture as a BMP and, on request,
// tests the stored file. One Scene supplies camera, cube placement and colours to both render and
// check, and render passes the pixels to writeBmp as packed blue-green-red rows, top row first.
// check reopens the file from disk, so it covers the file layout as well as the drawing, and works
// out its expected colours without the device. The corners of floor, cube and panel and the light
// strengths are literals in render that check's probe points and formulas rely on, so they must
// change together.
constexpr uint32_t kWidth = 320, kHeight = 240;
constexpr uint32_t kSky = 0x4080C0;

struct Vec3 {
    float x, y, z;
};

Vec3 sub(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
float dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec3 cross(Vec3 a, Vec3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
// Divides by the length, so the vector must not be zero.
Vec3 norm(Vec3 a)
{
    float l = std::sqrt(dot(a, a));
    return {a.x / l, a.y / l, a.z / l};
}

Matrix identity()
{
    Matrix m{};
    m.m[0][0] = m.m[1][1] = m.m[2][2] = m.m[3][3] = 1;
    return m;
}

// Points are row vectors multiplied from the left, so the product applies a first and then b. The
// sums build up in r, which therefore has to start at zero.
Matrix mul(const Matrix& a, const Matrix& b)
{
    Matrix r{};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            for (int k = 0; k < 4; ++k) r.m[i][j] += a.m[i][k] * b.m[k][j];
    return r;
}

// Builds a left-handed view: z runs from the eye to the target, x is up cross z, y is z cross x.
// The axes fill the columns so that a row vector is dotted with each of them, and the last row
// moves the eye to the origin. up must not be parallel to the line of sight, or the cross product
// has no length to normalise.
Matrix lookAt(Vec3 eye, Vec3 at, Vec3 up)
{
    Vec3 z = norm(sub(at, eye)), x = norm(cross(up, z)), y = cross(z, x);
    Matrix m = identity();
    m.m[0][0] = x.x, m.m[1][0] = x.y, m.m[2][0] = x.z;
    m.m[0][1] = y.x, m.m[1][1] = y.y, m.m[2][1] = y.z;
    m.m[0][2] = z.x, m.m[1][2] = z.y, m.m[2][2] = z.z;
    m.m[3][0] = -dot(x, eye), m.m[3][1] = -dot(y, eye), m.m[3][2] = -dot(z, eye);
    return m;
}

// fovY is the full vertical angle in radians. The 1 in m[2][3] copies view depth into w, so after
// the divide depth is q * (z - zn) / z: 0 at zn and 1 at zf. With 1 and 50, q is 50/49.
Matrix perspective(float fovY, float aspect, float zn, float zf)
{
    float h = 1.0f / std::tan(fovY / 2), q = zf / (zf - zn);
    Matrix m{};
    m.m[0][0] = h / aspect;
    m.m[1][1] = h;
    m.m[2][2] = q;
    m.m[2][3] = 1;
    m.m[3][2] = -zn * q;
    return m;
}

// The angle is in radians. A row vector (0, 0, -1) becomes (-sin a, 0, -cos a), which is how the
// cube's front normal turns in check.
Matrix rotationY(float a)
{
    Matrix m = identity();
    m.m[0][0] = std::cos(a), m.m[0][2] = -std::sin(a);
    m.m[2][0] = std::sin(a), m.m[2][2] = std::cos(a);
    return m;
}

// Leaves out the fourth column, so it suits world and view matrices but not a projection, which
// needs the divide by w.
Vec3 transformPoint(Vec3 p, const Matrix& m)
{
    return {p.x * m.m[0][0] + p.y * m.m[1][0] + p.z * m.m[2][0] + m.m[3][0],
            p.x * m.m[0][1] + p.y * m.m[1][1] + p.z * m.m[2][1] + m.m[3][1],
            p.x * m.m[0][2] + p.y * m.m[1][2] + p.z * m.m[2][2] + m.m[3][2]};
}

// Skips the translation row: a direction must turn with the object but not move with it.
Vec3 transformVector(Vec3 v, const Matrix& m)
{
    return {v.x * m.m[0][0] + v.y * m.m[1][0] + v.z * m.m[2][0], v.x * m.m[0][1] + v.y * m.m[1][1] + v.z * m.m[2][1],
            v.x * m.m[0][2] + v.y * m.m[1][2] + v.z * m.m[2][2]};
}

// Handed to the device as raw memory with sizeof(Vertex) as the stride, so the order and types of
// the fields must agree with kFvf.
struct Vertex {
    float x, y, z, nx, ny, nz;
    uint32_t diffuse;
    float u, v;
};
constexpr uint32_t kFvf = FVF_XYZ | FVF_NORMAL | FVF_DIFFUSE | FVF_TEX1;

// The scene's fixed parts, shared by the drawing and the check.
struct Scene {
    Matrix view = lookAt({0, 3.5f, -9}, {0, 1, 0}, {0, 1, 0});
    Matrix proj = perspective(0.9f, float(kWidth) / float(kHeight), 1.0f, 50.0f);
    // The lift by 1 rests the cube, whose half-size is 1, on the floor at y = 0.
    Matrix cubeWorld = mul(rotationY(0.5f), [] {
        Matrix t = identity();
        t.m[3][1] = 1.0f;
        return t;
    }());
    // Kept at unit length because check uses its dot product with a unit normal directly as the
    // cosine.
    Vec3 light2 = norm({0.3f, 0, 1});  // direction of travel of the second light
    uint32_t cubeColour = 0xFFFF8000;
    uint32_t checkerA = 0xFFFFFFFF, checkerB = 0xFF606060;

    // Pixel where a world point lands.
    bool project(Vec3 p, int* x, int* y) const
    {
        Matrix vp = mul(view, proj);
        float v[4];
        for (int j = 0; j < 4; ++j) v[j] = p.x * vp.m[0][j] + p.y * vp.m[1][j] + p.z * vp.m[2][j] + vp.m[3][j];
        // w is the depth in front of the eye; at zero or below the divide would be meaningless,
        // and x and y stay unset. Otherwise they are written even if the point then proves to be
        // outside the picture. The camera's target (0, 1, 0) lands in the middle, at (160, 120); y
        // is flipped because rows count downwards.
        if (v[3] <= 0) return false;
        *x = int(std::lround((1 + v[0] / v[3]) * kWidth / 2));
        *y = int(std::lround((1 - v[1] / v[3]) * kHeight / 2));
        return *x >= 0 && *y >= 0 && *x < int(kWidth) && *y < int(kHeight);
    }
};

// Appends six vertices that share one normal, so the face is lit flat. Texture coordinates start
// at a, with u growing towards b and v towards d.
void quad(std::vector<Vertex>& out, Vec3 a, Vec3 b, Vec3 c, Vec3 d, Vec3 n, uint32_t colour, float uvScale)
{
    // a-b-c-d clockwise as seen from the front; two triangles.
    Vertex va{a.x, a.y, a.z, n.x, n.y, n.z, colour, 0, 0}, vb{b.x, b.y, b.z, n.x, n.y, n.z, colour, uvScale, 0},
        vc{c.x, c.y, c.z, n.x, n.y, n.z, colour, uvScale, uvScale}, vd{d.x, d.y, d.z, n.x, n.y, n.z, colour, 0, uvScale};
    out.insert(out.end(), {va, vb, vc, va, vc, vd});
}

// Returns false, leaving bgr untouched, when no device can be made; otherwise bgr is resized to
// fit the picture.
bool render(const Scene& s, unsigned threads, std::vector<uint8_t>* bgr)
{
    Factory* factory = createFactory(SDK_VERSION);
    PresentParameters pp;
    pp.backBufferWidth = kWidth;
    pp.backBufferHeight = kHeight;
    pp.backBufferFormat = FMT_X8R8G8B8;
    pp.enableAutoDepthStencil = true;
    pp.autoDepthStencilFormat = FMT_D24S8;
    // Needed because the picture is read back by locking the back buffer.
    pp.flags = PRESENTFLAG_LOCKABLE_BACKBUFFER;
    Device* device = nullptr;
    if (!factory || factory->createDevice(0, DEVTYPE_HAL, nullptr, CREATE_SOFTWARE_VERTEXPROCESSING, &pp, &device) != OK) {
        std::fprintf(stderr, "gfx_demo: no device\n");
        return false;
    }
    device->setThreadCount(threads);

    // An 8x8 checker texture with its mip chain (two texels a square).
    Texture* checker = nullptr;
    device->createTexture(8, 8, 0, 0, FMT_A8R8G8B8, POOL_MANAGED, &checker);
    for (uint32_t level = 0; level < checker->getLevelCount(); ++level) {
        SurfaceDesc d{};
        checker->getLevelDesc(level, &d);
        LockedRect lr{};
        checker->lockRect(level, &lr, nullptr, 0);
        for (uint32_t y = 0; y < d.height; ++y)
            for (uint32_t x = 0; x < d.width; ++x) {
                // Integer division cuts a level into two by two squares whatever its size: at
                // width 8, x = 3 gives 6 / 8 = 0 and x = 4 gives 8 / 8 = 1. The 1x1 level cannot
                // hold a pattern and takes a grey midway between the two colours: (255 + 96) / 2
                // is about 176, or 0xB0. It has to follow if the checker colours change.
                uint32_t c = d.width >= 2 ? (((x * 2 / d.width) ^ (y * 2 / d.height)) & 1 ? s.checkerB : s.checkerA)
                                          : 0xFFB0B0B0;
                // Rows are stepped by the pitch, which may be larger than the width in bytes.
                std::memcpy(static_cast<uint8_t*>(lr.bits) + y * lr.pitch + x * 4, &c, 4);
            }
        checker->unlockRect(level);
    }

    device->setTransform(TS_VIEW, &s.view);
    device->setTransform(TS_PROJECTION, &s.proj);
    device->setRenderState(RS_LIGHTING, 1);
    device->setRenderState(RS_AMBIENT, 0xFF333333);  // 0.2
    // Ambient and diffuse light both take their material colour from the vertex, which lets check
    // multiply the cube's colour by a single sum of light.
    device->setRenderState(RS_AMBIENTMATERIALSOURCE, MCS_COLOR1);
    device->setRenderState(RS_DIFFUSEMATERIALSOURCE, MCS_COLOR1);
    Light sun{};
    sun.type = LIGHT_DIRECTIONAL;
    sun.diffuse = ColorValue{0.8f, 0.8f, 0.8f, 1};
    sun.direction = Vector3{0, -1, 0};
    device->setLight(0, &sun);
    device->lightEnable(0, true);
    // The fill light travels level, so it adds nothing to the floor or the cube's top, while the
    // sun, going straight down, adds nothing to the upright faces. Each probed surface thus gets
    // ambient plus one light.
    Light fill = sun;
    fill.diffuse = ColorValue{0.6f, 0.6f, 0.6f, 1};
    fill.direction = Vector3{s.light2.x, s.light2.y, s.light2.z};
    device->setLight(1, &fill);
    device->lightEnable(1, true);

    device->clear(0, nullptr, CLEAR_TARGET | CLEAR_ZBUFFER, 0xFF000000 | kSky, 1.0f, 0);
    device->beginScene();
    device->setVertexShader(kFvf);

    // The floor: 12 x 12 units, the texture repeated six times (a square a unit).
    std::vector<Vertex> floor;
    // The corners start at z = 6, so v grows as z falls; check's square formula depends on this.
    quad(floor, {-6, 0, 6}, {6, 0, 6}, {6, 0, -6}, {-6, 0, -6}, {0, 1, 0}, 0xFFFFFFFF, 6);
    Matrix world = identity();
    device->setTransform(TS_WORLD, &world);
    device->setTexture(0, checker);
    device->setTextureStageState(0, TSS_COLOROP, TOP_MODULATE);
    device->setTextureStageState(0, TSS_COLORARG1, TA_TEXTURE);
    device->setTextureStageState(0, TSS_COLORARG2, TA_DIFFUSE);
    // Point sampling keeps neighbouring squares and mip levels from blending, so a probe reads one
    // plain square colour.
    device->setTextureStageState(0, TSS_MINFILTER, TEXF_POINT);
    device->setTextureStageState(0, TSS_MAGFILTER, TEXF_POINT);
    device->setTextureStageState(0, TSS_MIPFILTER, TEXF_POINT);
    device->drawPrimitiveUP(PT_TRIANGLELIST, uint32_t(floor.size() / 3), floor.data(), sizeof(Vertex));

    // The cube, turned about its vertical axis; untextured.
    std::vector<Vertex> cube;
    const float h = 1;
    uint32_t c = s.cubeColour;
    // Faces do not share vertices, since each needs its own normal. There is no bottom face; it
    // would lie on the floor, turned away from the camera.
    quad(cube, {-h, h, -h}, {h, h, -h}, {h, -h, -h}, {-h, -h, -h}, {0, 0, -1}, c, 1);  // front
    quad(cube, {h, h, h}, {-h, h, h}, {-h, -h, h}, {h, -h, h}, {0, 0, 1}, c, 1);      // back
    quad(cube, {-h, h, h}, {-h, h, -h}, {-h, -h, -h}, {-h, -h, h}, {-1, 0, 0}, c, 1);  // left
    quad(cube, {h, h, -h}, {h, h, h}, {h, -h, h}, {h, -h, -h}, {1, 0, 0}, c, 1);      // right
    quad(cube, {-h, h, h}, {h, h, h}, {h, h, -h}, {-h, h, -h}, {0, 1, 0}, c, 1);      // top
    device->setTransform(TS_WORLD, &s.cubeWorld);
    device->setTexture(0, nullptr);
    // Takes the lit vertex colour alone, through the second argument set to TA_DIFFUSE for the
    // floor. The panel relies on this stage state too.
    device->setTextureStageState(0, TSS_COLOROP, TOP_SELECTARG2);
    device->drawPrimitiveUP(PT_TRIANGLELIST, uint32_t(cube.size() / 3), cube.data(), sizeof(Vertex));

    // A half-transparent red panel high up, in front of the sky.
    std::vector<Vertex> panel;
    // Drawn last, because blending mixes with what the target already holds. With lighting off the
    // vertex colour is used as it is, and its alpha 0x80 weighs the red by 128/255.
    quad(panel, {-1.5f, 5.5f, 2}, {1.5f, 5.5f, 2}, {1.5f, 4.5f, 2}, {-1.5f, 4.5f, 2}, {0, 0, -1}, 0x80FF0000, 1);
    device->setTransform(TS_WORLD, &world);
    device->setRenderState(RS_LIGHTING, 0);
    device->setRenderState(RS_ALPHABLENDENABLE, 1);
    device->setRenderState(RS_SRCBLEND, BLEND_SRCALPHA);
    device->setRenderState(RS_DESTBLEND, BLEND_INVSRCALPHA);
    device->setRenderState(RS_ZWRITEENABLE, 0);
    device->setTextureStageState(0, TSS_ALPHAOP, TOP_SELECTARG2);
    device->setTextureStageState(0, TSS_ALPHAARG2, TA_DIFFUSE);
    device->drawPrimitiveUP(PT_TRIANGLELIST, 2, panel.data(), sizeof(Vertex));
    device->endScene();

    // Read the picture back from the back buffer.
    Surface* back = nullptr;
    device->getBackBuffer(0, 0, &back);
    LockedRect lr{};
    back->lockRect(&lr, nullptr, LOCK_READONLY);
    bgr->resize(size_t(kWidth) * kHeight * 3);
    for (uint32_t y = 0; y < kHeight; ++y)
        for (uint32_t x = 0; x < kWidth; ++x) {
            const uint8_t* p = static_cast<const uint8_t*>(lr.bits) + y * lr.pitch + x * 4;
            // On a little-endian machine X8R8G8B8 lies in memory in the order BMP wants, so three
            // bytes are copied and the unused fourth is dropped.
            std::memcpy(&(*bgr)[(size_t(y) * kWidth + x) * 3], p, 3);  // blue, green, red
        }
    back->unlockRect();
    back->release();
    checker->release();
    device->release();
    factory->release();
    return true;
}

// Writes the low byte first, as BMP requires, whatever the machine's own order. The four bytes
// from at must already exist in b.
void put32(std::vector<uint8_t>& b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}

bool writeBmp(const char* path, const std::vector<uint8_t>& bgr)
{
    // BMP rows are padded to a multiple of four bytes. At width 320 a row is 960 bytes and needs
    // none; 321 would give 963, padded to 964.
    uint32_t rowBytes = (kWidth * 3 + 3) & ~3u;
    // 54 bytes are the two headers, 14 and 40. The zero fill also supplies the row padding and the
    // header fields not set below, such as no compression.
    std::vector<uint8_t> file(54 + size_t(rowBytes) * kHeight, 0);
    file[0] = 'B', file[1] = 'M';
    put32(file, 2, uint32_t(file.size()));
    put32(file, 10, 54);
    put32(file, 14, 40);
    put32(file, 18, kWidth);
    put32(file, 22, kHeight);
    file[26] = 1;
    file[28] = 24;
    for (uint32_t y = 0; y < kHeight; ++y)  // bottom row first
        std::memcpy(&file[54 + size_t(kHeight - 1 - y) * rowBytes], &bgr[size_t(y) * kWidth * 3], kWidth * 3);
    FILE* f = std::fopen(path, "wb");
    if (!f) return false;
    bool ok = std::fwrite(file.data(), 1, file.size(), f) == file.size();
    // The file is closed first, even after a short write, and a failed close counts as failure
    // because buffered data may reach the disk only then.
    return std::fclose(f) == 0 && ok;
}

// Reads a pixel back from the written file, as 0xRRGGBB.
bool readBmpPixel(const std::vector<uint8_t>& file, int x, int y, uint32_t* rgb)
{
    // Mirrors the layout of writeBmp and must change with it. Pixel (4, 4) is in stored row 235,
    // at 54 + 235 * 960 + 12 = 225666.
    uint32_t rowBytes = (kWidth * 3 + 3) & ~3u;
    size_t at = 54 + size_t(kHeight - 1 - y) * rowBytes + size_t(x) * 3;
    if (at + 3 > file.size()) return false;
    *rgb = uint32_t(file[at + 2]) << 16 | uint32_t(file[at + 1]) << 8 | file[at];
    return true;
}

uint32_t scale(uint32_t colour, float k)
{
    // Clamps at 255 so that an overbright channel cannot spill into the next one; alpha is
    // dropped.
    auto ch = [&](int shift) { return uint32_t(std::lround(std::min(255.0f, float((colour >> shift) & 0xFF) * k))); };
    return ch(16) << 16 | ch(8) << 8 | ch(0);
}

// The result is the exit code: 0 if every probe taken matches, 1 otherwise.
int check(const Scene& s, const char* path)
{
    FILE* f = std::fopen(path, "rb");
    if (!f) {
        std::fprintf(stderr, "gfx_demo: cannot read %s\n", path);
        return 1;
    }
    // The spare byte exposes a file that is too long: a right one fills all but that byte. It is
    // removed before the probes so that the bounds test in readBmpPixel uses the true size.
    std::vector<uint8_t> file(54 + size_t((kWidth * 3 + 3) & ~3u) * kHeight + 1);
    size_t n = std::fread(file.data(), 1, file.size(), f);
    std::fclose(f);
    int failures = 0;
    if (n != file.size() - 1 || file[0] != 'B' || file[1] != 'M' || file[28] != 24) {
        std::fprintf(stderr, "gfx_demo: %s is not the 24-bit picture expected (%zu bytes)\n", path, n);
        return 1;
    }
    file.pop_back();
    struct Probe {
        const char* what;
        int x, y;
        uint32_t expected;
        int tolerance;
    };
    std::vector<Probe> probes;
    // No tolerance here: this is the bare clear colour, with no lighting or blending to round.
    probes.push_back({"sky", 4, 4, kSky, 0});
    int x, y;
    // The panel: half red over the sky.
    if (s.project({0, 5, 2}, &x, &y)) {
        // Gives 159, 64 and 96. The device's weight of 128/255 is slightly over a half, which the
        // tolerance of 2 absorbs.
        uint32_t r = (255 + (kSky >> 16)) / 2, g = ((kSky >> 8) & 0xFF) / 2, b = (kSky & 0xFF) / 2;
        probes.push_back({"panel over the sky", x, y, r << 16 | g << 8 | b, 2});
    }
    // Floor squares away from the cube, lit fully (sun 0.8 + ambient 0.2).
    for (Vec3 p : {Vec3{-4.5f, 0, -2.5f}, Vec3{-3.5f, 0, -2.5f}, Vec3{4.5f, 0, -3.5f}, Vec3{3.5f, 0, 1.5f}}) {
        // A point outside the picture is skipped, not counted as a failure. The points are centres
        // of squares, so rounding to a pixel does not cross an edge.
        if (!s.project(p, &x, &y)) continue;
        // For (-4.5, 0, -2.5) this is floor(1.5) + floor(8.5) = 9, which is odd, so checkerB is
        // expected.
        int sq = (int(std::floor(p.x + 6)) + int(std::floor(6 - p.z))) & 1;  // u runs with x, v against z
        probes.push_back({"floor square", x, y, (sq ? s.checkerB : s.checkerA) & 0xFFFFFF, 3});
    }
    // The cube's front face: ambient plus the fill light at its angle.
    Vec3 front = norm(transformVector({0, 0, -1}, s.cubeWorld));
    // The normal faces against the light's travel, hence the minus; max drops light from behind.
    // Here the cosine is about 0.978 and k about 0.787, so 0xFF8000 becomes 0xC96500.
    float k = 0.2f + 0.6f * std::max(0.0f, -dot(front, s.light2));
    if (s.project(transformPoint({0, 0, -1}, s.cubeWorld), &x, &y))
        probes.push_back({"cube front", x, y, scale(s.cubeColour, k), 3});
    // Its top: ambient plus the sun.
    if (s.project(transformPoint({0, 1, 0}, s.cubeWorld), &x, &y))
        probes.push_back({"cube top", x, y, scale(s.cubeColour, 1.0f), 3});
    for (const Probe& p : probes) {
        uint32_t got = 0;
        if (!readBmpPixel(file, p.x, p.y, &got)) {
            ++failures;
            continue;
        }
        bool ok = true;
        // Channels are compared one by one, since a small difference in red would look huge in the
        // packed number.
        for (int shift = 0; shift <= 16; shift += 8)
            ok = ok && std::abs(int((got >> shift) & 0xFF) - int((p.expected >> shift) & 0xFF)) <= p.tolerance;
        std::printf("%-20s (%3d,%3d) %06X expected %06X %s\n", p.what, p.x, p.y, got, p.expected, ok ? "ok" : "WRONG");
        if (!ok) ++failures;
    }
    return failures ? 1 : 0;
}

}  // namespace

// Exits with 2 for a missing file name and 1 when drawing, writing or checking fails.
int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: gfx_demo <file.bmp> [--check] [--threads N]\n");
        return 2;
    }
    bool doCheck = false;
    unsigned threads = 1;
    for (int i = 2; i < argc; ++i) {
        if (std::strcmp(argv[i], "--check") == 0) doCheck = true;
        // Takes the next argument as its value and steps over it; as the last argument it is
        // ignored, leaving one thread.
        if (std::strcmp(argv[i], "--threads") == 0 && i + 1 < argc) threads = unsigned(std::atoi(argv[++i]));
    }
    Scene scene;
    std::vector<uint8_t> bgr;
    if (!render(scene, threads, &bgr)) return 1;
    if (!writeBmp(argv[1], bgr)) {
        std::fprintf(stderr, "gfx_demo: cannot write %s\n", argv[1]);
        return 1;
    }
    return doCheck ? check(scene, argv[1]) : 0;
}
